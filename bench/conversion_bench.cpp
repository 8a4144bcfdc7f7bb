// Whole conversions as a user runs them, on a CATIA V4 model of points and
// lines (half each) made by the tests' model builder and on the files the
// chain makes of it: morvelt on the model, danisk, pellory and sorbeth on
// the RERERE database morvelt makes, vinscar on the binary viewer file
// pellory makes, haldrin on the CATIA V5 part sorbeth makes, and tolbrek on
// a reference file naming the database as its one part. Sizes 10,000 and
// 200,000 entities; `--million` adds 1,000,000 (some minutes in all). The
// first four also run on models of cubic spline curves (2,000 and 20,000)
// and of bicubic spline surfaces (1,000 and 10,000).
//
// Each run is set against cat of its own input in the same loop (page cache
// warm). Reported: microseconds per entity (elapsed, and processor time, the
// firmer figure on a shared machine, with its system part, the kernel's
// work for the run, most of it the first touch of fresh memory; the
// processor time counts every process the run started), the run's time as a
// multiple of reading the file, page faults per entity, nanoseconds of
// processor time per input byte, and the run's own peak memory per byte of
// input. At the end a table sets the time per entity at the largest size of
// each benchmark against the size before it (1,000,000 against 200,000
// with `--million`): a program whose work grows with the model alone shows
// 1.00. Inputs are written by processes of their own, once per size: a run
// started from this process would count this process's peak as part of its
// own. A program whose input could not be made (sorbeth's part for haldrin)
// is skipped alone. KS_BENCH_PROGRAMS names a folder to take the seven
// programs from instead of this build's (another build's, to set two builds
// side by side); the inputs are made by this build's.
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

double run_seconds(const char *const *argv)
{
    const auto start = std::chrono::steady_clock::now();
    int exit_code = -1;
    if (plat_run_process(argv, "/dev/null", "/dev/null", &exit_code) != 0 || exit_code != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string in_folder(const std::string &folder, const char *name)
{
    char path[4096];
    plat_path_join(path, sizeof path, folder.c_str(), name);
    return path;
}

// The program of this build at built, or the one of that name in the
// folder KS_BENCH_PROGRAMS names.
const char *program_path(const char *built)
{
    static std::map<std::string, std::string> paths;
    const char *folder = std::getenv("KS_BENCH_PROGRAMS");
    if (folder == nullptr || *folder == '\0') return built;
    std::string &path = paths[built];
    if (path.empty()) {
        const char *slash = std::strrchr(built, '/');
        path = in_folder(folder, slash != nullptr ? slash + 1 : built);
    }
    return path.c_str();
}

// The kinds of model the maker writes (its third word).
enum class Model { points_lines, splines, surfaces };
const char *const model_words[] = {"points_lines", "splines", "surfaces"};

// The files of one model and size, made once and removed when the
// benchmarks end.
struct Inputs {
    std::string folder;
    std::string model;      // CATIA V4 model (morvelt's input)
    std::string database;   // RERERE (danisk's, pellory's, sorbeth's input)
    std::string viewer;     // binary viewer file (vinscar's input)
    std::string part;       // CATIA V5 stand-in part (haldrin's input)
    std::string reference;  // reference file naming the database as part.icem (tolbrek's input)
    std::string mask;       // morvelt's mask file turning spline curves and surfaces on
    bool made = false;      // the model, the database and the viewer file
    bool part_made = false;
    bool reference_made = false;
};

std::map<std::pair<Model, int>, Inputs> &inputs_by_model()
{
    static std::map<std::pair<Model, int>, Inputs> inputs;
    return inputs;
}

bool write_text(const std::string &path, const std::string &text)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The inputs for count entities of the model; a flag is false where its
// files could not be written.
const Inputs &inputs_for(Model model, int count)
{
    Inputs &in = inputs_by_model()[{model, count}];
    if (!in.folder.empty()) return in;
    const std::string count_text = std::to_string(count);
    const char *word = model_words[static_cast<int>(model)];
    in.folder = in_folder(plat_temp_dir(), ("ks_bench_conversion_" + std::string(word) + "_" + count_text).c_str());
    plat_remove_tree(in.folder.c_str());
    if (plat_make_directory(in.folder.c_str()) != 0) return in;
    in.model = in_folder(in.folder, "model.model");
    in.database = in_folder(in.folder, "part.icem");
    in.viewer = in_folder(in.folder, "model.gco");
    in.part = in_folder(in.folder, "model.CATPart");
    in.reference = in_folder(in.folder, "assembly.rms");
    in.mask = in_folder(in.folder, "nurbs.mask");
    const std::string log = in_folder(in.folder, "make.log");
    const char *make[] = {KS_MODEL_MAKER_PATH, count_text.c_str(), in.model.c_str(), word, nullptr};
    // morvelt reads spline curves and surfaces only when its mask says so.
    const char *database[] = {KS_MORVELT_PATH, "-i",   in.model.c_str(), "-o",   in.database.c_str(), "-l",
                              log.c_str(),     "mask", in.mask.c_str(),  nullptr};
    if (model == Model::points_lines) database[7] = nullptr;
    const char *viewer[] = {KS_PELLORY_PATH, in.database.c_str(), in.viewer.c_str(), "progress_file", log.c_str(),
                            nullptr};
    const char *part[] = {KS_SORBETH_PATH, "-i", in.database.c_str(), "-o", in.part.c_str(), "-l", log.c_str(), nullptr};
    in.made = write_text(in.mask, "ON NCU\nON NSU\n") && run_seconds(make) >= 0 && run_seconds(database) >= 0 &&
              run_seconds(viewer) >= 0;
    in.part_made = in.made && run_seconds(part) >= 0;
    in.reference_made = in.made && write_text(in.reference, "Reference { FilePath { \"part.icem\" } }\n"
                                                            "Variant { Name { \"All\" } Items { } }\n"
                                                            "CurrentVariant { { } }\n");
    return in;
}

// Microseconds per entity of one benchmark at one size, for the table of
// growth at the end.
struct Per_entity {
    double elapsed, cpu, system;
};

std::map<std::string, std::map<int, Per_entity>> &per_entity_by_name()
{
    static std::map<std::string, std::map<int, Per_entity>> results;
    return results;
}

// Runs the conversion argv on the input (count entities) against cat of
// the input, and reports the figures above under name. clear names the
// files and folders a run leaves, removed before each run.
void measure_conversion(benchmark::State &state, const std::string &name, const std::vector<const char *> &convert,
                        const std::string &input, const std::vector<std::string> &clear, int count)
{
    const long long input_bytes = plat_file_size(input.c_str());
    const char *read[] = {"/bin/cat", input.c_str(), nullptr};
    run_seconds(read);   // the page cache holds the file from here on
    double convert_total = 0.0, read_total = 0.0, cpu_total = 0.0, system_total = 0.0;
    long faults_total = 0;
    long peak_kb = 0;
    bool failed = false;
    for (auto _ : state) {
        for (const std::string &path : clear) plat_remove_tree(path.c_str());
        const double r = run_seconds(read);
        const double cpu_before = plat_children_cpu_seconds();
        const double system_before = plat_children_system_seconds();
        const long faults_before = plat_children_minor_faults();
        const double c = run_seconds(convert.data());
        if (plat_last_child_peak_memory_kb() > peak_kb) peak_kb = plat_last_child_peak_memory_kb();
        if (r < 0 || c < 0) {
            state.SkipWithError("a run failed");
            failed = true;
            break;
        }
        read_total += r;
        convert_total += c;
        cpu_total += plat_children_cpu_seconds() - cpu_before;
        system_total += plat_children_system_seconds() - system_before;
        faults_total += plat_children_minor_faults() - faults_before;
        state.SetIterationTime(c);
    }
    for (const std::string &path : clear) plat_remove_tree(path.c_str());
    const double runs = static_cast<double>(state.iterations());
    if (failed || runs <= 0) return;
    const Per_entity figures = {1e6 * convert_total / runs / count, 1e6 * cpu_total / runs / count,
                                1e6 * system_total / runs / count};
    per_entity_by_name()[name][count] = figures;
    state.counters["us_per_entity"] = figures.elapsed;
    state.counters["cpu_us_per_entity"] = figures.cpu;
    state.counters["sys_us_per_entity"] = figures.system;
    state.counters["cpu_ns_per_byte"] = 1e9 * cpu_total / runs / static_cast<double>(input_bytes);
    state.counters["faults_per_entity"] = static_cast<double>(faults_total) / runs / count;
    state.counters["times_read"] = read_total > 0 ? convert_total / read_total : 0.0;
    state.counters["read_ms"] = 1e3 * read_total / runs;
    state.counters["input_MB"] = static_cast<double>(input_bytes) / 1e6;
    state.counters["peak_bytes_per_input_byte"] =
        1024.0 * static_cast<double>(peak_kb) / static_cast<double>(input_bytes);
}

enum class Program { morvelt, danisk, pellory, vinscar, sorbeth, haldrin, tolbrek };

void BM_program(benchmark::State &state, const std::string &name, Program program, Model model)
{
    const int count = static_cast<int>(state.range(0));
    const Inputs &in = inputs_for(model, count);
    const bool made = program == Program::haldrin   ? in.part_made
                      : program == Program::tolbrek ? in.reference_made
                                                    : in.made;
    if (!made) {
        state.SkipWithError("the inputs could not be written");
        return;
    }
    const std::string out = in_folder(in.folder, "out");
    const std::string log = in_folder(in.folder, "run.log");
    std::vector<std::string> clear = {out, log};
    std::vector<const char *> argv;
    std::string input;
    switch (program) {
    case Program::morvelt:
        input = in.model;
        argv = {program_path(KS_MORVELT_PATH), "-i", in.model.c_str(), "-o", out.c_str(), "-l", log.c_str()};
        if (model != Model::points_lines) argv.insert(argv.end(), {"mask", in.mask.c_str()});
        break;
    case Program::danisk:
        input = in.database;
        argv = {program_path(KS_DANISK_PATH), "-i", in.database.c_str(), "-o", out.c_str(), "-t", "BENCH", "-l", log.c_str()};
        break;
    case Program::pellory:
        input = in.database;
        argv = {program_path(KS_PELLORY_PATH), in.database.c_str(), out.c_str(), "progress_file", log.c_str()};
        break;
    case Program::vinscar:
        input = in.viewer;
        argv = {program_path(KS_VINSCAR_PATH), in.viewer.c_str(), out.c_str(), "progress_file", log.c_str()};
        break;
    case Program::sorbeth:
        input = in.database;
        argv = {program_path(KS_SORBETH_PATH), "-i", in.database.c_str(), "-o", out.c_str(), "-l", log.c_str()};
        break;
    case Program::haldrin:
        input = in.part;
        argv = {program_path(KS_HALDRIN_PATH), "-i", in.part.c_str(), "-o", out.c_str(), "-l", log.c_str()};
        break;
    case Program::tolbrek:
        // The part's viewer file and the run's side files lie beside the
        // reference file; a part whose viewer file is newer is not
        // converted again, so they go before each run.
        input = in.database;
        for (const char *side : {"part.icem.vwr", "part.icem.vwr.log", "part.icem.vwr.cmd", "part.icem.vwr_screen.log",
                                 "out.variant_list.txt", "out.snap_shot.xml", "out.missing_files.txt",
                                 "out.processed.csv", "out.v5_run_list.txt", "out.progva.log"})
            clear.push_back(in_folder(in.folder, side));
        argv = {program_path(KS_TOLBREK_PATH), in.reference.c_str(), out.c_str(), "progress_file", log.c_str()};
        break;
    }
    argv.push_back(nullptr);
    measure_conversion(state, name, argv, input, clear, count);
}

// For each benchmark measured at two sizes or more, its time per entity at
// the largest size as a multiple of that at the size before.
void print_growth()
{
    std::printf("\nTime per entity at the largest size against the size before:\n");
    std::printf("%-20s %9s %9s %9s %9s %9s\n", "benchmark", "from", "to", "elapsed", "cpu", "system");
    for (const auto &[name, sizes] : per_entity_by_name()) {
        if (sizes.size() < 2) continue;
        const auto &[to, large] = *sizes.rbegin();
        const auto &[from, small] = *std::next(sizes.rbegin());
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%-20s %9d %9d %9.3f %9.3f %9.3f\n", name.c_str(), from, to, ratio(large.elapsed, small.elapsed),
                    ratio(large.cpu, small.cpu), ratio(large.system, small.system));
    }
}

void remove_inputs()
{
    for (auto &[key, in] : inputs_by_model())
        if (!in.folder.empty()) plat_remove_tree(in.folder.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    // `--million` is this program's own word; the rest go to the library.
    bool million = false;
    std::vector<char *> words;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            million = true;
        else
            words.push_back(argv[i]);
    }
    // tolbrek finds the launcher through KS_INST and polls its runs; no
    // pause between polls, so that the figure is the work's.
    plat_setenv("KS_INST", KS_INST_PATH);
    plat_setenv("KSC_ICEM_REFMAN_SLEEP", "0");
    const std::pair<const char *, Program> programs[] = {
        {"morvelt", Program::morvelt}, {"danisk", Program::danisk},   {"pellory", Program::pellory},
        {"vinscar", Program::vinscar}, {"sorbeth", Program::sorbeth}, {"haldrin", Program::haldrin},
        {"tolbrek", Program::tolbrek}};
    std::vector<int> counts = {10000, 200000};
    if (million) counts.push_back(1000000);
    for (const auto &[name, program] : programs) {
        auto *bench = benchmark::RegisterBenchmark(name, BM_program, std::string(name), program, Model::points_lines);
        for (int count : counts) bench->Arg(count);
        bench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    }
    const struct {
        Model model;
        int small, large;
    } freeform[] = {{Model::splines, 2000, 20000}, {Model::surfaces, 1000, 10000}};
    for (const auto &f : freeform)
        for (const auto &[name, program] : programs) {
            if (program != Program::morvelt && program != Program::danisk && program != Program::pellory &&
                program != Program::vinscar)
                continue;
            const std::string full = std::string(name) + "_" + model_words[static_cast<int>(f.model)];
            benchmark::RegisterBenchmark(full.c_str(), BM_program, full, program, f.model)
                ->Arg(f.small)
                ->Arg(f.large)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
    int word_count = static_cast<int>(words.size());
    benchmark::Initialize(&word_count, words.data());
    if (benchmark::ReportUnrecognizedArguments(word_count, words.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_growth();
    benchmark::Shutdown();
    remove_inputs();
    return 0;
}
