// A CATIA V4 face boundary curve must be made of Bezier segments that stay
// inside one patch of the support surface, meet a patch boundary only at a
// segment end and are not shorter than the model's point tolerance. The uv
// curve of every face edge is brought into that form here, in the patch
// coordinates of the surface (integer part = patch), with its junctions
// pulled back onto the 3D edge curve where snapping moved them.
//
// Everything works in one set of arrays taken per curve, sized from the
// curve's counts and the patch counts before use; the searches keep fixed
// iteration and depth bounds.
#include "catia4/write/driver/catia_prepare.h"

#include "brep/catia_conversions.h"
#include "brep/edge_uv.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "geometry/bezier_split.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Also sizes the fixed split arrays on the stack in iso_crossings, so fix_segments and the
// crossing searches turn away a higher degree before it gets there.
constexpr int MAX_FIX_DEGREE = 31;  // the de Casteljau split's limit
constexpr int MAX_ISO_DEPTH = 20;

double model_size() { return prep_model_size(); }
double unit_factor() { return prep_unit_factor(); }

// KSC_CAT_PTOL caps the break tolerances only inside its sensible range.
double break_tolerance_cap()
{
    // Gives -1 when the variable is unset, does not start with a number or lies outside the range;
    // break_tolerances then applies no cap. The negated range test turns a NaN away as well.
    const char *env = catia_write_env(CW_ENV_KSC_CAT_PTOL);
    if (!env) return -1.0;
    char *end = nullptr;
    const double v = strtod(env, &end);
    if (end == env || !(v > 1.1e-4 && v < 1.0)) return -1.0;
    return v;
}

bool within(double a, double b, double t) { return std::fabs(a - b) < t; }

// The breaks of one direction from the patch table: the first and last
// values and, between them, the first value from the last break found on
// whose patch coordinate is k.
int table_breaks(const Patch_table *t, int P, double *B, double *C)
{
    B[0] = t->values[0];
    C[0] = t->coords[0];
    int from = 0;
    for (int k = 1; k < P; ++k) {
        int found = -1;
        for (int i = from; i < t->count; ++i)
            if (std::fabs(t->coords[i] - k) <= 1e-4) {
                found = i;
                break;
            }
        // A patch number with no table entry within 1e-4 fails the whole table, because later
        // stages index B and C by patch number and need every break filled.
        if (found < 0) return -1;
        B[k] = t->values[found];
        C[k] = t->coords[found];
        from = found;
    }
    B[P] = t->values[t->count - 1];
    C[P] = t->coords[t->count - 1];
    return 0;
}

// Truncates the last patch coordinate, so 3.0 gives 3 patches. The table must have passed
// table_usable first, which bounds that value before the conversion to int.
int patch_count(const Patch_table *t) { return static_cast<int>(t->coords[t->count - 1]); }

// Equal neighbouring values are accepted, falling ones are not, and the negated comparisons also
// turn away NaN. The last coordinate must give at least one patch and stay below 1e6, which keeps
// patch_count and the sizes derived from it in range.
bool table_usable(const Patch_table *t)
{
    if (!t || t->count < 2 || !t->values || !t->coords) return false;
    for (int i = 1; i < t->count; ++i)
        if (!(t->values[i] >= t->values[i - 1]) || !(t->coords[i] >= t->coords[i - 1])) return false;
    const double last = t->coords[t->count - 1];
    return last >= 1.0 && last < 1e6;
}

// Deletes count entries of size doubles (ints) at index from an array of n.
template <typename T> void erase_run(T *a, int n, int index, int count, int size)
{
    // A run that reaches past the end is cut to what is there: with n = 10, index 8 and count 4,
    // two entries go and nothing is moved. The caller keeps the count and must lower it itself.
    if (index + count > n) count = n - index;
    if (count <= 0) return;
    std::memmove(a + index * size, a + (index + count) * size, sizeof(T) * size * (n - index - count));
}

// All arrays are slices of one zeroed allocation owned by points; the other pointers must not be
// freed and are dead once release has run. Capacities are in control points, so a stage that adds
// points has to compare with cap first.
struct Fix_work {
    int cap = 0;
    double *points = nullptr;   // 2 cap
    double *weights = nullptr;  // cap
    double *knots = nullptr;    // cap + degree
    double *values = nullptr;   // cap: crossing knot values
    double *scratch = nullptr;  // 3 cap: surface points of junctions
    double *uv = nullptr;       // 2 cap
    double *breaks = nullptr;   // 6 (P + 1) per direction pair
    void release() { std::free(points); points = nullptr; }
};

bool take_fix_work(Fix_work &w, long long cap, int degree, int Pu, int Pv)
{
    // The upper limit keeps cap an int and bounds the allocation to about 10 cap doubles plus the
    // knots' extra degree and the break arrays. The sum below must match the slice offsets set
    // after it.
    if (cap < 2 || cap > 20000000LL) return false;
    w.cap = static_cast<int>(cap);
    const size_t doubles = size_t(2 * cap) + size_t(cap) + size_t(cap + degree) + size_t(cap) + size_t(3 * cap) +
                           size_t(2 * cap) + size_t(3 * (Pu + 1) + 3 * (Pv + 1));
    w.points = static_cast<double *>(std::calloc(doubles, sizeof(double)));
    if (!w.points) return false;
    w.weights = w.points + 2 * cap;
    w.knots = w.weights + cap;
    w.values = w.knots + cap + degree;
    w.scratch = w.values + cap;
    w.uv = w.scratch + 3 * cap;
    w.breaks = w.uv + 2 * cap;
    return true;
}

// The fixing's third stage: knot runs longer than the degree lose their surplus
// knots together with control points.
void clean_knots(double *p, double *w, double *k, int *n, int d)
{
    // The stored knots number n + d - 1, with d equal ones at each end, so k[np - 1] is already
    // the end value and the scan can start at index d with a full run of d behind it. Knots closer
    // than 1e-7 of the whole range count as equal.
    int np = *n;
    const double g = 1e-7 * (k[np - 1] - k[0]);
    int mult = d;
    double current = k[d - 1];
    int i = d;
    while (i < np + d - 1) {
        if (k[i] - current > g) {
            current = k[i];
            mult = 1;
            ++i;
        } else if (mult < d) {
            ++mult;
            ++i;
        } else {
            // With d = 2 and knots 0 0 1 1 1 2 2 (n = 6), the third 1 at i = 4 is surplus: it goes
            // together with point 3, leaving n = 5. The index i stays, since the next knot has
            // moved into its place.
            const int drop = i - d + 1;
            erase_run(k, np + d - 1, i, 1, 1);
            erase_run(p, np, drop, 1, 2);
            erase_run(w, np, drop, 1, 1);
            --np;
        }
    }
    *n = np;
}

// Its fourth stage: every inner distinct knot raised to multiplicity d. room: the
// most points the arrays hold.
bool to_bezier_form(double *p, double *w, double *k, int *n, int d, int rational, int room)
{
    // Expects runs of at most d knots, which clean_knots has ensured. With d = 3 and knots 0 0 0 1
    // 2 2 2 (n = 5), the single inner 1 gets two more copies, giving 7 points: two cubic segments
    // that share point 3.
    const int np = *n;
    const double g = 1e-7 * (k[np - 1] - k[0]);
    int i = d;
    while (i < *n - 1) {
        const double value = k[i];
        int m = 1;
        while (i + m < *n - 1 && k[i + m] - value <= g) ++m;
        if (m < d) {
            // Stops before the insertion could outgrow the arrays. The caller then leaves out the
            // search for patch crossings, which relies on every d-th point being a junction.
            if (*n + d - m > room) return false;
            insert_bspline_knot(p, n, d, k, rational, w, 2, value, d - m);
            m = d;
        }
        i += m;
    }
    return true;
}

// Turns the model tolerance 1e-8 S into units of the breaks by the ratio of their range to the
// length L. With S = 10000, a range of 4 and L = 200 the factor is 1e-4 * 4 / 200 = 2e-6. Without
// both lengths the model tolerance is used as it is.
double f_factor(const double *B, int P, double L, double Lother, bool to_last)
{
    const double S = model_size();
    if (L > 0.0 && Lother > 0.0) {
        // When to_last is false the range ends at the last inner break; for a single patch it is
        // then 0, so the tolerances of that direction are 0 and no junction snaps there.
        const double range = to_last ? B[P] - B[0] : B[std::max(P - 1, 0)] - B[0];
        return 1e-8 * S * range / L;
    }
    return 1e-8 * S;
}

// Moves each junction that lies within tolerance of a break exactly onto it, in coordinate c
// alone, and then adjusts the interior control points beside it so that the segment does not
// overshoot the break. Works on Bezier form only, where the junctions are the points 0, d, 2d and
// so on.
void snap_direction(double *pts, int n, int d, int c, int P, const double *B, const double *t)
{
    for (int j = 0; j < n; j += d) {
        double *J = pts + 2 * j;
        int k = -1;
        for (int b = 0; b <= P; ++b)
            if (std::fabs(J[c] - B[b]) < t[b]) {
                k = b;
                break;
            }
        if (k < 0) continue;
        const double Bk = B[k], old = J[c];
        // True when control point q lies on the same side of the break as the junction did, but
        // closer to it. Once the junction sits on the break such a point would stick out beyond
        // it, so its side is the one to be stretched.
        auto nearer_same_side = [&](int q) {
            const double x = pts[2 * q + c];
            return (x - Bk) * (old - Bk) > 0.0 && std::fabs(x - Bk) < std::fabs(old - Bk);
        };
        int side = 0;
        if (j > 0 && nearer_same_side(j - 1)) side = 1;
        else if (j < n - 1 && nearer_same_side(j + 1)) side = 2;
        J[c] = Bk;
        // When the previous junction and all points between also lie within tolerance, the segment
        // runs along the break; it is laid exactly on it, and no stretching is needed.
        if (j > 0 && d > 1 && j - d >= 0 && std::fabs(pts[2 * (j - d) + c] - Bk) < t[k]) {
            bool along = true;
            for (int q = j - d + 1; q < j; ++q)
                if (std::fabs(pts[2 * q + c] - Bk) >= t[k]) along = false;
            if (along) {
                for (int q = j - d + 1; q < j; ++q) pts[2 * q + c] = Bk;
                side = 0;
            }
        }
        // Maps the interior points between the far junction D and the old junction linearly so
        // that old lands on the break. With D = 0, old = 1.001 and the break at 1, a point at
        // 1.0005 goes to about 0.9995. Nothing happens when D lies on the same side as old, since
        // that segment does not cross the break.
        auto stretch = [&](int first, int last, double D) {
            if ((old - Bk) * (D - Bk) >= 0.0 || old == D) return;
            const double lo = std::min(D, old), hi = std::max(D, old);
            for (int q = first; q <= last; ++q) {
                double &x = pts[2 * q + c];
                if (x > lo && x < hi) x = D + (x - D) / (old - D) * (Bk - D);
            }
        };
        if (side == 1 && j - d >= 0) stretch(j - d + 1, j - 1, pts[2 * (j - d) + c]);
        else if (side == 2 && j + d < n) stretch(j + 1, j + d - 1, pts[2 * (j + d) + c]);
    }
}

void snap_with(double *pts, int n, int d, int Pu, int Pv, const double *Bu, const double *Bv, double Lu, double Lv,
               double *tu, double *tv)
{
    break_tolerances(Bu, Pu, f_factor(Bu, Pu, Lu, Lv, false), tu);
    break_tolerances(Bv, Pv, f_factor(Bv, Pv, Lv, Lu, false), tv);
    snap_direction(pts, n, d, 0, Pu, Bu, tu);
    snap_direction(pts, n, d, 1, Pv, Bv, tv);
}

// Finds where coordinate x of the segment equals c: the first usable leg of the control polygon
// that meets c gives a guess, the segment is split there, and both halves are searched in turn.
// Results come as the hit itself, then the left half, then the right, so they are not sorted.
int iso_crossings(const double *q, const double *w, int d, int rational, double c, double e, int depth, int x,
                  int capacity, int *count, double *params)
{
    *count = 0;
    // The depth limit bounds the recursion. A caller one level up takes this -1 as no crossing in
    // that half and keeps what it has found.
    if (e < 1e-11 || depth > MAX_ISO_DEPTH) return -1;
    for (int j = 0; j < d; ++j) {
        const double x0 = q[2 * j + x], x1 = q[2 * (j + 1) + x];
        const double delta = x1 - x0;
        if (c < std::min(x0, x1) || c > std::max(x0, x1) || std::fabs(delta) <= 0.01 * e) continue;
        const double s = (c - x0) / delta;
        // Leaves out a meeting at the segment's own start or end: a crossing less than 0.5 e / d
        // from an end point is already a junction. Without this the halves, which begin or end at
        // the split point, would report the same crossing again.
        const double margin = 0.5 * e / (d * std::fabs(delta));
        if (j == 0 && !(s > margin)) continue;
        if (j == d - 1 && !(s < 1.0 - margin)) continue;
        // Leg j spans the parameters j / d to (j + 1) / d, so with d = 3, j = 1 and s = 0.5 the
        // guess is t = 0.5.
        const double t = (j + s) / d;
        double left[2 * (MAX_FIX_DEGREE + 1)], right[2 * (MAX_FIX_DEGREE + 1)];
        double lw[MAX_FIX_DEGREE + 1], rw[MAX_FIX_DEGREE + 1];
        if (split_bezier_at_param(q, w, d, 2, rational, t, left, right, lw, rw) != 0) return 0;
        bool found = false;
        double at = t, radius = 0.0;
        // right[x] is the curve's own coordinate at t, not the polygon's. If it is close enough to
        // c, one Newton step with the slope of the right half's first leg refines the parameter. A
        // slope too flat for that leaves t as the answer.
        if (std::fabs(right[x] - c) < 0.9 * e) {
            found = true;
            const double m = d * (right[2 + x] - right[x]) / (1.0 - t);
            if (std::fabs(m) > 10.0 * std::fabs(c - right[x])) {
                at = t + (c - right[x]) / m;
                // Within this parameter distance the curve is still about e from the line, so
                // whatever the halves report there is taken for the same crossing and dropped
                // below.
                radius = std::fabs(e / m);
            } else {
                radius = 0.1 * (1.0 - t);
            }
            if (*count < capacity) params[(*count)++] = at;
        }
        for (int half = 0; half < 2; ++half) {
            const int before = *count;
            int got = 0;
            if (iso_crossings(half ? right : left, half ? rw : lw, d, rational, c, e, depth + 1, x, capacity - before,
                              &got, params + before) != 0)
                got = 0;
            int kept = before;
            // Brings the half's parameters back to the whole segment: with t = 0.4, a 0.5 in the
            // right half becomes 0.4 + 0.5 * 0.6 = 0.7. The kept ones are packed in place, which
            // works because kept never passes the entry being read.
            for (int i = 0; i < got; ++i) {
                const double s2 = half ? t + params[before + i] * (1.0 - t) : params[before + i] * t;
                if (found && std::fabs(s2 - at) <= radius) continue;
                params[kept++] = s2;
            }
            *count = kept;
        }
        return 0;
    }
    return 0;
}

// Finds the table interval by bisection and interpolates in it. With values 0, 10, 30 and
// coordinates 0, 1, 2, x = 20 falls in the second interval and becomes 1.5. A point outside the
// table is extrapolated from the nearest end interval.
void map_direction(double *pts, int n, int c, const Patch_table *t)
{
    for (int i = 0; i < n; ++i) {
        double &x = pts[2 * i + c];
        int lo = 0, hi = t->count - 1;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (x <= t->values[mid]) hi = mid;
            else lo = mid;
        }
        const double span = t->values[hi] - t->values[lo];
        // Equal table values make an interval without width; its lower coordinate is taken instead
        // of dividing by zero.
        x = span > 0.0 ? t->coords[lo] + (x - t->values[lo]) / span * (t->coords[hi] - t->coords[lo]) : t->coords[lo];
    }
}

// ---- the fitting's junction records ----------------------------------------------------------------
struct Junctions {
    // Sum of marks, 0 when the point is free: 1 crosses a u break, 2 crosses a v break, 10 lies
    // along a u break, 20 along a v break. So 12 runs along a u break and crosses a v break there.
    // Control points next to a junction also get 10 or 20 when they are held on the break.
    int *code;
    // Parameter on the 3D edge curve. Together with pos it is filled at junctions only; the
    // entries of interior points stay 0.
    double *param;
    double *pos;   // 3 per point
    double *dist;  // uv distance from the previous point
};

// Borrows the caller's arrays and keeps its own n, which fit_with writes back at the end. The
// junction records are indexed like the points and must be shortened with them, hence the common
// erase.
struct Fit_curve {
    double *p;
    double *w;
    double *k;
    int n;
    int d;
    Junctions j;
    // Removes count points from index (their knots run from knot_index).
    void erase(int index, int count, int knot_index)
    {
        // Takes out d knots, so count has to be d as well to keep the n + d - 1 knots in step.
        // Every array is shifted with the old n, which is therefore lowered last.
        erase_run(k, n + d - 1, knot_index, d, 1);
        erase_run(p, n, index, count, 2);
        erase_run(w, n, index, count, 1);
        erase_run(j.code, n, index, count, 1);
        erase_run(j.param, n, index, count, 1);
        erase_run(j.pos, n, index, count, 3);
        erase_run(j.dist, n, index, count, 1);
        n -= count;
    }
    void shift(int i, double du, double dv)
    {
        p[2 * i] += du;
        p[2 * i + 1] += dv;
    }
    double uvdist(int a, int b) const { return std::hypot(p[2 * a] - p[2 * b], p[2 * a + 1] - p[2 * b + 1]); }
};

// The junction of a removed piece that stays, and its neighbours moved with it.
void drop_after(Fit_curve &f, int keep, int junction_gone)
{
    // keep ... junction_gone merge: points keep + 1 .. junction_gone go; the
    // next segment's first interior points follow the kept junction.
    const int d = f.d;
    // The offset has to be taken before the erase overwrites the dropped junction. Up to two
    // interior points of the next segment then move by it, so they keep their position relative to
    // the junction; the limit d - 1 stops the shift short of the following junction.
    const double du = f.p[2 * keep] - f.p[2 * junction_gone], dv = f.p[2 * keep + 1] - f.p[2 * junction_gone + 1];
    f.erase(keep + 1, d, junction_gone);
    for (int m = 1; m <= std::min(d - 1, 2) && keep + m < f.n; ++m) f.shift(keep + m, du, dv);
}

void drop_before(Fit_curve &f, int junction_gone, int keep)
{
    // junction_gone .. keep merge: points junction_gone .. keep - 1 go; the
    // previous segment's last interior points follow the kept junction.
    const int d = f.d;
    const double du = f.p[2 * keep] - f.p[2 * junction_gone], dv = f.p[2 * keep + 1] - f.p[2 * junction_gone + 1];
    // Junction p owns the d knots from index p on, so both drop functions erase the run of the
    // junction that goes. The kept segment thereby takes over the knot interval of the removed
    // one.
    f.erase(junction_gone, d, junction_gone);
    for (int m = 1; m <= std::min(d - 1, 2) && junction_gone - m >= 0; ++m) f.shift(junction_gone - m, du, dv);
}

// Number of the patch a patch coordinate falls in, compared before and after a move to make sure a
// point has not changed patch.
int cell(double x) { return clamped_int(std::floor(x), INT_MIN, INT_MAX); }

struct Fit_context {
    Gco_data *g;
    int surface, curve;
    double tol3;
};

// The curve parameter and 3D point of a uv position: matched on the edge
// curve, else the surface point projected onto it. 0, or -1.
int locate(const Fit_context &c, double *uv, double *param, double *pos)
{
    double surf[9];
    // The surface point is the fallback for when the match fails: it is projected onto the edge
    // curve and the foot becomes the junction's 3D point. The -1 makes fit_with give up merging
    // and straightening, which need every junction's parameter and position.
    if (refine_edge_point_on_surface(c.g, c.surface, c.curve, uv, c.tol3, param, pos, surf) == 0) return 0;
    double s[3], foot[3], dist = 0.0;
    if (eval_surface_points(c.g, c.surface, 1, uv, s) != 0) return -1;
    if (project_point_to_curve_fixed_tol(c.g, c.curve, s, foot, param, &dist) != 0) return -1;
    std::memcpy(pos, foot, sizeof foot);
    return 0;
}

// Drops segments that run along a break of direction a and are very short in the other direction
// b. The scan begins at the second segment, so the curve's start point stays.
void remove_thin_segments(Fit_curve &f, int a, int Pa, int Pb, const double *Ca, const double *Cb, const double *ta,
                          const double *tb)
{
    const int b = 1 - a, d = f.d;
    for (int j = d; j + d < f.n; j += d) {
        bool removed = false;
        for (int k = 0; k <= Pa; ++k) {
            if (!(within(f.p[2 * j + a], Ca[k], ta[k]) && within(f.p[2 * (j + d) + a], Ca[k], ta[k]))) continue;
            const double vj = f.p[2 * j + b], ve = f.p[2 * (j + d) + b];
            int L = Pb;
            for (int l = 1; l <= Pb - 1; ++l)
                if (Cb[l] > vj) {
                    L = l;
                    break;
                }
            const double half = 0.5 * (Cb[L] - Cb[L - 1]);
            // Ten times the break tolerance, but at most half the width of the patch that holds
            // the segment's start: with a width of 1 and tolerances of 1e-6 anything shorter than
            // 1e-5 goes.
            const double T = L < Pb ? std::min(10.0 * std::max(tb[L - 1], tb[L]), half) : std::min(10.0 * tb[Pb], half);
            auto on_end = [&](double v) { return within(v, Cb[L - 1], tb[L - 1]) || within(v, Cb[L], tb[L]); };
            // The junction that already sits on a break of the other direction is the one to keep;
            // when neither or both do, the first one stays.
            const bool keep_first = on_end(vj) || !on_end(ve);
            if (std::fabs(vj - ve) < T) {
                if (keep_first) drop_after(f, j, j + d);
                else drop_before(f, j, j + d);
                removed = true;
            }
            break;
        }
        // Cancels the loop's step so that the segment now starting at j is examined too.
        if (removed) j -= d;
    }
}

bool is_pair(int a, int b, int x, int y) { return a == x && b == y; }

// The fitting's fifth stage. true when a junction was dropped.
bool merge_short_segments(Fit_curve &f, const double *start, const double *end)
{
    // With a model size of 10000 lambda is 0.005. Segments from 0.05 up are left alone; those
    // below lambda lose a junction if its codes allow it; those between also need the dropped
    // junction to lie within 0.001 of the chord of its neighbours.
    const double lambda = 5e-7 * model_size();
    const int d = f.d;
    bool merged = false;
    auto len3 = [&](int a, int b) {
        const double *x = f.j.pos + 3 * a, *y = f.j.pos + 3 * b;
        return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
    };
    for (int r = 0; r + d < f.n; r += d) {
        const int p = r + d;
        const double l = len3(r, p);
        if (!(l < 10.0 * lambda)) continue;
        const int cr = f.j.code[r], cp = f.j.code[p];
        int drop = -1;  // junction to drop
        const bool first = r == 0, last = p == f.n - 1;
        // The only segment of a curve has no inner junction that could go.
        if (first && last) continue;
        if (!first && !last) {
            // Two junctions of the same kind: the short segment is joined to the shorter of its
            // neighbours. Otherwise the less bound junction goes, a free one or one that merely
            // lies along a break that the other also crosses out of.
            if (cr == cp && (cr == 0 || cr == 10 || cr == 20)) drop = len3(p, p + d) > len3(r - d, r) ? r : p;
            else if (is_pair(cr, cp, 10, 12) || is_pair(cr, cp, 20, 21) || cr == 0) drop = r;
            else if (cp == 0 || is_pair(cr, cp, 12, 10) || is_pair(cr, cp, 21, 20)) drop = p;
        } else if (first) {
            // The start point must stay, so only p can go: when it is free, when it and the next
            // junction lie along a break of the same direction, or when it shares the start's
            // coordinate on its break. The last segment below is treated as the mirror image.
            const int cn = f.j.code[p + d];
            if (cp == 0 || (cp == 10 && (cn == 10 || cn == 12)) || (cp == 20 && (cn == 20 || cn == 21)) ||
                (cp == 10 && std::fabs(f.p[2 * p] - start[0]) < 1e-8) ||
                (cp == 20 && std::fabs(f.p[2 * p + 1] - start[1]) < 1e-8))
                drop = p;
        } else {
            const int cb = f.j.code[r - d];
            if (cr == 0 || (cr == 10 && (cb == 10 || cb == 12)) || (cr == 20 && (cb == 20 || cb == 21)) ||
                (cr == 10 && std::fabs(f.p[2 * r] - end[0]) < 1e-8) ||
                (cr == 20 && std::fabs(f.p[2 * r + 1] - end[1]) < 1e-8))
                drop = r;
        }
        if (drop < 0) continue;
        if (!(l < lambda)) {
            const int before = drop - d, after = drop + d;
            if (before < 0 || after >= f.n) continue;
            double foot[3], t = 0.0, dist = 0.0;
            // Keeps a bend in the edge: a junction that stands clearly off the chord between its
            // neighbours carries shape and is not dropped.
            project_point_to_line(f.j.pos + 3 * before, f.j.pos + 3 * after, f.j.pos + 3 * drop, 3, foot, &t, &dist);
            if (!(dist < 0.2 * lambda)) continue;
        }
        if (drop == r) drop_before(f, r, p);
        else drop_after(f, r, p);
        const int seam = drop == r ? r : r + 1;
        for (int q = std::max(seam - 3, 1); q <= std::min(seam, f.n - 1); ++q) f.j.dist[q] = f.uvdist(q, q - 1);
        merged = true;
        r -= d;
    }
    return merged;
}

// The fitting's fourth stage for one junction against the breaks of one direction (a: 0 u, 1
// v). Returns true when the junction lay on a break of that direction.
bool junction_on_breaks(const Fit_context &c, Fit_curve &f, int j, int a, int P, const double *C, const double *t,
                        bool keep_point, bool &crossing_found)
{
    // Tests the inner breaks only, since the surface's borders are no crossings. The control
    // points on either side of the junction decide the case: both away from the break means a
    // crossing or a touch, at least one on it means the curve runs along the break.
    const int b = 1 - a, d = f.d;
    const int unit = a == 0 ? 1 : 2;
    bool placed = false;
    for (int k = 1; k <= P - 1; ++k) {
        double *J = f.p + 2 * j;
        if (!within(J[a], C[k], t[k])) continue;
        const double *prev = f.p + 2 * (j - 1), *next = f.p + 2 * (j + 1);
        const bool prev_in = within(prev[a], C[k], t[k]), next_in = within(next[a], C[k], t[k]);
        if (!prev_in && !next_in) {
            if ((prev[a] - C[k]) * (next[a] - C[k]) > 0.0) return placed;  // a touch, not a crossing
            f.j.code[j] += unit;
            crossing_found = true;
            // The junction has already been placed on a break of the other direction, so only this
            // coordinate is set and its recorded parameter and 3D point stand.
            if (keep_point) {
                J[a] = C[k];
                return true;
            }
            // Where the curve runs more than 20 times as far along the break as across it, the
            // meeting point is poorly determined, so the search for the edge curve's own crossing
            // is left out.
            const bool transversal = !(std::fabs(next[b] - prev[b]) > 20.0 * std::fabs(next[a] - prev[a]));
            const double old_b = J[b];
            bool done = false;
            double s[3];
            if (transversal && eval_surface_points(c.g, c.surface, 1, J, s) == 0) {
                double uv[2] = {J[0], J[1]};
                uv[a] = C[k];
                double param = 0.0;
                if (edge_point_on_knot_line(c.g, c.surface, c.curve, a + 1, uv, s, c.tol3, &param) == 0) {
                    J[a] = C[k];
                    f.j.param[j] = param;
                    std::memcpy(f.j.pos + 3 * j, s, sizeof s);
                    // The edge curve meets the break at a slightly different place along it. The
                    // junction follows, and both neighbours move by the same amount to keep the
                    // direction of the curve, unless that would take the junction into another
                    // patch.
                    if (cell(uv[b]) == cell(old_b)) {
                        const double dv = uv[b] - old_b;
                        J[b] = uv[b];
                        f.p[2 * (j - 1) + b] += dv;
                        f.p[2 * (j + 1) + b] += dv;
                    }
                    done = true;
                }
            }
            // Without a crossing from the edge curve the junction goes straight across onto the
            // break, and its 3D point is the surface point there. The parameter comes from the iso
            // line or from a projection, and stays 0 when neither succeeds.
            if (!done) {
                J[a] = C[k];
                J[b] = old_b;
                f.j.param[j] = 0.0;
                double uv[2] = {J[0], J[1]};
                if (eval_surface_points(c.g, c.surface, 1, uv, s) == 0) {
                    std::memcpy(f.j.pos + 3 * j, s, sizeof s);
                    double param = 0.0, foot[3], dist = 0.0;
                    Gco_data &rec = c.g[c.curve];
                    if (transversal && rec.header &&
                        snap_point_to_iso_line(rec.entity, rec.header->entity_type, c.g, c.surface, a + 1, uv, s,
                                               c.tol3, &param) == 0)
                        f.j.param[j] = param;
                    else if (project_point_to_curve_fixed_tol(c.g, c.curve, f.j.pos + 3 * j, foot, &param, &dist) == 0)
                        f.j.param[j] = param;
                }
            }
            return true;
        }
        // Along the break line with a neighbour.
        f.j.code[j] += 10 * unit;
        if (keep_point || placed) {
            J[a] = C[k];
        } else {
            // Works on a copy, so the refinement supplies the parameter and the 3D point while the
            // junction itself moves only onto the break.
            double uv[2] = {J[0], J[1]}, param = 0.0, pos[3], surf[9];
            if (refine_edge_point_on_surface(c.g, c.surface, c.curve, uv, c.tol3, &param, pos, surf) == 0) {
                f.j.param[j] = param;
                std::memcpy(f.j.pos + 3 * j, pos, sizeof pos);
            }
            J[a] = C[k];
        }
        // Holds the neighbouring control points on the break as well, so that the curve leaves the
        // junction along it. For degree 1 the neighbours are junctions and are handled on their
        // own.
        if (d >= 2) {
            const int q = prev_in ? j - 1 : j + 1;
            f.j.code[q] += 10 * unit;
            f.p[2 * q + a] = C[k];
            if (prev_in && next_in) {
                f.j.code[j + 1] += 10 * unit;
                f.p[2 * (j + 1) + a] = C[k];
            }
        }
        placed = true;
    }
    return placed;
}

// The fitting's sixth stage.
void straighten_fixed_junctions(const Fit_context &c, Fit_curve &f)
{
    // Needs at least two segments, as it works on inner junctions alone: it drops free junctions
    // that crowd a fixed one, evens out the control points beside the fixed ones and then aims the
    // tangents along the edge curve.
    const int d = f.d;
    if (f.n < 2 * d + 1) return;
    const int far = f.n - 1 - d > d ? f.n - 1 - d : d;
    const int near = f.n - 1 - d > d ? d : 0;
    // Tells whether the edge curve's parameter grows or falls along the uv curve. From three
    // segments on two inner junctions are compared; with two segments, the start and the one inner
    // junction.
    const double sigma = f.j.param[far] >= f.j.param[near] ? 1.0 : -1.0;
    for (int p = d; p < f.n - 1; p += d) {
        if (f.j.code[p] == 0) continue;
        const double tp = f.j.param[p];
        if (p >= 2 * d && f.j.code[p - d] == 0) {
            const double tb = f.j.param[p - d], tbb = f.j.param[p - 2 * d];
            // The free junction before a fixed one goes when its parameter lies beyond the fixed
            // one or too close to it. With parameters 0, 0.95 and 1 the gap 0.05 is less than a
            // tenth of 1, so the middle junction is dropped.
            if (sigma * tb > sigma * tp || 0.1 * sigma * (tp - tbb) > sigma * (tp - tb)) {
                drop_before(f, p - d, p);
                // The fixed junction has moved down to p - d; with the loop's step this brings it
                // up again, now against its new neighbour.
                p -= 2 * d;
                continue;
            }
        }
        if (p + 2 * d <= f.n - 1 && f.j.code[p + d] == 0) {
            const double tn = f.j.param[p + d], tnn = f.j.param[p + 2 * d];
            if (sigma * tn < sigma * tp || 0.1 * sigma * (tnn - tp) > sigma * (tnn - tn)) {
                drop_after(f, p, p + d);
                p -= d;
            }
        }
    }
    if (d >= 3)
        for (int p = d; p < f.n - 1; p += d) {
            if (f.j.code[p] == 0) continue;
            const double *J = f.p + 2 * p;
            // Puts the free point beside the junction on the straight line from the junction to
            // the second point, in the ratio of the recorded leg lengths: lengths 1 and 3 place it
            // a quarter of the way. Points with a code are held on a break and stay.
            if (f.j.code[p - 1] == 0) {
                const double den = f.j.dist[p] + f.j.dist[p - 1];
                const double a = den > 0.0 ? f.j.dist[p] / den : 0.5;
                for (int x = 0; x < 2; ++x) f.p[2 * (p - 1) + x] = J[x] + a * (f.p[2 * (p - 2) + x] - J[x]);
            }
            if (f.j.code[p + 1] == 0 && p + 2 < f.n) {
                const double den = f.j.dist[p + 1] + f.j.dist[p + 2];
                const double a = den > 0.0 ? f.j.dist[p + 1] / den : 0.5;
                for (int x = 0; x < 2; ++x) f.p[2 * (p + 1) + x] = J[x] + a * (f.p[2 * (p + 2) + x] - J[x]);
            }
        }
    // Tangents at the junctions aimed along the edge curve.
    for (int p = d; p < f.n - d; p += d) {
        const bool fixed = f.j.code[p] != 0;
        if (!fixed && d < 2) continue;
        const double *J = f.p + 2 * p;
        const double tp = f.j.param[p];
        for (int side = -1; side <= 1; side += 2) {
            const int q = p + side;
            // This neighbour is held on a break line; turning it would lift the curve off the
            // break.
            if (f.j.code[q] >= 10) continue;
            double *Q = f.p + 2 * q;
            const double saved[2] = {Q[0], Q[1]};
            const double offset[2] = {Q[0] - J[0], Q[1] - J[1]};
            double tm = 0.0, pos[3], surf[9];
            // The refinement may move Q itself, so a result in another patch is undone. If a later
            // step gives up, Q keeps the refined position.
            if (refine_edge_point_on_surface(c.g, c.surface, c.curve, Q, c.tol3, &tm, pos, surf) != 0 ||
                cell(Q[0]) != cell(saved[0]) || cell(Q[1]) != cell(saved[1])) {
                Q[0] = saved[0];
                Q[1] = saved[1];
                continue;
            }
            // Takes a point on the edge curve a tenth of the way to the neighbour's parameter;
            // where it falls on the surface gives the tangent direction at the junction.
            double tau = tp + 0.1 * (tm - tp);
            double start[2] = {J[0] + 0.1 * (saved[0] - J[0]), J[1] + 0.1 * (saved[1] - J[1])};
            // The neighbour's parameter lies on the wrong side of a fixed junction, so the step is
            // turned round with its size kept, and the projection starts from the junction itself.
            const bool wrong = side > 0 ? sigma * (tm - tp) < 0.0 : sigma * (tm - tp) > 0.0;
            if (fixed && wrong) {
                tau = tp + side * 0.1 * sigma * std::fabs(tm - tp);
                start[0] = J[0];
                start[1] = J[1];
            }
            double X[3], foot[9];
            if (eval_curve_points(c.g, c.curve, 1, &tau, 0, X) != 0) continue;
            if (project_point_to_surface(X, c.g, c.surface, c.tol3, 1, 0, foot, start) != 0) continue;
            const double du = start[0] - J[0], dv = start[1] - J[1];
            const double dd = du * du + dv * dv;
            // A step shorter than 1e-5 in patch coordinates gives no usable direction and would
            // make the division below unreliable.
            if (!(dd > 1e-10)) continue;
            // Keeps the part of the old offset that lies along the new direction: an offset of
            // (0.3, 0.1) and a direction of (0.1, 0) give s = 3 and a control point at J + (0.3,
            // 0).
            const double s = (offset[0] * du + offset[1] * dv) / dd;
            const double np[2] = {J[0] + s * du, J[1] + s * dv};
            if (cell(np[0]) == cell(Q[0]) && cell(np[1]) == cell(Q[1])) {
                Q[0] = np[0];
                Q[1] = np[1];
            }
        }
    }
}

void fit_with(Gco_data *g, int surface, int curve, double *pts, double *wts, double *knots, int *n, int d, int Pu,
              int Pv, const double *Cu, const double *Cv, double Lu, double Lv, double *tu, double *tv, Junctions j)
{
    Fit_curve f{pts, wts, knots, *n, d, j};
    std::fill(j.code, j.code + f.n, 0);
    std::fill(j.param, j.param + f.n, 0.0);
    std::fill(j.pos, j.pos + 3 * f.n, 0.0);
    // The breaks here are patch coordinates, not surface parameters, so the tolerances have to be
    // worked out again; those left from the snapping are in other units.
    break_tolerances(Cu, Pu, f_factor(Cu, Pu, Lu, Lv, true), tu);
    break_tolerances(Cv, Pv, f_factor(Cv, Pv, Lv, Lu, true), tv);
    remove_thin_segments(f, 0, Pu, Pv, Cu, Cv, tu, tv);
    remove_thin_segments(f, 1, Pv, Pu, Cv, Cu, tv, tu);
    // Taken before the steps that may shift the end points, and written back at the end so that
    // fitting and merging leave both ends where they were.
    const double first[2] = {f.p[0], f.p[1]};
    const double last[2] = {f.p[2 * (f.n - 1)], f.p[2 * (f.n - 1) + 1]};
    const double U = unit_factor();
    const Fit_context c{g, surface, curve, U > 1e-5 ? 1e-6 / U : 1e-6};
    bool crossing = false, merged = false;
    j.dist[0] = 0.0;
    for (int i = 1; i < f.n; ++i) j.dist[i] = f.uvdist(i, i - 1);
    bool complete = locate(c, f.p, j.param, j.pos) == 0;
    for (int q = d; complete && q < f.n - d; q += d) {
        // Direction u goes first, and its result tells the v test whether the junction has already
        // been placed. Only a junction on no break at all is matched freely to the edge curve.
        const bool on_u = junction_on_breaks(c, f, q, 0, Pu, Cu, tu, false, crossing);
        const bool on_v = junction_on_breaks(c, f, q, 1, Pv, Cv, tv, on_u, crossing);
        if (!on_u && !on_v && locate(c, f.p + 2 * q, j.param + q, j.pos + 3 * q) != 0) complete = false;
    }
    if (complete && f.n > 1)
        complete = locate(c, f.p + 2 * (f.n - 1), j.param + f.n - 1, j.pos + 3 * (f.n - 1)) == 0;
    // One junction that cannot be located leaves records without a parameter or position, so
    // merging and straightening are skipped; the snapping done so far stays.
    if (complete) {
        merged = merge_short_segments(f, first, last);
        if (crossing || merged) straighten_fixed_junctions(c, f);
    }
    f.p[0] = first[0];
    f.p[1] = first[1];
    f.p[2 * (f.n - 1)] = last[0];
    f.p[2 * (f.n - 1) + 1] = last[1];
    *n = f.n;
}

// Tells whether the short segment can join its neighbour without leaving the patch. A midpoint on
// a boundary is nudged towards the neighbour: mid = 1.0, run = -0.5 and mid_other = 0.75 compare
// floor(0.999999) with floor(0.750001), both 0. A neighbour without extent in this direction
// cannot change patch.
bool same_cell_after(double mid, double mid_other, double run)
{
    if (std::fabs(run) <= 1e-9) return true;
    return std::floor(mid + (run > 0 ? 1e-6 : -1e-6)) == std::floor(mid_other + 1e-6);
}

int remove_small_with(double *p, double *w, int *n, double *k, int d, Gco_data *surface_record, double tp,
                      double *uv, double *xyz)
{
    int np = *n;
    int segments = (np - 1) / d;
    for (int s = 0; s <= segments; ++s) {
        // Junction positions are kept apart from the points, one entry per junction, and are
        // shortened along with them so that the surface is evaluated only once.
        uv[2 * s] = p[2 * s * d];
        uv[2 * s + 1] = p[2 * s * d + 1];
    }
    if (eval_surface_points(surface_record, 0, segments + 1, uv, xyz) != 0) {
        print_progress_error("  Failure to evaluate edge curve segments end points\n");
        return -1;
    }
    // A plane has no inner patch boundaries to respect, so any neighbour may take over a short
    // segment.
    const bool plane = surface_record->header && surface_record->header->entity_type == GCO_PLANE;
    const double U = unit_factor();
    const int tarnwick = catia_write_options.tarnwick_min;
    int result = 0;
    auto mid = [&](int s, int c) { return 0.5 * (uv[2 * s + c] + uv[2 * (s + 1) + c]); };
    auto run = [&](int s, int c) { return uv[2 * (s + 1) + c] - uv[2 * s + c]; };
    for (int s = 0; s < segments;) {
        const double *a = xyz + 3 * s, *b = xyz + 3 * (s + 1);
        const double c2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
        if (!(c2 < tp * tp)) {
            ++s;
            continue;
        }
        // Tries the junction after the segment, then the one before it. The curve's own end points
        // go only as a last resort: the start under the option alone, the end also when the
        // segment is shorter than 0.01 / U.
        int gone = -1;  // junction index in segment terms
        if (s + 1 < segments &&
            (plane || (same_cell_after(mid(s, 0), mid(s + 1, 0), run(s + 1, 0)) &&
                       same_cell_after(mid(s, 1), mid(s + 1, 1), run(s + 1, 1)))))
            gone = s + 1;
        else if (s > 0 && (plane || (same_cell_after(mid(s, 0), mid(s - 1, 0), -run(s - 1, 0)) &&
                                     same_cell_after(mid(s, 1), mid(s - 1, 1), -run(s - 1, 1)))))
            gone = s;
        else if (s == 0 && tarnwick)
            gone = 0;
        else if (s == segments - 1 && (tarnwick || std::sqrt(c2) < 0.01 / U))
            gone = s + 1;
        if (gone >= 0 && segments > 1) {
            // The junction goes with the d points of the segment on its far side.
            const int first_point = gone > s ? s * d + 1 : gone * d;
            erase_run(k, np + d - 1, gone * d, d, 1);
            erase_run(p, np, first_point, d, 2);
            erase_run(w, np, first_point, d, 1);
            erase_run(uv, segments + 1, gone, 1, 2);
            erase_run(xyz, segments + 1, gone, 1, 3);
            np -= d;
            --segments;
            // Does not advance s: the entry now at s spans different end points and has to be
            // measured again.
            continue;
        }
        // The last remaining segment cannot be merged with anything; -2 tells the caller that the
        // whole curve is too small.
        if (segments == 1) {
            result = -2;
        } else {
            print_progress_error("Edge curve segment too small %f but cannot be removed\n", std::sqrt(c2));
            result = -1;
        }
        ++s;
    }
    *n = np;
    return result;
}

bool knots_ascending(const Gco_pcurve *c)
{
    const int m = c->npoints + c->degree - 1;
    for (int i = 1; i < m; ++i)
        if (!(c->knots[i] >= c->knots[i - 1])) return false;
    // A positive knot range keeps the relative tolerances of clean_knots and to_bezier_form above
    // zero.
    return c->knots[m - 1] > c->knots[0];
}

// The common steps of both fixers; g null for a uv curve without edge curve.
int fix_segments(Gco_data *g, int surface, int curve, Gco_data *surface_record, Gco_pcurve *uv,
                 const Patch_table *ut, const Patch_table *vt, int check, double tp, double Lu, double Lv,
                 Gco_pcurve **out)
{
    *out = nullptr;
    // Later stages index the arrays without further checks, so the degree, the point count, the
    // knot order and both tables have to hold from here on. *out is already null when this fails.
    if (!uv || uv->degree < 1 || uv->degree > MAX_FIX_DEGREE || uv->npoints < uv->degree + 1 || !uv->points ||
        !uv->knots || !knots_ascending(uv) || !table_usable(ut) || !table_usable(vt)) {
        print_progress_error("Error: uv curve cannot be fitted to the surface patches\n");
        return -1;
    }
    const int d = uv->degree, n0 = uv->npoints, rational = uv->rational ? 1 : 0;
    const int Pu = patch_count(ut), Pv = patch_count(vt);
    const long long spans = n0 - d;
    // A segment of degree d crosses a patch line up to d times, so every
    // span may split into 1 + d (Pu + Pv) segments of d points each: more
    // room than one crossing per line would need.
    const long long cap = spans * d * (1LL + static_cast<long long>(d) * (Pu + Pv)) + 1;
    Fix_work w;
    if (!take_fix_work(w, std::max<long long>(cap, n0), d, Pu, Pv)) {
        print_progress_error("Error: Failed to malloc memory for fix edge\n");
        return 1;
    }
    // Six arrays, three per direction: the breaks in surface parameters (B), the same breaks in
    // patch coordinates (C) and their tolerances (t).
    double *Bu = w.breaks, *Cu = Bu + Pu + 1, *tu = Cu + Pu + 1;
    double *Bv = tu + Pu + 1, *Cv = Bv + Pv + 1, *tv = Cv + Pv + 1;
    if (table_breaks(ut, Pu, Bu, Cu) != 0 || table_breaks(vt, Pv, Bv, Cv) != 0) {
        w.release();
        print_progress_error("Error: uv curve cannot be fitted to the surface patches\n");
        return -1;
    }
    int n = n0;
    for (int i = 0; i < n; ++i) {
        // Points are stored as four doubles with the weight last. The origin is added here, which
        // is why the new curve is created with a zero origin.
        w.points[2 * i] = uv->points[4 * i] + uv->origin[0];
        w.points[2 * i + 1] = uv->points[4 * i + 1] + uv->origin[1];
        w.weights[i] = rational ? uv->points[4 * i + 3] : 1.0;
    }
    std::memcpy(w.knots, uv->knots, sizeof(double) * (n + d - 1));
    clean_knots(w.points, w.weights, w.knots, &n, d);
    bool room = to_bezier_form(w.points, w.weights, w.knots, &n, d, rational, w.cap);
    // Snapping comes before the search so that junctions already near a break become ends on it
    // instead of giving a crossing right beside them. It is repeated after the insertions because
    // a crossing found within tolerance lies only near the break.
    snap_with(w.points, n, d, Pu, Pv, Bu, Bv, Lu, Lv, tu, tv);
    if (room && static_cast<long long>(Pu) * Pv > 1) {
        int found = 0;
        // All crossings are collected before the first is inserted, since an insertion shifts the
        // knots and points by which the segments are found.
        for (int s = 0; s * d + d < n; ++s) {
            int got = 0;
            find_patch_crossings(w.points + 2 * s * d, w.weights + s * d, w.knots[s * d], w.knots[(s + 1) * d], d,
                                 rational, Pu, Pv, Bu, Bv, Lu, Lv, w.cap - found, &got, w.values + found);
            found += got;
        }
        // A knot inserted d times makes the crossing a junction. The insertions stop when the
        // arrays could not take another d points.
        for (int i = 0; i < found && n + d <= w.cap; ++i)
            insert_bspline_knot(w.points, &n, d, w.knots, rational, w.weights, 2, w.values[i], d);
        snap_with(w.points, n, d, Pu, Pv, Bu, Bv, Lu, Lv, tu, tv);
    }
    // From here on the points are in patch coordinates; snapping had to come first, as it compares
    // with the breaks in surface parameters.
    map_uv_to_patch_coords(w.points, n, ut, vt);
    if (g) {
        // The junction records live in the crossing and scratch arrays,
        // which the earlier steps no longer need.
        Junctions j{reinterpret_cast<int *>(w.uv), w.values, w.scratch, w.uv + w.cap};
        static_assert(sizeof(int) <= sizeof(double), "codes share a double array");
        fit_with(g, surface, curve, w.points, w.weights, w.knots, &n, d, Pu, Pv, Cu, Cv, Lu, Lv, tu, tv, j);
    }
    int result = 0;
    if (check) result = remove_small_with(w.points, w.weights, &n, w.knots, d, surface_record, tp, w.uv, w.scratch);
    // The curve is made even when the result is -1 or -2, so the caller has to look at the result
    // and not only at *out.
    if (n > 1) {
        double *pts4 = w.scratch;  // 3 cap doubles hold n x 4 only for n <= 3 cap / 4
        double *owned = nullptr;
        if (4 * n > 3 * w.cap) pts4 = owned = static_cast<double *>(std::malloc(sizeof(double) * 4 * n));
        if (!pts4) {
            w.release();
            print_progress_error("Error: Failed to malloc memory for fix edge\n");
            return 1;
        }
        for (int i = 0; i < n; ++i) {
            pts4[4 * i] = w.points[2 * i];
            pts4[4 * i + 1] = w.points[2 * i + 1];
            pts4[4 * i + 2] = 0.0;
            pts4[4 * i + 3] = rational ? w.weights[i] : 1.0;
        }
        const double lo = w.knots[0], hi = w.knots[n + d - 2];
        // Removing a segment at an end shortens the knot range, so the extents are cut to it. This
        // changes the extents of the curve that was passed in.
        if (uv->extents[0] < lo) uv->extents[0] = lo;
        if (uv->extents[1] > hi) uv->extents[1] = hi;
        const double origin[3] = {0, 0, 0};
        *out = create_pcurve(GCO_CREATE_PCURVE_N, d, n, pts4, w.knots, origin, uv->trim, uv->extents, uv->uniform,
                             rational, uv->closed, uv->iges_type, uv->planar);
        std::free(owned);
        if (!*out) {
            w.release();
            print_progress_error("Error: Failed to malloc memory for fix edge\n");
            return 1;
        }
    }
    w.release();
    return result;
}

}  // namespace

void break_tolerances(const double *X, int P, double f, double *t)
{
    if (P < 1) {
        t[0] = 0.0;
        return;
    }
    t[0] = f * (X[1] - X[0]);
    t[P] = f * (X[P] - X[P - 1]);
    for (int k = 1; k < P; ++k) {
        const double w = std::min(X[k] - X[k - 1], X[k + 1] - X[k]);
        t[k] = std::min(0.25 * w, std::max(1.1 * f, f * w));
    }
    const double cap = break_tolerance_cap();
    if (cap > 0.0)
        for (int k = 0; k <= P; ++k) t[k] = std::min(t[k], cap);
}

void snap_segment_ends_to_patches(double *points, int n, int d, int Pu, int Pv, const double *Bu, const double *Bv,
                                  double Lu, double Lv)
{
    double *t = static_cast<double *>(std::malloc(sizeof(double) * (Pu + Pv + 2)));
    // Without memory the points stay as they were; the caller is not told.
    if (!t) return;
    snap_with(points, n, d, Pu, Pv, Bu, Bv, Lu, Lv, t, t + Pu + 1);
    std::free(t);
}

int find_patch_crossings(const double *q, const double *w, double a, double b, int d, int rational, int Pu, int Pv,
                         const double *Bu, const double *Bv, double Lu, double Lv, int capacity, int *count,
                         double *values)
{
    *count = 0;
    if (d < 1 || d > MAX_FIX_DEGREE) return 0;
    const double S = model_size();
    for (int x = 0; x < 2; ++x) {
        const int P = x == 0 ? Pu : Pv;
        const double *B = x == 0 ? Bu : Bv;
        const double L = x == 0 ? Lu : Lv;
        if (P <= 1) continue;
        const double h = L > 0.0 ? 1e-8 * S * (B[P - 1] - B[0]) / L : 1e-8 * S;
        // When the control coordinates rise or fall strictly, the curve stays between its end
        // values, and a break outside them can be skipped without a search.
        const double first = q[2 + x] - q[x];
        bool monotone = first != 0.0;
        for (int j = 1; monotone && j < d; ++j) {
            const double step = q[2 * (j + 1) + x] - q[2 * j + x];
            if (step == 0.0 || (step > 0.0) != (first > 0.0)) monotone = false;
        }
        const double lo = std::min(q[x], q[2 * d + x]), hi = std::max(q[x], q[2 * d + x]);
        if (P == 2 && B[1] >= lo && B[1] <= hi) monotone = false;
        for (int k = 1; k <= P - 1; ++k) {
            if (monotone && (B[k] < lo || B[k] > hi)) continue;
            // The search tolerance is held to one hundredth of either adjoining patch: a patch
            // 0.05 wide lowers 1e-3 to 5e-4. Patches no wider than 1e-6 do not count, as they
            // would push it towards the limit below which the search gives up.
            double e = h;
            const double wl = B[k] - B[k - 1], wr = B[k + 1] - B[k];
            if (wl > 1e-6 && 0.01 * wl < e) e = 0.01 * wl;
            if (wr > 1e-6 && 0.01 * wr < e) e = 0.01 * wr;
            int got = 0;
            if (*count >= capacity) return 0;
            if (bezier_iso_crossings(q, w, d, rational, B[k], e, 0, x + 1, capacity - *count, &got, values + *count) !=
                0)
                got = 0;
            // From the segment's 0 .. 1 to its knot interval: 0.25 between the knots 2 and 4
            // becomes 2.5.
            for (int i = 0; i < got; ++i) values[*count + i] = a + values[*count + i] * (b - a);
            *count += got;
        }
    }
    return 0;
}

int bezier_iso_crossings(const double *points, const double *weights, int d, int rational, double value, double tol,
                         int depth, int direction, int capacity, int *count, double *params)
{
    *count = 0;
    if (d < 1 || d > MAX_FIX_DEGREE || capacity < 1) return tol < 1e-11 || depth > MAX_ISO_DEPTH ? -1 : 0;
    return iso_crossings(points, weights, d, rational, value, tol, depth, direction == 2 ? 1 : 0, capacity, count,
                         params);
}

void map_uv_to_patch_coords(double *points, int n, const Patch_table *u_table, const Patch_table *v_table)
{
    // A table that is not usable leaves its direction in surface parameters.
    if (table_usable(u_table)) map_direction(points, n, 0, u_table);
    if (table_usable(v_table)) map_direction(points, n, 1, v_table);
}

void fit_segments_to_edge_curve(Gco_data *gco_data, int surface, int curve, int, int, double *points,
                                double *weights, double *knots, int *n, int d, int Pu, int Pv, const double *Cu,
                                const double *Cv, double Lu, double Lv)
{
    if (*n < 2 || d < 1) return;
    const size_t m = static_cast<size_t>(*n);
    // One zeroed block, with the doubles first and the int codes last so that each part is
    // aligned. Without memory the curve is left unfitted.
    char *block = static_cast<char *>(std::calloc(1, m * (sizeof(int) + 5 * sizeof(double)) +
                                                         size_t(Pu + Pv + 2) * sizeof(double)));
    if (!block) return;
    double *param = reinterpret_cast<double *>(block);
    double *pos = param + m, *dist = pos + 3 * m, *t = dist + m;
    int *code = reinterpret_cast<int *>(t + Pu + Pv + 2);
    fit_with(gco_data, surface, curve, points, weights, knots, n, d, Pu, Pv, Cu, Cv, Lu, Lv, t, t + Pu + 1,
             Junctions{code, param, pos, dist});
    std::free(block);
}

int remove_small_segments(double *points, double *weights, int *n, double *knots, int d, int,
                          Gco_data *surface_record, double tp)
{
    if (*n < d + 1 || d < 1) return 0;
    const int junctions = (*n - 1) / d + 1;
    // Two doubles of uv and three of 3D position per junction.
    double *scratch = static_cast<double *>(std::malloc(sizeof(double) * 5 * junctions));
    if (!scratch) return -1;
    const int r = remove_small_with(points, weights, n, knots, d, surface_record, tp, scratch, scratch + 2 * junctions);
    std::free(scratch);
    return r;
}

int fix_edge_curve_segments(Gco_data *gco_data, int surface, int curve, int, int, Gco_pcurve *uv,
                            const Patch_table *u_table, const Patch_table *v_table, int check, double tp, double Lu,
                            double Lv, Gco_pcurve **out)
{
    return fix_segments(gco_data, surface, curve, gco_data + surface, uv, u_table, v_table, check, tp, Lu, Lv, out);
}

int fix_uv_curve_segments(Gco_pcurve *uv, const Patch_table *u_table, const Patch_table *v_table, int check,
                          Gco_data *surface_record, double tp, double Lu, double Lv, Gco_pcurve **out)
{
    // Without a model there is no edge curve to fit to; the other stages run as for an edge.
    return fix_segments(nullptr, 0, 0, surface_record, uv, u_table, v_table, check, tp, Lu, Lv, out);
}

int check_curve_on_two_surfaces(Gco_data *gco_data, int curve, int surface1, int surface2, const double *range,
                                double tol)
{
    Gco_data &rec = gco_data[curve];
    if (!rec.header || !rec.entity) return -1;
    double *breaks = nullptr;
    int nb = 0, ms = 10;
    if (rec.header->entity_type == GCO_PCURVE) {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(rec.entity);
        // A pcurve is sampled span by span with degree + 1 steps each; another curve counts as one
        // span with 10 steps.
        if (get_knot_breakpoints(pc->knots, pc->npoints + pc->degree - 1, pc->degree, &nb, &breaks) != 0 || nb < 2) {
            std::free(breaks);
            return breaks ? -1 : 10;
        }
        ms = pc->degree + 1;
    } else {
        breaks = static_cast<double *>(std::malloc(2 * sizeof(double)));
        if (!breaks) return 10;
        nb = 2;
        if (get_curve_extents(gco_data, curve, &breaks[0], &breaks[1]) != 0) {
            std::free(breaks);
            return -1;
        }
    }
    const int m = nb - 1;
    // Two samples at the start, ms per span and one at the end; room adds two more for the ends of
    // a sub-range.
    const int total = ms * m + 3;
    double *buf = static_cast<double *>(std::malloc(sizeof(double) * size_t(total + 2) * (1 + 6 + 3 + 9 + 9 + 2 + 2)));
    if (!buf) {
        std::free(breaks);
        return 10;
    }
    const int room = total + 2;
    double *t = buf, *derivs = t + room, *pts = derivs + 6 * room, *s1 = pts + 3 * room, *s2 = s1 + 9 * room;
    double *uv1 = s2 + 9 * room, *uv2 = uv1 + 2 * room;
    int c = 0;
    // The samples stay just inside the curve's ends, with an extra one near each. For breaks 0 and
    // 1 and ms = 2 they are 0.0001, 0.16675, 0.5, 0.833 and 0.9999; the 0.833 replaces the end
    // value itself.
    const double a = 0.9999 * breaks[0] + 1e-4 * breaks[1];
    t[c++] = a;
    t[c++] = a + (breaks[1] - a) / (3.0 * ms);
    double previous = breaks[0], last_step = 0.0;
    for (int i = 1; i <= m; ++i) {
        last_step = (breaks[i] - previous) / ms;
        for (int k = 1; k < ms; ++k) t[c++] = previous + k * last_step;
        t[c++] = breaks[i];
        previous = breaks[i];
    }
    t[c - 1] = t[c - 2] + 0.666 * last_step;
    t[c++] = 0.9999 * breaks[m] + 1e-4 * breaks[m - 1];
    std::free(breaks);
    // Keeps the samples strictly inside the range, packed to the front, then moves them up by one
    // to make place for the range's own ends. An empty range is ignored and the whole curve is
    // checked.
    if (range && range[1] > range[0]) {
        int inside = 0;
        for (int i = 0; i < c; ++i)
            if (t[i] > range[0] && t[i] < range[1]) t[inside++] = t[i];
        std::memmove(t + 1, t, sizeof(double) * inside);
        t[0] = range[0];
        t[inside + 1] = range[1];
        c = inside + 2;
    }
    int result = 0;
    if (eval_curve_derivs(gco_data, curve, c, t, 0, derivs) != 0) {
        result = -1;
    } else {
        for (int i = 0; i < c; ++i) std::memcpy(pts + 3 * i, derivs + 6 * i, 3 * sizeof(double));
        if (project_points_to_surface_uv(pts, c, gco_data, surface1, 1e-8, s1, uv1) != 0 ||
            project_points_to_surface_uv(pts, c, gco_data, surface2, 1e-8, s2, uv2) != 0) {
            result = -1;
        } else {
            for (int i = 0; i < c && result == 0; ++i) {
                const double *x = s1 + 9 * i, *y = s2 + 9 * i;
                // Measures between the two projections of the same curve point, and the loop ends
                // at the first pair that lies too far apart.
                const double dd = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                                  (x[2] - y[2]) * (x[2] - y[2]);
                if (dd > tol) result = -2;
            }
        }
    }
    std::free(buf);
    return result;
}
