// Viewer file images value by value: the binary form as big-endian bytes, the
// ASCII form by the line rules (a comma before every value but a line's
// first, a piece that does not fit starts the next line, strings by length
// and cut into lines of 80).
#include "tests/support/gco_file_builder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Collects a viewer file in out_, either as bytes at once or as text that waits in line_ until
// end_line moves it over. The value methods i, d, c, s and id choose the form; the record methods
// chain them in layout order and return the image for further chaining. A file is built as
// file_header, then for each entity a frame, its lists and its body, and bytes closes it. The
// damaged images at the end follow the same path, each with one deliberate departure.
Gco_file_image::Gco_file_image(bool ascii) : ascii_(ascii) {}

void Gco_file_image::raw(const void *data, size_t n) { out_.append(static_cast<const char *>(data), n); }

// One piece of the line: a line that it would take over 80 ends first.
void Gco_file_image::piece(const std::string &text)
{
    // A line of exactly 80 characters is still allowed.
    if (!line_.empty() && line_.size() + text.size() > 80) end_line();
    line_ += text;
}

void Gco_file_image::value_text(const std::string &text)
{
    // The comma is a piece of its own, so it can end a line. With 78 characters waiting, "123"
    // leaves the comma as character 79 and starts the next line itself.
    if (!line_.empty()) piece(",");
    piece(text);
}

Gco_file_image &Gco_file_image::end_line()
{
    // In the binary form line_ stays empty, so record methods can call this without asking for the
    // form.
    if (ascii_ && !line_.empty()) {
        out_ += line_;
        out_ += '\n';
        line_.clear();
    }
    return *this;
}

Gco_file_image &Gco_file_image::magic(const char *text)
{
    // Exactly eight characters are read from text, so it must hold at least that many. No comma is
    // put before them.
    const char *m = text ? text : (ascii_ ? "KSC GCO " : "ksc gco ");
    if (ascii_) line_ += std::string(m, 8);
    else raw(m, 8);
    return *this;
}

Gco_file_image &Gco_file_image::i(int value)
{
    if (ascii_) {
        value_text(std::to_string(value));
    } else {
        // Shifting the unsigned value gives big-endian bytes on any host: 9 becomes 00 00 00 09.
        uint32_t u = static_cast<uint32_t>(value);
        unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        raw(b, 4);
    }
    return *this;
}

Gco_file_image &Gco_file_image::d(double value)
{
    if (ascii_) {
        char text[40];
        std::snprintf(text, sizeof text, "%.16g", value);
        value_text(text);
    } else {
        uint64_t u;
        // The bit pattern is copied into an integer so that it can be shifted out highest byte
        // first; 1.0 starts with 3F F0.
        std::memcpy(&u, &value, 8);
        unsigned char b[8];
        for (int k = 0; k < 8; ++k) b[k] = static_cast<unsigned char>(u >> (56 - 8 * k));
        raw(b, 8);
    }
    return *this;
}

Gco_file_image &Gco_file_image::c(int value)
{
    if (ascii_) {
        // Text holds the character as a signed number: 'm' is written as 109 and 200 as -56.
        value_text(std::to_string(static_cast<int>(static_cast<signed char>(value))));
    } else {
        unsigned char b = static_cast<unsigned char>(value);
        raw(&b, 1);
    }
    return *this;
}

Gco_file_image &Gco_file_image::s(const std::string &text)
{
    // The length is taken before line breaks are replaced. It stays right because each break
    // becomes exactly one blank.
    i(static_cast<int>(text.size()));
    if (!ascii_) {
        raw(text.data(), text.size());
        return *this;
    }
    piece(",");
    std::string rest = text;
    for (char &ch : rest)
        if (ch == '\r' || ch == '\n') ch = ' ';
    if (!line_.empty() && line_.size() + rest.size() > 80) end_line();
    // Reached with an empty line only, since a shorter string fits by now. A string of 200
    // characters gives two lines of 80 and leaves 40 waiting for the next value.
    while (line_.size() + rest.size() > 80) {
        size_t room = 80 - line_.size();
        line_ += rest.substr(0, room);
        rest.erase(0, room);
        end_line();
    }
    line_ += rest;
    return *this;
}

Gco_file_image &Gco_file_image::id(int index)
{
    if (ascii_) {
        value_text(std::string("#").append(std::to_string(index)));
    } else {
        uint32_t u = static_cast<uint32_t>(index);
        unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        // An index below 2^24 leaves the top byte zero, and the mark takes its place: 1 becomes 23
        // 00 00 01. Other indices keep all four bytes and carry no mark.
        if (index >= 0 && index < 16777216) b[0] = '#';
        raw(b, 4);
    }
    return *this;
}

Gco_file_image &Gco_file_image::ints(std::initializer_list<int> values)
{
    for (int v : values) i(v);
    return *this;
}

Gco_file_image &Gco_file_image::doubles(std::initializer_list<double> values)
{
    for (double v : values) d(v);
    return *this;
}

Gco_file_image &Gco_file_image::file_header(int count, double units)
{
    magic();
    // In text, a count of 2 with units 1 gives the line "KSC GCO ,9,2,1".
    i(9).i(count).d(units);
    return end_line();
}

Gco_file_image &Gco_file_image::frame(int index, int he_id, int tg_id, int type, int layer, int realm, int usage)
{
    // The line stays open here, so the lists must follow, from no_lists or attributes, before the
    // body.
    id(index).i(he_id).i(tg_id);
    i(2).c(type).i(layer).c(realm).i(0).c('y').c('y').c(usage);
    return *this;
}

Gco_file_image &Gco_file_image::no_lists()
{
    ints({10, 0, 1, 0});
    return end_line();
}

Gco_file_image &Gco_file_image::attributes(int count)
{
    ints({10, 0, 1, count});
    return *this;
}

Gco_file_image &Gco_file_image::attribute_int(int code, const char *name, int value)
{
    // The 1 after the value type is the number of values, so exactly one value follows.
    c('k').i(code).s(name).c('i').i(1).i(value);
    return *this;
}

Gco_file_image &Gco_file_image::attribute_text(int code, const char *name, const std::string &value)
{
    c('k').i(code).s(name).c('t').i(1).s(value);
    return *this;
}

Gco_file_image &Gco_file_image::point_body(double x, double y, double z)
{
    i(1).d(x).d(y).d(z);
    return end_line();
}

Gco_file_image &Gco_file_image::design_body(const std::string &name, int code)
{
    i(1).s(name).c(code).i(0).i(0).d(1.0);
    return end_line();
}

const std::string &Gco_file_image::bytes()
{
    // Flushes a waiting line first. A second call adds nothing, and the reference lasts only as
    // long as the image.
    end_line();
    return out_;
}

std::vector<Damaged_viewer_image> damaged_viewer_images(bool ascii)
{
    std::vector<Damaged_viewer_image> out;
    // Each case gets a fresh image. The bytes are copied out before it dies, while name and
    // message are kept as pointers and so must be literals.
    auto add = [&](const char *name, const char *message, auto build) {
        Gco_file_image f(ascii);
        build(f);
        out.push_back({name, f.bytes(), message});
    };
    add("one frame of two", "Error in reading gco file entity 1 header",
        [](Gco_file_image &f) { f.file_header(2).frame(0, 0, 0, 1).no_lists().point_body(1, 2, 3); });
    add("marker 3 for 2", "Error in synchronization of gco file entity 2 header 3", [](Gco_file_image &f) {
        f.file_header(3);
        // The third frame carries 3 where 2 is due; its lists and body are regular, so only the
        // marker is out of step.
        for (int k : {0, 1, 3}) f.frame(k, 0, 0, 1).no_lists().point_body(1, 2, 3);
    });
    add("magic", "Error - failure to find gco header in file ",
        [](Gco_file_image &f) { f.magic("KSC GCX ").i(9).i(0).d(1).end_line(); });
    add("type 5", "Error - unrecognised entity type 5",
        [](Gco_file_image &f) { f.file_header(1).frame(0, 0, 0, 5).no_lists(); });
    add("two sections", "Error in string read for nsegs 2", [](Gco_file_image &f) {
        f.file_header(1).frame(0, 0, 0, 3).no_lists();
        // Two sections of one point each: the section count 2, then for each section its point
        // count and three coordinates.
        f.ints({1, 2, 1}).doubles({0, 0, 0}).ints({1}).doubles({1, 1, 1}).end_line();
    });
    // Taken as a slot state, such an id would drop the point from the model.
    add("id below the deleted mark", "Error - entity id -2147483648 out of range",
        [](Gco_file_image &f) { f.file_header(1).frame(0, INT32_MIN, 0, 1).no_lists().point_body(1, 2, 3); });
    // Only the text form can hold a character wider than a byte.
    if (ascii)
        add("usage wider than a byte", "Error - character value -2147483648 out of range", [](Gco_file_image &f) {
            // The frame is spelled out because frame passes usage through c, which would narrow
            // INT32_MIN to 0. In text, i writes the full number in a character's place.
            f.file_header(1).id(0).ints({0, 0, 2}).c(1).i(0).c('m').i(0).c('y').c('y').i(INT32_MIN);
            f.no_lists().point_body(1, 2, 3);
        });
    return out;
}
