// Vector and matrix helpers against values worked out by hand.
#include "gco/vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double pi = 3.14159265358979323846;

TEST(VectorHelpers, DotSubLengthDistance)
{
    const double a[3] = {1, 2, 3}, b[3] = {4, -5, 6};
    double d;
    vec3_dot(a, b, &d);
    EXPECT_DOUBLE_EQ(d, 4 - 10 + 18);
    double s[3];
    vec3_sub(a, b, s);
    EXPECT_DOUBLE_EQ(s[0], -3);
    EXPECT_DOUBLE_EQ(s[1], 7);
    EXPECT_DOUBLE_EQ(s[2], -3);
    const double v[3] = {2, 3, 6};
    EXPECT_DOUBLE_EQ(vec3_length(v), 7);
    const double p[3] = {1, 1, 1}, q[3] = {4, 5, 1};
    vec3_distance(p, q, &d);
    EXPECT_DOUBLE_EQ(d, 5);
    double out = 0;
    // The return value is the address of the caller's own out, so the call can be used inside an
    // expression.
    EXPECT_EQ(point_distance(p, q, &out), &out);
    EXPECT_DOUBLE_EQ(out, 5);
}

TEST(VectorHelpers, CrossProducts)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    double z[3];
    vec3_cross(x, y, z);
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[1], 0);
    EXPECT_EQ(z[2], 1);
    // (1,2,3) x (4,5,6) = (2*6-3*5, 3*4-1*6, 1*5-2*4) = (-3, 6, -3)
    const Vector a{1, 2, 3}, b{4, 5, 6};
    double c[3];
    vec3_cross_product(&a, &b, c);
    EXPECT_EQ(c[0], -3);
    EXPECT_EQ(c[1], 6);
    EXPECT_EQ(c[2], -3);
    EXPECT_EQ(point_dot(&a, &b), 32);
}

TEST(VectorHelpers, MakeUnitAndNormalise)
{
    struct Case {
        double v[3];
        int result;
        double expect[3];
    } cases[] = {
        {{1e-6, 0, 0}, -1, {1e-6, 0, 0}},   // squared length 1e-12 < 1e-10: unchanged
        {{0, 3, 4}, 0, {0, 0.6, 0.8}},
        {{0, 0, 1e-5}, 0, {0, 0, 1}},       // squared length exactly 1e-10 is not below
    };
    // vec3_make_unit writes to its argument, so the cases are taken by non-const reference.
    for (Case &c : cases) {
        EXPECT_EQ(vec3_make_unit(c.v), c.result);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c.v[k], c.expect[k]);
    }
    // The squared length 8.1e-11 is below 1e-10. vec3_normalise then sets the vector to zero,
    // where vec3_make_unit leaves it alone and returns -1.
    double tiny[3] = {0, 0, 9e-6};
    vec3_normalise(tiny);
    EXPECT_EQ(tiny[2], 0.0);
    double small[3] = {0, 0, 1e-5};
    vec3_normalise(small);
    EXPECT_DOUBLE_EQ(small[2], 1.0);
}

TEST(VectorHelpers, UnitCross)
{
    const double x[3] = {1, 0, 0}, y2[3] = {0, 2, 0}, x3[3] = {3, 0, 0}, zero[3] = {0, 0, 0};
    double out[3] = {7, 7, 7};
    // x and y2 give the raw product (0, 0, 2), which is scaled to length 1.
    ASSERT_EQ(vec3_unit_cross(x, y2, out, 1e-9), 0);
    EXPECT_DOUBLE_EQ(out[2], 1.0);
    // Parallel inputs fail for any positive tolerance and leave the raw product.
    double raw[3] = {7, 7, 7};
    EXPECT_EQ(vec3_unit_cross(x, x3, raw, 1e-12), -1);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[2], 0);
    // A short input fails before anything is written.
    double untouched[3] = {7, 7, 7};
    EXPECT_EQ(vec3_unit_cross(zero, x, untouched, 1e-9), -1);
    EXPECT_EQ(untouched[0], 7);
    // 45 degrees apart: sine 0.7071 passes 0.5 and fails 0.8.
    const double d[3] = {1, 1, 0};
    EXPECT_EQ(vec3_unit_cross(x, d, out, 0.5), 0);
    EXPECT_EQ(vec3_unit_cross(x, d, out, 0.8), -1);
}

TEST(VectorHelpers, Angle)
{
    struct Case {
        double a[3], b[3], angle;
    } cases[] = {
        {{0, 0, 0}, {1, 2, 3}, 0.0},
        {{1e-4, 0, 0}, {1e-3, 0, 0}, 0.0},   // product of lengths 1e-7 < 1e-6
        {{1, 0, 0}, {-2, 0, 0}, pi},
        {{1, 0, 0}, {0, 3, 0}, pi / 2},
        {{1, 0, 0}, {1, 1, 0}, pi / 4},
        {{2, 0, 0}, {5, 0, 0}, 0.0},
    };
    for (const Case &c : cases) EXPECT_NEAR(vec3_angle(c.a, c.b), c.angle, 1e-15);
    const double x[3] = {1, 0, 0}, y[3] = {0, 3, 0};
    // This holds bit for bit and not just within the tolerance above, so a change of formula that
    // rounds differently fails here; the length 3 of y has no effect.
    EXPECT_EQ(vec3_angle(x, y), std::atan(1.0) + std::atan(1.0));   // exactly
}

TEST(VectorHelpers, Swaps)
{
    double a = 1, b = 2;
    swap_doubles(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    int i = 3, j = 4;
    swap_ints(&i, &j);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(j, 3);
}

TEST(MatrixHelpers, DeterminantOfThreeAndFourRowMatrices)
{
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double mirror[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    // det = 2(3*4-0) - 0 + 1(0*0-3*1)... rows (2,0,1),(1,3,0),(0,1,4): 2*12 - 0 + 1*(1-0) = 25
    const double m[4][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}, {99, -7, 1e6}};
    double d;
    mat3_determinant(identity, &d);
    EXPECT_EQ(d, 1);
    mat3_determinant(mirror, &d);
    EXPECT_EQ(d, -1);
    // The same call takes three or four rows of three. The result 25 shows that the last row with
    // its large values is not used.
    mat3_determinant(m, &d);
    EXPECT_EQ(d, 25);
}

TEST(MatrixHelpers, MatrixTimesVectorInPlace)
{
    const double m[3][3] = {{1, 2, 3}, {0, 1, 0}, {-1, 0, 2}};
    double v[3] = {1, 1, 1};
    double separate[3];
    mat3_mul_vec3(m, v, separate);
    EXPECT_EQ(separate[0], 6);
    EXPECT_EQ(separate[1], 1);
    EXPECT_EQ(separate[2], 1);
    // v is both input and output. Writing 6 to v[0] before the third row is worked out would give
    // -6 + 2 = -4 in place of 1, so the old values have to be kept until the products are
    // finished.
    mat3_mul_vec3(m, v, v);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], separate[k]);
}

TEST(MatrixHelpers, RotatePointsAsRowVectors)
{
    // v.M with M rotating x to y: rows are the images of the axes.
    const double m[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    // The second point gives x = 2*0 + 3*(-1) = -3 and y = 2*1 + 3*0 = 2. Taken as a column vector
    // it would give (3, -2, 4), so the order of the product shows.
    double pts[6] = {1, 0, 0, 2, 3, 4};
    EXPECT_EQ(rotate_points_mat3(pts, 2, m), 0);
    const double expect[6] = {0, 1, 0, -3, 2, 4};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(pts[k], expect[k]);
}

TEST(LineProjection, LineAndSegment)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
    struct Case {
        double p[3];
        bool segment;
        double foot[3], t, dist;
    } cases[] = {
        {{1, 1, 0}, false, {1, 0, 0}, 0.5, 1},
        {{3, 4, 0}, false, {3, 0, 0}, 1.5, 4},
        {{3, 4, 0}, true, {2, 0, 0}, 1.0, std::sqrt(17.0)},
        {{-1, 0, 1}, true, {0, 0, 0}, 0.0, std::sqrt(2.0)},
    };
    for (const Case &c : cases) {
        double foot[3], t, dist;
        // On the segment t is clamped to 0..1 and the distance runs to the clamped foot: point (3,
        // 4, 0) has t = 1.5, held at 1, foot (2, 0, 0) and distance sqrt(1 + 16).
        if (c.segment) project_point_to_segment(a, b, c.p, 3, foot, &t, &dist);
        else project_point_to_line(a, b, c.p, 3, foot, &t, &dist);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(foot[k], c.foot[k]);
        EXPECT_DOUBLE_EQ(t, c.t);
        EXPECT_DOUBLE_EQ(dist, c.dist);
    }
}

TEST(LineProjection, CoincidentEndsAnswerWithTheNearerEnd)
{
    // The ends lie so close that t is not worked out as a quotient, which would be 1 / 1e-7 = 1e7
    // for the first point; it becomes 0 or 1 for the end that is nearer.
    const double a[3] = {0, 0, 0}, b[3] = {1e-7, 0, 0};
    // Two coordinates are enough as the count passed is 2; a count of 3 would read past these
    // arrays.
    const double near_b[2] = {1, 0}, near_a[2] = {-1, 0};
    double foot[3] = {9, 9, 9}, t, dist;
    project_point_to_line(a, b, near_b, 2, foot, &t, &dist);
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(foot[0], 1e-7);
    EXPECT_EQ(foot[2], 9);   // only count coordinates are written
    project_point_to_line(a, b, near_a, 2, foot, &t, &dist);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(foot[0], 0.0);
    EXPECT_DOUBLE_EQ(dist, 1.0);
}

}  // namespace
