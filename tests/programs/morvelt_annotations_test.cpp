// morvelt reading the annotations of a drawing end to end: a first-form
// dimension, a draw text, a draw arrow, a hatched area, a draw ditto and a
// draw symbol of a builder model in both part kinds; the listing rows, and
// the lines of the ditto and the symbol written to the RERERE file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/cat_annotation_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace {

class MorveltAnnotations : public ::testing::TestWithParam<int> {};

TEST_P(MorveltAnnotations, DrawingAnnotationsAndPlacedMembers)
{
    const int mvs = GetParam();
    Scratch_dir dir(std::string("morvelt_annotations_") + (mvs ? "mvs" : "aix"));
    const std::string input = dir.file("drawing.model"), output = dir.file("drawing.sea"), log = dir.file("drawing.log");
    cat_write_bytes(input, cat_model_file_bytes({cat_annotations_model(mvs)}));
    const Program_run run = run_program("morvelt", {"-i", input, "-o", output, "-l", log, "draft", "ent_messages"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_EQ(listing_row(progress, "Drawings"), 1) << progress;
    EXPECT_EQ(listing_row(progress, "Views"), 1) << progress;
    EXPECT_EQ(listing_row(progress, "Dimensions"), 1) << progress;
    EXPECT_EQ(listing_row(progress, "Texts"), 1) << progress;
    EXPECT_EQ(listing_row(progress, "Symbols"), 1) << progress;
    EXPECT_EQ(listing_row(progress, "Cross Hatch"), 1) << progress;
    EXPECT_FALSE(contains(progress, "Error: for catia id")) << progress;
    // The builder's view carries its layer filter, as every CATIA V4 view.
    EXPECT_FALSE(contains(progress, "Error: returned by circfi")) << progress;

    // The ditto's line and the symbol's two lines are written as strings;
    // the annotations themselves are passed over by the writer.
    EXPECT_EQ(count_of(progress, "type string written as rerere id #"), 3) << progress;
    EXPECT_EQ(count_of(progress, " written as rerere id #"), 3) << progress;
}

INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltAnnotations, ::testing::Values(0, 1));

}  // namespace
