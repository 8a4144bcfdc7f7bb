// The generators of the uv curve of one edge curve on one surface: the
// general method (sample, project, condition, fit cubic segments, refine the
// failed spans, up to twelve passes) in its three members, the sampling
// method that gives a uv polyline, the pole fallback for pcurve edges that
// run into a pole, and the small sample operations only they use (parameter
// clipping, seam unwrapping, pole ends of sampled polylines).
#include "brep/edge_uv.h"
#include "brep/seam_split.h"
#include "brep/edge_uv_internal.h"

#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

using namespace edge_uv;

// ---- sample operations -------------------------------------------------------------------------------

void clip_params_to_extent(const double *extent, int *count, double *params)
{
    int n = *count;
    if (n < 1) return;
    const double a = extent[0], b = extent[1];
    const double c = 1e-7 * (params[n - 1] - params[0]);
    if (a < params[0] + c && b > params[n - 1] - c) return;
    if (a > params[0] + c) {
        int i = 1;
        while (i < n && !(params[i] > a + c)) ++i;
        params[0] = a;
        const int dropped = i - 1;
        for (int k = i; k < n; ++k) params[k - dropped] = params[k];
        n -= dropped;
    }
    if (b < params[n - 1] - c) {
        int i = 1;
        while (i < n && !(params[i] > b - c)) ++i;
        if (i < n) {
            params[i] = b;
            n = i + 1;
        }
    }
    *count = n;
}

void unwrap_uv_points_across_seam(double *uv, int n, int uclosed, int vclosed, const double *domain)
{
    for (int c = 0; c < 2; ++c) {
        if ((c == 0 ? uclosed : vclosed) != 1) continue;
        const double lo = domain[c], hi = domain[c + 2], P = hi - lo;
        if (!(P > 0.0) || !std::isfinite(P)) continue;
        bool shifted = false;
        for (int i = 1; i < n; ++i) {
            const double j = uv[2 * i + c] - uv[2 * (i - 1) + c];
            if (!std::isfinite(j) || std::fabs(j) <= 0.5 * P) continue;
            const double a = std::fabs(j);
            double w = 1.0;
            if (a > 1.5 * P) {
                w = std::trunc(a / P);
                if (a - w * P > 0.5 * P) w += 1.0;
            }
            // Lowered after a jump up, raised after a jump down, point after
            // point until one lands next to its unshifted successor.
            const double s = j > 0.0 ? -w * P : w * P;
            for (int m = i; m < n; ++m) {
                uv[2 * m + c] += s;
                shifted = true;
                if (m + 1 < n && std::fabs(uv[2 * m + c] - uv[2 * (m + 1) + c]) < 0.4 * P) break;
            }
        }
        if (!shifted) continue;
        double mean = 0.0;
        for (int i = 0; i < n; ++i) mean += uv[2 * i + c];
        mean /= n;
        const double s = mean < lo ? P : (mean > hi ? -P : 0.0);
        if (s != 0.0)
            for (int i = 0; i < n; ++i) uv[2 * i + c] += s;
    }
}

int fix_sampled_uv_pole_ends(double *uv, int n, int ucode, int vcode, const double *domain)
{
    if (n < 2) return 0;
    const double umin = domain[0], vmin = domain[1], umax = domain[2], vmax = domain[3];
    const double du = std::min(0.001 * (umax - umin), 0.01), dv = std::min(0.001 * (vmax - vmin), 0.01);
    const bool ulo = ucode == 1 || ucode == 3, uhi = ucode == 2 || ucode == 3;
    const bool vlo = vcode == 1 || vcode == 3, vhi = vcode == 2 || vcode == 3;
    for (int end = 0; end < 2; ++end) {
        double *p0 = uv + 2 * (end == 0 ? 0 : n - 1);
        const double *p1 = uv + 2 * (end == 0 ? 1 : n - 2);
        const double *p2 = n > 2 ? uv + 2 * (end == 0 ? 2 : n - 3) : nullptr;
        int state = 0;
        if ((ulo && std::fabs(p0[0] - umin) < du) || (uhi && std::fabs(p0[0] - umax) < du)) state = 1;
        if ((vlo && std::fabs(p0[1] - vmin) < dv) || (vhi && std::fabs(p0[1] - vmax) < dv)) state = 2;
        if (state == 0 && p2) {
            // The projection may have slid off the pole along the pole line.
            const double us[2] = {umin, umax}, vs[2] = {vmin, vmax};
            const bool uon[2] = {ulo, uhi}, von[2] = {vlo, vhi};
            for (int k = 0; k < 2 && state == 0; ++k) {
                if (uon[k] && std::fabs(p1[1] - p2[1]) < dv && std::fabs(p1[1] - p0[1]) > 100.0 * dv &&
                    std::fabs(p0[0] - us[k]) < 10.0 * du && std::fabs(p0[0] - p2[0]) > 100.0 * du) {
                    if (std::fabs(p1[1] - p0[1]) > 0.5 * (vmax - vmin) - 10.0 * dv) p0[0] = us[k];
                    state = 1;
                }
            }
            for (int k = 0; k < 2 && state == 0; ++k) {
                if (von[k] && std::fabs(p1[0] - p2[0]) < du && std::fabs(p1[0] - p0[0]) > 100.0 * du &&
                    std::fabs(p0[1] - vs[k]) < 10.0 * dv && std::fabs(p0[1] - p2[1]) > 100.0 * dv) {
                    if (std::fabs(p1[0] - p0[0]) > 0.5 * (umax - umin) - 10.0 * du) p0[1] = vs[k];
                    state = 2;
                }
            }
        }
        // The coordinate undefined at the pole takes the neighbour's, unless
        // the samples run along the pole line itself.
        if (state == 1) {
            const double g = std::fabs(p0[0] - p1[0]);
            if (!(g < 0.1 * du && g < 0.1 * std::fabs(p1[1] - p0[1]))) p0[1] = p1[1];
        } else if (state == 2) {
            const double g = std::fabs(p0[1] - p1[1]);
            if (!(g < 0.1 * dv && g < 0.1 * std::fabs(p1[0] - p0[0]))) p0[0] = p1[0];
        }
    }
    return 0;
}

// ---- work data -----------------------------------------------------------------------------------------

void free_edge_uv_work_buffers(Edge_uv_work *work)
{
    if (!work) return;
    std::free(work->block);
    std::free(work->span_flags);
    work->block = nullptr;
    work->span_flags = nullptr;
    free_surface_knot_lines(&work->lines);
}

namespace {

// Owns the work data of one run and frees it on every way out.
struct Work_owner {
    Edge_uv_work w{};
    ~Work_owner() { free_edge_uv_work_buffers(&w); }
};

// The most samples or breakpoints one run's work arrays are given room for.
constexpr long long MAX_WORK_SAMPLES = 1000000;

// Room for capacity samples, break_capacity breakpoints and debug copies of
// the first debug samples. 0, or -1 after the memory message.
int allocate_work(Edge_uv_work *w, long long capacity, long long break_capacity, int debug)
{
    // Per sample: parameter, curve 6, surface 9, uv 2, tangent 2, point 3,
    // and the work copies of parameter, curve, surface and uv.
    constexpr long long PER_SAMPLE = 1 + 6 + 9 + 2 + 2 + 3 + 1 + 6 + 9 + 2;
    const long long total = capacity * PER_SAMPLE + 2 * break_capacity + 8LL * debug;
    if (capacity > MAX_WORK_SAMPLES || break_capacity > MAX_WORK_SAMPLES) {
        print_progress_error("could not allocate enough memory\n");
        return -1;
    }
    w->block = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(total)));
    // Twice: the second half keeps the flags of a failed fit across a retry.
    w->span_flags = static_cast<int *>(std::malloc(sizeof(int) * 2 * static_cast<size_t>(break_capacity)));
    if (!w->block || !w->span_flags) {
        print_progress_error("could not allocate enough memory\n");
        return -1;
    }
    double *p = w->block;
    auto take = [&](long long count) {
        double *r = p;
        p += count;
        return r;
    };
    w->capacity = static_cast<int>(capacity);
    w->break_capacity = static_cast<int>(break_capacity);
    w->params = take(capacity);
    w->curve = take(6 * capacity);
    w->surf = take(9 * capacity);
    w->uv = take(2 * capacity);
    w->tangents = take(2 * capacity);
    w->points = take(3 * capacity);
    w->work_params = take(capacity);
    w->work_curve = take(6 * capacity);
    w->work_surf = take(9 * capacity);
    w->work_uv = take(2 * capacity);
    w->breaks = take(break_capacity);
    w->work_breaks = take(break_capacity);
    w->debug_points = take(3LL * debug);
    w->debug_foot = take(3LL * debug);
    w->debug_uv = take(2LL * debug);
    w->debug_count = debug;
    return 0;
}

bool all_finite(const double *a, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
}

// Breakpoints of an edge curve: a pcurve's distinct knots (clipped to its
// trim extents when asked), else the start and end of its extent. The array
// is new. 0, or -1.
int edge_breakpoints(Gco_data *gco_data, int curve_id, bool clip_trim, int *nb, double **breaks)
{
    *nb = 0;
    *breaks = nullptr;
    const int type = record_type(gco_data, curve_id);
    if (type == GCO_PCURVE) {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(gco_data[curve_id].entity);
        if (pc->degree < 1 || pc->npoints <= pc->degree) return -1;
        if (pc->type == 'n' && pc->knots) {
            if (get_knot_breakpoints(pc->knots, pc->degree + pc->npoints - 1, pc->degree, nb, breaks) != 0) return -1;
        } else {
            *breaks = make_integer_breakpoints(pc->degree, pc->npoints, nb);
        }
        if (!*breaks || *nb < 2 || !all_finite(*breaks, *nb)) return -1;
        if (clip_trim && pc->trim == 1) clip_params_to_extent(pc->extents, nb, *breaks);
        return *nb >= 2 ? 0 : -1;
    }
    double s, e;
    if (get_curve_extents(gco_data, curve_id, &s, &e) != 0) return -1;
    if (!std::isfinite(s) || !std::isfinite(e)) return -1;
    *breaks = static_cast<double *>(std::malloc(2 * sizeof(double)));
    if (!*breaks) return -1;
    (*breaks)[0] = s;
    (*breaks)[1] = e;
    *nb = 2;
    return 0;
}

// Four evenly spaced samples per span between the breakpoints.
void make_sample_params(const double *breaks, int nb, double *params)
{
    for (int s = 0; s + 1 < nb; ++s)
        for (int l = 0; l < 4; ++l) params[4 * s + l] = breaks[s] + 0.25 * l * (breaks[s + 1] - breaks[s]);
    params[4 * (nb - 1)] = breaks[nb - 1];
}

// The surface's closed flags, written into a psurface as the generators obtain them.
void read_closed_flags(Gco_data *gco_data, int surface_id, int *uclosed, int *vclosed)
{
    double domain[4];
    *uclosed = *vclosed = 0;
    if (check_surface_closed(gco_data, surface_id, uclosed, vclosed, domain) != 0) {
        *uclosed = *vclosed = 0;
        return;
    }
    if (record_type(gco_data, surface_id) == GCO_PSURFACE) {
        Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[surface_id].entity);
        ps->uclosed = static_cast<short>(*uclosed);
        ps->vclosed = static_cast<short>(*vclosed);
    }
}

// Stores the finished curve with the edge's ends in the loop's direction.
int finish(Gco_pcurve *c, int direction, const double *first, const double *last, double *end_points,
           Gco_pcurve **uv_curve)
{
    if (direction < 1) {
        reverse_pcurve(&c);
        std::swap(first, last);
    }
    for (int k = 0; k < 3; ++k) {
        end_points[k] = first[k];
        end_points[3 + k] = last[k];
    }
    *uv_curve = c;
    return 0;
}

// ---- the general method ----------------------------------------------------------------------------

// PCURVE_GIVEN_TOL: the pcurve member at the caller's tolerances, which
// doubles its fit tolerance late and never forces a fit.
enum class Member { FIXED_TOL, PCURVE, GIVEN_TOL, PCURVE_GIVEN_TOL };

struct Tolerances {
    double fit, projection, snap, pole;
};

int general_method(Gco_data *gco_data, int surface_id, int curve_id, int direction, Member member,
                   Tolerances tol, double *end_points, Gco_pcurve **uv_curve)
{
    const int stype = record_type(gco_data, surface_id);
    const int ctype = record_type(gco_data, curve_id);
    const bool plane = stype == GCO_PLANE;
    const bool pcurve_member = member == Member::PCURVE || member == Member::PCURVE_GIVEN_TOL;
    if (plane) {
        if (make_plane_edge_uv_curve(gco_data, surface_id, curve_id, direction, end_points, uv_curve) == 0) return 0;
        // The shortcut has reported a curve it cannot take.
        if (!is_edge_curve_type(ctype)) return -1;
    }
    if (!is_surface_type(stype)) return -1;
    if (pcurve_member && ctype != GCO_PCURVE) return -1;
    if (!is_edge_curve_type(ctype)) {
        double s, e;
        get_curve_extents(gco_data, curve_id, &s, &e);
        return -1;
    }

    int ucode = 0, vcode = 0;
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    if (member == Member::GIVEN_TOL) get_surface_extents(gco_data, surface_id, 0.001, &ucode, &vcode, domain);
    else get_surface_extents_fixed_tol(gco_data, surface_id, &ucode, &vcode, domain);
    const bool degenerate = ucode != 0 || vcode != 0;
    if (degenerate &&
        make_pole_edge_uv_line(gco_data, surface_id, curve_id, ucode, vcode, tol.pole, direction, end_points,
                               uv_curve) == 0)
        return 0;

    Work_owner owner;
    Edge_uv_work &w = owner.w;
    int uclosed = 0, vclosed = 0;
    read_closed_flags(gco_data, surface_id, &uclosed, &vclosed);
    collect_surface_c0_knot_lines(gco_data, surface_id, &w.lines);
    const bool closed = uclosed == 1 || vclosed == 1;

    int nb = 0;
    double *initial = nullptr;
    if (edge_breakpoints(gco_data, curve_id, pcurve_member, &nb, &initial) != 0) {
        std::free(initial);
        return -1;
    }
    const long long m = nb > 25 ? 6400 / nb + 1 : 256;
    const long long n0 = 4LL * (nb - 1) + 1;
    const long long M = (nb - 1) * m;
    if (allocate_work(&w, n0 * m, M + 2, static_cast<int>(n0)) != 0) {
        std::free(initial);
        return -1;
    }
    std::copy(initial, initial + nb, w.breaks);
    std::free(initial);
    int n = static_cast<int>(n0);
    make_sample_params(w.breaks, nb, w.params);

    int r;
    if (pcurve_member)
        r = eval_pcurve_derivs_by_kind(static_cast<Gco_pcurve *>(gco_data[curve_id].entity), n, w.params, 0,
                                       w.curve);
    else
        r = eval_edge_curve_derivs(gco_data, curve_id, n, w.params, w.curve);
    if (r != 0 || !all_finite(w.curve, 6 * n)) return -1;
    double first[3], last[3];
    std::copy(w.curve, w.curve + 3, first);
    std::copy(w.curve + 6 * (n - 1), w.curve + 6 * (n - 1) + 3, last);
    for (int i = 0; i < n; ++i) std::copy(w.curve + 6 * i, w.curve + 6 * i + 3, w.points + 3 * i);
    if (project_points_to_surface_uv(w.points, n, gco_data, surface_id, tol.projection, w.surf, w.uv) != 0 ||
        !all_finite(w.uv, 2 * n))
        return -1;
    if (closed) unwrap_uv_points_across_seam(w.uv, n, uclosed, vclosed, domain);
    if (!plane) snap_uv_ends_to_domain(w.uv, w.surf, n, tol.snap, domain);
    for (int i = 0; i < n; ++i) {
        std::copy(w.points + 3 * i, w.points + 3 * i + 3, w.debug_points + 3 * i);
        std::copy(w.surf + 9 * i, w.surf + 9 * i + 3, w.debug_foot + 3 * i);
        std::copy(w.uv + 2 * i, w.uv + 2 * i + 2, w.debug_uv + 2 * i);
    }
    auto dump = [&]() {
        debug_dump_edge_uv_data(gco_data, surface_id, curve_id, w.debug_points, w.debug_foot, w.debug_uv,
                                w.debug_count);
    };
    {
        // The foot points of the samples as the straight-line test wants them.
        for (int i = 0; i < n; ++i) std::copy(w.surf + 9 * i, w.surf + 9 * i + 3, w.points + 3 * i);
        Gco_pcurve *line = nullptr;
        if (try_straight_uv_line(gco_data, surface_id, curve_id, w.points, w.uv, n, tol.fit, &line) == 0)
            return finish(line, direction, first, last, end_points, uv_curve);
    }

    double fit_tol = tol.fit, pole_tol = tol.pole;
    int single_splits = 0, factor = 1;
    bool gap = false;
    double saved[20];
    Gco_pcurve *c = nullptr;
    for (int k = 0; k < 12; ++k) {
        if (k == (member == Member::PCURVE_GIVEN_TOL ? 10 : 4)) fit_tol *= 2.0;
        if (k >= 1) {
            if (closed) unwrap_uv_points_across_seam(w.uv, n, uclosed, vclosed, domain);
            if (!plane) snap_uv_ends_to_domain(w.uv, w.surf, n, tol.snap, domain);
        }
        if (compute_edge_uv_tangents(w.curve, w.surf, w.uv, w.params, n, ucode, vcode, domain, w.tangents) != 0)
            return -1;
        if (degenerate) {
            if (n > 10) {
                std::copy(w.uv, w.uv + 10, saved);
                std::copy(w.uv + 2 * (n - 5), w.uv + 2 * n, saved + 10);
            }
            fix_degenerate_uv_ends(w.uv, w.tangents, n, tol.snap, ucode, vcode, domain);
        }
        // From pass 5 on the fits also measure in 3D; flat_only keeps the 2D fit.
        auto fit = [&](bool flat_only) {
            if (k < 5 || flat_only)
                return fit_uv_cubic_segments(w.uv, w.tangents, w.surf, w.curve, w.params, n, 4, fit_tol, gap, k, &c,
                                             w.span_flags);
            return fit_uv_cubic_segments_3d(gco_data, surface_id, curve_id, w.uv, w.tangents, w.surf, w.curve,
                                            w.params, n, 4, fit_tol, gap, k, &c, w.span_flags);
        };
        // Several passes in a row that each left one span failing are
        // settled by accepting the fit.
        int fr;
        if (k > 8 && single_splits > 2) {
            Edge_fit_forcing_scope scope;
            fr = fit(false);
        } else {
            fr = fit(false);
        }
        if (fr == 0) return finish(c, direction, first, last, end_points, uv_curve);
        if (k == 5 && degenerate) {
            pole_tol *= 10.0;
            double ends[6];
            if (make_pole_edge_uv_line(gco_data, surface_id, curve_id, ucode, vcode, pole_tol, direction, ends,
                                       &c) == 0) {
                // The line already runs along the loop; finish turns it once more.
                // Below 1, as finish tests it: a direction of 0 counts as reversed
                // everywhere in the edge data, so the two turns cancel for it too.
                if (direction < 1) reverse_pcurve(&c);
                return finish(c, direction, first, last, end_points, uv_curve);
            }
        }
        int f = 0;
        for (int s = 0; s + 1 < nb; ++s)
            if (w.span_flags[s] != 0) ++f;
        const int new_nb = nb + f;
        single_splits = f == 1 ? single_splits + 1 : 0;
        if ((k >= 3 && degenerate) || k >= 5) gap = true;
        if (k > 1 && nb > 10 && ((f == 2 && (ucode == 3 || vcode == 3)) || (f == 1 && degenerate))) {
            if (check_uv_ends_on_degenerate_bounds(w.uv, n, f, w.span_flags, nb, 0.001, ucode, vcode, domain) == 0) {
                // The failing spans are the pole ends: accept the fit there.
                int *kept = w.span_flags + w.break_capacity;
                std::copy(w.span_flags, w.span_flags + nb - 1, kept);
                Edge_fit_forcing_scope scope;
                if (fit(true) == 0) return finish(c, direction, first, last, end_points, uv_curve);
                std::copy(kept, kept + nb - 1, w.span_flags);
            }
        } else if (k == 6 && degenerate) {
            if (check_uv_ends_on_degenerate_bounds(w.uv, n, f, w.span_flags, nb, 0.001, ucode, vcode, domain) == 0)
                fit_tol *= 10.0;
        }
        if (k < 11 && new_nb < M) {
            if (k <= 2) factor = new_nb + 2 * f < M ? 4 : 1;
            if (degenerate && n > 10) {
                std::copy(saved, saved + 10, w.uv);
                std::copy(saved + 10, saved + 20, w.uv + 2 * (n - 5));
            }
            if (refine_edge_uv_samples(gco_data, surface_id, curve_id, k, factor, &nb, 4, w.span_flags, w.breaks,
                                       w.params, w.curve, w.surf, w.uv, &w.lines, w.work_breaks, w.work_params,
                                       w.work_curve, w.work_surf, w.work_uv) != 0)
                return -1;
            n = 4 * (nb - 1) + 1;
            if (!all_finite(w.uv, 2 * n)) return -1;
            continue;
        }
        break;
    }
    if (member == Member::PCURVE &&
        fit_uv_cubic_segments_forced(gco_data, surface_id, curve_id, w.uv, w.tangents, w.surf, w.curve, w.params, n,
                                     4, fit_tol, gap, 11, &c, w.span_flags) == 0)
        return finish(c, direction, first, last, end_points, uv_curve);
    dump();
    return -1;
}

Tolerances fixed_tolerances()
{
    const double f = translator_options.units;
    return {5e-5, f > 0.0 ? 5e-6 / f : 5e-6, 1e-5, f > 0.0 ? 0.001 / f : 0.001};
}

}  // namespace

// ---- the members -----------------------------------------------------------------------------------------

int make_edge_uv_curve_fixed_tol(Gco_data *gco_data, int surface_id, int curve_id, int direction,
                                 double *end_points, Gco_pcurve **uv_curve)
{
    return general_method(gco_data, surface_id, curve_id, direction, Member::FIXED_TOL, fixed_tolerances(),
                          end_points, uv_curve);
}

int make_pcurve_edge_uv_curve(Gco_data *gco_data, int surface_id, int curve_id, int direction, double *end_points,
                              Gco_pcurve **uv_curve)
{
    return general_method(gco_data, surface_id, curve_id, direction, Member::PCURVE, fixed_tolerances(),
                          end_points, uv_curve);
}

int make_edge_uv_curve(Gco_data *gco_data, int surface_id, int curve_id, int direction, double tolerance,
                       double *end_points, Gco_pcurve **uv_curve)
{
    double fit = tolerance;
    if (record_type(gco_data, curve_id) == GCO_CONIC) {
        const Gco_conic *c = static_cast<const Gco_conic *>(gco_data[curve_id].entity);
        // An arc is never fitted more loosely than a tenth of its radius.
        if (c->type == 'a' && c->hmajor > 0.0 && fit > 0.1 * c->hmajor) fit = 0.1 * c->hmajor;
    }
    const Tolerances tol{fit, 0.05 * fit, 0.2 * fit, model_tol(0.001)};
    return general_method(gco_data, surface_id, curve_id, direction, Member::GIVEN_TOL, tol, end_points, uv_curve);
}

int make_pcurve_edge_uv_curve_with_tol(Gco_data *gco_data, int surface, int curve, int direction, double tol,
                                       double *end_points, Gco_pcurve **uv_curve)
{
    const Tolerances t{tol, 0.05 * tol, 0.2 * tol, model_tol(0.001)};
    return general_method(gco_data, surface, curve, direction, Member::PCURVE_GIVEN_TOL, t, end_points, uv_curve);
}

// ---- the sampling method -------------------------------------------------------------------------------

int edge_uv_curve_by_sampling(Gco_data *gco_data, int surface_id, int curve_id, int direction, double *end_points,
                              Gco_pcurve **uv_curve)
{
    const int stype = record_type(gco_data, surface_id), ctype = record_type(gco_data, curve_id);
    if (!is_surface_type(stype)) return -1;
    if (!is_edge_curve_type(ctype)) {
        double s, e;
        get_curve_extents(gco_data, curve_id, &s, &e);
        return -1;
    }
    int uclosed = 0, vclosed = 0, ucode = 0, vcode = 0;
    read_closed_flags(gco_data, surface_id, &uclosed, &vclosed);
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_extents_fixed_tol(gco_data, surface_id, &ucode, &vcode, domain);

    // The polyline has no span limit of its own: four samples per span must
    // fit the work arrays, which refuse more with the memory message. The
    // span count of a conic or string is checked against that room before
    // it is made an int, so that an absurd extent cannot overflow it.
    int nb = 0;
    double *breaks = nullptr;
    if (ctype == GCO_PCURVE) {
        if (edge_breakpoints(gco_data, curve_id, true, &nb, &breaks) != 0) {
            std::free(breaks);
            return -1;
        }
    } else {
        double s, e;
        if (get_curve_extents(gco_data, curve_id, &s, &e) != 0) return -1;
        const double span = 0.99999 + e - s;
        if (!std::isfinite(span)) return -1;
        if (span > MAX_WORK_SAMPLES / 4) {
            print_progress_error("could not allocate enough memory\n");
            return -1;
        }
        const int k = clamped_int(std::trunc(span), 1, INT_MAX);
        nb = k + 1;
        breaks = static_cast<double *>(std::malloc(sizeof(double) * nb));
        if (!breaks) {
            print_progress_error("could not allocate enough memory\n");
            return -1;
        }
        for (int i = 0; i <= k; ++i) breaks[i] = s + (e - s) * i / k;
    }
    Work_owner owner;
    Edge_uv_work &w = owner.w;
    if (allocate_work(&w, 4LL * nb - 3, nb, 0) != 0) {
        std::free(breaks);
        return -1;
    }
    const int n = 4 * nb - 3;
    make_sample_params(breaks, nb, w.params);
    std::free(breaks);
    if (eval_edge_curve_derivs(gco_data, curve_id, n, w.params, w.curve) != 0 || !all_finite(w.curve, 6 * n))
        return -1;
    double ptol = 1e-6;
    if (ctype == GCO_CONIC) {
        const double h = 0.001 * static_cast<const Gco_conic *>(gco_data[curve_id].entity)->hmajor;
        if (h > 0.0 && h < ptol) ptol = h;
    } else if (ctype == GCO_STRING) {
        const double d = 0.001 * std::sqrt(dist2_3(w.curve, w.curve + 6 * (n - 1)));
        if (d > 0.0 && d < ptol) ptol = d;
    }
    for (int i = 0; i < n; ++i) std::copy(w.curve + 6 * i, w.curve + 6 * i + 3, w.points + 3 * i);
    if (project_points_to_surface_uv(w.points, n, gco_data, surface_id, ptol, w.surf, w.uv) != 0 ||
        !all_finite(w.uv, 2 * n))
        return -1;
    if (uclosed == 1 || vclosed == 1) unwrap_uv_points_across_seam(w.uv, n, uclosed, vclosed, domain);
    if (ucode != 0 || vcode != 0) fix_sampled_uv_pole_ends(w.uv, n, ucode, vcode, domain);

    // The polyline: control points (u, v, 0, 1) on knots 0, 1, ..., n - 1;
    // the tangent array serves as its knot store.
    double *pts = w.work_curve;
    for (int i = 0; i < n; ++i) {
        pts[4 * i] = w.uv[2 * i];
        pts[4 * i + 1] = w.uv[2 * i + 1];
        pts[4 * i + 2] = 0.0;
        pts[4 * i + 3] = 1.0;
        w.work_params[i] = i;
    }
    // The polyline runs over its knots, 0 .. n - 1: with trim flag 0 the
    // creator takes the extents from the first and last knot whatever is
    // passed, so the extents given are those it ends up with.
    const double origin[3] = {0.0, 0.0, 0.0};
    const double extents[2] = {0.0, static_cast<double>(n - 1)};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_N, 1, n, pts, w.work_params, origin, 0, extents, 0, 0, 0, 0, 0);
    if (!c) return -1;
    return finish(c, direction, w.curve, w.curve + 6 * (n - 1), end_points, uv_curve);
}

// ---- the pole fallback ---------------------------------------------------------------------------------

int make_edge_uv_curve_at_poles(Gco_data *gco_data, int surface_id, int curve_id, int direction, double pole_tol,
                                double fit_tol, double *end_points, Gco_pcurve **uv_curve)
{
    if (record_type(gco_data, curve_id) != GCO_PCURVE || !is_surface_type(record_type(gco_data, surface_id)))
        return -1;
    int ucode = 0, vcode = 0;
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_extents_fixed_tol(gco_data, surface_id, &ucode, &vcode, domain);
    if (ucode == 0 && vcode == 0) return -1;
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(gco_data[curve_id].entity);
    int count = 0;
    double range[2];
    if (find_edge_param_range_at_poles(gco_data, surface_id, curve_id, ucode, vcode, fit_tol, &count, range) != 0)
        count = 0;
    const bool cut = count == 1;
    if (!cut && get_pcurve_extents(pc, &range[0], &range[1]) != 0) return -1;
    double ends[6], corners[6];
    if (eval_edge_curve_points(gco_data, curve_id, 2, range, ends) != 0) return -1;
    const double cuv[4] = {domain[0], domain[1], domain[2], domain[3]};
    if (eval_surface_points(gco_data, surface_id, 2, cuv, corners) != 0) return -1;
    bool near[2][2];
    bool any = false;
    for (int c = 0; c < 2; ++c)
        for (int e = 0; e < 2; ++e) {
            near[c][e] = std::sqrt(dist2_3(corners + 3 * c, ends + 3 * e)) < pole_tol;
            any = any || near[c][e];
        }
    if (!any) return -1;

    // A copy takes the curve's place in the block while the general method
    // runs on it; the block's own curve is put back on every way out.
    Gco_pcurve *copy = copy_pcurve(&pc);
    if (!copy) return -1;
    struct Swap_back {
        Gco_data *record;
        void *original;
        Gco_pcurve **copy;
        ~Swap_back()
        {
            record->entity = original;
            free_pcurve(copy);
        }
    } guard{&gco_data[curve_id], pc, &copy};
    gco_data[curve_id].entity = copy;
    if (cut) {
        copy->extents[0] = range[0];
        copy->extents[1] = range[1];
        copy->trim = 1;
        if (trim_pcurve(&copy) != 0) return -1;
        gco_data[curve_id].entity = copy;
    }
    double L;
    if (get_pcurve_length(copy, &L) != 0) return -1;
    for (int c = 0; c < 2; ++c)
        for (int e = 0; e < 2; ++e) {
            if (!near[c][e] || copy->npoints < 2) continue;
            const double *p0 = copy->points + (e == 0 ? 0 : 4 * (copy->npoints - 1));
            const double *p1 = copy->points + (e == 0 ? 4 : 4 * (copy->npoints - 2));
            const double leg = std::sqrt(dist2_3(p0, p1));
            const double d = std::sqrt(dist2_3(corners + 3 * c, ends + 3 * e));
            if (d < 0.1 * L && d < 0.2 * leg) set_pcurve_end_point(copy, corners + 3 * c, e);
        }
    return make_edge_uv_curve(gco_data, surface_id, curve_id, direction, fit_tol, end_points, uv_curve);
}
