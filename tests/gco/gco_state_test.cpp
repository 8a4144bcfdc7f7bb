// The entity library keeps nothing from one run to the next: the start of a
// run releases what the last one left (its removal log, an allocation switch
// it armed) and reads the environment afresh.
#include "gco/gco.h"
#include "runtime/run_state.h"
#include "tests/support/block_builder.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(GcoRunState, NextRunStartsWithoutTheLastRunsLogOrSwitch)
{
    reset_run_state();
    create_removed_entity_log();
    ASSERT_NE(gco_state.removed_entity_log, nullptr);
    Gco_removed_entity_node *n = new_removed_entity_node(1, 2, 3, 24);
    ASSERT_NE(n, nullptr);
    gco_state.removed_entity_log->head = gco_state.removed_entity_log->tail = n;
    gco_alloc_fail_countdown = 1;  // armed, and the run ended before it fired

    reset_run_state();  // the log and its node are released (the leak check sees it)
    EXPECT_EQ(gco_state.removed_entity_log, nullptr);
    create_removed_entity_log();
    EXPECT_NE(gco_state.removed_entity_log, nullptr);
    EXPECT_EQ(gco_state.repair_status, 0);
    reset_run_state();
}

TEST(GcoRunState, BlockKeepingIsReadAtTheStartOfTheRun)
{
    for (const char *value : {"1", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(value ? value : "unset");
        {
            Scoped_env env("KS_DONT_FREE_BLOCK", value);
            reset_run_state();
        }
        // Changed within the run: not seen.
        Scoped_env later("KS_DONT_FREE_BLOCK", value ? nullptr : "1");
        Test_block b;
        add_point(b, 1, 1, 1);
        const GCO_block_struct before = b.block;
        EXPECT_EQ(free_gco_block(&b.block), 0);
        EXPECT_EQ(b.block.num_ents, value ? before.num_ents : 0);
        EXPECT_EQ(b.block.gco_data != nullptr, value != nullptr);
    }
    reset_run_state();
}

}  // namespace
