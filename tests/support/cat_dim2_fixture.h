// The fixture of the second-form annotation reader's tests that hand an
// annotation over in memory, as the drawing reader hands a draw symbol's
// members over: every sub-record read comes from `bytes`, under the
// element address of IDENT. The reader's run-wide state (last description
// scan, chain reference, placed symbols, text list) is emptied before each
// annotation, and the switches a test may turn (debug level, part format,
// options, the standard override) are put back afterwards.
#pragma once

#include <cstdlib>
#include <vector>

#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_dim2_builder.h"
#include "tests/support/cat_dim2_builder_frames.h"

class Dim2_held_fixture : public Cat_read_fixture {
protected:
    Cat_bytes bytes;
    static constexpr int IDENT = 7;
    const int address = (IDENT - 1) * 8;

    void SetUp() override
    {
        Cat_read_fixture::SetUp();
        gco_progress_globals.debug = 1;
        gco_progress_globals.warnings = 1;
        gco_progress_globals.errors = 1;
        reset_dim2_run_state();
    }
    void TearDown() override
    {
        clear_preloaded_elem();
        reset_dim2_run_state();
        cat_debug_level = 0;
        cat_mvs_part = 0;
        translator_options.validate = 0;
        translator_options.pt_assoc = 0;
        translator_options.units = 1;
        unsetenv("KS_CATIA4_DIM_STD");
        Cat_read_fixture::TearDown();
    }
    // Holds the sub-records given (types 160 to 166) in memory.
    void hold(const std::vector<Cat_subrecord> &subrecords, int mvs = 0)
    {
        cat_mvs_part = mvs;
        bytes = cat_dim2_preloaded_subrecords(subrecords);
        hold_bytes();
    }
    // Holds the annotation in memory, in the part format given.
    void hold(const Cat_dim2_def &d, int mvs = 0)
    {
        cat_mvs_part = mvs;
        bytes = cat_dim2_preloaded(d, mvs);
        hold_bytes();
    }
    void hold_bytes()
    {
        reset_dim2_run_state();
        set_preloaded_elem(98, IDENT, static_cast<int>(bytes.size() / 8), bytes.data());
    }
};
