// The free-form decoders of the CATIA V4 reader on data arrays: curves of
// 20 cubic segments and surfaces of 10 x 10 bicubic patches, in AIX and MVS
// encoding, converted piecewise Bezier ("cont" off) and continuity-optimised
// ("cont" on). Each iteration decodes a batch and frees the results; the
// counter is elements per second. The arrays are built once by the tests'
// model builder; the work arrays are sized once per element, never per
// segment or patch.
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "tests/support/cat_model_builder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int CURVES = 10000;
constexpr int SURFACES = 2000;
constexpr int SEGMENTS = 20;
constexpr int PATCHES = 10;

std::vector<double> as_array(Cat_bytes bytes)
{
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
    std::vector<double> array(bytes.size() / 8);
    std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

// x = t, y = t^2, z = t^3 over 0 .. 20, one cubic segment per unit of t.
std::vector<double> curve_array(int mvs)
{
    std::vector<Cat_poly_segment> segments;
    for (int s = 0; s < SEGMENTS; ++s) {
        const double a = s;
        Cat_poly_segment seg;
        seg.coefficients = {{a, 1, 0, 0}, {a * a, 2 * a, 1, 0}, {a * a * a, 3 * a * a, 3 * a, 1}};
        segments.push_back(seg);
    }
    const Cat_segment_chain chain = cat_whole_chain(segments);
    Cat_bytes bytes = cat_chain_limits_subrecord(chain, mvs).data;
    bytes.resize(24, 0);
    const Cat_bytes table = cat_chain_table_subrecord(chain, CAT_CHAIN_CURVE, mvs).data;
    bytes.insert(bytes.end(), table.begin(), table.end());
    return as_array(bytes);
}

// x = u, y = v, z = u^3 + v^3 over 0 .. 10 squared, one bicubic patch per unit square.
std::vector<double> surface_array(int mvs)
{
    Cat_patch_grid grid{PATCHES, PATCHES, {}};
    for (int i = 0; i < PATCHES; ++i)
        for (int j = 0; j < PATCHES; ++j) {
            Cat_patch p;
            p.ku = p.kv = 4;
            p.x.assign(16, 0.0);
            p.y.assign(16, 0.0);
            p.z.assign(16, 0.0);
            const double a = i, b = j;
            p.x[0] = a;
            p.x[1] = 1;
            p.y[0] = b;
            p.y[4] = 1;
            p.z[0] = a * a * a + b * b * b;
            p.z[1] = 3 * a * a;
            p.z[2] = 3 * a;
            p.z[3] = 1;
            p.z[4] = 3 * b * b;
            p.z[8] = 3 * b;
            p.z[12] = 1;
            grid.patches.push_back(p);
        }
    return as_array(cat_surface_subrecord(grid, mvs).data);
}

struct Mode {
    int saved_mvs = cat_mvs_part;
    Translator_options saved = translator_options;
    Mode(int mvs, int cont)
    {
        cat_mvs_part = mvs;
        translator_options.cont = cont;
        translator_options.cont_tol = 0.025;
        translator_options.units = 1.0;
    }
    ~Mode()
    {
        cat_mvs_part = saved_mvs;
        translator_options = saved;
    }
};

void BM_curve_elements(benchmark::State &state)
{
    const int mvs = static_cast<int>(state.range(0)), cont = static_cast<int>(state.range(1));
    const std::vector<double> xmat = curve_array(mvs);
    Mode mode(mvs, cont);
    for (auto _ : state) {
        for (int k = 0; k < CURVES; ++k) {
            Gco_pcurve *pc = nullptr;
            if (dr_cat_crv(0, 0, xmat.data(), static_cast<int>(xmat.size()), &pc) != 0) state.SkipWithError("curve");
            benchmark::DoNotOptimize(pc);
            free_pcurve(&pc);
        }
    }
    state.counters["elements/s"] = benchmark::Counter(static_cast<double>(CURVES) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void BM_surface_elements(benchmark::State &state)
{
    const int mvs = static_cast<int>(state.range(0)), cont = static_cast<int>(state.range(1));
    const std::vector<double> xmat = surface_array(mvs);
    Mode mode(mvs, cont);
    for (auto _ : state) {
        for (int k = 0; k < SURFACES; ++k) {
            Gco_psurface *ps = nullptr;
            if (dr_cat_srf(0, 0, xmat.data(), static_cast<int>(xmat.size()), &ps) != 0)
                state.SkipWithError("surface");
            benchmark::DoNotOptimize(ps);
            free_psurface(&ps);
        }
    }
    state.counters["elements/s"] = benchmark::Counter(static_cast<double>(SURFACES) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: MVS encoding (0 AIX, 1 MVS), "cont" (0 off, 1 on).
BENCHMARK(BM_curve_elements)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_surface_elements)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
