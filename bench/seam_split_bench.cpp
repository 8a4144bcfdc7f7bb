// The surface-check points of a split face handed to the two half-cylinder
// faces it became. The attribute list of one entity counts at most 32767
// records, so the split face carries 32000 FACET_POINT attributes (each
// iteration restores them; only the apportioning is timed). Reports the
// time per point.
#include "brep/seam_split.h"

#include "gco/attributes.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int POINTS = 32000;

Gco_pcurve *line(double u0, double v0, double u1, double v1)
{
    Gco_pcurve *c = nullptr;
    create_uv_line_pcurve(u0, v0, u1, v1, &c);
    return c;
}

int add_half(Test_block &b, int surface, double v0, double v1)
{
    Gco_face *f = create_face(2100, 0, surface, 1, 4, 1);
    f->nedges[0] = 4;
    Gco_pcurve *curves[4] = {line(0, v0, 2, v0), line(2, v0, 2, v1), line(2, v1, 0, v1), line(0, v1, 0, v0)};
    for (int i = 0; i < 4; ++i) f->edgecurve[i] = curves[i];
    return b.add(GCO_FACE, f);
}

void BM_apportion_surface_check_data(benchmark::State &state)
{
    translator_options.surf_check = 1;
    Test_block b, copy;
    const int surface = add_cylinder_surface(b, 1.0);
    const int faces[2] = {add_half(b, surface, 0.0, M_PI), add_half(b, surface, M_PI, 2.0 * M_PI)};
    const int ids[1] = {surface};
    copy_entity_list(b.data(), ids, 1, &copy.block);
    std::vector<double> pts;
    for (int i = 0; i < POINTS; ++i) {
        const double u = 2.0 * ((i * 7919) % POINTS + 0.5) / POINTS, v = 2.0 * M_PI * (i + 0.5) / POINTS;
        pts.insert(pts.end(), {std::cos(v), std::sin(v), u, u, v});
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 2; ++k)
            if (b.data()[faces[k]].attributes) modify_attributes(&b.data()[faces[k]].attributes, 'g', FACET_POINT_CODE);
        for (int i = 0; i < POINTS; ++i) add_facet_point_attribute(b.data(), faces[0], &pts[5 * i], &pts[5 * i + 3]);
        state.ResumeTiming();
        apportion_surface_check_data(b.data(), faces, 2, copy.data(), 0);
    }
    state.counters["points"] = POINTS;
    state.counters["ns_per_point"] =
        benchmark::Counter(double(POINTS) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_apportion_surface_check_data)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
