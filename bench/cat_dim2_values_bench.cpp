// Dimension annotations with their texts: builder models of 1,000
// annotations of 5 texts and of 40 texts (ANSI, so every line is masked by
// the texts) read whole, with the time and the sub-record copies per
// annotation; the cost of an annotation of 40 texts should stay within a
// small multiple of one of 5, as the text list and the frame of its layout
// are made once per annotation. Also the formatting of numbers and angles
// and the reduction of a fraction with a denominator of 10^9.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "bench/cat_bench_model.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_dim2_value_text.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "tests/support/cat_annotation_builder.h"
#include "tests/support/cat_dim2_builder_values.h"

namespace {

constexpr int ANNOTATIONS = 1000;
constexpr double PI_V4 = 3.141592654;

// 5 texts: a fraction (whole part, numerator, denominator), prefix, suffix.
// 40 texts: an angle and its dual in degrees, minutes and fraction seconds
// (8 pieces each), four tolerances of 4 pieces, and 8 text items.
Cat_dim2_def annotation(int texts)
{
    Cat_dim2_dimension d;
    d.def.subtype = 2;
    d.def.standard = 2;
    d.def.text_scale = 3.5;
    d.def.texts = {{"M", 1, 1, 1, 10, 0}, {"X", 1, 1, 1, 11, 0}};
    d.lines.p2 = {20, 0};
    d.lines.secondary = 3;
    d.lines.origin1 = {0, -10};
    d.lines.origin2 = {20, -10};
    d.lines.symbols = {{257}, {258}};
    Cat_dim2_text_params p;
    p.standard = 2;
    if (texts == 5) {
        d.def.kind = 1;
        d.values.values = {{3.5, 2, 1, 1, 2, 0}};
    } else {
        d.def.kind = 3;
        p.kind = 3;
        p.dual = true;
        const double angle = 10.5105 * PI_V4 / 180, tolerance = 0.5 * PI_V4 / 180;
        d.values.values = {{angle, 4, 1, 6, 2, 0}, {angle, 4, 1, 6, 2, 0}};
        d.values.tolerances = {{1, 1, tolerance}, {1, 2, -tolerance}, {2, 1, tolerance}, {2, 2, -tolerance}};
        for (int code : {3, 4, 6, 14, 15, 17}) d.def.texts.push_back({"AB", 1, 1, 1, code, 0});
    }
    cat_dim2_put_text_params(d.areas, p);
    return cat_dim2_dimension_def(d, 0);
}

const std::string &model_path(int texts)
{
    static std::map<int, std::string> paths;
    std::string &path = paths[texts];
    if (path.empty()) {
        char buffer[4096];
        const std::string name = "ks_bench_dim2_values_" + std::to_string(texts) + ".model";
        plat_path_join(buffer, sizeof buffer, plat_temp_dir(), name.c_str());
        path = buffer;
        const std::vector<Cat_dim2_def> all(ANNOTATIONS, annotation(texts));
        cat_write_bytes(path, cat_model_file_bytes({cat_dim2_model(0, all)}));
    }
    return path;
}

void BM_dim2_annotations(benchmark::State &state)
{
    const int texts = static_cast<int>(state.range(0));
    const std::string &path = model_path(texts);
    set_core_option_defaults();
    set_morvelt_option_defaults();
    install_cat_mask_hooks();
    long long fetches = 0;
    for (auto _ : state) {
        const long long before = dim2_subrecord_fetches();
        const int entities = read_bench_drawing_model(path);
        fetches = dim2_subrecord_fetches() - before;
        if (entities < 0) {
            state.SkipWithError("model not opened");
            break;
        }
        state.counters["entities"] = entities;
    }
    state.counters["fetches_per_annotation"] = static_cast<double>(fetches) / ANNOTATIONS;
    state.SetItemsProcessed(state.iterations() * ANNOTATIONS);
}
BENCHMARK(BM_dim2_annotations)->Arg(5)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_dim2_format(benchmark::State &state)
{
    set_core_option_defaults();
    const bool angles = state.range(0) != 0;
    for (auto _ : state) {
        for (int k = 0; k < 1000000; ++k) {
            int n = 0, pieces[DIM2_ANGLE_PIECES];
            char *text = nullptr;
            const double x = 0.001 * k;
            if (angles) util_dim_format_angle(x * PI_V4 / 180, 6, 1, 0.1, 1, &n, pieces, &text);
            else util_dim_format_number(x, 1, k % 2 ? 1 : 2, k % 2 ? 0.01 : 16, 1, &n, pieces, &text);
            benchmark::DoNotOptimize(text);
            std::free(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_dim2_format)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_dim2_reduce_fraction(benchmark::State &state)
{
    for (auto _ : state) {
        double n = 999999937, d = 1e9;   // a prime numerator: nothing to take out
        util_dim_reduce_fraction(&n, &d);
        benchmark::DoNotOptimize(n);
        double a = 123456789 * 8.0, b = 1e9;
        util_dim_reduce_fraction(&a, &b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_dim2_reduce_fraction);

}  // namespace

BENCHMARK_MAIN();
