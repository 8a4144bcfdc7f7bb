// The uv curve of a string (polyline) edge: the string sampled evenly, the
// samples marched onto the surface, their pole ends repaired and snapped to
// the domain, and the uv samples fitted piece by piece with cubic B-splines
// joined smoothly where the legs allow. The sample count grows until the
// fit is compact; a -1 lets the dispatcher fall back to the general method.
#include "brep/face_edge.h"
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"

#include "gco/freeform.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using edge_uv::record_type;

// ---- pole ends ------------------------------------------------------------------------------------

namespace {

// Extrapolates coordinate y of sample 0 along the chord of samples 1 and 2
// (x the other coordinate); taken over from sample 1 when that chord is
// too steep or there are too few samples.
void extrapolate_end(double *s0, const double *s1, const double *s2, int n, int x, int y)
{
    if (n >= 4 && std::fabs(s1[x] - s2[x]) > 1e-7)
        s0[y] = s1[y] + (s1[y] - s2[y]) / (s1[x] - s2[x]) * (s0[x] - s1[x]);
    else
        s0[y] = s1[y];
}

bool at_pole(const double *uv, double tol, int ucode, int vcode, const double *d)
{
    if (((ucode == 1 || ucode == 3) && std::fabs(uv[0] - d[0]) < tol) ||
        ((ucode == 2 || ucode == 3) && std::fabs(uv[0] - d[2]) < tol))
        return true;
    return ((vcode == 1 || vcode == 3) && std::fabs(uv[1] - d[1]) < tol) ||
           ((vcode == 2 || vcode == 3) && std::fabs(uv[1] - d[3]) < tol);
}

}  // namespace

int fix_string_uv_pole_ends(int n, double tol, double *uv, int ucode, int vcode, const double *domain)
{
    // Two samples are the coinciding ends of a closed string: their line is
    // never accepted, and there is no third sample to extrapolate from.
    if (n < 3 || (ucode == 0 && vcode == 0)) return 0;
    // The parameter along the pole line is lost at the pole; the chord of
    // the next samples gives it back.
    const int x = ucode != 0 ? 0 : 1, y = 1 - x;
    if (at_pole(uv, tol, ucode, vcode, domain)) extrapolate_end(uv, uv + 2, uv + 4, n, x, y);
    double *last = uv + 2 * (n - 1);
    if (at_pole(last, tol, ucode, vcode, domain)) extrapolate_end(last, last - 2, last - 4, n, x, y);
    return 0;
}

// ---- piecewise cubic fit ---------------------------------------------------------------------------------

int fit_string_uv_curve(const double *uv, int n, int piece_length, Gco_pcurve **uv_curve)
{
    if (n < 2 || piece_length < 4) return -1;
    if (make_uv_line_if_straight(uv, n, uv_curve) == 0) return 0;
    const int a = piece_length;
    // Pieces of a + 1 samples sharing their ends: (n - 1) / a of them fit in
    // the n samples, which is n / a for every count the string method uses.
    const int pieces = (n - 1) / a;
    if (pieces < 1) return -1;
    const int m = a > 11 ? 10 : a - 2;
    const int np = a + 1;

    std::vector<double> cps, knots;   // stored curve, 2D points and model-convention knots
    std::vector<double> params(np), bezier(2 * m), control(2 * (np + 3));
    double breaks[128];
    double prev_span = 0.0, prev_leg = 0.0;
    for (int piece = 0; piece < pieces; ++piece) {
        const double *pts = uv + 2 * piece * a;
        chord_length_params(np, pts, 2, params.data());
        const double L = params[np - 1];
        // A piece whose samples all coincide has no chord to parameterise by.
        if (!(L > 0.0)) return -1;
        for (double &t : params) t /= L;
        for (int it = 0; it < 3; ++it) {
            if (fit_bezier_least_squares(pts, np, params.data(), 2, m, bezier.data()) != 0) return -1;
            double step = 0.0, dist2 = 0.0;
            correct_bezier_fit_params(bezier.data(), m, np, pts, 2, params.data(), &step, &dist2);
            if (std::fabs(step) <= 1e-4) break;
        }
        int nb = 0;
        find_cubic_split_params(bezier.data(), m, 1e-4, 2, &nb, breaks);
        if (nb > a - 3) return -1;
        adjust_knots_to_data_params(&nb, breaks, np, params.data());
        int nk = 0;
        double *kraw = nullptr;
        make_knots_from_breaks(nb, breaks, 3, 1, &nk, &kraw);
        if (!kraw) return -1;
        // A cubic needs four control points; fewer knots give no fit.
        const int mc = nk - 2;
        control.resize(2 * static_cast<size_t>(std::max(mc, 1)));
        const int r = mc >= 4 ? fit_bspline_least_squares(np, pts, params.data(), 3, 2, nk, kraw, mc, control.data())
                              : -1;
        std::vector<double> k(kraw, kraw + nk);
        std::free(kraw);
        if (r != 0) return -1;

        if (piece == 0) {
            for (double x : k) knots.push_back(x * L);
            cps.assign(control.begin(), control.begin() + 2 * mc);
        } else {
            const size_t q = cps.size() - 4;
            const double Q[2] = {cps[q], cps[q + 1]};
            const double P0[2] = {control[0], control[1]}, P1[2] = {control[2], control[3]};
            const double c = std::hypot(P1[0] - P0[0], P1[1] - P0[1]);
            const double e = prev_leg;
            const double d = (k[3] - k[0]) * L;
            if (c + e > 0.0) {
                const double f = e / (c + e);
                const double X[2] = {Q[0] + f * (P1[0] - Q[0]), Q[1] + f * (P1[1] - Q[1])};
                if (std::hypot(P0[0] - X[0], P0[1] - X[1]) < 1e-4) {
                    // A smooth joint with proportional legs: the joint point goes.
                    cps.resize(cps.size() - 2);
                    knots.pop_back();
                }
            }
            const double base = knots.back();
            // A last control leg or a first span of no length would divide
            // by zero: the piece then keeps its own scale L, as the first
            // piece does.
            const double scale = e > 0.0 && d > 0.0 ? c * prev_span * L / (e * d) : L;
            for (int i = 3; i < nk; ++i) knots.push_back(base + scale * k[i]);
            cps.insert(cps.end(), control.begin() + 2, control.begin() + 2 * mc);
        }
        // The piece's own last span, at its own scale L: what the next
        // piece's first span is matched to.
        prev_span = (k[nk - 1] - k[nk - 4]) * L;
        const size_t C = cps.size();
        prev_leg = std::hypot(cps[C - 2] - cps[C - 4], cps[C - 1] - cps[C - 3]);
    }
    const int count = static_cast<int>(cps.size() / 2);
    if (count > 32767) return -1;
    std::vector<double> points(4 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        points[4 * i] = cps[2 * i];
        points[4 * i + 1] = cps[2 * i + 1];
        points[4 * i + 2] = 0.0;
        points[4 * i + 3] = 1.0;
    }
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, knots.back()};
    Gco_pcurve *curve = create_pcurve(GCO_CREATE_PCURVE_N, 3, count, points.data(), knots.data(), origin, 0, extents,
                                      0, 0, 0, 0, 0);
    if (!curve) return -1;
    *uv_curve = curve;
    return 0;
}

// ---- the string method -----------------------------------------------------------------------------------

int make_string_edge_uv_curve(Gco_data *gco_data, int surface_id, int curve_id, int direction, double *end_points,
                              Gco_pcurve **uv_curve)
{
    const int stype = record_type(gco_data, surface_id);
    if (record_type(gco_data, curve_id) != GCO_STRING || !edge_uv::is_surface_type(stype)) return -1;
    Gco_string *string = static_cast<Gco_string *>(gco_data[curve_id].entity);
    int uclosed = 0, vclosed = 0, ucode = 0, vcode = 0;
    double domain[4] = {0.0, 0.0, 1.0, 1.0}, cd[4];
    if (stype == GCO_PSURFACE)
        check_psurface_closed_fixed_tol(static_cast<Gco_psurface *>(gco_data[surface_id].entity), &uclosed, &vclosed,
                                        cd);
    else if (stype != GCO_PLANE && check_surface_closed(gco_data, surface_id, &uclosed, &vclosed, cd) != 0)
        uclosed = vclosed = 0;
    get_surface_extents_fixed_tol(gco_data, surface_id, &ucode, &vcode, domain);
    double su = 1e-5 * (domain[2] - domain[0]);
    const double sv = 1e-5 * (domain[3] - domain[1]);
    if (stype == GCO_CYLINDER || stype == GCO_CONE) su = 1e-5;

    std::vector<double> params, points, surf, uv;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int n = attempt == 0 ? 21 : 50 * attempt + 1;
        params.resize(n);
        points.resize(3 * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) params[i] = static_cast<double>(i) / (n - 1);
        if (eval_string_points(string, n, params.data(), 1, points.data()) != 0) return -1;
        const double chord = std::sqrt(edge_uv::dist2_3(points.data(), points.data() + 3 * (n - 1)));
        if (chord <= 1e-6) {
            std::copy(points.begin() + 3 * (n - 1), points.begin() + 3 * n, points.begin() + 3);
            n = 2;
        }
        const double tol = chord > 1e-6 && chord < 0.001 ? 0.01 * chord : 1e-5;
        surf.resize(9 * static_cast<size_t>(n));
        uv.resize(2 * static_cast<size_t>(n));
        if (march_points_onto_surface_uv(points.data(), n, gco_data, surface_id, tol, surf.data(), uv.data()) != 0)
            return -1;
        if (uclosed == 1 || vclosed == 1) unwrap_uv_points_across_seam(uv.data(), n, uclosed, vclosed, domain);
        if (ucode != 0 || vcode != 0) fix_string_uv_pole_ends(n, tol, uv.data(), ucode, vcode, domain);
        for (int i = 0; i < n; ++i) {
            double &u = uv[2 * i], &v = uv[2 * i + 1];
            if (std::fabs(u - domain[0]) < su) u = domain[0];
            else if (std::fabs(u - domain[2]) < su) u = domain[2];
            if (std::fabs(v - domain[1]) < sv) v = domain[1];
            else if (std::fabs(v - domain[3]) < sv) v = domain[3];
        }
        Gco_pcurve *c = nullptr;
        if (fit_string_uv_curve(uv.data(), n, attempt == 0 ? 20 : 10, &c) != 0) return -1;
        if (c->npoints < n / 2) {
            const double *first = points.data(), *last = points.data() + 3 * (n - 1);
            if (direction < 1) {
                reverse_pcurve(&c);
                std::swap(first, last);
            }
            std::copy(first, first + 3, end_points);
            std::copy(last, last + 3, end_points + 3);
            *uv_curve = c;
            return 0;
        }
        free_pcurve(&c);
    }
    return -1;
}
