// The hot loops of the CATIA V4 element record encoders: the display data
// of a 100 x 100-patch bicubic surface and of 1,000 one-patch surfaces of
// orders 10 x 10, the boxes of a rational bicubic
// NURBS surface of 50 x 50 spans (2501 boxes of 900 points) and the display
// data of a curve of 10,000 cubic segments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/write_options.h"
#include "gco/freeform.h"

namespace {

void writer_state()
{
    reset_catia_write_state();
    set_catia_write_option_defaults();
    // Counters and unit factor are set after the reset and the defaults, which could otherwise
    // overwrite them.
    for (int &c : catia_writer.counters) c = 1;
    catia_writer.unit_factor = 1.0;
}

// A wavy sheet of n x n bicubic patches.
std::vector<double> wavy_surface(int n)
{
    std::vector<double> coefficients;
    for (int i = 0; i < n; ++i)
        for (int l = 0; l < n; ++l)
            for (int k = 0; k < 4; ++k)
                for (int m = 0; m < 4; ++m) {
                    // Coefficients go in with m fastest, then k, then the patch indices l and i.
                    // Taken as powers of parameters from 0 to 1, x is 10 i + 10 times the m
                    // parameter and y is 10 l + 10 times the k parameter. Patch i = 2, l = 3 thus
                    // covers 20 to 30 in x and 30 to 40 in y. In z all sixteen terms are used,
                    // divided by 1 + m + k so that higher powers weigh less.
                    coefficients.push_back(m == 0 && k == 0 ? 10.0 * i : m == 1 && k == 0 ? 10.0 : 0.0);
                    coefficients.push_back(m == 0 && k == 0 ? 10.0 * l : m == 0 && k == 1 ? 10.0 : 0.0);
                    coefficients.push_back(std::sin(i + 0.3 * m) * std::cos(l + 0.7 * k) / (1 + m + k));
                }
    // A patch takes 53 words, 48 for its 4 x 4 x 3 coefficients and 5 more, after 4 words for the
    // whole record. For n = 100 that makes 530,004 words.
    std::vector<double> record(size_t(4 + n * n * 53));
    fill_surface_patch_record(n, n, 4, 4, coefficients.data(), record.data());
    return record;
}

void BM_SurfaceDisplayData(benchmark::State &state)
{
    writer_state();
    const int n = 100;
    std::vector<double> record = wavy_surface(n);
    for (auto _ : state) {
        double *display = nullptr;
        int words = 0;
        benchmark::DoNotOptimize(compute_surface_display_data(record.data(), &display, &words));
        // Each call hands back a new buffer that the caller must release with free, so that
        // release is part of the measured time.
        free(display);
    }
    state.counters["patches/s"] = benchmark::Counter(double(n) * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SurfaceDisplayData)->Unit(benchmark::kMillisecond);

// 1,000 surfaces of one patch of orders 10 x 10, the form a bicubic NURBS
// patch with a rational flag takes after its fixed fit: small grids, so
// every patch also samples its middle lines.
void BM_SurfaceDisplayDataOfFittedPatches(benchmark::State &state)
{
    writer_state();
    const int count = 1000, order = 10;
    std::vector<std::vector<double>> records;
    for (int k = 0; k < count; ++k) {
        std::vector<double> coefficients;
        for (int j = 0; j < order; ++j)
            for (int i = 0; i < order; ++i) {
                const double small = 1e-12 * std::sin(k + i + j);  // the fit's rounding in the high powers
                // The shape sits in the terms with i + j up to 3, which are 10 of the 100. The
                // other 90 hold only values near 1e-12, so each surface is close to a cubic
                // although it is stored with order 10. The offsets 0.37 k and 0.11 k place every
                // surface elsewhere.
                coefficients.push_back(i == 0 && j == 0 ? 0.37 * k : i == 1 && j == 0 ? 1.0 : i + j > 3 ? small : 0.0);
                coefficients.push_back(i == 0 && j == 0 ? 0.11 * k : i == 0 && j == 1 ? 1.0 : i + j > 3 ? small : 0.0);
                coefficients.push_back(i + j <= 3 ? 0.2 * std::cos(k + 3 * i + j) : small);
            }
        // The record is sized before it is filled: 4 words, 300 coefficients and 5 more, 309 in
        // all, the same layout as for the sheet above with a single patch.
        records.emplace_back(size_t(4 + 3 * order * order + 5));
        fill_surface_patch_record(1, 1, order, order, coefficients.data(), records.back().data());
    }
    for (auto _ : state) {
        for (std::vector<double> &record : records) {
            double *display = nullptr;
            int words = 0;
            benchmark::DoNotOptimize(compute_surface_display_data(record.data(), &display, &words));
            free(display);
        }
    }
    state.counters["surfaces/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SurfaceDisplayDataOfFittedPatches)->Unit(benchmark::kMillisecond);

void BM_NurbsSurfaceBoxes(benchmark::State &state)
{
    writer_state();
    // A cubic direction with single inner knots needs three more poles than spans, hence 53 for 50
    // spans.
    const int spans = 50, ncols = spans + 3;
    std::vector<double> points, knots, poles, weights, vn;
    std::vector<int> mult;
    for (int r = 0; r < ncols; ++r)
        for (int c = 0; c < ncols; ++c) {
            const double w = 1.0 + 0.25 * ((r + c) % 3);
            // The same poles are kept in two forms, with the weight as a fourth number for
            // create_psurface and with the weights apart for the record call. Both forms must
            // describe one surface, and the coordinates are not multiplied by the weight in
            // either.
            points.insert(points.end(), {5.0 * c, 5.0 * r, std::sin(0.3 * c) * std::cos(0.2 * r), w});
            poles.insert(poles.end(), {5.0 * c, 5.0 * r, std::sin(0.3 * c) * std::cos(0.2 * r)});
            weights.push_back(w);
        }
    // The ends are repeated three times, which gives 3 + 49 + 3 = 55 knots, two more than the
    // poles. The vector vn adds one further knot at each end and has 57, the poles plus degree
    // plus one.
    for (int k = 0; k < 3; ++k) knots.push_back(0);
    for (int k = 1; k < spans; ++k) knots.push_back(k);
    for (int k = 0; k < 3; ++k) knots.push_back(spans);
    vn.push_back(0);
    vn.insert(vn.end(), knots.begin(), knots.end());
    vn.push_back(spans);
    // An entry is made at the last occurrence of each distinct knot and holds the number of knots
    // up to and including it, so these are running totals, not single multiplicities. The list
    // reads 4, 5, 6 and so on to 53, then 57, with 51 entries.
    for (size_t k = 0; k < vn.size(); ++k)
        if (k + 1 == vn.size() || vn[k + 1] != vn[k]) mult.push_back(int(k + 1));
    const double origin[3] = {0, 0, 0};
    Gco_psurface *surface = create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, ncols, ncols, points.data(), 0.0,
                                            knots.data(), knots.data(), origin, 0, 0, 1);
    // The surface is also made available to the writer through its shared state, and has to stay
    // alive for as long as the loop runs.
    catia_writer.current_surface = surface;
    for (auto _ : state) {
        uint8_t *record = nullptr;
        int size = 0;
        benchmark::DoNotOptimize(make_nurbs_surface_data_record(
            ncols, ncols, poles.data(), 1, weights.data(), 3, 3, int(mult.size()), mult.data(), vn.data(), 0, spans,
            int(mult.size()), mult.data(), vn.data(), 0, spans, &size, &record));
        free(record);
    }
    // Cleared before the surface is freed, so the shared state is not left with a pointer to
    // released memory.
    catia_writer.current_surface = nullptr;
    free_psurface(&surface);
    state.counters["evaluations/s"] =
        benchmark::Counter(900.0 * (spans * spans + 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NurbsSurfaceBoxes)->Unit(benchmark::kMillisecond);

void BM_CurveDisplayData(benchmark::State &state)
{
    writer_state();
    const int n = 10000;
    std::vector<double> coefficients;
    for (int s = 0; s < n; ++s) {
        // The four triples of a segment are its coefficients from the constant term up to the
        // cubic one. In x a segment runs from s to s + 1, and the first three y terms are the
        // start of the sine's series around s.
        coefficients.insert(coefficients.end(), {double(s), std::sin(s), 0.0});
        coefficients.insert(coefficients.end(), {1.0, std::cos(s), 0.5});
        coefficients.insert(coefficients.end(), {0.0, -0.5 * std::sin(s), -0.25});
        coefficients.insert(coefficients.end(), {0.0, 0.1, 0.05});
    }
    // A segment takes 16 words, 12 of them coefficients, after 4 words for the record, so 10,000
    // segments need 160,004.
    std::vector<double> record(size_t(4 + n * 16));
    fill_curve_segment_record(1, n, 0.0, 1.0, n, 3, coefficients.data(), record.data());
    for (auto _ : state) {
        double *display = nullptr;
        int count = 0;
        benchmark::DoNotOptimize(compute_curve_display_data(record.data(), &display, &count));
        free(display);
    }
    state.counters["segments/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CurveDisplayData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
