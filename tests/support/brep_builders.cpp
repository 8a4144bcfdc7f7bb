#include "tests/support/brep_builders.h"

#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double X_AXIS[3] = {1.0, 0.0, 0.0};
const double Z_AXIS[3] = {0.0, 0.0, 1.0};

// h(u): cubic Bezier pieces on [0, 1] and [1, 2] meeting with a crease at 1.
const double H_CONTROL[7] = {0.0, 0.3, 0.5, 0.6, 0.3, 0.2, 0.4};
const double K_CONTROL[4] = {0.0, 0.2, -0.1, 0.1};

double bezier3(const double *c, double t)
{
    const double s = 1.0 - t;
    return s * s * s * c[0] + 3.0 * s * s * t * c[1] + 3.0 * s * t * t * c[2] + t * t * t * c[3];
}

int add_conic(Test_block &b, int mode, const double *centre, const double *x_dir, const double *y_dir, double a,
              double bminor, double start, double end)
{
    double x[3] = {x_dir[0], x_dir[1], x_dir[2]}, y[3] = {y_dir[0], y_dir[1], y_dir[2]};
    double vertex[3], orient[3][3];
    EXPECT_EQ(make_conic_orient(centre, x, y, vertex, orient), 0);
    Gco_conic *c = mode == 200 ? create_conic(200, vertex, a, start, end, &orient[0][0])
                               : create_conic(204, vertex, 0.0, a, bminor, start, end, &orient[0][0]);
    EXPECT_NE(c, nullptr);
    return b.add(GCO_CONIC, c);
}

}  // namespace

int add_plane_surface(Test_block &b, const double *org, const double *uvec, const double *vvec)
{
    const double n[3] = {uvec[1] * vvec[2] - uvec[2] * vvec[1], uvec[2] * vvec[0] - uvec[0] * vvec[2],
                         uvec[0] * vvec[1] - uvec[1] * vvec[0]};
    const double d = -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]);
    return b.add(GCO_PLANE, create_plane(2500, n[0], n[1], n[2], d, org, uvec, vvec));
}

int add_cylinder_surface(Test_block &b, double radius)
{
    return b.add(GCO_CYLINDER, create_cylinder(3000, radius, ORIGIN, X_AXIS, Z_AXIS));
}

int add_cone_surface(Test_block &b, double radius, double half_angle)
{
    return b.add(GCO_CONE, create_cone(3100, radius, half_angle, ORIGIN, X_AXIS, Z_AXIS));
}

int add_sphere_surface(Test_block &b, double radius)
{
    return b.add(GCO_SPHERE, create_sphere(3200, radius, ORIGIN, X_AXIS, Z_AXIS));
}

int add_torus_surface(Test_block &b, double major_radius, double minor_radius)
{
    return b.add(GCO_TORUS, create_torus(3300, major_radius, minor_radius, ORIGIN, X_AXIS, Z_AXIS));
}

double creased_psurface_height(double u, double v)
{
    const double h = u <= 1.0 ? bezier3(H_CONTROL, u) : bezier3(H_CONTROL + 3, u - 1.0);
    return h + bezier3(K_CONTROL, v);
}

int add_creased_psurface(Test_block &b)
{
    // Greville abscissae reproduce x = u and y = v exactly.
    const double gx[7] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 4.0 / 3.0, 5.0 / 3.0, 2.0};
    const double gy[4] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    std::vector<double> net;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 7; ++i) {
            net.insert(net.end(), {gx[i], gy[j], H_CONTROL[i] + K_CONTROL[j], 1.0});
        }
    const double uknots[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    const double vknots[6] = {0, 0, 0, 1, 1, 1};
    Gco_psurface *s = create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, 7, 4, net.data(), 0.0, uknots, vknots, ORIGIN);
    EXPECT_NE(s, nullptr);
    return b.add(GCO_PSURFACE, s);
}

int add_string_curve(Test_block &b, const std::vector<double> &points)
{
    Gco_string *s = create_string(301, static_cast<int>(points.size() / 3), points.data(), 304);
    EXPECT_NE(s, nullptr);
    return b.add(GCO_STRING, s);
}

int add_arc_curve(Test_block &b, const double *centre, const double *x_dir, const double *y_dir, double radius,
                  double start, double end)
{
    return add_conic(b, 200, centre, x_dir, y_dir, radius, 0.0, start, end);
}

int add_ellipse_curve(Test_block &b, const double *centre, const double *x_dir, const double *y_dir, double a,
                      double bminor, double start, double end)
{
    return add_conic(b, 204, centre, x_dir, y_dir, a, bminor, start, end);
}

int add_pcurve_curve(Test_block &b, int degree, const std::vector<double> &xyz, const std::vector<double> &knots)
{
    const int n = static_cast<int>(xyz.size() / 3);
    std::vector<double> pts;
    for (int i = 0; i < n; ++i) pts.insert(pts.end(), {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0});
    const double extents[2] = {knots[degree - 1], knots[n - 1]};
    Gco_pcurve *p = create_pcurve(GCO_CREATE_PCURVE_N, degree, n, pts.data(), knots.data(), ORIGIN, 0, extents);
    EXPECT_NE(p, nullptr);
    return b.add(GCO_PCURVE, p);
}

int add_pcurve_on_creased_psurface(Test_block &b, const double *uv0, const double *uv1, int spans)
{
    // Parameter 0 .. spans along the path; a crease crossing gets a triple knot.
    std::vector<double> breaks;
    for (int i = 0; i <= spans; ++i) breaks.push_back(i);
    const double du = uv1[0] - uv0[0];
    int crease_index = -1;
    if ((uv0[0] - 1.0) * (uv1[0] - 1.0) < 0.0) {
        const double tc = (1.0 - uv0[0]) / du * spans;
        int nearest = static_cast<int>(std::lround(tc));
        if (nearest <= 0) nearest = 1;
        if (nearest >= spans) nearest = spans - 1;
        breaks[nearest] = tc;
        crease_index = nearest;
    }
    auto path = [&](double t, double *p) {
        const double f = t / spans;
        // Bowed off the straight uv line, so that no edge is a uv line.
        const double u = uv0[0] + f * (uv1[0] - uv0[0]);
        const double v = uv0[1] + f * (uv1[1] - uv0[1]) + 0.1 * std::sin(3.14159265358979 * f);
        p[0] = u;
        p[1] = v;
        p[2] = creased_psurface_height(u, v);
    };
    std::vector<double> knots{0, 0, 0};
    for (int i = 1; i < spans; ++i) {
        const bool crease = i == crease_index;
        for (int m = 0; m < (crease ? 3 : 1); ++m) knots.push_back(breaks[i]);
    }
    knots.insert(knots.end(), {double(spans), double(spans), double(spans)});
    const int npoints = static_cast<int>(knots.size()) - 3 + 1;
    // Dense samples in every span, the span ends included.
    std::vector<double> params, points;
    for (int i = 0; i < spans; ++i)
        for (int k = 0; k < 12; ++k) params.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * k / 12.0);
    params.push_back(spans);
    for (double t : params) {
        double p[3];
        path(t, p);
        points.insert(points.end(), p, p + 3);
    }
    std::vector<double> control(3 * npoints);
    EXPECT_EQ(fit_bspline_least_squares(static_cast<int>(params.size()), points.data(), params.data(), 3, 3,
                                        static_cast<int>(knots.size()), knots.data(), npoints, control.data()),
              0);
    return add_pcurve_curve(b, 3, control, knots);
}
