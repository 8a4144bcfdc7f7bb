// The circle constants of the whole kernel, each the double nearest its
// value, so that an angle computed in one layer compares equal with the
// same angle computed in another. A reader or writer whose file format
// stores a shorter pi keeps that value under a name of its own beside the
// code that needs it.
#pragma once

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double QUARTER_PI = 0.7853981633974483;
// Degree factors: multiply an angle in degrees by RADIANS_PER_DEGREE to get
// radians, an angle in radians by DEGREES_PER_RADIAN to get degrees.
constexpr double RADIANS_PER_DEGREE = PI / 180.0;
constexpr double DEGREES_PER_RADIAN = 180.0 / PI;

// The pi of CATIA V4 drawings, 3.141592654: the annotation rebuilders and the
// drawing record writers compute with it, and the stored angles of a file
// were made with it, so it is never interchanged with PI (a text angle of 90
// degrees is stored as 90 x PI_V4 / 180, not as the double nearest pi/2).
constexpr double PI_V4 = 3.141592654;
constexpr double RADIANS_PER_DEGREE_V4 = PI_V4 / 180.0;
