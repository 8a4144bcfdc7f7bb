// The reference-file reader on an assembly of 5,000 References over 500 part
// files and 500 Nodes (each Reference placed under a node, nodes nested ten
// deep), read as a structure read, in References per second. The name
// lookups are what grows with the file: every Reference looks its part file
// and its node up by name. Then the same file with 20 Variants read with
// visibility masks for a merge, and the extension of those masks over the
// geometry of the parts: both grow with the views times the instances.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gco/gco.h"
#include "platform/platform.h"
#include "refman/refman.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/reference_files.h"

namespace {

// Three benchmarks generate a large reference file in the temporary directory and read it into a
// fresh block per iteration. The first reads it plain; the other two share Variant_bench, which
// appends the Variants, switches visibility masks on and removes the file at the end. The last one
// times only the extension of the masks, so its read and the added point geometry are kept off the
// clock. The options and progress state are process-wide globals, so each set-up resets them
// before choosing its own. A read that does not return REFERENCES marks the run as failed.
constexpr int REFERENCES = 5000;

void BM_ReadReferenceFile(benchmark::State &state)
{
    // The defaults come first, as they would otherwise overwrite struct_read.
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
        // Freeing is timed here but not in BM_ReadVariants, so the two References/s figures do not
        // cover quite the same work.
        free_gco_block(&block);
    }
    refman::free_refman_settings(&settings);
    plat_remove_file(path);
    state.SetItemsProcessed(state.iterations() * REFERENCES);
    state.counters["References/s"] = benchmark::Counter(static_cast<double>(state.iterations() * REFERENCES),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadReferenceFile)->Unit(benchmark::kMillisecond);

constexpr int VARIANTS = 20;
constexpr int POINTS_PER_PART = 4;

// 20 Variants over the 5,000 References, each hiding a different tenth.
std::string variant_blocks(int references)
{
    std::string text;
    for (int v = 0; v < VARIANTS; ++v) {
        text += "Variant { VariantName { \"State" + std::to_string(v) + "\" } Visible {";
        // A Reference is hidden where k + v divides by 10: State0 hides 0, 10, 20 and so on,
        // State3 hides 7, 17, 27. That is 500 of 5,000 per Variant, and the pattern comes round
        // every ten Variants, so State10 hides the same ones as State0.
        for (int k = 0; k < references; ++k) text += (k + v) % 10 ? " True" : " False";
        text += " } Transform {";
        // Transform gets one flag per Reference as well, in the same order as Visible.
        for (int k = 0; k < references; ++k) text += " True";
        text += " } }\n";
    }
    return text;
}

// Holds the file and settings for the lifetime of one benchmark run. Callers must check ok before
// they call read.
struct Variant_bench {
    char path[4096];
    refman::Refman_settings settings;
    // This initialiser runs before the constructor body writes path, so it relies on Ref_paths
    // keeping the address of the buffer and not its text.
    const refman::Ref_paths paths{path, "/tmp/ks_refman_variants_bench.vwr"};
    bool ok = false;

    Variant_bench()
    {
        set_core_option_defaults();
        gco_progress_globals = Gco_progress_globals{};
        translator_options.struct_read = 1;
        plat_path_join(path, sizeof path, plat_temp_dir(), "ks_refman_variants_bench.rms");
        const std::string bytes = large_reference_file(REFERENCES, 500, 500) + variant_blocks(REFERENCES);
        if (FILE *file = std::fopen(path, "wb")) {
            // A short write leaves ok false, just as a failed open does.
            ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            std::fclose(file);
        }
        // Done even when the file could not be written, because the destructor frees the settings
        // in either case.
        refman::init_refman_settings(&settings);
        settings.read_materials = 0;
        settings.include_vis_mask = 1;
        settings.gco_files = refman::GCO_FILES_MERGE;
    }
    ~Variant_bench()
    {
        refman::free_refman_settings(&settings);
        plat_remove_file(path);
    }
    // Expects an empty block and returns the number of References read; the caller frees the
    // block.
    int read(GCO_block_struct *block)
    {
        grow_gco_data(block, 100);
        return refman::read_reference_file(&paths, nullptr, nullptr, nullptr, "trelmo.cmd", block, &settings, nullptr,
                                           0, "", "/tmp", nullptr, nullptr, nullptr, nullptr);
    }
};

// Geometry in every part detail, as the merge of the parts would leave it.
void add_part_geometry(GCO_block_struct *block)
{
    // The count is taken before the loop, which appends points to the same block; the new slots
    // need no visit.
    const int count = block->num_ents;
    for (int d = 0; d < count; ++d) {
        Gco_data &r = block->gco_data[d];
        if (!r.header || r.header->entity_type != GCO_DETAIL) continue;
        Gco_detail *detail = static_cast<Gco_detail *>(r.entity);
        // A detail that already lists entities keeps them; only empty ones are filled.
        if (detail->num_ents != 0) continue;
        detail->gco_ids = static_cast<int *>(std::malloc(sizeof(int) * POINTS_PER_PART));
        for (int k = 0; k < POINTS_PER_PART; ++k) {
            // Growing may move gco_data, so r is not used from here on. detail stays usable
            // because it points to the entity itself, not into the array. One step of 1000 slots
            // serves 250 parts.
            if (block->num_ents >= block->nalloc) grow_gco_data(block, 1000);
            const int id = block->num_ents++;
            block->gco_data[id] = Gco_data{id, GCO_ID_VACANT, create_entity_header(600, GCO_POINT, 0, 'm', 'y', 'y', 'g'),
                                           nullptr, nullptr, create_point(100, 1.0 * k, 2.0, 3.0)};
            detail->gco_ids[k] = id;
        }
        detail->num_ents = POINTS_PER_PART;
    }
}

void BM_ReadVariants(benchmark::State &state)
{
    Variant_bench bench;
    if (!bench.ok) {
        state.SkipWithError("cannot write the reference file");
        return;
    }
    for (auto _ : state) {
        GCO_block_struct block{nullptr, 0, 0, 0};
        if (bench.read(&block) != REFERENCES) state.SkipWithError("not every Reference was read");
        benchmark::DoNotOptimize(block.num_ents);
        // The clock stops for the release, so that only the read is measured.
        state.PauseTiming();
        free_gco_block(&block);
        state.ResumeTiming();
    }
    state.counters["References/s"] = benchmark::Counter(static_cast<double>(state.iterations() * REFERENCES),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadVariants)->Unit(benchmark::kMillisecond);

void BM_ExtendViewVisibility(benchmark::State &state)
{
    Variant_bench bench;
    if (!bench.ok) {
        state.SkipWithError("cannot write the reference file");
        return;
    }
    for (auto _ : state) {
        // The extension alters the block, so every iteration needs a newly read one. The points
        // have to be in place before the call, as they are the geometry the masks are extended
        // over.
        state.PauseTiming();
        GCO_block_struct block{nullptr, 0, 0, 0};
        if (bench.read(&block) != REFERENCES) state.SkipWithError("not every Reference was read");
        add_part_geometry(&block);
        state.ResumeTiming();
        refman::extend_view_visibility(&block);
        benchmark::DoNotOptimize(block.gco_data);
        state.PauseTiming();
        free_gco_block(&block);
        // The clock must be running again when the iteration ends, since the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExtendViewVisibility)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
