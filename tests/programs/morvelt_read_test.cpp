// morvelt reading CATIA V4 model files as a user runs it: models built byte
// by byte, the exit code and what the progress file and screen say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace {


Cat_subrecord reals(const Cat_model_image &m, int type, const std::vector<double> &values)
{
    Cat_subrecord s{type, {}};
    for (size_t k = 0; k < values.size(); ++k) cat_put_real(s.data, 8 * k, values[k], m.mvs);
    return s;
}

// A point and a line on layer 1 in the master workspace of an MVS part; an
// empty master workspace when empty is set.
Cat_model_image point_and_line(bool empty = false)
{
    Cat_model_image m = cat_new_model("READ TEST", 1);
    std::vector<int> ring;
    if (!empty) {
        const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, {reals(m, 2, {1, 2, 3})});
        const Cat_elem_ref l = cat_add_element(m, 2, 0, 0, {reals(m, 3, {0, 10}), reals(m, 2, {0, 0, 0, 10, 0, 0})});
        for (const Cat_elem_ref &e : {p, l}) {
            cat_set_index_layer(m, e.index, 1);
            cat_set_index_graphics(m, e.index, 0x84, 0x05);
            ring.push_back(e.index);
        }
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

struct Read_run {
    Program_run run;
    std::string progress;
};

// Runs morvelt on the model; name names the run's files in dir.
Read_run run_morvelt(const Scratch_dir &dir, const std::string &name, const Cat_bytes &model,
                        const std::vector<std::string> &options = {})
{
    const std::string input = dir.file(name + ".model");
    const std::string log = dir.file(name + ".log");
    cat_write_bytes(input, model);
    std::vector<std::string> args = {"-i", input, "-o", dir.file(name + ".sea"), "-l", log};
    args.insert(args.end(), options.begin(), options.end());
    Read_run r;
    r.run = run_program("morvelt", args, dir);
    r.progress = read_file(log);
    return r;
}

}  // namespace

TEST(MorveltRead, EmptyWorkspaceEndsWithSixtySeven)
{
    Scratch_dir dir("morvelt_read_empty");
    const Read_run r = run_morvelt(dir, "empty", cat_model_file_bytes({point_and_line(true)}));
    EXPECT_EQ(r.run.exit_code, 67);
    EXPECT_TRUE(contains(r.progress, "    CATIA title   : READ TEST\n")) << r.progress;
    EXPECT_TRUE(contains(r.progress, "Model dimension           10000")) << r.progress;
    EXPECT_FALSE(contains(r.progress, "(Non recommended)"));
}

TEST(MorveltRead, DamagedLengthRecordIsAnInputError)
{
    Scratch_dir dir("morvelt_read_damaged");
    Cat_bytes bytes = cat_model_file_bytes({point_and_line()});
    cat_put_byte(bytes, 3 * 80 + 20, 'X');   // text inside the Model length record
    const Read_run r = run_morvelt(dir, "damaged", bytes);
    EXPECT_EQ(r.run.exit_code, 11);
    EXPECT_TRUE(contains(r.run.out, "  Invalid character in pointer record\n")) << r.run.out;
    EXPECT_TRUE(contains(r.progress, "Note : This can be caused by ascii FTP to a PC\n")) << r.progress;
}

TEST(MorveltRead, MaskFileChoosesWhatIsRead)
{
    Scratch_dir dir("morvelt_read_mask");
    write_file(dir.file("only_points.mask"), "OFF ALL ENT\nON POI\nOn FOO\n");
    const Cat_bytes model = cat_model_file_bytes({point_and_line()});

    const Read_run all = run_morvelt(dir, "all", model);
    EXPECT_TRUE(contains(all.progress, "Points ")) << all.progress;
    EXPECT_TRUE(contains(all.progress, "Lines ")) << all.progress;

    const Read_run masked = run_morvelt(dir, "masked", model, {"mask", dir.file("only_points.mask")});
    EXPECT_TRUE(contains(masked.progress, "Info: Unknown mask option On FOO\n")) << masked.progress;
    EXPECT_TRUE(contains(masked.run.out, "Info: Unknown mask option On FOO\n"));
    EXPECT_TRUE(contains(masked.progress, "Points ")) << masked.progress;
    EXPECT_FALSE(contains(masked.progress, "Lines ")) << masked.progress;
}
