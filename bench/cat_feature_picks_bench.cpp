// Resolving the edge picks of a fillet on the solid before it: a box local
// solid whose sides are divided into planar faces (250 and 498 faces, the
// sides turned onto a regular polygon so that no two are coplanar) and a
// fillet of 50 picks, each the top face with one side face. The whole
// resolution is timed per iteration, in a fresh block, with the time per
// pick reported; the candidate faces are read only after the box test, so
// the time per pick grows with the face count no faster than the box test
// over the operand faces does.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catia4/read/cat_features.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "tests/support/cat_feature_builder.h"

namespace {

constexpr int PICKS = 50;

struct Pick_model {
    std::string path;
    Cat_smart_feature smart;
    size_t elements = 0;
    bool open = false;

    explicit Pick_model(int strips) : path("/tmp/ks_cat_feature_picks_" + std::to_string(strips) + ".model")
    {
        Cat_model_image m = cat_new_model("KS PICK BENCH", 0);
        const Cat_divided_box box = cat_add_divided_box(m, strips, {0, 0, 0}, {1000, 1000, 10}, false, true);
        std::vector<int> faces;
        for (const Cat_elem_ref &f : box.faces) faces.push_back(f.index);
        smart = cat_add_smart_base(m, faces);
        std::vector<std::array<int, 2>> pairs;
        for (int p = 0; p < PICKS; ++p) pairs.push_back({1, 2 + p});
        cat_add_smart_fillet(m, smart, pairs);
        cat_set_master_workspace(m, cat_add_workspace(m, {{smart.solid.index}}));
        elements = m.data.size() / 8 + 2;
        if (!cat_write_bytes(path, cat_model_file_bytes({m}))) return;
        int status = 0;
        open_cat_model_file(path.c_str(), &status);
        int model = 1;
        char title[CAT_TITLE_SIZE];
        if (status == 0) set_current_model(&model, title, &status);
        int updated = 0;
        if (status == 0) build_local_solid_table(1, smart.solid.element, &updated, &status);
        csg_step_position = 0;
        csg_operand_ordinal = 2;
        open = status == 0;
    }
    ~Pick_model()
    {
        free_local_solid_tables();
        int status = 0;
        close_cat_model(&status);
        std::remove(path.c_str());
    }
};

// One model open at a time: the reader keeps one current model.
Pick_model &pick_model(int strips)
{
    static std::unique_ptr<Pick_model> model;
    static int current = -1;
    if (current != strips) {
        model.reset();
        model = std::make_unique<Pick_model>(strips);
        current = strips;
    }
    return *model;
}

void BM_ResolveFilletPicks(benchmark::State &state)
{
    const int strips = static_cast<int>(state.range(0));
    Pick_model &m = pick_model(strips);
    if (!m.open) {
        state.SkipWithError("model not opened");
        return;
    }
    std::vector<int> gco_ids(m.elements + 1, -1);
    gco_ids[0] = -static_cast<int>(m.elements);
    int edges = 0;
    for (auto _ : state) {
        GCO_block_struct block{nullptr, 0, 0, 1};
        grow_gco_data(&block, 100);
        Gco_feature_info *info = create_feature_info(0);
        Gco_psol *psol = create_psol(2600, PSOL_FILLET);
        psol->data = create_pfill(2600, info, 1.0, "1");
        free_feature_info(&info);
        block.gco_data[0].entity = psol;
        block.gco_data[0].header = create_entity_header(600, GCO_PSOL, 1, 'm', 'y', 'y', 'n');
        block.num_ents = 1;
        fillet_chamfer_node node{};
        int ier = 0;
        resolve_feature_edge_picks(1, 26, m.smart.feature.element, &node, gco_ids.data(), &block, 0, &ier);
        edges = feature_info_of(block.gco_data, 0)->nedges;
        free_gco_block(&block);
    }
    state.counters["faces"] = 4.0 * strips + 2;
    state.counters["edges"] = edges;
    state.counters["per_pick"] =
        benchmark::Counter(static_cast<double>(PICKS), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolveFilletPicks)->Arg(62)->Arg(124)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
