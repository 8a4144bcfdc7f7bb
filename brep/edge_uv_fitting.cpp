// Cubic fitting of the conditioned uv samples of one edge: one Hermite
// cubic per span of samples, tested against the surface at the span's
// interior samples and joined into one cubic NURBS uv curve in the edge
// curve's own parameter; the straight-line shortcut every fit tries first;
// the refinement of the samples of failed spans (halving them, or placing
// the new sample where the edge crosses a C0 knot line of the surface); and
// the forced fit of the last resort with its distance report.
//
// The fits keep their control points and knots in one scratch block that
// grows to the largest fit seen and is reused, so passes allocate nothing
// but the finished curve.
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"
#include "brep/brep_state.h"

#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <climits>
#include <cmath>
#include <vector>

using namespace edge_uv;

namespace {


// Both options must be 1. fit_spans asks this at its start and then replaces its tolerance.
bool forcing_on() { return translator_options.edge_fit_forcing == 1 && translator_options.make_face_force == 1; }

// The 3D test of fit_uv_cubic_segments_3d: the edge and surface it uses.
struct Fit_3d {
    Gco_data *gco_data;
    int surface_id;
    int curve_id;
    // Tolerance of the round trip's projections, set to a hundredth of the fit tolerance so that
    // their own error stays small against it.
    double projection_tol;
};

// Squared 3D error of the Bezier point B (u, v) against sample uv with the
// sample's derivatives; the 3D variant may lower it to the distance between
// the surface point at B and its round trip through the edge curve.
double sample_error2(const double *B, const double *w, const double *s, double tol2, const Fit_3d *f3)
{
    // First-order estimate: the uv offset times the surface derivatives, held at s[3..5] for u and
    // s[6..8] for v. An offset of 0.01 in u with a u derivative of length 10 gives 0.1, so 0.01
    // squared.
    const double du = B[0] - w[0], dv = B[1] - w[1];
    const double d[3] = {du * s[3] + dv * s[6], du * s[4] + dv * s[7], du * s[5] + dv * s[8]};
    double err2 = dot3(d, d);
    // The round trip costs an evaluation and two projections, so it runs only when the estimate
    // already fails. If one of its steps fails, the estimate stands.
    if (f3 && err2 > tol2) {
        double sp[3], cf[3], param, dist, back[9];
        double buv[2] = {B[0], B[1]};
        if (eval_surface_points(f3->gco_data, f3->surface_id, 1, buv, sp) == 0 &&
            project_point_to_edge_curve(f3->gco_data, f3->curve_id, sp, f3->projection_tol, cf, &param, &dist) == 0 &&
            project_point_to_surface(cf, f3->gco_data, f3->surface_id, f3->projection_tol, 1, 1, back, buv) == 0) {
            const double e2 = dist2_3(sp, back);
            if (e2 < err2) err2 = e2;
        }
    }
    return err2;
}

// The fit scratch (control points and knots of the curve being built) and
// the straight-line test's scratch live in the run state (brep_state.uv_fit).
void push_point(double u, double v)
{
    // Control points are stored as u, v, 0 and a weight of 1.
    std::vector<double> &fit_points = brep_state.uv_fit.fit_points;
    fit_points.push_back(u);
    fit_points.push_back(v);
    fit_points.push_back(0.0);
    fit_points.push_back(1.0);
}

double cosine2(const double *a, const double *b)
{
    const double la = std::hypot(a[0], a[1]), lb = std::hypot(b[0], b[1]);
    // A zero vector has no direction; answering 1 keeps it from being taken for a kink.
    if (la <= 0.0 || lb <= 0.0) return 1.0;
    return (a[0] * b[0] + a[1] * b[1]) / (la * lb);
}

// Fits one cubic per b samples and joins them. The arrays have strides of 2 for uv and T, 9 for
// surf and 6 for curve. On failure flags marks with -1 the spans to refine, but the early exits
// leave it unwritten, or all zero.
int fit_spans(const Fit_3d *f3, const double *uv, const double *T, const double *surf, const double *curve,
              const double *t, int n, int b, double tol, int gap_flag, int attempt, Gco_pcurve **uv_curve,
              int *flags)
{
    // With this tolerance the distance test practically always passes; a span can still fail on
    // zero parameter length or on a distrusted end tangent.
    if (forcing_on()) tol = 100000.0;
    if (make_uv_line_if_straight(uv, n, uv_curve) == 0) return 0;
    if (b < 3 || n < b + 1) return -1;
    // Neighbouring spans share their end sample: n = 9 and b = 4 give samples 0 to 4 and 4 to 8. n
    // has to be a multiple of b plus one, because the curve's extents run to the last sample.
    const int nspans = (n - 1) / b;
    for (int s = 0; s < nspans; ++s) flags[s] = 0;
    std::vector<double> &fit_points = brep_state.uv_fit.fit_points;
    std::vector<double> &fit_knots = brep_state.uv_fit.fit_knots;
    fit_points.clear();
    fit_knots.clear();
    push_point(uv[0], uv[1]);
    // Three equal knots at each end, not four: the knot count here is the point count plus the
    // degree minus 1. One span has 4 points and 6 knots.
    for (int k = 0; k < 3; ++k) fit_knots.push_back(t[0]);
    int result = 0;
    // Carries a kink found at the end of one span over to the start of the next, where the joint
    // is written.
    bool start_kink = false;
    constexpr int MAX_B = 64;
    double lp[MAX_B + 1];
    if (b > MAX_B) return -1;
    for (int s = 0; s < nspans; ++s) {
        const int a = s * b, e = a + b;
        const double dt = t[e] - t[a];
        // A span of no parameter length has no local parameters: it cannot
        // fit, and is flagged so that the others are still tested.
        if (!(dt > 0.0)) {
            flags[s] = -1;
            result = -1;
            continue;
        }
        for (int l = 0; l <= b; ++l) lp[l] = (t[a + l] - t[a]) / dt;
        double Ts[2], Te[2];
        bool replaced_start = false, replaced_end = false;
        for (int x = 0; x < 2; ++x) {
            // Detects an end tangent that jumps away from its neighbours, separately in u and v,
            // and extrapolates it instead. For 5, 1 and 1.2 the jump of 4 exceeds both 2 × 0.2 and
            // 0.1 × 5, so the start value becomes 2 × 1 − 1.2 = 0.8.
            const double t0 = T[2 * a + x], t1 = T[2 * (a + 1) + x], t2 = T[2 * (a + 2) + x];
            Ts[x] = t0;
            if (std::fabs(t1 - t0) > 2.0 * std::fabs(t2 - t1) && std::fabs(t1 - t0) > 0.1 * std::fabs(t0)) {
                Ts[x] = 2.0 * t1 - t2;
                replaced_start = true;
            }
            // The same test mirrored, reading inwards from the last sample of the span.
            const double e0 = T[2 * e + x], e1 = T[2 * (e - 1) + x], e2 = T[2 * (e - 2) + x];
            Te[x] = e0;
            if (std::fabs(e1 - e0) > 2.0 * std::fabs(e2 - e1) && std::fabs(e1 - e0) > 0.1 * std::fabs(e0)) {
                Te[x] = 2.0 * e1 - e2;
                replaced_end = true;
            }
        }
        auto norm1 = [&](int i) { return std::fabs(T[2 * i]) + std::fabs(T[2 * i + 1]); };
        if (attempt <= 1) {
            // A jumping end tangent whose size differs twofold from that two
            // samples on is not to be trusted: both spans at that end fail.
            if (replaced_start && (0.5 * norm1(a + 2) > norm1(a) || norm1(a) > 2.0 * norm1(a + 2))) {
                flags[s] = -1;
                // The neighbour shares the bad sample. Marking it after its own test is harmless,
                // since this span fails too and no curve is made.
                if (s > 0) flags[s - 1] = -1;
            }
            if (replaced_end && (0.5 * norm1(e - 2) > norm1(e) || norm1(e) > 2.0 * norm1(e - 2))) {
                flags[s] = -1;
                // Set ahead of that span's turn, which makes its sample loop end at once.
                if (s + 1 < nspans) flags[s + 1] = -1;
            }
        }
        bool kink_here = start_kink;
        // 0.9985 is the cosine of about 3.1 degrees: a replaced tangent that turns by more than
        // this from the sampled one counts as a kink.
        if (replaced_start && cosine2(Ts, T + 2 * a) < 0.9985) start_kink = kink_here = true;
        bool end_kink = replaced_end && cosine2(Te, T + 2 * e) < 0.9985;
        // Late attempts accept a looser fit around kinks; tol then stays raised for the spans that
        // follow.
        if ((kink_here || end_kink) && attempt > 5 && tol < 1e-4) tol = 1e-4;
        const bool replaced = replaced_start || replaced_end;

        // Hermite to Bezier form: the inner points lie a third of the span along the end tangents.
        // From u = 0 with a tangent of 3 and dt = 0.5, the second point is at 0 + 3 × 0.5 / 3 =
        // 0.5. The third component is the weight.
        double P[12];
        const double *w0 = uv + 2 * a, *w3 = uv + 2 * e;
        P[0] = w0[0], P[1] = w0[1], P[2] = 1.0;
        P[3] = w0[0] + Ts[0] * dt / 3.0, P[4] = w0[1] + Ts[1] * dt / 3.0, P[5] = 1.0;
        P[6] = w3[0] - Te[0] * dt / 3.0, P[7] = w3[1] - Te[1] * dt / 3.0, P[8] = 1.0;
        P[9] = w3[0], P[10] = w3[1], P[11] = 1.0;

        double tol2 = tol * tol;
        // Where the edge itself is off the surface, a fit finer than the gap is pointless: the
        // limit rises to a tenth of the widest gap in the span, so a gap of 0.05 allows 0.005.
        if (gap_flag) {
            double worst = 0.0;
            for (int l = 0; l <= b; ++l) {
                const double q = dist2_3(curve + 6 * (a + l), surf + 9 * (a + l));
                if (q > worst) worst = q;
            }
            if (0.01 * worst > tol2) tol2 = 0.01 * worst;
        }
        // End samples are met exactly by construction, so only interior ones are tested, and the
        // first failure ends the span.
        for (int l = 1; l < b && flags[s] == 0; ++l) {
            const int i = a + l;
            const double *w = uv + 2 * i, *sf = surf + 9 * i, *Ti = T + 2 * i;
            double x = lp[l], B[4];
            if (eval_2d_bezier(P, 3, x, B) != 0) return -1;
            if (sample_error2(B, w, sf, tol2, f3) <= tol2) continue;
            // The mismatch may be a shift along the curve: move the local
            // parameter twice by the estimated shift and test once more.
            // Without a direction (a zero derivative or tangent) no shift
            // can be estimated, and 0.02 makes the span fail.
            auto shift = [&](const double *Bp) {
                // Gives the shift in units of the curve parameter. With a replaced tangent the
                // sampled one is unreliable, so the cubic's own derivative is used; it is taken
                // over the local 0 to 1, hence the factor dt.
                const double du = Bp[0] - w[0], dv = Bp[1] - w[1];
                if (replaced) {
                    const double bb = Bp[2] * Bp[2] + Bp[3] * Bp[3];
                    return bb > 0.0 ? (du * Bp[2] + dv * Bp[3]) / bb * dt : 0.02;
                }
                const double tt = Ti[0] * Ti[0] + Ti[1] * Ti[1];
                const double along = du * Ti[0] + dv * Ti[1];
                if (tt < 0.001 * tol2 && !(std::fabs(along) < dt * tt && tt > 0.0)) return 0.02;
                return tt > 0.0 ? along / tt : 0.02;
            };
            double delta = shift(B);
            // Written as a negation so that a NaN shift fails as well. The 0.02 returned for a
            // missing direction lies above this limit.
            if (!(std::fabs(delta) < 0.01)) {
                flags[s] = -1;
                break;
            }
            // delta is in curve parameter and x in local parameter: with dt = 0.5, a delta of
            // 0.005 moves x by 0.01.
            x -= delta / dt;
            if (eval_2d_bezier(P, 3, x, B) != 0) return -1;
            delta = shift(B);
            if (!std::isfinite(delta)) delta = 0.0;
            x -= delta / dt;
            if (eval_2d_bezier(P, 3, x, B) != 0) return -1;
            if (sample_error2(B, w, sf, tol2, f3) > tol2) flags[s] = -1;
        }
        // Once a span has failed nothing more is stored, but the remaining spans are still tested
        // so that one pass reports each span needing refinement.
        if (flags[s] != 0) result = -1;
        if (result == 0) {
            // A kink stores the joint's point and a third knot there, which leaves the curve
            // continuous but free to change direction.
            if (s > 0 && kink_here) {
                push_point(P[0], P[1]);
                fit_knots.push_back(fit_knots.back());
            }
            // A smooth joint has a double knot and its point is not stored, as it follows from its
            // neighbours. With u = 1 at the joint, a tangent of 3 and dt = 0.5 on both sides, they
            // are 0.5 and 1.5, and the curve passes their middle, 1.
            push_point(P[3], P[4]);
            push_point(P[6], P[7]);
            fit_knots.push_back(t[e]);
            fit_knots.push_back(t[e]);
            if (s == nspans - 1) {
                fit_knots.push_back(t[e]);
                push_point(P[9], P[10]);
            }
        }
        start_kink = end_kink;
    }
    // Control points gathered before a failure are simply dropped; the next fit clears the
    // scratch.
    if (result != 0) return -1;
    const int np = static_cast<int>(fit_points.size() / 4);
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {t[0], t[n - 1]};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_N, 3, np, fit_points.data(), fit_knots.data(), origin, 0,
                                  extents, 0, 0, 0, 0, 0);
    if (!c) return -1;
    *uv_curve = c;
    return 0;
}

}  // namespace

// ---- straight line ---------------------------------------------------------------------------------

int make_uv_line_if_straight(const double *uv, int n, Gco_pcurve **uv_curve)
{
    if (n < 2) return -1;
    const double *f = uv, *l = uv + 2 * (n - 1);
    // Two samples are a line by definition and need no test.
    bool line = n == 2;
    if (!line) {
        // Samples that all coincide within 1e-5 are accepted too, as a line of practically no
        // length; the chord test could get no direction from them.
        bool same = within(l[0], f[0], 1e-5) && within(l[1], f[1], 1e-5);
        for (int i = 1; same && i < n; ++i) same = within(uv[2 * i], f[0], 1e-5) && within(uv[2 * i + 1], f[1], 1e-5);
        line = same;
    }
    if (!line) {
        // Within 1e-5 of the chord line, the chord itself not shorter.
        std::vector<double> &line_points = brep_state.uv_fit.line_points;
        // Resized rather than created, so repeated calls reuse the memory of the largest edge
        // seen.
        std::vector<double> &line_params = brep_state.uv_fit.line_params;
        line_points.resize(3 * static_cast<size_t>(n));
        line_params.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            line_points[3 * i] = uv[2 * i];
            line_points[3 * i + 1] = uv[2 * i + 1];
            line_points[3 * i + 2] = 0.0;
        }
        double origin[3], direction[3];
        int farthest = 0;
        line = chord_params_of_points(line_points.data(), n, 1e-5, origin, direction, line_params.data(),
                                      &farthest) == 1;
    }
    if (!line) return -1;
    const double points[8] = {f[0], f[1], 0.0, 1.0, l[0], l[1], 0.0, 1.0};
    // Two points of degree 1 need just two knots by the same count rule as the cubics.
    const double knots[2] = {0.0, 1.0};
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, 1.0};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, extents, 0, 0, 0, 1, 0);
    if (!c) return -1;
    *uv_curve = c;
    return 0;
}

// ---- the fits -------------------------------------------------------------------------------------------

int fit_uv_cubic_segments(const double *uv, const double *tangents, const double *surf, const double *curve,
                          const double *params, int n, int b, double tol, int gap_flag, int attempt,
                          Gco_pcurve **uv_curve, int *span_flags)
{
    // Without a Fit_3d the test relies on the first-order error alone.
    return fit_spans(nullptr, uv, tangents, surf, curve, params, n, b, tol, gap_flag, attempt, uv_curve,
                     span_flags);
}

// Same fit, but a sample that fails the first-order test gets a second chance through the edge
// curve, which helps where the surface derivatives are a poor guide.
int fit_uv_cubic_segments_3d(Gco_data *gco_data, int surface_id, int curve_id, const double *uv,
                             const double *tangents, const double *surf, const double *curve, const double *params,
                             int n, int b, double tol, int gap_flag, int attempt, Gco_pcurve **uv_curve,
                             int *span_flags)
{
    const Fit_3d f3{gco_data, surface_id, curve_id, tol / 100.0};
    return fit_spans(&f3, uv, tangents, surf, curve, params, n, b, tol, gap_flag, attempt, uv_curve, span_flags);
}

// Last resort: repeats the fit under forcing and then reports how far the curve lies off in the
// spans that failed before. The distances are only printed and never reject the curve, but a
// failed evaluation or projection does.
int fit_uv_cubic_segments_forced(Gco_data *gco_data, int surface_id, int curve_id, const double *uv,
                                 const double *tangents, const double *surf, const double *curve,
                                 const double *params, int n, int b, double tol, int gap_flag, int attempt,
                                 Gco_pcurve **uv_curve, const int *failed_span_flags)
{
    // Checked here as well, since b divides below and the span count sizes the flag array.
    if (b < 1 || n < b + 1) return -1;
    const int nspans = (n - 1) / b;
    std::vector<int> flags(static_cast<size_t>(nspans));
    Gco_pcurve *c = nullptr;
    {
        // The scope closes right after the fit, so the measuring below runs outside forcing.
        Edge_fit_forcing_scope forced;
        if (fit_uv_cubic_segments(uv, tangents, surf, curve, params, n, b, tol, gap_flag, attempt, &c, flags.data()) !=
            0)
            return -1;
    }
    for (int s = 0; s < nspans; ++s) {
        // failed_span_flags comes from the earlier, unforced fit; the flags of the forced fit are
        // not looked at.
        if (failed_span_flags[s] == 0) continue;
        for (int l = 1; l < b; ++l) {
            const int i = s * b + l;
            double w[3], sp[3], cf[3], param, g;
            if (eval_pcurve_points(c, 1, params + i, 0, w) != 0 ||
                eval_surface_points(gco_data, surface_id, 1, w, sp) != 0 ||
                project_point_to_edge_curve(gco_data, curve_id, sp, 0.01 * tol, cf, &param, &g) != 0) {
                free_pcurve(&c);
                return -1;
            }
            const double *foot = surf + 9 * i;
            // g is the distance from the curve's surface point to the edge, h that to the sample's
            // foot point. A large h beside a small g means the point only slid along the edge.
            const double h = std::sqrt(dist2_3(sp, foot));
            if (g > 0.0) {
                print_progress_info("dist to curve %f to normpt %f\n", g, h);
                print_progress_info("      at %f %f %f, %f %f %f\n", sp[0], sp[1], sp[2], foot[0], foot[1], foot[2]);
            }
        }
    }
    *uv_curve = c;
    return 0;
}

// ---- refinement ---------------------------------------------------------------------------------------

namespace {

// Writes sample j of the work arrays at parameter tp, projected from start.
struct Sample_writer {
    Gco_data *gco_data;
    int surface_id;
    int curve_id;
    double tol;
    double *wt, *wc, *ws, *wuv;
    int count;

    // count moves on only after both the evaluation and the projection succeed, so a failed sample
    // never counts as written. The first three values of c are the point, the other three its
    // derivative.
    int add_new(double tp, const double *start)
    {
        double *c = wc + 6 * count, *s = ws + 9 * count, *w = wuv + 2 * count;
        if (eval_edge_curve_derivs(gco_data, curve_id, 1, &tp, c) != 0) return -1;
        w[0] = start[0];
        w[1] = start[1];
        if (project_point_to_surface(c, gco_data, surface_id, tol, 1, 1, s, w) != 0) return -1;
        wt[count++] = tp;
        return 0;
    }
    // Takes over an existing sample with its derivatives, saving a new projection.
    void copy(const double *t, const double *curve, const double *surf, const double *uv, int i)
    {
        wt[count] = t[i];
        for (int k = 0; k < 6; ++k) wc[6 * count + k] = curve[6 * i + k];
        for (int k = 0; k < 9; ++k) ws[9 * count + k] = surf[9 * i + k];
        for (int k = 0; k < 2; ++k) wuv[2 * count + k] = uv[2 * i + k];
        ++count;
    }
};

}  // namespace

// Rebuilds breaks and samples in the work arrays, keeping good spans and splitting failed ones,
// then copies them back. Each span again has b sample steps afterwards. The arrays must hold the
// grown set: a failed span yields up to b × b steps.
int refine_edge_uv_samples(Gco_data *gco_data, int surface_id, int curve_id, int attempt, int factor, int *nbreaks,
                           int b, const int *span_flags, double *breaks, double *params, double *curve,
                           double *surf, double *uv, const Surface_knot_lines *lines, double *work_breaks,
                           double *work_params, double *work_curve, double *work_surf, double *work_uv)
{
    const int nb = *nbreaks;
    if (nb < 2 || b < 1) return -1;
    Sample_writer out{gco_data, surface_id, curve_id, model_tol(5e-6), work_params, work_curve, work_surf, work_uv, 0};
    int nbo = 0;
    // The first break and sample are written once here; each span then adds only what follows its
    // start, so shared joints are not doubled.
    work_breaks[nbo++] = breaks[0];
    out.copy(params, curve, surf, uv, 0);
    for (int s = 0; s + 1 < nb; ++s) {
        const int a = s * b;
        if (span_flags[s] == 0) {
            work_breaks[nbo++] = breaks[s + 1];
            for (int l = 1; l <= b; ++l) out.copy(params, curve, surf, uv, a + l);
            continue;
        }
        const double b0 = breaks[s], b1 = breaks[s + 1];
        // Early attempts with factor 4 split hard: each sample step becomes a span of its own with
        // b − 1 new samples. For b = 4 one failed span turns into 4 spans with 16 steps.
        if (attempt < 3 && factor == 4) {
            for (int j = 0; j < b; ++j) {
                const int i = a + j;
                for (int m = 1; m < b; ++m) {
                    const double f = static_cast<double>(m) / b;
                    const double tp = params[i] + f * (params[i + 1] - params[i]);
                    // The projection starts from uv interpolated between the two neighbours, which
                    // keeps it near the right place on the surface.
                    const double st[2] = {uv[2 * i] + f * (uv[2 * i + 2] - uv[2 * i]),
                                          uv[2 * i + 1] + f * (uv[2 * i + 3] - uv[2 * i + 1])};
                    if (out.add_new(tp, st) != 0) return -1;
                }
                work_breaks[nbo++] = b0 + static_cast<double>(j + 1) / b * (b1 - b0);
                out.copy(params, curve, surf, uv, i + 1);
            }
            continue;
        }
        // Otherwise the span is halved: one new sample in each step makes 2b steps, enough for two
        // spans of b.
        work_breaks[nbo++] = 0.5 * (b0 + b1);
        work_breaks[nbo++] = b1;
        for (int j = 0; j < b; ++j) {
            const int i = a + j;
            const double t1 = params[i], t2 = params[i + 1];
            const double uv12[4] = {uv[2 * i], uv[2 * i + 1], uv[2 * i + 2], uv[2 * i + 3]};
            const double t12[2] = {t1, t2};
            double tc, uc[2];
            // A crossing within 1 percent of either neighbour is not used, as two almost
            // coincident samples would spoil the fit. For a step from 0 to 1, a crossing at 0.995
            // gives way to the middle, 0.5.
            const double margin = 0.01 * (t2 - t1);
            // A failed search answers -1 and is treated like no crossing, so it does not stop the
            // refinement.
            const int found = lines ? find_edge_knot_line_crossing(gco_data, surface_id, curve_id, uv12, t12, lines,
                                                                   &tc, uc)
                                    : 0;
            if (found == 1 && tc > t1 + margin && tc < t2 - margin) {
                if (out.add_new(tc, uc) != 0) return -1;
            } else {
                const double st[2] = {0.5 * (uv12[0] + uv12[2]), 0.5 * (uv12[1] + uv12[3])};
                if (out.add_new(0.5 * (t1 + t2), st) != 0) return -1;
            }
            out.copy(params, curve, surf, uv, i + 1);
        }
    }
    // The caller's arrays change only here; a failure on the way leaves them and *nbreaks as they
    // were.
    for (int i = 0; i < nbo; ++i) breaks[i] = work_breaks[i];
    for (int i = 0; i < out.count; ++i) {
        params[i] = work_params[i];
        for (int k = 0; k < 6; ++k) curve[6 * i + k] = work_curve[6 * i + k];
        for (int k = 0; k < 9; ++k) surf[9 * i + k] = work_surf[9 * i + k];
        for (int k = 0; k < 2; ++k) uv[2 * i + k] = work_uv[2 * i + k];
    }
    *nbreaks = nbo;
    return 0;
}

// ---- knot-line crossings ------------------------------------------------------------------------------

namespace {

// Position of x among the knot lines: -0.5 below the first, i on line i,
// i + 0.5 between lines i and i + 1, count + 0.5 above the last. Lying on a
// line within c is tested first, on every line, so that a sample just
// below a line sits on it as one just above does, and crosses nothing.
double knot_position(double x, const double *knots, int count, double c)
{
    if (x < knots[0] - c) return -0.5;
    // The loop includes count itself, so knots holds count + 1 lines.
    for (int i = 0; i <= count; ++i)
        if (std::fabs(x - knots[i]) <= c) return i;
    for (int i = 0; i < count; ++i)
        if (x > knots[i] && x < knots[i + 1]) return i + 0.5;
    return count + 0.5;
}

// The interior line crossed between x1 and x2, or -1.
int crossed_line(double x1, double x2, const double *knots, int count, double c)
{
    const double p1 = knot_position(x1, knots, count, c), p2 = knot_position(x2, knots, count, c);
    // The next line above and below p1. From 1.5 these are 2 and 1; from 2, on a line, they are 3
    // and 1, so the line a sample sits on is not crossed again.
    const int up = clamped_int(std::ceil(p1 + 0.1), INT_MIN, INT_MAX), down = clamped_int(std::floor(p1 - 0.1), INT_MIN, INT_MAX);
    if (p2 > up && up > 0 && up < count) return up;
    if (p2 < down && down > 0 && down < count) return down;
    return -1;
}

}  // namespace

// Answers 1 with the parameter and uv of the crossing, 0 when there is none or it was not reached,
// and -1 when an evaluation or projection fails. A u line is looked for first, and v only if none
// is crossed.
int find_edge_knot_line_crossing(Gco_data *gco_data, int surface_id, int curve_id, const double *uv12,
                                 const double *t12, const Surface_knot_lines *lines, double *param, double *uv)
{
    int x = -1, line = -1;
    double c = 0.0;
    if (lines->nu > 1 && lines->uknots) {
        // The tolerance follows the width of the domain: 1e-7 for a width of 2.
        c = 5e-8 * (lines->domain[2] - lines->domain[0]);
        line = crossed_line(uv12[0], uv12[2], lines->uknots, lines->nu, c);
        if (line >= 0) x = 0;
    }
    if (x < 0 && lines->nv > 1 && lines->vknots) {
        c = 5e-8 * (lines->domain[3] - lines->domain[1]);
        line = crossed_line(uv12[1], uv12[3], lines->vknots, lines->nv, c);
        if (line >= 0) x = 1;
    }
    if (x < 0) return 0;
    const int y = 1 - x;
    const double K = (x == 0 ? lines->uknots : lines->vknots)[line];
    const double x1 = uv12[x], x2 = uv12[2 + x];
    // Linear first guess. The samples lie on opposite sides of K, so the divisor is not zero. With
    // x from 0.2 to 0.6 and K = 0.5, f is 0.75.
    const double f = (K - x1) / (x2 - x1);
    double w[2];
    w[x] = K;
    w[y] = uv12[y] + f * (uv12[2 + y] - uv12[y]);
    double t = t12[0] + f * (t12[1] - t12[0]);
    for (int it = 0; it < 10; ++it) {
        double cd[6], s[9];
        if (eval_edge_curve_derivs(gco_data, curve_id, 1, &t, cd) != 0) return -1;
        // w goes in as the start and comes out as the foot point's uv, so each round starts from
        // the last one.
        if (project_point_to_surface(cd, gco_data, surface_id, 1e-6, 1, 1, s, w) != 0) return -1;
        if (std::fabs(w[x] - K) < c) {
            *param = t;
            uv[0] = w[0];
            uv[1] = w[1];
            return 1;
        }
        // The surface derivative along the crossed coordinate: u at offset 3, v at offset 6.
        const double *S = s + (x == 0 ? 3 : 6);
        const double cc = dot3(cd + 3, cd + 3);
        // The missing step K − w[x], taken along the surface derivative, is projected onto the
        // edge's tangent to get a parameter step. A zero tangent leaves t unchanged.
        const double t_new = cc > 0.0 ? t + (K - w[x]) * dot3(S, cd + 3) / cc : t;
        int end = -1;
        // Picks the end sample on the other side of K from the current point; the two bracket the
        // crossing.
        if ((w[x] - K) * (x1 - K) < 0.0) end = 0;
        else if ((w[x] - K) * (x2 - K) < 0.0) end = 1;
        const double lo = std::fmin(t12[0], t12[1]), hi = std::fmax(t12[0], t12[1]);
        // A step that leaves the interval is replaced by linear interpolation between the current
        // point and that end. With the end at 0.2, the point at 0.6 and K = 0.5, r is 0.75,
        // measured from the end.
        if ((t_new < lo || t_new > hi) && end >= 0) {
            const double xe = uv12[2 * end + x], ye = uv12[2 * end + y], te = t12[end];
            const double r = (K - xe) / (w[x] - xe);
            t = te + r * (t - te);
            const double v = ye + r * (w[y] - ye);
            w[x] = K;
            w[y] = v;
        } else {
            t = t_new;
        }
        if (!std::isfinite(t)) return 0;
    }
    // After ten rounds a tenfold looser limit still accepts the result; beyond it the caller falls
    // back to the middle of the step.
    if (std::fabs(w[x] - K) < 10.0 * c) {
        *param = t;
        uv[0] = w[0];
        uv[1] = w[1];
        return 1;
    }
    return 0;
}
