// The owning set of every element of a model whose elements all lie on one
// set ring, as the CATIA V4 writer links them: the set of each element
// asked in walk order (as the colour-by-set lookup asks), the ring memo
// fresh for every pass. At 20,000 and 200,000 elements the time per element
// stays the same; ring_steps_per_element is the count of ring records read.
#include "bench/cat_bench_model.h"
#include "catia4/read/cat_read_state.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Ring_bench_model {
    std::vector<int> elements;
    Cat_model_image image;

    explicit Ring_bench_model(int count) : image(cat_new_model("BENCH RINGS"))
    {
        std::vector<int> ring;
        for (int k = 0; k < count; ++k) {
            const Cat_elem_ref e = cat_add_element(image, 1, 0, 0, {cat_reals_subrecord(2, {1.0 * k, 0, 0}, 0)});
            ring.push_back(e.index);
            elements.push_back(e.element);
        }
        const int ws = cat_add_workspace(image, {{}, ring});
        const int set = static_cast<int>(cat_get_index_word(image, ws, 11) & 0xFFFFFF);
        cat_put_byte(image.index, 8 * static_cast<size_t>(set - 1) + 5, 36);
        cat_set_master_workspace(image, ws);
    }
};

void BM_ring_owners(benchmark::State &state)
{
    const Ring_bench_model m(static_cast<int>(state.range(0)));
    open_bench_model(m.image, "ks_bench_cat_ring_owners.model");
    long long steps = 0;
    for (auto _ : state) {
        cat_read_state.model.ring_owners = Ring_owner_memo{};
        for (int element : m.elements) {
            int set = 0, kind = 0, owner = 0, type = 0, ier = 0;
            get_ent_set(&element, &set, &kind, &owner, &type, &ier);
            benchmark::DoNotOptimize(set);
        }
        steps = cat_read_state.model.ring_owners.steps;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(m.elements.size()));
    state.counters["ring_steps_per_element"] = static_cast<double>(steps) / m.elements.size();
    end_cat_read();
}

}  // namespace

BENCHMARK(BM_ring_owners)->Arg(20000)->Arg(200000)->ArgName("elements")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
