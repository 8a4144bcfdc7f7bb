// The database layer's bulk: named points and lines made through the
// creators, as the write leg makes them for a model of points and lines,
// and a database of them loaded from its file, as the read leg opens it.
// Reports the time per entity and the heap the database holds per entity
// (records, their numbers and names, whole blocks counted).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/icem/dbasis.h"

namespace {

size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Named points and lines, half each, made into the database.
void make_points_and_lines(DbasisDatabase *db, int n)
{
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
}

void BM_named_points_and_lines(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "bench", "K", "1", nullptr, nullptr);
        const size_t before = heap_in_use();
        DbasisDatabase *db = app.open_database(nullptr, nullptr, "/nonexistent-dir-for-icem-bench/x", 1, nullptr);
        make_points_and_lines(db, n);
        bytes = static_cast<double>(heap_in_use() - before);
        benchmark::DoNotOptimize(db->entity_count());
        app.close_database(nullptr, db, false);
    }
    state.counters["ns_per_entity"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_entity"] = bytes / n;
}

// The binary file of n named points and lines, read back whole: the file
// read, the parse and the checks of every record (the page cache warm).
void BM_load_points_and_lines(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("icem_records_bench_" + std::to_string(n) + ".icem")).string();
    std::filesystem::remove(path);
    {
        DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "bench", "K", "1", nullptr, nullptr);
        DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
        make_points_and_lines(db, n);
        DbasisErrorDescription err;
        if (!app.save_and_close_database(&err, db, true, true, false, nullptr, nullptr, false)) {
            state.SkipWithError("the database could not be saved");
            return;
        }
    }
    for (auto _ : state) {
        DbasisApplication app(nullptr, DbasisAllocationScheme(0), nullptr, nullptr, nullptr, nullptr);
        DbasisErrorDescription err;
        DbasisDatabase *db = app.open_database(&err, path.c_str(), nullptr, 1, nullptr);
        if (!db) {
            state.SkipWithError("the database could not be loaded");
            break;
        }
        benchmark::DoNotOptimize(db->entity_count());
        state.PauseTiming();
        app.close_database(nullptr, db, false);
        state.ResumeTiming();
    }
    state.counters["ns_per_entity"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_named_points_and_lines)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_points_and_lines)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
