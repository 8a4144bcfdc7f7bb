// Reading exact solids from a CATIA V4 model file: a closed prism volume of
// 500 planar faces (498 sides, bottom and top) and an open skin of 500
// square faces, each read whole into a fresh block per iteration, with the
// faces per second reported. The whole read is timed: the face reader, the
// edge pairing and shells, the domain and orientation checks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/gco.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/cat_exact_builder.h"

namespace {

// Keep this a multiple of 20: the skin is built as 20 by FACES / 20, so 510 would give 500 squares
// while the rate counted 510.
constexpr int FACES = 500;

struct Exact_model {
    std::string path = "/tmp/ks_cat_exact_bench.model";
    Cat_elem_ref volume{}, skin{};
    bool open = false;
    // A failure at any step leaves open false, which the benchmarks test before reading.
    Exact_model()
    {
        Cat_model_image m = cat_new_model("KS EXACT BENCH", 0);
        std::vector<int> ring;
        volume = cat_add_prism_volume(m, FACES - 2, &ring);
        skin = cat_add_grid_skin(m, 20, FACES / 20, &ring);
        cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
        if (!cat_write_bytes(path, cat_model_file_bytes({m}))) return;
        int status = 0;
        open_cat_model_file(path.c_str(), &status);
        int model = 1;
        char title[CAT_TITLE_SIZE];
        if (status == 0) set_current_model(&model, title, &status);
        open = status == 0;
    }
    // As the model is a function's static object, this runs at program exit, after both
    // benchmarks.
    ~Exact_model()
    {
        int status = 0;
        close_cat_model(&status);
        std::remove(path.c_str());
    }
};

// Built on the first call, which run_reads makes before its timed loop, so building and opening
// the file are not measured.
Exact_model &exact_model()
{
    static Exact_model model;
    return model;
}

template <class Read>
void run_reads(benchmark::State &state, Read read)
{
    Exact_model &model = exact_model();
    if (!model.open) {
        state.SkipWithError("model not built");
        return;
    }
    translator_options.units = 1.0;
    gco_progress_globals.read_ents = 0;
    const int elements = model.skin.element + 100;
    // Entry 0 holds the negated number of usable entries and the others start at -1. A skin
    // element of 700 gives 801 entries with -800 in front.
    std::vector<int> gco_ids(static_cast<size_t>(elements) + 1);
    for (auto _ : state) {
        state.PauseTiming();
        // Refilled each round, since ids from the previous read would refer to a block already
        // freed.
        std::fill(gco_ids.begin(), gco_ids.end(), -1);
        gco_ids[0] = -elements;
        GCO_block_struct block{nullptr, 0, 0, 1};
        // The reader gets the bare array and a count, so it cannot enlarge the caller's block;
        // 8000 entries, 16 a face, are requested beforehand.
        grow_gco_data(&block, 16 * FACES);
        block.num_ents = 1;
        state.ResumeTiming();
        int n = 1;
        const int result = read(gco_ids.data(), block.gco_data, &n);
        state.PauseTiming();
        if (result < 0) state.SkipWithError("read failed");
        // The reader counts in n, not in the block, so the count goes back before the block is
        // freed.
        block.num_ents = n;
        free_gco_block(&block);
        state.ResumeTiming();
    }
    // Ten rounds in half a second would show as 10,000 faces per second.
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(FACES) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_ReadVolumeOf500Faces(benchmark::State &state)
{
    run_reads(state, [](int *gco_ids, Gco_data *gco_data, int *n) {
        return RD_volume_CATIA(1, exact_model().volume.element, gco_ids, 3, gco_data, n);
    });
}

void BM_ReadSkinOf500Faces(benchmark::State &state)
{
    run_reads(state, [](int *gco_ids, Gco_data *gco_data, int *n) {
        return RD_skin_CATIA(1, exact_model().skin.element, 0, 3, 0, 13, gco_ids, gco_data, n, nullptr);
    });
}

}  // namespace

BENCHMARK(BM_ReadVolumeOf500Faces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSkinOf500Faces)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
