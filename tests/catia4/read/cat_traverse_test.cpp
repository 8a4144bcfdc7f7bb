// The walk of the main workspace and of the details behind space dittos:
// which elements the masks let through, what the dittos make in either ditto
// mode, and how a damaged ring or a detail placed inside itself ends.
#include <cmath>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "tests/catia4/read/cat_read_fixture.h"

namespace {

using Traverse_test = Cat_read_fixture;

Cat_subrecord reals(const Cat_model_image &m, const std::vector<double> &values, int type = 2)
{
    Cat_subrecord s{type, {}};
    for (size_t k = 0; k < values.size(); ++k) cat_put_real(s.data, 8 * k, values[k], m.mvs);
    return s;
}

// A shown element on a layer (colour index 5).
Cat_elem_ref shown(Cat_model_image &m, int raw_type, const std::vector<double> &values, int layer = 1,
                   bool visible = true)
{
    const Cat_elem_ref e = cat_add_element(m, raw_type, 0, 0, {reals(m, values)});
    cat_set_index_layer(m, e.index, layer);
    cat_set_index_graphics(m, e.index, visible ? 0x84 : 0x80, 0x05);
    return e;
}

Cat_elem_ref point(Cat_model_image &m, double x, double y, double z, int layer = 1, bool visible = true)
{
    return shown(m, 1, {x, y, z}, layer, visible);
}

// A line: its parameter range (sub-record 3), then its two end points.
Cat_elem_ref line(Cat_model_image &m)
{
    const Cat_elem_ref e = cat_add_element(m, 2, 0, 0, {reals(m, {0, 10}, 3), reals(m, {0, 0, 0, 10, 0, 0})});
    cat_set_index_layer(m, e.index, 1);
    cat_set_index_graphics(m, e.index, 0x84, 0x05);
    return e;
}

const double *point_xyz(const Gco_data &r)
{
    return &static_cast<const Gco_point *>(r.entity)->x;
}

}  // namespace

TEST_F(Traverse_test, MaskFileSelectsClassesAndLayers)
{
    Cat_model_image m = cat_new_model("CLASSES");
    const Cat_elem_ref p1 = point(m, 1, 2, 3);
    const Cat_elem_ref l1 = line(m);
    const Cat_elem_ref p2 = point(m, 4, 5, 6, 9);
    cat_set_master_workspace(m, cat_add_workspace(m, {{p1.index, l1.index, p2.index}}));
    const std::string path = write_model("classes.model", m);

    struct Case { const char *mask; const char *types; };
    const Case cases[] = {
        {"", "13 1 3 1"},
        {"OFF ALL\nON POI\n", "13"},              // every layer off too: ON POI brings none back
        {"OFF ALL ENT\nON POI\n", "13 1 1"},
        {"OFF LAY 9\n", "13 1 3"},
        {"OFF LIN\n", "13 1 1"},
    };
    for (const Case &c : cases) {
        reset_masks();
        apply_mask_file(c.mask);
        free_block();
        // Elements that the masks leave out still count: the read gives the
        // design entity at least.
        EXPECT_EQ(read_model(path), 0) << c.mask;
        EXPECT_EQ(entity_types(), c.types) << c.mask;
    }
}

// The B-spline and NURBS bits are those of the curve and surface class
// entries: layers marked ONLY (their mask entry 2) select the elements on
// them and change neither how a B-spline is decoded nor whether a NURBS
// element is read. The free-form model's elements lie on layers 10 to 17.
TEST_F(Traverse_test, ClassBitsDecideBsplinesAndNurbsOnAnyLayer)
{
    const std::string path = write_model("class_bits.model", cat_freeform_model());
    struct Case {
        const char *mask;
        bool as_bspline, nurbs_read;
    };
    const Case cases[] = {
        {"ON NCU\nON NSU\n", false, true},
        {"ONLY LAY 10-17\n", false, false},
        {"ON NCU\nON NSU\nONLY LAY 10-17\n", false, true},
        {"OFF CUR\nON BCU\nOFF SUR\nON BSU\nONLY LAY 10-17\n", true, false},
        {"ON BCU\nON NCU\nON BSU\nON NSU\nONLY LAY 10-17\n", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        reset_masks();
        apply_mask_file(c.mask);
        free_block();
        ASSERT_EQ(read_model(path), 0);
        // BCURVE.1 decoded as a B-spline keeps its block's range 0 .. 10; as a
        // plain curve it is parametrised by its chain, as CURVE.1 is.
        bool block_range = false;
        for (int id = 1; id < block.num_ents; ++id)
            if (block.gco_data[id].header->entity_type == GCO_PCURVE)
                block_range |= static_cast<const Gco_pcurve *>(block.gco_data[id].entity)->extents[1] == 10.0;
        EXPECT_EQ(block_range, c.as_bspline);
        EXPECT_EQ(count_type(GCO_PCURVE), c.nurbs_read ? 3 : 2);
        EXPECT_EQ(count_type(GCO_PSURFACE), c.nurbs_read ? 3 : 2);
    }
}

TEST_F(Traverse_test, ReadEntitiesCarryIdColourAndTag)
{
    Cat_model_image m = cat_new_model("POINT");
    const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "POINT.7"), reals(m, {1, 2, 3})});
    cat_set_index_layer(m, p.index, 4);
    cat_set_index_graphics(m, p.index, 0x84, 0x05);
    cat_set_master_workspace(m, cat_add_workspace(m, {{p.index}}));
    ASSERT_EQ(read_model(write_model("point.model", m)), 0);
    ASSERT_EQ(entity_types(), "13 1");
    const Gco_data &r = block.gco_data[1];
    EXPECT_EQ(r.he_id, p.element);
    EXPECT_EQ(r.tg_id, 0);
    EXPECT_EQ(r.header->layer_number, 4);
    EXPECT_EQ(r.header->usage, 'n');
    char tag[32] = "";
    EXPECT_EQ(copy_tag_attribute(block.gco_data, 1, tag, sizeof tag), 0);
    EXPECT_STREQ(tag, "POINT.7");
    int first = 0, packed = 0;
    EXPECT_EQ(get_colour_attribute(block.gco_data, 1, &first, &packed), 0);
    EXPECT_EQ(first, 100);
}

TEST_F(Traverse_test, NoShowElementsFollowTheNoShowMask)
{
    Cat_model_image m = cat_new_model("NOSHOW");
    const Cat_elem_ref hidden = point(m, 1, 1, 1, 2, false);
    cat_set_master_workspace(m, cat_add_workspace(m, {{hidden.index}}));
    const std::string path = write_model("noshow.model", m);

    struct Case { const char *mask; const char *types; int layer; };
    const Case cases[] = {
        {"", "13", -1},
        {"ON NOSHOW\n", "13 1", 2},
        {"ON NOSHOW LAY 7\n", "13 1", 7},
        {"ON NOSHOW LAY 7\nOFF LAY 7\n", "13", -1},
    };
    for (const Case &c : cases) {
        reset_masks();
        apply_mask_file(c.mask);
        free_block();
        read_model(path);
        EXPECT_EQ(entity_types(), c.types) << c.mask;
        if (c.layer >= 0 && block.num_ents == 2) {
            EXPECT_EQ(block.gco_data[1].header->layer_number, c.layer) << c.mask;
        }
    }
}

TEST_F(Traverse_test, DittosKeptOrResolved)
{
    Cat_model_image m = cat_new_model("DITTOS");
    const Cat_elem_ref a = point(m, 1, 0, 0);
    const Cat_elem_ref b = point(m, 0, 1, 0);
    const int detail = cat_add_workspace(m, {{a.index, b.index}});
    cat_name_workspace(m, detail, "BOLT");
    const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
    const double twice[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 50, 0};
    const Cat_elem_ref d1 = cat_add_space_ditto(m, detail, shift);
    const Cat_elem_ref d2 = cat_add_space_ditto(m, detail, twice);
    for (const Cat_elem_ref &d : {d1, d2}) cat_set_index_graphics(m, d.index, 0x84, 0x00);
    const int master = cat_add_workspace(m, {{d1.index, d2.index}});
    cat_set_master_workspace(m, master);
    const std::string path = write_model("dittos.model", m);

    // Kept: one detail of two points, two dittos placing it.
    translator_options.ditto_structure = 1;
    ASSERT_EQ(read_model(path), 0);
    EXPECT_EQ(entity_types(), "13 1 1 35 36 36");
    EXPECT_TRUE(contains(progress_text(), "previously processed - gco id 3\n"));
    const Gco_ditto *second = static_cast<const Gco_ditto *>(block.gco_data[5].entity);
    EXPECT_EQ(second->detail, 3);
    EXPECT_DOUBLE_EQ(second->scale, 2.0);
    EXPECT_DOUBLE_EQ(second->matrix[0][0], 1.0);
    EXPECT_EQ(block.gco_data[1].header->usage, 'g');
    EXPECT_EQ(block.gco_data[4].he_id, d1.element);
    char tag[16] = "";
    copy_tag_attribute(block.gco_data, 3, tag, sizeof tag);
    EXPECT_STREQ(tag, "BOLT");

    // Resolved: the detail's points twice, moved by each ditto.
    free_block();
    translator_options.ditto_structure = 0;
    ASSERT_EQ(read_model(path), 0);
    ASSERT_EQ(entity_types(), "13 1 1 1 1");
    EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[1])[0], 101.0);
    EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[3])[0], 2.0);
    EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[4])[1], 52.0);
}

TEST_F(Traverse_test, DittoDetailsIgnoreTheLayerMaskUnlessTheMasterIsSelected)
{
    Cat_model_image m = cat_new_model("LAYERS");
    const Cat_elem_ref a = point(m, 1, 0, 0, 9);
    const Cat_elem_ref b = point(m, 0, 1, 0, 9);
    const int detail = cat_add_workspace(m, {{a.index, b.index}});
    const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
    const Cat_elem_ref d = cat_add_space_ditto(m, detail, shift);
    cat_set_index_graphics(m, d.index, 0x84, 0x00);
    cat_set_master_workspace(m, cat_add_workspace(m, {{d.index}}));
    const std::string path = write_model("layers.model", m);

    // Layer 9 is off, yet the ditto brings its whole detail; the layer mask
    // is the same after the read.
    apply_mask_file("OFF LAY 9\n");
    translator_options.ditto_structure = 0;
    translator_options.ent_messages = 1;
    gco_progress_globals.read_ents = 1;
    ASSERT_EQ(read_model(path), 0);
    EXPECT_EQ(entity_types(), "13 1 1");
    EXPECT_EQ(laymask[9], 0);
    EXPECT_TRUE(contains(progress_text(), " ***ditto entities from 1 to 2\n")) << progress_text();

    // The master workspace chosen as the component in mode 1: its dittos are not followed.
    free_block();
    translator_options.component = 1;
    translator_options.component_name = strdup("*MASTER");
    ASSERT_EQ(read_model(path), 0);
    EXPECT_EQ(entity_types(), "13");
    EXPECT_EQ(entmask[MASK_POINT], 1);   // no class entry cleared for the master
}

TEST_F(Traverse_test, SelectedComponentDetailIsReadAloneAndStandalone)
{
    Cat_model_image m = cat_new_model("COMPONENTS");
    const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
    std::vector<int> dittos;
    const char *names[] = {"PA", "PB", "PC"};
    for (int k = 0; k < 3; ++k) {
        const Cat_elem_ref p = point(m, k + 1, 0, 0);
        const int detail = cat_add_workspace(m, {{p.index}});
        cat_name_workspace(m, detail, names[k]);
        const Cat_elem_ref d = cat_add_space_ditto(m, detail, shift);
        cat_set_index_graphics(m, d.index, 0x84, 0x00);
        dittos.push_back(d.index);
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {dittos}));
    const std::string path = write_model("components.model", m);

    translator_options.ditto_structure = 1;
    translator_options.component = 1;
    translator_options.component_name = strdup("PB");
    ASSERT_EQ(read_model(path), 0);
    // Only the second detail's point, where the detail holds it, and as a plain entity.
    ASSERT_EQ(entity_types(), "13 1");
    EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[1])[0], 2.0);
    EXPECT_EQ(block.gco_data[1].header->usage, 'n');
}

TEST_F(Traverse_test, NestedDittosResolvedComposeTheirTransforms)
{
    Cat_model_image m = cat_new_model("NESTED");
    const Cat_elem_ref p = point(m, 1, 0, 0);
    const int inner = cat_add_workspace(m, {{p.index}});
    const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
    const Cat_elem_ref in = cat_add_space_ditto(m, inner, shift);
    cat_set_index_graphics(m, in.index, 0x84, 0x00);
    const int outer = cat_add_workspace(m, {{in.index}});
    const double twice[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 50, 0};
    const Cat_elem_ref out = cat_add_space_ditto(m, outer, twice);
    cat_set_index_graphics(m, out.index, 0x84, 0x00);
    cat_set_master_workspace(m, cat_add_workspace(m, {{out.index}}));

    translator_options.ditto_structure = 0;
    ASSERT_EQ(read_model(write_model("nested.model", m)), 0);
    ASSERT_EQ(entity_types(), "13 1");
    // (1, 0, 0) moved by 10 in x, then doubled and moved by 50 in y.
    EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[1])[0], 22.0);
    EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[1])[1], 50.0);
}

TEST_F(Traverse_test, DetailPlacedInsideItselfEnds)
{
    Cat_model_image m = cat_new_model("LOOP");
    const Cat_elem_ref a = point(m, 1, 0, 0);
    const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    // The detail holds a point and a ditto of the detail itself.
    const int detail_start = cat_add_index_record(m, 0, 0, 2);
    const Cat_elem_ref inner = cat_add_space_ditto(m, detail_start, shift);
    cat_set_index_graphics(m, inner.index, 0x84, 0x00);
    cat_set_ring_next(m, detail_start, a.index);
    cat_set_ring_next(m, a.index, inner.index);
    cat_set_ring_next(m, inner.index, detail_start);
    cat_set_link(m, detail_start, 2, detail_start);
    const Cat_elem_ref outer = cat_add_space_ditto(m, detail_start, shift);
    cat_set_index_graphics(m, outer.index, 0x84, 0x00);
    cat_set_master_workspace(m, cat_add_workspace(m, {{outer.index}}));
    const std::string path = write_model("loop.model", m);
    for (int keep : {1, 0}) {
        open_progress("loop.log", false);
        free_block();
        translator_options.ditto_structure = keep;
        translator_options.read_errors = 0;
        read_model(path);
        EXPECT_TRUE(contains(progress_text(), "is placed inside itself")) << keep;
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}

// A detail read that stops early (its ring breaks part way, or a pass over
// it fails first) ends its ditto with -1 in either ditto mode: the run is
// flagged, what the detail gave is in place, and the parent's walk goes on
// in the parent's workspace (the point after the ditto read once, the
// detail not met again).
TEST_F(Traverse_test, DetailReadThatStopsEarlyEndsItsDittoAndTheParentGoesOn)
{
    Cat_model_image m = cat_new_model("BROKEN");
    const Cat_elem_ref a = point(m, 1, 0, 0);
    const Cat_elem_ref b = point(m, 2, 0, 0);
    const int detail = cat_add_workspace(m, {{a.index, b.index}});
    cat_set_ring_next(m, b.index, 0x7FFFF0);   // leads nowhere
    const double shift[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
    const Cat_elem_ref d = cat_add_space_ditto(m, detail, shift);
    cat_set_index_graphics(m, d.index, 0x84, 0x00);
    const Cat_elem_ref after = point(m, 7, 0, 0);
    cat_set_master_workspace(m, cat_add_workspace(m, {{d.index, after.index}}));
    const std::string path = write_model("broken_detail.model", m);
    gco_progress_globals.screen_print = 1;

    struct Case {
        const char *mask;
        bool walked;   // the detail's walk was reached
    };
    const Case cases[] = {
        {"OFF BRE\nOFF SKI\n", true},
        {"", false},   // the volume pass meets the broken ring first
    };
    for (const Case &c : cases) {
        for (int keep : {1, 0}) {
            SCOPED_TRACE(std::string(c.mask) + " keep " + std::to_string(keep));
            reset_masks();
            apply_mask_file(c.mask);
            open_progress("broken_detail.log", false);
            free_block();
            translator_options.ditto_structure = keep;
            translator_options.read_errors = 0;
            const std::string screen = capture_stdout([&] { EXPECT_EQ(read_model(path), 0); });
            const std::string text = progress_text();
            const size_t failed = text.find("Error: in ditto processing -1\n");
            EXPECT_NE(failed, std::string::npos) << text;
            EXPECT_EQ(text.find("Error: in ditto processing", failed + 1), std::string::npos) << text;
            EXPECT_EQ(translator_options.read_errors, 1);
            if (!c.walked) {
                EXPECT_EQ(entity_types(), "13 1") << text;
                continue;
            }
            EXPECT_NE(screen.find("next entity error 1992\n"), std::string::npos) << screen;
            ASSERT_EQ(entity_types(), "13 1 1 1") << text;
            const double shifted = keep ? 0.0 : 100.0;
            EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[1])[0], 1.0 + shifted);
            EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[2])[0], 2.0 + shifted);
            EXPECT_DOUBLE_EQ(point_xyz(block.gco_data[3])[0], 7.0);
        }
    }
}

TEST_F(Traverse_test, RingThatNeverClosesIsCut)
{
    Cat_model_image m = cat_new_model("RING");
    const Cat_elem_ref p1 = point(m, 1, 0, 0);
    const Cat_elem_ref p2 = point(m, 2, 0, 0);
    const int ws = cat_add_workspace(m, {{p1.index, p2.index}});
    cat_set_ring_next(m, p2.index, p1.index);   // never back at the ring start
    cat_set_master_workspace(m, ws);
    translator_options.read_errors = 0;
    ASSERT_EQ(read_model(write_model("ring.model", m)), 0);
    EXPECT_EQ(entity_types(), "13 1 1");
    EXPECT_TRUE(contains(progress_text(), "Error: next entity error 1991\n")) << progress_text();
    EXPECT_EQ(translator_options.read_errors, 1);
}
