// Vector and matrix helpers: small routines on 3-vectors (three doubles) and
// 3x3 matrices (three rows of three doubles) shared by the kernel, the
// entity library and the transformations, with the projection of a point
// onto a line or a segment. They hold no state, allocate nothing and never
// print; results go through out-arguments.
#pragma once

// A point record: three coordinates in the order x, y, z.
struct Vector {
    double x, y, z;
};

// ---- 3-vectors ---------------------------------------------------------------------
void vec3_dot(const double *a, const double *b, double *out);
void vec3_copy(const double *from, double *to);
void vec3_sub(const double *a, const double *b, double *out);
double vec3_length(const double *v);
// As vec3_length, the length written to out.
void vec3_length_out(const double *v, double *out);
void vec3_distance(const double *a, const double *b, double *out);
// As vec3_distance; returns out so that the call can stand in an expression.
double *point_distance(const double *a, const double *b, double *out);
// Right-handed a x b; out must be storage apart from both inputs.
void vec3_cross(const double *a, const double *b, double *out);
void vec3_cross_product(const Vector *a, const Vector *b, double *out);
double point_dot(const Vector *a, const Vector *b);
// -1 (v unchanged) when v.v < 1e-10, else v is scaled to unit length and 0.
int vec3_make_unit(double *v);
// Unit a x b. -1 with out untouched when a.a or b.b is below tol^2; -1 with
// the raw cross product in out when the sine of the angle is below tol; else 0.
int vec3_unit_cross(const double *a, const double *b, double *out, double tol);
// v becomes (0,0,0) when shorter than 1e-5, else unit length.
void vec3_normalise(double *v);
// The angle between a and b in 0..pi; 0 when either is (nearly) zero.
double vec3_angle(const double *a, const double *b);

void swap_doubles(double *a, double *b);
void swap_ints(int *a, int *b);

// ---- 3x3 matrices (rows); a 4x3 transformation passes its first three rows ----------
// Each of the n consecutive 3-vectors v becomes the row vector v.M; 0.
int rotate_points_mat3(double *vectors, int n, const double m[][3]);
void mat3_determinant(const double m[][3], double *out);
// out = M v (column vector); out may be v itself.
void mat3_mul_vec3(const double m[][3], const double *v, double *out);

// ---- projection onto lines -----------------------------------------------------------
// Foot of P on the infinite line AB over the first count (2 or 3) coordinates,
// its parameter t (0 at A, 1 at B, unclamped) and the distance. A line shorter
// than about 3.2e-7 answers with its nearer end (t 0 or 1).
void project_point_to_line(const double *a, const double *b, const double *p, int count,
                           double *foot, double *t, double *dist);
// As project_point_to_line, the foot clamped to the segment AB.
void project_point_to_segment(const double *a, const double *b, const double *p, int count,
                              double *foot, double *t, double *dist);
