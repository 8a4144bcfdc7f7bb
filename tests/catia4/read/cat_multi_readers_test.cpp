// The readers of elements that become named frames or several entities:
// axis systems (default axis, handedness, name texts, short arrays) and
// str and gpr bars (section pcurves, Prism and Vase sweeps, degenerate
// directions), read through the traversal from builder models in both part
// kinds.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_read.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_env.h"
#include "tests/support/progress_fixture.h"

namespace {

// Fixture for the parameterised tests in the suite. The test parameter picks the part kind, so
// each body runs once with AIX storage and once with MVS storage. A body fills a Cat_model_image
// and writes it out. It then either reads the whole model and checks the entities in block, or
// opens it with open_model, calls one reader directly and closes it with end_cat_read. Failures
// inside a readable model show up in progress_text and translator_options.read_errors, while
// read_model itself still returns 0.
class Multi_reader_test : public Cat_read_fixture, public ::testing::WithParamInterface<int> {
protected:
    int mvs() const { return GetParam(); }
    // The model of the elements given as one ring of the master workspace.
    int read_elements(Cat_model_image &m, const std::vector<int> &indexes, const std::string &name)
    {
        // The graphics are set before the model is written, so the caller's m carries them
        // afterwards too. The indexes go into the ring in the order given, and the entity ids the
        // tests check follow that order.
        for (int index : indexes) cat_set_index_graphics(m, index, 0x84, 0x05);
        cat_set_master_workspace(m, cat_add_workspace(m, {indexes}));
        return read_model(write_model(name, m));
    }
    // Returns a marker rather than an empty string when the entity has no tag, so that a missing
    // tag and a tag with empty text stay apart. The test with blank pipe idents needs that
    // difference.
    std::string tag_of(int id) const
    {
        char tag[128] = "";
        if (copy_tag_attribute(block.gco_data, id, tag, sizeof tag) != 0) return "<none>";
        return tag;
    }
};

// Compares three consecutive doubles with an absolute tolerance of 1e-9. Callers also pass the
// address of a struct's x member, which relies on y and z following it directly in memory.
void expect_vec(const double *v, std::array<double, 3> want, const char *what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], want[i], 1e-9) << what << " " << i;
}

// The pcurve's two ends.
void curve_ends(Gco_data *gco_data, int id, double a[3], double b[3])
{
    // The two parameters are evaluated in one call and the points come back end to end: p[0..2] is
    // the point at 0 and p[3..5] the point at 1. The results leave through a and b because a gtest
    // ASSERT can only be used in a function that returns void.
    const double t[2] = {0.0, 1.0};
    double p[6];
    ASSERT_EQ(eval_curve_points(gco_data, id, 2, t, 1, p), 0);
    for (int i = 0; i < 3; ++i) {
        a[i] = p[i];
        b[i] = p[3 + i];
    }
}

}  // namespace

// Five axes go in, six in an AIX part, and two frames come out. Both default-axis idents are
// skipped, the axes with an unusable direction are refused with an error, and the right-handed and
// left-handed axes become espaces in ring order.
TEST_P(Multi_reader_test, AxisSystemsByIdentAndHandedness)
{
    Cat_model_image m = cat_new_model("AXES", mvs());
    const Cat_elem_ref dflt = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "*AXS1");
    // A blank after *AXS1 still makes this the default axis, while *AXS12 below is an ordinary
    // one. The ident therefore cannot be matched by its first five characters alone.
    const Cat_elem_ref dflt2 = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "*AXS1 A");
    // The directions have lengths 2, 3 and 3, but the mapping rows are expected as (1,0,0),
    // (0,1,0) and (0,0,1), so the reader has to normalise them.
    const Cat_elem_ref right = cat_add_axis_element(m, {2, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 3}, "*AXS12");
    // Here X x Y = (0,1,0) x (1,0,0) = (0,0,-1), whereas the stored Z is (0,0,1). This is the
    // left-handed case.
    const Cat_elem_ref left = cat_add_axis_element(m, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {4, 5, 6}, "LEFT");
    // The Y direction is perpendicular to X but only 0.001 long. That is short enough to be
    // refused, even though it could still be normalised.
    const Cat_elem_ref flat = cat_add_axis_element(m, {1, 0, 0}, {0, 0.001, 0}, {0, 0, 1}, {0, 0, 0}, "FLAT");
    std::vector<int> indexes{dflt.index, dflt2.index, right.index, left.index, flat.index};
    // A direction that is not a number is as invalid as a short one (the
    // IEEE reals of an AIX part can hold one).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!mvs()) indexes.push_back(cat_add_axis_element(m, {1, 0, 0}, {0, nan, 0}, {0, 0, 1}, {0, 0, 0}, "NAN").index);
    ASSERT_EQ(read_elements(m, indexes, "axes.model"), 0);
    // Each entity list in these tests opens with a 13 at id 0, so the entities made from the
    // elements start at id 1.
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
    EXPECT_TRUE(contains(progress, "Error: Axis data invalid vector definition\n"
                                   "Error: Axis origin  0.000000 0.000000 0.000000\n"
                                   "Error: Axis vectors 1.000000 0.000000 0.000000\n"
                                   "Error: 0.000000 0.001000 0.000000\n"))
        << progress;
    // A default axis is passed over without a word: it is not an error, and its ident must not
    // appear in the progress text.
    EXPECT_FALSE(contains(progress, "*AXS1 A"));
    if (!mvs()) {
        EXPECT_TRUE(contains(progress, "Error: 0.000000 nan 0.000000\n")) << progress;
    }
    // In an AIX part two axes are refused, FLAT and NAN, and the value is still 1. It says that
    // errors occurred, not how many.
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_P(Multi_reader_test, AxisArrayOfElevenWordsIsTooShort)
{
    Cat_model_image m = cat_new_model("AXIS SHORT", mvs());
    const Cat_elem_ref axis = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "FRAME");
    cat_set_master_workspace(m, cat_add_workspace(m, {{axis.index}}));
    ASSERT_EQ(open_model(write_model("axis_short.model", m)), 0);
    // The buffer really holds twelve doubles and only the length passed to dr_cat_axis is 11. The
    // refusal thus comes from the stated length, and the test itself never reads past its memory.
    std::vector<double> xmat(12, 0.0);
    Gco_data slot{};
    // The progress text already holds what opening the model wrote, so its length is noted here
    // and only the text added by the call under test is compared.
    const size_t before = progress_text().size();
    EXPECT_EQ(dr_cat_axis(1, axis.element, xmat.data(), 11, 0, 'n', &slot), -1);
    EXPECT_EQ(progress_text().substr(before), "Error: Insufficient data for axis 88\n");
    // A refused axis leaves the slot as it was, with neither an entity nor a header allocated, so
    // the caller has nothing to release.
    EXPECT_EQ(slot.entity, nullptr);
    EXPECT_EQ(slot.header, nullptr);
    end_cat_read();
}

TEST_P(Multi_reader_test, AxisNameFromItsText)
{
    translator_options.use_axs_txt_name = 1;
    Cat_model_image m = cat_new_model("AXIS TEXT", mvs());
    Cat_text_def text;
    text.chars = "FRAME-A";
    // This ident marks the default axis, which the first test expects to be skipped. With
    // use_axs_txt_name on and a text of its own, the axis becomes a frame and takes its name from
    // the text.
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
    // The section corners are given in the plane across the member. With the member along Z and
    // the section's x along X, its y is Z x X = (0,1,0), so the corner (1,1) lands on (1,1,0).
    const Cat_elem_ref str =
        cat_add_str_element(m, {0, 0, 0}, {0, 0, 10}, {1, 0, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "BAR.123 ");
    cat_set_index_layer(m, str.index, 3);
    const Cat_elem_ref parallel = cat_add_str_element(m, {0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {{0, 0}, {1, 0}}, "BAD");
    ASSERT_EQ(read_elements(m, {str.index, parallel.index}, "str.model"), 0);
    ASSERT_EQ(entity_types(), "13 6 6 6 6 29");
    const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Each side runs from one corner to the next, and the index wraps so that the fourth side
    // closes the section from (0,1,0) back to (0,0,0). Four corners therefore give four pcurves,
    // at ids 1 to 4, and the solid follows at id 5.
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
    // The text form of the length is padded on the left to ten characters for a str bar. The gpr
    // bar in the next test expects its length as plain 100, so the two readers must not share one
    // format.
    EXPECT_STREQ(sweep->param2.text, "        10");
    EXPECT_DOUBLE_EQ(sweep->axes2[2], 10.0);
    ASSERT_EQ(sweep->contour->solutions[0]->domains[0]->count, 4);
    // The contour refers to its sides by entity id, in section order, so the last of the four is
    // 4.
    EXPECT_EQ(sweep->contour->solutions[0]->domains[0]->ids[3], 4);
    // The tag is the stored ident unchanged, including the dot and the trailing blank.
    EXPECT_EQ(tag_of(5), "BAR.123 ");
    // The member along the section's own x direction has no section plane.
    EXPECT_TRUE(contains(progress_text(), "Error: for catia id " + std::to_string(parallel.element) + " ident BAD"));
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_P(Multi_reader_test, GprBarsStraightAndCurved)
{
    Cat_model_image m = cat_new_model("GPR", mvs());
    // The 5 and 2 are half widths. From the origin (1,1,1) the first corner is (1+5, 1-2, 1) =
    // (6,-1,1) and the second is (6,3,1). The sweep runs along X x Y = (0,0,1) for 100, which puts
    // the end frame at z = 101.
    const Cat_elem_ref straight = cat_add_gpr_element(m, 1, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, 5, 2, 100);
    // In the curved bar the second direction acts as the section's Z, not as its Y as in the
    // straight bar. Mixing up the two would turn the section by a quarter.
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

    // The straight bar takes ids 1 to 5, so the curved bar's pcurves begin at 6 and its solid is
    // 10.
    curve_ends(block.gco_data, 6, a, b);
    // Y = unit(X x Z) = (0, -1, 0); the section centre lies at O + 50 X.
    expect_vec(a, {55, 2, 0}, "curved first corner");
    // The second corner adds 2 Y where the first takes it away. With Y = (0,-1,0) and the centre
    // at (50,0,0), the first is y = +2, the second is y = -2, and both have x = 50 + 5 = 55.
    expect_vec(b, {55, -2, 0}, "curved second corner");
    const auto *vase = static_cast<const Gco_psol *>(block.gco_data[10].entity);
    ASSERT_EQ(vase->kind, PSOL_VASE);
    const auto *rot = static_cast<const Gco_prswp *>(vase->data);
    expect_vec(rot->axis_direction, {0, -1, 0}, "axis");
    // The expected angle uses pi rounded to ten decimals. It is about 1e-11 larger than M_PI, far
    // more than the few units in the last place EXPECT_DOUBLE_EQ allows, so the conversion cannot
    // switch to M_PI without failing here.
    EXPECT_DOUBLE_EQ(rot->param2.value, 90 * 3.1415926536 / 180);
    EXPECT_STREQ(rot->param2.text, "90");
}

// This line gives the parameter values for the whole suite, including the TEST_P bodies further
// down: 0 for AIX and 1 for MVS.
INSTANTIATE_TEST_SUITE_P(AixAndMvs, Multi_reader_test, ::testing::Values(0, 1));

// ---- pipes ---------------------------------------------------------------------------------------

namespace {

// One row of the bend table. The first four vectors are the input in the order in which they are
// loaded into the block, and the rest is the expected outcome. In rows with a non-zero result the
// remaining fields are fillers and are not compared.
struct Bend_case {
    std::array<double, 3> a, da, b, db;
    int result;
    std::array<double, 3> centre, x_axis, y_axis;
    double radius, sweep;
};

}  // namespace

// A plain TEST without the fixture's parameter, so it walks both part kinds itself by setting the
// global cat_mvs_part and puts the old value back at the end.
TEST(PipeBend, ArcThroughBothNodes)
{
    const int saved = cat_mvs_part;
    // In the first row the centre is (0,1,0). The x axis points from there to A, (0,-1,0), and the
    // y axis is -dA = (1,0,0). B lies at (1,0,0) from the centre, which is 90 degrees. Turning dA
    // round in the second row flips the y axis, so the same B is reached only after 270 degrees.
    const Bend_case cases[] = {
        {{0, 0, 0}, {-1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, 1, 90},
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 0, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, 1, 270},
        {{0, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {-1, 0, 0}, 0, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, 1, 180},
        {{0, 0, 0}, {-1, 0, 0}, {1, 1, 0}, {1, 0, 0}, -1, {}, {}, {}, 0, 0},    // dB = -dA
        {{0, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, -1, {}, {}, {}, 0, 0},    // A = B
    };
    for (int mvs : {0, 1}) {
        cat_mvs_part = mvs;
        for (const Bend_case &c : cases) {
            // The input takes slots 0 to 11 and the result is written over it. The arc's x axis is
            // then in slots 1, 4 and 7, its y axis in 2, 5 and 8, the centre in 9 to 11, the
            // radius in 12 and the angles in 13 and 14.
            double block[16] = {};
            for (int i = 0; i < 3; ++i) {
                // The values go in through get_model_double and come out through xmat_real, so the
                // block is in the form that the current cat_mvs_part calls for and the same table
                // serves both part kinds.
                get_model_double(&c.a[i], &block[i]);
                get_model_double(&c.da[i], &block[3 + i]);
                get_model_double(&c.b[i], &block[6 + i]);
                get_model_double(&c.db[i], &block[9 + i]);
            }
            // A bend that cannot be built must leave the block byte for byte as it was. The check
            // needs a copy because a successful call reuses the same slots for its output.
            double kept[16];
            std::memcpy(kept, block, sizeof block);
            ASSERT_EQ(calc_pipe_bend(block), c.result);
            if (c.result != 0) {
                EXPECT_EQ(std::memcmp(kept, block, sizeof block), 0);
                continue;
            }
            auto at = [&](int slot) { return xmat_real(block, slot); };
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(at(9 + i), c.centre[i], 1e-9);
                EXPECT_NEAR(at(3 * i + 1), c.x_axis[i], 1e-9);
                EXPECT_NEAR(at(3 * i + 2), c.y_axis[i], 1e-9);
            }
            EXPECT_NEAR(at(12), c.radius, 1e-9);
            EXPECT_NEAR(at(13), 0.0, 1e-12);
            // The sweep is in degrees, counted from the x axis through A, and the start in slot 13
            // is therefore 0.
            EXPECT_NEAR(at(14), c.sweep, 1e-7);
        }
    }
    cat_mvs_part = saved;
}

namespace {

// A straight, a bend (with its conic or from its nodes) and a straight:
// nodes (0,0,0) -> (10,0,0) -> bend to (11,1,0) -> (11,11,0).
Cat_pipe_def three_segment_pipe(bool bend_conic)
{
    Cat_pipe_def p;
    p.ident = "P1";
    p.nodes = {{{0, 0, 0}, {1, 0, 0}}, {{10, 0, 0}, {-1, 0, 0}}, {{11, 1, 0}, {0, 1, 0}}, {{11, 11, 0}, {0, 1, 0}}};
    Cat_pipe_segment s1;
    s1.ident = "S1";
    s1.first = 0;
    s1.second = 1;
    Cat_pipe_segment bend;
    bend.kind = 2;
    bend.first = 1;
    bend.second = 2;
    bend.with_conic = bend_conic;
    bend.ident = "B2";
    // A circle of radius 1 about (10, 1) from -90 to 0 degrees in the xy plane.
    bend.conic = {0, 10, 1, 1, 0, -M_PI / 2, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // This segment has no ident of its own. Its tag is then the pipe's ident alone, P1, where the
    // other two give P1 S1 and P1 B2.
    Cat_pipe_segment s3;
    s3.first = 2;
    s3.second = 3;
    p.segments = {s1, bend, s3};
    return p;
}

}  // namespace

// First checks the raw description array through cirsiz and read_desc_pipe, then reads the same
// model through the traversal and checks the entities built from it.
TEST_P(Multi_reader_test, PipeArrayAndUngroupedSegments)
{
    Cat_model_image m = cat_new_model("PIPE", mvs());
    const Cat_elem_ref pipe = cat_add_pipe(m, three_segment_pipe(false));
    cat_set_master_workspace(m, cat_add_workspace(m, {{pipe.index}}));
    ASSERT_EQ(open_model(write_model("pipe_array.model", m)), 0);
    int size = 0, ier = 0, model = 1;
    cirsiz(&model, &pipe.element, &size, &ier);
    ASSERT_EQ(ier, 0);
    // The three headers of eight words start at word 2 and end at word 26, which is 13 doubles.
    // The segment blocks add 8 + 16 + 8 = 32 doubles, making 45.
    EXPECT_EQ(size, 45);
    std::vector<double> xmat(static_cast<size_t>(size));
    read_desc_pipe(2 * (pipe.element - 1), xmat.data(), size, &ier);
    ASSERT_EQ(ier, 0);
    EXPECT_EQ(xmat_half(xmat.data(), 1), 3);
    // Headers at words 2, 10 and 18: kinds straight, bend from its nodes,
    // straight; block sizes 8, 16, 8.
    const int kinds[3] = {1, 4, 1}, sizes[3] = {8, 16, 8};
    for (int k = 0; k < 3; ++k) {
        // Half-words are numbered from zero, two to a word, and the value sits in the second half.
        // Word w is thus read at 2 * w + 1, and the segment count in word 0 at half 1.
        EXPECT_EQ(xmat_half(xmat.data(), 2 * (2 + 8 * k) + 1), kinds[k]);
        EXPECT_EQ(xmat_half(xmat.data(), 2 * (4 + 8 * k) + 1), sizes[k]);
    }
    // The first segment's block starts at double 13, right after the headers, and its length is
    // the second value there.
    EXPECT_DOUBLE_EQ(xmat_real(xmat.data(), 13 + 1), 10.0);   // first straight's length
    end_cat_read();

    ASSERT_EQ(read_model(write_model("pipe.model", m)), 0);
    // Each segment gives a centre curve followed by its solid, so the curves have the odd ids and
    // the solids the even ones. The bend gives a conic, type 2, between the two lines.
    ASSERT_EQ(entity_types(), "13 3 29 2 29 3 29");
    EXPECT_EQ(block.gco_data[1].he_id, 1);
    EXPECT_EQ(block.gco_data[1].header->usage, 'g');
    EXPECT_EQ(block.gco_data[2].he_id, pipe.element);
    const auto *ppipe = static_cast<const Gco_ppipe *>(static_cast<const Gco_psol *>(block.gco_data[2].entity)->data);
    EXPECT_EQ(ppipe->ids[0], 1);
    EXPECT_DOUBLE_EQ(ppipe->param1.value, 10.0);
    EXPECT_STREQ(ppipe->param1.text, "10");
    EXPECT_EQ(tag_of(2), "P1 S1");
    int position = -1;
    ASSERT_EQ(find_attribute(block.gco_data, 2, 21104, &position), 0);
    EXPECT_STREQ(block.gco_data[2].attributes->records[position].name, "PIPELINE");
    EXPECT_EQ(tag_of(4), "P1 B2");
    EXPECT_EQ(tag_of(6), "P1");
    const auto *arc = static_cast<const Gco_conic *>(block.gco_data[3].entity);
    EXPECT_NEAR(arc->hmajor, 1.0, 1e-9);
}

namespace {

// One straight segment in group G between two nodes; the segment's own
// colour is 4 and G's 8. The INDEX records of the segment (the pipe's ring
// anchor, link 1, leads to it), its group element and its two nodes, and
// the segment's element number. The nodes hold the diameter 20, the second
// node the one given.
struct Pipe_records {
    Cat_elem_ref pipe;
    int segment, group, nodes[2], segment_element;
};

// Builds the smallest grouped pipe and then looks up its index records by following links, so that
// a test can damage one record without knowing where the builder put it.
Pipe_records one_segment_group_pipe(Cat_model_image &m, double second_diameter = 20)
{
    Cat_pipe_def def;
    def.ident = "P1";
    def.nodes = {{{0, 0, 0}}, {{10, 0, 0}}};
    def.nodes[1].diameter = second_diameter;
    def.groups = {"G"};
    Cat_pipe_segment s;
    s.group = 0;
    // The stored colour is one less than the one read: 3 here is read back as 4, just as a stored
    // 9 is read as 10 in the colour walk.
    s.colour = 3;
    def.segments = {s};
    Pipe_records r{};
    r.pipe = cat_add_pipe(m, def);
    // The low 24 bits of a link word are the index of the target, so the top byte has to be masked
    // off. Link n is in word 9 + n: word 10 is link 1 and word 14 is link 5.
    auto link = [&](int index, int word) { return static_cast<int>(cat_get_index_word(m, index, word) & 0xFFFFFF); };
    r.segment = link(link(r.pipe.index, 10), 11);
    r.group = link(r.segment, 14);
    r.nodes[0] = link(r.segment, 12);
    r.nodes[1] = link(r.segment, 13);
    r.segment_element = static_cast<int>(cat_get_index_word(m, r.segment, 5));
    return r;
}

}  // namespace

TEST_P(Multi_reader_test, PipeSegmentColourWalk)
{
    // One straight whose links 5 and 6 lead, through a record of five links
    // and one of four, to a record F whose links 5 and 6 both name itself:
    // no group element for the pipe, but F's colour for the segment.
    Cat_model_image m = cat_new_model("PIPE COLOUR", mvs());
    const Pipe_records r = one_segment_group_pipe(m);
    const Cat_elem_ref pipe = r.pipe;
    const int segment = r.segment, segment_element = r.segment_element;
    const Cat_elem_ref f = cat_add_element(m, 24, 5, 6);
    cat_set_index_graphics(m, f.index, 0x84, 9);
    cat_set_link(m, f.index, 5, f.index);
    cat_set_link(m, f.index, 6, f.index);
    // The chain is built from its far end because a link needs the index of a record that already
    // exists. It is walked the other way: the segment's link 6 to the record of five links, its
    // link 5 to the record of four, and that one's link 4 to F.
    const int across = cat_add_index_record(m, 23, 0, 4);
    cat_set_link(m, across, 4, f.index);
    const int five = cat_add_index_record(m, 23, 0, 5);
    cat_set_link(m, five, 5, across);
    const int plain = cat_add_index_record(m, 23, 0, 2);
    // Link 5 held the group G from the helper. Pointing it at a record of two links takes the
    // segment out of the group, so G's colour 8 can no longer be the answer.
    cat_set_link(m, segment, 5, plain);
    cat_set_link(m, segment, 6, five);
    cat_set_master_workspace(m, cat_add_workspace(m, {{pipe.index}}));
    ASSERT_EQ(open_model(write_model("pipe_colour.model", m)), 0);
    int size = 0, ier = 0, model = 1;
    cirsiz(&model, &pipe.element, &size, &ier);
    ASSERT_EQ(ier, 0);
    std::vector<double> xmat(static_cast<size_t>(size));
    read_desc_pipe(2 * (pipe.element - 1), xmat.data(), size, &ier);
    ASSERT_EQ(ier, 0);
    EXPECT_EQ(xmat_half(xmat.data(), 2 * 3 + 1), 10);   // F's colour
    EXPECT_EQ(xmat_half(xmat.data(), 2 * 6 + 1), 0);    // no group element
    end_cat_read();
    // A walk that comes back to a record it passed keeps the own colour.
    int kind = 0, colour = 0;
    std::vector<double> block(16);
    cat_set_link(m, across, 4, segment);
    ASSERT_EQ(open_model(write_model("pipe_loop.model", m)), 0);
    read_pipe_seg_desc(pipe.element, segment_element, block.data(), 16, &kind, &colour, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(colour, 4);
    end_cat_read();
    // So does one whose loop, of three records, starts past the segment.
    int ring[3];
    for (int &r : ring) r = cat_add_index_record(m, 23, 0, 6);
    cat_set_link(m, across, 4, ring[0]);
    // Each ring record leads by link 6, then 5, then 4 to the next ring record, and the third
    // leads back to the first. The segment is not on this loop, so a walk that only watched for
    // its starting record would never end.
    for (int k = 0; k < 3; ++k) {
        const int step_five = cat_add_index_record(m, 23, 0, 5), step_across = cat_add_index_record(m, 23, 0, 4);
        cat_set_link(m, ring[k], 5, plain);
        cat_set_link(m, ring[k], 6, step_five);
        cat_set_link(m, step_five, 5, step_across);
        cat_set_link(m, step_across, 4, ring[(k + 1) % 3]);
    }
    ASSERT_EQ(open_model(write_model("pipe_ring.model", m)), 0);
    // The call before left 4 in colour, which is also the value expected next. Clearing it shows
    // that this call really writes it.
    colour = 0;
    read_pipe_seg_desc(pipe.element, segment_element, block.data(), 16, &kind, &colour, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(colour, 4);
    end_cat_read();
}

// The end nodes are read through their DATA pointers: one that cannot be
// read fails the diameter as such, and one the full-pointer switch masks
// into the DATA block is read.
TEST_P(Multi_reader_test, PipeNodeDataPointersAreReadAsDataPointers)
{
    struct Case {
        const char *name;
        int node;
        bool flag;          // word 5 with a flag byte, else the word below
        uint32_t word;
        bool full_pointers;
        int ier;
    } cases[] = {
        {"flag byte, whole pointers", 1, true, 0, false, -1204},
        {"past the DATA end", 1, false, 0x00FFFFF0u, false, -1204},
        {"zero", 0, false, 0, false, -1204},
        {"flag byte, masked pointers", 0, true, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cat_model_image m = cat_new_model("PIPE NODES", mvs());
        const Pipe_records r = one_segment_group_pipe(m);
        cat_set_master_workspace(m, cat_add_workspace(m, {{r.pipe.index}}));
        const int node = r.nodes[c.node];
        // The flag byte is set above the 24 bits that hold the pointer. Without masking, the word
        // as a whole names no place in the DATA block; with masking, the original pointer comes
        // back.
        cat_set_index_word(m, node, 5, c.flag ? cat_get_index_word(m, node, 5) | 0x01000000u : c.word);
        std::optional<Scoped_cat_env> full;
        // The environment variable has to be in place before open_model, and the optional drops it
        // at the end of the pass so that the next case starts without it.
        if (c.full_pointers) full.emplace("KS_QRN_FULL_DRA", "1");
        ASSERT_EQ(open_model(write_model("pipe_nodes.model", m)), 0);
        double diameter = 0;
        // Starts at a value no case expects, so a reader that returned without setting ier would
        // fail the comparison.
        int ier = 1;
        read_pipe_diameter(r.pipe.element, r.segment_element, &diameter, &ier);
        EXPECT_EQ(ier, c.ier);
        end_cat_read();
    }
}

// The two end nodes must hold one diameter: values that differ in their
// first stored word fail the segment; a difference in the last word alone
// does not, and the first node's value is the diameter.
TEST_P(Multi_reader_test, PipeEndNodesAgreeOnTheDiameter)
{
    struct Case {
        double second;
        int ier;
    } cases[] = {{21.0, -1207}, {20.0 * (1 + 1e-12), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second);
        Cat_model_image m = cat_new_model("PIPE DIAMETERS", mvs());
        const Pipe_records r = one_segment_group_pipe(m, c.second);
        cat_set_master_workspace(m, cat_add_workspace(m, {{r.pipe.index}}));
        ASSERT_EQ(open_model(write_model("pipe_diameters.model", m)), 0);
        double diameter = 0;
        int ier = 1;
        read_pipe_diameter(r.pipe.element, r.segment_element, &diameter, &ier);
        EXPECT_EQ(ier, c.ier);
        if (c.ier == 0) {
            // The comparison is exact, since the second node's value is within 2e-11 of 20 and a
            // tolerance would hide which node was used. The result is still in the model's own
            // number form, hence xmat_real.
            EXPECT_EQ(xmat_real(&diameter, 0), 20.0);
        }
        end_cat_read();
    }
}

// The group element's colour is read through its DATA pointer: with the
// full-pointer switch a flag byte in it is masked off and the group gives
// its colour; without, the pointer names nothing and the segment keeps its
// own.
TEST_P(Multi_reader_test, PipeGroupColourThroughItsDataPointer)
{
    Cat_model_image m = cat_new_model("PIPE GROUP", mvs());
    const Pipe_records r = one_segment_group_pipe(m);
    cat_set_master_workspace(m, cat_add_workspace(m, {{r.pipe.index}}));
    for (bool flagged : {false, true}) {
        for (bool full_pointers : {false, true}) {
            SCOPED_TRACE(std::string(flagged ? "flagged" : "plain") + (full_pointers ? ", masked" : ", whole"));
            // Each combination works on its own copy, so a flag set in one pass does not carry
            // over into the next.
            Cat_model_image mm = m;
            if (flagged) cat_set_index_word(mm, r.group, 5, cat_get_index_word(m, r.group, 5) | 0x01000000u);
            std::optional<Scoped_cat_env> full;
            if (full_pointers) full.emplace("KS_QRN_FULL_DRA", "1");
            ASSERT_EQ(open_model(write_model("pipe_group.model", mm)), 0);
            int kind = 0, colour = 0, ier = 1;
            double desc[16] = {};
            read_pipe_seg_desc(r.pipe.element, r.segment_element, desc, 16, &kind, &colour, &ier);
            EXPECT_EQ(ier, 0);
            EXPECT_EQ(colour, flagged && !full_pointers ? 4 : 8);
            end_cat_read();
        }
    }
}

// An ident of blanks is read as an empty name. The pipe is still converted, but everything that
// would carry the name is left out or empty. The two cases cover the pipe line without grouping
// and the pipe group.
TEST_P(Multi_reader_test, BlankPipeIdentsAreReadAndEmpty)
{
    gco_progress_globals.read_ents = 1;
    gco_progress_globals.info = 1;
    struct Case {
        int pipelines;
        const char *line;   // written for the ident of blanks
        const char *types;
    };
    const Case cases[] = {
        {0, "pipe line catia id %d ident \n", "13 3 29"},
        {2, "pipe group catia id %d ident  has 1 entities\n", "13 3 29 35 36"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pipelines);
        free_block();
        translator_options.pipelines = c.pipelines;
        Cat_model_image m = cat_new_model("BLANK PIPES", mvs());
        Cat_pipe_def def = three_segment_pipe(false);
        def.ident = "        ";
        def.groups = {"        "};
        // Only the first straight is kept. It goes into the single group, so both settings have
        // exactly one curve and one solid to build.
        def.segments.resize(1);
        def.segments[0].group = 0;
        def.segments[0].ident = "        ";
        const Cat_elem_ref pipe = cat_add_pipe(m, def);
        // Follows the same links as one_segment_group_pipe: pipe to ring anchor, anchor to
        // segment, segment to group. The group's element number is needed because the group line
        // prints that number, not the pipe's.
        const int anchor = static_cast<int>(cat_get_index_word(m, pipe.index, 10) & 0xFFFFFF);
        const int segment = static_cast<int>(cat_get_index_word(m, anchor, 11) & 0xFFFFFF);
        const int group = static_cast<int>(cat_get_index_word(m, segment, 14) & 0xFFFFFF);
        ASSERT_EQ(read_elements(m, {pipe.index}, "blank_pipes.model"), 0);
        ASSERT_EQ(entity_types(), c.types);
        char line[96];
        std::snprintf(line, sizeof line, c.line,
                      c.pipelines == 0 ? pipe.element : static_cast<int>(cat_get_index_word(m, group, 5)));
        const std::string progress = progress_text();
        EXPECT_TRUE(contains(progress, line)) << progress;
        // No name: no tag, no pipeline attribute, no group line.
        for (int id = 1; id < block.num_ents; ++id) EXPECT_EQ(tag_of(id), id == block.num_ents - 1 && c.pipelines ? "" : "<none>") << id;
        int position = -1;
        EXPECT_NE(find_attribute(block.gco_data, 2, 21104, &position), 0);
        EXPECT_FALSE(contains(progress, "associated to pipe group")) << progress;
    }
}

// With pipelines at 1 the solids of a pipe are gathered in a detail and placed by a ditto. The
// three pipes show a complete one, one that loses only its failing bend, and one that fails as a
// whole.
TEST_P(Multi_reader_test, GroupedPipelineAndFailingSegments)
{
    translator_options.pipelines = 1;
    Cat_model_image m = cat_new_model("PIPES", mvs());
    Cat_pipe_def two = three_segment_pipe(true);
    two.segments.pop_back();
    const Cat_elem_ref grouped = cat_add_pipe(m, two);
    Cat_pipe_def bad = three_segment_pipe(false);
    bad.ident = "P2";
    bad.nodes[2].direction = {1, 0, 0};   // dB = -dA: no bend
    const Cat_elem_ref degenerate = cat_add_pipe(m, bad);
    Cat_pipe_def close = three_segment_pipe(true);
    close.ident = "P3";
    // This moves the first straight's end to 0.0005 from its start, so the two nodes count as one.
    // Unlike the impossible bend in P2, this leaves no entity of the pipe at all.
    close.nodes[1].point = {0.0005, 0, 0};
    const Cat_elem_ref coincident = cat_add_pipe(m, close);
    ASSERT_EQ(read_elements(m, {grouped.index, degenerate.index, coincident.index}, "pipes.model"), 0);
    // Ids 1 to 6 are P1 with its straight and bend. Ids 7 to 12 are P2, whose two straights
    // survive without the bend between them. P3 adds nothing.
    ASSERT_EQ(entity_types(), "13 3 29 2 29 35 36 3 29 3 29 35 36");
    const auto *detail = static_cast<const Gco_detail *>(block.gco_data[5].entity);
    ASSERT_EQ(detail->num_ents, 2);
    EXPECT_EQ(block.gco_data[5].header->usage, 'g');
    EXPECT_EQ(block.gco_data[6].header->usage, 'n');
    EXPECT_EQ(block.gco_data[2].header->usage, 'g');
    // Inside a detail the solid is tagged with the segment's ident alone, because the ditto
    // already carries the pipe's. Without grouping the same solid would be tagged P1 S1.
    EXPECT_EQ(tag_of(2), "S1");
    EXPECT_EQ(tag_of(6), "P1");
    const std::string progress = progress_text();
    EXPECT_TRUE(contains(progress, "Error: processing segment 2 of pipe with 3 sections"));
    EXPECT_TRUE(contains(progress, "Error: for catia id " + std::to_string(coincident.element)));
    EXPECT_EQ(translator_options.read_errors, 1);
}

// ---- composite curves ----------------------------------------------------------------------------

namespace {

Cat_segment_chain upward_chain()
{
    Cat_poly_segment seg;
    // The rows are x, y and z as polynomials in the parameter, lowest power first: x = 15, y = 5 +
    // 5t, z = 0. The curve starts at (15,5,0), where the arc of the next test ends, and finishes
    // at (15,10,0).
    seg.coefficients = {{15, 0}, {5, 5}, {0, 0}};
    return cat_whole_chain({seg});
}

}  // namespace

TEST_P(Multi_reader_test, CompositeCurveMembersNamedAfterIt)
{
    Cat_model_image m = cat_new_model("CCV", mvs());
    const int line = cat_add_line_member(m, {0, 0, 0}, {1, 0, 0}, 0, 10);
    // The centre is (10,5,0), the radius 5 and the range -90 to 0 degrees. The arc thus runs from
    // the line's end at (10,0,0) to (15,5,0).
    const int arc = cat_add_conic_member(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 10, 5, 5, 0, -M_PI / 2, 0});
    const int curve = cat_add_curve_member(m, upward_chain());
    const Cat_elem_ref n = cat_add_ccv(m, {line, arc, curve}, "N");
    // OUTER holds a line and INNER, which holds a line of its own.
    const int inner_line = cat_add_line_member(m, {0, 0, 5}, {0, 0, 1}, 0, 1);
    const Cat_elem_ref inner = cat_add_ccv(m, {inner_line}, "INNER");
    const int outer_line = cat_add_line_member(m, {0, 0, 0}, {0, 0, 1}, 0, 5);
    const Cat_elem_ref outer = cat_add_ccv(m, {outer_line, inner.index}, "OUTER");
    // INNER is not in the ring and is reached only through OUTER, yet its line keeps INNER's name
    // and element number rather than taking those of OUTER.
    ASSERT_EQ(read_elements(m, {n.index, outer.index}, "ccv.model"), 0);
    ASSERT_EQ(entity_types(), "13 3 2 6 3 3") << progress_text();
    // The first member takes the plain ident and the later ones add #1, #2 and so on. The
    // composite curve makes no entity of its own.
    const char *names[] = {"N", "N#1", "N#2", "OUTER", "INNER"};
    const int owners[] = {n.element, n.element, n.element, outer.element, inner.element};
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(tag_of(id), names[id - 1]);
        EXPECT_EQ(block.gco_data[id].he_id, owners[id - 1]);
        EXPECT_EQ(block.gco_data[id].header->usage, 'n');
    }
    double a[3], b[3];
    curve_ends(block.gco_data, 2, a, b);
    expect_vec(a, {10, 0, 0}, "arc start");
    expect_vec(b, {15, 5, 0}, "arc end");
    curve_ends(block.gco_data, 3, a, b);
    expect_vec(b, {15, 10, 0}, "curve end");
    EXPECT_EQ(translator_options.read_errors, 0);
}

TEST_P(Multi_reader_test, CompositeCurvesThatLoopFailAlone)
{
    Cat_model_image m = cat_new_model("CCV LOOPS", mvs());
    // A member chain that comes back to its first member.
    const int m1 = cat_add_line_member(m, {0, 0, 0}, {1, 0, 0}, 0, 1);
    const int m2 = cat_add_line_member(m, {1, 0, 0}, {1, 0, 0}, 0, 1);
    const Cat_elem_ref chain = cat_add_ccv(m, {m1, m2}, "CHAIN", 3);
    cat_set_link(m, m2, 2, m1);
    // A holds B, which holds A.
    const Cat_elem_ref b = cat_add_ccv(m, {}, "B", 1);
    const Cat_elem_ref a = cat_add_ccv(m, {b.index}, "A");
    cat_set_link(m, b.index, 2, a.index);
    const Cat_elem_ref good = cat_add_ccv(m, {cat_add_line_member(m, {0, 0, 0}, {0, 1, 0}, 0, 2)}, "GOOD");
    ASSERT_EQ(read_elements(m, {chain.index, a.index, good.index}, "ccv_loops.model"), 0);
    // Only GOOD's line is left. The members read from the looping chain before the loop was
    // noticed must not remain, and the failures before it in the ring must not stop the read.
    EXPECT_EQ(entity_types(), "13 3");
    EXPECT_EQ(tag_of(1), "GOOD");
    const std::string progress = progress_text();
    EXPECT_TRUE(contains(progress, "Error: Processing contour curve"));
    EXPECT_TRUE(contains(progress, "Error: for catia id " + std::to_string(chain.element)));
    EXPECT_TRUE(contains(progress, "Error: for catia id " + std::to_string(a.element)));
    EXPECT_EQ(translator_options.read_errors, 1);
}

// ---- 3D texts ------------------------------------------------------------------------------------

TEST(KanjiText, PairsBecomeShiftJis)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"\x41\x41", "\x83\xBF"},
        {"\x30\x30", "\x81\x40"},
        {std::string("\x40\x40\x45\x81\x40", 5), "\x81\x40\x92\x4A\x14"},
        {"\xC1\x41", "\xC1\x41"},   // first byte above 0x80: left alone
        {"\x50\x41\x44\x7C", "\x93\x4C\x81\x61"},
    };
    for (const Case &c : cases) {
        std::string text = c.in;
        // The conversion works in place and keeps the byte count, two bytes for two. In the
        // five-byte case the last byte has no partner and is expected to come out as hex 14.
        convert_kanji_text(text.data(), static_cast<int>(text.size()));
        EXPECT_EQ(text, c.out);
    }
}

TEST_P(Multi_reader_test, TextsOfAnElement)
{
    Cat_model_image m = cat_new_model("TEXTS", mvs());
    Cat_text_def plain;
    plain.position = {1, 2, 3};
    plain.chars = "ABCDEFGH";
    Cat_text_def styled = plain;
    styled.chars = "ABCDEFGHI";
    styled.attributes = true;
    styled.colour = 5;
    styled.size = 3;
    styled.fixed = true;
    styled.italic = true;
    styled.base = {0, 1, 0};
    styled.up = {0, 0, 1};
    styled.angle = 90;
    Cat_text_def kanji;
    kanji.chars = std::string("\x41\x41\x30\x30\x40", 5);
    kanji.raw = true;
    kanji.attributes = true;
    kanji.font = "KANJ";
    Cat_text_def damaged = plain;
    damaged.count = 200;   // runs past its record
    const Cat_elem_ref p = cat_add_element(
        m, 1, 0, 0, {cat_ident_subrecord(m, "P"), cat_reals_subrecord(2, {0, 0, 0}, m.mvs),
                     cat_text_subrecord({plain, styled, kanji, damaged}, m.mvs)});
    ASSERT_EQ(read_elements(m, {p.index}, "texts.model"), 0);
    // Four texts are stored but only three come out: the damaged one is dropped and the point and
    // the three texts before it are kept.
    ASSERT_EQ(entity_types(), "13 1 37 37 37");
    const auto *dim = static_cast<const Gco_dimension2 *>(block.gco_data[2].entity);
    EXPECT_EQ(dim->dim_type, 9);
    const Gco_char_block2 *t = dim->text[0];
    EXPECT_EQ(t->params.justification, 'c');
    EXPECT_EQ(t->params.proportional, 'y');
    EXPECT_DOUBLE_EQ(t->stxt[0]->params.height, 1.0);
    EXPECT_STREQ(t->stxt[0]->params.font_name, "CHR_DSUS");
    // The normal is base x up = (1,0,0) x (0,0,1) = (0,-1,0). Base, up and normal are the columns
    // of the matrix, so the second row is (0,0,-1).
    const double orient[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};   // rows: x, y, z of base, up, normal
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(t->orient[i][j], orient[i][j], 1e-12) << i << j;
    // The origin is the position measured along the text's own axes. For (1,2,3) that is 1 along
    // base, 3 along up and -2 along the normal (0,-1,0).
    expect_vec(&t->origin.x, {1, 3, -2}, "origin");
    ASSERT_EQ(t->stxt[0]->string->nchars, 8);
    EXPECT_EQ(t->stxt[0]->string->gco_chars[0], 'A');
    EXPECT_EQ(block.gco_data[2].he_id, p.element);

    const Gco_char_block2 *s = static_cast<const Gco_dimension2 *>(block.gco_data[3].entity)->text[0];
    EXPECT_EQ(s->params.justification, 'l');
    EXPECT_EQ(s->params.proportional, 'n');
    EXPECT_NEAR(s->params.base_angle, M_PI / 2, 1e-12);
    EXPECT_DOUBLE_EQ(s->stxt[0]->params.height, 3.0);
    // An italic text leans by 30 degrees, which is pi / 6 in radians. The angle of 90 degrees is
    // likewise turned into pi / 2 for base_angle.
    EXPECT_NEAR(s->stxt[0]->params.slant, 0.5235987755982988, 1e-15);
    EXPECT_EQ(s->stxt[0]->string->nchars, 9);
    int packed5 = 5;
    cat_colour_to_rgb(1, &packed5);
    EXPECT_EQ(s->stxt[0]->params.colour, packed5);

    const Gco_dim2_subtext *k = static_cast<const Gco_dimension2 *>(block.gco_data[4].entity)->text[0]->stxt[0];
    ASSERT_EQ(k->string->nchars, 5);
    EXPECT_STREQ(k->params.font_name, "KANJ");
    // The characters are shown as stored: EBCDIC in an MVS model.
    const Cat_bytes stored_bytes = cat_text_bytes("ABCDEFGHI", mvs());
    const std::string stored(stored_bytes.begin(), stored_bytes.end());
    EXPECT_TRUE(contains(progress_text(), "Info: 3D txt: " + stored + "\nInfo: 3D pos: 1.000000 2.000000 3.000000\n"))
        << progress_text();
}

// An element's texts are looked for in its own record and in its one
// continuation element; a text record further down the chain of
// continuations is not the element's.
TEST_P(Multi_reader_test, TextsOfTheElementAndItsOneContinuation)
{
    Cat_model_image m = cat_new_model("TEXT CONTINUATIONS", mvs());
    Cat_text_def near_text;
    near_text.chars = "NEAR";
    Cat_text_def far_text;
    far_text.chars = "FAR";
    // Two lines with two links: the continuation is the second link of
    // kind 122 (and link 2), an element of raw type 0xF6 (-10).
    auto line = [&](const std::string &ident) {
        return cat_add_element(m, 2, 0, 2,
                               {cat_ident_subrecord(m, ident), cat_reals_subrecord(3, {0, 1}, m.mvs),
                                cat_reals_subrecord(2, {1, 0, 0, 0, 0, 0}, m.mvs)});
    };
    auto continue_with = [&](int owner, int continuation) {
        cat_set_link(m, owner, 1, continuation, 122);
        cat_set_link(m, owner, 2, continuation, 122);
    };
    const Cat_elem_ref with_near = line("NEAR"), with_far = line("FAR");
    const Cat_elem_ref near_c = cat_add_element(m, 0xF6, 0, 2, {cat_text_subrecord({near_text}, m.mvs)});
    // The first continuation holds only numbers, and the text FAR sits one continuation further
    // on. The line FAR therefore gets no text, while NEAR finds its text one step away.
    const Cat_elem_ref first_c = cat_add_element(m, 0xF6, 0, 2, {cat_reals_subrecord(9, {0}, m.mvs)});
    const Cat_elem_ref second_c = cat_add_element(m, 0xF6, 0, 2, {cat_text_subrecord({far_text}, m.mvs)});
    continue_with(with_near.index, near_c.index);
    continue_with(with_far.index, first_c.index);
    continue_with(first_c.index, second_c.index);
    ASSERT_EQ(read_elements(m, {with_near.index, with_far.index}, "text_continuations.model"), 0);
    int texts = 0;
    for (int id = 0; id < block.num_ents; ++id) {
        if (!block.gco_data[id].header || block.gco_data[id].header->entity_type != GCO_DIMENSION2) continue;
        ++texts;
        EXPECT_EQ(block.gco_data[id].he_id, with_near.element);
    }
    EXPECT_EQ(texts, 1) << entity_types();
}

TEST_P(Multi_reader_test, FramelessTextsAreRefusedWithTheElementsLine)
{
    // A base or up direction that is zero, or the two parallel, span no
    // plane: no frame, so no text; the texts around them are kept.
    Cat_model_image m = cat_new_model("FRAMELESS", mvs());
    Cat_text_def good;
    good.chars = "KEPT";
    good.attributes = true;
    struct Case {
        std::array<double, 3> base, up;
    } cases[] = {{{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 0}}, {{2, 0, 0}, {-1, 0, 0}}};
    // The good text stands both before and after the three refused ones, so the count of two shows
    // that a refusal neither drops earlier texts nor ends the loop.
    std::vector<Cat_text_def> texts{good};
    for (const Case &c : cases) {
        Cat_text_def t = good;
        t.chars = "NO FRAME";
        t.base = c.base;
        t.up = c.up;
        texts.push_back(t);
    }
    texts.push_back(good);
    const Cat_elem_ref p = cat_add_element(m, 1, 0, 0,
                                           {cat_ident_subrecord(m, "P"), cat_reals_subrecord(2, {0, 0, 0}, m.mvs),
                                            cat_text_subrecord(texts, m.mvs)});
    ASSERT_EQ(read_elements(m, {p.index}, "frameless.model"), 0);
    EXPECT_EQ(entity_types(), "13 1 37 37");
    for (int id : {2, 3}) {
        const Gco_char_block2 *t = static_cast<const Gco_dimension2 *>(block.gco_data[id].entity)->text[0];
        // The third column is the normal. With the default base (1,0,0) and up (0,0,1) it is
        // (0,-1,0), which confirms that the texts kept are the good ones.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(t->orient[i][2], i == 1 ? -1.0 : 0.0, 1e-12) << id << " " << i;
    }
    const std::string refused = "Error: 3D text invalid vector definition\n";
    // Each refused text writes its own line, so there are three.
    EXPECT_EQ(count_of(progress_text(), refused), 3) << progress_text();
    EXPECT_TRUE(contains(progress_text(), "Error: for catia id " + std::to_string(p.element) + " ident P")) << progress_text();
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_P(Multi_reader_test, TextsReadOneByOne)
{
    Cat_model_image m = cat_new_model("TEXTS", mvs());
    Cat_text_def plain;
    plain.position = {1, 2, 3};
    plain.chars = "ABC";
    Cat_text_def styled;
    styled.chars = "LONGER TEXT";
    styled.attributes = true;
    styled.colour = 5;
    styled.size = 3;
    styled.thickness = 2;
    styled.centred = true;
    styled.fixed = true;
    styled.italic = true;
    styled.shown = false;
    styled.font = "SIMPLE";
    styled.base = {0, 1, 0};
    styled.up = {1, 0, 0};
    styled.angle = 90;
    const Cat_elem_ref p = cat_add_element(
        m, 1, 0, 0, {cat_ident_subrecord(m, "P"), cat_reals_subrecord(2, {0, 0, 0}, m.mvs),
                     cat_text_subrecord({plain, styled}, m.mvs)});
    cat_set_master_workspace(m, cat_add_workspace(m, {{p.index}}));
    ASSERT_EQ(open_model(write_model("texts_one.model", m)), 0);
    struct Want {
        std::string chars, font;
        std::array<double, 3> position, base, up;
        int colour, angle, thickness, size, centred, fixed, italic, shown;
    };
    // The plain text has no attribute part: the defaults.
    const Want want[2] = {{"ABC", "CHR_DSUS", {1, 2, 3}, {1, 0, 0}, {0, 0, 1}, 0, 0, 1, 1, 1, 0, 0, 1},
                          {"LONGER TEXT", "SIMPLE  ", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 5, 90, 2, 3, 1, 1, 1, 0}};
    std::vector<char> characters(TEXT3D_MAX_CHARS + 1);
    // Texts are numbered from 1. The element has two, so the third pass asks for one past the end
    // and must get an error and a length of 0.
    for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE(j);
        // Every output starts at -1, which none of the expected fields holds, so a value the
        // reader forgot to set cannot pass for a default of 0 or 1.
        int n = -1, colour = -1, angle = -1, thickness = -1, size = -1, centred = -1, fixed = -1, italic = -1;
        int shown = -1, ier = -1;
        double position[3], base[3], up[3];
        char font[9] = "";
        read_text3d(1, p.element, j, &n, characters.data(), position, base, up, font, &colour, &angle, &thickness,
                    &size, &centred, &fixed, &italic, &shown, &ier);
        if (j == 3) {
            EXPECT_EQ(ier, CAT_IER_BROKEN);   // no such record
            EXPECT_EQ(n, 0);
            break;
        }
        const Want &w = want[j - 1];
        ASSERT_EQ(ier, 0);
        ASSERT_EQ(n, static_cast<int>(w.chars.size()));
        // Stored as read, EBCDIC in MVS parts.
        const Cat_bytes stored = cat_text_bytes(w.chars, mvs());
        EXPECT_EQ(std::string(characters.data(), static_cast<size_t>(n)), std::string(stored.begin(), stored.end()));
        EXPECT_STREQ(font, w.font.c_str());
        expect_vec(position, w.position, "position");
        expect_vec(base, w.base, "base");
        expect_vec(up, w.up, "up");
        const int got[8] = {colour, angle, thickness, size, centred, fixed, italic, shown};
        const int exp[8] = {w.colour, w.angle, w.thickness, w.size, w.centred, w.fixed, w.italic, w.shown};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], exp[i]) << "field " << i;
    }
    end_cat_read();
}

// With pipelines at 2 each group gets its own detail. The reader has to sort the group's segments
// into connected runs, turn round those stored against the travel, and make one solid for each
// run.
TEST_P(Multi_reader_test, PipeGroupsChainedIntoRuns)
{
    translator_options.pipelines = 2;
    Cat_model_image m = cat_new_model("PIPE GROUPS", mvs());
    // Group G: two runs of two straights 5 mm apart, stored out of order and
    // one against the travel; segment U belongs to no group.
    Cat_pipe_def p;
    p.ident = "P1";
    p.groups = {"G"};
    p.nodes = {{{0, 0, 0}}, {{10, 0, 0}}, {{20, 0, 0}}, {{0, 5, 0}}, {{10, 5, 0}}, {{20, 5, 0}}, {{30, 0, 0}}};
    Cat_pipe_segment a;
    a.group = 0;
    a.first = 1;
    a.second = 2;   // middle of run 1 ... (10 -> 20)
    Cat_pipe_segment b = a;
    b.first = 1;
    b.second = 0;   // (10 -> 0): against the travel
    Cat_pipe_segment c = a;
    c.first = 3;
    c.second = 4;
    Cat_pipe_segment d = a;
    d.first = 4;
    d.second = 5;
    Cat_pipe_segment u;
    u.ident = "U";
    u.first = 2;
    u.second = 6;
    // Sorted by position, a and b form the run from x = 20 to 0 at y = 0, and c and d the run at y
    // = 5. Putting u between a and b makes sure the group is gathered by membership and not by
    // neighbouring segments.
    p.segments = {a, u, b, c, d};
    const Cat_elem_ref pipe = cat_add_pipe(m, p);
    ASSERT_EQ(read_elements(m, {pipe.index}, "groups.model"), 0);
    // G: four curves, two pipes, detail, ditto; then U's curve, pipe, detail, ditto.
    ASSERT_EQ(entity_types(), "13 3 3 3 3 29 29 35 36 3 29 35 36") << progress_text();
    EXPECT_EQ(tag_of(5), "G");
    // The first run has the group's plain name and the second adds _1, so the two solids of one
    // group can be told apart.
    EXPECT_EQ(tag_of(6), "G_1");
    const auto *first = static_cast<const Gco_ppipe *>(static_cast<const Gco_psol *>(block.gco_data[5].entity)->data);
    ASSERT_EQ(first->nids, 2);
    // The first segment with one free end starts the run from that end: a
    // reversed (20 -> 10), then b in its own direction (10 -> 0).
    EXPECT_EQ(first->ids[0], 1);
    EXPECT_EQ(first->ids[1], 2);
    double s0[3], s1[3];
    curve_ends(block.gco_data, 1, s0, s1);
    expect_vec(s0, {20, 0, 0}, "reversed start");
    curve_ends(block.gco_data, 2, s0, s1);
    expect_vec(s1, {0, 0, 0}, "run end");
    // The detail counts the two solids, one for each run, and not the four centre curves.
    EXPECT_EQ(static_cast<const Gco_detail *>(block.gco_data[7].entity)->num_ents, 2);
    EXPECT_EQ(tag_of(10), "U");
    const std::string progress = progress_text();
    // The runs lie 5 apart, well above 0.001, so they cannot be joined and the break is reported
    // as a warning rather than an error.
    EXPECT_TRUE(contains(progress, "Warn: Gap found in segment center curves > 0.001"));
    EXPECT_TRUE(contains(progress, "Add pipegroup detail id 7 G"));

    // At debug level 30 the chaining is traced on the screen.
    free_block();
    reset_cat_read_state();
    cat_debug_level = 30;
    int read = -1;
    const std::string screen = capture_stdout([&] { read = read_model(write_model("groups_trace.model", m)); });
    // The debug level is a global and is set back before the first assertion, so a failed check
    // cannot leave tracing on for the tests that follow.
    cat_debug_level = 0;
    ASSERT_EQ(read, 0);
    EXPECT_TRUE(contains(screen, "Unordered curve ids of segments\n1 2 3 4 \n")) << screen;
    EXPECT_TRUE(contains(screen, "List 1 of connections\n"));
    EXPECT_TRUE(contains(screen, "*****\n"));
    EXPECT_TRUE(contains(screen, "Ordered list of curve ids\nscurve 1 mcurve 2\n1 2 \n"));
    EXPECT_TRUE(contains(screen, "Final list of connections\n"));
}
