// Edge facet points per second, as the facetting of a solid computes them
// for every edge: a polyline and an arc divided into 1000 segments, and the
// (u,v) and surface points of a 1000-point edge on a plane face, which
// evaluate the face's (u,v) curve and surface, nudge the parameters toward
// the edge and flatten the points onto the plane. None allocates per call.
#include "brep/facet.h"
#include "brep/face_geometry.h"
#include "gco/gco.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int COUNT = 1000;

void BM_polyline_points(benchmark::State &state)
{
    std::vector<double> corners;
    for (int i = 0; i < 100; ++i) corners.insert(corners.end(), {double(i), 0.5 * (i % 3), 0.1 * i});
    Gco_string *s = create_string(GCO_STRING_ARRAY, 100, corners.data(), GCO_STRING_END);
    std::vector<double> points(3 * (COUNT + 1)), params(COUNT + 1);
    for (auto _ : state) {
        uniform_params_string(s, COUNT, points.data(), params.data());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * (COUNT + 1));
    free_string(&s);
}
BENCHMARK(BM_polyline_points);

void BM_arc_points(benchmark::State &state)
{
    const double vertex[3] = {1, 2, 3}, orient[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6};
    Gco_conic *arc = create_conic(GCO_CREATE_ARC, vertex, 5.0, 0.0, 6.0, orient);
    std::vector<double> points(3 * (COUNT + 1)), params(COUNT + 1);
    for (auto _ : state) {
        uniform_params(arc, COUNT, points.data(), params.data());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * (COUNT + 1));
    free_conic(&arc);
}
BENCHMARK(BM_arc_points);

void BM_edge_surface_points(benchmark::State &state)
{
    // A plane face (surface record 0, face record 1) whose single edge runs
    // along a (u,v) line, with the edge's facet points slightly off the plane.
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const double pts[8] = {0, 0, 0, 1, 4, 1, 0, 1}, knots[2] = {0, 1}, origin[3] = {0, 0, 0}, ext[2] = {0, 1};
    Gco_pcurve *uv = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, pts, knots, origin, 0, ext);
    int nedges[1] = {1}, edgeptr[1] = {2}, direction[1] = {1};
    Gco_pcurve *curves[1] = {uv};
    Gco_face face{GCO_FACE, 0, 0, 1, nedges, edgeptr, direction, curves, 1};
    Gco_entity_header hp{}, hf{};
    hp.entity_type = GCO_PLANE;
    hf.entity_type = GCO_FACE;
    Gco_data records[2] = {{0, 0, &hp, nullptr, nullptr, &plane}, {1, 1, &hf, nullptr, nullptr, &face}};

    const int n = COUNT + 1;
    std::vector<Facet_point> store_points(n);
    std::vector<double> params(n), uvs(4 * n), work(n), surface(3 * n);
    std::vector<int> ids(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / COUNT;
        store_points[i] = {{4 * t, t, 1e-5 * std::sin(40 * t)}};
        params[i] = t;
        ids[i] = i;
    }
    Facet_point_set store{n, 0, store_points.data(), nullptr, n, 0, 100};
    Ogl_edge_record edge{};
    edge.curve = -1;
    edge.npoints = n;
    edge.params = params.data();
    edge.point_ids = ids.data();
    edge.uv = uvs.data();
    edge.face[0] = 1;
    edge.face[1] = -1;
    edge.range[0][1] = 1.0;
    for (auto _ : state) {
        compute_edge_surface_points(records, &edge, work.data(), surface.data(), &store);
        benchmark::DoNotOptimize(surface.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    free_pcurve(&uv);
}
BENCHMARK(BM_edge_surface_points);

}  // namespace

BENCHMARK_MAIN();
