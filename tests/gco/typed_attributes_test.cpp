// Attributes with a fixed code, name and form: tag, colour, mass properties,
// material parameters, tolerances, group members and layers.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

int count_code(const Gco_data &r, int code)
{
    int n = 0;
    for (int i = 0; r.attributes && i < r.attributes->count; ++i) n += r.attributes->records[i].code == code;
    return n;
}

TEST(TypedAttributes, TagOnceOnly)
{
    Test_block b;
    int i = b.add(GCO_POINT, create_point(0));
    EXPECT_EQ(get_tag_attribute(b.data(), i), nullptr);
    EXPECT_EQ(add_tag_attribute(b.data(), i, "BRACKET"), 0);
    // A second tag is refused with -2 and the first stays: BRACKET is still read back below.
    EXPECT_EQ(add_tag_attribute(b.data(), i, "OTHER"), -2);
    EXPECT_EQ(count_code(b.data()[i], ATTR_TAG), 1);
    const Gco_attribute &tag = b.data()[i].attributes->records[0];
    EXPECT_EQ(tag.known, 'k');
    EXPECT_STREQ(tag.name, "TAG");
    // The returned string is on the heap and the caller frees it, unlike copy_tag_attribute, which
    // fills the caller's buffer.
    char *name = get_tag_attribute(b.data(), i);
    EXPECT_STREQ(name, "BRACKET");
    std::free(name);
    // Four bytes hold three characters and the terminating zero, and the cut still returns 0.
    char small[4];
    EXPECT_EQ(copy_tag_attribute(b.data(), i, small, sizeof small), 0);
    EXPECT_STREQ(small, "BRA");   // cut to the buffer
}

TEST(TypedAttributes, ColourPacking)
{
    // Red sits in the highest of the three bytes and blue in the lowest: 1048576 + 8192 + 48 =
    // 1056816.
    const int packed = 16 * 65536 + 32 * 256 + 48;
    int rgb[3];
    unpack_rgb(packed, rgb);
    EXPECT_EQ(rgb[0], 16);
    EXPECT_EQ(rgb[1], 32);
    EXPECT_EQ(rgb[2], 48);

    Test_block b;
    int i = b.add(GCO_POINT, create_point(0));
    ASSERT_EQ(set_colour_attribute(b.data(), i, COLOUR_FIRST_VALUE, packed), 0);
    const Gco_attribute &a = b.data()[i].attributes->records[0];
    EXPECT_EQ(a.code, 1002);
    EXPECT_STREQ(a.name, "COLOUR");
    EXPECT_EQ(a.known, 'u');
    EXPECT_EQ(a.value_type, 'i');
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.values[0].i, 100);
    EXPECT_EQ(a.values[1].i, packed);
    // Setting again replaces the value instead of adding a second record, so the count stays 1.
    ASSERT_EQ(set_colour_attribute(b.data(), i, 100, 0x00FF00), 0);
    EXPECT_EQ(count_code(b.data()[i], ATTR_COLOUR), 1);
    int first, value;
    ASSERT_EQ(get_colour_attribute(b.data(), i, &first, &value), 0);
    EXPECT_EQ(value, 0x00FF00);
    EXPECT_EQ(get_colour_attribute(b.data(), -1, &first, &value), -1);

    // A colour attribute of another form is in the way and stays as it is.
    int j = b.add(GCO_POINT, create_point(0));
    // This is one double under the colour code: the setter returns -2 without changing it, and the
    // getter returns -1 for the same record.
    add_double_attribute(b.data(), j, ATTR_COLOUR, "COLOUR", 1.0);
    EXPECT_EQ(set_colour_attribute(b.data(), j, 100, packed), -2);
    EXPECT_EQ(b.data()[j].attributes->records[0].values[0].d, 1.0);
    EXPECT_EQ(get_colour_attribute(b.data(), j, &first, &value), -1);
}

TEST(TypedAttributes, MassPropertiesOnlyOnSolids)
{
    Test_block b;
    const double mp[5] = {1000, 600, 1, 2, 3};
    int solid = b.add(GCO_FSOL, nullptr);
    int face = b.add(GCO_FACE, nullptr);
    // Both entities get the same five values, so the refusal for the face can come only from its
    // entity type.
    for (int i : {solid, face}) add_double_arr_attribute(b.data(), i, ATTR_MPROPS, "MPROPS", 5, mp);
    double out[5] = {};
    ASSERT_EQ(get_mass_properties(b.data(), solid, out), 0);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[4], 3);
    EXPECT_EQ(get_mass_properties(b.data(), face, out), -1);
}

TEST(TypedAttributes, MaterialParameters)
{
    Test_block b;
    int i = b.add(GCO_POINT, create_point(0));
    // Each of the three attributes is given as code, flag, name, value type, value count and
    // values. Variable arguments are not converted, so a 'd' value has to be written 0.0, since a
    // plain 0 would be passed as an int.
    Gco_attributes *list = create_attributes(1900, 3, 99991005, 'u', "SHININESS", 'd', 2, 0.0, 0.75, 99991003, 'u',
                                             "SPECULAR_COLOUR", 'i', 2, 0, 65280, 99991006, 'u', "OPACITY", 'i', 2,
                                             0, 1);
    add_entity_attributes(b.data(), i, list);
    // The entity holds its own copy: the parameters are read back after this list is gone.
    free_attributes(&list);
    double v = 0;
    ASSERT_EQ(get_material_parameter(b.data(), i, &v, 99991005), 0);
    EXPECT_EQ(v, 0.75);
    v = 0;
    // A short number finds the same attribute as the full code, 5 for 99991005 and 3 for 99991003.
    // The second of the two values is returned, with an int converted to double: 65280 becomes
    // 65280.0.
    ASSERT_EQ(get_material_parameter(b.data(), i, &v, 5), 0);
    EXPECT_EQ(v, 0.75);
    ASSERT_EQ(get_material_parameter(b.data(), i, &v, 3), 0);
    EXPECT_EQ(v, 65280.0);
    EXPECT_EQ(get_material_parameter(b.data(), i, &v, 6), -1);   // only doubles for opacity
    EXPECT_EQ(get_material_parameter(b.data(), i, &v, 16), -1);
}

TEST(TypedAttributes, AngleToleranceFirstOneDecides)
{
    Test_block b;
    int i = b.add(GCO_BSOLID, nullptr);
    double v = 0;
    EXPECT_EQ(get_angle_tolerance_attribute(b.data(), i, &v), 0);
    Gco_attributes *list = create_attributes(1900, 2, ATTR_DORMANT_ANGLE_TOLERANCE, 'k', "DORMANT_ANGLE_TOLERANCE",
                                             'd', 1, 0.5, ATTR_ANGLE_TOLERANCE, 'k', "ANGLE_TOLERANCE", 'd', 1, 0.1);
    add_entity_attributes(b.data(), i, list);
    free_attributes(&list);
    // The result tells which attribute answered: 0 for none, 2 for the dormant one. It stands
    // first in the list, so its 0.5 wins over the 0.1 behind it.
    EXPECT_EQ(get_angle_tolerance_attribute(b.data(), i, &v), 2);
    EXPECT_EQ(v, 0.5);
}

TEST(TypedAttributes, SolidMarkers)
{
    Test_block b;
    int open = b.add(GCO_OPEN_SOLID, nullptr);
    int face = b.add(GCO_FACE, nullptr);
    set_sewing_tolerance_attribute(b.data(), open, 0.01);
    set_sewing_tolerance_attribute(b.data(), open, 0.02);
    set_sewing_tolerance_attribute(b.data(), face, 0.02);
    add_single_face_skin_attribute(b.data(), open);
    add_single_face_skin_attribute(b.data(), open);
    add_single_face_skin_attribute(b.data(), face);
    EXPECT_EQ(count_code(b.data()[open], ATTR_SEWING_TOLERANCE), 1);
    EXPECT_EQ(b.data()[open].attributes->records[0].values[0].d, 0.02);
    EXPECT_EQ(count_code(b.data()[open], ATTR_SINGLE_FACE_SKIN), 1);
    // This has to be checked before add_mtime_attribute runs, as that call gives the face its
    // first attribute.
    EXPECT_EQ(b.data()[face].attributes, nullptr);
    EXPECT_EQ(add_mtime_attribute(b.data(), face, "2024-01-01"), 0);
    EXPECT_EQ(add_mtime_attribute(b.data(), face, "2024-01-02"), -2);
}

TEST(TypedAttributes, GroupMembersGrowByFifty)
{
    Test_block b;
    const int ids[3] = {1, 2, 3};
    int g = b.add(GCO_GROUP, create_detail(2701, 3, ids));
    int member = b.add(GCO_POINT, create_point(0));
    // The group starts with 3 ids and room for 3. The first addition raises the room to 53, which
    // the fiftieth fills exactly; the next one raises it to 103.
    for (int k = 0; k < 50; ++k) ASSERT_EQ(add_group_member(b.data(), g, member), 0);
    const Gco_detail *group = static_cast<Gco_detail *>(b.data()[g].entity);
    EXPECT_EQ(group->num_ents, 53);
    int alloc;
    get_num_alloc(b.data(), g, &alloc);
    EXPECT_EQ(alloc, 53);
    EXPECT_EQ(b.data()[member].header->usage, 'g');
    ASSERT_EQ(add_group_member(b.data(), g, member), 0);
    get_num_alloc(b.data(), g, &alloc);
    EXPECT_EQ(alloc, 103);
    EXPECT_EQ(group->gco_ids[0], 1);
    EXPECT_EQ(group->gco_ids[53], member);
    EXPECT_EQ(add_group_member(b.data(), member, g), -1);   // not a group
}

// TEST_F takes its suite name from the fixture class, so the empty derived struct gives these
// tests a name of their own.
struct Layer_options : Progress_fixture {};

TEST_F(Layer_options, RemapLayersToRange)
{
    // With cycling, a layer above 1023 wraps: 1500 - 1024 = 476. Without it, the layer goes to the
    // base layer, or to 1023 when the base is -1. A layer below 0 does not wrap, and layers
    // already in range, 1023 included, stay.
    struct Case {
        int cycle, base, layer, expect;
    } cases[] = {
        {0, -1, 1500, 1023}, {0, 7, 1500, 7},  {1, -1, 1500, 476}, {0, -1, -5, 1023},
        {1, -1, -5, 1023},   {1, 7, -5, 7},    {0, -1, 500, 500},  {1, -1, 1023, 1023},
    };
    for (const Case &c : cases) {
        translator_options.cycle_layer = c.cycle;
        translator_options.base_layer = c.base;
        Test_block b;
        int i = b.add(GCO_POINT, create_point(0));
        b.data()[i].header->layer_number = c.layer;
        ASSERT_EQ(remap_layers_to_range(b.data(), b.block.num_ents, 0, 1023), 0);
        EXPECT_EQ(b.data()[i].header->layer_number, c.expect) << c.cycle << " " << c.base << " " << c.layer;
    }
    // A base layer outside 0 to 1023 makes the whole call fail, and the layer stays at 1500 even
    // though cycling is still on from the last case.
    translator_options.base_layer = 2000;
    Test_block b;
    int i = b.add(GCO_POINT, create_point(0));
    b.data()[i].header->layer_number = 1500;
    EXPECT_EQ(remap_layers_to_range(b.data(), 1, 0, 1023), -1);
    EXPECT_EQ(b.data()[i].header->layer_number, 1500);
}

TEST_F(Layer_options, InvalidFlagIsReportedInTheProgressFile)
{
    open_progress("flag.txt", false);
    Test_block b;
    int i = b.add(GCO_POINT, create_point(0));
    EXPECT_EQ(add_text_attribute_k_u(b.data(), i, 21104, "X", "text", 'x'), -1);
    EXPECT_EQ(progress_text(), "ERROR: Invalid 'unknown' flag supplied 'x'\n"
                               "     :  Must be ATTR_UNKNOWN or ATTR_KNOWN\n"
                               "     :  (in add_text_attribute_k_u'\n");
    EXPECT_EQ(add_text_attribute_k_u(b.data(), i, 21104, "X", "text", 'u'), 0);
    char buffer[16];
    ASSERT_EQ(get_text_attribute_21104(b.data(), i, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "text");
}

TEST(TypedAttributes, UppercaseEspaceNames)
{
    Test_block b;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int e = b.add(GCO_ESPACE, create_espace(1800, "axis_1b", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, identity));
    // The null name has to survive the pass; in axis_1b only the letters change.
    int unnamed = b.add(GCO_ESPACE, create_espace(0));
    uppercase_espace_names(b.data(), b.block.num_ents);
    EXPECT_STREQ(static_cast<Gco_espace *>(b.data()[e].entity)->name, "AXIS_1B");
    EXPECT_EQ(static_cast<Gco_espace *>(b.data()[unnamed].entity)->name, nullptr);
}

}  // namespace
