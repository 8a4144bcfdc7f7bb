// Display pieces, single-precision boxes, patch evaluation and angles of the
// CATIA V4 curve and surface element records.
#include "catia4/write/records/elements/display_numerics.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "runtime/utils.h"

namespace {

// The smallest normal single: anything smaller in magnitude is stored as 0,
// so that no subnormal single reaches a model file.
constexpr double SMALLEST_SINGLE = 1.1754943508222875e-38;

// The sign is dropped along with the tiny value, so -1e-40 becomes plain 0. A NaN fails the
// comparison and is passed on as NaN.
float as_single(double v) { return std::fabs(v) < SMALLEST_SINGLE ? 0.0f : float(v); }

// Offsets of a power-basis patch: head and display words, three box words,
// then the coefficient blocks.
constexpr int PATCH_COEFFICIENTS = 5;

// The head word sits in an array of doubles, so it is copied out as four shorts instead of being
// read through a cast pointer.
void patch_orders(const double *patch, int *c, int *d)
{
    short h[4];
    std::memcpy(h, patch, sizeof h);
    *c = h[1];
    *d = h[2];
}

}  // namespace

// Each step covers two legs and starts at the point where the last one ended, so no leg is
// measured twice. Fewer than two points give zero for both results.
void sum_display_spans(const double *points, int n, int dim, double chord_tolerance, double longest_step,
                       double *length, double *sum)
{
    auto distance = [dim](const double *a, const double *b) {
        double d = 0.0;
        for (int c = 0; c < dim; ++c) d += (b[c] - a[c]) * (b[c] - a[c]);
        return std::sqrt(d);
    };
    double total = 0.0, pieces_sum = 0.0;
    for (int k = 0; k < n - 1; k += 2) {
        const double *p0 = points + dim * k;
        const double *p1 = points + dim * (k + 1);
        double span = 0.0, pieces = 0.0;
        if (k + 2 < n) {
            const double *p2 = points + dim * (k + 2);
            const double d = distance(p0, p2), e = distance(p0, p1), f = distance(p1, p2);
            // Rounding can make the legs of a straight span come out a hair shorter than the
            // chord; the absolute value keeps the square root below real.
            const double g = std::fabs(e + f - d);
            // The legs alone fall short of an arc, and a third of their excess over the chord
            // makes up most of the gap. For a half circle of radius 1, the legs give 2.828, the
            // excess is 0.828 and the span becomes 3.105, against a true 3.142.
            span = e + f + g / 3.0;
            pieces = span / longest_step;
            if (span > 1e-4) {
                // A circular span of radius R and angle t asks for about
                // t sqrt(R / tolerance) pieces; k is the span's bend.
                const double bend = std::sqrt(8.0 * g / span);
                // For a shallow arc the bend is about half its angle, so twice the bend stands for
                // t and half the span over the bend for R. The half circle above has bend 1.461
                // and R 1.062; with a tolerance of 0.01 it asks for about 30.1 pieces. A straight
                // span has no bend and must not reach the division.
                if (bend > 1e-4) {
                    const double by_chord = 2.0 * bend * std::sqrt((0.5 * span / bend) / chord_tolerance);
                    if (by_chord > pieces) pieces = by_chord;
                }
            }
        } else {
            // The last two of an even number of points: a straight piece,
            // never a read past the list.
            span = distance(p0, p1);
            pieces = span / longest_step;
        }
        total += span;
        pieces_sum += pieces;
    }
    *length = total;
    *sum = pieces_sum;
}

int count_display_segments(const double *points, int n, double chord_tolerance, double longest_step,
                           double *length, int *count)
{
    double sum = 0.0;
    sum_display_spans(points, n, 3, chord_tolerance, longest_step, length, &sum);
    // Points of a damaged curve or surface (a coefficient of 1e20, NaN)
    // ask for more pieces than any count holds, or for none at all.
    int whole = 0;
    // INT_MAX is refused as well because one is added to the whole number below. The length has
    // already been stored by then, so a caller sees it even when -1 is returned.
    if (double_to_int(sum, &whole) != 0 || whole == INT_MAX) {
        *count = 2;
        return -1;
    }
    *count = sum < 1.0 ? 2 : whole + 1;
    return 0;
}

void curve_points_float_box(const double *points, int n, float box[6])
{
    // Both bounds start from the first point, so the box's earlier contents don't matter and a
    // single point gives a box of zero size. This is why at least one point is needed.
    for (int a = 0; a < 3; ++a) box[2 * a] = box[2 * a + 1] = as_single(points[a]);
    extend_float_box(points + 3, n - 1, box);
}

void point_range_float_box(int first, int end, const double *points, float box[6])
{
    curve_points_float_box(points + 3L * first, end - first, box);
}

void grid_float_box(int first_row, int end_row, int first_column, int end_column, const double *points, float box[6])
{
    // Rows hold end_column - first_column points each.
    const long row = end_column - first_column;
    // The column bounds only give the row width and do not shift the start. Columns 2 to 6 with
    // first_row 1 make rows of 4 points, so reading starts at double 12.
    curve_points_float_box(points + 3 * first_row * row, int((end_row - first_row) * row), box);
}

void extend_float_box(const double *points, int n, float box[6])
{
    for (int k = 0; k < n; ++k) {
        for (int a = 0; a < 3; ++a) {
            // The value is rounded to single before it is compared, so the bounds are exactly the
            // numbers stored. The two tests are independent because, in an inverted empty box, one
            // point has to set both bounds. A NaN coordinate fails both and leaves the box alone.
            const float v = as_single(points[3 * k + a]);
            if (v < box[2 * a]) box[2 * a] = v;
            if (v > box[2 * a + 1]) box[2 * a + 1] = v;
        }
    }
}

// The patches are found by stepping from head to head, so the surface head and the length in every
// patch head must be filled in before this call. Other words of the record are left as they are.
void init_patch_record_boxes(double *surface_record)
{
    static const float empty[6] = {100000.0f, -100000.0f, 100000.0f, -100000.0f, 100000.0f, -100000.0f};
    short head[4];
    std::memcpy(head, surface_record, sizeof head);
    std::memcpy(surface_record + 1, empty, sizeof empty);
    double *patch = surface_record + 4;
    const long patches = long(head[0]) * head[1];
    for (long p = 0; p < patches; ++p) {
        std::memcpy(patch + 2, empty, sizeof empty);
        short h[4];
        std::memcpy(h, patch, sizeof h);
        // Lengths count doubles, which is also the unit of the pointer.
        patch += h[0];
    }
}

// The patch box is widened in place first, and the surface box is then compared with that result
// plus a second margin. With margin 0.5, a patch range of 1 to 3 becomes 0.5 to 3.5 and the
// surface range reaches at least 0 to 4. Calling it again for the same patch widens that patch
// again.
void grow_patch_box(double margin, float patch_box[6], float surface_box[6])
{
    for (int a = 0; a < 3; ++a) {
        patch_box[2 * a] = as_single(double(patch_box[2 * a]) - margin);
        patch_box[2 * a + 1] = as_single(double(patch_box[2 * a + 1]) + margin);
        const float low = as_single(double(patch_box[2 * a]) - margin);
        const float high = as_single(double(patch_box[2 * a + 1]) + margin);
        if (low < surface_box[2 * a]) surface_box[2 * a] = low;
        if (high > surface_box[2 * a + 1]) surface_box[2 * a + 1] = high;
    }
}

void eval_patch_point(const double *patch, double u, double v, double point[3])
{
    int c = 0, d = 0;
    patch_orders(patch, &c, &d);
    const double *a = patch + PATCH_COEFFICIENTS;
    // Each coordinate's block follows the last, c * d doubles further on. With c = d = 2 and x
    // coefficients 1, 2, 3, 4 at u = 2, v = 1, the rows give 11 for v^1 and 5 for v^0, so x = 11 *
    // 1 + 5 = 16.
    for (int x = 0; x < 3; ++x, a += c * d) {
        double s = 0.0;
        for (int j = d - 1; j >= 0; --j) {
            double row = 0.0;
            for (int i = c - 1; i >= 0; --i) row = row * u + a[i + c * j];
            s = s * v + row;
        }
        point[x] = s;
    }
}

void eval_patch_point_derivs(const double *patch, double u, double v, double point[3], double du[3], double dv[3])
{
    int c = 0, d = 0;
    patch_orders(patch, &c, &d);
    const double *a = patch + PATCH_COEFFICIENTS;
    for (int x = 0; x < 3; ++x, a += c * d) {
        double s = 0.0, su = 0.0, sv = 0.0;
        for (int j = d - 1; j >= 0; --j) {
            double row = 0.0, row_u = 0.0;
            for (int i = c - 1; i >= 0; --i) {
                // A derivative step uses the value from before the current coefficient is added,
                // so it has to come first; swapping the two lines would give wrong tangents. The
                // same holds for sv and s below. In the example at eval_patch_point, the x
                // tangents are 6 along u and 11 along v.
                row_u = row_u * u + row;
                row = row * u + a[i + c * j];
            }
            sv = sv * v + s;
            s = s * v + row;
            su = su * v + row_u;
        }
        point[x] = s;
        du[x] = su;
        dv[x] = sv;
    }
}

// Callers need this order to size the row buffers and to pass as d to patch_points_from_rows.
int patch_order_v(const double *patch)
{
    int c = 0, d = 0;
    patch_orders(patch, &c, &d);
    return d;
}

void patch_rows_at(const double *patch, const double *us, int count, double *rows, double *rows_u)
{
    int c = 0, d = 0;
    patch_orders(patch, &c, &d);
    const double *a = patch + PATCH_COEFFICIENTS;
    // Row r has its c coefficients at a[r c ..]. The independent Horner
    // chains run side by side: those of the count values of u for one row
    // (four at a time, in registers), or, for a single u, those of all rows.
    const int n = 3 * d;
    if (count == 1) {
        const double u = us[0];
        for (int r = 0; r < n; ++r) rows[r] = 0.0;
        if (rows_u)
            for (int r = 0; r < n; ++r) rows_u[r] = 0.0;
        for (int i = c - 1; i >= 0; --i) {
            // The slope rows are updated before the value rows, since they need the values of the
            // previous power.
            if (rows_u)
                for (int r = 0; r < n; ++r) rows_u[r] = rows_u[r] * u + rows[r];
            for (int r = 0; r < n; ++r) rows[r] = rows[r] * u + a[r * c + i];
        }
        return;
    }
    constexpr int L = 4;
    for (int r = 0; r < n; ++r) {
        const double *coefficients = a + r * c;
        for (int k0 = 0; k0 < count; k0 += L) {
            const int lanes = count - k0 < L ? count - k0 : L;
            // In a short last group the spare lanes run with u = 0 and their results are never
            // copied out. Six values of u make one group of four and one of two.
            double u[L] = {}, row[L] = {}, row_u[L] = {};
            for (int l = 0; l < lanes; ++l) u[l] = us[k0 + l];
            if (rows_u) {
                for (int i = c - 1; i >= 0; --i)
                    for (int l = 0; l < L; ++l) {
                        row_u[l] = row_u[l] * u[l] + row[l];
                        row[l] = row[l] * u[l] + coefficients[i];
                    }
                for (int l = 0; l < lanes; ++l) rows_u[r * count + k0 + l] = row_u[l];
            } else {
                for (int i = c - 1; i >= 0; --i)
                    for (int l = 0; l < L; ++l) row[l] = row[l] * u[l] + coefficients[i];
            }
            for (int l = 0; l < lanes; ++l) rows[r * count + k0 + l] = row[l];
        }
    }
}

namespace {

// patch_points_from_rows for one kind of line: ROW_STEP and V_STEP as its
// arguments, DERIVS whether the tangents are wanted; at most B points.
template <int ROW_STEP, int V_STEP, bool DERIVS>
void points_from_rows(const double *rows, const double *rows_u, int stride, int d, const double *vs, int n,
                      double *points, double *du, double *dv)
{
    // The local arrays hold B points, so the caller must pass no more than that at a time; its own
    // B has to stay equal to this one.
    constexpr int B = 32;
    double s[B], su[B], sv[B], v[B];
    // With V_STEP 0 this spreads the one v over all lanes, so the loops below need no special
    // case.
    for (int k = 0; k < n; ++k) v[k] = vs[k * V_STEP];
    for (int x = 0; x < 3; ++x) {
        const double *row = rows + long(x) * d * stride, *row_u = DERIVS ? rows_u + long(x) * d * stride : nullptr;
        for (int k = 0; k < n; ++k) s[k] = su[k] = sv[k] = 0.0;
        for (int j = d - 1; j >= 0; --j) {
            const double *here = row + long(j) * stride, *here_u = DERIVS ? row_u + long(j) * stride : nullptr;
            for (int k = 0; k < n; ++k) {
                // The v tangent takes s before this row is added, so it must be updated ahead of
                // it.
                if (DERIVS) sv[k] = sv[k] * v[k] + s[k];
                s[k] = s[k] * v[k] + here[k * ROW_STEP];
                if (DERIVS) su[k] = su[k] * v[k] + here_u[k * ROW_STEP];
            }
        }
        for (int k = 0; k < n; ++k) {
            points[3 * k + x] = s[k];
            if (DERIVS) {
                du[3 * k + x] = su[k];
                dv[3 * k + x] = sv[k];
            }
        }
    }
}

}  // namespace

void patch_points_from_rows(const double *rows, const double *rows_u, int stride, int d, int row_step,
                            const double *vs, int v_step, int n, double *points, double *du, double *dv)
{
    constexpr int B = 32;
    // Tangents are made only when all three pointers are given; otherwise du and dv are not
    // touched.
    const bool derivs = rows_u && du && dv;
    for (int k0 = 0; k0 < n; k0 += B) {
        const int m = n - k0 < B ? n - k0 : B;
        // A step of 0 keeps every batch on the same rows or the same v, while a step of 1 moves on
        // with the points. Seventy points run as batches of 32, 32 and 6.
        const double *r = rows + long(k0) * row_step, *ru = derivs ? rows_u + long(k0) * row_step : nullptr;
        const double *v = vs + long(k0) * v_step;
        double *p = points + 3L * k0, *pu = derivs ? du + 3L * k0 : nullptr, *pv = derivs ? dv + 3L * k0 : nullptr;
        if (row_step == 1 && v_step == 0) {
            if (derivs)
                points_from_rows<1, 0, true>(r, ru, stride, d, v, m, p, pu, pv);
            else
                points_from_rows<1, 0, false>(r, ru, stride, d, v, m, p, pu, pv);
        } else if (row_step == 0 && v_step == 1) {
            if (derivs)
                points_from_rows<0, 1, true>(r, ru, stride, d, v, m, p, pu, pv);
            else
                points_from_rows<0, 1, false>(r, ru, stride, d, v, m, p, pu, pv);
        } else if (row_step == 0 && v_step == 0) {
            if (derivs)
                points_from_rows<0, 0, true>(r, ru, stride, d, v, m, p, pu, pv);
            else
                points_from_rows<0, 0, false>(r, ru, stride, d, v, m, p, pu, pv);
        } else {
            // This branch serves the case where both u and v change from point to point. Steps are
            // expected to be 0 or 1.
            if (derivs)
                points_from_rows<1, 1, true>(r, ru, stride, d, v, m, p, pu, pv);
            else
                points_from_rows<1, 1, false>(r, ru, stride, d, v, m, p, pu, pv);
        }
    }
}

double vector_angle_acos(const double a[3], const double b[3], double *angle)
{
    const double la = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    const double lb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    // A vector too short to have a direction gets a factor of 0, which makes the cosine 0 and
    // avoids dividing by zero.
    const double ia = la > 1e-9 ? 1.0 / std::sqrt(la) : 0.0;
    const double ib = lb > 1e-9 ? 1.0 / std::sqrt(lb) : 0.0;
    double x = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) * ia * ib;
    // Rounding can carry the cosine of parallel vectors just past 1, where acos returns NaN.
    // Snapping also makes nearly parallel vectors give exactly 0, and nearly opposite ones pi.
    if (x > 0.999999999999999) x = 1.0;
    if (x < -0.999999999999999) x = -1.0;
    *angle = std::acos(x);
    return *angle;
}
