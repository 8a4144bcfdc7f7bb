// Transforms of drawing entities: dimensions (type 11), dimension2
// annotations (37) and cross hatches (38) moved in their drawing plane, the
// placing of a drawing ditto's entities, and the small 2D routines the
// dimension readers share. A 2D point (x, y) moves as the 3D point (x, y, 0).
//
// Angles turn with the matrix: the rotation of the drawing plane's x axis
// is added to arc angles (radians), to dimension and hatch angles (degrees)
// and to text base angles (radians), so that every angle of an annotation
// stays with its geometry.
#include "geometry/transform.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gco/gco.h"
#include "geometry/transform_internal.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

constexpr int ATTR_SEMANTIC_PMI = 30311;
constexpr int ATTR_ANNOTATION_POINTS = 444445;

// What a drawing transform derives from its matrix once.
struct Drawing_move {
    const double (*m)[3];
    double n[4][3];
    double s;
    double det;
    double rotation;   // radians, counter-clockwise in the drawing plane
};

Drawing_move drawing_move(const double m[][3])
{
    Drawing_move d{};
    d.m = m;
    derive_transform(m, d.n, &d.s, &d.det);
    matrix_plane_angle(d.n, &d.rotation);
    return d;
}

double degrees(double radians) { return radians * 180.0 / PI; }

// An arc of a dimension or hatch: its centre moved, its angles turned by
// the drawing's rotation, its radius scaled.
void transform_dim_arc(const Drawing_move &d, double *centre, double *start, double *end, double *radius)
{
    transform_2d_point(d.m, centre);
    *start += d.rotation;
    *end += d.rotation;
    *radius *= d.s;
}

// Text blocks of a dimension2: the block's frame placed, its sub-texts
// sized with it and those placed absolutely moved with it. A plain text's
// base angle turns with the drawing, as every other angle of an annotation
// does: left as it was, a text would keep its old direction beside
// geometry that turned.
void move_text_block(const Drawing_move &d, const Gco_dimension2 *dim2, Gco_char_block2 *block)
{
    const double x0 = block->origin.x, y0 = block->origin.y;
    // transform_dimension too takes the frame scaled, not unscaled: without
    // the division by s a scale leaves the orient s times a rotation and
    // scales the origin twice (under 2 I a block at (1, 2) would go to
    // (4, 8)); divided by s the frame stays a rotation and the text stands
    // where the scaled drawing puts it, as transform_dimension2 has it.
    if (dim2->dim_type == 9 && dim2->sub_type == 0)
        transform_2d_point_angle(d.m, -d.rotation, &block->origin.x, &block->params.base_angle);
    else
        transform_text_frame_scaled(d.m, &block->origin.x, block->orient, d.s);
    block->orientation_relative_to = 2;
    const double dx = block->origin.x - x0, dy = block->origin.y - y0;
    for (int k = 0; block->stxt && k < block->nstxt; ++k) {
        Gco_dim2_subtext *sub = block->stxt[k];
        if (!sub) continue;
        sub->params.height *= d.s;
        sub->params.width *= d.s;
        if (sub->origin_in_use == 1) {
            sub->origin.x += dx;
            sub->origin.y += dy;
        }
    }
}

// A hatch angle (degrees) turned with the drawing and folded as dimension
// angles are.
void fold_xhatch_angle(const Drawing_move &d, double *angle) { fold_dim_angle(angle, degrees(d.rotation)); }

void move_term_symbols(const Drawing_move &d, Gco_dimension2 *dim2)
{
    for (int i = 0; dim2->term_symbols && i < dim2->nsymbols; ++i) {
        Gco_dim2_symbol *sym = dim2->term_symbols[i];
        if (!sym) continue;
        transform_2d_point(d.m, &sym->position.x);
        transform_angle_deg(d.m, &sym->angle);
        print_progress_debug("Transformed Dim angle = %f\n", sym->angle);
        sym->length *= d.s;
        sym->diam *= d.s;
    }
}

void warn_not_moved(int sub_type)
{
    if (translator_options.debug_level <= 4) return;
    if (sub_type == DIM_GRAPHIC_CONIC) print_progress_debug("DEBUG Warning conic not moved to drawing\n");
    if (sub_type == DIM_GRAPHIC_PCURVE) print_progress_debug("DEBUG Warning pcurve not moved to drawing\n");
}

// Lines and arcs of a dimension or hatch moved in the drawing plane; the
// conics and pcurves they reference are not moved here.
void move_drawing_graphics(const Drawing_move &d, Gco_dim_graphic **graphics, int n)
{
    for (int i = 0; graphics && i < n; ++i) {
        Gco_dim_graphic *g = graphics[i];
        if (!g) continue;
        auto &gr = g->dim_graphics;
        if (g->sub_type == DIM_GRAPHIC_LINE)
            transform_2d_line(d.m, &gr.dim_line.start.x, &gr.dim_line.end.x);
        else if (g->sub_type == DIM_GRAPHIC_ARC)
            transform_dim_arc(d, &gr.dim_arc.origin.x, &gr.dim_arc.start_angle, &gr.dim_arc.end_angle, &gr.dim_arc.radius);
        else
            warn_not_moved(g->sub_type);
    }
}

// ---- the text-frame mapping of dimension2 graphics ---------------------------------------------------------

// A 2D point of the graphics in the frame of the first text block.
struct Text_frame_map {
    const double (*m)[3];
    double o[3][3];       // the block's orient (rows)
    double moved[3][3];   // m's 3 x 3 part transposed times o, over s
    double z0;
};

Text_frame_map text_frame_map(const double m[][3], double s, const Gco_char_block2 *block)
{
    Text_frame_map f{};
    f.m = m;
    std::memcpy(f.o, block->orient, sizeof f.o);
    f.z0 = block->origin.z;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            f.moved[i][j] = (m[0][i] * f.o[0][j] + m[1][i] * f.o[1][j] + m[2][i] * f.o[2][j]) / s;
    return f;
}

void map_point(const Text_frame_map &f, double *x, double *y)
{
    const double local[3] = {*x, *y, f.z0};
    double a[3];
    mat3_mul_vec3(f.o, local, a);
    transform_point_3d(f.m, a);
    double out[3];
    for (int j = 0; j < 3; ++j) out[j] = f.moved[0][j] * a[0] + f.moved[1][j] * a[1] + f.moved[2][j] * a[2];
    *x = out[0];
    *y = out[1];
}

// Graphics of a dimension2 that live in the frame of its first text block.
void transform_dim2_line(const Drawing_move &d, const Gco_char_block2 *first, Gco_dim_graphic *g)
{
    const Text_frame_map f = text_frame_map(d.m, d.s, first);
    auto &line = g->dim_graphics.dim_line;
    map_point(f, &line.start.x, &line.start.y);
    map_point(f, &line.end.x, &line.end.y);
}

void transform_dim2_arc(const Drawing_move &d, const Gco_char_block2 *first, Gco_dim_graphic *g)
{
    const Text_frame_map f = text_frame_map(d.m, d.s, first);
    auto &arc = g->dim_graphics.dim_arc;
    map_point(f, &arc.origin.x, &arc.origin.y);
    arc.start_angle += d.rotation;
    arc.end_angle += d.rotation;
    arc.radius *= d.s;
}

void transform_dim2_fsol(const Drawing_move &d, const Gco_char_block2 *first, Gco_fsol *fsol)
{
    const Text_frame_map f = text_frame_map(d.m, d.s, first);
    for (int i = 0; fsol->points && i < fsol->npts; ++i) {
        double *p = fsol->points[i];
        if (i < 3) print_progress_debug("Fsol pt[%d] = (%f %f %f [%f])\n", i, p[0], p[1], p[2], f.z0);
        map_point(f, &p[0], &p[1]);
        p[2] = 0.0;
        if (i < 3) print_progress_debug("Fsol pt[%d] (transformed = (%f %f %f [%f])\n", i, p[0], p[1], p[2], f.z0);
    }
}

// The referenced conic's frame turned; its vertex stays. The frame's axes
// are its columns, so they turn as transform_conic turns them (the 3 x 3
// part transposed times orient): orient times that part would turn a
// frame the wrong way whenever the part is not symmetric.
void transform_dim2_conic(const Drawing_move &d, Gco_conic *conic)
{
    const double(*m)[3] = d.m;
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m[0][i] * conic->orient[0][j] + m[1][i] * conic->orient[1][j] + m[2][i] * conic->orient[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) conic->orient[i][j] = r[i][j];
}

int dimension2_moved(const double m[][3], Gco_data *gco_data, int count, int id, std::vector<char> &visited);

// The annotation linked to this one, moved once; a link that leads nowhere
// or back to an annotation already moved is reported and not followed.
void follow_semantic_link(const double m[][3], Gco_data *gco_data, int count, int id, std::vector<char> &visited)
{
    int position, linked = -1, n = 1;
    if (find_attribute(gco_data, id, ATTR_SEMANTIC_PMI, &position) != 0) return;
    if (get_int_attribute_values(gco_data, id, position, &n, &linked) != 0 || n != 1) return;
    print_progress_debug("DIM2 [%d] - has linked semantic data id =%d\n", id, linked);
    if (!record_of_type(gco_data, count, linked, GCO_DIMENSION2)) {
        print_progress_warn("Warning - DIM2 [%d] - linked semantic data id %d is not an annotation - not moved\n", id,
                            linked);
        return;
    }
    if (visited[linked]) {
        print_progress_debug("DIM2 [%d] - linked semantic data id %d already moved\n", id, linked);
        return;
    }
    dimension2_moved(m, gco_data, count, linked, visited);
}

int dimension2_moved(const double m[][3], Gco_data *gco_data, int count, int id, std::vector<char> &visited)
{
    Gco_data *record = record_of_type(gco_data, count, id, GCO_DIMENSION2);
    if (!record) return 0;
    visited[id] = 1;
    Gco_dimension2 *dim2 = static_cast<Gco_dimension2 *>(record->entity);
    const Drawing_move d = drawing_move(m);
    const bool unmoved = record->header->realm == 'm' && std::fabs(d.s - 1.0) <= 1e-5;
    Gco_char_block2 *first = dim2->text && dim2->ntext > 0 ? dim2->text[0] : nullptr;
    if (!unmoved) {
        for (int i = 0; dim2->graphics && i < dim2->ngraphics; ++i) {
            Gco_dim_graphic *g = dim2->graphics[i];
            if (!g) continue;
            auto &gr = g->dim_graphics;
            switch (g->sub_type) {
            case DIM_GRAPHIC_LINE:
                if (first) transform_dim2_line(d, first, g);
                break;
            case DIM_GRAPHIC_ARC:
                if (first) transform_dim2_arc(d, first, g);
                break;
            case DIM_GRAPHIC_CONIC:
                if (Gco_data *c = record_of_type(gco_data, count, gr.dim_conic, GCO_CONIC))
                    transform_dim2_conic(d, static_cast<Gco_conic *>(c->entity));
                break;
            case DIM_GRAPHIC_PCURVE:
                if (Gco_data *c = record_of_type(gco_data, count, gr.dim_pcurve, GCO_PCURVE))
                    transform_pcurve(m, reinterpret_cast<Gco_pcurve **>(&c->entity));
                break;
            case DIM_GRAPHIC_FSOL:
                if (first)
                    if (Gco_data *c = record_of_type(gco_data, count, gr.dim_fsol, GCO_FSOL))
                        transform_dim2_fsol(d, first, static_cast<Gco_fsol *>(c->entity));
                break;
            default: break;
            }
        }
        move_term_symbols(d, dim2);
    }
    const int blocks = unmoved ? (first ? 1 : 0) : dim2->ntext;
    for (int j = 0; dim2->text && j < blocks; ++j)
        if (dim2->text[j]) move_text_block(d, dim2, dim2->text[j]);
    if (!unmoved) {
        fold_dim_angle(&dim2->dim_angle, degrees(d.rotation));
        fold_dim_angle(&dim2->proj_angle, degrees(d.rotation));
        follow_semantic_link(m, gco_data, count, id, visited);
    }
    transform_dim2_point_attribute(m, gco_data, id);
    if (translator_options.debug_level > 20) print_gco_dimension2(dim2);
    return 0;
}

}  // namespace

// ---- small 2D routines --------------------------------------------------------------------------------------------

void transform_point_3d(const double m[][3], double *p)
{
    Gco_point point{GCO_POINT, p[0], p[1], p[2]};
    Gco_point *address = &point;
    transform_point_entity(m, &address);
    p[0] = point.x;
    p[1] = point.y;
    p[2] = point.z;
}

void transform_2d_point(const double m[][3], double *xy)
{
    double p[3] = {xy[0], xy[1], 0.0};
    transform_point_3d(m, p);
    xy[0] = p[0];
    xy[1] = p[1];
}

void transform_2d_line(const double m[][3], double *start, double *end)
{
    transform_2d_point(m, start);
    transform_2d_point(m, end);
}

void transform_2d_point_angle(const double m[][3], double r, double *xy, double *angle)
{
    transform_2d_point(m, xy);
    *angle -= r;
    if (*angle > 2.0 * PI) *angle -= 2.0 * PI;
}

void transform_angle_deg(const double m[][3], double *angle)
{
    const double a = *angle * PI / 180.0;
    double p0[3] = {0.0, 0.0, 0.0}, p1[3] = {std::cos(a), std::sin(a), 0.0};
    transform_point_3d(m, p0);
    transform_point_3d(m, p1);
    double d[3];
    vec3_sub(p1, p0, d);
    vec3_normalise(d);
    const double x_axis[3] = {1.0, 0.0, 0.0};
    double result = degrees(vec3_angle(d, x_axis));
    if (d[1] < 0.0) result = 360.0 - result;
    *angle = result;
}

void fold_dim_angle(double *angle, double rotation)
{
    double a = *angle + rotation;
    // A turn can bring the angle below 0: bring it back to a full circle first.
    if (a < 0.0) a += 360.0;
    if (a > 360.0) a -= 360.0;
    if (a > 180.0) a -= 180.0;
    if (a > 179.0) a = 0.0;
    *angle = a;
}

int matrix_plane_angle(const double n[][3], double *angle)
{
    // The counter-clockwise turn of the drawing plane's x axis, the sense in
    // which base angles are measured (a text's frame has the x axis
    // (cos a, sin a)): an angle from the arcsine of -n[0][1] is the turn the
    // other way round and would turn every text and hatch against the
    // geometry it belongs to.
    *angle = std::atan2(n[0][1], n[0][0]);
    return 0;
}

void transform_text_frame_scaled(const double m[][3], double *origin, double orient[3][3], double s)
{
    double a[3];
    mat3_mul_vec3(orient, origin, a);
    transform_point_3d(m, a);
    double o[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) o[i][j] = (m[0][i] * orient[0][j] + m[1][i] * orient[1][j] + m[2][i] * orient[2][j]) / s;
    for (int j = 0; j < 3; ++j) origin[j] = o[0][j] * a[0] + o[1][j] * a[1] + o[2][j] * a[2];
    std::memcpy(orient, o, sizeof o);
}

void transform_text_frame(const double m[][3], double *origin, double orient[3][3])
{
    transform_text_frame_scaled(m, origin, orient, 1.0);
}

int transform_dim2_point_attribute(const double m[][3], Gco_data *gco_data, int id)
{
    const Gco_attributes *list = gco_data && id >= 0 ? gco_data[id].attributes : nullptr;
    for (int i = 0; list && list->records && i < list->count; ++i) {
        Gco_attribute &a = list->records[i];
        if (a.code != ATTR_ANNOTATION_POINTS || a.value_type != 'd') continue;
        if (a.count != 8 || !a.values) return 0;
        for (int k = 0; k < 4; ++k) {
            double xy[2] = {a.values[2 * k].d, a.values[2 * k + 1].d};
            transform_2d_point(m, xy);
            a.values[2 * k].d = xy[0];
            a.values[2 * k + 1].d = xy[1];
        }
        return 1;
    }
    return 0;
}

double line_direction_angles(const double *p1, const double *p2, double *angle, double *opposite)
{
    double d[3];
    vec3_sub(p1, p2, d);
    vec3_normalise(d);
    const double x_axis[3] = {1.0, 0.0, 0.0};
    *angle = vec3_angle(d, x_axis);
    if (d[1] < 0.0) *angle = 2.0 * PI - *angle;
    *opposite = *angle + PI;
    return *opposite;
}

int intersect_2d_lines_dir(const double *p, const double *d, const double *q, const double *e, double *t,
                           double *u, double *point)
{
    const double ld = std::hypot(d[0], d[1]), le = std::hypot(e[0], e[1]);
    if (ld < 1e-6 || le < 1e-6) return 0;
    const double c = d[0] * e[1] - d[1] * e[0];
    if (std::fabs(c) / (ld * le) < 1e-4) return 0;
    const double qx = q[0] - p[0], qy = q[1] - p[1];
    *t = (e[1] * qx - e[0] * qy) / c;
    *u = (d[1] * qx - d[0] * qy) / c;
    point[0] = p[0] + *t * d[0];
    point[1] = p[1] + *t * d[1];
    return 1;
}

// ---- dimensions, dimension2, cross hatches ----------------------------------------------------------------------

int transform_dimension(const double m[][3], Gco_data *record)
{
    if (!record || !record->header || !record->entity) return 0;
    const Drawing_move d = drawing_move(m);
    if (record->header->entity_type == GCO_DIMENSION) {
        Gco_dimension *dim = static_cast<Gco_dimension *>(record->entity);
        auto move_texts = [&](Gco_char_block **texts, int n) {
            for (int i = 0; texts && i < n; ++i)
                if (texts[i]) transform_2d_point_angle(m, -d.rotation, &texts[i]->origin.x, &texts[i]->params.base_angle);
        };
        const int slots = 4 * (dim->nvals > 0 ? dim->nvals : 0);
        for (Gco_char_block **texts : {dim->value_text, dim->upper_tol_text, dim->lower_tol_text, dim->prefix, dim->suffix})
            move_texts(texts, slots);
        move_texts(dim->text, GCO_DIM_TEXT_SLOTS);
        fold_dim_angle(&dim->dim_angle, degrees(d.rotation));
        fold_dim_angle(&dim->proj_angle, degrees(d.rotation));
        for (int i = 0; dim->dimline && i < dim->ndimline; ++i)
            if (dim->dimline[i]) transform_2d_line(m, &dim->dimline[i]->start.x, &dim->dimline[i]->end.x);
        for (int i = 0; dim->extline && i < dim->nextline; ++i)
            if (dim->extline[i]) transform_2d_line(m, &dim->extline[i]->start.x, &dim->extline[i]->end.x);
        for (int i = 0; dim->dimarc && i < dim->ndimarc; ++i) {
            Gco_dim_arc *a = dim->dimarc[i];
            if (a) transform_dim_arc(d, &a->origin.x, &a->start_angle, &a->end_angle, &a->radius);
        }
        if (translator_options.debug_level > 20) print_gco_dimension(dim);
        return 0;
    }
    if (record->header->entity_type != GCO_DIMENSION2) return 0;
    Gco_dimension2 *dim2 = static_cast<Gco_dimension2 *>(record->entity);
    for (int j = 0; dim2->text && j < dim2->ntext; ++j)
        if (dim2->text[j]) move_text_block(d, dim2, dim2->text[j]);
    fold_dim_angle(&dim2->dim_angle, degrees(d.rotation));
    fold_dim_angle(&dim2->proj_angle, degrees(d.rotation));
    move_drawing_graphics(d, dim2->graphics, dim2->ngraphics);
    move_term_symbols(d, dim2);
    if (translator_options.debug_level > 20) print_gco_dimension2(dim2);
    return 0;
}

int transform_dimension2(const double m[][3], Gco_data *gco_data, int count, int id)
{
    if (!record_of_type(gco_data, count, id, GCO_DIMENSION2)) return 0;
    std::vector<char> visited(static_cast<size_t>(count), 0);
    return dimension2_moved(m, gco_data, count, id, visited);
}

int transform_xhatch(const double m[][3], Gco_data *record)
{
    if (!record || !record->entity) return 0;
    const Drawing_move d = drawing_move(m);
    Gco_xhatch *x = static_cast<Gco_xhatch *>(record->entity);
    fold_xhatch_angle(d, &x->angle);
    move_drawing_graphics(d, x->graphics, x->ngraphics);
    for (int i = 0; x->lines && i < x->nlines; ++i)
        if (x->lines[i]) transform_2d_line(m, &x->lines[i]->start.x, &x->lines[i]->end.x);
    if (translator_options.debug_level > 20) print_gco_xhatch(x);
    return 0;
}

