// The cold psurface inversion's start from the tree of knot-span cells:
// whatever the start, the inversion must end on the nearest foot. Points
// off wavy and folded surfaces (where a point has several local feet) are
// inverted cold and their distance compared with the nearest of a dense
// grid of surface points, which no nearer foot can exceed.
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Eight columns tracing a narrow U in x and z, four rows along y: the two
// sheets of the fold lie 0.8 apart, and points between them have a foot on
// each.
Gco_psurface *make_folded_psurface()
{
    const double x[8] = {0, 1, 2, 3, 3, 2, 1, 0}, z[8] = {0, 0, 0, 0.2, 0.6, 0.8, 0.8, 0.8};
    std::vector<double> net;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i) net.insert(net.end(), {x[i], 1.0 * j, z[i]});
    return make_polynomial_psurface(3, 3, 8, 4, net);
}

struct Case {
    const char *name;
    Gco_psurface *(*make)();
    double u1, v1;        // the domain from 0
    double grid_step;     // of the dense reference grid
    double max_offset;    // of the points along the normal, either side
};

Gco_psurface *plain_reference() { return make_reference_psurface(0); }
Gco_psurface *rational_reference() { return make_reference_psurface(1); }

const Case CASES[] = {
    {"reference", plain_reference, 47.0, 47.0, 0.125, 2.0},
    {"rational reference", rational_reference, 47.0, 47.0, 0.125, 2.0},
    {"fold", make_folded_psurface, 5.0, 1.0, 0.005, 0.45},
};

TEST(PsurfaceCells, ColdInversionEndsOnTheNearestFoot)
{
    for (const Case &c : CASES) {
        Psurface_owner owner(c.make());
        Gco_psurface *ps = owner.s;
        ASSERT_NE(ps, nullptr) << c.name;
        std::vector<double> grid;
        const int nu = static_cast<int>(c.u1 / c.grid_step) + 1, nv = static_cast<int>(c.v1 / c.grid_step) + 1;
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const double uv[2] = {std::fmin(c.u1, i * c.grid_step), std::fmin(c.v1, j * c.grid_step)};
                double f[3];
                ASSERT_EQ(eval_psurface_points(ps, 1, uv, f), 0);
                grid.insert(grid.end(), f, f + 3);
            }
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> ru(0.0, c.u1), rv(0.0, c.v1), ro(-c.max_offset, c.max_offset);
        for (int q = 0; q < 60; ++q) {
            const double at[2] = {ru(random), rv(random)};
            double f[9];
            ASSERT_EQ(eval_psurface_derivs(ps, 1, at, f), 0);
            double n[3] = {f[4] * f[8] - f[5] * f[7], f[5] * f[6] - f[3] * f[8], f[3] * f[7] - f[4] * f[6]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const double o = ro(random);
            const double P[3] = {f[0] + o * n[0] / len, f[1] + o * n[1] / len, f[2] + o * n[2] / len};
            double nearest = DBL_MAX;
            for (std::size_t k = 0; k < grid.size(); k += 3) {
                const double dx = grid[k] - P[0], dy = grid[k + 1] - P[1], dz = grid[k + 2] - P[2];
                nearest = std::fmin(nearest, dx * dx + dy * dy + dz * dz);
            }
            double out[9], uv[2] = {0.0, 0.0};
            ASSERT_EQ(normal_project_psurface(P, ps, 1e-10, 0, 0, out, uv), 0) << c.name << " point " << q;
            const double d = std::sqrt((out[0] - P[0]) * (out[0] - P[0]) + (out[1] - P[1]) * (out[1] - P[1]) +
                                       (out[2] - P[2]) * (out[2] - P[2]));
            EXPECT_LE(d, std::sqrt(nearest) + 1e-9) << c.name << " point " << q << " from (" << at[0] << ", "
                                                    << at[1] << ") offset " << o;
        }
        // The tree stays with the surface's table for the next query.
        ASSERT_NE(ps->segment_data, nullptr) << c.name;
        EXPECT_NE(ps->segment_data->cell_tree, nullptr) << c.name;
    }
}

// A first query on a surface (or one after its table was dropped) makes
// the table for the tree alone (no iso-curves, no weighted poles), and its
// start is the one the whole tree gives: the cold answers equal those of
// queries on a kept tree over every cell.
TEST(PsurfaceCells, ColdQueriesAnswerAsTheWholeTreeWithoutIsoCurves)
{
    for (int rational : {0, 1}) {
        Psurface_owner owner(make_reference_psurface(rational));
        Gco_psurface *ps = owner.s;
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> r(0.2, 46.8), o(-0.5, 0.5);
        std::vector<double> points;
        for (int q = 0; q < 40; ++q) {
            const double at[2] = {r(random), r(random)};
            double f[3];
            ASSERT_EQ(eval_psurface_points(ps, 1, at, f), 0);
            points.insert(points.end(), {f[0] + o(random), f[1] + o(random), f[2] + o(random)});
        }
        auto invert = [&](int q, double *uv) {
            double out[9];
            uv[0] = uv[1] = 0.0;
            return normal_project_psurface(&points[3 * q], ps, 1e-6, 0, 0, out, uv);
        };
        std::vector<double> cold(points.size() / 3 * 2), warm(cold.size());
        for (int q = 0; q < 40; ++q) {
            free_psurface_segment_data(&ps->segment_data);
            ASSERT_EQ(invert(q, &cold[2 * q]), 0) << rational << " point " << q;
            ASSERT_NE(ps->segment_data, nullptr);
            EXPECT_EQ(ps->segment_data->cells_only, 1);
            EXPECT_EQ(ps->segment_data->u_iso_curves, nullptr);
            EXPECT_EQ(ps->segment_data->weighted_poles, nullptr);
        }
        for (int q = 0; q < 40; ++q) ASSERT_EQ(invert(q, &warm[2 * q]), 0) << rational << " point " << q;
        for (size_t k = 0; k < cold.size(); ++k) EXPECT_EQ(cold[k], warm[k]) << rational << " value " << k;
        // An iso-curve search on the same surface builds the whole table
        // and keeps the tree.
        double u = 0.0, v = 0.0, d = 0.0;
        ASSERT_EQ(estimate_psurface_uv_from_iso_curves(&points[0], ps, &u, &v, &d), 0);
        EXPECT_EQ(ps->segment_data->cells_only, 0);
        EXPECT_NE(ps->segment_data->u_iso_curves, nullptr);
        EXPECT_EQ(ps->segment_data->weighted_poles != nullptr, rational == 1);
        EXPECT_NE(ps->segment_data->cell_tree, nullptr);
    }
}

// A surface queried once holds a tree a few pages long, not one node per
// cell: the first query on each of many surfaces just made would otherwise
// spend most of its time on fresh memory. The whole tree comes once the
// surface has been queried a few times.
TEST(PsurfaceCells, FirstQueryKeepsTheTreeSmall)
{
    Psurface_owner owner(make_reference_psurface(0));
    Gco_psurface *ps = owner.s;
    const double at[2] = {12.3, 31.7};
    double P[3];
    ASSERT_EQ(eval_psurface_points(ps, 1, at, P), 0);
    P[2] += 0.05;
    auto invert = [&]() {
        double out[9], uv[2] = {0.0, 0.0};
        return normal_project_psurface(P, ps, 1e-6, 0, 0, out, uv);
    };
    ASSERT_EQ(invert(), 0);
    ASSERT_NE(ps->segment_data, nullptr);
    ASSERT_NE(ps->segment_data->cell_tree, nullptr);
    // 47 x 47 cells: a node per cell and inner node is 4417 boxes of 48 bytes at least.
    const std::size_t whole = 4417 * 48;
    EXPECT_LT(malloc_usable_size(ps->segment_data->cell_tree), whole / 4);
    for (int q = 0; q < 4; ++q) ASSERT_EQ(invert(), 0);
    EXPECT_GT(malloc_usable_size(ps->segment_data->cell_tree), whole);
}

}  // namespace
