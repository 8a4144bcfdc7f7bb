// morvelt reading dimension annotations with their value texts end to end:
// a distance annotation of the value 12.5 with its lines and arrows, in
// both part kinds and under the drafting standard of the file and the
// standard with masks; the exit code, the READ lines, the debug lines of
// the values step and of the texts, and the value's characters as stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/cat_dim2_builder_values.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace morvelt_dim2_values_tests {

Cat_dim2_def distance(int mvs)
{
    return cat_dim2_dimension_def(cat_dim2_valued_distance(), mvs);
}

struct Run_case {
    int mvs;
    const char *standard;   // KS_CATIA4_DIM_STD, or null
};

class MorveltDim2Values : public ::testing::TestWithParam<Run_case> {
protected:
    void TearDown() override { unsetenv("KS_CATIA4_DIM_STD"); }
};

TEST_P(MorveltDim2Values, DistanceCarriesItsValueText)
{
    const Run_case c = GetParam();
    const std::string name = std::string("morvelt_dim2_values_") + (c.mvs ? "mvs" : "aix") + (c.standard ? "_ansi" : "");
    Scratch_dir dir(name);
    const std::string input = dir.file("values.model"), output = dir.file("values.sea"), log = dir.file("values.log");
    cat_write_bytes(input, cat_model_file_bytes({cat_dim2_model(c.mvs, {distance(c.mvs)})}));
    if (c.standard) setenv("KS_CATIA4_DIM_STD", c.standard, 1);
    const Program_run run = run_program(
        "morvelt", {"-i", input, "-o", output, "-l", log, "draft", "ent_messages", "debug_level", "10"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    EXPECT_EQ(count_of(progress, "dimension2 catia id"), 1) << progress;
    std::vector<std::string> lines = {"Debug: no dual value\n", "Debug: text string is: 12.5\n",
                                      "Debug: character 0 - 1 49\n", "Debug: character 1 - 2 50\n",
                                      "Debug: character 2 - . 46\n", "Debug: character 3 - 5 53\n",
                                      "rd->text_type = 1 Dimension value",
                                      "rd->stxt[0]->string->gco_chars[0] = 49",
                                      "rd->stxt[0]->string->gco_chars[3] = 53"};
    if (c.standard) {
        // The text's box (12.3 by 3.5 about (10, 0)) grown by 2 masks the
        // dimension line; the extension lines stay whole.
        lines.insert(lines.end(), {"Debug: standard: ANSI\n", "Debug: number of masks 1\n", "Debug: mask is of type 0\n",
                                   "Debug: positioning point x  10.0000 y   0.0000\n",
                                   "Debug: point 2 coordinates are x   1.8500 y   0.0000\n",
                                   "Debug: point 2 coordinates are x  18.1500 y   0.0000\n",
                                   "Debug: point 1 coordinates are x   0.0000 y  -9.0000\n"});
    } else {
        lines.insert(lines.end(), {"Debug: standard: ISO\n", "Debug: positioning point x  10.0000 y   2.7500\n"});
    }
    for (const std::string &line : lines) EXPECT_TRUE(contains(progress, line)) << line << progress;
}

// A case prints as its part kind and the standard it names.
void PrintTo(const Run_case &c, std::ostream *out)
{
    *out << (c.mvs ? "mvs" : "aix") << (c.standard ? std::string("_standard_") + c.standard : std::string());
}

INSTANTIATE_TEST_SUITE_P(PartKinds, MorveltDim2Values,
                         ::testing::Values(Run_case{0, nullptr}, Run_case{1, nullptr}, Run_case{0, "2"},
                                           Run_case{1, "2"}),
                         ::testing::PrintToStringParamName());

}  // namespace morvelt_dim2_values_tests
