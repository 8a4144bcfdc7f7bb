// The lines and symbols steps of a second-form distance annotation read from
// an open model: its dimension line, two extension lines and two arrows
// rebuilt and stored into a fresh dimension2 each round. Every component
// reader fetches its own sub-record copies, as the interface routines it
// stands in for do, so the time grows with the number of readers a
// component asks.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/cat_bench_model.h"
#include "catia4/read/cat_dim2_lines.h"
#include "gco/gco.h"
#include "runtime/options.h"
#include "tests/support/cat_annotation_builder.h"
#include "tests/support/cat_dim2_builder_lines.h"

namespace {

void BM_dim2_lines(benchmark::State &state)
{
    set_core_option_defaults();
    set_morvelt_option_defaults();
    const Cat_dim2_def d = cat_dim2_arrowed_distance(0);
    int ident = 0;
    Cat_view_def view;
    view.ident = "FRONT";
    open_bench_model(cat_annotation_model(0, view, Cat_standard_def{},
                                          [&](Cat_model_image &m, std::vector<int> &ring) {
                                              const Cat_elem_ref e = cat_add_dim2(m, d);
                                              ring.push_back(e.index);
                                              ident = e.element;
                                          }),
                     "bench_dim2_lines.model");
    for (auto _ : state) {
        reset_dim_desc_scan();
        Gco_dimension2 *dim = create_dimension2(-1);
        dr_cat_dim_lines_v4(1, ident, 1, 2, 2, 0, dim, 0xFFFFFF, 1);
        dr_cat_dim_symbols_v4(1, ident, 0, 2, 0, -1, dim, 0xFFFFFF);
        benchmark::DoNotOptimize(dim->nsymbols);
        free_dimension2(&dim);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}

}  // namespace

BENCHMARK(BM_dim2_lines);
BENCHMARK_MAIN();
