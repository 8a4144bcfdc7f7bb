// morvelt reading the lines and terminator symbols of second-form
// annotations end to end: a drawing holding a line, a text with leader, a
// distance annotation with its extension lines and arrows, and a GDT
// annotation (not supported), in both part kinds; the exit code, the READ
// lines, the listing rows, and the debug lines and entity dump that show the
// graphics and symbols stored.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cat_dim2_builder_lines.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace morvelt_dim2_lines_tests {

// The number the listing gives under label, -1 without such a row.
int listing_of(const std::string &text, const std::string &label)
{
    const std::string head = "\n  " + label + " ";
    const size_t at = text.find(head);
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + head.size()));
}

Cat_dim2_def text_with_leader(int mvs)
{
    Cat_dim2_def d;
    d.kind = 15;
    d.anchor[0] = 50;
    d.anchor[1] = 20;
    Cat_dim2_lines_def l;
    l.leaders = {{{{30, 10}, {40, 20}}}};
    d.replace = {cat_dim2_line_geometry(d, l, mvs)};
    return d;
}

class MorveltDim2Lines : public ::testing::TestWithParam<int> {};

TEST_P(MorveltDim2Lines, LinesAndSymbolsOfAnnotations)
{
    const int mvs = GetParam();
    Scratch_dir dir(std::string("morvelt_dim2_lines_") + (mvs ? "mvs" : "aix"));
    const std::string input = dir.file("lines.model"), output = dir.file("lines.sea"), log = dir.file("lines.log");
    Cat_dim2_def gdt;
    gdt.kind = 11;
    gdt.omit = {161, 164, 165, 166};
    const Cat_model_image model = cat_dim2_model(mvs, {text_with_leader(mvs), cat_dim2_arrowed_distance(mvs), gdt});
    cat_write_bytes(input, cat_model_file_bytes({model}));
    const Program_run run = run_program(
        "morvelt", {"-i", input, "-o", output, "-l", log, "draft", "ent_messages", "debug_level", "10"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_EQ(count_of(progress, "dimension2 catia id"), 2) << progress;
    EXPECT_EQ(listing_of(progress, "Dimensions"), 1) << progress;
    EXPECT_EQ(listing_of(progress, "Texts"), 1) << progress;
    for (const char *line : {"Debug: number of symbols 2\n", "Debug: Dimension line 1 type is dimension main component\n",
                             "Debug: Extension line component 2 line 2\n", "Debug: Symbol type arrow filled\n"})
        EXPECT_TRUE(contains(progress, line)) << line;
    // The graphics as stored: the dimension line, the two extension lines
    // from their gap to their overrun, the two leader lines.
    for (const char *line : {"Debug: point 1 coordinates are x   0.0000 y  -9.0000\n",
                             "Debug: point 2 coordinates are x  20.0000 y   2.0000\n",
                             "Debug: point 1 coordinates are x  40.0000 y  20.0000\n",
                             "Debug: point 2 coordinates are x  30.0000 y  10.0000\n",
                             "Debug: point 2 coordinates are x  50.0000 y  20.0000\n"})
        EXPECT_TRUE(contains(progress, line)) << line;
    EXPECT_TRUE(contains(progress, "rd->dim_angle = 180.000000")) << progress;
    EXPECT_TRUE(contains(progress, "rd->proj_angle = 270.000000")) << progress;
    EXPECT_TRUE(contains(progress, "rd->proj_angle = 45.000000")) << progress;
    EXPECT_EQ(count_of(progress, "->length = 3.380740"), 2) << progress;
    EXPECT_EQ(count_of(progress, "->diam = 1.750000"), 2) << progress;
    // Both arrows are tied to the dimension line, the first graphic.
    for (const char *line : {"rd->term_symbols[0]->assoc_graphics = 0\n", "rd->term_symbols[1]->assoc_graphics = 0\n",
                             "rd->term_symbols[0]->location = 1 ", "rd->term_symbols[1]->location = 2 ",
                             "rd->term_symbols[1]->type = 1 ", "rd->term_symbols[1]->sub_type = 3 ",
                             "rd->term_symbols[0]->angle = 0.000000", "rd->term_symbols[1]->angle = 180.000000"})
        EXPECT_TRUE(contains(progress, line)) << line;
    // The GDT annotation is refused, and so reported.
    const size_t warned = progress.find("Warning: Annotation type 11 - GDT not currently supported\n");
    const size_t counts = progress.find("Error: for annotation type", warned);
    ASSERT_NE(warned, std::string::npos) << progress;
    ASSERT_NE(counts, std::string::npos) << progress;
    EXPECT_NE(progress.find("Error: for catia id", counts), std::string::npos) << progress;
}

INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltDim2Lines, ::testing::Values(0, 1));

}  // namespace morvelt_dim2_lines_tests
