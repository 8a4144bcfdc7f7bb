// Joins of the two curves at a vertex where exactly two edges meet and
// continue each other smoothly between the same faces: the vertex only
// cuts one boundary in two, so the edges become one. Two pcurves of one
// degree become one pcurve, two straight two-point strings one line; other
// curve kinds stay as they are.
#include "brep/conversion_services.h"
#include "brep/face_edge.h"
#include "brep/seam_split.h"
#include "brep/sew/sew.h"
#include "brep/sew/sew_internal.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>

using namespace sew;

namespace {

// The slot of the face beside edge e0 at the vertex holds a real edge.
bool neighbour_slot_is_edge(const Gco_face *f, int e0, bool vertex_at_start)
{
    // An edge the face doesn't list passes the test, since then no neighbour can speak against the
    // join.
    int dom = 0, pos = 0, idx = 0;
    if (find_face_edge(f, e0, &dom, &pos, &idx) != 0) return true;
    // The edges of one domain fill a closed ring of n slots from first on, so the neighbour wraps
    // around. With direction 1 the edge runs along the ring and its start touches the previous
    // slot; with -1 its end does. For n = 4 and pos = 0 the previous slot is first + 3.
    int first = idx - pos;
    const int n = f->nedges[dom];
    const bool previous = (vertex_at_start && f->direction[idx] == 1) || (!vertex_at_start && f->direction[idx] == -1);
    const int beside = previous ? (pos == 0 ? first + n - 1 : idx - 1) : (pos == n - 1 ? first : idx + 1);
    return f->edgeptr[beside] != 0;
}

// New uv curves for the joined edge's slots in its faces.
void remake_uv_curves(Gco_data *g, int e0, int curve, double tol)
{
    const Gco_edge *ed = edge(g, e0);
    if (!ed) return;
    for (int k = 0; k < ed->nface && k < 2; ++k) {
        Gco_face *f = face(g, ed->faceid[k]);
        int dom = 0, pos = 0, idx = 0;
        // Slots without a uv curve stay without one; a curve is replaced here, not added.
        if (!f || !f->edgecurve || find_face_edge(f, e0, &dom, &pos, &idx) != 0 || !f->edgecurve[idx]) continue;
        // The generators give both end points of the uv curve, three
        // values each.
        double ends[6];
        Gco_pcurve *uv = nullptr;
        if (make_edge_uv_curve_by_type(g, f->surfid, curve, f->direction[idx], 0.1 * tol, ends, &uv) != 0 || !uv)
            continue;
        // The old uv curve goes once its replacement exists, so a failed generator leaves the slot
        // as it was. The face owns the new curve from here on.
        free_pcurve(&f->edgecurve[idx]);
        f->edgecurve[idx] = uv;
    }
}

// Takes the second edge out at the vertex; false after the debug line.
bool remove_second_edge(Gco_data *g, int e1, int vertex_id)
{
    if (remove_edge_from_topology(g, e1, vertex_id) == 0) return true;
    if (debug_on()) print_progress_info("vertex %d delete face edge failed\n", vertex_id);
    return false;
}

// Moves control points (4 doubles each) by g scaled: the first two fully,
// then halving; order runs from the joined end inwards.
void pull_points(Gco_pcurve *p, const double *gap, bool at_end)
{
    const int n = p->npoints;
    auto move = [&](int i, double f) {
        for (int k = 0; k < 3; ++k) p->points[4 * i + k] += f * gap[k];
    };
    // With three points or fewer there is no interior to spread the gap over, so the end point
    // alone moves.
    if (n <= 3) {
        move(at_end ? n - 1 : 0, 1.0);
        return;
    }
    if (at_end) {
        // Moving the last two points by the same amount keeps the leg between them, and with it
        // the end direction. The rest fades out: with n = 8, points 7 and 6 move by the full gap,
        // 5 by 0.5, 4 by 0.25, 3 by 0.125, and 0 to 2 stay.
        move(n - 1, 1.0);
        move(n - 2, 1.0);
        double f = 0.5;
        for (int i = n - 3; i >= 3; --i, f *= 0.5) move(i, f);
    } else {
        // Mirror case for the start: with n = 8, points 0 and 1 move fully, 2 by 0.5, 3 by 0.25,
        // and 4 to 7 stay.
        move(0, 1.0);
        move(1, 1.0);
        double f = 0.5;
        for (int i = 2; i <= n - 5; ++i, f *= 0.5) move(i, f);
    }
    // The segment data belongs to the points before the move and would no longer match them.
    free_pcurve_segment_data(&p->segment_data);
}

// A copy of the pcurve trimmed to its part on one side of parameter t.
Gco_pcurve *trimmed_copy(Gco_pcurve *p, double t, bool vertex_at_end)
{
    // Working on a copy leaves the record's curve intact until the join has succeeded.
    Gco_pcurve *c = copy_pcurve(&p);
    if (!c) return nullptr;
    double s = 0.0, e = 0.0;
    get_pcurve_extents(p, &s, &e);
    c->trim = 1;
    // The part away from the vertex's far side is kept: with extents 0 to 1 and t = 0.3 a vertex
    // at the end keeps 0 to 0.3, one at the start keeps 0.3 to 1.
    c->extents[0] = vertex_at_end ? s : t;
    c->extents[1] = vertex_at_end ? t : e;
    // The null result on failure relies on free_pcurve clearing the pointer it is given; the
    // caller tests for it.
    if (trim_pcurve(&c) != 0) free_pcurve(&c);
    return c;
}

} // namespace

// Trims copies of both curves at the vertex, closes the gap between them by bending the second,
// and puts the joined curve into the first curve's record. Edge e0 survives; e1 and the vertex are
// deleted. -1 means unsuitable input or a failed evaluation; a failed trim, join or edge removal
// returns 0 with the old curves still in place.
int join_pcurve_edges(Gco_data *gco_data, int vertex_id, const int *curves, const int *end_flags,
                      const double *params, double tolerance)
{
    const Gco_vertex *v = vertex(gco_data, vertex_id);
    Gco_pcurve *p0 = get<Gco_pcurve>(gco_data, curves[0], 6), *p1 = get<Gco_pcurve>(gco_data, curves[1], 6);
    if (!v || v->ncurves != 2 || !p0 || !p1) return -1;
    const int e0 = v->edgelist[0], e1 = v->edgelist[1];
    Gco_pcurve *a = trimmed_copy(p0, params[0], end_flags[0] == 1);
    Gco_pcurve *b = trimmed_copy(p1, params[1], end_flags[1] == 1);
    if (!a || !b) {
        free_pcurve(&a);
        free_pcurve(&b);
        return 0;
    }
    // A trim renumbers the parameters: the vertex is the copy's end or start.
    const double ta = end_flags[0] ? 1.0 : 0.0, tb = end_flags[1] ? 1.0 : 0.0;
    double pa[3], pb[3];
    if (eval_pcurve_points(a, 1, &ta, 1, pa) != 0 || eval_pcurve_points(b, 1, &tb, 1, pb) != 0) {
        free_pcurve(&a);
        free_pcurve(&b);
        return -1;
    }
    // Added to the second curve's end, this lands it on the first curve's end: pa = (1, 0, 0) and
    // pb = (0.9, 0, 0) give (0.1, 0, 0). The first curve is not bent.
    const double gap[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
    Gco_pcurve *joined = nullptr;
    int r;
    // The joined curve must run the way the first one did, because e0 and its direction in the
    // faces are kept. A vertex at the first curve's start therefore puts the second curve in
    // front, reversed if needed so that it ends at the vertex.
    if (end_flags[0] == 0) {
        if (end_flags[1] == 0) reverse_pcurve(&b);
        pull_points(b, gap, true);
        r = join_pcurves(b, a, &joined);
    } else {
        // Here the second curve follows, so it has to start at the vertex.
        if (end_flags[1] == 1) reverse_pcurve(&b);
        pull_points(b, gap, false);
        r = join_pcurves(a, b, &joined);
    }
    free_pcurve(&a);
    free_pcurve(&b);
    if (r != 0 || !joined) {
        if (debug_on()) print_progress_info("vertex %d join curve failed\n", vertex_id);
        free_pcurve(&joined);
        return 0;
    }
    // Topology changes after the joined curve is ready; until then each failure can simply drop
    // the copies.
    if (!remove_second_edge(gco_data, e1, vertex_id)) {
        free_pcurve(&joined);
        return 0;
    }
    // The new curve takes over the old record, so the curve id held by e0 stays valid.
    free_entity_data(gco_data, curves[0]);
    gco_data[curves[0]].entity = joined;
    if (debug_on()) print_progress_info("vertex %d merge edges successful\n", vertex_id);
    delete_record(gco_data, e1);
    delete_record(gco_data, vertex_id);
    // Must come after the new curve is in its record, since the uv curves are generated from it.
    remake_uv_curves(gco_data, e0, curves[0], tolerance);
    return 0;
}

// Stretches the first string to the far end of the second, provided the vertex lies close enough
// to the straight line between the two far ends. -1 means the strings don't qualify and nothing
// was changed.
int join_string_edges(Gco_data *gco_data, int vertex_id, const int *curves, const int *end_flags, double tolerance)
{
    const Gco_vertex *v = vertex(gco_data, vertex_id);
    Gco_string *s0 = get<Gco_string>(gco_data, curves[0], 3), *s1 = get<Gco_string>(gco_data, curves[1], 3);
    if (!v || v->ncurves != 2 || !s0 || !s1) return -1;
    const int e0 = v->edgelist[0], e1 = v->edgelist[1];
    double l0[6], l1[6], d0[3], d1[3];
    if (get_string_line(s0, l0, d0) != 0 || get_string_line(s1, l1, d1) != 0) return -1;
    // A flag of 1 puts the vertex at the string's end, so the far point is its start, the first
    // three values.
    const double *far0 = end_flags[0] ? l0 : l0 + 3, *near0 = end_flags[0] ? l0 + 3 : l0;
    const double *far1 = end_flags[1] ? l1 : l1 + 3;
    double dir[3] = {far1[0] - far0[0], far1[1] - far0[1], far1[2] - far0[2]};
    // Fails when the far ends coincide, as there is no line to test against.
    if (vec3_make_unit(dir) != 0) return -1;
    const double along[3] = {far0[0] + dir[0], far0[1] + dir[1], far0[2] + dir[2]};
    double foot[3], t = 0.0, d = 0.0;
    project_point_to_line(far0, along, near0, 3, foot, &t, &d);
    // For far ends (0, 0, 0) and (2, 0, 0) and a near end (1, 0.001, 0) the distance is 0.001,
    // which passes with a tolerance of 0.01.
    if (d > tolerance) return -1;
    const double end_point[3] = {far1[0], far1[1], far1[2]};
    if (!remove_second_edge(gco_data, e1, vertex_id)) return 0;
    // The string's vertex end moves to the far point; its other end stays, so its direction along
    // e0 is kept.
    set_string_end_point(s0, end_point, end_flags[0]);
    if (debug_on()) print_progress_info("vertex %d merge edges successful\n", vertex_id);
    delete_record(gco_data, e1);
    delete_record(gco_data, vertex_id);
    delete_record(gco_data, curves[1]);
    remake_uv_curves(gco_data, e0, curves[0], tolerance);
    return 0;
}

// Tries each listed vertex and skips those that fail a test. The result is 0 in every case; failed
// joins show up in the debug output alone.
int join_curves_at_vertices(GCO_block_struct *block, int nvertices, const int *vertices, double tolerance)
{
    for (int i = 0; i < nvertices; ++i) {
        Gco_data *g = block->gco_data;
        const int v = vertices[i];
        const Gco_vertex *vx = vertex(g, v);
        if (!vx || vx->ncurves != 2) continue;
        const int e0 = vx->edgelist[0], e1 = vx->edgelist[1];
        const Gco_edge *a = edge(g, e0), *b = edge(g, e1);
        // An edge that meets itself at the vertex is a closed one, with no second edge to join.
        if (!a || !b || e0 == e1 || a->nface != b->nface) continue;
        // Sorting makes the comparison independent of the order in which an edge lists its faces:
        // {7, 4} and {4, 7} both give (4, 7). An edge with one face repeats it.
        const int fa[2] = {std::min(a->faceid[0], a->nface > 1 ? a->faceid[1] : a->faceid[0]),
                           std::max(a->faceid[0], a->nface > 1 ? a->faceid[1] : a->faceid[0])};
        const int fb[2] = {std::min(b->faceid[0], b->nface > 1 ? b->faceid[1] : b->faceid[0]),
                           std::max(b->faceid[0], b->nface > 1 ? b->faceid[1] : b->faceid[0])};
        if (fa[0] != fb[0] || fa[1] != fb[1]) continue;
        const int curves[2] = {a->curvid, b->curvid};
        const int flags[2] = {a->vertid[0] != v ? 1 : 0, b->vertid[0] != v ? 1 : 0};
        double params[2], tangents[2][3];
        bool ok = true;
        for (int k = 0; k < 2 && ok; ++k) {
            double foot[3], d = 0.0, pd[6];
            const Gco_edge *e = k == 0 ? a : b;
            ok = project_point_to_curve_fixed_tol(g, curves[k], vx->org, foot, &params[k], &d) == 0 &&
                 eval_curve_derivs(g, curves[k], 1, &params[k], 0, pd) == 0;
            if (!ok) break;
            // Both tangents are turned to point away from the vertex, so a smooth continuation
            // gives a dot product near -1.
            const double sign = e->vertid[1] == v ? -1.0 : 1.0;
            for (int c = 0; c < 3; ++c) tangents[k][c] = sign * pd[3 + c];
        }
        if (!ok) continue;
        double dot = 0.0;
        if (vec3_make_unit(tangents[0]) == 0 && vec3_make_unit(tangents[1]) == 0) {
            vec3_dot(tangents[0], tangents[1], &dot);
            // The test bounds 1 - cos of the bend: 0.0025 allows about 4 degrees between two
            // faces, 0.0004 about 1.6 degrees otherwise.
            const double limit = a->nface == 2 ? 0.0025 : 0.0004;
            if (std::fabs(-dot - 1.0) > limit) continue;
        }
        bool beside_ok = true;
        for (int k = 0; k < a->nface && k < 2 && beside_ok; ++k)
            if (const Gco_face *f = face(g, a->faceid[k])) beside_ok = neighbour_slot_is_edge(f, e0, flags[0] == 0);
        if (!beside_ok) continue;
        if (debug_on()) print_progress_info("vertex %d edges %d %d curves match dot %f\n", v, e0, e1, -dot);
        const int t0 = type_of(g, curves[0]), t1 = type_of(g, curves[1]);
        if (t0 == 6 && t1 == 6 && get<Gco_pcurve>(g, curves[0], 6)->degree == get<Gco_pcurve>(g, curves[1], 6)->degree) {
            if (join_pcurve_edges(g, v, curves, flags, params, tolerance) != 0 && debug_on())
                print_progress_info("vertex %d edges %d %d pcurve join failure \n", v, e0, e1);
        } else if (t0 == 3 && t1 == 3) {
            if (join_string_edges(g, v, curves, flags, tolerance) != 0 && debug_on())
                print_progress_info("vertex %d edges %d %d string join failure \n", v, e0, e1);
        }
    }
    return 0;
}
