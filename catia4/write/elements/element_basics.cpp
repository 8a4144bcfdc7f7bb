// Element identifiers, record pointer lists, word access to the open record
// files and the show, layer, line type and thickness words of an element's
// INDEX record; the point, line and string creators.
#include "catia4/write/elements/element_basics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/read/cat_model.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/freeform.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// The copy of an element's flags word kept since its records were
// appended, or null.
Element_flags_copy *recent_element_flags(int element)
{
    for (Element_flags_copy &c : catia_writer.recent_flags)
        if (element >= 1 && c.element == element) return &c;
    return nullptr;
}

// The INDEX flags word of an element: its position and the four bytes.
// 0, or the error code of the word that could not be read.
int read_element_flags(int element, long *position, unsigned char flags[4])
{
    if (const Element_flags_copy *c = recent_element_flags(element)) {
        *position = c->position;
        memcpy(flags, c->flags, 4);
        return 0;
    }
    unsigned char word[4];
    if (read_file_word(data_stream(), nullptr, 2L * element - 1, word) != 0) return ELEMENT_DATA_UNREAD;
    long index = long(read_be32u(word));
    *position = 2 * index + 2;
    if (read_file_word(index_stream(), nullptr, *position, flags) != 0) return ELEMENT_FLAGS_UNREAD;
    return 0;
}

int write_element_flags(long position, const unsigned char flags[4])
{
    return write_file_words(index_stream(), nullptr, position, 1, flags) == 0 ? 0 : ELEMENT_FLAGS_UNWRITTEN;
}

}  // namespace

int identifier_width(int counter)
{
    if (catia_write_options.tag_names && catia_writer.tag_length > 0) return catia_writer.tag_length;
    return counter < 10000 ? 8 : 16;
}

int make_element_name(const char *prefix, int number, char *out, int width)
{
    if (catia_write_options.tag_names && catia_writer.tag_length > 0) {
        memcpy(out, catia_writer.tag, size_t(width));
        out[width] = '\0';
        return 0;
    }
    int start = prefix[3] == ' ' ? 3 : 4;
    memcpy(out, prefix, size_t(start));
    // The number's decimal digits, as "%d" writes them, without a format
    // per element.
    char digits[16];
    int n = 0;
    unsigned long long v = number < 0 ? 0ULL - static_cast<unsigned long long>(number) : number;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    if (number < 0) digits[n++] = '-';
    int k = start;
    for (int i = n - 1; i >= 0 && k < width; --i) out[k++] = digits[i];
    while (k < width) out[k++] = ' ';
    out[width] = '\0';
    return 0;
}

int32_t *grow_record_pointer_list(int list)
{
    if (list < 0 || list >= RECORD_POINTER_LISTS) return nullptr;
    Record_pointer_list &l = catia_writer.lists[list];
    int capacity = l.capacity > 0 ? l.capacity * 2 : 10;
    auto grown = static_cast<int32_t *>(realloc(l.values, sizeof(int32_t) * size_t(capacity)));
    if (!grown) return nullptr;
    l.values = grown;
    l.capacity = capacity;
    return grown;
}

int add_record_pointer(int list, int32_t value)
{
    if (list < 0 || list >= RECORD_POINTER_LISTS) return -2;
    Record_pointer_list &l = catia_writer.lists[list];
    if (l.last + 1 >= l.capacity && !grow_record_pointer_list(list)) return 4;
    if (value < 0 && l.last >= 0 && l.values[0] > 0) l.values[0] = -l.values[0];
    l.values[++l.last] = value;
    if (list == 2) (void)update_list2_element_count();
    return 0;
}

int read_file_words(FILE *file, const char *, long position, int count, void *words)
{
    if (!file) return -2;
    // The record files are held in memory: their words cost no seek.
    if (position >= 1 && count >= 0) {
        switch (plat_held_read(file, (position - 1) * 4L, words, size_t(count) * 4)) {
        case PLAT_HELD_DONE: return 0;
        case PLAT_HELD_OUTSIDE: return -1;
        case PLAT_HELD_FAILED: return -3;
        default: break;
        }
    }
    long here = ftell(file);
    if (here < 0) return -2;
    int result = 0;
    if (position < 1 || fseek(file, (position - 1) * 4, SEEK_SET) != 0) {
        result = -1;
    } else {
        size_t n = fread(words, 4, size_t(count), file);
        if (n != size_t(count)) result = ferror(file) ? -3 : -1;
    }
    clearerr(file);
    fseek(file, here, SEEK_SET);
    return result;
}

int read_file_word(FILE *file, const char *path, long position, void *word)
{
    return read_file_words(file, path, position, 1, word);
}

int write_file_words(FILE *file, const char *, long position, int count, const void *words)
{
    if (!file) return -1;
    // A patch over an element's DATA head or flags word makes its copy
    // stale: the copy goes, or takes the flags patched alone.
    for (Element_flags_copy &c : catia_writer.recent_flags) {
        if (c.element < 1 || count < 0) continue;
        const long head = 2L * c.element - 1;
        if (file == data_stream() && position <= head && head < position + count) c.element = 0;
        if (file != index_stream() || c.position < position || c.position >= position + count) continue;
        if (count == 1) memcpy(c.flags, words, 4);
        else c.element = 0;
    }
    // A patch only rewrites words already in the stream; one past its end
    // would silently extend it. The record files are held in memory: their
    // words cost no seek.
    if (position >= 1 && count >= 0) {
        switch (plat_held_patch(file, (position - 1) * 4L, words, size_t(count) * 4)) {
        case PLAT_HELD_DONE: return 0;
        case PLAT_HELD_OUTSIDE:
        case PLAT_HELD_FAILED: return -4;
        default: break;
        }
    }
    long here = ftell(file);
    if (here < 0) return -1;
    int result = 0;
    long end = -1;
    if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
    if (position < 1 || count < 0 || end < 0 || (position - 1 + count) * 4L > end) {
        result = -4;
    } else if (fseek(file, (position - 1) * 4, SEEK_SET) != 0) {
        result = -3;
    } else if (fwrite(words, 4, size_t(count), file) != size_t(count)) {
        result = -4;
    }
    clearerr(file);
    fseek(file, here, SEEK_SET);
    return result;
}

int write_file_word(FILE *file, const char *path, long position, uint32_t value)
{
    int result = write_file_words(file, path, position, 1, &value);
    return result == -3 ? -4 : result;
}

int append_file_bytes(FILE *file, const void *bytes, size_t n)
{
    if (!file) return -1;
    // A record file held in memory takes its records without the library's
    // buffer in front: an element's words read back or patched right after
    // its records were appended then cost no flush.
    switch (plat_held_write(file, bytes, n)) {
    case PLAT_HELD_DONE: return 0;
    case PLAT_HELD_NOT_HELD: break;
    default: return -1;
    }
    if (fwrite(bytes, 1, n, file) == n) return 0;
    clearerr(file);
    return -1;
}

long seek_file_end(FILE *file)
{
    if (!file) return -1;
    long long end = 0;
    switch (plat_held_seek(file, 0, SEEK_END, &end)) {
    case PLAT_HELD_DONE: return long(end);
    case PLAT_HELD_NOT_HELD: break;
    default: return -1;
    }
    return fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
}

void set_current_layer(int, int layer, int *error)
{
    if (layer < 0 || layer > 254) {
        *error = ELEMENT_BAD_LAYER;
        return;
    }
    catia_writer.current_layer = layer;
    *error = 0;
}

void set_element_show(int, int element, int show, int *error)
{
    if (element <= 0) return;
    if (show < 0 || show > 1) {
        *error = ELEMENT_BAD_SHOW;
        return;
    }
    long position = 0;
    unsigned char flags[4];
    if (int e = read_element_flags(element, &position, flags)) {
        *error = e;
        return;
    }
    unsigned char f = flags[0];
    bool shown = (f & 0x44) != 0;
    if (shown == (show == 1)) return;
    if (show == 0 && (f & 0x22) == 0 && f != 1) {
        *error = ELEMENT_CANNOT_HIDE;
        return;
    }
    if (f == 1) return;
    flags[0] = show == 0 ? (f & 0xbb) : (f | 0x44);
    if (int e = write_element_flags(position, flags)) *error = e;
}

void set_element_line_type(int, int element, int line_type, int *error)
{
    long position = 0;
    unsigned char flags[4];
    if (int e = read_element_flags(element, &position, flags)) {
        *error = e;
        return;
    }
    flags[3] = static_cast<unsigned char>((line_type - 1) * 16);
    if (int e = write_element_flags(position, flags)) *error = e;
}

void set_element_thickness(int, int element, int thickness_class, int *error)
{
    long position = 0;
    unsigned char flags[4];
    if (int e = read_element_flags(element, &position, flags)) {
        *error = e;
        return;
    }
    flags[2] = thickness_class >= 1 && thickness_class <= 5 ? static_cast<unsigned char>((thickness_class - 1) * 2) : 10;
    if (int e = write_element_flags(position, flags)) *error = e;
}

void set_element_colour(int, int element, int colour, int *status)
{
    *status = 0;
    if (element < 1) return;
    if (colour < 0 || colour > ELEMENT_MAX_COLOUR) {
        *status = ELEMENT_BAD_COLOUR;
        return;
    }
    catia_writer.current_colour = colour;
    long position = 0;
    unsigned char flags[4];
    if (int e = read_element_flags(element, &position, flags)) {
        *status = e;
        return;
    }
    // A first byte of 1 marks an element whose flags carry no colour.
    if (flags[0] == 1) return;
    const unsigned char before[2] = {flags[0], flags[1]};
    if (colour != 0) {
        flags[0] = static_cast<unsigned char>(flags[0] | 0x80);
        flags[1] = static_cast<unsigned char>(colour - 1);
    } else {
        flags[0] = static_cast<unsigned char>(flags[0] & 0x7f);
        flags[1] = 0;
    }
    // The stream holds these bytes already.
    if (flags[0] == before[0] && flags[1] == before[1]) return;
    if (int e = write_element_flags(position, flags)) *status = e;
}

int map_line_font(int font)
{
    switch (font) {
    case 2: return 3;
    case 3: return 5;
    case 4: return 4;
    case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    case 8: return 6;
    default: return 1;
    }
}

int thickness_width_code(int thickness)
{
    if (thickness == 1) return 1;
    if (thickness <= 2) return 2;
    if (thickness <= 4) return 3;
    if (thickness <= 6) return 4;
    if (thickness <= 8) return 5;
    return 6;
}

namespace {

// Values and identifier of an element in the target's form: big-endian
// reals, and on MVS IBM reals and an EBCDIC identifier.
void element_values_to_file_form(double *values, int count, char *identifier, int width)
{
    doubles_to_big_endian(values, count);
    if (catia_writer.mvs) {
        doubles_to_ibm(values, count);
        convert_ebcdic_ascii(identifier, width, 1);
    }
}

// Appends a built pair, DATA record first; 0 or the append's code.
int append_record_pair(const uint8_t *data, int data_size, const uint8_t *index, int index_size)
{
    // The pair's element is the DATA record's position; its first word
    // names the INDEX record, whose flags word follows the record's first
    // twelve bytes, as read_element_flags finds it in the streams.
    const int element = catia_writer.data_words;
    const long own = catia_writer.index_words;
    int s = write_data_record(data_stream(), data, data_size);
    if (s == 0) s = write_index_record(index_stream(), index, index_size);
    if (s == 0 && data_size >= 4 && index_size >= 16 && long(read_be32u(data)) == own) {
        Element_flags_copy &c = catia_writer.recent_flags[catia_writer.next_recent_flags];
        catia_writer.next_recent_flags = (catia_writer.next_recent_flags + 1) % RECENT_ELEMENT_FLAGS;
        c.element = element;
        c.position = 2 * own + 2;
        memcpy(c.flags, index + 12, 4);
    }
    return s;
}

// One pass of a line: its identifier pair, then its geometry pair. The
// records are lent by the builders and are not freed here.
int write_line_pass(int width, const char *ident, const double values[8], int pass, int *element)
{
    uint8_t *data = nullptr, *index = nullptr;
    int data_size = 0, own = 0;
    int s = make_line_ident_record(width, ident, &data, &data_size, pass);
    if (s == 0) s = make_line_ident_index_record(&index, data_size, &own, element, pass);
    if (s == 0) s = append_record_pair(data, data_size, index, 48);
    if (s == 0) s = make_line_data_record(values, &data, &data_size, pass);
    if (s == 0) s = make_line_data_index_record(&index, data_size, own, pass);
    if (s == 0) s = append_record_pair(data, data_size, index, 56);
    return s;
}

}  // namespace

void write_point_element(int, const double point[3], int *element, int *status)
{
    char ident[ELEMENT_IDENT_ROOM];
    double values[3];
    int width = 0, count = 0;
    int s = make_point_values(point[0], point[1], point[2], &width, ident, &count, values);
    if (s == 0) element_values_to_file_form(values, count, ident, width);
    uint8_t *data = nullptr, *index = nullptr;
    int data_size = 0;
    if (s == 0) s = make_point_data_record(width, ident, count, values, &data, &data_size);
    if (s == 0) s = make_point_index_record(&index, data_size, element);
    if (s == 0) s = append_record_pair(data, data_size, index, 40);
    *status = s;
}

void write_line_element(int, const double start[3], int, int, const double end[3], int element[2], int *status)
{
    char ident[ELEMENT_IDENT_ROOM];
    double values[8];
    int width = 0, count = 0;
    int s = make_line_values(start, end, &width, ident, &count, values);
    if (s == 0) element_values_to_file_form(values, count, ident, width);
    const int mode = catia_writer.solide;
    if (s == 0 && mode != 3) {
        // Inside a solide the shown copy is the solid's, not the line's.
        const int saved_show = catia_writer.show;
        if (mode > 0) catia_writer.show = 0;
        s = write_line_pass(width, ident, values, 0, &element[0]);
        catia_writer.show = saved_show;
    }
    if (s == 0 && mode > 1) s = write_line_pass(width, ident, values, mode, &element[1]);
    *status = s;
}

int write_string_elements(int model, const Gco_string *string, int element[2])
{
    element[0] = -3;
    for (int i = 0; i < string->nsections; ++i) {
        const Gco_string_section &sec = string->sections[i];
        int result = 0;
        if (sec.npoints == 2) {
            const double *a = sec.points, *b = sec.points + 3;
            if (catia_write_options.debug_level == 4) print_progress_debug("DEBUG string data %f %f %f\n", a[0], a[1], a[2]);
            double length = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                      (b[2] - a[2]) * (b[2] - a[2]));
            if (length < 1e-7 * catia_writer.model_size) {
                print_progress_error("Error - line length too small - %f\n", length);
                return ELEMENT_TOO_SMALL;
            }
            write_line_element(model, a, 0, 0, b, element, &result);
        } else {
            // Degree 1 through the points, unit weights, knots 0 to n - 1.
            std::vector<double> poles(size_t(sec.npoints) * 4, 1.0);
            for (int k = 0; k < sec.npoints; ++k) memcpy(&poles[size_t(k) * 4], sec.points + k * 3, 3 * sizeof(double));
            Gco_pcurve *curve = create_pcurve(GCO_CREATE_PCURVE_S, 1, sec.npoints, poles.data());
            if (!curve) return -1;
            result = create_catia_curve(model, curve, 0, element);
            free_pcurve(&curve);
        }
        if (result != 0) return result;
    }
    return 0;
}
