// morvelt reading the datums of first-form distance dimensions end to end:
// which of the dimension's datum points its lines reach, in both part kinds.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cat_dim2_builder_frames.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace morvelt_dim2_frame_tests {

class MorveltDatums : public ::testing::TestWithParam<int> {};

// The linear dimension runs from (0, 0) to (25.5, 0) with projection lines
// along y: points below its two ends are reached, one between them is not.
TEST_P(MorveltDatums, DistanceDimensionKeepsTheDatumsItsLinesReach)
{
    const int mvs = GetParam();
    Scratch_dir dir(std::string("morvelt_datums_") + (mvs ? "mvs" : "aix"));
    const std::string input = dir.file("datums.model"), output = dir.file("datums.sea"), log = dir.file("datums.log");
    const Cat_model_image model = cat_datum_dimension_model(mvs, {0.0, 25.5, 5.0});
    cat_write_bytes(input, cat_model_file_bytes({model}));
    const Program_run run = run_program(
        "morvelt", {"-i", input, "-o", output, "-l", log, "draft", "ent_messages", "debug_level", "4"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_EQ(count_of(progress, "Debug: in check_datum_dim_catia dim_point found 0\n"), 2) << progress;
    EXPECT_EQ(count_of(progress, "Debug: in check_datum_dim_catia dim_point found -1\n"), 1) << progress;
    EXPECT_EQ(count_of(progress, " 2 dim_pt 0\n"), 2) << progress;
    EXPECT_FALSE(contains(progress, "Error: for catia id")) << progress;
}

INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltDatums, ::testing::Values(0, 1));

class MorveltFrames : public ::testing::TestWithParam<int> {};

// Frames, scores, separators and arc-length symbols of every dimension kind
// and drafting standard are read without a fault; the drawing's line stays.
TEST_P(MorveltFrames, FramedAndScoredAnnotationsReadSafely)
{
    const int mvs = GetParam();
    Scratch_dir dir(std::string("morvelt_frames_") + (mvs ? "mvs" : "aix"));
    const std::string input = dir.file("frames.model"), output = dir.file("frames.sea"), log = dir.file("frames.log");
    cat_write_bytes(input, cat_model_file_bytes({cat_dim2_frames_model(mvs)}));
    const Program_run run = run_program(
        "morvelt", {"-i", input, "-o", output, "-l", log, "draft", "ent_messages", "debug_level", "10"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_EQ(count_of(progress, " written as rerere id #"), 1) << progress;
}

INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltFrames, ::testing::Values(0, 1));

}  // namespace morvelt_dim2_frame_tests
