// Every entity of a model given its name and its colour, as the CATIA model
// read gives them (the lists are released outside the timing): with the
// first list made for one record (it grows for the colour) and for two.
// Sizes 20,000 and 200,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gco/gco.h"

namespace {

void BM_name_and_colour(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int room = int(state.range(1));
    std::vector<std::string> names(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) names[k] = (k % 2 ? "LN." : "PT.") + std::to_string(k);
    std::vector<Gco_data> records(static_cast<size_t>(n), Gco_data{});
    const int before = set_first_attribute_room(room);
    for (auto _ : state) {
        for (int k = 0; k < n; ++k) {
            add_tag_attribute(records.data(), k, names[k].c_str());
            add_colour_attribute(records.data(), k, COLOUR_FIRST_VALUE, 0x00FF00 + k % 256);
        }
        state.PauseTiming();
        for (Gco_data &d : records) free_attributes(&d.attributes);
        state.ResumeTiming();
    }
    set_first_attribute_room(before);
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_name_and_colour)->ArgsProduct({{20000, 200000}, {1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
