// Symbol elements: line and draw-curve figures (which need the current
// background plane or the record layer's curve completion), a dimension2
// or a cross hatch turned into figure content, and the symbol element
// written from a figure with its occurrence.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/draw/symbol_records.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/records/format/record_format.h"
#include "gco/annotation.h"
#include "catia4/write/write_options.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// In radians, and a shade below two pi, so a full circle stays just short of one whole turn after
// conversion to degrees.
constexpr double FULL_CIRCLE = 6.283185;

// The symbol counter numbers the symbol names of one model and is advanced
// by every symbol asked for, written or not. It starts at 0 ("SYM0    "
// first), as the symbol writer that owns it counts, not at 1 ("SYM1    "),
// as the record layer takes it to start; init_model_writer sets it back to
// 0 for every model.
constexpr int &symbols_asked = catia_write_state.drawing.symbols_asked;

// Gives 0 both for a failed lookup and for an attribute whose first value is not 1. The callers
// read 0 as "no colour of its own" and then fall back to the colour of the graphic or terminator.
int entity_colour(Gco_data *gco_data, int gco_id)
{
    int first = 0, colour = 0;
    if (get_colour_attribute(gco_data, gco_id, &first, &colour) != 0 || first != 1) return 0;
    return colour;
}

// The shortest drawable line in the entity's units: 0.001 divided by the unit factor. A factor of
// 25.4 gives about 0.00004; a factor of zero or less counts as 1, which also avoids dividing by
// zero.
double minimum_line(void)
{
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    return 0.001 / u;
}

// A new graphic at the end of a dimension's (or hatch's) list, from a
// terminator symbol's look; null when the list cannot grow.
Gco_dim_graphic *append_graphic(Gco_dimension2 *dim, const Gco_dim2_symbol *s, int sub_type)
{
    // Zeroed memory, so whatever the caller does not set afterwards is 0.
    auto *g = static_cast<Gco_dim_graphic *>(calloc(1, sizeof(Gco_dim_graphic)));
    if (!g) return nullptr;
    // The list is resized in place, so it must be null or come from the malloc family. The new
    // graphic then belongs to the dimension entity and stays there after the symbol is written.
    auto **list = static_cast<Gco_dim_graphic **>(
        realloc(dim->graphics, sizeof(Gco_dim_graphic *) * size_t(dim->ngraphics + 1)));
    // A failed realloc leaves the old block valid and still held by the dimension, so only the new
    // graphic is freed and the count stays right.
    if (!list) {
        free(g);
        return nullptr;
    }
    dim->graphics = list;
    list[dim->ngraphics++] = g;
    g->sub_type = sub_type;
    g->visible = s->visible;
    g->colour = s->colour;
    g->line_font = s->line_font;
    g->line_density = s->line_density;
    g->line_width = s->line_width;
    return g;
}

// Draws m concentric circles from the outside in, evenly spaced. With diam 10 and m 5 the radii
// are 5, 4, 3, 2 and 1; with m 1 there is just the outer circle of radius 5.
void add_terminator_circles(Gco_dimension2 *dim, int m, const Gco_dim2_symbol *s)
{
    for (int i = 0; i < m; ++i) {
        Gco_dim_graphic *g = append_graphic(dim, s, DIM_GRAPHIC_ARC);
        if (!g) return;
        g->dim_graphics.dim_arc.origin = s->position;
        g->dim_graphics.dim_arc.radius = s->diam / 2.0 / m * (m - i);
        g->dim_graphics.dim_arc.start_angle = 0.0;
        g->dim_graphics.dim_arc.end_angle = FULL_CIRCLE;
    }
}

// Form 0 is an upright cross, any other form a diagonal one. Around (0, 0) with half 2, form 0
// gives (-2, 0) to (2, 0) and (0, -2) to (0, 2); form 1 gives (-2, -2) to (2, 2) and (2, -2) to
// (-2, 2).
void add_terminator_cross(Gco_dimension2 *dim, int form, const Gco_dim2_symbol *s, double half)
{
    const double x = s->position.x, y = s->position.y, d = half;
    const double lines[2][4] = {
        {form == 0 ? x - d : x - d, form == 0 ? y : y - d, x + d, form == 0 ? y : y + d},
        {form == 0 ? x : x + d, y - d, form == 0 ? x : x - d, y + d}};
    for (const auto &l : lines) {
        Gco_dim_graphic *g = append_graphic(dim, s, DIM_GRAPHIC_LINE);
        if (!g) return;
        g->dim_graphics.dim_line.start = Gco_xy{l[0], l[1]};
        g->dim_graphics.dim_line.end = Gco_xy{l[2], l[3]};
    }
}

// Running sums of item centres with their count. Each item weighs the same whatever its length, so
// the mean is not a centre of gravity.
struct Centre_sums {
    double x = 0, y = 0;
    int n = 0;
};

void add_graphic_centre(const Gco_dim_graphic *g, Centre_sums &c)
{
    if (g->sub_type == DIM_GRAPHIC_LINE) {
        c.x += 0.5 * (g->dim_graphics.dim_line.start.x + g->dim_graphics.dim_line.end.x);
        c.y += 0.5 * (g->dim_graphics.dim_line.start.y + g->dim_graphics.dim_line.end.y);
    } else if (g->sub_type == DIM_GRAPHIC_ARC) {
        c.x += g->dim_graphics.dim_arc.origin.x;
        c.y += g->dim_graphics.dim_arc.origin.y;
    }
    ++c.n;
}

// Greatest distance from the centre to the graphic. An arc is taken as its whole circle, so the
// value is an upper bound: an origin 3 away with radius 2 reaches 5, even if the arc itself turns
// the other way.
double graphic_reach(const Gco_dim_graphic *g, double cx, double cy)
{
    auto dist = [&](Gco_xy p) { return std::hypot(p.x - cx, p.y - cy); };
    if (g->sub_type == DIM_GRAPHIC_LINE)
        return std::max(dist(g->dim_graphics.dim_line.start), dist(g->dim_graphics.dim_line.end));
    if (g->sub_type == DIM_GRAPHIC_ARC) return dist(g->dim_graphics.dim_arc.origin) + g->dim_graphics.dim_arc.radius;
    return 0.0;
}

// One graphic as a figure line or circle; 0 when added.
int graphic_to_nfig(int gco_id, const Gco_dim_graphic *g, int layer, int colour, int *length, uint8_t **figure)
{
    // A local copy, because map_line_density gets its address; the graphic keeps its own width.
    double width = g->line_width;
    const int code = map_line_density(g->line_density, &width);
    const int line_type = map_line_font(g->line_font);
    int error = -1;
    if (g->sub_type == DIM_GRAPHIC_LINE) {
        const Gco_xy a = g->dim_graphics.dim_line.start, b = g->dim_graphics.dim_line.end;
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // A line too short to draw is a warning alone, as it is for the
        // dimension's own draw elements: an error would keep a member of a
        // named symbol out of it, to be written a second time on its own.
        if (len <= minimum_line()) {
            print_progress_warn("Warning dimension line length < %f\n", minimum_line());
            return 0;
        }
        const double p[2] = {a.x, a.y}, q[2] = {b.x, b.y};
        // The line needs the background plane of the current view. If that cannot be had, the
        // figure stays as it was and the error is DRAW_RECORD_FAILED.
        add_nfig_line(p, 1, q, 1, code, line_type, layer, colour, length, figure, &error);
        if (error != 0) print_progress_error("Error create dimension line failed\n");
    } else if (g->sub_type == DIM_GRAPHIC_ARC) {
        const double c[2] = {g->dim_graphics.dim_arc.origin.x, g->dim_graphics.dim_arc.origin.y};
        // The stored angles are in radians, while add_nfig_arc takes degrees and converts them
        // back itself.
        const double s = g->dim_graphics.dim_arc.start_angle * DEGREES_PER_RADIAN;
        double e = g->dim_graphics.dim_arc.end_angle * DEGREES_PER_RADIAN;
        // An arc that passes through zero gets its end one turn further on, so that the end is not
        // below the start: 270 to 90 becomes 270 to 450.
        if (s > e) e += 360.0;
        add_nfig_arc(c, g->dim_graphics.dim_arc.radius, s, e, code, line_type, layer, colour, length, figure, &error);
        if (error != 0) print_progress_error("Error create dimension arc failed\n");
    } else {
        return 0;
    }
    // Mapped only once the figure holds the sub-record; a line skipped as too short has returned
    // before this.
    if (error == 0) (void)tgid_map_add(gco_id, TGID_SYMBOL_MEMBER);
    return error;
}

}  // namespace

int symbol_counter(void) { return symbols_asked; }
void set_symbol_counter(int value) { symbols_asked = value; }

// Arrow terminators go straight into the figure, while crosses and circles are first appended to
// the dimension's own graphics. Texts follow, then centre and radius are worked out, and the
// marked graphics are drawn last. Call it once per dimension: the appended graphics stay in the
// entity, and a second call would append them again.
int add_dimension_to_nfig(int model, Gco_data *gco_data, int gco_id, double scale, double *cx, double *cy,
                          double *radius, int *length, uint8_t **figure)
{
    (void)model;
    *cx = *cy = *radius = 0.0;
    auto *dim = static_cast<Gco_dimension2 *>(gco_data[gco_id].entity);
    if (!dim) return -1;
    const int colour = entity_colour(gco_data, gco_id);
    const int layer = drawing_layer(gco_data[gco_id]);
    const double k = arrow_size_divisor();
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    // Divides the diameter to give the half-length of a cross inside a circle. Normally that is
    // the radius; with hesk_options it is the radius times the unit factor.
    const double k_circle = catia_write_options.hesk_options ? 2.0 / u : 2.0;
    int error = 0;
    // The count before any terminator is appended. Terminators refer to graphics by index, and
    // only indices below this count are accepted.
    const int own_graphics = dim->graphics ? std::max(0, dim->ngraphics) : 0;
    // append_graphic writes at the position given by the count, so a count left over beside a null
    // list would put the first new graphic past the end of its one-entry block.
    if (!dim->graphics) dim->ngraphics = 0;
    // One flag per graphic: 1 means it is still to be drawn, 0 that an arrow figure has taken its
    // place.
    std::vector<int> marks(size_t(own_graphics), 1);
    for (int t = 0; t < dim->nsymbols && dim->term_symbols; ++t) {
        const Gco_dim2_symbol *s = dim->term_symbols[t];
        if (!s) continue;
        if (s->type == 1 || s->type == 5) {
            double f = 1.0;
            const int kind = terminator_arrow_type(s->type, s->sub_type, &f);
            double width = s->line_width;
            const int code = map_line_density(s->line_density, &width);
            const double p[2] = {s->position.x, s->position.y};
            const double a = s->angle / DEGREES_PER_RADIAN;
            // The arrow's second point lies at the symbol's length along its angle, given in
            // degrees: from (0, 0) with length 3 and angle 90 it is (0, 3).
            const double e[2] = {p[0] + s->length * std::cos(a), p[1] + s->length * std::sin(a)};
            int result = 0;
            append_arrow_figure(p, e, scale * s->length / k, kind, code, map_line_font(s->line_font), layer,
                                colour ? colour : s->colour, length, figure, &result);
            // The graphics of a failed arrow keep their marks, so they are still drawn as plain
            // lines and arcs below. The error is kept, but the other terminators go on.
            if (result != 0) {
                print_progress_error("Error create arrow/dimension failed\n");
                error = result;
                continue;
            }
            (void)tgid_map_add(gco_id, TGID_SYMBOL_MEMBER);
            // The arrow replaces the graphics that the terminator lists, so these are unmarked to
            // keep them from being drawn twice.
            for (int g = 0; g < s->ngraphics && s->graphics; ++g)
                if (s->graphics[g] >= 0 && s->graphics[g] < own_graphics) marks[size_t(s->graphics[g])] = 0;
        } else if (s->type == 2 || s->type == 7) {
            add_terminator_cross(dim, 0, s, s->length / k);
        } else if (s->type == 6) {
            add_terminator_cross(dim, 1, s, s->length / k);
        } else if (s->type == 3) {
            add_terminator_circles(dim, 5, s);
        } else if (s->type == 4) {
            // Sub-type 3 is drawn as type 3 is, with five circles. The others get one circle, and
            // sub-type 5 has an upright cross inside it as well.
            if (s->sub_type == 3) {
                add_terminator_circles(dim, 5, s);
            } else {
                add_terminator_circles(dim, 1, s);
                if (s->sub_type == 5) add_terminator_cross(dim, 0, s, s->diam / k_circle);
            }
        }
    }
    // The terminators may have lengthened the list. The new entries are marked for drawing, and
    // the zeros set for arrows are kept.
    marks.resize(size_t(dim->ngraphics), 1);
    double mean_x = 0.0, mean_y = 0.0, size = 0.0;
    const bool texts = dim->ntext > 0 && dim->text;
    // Must follow the resize, since the text code is handed the marks without their length and
    // they have to cover the whole graphic list.
    if (texts) append_dimension_text_figures(gco_data, gco_id, marks.data(), scale, &mean_x, &mean_y, &size, length,
                                             figure);
    Centre_sums c;
    for (int g = 0; g < dim->ngraphics; ++g)
        if (dim->graphics[g]) add_graphic_centre(dim->graphics[g], c);
    // All texts together count as one item. Two lines centred at x 0 and 4 with a text mean of 8
    // give a centre at x 4.
    if (texts) {
        c.x += mean_x;
        c.y += mean_y;
        ++c.n;
    }
    // Neither graphics nor texts: the symbol sits at the origin.
    if (c.n > 0) {
        *cx = c.x / c.n;
        *cy = c.y / c.n;
    }
    // The texts move the centre; the radius reaches the lines and arcs alone.
    for (int g = 0; g < dim->ngraphics; ++g)
        if (dim->graphics[g]) *radius = std::max(*radius, graphic_reach(dim->graphics[g], *cx, *cy));
    // Centre and radius above took in the unmarked graphics too, as the arrows drawn for them fill
    // the same place; only the drawing skips them.
    for (int g = 0; g < dim->ngraphics; ++g) {
        const Gco_dim_graphic *gr = dim->graphics[g];
        if (!gr || !marks[size_t(g)]) continue;
        const int e = graphic_to_nfig(gco_id, gr, layer, colour ? colour : gr->colour, length, figure);
        // The remaining graphics are still added after a failure, and the last error is the one
        // returned.
        if (e != 0) error = e;
    }
    return error;
}

// Follows the same steps as a dimension, with boundary graphics and hatch lines as the items, but
// appends nothing to the entity.
int add_xhatch_to_nfig(int model, Gco_data *gco_data, int gco_id, double scale, double *cx, double *cy,
                       double *radius, int *length, uint8_t **figure)
{
    (void)model;
    (void)scale;
    *cx = *cy = *radius = 0.0;
    const auto *x = static_cast<const Gco_xhatch *>(gco_data[gco_id].entity);
    if (!x) return -1;
    const int colour = entity_colour(gco_data, gco_id);
    const int layer = drawing_layer(gco_data[gco_id]);
    const int ngraphics = x->graphics ? std::max(0, x->ngraphics) : 0;
    const int nlines = x->lines ? std::max(0, x->nlines) : 0;
    Centre_sums c;
    for (int g = 0; g < ngraphics; ++g)
        if (x->graphics[g]) add_graphic_centre(x->graphics[g], c);
    for (int l = 0; l < nlines; ++l) {
        if (!x->lines[l]) continue;
        c.x += 0.5 * (x->lines[l]->start.x + x->lines[l]->end.x);
        c.y += 0.5 * (x->lines[l]->start.y + x->lines[l]->end.y);
        ++c.n;
    }
    if (c.n > 0) {
        *cx = c.x / c.n;
        *cy = c.y / c.n;
    }
    // A second pass, because the reach is measured from the finished centre.
    for (int g = 0; g < ngraphics; ++g)
        if (x->graphics[g]) *radius = std::max(*radius, graphic_reach(x->graphics[g], *cx, *cy));
    for (int l = 0; l < nlines; ++l) {
        if (!x->lines[l]) continue;
        *radius = std::max({*radius, std::hypot(x->lines[l]->start.x - *cx, x->lines[l]->start.y - *cy),
                            std::hypot(x->lines[l]->end.x - *cx, x->lines[l]->end.y - *cy)});
    }
    int error = 0;
    // The last boundary graphic present lends its look to the hatch lines, which are therefore
    // added after the boundary.
    const Gco_dim_graphic *last = nullptr;
    for (int g = 0; g < ngraphics; ++g) {
        const Gco_dim_graphic *gr = x->graphics[g];
        if (!gr) continue;
        last = gr;
        const int e = graphic_to_nfig(gco_id, gr, layer, colour ? colour : gr->colour, length, figure);
        if (e != 0) error = e;
    }
    // These values serve a hatch without boundary graphics; otherwise width and code are taken
    // from the last one.
    double width = 0.2;
    int code = 2;
    int line_colour = colour;
    if (last) {
        width = last->line_width;
        code = map_line_density(last->line_density, &width);
        // The hatch's own colour attribute wins over the boundary's. With neither, the colour
        // stays 0.
        if (!colour) line_colour = last->colour;
    }
    for (int l = 0; l < nlines; ++l) {
        if (!x->lines[l]) continue;
        const Gco_xhatch_line &hl = *x->lines[l];
        // Too short: a warning alone, as for the boundary lines.
        if (std::hypot(hl.end.x - hl.start.x, hl.end.y - hl.start.y) <= minimum_line()) {
            print_progress_warn("Warning dimension line length < %f\n", minimum_line());
            continue;
        }
        const double p[2] = {hl.start.x, hl.start.y}, q[2] = {hl.end.x, hl.end.y};
        int e = 0;
        // Hatch lines always use line type 1; the boundary's font is not carried over.
        add_nfig_line(p, 1, q, 1, code, 1, layer, line_colour, length, figure, &e);
        if (e != 0) {
            print_progress_error("Error create dimension line failed\n");
            error = e;
        } else {
            (void)tgid_map_add(gco_id, TGID_SYMBOL_MEMBER);
        }
    }
    return error;
}

// Writes the symbol's definition as a data and an index record, then an occurrence of it as a
// second pair. The name is allocated here and belongs to the caller. It is handed over before the
// records are made, so it must be freed even when an error is returned, unless it is null.
void write_symbol_element(double cx, double cy, double radius, int length, const uint8_t *figure, int colour,
                          int *element, char **name, int *error)
{
    Catia_writer &w = catia_writer;
    *error = 0;
    *name = nullptr;
    // A colour outside 0 to 125 is replaced by 0.
    w.current_colour = colour >= 0 && colour <= 125 ? colour : 0;
    const int counter = symbols_asked++;
    // Counter 9999 still gets an 8-character name, 10000 the first of 16.
    const int width = counter < 10000 ? 8 : 16;
    auto *text = static_cast<char *>(malloc(size_t(width) + 1));
    if (!text) {
        *error = 1001;
        return;
    }
    // The name is built with a tag length of 0; the writer's own value is put back straight after.
    const int saved_tag = w.tag_length;
    w.tag_length = 0;
    make_element_name("SYM ", counter, text, width);
    w.tag_length = saved_tag;
    *name = text;
    // The record gets its own copy, which is converted on an MVS target, so the caller's name
    // keeps its unconverted characters.
    std::vector<char> stored(text, text + width);
    if (w.mvs && convert_ebcdic_ascii(stored.data(), width, 1) != 0) {
        *error = 1002;
        return;
    }
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, definition = 0, position = 0;
    // The first two bytes of an index record hold its length in 8-byte words, high byte first:
    // bytes 0 and 6 give 48.
    auto index_size = [](const uint8_t *r) { return 8 * ((r[0] << 8) | r[1]); };
    // The order matters: the index record needs the size of the data record made before it. The
    // chain stops at the first failure, and the frees below then meet either a made record or
    // null.
    bool ok = make_symbol_data_record(width, stored.data(), length, figure, cx, cy, radius, &data, &size) == 0 &&
              make_symbol_index_record(&index, size, &definition, &position) == 0 &&
              write_data_record(data_stream(), data, size) == 0 &&
              write_index_record(index_stream(), index, index_size(index)) == 0;
    free(data);
    free(index);
    // Cleared because a failed definition skips the occurrence, and the second pair of frees would
    // otherwise release the same blocks again.
    data = index = nullptr;
    int occurrence = 0;
    // The definition number from the first index record ties the occurrence to its symbol, and the
    // current view number says which view it belongs to.
    ok = ok && make_symbol_instance_data_record(&data, &size) == 0 &&
         make_symbol_instance_index_record(&index, size, w.current_view_number, definition, &occurrence) == 0 &&
         write_data_record(data_stream(), data, size) == 0 &&
         write_index_record(index_stream(), index, index_size(index)) == 0;
    free(data);
    free(index);
    // On failure the caller's element keeps its old value; it is set only when all four records
    // are written.
    if (!ok) {
        *error = DRAW_RECORD_FAILED;
        return;
    }
    *element = position;
}
