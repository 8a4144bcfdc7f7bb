// The one reset of a run: every registered layer's reset, lowest layer
// first, each once, whatever order the files registered in; what a run left
// in the runtime is gone at the next run, and the runtime's environment is
// the one the run found at its start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/containers.h"
#include "runtime/frame.h"
#include "runtime/invariants.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "runtime/text_file.h"
#include "runtime/traps.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

std::string calls;
void reset_program_a(void) { calls += 'a'; }
void reset_program_b(void) { calls += 'b'; }
void reset_gco_like(void) { calls += 'g'; }

}  // namespace

TEST(RunState, ResetsRunInLayerOrderOncePerRoutine)
{
    // Registered out of order, one twice: the program's two run after the
    // lower layer's, in the order they came, and the repeat is not run again.
    ASSERT_GT(register_layer_reset(RUN_LAYER_PROGRAM, reset_program_a), 0);
    ASSERT_GT(register_layer_reset(RUN_LAYER_GCO, reset_gco_like), 0);
    ASSERT_GT(register_layer_reset(RUN_LAYER_PROGRAM, reset_program_b), 0);
    ASSERT_GT(register_layer_reset(RUN_LAYER_PROGRAM, reset_program_a), 0);
    // A null routine is the caller's mistake: a Debug or sanitizer build stops there, another refuses it.
    if (invariants_stop)
        EXPECT_DEATH((void)register_layer_reset(RUN_LAYER_PROGRAM, nullptr), "run_state\\.cpp:[0-9]+: broken invariant");
    else
        EXPECT_EQ(register_layer_reset(RUN_LAYER_PROGRAM, nullptr), 0);
    calls.clear();
    reset_run_state();
    EXPECT_EQ(calls, "gab");
}

// Each runtime value a run can leave behind, how a run leaves it, and
// whether it is back at the value a fresh process starts with.
TEST(RunState, ResetPutsTheRuntimeBackToItsStartValues)
{
    Generic_String_List words("a b");
    struct Case {
        const char *value;
        std::function<void()> leave;
        std::function<bool()> at_start;
    };
    const Case cases[] = {
        {"an option", [] { translator_options.confirm = 7; }, [] { return translator_options.confirm == 0; }},
        {"an owned option string", [] { translator_options.search_path = static_cast<char *>(std::calloc(8, 1)); },
         [] { return translator_options.search_path == nullptr; }},
        {"a progress switch", [] { gco_progress_globals.progress_xml = 1; },
         [] { return gco_progress_globals.progress_xml == 0; }},
        {"the progress path", [] { std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", "/x/first.log"); },
         [] { return progress_file_path[0] == '\0'; }},
        {"the progress bar", [] { progress_bar_state = 1; }, [] { return progress_bar_state == 0; }},
        {"the error flag", [] { rerere_error_flag = 1; }, [] { return rerere_error_flag == 0; }},
        {"the warning flag", [] { rerere_warning_flag = 1; }, [] { return rerere_warning_flag == 0; }},
        {"the program identity",
         [] {
             std::snprintf(program_code, sizeof program_code, "%s", "2700011vr0");
             std::snprintf(source_id_label, sizeof source_id_label, "%s", "RERERE id");
             program_name = "morvelt";
         },
         [] { return !program_code[0] && !source_id_label[0] && std::strcmp(program_name, "") == 0; }},
        {"the file rule codes", [] { set_run_file_codes(65, 65); },
         [] { return run_file_codes.progress_conflict == EXIT_USAGE &&
                     run_file_codes.progress_failed == EXIT_OUTPUT_NOT_CREATABLE; }},
        {"the entity mask", [] { entmask[MASK_DRAFT] = 2; }, [] { return entmask[MASK_DRAFT] == 0; }},
        {"the layer mask", [] { laymask[LAYMASK_SIZE - 1] = MASK_ON; },
         [] { return laymask[LAYMASK_SIZE - 1] == MASK_OFF; }},
        {"the no-show mask", [] { noshow_mask = -5; }, [] { return noshow_mask == 0; }},
        {"the draft name", [] { std::snprintf(draft_name, DRAFT_NAME_SIZE, "%s", "DRAFT1"); },
         [] { return draft_name[0] == '\0'; }},
        // The joined text is the run's to free; the leak checker of the
        // sanitizer build sees one that the reset forgets.
        {"a joined text", [&] { words.join(","); }, [] { return true; }},
    };
    reset_run_state();
    for (const Case &c : cases) c.leave();
    reset_run_state();
    for (const Case &c : cases) EXPECT_TRUE(c.at_start()) << c.value;
}

// The runtime takes its environment at the start of a run: a variable set
// in mid-run counts from the next run on, and one removed in mid-run still
// counts until then.
TEST(RunState, RuntimeEnvironmentIsTakenAtTheStartOfTheRun)
{
    Scratch_dir dir("run_state_environment");
    std::filesystem::create_directories(dir.file("env"));
    std::filesystem::create_directories(dir.file("home"));
    write_file(dir.file("env/ks_cfile.zz"), "from_env\n");
    write_file(dir.file("home/ks_cfile.zz"), "from_home\n");
    const std::string confirm = dir.file("_ps");

    // What a step of the run takes from its variable.
    const auto progress_path = [] {
        std::snprintf(program_code, sizeof program_code, "%s", "2700011vr0");
        set_progress_file_name();
        return std::string(progress_file_path);
    };
    const auto switch_of = [](int Gco_progress_globals::*field) {
        return [field] {
            set_core_option_defaults();
            read_progress_environment();
            return std::to_string(gco_progress_globals.*field);
        };
    };
    const auto config_words = [] {
        int count = 0;
        char **words = nullptr;
        if (process_config_file(nullptr, "zz", 0, &count, &words) != 0) return std::string("refused");
        const std::string first = count > 0 ? words[0] : "";
        free_config_words(count, words);
        return first;
    };
    const auto confirm_text = [&confirm] {
        write_file(confirm, "old\n");
        FILE *file = nullptr;
        if (open_text_file(confirm.c_str(), &file) != 0) return std::string("refused");
        write_text_line(file, "new");
        close_text_file(file);
        return read_file(confirm);
    };

    struct Case {
        const char *name;
        std::string value;
        std::function<std::string()> observe;
    };
    const Case cases[] = {
        {"KSC_PROG_FILE", dir.file("named.log"), progress_path},
        {"KSC_TEMP_DIR", dir.path, progress_path},
        {"TEMP", dir.path, progress_path},
        {"TMP", dir.path, progress_path},
        {"KS_PROGRESS", "NONE", switch_of(&Gco_progress_globals::header)},
        {"KS_PROGRESS_MESSAGE_DEBUG", "ON", switch_of(&Gco_progress_globals::debug)},
        {"KS_SCREEN_PRINT", "OFF", switch_of(&Gco_progress_globals::screen_print)},
        {"KS_PROGRESS_XML", "ON", switch_of(&Gco_progress_globals::progress_xml)},
        {"KS_CFILE", dir.file("env"), config_words},
        {"HOME", dir.file("home"), config_words},
        {"KS_APPEND_TO_CONFIRM_FILE", "", confirm_text},
    };
    // Every variable of the cases unset around them.
    std::vector<std::unique_ptr<Scoped_env>> cleared;
    for (const Case &c : cases) cleared.push_back(std::make_unique<Scoped_env>(c.name, nullptr));

    for (const Case &c : cases) expect_taken_at_run_start(c.name, c.value.c_str(), c.observe);
    reset_run_state();
}

// A run left in mid-work (guards and a recovery frame open, an output on
// the scratch list, a start-up message kept, lines held for the progress
// file): the next run starts as a fresh process would.
class RunStateFixture : public Progress_fixture {};

TEST_F(RunStateFixture, NextRunStartsLikeAFreshProcess)
{
    const std::string output = scratch_file("half.model");
    write_file(output, "half");
    open_progress("first.log", false);
    print_progress_info("held line\n");
    push_signal_guard();
    push_signal_recovery("MODEL");
    set_signal_output_path(output.c_str());
    EXPECT_EQ(end_progress_file(0), 0);
    print_option_warning("kept for the next progress file\n");

    reset_run_state();
    set_default_switches();
    EXPECT_EQ(signal_guard_depth(), 0);
    // The output is off the scratch list: an interrupt now leaves it.
    plat_remove_scratch_paths_now();
    EXPECT_EQ(read_file(output), "half");
    // The earlier run's message does not reach the next run's file.
    open_progress("second.log", false);
    print_progress_info("second run\n");
    EXPECT_EQ(end_progress_file(0), 0);
    EXPECT_EQ(read_file(scratch_file("second.log")), "second run\n");
    EXPECT_EQ(read_file(scratch_file("first.log")), "held line\n");
}
