/*
 * Makes surfaces of known shape for tests, along with the strings and generators that some of them
 * need. The NURBS builders lay out a net of (x, y, z, w) points with u running fastest and pass it
 * on with matching knots; the cylinder and sphere share one table for the circle. The generator
 * and ruled surface builders take over what they are given and free it once the new object is
 * made. A scope object changes the global units option and puts the old value back.
 */
#include "tests/support/surface_builders.h"

#include "runtime/options.h"

#include "geometry/bspline.h"

#include <cmath>

namespace {

// The unit circle as 9 rational quadratic control points (x, y, w).
const double S = std::sqrt(0.5);
const double circle[9][3] = {{1, 0, 1}, {1, 1, S},   {0, 1, 1},  {-1, 1, S}, {-1, 0, 1},
                             {-1, -1, S}, {0, -1, 1}, {1, -1, S}, {1, 0, 1}};
// There are points + degree - 1 knots, here 9 + 2 - 1 = 10. The double knots join the quarters at
// their end points.
const double circle_knots[10] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};

}  // namespace

Gco_psurface *make_cylinder_psurface(double r, double height)
{
    std::vector<double> pts;
    for (int row = 0; row < 2; ++row)
        for (const auto &c : circle) pts.insert(pts.end(), {r * c[0], r * c[1], row * height, c[2]});
    const double vknots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, 2, 1, 9, 2, pts.data(), 0.0, circle_knots, vknots, origin, 0, 0, 1);
}

Gco_psurface *make_sphere_psurface(double r)
{
    // The half circle from the south pole: (radius, z, w).
    const double profile[5][3] = {{0, -1, 1}, {1, -1, S}, {1, 0, 1}, {1, 1, S}, {0, 1, 1}};
    std::vector<double> pts;
    // The weights multiply: a corner of the profile with a corner of the circle gives 0.5. At the
    // poles the radius is 0, so nine points fall together while their weights still differ.
    for (const auto &p : profile)
        for (const auto &c : circle) pts.insert(pts.end(), {r * p[0] * c[0], r * p[0] * c[1], r * p[1], p[2] * c[2]});
    const double v_knots[6] = {0, 0, 1, 1, 2, 2};
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, 2, 2, 9, 5, pts.data(), 0.0, circle_knots, v_knots, origin, 0, 0, 1);
}

// xyz must hold 3 * ncols * nrows values, row after row. Kinds z and s are created without knots;
// other letters take the clamped knots below.
Gco_psurface *make_polynomial_psurface(int pu, int pv, int ncols, int nrows, const std::vector<double> &xyz, char kind)
{
    std::vector<double> pts;
    for (int i = 0; i < ncols * nrows; ++i) pts.insert(pts.end(), {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0});
    if (kind == 'z') return create_psurface(GCO_CREATE_PSURFACE_Z, pu, pv, ncols, nrows, pts.data());
    if (kind == 's') return create_psurface(GCO_CREATE_PSURFACE_S, pu, pv, ncols, nrows, pts.data());
    std::vector<double> uk(ncols + pu - 1), vk(nrows + pv - 1);
    // The end knots are repeated pu times. Degree 3 with 5 columns gives 0 0 0 1 2 2 2.
    for (int i = 0; i < static_cast<int>(uk.size()); ++i) uk[i] = i < pu ? 0 : (i > ncols - 1 ? ncols - pu : i - pu + 1);
    for (int i = 0; i < static_cast<int>(vk.size()); ++i) vk[i] = i < pv ? 0 : (i > nrows - 1 ? nrows - pv : i - pv + 1);
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, pu, pv, ncols, nrows, pts.data(), 0.0, uk.data(), vk.data(), origin);
}

Gco_psurface *make_reference_psurface(int rational)
{
    const int n = 50, p = 3;
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            net.insert(net.end(), {double(i), double(j), 3.0 * std::sin(0.4 * i) * std::cos(0.3 * j),
                                   rational ? 1.0 + 0.3 * std::sin(0.5 * i) * std::cos(0.4 * j) : 1.0});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0, knots.data(), knots.data(), origin,
                           0, 0, rational);
}

Gco_string *make_line_string(const double *p0, const double *p1)
{
    return create_string(302, p0[0], p0[1], p0[2], p1[0], p1[1], p1[2], 304);
}

// For the four types listed the curve is freed here, and the caller must not use it again. With
// another type it stays the caller's to free.
Gco_generator *make_generator(int gen_type, void *curve)
{
    // The calls below take the address of a pointer, so they get this local one; the caller's own
    // pointer is left unchanged.
    void *address = curve;
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, gen_type, &address);
    switch (gen_type) {
    case GCO_CONIC: free_conic(reinterpret_cast<Gco_conic **>(&address)); break;
    case GCO_STRING: free_string(reinterpret_cast<Gco_string **>(&address)); break;
    case GCO_PCURVE: free_pcurve(reinterpret_cast<Gco_pcurve **>(&address)); break;
    case GCO_POINT: free_point(reinterpret_cast<Gco_point **>(&address)); break;
    default: break;
    }
    return g;
}

// The generators must be two separate objects, since each is freed after the surface is made.
Gco_rsurface *make_rsurface(int jdir, Gco_generator *first, Gco_generator *second)
{
    const double ref0[3] = {0, 0, 0}, ref1[3] = {0, 1, 0};
    Gco_string *ref = make_line_string(ref0, ref1);
    Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, jdir, 0, 0.0, 1.0, &ref, &first, &second);
    free_string(&ref);
    free_generator(&first);
    free_generator(&second);
    return rs;
}

// The old value is saved before it is overwritten. Nested scopes end in reverse order, so each
// restores what it found.
Units_scope::Units_scope(double units) : saved(translator_options.units) { translator_options.units = units; }

Units_scope::~Units_scope() { translator_options.units = saved; }
