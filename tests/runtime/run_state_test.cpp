// The one reset of a run: every registered layer's reset, lowest layer
// first, each once, whatever order the files registered in.
#include <gtest/gtest.h>

#include <string>

#include "runtime/options.h"
#include "runtime/run_state.h"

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
