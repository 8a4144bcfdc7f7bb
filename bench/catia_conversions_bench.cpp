// The CATIA V4 write leg's surface conversions on surfaces built in code:
// rational_surface_to_power_patches_tol on a rational bicubic psurface of
// 30 x 30 patches at the tolerances 1e-3 and 1e-5, and recognise_fillet_face
// on a face whose rational fillet surface has 20 spans along its spine.
// Patches (or fillet spans) per second are reported as items.
#include "brep/catia_conversions.h"
#include "gco/gco.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A rational bicubic surface over a 33 x 33 net on uniform knots: 30 x 30
// patches, its net as plain arrays.
struct Rational_sheet {
    std::vector<double> net, weights, knots;
    int n = 33, p = 3;
    Rational_sheet()
    {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                net.insert(net.end(), {double(c), double(r), 2.0 * std::sin(0.3 * c) * std::cos(0.25 * r)});
                weights.push_back(1.0 + 0.3 * std::sin(0.5 * c) * std::cos(0.4 * r));
            }
        knots.resize(n + p - 1);
        make_uniform_knots(p, n + p - 1, knots.data());
    }
};

void BM_RationalSurfaceToPowerPatches(benchmark::State &state)
{
    static const Rational_sheet sheet;
    const double tol = state.range(0) == 3 ? 1e-3 : 1e-5;
    for (auto _ : state) {
        double *coefs = nullptr, *ub = nullptr, *vb = nullptr;
        int npu = 0, npv = 0, p = 3, q = 3;
        const int rc = rational_surface_to_power_patches_tol(sheet.net.data(), sheet.n, sheet.n, &p, &q,
                                                             sheet.knots.data(), sheet.knots.data(), 1,
                                                             sheet.weights.data(), 11, tol, &coefs, &ub, &vb, &npu, &npv);
        benchmark::DoNotOptimize(rc);
        std::free(coefs);
        std::free(ub);
        std::free(vb);
    }
    state.SetItemsProcessed(state.iterations() * 30 * 30);
}
BENCHMARK(BM_RationalSurfaceToPowerPatches)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

// A rational fillet: quarter circles of radius 5 (along v) about a wavy
// cubic spine of 23 points (20 spans along u).
Gco_psurface *make_fillet(int spans)
{
    const int ncols = spans + 3;
    const double w = std::sqrt(0.5);
    std::vector<double> pts;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < ncols; ++c) {
            const double x = 3.0 * c, y = 0.8 * std::sin(0.9 * c);
            const double py = row == 2 ? y : y + 5.0, pz = row == 0 ? 0.0 : 5.0;
            pts.insert(pts.end(), {x, py, pz, row == 1 ? w : 1.0});
        }
    std::vector<double> uk(ncols + 2);
    make_uniform_knots(3, ncols + 2, uk.data());
    const double vk[4] = {0, 0, 1, 1}, origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, 3, 2, ncols, 3, pts.data(), 0.0, uk.data(), vk, origin, 0, 0, 1);
}

void BM_RecogniseFilletFace(benchmark::State &state)
{
    Test_block b;
    const Brep_model m = build_psurface_boundary_face(b, make_fillet(20));
    Gco_psurface *original = static_cast<Gco_psurface *>(b.data()[m.surfaces[0]].entity);
    Gco_psurface *keep = copy_psurface(&original);
    int replaced = 0;
    for (auto _ : state) {
        replaced += recognise_fillet_face(b.data(), m.faces[0], 0.01) == 1;
        state.PauseTiming();
        // The next round starts again from the rational surface.
        Gco_psurface *now = static_cast<Gco_psurface *>(b.data()[m.surfaces[0]].entity);
        if (now != original) {
            free_psurface(&now);
            original = copy_psurface(&keep);
            b.data()[m.surfaces[0]].entity = original;
        }
        state.ResumeTiming();
    }
    state.counters["replaced"] = replaced;
    state.SetItemsProcessed(state.iterations() * 20);
    free_psurface(&keep);
}
BENCHMARK(BM_RecogniseFilletFace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
