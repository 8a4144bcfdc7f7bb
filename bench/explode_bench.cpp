// The detail explosion on an assembly of 1,000 details placed by 10,000
// dittos: it must stay close to linear in the size of the block.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gco/gco.h"
#include "brep/explode.h"

namespace {

// Measures explode_dittos on a synthetic block. make_assembly appends records through add_record,
// where a record's id is its index, so details and dittos can refer to earlier records by number.
// explode_assembly builds and frees a block around each timed call.
constexpr int POINTS_PER_DETAIL = 5;

void add_record(GCO_block_struct *block, int type, char usage, void *entity)
{
    // Growth comes before the reference below is taken, since it may move the array. A new block
    // has room for 0 records, so the first call already grows it.
    if (block->num_ents + 1 > block->nalloc) grow_gco_data(block, 1);
    Gco_data &r = block->gco_data[block->num_ents];
    r.he_id = block->num_ents;
    r.tg_id = -1;
    r.header = create_entity_header(600, type, 0, 'm', 'y', 'y', usage);
    r.entity = entity;
    ++block->num_ents;
}

GCO_block_struct make_assembly(int details, int dittos)
{
    GCO_block_struct block{nullptr, 0, 0, 1};
    std::vector<int> detail_ids;
    for (int d = 0; d < details; ++d) {
        std::vector<int> members;
        for (int p = 0; p < POINTS_PER_DETAIL; ++p) {
            // Read before add_record raises the count. Detail 0 gets members 0 to 4 and id 5,
            // detail 1 members 6 to 10 and id 11.
            members.push_back(block.num_ents);
            add_record(&block, GCO_POINT, 'g', create_point(GCO_CREATE_POINT, 1.0 * p, 2.0, 3.0));
        }
        detail_ids.push_back(block.num_ents);
        add_record(&block, GCO_DETAIL, 'n',
                   create_detail(GCO_CREATE_DETAIL, static_cast<int>(members.size()), members.data()));
    }
    const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
    for (int k = 0; k < dittos; ++k)
        add_record(&block, GCO_DITTO, 'n',
                   create_ditto(GCO_CREATE_DITTO, detail_ids[static_cast<size_t>(k % details)], 1.0, placement));
    return block;
}

void explode_assembly(benchmark::State &state)
{
    const int details = static_cast<int>(state.range(0));
    const int dittos = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        // The explosion works on the block itself, so each iteration needs a fresh one.
        GCO_block_struct block = make_assembly(details, dittos);
        state.ResumeTiming();
        explode_dittos(&block);
        state.PauseTiming();
        benchmark::DoNotOptimize(block.num_ents);
        free_gco_block(&block);
        state.ResumeTiming();
    }
    state.SetComplexityN(dittos);
}

}  // namespace

// The record count goes from 600 + 1,000 = 1,600 to 6,000 + 10,000 = 16,000, so linear cost shows
// as about ten times the time.
BENCHMARK(explode_assembly)->Args({100, 1000})->Args({1000, 10000})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
