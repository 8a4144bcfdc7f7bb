// Rotation angles of a placement matrix, as the part-structure file writes
// them: x, then y, then z about fixed axes, row vectors.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/transform.h"

namespace {

// Rx(a) Ry(b) Rz(c) in the row-vector form.
void rotation(double a, double b, double c, double m[3][3])
{
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
    const double ry[3][3] = {{std::cos(b), 0, -std::sin(b)}, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}};
    const double rz[3][3] = {{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}};
    double t[3][3];
    mat3_multiply(rx, ry, t);
    mat3_multiply(t, rz, m);
}

TEST(Rotation_angles, AnglesOfRotations)
{
    double angles[3];
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_EQ(matrix_to_angles(identity, angles), 0);
    EXPECT_EQ(angles[0], 0.0);
    EXPECT_EQ(angles[1], 0.0);
    EXPECT_EQ(angles[2], 0.0);
    // A quarter turn about z takes x to y.
    const double quarter_z[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    ASSERT_EQ(matrix_to_angles(quarter_z, angles), 0);
    EXPECT_NEAR(angles[2], M_PI / 2, 1e-15);
    EXPECT_NEAR(angles[0], 0.0, 1e-15);
    const double cases[][3] = {{0.3, -0.7, 2.1}, {-2.5, 1.2, -0.4}, {0.1, 0.0, -3.0}};
    for (const auto &c : cases) {
        double m[3][3];
        rotation(c[0], c[1], c[2], m);
        ASSERT_EQ(matrix_to_angles(m, angles), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(angles[k], c[k], 1e-12) << k;
    }
    // At a right angle about y only the sum counts; the matrix comes back.
    double m[3][3], back[3][3];
    rotation(0.4, M_PI / 2, 0.3, m);
    ASSERT_EQ(matrix_to_angles(m, angles), 0);
    EXPECT_EQ(angles[2], 0.0);
    rotation(angles[0], angles[1], angles[2], back);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[i][j], m[i][j], 1e-7);
}

TEST(Rotation_angles, NoRotationNoAngles)
{
    const double mirror[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double scaled[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const double skew[3][3] = {{1, 0.01, 0}, {0, 1, 0}, {0, 0, 1}};
    double angles[3] = {9, 9, 9};
    for (const auto *m : {mirror, scaled, skew}) {
        EXPECT_EQ(matrix_to_angles(m, angles), -1);
        EXPECT_EQ(angles[0], 0.0);
    }
}

}  // namespace
