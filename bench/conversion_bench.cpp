// A whole conversion as a user runs it: morvelt on a CATIA V4 model of
// points and lines (half each) made by the tests' model builder, and danisk
// on the RERERE database morvelt makes of it, at 10,000 and 200,000
// entities, each against cat of its own input in the same run (page cache
// warm). Reports microseconds per entity (elapsed, and processor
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

// Runs the conversion argv on the input (count entities) against cat of
// the input, and reports the figures above.
void measure_conversion(benchmark::State &state, const char *const *convert, const char *input, const char *output,
                        int count)
{
    const long long input_bytes = plat_file_size(input);
    const char *read[] = {"/bin/cat", input, nullptr};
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
}

// The points and lines model of count entities written to model; false
// when it could not be.
bool make_model(int count, const char *model)
{
    const std::string count_text = std::to_string(count);
    const char *make[] = {KS_MODEL_MAKER_PATH, count_text.c_str(), model, nullptr};
    return run_seconds(make) >= 0 && plat_file_size(model) > 0;
}

void BM_conversion(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    char model[4096], output[4096], progress[4096];
    plat_path_join(model, sizeof model, plat_temp_dir(), "ks_bench_conversion.model");
    plat_path_join(output, sizeof output, plat_temp_dir(), "ks_bench_conversion.sea");
    plat_path_join(progress, sizeof progress, plat_temp_dir(), "ks_bench_conversion.log");
    if (!make_model(count, model)) {
        state.SkipWithError("the model could not be written");
        return;
    }
    const char *convert[] = {KS_MORVELT_PATH, "-i", model, "-o", output, "-l", progress, nullptr};
    measure_conversion(state, convert, model, output, count);
    plat_remove_file(model);
    plat_remove_file(output);
    plat_remove_file(progress);
}

// danisk on the database morvelt makes of the model: its input is the
// database, and its output a CATIA V4 model again.
void BM_danisk_conversion(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    char model[4096], database[4096], output[4096], progress[4096];
    plat_path_join(model, sizeof model, plat_temp_dir(), "ks_bench_danisk_in.model");
    plat_path_join(database, sizeof database, plat_temp_dir(), "ks_bench_danisk.sea");
    plat_path_join(output, sizeof output, plat_temp_dir(), "ks_bench_danisk_out.model");
    plat_path_join(progress, sizeof progress, plat_temp_dir(), "ks_bench_danisk.log");
    plat_remove_file(database);
    const char *to_database[] = {KS_MORVELT_PATH, "-i", model, "-o", database, "-l", progress, nullptr};
    const bool made = make_model(count, model) && run_seconds(to_database) >= 0 && plat_file_size(database) > 0;
    plat_remove_file(model);
    if (!made) {
        state.SkipWithError("the database could not be written");
        return;
    }
    const char *convert[] = {KS_DANISK_PATH, "-i", database, "-o", output, "-t", "BENCH", "-l", progress, nullptr};
    measure_conversion(state, convert, database, output, count);
    plat_remove_file(database);
    plat_remove_file(output);
    plat_remove_file(progress);
}

}  // namespace

BENCHMARK(BM_conversion)->Arg(10000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_danisk_conversion)->Arg(10000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
