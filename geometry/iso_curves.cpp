// Iso-parameter curves of every surface type: the exact curve along which
// one surface parameter is constant, as the simplest curve the surface
// allows (a circle or arc, a two-point line, a moved or turned copy of a
// generator, or a pcurve combined from a psurface's control net). The new
// curve data belongs to the caller. Failures are -1 results; only the basis
// failures of psurfaces write a message.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/hooks.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query_internal.h"
#include "geometry/transform.h"
#include "gco/vector.h"
#include "geometry/work_array.h"
#include "runtime/hooks.h"
#include "runtime/progress.h"

#include <cmath>
#include <vector>

using namespace surface_query;

// ---- psurfaces ------------------------------------------------------------------------------------

namespace {

// The knots of one direction: stored for kind 'n', generated into gen for
// the others. Null when storage is missing.
const double *direction_knots(const Gco_psurface *ps, bool along_u, Work_array<BSPLINE_STACK_KNOTS> &gen)
{
    const int p = along_u ? ps->degree_u : ps->degree_v;
    const int m = (along_u ? ps->ncols : ps->nrows) + p - 1;
    if (ps->type == 'n') return along_u ? ps->uknots : ps->vknots;
    if (!gen.data) return nullptr;
    make_uniform_knots(p, m, gen.data);
    return gen.data;
}

// Control point k of line j across the fixed direction: for constant u a
// line is a row and k a column, for constant v a line is a column.
inline const double *net_point(const Gco_psurface *ps, bool constant_u, int line, int k)
{
    return constant_u ? ps->rows[line] + 4 * k : ps->rows[k] + 4 * line;
}

// Combines, for every line, the p + 1 control points from first with the
// basis values N (rational: weighted), or copies control point `copy` of
// every line when N is null. Writes nlines x (x, y, z, w).
void combine_net_lines(const Gco_psurface *ps, bool constant_u, const double *N, int p, int first, int copy,
                       double *out)
{
    const int nlines = constant_u ? ps->nrows : ps->ncols;
    const bool rational = ps->rational != 0;
    for (int j = 0; j < nlines; ++j) {
        double *q = out + 4 * j;
        if (!N) {
            const double *P = net_point(ps, constant_u, j, copy);
            for (int c = 0; c < 4; ++c) q[c] = P[c];
            // Weights stored on a non-rational net are none of the
            // surface's: the end copies take weight 1 like every combined
            // line, or a later reading of the weights (one away from 1
            // makes a curve rational) would turn the boundary into another
            // curve.
            if (!rational) q[3] = 1.0;
            continue;
        }
        double sum[3] = {0, 0, 0}, weight = 0.0;
        for (int i = 0; i <= p; ++i) {
            const double *P = net_point(ps, constant_u, j, first + i);
            const double w = rational ? N[i] * P[3] : N[i];
            for (int c = 0; c < 3; ++c) sum[c] += w * P[c];
            weight += w;
        }
        if (rational) {
            for (int c = 0; c < 3; ++c) q[c] = sum[c] / weight;
            q[3] = weight;
        } else {
            for (int c = 0; c < 3; ++c) q[c] = sum[c];
            q[3] = 1.0;
        }
    }
}

bool psurface_usable(const Gco_psurface *ps)
{
    return ps && ps->rows && ps->degree_u >= 1 && ps->degree_v >= 1 && ps->ncols >= ps->degree_u + 1 &&
           ps->nrows >= ps->degree_v + 1 && (ps->type != 'n' || (ps->uknots && ps->vknots));
}

// Both variants: nurbs selects the end copies, the relative frame and the
// messages of kind 'n'; the other variant keeps the surface's frame.
int psurface_iso_curve(Gco_psurface *ps, int direction, double param, int normalise, bool nurbs, Gco_pcurve **curve)
{
    if (!psurface_usable(ps)) return -1;
    const bool cu = direction == 1;
    const int pf = cu ? ps->degree_u : ps->degree_v;          // degree across the curve
    const int mf = (cu ? ps->ncols : ps->nrows) + pf - 1;
    const int pc = cu ? ps->degree_v : ps->degree_u;          // the curve's own degree
    const int nc = cu ? ps->nrows : ps->ncols;
    const int mc = nc + pc - 1;
    Work_array<BSPLINE_STACK_KNOTS> gen_f(ps->type == 'n' ? 0 : mf), gen_c(ps->type == 'n' ? 0 : mc);
    Work_array<BSPLINE_STACK_KNOTS> *gens[2] = {&gen_f, &gen_c};
    const double *Kf = direction_knots(ps, cu, *gens[0]);
    const double *Kc = direction_knots(ps, !cu, *gens[1]);
    if (!Kf || !Kc) return -1;
    const double k0 = Kf[0], k1 = Kf[mf - 1];
    double t = param;
    if (normalise == 1) t = nurbs ? k0 + (k1 - k0) * param : param * k1;
    std::vector<double> Q(static_cast<size_t>(4) * nc);
    Work_array<2 * (BSPLINE_STACK_DEGREE + 1)> N(static_cast<size_t>(pf) + 1);
    if (!N.data) return -1;
    const double end_tol = 1e-7 * (k1 - k0);
    if (nurbs && std::fabs(t - k0) < end_tol) {
        combine_net_lines(ps, cu, nullptr, pf, 0, 0, Q.data());
    } else if (nurbs && std::fabs(t - k1) < end_tol) {
        combine_net_lines(ps, cu, nullptr, pf, 0, (cu ? ps->ncols : ps->nrows) - 1, Q.data());
    } else {
        int first = 0;
        if (eval_bspline_basis_derivs(mf, pf, Kf, t, 0, N.data, &first) != 0) {
            if (cu) print_progress_error("Failure to evaluate u basis values for u = %f on %s\n", t, nurbs ? "nsurface" : "bsurface");
            else print_progress_error("Failure to evaluate v basis values for v = %f on %s\n", t, nurbs ? "nsurface" : "bsurface");
            return -1;
        }
        combine_net_lines(ps, cu, N.data, pf, first, 0, Q.data());
    }
    double origin[3] = {ps->origin[0], ps->origin[1], ps->origin[2]};
    if (nurbs) {
        // The curve's frame starts at its first control point.
        const double first[3] = {Q[0], Q[1], Q[2]};
        for (int c = 0; c < 3; ++c) origin[c] += first[c];
        for (int j = 0; j < nc; ++j)
            for (int c = 0; c < 3; ++c) Q[4 * j + c] -= first[c];
    }
    // Untrimmed: the extents are the knot range.
    const double extents[2] = {Kc[0], Kc[mc - 1]};
    Gco_pcurve *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, pc, nc, Q.data(), Kc, origin, 0, extents,
                                       cu ? ps->uniform_v : ps->uniform_u, ps->rational,
                                       cu ? ps->vclosed : ps->uclosed, 0, 0);
    if (!pcurve) return -1;
    *curve = pcurve;
    return 0;
}

}  // namespace

int get_nsurface_iso_curve(Gco_psurface *ps, int direction, double param, int normalise, Gco_pcurve **curve)
{
    return psurface_iso_curve(ps, direction, param, normalise, true, curve);
}

int get_bsurface_iso_curve(Gco_psurface *ps, int direction, double param, int normalise, Gco_pcurve **curve)
{
    return psurface_iso_curve(ps, direction, param, normalise, false, curve);
}

int get_psurface_iso_curve(Gco_psurface *ps, int direction, double param, int normalise, Gco_pcurve **curve)
{
    if (!ps) return -1;
    if (ps->type == 'n') return get_nsurface_iso_curve(ps, direction, param, normalise, curve);
    if (ps->type == 's' || ps->type == 'z') return get_bsurface_iso_curve(ps, direction, param, normalise, curve);
    return -1;
}

// ---- circles, lines and moved generators -----------------------------------------------------------

namespace {

// A circular arc about centre in the plane of x_dir and second_dir, its
// angle measured from x_dir towards second_dir.
int make_arc(const double *centre, const double *x_dir, const double *second_dir, double radius, double start,
             double end, int *curve_type, void **curve)
{
    double x[3] = {x_dir[0], x_dir[1], x_dir[2]}, y[3] = {second_dir[0], second_dir[1], second_dir[2]};
    double vertex[3], orient[3][3];
    if (make_conic_orient(centre, x, y, vertex, orient) != 0) return -1;
    Gco_conic *conic = create_arc(vertex, radius, start, end, &orient[0][0]);
    if (!conic) return -1;
    *curve_type = GCO_CONIC;
    *curve = conic;
    return 0;
}

int make_line(const double *p0, const double *p1, int *curve_type, void **curve)
{
    Gco_string *s = create_string(302, p0[0], p0[1], p0[2], p1[0], p1[1], p1[2], 304);
    if (!s) return -1;
    *curve_type = GCO_STRING;
    *curve = s;
    return 0;
}

// A copy of a generator's curve moved by the rigid motion m (rows 0 to 2
// the 3 x 3 part applied to row vectors, row 3 the translation).
int moved_generator_copy(const Gco_generator *g, const double m[4][3], int *curve_type, void **curve)
{
    if (!g || !g->curve) return -1;
    void *source = g->curve;
    int status = -1;
    void *copy = nullptr;
    switch (g->gen_type) {
    case GCO_CONIC: {
        Gco_conic *c = copy_conic(reinterpret_cast<Gco_conic **>(&source));
        copy = c;
        if (c) status = transform_conic(m, &c);
        break;
    }
    case GCO_STRING: {
        Gco_string *s = copy_string(reinterpret_cast<Gco_string **>(&source));
        copy = s;
        if (s) status = transform_string(m, &s);
        break;
    }
    case GCO_PCURVE: {
        Gco_pcurve *pc = copy_pcurve(reinterpret_cast<Gco_pcurve **>(&source));
        copy = pc;
        if (pc) status = transform_pcurve(m, &pc);
        break;
    }
    default: return -1;
    }
    if (!copy) return -1;
    if (status != 0) {
        free_curve_data(&copy, g->gen_type);
        return -1;
    }
    *curve_type = g->gen_type;
    *curve = copy;
    return 0;
}

bool analytic_w(const double *V, const double *R, double *W) { return vec3_unit_cross(V, R, W, 1e-7) == 0; }

void radial_dir(const double *R, const double *W, double v, double *E)
{
    for (int c = 0; c < 3; ++c) E[c] = std::cos(v) * R[c] + std::sin(v) * W[c];
}

// The tube range of a torus: 0 .. 2 pi for a ring torus, else -h .. h.
void torus_tube_range(double M, double m, double *lo, double *hi)
{
    if (M > m) {
        *lo = 0.0;
        *hi = TWO_PI;
        return;
    }
    const double h = M > 0.0 ? PI - std::acos(M / m) : std::acos(-M / m);
    *lo = -h;
    *hi = h;
}

}  // namespace

int get_cylinder_iso_curve(const Gco_cylinder *cy, int direction, double param, int normalise, int *curve_type,
                           void **curve)
{
    double W[3];
    if (!analytic_w(cy->centre_vector, cy->ref_axis, W)) return -1;
    const double *C = cy->centre_point, *R = cy->ref_axis, *V = cy->centre_vector;
    if (direction == 1) {
        const double centre[3] = {C[0] + param * V[0], C[1] + param * V[1], C[2] + param * V[2]};
        return make_arc(centre, R, W, cy->radius, 0.0, TWO_PI, curve_type, curve);
    }
    const double v = normalise == 1 ? TWO_PI * param : param;
    double E[3];
    radial_dir(R, W, v, E);
    const double p0[3] = {C[0] + cy->radius * E[0], C[1] + cy->radius * E[1], C[2] + cy->radius * E[2]};
    const double p1[3] = {p0[0] + V[0], p0[1] + V[1], p0[2] + V[2]};
    return make_line(p0, p1, curve_type, curve);
}

int get_cone_iso_curve(const Gco_cone *cone, int direction, double param, int normalise, int *curve_type,
                       void **curve)
{
    double W[3];
    if (!analytic_w(cone->centre_vector, cone->ref_axis, W)) return -1;
    const double *C = cone->centre_point, *R = cone->ref_axis, *V = cone->centre_vector;
    const double sa = std::sin(cone->cone_angle), ca = std::cos(cone->cone_angle);
    if (direction == 1) {
        const double centre[3] = {C[0] + param * ca * V[0], C[1] + param * ca * V[1], C[2] + param * ca * V[2]};
        return make_arc(centre, R, W, std::fabs(param * sa + cone->radius), 0.0, TWO_PI, curve_type, curve);
    }
    const double v = normalise == 1 ? TWO_PI * param : param;
    double E[3];
    radial_dir(R, W, v, E);
    double p0[3], p1[3];
    for (int c = 0; c < 3; ++c) {
        p0[c] = C[c] + cone->radius * E[c];
        p1[c] = C[c] + (cone->radius + sa) * E[c] + ca * V[c];
    }
    return make_line(p0, p1, curve_type, curve);
}

int get_sphere_iso_curve(const Gco_cylinder *sp, int direction, double param, int normalise, int *curve_type,
                         void **curve)
{
    double W[3];
    if (!analytic_w(sp->centre_vector, sp->ref_axis, W)) return -1;
    const double *C = sp->centre_point, *R = sp->ref_axis, *V = sp->centre_vector;
    if (direction == 1) {
        const double u = normalise == 1 ? (2.0 * param - 1.0) * HALF_PI : param;
        const double h = sp->radius * std::sin(u);
        const double centre[3] = {C[0] + h * V[0], C[1] + h * V[1], C[2] + h * V[2]};
        return make_arc(centre, R, W, sp->radius * std::cos(u), 0.0, TWO_PI, curve_type, curve);
    }
    const double v = normalise == 1 ? TWO_PI * param : param;
    double E[3];
    radial_dir(R, W, v, E);
    return make_arc(C, E, V, sp->radius, -HALF_PI, HALF_PI, curve_type, curve);
}

int get_torus_iso_curve(const Gco_torus *torus, int direction, double param, int normalise, int *curve_type,
                        void **curve)
{
    double W[3];
    if (!analytic_w(torus->centre_vector, torus->ref_axis, W)) return -1;
    const double *C = torus->centre_point, *R = torus->ref_axis, *V = torus->centre_vector;
    const double M = torus->major_radius, m = torus->minor_radius;
    double lo, hi;
    torus_tube_range(M, m, &lo, &hi);
    if (direction == 1) {
        const double u = normalise == 1 ? lo + (hi - lo) * param : param;
        const double h = m * std::sin(u);
        const double centre[3] = {C[0] + h * V[0], C[1] + h * V[1], C[2] + h * V[2]};
        return make_arc(centre, R, W, m * std::cos(u) + M, 0.0, TWO_PI, curve_type, curve);
    }
    const double v = normalise == 1 ? TWO_PI * param : param;
    double E[3];
    radial_dir(R, W, v, E);
    const double centre[3] = {C[0] + M * E[0], C[1] + M * E[1], C[2] + M * E[2]};
    return make_arc(centre, E, V, m, lo, hi, curve_type, curve);
}

int get_tcylinder_iso_curve(Gco_tcylinder *tc, int direction, double param, int normalise, int *curve_type,
                            void **curve)
{
    double d[4];
    get_tcylinder_extents(tc, d);
    if (direction == 1) {
        const double u = normalise == 1 ? d[0] + (d[2] - d[0]) * param : param;
        const double uv[4] = {u, tc->low_bound, u, tc->high_bound};
        double P[6];
        if (eval_tcylinder_points(tc, 2, uv, P) != 0) return -1;
        return make_line(P, P + 3, curve_type, curve);
    }
    const double v = normalise == 1 ? d[1] + (d[3] - d[1]) * param : param;
    const Gco_string *line = (tc->directrix && tc->directrix->gen_type == GCO_STRING)
                                 ? static_cast<const Gco_string *>(tc->directrix->curve)
                                 : nullptr;
    const double *D0, *D1;
    if (!string_two_points(line, &D0, &D1)) return -1;
    const double f = (v - tc->low_bound) / (tc->high_bound - tc->low_bound);
    const double O[3] = {D0[0] + f * (D1[0] - D0[0]), D0[1] + f * (D1[1] - D0[1]), D0[2] + f * (D1[2] - D0[2])};
    const double m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {O[0], O[1], O[2]}};
    return moved_generator_copy(tc->generator, m, curve_type, curve);
}

int get_srevolution_iso_curve(Gco_srevolution *sr, int direction, double param, int normalise, int *curve_type,
                              void **curve)
{
    double d[4];
    get_srevolution_extents(sr, d);
    const double *A0, *A1;
    if (!string_two_points(sr->axis, &A0, &A1)) return -1;
    double axis[3];
    sub3(A1, A0, axis);
    if (vec3_make_unit(axis) != 0) return -1;
    if (direction == 1) {
        // The circle that the generator point at u traces about the axis.
        const double u = normalise == 1 ? d[0] + (d[2] - d[0]) * param : param;
        const double uv[2] = {u, 0.0};
        double P[3], F[3], t, dist;
        if (eval_srevolution_points(sr, 1, uv, P) != 0) return -1;
        project_point_to_line(A0, A1, P, 3, F, &t, &dist);
        double radial[3] = {1000.0 * (P[0] - F[0]), 1000.0 * (P[1] - F[1]), 1000.0 * (P[2] - F[2])};
        if (vec3_make_unit(radial) != 0) return -1;
        double y[3];
        if (vec3_unit_cross(axis, radial, y, 1e-8) != 0) return -1;
        const double orient[9] = {radial[0], y[0], axis[0], radial[1], y[1], axis[1], radial[2], y[2], axis[2]};
        const double vertex[3] = {radial[0] * F[0] + radial[1] * F[1] + radial[2] * F[2],
                                  y[0] * F[0] + y[1] * F[1] + y[2] * F[2],
                                  axis[0] * F[0] + axis[1] * F[1] + axis[2] * F[2]};
        Gco_conic *conic = create_arc(vertex, dist, sr->start_angle, sr->end_angle, orient);
        if (!conic) return -1;
        *curve_type = GCO_CONIC;
        *curve = conic;
        return 0;
    }
    // The generator turned by v about the axis. The frame's x points from the
    // axis to the generator's middle in its own normalised parameter (the
    // middle of a whole polyline, where u's range covers its first segment).
    const double v = normalise == 1 ? d[1] + (d[3] - d[1]) * param : param;
    const double half = 0.5;
    double G[3], F[3], t, dist;
    if (eval_generator_points(sr->generator, 1, &half, 1, G) != 0) return -1;
    project_point_to_line(A0, A1, G, 3, F, &t, &dist);
    double x[3];
    sub3(G, F, x);
    if (vec3_make_unit(x) != 0) return -1;
    double y[3];
    if (vec3_unit_cross(axis, x, y, 1e-8) != 0) return -1;
    // Q = M Rz(v) M^T with M's columns x, y, axis: a turn by v about the
    // axis. On row vectors about F: p' = p Q^T + (F - F Q^T).
    const double c = std::cos(v), s = std::sin(v);
    double m[4][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[k][r] = c * (x[r] * x[k] + y[r] * y[k]) + s * (y[r] * x[k] - x[r] * y[k]) + axis[r] * axis[k];
    for (int k = 0; k < 3; ++k) m[3][k] = F[k] - (F[0] * m[0][k] + F[1] * m[1][k] + F[2] * m[2][k]);
    return moved_generator_copy(sr->generator, m, curve_type, curve);
}

int get_surface_iso_curve(Gco_data *gco_data, int id, int direction, double param, int normalise, int *curve_type,
                          void **curve)
{
    const int type = record_type(gco_data, id);
    void *e = type ? gco_data[id].entity : nullptr;
    switch (type) {
    case GCO_PSURFACE: {
        Gco_pcurve *pc = nullptr;
        const int status = get_psurface_iso_curve(static_cast<Gco_psurface *>(e), direction, param, normalise, &pc);
        if (status == 0) {
            *curve_type = GCO_PCURVE;
            *curve = pc;
        }
        return status;
    }
    case GCO_TCYLINDER:
        return get_tcylinder_iso_curve(static_cast<Gco_tcylinder *>(e), direction, param, normalise, curve_type, curve);
    case GCO_SREVOLUTION:
        return get_srevolution_iso_curve(static_cast<Gco_srevolution *>(e), direction, param, normalise, curve_type,
                                         curve);
    case GCO_CYLINDER:
        return get_cylinder_iso_curve(static_cast<Gco_cylinder *>(e), direction, param, normalise, curve_type, curve);
    case GCO_CONE: return get_cone_iso_curve(static_cast<Gco_cone *>(e), direction, param, normalise, curve_type, curve);
    case GCO_SPHERE:
        return get_sphere_iso_curve(static_cast<Gco_cylinder *>(e), direction, param, normalise, curve_type, curve);
    case GCO_TORUS:
        return get_torus_iso_curve(static_cast<Gco_torus *>(e), direction, param, normalise, curve_type, curve);
    case GCO_RSURFACE: {
        Gco_psurface *ps = nullptr;
        if (rsurface_to_psurface(static_cast<Gco_rsurface *>(e), &ps) != 0 || !ps) return -1;
        Gco_pcurve *pc = nullptr;
        const int status = get_psurface_iso_curve(ps, direction, param, normalise, &pc);
        free_psurface(&ps);
        if (status != 0) return status;
        Gco_string *line = nullptr;
        if (direction == 1 && !geometry_hooks.simplify_pcurve_to_line)
            report_empty_hook(GEOMETRY_HOOKS_NAME, "simplify_pcurve_to_line");
        else if (direction == 1 && geometry_hooks.simplify_pcurve_to_line(pc, 1e-5, &line) == 0 && line) {
            free_pcurve(&pc);
            *curve_type = GCO_STRING;
            *curve = line;
            return 0;
        }
        *curve_type = GCO_PCURVE;
        *curve = pc;
        return 0;
    }
    default: return -1;
    }
}
