// Body records of the annotation entities: texts, cross hatches, and
// dimensions of both forms, whose value, tolerance, prefix, suffix and free texts are
// text fields behind a presence flag. The readers read a whole body into
// temporaries before they build the record, so that a body cut short
// leaves nothing behind; every count is checked against what the file
// still holds before it sizes an allocation.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gcofile/gcofile.h"
#include "gcofile/status_values.h"
#include "runtime/progress.h"

namespace {

// Each body opens with its record version as an int. The text, dimension and cross hatch readers
// read that int only to step past it; the dimension2 reader also compares it with 8.
constexpr int TEXT_RECORD_VERSION = 1;
constexpr int DIMENSION_RECORD_VERSION = 1;
constexpr int XHATCH_RECORD_VERSION = 1;
// Must not drop below 8 while put_dimension2 writes the value factor, because read_dimension2
// looks for that double only from version 8 on. A lower number would shift each later field by one
// value.
constexpr int DIMENSION2_RECORD_VERSION = 8;

// The chars arrive one by one in ints, and the callers narrow them to char once the whole read has
// succeeded. On a failure the rest of v is left unset, so v may be used only after a true return.
bool read_chars(Gco_file_reader *r, int *v, int n)
{
    for (int k = 0; k < n; ++k)
        if (read_gco_char(r, &v[k]) != 0) return false;
    return true;
}

// A text into a fixed field; a longer text is cut to the field with a
// warning rather than written past it.
void copy_to_field(char *field, size_t size, const char *text, const char *what)
{
    // The text must not be null, and size must be at least 1 because one byte goes to the
    // terminator.
    const size_t n = std::strlen(text);
    if (n >= size) print_progress_warn("Warning - %s \"%s\" cut to %d characters\n", what, text, static_cast<int>(size) - 1);
    // With a field of 8 bytes, a text of 10 characters gives keep = 7 and the terminator lands in
    // field[7]. A text of 7 characters also gives 7 and fits without a warning.
    const size_t keep = n < size ? n : size - 1;
    std::memcpy(field, text, keep);
    field[keep] = '\0';
}

// ---- text fields -----------------------------------------------------------------------------------

void put_text_params(Gco_file_writer *w, const Gco_text_params &p, int *status)
{
    // The cast keeps a char with its high bit set from reaching the writer as a negative int where
    // char is signed: -1 goes out as 255.
    for (char c : {p.justification, p.vjustification, p.proportional, p.mirror})
        put_char_s(w, static_cast<unsigned char>(c), status);
    // The same order as v[0] to v[6] in get_text_fields, which passes them on to create_text by
    // position. A change here has to be made there too.
    const double v[7] = {p.height, p.thickness, p.slant, p.width, p.base_angle, p.line_spacing, p.inter_char_spacing};
    put_doubles_s(w, v, 7, status);
}

// Writes the bare fields without a version or presence flag. put_text puts the version before
// them, put_text_slots the flag.
void put_text_fields(Gco_file_writer *w, const Gco_char_block *t, int *status)
{
    put_int_s(w, t->nlines, status);
    // A failed write ends the loop at once through the status test. If the line array is missing,
    // each line goes out with a count of 0, so the number of line records still agrees with
    // nlines.
    for (int k = 0; k < t->nlines && *status == 0; ++k) {
        const Gco_text_string *line = t->string ? &t->string[k] : nullptr;
        const int n = line ? line->nchars : 0;
        put_int_s(w, n, status);
        put_ints_s(w, line ? line->gco_chars : nullptr, n, status);
    }
    const double origin[3] = {t->origin.x, t->origin.y, t->origin.z};
    put_gco_vec3(w, origin, status);
    put_text_params(w, t->params, status);
    // The orientation goes out as nine doubles in a row, starting at its first element, and is
    // read back into a flat array of nine.
    put_doubles_s(w, &t->orient[0][0], 9, status);
    put_int_s(w, t->font_id, status);
    put_string_s(w, t->font_name, status);
}

// One set of text fields; the new text in *out. 0, or -1 after the message.
int get_text_fields(Gco_file_reader *r, Gco_char_block **out)
{
    const char *message = "Error in creation of text object\n";
    *out = nullptr;
    int nlines;
    // A line takes at least its own character count, so the check asks for one value, or 4 bytes,
    // per line before the vector is sized.
    if (read_gco_int(r, &nlines) != 0 || check_gco_count(r, nlines, 1, 4) != 0) {
        print_progress_error("%s", message);
        return -1;
    }
    // The lines wait in vectors until the rest of the text has been read, so a failure up to that
    // point needs no clean-up of its own.
    std::vector<std::vector<int>> lines(static_cast<size_t>(nlines));
    bool ok = true;
    for (std::vector<int> &line : lines) {
        int n;
        ok = read_gco_int(r, &n) == 0 && check_gco_count(r, n, 1, 4) == 0;
        if (!ok) break;
        line.assign(static_cast<size_t>(n), 0);
        // After a failed read the loop runs on, but ok stops further reads through the short
        // circuit. The test below it then leaves the outer loop.
        for (int &c : line) ok = ok && read_gco_int(r, &c) == 0;
        if (!ok) break;
    }
    double origin[3], v[7], orient[9];
    int chars[4], font_id = 0;
    Gco_read_text font;
    // The order repeats put_text_fields. Since && stops at the first failure, nothing is read past
    // a bad field, and none of these locals is used unless ok is still true.
    ok = ok && read_gco_doubles(r, origin, 3) && read_chars(r, chars, 4) && read_gco_doubles(r, v, 7) &&
         read_gco_doubles(r, orient, 9) && read_gco_int(r, &font_id) == 0 && read_gco_string(r, &font.p) == 0;
    Gco_char_block *t = nullptr;
    if (ok) {
        // Only the warning is raised here; create_text is still handed the whole name.
        if (std::strlen(font.p) >= GCO_FONT_NAME_SIZE)
            print_progress_warn("Warning - font name \"%s\" cut to %d characters\n", font.p, GCO_FONT_NAME_SIZE - 1);
        // The lines and the orientation are not among the arguments, so both are put into the new
        // text further down.
        t = create_text(GCO_CREATE_TEXT, nlines, origin[0], origin[1], origin[2], chars[0], chars[1], chars[2],
                        chars[3], v[0], v[1], v[2], v[3], v[4], v[5], v[6], font_id, font.p);
    }
    if (t && nlines > 0) {
        // The zeroed array matters for the failure path: lines not yet filled have a null
        // character pointer and a count of 0 when free_text goes through a half-built text.
        t->string = static_cast<Gco_text_string *>(std::calloc(static_cast<size_t>(nlines), sizeof(Gco_text_string)));
        for (int k = 0; t->string && k < nlines; ++k) {
            const std::vector<int> &line = lines[static_cast<size_t>(k)];
            t->string[k].nchars = static_cast<int>(line.size());
            // An empty line keeps its null pointer and does not ask malloc for zero bytes, whose
            // null result could be taken for a failure.
            if (line.empty()) continue;
            t->string[k].gco_chars = static_cast<int *>(std::malloc(sizeof(int) * line.size()));
            if (!t->string[k].gco_chars) {
                // The count was set before the allocation, so it is put back to 0 first; otherwise
                // free_text would meet a count without characters.
                t->string[k].nchars = 0;
                // The tests of t after the loop depend on free_text clearing the pointer it is
                // given the address of. That is how this case ends in the error message below.
                free_text(&t);
                break;
            }
            std::memcpy(t->string[k].gco_chars, line.data(), sizeof(int) * line.size());
        }
        // Reached when the line array itself could not be allocated: a text that has lost its
        // lines is given up, not returned short.
        if (t && !t->string) free_text(&t);
    }
    if (!t) {
        // One exit for a short read, a failed create_text and a failed allocation, so each of them
        // gives the message once.
        print_progress_error("%s", message);
        return -1;
    }
    // Done last, once the text is known to be complete, and it replaces whatever orientation
    // create_text set.
    std::memcpy(&t->orient[0][0], orient, sizeof orient);
    *out = t;
    return 0;
}

// ---- dimension records -------------------------------------------------------------------------------

void put_dimension_line(Gco_file_writer *w, const Gco_dim_line *l, int *status)
{
    // A missing record is written as one full of zeros. The count is already in the file by then,
    // so leaving the record out would make the reader take the next field for it.
    Gco_dim_line none{};
    const Gco_dim_line &x = l ? *l : none;
    for (char c : {x.visible, x.start_arrow, x.end_arrow}) put_char_s(w, static_cast<unsigned char>(c), status);
    // Start before end and x before y, the order in which read_dim_line takes them apart.
    const double v[4] = {x.start.x, x.start.y, x.end.x, x.end.y};
    put_doubles_s(w, v, 4, status);
}

// Works like put_dimension_line, with zeros for a missing arc, but with five doubles after the
// three chars.
void put_dimension_arc(Gco_file_writer *w, const Gco_dim_arc *a, int *status)
{
    Gco_dim_arc none{};
    const Gco_dim_arc &x = a ? *a : none;
    for (char c : {x.visible, x.start_arrow, x.end_arrow}) put_char_s(w, static_cast<unsigned char>(c), status);
    const double v[5] = {x.origin.x, x.origin.y, x.radius, x.start_angle, x.end_angle};
    put_doubles_s(w, v, 5, status);
}

// Four ints, zeros for a missing datum. Both dimension forms use this writer, so a change of
// layout affects the readers of both.
void put_dimension_datum(Gco_file_writer *w, const Gco_dim_datum *d, int *status)
{
    Gco_dim_datum none{};
    const Gco_dim_datum &x = d ? *d : none;
    const int v[4] = {x.he_id, x.picture, x.type, x.dim_point};
    put_ints_s(w, v, 4, status);
}

// Writes exactly n flags whatever is present: a null array gives n zeros. The count n itself is
// not written, so the reader has to work out the same n.
void put_text_slots(Gco_file_writer *w, Gco_char_block *const *slots, int n, int *status)
{
    for (int k = 0; k < n && *status == 0; ++k) {
        const Gco_char_block *t = slots ? slots[k] : nullptr;
        put_int_s(w, t ? 1 : 0, status);
        if (t) put_text_fields(w, t, status);
    }
}

bool read_dim_line(Gco_file_reader *r, Gco_dim_line &l)
{
    int c[3];
    double v[4];
    // Both parts are read into locals first, so l is changed only when the whole record was there.
    if (!read_chars(r, c, 3) || !read_gco_doubles(r, v, 4)) return false;
    l.visible = static_cast<char>(c[0]);
    l.start_arrow = static_cast<char>(c[1]);
    l.end_arrow = static_cast<char>(c[2]);
    l.start = {v[0], v[1]};
    l.end = {v[2], v[3]};
    return true;
}

// The counterpart of put_dimension_arc; v holds origin x and y, radius, start angle and end angle
// in that order.
bool read_dim_arc(Gco_file_reader *r, Gco_dim_arc &a)
{
    int c[3];
    double v[5];
    if (!read_chars(r, c, 3) || !read_gco_doubles(r, v, 5)) return false;
    a.visible = static_cast<char>(c[0]);
    a.start_arrow = static_cast<char>(c[1]);
    a.end_arrow = static_cast<char>(c[2]);
    a.origin = {v[0], v[1]};
    a.radius = v[2];
    a.start_angle = v[3];
    a.end_angle = v[4];
    return true;
}

// Reads straight into d, so a short read can leave it partly filled. Both callers then report
// failure and the record is dropped with its owner.
bool read_dim_datum(Gco_file_reader *r, Gco_dim_datum &d)
{
    return read_gco_int(r, &d.he_id) == 0 && read_gco_int(r, &d.picture) == 0 && read_gco_int(r, &d.type) == 0 &&
           read_gco_int(r, &d.dim_point) == 0;
}

// A record list read from the file: a count (taken as written; below 1 no
// records) and its records.
template <class T>
bool read_dim_records(Gco_file_reader *r, int *count, std::vector<T> &records, int values, int bytes,
                      bool (*read_one)(Gco_file_reader *, T &))
{
    if (read_gco_int(r, count) != 0) return false;
    // The count is handed back unchanged, so a stored -1 stays -1 for create_dimension, while the
    // vector stays empty.
    if (*count <= 0) return true;
    // The values and bytes arguments give the least that one record takes up, and the vector is
    // sized only after the check has passed.
    if (check_gco_count(r, *count, values, bytes) != 0) return false;
    records.assign(static_cast<size_t>(*count), T{});
    for (T &x : records)
        if (!read_one(r, x)) return false;
    return true;
}

// Copies into records that the list already holds and allocates nothing. A null list or entry is
// skipped, but the list must have at least as many entries as there are records.
template <class T>
void fill_dim_records(T **list, const std::vector<T> &records)
{
    for (size_t k = 0; list && k < records.size(); ++k)
        if (list[k]) *list[k] = records[k];
}

// Text slots read from the file; the texts are freed unless taken.
struct Text_slots {
    std::vector<Gco_char_block *> slots;
    // Runs on each early return of get_dimension. Slots that were absent or have been moved out
    // hold null here, so free_text is also called with the address of a null pointer.
    ~Text_slots()
    {
        for (Gco_char_block *&t : slots) free_text(&t);
    }
};

// n slots, each a presence flag (any non-zero value is present) and the text.
bool read_text_slots(Gco_file_reader *r, Text_slots &s, int n)
{
    // All slots start as null, so when a read fails half way the destructor finds either a text or
    // null in each.
    s.slots.assign(static_cast<size_t>(n), nullptr);
    for (Gco_char_block *&t : s.slots) {
        int flag;
        if (read_gco_int(r, &flag) != 0) return false;
        // The text goes directly into the slot through the reference, so the slot list owns it
        // from the moment it exists.
        if (flag != 0 && get_text_fields(r, &t) != 0) return false;
    }
    return true;
}

// Hands the texts over to the target. Each source slot is set to null, since the destructor would
// otherwise free a text that the dimension now owns. With a null target nothing moves and the
// texts stay with s.
void move_text_slots(Gco_char_block **target, Text_slots &s)
{
    for (size_t k = 0; target && k < s.slots.size(); ++k) {
        target[k] = s.slots[k];
        s.slots[k] = nullptr;
    }
}

// ---- graphic elements (dimension2 and cross hatch) ----------------------------------------------------

// A count and its ints; a count below 1 writes none.
void put_count_ints_s(Gco_file_writer *w, int n, const int *v, int *status)
{
    // The count goes out as it stands, even when negative; read_count_ints returns it the same way
    // and reads no ints for it.
    put_int_s(w, n, status);
    if (n > 0) put_ints_s(w, v, n, status);
}

// A count and, for a count of 1 or more, a new array of its ints in *v.
bool read_count_ints(Gco_file_reader *r, int *n, int **v)
{
    *v = nullptr;
    if (read_gco_int(r, n) != 0) return false;
    if (*n <= 0) return true;
    // Refused before the allocation, so a damaged count cannot ask for more memory than the
    // remaining file could fill.
    if (check_gco_count(r, *n, 1, 4) != 0) return false;
    *v = static_cast<int *>(std::calloc(static_cast<size_t>(*n), sizeof(int)));
    if (!*v) return false;
    // When a read fails here the array stays in *v, where the owner's release picks it up. It must
    // not be freed here as well.
    for (int k = 0; k < *n; ++k)
        if (read_gco_int(r, &(*v)[k]) != 0) return false;
    return true;
}

// A count and that many records, each its own allocation read by
// read_one; the list and the count are stored before the records are read
// so that the owner's release finds everything made so far.
template <class T>
bool read_record_list(Gco_file_reader *r, int *count, T ***list, int values, int bytes,
                      bool (*read_one)(Gco_file_reader *, T *))
{
    *list = nullptr;
    if (read_gco_int(r, count) != 0) return false;
    if (*count <= 0) return true;
    if (check_gco_count(r, *count, values, bytes) != 0) return false;
    *list = static_cast<T **>(std::calloc(static_cast<size_t>(*count), sizeof(T *)));
    if (!*list) return false;
    // Each record is zeroed and hooked into the list before it is read. After a failure at record
    // k, the entries behind k are still null and record k holds zeros in the fields not reached.
    for (int k = 0; k < *count; ++k) {
        (*list)[k] = static_cast<T *>(std::calloc(1, sizeof(T)));
        if (!(*list)[k] || !read_one(r, (*list)[k])) return false;
    }
    return true;
}

// sub_type decides which geometry follows, and the common attributes come after it. For a sub_type
// outside the five cases no geometry is written. get_dim_graphic has the same cases, and a new one
// must be added to both.
void put_dim_graphic(Gco_file_writer *w, const Gco_dim_graphic *g, int *status)
{
    Gco_dim_graphic none{};
    const Gco_dim_graphic &x = g ? *g : none;
    put_int_s(w, x.type, status);
    put_int_s(w, x.sub_type, status);
    switch (x.sub_type) {
    case DIM_GRAPHIC_LINE: {
        // The end point's y before its x, and so read back.
        const auto &l = x.dim_graphics.dim_line;
        const double v[4] = {l.start.x, l.start.y, l.end.y, l.end.x};
        put_doubles_s(w, v, 4, status);
        break;
    }
    case DIM_GRAPHIC_ARC: {
        const auto &a = x.dim_graphics.dim_arc;
        const double v[5] = {a.origin.x, a.origin.y, a.radius, a.start_angle, a.end_angle};
        put_doubles_s(w, v, 5, status);
        break;
    }
    case DIM_GRAPHIC_CONIC: put_int_s(w, x.dim_graphics.dim_conic, status); break;
    case DIM_GRAPHIC_PCURVE: put_int_s(w, x.dim_graphics.dim_pcurve, status); break;
    case DIM_GRAPHIC_FSOL: put_int_s(w, x.dim_graphics.dim_fsol, status); break;
    default: break;
    }
    put_char_s(w, static_cast<unsigned char>(x.visible), status);
    const int ints[3] = {x.colour, x.line_font, x.line_density};
    put_ints_s(w, ints, 3, status);
    put_double_s(w, x.line_width, status);
    put_count_ints_s(w, x.nsymbols, x.term_symbols, status);
}

// Fills a record that its caller has zeroed and already owns, so a false return leaves the
// clean-up to that owner.
bool get_dim_graphic(Gco_file_reader *r, Gco_dim_graphic *g)
{
    if (read_gco_int(r, &g->type) != 0 || read_gco_int(r, &g->sub_type) != 0) return false;
    double v[5];
    switch (g->sub_type) {
    case DIM_GRAPHIC_LINE:
        if (!read_gco_doubles(r, v, 4)) return false;
        g->dim_graphics.dim_line.start = {v[0], v[1]};
        // The indices swap the end point back: a line from (1, 2) to (3, 4) is stored as 1, 2, 4,
        // 3, and v[3], v[2] give (3, 4) again.
        g->dim_graphics.dim_line.end = {v[3], v[2]};
        break;
    case DIM_GRAPHIC_ARC:
        if (!read_gco_doubles(r, v, 5)) return false;
        g->dim_graphics.dim_arc.origin = {v[0], v[1]};
        g->dim_graphics.dim_arc.radius = v[2];
        g->dim_graphics.dim_arc.start_angle = v[3];
        g->dim_graphics.dim_arc.end_angle = v[4];
        break;
    case DIM_GRAPHIC_CONIC: if (read_gco_int(r, &g->dim_graphics.dim_conic) != 0) return false; break;
    case DIM_GRAPHIC_PCURVE: if (read_gco_int(r, &g->dim_graphics.dim_pcurve) != 0) return false; break;
    case DIM_GRAPHIC_FSOL: if (read_gco_int(r, &g->dim_graphics.dim_fsol) != 0) return false; break;
    // An unknown sub_type has no geometry in the file, so reading goes on directly with the
    // visible char.
    default: break;
    }
    int visible;
    if (read_gco_char(r, &visible) != 0 || read_gco_int(r, &g->colour) != 0 || read_gco_int(r, &g->line_font) != 0 ||
        read_gco_int(r, &g->line_density) != 0 || read_gco_double(r, &g->line_width) != 0)
        return false;
    g->visible = static_cast<char>(visible);
    // The symbol list comes last; its array is attached to g even when it is cut short.
    return read_count_ints(r, &g->nsymbols, &g->term_symbols);
}

// Four doubles in the natural order, start x and y, then end x and y, unlike the line of a graphic
// element.
bool get_xhatch_line(Gco_file_reader *r, Gco_xhatch_line *l)
{
    double v[4];
    if (!read_gco_doubles(r, v, 4)) return false;
    l->start = {v[0], v[1]};
    l->end = {v[2], v[3]};
    return true;
}

// ---- dimension2 records -------------------------------------------------------------------------------------

void put_dim2_value_format(Gco_file_writer *w, const Gco_dim2_value_format *f, int *status)
{
    // The flag is part of this record, so the callers pass the pointer on even when it is null. A
    // 0 then stands for the whole record.
    put_int_s(w, f ? 1 : 0, status);
    if (!f) return;
    const int ints[4] = {f->value_show, f->linear_precision, f->toler_precision, f->fraction_denominator};
    put_ints_s(w, ints, 4, status);
    for (char c : {f->angular_precision, f->decimal_separator, f->suppress_trailing_zeros, f->tolerance_show})
        put_char_s(w, static_cast<unsigned char>(c), status);
    put_int_s(w, f->tolerance_type, status);
    put_int_s(w, f->tolerance_site, status);
    put_string_s(w, f->units, status);
}

// Reads what follows the flag; get_optional has already taken the flag and made the zeroed record.
bool get_dim2_value_format(Gco_file_reader *r, Gco_dim2_value_format *f)
{
    int c[4];
    Gco_read_text units;
    if (read_gco_int(r, &f->value_show) != 0 || read_gco_int(r, &f->linear_precision) != 0 ||
        read_gco_int(r, &f->toler_precision) != 0 || read_gco_int(r, &f->fraction_denominator) != 0 ||
        !read_chars(r, c, 4) || read_gco_int(r, &f->tolerance_type) != 0 || read_gco_int(r, &f->tolerance_site) != 0 ||
        read_gco_string(r, &units.p) != 0)
        return false;
    f->angular_precision = static_cast<char>(c[0]);
    f->decimal_separator = static_cast<char>(c[1]);
    f->suppress_trailing_zeros = static_cast<char>(c[2]);
    f->tolerance_show = static_cast<char>(c[3]);
    // The string in the file may have any length, but units is a fixed field, so it goes through
    // the cutting copy.
    copy_to_field(f->units, sizeof f->units, units.p, "units");
    return true;
}

// A presence flag (only 1 is present) and a record made with calloc and
// read by read_one into *record.
template <class T>
bool get_optional(Gco_file_reader *r, T **record, bool (*read_one)(Gco_file_reader *, T *))
{
    int flag;
    if (read_gco_int(r, &flag) != 0) return false;
    // With a flag of 0 or 2 nothing more is read and *record keeps its value, which is null in the
    // zeroed records. The text slots differ here: they take a 2 as present.
    if (flag != 1) return true;
    *record = static_cast<T *>(std::calloc(1, sizeof(T)));
    // The record is already attached when read_one starts, so a partly read one is released
    // together with its owner.
    return *record && read_one(r, *record);
}

// Takes a record that must not be null: put_dimension2 writes the presence flag and calls this
// only when there is an appearance. The two value formats inside bring flags of their own.
void put_dim2_appearance(Gco_file_writer *w, const Gco_dim2_appearance *a, int *status)
{
    put_int_s(w, a->standard, status);
    put_int_s(w, a->dual_mode_display, status);
    put_int_s(w, a->dual_mode_position, status);
    put_dim2_value_format(w, a->first_value, status);
    put_dim2_value_format(w, a->dual_value, status);
    put_int_s(w, a->presentation_type, status);
    put_int_s(w, a->folded, status);
    put_int_s(w, a->text_pos, status);
    put_double_s(w, a->break_pos, status);
}

// The && chain fixes the reading order as well as the error handling, so the two optional formats
// must stay between dual_mode_position and presentation_type.
bool get_dim2_appearance(Gco_file_reader *r, Gco_dim2_appearance *a)
{
    return read_gco_int(r, &a->standard) == 0 && read_gco_int(r, &a->dual_mode_display) == 0 &&
           read_gco_int(r, &a->dual_mode_position) == 0 && get_optional(r, &a->first_value, get_dim2_value_format) &&
           get_optional(r, &a->dual_value, get_dim2_value_format) && read_gco_int(r, &a->presentation_type) == 0 &&
           read_gco_int(r, &a->folded) == 0 && read_gco_int(r, &a->text_pos) == 0 &&
           read_gco_double(r, &a->break_pos) == 0;
}

// Used for the frame of a whole text block and for that of a single subtext, so its layout counts
// in both places.
void put_dim2_frame(Gco_file_writer *w, const Gco_dim2_frame *f, int *status)
{
    put_int_s(w, f ? 1 : 0, status);
    if (!f) return;
    put_int_s(w, f->type, status);
    const double v[3] = {f->length, f->height, f->end_size};
    put_doubles_s(w, v, 3, status);
    const int ints[4] = {f->colour, f->int_colour, f->line_font, f->line_density};
    put_ints_s(w, ints, 4, status);
    put_double_s(w, f->line_width, status);
    put_count_ints_s(w, f->ngraphics, f->graphics, status);
}

// Reads directly into the zeroed frame. The graphics come last and allocate their array only when
// the count is above 0.
bool get_dim2_frame(Gco_file_reader *r, Gco_dim2_frame *f)
{
    return read_gco_int(r, &f->type) == 0 && read_gco_double(r, &f->length) == 0 &&
           read_gco_double(r, &f->height) == 0 && read_gco_double(r, &f->end_size) == 0 &&
           read_gco_int(r, &f->colour) == 0 && read_gco_int(r, &f->int_colour) == 0 &&
           read_gco_int(r, &f->line_font) == 0 && read_gco_int(r, &f->line_density) == 0 &&
           read_gco_double(r, &f->line_width) == 0 && read_count_ints(r, &f->ngraphics, &f->graphics);
}

// A flag and seven plain values. A score has no list behind it, so its length in the file is fixed
// once the flag is 1.
void put_dim2_score(Gco_file_writer *w, const Gco_dim2_score *s, int *status)
{
    put_int_s(w, s ? 1 : 0, status);
    if (!s) return;
    put_int_s(w, s->type, status);
    put_int_s(w, s->colour, status);
    put_double_s(w, s->dist, status);
    put_int_s(w, s->line_font, status);
    put_int_s(w, s->line_density, status);
    put_double_s(w, s->line_width, status);
    put_int_s(w, s->graphics, status);
}

// Here dist lies between colour and line_font, as the writer puts it; the doubles are not grouped
// together.
bool get_dim2_score(Gco_file_reader *r, Gco_dim2_score *s)
{
    return read_gco_int(r, &s->type) == 0 && read_gco_int(r, &s->colour) == 0 && read_gco_double(r, &s->dist) == 0 &&
           read_gco_int(r, &s->line_font) == 0 && read_gco_int(r, &s->line_density) == 0 &&
           read_gco_double(r, &s->line_width) == 0 && read_gco_int(r, &s->graphics) == 0;
}

// A null subtext is written as a complete zero record, with flags of 0 for string, frame and
// score, because nstxt has already promised a record.
void put_dim2_stxt(Gco_file_writer *w, const Gco_dim2_subtext *t, int *status)
{
    Gco_dim2_subtext none{};
    const Gco_dim2_subtext &x = t ? *t : none;
    put_int_s(w, x.nline, status);
    put_int_s(w, x.string ? 1 : 0, status);
    if (x.string) {
        put_int_s(w, x.string->nchars, status);
        // Count and characters have the form that put_count_ints_s writes, which is why
        // get_dim2_stxt can read them with read_count_ints.
        if (x.string->nchars > 0) put_ints_s(w, x.string->gco_chars, x.string->nchars, status);
    }
    put_int_s(w, x.origin_in_use, status);
    const Gco_dim2_subtext_params &p = x.params;
    const double v[8] = {x.origin.x, x.origin.y, x.radius, p.height, p.slant, p.width, p.line_spacing,
                         p.inter_char_spacing};
    put_doubles_s(w, v, 8, status);
    put_int_s(w, p.colour, status);
    put_int_s(w, p.font_id, status);
    put_string_s(w, p.font_name, status);
    put_int_s(w, p.text_density, status);
    put_double_s(w, p.text_width, status);
    put_dim2_frame(w, x.frame, status);
    put_dim2_score(w, x.score, status);
}

// The subtext comes from create_dimension2_stxt and may already hold a string, so both branches
// below deal with one that is there.
bool get_dim2_stxt(Gco_file_reader *r, Gco_dim2_subtext *t)
{
    int flag;
    if (read_gco_int(r, &t->nline) != 0 || read_gco_int(r, &flag) != 0) return false;
    if (flag == 1) {
        // An existing string record is used again; a new one is made only if there is none.
        if (!t->string && !(t->string = static_cast<Gco_text_string *>(std::calloc(1, sizeof(Gco_text_string)))))
            return false;
        // The old characters go first, because read_count_ints overwrites the pointer and they
        // would be lost. The count stays 0 until the new characters have been read in full.
        std::free(t->string->gco_chars);
        t->string->gco_chars = nullptr;
        t->string->nchars = 0;
        int n;
        if (!read_count_ints(r, &n, &t->string->gco_chars)) return false;
        // A negative count from the file becomes 0, so nchars agrees with the null character
        // pointer.
        t->string->nchars = n > 0 ? n : 0;
    } else if (t->string) {
        // The file says there is no string, so one that came with the new subtext is removed.
        std::free(t->string->gco_chars);
        std::free(t->string);
        t->string = nullptr;
    }
    double v[8];
    Gco_read_text font;
    Gco_dim2_subtext_params &p = t->params;
    // The eight doubles wait in v, and the point and parameters are set only after this whole
    // group has been read.
    if (read_gco_int(r, &t->origin_in_use) != 0 || !read_gco_doubles(r, v, 8) || read_gco_int(r, &p.colour) != 0 ||
        read_gco_int(r, &p.font_id) != 0 || read_gco_string(r, &font.p) != 0 ||
        read_gco_int(r, &p.text_density) != 0 || read_gco_double(r, &p.text_width) != 0)
        return false;
    t->origin = {v[0], v[1]};
    t->radius = v[2];
    p.height = v[3];
    p.slant = v[4];
    p.width = v[5];
    p.line_spacing = v[6];
    p.inter_char_spacing = v[7];
    copy_to_field(p.font_name, sizeof p.font_name, font.p, "font name");
    // Frame and score close the record, each behind its own flag, frame first as written.
    return get_optional(r, &t->frame, get_dim2_frame) && get_optional(r, &t->score, get_dim2_score);
}

// nlines is written as a plain number, while nstxt is the count of the subtext records that
// follow. A null block gives nstxt = 0 and so no subtexts.
void put_dim2_text(Gco_file_writer *w, const Gco_char_block2 *b, int *status)
{
    Gco_char_block2 none{};
    const Gco_char_block2 &x = b ? *b : none;
    put_int_s(w, x.text_type, status);
    put_int_s(w, x.nlines, status);
    put_int_s(w, x.nstxt, status);
    for (int k = 0; k < x.nstxt && *status == 0; ++k) put_dim2_stxt(w, x.stxt ? x.stxt[k] : nullptr, status);
    const double origin[3] = {x.origin.x, x.origin.y, x.origin.z};
    put_gco_vec3(w, origin, status);
    const Gco_char_block2_params &p = x.params;
    // These six chars are taken apart by position in get_dim2_text, c[0] to c[5], so the two
    // orders belong together.
    for (char c : {p.justification, p.vjustification, p.horiz_just, p.proportional, p.mirror, p.direction})
        put_char_s(w, static_cast<unsigned char>(c), status);
    put_double_s(w, p.base_angle, status);
    put_doubles_s(w, &x.orient[0][0], 9, status);
    put_int_s(w, x.orientation_relative_to, status);
    put_int_s(w, x.text_orientation, status);
    put_double_s(w, x.text_to_dim_line_dist, status);
    put_dim2_frame(w, x.frame, status);
    put_dim2_score(w, x.score, status);
}

bool get_dim2_text(Gco_file_reader *r, Gco_char_block2 *b)
{
    int nstxt;
    if (read_gco_int(r, &b->text_type) != 0 || read_gco_int(r, &b->nlines) != 0 || read_gco_int(r, &nstxt) != 0)
        return false;
    if (nstxt > 0) {
        // 18 is the least a subtext takes: nline, string flag and origin_in_use, eight doubles,
        // colour, font_id, font name, density and width, and the flags of frame and score.
        if (check_gco_count(r, nstxt, 18, 100) != 0) return false;
        b->stxt = static_cast<Gco_dim2_subtext **>(std::calloc(static_cast<size_t>(nstxt), sizeof(Gco_dim2_subtext *)));
        if (!b->stxt) return false;
        // Set as soon as the zeroed array exists, so that a release after a failure in the loop
        // covers the subtexts made so far; the remaining entries are null.
        b->nstxt = nstxt;
        // Each subtext is stored in its slot before it is read, so one that is cut short still has
        // an owner.
        for (int k = 0; k < nstxt; ++k)
            if (!(b->stxt[k] = create_dimension2_stxt(0)) || !get_dim2_stxt(r, b->stxt[k])) return false;
    } else {
        // A count of 0 or below is kept as it was written, and no array is made.
        b->nstxt = nstxt;
    }
    double origin[3];
    int c[6];
    if (!read_gco_doubles(r, origin, 3) || !read_chars(r, c, 6) || read_gco_double(r, &b->params.base_angle) != 0 ||
        !read_gco_doubles(r, &b->orient[0][0], 9) || read_gco_int(r, &b->orientation_relative_to) != 0 ||
        read_gco_int(r, &b->text_orientation) != 0 || read_gco_double(r, &b->text_to_dim_line_dist) != 0)
        return false;
    b->origin = {origin[0], origin[1], origin[2]};
    Gco_char_block2_params &p = b->params;
    p.justification = static_cast<char>(c[0]);
    p.vjustification = static_cast<char>(c[1]);
    p.horiz_just = static_cast<char>(c[2]);
    p.proportional = static_cast<char>(c[3]);
    p.mirror = static_cast<char>(c[4]);
    p.direction = static_cast<char>(c[5]);
    return get_optional(r, &b->frame, get_dim2_frame) && get_optional(r, &b->score, get_dim2_score);
}

// The doubles are split into two groups with five ints between them. get_dim2_symbol reads them in
// the same two steps.
void put_dim2_symbol(Gco_file_writer *w, const Gco_dim2_symbol *s, int *status)
{
    Gco_dim2_symbol none{};
    const Gco_dim2_symbol &x = s ? *s : none;
    const int head[4] = {x.type, x.sub_type, x.assoc_graphics, x.location};
    put_ints_s(w, head, 4, status);
    put_char_s(w, static_cast<unsigned char>(x.visible), status);
    const double v[3] = {x.length, x.diam, x.angle};
    put_doubles_s(w, v, 3, status);
    const int ints[5] = {x.symbol_in, x.colour, x.int_colour, x.line_font, x.line_density};
    put_ints_s(w, ints, 5, status);
    const double tail[3] = {x.line_width, x.position.x, x.position.y};
    put_doubles_s(w, tail, 3, status);
    put_count_ints_s(w, x.ngraphics, x.graphics, status);
}

bool get_dim2_symbol(Gco_file_reader *r, Gco_dim2_symbol *s)
{
    int visible;
    double v[6];
    // v is filled in two halves: v[0] to v[2] before the block of ints and v[3] to v[5] after it,
    // which is what v + 3 is for.
    if (read_gco_int(r, &s->type) != 0 || read_gco_int(r, &s->sub_type) != 0 ||
        read_gco_int(r, &s->assoc_graphics) != 0 || read_gco_int(r, &s->location) != 0 ||
        read_gco_char(r, &visible) != 0 || !read_gco_doubles(r, v, 3) || read_gco_int(r, &s->symbol_in) != 0 ||
        read_gco_int(r, &s->colour) != 0 || read_gco_int(r, &s->int_colour) != 0 ||
        read_gco_int(r, &s->line_font) != 0 || read_gco_int(r, &s->line_density) != 0 ||
        !read_gco_doubles(r, v + 3, 3))
        return false;
    s->visible = static_cast<char>(visible);
    s->length = v[0];
    s->diam = v[1];
    s->angle = v[2];
    s->line_width = v[3];
    s->position = {v[4], v[5]};
    return read_count_ints(r, &s->ngraphics, &s->graphics);
}

// Adapts the shared datum reader to the pointer form that read_record_list calls; read_dim_records
// takes the reference form.
bool get_dim_datum_record(Gco_file_reader *r, Gco_dim_datum *d) { return read_dim_datum(r, *d); }

}  // namespace

// ---- text ---------------------------------------------------------------------------------------------

int put_text(Gco_file_writer *w, const Gco_char_block *text, int *status)
{
    // A missing body ends the call before the version is written, so this function adds no half
    // record.
    if (missing_body_s(text, status)) return *status;
    put_int_s(w, TEXT_RECORD_VERSION, status);
    put_text_fields(w, text, status);
    return *status;
}

int get_text(Gco_file_reader *r, void **out)
{
    int version;
    if (read_gco_int(r, &version) != 0) return -1;
    Gco_char_block *t = nullptr;
    // get_text_fields gives its own message. *out is set only after success, and from then on the
    // text belongs to the caller.
    if (get_text_fields(r, &t) != 0) return -1;
    *out = t;
    return 0;
}

// ---- dimension ----------------------------------------------------------------------------------------

int put_dimension(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_dimension *d = static_cast<const Gco_dimension *>(data);
    // This form has no presence flag for the appearance. A missing one is written as zeros and
    // cannot be told from a real one that holds only zeros.
    Gco_dim_appearance none{};
    const Gco_dim_appearance &a = d->appearance ? *d->appearance : none;
    put_int_s(w, DIMENSION_RECORD_VERSION, status);
    put_int_s(w, d->dim_type, status);
    put_int_s(w, d->sub_type, status);
    put_int_s(w, a.standard, status);
    for (char c : {a.value_show, a.prefix_show, a.suffix_show, a.text_show})
        put_char_s(w, static_cast<unsigned char>(c), status);
    put_int_s(w, a.linear_precision, status);
    put_int_s(w, a.toler_precision, status);
    for (char c : {a.angular_precision, a.decimal_separator, a.tolerance_show})
        put_char_s(w, static_cast<unsigned char>(c), status);
    // The tolerance type is a string in this form, whereas a dimension2 value format stores it as
    // an int.
    put_string_s(w, a.tolerance_type, status);
    put_char_s(w, static_cast<unsigned char>(a.dual_mode), status);
    put_string_s(w, a.first_mode, status);
    put_string_s(w, a.second_mode, status);
    put_int_s(w, a.arrow_type, status);
    put_char_s(w, static_cast<unsigned char>(a.arrows_in), status);
    put_double_s(w, a.arrow_diam, status);
    put_double_s(w, a.arrow_length, status);
    put_int_s(w, d->picture_number, status);
    put_int_s(w, d->nvals, status);
    put_double_s(w, d->value_factor, status);
    // nvals itself goes out unchanged above; the clamped n only keeps a negative count from
    // reaching the array and slot writes below.
    const int n = d->nvals > 0 ? d->nvals : 0;
    // All values, then all upper tolerances, then all lower ones.
    put_doubles_s(w, d->value, n, status);
    // Here the upper tolerances come before the lower ones; in a dimension2 body the lower one
    // comes first.
    put_doubles_s(w, d->upper_tol_value, n, status);
    put_doubles_s(w, d->lower_tol_value, n, status);
    // Four slots per value in each of the five families: for 2 values that is 8 flags per family
    // and 40 in all, with the texts in between.
    for (Gco_char_block *const *family : {d->value_text, d->upper_tol_text, d->lower_tol_text, d->prefix, d->suffix})
        put_text_slots(w, family, 4 * n, status);
    // The number of free text slots is not stored, so GCO_DIM_TEXT_SLOTS is part of the file
    // layout, and changing it would make existing bodies unreadable.
    put_text_slots(w, d->text, GCO_DIM_TEXT_SLOTS, status);
    put_double_s(w, d->dim_angle, status);
    put_double_s(w, d->proj_angle, status);
    put_char_s(w, static_cast<unsigned char>(d->associative), status);
    put_int_s(w, d->ndimline, status);
    // Each of the four lists is a count followed by its records. A null list with a positive count
    // yields that many zero records, so the count holds.
    for (int k = 0; k < d->ndimline && *status == 0; ++k) put_dimension_line(w, d->dimline ? d->dimline[k] : nullptr, status);
    put_int_s(w, d->nextline, status);
    for (int k = 0; k < d->nextline && *status == 0; ++k) put_dimension_line(w, d->extline ? d->extline[k] : nullptr, status);
    put_int_s(w, d->ndimarc, status);
    for (int k = 0; k < d->ndimarc && *status == 0; ++k) put_dimension_arc(w, d->dimarc ? d->dimarc[k] : nullptr, status);
    put_int_s(w, d->ndatum, status);
    for (int k = 0; k < d->ndatum && *status == 0; ++k) put_dimension_datum(w, d->datum ? d->datum[k] : nullptr, status);
    return *status;
}

int get_dimension(Gco_file_reader *r, void **out)
{
    int version, dim_type, sub_type, standard, shows[4], precision[2], angular[3], dual_mode, arrow_type, arrows_in;
    int picture, nvals;
    double arrow[2], factor;
    Gco_read_text tolerance_type, first_mode, second_mode;
    // The appearance fields are read into locals because create_dimension takes them all as
    // arguments. A failure here returns before any dimension exists.
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &dim_type) != 0 || read_gco_int(r, &sub_type) != 0 ||
        read_gco_int(r, &standard) != 0 || !read_chars(r, shows, 4) || read_gco_int(r, &precision[0]) != 0 ||
        read_gco_int(r, &precision[1]) != 0 || !read_chars(r, angular, 3) ||
        read_gco_string(r, &tolerance_type.p) != 0 || read_gco_char(r, &dual_mode) != 0 ||
        read_gco_string(r, &first_mode.p) != 0 || read_gco_string(r, &second_mode.p) != 0 ||
        read_gco_int(r, &arrow_type) != 0 || read_gco_char(r, &arrows_in) != 0 || !read_gco_doubles(r, arrow, 2) ||
        read_gco_int(r, &picture) != 0 || read_gco_int(r, &nvals) != 0 || read_gco_double(r, &factor) != 0)
        return -1;
    // Three values and twenty text flags at least per value.
    const int n = nvals > 0 ? nvals : 0;
    // Per value there are 3 doubles and 5 families of 4 flags, which makes 23 values. For 2 values
    // the file must therefore still hold at least 46.
    if (check_gco_count(r, n, 23, 92) != 0) return -1;
    std::vector<double> values(3 * static_cast<size_t>(n));
    if (!read_gco_doubles(r, values.data(), 3 * n)) return -1;
    // Owns the texts until they are moved into the dimension, so the plain returns below lose none
    // of them.
    Text_slots families[5], free_texts;
    for (Text_slots &f : families)
        if (!read_text_slots(r, f, 4 * n)) return -1;
    if (!read_text_slots(r, free_texts, GCO_DIM_TEXT_SLOTS)) return -1;
    double angles[2];
    int associative, ndimline, nextline, ndimarc, ndatum;
    std::vector<Gco_dim_line> dimlines, extlines;
    std::vector<Gco_dim_arc> arcs;
    std::vector<Gco_dim_datum> datums;
    // The least sizes follow from the records: a line has 3 chars and 4 doubles, 7 values or 35
    // bytes; an arc 3 and 5, so 8 or 43; a datum 4 ints, 16 bytes.
    if (!read_gco_doubles(r, angles, 2) || read_gco_char(r, &associative) != 0 ||
        !read_dim_records(r, &ndimline, dimlines, 7, 35, read_dim_line) ||
        !read_dim_records(r, &nextline, extlines, 7, 35, read_dim_line) ||
        !read_dim_records(r, &ndimarc, arcs, 8, 43, read_dim_arc) ||
        !read_dim_records(r, &ndatum, datums, 4, 16, read_dim_datum))
        return -1;
    // Takes the counts as written, not the clamped n. The copies below rely on it having made the
    // arrays, text slots and lists for these counts. Nothing after this call can fail, so d needs
    // no release here.
    Gco_dimension *d = create_dimension(GCO_CREATE_DIMENSION, factor, nvals, ndimline, nextline, ndimarc, ndatum,
                                        dim_type, sub_type, standard, shows[0], shows[1], shows[2], shows[3],
                                        precision[0], precision[1], angular[0], angular[1], angular[2],
                                        tolerance_type.p, dual_mode, first_mode.p, second_mode.p, arrow_type,
                                        arrows_in, arrow[0], arrow[1], picture, angles[0], angles[1], associative);
    if (!d) return -1;
    // Skips the copies for an empty dimension, because memcpy must not be given a null pointer
    // even for zero bytes.
    if (n > 0) {
        std::memcpy(d->value, values.data(), sizeof(double) * n);
        // For 2 values the vector holds the values in 0 and 1, the upper tolerances in 2 and 3,
        // and the lower ones in 4 and 5.
        std::memcpy(d->upper_tol_value, values.data() + n, sizeof(double) * n);
        std::memcpy(d->lower_tol_value, values.data() + 2 * n, sizeof(double) * n);
    }
    // The order must be the same as that of the families in put_dimension, since the files hold no
    // mark that tells one family from another.
    Gco_char_block **targets[5] = {d->value_text, d->upper_tol_text, d->lower_tol_text, d->prefix, d->suffix};
    for (int k = 0; k < 5; ++k) move_text_slots(targets[k], families[k]);
    move_text_slots(d->text, free_texts);
    fill_dim_records(d->dimline, dimlines);
    fill_dim_records(d->extline, extlines);
    fill_dim_records(d->dimarc, arcs);
    fill_dim_records(d->datum, datums);
    *out = d;
    return 0;
}

// ---- cross hatch ------------------------------------------------------------------------------------------

int put_xhatch(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_xhatch *x = static_cast<const Gco_xhatch *>(data);
    put_int_s(w, XHATCH_RECORD_VERSION, status);
    put_int_s(w, x->gco_type, status);
    put_int_s(w, x->hatch_type, status);
    put_int_s(w, x->nbnds, status);
    if (x->nbnds > 0) put_ints_s(w, x->nbnd_graphics, x->nbnds, status);
    put_int_s(w, x->ngraphics, status);
    for (int k = 0; k < x->ngraphics && *status == 0; ++k) put_dim_graphic(w, x->graphics ? x->graphics[k] : nullptr, status);
    put_count_ints_s(w, x->nents, x->ent_list, status);
    const double v[3] = {x->angle, x->offset, x->tolerance};
    put_doubles_s(w, v, 3, status);
    put_int_s(w, x->nlines, status);
    // A missing line becomes four zeros, so that nlines still matches the records in the file.
    for (int k = 0; k < x->nlines && *status == 0; ++k) {
        const Gco_xhatch_line *l = x->lines ? x->lines[k] : nullptr;
        const double p[4] = {l ? l->start.x : 0, l ? l->start.y : 0, l ? l->end.x : 0, l ? l->end.y : 0};
        put_doubles_s(w, p, 4, status);
    }
    return *status;
}

int get_xhatch(Gco_file_reader *r, void **out)
{
    int version;
    if (read_gco_int(r, &version) != 0) return -1;
    // Unlike get_dimension, this fills the object in place. Each array is attached as soon as it
    // is made, so the one free_xhatch call below can release whatever was read.
    Gco_xhatch *x = create_xhatch(0);
    if (!x) return -1;
    double v[3];
    bool ok = read_gco_int(r, &x->gco_type) == 0 && read_gco_int(r, &x->hatch_type) == 0;
    int nbnds = 0;
    ok = ok && read_gco_int(r, &nbnds) == 0;
    if (ok && nbnds > 0) {
        // nbnds ints follow without a count of their own.
        ok = check_gco_count(r, nbnds, 1, 4) == 0 &&
             (x->nbnd_graphics = static_cast<int *>(std::calloc(static_cast<size_t>(nbnds), sizeof(int)))) != nullptr;
        // ok in the loop condition ends the reading at the first failure, and the array is already
        // attached to x.
        for (int k = 0; k < nbnds && ok; ++k) ok = read_gco_int(r, &x->nbnd_graphics[k]) == 0;
    }
    x->nbnds = nbnds;
    // The least size of a graphic is one without geometry or symbols: two ints, a char, three
    // ints, a double and the symbol count, which makes 8 values or 33 bytes.
    ok = ok && read_record_list(r, &x->ngraphics, &x->graphics, 8, 33, get_dim_graphic) &&
         read_count_ints(r, &x->nents, &x->ent_list) && read_gco_doubles(r, v, 3) &&
         read_record_list(r, &x->nlines, &x->lines, 4, 32, get_xhatch_line);
    // All failures since create_xhatch meet here. The three doubles in v are used only past this
    // point, because a short read may have left them unset.
    if (!ok) {
        free_xhatch(&x);
        return -1;
    }
    x->angle = v[0];
    x->offset = v[1];
    x->tolerance = v[2];
    *out = x;
    return 0;
}

// ---- dimension2 --------------------------------------------------------------------------------------------

int put_dimension2(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_dimension2 *d = static_cast<const Gco_dimension2 *>(data);
    put_int_s(w, DIMENSION2_RECORD_VERSION, status);
    put_int_s(w, d->dim_type, status);
    put_int_s(w, d->sub_type, status);
    // A missing appearance costs only a 0 here, while the older form writes a full set of zero
    // fields.
    put_int_s(w, d->appearance ? 1 : 0, status);
    if (d->appearance) put_dim2_appearance(w, d->appearance, status);
    put_int_s(w, d->picture_number, status);
    put_int_s(w, d->nvals, status);
    put_double_s(w, d->value_factor, status);
    // The dual tolerances follow the appearance alone, not the arrays.
    const bool dual = d->appearance && d->appearance->dual_value;
    // The numbers are interleaved: value, lower and upper tolerance of the first value, then those
    // of the second. put_dimension writes whole arrays one after another instead.
    for (int k = 0; k < d->nvals && *status == 0; ++k) {
        put_double_s(w, d->value ? d->value[k] : 0.0, status);
        put_double_s(w, d->lower_tol_value ? d->lower_tol_value[k] : 0.0, status);
        put_double_s(w, d->upper_tol_value ? d->upper_tol_value[k] : 0.0, status);
        // Whether two more doubles follow has to be clear to the reader from the appearance alone,
        // so a missing dual array is filled with zeros and not left out.
        if (dual) {
            put_double_s(w, d->dual_lower_tol_value ? d->dual_lower_tol_value[k] : 0.0, status);
            put_double_s(w, d->dual_upper_tol_value ? d->dual_upper_tol_value[k] : 0.0, status);
        }
    }
    put_int_s(w, d->ntext, status);
    // A null text is written as an empty block with zeros, which get_dim2_text reads back as an
    // ordinary block.
    for (int k = 0; k < d->ntext && *status == 0; ++k) put_dim2_text(w, d->text ? d->text[k] : nullptr, status);
    put_double_s(w, d->dim_angle, status);
    put_double_s(w, d->proj_angle, status);
    put_char_s(w, static_cast<unsigned char>(d->associative), status);
    put_int_s(w, d->ngraphics, status);
    for (int k = 0; k < d->ngraphics && *status == 0; ++k) put_dim_graphic(w, d->graphics ? d->graphics[k] : nullptr, status);
    put_int_s(w, d->nsymbols, status);
    for (int k = 0; k < d->nsymbols && *status == 0; ++k)
        put_dim2_symbol(w, d->term_symbols ? d->term_symbols[k] : nullptr, status);
    put_int_s(w, d->ndatum, status);
    for (int k = 0; k < d->ndatum && *status == 0; ++k) put_dimension_datum(w, d->datum ? d->datum[k] : nullptr, status);
    return *status;
}

namespace {

// Fills d step by step and returns false at the first problem without releasing anything;
// get_dimension2 frees d with all that is attached to it.
bool read_dimension2(Gco_file_reader *r, int version, Gco_dimension2 *d)
{
    int flag;
    if (read_gco_int(r, &d->dim_type) != 0 || read_gco_int(r, &d->sub_type) != 0 || read_gco_int(r, &flag) != 0)
        return false;
    if (flag == 1) {
        // Attached before it is read, so a broken appearance goes away with d.
        d->appearance = static_cast<Gco_dim2_appearance *>(std::calloc(1, sizeof(Gco_dim2_appearance)));
        if (!d->appearance || !get_dim2_appearance(r, d->appearance)) return false;
    }
    int nvals;
    if (read_gco_int(r, &d->picture_number) != 0 || read_gco_int(r, &nvals) != 0) return false;
    // The value factor came with the eighth record version.
    if (version >= 8 && read_gco_double(r, &d->value_factor) != 0) return false;
    // Can be worked out only after the appearance has been read, and by the same rule as in
    // put_dimension2. It sets how many doubles belong to each value.
    const bool dual = d->appearance && d->appearance->dual_value;
    if (nvals > 0) {
        // With a dual value each entry has 5 doubles, 40 bytes, otherwise 3 and 24. Ten entries
        // thus need 50 values or 30.
        if (check_gco_count(r, nvals, dual ? 5 : 3, dual ? 40 : 24) != 0) return false;
        // The order is that of the doubles in the file, lower tolerance before upper, since the
        // inner loop below walks through this list for each value.
        double **arrays[5] = {&d->value, &d->lower_tol_value, &d->upper_tol_value, &d->dual_lower_tol_value,
                              &d->dual_upper_tol_value};
        for (int a = 0; a < (dual ? 5 : 3); ++a)
            if (!(*arrays[a] = static_cast<double *>(std::calloc(static_cast<size_t>(nvals), sizeof(double)))))
                return false;
        for (int k = 0; k < nvals; ++k)
            for (int a = 0; a < (dual ? 5 : 3); ++a)
                if (read_gco_double(r, &(*arrays[a])[k]) != 0) return false;
    }
    // Stored only after the arrays are there and filled, so a failure above leaves nvals as
    // create_dimension2 set it. A negative count is kept.
    d->nvals = nvals;
    int ntext;
    if (read_gco_int(r, &ntext) != 0) return false;
    if (ntext > 0) {
        // A lower bound: a block without subtexts, frame or score already takes 27 values.
        if (check_gco_count(r, ntext, 22, 120) != 0) return false;
        d->text = static_cast<Gco_char_block2 **>(std::calloc(static_cast<size_t>(ntext), sizeof(Gco_char_block2 *)));
        if (!d->text) return false;
        // The count is set before the blocks are made, for the same reason as nstxt in
        // get_dim2_text.
        d->ntext = ntext;
        for (int k = 0; k < ntext; ++k)
            if (!(d->text[k] = create_gco_char_block2(0)) || !get_dim2_text(r, d->text[k])) return false;
    } else {
        d->ntext = ntext;
    }
    double angles[2];
    int associative;
    if (!read_gco_doubles(r, angles, 2) || read_gco_char(r, &associative) != 0) return false;
    d->dim_angle = angles[0];
    d->proj_angle = angles[1];
    d->associative = static_cast<char>(associative);
    // A symbol without graphics has 10 ints, a char and 6 doubles: 17 values, or 40 + 1 + 48 = 89
    // bytes. The graphics have the same layout and least size as in a cross hatch.
    return read_record_list(r, &d->ngraphics, &d->graphics, 8, 33, get_dim_graphic) &&
           read_record_list(r, &d->nsymbols, &d->term_symbols, 17, 89, get_dim2_symbol) &&
           read_record_list(r, &d->ndatum, &d->datum, 4, 16, get_dim_datum_record);
}

}  // namespace

int get_dimension2(Gco_file_reader *r, void **out)
{
    int version;
    if (read_gco_int(r, &version) != 0) return -1;
    Gco_dimension2 *d = create_dimension2(0);
    if (!d) return -1;
    // The version is passed on because older records lack the value factor; for those d keeps the
    // factor that create_dimension2 gave it.
    if (!read_dimension2(r, version, d)) {
        // *out is not touched on this path, so the caller may look at it only after a return of 0.
        free_dimension2(&d);
        return -1;
    }
    *out = d;
    return 0;
}
