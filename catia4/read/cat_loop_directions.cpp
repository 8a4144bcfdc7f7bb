// Loop direction checks of a new CATIA V4 face. A face lists its edges per
// loop, but neither their order nor their sense is sure to chain, and the
// (u,v) curves of a loop may leave small gaps, for example where a loop
// passes through a degenerate point of its surface. These checks decide
// each entry's direction, close the gaps (snapping the junction poles of
// neighbouring uv curves, or inserting a degenerate entry at a surface pole)
// and orient every loop: the outer one counter-clockwise and the inner ones
// clockwise in (u,v). Afterwards every uv curve runs in loop direction and
// an entry's direction says whether its 3D curve runs with the loop.
#include "catia4/read/cat_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "brep/face_edge.h"
#include "brep/face_geometry.h"
#include "catia4/read/cat_faces_internal.h"
#include "catia4/read/cat_model.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

// ---- the area term of a uv curve ------------------------------------------------------------------

namespace cat_faces {

namespace {

// Points evaluated along a curve: a buffer for the usual counts, the heap
// only for more.
constexpr int AREA_POINTS = 49;

// Trimmed: a trim flag with an extent away from its end of the knots by a
// thousandth of the extent length or more.
bool trimmed_short_of_knots(const Gco_pcurve *c)
{
    // Only flag value 1 counts as a trim. An untrimmed curve of degree 1 or less can then be
    // summed straight from its poles.
    if (c->trim != 1) return false;
    // Without knots there is nothing to compare the extents with, so the curve counts as trimmed
    // and its area term comes from evaluated points, not poles.
    if (!c->knots || c->npoints + c->degree - 1 < 1) return true;
    const double length = std::fabs(c->extents[1] - c->extents[0]);
    // The knot vector holds npoints + degree - 1 values, so a cubic with 4 poles has 6 and its
    // last knot is at index 5.
    const double first = c->knots[0], last = c->knots[c->npoints + c->degree - 2];
    return std::fabs(c->extents[0] - first) >= 0.001 * length || std::fabs(c->extents[1] - last) >= 0.001 * length;
}

// The term over n points of stride doubles whose y values lie y0 off.
double area_sum(const double *p, int n, int stride, double y0)
{
    // Trapezoid rule for the integral of y dx, left doubled. The unit square walked
    // counter-clockwise gives 0 + 0 - 2 + 0 = -2, so a negative sum means counter-clockwise. An x
    // offset would cancel in b[0] - a[0], which is why only y0 is passed.
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        const double *a = p + stride * (i - 1), *b = p + stride * i;
        sum += (b[0] - a[0]) * (a[1] + b[1] + 2.0 * y0);
    }
    return sum;
}

}  // namespace

// Gives one curve's share of its loop's doubled y dx integral, taken in the curve's own sense. A
// single term says little about an open curve; the sign gets its meaning once the terms of a
// closed loop are added up. On failure the function returns -1.
int uv_curve_area_term(Gco_pcurve *c, double *term)
{
    *term = 0.0;
    if (!c || c->npoints < 1 || !c->points) return -1;
    const bool trimmed = trimmed_short_of_knots(c);
    // The poles of an untrimmed polyline are its corner points, so the sum over them is exact.
    // They are stored relative to the origin, hence the y offset; the stride is 4 because each
    // pole carries a weight.
    if (!trimmed && c->degree <= 1) {
        *term = area_sum(c->points, c->npoints, 4, c->origin[1]);
        return 0;
    }
    // A curve of no degree has no intervals to evaluate.
    if (c->degree < 1) return -1;
    if (c->degree >= 5) return pcurve_signed_area(c, term) == 0 ? 0 : -1;
    // Four intervals for each whole multiple of the degree in the pole count: a cubic with 10
    // poles gives 10 / 3 = 3, so 12 intervals and 13 points. Fewer poles than the degree give 0
    // intervals, one point and a term of 0.
    const long long intervals = 4LL * (c->npoints / c->degree);
    // Three doubles are stored per point and area_sum indexes them with int, so 3 * n has to stay
    // within the int range.
    if (intervals + 1 > INT32_MAX / 3) return -1;
    const int n = static_cast<int>(intervals) + 1;
    double fixed_params[AREA_POINTS], fixed_points[3 * AREA_POINTS];
    std::vector<double> params, points;
    double *t = fixed_params, *p = fixed_points;
    // The stack buffers hold 49 points, that is 48 intervals, which is enough while npoints /
    // degree is at most 12.
    if (n > AREA_POINTS) {
        params.resize(static_cast<size_t>(n));
        points.resize(3 * static_cast<size_t>(n));
        t = params.data();
        p = points.data();
    }
    // Parameters are normalised, running from 0 to 1 over the curve. The test on intervals avoids
    // 0 / 0 when there is just one point.
    for (int i = 0; i < n; ++i) t[i] = intervals > 0 ? static_cast<double>(i) / static_cast<double>(intervals) : 0.0;
    if (eval_nurbs_pcurve_points(c, n, t, 1, p) != 0) return -1;
    *term = area_sum(p, n, 3, 0.0);
    return 0;
}

}  // namespace cat_faces

using cat_faces::dist2;
using cat_faces::mm;
using cat_faces::slot_type;
using cat_faces::unit_factor;

namespace {

// Largest distance in (u,v) at which two curve ends still count as joined. Wider gaps are judged
// in 3D by close_loop_gap.
constexpr double UV_TOL = 0.01;
constexpr int LOOP_DEBUG = 15;

// The loop arrays of the face under check.
struct Loops {
    Gco_face *face;
    Gco_data *gco_data;
    int total;      // entries in use
};

// The start is summed from the current edge counts instead of being stored, because inserting a
// degenerate entry lengthens a loop and moves the start of every later one.
int loop_start(const Loops &L, int loop)
{
    int s = 0;
    for (int l = 0; l < loop; ++l) s += L.face->nedges[l];
    return s;
}

// An id of 0 or less is treated by the callers as an entry with no 3D curve.
int uv_curve_id(const Gco_pcurve *c)
{
    int surface = 0, curve = 0;
    get_edge_uv_ids(c, &surface, &curve);
    return curve;
}

int uv_surface_id(const Gco_pcurve *c)
{
    int surface = 0, curve = 0;
    get_edge_uv_ids(c, &surface, &curve);
    return surface;
}

// 3D end points of an entry's geometry curve at normalised 0 and 1.
int geometry_ends(const Loops &L, int at, double ends[6])
{
    const double t[2] = {0.0, 1.0};
    const Gco_pcurve *c = L.face->edgecurve[at];
    // A null entry fails without touching ends, so callers that print the values have to clear the
    // array first.
    return c ? eval_curve_points(L.gco_data, uv_curve_id(c), 2, t, 1, ends) : -1;
}

void print_edge_curve_ends(const Loops &L, int at)
{
    if (cat_debug_level != LOOP_DEBUG) return;
    double g[6];
    if (geometry_ends(L, at, g) != 0) return;
    print_progress_error(" %f %f %f %f %f %f\n", g[0], g[1], g[2], g[3], g[4], g[5]);
}

void report_unmatched_edges(const double a[6], const double b[6], int first, int second)
{
    print_progress_error("  Face edge curves %d & %d do not match\n", first, second);
    print_progress_error("  End points of non-matching curves\n");
    print_progress_error(" %f %f %f %f %f %f\n", a[0], a[1], a[2], a[3], a[4], a[5]);
    print_progress_error(" %f %f %f %f %f %f\n", b[0], b[1], b[2], b[3], b[4], b[5]);
}

void report_unmatched_entries(const Loops &L, int i, int j, int first, int second)
{
    double a[6] = {}, b[6] = {};
    geometry_ends(L, i, a);
    geometry_ends(L, j, b);
    report_unmatched_edges(a, b, first, second);
}

// Turns the uv curve the way its 3D curve runs; its uv end points out.
int orient_edge_uv_curve(Gco_pcurve **pc, Gco_data *gco_data, double uv[6])
{
    if (get_pcurve_end_points(*pc, uv) != 0) return -1;
    // The ends are compared with the 3D distance helper dist2, so the unused third coordinate is
    // cleared to keep it out of the distances.
    uv[2] = uv[5] = 0.0;
    const int curve = uv_curve_id(*pc), surface = uv_surface_id(*pc);
    // An entry without a 3D curve has no way to run but its own.
    if (curve <= 0) return 0;
    double g[6], s0[3], s1[3];
    if (get_curve_end_points(gco_data, curve, g) != 0) return -1;
    const double a[2] = {uv[0], uv[1]}, b[2] = {uv[3], uv[4]};
    if (eval_surface_points(gco_data, surface, 1, a, s0) != 0) return -1;
    // The start of the uv curve, mapped onto the surface, already lies at the start of the 3D
    // curve. Equality also lands here, so a closed 3D curve, whose two ends coincide, never causes
    // a reversal by itself.
    if (dist2(s0, g) <= dist2(s0, g + 3)) return 0;
    // The start alone speaks for a reversal, so the other end is asked too. If it cannot be
    // evaluated, the curve stays as it is.
    if (eval_surface_points(gco_data, surface, 1, b, s1) != 0) return 0;
    // The curve is kept if its end fits and the straight pairing is no worse overall. With squared
    // distances s0 to g 4, s0 to g+3 1, s1 to g+3 0 and s1 to g 9, straight gives 4 and crossed
    // gives 10, so nothing is reversed.
    if (dist2(s1, g + 3) <= dist2(s1, g) && dist2(s0, g) + dist2(s1, g + 3) <= dist2(s0, g + 3) + dist2(s1, g))
        return 0;
    reverse_pcurve(pc);
    // The reported ends are swapped along with the curve, so the caller can use them without
    // evaluating again.
    for (int k = 0; k < 3; ++k) std::swap(uv[k], uv[k + 3]);
    return 0;
}

// Has to run on an entry before its ends are matched. Once the uv curve runs like its 3D curve,
// one direction value picks the matching end in both spaces, which close_loop_gap relies on when
// it measures the uv gap and the 3D gap with the same di and dj.
int entry_ends(Loops &L, int at, double uv[6])
{
    return orient_edge_uv_curve(&L.face->edgecurve[at], L.gco_data, uv);
}

void debug_edge_ends(const Loops &L, int at, int number, const double e[6], bool first)
{
    if (cat_debug_level != LOOP_DEBUG) return;
    if (first)
        print_progress_error("edge ends %d   %f %f  %f %f\n", number, e[0], e[1], e[3], e[4]);
    else
        print_progress_error("          %d   %f %f  %f %f\n", number, e[0], e[1], e[3], e[4]);
    print_edge_curve_ends(L, at);
}

// Pole index and parameter of a curve's junction: its end when it leaves
// there (end side), else its start.
void set_pole(Gco_pcurve *c, int pole, const double point[3])
{
    // Poles are stored relative to the curve's origin while point is absolute. Only u and v
    // change; the third coordinate and the weight stay.
    c->points[4 * pole] = point[0] - c->origin[0];
    c->points[4 * pole + 1] = point[1] - c->origin[1];
}

bool pcurve_trimmed(const Gco_pcurve *c)
{
    return c->trim == 1;
}

// Moves the junction poles of A (left at its end for a > 0) and B (entered
// at its start for b > 0) onto one point.
void snap_uv_junction(Gco_pcurve *A, Gco_pcurve *B, int a, int b)
{
    if (!A || !B || A->npoints < 1 || B->npoints < 1) return;
    // A direction above 0 means the loop leaves A at parameter 1 and enters B at parameter 0. A
    // negative one swaps the end, for the parameter and the pole index alike.
    const double ta = a > 0 ? 1.0 : 0.0, tb = b > 0 ? 0.0 : 1.0;
    const int pa = a > 0 ? A->npoints - 1 : 0, pb = b > 0 ? 0 : B->npoints - 1;
    const bool trim_a = pcurve_trimmed(A), trim_b = pcurve_trimmed(B);
    // A trimmed curve may end away from its outer poles, so moving such a pole need not move the
    // end. With both curves trimmed neither pole is touched.
    if (trim_a && trim_b) return;
    double da[6], db[6];
    // With one curve trimmed, its evaluated junction point stays fixed and the other curve's end
    // pole is moved onto it.
    if (trim_a || trim_b) {
        double point[3];
        Gco_pcurve *fixed = trim_a ? A : B;
        if (eval_pcurve_points(fixed, 1, trim_a ? &ta : &tb, 1, point) != 0) return;
        if (trim_a)
            set_pole(B, pb, point);
        else
            set_pole(A, pa, point);
        return;
    }
    // Each result holds the point in elements 0 to 2 and the first derivative in 3 to 5. If either
    // evaluation fails, plain points are fetched and the target is their midpoint.
    const bool derivs = eval_pcurve_derivs_by_kind(A, 1, &ta, 1, da) == 0 &&
                        eval_pcurve_derivs_by_kind(B, 1, &tb, 1, db) == 0;
    if (!derivs) {
        if (eval_pcurve_points(A, 1, &ta, 1, da) != 0 || eval_pcurve_points(B, 1, &tb, 1, db) != 0) return;
    }
    double target[3] = {0.5 * (da[0] + db[0]), 0.5 * (da[1] + db[1]), 0.0};
    if (derivs) {
        da[2] = db[2] = da[5] = db[5] = 0.0;
        const double la = da[3] * da[3] + da[4] * da[4], lb = db[3] * db[3] + db[4] * db[4];
        const double gap2 = dist2(da, db);
        double t0 = 0.0, t1 = 0.0, x[3];
        // Where the end tangents cross, the crossing is preferred to the midpoint because it bends
        // the curves less. Ends (1, 0) heading along u and (1.02, 0.01) heading along v cross at
        // (1.02, 0), whereas the midpoint would be (1.01, 0.005). Nearly vanishing derivatives
        // give no usable tangent and are left out.
        if (la >= 0.001 && lb >= 0.001 && intersect_lines(da, da + 3, db, db + 3, &t0, &t1, x) == 1) {
            x[2] = 0.0;
            // Nearly parallel tangents can cross far away, so the crossing must lie within three
            // gap widths of both ends; the 9 is that factor squared.
            if (dist2(x, da) <= 9.0 * gap2 && dist2(x, db) <= 9.0 * gap2) {
                target[0] = x[0];
                target[1] = x[1];
            }
        }
    }
    set_pole(A, pa, target);
    set_pole(B, pb, target);
}

// A degenerate entry from P to Q after flat position i; false when it
// cannot be made.
bool insert_degenerate_uv_edge(Loops &L, int loop, int i, const double P[2], const double Q[2])
{
    // Two poles of weight 1 form a straight line in (u,v). With degree 1 the knot vector needs 2 +
    // 1 - 1 = 2 values, which are 0 and 1.
    const double poles[8] = {P[0], P[1], 0.0, 1.0, Q[0], Q[1], 0.0, 1.0};
    const double knots[2] = {0.0, 1.0}, extents[2] = {0.0, 1.0}, origin[3] = {0.0, 0.0, 0.0};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, poles, knots, origin, 0, extents);
    if (!c) return false;
    // The new entry lies on the same surface as its neighbour, so it takes over the surface id of
    // entry i.
    set_edge_uv_id(c, 1, uv_surface_id(L.face->edgecurve[i]));
    Gco_face *f = L.face;
    // The edge pointer of entry i is saved and written back after the insertion, so it stays with
    // entry i while the new entry gets none.
    const int kept = f->edgeptr[i];
    if (insert_face_edge_slot(f, loop, i, 0) != 0) {
        // The face takes over the curve only when it is stored in edgecurve below, so until then a
        // failure has to free it here.
        free_pcurve(&c);
        return false;
    }
    f->edgeptr[i] = kept;
    f->edgeptr[i + 1] = 0;
    // The line was built from P to Q, which is the way the loop passes, so its direction is 1.
    f->direction[i + 1] = 1;
    f->edgecurve[i + 1] = c;
    ++L.total;
    return true;
}

// The junction point of an entry in 3D or uv: its end when it runs with the
// loop, else its start.
const double *junction_out(const double e[6], int d)
{
    return d > 0 ? e + 3 : e;
}
// Counterpart of junction_out: the end at which the loop enters the entry.
const double *junction_in(const double e[6], int d)
{
    return d > 0 ? e : e + 3;
}

double zero_below(double v)
{
    // Removes rounding noise, so that two coinciding ends compare as a gap of exactly 0 in the
    // ratio tests of close_loop_gap.
    return v < 1e-8 ? 0.0 : v;
}

// Finds the direction of the first entry from 3D ends alone, by looking for the closest contact it
// has with the last or the second entry. It is the fallback for when the uv ends of last and first
// do not meet.
int match_geometry_curve_ends(Loops &L, int last, int first, int second, int *direction)
{
    double l[6], f[6], s[6];
    const int at[3] = {last, first, second};
    double *out[3] = {l, f, s};
    for (int k = 0; k < 3; ++k)
        if (geometry_ends(L, at[k], out[k]) != 0) {
            print_progress_error("  Edge checking - geometry curve %d evaluation error\n", at[k] - at[1] + 1);
            return -1;
        }
    const double d[8] = {dist2(l, f), dist2(l + 3, f), dist2(l, f + 3), dist2(l + 3, f + 3),
                         dist2(f, s), dist2(f + 3, s), dist2(f, s + 3), dist2(f + 3, s + 3)};
    // In a loop of two entries the second is also the last, so the other four distances would
    // repeat the same pairs and blur which end is the entry side.
    const int count = second == last ? 4 : 8;
    int best = 0;
    for (int k = 1; k < count; ++k)
        if (d[k] < d[best]) best = k;
    const double t = mm(0.1);
    // The first entry runs forward if its start touches the last entry (0, 1) or its end touches
    // the second (5, 7). The negated test also rejects a distance that is not a number.
    if (!(d[best] < t * t)) return -1;
    *direction = (best == 0 || best == 1 || best == 5 || best == 7) ? 1 : -1;
    return 0;
}

// Closes the gap between entries i and j (the next one). position_known
// says entry i's direction is set (else both are decided here, for the first
// pair). uv_i and uv_j are their uv ends; uv_j follows an inserted entry.
int close_loop_gap(Loops &L, int loop, int i, int j, bool i_known, const double uv_i[6], double uv_j[6],
                   double g_i[6], double g_j[6])
{
    Gco_face *f = L.face;
    // The callers report the ends of both curves after a failure: an end
    // that could not be evaluated is reported as zeros, never as unset.
    std::fill(g_j, g_j + 6, 0.0);
    const bool i_failed = geometry_ends(L, i, g_i) != 0;
    if (i_failed || geometry_ends(L, j, g_j) != 0) {
        std::fill(i_failed ? g_i : g_j, (i_failed ? g_i : g_j) + 6, 0.0);
        print_progress_error("  Edge checking - geometry curve %d evaluation error\n", i + 1 - loop_start(L, loop));
        return -1;
    }
    const double T = mm(0.1);
    // A known direction of entry i is kept, and only the end of j that meets it is searched.
    // Otherwise both directions come from the closest pair of 3D ends. Either way a 3D gap at or
    // above the tolerance is a failure, however the uv ends lie.
    if (i_known) {
        int dj = 0;
        if (match_point_to_curve_ends(junction_out(g_i, f->direction[i]), g_j, T, &dj) != 0) return -1;
        f->direction[j] = dj;
    } else {
        int di = 0, dj = 0;
        if (match_curve_ends(g_i, g_j, T, &di, &dj) != 0) return -1;
        f->direction[i] = di;
        f->direction[j] = dj;
    }
    const int di = f->direction[i], dj = f->direction[j];
    const double *pu = junction_out(uv_i, di), *qu = junction_in(uv_j, dj);
    const double g_uv = zero_below(std::sqrt(dist2(pu, qu)));
    const double *pg = junction_out(g_i, di), *qg = junction_in(g_j, dj);
    const double g_3d = zero_below(std::sqrt(dist2(pg, qg)));
    const int surface = uv_surface_id(f->edgecurve[loop_start(L, 0)]);
    bool degenerate = false;
    // A uv gap much wider than the 3D gap hints at a surface side that shrinks to a point, such as
    // the pole of a sphere, where u can change freely while the 3D point stands still. A plane has
    // no such side.
    if (g_uv > 5.0 * g_3d * unit_factor() && slot_type(L.gco_data, surface) != GCO_PLANE) {
        int cu = 0, cv = 0;
        double box[4] = {0.0, 0.0, 0.0, 0.0};
        get_surface_extents(L.gco_data, surface, 0.1 * unit_factor(), &cu, &cv, box);
        // Two opposite corners of the parameter box are mapped to 3D. A collapsed side is one 3D
        // point, so the corner lying on it can stand for the whole side.
        const double corners[4] = {box[0], box[1], box[2], box[3]};
        double K[6];
        if (cu + cv > 0 && eval_surface_points(L.gco_data, surface, 2, corners, K) == 0) {
            // True if either side of the junction lies at the corner k. When the 3D ends coincide,
            // g_3d is 0 and the squared distance has to be below 1e-8, which means closer than
            // 1e-4.
            auto near = [&](const double *k) {
                return zero_below(dist2(pg, k)) <= 5.0 * g_3d || zero_below(dist2(qg, k)) <= 5.0 * g_3d;
            };
            // Codes 1 and 3 have the first corner tested, codes 2 and 3 the second, for u and v
            // alike.
            if ((cu == 1 || cu == 3 || cv == 1 || cv == 3) && near(K))
                degenerate = true;
            else if ((cu == 2 || cu == 3 || cv == 2 || cv == 3) && near(K + 3))
                degenerate = true;
        }
    }
    if (degenerate) {
        // pu and qu point into the callers' arrays and uv_j is overwritten below, so both points
        // are copied first.
        const double P[2] = {pu[0], pu[1]}, Q[2] = {qu[0], qu[1]};
        if (!insert_degenerate_uv_edge(L, loop, i, P, Q)) return -1;
        // The inserted entry now follows entry i, so the caller gets its ends in uv_j and carries
        // on from there. The former entry j is matched in the next step.
        uv_j[0] = P[0];
        uv_j[1] = P[1];
        uv_j[3] = Q[0];
        uv_j[4] = Q[1];
        uv_j[2] = uv_j[5] = 0.0;
        return 0;
    }
    snap_uv_junction(f->edgecurve[i], f->edgecurve[j], di, dj);
    return 0;
}

// Chains the loop `loop` of n >= 2 entries; *flag in 0 outer, 1 inner; out
// 1 kept, -1 reversed (the caller reverses the entries' order).
int chain_face_loop(Loops &L, int loop, int *flag)
{
    Gco_face *f = L.face;
    const int s = loop_start(L, loop);
    // Read anew at each use, since close_loop_gap may add an entry while the loop is being
    // chained.
    auto n = [&]() { return f->nedges[loop]; };
    double A[6], B[6], C[6];
    if (entry_ends(L, s, A) != 0) {
        print_progress_error("  Edge checking - edge 1 evaluation error\n");
        return -1;
    }
    // With two entries there is no third one, so C repeats the second.
    if (entry_ends(L, s + 1, B) != 0 || entry_ends(L, s + (n() > 2 ? 2 : 1), C) != 0) {
        print_progress_error("  Edge checking - edge 2 evaluation error\n");
        return -1;
    }
    debug_edge_ends(L, s, 0, A, true);
    debug_edge_ends(L, s + 1, 1, B, false);
    debug_edge_ends(L, s + (n() > 2 ? 2 : 1), 2, C, false);
    int dA = 0, dB = 0;
    if (match_curve_ends(A, B, UV_TOL, &dA, &dB) != 0) {
        double last[6];
        if (entry_ends(L, s + n() - 1, last) != 0) {
            print_progress_error("  Edge checking - last edge evaluation error\n");
            return -1;
        }
        int dl = 0, d0 = 0;
        // Before the first gap is closed, the direction of the first entry is sought at its other
        // end, where it meets the last entry. The uv ends are tried first, then the 3D ends. If
        // both fail, close_loop_gap decides both directions itself.
        bool known = match_curve_ends(last, A, UV_TOL, &dl, &d0) == 0;
        if (!known) known = match_geometry_curve_ends(L, s + n() - 1, s, s + 1, &d0) == 0;
        if (known) f->direction[s] = d0;
        double gi[6], gj[6];
        if (close_loop_gap(L, loop, s, s + 1, known, A, B, gi, gj) != 0) {
            report_unmatched_edges(gi, gj, 1, 2);
            return -1;
        }
        dA = f->direction[s];
        dB = f->direction[s + 1];
        // An insertion puts the new entry at s + 1 and moves the old second entry to s + 2, so C
        // is fetched again.
        if (n() > 2 ? entry_ends(L, s + 2, C) != 0 : entry_ends(L, s + 1, C) != 0) {
            print_progress_error("  Edge checking - post add edge 2 evaluation error\n");
            return -1;
        }
    } else {
        int dB2 = 0, dC = 0;
        // B seems to run one way seen from A and the other way seen from C, which happens when B
        // is short or nearly closed. The choice is then made over both junctions together.
        if (n() > 2 && match_curve_ends(B, C, UV_TOL, &dB2, &dC) == 0 && dB2 != dB) {
            int a = 0, b = 0;
            if (match_curve_between(A, B, C, UV_TOL, &a, &b) == 0) {
                dA = a;
                dB = b;
            }
        }
        f->direction[s] = dA;
        f->direction[s + 1] = dB;
        snap_uv_junction(f->edgecurve[s], f->edgecurve[s + 1], dA, dB);
    }
    double first[6];
    std::copy(A, A + 6, first);
    double prev[6], cur[6], next[6];
    std::copy(B, B + 6, prev);
    std::copy(C, C + 6, cur);
    // prev, cur and next form a window over entries i - 1, i and i + 1, with next wrapping round
    // to the first entry. The bound grows with each insertion, so the entry pushed back is still
    // visited.
    for (int i = 2; i < n(); ++i) {
        const int nx = i + 1 < n() ? i + 1 : 0;
        if (entry_ends(L, s + nx, next) != 0) {
            print_progress_error("  Edge checking - edge %d evaluation error\n", i + 1);
            return -1;
        }
        debug_edge_ends(L, s + i, i, cur, false);
        int d = 0;
        bool matched = true;
        if (match_point_to_curve_ends(junction_out(prev, f->direction[s + i - 1]), cur, UV_TOL, &d) != 0) {
            const int before = f->direction[s + i - 1];
            double gi[6], gj[6];
            if (close_loop_gap(L, loop, s + i - 1, s + i, true, prev, cur, gi, gj) != 0 ||
                f->direction[s + i - 1] != before) {
                matched = false;
            } else {
                d = f->direction[s + i];
                const int nx2 = i + 1 < n() ? i + 1 : 0;
                // If an entry was inserted at position i, the old entry i is now at i + 1 and next
                // has to be read again.
                if (entry_ends(L, s + nx2, next) != 0) {
                    print_progress_error("  Edge checking - post add edge %d evaluation error\n", i + 1);
                    return -1;
                }
            }
        } else {
            int di = 0, dn = 0;
            if (match_curve_ends(cur, next, UV_TOL, &di, &dn) == 0 && di != d) {
                int a = 0, b = 0;
                // The direction of the previous entry is already fixed, so the joint choice counts
                // only if it agrees with it.
                if (match_curve_between(prev, cur, next, UV_TOL, &a, &b) == 0 && a == f->direction[s + i - 1])
                    d = b;
            }
            f->direction[s + i] = d;
            snap_uv_junction(f->edgecurve[s + i - 1], f->edgecurve[s + i], f->direction[s + i - 1], d);
        }
        if (!matched) {
            report_unmatched_entries(L, s + i - 1, s + i, i, i + 1);
            return -1;
        }
        f->direction[s + i] = d;
        std::copy(cur, cur + 6, prev);
        std::copy(next, next + 6, cur);
    }
    const int last = s + n() - 1;
    double last_ends[6];
    if (n() > 2)
        std::copy(prev, prev + 6, last_ends);
    else
        std::copy(B, B + 6, last_ends);
    int d0 = 0;
    if (match_point_to_curve_ends(junction_out(last_ends, f->direction[last]), first, UV_TOL, &d0) == 0) {
        snap_uv_junction(f->edgecurve[last], f->edgecurve[s], f->direction[last], f->direction[s]);
    } else {
        const int dl = f->direction[last], df = f->direction[s];
        double gi[6] = {}, gj[6] = {};
        double first_copy[6];
        std::copy(first, first + 6, first_copy);
        // close_loop_gap sets the direction of the first entry again from the 3D ends. A value
        // other than the one the chain began with means that the loop contradicts itself, so it is
        // not closed.
        const bool closed = close_loop_gap(L, loop, last, s, true, last_ends, first_copy, gi, gj) == 0 &&
                            f->direction[last] == dl && f->direction[s] == df;
        // A failed closure keeps what it did (directions as the poles it
        // moved and the entries it inserted), as a failed junction inside
        // the loop does.
        if (!closed) {
            print_progress_error("Error: in contour at end - failure to close\n");
            print_progress_error("End points of non-matching curves\n");
            print_progress_error(" %f %f %f %f %f %f\n", gi[0], gi[1], gi[2], gi[3], gi[4], gi[5]);
            print_progress_error(" %f %f %f %f %f %f\n", gj[0], gj[1], gj[2], gj[3], gj[4], gj[5]);
            return -1;
        }
        if (cat_debug_level == LOOP_DEBUG) {
            print_progress_error("Contour close at end ok\n");
            for (int k = 0; k < n(); ++k) print_progress_continue(" %d", f->direction[s + k]);
            print_progress_continue("\n");
        }
    }
    double W = 0.0;
    for (int k = 0; k < n(); ++k) {
        double term = 0.0;
        if (cat_faces::uv_curve_area_term(f->edgecurve[s + k], &term) != 0) {
            print_progress_error("  Face domain area evaluation - edge %d evaluation error\n", s + k + 1);
            return -1;
        }
        // An entry that runs against the loop contributes its integral with the opposite sign. The
        // uv curves must therefore still be unreversed here, and their poles are turned only after
        // this sum.
        W += term * f->direction[s + k];
    }
    // A positive W is clockwise, which is wrong for the outer loop and right for an inner one. A W
    // of exactly 0 leaves the loop as it is.
    const bool reverse = *flag == 0 ? W > 0.0 : W < 0.0;
    // Going round the other way flips each entry's direction. The order of the entries must be
    // reversed too, which the caller does on seeing the flag -1.
    if (reverse)
        for (int k = 0; k < n(); ++k) f->direction[s + k] = -f->direction[s + k];
    *flag = reverse ? -1 : 1;
    if (cat_debug_level == LOOP_DEBUG) {
        for (int k = 0; k < n(); ++k) print_progress_error(" %d ", f->direction[s + k]);
        print_progress_continue("\n");
    }
    for (int k = 0; k < n(); ++k)
        if (f->direction[s + k] < 0) reverse_pole_array(&f->edgecurve[s + k]);
    return 0;
}

void reverse_loop_entries(Gco_face *f, int s, int n)
{
    // The three arrays are parallel, so they have to be reversed over the same range to keep each
    // entry together.
    std::reverse(f->edgeptr + s, f->edgeptr + s + n);
    std::reverse(f->direction + s, f->direction + s + n);
    std::reverse(f->edgecurve + s, f->edgecurve + s + n);
}

// A loop of one entry: the sense of its uv curve decides its direction.
int single_entry_loop(Loops &L, int at, bool outer)
{
    Gco_face *f = L.face;
    double term = 0.0;
    if (cat_faces::uv_curve_area_term(f->edgecurve[at], &term) != 0) {
        print_progress_error("  Face domain area evaluation - edge %d evaluation error\n", at + 1);
        return -1;
    }
    // One entry closes on itself, so its own term gives the sense of the loop, with the same sign
    // rule as in chain_face_loop.
    const bool reverse = outer ? term > 0.0 : term < 0.0;
    f->direction[at] = reverse ? -1 : 1;
    if (reverse) reverse_pole_array(&f->edgecurve[at]);
    print_progress_info("  Single edge face - edge will be split\n");
    // Only the outer loop is tested for closure in 3D; a single inner entry is accepted without
    // it.
    if (outer && check_single_loop_closure(L.gco_data, uv_curve_id(f->edgecurve[at])) != 0) {
        print_progress_error("Error: in definition of single face edge curve\n");
        print_progress_error("Edge not defined\n");
        return -1;
    }
    return 0;
}

}  // namespace

// ---- public -----------------------------------------------------------------------------------

int match_curve_ends(const double a[6], const double b[6], double tol, int *da, int *db)
{
    // Squared distances for the four ways in which b can follow a. For a from (0,0) to (1,0) and b
    // from (2,0) to (1,0) they are 1, 0, 4 and 1, so the second wins: a forward, b backward. On a
    // tie the earlier pair is taken.
    const double d[4] = {dist2(b, a + 3), dist2(b + 3, a + 3), dist2(b, a), dist2(b + 3, a)};
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (d[k] < d[best]) best = k;
    if (!(d[best] < tol * tol)) return -1;
    static const int dirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    *da = dirs[best][0];
    *db = dirs[best][1];
    return 0;
}

int match_point_to_curve_ends(const double x[3], const double e[6], double tol, int *d)
{
    const double to_start = dist2(e, x), to_end = dist2(e + 3, x);
    double dist;
    // The direction is written even when the distance is too large, so callers must look at the
    // return value. Equal distances give -1, as for an entry whose two ends coincide.
    if (to_end > to_start) {
        *d = 1;
        dist = to_start;
    } else {
        *d = -1;
        dist = to_end;
    }
    return dist < tol * tol ? 0 : -1;
}

int match_curve_between(const double a[6], const double b[6], const double c[6], double tol, int *da, int *db)
{
    auto dist = [](const double *p, const double *q) { return std::sqrt(dist2(p, q)); };
    // Adds to each A-B junction the distance from B's far end to the nearer end of C. For B from 0
    // to 0.005 between A ending at 0 and C starting at 0.005, forward costs 0 and backward 0.005 +
    // 0.005 = 0.01, although both fit the tolerance at A.
    const double via_end = std::min(dist(b + 3, c + 3), dist(b + 3, c));
    const double via_start = std::min(dist(b, c + 3), dist(b, c));
    const double e[4] = {dist(b, a + 3) + via_end, dist(b + 3, a + 3) + via_start, dist(b, a) + via_end,
                         dist(b + 3, a) + via_start};
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (e[k] < e[best]) best = k;
    // The sum covers two junctions, hence twice the tolerance.
    if (!(e[best] < 2.0 * tol)) return -1;
    static const int dirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    *da = dirs[best][0];
    *db = dirs[best][1];
    return 0;
}

int reverse_pole_array(Gco_pcurve **pc)
{
    Gco_pcurve *c = pc ? *pc : nullptr;
    if (!c || !c->points) return 0;
    // Each pole moves as a group of four, so its weight goes with it.
    for (int i = 0, j = c->npoints - 1; i < j; ++i, --j)
        for (int k = 0; k < 4; ++k) std::swap(c->points[4 * i + k], c->points[4 * j + k]);
    if (c->type == 'n' && c->knots && c->npoints + c->degree - 1 > 0) {
        const int count = c->npoints + c->degree - 1;
        // Read before the reversal, because the knots and the extents are both mirrored about it.
        // Knots 0, 0, 1, 3, 3 become 0, 0, 2, 3, 3, and extents 0.5 to 3 become 0 to 2.5, so the
        // same piece of the curve stays selected.
        const double last = c->knots[count - 1];
        std::reverse(c->knots, c->knots + count);
        for (int k = 0; k < count; ++k) c->knots[k] = last - c->knots[k];
        const double e0 = c->extents[0], e1 = c->extents[1];
        c->extents[0] = last - e1;
        c->extents[1] = last - e0;
    }
    return 0;
}

int check_single_loop_closure(Gco_data *gco_data, int curve)
{
    const double t[4] = {0.0, 0.33, 0.66, 1.0};
    double p[12];
    if (curve <= 0 || eval_curve_points(gco_data, curve, 4, t, 1, p) != 0) return -1;
    const double d1 = std::sqrt(dist2(p, p + 3)), d2 = std::sqrt(dist2(p, p + 6)), g = std::sqrt(dist2(p, p + 9));
    const double T = unit_factor() > 1e-4 ? 0.1 / unit_factor() : 0.1;
    // The end lies farther from the start than both inner samples do, so the curve is open.
    if (g > d1 && g > d2) return -1;
    if (g > T) return -1;
    // With a unit factor of 1, T is 0.1: a gap up to 0.02 passes silently, and one up to 0.1
    // passes with a warning if an inner sample is at least 0.1 from the start. A smaller curve is
    // refused, since the gap is then too large beside it.
    if (g <= 0.2 * T) return 0;
    if (T <= d1 || T <= d2) {
        print_progress_warn("Warning: single loop curve gap %f - continuing\n", g);
        return 0;
    }
    return -1;
}

// Loop 0 is taken as the outer one and the rest as inner. The work is done in place and stops at
// the first loop that fails, so the loops before it stay changed when -1 is returned.
int check_face_loop_directions(Gco_face *face, Gco_data *gco_data)
{
    if (!face || face->ndom < 1) return -1;
    Loops L{face, gco_data, 0};
    for (int l = 0; l < face->ndom; ++l) L.total += face->nedges[l];
    for (int l = 0; l < face->ndom; ++l) {
        const int n = face->nedges[l];
        if (n < 1) continue;
        const int s = loop_start(L, l);
        if (n == 1) {
            if (single_entry_loop(L, s, l == 0) != 0) return -1;
            continue;
        }
        int flag = l == 0 ? 0 : 1;
        if (chain_face_loop(L, l, &flag) != 0) return -1;
        // The count is read again instead of using n, as chaining may have inserted entries. The
        // start s is still right, because insertions happen after it.
        if (flag == -1) reverse_loop_entries(face, s, face->nedges[l]);
    }
    return 0;
}
