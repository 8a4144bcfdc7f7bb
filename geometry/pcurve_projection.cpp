// Projection of a point onto a pcurve: the coarse search over the samples of
// the pcurve's evaluation cache, the safeguarded root search on
// f(t) = (P - C(t)) . C'(t) that refines it, the wrap of parameters of
// closed trimmed curves, and the projection from a guessed parameter that
// the close-approach search uses. Evaluation inside the searches goes
// through one knot span at a time with the previous span as the hint, on
// the entity's own control point records: a projection allocates nothing
// unless the cached samples bracket nothing and must be refined.
#include "geometry/curve_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/bspline_core.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"
#include "geometry/work_array.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using surface_query::dot3;
using surface_query::finite3;
using surface_query::dist2;
using surface_query::copy3;

constexpr int POINT_STRIDE = 4;

// (P - S) . S' of a point-and-derivative record.
inline double foot_product(const double *P, const double *sample)
{
    const double d[3] = {P[0] - sample[0], P[1] - sample[1], P[2] - sample[2]};
    return dot3(d, sample + 3);
}

// ---- span evaluation ------------------------------------------------------------------------------

// Point and first derivative of a pcurve at one parameter at a time, on its
// stored knots (generated uniform knots for a curve without them), with the
// span of the previous call as the hint. Parameters are accepted up to twice
// the knot range beyond either end, where the end spans' polynomials go on.
class Span_eval {
public:
    explicit Span_eval(Gco_pcurve *pc)
        : pc_(pc), generated_(needs_generated(pc) ? knot_count(pc) : 0),
          table_(pc && pc->degree > 0 ? 2 * (pc->degree + 1) : 0)
    {
        if (!pc || !pc->points || pc->degree < 1 || pc->npoints < pc->degree + 1 || !table_.data) return;
        p_ = pc->degree;
        m_ = knot_count(pc);
        if (pc->knots) {
            K_ = pc->knots;
        } else {
            if (!generated_.data || make_uniform_knots(p_, m_, generated_.data) != 0) return;
            K_ = generated_.data;
        }
        first_ = K_[0];
        last_ = K_[m_ - 1];
        ok_ = last_ > first_;
    }

    bool ok() const { return ok_; }
    int degree() const { return p_; }
    int count() const { return m_; }
    const double *knots() const { return K_; }
    double first() const { return first_; }
    double last() const { return last_; }

    // out: point then derivative; the origin is added when with_origin.
    int eval(double t, double *out, bool with_origin)
    {
        const double range = last_ - first_;
        if (!ok_ || !(t > first_ - 2.0 * range && t < last_ + 2.0 * range)) return -1;
        find_knot_span(m_, p_, K_, t, &span_);
        eval_basis_derivs_at_span(p_, K_, t, 1, span_, table_.data);
        bspline_combine_span(pc_->points, POINT_STRIDE, pc_->points + 3, POINT_STRIDE, p_, pc_->rational, 3, 1,
                             table_.data, 2, span_, with_origin ? pc_->origin : nullptr, out);
        return 0;
    }

private:
    static int knot_count(const Gco_pcurve *pc) { return pc->degree + pc->npoints - 1; }
    static bool needs_generated(const Gco_pcurve *pc)
    {
        return pc && !pc->knots && pc->degree > 0 && pc->npoints > pc->degree;
    }

    Gco_pcurve *pc_;
    Work_array<BSPLINE_STACK_KNOTS> generated_;
    Work_array<2 * (BSPLINE_STACK_DEGREE + 1)> table_;
    const double *K_ = nullptr;
    int p_ = 0, m_ = 0, span_ = -1;
    double first_ = 0.0, last_ = 0.0;
    bool ok_ = false;
};

// ---- coarse search ----------------------------------------------------------------------------------

struct Coarse {
    double foot[3];
    double param;
    double dist2;    // squared distance of the best so far (DBL_MAX: none)
    int segment;     // -1 none, 0 or n final, 1 .. n - 1 the interval to refine
};

// The sample's foot moved along its tangent to where the tangent is
// perpendicular to P - foot; kept on the sample when the tangent is too
// short to trust.
void extrapolate_sample(const double *S, double p, double f, bool keep, double *foot, double *param)
{
    const double tt = dot3(S + 3, S + 3);
    if (keep || tt <= 0.0) {
        copy3(S, foot);
        *param = p;
        return;
    }
    const double k = f / tt;
    for (int i = 0; i < 3; ++i) foot[i] = S[i] + k * S[3 + i];
    *param = p + k;
}

// The start and end samples are not extrapolated along a tangent below 1e-6
// that is not longer than the tangent product itself.
bool keep_end_sample(const double *S, double f)
{
    const double tt = dot3(S + 3, S + 3);
    return tt < 1e-6 && !(tt > std::fabs(f));
}

void set_final(Coarse &c, const double *P, const double *foot, double param, int segment)
{
    copy3(foot, c.foot);
    c.param = param;
    c.dist2 = dist2(P, foot);
    c.segment = segment;
}

// How far the curve of the sample interval i - 1 .. i may stray from its
// chord: the distance of the end tangents' intersection from the chord
// (0 when the tangents are parallel).
double tangent_deviation(const double *S, int i)
{
    const double *A = S + 6 * (i - 1), *B = S + 6 * i;
    double t0, t1, X[3];
    if (intersect_lines(A, A + 3, B, B + 3, &t0, &t1, X) != 1) return 0.0;
    double f[3], t, d;
    project_point_to_line(A, B, X, 3, f, &t, &d);
    return d;
}

// The chord of interval i - 1 .. i: raw line fraction, clamped foot and
// squared distance to the segment.
void measure_chord(const double *S, int i, const double *P, double *fraction, double *foot, double *d2)
{
    double d;
    project_point_to_line(S + 6 * (i - 1), S + 6 * i, P, 3, foot, fraction, &d);
    if (*fraction < 0.0 || *fraction > 1.0) {
        double t;
        project_point_to_segment(S + 6 * (i - 1), S + 6 * i, P, 3, foot, &t, &d);
    }
    *d2 = d * d;
}

// ---- runs of chords passed over ----------------------------------------------------------------

// Chords per run: a query tests a run once for this many chords.
constexpr int CHORD_RUN = 6;

// What a query needs to know of a run of chords (samples a .. e) to pass
// over it. With X the centre of the box of its samples, for any P and
// v = P - X: the samples lie within a ball of radius r about X; a sample's
// tangent product f = (P - S) . T = v . M + (X - S) . T + v . (T - M) lies
// within |v| times the spread of the tangents about a mean M of
// v . M + (X - S) . T; and likewise (P - S_i) . (S_i - S_i-1), the test of
// whether P lies beyond the end of chord i, with the chord vectors about
// their mean A.
enum Run_field {
    RUN_CENTRE = 0,    // 3: X
    RUN_RADIUS = 3,    // r
    RUN_TANGENT = 4,   // 3: M
    RUN_G_LO = 7,      // least (X - S) . T
    RUN_G_HI = 8,      // greatest (X - S) . T
    RUN_T_SPREAD2 = 9, // greatest |T - M|^2
    RUN_CHORD = 10,    // 3: A
    RUN_H_LO = 13,     // least (X - S_i) . (S_i - S_i-1)
    RUN_A_SPREAD2 = 14, // greatest |S_i - S_i-1 - A|^2
    RUN_SCALE = 15,    // 1 + |X| + r: the size that rounding errors scale with
    RUN_T_MAX = 16,    // greatest |T|
    RUN_A_MAX = 17,    // greatest |S_i - S_i-1|
    RUN_SIZE = 18
};

// The bounds of one run, samples a .. e.
void make_chord_run(const double *S, int a, int e, double *run)
{
    double lo[3], hi[3];
    copy3(S + 6 * a, lo);
    copy3(S + 6 * a, hi);
    double *X = run + RUN_CENTRE, *M = run + RUN_TANGENT, *A = run + RUN_CHORD;
    for (int i = 0; i < 3; ++i) M[i] = A[i] = 0.0;
    for (int j = a; j <= e; ++j)
        for (int i = 0; i < 3; ++i) {
            const double x = S[6 * j + i];
            lo[i] = std::fmin(lo[i], x);
            hi[i] = std::fmax(hi[i], x);
            M[i] += S[6 * j + 3 + i] / (e - a + 1);
            if (j > a) A[i] += (x - S[6 * (j - 1) + i]) / (e - a);
        }
    double size = 0.0;
    for (int i = 0; i < 3; ++i) {
        X[i] = 0.5 * (lo[i] + hi[i]);
        size = std::fmax(size, std::fabs(X[i]));
    }
    double r = 0.0, g_lo = DBL_MAX, g_hi = -DBL_MAX, t_spread = 0.0, t_max = 0.0;
    double h_lo = DBL_MAX, a_spread = 0.0, a_max = 0.0;
    for (int j = a; j <= e; ++j) {
        const double *Sj = S + 6 * j, *T = Sj + 3;
        const double xs[3] = {X[0] - Sj[0], X[1] - Sj[1], X[2] - Sj[2]};
        const double tm[3] = {T[0] - M[0], T[1] - M[1], T[2] - M[2]};
        r = std::fmax(r, std::sqrt(dot3(xs, xs)));
        const double g = dot3(xs, T);
        g_lo = std::fmin(g_lo, g);
        g_hi = std::fmax(g_hi, g);
        t_spread = std::fmax(t_spread, std::sqrt(dot3(tm, tm)));
        t_max = std::fmax(t_max, std::sqrt(dot3(T, T)));
        if (j == a) continue;
        // The chord vector as the search forms it.
        const double *Sp = S + 6 * (j - 1);
        const double ab[3] = {Sj[0] - Sp[0], Sj[1] - Sp[1], Sj[2] - Sp[2]};
        const double am[3] = {ab[0] - A[0], ab[1] - A[1], ab[2] - A[2]};
        h_lo = std::fmin(h_lo, dot3(xs, ab));
        a_spread = std::fmax(a_spread, std::sqrt(dot3(am, am)));
        a_max = std::fmax(a_max, std::sqrt(dot3(ab, ab)));
    }
    run[RUN_RADIUS] = r;
    run[RUN_G_LO] = g_lo;
    run[RUN_G_HI] = g_hi;
    run[RUN_T_SPREAD2] = t_spread * t_spread;
    run[RUN_H_LO] = h_lo;
    run[RUN_A_SPREAD2] = a_spread * a_spread;
    run[RUN_SCALE] = 1.0 + size + r;
    run[RUN_T_MAX] = t_max;
    run[RUN_A_MAX] = a_max;
}

inline int run_count(int n) { return (n + CHORD_RUN - 2) / CHORD_RUN; }

// The runs of every CHORD_RUN chords (run k from sample k * CHORD_RUN to
// CHORD_RUN samples further or the last), then the tangent_deviation of
// every chord i at i (0 unused), made at the cache's second projection: a
// single query would not pay for them. Only samples that subdivide spans are
// close enough for runs of a few chords to be passed over often; on the
// breaks alone the search goes sample by sample. Null until made, then, or
// when the allocation fails.
const double *chord_runs(Gco_pcurve_segment_data *sd)
{
    if (sd->chord_runs || sd->nsamples <= sd->nbreaks || ++sd->projections < 2) return sd->chord_runs;
    const int n = sd->nsamples, runs = run_count(n);
    double *all = static_cast<double *>(gco_malloc(sizeof(double) * (RUN_SIZE * runs + n)));
    if (!all) return nullptr;
    for (int k = 0; k < runs; ++k) {
        const int a = k * CHORD_RUN, e = a + CHORD_RUN < n - 1 ? a + CHORD_RUN : n - 1;
        make_chord_run(sd->samples, a, e, all + RUN_SIZE * k);
    }
    double *deviation = all + RUN_SIZE * runs;
    deviation[0] = 0.0;
    for (int i = 1; i < n; ++i) deviation[i] = tangent_deviation(sd->samples, i);
    sd->chord_runs = all;
    return all;
}

// Whether the chords of a run can change nothing in the coarse search, with
// f_prev the tangent product before them and best2 the best squared
// distance (none when has_best is false): no tangent product among them
// comes within tau of 0 or differs in sign from f_prev, so none can end the
// search, bracket a foot or start a refinement; and either P lies beyond the
// end of every chord, so none is measured, or the run lies no nearer than
// the best, so none can become it. Each bound keeps a margin of 1e-9 of the
// sizes involved, far beyond the rounding of the products and distances the
// search computes.
bool run_passes(const double *run, const double *P, double tau, bool has_best, double best2, double f_prev)
{
    // Squares instead of |v|, and |v| bounded by the sum of its coordinates
    // in the margin, keep roots off the path of the common answer.
    const double *X = run + RUN_CENTRE;
    const double v[3] = {P[0] - X[0], P[1] - X[1], P[2] - X[2]};
    const double v2 = dot3(v, v);
    const double slack = 1e-9 * (run[RUN_SCALE] + std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]));
    const double q = dot3(v, run + RUN_TANGENT), t_reach2 = v2 * run[RUN_T_SPREAD2];
    // With a positive margin at most one of the two holds; tested without a
    // branch between them, as the sign of the runs changes along the curve.
    const double margin = (tau > 0.0 ? tau : 0.0) + slack * run[RUN_T_MAX];
    const double least = q + run[RUN_G_LO] - margin, most = -(q + run[RUN_G_HI]) - margin;
    const bool positive = (least > 0.0) & (least * least > t_reach2) & !(f_prev < 0.0);
    const bool negative = (most > 0.0) & (most * most > t_reach2) & !(f_prev > 0.0);
    if (!(positive | negative)) return false;
    const double beyond = dot3(v, run + RUN_CHORD) + run[RUN_H_LO] - slack * run[RUN_A_MAX];
    if (beyond > 0.0 && beyond * beyond > v2 * run[RUN_A_SPREAD2]) return true;
    if (!has_best) return false;
    const double reach = run[RUN_RADIUS] + slack + std::sqrt(best2);
    return v2 >= reach * reach;
}

int coarse_search(Gco_pcurve *pc, const double *P, double tau, Coarse &c)
{
    if (!pc) return -1;
    if (!pc->segment_data && make_pcurve_segment_data(pc) != 0) return -1;
    Gco_pcurve_segment_data *sd = pc->segment_data;
    if (!sd || !sd->samples || !sd->sample_params || sd->nsamples < 2) return -1;
    const int n = sd->nsamples;
    const double *S = sd->samples, *p = sd->sample_params;
    const double eps = 0.001;   // absolute end tolerance in model units

    // A tenth of the approximate length (from every stride-th sample),
    // squared: asked only by the end tests of a point already within eps of
    // an end, so made only then.
    auto near_end2 = [&]() {
        const int stride = n > 9 ? n / 5 : 1;
        double L = 0.0;
        int last = 0;
        for (int i = stride; i < n; i += stride) {
            L += std::sqrt(dist2(S + 6 * last, S + 6 * i));
            last = i;
        }
        if (last != n - 1) L += std::sqrt(dist2(S + 6 * last, S + 6 * (n - 1)));
        return 0.01 * L * L;
    };

    c.dist2 = DBL_MAX;
    c.segment = -1;
    c.param = p[0];
    copy3(S, c.foot);
    bool by_sign = false;     // the best was set by a + to - change of f
    int refined = -1;         // the best interval already refined

    // Start of the curve.
    const double f0 = foot_product(P, S);
    if (f0 < tau) {
        const double d0 = dist2(P, S);
        c.dist2 = d0;
        if (std::sqrt(d0) < tau || (f0 < 0.0 && std::sqrt(d0) < eps && d0 < near_end2())) {
            double foot[3], param;
            extrapolate_sample(S, p[0], f0, keep_end_sample(S, f0), foot, &param);
            set_final(c, P, foot, param, 0);
            if (f0 < 0.0) {
                // On a closed curve the point may lie just before the end.
                int closed = 0;
                double range[2];
                check_pcurve_closed(pc, &closed, range);
                const double *E = S + 6 * (n - 1);
                const double fe = foot_product(P, E), de = dist2(P, E);
                if (closed && std::sqrt(de) < eps && (fe <= 0.0 || de < d0)) {
                    extrapolate_sample(E, p[n - 1], fe, keep_end_sample(E, fe), foot, &param);
                    set_final(c, P, foot, param, n);
                }
            }
            return 0;
        }
        c.segment = 1;
    }

    double f_prev = f0;
    // P - S of the sample before: the start of the next chord's test.
    double pa[3] = {P[0] - S[0], P[1] - S[1], P[2] - S[2]};
    const double *runs = chord_runs(sd);
    // The chords run by run: a run that cannot change the search is passed
    // over, and without runs the whole curve is one.
    const int step = runs ? CHORD_RUN : n;
    const double *deviations = runs ? runs + RUN_SIZE * run_count(n) : nullptr;
    auto deviation = [&](int i) { return deviations ? deviations[i] : tangent_deviation(S, i); };
    for (int a = 0; a < n - 1; a += step) {
        const int e = a + step < n - 1 ? a + step : n - 1;
        if (runs && run_passes(runs + RUN_SIZE * (a / CHORD_RUN), P, tau, c.segment >= 0, c.dist2, f_prev)) {
            // The search goes on from the run's last sample.
            const double *Se = S + 6 * e;
            for (int k = 0; k < 3; ++k) pa[k] = P[k] - Se[k];
            f_prev = dot3(pa, Se + 3);
            continue;
        }
        for (int i = a + 1; i <= e; ++i) {
            const double *Si = S + 6 * i;
            const double pb[3] = {P[0] - Si[0], P[1] - Si[1], P[2] - Si[2]};
            double fi = dot3(pb, Si + 3);
            if (std::fabs(fi) < tau) {
                const double di2 = dist2(P, Si);
                if (std::sqrt(di2) < tau || (i == n - 1 && fi > 0.0 && std::sqrt(di2) < eps && di2 < near_end2())) {
                    const double tt = dot3(Si + 3, Si + 3);
                    double foot[3], param;
                    extrapolate_sample(Si, p[i], fi, tt < 1e-10 && tt <= 1e-4 * std::fabs(f_prev), foot, &param);
                    set_final(c, P, foot, param, n);
                    return 0;
                }
                if (f_prev > 0.0) {
                    double fr, foot[3], d2;
                    measure_chord(S, i, P, &fr, foot, &d2);
                    if (d2 < c.dist2) {
                        const double w = fr < 0.0 ? 0.0 : (fr > 1.0 ? 1.0 : fr);
                        copy3(foot, c.foot);
                        c.param = p[i - 1] + w * (p[i] - p[i - 1]);
                        c.dist2 = d2;
                        c.segment = i;
                        by_sign = false;
                    }
                }
                // A zero touched at an interior sample still brackets with the
                // next one.
                if (i != n - 1) fi = tau;
            } else {
                const double *Sp = S + 6 * (i - 1);
                const double ab[3] = {Si[0] - Sp[0], Si[1] - Sp[1], Si[2] - Sp[2]};
                const bool sign = f_prev > 0.0 && fi < 0.0;
                const bool inside = sign || (dot3(pa, ab) > 0.0 && -dot3(pb, ab) > 0.0);
                if (inside) {
                    double fr, foot[3], d2;
                    measure_chord(S, i, P, &fr, foot, &d2);
                    // A + to - change of f brackets a nearest point whatever the
                    // chord says: where the foot lies within a few 1e-3 of a
                    // sample, P's chord fraction can fall just outside 0 .. 1.
                    const bool in01 = sign || (fr >= 0.0 && fr <= 1.0);
                    double cand_param = p[i - 1] + (fr < 0.0 ? 0.0 : (fr > 1.0 ? 1.0 : fr)) * (p[i] - p[i - 1]);
                    bool cand_refined = false;
                    // Two brackets of the sign change: the chords alone cannot
                    // tell which is nearer where the curve bulges away from them.
                    if (by_sign && in01 && f_prev * fi < 0.0 && c.dist2 > 0.01) {
                        if (refined != c.segment && c.segment >= 1) {
                            double d = std::sqrt(c.dist2);
                            if (deviation(c.segment) > d) {
                                double rf[3], rp;
                                if (project_point_to_pcurve_segment(pc, P, c.segment, rf, &rp, &d) == 0 &&
                                    d * d < c.dist2) {
                                    copy3(rf, c.foot);
                                    c.param = rp;
                                    c.dist2 = d * d;
                                }
                            }
                            refined = c.segment;
                        }
                        double d = std::sqrt(d2);
                        if (deviation(i) > d) {
                            double rf[3], rp;
                            if (project_point_to_pcurve_segment(pc, P, i, rf, &rp, &d) == 0 && d * d < d2) {
                                copy3(rf, foot);
                                cand_param = rp;
                                d2 = d * d;
                                cand_refined = true;
                            }
                        }
                    }
                    if (c.segment < 0 || (d2 < c.dist2 && in01)) {
                        copy3(foot, c.foot);
                        c.param = cand_param;
                        c.dist2 = d2;
                        c.segment = i;
                        by_sign = sign;
                        if (cand_refined) refined = i;
                    }
                }
            }
            f_prev = fi;
            copy3(pb, pa);
        }
    }

    // End of the curve.
    const double *E = S + 6 * (n - 1);
    const double fe = foot_product(P, E), de = dist2(P, E);
    if (fe > -tau && de < c.dist2) {
        if (std::sqrt(de) < eps) {
            double foot[3], param;
            extrapolate_sample(E, p[n - 1], fe, keep_end_sample(E, fe), foot, &param);
            set_final(c, P, foot, param, n);
            return 0;
        }
        copy3(E, c.foot);
        c.param = p[n - 1];
        c.dist2 = de;
        c.segment = n - 1;
    }
    if (c.segment < 0) {
        const double d0 = dist2(P, S);
        if (std::sqrt(d0) < eps && d0 < de) {
            set_final(c, P, S, p[0], 0);
        } else if (std::sqrt(de) < eps) {
            set_final(c, P, E, p[n - 1], n);
        }
    }
    return 0;
}

void write_result(Gco_pcurve *pc, const double *foot, double param, double dist, double *out_foot,
                  double *out_param, double *out_dist)
{
    copy3(foot, out_foot);
    *out_param = param;
    *out_dist = dist;
    wrap_closed_pcurve_param(pc, out_param);
}

// ---- root search ------------------------------------------------------------------------------------

// One end of the bracket: parameter, f, |C'|^2 and f / |C'|^2.
struct Bracket_end {
    double t, f, dd, g;
};

inline double safe_ratio(double f, double dd) { return dd > 0.0 ? f / dd : 0.0; }

Bracket_end make_end(double t, const double *sample, const double *P)
{
    Bracket_end e;
    e.t = t;
    e.f = foot_product(P, sample);
    e.dd = dot3(sample + 3, sample + 3);
    e.g = safe_ratio(e.f, e.dd);
    return e;
}

// Newton walk from one end of a bracket whose tangents reverse (a cusp may
// lie inside): the last state on each side of the zero of f, the last
// point, its squared distance and the last squared step.
struct Newton_side {
    bool has_pos = false, has_neg = false;
    Bracket_end pos{}, neg{};
    double point[3] = {0, 0, 0};
    double d2 = DBL_MAX, step2 = DBL_MAX, t = 0.0;
};

void record_state(Newton_side &s, double t, double f, double dd)
{
    Bracket_end e{t, f, dd, safe_ratio(f, dd)};
    if (f > 0.0) {
        s.pos = e;
        s.has_pos = true;
    } else {
        s.neg = e;
        s.has_neg = true;
    }
}

Newton_side walk_side(Span_eval &ev, const double *P, double tol, double t, const double *sample,
                      const Bracket_end &lo, const Bracket_end &hi)
{
    Newton_side s;
    double C[6];
    for (int i = 0; i < 6; ++i) C[i] = sample[i];
    s.t = t;
    copy3(C, s.point);
    s.d2 = dist2(P, C);
    double f = foot_product(P, C), dd = dot3(C + 3, C + 3);
    record_state(s, t, f, dd);
    for (int it = 0; it < 20 && dd > 0.0; ++it) {
        const double tn = t + f / dd;
        double N[6];
        if (ev.eval(tn, N, true) != 0) break;
        s.step2 = dist2(N, C);
        t = tn;
        for (int i = 0; i < 6; ++i) C[i] = N[i];
        f = foot_product(P, C);
        dd = dot3(C + 3, C + 3);
        record_state(s, t, f, dd);
        s.t = t;
        copy3(C, s.point);
        s.d2 = dist2(P, C);
        if (std::sqrt(s.step2) < 0.01 * tol) break;
    }
    if ((!s.has_pos || !s.has_neg) && dd > 0.0) {
        // One long step to reach the other side of the zero.
        const double tn = t + 5.0 * f / dd;
        double N[6];
        if (ev.eval(tn, N, true) == 0) {
            const double fn = foot_product(P, N);
            if ((fn > 0.0 && !s.has_pos) || (fn <= 0.0 && !s.has_neg)) record_state(s, tn, fn, dot3(N + 3, N + 3));
        }
    }
    if (!s.has_pos) {
        s.pos = lo;
        s.has_pos = true;
    }
    if (!s.has_neg) {
        s.neg = hi;
        s.has_neg = true;
    }
    return s;
}

// Step sizes of the pushes of a bracket end that has no sign change yet.
double push_step(int k, double w, double R)
{
    if (k <= 2) return 0.1 * w;
    if (k <= 4) return 0.2 * w;
    if (k <= 6) return 0.1 * R;
    if (k <= 8) return 0.25 * R;
    if (k <= 20) return 0.5 * R;
    return R;
}


// ---- root search steps ------------------------------------------------------------------------------

// How a step of the root search ends: the search goes on, the foot is found
// (in the Found record), or the search fails.
enum class Step { GO_ON, FOUND, FAILED };

struct Found {
    double point[3];
    double t;
    double dist;
};

Step found_at(const double *point, double t, double dist, Found &found)
{
    copy3(point, found.point);
    found.t = t;
    found.dist = dist;
    return Step::FOUND;
}

// The working state of the root search: the samples it reads (the cache's,
// or refined ones), the bracket with the sample indices of its ends (-1 once
// they leave the samples), the previous point, the current parameter and
// whether Newton steps are still allowed.
struct Root_state {
    const double *SP, *SS;
    int ns;
    int ilo = -1, ihi = -1;
    Bracket_end lo{}, hi{};
    double prev[3] = {0, 0, 0};
    double t = 0.0;
    bool newton = true;
};

// No bracket among the cached samples: near an end the end stands,
// otherwise the samples are refined degree-fold for this search, into the
// two arrays, and the nearest chord with a + to - change of f gives the
// interval to refine (*seg).
Step bracket_in_refined_samples(Span_eval &ev, const double *P, const Coarse &c, std::vector<double> &params,
                                std::vector<double> &samples, Root_state &s, int *seg, Found &found)
{
    const double *SP = s.SP, *SS = s.SS;
    const int ns = s.ns;
    const double *E = SS + 6 * (ns - 1);
    if (std::sqrt(dist2(P, SS)) < 0.001) return found_at(SS, SP[0], std::sqrt(dist2(P, SS)), found);
    if (std::sqrt(dist2(P, E)) < 0.001) return found_at(E, SP[ns - 1], std::sqrt(dist2(P, E)), found);
    const int p = ev.degree(), count = (ns - 1) * p + 1;
    params.resize(count);
    samples.resize(6 * static_cast<std::size_t>(count));
    for (int j = 0; j + 1 < ns; ++j)
        for (int q = 0; q < p; ++q) params[j * p + q] = SP[j] + q * (SP[j + 1] - SP[j]) / p;
    params[count - 1] = SP[ns - 1];
    for (int k = 0; k < count; ++k)
        if (ev.eval(params[k], &samples[6 * k], true) != 0) return Step::FAILED;
    const double coarse_d = std::sqrt(c.dist2);
    double best = DBL_MAX;
    for (int j = 1; j < count; ++j) {
        // Only a + to - change of f marks a nearest point; - to + is a
        // farthest one.
        if (!(foot_product(P, &samples[6 * (j - 1)]) > 0.0 && foot_product(P, &samples[6 * j]) < 0.0)) continue;
        double f[3], t, d;
        project_point_to_segment(&samples[6 * (j - 1)], &samples[6 * j], P, 3, f, &t, &d);
        if (d < coarse_d && d < best) {
            best = d;
            *seg = j;
        }
    }
    if (*seg < 0) return Step::FAILED;
    s.SP = params.data();
    s.SS = samples.data();
    s.ns = count;
    return Step::GO_ON;
}

// Tangents that reverse inside the bracket may hide a cusp: walk in from
// both ends and keep the nearer side.
Step walk_in_across_reversal(Span_eval &ev, const double *P, double tol, Root_state &s, Found &found)
{
    if (!(dot3(s.SS + 6 * s.ilo + 3, s.SS + 6 * s.ihi + 3) < 0.0)) return Step::GO_ON;
    Newton_side a = walk_side(ev, P, tol, s.lo.t, s.SS + 6 * s.ilo, s.lo, s.hi);
    Newton_side b = walk_side(ev, P, tol, s.hi.t, s.SS + 6 * s.ihi, s.lo, s.hi);
    const Newton_side *w = a.d2 < b.d2 ? &a : (b.d2 < a.d2 ? &b : nullptr);
    if (w) {
        if (w->step2 < 0.001 * tol * tol) return found_at(w->point, w->t, std::sqrt(w->d2), found);
        s.t = w->t;
        s.lo = w->pos;
        s.hi = w->neg;
        s.ilo = s.ihi = -1;
    }
    return Step::GO_ON;
}

// Both ends on one side of the zero: the neighbouring samples first.
void bracket_from_neighbours(const double *P, Root_state &s)
{
    auto take = [&](int ilo) {
        s.ilo = ilo;
        s.ihi = ilo + 1;
        s.lo = make_end(s.SP[s.ilo], s.SS + 6 * s.ilo, P);
        s.hi = make_end(s.SP[s.ihi], s.SS + 6 * s.ihi, P);
        copy3(s.SS + 6 * s.ilo, s.prev);
    };
    if (s.lo.f > 0.0 && s.hi.f > 0.0 && s.ihi >= 0) {
        for (int j = s.ihi + 1; j < s.ns; ++j)
            if (foot_product(P, s.SS + 6 * j) < 0.0) {
                take(j - 1);
                break;
            }
    } else if (s.lo.f < 0.0 && s.hi.f < 0.0 && s.ilo >= 0) {
        for (int j = s.ilo - 1; j >= 0; --j)
            if (foot_product(P, s.SS + 6 * j) > 0.0) {
                take(j);
                break;
            }
    }
}

// Then the end is pushed out, beyond the curve's ends if need be (R the
// sample parameter range).
Step push_bracket_end(Span_eval &ev, const double *P, double R, Root_state &s)
{
    if (!((s.lo.f > 0.0 && s.hi.f > 0.0) || (s.lo.f < 0.0 && s.hi.f < 0.0))) return Step::GO_ON;
    const bool forward = s.lo.f > 0.0;
    double w = s.hi.t - s.lo.t;
    if (w > 0.25 * R) w = 0.25 * R;
    bool changed = false;
    for (int k = 1; k <= 50 && !changed; ++k) {
        const double step = push_step(k, w, R);
        double N[6];
        const double tn = forward ? s.hi.t + step : s.lo.t - step;
        if (ev.eval(tn, N, true) != 0) return Step::FAILED;
        const Bracket_end e = make_end(tn, N, P);
        if (forward) {
            if (e.f <= 0.0) {
                s.lo = s.hi;
                changed = true;
            }
            s.hi = e;
        } else {
            if (e.f >= 0.0) {
                s.hi = s.lo;
                changed = true;
            }
            s.lo = e;
        }
    }
    if (!changed) return Step::FAILED;
    s.ilo = s.ihi = -1;
    return Step::GO_ON;
}

// The starting value from the coarse parameter and the bracket.
Step choose_start(Span_eval &ev, const double *P, double tol, double R, Root_state &s)
{
    Bracket_end &lo = s.lo, &hi = s.hi;
    const double *SP = s.SP;
    const int ns = s.ns;
    if (std::fabs(lo.f) < tol && std::fabs(hi.f) < tol) {
        s.t = 0.5 * (lo.t + hi.t);
        s.newton = false;
        lo.f = tol;
        hi.f = -tol;
        lo.g = lo.dd > tol ? tol / lo.dd : tol;
        hi.g = hi.dd > tol ? -tol / hi.dd : -tol;
    } else if (s.t < lo.t) {
        s.newton = false;
        if (lo.f < 0.0) {
            // The foot lies before the bracket: widen it backwards.
            const double tn = s.ilo >= 1 ? 0.5 * (SP[s.ilo - 1] + SP[s.ilo]) : (s.ilo == 0 ? SP[0] : lo.t) - 0.2 * R;
            double N[6];
            if (ev.eval(tn, N, true) != 0) return Step::FAILED;
            lo = make_end(tn, N, P);
            copy3(N, s.prev);
        }
        if (s.t < lo.t) s.t = 0.99 * lo.t + 0.01 * hi.t;
    } else if (s.t > hi.t) {
        s.newton = false;
        if (hi.f > 0.0) {
            const double tn = (s.ihi >= 0 && s.ihi <= ns - 2) ? 0.5 * (SP[s.ihi] + SP[s.ihi + 1])
                                                             : (s.ihi == ns - 1 ? SP[ns - 1] : hi.t) + 0.2 * R;
            double N[6];
            if (ev.eval(tn, N, true) != 0) return Step::FAILED;
            hi = make_end(tn, N, P);
            copy3(N, s.prev);
        }
        if (s.t > hi.t) s.t = 0.01 * lo.t + 0.99 * hi.t;
    }
    return Step::GO_ON;
}

// Counters and values of the iteration that its parameter choice reads.
struct Iteration {
    double lambda;              // the last step length
    int lo_moves = 0, hi_moves = 0;
};

// The next parameter of iteration k from the bracket just updated with f
// and g at t: regula falsi on the normalised values, Newton steps while they
// stay inside the bracket, then the stall guards.
double next_parameter(const Root_state &s, bool &newton, const Iteration &it, double tol, int k, double t, double g)
{
    const Bracket_end &lo = s.lo, &hi = s.hi;
    const double M = 0.5 * (lo.t + hi.t);
    const double den = lo.g - hi.g;
    const double RF = den != 0.0 ? lo.t + (hi.t - lo.t) * lo.g / den : M;
    const double bmin = lo.t < hi.t ? lo.t : hi.t, bmax = lo.t < hi.t ? hi.t : lo.t;
    if ((std::fabs(lo.f) < tol && std::fabs(hi.f) < tol) ||
        (std::fabs(hi.t - lo.t) < tol && std::fabs(lo.g - hi.g) < tol)) {
        newton = false;
        if (lo.g > 0.0 && hi.g < 0.0 && lo.g - hi.g > 1e-4 * tol) {
            const bool dominant = lo.g > 10.0 * std::fabs(hi.g) || lo.g < 0.1 * std::fabs(hi.g);
            if (k < 11)
                t = (k == 5 && dominant) ? 0.95 * RF + 0.05 * M : RF;
            else
                t = dominant ? 0.75 * RF + 0.25 * M : RF;
        } else {
            t = M;
        }
    } else if (k == 1 && it.lambda > tol) {
        const double cand = 0.99 * (t + g) + 0.01 * M;
        if (newton && cand >= bmin && cand <= bmax) {
            t = cand;
        } else {
            newton = false;
            t = 0.99 * RF + 0.01 * M;
        }
    } else if (newton) {
        const double cand = t + g;
        if (cand >= bmin && cand <= bmax) {
            t = cand;
        } else {
            newton = false;
            t = RF;
        }
    } else {
        t = RF;
    }

    // Stall guards: one end moving again and again.
    if (it.lo_moves > 2) {
        const double cand = lo.t + lo.g;
        if (!newton && cand > t && cand < hi.t)
            t = cand;
        else
            t += 0.1 * (hi.t - t);
    } else if (it.hi_moves > 2) {
        const double cand = hi.t + hi.g;
        if (!newton && cand < t && cand > lo.t)
            t = cand;
        else
            t -= 0.1 * (t - lo.t);
    }
    return t;
}

// The safeguarded iteration on f from the starting value, relative to the
// origin.
Step iterate_to_foot(Span_eval &ev, const Gco_pcurve *pcurve, const double *P, double tol, Root_state &s,
                     Found &found)
{
    Bracket_end &lo = s.lo, &hi = s.hi;
    double &t = s.t;
    const double *O = pcurve->origin;
    const double Pr[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
    for (int i = 0; i < 3; ++i) s.prev[i] -= O[i];
    Iteration it;
    it.lambda = tol;
    const double delta = 1e-7 * (ev.last() - ev.first());
    const double lo_start = lo.t, hi_start = hi.t;
    for (int k = 0; k < 50; ++k) {
        double C[6];
        if (ev.eval(t, C, false) != 0) return Step::FAILED;
        const double width = hi.t - lo.t;
        if ((std::sqrt(dist2(C, s.prev)) < 0.01 * tol && k > 0 && (it.lambda < 0.1 * tol || width < delta)) ||
            (k > 45 && width > 0.0 && width < delta)) {
            const double F[3] = {C[0] + O[0], C[1] + O[1], C[2] + O[2]};
            return found_at(F, t, std::sqrt(dist2(P, F)), found);
        }
        const double f = foot_product(Pr, C), dd = dot3(C + 3, C + 3), g = safe_ratio(f, dd);
        if (f == 0.0) {
            // The iterate is the foot itself. Taken as an end it would carry
            // no sign and turn the bracket's updates the wrong way.
            const double F[3] = {C[0] + O[0], C[1] + O[1], C[2] + O[2]};
            return found_at(F, t, std::sqrt(dist2(P, F)), found);
        }
        const double len = std::sqrt(dd);
        copy3(C, s.prev);
        if (lo.f * f < 0.0 || (hi.f > 0.0 && f < hi.f)) {
            hi = {t, f, dd, g};
            it.lambda = len > 0.0 ? -f / len : 0.0;
            ++it.hi_moves;
            it.lo_moves = 0;
        } else {
            lo = {t, f, dd, g};
            it.lambda = len > 0.0 ? f / len : 0.0;
            ++it.lo_moves;
            it.hi_moves = 0;
        }
        t = next_parameter(s, s.newton, it, tol, k, t, g);

        if (k >= 16) {
            // An end that never moved is pulled in so that the other can.
            const double Mk = 0.5 * (lo.t + hi.t);
            if (std::fabs(lo.t - lo_start) < tol && t > Mk) {
                const double tn = lo.t + 0.01 * (hi.t - lo.t);
                double N[6];
                if (ev.eval(tn, N, false) == 0) lo = make_end(tn, N, Pr);
                continue;
            }
            if (std::fabs(hi.t - hi_start) < tol && t < Mk) {
                const double tn = hi.t - 0.01 * (hi.t - lo.t);
                double N[6];
                if (ev.eval(tn, N, false) == 0) hi = make_end(tn, N, Pr);
                continue;
            }
        }
        if (k > 30) {
            // Late crawling at one end: a trial point at the other side
            // becomes that side's end when f changes sign there; then the
            // midpoint, unless the trial failed and the crawl is short.
            const double span = hi.t - lo.t;
            const bool near_hi = t > lo.t + 0.85 * span, near_lo = t < lo.t + 0.15 * span;
            if (near_hi || near_lo) {
                const double tn = lo.t + (near_hi ? 0.2 : 0.8) * span;
                double N[6];
                bool change = false;
                if (ev.eval(tn, N, false) == 0) {
                    const Bracket_end e = make_end(tn, N, Pr);
                    if (e.f * f < 0.0) {
                        (near_hi ? lo : hi) = e;
                        change = true;
                    }
                }
                if (change || (near_hi ? it.hi_moves : it.lo_moves) >= 6) t = 0.5 * (lo.t + hi.t);
            }
        }
    }
    return Step::FAILED;
}

}  // namespace

// ---- public routines ------------------------------------------------------------------------------

int find_pcurve_projection_start(Gco_pcurve *pcurve, const double *point, double tol, double *foot,
                                 double *param, double *distance, int *segment)
{
    Coarse c;
    if (coarse_search(pcurve, point, tol, c) != 0) return -1;
    copy3(c.foot, foot);
    *param = c.param;
    *distance = std::sqrt(c.dist2);
    *segment = c.segment;
    return 0;
}

void wrap_closed_pcurve_param(Gco_pcurve *pcurve, double *param)
{
    if (!pcurve || pcurve->trim == 0 || !(*param < pcurve->extents[0])) return;
    // Closure is a property of the whole curve, not of its trimmed piece.
    const short trim = pcurve->trim;
    const double e0 = pcurve->extents[0], e1 = pcurve->extents[1];
    pcurve->trim = 0;
    int closed = 0;
    double range[2];
    check_pcurve_closed(pcurve, &closed, range);
    pcurve->trim = trim;
    pcurve->extents[0] = e0;
    pcurve->extents[1] = e1;
    if (!closed) return;
    const double margin = 1e-4 * (e1 - e0);
    if (*param < e0 - margin) {
        const double v = *param + (range[1] - range[0]);
        if (v >= e0 - margin && v <= e1 + margin) *param = v;
    }
}

int project_point_to_pcurve_fixed_tol(Gco_pcurve *pcurve, const double *point, double *foot, double *param,
                                      double *distance)
{
    return project_point_to_pcurve(pcurve, point, 1e-6, foot, param, distance);
}

int project_point_to_pcurve(Gco_pcurve *pcurve, const double *point, double tol, double *foot, double *param,
                            double *distance)
{
    const double *P = point;
    if (!finite3(P)) return -1;
    Coarse c;
    if (coarse_search(pcurve, P, tol, c) != 0) return -1;
    const Gco_pcurve_segment_data *sd = pcurve->segment_data;
    if (c.segment == 0 || c.segment == sd->nsamples) {
        write_result(pcurve, c.foot, c.param, std::sqrt(c.dist2), foot, param, distance);
        return 0;
    }
    Span_eval ev(pcurve);
    if (!ev.ok()) return -1;

    Root_state s{sd->sample_params, sd->samples, sd->nsamples};
    Found found;
    auto finish = [&](Step step) {
        if (step != Step::FOUND) return -1;
        write_result(pcurve, found.point, found.t, found.dist, foot, param, distance);
        return 0;
    };
    std::vector<double> refined_params, refined_samples;
    int seg = c.segment;
    if (seg < 0) {
        const Step step = bracket_in_refined_samples(ev, P, c, refined_params, refined_samples, s, &seg, found);
        if (step != Step::GO_ON) return finish(step);
    }

    const double R = s.SP[s.ns - 1] - s.SP[0];
    s.ilo = seg - 1;
    s.ihi = seg;
    s.lo = make_end(s.SP[s.ilo], s.SS + 6 * s.ilo, P);
    s.hi = make_end(s.SP[s.ihi], s.SS + 6 * s.ihi, P);
    copy3(s.SS + 6 * s.ilo, s.prev);
    s.t = c.param;
    s.newton = true;

    Step step = walk_in_across_reversal(ev, P, tol, s, found);
    if (step != Step::GO_ON) return finish(step);
    bracket_from_neighbours(P, s);
    if (push_bracket_end(ev, P, R, s) != Step::GO_ON || choose_start(ev, P, tol, R, s) != Step::GO_ON) return -1;
    return finish(iterate_to_foot(ev, pcurve, P, tol, s, found));
}

// ---- projection from a guess ------------------------------------------------------------------------

int get_pcurve_basis_arrays(const Gco_pcurve *pcurve, int *degree, int *npoints, int *nknots, int *rational,
                            double **block, double **xyz, double **weights, double **scratch)
{
    if (!pcurve || !pcurve->points || pcurve->degree < 1 || pcurve->npoints < pcurve->degree + 1) return -1;
    const int p = pcurve->degree, n = pcurve->npoints;
    const std::size_t size = 3 * static_cast<std::size_t>(n) + n + 2 * static_cast<std::size_t>(p) + 2;
    double *b = static_cast<double *>(std::malloc(size * sizeof(double)));
    if (!b) return -1;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) b[3 * i + c] = pcurve->points[4 * i + c];
        b[3 * n + i] = pcurve->points[4 * i + 3];
    }
    *degree = p;
    *npoints = n;
    *nknots = p + n - 1;
    *rational = pcurve->rational;
    *block = b;
    *xyz = b;
    *weights = b + 3 * n;
    *scratch = b + 4 * n;
    return 0;
}

double *make_integer_breakpoints(int degree, int npoints, int *count)
{
    *count = 0;
    if (degree < 0 || npoints <= degree) return nullptr;
    const int k = npoints - degree + 1;
    double *b = static_cast<double *>(std::malloc(sizeof(double) * k));
    if (!b) return nullptr;
    for (int i = 0; i < k; ++i) b[i] = i;
    *count = k;
    return b;
}

namespace {

// The Newton stage of the projection from a guess: 1 found (outputs
// written), 0 go on with the bracket stage from *t, -1 go to the full
// projection.
int near_newton_stage(Span_eval &ev, Gco_pcurve *pc, const double *X, double tol, double *t, double *foot,
                      double *distance)
{
    const double *O = pc->origin;
    const double Xr[3] = {X[0] - O[0], X[1] - O[1], X[2] - O[2]};
    const double L = (ev.last() - ev.first()) / ev.count();
    double prev[3];
    copy3(Xr, prev);
    double s1 = L, s2 = L;
    int oscillations = 0;
    for (int k = 0; k < 10; ++k) {
        double C[6];
        if (ev.eval(*t, C, false) != 0) return -1;
        const double num = foot_product(Xr, C), dd = dot3(C + 3, C + 3), move = dist2(prev, C);
        copy3(C, prev);
        if (move < 1e-4 * tol * tol) {
            for (int i = 0; i < 3; ++i) foot[i] = C[i] + O[i];
            *distance = std::sqrt(dist2(X, foot));
            return 1;
        }
        if (dd < 1e-11) return -1;
        double step = num / dd;
        bool stop = false;
        if (step > L || step < -L) {
            step = step > L ? L : -L;
        } else if (k > 2) {
            if (step * s1 <= 0.0) {
                if (oscillations > 2) stop = true;
                ++oscillations;
            } else {
                oscillations = 0;
                // Linear convergence: steps shrinking at a steady ratio are
                // stretched.
                if (s1 * s2 > 0.0 && step < s1 && s1 < s2) {
                    const double r1 = step / s1, r2 = s1 / s2;
                    if (r1 > 0.2 * r2) step *= r1 < 0.75 * r2 ? 1.0 + 0.25 * r1 : 1.0 + 0.25 * (3.0 * r1 + r2);
                }
            }
        } else if (k * step * s1 < 0.0) {
            ++oscillations;
        }
        s2 = s1;
        s1 = step;
        *t += step;
        if (stop) break;
    }
    return 0;
}

// The bracket stage: regula falsi on the breakpoint interval that holds t.
// 1 found, -1 go to the full projection.
int near_bracket_stage(Span_eval &ev, Gco_pcurve *pc, const double *X, double tol, double t, double *foot,
                       double *param, double *distance)
{
    int count = 0;
    double *bp = nullptr;
    if (pc->type == 'n' && pc->knots)
        get_knot_breakpoints(pc->knots, ev.count(), ev.degree(), &count, &bp);
    else
        bp = make_integer_breakpoints(ev.degree(), pc->npoints, &count);
    struct Free_on_exit {
        double *p;
        ~Free_on_exit() { std::free(p); }
    } guard{bp};
    if (!bp || count < 2) return -1;
    int i = count - 2;
    for (int j = 1; j <= count - 2; ++j)
        if (bp[j] > t) {
            i = j - 1;
            break;
        }
    double A[6], B[6];
    if (ev.eval(bp[i], A, true) != 0 || ev.eval(bp[i + 1], B, true) != 0) return -1;
    double fa = foot_product(X, A), fb = foot_product(X, B);
    if (fa < 0.0 && i > 1) {
        // The point lies before the interval: one interval down.
        --i;
        for (int c = 0; c < 6; ++c) B[c] = A[c];
        if (ev.eval(bp[i], A, true) != 0) return -1;
        fa = foot_product(X, A);
        fb = foot_product(X, B);
    }
    if (fa < 0.0 || fb > 0.0 || (std::fabs(fa) < tol && std::fabs(fb) < tol)) return -1;
    double a = bp[i], b = bp[i + 1];
    const double a0 = a, b0 = b;
    double prev[3];
    copy3(A, prev);
    double ga = safe_ratio(fa, dot3(A + 3, A + 3)), gb = safe_ratio(fb, dot3(B + 3, B + 3));
    if (ga == gb) return -1;
    double tt = a + (b - a) * ga / (ga - gb);
    if (tt < a || tt > b) return -1;
    for (int k = 0; k < 50; ++k) {
        double C[6];
        if (ev.eval(tt, C, true) != 0) return -1;
        if (k > 0 && std::sqrt(dist2(C, prev)) < 0.01 * tol) {
            copy3(C, foot);
            *distance = std::sqrt(dist2(X, C));
            *param = tt;
            return 1;
        }
        const double f = foot_product(X, C), g = safe_ratio(f, dot3(C + 3, C + 3));
        copy3(C, prev);
        if (fa * f < 0.0) {
            b = tt;
            fb = f;
            gb = g;
        } else {
            a = tt;
            fa = f;
            ga = g;
        }
        if ((std::fabs(fa) < tol && std::fabs(fb) < tol) || (std::fabs(b - a) < tol && std::fabs(ga - gb) < tol) ||
            ga == gb)
            tt = 0.5 * (a + b);
        else
            tt = a + (b - a) * ga / (ga - gb);
        // An end that has not moved is pulled in; late on, a trial point
        // from the far side may shorten a bracket that creeps at one end.
        // A failed evaluation only skips the adjustment.
        auto move_end = [&](double c, bool lower, bool need_sign_change) {
            double N[6];
            if (ev.eval(c, N, true) != 0) return;
            const double fc = foot_product(X, N), gc = safe_ratio(fc, dot3(N + 3, N + 3));
            if (need_sign_change && !(fc * f < 0.0)) return;
            (lower ? a : b) = c;
            (lower ? fa : fb) = fc;
            (lower ? ga : gb) = gc;
        };
        if (k >= 16) {
            if (std::fabs(a - a0) < tol && tt - a > 0.5 * (b - a)) {
                move_end(0.99 * a + 0.01 * b, true, false);
            } else if (std::fabs(b - b0) < tol && b - tt > 0.5 * (b - a)) {
                move_end(0.01 * a + 0.99 * b, false, false);
            } else if (k >= 31) {
                if (tt - a > 0.95 * (b - a)) move_end(0.8 * a + 0.2 * b, true, true);
                if (b - tt > 0.95 * (b - a)) move_end(0.2 * a + 0.8 * b, false, true);
            }
        }
    }
    return -1;
}

}  // namespace

int project_point_to_pcurve_near(Gco_pcurve *pcurve, const double *point, int mode, double tol, double *foot,
                                 double *param, double *distance)
{
    if (!finite3(point)) return -1;
    if (mode == 1 && pcurve) {
        Span_eval ev(pcurve);
        if (ev.ok()) {
            double t = *param;
            const int newton = near_newton_stage(ev, pcurve, point, tol, &t, foot, distance);
            if (newton == 1) {
                *param = t;
                return 0;
            }
            if (newton == 0 && near_bracket_stage(ev, pcurve, point, tol, t, foot, param, distance) == 1) return 0;
        }
    }
    return project_point_to_pcurve(pcurve, point, tol, foot, param, distance);
}
