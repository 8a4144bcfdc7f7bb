// Operations on one pcurve in place: its range and end points, closure, the
// move of an end point, the trim made explicit, the removal of straight
// joints, reversal (with its evaluation cache) and the straight (u,v) line.
// Control points are x, y, z, w records relative to the origin.
#include "geometry/curve_ops.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool well_formed(const Gco_pcurve *pc)
{
    return pc && pc->points && pc->degree >= 1 && pc->npoints >= pc->degree + 1;
}

inline int knot_count(const Gco_pcurve *pc) { return pc->degree + pc->npoints - 1; }

// The projection's bounds of the samples are made again from the changed
// samples when next needed.
void drop_chord_runs(Gco_pcurve_segment_data *sd)
{
    std::free(sd->chord_runs);
    sd->chord_runs = nullptr;
}

// Mirrors count increasing parameters about c (p -> c - p) and puts them
// back in increasing order.
void mirror_params(double *params, int count, double c)
{
    for (int i = 0, j = count - 1; i <= j; ++i, --j) {
        const double a = params[i], b = params[j];
        params[i] = c - b;
        params[j] = c - a;
    }
}

// The cache follows the reversed curve: samples in reverse order with their
// tangents negated, parameters mirrored, and each breakpoint's knot span
// renamed for the reversed control points (span s covers points s .. s + p,
// which become n - 1 - s - p .. n - 1 - s).
void reverse_segment_data(Gco_pcurve_segment_data *sd, double c, int npoints, int degree)
{
    drop_chord_runs(sd);
    if (sd->sample_params) mirror_params(sd->sample_params, sd->nsamples, c);
    if (sd->break_params && sd->break_params != sd->sample_params) mirror_params(sd->break_params, sd->nbreaks, c);
    if (sd->samples) {
        double *S = sd->samples;
        for (int i = 0, j = sd->nsamples - 1; i < j; ++i, --j)
            for (int k = 0; k < 6; ++k) std::swap(S[6 * i + k], S[6 * j + k]);
        for (int i = 0; i < sd->nsamples; ++i)
            for (int k = 3; k < 6; ++k) S[6 * i + k] = -S[6 * i + k];
    }
    if (sd->break_index) {
        int *B = sd->break_index;
        for (int i = 0, j = sd->nbreaks - 1; i < j; ++i, --j) std::swap(B[i], B[j]);
        for (int i = 0; i < sd->nbreaks; ++i) B[i] = npoints - degree - 1 - B[i];
    }
    // The premultiplied control points follow the control points.
    if (double *W = sd->weighted_points)
        for (int i = 0, j = npoints - 1; i < j; ++i, --j)
            for (int k = 0; k < 4; ++k) std::swap(W[4 * i + k], W[4 * j + k]);
}

// Whether moving the first (end 0) or last control point leaves every
// cached item but the end sample as it is. The point weighs in every sample
// evaluated on a span that holds it: the subdivisions of the end segment
// (every segment of a rational curve is subdivided) and the neighbouring
// break when its span reaches the point; a rational curve's premultiplied
// points hold it too, and a trimmed curve's normalised end is not the
// cache's last break. Any of these would go stale and mislead projections.
bool end_sample_is_all_it_moves(const Gco_pcurve *pc, const Gco_pcurve_segment_data *sd, int end)
{
    if (pc->trim != 0 || sd->weighted_points || !sd->samples || !sd->sample_params || !sd->break_params ||
        !sd->break_index || sd->nsamples < 2 || sd->nbreaks < 2)
        return false;
    // Span s covers control points s .. s + degree.
    if (end == 0)
        return sd->sample_params[1] == sd->break_params[1] && sd->break_index[1] >= 1;
    const int last_span_without = pc->npoints - 1 - pc->degree - 1;
    return sd->sample_params[sd->nsamples - 2] == sd->break_params[sd->nbreaks - 2] &&
           sd->break_index[sd->nbreaks - 2] <= last_span_without;
}

}  // namespace

// ---- range, end points and closure -----------------------------------------------------------

int get_pcurve_extents(const Gco_pcurve *pcurve, double *start, double *end)
{
    *start = *end = 0.0;
    if (!pcurve || pcurve->degree < 1 || pcurve->npoints < 1) return -1;
    if (pcurve->trim != 0) {
        *start = pcurve->extents[0];
        *end = pcurve->extents[1];
    } else if (pcurve->knots) {
        *start = pcurve->knots[0];
        *end = pcurve->knots[knot_count(pcurve) - 1];
    } else if (pcurve->type == 's' || pcurve->type == 'z') {
        // The uniform knots that these kinds evaluate on.
        *end = pcurve->npoints - pcurve->degree;
    } else {
        return -1;
    }
    return 0;
}

int get_pcurve_end_points(Gco_pcurve *pcurve, double *out)
{
    if (!well_formed(pcurve)) return -1;
    if (pcurve->type == 'n' && pcurve->trim != 0)
        return eval_nurbs_pcurve_points(pcurve, 2, pcurve->extents, 0, out) == 0 ? 0 : -1;
    if (pcurve->type != 'n' && pcurve->type != 's' && pcurve->type != 'z') return -1;
    const double *first = pcurve->points, *last = pcurve->points + 4 * (pcurve->npoints - 1);
    for (int c = 0; c < 3; ++c) {
        out[c] = first[c] + pcurve->origin[c];
        out[3 + c] = last[c] + pcurve->origin[c];
    }
    return 0;
}

int check_pcurve_closed(Gco_pcurve *pcurve, int *closed, double *range)
{
    *closed = 0;
    get_pcurve_extents(pcurve, &range[0], &range[1]);
    if (!well_formed(pcurve) || pcurve->npoints <= 2) return 0;
    double e = 0.001;
    auto differ = [&e](const double *a, const double *b) {
        return std::fabs(a[0] - b[0]) > e || std::fabs(a[1] - b[1]) > e || std::fabs(a[2] - b[2]) > e;
    };
    if (pcurve->trim == 1) {
        static const double at[3] = {0.0, 0.5, 1.0};
        double pts[9];
        if (eval_pcurve_points(pcurve, 3, at, 1, pts) != 0) return 0;
        for (int attempt = 0; attempt < 4; ++attempt, e *= 0.1) {
            if (differ(pts, pts + 6)) return 0;
            if (differ(pts, pts + 3)) {
                *closed = 1;
                return 0;
            }
        }
        return 0;
    }
    const int n = pcurve->npoints;
    const double *P = pcurve->points, *last = P + 4 * (n - 1);
    for (int attempt = 0; attempt < 4; ++attempt, e *= 0.1) {
        if (differ(P, last)) return 0;
        // The ends meet; the curve is closed unless it never leaves them.
        for (int i = 1; i < n - 1; ++i)
            if (differ(P + 4 * i, last)) {
                *closed = 1;
                return 0;
            }
    }
    return 0;
}

// ---- end-point move -------------------------------------------------------------------------------

int set_pcurve_end_point(Gco_pcurve *pcurve, const double *point, int end)
{
    if (!well_formed(pcurve) || (end != 0 && end != 1)) return -1;
    double *P = pcurve->points + (end == 0 ? 0 : 4 * (pcurve->npoints - 1));
    for (int c = 0; c < 3; ++c) P[c] = point[c] - pcurve->origin[c];
    Gco_pcurve_segment_data *sd = pcurve->segment_data;
    if (!sd) return 0;
    const double u = end;
    double sample[6];
    if (end_sample_is_all_it_moves(pcurve, sd, end) && eval_pcurve_derivs(pcurve, 1, &u, 1, sample) == 0) {
        double *slot = sd->samples + (end == 0 ? 0 : 6 * (sd->nsamples - 1));
        for (int c = 0; c < 6; ++c) slot[c] = sample[c];
        drop_chord_runs(sd);
    } else {
        // Stale samples would steer projections near the moved end; the next
        // query builds the cache again from the moved point.
        free_pcurve_segment_data(&pcurve->segment_data);
    }
    return 0;
}

// ---- trim made explicit ---------------------------------------------------------------------------

int trim_pcurve(Gco_pcurve **pcurve_address)
{
    if (!pcurve_address || !*pcurve_address) return -1;
    if ((*pcurve_address)->trim == 0) return 0;
    // The cut is trim_pcurve_extent's; the explicit form also drops a trim
    // that needs no cut, and a cut curve's knots start at 0.
    const int result = trim_pcurve_extent(pcurve_address);
    if (result != 0) return result;
    Gco_pcurve *pc = *pcurve_address;
    if (pc->trim == 0 && pc->knots) {
        const double shift = pc->knots[0];
        for (int i = 0; i < knot_count(pc); ++i) pc->knots[i] -= shift;
        pc->extents[0] = 0.0;
        pc->extents[1] = pc->knots[pc->npoints - 1];
    }
    pc->trim = 0;
    return 0;
}

// ---- straight joints --------------------------------------------------------------------------------

int remove_pcurve_joint_knots(Gco_pcurve *pcurve, double tolerance)
{
    if (!well_formed(pcurve) || pcurve->type != 'n' || pcurve->degree < 2 || !pcurve->knots) return 0;
    const int p = pcurve->degree;
    int n = pcurve->npoints;
    int k = 0;
    double *v = nullptr;
    int *mult = nullptr;
    compress_knot_vector_fixed_tol(pcurve->knots, knot_count(pcurve), &k, &v, &mult);
    if (k == 0) return 0;
    const double tol2 = tolerance * tolerance;
    double *P = pcurve->points;
    bool removed = false;
    int before = mult[0];
    for (int j = 1; j < k - 1; before += mult[j], ++j) {
        if (mult[j] != p) continue;
        const int b = before;  // control point b is the joint
        double d1[3], d2[3];
        for (int c = 0; c < 3; ++c) {
            d1[c] = P[4 * (b + 1) + c] - P[4 * (b - 1) + c];
            d2[c] = P[4 * b + c] - P[4 * (b - 1) + c];
        }
        double dd, d12;
        vec3_dot(d1, d1, &dd);
        vec3_dot(d1, d2, &d12);
        if (dd < tol2 || dd <= 0.0) continue;
        double off[3];
        for (int c = 0; c < 3; ++c) off[c] = d2[c] - (d12 / dd) * d1[c];
        double off2;
        vec3_dot(off, off, &off2);
        // The joint must lie between its neighbours: beyond the next one the
        // tangent turns back (a cusp) and the rescale would reverse the knots.
        if (!(off2 < tol2) || !(d12 > tolerance) || !(d12 < dd)) continue;
        // Later knots are rescaled so that the two end tangents of the joint
        // match: the curve becomes C1 there with one control point fewer.
        const double ratio = (dd - d12) / d12;
        const double scale = ratio * (v[j] - v[j - 1]) / (v[j + 1] - v[j]);
        for (int l = j + 1; l < k; ++l) v[l] = v[j] + scale * (v[l] - v[j]);
        for (double &x : pcurve->extents)
            if (x > v[j]) x = v[j] + scale * (x - v[j]);
        std::memmove(P + 4 * b, P + 4 * (b + 1), sizeof(double) * 4 * (n - b - 1));
        --n;
        --mult[j];
        removed = true;
    }
    if (removed) {
        int i = 0;
        for (int j = 0; j < k; ++j)
            for (int r = 0; r < mult[j]; ++r) pcurve->knots[i++] = v[j];
        pcurve->npoints = static_cast<short>(n);
        free_pcurve_segment_data(&pcurve->segment_data);
    }
    std::free(v);
    std::free(mult);
    return 0;
}

// ---- reversal ----------------------------------------------------------------------------------------

void reverse_pcurve(Gco_pcurve **pcurve_address)
{
    if (!pcurve_address || !*pcurve_address) return;
    Gco_pcurve *pc = *pcurve_address;
    if (!pc->points || pc->npoints < 1 || pc->degree < 1) return;
    const int n = pc->npoints, m = knot_count(pc);
    for (int i = 0, j = n - 1; i < j; ++i, --j)
        for (int c = 0; c < 4; ++c) std::swap(pc->points[4 * i + c], pc->points[4 * j + c]);
    double c = pc->knots ? pc->knots[m - 1] : static_cast<double>(n - pc->degree);
    // Generated knots are symmetric and stay; stored ones are mirrored.
    if (pc->type == 'n' && pc->knots) mirror_params(pc->knots, m, c);
    // The extents are mirrored for every kind: a trimmed B-spline or Bezier
    // keeping its extents would select another piece of the reversed curve.
    const double e0 = pc->extents[0];
    pc->extents[0] = c - pc->extents[1];
    pc->extents[1] = c - e0;
    if (pc->segment_data) reverse_segment_data(pc->segment_data, c, n, pc->degree);
}

// ---- straight (u,v) line --------------------------------------------------------------------------

Gco_pcurve *create_uv_line_pcurve(double x1, double y1, double x2, double y2, Gco_pcurve **pcurve)
{
    const double points[8] = {x1, y1, 0.0, 1.0, x2, y2, 0.0, 1.0};
    const double knots[2] = {0.0, 1.0}, origin[3] = {0.0, 0.0, 0.0}, extents[2] = {0.0, 1.0};
    Gco_pcurve *line = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, extents, 0, 0, 0, 1, 0);
    if (pcurve) *pcurve = line;
    return line;
}
