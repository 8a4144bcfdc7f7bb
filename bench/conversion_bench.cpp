// A whole conversion as a user runs it: morvelt on a CATIA V4 model of
// points and lines (half each) made by the tests' model builder, at 10,000
// and 200,000 entities, against cat of the same file in the same run (page
// cache warm). Reports microseconds per entity (elapsed, and processor
// time, the firmer figure on a shared machine), the run's time as a
// multiple of reading the file, page faults per entity, and the conversion's
// own peak memory per byte of input. The model is written by a process of
// its own: a run started from this process would count this process's peak
// as part of its own.
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

double run_seconds(const char *const *argv)
{
    const auto start = std::chrono::steady_clock::now();
    int exit_code = -1;
    if (plat_run_process(argv, "/dev/null", "/dev/null", &exit_code) != 0 || exit_code != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_conversion(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    char model[4096], output[4096], progress[4096];
    plat_path_join(model, sizeof model, plat_temp_dir(), "ks_bench_conversion.model");
    plat_path_join(output, sizeof output, plat_temp_dir(), "ks_bench_conversion.sea");
    plat_path_join(progress, sizeof progress, plat_temp_dir(), "ks_bench_conversion.log");
    const std::string count_text = std::to_string(count);
    const char *make[] = {KS_MODEL_MAKER_PATH, count_text.c_str(), model, nullptr};
    const long long input_bytes = run_seconds(make) < 0 ? -1 : plat_file_size(model);
    if (input_bytes <= 0) {
        state.SkipWithError("the model could not be written");
        return;
    }
    const char *convert[] = {KS_MORVELT_PATH, "-i", model, "-o", output, "-l", progress, nullptr};
    const char *read[] = {"/bin/cat", model, nullptr};
    run_seconds(read);   // the page cache holds the file from here on
    double convert_total = 0.0, read_total = 0.0, cpu_total = 0.0;
    long faults_total = 0;
    long peak_kb = 0;
    for (auto _ : state) {
        plat_remove_file(output);
        const double r = run_seconds(read);
        const double cpu_before = plat_children_cpu_seconds();
        const long faults_before = plat_children_minor_faults();
        const double c = run_seconds(convert);
        if (plat_last_child_peak_memory_kb() > peak_kb) peak_kb = plat_last_child_peak_memory_kb();
        if (r < 0 || c < 0) {
            state.SkipWithError("a run failed");
            break;
        }
        read_total += r;
        convert_total += c;
        cpu_total += plat_children_cpu_seconds() - cpu_before;
        faults_total += plat_children_minor_faults() - faults_before;
        state.SetIterationTime(c);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["us_per_entity"] = 1e6 * convert_total / runs / count;
    state.counters["cpu_us_per_entity"] = 1e6 * cpu_total / runs / count;
    state.counters["faults_per_entity"] = static_cast<double>(faults_total) / runs / count;
    state.counters["times_read"] = read_total > 0 ? convert_total / read_total : 0.0;
    state.counters["read_ms"] = 1e3 * read_total / runs;
    state.counters["peak_bytes_per_input_byte"] =
        1024.0 * static_cast<double>(peak_kb) / static_cast<double>(input_bytes);
    plat_remove_file(model);
    plat_remove_file(output);
    plat_remove_file(progress);
}

}  // namespace

BENCHMARK(BM_conversion)->Arg(10000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
