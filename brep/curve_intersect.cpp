// Where two curves meet or come close: the close-approach search of one
// piece of a curve segment tree against another tree (boxes, subdivision on
// demand, tangent-plane rejection, then a regula falsi on the pieces that
// remain), and the refinement of a crossing from a nearby start point by
// alternate projection onto one curve and tangent-line intersection with
// the other. The trees themselves are built and freed in segment_tree.cpp.
#include "geometry/curve_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "brep/segment_tree.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"

#include <cmath>
#include <cstdlib>

namespace {

using surface_query::dot3;
using surface_query::dist2;
using surface_query::copy3;

constexpr int SUBDIVISIONS = 5;

// (Q - P) . D: positive while the other curve's foot lies ahead of P.
inline double ahead(const double *P, const double *D, const double *Q)
{
    const double d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    return dot3(d, D);
}

// Point and derivative of a tree's curve at t: conics and strings by their
// own evaluators, pcurves by kind, or in the given span of a NURBS when known.
int eval_tree_curve(const Curve_segment_tree *tree, double t, int span, double *out)
{
    switch (tree->type) {
    case GCO_CONIC: return eval_conic_derivs(static_cast<Gco_conic *>(tree->curve), 1, &t, 0, out);
    case GCO_STRING: return eval_string_derivs(static_cast<Gco_string *>(tree->curve), 1, &t, 0, out);
    case GCO_PCURVE: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(tree->curve);
        if (pc->type == 'n' && span >= 0) return eval_pcurve_span_derivs(pc, 1, &t, 0, &span, 1, out);
        return eval_pcurve_derivs_by_kind(pc, 1, &t, 0, out);
    }
    default: return -1;
    }
}

// All four products (end of x - end of y) . tangent of y have one sign:
// both ends of x lie beyond the same normal plane of each end of y.
bool ends_beyond_normal_planes(const Curve_segment &x, const Curve_segment &y)
{
    const double *X[2] = {x.P0, x.P1};
    const double *Y[2] = {y.P0, y.P1}, *E[2] = {y.D0, y.D1};
    int negative = 0, positive = 0;
    for (const double *p : X)
        for (int k = 0; k < 2; ++k) {
            double d[3];
            vec3_sub(p, Y[k], d);
            const double v = dot3(d, E[k]);
            negative += v < 0.0;
            positive += v > 0.0;
        }
    return negative == 4 || positive == 4;
}

// Point and derivative at the piece's start (or end), moved in to the
// range of interest where that cuts the piece.
int piece_end(const Curve_segment_tree *tree, const Curve_segment &s, bool start, const double *range, double *t,
              double *out)
{
    const double bound = start ? range[0] : range[1];
    if (start ? bound > s.t0 : bound < s.t1) {
        *t = bound;
        return eval_tree_curve(tree, bound, -1, out);
    }
    *t = start ? s.t0 : s.t1;
    copy3(start ? s.P0 : s.P1, out);
    copy3(start ? s.D0 : s.D1, out + 3);
    return 0;
}

// The other curve's foot of P: pcurves from a guess near the piece.
int project_onto_tree_curve(const Curve_segment_tree *tree, const double *P, double tol, double guess,
                            double *foot, double *param, double *distance)
{
    if (tree->type == GCO_PCURVE) {
        *param = guess;
        return project_point_to_pcurve_near(static_cast<Gco_pcurve *>(tree->curve), P, 1, tol, foot, param,
                                            distance);
    }
    return project_point_to_curve_data(tree->curve, tree->type, P, tol, foot, param, distance);
}

// A foot beyond the range of interest is moved to the range's bound.
void clamp_foot(const Curve_segment_tree *tree, const double *range, const double *P, double *u, double *Q,
                double *d)
{
    if (*u >= range[0] && *u <= range[1]) return;
    *u = *u < range[0] ? range[0] : range[1];
    Gco_generator g{20, static_cast<char>(tree->type), tree->curve};
    eval_generator_points(&g, 1, u, 0, Q);
    vec3_distance(P, Q, d);
}

struct Approach {
    double ta, tb, Pa[3], Pb[3], d;
    int kind;
};

void set_approach(Approach &r, int kind, double ta, double tb, const double *Pa, const double *Pb, double d)
{
    r.kind = kind;
    r.ta = ta;
    r.tb = tb;
    copy3(Pa, r.Pa);
    copy3(Pb, r.Pb);
    r.d = d;
}

void box_of_points(Curve_segment &s, const double *const *pts, int count)
{
    for (int c = 0; c < 3; ++c) {
        s.box_min[c] = s.box_max[c] = pts[0][c];
        for (int k = 1; k < count; ++k) {
            if (pts[k][c] < s.box_min[c]) s.box_min[c] = pts[k][c];
            if (pts[k][c] > s.box_max[c]) s.box_max[c] = pts[k][c];
        }
    }
}

}  // namespace

// ---- segment trees ------------------------------------------------------------------------------------

int segment_boxes_overlap(const Curve_segment *a, const Curve_segment *b, const double *range_a,
                          const double *range_b, double tol)
{
    for (int c = 0; c < 3; ++c)
        if (a->box_min[c] > b->box_max[c] + tol || b->box_min[c] > a->box_max[c] + tol) return 0;
    if (range_a[0] > a->t1 || a->t0 > range_a[1]) return 0;
    if (range_b[0] > b->t1 || b->t0 > range_b[1]) return 0;
    return -1;
}

int subdivide_curve_segment(Curve_segment_tree *tree, int segment)
{
    Curve_segment &parent = tree->segments[segment];
    if (parent.sub) return 0;
    Curve_segment_tree *sub = static_cast<Curve_segment_tree *>(std::calloc(1, sizeof(Curve_segment_tree)));
    Curve_segment *pieces = static_cast<Curve_segment *>(std::calloc(SUBDIVISIONS, sizeof(Curve_segment)));
    auto fail = [&]() {
        std::free(pieces);
        std::free(sub);
        return -1;
    };
    if (!sub || !pieces) return fail();
    double t[SUBDIVISIONS + 1], S[6 * (SUBDIVISIONS + 1)];
    const double h = (parent.t1 - parent.t0) / SUBDIVISIONS;
    t[0] = parent.t0;
    for (int k = 1; k < SUBDIVISIONS; ++k) t[k] = t[k - 1] + h;
    t[SUBDIVISIONS] = parent.t1;
    switch (tree->type) {
    case GCO_CONIC: eval_conic_derivs(static_cast<Gco_conic *>(tree->curve), SUBDIVISIONS + 1, t, 0, S); break;
    case GCO_STRING: eval_string_derivs(static_cast<Gco_string *>(tree->curve), SUBDIVISIONS + 1, t, 0, S); break;
    case GCO_PCURVE: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(tree->curve);
        if (pc->type == 'n') {
            if (parent.span == -1 && pc->knots) {
                int span = -1;
                find_knot_span(pc->degree + pc->npoints - 1, pc->degree, pc->knots, t[1], &span);
                parent.span = span;
            }
            int spans[SUBDIVISIONS + 1];
            for (int &s : spans) s = parent.span;
            if (eval_pcurve_span_derivs(pc, SUBDIVISIONS + 1, t, 0, spans, 1, S) != 0) return fail();
        } else if (eval_pcurve_derivs_by_kind(pc, SUBDIVISIONS + 1, t, 0, S) != 0) {
            return fail();
        }
        break;
    }
    default: return fail();
    }
    for (int k = 0; k < SUBDIVISIONS; ++k) {
        Curve_segment &s = pieces[k];
        s.level = parent.level + 1;
        s.span = parent.span;
        s.t0 = t[k];
        s.t1 = t[k + 1];
        copy3(S + 6 * k, s.P0);
        copy3(S + 6 * k + 3, s.D0);
        copy3(S + 6 * (k + 1), s.P1);
        if (tree->type == GCO_STRING) {
            // A string leg is straight: its end points bound it.
            copy3(s.D0, s.D1);
            const double *pts[2] = {s.P0, s.P1};
            box_of_points(s, pts, 2);
        } else {
            // The inner Hermite points bound the cubic through the ends.
            copy3(S + 6 * (k + 1) + 3, s.D1);
            const double w = (s.t1 - s.t0) / 3.0;
            double h0[3], h1[3];
            for (int c = 0; c < 3; ++c) {
                h0[c] = s.P0[c] + w * s.D0[c];
                h1[c] = s.P1[c] - w * s.D1[c];
            }
            const double *pts[4] = {s.P0, s.P1, h0, h1};
            box_of_points(s, pts, 4);
        }
    }
    sub->curve = tree->curve;
    sub->type = tree->type;
    sub->count = SUBDIVISIONS;
    sub->segments = pieces;
    for (int c = 0; c < 3; ++c) {
        parent.box_min[c] = pieces[0].box_min[c];
        parent.box_max[c] = pieces[0].box_max[c];
        for (int k = 1; k < SUBDIVISIONS; ++k) {
            if (pieces[k].box_min[c] < parent.box_min[c]) parent.box_min[c] = pieces[k].box_min[c];
            if (pieces[k].box_max[c] > parent.box_max[c]) parent.box_max[c] = pieces[k].box_max[c];
        }
    }
    parent.sub = sub;
    return 0;
}

int segments_may_meet(const Curve_segment_tree *a, int segment_a, const Curve_segment_tree *b, int segment_b)
{
    const Curve_segment &A = a->segments[segment_a], &B = b->segments[segment_b];
    // A's ends against B's end normal planes, then B's ends against A's.
    return ends_beyond_normal_planes(A, B) && ends_beyond_normal_planes(B, A) ? 0 : 1;
}

int find_segment_pair_approach(Curve_segment_tree *a, int segment_a, Curve_segment_tree *b, int segment_b,
                               const double *range_a, const double *range_b, double tol, double *param_a,
                               double *param_b, double *point_a, double *point_b, double *distance, int *kind)
{
    *kind = 0;
    const Curve_segment &A = a->segments[segment_a], &B = b->segments[segment_b];
    const double s0 = A.t0, s1 = A.t1, lo1 = range_a[0], hi1 = range_a[1];
    if (segments_may_meet(a, segment_a, b, segment_b) == 0 || lo1 >= s1 || s0 >= hi1) return 0;
    const double ptol = tol * 1e-5;
    const double guess = 0.5 * (B.t0 + B.t1);
    Approach r{};
    auto done = [&]() {
        *kind = r.kind;
        if (r.kind > 0) {
            *param_a = r.ta;
            *param_b = r.tb;
            copy3(r.Pa, point_a);
            copy3(r.Pb, point_b);
            *distance = r.d;
        }
        return 0;
    };

    // Start of the piece (or of the range of interest inside it).
    double Ps[6];
    double ts;
    if (piece_end(a, A, true, range_a, &ts, Ps) != 0) return -1;
    double Qs[3], us, ds;
    if (project_onto_tree_curve(b, Ps, ptol, guess, Qs, &us, &ds) != 0) return -1;
    if (ds < tol && us >= range_b[0] && us <= range_b[1]) {
        set_approach(r, ds < 1e-13 ? 1 : 2, ts, us, Ps, Qs, ds);
        return done();
    }
    const double Fs = ahead(Ps, Ps + 3, Qs);
    if (Fs < 0.0) return 0;
    clamp_foot(b, range_b, Ps, &us, Qs, &ds);
    if (ds < 1e-13) {
        set_approach(r, 1, ts, us, Ps, Qs, ds);
        return done();
    }

    // End of the piece.
    double Pe[6];
    double te;
    if (piece_end(a, A, false, range_a, &te, Pe) != 0) return -1;
    double Qe[3], ue, de;
    if (project_onto_tree_curve(b, Pe, ptol, guess, Qe, &ue, &de) != 0) return -1;
    const double Fe = ahead(Pe, Pe + 3, Qe);
    clamp_foot(b, range_b, Pe, &ue, Qe, &de);
    if (de < 1e-13) {
        set_approach(r, 1, te, ue, Pe, Qe, de);
        return done();
    }
    if (Fe > 0.0 || (Fe == 0.0 && Fs == 0.0)) {
        // The other curve still lies ahead at the end: the distance keeps
        // falling beyond the piece.
        if (de < tol) set_approach(r, 3, te, ue, Pe, Qe, de);
        return done();
    }
    if ((B.t0 > us && B.t0 > ue) || (B.t1 < us && B.t1 < ue)) return 0;

    // Regula falsi for the zero of F over the whole piece. A plain secant
    // step finds a crossing of straight pieces at once and converges fast on
    // curved ones; only when the same end has stayed put twice in a row is
    // the step drawn a quarter of the way to the midpoint, which keeps a
    // stalled end from holding the search while the iterates creep.
    double S = s0, R = s1, FS = Fs, FR = Fe;
    double prev[3] = {0, 0, 0};
    int same_end = 0, last_end = 0;
    for (int i = 0; i < 20; ++i) {
        const double secant = S + (R - S) * FS / (FS - FR);
        const double t = same_end >= 2 ? 0.75 * secant + 0.25 * (S + R) / 2.0 : secant;
        double P[6];
        if (eval_tree_curve(a, t, A.span, P) != 0) return -1;
        double Q[3], u, d;
        if (project_onto_tree_curve(b, P, ptol, 0.5 * (us + ue), Q, &u, &d) != 0) return -1;
        const double F = ahead(P, P + 3, Q);
        clamp_foot(b, range_b, P, &u, Q, &d);
        if (d < 1e-8) {
            set_approach(r, 1, t, u, P, Q, d);
            return done();
        }
        const int end = F > 0.0 ? 1 : 2;
        same_end = end == last_end ? same_end + 1 : 1;
        last_end = end;
        if (F > 0.0) {
            S = t;
            FS = F;
            us = u;
        } else if (F < 0.0) {
            R = t;
            FR = F;
            ue = u;
        } else {
            if (d <= tol) set_approach(r, 2, t, u, P, Q, d);
            return done();
        }
        if (i >= 3) {
            if (i > 4 && d > tol) return 0;
            if (dist2(P, prev) < 1e-4 * tol * tol) {
                if (d <= tol) set_approach(r, 2, t, u, P, Q, d);
                return done();
            }
        }
        copy3(P, prev);
    }
    return 0;
}

int intersect_segment_with_tree(Curve_segment_tree *a, int segment, Curve_segment_tree *b, const double *range_a,
                                const double *range_b, double tol)
{
    if (!a || !b || segment < 0 || segment >= a->count) return 0;
    if (a->segments[segment].hit) return 0;
    int result = 0;
    for (int i = 0; i < b->count; ++i) {
        // A piece that holds a record is never searched again.
        if (a->segments[segment].hit) break;
        result = segment_boxes_overlap(&a->segments[segment], &b->segments[i], range_a, range_b, tol);
        if (result == 0) continue;
        int fa = 0, fb = 0;
        if (a->segments[segment].level < 2) {
            if (subdivide_curve_segment(a, segment) != 0) return -1;
            fa = a->segments[segment].sub->count;
        }
        if (b->segments[i].level < 2) {
            if (subdivide_curve_segment(b, i) != 0) return -1;
            fb = b->segments[i].sub->count;
        }
        if (fa == 0 && fb > 0) {
            intersect_segment_with_tree(a, segment, b->segments[i].sub, range_a, range_b, tol);
        } else if (fa > 0 && fb == 0) {
            intersect_segment_with_tree(b, i, a->segments[segment].sub, range_b, range_a, tol);
        } else if (fa > 0 && fb > 0) {
            intersect_segment_trees(a->segments[segment].sub, b->segments[i].sub, range_a, range_b, tol);
        } else {
            double ta, tb, Pa[3], Pb[3], d;
            int kind = 0;
            if (find_segment_pair_approach(a, segment, b, i, range_a, range_b, tol, &ta, &tb, Pa, Pb, &d, &kind) !=
                    0 ||
                kind <= 0)
                continue;
            if (!(ta > range_a[0] - 1e-6 && ta < range_a[1] + 1e-6 && tb > range_b[0] - 1e-6 &&
                  tb < range_b[1] + 1e-6))
                continue;
            Segment_intersection *hit =
                static_cast<Segment_intersection *>(std::calloc(1, sizeof(Segment_intersection)));
            if (hit) {
                hit->kind = kind;
                copy3(Pa, hit->point_own);
                copy3(Pb, hit->point_other);
                hit->distance = d;
                hit->reported = -1;
                hit->param_own = ta;
                hit->param_other = tb;
                a->segments[segment].hit = hit;
            }
            break;
        }
    }
    return result;
}

// ---- refinement of a crossing --------------------------------------------------------------------------

int intersect_curve_with_line(void *curve_a, int type_a, const double *line_point, const double *direction,
                              double *point, double tol, double *param_a)
{
    // The curve goes to the dispatchers as a one-record entity array.
    Gco_entity_header header{};
    header.entity_type = static_cast<signed char>(type_a);
    Gco_data record{};
    record.header = &header;
    record.entity = curve_a;
    const double ptol = 0.1 * tol;
    for (int k = 0; k < 10; ++k) {
        double foot[3], t, d, PD[6];
        if (project_point_to_curve(&record, 0, point, ptol, foot, &t, &d) != 0) return -1;
        if (eval_curve_derivs(&record, 0, 1, &t, 0, PD) != 0) return -1;
        *param_a = t;
        double h = 0.0;
        if (k == 0) {
            double vv, e;
            double w[3];
            vec3_sub(point, line_point, w);
            vec3_dot(w, direction, &e);
            vec3_dot(direction, direction, &vv);
            if (vv > 1e-7) e /= vv;
            for (int c = 0; c < 3; ++c) w[c] -= e * direction[c];
            h = dot3(w, w);
        }
        h += dist2(PD, point);
        if (h < tol * tol) return 0;
        double *D = PD + 3;
        const double dl = vec3_length(D), vl = vec3_length(direction);
        if (!(dl > 0.0) || !(vl > 0.0)) return -1;
        // A tangent parallel to the line never meets it. The line's
        // direction may be a raw derivative of any length, so the cosine
        // is taken between unit vectors.
        double cosine;
        vec3_dot(D, direction, &cosine);
        cosine = std::fabs(cosine) / (dl * vl);
        if (!(std::fabs(cosine - 1.0) > 1e-5)) return -1;
        for (int c = 0; c < 3; ++c) D[c] /= dl;
        double t0, t1, X[3];
        if (intersect_lines(PD, D, line_point, direction, &t0, &t1, X) != 1) return -1;
        copy3(X, point);
    }
    return -1;
}

int intersect_curve_with_conic(void *curve_a, int type_a, Gco_conic *conic, double *point, double tol,
                               double *param_a)
{
    for (int k = 0; k < 25; ++k) {
        double foot[3], u, d, QT[6];
        if (project_point_to_conic_sampled(conic, point, foot, &u, &d) != 0) return -1;
        eval_conic_derivs(conic, 1, &u, 0, QT);
        double Y[3];
        copy3(QT, Y);
        if (intersect_curve_with_line(curve_a, type_a, QT, QT + 3, Y, tol, param_a) != 0) return -1;
        const double move = dist2(Y, point);
        copy3(Y, point);
        if (move < tol * tol) return 0;
    }
    return 0;
}

int intersect_curve_with_pcurve(void *curve_a, int type_a, Gco_pcurve *pcurve, double *point, double tol,
                                double *param_a)
{
    // The projection tolerance tightens from 100 to 0.1 times tol as the
    // point settles.
    double s = 1000.0 * tol;
    int level = 0;
    for (int j = 0; j < 25; ++j) {
        double foot[3], u, d, QT[6];
        if (project_point_to_pcurve(pcurve, point, 0.1 * s, foot, &u, &d) != 0) return -1;
        if (eval_pcurve_derivs_by_kind(pcurve, 1, &u, 0, QT) != 0) return -1;
        double Y[3];
        copy3(QT, Y);
        if (intersect_curve_with_line(curve_a, type_a, QT, QT + 3, Y, s, param_a) != 0) return -1;
        const double move = dist2(Y, point);
        copy3(Y, point);
        if (level < 3) {
            if (s * s > move || j > 10 * level + 10) {
                ++level;
                s *= 0.1;
            }
        } else if (move < tol * tol) {
            return 0;
        }
    }
    return 0;
}

int intersect_curve_with_string_line(void *curve_a, int type_a, Gco_string *string, double *point, double tol,
                                     double *param_a)
{
    double ends[6], direction[3];
    if (get_string_line(string, ends, direction) != 0) return -1;
    return intersect_curve_with_line(curve_a, type_a, ends, direction, point, tol, param_a);
}

int intersect_curve_with_curve(void *curve_a, int type_a, void *curve_b, int type_b, double *point, double tol,
                               double *param_a)
{
    if (!curve_a || !curve_b) return -1;
    switch (type_b) {
    case GCO_CONIC:
        return intersect_curve_with_conic(curve_a, type_a, static_cast<Gco_conic *>(curve_b), point, tol, param_a);
    case GCO_STRING:
        return intersect_curve_with_string_line(curve_a, type_a, static_cast<Gco_string *>(curve_b), point, tol,
                                                param_a);
    case GCO_PCURVE:
        return intersect_curve_with_pcurve(curve_a, type_a, static_cast<Gco_pcurve *>(curve_b), point, tol,
                                           param_a);
    default: return -1;
    }
}
