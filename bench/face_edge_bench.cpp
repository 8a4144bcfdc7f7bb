// The face edge data of a fixed model of 200 faces as the standard driver
// builds it: 70 faces on the bicubic psurface bounded by four pcurve edges of
// 20 spans each, 40 closed cylinders (side with its seam, two plane caps)
// and 10 sphere caps closed by a pole vertex loop. Reports the median time
// per edge slot (each face's time shared by its slots). The same model also
// times the rebuild for output (fitting tolerance 0.001) and the NURBS form
// of every face's base surface.
#include "brep/brep.h"
#include "brep/face_edge.h"
#include "brep/output_prep.h"
#include "gco/freeform.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The fixed model; its face ids.
std::vector<int> build_model(Test_block &b)
{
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
    return faces;
}

int slot_count(Test_block &b, int face)
{
    const Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
    int slots = 0;
    for (int l = 0; l < f->ndom; ++l) slots += f->nedges[l];
    return slots;
}

// Times driver over every face of the model, per edge slot.
// with_edge_data: the faces get their uv edge data before the timing.
template <typename Driver> void run_over_faces(benchmark::State &state, Driver driver, bool with_edge_data)
{
    Test_block b;
    const std::vector<int> faces = build_model(b);
    if (with_edge_data)
        for (int face : faces) generate_face_edge_data(b.data(), face);
    std::vector<double> per_edge;
    long failed = 0, runs = 0;
    for (auto _ : state) {
        for (int face : faces) {
            const int slots = slot_count(b, face);
            const auto t0 = std::chrono::steady_clock::now();
            if (driver(b.data(), face) != 0) ++failed;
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

void BM_regenerate_face_edge_data(benchmark::State &state)
{
    run_over_faces(
        state, [](Gco_data *d, int face) { return regenerate_face_edge_data(d, face, 0.001, 0); }, false);
}
BENCHMARK(BM_regenerate_face_edge_data)->Unit(benchmark::kMillisecond);

void BM_convert_face_analytic_surface(benchmark::State &state)
{
    run_over_faces(state, [](Gco_data *d, int face) {
        Gco_psurface *ps = nullptr;
        const int r = convert_face_analytic_surface(d, face, &ps);
        if (ps) free_psurface(&ps);
        return r;
    }, true);
}
BENCHMARK(BM_convert_face_analytic_surface)->Unit(benchmark::kMillisecond);

void BM_generate_face_edge_data(benchmark::State &state)
{
    run_over_faces(state, generate_face_edge_data, false);
}
BENCHMARK(BM_generate_face_edge_data)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
