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
#include "catia4/read/cat_dim2_lines.h"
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
        reset_dim_desc_scan();
        reset_dim_symbols();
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
    struct Case {
        const char *what;
        double t1, t2;
        int pieces;
        double first[4], second[4];
    } cases[] = {
        {"box in the middle", 0.4, 0.6, 2, {0, 0, 4, 0}, {10, 0, 6, 0}},
        {"box over the start", -0.1, 0.3, 1, {10, 0, 3, 0}, {}},
        {"box over the end", 0.7, 1.2, 1, {0, 0, 7, 0}, {}},
        {"box over the whole line", -0.1, 1.1, 0, {}, {}},
        {"box beyond the end", 1.2, 1.5, 1, {0, 0, 10, 0}, {}},
        {"box before the start", -0.5, -0.2, 1, {0, 0, 10, 0}, {}},
        {"through a corner", 0.5, 0.5, 2, {0, 0, 5, 0}, {10, 0, 5, 0}},
    };
    for (const Case &c : cases) {
        const Dim2_crossing crossings[2] = {{10 * c.t2, 0, c.t2}, {10 * c.t1, 0, c.t1}};
        double pieces[2][6];
        ASSERT_EQ(dim2_mask_pieces(line, crossings, 2, pieces), c.pieces) << c.what;
        for (int k = 0; k < 4 && c.pieces > 0; ++k) EXPECT_NEAR(pieces[0][k], c.first[k], 1e-12) << c.what;
        for (int k = 0; k < 4 && c.pieces > 1; ++k) EXPECT_NEAR(pieces[1][k], c.second[k], 1e-12) << c.what;
    }
    double pieces[2][6];
    const Dim2_crossing one[2] = {{5, 0, 0.5}, {}};
    EXPECT_EQ(dim2_mask_pieces(line, one, 1, pieces), 1);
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
    // An item form outside the table.
    hold(arrows({0, 0}, {20, 0}, {{257, 5}, {258}}));
    Dim2_symbol_info info;
    EXPECT_EQ(util_dim_symbol(address(), 2, &info), -7);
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

}  // namespace cat_dim2_lines_tests
