// Linear sweep primitives as B-rep solids: a planar contour, cut into
// Bezier segments, swept along a direction between two offsets or two limit
// planes. The result holds two planar caps and one lateral face per
// segment: tabulated cylinders between offsets, ruled psurfaces between
// planes.
#include "brep/primitives/primitive_parts.h"
#include "brep/primitives/primitives.h"

#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "runtime/progress.h"

#include <algorithm>
#include <vector>

namespace {

struct Segments {
    int n = 0;
    Gco_pcurve **list = nullptr;
    ~Segments() { free_segment_list(n, list); }
};

// Limit plane: origin, u, v (nine doubles).
struct Sweep_plane {
    const double *o, *u, *v;
    explicit Sweep_plane(const double *axes) : o(axes), u(axes + 3), v(axes + 6) {}
};

// The model positions of a pcurve's control points (origin added).
std::vector<double> model_points(const Gco_pcurve *pc)
{
    std::vector<double> xyz(static_cast<size_t>(pc->npoints) * 3);
    for (int i = 0; i < pc->npoints; ++i)
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] = pc->origin[k] + pc->points[4 * i + k];
    return xyz;
}

// A pcurve of the segment's form through the given points (3 doubles each)
// with the segment's weights.
Gco_pcurve *pcurve_like(const Gco_pcurve *seg, const double *xyz, int planar)
{
    std::vector<double> points(static_cast<size_t>(seg->npoints) * 4);
    for (int i = 0; i < seg->npoints; ++i) {
        for (int k = 0; k < 3; ++k) points[4 * i + k] = xyz[3 * i + k];
        points[4 * i + 3] = seg->points[4 * i + 3];
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    return create_pcurve(GCO_CREATE_PCURVE_N, seg->degree, seg->npoints, points.data(), seg->knots, origin,
                         seg->trim, seg->extents, seg->uniform, seg->rational, seg->closed, seg->iges_type, planar);
}

Gco_pcurve *project_pcurve_to_plane(const Gco_pcurve *seg, const double *direction, const Sweep_plane &plane)
{
    std::vector<double> xyz = model_points(seg);
    if (project_points_to_plane(xyz.data(), seg->npoints, direction, plane.o, plane.u, plane.v) != 0) return nullptr;
    return pcurve_like(seg, xyz.data(), 0);
}

Gco_pcurve *make_cap_uv_pcurve(const Gco_pcurve *seg, const double *direction, const Sweep_plane &plane)
{
    std::vector<double> xyz = model_points(seg);
    if (project_points_to_plane(xyz.data(), seg->npoints, direction, plane.o, plane.u, plane.v) != 0) return nullptr;
    for (int i = 0; i < seg->npoints; ++i) {
        double d[3];
        vec3_sub(&xyz[3 * i], plane.o, d);
        double x, y;
        vec3_dot(d, plane.u, &x);
        vec3_dot(d, plane.v, &y);
        xyz[3 * i] = x;
        xyz[3 * i + 1] = y;
        xyz[3 * i + 2] = 0.0;
    }
    return pcurve_like(seg, xyz.data(), seg->planar);
}

// Segment order within the contour loops: the one after l and the one
// before it in l's own loop.
struct Loop_order {
    std::vector<int> first, last;   // per segment, its loop's range
    int next(int l) const { return l == last[l] ? first[l] : l + 1; }
    int prev(int l) const { return l == first[l] ? last[l] : l - 1; }
};

// Bottom and top exchanged when the sweep runs against the contour normal,
// so that the bottom cap is the end the sweep leaves along that normal.
void orient_linear_sweep(double *bottom, double *top, int n, Gco_plswp *plswp)
{
    const double *axes = plswp->contour->axes;
    double normal[3], run[3], along;
    vec3_cross(axes + 3, axes + 6, normal);
    vec3_sub(top, bottom, run);
    vec3_dot(run, normal, &along);
    if (along >= 0.0) return;
    for (int k = 0; k < 9; ++k) std::swap(plswp->axes1[k], plswp->axes2[k]);
    std::swap_ranges(bottom, bottom + 3 * n, top);
    plswp->sweep_flag = 0;
}

// What the builders of one solution share: the record, the segments with
// their loop order, the bottom and top points, and the records made.
struct Sweep_build {
    Gco_plswp *sweep;
    Gco_pcurve **segs;
    int n;
    const Loop_order &order;
    const std::vector<int> &loop_sizes;
    const double *bottom, *top;
    Primitive_records &out;

    int bottom_edge(int l) const { return 2 * n + 5 + l; }
    int top_edge(int l) const { return 3 * n + 5 + l; }
    int side_edge(int l) const { return 4 * n + 5 + l; }
    int bottom_vertex(int l) const { return 8 * n + 5 + l; }
    int top_vertex(int l) const { return 9 * n + 5 + l; }
};

// ---- faces ------------------------------------------------------------------------------------------

// A cap on a limit plane: the plane u x v through its origin, one loop per
// contour domain of the edges from first_edge on, each edge's uv curve its
// segment projected into the plane. 0; -1.
int make_sweep_cap_face(Sweep_build &b, const double *axes, int sense, int surface_id, int first_edge)
{
    const Sweep_plane plane(axes);
    double normal[3], d;
    vec3_cross(plane.u, plane.v, normal);
    vec3_dot(normal, plane.o, &d);
    Gco_plane *cap = create_plane(2500, normal[0], normal[1], normal[2], -d, plane.o, plane.u, plane.v);
    if (!b.out.put(surface_id, GCO_PLANE, cap)) return -1;
    const int ndom = static_cast<int>(b.loop_sizes.size());
    Gco_face *face = create_face(GCO_CREATE_FACE, 0, surface_id, ndom, b.n, sense);
    if (!b.out.put(surface_id + 1, GCO_FACE, face)) return -1;
    for (int d_ = 0; d_ < ndom; ++d_) face->nedges[d_] = b.loop_sizes[d_];
    for (int l = 0; l < b.n; ++l) {
        face->edgeptr[l] = first_edge + l;
        face->direction[l] = 1;
        face->edgecurve[l] = make_cap_uv_pcurve(b.segs[l], b.sweep->direction, plane);
        if (!face->edgecurve[l]) return -1;
    }
    return 0;
}

// The lateral face of segment l on its surface: the rectangle rect of the
// surface's (u,v) round bottom edge, next side edge, top edge and own side
// edge. 0; -1.
int put_sweep_lateral_face(Sweep_build &b, int l, const double rect[4])
{
    const int edges[4] = {b.bottom_edge(l), b.side_edge(b.order.next(l)), b.top_edge(l), b.side_edge(l)};
    Gco_face *face = nullptr;
    if (make_rectangle_face(rect, 0, 2 * l + 5, edges, 1, &face) != 0) return -1;
    return b.out.put(2 * l + 6, GCO_FACE, face) ? 0 : -1;
}

// Offset mode: the segment swept between the two offsets as a tabulated
// cylinder, its face over the segment's extents and the offsets. 0; -1.
int make_sweep_tcylinder_face(Sweep_build &b, int l)
{
    Gco_pcurve *seg = b.segs[l];
    const Gco_plswp *sweep = b.sweep;
    const double s = sweep->param1.value, e = sweep->param2.value;
    const double ends[6] = {s * sweep->direction[0], s * sweep->direction[1], s * sweep->direction[2],
                            e * sweep->direction[0], e * sweep->direction[1], e * sweep->direction[2]};
    Gco_string *line = create_line_string(ends);
    Gco_tcylinder *surface =
        line ? create_tcylinder(GCO_CREATE_TCYLINDER, s, e, GCO_STRING, &line, GCO_PCURVE, &seg) : nullptr;
    free_if_made(&line, free_string);
    if (!b.out.put(2 * l + 5, GCO_TCYLINDER, surface)) return -1;
    const double rect[4] = {seg->extents[0], s, seg->extents[1], e};
    return put_sweep_lateral_face(b, l, rect);
}

// Plane mode: the ruled psurface between the segment projected onto the
// two limit planes along the direction, its face over the segment's knots
// and 0 to 1. 0; -1 (also when a projection fails).
int make_sweep_ruled_face(Sweep_build &b, int l)
{
    const Gco_pcurve *seg = b.segs[l];
    const Gco_plswp *sweep = b.sweep;
    const int np = seg->npoints;
    std::vector<double> rows[2] = {model_points(seg), model_points(seg)};
    const double *axes[2] = {sweep->axes1, sweep->axes2};
    std::vector<double> points(static_cast<size_t>(np) * 8);
    for (int r = 0; r < 2; ++r) {
        const Sweep_plane plane(axes[r]);
        if (project_points_to_plane(rows[r].data(), np, sweep->direction, plane.o, plane.u, plane.v) != 0) return -1;
        for (int i = 0; i < np; ++i) {
            double *p = &points[(static_cast<size_t>(r) * np + i) * 4];
            for (int k = 0; k < 3; ++k) p[k] = rows[r][3 * i + k];
            p[3] = seg->points[4 * i + 3];
        }
    }
    const double vknots[2] = {0.0, 1.0}, origin[3] = {0.0, 0.0, 0.0};
    if (!b.out.put(2 * l + 5, GCO_PSURFACE,
                   create_psurface(GCO_CREATE_PSURFACE_N, seg->degree, 1, np, 2, points.data(), 0.0, seg->knots, vknots,
                                   origin, 0, 0, seg->rational, 0, 0, 0, 0)))
        return -1;
    const double rect[4] = {seg->knots[0], 0.0, seg->knots[seg->npoints + seg->degree - 2], 1.0};
    return put_sweep_lateral_face(b, l, rect);
}

// The bottom cap (surface 1, face 2, sense -1), the top cap (surface 3,
// face 4, sense +1), then one lateral face per segment. 0; -1.
int make_sweep_faces(Sweep_build &b)
{
    if (make_sweep_cap_face(b, b.sweep->axes1, -1, 1, b.bottom_edge(0)) != 0 ||
        make_sweep_cap_face(b, b.sweep->axes2, 1, 3, b.top_edge(0)) != 0)
        return -1;
    const bool offsets = b.sweep->sweep_flag == 1;
    for (int l = 0; l < b.n; ++l)
        if ((offsets ? make_sweep_tcylinder_face(b, l) : make_sweep_ruled_face(b, l)) != 0) return -1;
    return 0;
}

// ---- edges and vertices -----------------------------------------------------------------------------

// Per segment its bottom, top and side edge with their curves: the segment
// projected onto each limit plane and the line from its bottom to its top
// point. 0; -1.
int make_sweep_edges(Sweep_build &b)
{
    const int n = b.n;
    for (int l = 0; l < n; ++l) {
        const int lateral = 2 * l + 6, nx = b.order.next(l);
        const int ends[3][2] = {{b.bottom_vertex(l), b.bottom_vertex(nx)},
                                {b.top_vertex(l), b.top_vertex(nx)},
                                {b.bottom_vertex(l), b.top_vertex(l)}};
        const int faces[3][2] = {{2, lateral}, {4, lateral}, {lateral, 2 * b.order.prev(l) + 6}};
        const int ids[3] = {b.bottom_edge(l), b.top_edge(l), b.side_edge(l)};
        for (int k = 0; k < 3; ++k)
            if (!b.out.put(ids[k], GCO_EDGE, create_edge(GCO_CREATE_EDGE, ids[k] + 3 * n, 2, faces[k], ends[k])))
                return -1;
        if (!b.out.put(5 * n + 5 + l, GCO_PCURVE,
                       project_pcurve_to_plane(b.segs[l], b.sweep->direction, Sweep_plane(b.sweep->axes1))) ||
            !b.out.put(6 * n + 5 + l, GCO_PCURVE,
                       project_pcurve_to_plane(b.segs[l], b.sweep->direction, Sweep_plane(b.sweep->axes2))))
            return -1;
        const double line[6] = {b.bottom[3 * l], b.bottom[3 * l + 1], b.bottom[3 * l + 2],
                                b.top[3 * l],    b.top[3 * l + 1],    b.top[3 * l + 2]};
        if (!b.out.put(7 * n + 5 + l, GCO_STRING, create_line_string(line))) return -1;
    }
    return 0;
}

// Per segment its bottom and top vertex, each listing the edge before it in
// its loop, its own edge and its side edge. 0; -1.
int make_sweep_vertices(Sweep_build &b)
{
    for (int l = 0; l < b.n; ++l) {
        const int pv = b.order.prev(l);
        const int below[3] = {b.bottom_edge(pv), b.bottom_edge(l), b.side_edge(l)};
        const int above[3] = {b.top_edge(pv), b.top_edge(l), b.side_edge(l)};
        Gco_vertex *lower = create_vertex(GCO_CREATE_VERTEX, b.bottom + 3 * l, 0, 3, below);
        if (!b.out.put(b.bottom_vertex(l), GCO_VERTEX, lower)) return -1;
        Gco_vertex *upper = create_vertex(GCO_CREATE_VERTEX, b.top + 3 * l, 0, 3, above);
        if (!b.out.put(b.top_vertex(l), GCO_VERTEX, upper)) return -1;
    }
    return 0;
}

}  // namespace

int plswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    *out_entities = nullptr;
    *out_count = 0;
    const Gco_psol *psol = static_cast<const Gco_psol *>(record.entity);
    if (!gco_data || !psol || psol->kind != PSOL_PRISM || !psol->data) return -1;
    Gco_plswp *sweep = static_cast<Gco_plswp *>(psol->data);
    const Gco_cont_def *contour = sweep->contour;
    // Only the first contour solution becomes the solid.
    if (!contour || contour->count < 1 || !contour->solutions || !contour->solutions[0]) return -1;
    const Gco_cont_sol *solution = contour->solutions[0];
    if (solution->count < 1 || !solution->domains) return -1;

    std::vector<int> ids, domain_of_curve;
    for (int d = 0; d < solution->count; ++d) {
        const Gco_cont_dom *dom = solution->domains[d];
        if (!dom || dom->count < 1 || !dom->ids) return -1;
        ids.insert(ids.end(), dom->ids, dom->ids + dom->count);
        domain_of_curve.insert(domain_of_curve.end(), dom->count, d);
    }
    Segments segs;
    int *per_curve = nullptr;
    if (split_sweep_contour(static_cast<int>(ids.size()), ids.data(), gco_data, &segs.n, &per_curve, &segs.list) != 0)
        return -1;
    const int n = segs.n;
    Loop_order order;
    order.first.resize(n);
    order.last.resize(n);
    std::vector<int> loop_sizes(solution->count, 0), domain_of_segment(n);
    for (size_t c = 0, l = 0; c < ids.size(); ++c)
        for (int k = 0; k < per_curve[c]; ++k, ++l) domain_of_segment[l] = domain_of_curve[c];
    std::free(per_curve);
    for (int l = 0; l < n; ++l) ++loop_sizes[domain_of_segment[l]];
    for (int size : loop_sizes)
        if (size < 1) return -1;
    for (int l = 0, start = 0; l < n; ++l) {
        const int d = domain_of_segment[l];
        if (l == 0 || domain_of_segment[l - 1] != d) start = l;
        order.first[l] = start;
        order.last[l] = start + loop_sizes[d] - 1;
    }

    std::vector<double> bottom(3 * n), top(3 * n);
    for (int l = 0; l < n; ++l) {
        const double zero = 0.0;
        if (eval_pcurve_points(segs.list[l], 1, &zero, 1, &bottom[3 * l]) != 0) return -1;
    }
    top = bottom;
    if (sweep->sweep_flag == 1) {
        for (int l = 0; l < n; ++l)
            for (int k = 0; k < 3; ++k) {
                bottom[3 * l + k] += sweep->param1.value * sweep->direction[k];
                top[3 * l + k] += sweep->param2.value * sweep->direction[k];
            }
    } else if (project_points_to_plane(bottom.data(), n, sweep->direction, sweep->axes1, sweep->axes1 + 3,
                                       sweep->axes1 + 6) != 0 ||
               project_points_to_plane(top.data(), n, sweep->direction, sweep->axes2, sweep->axes2 + 3,
                                       sweep->axes2 + 6) != 0) {
        return -1;
    }
    orient_linear_sweep(bottom.data(), top.data(), n, sweep);

    Primitive_records out;
    if (out.allocate(record, 10 * n + 5, 0) != 0) return -1;
    std::vector<int> faces(n + 2);
    for (int k = 0; k < n + 2; ++k) faces[k] = 2 * (k + 1);
    const int nfaces = n + 2;
    if (!out.put(0, GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 0, 1, &nfaces, faces.data()))) return -1;
    Sweep_build build{sweep, segs.list, n, order, loop_sizes, bottom.data(), top.data(), out};
    if (make_sweep_faces(build) != 0 || make_sweep_edges(build) != 0 || make_sweep_vertices(build) != 0) return -1;
    out.hand_out(out_entities, out_count);
    return 0;
}
