// The fixture of the read-leg tests: morvelt's option defaults and fresh
// masks (Options_fixture), a progress file to read back, model files written
// into the scratch directory, and a GCO block that is read, ended and freed
// whatever the test did. The reader's run-wide state (debug level, part
// kind, name lists, attribute map) is put back afterwards.
#pragma once

#include <string>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_traverse.h"
#include "gco/gco.h"
#include "runtime/masks.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/options_fixture.h"
#include "tests/support/test_values.h"

class Cat_read_fixture : public Options_fixture {
protected:
    GCO_block_struct block{nullptr, 0, 0, 1};

    void SetUp() override;
    void TearDown() override;

    // Writes the model (or raw bytes) as name in the scratch directory.
    std::string write_model(const std::string &name, const Cat_model_image &model);
    std::string write_bytes(const std::string &name, const Cat_bytes &bytes);
    // open_cat_model_checked with report on; the title it gave.
    int open_model(const std::string &path, std::string *title = nullptr);
    // Opens the model file, reads it into the block and ends the read: the
    // result of get_cat_gco, or -100 when the open failed.
    int read_model(const std::string &path);
    // Entity types of the block's slots in order.
    std::string entity_types() const;
    // Count of slots holding an entity of the type.
    int count_type(int type) const;
    // The mask file text written and read with init_masks.
    int apply_mask_file(const std::string &text);
    // Masks, name lists and filter back to their state before any option.
    void reset_masks();
    void free_block();
};

