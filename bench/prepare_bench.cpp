// The writer's preparation of a solid: a copy of the solid lifted into a
// block of its own, exploded into one-face open solids and sewn back, and
// the removal of its small features. The solid is a box of side 10 whose
// sides are 9 x 9 grids of faces (486 faces); the figure is solids per
// second.
#include "brep/prepare/brep_copy.h"
#include "brep/prepare/prepare.h"
#include "brep/output_prep.h"
#include "brep/sew/sew.h"
#include "gco/block_ops.h"
#include "gco/gco.h"
#include "tests/support/sew_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Both benchmarks time a step of solid preparation on the same input, a box that build_grid_box
// assembles from loose squares and sews into one solid. The box is built once, before the timed
// loop. Each iteration then works on a copy in a block of its own, because the step changes the
// block it is given. Making and freeing that copy counts in the measured time. build_grid_box
// returns the solid's index, or -1 unless the sewing leaves exactly one body.
int build_grid_box(Test_block &b)
{
    const double h = 10.0 / 9.0;
    // Corner o and directions a and c are ordered so that a x c points out of the box: at z = 10,
    // x cross y gives +z. Swapping a and c would turn that side's faces over.
    struct Side {
        double o[3], a[3], c[3];
    } sides[] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},  {{0, 0, 10}, {1, 0, 0}, {0, 1, 0}},
                 {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 10, 0}, {0, 0, 1}, {1, 0, 0}},
                 {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{10, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::vector<int> bodies;
    for (const Side &s : sides)
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
                std::vector<double> corners;
                const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                for (int k = 0; k < 4; ++k)
                    for (int a = 0; a < 3; ++a)
                        corners.push_back(s.o[a] + (i + di[k]) * h * s.a[a] + (j + dj[k]) * h * s.c[a]);
                bodies.push_back(add_open_solid(b, {add_loose_polygon_face(b, corners)}));
            }
    int count = static_cast<int>(bodies.size());
    // count goes in as 486 and comes back as the number of bodies left, so 1 means that all the
    // squares joined.
    if (sew_brep_bodies(&b.block, bodies.data(), &count, 0.001) != 0 || count != 1) return -1;
    return bodies[0];
}

void BM_ExplodeAndSew(benchmark::State &state)
{
    Test_block b;
    const int solid = build_grid_box(b);
    if (solid < 0) {
        state.SkipWithError("the grid box did not sew");
        return;
    }
    for (auto _ : state) {
        GCO_block_struct copy{nullptr, 0, 0, 1};
        if (copy_brep_block(b.data(), solid, &copy) != 0 || explode_solid(&copy, 0) != 0) {
            state.SkipWithError("explosion failed");
            free_gco_block(&copy);
            return;
        }
        std::vector<int> open;
        // Slots with a negative he_id or no header are passed over before the entity type is read.
        for (int i = 0; i < copy.num_ents; ++i)
            if (copy.gco_data[i].he_id >= 0 && copy.gco_data[i].header &&
                copy.gco_data[i].header->entity_type == GCO_OPEN_SOLID)
                open.push_back(i);
        int count = static_cast<int>(open.size());
        // The tolerance is 0.0009, just under the 0.001 that the box was first sewn with.
        const int r = sew_brep_bodies(&copy, open.data(), &count, 0.9 * 0.001);
        benchmark::DoNotOptimize(r);
        free_gco_block(&copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExplodeAndSew)->Unit(benchmark::kMillisecond);

// The small-feature removal on the same grid box carrying 20 short edges
// of 0.001 (20 of its edges split that far from an end), copied afresh
// for every run.
void BM_FixSmallFeatures(benchmark::State &state)
{
    Test_block b;
    const int solid = build_grid_box(b);
    if (solid < 0) {
        state.SkipWithError("the grid box did not sew");
        return;
    }
    int split = 0;
    // num_ents is read again on each turn because splitting adds to the block; the record and
    // vertex pointers are fetched anew for the same reason.
    for (int e = 0; e < b.block.num_ents && split < 20; ++e) {
        const Gco_data &r = b.data()[e];
        if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_EDGE) continue;
        const Gco_edge *edge = static_cast<const Gco_edge *>(r.entity);
        const double *p0 = static_cast<const Gco_vertex *>(b.data()[edge->vertid[0]].entity)->org;
        const double *p1 = static_cast<const Gco_vertex *>(b.data()[edge->vertid[1]].entity)->org;
        double length = 0.0, at[3];
        for (int c = 0; c < 3; ++c) length += (p1[c] - p0[c]) * (p1[c] - p0[c]);
        length = std::sqrt(length);
        // Steps back 0.001 from p1 along the edge: from x = 0 to 1.1111 the split falls at 1.1101.
        for (int c = 0; c < 3; ++c) at[c] = p1[c] - 0.001 * (p1[c] - p0[c]) / length;
        if (split_edge_at_point(&b.block, e, at, 0.0001) == 0) ++split;
    }
    if (split < 20) {
        state.SkipWithError("the short edges could not be made");
        return;
    }
    for (auto _ : state) {
        GCO_block_struct copy{nullptr, 0, 0, 1};
        if (copy_brep_block(b.data(), solid, &copy) != 0) {
            state.SkipWithError("copy failed");
            free_gco_block(&copy);
            return;
        }
        // The limit 0.01 lies between the 0.001 edges and the ordinary grid edges of about 1.11,
        // so only the former count as small.
        const int r = fix_small_features(&copy, 0.01);
        free_gco_block(&copy);
        if (r != 0) {
            state.SkipWithError("the removal failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixSmallFeatures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
