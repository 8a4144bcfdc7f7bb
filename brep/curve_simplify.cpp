// Recognition of freeform curves that are straight lines or circular arcs
// within a tolerance, with the exact replacement built as new entity data.
// The curve tested is never changed; the caller decides what to swap in.
#include "brep/analysis.h"
#include "brep/edge_uv_internal.h"
#include "brep/face_segments.h"
#include "gco/gco.h"
#include "gco/library.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

#include <cmath>

namespace {

// A sweep of at most 2 pi gives at most four quarter steps of ten samples.
constexpr int MAX_ARC_SAMPLES = 39;

void control_point(const Gco_pcurve *pcurve, int k, double *p)
{
    for (int c = 0; c < 3; ++c) p[c] = pcurve->points[4 * k + c] + pcurve->origin[c];
}

using edge_uv::dist2_3;

} // namespace

// Only the control polygon is tested: a B-spline lies in the hull of its
// control points, so a polygon within tol of the chord and between its ends
// bounds the curve.
int simplify_pcurve_to_line(Gco_pcurve *pcurve, double tol, Gco_string **line)
{
    if (!pcurve || !line || !pcurve->points || pcurve->npoints < 2) return -1;
    const int n = pcurve->npoints;
    double a[3], b[3];
    control_point(pcurve, 0, a);
    control_point(pcurve, n - 1, b);
    for (int k = 1; k < n - 1; ++k) {
        double p[3], foot[3], t, dist;
        control_point(pcurve, k, p);
        project_point_to_line(a, b, p, 3, foot, &t, &dist);
        if (dist > tol || t > 1.0 || t < 0.0) return -1;
    }
    double ends[6];
    if (get_pcurve_end_points(pcurve, ends) != 0) return -1;
    Gco_string *made = create_line_string(ends);
    if (!made) return -1;
    *line = made;
    return 0;
}

int simplify_pcurve_to_arc(Gco_pcurve *pcurve, double tol, Gco_conic **arc)
{
    if (!pcurve || !arc || pcurve->degree < 2 || pcurve->npoints < 2) return -1;
    double params[3] = {0.0, 0.5, 1.0};
    double pts[9];
    if (eval_pcurve_points(pcurve, 3, params, 1, pts) != 0) return -1;
    const double end_gap2 = dist2_3(pts, pts + 6);
    bool closed = end_gap2 < tol * tol;
    double through[9];
    for (int c = 0; c < 6; ++c) through[c] = pts[c];
    if (closed) {
        const double t = 0.75;
        if (eval_pcurve_points(pcurve, 1, &t, 1, through + 6) != 0) return -1;
    } else {
        for (int c = 6; c < 9; ++c) through[c] = pts[c];
    }
    // The arc is made in place and allocated only when the curve passes:
    // most curves tested are no arc.
    Gco_conic work;
    Gco_conic *made = &work;
    if (fill_arc_from_3_points(through, made) != 0) return -1;

    // A small closed curve is judged against a tenth of its radius, so that
    // a tolerance near its size cannot let any loop pass as a circle.
    if (closed && made->hmajor < 10.0 * tol) {
        tol = 0.1 * made->hmajor;
        if (end_gap2 > tol * tol) {
            closed = false;
            if (fill_arc_from_3_points(pts, made) != 0) return -1;
        }
    }
    if (closed) made->end_angle = made->start_angle + TWO_PI;

    // Held in range before the cast: more quarters than samples make no
    // difference to the count below.
    const int quarters = 1 + clamped_int((made->end_angle - made->start_angle) / 1.58, -1, MAX_ARC_SAMPLES);
    int count = 10 * quarters - 1;
    if (count > MAX_ARC_SAMPLES) count = MAX_ARC_SAMPLES;
    if (count < 1) count = 1;
    double sample_params[MAX_ARC_SAMPLES];
    double samples[3 * MAX_ARC_SAMPLES];
    for (int k = 1; k <= count; ++k) sample_params[k - 1] = static_cast<double>(k) / (10.0 * quarters);
    double centre[3], x[3], y[3], z[3];
    get_conic_axes(&made->vertex.x, made->orient, centre, x, y, z);
    const double radius = made->hmajor;
    // The first sample alone, then the others: most curves that are no arc
    // leave the circle at once, and are refused without the rest.
    for (int from = 0, batch = 1; from < count; from += batch, batch = count - from) {
        if (eval_pcurve_points(pcurve, batch, sample_params + from, 1, samples + 3 * from) != 0) return -1;
        for (int k = from; k < from + batch; ++k)
            if (std::fabs(std::sqrt(dist2_3(samples + 3 * k, centre)) - radius) > tol) return -1;
    }
    // Ends that meet although the curve never goes round the centre (out and
    // back along one path) leave a polyline shorter than the radius.
    if (closed) {
        double length = 0.0;
        for (int k = 1; k < count; ++k) length += std::sqrt(dist2_3(samples + 3 * k, samples + 3 * (k - 1)));
        if (length < radius) return -1;
    }
    Gco_conic *kept = gco_new_structure<Gco_conic>(GCO_CONIC, "create_conic");
    if (!kept) return -1;
    *kept = work;
    *arc = kept;
    return 0;
}
