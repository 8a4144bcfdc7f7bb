// The CATIA V5 leg's run state: what a run leaves (the mask file's values,
// the environment it started with) is gone at the start of the next run.
#include <gtest/gtest.h>

#include <string>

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
