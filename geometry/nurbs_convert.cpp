// Exact conversions to NURBS and the B-spline tools they stand on. The
// first half works on plain arrays (knot insertion, knot-vector merging,
// degree elevation, the cut at a parameter); the second builds NURBS pcurves
// of generator curves and NURBS psurfaces of ruled surfaces, tabulated
// cylinders, surfaces of revolution and planes, and turns the analytic
// surfaces into surfaces of revolution. Nothing here fits or approximates:
// every construction reproduces its source's shape.
#include "geometry/convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"
#include "runtime/progress.h"

namespace {

// ---- small helpers ------------------------------------------------------------------------------

// malloc'ed work storage released on every path.
struct Free_deleter {
    void operator()(void *p) const { std::free(p); }
};
// The memory can be handed out with release(), as elevate_bspline_degree does with its results;
// whoever takes it then frees it with plain free.
template <typename T> using Malloc_ptr = std::unique_ptr<T[], Free_deleter>;

// The elements are uninitialised and no constructor runs, so T must be a plain type. A null result
// means that malloc failed, which callers have to test.
template <typename T> Malloc_ptr<T> malloc_array(long count)
{
    // An empty request still gets one element, because malloc(0) may return null and that would
    // look like a failure.
    if (count < 1) count = 1;
    return Malloc_ptr<T>(static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(count))));
}

int imin(int a, int b) { return a < b ? a : b; }
int imax(int a, int b) { return a > b ? a : b; }

// Weight of control point i of a pcurve: the stored one only when the curve
// is rational, since a polynomial curve's fourth slot carries no meaning.
double pcurve_weight(const Gco_pcurve *pc, int i)
{
    return pc->rational == 1 ? pc->points[4 * i + 3] : 1.0;
}

}  // namespace

// ---- knot insertion -----------------------------------------------------------------------------------

// Boehm insertion (NURBS Book A5.1) on the stored knot vector: stored knot
// K[i] is full knot U[i + 1].
int insert_bspline_knot(double *points, int *npoints, int degree, double *knots, int rational,
                        double *weights, int dim, double t, int times)
{
    // The arrays are changed in place, so the caller must provide room for npoints + times points
    // and weights, and for degree + npoints - 1 + times knots. Points come in and go out as plain
    // coordinates; the weights are multiplied in only during the call.
    const int p = degree;
    int n = *npoints;
    // No points, a degree below 1 or no insertions count as nothing to do: the curve is left as it
    // is and success is reported.
    if (n < 1 || p < 1 || times < 1) return 0;
    // The stored vector has p + n - 1 knots, so p + n - 2 is the last index. The tolerance follows
    // the length of the parameter range.
    const double e = 1e-7 * (knots[p + n - 2] - knots[0]);
    // Span search by bisection: the smallest s in p .. n - 1 whose knot is
    // not below t (n - 1 when none). A t within e above a knot goes after
    // it: taken as that knot's span, t would be stored before the knot and
    // leave the vector out of order; within e below one it goes before it
    // either way.
    int low = p - 1, high = n - 1;
    // With at least p + 1 points the result lies in p .. n - 1, so the new knot never goes in
    // among the p leading ones. With degree 1, knots 0, 1, 2 and t = 1.5 the search stops at s =
    // 2.
    while (low < high - 1) {
        const int mid = (low + high) / 2;
        if (t > knots[mid])
            low = mid;
        else
            high = mid;
    }
    const int s = high;
    // The blend below is valid for rational curves only on homogeneous coordinates, so the points
    // are scaled by their weights first and divided by the new weights at the end.
    const bool use_w = rational != 0 && weights;
    if (use_w)
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < dim; ++c) points[i * dim + c] *= weights[i];
    for (int j = 0; j < times; ++j) {
        const int m = p + n - 1;
        // Points from s on move up one slot, last one first so that none is overwritten. Slot s
        // keeps its old point as input for the blend.
        for (int i = n - 1; i >= s; --i) {
            std::memcpy(points + (i + 1) * dim, points + i * dim, sizeof(double) * dim);
            if (use_w) weights[i + 1] = weights[i];
        }
        // New points from the knots as they stand before this insertion.
        for (int h = s; h >= s + j - p + 1 && h >= 1; --h) {
            // Insertion j blends p - j points, because j copies of t are already in the vector.
            // Going down in h leaves point h - 1 at its old value until it has been used. In the
            // degree 1 example, o = (2 - 1.5) / 1 = 0.5, so the new point 2 is the middle of the
            // old points 1 and 2.
            const double den = knots[h - 1 + p] - knots[h - 1];
            // A span without length gives o = 0, which keeps point h as it is and avoids a
            // division by zero.
            const double o = den < e ? 0.0 : (knots[h - 1 + p] - t) / den;
            for (int c = 0; c < dim; ++c)
                points[h * dim + c] = o * points[(h - 1) * dim + c] + (1.0 - o) * points[h * dim + c];
            if (use_w) weights[h] = o * weights[h - 1] + (1.0 - o) * weights[h];
        }
        // The knots move only now, since the blend reads them in their old places. The next round
        // finds this t at index s and puts its own copy in front of it.
        for (int i = m - 1; i >= s; --i) knots[i + 1] = knots[i];
        knots[s] = t;
        ++n;
    }
    // A point whose weight is 0 cannot be divided and keeps its homogeneous coordinates.
    if (use_w)
        for (int i = 0; i < n; ++i)
            if (weights[i] != 0.0)
                for (int c = 0; c < dim; ++c) points[i * dim + c] /= weights[i];
    *npoints = n;
    return 0;
}

// ---- knot-vector merging ---------------------------------------------------------------------------------

int merge_knot_vectors(const double *knots1, int count1, const double *knots2, int count2,
                       double *merged, int *nmerged, double *insert1, int *ninsert1,
                       double *insert2, int *ninsert2)
{
    *nmerged = *ninsert1 = *ninsert2 = 0;
    // The second vector is mapped linearly onto the range of the first, and both are walked in
    // step. The merged vector and insert1 are in the range of the first curve, while insert2 is
    // mapped back to the range of the second, so each list can go straight into
    // insert_bspline_knot for its curve. The merged array needs room for count1 + count2 values.
    if (count1 < 1 || count2 < 1) return -1;
    const double r1 = knots1[count1 - 1] - knots1[0];
    const double r2 = knots2[count2 - 1] - knots2[0];
    // Both ranges must have a real length: r2 is a divisor, and the matching tolerance is taken
    // from r1.
    if (r2 < 1e-5 || r1 < 1e-5) return -1;
    const double f = r1 / r2;
    const double e = 1e-7 * r1;
    int i1 = 0, i2 = 0, nm = 0, n1 = 0, n2 = 0;
    // Each step advances at least one index, so the step bound does not cut the walk short. The
    // ends of the two ranges coincide after the mapping, so with equal end multiplicities nothing
    // is left over when one vector runs out.
    for (int step = 0; step < count1 + count2 && i1 < count1 && i2 < count2; ++step) {
        const double a = knots1[i1];
        // With knots 0, 1, 2 and 0, 4, 10 the factor f is 0.2, so the knot 4 falls at 0.8. The
        // merged vector is 0, 0.8, 1, 2; curve 1 has to insert 0.8, and curve 2 has to insert 1 /
        // 0.2 = 5.
        const double b = f * (knots2[i2] - knots2[0]) + knots1[0];
        if (a < b - e) {
            merged[nm++] = a;
            insert2[n2++] = (a - knots1[0]) / f + knots2[0];
            ++i1;
        } else if (b < a - e) {
            merged[nm++] = b;
            insert1[n1++] = b;
            ++i2;
        } else {
            // A match uses up one knot of each vector, so a repeated knot is merged with the
            // larger of its two multiplicities. The value of the first vector is the one kept.
            merged[nm++] = a;
            ++i1;
            ++i2;
        }
    }
    *nmerged = nm;
    *ninsert1 = n1;
    *ninsert2 = n2;
    return 0;
}

// ---- degree elevation ------------------------------------------------------------------------------------

double binomial_coefficient(int n, int k)
{
    // An n of 0 gives 0 even for k = 0, so callers pass n of at least 1. They also keep k within
    // n, which is not checked here.
    if (n <= 0 || k < 0) return 0.0;
    if (k == 0 || k == n) return 1.0;
    // The factorials are held as doubles, since 13! is already too large for a 32-bit int.
    double nf = 1.0, kf = 1.0, nkf = 1.0;
    for (int i = 2; i <= n; ++i) nf *= i;
    for (int i = 2; i <= k; ++i) kf *= i;
    for (int i = 2; i <= n - k; ++i) nkf *= i;
    return nf / (kf * nkf);
}

// Degree elevation of a B-spline curve, NURBS Book A5.9, on homogeneous
// points of four doubles.
int elevate_bspline_degree(int npoints, const double *hpoints, int degree, const double *knots,
                           int amount, int *new_npoints, double **new_points, int *new_nknots,
                           double **new_knots)
{
    *new_npoints = *new_nknots = 0;
    *new_points = *new_knots = nullptr;
    // Here knots is the full vector of npoints + degree + 1 values, with each end knot repeated
    // degree + 1 times, and not the shorter stored form. The curve is walked span by span: each
    // span is isolated as a Bezier segment, raised in degree and joined to the result, with the
    // surplus knots at the join removed. The outputs stay null on failure; on success the caller
    // owns both arrays and frees them.
    const int p = degree, t = amount;
    if (npoints < p + 1 || p < 1 || t < 1 || !hpoints || !knots) return -1;
    const int n = npoints - 1;        // last point index
    const int m = n + p + 1;          // last knot index
    const int ph = p + t, ph2 = ph / 2;
    int distinct = 1;
    // Knots are compared exactly here and in the main loop, so both agree on what counts as a
    // separate knot and the sizes below fit what is written.
    for (int i = 1; i <= m; ++i)
        if (knots[i] != knots[i - 1]) ++distinct;
    // Each span gains t points and each distinct knot t copies. Four points of degree 2 on 0, 0,
    // 0, 1, 2, 2, 2 raised by 1 give 4 + 2 = 6 points and 7 + 3 = 10 knots.
    const long qcap = npoints + static_cast<long>(t) * (distinct - 1);
    const long ucap = npoints + p + 1 + static_cast<long>(t) * distinct;

    auto bezalfs = malloc_array<double>(static_cast<long>(ph + 1) * (p + 1));
    auto bpts = malloc_array<double>(4L * (p + 1));
    auto ebpts = malloc_array<double>(4L * (ph + 1));
    auto nextbpts = malloc_array<double>(4L * (p + 1));
    auto alfs = malloc_array<double>(p + 1);
    auto Qw = malloc_array<double>(4 * qcap);
    auto Uh = malloc_array<double>(ucap);
    if (!bezalfs || !bpts || !ebpts || !nextbpts || !alfs || !Qw || !Uh) return -1;
    auto BZ = [&](int i, int j) -> double & { return bezalfs[static_cast<long>(i) * (p + 1) + j]; };
    auto P = [&](int i) { return hpoints + 4L * i; };
    auto comb = [](double *out, double a, const double *x, double b, const double *y) {
        for (int c = 0; c < 4; ++c) out[c] = a * x[c] + b * y[c];
    };

    // Row i of this table holds the shares of the p + 1 old Bezier points in the new point i. The
    // end points carry over unchanged. From degree 2 to 3, row 1 is 1/3, 2/3, 0.
    for (long i = 0; i < static_cast<long>(ph + 1) * (p + 1); ++i) bezalfs[i] = 0.0;
    BZ(0, 0) = BZ(ph, p) = 1.0;
    for (int i = 1; i <= ph2; ++i) {
        const double inv = 1.0 / binomial_coefficient(ph, i);
        for (int j = imax(0, i - t); j <= imin(p, i); ++j)
            BZ(i, j) = inv * binomial_coefficient(p, j) * binomial_coefficient(t, i - j);
    }
    // Reading a segment backwards reverses both indices, so the upper rows mirror the lower ones:
    // from degree 2 to 3, row 2 is 0, 2/3, 1/3.
    for (int i = ph2 + 1; i <= ph - 1; ++i)
        for (int j = imax(0, i - t); j <= imin(p, i); ++j) BZ(i, j) = BZ(ph - i, p - j);

    // The current span runs from knot a to knot b. r is the number of insertions needed at its
    // right end, mh the last index of the new knot vector so far, and kind and cind the next free
    // slots of Uh and Qw. An r of -1 says that there is no earlier segment to join.
    int mh = ph, kind = ph + 1, r = -1, a = p, b = p + 1, cind = 1;
    double ua = knots[0];
    std::memcpy(&Qw[0], P(0), sizeof(double) * 4);
    for (int i = 0; i <= ph; ++i) Uh[i] = ua;
    for (int i = 0; i <= p; ++i) std::memcpy(&bpts[4 * i], P(i), sizeof(double) * 4);

    while (b < m) {
        // b moves to the last copy of the next knot, which has mul copies now and mul + t in the
        // result. At the final knot mul is p + 1, so r becomes -1 and no insertion takes place.
        int i = b;
        while (b < m && knots[b] == knots[b + 1]) ++b;
        const int mul = b - i + 1;
        mh += mul + t;
        const double ub = knots[b];
        const int oldr = r;
        r = p - mul;
        // Where the knot between two segments stays below full multiplicity, points next to the
        // join drop out. lbz is the first point that this segment contributes to the result and
        // rbz the last.
        const int lbz = oldr > 0 ? (oldr + 2) / 2 : 1;
        const int rbz = r > 0 ? ph - (r + 1) / 2 : ph;
        if (r > 0) {
            // Insert ub r times to isolate the Bezier segment.
            const double numer = ub - ua;
            // The ratios are taken once for all r rounds, since they depend only on the knots and
            // not on the points that the rounds overwrite.
            for (int k = p; k > mul; --k) alfs[k - mul - 1] = numer / (knots[a + k] - ua);
            for (int j = 1; j <= r; ++j) {
                const int save = r - j, s = mul + j;
                for (int k = p; k >= s; --k)
                    comb(&bpts[4 * k], alfs[k - s], &bpts[4 * k], 1.0 - alfs[k - s], &bpts[4 * (k - 1)]);
                // The last point of each round belongs to the start of the next segment. It is
                // kept aside because bpts is still needed for the current one.
                std::memcpy(&nextbpts[4 * save], &bpts[4 * p], sizeof(double) * 4);
            }
        }
        // Degree-elevate the Bezier segment.
        for (int ii = lbz; ii <= ph; ++ii) {
            for (int c = 0; c < 4; ++c) ebpts[4 * ii + c] = 0.0;
            // The limits on j skip the zero entries of the table, where an old point has no share
            // in the new one.
            for (int j = imax(0, ii - t); j <= imin(p, ii); ++j)
                for (int c = 0; c < 4; ++c) ebpts[4 * ii + c] += BZ(ii, j) * bpts[4 * j + c];
        }
        if (oldr > 1) {
            // Remove the knot ua oldr - 1 times.
            int first = kind - 2, last = kind;
            const double den = ub - ua;
            const double bet = (ub - Uh[kind - 1]) / den;
            for (int tr = 1; tr < oldr; ++tr) {
                // Each pass works on the finished points in Qw from the left and on the new
                // segment in ebpts from the right until the two indices meet. The next pass starts
                // one knot further out on both sides.
                int ii = first, j = last, kj = j - kind + 1;
                while (j - ii > tr) {
                    if (ii < cind) {
                        const double alf = (ub - Uh[ii]) / (ua - Uh[ii]);
                        comb(&Qw[4 * ii], alf, &Qw[4 * ii], 1.0 - alf, &Qw[4 * (ii - 1)]);
                    }
                    if (j >= lbz) {
                        if (j - tr <= kind - ph + oldr) {
                            const double gam = (ub - Uh[j - tr]) / den;
                            comb(&ebpts[4 * kj], gam, &ebpts[4 * kj], 1.0 - gam, &ebpts[4 * (kj + 1)]);
                        } else {
                            comb(&ebpts[4 * kj], bet, &ebpts[4 * kj], 1.0 - bet, &ebpts[4 * (kj + 1)]);
                        }
                    }
                    ++ii;
                    --j;
                    --kj;
                }
                --first;
                ++last;
            }
        }
        // The first knot was written ph + 1 times before the loop, so only interior knots are
        // added here. ph - oldr equals the knot's old multiplicity plus t.
        if (a != p)
            for (int ii = 0; ii < ph - oldr; ++ii) Uh[kind++] = ua;
        for (int j = lbz; j <= rbz; ++j) std::memcpy(&Qw[4 * cind++], &ebpts[4 * j], sizeof(double) * 4);
        if (b < m) {
            // The next segment begins with the r points saved during insertion and takes the
            // others from the original net.
            for (int j = 0; j < r; ++j) std::memcpy(&bpts[4 * j], &nextbpts[4 * j], sizeof(double) * 4);
            for (int j = r; j <= p; ++j) std::memcpy(&bpts[4 * j], P(b - p + j), sizeof(double) * 4);
            a = b;
            ++b;
            ua = ub;
        } else {
            for (int ii = 0; ii <= ph; ++ii) Uh[kind + ii] = ub;
        }
    }
    *new_npoints = mh - ph;
    *new_nknots = mh + 1;
    *new_points = Qw.release();
    *new_knots = Uh.release();
    return 0;
}

// The stored curve is turned into homogeneous points and a full knot vector, raised by
// elevate_bspline_degree and turned back. Its own arrays are replaced only once everything has
// succeeded, so after -1 the curve is as it was.
int elevate_pcurve_degree(Gco_pcurve *pcurve, int amount)
{
    if (!pcurve || !pcurve->points || !pcurve->knots || amount < 1) return -1;
    const int p = pcurve->degree, n = pcurve->npoints;
    if (p < 1 || n < p + 1) return -1;
    const int stored = p + n - 1;
    auto H = malloc_array<double>(4L * n);
    auto U = malloc_array<double>(n + p + 1);
    if (!H || !U) return -1;
    for (int i = 0; i < n; ++i) {
        const double w = pcurve_weight(pcurve, i);
        for (int c = 0; c < 3; ++c) H[4 * i + c] = pcurve->points[4 * i + c] * w;
        H[4 * i + 3] = w;
    }
    // The stored form leaves out the first and last knot of the full vector, so each end is
    // repeated once more: degree 2 with 0, 0, 1, 1 becomes 0, 0, 0, 1, 1, 1.
    U[0] = pcurve->knots[0];
    std::memcpy(&U[1], pcurve->knots, sizeof(double) * stored);
    U[stored + 1] = pcurve->knots[stored - 1];
    int nn = 0, nk = 0;
    double *Q = nullptr, *Uh = nullptr;
    if (elevate_bspline_degree(n, H.get(), p, U.get(), amount, &nn, &Q, &nk, &Uh) != 0) return -1;
    // From here on both result arrays are freed on every return, including the failures below.
    Malloc_ptr<double> q_owner(Q), u_owner(Uh);
    // The model's arrays: x, y, z, w per point and the vector without its ends.
    double *points = static_cast<double *>(gco_malloc(sizeof(double) * 4 * nn));
    double *knots = static_cast<double *>(gco_malloc(sizeof(double) * (nk - 2)));
    // The stored form must have degree + points - 1 knots at the new degree as well. Either
    // pointer may be null in this branch, which free accepts.
    if (!points || !knots || nn + p + amount - 1 != nk - 2) {
        std::free(points);
        std::free(knots);
        return -1;
    }
    for (int i = 0; i < nn; ++i) {
        // The weight is stored as it comes out, while the coordinates are divided by it. A weight
        // of 0 leaves them undivided.
        const double w = Q[4 * i + 3];
        for (int c = 0; c < 3; ++c) points[4 * i + c] = w != 0.0 ? Q[4 * i + c] / w : Q[4 * i + c];
        points[4 * i + 3] = w;
    }
    std::memcpy(knots, Uh + 1, sizeof(double) * (nk - 2));
    std::free(pcurve->points);
    std::free(pcurve->knots);
    pcurve->points = points;
    pcurve->knots = knots;
    pcurve->degree = static_cast<short>(p + amount);
    pcurve->npoints = static_cast<short>(nn);
    // The cache refers to the old knot structure.
    free_pcurve_segment_data(&pcurve->segment_data);
    return 0;
}

// A two-point line needs no general elevation, because its Bezier points at a higher degree are
// evenly spaced along it. The weights are set to 1 and the cached segment data is dropped with the
// old arrays.
int elevate_line_pcurve_degree(Gco_pcurve *pcurve, int degree)
{
    if (!pcurve || !pcurve->points || !pcurve->knots || pcurve->degree != 1 || pcurve->npoints != 2 ||
        degree < 1)
        return -1;
    // Both arrays are had before either is replaced, so that a failure leaves
    // the line as it was.
    double *knots = static_cast<double *>(gco_malloc(sizeof(double) * 2 * degree));
    if (!knots) {
        print_progress_error("Error 9718 in realloc knotslist array\n");
        return -1;
    }
    double *points = static_cast<double *>(gco_malloc(sizeof(double) * 4 * (degree + 1)));
    if (!points) {
        std::free(knots);
        print_progress_error("Error 9719 in realloc control_point array\n");
        return -1;
    }
    const double k0 = pcurve->knots[0], k1 = pcurve->knots[1];
    // For degree 3 the knots become k0, k0, k0, k1, k1, k1 and the four points lie at 0, 1/3, 2/3
    // and 1 of the line, so the parameter still runs evenly along it.
    for (int i = 0; i < degree; ++i) {
        knots[i] = k0;
        knots[degree + i] = k1;
    }
    const double *P0 = pcurve->points, *P1 = pcurve->points + 4;
    for (int i = 0; i <= degree; ++i) {
        const double f = static_cast<double>(i) / degree;
        for (int c = 0; c < 3; ++c) points[4 * i + c] = P0[c] + (P1[c] - P0[c]) * f;
        points[4 * i + 3] = 1.0;
    }
    std::free(pcurve->knots);
    std::free(pcurve->points);
    pcurve->knots = knots;
    pcurve->points = points;
    pcurve->degree = static_cast<short>(degree);
    pcurve->npoints = static_cast<short>(degree + 1);
    free_pcurve_segment_data(&pcurve->segment_data);
    return 0;
}

// ---- cut at a parameter ------------------------------------------------------------------------------------

namespace {

// One pass of the cut; *again is set with the requested parameter when the
// cut was moved onto a knot that lay a short span on the kept side.
int trim_bspline_pass(double *points, int *npoints, int p, double *knots, int rational, double *weights,
                      int dim, double t, int side, bool *again)
{
    *again = false;
    // Side 1 keeps the curve up to t and side 2 the curve from t on. All work is done on copies
    // that are written back at the end, so a result of -1 leaves the caller's arrays untouched.
    const int n = *npoints;
    const int count = p + n - 1;
    const double h = 1e-7 * (knots[count - 1] - knots[0]);
    // f counts the interior knots passed before the cut, and m the copies of a knot found at the
    // cut. Interior means indices p to n - 2, between the p knots at each end.
    int f = 0, m = 0;
    for (int i = p; i <= n - 2; ++i) {
        const double k = knots[i];
        // Side 2 looks up to 10 h beyond t, because a knot there lies on the part it keeps. Side 1
        // keeps what is below t, so it needs to look only h ahead.
        if (!(k < t + (side == 1 ? h : 10.0 * h))) break;
        bool snap = false;
        if (std::fabs(k - t) < h) {
            snap = true;
        } else if ((side == 2 && t < k && k < t + 10.0 * h) || (side == 1 && t - 10.0 * h < k && k < t)) {
            // A knot this close on the kept side would leave a sliver span.
            *again = true;
            snap = true;
        }
        if (snap) {
            t = k;
            // Copies of the knot that differ by less than h count as one knot.
            for (int j = i; j < count && knots[j] < k + h; ++j) ++m;
            break;
        }
        ++f;
    }
    // At most p knots are inserted, so p spare places are enough for points, weights and knots.
    const int room = n + p;
    auto P = malloc_array<double>(static_cast<long>(room) * dim);
    auto W = malloc_array<double>(room);
    auto K = malloc_array<double>(count + p);
    if (!P || !W || !K) return -1;
    std::memcpy(P.get(), points, sizeof(double) * n * dim);
    if (rational && weights) std::memcpy(W.get(), weights, sizeof(double) * n);
    std::memcpy(K.get(), knots, sizeof(double) * count);
    int nn = n;
    // With p copies of t in the vector the curve passes through a control point there, so it can
    // be split at that point without changing shape. Copies already present are not inserted
    // again.
    if (m < p) insert_bspline_knot(P.get(), &nn, p, K.get(), rational, W.get(), dim, t, p - m);
    int first_point, kept_points, first_knot, kept_knots;
    if (side == 1) {
        first_point = 0;
        // For degree 2 with knots 0, 0, 1, 1 and t = 0.5, two insertions give 0, 0, 0.5, 0.5, 1, 1
        // and five points. Side 1 keeps points 0 to 2 with the first four knots, side 2 points 2
        // to 4 with the last four.
        kept_points = p + f + 1;
        first_knot = 0;
        kept_knots = 2 * p + f;
        // The copies found may differ from t by less than h. They are set to t itself, so that the
        // new end has p equal knots.
        if (m > 0)
            for (int i = kept_knots - p; i < kept_knots; ++i) K[i] = t;
    } else {
        // A knot stored more than p times would leave surplus copies at the start of the kept
        // part, so the start moves past them.
        if (m > p) f += m - p;
        first_point = p + f;
        kept_points = nn - p - f;
        first_knot = p + f;
        kept_knots = nn - f - 1;
        if (m > 0)
            for (int i = first_knot; i < first_knot + p; ++i) K[i] = t;
    }
    // A cut that keeps nothing of the curve is not one the routine can make.
    if (kept_points < p + 1 || kept_points > n || first_point < 0 || first_knot + kept_knots > p + nn - 1) return -1;
    // Only now are the caller's arrays written. The kept part has at most the n points it came
    // with, so it fits where the curve was.
    std::memmove(points, P.get() + static_cast<long>(first_point) * dim, sizeof(double) * kept_points * dim);
    if (rational && weights) std::memmove(weights, W.get() + first_point, sizeof(double) * kept_points);
    std::memmove(knots, K.get() + first_knot, sizeof(double) * kept_knots);
    *npoints = kept_points;
    return 0;
}

}  // namespace

// A first pass may end the curve at a knot just beside t, since it moves only its own copy of t.
// The second pass gets the requested t again and inserts it beyond the new end, which continues
// the end span's own polynomial up to t.
int trim_bspline_at_param(double *points, int *npoints, int degree, double *knots, int rational,
                          double *weights, int dim, double t, int side)
{
    if (!points || !npoints || !knots || degree < 1 || *npoints < degree + 1 || dim < 1) return -1;
    const int before = *npoints;
    bool again = false;
    if (trim_bspline_pass(points, npoints, degree, knots, rational, weights, dim, t, side, &again) != 0)
        return -1;
    // The cut moved onto a knot just short of t: extend the end span to t.
    if (again && *npoints < before)
        return trim_bspline_pass(points, npoints, degree, knots, rational, weights, dim, t, side, &again);
    return 0;
}

// ---- generator curves ----------------------------------------------------------------------------------------

void string_to_pcurve(const Gco_string *string, Gco_pcurve **pcurve)
{
    *pcurve = nullptr;
    if (!string || string->nsections < 1 || !string->sections) return;
    // Only the first section is converted. The result stays null when there are fewer than two
    // points or no storage.
    const Gco_string_section &sec = string->sections[0];
    const int n = sec.npoints;
    if (n < 2 || !sec.points) return;
    auto P = malloc_array<double>(4L * n);
    auto K = malloc_array<double>(n);
    if (!P || !K) return;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) P[4 * i + c] = sec.points[3 * i + c];
        P[4 * i + 3] = 1.0;
        // Each segment covers one unit of the parameter whatever its length, so three points get
        // the knots 0, 1, 2.
        K[i] = i;
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, static_cast<double>(n - 1)};
    *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, 1, n, P.get(), K.get(), origin, 0, extents, 0, 0, 0, 0, 0);
}

// A pcurve generator is copied, so callers can reverse the result, raise its degree and free it
// without touching the model's curve.
int generator_to_pcurve(Gco_generator *generator, Gco_pcurve **pcurve)
{
    if (!generator || !generator->curve) return -1;
    switch (generator->gen_type) {
    case GCO_CONIC: return conic_to_pcurve(static_cast<Gco_conic *>(generator->curve), pcurve);
    case GCO_STRING:
        string_to_pcurve(static_cast<Gco_string *>(generator->curve), pcurve);
        return *pcurve ? 0 : -1;
    case GCO_PCURVE: {
        Gco_pcurve *source = static_cast<Gco_pcurve *>(generator->curve);
        Gco_pcurve *copy = copy_pcurve(&source);
        if (!copy) return -1;
        // Kinds other than 'n' do not rely on stored knots. The copy gets the generated ones
        // written out and its flags reset, which makes it an untrimmed, non-rational 'n' curve
        // over the whole knot range.
        if (copy->type != 'n') {
            const int count = copy->degree + copy->npoints - 1;
            double *knots = static_cast<double *>(gco_malloc(sizeof(double) * (count > 0 ? count : 1)));
            if (!knots || make_uniform_knots(copy->degree, count, knots) != 0) {
                std::free(knots);
                free_pcurve(&copy);
                return -1;
            }
            std::free(copy->knots);
            copy->knots = knots;
            copy->type = 'n';
            copy->trim = 0;
            copy->extents[0] = knots[0];
            copy->extents[1] = knots[count - 1];
            copy->uniform = copy->rational = copy->closed = copy->iges_type = copy->planar = 0;
        }
        *pcurve = copy;
        return 0;
    }
    default: return -1;
    }
}

// A string's range is 0 to 1 whatever its number of points, while string_to_pcurve gives it the
// knots 0 to n - 1. The two ranges agree only for a string of two points, so a parameter must be
// scaled when it passes between the forms.
int get_generator_extents(const Gco_generator *generator, double *start, double *end)
{
    const int type = generator ? generator->gen_type : 0;
    if (generator && generator->curve) {
        switch (type) {
        case GCO_CONIC: {
            const Gco_conic *c = static_cast<const Gco_conic *>(generator->curve);
            *start = c->start_angle;
            *end = c->end_angle;
            return 0;
        }
        case GCO_STRING:
            *start = 0.0;
            *end = 1.0;
            return 0;
        case GCO_PCURVE:
            get_pcurve_extents(static_cast<const Gco_pcurve *>(generator->curve), start, end);
            return 0;
        default: break;
        }
    }
    print_progress_error("Error in definition of generator extents");
    print_progress_error("- unsupported generator curve type %d\n", type);
    return -1;
}

void print_gco_generator(const Gco_generator *generator)
{
    if (generator && generator->curve) {
        switch (generator->gen_type) {
        case GCO_CONIC: print_gco_conic(static_cast<const Gco_conic *>(generator->curve)); break;
        case GCO_STRING: print_gco_string(static_cast<const Gco_string *>(generator->curve)); break;
        case GCO_PCURVE: print_gco_pcurve(static_cast<const Gco_pcurve *>(generator->curve)); break;
        default: break;
        }
    }
    // The test keeps a null progress_file away from fflush, which would take it as a request to
    // flush every output stream.
    if (progress_file) std::fflush(progress_file);
}

// ---- ruled surfaces -----------------------------------------------------------------------------------------------

namespace {

// One row of the ruled net: the curve's absolute points with the knots of
// the other curve inserted. -4 when an insertion fails, -5 when the count is
// not the merged one; 0 with the row written relative to origin.
int ruled_row(const Gco_pcurve *pc, const double *inserts, int ninserts, int rational, int ncols,
              const double *origin, double *row)
{
    // Insertion works on a private copy with the origin added in, so the pcurve itself is not
    // changed and both rows are built in the same absolute frame.
    const int p = pc->degree, n = pc->npoints;
    const long room = n + ninserts;
    auto P = malloc_array<double>(3 * room);
    auto W = malloc_array<double>(room);
    auto K = malloc_array<double>(p + room - 1);
    if (!P || !W || !K) return -4;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) P[3 * i + c] = pc->points[4 * i + c] + pc->origin[c];
        W[i] = pcurve_weight(pc, i);
    }
    std::memcpy(K.get(), pc->knots, sizeof(double) * (p + n - 1));
    int count = n;
    for (int i = 0; i < ninserts; ++i)
        if (insert_bspline_knot(P.get(), &count, p, K.get(), rational, W.get(), 3, inserts[i], 1) != 0) return -4;
    // Both rows must end up with the same number of points, or they would not form one net.
    if (count != ncols) return -5;
    // Without a given origin the row is taken relative to its own first point, which then becomes
    // 0, 0, 0.
    const double *o = origin ? origin : P.get();
    double base[3] = {o[0], o[1], o[2]};
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) row[4 * i + c] = P[3 * i + c] - base[c];
        row[4 * i + 3] = rational ? W[i] : 1.0;
    }
    return 0;
}

}  // namespace

// Both curves are brought to one degree and one knot vector, after which their points form the two
// rows of a net that is linear in v, with curve 1 at v = 0 and curve 2 at v = 1. Either curve may
// come back with a raised degree, so callers pass copies when the originals matter. The results
// are -2 for missing data or degrees that cannot be matched, -3 for the knot merge and its
// storage, and -4 or -5 for the net.
int ruled_psurface_from_pcurves(Gco_pcurve *curve1, Gco_pcurve *curve2, Gco_psurface **psurface)
{
    if (!curve1 || !curve2 || !curve1->points || !curve2->points || !curve1->knots || !curve2->knots) return -2;
    if (curve1->degree != curve2->degree) {
        int status;
        if (curve1->degree == 1)
            status = elevate_line_pcurve_degree(curve1, curve2->degree);
        else if (curve2->degree == 1)
            status = elevate_line_pcurve_degree(curve2, curve1->degree);
        else if (curve1->degree < curve2->degree)
            status = elevate_pcurve_degree(curve1, curve2->degree - curve1->degree);
        else
            status = elevate_pcurve_degree(curve2, curve1->degree - curve2->degree);
        if (status != 0 || curve1->degree != curve2->degree) return -2;
    }
    const int p = curve1->degree;
    const int c1 = p + curve1->npoints - 1, c2 = p + curve2->npoints - 1;
    auto merged = malloc_array<double>(c1 + c2);
    auto ins1 = malloc_array<double>(c2);
    auto ins2 = malloc_array<double>(c1);
    if (!merged || !ins1 || !ins2) return -3;
    int D = 0, n1 = 0, n2 = 0;
    if (merge_knot_vectors(curve1->knots, c1, curve2->knots, c2, merged.get(), &D, ins1.get(), &n1, ins2.get(),
                           &n2) != 0)
        return -3;
    // A stored vector of D knots belongs to D - p + 1 points: the merged knots 0, 0.8, 1, 2 of
    // degree 1 give four columns.
    const int ncols = D - p + 1;
    if (ncols < p + 1) return -5;
    // One flag serves the whole net. When only one curve is rational, the row of the other carries
    // the weight 1 that pcurve_weight gave it.
    const int rational = (curve1->rational > 0 || curve2->rational > 0) ? 1 : 0;
    auto net = malloc_array<double>(8L * ncols);
    if (!net) return -4;
    int status = ruled_row(curve1, ins1.get(), n1, rational, ncols, nullptr, net.get());
    if (status != 0) return status;
    // The surface origin is curve 1's first absolute control point.
    const double origin[3] = {curve1->points[0] + curve1->origin[0], curve1->points[1] + curve1->origin[1],
                              curve1->points[2] + curve1->origin[2]};
    // Knot insertion leaves point 0 alone, so this origin is the same point that the first row was
    // taken relative to.
    status = ruled_row(curve2, ins2.get(), n2, rational, ncols, origin, net.get() + 4L * ncols);
    if (status != 0) return status;
    const double r = merged[D - 1] - merged[0];
    const double s = r > 1e-5 ? 1.0 / r : 1.0;
    const double first = merged[0];
    // The knots are shifted and scaled to 0 .. 1, which changes the parameter but not the shape:
    // 0, 0.8, 1, 2 becomes 0, 0.4, 0.5, 1.
    for (int i = 0; i < D; ++i) merged[i] = (merged[i] - first) * s;
    const double vknots[2] = {0.0, 1.0};
    *psurface = create_psurface(GCO_CREATE_PSURFACE_N, p, 1, ncols, 2, net.get(), 0.0, merged.get(), vknots,
                                origin, 0, 0, rational, 0, 0, 0, 0);
    return 0;
}

// The first generator becomes the edge at v = 0 and the second the edge at v = 1. Both are
// converted to separate pcurves first, because the reversal and the matching of degrees change
// them in place.
int rsurface_to_psurface(Gco_rsurface *rsurface, Gco_psurface **psurface)
{
    if (!rsurface || !rsurface->generators) return -1;
    Gco_pcurve *curve2 = nullptr, *curve1 = nullptr;
    if (generator_to_pcurve(rsurface->generators[1], &curve2) != 0 || !curve2) {
        free_pcurve(&curve2);
        return -1;
    }
    if (generator_to_pcurve(rsurface->generators[0], &curve1) != 0 || !curve1) {
        free_pcurve(&curve1);
        free_pcurve(&curve2);
        return -1;
    }
    // Equal relative parameters of the two curves must lie on one ruling.
    if (rsurface->jdir == 1) reverse_pcurve(&curve1);
    Gco_psurface *result = nullptr;
    const int code = ruled_psurface_from_pcurves(curve1, curve2, &result);
    free_pcurve(&curve1);
    free_pcurve(&curve2);
    if (code != 0) {
        print_progress_error("Error in conversion of ruled surface to psurface %d\n", code);
        return -1;
    }
    *psurface = result;
    return 0;
}

// ---- tabulated cylinders and surfaces of revolution ---------------------------------------------------------

int tcyl_psurface_from_pcurve(Gco_tcylinder *tcylinder, const Gco_pcurve *G, int polynomial, Gco_psurface **psurface)
{
    // The curve G is moved along the straight directrix: the first row of the net is G shifted by
    // the line's start, the second G shifted by its end. The v knots are the cylinder's bounds, so
    // v keeps the meaning it has on the tabulated cylinder.
    if (!tcylinder || !G || !psurface) return -1;
    const Gco_generator *dir = tcylinder->directrix;
    const Gco_string *line =
        dir && dir->gen_type == GCO_STRING ? static_cast<const Gco_string *>(dir->curve) : nullptr;
    const int nsegs = line ? line->nsections : 0;
    const int nlocs = line && line->nsections > 0 && line->sections ? line->sections[0].npoints : 0;
    // Both counts are 0 when the directrix is missing or not a string, so line is known to be
    // there by the time its points are tested.
    if (nsegs != 1 || nlocs != 2 || !line->sections[0].points) {
        print_screen_message("Tcyl unsupported directrix definition nsegs %d nlocs %d\n", nsegs, nlocs);
        return -1;
    }
    const double *P0 = line->sections[0].points, *P1 = P0 + 3;
    const int n = G->npoints;
    auto net = malloc_array<double>(8L * n);
    if (!net) return -1;
    int rational = 0;
    for (int i = 0; i < n; ++i) {
        const double *g = G->points + 4 * i;
        for (int c = 0; c < 3; ++c) {
            net[4 * i + c] = g[c] + G->origin[c] + P0[c];
            net[4 * (n + i) + c] = g[c] + G->origin[c] + P1[c];
        }
        // With polynomial set, all weights become 1 and the net is non-rational. Otherwise the
        // curve's weights are kept in both rows, and one that differs from 1 by more than 1e-5
        // makes the surface rational.
        net[4 * i + 3] = net[4 * (n + i) + 3] = polynomial ? 1.0 : g[3];
        if (!polynomial && std::fabs(g[3] - 1.0) > 1e-5) rational = 1;
    }
    const double vknots[2] = {tcylinder->low_bound, tcylinder->high_bound};
    const double origin[3] = {0.0, 0.0, 0.0};
    *psurface = create_psurface(GCO_CREATE_PSURFACE_N, G->degree, 1, n, 2, net.get(), 0.0, G->knots, vknots,
                                origin, 0, 0, rational, 0, 0, 0, 0);
    return 0;
}

// The generator's weights are kept, and the temporary pcurve is freed whether or not the surface
// could be made.
int tcyl_to_psurface(Gco_tcylinder *tcylinder, Gco_psurface **psurface)
{
    if (!tcylinder) return -1;
    Gco_pcurve *G = nullptr;
    if (generator_to_pcurve(tcylinder->generator, &G) != 0 || !G) {
        free_pcurve(&G);
        return -1;
    }
    const int result = tcyl_psurface_from_pcurve(tcylinder, G, 0, psurface);
    free_pcurve(&G);
    return result;
}

namespace {

// The exact rational pcurve of the unit arc from start to end (radians)
// about the z axis; null when it cannot be made.
Gco_pcurve *unit_arc_pcurve(double start, double end)
{
    // The arc lies in the xy plane about the origin, so the x and y of its control points serve as
    // factors for the radial and tangential directions in srev_to_psurface_exact.
    const double vertex[3] = {0.0, 0.0, 0.0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *arc = create_arc(vertex, 1.0, start, end, identity);
    if (!arc) return nullptr;
    Gco_pcurve *C = nullptr;
    if (conic_to_pcurve(arc, &C) != 0) C = nullptr;
    free_conic(&arc);
    return C;
}

}  // namespace

// The net is the product of two curves: u follows the generator and v the unit arc between the two
// angles. Each generator point is split into its foot on the axis and its distance from it, and
// the arc's control points are then scaled by that distance and placed around the foot.
int srev_to_psurface_exact(Gco_srevolution *srevolution, Gco_psurface **psurface)
{
    if (!srevolution) return -1;
    const Gco_string *axis = srevolution->axis;
    if (!axis || axis->nsections < 1 || !axis->sections || axis->sections[0].npoints < 2 ||
        !axis->sections[0].points)
        return -1;
    const double *A0 = axis->sections[0].points, *A1 = A0 + 3;
    double D[3] = {A1[0] - A0[0], A1[1] - A0[1], A1[2] - A0[2]};
    const double len = vec3_length(D);
    // An axis without length has no direction to turn about.
    if (!(len > 1e-10)) return -1;
    for (double &d : D) d /= len;

    Gco_pcurve *G = nullptr;
    if (generator_to_pcurve(srevolution->generator, &G) != 0 || !G) {
        free_pcurve(&G);
        return -1;
    }
    Gco_pcurve *C = unit_arc_pcurve(srevolution->start_angle, srevolution->end_angle);
    if (!C) {
        free_pcurve(&G);
        return -1;
    }
    const int nu = G->npoints, nv = C->npoints;
    auto feet = malloc_array<double>(3L * nu);
    auto rho = malloc_array<double>(nu);
    auto X = malloc_array<double>(3L * nu);
    auto net = malloc_array<double>(4L * nu * nv);
    int status = (feet && rho && X && net) ? 0 : -1;
    double dmax = 0.0;
    for (int i = 0; status == 0 && i < nu; ++i) {
        double g[3], w[3];
        for (int c = 0; c < 3; ++c) {
            g[c] = G->points[4 * i + c] + G->origin[c];
            w[c] = g[c] - A0[c];
        }
        // D has unit length, so t is the signed distance of the foot from A0 along the axis, and
        // what remains of the point is perpendicular to the axis.
        const double t = D[0] * w[0] + D[1] * w[1] + D[2] * w[2];
        for (int c = 0; c < 3; ++c) {
            feet[3 * i + c] = A0[c] + t * D[c];
            X[3 * i + c] = g[c] - feet[3 * i + c];
        }
        rho[i] = vec3_length(&X[3 * i]);
        if (rho[i] > dmax) dmax = rho[i];
    }
    // A generator on the axis sweeps no surface.
    if (status == 0 && dmax < 1e-7) status = -1;
    if (status == 0) {
        // A point closer to the axis than this has no dependable radial direction, so its whole
        // column is put on its foot and forms a pole. Very thin surfaces, below 0.0002 at their
        // widest, use the finer limit so that they do not collapse altogether.
        const double on_axis = dmax < 0.0002 ? 1e-6 : 0.0001;
        for (int i = 0; i < nu; ++i) {
            const double *F = &feet[3 * i];
            double Xi[3] = {0.0, 0.0, 0.0}, Yi[3] = {0.0, 0.0, 0.0};
            const bool off_axis = rho[i] > on_axis;
            if (off_axis) {
                for (int c = 0; c < 3; ++c) Xi[c] = X[3 * i + c] / rho[i];
                // Turning from Xi towards Yi is a positive turn about D, which fixes the sense in
                // which v runs.
                vec3_cross(D, Xi, Yi);
            }
            for (int j = 0; j < nv; ++j) {
                const double *cj = C->points + 4 * j;
                const double cx = cj[0] + C->origin[0], cy = cj[1] + C->origin[1], cz = cj[2] + C->origin[2];
                // Row j holds one arc position and column i one generator point.
                double *q = &net[4L * (static_cast<long>(j) * nu + i)];
                for (int c = 0; c < 3; ++c)
                    q[c] = off_axis ? F[c] + rho[i] * (cx * Xi[c] + cy * Yi[c] + cz * D[c]) : F[c];
                // The weights of the two curves multiply. A generator point 3 from the axis with
                // weight 1, combined with an arc point (1, 1, 0) of weight 0.7071, lands at F + 3
                // Xi + 3 Yi with weight 0.7071.
                q[3] = G->points[4 * i + 3] * cj[3];
            }
        }
        const double origin[3] = {0.0, 0.0, 0.0};
        const int rational = (G->rational == 1 || C->rational == 1) ? 1 : 0;
        *psurface = create_psurface(GCO_CREATE_PSURFACE_N, G->degree, C->degree, nu, nv, net.get(), 0.0, G->knots,
                                    C->knots, origin, 0, 0, rational, 0, 0, 0, 0);
    }
    // Failures after this point's curves were made also come through here, so both are freed on
    // one path.
    free_pcurve(&C);
    free_pcurve(&G);
    return status;
}

// ---- planes --------------------------------------------------------------------------------------------------------

namespace {

// Unit u and v directions of the plane; false when either has no length.
bool plane_unit_axes(const Gco_plane *plane, double *u, double *v)
{
    // With unit directions the patch parameters are lengths along u and v. The negated comparisons
    // also refuse a length that is not a number.
    const double lu = vec3_length(plane->uvec), lv = vec3_length(plane->vvec);
    if (!(lu > 0.0) || !(lv > 0.0)) return false;
    for (int c = 0; c < 3; ++c) {
        u[c] = plane->uvec[c] / lu;
        v[c] = plane->vvec[c] / lv;
    }
    return true;
}

// The bilinear patch of corners origin + u0 u + v0 v .. origin + u1 u + v1 v
// with knots {u0, u1} and {v0, v1}: control points relative to origin.
Gco_psurface *plane_patch(const double *origin, const double *u, const double *v, double u0, double u1, double v0,
                          double v1, const double *uknots, const double *vknots)
{
    double net[16];
    const double us[2] = {u0, u1}, vs[2] = {v0, v1};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            double *q = net + 4 * (2 * row + col);
            for (int c = 0; c < 3; ++c) q[c] = us[col] * u[c] + vs[row] * v[c];
            q[3] = 1.0;
        }
    return create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, net, 0.0, uknots, vknots, origin, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace

// The patch has the side length size and is centred on the plane's origin. With size 10 its corner
// is org - 5 u - 5 v, and the parameters (5, 5) give org.
int plane_to_psurface(const Gco_plane *plane, double size, Gco_psurface **psurface)
{
    double u[3], v[3];
    if (!plane || !plane_unit_axes(plane, u, v)) return -1;
    double origin[3];
    for (int c = 0; c < 3; ++c) origin[c] = plane->org[c] - 0.5 * size * (u[c] + v[c]);
    const double knots[2] = {0.0, size};
    *psurface = plane_patch(origin, u, v, 0.0, size, 0.0, size, knots, knots);
    return 0;
}

// The box is ordered u0, v0, u1, v1. Its limits serve as knots too, so the patch point at (u, v)
// is org + u times the unit u direction + v times the unit v direction.
int plane_patch_to_psurface(const Gco_plane *plane, const double uv_box[4], Gco_psurface **psurface)
{
    double u[3], v[3];
    if (!plane || !uv_box || !plane_unit_axes(plane, u, v)) return -1;
    const double uknots[2] = {uv_box[0], uv_box[2]}, vknots[2] = {uv_box[1], uv_box[3]};
    *psurface = plane_patch(plane->org, u, v, uv_box[0], uv_box[2], uv_box[1], uv_box[3], uknots, vknots);
    return 0;
}

// ---- analytic surfaces as surfaces of revolution ----------------------------------------------------------------

namespace {

// The surface of revolution about the line from centre to centre + axis,
// swept by the generator curve (a string or conic, by gen_type) over the
// angles v0 .. v1. The curve is the caller's; 0, or -1.
int make_srevolution(const double *centre, const double *axis, int gen_type, void *curve, double v0, double v1,
                     Gco_srevolution **srevolution)
{
    const double line[6] = {centre[0], centre[1], centre[2],
                            centre[0] + axis[0], centre[1] + axis[1], centre[2] + axis[2]};
    Gco_string *axis_string = create_polyline_string(2, line);
    Gco_generator *generator = create_generator(GCO_CREATE_GENERATOR, gen_type, &curve);
    Gco_srevolution *result = nullptr;
    if (axis_string && generator && generator->curve)
        result = create_srevolution(GCO_CREATE_SREVOLUTION, v0, v1, &axis_string, &generator);
    // The generator and the axis string are temporaries. They are released before the result is
    // tested, so success and failure share the same clean-up.
    free_generator(&generator);
    free_string(&axis_string);
    if (!result) return -1;
    *srevolution = result;
    return 0;
}

// A straight generator from a to b.
int line_srevolution(const double *centre, const double *axis, const double *a, const double *b, double v0,
                     double v1, Gco_srevolution **srevolution)
{
    const double line[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    Gco_string *generator = create_polyline_string(2, line);
    if (!generator) return -1;
    const int status = make_srevolution(centre, axis, GCO_STRING, generator, v0, v1, srevolution);
    free_string(&generator);
    return status;
}

// A circular generator of the radius about arc_centre in the plane of
// ref and axis (x along ref), from angle a0 to a1.
int arc_srevolution(const double *centre, double *ref, double *axis, const double *arc_centre, double radius,
                    double a0, double a1, double v0, double v1, Gco_srevolution **srevolution)
{
    double vertex[3], orient[3][3];
    if (make_conic_orient(arc_centre, ref, axis, vertex, orient) != 0) return -1;
    Gco_conic *arc = create_arc(vertex, radius, a0, a1, &orient[0][0]);
    if (!arc) return -1;
    const int status = make_srevolution(centre, axis, GCO_CONIC, arc, v0, v1, srevolution);
    free_conic(&arc);
    return status;
}

}  // namespace

// The box is ordered u0, v0, u1, v1, with u the distance along the axis and v the angle from
// ref_axis, as in get_cylinder_iso_curve. The generator is the straight line at angle 0 between
// the two u limits, turned from v0 to v1.
int cylinder_to_srevolution(const Gco_cylinder *cylinder, const double uv_box[4], Gco_srevolution **srevolution)
{
    if (!cylinder) return -1;
    const double *C = cylinder->centre_point, *ref = cylinder->ref_axis, *axis = cylinder->centre_vector;
    if (!uv_box) {
        // A line parallel to the axis, five radii long, from the reference circle.
        double a[3], b[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = C[c] + cylinder->radius * ref[c];
            // For a radius of 2 the line starts 2 out from the centre and rises 10 along the axis.
            b[c] = a[c] + 5.0 * cylinder->radius * axis[c];
        }
        return line_srevolution(C, axis, a, b, 0.0, TWO_PI, srevolution);
    }
    double a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = C[c] + cylinder->radius * ref[c] + uv_box[0] * axis[c];
        b[c] = C[c] + cylinder->radius * ref[c] + uv_box[2] * axis[c];
    }
    return line_srevolution(C, axis, a, b, uv_box[1], uv_box[3], srevolution);
}

namespace {

// The whole cone: a generator of slant length 5 from the reference circle,
// cut at the apex when the cone closes nearer than that.
int whole_cone_to_srevolution(Gco_cone *cone, Gco_srevolution **srevolution)
{
    const double alpha = cone->cone_angle, s = std::sin(alpha), c = std::cos(alpha);
    double L = 5.0;
    // The apex sits at the centre only for a radius near 0 either way: a
    // negative radius of any size is a reference circle of its own, and a
    // generator from the centre would not lie on the cone.
    const bool apex_at_centre = alpha < 0.0 && std::fabs(cone->radius) < 1e-4;
    if (apex_at_centre) {
        // This writes to the caller's cone: a radius this close to 0 is made exactly 0, so that
        // the generator starts on the axis.
        cone->radius = 0.0;
    } else if (alpha < 0.0) {
        // The radius shrinks by -s per unit of slant length, so it reaches 0 at -radius / s. A
        // radius of 1 at -30 degrees gives L = 1 / 0.5 = 2, while a radius of 4 would give 8 and
        // is held at 5.
        L = -cone->radius / s;
        if (L > 5.0) L = 5.0;
    }
    const double r = cone->radius;
    const double *C = cone->centre_point, *R = cone->ref_axis, *A = cone->centre_vector;
    double p0[3], p1[3];
    for (int k = 0; k < 3; ++k) {
        const double dir = s * R[k] + c * A[k];
        p0[k] = C[k] + r * R[k];
        p1[k] = p0[k] + L * dir;
    }
    if (!apex_at_centre) return line_srevolution(C, A, p0, p1, 0.0, TWO_PI, srevolution);
    // The apex sits at the centre: the axis runs back from centre + axis.
    double top[3], down[3];
    // With a negative angle the cone opens against its axis from here. The reversed axis makes the
    // generator, from the apex outwards, run along the direction of turning.
    for (int k = 0; k < 3; ++k) {
        top[k] = C[k] + A[k];
        down[k] = -A[k];
        p0[k] = C[k];
        p1[k] = C[k] + r * R[k] - L * (s * R[k] + c * A[k]);
    }
    return line_srevolution(top, down, p0, p1, 0.0, TWO_PI, srevolution);
}

}  // namespace

int cone_to_srevolution(Gco_cone *cone, const double uv_box[4], Gco_srevolution **srevolution)
{
    if (!cone) return -1;
    if (!uv_box) return whole_cone_to_srevolution(cone, srevolution);
    // u is the slant distance from the reference circle, along which the radius changes by
    // sin(angle) per unit. The limits are cut at the apex so that the generator stays on one side
    // of the axis, and a box wholly beyond the apex is refused. An angle of 0 has no apex and
    // leaves them alone.
    const double umin = uv_box[0], umax = uv_box[2];
    const double sa = std::sin(cone->cone_angle), ca = std::cos(cone->cone_angle);
    double t0 = umin, t1 = umax;
    // The generator must not cross the apex at t = -radius / sin(angle).
    if (cone->cone_angle > 0.0) {
        // For a radius of 1 and a sine of 0.5 the apex is at -2, so a box from -3 to 4 starts at
        // -2, and one that ends at -2.5 gives -1.
        const double apex = -cone->radius / sa;
        t0 = umin > apex ? umin : apex;
        if (t0 > umax) return -1;
    } else if (cone->cone_angle < 0.0) {
        // Here the apex bounds the other end: a radius of 1 and a sine of -0.5 put it at 2, so an
        // upper limit of 3 becomes 2.
        const double apex = -cone->radius / sa;
        t1 = umax < apex ? umax : apex;
        if (umin > t1) return -1;
    }
    const double *C = cone->centre_point, *ref = cone->ref_axis, *axis = cone->centre_vector;
    double a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        const double base = C[c] + cone->radius * ref[c], dir = sa * ref[c] + ca * axis[c];
        a[c] = base + t0 * dir;
        b[c] = base + t1 * dir;
    }
    return line_srevolution(C, axis, a, b, uv_box[1], uv_box[3], srevolution);
}

// The generator's line is intersected with the axis, and the end nearer to the crossing is moved
// onto it, so that the apex lies on the axis without the rounding of the computed end point. Any
// outcome of intersect_lines other than 1 leaves the generator unchanged.
int snap_cone_generator_to_axis(Gco_srevolution *srevolution)
{
    if (!srevolution || !srevolution->generator || srevolution->generator->gen_type != GCO_STRING) return -1;
    Gco_string *line = static_cast<Gco_string *>(srevolution->generator->curve);
    double axis_ends[6], axis_dir[3], ends[6], dir[3];
    if (get_string_line(srevolution->axis, axis_ends, axis_dir) != 0) return -1;
    if (get_string_line(line, ends, dir) != 0) return -1;
    double t_axis = 0.0, t_line = 0.0, x[3];
    if (intersect_lines(axis_ends, axis_dir, ends, dir, &t_axis, &t_line, x) != 1) return -1;
    double d0 = 0.0, d1 = 0.0;
    for (int c = 0; c < 3; ++c) {
        d0 += (ends[c] - x[c]) * (ends[c] - x[c]);
        d1 += (ends[3 + c] - x[c]) * (ends[3 + c] - x[c]);
    }
    // Squared distances are enough to pick the nearer end; a tie takes the second one.
    double *p = line->sections[0].points + (d0 < d1 ? 0 : 3);
    for (int c = 0; c < 3; ++c) p[c] = x[c];
    // The cached segment data was made from the generator before its end moved.
    free_srevolution_segment_data(&srevolution->segment_data);
    return 0;
}

int sphere_to_srevolution(Gco_cylinder *sphere, const double uv_box[4], Gco_srevolution **srevolution)
{
    if (!sphere) return -1;
    // The normal itself is not used. The call only makes sure that the axis and the reference
    // direction are not parallel, since otherwise they span no plane for the generating arc.
    double normal[3];
    if (vec3_unit_cross(sphere->centre_vector, sphere->ref_axis, normal, 1e-7) != 0) return -1;
    if (!uv_box) {
        // The whole sphere is the half circle from pole to pole, -pi/2 to pi/2, turned through a
        // full circle.
        const double whole[4] = {-HALF_PI, 0.0, HALF_PI, TWO_PI};
        return sphere_to_srevolution(sphere, whole, srevolution);
    }
    return arc_srevolution(sphere->centre_point, sphere->ref_axis, sphere->centre_vector, sphere->centre_point,
                           sphere->radius, uv_box[0], uv_box[2], uv_box[1], uv_box[3], srevolution);
}

int torus_to_srevolution(Gco_torus *torus, const double uv_box[4], Gco_srevolution **srevolution)
{
    if (!torus) return -1;
    double normal[3];
    if (vec3_unit_cross(torus->centre_vector, torus->ref_axis, normal, 1e-7) != 0) return -1;
    const double R = torus->major_radius, r = torus->minor_radius;
    if (!uv_box) {
        // The whole tube circle, or the part of it that stays off the axis.
        double whole[4] = {0.0, 0.0, TWO_PI, TWO_PI};
        // -pi..pi is for a major radius just above the minor one; a major
        // radius at most the minor one takes the off-axis arc below, however
        // close the two are (the worked values that say otherwise swap them).
        if (R > r && !(R > 1.0001 * r)) {
            // The seam of the tube circle goes to the angle pi, where the tube comes closest to
            // the axis, so the arc does not run across that spot.
            whole[0] = -PI;
            whole[2] = PI;
        } else if (!(R > r)) {
            // A ratio past 1 (a tube that does not reach across the centre) is clamped.
            const double ratio = std::fmin(1.0, std::fabs(R) / r);
            // This is the angle at which R + r cos(e) = 0, where the tube meets the axis. R = 1
            // and r = 2 give 180 - 60 = 120 degrees, and 1 + 2 cos 120 is 0. R = -1 gives 60
            // degrees, and -1 + 2 cos 60 is 0.
            const double e = R > 0.0 ? PI - std::acos(ratio) : std::acos(ratio);
            whole[0] = -e;
            whole[2] = e;
        }
        double arc_centre[3];
        // A negative major radius puts the centre of the arc on the other side of the axis.
        for (int c = 0; c < 3; ++c) arc_centre[c] = torus->centre_point[c] + R * torus->ref_axis[c];
        return arc_srevolution(torus->centre_point, torus->ref_axis, torus->centre_vector, arc_centre, r, whole[0],
                               whole[2], whole[1], whole[3], srevolution);
    }
    const double umin = uv_box[0], umax = uv_box[2];
    double a0 = umin, a1 = umax;
    if (R > r && R > 1.0001 * r) {
        // The tube stays clear of the axis.
    } else if (R > r) {
        // The tube nearly touches the axis at angle pi: the arc must not cross it.
        if (umin > -PI && umin < PI && umax > -PI && umax < PI) {
        } else if (umin > PI && umax > PI) {
            // A box that lies wholly past pi is moved by one turn, which names the same points:
            // 200 to 300 degrees becomes -160 to -60. A box that crosses pi fits none of the
            // branches and is refused.
            a0 = umin - TWO_PI;
            a1 = umax - TWO_PI;
        } else if (umin < -PI && umax < -PI) {
            a0 = umin + TWO_PI;
            a1 = umax + TWO_PI;
        } else {
            return -1;
        }
    } else {
        // The tube reaches the axis: only the arc [-m, m] stays on one side.
        const double m = R > 0.0 ? PI - std::acos(R / r) : std::acos(-R / r);
        a1 = umax > PI ? umax - TWO_PI : umax;
        if (a1 > m) return -1;
        a0 = umin > PI ? umin - TWO_PI : umin;
        if (a0 < -m) return -1;
    }
    double arc_centre[3];
    for (int c = 0; c < 3; ++c) arc_centre[c] = torus->centre_point[c] + R * torus->ref_axis[c];
    return arc_srevolution(torus->centre_point, torus->ref_axis, torus->centre_vector, arc_centre, r, a0, a1,
                           uv_box[1], uv_box[3], srevolution);
}
