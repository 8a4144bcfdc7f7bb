// Projection of a point onto any surface entity (the foot of the normal,
// its (u, v) and the derivatives there): the dispatcher, the closed forms of
// planes and analytic surfaces, the Newton step shared by the iterative
// inversions, and the fallback that alternates projections onto the two iso
// curves through the current (u, v). The iterative inversions themselves are
// in psurface_inversion.cpp and generated_inversion.cpp.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <cmath>

using namespace surface_query;

// ---- the shared Newton step ---------------------------------------------------------------------

int compute_surface_newton_step(const double *P, const double *frame, double *du, double *dv, double *s, int *flag)
{
    const double *S = frame, *Su = frame + 3, *Sv = frame + 6;
    double d[3];
    sub3(P, S, d);
    double lu, lv;
    vec3_length_out(Su, &lu);
    vec3_length_out(Sv, &lv);
    *flag = 0;
    if (lu < 1e-7 && lv < 1e-7) return -1;
    if (lu < 1e-7) {
        *du = 0.0;
        *dv = dot3(d, Sv) / (lv * lv);
        vec3_length_out(d, s);
        return 0;
    }
    if (lv < 1e-7) {
        *dv = 0.0;
        *du = dot3(d, Su) / (lu * lu);
        vec3_length_out(d, s);
        return 0;
    }
    const double uh[3] = {Su[0] / lu, Su[1] / lu, Su[2] / lu}, vh[3] = {Sv[0] / lv, Sv[1] / lv, Sv[2] / lv};
    const double c = dot3(uh, vh);
    double N[3];
    cross3(uh, vh, N);
    // Half steps along each tangent, for tangents nearly parallel or of
    // wildly different scale where the oblique solve is ill-conditioned.
    auto half_steps = [&]() {
        const double a = 0.5 * dot3(d, uh), b = 0.5 * dot3(d, vh);
        *s = std::fabs(a) + std::fabs(b);
        *du = a / lu;
        *dv = b / lv;
        return std::fabs(a + c * b) > 0.005 * *s;
    };
    if ((lu > 50.0 * lv || lv > 50.0 * lu) && std::sqrt(dot3(N, N)) < 0.02) {
        if (half_steps()) return 0;
        *flag = 1;
    }
    double w[3];
    if (vec3_unit_cross(N, uh, w, 1e-7) != 0) {
        half_steps();
        return 0;
    }
    // The tangential part of d in the oblique basis (uh, vh).
    const double b = dot3(w, d) / dot3(w, vh);
    const double a = dot3(d, uh) - b * c;
    *du = a / lu;
    *dv = b / lv;
    if (lu > 50.0 * lv) {
        if (std::fabs(a) > 5.0 * std::fabs(b) && std::fabs(*dv) > 0.2 * std::fabs(*du))
            *dv = *du * *dv > 0.0 ? 0.1 * *du : -0.1 * *du;
        else if (std::fabs(b) < std::fabs(a) && std::fabs(*du) < std::fabs(*dv))
            *dv = *du * *dv > 0.0 ? 0.5 * *du : -0.5 * *du;
    } else if (lv > 50.0 * lu) {
        if (std::fabs(b) > 5.0 * std::fabs(a) && std::fabs(*du) > 0.2 * std::fabs(*dv))
            *du = *du * *dv > 0.0 ? 0.1 * *dv : -0.1 * *dv;
        else if (std::fabs(a) < std::fabs(b) && std::fabs(*dv) < std::fabs(*du))
            *du = *du * *dv > 0.0 ? 0.5 * *dv : -0.5 * *dv;
    }
    *s = std::sqrt(a * a + b * b);
    return 0;
}

// ---- closed forms ------------------------------------------------------------------------------------

namespace {

// Local coordinates of P about an analytic surface's frame: a = d.X,
// b = d.Y, h = d.Z with d = P - C and Y = unit(Z x X).
struct Axis_coords {
    const double *C, *X, *Z;
    double Y[3];
    double a, b, h, rho;
};

bool axis_coords(const double *P, const double *C, const double *X, const double *Z, Axis_coords *k)
{
    if (!finite3(P)) return false;
    k->C = C;
    k->X = X;
    k->Z = Z;
    if (vec3_unit_cross(Z, X, k->Y, 1e-7) != 0) return false;
    double d[3];
    sub3(P, C, d);
    k->a = dot3(d, X);
    k->b = dot3(d, k->Y);
    k->h = dot3(d, Z);
    k->rho = std::sqrt(k->a * k->a + k->b * k->b);
    return true;
}

// out = C + rho (cos v X + sin v Y) + h Z with both derivatives from the
// shape's d rho / du and d h / du.
void axial_frame(const Axis_coords &k, double v, double rho, double h, double drho, double dh, double *out)
{
    const double cv = std::cos(v), sv = std::sin(v);
    for (int c = 0; c < 3; ++c) {
        const double radial = cv * k.X[c] + sv * k.Y[c];
        out[c] = k.C[c] + rho * radial + h * k.Z[c];
        out[3 + c] = drho * radial + dh * k.Z[c];
        out[6 + c] = rho * (-sv * k.X[c] + cv * k.Y[c]);
    }
}

}  // namespace

int normal_project_plane(const double *P, const Gco_plane *pl, double *out, double *uv)
{
    if (!finite3(P)) return -1;
    double d[3];
    sub3(P, pl->org, d);
    const double u = dot3(d, pl->uvec), v = dot3(d, pl->vvec);
    for (int c = 0; c < 3; ++c) {
        out[c] = pl->org[c] + u * pl->uvec[c] + v * pl->vvec[c];
        out[3 + c] = pl->uvec[c];
        out[6 + c] = pl->vvec[c];
    }
    uv[0] = u;
    uv[1] = v;
    return 0;
}

int normal_project_cylinder(const double *P, const Gco_cylinder *cy, double *out, double *uv)
{
    Axis_coords k;
    if (!axis_coords(P, cy->centre_point, cy->ref_axis, cy->centre_vector, &k)) return -1;
    const double u = k.h;
    double v = std::atan2(k.b, k.a);
    if (v < 0.0) v = v > -1e-10 ? 0.0 : v + TWO_PI;
    axial_frame(k, v, cy->radius, u, 0.0, 1.0, out);
    uv[0] = u;
    uv[1] = v;
    return 0;
}

int normal_project_cone(const double *P, const Gco_cone *cone, double *out, double *uv)
{
    Axis_coords k;
    if (!axis_coords(P, cone->centre_point, cone->ref_axis, cone->centre_vector, &k)) return -1;
    const double sc = std::sin(cone->cone_angle), cc = std::cos(cone->cone_angle);
    const double u = (k.rho - cone->radius) * sc + k.h * cc;
    const double v = (std::fabs(k.a) < 1e-6 && std::fabs(k.b) < 1e-6) ? 0.0 : std::atan2(k.b, k.a);
    axial_frame(k, v, cone->radius + u * sc, u * cc, sc, cc, out);
    uv[0] = u;
    uv[1] = v;
    return 0;
}

int normal_project_sphere(const double *P, const Gco_cylinder *sp, double *out, double *uv)
{
    Axis_coords k;
    if (!axis_coords(P, sp->centre_point, sp->ref_axis, sp->centre_vector, &k)) return -1;
    const double R = sp->radius;
    const double u = std::atan2(k.h, k.rho);
    const double v = (std::fabs(k.a) > 1e-6 * R || std::fabs(k.b) > 1e-6 * R) ? std::atan2(k.b, k.a) : 0.0;
    axial_frame(k, v, R * std::cos(u), R * std::sin(u), -R * std::sin(u), R * std::cos(u), out);
    uv[0] = u;
    uv[1] = v;
    return 0;
}

int normal_project_torus(const double *P, const Gco_torus *torus, double *out, double *uv)
{
    Axis_coords k;
    if (!axis_coords(P, torus->centre_point, torus->ref_axis, torus->centre_vector, &k)) return -1;
    const double R = torus->major_radius, r = torus->minor_radius;
    // Negative radii turn the angles by half a turn.
    double sign = 1.0, ou = 0.0, ov = 0.0;
    if (std::fabs(R) >= std::fabs(r)) {
        if (r < 0.0) ou = PI;
        if (R < 0.0) {
            sign = -1.0;
            ov = PI;
        }
    } else if (r < 0.0) {
        sign = -1.0;
        ou = PI;
        ov = PI;
    }
    double u;
    if (std::fabs(k.h) <= 1e-6 * R && k.rho <= 1e-6 * R) u = R >= r ? (k.h < 0.0 ? -PI : PI) : 0.0;
    else u = std::atan2(k.h, sign * k.rho - R) + ou;
    const double v = (std::fabs(k.a) <= 1e-6 * R && std::fabs(k.b) <= 1e-6 * R) ? 0.0 : std::atan2(k.b, k.a) + ov;
    const double f = R + r * std::cos(u);
    axial_frame(k, v, f, r * std::sin(u), -r * std::sin(u), r * std::cos(u), out);
    uv[0] = u;
    uv[1] = v;
    return 0;
}

// ---- the iso-curve fallback -----------------------------------------------------------------------------

namespace {

// Projection of P onto the iso curve (direction 1 constant u, 2 constant v)
// at param. 1 with t, distance and foot; 0 when the projection failed; -1
// when the curve could not be made.
int project_on_iso_curve(Gco_data *gco_data, int id, int direction, double param, const double *P, double tol,
                         double *t, double *dist, double *foot)
{
    int type = 0;
    void *curve = nullptr;
    if (get_surface_iso_curve(gco_data, id, direction, param, 0, &type, &curve) != 0) return -1;
    const int status = project_point_to_curve_data(curve, type, P, tol, foot, t, dist);
    free_curve_data(&curve, type);
    return status == 0 ? 1 : 0;
}

// The type's own start search; false when it has none or it fails.
bool type_start_value(const double *P, Gco_data *gco_data, int id, double *uv)
{
    void *e = gco_data[id].entity;
    double d = 0.0;
    switch (record_type(gco_data, id)) {
    case GCO_PSURFACE: return estimate_psurface_uv_from_iso_curves(P, static_cast<Gco_psurface *>(e), &uv[0], &uv[1], &d) == 0;
    case GCO_TCYLINDER: return estimate_tcylinder_uv(P, static_cast<Gco_tcylinder *>(e), uv) == 0;
    case GCO_SREVOLUTION: return estimate_srevolution_uv(P, static_cast<Gco_srevolution *>(e), uv) == 0;
    case GCO_RSURFACE: return estimate_rsurface_uv(P, static_cast<Gco_rsurface *>(e), uv, &d) == 0;
    default: return false;
    }
}

}  // namespace

int normal_project_by_iso_curves(const double *P, Gco_data *gco_data, int id, double tol, int start, double *out,
                                 double *uv)
{
    if (!finite3(P)) return -1;
    const double tc = 0.01 * tol, tol2 = tol * tol;
    double t, e, foot[3];
    if (start != 1 && !type_start_value(P, gco_data, id, uv)) {
        // A coarse search over five iso curves in each direction.
        double d[4];
        get_surface_uv_range(gco_data, id, d);
        uv[0] = 0.5 * (d[0] + d[2]);
        uv[1] = 0.5 * (d[1] + d[3]);
        double best = 100000.0;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i <= 4; ++i) {
                const double param = d[k] + i * (d[k + 2] - d[k]) / 4.0;
                const int status = project_on_iso_curve(gco_data, id, k + 1, param, P, tol, &t, &e, foot);
                if (status < 0) return -1;
                if (status == 1 && e < best) {
                    best = e;
                    uv[k] = param;
                    uv[1 - k] = t;
                }
            }
    }
    double vA, dA, uB, dB;
    const int sa = project_on_iso_curve(gco_data, id, 1, uv[0], P, tc, &vA, &dA, foot);
    if (sa < 0) return -1;
    const int sb = project_on_iso_curve(gco_data, id, 2, uv[1], P, tc, &uB, &dB, foot);
    if (sb < 0) return -1;
    if (sa == 0 && sb == 0) return -1;
    double best;
    int direction;  // the iso curve projected on next
    if (sa == 0 || (sb == 1 && dA > dB)) {
        uv[0] = uB;
        best = dB;
        direction = 1;
    } else {
        uv[1] = vA;
        best = dA;
        direction = 2;
    }
    double prev_foot[3] = {0, 0, 0}, moved2 = 2.0 * tol2;
    for (int it = 0; it < 20; ++it) {
        const int k = direction - 1;   // fixed parameter of the curve
        const int status = project_on_iso_curve(gco_data, id, direction, uv[k], P, tc, &t, &e, foot);
        if (status < 0) return -1;
        if (status == 0) {
            if (it == 0 || !(moved2 < 10.0 * tol2 && it >= 2)) return -1;
            return eval_surface_derivs(gco_data, id, 1, uv, out) == 0 ? 0 : -1;
        }
        if (it > 0) moved2 = dist2(foot, prev_foot);
        direction = direction == 1 ? 2 : 1;
        if (best < e || moved2 < tol2) {
            if (e < best) uv[1 - k] = t;
            return eval_surface_derivs(gco_data, id, 1, uv, out) == 0 ? 0 : -1;
        }
        best = e;
        uv[1 - k] = t;
        copy3(foot, prev_foot);
    }
    return eval_surface_derivs(gco_data, id, 1, uv, out) == 0 ? 0 : -1;
}

// ---- the dispatcher --------------------------------------------------------------------------------------

int project_point_to_surface(const double *P, Gco_data *gco_data, int id, double tol, int start, int closure,
                             double *out, double *uv)
{
    if (!finite3(P)) return -1;
    const double kept[2] = {uv[0], uv[1]};
    const int type = record_type(gco_data, id);
    void *e = type ? gco_data[id].entity : nullptr;
    int result;
    switch (type) {
    case GCO_PSURFACE:
        result = normal_project_psurface(P, static_cast<Gco_psurface *>(e), tol, start, closure, out, uv);
        break;
    case GCO_TCYLINDER:
        result = normal_project_tcylinder(P, static_cast<Gco_tcylinder *>(e), tol, start, closure, out, uv);
        break;
    case GCO_SREVOLUTION:
        result = normal_project_srevolution(P, static_cast<Gco_srevolution *>(e), tol, start, closure, out, uv);
        break;
    case GCO_RSURFACE:
        result = normal_project_rsurface(P, static_cast<Gco_rsurface *>(e), tol, start, closure, out, uv);
        break;
    case GCO_PLANE: result = normal_project_plane(P, static_cast<Gco_plane *>(e), out, uv); break;
    case GCO_CYLINDER: result = normal_project_cylinder(P, static_cast<Gco_cylinder *>(e), out, uv); break;
    case GCO_CONE: result = normal_project_cone(P, static_cast<Gco_cone *>(e), out, uv); break;
    case GCO_SPHERE: result = normal_project_sphere(P, static_cast<Gco_cylinder *>(e), out, uv); break;
    case GCO_TORUS: result = normal_project_torus(P, static_cast<Gco_torus *>(e), out, uv); break;
    default: {
        const int code = (gco_data && id >= 0 && gco_data[id].header) ? gco_data[id].header->entity_type : 0;
        print_progress_error("Unsupported surface for normal evaluation type %d\n", code);
        return -1;
    }
    }
    if (result != 0) {
        // Every failed iteration ends in the fallback; with a start value it
        // starts from the caller's value, not where the iteration stopped,
        // and without one it seeks its own start.
        if (start == 1) {
            uv[0] = kept[0];
            uv[1] = kept[1];
        }
        result = normal_project_by_iso_curves(P, gco_data, id, tol, start, out, uv);
    }
    // A damaged record can yield a NaN foot; that is no foot.
    if (result == 0 && !(std::isfinite(uv[0]) && std::isfinite(uv[1]) && finite3(out))) return -1;
    return result;
}
