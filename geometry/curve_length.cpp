// Measures of curves: the length of a curve piece from its end samples, the
// lengths of conics and pcurves summed over such pieces, and the signed
// area under a pcurve. Samples are evaluated one at a time and only the
// previous one is kept, so no measure allocates per sample.
#include "geometry/curves.h"
#include "geometry/curve_ops.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "gco/vector.h"

#include <cmath>
#include <cstdlib>

namespace {

// The ratio of a circular arc to its chord for the cosine c of the angle
// between chord and tangent; 1 when the tangent runs along the chord.
double arc_chord_ratio(double c)
{
    return std::fabs(c) < 0.9999 ? std::acos(c) / std::sqrt(1.0 - c * c) : 1.0;
}

// More samples than this would not change a length that a model can hold;
// the cap keeps a damaged range from turning into an endless loop.
constexpr double MAX_CONIC_SAMPLES = 1e6;

}  // namespace

void estimate_segment_length(const double *a, const double *b, double *length)
{
    double chord[3];
    vec3_sub(b, a, chord);
    const double L = vec3_length(chord);
    if (L < 1e-6) {
        *length = 0.0;
        return;
    }
    for (double &x : chord) x /= L;
    double ta[3] = {a[3], a[4], a[5]}, tb[3] = {b[3], b[4], b[5]};
    const bool usable_a = vec3_make_unit(ta) == 0, usable_b = vec3_make_unit(tb) == 0;
    double ca, cb;
    vec3_dot(chord, ta, &ca);
    vec3_dot(chord, tb, &cb);
    if (usable_a && usable_b)
        *length = L / 2.0 * (arc_chord_ratio(ca) + arc_chord_ratio(cb));
    else if (usable_a)
        *length = L * arc_chord_ratio(ca);
    else if (usable_b)
        *length = L * arc_chord_ratio(cb);
    else
        *length = L;
}

int get_conic_length(Gco_conic *conic, double *length)
{
    if (!conic) return -1;
    const double start = conic->start_angle, sweep = conic->end_angle - conic->start_angle;
    switch (conic->type) {
    case 'a': *length = sweep * conic->hmajor; return 0;
    case 'e':
    case 'h':
    case 'p': break;
    // A conic of no known kind has no length to give; -1 rather than 0, so
    // that no caller takes the unwritten output for one.
    default: return -1;
    }
    double count = std::floor(10.0 * sweep + 2.0);
    if (count > MAX_CONIC_SAMPLES) count = MAX_CONIC_SAMPLES;
    double sum = 0.0;
    if (count >= 2.0) {
        const int k = static_cast<int>(count);
        const double step = sweep / (k - 1);
        double t = start, prev[6], cur[6];
        eval_conic_derivs(conic, 1, &t, 0, prev);
        for (int i = 1; i < k; ++i) {
            t += step;
            eval_conic_derivs(conic, 1, &t, 0, cur);
            double piece;
            estimate_segment_length(prev, cur, &piece);
            sum += piece;
            for (int c = 0; c < 6; ++c) prev[c] = cur[c];
        }
    }
    *length = sum;
    return 0;
}

int get_pcurve_length(Gco_pcurve *pcurve, double *length)
{
    if (!pcurve || !pcurve->knots || pcurve->degree < 1 || pcurve->npoints < pcurve->degree + 1) return -1;
    const int p = pcurve->degree, m = p + pcurve->npoints - 1;
    int nbreaks = 0;
    double *breaks = nullptr;
    if (get_knot_breakpoints(pcurve->knots, m, p, &nbreaks, &breaks) != 0) return -1;
    // Each knot span in degree + 1 equal steps, the tangent-corrected chords
    // summed.
    double prev[6], cur[6], sum = 0.0;
    int result = eval_pcurve_derivs_by_kind(pcurve, 1, &breaks[0], 0, prev);
    for (int b = 1; b < nbreaks && result == 0; ++b) {
        const double h = (breaks[b] - breaks[b - 1]) / (p + 1);
        for (int s = 1; s <= p + 1 && result == 0; ++s) {
            const double t = s == p + 1 ? breaks[b] : breaks[b - 1] + s * h;
            result = eval_pcurve_derivs_by_kind(pcurve, 1, &t, 0, cur);
            if (result != 0) break;
            double piece;
            estimate_segment_length(prev, cur, &piece);
            sum += piece;
            for (int c = 0; c < 6; ++c) prev[c] = cur[c];
        }
    }
    std::free(breaks);
    if (result != 0) return -1;
    *length = sum;
    return 0;
}

int pcurve_signed_area_dir(Gco_pcurve *pcurve, int direction, double *sum)
{
    double lo, hi;
    if (get_pcurve_extents(pcurve, &lo, &hi) != 0) return -1;
    const int n = pcurve->npoints < 167 ? 3 * pcurve->npoints + 2 : 500;
    const double step = (hi - lo) / (n - 1);
    // The stored knots are used whatever the kind, as a NURBS.
    double t = lo, prev[3], cur[3], total = 0.0;
    if (eval_nurbs_pcurve_points(pcurve, 1, &t, 0, prev) != 0) return -1;
    for (int i = 1; i < n; ++i) {
        t += step;
        if (eval_nurbs_pcurve_points(pcurve, 1, &t, 0, cur) != 0) return -1;
        if (direction == 2)
            total += (cur[1] - prev[1]) * (prev[0] + cur[0]);
        else
            total += (cur[0] - prev[0]) * (prev[1] + cur[1]);
        for (int c = 0; c < 3; ++c) prev[c] = cur[c];
    }
    *sum = total;
    return 0;
}
