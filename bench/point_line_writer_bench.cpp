// The element writers of a model's bulk: 100,000 points and lines written
// through the write leg's creators into the data and index streams, against
// one raw write of the same bytes; the same into the streams held in memory
// as a model's are, each element reported and coloured as the entity
// dispatch does it; and the edge numbering of a closed triangulated sphere
// of about 21,000 facets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/write_options.h"
#include "gco/facetted.h"
#include "platform/platform.h"
#include "runtime/progress.h"

namespace {

constexpr int ELEMENTS = 100000;

// The data and index streams of a model held in memory as the model writer
// opens them, on files of the temporary directory.
std::string held_stream_path(int which)
{
    return (std::filesystem::temp_directory_path() / ("point_line_writer_bench_" + std::to_string(which))).string();
}

// A model writer's state on empty data and index streams: temporary files,
// or held streams.
void writer_state(bool held = false)
{
    reset_catia_write_state();
    set_catia_write_option_defaults();
    for (int &c : catia_writer.counters) c = 1;
    catia_writer.unit_factor = 1.0;
    for (int which : {2, 4}) {
        if (held) std::filesystem::remove(held_stream_path(which));
        catia_writer.files[which] = held ? plat_fopen_held_rw(held_stream_path(which).c_str()) : tmpfile();
    }
    init_record_pointer_lists();
}

long stream_bytes(FILE *f)
{
    fflush(f);
    fseek(f, 0, SEEK_END);
    return ftell(f);
}

// Half points, half lines, spread over a box; with dispatched, each element
// reported (the progress file takes no WRITE lines, as in a run by default)
// and given a colour, which reads back and patches words of the records
// just written, as the entity dispatch does it.
void write_bulk(bool dispatched = false)
{
    int element[2] = {0, 0}, status = 0;
    for (int i = 0; i < ELEMENTS; ++i) {
        const double a[3] = {i * 0.01, std::sin(i * 0.1), 5.0}, b[3] = {a[0] + 1.0, a[1] - 2.0, 7.5};
        if (i % 2)
            write_line_element(1, a, 0, 0, b, element, &status);
        else
            write_point_element(1, a, element, &status);
        if (!dispatched) continue;
        report_entity_write(1, i, i, element[0], status, i % 2 ? "string" : "point");
        set_element_colour(1, element[0], 1 + i % 5, &status);
    }
}

void BM_PointsAndLinesThroughTheWriters(benchmark::State &state)
{
    long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writer_state();
        state.ResumeTiming();
        write_bulk();
        bytes = stream_bytes(catia_writer.files[2]) + stream_bytes(catia_writer.files[4]);
        state.PauseTiming();
        reset_catia_write_state();
        state.ResumeTiming();
    }
    state.counters["per_element"] = benchmark::Counter(
        double(ELEMENTS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_PointsAndLinesThroughTheWriters)->Unit(benchmark::kMillisecond);

// The same streams' bytes, each written with one call.
void BM_RawWriteOfTheSameBytes(benchmark::State &state)
{
    writer_state();
    write_bulk();
    std::vector<char> data(size_t(stream_bytes(catia_writer.files[2]))), index(size_t(stream_bytes(catia_writer.files[4])));
    reset_catia_write_state();
    for (auto _ : state) {
        FILE *d = tmpfile(), *x = tmpfile();
        fwrite(data.data(), 1, data.size(), d);
        fwrite(index.data(), 1, index.size(), x);
        fflush(d);
        fflush(x);
        fclose(d);
        fclose(x);
    }
    state.counters["per_element"] = benchmark::Counter(
        double(ELEMENTS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size() + index.size()));
}
BENCHMARK(BM_RawWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);

void close_held_streams()
{
    for (int which : {2, 4}) {
        plat_close_stream(catia_writer.files[which]);
        catia_writer.files[which] = nullptr;
        std::filesystem::remove(held_stream_path(which));
    }
    reset_catia_write_state();
}

// The bulk into held streams, each element reported and coloured.
void BM_PointsAndLinesIntoHeldStreams(benchmark::State &state)
{
    gco_progress_globals.write_ents = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writer_state(true);
        state.ResumeTiming();
        write_bulk(true);
        state.PauseTiming();
        close_held_streams();
        state.ResumeTiming();
    }
    state.counters["per_element"] = benchmark::Counter(
        double(ELEMENTS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PointsAndLinesIntoHeldStreams)->Unit(benchmark::kMillisecond);

// A UV sphere of the given bands and sectors, triangles throughout, as a
// closed faceted solid of one domain.
struct Sphere {
    std::vector<double> points;
    std::vector<std::vector<int>> loops;
    std::vector<Gco_fsol_facet> facets;
    Gco_fsol fsol{};
    Sphere(int bands, int sectors)
    {
        // An assignment: GCC 12 takes an insert into the empty vector for an overflow.
        points = {0, 0, 1};
        for (int b = 1; b < bands; ++b)
            for (int s = 0; s < sectors; ++s) {
                const double t = M_PI * b / bands, p = 2 * M_PI * s / sectors;
                points.insert(points.end(), {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)});
            }
        points.insert(points.end(), {0, 0, -1});
        const int south = int(points.size() / 3) - 1;
        auto ring = [&](int b, int s) { return 1 + (b - 1) * sectors + (s % sectors); };
        for (int s = 0; s < sectors; ++s) loops.push_back({3, 0, ring(1, s), ring(1, s + 1)});
        for (int b = 1; b < bands - 1; ++b)
            for (int s = 0; s < sectors; ++s) {
                loops.push_back({3, ring(b, s), ring(b + 1, s), ring(b + 1, s + 1)});
                loops.push_back({3, ring(b, s), ring(b + 1, s + 1), ring(b, s + 1)});
            }
        for (int s = 0; s < sectors; ++s) loops.push_back({3, ring(bands - 1, s), south, ring(bands - 1, s + 1)});
        for (std::vector<int> &l : loops) facets.push_back(Gco_fsol_facet{{0, 0, 1}, 1, l.data(), FACET_NO_COLOUR});
        fsol = Gco_fsol{28, int(points.size() / 3), int(facets.size()),
                        reinterpret_cast<double(*)[3]>(points.data()), facets.data()};
    }
};

void BM_SphereEdgeNumbering(benchmark::State &state)
{
    writer_state();
    catia_write_options.facet_colour = 0;
    Sphere sphere(103, 103);  // 2 x 103 x 102 = 21,012 facets, 31,518 edges
    std::vector<uint8_t> packed(size_t(facet_buffer_size(&sphere.fsol)));
    pack_facet_buffer(&sphere.fsol, packed.data());
    std::vector<uint8_t> buffer;
    int edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = packed;
        state.ResumeTiming();
        int *table = nullptr;
        number_facet_edges(buffer.data(), &edges, &table);
        free(table);
    }
    state.counters["edges"] = edges;
    state.counters["facets"] = sphere.fsol.nfac;
    reset_catia_write_state();
}
BENCHMARK(BM_SphereEdgeNumbering)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
