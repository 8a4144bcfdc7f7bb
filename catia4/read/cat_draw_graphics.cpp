// The plain graphics of drawing annotations: the line and arc pieces that
// every annotation's graphics list is made of, terminator symbols bound to
// them, draw arrows (a line and its terminator) and hatched areas (boundary
// polygons with a hatch pattern).
//
// Arrow and area data are read only within the words handed over: a polygon
// whose points would lie beyond them fails the area.
#include "catia4/read/cat_annotations.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "gco/dumps.h"
#include "gco/vector.h"
#include "geometry/transform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Texture codes count from 1, so code 3 gives "Dashed"; a code outside 1 to 6 gives "unknown"
// instead of an index past the table. The result feeds only the debug trace of dr_cat_dim_grapics.
const char *texture_name(int texture)
{
    static const char *const names[] = {"Solid", "Dotted", "Dashed", "Dot dash", "Phantom", "Break"};
    return texture >= 1 && texture <= 6 ? names[texture - 1] : "unknown";
}

// The symbol type and subtype that an arrow subtype is turned into. The row index is the subtype
// less 11, so the order of the table matters: subtype 17 takes row 6, the closed circle with type
// 4 and subtype 2. The name appears only in the debug trace.
struct Arrow_kind {
    const char *name;
    int type, sub_type;
};

// Subtypes 11 to 22.
const Arrow_kind ARROW_KINDS[] = {
    {"closed arrow", 1, 2},  {"filled arrow", 1, 3},   {"open arrow 1", 1, 1},   {"open arrow 2", 1, 1},
    {"open arrow", 1, 1},    {"clipped arrow", 1, 4},  {"closed circle", 4, 2},  {"clipped circle", 4, 4},
    {"filled circle", 4, 3}, {"cross circle", 4, 5},   {"X", 6, 0},              {"plus", 7, 0},
};

double unit_factor()
{
    return translator_options.units > 0 ? translator_options.units : 1.0;
}

// The hatch type, angle and spacing of an area pattern code.
void hatch_pattern(int code, Gco_xhatch *x)
{
    x->angle = 0.0;
    x->offset = 0.0;
    if (code < 0 || (code >= 1 && code <= 40)) {
        // Codes 1 to 40 are four groups of ten: the group picks the angle, and the place u in the
        // group, 1 to 10, picks the spacing. Code 23 gives group 2 and u 3, so angle 0 and spacing
        // 2. A negative code takes group 0 with u 0, which gives the first angle and leaves the
        // spacing at 0.
        const int group = code < 0 ? 0 : (code - 1) / 10;
        const int u = code < 0 ? 0 : code - 10 * group;
        x->hatch_type = 1;
        const double angles[] = {PI / 4, -PI / 4, 0.0, PI / 2};
        x->angle = angles[group];
        if (u == 1) x->offset = 0.5;
        else if (u >= 2 && u <= 7) x->offset = u - 1;
        else if (u == 8) x->offset = 8.0;
        else if (u == 9) x->offset = 10.0;
        else if (u == 10) x->offset = 20.0;
        return;
    }
    struct Row {
        int type;
        double angle, offset;
    };
    Row row{-1, 0.0, 0.0};
    switch (code) {
    case 0: row = {-1, 0, 0}; break;
    case 41: row = {2, 0, 4.762}; break;
    case 42: case 43: row = {17, 0, 3.175}; break;
    case 44: case 45: row = {12, 0, 6.773}; break;
    case 46: case 47: row = {16, 0, 15.24}; break;
    case 48: case 49: row = {14, 0, 10.0}; break;
    case 50: case 51: row = {13, 0, 5.0}; break;
    case 52: case 53: row = {17, 0, 5.588}; break;
    case 54: row = {4, 0, 8.89}; break;
    case 55: case 56: row = {8, 0, 3.493}; break;
    case 57: row = {11, 0, 7.62}; break;
    case 58: case 59: row = {5, 0, 7.62}; break;
    case 60: row = {15, PI / 3, 3.3}; break;
    case 61: case 64: case 65: row = {18, 0, 0}; break;
    case 62: row = {7, PI / 4, 1.5}; break;
    case 63: row = {19, PI / 4, 1.5}; break;
    case 66: row = {1, PI / 4, 5.0}; break;
    case 67: row = {1, 3 * PI / 2, 3.0}; break;
    case 68: case 76: row = {1, PI / 4, 3.0}; break;
    case 70: case 74: case 77: row = {1, PI / 4, 1.0}; break;
    case 71: row = {9, 0, 1.0}; break;
    case 72: row = {1, 3 * PI / 2, 2.0}; break;
    case 73: case 78: case 80: row = {1, PI / 4, 2.0}; break;
    case 75: row = {1, 3 * PI / 2, 1.0}; break;
    case 79: row = {7, PI / 4, 3.0}; break;
    default: return;   // 69, 81 and above: as created
    }
    x->hatch_type = row.type;
    x->angle = row.angle;
    x->offset = row.offset;
}

}  // namespace

// ---- graphics ------------------------------------------------------------------------------------

int dr_cat_dim_grapics(int kind, double thickness, int colour, int texture, int plot, const double *points,
                       int *count, Gco_dim_graphic ***graphics)
{
    // The array grows by one pointer per call. It is handed back through graphics before the
    // graphic itself is allocated: if that second allocation fails, the count has not moved and
    // the caller still holds a valid array to free.
    auto **grown = static_cast<Gco_dim_graphic **>(
        std::realloc(*graphics, sizeof(Gco_dim_graphic *) * (static_cast<size_t>(*count) + 1)));
    if (!grown) {
        print_progress_error("Error: in dr_cat_dim_grapics allocating graphics structure\n");
        return -1;
    }
    *graphics = grown;
    auto *g = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
    if (!g) {
        print_progress_error("Error: in dr_cat_dim_grapics allocating new_graphics structure\n");
        return -1;
    }
    g->type = kind;
    g->visible = 'y';
    g->colour = colour;
    g->line_font = map_catia_line_type(texture);
    g->line_density = 0;
    g->line_width = thickness;
    // Plot 2 is an arc and reads six values from points: first point, last point and centre. Other
    // plot values are a line and read four, so a caller that draws a line may pass an array of
    // four.
    if (plot == 2) {
        g->sub_type = DIM_GRAPHIC_ARC;
        const double p1[3] = {points[0], points[1], 0}, p2[3] = {points[2], points[3], 0};
        const double centre[3] = {points[4], points[5], 0};
        double start = 0, end = 0, opposite = 0, radius = 0;
        line_direction_angles(p1, centre, &start, &opposite);
        line_direction_angles(p2, centre, &end, &opposite);
        // The end angle must exceed the start. An arc from 6.0 to 0.5 becomes 6.0 to about 6.78,
        // and an arc whose two points coincide becomes a full turn instead of nothing.
        if (end - start < 0.00001) end += 2 * PI;
        point_distance(centre, p1, &radius);
        g->dim_graphics.dim_arc.origin = {points[4], points[5]};
        g->dim_graphics.dim_arc.radius = radius;
        g->dim_graphics.dim_arc.start_angle = start;
        g->dim_graphics.dim_arc.end_angle = end;
    } else {
        g->sub_type = DIM_GRAPHIC_LINE;
        g->dim_graphics.dim_line.start = {points[0], points[1]};
        g->dim_graphics.dim_line.end = {points[2], points[3]};
    }
    if (cat_debug_level == 10) {
        print_progress_debug("Debug: component thickness is %2.4f\n", thickness);
        print_progress_debug("Debug: colour code is %i\n", colour);
        print_progress_debug("Debug: component texture is %i %s\n", texture, texture_name(texture));
        print_progress_debug("Debug: plot type is %s\n", plot == 2 ? "circular" : "linear");
        print_progress_debug("Debug: point 1 coordinates are x %8.4f y %8.4f\n", points[0], points[1]);
        print_progress_debug("Debug: point 2 coordinates are x %8.4f y %8.4f\n", points[2], points[3]);
        if (plot == 2) print_progress_debug("Debug: centre coordinates are x %8.4f y %8.4f\n", points[4], points[5]);
    }
    grown[*count] = g;
    return (*count)++;
}

// Takes over symbol: it ends up in the dimension's array, or is freed here if that array cannot
// grow, so the caller must not free it. The link is kept on both sides, as the graphic's index in
// the symbol and the symbol's index in the graphic's own list.
void add_term_symbol(Gco_dimension2 *d, Gco_dim2_symbol *symbol, int graphic)
{
    if (!symbol) return;
    auto **grown = static_cast<Gco_dim2_symbol **>(
        std::realloc(d->term_symbols, sizeof(Gco_dim2_symbol *) * (static_cast<size_t>(d->nsymbols) + 1)));
    if (!grown) {
        std::free(symbol);
        return;
    }
    d->term_symbols = grown;
    const int index = d->nsymbols;
    grown[d->nsymbols++] = symbol;
    symbol->assoc_graphics = graphic;
    // With an index that names no graphic the symbol still belongs to the dimension; only the link
    // from the graphic's side is left out. A failed realloc of that list has the same result.
    if (graphic < 0 || graphic >= d->ngraphics || !d->graphics[graphic]) return;
    Gco_dim_graphic *g = d->graphics[graphic];
    int *list = static_cast<int *>(std::realloc(g->term_symbols, sizeof(int) * (static_cast<size_t>(g->nsymbols) + 1)));
    if (!list) return;
    g->term_symbols = list;
    list[g->nsymbols++] = index;
}

// ---- draw arrows ---------------------------------------------------------------------------------

int dr_cat_draw_arrow(int model, int subtype, int plane, double view_scale, double view_angle, const double *data,
                      int length, int colour, void **entity)
{
    (void)model;
    (void)view_angle;
    if (subtype < 11 || subtype > 22) return -1;
    // The arrow takes five 8-byte words: x, y, angle in radians, length and symbol scale. A sixth
    // word, when there is one, begins with the two flags.
    if (length < 5) return -2;
    Gco_dimension2 *d = create_dimension2(0);
    if (!d) return -4;
    d->picture_number = plane;
    d->dim_type = 21;
    const Arrow_kind &kind = ARROW_KINDS[subtype - 11];
    const double scale = view_scale != 0.0 ? view_scale : 1.0;
    Gco_xy p{decode_cat_double(data), decode_cat_double(data + 1)};
    const double a = decode_cat_double(data + 2);
    const double l = decode_cat_double(data + 3);
    const double s = decode_cat_double(data + 4) / scale;
    if (cat_debug_level > 20) {
        print_progress_debug("Debug: Arrow type %d %s\n", subtype, kind.name);
        print_progress_debug("Debug: Arrow (x,y) %g %g\n", p.x, p.y);
        print_progress_debug("Debug: Arrow angle %g\n", a);
        print_progress_debug("Debug: Arrow length %g\n", l);
        print_progress_debug("Debug: Arrow scale %g\n", s);
    }
    // A five-word arrow has no flags: both count as 0.
    int f1 = 0, f2 = 0;
    if (length >= 6) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(data);
        // The flags are two signed 16-bit numbers stored high byte first, at bytes 40 to 43.
        // Putting the bytes together by hand gives the same value whatever the byte order of the
        // machine: 0xFF 0xFF reads as -1.
        f1 = static_cast<int16_t>(static_cast<uint16_t>((bytes[40] << 8) | bytes[41]));
        f2 = static_cast<int16_t>(static_cast<uint16_t>((bytes[42] << 8) | bytes[43]));
    }
    Gco_xy e{p.x + l * std::cos(a), p.y + l * std::sin(a)};
    // With f1 zero the line's length is divided by the view scale, and f2 tells which end stays.
    // For p at (0, 0), angle 0, length 10 and scale 2, f2 zero keeps e at (10, 0) and moves p to
    // (5, 0); another f2 keeps p and moves e to (5, 0).
    if (f1 == 0 && std::fabs(scale - 1.0) > 0.000001) {
        const double shown = l / scale;
        if (f2 == 0) p = {e.x - shown * std::cos(a), e.y - shown * std::sin(a)};
        else e = {p.x + shown * std::cos(a), p.y + shown * std::sin(a)};
    }
    const double points[4] = {p.x, p.y, e.x, e.y};
    if (dr_cat_dim_grapics(10, 0.2, colour, 1, 1, points, &d->ngraphics, &d->graphics) < 0) {
        free_dimension2(&d);
        return -3;
    }
    auto *symbol = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
    auto **symbols = symbol ? static_cast<Gco_dim2_symbol **>(std::malloc(sizeof(Gco_dim2_symbol *))) : nullptr;
    // Both allocations are needed for the head. If either fails, the other is freed and the arrow
    // is still delivered, as a line without a terminator.
    if (symbol && symbols) {
        // s has already been divided by the view scale; a nonzero f1 multiplies it back, so the
        // head keeps its stored size. With stored scale 2 and view scale 4, s is 0.5 and the
        // length before the unit factor is 10, against 2.5 when f1 is zero.
        const double grow = f1 != 0 ? scale : 1.0;
        symbol->type = kind.type;
        symbol->sub_type = kind.sub_type;
        symbol->assoc_graphics = 0;
        symbol->location = 1;
        symbol->visible = 'y';
        symbol->length = 5.0 * s * grow / unit_factor();
        symbol->diam = 2.5 * s * grow / unit_factor();
        // The symbol angle is in degrees and points back along the line from the head: a line at
        // PI / 2 gives 270.
        symbol->angle = 180.0 + a * 180.0 / PI;
        symbol->symbol_in = 0;
        symbol->colour = colour;
        symbol->int_colour = 0;
        symbol->line_font = 1;
        symbol->line_density = 0;
        symbol->line_width = 0.2;
        symbol->position = e;
        symbols[0] = symbol;
        d->term_symbols = symbols;
        d->nsymbols = 1;
        if (cat_debug_level > 20) print_gco_dimension2(d);
    } else {
        std::free(symbol);
        std::free(symbols);
    }
    *entity = d;
    return 0;
}

// ---- hatched areas ---------------------------------------------------------------------------------

int dr_cat_draw_area(int model, int subtype, int plane, double view_scale, double view_angle, const double *data,
                     int length, int colour, void **entity)
{
    (void)model;
    (void)subtype;
    (void)plane;
    (void)view_scale;
    (void)view_angle;
    Gco_xhatch *x = create_xhatch(0);
    if (!x) return -4;
    const Dim_bytes r{reinterpret_cast<const unsigned char *>(data), 8LL * (length > 0 ? length : 0)};
    const int polygons = r.half(0);
    if (cat_debug_level == 20) print_progress_debug("Debug: Area %d polygons \n", polygons);
    bool damaged = r.bad || polygons < 0;
    if (!damaged && polygons > 0) {
        x->nbnd_graphics = static_cast<int *>(std::calloc(static_cast<size_t>(polygons), sizeof(int)));
        if (!x->nbnd_graphics) damaged = true;
        else x->nbnds = polygons;
    }
    long long at = 32;
    for (int k = 0; k < polygons && !damaged; ++k) {
        const int c = r.half(at);
        // A polygon is an 8-byte head that starts with the point count, then 16 bytes per point;
        // three points take 56 bytes. The whole polygon must fit in the record before any of its
        // points is read.
        if (r.bad || c < 0 || at + 8 + 16LL * c > r.size) {
            damaged = true;
            break;
        }
        const auto point = [&](int j) {
            return Gco_xy{r.real8(at + 8 + 16LL * j), r.real8(at + 16 + 16LL * j)};
        };
        // A polygon of no points has no point to start an edge from: it
        // keeps no edge rather than one read from beyond its data.
        int edges = 0;
        for (int j = 0; j < c; ++j) {
            // The last point joins back to the first: three points give the edges 0-1, 1-2 and
            // 2-0.
            const Gco_xy from = point(j), to = point(j + 1 < c ? j + 1 : 0);
            const double pts[4] = {from.x, from.y, to.x, to.y};
            if (dr_cat_dim_grapics(10, 0.0, colour, 1, 1, pts, &x->ngraphics, &x->graphics) < 0) {
                damaged = true;
                break;
            }
            ++edges;
        }
        // The edges of all polygons lie one after another in x->graphics, and this count is what
        // separates them.
        x->nbnd_graphics[k] = edges;
        at += 8 + 16LL * c;
    }
    if (!damaged) {
        // The pattern code lies behind the last polygon, so it can be found only after all of them
        // have been walked. With no polygons it is read at byte 46.
        const int pattern = r.half(at + 14);
        if (r.bad) damaged = true;
        else hatch_pattern(pattern, x);
    }
    if (damaged) {
        free_xhatch(&x);
        return -2;
    }
    *entity = x;
    return 0;
}
