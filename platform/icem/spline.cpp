// Clamping of B-splines for the database layer. The layer stores every
// spline with both end breakpoints degree + 1 fold, the form readers take for
// granted; a spline given with lower end multiplicities (an unclamped or
// periodic-style knot vector) is brought into that form here without
// changing its shape over the valid parameter range [U[p], U[n]].
#include "platform/icem/dbasis_store.h"

#include <cmath>

namespace {

// Boehm's single knot insertion (NURBS Book A5.1 with r = 1) of u into the
// full knot vector U, points of dim values each (homogeneous when rational).
void insert_knot(int p, std::vector<double> &U, std::vector<double> &P, size_t dim, double u)
{
    size_t n = P.size() / dim;
    size_t k = 0;  // span: U[k] <= u < U[k+1]
    while (k + 1 < U.size() && U[k + 1] <= u) k++;
    size_t s = 0;
    for (double x : U)
        if (x == u) s++;
    std::vector<double> Q((n + 1) * dim);
    for (size_t i = 0; i <= n; i++) {
        double *q = &Q[i * dim];
        if (i + p <= k) {
            for (size_t d = 0; d < dim; d++) q[d] = P[i * dim + d];
        } else if (i + s <= k) {
            double alpha = (u - U[i]) / (U[i + p] - U[i]);
            for (size_t d = 0; d < dim; d++) q[d] = alpha * P[i * dim + d] + (1.0 - alpha) * P[(i - 1) * dim + d];
        } else {
            for (size_t d = 0; d < dim; d++) q[d] = P[(i - 1) * dim + d];
        }
    }
    U.insert(U.begin() + static_cast<long>(k) + 1, u);
    P.swap(Q);
}

// Clamps the start: the curve at a = U[p] becomes the first control point.
void clamp_start(int p, std::vector<double> &U, std::vector<double> &P, size_t dim)
{
    double a = U[static_cast<size_t>(p)];
    if (U[0] == a) return;
    int s = 0;
    for (double x : U)
        if (x == a) s++;
    for (int r = s; r < p; r++) insert_knot(p, U, P, dim, a);
    size_t k = 0;
    while (U[k] != a) k++;  // first index of the run of a, at least 1
    std::vector<double> U2(static_cast<size_t>(p) + 1, a);
    U2.insert(U2.end(), U.begin() + static_cast<long>(k) + p, U.end());
    std::vector<double> P2(P.begin() + static_cast<long>((k - 1) * dim), P.end());
    U.swap(U2);
    P.swap(P2);
}

// Mirrors the knot vector and the point order, so that the end can be
// clamped as a start.
void mirror(std::vector<double> &U, std::vector<double> &P, size_t dim)
{
    std::vector<double> V(U.rbegin(), U.rend());
    for (double &x : V) x = -x;
    U.swap(V);
    size_t n = P.size() / dim;
    for (size_t i = 0; i < n / 2; i++)
        for (size_t d = 0; d < dim; d++) std::swap(P[i * dim + d], P[(n - 1 - i) * dim + d]);
}

}  // namespace

bool dbasis_clamp_spline(int degree, std::vector<int> &mults, std::vector<double> &knots, std::vector<double> &points,
                         int dim, std::string &msg)
{
    size_t p = static_cast<size_t>(degree);
    if (degree < 1 || dim < 1 || mults.size() != knots.size() || knots.size() < 2) {
        msg = "invalid spline definition";
        return false;
    }
    size_t n = points.size() / static_cast<size_t>(dim);
    long long sum = 0;
    for (size_t i = 0; i < mults.size(); i++) {
        bool end = (i == 0 || i + 1 == mults.size());
        if (mults[i] < 1 || mults[i] > degree + (end ? 1 : 0) || !std::isfinite(knots[i]) ||
            (i > 0 && !(knots[i] > knots[i - 1]))) {
            msg = "invalid knots";
            return false;
        }
        sum += mults[i];
    }
    if (n < p + 1 || sum != static_cast<long long>(n + p + 1)) {
        msg = "knot multiplicities do not match the pole count";
        return false;
    }
    if (mults.front() == degree + 1 && mults.back() == degree + 1) return true;

    std::vector<double> U;
    for (size_t i = 0; i < knots.size(); i++) U.insert(U.end(), static_cast<size_t>(mults[i]), knots[i]);
    if (!(U[p] < U[n])) {
        msg = "spline has an empty parameter range";
        return false;
    }
    clamp_start(degree, U, points, static_cast<size_t>(dim));
    mirror(U, points, static_cast<size_t>(dim));
    clamp_start(degree, U, points, static_cast<size_t>(dim));
    mirror(U, points, static_cast<size_t>(dim));

    mults.clear();
    knots.clear();
    for (double x : U) {
        if (!knots.empty() && knots.back() == x) {
            mults.back()++;
        } else {
            knots.push_back(x);
            mults.push_back(1);
        }
    }
    return true;
}
