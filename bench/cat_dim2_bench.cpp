// The texts of a second-form text annotation of 1, 8 and 32 texts on 4
// lines, handed over in memory: every text's information (item walk,
// parameters, order and placement) and its sub-text, from a fresh
// dimension2 each round. Each reader fetches its own sub-record copies, so
// the time per text grows with the number of items it walks.
#include <benchmark/benchmark.h>

#include <string>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "gco/gco.h"
#include "runtime/options.h"
#include "tests/support/cat_dim2_builder.h"

namespace {

void BM_dim2_texts(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    set_core_option_defaults();
    set_morvelt_option_defaults();
    Cat_dim2_def d;
    d.texts.clear();
    for (int k = 0; k < count; ++k) d.texts.push_back({"TEXT" + std::to_string(k), 1 + k * 4 / count});
    const Cat_bytes held = cat_dim2_preloaded(d, 0);
    cat_mvs_part = 0;
    set_preloaded_elem(98, 1, static_cast<int>(held.size() / 8), held.data());
    for (auto _ : state) {
        reset_dim_desc_scan();
        Gco_dimension2 *dim = create_dimension2(-1);
        dr_cat_dim_texts_v4(0, 1, count, 0, dim, nullptr, 0xFFFFFF);
        benchmark::DoNotOptimize(dim->ntext);
        free_dimension2(&dim);
    }
    clear_preloaded_elem();
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_dim2_texts)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK_MAIN();
