// Cutting a B-spline or NURBS curve into Bezier segments for the primitive
// builders, which work span by span on polynomial pieces of one degree.
#include "brep/primitives/primitives.h"

#include "brep/edge_uv_internal.h"
#include "brep/primitives/primitive_parts.h"
#include "gco/gco.h"
#include "geometry/bezier_split.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "runtime/progress.h"

#include <algorithm>

#include <cstdlib>
#include <vector>

namespace {

// Knot values closer than delta count as one; a run of degree equal knots
// closes a span even when the next one repeats it.
struct Knot_walk {
    // current is the first value of the run, not the latest knot, so a series of tiny steps cannot
    // drift on unnoticed. run starts at 1 because that first value is itself a knot.
    double current;
    double delta;
    int degree;
    int run = 1;
    // Returns true when the knot opens a new run. With degree 3, three equal knots fill a run and
    // a fourth equal one opens another.
    bool step(double knot)
    {
        if (knot > current + delta || run == degree) {
            run = 1;
            current = knot;
            return true;
        }
        ++run;
        return false;
    }
};

}  // namespace

// Raises each interior breakpoint to full multiplicity by knot insertion, after which the control
// points fall into Bezier pieces. On success the caller owns out_points and releases it with
// std::free; on failure it is null and the segment count is 0.
int split_bspline_to_bezier(const double *points, int npoints, int degree, const double *knots, int rational,
                            const double *weights, double **out_points, int *nsegments, int *segment_degree)
{
    *out_points = nullptr;
    *nsegments = 0;
    if (!points || !knots || degree < 1 || npoints < degree + 1 || (rational && !weights)) return -1;
    // This convention holds one knot fewer at each end than the common one, so a clamped end
    // repeats its knot degree times.
    const int nknots = npoints + degree - 1;
    // The closeness limit scales with the knot range, so the result does not depend on how the
    // curve is parametrised.
    const double delta = 1e-7 * (knots[nknots - 1] - knots[0]);

    Knot_walk count{knots[0], delta, degree};
    int m = 0;
    // The count stops at the first of the end knots, so the end closes the last span once. A cubic
    // with 5 points and knots 0 0 0 0.5 1 1 1 looks at 0.5 and 1 and gives two segments.
    for (int i = degree; i <= npoints - 1; ++i)
        if (count.step(knots[i])) ++m;
    if (m < 1) return -1;

    std::vector<double> work_knots(knots, knots + nknots);
    std::vector<double> breaks{knots[0]};
    std::vector<int> mults{degree};
    Knot_walk walk{knots[0], delta, degree};
    for (int i = degree; i < nknots; ++i) {
        if (walk.step(knots[i])) {
            breaks.push_back(knots[i]);
            mults.push_back(1);
        } else {
            // Knots of one run are set to exactly the same value, so the insertion below meets
            // true repeats instead of near ones.
            work_knots[i] = walk.current;
            ++mults.back();
        }
    }

    // Room for every insertion: each interior breakpoint takes at most
    // degree - 1 more knots and points.
    const int extra = m * degree;
    std::vector<double> pts(static_cast<size_t>(npoints + extra) * 3), w(npoints + extra, 1.0);
    std::copy(points, points + static_cast<size_t>(npoints) * 3, pts.begin());
    if (rational) std::copy(weights, weights + npoints, w.begin());
    work_knots.resize(nknots + extra);
    int n = npoints;
    // The first and last breakpoints are left out because they are the curve's ends. In the cubic
    // example 0.5 has multiplicity 1 and is inserted twice, which takes 5 points to 7.
    for (int b = 1; b < m && b < static_cast<int>(breaks.size()); ++b)
        if (mults[b] < degree)
            insert_bspline_knot(pts.data(), &n, degree, work_knots.data(), rational, w.data(), 3, breaks[b],
                                degree - mults[b]);
    // Pieces share their end points, so two cubic segments need 2 * 3 + 1 = 7. With fewer, the
    // copying below would read past the valid points.
    if (n < m * degree + 1) return -1;

    // Rational pieces are refitted as polynomials of degree 7, so the returned degree can differ
    // from the one given and callers must use segment_degree.
    const int d = rational ? 7 : degree;
    double *out = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(m) * (d + 1) * 3));
    if (!out) return -1;
    for (int s = 0; s < m; ++s) {
        // The source advances by degree points, since the last point of a piece is the first of
        // the next, whereas the output stores both copies.
        const double *seg = pts.data() + static_cast<size_t>(s) * degree * 3;
        double *dst = out + static_cast<size_t>(s) * (d + 1) * 3;
        if (!rational) {
            std::copy(seg, seg + static_cast<size_t>(degree + 1) * 3, dst);
        } else if (refit_rational_bezier(seg, w.data() + static_cast<size_t>(s) * degree, degree, d, 3, dst) != 0) {
            std::free(out);
            return -1;
        }
    }
    *out_points = out;
    *nsegments = m;
    *segment_degree = d;
    return 0;
}

// ---- centre lines and contours ---------------------------------------------------------------------

namespace {

using edge_uv::record_type;

// Owns the segments while they are being collected, so an early return frees whatever was already
// made.
struct Segment_list {
    std::vector<Gco_pcurve *> segments;
    ~Segment_list()
    {
        for (Gco_pcurve *&s : segments) free_if_made(&s, free_pcurve);
    }
};

// A Bezier segment of degree d from (d + 1) x 3 points; knots 0 (d times)
// and 1 (d times).
Gco_pcurve *make_segment(int d, const double *xyz, const double *origin)
{
    // Points are stored as x, y, z and weight. The 2 * d knots fit d + 1 points under the same
    // convention as above.
    std::vector<double> points(static_cast<size_t>(d + 1) * 4), knots(2 * d);
    for (int i = 0; i <= d; ++i) {
        for (int k = 0; k < 3; ++k) points[4 * i + k] = xyz[3 * i + k];
        points[4 * i + 3] = 1.0;
    }
    for (int i = 0; i < d; ++i) {
        knots[i] = 0.0;
        knots[d + i] = 1.0;
    }
    const double extents[2] = {0.0, 1.0};
    return create_pcurve(GCO_CREATE_PCURVE_N, d, d + 1, points.data(), knots.data(), origin, 0, extents);
}

// The line becomes one segment of degree 1, with its start as the origin. From (1, 2, 3) to (4, 6,
// 3) the control points are (0, 0, 0) and (3, 4, 0).
bool split_line(const Gco_string *string, Segment_list &list)
{
    if (!string || string->nsections < 1 || !string->sections || string->sections[0].npoints < 2 ||
        !string->sections[0].points)
        return false;
    const double *p = string->sections[0].points;
    const double xyz[6] = {0.0, 0.0, 0.0, p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    Gco_pcurve *segment = make_segment(1, xyz, p);
    if (!segment) return false;
    list.segments.push_back(segment);
    return true;
}

// -1 after the messages when the trim fails; -2 for a malformed curve.
int split_pcurve(Gco_pcurve **model_curve, Segment_list &list)
{
    // The trim receives the address of the record's pointer and may replace the curve, so the
    // curve is read only afterwards.
    if ((*model_curve)->trim == 1 && trim_pcurve(model_curve) != 0) {
        print_progress_error("Pipe centre line curve cannot be trimmed\n");
        print_progress_error("Error in conversion\n");
        return -1;
    }
    Gco_pcurve *pc = *model_curve;
    const int np = pc->npoints, p = pc->degree;
    if (np < p + 1 || p < 1 || !pc->points) return -2;
    std::vector<double> xyz(static_cast<size_t>(np) * 3), w(np), knots(np + p - 1);
    for (int i = 0; i < np; ++i) {
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] = pc->points[4 * i + k];
        w[i] = pc->points[4 * i + 3];
    }
    // Bezier and uniform kinds hold no knots, and their points are absolute.
    double origin[3] = {0.0, 0.0, 0.0};
    if (pc->type == 'n') {
        if (!pc->knots) return -2;
        std::copy(pc->knots, pc->knots + np + p - 1, knots.begin());
        for (int k = 0; k < 3; ++k) origin[k] = pc->origin[k];
    } else if (make_uniform_knots(p, np + p - 1, knots.data()) != 0) {
        return -2;
    }
    double *out = nullptr;
    int m = 0, d = 0;
    if (split_bspline_to_bezier(xyz.data(), np, p, knots.data(), pc->rational, w.data(), &out, &m, &d) != 0)
        return -2;
    bool ok = true;
    // The loop stops at the first segment that cannot be made. Those already in the list are
    // released by its owner.
    for (int s = 0; s < m && ok; ++s) {
        Gco_pcurve *segment = make_segment(d, out + static_cast<size_t>(s) * (d + 1) * 3, origin);
        ok = segment != nullptr;
        if (ok) list.segments.push_back(segment);
    }
    // make_segment has copied the points into its own arrays, so this buffer can go whether or not
    // the segments succeeded.
    std::free(out);
    return ok ? 0 : -2;
}

// Shared by the centre line and contour entry points. The segments come out in the order of
// curve_ids, and the optional per_curve array tells how many belong to each curve.
int split_curve_list(int ncurves, const int *curve_ids, Gco_data *gco_data, int *nsegments, int **per_curve,
                     Gco_pcurve ***segments)
{
    *nsegments = 0;
    *segments = nullptr;
    if (per_curve) *per_curve = nullptr;
    if (ncurves < 1 || !curve_ids || !gco_data) return -1;
    // The types are checked in a pass of their own, so an unsupported curve late in the list is
    // found before any earlier one has been trimmed.
    for (int c = 0; c < ncurves; ++c) {
        const int type = record_type(gco_data, curve_ids[c]);
        if (type != GCO_STRING && type != GCO_PCURVE) {
            print_progress_error("Error - unsupported curve for split contour");
            print_progress_error(" - type %d\n", type);
            return -1;
        }
    }
    Segment_list list;
    std::vector<int> counts(ncurves);
    for (int c = 0; c < ncurves; ++c) {
        // This must be a reference, because trimming may write a new curve pointer into the model
        // record.
        Gco_data &record = gco_data[curve_ids[c]];
        const size_t before = list.segments.size();
        int status;
        if (record.header->entity_type == GCO_STRING)
            status = split_line(static_cast<const Gco_string *>(record.entity), list) ? 0 : -2;
        else
            status = split_pcurve(reinterpret_cast<Gco_pcurve **>(&record.entity), list);
        // A failed trim has already printed this message, so it is added just for the malformed
        // case.
        if (status == -2) print_progress_error("Error in conversion\n");
        if (status != 0) return -1;
        // The segments this curve gave, not its distinct knots: the two differ
        // where an interior knot is repeated more than the degree, and the
        // sweep finds each loop's segments again by these counts.
        counts[c] = static_cast<int>(list.segments.size() - before);
    }
    // At least one segment exists here, since each curve that converts adds one or more.
    const int n = static_cast<int>(list.segments.size());
    Gco_pcurve **array = static_cast<Gco_pcurve **>(std::malloc(sizeof(Gco_pcurve *) * n));
    int *count_array = per_curve ? static_cast<int *>(std::malloc(sizeof(int) * ncurves)) : nullptr;
    if (!array || (per_curve && !count_array)) {
        std::free(array);
        std::free(count_array);
        return -1;
    }
    std::copy(list.segments.begin(), list.segments.end(), array);
    // Ownership has passed to the array. Without this the list's destructor would free the
    // segments that the caller is about to receive.
    list.segments.clear();
    if (per_curve) {
        std::copy(counts.begin(), counts.end(), count_array);
        *per_curve = count_array;
    }
    *segments = array;
    *nsegments = n;
    return 0;
}

}  // namespace

int split_pipe_centre_line(int ncurves, const int *curve_ids, Gco_data *gco_data, int *nsegments,
                           Gco_pcurve ***segments)
{
    return split_curve_list(ncurves, curve_ids, gco_data, nsegments, nullptr, segments);
}

// The caller also receives segments_per_curve, a separate allocation that free_segment_list does
// not release.
int split_sweep_contour(int ncurves, const int *curve_ids, Gco_data *gco_data, int *nsegments,
                        int **segments_per_curve, Gco_pcurve ***segments)
{
    return split_curve_list(ncurves, curve_ids, gco_data, nsegments, segments_per_curve, segments);
}

// Releases the segments and then the array itself, so the array must come from std::malloc as it
// does above. A null array is accepted whatever the count.
void free_segment_list(int nsegments, Gco_pcurve **segments)
{
    for (int s = 0; s < nsegments && segments; ++s) free_if_made(&segments[s], free_pcurve);
    std::free(segments);
}
