// Conic evaluation and construction: the local point and tangent of each
// kind, their mapping into model space by the conic's frame, the frame
// itself, the arc through three points, the intersection of two tangent
// lines, reversal and closure. The conversion into a pcurve is in
// geometry/conic_pcurve.cpp, lengths in geometry/curve_length.cpp.
#include "geometry/curves.h"

#include "gco/gco.h"
#include "gco/vector.h"
#include "platform/math_constants.h"

#include <cmath>

namespace {

// ---- local kernels -----------------------------------------------------------------------
// Offset (x, y) from the vertex in the conic's plane and its derivative with
// respect to t; deriv may be null. a, b are hmajor and hminor; (c, s) =
// (cos theta, sin theta), taken once per call of the evaluator.

void arc_local_derivs(double a, double, double, double, double t, double *offset, double *deriv)
{
    const double ct = std::cos(t), st = std::sin(t);
    offset[0] = a * ct;
    offset[1] = a * st;
    if (deriv) {
        deriv[0] = -a * st;
        deriv[1] = a * ct;
    }
}

void ellipse_local_derivs(double a, double b, double c, double s, double t, double *offset,
                          double *deriv)
{
    const double ct = std::cos(t), st = std::sin(t);
    offset[0] = a * ct * c - b * st * s;
    offset[1] = a * ct * s + b * st * c;
    if (deriv) {
        deriv[0] = -a * st * c - b * ct * s;
        deriv[1] = -a * st * s + b * ct * c;
    }
}

void hyperbola_local_derivs(double a, double b, double c, double s, double t, double *offset,
                            double *deriv)
{
    const double ct = std::cos(t), st = std::sin(t);
    const double x = a / ct, y = b * std::tan(t);
    offset[0] = x * c - y * s;
    offset[1] = x * s + y * c;
    if (deriv) {
        const double dx = a * st / (ct * ct), dy = b / (ct * ct);
        deriv[0] = dx * c - dy * s;
        deriv[1] = dx * s + dy * c;
    }
}

void parabola_local_derivs(double a, double, double c, double s, double t, double *offset, double *deriv)
{
    const double x = t * t / a;
    offset[0] = x * c - t * s;
    offset[1] = x * s + t * c;
    if (deriv) {
        const double dx = 2.0 * t / a;
        deriv[0] = dx * c - s;
        deriv[1] = dx * s + c;
    }
}

using Local_kernel = void (*)(double, double, double, double, double, double *, double *);

Local_kernel kernel_of(char type)
{
    switch (type) {
    case 'a': return arc_local_derivs;
    case 'e': return ellipse_local_derivs;
    case 'h': return hyperbola_local_derivs;
    case 'p': return parabola_local_derivs;
    default: return nullptr;
    }
}

// Points centre + offset in the conic's plane, point i at out[stride * i];
// the centre's third coordinate only when the stride has room for it.
void eval_plane_with_kernel(Local_kernel kernel, const double *centre, double a, double b, double start,
                            double end, double theta, int n, const double *params, int stride,
                            int normalise, double *out)
{
    const double c = std::cos(theta), s = std::sin(theta);
    for (int i = 0; i < n; ++i) {
        const double u = params[i];
        const double t = normalise != 0 ? start * (1.0 - u) + end * u : u;
        double offset[2];
        kernel(a, b, c, s, t, offset, nullptr);
        double *o = out + stride * i;
        o[0] = centre[0] + offset[0];
        o[1] = centre[1] + offset[1];
        if (stride >= 3) o[2] = centre[2];
    }
}

// Model points: the in-plane points at stride 3, each mapped by orient.
// The model-space evaluators normalise on a flag of exactly 1, as their
// derivative twins do; the in-plane ones on any non-zero flag.
void eval_points_with_kernel(const Gco_conic *k, Local_kernel kernel, int n, const double *params,
                             int normalise, double *out)
{
    const double centre[3] = {k->vertex.x, k->vertex.y, k->vertex.z};
    eval_plane_with_kernel(kernel, centre, k->hmajor, k->hminor, k->start_angle, k->end_angle,
                           k->theta, n, params, 3, normalise == 1 ? 1 : 0, out);
    for (int i = 0; i < n; ++i) mat3_mul_vec3(k->orient, out + 3 * i, out + 3 * i);
}

// The local point vertex + (x, y, 0) and the local derivative (x', y', 0)
// mapped by orient into model space, 3 or 6 doubles per parameter.
void eval_with_kernel(const Gco_conic *k, Local_kernel kernel, int n, const double *params, int normalise,
                      bool derivs, double *out)
{
    if (!derivs) {
        eval_points_with_kernel(k, kernel, n, params, normalise, out);
        return;
    }
    const double c = std::cos(k->theta), s = std::sin(k->theta);
    for (int i = 0; i < n; ++i) {
        const double u = params[i];
        const double t = normalise == 1 ? k->start_angle * (1.0 - u) + k->end_angle * u : u;
        double offset[2], deriv[2];
        kernel(k->hmajor, k->hminor, c, s, t, offset, deriv);
        const double local[3] = {k->vertex.x + offset[0], k->vertex.y + offset[1], k->vertex.z};
        double *o = out + i * 6;
        mat3_mul_vec3(k->orient, local, o);
        const double tangent[3] = {deriv[0], deriv[1], 0.0};
        mat3_mul_vec3(k->orient, tangent, o + 3);
    }
}

int eval_by_kind(Gco_conic *conic, int n, const double *params, int normalise, bool derivs, double *out)
{
    if (!conic || n < 0 || (n > 0 && (!params || !out))) return -1;
    // An unknown kind writes nothing; saying 0 would hand the caller
    // unwritten output as points.
    const Local_kernel kernel = kernel_of(conic->type);
    if (!kernel) return -1;
    eval_with_kernel(conic, kernel, n, params, normalise, derivs, out);
    return 0;
}

int eval_one_kind(Gco_conic *conic, Local_kernel kernel, int n, const double *params, int normalise,
                  bool derivs, double *out)
{
    if (!conic || n < 0 || (n > 0 && (!params || !out))) return -1;
    eval_with_kernel(conic, kernel, n, params, normalise, derivs, out);
    return 0;
}

inline double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Solves t0 d0 - t1 d1 = w in a plane (Cramer's rule); returns the
// determinant d0 x d1 of the two directions, the parameters only when it
// is not zero.
double solve_plane_lines(const double *d0, const double *d1, const double *w, double *t0, double *t1)
{
    const double c = d0[0] * d1[1] - d0[1] * d1[0];
    if (c != 0.0) {
        *t0 = (d1[1] * w[0] - d1[0] * w[1]) / c;
        *t1 = (d0[1] * w[0] - d0[0] * w[1]) / c;
    }
    return c;
}

}  // namespace

// ---- evaluation -------------------------------------------------------------------------------

int eval_conic_points(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_by_kind(conic, n, params, normalise, false, out);
}

int eval_conic_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_by_kind(conic, n, params, normalise, true, out);
}

int eval_arc_points(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, arc_local_derivs, n, params, normalise, false, out);
}

int eval_ellipse_points(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, ellipse_local_derivs, n, params, normalise, false, out);
}

int eval_hyperbola_points(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, hyperbola_local_derivs, n, params, normalise, false, out);
}

int eval_parabola_points(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, parabola_local_derivs, n, params, normalise, false, out);
}

int eval_arc_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, arc_local_derivs, n, params, normalise, true, out);
}

int eval_ellipse_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, ellipse_local_derivs, n, params, normalise, true, out);
}

int eval_hyperbola_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, hyperbola_local_derivs, n, params, normalise, true, out);
}

int eval_parabola_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out)
{
    return eval_one_kind(conic, parabola_local_derivs, n, params, normalise, true, out);
}

// ---- in-plane points --------------------------------------------------------------------

void eval_arc_plane_points(const double *centre, double radius, double start, double end, int n,
                           const double *params, int stride, int normalise, double *out)
{
    eval_plane_with_kernel(arc_local_derivs, centre, radius, 0.0, start, end, 0.0, n, params, stride, normalise,
                           out);
}

void eval_ellipse_plane_points(const double *centre, double a, double b, double start, double end,
                               double theta, int n, const double *params, int stride, int normalise,
                               double *out)
{
    eval_plane_with_kernel(ellipse_local_derivs, centre, a, b, start, end, theta, n, params, stride, normalise,
                           out);
}

void eval_parabola_plane_points(const double *centre, double a, double start, double end, double theta,
                                int n, const double *params, int stride, int normalise, double *out)
{
    eval_plane_with_kernel(parabola_local_derivs, centre, a, 0.0, start, end, theta, n, params, stride, normalise,
                           out);
}

void eval_hyperbola_plane_points(const double *centre, double a, double b, double start, double end,
                                 double theta, int n, const double *params, int stride, int normalise,
                                 double *out)
{
    eval_plane_with_kernel(hyperbola_local_derivs, centre, a, b, start, end, theta, n, params, stride, normalise,
                           out);
}

// ---- frames ------------------------------------------------------------------------------------

void get_conic_axes(const double *vertex, const double orient[3][3], double *centre, double *x_axis,
                    double *y_axis, double *z_axis)
{
    mat3_mul_vec3(orient, vertex, centre);
    for (int r = 0; r < 3; ++r) {
        x_axis[r] = orient[r][0];
        y_axis[r] = orient[r][1];
        z_axis[r] = orient[r][2];
    }
}

int make_conic_orient(const double *centre, double *x_dir, double *second_dir, double *vertex,
                      double orient[3][3])
{
    if (vec3_make_unit(x_dir) != 0) return -1;
    double z[3], y[3];
    if (vec3_unit_cross(x_dir, second_dir, z, 1e-9) != 0) return -1;
    if (vec3_unit_cross(z, x_dir, y, 1e-9) != 0) return -1;
    for (int r = 0; r < 3; ++r) {
        second_dir[r] = y[r];
        orient[r][0] = x_dir[r];
        orient[r][1] = y[r];
        orient[r][2] = z[r];
    }
    vertex[0] = dot3(centre, x_dir);
    vertex[1] = dot3(centre, y);
    vertex[2] = dot3(centre, z);
    return 0;
}

// ---- arc through three points ------------------------------------------------------------------

namespace {

// The centre frame, radius and end angle of the arc through three points
// (start angle 0): 0, or -1 for collinear or coincident points.
int arc_through_3_points(const double *points, double vertex[3], double *radius_out, double *end_out,
                         double orient[3][3])
{
    const double *P0 = points, *P1 = points + 3, *P2 = points + 6;
    const double tol = 1e-7;
    // An in-plane frame at P0: u towards P1, r across towards P2.
    double u[3], n[3], r[3], w1[3], w2[3];
    vec3_sub(P1, P0, w1);
    vec3_sub(P2, P0, w2);
    for (int c = 0; c < 3; ++c) u[c] = w1[c];
    if (vec3_make_unit(u) != 0) return -1;
    if (vec3_unit_cross(u, w2, n, tol) != 0) return -1;
    if (vec3_unit_cross(n, u, r, tol) != 0) return -1;
    const double L = dot3(w1, u), x2 = dot3(w2, u), y2 = dot3(w2, r);
    if (std::fabs(y2) < tol) return -1;
    // The centre is equidistant from (0, 0), (L, 0) and (x2, y2).
    const double yc = y2 / 2.0 + (x2 - L) * x2 / (2.0 * y2);
    double C[3], x_axis[3], y_axis[3];
    for (int c = 0; c < 3; ++c) {
        C[c] = P0[c] + (L / 2.0) * u[c] + yc * r[c];
        x_axis[c] = P0[c] - C[c];
    }
    const double radius = vec3_length(x_axis);
    if (vec3_make_unit(x_axis) != 0) return -1;
    if (vec3_unit_cross(n, x_axis, y_axis, tol) != 0) return -1;
    double to_end[3];
    vec3_sub(P2, C, to_end);
    double end = std::atan2(dot3(to_end, y_axis), dot3(to_end, x_axis));
    if (end < 0.0) end += TWO_PI;
    if (make_conic_orient(C, x_axis, y_axis, vertex, orient) != 0) return -1;
    *radius_out = radius;
    *end_out = end;
    return 0;
}

}  // namespace

int create_arc_from_3_points(const double *points, Gco_conic **conic)
{
    if (!points || !conic) return -1;
    *conic = nullptr;
    double vertex[3], orient[3][3], radius = 0.0, end = 0.0;
    if (arc_through_3_points(points, vertex, &radius, &end, orient) != 0) return -1;
    *conic = create_arc(vertex, radius, 0.0, end, &orient[0][0]);
    return *conic ? 0 : -1;
}

int fill_arc_from_3_points(const double *points, Gco_conic *conic)
{
    if (!points || !conic) return -1;
    double vertex[3], orient[3][3], radius = 0.0, end = 0.0;
    if (arc_through_3_points(points, vertex, &radius, &end, orient) != 0) return -1;
    return fill_arc_conic(conic, vertex, radius, 0.0, end, &orient[0][0]);
}

// ---- tangent-line intersection ------------------------------------------------------------------

int intersect_lines(const double *p0, const double *d0, const double *p1, const double *d1, double *t0,
                    double *t1, double *point)
{
    double w[3];
    vec3_sub(p1, p0, w);
    double n[3], e1[3], e2[3];
    if (vec3_unit_cross(d0, d1, n, 1e-6) == 0 && vec3_unit_cross(n, d0, e1, 1e-6) == 0 &&
        vec3_unit_cross(e1, n, e2, 1e-6) == 0) {
        // The plane through the first line spanned by both directions; for
        // skew lines this gives the parameters of the closest points.
        const double a[2] = {dot3(d0, e2), dot3(d0, e1)};
        const double b[2] = {dot3(d1, e2), dot3(d1, e1)};
        const double v[2] = {dot3(w, e2), dot3(w, e1)};
        double s0 = 0.0, s1 = 0.0;
        const double c = solve_plane_lines(a, b, v, &s0, &s1);
        if (std::fabs(c) < 1e-8) return 0;
        *t0 = s0;
        *t1 = s1;
    } else {
        // Nearly parallel or short directions: the coordinate plane normal to
        // the largest component of d0 x d1 (ties to y, then x).
        double cross[3];
        vec3_cross(d0, d1, cross);
        int axis = 1;
        if (std::fabs(cross[0]) > std::fabs(cross[axis])) axis = 0;
        if (std::fabs(cross[2]) > std::fabs(cross[axis])) axis = 2;
        const double len0 = vec3_length(d0), len1 = vec3_length(d1);
        if (len0 < 1e-6 || len1 < 1e-6) return 0;
        if (std::fabs(cross[axis]) / (len0 * len1) < 1e-8) return 0;
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        const double a[2] = {d0[i], d0[j]}, b[2] = {d1[i], d1[j]}, v[2] = {w[i], w[j]};
        double s0 = 0.0, s1 = 0.0;
        if (solve_plane_lines(a, b, v, &s0, &s1) == 0.0) return 0;
        *t0 = s0;
        *t1 = s1;
    }
    for (int c = 0; c < 3; ++c) point[c] = p0[c] + *t0 * d0[c];
    return 1;
}

// ---- reversal and closure ------------------------------------------------------------------------

void reverse_conic(Gco_conic *conic)
{
    if (!conic) return;
    // Mirroring the frame's y and z axes and negating the parameter trace the
    // same points the other way round.
    for (int r = 0; r < 3; ++r) {
        conic->orient[r][1] = -conic->orient[r][1];
        conic->orient[r][2] = -conic->orient[r][2];
    }
    conic->vertex.y = -conic->vertex.y;
    conic->vertex.z = -conic->vertex.z;
    conic->theta = -conic->theta;
    const double start = conic->start_angle;
    conic->start_angle = -conic->end_angle;
    conic->end_angle = -start;
}

int check_conic_closed(const Gco_conic *conic, int *closed, double *range)
{
    *closed = 0;
    range[0] = conic ? conic->start_angle : 0.0;
    range[1] = conic ? conic->end_angle : 0.0;
    if (!conic) return 0;
    if ((conic->type == 'a' || conic->type == 'e') &&
        std::fabs(std::fabs(conic->end_angle - conic->start_angle) - TWO_PI) < 1e-5)
        *closed = 1;
    return 0;
}
