// The RERERE read leg on a database of 100,000 points, 50,000 lines and
// 20,000 bicubic spline surfaces made by the tests' database builder:
// entities read per second, the block sized once and grown in steps, so
// that the cost stays in proportion to the entities read.
#include <benchmark/benchmark.h>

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

}  // namespace

// Full size, and a tenth of it: the rates should agree (linear cost).
BENCHMARK(BM_read_rerere)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
