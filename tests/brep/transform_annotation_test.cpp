// Transforms of feature primitives and drawing annotations: expressions
// rewritten for a scale, primitive sides exchanged under a mirror, dimension
// and hatch angles folded and turned with the drawing, text placed where the
// scaled geometry puts it, model-realm annotations at unit scale left mostly
// alone, and linked annotations moved once however their links run.
#include "gco/gco.h"
#include "brep/brep_transform.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "geometry/transform.h"
#include "tests/support/block_builder.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Matrix = double[4][3];

// Points are row vectors: a point p goes to p times the upper three rows plus row 3, the
// translation. Row 0 is therefore the image of the x axis, so rot90 takes (1, 0, 0) to (0, 1, 0),
// a counter-clockwise turn. Handing in a column-vector matrix would turn everything the other way.
const Matrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
const Matrix shift = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 5, 0}};
const Matrix rot90 = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
const Matrix mirror_x = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
const Matrix scale2 = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}};

// Copies the result into a std::string before freeing it, because scale_expression returns a
// buffer that the caller must release with free. A null return becomes "(null)", so a failing case
// shows up as a text mismatch instead of a crash.
std::string scaled(const char *expression, double value, double factor)
{
    char *text = scale_expression(expression, value, factor);
    std::string result = text ? text : "(null)";
    std::free(text);
    return result;
}

class Transform_annotation : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
};

// ---- expressions and primitives -----------------------------------------------------------------------------

TEST(ScaleExpression, RewritesFormulasForAFactor)
{
    // A trailing multiplier that the factor cancels is dropped: "x*0.5" by 2 gives "x", since 0.5
    // * 2 = 1. The near misses guard that shortcut: 0.55, -1.5 and -10 merely begin like the
    // cancelling number, "-1,y" has text after it, "**-1" is not a plain product, and "*0.5" has
    // nothing in front. These get brackets and a new factor. With a null expression the scaled
    // value is printed instead, 2.5 * 4 as "10".
    struct Case {
        const char *expression;
        double value, factor;
        const char *expected;
    } cases[] = {
        {"a+b", 3, 2, "(a+b)*2"},
        {"L=a*0.5", 1, 2, "a"},
        {"L=a", 1, 2, "L*2"},
        {"x*0.5", 4, 2, "x"},
        {"x*0.55", 4, 2, "(x*0.55)*2"},
        {"*0.5", 4, 2, "(*0.5)*2"},
        {"x*-1", 5, -1, "x"},
        {"x*-1.5", 5, -1, "(x*-1.5)*-1"},
        {"x*-10", 5, -1, "(x*-10)*-1"},
        {"x*-1,y", 5, -1, "(x*-1,y)*-1"},
        {"x**-1", 5, -1, "(x**-1)*-1"},
        {nullptr, 2.5, 4, "10"},
        {"", 2.5, 4, "10"},
        {"a", 1, 1.5, "(a)*1.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scaled(c.expression, c.value, c.factor), c.expected) << (c.expression ? c.expression : "null");
    // Formulas of any length, not only those of a fixed buffer.
    const std::string long_formula(600, 'a');
    // 600 characters plus the brackets and "*3" must come back whole, so the result has to be
    // allocated from the length of the input.
    EXPECT_EQ(scaled(long_formula.c_str(), 1, 3), "(" + long_formula + ")*3");
}

TEST_F(Transform_annotation, ExpressionDebugLines)
{
    {
        // The variable is set only inside this inner block, so its scope has ended before the
        // second reset below reads the environment again. Without that order the debug setting
        // would stay on for later tests in the same process.
        Scoped_env debug("KSL_DEBUG", "1");
        reset_geometry_state();   // the kernel reads the environment at the start of a run
        scaled("a", 2, 2);
        scaled(nullptr, 2, 2);
    }
    reset_geometry_state();
    const std::string log = progress_text();
    EXPECT_NE(log.find("<FEAT> : Expression to be multiplied 'a' value 2.000000 factor 2.000000"), std::string::npos);
    // The null expression needs its own wording in the log, because passing a null pointer to a %s
    // format is undefined.
    EXPECT_NE(log.find("<FEAT> : Expression to be multiplied NULL value 2.000000 factor 2.000000"), std::string::npos);
    EXPECT_NE(log.find("<FEAT> : Multiplied expression string '(a)*2'"), std::string::npos);
}

// Builds a sphere primitive centred at (1, 0, 0) with axis z, whose radius carries the given
// expression text. The caller owns the result and releases it with free_psol.
Gco_psol *sphere_psol(double radius, const char *text)
{
    Gco_psol *p = create_psol(GCO_CREATE_PSOL, PSOL_SPHERE);
    const double c[3] = {1, 0, 0}, a[3] = {0, 0, 1};
    // One array holds three vectors in a row: the point (1, 1, 1), then the x axis and the y axis,
    // passed on as placement, placement + 3 and placement + 6.
    const double placement[9] = {1, 1, 1, 1, 0, 0, 0, 1, 0};
    Gco_feature_info *f = create_feature_info(GCO_CREATE_PSOL, 0, 0, nullptr, 0, nullptr, nullptr, placement,
                                              placement + 3, placement + 6);
    p->data = create_prot(GCO_CREATE_PSOL, f, c, a, radius, text, 1.0, nullptr);
    // The local handle is released here although the tests read finfo through the primitive
    // afterwards, so the primitive must not depend on this one staying alive.
    free_feature_info(&f);
    return p;
}

TEST_F(Transform_annotation, PrimitiveLengthsScaleWithTheirExpressions)
{
    // The second case is a scale so close to 1 that lengths count as unscaled: the radius stays 5
    // and its text stays "R", where multiplying would give 5.00025 and fail the 1e-9 tolerance.
    struct Case {
        double s;
        double value;
        const char *text;
    } cases[] = {{2.0, 10, "(R)*2"}, {1.00005, 5, "R"}};
    for (const Case &c : cases) {
        Gco_psol *p = sphere_psol(5, "R");
        // The matrix carries scale and translation together, while the call also takes a
        // scale-free matrix and the scale as separate arguments. The three have to agree, or
        // directions, lengths and points would be transformed differently.
        Matrix m = {{c.s, 0, 0}, {0, c.s, 0}, {0, 0, c.s}, {0, 0, 1}};
        EXPECT_EQ(transform_psol(m, identity, c.s, &p), 0);
        const Gco_prot *r = static_cast<Gco_prot *>(p->data);
        EXPECT_NEAR(r->param1.value, c.value, 1e-9);
        EXPECT_STREQ(r->param1.text, c.text);
        // Positions follow the matrix exactly even when the length is left alone: x goes from 1 to
        // s, and z from 0 to 0 * s + 1 = 1. The feature info's own point is moved along with it.
        EXPECT_NEAR(r->origin[0], c.s, 1e-12);
        EXPECT_EQ(r->origin[2], 1.0);
        EXPECT_NEAR(r->finfo->vector1[0], c.s, 1e-12);
        free_psol(&p);
    }
}

TEST_F(Transform_annotation, MirroredVaseExchangesItsSides)
{
    Gco_psol *p = create_psol(GCO_CREATE_PSOL, PSOL_VASE);
    const double point[3] = {0, 0, 0}, dir[3] = {0, 0, 1};
    // Two different angles with different texts, and two different side values without text, make
    // it visible which value ends up on which side.
    p->data = create_prswp(GCO_CREATE_PSOL, nullptr, nullptr, point, dir, 10, "A", 90, "B", 1, nullptr, 2, nullptr);
    EXPECT_EQ(transform_psol(mirror_x, mirror_x, 1.0, &p), 0);
    const Gco_prswp *r = static_cast<Gco_prswp *>(p->data);
    // A mirror reverses the sense of the angles, so the range 10 to 90 becomes -90 to -10.
    // Negating alone would give -10 to -90, with the start above the end; exchanging the sides
    // keeps them in ascending order, and each text travels with its value.
    EXPECT_EQ(r->param1.value, -90.0);
    EXPECT_EQ(r->param2.value, -10.0);
    EXPECT_STREQ(r->param1.text, "(B)*-1");
    EXPECT_STREQ(r->param2.text, "(A)*-1");
    // The side values are exchanged and negated too: the second side's 2 arrives in param3 as -2.
    // The first side's 1 had no expression, so param4 gets its new value written out as the text
    // "-1".
    EXPECT_EQ(r->param3.value, -2.0);
    EXPECT_STREQ(r->param4.text, "-1");
    free_psol(&p);
}

TEST_F(Transform_annotation, UnsupportedPrimitivesAreReported)
{
    Gco_psol *fill = create_psol(GCO_CREATE_PSOL, PSOL_FILLET);
    fill->data = create_pfill(GCO_CREATE_PSOL, nullptr, 3.0, "F");
    // A fillet is let through with a warning and a return of 0, its radius still 3 although the
    // scale is 2. The plane below is a hard failure and returns -1, so callers cannot take 0 to
    // mean that the lengths were scaled.
    EXPECT_EQ(transform_psol(scale2, identity, 2.0, &fill), 0);
    EXPECT_EQ(static_cast<Gco_pfill *>(fill->data)->param1.value, 3.0);
    Gco_psol *plane = create_psol(GCO_CREATE_PSOL, PSOL_PLANE);
    EXPECT_EQ(transform_psol(scale2, identity, 2.0, &plane), -1);
    const std::string log = progress_text();
    EXPECT_NE(log.find("WARNING : Transformation of Feature Primitives not supported"), std::string::npos);
    EXPECT_NE(log.find(" type 23"), std::string::npos);
    EXPECT_NE(log.find("Unsupported primitive type for transformation"), std::string::npos);
    EXPECT_NE(log.find(" type 10"), std::string::npos);
    free_psol(&fill);
    free_psol(&plane);
}

TEST_F(Transform_annotation, ThicknessIsReportedAfterItsPlacementMoved)
{
    const double placement[9] = {1, 2, 3, 1, 0, 0, 0, 1, 0};
    Gco_feature_info *f = create_feature_info(GCO_CREATE_PSOL, 0, 0, nullptr, 0, nullptr, nullptr, placement,
                                              placement + 3, placement + 6);
    Gco_psol *thick = create_psol(GCO_CREATE_PSOL, PSOL_THICKNESS);
    thick->data = create_pthck(GCO_CREATE_PSOL, f, nullptr, nullptr);
    free_feature_info(&f);
    // A fatal assertion, because the checks below read through data and would crash on null.
    ASSERT_NE(thick->data, nullptr);
    // Hides the file-level shift inside this test. It moves along x alone, so y and z of the
    // placement must come back as 2 and 3.
    Matrix shift = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}};
    // The call fails, yet the placement has already been moved from x = 1 to 11. An error return
    // therefore does not mean that the primitive is unchanged, and calling again with the same
    // matrix would move it twice.
    EXPECT_EQ(transform_psol(shift, identity, 1.0, &thick), -1);
    const Gco_feature_info *moved = static_cast<Gco_pthck *>(thick->data)->finfo;
    EXPECT_EQ(moved->vector1[0], 11.0);
    EXPECT_EQ(moved->vector1[1], 2.0);
    EXPECT_EQ(moved->vector1[2], 3.0);
    const std::string log = progress_text();
    EXPECT_NE(log.find("Unsupported primitive type for transformation\n type 31"), std::string::npos) << log;
    free_psol(&thick);
}

// ---- 2D routines --------------------------------------------------------------------------------------------------

TEST(DrawingAngles, FoldAndTurn)
{
    // The rotation is subtracted and the result folded into a half turn: 10 - (-90) = 100, 100 -
    // 90 = 10, 270 - 180 = 90. Values just below 180 snap to 0, as 179.5 does, while 0.5 on the
    // other side is kept.
    struct Fold {
        double angle, rotation, expected;
    } folds[] = {{270, 0, 90}, {179.5, 0, 0}, {360.5, 0, 0.5}, {45, 0, 45}, {10, -90, 100}, {100, 90, 10}};
    for (const Fold &f : folds) {
        double a = f.angle;
        fold_dim_angle(&a, f.rotation);
        EXPECT_NEAR(a, f.expected, 1e-12) << f.angle << " + " << f.rotation;
    }
    // Here the angle is added to the turn of the matrix and reduced by full turns: 300 + 90 = 390
    // gives 30. A result of 180 is kept, unlike in fold_dim_angle, so the direction along the line
    // is not lost.
    struct Turn {
        const double (*m)[3];
        double angle, expected;
    } turns[] = {{rot90, 0, 90}, {mirror_x, 0, 180}, {shift, 30, 30}, {rot90, 300, 30}};
    for (const Turn &t : turns) {
        double a = t.angle;
        transform_angle_deg(t.m, &a);
        EXPECT_NEAR(a, t.expected, 1e-9) << t.angle;
    }
    // Starts at a value the call cannot return for rot90, so an output left unwritten would be
    // noticed.
    double plane = -1;
    EXPECT_EQ(matrix_plane_angle(rot90, &plane), 0);
    EXPECT_NEAR(plane, PI / 2, 1e-15);
    // The counter-clockwise turn of the drawing's x axis in every quadrant,
    // the sense in which the geometry turns under the same matrix.
    for (double turn : {0.5, 2.0, -0.5, -2.5}) {
        const double c = std::cos(turn), s = std::sin(turn);
        const double n[4][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0}};
        ASSERT_EQ(matrix_plane_angle(n, &plane), 0);
        // The angle is in radians and signed: a turn of -2.5 comes back as -2.5 and not as 2 pi -
        // 2.5. Swapping the roles of sine and cosine, or reading a column for a row, would flip
        // the sign.
        EXPECT_NEAR(plane, turn, 1e-15) << turn;
    }
}

TEST(DrawingLines, IntersectionsAndDirections)
{
    // The horizontal line through the origin meets the vertical line through (1, 1) at (1, 0).
    // That is t = 1 along d and u = -1 along e, so the lines are unbounded and a negative
    // parameter counts as a hit.
    const double p[2] = {0, 0}, d[2] = {1, 0}, q[2] = {1, 1}, e[2] = {0, 1};
    double t, u, point[2];
    EXPECT_EQ(intersect_2d_lines_dir(p, d, q, e, &t, &u, point), 1);
    EXPECT_DOUBLE_EQ(t, 1.0);
    EXPECT_DOUBLE_EQ(u, -1.0);
    EXPECT_DOUBLE_EQ(point[0], 1.0);
    EXPECT_DOUBLE_EQ(point[1], 0.0);
    // Both inputs have no usable intersection: one direction is only 5e-5 radians off parallel,
    // the other is a vector of length 1e-7. Each must give 0 rather than a point from a division
    // by almost nothing.
    const double near[2] = {std::cos(5e-5), std::sin(5e-5)}, tiny[2] = {1e-7, 0};
    EXPECT_EQ(intersect_2d_lines_dir(p, d, q, near, &t, &u, point), 0);
    EXPECT_EQ(intersect_2d_lines_dir(p, tiny, q, e, &t, &u, point), 0);

    const double a[3] = {0, 0, 0}, b[3] = {0, 1, 0};
    double angle, opposite;
    // The return value is the angle plus pi, not reduced to one turn: 3 pi / 2 + pi = 5 pi / 2.
    // Coincident points have no direction and give angle 0, hence a return of pi.
    EXPECT_DOUBLE_EQ(line_direction_angles(a, b, &angle, &opposite), 5 * PI / 2);
    EXPECT_DOUBLE_EQ(angle, 3 * PI / 2);
    EXPECT_EQ(line_direction_angles(a, a, &angle, &opposite), PI);
    EXPECT_EQ(angle, 0.0);
}

TEST(DrawingText, PlacedWhereTheScaledGeometryPutsIt)
{
    // A text whose frame is turned by 30 degrees, its origin in that frame.
    Gco_char_block *text = create_text(-1);
    const double c = std::cos(PI / 6), s = std::sin(PI / 6);
    // The frame's axes are the columns: x is (c, s, 0) and y is (-s, c, 0). The text's position in
    // the drawing is orient times origin, which is what the model point below works out by hand.
    const double orient[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    std::memcpy(text->orient, orient, sizeof orient);
    text->origin = {2, 1, 0};
    const double model[3] = {c * 2 - s * 1, s * 2 + c * 1, 0};
    const Matrix m = {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {1, 2, 3}};  // rotation by 90, scale 2
    text->params.height = 3.5;
    ASSERT_EQ(transform_text(m, &text), 0);
    double placed[3];
    // The origin is only meaningful together with its frame, so the two are multiplied back into
    // drawing coordinates before comparing. Checking text->origin alone would tie the test to one
    // way of splitting the move between frame and origin.
    mat3_mul_vec3(text->orient, &text->origin.x, placed);
    const double expected[3] = {-2 * model[1] + 1, 2 * model[0] + 2, 3};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(placed[k], expected[k], 1e-12);
    double det;
    mat3_determinant(text->orient, &det);
    EXPECT_NEAR(det, 1.0, 1e-12);  // the frame stays a rotation
    // transform_text leaves the character height alone even though the matrix doubles the
    // geometry. The scale shows in the position only, and the determinant of 1 confirms that none
    // of it went into the frame.
    EXPECT_EQ(text->params.height, 3.5);
    free_text(&text);
}

// ---- dimensions, dimension2, hatches -------------------------------------------------------------------------------

Gco_dim_graphic *line_graphic(double x0, double y0, double x1, double y1)
{
    Gco_dim_graphic *g = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
    g->sub_type = DIM_GRAPHIC_LINE;
    g->dim_graphics.dim_line.start = {x0, y0};
    g->dim_graphics.dim_line.end = {x1, y1};
    return g;
}

// The angles are in radians, whereas the dimension's own dim_angle and the symbol angle are in
// degrees.
Gco_dim_graphic *arc_graphic(double x, double y, double r, double a0, double a1)
{
    Gco_dim_graphic *g = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
    g->sub_type = DIM_GRAPHIC_ARC;
    g->dim_graphics.dim_arc.origin = {x, y};
    g->dim_graphics.dim_arc.radius = r;
    g->dim_graphics.dim_arc.start_angle = a0;
    g->dim_graphics.dim_arc.end_angle = a1;
    return g;
}

// A drawing-realm dimension2 with one text block (identity frame at
// (1, 2)), an absolute and a relative sub-text, a line, an arc and a
// terminator symbol.
Gco_dimension2 *sample_dimension2()
{
    Gco_dimension2 *d = create_dimension2(-1);
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2 **>(std::calloc(1, sizeof(Gco_char_block2 *)));
    Gco_char_block2 *block = create_gco_char_block2(0);
    block->origin = {1, 2, 0};
    for (int i = 0; i < 3; ++i) block->orient[i][i] = 1;
    block->nstxt = 2;
    block->stxt = static_cast<Gco_dim2_subtext **>(std::calloc(2, sizeof(Gco_dim2_subtext *)));
    for (int k = 0; k < 2; ++k) {
        block->stxt[k] = create_dimension2_stxt(0);
        block->stxt[k]->origin = {3, 4};
        block->stxt[k]->params.height = 2.5;
        block->stxt[k]->params.width = 1.5;
    }
    // Marks the first sub-text's origin as an absolute position. The second keeps the flag unset,
    // so its origin counts relative to the block; both start at (3, 4) so that any difference
    // after a move comes from the flag.
    block->stxt[0]->origin_in_use = 1;
    d->text[0] = block;
    d->ngraphics = 2;
    d->graphics = static_cast<Gco_dim_graphic **>(std::calloc(2, sizeof(Gco_dim_graphic *)));
    d->graphics[0] = line_graphic(0, 0, 4, 0);
    d->graphics[1] = arc_graphic(1, 1, 2, 0.5, 1.0);
    d->nsymbols = 1;
    d->term_symbols = static_cast<Gco_dim2_symbol **>(std::calloc(1, sizeof(Gco_dim2_symbol *)));
    d->term_symbols[0] = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
    d->term_symbols[0]->position = {5, 5};
    d->term_symbols[0]->length = 3;
    d->term_symbols[0]->diam = 1;
    // Both angles lie outside 0 to 180 on purpose, so a transform that folds them shows it even
    // without a turn: 270 becomes 90 and 360.5 becomes 0.5.
    d->dim_angle = 270;
    d->proj_angle = 360.5;
    return d;
}

// The realm is kept in the entity's header, not in the dimension2 itself. In these tests 'd'
// stands for the drawing and 'm' for the model, and the choice decides how much of the annotation
// moves at unit scale.
int add_dimension2(Test_block &b, char realm)
{
    const int i = b.add(GCO_DIMENSION2, sample_dimension2());
    b.data()[i].header->realm = realm;
    return i;
}

Gco_dimension2 *dim2_at(Test_block &b, int i) { return static_cast<Gco_dimension2 *>(b.data()[i].entity); }

TEST_F(Transform_annotation, TranslationMovesEveryPartOfADimension2)
{
    Test_block b;
    const int i = add_dimension2(b, 'd');
    // Four 2D points stored flat as x, y pairs, the corners of a unit square. The last pair (0, 1)
    // is checked after the move: it sits at index 6 and 7 and must become (10, 6).
    const double points[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    add_double_arr_attribute(b.data(), i, 444445, "PTS", 8, points);
    EXPECT_EQ(transform_dimension2(shift, b.data(), b.block.num_ents, i), 0);
    const Gco_dimension2 *d = dim2_at(b, i);
    const auto &line = d->graphics[0]->dim_graphics.dim_line;
    EXPECT_EQ(line.start.x, 10.0);
    EXPECT_EQ(line.end.y, 5.0);
    const auto &arc = d->graphics[1]->dim_graphics.dim_arc;
    EXPECT_EQ(arc.origin.x, 11.0);
    EXPECT_EQ(arc.radius, 2.0);
    EXPECT_EQ(arc.start_angle, 0.5);
    EXPECT_EQ(d->text[0]->origin.x, 11.0);
    EXPECT_EQ(d->text[0]->stxt[0]->origin.x, 13.0);  // absolute: follows its block
    EXPECT_EQ(d->text[0]->stxt[1]->origin.x, 3.0);   // relative: stays
    EXPECT_EQ(d->text[0]->stxt[0]->params.height, 2.5);
    EXPECT_EQ(d->term_symbols[0]->position.x, 15.0);
    EXPECT_EQ(d->term_symbols[0]->angle, 0.0);
    // Folded from 270 although a translation turns nothing, so even a pure shift normalises the
    // stored angles.
    EXPECT_EQ(d->dim_angle, 90.0);
    EXPECT_NEAR(d->proj_angle, 0.5, 1e-12);
    EXPECT_EQ(d->text[0]->orientation_relative_to, 2);
    const Gco_attribute &pts = b.data()[i].attributes->records[0];
    EXPECT_EQ(pts.values[6].d, 10.0);
    EXPECT_EQ(pts.values[7].d, 6.0);
}

TEST_F(Transform_annotation, RotationTurnsEveryAngleOfADimension2)
{
    Test_block b;
    const int i = add_dimension2(b, 'd');
    Gco_dimension2 *d = dim2_at(b, i);
    d->dim_angle = 10;
    transform_dimension2(rot90, b.data(), b.block.num_ents, i);
    // The same quarter turn is added in each field's own unit: pi / 2 radians to the arc's 0.5, 90
    // degrees to the dimension angle of 10 and to the symbol's 0.
    EXPECT_NEAR(d->graphics[1]->dim_graphics.dim_arc.start_angle, 0.5 + PI / 2, 1e-12);
    EXPECT_NEAR(d->dim_angle, 100, 1e-12);
    EXPECT_NEAR(d->term_symbols[0]->angle, 90, 1e-12);
    // The text frame turns with the drawing, the origin stays in it.
    EXPECT_NEAR(d->text[0]->orient[1][0], 1.0, 1e-12);
    EXPECT_NEAR(d->text[0]->origin.x, 1.0, 1e-12);
}

TEST_F(Transform_annotation, ScaleSizesEveryPartOfADimension2)
{
    Test_block b;
    // Uses the model realm to show that the unit-scale exception ends once the scale differs from
    // 1: every size below doubles, just as it would for a drawing annotation.
    const int i = add_dimension2(b, 'm');
    transform_dimension2(scale2, b.data(), b.block.num_ents, i);
    const Gco_dimension2 *d = dim2_at(b, i);
    EXPECT_EQ(d->graphics[1]->dim_graphics.dim_arc.radius, 4.0);
    // Checked on the relative sub-text, whose size must follow the scale even though a translation
    // leaves its origin alone.
    EXPECT_EQ(d->text[0]->stxt[1]->params.height, 5.0);
    EXPECT_EQ(d->text[0]->stxt[1]->params.width, 3.0);
    EXPECT_EQ(d->term_symbols[0]->length, 6.0);
    EXPECT_EQ(d->term_symbols[0]->diam, 2.0);
    EXPECT_EQ(d->text[0]->origin.x, 2.0);
    // The factor 2 belongs in the origin and the text sizes. If it also stayed in the frame, the
    // text would be scaled twice.
    EXPECT_NEAR(d->text[0]->orient[0][0], 1.0, 1e-12);
}

// Moved as an entity (through transform_dimension) a dimension2's text frame
// stays a rotation under a scale, and its block stands where the scaled
// drawing puts it: (1, 2) under 2 I at (2, 4).
TEST_F(Transform_annotation, ScaledDimension2TextFrameStaysARotation)
{
    Test_block b;
    const int i = add_dimension2(b, 'd');
    EXPECT_EQ(transform_entity(&b.data()[i], scale2), 0);
    const Gco_char_block2 *block = dim2_at(b, i)->text[0];
    EXPECT_NEAR(block->origin.x, 2.0, 1e-12);
    EXPECT_NEAR(block->origin.y, 4.0, 1e-12);
    EXPECT_NEAR(block->origin.z, 0.0, 1e-12);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(block->orient[r][c], r == c ? 1.0 : 0.0, 1e-12) << r << c;
    EXPECT_EQ(block->stxt[1]->params.height, 5.0);
}

TEST_F(Transform_annotation, ModelAnnotationAtUnitScaleMovesOnlyItsFirstText)
{
    Test_block b;
    // The linked annotation is in the drawing realm, so it would turn if the link were followed.
    // That makes the final check on its frame meaningful.
    const int linked = add_dimension2(b, 'd');
    const int i = add_dimension2(b, 'm');
    add_int_attribute(b.data(), i, 30311, "SEMANTIC_PMI", linked);
    transform_dimension2(rot90, b.data(), b.block.num_ents, i);
    const Gco_dimension2 *d = dim2_at(b, i);
    EXPECT_EQ(d->graphics[0]->dim_graphics.dim_line.end.x, 4.0);
    EXPECT_EQ(d->term_symbols[0]->position.x, 5.0);
    // Not even folded to 90, which shows that the angles are skipped altogether and not merely
    // turned by zero.
    EXPECT_EQ(d->dim_angle, 270.0);
    EXPECT_NEAR(d->text[0]->orient[1][0], 1.0, 1e-12);
    EXPECT_EQ(dim2_at(b, linked)->text[0]->orient[1][0], 0.0);  // the link is not followed
}

TEST_F(Transform_annotation, ReferencedGraphicsMoveThroughTheirEntities)
{
    // A turn by 90 degrees and a shift by (10, 5): the conic and pcurve
    // graphics move through their own entities, the fsol fill into the
    // frame of the first text block (identity at the origin).
    const Matrix turn_and_shift = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 5, 0}};
    Test_block b;
    const double centre[3] = {0, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int conic = b.add(GCO_CONIC, create_arc(centre, 1.0, 0.0, PI, frame));
    // The poles are homogeneous, four numbers each: (1, 0, 0) and (2, 0, 0) with weight 1. With
    // degree 1 over knots 0 to 1 they form a straight segment.
    const double poles[8] = {1, 0, 0, 1, 2, 0, 0, 1}, knots[2] = {0, 1}, origin[3] = {0, 0, 0};
    const int pcurve = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, poles, knots, origin, 0, knots));
    Gco_fsol *fill = create_fsol(2851, 1, 0);
    fill->points[0][0] = 1;
    fill->points[0][1] = 0;
    // A non-zero third value, so that its being cleared can be told from its being left as it was.
    fill->points[0][2] = 7;
    const int fsol = b.add(GCO_FSOL, fill);
    const int i = add_dimension2(b, 'd');
    Gco_dimension2 *d = dim2_at(b, i);
    d->text[0]->origin = {0, 0, 0};
    const int refs[3][2] = {{DIM_GRAPHIC_CONIC, conic}, {DIM_GRAPHIC_PCURVE, pcurve}, {DIM_GRAPHIC_FSOL, fsol}};
    // The sample's line and arc are released before the array that points to them, which is then
    // replaced by one of three. ngraphics must change with it, or the third graphic would be
    // missed.
    for (int k = 0; k < 2; ++k) std::free(d->graphics[k]);
    std::free(d->graphics);
    d->ngraphics = 3;
    d->graphics = static_cast<Gco_dim_graphic **>(std::calloc(3, sizeof(Gco_dim_graphic *)));
    for (int k = 0; k < 3; ++k) {
        d->graphics[k] = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
        d->graphics[k]->sub_type = refs[k][0];
    }
    // These graphics hold the index of an entity in the block, not a pointer. The transform
    // therefore needs the entity array and its length to reach and move the geometry.
    d->graphics[0]->dim_graphics.dim_conic = conic;
    d->graphics[1]->dim_graphics.dim_pcurve = pcurve;
    d->graphics[2]->dim_graphics.dim_fsol = fsol;
    EXPECT_EQ(transform_dimension2(turn_and_shift, b.data(), b.block.num_ents, i), 0);

    // The arc's frame turns with its axes (the start point (1, 0, 0) goes to
    // (0, 1, 0)); its vertex does not take the shift.
    double start[3];
    const double zero = 0.0;
    // A fatal assertion, since start is left uninitialised if the evaluation fails.
    ASSERT_EQ(eval_conic_points(static_cast<Gco_conic *>(b.data()[conic].entity), 1, &zero, 0, start), 0);
    EXPECT_NEAR(start[0], 0.0, 1e-12);
    EXPECT_NEAR(start[1], 1.0, 1e-12);
    // The pcurve goes all the way: (1, 0, 0) to (0, 1, 0) + (10, 5, 0).
    const Gco_pcurve *moved = static_cast<const Gco_pcurve *>(b.data()[pcurve].entity);
    EXPECT_NEAR(moved->points[0], 10.0, 1e-12);
    EXPECT_NEAR(moved->points[1], 6.0, 1e-12);
    // The fill point, in the text block's turned frame: O'^T ((1, 0, 0) M + t)
    // = (6, -10), its third value cleared.
    EXPECT_NEAR(fill->points[0][0], 6.0, 1e-12);
    // The moved point is (1, 0) M + t = (10, 6). The turned frame has the axes (0, 1) and (-1, 0),
    // and the dot products with them give 6 and -10.
    EXPECT_NEAR(fill->points[0][1], -10.0, 1e-12);
    EXPECT_EQ(fill->points[0][2], 0.0);
}

TEST_F(Transform_annotation, LinkedAnnotationsMoveOnceWhateverTheLinks)
{
    Test_block b;
    const int a = add_dimension2(b, 'd');
    const int c = add_dimension2(b, 'd');
    const int dangling = add_dimension2(b, 'd');
    const int point = add_point(b, 0, 0, 0);
    const int wrong_type = add_dimension2(b, 'd');
    add_int_attribute(b.data(), a, 30311, "SEMANTIC_PMI", c);
    add_int_attribute(b.data(), c, 30311, "SEMANTIC_PMI", a);  // back to the first
    // An index far past the end of this small block. It has to be checked against the entity count
    // before it is used to read the array.
    add_int_attribute(b.data(), dangling, 30311, "SEMANTIC_PMI", 4242);
    add_int_attribute(b.data(), wrong_type, 30311, "SEMANTIC_PMI", point);
    transform_dimension2(shift, b.data(), b.block.num_ents, a);
    // Starting at 1, a single move by 10 gives 11. Going round the loop again would give 21 or
    // more, or would not end at all, so the transform has to remember which annotations it has
    // visited.
    EXPECT_EQ(dim2_at(b, a)->text[0]->origin.x, 11.0);
    EXPECT_EQ(dim2_at(b, c)->text[0]->origin.x, 11.0);
    transform_dimension2(shift, b.data(), b.block.num_ents, dangling);
    transform_dimension2(shift, b.data(), b.block.num_ents, wrong_type);
    // The link to a point is reported and not followed, so the point keeps its place. Treating it
    // as a dimension2 would read memory of another type.
    EXPECT_EQ(point_at(b.data(), point)->x, 0.0);
    const std::string log = progress_text();
    EXPECT_NE(log.find("linked semantic data id 4242 is not an annotation"), std::string::npos);
    EXPECT_NE(log.find("linked semantic data id " + std::to_string(point) + " is not an annotation"),
              std::string::npos);
}

// A dimension with one text, in the given slot, and one dimension line
// from the origin to (x, y).
Gco_dimension *dimension_with_line(int slot, double x, double y)
{
    Gco_dimension *dim = static_cast<Gco_dimension *>(std::calloc(1, sizeof(Gco_dimension)));
    dim->gco_type = GCO_DIMENSION;
    dim->text = static_cast<Gco_char_block **>(std::calloc(GCO_DIM_TEXT_SLOTS, sizeof(Gco_char_block *)));
    dim->text[slot] = create_text(-1);
    dim->ndimline = 1;
    dim->dimline = static_cast<Gco_dim_line **>(std::calloc(1, sizeof(Gco_dim_line *)));
    dim->dimline[0] = static_cast<Gco_dim_line *>(std::calloc(1, sizeof(Gco_dim_line)));
    dim->dimline[0]->end = {x, y};
    return dim;
}

// A cross hatch of one hatch line from the origin to (x, y).
Gco_xhatch *hatch_along(double x, double y)
{
    Gco_xhatch *hatch = create_xhatch(-1);
    hatch->nlines = 1;
    hatch->lines = static_cast<Gco_xhatch_line **>(std::calloc(1, sizeof(Gco_xhatch_line *)));
    hatch->lines[0] = static_cast<Gco_xhatch_line *>(std::calloc(1, sizeof(Gco_xhatch_line)));
    hatch->lines[0]->end = {x, y};
    return hatch;
}

TEST_F(Transform_annotation, DimensionAndHatchInTheDrawingPlane)
{
    Test_block b;
    // Slot 3 is used with the slots before it empty, so a walk that stops at the first null
    // pointer would leave this text unmoved.
    Gco_dimension *dim = dimension_with_line(3, 2, 0);
    dim->text[3]->origin = {1, 1, 0};
    dim->text[3]->params.base_angle = 0.25;
    dim->ndimarc = 1;
    dim->dimarc = static_cast<Gco_dim_arc **>(std::calloc(1, sizeof(Gco_dim_arc *)));
    dim->dimarc[0] = static_cast<Gco_dim_arc *>(std::calloc(1, sizeof(Gco_dim_arc)));
    dim->dimarc[0]->radius = 1;
    dim->dim_angle = 270;
    const int i = b.add(GCO_DIMENSION, dim);
    EXPECT_EQ(transform_entity(&b.data()[i], rot90), 0);
    // The origin itself is turned here, (1, 1) to (-1, 1), and the turn goes into base_angle. In
    // the dimension2 tests the frame takes the turn and the origin within it stays the same.
    EXPECT_NEAR(dim->text[3]->origin.x, -1.0, 1e-12);
    EXPECT_NEAR(dim->text[3]->params.base_angle, 0.25 + PI / 2, 1e-12);
    EXPECT_NEAR(dim->dimline[0]->end.y, 2.0, 1e-12);
    EXPECT_NEAR(dim->dimarc[0]->start_angle, PI / 2, 1e-12);
    EXPECT_NEAR(dim->dim_angle, 0.0, 1e-12);  // 270 + 90 is a full turn

    Gco_xhatch *hatch = hatch_along(1, 0);
    hatch->angle = 45;
    const int h = b.add(GCO_XHATCH, hatch);
    EXPECT_EQ(transform_entity(&b.data()[h], rot90), 0);
    EXPECT_NEAR(hatch->angle, 135, 1e-12);  // degrees, turned by the drawing's 90
    EXPECT_NEAR(hatch->lines[0]->end.y, 1.0, 1e-12);
}

TEST_F(Transform_annotation, DrawingDittoPlacesItsEntities)
{
    Test_block b;
    const int text = b.add(GCO_TEXT, create_text(-1));
    static_cast<Gco_char_block *>(b.data()[text].entity)->params.base_angle = 3.0;
    const int point = add_point(b, 1, 0, 0);
    const double a = 0.5;
    const Matrix m = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}, {1, 1, 0}};
    EXPECT_EQ(transform_dditto(b.data(), 0, b.block.num_ents, m), 0);
    // 3.0 + 0.5 = 3.5 exceeds pi, so the angle comes back reduced by a half turn, to about 0.358.
    // The text keeps its line but reads from the other end.
    EXPECT_NEAR(static_cast<Gco_char_block *>(b.data()[text].entity)->params.base_angle, 3.5 - PI, 1e-12);
    EXPECT_NEAR(point_at(b.data(), point)->x, std::cos(a) + 1, 1e-12);
}

// Base angles and hatch angles are counted counter-clockwise from the
// drawing's x axis, as the readers build a text's frame from them (x axis
// (cos a, sin a)). So under a turn of the drawing each must end along the
// line drawn beside it, whichever dispatcher moves it: a text or hatch
// drawn along x keeps the direction of that line once moved (as a
// direction: a text angle may come back turned by pi, a hatch angle
// folded into 0 .. 180 degrees). Rows (c, s), (-s, c) take x to (c, s).
TEST_F(Transform_annotation, TextsAndHatchesTurnWithTheirLines)
{
    // One turn for each quadrant. An angle taken from a sine or cosine alone, or with the wrong
    // sign, may pass in one quadrant and fail in another.
    for (double turn : {0.5, 2.0, -0.5, -2.5}) {
        SCOPED_TRACE(turn);
        const double c = std::cos(turn), s = std::sin(turn);
        const Matrix m = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {3, -2, 0}};
        // A new block for each turn, so moves do not add up from one round to the next.
        Test_block b;
        // The drawing ditto's text beside the string it labels.
        const int text = b.add(GCO_TEXT, create_text(-1));
        const int along = b.add(GCO_STRING, create_string(302, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 304));
        // Called while the block holds just the text and the string. It covers every entity in the
        // block, so the hatch and the dimensions are added afterwards; otherwise they would be
        // moved here and again by transform_entity.
        ASSERT_EQ(transform_dditto(b.data(), 0, b.block.num_ents, m), 0);
        const Gco_string_section &line = static_cast<Gco_string *>(b.data()[along].entity)->sections[0];
        // Taking the end minus the start removes the shift by (3, -2), leaving the direction
        // alone.
        const double drawn = std::atan2(line.points[4] - line.points[1], line.points[3] - line.points[0]);
        EXPECT_NEAR(drawn, turn, 1e-12);
        // The sine of the difference is zero when the two directions agree or are opposite. That
        // accepts a text angle reduced by pi, which a direct comparison of the angles would
        // reject.
        EXPECT_NEAR(std::sin(static_cast<Gco_char_block *>(b.data()[text].entity)->params.base_angle - drawn), 0.0,
                    1e-12);

        // A hatch along its hatch line.
        Gco_xhatch *hatch = hatch_along(1, 0);
        const int h = b.add(GCO_XHATCH, hatch);
        EXPECT_EQ(transform_entity(&b.data()[h], m), 0);
        const double hatched = std::atan2(hatch->lines[0]->end.y - hatch->lines[0]->start.y,
                                          hatch->lines[0]->end.x - hatch->lines[0]->start.x);
        // The hatch angle is in degrees and is converted first. The test leaves it as
        // create_xhatch set it, so the check relies on a new hatch starting along x.
        EXPECT_NEAR(std::sin(hatch->angle * PI / 180 - hatched), 0.0, 1e-12);

        // A dimension's text along its dimension line.
        Gco_dimension *dim = dimension_with_line(0, 2, 0);
        const int d = b.add(GCO_DIMENSION, dim);
        EXPECT_EQ(transform_entity(&b.data()[d], m), 0);
        const Gco_dim_line *dl = dim->dimline[0];
        EXPECT_NEAR(std::sin(dim->text[0]->params.base_angle - std::atan2(dl->end.y - dl->start.y, dl->end.x - dl->start.x)),
                    0.0, 1e-12);

        // A plain-text dimension2 along its line, both moved in the drawing
        // plane.
        const int i = add_dimension2(b, 'd');
        Gco_dimension2 *d2 = dim2_at(b, i);
        // This type and sub-type select the plain-text form, whose base_angle has to follow the
        // line. The other dimension2 tests look at the turn in the block's frame instead.
        d2->dim_type = 9;
        d2->sub_type = 0;
        EXPECT_EQ(transform_entity(&b.data()[i], m), 0);
        const auto &gl = d2->graphics[0]->dim_graphics.dim_line;
        EXPECT_NEAR(std::sin(d2->text[0]->params.base_angle - std::atan2(gl.end.y - gl.start.y, gl.end.x - gl.start.x)),
                    0.0, 1e-12);
    }
}

}  // namespace
