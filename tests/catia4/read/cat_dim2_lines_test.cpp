// Lines of second-form annotations: the main, secondary and leader
// components of dimension lines, their parameters, extension and leader
// lines, storing with masks, and terminator symbols, read from builder
// models whose sub-records 161 and 163 are laid out byte by byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_dim2_value_text.h"
#include "catia4/read/cat_model.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/catia4/read/cat_test_util.h"
#include "tests/support/cat_annotation_builder.h"
#include "tests/support/cat_dim2_builder_lines.h"
#include "tests/support/cat_dim2_builder_values.h"

namespace cat_dim2_lines_tests {

Cat_dim2_def dimension(int kind, int sub_kind, const Cat_dim2_lines_def &l, const Cat_dim2_param_areas &a)
{
    return cat_dim2_line_dimension(kind, sub_kind, l, a, 0);
}

class Dim2Lines : public Cat_read_fixture {
protected:
    std::unique_ptr<Open_model_file> open;
    int ident = 0;

    void SetUp() override
    {
        Cat_read_fixture::SetUp();
        gco_progress_globals.debug = 1;
        gco_progress_globals.warnings = 1;
        gco_progress_globals.errors = 1;
    }
    void TearDown() override
    {
        open.reset();
        reset_dim2_run_state();
        cat_debug_level = 0;
        Cat_read_fixture::TearDown();
    }
    int address() const { return ident * 8 - 8; }
    // Opens a model holding a chain of the members; ident names the head,
    // members their DATA addresses in ring order.
    std::vector<int> hold_chain(const std::vector<Cat_dim2_def> &members, bool close = true)
    {
        open.reset();
        Cat_view_def view;
        view.ident = "FRONT";
        const Cat_model_image m =
            cat_annotation_model(0, view, Cat_standard_def{}, [&](Cat_model_image &image, std::vector<int> &ring) {
                const Cat_elem_ref e = cat_add_dim2_chain(image, members, close);
                ring.push_back(e.index);
                ident = e.element;
            });
        open = std::make_unique<Open_model_file>("dim2_chain", m);
        EXPECT_EQ(open->select(1), 0);
        std::vector<int> found;
        int index = get_elem_index_addr(address());
        for (size_t k = 0; k < members.size() && index >= 1; ++k) {
            index = find_index_link_of_kind(index, DIM2_CHAIN_LINK_KIND, 2);
            if (index < 1) break;
            found.push_back(get_index_data_addr(index));
        }
        return found;
    }
    // Opens a model holding the annotation; ident names it.
    void hold(const Cat_dim2_def &d, int mvs = 0)
    {
        open.reset();
        Cat_view_def view;
        view.ident = "FRONT";
        const Cat_model_image m =
            cat_annotation_model(mvs, view, Cat_standard_def{}, [&](Cat_model_image &image, std::vector<int> &ring) {
                const Cat_elem_ref e = cat_add_dim2(image, d);
                ring.push_back(e.index);
                ident = e.element;
            });
        open = std::make_unique<Open_model_file>("dim2_lines", m);
        ASSERT_EQ(open->select(1), 0);
        cat_mvs_part = mvs;
        reset_dim_desc_scan();
        reset_dim_symbols();
        // The text list is kept by element address, which the next model reuses.
        reset_dim_text_list();
    }
};

struct Component_result {
    int code = 0, kind = 0, colour = -1, texture = -1, plot = -1;
    double thickness = -1;
    double xy[6] = {-1, -1, -1, -1, -1, -1};
};

Component_result component(int address, int n)
{
    Component_result r;
    r.code = util_dim_line_component(address, n, 1, &r.kind, &r.thickness, &r.colour, &r.texture, &r.plot, r.xy);
    return r;
}

// ---- main components ----------------------------------------------------------------------------------

TEST_F(Dim2Lines, MainComponentsFromTheirExtensions)
{
    const double PI = 3.141592653589793;
    struct Case {
        const char *what;
        int kind, sub_kind, plot, end_code, components;
        double e1, x2;
        Cat_dim2_point p1, p2, centre;
        double expect[6];
    } cases[] = {
        {"first extension -5 keeps the last 5", 1, 0, 1, 1, 2, -5, 0, {0, 0}, {10, 0}, {}, {5, 0, 10, 0, 0, 0}},
        {"second extension lengthens both ends", 1, 0, 1, 1, 1, 0, 2, {0, 0}, {10, 0}, {}, {-2, 0, 12, 0, 0, 0}},
        {"radius, end code 1: only the first point", 4, 1, 1, 1, 1, 0, 2, {0, 0}, {10, 0}, {}, {-2, 0, 10, 0, 0, 0}},
        {"radius, end code 2: only the second point", 4, 1, 1, 2, 1, 0, 2, {0, 0}, {10, 0}, {}, {0, 0, 12, 0, 0, 0}},
        {"arc keeps its last half radian", 1, 0, 2, 1, 2, -5, 0, {10, 0}, {0, 10}, {0, 0},
         {10 * std::sin(0.5), 10 * std::cos(0.5), 0, 10, 0, 0}},
    };
    for (const Case &c : cases) {
        Cat_dim2_lines_def l;
        l.plot = c.plot;
        l.end_code = c.end_code;
        l.secondary = c.components;
        l.p1 = c.p1;
        l.p2 = c.p2;
        l.centre = c.centre;
        Cat_dim2_plain_params p;
        p.x2 = c.x2;
        p.dim_thickness = 0.35;
        p.dim_colour = 4;
        Cat_dim2_param_areas a = cat_dim2_plain_areas(c.kind, p);
        // The secondary component's first extension, read by its own
        // reader (mode byte 1: a stored length).
        a.reals4[c.kind == 4 ? 12 : 9] = c.e1;
        a.bytes[c.kind == 4 ? 23 : 25] = 1;
        hold(dimension(c.kind, c.sub_kind, l, a));
        const Component_result r = component(address(), 1);
        ASSERT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.kind, 1) << c.what;
        EXPECT_EQ(r.plot, c.plot) << c.what;
        EXPECT_NEAR(r.thickness, 0.35, 1e-6) << c.what;
        EXPECT_EQ(r.colour, 4) << c.what;
        EXPECT_EQ(r.texture, 1) << c.what;
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.xy[k], c.expect[k], 1e-9) << c.what << " " << k;
    }
    EXPECT_NEAR(PI, 3.141592654, 1e-9);
}

TEST_F(Dim2Lines, ComponentsThatCannotBeBuilt)
{
    struct Case {
        const char *what;
        int plot, component;
        Cat_dim2_point p1, p2, centre;
        int code;
    } cases[] = {
        {"a fourth component", 1, 4, {0, 0}, {10, 0}, {}, -6},
        {"both stored points equal", 1, 1, {3, 3}, {3, 3}, {}, DIM2_DEGENERATE_LINE - 20},
        {"an arc of no radius", 2, 1, {3, 0}, {5, 0}, {3, 0}, DIM2_DEGENERATE_LINE - 30},
    };
    for (const Case &c : cases) {
        Cat_dim2_lines_def l;
        l.plot = c.plot;
        l.p1 = c.p1;
        l.p2 = c.p2;
        l.centre = c.centre;
        hold(dimension(1, 0, l, cat_dim2_plain_areas(1, {})));
        EXPECT_EQ(component(address(), c.component).code, c.code) << c.what;
    }
    // A text with leader has no dimension line: nothing is touched.
    Cat_dim2_def note;
    note.kind = 15;
    Cat_dim2_lines_def l;
    l.leaders = {{{{1, 1}, {2, 2}}}};
    note.replace = {cat_dim2_line_geometry(note, l, 0)};
    hold(note);
    const Component_result r = component(address(), 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.plot, -1);
    EXPECT_EQ(r.colour, -1);
    for (double v : r.xy) EXPECT_EQ(v, -1);
}

TEST_F(Dim2Lines, SecondaryAndLeaderComponents)
{
    // A distance from (0, 0) to (20, 0), or an arc from (10, 0) to (0, 10)
    // about the origin. Secondary component (two of them in byte 5): its
    // length is real 16, its angle the 8-byte real 3, byte 16 = 3 puts it
    // along the line (else horizontal). Leader (two segments): the first
    // segment's length real 29, the second's real 27, their angles the
    // 8-byte reals 6 and 7; bytes 29 and 31 the codes k1 and k2.
    const double PI_V4 = 3.141592654, c25 = std::cos(0.25), s25 = std::sin(0.25), r45 = 1 / std::sqrt(2.0);
    struct Case {
        const char *what;
        bool leader;
        int plot, end_code, n, along, k1, k2;
        double a1, a2;
        int kind, plot_out;
        double expect[4];
    } cases[] = {
        {"secondary, horizontal: leftwards from the first point", false, 1, 1, 2, 0, 0, 0, 0, 0, 2, 1,
         {0, 0, -5, 0}},
        {"secondary along the line, turned back by its angle", false, 1, 1, 2, 3, 0, 0, 0, 0.5, 2, 1,
         {0, 0, -5 * std::cos(0.5), 5 * std::sin(0.5)}},
        {"secondary, end code 2: rightwards from the second point", false, 1, 2, 2, 0, 0, 0, 0, 0, 2, 1,
         {20, 0, 25, 0}},
        {"secondary beside an arc, horizontal: rightwards", false, 2, 1, 2, 0, 0, 0, 0, 0, 2, 1, {10, 0, 15, 0}},
        {"secondary beside an arc along it: clockwise tangent", false, 2, 1, 2, 3, 0, 0, 0, 0, 2, 1,
         {10, 0, 10, -5}},
        {"first leader segment, end code 1: its angle from the far side", true, 1, 1, 2, 0, 2, 3, 0.25, 0, 3, 1,
         {10, 0, 10 - 8 * c25, 8 * s25}},
        {"first leader segment, end code 2", true, 1, 2, 2, 0, 2, 3, 0.25, 0, 3, 1, {10, 0, 10 + 8 * c25, 8 * s25}},
        {"second leader segment along the first, a right angle", true, 1, 1, 3, 0, 2, 3, 0.25, 1, 4, 1,
         {10 - 8 * c25, 8 * s25, 10 - 8 * c25, 8 * s25 + 6}},
        {"second leader segment, code 3: horizontal back", true, 1, 1, 3, 0, 3, 0, 0.25, 1, 4, 1,
         {10 - 8 * c25, 8 * s25, 4 - 8 * c25, 8 * s25}},
        {"first leader segment of an arc: radially out of its middle", true, 2, 1, 2, 0, 2, 3, PI_V4 / 2, 0, 3, 1,
         {10 * r45, 10 * r45, 18 * r45, 18 * r45}},
        {"second leader segment of an arc, horizontal", true, 2, 1, 3, 0, 3, 0, PI_V4 / 2, 0, 4, 1,
         {18 * r45, 18 * r45, 18 * r45 + 6, 18 * r45}},
    };
    for (const Case &c : cases) {
        Cat_dim2_lines_def l;
        l.plot = c.plot;
        l.end_code = c.end_code;
        if (c.plot == 2) {
            l.p1 = {10, 0};
            l.p2 = {0, 10};
        } else {
            l.p2 = {20, 0};
        }
        Cat_dim2_param_areas a;
        if (c.leader) {
            l.secondary = 1;
            l.leader_code = 2;
            l.leader_segments = 2;
            a.reals4[29] = 8;
            a.reals4[27] = 6;
            a.bytes[44] = 1;
            a.bytes[29] = c.k1;
            a.bytes[31] = c.k2;
            a.reals8[6] = c.a1;
            a.reals8[7] = c.a2;
        } else {
            l.secondary = 2;
            a.reals4[16] = 5;
            a.bytes[25] = 1;
            a.bytes[16] = c.along;
            a.reals8[3] = c.a2;
        }
        hold(dimension(1, 0, l, a));
        const Component_result r = component(address(), c.n);
        ASSERT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.plot, c.plot_out) << c.what;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.xy[k], c.expect[k], 1e-6) << c.what << " " << k;
        EXPECT_EQ(r.xy[4], 0) << c.what;
        EXPECT_EQ(r.xy[5], 0) << c.what;
    }
}

// ---- component parameters -----------------------------------------------------------------------------

TEST_F(Dim2Lines, ComponentParameters)
{
    // Neither chained nor with secondary component or leader segments: only
    // the second extension and the line's attributes are read.
    Cat_dim2_plain_params p;
    p.x2 = 1.5;
    p.dim_thickness = 0.3;
    p.dim_colour = 7;
    hold(dimension(1, 0, Cat_dim2_lines_def{}, cat_dim2_plain_areas(1, p)));
    Dim2_line_params lp;
    double thickness = 0;
    int colour = 0, texture = 0;
    ASSERT_EQ(util_dim_line_comp_params(address(), 0, 0, 1, &lp, &thickness, &colour, &texture), 0);
    EXPECT_EQ(lp.e1, 0);
    EXPECT_EQ(lp.e2, 0);
    EXPECT_EQ(lp.e3, 0);
    EXPECT_EQ(lp.a1, 0);
    EXPECT_EQ(lp.a2, 0);
    EXPECT_EQ(lp.o, 0);
    EXPECT_NEAR(lp.x2, 1.5, 1e-6);
    EXPECT_NEAR(thickness, 0.3, 1e-6);
    EXPECT_EQ(colour, 7);
    EXPECT_EQ(texture, 1);

    // Two leader segments whose codes are 2 (k1) and 3 (k2): along the line,
    // the second segment turned a right angle.
    Cat_dim2_lines_def leader;
    leader.leader_code = 2;
    leader.leader_segments = 2;
    p.leader = 1;
    p.offset = 4;
    Cat_dim2_param_areas a = cat_dim2_plain_areas(1, p);
    a.bytes[29] = 2;
    a.bytes[31] = 3;
    a.bytes[44] = 1;
    a.reals4[27] = 6;     // e3, the first segment
    a.reals4[29] = 8;     // e2
    a.reals8[6] = 0.25;   // a1
    a.reals8[7] = 1.0;    // a2, replaced by the codes
    hold(dimension(1, 0, leader, a));
    ASSERT_EQ(util_dim_line_comp_params(address(), 0, 2, 1, &lp, &thickness, &colour, &texture), 0);
    EXPECT_EQ(lp.o, 1);
    EXPECT_NEAR(lp.a2, 1.570796327, 1e-9);
    EXPECT_NEAR(lp.a1, 0.25, 1e-12);
    EXPECT_NEAR(lp.e2, 8, 1e-6);
    EXPECT_NEAR(lp.e3, 6, 1e-6);

    // A chamfer with one leader segment: its first length is the second.
    Cat_dim2_lines_def chamfer;
    chamfer.chamfer_code = 2;
    chamfer.secondary = 1;
    Cat_dim2_param_areas c = cat_dim2_plain_areas(6, {});
    c.reals4[9] = 2;
    c.reals4[18] = 4.5;
    c.bytes[30] = 1;
    hold(dimension(6, 0, chamfer, c));
    ASSERT_EQ(util_dim_line_comp_params(address(), 0, 1, 1, &lp, &thickness, &colour, &texture), 0);
    EXPECT_NEAR(lp.e2, 4.5, 1e-6);
    EXPECT_EQ(lp.e1, lp.e2);
}

// ---- extension and leader lines -----------------------------------------------------------------------

TEST_F(Dim2Lines, ExtensionLinesFromTheirOrigins)
{
    struct Case {
        const char *what;
        Cat_dim2_point origin1;
        double offset;
        int count, line;
        double expect[4];
    } cases[] = {
        {"first line shorter than its gap", {0, -0.5}, 10, 1, 1, {20, -9, 20, 2}},
        {"offset within the line", {0, -10}, 5, 2, 1, {0, -9, 0, 2}},
        {"offset beyond the line", {0, -10}, 15, 2, 1, {0, -9, 0, 7}},
        {"offset of more than twice the line", {0, -10}, 30, 2, 1, {0, -9, 0, 2}},
    };
    for (const Case &c : cases) {
        Cat_dim2_lines_def l;
        l.p1 = {0, 0};
        l.p2 = {20, 0};
        l.origin1 = c.origin1;
        l.origin2 = {20, -10};
        Cat_dim2_plain_params p;
        p.gap = 1;
        p.overrun = 2;
        p.offset = c.offset;
        p.ext_thickness = 0.25;
        p.ext_colour = 3;
        hold(dimension(1, 0, l, cat_dim2_plain_areas(1, p)));
        int count = -1;
        ASSERT_EQ(util_dim_ext_line_count(address(), &count), 0) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        int line = 0, colour = 0, texture = 0, plot = 0;
        double thickness = 0, xy[6];
        ASSERT_EQ(util_dim_build_ext_comp(address(), 1, &line, &thickness, &colour, &texture, &plot, xy), 0);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(plot, 1);
        EXPECT_NEAR(thickness, 0.25, 1e-6);
        EXPECT_EQ(colour, 3);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(xy[k], c.expect[k], 1e-9) << c.what << " " << k;
    }
}

TEST_F(Dim2Lines, LeaderLinesOfATextWithLeader)
{
    Cat_dim2_def note;
    note.kind = 15;
    note.anchor[0] = 50;
    note.anchor[1] = 20;
    Cat_dim2_lines_def l;
    l.leaders = {{{{0, 0}, {1, 1}, {2, 0}}}, {{{5, 5}}, true, 0.7, 5}};
    note.replace = {cat_dim2_line_geometry(note, l, 0)};
    hold(note);
    int count = 0;
    ASSERT_EQ(util_dim_ext_line_count(address(), &count), 0);
    ASSERT_EQ(count, 4);
    const double expect[4][4] = {{1, 1, 0, 0}, {2, 0, 1, 1}, {2, 0, 50, 20}, {5, 5, 50, 20}};
    for (int j = 1; j <= 4; ++j) {
        int line = 0, colour = 0, texture = 0, plot = 0;
        double thickness = 0, xy[6];
        ASSERT_EQ(util_dim_build_ext_comp(address(), j, &line, &thickness, &colour, &texture, &plot, xy), 0) << j;
        EXPECT_EQ(line, j);
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(xy[k], expect[j - 1][k]) << j << " " << k;
        if (j == 4) {
            EXPECT_NEAR(thickness, 0.7, 1e-6);
            EXPECT_EQ(colour, 5);
        }
    }
    int symbols = 0;
    EXPECT_EQ(util_dim_symbol_count(address(), &symbols), 0);
    EXPECT_EQ(symbols, 4);

    // A negative item count is damaged data, for every reader of the entries.
    l.leaders[1].negative_count = -2;
    note.replace = {cat_dim2_line_geometry(note, l, 0)};
    hold(note);
    EXPECT_EQ(util_dim_ext_line_count(address(), &count), -2);
    EXPECT_EQ(util_dim_symbol_count(address(), &symbols), -2);
}

TEST_F(Dim2Lines, RingThatTurnsBackIsLeftAtOnce)
{
    // A member's walk to its head must not go round a damaged ring for as
    // many steps as the model has records: spare records widen that bound,
    // and the walk must cost about the same with them as without.
    Cat_dim2_def first, member;
    auto walk_seconds = [&](int spare) {
        open.reset();
        const Cat_model_image m = cat_annotation_model(
            0, Cat_view_def{}, Cat_standard_def{}, [&](Cat_model_image &image, std::vector<int> &ring) {
                const Cat_elem_ref e = cat_add_dim2_chain(image, {first, member}, false);
                ring.push_back(e.index);
                ident = e.element;
                for (int k = 0; k < spare; ++k) cat_add_index_record(image, 1, 0, 0);
            });
        open = std::make_unique<Open_model_file>("dim2_ring", m);
        EXPECT_EQ(open->select(1), 0);
        const int next = find_index_link_of_kind(get_elem_index_addr(address()), DIM2_CHAIN_LINK_KIND, 2);
        const int member_address = next >= 0 ? get_index_data_addr(next) : -1;
        int mode = 0, failed = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 1000; ++k) failed += util_dim_chain_mode(member_address, &mode) == -3 ? 1 : 0;
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(failed, 1000);
        return spent.count();
    };
    const double small = walk_seconds(0), large = walk_seconds(40000);
    EXPECT_LT(large, 20 * small + 0.5) << small;
}

// ---- storing, masks -----------------------------------------------------------------------------------

TEST_F(Dim2Lines, MaskPieces)
{
    const double line[6] = {0, 0, 10, 0, 0, 0};
    // A dimension line reaches a box that lies beyond one of its ends; an
    // extension or leader line is not drawn out to it.
    struct Case {
        const char *what;
        bool dimension;
        double t1, t2;
        int pieces;
        double first[4], second[4];
    } cases[] = {
        {"box in the middle", true, 0.4, 0.6, 2, {0, 0, 4, 0}, {10, 0, 6, 0}},
        {"box over the start", true, -0.1, 0.3, 1, {10, 0, 3, 0}, {}},
        {"box over the end", true, 0.7, 1.2, 1, {0, 0, 7, 0}, {}},
        {"box over the whole line", true, -0.1, 1.1, 0, {}, {}},
        {"box beyond the end", true, 1.2, 1.5, 1, {0, 0, 12, 0}, {}},
        {"box before the start", true, -0.5, -0.2, 1, {10, 0, -2, 0}, {}},
        {"through a corner", true, 0.5, 0.5, 2, {0, 0, 5, 0}, {10, 0, 5, 0}},
        {"extension: box in the middle", false, 0.4, 0.6, 2, {0, 0, 4, 0}, {10, 0, 6, 0}},
        {"extension: box beyond the end", false, 1.2, 1.5, 1, {0, 0, 10, 0}, {}},
        {"extension: box before the start", false, -0.5, -0.2, 1, {0, 0, 10, 0}, {}},
    };
    for (const Case &c : cases) {
        const Dim2_crossing crossings[2] = {{10 * c.t2, 0, c.t2}, {10 * c.t1, 0, c.t1}};
        double pieces[2][6];
        ASSERT_EQ(dim2_mask_pieces(line, crossings, 2, c.dimension, pieces), c.pieces) << c.what;
        for (int k = 0; k < 4 && c.pieces > 0; ++k) EXPECT_NEAR(pieces[0][k], c.first[k], 1e-12) << c.what;
        for (int k = 0; k < 4 && c.pieces > 1; ++k) EXPECT_NEAR(pieces[1][k], c.second[k], 1e-12) << c.what;
    }
    double pieces[2][6];
    const Dim2_crossing one[2] = {{5, 0, 0.5}, {}};
    EXPECT_EQ(dim2_mask_pieces(line, one, 1, true, pieces), 1);
    EXPECT_EQ(pieces[0][2], 10);
}

TEST_F(Dim2Lines, BoxesGrowOnEverySide)
{
    // A box 4 long and 2 high along the direction (0, 1), in both corner
    // orders, grown by 0.5.
    const double u[2] = {0, 1};
    struct Case {
        int order;
        double box[8], grown[8];
    } cases[] = {
        {2, {-1, 0, -1, 4, 1, 4, 1, 0}, {-1.5, -0.5, -1.5, 4.5, 1.5, 4.5, 1.5, -0.5}},
        {1, {-1, 0, 1, 0, 1, 4, -1, 4}, {-1.5, -0.5, 1.5, -0.5, 1.5, 4.5, -1.5, 4.5}},
    };
    for (Case &c : cases) {
        EXPECT_EQ(util_dim_grow_box(0.5, u, c.order, c.box), 0);
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(c.box[k], c.grown[k], 1e-12) << c.order << " " << k;
    }
}

TEST_F(Dim2Lines, StoringWithoutMasksAndCurvilinearLines)
{
    Cat_dim2_def d = dimension(1, 0, Cat_dim2_lines_def{}, cat_dim2_plain_areas(1, {}));
    d.standard = 2;   // a masking standard, but no texts to mask the line
    hold(d);
    Gco_dimension2 *dim = create_dimension2(-1);
    double xy[6] = {0, 0, 10, 0, 0, 0};
    cat_debug_level = 10;
    dr_cat_dim_store_lines_v4(0, ident, 0, 1, 0.2, 0xFF, 1, 1, xy, 0, 0, true, dim);
    dr_cat_dim_store_lines_v4(0, ident, 0, 1, 0.2, 0xFF, 1, 1, xy, 1, 0, true, dim);
    const double arc[6] = {10, 0, 0, 10, 0, 0};
    std::copy(arc, arc + 6, xy);
    dr_cat_dim_store_lines_v4(0, ident, 1, 1, 0.2, 0xFF, 1, 2, xy, 1, 0, true, dim);
    ASSERT_EQ(dim->ngraphics, 3);
    EXPECT_EQ(dim->graphics[0]->sub_type, 0);
    EXPECT_EQ(dim->graphics[1]->dim_graphics.dim_line.end.x, 10);
    EXPECT_EQ(dim->graphics[2]->sub_type, 1);
    EXPECT_EQ(dim->graphics[2]->type, 1);
    EXPECT_NEAR(dim->graphics[2]->dim_graphics.dim_arc.end_angle, 3.141592653589793 / 2, 1e-12);
    const std::string text = progress_text();
    EXPECT_EQ(count_of(text, "Debug: no mask present\n"), 1) << text;
    EXPECT_EQ(count_of(text, "Debug: mask is of type 0\n"), 2) << text;

    cat_debug_level = 4;
    dr_cat_dim_store_lines_v4(0, ident, 0, 1, 0.2, 0xFF, 1, 3, xy, 0, 0, true, dim);
    EXPECT_EQ(dim->ngraphics, 3);
    EXPECT_TRUE(contains(progress_text(), "Debug: curvilinear lines not handled\n"));
    free_dimension2(&dim);
}

TEST_F(Dim2Lines, ValueTextMasksTheDimensionLine)
{
    // A distance of 12.5 under the masking standard: its value text stands
    // on the dimension line, which stops 2 mm before the text on each side.
    Cat_dim2_dimension v;
    v.def.kind = 1;
    v.def.subtype = 2;
    v.def.standard = 2;
    v.def.texts.clear();
    v.def.text_scale = 3.5;
    v.values.values = {{12.5, 0.01, 1, 1, 1, 0}};
    v.lines.p2 = {20, 0};
    Cat_dim2_text_params p;
    p.standard = 2;
    cat_dim2_put_text_params(v.areas, p);
    hold(cat_dim2_dimension_def(v, 0));
    double u[2] = {0, 0}, box[8];
    ASSERT_EQ(util_dim_build_mask_box(address(), u, box), 0);
    Gco_dimension2 *d = create_dimension2(-1);
    double xy[6] = {0, 0, 20, 0, 0, 0};
    dr_cat_dim_store_lines_v4(0, ident, 0, 1, 0.2, 0xFF, 1, 1, xy, 1, 0, false, d);
    ASSERT_EQ(d->ngraphics, 2);
    const auto &a = d->graphics[0]->dim_graphics.dim_line, &b = d->graphics[1]->dim_graphics.dim_line;
    EXPECT_EQ(a.start.x, 0);
    EXPECT_EQ(b.start.x, 20);
    EXPECT_NEAR(a.end.x, std::min(box[0], box[2]) - 2, 1e-9) << box[0] << " " << box[2];
    EXPECT_NEAR(b.end.x, std::max(box[0], box[2]) + 2, 1e-9);
    EXPECT_LT(a.end.x, b.end.x);
    free_dimension2(&d);
}

// ---- terminator symbols -------------------------------------------------------------------------------

// A distance annotation from (0, 0) to (20, 0) whose symbols are filled
// arrows of length 3.5 and vertex angle 30 degrees at both ends.
Cat_dim2_def arrows(Cat_dim2_point p1 = {0, 0}, Cat_dim2_point p2 = {20, 0},
                    std::vector<Cat_dim2_symbol_item> items = {{257}, {258, 8}})
{
    Cat_dim2_lines_def l;
    l.p1 = p1;
    l.p2 = p2;
    l.symbols = items;
    return dimension(1, 0, l, cat_dim2_plain_areas(1, {}));
}

TEST_F(Dim2Lines, SymbolsTakenByTheLineTheyLieOn)
{
    struct Case {
        const char *what;
        double x1, y, x2;   // the graphic offered
        bool taken;
        int location;
    } cases[] = {
        {"just past the end", 0, 0, 20 / 1.0005, true, 2},
        {"just before the end", 0, 0, 20 / 0.9995, true, 2},
        {"in the middle", 0, 0, 40, true, 0},
        {"beyond the end", 0, 0, 20 / 1.002, false, 0},
        {"off the line", 0, 0.002, 20, false, 0},
    };
    hold(arrows());
    for (const Case &c : cases) {
        Gco_dimension2 *d = create_dimension2(-1);
        const double xy[6] = {c.x1, c.y, c.x2, c.y, 0, 0};
        ASSERT_EQ(dr_cat_dim_grapics(0, 0.2, 0xFF, 1, 1, xy, &d->ngraphics, &d->graphics), 0);
        EXPECT_EQ(dr_cat_dim_symbols_v4(0, ident, 1, 2, 1, 0, d, 0x123456), 2);
        const int on_line = d->nsymbols;
        EXPECT_EQ(on_line, c.taken ? 2 : c.y == 0 ? 1 : 0) << c.what;
        dr_cat_dim_symbols_v4(0, ident, 0, 2, 0, -1, d, 0x123456);
        ASSERT_EQ(d->nsymbols, 2) << c.what;   // each symbol once
        const Gco_dim2_symbol *end = nullptr;
        for (int k = 0; k < d->nsymbols; ++k)
            if (d->term_symbols[k]->position.x == 20) end = d->term_symbols[k];
        ASSERT_TRUE(end) << c.what;
        EXPECT_EQ(end->assoc_graphics, c.taken ? 0 : -1) << c.what;
        EXPECT_EQ(end->location, c.location) << c.what;
        EXPECT_EQ(d->graphics[0]->nsymbols, on_line) << c.what;
        free_dimension2(&d);
    }
}

TEST_F(Dim2Lines, SymbolSizeAndImplantAngles)
{
    hold(arrows());
    Gco_dimension2 *d = create_dimension2(-1);
    const double xy[6] = {0, 0, 20, 0, 0, 0};
    ASSERT_EQ(dr_cat_dim_grapics(0, 0.2, 0xFF, 1, 1, xy, &d->ngraphics, &d->graphics), 0);
    dr_cat_dim_symbols_v4(0, ident, 1, 2, 1, 0, d, 0x123456);
    ASSERT_EQ(d->nsymbols, 2);
    const double angles[2] = {0, 180};
    const int locations[2] = {1, 2};
    for (int k = 0; k < 2; ++k) {
        const Gco_dim2_symbol *s = d->term_symbols[k];
        EXPECT_EQ(s->type, 1);
        EXPECT_EQ(s->sub_type, 3);
        EXPECT_EQ(s->location, locations[k]);
        EXPECT_NEAR(s->angle, angles[k], 1e-6);
        EXPECT_NEAR(s->length, 3.3807, 1e-4);
        EXPECT_NEAR(s->diam, 1.75, 1e-6);
        EXPECT_EQ(s->colour, 0x123456);
        EXPECT_EQ(s->symbol_in, 0);
        EXPECT_NEAR(s->line_width, 0.15, 1e-6);
    }
    dr_cat_dim_symbols_v4(0, ident, 0, 2, 0, -1, d, 0);
    free_dimension2(&d);

    // A horizontal line drawn right to left: the chained-end role turns the
    // arrow round.
    hold(arrows({20, 0}, {0, 0}, {{1025}, {257}}));
    const double expect[2] = {0, 180};
    for (int b = 1; b <= 2; ++b) {
        Dim2_symbol_info info;
        ASSERT_EQ(util_dim_symbol(address(), b, &info), 0);
        EXPECT_NEAR(info.implant, expect[b - 1], 1e-6) << b;
        EXPECT_EQ(info.component_kind, 1);
        EXPECT_EQ(info.component, 1);
        EXPECT_EQ(info.x, 20);
    }
    // An item form outside the table fails when the walk must step over the
    // item; the last item is never stepped over, so its form is not asked.
    struct Form_case {
        const char *what;
        std::vector<Cat_dim2_symbol_item> items;
        int b, status;
    } forms[] = {
        {"stepped over", {{257, 5}, {258}}, 2, -7},
        {"first of two, stepped over", {{257, 5}, {258}}, 1, -7},
        {"the last item", {{257, 0}, {258, 5}}, 2, 0},
        {"the only item", {{258, 5}}, 1, 0},
    };
    for (const Form_case &c : forms) {
        hold(arrows({0, 0}, {20, 0}, c.items));
        Dim2_symbol_info info;
        ASSERT_EQ(util_dim_symbol(address(), c.b, &info), c.status) << c.what;
        if (c.status != 0) continue;
        EXPECT_EQ(info.x, 20) << c.what;
        EXPECT_EQ(info.y, 0) << c.what;
        EXPECT_NEAR(info.implant, 180, 1e-6) << c.what;
    }
}

TEST_F(Dim2Lines, SymbolOfAnotherLineWarnsOnceAtDebugLevelFour)
{
    hold(arrows({0, 0}, {20, 0}, {{257}}));
    cat_debug_level = 4;
    Gco_dimension2 *d = create_dimension2(-1);
    const double xy[6] = {0, 0, 20, 0, 0, 0};
    dr_cat_dim_grapics(0, 0.2, 0xFF, 1, 1, xy, &d->ngraphics, &d->graphics);
    dr_cat_dim_grapics(0, 0.2, 0xFF, 1, 1, xy, &d->ngraphics, &d->graphics);
    dr_cat_dim_symbols_v4(0, ident, 1, 1, 2, 0, d, 0);
    dr_cat_dim_symbols_v4(0, ident, 1, 1, 1, 1, d, 0);
    dr_cat_dim_symbols_v4(0, ident, 0, 1, 0, -1, d, 0);
    ASSERT_EQ(d->nsymbols, 1);
    EXPECT_EQ(d->term_symbols[0]->assoc_graphics, 1);
    EXPECT_EQ(count_of(progress_text(), "Warning: in dr_cat_dim_symbols_v4 from cygayi -1\n"), 1) << progress_text();
    free_dimension2(&d);
}

// ---- chains -------------------------------------------------------------------------------------------

TEST_F(Dim2Lines, ChainModeMemberPlaceAndChainSymbol)
{
    Cat_dim2_def first = arrows();
    first.replace.push_back(cat_dim2_chain_data(3, 0, 2, 128));
    const Cat_dim2_def member = arrows();
    const std::vector<int> members = hold_chain({first, member, member});
    ASSERT_EQ(members.size(), 3u);
    for (size_t k = 0; k < members.size(); ++k) {
        int mode = -1, position = -1, code = 0, count = 0;
        double angle = 0;
        EXPECT_EQ(util_dim_chain_mode(members[k], &mode), 0);
        EXPECT_EQ(mode, 3);
        EXPECT_EQ(util_dim_chain_member_pos(members[k], &position), 0);
        EXPECT_EQ(position, static_cast<int>(k) + 1);
        // Marker 2 with code 0 and flag 128: an open arrow.
        EXPECT_EQ(util_dim_chain_symbol(members[k], &code, &count, &angle), 0);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(count, 2);
        EXPECT_NEAR(angle, 0.5235988, 1e-7);
    }
    // The head itself is no member.
    int mode = -1, position = -1, code = 0, count = 0;
    double angle = 0;
    EXPECT_EQ(util_dim_chain_mode(address(), &mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(util_dim_chain_member_pos(address(), &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(util_dim_chain_symbol(address(), &code, &count, &angle), -7);

    // A middle member's main component starts where the one before ends.
    const Cat_dim2_def shorter = arrows({0, 0}, {10, 0});
    const std::vector<int> aligned = hold_chain({shorter, member, member});
    ASSERT_EQ(aligned.size(), 3u);
    int kind = 0, colour = 0, texture = 0, plot = 0;
    double thickness = 0, xy[6];
    ASSERT_EQ(util_dim_build_dim_comp(aligned[1], 1, 1, &kind, &thickness, &colour, &texture, &plot, xy), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_DOUBLE_EQ(xy[0], 10);
    EXPECT_DOUBLE_EQ(xy[2], 20);
    // The first member is not moved.
    ASSERT_EQ(util_dim_build_dim_comp(aligned[0], 1, 1, &kind, &thickness, &colour, &texture, &plot, xy), 0);
    EXPECT_DOUBLE_EQ(xy[0], 0);
    EXPECT_DOUBLE_EQ(xy[2], 10);

    // A ring whose last member links to itself never reaches the head: the
    // walks stop after as many links as the model has records.
    const std::vector<int> open_ring = hold_chain({first, member}, false);
    ASSERT_EQ(open_ring.size(), 2u);
    EXPECT_EQ(util_dim_chain_mode(open_ring[0], &mode), -3);
    EXPECT_EQ(util_dim_chain_symbol(open_ring[1], &code, &count, &angle), -3);
    int lines = 0;
    EXPECT_EQ(util_dim_ext_line_count(open_ring[0], &lines), -9);
}

TEST_F(Dim2Lines, TypeTestOfTheAnnotationElement)
{
    // The same sub-records under an element of another type are no
    // annotation; a chain member (raw type 133) is one.
    const Cat_dim2_def d = arrows();
    int other = 0;
    open.reset();
    const Cat_model_image m =
        cat_annotation_model(0, Cat_view_def{}, Cat_standard_def{}, [&](Cat_model_image &image, std::vector<int> &ring) {
            const Cat_elem_ref e = cat_add_dim2(image, d);
            ring.push_back(e.index);
            ident = e.element;
            other = cat_add_element(image, 4, 0, 0, cat_dim2_subrecords(d, 0)).element;
        });
    open = std::make_unique<Open_model_file>("dim2_types", m);
    ASSERT_EQ(open->select(1), 0);
    const int model = 1;
    int kind = -1, sub_kind = -1, status = -1;
    gyratp(&model, &ident, &kind, &sub_kind, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, 1);
    gyratp(&model, &other, &kind, &sub_kind, &status);
    EXPECT_EQ(status, DIM2_STATUS_FAILED);
    const std::vector<int> members = hold_chain({d, d});
    ASSERT_EQ(members.size(), 2u);
    const int member = members[1] / 8 + 1;
    gyratp(&model, &member, &kind, &sub_kind, &status);
    EXPECT_EQ(status, 0);
}

// ---- chained annotations: text position, sign, extension overrun, first extension ----------------------------

constexpr double PI_V4 = 3.141592654;

// The values 12.5 (and 0.5 when dual) in characters of height 3.5.
void with_values(Cat_dim2_def &d, bool dual = false)
{
    Cat_dim2_values_def v;
    v.values = {{12.5}};
    if (dual) v.values.push_back({0.5, 0.01, 1, 3});
    d.replace.push_back(cat_dim2_value_records(v, 0));
    d.text_scale = 3.5;
}

// A distance or angular annotation whose head says it is chained, standing
// as an annotation element of its own (chain position 4, chain mode 0),
// with extension lines from (0, -10) and (20, -10) to its line from (0, 0)
// to (20, 0), a leader layout when asked, and its values.
Cat_dim2_def chained(int kind, int standard, bool leader, const Cat_dim2_param_areas &a, bool dual = false)
{
    Cat_dim2_lines_def l;
    l.leader_code = leader ? 2 : 0;
    l.p1 = {0, 0};
    l.p2 = {20, 0};
    l.origin1 = {0, -10};
    l.origin2 = {20, -10};
    Cat_dim2_def d = dimension(kind, 0, l, a);
    d.standard = standard;
    d.replace.push_back(cat_dim2_head(d, 0, 2));
    with_values(d, dual);
    return d;
}

TEST_F(Dim2Lines, ChainedTextPositionRows)
{
    // Numbered areas (cat_dim2_numbered_areas) but for the extension lines'
    // gap 1 and overrun 2.5; the places of the codes and reals worked out by
    // hand for each layout.
    struct Case {
        const char *what;
        int kind, standard;
        bool dual, leader;
        std::vector<std::pair<int, int>> codes;
        int position;
        double offset, length2, angle;
    } cases[] = {
        {"beside the extension, fixed form: its overrun taken off", 1, 1, false, false, {{45, 2}, {49, 3}}, 1,
         125 - 2.5, 135, 0},
        {"beside the extension", 1, 1, false, false, {{45, 2}, {49, 1}, {46, 2}}, 2, 126, 135, PI_V4 / 2},
        {"on the line, fixed form", 1, 1, false, false, {{45, 1}, {48, 3}, {46, 3}}, 3, 123, 138, 0.75},
        {"on the line", 1, 1, false, false, {{45, 1}, {48, 1}}, 4, 124, 138, 0},
        {"ANSI beside the extension: no second length", 1, 2, false, false, {{38, 2}, {42, 1}, {39, 2}}, 2, 125, 0,
         PI_V4 / 2},
        {"dual angular with a leader, ANSI, on the line", 3, 2, true, true, {{54, 1}, {57, 3}}, 5, 131, 148, 0},
    };
    for (const Case &c : cases) {
        Cat_dim2_param_areas a = cat_dim2_numbered_areas(0);
        a.reals4[0] = 1;
        a.reals4[1] = 2.5;
        for (const auto &[at, code] : c.codes) a.bytes[static_cast<size_t>(at)] = code;
        hold(chained(c.kind, c.standard, c.leader, a, c.dual));
        int position = 0;
        double offset = 0, length2 = -1, angle = -1;
        ASSERT_EQ(util_dim_chain_text_pos(address(), &position, &offset, &length2, &angle), 0) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
        EXPECT_FLOAT_EQ(static_cast<float>(offset), static_cast<float>(c.offset)) << c.what;
        EXPECT_FLOAT_EQ(static_cast<float>(length2), static_cast<float>(c.length2)) << c.what;
        EXPECT_DOUBLE_EQ(angle, c.angle) << c.what;
    }
    // Only a chained distance or angle has a chained text position.
    for (int kind : {1, 4}) {
        Cat_dim2_def d = dimension(kind, 1, Cat_dim2_lines_def{}, cat_dim2_numbered_areas(0));
        with_values(d);
        hold(d);
        int position = 0;
        double offset = 0, length2 = 0, angle = 0;
        EXPECT_EQ(util_dim_chain_text_pos(address(), &position, &offset, &length2, &angle), -3) << kind;
    }
}

TEST_F(Dim2Lines, ChainedTextTurnedHalfRoundStandsWhereItsUnturnedTwinStands)
{
    // A chained distance on the line with the first line code 1 and its
    // text angle stored (code 3 in byte 46, the angle in 8-byte real 6): a
    // text turned by a half turn reads the other way round, so it stands on
    // the same side of the line as the unturned one.
    struct Case {
        const char *what;
        double angle;
    } cases[] = {{"level", 0}, {"half turn", PI_V4}};
    double x[2] = {0, 0}, y[2] = {0, 0}, degrees[2] = {-1, -1};
    for (size_t k = 0; k < 2; ++k) {
        Cat_dim2_param_areas a;
        a.bytes[45] = 1;
        a.bytes[46] = 3;
        a.reals8[6] = cases[k].angle;
        hold(chained(1, 1, false, a));
        int code = 0;
        double offset = 0, length2 = 0, angle = -1;
        ASSERT_EQ(util_dim_chain_text_pos(address(), &code, &offset, &length2, &angle), 0) << cases[k].what;
        ASSERT_NEAR(angle, cases[k].angle, 1e-9) << cases[k].what;
        Dim2_text_info info;
        int dual_line = 0;
        ASSERT_EQ(util_dim_build_text_layout(address(), 1, &info, &dual_line), 0) << cases[k].what;
        x[k] = info.position[0];
        y[k] = info.position[1];
        degrees[k] = info.size[4];
    }
    EXPECT_NEAR(x[1], x[0], 1e-6);
    EXPECT_NEAR(y[1], y[0], 1e-6);
    EXPECT_NEAR(degrees[1], degrees[0], 1e-6);
}

// The value text of a chained member as displayed, its sign included; the
// first piece must count the sign too.
std::string chained_value(int address)
{
    Dim2_value_text v;
    if (util_dim_value_text(address, &v) != 0 || v.value_pieces[0] < 1) {
        dim2_free_value_text(&v);
        return "(failed)";
    }
    int n = 0;
    for (int k = 0; k < v.value_pieces[0]; ++k) n += v.value_length[k];
    std::string text(v.value_text, static_cast<size_t>(n));
    if (v.value_length[0] != n) text += " (pieces disagree)";
    dim2_free_value_text(&v);
    return text;
}

TEST_F(Dim2Lines, ChainSignFollowsTheReferenceDirection)
{
    // The first member, from (0, 0) to (20, 0) with end code 1, sets the
    // chain's reference direction (1, 0); the second is compared with it.
    // The sign mode is the fourth line code (byte 42 of a plain layout).
    struct Case {
        const char *what;
        int mode;
        Cat_dim2_point p1, p2;
        const char *first, *second;
    } cases[] = {
        {"mode 3, the same way", 3, {20, 0}, {40, 0}, "+12.5", "+12.5"},
        {"mode 3, the other way", 3, {40, 0}, {20, 0}, "+12.5", "-12.5"},
        {"mode 2, the same way", 2, {20, 0}, {40, 0}, "12.5", "12.5"},
        {"mode 2, the other way", 2, {40, 0}, {20, 0}, "12.5", "-12.5"},
        {"mode 1 shows no sign", 1, {40, 0}, {20, 0}, "12.5", "12.5"},
        {"neither way", 3, {20, 0}, {20, 20}, "+12.5", "12.5"},
    };
    auto member = [](int mode, Cat_dim2_point p1, Cat_dim2_point p2) {
        Cat_dim2_lines_def l;
        l.p1 = p1;
        l.p2 = p2;
        Cat_dim2_param_areas a = cat_dim2_plain_areas(1, {});
        a.bytes[42] = mode;
        Cat_dim2_def d = dimension(1, 0, l, a);
        with_values(d);
        return d;
    };
    for (const Case &c : cases) {
        const std::vector<int> members = hold_chain({member(c.mode, {0, 0}, {20, 0}), member(c.mode, c.p1, c.p2)});
        ASSERT_EQ(members.size(), 2u) << c.what;
        reset_dim2_run_state();
        EXPECT_EQ(chained_value(members[0]), c.first) << c.what;
        EXPECT_EQ(chained_value(members[1]), c.second) << c.what;
    }

    // An angular member's direction is its end code, 0 naming none.
    for (int end_code : {1, 2, 0}) {
        Cat_dim2_lines_def l;
        l.end_code = end_code;
        l.p1 = {10, 0};
        l.p2 = {0, 10};
        const Cat_dim2_def angular = dimension(3, 1, l, cat_dim2_plain_areas(3, {}));
        const std::vector<int> members = hold_chain({angular, angular});
        ASSERT_EQ(members.size(), 2u);
        int direction = -1;
        EXPECT_EQ(util_dim_chain_direction(members[1], &direction), end_code == 0 ? -3 : 0) << end_code;
        if (end_code != 0) {
            EXPECT_EQ(direction, end_code);
        }
    }
    // Not in a chain (or the chain's own element): the same way.
    hold(arrows());
    int direction = -1;
    EXPECT_EQ(util_dim_chain_direction(address(), &direction), 0);
    EXPECT_EQ(direction, 2);
}

TEST_F(Dim2Lines, ChainedExtensionOverrunMakesRoomForTheText)
{
    // A chained distance whose extension lines have the gap 1 and the
    // overrun 2. The places by layout: without a leader the text codes m1,
    // m2, m3 are bytes 47, 49, 46, the text gap, stored overrun and height
    // reals 25, 31, 36; with one bytes 58, 60, 57 and reals 30, 37, 44;
    // under ANSI bytes 40, 42, 39 and reals 24, 30, 35. A negative
    // component number turns the text's own gap off (5.6 instead).
    enum Want { KEEP, STORED, FITTED, MINUS_ONE, ZERO };
    struct Case {
        const char *what;
        int component, standard;
        bool leader;
        int m1, m2, m3, second_code;
        Want want;
    } cases[] = {
        {"stored overrun past the text", 2, 1, false, 2, 1, 0, 0, STORED},
        {"no text beside the line", 2, 1, false, 0, 1, 0, 0, KEEP},
        {"leader: code 1 reads the stored overrun", 2, 1, true, 1, 1, 0, 0, STORED},
        {"leader: a fitted text keeps the line's own", 2, 1, true, 2, 3, 1, 0, KEEP},
        {"fitted to a level text", 2, 1, false, 2, 3, 1, 0, FITTED},
        {"fitted to an upright text without the text's gap", -2, 1, true, 2, 3, 2, 0, FITTED},
        {"stored overrun without the text's gap: none", -2, 1, false, 2, 1, 0, 0, ZERO},
        {"the same with a leader", -2, 1, true, 2, 1, 0, 0, MINUS_ONE},
        {"first line of the chain's own element", 1, 1, false, 2, 1, 0, 0, KEEP},
        {"first line whose second line code is 1", 1, 1, false, 2, 1, 0, 1, STORED},
        {"ANSI", 2, 2, false, 2, 1, 0, 0, STORED},
    };
    for (const Case &c : cases) {
        const int X = c.standard == 2 ? 40 : c.leader ? 58 : 47;
        const int G = c.standard == 2 ? 24 : c.leader ? 30 : 25;
        const int O = c.standard == 2 ? 30 : c.leader ? 37 : 31;
        const int H = c.standard == 2 ? 35 : c.leader ? 44 : 36;
        Cat_dim2_param_areas a;
        a.reals4[0] = 1;
        a.reals4[1] = 2;
        a.reals4[static_cast<size_t>(G)] = 0.5;
        a.reals4[static_cast<size_t>(O)] = 5;
        a.reals4[static_cast<size_t>(H)] = 0.25;
        a.bytes[static_cast<size_t>(X)] = c.m1;
        a.bytes[static_cast<size_t>(X + 2)] = c.m2;
        a.bytes[static_cast<size_t>(X - 1)] = c.m3;
        a.bytes[static_cast<size_t>(c.leader ? 54 : 43)] = c.second_code;
        hold(chained(1, c.standard, c.leader, a));
        double offset = 0, overrun = 0, gap = 0, angle = 0, thickness = 0, w = 0, h = 0;
        int colour = 0, texture = 0;
        ASSERT_EQ(util_dim_ext_line_params(address(), c.component, &offset, &overrun, &gap, &angle, &thickness,
                                           &colour, &texture),
                  0)
            << c.what;
        EXPECT_FLOAT_EQ(static_cast<float>(gap), 1.0f) << c.what;
        ASSERT_EQ(util_dim_text_block_size(address(), &w, &h), 0);
        ASSERT_GT(w, 1.0);
        // Level text: its width along the line; upright: its height.
        const double text = c.m3 == 2 ? h : w;
        const double fitted = text + (c.component < 0 ? 5.6 : 0.5) + 0.25;
        const double want = c.want == KEEP ? 2 : c.want == STORED ? 5 : c.want == FITTED ? fitted
                          : c.want == MINUS_ONE ? -1 : 0;
        EXPECT_NEAR(overrun, want, 1e-5) << c.what;
    }
}

TEST_F(Dim2Lines, ChainedFirstExtensionOfTheDimensionLine)
{
    // Block 1 of the line parameters. Without a leader under ISO the code
    // byte r is 45, the mode byte s 48 (50 after code 2), the stored length
    // p real 30 (29 for an angle), q real 33; with a leader r 56, s 59, p 36;
    // under ANSI r 38, s 41, p 29. The first extension is the stored length
    // or the span of the text along the line, negated.
    enum Want { P, Q, NONE, WIDTH, HEIGHT, TURNED };
    struct Case {
        const char *what;
        int kind, standard;
        bool leader;
        int code, mode, text_code, component_class;
        Want want;
    } cases[] = {
        {"mode 1: the stored length", 1, 1, false, 0, 1, 0, 1, P},
        {"mode 4 reads as 1", 1, 1, false, 0, 4, 0, 1, P},
        {"code 2: mode two bytes on, length q", 1, 1, false, 2, 4, 0, 1, Q},
        {"mode 2: none", 1, 1, false, 0, 2, 0, 1, NONE},
        {"mode 3: fitted to the text along the line", 1, 1, false, 0, 3, 1, 1, WIDTH},
        {"mode 3: fitted to the text across it", 1, 1, false, 0, 3, 2, 1, HEIGHT},
        {"mode 3: fitted to the text by the stored angle", 1, 1, false, 0, 3, 0, 1, TURNED},
        {"leader, code 1: mode 3 reads as 1", 1, 1, true, 1, 3, 0, 1, P},
        {"ANSI", 1, 2, false, 0, 1, 0, 1, P},
        {"angular", 3, 1, false, 0, 1, 0, 1, P},
        {"class 0 never reads it", 1, 1, false, 0, 1, 0, 0, NONE},
    };
    for (const Case &c : cases) {
        const int r = c.standard == 2 ? 38 : c.leader ? 56 : 45;
        const int s = r + 3 + (c.code == 2 ? 2 : 0);
        const int p = c.standard == 2 || c.kind == 3 ? 29 : c.leader ? 36 : 30;
        Cat_dim2_param_areas a;
        a.reals4[static_cast<size_t>(p)] = 4;
        a.reals4[33] = 6;
        a.reals8[6] = 0.5;
        a.bytes[static_cast<size_t>(r)] = c.code;
        a.bytes[static_cast<size_t>(r + 1)] = c.text_code;
        a.bytes[static_cast<size_t>(s)] = c.mode;
        hold(chained(c.kind, c.standard, c.leader, a));
        Dim2_line_params lp;
        double thickness = 0, w = 0, h = 0;
        int colour = 0, texture = 0;
        ASSERT_EQ(util_dim_line_comp_params(address(), 0, 0, c.component_class, &lp, &thickness, &colour, &texture),
                  0)
            << c.what;
        EXPECT_EQ(lp.chain, 1);
        ASSERT_EQ(util_dim_text_block_size(address(), &w, &h), 0);
        ASSERT_GT(w, h);
        const double want = c.want == P ? 4 : c.want == Q ? 6 : c.want == NONE ? 0 : c.want == WIDTH ? w
                          : c.want == HEIGHT ? h : w * std::cos(0.5) + h * std::sin(0.5);
        EXPECT_NEAR(lp.e1, -want, 1e-6) << c.what;
    }
}

}  // namespace cat_dim2_lines_tests
