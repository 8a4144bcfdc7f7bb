// The CATIA V4 writer's free-form and face services: 10,000 cubic B-spline
// pcurves of 20 spans into segment records with their display counts, a
// bicubic psurface of 100 x 100 patches into its patch record, 20,000
// one-span cubics and 1,000 one-patch bicubics of a rational flag and unit
// weights into their records (and the cubics through the arc test), and the
// face services (loop check, hatch lines, crossing sort, edge-curve table)
// over a shell of 20,000 four-edge faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "brep/analysis.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/display_numerics.h"
#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/write_options.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"

namespace {

void writer_state()
{
    reset_catia_write_state();
    set_catia_write_option_defaults();
    catia_writer.model_size = 10000.0;
}

void BM_PcurveSegmentsAndDisplayCounts(benchmark::State &state)
{
    writer_state();
    const int curves = 10000, n = 23;
    std::vector<Gco_pcurve *> pcurves;
    for (int c = 0; c < curves; ++c) {
        std::vector<double> p;
        for (int k = 0; k < n; ++k) p.insert(p.end(), {double(k), std::sin(0.3 * k + c), std::cos(0.2 * k), 1.0});
        std::vector<double> knots(size_t(n + 2));
        make_uniform_knots(3, n + 2, knots.data());
        const double origin[3] = {0, 0, 0}, range[2] = {0, knots.back()};
        pcurves.push_back(create_pcurve(GCO_CREATE_PCURVE_N, 3, n, p.data(), knots.data(), origin, 0, range));
    }
    double points[33];
    for (auto _ : state) {
        for (Gco_pcurve *c : pcurves) {
            double *r = pcurve_to_catia_curve_data(c);
            // The display count of every segment, as the encoders take it.
            const double *seg = r + 4;
            for (int s = 0; s < 20; ++s, seg += 16) {
                for (int k = 0; k <= 10; ++k) {
                    const double t = 0.1 * k;
                    for (int a = 0; a < 3; ++a) {
                        const double *x = seg + 1 + 4 * a;
                        points[3 * k + a] = ((x[3] * t + x[2]) * t + x[1]) * t + x[0];
                    }
                }
                double length = 0;
                int count = 0;
                count_display_segments(points, 11, 0.1, 15.0, &length, &count);
                benchmark::DoNotOptimize(count);
            }
            free(r);
        }
    }
    for (Gco_pcurve *c : pcurves) free_pcurve(&c);
    state.counters["curves/s"] = benchmark::Counter(curves, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PcurveSegmentsAndDisplayCounts)->Unit(benchmark::kMillisecond);

void BM_PsurfacePatches(benchmark::State &state)
{
    writer_state();
    const int n = 103;
    std::vector<double> p;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) p.insert(p.end(), {double(i), double(j), std::sin(0.1 * i) * std::cos(0.2 * j), 1.0});
    std::vector<double> knots(size_t(n + 2));
    make_uniform_knots(3, n + 2, knots.data());
    const double origin[3] = {0, 0, 0};
    Gco_psurface *s = create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, n, n, p.data(), 0, knots.data(), knots.data(), origin);
    for (auto _ : state) {
        double *r = nullptr;
        benchmark::DoNotOptimize(psurface_to_catia_surface_data(s, &r));
        free(r);
    }
    free_psurface(&s);
    state.counters["patches/s"] = benchmark::Counter(100.0 * 100.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PsurfacePatches)->Unit(benchmark::kMillisecond);

// One-span cubics and one-patch bicubics with a rational flag and weights
// all 1, as a RERERE database of CATIA V4 NURBS elements gives them (the
// conversion benchmark's spline models), moved a little with k.
Gco_pcurve *unit_weight_cubic(int k)
{
    const double x = std::fmod(k * 0.37, 1000.0), y = std::fmod(k * 0.11, 500.0), z = 0.01 * (k % 100);
    const double p[16] = {0, 0, 0, 1, 1, 2, 0, 1, 3, -1, 0.5, 1, 4, 1, 1, 1};
    const double knots[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {x, y, z}, range[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, p, knots, origin, 0, range, 0, 1);
}

Gco_psurface *unit_weight_bicubic(int k)
{
    std::vector<double> p;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) p.insert(p.end(), {i / 3.0, j / 3.0, 0.2 * ((i + j) % 3) - 0.1 * (i * j % 2), 1.0});
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    const double origin[3] = {std::fmod(k * 0.37, 1000.0), std::fmod(k * 0.11, 500.0), 0.01 * (k % 100)};
    return create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, 4, 4, p.data(), 0, knots, knots, origin, 0, 0, 1);
}

// 20,000 such cubics into segment records: the polynomial conversion their
// equal weights allow.
void BM_UnitWeightCubicSegments(benchmark::State &state)
{
    writer_state();
    const int count = 20000;
    std::vector<Gco_pcurve *> curves;
    for (int k = 0; k < count; ++k) curves.push_back(unit_weight_cubic(k));
    for (auto _ : state)
        for (Gco_pcurve *c : curves) free(pcurve_to_catia_curve_data(c));
    for (Gco_pcurve *c : curves) free_pcurve(&c);
    state.counters["curves/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UnitWeightCubicSegments)->Unit(benchmark::kMillisecond);

// The same cubics through the writer's test for arcs, which none passes.
void BM_ArcTestOfCubics(benchmark::State &state)
{
    writer_state();
    const int count = 20000;
    std::vector<Gco_pcurve *> curves;
    for (int k = 0; k < count; ++k) curves.push_back(unit_weight_cubic(k));
    for (auto _ : state)
        for (Gco_pcurve *c : curves) {
            Gco_conic *arc = nullptr;
            benchmark::DoNotOptimize(simplify_pcurve_to_arc(c, 0.0001, &arc));
            if (arc) free_conic(&arc);
        }
    for (Gco_pcurve *c : curves) free_pcurve(&c);
    state.counters["curves/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ArcTestOfCubics)->Unit(benchmark::kMillisecond);

// 1,000 such bicubics into patch records: each patch replaced by the fixed
// polynomial fit of degree 9 x 9 that a rational flag asks for.
void BM_UnitWeightBicubicPatches(benchmark::State &state)
{
    writer_state();
    const int count = 1000;
    std::vector<Gco_psurface *> surfaces;
    for (int k = 0; k < count; ++k) surfaces.push_back(unit_weight_bicubic(k));
    for (auto _ : state)
        for (Gco_psurface *s : surfaces) {
            double *r = nullptr;
            benchmark::DoNotOptimize(psurface_to_catia_surface_data(s, &r));
            free(r);
        }
    for (Gco_psurface *s : surfaces) free_psurface(&s);
    state.counters["surfaces/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UnitWeightBicubicPatches)->Unit(benchmark::kMillisecond);

// A shell of unit-square faces, each bounded by four straight uv edges with
// straight 3D curves; gco ids: faces, then edges, then curves.
struct Shell {
    std::vector<Gco_data> gco;
    std::vector<Gco_face> faces;
    std::vector<Gco_edge> edges;
    std::vector<Gco_pcurve *> curves;
    std::vector<int> nedges, edgeptr, direction;
    std::vector<Gco_pcurve *> uv;
    Gco_entity_header header{};
};

void build_shell(Shell *s, int count)
{
    const int total = 1 + count + 4 * count + 4 * count;
    s->gco.assign(size_t(total), Gco_data{});
    s->faces.resize(size_t(count));
    s->edges.resize(size_t(4 * count));
    s->nedges.assign(size_t(count), 4);
    s->edgeptr.resize(size_t(4 * count));
    s->direction.assign(size_t(4 * count), 1);
    s->header.entity_type = 6;
    // The faces point into uv: it must not move while it fills.
    s->uv.reserve(size_t(4 * count));
    const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int f = 0; f < count; ++f) {
        for (int e = 0; e < 4; ++e) {
            const double a[4] = {corners[e][0], corners[e][1], 0, 1}, b[4] = {corners[e + 1][0], corners[e + 1][1], 0, 1};
            const double pts[8] = {a[0], a[1], 0, 1, b[0], b[1], 0, 1};
            s->uv.push_back(create_pcurve(GCO_CREATE_PCURVE_S, 1, 2, pts));
            const int edge_id = 1 + count + 4 * f + e, curve_id = 1 + 5 * count + 4 * f + e;
            Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_S, 1, 2, pts);
            s->curves.push_back(c);
            s->edges[size_t(4 * f + e)] = Gco_edge{24, curve_id, 1, {1 + f, -1}, {0, 0}, {0, 0, 0, 0}};
            s->gco[size_t(edge_id)].entity = &s->edges[size_t(4 * f + e)];
            s->gco[size_t(curve_id)].header = &s->header;
            s->gco[size_t(curve_id)].entity = c;
            s->edgeptr[size_t(4 * f + e)] = edge_id;
        }
        Gco_face &face = s->faces[size_t(f)];
        face = Gco_face{25, 0, 0, 1, &s->nedges[size_t(f)], &s->edgeptr[size_t(4 * f)], &s->direction[size_t(4 * f)],
                        &s->uv[size_t(4 * f)], 1};
        s->gco[size_t(1 + f)].entity = &face;
    }
}

void BM_FaceServices(benchmark::State &state)
{
    writer_state();
    const int count = 20000;
    Shell shell;
    build_shell(&shell, count);
    std::vector<double> uv;
    std::vector<int> per_loop;
    double params[8];
    int dirs[8];
    for (auto _ : state) {
        reset_edge_curve_table();
        for (int f = 0; f < count; ++f) {
            benchmark::DoNotOptimize(check_face_edge_continuity(shell.gco.data(), 1 + f));
            face_boundary_polygons(shell.gco.data(), 1 + f, &uv, &per_loop);
            double ul = 0, vl = 0;
            place_hatch_lines(1, per_loop.data(), uv.data(), 1, 1, 1e-4, &ul, &vl);
            for (int k = 0; k < 8; ++k) {
                params[k] = std::fmod(7.3 * (k + f), 1.0);
                dirs[k] = k;
            }
            sort_crossings(params, dirs, 8);
            for (int e = 0; e < 4; ++e) {
                const int curve = shell.edges[size_t(4 * f + e)].curvid, pair[2] = {f + 1, 0};
                int found[2];
                if (!find_edge_curve_element(curve, found)) add_edge_curve_element(curve, pair);
            }
        }
    }
    for (Gco_pcurve *c : shell.uv) free_pcurve(&c);
    for (Gco_pcurve *c : shell.curves) free_pcurve(&c);
    state.counters["faces/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FaceServices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
