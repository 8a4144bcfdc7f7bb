// Element data arrays of the CATIA V4 reader: the sub-record walk over an
// element and its continuation elements that fills an array (no allocation
// per element), with and without the decoding into a GCO entity. The model
// of 3000 lines, conics and curves, each line split over a continuation, is
// built by the tests' model image builder and read once from a temporary
// file; the measured calls work on the cached blocks only.
#include "bench/cat_bench_model.h"
#include "catia4/read/cat_elements.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int ELEMENTS = 3000;

struct Bench_model {
    std::vector<int> lines, conics, curves;

    Bench_model()
    {
        Cat_model_image m = cat_new_model("BENCH ELEMENTS");
        std::vector<int> ring;
        for (int k = 0; k < ELEMENTS / 3; ++k) {
            const Cat_elem_ref line = cat_add_element(
                m, 2, 0, 2, {Cat_subrecord{1, Cat_bytes(8, 'A')}, cat_reals_subrecord(3, {0, 1.0 + k}, 0)});
            const Cat_elem_ref rest =
                cat_add_element(m, 0xF6, 0, 0, {cat_reals_subrecord(2, {1, 0, 0, 0, 0, double(k)}, 0)});
            cat_set_continuation(m, line.index, rest.index);
            lines.push_back(line.element);
            const Cat_elem_ref conic =
                cat_add_conic_element(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.5, 1, 2, 3.0 + k, 0, 0, 1}, "C");
            conics.push_back(conic.element);
            Cat_subrecord range{3, Cat_bytes(24, 0)};
            const Cat_elem_ref curve =
                cat_add_element(m, 3, 0, 0, {range, cat_reals_subrecord(2, std::vector<double>(40, 0.5), 0)});
            curves.push_back(curve.element);
            ring.insert(ring.end(), {line.index, conic.index, curve.index});
        }
        cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
        open_bench_model(m, "ks_bench_cat_elements.model");
    }
};

const Bench_model &bench_model()
{
    static const Bench_model model;
    return model;
}

// Size and array of every element into one reused buffer.
void BM_element_data_arrays(benchmark::State &state)
{
    const Bench_model &m = bench_model();
    const int model = 1;
    std::vector<double> xmat(64);
    for (auto _ : state) {
        for (const std::vector<int> *list : {&m.lines, &m.conics, &m.curves}) {
            for (int element : *list) {
                int lmat = static_cast<int>(xmat.size()), ier = 0;
                read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
                benchmark::DoNotOptimize(ier);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * ELEMENTS);
}
BENCHMARK(BM_element_data_arrays);

// The array and its decoding into a slot, the entity freed again.
void BM_element_decode(benchmark::State &state)
{
    const Bench_model &m = bench_model();
    const int model = 1;
    std::vector<double> xmat(64);
    Gco_data slot{-1, -1, nullptr, nullptr, nullptr, nullptr};
    for (auto _ : state) {
        for (const std::vector<int> *list : {&m.lines, &m.conics}) {
            const int type = list == &m.lines ? 2 : 103;
            for (int element : *list) {
                int lmat = static_cast<int>(xmat.size()), ier = 0;
                read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
                if (ier == 0 && dr_cat_ent(model, element, xmat.data(), lmat, type, 1, 0, 'n', &slot) == 0) {
                    free_entity_data(&slot, 0);
                    free_entity_header(&slot.header);
                    if (slot.attributes) free_attributes(&slot.attributes);
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * (ELEMENTS / 3) * 2);
}
BENCHMARK(BM_element_decode);

}  // namespace

BENCHMARK_MAIN();
