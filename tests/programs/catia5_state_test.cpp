// The CATIA V5 leg's run state and its stand-in library's: what a run leaves
// (the mask file's values, the progress switches, the environment it
// started with) is gone at the start of the next run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catia5/catia5.h"
#include "runtime/masks.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

std::string derived_progress_path(const char *name)
{
    progress_file_path[0] = '\0';
    derive_catia5_progress_path(name, nullptr, ".progyv.log");
    return progress_file_path;
}

}  // namespace

// The progress-name variables count as the run found them at its start: a
// change during the run is seen by the next run only.
TEST(Catia5_state, ProgressNameVariablesAreReadAtTheStartOfARun)
{
    Scoped_env file("KSC_PROG_FILE", nullptr);
    {
        Scoped_env ext("KSC_PROG_EXT", "txt");
        reset_run_state();
        EXPECT_EQ(derived_progress_path("out/a.sea"), "out/a.sea.txt");
    }
    EXPECT_EQ(derived_progress_path("out/a.sea"), "out/a.sea.txt");
    reset_run_state();
    EXPECT_EQ(derived_progress_path("out/a.sea"), "out/a.sea.progyv.log");
    {
        Scoped_env named("KSC_PROG_FILE", "elsewhere.log");
        reset_run_state();
        EXPECT_EQ(derived_progress_path("out/a.sea"), "");
    }
    reset_run_state();
    EXPECT_EQ(derived_progress_path("out/a.sea"), "out/a.sea.progyv.log");
}

// A mask file read in one run leaves nothing for the next.
TEST(Catia5_state, MaskFileValuesEndWithTheRun)
{
    Scratch_dir dir("c5_state");
    const std::string mask = dir.file("m.mask");
    write_file(mask, "ON NOSHOW\n");
    reset_run_state();
    ASSERT_EQ(read_sorbeth_mask_file(mask.c_str()), 0);
    EXPECT_EQ(sorbeth_mask_file_read, 1);
    EXPECT_EQ(sorbeth_noshow, MASK_ON);
    reset_run_state();
    EXPECT_EQ(sorbeth_mask_file_read, 0);
    EXPECT_EQ(sorbeth_noshow, 0);
}

// The stand-in of the CATIA V5 libraries lives in the program's process:
// its knobs count as the run found them at its start, and the progress
// switches handed to it end with the run.
TEST(Catia5_state, StandInKnobsAndSwitchesAreTheRunsOwn)
{
    const auto version = [] {
        char library[16] = "", chars[8] = "", build[24] = "", run[24] = "";
        const int called = KSC_get_CATIA5_version(library, chars, build, run);
        return std::string(library) + "|" + build + "|" + run + "|" + std::to_string(called);
    };
    const auto command = [] {
        char *text = KSC_get_CATIA5_gco_command(1, "", "");
        const std::string shown = text ? text : "none";
        std::free(text);
        return shown;
    };
    struct Case {
        const char *knob;
        const char *value;
        std::string (*observe)(void);
    };
    const Case cases[] = {
        {"KS_CATIA5_VERSION", "27.9", version},
        {"KS_CATIA5_RUN_RELEASE", "", version},
        {"KS_CATIA5_VERSION_CALL", "0", version},
        {"KS_CATIA5_NO_COMMAND", "1", command},
        {"KS_CATIA5_COMMAND_1", "recorder", command},
    };
    std::vector<std::unique_ptr<Scoped_env>> cleared;
    for (const Case &c : cases) cleared.push_back(std::make_unique<Scoped_env>(c.knob, nullptr));
    for (const Case &c : cases) expect_taken_at_run_start(c.knob, c.value, c.observe);

    // The information line in the form the switches ask for: XML while the
    // run handed XML over, text in the next run.
    const auto info_line = [] {
        FILE *file = std::tmpfile();
        KSC_util_sys_v5_info(&file);
        std::rewind(file);
        char line[256] = "";
        while (line[0] == '\0' || line[0] == '\n')
            if (!std::fgets(line, sizeof line, file)) break;
        std::fclose(file);
        return std::string(line);
    };
    KSC_set_gco_progress_globals(1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0);
    EXPECT_EQ(info_line().rfind("<ks_info>", 0), 0u) << info_line();
    reset_run_state();
    EXPECT_EQ(info_line().rfind("<ks_info>", 0), std::string::npos) << info_line();
}
