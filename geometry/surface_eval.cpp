// Surface evaluation by type: the tensor-product psurface, the surfaces
// generated from curves (tabulated cylinder, surface of revolution, ruled
// surface), the plane and the analytic surfaces. Each type has one routine
// that writes points or points with first derivatives, so the point and
// derivative evaluators cannot drift apart. Generated surfaces evaluate
// their curves a block of pairs at a time into stack buffers.
#include "geometry/surface_eval.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/bspline_core.h"
#include "geometry/curves.h"
#include "geometry/geometry_state.h"
#include "gco/vector.h"
#include "geometry/work_array.h"
#include "runtime/progress.h"

#include <cmath>

namespace {

// Output doubles per pair.
inline int stride_of(bool derivs) { return derivs ? 9 : 3; }

// ---- psurface -----------------------------------------------------------------------------

struct Psurface_direction {
    // Borrowed, not owned: points either into the surface or into a knot array generated for the
    // current call.
    const double *knots;
    int count;      // knots
    int degree;
    // Parameters are wrapped into the knot range only when this is exactly 1.
    int closed;
    double lo, hi;  // first and last knot
};

// Requires at least one full span of control points in each direction, so a cubic direction needs
// four. Only the row table pointer is tested, not the individual rows.
bool psurface_well_formed(const Gco_psurface *ps)
{
    return ps->rows && ps->degree_u >= 1 && ps->degree_v >= 1 && ps->ncols >= ps->degree_u + 1 &&
           ps->nrows >= ps->degree_v + 1;
}


// Basis of one direction at x, through the hinted span search; values only
// when nd is 0. 0, or -1 when x is refused.
int direction_basis(const Psurface_direction &d, double x, int nd, double *table, int *span)
{
    // The parameter goes in by address, so any adjustment made here applies to the basis below but
    // not to the caller's copy. The span is both the starting hint and the result.
    if (bspline_prepare_param_hinted(d.count, d.degree, d.knots, &x, span) != 0) return -1;
    // Whichever routine runs, the callers read degree + 1 values first and, when asked for, the
    // degree + 1 first derivatives straight after them. A change to that layout must also change
    // the derivative pointers set up in psurface_eval.
    if (d.degree > BSPLINE_STACK_DEGREE)
        eval_basis_derivs_at_span(d.degree, d.knots, x, nd, *span, table);
    else if (nd == 0)
        eval_basis_at_span(d.degree, d.knots, x, *span, table);
    else
        eval_basis_d1_at_span(d.degree, d.knots, x, *span, table, table + d.degree + 1);
    return 0;
}

// Sums over the (pu + 1) x (pv + 1) control points of the two spans, a row
// at a time: A = sum Nu P and Au = sum Nu' P along the row, in H = 3
// coordinates, or 4 homogeneous ones for a rational net. weighted, when
// given, holds the net already multiplied by its weights (the cache's copy).
// DEGREE, when not 0, is both degrees known at compile time (the loops
// unroll; the sums are the same).
template <int H, bool D, int DEGREE = 0>
void psurface_sums(const Gco_psurface *ps, const double *weighted, int cu, int cv, const double *Nu,
                   const double *Nu1, const double *Nv, const double *Nv1, double *S, double *Su, double *Sv)
{
    // With DEGREE given, the template value replaces the stored degrees, so it must only be used
    // when both really equal it.
    const int pu = DEGREE > 0 ? DEGREE : ps->degree_u, pv = DEGREE > 0 ? DEGREE : ps->degree_v;
    // Su and Sv are cleared even without derivatives, so all three arrays must have room for H
    // values.
    for (int c = 0; c < H; ++c) S[c] = Su[c] = Sv[c] = 0.0;
    for (int j = 0; j <= pv; ++j) {
        // The cached net is one contiguous array, row after row, with 4 doubles per pole; the
        // surface's own net has a pointer per row. With 5 columns, cv + j = 3 and cu = 1, the
        // cached row starts at double 4 * (3 * 5 + 1) = 64. Both forms step by 4, so a plain net
        // also stores four doubles per point and its fourth is skipped.
        const bool premultiplied = H == 4 && weighted;
        const double *row = premultiplied ? weighted + 4 * (static_cast<std::ptrdiff_t>(cv + j) * ps->ncols + cu)
                                          : ps->rows[cv + j] + 4 * cu;
        double A[H] = {}, Au[H] = {};
        for (int i = 0; i <= pu; ++i) {
            const double *P = row + 4 * i;
            double hp[H];
            if (premultiplied) {
                for (int c = 0; c < H; ++c) hp[c] = P[c];
            } else if constexpr (H == 4) {
                // Stored coordinates are not multiplied by their weight, and the homogeneous sums
                // need them to be.
                const double w = P[3];
                hp[0] = P[0] * w;
                hp[1] = P[1] * w;
                hp[2] = P[2] * w;
                hp[3] = w;
            } else {
                hp[0] = P[0];
                hp[1] = P[1];
                hp[2] = P[2];
            }
            for (int c = 0; c < H; ++c) A[c] += Nu[i] * hp[c];
            if constexpr (D)
                for (int c = 0; c < H; ++c) Au[c] += Nu1[i] * hp[c];
        }
        // The row sums are combined across v here. Each derivative differentiates one factor only:
        // Su pairs the v values with the u-derivative row sum, Sv pairs the v derivatives with the
        // plain row sum.
        for (int c = 0; c < H; ++c) S[c] += Nv[j] * A[c];
        if constexpr (D)
            for (int c = 0; c < H; ++c) {
                Su[c] += Nv[j] * Au[c];
                Sv[c] += Nv1[j] * A[c];
            }
    }
}

// The sums for a net plain or rational, with or without derivatives.
template <int DEGREE>
void psurface_sums_by_kind(const Gco_psurface *ps, const double *weighted, bool rational, bool derivs, int cu, int cv,
                           const double *Nu, const double *Nu1, const double *Nv, const double *Nv1, double *S,
                           double *Su, double *Sv)
{
    // Turns the run-time flags into template arguments once per pair, so the inner loops carry no
    // test for them. A plain net passes no weighted copy.
    if (rational) {
        if (derivs)
            psurface_sums<4, true, DEGREE>(ps, weighted, cu, cv, Nu, Nu1, Nv, Nv1, S, Su, Sv);
        else
            psurface_sums<4, false, DEGREE>(ps, weighted, cu, cv, Nu, Nu1, Nv, Nv1, S, Su, Sv);
    } else {
        if (derivs)
            psurface_sums<3, true, DEGREE>(ps, nullptr, cu, cv, Nu, Nu1, Nv, Nv1, S, Su, Sv);
        else
            psurface_sums<3, false, DEGREE>(ps, nullptr, cu, cv, Nu, Nu1, Nv, Nv1, S, Su, Sv);
    }
}

// One routine for points and derivatives: reuse_fraction is the part of a
// direction's knot range within which its last basis is kept.
int psurface_eval(Gco_psurface *ps, int n, const double *uv, double *out, bool derivs, double reuse_fraction)
{
    // Returns 0, or -1 on refusal. A failure part way through leaves the pairs before it already
    // written to the output.
    if (!ps) return -1;
    if (ps->type != 'n' && ps->type != 's' && ps->type != 'z') {
        print_progress_error("  Unsupported surface\n");
        return -1;
    }
    // Type 'n' brings its own knots and cannot be evaluated without both arrays; the other two
    // types never read them.
    if (!psurface_well_formed(ps) || (ps->type == 'n' && (!ps->uknots || !ps->vknots))) return -1;
    const int pu = ps->degree_u, pv = ps->degree_v;
    // The knot count here is points + degree - 1, two fewer than the common points + degree + 1
    // convention. A cubic direction with 4 points has 6 knots. Stored and generated knots must
    // both follow this.
    const int mu = ps->ncols + pu - 1, mv = ps->nrows + pv - 1;
    // 's' and 'z' surfaces are evaluated on uniform knots made for the call.
    Work_array<BSPLINE_STACK_KNOTS> generated_u(ps->type == 'n' ? 0 : mu);
    Work_array<BSPLINE_STACK_KNOTS> generated_v(ps->type == 'n' ? 0 : mv);
    const double *U = ps->uknots, *V = ps->vknots;
    if (ps->type != 'n') {
        // A null buffer means the working storage could not be obtained.
        if (!generated_u.data || !generated_v.data) return -1;
        make_uniform_knots(pu, mu, generated_u.data);
        make_uniform_knots(pv, mv, generated_v.data);
        U = generated_u.data;
        V = generated_v.data;
    }
    // The range runs from the first knot to the last; wrapping, the reuse tolerance and the error
    // messages all use it.
    const Psurface_direction du{U, mu, pu, ps->uclosed, U[0], U[mu - 1]};
    const Psurface_direction dv{V, mv, pv, ps->vclosed, V[0], V[mv - 1]};
    // Scaling by the range makes reuse independent of parameter units: a fraction of 1e-7 over a
    // range of 0 to 10 gives a tolerance of 1e-6.
    const double tol_u = reuse_fraction * (du.hi - du.lo), tol_v = reuse_fraction * (dv.hi - dv.lo);
    const int nd = derivs ? 1 : 0;
    // Room for values and first derivatives is taken even when only points are wanted; the second
    // half is then never read.
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 2> Nu(static_cast<std::size_t>(2) * (pu + 1));
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 2> Nv(static_cast<std::size_t>(2) * (pv + 1));
    if (!Nu.data || !Nv.data) return -1;
    const double *Nu1 = Nu.data + (pu + 1), *Nv1 = Nv.data + (pv + 1);
    // The span hint is shared between calls and counts only if the last successful evaluation was
    // of this same surface. Otherwise the search starts from -1, meaning no hint.
    const bool same = geometry_state.psurface_span_hint.surface == ps;
    int cu = same ? geometry_state.psurface_span_hint.cu : -1, cv = same ? geometry_state.psurface_span_hint.cv : -1;
    double last_u = 0.0, last_v = 0.0;
    const bool rational = ps->rational != 0;
    // Without a cached copy this stays null and psurface_sums multiplies by the weights as it
    // goes, so the cache affects cost only, provided it matches the current net.
    const double *weighted = rational && ps->segment_data ? ps->segment_data->weighted_poles : nullptr;
    const bool bicubic = pu == 3 && pv == 3;
    for (int k = 0; k < n; ++k) {
        double u = uv[2 * k], v = uv[2 * k + 1];
        // Wrapping comes before the reuse test, so two parameters a whole period apart compare as
        // equal and share a basis.
        if (du.closed == 1) wrap_periodic_param(u, du.lo, du.hi, &u);
        if (dv.closed == 1) wrap_periodic_param(v, dv.lo, dv.hi, &v);
        // The comparison is with the parameter the basis was computed at, not with the previous
        // pair, so small steps cannot drift. With a tolerance of 1e-6, after 2.0 the value
        // 2.0000006 reuses the basis, but 2.0000012 is recomputed. The first pair has no basis to
        // reuse. Grid-ordered input gains most, since one direction stays constant along a line.
        if (k == 0 || std::fabs(u - last_u) > tol_u) {
            if (direction_basis(du, u, nd, Nu.data, &cu) != 0) {
                // The span may be unusable after a refusal, so the shared hint is dropped rather
                // than carried into the next call.
                geometry_state.psurface_span_hint.surface = nullptr;
                print_progress_error("  Failure to evaluate u basis values for u = %f, v = %f on nsurface\n", u, v);
                print_progress_error("  u limits for surface are %f, %f\n", du.lo, du.hi);
                return -1;
            }
            last_u = u;
        }
        if (k == 0 || std::fabs(v - last_v) > tol_v) {
            if (direction_basis(dv, v, nd, Nv.data, &cv) != 0) {
                geometry_state.psurface_span_hint.surface = nullptr;
                print_progress_error("  Failure to evaluate v basis values for v = %f, u= %f on nsurface\n", v, u);
                print_progress_error("  v limits for surface are %f, %f\n", dv.lo, dv.hi);
                return -1;
            }
            last_v = v;
        }
        // Four entries serve both cases; a plain net fills only the first three.
        double S[4] = {}, Su[4] = {}, Sv[4] = {};
        if (bicubic)
            psurface_sums_by_kind<3>(ps, weighted, rational, derivs, cu, cv, Nu.data, Nu1, Nv.data, Nv1, S, Su, Sv);
        else
            psurface_sums_by_kind<0>(ps, weighted, rational, derivs, cu, cv, Nu.data, Nu1, Nv.data, Nv1, S, Su, Sv);
        double *o = out + k * stride_of(derivs);
        if (rational) {
            // Quotient rule: point = S / W, d = (S' - W' point) / W.
            const double W = S[3];
            for (int c = 0; c < 3; ++c) {
                // With S = 6, Su = 5, W = 2 and W' = 1, the point is 3 and the derivative is (5 -
                // 1 * 3) / 2 = 1.
                const double point = S[c] / W;
                o[c] = point;
                if (derivs) {
                    o[3 + c] = (Su[c] - Su[3] * point) / W;
                    o[6 + c] = (Sv[c] - Sv[3] * point) / W;
                }
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                o[c] = S[c];
                if (derivs) {
                    o[3 + c] = Su[c];
                    o[6 + c] = Sv[c];
                }
            }
        }
        // The origin is a plain offset, so it is added after the division by the weight;
        // derivatives do not change with it.
        for (int c = 0; c < 3; ++c) o[c] += ps->origin[c];
    }
    // Reached only when every pair succeeded, so the stored spans belong to the last bases
    // computed.
    geometry_state.psurface_span_hint = {ps, cu, cv};
    return 0;
}

// ---- generator curves -----------------------------------------------------------------------

// Pairs per block of generator evaluation: the parameters and curve results
// of a block live on the stack.
constexpr int EVAL_BLOCK_PAIRS = 64;

// The two failures are kept apart because the surface routines print a message for an unsupported
// generator but return quietly when a supported curve fails.
enum Curve_result { CURVE_OK = 0, CURVE_FAILED = -1, CURVE_UNSUPPORTED = -2 };

// The generator's curve at n parameters: 3 doubles each, or 6 with the first
// derivative. Conics, strings and pcurves only.
int eval_generator_curve(const Gco_generator *g, int n, const double *params, int normalise, bool derivs,
                         double *out)
{
    // A missing generator or curve counts as unsupported, so callers need no null checks of their
    // own and still report it.
    if (!g || !g->curve) return CURVE_UNSUPPORTED;
    int status;
    switch (g->gen_type) {
    // The generator type decides what the untyped curve pointer is cast to, so the two must agree.
    // The normalise flag is passed on unchanged: 0 from the tabulated cylinder and the surface of
    // revolution, 1 from the ruled surface.
    case GCO_CONIC: {
        Gco_conic *c = static_cast<Gco_conic *>(g->curve);
        status = derivs ? eval_conic_derivs(c, n, params, normalise, out) : eval_conic_points(c, n, params, normalise, out);
        break;
    }
    case GCO_STRING: {
        Gco_string *s = static_cast<Gco_string *>(g->curve);
        status = derivs ? eval_string_derivs(s, n, params, normalise, out)
                        : eval_string_points(s, n, params, normalise, out);
        break;
    }
    case GCO_PCURVE: {
        Gco_pcurve *p = static_cast<Gco_pcurve *>(g->curve);
        status = derivs ? eval_pcurve_derivs_by_kind(p, n, params, normalise, out)
                        : eval_pcurve_points(p, n, params, normalise, out);
        break;
    }
    default: return CURVE_UNSUPPORTED;
    }
    // A curve that could not be evaluated leaves its output unwritten; the
    // surface must not pass that on as points.
    return status == 0 ? CURVE_OK : CURVE_FAILED;
}

// The two points of a one-section two-point string, or false.
bool string_line(const Gco_string *s, const double **p0, const double **p1)
{
    // On success the results point into the string's own storage, where points are packed three
    // doubles apart. On false they are left unset and must not be read.
    if (!s || s->nsections != 1 || !s->sections || s->sections[0].npoints != 2 || !s->sections[0].points) return false;
    *p0 = s->sections[0].points;
    *p1 = s->sections[0].points + 3;
    return true;
}

// Accepts a null string and reports zeros for whatever cannot be read. The format must take
// exactly two integers.
void report_line_definition(const char *format, const Gco_string *s)
{
    const int nsegs = s ? s->nsections : 0;
    const int nlocs = (s && s->nsections > 0 && s->sections) ? s->sections[0].npoints : 0;
    print_progress_error(format, nsegs, nlocs);
}

inline void cross3(const double *a, const double *b, double *out) { vec3_cross(a, b, out); }
inline double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---- tabulated cylinder -------------------------------------------------------------------------

int tcylinder_eval(Gco_tcylinder *tc, int n, const double *uv, double *out, bool derivs)
{
    // The surface is the generator curve translated along a straight directrix: u runs along the
    // curve, v along the line.
    if (!tc) return -1;
    // The directrix must be a line: a string of one section of two points.
    const Gco_string *line = (tc->directrix && tc->directrix->gen_type == GCO_STRING)
                                 ? static_cast<const Gco_string *>(tc->directrix->curve)
                                 : nullptr;
    const double *D0, *D1;
    // A null line, from a missing directrix or one that is not a string, is refused here too and
    // reported as 0 segments and 0 points.
    if (!string_line(line, &D0, &D1)) {
        report_line_definition("  Tcyl unsupported directrix definition nsegs %d nlocs %d\n", line);
        return -1;
    }
    const double D[3] = {D1[0] - D0[0], D1[1] - D0[1], D1[2] - D0[2]};
    // v is given in the surface's bounds, not from 0 to 1. With bounds 2 and 6, v = 3 gives s =
    // 0.25, and the v derivative is D / 4 by the chain rule.
    const double span = tc->high_bound - tc->low_bound;
    // Curve results and surface output have different strides: 3 and 3 for points, 6 and 9 with
    // derivatives.
    const int cs = derivs ? 6 : 3, os = stride_of(derivs);
    double params[EVAL_BLOCK_PAIRS], curve[EVAL_BLOCK_PAIRS * 6];
    // Blocks keep the stack buffers at a fixed size for any n: 150 pairs are done as 64, 64 and
    // 22. With n = 0 nothing is evaluated and the generator is never checked.
    for (int start = 0; start < n; start += EVAL_BLOCK_PAIRS) {
        const int count = n - start < EVAL_BLOCK_PAIRS ? n - start : EVAL_BLOCK_PAIRS;
        for (int k = 0; k < count; ++k) params[k] = uv[2 * (start + k)];
        const int status = eval_generator_curve(tc->generator, count, params, 0, derivs, curve);
        if (status == CURVE_UNSUPPORTED) {
            print_progress_error("  Unsupported Tcylinder generator\n");
            return -1;
        }
        // Output from earlier blocks stays written, so callers must go by the return value.
        if (status != CURVE_OK) return -1;
        for (int k = 0; k < count; ++k) {
            const double v = uv[2 * (start + k) + 1];
            const double s = (v - tc->low_bound) / span;
            const double *G = curve + k * cs;
            double *o = out + (start + k) * os;
            for (int c = 0; c < 3; ++c) {
                // The directrix start is added as well as the travel along it, so at the low bound
                // the surface is the generator displaced by D0, not the generator itself.
                o[c] = G[c] + D0[c] + s * D[c];
                if (derivs) {
                    // The line does not depend on u, so the u derivative is just the curve's own.
                    o[3 + c] = G[3 + c];
                    o[6 + c] = D[c] / span;
                }
            }
        }
    }
    return 0;
}

// ---- surface of revolution ------------------------------------------------------------------------

int srevolution_eval(Gco_srevolution *sr, int n, const double *uv, double *out, bool derivs)
{
    if (!sr) return -1;
    const double *P0, *P1;
    double a[3];
    // P0 and P1 are set only if this succeeds; every later use sits behind the axis_ok test.
    bool axis_ok = string_line(sr->axis, &P0, &P1);
    if (axis_ok) {
        a[0] = P1[0] - P0[0];
        a[1] = P1[1] - P0[1];
        a[2] = P1[2] - P0[2];
        // A zero-length axis has no direction to turn about.
        const double len = vec3_length(a);
        axis_ok = len > 0.0;
        if (axis_ok)
            for (double &x : a) x /= len;
    }
    if (!axis_ok) {
        // A zero-length axis also ends here and is reported as 1 segment and 2 points, the same
        // counts as a good axis.
        report_line_definition("  Srev unsupported axis definition nsegs %d nlocs %d\n", sr->axis);
        return -1;
    }
    const int cs = derivs ? 6 : 3, os = stride_of(derivs);
    double params[EVAL_BLOCK_PAIRS], curve[EVAL_BLOCK_PAIRS * 6];
    for (int start = 0; start < n; start += EVAL_BLOCK_PAIRS) {
        const int count = n - start < EVAL_BLOCK_PAIRS ? n - start : EVAL_BLOCK_PAIRS;
        for (int k = 0; k < count; ++k) params[k] = uv[2 * (start + k)];
        const int status = eval_generator_curve(sr->generator, count, params, 0, derivs, curve);
        if (status == CURVE_UNSUPPORTED) {
            print_progress_error("  Unsupported Srevolution generator\n");
            return -1;
        }
        if (status != CURVE_OK) return -1;
        for (int k = 0; k < count; ++k) {
            // The angle is taken directly in radians, without being checked against any bounds.
            const double v = uv[2 * (start + k) + 1];
            const double cv = std::cos(v), sv = std::sin(v);
            const double *g = curve + k * cs;
            // Rodrigues' rotation of the generator point about the axis line:
            // its axial part stays, its radial part r turns by v.
            const double w[3] = {g[0] - P0[0], g[1] - P0[1], g[2] - P0[2]};
            // D is the signed distance along the axis from P0, which works only because a has unit
            // length. For the z axis through the origin, point (2, 0, 5) and v = pi/2: D = 5, r =
            // (2, 0, 0), a x r = (0, 2, 0), and the result is (0, 2, 5).
            const double D = dot3(w, a);
            const double r[3] = {w[0] - D * a[0], w[1] - D * a[1], w[2] - D * a[2]};
            double axr[3];
            cross3(a, r, axr);
            double *o = out + (start + k) * os;
            for (int c = 0; c < 3; ++c) o[c] = P0[c] + D * a[c] + cv * r[c] + sv * axr[c];
            if (!derivs) continue;
            const double *gd = g + 3;
            // A derivative is a direction, so P0 is not subtracted; otherwise it is split and
            // turned just as the point was.
            const double I = dot3(gd, a);
            const double gr[3] = {gd[0] - I * a[0], gd[1] - I * a[1], gd[2] - I * a[2]};
            double axgr[3];
            cross3(a, gr, axgr);
            for (int c = 0; c < 3; ++c) {
                o[3 + c] = I * a[c] + cv * gr[c] + sv * axgr[c];
                // The axial part does not change with v, so only the turning part contributes. Its
                // length is the distance from the axis, so it vanishes for a generator point on
                // the axis.
                o[6 + c] = cv * axr[c] - sv * r[c];
            }
        }
    }
    return 0;
}

// ---- ruled surface -----------------------------------------------------------------------------------

int rsurface_eval(Gco_rsurface *rs, int n, const double *uv, double *out, bool derivs)
{
    if (!rs) return -1;
    // A missing generator array becomes two null generators, which eval_generator_curve reports as
    // unsupported.
    const Gco_generator *g1 = rs->generators ? rs->generators[0] : nullptr;
    const Gco_generator *g2 = rs->generators ? rs->generators[1] : nullptr;
    const int cs = derivs ? 6 : 3, os = stride_of(derivs);
    double params[EVAL_BLOCK_PAIRS], c1[EVAL_BLOCK_PAIRS * 6], c2[EVAL_BLOCK_PAIRS * 6];
    for (int start = 0; start < n; start += EVAL_BLOCK_PAIRS) {
        const int count = n - start < EVAL_BLOCK_PAIRS ? n - start : EVAL_BLOCK_PAIRS;
        // Curve 1 runs backwards when its start is joined to curve 2's end.
        for (int k = 0; k < count; ++k) {
            const double u = uv[2 * (start + k)];
            // Reversal as 1 - u relies on both curves being evaluated with normalised parameters.
            // For u = 0.25, curve 1 is taken at 0.75 while curve 2 stays at 0.25.
            params[k] = rs->jdir == 1 ? 1.0 - u : u;
        }
        const int status1 = eval_generator_curve(g1, count, params, 1, derivs, c1);
        // Starts as unsupported so the value is defined when the second curve is skipped. If the
        // first curve is supported but fails, the second is still tried, so an unsupported second
        // generator still gets its message.
        int status2 = CURVE_UNSUPPORTED;
        if (status1 != CURVE_UNSUPPORTED) {
            // The buffer may hold reversed parameters from curve 1, so it is refilled before curve
            // 2 reads it.
            for (int k = 0; k < count; ++k) params[k] = uv[2 * (start + k)];
            status2 = eval_generator_curve(g2, count, params, 1, derivs, c2);
        }
        if (status1 == CURVE_UNSUPPORTED || status2 == CURVE_UNSUPPORTED) {
            print_progress_error("  Unsupported Rsurface generator\n");
            return -1;
        }
        if (status1 != CURVE_OK || status2 != CURVE_OK) return -1;
        for (int k = 0; k < count; ++k) {
            const double v = uv[2 * (start + k) + 1];
            const double *A = c1 + k * cs, *B = c2 + k * cs;
            double *o = out + (start + k) * os;
            for (int c = 0; c < 3; ++c) {
                // v = 0 gives curve 1 and v = 1 gives curve 2; values outside that range
                // extrapolate along the ruling.
                o[c] = A[c] + v * (B[c] - A[c]);
                if (derivs) {
                    // The curves' own derivatives, as their evaluators give them.
                    o[3 + c] = A[3 + c] + v * (B[3 + c] - A[3 + c]);
                    o[6 + c] = B[c] - A[c];
                }
            }
        }
    }
    return 0;
}

// ---- plane and analytic surfaces ------------------------------------------------------------------------

int plane_eval(Gco_plane *pl, int n, const double *uv, double *out, bool derivs)
{
    // The stored vectors are used at their stored length, so u and v count multiples of them and
    // the derivatives are the vectors themselves, equal at every point.
    if (!pl) return -1;
    const int os = stride_of(derivs);
    for (int k = 0; k < n; ++k) {
        const double u = uv[2 * k], v = uv[2 * k + 1];
        double *o = out + k * os;
        for (int c = 0; c < 3; ++c) {
            o[c] = pl->org[c] + u * pl->uvec[c] + v * pl->vvec[c];
            if (derivs) {
                o[3 + c] = pl->uvec[c];
                o[6 + c] = pl->vvec[c];
            }
        }
    }
    return 0;
}

// The frame of an analytic surface: C the centre line point, R the
// reference axis, V the axis as stored, W = unit(V x R).
struct Analytic_frame {
    // These point into the entity, so a frame must not outlive it; only W is computed and held
    // here.
    const double *C, *R, *V;
    double W[3];
};

// Fails when no unit vector can be formed from V x R, as with parallel axes. V and R themselves
// are not normalised, so the shapes take their scale along those axes as stored.
bool make_frame(const double *C, const double *R, const double *V, Analytic_frame *f)
{
    f->C = C;
    f->R = R;
    f->V = V;
    return vec3_unit_cross(V, R, f->W, 1e-6) == 0;
}

// The shapes by their radial distance from the axis rho(u), axial offset
// h(u) and the derivatives of both: point = C + h V + rho (cos v R + sin v W).
enum Analytic_shape { SHAPE_CYLINDER, SHAPE_CONE, SHAPE_SPHERE, SHAPE_TORUS };

// What r1 and r2 mean depends on the shape: the cylinder and sphere ignore r2, the cone takes it
// as its half angle in radians, and the torus as its minor radius.
int analytic_eval(const Analytic_frame &f, Analytic_shape shape, double r1, double r2, int n, const double *uv,
                  double *out, bool derivs)
{
    const int os = stride_of(derivs);
    const double sa = shape == SHAPE_CONE ? std::sin(r2) : 0.0, ca = shape == SHAPE_CONE ? std::cos(r2) : 0.0;
    for (int k = 0; k < n; ++k) {
        const double u = uv[2 * k], v = uv[2 * k + 1];
        double rho, h, drho, dh;
        switch (shape) {
        case SHAPE_CYLINDER: rho = r1; h = u; drho = 0.0; dh = 1.0; break;
        // u is the distance along the slanted side, with r1 the radius at u = 0. With r1 = 1, a 30
        // degree angle and u = 2, rho = 1 + 2 * 0.5 = 2 and h is about 1.732.
        case SHAPE_CONE: rho = r1 + u * sa; h = u * ca; drho = sa; dh = ca; break;
        // u acts as a latitude: 0 is the equator, and pi/2 is a pole, where rho and with it the v
        // derivative shrink to zero.
        case SHAPE_SPHERE:
            rho = r1 * std::cos(u); h = r1 * std::sin(u);
            drho = -r1 * std::sin(u); dh = r1 * std::cos(u);
            break;
        // With r1 = 5 and r2 = 2, u = 0 gives the outer radius 7 and u = pi the inner radius 3,
        // both at h = 0.
        default:  // torus: r1 major, r2 minor radius
            rho = r1 + r2 * std::cos(u); h = r2 * std::sin(u);
            drho = -r2 * std::sin(u); dh = r2 * std::cos(u);
            break;
        }
        const double cv = std::cos(v), sv = std::sin(v);
        double *o = out + k * os;
        for (int c = 0; c < 3; ++c) {
            // The direction from the axis at angle v: R at v = 0 and W at v = pi/2.
            const double radial = cv * f.R[c] + sv * f.W[c];
            o[c] = f.C[c] + h * f.V[c] + rho * radial;
            if (derivs) {
                o[3 + c] = dh * f.V[c] + drho * radial;
                o[6 + c] = rho * (cv * f.W[c] - sv * f.R[c]);
            }
        }
    }
    return 0;
}

// Spheres share the cylinder's record type, so the shape argument, not the record, tells them
// apart.
int cylinder_eval(Gco_cylinder *cy, Analytic_shape shape, int n, const double *uv, double *out, bool derivs)
{
    Analytic_frame f;
    // The null test must come first, because the frame arguments read the entity's fields.
    if (!cy || !make_frame(cy->centre_point, cy->ref_axis, cy->centre_vector, &f)) return -1;
    return analytic_eval(f, shape, cy->radius, 0.0, n, uv, out, derivs);
}

int cone_eval(Gco_cone *co, int n, const double *uv, double *out, bool derivs)
{
    Analytic_frame f;
    if (!co || !make_frame(co->centre_point, co->ref_axis, co->centre_vector, &f)) return -1;
    return analytic_eval(f, SHAPE_CONE, co->radius, co->cone_angle, n, uv, out, derivs);
}

int torus_eval(Gco_torus *to, int n, const double *uv, double *out, bool derivs)
{
    Analytic_frame f;
    if (!to || !make_frame(to->centre_point, to->ref_axis, to->centre_vector, &f)) return -1;
    return analytic_eval(f, SHAPE_TORUS, to->major_radius, to->minor_radius, n, uv, out, derivs);
}

// ---- dispatch ---------------------------------------------------------------------------------------------

int surface_eval(Gco_data *gco_data, int id, int n, const double *uv, double *out, bool derivs)
{
    // Negative ids are refused; keeping the id within the table is up to the caller.
    if (!gco_data || id < 0) return -1;
    const Gco_data &record = gco_data[id];
    if (!record.header || !record.entity) return -1;
    void *e = record.entity;
    // The type in the header decides the cast of the entity pointer, so a record whose two parts
    // disagree would be read as the wrong structure.
    switch (record.header->entity_type) {
    case GCO_PSURFACE:
        // Goes through the public evaluators because they choose the basis reuse fraction, which
        // keeps both routes to a psurface identical.
        return derivs ? eval_psurface_derivs(static_cast<Gco_psurface *>(e), n, uv, out)
                      : eval_psurface_points(static_cast<Gco_psurface *>(e), n, uv, out);
    case GCO_TCYLINDER: return tcylinder_eval(static_cast<Gco_tcylinder *>(e), n, uv, out, derivs);
    case GCO_SREVOLUTION: return srevolution_eval(static_cast<Gco_srevolution *>(e), n, uv, out, derivs);
    case GCO_RSURFACE: return rsurface_eval(static_cast<Gco_rsurface *>(e), n, uv, out, derivs);
    case GCO_PLANE: return plane_eval(static_cast<Gco_plane *>(e), n, uv, out, derivs);
    case GCO_CYLINDER: return cylinder_eval(static_cast<Gco_cylinder *>(e), SHAPE_CYLINDER, n, uv, out, derivs);
    case GCO_CONE: return cone_eval(static_cast<Gco_cone *>(e), n, uv, out, derivs);
    case GCO_SPHERE: return cylinder_eval(static_cast<Gco_cylinder *>(e), SHAPE_SPHERE, n, uv, out, derivs);
    case GCO_TORUS: return torus_eval(static_cast<Gco_torus *>(e), n, uv, out, derivs);
    // An unknown type is refused without a message.
    default: return -1;
    }
}

}  // namespace

// Needs room for 3 * n doubles; the input holds n interleaved u, v pairs.
int eval_surface_points(Gco_data *gco_data, int id, int n, const double *uv, double *out)
{
    return surface_eval(gco_data, id, n, uv, out, false);
}

// Needs room for 9 * n doubles: for each pair the point, then the u derivative, then the v
// derivative.
int eval_surface_derivs(Gco_data *gco_data, int id, int n, const double *uv, double *out)
{
    return surface_eval(gco_data, id, n, uv, out, true);
}

// The reuse fraction is tighter than for derivatives: over a range of 100, bases are shared within
// 1e-7 here and within 1e-5 there.
int eval_psurface_points(Gco_psurface *psurface, int n, const double *uv, double *out)
{
    return psurface_eval(psurface, n, uv, out, false, 1e-9);
}

// Because of the looser reuse fraction, points written here can differ very slightly from those of
// eval_psurface_points when parameters nearly coincide.
int eval_psurface_derivs(Gco_psurface *psurface, int n, const double *uv, double *out)
{
    return psurface_eval(psurface, n, uv, out, true, 1e-7);
}

// u is the generator's own parameter, not a normalised one, and v lies on the scale of the
// surface's bounds.
int eval_tcylinder_points(Gco_tcylinder *tcylinder, int n, const double *uv, double *out)
{
    return tcylinder_eval(tcylinder, n, uv, out, false);
}

int eval_tcylinder_derivs(Gco_tcylinder *tcylinder, int n, const double *uv, double *out)
{
    return tcylinder_eval(tcylinder, n, uv, out, true);
}

// u is the generator's own parameter and v the angle about the axis.
int eval_srevolution_points(Gco_srevolution *srevolution, int n, const double *uv, double *out)
{
    return srevolution_eval(srevolution, n, uv, out, false);
}

int eval_srevolution_derivs(Gco_srevolution *srevolution, int n, const double *uv, double *out)
{
    return srevolution_eval(srevolution, n, uv, out, true);
}

// u is normalised for both curves, unlike the other generated surfaces.
int eval_rsurface_points(Gco_rsurface *rsurface, int n, const double *uv, double *out)
{
    return rsurface_eval(rsurface, n, uv, out, false);
}

int eval_rsurface_derivs(Gco_rsurface *rsurface, int n, const double *uv, double *out)
{
    return rsurface_eval(rsurface, n, uv, out, true);
}

int eval_plane_points(Gco_plane *plane, int n, const double *uv, double *out)
{
    return plane_eval(plane, n, uv, out, false);
}

int eval_plane_derivs(Gco_plane *plane, int n, const double *uv, double *out)
{
    return plane_eval(plane, n, uv, out, true);
}

// u is the offset along the axis vector and v the angle in radians.
int eval_cylinder_points(Gco_cylinder *cylinder, int n, const double *uv, double *out)
{
    return cylinder_eval(cylinder, SHAPE_CYLINDER, n, uv, out, false);
}

int eval_cylinder_derivs(Gco_cylinder *cylinder, int n, const double *uv, double *out)
{
    return cylinder_eval(cylinder, SHAPE_CYLINDER, n, uv, out, true);
}

int eval_cone_points(Gco_cone *cone, int n, const double *uv, double *out)
{
    return cone_eval(cone, n, uv, out, false);
}

int eval_cone_derivs(Gco_cone *cone, int n, const double *uv, double *out)
{
    return cone_eval(cone, n, uv, out, true);
}

// Takes a cylinder record, whose centre point and radius serve as the sphere's.
int eval_sphere_points(Gco_cylinder *sphere, int n, const double *uv, double *out)
{
    return cylinder_eval(sphere, SHAPE_SPHERE, n, uv, out, false);
}

int eval_sphere_derivs(Gco_cylinder *sphere, int n, const double *uv, double *out)
{
    return cylinder_eval(sphere, SHAPE_SPHERE, n, uv, out, true);
}

// u turns around the tube and v around the main axis, both in radians.
int eval_torus_points(Gco_torus *torus, int n, const double *uv, double *out)
{
    return torus_eval(torus, n, uv, out, false);
}

int eval_torus_derivs(Gco_torus *torus, int n, const double *uv, double *out)
{
    return torus_eval(torus, n, uv, out, true);
}
