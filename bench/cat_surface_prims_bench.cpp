// Redefinition of a primitive's psurface: a bicubic NURBS psurface of 20 x
// 20 patches over a wavy height field, replaced by the C1 bicubic surface
// through a grid of 50 x 50 spans (51 x 51 grid points, a control net of
// 102 x 102). Every iteration starts from a fresh copy of the surface.
#include "catia4/read/cat_surface_prims.h"
#include "gco/gco.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

Gco_psurface *make_patches(int spans)
{
    const int n = spans + 3, p = 3;
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            net.insert(net.end(), {double(i), double(j), std::sin(0.3 * i) * std::cos(0.2 * j), 1.0});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0, knots.data(), knots.data(), origin);
}

void BM_RedefinePsurface(benchmark::State &state)
{
    const int spans = static_cast<int>(state.range(0));
    Gco_psurface *base = make_patches(20);
    Gco_entity_header header{};
    header.entity_type = GCO_PSURFACE;
    for (auto _ : state) {
        Gco_data record{0, 0, &header, nullptr, nullptr, copy_psurface(&base)};
        if (redefine_psurface(&record, 0, spans, spans) != 0) state.SkipWithError("redefinition refused");
        auto *ps = static_cast<Gco_psurface *>(record.entity);
        benchmark::DoNotOptimize(ps->rows[0][0]);
        free_psurface(&ps);
    }
    free_psurface(&base);
    state.SetItemsProcessed(state.iterations() * (spans + 1) * (spans + 1));
}
BENCHMARK(BM_RedefinePsurface)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
