// The face edge data of a fixed model of 200 faces as the standard driver
// builds it: 70 faces on the bicubic psurface bounded by four pcurve edges of
// 20 spans each, 40 closed cylinders (side with its seam, two plane caps)
// and 10 sphere caps closed by a pole vertex loop. Reports the median time
// per edge slot (each face's time shared by its slots).
#include "brep/face_edge.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void BM_generate_face_edge_data(benchmark::State &state)
{
    Test_block b;
    std::vector<int> faces;
    for (int i = 0; i < 70; ++i) {
        const Brep_model m = build_psurface_face(b, 20);
        faces.insert(faces.end(), m.faces.begin(), m.faces.end());
    }
    for (int i = 0; i < 40; ++i) {
        const Brep_model m = build_cylinder(b);
        faces.insert(faces.end(), m.faces.begin(), m.faces.end());
    }
    for (int i = 0; i < 10; ++i) {
        const Brep_model m = build_sphere_face(b, false);
        faces.insert(faces.end(), m.faces.begin(), m.faces.end());
    }
    std::vector<double> per_edge;
    long failed = 0, runs = 0;
    for (auto _ : state) {
        for (int face : faces) {
            const Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
            int slots = 0;
            for (int l = 0; l < f->ndom; ++l) slots += f->nedges[l];
            const auto t0 = std::chrono::steady_clock::now();
            if (generate_face_edge_data(b.data(), face) != 0) ++failed;
            const auto t1 = std::chrono::steady_clock::now();
            per_edge.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / std::max(slots, 1));
        }
        ++runs;
    }
    std::nth_element(per_edge.begin(), per_edge.begin() + per_edge.size() / 2, per_edge.end());
    state.counters["faces"] = double(faces.size());
    state.counters["median_us_per_edge"] = per_edge[per_edge.size() / 2];
    state.counters["failed_faces"] = double(failed) / std::max(runs, 1L);
}
BENCHMARK(BM_generate_face_edge_data)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
