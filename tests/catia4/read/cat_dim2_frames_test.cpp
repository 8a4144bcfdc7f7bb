// Frames, scores and the arc-length symbol of second-form annotations: their
// parameters read from hand-built sub-records held in memory, the frame
// records and the outline geometry of each frame shape, and the graphic
// components that cannot be built.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_drawings.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_dim2_builder.h"
#include "tests/support/cat_dim2_builder_frames.h"
#include "tests/support/cat_dim2_fixture.h"

namespace cat_dim2_frame_tests {

// An annotation of the frames' kind and standard held in memory, with the
// frame and score items and their parameters.
class Dim2_frames : public Dim2_held_fixture {
protected:
    using Dim2_held_fixture::hold;
    // Builds the sub-records from one set of frame values and holds them as the current
    // annotation. values is the number of values the annotation claims to have; when it is 0 the
    // count follows the form, 2 for dual and 1 otherwise.
    void hold(const Cat_dim2_frames &f, int values = 0)
    {
        Cat_dim2_def d;
        d.kind = f.kind;
        d.sub_kind = f.sub_kind;
        d.standard = f.standard;
        Cat_bytes s163(96, 0);
        if (f.radius_form) cat_put_byte(s163, 2, 4);
        Cat_bytes s164(80, 0);
        // The count is a two-byte number at byte 2 of sub-record 164. The chamfer cases pass it
        // themselves, since one, two and four values must be told apart there.
        cat_put_be16(s164, 2, static_cast<unsigned>(values ? values : f.dual ? 2 : 1));
        // This overload would hide the inherited one that takes a list of sub-records, hence the
        // using declaration above.
        hold(std::vector<Cat_subrecord>{cat_dim2_head(d, 0), cat_dim2_frame_params(f, 0), {163, s163}, {164, s164},
                                        cat_dim2_items(d, 0), cat_dim2_frame_items(f)});
    }
};

// ---- parameters ---------------------------------------------------------------------------------------

TEST_F(Dim2_frames, FrameAttributesStandUnderEveryStandardAndForm)
{
    struct Case {
        const char *name;
        Cat_dim2_frames f;
        int values;
        // The expected frame, dual line and chamfer codes. Every case stores 3, 2 and 1, but Q is
        // reported just for dual values and C just for a chamfer (kind 6) of two or more values;
        // otherwise they are 0. A chamfer of two values on one line therefore gives 3, 0, 1.
        int P, Q, C;
    };
    // The stored values all differ from one another, so a parameter read from a neighbour's place
    // shows up as a wrong number.
    auto frames = [](int standard, bool dual, int score, int kind = 1) {
        Cat_dim2_frames f;
        f.standard = standard;
        f.dual = dual;
        f.score_code = score;
        f.kind = kind;
        f.frame_kind = 11;
        f.frame_code = 3;
        f.line_code = 2;
        f.chamfer_code = 1;
        f.frame_width = 0.5;
        f.contour = 12;
        f.interior = 34;
        return f;
    };
    const Case cases[] = {
        {"ISO, single line", frames(1, false, 0), 0, 3, 0, 0},
        {"ISO, dual, with a score", frames(1, true, 12), 0, 3, 2, 0},
        {"ANSI, dual", frames(2, true, 0), 0, 3, 2, 0},
        {"ANSI, with a score", frames(2, false, 10), 0, 3, 0, 0},
        {"chamfer of four values", frames(1, true, 0, 6), 4, 3, 2, 1},
        {"chamfer of two values on one line", frames(1, false, 0, 6), 2, 3, 0, 1},
        {"chamfer of one value", frames(1, false, 0, 6), 1, 3, 0, 0},
    };
    for (const Case &c : cases) {
        hold(c.f, c.values);
        int K = 0, P = 0, Q = 0, C = 0, contour = 0, interior = 0;
        double width = 0;
        ASSERT_EQ(util_dim_frame_attrs(address, &K, &P, &Q, &C, &width, &contour, &interior), 0) << c.name;
        EXPECT_EQ(K, 11) << c.name;
        EXPECT_EQ(P, c.P) << c.name;
        EXPECT_EQ(Q, c.Q) << c.name;
        EXPECT_EQ(C, c.C) << c.name;
        EXPECT_NEAR(width, 0.5, 1e-6) << c.name;
        EXPECT_EQ(contour, 12) << c.name;
        EXPECT_EQ(interior, 34) << c.name;
    }
}

TEST_F(Dim2_frames, ScoreFormsAreCheckedBeforeUse)
{
    struct Case {
        const char *name;
        int standard;
        bool dual;
        // Forms run from 1 to 3, and 1 leaves its value unscored. A first form outside that range
        // gives -5 and a dual form outside it -6. When both are in range but nothing is left to
        // score, the answer is -7: 1 and 1 for dual values, or a single 1 without a dual value.
        int q, r;
        int code;
    } cases[] = {
        {"value only", 1, false, 2, 0, 0},
        {"whole text, ANSI", 2, false, 3, 0, 0},
        {"dual value only", 1, true, 1, 2, 0},
        {"first form out of range", 1, false, 4, 0, -5},
        {"first form zero", 2, false, 0, 0, -5},
        {"dual form out of range", 1, true, 2, 7, -6},
        {"neither value scored", 1, true, 1, 1, -7},
        {"no dual value and no first score", 1, false, 1, 0, -7},
    };
    for (const Case &c : cases) {
        Cat_dim2_frames f;
        f.standard = c.standard;
        f.dual = c.dual;
        f.score_code = 12;
        f.frame_kind = 1;
        f.first_form = c.q;
        f.dual_form = c.r;
        f.score_colour = 5;
        hold(f);
        int position = 0, q = 0, r = 0, colour = 0;
        double width = 0, before = 0, after = 0, offset = 0;
        EXPECT_EQ(util_dim_score_params(address, &position, &q, &r, &width, &colour, &before, &after, &offset), c.code)
            << c.name;
        // After a failure the outputs are not looked at; the code is all that a failing case
        // promises.
        if (c.code != 0) continue;
        EXPECT_EQ(position, 1) << c.name;
        EXPECT_EQ(q, c.q) << c.name;
        // Without a dual value its form is reported as 0, which is not one of the valid forms.
        EXPECT_EQ(r, c.dual ? c.r : 0) << c.name;
        EXPECT_NEAR(offset, 0.5, 1e-6) << c.name;
        EXPECT_NEAR(before, 1, 1e-6) << c.name;
        EXPECT_NEAR(after, 2, 1e-6) << c.name;
        EXPECT_NEAR(width, 0.25, 1e-6) << c.name;
        EXPECT_EQ(colour, 5) << c.name;
    }
}

TEST_F(Dim2_frames, ScoreCountsByFormAndChamferValues)
{
    struct Case {
        const char *name;
        int kind;
        bool dual;
        // Each form above 1 counts its own line, and a chamfer line holding two values counts
        // twice. Forms 2 and 2 over four values give 2 + 2 = 4, and form 2 over two values on one
        // line gives 2. Score code 0 means no score item, so the count is 0 even with form 2.
        int q, r, values, score_code;
        int count;
    } cases[] = {
        {"no score item", 1, false, 2, 0, 0, 0, 0},
        {"first value scored", 1, false, 2, 0, 0, 9, 1},
        {"both values scored", 1, true, 3, 2, 0, 10, 2},
        {"dual value alone", 1, true, 1, 3, 0, 12, 1},
        {"chamfer of two values on one line", 6, false, 2, 0, 2, 12, 2},
        {"chamfer of four values", 6, true, 2, 2, 4, 12, 4},
        {"chamfer of one value", 6, false, 2, 0, 1, 12, 1},
    };
    for (const Case &c : cases) {
        Cat_dim2_frames f;
        f.kind = c.kind;
        f.dual = c.dual;
        f.first_form = c.q;
        f.dual_form = c.r;
        f.score_code = c.score_code;
        hold(f, c.values);
        // Starts at a value no case expects, so a reader that returns 0 without setting the count
        // fails.
        int count = -1;
        ASSERT_EQ(util_dim_score_count(address, &count), 0) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
}

TEST_F(Dim2_frames, ArcSymbolOnlyOverCurvilinearLengths)
{
    struct Case {
        int kind, sub_kind, standard, score;
        bool arc;
        // The flag needs all three: kind 2, sub-kind 2 and a stored symbol. The last three cases
        // each break one of these, while the standard and the score make no difference.
        int flag;
    } cases[] = {{2, 2, 1, 0, true, 1}, {2, 2, 2, 9, true, 1}, {2, 2, 1, 0, false, 0}, {2, 1, 1, 0, true, 0},
                 {1, 0, 1, 0, true, 0}};
    for (const Case &c : cases) {
        Cat_dim2_frames f;
        f.kind = c.kind;
        f.sub_kind = c.sub_kind;
        f.standard = c.standard;
        f.score_code = c.score;
        f.frame_kind = 11;
        f.arc_symbol = c.arc;
        hold(f);
        int flag = -1;
        ASSERT_EQ(util_dim_arc_symbol_flag(address, &flag), 0);
        EXPECT_EQ(flag, c.flag) << c.kind << "/" << c.sub_kind << " standard " << c.standard;
    }
    Cat_dim2_frames f;
    f.kind = 2;
    f.sub_kind = 2;
    f.standard = 2;
    f.arc_symbol = true;
    f.arc_height = 1.25;
    f.arc_offset = 0.5;
    hold(f);
    double thickness = 0, height = 0, offset = 0, min_chord = 0, max_chord = 0;
    int colour = 0;
    // The chords are fixed under standard 2 (the text attributes come last).
    util_dim_arc_symbol_params(address, &thickness, &colour, &height, &offset, &min_chord, &max_chord);
    EXPECT_DOUBLE_EQ(min_chord, 6.096);
    EXPECT_DOUBLE_EQ(max_chord, 8.89);
    // Unlike the chords, the height and the offset are still read from the stored parameters under
    // this standard.
    EXPECT_NEAR(height, 1.25, 1e-6);
    EXPECT_NEAR(offset, 0.5, 1e-6);
}

TEST_F(Dim2_frames, AComponentThatCannotBeReadAddsNoGraphic)
{
    // Form 4 is the one that the parameter reader refuses with -5. Here the step that collects the
    // graphics must turn that failure into warnings and go on, leaving the dimension with no
    // half-built graphic.
    Cat_dim2_frames f;
    f.score_code = 12;
    f.first_form = 4;   // no such score form
    hold(f);
    Gco_dimension2 *d = create_dimension2(-1);
    cat_debug_level = 4;
    dr_cat_dim_graphics_v4(0, IDENT, 2, d, 0xFFFFFF);
    EXPECT_EQ(d->ngraphics, 0);
    EXPECT_EQ(count_of(progress_text(), "Warning: reading graphics data information 1994\n"), 2) << progress_text();
    free_dimension2(&d);
}

// ---- component geometry -------------------------------------------------------------------------------

TEST(Dim2Components, ArcLengthSymbolChordsAreHeldBetweenTheirLimits)
{
    struct Case {
        double length;   // of the value text under the symbol, centred at (10, 5)
        // The chord follows the text's length but is held between 6.096 and 8.89: a text of 3 is
        // widened to the lower limit, one of 10 cut to the upper, and one of 7 kept.
        double chord;
    } cases[] = {{3, 6.096}, {10, 8.89}, {7, 7}};
    for (const Case &c : cases) {
        // The two ends of the text's middle line, placed so that the text stays centred at (10, 5)
        // whatever its length.
        const double chord[4] = {10 - c.length / 2, 5, 10 + c.length / 2, 5};
        double g[6] = {0, 0, 0, 0, 0, 0};
        ASSERT_EQ(dim2_arc_symbol_geometry(chord, 1.5, 0.5, 6.096, 8.89, g), 0) << c.length;
        // From the right end over the apex to the left end, raised by the offset.
        EXPECT_NEAR(g[0], 10 + c.chord / 2, 1e-9) << c.length;
        EXPECT_NEAR(g[2], 10 - c.chord / 2, 1e-9) << c.length;
        EXPECT_NEAR(g[1], 5.5, 1e-9);
        EXPECT_NEAR(g[3], 5.5, 1e-9);
        // The apex lies the offset 0.5 and the height 1.5 above the text's middle line, at 5 + 2 =
        // 7. Both ends and the apex must be equally far from the centre: for a chord of 7 the
        // radius is (3.5 * 3.5 + 1.5 * 1.5) / 3 = 4.833, which puts the centre at y = 2.167.
        const double apex[2] = {10, 7};
        const double r = std::hypot(g[0] - g[4], g[1] - g[5]);
        EXPECT_NEAR(std::hypot(g[2] - g[4], g[3] - g[5]), r, 1e-9) << c.length;
        EXPECT_NEAR(std::hypot(apex[0] - g[4], apex[1] - g[5]), r, 1e-9) << c.length;
    }
    // Two equal ends give no direction for the symbol to run in, so the call must fail and not
    // divide by a zero length.
    const double none[4] = {4, 4, 4, 4};
    double g[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dim2_arc_symbol_geometry(none, 1.5, 0.5, 6.096, 8.89, g), -30) << "a chord of no length";
}

TEST(Dim2Components, SeparatorRunsHalfwayBetweenTheLinesAndSpansBoth)
{
    const double u[2] = {1, 0};
    // Corners go from the upper left down and round to the upper right. The first line ends at y =
    // 6 and the dual line begins at y = 4, so the separator lies at 5; it runs from the smaller
    // start, 0, to the larger end, 20.
    const double wide[8] = {0, 10, 0, 6, 20, 6, 20, 10}, narrow[8] = {5, 4, 5, 0, 15, 0, 15, 4};
    double g[4];
    dim2_separator_geometry(wide, narrow, u, g);
    EXPECT_NEAR(g[0], 0, 1e-9);
    EXPECT_NEAR(g[1], 5, 1e-9);
    EXPECT_NEAR(g[2], 20, 1e-9);
    EXPECT_NEAR(g[3], 5, 1e-9);
    // Now the first line is the shorter one, 8 to 12 against 5 to 15, which shows that the ends
    // come from whichever line reaches further.
    const double first[8] = {8, 10, 8, 6, 12, 6, 12, 10};
    dim2_separator_geometry(first, narrow, u, g);
    EXPECT_NEAR(g[0], 5, 1e-9) << "a narrower first line keeps the dual line's ends";
    EXPECT_NEAR(g[2], 15, 1e-9);
}

TEST(Dim2Components, FractionBarsStandOverTheirDenominators)
{
    struct Case {
        int kind;
        double angle;
        // The bar is as long as the denominator, 10 - 2 to 10 + 2, and stands above its upper edge
        // at 2 + 1 = 3: by 0.5 for kind 501 and by 0.25 for 502 and 505. At 90 degrees the text's
        // upward side points to -x, so the bar stands at x = 10 - 1.5 = 8.5 and runs from y = 0 to
        // 4.
        double g[4];
    } cases[] = {{501, 0, {8, 3.5, 12, 3.5}}, {502, 0, {8, 3.25, 12, 3.25}}, {505, 0, {8, 3.25, 12, 3.25}},
                 {501, 90, {8.5, 0, 8.5, 4}}};
    const double centre[2] = {10, 2};
    for (const Case &c : cases) {
        double g[4];
        dim2_fraction_bar_geometry(c.kind, centre, 4, 2, c.angle, g);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(g[k], c.g[k], 1e-6) << c.kind << " " << c.angle << " " << k;
    }
}

// ---- frame records ------------------------------------------------------------------------------------

TEST_F(Dim2_frames, FramesBelongToTheWholeTextAndUnknownKindsDrawNothing)
{
    Cat_dim2_frames f;
    // A kind without a shape still yields a frame record, with type -1 and no segments, so the
    // caller must not take a non-null result as something to draw.
    f.frame_kind = 5;
    f.contour = 0;
    f.interior = 0;
    hold(f);
    Gco_dimension2 *d = create_dimension2(-1);
    cat_debug_level = 10;
    EXPECT_EQ(util_dim_frame(0, IDENT, 2, 1, d, 0x112233), nullptr) << "a sub-text";
    Gco_dim2_frame *frame = util_dim_frame(0, IDENT, 1, -1, d, 0x112233);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->type, -1);
    EXPECT_EQ(frame->ngraphics, 0);
    EXPECT_EQ(frame->length, 0);
    EXPECT_EQ(frame->height, 0);
    // The stored contour and interior colours are both 0, so the colour passed in stands for both.
    EXPECT_EQ(frame->colour, 0x112233);
    EXPECT_EQ(frame->int_colour, 0x112233);
    EXPECT_EQ(frame->line_font, 1);
    EXPECT_EQ(d->ngraphics, 0);
    EXPECT_TRUE(contains(progress_text(), "Debug: frame type is Undefined\n")) << progress_text();
    EXPECT_TRUE(contains(progress_text(), "Debug: frame no. segs is 0\n"));
    // The record is returned to the caller and not attached to the dimension, so freeing d would
    // not release it. Its graphics array goes first, while the record can still name it.
    std::free(frame->graphics);
    std::free(frame);
    free_dimension2(&d);
}

// ---- frame geometry -----------------------------------------------------------------------------------

struct Segment {
    // 1 for a straight side, whose two ends fill the first four numbers of g; 2 for a circle,
    // which also has its centre in the last pair.
    int plot;
    double g[6];
};

// Asks for sides 1 to n of a frame around a text box of 2 * half_l by 2 * half_h, laid along u
// about the centre. A side that the shape does not have is still returned, so the result holds n
// entries whatever the kind.
std::vector<Segment> frame_segments(int kind, int n, const double *u, const double *centre, double half_l = 5,
                                    double half_h = 2)
{
    std::vector<Segment> out;
    const double v[2] = {-u[1], u[0]};
    for (int j = 1; j <= n; ++j) {
        double box[8];
        // The corners in the text's own directions: upper left, lower left, lower right, upper
        // right, the same order as the boxes given to the separator.
        const double su[4] = {-half_l, -half_l, half_l, half_l}, sv[4] = {half_h, -half_h, -half_h, half_h};
        for (int c = 0; c < 4; ++c) {
            box[2 * c] = centre[0] + su[c] * u[0] + sv[c] * v[0];
            box[2 * c + 1] = centre[1] + su[c] * u[1] + sv[c] * v[1];
        }
        Dim2_frame_codes codes;
        codes.kind = kind;
        codes.frame_read = codes.frame_code = 1;
        // Cleared for each side, so numbers from the side before cannot pass for those of a side
        // that is not drawn.
        Segment s{1, {0, 0, 0, 0, 0, 0}};
        EXPECT_EQ(dim2_frame_geometry(codes, j, box, centre, u, &s.plot, s.g), 0) << kind << " " << j;
        out.push_back(s);
    }
    return out;
}

TEST_F(Dim2_frames, FixedCirclesTrianglesAndRhombiStandAboutTheBoxCentre)
{
    const double u[2] = {0, 1}, centre[2] = {10, 20};
    const std::vector<Segment> circle = frame_segments(16, 1, u, centre);
    EXPECT_EQ(circle[0].plot, 2);
    // A full circle starts and ends at the same point, 7 from the centre along the page's x axis,
    // although the text runs up the page.
    const double expected_circle[6] = {17, 20, 17, 20, 10, 20};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(circle[0].g[k], expected_circle[k], 1e-9) << k;

    // Kind 20 about a text running up the page: n = (-1, 0).
    const std::vector<Segment> t = frame_segments(20, 4, u, centre);
    // The triangle is 15 high with equal sides: its apex lies 10 from the centre along n and its
    // base 5 behind it, which puts the box centre at the centroid. Half the base is 15 / tan(60
    // degrees) = 8.66.
    const double w = 15 / std::tan(3.141592654 / 3);
    EXPECT_NEAR(w, 8.660254, 1e-6);
    const double apex[2] = {0, 20}, left[2] = {15, 20 - w}, right[2] = {15, 20 + w};
    const double expected[3][4] = {{apex[0], apex[1], left[0], left[1]},
                                   {left[0], left[1], right[0], right[1]},
                                   {right[0], right[1], apex[0], apex[1]}};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[j].g[k], expected[j][k], 1e-6) << j << " " << k;
    // Asking for a side past the third succeeds but yields only zeros, so the caller can tell from
    // the numbers that there is nothing to draw.
    for (double x : t[3].g) EXPECT_EQ(x, 0) << "no fourth side";

    const std::vector<Segment> r = frame_segments(21, 4, u, centre);
    // The corners lie 4.95 from the centre: the first side starts on the text's upper side, which
    // is -x here, and ends towards the text's start, at y = 15.05.
    EXPECT_NEAR(r[0].g[0], 10 - 4.95, 1e-9);
    EXPECT_NEAR(r[0].g[3], 20 - 4.95, 1e-9);
    // The fourth side must end where the first began, so that the outline closes.
    EXPECT_NEAR(r[3].g[2], r[0].g[0], 1e-9);
    EXPECT_NEAR(r[3].g[3], r[0].g[1], 1e-9);
}

}  // namespace cat_dim2_frame_tests
