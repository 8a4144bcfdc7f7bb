// Shared fixture of the assembly and session read tests: morvelt's option
// defaults, a progress file that takes every category, the reader's
// run-wide state reset around each test, and a stand-in for the model read
// that an assembly or session runs for each referenced model file.
//
// The stand-in reads "model files" that are plain text: "MODEL name" gives a
// block of one standalone point whose TAG is the name; "CRASH" raises a
// segmentation fault inside the guarded read. Every path it was given is
// remembered, so that tests see the order of the search.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catia4/read/cat_assembly.h"
#include "gco/gco.h"
#include "tests/support/cat_assembly_builder.h"
#include "tests/support/options_fixture.h"

class Assembly_fixture : public Options_fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a stand-in model file ("MODEL name") or any text at name in the
    // scratch directory; returns its path.
    std::string model_file(const std::string &name, const std::string &model_name);
    std::string text_file(const std::string &name, const std::string &text);
    std::string bytes_file(const std::string &name, const Cat_bytes &bytes);
    std::string scratch_path() const;

    GCO_block_struct block{nullptr, 0, 0, 1};
};

// Paths the stand-in was asked to read, in order.
extern std::vector<std::string> stand_in_paths;

// Records of the block of an entity type, in order.
std::vector<int> entities_of_type(GCO_block_struct &block, int type);
// The TAG of a record, "" when it has none.
std::string tag_of(GCO_block_struct &block, int index);
// The first text value of an attribute code, "" when absent.
std::string text_attribute(GCO_block_struct &block, int index, int code);
// Coordinate axis (0 x, 1 y, 2 z) of every point of the block, in ascending order.
std::vector<double> point_coordinates(GCO_block_struct &block, int axis);
const Gco_detail *detail_at(GCO_block_struct &block, int index);
const Gco_ditto *ditto_at(GCO_block_struct &block, int index);
