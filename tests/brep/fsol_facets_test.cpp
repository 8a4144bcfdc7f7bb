// The polygon facets of faceted solids cut into the triangles of their
// plane: areas and windings derived by hand for convex, non-convex, tilted,
// holed, marked and degenerate facets.
#include "brep/facet.h"
#include "gco/gco.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A faceted solid of one facet: the points and the facet's loop list.
Gco_fsol *one_facet_fsol(const std::vector<std::array<double, 3>> &points, const std::vector<int> &loops, int nloops)
{
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, static_cast<int>(points.size()), 1);
    for (size_t k = 0; k < points.size(); ++k)
        for (int c = 0; c < 3; ++c) fsol->points[k][c] = points[k][c];
    Gco_fsol_facet &f = fsol->facets[0];
    f.nloops = nloops;
    f.loops = static_cast<int *>(std::malloc(sizeof(int) * loops.size()));
    std::memcpy(f.loops, loops.data(), sizeof(int) * loops.size());
    f.normal[0] = f.normal[1] = 0.0;
    f.normal[2] = 1.0;
    return fsol;
}

// Area of triangle (a, b, c) along the direction n (negative when it winds
// the other way).
double facet_triangle_area(const Gco_fsol *fsol, const int *t, const double *n)
{
    const double *a = fsol->points[t[0]], *b = fsol->points[t[1]], *c = fsol->points[t[2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * (x[0] * n[0] + x[1] * n[1] + x[2] * n[2]);
}

TEST(FsolFacetTriangles, PolygonsBecomeTrianglesThatCoverThemInTheirOwnWinding)
{
    const double s = 1.0 / std::sqrt(2.0);
    struct Case {
        const char *name;
        std::vector<std::array<double, 3>> points;
        std::vector<int> loops;
        int nloops;
        double normal[3];  // the loop's own winding
        int status;
        size_t triangles;
        double area;
    } cases[] = {
        {"triangle as it is", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {3, 2, 0, 1}, 1, {0, 0, 1}, 0, 1, 0.5},
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3}, 1, {0, 0, 1}, 0, 2, 1.0},
        {"square wound the other way", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 3, 2, 1, 0}, 1, {0, 0, -1}, 0, 2,
         1.0},
        {"marked square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 3}, -1, {0, 0, 1}, 0, 2, 1.0},
        // Begun at the vertex beside the reflex corner: a fan from it
        // would leave the L.
        {"L shape, not convex",
         {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
         {6, 2, 3, 4, 5, 0, 1},
         1,
         {0, 0, 1},
         0,
         4,
         3.0},
        {"tilted square in millimetres",
         {{0, 0, 0}, {100, 0, 0}, {100, 100 * s, 100 * s}, {0, 100 * s, 100 * s}},
         {4, 0, 1, 2, 3},
         1,
         {0, -s, s},
         0,
         2,
         10000.0},
        {"square with a square hole",
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}},
         {4, 0, 1, 2, 3, 4, 4, 5, 6, 7},
         2,
         {0, 0, 1},
         0,
         8,
         15.0},
        {"points in a row", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {4, 0, 1, 2, 3}, 1, {0, 0, 1}, 0, 0, 0.0},
        {"a point it does not hold", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4, 0, 1, 2, 4}, 1, {0, 0, 1}, -1, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_fsol *fsol = one_facet_fsol(c.points, c.loops, c.nloops);
        const std::unique_ptr<Gco_fsol *, void (*)(Gco_fsol **)> owned(&fsol, free_fsol);
        std::vector<int> corners = {7, 7, 7};  // what was there stays
        EXPECT_EQ(triangulate_fsol_facet(fsol, 0, &corners), c.status);
        ASSERT_EQ(corners.size(), 3 + 3 * c.triangles);
        EXPECT_EQ(corners[0], 7);
        double area = 0.0;
        for (size_t t = 1; t <= c.triangles; ++t) {
            const double a = facet_triangle_area(fsol, &corners[3 * t], c.normal);
            EXPECT_GT(a, 0.0) << t;
            area += a;
        }
        EXPECT_NEAR(area, c.area, 1e-9 * std::max(c.area, 1.0));
        if (c.triangles == 1) {
            EXPECT_EQ(std::vector<int>(corners.begin() + 3, corners.end()), (std::vector<int>{2, 0, 1}));
        }
    }
}

}  // namespace
