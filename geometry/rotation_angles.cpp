#include <cmath>

#include "geometry/transform.h"

int matrix_to_angles(const double m[][3], double angles[3])
{
    angles[0] = angles[1] = angles[2] = 0.0;
    constexpr double tol = 1e-6;
    // A rotation's rows are orthonormal and keep their handedness.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double dot = m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2];
            if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > tol) return -1;
        }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det - 1.0) > tol) return -1;
    // Row 0 is the turned x axis: (cos ay cos az, cos ay sin az, -sin ay).
    const double s = std::fmax(-1.0, std::fmin(1.0, -m[0][2]));
    angles[1] = std::asin(s);
    if (std::fabs(std::fabs(s) - 1.0) > tol) {
        angles[0] = std::atan2(m[1][2], m[2][2]);
        angles[2] = std::atan2(m[0][1], m[0][0]);
    } else {
        // With az 0, row 1 is (sin ax sin ay, cos ax, sin ax cos ay).
        angles[0] = std::atan2(m[1][0] * s, m[1][1]);
    }
    // No negative zeros: the angles are written as text.
    for (int k = 0; k < 3; ++k) angles[k] += 0.0;
    return 0;
}
