// The CATIA V4 write leg's entry on three blocks built in code, reported as
// elements per second:
// - 1,000 details of 50 points each, each placed once by a ditto (51,000
//   elements: the points and the dittos);
// - a brep solid of 2,400 planar faces (a box whose sides are 20 x 20 grids
//   of unit squares) written as a VOLume of its faces (2,401 elements);
// - 200,000 named points and lines (half each) on seven layers, as the
//   RERERE read leg leaves a model of points and lines: the growth of the
//   entity array, the preparation walks, the elements with their colours
//   and reports, and the model framed from its record streams.
// The block is built afresh outside the timing for every run, since the
// preparation of the write changes it. Then the entity library's part of
// the read leg alone: the same 200,000 named points and lines made in a
// block, each with its header, data and name, and freed with the block.
#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/topology.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int DETAILS = 1000;
constexpr int POINTS_PER_DETAIL = 50;
constexpr int GRID = 20;

std::string model_path()
{
    return "/tmp/ks_block_write_bench_" + std::to_string(plat_getpid()) + ".model";
}

// The write of one block; the elements it holds are counted by the caller.
void write_block(Test_block &b)
{
    reset_catia_write_state();
    set_catia_write_option_defaults();
    translator_options.units = 1.0;
    std::string path = model_path();
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    benchmark::DoNotOptimize(put_catia_gco_block(name.data(), "bench", &b.block));
    plat_remove_file(path.c_str());
}

void details_block(Test_block &b)
{
    for (int d = 0; d < DETAILS; ++d) {
        std::vector<int> ids;
        for (int p = 0; p < POINTS_PER_DETAIL; ++p) ids.push_back(add_point(b, p, d, 0, 'g'));
        const int detail = b.add(GCO_DETAIL, create_detail(GCO_CREATE_DETAIL, POINTS_PER_DETAIL, ids.data()));
        const double shift[3] = {0, 0, double(d)};
        add_ditto(b, detail, 1.0, shift);
    }
}

// The write of blocks made by build, each of count elements, timed alone.
void time_block_writes(benchmark::State &state, void (*build)(Test_block &), long count)
{
    long elements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *b = new Test_block;
        build(*b);
        state.ResumeTiming();
        write_block(*b);
        elements += count;
        state.PauseTiming();
        delete b;
        state.ResumeTiming();
    }
    state.counters["elements/s"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
    reset_catia_write_state();
}

void BM_WriteDetailsOfPoints(benchmark::State &state)
{
    time_block_writes(state, details_block, DETAILS * (POINTS_PER_DETAIL + 1));
}
BENCHMARK(BM_WriteDetailsOfPoints)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteGridBoxAsVolume(benchmark::State &state)
{
    long elements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *b = new Test_block;
        b->add_slot();
        const Brep_model m = build_grid_box(*b, GRID);
        // The solid's parts are written through it alone.
        for (int i = 0; i < b->block.num_ents; ++i)
            if (i != m.solid && b->data()[i].header) b->data()[i].header->usage = 'g';
        state.ResumeTiming();
        write_block(*b);
        elements += long(m.faces.size()) + 1;
        state.PauseTiming();
        delete b;
        state.ResumeTiming();
    }
    state.counters["elements/s"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
    reset_catia_write_state();
}
BENCHMARK(BM_WriteGridBoxAsVolume)->Unit(benchmark::kMillisecond)->Iterations(2);

constexpr int POINTS_AND_LINES = 200000;

void points_and_lines_block(Test_block &b)
{
    char name[32];
    for (int k = 0; k < POINTS_AND_LINES; ++k) {
        const double x = 0.37 * (k % 2000), y = 0.11 * (k % 500), z = 0.01 * (k % 100);
        const int id = k % 2 == 0 ? add_point(b, x, y, z) : add_string_curve(b, {x, y, z, x + 5.0, y + 2.0, z + 1.0});
        b.data()[id].header->layer_number = 1 + k % 7;
        std::snprintf(name, sizeof name, k % 2 == 0 ? "POINT.%d" : "LINE.%d", k / 2 + 1);
        add_tag_attribute(b.data(), id, name);
    }
}

void BM_WritePointsAndLines(benchmark::State &state) { time_block_writes(state, points_and_lines_block, POINTS_AND_LINES); }
BENCHMARK(BM_WritePointsAndLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MakeAndFreeNamedPointsAndLines(benchmark::State &state)
{
    long entities = 0;
    for (auto _ : state) {
        auto *b = new Test_block;
        points_and_lines_block(*b);
        delete b;
        entities += POINTS_AND_LINES;
    }
    state.counters["entities/s"] = benchmark::Counter(static_cast<double>(entities), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeAndFreeNamedPointsAndLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
