// Facetting of a whole face: a 50 x 50 bicubic psurface (47 spans each
// way) wrapped into a one-face open solid bounded by its four boundary
// curves, and its rational twin, facetted by facet_face at the tolerance
// given as the argument (0.1, 0.01, 0.001 model units). Reports the
// triangles made, triangles per second and the largest deviation of the
// triangles from the surface (vertices, edge midpoints and centroids,
// found by point inversion outside the timed part).
#include "brep/brep.h"
#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "brep/output_prep.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/surface_query.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Face_model {
    GCO_block_struct block{nullptr, 0, 0, 1};
    int surface = -1, face = -1;
    Face_model(const Face_model &) = delete;
    explicit Face_model(bool rational)
    {
        const int n = 50, p = 3;
        std::vector<double> net;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double w = rational ? 1.0 + 0.25 * std::cos(0.7 * i + 0.2 * j) : 1.0;
                net.insert(net.end(), {double(i), double(j), 3.0 * std::sin(0.4 * i) * std::cos(0.3 * j), w});
            }
        std::vector<double> knots(n + p - 1);
        make_uniform_knots(p, n + p - 1, knots.data());
        const double origin[3] = {0, 0, 0};
        Gco_psurface *ps =
            create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0, knots.data(), knots.data(), origin);
        grow_gco_data(&block, 32);
        surface = 1;
        block.gco_data[surface].entity = ps;
        block.gco_data[surface].header = create_entity_header(600, GCO_PSURFACE, 1, 'm', 'y', 'y', 'n');
        block.gco_data[surface].he_id = surface;
        update_rational_flag(block.gco_data, surface);
        block.num_ents = 16;
        int solid = -1, next = surface + 1;
        if (create_open_solid_from_surface(block.gco_data, surface, &solid, &next) == 0)
            face = static_cast<Gco_brep *>(block.gco_data[solid].entity)->faceid[0];
    }
    ~Face_model() { free_gco_block(&block); }
};

// Largest distance of the triangles' vertices, edge midpoints and
// centroids from the surface.
double largest_deviation(Face_model &m, const Ogl_fsurf &f)
{
    double worst = 0.0;
    const int face_surface = static_cast<Gco_face *>(m.block.gco_data[m.face].entity)->surfid;
    for (int g = 0; g < f.ngroups; ++g) {
        const int *ids = f.groups[g].loops + 1;
        double probes[7][5];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) {
                probes[k][c] = f.points[3 * ids[k] + c];
                probes[3 + k][c] = 0.5 * (f.points[3 * ids[k] + c] + f.points[3 * ids[(k + 1) % 3] + c]);
                probes[6][c] = (f.points[3 * ids[0] + c] + f.points[3 * ids[1] + c] + f.points[3 * ids[2] + c]) / 3.0;
            }
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 2; ++c) {
                probes[k][3 + c] = f.uv[2 * ids[k] + c];
                probes[3 + k][3 + c] = 0.5 * (f.uv[2 * ids[k] + c] + f.uv[2 * ids[(k + 1) % 3] + c]);
                probes[6][3 + c] = (f.uv[2 * ids[0] + c] + f.uv[2 * ids[1] + c] + f.uv[2 * ids[2] + c]) / 3.0;
            }
        for (auto &p : probes) {
            double out[9], uv[2] = {p[3], p[4]};
            if (project_point_to_surface(p, m.block.gco_data, face_surface, 1e-9, 1, 0, out, uv) != 0) continue;
            worst = std::max(worst, std::sqrt((p[0] - out[0]) * (p[0] - out[0]) + (p[1] - out[1]) * (p[1] - out[1]) +
                                              (p[2] - out[2]) * (p[2] - out[2])));
        }
    }
    return worst;
}

void facet_whole_face(benchmark::State &state, bool rational)
{
    reset_brep_state();
    facet_tolerance = state.range(0) / 1000.0;
    Face_model m(rational);
    if (m.face < 0) {
        state.SkipWithError("no face");
        return;
    }
    long triangles = 0;
    Ogl_fsurf last{};
    for (auto _ : state) {
        free_ogl_facets(&last);
        if (facet_face(&m.block, m.face, &last) != 0) {
            state.SkipWithError("facet_face failed");
            break;
        }
        triangles += last.ngroups;
        benchmark::DoNotOptimize(last.points);
    }
    state.counters["triangles"] = last.ngroups;
    state.counters["tri/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    state.counters["deviation"] = largest_deviation(m, last);
    state.counters["tolerance"] = facet_tolerance;
    free_ogl_facets(&last);
    reset_brep_state();
}

void BM_FacetBicubicFace(benchmark::State &state) { facet_whole_face(state, false); }
void BM_FacetRationalBicubicFace(benchmark::State &state) { facet_whole_face(state, true); }

}  // namespace

// The argument is the tolerance in thousandths: 100, 10, 1.
BENCHMARK(BM_FacetBicubicFace)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacetRationalBicubicFace)->Arg(100)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
