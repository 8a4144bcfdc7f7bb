// Body records of the drawing entities: drawings, drawing views and saved
// 3D views, with the byte-exchanged mask words of their layer and entity
// masks. Every mask count read is checked against what the file still
// holds before it sizes an allocation.
//
// Not here: the texts, dimensions and cross hatches (bodies_pending.cpp)
// and the design (bodies_geometry.cpp).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gcofile/gcofile.h"
#include "gcofile/status_values.h"
#include "runtime/progress.h"

namespace {

// put_drawing writes this number first and get_drawing reads it without branching on it, so a
// changed drawing layout needs a new number and a test in the reader together.
constexpr int DRAWING_RECORD_VERSION = 1;
// get_view tests for two steps: from version 2 a record carries the draw data integer and three
// doubles, from version 3 the line settings and the view type, parent and section line as well.
constexpr int VIEW_RECORD_VERSION = 3;
constexpr int VIEW_3D_RECORD_VERSION = 4;

// Words of a mask of count bits: the magnitude sizes it.
int mask_words(int count)
{
    // The count is widened before it is negated, because the negative of the smallest int does not
    // fit an int.
    const long long bits = count < 0 ? -static_cast<long long>(count) : count;
    // Adding 15 rounds up to whole 16-bit words: 256 bits give 16 words, 257 give 17, -20 gives 2
    // and 0 gives none.
    return static_cast<int>((bits + 15) / 16);
}

// A mask word goes to the file with its two bytes exchanged.
int swap_mask_word(unsigned word) { return static_cast<int>(((word >> 8) & 0xFF) | ((word & 0xFF) << 8)); }

// A null mask goes out as zero words, so the file still holds the number of words that the count
// written before it promises the reader.
void put_mask_s(Gco_file_writer *w, int words, const uint16_t *mask, int *status)
{
    for (int k = 0; k < words && *status == 0; ++k) put_int_s(w, swap_mask_word(mask ? mask[k] : 0), status);
}

bool read_mask(Gco_file_reader *r, int words, std::vector<uint16_t> &mask)
{
    // A mask word is stored as an integer of its own, hence one value or four binary bytes per
    // word, although it fills just 16 bits in memory.
    if (check_gco_count(r, words, 1, 4) != 0) return false;
    mask.assign(static_cast<size_t>(words), 0);
    for (int k = 0; k < words; ++k) {
        int v;
        if (read_gco_int(r, &v) != 0) return false;
        // The exchange is its own inverse, so the same function serves both directions: 0x1234 is
        // written as 0x3412 and comes back as 0x1234. Bits above the low 16 of the integer read
        // are dropped first.
        mask[static_cast<size_t>(k)] = static_cast<uint16_t>(swap_mask_word(static_cast<unsigned>(v) & 0xFFFF));
    }
    return true;
}

// The pointer belongs to the vector and holds good until that vector is changed or destroyed; an
// empty mask is handed on as an explicit null.
const uint16_t *mask_or_null(const std::vector<uint16_t> &m) { return m.empty() ? nullptr : m.data(); }

// The debug trail of the drawing writer.
void drawing_debug(const Gco_file_writer *w, const char *line)
{
    // The text goes through a %s format, so a percent sign in it is printed and not taken as a
    // conversion.
    if (w->debug_level != 0) print_progress_debug("%s", line);
}

}  // namespace

// ---- drawing ----------------------------------------------------------------------------------------

int put_drawing(Gco_file_writer *w, const Gco_drawing *d, int *status)
{
    // The trail lines do not look at the status: they go on after a failed write, so the last line
    // printed is no proof that the values before it reached the file.
    drawing_debug(w, "DEBUG in put_drawing\n");
    if (missing_body_s(d, status)) return *status;
    put_int_s(w, DRAWING_RECORD_VERSION, status);
    drawing_debug(w, "DEBUG version\n");
    if (w->debug_level != 0) print_progress_debug("DEBUG name is %s\n", d->name ? d->name : "");
    put_string_s(w, d->name, status);
    drawing_debug(w, "DEBUG name\n");
    put_int_s(w, d->number, status);
    drawing_debug(w, "DEBUG number\n");
    put_double_s(w, d->units, status);
    drawing_debug(w, "DEBUG units\n");
    // The lower corner comes first, then the upper one; get_drawing reads these four and the scale
    // in one go as v[0] to v[4].
    const double extents[4] = {d->extents.min_extent.x, d->extents.min_extent.y, d->extents.max_extent.x,
                               d->extents.max_extent.y};
    put_doubles_s(w, extents, 4, status);
    drawing_debug(w, "DEBUG extents\n");
    put_double_s(w, d->scale, status);
    drawing_debug(w, "DEBUG scale\n");
    put_int_s(w, d->view_count, status);
    drawing_debug(w, "DEBUG view_count\n");
    put_ints_s(w, d->view_ids, d->view_count, status);
    drawing_debug(w, "DEBUG view_ids\n");
    put_int_s(w, d->layer_mask_count, status);
    drawing_debug(w, "DEBUG layer_mask_count\n");
    // The mask follows just a positive count, and get_drawing makes the same test. Changing one
    // side alone would shift the values read after it.
    if (d->layer_mask_count > 0) {
        put_mask_s(w, mask_words(d->layer_mask_count), d->layer_mask, status);
        drawing_debug(w, "DEBUG layer_mask\n");
    }
    put_int_s(w, d->entity_mask_count, status);
    drawing_debug(w, "DEBUG entity_mask_count\n");
    if (d->entity_mask_count > 0) {
        put_mask_s(w, mask_words(d->entity_mask_count), d->entity_mask, status);
        drawing_debug(w, "DEBUG entity_mask\n");
    }
    put_int_s(w, d->creation_date, status);
    drawing_debug(w, "DEBUG creation_date\n");
    put_int_s(w, d->last_modification_date, status);
    drawing_debug(w, "DEBUG last_modification_date\n");
    return *status;
}

// Reads in the order of put_drawing through a chain that stops at the first failure. *out is set
// on success alone; a failed read and a failed creation end in the same message and -1.
int get_drawing(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of drawing object\n";
    int version, number, view_count, layer_count, entity_count, created, modified;
    double units, v[5];
    Gco_read_text name;
    std::vector<int> ids;
    std::vector<uint16_t> layer, entity;
    bool ok = read_gco_int(r, &version) == 0 && read_gco_string(r, &name.p) == 0 && read_gco_int(r, &number) == 0 &&
              read_gco_double(r, &units) == 0 && read_gco_doubles(r, v, 5) && read_gco_int(r, &view_count) == 0 &&
              (view_count <= 0 || check_gco_count(r, view_count, 1, 4) == 0);
    if (ok && view_count > 0) {
        ids.assign(static_cast<size_t>(view_count), 0);
        // After a failed read ok is false and the remaining turns of the loop read nothing more.
        for (int &id : ids) ok = ok && read_gco_int(r, &id) == 0;
    }
    // If reading the count fails, the right-hand side is not evaluated, so layer_count is not used
    // before it has a value.
    ok = ok && read_gco_int(r, &layer_count) == 0 && (layer_count <= 0 || read_mask(r, mask_words(layer_count), layer));
    ok = ok && read_gco_int(r, &entity_count) == 0 &&
         (entity_count <= 0 || read_mask(r, mask_words(entity_count), entity));
    ok = ok && read_gco_int(r, &created) == 0 && read_gco_int(r, &modified) == 0;
    Gco_drawing *d = nullptr;
    if (ok)
        d = create_drawing(GCO_CREATE_DRAWING, name.p, number, units, v[0], v[1], v[2], v[3], v[4], view_count,
                           ids.empty() ? nullptr : ids.data(), layer_count, mask_or_null(layer), entity_count,
                           mask_or_null(entity), created, modified);
    if (!d) {
        print_progress_error("%s", message);
        return -1;
    }
    *out = d;
    return 0;
}

// ---- view -----------------------------------------------------------------------------------------------

int put_view(Gco_file_writer *w, const Gco_view *v, int *status)
{
    // A missing view ends here, before the version number and before the first access through v.
    if (missing_body_s(v, status)) return *status;
    put_int_s(w, VIEW_RECORD_VERSION, status);
    put_string_s(w, v->name, status);
    put_int_s(w, v->number, status);
    put_int_s(w, v->drawing_id, status);
    // These ten values and the nine of the matrix after them are one run of 19 doubles for
    // get_view.
    const double values[10] = {v->extents.min_extent.x, v->extents.min_extent.y, v->extents.max_extent.x,
                               v->extents.max_extent.y, v->zmin, v->zmax, v->scale.x, v->scale.y,
                               v->model_origin.x, v->model_origin.y};
    put_doubles_s(w, values, 10, status);
    put_doubles_s(w, &v->model_to_draw[0][0], 9, status);
    // A negative layer count still has its mask, sized by its magnitude.
    put_int_s(w, v->layer_mask_count, status);
    // get_view sizes its read the same way: a count of -20 means two words in the file, a count of
    // 0 means none.
    put_mask_s(w, mask_words(v->layer_mask_count), v->layer_mask, status);
    put_int_s(w, v->entity_mask_count, status);
    // Unlike the layer mask, the entity mask is left out for a negative count.
    if (v->entity_mask_count > 0) put_mask_s(w, mask_words(v->entity_mask_count), v->entity_mask, status);
    put_int_s(w, v->draw_data, status);
    const double draw[3] = {v->draw_angle, v->draw_tr[0], v->draw_tr[1]};
    put_doubles_s(w, draw, 3, status);
    // A view without parms has no form in the body: the defaults of a new view stand for it.
    Gco_view_parms none{};
    // p refers either to the view's own settings or to the local ones, so the lines below need no
    // null test and the record keeps its length.
    const Gco_view_parms &p = v->parms ? *v->parms : none;
    const int lines[4] = {p.hidden_line, p.hidden_line_colour, p.hidden_line_font, p.hidden_line_density};
    put_ints_s(w, lines, 4, status);
    put_double_s(w, p.hidden_line_width, status);
    const int smooth[4] = {p.smooth_edges, p.smooth_edge_colour, p.smooth_edge_font, p.smooth_edge_density};
    put_ints_s(w, smooth, 4, status);
    put_double_s(w, p.smooth_edge_width, status);
    // The first three values come from the settings, the last three from the view itself; get_view
    // takes them apart again into pi[8] to pi[10] and tail.
    const int rest[6] = {p.silhouettes, p.section_background, p.section_xhatch, v->view_type, v->parent_view,
                         v->section_line};
    put_ints_s(w, rest, 6, status);
    return *status;
}

// Reads the part common to the record versions, then the additions of version 2 and of version 3
// as far as the record has them, and creates the view with the code that matches.
int get_view(Gco_file_reader *r, void **out)
{
    const char *message = "Error in creation of view object\n";
    int version, number, drawing_id, layer_count, entity_count;
    // v[0] to v[3] are the extents, v[4] and v[5] the depth range, v[6] and v[7] the scale, v[8]
    // and v[9] the model origin, and v + 10 the matrix.
    double v[19];
    Gco_read_text name;
    std::vector<uint16_t> layer, entity;
    bool ok = read_gco_int(r, &version) == 0 && read_gco_string(r, &name.p) == 0 && read_gco_int(r, &number) == 0 &&
              read_gco_int(r, &drawing_id) == 0 && read_gco_doubles(r, v, 19) && read_gco_int(r, &layer_count) == 0 &&
              read_mask(r, mask_words(layer_count), layer) && read_gco_int(r, &entity_count) == 0 &&
              (entity_count <= 0 || read_mask(r, mask_words(entity_count), entity));
    int draw_data = 0;
    double draw[3] = {0, 0, 0};
    if (ok && version >= 2) ok = read_gco_int(r, &draw_data) == 0 && read_gco_doubles(r, draw, 3);
    int pi[11] = {0}, tail[3] = {0};
    double widths[2] = {0, 0};
    // The order of integers and widths is that of put_view: four integers, a width, four integers,
    // a width, then six integers. Reading them grouped by type would lose the place in a binary
    // record.
    if (ok && version >= 3) {
        for (int k = 0; k < 4 && ok; ++k) ok = read_gco_int(r, &pi[k]) == 0;
        ok = ok && read_gco_double(r, &widths[0]) == 0;
        for (int k = 4; k < 8 && ok; ++k) ok = read_gco_int(r, &pi[k]) == 0;
        ok = ok && read_gco_double(r, &widths[1]) == 0;
        for (int k = 8; k < 11 && ok; ++k) ok = read_gco_int(r, &pi[k]) == 0;
        for (int k = 0; k < 3 && ok; ++k) ok = read_gco_int(r, &tail[k]) == 0;
    }
    Gco_view *view = nullptr;
    if (ok) {
        const uint16_t *lm = mask_or_null(layer), *em = mask_or_null(entity);
        // A creation code of its own for each step hands over just the values that the record
        // held, so the zeros set above are not passed off as file data.
        if (version < 2)
            view = create_view(GCO_CREATE_VIEW, name.p, number, drawing_id, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                               v[7], v[8], v[9], v + 10, layer_count, lm, entity_count, em);
        else if (version < 3)
            view = create_view(GCO_CREATE_VIEW_PLACED, name.p, number, drawing_id, v[0], v[1], v[2], v[3], v[4], v[5],
                               v[6], v[7], v[8], v[9], v + 10, layer_count, lm, entity_count, em, draw_data, draw[0],
                               draw[1], draw[2]);
        else
            view = create_view(GCO_CREATE_VIEW_FULL, name.p, number, drawing_id, v[0], v[1], v[2], v[3], v[4], v[5],
                               v[6], v[7], v[8], v[9], v + 10, layer_count, lm, entity_count, em, draw_data, draw[0],
                               draw[1], draw[2], pi[0], pi[1], pi[2], pi[3], widths[0], pi[4], pi[5], pi[6], pi[7],
                               widths[1], pi[8], pi[9], pi[10], tail[0], tail[1], tail[2]);
    }
    if (!view) {
        print_progress_error("%s", message);
        return -1;
    }
    *out = view;
    return 0;
}

// ---- view_3d ----------------------------------------------------------------------------------------------

// A saved view without data is its version and -1: the reader takes it as
// an entity without data and goes on.
int put_view_3d(Gco_file_writer *w, const Gco_view_3d *v, int *status)
{
    // The version goes out ahead of the null test, because the reader expects it in front of the
    // -1 too.
    put_int_s(w, VIEW_3D_RECORD_VERSION, status);
    if (!v) {
        put_int_s(w, -1, status);
        return *status;
    }
    put_string_s(w, v->name, status);
    put_gco_vec3(w, v->origin, status);
    put_gco_vec3(w, v->xvec, status);
    put_gco_vec3(w, v->yvec, status);
    put_int_s(w, v->autofit, status);
    put_double_s(w, v->scale, status);
    put_int_s(w, v->zclip, status);
    put_double_s(w, v->zmin, status);
    put_double_s(w, v->zmax, status);
    put_int_s(w, v->perspective, status);
    put_double_s(w, v->pdist, status);
    // Here both x limits come before the y limits, unlike the corner by corner order of put_view.
    const double extents[4] = {v->xmin, v->xmax, v->ymin, v->ymax};
    put_doubles_s(w, extents, 4, status);
    return *status;
}

// Returns 0 with *out untouched for a view without data, so a caller has to set *out beforehand to
// tell that case from a created view.
int get_view_3d(Gco_file_reader *r, void **out)
{
    int version, length, autofit, zclip, perspective;
    double vec[9], scale, zmin, zmax, pdist;
    double extents[4] = {-1000.0, 1000.0, -1000.0, 1000.0};
    // The length of the name is read apart from its characters, because -1 in its place marks the
    // view without data.
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &length) != 0) return -1;
    if (length == -1) return 0;  // written without data
    Gco_read_text name;
    if (read_gco_string_chars(r, length, &name.p) != 0 || !read_gco_doubles(r, vec, 9) ||
        read_gco_int(r, &autofit) != 0 || read_gco_double(r, &scale) != 0 || read_gco_int(r, &zclip) != 0 ||
        read_gco_double(r, &zmin) != 0 || read_gco_double(r, &zmax) != 0 || read_gco_int(r, &perspective) != 0 ||
        read_gco_double(r, &pdist) != 0)
        return -1;
    // The extents came with the fourth record version; older views take the defaults.
    if (version > 3 && !read_gco_doubles(r, extents, 4)) return -1;
    // vec holds the origin, the x vector and the y vector in turn, three doubles each.
    Gco_view_3d *v = create_view_3d(GCO_CREATE_VIEW_3D_FULL, name.p, vec, vec + 3, vec + 6, autofit, scale, zclip,
                                    zmin, zmax, perspective, pdist, extents[0], extents[1], extents[2], extents[3]);
    if (!v) {
        print_progress_error("Error in creation of view_3d object\n");
        return -1;
    }
    *out = v;
    return 0;
}
