// The readers of elements that become named frames or several entities:
// axis systems (default axis, handedness, name texts, short arrays) and
// str and gpr bars (section pcurves, Prism and Vase sweeps, degenerate
// directions), read through the traversal from builder models in both part
// kinds.
#include <cmath>

#include "catia4/read/cat_decode.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_read_fixture.h"

namespace {

class Multi_reader_test : public Cat_read_fixture, public ::testing::WithParamInterface<int> {
protected:
    int mvs() const { return GetParam(); }
    // The model of the elements given as one ring of the master workspace.
    int read_elements(Cat_model_image &m, const std::vector<int> &indexes, const std::string &name)
    {
        for (int index : indexes) cat_set_index_graphics(m, index, 0x84, 0x05);
        cat_set_master_workspace(m, cat_add_workspace(m, {indexes}));
        return read_model(write_model(name, m));
    }
    std::string tag_of(int id) const
    {
        char tag[128] = "";
        if (copy_tag_attribute(block.gco_data, id, tag, sizeof tag) != 0) return "<none>";
        return tag;
    }
};

void expect_vec(const double *v, std::array<double, 3> want, const char *what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], want[i], 1e-9) << what << " " << i;
}

// The pcurve's two ends.
void curve_ends(Gco_data *gco_data, int id, double a[3], double b[3])
{
    const double t[2] = {0.0, 1.0};
    double p[6];
    ASSERT_EQ(eval_curve_points(gco_data, id, 2, t, 1, p), 0);
    for (int i = 0; i < 3; ++i) {
        a[i] = p[i];
        b[i] = p[3 + i];
    }
}

}  // namespace

TEST_P(Multi_reader_test, AxisSystemsByIdentAndHandedness)
{
    Cat_model_image m = cat_new_model("AXES", mvs());
    const Cat_elem_ref dflt = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "*AXS1");
    const Cat_elem_ref dflt2 = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "*AXS1 A");
    const Cat_elem_ref right = cat_add_axis_element(m, {2, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 3}, "*AXS12");
    const Cat_elem_ref left = cat_add_axis_element(m, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {4, 5, 6}, "LEFT");
    const Cat_elem_ref flat = cat_add_axis_element(m, {1, 0, 0}, {0, 0.001, 0}, {0, 0, 1}, {0, 0, 0}, "FLAT");
    ASSERT_EQ(read_elements(m, {dflt.index, dflt2.index, right.index, left.index, flat.index}, "axes.model"), 0);
    ASSERT_EQ(entity_types(), "13 16 16");
    const auto *e = static_cast<const Gco_espace *>(block.gco_data[1].entity);
    EXPECT_STREQ(e->name, "*AXS12");
    expect_vec(&e->offset.x, {1, 2, 3}, "origin");
    expect_vec(e->mapping[0], {1, 0, 0}, "x");
    expect_vec(e->mapping[1], {0, 1, 0}, "y");
    expect_vec(e->mapping[2], {0, 0, 1}, "n");
    EXPECT_EQ(block.gco_data[1].he_id, right.element);
    const auto *l = static_cast<const Gco_espace *>(block.gco_data[2].entity);
    EXPECT_STREQ(l->name, "LEFT");
    // The stored Z opposes X x Y: the third row follows it.
    expect_vec(l->mapping[2], {0, 0, 1}, "left n");
    const std::string progress = progress_text();
    EXPECT_TRUE(contains(progress, "Error: Axis data invalid vector definition"));
    EXPECT_FALSE(contains(progress, "*AXS1 A"));
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_P(Multi_reader_test, AxisNameFromItsText)
{
    translator_options.use_axs_txt_name = 1;
    Cat_model_image m = cat_new_model("AXIS TEXT", mvs());
    Cat_text_def text;
    text.chars = "FRAME-A";
    const Cat_elem_ref named = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "*AXS1", {text});
    Cat_text_def long_text;
    long_text.chars = std::string(120, 'N');
    const Cat_elem_ref longer = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "B", {long_text});
    ASSERT_EQ(read_elements(m, {named.index, longer.index}, "axis_text.model"), 0);
    ASSERT_EQ(entity_types(), "13 16 16");
    EXPECT_STREQ(static_cast<const Gco_espace *>(block.gco_data[1].entity)->name, "FRAME-A");
    // A text beyond the 80-character name is cut there.
    EXPECT_EQ(std::string(static_cast<const Gco_espace *>(block.gco_data[2].entity)->name), std::string(80, 'N'));
    EXPECT_TRUE(contains(progress_text(), "Info: 3d text catia id"));
}

TEST_P(Multi_reader_test, StrBarIsAPrismOverItsSection)
{
    Cat_model_image m = cat_new_model("STR", mvs());
    const Cat_elem_ref str =
        cat_add_str_element(m, {0, 0, 0}, {0, 0, 10}, {1, 0, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "BAR.123 ");
    cat_set_index_layer(m, str.index, 3);
    const Cat_elem_ref parallel = cat_add_str_element(m, {0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {{0, 0}, {1, 0}}, "BAD");
    ASSERT_EQ(read_elements(m, {str.index, parallel.index}, "str.model"), 0);
    ASSERT_EQ(entity_types(), "13 6 6 6 6 29");
    const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int k = 0; k < 4; ++k) {
        double a[3], b[3];
        curve_ends(block.gco_data, 1 + k, a, b);
        expect_vec(a, {corners[k][0], corners[k][1], corners[k][2]}, "start");
        expect_vec(b, {corners[(k + 1) % 4][0], corners[(k + 1) % 4][1], corners[(k + 1) % 4][2]}, "end");
        EXPECT_EQ(block.gco_data[1 + k].header->usage, 'g');
    }
    const Gco_data &r = block.gco_data[5];
    EXPECT_EQ(r.he_id, str.element);
    EXPECT_EQ(r.header->layer_number, 3);
    const auto *psol = static_cast<const Gco_psol *>(r.entity);
    ASSERT_EQ(psol->kind, PSOL_PRISM);
    const auto *sweep = static_cast<const Gco_plswp *>(psol->data);
    expect_vec(sweep->direction, {0, 0, 1}, "direction");
    EXPECT_DOUBLE_EQ(sweep->param2.value, 10.0);
    EXPECT_STREQ(sweep->param2.text, "        10");
    EXPECT_DOUBLE_EQ(sweep->axes2[2], 10.0);
    ASSERT_EQ(sweep->contour->solutions[0]->domains[0]->count, 4);
    EXPECT_EQ(sweep->contour->solutions[0]->domains[0]->ids[3], 4);
    EXPECT_EQ(tag_of(5), "BAR.123 ");
    // The member along the section's own x direction has no section plane.
    EXPECT_TRUE(contains(progress_text(), "Error: for catia id " + std::to_string(parallel.element) + " ident BAD"));
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_P(Multi_reader_test, GprBarsStraightAndCurved)
{
    Cat_model_image m = cat_new_model("GPR", mvs());
    const Cat_elem_ref straight = cat_add_gpr_element(m, 1, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, 5, 2, 100);
    const Cat_elem_ref curved = cat_add_gpr_element(m, 2, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 5, 2, 90, 50);
    ASSERT_EQ(read_elements(m, {straight.index, curved.index}, "gpr.model"), 0);
    ASSERT_EQ(entity_types(), "13 6 6 6 6 29 6 6 6 6 29");
    double a[3], b[3];
    curve_ends(block.gco_data, 1, a, b);
    expect_vec(a, {6, -1, 1}, "straight first corner");
    expect_vec(b, {6, 3, 1}, "straight second corner");
    const auto *prism = static_cast<const Gco_psol *>(block.gco_data[5].entity);
    ASSERT_EQ(prism->kind, PSOL_PRISM);
    const auto *linear = static_cast<const Gco_plswp *>(prism->data);
    expect_vec(linear->direction, {0, 0, 1}, "prism direction");
    EXPECT_STREQ(linear->param2.text, "100");
    expect_vec(&linear->axes2[0], {1, 1, 101}, "end frame origin");

    curve_ends(block.gco_data, 6, a, b);
    // Y = unit(X x Z) = (0, -1, 0); the section centre lies at O + 50 X.
    expect_vec(a, {55, 2, 0}, "curved first corner");
    expect_vec(b, {55, -2, 0}, "curved second corner");
    const auto *vase = static_cast<const Gco_psol *>(block.gco_data[10].entity);
    ASSERT_EQ(vase->kind, PSOL_VASE);
    const auto *rot = static_cast<const Gco_prswp *>(vase->data);
    expect_vec(rot->axis_direction, {0, -1, 0}, "axis");
    EXPECT_DOUBLE_EQ(rot->param2.value, 90 * 3.1415926536 / 180);
    EXPECT_STREQ(rot->param2.text, "90");
}

INSTANTIATE_TEST_SUITE_P(AixAndMvs, Multi_reader_test, ::testing::Values(0, 1));
