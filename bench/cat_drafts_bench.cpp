// The read leg of a CATIA V4 model with drafts: 2 drawings of 8 views each
// and count draw lines spread over the view planes, read as morvelt reads
// it with the option draft. Every drafting element asks where its plane
// lies and every entity is checked against the views' masks, so the time per
// line must not grow with the model: compare the per-line counter of the
// two sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "brep/hooks.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_traverse.h"
#include "gco/gco.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/cat_drawing_builder.h"

namespace {

void set_read_options(void)
{
    static const bool once = [] {
        install_cat_mask_hooks();
        install_brep_hooks();
        set_core_option_defaults();
        set_morvelt_option_defaults();
        init_masks("");
        return true;
    }();
    (void)once;
    entmask[MASK_DRAFT] = 2;
}

void BM_ReadDraftLines(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    set_read_options();
    char path[4096];
    plat_path_join(path, sizeof path, plat_temp_dir(), ("ks_bench_drafts_" + std::to_string(count) + ".model").c_str());
    cat_write_bytes(path, cat_model_file_bytes({cat_draft_lines_model(2, 8, count)}));
    int entities = 0;
    for (auto _ : state) {
        reset_cat_read_state();
        char title[CAT_TITLE_SIZE] = "";
        GCO_block_struct block{nullptr, 0, 0, 1};
        if (open_cat_model_checked(title, path, 0) != 0 || get_cat_gco(&block) != 0) {
            state.SkipWithError("model not read");
            break;
        }
        entities = block.num_ents;
        end_cat_read();
        free_gco_block(&block);
    }
    plat_remove_file(path);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["entities"] = entities;
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadDraftLines)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
