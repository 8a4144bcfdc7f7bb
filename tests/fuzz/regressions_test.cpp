// Every input under fuzz/regressions/ once made a reader fault. Each is
// replayed twice: through the harness of the folder's fuzz target (compiled
// into this test without libFuzzer, under a name of its own), which reaches
// the layer's queries that no program run makes, and through the program
// that reads such files, whose exit code must be the one the table gives.
// A sanitizer report ends the test binary, so it fails the suite; a replay
// must also end within a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/platform.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

extern "C" int replay_cat_model(const uint8_t *data, size_t size);
extern "C" int replay_cat_assembly(const uint8_t *data, size_t size);
extern "C" int replay_rerere_read(const uint8_t *data, size_t size);

namespace {

// What an input of a folder is: its harness, and the program run (its
// arguments after the input; "OUT" and "LOG" stand for the scratch paths).
struct Regression_folder {
    const char *folder;
    int (*harness)(const uint8_t *, size_t);
    const char *program;
    std::vector<std::string> arguments;
    const char *scratch_kinds[2];  // the harness's scratch files, removed after
};

const Regression_folder REGRESSION_FOLDERS[] = {
    // cont maps edge uv curves onto their knots, where a damaged uv value
    // once became an index.
    {"cat_model", replay_cat_model, "morvelt", {"-o", "OUT", "-l", "LOG", "cont"}, {"model", "progress"}},
    {"cat_assembly", replay_cat_assembly, "morvelt", {"-o", "OUT", "-l", "LOG"}, {"asm", "progress"}},
    {"rerere_read", replay_rerere_read, "danisk", {"-o", "OUT", "-t", "T", "-l", "LOG"}, {nullptr, nullptr}},
};

// The exit code each input gives its program.
const std::map<std::string, int> REGRESSION_EXIT_CODES = {
    {"cat_model/isolate_names_no_fsol.model", 0},
    {"cat_model/limit_walk_past_table.model", 67},
    {"cat_model/looping_boundary_lists.model", 0},
    {"cat_model/macro_in_smart_solid.model", 0},
    {"cat_model/misc_head_beyond_addresses.model", 0},
    {"cat_model/uv_beyond_int_face_edge.model", 0},
    {"cat_model/unclosed_face_edge_curves.model", 0},
    {"cat_model/looping_skin_boundary.model", 67},
    {"cat_assembly/damaged_keyword.asm", 67},
    {"rerere_read/attribute_id_beyond_int.sea", 66},
    {"rerere_read/shell_curve_join_uv_ends.sea", 0},
    {"rerere_read/surface_coefficient_1e20.sea", 67},
    {"rerere_read/surface_coefficient_nan.sea", 13},
};

constexpr double REPLAY_SECONDS = 10.0;

std::string regressions_root() { return std::string(KS_SOURCE_DIR) + "/fuzz/regressions"; }

std::vector<std::string> inputs_of(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(regressions_root() + "/" + folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Fuzz_regressions, EveryFolderAndInputHasItsReplay)
{
    std::vector<std::string> folders;
    for (const auto &entry : std::filesystem::directory_iterator(regressions_root()))
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    for (const std::string &folder : folders) {
        const bool known = std::any_of(std::begin(REGRESSION_FOLDERS), std::end(REGRESSION_FOLDERS),
                                       [&](const Regression_folder &f) { return folder == f.folder; });
        EXPECT_TRUE(known) << "no replay for fuzz/regressions/" << folder;
        for (const std::string &name : inputs_of(folder))
            EXPECT_EQ(REGRESSION_EXIT_CODES.count(folder + "/" + name), 1u) << "no exit code for " << folder << "/" << name;
    }
    for (const auto &[key, code] : REGRESSION_EXIT_CODES)
        EXPECT_TRUE(std::filesystem::is_regular_file(regressions_root() + "/" + key)) << key << " is missing";
}

TEST(Fuzz_regressions, HarnessesReplayEveryInputWithoutAFault)
{
    for (const Regression_folder &f : REGRESSION_FOLDERS) {
        for (const std::string &name : inputs_of(f.folder)) {
            SCOPED_TRACE(std::string(f.folder) + "/" + name);
            const std::string bytes = read_file(regressions_root() + "/" + f.folder + "/" + name);
            ASSERT_FALSE(bytes.empty());
            const auto start = std::chrono::steady_clock::now();
            f.harness(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
            EXPECT_LT(seconds_since(start), REPLAY_SECONDS);
        }
        for (const char *kind : f.scratch_kinds)
            if (kind) plat_remove_file(fuzz_scratch_path(f.folder, kind).c_str());
    }
}

TEST(Fuzz_regressions, ProgramsEndEveryInputWithItsExitCode)
{
    Scratch_dir dir("fuzz_regressions");
    for (const Regression_folder &f : REGRESSION_FOLDERS) {
        for (const std::string &name : inputs_of(f.folder)) {
            const std::string key = std::string(f.folder) + "/" + name;
            SCOPED_TRACE(key);
            const auto expected = REGRESSION_EXIT_CODES.find(key);
            ASSERT_NE(expected, REGRESSION_EXIT_CODES.end());
            const std::string output = dir.file("out"), log = dir.file("p.log");
            plat_remove_file(output.c_str());
            plat_remove_file(log.c_str());
            std::vector<std::string> args{"-i", regressions_root() + "/" + key};
            for (const std::string &a : f.arguments) args.push_back(a == "OUT" ? output : a == "LOG" ? log : a);
            const auto start = std::chrono::steady_clock::now();
            const Program_run run = run_program(f.program, args, dir);
            EXPECT_LT(seconds_since(start), REPLAY_SECONDS);
            EXPECT_EQ(run.exit_code, expected->second) << read_file(log);
            EXPECT_FALSE(contains(run.err, "runtime error") || contains(run.err, "Sanitizer")) << run.err;
        }
    }
}

}  // namespace
