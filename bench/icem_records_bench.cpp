// The database layer's bulk: named points and lines made through the
// creators, as the write leg makes them for a model of points and lines.
// Reports the time per entity and the heap the database holds per entity
// (records, their numbers and names, whole blocks counted).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>

#include "platform/icem/dbasis.h"

namespace {

size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_named_points_and_lines(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "bench", "K", "1", nullptr, nullptr);
        const size_t before = heap_in_use();
        DbasisDatabase *db = app.open_database(nullptr, nullptr, "/nonexistent-dir-for-icem-bench/x", 1, nullptr);
        DbasisEntry entry;
        entry.set_db(db);
        DbasisErrorDescription err;
        char name[32];
        for (int i = 0; i < n; ++i) {
            const double a[3] = {i * 0.01, std::sin(i * 0.1), 5.0}, v[3] = {1.0, -2.0, 2.5};
            DbasisRelPtr made = i % 2 ? DbasisM::create_lincrv(entry, &err, a, v) : DbasisM::create_point(entry, &err, a);
            std::snprintf(name, sizeof name, i % 2 ? "LINE.%d" : "POINT.%d", i / 2 + 1);
            DbasisM::change_name(&err, made, name, true);
        }
        bytes = static_cast<double>(heap_in_use() - before);
        benchmark::DoNotOptimize(db->entity_count());
        app.close_database(nullptr, db, false);
    }
    state.counters["ns_per_entity"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_entity"] = bytes / n;
}

}  // namespace

BENCHMARK(BM_named_points_and_lines)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
