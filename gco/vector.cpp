// Vector and matrix helpers. The summation orders are part of the contract:
// callers compare results against thresholds, so each sum is taken in the
// order its header comment gives.
#include "gco/vector.h"
#include "platform/math_constants.h"

#include <cmath>

// ---- 3-vectors ---------------------------------------------------------------------

void vec3_dot(const double *a, const double *b, double *out)
{
    *out = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void vec3_copy(const double *from, double *to)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

void vec3_sub(const double *a, const double *b, double *out)
{
    // Each component reads only its own index, so out may be the same array as a or b.
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

double vec3_length(const double *v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void vec3_length_out(const double *v, double *out) { *out = vec3_length(v); }

void vec3_distance(const double *a, const double *b, double *out)
{
    double d[3];
    vec3_sub(a, b, d);
    *out = vec3_length(d);
}

double *point_distance(const double *a, const double *b, double *out)
{
    vec3_distance(a, b, out);
    return out;
}

void vec3_cross(const double *a, const double *b, double *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void vec3_cross_product(const Vector *a, const Vector *b, double *out)
{
    out[0] = a->y * b->z - a->z * b->y;
    out[1] = a->z * b->x - a->x * b->z;
    out[2] = a->x * b->y - a->y * b->x;
}

double point_dot(const Vector *a, const Vector *b)
{
    // The y product is added first, unlike in vec3_dot, so the two can differ in the last bits for
    // the same input.
    return (a->y * b->y + a->x * b->x) + a->z * b->z;
}

int vec3_make_unit(double *v)
{
    double sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The limit is on the squared length, so it matches a length of 1e-5, as in vec3_normalise;
    // there a short vector becomes zero, here it is kept and reported.
    if (sq < 1e-10) return -1;
    double inv = 1.0 / std::sqrt(sq);
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
    return 0;
}

int vec3_unit_cross(const double *a, const double *b, double *out, double tol)
{
    double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    double tol2 = tol * tol;
    // Squares are compared to avoid two roots: with tol 0.001 an input shorter than 0.001 is
    // refused. This comes before the cross product so that out is still untouched.
    if (aa < tol2 || bb < tol2) return -1;
    vec3_cross(a, b, out);
    double len = vec3_length(out);
    // len / |a||b| is the sine of the angle between the inputs.
    if (len / std::sqrt(aa * bb) < tol) return -1;
    out[0] /= len;
    out[1] /= len;
    out[2] /= len;
    return 0;
}

void vec3_normalise(double *v)
{
    double len = vec3_length(v);
    // Callers get no status, so the zero vector is the only sign that the input had no usable
    // direction.
    if (len < 1e-5) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

double vec3_angle(const double *a, const double *b)
{
    double la = vec3_length(a);
    double lb = vec3_length(b);
    // The limit applies to the product of the lengths, so two vectors of length 5e-4 (product
    // 2.5e-7) also give 0, whatever their angle.
    if (la * lb < 1e-6) return 0.0;
    Vector va{a[0], a[1], a[2]};
    Vector vb{b[0], b[1], b[2]};
    double c = point_dot(&va, &vb) / (la * lb);
    // Outside these bounds acos would be fed rounding noise beyond +-1.
    if (c > 0.9999999999999999) return 0.0;
    if (c < -0.9999999999999999) return PI;
    // A cosine this close to zero is answered with the constant itself, so perpendicular inputs
    // compare equal to HALF_PI.
    if (c > -1e-16 && c < 1e-16) return HALF_PI;
    return std::acos(c);
}

void swap_doubles(double *a, double *b)
{
    double t = *a;
    *a = *b;
    *b = t;
}

void swap_ints(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

// ---- 3x3 matrices -----------------------------------------------------------------------

int rotate_points_mat3(double *vectors, int n, const double m[][3])
{
    for (int i = 0; i < n; ++i) {
        double *v = vectors + 3 * i;
        double r[3];
        // Component j is v times column j of m, the transpose of what mat3_mul_vec3 does with the
        // same matrix. The result is collected in r because each component needs all of the old v.
        for (int j = 0; j < 3; ++j) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
        v[0] = r[0];
        v[1] = r[1];
        v[2] = r[2];
    }
    return 0;
}

// Expansion along the first row; the minus sign of the middle term is folded into its bracket, so
// the three products are simply added.
void mat3_determinant(const double m[][3], double *out)
{
    *out = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) +
           m[0][1] * (m[1][2] * m[2][0] - m[1][0] * m[2][2]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void mat3_mul_vec3(const double m[][3], const double *v, double *out)
{
    double r[3];
    for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        s += m[i][0] * v[0];
        s += m[i][1] * v[1];
        s += m[i][2] * v[2];
        r[i] = s;
    }
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// ---- projection onto lines -----------------------------------------------------------------

void project_point_to_line(const double *a, const double *b, const double *p, int count,
                           double *foot, double *t, double *dist)
{
    // Counts outside 0 to 3 are pulled into that range. With 0 both sums stay zero and the
    // short-line branch below answers, without writing foot.
    if (count < 0) count = 0;
    if (count > 3) count = 3;
    double dd = 0.0, wd = 0.0;
    for (int k = 0; k < count; ++k) {
        double d = b[k] - a[k];
        dd += d * d;
        wd += (p[k] - a[k]) * d;
    }
    if (dd < 1e-13) {
        // A and B coincide: answer with the nearer end.
        double pa = 0.0, pb = 0.0;
        for (int k = 0; k < count; ++k) {
            pa += (p[k] - a[k]) * (p[k] - a[k]);
            pb += (p[k] - b[k]) * (p[k] - b[k]);
        }
        // On a tie the end B is taken, with t = 1.
        const double *end = (pb > pa) ? a : b;
        *t = (pb > pa) ? 0.0 : 1.0;
        for (int k = 0; k < count; ++k) foot[k] = end[k];
        *dist = std::sqrt((pb > pa) ? pa : pb);
        return;
    }
    // For A (0,0), B (4,0) and P (1,3), wd is 4 and dd is 16, so s is 0.25, the foot (1,0) and the
    // distance 3.
    double s = wd / dd;
    double q = 0.0;
    for (int k = 0; k < count; ++k) {
        foot[k] = a[k] + s * (b[k] - a[k]);
        // p[k] is read after foot[k] is written, so foot must not share storage with p or the
        // distance would come out as 0.
        q += (p[k] - foot[k]) * (p[k] - foot[k]);
    }
    *t = s;
    *dist = std::sqrt(q);
}

void project_point_to_segment(const double *a, const double *b, const double *p, int count,
                              double *foot, double *t, double *dist)
{
    project_point_to_line(a, b, p, count, foot, t, dist);
    // The short-line case always ends here, since its t is exactly 0 or 1 and its foot is already
    // an end point.
    if (*t >= 0.0 && *t <= 1.0) return;
    // Beyond an end, foot and distance are redone for that end: for A (0,0), B (4,0) and P (6,3),
    // t is 1.5, becomes 1, and the distance is the root of 2*2 + 3*3, about 3.61.
    const double *end = (*t < 0.0) ? a : b;
    *t = (*t < 0.0) ? 0.0 : 1.0;
    if (count > 3) count = 3;
    double q = 0.0;
    for (int k = 0; k < count; ++k) {
        foot[k] = end[k];
        q += (p[k] - end[k]) * (p[k] - end[k]);
    }
    *dist = std::sqrt(q);
}
