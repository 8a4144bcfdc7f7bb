// morvelt reading second-form annotations end to end: a drawing holding a
// line, a simple text and a GDT annotation (not supported), in both part
// kinds; the exit code, the READ lines, the listing's Texts row and the
// debug lines of the text, and that the writer passes the annotation over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/cat_dim2_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace morvelt_dim2_tests {

int listing_count(const std::string &text, const std::string &label)
{
    const std::string head = "  " + label + " ";
    const size_t at = text.find("\n" + head);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + 1 + head.size());
}

class MorveltDim2 : public ::testing::TestWithParam<int> {};

TEST_P(MorveltDim2, SimpleTextBecomesADimension2)
{
    const int mvs = GetParam();
    Scratch_dir dir(std::string("morvelt_dim2_") + (mvs ? "mvs" : "aix"));
    const std::string input = dir.file("notes.model"), output = dir.file("notes.sea"), log = dir.file("notes.log");
    Cat_dim2_def text;
    Cat_dim2_def gdt;
    gdt.kind = 11;
    gdt.omit = {161, 164, 165, 166};
    cat_write_bytes(input, cat_model_file_bytes({cat_dim2_model(mvs, {text, gdt})}));
    const Program_run run = run_program(
        "morvelt", {"-i", input, "-o", output, "-l", log, "draft", "ent_messages", "debug_level", "10"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_TRUE(contains(progress, "Debug: dimension type is simple text")) << progress;
    EXPECT_TRUE(contains(progress, "Debug: number of associated texts 1")) << progress;
    // The text is echoed as stored: EBCDIC in an MVS part, converted after.
    if (!mvs) {
        EXPECT_TRUE(contains(progress, "Debug: text string is: ABCD\n")) << progress;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(contains(progress, "gco_chars[" + std::to_string(k) + "] = " + std::to_string(65 + k))) << k;
    EXPECT_TRUE(contains(progress, "Debug: positioning point x   8.7857 y  -2.5000\n")) << progress;
    EXPECT_TRUE(contains(progress, "dimension2 catia id")) << progress;
    EXPECT_TRUE(contains(progress, "Warning: Annotation type 11 - GDT not currently supported\n")) << progress;
    EXPECT_EQ(count_of(progress, "Error: for catia id"), 1) << progress;
    EXPECT_EQ(listing_count(progress, "Texts"), 1) << progress;
    EXPECT_EQ(listing_count(progress, "Dimensions"), -1) << progress;   // no row: none read
    // The line reaches the RERERE file; the annotation is passed over.
    EXPECT_EQ(count_of(progress, " written as rerere id #"), 1) << progress;
}

INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltDim2, ::testing::Values(0, 1));

}  // namespace morvelt_dim2_tests
