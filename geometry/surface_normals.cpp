// The unit normal of any surface at one (u, v). Where a derivative vanishes
// because the parameter lies on a boundary that collapses to a point (a
// cone tip, a sphere pole, a squeezed psurface row) the normal comes from
// the derivatives of the other direction at two nearby parameters, in the
// order that keeps the direction of Su x Sv. Keeps no state.
#include "geometry/surface_query.h"

#include "geometry/surface_eval.h"
#include "gco/vector.h"

#include <cmath>

namespace {

// One pole try: the derivative (offset 3 for Su, 6 for Sv) at two pairs,
// both made unit, crossed first x second.
int normal_from_pair(Gco_data *gco_data, int id, const double *first, const double *second, int offset,
                     double *normal)
{
    const double uv[4] = {first[0], first[1], second[0], second[1]};
    double f[18];
    if (eval_surface_derivs(gco_data, id, 2, uv, f) != 0) return -1;
    double a[3] = {f[offset], f[offset + 1], f[offset + 2]};
    double b[3] = {f[9 + offset], f[9 + offset + 1], f[9 + offset + 2]};
    if (vec3_make_unit(a) != 0 || vec3_make_unit(b) != 0) return -1;
    double n[3];
    if (vec3_unit_cross(a, b, n, 0.001) != 0) return -1;
    normal[0] = n[0];
    normal[1] = n[1];
    normal[2] = n[2];
    return 0;
}

}  // namespace

int get_surface_normal(Gco_data *gco_data, int id, const double *uv, double *normal)
{
    double f[9];
    if (eval_surface_derivs(gco_data, id, 1, uv, f) != 0) return -1;
    double su[3] = {f[3], f[4], f[5]}, sv[3] = {f[6], f[7], f[8]};
    if (vec3_make_unit(su) == 0 && vec3_make_unit(sv) == 0) {
        double n[3];
        if (vec3_unit_cross(su, sv, n, 0.001) != 0) return -1;
        normal[0] = n[0];
        normal[1] = n[1];
        normal[2] = n[2];
        return 0;
    }
    int ucode = 0, vcode = 0;
    double d[4] = {0, 0, 1, 1};
    get_surface_extents(gco_data, id, 0.001, &ucode, &vcode, d);
    const double u = uv[0], v = uv[1];
    const double Du = d[2] - d[0], Dv = d[3] - d[1];
    const double hu = 0.1 * Du, hv = 0.1 * Dv;
    // Next to a pole Sv grows like the change of Su with v (negated at a
    // high pole), so Su at two v values gives the normal's direction; the
    // pairs are taken below v when above would leave the domain.
    const bool near_vmax = std::fabs(d[3] - v) < hv, near_umax = std::fabs(d[2] - u) < hu;
    if ((ucode == 1 || ucode == 3) && std::fabs(u - d[0]) < 0.001 * Du) {
        const double a[2] = {u, near_vmax ? v - hv : v}, b[2] = {u, near_vmax ? v : v + hv};
        if (normal_from_pair(gco_data, id, a, b, 3, normal) == 0) return 0;
    }
    if ((ucode == 2 || ucode == 3) && std::fabs(u - d[2]) < 0.001 * Du) {
        const double a[2] = {u, near_vmax ? v : v + hv}, b[2] = {u, near_vmax ? v - hv : v};
        if (normal_from_pair(gco_data, id, a, b, 3, normal) == 0) return 0;
    }
    if ((vcode == 1 || vcode == 3) && std::fabs(v - d[1]) < 0.001 * Dv) {
        const double a[2] = {near_umax ? u : u + hu, v}, b[2] = {near_umax ? u - hu : u, v};
        if (normal_from_pair(gco_data, id, a, b, 6, normal) == 0) return 0;
    }
    if ((vcode == 2 || vcode == 3) && std::fabs(v - d[3]) < 0.001 * Dv) {
        const double a[2] = {near_umax ? u - hu : u, v}, b[2] = {near_umax ? u : u + hu, v};
        if (normal_from_pair(gco_data, id, a, b, 6, normal) == 0) return 0;
    }
    return -1;
}
