// Drafts, views, background planes and view masks: builder models read into
// a GCO block in-process, and the routines under them on small hand-made
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_drawings.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_drawing_builder.h"

namespace {

constexpr double PI = 3.141592653589793;

class CatDrafts : public Cat_read_fixture {
protected:
    void SetUp() override
    {
        Cat_read_fixture::SetUp();
        entmask[MASK_DRAFT] = 2;
    }
    int find_type(int type, int nth = 0) const
    {
        for (int id = 0; id < block.num_ents; ++id)
            if (block.gco_data[id].header && block.gco_data[id].header->entity_type == type && nth-- == 0) return id;
        return -1;
    }
    const Gco_attribute *mask_of(int slot) const
    {
        int position = 0;
        if (find_attribute(block.gco_data, slot, ATTR_VIEW_VISIBILITY, &position) != 0) return nullptr;
        return &block.gco_data[slot].attributes->records[position];
    }
};

TEST_F(CatDrafts, DraftBecomesDrawingAndViewWithItsTransformAndMask)
{
    for (int mvs : {0, 1}) {
        for (int ishow : {1, 0}) {
            SCOPED_TRACE(std::to_string(mvs) + " " + std::to_string(ishow));
            free_block();
            reset_cat_read_state();
            init_masks("");
            entmask[MASK_DRAFT] = 2;
            ASSERT_EQ(read_model(write_model("draft.model", cat_draft_model(mvs, ishow))), 0);
            const std::string progress = progress_text();
            EXPECT_NE(progress.find("Info: Draft SHEET1 will be read"), std::string::npos) << progress;
            const int d = find_type(14), v = find_type(15);
            ASSERT_GE(d, 0);
            ASSERT_EQ(v, d + 1);
            const Gco_drawing *drawing = static_cast<const Gco_drawing *>(block.gco_data[d].entity);
            EXPECT_EQ(drawing->number, -2);
            EXPECT_STREQ(drawing->name, "SHEET1");
            ASSERT_EQ(drawing->view_count, 1);
            EXPECT_EQ(drawing->view_ids[0], block.gco_data[v].he_id);
            const Gco_view *view = static_cast<const Gco_view *>(block.gco_data[v].entity);
            EXPECT_STREQ(view->name, "FRONT");
            EXPECT_EQ(view->number, 1);
            EXPECT_EQ(view->drawing_id, block.gco_data[d].he_id);
            EXPECT_NEAR(view->draw_angle, PI / 2, 1e-6);
            EXPECT_NEAR(view->model_origin.x, 10.0, 1e-9);
            EXPECT_NEAR(view->model_origin.y, 20.0, 1e-9);
            EXPECT_NEAR(view->model_to_draw[0][1], -1.0, 1e-6);   // rotation by +90 degrees
            EXPECT_NEAR(view->model_to_draw[1][0], 1.0, 1e-6);
            EXPECT_EQ(view->zmin, -1000000.0);
            const Gco_attribute *mask = mask_of(v);
            ASSERT_NE(mask, nullptr);
            EXPECT_STREQ(mask->name, "VIEW ENT VIS BITMASK");
            const int nbits = mask->values[0].i;
            EXPECT_GE(nbits, block.num_ents);
            for (int k = 0; k < (nbits + 8) / 8; ++k) ASSERT_EQ(mask->values[1].mask[k], ishow ? 0xFF : 0x00) << k;
            // The draw line on the view's plane lands in the view realm.
            const int line = find_type(3);
            ASSERT_GE(line, 0);
            EXPECT_EQ(block.gco_data[line].header->realm, 'v');
            EXPECT_EQ(block.gco_data[line].header->realm_id, 1);
        }
    }
}

TEST_F(CatDrafts, ViewAnglesFollowTheSineAndCosine)
{
    struct Case {
        double c, s, degrees;
    };
    const Case cases[] = {{0, 1, 90}, {-1, -0.0, 180}, {0, -1, -90}, {1, 0, 0}, {-0.5, -0.8660254, -120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        Cat_model_image m = cat_new_model("ANGLES");
        const int plane = cat_add_background_plane(m, 1);
        const int ws = cat_add_workspace(m, {{plane}});
        cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
        Cat_view_def view;
        view.cosine = c.c;
        view.sine = c.s;
        std::vector<Cat_elem_ref> views;
        cat_add_draft(m, "S", ws, {view}, 161, &views);
        cat_set_master_workspace(m, ws);
        ASSERT_EQ(open_model(write_model("angles.model", m)), 0);
        const int model = 0;
        int jsht = 0, jwsp = 0, ityp = 0, npl = 0, jaxs = 0, isym = 0, ishow = 0, ier = 0;
        double scale = 0, angle = 0, tr[2], clip[4];
        get_cat_view_data(&model, &views[0].element, &jsht, &jwsp, &ityp, &npl, &jaxs, &scale, &isym, &angle, tr, clip,
                          &ishow, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_NEAR(angle, c.degrees, 1e-4);
        EXPECT_EQ(npl, 1);
        EXPECT_EQ(ityp, 1);
        EXPECT_GT(jsht, 0);
        end_cat_read();
    }
}

// The view's layer mask from its layer filter: a filter with the current
// layer (0) on clears the layers it switches off, but never layer 255; a
// filter with the current layer off, or none at all, leaves every layer on.
// A view without a filter is still made and is no read error.
TEST_F(CatDrafts, ViewLayerMaskFollowsItsFilter)
{
    struct Case {
        bool with_filter;
        std::vector<int> off;
        std::vector<int> cleared;
        bool error;
    };
    const Case cases[] = {
        {true, {3, 255}, {3}, false},
        {true, {}, {}, false},
        {true, {0, 3}, {}, false},
        {false, {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.off) + (c.with_filter ? "" : " without filter"));
        free_block();
        reset_cat_read_state();
        translator_options.read_errors = 0;
        const size_t from = progress_text().size();
        Cat_model_image m = cat_new_model("FILTERS");
        const int plane = cat_add_background_plane(m, 1);
        const int ws = cat_add_workspace(m, {{plane}});
        cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
        Cat_view_def view;
        view.with_filter = c.with_filter;
        view.layers_off = c.off;
        cat_add_draft(m, "S", ws, {view});
        cat_set_master_workspace(m, ws);
        ASSERT_EQ(read_model(write_model("filters.model", m)), 0);
        const int v = find_type(15);
        ASSERT_GE(v, 0);
        const Gco_view *gv = static_cast<const Gco_view *>(block.gco_data[v].entity);
        ASSERT_EQ(gv->layer_mask_count, 256);
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(gv->layer_mask);
        for (int layer = 0; layer < 256; ++layer) {
            const bool on = (bytes[layer / 8] & (0x80 >> (layer % 8))) != 0;
            const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), layer) != c.cleared.end();
            EXPECT_EQ(on, !cleared) << layer;
        }
        const std::string out = progress_text().substr(from);
        EXPECT_EQ(out.find("Error: returned by circfi in RD_draft_CATIA\n") != std::string::npos, c.error) << out;
        EXPECT_EQ(translator_options.read_errors, 0);
    }
}

// The plane of a drafting element is found by trying the planes of the
// workspace in ring order (the last one tried stays, with 14, when none
// holds it); elements of other types have plane 0. A plane belongs to the
// drawing when it is 0, the first drawing's number or a view's plane; only a
// drawing's number is a drawing's own plane.
TEST_F(CatDrafts, PlanesOfDraftingElements)
{
    Cat_model_image m = cat_new_model("PLANES");
    const int one = cat_add_background_plane(m, 1), two = cat_add_background_plane(m, 2);
    const Cat_elem_ref on_two = cat_add_draw_line(m, 2, 0, 1, 0, 0, 1);
    const Cat_elem_ref nowhere = cat_add_draw_line(m, 7, 0, 1, 0, 0, 1);
    const Cat_elem_ref grid = cat_add_grid(m, 85, Cat_grid_def{});
    const int ws = cat_add_workspace(m, {{one, two, on_two.index, nowhere.index, grid.index}});
    Cat_plane_def moved;
    moved.origin[0] = 5;
    cat_set_workspace_data(m, ws, "", cat_plane_table_reals({moved, Cat_plane_def{}}));
    cat_add_draft(m, "S", ws, {Cat_view_def{}});
    cat_set_master_workspace(m, ws);
    const std::string path = write_model("planes.model", m);
    ASSERT_EQ(read_model(path), 0);
    const int d = find_type(14);
    ASSERT_GE(d, 0);
    const int number = static_cast<const Gco_drawing *>(block.gco_data[d].entity)->number;
    struct In {
        int plane, in_drawing, own;
    };
    for (const In &c : {In{0, 1, 0}, In{1, 1, 0}, In{2, 0, 0}, In{number, 1, 1}}) {
        SCOPED_TRACE(c.plane);
        EXPECT_EQ(bpln_in_drawing(c.plane, block.gco_data, block.num_ents), c.in_drawing);
        EXPECT_EQ(is_draw_bpln(block.gco_data, block.num_ents, c.plane), c.own);
    }
    EXPECT_EQ(bpln_in_drawing(1, block.gco_data, d), 0);   // no drawing record below d

    ASSERT_EQ(open_model(path), 0);
    struct Found {
        int element, type, status, plane;
    };
    for (const Found &c : {Found{on_two.element, 81, 0, 2}, Found{nowhere.element, 81, 14, 2},
                           Found{grid.element, 85, 0, 0}}) {
        SCOPED_TRACE(c.element);
        int plane = -1;
        EXPECT_EQ(entity_bpln(0, c.element, c.type, 0, &plane), c.status);
        EXPECT_EQ(plane, c.plane);
    }
    double t[4][3];
    EXPECT_EQ(get_bpln_transform(0, 1, t), 0);
    EXPECT_EQ(t[3][0], 5.0);
    EXPECT_EQ(t[2][2], 1.0);
    end_cat_read();
}

TEST_F(CatDrafts, DraftMaskAndEmptyDraftsMakeNoDrawing)
{
    // A draft without views belongs to no workspace: only SHEET1 is read.
    Cat_model_image m = cat_draft_model();
    const int ws = static_cast<int>(cat_get_index_word(m, 0, 0));
    (void)ws;
    cat_add_draft(m, "EMPTY", 1, {});
    ASSERT_EQ(read_model(write_model("two.model", m)), 0);
    EXPECT_EQ(count_type(14), 1);
    EXPECT_EQ(progress_text().find("Draft EMPTY"), std::string::npos);

    // A draft the draft mask refuses makes nothing, and the line on its
    // view's plane is then outside every drawing.
    free_block();
    reset_cat_read_state();
    init_masks("");
    entmask[MASK_DRAFT] = 1;
    add_draft_mask("OTHER", 1);
    set_default_draft_mask(0);
    read_model(write_model("masked.model", cat_draft_model()));
    EXPECT_EQ(count_type(14), 0);
    EXPECT_EQ(count_type(3), 0);
}

TEST_F(CatDrafts, TwoDraftsNumberDownwardsAndKeepTheirViews)
{
    ASSERT_EQ(read_model(write_model("lines.model", cat_draft_lines_model(2, 3, 12))), 0);
    ASSERT_EQ(count_type(14), 2);
    ASSERT_EQ(count_type(15), 6);
    const int first = find_type(14), second = find_type(14, 1);
    EXPECT_EQ(static_cast<const Gco_drawing *>(block.gco_data[first].entity)->number, -2);
    EXPECT_EQ(static_cast<const Gco_drawing *>(block.gco_data[second].entity)->number, -3);
    EXPECT_EQ(second, first + 4);
    // Every line lies on a view plane: view realm, realm id its plane.
    int lines = 0;
    for (int id = 0; id < block.num_ents; ++id) {
        const Gco_entity_header *h = block.gco_data[id].header;
        if (!h || h->entity_type != 3) continue;
        ++lines;
        EXPECT_EQ(h->realm, 'v');
        EXPECT_GE(h->realm_id, 1);
        EXPECT_LE(h->realm_id, 6);
    }
    EXPECT_EQ(lines, 12);
    // Drawing numbers keep falling across models of one run.
    free_block();
    ASSERT_EQ(read_model(write_model("again.model", cat_draft_model())), 0);
    EXPECT_EQ(static_cast<const Gco_drawing *>(block.gco_data[find_type(14)].entity)->number, -4);
}

// A point hidden in a view by its display entry clears its bit in that
// view's mask and carries a hidden piece; a point drawn with line type 4
// and thickness 2 carries its own record with font 7; a plain visible
// point carries nothing.
TEST_F(CatDrafts, EntityVisibilityInViews)
{
    Cat_model_image m = cat_new_model("VIS");
    const int plane = cat_add_background_plane(m, 1);
    const Cat_elem_ref hidden =
        cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0), cat_display_subrecord({{1, true}})});
    const Cat_elem_ref dashed = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {4, 5, 6}, 0)});
    cat_set_index_graphics(m, dashed.index, 0x86, 0, 2, 0x30);
    const Cat_elem_ref plain =
        cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {7, 8, 9}, 0), cat_display_subrecord({{1, false}})});
    cat_set_index_graphics(m, plain.index, 0x86, 0);
    cat_set_index_graphics(m, hidden.index, 0x86, 0);
    const int ws = cat_add_workspace(m, {{plane, hidden.index, dashed.index, plain.index}});
    cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
    cat_add_draft(m, "S", ws, {Cat_view_def{}});
    cat_set_master_workspace(m, ws);
    ASSERT_EQ(read_model(write_model("vis.model", m)), 0) << progress_text();
    const int v = find_type(15);
    ASSERT_GE(v, 0);
    const Gco_attribute *mask = mask_of(v);
    ASSERT_NE(mask, nullptr);
    auto slot_of = [&](int element) {
        for (int id = 0; id < block.num_ents; ++id)
            if (block.gco_data[id].he_id == element) return id;
        return -1;
    };
    auto vis_attrs = [&](int slot) {
        std::vector<const Gco_attribute *> found;
        const Gco_attributes *list = block.gco_data[slot].attributes;
        for (int k = 0; list && k < list->count; ++k)
            if (list->records[k].code == 2) found.push_back(&list->records[k]);
        return found;
    };
    auto bit = [&](int slot) { return (mask->values[1].mask[slot / 8] & (0x80 >> (slot % 8))) != 0; };
    const int h = slot_of(hidden.element), d = slot_of(dashed.element), p = slot_of(plain.element);
    ASSERT_GE(h, 0);
    ASSERT_GE(d, 0);
    ASSERT_GE(p, 0);
    EXPECT_FALSE(bit(h));
    EXPECT_TRUE(bit(d));
    EXPECT_TRUE(bit(p));
    const auto on_hidden = vis_attrs(h);
    ASSERT_EQ(on_hidden.size(), 1u);
    EXPECT_STREQ(on_hidden[0]->name, "ENT VIS ATTR");
    EXPECT_EQ(on_hidden[0]->values[0].i, 1);   // the view's plane
    EXPECT_EQ(on_hidden[0]->values[5].i, 0);   // hidden: font 0
    const auto on_dashed = vis_attrs(d);
    ASSERT_EQ(on_dashed.size(), 1u);
    EXPECT_EQ(on_dashed[0]->values[0].i, -1);   // its own record
    EXPECT_EQ(on_dashed[0]->values[4].d, 1.0);
    EXPECT_EQ(on_dashed[0]->values[5].i, 7);
    EXPECT_EQ(on_dashed[0]->values[6].i, 2);
    EXPECT_EQ(on_dashed[0]->values[7].i, -1);
    EXPECT_TRUE(vis_attrs(p).empty());
}

// The display entries of a curve (32 bytes each, in the sub-record of the
// element its first link names): plane, valid, flags, segments, line type
// and the two limits as reals.
struct Drafts_curve_piece {
    int plane;
    bool hidden;
    int line_type;   // 0: not stated
    double t0, t1;
};

Cat_subrecord drafts_curve_display(const std::vector<Drafts_curve_piece> &pieces, int mvs)
{
    Cat_subrecord r{44, Cat_bytes(32 * pieces.size(), 0)};
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Drafts_curve_piece &p = pieces[k];
        const size_t at = 32 * k;
        cat_put_be16(r.data, at, static_cast<unsigned>(p.plane));
        cat_put_byte(r.data, at + 2, 1);
        cat_put_byte(r.data, at + 7, (p.hidden ? 0x08u : 0u) | (p.line_type > 0 ? 0x01u : 0u));
        cat_put_byte(r.data, at + 15, p.line_type > 0 ? static_cast<unsigned>(p.line_type + 1) << 4 : 0u);
        cat_put_real(r.data, at + 16, p.t0, mvs);
        cat_put_real(r.data, at + 24, p.t1, mvs);
    }
    return r;
}

// A line from parameter 0 to 10 is hidden in the view on plane 1 and cut
// in the view on plane 2 into a piece drawn with line type 4 over 2.5 to
// 7.5 and a plain piece: its bit is cleared in the first view only, and it
// carries one record for the hidden piece and one for the drawn-otherwise
// piece, with the limits as fractions of the line.
TEST_F(CatDrafts, CurvePiecesInViews)
{
    for (const int mvs : {0, 1}) {
    SCOPED_TRACE(mvs);
    free_block();
    reset_cat_read_state();
    init_masks("");
    entmask[MASK_DRAFT] = 2;
    Cat_model_image m = cat_new_model("PIECES", mvs);
    const int one = cat_add_background_plane(m, 1), two = cat_add_background_plane(m, 2);
    const Cat_elem_ref holder = cat_add_element(
        m, 1, 0, 0,
        {cat_reals_subrecord(2, {0, 0, 0}, mvs),
         drafts_curve_display({{1, true, 0, 0, 0}, {2, false, 4, 2.5, 7.5}, {2, false, 0, 7.5, 10}}, mvs)});
    const Cat_elem_ref line = cat_add_element(
        m, 2, 0, 1,
        {cat_ident_subrecord(m, ""), cat_reals_subrecord(3, {0, 10}, mvs),
         cat_reals_subrecord(2, {1, 0, 0, 0, 0, 0}, mvs)});
    cat_set_index_graphics(m, line.index, 0x86, 0);
    cat_set_link(m, line.index, 1, holder.index);
    const int ws = cat_add_workspace(m, {{one, two, line.index}});
    cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}, Cat_plane_def{}}));
    Cat_view_def first, second;
    second.plane = 2;
    cat_add_draft(m, "S", ws, {first, second});
    cat_set_master_workspace(m, ws);
    ASSERT_EQ(read_model(write_model("pieces.model", m)), 0) << progress_text();
    int slot = -1;
    for (int id = 0; id < block.num_ents; ++id)
        if (block.gco_data[id].he_id == line.element) slot = id;
    ASSERT_GE(slot, 0);
    const int v1 = find_type(15), v2 = find_type(15, 1);
    ASSERT_GE(v2, 0);
    auto bit = [&](int view) {
        const Gco_attribute *mask = mask_of(view);
        return (mask->values[1].mask[slot / 8] & (0x80 >> (slot % 8))) != 0;
    };
    EXPECT_FALSE(bit(v1));
    EXPECT_TRUE(bit(v2));
    std::vector<const Gco_attribute *> vis;
    const Gco_attributes *list = block.gco_data[slot].attributes;
    for (int k = 0; list && k < list->count; ++k)
        if (list->records[k].code == 2) vis.push_back(&list->records[k]);
    ASSERT_EQ(vis.size(), 2u);
    EXPECT_EQ(vis[0]->values[0].i, 1);
    EXPECT_EQ(vis[0]->values[5].i, 0);   // hidden
    EXPECT_EQ(vis[0]->values[2].d, 0.0);
    EXPECT_EQ(vis[0]->values[4].d, 1.0);
    EXPECT_EQ(vis[1]->values[0].i, 2);
    EXPECT_EQ(vis[1]->values[5].i, 4);   // a piece's line type is not mapped
    EXPECT_NEAR(vis[1]->values[2].d, 0.25, 1e-12);
    EXPECT_NEAR(vis[1]->values[4].d, 0.75, 1e-12);
    }
}

// The same line whose display sub-record claims to run past the DATA block:
// the failing read ends its view pieces with its code, and the element is
// reported instead of being converted as if no view cut it.
TEST_F(CatDrafts, DamagedCurveDisplayIsReported)
{
    init_masks("");
    entmask[MASK_DRAFT] = 2;
    Cat_model_image m = cat_new_model("PIECES");
    const int one = cat_add_background_plane(m, 1);
    const Cat_elem_ref holder = cat_add_element(
        m, 1, 0, 0, {cat_reals_subrecord(2, {0, 0, 0}, 0), drafts_curve_display({{1, true, 0, 0, 0}}, 0)});
    // The display sub-record is the second: after the 8 + 24 bytes of the first.
    cat_put_be32(m.data, 8 * static_cast<size_t>(holder.element - 1) + 16 + 32 + 4, 0x7FFFFF00u);
    const Cat_elem_ref line = cat_add_element(
        m, 2, 0, 1,
        {cat_ident_subrecord(m, ""), cat_reals_subrecord(3, {0, 10}, 0), cat_reals_subrecord(2, {1, 0, 0, 0, 0, 0}, 0)});
    cat_set_index_graphics(m, line.index, 0x86, 0);
    cat_set_link(m, line.index, 1, holder.index);
    const int ws = cat_add_workspace(m, {{one, line.index}});
    cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}}));
    cat_add_draft(m, "S", ws, {Cat_view_def{}});
    cat_set_master_workspace(m, ws);
    read_model(write_model("bad_pieces.model", m));
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Error: reading entity visibility\n") ||
                contains(text, "Error: for catia id " + std::to_string(line.element)))
        << text;
}

// On request the view that holds all others, is not shown and has scale 1
// stands for the drawing itself: the drawing takes its plane, the other
// views its translation, and the view leaves the drawing's list. A largest
// view that is shown is no such view.
TEST_F(CatDrafts, EquivalentViewMergesIntoItsDrawingOnRequest)
{
    Scoped_cat_env dev("KSC_DEV", "1");
    for (const int big_shown : {0, 1}) {
        SCOPED_TRACE(big_shown);
        free_block();
        reset_cat_read_state();
        init_masks("");
        entmask[MASK_DRAFT] = 2;
        const size_t from = progress_text().size();
        Cat_model_image m = cat_new_model("EQUIV");
        const int one = cat_add_background_plane(m, 1), two = cat_add_background_plane(m, 2);
        const int ws = cat_add_workspace(m, {{one, two}});
        cat_set_workspace_data(m, ws, "", cat_plane_table_reals({Cat_plane_def{}, Cat_plane_def{}}));
        Cat_view_def big, small;
        big.ident = "SHEET";
        big.plane = 2;
        big.ishow = big_shown;
        big.tr[0] = 10;
        big.tr[1] = 5;
        big.clip[0] = -50;
        big.clip[1] = 300;
        big.clip[2] = -50;
        big.clip[3] = 300;
        small.ident = "FRONT";
        cat_add_draft(m, "S", ws, {small, big});
        cat_set_master_workspace(m, ws);
        ASSERT_EQ(read_model(write_model("equiv.model", m)), 0);
        const std::string out = progress_text().substr(from);
        EXPECT_TRUE(contains(out, "Info: Drawing equivalent view check requested\n")) << out;
        const int d = find_type(14), front = find_type(15), sheet = find_type(15, 1);
        ASSERT_GE(d, 0);
        ASSERT_EQ(front, d + 1);
        ASSERT_EQ(sheet, d + 2);
        const Gco_drawing *drawing = static_cast<const Gco_drawing *>(block.gco_data[d].entity);
        const Gco_view *v = static_cast<const Gco_view *>(block.gco_data[front].entity);
        if (big_shown) {
            EXPECT_TRUE(contains(out, "Warning: A drawing equivalent view could not be identified\n")) << out;
            EXPECT_EQ(drawing->number, -2);
            EXPECT_EQ(drawing->view_count, 2);
            EXPECT_NEAR(v->extents.min_extent.x, 0.0, 1e-6);
            EXPECT_GT(block.gco_data[sheet].he_id, 0);
        } else {
            EXPECT_EQ(drawing->number, 2);
            ASSERT_EQ(drawing->view_count, 1);
            EXPECT_EQ(drawing->view_ids[0], block.gco_data[front].he_id);
            EXPECT_EQ(block.gco_data[sheet].he_id, -1);
            EXPECT_NEAR(v->extents.min_extent.x, -10.0, 1e-6);
            EXPECT_NEAR(v->extents.max_extent.x, 90.0, 1e-6);
            EXPECT_NEAR(v->extents.min_extent.y, -5.0, 1e-6);
            EXPECT_NEAR(v->model_origin.x, -10.0, 1e-6);
            EXPECT_NEAR(v->model_origin.y, -5.0, 1e-6);
        }
    }
}

}  // namespace
