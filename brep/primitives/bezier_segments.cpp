// Cutting a B-spline or NURBS curve into Bezier segments for the primitive
// builders, which work span by span on polynomial pieces of one degree.
#include "brep/primitives/primitives.h"

#include "geometry/bezier_split.h"
#include "geometry/convert.h"

#include <cstdlib>
#include <vector>

namespace {

// Knot values closer than delta count as one; a run of degree equal knots
// closes a span even when the next one repeats it.
struct Knot_walk {
    double current;
    double delta;
    int degree;
    int run = 1;
    bool step(double knot)
    {
        if (knot > current + delta || run == degree) {
            run = 1;
            current = knot;
            return true;
        }
        ++run;
        return false;
    }
};

}  // namespace

int split_bspline_to_bezier(const double *points, int npoints, int degree, const double *knots, int rational,
                            const double *weights, double **out_points, int *nsegments, int *segment_degree)
{
    *out_points = nullptr;
    *nsegments = 0;
    if (!points || !knots || degree < 1 || npoints < degree + 1 || (rational && !weights)) return -1;
    const int nknots = npoints + degree - 1;
    const double delta = 1e-7 * (knots[nknots - 1] - knots[0]);

    Knot_walk count{knots[0], delta, degree};
    int m = 0;
    for (int i = degree; i <= npoints - 1; ++i)
        if (count.step(knots[i])) ++m;
    if (m < 1) return -1;

    std::vector<double> work_knots(knots, knots + nknots);
    std::vector<double> breaks{knots[0]};
    std::vector<int> mults{degree};
    Knot_walk walk{knots[0], delta, degree};
    for (int i = degree; i < nknots; ++i) {
        if (walk.step(knots[i])) {
            breaks.push_back(knots[i]);
            mults.push_back(1);
        } else {
            work_knots[i] = walk.current;
            ++mults.back();
        }
    }

    // Room for every insertion: each interior breakpoint takes at most
    // degree - 1 more knots and points.
    const int extra = m * degree;
    std::vector<double> pts(static_cast<size_t>(npoints + extra) * 3), w(npoints + extra, 1.0);
    std::copy(points, points + static_cast<size_t>(npoints) * 3, pts.begin());
    if (rational) std::copy(weights, weights + npoints, w.begin());
    work_knots.resize(nknots + extra);
    int n = npoints;
    for (int b = 1; b < m && b < static_cast<int>(breaks.size()); ++b)
        if (mults[b] < degree)
            insert_bspline_knot(pts.data(), &n, degree, work_knots.data(), rational, w.data(), 3, breaks[b],
                                degree - mults[b]);
    if (n < m * degree + 1) return -1;

    const int d = rational ? 7 : degree;
    double *out = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(m) * (d + 1) * 3));
    if (!out) return -1;
    for (int s = 0; s < m; ++s) {
        const double *seg = pts.data() + static_cast<size_t>(s) * degree * 3;
        double *dst = out + static_cast<size_t>(s) * (d + 1) * 3;
        if (!rational) {
            std::copy(seg, seg + static_cast<size_t>(degree + 1) * 3, dst);
        } else if (refit_rational_bezier(seg, w.data() + static_cast<size_t>(s) * degree, degree, d, 3, dst) != 0) {
            std::free(out);
            return -1;
        }
    }
    *out_points = out;
    *nsegments = m;
    *segment_degree = d;
    return 0;
}
