// The entity loop of a CATIA V4 model on a block of 100,000 coloured points
// on 10 layers and 20,000 two-point strings with an ENT_VIS_ATTR each: the
// colour pass, the view fit and the dispatch (until the element records are
// written it measures the loop and the writers' failure path alone), and the
// ditto name check on 5,000 dittos of one TAG text.
#include <benchmark/benchmark.h>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "runtime/options.h"

namespace {

int add_record(GCO_block_struct &block, int type, int layer, void *entity)
{
    if (block.num_ents + 1 > block.nalloc) grow_gco_data(&block, 1024);
    const int i = block.num_ents++;
    Gco_data &r = block.gco_data[i];
    r.he_id = i;
    r.tg_id = 0;
    r.header = create_entity_header(600, type, layer, 'm', 'y', 'y', 'n');
    r.entity = entity;
    return i;
}

GCO_block_struct &model_block()
{
    static GCO_block_struct block{nullptr, 0, 0, 1};
    if (block.num_ents) return block;
    for (int k = 0; k < 100000; ++k) {
        const int i = add_record(block, GCO_POINT, k % 10, create_point(100, k * 0.01, 1.0, 2.0));
        add_colour_attribute(block.gco_data, i, 9, (k % 5 == 0) ? 0xff0000 : 0x0000ff);
    }
    for (int k = 0; k < 20000; ++k) {
        const double ends[6] = {0, 0, double(k), 1, 0, double(k)};
        const int i = add_record(block, GCO_STRING, 3, create_line_string(ends));
        add_entity_attribute(block.gco_data, i, ATTR_COLOUR_RECORD, 'k', "ENT_VIS_ATTR", 'i', 8, -1, 0, 0, 0, 0, 4, 2,
                             -1);
    }
    return block;
}

void BM_colour_pass_and_view(benchmark::State &state)
{
    GCO_block_struct &block = model_block();
    for (auto _ : state) {
        reset_catia_write_state();
        set_catia_write_option_defaults();
        prepare_model_colours(&block);
        double box[6];
        fit_model_view(block.gco_data, block.num_ents, box);
        benchmark::DoNotOptimize(catia_writer.view_scale);
    }
    state.SetItemsProcessed(state.iterations() * block.num_ents);
}
BENCHMARK(BM_colour_pass_and_view)->Unit(benchmark::kMillisecond);

void BM_dispatch(benchmark::State &state)
{
    GCO_block_struct &block = model_block();
    reset_catia_write_state();
    set_catia_write_option_defaults();
    translator_options.max_nerr = 0;
    for (auto _ : state) {
        int written = 0, errors = 0;
        benchmark::DoNotOptimize(
            write_detail_entities(1, &block, 0, 1, 1, 0, 0, 0, 0, 0, nullptr, nullptr, &written, &errors));
    }
    state.SetItemsProcessed(state.iterations() * block.num_ents);
}
BENCHMARK(BM_dispatch)->Unit(benchmark::kMillisecond);

void BM_ditto_names(benchmark::State &state)
{
    static GCO_block_struct block{nullptr, 0, 0, 1};
    if (!block.num_ents) {
        const double twelve[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (int k = 0; k < 5000; ++k) {
            const int i = add_record(block, GCO_DITTO, 0, create_ditto(2710, 0, 1.0, twelve));
            add_tag_attribute(block.gco_data, i, "PART");
        }
    }
    for (auto _ : state) {
        // Each pass starts from the one TAG text again.
        state.PauseTiming();
        for (int i = 0; i < block.num_ents; ++i) {
            int position = 0;
            if (find_attribute(block.gco_data, i, ATTR_TAG, &position) == 0) delete_attribute(block.gco_data, i, position);
            add_tag_attribute(block.gco_data, i, "PART");
        }
        state.ResumeTiming();
        make_ditto_names_unique(block.gco_data, block.num_ents);
    }
    state.SetItemsProcessed(state.iterations() * block.num_ents);
}
BENCHMARK(BM_ditto_names)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
