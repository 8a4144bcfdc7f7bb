// The RERERE read leg on databases made by the tests' database builder: one
// of 100,000 points, 50,000 lines and 20,000 bicubic spline surfaces
// (entities read per second, the block sized once and grown in steps, so
// that the cost stays in proportion to the entities read); 10,000 standalone
// bilinear faces and one shell of 2,400 faces (faces per second, the shell
// read, sewn and appended); a scan of a million triangles.
#include <benchmark/benchmark.h>

#include <vector>

#include "gco/gco.h"
#include "rerere/read/rerere_read.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/rerere/read/db_builder.h"

namespace {

void build_database(Rerere_db_builder &b, int points, int lines, int surfaces)
{
    for (int i = 0; i < points; ++i) b.point(i, 0.5 * i, 1.0, "p", i % 7);
    const double vector[3] = {1, 1, 0};
    for (int i = 0; i < lines; ++i) {
        const double start[3] = {1.0 * i, 0, 0};
        b.line(start, vector, "l");
    }
    for (int i = 0; i < surfaces; ++i) b.bicubic_patch(3.0 * i, "s");
}

void BM_read_rerere(benchmark::State &state)
{
    set_core_option_defaults();
    set_rerere_read_option_defaults();
    gco_progress_globals.screen_print = 0;
    const int scale = static_cast<int>(state.range(0));
    Rerere_db_builder builder;
    build_database(builder, 100000 / scale, 50000 / scale, 20000 / scale);
    long long entities = 0;
    for (auto _ : state) {
        GCO_block_struct block{nullptr, 0, 0, 14};
        int result = read_rerere_database(builder.db(), "bench.sea", &block);
        benchmark::DoNotOptimize(result);
        entities += block.num_ents - 1;
        state.PauseTiming();
        free_gco_block(&block);
        state.ResumeTiming();
    }
    state.counters["entities/s"] = benchmark::Counter(static_cast<double>(entities), benchmark::Counter::kIsRate);
}


// A scan of a grid of 1,000,000 triangles by vertex references, read with
// the info switch off: the copy of its points and triangles is the cost.
void BM_read_rerere_scan(benchmark::State &state)
{
    set_core_option_defaults();
    set_rerere_read_option_defaults();
    gco_progress_globals.screen_print = 0;
    gco_progress_globals.info = 0;
    const int side = static_cast<int>(state.range(0));  // vertices per grid row
    std::vector<double> vertices;
    std::vector<int> triangles;
    vertices.reserve(3 * static_cast<size_t>(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) vertices.insert(vertices.end(), {1.0 * i, 1.0 * j, 0.01 * i * j});
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i + 1, b = a + 1, c = a + side, d = c + 1;
            triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
    Rerere_db_builder builder;
    builder.scan(0, 3, vertices, {}, triangles);
    long long facets = 0;
    for (auto _ : state) {
        GCO_block_struct block{nullptr, 0, 0, 14};
        int result = read_rerere_database(builder.db(), "bench.sea", &block);
        benchmark::DoNotOptimize(result);
        facets += static_cast<long long>(triangles.size() / 3);
        state.PauseTiming();
        free_gco_block(&block);
        state.ResumeTiming();
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(facets), benchmark::Counter::kIsRate);
}

// Reads the database once per iteration; faces counts the faces of one read.
void read_faces_rate(benchmark::State &state, Rerere_db_builder &builder, long long faces)
{
    long long read = 0;
    for (auto _ : state) {
        GCO_block_struct block{nullptr, 0, 0, 14};
        int result = read_rerere_database(builder.db(), "bench.sea", &block);
        benchmark::DoNotOptimize(result);
        read += faces;
        state.PauseTiming();
        free_gco_block(&block);
        state.ResumeTiming();
    }
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}

void quiet_read_options()
{
    set_core_option_defaults();
    set_rerere_read_option_defaults();
    gco_progress_globals.screen_print = 0;
    gco_progress_globals.info = 0;
}

// Standalone unit squares in a row: each becomes its surface, four curves,
// an open solid, the face, four edges and four vertices.
void BM_read_rerere_faces(benchmark::State &state)
{
    quiet_read_options();
    const int n = static_cast<int>(state.range(0));
    Rerere_db_builder builder;
    for (int i = 0; i < n; ++i) builder.face(Rerere_db_builder::planar_face(1.5 * i, 0, 1.5 * i + 1, 1));
    read_faces_rate(state, builder, n);
}

// A box whose six sides are grids of side x side unit squares, one shell.
void BM_read_rerere_box_shell(benchmark::State &state)
{
    quiet_read_options();
    const int side = static_cast<int>(state.range(0));
    const std::vector<Rerere_db_builder::Face_def> faces = Rerere_db_builder::grid_box_faces(side);
    Rerere_db_builder builder;
    builder.shell(faces, 0.001, "box");
    read_faces_rate(state, builder, static_cast<long long>(faces.size()));
}

}  // namespace

// 10,000 faces, and a tenth of them: the rates should agree.
BENCHMARK(BM_read_rerere_faces)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);
// 20 x 20 faces a side: 2,400 faces.
BENCHMARK(BM_read_rerere_box_shell)->Arg(20)->Unit(benchmark::kMillisecond);
// Full size, and a tenth of it: the rates should agree (linear cost).
BENCHMARK(BM_read_rerere)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
// 708 x 708 vertices: 999,698 triangles.
BENCHMARK(BM_read_rerere_scan)->Arg(708)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
