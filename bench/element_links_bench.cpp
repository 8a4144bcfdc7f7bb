// The CATIA V4 element encoders that link records or walk boundaries: face
// INDEX records linking four edges each on temporary streams (the edges'
// positions read and their reference counts raised in place), the iso-line
// data of a face of four loops of 50 edges with 20 lines each way, and the
// geometry block of a faceted solid of about 30,000 edges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/write_options.h"
#include "gco/facetted.h"

namespace {

void writer_state()
{
    reset_catia_write_state();
    set_catia_write_option_defaults();
    for (int &c : catia_writer.counters) c = 1;
    catia_writer.unit_factor = 1.0;
    catia_writer.files[2] = tmpfile();
    catia_writer.files[4] = tmpfile();
    init_record_pointer_lists();
}

constexpr int FACES = 10000;

void BM_FaceIndexRecords(benchmark::State &state)
{
    writer_state();
    // Point elements stand in for the edges: four distinct ones per face.
    std::vector<int> edges;
    for (int k = 0; k < 4 * FACES; ++k) {
        const double p[3] = {double(k), 0, 0};
        int element = 0, status = 0;
        write_point_element(1, p, &element, &status);
        edges.push_back(element);
    }
    for (auto _ : state) {
        for (int f = 0; f < FACES; ++f) {
            uint8_t *record = nullptr;
            int element = 0;
            benchmark::DoNotOptimize(make_face_index_record(200, edges.data() + 4 * f, 4, 0, &record, &element));
            free(record);
        }
        // The pointer list would grow by every face; it is not what is timed.
        state.PauseTiming();
        catia_writer.lists[1].last = 0;
        state.ResumeTiming();
    }
    state.counters["faces/s"] = benchmark::Counter(FACES, benchmark::Counter::kIsIterationInvariantRate);
    reset_catia_write_state();
}
BENCHMARK(BM_FaceIndexRecords)->Unit(benchmark::kMillisecond);

void BM_FaceIsoLines(benchmark::State &state)
{
    writer_state();
    // An outer circle and three holes, each of 50 edges sampled 20 times.
    std::vector<double> uv;
    std::vector<int> per_loop;
    const double centres[4][3] = {{5, 5, 4.5}, {3, 5, 0.8}, {7, 5, 0.8}, {5, 7.5, 0.6}};
    for (int l = 0; l < 4; ++l) {
        const int n = 50 * 20;
        for (int k = 0; k <= n; ++k) {
            const double t = 2 * M_PI * (k % n) / n * (l == 0 ? 1 : -1);
            uv.push_back(centres[l][0] + centres[l][2] * std::cos(t));
            uv.push_back(centres[l][1] + centres[l][2] * std::sin(t));
        }
        per_loop.push_back(n + 1);
    }
    std::vector<double> work(uv.size());
    for (auto _ : state) {
        std::copy(uv.begin(), uv.end(), work.begin());
        double *data = nullptr;
        int words = 0;
        benchmark::DoNotOptimize(make_face_iso_lines(4, per_loop.data(), work.data(), 0, 20, 20, &data, &words));
        free(data);
    }
    state.counters["faces/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    reset_catia_write_state();
}
BENCHMARK(BM_FaceIsoLines)->Unit(benchmark::kMicrosecond);

void BM_SolidGeometryBlock(benchmark::State &state)
{
    writer_state();
    // A grid of 100 x 100 squares cut into triangles: 30,200 edges.
    const int n = 100;
    std::vector<double> points;
    std::vector<std::vector<int>> loops;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) points.insert(points.end(), {double(i), double(j), 0.01 * ((i * j) % 7)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            loops.push_back({3, a, a + 1, a + n + 2});
            loops.push_back({3, a, a + n + 2, a + n + 1});
        }
    std::vector<Gco_fsol_facet> facets;
    for (auto &l : loops) facets.push_back({{0, 0, 1}, 1, l.data(), FACET_NO_COLOUR});
    Gco_fsol fsol{};
    fsol.gco_type = 28;
    fsol.npts = int(points.size() / 3);
    fsol.nfac = int(facets.size());
    fsol.points = reinterpret_cast<double(*)[3]>(points.data());
    fsol.facets = facets.data();
    std::vector<uint8_t> packed(size_t(facet_buffer_size(&fsol))), buffer(packed.size());
    pack_facet_buffer(&fsol, packed.data());
    for (auto _ : state) {
        // The block numbers the edges into the buffer: each round starts
        // from the packed copy (a copy of about 1 MB, timed with it).
        std::memcpy(buffer.data(), packed.data(), packed.size());
        double *block = nullptr;
        int words = 0;
        benchmark::DoNotOptimize(make_solid_geometry_block(buffer.data(), &block, &words));
        free(block);
    }
    state.counters["edges/s"] = benchmark::Counter(30200, benchmark::Counter::kIsIterationInvariantRate);
    reset_catia_write_state();
}
BENCHMARK(BM_SolidGeometryBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
