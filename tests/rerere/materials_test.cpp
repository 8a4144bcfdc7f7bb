// Materials from colours: shared materials by name, generated names, the
// parameters that shape a material, the brep mode's tags, the active
// material table, and no number for a material the database refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rerere/writer.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"

namespace {

// Reads back the material number that the pass leaves on a gco entity. RERERE_NO_INT_ATTRIBUTE
// comes back when the entity carries no such attribute, which is how the tests tell that it got no
// material.
int gumid(Test_block &b, int id) { return get_named_int_attribute(b.data(), id, "MATERIAL_GUMID"); }

// A material parameter as the readers store it: two doubles, the value second.
void add_parameter(Test_block &b, int id, int parameter, double value)
{
    // The arguments after the name give the value type 'd', the count 2 and then that many
    // doubles, so the leading value is written 0.0 and not 0. Adding the list does not hand it
    // over: the caller still frees it.
    Gco_attributes *made = create_attributes(1900, 1, parameter, 'u', "MATERIAL_PARAMETER", 'd', 2, 0.0, value);
    ASSERT_EQ(add_entity_attributes(b.data(), id, made), 0);
    free_attributes(&made);
}

}  // namespace

// A test colours entities, runs write_materials, and checks the numbers left on the gco side with
// gumid. It then reloads the saved database and looks materials up under those same numbers, so
// both sides of the numbering are covered.
class Materials : public Rerere_fixture {
protected:
    // The materials pass in one transaction, as the driver runs it.
    void write_materials(int mode)
    {
        // The result is checked with EXPECT and not ASSERT, so a failing pass still reaches
        // end_transaction and leaves no transaction open for the rest of the test.
        DbasisMTransaction::begin_transaction(db, false, 0);
        EXPECT_EQ(write_rerere_materials(mode, db, &model.block), 0);
        DbasisMTransaction::end_transaction(db, 1, true, 0);
    }
    // The material of number n in the loaded database's active table.
    static DbasisMaterial material(DbasisDatabase *loaded, int n)
    {
        // Material numbers start at 1, as the MATERIAL_GUMID values do, so a number read with
        // gumid can be used here unchanged.
        return DbasisMaterial::cast(DbasisMaterialTable::cast(loaded->get_active_material_table()).get_material(n));
    }
};

TEST_F(Materials, SameColourSharesOneNamedMaterial)
{
    // The surface under the two faces gets no colour of its own; the colours sit on the faces.
    int surface = add_unit_psurface(model);
    int a = model.add(GCO_FACE, make_face(0, surface, {{}}));
    int b = model.add(GCO_FACE, make_face(0, surface, {{}}));
    int c = add_unit_psurface(model, 4.0);
    int plain = add_unit_psurface(model, 6.0);
    int point = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    set_colour(model, a, 255, 0, 0);
    set_colour(model, b, 255, 0, 0);
    set_colour(model, c, 1, 2, 3);
    set_colour(model, point, 0, 0, 255);
    write_materials(1);

    // Numbers follow the order in which new materials turn up: a makes material 1, b has the same
    // colour and shares it, and c makes material 2.
    EXPECT_EQ(gumid(model, a), 1);
    EXPECT_EQ(gumid(model, b), 1);
    EXPECT_EQ(gumid(model, c), 2);
    EXPECT_EQ(gumid(model, plain), RERERE_NO_INT_ATTRIBUTE);
    EXPECT_EQ(gumid(model, point), RERERE_NO_INT_ATTRIBUTE) << "points are no candidates";
    const std::string text = progress();
    EXPECT_NE(text.find("info: Material created \"Red\"\n"), std::string::npos);
    // The search text stops before the colour values, so it would match any generated name.
    // Material 2 does exist, as the table below shows, but its creation is not announced with this
    // line.
    EXPECT_EQ(text.find("info: Material created \"Unknown"), std::string::npos);
    EXPECT_NE(text.find("info: Material table created \"material_table\" and set as active\n"), std::string::npos);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisMaterialTable table = DbasisMaterialTable::cast(loaded->get_active_material_table());
    // Three coloured candidates end in two materials, because a and b share one.
    ASSERT_EQ(table.get_n_materials(), 2);
    EXPECT_STREQ(material(loaded, 1).get_name(), "Red");
    EXPECT_STREQ(material(loaded, 2).get_name(), "Unknown Material (1,2,3)");
    DbasisDefDataMaterial data;
    DbasisDefDataMaterialTextures textures;
    material(loaded, 2).get_material_data(data, textures);
    // A colour component is divided by 255 on its way into the material: 1 becomes 1/255 and 3
    // becomes 3/255. The fourth component is 1.0 when no parameter sets it.
    EXPECT_DOUBLE_EQ(data.diffuse[0], 1 / 255.0);
    EXPECT_DOUBLE_EQ(data.diffuse[2], 3 / 255.0);
    EXPECT_EQ(data.diffuse[3], 1.0);
}

TEST_F(Materials, GivenNamesMatchCaseSensitively)
{
    int a = add_unit_psurface(model);
    int b = add_unit_psurface(model, 2.0);
    int c = add_unit_psurface(model, 4.0);
    set_colour(model, a, 255, 0, 0);
    set_colour(model, b, 0, 255, 0);
    set_colour(model, c, 0, 0, 255);
    // The entity a has no MATERIAL_NAME, so its colour names its material Red. The name "red"
    // differs from that in case alone and still makes a second material, while c's "Red" finds the
    // first one.
    add_text(model, b, 60000, "MATERIAL_NAME", "red");
    add_text(model, c, 60000, "MATERIAL_NAME", "Red");
    write_materials(1);
    EXPECT_EQ(gumid(model, a), 1);
    EXPECT_EQ(gumid(model, b), 2);
    EXPECT_EQ(gumid(model, c), 1) << "named Red, it takes the Red material whatever its colour";
}

TEST_F(Materials, ParametersShapeTheMaterial)
{
    int s = add_unit_psurface(model);
    set_colour(model, s, 255, 0, 0);
    struct Parameter {
        int id;
        double value;
    } parameters[] = {{99991002, double(0x0000FF)}, {99991008, 0.5}, {99991001, double(0x00FF00)},
                      {99991003, double(0xFFFFFF)}, {99991009, 0.25}, {99991005, 0.5},
                      {99991006, 0.75}, {99991013, 0.125}};
    // The entity itself is red, so any part of the diffuse colour that is not red must have come
    // from a parameter.
    for (const Parameter &p : parameters) add_parameter(model, s, p.id, p.value);
    write_materials(1);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisDefDataMaterial data;
    DbasisDefDataMaterialTextures textures;
    material(loaded, 1).get_material_data(data, textures);
    // A colour parameter is one packed number whose lowest byte is the third component: 0x0000FF
    // gives (0, 0, 1), 0x00FF00 gives (0, 1, 0) and 0xFFFFFF gives (1, 1, 1).
    EXPECT_EQ(std::vector<double>(data.diffuse, data.diffuse + 4), (std::vector<double>{0, 0, 1, 0.5}));
    EXPECT_EQ(std::vector<double>(data.ambient, data.ambient + 4), (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(std::vector<double>(data.specular, data.specular + 4), (std::vector<double>{1, 1, 1, 0.25}));
    // Parameter 99991005 is a fraction of 128, so 0.5 arrives as 64.
    EXPECT_EQ(data.shininess, 64.0);
    EXPECT_EQ(data.transparency, 0.25);
    EXPECT_EQ(data.reflection, 0.125);
    EXPECT_STREQ(material(loaded, 1).get_name(), "Red") << "the entity colour names the material";
}

TEST_F(Materials, BrepModeTagsFacesAndSurfaces)
{
    int surfaces[3], faces[3];
    for (int k = 0; k < 3; ++k) {
        surfaces[k] = add_unit_psurface(model, 2.0 * k);
        faces[k] = model.add(GCO_FACE, make_face(0, surfaces[k], {{}}));
    }
    int solid = model.add(GCO_BSOLID, make_body({faces[0], faces[1], faces[2]}));
    // The solid alone is coloured; its faces and their surfaces can get the material number only
    // by way of the solid.
    set_colour(model, solid, 0, 128, 0);
    write_materials(2);
    int tagged = 0;
    for (int id = 0; id < model.block.num_ents; ++id) tagged += gumid(model, id) == 1;
    // One solid, three faces and three surfaces carry number 1, which makes 7.
    EXPECT_EQ(tagged, 7);
    EXPECT_NE(progress().find("info: Material created \"Green\"\n"), std::string::npos);
}

TEST_F(Materials, RefusedMaterialGetsNoNumber)
{
    // The good material comes first, so that there is a previous number, 1, which the refused
    // entity could wrongly pick up.
    int red = add_unit_psurface(model);
    int refused = add_unit_psurface(model, 2.0);
    set_colour(model, red, 255, 0, 0);
    set_colour(model, refused, 0, 0, 255);
    // A shininess the database cannot store: the material is not made.
    add_parameter(model, refused, 99991005, std::numeric_limits<double>::quiet_NaN());
    write_materials(1);
    EXPECT_EQ(gumid(model, red), 1);
    EXPECT_EQ(gumid(model, refused), RERERE_NO_INT_ATTRIBUTE) << "not the previous material's number";

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    // The refused material takes no place in the table, and the pass as a whole still returned 0.
    EXPECT_EQ(DbasisMaterialTable::cast(loaded->get_active_material_table()).get_n_materials(), 1);
}

TEST_F(Materials, EntitiesWithoutColourLeaveAnEmptyTable)
{
    add_unit_psurface(model);
    write_materials(1);
    // The table is created and made active even though no material goes into it.
    EXPECT_NE(progress().find("info: Material table created \"material_table\" and set as active\n"),
              std::string::npos);
    EXPECT_EQ(gumid(model, 0), RERERE_NO_INT_ATTRIBUTE);
}
