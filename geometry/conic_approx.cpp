// Polynomial approximation of conics: the conic is cut into equal parameter
// segments, each segment is fitted by a Bezier with the conic's own end
// points and end derivatives, and the Beziers are joined into one NURBS
// whose interior knots have multiplicity degree - 1. Equal segment lengths
// and the conic's own end derivatives put the control points on either
// side of a joint on one line through it at equal distances, so the joint
// point is implied (not stored) and the curve is C1.
#include "geometry/curve_query.h"

#include "gco/gco.h"
#include "geometry/curves.h"
#include "geometry/surface_query_internal.h"
#include "runtime/utils.h"

#include <climits>
#include <cmath>

namespace {

// Sample stores of the two routines; a conic that needs more is refused.
constexpr int TOL_SAMPLES = 83;
constexpr int TOL_SEGMENTS = 5;
constexpr int TOL_INTERVALS = 15;
constexpr int TOL_MAX_ORDER = 10;
constexpr int ORDER_SAMPLES = 133;
constexpr int ORDER_SEGMENTS = 9;
constexpr int ORDER_MAX_DEGREE = 19;
constexpr int MAX_CONTROL = 1 + ORDER_SEGMENTS * ORDER_MAX_DEGREE;

// Segment count of the conic: angle kinds by sweep over span, parabolas by
// where their range lies against the vertex and twice hmajor. 0 for
// another kind.
int segment_count(const Gco_conic *c, double span)
{
    const double s = c->start_angle, e = c->end_angle;
    switch (c->type) {
    case 'a':
    case 'e':
    case 'h': return clamped_int((e - s) / span + 1.0, INT_MIN, INT_MAX);
    case 'p': return (s * e < 0.0 ? 2 : 1) + (s < -2.0 * c->hmajor ? 1 : 0) + (e > 2.0 * c->hmajor ? 1 : 0);
    default: return 0;
    }
}

// Samples and end derivatives of the whole conic for nseg segments of r
// sample intervals each.
struct Conic_samples {
    double points[3 * ORDER_SAMPLES];
    double derivs[3 * (ORDER_SEGMENTS + 1)];
    double local[ORDER_SAMPLES];   // 0 .. 1 over one segment
};

int sample_conic(Gco_conic *c, int nseg, int r, Conic_samples &s)
{
    const int total = r * nseg + 1;
    double u[ORDER_SAMPLES];
    for (int i = 0; i < total; ++i) u[i] = static_cast<double>(i) / (r * nseg);
    u[total - 1] = 1.0;
    if (eval_conic_points(c, total, u, 1, s.points) != 0) return -1;
    // Derivatives with respect to each segment's own 0 .. 1 parameter.
    const double scale = (c->end_angle - c->start_angle) / nseg;
    for (int k = 0; k <= nseg; ++k) {
        const double b = k == nseg ? 1.0 : static_cast<double>(k) / nseg;
        double PD[6];
        if (eval_conic_derivs(c, 1, &b, 1, PD) != 0) return -1;
        for (int d = 0; d < 3; ++d) s.derivs[3 * k + d] = PD[3 + d] * scale;
    }
    for (int i = 0; i <= r; ++i) s.local[i] = static_cast<double>(i) / r;
    s.local[r] = 1.0;
    return 0;
}

// The Bezier of order m of segment k.
int fit_segment(const Conic_samples &s, int k, int r, int m, double *control)
{
    return fit_bezier_with_end_tangents(s.points + 3 * k * r, r + 1, s.local, s.derivs + 3 * k,
                                        s.derivs + 3 * (k + 1), 3, m, control);
}

// Appends control points 1 .. m - 1 of a segment relative to the origin and
// steps back one place, so that the next segment's point 1 replaces the
// joint.
void append_segment(const double *control, int m, const double *origin, double *list, int *count)
{
    for (int i = 1; i < m; ++i) {
        double *P = list + 4 * (*count)++;
        for (int d = 0; d < 3; ++d) P[d] = control[3 * i + d] - origin[d];
        P[3] = 1.0;
    }
    --*count;
}

// The NURBS of degree p through the gathered control points.
int make_poly_pcurve(const Gco_conic *c, int p, int nseg, double *list, int count, const double *origin,
                     Gco_pcurve **pcurve)
{
    const int npoints = count + 1;   // the last joint (the end point) stays
    double knots[MAX_CONTROL + ORDER_MAX_DEGREE];
    const double s = c->start_angle, e = c->end_angle;
    int k = 0;
    for (int i = 0; i < p; ++i) knots[k++] = s;
    for (int j = 1; j < nseg; ++j)
        for (int i = 0; i < p - 1; ++i) knots[k++] = s + j * (e - s) / nseg;
    for (int i = 0; i < p; ++i) knots[k++] = e;
    const double extents[2] = {s, e};
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, p, npoints, list, knots, origin, 0, extents, 0, 0, 0, 0, 0);
    if (!pc) return -1;
    *pcurve = pc;
    return 0;
}

void start_list(double *list, int *count)
{
    list[0] = list[1] = list[2] = 0.0;
    list[3] = 1.0;
    *count = 1;
}

}  // namespace

int conic_to_poly_pcurve_tol(Gco_conic *conic, double tol, Gco_pcurve **pcurve)
{
    if (!conic || !pcurve) return -1;
    const int nseg = segment_count(conic, 0.501 * PI);
    const int r = TOL_INTERVALS;
    if (nseg < 1 || nseg > TOL_SEGMENTS || r * nseg + 1 > TOL_SAMPLES) return -1;
    Conic_samples s;
    if (sample_conic(conic, nseg, r, s) != 0) return -1;
    const double *origin = s.points;
    double list[4 * MAX_CONTROL];
    double control[3 * TOL_MAX_ORDER];
    int count;
    start_list(list, &count);
    // The order carries over from segment to segment and never falls; raised
    // after the first segment it makes every segment be fitted again.
    int m = 4;
    bool refit = false;
    for (int k = 0; k < nseg; ++k) {
        double error;
        for (;;) {
            if (fit_segment(s, k, r, m, control) != 0) return -1;
            if (bezier_fit_error(s.points + 3 * k * r, r + 1, s.local, 3, m, control, &error) != 0) return -1;
            if (!(error > tol) || m >= TOL_MAX_ORDER) break;
            ++m;
            if (k > 0) refit = true;
        }
        if (!refit) append_segment(control, m, origin, list, &count);
    }
    if (refit) {
        start_list(list, &count);
        for (int k = 0; k < nseg; ++k) {
            if (fit_segment(s, k, r, m, control) != 0) return -1;
            append_segment(control, m, origin, list, &count);
        }
    }
    return make_poly_pcurve(conic, m - 1, nseg, list, count, origin, pcurve);
}

int conic_to_poly_pcurve_order(Gco_conic *conic, int degree, Gco_pcurve **pcurve)
{
    if (!conic || !pcurve || degree < 3 || degree > ORDER_MAX_DEGREE) return -1;
    const bool narrow = degree < 9 || (degree <= 10 && conic->hmajor > 1300.0) || conic->hmajor > 300000.0;
    const int nseg = segment_count(conic, narrow ? 0.501 * PI : 1.001 * PI);
    const int r = degree > 10 ? degree + 5 : 15;
    if (nseg < 1 || nseg > ORDER_SEGMENTS || r * nseg + 1 > ORDER_SAMPLES) return -1;
    Conic_samples s;
    if (sample_conic(conic, nseg, r, s) != 0) return -1;
    const double *origin = s.points;
    const int m = degree + 1;
    double list[4 * MAX_CONTROL];
    double control[3 * (ORDER_MAX_DEGREE + 1)];
    int count;
    start_list(list, &count);
    for (int k = 0; k < nseg; ++k) {
        if (fit_segment(s, k, r, m, control) != 0) return -1;
        append_segment(control, m, origin, list, &count);
    }
    return make_poly_pcurve(conic, degree, nseg, list, count, origin, pcurve);
}
