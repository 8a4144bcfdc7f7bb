// The reference-file reader on files written byte by byte: the skeleton of
// details and dittos it builds, the grammar's looser corners (keywords over
// several lines, lines of any length, the end of the file inside blocks),
// damaged value blocks, node structures that would contain themselves,
// variants passed over, and the merge of part models into a detail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "refman/refman.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/program_runner.h"
#include "tests/support/reference_files.h"
#include "tests/support/progress_fixture.h"

using namespace refman;

namespace {

// Feeds hand-written reference files to read_reference_file and checks the resulting block of
// entities by index, together with the lines in the progress log. Entities are appended as the
// reader meets them, with the design at index 0, so the indices in the assertions follow the order
// of the input text. read() discards the block of the previous call, which lets one test read
// several files, and the accessors look at whatever the last read() left. For merging, a part's
// viewer file is written, read back into a second block and merged into a detail of the first.
class Reference_reader : public Progress_fixture {
protected:
    Refman_settings settings{};
    // Starts out null and zero because the first read() hands it to free_gco_block before anything
    // has been allocated.
    GCO_block_struct block{nullptr, 0, 0, 0};

    void SetUp() override
    {
        Progress_fixture::SetUp();
        init_refman_settings(&settings);
        open_progress("run.log", false);
        gco_progress_globals.debug = 1;
        gco_progress_globals.screen_print = 0;
    }
    void TearDown() override
    {
        free_gco_block(&block);
        free_refman_settings(&settings);
        Progress_fixture::TearDown();
    }
    // Returns what the reader returns: the number of references read, or a code such as
    // REFERENCE_VARIANT_MISSING. The input's name matters too, since the design's tag "in" is the
    // stem of in.rms.
    int read(const std::string &bytes)
    {
        free_gco_block(&block);
        // Starting again from zero keeps the indices of a second read in the same test independent
        // of the first.
        block = GCO_block_struct{nullptr, 0, 0, 0};
        grow_gco_data(&block, 100);
        const std::string path = scratch_file("in.rms");
        write_file(path, bytes);
        const std::string list = scratch_file("out.variant_list.txt");
        // Ref_paths is given a pointer into path, so that string has to live until the reader
        // returns.
        Ref_paths paths{path.c_str(), "/out/out.vwr"};
        return read_reference_file(&paths, nullptr, nullptr, list.c_str(), "trelmo.cmd", &block, &settings, nullptr, 0,
                                   "", "/out", nullptr, nullptr, nullptr, nullptr);
    }
    Gco_data &at(int i) { return block.gco_data[i]; }
    int type(int i) { return at(i).header->entity_type; }
    char usage(int i) { return at(i).header->usage; }
    std::string tag(int i)
    {
        char *t = get_tag_attribute(block.gco_data, i);
        std::string s = t ? t : "<none>";
        std::free(t);
        return s;
    }
    std::string text(int i, const char *name)
    {
        char *t = get_named_text_attribute(block.gco_data, i, name);
        std::string s = t ? t : "<none>";
        std::free(t);
        return s;
    }
    // The index must be that of a detail: the cast is unchecked, and another entity type would be
    // read with the wrong layout. The ids are copied, so the result stays usable after the block
    // is freed.
    std::vector<int> members(int i)
    {
        const Gco_detail *d = static_cast<const Gco_detail *>(at(i).entity);
        return std::vector<int>(d->gco_ids, d->gco_ids + d->num_ents);
    }
    const Gco_ditto *ditto(int i) { return static_cast<const Gco_ditto *>(at(i).entity); }
};

const std::string SKELETON = assembly_reference_file();

}  // namespace

// The six entities are the design 0, the wheel detail 1 with its ditto 2, the Axle detail 3 with
// its ditto 4, and a second wheel ditto 5 inside Axle. The result 2 counts references, not
// entities: both references share detail 1.
TEST_F(Reference_reader, SkeletonOfDetailsAndDittos)
{
    ASSERT_EQ(read(SKELETON), 2);
    ASSERT_EQ(block.num_ents, 6);
    EXPECT_EQ(type(0), GCO_DESIGN);
    EXPECT_EQ(tag(0), "in");
    EXPECT_EQ(text(0, "Quorvanta Version"), "");
    EXPECT_EQ(type(1), GCO_DETAIL);
    EXPECT_EQ(tag(1), "wheel");
    EXPECT_EQ(text(1, "MPARTNAME"), "wheel.CATPart");
    EXPECT_EQ(text(1, "REFASSYTYPE"), ".CATPart");
    EXPECT_EQ(text(1, "REFASSYNAME"), "C:\\parts\\wheel.CATPart");
    EXPECT_TRUE(members(1).empty());
    EXPECT_EQ(ditto(2)->detail, 1);
    // A ditto's tag is the stem of the part's file name, a hyphen and the ditto's own index, hence
    // wheel-2 here and wheel-5 below.
    EXPECT_EQ(tag(2), "wheel-2");
    EXPECT_EQ(ditto(2)->translation[0], 10);
    EXPECT_EQ(ditto(2)->translation[2], 30);
    // A ditto standing at the top level has usage 'n'; one that is a member of a detail, like
    // entity 5 inside Axle, has 'g'.
    EXPECT_EQ(usage(2), 'n');
    EXPECT_EQ(tag(3), "Axle");
    EXPECT_EQ(members(3), std::vector<int>{5});
    EXPECT_EQ(ditto(4)->detail, 3);
    EXPECT_EQ(usage(4), 'n');
    EXPECT_EQ(tag(5), "wheel-5");
    EXPECT_EQ(usage(5), 'g');
    const std::string log = progress_text();
    EXPECT_NE(log.find("Info: Material Database Name C:\\lib\\mat.icem"), std::string::npos);
    EXPECT_NE(log.find("Info: Read 2 References & 1 Nodes"), std::string::npos);
}

TEST_F(Reference_reader, MatrixGoesToTheDittoByColumns)
{
    ASSERT_EQ(read("Reference { FilePath { \"a.prt\" } Transformation { Matrix { 1 2 3 4 5 6 7 8 9 10 11 12 } } }"), 1);
    const Gco_ditto *d = ditto(2);
    // Number k of file row r and column c < 3 is matrix[c][r].
    EXPECT_EQ(d->matrix[0][1], 5);
    EXPECT_EQ(d->matrix[1][0], 2);
    EXPECT_EQ(d->matrix[2][1], 7);
    // The file gives three rows of four numbers, and the fourth of each row is the translation: 4,
    // 8 and 12. All twelve numbers differ, so a transposed or shifted copy cannot pass.
    EXPECT_EQ(d->translation[0], 4);
    EXPECT_EQ(d->translation[1], 8);
    EXPECT_EQ(d->translation[2], 12);
    // Without a Transformation: identity and no translation.
    ASSERT_EQ(read("Reference { FilePath { \"a.prt\" } }"), 1);
    EXPECT_EQ(ditto(2)->matrix[1][1], 1);
    EXPECT_EQ(ditto(2)->matrix[0][1], 0);
    EXPECT_EQ(ditto(2)->translation[1], 0);
}

TEST_F(Reference_reader, KeywordsOverLinesAndLinesOfAnyLength)
{
    // A path and a matrix on one line far longer than a 1024-byte buffer:
    // nothing is cut where such a buffer would end.
    const std::string folder = "C:\\" + std::string(1500, 'f') + "\\";
    // The forty zeros and the 7 form one number, which must come out as the x translation 7. If
    // the digits were split, the later numbers would move to other places and the 9 would no
    // longer be the z translation.
    const std::string one_line = "Reference { FilePath { \"" + folder + "gear.prt\" } Transformation { Matrix { " +
                                 "1 0 0 " + std::string(40, '0') + "7 0 1 0 8 0 0 1 9 } } }\n";
    // Guards the test itself: with a shorter line the checks below would say nothing about long
    // ones.
    ASSERT_GT(one_line.size(), 1024u);
    ASSERT_EQ(read(one_line), 1);
    EXPECT_EQ(text(1, "REFASSYNAME"), folder + "gear.prt");
    EXPECT_EQ(tag(1), "gear");
    EXPECT_EQ(ditto(2)->translation[0], 7);
    EXPECT_EQ(ditto(2)->translation[2], 9);

    // Every token on a line of its own, blank lines and tabs between.
    ASSERT_EQ(read("Reference\n\n{\n\tFilePath\n{\n\"a.prt\"\n}\nTransformation\n{\nMatrix\n{\n1 0 0 5\n0 1 0 6\r\n"
                   "0 0 1 7\n}\n}\nParentNode\n{\n\"Top\"\n}\n}\n"),
              1);
    // The ditto is at 4, not 2, because the ParentNode block adds the detail Top at 2 and its
    // ditto at 3 before the reference's own ditto is made.
    EXPECT_EQ(ditto(4)->translation[0], 5);
    EXPECT_EQ(ditto(4)->translation[2], 7);
    EXPECT_EQ(members(2), std::vector<int>{4});
}

TEST_F(Reference_reader, DamagedBlocksArePassedOver)
{
    // Three entities are the design plus one detail and one ditto. In the row without a FilePath
    // those two belong to the node N, so they remain although no reference is counted. Damage
    // inside a Matrix, or surplus numbers (14 in that row), does not cost the reference.
    struct Case {
        const char *name;
        std::string file;
        int result;
        int entities;
        const char *logged;
    } cases[] = {
        {"word inside FilePath", "Reference { FilePath { word \"a.prt\" } }\nReference { FilePath { \"b.prt\" } }", 1, 3,
         "Debug: Processing word \"a.prt\" } }"},
        {"no FilePath", "Reference { ParentNode { \"N\" } }", 0, 3, "Error Reading Reference     1"},
        {"word inside Matrix", "Reference { FilePath { \"a.prt\" } Transformation { Matrix { 1 0 x 4 } } }", 1, 3,
         "Debug: Processing x 4 } } }"},
        {"numbers past twelve",
         "Reference { FilePath { \"a.prt\" } Transformation { Matrix { 1 0 0 1 0 1 0 2 0 0 1 3 4 5 } } }", 1, 3,
         "Warn: Matrix of Reference 1 holds more than 12 numbers"},
        {"end of file inside blocks", "Reference { FilePath { \"a.prt\"", 1, 3, "Info: Read 1 References & 0 Nodes"},
        {"Import without brace", "Import FileList\nReference { FilePath { \"a.prt\" } }", 1, 3,
         "Error: Processing Import"},
        {"unknown top-level line", "Garbage { \"x\" }\nReference { FilePath { \"a.prt\" } }", 1, 3,
         "Debug: Processing Garbage { \"x\" }"},
        {"NUL bytes and a quote never closed", std::string("Reference { FilePath { \"a\0b.prt } }", 34), 1, 3,
         "Info: Read 1 References"},
        {"empty file", "", 0, 1, "Info: Read 0 References & 0 Nodes"},
    };
    for (const Case &c : cases) {
        open_progress("damaged.log", false);
        // Set again after the log is opened, because several rows look for a Debug line.
        gco_progress_globals.debug = 1;
        EXPECT_EQ(read(c.file), c.result) << c.name;
        EXPECT_EQ(block.num_ents, c.entities) << c.name;
        EXPECT_NE(progress_text().find(c.logged), std::string::npos) << c.name << "\n" << progress_text();
    }
}

TEST_F(Reference_reader, NodesLinkByNameAndNeverContainThemselves)
{
    // A parent named before its Node block; the Node block finds it.
    ASSERT_EQ(read("Reference { FilePath { \"a.prt\" } ParentNode { \"Sub\" } }\n"
                   "Node { NodeName { \"Sub\" } ParentNode { \"Top\" } }\n"
                   "Node { NodeName { \"Top\" } }\n"),
              1);
    // 1 a.prt, 2 Sub detail, 3 Sub ditto, 4 a.prt-4, 5 Top detail, 6 Top ditto.
    ASSERT_EQ(block.num_ents, 7);
    // The Node block for Sub adds no second detail: it finds the one made at index 2 by the
    // earlier ParentNode, which already holds the reference's ditto 4.
    EXPECT_EQ(members(2), std::vector<int>{4});
    EXPECT_EQ(members(5), std::vector<int>{3});
    EXPECT_EQ(usage(3), 'g');
    EXPECT_EQ(usage(6), 'n');

    // A node as its own parent, and two nodes as each other's: refused.
    ASSERT_EQ(read("Node { NodeName { \"A\" } ParentNode { \"A\" } }\n"
                   "Node { NodeName { \"B\" } ParentNode { \"C\" } }\n"
                   "Node { NodeName { \"C\" } ParentNode { \"B\" } }\n"
                   "Reference { FilePath { \"p.prt\" } }\n"
                   "Reference { FilePath { \"p.prt\" } ParentNode { \"p-8\" } }\n"),
              2);
    // Detail 1 is A and detail 7 is the part p.prt, whose first ditto has index 8 and so the tag
    // p-8. Naming p-8 as the parent would put the part inside its own detail. The refused
    // reference still counts, which is why the result is 2.
    EXPECT_TRUE(members(1).empty());
    EXPECT_TRUE(members(7).empty());
    const std::string log = progress_text();
    EXPECT_NE(log.find("would place detail 1 inside itself"), std::string::npos) << log;
    for (int i = 0; i < block.num_ents; ++i) {
        if (type(i) != GCO_DETAIL) continue;
        for (int m : members(i)) EXPECT_NE(ditto(m)->detail, i);
    }
}

TEST_F(Reference_reader, VariantsArePassedOverAndAMissingOneIsReported)
{
    const std::string file = std::string(SKELETON) +
                             // Unknown items pass over the rest of their line.
                             "Variant {\nName { \"Open\" }\nItems { { \"x\" } { \"y\" } }\n}\n"
                             "CurrentVariant { { } }\n"
                             "Reference { FilePath { \"C:\\parts\\hub.prt\" } }\n";
    ASSERT_EQ(read(file), 3);
    // The CurrentVariant block adds its view before the hub.
    EXPECT_EQ(tag(block.num_ents - 1), "hub-8");

    // The settings own this string and TearDown frees it through free_refman_settings, so the old
    // one is released first and the new one must be an allocation, not a literal.
    std::free(settings.variant);
    settings.variant = gco_strdup("Nope");
    EXPECT_EQ(read(file), REFERENCE_VARIANT_MISSING);
    EXPECT_NE(progress_text().find("Error: Failed to locate specified VARIANT Nope"), std::string::npos);
}

// ---- merge of a part model ---------------------------------------------------------------------------

namespace {

// A part's viewer file: a design with REFASSYTYPE and a free OWNER
// attribute, a point, a string and a B-rep box whose faces, edges, vertices
// and surfaces are subordinate.
std::string write_part_file(const std::string &path, bool geometry)
{
    Test_block b;
    const int design = b.add(GCO_DESIGN, create_design(900, "part", 'v', 0, 0, 1.0));
    add_named_text_attribute(0, b.data(), design, "REFASSYTYPE", ".igs");
    add_named_text_attribute(0, b.data(), design, "OWNER", "part owner");
    // Nine flags need two bytes. The attribute call below takes the mask over, so it is not freed
    // here.
    unsigned char *mask = static_cast<unsigned char *>(std::calloc(2, 1));
    set_mask_bit(2, mask);
    add_visibility_mask_attribute(b.data(), design, 9, &mask);
    if (geometry) {
        add_point(b, 1, 2, 3);
        const int string = add_string_curve(b, {0, 0, 0, 1, 1, 1});
        set_usage(b, string, 'n');
        // Marks where the box's entities begin, so that the loop can leave the solid alone as
        // independent and make the rest of the box subordinate.
        const int before = b.block.num_ents;
        Brep_model box = build_box(b);
        for (int i = before; i < b.block.num_ents; ++i) set_usage(b, i, i == box.solid ? 'n' : 'g');
    }
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(write_gco_file(path.c_str(), 1, b.data(), b.block.num_ents), 0);
    return path;
}

}  // namespace

TEST_F(Reference_reader, PartModelMergesIntoItsDetail)
{
    ASSERT_EQ(read(SKELETON), 2);
    // Uses the same free name as an attribute of the part's design, to show what a merge does when
    // both sides carry it.
    add_named_text_attribute(0, block.gco_data, 1, "OWNER", "assembly owner");
    // This count is also the index at which the first entity of the part will land.
    const int skeleton = block.num_ents;

    GCO_block_struct part{nullptr, 0, 0, 0};
    const int read_count = read_gco_file(write_part_file(scratch_file("part.vwr"), true).c_str(), &part);
    ASSERT_GT(read_count, 3);
    EXPECT_EQ(merge_part_block(1, "C:\\parts\\wheel.CATPart", &block, &part), 0);
    // Freed before the checks on purpose: anything the assembly still shared with the part would
    // now be read after its release.
    free_gco_block(&part);  // frees nothing the assembly keeps

    const std::vector<int> m = members(1);
    // Only the point, the string and the solid become members. The faces, edges and other
    // subordinate entities come along in the block without being listed.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(type(m[0]), GCO_POINT);
    EXPECT_EQ(type(m[1]), GCO_STRING);
    EXPECT_EQ(type(m[2]), GCO_BSOLID);
    // What was independent in the part is subordinate once a detail contains it.
    for (int id : m) EXPECT_EQ(usage(id), 'g');
    EXPECT_EQ(type(skeleton), GCO_DESIGN);
    EXPECT_EQ(at(skeleton).he_id, -1);
    EXPECT_EQ(text(1, "REFASSYTYPE"), ".igs");
    int position = 0;
    // The assembly's own OWNER, stored under the free code 44444 before the merge, is found under
    // 46666 afterwards. That leaves 44444 to the part's OWNER, and both texts survive.
    ASSERT_EQ(find_attribute(block.gco_data, 1, 46666, &position), 0);
    EXPECT_STREQ(at(1).attributes->records[position].values[0].t, "assembly owner");
    ASSERT_EQ(find_attribute(block.gco_data, 1, 44444, &position), 0);
    EXPECT_STREQ(at(1).attributes->records[position].values[0].t, "part owner");
    // The mask came over as a copy of its own.
    ASSERT_EQ(find_attribute(block.gco_data, 1, 1, &position), 0);
    EXPECT_NE(test_mask_bit(2, at(1).attributes->records[position].values[1].mask), 0);
    // The dittos are untouched and still name detail 1, so both placements of the wheel get the
    // merged geometry.
    EXPECT_EQ(ditto(2)->detail, 1);
    EXPECT_EQ(ditto(5)->detail, 1);
    // The box's faces still name their solid at its new place.
    const Gco_brep *solid = static_cast<const Gco_brep *>(at(m[2]).entity);
    ASSERT_NE(solid, nullptr);

    // A part holding only its design: no members, the design's attributes.
    ASSERT_EQ(read(SKELETON), 2);
    GCO_block_struct bare{nullptr, 0, 0, 0};
    ASSERT_EQ(read_gco_file(write_part_file(scratch_file("bare.vwr"), false).c_str(), &bare), 1);
    EXPECT_EQ(merge_part_block(1, "bare", &block, &bare), 0);
    free_gco_block(&bare);
    EXPECT_TRUE(members(1).empty());
    // The block was read afresh and has no OWNER of its own this time, so the lookup by name gives
    // the part's.
    EXPECT_EQ(text(1, "OWNER"), "part owner");
    EXPECT_EQ(text(1, "REFASSYTYPE"), ".igs");
}

// A source attribute replaces one the target had before the merge, but not one that the same merge
// has just brought in. So "new" takes the place of "old", while both OWNER texts are kept instead
// of the second overwriting the first.
TEST(RefmanMerge, MergeAttributesReplacesOnlyEarlierOnes)
{
    Test_block b;
    const int d = b.add(GCO_DETAIL, create_detail(0));
    const int s = b.add(GCO_DETAIL, create_detail(0));
    add_named_text_attribute(0, b.data(), d, "MPARTNAME", "old");
    add_named_text_attribute(0, b.data(), s, "MPARTNAME", "new");
    add_named_text_attribute(0, b.data(), s, "OWNER", "1");
    add_named_text_attribute(0, b.data(), s, "OWNER", "2");
    EXPECT_EQ(merge_attributes(&b.data()[d].attributes, &b.data()[s].attributes), 0);
    const Gco_attributes *list = b.data()[d].attributes;
    ASSERT_EQ(list->count, 3);
    EXPECT_STREQ(list->records[0].values[0].t, "new");
    EXPECT_STREQ(list->records[1].values[0].t, "1");
    EXPECT_STREQ(list->records[2].values[0].t, "2");
    EXPECT_EQ(b.data()[s].attributes->count, 3);  // the source is unchanged
    // A source without any attribute list is reported as -1, not treated as an empty merge.
    Gco_attributes *none = nullptr;
    EXPECT_EQ(merge_attributes(&b.data()[d].attributes, &none), -1);
}
