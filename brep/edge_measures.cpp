// Lengths of edge curves between their vertices and the services around
// them: the parameter range of an edge on its curve, the corner angle at a
// loop vertex and the printing of curve points for reports.
#include "brep/face_edge_internal.h"
#include "brep/solid_checks.h"

#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/progress.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace face_edge {

// Sorts the result of get_edge_param_range so that *lo <= *hi whichever way the vertices lie on
// the curve, for callers that clamp to the range or compare with it. On failure both outputs keep
// their old values.
bool edge_range(Gco_data *gco_data, int edge_id, double *lo, double *hi)
{
    double r[2];
    if (get_edge_param_range(gco_data, edge_id, r) != 0) return false;
    *lo = std::min(r[0], r[1]);
    *hi = std::max(r[0], r[1]);
    return true;
}

}  // namespace face_edge

namespace {

using edge_uv::record_type;
using face_edge::edge_range;
using face_edge::edge_record;
using face_edge::face_record;
using face_edge::vertex_record;

// Sample counts derived from lengths and angles stay below this, so that a
// huge or non-finite value fails instead of allocating without bound.
constexpr double MAX_LENGTH_SAMPLES = 100000.0;

double distance3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Each sample is six doubles, the point and then its derivative, so neighbours lie six apart.
// Fewer than two samples give a length of 0.
double sum_segment_lengths(const double *samples, int n)
{
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        double piece;
        estimate_segment_length(samples + 6 * (i - 1), samples + 6 * i, &piece);
        sum += piece;
    }
    return sum;
}

// The three-way unwrap of a range whose end fell at or below its start on a
// closed curve of the given period and parameter interval [c0, c1]. On a
// circular arc the last branch is not met: the arc's projection answers
// within the arc's own range (up to its tolerance), so vertices at the
// angles 5.9 and 0.3 of an arc from 5.5 to 6.5 already give (5.9, 0.3 +
// 2 pi) and need no unwrapping. That projection decides what a vertex's
// parameter is; the branch serves curves whose feet can fall below the
// range's start.
void unwrap_range(double *range, double period, double c0, double c1)
{
    // The product is non-negative while the start lies between c0 and a tenth of a period before
    // c1. With period 10 on [0, 10], the range (7, 2) becomes (7, 12). A start of 9.5 fails this
    // test and the next, so the start moves back instead and (9.5, 2) becomes (-0.5, 2).
    if ((range[0] - c0) * (c1 - 0.1 * period - range[0]) >= 0.0)
        range[1] += period;
    else if (c0 > range[0])
        range[1] += period;
    else
        range[0] -= period;
}

// Puts a pcurve's trim flag and extents back on every way out.
struct Pcurve_trim_off {
    Gco_pcurve *pcurve;
    short trim;
    double extents[2] = {0.0, 0.0};
    explicit Pcurve_trim_off(Gco_pcurve *p) : pcurve(p), trim(p ? p->trim : 0)
    {
        if (!pcurve) return;
        extents[0] = pcurve->extents[0];
        extents[1] = pcurve->extents[1];
        pcurve->trim = 0;
    }
    ~Pcurve_trim_off()
    {
        if (!pcurve) return;
        pcurve->trim = trim;
        // The constructor does not change the extents, but they are restored as well, so that a
        // write made to them while the guard lives does not outlast it.
        pcurve->extents[0] = extents[0];
        pcurve->extents[1] = extents[1];
    }
    Pcurve_trim_off(const Pcurve_trim_off &) = delete;
    Pcurve_trim_off &operator=(const Pcurve_trim_off &) = delete;
};

} // namespace

// Arcs use a closed form; the other three conic types are sampled and summed. There is no status:
// on a null conic, a non-finite range, another type or a failed evaluation *length is not written,
// so the caller must preset it.
void get_conic_range_length(const Gco_conic *conic, const double *range, double *length)
{
    if (!conic || !std::isfinite(range[0]) || !std::isfinite(range[1])) return;
    // A reversed range is measured as if its ends were exchanged.
    const double start = std::min(range[0], range[1]), end = std::max(range[0], range[1]);
    if (conic->type == 'a') {
        *length = (end - start) * conic->hmajor;
        return;
    }
    if (conic->type != 'e' && conic->type != 'h' && conic->type != 'p') return;
    // Ten samples per unit of parameter plus two: a width of 1.5 gives 17 samples. An empty range
    // still gives two, which keeps the divisor m - 1 below from being zero.
    const double count = 10.0 * (end - start) + 2.0;
    if (!(count > -1.0 && count < MAX_LENGTH_SAMPLES)) return;
    const int m = static_cast<int>(count);
    std::vector<double> params(m), samples(6 * m);
    for (int i = 0; i < m; ++i) params[i] = i == m - 1 ? end : start + i * (end - start) / (m - 1);
    if (eval_conic_derivs(const_cast<Gco_conic *>(conic), m, params.data(), 0, samples.data()) != 0) return;
    *length = sum_segment_lengths(samples.data(), m);
}

// The parameters count points of the first section. The length runs from the evaluated start
// through the section points in between to the evaluated end. For (0.5, 2.5) on four points, lo is
// 1 and hi is 2, so points 1 and 2 are visited.
void get_string_range_length(Gco_string *string, const double *range, double *length)
{
    const double t[2] = {range[0], range[1]};
    double ends[6];
    if (!string || eval_string_points(string, 2, t, 0, ends) != 0) return;
    const Gco_string_section &s = string->sections[0];
    double total = 0.0;
    const double *from = ends;
    // The points of the first section whose index lies strictly between the
    // two parameters, taken in order; the comparison stays in doubles so
    // that any parameter value is safe.
    if (std::isfinite(t[0]) && std::isfinite(t[1])) {
        // floor + 1 and ceil - 1 leave out a point that coincides with an end: a range from 1 to 3
        // visits just point 2. The outer max and min keep the index inside the points array.
        const double lo = std::max(0.0, std::floor(t[0]) + 1.0);
        const double hi = std::min(double(s.npoints - 1), std::ceil(t[1]) - 1.0);
        for (double k = lo; k <= hi; k += 1.0) {
            const double *p = s.points + 3 * static_cast<int>(k);
            total += distance3(from, p);
            from = p;
        }
    }
    total += distance3(from, ends + 3);
    *length = total;
}

int get_pcurve_range_length(Gco_pcurve *pcurve, double *range, double *length)
{
    if (!pcurve || !pcurve->knots || pcurve->degree < 1 || pcurve->npoints < pcurve->degree + 1) return -1;
    const double start = std::min(range[0], range[1]), end = std::max(range[0], range[1]);
    if (!std::isfinite(start) || !std::isfinite(end)) return -1;
    const int degree = pcurve->degree, m = degree + 1;
    int nbreaks = 0;
    double *raw = nullptr;
    if (get_knot_breakpoints(pcurve->knots, pcurve->npoints + degree - 1, degree, &nbreaks, &raw) != 0) return -1;
    const std::vector<double> breaks(raw, raw + (raw ? nbreaks : 0));
    std::free(raw);
    if (breaks.size() < 2) return -1;
    const int last_span = static_cast<int>(breaks.size()) - 2;
    // A value equal to a break belongs to the span that starts there. The clamp gives values
    // before the first break the first span, and values from the last break on the last span.
    auto span_width = [&](double a) {
        int j = static_cast<int>(std::upper_bound(breaks.begin(), breaks.end(), a) - breaks.begin()) - 1;
        j = std::clamp(j, 0, last_span);
        return breaks[j + 1] - breaks[j];
    };
    auto is_break = [&](double a) { return std::binary_search(breaks.begin(), breaks.end(), a); };

    // The piece ends: start, the breaks strictly inside, end.
    std::vector<double> ends{start};
    for (double b : breaks)
        if (b > start && b < end) ends.push_back(b);
    ends.push_back(end);
    std::vector<int> steps(ends.size() - 1);
    double total = 1.0;
    for (size_t i = 0; i + 1 < ends.size(); ++i) {
        const double a = ends[i], b = ends[i + 1];
        // A full span gets degree + 1 steps. A partial one gets a share by its width plus one, so
        // that it has at least one step: half a span at degree 3 gives 0.5 * 4 + 1 = 3.
        if (is_break(a) && is_break(b)) {
            steps[i] = m;
        } else {
            const double w = span_width(a);
            const double count = w > 0.0 ? (b - a) * m / w + 1.0 : 1.0;
            if (!(count < MAX_LENGTH_SAMPLES)) return -1;
            steps[i] = clamped_int(count, INT_MIN, INT_MAX);
        }
        total += steps[i];
        if (!(total < MAX_LENGTH_SAMPLES)) return -1;
    }
    const int n = clamped_int(total, INT_MIN, INT_MAX);
    std::vector<double> params(n), samples(6 * n);
    int k = 0;
    params[k++] = start;
    // A piece leaves its start to the one before it and writes its own steps[i] parameters, so k
    // ends at exactly n. The last step takes the piece end itself, which puts a sample right on
    // the break.
    for (size_t i = 0; i + 1 < ends.size(); ++i)
        for (int s = 1; s <= steps[i]; ++s)
            params[k++] = s == steps[i] ? ends[i + 1] : ends[i] + s * (ends[i + 1] - ends[i]) / steps[i];
    if (eval_pcurve_derivs_by_kind(pcurve, n, params.data(), 0, samples.data()) != 0) return -1;
    *length = sum_segment_lengths(samples.data(), n);
    return 0;
}

// range[k] belongs to vertid[k]. It starts as the curve's extents, takes the vertex's projected
// parameter where there is one, and is moved by a period if the result does not ascend. A curve
// without a period can still return a descending range, so callers that need order must sort it,
// as edge_range does.
int get_edge_param_range(Gco_data *gco_data, int edge_id, double *range)
{
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    if (!edge) return -1;
    const int curve_id = edge->curvid;
    const int type = record_type(gco_data, curve_id);
    if (type == 0) return -1;
    // Has to come before get_curve_extents, so that extents and projections are taken with the
    // trim flag at 0. For other curve types the guard holds null and does nothing.
    Pcurve_trim_off trim_off(type == GCO_PCURVE ? static_cast<Gco_pcurve *>(gco_data[curve_id].entity) : nullptr);

    if (get_curve_extents(gco_data, curve_id, &range[0], &range[1]) != 0) return -1;
    // Taken before the vertices overwrite the extents, because this width serves below as the
    // period of a closed curve.
    const double span = range[1] - range[0];
    for (int k = 0; k < 2; ++k) {
        const Gco_vertex *vertex = vertex_record(gco_data, edge->vertid[k]);
        double foot[3], param, distance;
        if (vertex && project_point_to_curve_fixed_tol(gco_data, curve_id, vertex->org, foot, &param, &distance) == 0)
            range[k] = param;
    }
    int closed = 0;
    double interval[2] = {0.0, 0.0};
    const bool is_closed = check_curve_closed(gco_data + curve_id, &closed, interval) == 0 && closed == 1;
    // One vertex at both ends of a closed curve means a full turn. With extents 0 to 10 and the
    // vertex at 3, (3, 3) becomes (3, 13).
    if (edge->vertid[0] == edge->vertid[1] && std::fabs(range[0] - range[1]) < 0.01 * span && is_closed) {
        range[1] = range[0] + span;
        return 0;
    }
    if (range[1] - 1e-9 < range[0] && is_closed) {
        unwrap_range(range, span, interval[0], interval[1]);
        return 0;
    }
    // An open arc is not closed, yet its angles still repeat every 2 pi, so that is the period
    // here and not the span. Hyperbolas and parabolas have none and keep their range.
    if (range[1] - 1e-9 < range[0] && type == GCO_CONIC) {
        const Gco_conic *conic = static_cast<const Gco_conic *>(gco_data[curve_id].entity);
        if (conic->type == 'a' || conic->type == 'e')
            unwrap_range(range, TWO_PI, conic->start_angle, conic->end_angle);
    }
    return 0;
}

int get_edge_curve_length(Gco_data *gco_data, int edge_id, double *length)
{
    double range[2];
    if (get_edge_param_range(gco_data, edge_id, range) != 0) return -1;
    const int curve_id = edge_record(gco_data, edge_id)->curvid;
    void *curve = gco_data[curve_id].entity;
    switch (record_type(gco_data, curve_id)) {
    case GCO_CONIC: get_conic_range_length(static_cast<Gco_conic *>(curve), range, length); return 0;
    case GCO_STRING: get_string_range_length(static_cast<Gco_string *>(curve), range, length); return 0;
    case GCO_PCURVE: return get_pcurve_range_length(static_cast<Gco_pcurve *>(curve), range, length);
    default: return -1;
    }
}

// Samples at equal parameter steps from range[0] and leaves out the range's end, so a full closed
// curve does not print its start twice. The range 0 to 8 with a count of 4 samples 0, 2, 4 and 6.
void print_curve_points(Gco_data *gco_data, int curve_id, const double *range, int count, double spacing,
                        const char *prefix)
{
    // The limit of 20 matches the fixed buffers of 20 parameters and 60 coordinates.
    int n = std::clamp(count, 1, 20);
    double params[20], points[60];
    auto sample = [&](int k) {
        for (int i = 0; i < k; ++i) params[i] = range[0] + i * (range[1] - range[0]) / k;
        return eval_curve_points(gco_data, curve_id, k, params, 0, points) == 0;
    };
    if (!sample(n)) return;
    double s = 0.0;
    for (int i = 1; i < n; ++i) s += distance3(points + 3 * (i - 1), points + 3 * i);
    // Compares the average chord with the spacing. With ten points, s = 4.5 and spacing 1, 4.5 is
    // below 9 and the count drops to floor(5.499) = 5.
    if (s < (n - 1) * spacing) {
        if (spacing > s) {
            // The points need no new evaluation, since the first sample sits at range[0] for any
            // count.
            n = 1;
        } else {
            // s < (n - 1) spacing keeps the new count below the old one.
            n = clamped_int(std::floor((s - 0.001 * spacing) / spacing + 1.0), 1, 20);
            if (!sample(n)) return;
        }
    }
    for (int i = 0; i < n; ++i)
        print_progress_info("%s%.4f, %.4f, %.4f\n", prefix ? prefix : "", points[3 * i], points[3 * i + 1],
                            points[3 * i + 2]);
}

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Walks by the corner's opening length into one edge and tells whether the
// other edge stays farther than tol from the point reached.
bool corner_opens_wide(Gco_data *gco_data, int walked_edge, int walked_curve, double param, int other_edge,
                       int other_curve, double tol)
{
    double lo, hi, q[3], foot[3], s, d;
    if (edge_range(gco_data, walked_edge, &lo, &hi)) param = std::clamp(param, lo, hi);
    if (eval_curve_points(gco_data, walked_curve, 1, &param, 0, q) != 0) return false;
    if (project_point_to_curve_fixed_tol(gco_data, other_curve, q, foot, &s, &d) != 0 || !(d > tol)) return false;
    double olo, ohi;
    if (!edge_range(gco_data, other_edge, &olo, &ohi)) return false;
    if (s >= olo && s <= ohi) return true;
    // The foot lies off the other edge, so the edge's end nearer in parameter takes its place.
    // That end must in turn lie farther than tol from the walked curve, with its own foot inside
    // the walked edge.
    s = std::clamp(s, olo, ohi);
    double r[3];
    if (eval_curve_points(gco_data, other_curve, 1, &s, 0, r) != 0) return false;
    double back;
    if (project_point_to_curve_fixed_tol(gco_data, walked_curve, r, foot, &back, &d) != 0 || !(d > tol)) return false;
    return edge_range(gco_data, walked_edge, &lo, &hi) && back >= lo && back <= hi;
}

} // namespace

// Measures the corner where the slot's edge starts in loop direction, between it and the previous
// loop edge. A straight continuation gives pi, a right-angled corner pi / 2 and an edge that
// doubles back 0. *wide is written just when tol is positive.
int get_loop_vertex_angle(Gco_data *gco_data, int face_id, int slot, double tol, double *angle, int *wide)
{
    const Gco_face *face = face_record(gco_data, face_id);
    if (!face || face->ndom < 1 || !face->nedges || !face->edgeptr || !face->direction) return -1;
    const int loop = face_edge::slot_loop(face, slot, nullptr);
    if (loop < 0 || face->edgeptr[slot] <= 0) return -1;
    const int first = face_edge::loop_first_slot(face, loop), last = first + face->nedges[loop] - 1;
    if (slot != first && slot - 1 == first && face->edgeptr[first] <= 0) return -1;
    int p = -1;
    if (prev_loop_edge(face, slot, loop, first, last, &p) != 0) return -1;
    const Gco_edge *edge = edge_record(gco_data, face->edgeptr[slot]);
    const Gco_edge *prev = edge_record(gco_data, face->edgeptr[p]);
    if (!edge || !prev) return -1;
    const int c = face->direction[slot] > 0 ? 1 : -1, d = face->direction[p] > 0 ? 1 : -1;
    const Gco_vertex *v = vertex_record(gco_data, c > 0 ? edge->vertid[0] : edge->vertid[1]);
    if (!v) return -1;
    double foot[3], t_edge, t_prev, dist, T[6], P[6];
    if (project_point_to_curve_fixed_tol(gco_data, edge->curvid, v->org, foot, &t_edge, &dist) != 0 ||
        project_point_to_curve_fixed_tol(gco_data, prev->curvid, v->org, foot, &t_prev, &dist) != 0 ||
        eval_curve_derivs(gco_data, edge->curvid, 1, &t_edge, 0, T) != 0 ||
        eval_curve_derivs(gco_data, prev->curvid, 1, &t_prev, 0, P) != 0)
        return -1;
    const double tt = dot3(T + 3, T + 3), pp = dot3(P + 3, P + 3);
    if (tt < 1e-12 || pp < 1e-12) return -1;
    const double x = c * d * dot3(P + 3, T + 3) / (std::sqrt(pp) * std::sqrt(tt));
    // Rounding can push x past -1 or 1, where acos gives NaN. Close to -1 acos loses digits, so a
    // series replaces it: x + 1 is about half the squared angle, and x + 1 = 5e-7 gives 0.001.
    if (x < -1.0)
        *angle = 0.0;
    else if (x > 1.0)
        *angle = PI;
    else if (std::fabs(x + 1.0) < 1e-6)
        *angle = std::sqrt(2.0 * (x + 1.0));
    else
        *angle = PI - std::acos(x);
    if (!(tol > 0.0)) return 0;
    *wide = 0;
    if (!(*angle > 1e-5 && *angle < HALF_PI && std::sin(*angle) > 1e-6)) return 0;
    // The walk along one straight side that ends 1.5 tol away from the other. At 30 degrees and
    // tol 0.01, L is 0.03 and the distance 0.03 * 0.5 = 0.015.
    const double L = 1.5 * tol / std::sin(*angle);
    bool opens = false;
    // Dividing L by the tangent's length turns it into a parameter step: length 2 and L = 0.03
    // give 0.015. The slot's edge leaves the vertex along the loop, hence + c; the previous edge
    // arrives there, hence - d.
    if (tt > 1e-5)
        opens = corner_opens_wide(gco_data, face->edgeptr[slot], edge->curvid, t_edge + c * L / std::sqrt(tt),
                                  face->edgeptr[p], prev->curvid, tol);
    else if (pp > 1e-5)
        opens = corner_opens_wide(gco_data, face->edgeptr[p], prev->curvid, t_prev - d * L / std::sqrt(pp),
                                  face->edgeptr[slot], edge->curvid, tol);
    if (opens) *wide = 1;
    return 0;
}
