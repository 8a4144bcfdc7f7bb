// The read leg's run state: a model read again in the same process, after
// other reads and the start of a new run, gives the GCO model the first
// read of the run gave, whatever state the reads in between left behind
// (drawing numbers, fonts, colour tables, dittos, assembly nesting).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_read.h"
#include "gco/block_ops.h"
#include "gcofile/gcofile.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/support/cat_assembly_builder.h"
#include "tests/support/cat_drawing_builder.h"
#include "tests/support/options_fixture.h"
#include "tests/support/program_runner.h"

namespace {

enum class Read_kind { model, assembly };

struct Read_case {
    const char *name;
    const char *file;   // in the scratch directory
    Read_kind kind;
    int ditto_structure;
    int draft_mask;
};

const Read_case CASES[] = {
    {"sample", "sample.model", Read_kind::model, 0, 0},
    {"draft", "draft.model", Read_kind::model, 0, 2},
    {"details", "details.model", Read_kind::model, 1, 0},
    {"assembly", "top.asm", Read_kind::assembly, 1, 0},
};

class Cat_read_state_test : public Options_fixture {
protected:
    void SetUp() override
    {
        Options_fixture::SetUp();
        cat_write_bytes(scratch_file("sample.model"), cat_model_file_bytes({cat_sample_model()}));
        cat_write_bytes(scratch_file("draft.model"), cat_model_file_bytes({cat_draft_model()}));
        cat_write_bytes(scratch_file("details.model"), cat_model_file_bytes({cat_details_model()}));
        cat_write_bytes(scratch_file("sub.asm"),
                        cat_assembly_file("SUB", {cat_asm_component("DETAILS", "d1", "details.model")}).bytes);
        cat_write_bytes(scratch_file("top.asm"),
                        cat_assembly_file("", {cat_asm_component("SUBASM", "left", "sub.asm", "SUB"),
                                               cat_asm_component("SAMPLE", "right", "sample.model", "", 100, 0, 0)})
                            .bytes);
    }

    // The start of a run as a program makes it: every layer reset, the
    // mask readers handed to the options core, then the options and masks
    // of the run.
    void start_run()
    {
        reset_run_state();
        install_cat_mask_hooks();
        set_core_option_defaults();
        set_morvelt_option_defaults();
        set_default_switches();
        open_progress("progress.log", false);
        init_masks("");
    }

    // The ASCII GCO file of the case's read; "" when the read failed.
    std::string read_as_gco(const Read_case &c, int n)
    {
        translator_options.ditto_structure = c.ditto_structure;
        std::free(translator_options.search_path);
        const std::string any = scratch_file("x");
        translator_options.search_path = strdup(any.substr(0, any.size() - 2).c_str());
        entmask[MASK_DRAFT] = c.draft_mask;
        GCO_block_struct block{nullptr, 0, 0, 1};
        const std::string path = scratch_file(c.file);
        const int status = c.kind == Read_kind::assembly ? read_catasm_gco(path.c_str(), &block)
                                                         : read_model_into_block(path.c_str(), &block);
        std::string text;
        const std::string out = scratch_file(std::string(c.name) + std::to_string(n) + ".gco");
        if (status == 0 && block.num_ents > 0 && write_gco_file(out.c_str(), 1, block.gco_data, block.num_ents) == 0)
            text = read_file(out);
        free_gco_block(&block);
        return text;
    }
};

TEST_F(Cat_read_state_test, ReadAfterOtherReadsAndANewRunGivesTheFirstModel)
{
    for (const Read_case &c : CASES) {
        SCOPED_TRACE(c.name);
        start_run();
        const std::string first = read_as_gco(c, 1);
        ASSERT_FALSE(first.empty()) << progress_text();
        // Every case read in the same run, twice, leaves what state it
        // leaves behind; the case's own second read may differ from its
        // first (drawing numbers keep falling within a run).
        for (int round = 0; round < 2; ++round)
            for (const Read_case &other : CASES) ASSERT_FALSE(read_as_gco(other, 2).empty()) << other.name;
        start_run();
        EXPECT_EQ(read_as_gco(c, 3), first);
    }
}

// The drawing numbers fall across the models of one run and start again
// with the next run: the state is the run's, not the process's.
TEST_F(Cat_read_state_test, DrawingNumbersRestartWithTheRun)
{
    const Read_case &draft = CASES[1];
    start_run();
    const std::string first = read_as_gco(draft, 1);
    ASSERT_FALSE(first.empty()) << progress_text();
    EXPECT_NE(read_as_gco(draft, 2), first);
    start_run();
    EXPECT_EQ(read_as_gco(draft, 3), first);
}

}  // namespace
