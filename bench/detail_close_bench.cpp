// The close of a model's details: 1,000 details of 50 elements each over an
// INDEX stream of 50,000 records written by hand, each detail's pointer
// lists started and then linked into the stream block by block; reported
// as details per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/write_options.h"

namespace {

constexpr int RECORDS = 50000;
constexpr int DETAILS = 1000;
constexpr int RECORD_WORDS = 5;  // 8-byte words of each hand-written record

void write_index_stream(FILE *index)
{
    std::vector<unsigned char> record(RECORD_WORDS * 8, 0);
    record[1] = RECORD_WORDS;
    for (int k = 0; k < RECORDS; ++k) fwrite(record.data(), 1, record.size(), index);
}

void BM_detail_close(benchmark::State &state)
{
    reset_catia_write_state();
    set_catia_write_option_defaults();
    catia_writer.files[2] = tmpfile();
    catia_writer.files[4] = tmpfile();
    write_index_stream(index_stream());
    catia_writer.index_words = RECORDS * RECORD_WORDS + 1;
    const int per_detail = RECORDS / DETAILS;
    for (auto _ : state) {
        init_record_pointer_lists();
        catia_writer.master_lists_saved = 0;
        for (int d = 0; d < DETAILS; ++d) {
            const int first = 1 + d * per_detail * RECORD_WORDS;
            begin_detail_pointer_lists(first, first + RECORD_WORDS, first + 2 * RECORD_WORDS);
            for (int e = 3; e < per_detail; ++e) add_record_pointer(1, first + e * RECORD_WORDS);
            benchmark::DoNotOptimize(close_detail_write(0));
        }
    }
    state.SetItemsProcessed(state.iterations() * DETAILS);
    reset_catia_write_state();
}
BENCHMARK(BM_detail_close)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
