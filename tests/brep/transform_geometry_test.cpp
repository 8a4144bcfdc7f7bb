// Per-type transforms: every curve and surface type evaluated before and
// after a rotation with scale and translation, a rigid rotation and a
// scaled mirror lands where the matrix sends its points (with the parameter
// changes the types imply), plus the hand values of the frames, planes,
// facetted solids and texts that evaluation does not show.
#include "gco/gco.h"
#include "brep/brep_transform.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/transform.h"
#include "tests/support/entity_record.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {


using Matrix = double[4][3];

// Rotation by angle about the unit axis (row-vector convention), times s, then t.
void make_matrix(const double *axis, double angle, double s, bool mirror_x, const double *t, Matrix m)
{
    // Rodrigues' rotation formula, which gives a pure rotation only for an axis of unit length.
    // Any other length would mix an extra stretch into R, and the scale s the tests rely on would
    // no longer be exact.
    const double c = std::cos(angle), sn = std::sin(angle), x = axis[0], y = axis[1], z = axis[2];
    // Column-vector rotation R; the row-vector matrix is its transpose.
    const double R[3][3] = {{c + x * x * (1 - c), x * y * (1 - c) - z * sn, x * z * (1 - c) + y * sn},
                            {y * x * (1 - c) + z * sn, c + y * y * (1 - c), y * z * (1 - c) - x * sn},
                            {z * x * (1 - c) - y * sn, z * y * (1 - c) + x * sn, c + z * z * (1 - c)}};
    // Reading R as [j][i] transposes it, so row i of m is the image of unit vector i. The mirror
    // negates row 0 only, which amounts to flipping x before the rotation: with angle 0, s = 1.5
    // and the mirror, (1, 0, 0) goes to (-1.5, 0, 0) before t is added.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = s * R[j][i] * (mirror_x && i == 0 ? -1.0 : 1.0);
    // The translation goes in as given, not multiplied by s, because a point is scaled and turned
    // first and moved last.
    for (int j = 0; j < 3; ++j) m[3][j] = t[j];
}

// Multiplies the point as a row vector from the left and adds row 3 as the translation. This is
// the reference the library's results are compared with, so it uses nothing but the matrix itself.
std::vector<double> apply(const Matrix m, const double *p)
{
    std::vector<double> q(3);
    for (int j = 0; j < 3; ++j) q[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    return q;
}

// One matrix together with the facts the tests need to predict parameter changes: s is the
// positive scale factor, and a reflection is recorded in mirror, not as a negative s.
struct Transform_case {
    const char *name;
    Matrix m;
    double s;
    bool mirror;
};

std::vector<Transform_case> transform_cases()
{
    // The axis has unit length, since 1/9 + 4/9 + 4/9 = 1, and it is oblique, so every entry of
    // the 3 x 3 part takes part and swapped rows or columns cannot go unnoticed.
    const double axis[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    const double t[3] = {1, -2, 3}, zero[3] = {0, 0, 0};
    // The vector value-initializes its elements, so mirror starts out false and only the third
    // case has to set it.
    std::vector<Transform_case> cases(3);
    cases[0].name = "rotation, scale 2, translation";
    make_matrix(axis, 0.7, 2.0, false, t, cases[0].m);
    cases[0].s = 2.0;
    cases[1].name = "rigid rotation";
    make_matrix(axis, -1.2, 1.0, false, zero, cases[1].m);
    cases[1].s = 1.0;
    cases[2].name = "scaled mirror";
    make_matrix(axis, 0.4, 1.5, true, t, cases[2].m);
    cases[2].s = 1.5;
    cases[2].mirror = true;
    return cases;
}

// The size check is an ASSERT because the loop indexes b with a's range. It leaves only this
// helper; the calling test carries on.
void expect_points(const std::vector<double> &a, const std::vector<double> &b, double tol, const std::string &what)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tol) << what << " [" << k << "]";
}

// ---- evaluation before and after ------------------------------------------------------------------------------

Gco_pcurve *sample_pcurve()
{
    // Four control points stored as x, y, z, weight. Two weights differ from 1 (0.8 and 1.3), so
    // the curve is truly rational and a transform that disturbed the weights would show in the
    // evaluated points.
    const double pts[] = {0, 0, 0, 1, 1, 2, 0, 0.8, 3, 1, 1, 1.3, 4, -1, 2, 1};
    const double knots[] = {0, 0, 0, 1, 1, 1};
    const double origin[3] = {1, 2, 3}, ext[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, pts, knots, origin, 0, ext, 0, 1);
}

Gco_conic *sample_ellipse()
{
    const double vertex[3] = {1, 0.5, 2};
    // The frame's axes are the columns of this row-by-row matrix: the x axis is (0, 1, 0) and the
    // y axis (-1, 0, 0). The matrix is not symmetric, so confusing rows with columns changes the
    // curve.
    const double orient[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    return create_conic(GCO_CREATE_ELLIPSE, vertex, 0.3, 3.0, 1.0, 0.2, 2.5, orient);
}

// Evaluates the record with the function for its entity type and returns three coordinates per
// parameter. Types other than conic and string are taken to be pcurves, so a new curve type needs
// its own case here. The checks are EXPECT, since ASSERT cannot be used in a function that returns
// a value.
std::vector<double> curve_points(Gco_data *record, const std::vector<double> &params)
{
    std::vector<double> out(3 * params.size());
    switch (record->header->entity_type) {
    case GCO_CONIC:
        EXPECT_EQ(eval_conic_points(static_cast<Gco_conic *>(record->entity), static_cast<int>(params.size()),
                                    params.data(), 0, out.data()),
                  0);
        break;
    case GCO_STRING:
        EXPECT_EQ(eval_string_points(static_cast<Gco_string *>(record->entity), static_cast<int>(params.size()),
                                     params.data(), 0, out.data()),
                  0);
        break;
    default:
        EXPECT_EQ(eval_pcurve_points(static_cast<Gco_pcurve *>(record->entity), static_cast<int>(params.size()),
                                     params.data(), 0, out.data()),
                  0);
        break;
    }
    return out;
}

// Each curve is evaluated, transformed in place and evaluated again; the second set of points must
// equal the first set sent through the matrix. The curves are built anew for each matrix because
// the transform changes them and the end of the loop frees them.
TEST(TransformCurves, LandWhereTheMatrixSendsTheirPoints)
{
    for (const Transform_case &tc : transform_cases()) {
        const double vertex[3] = {0.5, 0, 1};
        const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        const double line[9] = {0, 0, 0, 1, 2, 3, -1, 0, 4};
        struct Curve {
            const char *name;
            int type;
            void *entity;
            std::vector<double> params;
            bool length_parameter;  // a parabola's parameter is a length
        } curves[] = {
            {"pcurve", GCO_PCURVE, sample_pcurve(), {0, 0.3, 0.9}, false},
            {"ellipse", GCO_CONIC, sample_ellipse(), {0.2, 1.0, 2.5}, false},
            {"arc", GCO_CONIC, create_conic(GCO_CREATE_ARC, vertex, 2.0, 0.0, 3.0, orient), {0, 1.5, 3}, false},
            {"parabola", GCO_CONIC, create_conic(GCO_CREATE_PARABOLA, vertex, 0.4, 2.0, -1.0, 2.0, orient),
             {-1, 0.5, 2}, true},
            {"string", GCO_STRING, create_string(GCO_STRING_ARRAY, 3, line, GCO_STRING_END), {0, 0.5, 1.7}, false},
        };
        for (Curve &c : curves) {
            Entity_record r(c.type, c.entity);
            const std::vector<double> before = curve_points(&r.data, c.params);
            ASSERT_EQ(transform_entity(&r.data, tc.m), 0) << c.name;
            // Angles and spline parameters survive a uniform scale, but the parabola's parameter
            // grows with the curve: under scale 2 the values -1, 0.5, 2 become -2, 1, 4. The
            // mirror needs no change of sign here, unlike on the surfaces of revolution.
            std::vector<double> after_params = c.params;
            if (c.length_parameter)
                for (double &p : after_params) p *= tc.s;
            const std::vector<double> after = curve_points(&r.data, after_params);
            for (size_t i = 0; i < c.params.size(); ++i)
                expect_points(std::vector<double>(after.begin() + 3 * i, after.begin() + 3 * i + 3),
                              apply(tc.m, &before[3 * i]), 1e-12, std::string(tc.name) + " " + c.name);
            if (c.type == GCO_CONIC) {
                // The frame stays right-handed, mirror or not.
                double det;
                // Carrying all three axes through the mirror would give -1, and leaving the scale
                // in the frame would give s cubed, for example 3.375 in size for s = 1.5. A value
                // of 1 rules out both.
                mat3_determinant(static_cast<Gco_conic *>(c.entity)->orient, &det);
                EXPECT_NEAR(det, 1.0, 1e-12) << c.name;
            }
            free_entity_data(&r.data, 0);
        }
    }
}

// Parameters after the move: lengths along an axis or plane scale; a
// mirror reverses the angle about an axis of revolution.
struct Surface {
    const char *name;
    int type;
    void *entity;
    // Parameter pairs laid out as u0, v0, u1, v1, so four values describe two points.
    std::vector<double> uv;
    // u_length and v_length mark parameters that are multiplied by the scale; angle_v marks a v
    // that changes sign under a mirror. With all three false the parameters stay as they are.
    bool u_length, v_length, angle_v;
};

// The directrix is the segment from (0, 0, 0) to (0.5, 0, 2), slanted against the axes. The curve
// and the string are freed before the surface is returned, so the surface has to hold copies of
// its own; the other builders below depend on the same rule.
Gco_tcylinder *sample_tcylinder()
{
    Gco_pcurve *g = sample_pcurve();
    const double line[6] = {0, 0, 0, 0.5, 0, 2};
    Gco_string *d = create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, -1.0, 3.0, GCO_STRING, &d, GCO_PCURVE, &g);
    free_pcurve(&g);
    free_string(&d);
    return tc;
}

Gco_srevolution *sample_srevolution()
{
    // The axis is the vertical line through (1, 1), away from the origin, so the transform has to
    // move the axis as well as turn it.
    const double axis[6] = {1, 1, 0, 1, 1, 5};
    Gco_string *a = create_string(GCO_STRING_ARRAY, 2, axis, GCO_STRING_END);
    const double vertex[3] = {3, 1, 2};
    // The columns give x = (1, 0, 0) and y = (0, 0, 1), which puts the arc in the plane y = 1 that
    // contains the axis. Its x runs over 3 + cos(a), never below 2, so the arc stays clear of the
    // axis at x = 1.
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    Gco_conic *arc = create_conic(GCO_CREATE_ARC, vertex, 1.0, 0.0, 2.0, orient);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &arc);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.3, 2.0, &a, &g);
    free_generator(&g);
    free_conic(&arc);
    free_string(&a);
    return sr;
}

// Rules between a spline and a conic on purpose: the two kinds store their geometry differently,
// points against a frame with radii, and a transform has to treat each generator by its own type.
Gco_rsurface *sample_rsurface()
{
    Gco_pcurve *c1 = sample_pcurve();
    Gco_conic *c2 = sample_ellipse();
    Gco_generator *g1 = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &c1);
    Gco_generator *g2 = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &c2);
    const double corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    Gco_string *ref = create_string(GCO_STRING_ARRAY, 4, corners, GCO_STRING_END);
    Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, 0, 0, 0.0, 1.0, &ref, &g1, &g2);
    free_generator(&g1);
    free_generator(&g2);
    free_pcurve(&c1);
    free_conic(&c2);
    free_string(&ref);
    return rs;
}

Gco_psurface *sample_psurface()
{
    // Three points in u by two in v, each as x, y, z, weight, with u running fastest. The one
    // weight that is not 1 is the 0.7 of the point (1, 1, 1).
    const double net[] = {0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 0, 1, 0, 1, 0.5, 1, 1, 1, 1, 0.7, 2, 1, 0, 1};
    const double knots[4] = {0, 0, 1, 1}, vknots[2] = {0, 2}, origin[3] = {3, -1, 2};
    return create_psurface(GCO_CREATE_PSURFACE_N, 2, 1, 3, 2, net, 0.0, knots, vknots, origin, 0, 0, 1);
}

std::vector<Surface> sample_surfaces()
{
    // The plane's coefficients below follow from these vectors: the unit normal of uvec and vvec
    // is (0, -0.8, 0.6), and d = -(normal . org) = -0.6. They must be changed together. uvec has
    // length 2, so the sample also covers a direction that is not a unit vector.
    const double org[3] = {0, 0, 1}, uvec[3] = {2, 0, 0}, vvec[3] = {0, 0.6, 0.8};
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, c[3] = {1, 2, 3};
    return {
        {"psurface", GCO_PSURFACE, sample_psurface(), {0.2, 0.5, 0.9, 1.7}, false, false, false},
        {"tcylinder", GCO_TCYLINDER, sample_tcylinder(), {0.1, -1.0, 0.8, 2.5}, false, false, false},
        {"srevolution", GCO_SREVOLUTION, sample_srevolution(), {0.5, 0.4, 1.9, 1.8}, false, false, true},
        {"rsurface", GCO_RSURFACE, sample_rsurface(), {0.1, 0.2, 0.7, 0.9}, false, false, false},
        {"plane", GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, -0.8, 0.6, -0.6, org, uvec, vvec), {0.5, -2, 3, 1},
         true, true, false},
        {"cylinder", GCO_CYLINDER, create_cylinder(GCO_CREATE_CYLINDER, 2.0, x, y, z), {1.5, 0.3, -2, 4}, true, false,
         true},
        {"cone", GCO_CONE, create_cone(GCO_CREATE_CONE, 1.0, 0.3, y, x, z), {0.5, 1.0, 2.0, 5.0}, true, false, true},
        {"sphere", GCO_SPHERE, create_sphere(GCO_CREATE_SPHERE, 3.0, z, z, x), {0.3, 0.2, -1.1, 4.0}, false, false,
         true},
        {"torus", GCO_TORUS, create_torus(GCO_CREATE_TORUS, 5.0, 1.0, c, y, z), {0.3, 0.2, 2.1, 4.0}, false, false,
         true},
    };
}

// The same before-and-after comparison as for curves, but the parameters at which the moved
// surface is evaluated have to be adjusted first, as the flags of each sample say.
TEST(TransformSurfaces, LandWhereTheMatrixSendsTheirPoints)
{
    for (const Transform_case &tc : transform_cases()) {
        for (Surface &sf : sample_surfaces()) {
            Entity_record r(sf.type, sf.entity);
            const int n = static_cast<int>(sf.uv.size() / 2);
            std::vector<double> before(3 * n), after(3 * n);
            ASSERT_EQ(eval_surface_points(&r.data, 0, n, sf.uv.data(), before.data()), 0) << sf.name;
            ASSERT_EQ(transform_entity(&r.data, tc.m), 0) << sf.name;
            std::vector<double> uv = sf.uv;
            // For the cylinder under the 1.5 mirror, the pair (1.5, 0.3) becomes (2.25, -0.3): the
            // height grows with the surface, and the angle runs the other way because a
            // right-handed turn about the mirrored axis is not the mirror image of the original
            // turn.
            for (int i = 0; i < n; ++i) {
                if (sf.u_length) uv[2 * i] *= tc.s;
                if (sf.v_length) uv[2 * i + 1] *= tc.s;
                if (sf.angle_v && tc.mirror) uv[2 * i + 1] = -uv[2 * i + 1];
            }
            ASSERT_EQ(eval_surface_points(&r.data, 0, n, uv.data(), after.data()), 0) << sf.name;
            for (int i = 0; i < n; ++i)
                expect_points(std::vector<double>(after.begin() + 3 * i, after.begin() + 3 * i + 3),
                              apply(tc.m, &before[3 * i]), 1e-11, std::string(tc.name) + " " + sf.name);
            free_entity_data(&r.data, 0);
        }
    }
}

// ---- hand values -------------------------------------------------------------------------------------------------

const Matrix identity4 = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

TEST(TransformHandValues, MirroredArcKeepsARightHandedFrame)
{
    const double vertex[3] = {0, 0, 0}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *arc = create_conic(GCO_CREATE_ARC, vertex, 1.0, 0.0, PI, orient);
    const Matrix mirror = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    // After the full matrix come its part without scale and translation, the scale, and the
    // determinant. Here that is 1 and -1, and the negative sign is what marks a mirror; a plain
    // scale by 2 is passed as 2 and 8.
    ASSERT_EQ(transform_conic_scaled(mirror, mirror, 1.0, -1.0, &arc), 0);
    // Listed axis by axis, while orient holds the axes in its columns, hence the swapped indices
    // in the check. x and y are the mirrored axes and z is x cross y = (0, 0, -1), not the
    // mirrored z, which would be (0, 0, 1).
    const double columns[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_EQ(arc->orient[r][c], columns[c][r]) << r << c;
    // Because only z was turned over, the angle keeps its meaning: the point at a is the mirror
    // image (-cos a, sin a) of the old point at a, and the arc's limits need no change.
    const double a = 0.7;
    double p[3];
    eval_conic_points(arc, 1, &a, 0, p);
    EXPECT_NEAR(p[0], -std::cos(a), 1e-15);
    EXPECT_NEAR(p[1], std::sin(a), 1e-15);
    free_conic(&arc);
}

TEST(TransformHandValues, ScaledConicsAndAnalyticSurfaces)
{
    const Matrix m = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 5}};
    const double n[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    const double vertex[3] = {1, 2, 3}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *ellipse = create_conic(GCO_CREATE_ELLIPSE, vertex, 0.0, 3.0, 1.0, 0.0, 1.0, orient);
    Gco_conic *parabola = create_conic(GCO_CREATE_PARABOLA, vertex, 0.0, 2.0, -1.0, 3.0, orient);
    Gco_conic *arc = create_conic(GCO_CREATE_ARC, vertex, 1.0, -1.0, 3.0, orient);
    for (Gco_conic **c : {&ellipse, &parabola, &arc}) ASSERT_EQ(transform_conic_scaled(m, n, 2.0, 8.0, c), 0);
    // Scale 2 doubles both half axes, and the vertex goes to 3 * 2 + 5 = 11 in z. The parabola's
    // limits -1 and 3 double to -2 and 6 because they are lengths, although their fields are
    // called angles; the arc's limit is a true angle and stays -1.
    EXPECT_EQ(ellipse->hmajor, 6.0);
    EXPECT_EQ(ellipse->hminor, 2.0);
    EXPECT_EQ(ellipse->vertex.z, 11.0);
    EXPECT_EQ(parabola->start_angle, -2.0);
    EXPECT_EQ(parabola->end_angle, 6.0);
    EXPECT_EQ(arc->start_angle, -1.0);
    for (Gco_conic **c : {&ellipse, &parabola, &arc}) free_conic(c);

    const Matrix m3 = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {0, 0, 5}};
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    Gco_cylinder *cylinder = create_cylinder(GCO_CREATE_CYLINDER, 2.0, x, y, z);
    Gco_cone *cone = create_cone(GCO_CREATE_CONE, 2.0, 0.3, x, y, z);
    Gco_torus *torus = create_torus(GCO_CREATE_TORUS, 5.0, 1.0, x, y, z);
    // The checks below read through the original pointers, not through the records, so they rely
    // on transform_entity changing each surface in place.
    Entity_record records[3] = {{GCO_CYLINDER, cylinder}, {GCO_CONE, cone}, {GCO_TORUS, torus}};
    for (Entity_record &r : records) EXPECT_EQ(transform_entity(&r.data, m3), 0);
    // Radii are multiplied by 3, and the centre (1, 0, 0) goes to (3, 0, 5). The axis vector stays
    // at unit length and the cone's angle stays at 0.3, since a uniform scale changes neither
    // directions nor angles.
    EXPECT_EQ(cylinder->radius, 6.0);
    EXPECT_EQ(std::vector<double>(cylinder->centre_point, cylinder->centre_point + 3), (std::vector<double>{3, 0, 5}));
    EXPECT_EQ(cylinder->centre_vector[2], 1.0);
    EXPECT_EQ(cone->cone_angle, 0.3);
    EXPECT_EQ(torus->major_radius, 15.0);
    EXPECT_EQ(torus->minor_radius, 3.0);
    free_cylinder(&cylinder);
    free_cone(&cone);
    free_torus(&torus);
}

// One plane is carried through three transforms in turn, each starting from the result of the one
// before, so the expected values hold only in this order.
TEST(TransformHandValues, PlanesKeepTheirEquation)
{
    const double org[3] = {1, 1, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    // Scaled: the origin follows the matrix and d follows the origin.
    Gco_plane *plane = create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, u, v);
    const Matrix m = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 1}};
    ASSERT_EQ(transform_plane_scaled(m, identity4, 2.0, 8.0, &plane), 0);
    EXPECT_EQ(std::vector<double>(plane->org, plane->org + 3), (std::vector<double>{2, 2, 1}));
    // The normal is (0, 0, 1) and the origin's z is now 1, so d = -1.
    EXPECT_EQ(plane->d, -1.0);
    // Mirrored: the rotated normal is turned back, vvec stays as rotated.
    const Matrix mirror = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}};
    ASSERT_EQ(transform_plane_scaled(mirror, mirror, 1.0, -1.0, &plane), 0);
    // The mirror sends the normal to (0, 0, -1) but leaves both in-plane vectors alone, and their
    // cross product is still (0, 0, 1). Turning the normal back keeps the three right-handed; with
    // the origin at z = -1, d becomes 1.
    EXPECT_EQ(plane->c, 1.0);
    EXPECT_EQ(plane->org[2], -1.0);
    EXPECT_EQ(plane->d, 1.0);
    // Rigid: a move keeps d = -(normal . origin).
    const Matrix moved = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {4, 5, 6}};
    ASSERT_EQ(transform_plane(moved, &plane), 0);
    EXPECT_DOUBLE_EQ(plane->d, -(plane->a * plane->org[0] + plane->b * plane->org[1] + plane->c * plane->org[2]));
    // The origin goes from (2, 2, -1) to (2, 7, 5): the quarter turn makes it (-2, 2, -1), then
    // (4, 5, 6) is added. With the normal still (0, 0, 1), d = -5.
    EXPECT_EQ(plane->d, -5.0);
    free_plane(&plane);
}

TEST(TransformHandValues, PcurveOriginTurnsButNeverMoves)
{
    Gco_pcurve *pc = sample_pcurve();
    // The cache has to exist before the move; otherwise the null check at the end would pass
    // without showing that the transform dropped it.
    ASSERT_EQ(make_pcurve_segment_data(pc), 0);
    ASSERT_NE(pc->segment_data, nullptr);
    const Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}};
    ASSERT_EQ(transform_pcurve(m, &pc), 0);
    EXPECT_EQ(std::vector<double>(pc->origin, pc->origin + 3), (std::vector<double>{1, 2, 3}));
    // The second point's x goes from 1 to 11, the full shift of 10, although its weight is 0.8.
    // Coordinates are therefore stored undivided from their weight's point of view: had they been
    // multiplied by it, only 8 would have to be added.
    EXPECT_EQ(pc->points[4], 11.0);
    EXPECT_EQ(pc->points[7], 0.8);  // weights untouched
    EXPECT_EQ(pc->segment_data, nullptr);
    free_pcurve(&pc);
}

TEST(TransformHandValues, IdentityDropsEveryCache)
{
    Gco_psurface *ps = sample_psurface();
    const double uv[2] = {0.5, 0.5};
    double out[3];
    // The reference point is taken before the placeholder cache is attached, and the second
    // evaluation comes only after the transform has removed it, so the evaluator never reads the
    // empty block.
    ASSERT_EQ(eval_psurface_points(ps, 1, uv, out), 0);
    // A zero-filled block stands in for a real cache: any pointers inside it are null, so
    // releasing it has nothing further to free. It comes from the C heap and passes to the
    // surface, as do the two below.
    ps->segment_data = static_cast<Gco_psurface_segment_data *>(std::calloc(1, sizeof(Gco_psurface_segment_data)));
    Gco_srevolution *sr = sample_srevolution();
    sr->segment_data = static_cast<Gco_srevolution_segment_data *>(std::calloc(1, sizeof(Gco_srevolution_segment_data)));
    Gco_tcylinder *tc = sample_tcylinder();
    tc->segment_data = static_cast<Gco_tcylinder_segment_data *>(std::calloc(1, sizeof(Gco_tcylinder_segment_data)));
    EXPECT_EQ(transform_psurface(identity4, &ps), 0);
    EXPECT_EQ(transform_srevolution(identity4, identity4, 1.0, 1.0, &sr), 0);
    EXPECT_EQ(transform_tcylinder(identity4, identity4, 1.0, 1.0, &tc), 0);
    EXPECT_EQ(ps->segment_data, nullptr);
    EXPECT_EQ(sr->segment_data, nullptr);
    EXPECT_EQ(tc->segment_data, nullptr);
    double again[3];
    ASSERT_EQ(eval_psurface_points(ps, 1, uv, again), 0);
    // Exact equality is meant: multiplying by 1 and adding 0 leaves the control points unchanged
    // to the last bit.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(again[k], out[k]);
    // A directrix that is not a string is refused.
    Gco_pcurve *curve = sample_pcurve();
    // The old directrix is released before its pointer is overwritten. The new generator then
    // belongs to the surface and goes with free_tcylinder, while the curve it was made from is
    // still freed separately.
    free_generator(&tc->directrix);
    tc->directrix = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &curve);
    EXPECT_EQ(transform_tcylinder(identity4, identity4, 1.0, 1.0, &tc), -1);
    EXPECT_EQ(transform_tcylinder_rigid(identity4, &tc), -1);
    free_pcurve(&curve);
    free_psurface(&ps);
    free_srevolution(&sr);
    free_tcylinder(&tc);
}

TEST(TransformHandValues, RuledSurfaceConicTurnsAsAConic)
{
    // A rotation whose 3 x 3 part is not symmetric, without scale.
    const double axis[3] = {0, 0.6, 0.8}, t[3] = {1, 2, 3};
    Matrix m;
    // A symmetric matrix equals its transpose and would hide a mix-up between the row vectors of
    // the matrix and the conic's axes, which are stored as columns. Without scale or mirror, the
    // same uv values serve before and after.
    make_matrix(axis, 1.1, 1.0, false, t, m);
    Gco_rsurface *rs = sample_rsurface();
    const double uv[6] = {0.1, 0.3, 0.5, 0.5, 0.9, 1.0};
    double before[9], after[9];
    ASSERT_EQ(eval_rsurface_points(rs, 3, uv, before), 0);
    ASSERT_EQ(transform_rsurface_rigid(m, &rs), 0);
    ASSERT_EQ(eval_rsurface_points(rs, 3, uv, after), 0);
    for (int i = 0; i < 3; ++i)
        expect_points(std::vector<double>(after + 3 * i, after + 3 * i + 3), apply(m, before + 3 * i), 1e-12,
                      "ruled surface");
    free_rsurface(&rs);
}

TEST(TransformHandValues, FacettedSolidsRepairAMirror)
{
    Gco_fsol *f = create_fsol(GCO_CREATE_FSOL, 8, 1);
    // Each coordinate encodes its own place, for example point 7 is (7, 7.1, 7.2), so a changed
    // entry can be told from its value.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) f->points[i][k] = i + 0.1 * k;
    f->facets[0].nloops = 1;
    f->facets[0].loops = static_cast<int *>(std::malloc(5 * sizeof(int)));
    // A loop is stored as its vertex count followed by that many indices. Reversal keeps the count
    // in front and turns round only the indices: 4, 0, 1, 2, 3 becomes 4, 3, 2, 1, 0.
    const int loop[5] = {4, 0, 1, 2, 3};
    std::memcpy(f->facets[0].loops, loop, sizeof loop);
    ASSERT_EQ(reverse_fsol_facets(&f, 0), 0);
    EXPECT_EQ(std::vector<int>(f->facets[0].loops, f->facets[0].loops + 5), (std::vector<int>{4, 3, 2, 1, 0}));
    // With type 1 the second half of the point array holds directions to be negated. Entries 3 and
    // 4 lie on either side of the middle of the eight: 3 keeps its value, 4 changes sign.
    ASSERT_EQ(reverse_fsol_facets(&f, 1), 0);
    EXPECT_EQ(f->points[3][0], 3.0);
    EXPECT_EQ(f->points[4][0], -4.0);
    EXPECT_EQ(f->points[7][2], -7.2);
    free_fsol(&f);

    Gco_fsol *textured = create_fsol(GCO_CREATE_FSOL, 9, 0);
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 3; ++k) textured->points[i][k] = 0;
    const double v[3] = {1, 1, 1};
    // With type 2 the nine entries form three groups of three, and only the first group is
    // positions. Entry 2 is the last to move and entry 3 the first to stay.
    ASSERT_EQ(translate_fsol_points(2, v, &textured), 0);
    EXPECT_EQ(textured->points[2][0], 1.0);
    EXPECT_EQ(textured->points[3][0], 0.0);
    free_fsol(&textured);
}

TEST(TransformHandValues, FacetPointsConstraintsAndAxisSystems)
{
    // A quarter turn about z, scale 2, then (1, 2, 3): (1, 0, 0) lands on
    // (1, 4, 3) and (0, 1, 0) on (-1, 2, 3).
    const Matrix m = {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {1, 2, 3}};
    // The turn of m without its scale and translation, for things that have a direction but no
    // size or place.
    const Matrix n = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    const std::vector<double> x_lands{1, 4, 3}, y_lands{-1, 2, 3};

    // fsol2: points moved, normals turned and kept of unit length; the
    // facets' loops are reversed only by the mirror repair.
    Gco_fsol2 *f = create_fsol2(GCO_CREATE_FSOL2, 2, 1);
    const double pts[2][3] = {{1, 0, 0}, {0, 1, 0}}, normals[2][3] = {{1, 0, 0}, {0, 0, 1}};
    std::memcpy(f->points, pts, sizeof pts);
    std::memcpy(f->normals, normals, sizeof normals);
    const int loop[3] = {2, 0, 1};
    f->facets[0].nloops = 1;
    f->facets[0].loops = static_cast<int *>(std::malloc(sizeof loop));
    std::memcpy(f->facets[0].loops, loop, sizeof loop);
    ASSERT_EQ(transform_fsol2(m, &f), 0);
    EXPECT_EQ(std::vector<double>(f->points[0], f->points[0] + 3), x_lands);
    EXPECT_EQ(std::vector<double>(f->points[1], f->points[1] + 3), y_lands);
    // The first normal turns to (0, 1, 0), not (0, 2, 0), so the factor 2 in m has been taken out
    // again. The second lies along the turning axis and stays.
    EXPECT_EQ(std::vector<double>(f->normals[0], f->normals[0] + 3), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(std::vector<double>(f->normals[1], f->normals[1] + 3), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(std::vector<int>(f->facets[0].loops, f->facets[0].loops + 3), (std::vector<int>{2, 0, 1}));
    ASSERT_EQ(reverse_fsol2_facets(&f), 0);
    EXPECT_EQ(std::vector<int>(f->facets[0].loops, f->facets[0].loops + 3), (std::vector<int>{2, 1, 0}));
    // Unlike reverse_fsol_facets with type 1, this call leaves the normals as they are and
    // reverses the loops only.
    EXPECT_EQ(f->normals[0][1], 1.0);
    free_fsol2(&f);

    // constraint: only the points of geometry records whose fourth int is 1.
    const double p[3] = {1, 0, 0}, q[3] = {0, 1, 0};
    Gco_constraint_geometry *geometry[2] = {create_constraint_geometry(GCO_CREATE_CONSTRAINT, 7, 0, 0, 1, p, 0.5),
                                            create_constraint_geometry(GCO_CREATE_CONSTRAINT, 8, 0, 0, 0, q, 0.5)};
    Gco_constraint *c = create_gco_constraint(GCO_CREATE_CONSTRAINT, 1, 2, geometry);
    // The constraint keeps its own copies, so the originals can go at once. The loop variable is a
    // reference because the free function takes the address of the pointer.
    for (Gco_constraint_geometry *&g : geometry) free_constraint_geometry(&g);
    ASSERT_EQ(transform_constraint(m, &c), 0);
    EXPECT_EQ(std::vector<double>(c->geometry[0]->point, c->geometry[0]->point + 3), x_lands);
    EXPECT_EQ(std::vector<double>(c->geometry[1]->point, c->geometry[1]->point + 3), (std::vector<double>{0, 1, 0}));
    free_constraint(&c);

    // Axis system: the offset lands where the matrix sends it, the mapping's
    // axes (its rows) turn with N, the scale values take s.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_espace *e = create_espace(GCO_CREATE_ESPACE, "AXIS", 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, identity);
    ASSERT_EQ(transform_espace(m, n, 2.0, 8.0, &e), 0);
    EXPECT_EQ((std::vector<double>{e->offset.x, e->offset.y, e->offset.z}), x_lands);
    EXPECT_EQ((std::vector<double>{e->scale.x, e->scale.y, e->scale.z}), (std::vector<double>{2, 2, 2}));
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e->mapping[r][k], n[r][k]) << r << k;
    free_espace(&e);

    // Under a mirror in x, an axis system whose axes are x = (0, 1, 0),
    // y = (0, 0, 1), z = (1, 0, 0) keeps its mirrored x and y axes and turns
    // z over to x cross y: rows (0, 1, 0), (0, 0, 1), (1, 0, 0).
    const Matrix mirror = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    // This matrix differs from its transpose, so reading the axes from columns, where a conic
    // keeps them, would give another result than the rows expected here.
    const double cyclic[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    e = create_espace(GCO_CREATE_ESPACE, "AXIS", 1.0, 2.0, 3.0, 1.0, 1.0, 1.0, cyclic);
    ASSERT_EQ(transform_espace(mirror, mirror, 1.0, -1.0, &e), 0);
    EXPECT_EQ((std::vector<double>{e->offset.x, e->offset.y, e->offset.z}), (std::vector<double>{-1, 2, 3}));
    const double rows[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e->mapping[r][k], rows[r][k]) << r << k;
    free_espace(&e);

    // Null data and a record of another type are refused.
    Gco_fsol2 *no_fsol2 = nullptr;
    Gco_constraint *no_constraint = nullptr;
    Gco_espace *no_espace = nullptr;
    EXPECT_EQ(transform_fsol2(m, &no_fsol2), -1);
    EXPECT_EQ(transform_constraint(m, &no_constraint), -1);
    EXPECT_EQ(transform_espace(m, n, 2.0, 8.0, &no_espace), -1);
    Gco_espace *not_an_axis = create_espace(GCO_CREATE_ESPACE, "AXIS", 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, identity);
    not_an_axis->gco_type = GCO_PLANE;
    EXPECT_EQ(transform_espace(m, n, 2.0, 8.0, &not_an_axis), -1);
    // The refusal has to come before any change: the offset is still the one the record was
    // created with.
    EXPECT_EQ(not_an_axis->offset.x, 1.0);
    // The true type is restored before the record is handed to free_espace.
    not_an_axis->gco_type = GCO_ESPACE;
    free_espace(&not_an_axis);
}

TEST(TransformHandValues, CurveRecordsOnly)
{
    Gco_psurface *ps = sample_psurface();
    Entity_record r(GCO_PSURFACE, ps);
    // A surface record is refused with -1 even for the identity, and the surface stays with the
    // caller, who frees it.
    EXPECT_EQ(transform_curve_entity(identity4, &r.data), -1);
    free_psurface(&ps);
}

}  // namespace
