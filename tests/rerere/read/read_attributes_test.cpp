// Attributes of the RERERE readers: attribute codes by name, named text
// attributes with their repeatable codes, and material attributes with
// packed colours, their order and their single addition.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rerere/read/rerere_read.h"
#include "runtime/progress.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/support/block_builder.h"

using Read_attributes = Rerere_read_fixture;

// The lookup returns the code and reports a second result through the flag pointer, so both are
// checked for each name.
TEST_F(Read_attributes, CodesByName)
{
    struct Case {
        const char *name;
        int code;
        char flag;
    };
    // Case matters: PART_NAME gives 1012, while part_name falls back to 44444. So does the cut-off
    // SELECTION_SE, although SELECTION_SET_7 gets 44447. A code of its own does not imply flag
    // 'k': PART_NAME and MATERIAL_NAME have one and still expect 'u'.
    const Case cases[] = {
        {"PART_NAME", 1012, 'u'},          {"ALIAS", 21112, 'k'},
        {"part_name", 44444, 'u'},         {"ICEM_SRC", 21116, 'k'},
        {"X_UTF8_ICEM_SRC", 84444, 'u'},   {"UTF8_LOCALE", 81001, 'k'},
        {"SELECTION_SET_7", 44447, 'k'},   {"SELECTION_SE", 44444, 'u'},
        {"MY_SHAPE_NAME_2", 1021, 'k'},    {"A_CONTEXT", 40004, 'k'},
        {"XSPEC_TYPE", 21114, 'k'},        {"MATERIAL_NAME", 60000, 'u'},
        {"CURRENT CAPTURE", 20150213, 'k'}, {"Quorvanta Version", 33300002, 'k'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so a flag set for the previous name cannot pass for this one's
        // result.
        char flag = ATTR_UNKNOWN;
        EXPECT_EQ(attribute_code_for_name(c.name, &flag), c.code);
        EXPECT_EQ(flag, c.flag);
    }
}

// Seven calls are made and four records must remain, so a return of 0 does not by itself mean that
// something was stored.
TEST_F(Read_attributes, NamedTextAttributesKeepNonRepeatableCodesOnce)
{
    Test_block b;
    int id = add_point(b, 0, 0, 0);
    EXPECT_EQ(add_named_text_attribute(b.data(), id, "PART_NAME", "a"), 0);
    // Code 1012 may appear once per entity: the second value is refused with -2 and the record
    // keeps "a".
    EXPECT_EQ(add_named_text_attribute(b.data(), id, "PART_NAME", "b"), -2);
    // Both names fall back to code 44444, which may repeat, so each gets its own record and is
    // told apart by its name.
    EXPECT_EQ(add_named_text_attribute(b.data(), id, "first", "x"), 0);
    EXPECT_EQ(add_named_text_attribute(b.data(), id, "second", "y"), 0);
    // Null text is accepted with 0 but adds no record, as the count of 4 below shows.
    EXPECT_EQ(add_named_text_attribute(b.data(), id, "PART_NAME", nullptr), 0);
    // A negative entity id is likewise answered with 0, and the point's records stay as they are.
    EXPECT_EQ(add_named_text_attribute(b.data(), -1, "PART_NAME", "c"), 0);
    const std::string long_name(100, 'N');
    EXPECT_EQ(add_named_text_attribute(b.data(), id, long_name.c_str(), "z"), 0);
    EXPECT_EQ(long_name.size(), 100u);  // the caller's text is left whole

    const Gco_attributes *a = b.data()[id].attributes;
    ASSERT_NE(a, nullptr);
    // The four are PART_NAME, "first", "second" and the long name. This is an ASSERT because the
    // checks below index up to records[3].
    ASSERT_EQ(a->count, 4);
    EXPECT_EQ(a->records[0].code, 1012);
    EXPECT_EQ(a->records[0].known, 'u');
    EXPECT_STREQ(a->records[0].values[0].t, "a");
    EXPECT_EQ(a->records[1].code, 44444);
    EXPECT_EQ(a->records[2].code, 44444);
    EXPECT_STREQ(a->records[2].name, "second");
    EXPECT_EQ(a->records[3].value_type, 't');
    // The 100-character name is cut to 79 characters in the record.
    EXPECT_EQ(std::strlen(a->records[3].name), 79u);
}

// Builds one material with distinct values, applies it to a point and compares every record with a
// table in the expected order.
TEST_F(Read_attributes, MaterialAttributesInOrderAndOnlyOnce)
{
    DbasisDefDataMaterial m;
    const double diffuse[4] = {1, 0.5, 0, 0.8};
    for (int i = 0; i < 4; ++i) m.diffuse[i] = diffuse[i];
    for (int i = 0; i < 4; ++i) m.specular[i] = 1.0;
    m.transparency = 0.25;
    m.shininess = 64;
    m.refraction = 1.5;
    int number = builder.material("orange", m);
    // The attribute call receives only a material number, and no read runs here to set up the
    // state, so the table that the number refers to has to be put there by hand.
    rerere_read_state.active_material_table = builder.db()->get_active_material_table();

    Test_block b;
    int id = add_point(b, 0, 0, 0);
    add_rerere_material_attributes(b.data(), id, number);
    // Repeating the call must add nothing; a second set would make the count differ from the table
    // below.
    add_rerere_material_attributes(b.data(), id, number);
    add_rerere_material_attributes(b.data(), id, number + 1);  // no such material

    struct Case {
        int code;
        const char *name;
        char type;
        // Holds packed colours as well as real values; a colour is at most 16777215, which a
        // double stores exactly. It is not compared for the text row.
        double value;
    };
    // Diffuse (1, 0.5, 0) packs to 255 * 65536 + 127 * 256 = 16744192, and its fourth component
    // 0.8 becomes the coefficient. Transparency 0.25 turns into opacity 1 - 0.25 = 0.75, and
    // shininess 64 is expected as 0.5. Ambient, emissive, bump and reflection are not set above,
    // so their rows show what a material has by default.
    const Case cases[] = {
        {60000, "MATERIAL_NAME", 't', 0},           {99991002, "DIFFUSE_COLOUR", 'i', 16744192},
        {99991008, "DIFFUSE_COEFF", 'd', 0.8},      {1002, "COLOUR", 'i', 16744192},
        {99991001, "AMBIENT_COLOUR", 'i', 0},       {99991007, "AMBIENT_COEFF", 'd', 1.0},
        {99991003, "SPECULAR_COLOUR", 'i', 16777215}, {99991009, "SPECULAR_COEFF", 'd', 1.0},
        {99991004, "EMISSIVE_COLOUR", 'i', 0},      {99991015, "EMISSIVE_COEFF", 'd', 1.0},
        {99991005, "SHININESS", 'd', 0.5},          {99991006, "OPACITY", 'd', 0.75},
        {99991011, "BUMP_INTENSITY", 'd', 0},       {99991012, "BUMP_SOFTNESS", 'd', 0},
        {99991013, "REFLECTION", 'd', 0},           {99991014, "REFRACTION_VALUE", 'd', 1.5},
    };
    const Gco_attributes *a = b.data()[id].attributes;
    ASSERT_NE(a, nullptr);
    // Must stop the test on a mismatch, because the loop uses the record index to index the table
    // too.
    ASSERT_EQ(a->count, static_cast<int>(sizeof cases / sizeof cases[0]));
    for (int i = 0; i < a->count; ++i) {
        const Case &c = cases[i];
        const Gco_attribute &r = a->records[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.code, c.code);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.value_type, c.type);
        EXPECT_EQ(r.known, 'u');
        if (c.type == 'i') {
            // Numeric records carry two values, 100 first and the material's own value second.
            ASSERT_EQ(r.count, 2);
            EXPECT_EQ(r.values[0].i, 100);
            EXPECT_EQ(r.values[1].i, static_cast<int>(c.value));
        } else if (c.type == 'd') {
            ASSERT_EQ(r.count, 2);
            EXPECT_DOUBLE_EQ(r.values[0].d, 100.0);
            EXPECT_DOUBLE_EQ(r.values[1].d, c.value);
        } else {
            EXPECT_STREQ(r.values[0].t, "orange");
        }
    }
}

// Checks the packing alone, then that a colour already on the entity wins over the material's.
TEST_F(Read_attributes, PackedColoursAndAnEntityThatHasAColour)
{
    struct Case {
        double rgb[3];
        int packed;
    };
    // Red takes the high byte, then green, then blue. A half component is cut, not rounded: 0.5 *
    // 255 = 127.5 gives 127.
    const Case cases[] = {{{1, 0.5, 0}, 255 * 65536 + 127 * 256}, {{1, 1, 1}, 16777215}, {{0, 0, 0}, 0},
                          {{1, 0, 0}, 16711680}};
    for (const Case &c : cases) EXPECT_EQ(pack_rerere_colour(c.rgb), c.packed);

    int number = builder.material("grey", DbasisDefDataMaterial{});
    rerere_read_state.active_material_table = builder.db()->get_active_material_table();
    Test_block b;
    int id = add_point(b, 0, 0, 0);
    // Has to come before the material call, since the test is about a colour that is already
    // there.
    add_colour_attribute(b.data(), id, 100, 42);
    add_rerere_material_attributes(b.data(), id, number);
    int first = 0, packed = 0;
    ASSERT_EQ(get_colour_attribute(b.data(), id, &first, &packed), 0);
    EXPECT_EQ(packed, 42);
    int position = 0;
    // The material's other attributes are still added; only its COLOUR record gives way to the 42.
    EXPECT_EQ(find_attribute(b.data(), id, 99991002, &position), 0);
}

// The expected strings are matched letter by letter, including the spelling "Matieral" that the
// dump prints.
TEST_F(Read_attributes, MaterialTableDumpWithTheDebugSwitch)
{
    gco_progress_globals.debug = 1;
    DbasisDefDataMaterial m;
    m.shininess = 32;
    builder.material("first", m);
    builder.material("second", DbasisDefDataMaterial{});
    // A database without entities ends the read with an error code, so one point is needed for
    // RERERE_READ_OK.
    builder.point(0, 0, 0);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    EXPECT_EQ(count_in_progress("Debug: Matieral 1 first\n"), 1);
    EXPECT_EQ(count_in_progress("Debug: Matieral 2 second\n"), 1);
    EXPECT_EQ(count_in_progress("Debug: Matieral 3"), 0);
    // The dump shows the shininess as it was given, 32, unlike the attribute, which is scaled.
    EXPECT_EQ(count_in_progress("KS_ATTR_SHININESS        32\n"), 1);
    // Neither material sets a transparency, so both print opacity 1 and the line appears twice.
    EXPECT_EQ(count_in_progress("KS_ATTR_OPACITY          1\n"), 2);
}

namespace {

// Code, type and values of every attribute of an entity, as text.
std::string material_attribute_text(const Gco_attributes *a)
{
    std::string text;
    // A null attribute list gives an empty string.
    for (int i = 0; a && i < a->count; ++i) {
        const Gco_attribute &r = a->records[i];
        text += std::to_string(r.code) + r.value_type + ":";
        // The value type decides which member is read. A material name comes out as
        // "60000t:orange," followed by a space.
        for (int k = 0; k < r.count; ++k)
            text += (r.value_type == 't' ? std::string(r.values[k].t)
                     : r.value_type == 'i' ? std::to_string(r.values[k].i)
                                            : std::to_string(r.values[k].d)) + ",";
        text += " ";
    }
    return text;
}

}  // namespace

// Applies two materials to five points in turn and compares the results as text.
TEST_F(Read_attributes, MaterialAttributesAreTheSameForEveryEntityOfAMaterial)
{
    DbasisDefDataMaterial orange, grey;
    orange.diffuse[0] = 1.0;
    orange.diffuse[1] = 0.5;
    grey.diffuse[0] = grey.diffuse[1] = grey.diffuse[2] = 0.5;
    grey.shininess = 32;
    const int o = builder.material("orange", orange), g = builder.material("grey", grey);
    rerere_read_state.active_material_table = builder.db()->get_active_material_table();

    Test_block b;
    const int first = add_point(b, 0, 0, 0), second = add_point(b, 1, 0, 0), coloured = add_point(b, 2, 0, 0);
    const int other = add_point(b, 3, 0, 0), again = add_point(b, 4, 0, 0);
    ASSERT_EQ(add_colour_attribute(b.data(), coloured, 100, 255), 0);
    // The order matters: orange is used three times, then grey, then orange again, so the last
    // point shows that a change of material in between leaves no trace.
    for (const auto &[id, material] : {std::pair{first, o}, {second, o}, {coloured, o}, {other, g}, {again, o}})
        add_rerere_material_attributes(b.data(), id, material);

    const std::string orange_text = material_attribute_text(b.data()[first].attributes);
    // Without this, the equality checks below would also pass if every text were empty.
    EXPECT_NE(orange_text.find("60000t:orange,"), std::string::npos) << orange_text;
    EXPECT_EQ(material_attribute_text(b.data()[second].attributes), orange_text);
    EXPECT_EQ(material_attribute_text(b.data()[again].attributes), orange_text);
    const std::string grey_text = material_attribute_text(b.data()[other].attributes);
    EXPECT_NE(grey_text.find("60000t:grey,"), std::string::npos) << grey_text;
    EXPECT_NE(grey_text, orange_text);
    // The entity's own colour stays first and is not given again; the rest
    // follow in their order.
    const Gco_attributes *c = b.data()[coloured].attributes;
    ASSERT_NE(c, nullptr);
    // The counts agree because the entity's own colour takes the place of the material's COLOUR
    // record.
    ASSERT_EQ(c->count, b.data()[first].attributes->count);
    EXPECT_EQ(c->records[0].code, 1002);
    EXPECT_EQ(c->records[0].values[1].i, 255);
    EXPECT_EQ(c->records[1].code, 60000);
}

// A material that gives no attributes leaves nothing to free: the next
// material, and the reset of the reader's state, print no error.
TEST_F(Read_attributes, MaterialsThatGiveNothingPrintNoErrorWhenTheyGo)
{
    Test_block b;
    const int id = add_point(b, 0, 0, 0);
    const std::string out = capture_stdout([&] {
        add_rerere_material_attributes(b.data(), id, 41);
        add_rerere_material_attributes(b.data(), id, 42);
        // Reset inside the capture, so that anything it prints is checked as well.
        reset_rerere_read_state();
    });
    EXPECT_EQ(out.find("%GCO_ERR%"), std::string::npos) << out;
    EXPECT_EQ(b.data()[id].attributes, nullptr);
}
