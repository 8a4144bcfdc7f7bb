// Edges of a face on a closed surface cut where their uv curves cross the
// seam, middle and far lines of the period in one closed direction, with
// their 3D curves, the other face's use of each edge and a new vertex at
// every cut; and the curve numerics the cut is made of: snapping control
// points onto a line, moving a curve by whole periods, the crossings of a
// Bezier segment with a line and the filtering of the parameters found.
// Also the per-type uv-curve dispatcher of the edge regeneration for output.
#include "brep/seam_split.h"
#include "brep/seam_split_internal.h"

#include "brep/edge_uv.h"
#include "brep/facet.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_split.h"
#include "brep/output_prep.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace face_edge;

namespace {

// Highest segment degree the crossing search works on: the Bezier pieces of
// uv curves stay far below it (rational pieces are refitted up to 9).
constexpr int MAX_SEGMENT_DEGREE = 31;
// Depth of the crossing search: each level halves at a crossing, and no
// segment of a uv curve crosses one line this often.
constexpr int MAX_CROSSING_DEPTH = 48;

// The sign of value against line. Exactly on the line gives 0, so a product of two sides is below
// zero only for points strictly on opposite sides.
double side_of(double value, double line) { return value > line ? 1.0 : value < line ? -1.0 : 0.0; }

}  // namespace

// ---- small curve operations ------------------------------------------------------------------------------

void sort_doubles_ascending(double *values, int count)
{
    // Passes over the array repeat until one makes no swap, so a list already in order costs a
    // single pass, and a count of 0 or 1 does nothing.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 1; i < count; ++i)
            if (values[i] < values[i - 1]) std::swap(values[i], values[i - 1]), swapped = true;
    }
}

// Moves the curve by whole periods, judged by the box of its uv values in the chosen direction.
// With low 0, high 6 and a curve over 13 to 14, the centre 13.5 gives n = 2 and the curve moves by
// -12 to 1 to 2. A curve that straddles a limit moves only when its centre lies outside and it
// reaches no further inside than tol.
void shift_uv_curve_into_period(Gco_pcurve *uv_curve, double low, double high, double tol, int direction)
{
    double box[4];
    if (!uv_curve || get_pcurve_uv_box(uv_curve, box) != 0) return;
    const int k = direction == 2 ? 1 : 0;
    const double P = high - low, cmin = box[k], cmax = box[k + 2], c = 0.5 * (cmin + cmax);
    // Written as a negation so that a NaN period is turned away as well as an empty or reversed
    // one; P is a divisor below.
    if (!(P > 0.0)) return;
    double n = 0.0;
    // Wholly below the period: the extra -P takes the count one further down. For 0 to 6 and a
    // curve over -8 to -7, (-7.5 - 6) / 6 truncates to -2 and the curve moves up by 12 to 4 to 5.
    if (low - tol > cmax) n = std::trunc((c - P) / P);
    else if (cmin > high + tol) n = std::trunc(c / P);
    else if (cmax < low + tol && c < low) n = -1.0;
    else if (cmin > high - tol && c > high) n = 1.0;
    // n counts how many periods the curve lies away, so the move is the opposite of it.
    if (n != 0.0) seam::move_uv_curve(uv_curve, direction, -n * P);
}

// Sets flag to 1 when the control polygon touches or crosses the line after having left it. The
// test is on control points, so it can report a line the curve itself does not reach. A curve
// lying wholly on the line gives 0, since there is nothing to cut.
void uv_curve_reaches_iso_line(Gco_pcurve *uv_curve, double line, int direction, int *flag)
{
    *flag = 0;
    if (!uv_curve || !uv_curve->points) return;
    const int k = direction == 2 ? 1 : 0;
    // The control points are stored relative to the curve's origin, so the line is moved into the
    // same frame instead of moving the points.
    const double L = line - uv_curve->origin[k];
    int i = 0;
    while (i < uv_curve->npoints && std::fabs(uv_curve->points[4 * i + k] - L) <= 1e-9) ++i;
    // No point leaves the line by more than 1e-9: the curve runs along it.
    if (i >= uv_curve->npoints) return;
    const double side = side_of(uv_curve->points[4 * i + k], L);
    // A product of exactly zero counts too, so a later point lying on the line is enough.
    for (++i; i < uv_curve->npoints; ++i)
        if ((uv_curve->points[4 * i + k] - L) * side <= 0.0) {
            *flag = 1;
            return;
        }
}

// Moves the first suitable control point within tol of the line onto it, with the points after it
// that belong to the same approach, and then stops. Only the coordinate across the line changes.
// Later approaches of the same curve to this line are left as they are.
void snap_uv_curve_to_iso_line(Gco_pcurve *uv_curve, double line, double tol, int direction)
{
    if (!uv_curve || !uv_curve->points) return;
    const int k = direction == 2 ? 1 : 0, o = 1 - k, n = uv_curve->npoints;
    double *p = uv_curve->points;
    const double L = line - uv_curve->origin[k];
    auto dist = [&](int i) { return std::fabs(p[4 * i + k] - L); };
    // A leg that runs more across the line than along it points at it.
    auto steep = [&](int a, int b) {
        return std::fabs(p[4 * b + k] - p[4 * a + k]) > std::fabs(p[4 * b + o] - p[4 * a + o]);
    };
    for (int i = 0; i < n; ++i) {
        const double d = dist(i);
        if (d > tol) continue;
        // The point before is nearer and the leg between them runs mostly across the line: the
        // curve is leaving the line here, and flattening this point would bend it.
        if (i > 0 && dist(i - 1) < d && steep(i - 1, i)) continue;
        // The same towards the next point: the curve is still on its way to the line, so the
        // nearer point gets its own turn in a later round.
        if (i + 1 < n && dist(i + 1) < d && steep(i, i + 1)) continue;
        const double side = side_of(p[4 * i + k], L);
        // Follows the curve on from the snapped point. A point goes along when it is nearer on the
        // same side, or when it is within tol and its successor is nearer still; the first point
        // that is neither ends the run.
        for (int j = i + 1; j < n; ++j) {
            const bool nearer = side != 0.0 && side_of(p[4 * j + k], L) == side && dist(j) < d;
            const bool run_on = dist(j) <= tol && j + 1 < n && dist(j + 1) < dist(j);
            if (!nearer && !run_on) break;
            p[4 * j + k] = L;
        }
        p[4 * i + k] = L;
        // The segment data was derived from the control points before they moved, so it must not
        // outlive the change.
        free_pcurve_segment_data(&uv_curve->segment_data);
        return;
    }
}

// Cuts the curve into Bezier segments in absolute uv coordinates. Points come as degree + 1
// triples for one segment after the other, params as the count + 1 boundaries between them. On
// success the caller owns both arrays and releases them with std::free; on failure both are null
// and the counts 0.
int get_uv_curve_bezier_segments(Gco_pcurve *uv_curve, double **points, double **params, int *count, int *degree)
{
    *points = *params = nullptr;
    *count = *degree = 0;
    if (!uv_curve || !uv_curve->points || uv_curve->degree < 1 || uv_curve->npoints < uv_curve->degree + 1)
        return -1;
    const int n = uv_curve->npoints, p = uv_curve->degree;
    // The knot vector has npoints + degree - 1 entries, without the extra knot at either end that
    // other conventions carry: a cubic with 4 points has 6.
    std::vector<double> xyz(3 * static_cast<size_t>(n)), weights(n), knots(static_cast<size_t>(n + p - 1));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 3; ++j) xyz[3 * i + j] = uv_curve->points[4 * i + j];
        weights[i] = uv_curve->rational ? uv_curve->points[4 * i + 3] : 1.0;
    }
    if (uv_curve->knots) std::copy(uv_curve->knots, uv_curve->knots + n + p - 1, knots.begin());
    else if (make_uniform_knots(p, n + p - 1, knots.data()) != 0) return -1;
    if (bspline_to_bezier_segments(xyz.data(), n, p, knots.data(), uv_curve->rational ? 1 : 0, weights.data(), 1e-5,
                                   points, params, count, degree) != 0 ||
        !*points || *count < 1) {
        // The conversion can fail after filling one of the outputs, so both are released;
        // std::free takes a null pointer.
        std::free(*points);
        std::free(*params);
        *points = *params = nullptr;
        *count = *degree = 0;
        return -1;
    }
    const int total = *count * (*degree + 1);
    // The conversion worked on points relative to the origin. Adding it here lets callers compare
    // the segments directly with lines of the uv rectangle.
    for (int i = 0; i < total; ++i)
        for (int j = 0; j < 3; ++j) (*points)[3 * i + j] += uv_curve->origin[j];
    return 0;
}

// ---- crossings of one Bezier segment -------------------------------------------------------------------

namespace {

// State shared by the whole recursion of search_segment: the first fields stay fixed during a
// search, while count and params collect crossings from the halves at different depths.
struct Crossing_search {
    int degree;
    int weighted;
    double line;
    double tol;
    int k;          // coordinate index of the direction
    int room;       // parameters the caller has room for
    int count;
    double *params;
};

void add_crossing(Crossing_search &s, double t, double after_at, double resolution)
{
    if (resolution >= 0.0 && std::fabs(t - after_at) <= resolution) return;
    // Once the caller's room is used up, further crossings are dropped without a sign.
    if (s.count < s.room) s.params[s.count++] = t;
}

// Whether a half of the segment (points of one half, far end at index far)
// runs along the line.
bool half_along_line(const Crossing_search &s, const double *h, int far)
{
    const int g = s.degree, k = s.k, o = 1 - k;
    // The far end must be on the line much more closely than tol; otherwise the half merely starts
    // near the line and leaves it.
    if (std::fabs(h[3 * far + k] - s.line) >= 0.1 * s.tol) return false;
    // Compares the first and last legs along the line. Opposite signs mean the half doubles back,
    // and its inner points must then keep within a quarter of tol instead of the full one.
    const double first = h[3 * 1 + o] - h[o], last = h[3 * g + o] - h[3 * (g - 1) + o];
    const bool turns_back = first * last < 0.0;
    // Point g - 1 is not looked at, so for degree 2 and below the far end alone decides.
    for (int i = 1; i <= g - 2; ++i) {
        const double d = std::fabs(h[3 * i + k] - s.line);
        if (d > s.tol || (turns_back && d > 0.25 * s.tol)) return false;
    }
    return true;
}

// The segment maps onto [offset, offset + scale] of the original one.
void search_segment(Crossing_search &s, const double *pts, const double *w, double offset, double scale, int depth)
{
    // Finds the first leg of the control polygon that crosses the line, splits the segment at the
    // matching parameter, records the split point if it is already close to the line, and searches
    // both halves. The polygon closes in on the curve as it is split, so the guesses improve with
    // depth.
    const int g = s.degree, k = s.k;
    // Two limits end the recursion: the depth, and the room left in the caller's array.
    if (depth > MAX_CROSSING_DEPTH || s.count >= s.room) return;
    int leg = -1;
    double frac = 0.0;
    for (int j = 0; j < g && leg < 0; ++j) {
        const double a = pts[3 * j + k], b = pts[3 * (j + 1) + k];
        const double len = std::fabs(b - a);
        // A leg with an end exactly on the line gives a product of 0 and stays a candidate. A leg
        // no longer than tol across the line is skipped, which also keeps the division below away
        // from zero.
        if ((a - s.line) * (b - s.line) > 0.0 || len <= s.tol) continue;
        const double f = (s.line - a) / (b - a);
        // Half of tol expressed as a fraction of the leg. With it, crossings at the very start or
        // end of the segment are not taken again: after a split, both halves have such an end at
        // the split point. For g = 3, len = 0.5 and tol = 0.003 the margin is 0.001.
        const double margin = 0.5 * s.tol / (g * len);
        if (j == 0 && !(f > margin)) continue;
        if (j == g - 1 && !(f < 1.0 - margin)) continue;
        leg = j, frac = f;
    }
    if (leg < 0) return;
    // Control point j stands at parameter j / g, so a crossing halfway along leg 1 of a cubic
    // gives (1 + 0.5) / 3 = 0.5.
    const double l = (leg + frac) / g;
    // Fixed buffers on the stack, about 2 KB a level; this is why the degree must not exceed
    // MAX_SEGMENT_DEGREE when the search starts.
    double left[3 * (MAX_SEGMENT_DEGREE + 1)], right[3 * (MAX_SEGMENT_DEGREE + 1)];
    double lw[MAX_SEGMENT_DEGREE + 1], rw[MAX_SEGMENT_DEGREE + 1];
    if (split_bezier_at_param(pts, w, g, 3, s.weighted, l, left, right, lw, rw) != 0) return;
    // The first point of the right half is the curve's own point at l, not just a point of the
    // polygon.
    const double at = right[k];
    double recorded = -1.0, resolution = -1.0;
    if (std::fabs(at - s.line) < 0.9 * s.tol) {
        // A stretch that lies along the line has no single crossing, so none is recorded. When the
        // left half begins on the line, its answer replaces that of the right half.
        bool along = half_along_line(s, right, g);
        if (std::fabs(left[k] - s.line) < 0.1 * s.tol) along = half_along_line(s, left, 0);
        if (!along) {
            // Slope at the split point. The right half's first leg times g is the slope in that
            // half's own parameter; dividing by 1 - l turns it into the slope in this segment's
            // parameter.
            const double q = g * (right[3 + k] - right[k]) / (1.0 - l);
            const double diff = s.line - at;
            // One Newton step towards the line, taken only if it is shorter than 0.2. A slope of
            // zero fails this test, so it is never divided by.
            if (std::fabs(q) > 5.0 * std::fabs(diff)) {
                recorded = l + diff / q;
                resolution = std::fabs(s.tol / q);
            } else {
                // Too flat for a Newton step: go a fifth of the right half's length in the
                // direction in which the slope leads to the line, with a resolution just as
                // coarse.
                const double sense = (diff >= 0.0) == (q >= 0.0) ? 1.0 : -1.0;
                recorded = l + sense * 0.2 * (1.0 - l);
                resolution = 0.2 * (1.0 - l);
            }
            add_crossing(s, offset + scale * recorded, 0.0, -1.0);
        }
    }
    // Taken after the crossing above was added, so the clean-up at the end looks only at what the
    // two halves find and keeps this one.
    const int before = s.count;
    // The halves share the parent's interval. With offset 0.5, scale 0.5 and l = 0.4, the left
    // half covers 0.5 to 0.7 and the right half 0.7 to 1.
    search_segment(s, left, s.weighted ? lw : nullptr, offset, scale * l, depth + 1);
    search_segment(s, right, s.weighted ? rw : nullptr, offset + scale * l, scale * (1.0 - l), depth + 1);
    if (recorded < 0.0) return;
    // Crossings within the recorded one's resolution are that crossing again.
    int out = before;
    // Positions in params belong to the original segment, so the recorded parameter and its
    // resolution are brought to that scale before they are compared.
    const double mapped = offset + scale * recorded, mapped_res = scale * resolution;
    for (int i = before; i < s.count; ++i)
        if (std::fabs(s.params[i] - mapped) > mapped_res) s.params[out++] = s.params[i];
    s.count = out;
}

}  // namespace

// Crossings of one segment with an iso line, in the segment's own 0 to 1 parameter. They come in
// the order of the recursion, not sorted, and params needs room for 2 * degree values. A missing
// segment or a degree out of range gives a count of 0.
void find_bezier_iso_crossings(const double *points, const double *weights, int degree, int weighted, double line,
                               double tol, int direction, int *count, double *params)
{
    *count = 0;
    if (!points || degree < 1 || degree > MAX_SEGMENT_DEGREE) return;
    // The room is 2 * degree, which is 6 for a cubic. Weights count only when both the flag and
    // the array are given.
    Crossing_search s{degree, weighted && weights ? 1 : 0, line, tol, direction == 2 ? 1 : 0, 2 * degree, 0, params};
    search_segment(s, points, s.weighted ? weights : nullptr, 0.0, 1.0, 0);
    *count = s.count;
}

// Refines a single crossing found on a segment whose ends lie on the same side of the line: there
// the curve either just touches the line or crosses and comes back. It looks for the extremum near
// params[0] and then for a crossing on either side of it. If this fails, count and params stay as
// they were; params needs room for two values.
void find_bezier_double_crossing(const double *points, int degree, double line, double tol, int direction, int *count,
                                 double *params)
{
    if (!points || !count || *count < 1 || degree < 1) return;
    const int k = direction == 2 ? 1 : 0;
    const double start_side = side_of(points[k], line);
    bool ok = true;
    // Clamping lets the probes at t - h and t + h run past the ends and read the end value. A
    // value that is not finite clears ok, which ends the loops below.
    auto value = [&](double t) {
        double out[6];
        eval_bezier3_deriv(points, degree, std::clamp(t, 0.0, 1.0), out);
        if (!std::isfinite(out[k])) ok = false;
        return out[k];
    };
    // How far a value lies on the starting side: the extremum is its least.
    auto depth = [&](double v) { return start_side * (v - line); };
    double t = params[0], h = 0.1;
    double a = value(t - h), b = value(t), c = value(t + h);
    // Moves t towards the lower neighbour. Once the middle is lowest, ties included, the step
    // shrinks to a fifth, from 0.1 to 0.02 to 0.004, until the three values agree within 0.05 of
    // tol.
    for (int step = 0; step < 50 && ok; ++step) {
        if (std::max({a, b, c}) - std::min({a, b, c}) < 0.05 * tol) break;
        if (depth(b) <= depth(a) && depth(b) <= depth(c)) h *= 0.2;
        else if (depth(a) < depth(c)) t = std::clamp(t - h, 0.0, 1.0);
        else t = std::clamp(t + h, 0.0, 1.0);
        a = value(t - h), b = value(t), c = value(t + h);
    }
    if (!ok) return;
    // An extremum within tol of the line is a touch and gets one cut, at the extremum itself.
    if (std::fabs(b - line) < tol || depth(b) > 1.0) {
        params[0] = t;
        *count = 1;
        return;
    }
    // March from the extremum to the crossing on each side.
    auto march = [&](double from, double step, double sense, double *found) {
        double x = from, fx = value(x);
        for (int i = 0; i < 50 && ok; ++i) {
            const double y = std::clamp(x + sense * step, 0.0, 1.0), fy = value(y);
            // The line lies between x and y. x stays where it is and the step shrinks, so the
            // crossing is closed in on from the extremum's side: steps of 0.05, 0.01, 0.002 and so
            // on.
            if (depth(fy) * depth(fx) <= 0.0) {
                // Near enough for a straight interpolation between the two values; equal values
                // would divide by zero, so they give x itself.
                if (std::fabs(fy - fx) < 0.05 * tol || fy == fx) {
                    *found = fy == fx ? x : x + (y - x) * (line - fx) / (fy - fx);
                    return true;
                }
                step *= 0.2;
                continue;
            }
            // Clamped at the end of the segment: there is no crossing on this side.
            if (y == x) return false;
            x = y, fx = fy;
        }
        return false;
    };
    double first = 0.0, second = 0.0;
    if (!march(t, 0.05, -1.0, &first) || !ok) return;
    // The distance to the first crossing sets the scale for the second march. With the extremum at
    // 0.5 and the first crossing at 0.42 the step is 0.06. The floor keeps the step above zero
    // when the two coincide.
    if (!march(t, std::max(1e-6, 0.75 * (t - first)), 1.0, &second) || !ok) return;
    // The first march ran downwards and the second upwards, so the pair is in ascending order.
    params[0] = first;
    params[1] = second;
    *count = 2;
}

// Sorts the parameters and keeps those that need a real cut, packed at the front of the array. A
// crossing at an end of first to last is not a cut: that end of the curve is put on the line
// instead. This can therefore change curve and its neighbours in the loop, not only the parameter
// list.
int filter_seam_split_params(double *params, int *count, double first, double last, int direction, double line,
                             Gco_pcurve *curve, Gco_pcurve *previous, Gco_pcurve *next)
{
    int n = *count;
    sort_doubles_ascending(params, n);
    // Anything closer than this counts as the same place: for a range of 0 to 2 it is 1e-5.
    const double f = 5e-6 * (last - first);
    const int k = direction == 2 ? 1 : 0;
    double knot_range = last - first;
    if (curve && curve->knots && curve->npoints >= 1) knot_range = curve->knots[curve->npoints - 1] - curve->knots[0];
    int out = 0;
    for (int i = 0; i < n; ++i) {
        const double t = params[i];
        const bool at_start = std::fabs(t - first) < f, at_end = std::fabs(t - last) < f;
        if ((at_start || at_end) && curve) {
            // The crossing is the curve's end: settle the end on the line
            // instead of cutting off a piece of no length.
            if (std::fabs(t - (at_start ? first : last)) > 1e-6 * std::fabs(knot_range)) {
                double lo = first, hi = last;
                get_pcurve_extents(curve, &lo, &hi);
                curve->trim = 1;
                curve->extents[0] = at_start ? t : lo;
                curve->extents[1] = at_start ? hi : t;
                trim_pcurve_extent(&curve);
            }
            double ends[6];
            if (get_pcurve_end_points(curve, ends) == 0) {
                double *end = at_start ? ends : ends + 3;
                // Only the coordinate across the line is replaced; the position along it stays the
                // curve's own.
                end[k] = line;
                set_uv_curve_end(curve, at_start ? 0 : 1, end);
                Gco_pcurve *neighbour = at_start ? previous : next;
                // The adjoining curve gets the same point, so the loop stays joined. In a loop of
                // one edge the neighbour is the curve itself and is skipped.
                if (neighbour && neighbour != curve) set_uv_curve_end(neighbour, at_start ? 1 : 0, end);
            }
            continue;
        }
        if (at_start || at_end) continue;
        // The list is sorted, so comparing with the last parameter kept is enough to drop repeats.
        if (out > 0 && std::fabs(t - params[out - 1]) < f) continue;
        params[out++] = t;
    }
    *count = out;
    return out;
}

// ---- cutting one slot -------------------------------------------------------------------------------------

namespace {

int fail(const char *message)
{
    // The message goes through %s so that a percent sign in it is not read as a format.
    print_progress_error("%s", message);
    return -1;
}

// The slot of the loop before (sense -1) or after (+1) slot, cyclically.
int loop_neighbour(const Gco_face *f, int loop, int slot, int sense)
{
    const int first = loop_first_slot(f, loop), n = f->nedges[loop];
    // The remainder of a negative number is negative in C++, hence the second step: with first 4,
    // n 3, slot 4 and sense -1, (-1 + 3) % 3 = 2 gives slot 6, the last of the loop.
    return first + ((slot - first + sense) % n + n) % n;
}

// Where a split point falls on an existing joint, the joint is moved onto
// the point instead of cutting a piece of no length.
void move_joint_to_point(Gco_face *f, int loop, int slot, double t, const double *uv, const double *box, int k,
                         double w)
{
    Gco_pcurve *W = f->edgecurve[slot];
    double lo = 0.0, hi = 1.0;
    get_pcurve_extents(W, &lo, &hi);
    // box holds three uv points: the low corner, the middle and the high corner. The period
    // therefore runs from box[k] to box[4 + k].
    const double P = box[4 + k] - box[k];
    // The joint moves only if the split point lies in the first or last twentieth of the curve;
    // elsewhere nothing is changed.
    const bool at_start = t - lo < 0.05 * (hi - lo), at_end = hi - t < 0.05 * (hi - lo);
    if (!at_start && !at_end) return;
    double point[3] = {uv[0], uv[1], 0.0};
    set_uv_curve_end(W, at_start ? 0 : 1, point);
    const int other = loop_neighbour(f, loop, slot, at_start ? -1 : 1);
    Gco_pcurve *N = f->edgecurve[other];
    if (N && other != slot) {
        double end[2];
        if (at_start) uv_end(N, end);
        else uv_start(N, end);
        // Across the seam the neighbour's end can be a whole period away from this curve's. With a
        // period of 6, a point at 0 and a neighbour ending at 6, the shift P matches and the
        // neighbour's end is set to 6, not pulled across to 0.
        for (double shift : {0.0, P, -P}) {
            if (std::fabs(end[k] - (point[k] + shift)) < 0.05 * P) {
                double moved[3] = {point[0], point[1], 0.0};
                moved[k] += shift;
                set_uv_curve_end(N, at_start ? 1 : 0, moved);
                break;
            }
        }
        shift_uv_curve_into_period(N, box[k], box[4 + k], w, k + 1);
    }
    shift_uv_curve_into_period(W, box[k], box[4 + k], w, k + 1);
}

}  // namespace

// Cuts the edge in slot at ascending parameters. A cut of a real edge splits this face's uv curve,
// the 3D curve and the other use of the edge, and takes three ids from *next_id on, which must be
// free. Cuts that fall on an existing end are not made and are taken off count. A return of -1
// leaves the cuts already made in place.
int split_face_edge_at_seam_params(Gco_data *gco_data, int face_id, int *next_id, const double *box, int *count,
                                   double *params, int loop, int slot, int direction, double w)
{
    const int k = direction == 2 ? 1 : 0;
    const double low = box[k], high = box[4 + k];
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->edgecurve || !f->edgecurve[slot]) return -1;
    // The parameters are the curve's own (from its Bezier boundaries), so the
    // curve is evaluated at them as they are.
    const int total = *count;
    // From the last parameter to the first: the piece behind a cut goes to the slot after, so slot
    // keeps the front piece, which still contains the smaller parameters.
    for (int i = total - 1; i >= 0; --i) {
        // Read again in each round, because the split before it added a slot to the face.
        f = face_record(gco_data, face_id);
        if (!f || slot >= total_slots(f) || !f->edgecurve[slot])
            return fail("Failure to identify edgelist edge in split process\n");
        Gco_pcurve *W = f->edgecurve[slot];
        double t = params[i], pd[6];
        if (eval_pcurve_derivs(W, 1, &t, 0, pd) != 0) return fail("Error in evaluation of edge curve split point\n");
        // The rational form takes t by address, so the parameter can change along with the point,
        // and the splits below use the changed one.
        if (W->rational) snap_split_point_newton(W, &t, pd, direction, box);
        else snap_split_point(pd, direction, box);
        const double uv[2] = {pd[0], pd[1]};
        const int e = f->edgeptr[slot];
        auto settle_pieces = [&](Gco_face *face, int at) {
            // The piece behind the cut is finished and can move to its period at once. The front
            // piece is still to be cut, so it waits for the last cut, i == 0.
            shift_uv_curve_into_period(face->edgecurve[at + 1], low, high, w, direction);
            if (i == 0) shift_uv_curve_into_period(face->edgecurve[at], low, high, w, direction);
        };
        // A slot without an edge has only a uv curve: it is split alone, the new slot gets the
        // same entry, and no ids are used.
        if (e <= 0) {
            if (split_face_edge_slot(gco_data, face_id, loop, slot, t, e) != 0)
                return fail("Failure in splitting of face edge\n");
            settle_pieces(face_record(gco_data, face_id), slot);
            continue;
        }
        Gco_edge *edge = edge_record(gco_data, e);
        if (!edge) return -1;
        double xyz[3], foot[3], s = 0.0, dist = 0.0;
        // The cut is found on the surface and projected onto the edge's 3D curve. The foot, not
        // the surface point, becomes the vertex, and s is where the 3D curve is split.
        if (eval_surface_points(gco_data, f->surfid, 1, uv, xyz) != 0)
            return fail("Error in evaluation of edge curve surface point\n");
        if (project_point_to_curve(gco_data, edge->curvid, xyz, 1e-9, foot, &s, &dist) != 0)
            return fail("Error in evaluation of geometry curve split point\n");
        double c0 = 0.0, c1 = 0.0;
        get_curve_extents(gco_data, edge->curvid, &c0, &c1);
        int closed = 0;
        double range[2] = {c0, c1};
        // On a closed curve the projection can answer one turn outside the range. With a range of
        // 0 to 6, s = -0.5 becomes 5.5, and the change is kept only if the curve can be evaluated
        // there.
        if (check_curve_closed(&gco_data[edge->curvid], &closed, range) == 0 && closed && (s < range[0] || s > range[1])) {
            const double len = range[1] - range[0], moved = s < range[0] ? s + len : s - len;
            double again[3];
            if (eval_curve_points(gco_data, edge->curvid, 1, &moved, 0, again) == 0) {
                s = moved;
                std::copy(again, again + 3, foot);
            }
        }
        const double clen = c1 - c0;
        bool on_end = std::fabs(s - c0) < 1e-6 * std::fabs(clen) || std::fabs(s - c1) < 1e-6 * std::fabs(clen);

        int other_id = -1, other_slot = -1, other_loop = -1;
        double t2 = 0.0;
        if (edge->nface == 2) {
            // An edge used twice by this face names it in both entries; other_id is then face_id,
            // and the search below skips the slot being cut.
            other_id = edge->faceid[0] == face_id ? edge->faceid[1] : edge->faceid[0];
            Gco_face *o = face_record(gco_data, other_id);
            if (o) {
                for (int q = 0, n = total_slots(o); q < n && other_slot < 0; ++q)
                    if (o->edgeptr[q] == e && !(other_id == face_id && q == slot)) other_slot = q;
            }
            if (other_slot < 0) return fail("Failure to identify matching edgelist edge in split process\n");
            other_loop = slot_loop(o, other_slot, nullptr);
            if (Gco_pcurve *oc = o->edgecurve[other_slot]) {
                // The other face has its own parametrisation, so its split parameter is looked up
                // from the 3D point rather than taken from t.
                if (find_uv_curve_param_near_point(gco_data, o->surfid, oc, foot, &t2) != 0)
                    return fail("Failure in splitting of seam edge next edge\n");
                double o0 = 0.0, o1 = 0.0;
                get_pcurve_extents(oc, &o0, &o1);
                const double olen = std::fabs(o1 - o0);
                // A cut at the end of the other face's curve would leave a piece of no length
                // there, so it counts as an end even if this face's curve could be cut.
                on_end = on_end || std::fabs(t2 - o0) < 1e-6 * olen || std::fabs(t2 - o1) < 1e-6 * olen;
            }
        }
        if (on_end) {
            --*count;
            move_joint_to_point(f, loop, slot, t, uv, box, k, w);
            continue;
        }
        // The ids of one cut: n is the new edge, n + 1 the vertex and n + 2 the second part of the
        // 3D curve.
        const int n = *next_id;
        if (split_face_edge_slot(gco_data, face_id, loop, slot, t, n) != 0)
            return fail("Failure in splitting of face edge\n");
        settle_pieces(face_record(gco_data, face_id), slot);
        const int curve = edge_record(gco_data, e)->curvid;
        if (split_curve_entity_at_param(gco_data, curve, n + 2, s) != 0)
            return fail("Failure in splitting of edge geometry curve\n");
        if (edge_uv::record_type(gco_data, curve) == GCO_PCURVE) {
            // A part of a closed curve is open, so the flag is cleared on both parts.
            static_cast<Gco_pcurve *>(gco_data[curve].entity)->closed = 0;
            if (edge_uv::record_type(gco_data, n + 2) == GCO_PCURVE)
                static_cast<Gco_pcurve *>(gco_data[n + 2].entity)->closed = 0;
        }
        if (other_slot >= 0) {
            Gco_face *o = face_record(gco_data, other_id);
            bool found = true;
            if (other_id == face_id && other_slot > slot) {
                // The split just made put a slot in front of the other use.
                if (other_slot + 1 < total_slots(o) && o->edgeptr[other_slot + 1] == e) ++other_slot;
                else found = o->edgeptr[other_slot] == e;
            }
            // The other use gets the same new edge id n, so both faces go on sharing the two
            // halves of the edge.
            if (!found || split_face_edge_slot(gco_data, other_id, other_loop, other_slot, t2, n) != 0) {
                print_progress_error("Failure in splitting of seam edge face\n");
                if (!found) print_progress_error("Shared edge curve sorting problem\n");
                return -1;
            }
            if (shift_seam_edge_uv_curve_into_period(gco_data, other_id, other_slot) != 0) return -1;
            // The other use of a seam edge lay before this slot: its split
            // put a slot in front, and the part still to be cut moved on.
            if (other_id == face_id && other_slot < slot) ++slot;
        }
        create_split_edge_and_vertex(gco_data, e, n + 2, foot, n, n + 1);
        *next_id += 3;
    }
    return 0;
}

// ---- cutting every edge of a face ---------------------------------------------------------------------------

int split_face_edges_at_seam_lines(Gco_data *gco_data, int face_id, int *next_id, int direction, const double *domain)
{
    // Goes through the loops slot by slot: snap the curve to nearby lines, move it into the
    // period, collect its crossings with the low, middle and high lines, then cut. The tolerance w
    // is 5e-6 of the period, 1e-5 for a period of 2.
    const int k = direction == 2 ? 1 : 0;
    const double lo = domain[k], hi = domain[k + 2], mid = 0.5 * (lo + hi), P = hi - lo, w = 5e-6 * P;
    const double box[6] = {domain[0], domain[1], 0.5 * (domain[0] + domain[2]), 0.5 * (domain[1] + domain[3]),
                           domain[2], domain[3]};
    if (!(P > 0.0)) return -1;
    std::vector<double> params, line_params;
    // Holds 64 values, more than the 2 * 31 that the crossing search can return.
    double crossings[2 * (MAX_SEGMENT_DEGREE + 1)];
    for (int l = 0;; ++l) {
        Gco_face *f = face_record(gco_data, face_id);
        if (!f || l >= f->ndom) break;
        for (int pos = 0;; ++pos) {
            f = face_record(gco_data, face_id);
            if (pos >= f->nedges[l]) break;
            const int first = loop_first_slot(f, l), slot = first + pos, n = f->nedges[l];
            Gco_pcurve *C = f->edgecurve[slot];
            if (!C) continue;
            // In a loop of one edge, prev and next are both C itself.
            Gco_pcurve *prev = f->edgecurve[first + (pos + n - 1) % n];
            Gco_pcurve *next = f->edgecurve[first + (pos + 1) % n];
            double cb[4];
            if (get_pcurve_uv_box(C, cb) != 0) continue;
            // Periods as ints: a curve of damaged uv values (NaN, 1e30) is
            // left as it is.
            int snap_from = 0, snap_to = 0;
            // The periods whose lines the curve can come near. For a period of 0 to 1 and a curve
            // over 0.2 to 0.8, -0.4 and 1.9 truncate to 0 and 1, so only period 0 is tried.
            if (double_to_int(std::trunc((cb[k] - lo - 0.6 * P) / P), &snap_from) != 0 ||
                double_to_int(std::trunc((cb[k + 2] - lo + 1.1 * P) / P), &snap_to) != 0)
                continue;
            for (long kk = snap_from; kk < snap_to; ++kk)
                for (double base : {lo, mid, hi}) snap_uv_curve_to_iso_line(C, base + kk * P, 4.0 * w, direction);
            // Comes after the snapping, so that an end just put on a limit line is judged by its
            // settled value.
            shift_uv_curve_into_period(C, lo, hi, w, direction);
            int reaches = 0;
            for (double L : {lo, mid, hi}) {
                int flag = 0;
                uv_curve_reaches_iso_line(C, L, direction, &flag);
                reaches |= flag;
            }
            if (!reaches) continue;

            // Snapping and shifting changed the curve, so its box is taken anew.
            get_pcurve_uv_box(C, cb);
            double *seg = nullptr, *bp = nullptr;
            int nseg = 0, g = 0;
            // A curve that cannot be cut into segments is left whole; the rest of the face is
            // still worked on.
            if (get_uv_curve_bezier_segments(C, &seg, &bp, &nseg, &g) != 0) continue;
            if (g > MAX_SEGMENT_DEGREE) {
                std::free(seg), std::free(bp);
                continue;
            }
            int period_from = 0, period_to = 0;
            if (double_to_int(std::trunc((cb[k] - lo - 0.5001 * P) / P), &period_from) != 0 ||
                double_to_int(std::trunc((cb[k + 2] - lo + 1.001 * P) / P), &period_to) != 0) {
                std::free(seg), std::free(bp);
                continue;
            }
            const long k0 = period_from, k1 = period_to;
            params.clear();
            int lines_with_params = 0;
            const int stride = 3 * (g + 1);
            for (int m = 0; m < nseg; ++m) {
                double *S = seg + static_cast<size_t>(m) * stride;
                const double tm = bp[m], tm1 = bp[m + 1];
                for (long kk = k0; kk < k1; ++kk) {
                    double lines[3] = {lo + kk * P, mid + kk * P, hi + kk * P};
                    // The high line of one period is the low line of the next, so it is tested
                    // only in the last one; otherwise its crossings would be found twice.
                    const int nlines = kk == k1 - 1 ? 3 : 2;
                    for (int li = 0; li < nlines; ++li) {
                        const double L = lines[li];
                        line_params.clear();
                        bool snapped = false;
                        auto separates = [&](double a, double b) { return (a - L) * (b - L) < 0.0; };
                        // The joint with the previous segment lies on the line and the control
                        // points on either side of it lie across from each other: the crossing is
                        // the joint itself. Setting S[k] to L makes the search below pass over it
                        // as an end.
                        if (m > 0 && std::fabs(S[k] - L) < w &&
                            separates(S[-stride + 3 * (g - 1) + k], S[3 + k])) {
                            line_params.push_back(tm);
                            S[k] = L;
                            snapped = true;
                        }
                        if (m < nseg - 1 && std::fabs(S[3 * g + k] - L) < w &&
                            separates(S[3 * (g - 1) + k], S[stride + 3 + k])) {
                            line_params.push_back(tm1);
                            S[3 * g + k] = L;
                            snapped = true;
                        }
                        int nc = 0;
                        find_bezier_iso_crossings(S, nullptr, g, 0, L, w, direction, &nc, crossings);
                        const double first_side = side_of(S[k], L), last_side = side_of(S[3 * g + k], L);
                        // The ends lie on opposite sides, so there is a crossing, but the search
                        // passes over legs no longer than its tolerance. It is repeated with a
                        // quarter of the length of a short inner leg that straddles the line: a
                        // leg of 0.4 w gives 0.1 w.
                        if (!snapped && nc == 0 && first_side * last_side < 0.0) {
                            double V = w;
                            for (int j = 1; j + 1 <= g - 1; ++j) {
                                const double *a = S + 3 * j, *b = S + 3 * (j + 1);
                                if ((a[k] - L) * (b[k] - L) > 0.0) continue;
                                const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
                                if (len > 0.01 * w && len < V) V = 0.25 * len;
                            }
                            if (V < w) find_bezier_iso_crossings(S, nullptr, g, 0, L, V, direction, &nc, crossings);
                        }
                        // One crossing with both ends on the same side cannot be the whole story:
                        // it is a touch or one of a pair.
                        if (nc == 1 && first_side * last_side > 0.0)
                            find_bezier_double_crossing(S, g, L, w, direction, &nc, crossings);
                        // From the segment's 0 to 1 to the curve's parameter: 0.25 on a segment
                        // from 2 to 4 is 2.5.
                        for (int c = 0; c < nc; ++c) line_params.push_back(tm + crossings[c] * (tm1 - tm));
                        if (!snapped && nc == 0) {
                            // Nothing was found, but the segment ends almost exactly on the line
                            // at an inner joint: that joint is taken as the cut. The curve's own
                            // two ends are excluded by the tests on m.
                            if (m < nseg - 1 && std::fabs(S[k] - L) > w && std::fabs(S[3 * g + k] - L) < 1e-6 * w)
                                line_params.push_back(tm1);
                            else if (m > 0 && std::fabs(S[3 * g + k] - L) > w && std::fabs(S[k] - L) < 1e-6 * w)
                                line_params.push_back(tm);
                        }
                        if (line_params.empty()) continue;
                        int cnt = static_cast<int>(line_params.size());
                        // The range given is that of the whole curve, so inner joints are kept as
                        // cuts and only the curve's real ends are settled onto the line.
                        filter_seam_split_params(line_params.data(), &cnt, bp[0], bp[nseg], direction, L, C, prev,
                                                 next);
                        params.insert(params.end(), line_params.begin(), line_params.begin() + cnt);
                        ++lines_with_params;
                    }
                }
            }
            std::free(seg);
            std::free(bp);
            // The list of one line is already sorted, but lists from several lines or segments can
            // interleave, and the cutting relies on ascending order.
            if (lines_with_params > 1) sort_doubles_ascending(params.data(), static_cast<int>(params.size()));
            if (params.empty()) continue;
            int cnt = static_cast<int>(params.size());
            const int before = f->nedges[l];
            if (split_face_edge_at_seam_params(gco_data, face_id, next_id, box, &cnt, params.data(), l, slot,
                                               direction, w) != 0)
                return -1;
            // Steps over the pieces just made. For an edge used once in a loop of 5, two cuts at
            // pos 2 make 7 slots; pos becomes 4 and the loop goes on at 5.
            pos += face_record(gco_data, face_id)->nedges[l] - before;
        }
    }
    return 0;
}

// ---- uv curves of regenerated edges -----------------------------------------------------------------------------

int make_edge_uv_curve_by_type(Gco_data *gco_data, int surface, int curve, int direction, double tol,
                               double *end_points, Gco_pcurve **uv_curve)
{
    // The curve's record type selects the routine; the result and the new uv curve are passed
    // through from it.
    const int type = edge_uv::record_type(gco_data, curve);
    switch (type) {
    case GCO_CONIC: return make_edge_uv_curve(gco_data, surface, curve, direction, tol, end_points, uv_curve);
    case GCO_STRING:
    {
        const int r = make_string_edge_uv_curve(gco_data, surface, curve, direction, end_points, uv_curve);
        // Only -1 falls back to the general routine; any other result, success or not, is final.
        if (r != -1) return r;
        return make_edge_uv_curve(gco_data, surface, curve, direction, tol, end_points, uv_curve);
    }
    case GCO_PCURVE:
        return make_pcurve_edge_uv_curve_with_tol(gco_data, surface, curve, direction, tol, end_points, uv_curve);
    default:
        // The two calls together make up one message. An unsupported type leaves uv_curve
        // untouched.
        print_progress_error("Error in creation of edge curve ");
        print_progress_error("- unsupported curve type %d\n", type);
        return -1;
    }
}
