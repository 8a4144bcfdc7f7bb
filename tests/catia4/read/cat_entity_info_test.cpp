// Element information (types without data arrays, colours from the
// visualisation mode, drafting elements outside the current plane), and the
// mass properties, transparency and material attributes of solids and faces.
#include <cmath>
#include <string>

#include "tests/catia4/read/cat_element_test_util.h"

namespace {

// The answers of one entity_info call: status is its return value, the others are its output
// arguments.
struct Info {
    int status, type, stype, lmat, layer, show, colour, source;
};

Info info_of(int element)
{
    Info i{};
    // A size no element can have, so that an expected lmat of 0 proves that entity_info wrote it.
    i.lmat = -7;
    i.status = entity_info(1, element, &i.type, &i.stype, &i.lmat, &i.layer, &i.show, &i.colour, &i.source);
    return i;
}

}  // namespace

// All elements go into one model, which is then queried element by element; two of the answers
// depend on globals that the test switches between queries, the skin read mode and the current
// plane.
TEST(EntityInfo, AnswersTypeSizeLayerAndColour)
{
    Cat_model_image m = cat_new_model("INFO");
    const Cat_elem_ref line = cat_add_element(m, 2, 0, 0, {cat_reals_subrecord(3, {0, 1}, 0),
                                                           cat_reals_subrecord(2, {1, 0, 0, 0, 0, 0}, 0)});
    cat_set_index_layer(m, line.index, 9);
    // The index holds the colour one below its number: 41 here is answered as 42.
    cat_set_index_graphics(m, line.index, 0x84, 41);
    // No colour of its own: the visualisation mode's colour is taken.
    const Cat_elem_ref plain = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    cat_set_index_graphics(m, plain.index, 0x04, 0);
    // A type that keeps colour 0.
    const Cat_elem_ref raw90 = cat_add_element(m, 90, 0, 0, {});
    // Types without a data array are never sized.
    const Cat_elem_ref skin_like = cat_add_element(m, 253, 1, 0, {});
    const Cat_elem_ref skin = cat_add_element(m, 253, 52, 0, {});
    // A drafting element of plane 5 while plane 0 is current.
    const Cat_elem_ref draw = cat_add_element(m, 82, 0, 0, {cat_reals_subrecord(2, {1, 2, 3, 0, 1}, 0)});
    cat_set_index_number(m, draw.index, 5);
    Open_model_file file("entity_info", m);
    ASSERT_EQ(file.select(1), 0);
    cat_model_state.current_plane = 0;

    const Info l = info_of(line.element);
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.type, 2);
    // The size counts the reals of both sub-records, 2 + 6.
    EXPECT_EQ(l.lmat, 8);
    EXPECT_EQ(l.layer, 9);
    EXPECT_EQ(l.show, 1);
    EXPECT_EQ(l.colour, 42);
    EXPECT_EQ(l.source, 0);

    const Info p = info_of(plain.element);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.colour, 0);
    EXPECT_EQ(p.source, 1);

    const Info r = info_of(raw90.element);
    EXPECT_EQ(r.type, 90);
    EXPECT_EQ(r.lmat, 0);
    EXPECT_EQ(r.colour, 0);
    EXPECT_EQ(r.source, 0);

    // Subtype 1 of type 253 is answered with a negative type, and its size is still set to 0.
    EXPECT_EQ(info_of(skin_like.element).type, -3);
    EXPECT_EQ(info_of(skin_like.element).lmat, 0);
    // The mode is a global that entity_info consults for skins. It is put back before the checks,
    // so later queries do not see it.
    cat_skin_read_mode = 1;
    const Info s = info_of(skin.element);
    cat_skin_read_mode = 0;
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.type, 13);
    EXPECT_EQ(s.lmat, 0);

    // No background plane can be made current for it: 14 stands.
    const Info d = info_of(draw.element);
    // Type 82 is answered as 182, and the type is filled in even though the status reports another
    // plane.
    EXPECT_EQ(d.type, 182);
    EXPECT_EQ(d.status, CAT_IER_OTHER_PLANE);
    EXPECT_EQ(d.lmat, 0);
    // With its own plane current the same element is sized normally, by its five reals.
    cat_model_state.current_plane = 5;
    EXPECT_EQ(info_of(draw.element).lmat, 5);
}

// Pins the exact text and order of the trace: type, size, layer, then graphics. The colour byte 4
// appears as col 5 and the three reals as lmat 3.
TEST(EntityInfo, TracesEachQueryAtItsDebugLevel)
{
    Cat_model_image m = cat_new_model("TRACE");
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    cat_set_index_layer(m, point.index, 2);
    cat_set_index_graphics(m, point.index, 0x86, 4);
    Open_model_file file("entity_info_trace", m);
    ASSERT_EQ(file.select(1), 0);
    Progress_capture progress("entity_info_trace");
    cat_debug_level = 5;
    info_of(point.element);
    // Switched off before the comparison, so that the trace level does not stay on for other
    // tests.
    cat_debug_level = 0;
    EXPECT_EQ(progress.text(), "Debug: cirtps ptype 1 stype 1 ier 0\n"
                               "Debug: in entity_info cirsiz lmat 3 ier 0\n"
                               "Debug: in entity_info lmat = 3 ier = 0\n"
                               "Debug: cirlay lay 2 ier 0\n"
                               "Debug: cirvis ent " +
                                   std::to_string(point.element) + " sho 1 pic 1 col 5 blnk 0 thk 0 lng 1 ier 0\n");
}

// ---- mass properties and transparency ----------------------------------------------------------------

TEST(MassProperties, BothPartKindsGiveTheStoredValues)
{
    std::vector<double> stored = {99};   // data double 0 is not read
    // Multiples of 1.25 up to 13.75 are exact in both encodings, which lets the values be compared
    // without a tolerance.
    for (int k = 1; k <= 11; ++k) stored.push_back(k * 1.25);
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        Cat_model_image m = cat_new_model("MASS", mvs);
        const Cat_elem_ref solid = cat_add_element(m, 7, 0, 0, {cat_reals_subrecord(13, stored, mvs)});
        const Cat_elem_ref bare = cat_add_element(m, 7, 0, 0, {});
        // Only two doubles follow the unused first one, fewer than the eleven asked for; the
        // reader must report this as empty instead of filling part of the output.
        const Cat_elem_ref short_record = cat_add_element(m, 7, 0, 0, {cat_reals_subrecord(13, {1, 2, 3}, mvs)});
        Open_model_file file("mass_props", m);
        ASSERT_EQ(file.select(1), 0);

        double values[11];
        int status = -1;
        read_mass_props_catia(1, solid.element, values, &status);
        EXPECT_EQ(status, 0);
        for (int k = 0; k < 11; ++k) EXPECT_EQ(values[k], (k + 1) * 1.25);

        // The 7 is a marker: a failing read must leave the caller's array alone, and both failing
        // calls below are checked against it.
        double untouched[11] = {7};
        read_mass_props_catia(1, bare.element, untouched, &status);
        EXPECT_EQ(status, CAT_IER_NO_MASS_PROPS);
        EXPECT_EQ(untouched[0], 7.0);
        read_mass_props_catia(1, short_record.element, untouched, &status);
        EXPECT_EQ(status, CAT_IER_EMPTY);
        EXPECT_EQ(untouched[0], 7.0);
    }
}

TEST(Transparency, DisplayWordOneIsTransparent)
{
    Cat_model_image m = cat_new_model("DISPLAY");
    struct Case {
        uint32_t word;
        int opaque;
    };
    // The whole word must equal 1: 2 shows that being non-zero is not enough, and 0x01000000,
    // which is 1 with its bytes reversed, shows that the byte order counts.
    const Case cases[] = {{1, 0}, {0, 1}, {2, 1}, {0x01000000, 1}};
    std::vector<int> elements;
    for (const Case &c : cases) {
        Cat_subrecord display{173, Cat_bytes(32, 0)};
        // The word sits at byte 24 of the display sub-record, so a record has to reach byte 28 to
        // hold it.
        cat_put_be32(display.data, 24, c.word);
        elements.push_back(cat_add_element(m, 6, 0, 0, {display}).element);
    }
    const int bare = cat_add_element(m, 6, 0, 0, {}).element;
    // Sixteen bytes end before byte 24. Such a record is answered with status 2, just like an
    // element without the sub-record.
    const int short_display = cat_add_element(m, 6, 0, 0, {Cat_subrecord{173, Cat_bytes(16, 0)}}).element;
    Open_model_file file("transparency", m);
    ASSERT_EQ(file.select(1), 0);

    for (size_t k = 0; k < elements.size(); ++k) {
        int opaque = -1, status = -1;
        get_transparency_catia(1, elements[k], &opaque, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(opaque, cases[k].opaque) << k;
    }
    int opaque = -1, status = -1;
    // Element number 0 names no element and has its own status, 1.
    get_transparency_catia(1, 0, &opaque, &status);
    EXPECT_EQ(status, 1);
    get_transparency_catia(1, bare, &opaque, &status);
    EXPECT_EQ(status, 2);
    get_transparency_catia(1, short_display, &opaque, &status);
    EXPECT_EQ(status, 2);
}

// ---- material attributes ---------------------------------------------------------------------------------

TEST(MaterialAttributes, OpacityIsAddedOncePerEntity)
{
    // A point serves as the entity, since the attribute list hangs on the block's record and not
    // on the kind of geometry.
    Test_block block;
    const int face = block.add(GCO_POINT, create_point(0));
    EXPECT_EQ(block.data()[face].attributes, nullptr);
    ASSERT_EQ(add_material_attribute(block.data(), face, OPACITY_TRANSPARENT, OPACITY_TRANSPARENT, MATERIAL_OPACITY),
              0);
    const Gco_attributes *list = block.data()[face].attributes;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    const Gco_attribute &a = list->records[0];
    EXPECT_EQ(a.code, ATTR_OPACITY);
    EXPECT_STREQ(a.name, "OPACITY");
    EXPECT_EQ(a.known, ATTR_UNKNOWN);
    EXPECT_EQ(a.value_type, 'd');
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.values[0].d, 100.0);
    // 100/255, the opacity as a fraction of full scale.
    EXPECT_EQ(a.values[1].d, 0.39215686274509803);

    // A second opacity is refused with -2 and the list keeps its one record.
    EXPECT_EQ(add_material_attribute(block.data(), face, 100, 100, MATERIAL_OPACITY), -2);
    EXPECT_EQ(block.data()[face].attributes->count, 1);

    // The colour kinds hold ints and join the list.
    ASSERT_EQ(add_material_attribute(block.data(), face, 3, 0x102030, MATERIAL_DIFFUSE_COLOUR), 0);
    ASSERT_EQ(block.data()[face].attributes->count, 2);
    const Gco_attribute &d = block.data()[face].attributes->records[1];
    EXPECT_EQ(d.code, 99991002);
    EXPECT_STREQ(d.name, "DIFFUSE_COLOUR");
    EXPECT_EQ(d.value_type, 'i');
    EXPECT_EQ(d.values[1].i, 0x102030);
    // An unknown material kind is refused with -1.
    EXPECT_EQ(add_material_attribute(block.data(), face, 1, 1, 7), -1);
}
