// fuzz/regressions/<target>/ holds the seeds of the harness fuzz_<target>
// or <target>_fuzz (files seed_*), which the test command replays through
// the harness, and every input that once made a reader fault. Each of those
// is replayed twice: through the harness of the folder's fuzz target (compiled
// into this test without libFuzzer, under a name of its own), which reaches
// the layer's queries that no program run makes, and through the program
// that reads such files, whose exit code must be the one the table gives.
// A sanitizer report ends the test binary, so it fails the suite; a replay
// must also end in a time that only an intact input of its size would take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/platform.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

extern "C" int replay_cat_model(const uint8_t *data, size_t size);
extern "C" int replay_cat_assembly(const uint8_t *data, size_t size);
extern "C" int replay_rerere_read(const uint8_t *data, size_t size);
extern "C" int replay_vinscar_convert(const uint8_t *data, size_t size);

namespace {

// What an input of a folder is: its harness, and the program run (its
// arguments; "IN", "OUT" and "LOG" stand for the input and the scratch
// paths).
struct Regression_folder {
    const char *folder;
    int (*harness)(const uint8_t *, size_t);
    const char *program;
    std::vector<std::string> arguments;
    const char *scratch_kinds[3];  // the harness's scratch files, removed after
};

const Regression_folder REGRESSION_FOLDERS[] = {
    // cont maps edge uv curves onto their knots, where a damaged uv value
    // once became an index.
    {"cat_model", replay_cat_model, "morvelt", {"-i", "IN", "-o", "OUT", "-l", "LOG", "cont"}, {"model", "progress"}},
    {"cat_assembly", replay_cat_assembly, "morvelt", {"-i", "IN", "-o", "OUT", "-l", "LOG"}, {"asm", "progress"}},
    {"rerere_read", replay_rerere_read, "danisk", {"-i", "IN", "-o", "OUT", "-t", "T", "-l", "LOG"}, {}},
    {"vinscar_convert", replay_vinscar_convert, "vinscar", {"IN", "OUT", "progress_file", "LOG"},
     {"gco", "sea", "progress"}},
};

// Every input with the exit code it gives its program: 67 nothing could be
// translated or written (a refused element, components that are not there),
// 66 read errors reported, 13 a database the loader refuses; vinscar's 1 a
// RERERE written with errors.
struct Regression_input {
    const char *folder;
    const char *name;
    int exit_code;
};

const Regression_input REGRESSION_INPUTS[] = {
    {"cat_model", "isolate_names_no_fsol.model", 0},
    {"cat_model", "limit_walk_past_table.model", 67},
    {"cat_model", "looping_boundary_lists.model", 0},
    {"cat_model", "looping_skin_boundary.model", 67},
    {"cat_model", "macro_in_smart_solid.model", 0},
    {"cat_model", "misc_head_beyond_addresses.model", 0},
    {"cat_model", "unclosed_face_edge_curves.model", 0},
    {"cat_model", "uv_beyond_int_face_edge.model", 0},
    // A flipped bit of a DATA pointer makes the walk skip five elements: a
    // warning and read errors, but no error code.
    {"cat_model", "unreached_index_entries.model", 0},
    {"cat_assembly", "damaged_keyword.asm", 67},
    {"rerere_read", "attribute_id_beyond_int.sea", 66},
    {"rerere_read", "shell_curve_join_uv_ends.sea", 0},
    {"rerere_read", "surface_coefficient_1e20.sea", 67},
    {"rerere_read", "surface_coefficient_nan.sea", 13},
    // A cube's viewer file with damaged doubles (finite, far out of scale)
    // that the write leg's face repair turns into a NaN parameter of a knot
    // search.
    {"vinscar_convert", "nan_knot_search.gco", 1},
    {"vinscar_convert", "nan_knot_search_2.gco", 1},
    // A cube's viewer file with one double far out of scale: the seam split's
    // growth estimate of a face runs past what an int holds.
    {"vinscar_convert", "seam_growth_overflow.gco", 1},
};

// The input's path in test names and messages.
void PrintTo(const Regression_input &r, std::ostream *os) { *os << r.folder << "/" << r.name; }

// A replay takes a few seconds under the sanitizers; the bound catches a
// walk that goes round a damaged list (minutes) with room for a busy machine.
constexpr double REPLAY_SECONDS = 30.0;

std::string regressions_root() { return std::string(KS_SOURCE_DIR) + "/fuzz/regressions"; }

std::vector<std::string> entries_of(const std::string &folder, bool folders)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (folders ? entry.is_directory() : entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const Regression_folder *folder_of(const std::string &name)
{
    for (const Regression_folder &f : REGRESSION_FOLDERS)
        if (name == f.folder) return &f;
    return nullptr;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool is_seed(const std::string &name) { return name.rfind("seed_", 0) == 0; }

// A folder without a replay here holds seeds only: an input that found a
// fault is also run through its program.
TEST(Fuzz_regressions, EveryFolderAndInputHasItsReplay)
{
    for (const std::string &folder : entries_of(regressions_root(), true)) {
        for (const std::string &name : entries_of(regressions_root() + "/" + folder, false)) {
            if (is_seed(name)) continue;
            EXPECT_NE(folder_of(folder), nullptr) << "no replay for fuzz/regressions/" << folder << "/" << name;
            const bool listed = std::any_of(std::begin(REGRESSION_INPUTS), std::end(REGRESSION_INPUTS),
                                            [&](const Regression_input &r) { return folder == r.folder && name == r.name; });
            EXPECT_TRUE(listed) << "no exit code for " << folder << "/" << name;
        }
    }
}

// The harnesses of fuzz/CMakeLists.txt (targets fuzz_<name> or <name>_fuzz),
// each by the name of its folder.
std::vector<std::string> harness_folders()
{
    const std::string text = read_file(std::string(KS_SOURCE_DIR) + "/fuzz/CMakeLists.txt");
    std::vector<std::string> folders;
    for (const char *command : {"add_executable(", "ks_fuzz_target("}) {
        for (size_t at = text.find(command); at != std::string::npos; at = text.find(command, at + 1)) {
            if (at > 0 && text[at - 1] != '\n' && text[at - 1] != ' ') continue;
            const size_t from = at + std::char_traits<char>::length(command);
            const std::string target = text.substr(from, text.find_first_of(" )", from) - from);
            if (target.rfind("fuzz_", 0) == 0) folders.push_back(target.substr(5));
            else if (target.size() > 5 && target.compare(target.size() - 5, 5, "_fuzz") == 0)
                folders.push_back(target.substr(0, target.size() - 5));
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The test command runs each harness once over the inputs of its folder:
// a harness without any is built but never run.
TEST(Fuzz_regressions, EveryHarnessHasInputsToReplay)
{
    const std::vector<std::string> folders = harness_folders();
    EXPECT_GE(folders.size(), 14u);
    for (const std::string &folder : folders) {
        const std::string path = regressions_root() + "/" + folder;
        EXPECT_TRUE(std::filesystem::is_directory(path) && !entries_of(path, false).empty())
            << "no inputs for the harness of fuzz/regressions/" << folder;
    }
}

class Fuzz_regression : public testing::TestWithParam<Regression_input> {};

TEST_P(Fuzz_regression, Replays)
{
    const Regression_input &input = GetParam();
    const Regression_folder *f = folder_of(input.folder);
    ASSERT_NE(f, nullptr);
    const std::string path = regressions_root() + "/" + input.folder + "/" + input.name;
    const std::string bytes = read_file(path);
    ASSERT_FALSE(bytes.empty()) << path;

    auto start = std::chrono::steady_clock::now();
    f->harness(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    EXPECT_LT(seconds_since(start), REPLAY_SECONDS) << "harness";
    for (const char *kind : f->scratch_kinds)
        if (kind) plat_remove_file(fuzz_scratch_path(f->folder, kind).c_str());

    Scratch_dir dir(std::string("fuzz_") + input.folder);
    const std::string output = dir.file("out"), log = dir.file("p.log");
    std::vector<std::string> args;
    for (const std::string &a : f->arguments)
        args.push_back(a == "IN" ? path : a == "OUT" ? output : a == "LOG" ? log : a);
    start = std::chrono::steady_clock::now();
    const Program_run run = run_program(f->program, args, dir);
    EXPECT_LT(seconds_since(start), REPLAY_SECONDS) << f->program;
    EXPECT_EQ(run.exit_code, input.exit_code) << read_file(log);
    EXPECT_FALSE(contains(run.err, "runtime error") || contains(run.err, "Sanitizer")) << run.err;
}

std::string regression_test_name(const testing::TestParamInfo<Regression_input> &info)
{
    std::string name = std::string(info.param.folder) + "_" + info.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, Fuzz_regression, testing::ValuesIn(REGRESSION_INPUTS), regression_test_name);

}  // namespace
