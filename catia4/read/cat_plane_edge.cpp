// Decoders of CATIA V4 planes, constraints and face edges, and the Bezier
// cutting and joint merging that the face edges use. A plane becomes a GCO
// plane, a constraint a cst (points with their direction and curve
// constraints), a face edge a NURBS pcurve in the patch parameter space of
// its face's surface, cut geometrically at its limits.
//
// Every walk over the point blocks, constraint items and edge records is
// bounded by the data array; an edge whose limits run over its seam by more
// than one segment is refused, as its arrays hold one segment more only.
#include "catia4/read/cat_freeform.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr double MIN_AXIS_SQUARED = 1e-4;
constexpr int SEG_TABLE_SLOT = 4;

struct Free_deleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Owned_array = std::unique_ptr<T[], Free_deleter>;

double length2d(const double *a, const double *b)
{
    const double du = b[0] - a[0], dv = b[1] - a[1];
    return std::sqrt(du * du + dv * dv);
}

}  // namespace

// ---- planes -------------------------------------------------------------------------------------------

int dr_cat_plane(const double *xmat, int lmat, void **entity)
{
    if (lmat * 8 <= 64) {
        print_progress_error("Error: Insufficient data for plane %d\n", lmat * 8);
        return -1;
    }
    double O[3], U[3], V[3];
    for (int i = 0; i < 3; ++i) {
        O[i] = xmat_real(xmat, 3 * i);
        U[i] = xmat_real(xmat, 3 * i + 1);
        V[i] = xmat_real(xmat, 3 * i + 2);
    }
    const double uu = U[0] * U[0] + U[1] * U[1] + U[2] * U[2];
    const double vv = V[0] * V[0] + V[1] * V[1] + V[2] * V[2];
    if (!(uu >= MIN_AXIS_SQUARED) || !(vv >= MIN_AXIS_SQUARED)) {
        print_progress_info("Plane data invalid vector definition\n");
        print_progress_info("Plane origin  %f %f %f\n", O[0], O[1], O[2]);
        print_progress_info("Plane vectors %f %f %f\n", U[0], U[1], U[2]);
        print_progress_info("              %f %f %f\n", V[0], V[1], V[2]);
        return -1;
    }
    const double lu = std::sqrt(uu), lv = std::sqrt(vv);
    for (int i = 0; i < 3; ++i) {
        U[i] /= lu;
        V[i] /= lv;
    }
    // Not normalised again: its length is the sine of the axes' angle.
    const double N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
    const double d = -(N[0] * O[0] + N[1] * O[1] + N[2] * O[2]);
    Gco_plane *plane = create_plane(2500, N[0], N[1], N[2], d, O, U, V);
    if (!plane) return -1;
    *entity = plane;
    return 0;
}

// ---- constraints ----------------------------------------------------------------------------------------

int dr_cat_cst(const double *xmat, int lmat, void **entity)
{
    if (lmat < 1) return -1;
    const int n = xmat_half(xmat, 1);
    // A constraint of no pairs has nothing to make, nor a size for its array.
    if (n < 1) return -1;
    // Through the library's allocator, so that a failing allocation is
    // reached by its tests; a failure leaves no cst behind.
    Owned_array<int> pairs(static_cast<int *>(gco_malloc(2 * sizeof(int) * static_cast<size_t>(n))));
    if (!pairs) return -1;
    int inv_dir = 0, nvalues = 0;
    // First pass: codes, lock codes and the number of values per block.
    long long w = 1;
    for (int b = 0; b < n; ++b) {
        if (w + 4 > lmat) return -1;
        const int items = xmat_half(xmat, static_cast<int>(4 * w)) & 0xFF;
        pairs[2 * b] = xmat_half(xmat, static_cast<int>(4 * w + 2)) & 0xFF;
        int code = 0, flag = 0;
        nvalues += 3;
        w += 4;
        for (int i = 0; i < items; ++i) {
            if (w >= lmat) return -1;
            const int kind = xmat_half(xmat, static_cast<int>(4 * w));
            if (kind == 1 || kind == 2 || kind == 3 || kind == 4) {
                code += kind <= 2 ? 100 : 10;
                if (kind == 2 || kind == 4) flag = 1;
                nvalues += 3;
                w += 4;
            } else if (kind == 5) {
                code += 1;
                nvalues += 1;
                w += 2;
            }
            if (w > lmat) return -1;
        }
        pairs[2 * b + 1] = code;
        inv_dir = flag;
    }
    // Second pass: one item of each group per block at most, as the codes
    // are read back by the cst.
    const size_t room = 2 * static_cast<size_t>(nvalues);
    Owned_array<double> values(static_cast<double *>(gco_malloc(sizeof(double) * room)));
    if (!values) return -1;
    size_t v = 0;
    w = 2;
    auto take = [&](int count) -> bool {
        if (w + count > lmat || v + count > room) return false;
        for (int i = 0; i < count; ++i) values[v++] = xmat_real(xmat, static_cast<int>(w + i));
        w += count;
        return true;
    };
    for (int b = 0; b < n; ++b) {
        int rest = pairs[2 * b + 1];
        if (!take(3)) return -1;
        w += 1;
        if (rest >= 100) {
            if (!take(3)) return -1;
            w += 1;
            rest -= 100;
        }
        if (rest > 9) {
            if (!take(3)) return -1;
            w += 1;
            rest -= 10;
        }
        if (rest > 0) {
            if (!take(1)) return -1;
            w += 1;
        }
    }
    Gco_cst *cst = create_cst(2900, n, inv_dir, pairs.get(), values.get());
    if (!cst) return -1;
    *entity = cst;
    return 0;
}

// ---- Bezier cutting and joint merging ------------------------------------------------------------------------

// De Casteljau in place: the left part at t leaves b_0^(i) in point i, the
// right part b_i^(n-i).
void bezier_subsegment(double start, double end, int n, double *points)
{
    if (end < 1.0) {
        for (int r = 1; r <= n; ++r)
            for (int i = n; i >= r; --i)
                for (int d = 0; d < 3; ++d)
                    points[3 * i + d] = (1.0 - end) * points[3 * (i - 1) + d] + end * points[3 * i + d];
        // A cut that ends at 0 leaves the first point in every slot, and any
        // start names that same point: 0 instead of a division by zero.
        start = end != 0.0 ? start / end : 0.0;
    }
    if (start > 0.0) {
        for (int r = 1; r <= n; ++r)
            for (int i = 0; i <= n - r; ++i)
                for (int d = 0; d < 3; ++d)
                    points[3 * i + d] = (1.0 - start) * points[3 * i + d] + start * points[3 * (i + 1) + d];
    }
}

void merge_bezier_joins(int *npoints, double *points, int n, double *knots, double tol)
{
    int m = *npoints;
    if (n < 1 || m < 2) return;
    int nknots = m + n - 1;
    const double eps = 1e-7 * (knots[nknots - 1] - knots[0]);
    int j = n;
    while (j < nknots - n) {
        bool joint = knots[j] - knots[j - 1] > eps;
        for (int q = j + 1; q <= j + n - 1 && joint; ++q)
            if (!(knots[q] - knots[j] < eps)) joint = false;
        if (joint) {
            const double r = (knots[j] - knots[j - 1]) / (knots[j + n] - knots[j - 1]);
            double D2 = 0.0;
            for (int d = 0; d < 3; ++d) {
                const double D = points[3 * (j - 1) + d] + r * (points[3 * (j + 1) + d] - points[3 * (j - 1) + d]) -
                                 points[3 * j + d];
                D2 += D * D;
            }
            if (tol * tol > D2) {
                for (int i = j; i < m - 1; ++i)
                    for (int d = 0; d < 3; ++d) points[3 * i + d] = points[3 * (i + 1) + d];
                for (int i = j; i < nknots - 1; ++i) knots[i] = knots[i + 1];
                --m;
                --nknots;
                j += n - 1;
                continue;
            }
        }
        ++j;
    }
    *npoints = m;
}

// ---- face edges ----------------------------------------------------------------------------------------------

int dr_cat_edge(const double *xmat, int lmat, void **entity)
{
    if (lmat < SEG_TABLE_SLOT + 1) return -1;
    const int nseg = xmat_half(xmat, 12);
    const int K = crv_seg_table_order(xmat, lmat, nseg, 2, 2);
    const int n = K - 1;
    if (n < 1 || n > SHRT_MAX) return -1;
    const int k1 = xmat_half(xmat, 4 * SEG_TABLE_SLOT + 1);
    const double origin[3] = {xmat_real(xmat, SEG_TABLE_SLOT + 2) + (xmat_half(xmat, 4 * SEG_TABLE_SLOT + 4) - 1),
                              xmat_real(xmat, SEG_TABLE_SLOT + 2 + k1) + (xmat_half(xmat, 4 * SEG_TABLE_SLOT + 5) - 1),
                              0.0};

    int first = 0, last = 0;
    double t0 = 0.0, t1 = 0.0;
    const int limited = get_crv_seg_limits_at(xmat, lmat, nseg, 2, &first, &last, &t0, &t1);
    int room = nseg;
    if (limited && last >= nseg) {
        if (last > nseg + 1) return -1;
        room = nseg + 1;
    }
    const int from = first + 1, to = last - 1;
    // Segments count from 1: a stored first segment of 0 or less names no
    // record, and limits that leave none between them or run past the room
    // name no edge.
    if (from < 0 || to < from || to >= room) return -1;

    const int C = n * room + 1;
    std::vector<double> points(3 * static_cast<size_t>(C) + 3 * n, 0.0), knots(static_cast<size_t>(C) + n - 1, 0.0);
    std::vector<double> cu(static_cast<size_t>(n) + 1), cv(static_cast<size_t>(n) + 1), cz(static_cast<size_t>(n) + 1, 0.0);
    int p = 0, m = n;
    double h = 0.0, ll = 0.0;
    long long head = SEG_TABLE_SLOT;
    for (int i = 0; i <= to; ++i) {
        if (i == nseg) head = SEG_TABLE_SLOT;   // over the seam: the first record again
        const long long here = head;
        head += xmat_half(xmat, static_cast<int>(4 * here));
        if (i < from) continue;
        const int k = xmat_half(xmat, static_cast<int>(4 * here + 1));
        for (int a = 0; a <= n; ++a) {
            cu[a] = a < k ? xmat_real(xmat, static_cast<int>(here + 2 + a)) : 0.0;
            cv[a] = a < k ? xmat_real(xmat, static_cast<int>(here + 2 + k + a)) : 0.0;
        }
        cu[0] += xmat_half(xmat, static_cast<int>(4 * here + 4)) - 1;
        cv[0] += xmat_half(xmat, static_cast<int>(4 * here + 5)) - 1;
        double *P = points.data() + 3 * static_cast<size_t>(p);
        power_to_bezier(cu.data(), cv.data(), cz.data(), n, origin, P);
        const bool is_first = i == from, is_last = i == to;
        if (is_first && t0 > 0.0) {
            if (is_last && t1 < 1.0) {
                bezier_subsegment(t0, t1, n, P);
                t1 = 1.0;
            } else {
                bezier_subsegment(t0, 1.0, n, P);
            }
            t0 = 0.0;
        } else if (is_last && t1 < 1.0) {
            bezier_subsegment(0.0, t1, n, P);
            t1 = 1.0;
        }
        const double lf = length2d(P, P + 3), lend = length2d(P + 3 * (n - 1), P + 3 * n);
        if (is_first) {
            const double chord = length2d(P, P + 3 * n);
            h = chord;
            if (chord * chord < 1e-6) h = lend * lend > 1e-6 ? n * lend : 1.0;
        } else {
            h = joint_knot_span(h, lf, ll);
        }
        ll = lend;
        p += n;
        const double K0 = knots[m - 1];
        if (is_first) t0 = K0 + t0 * h;
        if (is_last) t1 = K0 + t1 * h;
        for (int q = 0; q < n; ++q) knots[m + q] = knots[m + q - n] + h;
        m += n;
    }
    int npoints = p + 1;
    if (translator_options.cont) merge_bezier_joins(&npoints, points.data(), n, knots.data(), translator_options.cont_tol);

    std::vector<double> points4(4 * static_cast<size_t>(npoints));
    for (int i = 0; i < npoints; ++i) {
        for (int d = 0; d < 3; ++d) points4[4 * i + d] = points[3 * i + d];
        points4[4 * i + 3] = 1.0;
    }
    const double extents[2] = {t0, t1};
    Gco_pcurve *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, n, npoints, points4.data(), knots.data(), origin, limited,
                                       extents, 0, 0, 0, 0, 0);
    if (!pcurve) return -1;
    *entity = pcurve;
    return 0;
}
