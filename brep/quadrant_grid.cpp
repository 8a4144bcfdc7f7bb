// The grid of a quadrant split: the line and corner tables of the grid,
// the corner vertices, the record allocator of the split and the trimmed
// surface copy that each half or quadrant gets. The faces and edges built
// on the grid are in quadrant_faces.cpp and free_edge_faces.cpp.
#include "brep/quadrant_split.h"
#include "brep/quadrant_split_internal.h"

#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>

using face_edge::face_record;

namespace quadrant {

// ---- records of the split ---------------------------------------------------------------------------

int take_slot(Gco_data *gco_data, int *search_start, int *next_id)
{
    const int id = alloc_split_slot(gco_data, search_start, next_id);
    // Once a record was handed out the search goes on from the counter.
    *search_start = *next_id;
    return id;
}

void set_header(Gco_data *gco_data, int id, int type, int layer)
{
    Gco_data &r = gco_data[id];
    if (r.header) {
        r.header->entity_type = static_cast<signed char>(type);
        return;
    }
    r.header = create_entity_header(600, type, layer, static_cast<int>('m'), static_cast<int>('y'),
                                    static_cast<int>('y'), static_cast<int>('g'));
}

int layer_of(Gco_data *gco_data, int id)
{
    return id >= 0 && gco_data[id].header ? gco_data[id].header->layer_number : 0;
}

int make_vertex(Gco_data *gco_data, int *search_start, int *next_id, const double *point, int solid, int layer,
                int he_id)
{
    const int id = take_slot(gco_data, search_start, next_id);
    if (id < 0) return -1;
    set_header(gco_data, id, GCO_VERTEX, layer);
    gco_data[id].he_id = he_id;
    gco_data[id].entity = create_vertex(GCO_CREATE_VERTEX, point, solid, 0, nullptr);
    return gco_data[id].entity ? id : -1;
}

int slot_vertex(Gco_data *gco_data, const Gco_face *face, int slot, int end)
{
    int vertex = 0;
    split_curve_end_vertex(gco_data, face, slot, end, &vertex);
    return vertex;
}

bool on_line(int code, int line) { return code > 0 && (code == line || code == line + 4 || code + 4 == line); }

bool take_edge_reversed(Gco_data *gco_data, Grid_edge &entry, Gco_face *face, int slot, int face_id)
{
    Gco_edge *edge = face_edge::edge_record(gco_data, entry.edge_id);
    if (!edge) return false;
    face->edgeptr[slot] = entry.edge_id;
    face->direction[slot] = -1;
    edge->faceid[1] = face_id;
    edge->nface = 2;
    entry.direction = 0;
    return true;
}

}  // namespace quadrant

using namespace quadrant;

// ---- line and corner tables ------------------------------------------------------------------------------

namespace {

// A grid line and the range index of the position on it; -1 for a case
// that cannot occur.
struct Line_at {
    int line;
    int param;
};

constexpr Line_at NONE{-1, -1};

// [end - 1][corner u index / 2][corner v index / 2][quadrant - 1]: the line
// the quadrant's counter-clockwise boundary arrives on (a curve start) or
// leaves by (a curve end) at the corner.
constexpr Line_at CORNER_LINES[2][3][3][4] = {
    {   // curve start
        {{{1, 1}, {1, 1}, {1, 1}, {1, 1}},          // umin, vmin
         {{4, 0}, NONE, {1, 3}, NONE},              // umin, vmid
         {{6, 0}, {6, 0}, {6, 0}, {6, 0}}},         // umin, vmax
        {{{2, 2}, {3, 1}, NONE, NONE},              // umid, vmin
         {{3, 3}, {4, 2}, {4, 2}, {3, 3}},          // umid, vmid
         {NONE, NONE, {3, 5}, {6, 2}}},             // umid, vmax
        {{{2, 4}, {2, 4}, {2, 4}, {2, 4}},          // umax, vmin
         {NONE, {5, 3}, NONE, {4, 4}},              // umax, vmid
         {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},         // umax, vmax
    },
    {   // curve end
        {{{2, 0}, {2, 0}, {2, 0}, {2, 0}},
         {{1, 3}, NONE, {4, 0}, NONE},
         {{1, 5}, {1, 5}, {1, 5}, {1, 5}}},
        {{{3, 1}, {2, 2}, NONE, NONE},
         {{4, 2}, {3, 3}, {3, 3}, {4, 2}},
         {NONE, NONE, {6, 2}, {3, 5}}},
        {{{5, 1}, {5, 1}, {5, 1}, {5, 1}},
         {NONE, {4, 4}, NONE, {5, 3}},
         {{6, 4}, {6, 4}, {6, 4}, {6, 4}}},
    },
};

// next_grid_corner: the first row of the line whose quadrant set holds the
// quadrant (bit q - 1); line 6 stands for any code that is not 1 to 5.
struct Corner_turn {
    int line, quadrants;
    int next_line, corner, param, next_param;
};

constexpr int ANY_QUADRANT = 0xf;

constexpr Corner_turn CORNER_TURNS[] = {
    {1, 0x1, 2, 0, 1, 0}, {1, ANY_QUADRANT, 4, 2, 3, 0},
    {2, 0x1, 3, 1, 2, 1}, {2, ANY_QUADRANT, 5, 0, 4, 1},
    {3, 0x2, 2, 1, 1, 2}, {3, 0x4, 6, 1, 5, 2}, {3, ANY_QUADRANT, 4, 3, 3, 2},
    {4, 0x1, 1, 2, 0, 3}, {4, 0x6, 3, 3, 2, 3}, {4, ANY_QUADRANT, 5, 2, 4, 3},
    {5, 0x2, 4, 2, 3, 4}, {5, ANY_QUADRANT, 6, 0, 5, 4},
    {6, 0x4, 1, 0, 0, 5}, {6, ANY_QUADRANT, 3, 1, 2, 5},
};

}  // namespace

int corner_line_code(const double *range, int u_index, int v_index, int quadrant, int end, int *line, double *param)
{
    if (!range || (end != 1 && end != 2) || quadrant < 1 || quadrant > 4) return -1;
    if (u_index != 0 && u_index != 2 && u_index != 4) return -1;
    if (v_index != 1 && v_index != 3 && v_index != 5) return -1;
    const Line_at at = CORNER_LINES[end - 1][u_index / 2][v_index / 2][quadrant - 1];
    if (at.line < 0) return -1;
    *line = at.line;
    *param = range[at.param];
    return 0;
}

void next_grid_corner(int line, int quadrant, int *next_line, int *corner, int *param_index, int *next_param_index)
{
    const int key = line >= 1 && line <= 5 ? line : 6;
    const int bit = quadrant >= 1 && quadrant <= 4 ? 1 << (quadrant - 1) : 0;
    for (const Corner_turn &t : CORNER_TURNS) {
        if (t.line != key || (t.quadrants != ANY_QUADRANT && !(t.quadrants & bit))) continue;
        *next_line = t.next_line;
        *corner = t.corner;
        *param_index = t.param;
        *next_param_index = t.next_param;
        return;
    }
}

// ---- corner vertices ----------------------------------------------------------------------------------

void split_curve_end_vertex(Gco_data *gco_data, const Gco_face *parent_face, int slot, int end, int *vertex)
{
    if (!gco_data || !parent_face || slot < 0 || slot >= face_edge::total_slots(parent_face)) return;
    const int e = parent_face->edgeptr[slot];
    if (e < 0) {
        *vertex = -e;
        return;
    }
    const Gco_edge *edge = face_edge::edge_record(gco_data, e);
    if (!edge) return;
    const bool forward = parent_face->direction[slot] > 0;
    const bool first = (end < 0) == forward;
    *vertex = edge->vertid[first ? 0 : 1];
}

void find_grid_corner_vertices(Gco_face *face, int ncurves, const double *range, Gco_data *gco_data,
                               const int *end_codes, const double *line_params, int *corners)
{
    for (int c = 0; c < 4; ++c) corners[c] = -1;
    if (!face || !range || !end_codes || !line_params) return;
    const int n = std::min(ncurves, face_edge::total_slots(face));
    for (int i = 0; i < n; ++i)
        for (int end = 0; end < 2; ++end) {
            const int k = end_codes[2 * i + end];
            const double t = line_params[2 * i + end];
            if (k <= 0 || k > 6) continue;
            for (int m = 0; m < 3; ++m) {
                // A u line meets the v lines at vmin, vmid, vmax; a v line the u lines.
                const int value_index = (k % 2 == 1) ? 2 * m + 1 : 2 * m;
                if (std::fabs(range[value_index] - t) > 1e-6) continue;
                const bool middle = m == 1;
                int corner;
                if (k % 2 == 1)
                    corner = middle ? (k == 3 ? 3 : 2) : (k == 3 ? 1 : 0);
                else
                    corner = (k == 4 ? 2 : 0) + (middle ? 1 : 0);
                if (corners[corner] != -1) continue;
                int vertex = -1;
                split_curve_end_vertex(gco_data, face, i, end == 0 ? -1 : 1, &vertex);
                if (vertex > 0) corners[corner] = vertex;
            }
        }
}

int create_grid_corner_vertices(const double *range, Gco_data *gco_data, int *search_start, int *next_id,
                                int surface, int *corners)
{
    const double uv[8] = {range[0], range[1], range[2], range[1], range[0], range[3], range[2], range[3]};
    double points[12];
    if (eval_surface_points(gco_data, surface, 4, uv, points) != 0) {
        print_progress_error("Error in evaluation of surface for vertex definition\n");
        return -1;
    }
    const int layer = layer_of(gco_data, surface);
    for (int c = 0; c < 4; ++c) {
        corners[c] = make_vertex(gco_data, search_start, next_id, points + 3 * c, 0, layer, 0);
        if (corners[c] < 0) return -1;
    }
    return 0;
}

// ---- records ---------------------------------------------------------------------------------------------

int alloc_split_slot(Gco_data *gco_data, int *search_start, int *next_id)
{
    if (!gco_data || !search_start || !next_id || *next_id < 0) return -1;
    for (int id = std::max(*search_start, 0); id < *next_id; ++id) {
        Gco_data &r = gco_data[id];
        // A record without header, or one that was deleted and holds no
        // data: a deletion here leaves the header with type 0 (negative
        // types are kept as deleted marks too).
        const bool free_record =
            !r.header || r.header->entity_type < 0 || (r.header->entity_type == 0 && !r.entity);
        if (!free_record) continue;
        if (r.attributes) free_attributes(&r.attributes);
        if (r.relations) free_relations(&r.relations);
        return id;
    }
    return (*next_id)++;
}

int create_curve_start_vertex(Gco_data *gco_data, int *search_start, int *next_id, int surface, int solid,
                              const Gco_pcurve *curve, int *vertex)
{
    if (!gco_data || !curve || !curve->points || curve->npoints < 1) return -1;
    const double uv[2] = {curve->origin[0] + curve->points[0], curve->origin[1] + curve->points[1]};
    double point[3];
    if (eval_surface_points(gco_data, surface, 1, uv, point) != 0) return -1;
    const int id = make_vertex(gco_data, search_start, next_id, point, solid, layer_of(gco_data, surface),
                               gco_data[surface].he_id);
    if (id < 0) return -1;
    *vertex = id;
    return 0;
}

// ---- the surface of a quadrant -------------------------------------------------------------------------

namespace {

bool copyable_surface_type(int type)
{
    switch (type) {
    case GCO_PSURFACE:
    case GCO_TCYLINDER:
    case GCO_SREVOLUTION:
    case GCO_RSURFACE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS: return true;
    default: return false;
    }
}

// A copy of the surface data of a type the split can carry over; null for another type.
void *copy_surface_data(Gco_data &record, int type)
{
    void *e = record.entity;
    switch (type) {
    case GCO_PSURFACE: return copy_psurface(reinterpret_cast<Gco_psurface **>(&e));
    case GCO_TCYLINDER: return copy_tcylinder(reinterpret_cast<Gco_tcylinder **>(&e));
    case GCO_SREVOLUTION: return copy_srevolution(reinterpret_cast<Gco_srevolution **>(&e));
    case GCO_RSURFACE: return copy_rsurface(reinterpret_cast<Gco_rsurface **>(&e));
    case GCO_CYLINDER: return copy_cylinder(reinterpret_cast<Gco_cylinder **>(&e));
    case GCO_CONE: return copy_cone(reinterpret_cast<Gco_cone **>(&e));
    case GCO_SPHERE: return copy_sphere(reinterpret_cast<Gco_sphere **>(&e));
    case GCO_TORUS: return copy_torus(reinterpret_cast<Gco_torus **>(&e));
    default: return nullptr;
    }
}

// The trim of the copy in one direction; a psurface starts its parameters
// at 0 afterwards, which is what the offset of the quadrant tells.
int trim_copy(Gco_data *gco_data, int id, int direction, double a, double b)
{
    if (edge_uv::record_type(gco_data, id) == GCO_PSURFACE) {
        Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[id].entity);
        const int result = direction == 1 ? trim_psurface_u_rebased(ps, a, b) : trim_psurface_v_rebased(ps, a, b);
        if (result == 0) {
            if (direction == 1)
                ps->uclosed = 0;
            else
                ps->vclosed = 0;
        }
        return result;
    }
    return direction == 1 ? trim_surface_u(gco_data, id, a, b) : trim_surface_v(gco_data, id, a, b);
}

}  // namespace

int create_quadrant_surface(int quadrant, int mode, const double *range, Gco_data *gco_data, int *search_start,
                            int *next_id, int parent_surface, int *surface, double *offset)
{
    const int type = edge_uv::record_type(gco_data, parent_surface);
    if (!copyable_surface_type(type)) {
        print_progress_error("Failure to copy surface %d for split surface process (type %d)\n", parent_surface,
                             type);
        return -1;
    }
    const int id = take_slot(gco_data, search_start, next_id);
    void *copy = id >= 0 ? copy_surface_data(gco_data[parent_surface], type) : nullptr;
    if (!copy) return -1;
    set_header(gco_data, id, type, layer_of(gco_data, parent_surface));
    gco_data[id].he_id = gco_data[parent_surface].he_id;
    gco_data[id].entity = copy;
    if (gco_data[parent_surface].attributes)
        gco_data[id].attributes = copy_attributes(&gco_data[parent_surface].attributes);
    *surface = id;

    const bool u_high = quadrant == 2 || quadrant == 4, v_high = quadrant == 3 || quadrant == 4;
    const double u0 = u_high ? range[2] : range[0], u1 = u_high ? range[4] : range[2];
    const double v0 = v_high ? range[3] : range[1], v1 = v_high ? range[5] : range[3];
    offset[0] = offset[1] = 0.0;
    int result = 0;
    if (mode == SPLIT_MODE_U || mode == SPLIT_MODE_UV) {
        result = trim_copy(gco_data, id, 1, u0, u1);
        offset[0] = u0;
    }
    if (result == 0 && (mode == SPLIT_MODE_V || mode == SPLIT_MODE_UV)) {
        result = trim_copy(gco_data, id, 2, v0, v1);
        offset[1] = v0;
    }
    if (result != 0) {
        print_progress_error("Error in trimming of split surface\n");
        return -1;
    }
    return 0;
}
