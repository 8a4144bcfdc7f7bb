// Record parsing of the CATIA V4 model file layer: the entity search over a
// workspace of 20 rings of 500 elements, and the type code, element number
// and sub-record lookups that the traversal makes for every element. The
// model is built in memory by the tests' model image builder and read from a
// temporary file once; every measured call works on the cached blocks only.
#include "bench/cat_bench_model.h"
#include "catia4/read/cat_model.h"
#include "platform/platform.h"
#include "tests/support/cat_model_builder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int RINGS = 20;
constexpr int PER_RING = 500;

struct Bench_model {
    std::vector<int> elements;

    Bench_model()
    {
        Cat_model_image m = cat_new_model("BENCH");
        std::vector<std::vector<int>> rings(RINGS);
        for (auto &ring : rings) {
            for (int k = 0; k < PER_RING; ++k) {
                const Cat_elem_ref e = cat_add_element(m, 1 + k % 3, 0, 2,
                                                       {Cat_subrecord{1, Cat_bytes(8, 'A')}, Cat_subrecord{2, Cat_bytes(24, 0)}});
                ring.push_back(e.index);
                elements.push_back(e.element);
            }
        }
        cat_set_master_workspace(m, cat_add_workspace(m, rings));
        open_bench_model(m, "ks_bench_cat_records.model");
    }
};

const Bench_model &bench_model()
{
    static const Bench_model model;
    return model;
}

// One whole walk of the workspace, call after call, as the traversal walks it.
void BM_gisetl_workspace_walk(benchmark::State &state)
{
    bench_model();
    const int model = 1, q = 0, spare = 0;
    for (auto _ : state) {
        int previous = 0, found = 0;
        for (;;) {
            int element = 0, end = 0, ier = 0;
            gisetl(&model, &q, nullptr, &spare, &previous, &element, &end, &ier);
            if (end || ier) break;
            previous = element;
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * RINGS * PER_RING);
}
BENCHMARK(BM_gisetl_workspace_walk);

// The per-element queries: type code, layer, attributes and sub-record 2.
void BM_element_queries(benchmark::State &state)
{
    const Bench_model &m = bench_model();
    const int model = 1;
    for (auto _ : state) {
        for (int element : m.elements) {
            int type = 0, subtype = 0, spare = 0, ier = 0, layer = 0;
            cirtps(&model, &element, &type, &subtype, &spare, &ier);
            cirlay(&model, &element, &layer, &ier);
            int address = 0, length = 0;
            find_elem_subrecord(get_elem_data_addr(element), 2, 1, &address, &length);
            benchmark::DoNotOptimize(type + layer + address);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(m.elements.size()));
}
BENCHMARK(BM_element_queries);

// A walk front to back over a Data block, element-sized reads and a word of
// each, as the traversal takes elements out of it: a block held whole
// (5,000 records) and one read through the file layer's windows (250,000
// records, 20 MB).
void BM_block_walk(benchmark::State &state)
{
    const int records = static_cast<int>(state.range(0));
    char path[4096];
    plat_path_join(path, sizeof path, plat_temp_dir(), "ks_bench_cat_block_walk.model");
    std::string bytes(static_cast<size_t>(records) * 80, '\0');
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 13);
    Cat_bytes image(bytes.begin(), bytes.end());
    cat_write_bytes(path, image);
    open_model_file(path);
    load_model_block(CAT_BLOCK_DATA, 0, records);
    plat_remove_file(path);
    constexpr int ELEMENT = 136;
    const int size = get_block_size(CAT_BLOCK_DATA);
    unsigned char element[ELEMENT];
    for (auto _ : state) {
        long sum = 0;
        for (int at = 0; at + ELEMENT <= size; at += ELEMENT) {
            get_block_items(CAT_BLOCK_DATA, 1, at, ELEMENT, element);
            sum += element[7] + get_block_item(CAT_BLOCK_DATA, 4, at / 4 + 2);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(size));
    close_model_file();
}
BENCHMARK(BM_block_walk)->Arg(5000)->Arg(250000);

}  // namespace

BENCHMARK_MAIN();
