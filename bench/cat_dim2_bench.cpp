// The texts of a second-form text annotation of 1, 8 and 32 texts on 4
// lines, handed over in memory: every text's information (item walk,
// parameters, order and placement) and its sub-text, from a fresh
// dimension2 each round. Each reader fetches its own sub-record copies, so
// the time per text grows with the number of items it walks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_dim2.h"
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

// The datum test of a distance dimension of 2, 8 and 32 dimension lines
// against a point at the end of a block of 1000 points: the block walk,
// the line ends collected and each tested across its projection line.
void BM_check_datum(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    constexpr int POINTS = 1000;
    set_core_option_defaults();
    set_morvelt_option_defaults();
    std::vector<Gco_entity_header> headers(POINTS);
    std::vector<Gco_data> block(POINTS);
    std::vector<Gco_point> points(POINTS);
    for (int k = 0; k < POINTS; ++k) {
        headers[k].entity_type = 1;
        headers[k].realm = 'd';
        points[k] = Gco_point{1, 3.0 * k, -10, 0};
        block[k].he_id = k + 1;
        block[k].header = &headers[k];
        block[k].entity = &points[k];
    }
    Gco_dimension2 *dim = create_dimension2(-1);
    dim->proj_angle = 90;
    for (int k = 0; k < lines; ++k) {
        const double p[6] = {3.0 * k, 0, 3.0 * k + 1.5, 0, 0, 0};
        dr_cat_dim_grapics(0, 0.2, 0, 1, 1, p, &dim->ngraphics, &dim->graphics);
    }
    for (auto _ : state) benchmark::DoNotOptimize(check_datum_dim_catia(0, 1, POINTS, block.data(), POINTS, 1, dim));
    free_dimension2(&dim);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_check_datum)->Arg(2)->Arg(8)->Arg(32);
BENCHMARK(BM_dim2_texts)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK_MAIN();
