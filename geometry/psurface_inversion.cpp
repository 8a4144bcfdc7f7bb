// Point inversion on psurfaces: the one inversion context (knots and basis
// scratch of the surface being inverted), the evaluator with knot-span
// hints, the corner search, the damped Newton step with its span limits,
// the knot and pole snaps, and the driver that chooses among them with the
// start values of psurface_segments.cpp. Single-threaded: one inversion at
// a time; the context is one record so that it could be made per thread.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/geometry_state.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query_internal.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdlib>

using namespace surface_query;

// ---- the inversion context --------------------------------------------------------------------

namespace {

bool psurface_net_usable(const Gco_psurface *ps)
{
    return ps->rows && ps->degree_u >= 1 && ps->degree_v >= 1 && ps->ncols >= ps->degree_u + 1 &&
           ps->nrows >= ps->degree_v + 1 && (ps->type != 'n' || (ps->uknots && ps->vknots));
}

// Stored knots of degree p with a span of length inside the domain; the
// iteration has nothing to evaluate on without one.
bool knots_have_span(const double *K, int n, int p)
{
    for (int i = p; i <= n - 1; ++i)
        if (K[i] > K[i - 1]) return true;
    return false;
}

}  // namespace

const Psurface_inversion_context *psurface_inversion_context(void) { return &geometry_state.inversion_context; }

int install_psurface_inversion_context(const Gco_psurface *ps)
{
    release_psurface_inversion_context();
    if (!ps || (ps->type != 'n' && ps->type != 's' && ps->type != 'z')) {
        print_progress_error("  Unsupported surface\n");
        return -1;
    }
    if (!psurface_net_usable(ps)) return -1;
    const int pu = ps->degree_u, pv = ps->degree_v;
    const int mu = ps->ncols + pu - 1, mv = ps->nrows + pv - 1;
    const size_t knots = ps->type == 'n' ? 0 : static_cast<size_t>(mu) + mv;
    const size_t need = knots + 2 * static_cast<size_t>(pu + 1) + 2 * static_cast<size_t>(pv + 1);
    Psurface_inversion_context &c = geometry_state.inversion_context;
    double *store = c.inline_store;
    if (need > sizeof c.inline_store / sizeof c.inline_store[0]) {
        c.heap = static_cast<double *>(std::malloc(need * sizeof(double)));
        if (!c.heap) return -1;
        store = c.heap;
    }
    if (ps->type == 'n') {
        c.knots_u = ps->uknots;
        c.knots_v = ps->vknots;
    } else {
        make_uniform_knots(pu, mu, store);
        make_uniform_knots(pv, mv, store + mu);
        c.knots_u = store;
        c.knots_v = store + mu;
    }
    c.basis_u = store + knots;
    c.basis_v = c.basis_u + 2 * (pu + 1);
    c.surface = ps;
    if (!knots_have_span(c.knots_u, ps->ncols, pu) || !knots_have_span(c.knots_v, ps->nrows, pv)) {
        release_psurface_inversion_context();
        return -1;
    }
    return 0;
}

void release_psurface_inversion_context(void)
{
    Psurface_inversion_context &c = geometry_state.inversion_context;
    std::free(c.heap);
    c.heap = nullptr;
    c.surface = nullptr;
    c.knots_u = c.knots_v = nullptr;
    c.basis_u = c.basis_v = nullptr;
}

// ---- span search and evaluation -----------------------------------------------------------------

int find_span_eval_basis_derivs(int m, int p, const double *U, double x, int nderiv, double *table, int *span)
{
    const double eps = 1e-7 * (U[m - 1] - U[0]);
    // U[lo] ends the first span of length.
    int lo = 0;
    for (int i = p; i <= m - 1; ++i)
        if (U[i] > U[i - 1] + eps) {
            lo = i;
            break;
        }
    const double c = x - 0.01 * eps;  // a parameter on a knot belongs to the span ending there
    int j;
    if (U[lo] > c) {
        j = lo - 1;
        if (std::fabs(x - U[0]) < 0.001 * eps) x = U[0];
    } else {
        int hi = m - p - 1;
        if (U[m - p] < U[hi] + eps) {
            for (int i = m - p - 2; i >= lo; --i)
                if (U[i + 1] > U[i] + eps) {
                    hi = i;
                    break;
                }
        }
        if (c >= U[hi]) {
            j = hi;
            if (std::fabs(x - U[m - 1]) < 0.001 * eps) x = U[m - 1];
        } else {
            const int t = p + *span;
            if (*span >= 0 && lo <= t - 1 && t - 1 < hi) {
                if (c > U[t - 1]) {
                    lo = t - 1;
                    if (c < U[t]) hi = t;
                } else if (c < U[t]) {
                    hi = t;
                }
            }
            for (int halvings = 0; hi - lo > 2 && halvings < m; ++halvings) {
                const int mid = (lo + hi) / 2;
                if (c >= U[mid]) lo = mid;
                else hi = mid;
            }
            // U[lo] <= c < U[hi] puts lo below hi; a NaN parameter or knot
            // fails every comparison above and can leave lo at or past hi,
            // where the knot after lo may lie beyond the vector.
            j = lo < hi && c >= U[lo + 1] ? lo + 1 : lo;
        }
    }
    // Only spans whose poles exist: a NaN parameter or knot must not name
    // one beyond them.
    if (j > m - p - 1) j = m - p - 1;
    if (j < p - 1) j = p - 1;
    *span = j - p + 1;
    eval_basis_derivs_at_span(p, U, x, nderiv, *span, table);
    return 0;
}

namespace {

// The basis (values and first derivatives) of one direction at x into table,
// reusing the hinted span while x still lies in it.
void direction_basis(int n, int p, const double *K, double x, double *table, int *hint)
{
    const int h = *hint;
    if (h >= 0 && h <= n - p - 1 && K[h + p - 1] <= x && x < K[h + p]) {
        eval_basis_derivs_at_span(p, K, x, 1, h, table);
        return;
    }
    find_span_eval_basis_derivs(n + p - 1, p, K, x, 1, table, hint);
}

}  // namespace

int eval_psurface_derivs_with_hints(const double *uv, Gco_psurface *ps, double *out, int *hint_u, int *hint_v)
{
    const Psurface_inversion_context &c = geometry_state.inversion_context;
    const int pu = ps->degree_u, pv = ps->degree_v, nu = ps->ncols, nv = ps->nrows;
    direction_basis(nu, pu, c.knots_u, uv[0], c.basis_u, hint_u);
    direction_basis(nv, pv, c.knots_v, uv[1], c.basis_v, hint_v);
    int su = *hint_u, sv = *hint_v;
    su = su < 0 ? 0 : (su > nu - pu - 1 ? nu - pu - 1 : su);
    sv = sv < 0 ? 0 : (sv > nv - pv - 1 ? nv - pv - 1 : sv);
    *hint_u = su;
    *hint_v = sv;
    const double *Nu = c.basis_u, *dNu = c.basis_u + pu + 1, *Nv = c.basis_v, *dNv = c.basis_v + pv + 1;
    const bool rational = ps->rational != 0;
    // Homogeneous sums: A = sum Nu Nv w Q with W its weight, and the two
    // derivative sums; a polynomial surface has w = 1.
    double A[4] = {0, 0, 0, 0}, Au[4] = {0, 0, 0, 0}, Av[4] = {0, 0, 0, 0};
    for (int m = 0; m <= pv; ++m) {
        const double *row = ps->rows[sv + m] + 4 * su;
        double R[4] = {0, 0, 0, 0}, Ru[4] = {0, 0, 0, 0};
        for (int k = 0; k <= pu; ++k) {
            const double *Q = row + 4 * k;
            const double w = rational ? Q[3] : 1.0;
            const double h[4] = {Q[0] * w, Q[1] * w, Q[2] * w, w};
            for (int i = 0; i < 4; ++i) {
                R[i] += Nu[k] * h[i];
                Ru[i] += dNu[k] * h[i];
            }
        }
        for (int i = 0; i < 4; ++i) {
            A[i] += Nv[m] * R[i];
            Au[i] += Nv[m] * Ru[i];
            Av[i] += dNv[m] * R[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        const double S = A[i] / A[3];
        out[i] = S + ps->origin[i];
        out[3 + i] = (Au[i] - S * Au[3]) / A[3];
        out[6 + i] = (Av[i] - S * Av[3]) / A[3];
    }
    return 0;
}

namespace {

inline bool low_pole(int code) { return code == 1 || code == 3; }
inline bool high_pole(int code) { return code == 2 || code == 3; }

double frame_dist2(const double *point, const double *frame) { return dist2(point, frame); }

}  // namespace

// ---- the corner search --------------------------------------------------------------------------

int step_psurface_uv_one_param(const double *P, Gco_psurface *ps, int ucode, int vcode, int uclosed, int vclosed,
                               const double *domain, double *frame, double *uv, double lim_u, double lim_v,
                               double *d2)
{
    double d[3];
    sub3(P, frame, d);
    const double gu = dot3(d, frame + 3), gv = dot3(d, frame + 6);
    const double au = dot3(frame + 3, frame + 3), av = dot3(frame + 6, frame + 6);
    auto step = [&](int k, double g, double a, double lim, int code, int closed) {
        double x = uv[k] + std::fmax(-lim, std::fmin(lim, g / a));
        const double lo = domain[k], hi = domain[k + 2];
        if (x < lo && (low_pole(code) || closed == 1)) x = lo;
        else if (x > hi && (high_pole(code) || closed == 1)) x = hi;
        uv[k] = x;
    };
    if (std::fabs(gu) > std::fabs(gv)) step(0, gu, au, lim_u, ucode, uclosed);
    else if (std::fabs(gv) > 1e-9) step(1, gv, av, lim_v, vcode, vclosed);
    int hu = -1, hv = -1;
    eval_psurface_derivs_with_hints(uv, ps, frame, &hu, &hv);
    *d2 = frame_dist2(P, frame);
    return 0;
}

namespace {

// What one call of the corner search shares between its corners.
struct Corner_search {
    const double *P;
    Gco_psurface *ps;
    int code[2], closed[2], use_start;
    double lo[2], hi[2], mid[2], half[2], lim[2], eps[2];
    double tol2, best;
    bool found;
    double *out, *uv;
    // The boundary points B and distances D2 of the out-of-domain test, one
    // per boundary (direction x 2 + high end).
    bool boundary_known[4];
    bool boundary_valid[4];
    double boundary_point[4][3];
    double boundary_d2[4];
};

void record_point(Corner_search &s, const double *uv, const double *frame, double d2)
{
    s.found = true;
    s.best = d2;
    s.uv[0] = uv[0];
    s.uv[1] = uv[1];
    for (int i = 0; i < 9; ++i) s.out[i] = frame[i];
}

// A step of direction k (0 u, 1 v) that leaves the domain: the rows of the
// out-of-domain table. x holds the current (u, v) and is changed for a move
// of the other parameter; *dx is the step. Returns true when the iteration
// is to stop after this one.
bool step_leaves_domain(Corner_search &s, int k, double *x, double *dx, const double *frame)
{
    const int o = 1 - k;
    const bool below = x[k] + *dx < s.lo[k];
    const bool pole = below ? low_pole(s.code[k]) : high_pole(s.code[k]);
    auto move_other_across = [&]() { x[o] += x[o] > s.mid[o] ? -s.half[o] : s.half[o]; };
    if (pole && s.closed[o] == 1) {
        *dx = 0.0;
        move_other_across();
        return false;
    }
    if (s.code[k] == 3 && s.closed[k] == 1) {
        const double target = below ? s.hi[k] - 1e-4 * (s.hi[k] - s.lo[k]) : s.lo[k] + 1e-4 * (s.hi[k] - s.lo[k]);
        *dx = target - x[k];
        return false;
    }
    if (pole) {
        *dx = (below ? s.lo[k] : s.hi[k]) - x[k];
        return false;
    }
    if (s.closed[k] == 1) {
        const double t = x[k] + *dx + (below ? 1.0 : -1.0) * (s.hi[k] - s.lo[k]);
        *dx = t - x[k];
        return false;
    }
    if (s.closed[o] == 0) {
        const double t = x[k] + *dx;
        const bool start_far = s.use_start == 1 && (below ? s.uv[k] > s.mid[k] : s.uv[k] < s.mid[k]);
        const bool overshoot = below ? t < s.lo[k] - 0.2 * s.lim[k] : t > s.hi[k] + 0.2 * s.lim[k];
        return start_far || overshoot;
    }
    // Closed across: a point beyond this boundary may belong on the other
    // side of the seam. Compare with the boundary's middle point.
    const int b = 2 * k + (below ? 0 : 1);
    if (!s.boundary_known[b]) {
        s.boundary_known[b] = true;
        double buv[2];
        buv[k] = below ? s.lo[k] : s.hi[k];
        buv[o] = s.mid[o];
        s.boundary_valid[b] = eval_psurface_points(s.ps, 1, buv, s.boundary_point[b]) == 0;
        if (s.boundary_valid[b]) s.boundary_d2[b] = dist2(s.boundary_point[b], frame);
    }
    if (s.boundary_valid[b]) {
        const double here = frame_dist2(s.P, frame);
        if (here > 0.25 * s.boundary_d2[b] && here > dist2(s.boundary_point[b], s.P)) {
            *dx = 0.0;
            move_other_across();
        }
    }
    return false;
}

// Up to 10 iterations from a corner whose position says which poles it is on.
void iterate_from_corner(Corner_search &s, double *x, double *frame, double thr, bool pole_u, bool pole_v)
{
    int hu = -1, hv = -1;
    for (int r = 0; r < 10; ++r) {
        double d[3];
        sub3(s.P, frame, d);
        double g[2] = {dot3(d, frame + 3), dot3(d, frame + 6)};
        const double a[2] = {dot3(frame + 3, frame + 3), dot3(frame + 6, frame + 6)};
        bool stop_after = false;
        if (r == 0) {
            if (s.closed[1] == 1 && s.closed[0] == 0 && std::fabs(g[1]) > 1e-4 * std::fabs(g[0]) && a[1] > 1e-8)
                g[0] = 0.0;
            if (s.closed[0] == 1 && s.closed[1] == 0 && std::fabs(g[0]) > 1e-4 * std::fabs(g[1]) && a[0] > 1e-8)
                g[1] = 0.0;
        }
        if (r == 0 && std::fabs(g[0]) < 1e-9 && std::fabs(g[1]) < 1e-9 && (a[0] > 1e-9 || a[1] > 1e-9)) {
            // Stuck on a flat spot: nudge 1 % towards the middle.
            const bool move_u = s.closed[0] == 1 || s.closed[1] != 1;
            const bool move_v = s.closed[0] != 1;
            if (move_u) x[0] += 0.01 * (s.mid[0] - x[0]);
            if (move_v) x[1] += 0.01 * (s.mid[1] - x[1]);
        } else {
            int k = -1;
            if (std::fabs(g[1]) < std::fabs(g[0])) k = 0;
            else if (a[1] > 1e-9) k = 1;
            if (k >= 0) {
                double dx = std::fmax(-s.lim[k], std::fmin(s.lim[k], g[k] / a[k]));
                const double t = x[k] + dx;
                if (t < s.lo[k] || t > s.hi[k]) {
                    stop_after = step_leaves_domain(s, k, x, &dx, frame);
                } else if (r > 0 && std::fabs(dx) < s.eps[k]) {
                    double y[2] = {x[0], x[1]}, f[9];
                    y[k] = t;
                    int h1 = -1, h2 = -1;
                    eval_psurface_derivs_with_hints(y, s.ps, f, &h1, &h2);
                    const double d2 = frame_dist2(s.P, f);
                    if (d2 < s.best || !s.found) record_point(s, y, f, d2);
                    stop_after = true;
                }
                x[k] += dx;
            } else {
                // |g_u| <= |g_v| with no v derivative: record, then bisect
                // along the pole boundary.
                const double d2 = frame_dist2(s.P, frame);
                if (d2 < s.best || !s.found) record_point(s, x, frame, d2);
                const int m = pole_u ? 1 : (pole_v ? 0 : -1);
                if (m < 0) return;
                if (g[m] > 0.0 && x[m] < s.hi[m]) x[m] += (s.hi[m] - x[m]) / 2.0;
                else if (g[m] > 0.0 && s.closed[m] == 1) x[m] -= s.half[m];
                else if (g[m] < 0.0 && x[m] > s.lo[m]) x[m] -= (x[m] - s.lo[m]) / 2.0;
                else if (g[m] < 0.0 && s.closed[m] == 1) x[m] += s.half[m];
                else return;
            }
        }
        eval_psurface_derivs_with_hints(x, s.ps, frame, &hu, &hv);
        const double d2 = frame_dist2(s.P, frame);
        if (d2 < thr && r > 0 && (d2 < s.best || !s.found)) record_point(s, x, frame, d2);
        if (s.found && s.best < s.tol2 && r > 2) return;
        if (stop_after) return;
    }
}

}  // namespace

int project_point_to_psurface(const double *P, Gco_psurface *ps, double tol, int ucode, int vcode, int uclosed,
                              int vclosed, int use_start, const double *domain, double *out, double *uv)
{
    if (!finite3(P)) return -1;
    const Psurface_inversion_context &ctx = geometry_state.inversion_context;
    Corner_search s{};
    s.P = P;
    s.ps = ps;
    s.code[0] = ucode;
    s.code[1] = vcode;
    s.closed[0] = uclosed;
    s.closed[1] = vclosed;
    s.use_start = use_start;
    for (int k = 0; k < 2; ++k) {
        s.lo[k] = domain[k];
        s.hi[k] = domain[k + 2];
        s.mid[k] = 0.5 * (s.lo[k] + s.hi[k]);
        s.half[k] = 0.5 * (s.hi[k] - s.lo[k]);
        s.eps[k] = 1e-7 * (s.hi[k] - s.lo[k]);
        s.lim[k] = (s.hi[k] - s.lo[k]) * (s.closed[k] == 1 ? 0.25 : 0.5);
    }
    s.tol2 = tol * tol;
    s.best = 10000.0 * s.tol2;
    s.out = out;
    s.uv = uv;
    const double *U = ctx.knots_u, *V = ctx.knots_v;
    const int pu = ps->degree_u, pv = ps->degree_v, nu = ps->ncols, nv = ps->nrows;

    // Corners 0 (umin, vmin), 1 (umin, vmax), 2 (umax, vmin), 3 (umax, vmax);
    // a start value near a pole or a seam rules out the corners of the far side.
    bool allowed_u[2] = {true, true}, allowed_v[2] = {true, true};  // [low, high]
    if (use_start == 1) {
        const double us = uv[0], vs = uv[1];
        auto only = [](bool *allowed, bool high) { allowed[high ? 0 : 1] = false; };
        if ((low_pole(ucode) && us < s.mid[0]) || (high_pole(ucode) && us > s.mid[0])) only(allowed_v, vs > s.mid[1]);
        if (low_pole(vcode) && vs < s.mid[1]) only(allowed_u, us > s.mid[0]);
        if (high_pole(vcode) && vs > s.mid[1] && us != s.mid[0]) only(allowed_u, us > s.mid[0]);
        if (uclosed == 1 && us != s.mid[0]) only(allowed_u, us > s.mid[0]);
        if (vclosed == 1 && vs != s.mid[1]) only(allowed_v, vs > s.mid[1]);
    }
    for (int pos = 0; pos < 4; ++pos) {
        const int iu = pos >= 2 ? 1 : 0, iv = pos & 1;
        if (!allowed_u[iu] || !allowed_v[iv]) continue;
        double x[2] = {iu ? s.hi[0] : s.lo[0], iv ? s.hi[1] : s.lo[1]};
        const bool pole_u = iu ? high_pole(ucode) : low_pole(ucode);
        const bool pole_v = iv ? high_pole(vcode) : low_pole(vcode);
        const double thr = (pole_u || pole_v) ? 2500.0 * s.tol2 : s.tol2;
        int hu = iu ? (U[nu + pu - 2] > U[nu - 2] + 0.001 ? nu - pu - 1 : -1) : (U[pu] > U[0] + 0.001 ? 0 : -1);
        int hv = iv ? (V[nv + pv - 2] > V[nv - 2] + 0.001 ? nv - pv - 1 : -1) : (V[pv] > V[0] + 0.001 ? 0 : -1);
        // On clamped ends the corner is a control point: no evaluation
        // needed to reject a far corner.
        const bool clamped_u = iu ? std::fabs(x[0] - U[nu - 1]) < s.eps[0] && std::fabs(x[0] - U[nu + pu - 2]) < s.eps[0]
                                  : std::fabs(x[0] - U[0]) < s.eps[0] && std::fabs(x[0] - U[pu - 1]) < s.eps[0];
        const bool clamped_v = iv ? std::fabs(x[1] - V[nv - 1]) < s.eps[1] && std::fabs(x[1] - V[nv + pv - 2]) < s.eps[1]
                                  : std::fabs(x[1] - V[0]) < s.eps[1] && std::fabs(x[1] - V[pv - 1]) < s.eps[1];
        double frame[9];
        bool evaluated = false;
        if (clamped_u && clamped_v) {
            const double *Q = ps->rows[iv ? nv - 1 : 0] + 4 * (iu ? nu - 1 : 0);
            for (int c = 0; c < 3; ++c) frame[c] = Q[c] + ps->origin[c];
        } else {
            eval_psurface_derivs_with_hints(x, ps, frame, &hu, &hv);
            evaluated = true;
        }
        const double d2 = frame_dist2(P, frame);
        if (d2 >= 10000.0 * thr) continue;
        if (!evaluated) {
            eval_psurface_derivs_with_hints(x, ps, frame, &hu, &hv);
            // The corner point itself stays the control point.
            const double *Q = ps->rows[iv ? nv - 1 : 0] + 4 * (iu ? nu - 1 : 0);
            for (int c = 0; c < 3; ++c) frame[c] = Q[c] + ps->origin[c];
        }
        if (d2 < thr) {
            if (d2 < s.best || !s.found) {
                record_point(s, x, frame, d2);
                if (pole_u || pole_v) {
                    double y[2] = {x[0], x[1]}, f[9], e2 = d2;
                    for (int i = 0; i < 9; ++i) f[i] = frame[i];
                    for (int i = 0; i < 2; ++i)
                        step_psurface_uv_one_param(P, ps, ucode, vcode, uclosed, vclosed, domain, f, y, s.lim[0],
                                                   s.lim[1], &e2);
                    if (e2 < s.best) record_point(s, y, f, e2);
                }
            }
        } else {
            iterate_from_corner(s, x, frame, thr, pole_u, pole_v);
        }
    }
    return s.found ? 0 : -1;
}

// ---- the Newton step on a psurface ----------------------------------------------------------------

namespace {

// Step application of one direction; x the parameter, dx the damped step,
// E the damping factor, s the span index of the current point.
double apply_direction_step(const double *K, int n, int p, double x, double dx, double E, int s, int it, int wrap,
                            int *cross)
{
    const int m = n + p - 1;
    const double H = 1.5 * (K[n - 1] - K[0]);
    if (dx > H) dx = 0.5 * H;
    else if (dx < -H) dx = -0.5 * H;
    const double eps = 1e-7 * (K[m - 1] - K[0]);
    // The start knot of the current span, below a repeated knot when the
    // step goes down.
    int j = s + p - 1;
    if (dx < 0.0 && j > 0 && x < K[j] && K[j - 1] > K[j] - eps) {
        --j;
        while (j > p - 1 && x < K[j] && K[j - 1] > K[j] - eps) --j;
    }
    double x_new = x + dx;
    const double undamped = x + dx / E;
    *cross = ((j < n - 2 && undamped > K[j + p] + 0.01 * eps) || (j >= p && undamped < K[j + 1 - p] + 0.01 * eps)) ? 1 : 0;
    // Keep the new parameter within the next knot span.
    if (j < n - 2 && x_new > 0.99 * (K[j + p] + 0.01 * eps) + 0.01 * K[j + p + 1]) {
        x_new = 0.99 * (K[j + p] + 0.01 * eps) + 0.01 * K[j + p + 1];
    } else if (j >= p && x_new < 0.99 * K[j + 1 - p] + 0.01 * K[j - p]) {
        x_new = 0.99 * K[j + 1 - p] + 0.01 * K[j - p];
    }
    const double lo = K[0], hi = K[m - 1];
    if (it < 2) {
        if (x_new > hi) x_new = x <= hi ? hi : (dx > 0.0 ? x : x_new);
        else if (x_new < lo) x_new = x >= lo ? lo : (dx < 0.0 ? x : x_new);
    }
    if (wrap == 1) {
        if (x_new > hi) {
            x_new = lo;
            *cross = 1;
        } else if (x_new < lo) {
            x_new = hi;
            *cross = 1;
        }
    }
    return x_new;
}

}  // namespace

int apply_psurface_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int wrap_u,
                               int wrap_v, int su, int sv, Gco_psurface *ps, int it, int *cross_u, int *cross_v)
{
    const Psurface_inversion_context &ctx = geometry_state.inversion_context;
    const double F = du * du_prev + dv * dv_prev;
    double E = 1.0;
    const double c = du_prev * du_prev + dv_prev * dv_prev;
    if (F < 0.0 && c > 1e-25) {
        // The step turns back on the previous one: damp it.
        E = F < -c ? -0.5 * c / F : (F < -0.5 * c ? 0.5 : 0.8);
        du *= E;
        dv *= E;
    }
    const double u = apply_direction_step(ctx.knots_u, ps->ncols, ps->degree_u, uv[0], du, E, su, it, wrap_u, cross_u);
    const double v = apply_direction_step(ctx.knots_v, ps->nrows, ps->degree_v, uv[1], dv, E, sv, it, wrap_v, cross_v);
    uv[0] = u;
    uv[1] = v;
    return 0;
}

namespace {

// The knot snap of one direction; false when nothing was snapped.
bool snap_direction(double *x, double prev, const double *K, int n, int p, int s, int wrap, bool end_only,
                    double offset)
{
    const int m = n + p - 1;
    const double eps = 1e-7 * (K[m - 1] - K[0]);
    if (wrap == 1 && (std::fabs(*x - K[0]) < eps || std::fabs(*x - K[m - 1]) < eps)) {
        *x = K[0];
        return true;
    }
    if (end_only) return false;
    // The knot of the current span's window nearest to x; when none is
    // nearer than the whole range nothing is snapped.
    double best = K[n - 1] - K[0], knot = 0.0;
    bool have = false;
    for (int i = s; i <= s + p && i < m; ++i)
        if (std::fabs(K[i] - *x) < best) {
            best = std::fabs(K[i] - *x);
            knot = K[i];
            have = true;
        }
    if (!have) return false;
    auto across = [](double a, double b, double k) { return (a < k && b > k) || (a > k && b < k); };
    if (across(*x, prev, knot)) {
        *x = knot;
        return true;
    }
    const double shifted = knot + 0.01 * eps;
    if (across(*x, prev, shifted) || across(2.0 * *x - prev, prev, shifted)) {
        *x = shifted + offset * eps;
        return true;
    }
    return false;
}

}  // namespace

int snap_psurface_uv_to_knot(double *uv, double u_prev, double v_prev, int su, int sv, Gco_psurface *ps, double *out,
                             int osc_u, int osc_v, int wrap_u, int wrap_v)
{
    const Psurface_inversion_context &ctx = geometry_state.inversion_context;
    bool snapped = false;
    if (osc_u > 20)
        snapped = snap_direction(&uv[0], u_prev, ctx.knots_u, ps->ncols, ps->degree_u, su, wrap_u, false, 1e-4);
    if (osc_v > 20) {
        const bool v_snapped =
            snap_direction(&uv[1], v_prev, ctx.knots_v, ps->nrows, ps->degree_v, sv, wrap_v, snapped, 0.001);
        snapped = snapped || v_snapped;
    }
    if (!snapped) return -1;
    int hu = su, hv = sv;
    eval_psurface_derivs_with_hints(uv, ps, out, &hu, &hv);
    return 0;
}

int snap_psurface_uv_to_pole(const double *, Gco_psurface *ps, double, int ucode, int vcode, const double *domain,
                             double *out, double *uv)
{
    auto clamp = [](double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); };
    if (low_pole(ucode) && uv[0] < domain[0] + 0.001) {
        uv[0] = domain[0];
        uv[1] = clamp(uv[1], domain[1], domain[3]);
    } else if (high_pole(ucode) && uv[0] > domain[2] - 0.001) {
        uv[0] = domain[2];
        uv[1] = clamp(uv[1], domain[1], domain[3]);
    } else if (low_pole(vcode) && uv[1] < domain[1] + 0.001) {
        uv[1] = domain[1];
        uv[0] = clamp(uv[0], domain[0], domain[2]);
    } else if (high_pole(vcode) && uv[1] > domain[3] - 0.001) {
        uv[1] = domain[3];
        uv[0] = clamp(uv[0], domain[0], domain[2]);
    } else {
        return -1;
    }
    int hu = -1, hv = -1;
    eval_psurface_derivs_with_hints(uv, ps, out, &hu, &hv);
    return 0;
}

// ---- the driver ------------------------------------------------------------------------------------

namespace {

int invert_on_installed_psurface(const double *P, Gco_psurface *ps, double tol, int start, int uclosed, int vclosed,
                                 int wrap_u, int wrap_v, int ucode, int vcode, const double *domain, double *out,
                                 double *uv)
{
    const Psurface_inversion_context &ctx = geometry_state.inversion_context;
    if (project_point_to_psurface(P, ps, tol, ucode, vcode, uclosed, vclosed, start == 1 ? 1 : 0, domain, out, uv) == 0)
        return 0;
    const double *U = ctx.knots_u, *V = ctx.knots_v;
    const double ku0 = U[0], ku1 = U[ps->ncols - 1], kv0 = V[0], kv1 = V[ps->nrows - 1];
    int hu = -1, hv = -1;
    if (start != 1) {
        double u = 0.0, v = 0.0, dist = 0.0;
        bool ok;
        if (ps->degree_u == 1 && ps->degree_v == 1) {
            ok = estimate_psurface_uv_from_net(P, ps, &u, &v) == 0;
            dist = 10.0 * tol;   // never taken as the answer without iterating
        } else if (ucode == 0 && vcode == 0 && estimate_psurface_uv_from_cells(P, ps, &u, &v, &dist) == 0) {
            // The cell tree stands in for the iso-curve start wherever no
            // boundary collapses: it finds the nearest cell by its Bezier
            // box and makes no curve per query, so a cold start costs a few
            // microseconds instead of tens. Near points get the same feet as
            // from the iso curves; where a far point has several local feet
            // it finds the nearer one more often. A surface it cannot serve
            // (a direction not clamped, a weight not positive) gives -1 and
            // takes the iso curves.
            ok = true;
        } else {
            // A collapsed boundary keeps the iso-curves' start, which stays off it.
            ok = estimate_psurface_uv_from_iso_curves(P, ps, &u, &v, &dist) == 0;
        }
        if (!ok) {
            u = 0.5 * (ku0 + ku1);
            v = 0.5 * (kv0 + kv1);
        } else if (dist < 0.01 * tol) {
            uv[0] = u;
            uv[1] = v;
            eval_psurface_derivs_with_hints(uv, ps, out, &hu, &hv);
            return 0;
        }
        // A small move towards the middle keeps the start off a seam or a pole.
        auto inward = [](double x, double k0, double k1) {
            const double m = 0.5 * (k0 + k1);
            return k1 - k0 > 5.0 ? x + 0.01 * (m - x) / (k1 - k0) : 0.99 * x + 0.01 * m;
        };
        uv[0] = inward(u, ku0, ku1);
        uv[1] = inward(v, kv0, kv1);
    }
    bool converged = false, decided = false;
    int result = -1;
    for (int pass = 0; pass < 2; ++pass) {
        double dist = 2.0 * tol, pdu = 0.0, pdv = 0.0, last_du = 0.0, last_dv = 0.0;
        double before[2] = {uv[0], uv[1]};
        int count_u = 0, count_v = 0, backoffs = 0;
        bool last_hit = false;
        for (int it = 0; it < 100; ++it) {
            eval_psurface_derivs_with_hints(uv, ps, out, &hu, &hv);
            if (dist < tol) {
                converged = true;
                break;
            }
            double du, dv, s;
            int flag = 0;
            if (compute_surface_newton_step(P, out, &du, &dv, &s, &flag) != 0) break;
            if (it > 0 && s > dist && !last_hit && backoffs < 2 && flag == 0) {
                // Worse than before: take most of the last step back.
                uv[0] -= 0.75 * last_du;
                uv[1] -= 0.75 * last_dv;
                last_du *= 0.25;
                last_dv *= 0.25;
                ++backoffs;
                continue;
            }
            backoffs = 0;
            before[0] = uv[0];
            before[1] = uv[1];
            int hit_u = 0, hit_v = 0;
            apply_psurface_newton_step(uv, du, dv, pdu, pdv, wrap_u, wrap_v, hu, hv, ps, it, &hit_u, &hit_v);
            if (low_pole(ucode) && uv[0] < domain[0]) uv[0] = domain[0];
            if (high_pole(ucode) && uv[0] > domain[2]) uv[0] = domain[2];
            if (low_pole(vcode) && uv[1] < domain[1]) uv[1] = domain[1];
            if (high_pole(vcode) && uv[1] > domain[3]) uv[1] = domain[3];
            count_u = hit_u * (hit_u + count_u);
            count_v = hit_v * (hit_v + count_v);
            const bool turned_back = du * pdu + dv * pdv < 0.0;
            pdu = du;
            pdv = dv;
            last_du = uv[0] - before[0];
            last_dv = uv[1] - before[1];
            last_hit = hit_u || hit_v;
            dist = s;
            // Oscillation across a knot line: leave it to the knot snap,
            // which follows the first pass only; the pass after a restart
            // has no snap to hand it to and iterates on to its limit.
            if (pass == 0 && turned_back && (count_u > 20 || count_v > 20)) break;
        }
        if (converged) {
            result = 0;
            break;
        }
        if (pass == 1) {
            decided = false;
            break;
        }
        if (count_u > 20 || count_v > 20) {
            result = snap_psurface_uv_to_knot(uv, before[0], before[1], hu, hv, ps, out, count_u, count_v, wrap_u,
                                              wrap_v);
            decided = true;
        } else {
            result = -1;
        }
        if (result == 0) break;
        if (restart_psurface_uv_from_iso_curves(P, ps, uv) != 0) break;
        uv[0] = 0.999 * uv[0] + 0.0005 * (ku0 + ku1);
        uv[1] = 0.999 * uv[1] + 0.0005 * (kv0 + kv1);
        decided = false;
    }
    if (converged || decided) return result;
    if (ucode == 0 && vcode == 0) return -1;
    return snap_psurface_uv_to_pole(P, ps, tol, ucode, vcode, domain, out, uv);
}

}  // namespace

int normal_project_psurface(const double *P, Gco_psurface *ps, double tol, int start, int closure, double *out,
                            double *uv)
{
    if (!ps || !finite3(P)) return -1;
    int uclosed = 0, vclosed = 0, ucode = 0, vcode = 0;
    double domain[4];
    check_psurface_closed_fixed_tol(ps, &uclosed, &vclosed, domain);
    if (closure == 1 && start == 1) {
        // A start value given across the seam of a closed direction comes back by one period.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0 ? uclosed : vclosed) != 1) continue;
            const double lo = domain[k], hi = domain[k + 2];
            if (uv[k] > hi) uv[k] -= hi - lo;
            else if (uv[k] < lo) uv[k] += hi - lo;
        }
    }
    check_psurface_degenerate_fixed_tol(ps, &ucode, &vcode, domain);
    if (install_psurface_inversion_context(ps) != 0) return -1;
    const int result = invert_on_installed_psurface(P, ps, tol, start, uclosed, vclosed, closure == 1 ? uclosed : 0,
                                                    closure == 1 ? vclosed : 0, ucode, vcode, domain, out, uv);
    release_psurface_inversion_context();
    return result;
}
