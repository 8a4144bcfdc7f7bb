// tolbrek run twice in one process, as a caller that links it runs it: the
// environment is read at the start of each run, and nothing of the earlier
// run is seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refman/refman.h"
#include "runtime/run_state.h"
#include "tests/support/hook_tables.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

int run_tolbrek_here(std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return refman::tolbrek_main(static_cast<int>(words.size()), argv.data(), fill_test_hook_tables);
}

}  // namespace

TEST(RunState, TolbrekReadsTheInstallationAtTheStartOfEachRun)
{
    Scratch_dir dir("run_state_tolbrek");
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    const std::string in = dir.file("assy.rms"), out = dir.file("assy.vwr");
    write_file(in, "Reference { FilePath { \"part.icem\" } }\n");
    std::string shown;
    {
        Scoped_env inst("KS_INST", dir.path.c_str());
        shown = capture_stdout([&] { EXPECT_EQ(run_tolbrek_here({"tolbrek", in, out}), 15); });
    }
    // An installation without the launcher: it was read.
    EXPECT_NE(shown.find("No TRELMO"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("No KS_INST"), std::string::npos) << shown;

    Scoped_env none("KS_INST", nullptr);
    shown = capture_stdout([&] { EXPECT_EQ(run_tolbrek_here({"tolbrek", in, out}), 15); });
    EXPECT_NE(shown.find("No KS_INST"), std::string::npos) << shown;
    reset_run_state();
}
