// Body records of the annotation entities: texts and first-form
// dimensions, whose value, tolerance, prefix, suffix and free texts are
// text fields behind a presence flag. The readers read a whole body into
// temporaries before they build the record, so that a body cut short
// leaves nothing behind; every count is checked against what the file
// still holds before it sizes an allocation.
//
// Not here: the dimension2 and cross hatch bodies (bodies_pending.cpp).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gcofile/gcofile.h"
#include "gcofile/status_values.h"
#include "runtime/progress.h"

namespace {

constexpr int TEXT_RECORD_VERSION = 1;
constexpr int DIMENSION_RECORD_VERSION = 1;

bool read_chars(Gco_file_reader *r, int *v, int n)
{
    for (int k = 0; k < n; ++k)
        if (read_gco_char(r, &v[k]) != 0) return false;
    return true;
}

// ---- text fields -----------------------------------------------------------------------------------

void put_text_params(Gco_file_writer *w, const Gco_text_params &p, int *status)
{
    for (char c : {p.justification, p.vjustification, p.proportional, p.mirror})
        put_char_s(w, static_cast<unsigned char>(c), status);
    const double v[7] = {p.height, p.thickness, p.slant, p.width, p.base_angle, p.line_spacing, p.inter_char_spacing};
    put_doubles_s(w, v, 7, status);
}

void put_text_fields(Gco_file_writer *w, const Gco_char_block *t, int *status)
{
    put_int_s(w, t->nlines, status);
    for (int k = 0; k < t->nlines && *status == 0; ++k) {
        const Gco_text_string *line = t->string ? &t->string[k] : nullptr;
        const int n = line ? line->nchars : 0;
        put_int_s(w, n, status);
        put_ints_s(w, line ? line->gco_chars : nullptr, n, status);
    }
    const double origin[3] = {t->origin.x, t->origin.y, t->origin.z};
    put_gco_vec3(w, origin, status);
    put_text_params(w, t->params, status);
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
    if (read_gco_int(r, &nlines) != 0 || check_gco_count(r, nlines, 1, 4) != 0) {
        print_progress_error("%s", message);
        return -1;
    }
    std::vector<std::vector<int>> lines(static_cast<size_t>(nlines));
    bool ok = true;
    for (std::vector<int> &line : lines) {
        int n;
        ok = read_gco_int(r, &n) == 0 && check_gco_count(r, n, 1, 4) == 0;
        if (!ok) break;
        line.assign(static_cast<size_t>(n), 0);
        for (int &c : line) ok = ok && read_gco_int(r, &c) == 0;
        if (!ok) break;
    }
    double origin[3], v[7], orient[9];
    int chars[4], font_id = 0;
    Gco_read_text font;
    ok = ok && read_gco_doubles(r, origin, 3) && read_chars(r, chars, 4) && read_gco_doubles(r, v, 7) &&
         read_gco_doubles(r, orient, 9) && read_gco_int(r, &font_id) == 0 && read_gco_string(r, &font.p) == 0;
    Gco_char_block *t = nullptr;
    if (ok) {
        if (std::strlen(font.p) >= GCO_FONT_NAME_SIZE)
            print_progress_warn("Warning - font name \"%s\" cut to %d characters\n", font.p, GCO_FONT_NAME_SIZE - 1);
        t = create_text(GCO_CREATE_TEXT, nlines, origin[0], origin[1], origin[2], chars[0], chars[1], chars[2],
                        chars[3], v[0], v[1], v[2], v[3], v[4], v[5], v[6], font_id, font.p);
    }
    if (t && nlines > 0) {
        t->string = static_cast<Gco_text_string *>(std::calloc(static_cast<size_t>(nlines), sizeof(Gco_text_string)));
        for (int k = 0; t->string && k < nlines; ++k) {
            const std::vector<int> &line = lines[static_cast<size_t>(k)];
            t->string[k].nchars = static_cast<int>(line.size());
            if (line.empty()) continue;
            t->string[k].gco_chars = static_cast<int *>(std::malloc(sizeof(int) * line.size()));
            if (!t->string[k].gco_chars) {
                t->string[k].nchars = 0;
                free_text(&t);
                break;
            }
            std::memcpy(t->string[k].gco_chars, line.data(), sizeof(int) * line.size());
        }
        if (t && !t->string) free_text(&t);
    }
    if (!t) {
        print_progress_error("%s", message);
        return -1;
    }
    std::memcpy(&t->orient[0][0], orient, sizeof orient);
    *out = t;
    return 0;
}

// ---- dimension records -------------------------------------------------------------------------------

void put_dimension_line(Gco_file_writer *w, const Gco_dim_line *l, int *status)
{
    Gco_dim_line none{};
    const Gco_dim_line &x = l ? *l : none;
    for (char c : {x.visible, x.start_arrow, x.end_arrow}) put_char_s(w, static_cast<unsigned char>(c), status);
    const double v[4] = {x.start.x, x.start.y, x.end.x, x.end.y};
    put_doubles_s(w, v, 4, status);
}

void put_dimension_arc(Gco_file_writer *w, const Gco_dim_arc *a, int *status)
{
    Gco_dim_arc none{};
    const Gco_dim_arc &x = a ? *a : none;
    for (char c : {x.visible, x.start_arrow, x.end_arrow}) put_char_s(w, static_cast<unsigned char>(c), status);
    const double v[5] = {x.origin.x, x.origin.y, x.radius, x.start_angle, x.end_angle};
    put_doubles_s(w, v, 5, status);
}

void put_dimension_datum(Gco_file_writer *w, const Gco_dim_datum *d, int *status)
{
    Gco_dim_datum none{};
    const Gco_dim_datum &x = d ? *d : none;
    const int v[4] = {x.he_id, x.picture, x.type, x.dim_point};
    put_ints_s(w, v, 4, status);
}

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
    if (!read_chars(r, c, 3) || !read_gco_doubles(r, v, 4)) return false;
    l.visible = static_cast<char>(c[0]);
    l.start_arrow = static_cast<char>(c[1]);
    l.end_arrow = static_cast<char>(c[2]);
    l.start = {v[0], v[1]};
    l.end = {v[2], v[3]};
    return true;
}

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
    if (*count <= 0) return true;
    if (check_gco_count(r, *count, values, bytes) != 0) return false;
    records.assign(static_cast<size_t>(*count), T{});
    for (T &x : records)
        if (!read_one(r, x)) return false;
    return true;
}

template <class T>
void fill_dim_records(T **list, const std::vector<T> &records)
{
    for (size_t k = 0; list && k < records.size(); ++k)
        if (list[k]) *list[k] = records[k];
}

// Text slots read from the file; the texts are freed unless taken.
struct Text_slots {
    std::vector<Gco_char_block *> slots;
    ~Text_slots()
    {
        for (Gco_char_block *&t : slots) free_text(&t);
    }
};

// n slots, each a presence flag (any non-zero value is present) and the text.
bool read_text_slots(Gco_file_reader *r, Text_slots &s, int n)
{
    s.slots.assign(static_cast<size_t>(n), nullptr);
    for (Gco_char_block *&t : s.slots) {
        int flag;
        if (read_gco_int(r, &flag) != 0) return false;
        if (flag != 0 && get_text_fields(r, &t) != 0) return false;
    }
    return true;
}

void move_text_slots(Gco_char_block **target, Text_slots &s)
{
    for (size_t k = 0; target && k < s.slots.size(); ++k) {
        target[k] = s.slots[k];
        s.slots[k] = nullptr;
    }
}

}  // namespace

// ---- text ---------------------------------------------------------------------------------------------

int put_text(Gco_file_writer *w, const Gco_char_block *text, int *status)
{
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
    if (get_text_fields(r, &t) != 0) return -1;
    *out = t;
    return 0;
}

// ---- dimension ----------------------------------------------------------------------------------------

int put_dimension(Gco_file_writer *w, const void *data, int *status)
{
    if (missing_body_s(data, status)) return *status;
    const Gco_dimension *d = static_cast<const Gco_dimension *>(data);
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
    const int n = d->nvals > 0 ? d->nvals : 0;
    // All values, then all upper tolerances, then all lower ones.
    put_doubles_s(w, d->value, n, status);
    put_doubles_s(w, d->upper_tol_value, n, status);
    put_doubles_s(w, d->lower_tol_value, n, status);
    for (Gco_char_block *const *family : {d->value_text, d->upper_tol_text, d->lower_tol_text, d->prefix, d->suffix})
        put_text_slots(w, family, 4 * n, status);
    put_text_slots(w, d->text, GCO_DIM_TEXT_SLOTS, status);
    put_double_s(w, d->dim_angle, status);
    put_double_s(w, d->proj_angle, status);
    put_char_s(w, static_cast<unsigned char>(d->associative), status);
    put_int_s(w, d->ndimline, status);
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
    if (check_gco_count(r, n, 23, 92) != 0) return -1;
    std::vector<double> values(3 * static_cast<size_t>(n));
    if (!read_gco_doubles(r, values.data(), 3 * n)) return -1;
    Text_slots families[5], free_texts;
    for (Text_slots &f : families)
        if (!read_text_slots(r, f, 4 * n)) return -1;
    if (!read_text_slots(r, free_texts, GCO_DIM_TEXT_SLOTS)) return -1;
    double angles[2];
    int associative, ndimline, nextline, ndimarc, ndatum;
    std::vector<Gco_dim_line> dimlines, extlines;
    std::vector<Gco_dim_arc> arcs;
    std::vector<Gco_dim_datum> datums;
    if (!read_gco_doubles(r, angles, 2) || read_gco_char(r, &associative) != 0 ||
        !read_dim_records(r, &ndimline, dimlines, 7, 35, read_dim_line) ||
        !read_dim_records(r, &nextline, extlines, 7, 35, read_dim_line) ||
        !read_dim_records(r, &ndimarc, arcs, 8, 43, read_dim_arc) ||
        !read_dim_records(r, &ndatum, datums, 4, 16, read_dim_datum))
        return -1;
    Gco_dimension *d = create_dimension(GCO_CREATE_DIMENSION, factor, nvals, ndimline, nextline, ndimarc, ndatum,
                                        dim_type, sub_type, standard, shows[0], shows[1], shows[2], shows[3],
                                        precision[0], precision[1], angular[0], angular[1], angular[2],
                                        tolerance_type.p, dual_mode, first_mode.p, second_mode.p, arrow_type,
                                        arrows_in, arrow[0], arrow[1], picture, angles[0], angles[1], associative);
    if (!d) return -1;
    if (n > 0) {
        std::memcpy(d->value, values.data(), sizeof(double) * n);
        std::memcpy(d->upper_tol_value, values.data() + n, sizeof(double) * n);
        std::memcpy(d->lower_tol_value, values.data() + 2 * n, sizeof(double) * n);
    }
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
