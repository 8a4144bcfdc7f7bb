// morvelt reading the datums of first-form distance dimensions end to end:
// which of the dimension's datum points its lines reach, in both part kinds.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cat_annotation_builder.h"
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
    Cat_view_def view;
    view.ident = "FRONT";
    const Cat_model_image model =
        cat_annotation_model(mvs, view, Cat_standard_def{}, [mvs](Cat_model_image &m, std::vector<int> &ring) {
            Cat_dimension_def dimension = cat_linear_dimension();
            for (double x : {0.0, 25.5, 5.0}) {
                const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {x, -10, 0}, mvs)});
                cat_set_index_graphics(m, point.index, 0x84, 0x05);
                ring.push_back(point.index);
                dimension.datums.push_back(point.index);
            }
            ring.push_back(cat_add_dimension(m, dimension).index);
        });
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

}  // namespace morvelt_dim2_frame_tests
