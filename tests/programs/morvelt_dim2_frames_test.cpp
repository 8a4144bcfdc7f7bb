// morvelt reading the datums of first-form distance dimensions end to end:
// which of the dimension's datum points its lines reach, in both part kinds;
// and the frames of second-form annotations: the outline a frame draws
// around its text, and frames and scores of every kind read safely.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/cat_dim2_builder_frames.h"
#include "tests/support/cat_dim2_builder_values.h"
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

// The number the entity dump gives for field, searched from at on; NaN
// when the dump holds no such field.
double dumped(const std::string &progress, const std::string &field, size_t at)
{
    const std::string head = " " + field + " = ";
    const size_t found = progress.find(head, at);
    return found == std::string::npos ? std::nan("") : std::stod(progress.substr(found + head.size()));
}

struct Segment {
    double x1, y1, x2, y2;
};

class MorveltFramedValue : public ::testing::TestWithParam<int> {};

// The distance annotation's value 12.5 (4 characters of width 0.7285714 x
// 3.5 = 2.55 with spacings of 0.2 x 3.5 = 0.7, so 12.3 long, 3.5 high) is
// centred at (10, 2.75): one unit above the line. A rectangular frame of
// kind code 11 around the value alone (frame code 1) takes the value's box
// (3.85, 1) to (16.15, 4.5) widened by 1.0 on every side, and draws it as
// four lines from the upper-left corner down, along, up and back.
TEST_P(MorveltFramedValue, FrameOutlinesTheValueText)
{
    const int mvs = GetParam();
    Scratch_dir dir(std::string("morvelt_framed_value_") + (mvs ? "mvs" : "aix"));
    const std::string input = dir.file("framed.model"), output = dir.file("framed.sea"), log = dir.file("framed.log");
    Cat_dim2_dimension distance = cat_dim2_valued_distance();
    Cat_dim2_frames frame;
    frame.kind = 1;
    frame.frame_kind = 11;
    frame.frame_code = 1;
    frame.frame_width = 0.5;
    cat_dim2_open_frame_fields(distance.areas, frame);
    distance.def.replace.push_back(cat_dim2_frame_items(frame));
    cat_write_bytes(input, cat_model_file_bytes({cat_dim2_model(mvs, {cat_dim2_dimension_def(distance, mvs)})}));
    const Program_run run = run_program(
        "morvelt", {"-i", input, "-o", output, "-l", log, "draft", "ent_messages", "debug_level", "10"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_EQ(count_of(progress, "dimension2 catia id"), 1) << progress;
    // The frame's fields leave the others in place: the value keeps its
    // gap above the line, the extension lines their gap and overrun.
    for (const char *line : {"Debug: frame type is rectangular\n", "Debug: frame thickness is 0.5000\n",
                             "Debug: frame no. segs is 4\n", "Debug: positioning point x  10.0000 y   2.7500\n",
                             "Debug: point 1 coordinates are x   0.0000 y  -9.0000\n",
                             "Debug: point 2 coordinates are x  20.0000 y   2.0000\n"})
        EXPECT_TRUE(contains(progress, line)) << line << progress;

    const size_t dimension = progress.find("GCO DIMENSION2 OBJECT STRUCTURE");
    ASSERT_NE(dimension, std::string::npos) << progress;
    EXPECT_EQ(dumped(progress, "rd->ntext", dimension), 1) << progress;
    const size_t block = progress.find("GCO DIMENSION2 TEXT OBJECT STRUCTURE", dimension);
    ASSERT_NE(block, std::string::npos) << progress;
    EXPECT_EQ(dumped(progress, "rd->frame->type", block), 0) << progress;
    EXPECT_EQ(dumped(progress, "rd->frame->length", block), 0) << progress;
    EXPECT_EQ(dumped(progress, "rd->frame->height", block), 0) << progress;
    EXPECT_EQ(dumped(progress, "rd->frame->line_width", block), 0.5) << progress;
    ASSERT_EQ(dumped(progress, "rd->frame->ngraphics", block), 4) << progress;
    const Segment expected[4] = {
        {2.85, 5.5, 2.85, 0}, {2.85, 0, 17.15, 0}, {17.15, 0, 17.15, 5.5}, {17.15, 5.5, 2.85, 5.5}};
    for (int k = 0; k < 4; ++k) {
        const double index = dumped(progress, "rd->frame->graphics[" + std::to_string(k) + "]", block);
        ASSERT_FALSE(std::isnan(index)) << k << progress;
        const std::string graphic = "rd->graphics[" + std::to_string(static_cast<int>(index)) + "]->";
        EXPECT_EQ(dumped(progress, graphic + "type", dimension), 4) << graphic;
        const std::string line = graphic + "dim_graphics.dim_line.";
        const Segment got{dumped(progress, line + "start.x", dimension), dumped(progress, line + "start.y", dimension),
                          dumped(progress, line + "end.x", dimension), dumped(progress, line + "end.y", dimension)};
        EXPECT_NEAR(got.x1, expected[k].x1, 1e-5) << graphic;
        EXPECT_NEAR(got.y1, expected[k].y1, 1e-5) << graphic;
        EXPECT_NEAR(got.x2, expected[k].x2, 1e-5) << graphic;
        EXPECT_NEAR(got.y2, expected[k].y2, 1e-5) << graphic;
    }
}

INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltFramedValue, ::testing::Values(0, 1));

}  // namespace morvelt_dim2_frame_tests
