// The drawing side's tables and small readers: value texts of dimensions,
// text justification, line fonts, view masks growing with the block, the
// standalone-face pass, point and line grids, the font table, the colour
// visualisation modes and set names; on hand-made blocks and builder models.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "gco/library.h"
#include "geometry/curve_ops.h"
#include "platform/platform.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_drawing_builder.h"
#include "tests/support/cat_surface_prim_builder.h"
#include "tests/support/progress_fixture.h"

namespace {

// Fixture for the table tests. It adds only lookups: both helpers read the block the base fixture
// holds, so they see whatever the last read or direct call left there. The pointer from
// attribute_of goes into a slot's record array, so the mask test fetches it again after a call
// that may grow an attribute.
class CatDrawingTables : public Cat_read_fixture {
protected:
    const Gco_attribute *attribute_of(int slot, int code)
    {
        // find_attribute reports success with 0 and writes the record's place to position. Any
        // other code means the slot has no such attribute and becomes nullptr, so callers assert
        // on the pointer before they read values through it.
        int position = 0;
        if (find_attribute(block.gco_data, slot, code, &position) != 0) return nullptr;
        return &block.gco_data[slot].attributes->records[position];
    }
    // (x, y) of the points made from the element, in slot order.
    std::vector<std::pair<double, double>> xy_of_type(int type, int element)
    {
        // Coordinates are collected for type 1 only; any other type gives an empty list even when
        // slots match. One grid element makes several entities with the same he_id, so the order
        // of the result is the order in which the grid wrote them.
        std::vector<std::pair<double, double>> out;
        for (int id = 0; id < block.num_ents; ++id) {
            const Gco_entity_header *h = block.gco_data[id].header;
            if (!h || h->entity_type != type || block.gco_data[id].he_id != element) continue;
            if (type == 1) {
                const auto *p = static_cast<const Gco_point *>(block.gco_data[id].entity);
                out.push_back({p->x, p->y});
            }
        }
        return out;
    }
};

std::string dt_text(const char *text, int length)
{
    // The text is built from the length the formatter returned, so the comparison also covers that
    // length and does not depend on a terminator.
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace

// The formatter is called in two steps: with 0 as its fifth argument it only gives the length,
// with 1 it also hands out an allocated text, which the caller frees. Both steps must agree on the
// length.
TEST_F(CatDrawingTables, DimensionValueTexts)
{
    struct Case {
        int kind;
        double value;
        int decimals, separator;
        std::string text;
    };
    // Character 239 stands between degrees and minutes. It is joined as a separate char because a
    // hex escape directly before the digits 05 would take them into itself.
    const std::string ten_five = std::string("10") + static_cast<char>(239) + "05'";
    // Kind 1 drops the sign and trailing zeros: 25.0 with 3 decimals gives 25, and 2.5 with none
    // gives 2, not 3. Separator code 2 gives a comma. In kind 4 a negative count selects minutes
    // (-2) or minutes and seconds (-3): 10 + 5/60 + 30/3600 becomes 10 degrees, 05 minutes, 30
    // seconds. Half a minute gives a single 0 for the minutes, while 5 minutes are padded to 05.
    const Case cases[] = {
        {1, 25.5, 2, 0, "25.5"}, {1, 25.0, 3, 0, "25"},   {1, -25.5, 2, 0, "25.5"},
        {1, 2.5, 0, 0, "2"},     {1, 1.25, 2, 2, "1,25"}, {4, 10.0 + 5.0 / 60.0, -2, 0, ten_five},
        {4, 10.0 + 5.0 / 60.0 + 30.0 / 3600.0, -3, 0, ten_five + "30\""},
        {4, 12.5, 1, 0, "12.5" + std::string(1, static_cast<char>(239))},
        {4, 0.0 + 0.5 / 60.0, -2, 0, "0" + std::string(1, static_cast<char>(239)) + "0'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        decimal_separator_code = c.separator;
        int length = -1, counted = -1;
        char *text = nullptr;
        ASSERT_EQ(format_dim_value(c.kind, c.value, c.decimals, 1, 0, &counted, &text), 0);
        ASSERT_EQ(format_dim_value(c.kind, c.value, c.decimals, 1, 1, &length, &text), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(counted, length);
        EXPECT_EQ(dt_text(text, length), c.text);
        std::free(text);
    }
    // The separator code is global state, so it is put back to 0 before the last call and for the
    // tests that follow.
    decimal_separator_code = 0;
    char *text = nullptr;
    int length = 0;
    // A countdown of 1 makes the next counted allocation fail. The call then returns -1 and must
    // leave text null, so that a caller has nothing to free.
    gco_alloc_fail_countdown = 1;
    EXPECT_EQ(format_dim_value(1, 25.5, 2, 1, 1, &length, &text), -1);
    gco_alloc_fail_countdown = 0;
    EXPECT_EQ(text, nullptr);
}

TEST_F(CatDrawingTables, LineTypesBecomeLineFonts)
{
    // Pairs of line type and font. The types 1 to 6 have a font of their own, 0 stays 0, and 9,
    // which has none, comes back negated as -9, so a caller can still tell which type it was.
    const int expected[][2] = {{1, 1}, {2, 5}, {3, 2}, {4, 7}, {5, 3}, {6, 8}, {9, -9}, {0, 0}};
    for (const auto &e : expected) EXPECT_EQ(map_catia_line_type(e[0]), e[1]) << e[0];
}

TEST_F(CatDrawingTables, TextJustificationCodes)
{
    // A first-form text on plane 1: justification code at byte 24.
    const int codes[][3] = {{4, 2, 2}, {9, 1, 1}, {0, 1, 1}, {8, 3, 3}, {5, 2, 3}};
    // c[0] is the code stored at byte 24, c[1] the expected iusth and c[2] the expected iustv.
    // Code 0 gives the same pair as code 9. Only code 5 has two different values, 2 and 3, so it
    // is the row that would show the two outputs exchanged.
    for (const auto &c : codes) {
        SCOPED_TRACE(c[0]);
        Cat_model_image m = cat_new_model("TEXT");
        const int plane = cat_add_background_plane(m, 1);
        Cat_subrecord record{2, Cat_bytes(32, 0)};
        cat_put_byte(record.data, 1, 1);
        cat_put_byte(record.data, 24, static_cast<unsigned>(c[0]));
        // The angle pi/2 as a single float: 90 degrees exactly, by the
        // single-precision pi.
        cat_put_be32(record.data, 16, 0x3FC90FDBu);
        const Cat_elem_ref text = cat_add_element(m, 99, 0, 0, {record});
        cat_set_index_number(m, text.index, 1);
        const int ws = cat_add_workspace(m, {{plane, text.index}});
        cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
        cat_set_master_workspace(m, ws);
        ASSERT_EQ(open_model(write_model("text.model", m)), 0);
        // These routines take their input by address as well, so even the constants 1 need named
        // variables.
        const int model = 1, one = 1;
        int ier = 0;
        cicbpl(&model, &one, &ier);
        ASSERT_EQ(ier, 0);
        int ityptx = 0, iboxed = 0, nstext = 0, ipar = 0, istand = 0, iustv = 0, iusth = 0;
        double position[2], angle = 0, xlinsp = 0;
        cirdtg(&model, &text.element, &ityptx, &iboxed, &nstext, &ipar, position, &angle, &istand, &xlinsp, &iustv,
               &iusth, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(nstext, 1);
        EXPECT_EQ(iusth, c[1]);
        EXPECT_EQ(iustv, c[2]);
        EXPECT_EQ(angle, 90.0);
        end_cat_read();
    }
}

TEST_F(CatDrawingTables, ViewMasksGrowWithTheBlock)
{
    // Two views of one draft written with a capacity of 100; the second
    // view's header is then made invisible.
    entmask[MASK_DRAFT] = 2;
    Cat_model_image m = cat_draft_lines_model(1, 2, 2);
    ASSERT_EQ(open_model(write_model("grow.model", m)), 0);
    // The capacity is fixed before the draft is read because the view masks are sized by it: each
    // view's mask is expected to state 100 bits although only three slots are filled.
    realloc_gco_data(&block, 100, 0, nullptr);
    ASSERT_EQ(block.nalloc, 100);
    const int model = 1, zero = 0;
    int draft = 0, end = 0, ier = 0, ndrawings = 0, *drawings = nullptr, n = 0;
    get_next_draft(&model, &zero, &draft, &end, &ier);
    ASSERT_EQ(ier, 0);
    // The draft fills slot 0 with the drawing and slots 1 and 2 with its views. The routine gets
    // the slot array and not the block, so the count it returns in n has to be stored in
    // block.num_ents by hand. It also hands back the list of drawings, which this test frees at
    // the end.
    ASSERT_EQ(RD_draft_CATIA(model, draft, block.gco_data, &n, block.nalloc, &ndrawings, &drawings), 0);
    block.num_ents = n;
    ASSERT_EQ(n, 3);
    ASSERT_EQ(ndrawings, 1);
    // The header's visible flag decides how new mask bits are filled. With view 1 left visible and
    // view 2 hidden, the same growth must give ones in the first mask and zeros in the second.
    block.gco_data[2].header->visible = 'n';
    for (int view : {1, 2}) ASSERT_EQ(attribute_of(view, ATTR_VIEW_VISIBILITY)->values[0].i, 100);

    // The list of drawings goes along so that the masks of their views grow with the block. Calls
    // in tests without drawings pass 0 and nullptr.
    realloc_gco_data(&block, 300, ndrawings, drawings);
    EXPECT_EQ(block.nalloc, 300);
    for (int view : {1, 2}) {
        SCOPED_TRACE(view);
        const Gco_attribute *a = attribute_of(view, ATTR_VIEW_VISIBILITY);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->values[0].i, 300);
        const unsigned char *mask = a->values[1].mask;
        // The 100 old bits take 13 bytes (0 to 12), and these are kept for both views, even the
        // hidden one. A mask of 300 bits has (300 + 8) / 8 = 38 bytes, so bytes 13 to 37 are the
        // new ones and follow the visible flag.
        for (int k = 0; k < 13; ++k) EXPECT_EQ(mask[k], 0xFF) << k;
        for (int k = 13; k < 38; ++k) EXPECT_EQ(mask[k], view == 1 ? 0xFF : 0x00) << k;
    }
    // A bit beyond a mask's size grows that mask before it is cleared, and
    // leaves the bit of entity nbits alone.
    clear_view_mask_bit(block.gco_data, 1, 310);
    const Gco_attribute *a = attribute_of(1, ATTR_VIEW_VISIBILITY);
    EXPECT_GE(a->values[0].i, 310);
    // Bits count from the high end of each byte. Bit 310 is in byte 38 under 0x80 >> 6 = 0x02, and
    // bit 300, checked next, is in byte 37 under 0x80 >> 4 = 0x08.
    EXPECT_EQ(a->values[1].mask[310 / 8] & (0x80 >> (310 % 8)), 0);
    EXPECT_NE(a->values[1].mask[300 / 8] & (0x80 >> (300 % 8)), 0);
    EXPECT_TRUE(contains(progress_text(), "Warning: View 1 VIEW ENT VIS BITMASK is too small\n")) << progress_text();
    std::free(drawings);
    end_cat_read();
}

TEST_F(CatDrawingTables, FacePassGrowsTheBlockAndColoursStandaloneFaces)
{
    Cat_model_image m = cat_new_model("FACES");
    const Cat_elem_ref square = cat_add_square_face(m, 0.0, "SQUARE.1");
    const Cat_elem_ref taken = cat_add_square_face(m, 5.0, "SQUARE.2");
    for (const Cat_elem_ref &f : {square, taken}) {
        cat_set_index_layer(m, f.index, 2);
        cat_set_index_graphics(m, f.index, 0x84, 0x05);
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {{square.index, taken.index}}));
    ASSERT_EQ(open_model(write_model("faces.model", m)), 0);
    // The table maps element numbers to block slots, with -1 for an element not yet read. Entry 0
    // is no element: it holds minus the last valid index, here -4095 for 4096 entries.
    std::vector<int> gco_ids(4096, -1);
    gco_ids[0] = -4095;
    // The second face was read as part of a volume.
    gco_ids[taken.element] = 7;
    realloc_gco_data(&block, 140, 0, nullptr);
    // The block claims 100 used slots out of 140, so the pass has to append from slot 100 on. The
    // room left is too small for its estimate, which is why the capacity is expected to reach at
    // least 300.
    block.num_ents = 100;
    ASSERT_EQ(read_fac_gco_block(1, gco_ids.data(), &block, 0, nullptr), 0) << progress_text();
    EXPECT_GE(block.nalloc, 300);
    const int body = gco_ids[square.element];
    ASSERT_GE(body, 100);
    ASSERT_EQ(block.gco_data[body].header->entity_type, GCO_OPEN_SOLID);
    // An entry that already names a slot marks its face as read. The pass must neither convert
    // that face again nor overwrite the 7.
    EXPECT_EQ(gco_ids[taken.element], 7);
    const auto *brep = static_cast<const Gco_brep *>(block.gco_data[body].entity);
    ASSERT_EQ(brep->nfaces[0], 1);
    // Body and face carry the face element's colour.
    const int rgb = colour_as_rgb(1, 6);
    for (int id : {body, brep->faceid[0]}) {
        SCOPED_TRACE(id);
        const Gco_attribute *colour = attribute_of(id, ATTR_COLOUR);
        ASSERT_NE(colour, nullptr);
        ASSERT_EQ(colour->count, 2);
        EXPECT_EQ(colour->values[0].i, 100);
        EXPECT_EQ(colour->values[1].i, rgb);
    }
    // Only one face was read.
    int bodies = 0;
    // The slots below 100 were never filled by this test, so each header is tested before its type
    // is read.
    for (int id = 0; id < block.num_ents; ++id)
        bodies += block.gco_data[id].header && block.gco_data[id].header->entity_type == GCO_OPEN_SOLID;
    EXPECT_EQ(bodies, 1);
    end_cat_read();
}

TEST_F(CatDrawingTables, PointAndLineGridsOnPlaneZero)
{
    // The plane table starts with plane 0's identity; a grid lies on plane 0
    // and is read from its data array as the traversal hands it over.
    const std::vector<double> reals{0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    // 85 is the point grid and 92 the line grid. Both use the same default definition, so the
    // expected points and lines below describe one grid of three by two nodes.
    for (int raw : {85, 92}) {
        SCOPED_TRACE(raw);
        free_block();
        Cat_model_image m = cat_new_model("GRIDS");
        const Cat_elem_ref grid = cat_add_grid(m, raw, Cat_grid_def{}, 1);
        const int ws = cat_add_workspace(m, {{grid.index}});
        cat_set_workspace_data(m, ws, "", reals);
        cat_set_master_workspace(m, ws);
        ASSERT_EQ(open_model(write_model("grid.model", m)), 0);
        int type = 0, subtype = 0, lmat = 0, layer = 0, show = 0, colour = 0, cdef = 0;
        ASSERT_EQ(entity_info(1, grid.element, &type, &subtype, &lmat, &layer, &show, &colour, &cdef), 0);
        EXPECT_EQ(lmat, raw == 85 ? 8 : 7);
        // The array is passed by address together with its capacity, so it comes from malloc and
        // is released with free. Eight entries cover the larger of the two lmat values, 8 for
        // points and 7 for lines.
        int capacity = 8;
        double *xmat = static_cast<double *>(std::malloc(sizeof(double) * 8));
        ASSERT_EQ(util_dr_data(1, grid.element, lmat, &xmat, &capacity), 0);
        // Four slots are fewer than the six points or five lines to come, so both routines have to
        // grow the block while they write.
        realloc_gco_data(&block, 4, 0, nullptr);
        const int r = raw == 85 ? dr_cat_dpg(1, grid.element, lmat, xmat, layer, &block, 0, nullptr)
                                : dr_cat_dlg(1, grid.element, lmat, xmat, layer, &block, 0, nullptr);
        // The array is freed and the read ended before the result is asserted, because a failing
        // ASSERT leaves the test at once.
        std::free(xmat);
        end_cat_read();
        ASSERT_EQ(r, 0) << progress_text();
        for (int id = 0; id < block.num_ents; ++id) {
            const Gco_entity_header *h = block.gco_data[id].header;
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->realm, 'v');
            EXPECT_EQ(h->realm_id, 0);
            EXPECT_EQ(h->layer_number, 1);
            // All entities of a grid carry the number of the one element they came from, which is
            // what lets xy_of_type gather them.
            EXPECT_EQ(block.gco_data[id].he_id, grid.element);
        }
        if (raw == 85) {
            // The second direction runs fastest: both nodes at x = 0 come first, then those at x =
            // 1 and x = 2. The comparison is by position, so a change in this order fails too.
            const std::vector<std::pair<double, double>> want{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
            const auto got = xy_of_type(1, grid.element);
            ASSERT_EQ(got.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k) {
                EXPECT_NEAR(got[k].first, want[k].first, 1e-12) << k;
                EXPECT_NEAR(got[k].second, want[k].second, 1e-12) << k;
            }
        } else {
            // Three lines of length 1 along the second direction, then two of
            // length 2 along the first.
            std::vector<std::array<double, 4>> lines;
            for (int id = 0; id < block.num_ents; ++id) {
                ASSERT_EQ(block.gco_data[id].header->entity_type, 3);
                double ends[2][3];
                // Parameters 0 and 1 are the two ends of each line, so the direction in which a
                // line was written is compared as well as its place.
                const double t[2] = {0.0, 1.0};
                ASSERT_EQ(eval_curve_points(block.gco_data, id, 2, t, 1, &ends[0][0]), 0);
                lines.push_back({ends[0][0], ends[0][1], ends[1][0], ends[1][1]});
            }
            const std::vector<std::array<double, 4>> want{
                {0, 0, 0, 1}, {1, 0, 1, 1}, {2, 0, 2, 1}, {0, 0, 2, 0}, {0, 1, 2, 1}};
            ASSERT_EQ(lines.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k)
                for (int c = 0; c < 4; ++c) EXPECT_NEAR(lines[k][c], want[k][c], 1e-12) << k << " " << c;
        }
    }
}

TEST_F(CatDrawingTables, LineGridsFitTheBlock)
{
    // Counts (0, 0, 0, 1): U = 0, V = 1, three lines where the grid's nodes
    // would be two; counts (0, 0, -1, 1): no lines either way.
    struct Case {
        int counts[4];
        int lines;
    };
    // With U = 0 and V = 1 there are U + 1 = 1 line one way and V + 1 = 2 the other, so 3, against
    // 1 * 2 = 2 nodes. With U = -1 the same sum would still give 2 lines, but a grid without nodes
    // must make none.
    const Case cases[] = {{{0, 0, 0, 1}, 3}, {{0, 0, -1, 1}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        free_block();
        Cat_model_image m = cat_new_model("LINE GRID");
        Cat_grid_def def;
        std::copy(c.counts, c.counts + 4, def.counts);
        const Cat_elem_ref grid = cat_add_grid(m, 92, def, 1);
        const int ws = cat_add_workspace(m, {{grid.index}});
        cat_set_workspace_data(m, ws, "", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0});
        cat_set_master_workspace(m, ws);
        ASSERT_EQ(open_model(write_model("line_grid.model", m)), 0);
        int capacity = 8;
        double *xmat = static_cast<double *>(std::malloc(sizeof(double) * 8));
        ASSERT_EQ(util_dr_data(1, grid.element, 7, &xmat, &capacity), 0);
        realloc_gco_data(&block, 4, 0, nullptr);
        // Two free slots match the two nodes of the first case but not its three lines. Room
        // reserved by nodes would be one slot short, which is what the comparison of num_ents with
        // nalloc below guards against.
        block.num_ents = 2;   // two free slots
        for (int id = 0; id < 2; ++id) {
            block.gco_data[id].header = create_entity_header(600, 1, 0, 'm', 'y', 'y', 'n');
            block.gco_data[id].entity = create_point_xyz(0, 0, 0);
        }
        const int r = dr_cat_dlg(1, grid.element, 7, xmat, 1, &block, 0, nullptr);
        std::free(xmat);
        end_cat_read();
        EXPECT_EQ(r, 0) << progress_text();
        EXPECT_EQ(block.num_ents, 2 + c.lines);
        EXPECT_LE(block.num_ents, block.nalloc);
    }
}

TEST_F(CatDrawingTables, FontTableFromBuiltInsAndAFile)
{
    // Room for eight characters and the terminator. The second argument of get_graphism_font is
    // the width wanted and also selects the name: for font 60, width 8 gives MYFONT01 and width 4
    // gives MYF1.
    char text[9] = {};
    int kind = 0;
    float f1 = 0, f2 = 0, f3 = 0;
    // The table and the record of reported fonts outlive a single call, so both are cleared first.
    // The next request then loads the table again and reports its fonts afresh.
    free_font_table();
    reset_font_reports();
    get_graphism_font(5, 4, text, &kind, &f1, &f2, &f3);
    EXPECT_STREQ(text, "DSIT");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(f1, 1.0f);
    // The same request again must find the font without a second report line; the search from
    // first + 1 below checks that.
    get_graphism_font(5, 4, text, &kind, &f1, &f2, &f3);
    const std::string builtins = progress_text();
    EXPECT_TRUE(contains(builtins, "Info: Using default font infomation\n")) << builtins;
    const std::string line = "Info: Requested default graphism id 5 CHR_DSIT DSIT id 1\n";
    const size_t first = builtins.find(line);
    ASSERT_NE(first, std::string::npos) << builtins;
    EXPECT_EQ(builtins.find(line, first + 1), std::string::npos) << builtins;

    // A file line numbered 60 is added after the built-ins and found by
    // search; a number beyond every entry reads the first entry, never
    // outside the table.
    const std::string path = std::string(KS_SOURCE_DIR) + "/tests/catia4/read/data/ks_fonts.txt";
    // The path is copied with strdup because the option is released with free further down. The
    // table is then dropped, since a table already loaded would not take in the file.
    translator_options.catia_fonts = strdup(path.c_str());
    free_font_table();
    get_graphism_font(60, 8, text, &kind, &f1, &f2, &f3);
    EXPECT_STREQ(text, "MYFONT01");
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(f3, 1.0f);
    get_graphism_font(60, 4, text, &kind, &f1, &f2, &f3);
    EXPECT_STREQ(text, "MYF1");
    // The file also has a line for font 1, which replaces the built-in one. The trailing blank
    // belongs to the eight-character name.
    get_graphism_font(1, 8, text, &kind, &f1, &f2, &f3);
    EXPECT_STREQ(text, "MYFIRST ");
    get_graphism_font(999, 8, text, &kind, &f1, &f2, &f3);
    EXPECT_STREQ(text, "MYFIRST ");
    const std::string loaded = progress_text();
    EXPECT_TRUE(contains(loaded, "Adding user font\n")) << loaded;
    EXPECT_TRUE(contains(loaded, "Replacing default font\n")) << loaded;
    EXPECT_TRUE(contains(loaded, "Info: Requested user graphism 60 MYFONT01 MYF1\n")) << loaded;
    EXPECT_TRUE(contains(loaded, "Info: Requested unknown graphism id 999\n")) << loaded;
    // The record that is no font record ends the loading with a warning.
    EXPECT_TRUE(contains(loaded, "is not a font record, reading stopped\n")) << loaded;
    free_font_table();
    std::free(translator_options.catia_fonts);
    translator_options.catia_fonts = nullptr;

    // With the file as the only source and no file, the table is empty: a
    // request gives the unknown line and empty texts.
    {
        Scoped_cat_env file_only("KS_QRN_FONTS", "1");
        free_font_table();
        // Text and kind start with values the call must not leave behind, so the empty string and
        // the 0 show that it wrote both even though the table has no entry.
        std::strcpy(text, "XXXXXXXX");
        kind = 9;
        get_graphism_font(3, 8, text, &kind, &f1, &f2, &f3);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(kind, 0);
        EXPECT_TRUE(contains(progress_text(), "Info: Requested unknown graphism id 3\n")) << progress_text();
    }
    reset_font_reports();
}

// Storage that cannot be had is reported, the line in question dropped and
// the table kept usable: the allocations are, in turn, the table of the
// built-ins, the record replacing font 1 and the growth for font 60.
TEST_F(CatDrawingTables, FontTableReportsStorageItCannotHave)
{
    const std::string path = std::string(KS_SOURCE_DIR) + "/tests/catia4/read/data/ks_fonts.txt";
    translator_options.catia_fonts = strdup(path.c_str());
    struct Case {
        long countdown;
        const char *message;
        const char *font_1, *font_60;
    };
    // A failure at 1 loses the built-ins, so font 1 reads empty while the file's font 60 is still
    // added. At 2 the replacement fails and the built-in CHR_DSUS stays. At 5 and 6 font 60 cannot
    // be added, so asking for it falls back to the first entry, by then MYFIRST.
    const Case cases[] = {
        {1, "Error: no memory for the font table\n", "", "MYFONT01"},
        {2, "Warning: Failed to replace default font\n", "CHR_DSUS", "MYFONT01"},
        {5, "Warning: Failed to add user fonts\n", "MYFIRST ", "MYFIRST "},
        {6, "Warning: Failed to add user font\n", "MYFIRST ", "MYFIRST "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.countdown);
        reset_font_reports();
        // The progress text keeps growing from pass to pass, so only the part written after this
        // point is searched. Otherwise a message from an earlier case could satisfy a later one.
        const size_t from = progress_text().size();
        char text[9] = {};
        int kind = 0;
        float f1 = 0, f2 = 0, f3 = 0;
        gco_alloc_fail_countdown = c.countdown;
        get_graphism_font(1, 8, text, &kind, &f1, &f2, &f3);
        // A countdown of 0 shows that the failure was really reached during the first request.
        // Without this check a case could pass with no allocation having failed.
        EXPECT_EQ(gco_alloc_fail_countdown, 0);
        gco_alloc_fail_countdown = 0;
        EXPECT_STREQ(text, c.font_1);
        get_graphism_font(60, 8, text, &kind, &f1, &f2, &f3);
        EXPECT_STREQ(text, c.font_60);
        const std::string out = progress_text().substr(from);
        EXPECT_TRUE(contains(out, c.message)) << out;
    }
    std::free(translator_options.catia_fonts);
    translator_options.catia_fonts = nullptr;

    // The record of the fonts used is all that a failure there costs.
    reset_font_reports();
    int kind = 0;
    double height = 0, width = 0, third = 0;
    EXPECT_EQ(get_font_info("CHR_DSIT", 1, &kind, &height, &width, &third), 5);
    gco_alloc_fail_countdown = 1;
    // The font is still found and its index 3 returned although the note of its use could not be
    // stored.
    EXPECT_EQ(get_font_info("CHR_DSFC", 7, &kind, &height, &width, &third), 3);
    gco_alloc_fail_countdown = 0;
    EXPECT_TRUE(contains(progress_text(), "Error: no memory to record the use of font 7\n")) << progress_text();
    reset_font_reports();
}

TEST_F(CatDrawingTables, ColourVisualisationByLayerAndElementType)
{
    Cat_model_image m = cat_new_model("COLOURS");
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    cat_set_index_layer(m, point.index, 12);
    // Each pair is a key and a colour counted from 0. Key 12 is the layer, so its 4 is reported as
    // colour 5; key 272 answers element type 317, whose 6 comes back as 7. A type without an
    // entry, such as 200 below, gives 0.
    cat_add_misc1(m, {cat_misc1_colour_subrecord({{12, 4}, {272, 6}})});
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index}}));
    ASSERT_EQ(open_model(write_model("colours.model", m)), 0);
    reset_visualisation_mode();
    free_colour_cache();
    free_misc1_table();
    // The option picks the source of the colour: in these tests 1 is the set, 2 the layer, 3 the
    // element type and 4 the view.
    translator_options.cvm = 2;
    EXPECT_EQ(get_visualisation_colour(1, point.element, 1), 5);
    EXPECT_EQ(get_visualisation_colour(1, point.element, 1), 5);
    const std::string text = progress_text();
    const std::string line = "Info: Layer  12 has colour index   5\n";
    // This has to be an ASSERT: if the line were missing, npos + 1 would wrap to 0 and the next
    // search would start from the beginning and pass for the wrong reason.
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;

    // The mode and the colours found under it are both remembered, so both are dropped before the
    // option changes. The colour table of the model stays, as the model is the same.
    reset_visualisation_mode();
    free_colour_cache();
    translator_options.cvm = 3;
    EXPECT_EQ(get_visualisation_colour(1, point.element, 317), 7);
    EXPECT_EQ(get_visualisation_colour(1, point.element, 200), 0);

    // A cache that cannot grow costs a message, not the colour.
    free_colour_cache();
    gco_alloc_fail_countdown = 1;
    EXPECT_EQ(get_visualisation_colour(1, point.element, 317), 7);
    EXPECT_EQ(gco_alloc_fail_countdown, 0);
    gco_alloc_fail_countdown = 0;
    EXPECT_TRUE(contains(progress_text(), "Error: no memory for the colour cache\n")) << progress_text();
    EXPECT_EQ(get_visualisation_colour(1, point.element, 317), 7);
    translator_options.cvm = 0;
    reset_visualisation_mode();
    free_colour_cache();
    free_misc1_table();
    end_cat_read();
}

// Through a whole read: an element without a colour of its own is given
// the colour of its layer in Layer mode, the same colour as an element that
// names that colour index itself.
TEST_F(CatDrawingTables, ElementWithoutColourTakesItsLayerColourWhenRead)
{
    Cat_model_image m = cat_new_model("COLOURS");
    Cat_elem_ref points[3];
    for (int k = 0; k < 3; ++k) points[k] = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1.0 * k, 2, 3}, 0)});
    // The high bit of the graphics byte tells whether the element has a colour: 0x06 lacks it and
    // 0x86 has it. Without that bit the 0 that follows is not read as colour index 0.
    cat_set_index_graphics(m, points[0].index, 0x06, 0);      // no colour, layer 12
    cat_set_index_layer(m, points[0].index, 12);
    cat_set_index_graphics(m, points[1].index, 0x86, 4);      // colour index 4 given
    cat_set_index_graphics(m, points[2].index, 0x06, 0);      // no colour, layer 0
    cat_add_misc1(m, {cat_misc1_colour_subrecord({{12, 4}})});
    cat_set_master_workspace(m, cat_add_workspace(m, {{points[0].index, points[1].index, points[2].index}}));
    translator_options.cvm = 2;
    reset_visualisation_mode();
    ASSERT_EQ(read_model(write_model("colours.model", m)), 0);
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        int id = -1;
        for (int i = 0; i < block.num_ents; ++i)
            if (block.gco_data[i].he_id == points[k].element) id = i;
        ASSERT_GE(id, 0);
        const Gco_attribute *colour = attribute_of(id, 1002);
        ASSERT_NE(colour, nullptr);
        // The second value is the resulting colour. Comparing points 0 and 1 avoids a fixed colour
        // number in the test, and point 2, whose layer 0 has no entry, shows that the layer colour
        // is not given to everything.
        rgb[k] = colour->values[1].i;
    }
    EXPECT_EQ(rgb[0], rgb[1]);
    EXPECT_NE(rgb[2], rgb[1]);
    EXPECT_TRUE(contains(progress_text(), "Info: Layer  12 has colour index   5\n")) << progress_text();
    translator_options.cvm = 0;
    reset_visualisation_mode();
}

// Set mode takes byte 13 of the owning set's INDEX record. View mode takes
// that of the view linked to a drafting element's set, or, for any other
// element and when no view is linked (as here), of the first INDEX record;
// a backplane cache that cannot grow costs a message, not the colour.
TEST_F(CatDrawingTables, ColourVisualisationBySetAndView)
{
    Cat_model_image m = cat_new_model("SETS");
    const int plane = cat_add_background_plane(m, 1);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    const Cat_elem_ref line = cat_add_draw_line(m, 1, 0, 1, 0, 0, 1);
    // Two sets: the first holds the plane and the draw line, the second the point. cat_ring_starts
    // returns their INDEX records in the same order, so rings[1] is the set that owns the point.
    const int ws = cat_add_workspace(m, {{plane, line.index}, {point.index}});
    cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
    cat_add_draft(m, "S", ws, {Cat_view_def{}});
    const std::vector<int> rings = cat_ring_starts(m, ws);
    ASSERT_EQ(rings.size(), 2u);
    cat_add_data_record(m, rings[1], {cat_ident_subrecord(m, "SET1")});
    // The 9 written here is expected back unchanged in Set mode, unlike the entries of the layer
    // table, which come back one higher.
    cat_set_index_graphics(m, rings[1], 0x86, 9);
    cat_set_master_workspace(m, ws);
    ASSERT_EQ(open_model(write_model("sets.model", m)), 0);
    int first = 0;
    // The expected colour for View mode is read from the model itself, at byte 13 of the first
    // INDEX record, so the test does not depend on what the builder puts there.
    ASSERT_EQ(read_block_byte(CAT_BLOCK_INDEX, 13, &first), 0);
    struct Case {
        int cvm, element, type, colour;
    };
    const Case cases[] = {
        {1, point.element, 1, 9},
        {4, line.element, 81, first},
        {4, point.element, 1, first},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cvm) + " " + std::to_string(c.type));
        // Mode, colours and backplane views are each remembered between calls. All three are
        // dropped so that no case is answered from the one before.
        reset_visualisation_mode();
        free_colour_cache();
        free_backplane_views();
        translator_options.cvm = c.cvm;
        EXPECT_EQ(get_visualisation_colour(1, c.element, c.type), c.colour);
    }
    free_colour_cache();
    free_backplane_views();
    // The caches are empty again and the option still holds 4 from the last case, so the backplane
    // cache is the first thing to need storage.
    gco_alloc_fail_countdown = 1;
    EXPECT_EQ(get_visualisation_colour(1, line.element, 81), first);
    gco_alloc_fail_countdown = 0;
    EXPECT_TRUE(contains(progress_text(), "Error: no memory for the backplane view cache\n")) << progress_text();
    translator_options.cvm = 0;
    reset_visualisation_mode();
    free_colour_cache();
    free_backplane_views();
    end_cat_read();
}

// The set pass names the entities of every named set's members; the
// master set and sets without a name give no name, and an element outside
// the sets keeps none.
TEST_F(CatDrawingTables, MembersOfNamedSetsCarryTheSetName)
{
    Cat_model_image m = cat_new_model("SETS");
    Cat_elem_ref points[4];
    for (int k = 0; k < 4; ++k) {
        points[k] = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1.0 * k, 2, 3}, 0)});
        cat_set_index_graphics(m, points[k].index, 0x86, 0);
    }
    // Four sets: one without a name, the two that get names below, and an empty one. Only the
    // second, with points 1 and 2, has a name that counts.
    const int ws = cat_add_workspace(m, {{points[0].index}, {points[1].index, points[2].index}, {points[3].index}, {}});
    const std::vector<int> rings = cat_ring_starts(m, ws);
    ASSERT_EQ(rings.size(), 4u);
    cat_add_data_record(m, rings[1], {cat_ident_subrecord(m, "BOLTS")});
    cat_add_data_record(m, rings[2], {cat_ident_subrecord(m, "*MASTER")});
    cat_set_master_workspace(m, ws);
    // The set pass runs only on request. The option is put back right after the read so that it
    // does not carry over into other tests.
    translator_options.set_read = 1;
    ASSERT_EQ(read_model(write_model("sets.model", m)), 0);
    translator_options.set_read = 0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        int id = -1;
        for (int i = 0; i < block.num_ents; ++i)
            if (block.gco_data[i].he_id == points[k].element) id = i;
        ASSERT_GE(id, 0);
        const Gco_attribute *set = attribute_of(id, 11001);
        if (k == 1 || k == 2) {
            ASSERT_NE(set, nullptr);
            EXPECT_STREQ(set->values[0].t, "BOLTS");
        } else {
            EXPECT_EQ(set, nullptr);
        }
    }
}

// The first name wins: a second call returns -2, leaves the text alone and adds no further record.
// An entity met through a later set therefore keeps the name it already has.
TEST_F(CatDrawingTables, AnEntityKeepsItsFirstSetName)
{
    realloc_gco_data(&block, 2, 0, nullptr);
    block.gco_data[0].header = create_entity_header(600, 1, 0, 'm', 'y', 'y', 'n');
    block.num_ents = 1;
    EXPECT_EQ(add_set_attribute(block.gco_data, 0, "FIRST"), 0);
    EXPECT_EQ(add_set_attribute(block.gco_data, 0, "SECOND"), -2);
    const Gco_attribute *set = attribute_of(0, 11001);
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->name, "SET");
    EXPECT_STREQ(set->values[0].t, "FIRST");
    EXPECT_EQ(block.gco_data[0].attributes->count, 1);
}

namespace {

// A linear dimension record of one value 10 (1 decimal) at position 5,
// with the tolerance byte and the tolerances given.
std::vector<unsigned char> dt_linear_record(int tolerance_byte, double upper, double lower)
{
    // Sixteen big-endian words of 4 bytes. Byte 5 is the number of values and byte 31 selects how
    // tolerances are written; position, value, upper and lower tolerance are words 10, 12, 14 and
    // 15, so the last one ends exactly at byte 63.
    std::vector<unsigned char> r(64, 0);
    r[5] = 1;
    r[7] = 1;
    r[31] = static_cast<unsigned char>(tolerance_byte);
    auto put = [&](int word, double v) {
        const float f = static_cast<float>(v);
        uint32_t bits = 0;
        // memcpy takes the bits of the float without breaking the aliasing rules. The loop then
        // stores the highest byte first on any host: 5.0 is 0x40A00000, so word 10 becomes 40 A0
        // 00 00 at bytes 40 to 43.
        std::memcpy(&bits, &f, 4);
        for (int k = 0; k < 4; ++k) r[4 * word + k] = static_cast<unsigned char>(bits >> (24 - 8 * k));
    };
    put(10, 5.0);
    put(12, 10.0);
    put(14, upper);
    put(15, lower);
    return r;
}

}  // namespace

TEST_F(CatDrawingTables, DimensionTextItemsAndTheirOrder)
{
    struct Case {
        const char *name;
        int tolerance_byte;
        double upper, lower;
        std::vector<std::string> items;
        std::vector<int> codes;
    };
    const std::string pm(1, static_cast<char>(240));
    // Tolerances of equal size share one text behind the sign 240, both with code 4. Unequal ones
    // give an upper text (code 2) and a lower one (code 3). With tolerance byte 2 the limits
    // themselves are written: 10 + 0.2 = 10.2 and 10 - 0.1 = 9.9. A leading blank takes the place
    // of a sign.
    const Case cases[] = {
        {"plus/minus", 1, 0.1, -0.1, {"10", pm, " 0.1"}, {1, 4, 4}},
        {"upper and lower", 1, 0.2, -0.1, {"10", "+0.2", "-0.1"}, {1, 2, 3}},
        {"limits", 2, 0.2, -0.1, {"10", " 10.2", " 9.9"}, {1, 2, 3}},
        {"none", 0, 0, 0, {"10"}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> r = dt_linear_record(c.tolerance_byte, c.upper, c.lower);
        const Dim_bytes bytes{r.data(), static_cast<long long>(r.size())};
        Dim_text_items items;
        ASSERT_EQ(dim_record_texts(1, 0, 0, 1, bytes, &items), 0);
        ASSERT_EQ(items.lengths.size(), c.items.size());
        ASSERT_EQ(items.codes.size(), c.items.size());
        // The texts are joined without separators, so a running offset and the lengths are the
        // only way to cut them apart again.
        size_t at = 0;
        for (size_t k = 0; k < c.items.size(); ++k) {
            EXPECT_EQ(items.chars.substr(at, static_cast<size_t>(items.lengths[k])), c.items[k]) << k;
            EXPECT_EQ(items.codes[k], c.codes[k]) << k;
            at += static_cast<size_t>(items.lengths[k]);
        }
        ASSERT_FALSE(items.positions.empty());
        EXPECT_FLOAT_EQ(items.positions[0], 5.0f);
        // Counting alone gives the same lengths.
        Dim_text_items only;
        ASSERT_EQ(dim_record_texts(1, 0, 0, 0, bytes, &only), 0);
        EXPECT_EQ(only.lengths, items.lengths);
        // A value text that cannot be allocated fails the whole list.
        gco_alloc_fail_countdown = 1;
        // The list passed in still holds the lengths from the counting call, so finding it empty
        // afterwards shows that a failure clears old content as well.
        EXPECT_EQ(dim_record_texts(1, 0, 0, 1, bytes, &only), -1);
        EXPECT_EQ(gco_alloc_fail_countdown, 0);
        gco_alloc_fail_countdown = 0;
        EXPECT_TRUE(only.lengths.empty());
        EXPECT_TRUE(only.chars.empty());
    }
    // A radius text followed by its mark is put behind it.
    Dim_text_items radius;
    // The lengths cut the string into " 5.5", "R" and "10". Code 51 marks the middle piece, and
    // the three end up in reverse order. Code 1 stays with whatever comes first, now "10", and the
    // pieces behind it get -9. Characters, lengths and codes must move together.
    radius.lengths = {4, 1, 2};
    radius.codes = {1, 51, -9};
    radius.chars = " 5.5R10";
    reorder_dim_texts(5, &radius);
    EXPECT_EQ(radius.chars, "10R 5.5");
    EXPECT_EQ(radius.lengths, (std::vector<int>{2, 1, 4}));
    EXPECT_EQ(radius.codes, (std::vector<int>{1, -9, -9}));
}

TEST_F(CatDrawingTables, DimensionCountsByKind)
{
    // Linear dual dimensions of two values: terminators once per pair.
    struct Case {
        int subtype, byte4, byte6;
        int kind, nbsmb, nbldl, result;
    };
    // For two values, 201 in byte 6 gives 2 symbols and 0 gives 4. Result -2 is a kind that is
    // recognised but not counted, and -3 an unknown subtype with kind 0. The -1 entries in those
    // rows are placeholders: the counts are compared only when the result is 0.
    const Case cases[] = {
        {16, 0, 201, 1, 2, 1, 0}, {16, 0, 0, 1, 4, 1, 0}, {65, 0, 0, 4, 4, 0, 0},
        {82, 1, 0, 5, 2, 2, 0},   {86, 0, 0, 5, 1, 2, 0}, {33, 0, 0, 2, -1, -1, -2},
        {50, 0, 0, 3, -1, -1, -2}, {112, 0, 0, 7, -1, -1, -2}, {20, 0, 0, 0, -1, -1, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.subtype) + " " + std::to_string(c.byte6));
        Cat_model_image m = cat_new_model("DIMS");
        // Room for the values of every kind.
        Cat_subrecord record{2, Cat_bytes(96, 0)};
        cat_put_byte(record.data, 4, static_cast<unsigned>(c.byte4));
        cat_put_byte(record.data, 5, 2);
        cat_put_byte(record.data, 6, static_cast<unsigned>(c.byte6));
        const Cat_elem_ref dim = cat_add_element(m, 91, c.subtype, 0, {record});
        cat_add_misc1(m, {Cat_subrecord{2, Cat_bytes(496, 0)}});
        cat_set_master_workspace(m, cat_add_workspace(m, {{dim.index}}));
        ASSERT_EQ(open_model(write_model("dims.model", m)), 0);
        const int address = get_elem_data_addr(dim.element);
        // The size is given in units of 8 bytes, so the buffer is eight times as many bytes. It
        // must be sized before the read, which gets only the bare pointer.
        std::vector<unsigned char> bytes(8 * static_cast<size_t>(dim_subrecord_size(address)));
        ASSERT_EQ(read_dim_subrecord(address, bytes.data()), 0);
        Dim_counts counts{};
        EXPECT_EQ(dim_record_counts(dim.element, Dim_bytes{bytes.data(), static_cast<long long>(bytes.size())}, &counts),
                  c.result);
        EXPECT_EQ(counts.kind, c.kind);
        if (c.result == 0) {
            EXPECT_EQ(counts.n, 2);
            EXPECT_EQ(counts.nbsmb, c.nbsmb);
            EXPECT_EQ(counts.nbldl, c.nbldl);
            EXPECT_EQ(counts.symbol_kind, 1);
        }
        // The check works both ways: the message must appear for subtype 20 and for no other. As
        // the progress text accumulates, the row for 20 has to stay the last one, or later rows
        // would find its message.
        EXPECT_EQ(contains(progress_text(), "Error: Dimension has unknown secondary type of 20\n"), c.subtype == 20);
        end_cat_read();
    }
}

TEST_F(CatDrawingTables, DraftOfMoreThanAHundredViewsKeepsTheFirstHundred)
{
    // This class has no SetUp of its own to set the draft mask, as CatDrafts does, so each test
    // that wants drawings sets it.
    entmask[MASK_DRAFT] = 2;
    Cat_model_image m = cat_new_model("MANY VIEWS");
    const int plane = cat_add_background_plane(m, 1);
    const int ws = cat_add_workspace(m, {{plane}});
    cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
    // One view more than the limit of 100. The extra one costs a warning only: the read still
    // returns 0 and the drawing is kept with the first hundred.
    std::vector<Cat_view_def> views(101);
    for (size_t k = 0; k < views.size(); ++k) views[k].ident = std::string("V").append(std::to_string(k + 1));
    cat_add_draft(m, "CROWDED", ws, views);
    cat_set_master_workspace(m, ws);
    ASSERT_EQ(read_model(write_model("crowded.model", m)), 0) << progress_text();
    EXPECT_EQ(count_type(14), 1);
    EXPECT_EQ(count_type(15), 100);
    EXPECT_TRUE(contains(progress_text(), "Warning: Draft CROWDED has more than 100 views")) << progress_text();
}

TEST_F(CatDrawingTables, DraftWithAnUnreadableViewLeavesNothing)
{
    // BAD's second view has no view record: the draft fails after its
    // drawing and first view were written, and neither stays; GOOD is read.
    entmask[MASK_DRAFT] = 2;
    Cat_model_image m = cat_new_model("BAD VIEW");
    const int plane = cat_add_background_plane(m, 1);
    const Cat_elem_ref line = cat_add_draw_line(m, 1, 0, 1, 5, 0, 10, 3, 4);
    const int ws = cat_add_workspace(m, {{plane, line.index}});
    cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
    std::vector<Cat_elem_ref> views;
    const Cat_elem_ref bad = cat_add_draft(m, "BAD", ws, {Cat_view_def{}}, 33, &views);
    // The element has an identifier sub-record and nothing else, so it can be reached as a view,
    // but reading its view data fails.
    const Cat_elem_ref broken = cat_add_element(m, 30, 0, 1, {cat_ident_subrecord(m, "BROKEN")});
    cat_set_link(m, broken.index, 1, ws, 80);
    cat_set_index_number(m, broken.index, 1);
    // The broken view is spliced into the ring behind the good one: first view, broken view, back
    // to the draft. The order matters, because the failure has to come after the drawing and a
    // view have already been written.
    cat_set_ring_next(m, views[0].index, broken.index);
    cat_set_ring_next(m, broken.index, bad.index);
    cat_add_draft(m, "GOOD", ws, {Cat_view_def{}});
    cat_set_master_workspace(m, ws);
    ASSERT_EQ(read_model(write_model("bad_view.model", m)), 0) << progress_text();
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Info: Draft BAD will be read\n")) << text;
    EXPECT_TRUE(contains(text, "Error: reading view information\n")) << text;
    EXPECT_EQ(count_type(14), 1);
    // GOOD has one view. A count of 2 would mean that the first view of BAD was left in the block.
    EXPECT_EQ(count_type(15), 1);
    for (int id = 0; id < block.num_ents; ++id)
        if (block.gco_data[id].header && block.gco_data[id].header->entity_type == 14) {
            EXPECT_STREQ(static_cast<const Gco_drawing *>(block.gco_data[id].entity)->name, "GOOD");
        }
    // The line lies on plane 1, which the view of GOOD also uses, so it is still read although BAD
    // was given up.
    EXPECT_EQ(count_type(3), 1);
}
