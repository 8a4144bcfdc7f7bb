// Loops of a CATIA V4 face: the GCO face made from the loop table and the
// edge records the face reader left, its loops oriented, its edge records
// turned into edges and one vertex per edge, each reconciled with the ends
// of its curves. Also the repairs that run on a finished face: removal of
// degenerate rows and columns of its base surface, and, for a face read on
// its own, the splitting of one-edge loops and the filling of degenerate
// loop entries with real edges.
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_read_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/brep.h"
#include "brep/face_geometry.h"
#include "brep/output_prep.h"
#include "brep/segment_tree.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_faces_internal.h"
#include "catia4/read/cat_model.h"
#include "gco/attributes.h"
#include "gco/dumps.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "platform/platform.h"
#include "runtime/progress.h"

using cat_faces::dist2;
using cat_faces::mm;
using cat_faces::slot_as;
using cat_faces::slot_type;

namespace {

// Attribute code that raise_vertex_tol looks for on a vertex. The first value of that attribute is
// the distance it raises.
constexpr int VERTEX_TOL_CODE = 5002;
// At this debug level a partly degenerate surface leaves translator_options.read_errors as it was;
// at other levels it is set to 1.
constexpr int DEBUG_KEEP_READ_ERRORS = 200;

// A face without an owning solid (negative slot) cannot be let through, whatever the setting. With
// a solid, the environment value has to be exactly READ_FACE; build_face_loops then keeps a face
// with bad directions or curves instead of giving it up.
bool face_failure_allowed(int solid)
{
    if (solid < 0) return false;
    const char *value = cat_read_state.env.allow_face_failure.get();
    return value && std::strcmp(value, "READ_FACE") == 0;
}

// Slot of the 3D curve that a uv curve stands for. build_face_loops takes 0 as the mark of a
// degenerate entry, one that has no curve in space.
int uv_curve_of(const Gco_pcurve *c)
{
    int surface = 0, curve = 0;
    get_edge_uv_ids(c, &surface, &curve);
    return curve;
}

int uv_surface_of(const Gco_pcurve *c)
{
    int surface = 0, curve = 0;
    get_edge_uv_ids(c, &surface, &curve);
    return surface;
}

Gco_entity_header *new_header(int type, int layer)
{
    return static_cast<Gco_entity_header *>(
        create_entity_header(600, type, layer, static_cast<int>('m'), static_cast<int>('y'), static_cast<int>('y'),
                             static_cast<int>('g')));
}

// The loops lie back to back in edgeptr, direction and edgecurve, so the sum of nedges is also the
// end of the used part of those arrays.
int total_entries(const Gco_face *face)
{
    int total = 0;
    for (int l = 0; l < face->ndom; ++l) total += face->nedges[l];
    return total;
}

// Gives the face's entries back to their records' owners before the face
// is freed: the records lose their pointer to the uv curve the face owns.
void release_face(Gco_face *face, Gco_data *gco_data, int *gco_ids, bool clear_map)
{
    const int total = total_entries(face);
    for (int k = 0; k < total; ++k) {
        const int e = face->edgeptr[k];
        if (e <= 0) continue;
        Gco_data &record = gco_data[e];
        // Until create_face_edges runs, a record and the face hold the same uv curve. free_face
        // would leave the record with a dangling pointer, so it is cleared here; a record that
        // already holds something else is left alone.
        if (slot_type(gco_data, e) == GCO_EDGE && record.entity == face->edgecurve[k]) record.entity = nullptr;
        if (clear_map && record.he_id > 0) gco_ids[record.he_id] = -1;
    }
    free_face(&face);
}

void help_desk_request(void)
{
    print_progress_error("Error: Degenerate face found with no external edges\n");
    print_progress_error("Please report this model to your translator support contact\n");
    print_progress_error("with the progress file of this run.\n");
}

// Removes entry k of the flat arrays; the loop holding it loses one.
void remove_entry(Gco_face *face, int k)
{
    const int total = total_entries(face);
    // Finds the loop by running totals: with nedges 3 and 4, entry 5 is past the first 3, so start
    // becomes 3 and loop 1. k has to be below the total, or no loop would own it.
    int loop = 0, start = 0;
    while (loop < face->ndom && k >= start + face->nedges[loop]) start += face->nedges[loop++];
    for (int j = k; j + 1 < total; ++j) {
        face->edgeptr[j] = face->edgeptr[j + 1];
        face->direction[j] = face->direction[j + 1];
        face->edgecurve[j] = face->edgecurve[j + 1];
    }
    // After the shift the last two places hold the same uv curve. Clearing the spare one leaves a
    // single owner, so the curve is not freed twice.
    face->edgecurve[total - 1] = nullptr;
    face->edgeptr[total - 1] = 0;
    // The count drops last because both the total and the search for the loop rely on the old
    // counts.
    --face->nedges[loop];
}

// Drops loops left without entries (the arrays hold no place for them).
void drop_empty_loops(Gco_face *face)
{
    // Counts 0, 3, 0, 2 become 3, 2 with ndom 2. The flat arrays need no change, since an empty
    // loop has no entries in them.
    int kept = 0;
    for (int l = 0; l < face->ndom; ++l)
        if (face->nedges[l] > 0) face->nedges[kept++] = face->nedges[l];
    face->ndom = kept;
}

// The point of a curve at normalised 0 or 1.
int curve_end_point(Gco_data *gco_data, int curve, double at, double point[3])
{
    return eval_curve_points(gco_data, curve, 1, &at, 1, point);
}

// Moves a curve's end (start or end) by delta: a string's end point, a
// pcurve's end pole and its neighbour. Conics stay.
void move_curve_end(Gco_data *gco_data, int curve, bool start, const double delta[3])
{
    if (slot_type(gco_data, curve) == GCO_STRING) {
        auto *s = static_cast<Gco_string *>(gco_data[curve].entity);
        if (!s || s->nsections < 1) return;
        // The curve's start is in its first section and its end in the last one, so a string of
        // several sections is moved at its outer points.
        Gco_string_section &sec = start ? s->sections[0] : s->sections[s->nsections - 1];
        if (sec.npoints < 1) return;
        double *p = start ? sec.points : sec.points + 3 * (sec.npoints - 1);
        for (int k = 0; k < 3; ++k) p[k] += delta[k];
    } else if (slot_type(gco_data, curve) == GCO_PCURVE) {
        auto *c = static_cast<Gco_pcurve *>(gco_data[curve].entity);
        if (!c || c->npoints < 1) return;
        const int end = start ? 0 : c->npoints - 1;
        // Moving the neighbouring pole by the same delta keeps the direction from the end pole to
        // it, and with it the end tangent. The fourth value of the pole is left as it is.
        const int near = start ? 1 : c->npoints - 2;
        for (int k = 0; k < 3; ++k) c->points[4 * end + k] += delta[k];
        // With two poles the neighbour is the opposite end of the curve, which belongs to another
        // vertex and must not move.
        if (c->npoints > 2)
            for (int k = 0; k < 3; ++k) c->points[4 * near + k] += delta[k];
    }
}

// Raises the stored tolerance to gap and does not lower it. A vertex without the attribute, or
// with one that does not hold doubles, is left unchanged.
void raise_vertex_tol(Gco_data *gco_data, int vertex, double gap)
{
    int position = -1;
    if (find_attribute(gco_data, vertex, VERTEX_TOL_CODE, &position) != 0) return;
    int code = 0, type = 0, count = 0;
    if (get_attribute_info(gco_data, vertex, position, &code, &type, &count) != 0 || type != 'd' || count < 1) return;
    // The whole value list is read although one value changes, because the setter writes the list
    // back with its full count.
    std::vector<double> values(static_cast<size_t>(count));
    int n = count;
    if (get_double_attribute_values(gco_data, vertex, position, &n, values.data()) != 0) return;
    if (values[0] < gap) {
        values[0] = gap;
        set_double_attribute_values(gco_data, vertex, position, n, values.data());
    }
}

// A few entries on the stack, more on the heap: a vertex almost always has
// a handful of edges, and its reconciliation runs for every vertex.
template <typename T, size_t N> struct Small_buffer {
    // data points into the object itself while n fits in N, so a copy would point at the storage
    // of the object it was copied from. With N 16, a count of 16 stays in fixed and 17 goes to the
    // heap. The fixed entries start uninitialised.
    T fixed[N];
    std::vector<T> heap;
    T *data;
    explicit Small_buffer(size_t n) : data(fixed)
    {
        if (n > N) {
            heap.resize(n);
            data = heap.data();
        }
    }
    T &operator[](size_t i) { return data[i]; }
};

// One curve end at a vertex: the slots of the edge and its curve, whether the vertex is the edge's
// vertid[0], and the parameter, distance and foot of the vertex on the curve.
struct Vertex_curve {
    int edge, curve;
    bool at_start;
    double t, d, foot[3];
};

// Foot, parameter and distance of a point on a curve: projection, or the
// pcurve extended to it.
bool project_onto(Gco_data *gco_data, int curve, const double p[3], double *t, double *d, double foot[3])
{
    // Projection comes first. When it fails, the pcurve is extended to p, and p itself then serves
    // as the foot.
    if (project_point_to_curve_fixed_tol(gco_data, curve, p, foot, t, d) == 0) return true;
    if (extend_pcurve_to_point(gco_data, curve, p, t, d) != 0) return false;
    std::copy(p, p + 3, foot);
    return true;
}

// Largest distance of point to the curves, its feet and parameters; false
// when some curve is farther than limit.
bool measure_point(Gco_data *gco_data, const Vertex_curve *curves, int nc, const double p[3], double limit,
                   double *largest, double *params, char *ok, double box[6])
{
    *largest = 0.0;
    // A curve beyond the limit does not end the loop: the caller still needs the parameters for
    // cutting and the box of the feet to form its second candidate point.
    bool worse = false;
    // The box starts as the point itself, so its centre is defined even when no projection
    // succeeds.
    for (int k = 0; k < 3; ++k) box[k] = box[k + 3] = p[k];
    for (int i = 0; i < nc; ++i) {
        double foot[3], t = 0.0, d = 0.0;
        // A curve that cannot be projected is marked and left out of the limit, the largest
        // distance and the box. cut_all later skips it by the same mark.
        ok[i] = project_point_to_curve_fixed_tol(gco_data, curves[i].curve, p, foot, &t, &d) == 0;
        if (!ok[i]) continue;
        params[i] = t;
        if (d > limit) worse = true;
        *largest = std::max(*largest, d);
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], foot[k]);
            box[k + 3] = std::max(box[k + 3], foot[k]);
        }
    }
    return !worse;
}

}  // namespace

// ---- vertices ---------------------------------------------------------------------------------

int reconcile_vertex_curves(Gco_data *gco_data, int vertex, double tol)
{
    // Measures the vertex against its curves, moves it if it lies too far off, then cuts the
    // curves at the parameters nearest to it. Returns the sum of the cut results, 0 when nothing
    // was cut, or -1 when the slot holds no vertex or a curve can be neither projected nor
    // extended.
    Gco_vertex *v = slot_as<Gco_vertex>(gco_data, vertex, GCO_VERTEX);
    if (!v) return -1;
    Small_buffer<Vertex_curve, 16> curves(static_cast<size_t>(std::max(v->ncurves, 0)));
    int nc = 0;
    double D = 0.0;
    for (int j = 0; j < v->ncurves; ++j) {
        Gco_edge *edge = slot_as<Gco_edge>(gco_data, v->edgelist[j], GCO_EDGE);
        // A curve closed at the vertex has both its ends here; a parameter
        // found for one end could cut the other, so it is left as it is.
        if (!edge || (edge->vertid[0] == vertex && edge->vertid[1] == vertex)) continue;
        // at_start records which end of the curve is at this vertex, since the cut has to be
        // applied to that end and must leave the other alone.
        Vertex_curve c{v->edgelist[j], edge->curvid, edge->vertid[0] == vertex, 0.0, 0.0, {0, 0, 0}};
        if (!project_onto(gco_data, c.curve, v->org, &c.t, &c.d, c.foot)) return -1;
        // D is the worst distance from the vertex to its curves. It decides whether the vertex may
        // stay and is the bound that a new position has to meet.
        D = std::max(D, c.d);
        curves[nc++] = c;
    }
    int sum = 0;
    // Cuts the curves at one set of parameters, passing 0 for a curve that starts at the vertex
    // and 1 for one that ends there. Without an ok array no curve is skipped.
    auto cut_all = [&](const double *params, const char *ok) {
        for (int i = 0; i < nc; ++i)
            if (!ok || ok[i]) sum += cut_curve_at_param(gco_data, curves[i].curve, params[i], curves[i].at_start ? 0 : 1);
    };
    Small_buffer<double, 16> own(static_cast<size_t>(nc));
    // The parameters of the original position are kept apart, as they are used both when the
    // vertex is close enough and when no better point is found.
    for (int i = 0; i < nc; ++i) own[i] = curves[i].t;
    // With tol 0.0001 a worst distance up to 0.00009 leaves the vertex where it is, and the curves
    // are cut at their own feet.
    if (!(D > 0.9 * tol)) {
        cut_all(own.data, nullptr);
        return sum;
    }
    // Off its curves: the mean of the pairwise meeting points of the curves
    // that bound a common face.
    double acc[3] = {0.0, 0.0, 0.0};
    int counted = 0;
    // Takes curve i and, for up to two of its faces, the first later curve on the same face.
    // Looking at later curves keeps a pair from being counted again in reverse. At a corner with
    // curves on faces AB, AC and BC this finds pairs 0-1, 0-2 and 1-2, so counted is 3.
    for (int i = 0; i < nc; ++i) {
        double di[6];
        // The evaluation fills the position in values 0 to 2 and the tangent in 3 to 5. A curve
        // that cannot be evaluated adds no meeting point but is still cut later.
        if (eval_curve_derivs(gco_data, curves[i].curve, 1, &curves[i].t, 0, di) != 0) continue;
        Gco_edge *ei = static_cast<Gco_edge *>(gco_data[curves[i].edge].entity);
        for (int f = 0; f < std::min(ei->nface, 2); ++f) {
            int j = i + 1;
            for (; j < nc; ++j) {
                Gco_edge *ej = static_cast<Gco_edge *>(gco_data[curves[j].edge].entity);
                if (ej->faceid[0] == ei->faceid[f] || (ej->nface > 1 && ej->faceid[1] == ei->faceid[f])) break;
            }
            if (j >= nc) continue;
            double dj[6];
            if (eval_curve_derivs(gco_data, curves[j].curve, 1, &curves[j].t, 0, dj) != 0) continue;
            // Default meeting point: halfway between the two curves at their current parameters.
            // It stays in use when the curves run nearly parallel or the intersection fails.
            double point[3] = {0.5 * (di[0] + dj[0]), 0.5 * (di[1] + dj[1]), 0.5 * (di[2] + dj[2])};
            double ti[3] = {di[3], di[4], di[5]}, tj[3] = {dj[3], dj[4], dj[5]};
            vec3_make_unit(ti);
            vec3_make_unit(tj);
            const double cosine = ti[0] * tj[0] + ti[1] * tj[1] + ti[2] * tj[2];
            // Below 0.9 the tangents differ by more than about 26 degrees, so the crossing is well
            // defined. For flatter angles a small error in the curves would shift the intersection
            // far along them.
            if (std::fabs(cosine) < 0.9) {
                // x enters the intersection holding the midpoint, so the search begins near the
                // vertex rather than at some other crossing of the two curves.
                double x[3] = {point[0], point[1], point[2]}, param = 0.0;
                const int ta = slot_type(gco_data, curves[i].curve), tb = slot_type(gco_data, curves[j].curve);
                if (intersect_curve_with_curve(gco_data[curves[i].curve].entity, ta, gco_data[curves[j].curve].entity, tb,
                                               x, tol, &param) == 0) {
                    double foot[3], t = 0.0, d = 0.0;
                    // Averaging with the foot on the second curve puts the point midway between
                    // both curves when they miss each other slightly. If this projection fails,
                    // the intersection point is used as it is.
                    if (project_point_to_curve_fixed_tol(gco_data, curves[j].curve, x, foot, &t, &d) == 0)
                        for (int k = 0; k < 3; ++k) x[k] = 0.5 * (x[k] + foot[k]);
                    std::copy(x, x + 3, point);
                }
            }
            for (int k = 0; k < 3; ++k) acc[k] += point[k];
            ++counted;
        }
    }
    // Without a usable pair there is no candidate point, so the vertex, its tolerance and the
    // curves keep their state.
    if (counted == 0) return 0;
    const double A[3] = {acc[0] / counted, acc[1] / counted, acc[2] / counted};
    // Both candidates keep their own parameters and marks, because which of them is used is
    // decided after both have been measured.
    Small_buffer<double, 16> pa(static_cast<size_t>(nc)), pb(static_cast<size_t>(nc));
    Small_buffer<char, 16> oka(static_cast<size_t>(nc)), okb(static_cast<size_t>(nc));
    double DA = 0.0, DB = 0.0, box[6];
    const bool a_ok = measure_point(gco_data, curves.data, nc, A, D, &DA, pa.data, oka.data, box);
    // A is the mean of the meeting points; B is the centre of the box around A and its feet. B
    // evens out the extremes, where the mean can lean towards a side with more pairs.
    const double B[3] = {0.5 * (box[0] + box[3]), 0.5 * (box[1] + box[4]), 0.5 * (box[2] + box[5])};
    double box_b[6];
    // B has to be no worse than A and no worse than the original. With D 0.004 and DA 0.003, B is
    // taken up to 0.003, otherwise A. With DA 0.006, B is taken up to 0.004, otherwise the vertex
    // stays and its tolerance is raised to D.
    const bool b_ok = measure_point(gco_data, curves.data, nc, B, std::min(DA, D), &DB, pb.data, okb.data, box_b);
    if (b_ok) {
        std::copy(B, B + 3, v->org);
        cut_all(pb.data, okb.data);
        raise_vertex_tol(gco_data, vertex, DB);
    } else if (!a_ok) {
        cut_all(own.data, nullptr);
        raise_vertex_tol(gco_data, vertex, D);
    } else {
        std::copy(A, A + 3, v->org);
        cut_all(pa.data, oka.data);
        raise_vertex_tol(gco_data, vertex, DA);
    }
    return sum;
}

// Reconciles the vertex, then closes the gaps that remain by moving the curve ends to their common
// mean. The result of the first step is not needed: the ends are evaluated afresh whether or not
// curves were cut. The vertex position itself is not set to the mean.
void settle_vertex(Gco_data *gco_data, int vertex)
{
    reconcile_vertex_curves(gco_data, vertex, 0.0001);
    Gco_vertex *v = slot_as<Gco_vertex>(gco_data, vertex, GCO_VERTEX);
    if (!v || v->ncurves < 1) return;
    // Three coordinates per curve, so 48 values cover the same 16 curves as the other small
    // buffers.
    Small_buffer<double, 48> ends(3 * static_cast<size_t>(v->ncurves));
    Small_buffer<char, 16> at_start(static_cast<size_t>(v->ncurves));
    for (int j = 0; j < v->ncurves; ++j) {
        Gco_edge *edge = slot_as<Gco_edge>(gco_data, v->edgelist[j], GCO_EDGE);
        // The ends are gathered completely before one is moved. A missing edge, an edge that does
        // not name this vertex or a failed evaluation therefore returns with no end shifted.
        if (!edge) return;
        if (edge->vertid[0] == vertex)
            at_start[j] = 1;
        else if (edge->vertid[1] == vertex)
            at_start[j] = 0;
        else
            return;
        if (slot_type(gco_data, edge->curvid) == GCO_PCURVE) {
            auto **c = reinterpret_cast<Gco_pcurve **>(&gco_data[edge->curvid].entity);
            // move_curve_end shifts end poles, so a pcurve with a pending trim is trimmed first;
            // otherwise its outer poles would not belong to the ends measured here. Passing the
            // address of the slot's pointer lets the trim replace the curve.
            if ((*c)->trim == 1) trim_pcurve(c);
        }
        if (curve_end_point(gco_data, edge->curvid, at_start[j] ? 0.0 : 1.0, &ends[3 * j]) != 0) return;
    }
    // Two ends at x 1.0 and 1.2 give a mean of 1.1, and the deltas below become +0.1 and -0.1.
    double mean[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < v->ncurves; ++j)
        for (int k = 0; k < 3; ++k) mean[k] += ends[3 * j + k] / v->ncurves;
    for (int j = 0; j < v->ncurves; ++j) {
        const auto *edge = static_cast<Gco_edge *>(gco_data[v->edgelist[j]].entity);
        const double delta[3] = {mean[0] - ends[3 * j], mean[1] - ends[3 * j + 1], mean[2] - ends[3 * j + 2]};
        move_curve_end(gco_data, edge->curvid, at_start[j] != 0, delta);
    }
}

// ---- the face --------------------------------------------------------------------------------------

int create_face_edges(int n, Gco_face *face, int face_id, Gco_data *gco_data)
{
    // Turns the records of the first n entries into edges of this face. A record's pointer to the
    // uv curve is overwritten, and the curve stays reachable through face->edgecurve. Has to run
    // once the degenerate entries are removed and before vertices are made.
    for (int k = 0; k < n; ++k) {
        const int e = face->edgeptr[k];
        if (e <= 0) continue;
        const int curve = uv_curve_of(face->edgecurve[k]);
        if (curve > 0) {
            // Both vertices are unknown at this point; build_face_loops fills them in while it
            // walks the loops.
            const int vertid[2] = {-1, -1};
            Gco_edge *edge = create_edge(2200, curve, 1, &face_id, vertid);
            gco_data[e].entity = edge;
        } else {
            gco_data[e].he_id = 0;
            // Entry 0 in edgeptr means a uv curve without an edge in space. The loop walk skips
            // such entries, and fill_degenerate_loop_edges looks for them.
            face->edgeptr[k] = 0;
        }
    }
    return 0;
}

int build_face_loops(const double *xmat, int *ngco, int layer, int solid, const int *edge_records,
                     Gco_data *gco_data, int *gco_ids)
{
    // Puts the face in slot *ngco and its vertices in the slots after it, then moves *ngco past
    // them. On a return of -1 *ngco is unchanged, and where a face had been made it is freed and
    // the map entries of its records are back at -1.
    const bool allowed = face_failure_allowed(solid);
    const int F = *ngco;
    // The first half-word is the number of loops, and half-word l is the number of edges in loop
    // l. Counts 4, 0, 3 give total 7 and ndom 2.
    const int nloops = xmat_half(xmat, 0);
    int total = 0, ndom = 0;
    for (int l = 1; l <= nloops; ++l) {
        const int n = xmat_half(xmat, l);
        if (n > 0) {
            total += n;
            ++ndom;
        }
    }
    // A face none of whose loops has an edge has no boundary to build.
    if (total < 1 || ndom < 1) {
        help_desk_request();
        return -1;
    }
    Gco_face *face = create_face(2100, solid, 0, ndom, 2 * total, 1);
    if (!face) return -1;
    // Empty loops are skipped when the counts are copied, so nedges lines up with edge_records,
    // which runs through the loops without gaps.
    for (int l = 1, d = 0; l <= nloops; ++l)
        if (xmat_half(xmat, l) > 0) face->nedges[d++] = xmat_half(xmat, l);
    for (int k = 0; k < total; ++k) {
        face->edgeptr[k] = edge_records[k];
        // The face and the record now share the uv curve. It is the face that frees it, so the
        // failure paths must detach the records first.
        face->edgecurve[k] = static_cast<Gco_pcurve *>(gco_data[edge_records[k]].entity);
    }
    // Entries without a 3D curve are degenerate: they leave the face.
    for (int k = total_entries(face) - 1; k >= 0; --k) {
        // The walk runs backwards: removing entry k shifts the later entries down, and going
        // forwards would step over the one that moves into its place.
        if (uv_curve_of(face->edgecurve[k]) != 0) continue;
        const int e = face->edgeptr[k];
        Gco_data &record = gco_data[e];
        // The map is reset when it still points to this record. Another record may stand for the
        // same element by now, and its entry has to survive.
        if (record.he_id > 0 && gco_ids[record.he_id] == e) gco_ids[record.he_id] = -1;
        record.he_id = -1;
        if (record.header) record.header->entity_type = 0;
        // The record lets go of the uv curve before it is freed. Type 0 in the header marks the
        // slot as empty.
        record.entity = nullptr;
        free_pcurve(&face->edgecurve[k]);
        remove_entry(face, k);
    }
    // Tested before the empty loops are dropped: with counts 0 and 3 the inner loop would move to
    // the front and hide that the outer boundary is gone. If failures are allowed, the face goes
    // on with the loops that still have edges.
    if (face->nedges[0] < 1) {
        help_desk_request();
        if (!allowed || total_entries(face) < 1) {
            release_face(face, gco_data, gco_ids, true);
            return -1;
        }
        drop_empty_loops(face);
    }
    drop_empty_loops(face);
    // Runs while the records still hold uv curves, so release_face can undo a failure. After
    // create_face_edges the records hold edges and need the longer clean-up below.
    if (check_face_loop_directions(face, gco_data) != 0 && !allowed) {
        release_face(face, gco_data, gco_ids, true);
        return -1;
    }
    // The surface is read from the first entry, which exists because a face without entries has
    // been turned away above.
    face->surfid = uv_surface_of(face->edgecurve[0]);
    if (face->surfid > 0 && gco_data[face->surfid].header) gco_data[face->surfid].header->usage = 'g';
    const int n = total_entries(face);
    create_face_edges(n, face, F, gco_data);

    // k is the next free vertex slot, and it runs on from one loop to the next.
    int k = F + 1;
    for (int l = 0, s = 0; l < face->ndom; s += face->nedges[l], ++l) {
        const int m = face->nedges[l];
        // The first vertex of a loop also touches the edge that closes it. That is the last entry,
        // or the one before it when the last is degenerate; 0 when neither gives an edge.
        int prev = face->edgeptr[s + m - 1] > 0 ? face->edgeptr[s + m - 1] : (m > 1 ? face->edgeptr[s + m - 2] : 0);
        int first_vertex = -1, last_edge = -1;
        for (int j = s; j < s + m; ++j) {
            const int e = face->edgeptr[j];
            if (e <= 0) continue;
            auto *edge = static_cast<Gco_edge *>(gco_data[e].entity);
            const int curve = edge ? edge->curvid : -1;
            double points[6];
            const double t[2] = {0.0, 1.0};
            if (edge && gco_data[curve].header) gco_data[curve].header->usage = 'g';
            if (!edge || eval_curve_points(gco_data, curve, 2, t, 1, points) != 0) {
                print_progress_error("Error: failure to evaluate curve %d\n", curve);
                if (!allowed) {
                    // Undoes the work so far: vertices F+1 to k-1 are freed, the edges are freed
                    // and their map entries reset, then the face goes with its uv curves. Slot F
                    // needs no clean-up because the face has not been put there yet.
                    for (int v = F + 1; v < k; ++v) {
                        auto *vertex = static_cast<Gco_vertex *>(gco_data[v].entity);
                        free_vertex(&vertex);
                        gco_data[v].entity = nullptr;
                    }
                    for (int q = 0; q < n; ++q) {
                        const int r = face->edgeptr[q];
                        if (r <= 0) continue;
                        if (gco_data[r].he_id > 0) gco_ids[gco_data[r].he_id] = -1;
                        auto *made = static_cast<Gco_edge *>(gco_data[r].entity);
                        if (slot_type(gco_data, r) == GCO_EDGE && made && made->gco_type == GCO_EDGE) free_edge(&made);
                        gco_data[r].entity = nullptr;
                    }
                    free_face(&face);
                    return -1;
                }
                // With failures allowed the edge stays in the face with its vertices at -1, and
                // prev still names the last edge that could be evaluated.
                continue;
            }
            const int direction = face->direction[j];
            const int edges[2] = {prev, e};
            // The vertex lies where the loop enters the edge: at the curve's start when the
            // direction is positive, otherwise at its end. It is listed with the edge before it
            // and this one.
            gco_data[k].entity = create_vertex(2300, direction > 0 ? points : points + 3, solid, 2, edges);
            // Vertex k+1 is assigned before it exists. With F 10 and directions +, -, +, edge 1
            // gets 11 and 12, edge 2 gets 13 and 12, and edge 3 gets 13 and 14.
            edge->vertid[0] = direction > 0 ? k : k + 1;
            edge->vertid[1] = direction > 0 ? k + 1 : k;
            if (first_vertex < 0) first_vertex = k;
            last_edge = j;
            prev = e;
            ++k;
        }
        if (last_edge >= 0) {
            auto *edge = static_cast<Gco_edge *>(gco_data[face->edgeptr[last_edge]].entity);
            // Closes the loop by replacing the k+1 given to the last edge with the first vertex,
            // so 14 becomes 11 in the example above. A loop of one edge ends up with the same
            // vertex at both ends.
            edge->vertid[face->direction[last_edge] > 0 ? 1 : 0] = first_vertex;
        }
    }
    gco_data[F].entity = face;
    gco_data[F].he_id = 0;
    gco_data[F].header = new_header(GCO_FACE, layer);
    for (int v = F + 1; v < k; ++v) {
        gco_data[v].he_id = 0;
        // The header goes in before settle_vertex, which looks the slot up by its type.
        gco_data[v].header = new_header(GCO_VERTEX, layer);
        // Settling waits until the loops are closed, since it matches vertices against the edges'
        // vertid, and a last edge would still name a vertex that is not its own. The curves may be
        // moved or cut here.
        settle_vertex(gco_data, v);
    }
    *ngco = k;
    return 0;
}

// ---- surface degeneracy ----------------------------------------------------------------------------

void remove_degenerate_psurface_bands(Gco_psurface *ps, double tol)
{
    // Removes bands at the borders of a surface where degree+1 rows or columns of poles fall
    // together, which means a whole span has no width. The first column or row is tested with tol,
    // the others with this wider limit.
    const double a = 1.5 * tol;
    // A round removes at most one band and then measures again, because trimming changes the sizes
    // and knots. 64 bounds the repetition.
    for (int round = 0; round < 64; ++round) {
        if (!ps || ps->type != 'n' || !ps->rows || ps->nrows < 1 || ps->ncols < 1) return;
        const int nr = ps->nrows, nc = ps->ncols, du = ps->degree_u, dv = ps->degree_v;
        auto P = [ps](int r, int c) { return ps->rows[r] + 4 * c; };
        // Compares coordinate by coordinate, so t is half the side of a box around q and not a
        // distance.
        auto same = [&](const double *p, const double *q, double t) {
            return std::fabs(p[0] - q[0]) <= t && std::fabs(p[1] - q[1]) <= t && std::fabs(p[2] - q[2]) <= t;
        };
        // Rows from..to (step) coincide with row `anchor` in column c.
        auto rows_at = [&](int anchor, int from, int step, int count, int c, double t) {
            for (int i = 0; i < count; ++i)
                if (!same(P(from + i * step, c), P(anchor, c), t)) return false;
            return true;
        };
        auto cols_at = [&](int anchor, int from, int step, int count, int r, double t) {
            for (int i = 0; i < count; ++i)
                if (!same(P(r, from + i * step), P(r, anchor), t)) return false;
            return true;
        };
        auto partial = [&](const char *side, int number) {
            // Reached when a band collapses on one side of the surface but not across it, or when
            // the trim fails. The surface is marked and left, since cutting the band would remove
            // real area.
            print_progress_info("Surface partial degeneracy located\n");
            ps->pdegen = PDEGEN_PARTIAL;
            if (cat_debug_level > 0) {
                print_progress_debug("   %s %d\n", side, number);
                print_gco_psurface(ps);
            }
            if (cat_debug_level != DEBUG_KEEP_READ_ERRORS) translator_options.read_errors = 1;
        };
        // Knot counts in the convention without an extra knot at the ends: 6 rows of degree 3 have
        // 8 knots.
        const int nvk = nr + dv - 1, nuk = nc + du - 1;
        bool trimmed = false;
        // There have to be more rows than one span needs. With degree 3 and 4 rows the band would
        // be the whole surface, and nothing would be left after the trim.
        if (dv + 1 < nr && ps->vknots) {
            if (rows_at(0, 1, 1, dv, 0, tol)) {
                bool all = true;
                for (int c = 1; c < nc && all; ++c) all = rows_at(0, 1, 1, dv, c, a);
                // The kept range begins after the first span. With 6 rows of degree 3 it runs from
                // vknots[3] to vknots[7]; index 2 is where the collapsed span begins.
                const double lo = ps->vknots[std::min(dv, nvk - 1)], hi = ps->vknots[nvk - 1];
                // Trims when the band collapses in the other columns too and a parameter range
                // above 1e-4 remains. The row count has to drop, or the next round would find the
                // same band again.
                if (all && hi - lo > 1e-4 && trim_psurface_v(ps, lo, hi) == 0 && ps->nrows < nr)
                    trimmed = true;
                else
                    return partial("Row", 1);
            } else if (rows_at(nr - 1, nr - 2, -1, dv, 0, tol)) {
                bool all = true;
                for (int c = 1; c < nc && all; ++c) all = rows_at(nr - 1, nr - 2, -1, dv, c, a);
                // At the far end the last span is cut off: with 6 rows of degree 3 the range is
                // vknots[0] to vknots[4], and the collapsed span lies between indices 4 and 5.
                const double lo = ps->vknots[0], hi = ps->vknots[std::max(0, nr - 2)];
                if (all && hi - lo > 1e-4 && trim_psurface_v(ps, lo, hi) == 0 && ps->nrows < nr)
                    trimmed = true;
                else
                    return partial("Row", nr - 2);
            } else if (rows_at(0, 1, 1, dv, nc - 1, tol)) {
                // The band collapses at the last column but did not at the first, so it narrows to
                // a point on one side and cannot be trimmed away.
                return partial("Row", 1);
            } else if (rows_at(nr - 1, nr - 2, -1, dv, nc - 1, tol)) {
                return partial("Row", nr - 2);
            }
        }
        // Starts over after a row trim, as the sizes read at the top of the round no longer hold.
        if (trimmed) continue;
        // The same tests with rows and columns exchanged, made once the rows gave nothing to trim.
        if (du + 1 < nc && ps->uknots) {
            if (cols_at(0, 1, 1, du, 0, tol)) {
                bool all = true;
                for (int r = 1; r < nr && all; ++r) all = cols_at(0, 1, 1, du, r, a);
                const double lo = ps->uknots[std::min(du, nuk - 1)], hi = ps->uknots[nuk - 1];
                if (all && hi - lo > 1e-4 && trim_psurface_u(ps, lo, hi) == 0 && ps->ncols < nc)
                    trimmed = true;
                else
                    return partial("Col", 1);
            } else if (cols_at(nc - 1, nc - 2, -1, du, 0, tol)) {
                bool all = true;
                for (int r = 1; r < nr && all; ++r) all = cols_at(nc - 1, nc - 2, -1, du, r, a);
                const double lo = ps->uknots[0], hi = ps->uknots[std::max(0, nc - 2)];
                if (all && hi - lo > 1e-4 && trim_psurface_u(ps, lo, hi) == 0 && ps->ncols < nc)
                    trimmed = true;
                else
                    return partial("Col", nc - 2);
            } else if (cols_at(0, 1, 1, du, nr - 1, tol)) {
                return partial("Col", 1);
            } else if (cols_at(nc - 1, nc - 2, -1, du, nr - 1, tol)) {
                return partial("Col", nc - 2);
            }
        }
        if (!trimmed) return;
    }
}

// Trims collapsed border bands off the face's base surface and renews the edge data that depended
// on it. Partial degeneracy is recorded as an attribute on the surface; pdegen itself serves as a
// flag between the two functions and is back at 0 afterwards.
void fix_face_surface_degeneracy(Gco_data *gco_data, int face_id, double tol)
{
    Gco_face *face = slot_as<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return;
    Gco_psurface *ps = slot_as<Gco_psurface>(gco_data, face->surfid, GCO_PSURFACE);
    if (!ps || ps->type != 'n') return;
    // The sizes before the trim are kept because the trim reports nothing itself: a changed count
    // is what shows that the surface was altered.
    const int rows = ps->nrows, cols = ps->ncols;
    ps->pdegen = 0;
    remove_degenerate_psurface_bands(ps, tol);
    if (ps->pdegen == PDEGEN_PARTIAL) {
        int position = 0;
        // An existing attribute is left, so a surface handled more than once does not collect
        // duplicates.
        if (find_attribute(gco_data, face->surfid, ATTR_PDEGEN, &position) != 0)
            add_int_attribute(gco_data, face->surfid, ATTR_PDEGEN, "PDEGEN", PDEGEN_PARTIAL);
    }
    ps->pdegen = 0;
    if (ps->ncols != cols) print_progress_info("Surface degenerate columns have been removed\n");
    if (ps->nrows != rows) print_progress_info("Surface degenerate rows have been removed\n");
    // The uv curves were made for the old surface, so a trimmed one needs them regenerated. A
    // failure is printed, but the face is kept.
    if ((ps->ncols != cols || ps->nrows != rows) && total_entries(face) > 0 && face->edgecurve &&
        regenerate_face_edge_data(gco_data, face_id, tol, 0) != 0)
        print_progress_error("Error in reprocessing edge curves have surface fix\n");
}

// ---- repairs of a face read on its own --------------------------------------------------------

int find_uv_param_of_point(Gco_data *gco_data, int surface, Gco_pcurve *c, const double P[3], double *s)
{
    // Finds the parameter on uv curve c whose surface point is nearest to P: the curve is sampled,
    // the three samples around the best one are taken, and the position is refined on chords
    // between them. Returns -1 when the curve has no usable knots or an evaluation fails.
    if (!c || !c->knots || c->degree < 1) return -1;
    int nbreaks = 0;
    double *breaks = nullptr;
    if (get_knot_breakpoints(c->knots, c->npoints + c->degree - 1, c->degree, &nbreaks, &breaks) != 0 || nbreaks < 2) {
        std::free(breaks);
        return -1;
    }
    // Five samples per knot span plus the final end: breakpoints 0, 1, 2 give 11 samples at steps
    // of 0.2.
    const int count = 5 * (nbreaks - 1) + 1;
    std::vector<double> t(static_cast<size_t>(count)), uvw(3 * static_cast<size_t>(count)),
        q(3 * static_cast<size_t>(count)), uv(2 * static_cast<size_t>(count));
    for (int i = 0; i + 1 < nbreaks; ++i)
        for (int j = 0; j < 5; ++j) t[5 * i + j] = breaks[i] + (breaks[i + 1] - breaks[i]) * j / 5.0;
    t[count - 1] = breaks[nbreaks - 1];
    std::free(breaks);
    // The first sampling and the search steps report a failed surface
    // evaluation with texts of their own.
    auto surface_at = [&](const double *params, int n, double *out, const char *surface_failed) {
        std::vector<double> p(3 * static_cast<size_t>(n)), w(2 * static_cast<size_t>(n));
        if (eval_pcurve_points(c, n, params, 0, p.data()) != 0) {
            print_progress_error("Error: in evaluation of face edge curve points\n");
            return false;
        }
        for (int i = 0; i < n; ++i) {
            // The curve evaluation gives three values per point while the surface takes u and v,
            // so the third is dropped.
            w[2 * i] = p[3 * i];
            w[2 * i + 1] = p[3 * i + 1];
        }
        if (eval_surface_points(gco_data, surface, n, w.data(), out) != 0) {
            print_progress_error("%s", surface_failed);
            return false;
        }
        return true;
    };
    if (!surface_at(t.data(), count, q.data(), "Eror in evaluation of surface points for face edge\n")) return -1;
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (dist2(&q[3 * i], P) < dist2(&q[3 * best], P)) best = i;
    // At the first or last sample there is no neighbour on one side, so the three samples are
    // taken inwards from that end. With 11 samples, best 0 starts at 0, best 10 at 8 and best 4 at
    // 3.
    const char kind = best == 0 ? 'F' : (best == count - 1 ? 'L' : 'M');
    const int b0 = kind == 'F' ? 0 : (kind == 'L' ? count - 3 : best - 1);
    if (count < 3) return -1;
    double t0 = t[b0], t1 = t[b0 + 1], t2 = t[b0 + 2];
    double Q0[3], Q1[3], Q2[3];
    std::copy(&q[3 * b0], &q[3 * b0] + 3, Q0);
    std::copy(&q[3 * b0 + 3], &q[3 * b0] + 6, Q1);
    std::copy(&q[3 * b0 + 6], &q[3 * b0] + 9, Q2);
    double p = t1, tnew = t1;
    auto dot = [](const double *a, const double *b, const double *c2, const double *d) {
        return (a[0] - b[0]) * (c2[0] - d[0]) + (a[1] - b[1]) * (c2[1] - d[1]) + (a[2] - b[2]) * (c2[2] - d[2]);
    };
    for (int step = 0; step < 15; ++step) {
        double den = 0.0;
        if (kind == 'F') {
            // Drops P perpendicularly onto the chord from Q0 to Q1 and carries the fraction over
            // to the parameter. With a chord of length 2 and a foot 0.5 along it, den is 4 and the
            // product 1, so tnew lies a quarter of the way from t0 to t1.
            den = dist2(Q1, Q0);
            // den is a squared length. When it is 1e-6 or less the points are too close to divide
            // by, and the parameter at the chord's start is used.
            tnew = std::fabs(den) <= 1e-6 ? t0 : t0 + dot(P, Q0, Q1, Q0) / den * (t1 - t0);
        } else if (kind == 'L') {
            den = dist2(Q2, Q1);
            tnew = std::fabs(den) <= 1e-6 ? t1 : t1 + dot(P, Q1, Q2, Q1) / den * (t1 - t0);
        } else {
            den = dist2(Q2, Q0);
            tnew = std::fabs(den) <= 1e-6 ? t1 : t1 + dot(P, Q1, Q2, Q1) / den * (t2 - t0);
        }
        // Two successive parameters closer than 1e-5 end the search, and their mean is the result.
        // The first comparison is with the middle sample.
        if (std::fabs(tnew - p) < 1e-5) {
            *s = 0.5 * (tnew + p);
            return 0;
        }
        p = tnew;
        double N[3];
        if (!surface_at(&tnew, 1, N, "Error: in evaluation of surface points for face edge\n")) return -1;
        // Keeps three ordered samples around the new one. From 0, 1, 2 a value of 0.3 gives 0,
        // 0.3, 1; a value of 1.8 gives 1, 1.8, 2; a value of 1.2 replaces the middle.
        if (tnew < 0.5 * (t0 + t1)) {
            t2 = t1;
            std::copy(Q1, Q1 + 3, Q2);
            t1 = tnew;
            std::copy(N, N + 3, Q1);
        } else if (tnew > 0.5 * (t1 + t2)) {
            t0 = t1;
            std::copy(Q1, Q1 + 3, Q0);
            t1 = tnew;
            std::copy(N, N + 3, Q1);
        } else {
            t1 = tnew;
            std::copy(N, N + 3, Q1);
        }
    }
    *s = tnew;
    // Running out of steps is not an error: the last estimate is returned with 0.
    return 0;
}

namespace {

// Loop and flat position of the entry holding edge in face f; false when none.
bool find_entry(const Gco_face *f, int edge, int *loop, int *at)
{
    int s = 0;
    for (int l = 0; l < f->ndom; s += f->nedges[l], ++l)
        for (int k = s; k < s + f->nedges[l]; ++k)
            if (f->edgeptr[k] == edge) {
                *loop = l;
                *at = k;
                return true;
            }
    return false;
}

}  // namespace

// Gives loops of one edge a second edge and vertex by halving the curve, the uv curve and the edge
// at a common point. The new curve, edge and vertex take three successive slots: from *ngco 20
// they are 20, 21 and 22, and *ngco becomes 23. Returns -1 at the first failure, with earlier
// splits left in place.
int split_single_edge_loops(int face_id, Gco_data *gco_data, int *ngco)
{
    Gco_face *face = slot_as<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return -1;
    for (int l = 0, s = 0; l < face->ndom; s += face->nedges[l], ++l) {
        if (face->nedges[l] != 1) continue;
        const int e = face->edgeptr[s];
        Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE);
        if (!edge) continue;
        const int curve = edge->curvid;
        // The second half of the curve goes to this slot while the first half stays in curve.
        // *ngco moves on as soon as the split has worked, so a later failure does not hand the
        // slot out again.
        const int second = *ngco;
        if (split_curve_at_middle(gco_data, curve, second) != 0) {
            print_progress_error("Error: in curve division for single edge face");
            print_progress_continue(" catia id %d\n", gco_data[curve].he_id);
            return -1;
        }
        *ngco += 1;
        double P[3];
        // The end of the first half is the split point. It is taken from the shortened curve, so
        // this has to follow the split.
        if (curve_end_point(gco_data, curve, 1.0, P) != 0) {
            print_progress_error("Error: in evaluation of single edge curve catia id %d\n", gco_data[curve].he_id);
            return -1;
        }
        double split = 0.0;
        // The uv curve has its own parametrisation, so the middle of the 3D curve need not be its
        // middle. The matching parameter is searched for through the surface.
        if (find_uv_param_of_point(gco_data, face->surfid, face->edgecurve[s], P, &split) != 0) {
            print_progress_error("Error: in evaluation of single edge split point catia curve id %d\n",
                                 gco_data[curve].he_id);
            return -1;
        }
        const int E = *ngco;
        if (split_face_edge_slot(gco_data, face_id, l, s, split, E) != 0) {
            print_progress_error("Failure in splitting of single edge face\n");
            return -1;
        }
        // The face is fetched again from its slot, in case the split put another one there.
        face = static_cast<Gco_face *>(gco_data[face_id].entity);
        // A neighbouring face that uses the same edge has to be split at the same point and with
        // the same new edge, or the two faces would disagree on their common boundary. Its uv
        // curve needs a parameter of its own.
        if (edge->nface > 1) {
            const int other = edge->faceid[0] == face_id ? edge->faceid[1] : edge->faceid[0];
            Gco_face *of = slot_as<Gco_face>(gco_data, other, GCO_FACE);
            int ol = 0, oat = 0;
            double os = 0.0;
            if (of && other != face_id && find_entry(of, e, &ol, &oat)) {
                if (find_uv_param_of_point(gco_data, of->surfid, of->edgecurve[oat], P, &os) != 0) {
                    print_progress_error("Error: in evaluation of single edge split point");
                    print_progress_continue(" - catia curve id %d\n", gco_data[curve].he_id);
                    return -1;
                }
                if (split_face_edge_slot(gco_data, other, ol, oat, os, E) != 0) {
                    print_progress_error("Failure in splitting of single edge face\n");
                    return -1;
                }
            }
        }
        // The edge and vertex are made last, once the faces refer to slot E. The original edge is
        // passed too, as it now covers the first half.
        create_split_edge_and_vertex(gco_data, e, second, P, E, E + 1);
        *ngco += 2;
    }
    return 0;
}

// Looks at entries without an edge whose uv curve nevertheless has length in space, and gives them
// a curve, an edge and a vertex. An entry whose curve cannot be made or whose neighbours are
// missing stays as it is; a failed evaluation of the uv curve or surface returns -1.
int fill_degenerate_loop_edges(int face_id, Gco_data *gco_data, int *ngco)
{
    Gco_face *face = slot_as<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return -1;
    const double t = mm(0.0001);
    for (int l = 0, s = 0; l < face->ndom; s += face->nedges[l], ++l) {
        const int m = face->nedges[l];
        for (int j = s; j < s + m; ++j) {
            if (face->edgeptr[j] != 0) continue;
            double ends[6], P[6];
            if (get_pcurve_end_points(face->edgecurve[j], ends) != 0) return -1;
            // The end points come as u, v and a third value, so indices 2 and 5 are skipped.
            const double uv[4] = {ends[0], ends[1], ends[3], ends[4]};
            if (eval_surface_points(gco_data, face->surfid, 2, uv, P) != 0) return -1;
            // Both ends meet in space, as at the pole of a sphere, so the entry is truly
            // degenerate and keeps its 0.
            if (std::sqrt(dist2(P, P + 3)) <= t) continue;
            // The slots are chosen here but *ngco advances once they are filled, so leaving early
            // gives them back.
            const int E = *ngco, V = *ngco + 1, C = *ngco + 2;
            Gco_pcurve *curve = nullptr;
            if (create_edge_curve_from_uv(face->edgecurve[j], &gco_data[face->surfid], t, &curve) != 0 || !curve)
                continue;
            // Neighbours wrap round within the loop: with four entries from 0, entry 0 has 3
            // before it and entry 3 has 0 after it.
            const int pj = j == s ? s + m - 1 : j - 1, nj = j == s + m - 1 ? s : j + 1;
            Gco_edge *pe = slot_as<Gco_edge>(gco_data, face->edgeptr[pj], GCO_EDGE);
            Gco_edge *ne = slot_as<Gco_edge>(gco_data, face->edgeptr[nj], GCO_EDGE);
            // The vertex where the loop leaves the previous edge: its vertid[1] when the direction
            // is positive, otherwise vertid[0].
            const int Vp = pe ? pe->vertid[face->direction[pj] >= 1 ? 1 : 0] : -1;
            Gco_vertex *vp = slot_as<Gco_vertex>(gco_data, Vp, GCO_VERTEX);
            // Checked before anything is changed, so the new curve is the one thing to give back.
            if (!pe || !ne || !vp) {
                free_pcurve(&curve);
                continue;
            }
            const int next_edge = face->edgeptr[nj];
            // Before, the previous and next edge met in Vp. Now Vp sits at the start of the gap
            // and V at its end, giving the order previous edge, Vp, E, V, next edge.
            std::copy(P, P + 3, vp->org);
            // Vp no longer touches the next edge, so E takes its place in the list. Settling Vp
            // would otherwise stop at an edge that does not name it.
            for (int q = 0; q < vp->ncurves; ++q)
                if (vp->edgelist[q] == next_edge) vp->edgelist[q] = E;
            ne->vertid[face->direction[nj] >= 1 ? 0 : 1] = V;
            const int edges[2] = {E, next_edge};
            gco_data[V].entity = create_vertex(2300, P + 3, vp->solid, 2, edges);
            const int vertid[2] = {Vp, V};
            gco_data[E].entity = create_edge(2200, C, 1, &face_id, vertid);
            gco_data[C].entity = curve;
            gco_data[E].header = copy_entity_header(&gco_data[next_edge].header);
            gco_data[V].header = copy_entity_header(&gco_data[Vp].header);
            // The curve's header is copied from a vertex, so its type has to be set to a pcurve
            // afterwards.
            gco_data[C].header = copy_entity_header(&gco_data[Vp].header);
            if (gco_data[C].header) gco_data[C].header->entity_type = GCO_PCURVE;
            gco_data[E].he_id = gco_data[V].he_id = gco_data[C].he_id = 0;
            face->edgeptr[j] = E;
            // The curve was made from this entry's uv curve and the edge runs from Vp to V, so it
            // follows the loop.
            face->direction[j] = 1;
            // The uv curve now names C as its 3D curve, so uv_curve_of no longer reports the entry
            // as degenerate.
            set_edge_uv_id(face->edgecurve[j], 2, C);
            // Both vertices are settled after the slots, headers and links are complete, because
            // settling reads the edges and moves the ends of their curves.
            settle_vertex(gco_data, Vp);
            settle_vertex(gco_data, V);
            *ngco += 3;
        }
    }
    return 0;
}
