// The annotation pass of a drawing read over builder models of 10,000 and
// 20,000 linear first-form dimensions spread over the planes of 8 views:
// the whole model read (drafts, then the pass) into a fresh block, freed
// again. The view and drawing lookups go through the drawing index, so the
// time per dimension stays flat as the block grows.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/cat_bench_model.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "tests/support/cat_annotation_builder.h"

namespace {

constexpr int VIEWS = 8;

const std::string &model_path(int count)
{
    static std::map<int, std::string> paths;
    std::string &path = paths[count];
    if (path.empty()) {
        char buffer[4096];
        const std::string name = "ks_bench_annotations_" + std::to_string(count) + ".model";
        plat_path_join(buffer, sizeof buffer, plat_temp_dir(), name.c_str());
        path = buffer;
        cat_write_bytes(path, cat_model_file_bytes({cat_dimensions_model(count, VIEWS)}));
    }
    return path;
}

void BM_annotation_pass(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string &path = model_path(count);
    set_core_option_defaults();
    set_morvelt_option_defaults();
    install_cat_mask_hooks();
    for (auto _ : state) {
        const int entities = read_bench_drawing_model(path);
        if (entities < 0) {
            state.SkipWithError("model not opened");
            break;
        }
        state.counters["entities"] = entities;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_annotation_pass)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
