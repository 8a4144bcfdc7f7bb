// The hook tables: the run's reset empties every table, each program's
// filling routine leaves no entry of a table it links empty, the start check
// ends a run whose table is not filled, and an entry met empty during a run
// is an error that names it rather than a quiet failure.
#include "catia5/catia5.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/hooks.h"
#include "platform/catia5/catia5.h"
#include "programs/danisk/danisk.h"
#include "programs/haldrin/haldrin.h"
#include "programs/morvelt/morvelt.h"
#include "programs/pellory/pellory.h"
#include "programs/sorbeth/sorbeth.h"
#include "programs/tolbrek/tolbrek.h"
#include "programs/vinscar/vinscar.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

struct Program_hooks {
    const char *program;
    void (*fill)(void);
    bool catia4_masks;  // the CATIA V4 read leg's mask readers, not the empty ones
    bool catia5;        // links the CATIA V5 library's document table
};

const Program_hooks program_hooks[] = {
    {"morvelt", fill_morvelt_hook_tables, true, false},
    {"danisk", danisk::fill_hook_tables, false, false},
    {"pellory", pellory::fill_hook_tables, false, false},
    {"vinscar", vinscar::fill_hook_tables, false, false},
    {"tolbrek", tolbrek::fill_hook_tables, false, false},
    {"haldrin", haldrin::fill_hook_tables, false, true},
    {"sorbeth", sorbeth::fill_hook_tables, false, true},
};

TEST(HookTables, ResetEmptiesThemAndEveryProgramFillsEveryTableItLinks)
{
    for (const Program_hooks &p : program_hooks) {
        SCOPED_TRACE(p.program);
        reset_run_state();
        EXPECT_STREQ(empty_mask_reader_hook(), "read_mask_file");
        EXPECT_STREQ(empty_geometry_hook(), "get_comp_crv_length");
        EXPECT_STREQ(empty_catia5_document_hook(), "write_body");
        p.fill();
        EXPECT_EQ(empty_mask_reader_hook(), nullptr);
        EXPECT_EQ(empty_geometry_hook(), nullptr);
        EXPECT_EQ(mask_reader_hooks.read_mask_file != no_mask_readers.read_mask_file, p.catia4_masks);
        if (p.catia5) EXPECT_EQ(empty_catia5_document_hook(), nullptr);
        else EXPECT_STREQ(empty_catia5_document_hook(), "write_body");
    }
    reset_run_state();
}

TEST(HookTables, StartCheckEndsTheRunNamingTheEmptyEntry)
{
    struct Case {
        void (*check)(void);
        const char *message;
    };
    const Case cases[] = {
        {check_mask_reader_hooks, "Error mask reader hook table has no read_mask_file routine"},
        {check_geometry_hooks, "Error geometry hook table has no get_comp_crv_length routine"},
        {check_catia5_document_hooks, "Error CATIA V5 document hook table has no write_body routine"},
    };
    for (const Case &c : cases) {
        reset_run_state();
        // The message goes to the screen; the death test reads stderr.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                c.check();
            },
            ::testing::ExitedWithCode(EXIT_TRANSLATION_FAILED), c.message);
    }
    // One empty entry among filled ones is named as well.
    reset_run_state();
    danisk::fill_hook_tables();
    geometry_hooks.simplify_pcurve_to_line = nullptr;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            check_geometry_hooks();
        },
        ::testing::ExitedWithCode(EXIT_TRANSLATION_FAILED), "geometry hook table has no simplify_pcurve_to_line");
    reset_run_state();
}

class EmptyHookEntry : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        // Every table empty; the error switch back on after the reset.
        reset_run_state();
        set_default_switches();
        open_progress("progress.log", false);
    }
    void TearDown() override
    {
        reset_run_state();
        Progress_fixture::TearDown();
    }
};

TEST_F(EmptyHookEntry, IsAnErrorNamingTheEntryAndTheCallFails)
{
    // The kernel: a composite curve's length is unknown.
    Test_block b;
    const int comp = add_bent_comp_crv(b);
    double length = 0.0;
    EXPECT_EQ(get_curve_length(b.data(), comp, &length), -1);
    // The options core: the mask file cannot be read.
    EXPECT_EQ(init_masks(""), -1);
    // The CATIA V5 library: the document is not written.
    catia5_write_args args;
    int errors = 0;
    const std::string part = scratch_file("part.CATPart");
    EXPECT_EQ(KSC_put_CATIA5_gco_block(progress_file, 0, &args, "R28", 1.0, 0.01, 0.01, "sorbeth", part.c_str(), 0, 0,
                                       &b.block, errors, 0),
              CATIA5_WRITE_FAILED);
    EXPECT_NE(access(part.c_str(), F_OK), 0);

    const std::string text = progress_text();
    for (const char *line : {"Error geometry hook table has no get_comp_crv_length routine\n",
                             "Error mask reader hook table has no read_mask_file routine\n",
                             "Error CATIA V5 document hook table has no write_body routine\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

}  // namespace
