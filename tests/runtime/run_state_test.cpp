// The one reset of a run: every registered layer's reset, lowest layer
// first, each once, whatever order the files registered in.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "runtime/traps.h"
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
    EXPECT_EQ(register_layer_reset(RUN_LAYER_PROGRAM, nullptr), 0);
    calls.clear();
    reset_run_state();
    EXPECT_EQ(calls, "gab");
}

TEST(RunState, ResetPutsTheRuntimeBackToItsStartValues)
{
    rerere_error_flag = 1;
    translator_options.confirm = 7;
    reset_run_state();
    EXPECT_EQ(rerere_error_flag, 0);
    EXPECT_EQ(translator_options.confirm, 0);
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
