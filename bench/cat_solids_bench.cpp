// Solids of the CATIA V4 reader: an isolated solid of one large body (a
// triangulated grid), one of 1,000 small bodies (cubes), each read into
// fsols, and a CSG solid of 1,000 union steps over one cuboid read into a
// csol with its primitive solids. The models are built by the tests' model
// image builder; every iteration reads into a block that is emptied again.
#include "bench/cat_bench_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/entities.h"
#include "gco/gco.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int GRID = 60;            // points per side of the large body
constexpr int BODIES = 1000;
constexpr int STEPS = 1000;

// A (GRID x GRID)-point grid cut into two triangles per cell, 100 facets per
// face entry.
Cat_subrecord grid_body(int *facets)
{
    std::vector<std::array<double, 3>> points;
    for (int j = 0; j < GRID; ++j)
        for (int i = 0; i < GRID; ++i) points.push_back({double(i), double(j), 0.0});
    std::vector<std::array<int, 2>> edges;
    auto id = [](int i, int j) { return j * GRID + i + 1; };
    // Per cell: bottom, left and diagonal edge of its own; the top row and
    // right column add the closing edges.
    std::vector<int> bottom(GRID * GRID), left(GRID * GRID), diagonal(GRID * GRID);
    for (int j = 0; j < GRID; ++j)
        for (int i = 0; i < GRID; ++i) {
            if (i + 1 < GRID) {
                edges.push_back({id(i, j), id(i + 1, j)});
                bottom[j * GRID + i] = static_cast<int>(edges.size());
            }
            if (j + 1 < GRID) {
                edges.push_back({id(i, j), id(i, j + 1)});
                left[j * GRID + i] = static_cast<int>(edges.size());
            }
            if (i + 1 < GRID && j + 1 < GRID) {
                edges.push_back({id(i + 1, j), id(i, j + 1)});
                diagonal[j * GRID + i] = static_cast<int>(edges.size());
            }
        }
    std::vector<Cat_fsol_face> faces;
    *facets = 0;
    for (int j = 0; j + 1 < GRID; ++j)
        for (int i = 0; i + 1 < GRID; ++i) {
            if (faces.empty() || faces.back().facets.size() >= 100) faces.push_back({0, {}});
            const int c = j * GRID + i;
            faces.back().facets.push_back({{0, 0, 1}, {{bottom[c], diagonal[c], left[c]}}});
            faces.back().facets.push_back({{0, 0, 1}, {{diagonal[c], left[c + 1], bottom[c + GRID]}}});
            *facets += 2;
        }
    return cat_fsol_subrecord(points, faces, edges, 0);
}

struct Bench_model {
    int large = 0, many = 0, csg = 0, large_facets = 0;
    std::vector<int> gco_ids;

    Bench_model()
    {
        Cat_model_image m = cat_new_model("BENCH SOLIDS");
        large = cat_add_isol_solid(m, {grid_body(&large_facets)}).element;
        many = cat_add_isol_solid(m, std::vector<Cat_subrecord>(BODIES, cat_fsol_cube_subrecord(0))).element;
        Cat_primitive_def box;
        box.doubles = cat_cuboid_doubles({0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30});
        const Cat_elem_ref prim = cat_add_primitive(m, box);
        std::vector<int> items(STEPS, cat_csg_op(1));
        std::vector<int> prims;
        for (int k = 1; k <= STEPS + 1; ++k) {
            items.push_back(k);
            prims.push_back(prim.index);
        }
        csg = cat_add_csg_solid(m, items, prims).element;
        open_bench_model(m, "ks_bench_cat_solids.model");
        int end = 0;
        get_model_data_end(&end);
        gco_ids.assign(static_cast<size_t>(end) + 1, -1);
        gco_ids[0] = -end;
    }
};

Bench_model &bench_model()
{
    static Bench_model model;
    return model;
}

void empty_block(GCO_block_struct *block)
{
    for (int k = 0; k < block->num_ents; ++k) release_gco_slot(block->gco_data, k);
    block->num_ents = 0;
}

void read_isol(benchmark::State &state, int element, int facets)
{
    Bench_model &m = bench_model();
    GCO_block_struct block{nullptr, 0, 0, 1};
    grow_gco_data(&block, 2 * BODIES + 200);
    for (auto _ : state) {
        int n = 0;
        benchmark::DoNotOptimize(RD_isol_CATIA(1, element, block.gco_data, m.gco_ids.data(), &n));
        block.num_ents = n;
        empty_block(&block);
    }
    std::free(block.gco_data);
    state.counters["facets/s"] = benchmark::Counter(double(facets) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_isol_one_large_body(benchmark::State &state)
{
    read_isol(state, bench_model().large, bench_model().large_facets);
}
BENCHMARK(BM_isol_one_large_body)->Unit(benchmark::kMillisecond);

void BM_isol_many_bodies(benchmark::State &state)
{
    read_isol(state, bench_model().many, 6 * BODIES);
}
BENCHMARK(BM_isol_many_bodies)->Unit(benchmark::kMillisecond);

void BM_csg_solid_steps(benchmark::State &state)
{
    Bench_model &m = bench_model();
    GCO_block_struct block{nullptr, 0, 0, 1};
    grow_gco_data(&block, STEPS + 200);
    for (auto _ : state) {
        int n = 0;
        benchmark::DoNotOptimize(RD_csg_solid_CATIA(1, m.csg, 0, 0, nullptr, m.gco_ids.data(), &block, &n));
        block.num_ents = n;
        empty_block(&block);
        for (int &id : m.gco_ids) id = id < 0 ? id : -1;
        m.gco_ids[0] = -(static_cast<int>(m.gco_ids.size()) - 1);
    }
    std::free(block.gco_data);
    state.counters["steps/s"] = benchmark::Counter(double(STEPS) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_csg_solid_steps)->Unit(benchmark::kMillisecond);


// A closed contour of CONTOUR_CURVES alternating chords and arcs of a circle,
// listed in a scrambled order with every third curve reversed, chained and
// oriented as a prism's outer domain.
constexpr int CONTOUR_CURVES = 1000;

void fill_contour(GCO_block_struct *block, std::vector<int> &ids)
{
    const double pi = 3.14159265358979323846, radius = 500;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, centre[3] = {0, 0, 0};
    ids.clear();
    for (int k = 0; k < CONTOUR_CURVES; ++k) {
        // A fixed permutation: 7 is prime to the count.
        const int i = (7 * k) % CONTOUR_CURVES;
        double a0 = 2 * pi * i / CONTOUR_CURVES, a1 = 2 * pi * (i + 1) / CONTOUR_CURVES;
        const bool reversed = k % 3 == 0;
        Gco_data &r = block->gco_data[block->num_ents];
        if (i % 2 == 0) {
            if (reversed) std::swap(a0, a1);
            r.header = create_entity_header(600, 3, 0, 'm', 'y', 'y', 'g');
            r.entity = create_string(302, radius * std::cos(a0), radius * std::sin(a0), 0.0, radius * std::cos(a1),
                                     radius * std::sin(a1), 0.0, 304);
        } else {
            r.header = create_entity_header(600, 2, 0, 'm', 'y', 'y', 'g');
            r.entity = create_conic(200, centre, radius, a0, a1, identity);
        }
        r.he_id = 0;
        ids.push_back(block->num_ents++);
    }
}

void BM_contour_chain_and_orient(benchmark::State &state)
{
    const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const double frame[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};
    GCO_block_struct block{nullptr, 0, 0, 1};
    grow_gco_data(&block, CONTOUR_CURVES + 10);
    std::vector<int> ids;
    for (auto _ : state) {
        state.PauseTiming();
        fill_contour(&block, ids);
        state.ResumeTiming();
        int n = CONTOUR_CURVES;
        double plane[12];
        if (chain_contour_curves(block.gco_data, ids.data(), &n, 1, frame, placement, placement, plane) != 0)
            state.SkipWithError("contour not chained");
        orient_contour_loop(block.gco_data, ids.data(), n, 1, plane, plane, 1);
        state.PauseTiming();
        empty_block(&block);
        state.ResumeTiming();
    }
    std::free(block.gco_data);
    state.counters["curves/s"] =
        benchmark::Counter(double(CONTOUR_CURVES) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_contour_chain_and_orient)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
