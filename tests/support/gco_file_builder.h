// A builder of GCO viewer file images in both forms, value by value from the
// file layout and apart from the writer, so that a fault shared by the
// writer and the reader cannot hide in a round trip. The reader's error
// fixtures, the fuzz seeds and the program tests' inputs are made with it.
#pragma once

#include <string>
#include <vector>

class Gco_file_image {
public:
    explicit Gco_file_image(bool ascii);
    bool ascii() const { return ascii_; }

    // The eight magic characters (the form's own by default).
    Gco_file_image &magic(const char *text = nullptr);
    // Values of the layout: int, double, char, string, id marker.
    Gco_file_image &i(int value);
    Gco_file_image &d(double value);
    Gco_file_image &c(int value);
    Gco_file_image &s(const std::string &text);
    Gco_file_image &id(int index);
    Gco_file_image &ints(std::initializer_list<int> values);
    Gco_file_image &doubles(std::initializer_list<double> values);
    // Ends the ASCII line (nothing in the binary form, nothing for an empty line).
    Gco_file_image &end_line();

    // The magic, version 9, the count and the units, and the line end.
    Gco_file_image &file_header(int count, double units = 1.0);
    // The id marker, the ids and a version 2 header record.
    Gco_file_image &frame(int index, int he_id, int tg_id, int type, int layer = 0, int realm = 'm',
                          int usage = 'n');
    // Empty relations and attributes records, and the line end.
    Gco_file_image &no_lists();
    // Empty relations, then an attributes record of count that the caller
    // fills with attribute_* and ends with end_line.
    Gco_file_image &attributes(int count);
    Gco_file_image &attribute_int(int code, const char *name, int value);
    Gco_file_image &attribute_text(int code, const char *name, const std::string &value);

    // Whole bodies of some types, in the layout's order, with the line end.
    Gco_file_image &point_body(double x, double y, double z);
    Gco_file_image &design_body(const std::string &name, int code = 'v');

    const std::string &bytes();

private:
    void piece(const std::string &text);
    void value_text(const std::string &text);
    void raw(const void *data, size_t n);

    bool ascii_;
    std::string out_;
    std::string line_;
};

// Damaged viewer files that every reader of the family must end with the
// message (to which the reader adds the file's path where the message ends
// with "file "): a count of 2 with one frame, a marker out of step, a wrong
// magic, an entity type without body layout, a string of two sections, an
// entity id below every slot state and (text form) a usage wider than a
// byte.
struct Damaged_viewer_image {
    const char *name;
    std::string bytes;
    const char *message;
};
std::vector<Damaged_viewer_image> damaged_viewer_images(bool ascii);
