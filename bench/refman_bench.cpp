// The reference-file reader on an assembly of 5,000 References over 500 part
// files and 500 Nodes (each Reference placed under a node, nodes nested ten
// deep), read as a structure read, in References per second. The name
// lookups are what grows with the file: every Reference looks its part file
// and its node up by name.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "gco/gco.h"
#include "platform/platform.h"
#include "refman/refman.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/reference_files.h"

namespace {

constexpr int REFERENCES = 5000;

void BM_ReadReferenceFile(benchmark::State &state)
{
    set_core_option_defaults();
    gco_progress_globals = Gco_progress_globals{};
    translator_options.struct_read = 1;
    char path[4096];
    plat_path_join(path, sizeof path, plat_temp_dir(), "ks_refman_bench.rms");
    const std::string bytes = large_reference_file(REFERENCES, 500, 500);
    FILE *file = std::fopen(path, "wb");
    if (!file) {
        state.SkipWithError("cannot write the reference file");
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    refman::Refman_settings settings;
    refman::init_refman_settings(&settings);
    settings.read_materials = 0;
    const refman::Ref_paths paths{path, "/tmp/ks_refman_bench.vwr"};
    for (auto _ : state) {
        GCO_block_struct block{nullptr, 0, 0, 0};
        grow_gco_data(&block, 100);
        const int read = refman::read_reference_file(&paths, nullptr, nullptr, nullptr, "trelmo.cmd", &block, &settings,
                                                     nullptr, 0, "", "/tmp", nullptr, nullptr, nullptr, nullptr);
        if (read != REFERENCES) state.SkipWithError("not every Reference was read");
        benchmark::DoNotOptimize(block.num_ents);
        free_gco_block(&block);
    }
    refman::free_refman_settings(&settings);
    plat_remove_file(path);
    state.SetItemsProcessed(state.iterations() * REFERENCES);
    state.counters["References/s"] = benchmark::Counter(static_cast<double>(state.iterations() * REFERENCES),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadReferenceFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
