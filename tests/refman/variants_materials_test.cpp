// Variants, snapshots and materials as tolbrek's users meet them: the
// skeleton reference file followed by Variant and CurrentVariant blocks,
// run with struct_read (no part is converted), and the dittos, views,
// snapshot file, variant list and materials file read back; databases with
// materials made with the database layer.
#include <cmath>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "refman/refman.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/reference_files.h"

namespace {

// Each test writes the skeleton plus state blocks, runs tolbrek through run_program, and loads the
// viewer file into an Assembly that owns the block read. Values in a state block go to the
// References by position: the first to entry 2, the top-level wheel-2, and the second to entry 5,
// the wheel-5 inside Axle. Material names and colour indices are looked up in a database or in the
// built-in colours, and the results appear as attributes, in the snapshot and in the materials
// file. Environment and input must be ready before the run, and the exit code is checked before
// outputs are read.
const char DESIGN_VARIANT[] =
    "Variant { VariantName { \"Design.1\" } Visible { True False } MaterialName { \"Red Paint\" \"Glass \" } "
    "ColorIndex { 2 3 } Transform { True False } RMDisplay { True False } }\n";

// An installation whose bin holds the launcher stand-in.
std::string variants_installation(const Scratch_dir &dir)
{
    const std::string inst = dir.file("inst");
    mkdir(inst.c_str(), 0755);
    mkdir((inst + "/bin").c_str(), 0755);
    // The script fails whenever it is started, so no conversion can succeed through it. The runs
    // below use struct_read and need the launcher only to be present.
    write_file(inst + "/bin/trelmo.cmd", "#!/bin/sh\nexit 1\n");
    chmod((inst + "/bin/trelmo.cmd").c_str(), 0755);
    return inst;
}

// One object owns one block: the constructor reads it and the destructor frees it. Pointers taken
// from it, such as names and masks, are good only while the object lives. Keep it a local and
// don't copy it, or two destructors would free the same block.
struct Assembly {
    GCO_block_struct block{nullptr, 0, 0, 0};
    // Holds what read_gco_file returned. Tests that index beyond the skeleton compare it first.
    int count = -1;
    explicit Assembly(const std::string &path) { count = read_gco_file(path.c_str(), &block); }
    ~Assembly() { free_gco_block(&block); }
    std::string text(int i, const char *name) const
    {
        char *t = refman::get_named_text_attribute(block.gco_data, i, name);
        std::string s = t ? t : "<none>";
        std::free(t);
        return s;
    }
    // The values of the first attribute of the code, as doubles.
    std::vector<double> values(int i, int code) const
    {
        int position = 0;
        // Zero means found, with position filled in. An absent attribute gives an empty vector,
        // which equals none of the expected pairs.
        if (find_attribute(block.gco_data, i, code, &position) != 0) return {};
        const Gco_attribute &a = block.gco_data[i].attributes->records[position];
        std::vector<double> v;
        // value_type tells which member holds the number. Integers widen to double without loss,
        // so packed colours such as 16711680 can be compared exactly.
        for (int k = 0; k < a.count; ++k) v.push_back(a.value_type == 'd' ? a.values[k].d : a.values[k].i);
        return v;
    }
    std::string name_of(int i, int code) const
    {
        int position = 0;
        if (find_attribute(block.gco_data, i, code, &position) != 0) return "<none>";
        return block.gco_data[i].attributes->records[position].name;
    }
    int view_named(const char *name) const
    {
        // Header and entity type are tested before the cast, in that order, because an entry may
        // have no header and the cast itself checks nothing. The first view of the name wins, and
        // -1 means none.
        for (int i = 0; i < count; ++i)
            if (block.gco_data[i].header && block.gco_data[i].header->entity_type == GCO_VIEW_3D &&
                std::string(static_cast<Gco_view_3d *>(block.gco_data[i].entity)->name) == name)
                return i;
        return -1;
    }
};

// Holds the three variables for as long as the object lives, so it must be created before the run
// and outlast it. The two nulls keep values from the tester's own shell out of the run.
struct Tolbrek_env {
    Scoped_env inst, prog, release;
    explicit Tolbrek_env(const std::string &installation)
        : inst("KS_INST", installation.c_str()), prog("KSC_PROG_FILE", nullptr), release("KS_CATIA5_VERSION", nullptr)
    {
    }
};

}  // namespace

TEST(TolbrekVariants, SelectedVariantShapesTheDittosAndTheSnapshot)
{
    Scratch_dir dir("tolbrek_variant_design");
    const std::string in = dir.file("assy.rms"), out = dir.file("assy.vwr");
    write_file(in, assembly_reference_file() + DESIGN_VARIANT +
                       "Variant { VariantName { \"Other\" } Visible { False True } }\n");
    Tolbrek_env env(variants_installation(dir));

    // The block is named "Design.1" but is asked for as "Design", and that is also the name its
    // view and snapshot carry.
    Program_run run = run_program("tolbrek", {in, out, "struct_read", "variant", "Design", "include_vis_mask"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    Assembly a(out);
    // Entries 0 to 5 are the skeleton; the views come after them, so a count of 6 would mean that
    // none was written.
    ASSERT_GT(a.count, 6);
    EXPECT_EQ(a.block.gco_data[2].header->visible, 'y');
    EXPECT_EQ(a.text(2, "MATERIAL_NAME"), "Red Paint");
    // ColorIndex 2 is the built-in red, 1 0 0, packed as 255 * 65536 = 16711680. The colour is the
    // second value of the pair.
    EXPECT_EQ(a.values(2, ATTR_COLOUR), (std::vector<double>{100, 16711680}));
    EXPECT_EQ(a.values(2, 99991002), (std::vector<double>{100, 16711680}));
    // The second value is the colour's fourth component, which is 1 for the built-in colours.
    EXPECT_EQ(a.values(2, 99991008), (std::vector<double>{100, 1}));
    EXPECT_EQ(a.block.gco_data[5].header->visible, 'n');
    EXPECT_EQ(a.text(5, "MATERIAL_NAME"), "<none>");  // RMDisplay False
    // Transform False takes the second instance's placement away; the
    // first keeps its own.
    EXPECT_EQ(static_cast<Gco_ditto *>(a.block.gco_data[2].entity)->translation[0], 10);
    // An instance inside a node carries the node's name before its own, joined by a colon; a
    // top-level instance has its own name alone.
    EXPECT_EQ(a.text(5, "NGID"), "Axle:wheel-5");
    EXPECT_EQ(a.text(2, "NGID"), "wheel-2");

    // One view per Variant, with the mask of its visible instances.
    const int design = a.view_named("Design"), other = a.view_named("Other");
    // Both indices are used on the block below, so a missing view has to end the test here.
    ASSERT_GE(design, 0);
    ASSERT_GE(other, 0);
    // Values apply in file order: the shared part detail takes the last
    // instance's value.
    struct Bits {
        int view;
        std::vector<int> set, clear;
    } masks[] = {{design, {2}, {1, 3, 5}}, {other, {1, 5}, {2, 3}}};
    // Design has Visible True False, so bit 2 is set and bit 5 clear. Detail 1 serves both wheels
    // and ends with the second value, False. Other has False True, which turns bits 1, 2 and 5
    // round. Bit 3, the Axle detail, stays clear in both.
    for (const Bits &m : masks) {
        int position = 0;
        ASSERT_EQ(find_attribute(a.block.gco_data, m.view, ATTR_VIEW_VISIBILITY, &position), 0);
        // The mask is the attribute's second value and points into the block, so it may be read
        // only while a is alive.
        const unsigned char *bits = a.block.gco_data[m.view].attributes->records[position].values[1].mask;
        for (int b : m.set) EXPECT_TRUE(refman::test_mask_bit(b, bits)) << m.view << " " << b;
        for (int b : m.clear) EXPECT_FALSE(refman::test_mask_bit(b, bits)) << m.view << " " << b;
    }

    const std::string snapshot = read_file(dir.file("assy.snap_shot.xml"));
    // rfind with position 0 can match only at the start, so this tests the beginning of the file.
    EXPECT_EQ(snapshot.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<snapshots title = \"Snapshot Experience\">\n", 0),
              0u)
        << snapshot;
    EXPECT_NE(snapshot.find("  <snapshot name = \"Design\" description = \"Description for snapshot\" >\n"),
              std::string::npos);
    // The transform is the nine numbers of the identity matrix followed by the translation 10, 20,
    // 30. Ns is 1000 times the colour's fourth component, here 1.
    EXPECT_NE(snapshot.find("       <instance name = \"CHLD0000wheel-2:\" material = \"Red Paint\" colour_name = \"Red\" "
                            "Kd = \"1.000000 0.000000 0.000000\" Ns = \"1000.000000\"  transform=\"  1, 0, 0, 0, 1, 0, "
                            "0, 0, 1, 10, 20, 30\"/>\n"),
              std::string::npos)
        << snapshot;
    // The instance inside Axle is hidden in Design, so the snapshot must not list it.
    EXPECT_EQ(snapshot.find("CHLD0000Axle"), std::string::npos);
    EXPECT_EQ(snapshot.find("Other"), std::string::npos);  // only the selected state
    EXPECT_NE(snapshot.find("</snapshots>\n"), std::string::npos);
    const std::string progress = read_file(out + ".progva.log");
    // The log line ties ditto 2 to the detail it places, entry 1.
    EXPECT_NE(progress.find("GCO ID DIT     2 DET     1 wheel-2"), std::string::npos) << progress;
}

TEST(TolbrekVariants, WithoutVariantTheCurrentOneAppliesAndEveryStateIsListed)
{
    Scratch_dir dir("tolbrek_variant_list");
    const std::string in = dir.file("assy.rms"), out = dir.file("assy.vwr");
    write_file(in, assembly_reference_file() + DESIGN_VARIANT +
                       // A value that is no word and values beyond the References are passed over.
                       "Variant { Visible { True Maybe True True } VariantName { \"Open\" } }\n"
                       "CurrentVariant { { } VariantName { \"Ignored\" } Visible { False True } "
                       "MaterialName { \"x\" \"y\" } ColorIndex { 4 5 } RMDisplay { False True } "
                       "Transform { True False } }\n");
    Tolbrek_env env(variants_installation(dir));

    Program_run run = run_program("tolbrek", {in, out, "struct_read"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // Named states in file order. The CurrentVariant block adds no line of its own.
    EXPECT_EQ(read_file(dir.file("assy.variant_list.txt")), "Design\nOpen\n");
    Assembly a(out);
    // From the current state's Visible { False True }: the opposite of Design, so a run that
    // applied Design by mistake would fail here.
    EXPECT_EQ(a.block.gco_data[2].header->visible, 'n');
    EXPECT_EQ(a.block.gco_data[5].header->visible, 'y');
    EXPECT_EQ(a.text(5, "MATERIAL_NAME"), "y");
    EXPECT_EQ(a.values(5, ATTR_COLOUR), (std::vector<double>{100, 0xFFFF00}));  // 5 "Yellow"
    // The view has a fixed name; the VariantName "Ignored" inside the block is not used for it.
    EXPECT_GE(a.view_named("Current Variant"), 0);
    const std::string snapshot = read_file(dir.file("assy.snap_shot.xml"));
    EXPECT_NE(snapshot.find("<snapshot name = \"Open\""), std::string::npos) << snapshot;
    EXPECT_NE(snapshot.find("CHLD0000Axle:wheel-5:"), std::string::npos) << snapshot;
    const std::string progress = read_file(out + ".progva.log");
    // The word that could not be read is named in the log, and the run still ends with 0.
    EXPECT_NE(progress.find("Maybe"), std::string::npos) << progress;
    // Open lists four Visible values for two References.
    EXPECT_NE(progress.find("more values than the 2 References"), std::string::npos) << progress;

    // variant_clean drops the hidden instance from its node and the hidden
    // top-level instance from the block.
    const std::string cleaned = dir.file("clean.vwr");
    run = run_program("tolbrek", {in, cleaned, "struct_read", "variant", "Open", "variant_clean"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    Assembly c(cleaned);
    EXPECT_EQ(c.block.gco_data[2].header->entity_type, GCO_DITTO);  // Open shows both
    const std::string other = dir.file("other.vwr");
    // The input is overwritten, so the next run sees only the state "Hide". The block in c was
    // loaded earlier and isn't affected.
    write_file(in, assembly_reference_file() + "Variant { VariantName { \"Hide\" } Visible { False False } }\n");
    run = run_program("tolbrek", {in, other, "struct_read", "variant", "Hide", "variant_clean"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    Assembly h(other);
    // The cleaned entry keeps its place with type 0 and isn't taken out, so the indices after it
    // still hold: the Axle detail is found at 3 as before.
    EXPECT_EQ(h.block.gco_data[2].header->entity_type, 0);
    // Its sole member was entry 5, now hidden, so the node remains but is empty.
    EXPECT_EQ(static_cast<Gco_detail *>(h.block.gco_data[3].entity)->num_ents, 0);
}

TEST(TolbrekMaterials, DatabaseMaterialAppliedAndWrittenOut)
{
    Scratch_dir dir("tolbrek_materials");
    const std::string database = dir.file("mat.icem");
    {
        // The inner scope ends the builder's life before tolbrek opens the saved file.
        Rerere_db_builder b;
        DbasisDefDataMaterial steel;
        // Each value is traced to its own attribute below: diffuse 0.5 to the packed colour,
        // diffuse[3] 0.8 to 99991008, emissive[3] 0.125 to 99991015, and transparency 0.25 to
        // 99991006 as 1 - 0.25 = 0.75.
        for (int k = 0; k < 3; ++k) steel.diffuse[k] = 0.5;
        steel.diffuse[3] = 0.8;
        steel.emissive[3] = 0.125;
        steel.transparency = 0.25;
        steel.shininess = 0.3;
        b.material("Steel", steel);
        DbasisDefDataMaterial glass;
        // The angle brackets are there to show that names are escaped in the XML. No instance uses
        // this material.
        b.material("Gl<a>ss", glass);
        ASSERT_TRUE(b.save(database));
    }
    const std::string in = dir.file("assy.rms"), out = dir.file("assy.vwr");
    std::string skeleton = assembly_reference_file();
    // 15 is the length of the path being replaced. The new folder doesn't match where the database
    // was saved; a mat.icem lies beside the input. If the skeleton no longer held the old path,
    // replace would throw on npos and the test would fail.
    skeleton.replace(skeleton.find("C:\\lib\\mat.icem"), 15, "D:\\elsewhere\\mat.icem");
    write_file(in, skeleton + "Variant { VariantName { \"Paint\" } Visible { True True } MaterialName { \"Steel\" "
                              "\"none\" } RMDisplay { True True } }\n");
    Tolbrek_env env(variants_installation(dir));
    const std::string materials_file = dir.file("m.xml");

    Program_run run = run_program("tolbrek", {in, out, "struct_read", "variant", "Paint", "output_materials", materials_file}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    Assembly a(out);
    // 0.5 * 255 = 127.5 rounds to 128 in each byte: 128 * 65536 + 128 * 256 + 128 = 8421504.
    EXPECT_EQ(a.values(2, ATTR_COLOUR), (std::vector<double>{100, 8421504}));
    EXPECT_EQ(a.values(2, 99991002), (std::vector<double>{100, 8421504}));
    EXPECT_EQ(a.values(2, 99991006), (std::vector<double>{100, 0.75}));
    EXPECT_EQ(a.values(2, 99991015), (std::vector<double>{100, 0.125}));
    EXPECT_EQ(a.name_of(2, 99991015), "SPECULAR_COEFF");
    EXPECT_EQ(a.values(2, 99991008), (std::vector<double>{100, 0.8}));
    // A name not in the list and no colour index: the name alone.
    EXPECT_EQ(a.text(5, "MATERIAL_NAME"), "none");
    // The second instance may have no colour at all or some other one, just not Steel's. The empty
    // test comes first because it guards the index.
    EXPECT_TRUE(a.values(5, ATTR_COLOUR).empty() || a.values(5, ATTR_COLOUR)[1] != 8421504);

    const std::string xml = read_file(materials_file);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<materials title = \"Material Experience\" "
                        "System=\"IcemDB\">\n",
                        0),
              0u)
        << xml;
    EXPECT_NE(xml.find("   <material name = \"Steel\">\n      <Ka = "), std::string::npos) << xml;
    EXPECT_NE(xml.find("      <Kd = \"0.5 0.5 0.5\" Description=\"Diffuse RGB\"/>\n"), std::string::npos) << xml;
    EXPECT_NE(xml.find("      <d = \"0.75\"/> Description=\"Opacity\"\n"), std::string::npos) << xml;
    // The file lists the database's materials and not just those applied: this one appears
    // although no instance asks for it.
    EXPECT_NE(xml.find("   <material name = \"Gl&lt;a&gt;ss\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("</materials>\n"), std::string::npos);
    const std::string snapshot = read_file(dir.file("assy.snap_shot.xml"));
    EXPECT_NE(snapshot.find("material = \"Steel\" Ka = "), std::string::npos) << snapshot;
    // The snapshot prints six decimals, while the materials file writes the same opacity as 0.75.
    EXPECT_NE(snapshot.find(" d = \"0.750000\""), std::string::npos) << snapshot;
}

TEST(TolbrekMaterials, EveryDatabaseBesideTheInputIsRead)
{
    // Without database.icem every ICEM file of the input folder is read for
    // materials, not only the first that holds some.
    Scratch_dir dir("tolbrek_material_folder");
    for (const char *name : {"first", "second"}) {
        Rerere_db_builder b;
        DbasisDefDataMaterial m;
        // first.icem holds Steel alone and second.icem Glass alone, so finding both names proves
        // that both files were read.
        b.material(name[0] == 'f' ? "Steel" : "Glass", m);
        ASSERT_TRUE(b.save(dir.file(std::string(name) + ".icem")));
    }
    const std::string in = dir.file("assy.rms"), out = dir.file("assy.vwr"), xml = dir.file("m.xml");
    std::string skeleton = assembly_reference_file();
    // The Import block is the skeleton's first line. Cutting it leaves no database named in the
    // reference file.
    skeleton.erase(0, skeleton.find('\n') + 1);  // no Import block
    write_file(in, skeleton + "Variant { VariantName { \"V\" } Visible { True True } MaterialName { \"Steel\" "
                              "\"Glass\" } RMDisplay { True True } }\n");
    Tolbrek_env env(variants_installation(dir));
    Program_run run = run_program("tolbrek", {in, out, "struct_read", "variant", "V", "output_materials", xml}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::string materials = read_file(xml);
    EXPECT_NE(materials.find("<material name = \"Steel\">"), std::string::npos) << materials;
    EXPECT_NE(materials.find("<material name = \"Glass\">"), std::string::npos) << materials;
    Assembly a(out);
    // Each instance gets its material by position, whichever file it came from.
    EXPECT_EQ(a.text(2, "MATERIAL_NAME"), "Steel");
    EXPECT_EQ(a.text(5, "MATERIAL_NAME"), "Glass");
}

TEST(TolbrekMaterials, BuiltInColoursAndAttributeRules)
{
    // An empty list has no colours of its own, so the lookups in the loop fall to the built-in
    // table, where 0 to 137 are valid. The rows 138 and -1 test just outside both ends.
    refman::Material_list list{};
    const char *name = nullptr;
    double rgba[4];
    struct Case {
        int index;
        int found;
        const char *name;
        int packed;
    } cases[] = {{0, 1, "Black", 0}, {2, 1, "Red", 16711680}, {137, 1, "gainsboro", 0xDCDCDC}, {138, 0, "", 0}, {-1, 0, "", 0}};
    for (const Case &c : cases) {
        ASSERT_EQ(refman::find_colour_by_index(&list, c.index, &name, rgba), c.found) << c.index;
        // When nothing is found the test makes no claim about name and rgba, so they aren't looked
        // at.
        if (!c.found) continue;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(refman::pack_colour(rgba), c.packed);
        EXPECT_EQ(rgba[3], 1.0);
    }
    // A database colour table replaces the built-in one, numbered from 1.
    list.colours.push_back({"Mine", {0.25, 0.5, 1.0, 0.5}});
    // Index 0 was Black a moment ago; with one entry in the list, only 1 is found.
    EXPECT_EQ(refman::find_colour_by_index(&list, 0, &name, rgba), 0);
    ASSERT_EQ(refman::find_colour_by_index(&list, 1, &name, rgba), 1);
    EXPECT_STREQ(name, "Mine");
    // 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives 128, and 1.0 gives 255. The fourth
    // component takes no part in the packed value.
    EXPECT_EQ(refman::pack_colour(rgba), 64 * 65536 + 128 * 256 + 255);
    // Components outside 0..1, or no number, stay within their own byte.
    const double wild[3] = {1.5, -0.25, std::nan("")};
    // 1.5 is held at 255, while the negative value and the NaN both become 0, so nothing spills
    // into a neighbouring byte.
    EXPECT_EQ(refman::pack_colour(wild), 255 * 65536);

    // A second attribute of a code is refused, a negative id passed over.
    Gco_data records[1] = {};
    EXPECT_EQ(refman::add_material_colour_attribute(records, 0, 5, 99991001), 0);
    EXPECT_EQ(refman::add_material_colour_attribute(records, 0, 6, 99991001), refman::MATERIAL_ATTRIBUTE_PRESENT);
    EXPECT_EQ(refman::add_material_coefficient_attribute(records, 0, 0.5, 99991005), 0);
    EXPECT_EQ(refman::add_material_coefficient_attribute(records, -1, 0.5, 99991005), 0);
    // Two of the four calls left a record: the refused one and the one with id -1 added nothing.
    // The count is asserted because both records are indexed next.
    ASSERT_EQ(records[0].attributes->count, 2);
    // Still 5: the refused call did not overwrite the first value with 6.
    EXPECT_EQ(records[0].attributes->records[0].values[1].i, 5);
    EXPECT_STREQ(records[0].attributes->records[1].name, "SHININESS");
    // The record array is local, but its attribute list was allocated by the add calls and has to
    // be freed.
    free_attributes(&records[0].attributes);
}

TEST(TolbrekMaterials, ColourTableAndTexturesOfTheDatabase)
{
    Scratch_dir dir("tolbrek_colour_table");
    // The database sits beside the input and is found by its listing.
    {
        Rerere_db_builder b;
        // The middle entry has no name and is dropped before numbering, so Sky is 1, Sand is 2,
        // and there is no 3.
        b.colour_table({{"Sky", {0.0, 0.5, 1.0, 0.75}}, {nullptr, {0, 0, 0, 0}}, {"Sand", {1.0, 0.8, 0.6, 1.0}}});
        DbasisDefDataMaterial chrome;
        DbasisDefDataMaterialTextures textures;
        textures.color_texture_file_name = IcString("chrome.png");
        textures.bumpmap_texture_file_name = IcString("bump.png");
        textures.material_group_name = IcString("Metals");
        b.material("Chrome", chrome, textures);
        ASSERT_TRUE(b.save(dir.file("database.icem")));
    }
    // A file with the right ending but unreadable content: the run must still succeed and use
    // database.icem.
    write_file(dir.file("other.icem"), "not a database\n");
    const std::string in = dir.file("assy.rms"), out = dir.file("assy.vwr");
    std::string skeleton = assembly_reference_file();
    skeleton.erase(0, skeleton.find('\n') + 1);  // no Import block
    // The database is looked for at the first Variant, so the current state
    // that follows it finds its materials.
    write_file(in, skeleton + "Variant { VariantName { \"V\" } Visible { True True } MaterialName { \"a\" \"b\" } "
                              "ColorIndex { 1 3 } RMDisplay { True True } }\n" +
                       "CurrentVariant { Visible { True True } MaterialName { \"Chrome\" \"Unknown\" } "
                       "ColorIndex { 0 2 } RMDisplay { True True } }\n");
    Tolbrek_env env(variants_installation(dir));
    Program_run run = run_program("tolbrek", {in, out, "struct_read"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    Assembly a(out);
    // Chrome is named only in the current state, so these texts show that this state was the one
    // applied and that the database was already loaded.
    EXPECT_EQ(a.text(2, "MATERIAL_IMAGE"), "chrome.png");
    EXPECT_EQ(a.text(2, "MATERIAL_TEXTURE"), "IMAGE");
    EXPECT_EQ(a.text(2, "MATERIAL_TEXTURE_IMAGE"), "bump.png");
    EXPECT_EQ(a.text(2, "MATERIAL_FAMILY"), "Metals");
    EXPECT_EQ(a.text(2, "REFLMAP_TEXTURE_FILE"), "<none>");
    // The table's colours without a name are not kept: index 2 is "Sand",
    // not the built-in "Red".
    EXPECT_EQ(a.values(5, ATTR_COLOUR), (std::vector<double>{100, 255 * 65536 + 204 * 256 + 153}));
    const std::string snapshot = read_file(dir.file("assy.snap_shot.xml"));
    // The variant's first ColorIndex, 1, finds Sky in the database table. Ns is 1000 * 0.75 = 750.
    EXPECT_NE(snapshot.find("colour_name = \"Sky\" Kd = \"0.000000 0.500000 1.000000\" Ns = \"750.000000\""),
              std::string::npos)
        << snapshot;
    // Index 3 lies beyond the two kept colours, so the snapshot gives the number in place of a
    // colour name.
    EXPECT_NE(snapshot.find("material = \"b\" colour_index = \"3\""), std::string::npos) << snapshot;
}
