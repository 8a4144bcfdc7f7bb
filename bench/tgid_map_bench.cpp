// The target id map at run sizes: adds with validate on in gco-id order and
// in random order, the sort, and lookups by element number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "runtime/options.h"

namespace {

// The fixed seed 7 repeats the same shuffled order on each call, so runs can be compared; ids 0 to
// n - 1 occur once each either way.
std::vector<int> gco_ids(int n, bool shuffled)
{
    std::vector<int> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    if (shuffled) std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    return ids;
}

// Pairs id with element number 2 * id + 1, so ids 0, 1, 2 get 1, 3, 5. No two ids share a number,
// and BM_sort_and_lookup can work the numbers out again without a list.
void fill(const std::vector<int> &ids)
{
    for (int id : ids) benchmark::DoNotOptimize(tgid_map_add(id, 2 * id + 1));
}

void BM_add(benchmark::State &state, bool shuffled)
{
    translator_options.validate = 1;
    const std::vector<int> ids = gco_ids(int(state.range(0)), shuffled);
    for (auto _ : state) {
        // Each pass adds the same ids, so what the last pass left must go first, outside the
        // measured time.
        state.PauseTiming();
        reset_catia_write_state();
        state.ResumeTiming();
        fill(ids);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    reset_catia_write_state();
}

void BM_add_in_order(benchmark::State &state) { BM_add(state, false); }
void BM_add_random(benchmark::State &state) { BM_add(state, true); }

void BM_sort_and_lookup(benchmark::State &state)
{
    translator_options.validate = 1;
    const int n = int(state.range(0));
    reset_catia_write_state();
    fill(gco_ids(n, true));
    for (auto _ : state) {
        tgid_map_sort_elements();
        // Asks for the same odd numbers that fill handed out, in rising order.
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(tgid_map_get_gco_id(2 * i + 1));
    }
    // Items are lookups, but the time also covers one sort per pass.
    state.SetItemsProcessed(state.iterations() * n);
    reset_catia_write_state();
}

}  // namespace

BENCHMARK(BM_add_in_order)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_add_random)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_and_lookup)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
