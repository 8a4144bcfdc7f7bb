// What the program round trips share to look at a RERERE database a
// program wrote: the database read in this process as danisk reads it, and
// the live records of one type.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gco/gco.h"
#include "rerere/read/rerere_read.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/support/gco_records.h"

namespace rerere_read_back {

// The database read into block (polygon curves as csts with mc_to_cst).
inline void read_database(const std::string &path, Test_block *block, bool mc_to_cst = true)
{
    // The read runs in this process: options and masks left by other tests
    // would change which entities it reads as standalone.
    reset_run_state();
    set_core_option_defaults();
    set_morvelt_option_defaults();
    init_masks("");
    set_rerere_read_option_defaults();
    reset_rerere_read_state();
    if (mc_to_cst) rerere_read_options.mc_to_cst = MC_TO_CST_ON;
    ASSERT_EQ(read_rerere_gco(path.c_str(), &block->block), RERERE_READ_OK);
    set_rerere_read_option_defaults();
    reset_rerere_read_state();
}

// The live records of a type, in block order (standalone ones only when
// standalone is set).
inline std::vector<int> of_type(const Test_block &b, int type, bool standalone = false)
{
    std::vector<int> ids;
    for (int i = 0; i < b.block.num_ents; ++i) {
        const Gco_data &r = b.block.gco_data[i];
        if (r.he_id >= 0 && r.header && r.entity && r.header->entity_type == type &&
            (!standalone || r.header->usage == 'n'))
            ids.push_back(i);
    }
    return ids;
}

}  // namespace rerere_read_back
