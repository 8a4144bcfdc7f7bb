// The RERERE read driver as a whole: the header entity, the dispatch of
// group members with its messages and the read statistics table, the
// refusals (no database, a damaged one, no entities), work planes read from
// the entity list and again from a group, the group hierarchy, deep group
// trees, the entity-count estimate and the growth rule, and the display-list
// listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "rerere/read/rerere_read.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "tests/rerere/read/read_fixture.h"

namespace {

// Builds a statistics row exactly as the read should print it. The label is padded to 25
// characters first, so an empty one becomes 25 blanks. The total is passed in rather than summed,
// which lets a test state it independently of the other columns.
std::string table_row(const char *label, int total, int standalone, int subordinate, int failed)
{
    char name[32], row[128];
    std::snprintf(name, sizeof name, "%-25s", label);
    std::snprintf(row, sizeof row, "  %s  %-8d %-11d %-12d %-8d\n", name, total, standalone, subordinate, failed);
    return row;
}

// Binary mode keeps the bytes unchanged, which the damage tests rely on. A file that cannot be
// opened gives an empty string.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any existing content. The stream closes on return, so the file is complete before the
// reader opens it.
void write_all(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

using Read_driver = Rerere_read_fixture;

// Record 0 describes the part itself, and entities read from the database start at id 1.
TEST_F(Read_driver, HeaderEntityIsTheDesignNamedAfterTheFile)
{
    builder.point(1, 2, 3);
    // Folder and extension are both dropped, so this path gives the name "part_a", which is also
    // the tag.
    ASSERT_EQ(read_built("/some/folder/part_a.icem"), RERERE_READ_OK);
    const Gco_data &r = out.block.gco_data[0];
    const Gco_design *design = data_at<Gco_design>(0, GCO_DESIGN);
    ASSERT_NE(design, nullptr);
    EXPECT_STREQ(design->name, "part_a");
    EXPECT_EQ(design->design_code, 'v');
    EXPECT_EQ(r.he_id, 1);
    EXPECT_EQ(r.header->usage, 'n');
    EXPECT_EQ(r.header->status, 'n');
    // The comparison covers order as well as content, so records[0] below is the 30313 record.
    ASSERT_EQ(attribute_codes(0), (std::vector<int>{30313, ATTR_TAG}));
    const Gco_attribute &leg = r.attributes->records[0];
    EXPECT_EQ(leg.known, ATTR_KNOWN);
    EXPECT_EQ(leg.values[0].i, 14);
    EXPECT_EQ(tag_of(0), "part_a");
    EXPECT_EQ(out.block.num_ents, 2);
}

// The read options are the run's: each read starts its own state but keeps
// them, and the next run starts without them.
TEST_F(Read_driver, ReadOptionsHoldForTheRunAndEndWithIt)
{
    // Set before the read to values that differ from those after a reset; otherwise the checks
    // could not tell kept options from fresh ones.
    rerere_read_options.read_names = 0;
    rerere_read_options.icem_tol = 0.5;
    builder.point(1, 2, 3, "named");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    EXPECT_EQ(attribute_codes(1), std::vector<int>{});  // no TAG: read_names held through the read
    EXPECT_EQ(rerere_read_options.icem_tol, 0.5);
    // Stands for the start of the next run, after which the tolerance is back at 0.0.
    reset_run_state();
    EXPECT_EQ(rerere_read_options.icem_tol, 0.0);
}

// Mixes readable members with one of a type that is not supported, and follows each through the
// messages, the table and the record count.
TEST_F(Read_driver, DispatchReportsEachMemberAndPrintsTheTable)
{
    DbasisRelPtr first = builder.point(1, 0, 0);
    builder.point(2, 0, 0);
    const double s[3] = {0, 0, 0}, v[3] = {1, 0, 0};
    builder.line(s, v);
    // Type 22 is labelled Composite Surface by the read. It sits between good members to show that
    // the read carries on after it.
    DbasisRelPtr surface = builder.foreign_member(22);
    builder.point(3, 0, 0);
    ASSERT_EQ(read_built(), RERERE_READ_OK);

    const std::string p = progress();
    const int top = DbasisEntity::cast(builder.top()).get_id();
    const int bad = surface.get_raw_id();
    // The first member gets gco id 1 because id 0 is the header.
    EXPECT_NE(p.find("Rerere id #" + std::to_string(first.get_raw_id()) + " type Point read - gco id 1\n"),
              std::string::npos);
    EXPECT_EQ(count_in_progress("COMPOSITE SURFACE not yet supported\n"), 1);
    EXPECT_EQ(count_in_progress("Error reading Rerere id #" + std::to_string(bad) + ", type Composite Surface\n"), 1);
    EXPECT_EQ(count_in_progress("Rerere id #" + std::to_string(top) + " type Group, member(s) read\n"), 1);
    EXPECT_EQ(translator_options.read_errors, 0);  // a member not read is no read error

    const size_t groups = p.find(table_row("Groups", 1, 1, 0, 0));
    const size_t points = p.find(table_row("Points", 3, 3, 0, 0));
    const size_t lines = p.find(table_row("Lines", 1, 1, 0, 0));
    // The total includes failures: this member counts 1 in total and 1 as failed, with nothing
    // standalone or subordinate.
    const size_t composite = p.find(table_row("Composite Surfaces", 1, 0, 0, 1));
    // These guards are needed before the order checks: npos is larger than any position, so a
    // missing last row would otherwise pass as being in order.
    ASSERT_NE(groups, std::string::npos);
    ASSERT_NE(points, std::string::npos);
    ASSERT_NE(lines, std::string::npos);
    ASSERT_NE(composite, std::string::npos);
    EXPECT_LT(groups, points);
    EXPECT_LT(points, lines);
    EXPECT_LT(lines, composite);
    EXPECT_NE(p.find("  List of RERERE entities read:-\n"), std::string::npos);
    // Four entities and the header; nothing for the failed member.
    EXPECT_EQ(out.block.num_ents, 5);
}

// Covers how members are named in messages and in the table when no reader takes them.
TEST_F(Read_driver, MembersOfTypesNotReadAreLabelledAndCounted)
{
    struct Case {
        int type;
        const char *label;
        const char *row;
    };
    // An empty row means that the type has no named row of its own; those cases are checked after
    // the loop.
    const Case cases[] = {
        {901, "Unknown Atom", ""},
        {5, "not recognised", ""},
        {32, "Face", "Faces"},
        {21, "Composite Curve", "Composite Curves"},
        {20, "Scan", "Scans"},
    };
    for (const Case &c : cases) builder.foreign_member(c.type);
    // Gives the read one entity it can store beside the five it cannot.
    builder.point(0, 0, 0);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The text is bounded by ", type " and the line end, so "Face" cannot be found inside a
        // longer label such as "Composite Surface".
        EXPECT_EQ(count_in_progress(std::string(", type ") + c.label + "\n"), 1);
        if (c.row[0]) {
            EXPECT_EQ(count_in_progress(table_row(c.row, 1, 0, 0, 1)), 1);
        }
    }
    // A type without a row name prints with an empty padded label; one
    // beyond the table (901) is counted nowhere.
    EXPECT_EQ(count_in_progress(table_row("", 1, 0, 0, 1)), 1);
    // The header and the point; failed members leave no record behind.
    EXPECT_EQ(out.block.num_ents, 2);
}

TEST_F(Read_driver, StatisticsInXmlCarryThePaddedLabel)
{
    // Must come before the read, which writes its table to whichever progress file is open.
    open_progress("progress.xml", true);
    builder.point(0, 0, 0);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const std::string p = progress();
    EXPECT_NE(p.find("<ks_entities Description= \"List of RERERE entities\">\n"), std::string::npos);
    // "Points" is padded with 19 blanks to 25 characters inside the attribute value, the same
    // width as in the plain table.
    EXPECT_NE(p.find("<ks_ent Entity_Type= \"Points                   \" Total= \"1\" Standalone= \"1\" "
                     "Subordinate= \"0\" Failed= \"0\"/>\n"),
              std::string::npos);
    EXPECT_NE(p.find("</ks_entities>\n"), std::string::npos);
}

// The table on its own: an unnamed type with a count gets a blank padded
// label, a type beyond the table is never counted, and a table with
// nothing counted says so between its opening and its closing ruler.
TEST_F(Read_driver, StatisticsTableOfUnnamedTypesAndOfNothing)
{
    reset_rerere_read_statistics();
    // Only the failed column is set, yet the row below expects a total of 1, so the total is
    // summed from the columns when printing.
    rerere_read_statistics[5][RERERE_FAILED] = 1;
    count_rerere_read(205, RERERE_STANDALONE);
    print_rerere_read_statistics();
    EXPECT_EQ(count_in_progress(table_row("", 1, 0, 0, 1)), 1);
    EXPECT_EQ(count_in_progress("  No entities read\n"), 0);

    reset_rerere_read_statistics();
    print_rerere_read_statistics();
    // The progress text now holds both tables, so the last occurrence is searched for to look at
    // the second one.
    const std::string p = progress();
    const size_t empty = p.rfind("  No entities read\n");
    ASSERT_NE(empty, std::string::npos);
    EXPECT_LT(p.rfind("  Entity Type                Total    Standalone  Subordinate  Failed\n"), empty);
    // Searching from the message onwards finds the closing ruler and not the one above it.
    EXPECT_NE(p.find("  -------------------------  -------  ----------  -----------  ------\n", empty), std::string::npos);
}

// Runs an empty database and one holding just a working vector. The vector does not count as an
// entity to read, so both end the same way.
TEST_F(Read_driver, NoEntitiesEndsTheReadWithThree)
{
    const double wv[6] = {0, 0, 1, 0, 0, 0};
    struct Case {
        const char *name;
        bool working_vector;
    };
    for (const Case &c : {Case{"empty", false}, Case{"working vector only", true}}) {
        SCOPED_TRACE(c.name);
        // A fresh builder for each case keeps the fixture's database and the previous case out of
        // it.
        Rerere_db_builder db;
        if (c.working_vector) db.working_vector(wv);
        Test_block block;
        EXPECT_EQ(read_rerere_database(db.db(), "empty.sea", &block.block), RERERE_READ_NO_ENTITIES);
        // Not even the header record is counted when the read ends like this.
        EXPECT_EQ(block.block.num_ents, 0);
    }
    // The name printed is the one passed in, and both cases pass the same, hence two lines.
    EXPECT_EQ(count_in_progress("Error: No entities found in the current database empty.sea\n"), 2);
}

// Damages copies of one good file in different places and checks which message each gives.
TEST_F(Read_driver, DatabasesTheLayerRefusesEndTheReadWithTwo)
{
    builder.point(1, 1, 1);
    const std::string good = scratch_file("good.sea");
    ASSERT_TRUE(builder.save(good, true));
    std::string bytes = read_all(good);
    // Makes sure the file starts as expected, since the old-version copy is made by replacing its
    // whole first line.
    ASSERT_EQ(bytes.compare(0, 12, "//_ICEM_SURF"), 0);

    std::string flipped = bytes;
    // Flips a single bit in the middle of the file and leaves its first line and length as they
    // were.
    flipped[bytes.size() / 2] ^= 0x01;
    std::string old_version = bytes;
    old_version.replace(0, bytes.find('\n'), "//_ICEM_SURF 9");

    struct Case {
        const char *file;
        std::string bytes;
        const char *message;
    };
    // A wrong version line and a missing file both fail as "accessing"; the flipped bit is noticed
    // later and fails as "opening". Empty bytes mean that the file is not written at all.
    const Case cases[] = {
        {"header.sea", old_version, "Error accessing database \""},
        {"body.sea", flipped, "Error opening db \""},
        {"missing.sea", "", "Error accessing database \""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = scratch_file(c.file);
        if (!c.bytes.empty()) write_all(path, c.bytes);
        Test_block block;
        EXPECT_EQ(read_rerere_gco(path.c_str(), &block.block), RERERE_READ_NO_DATABASE);
        EXPECT_EQ(count_in_progress(c.message + path + "\"\n"), 1);
        // The refusal comes before any records are allocated.
        EXPECT_EQ(block.block.nalloc, 0);
    }
    // The undamaged file still reads, which ties the refusals to the damage and shows that they do
    // not disturb a later read.
    EXPECT_EQ(read_file(good), RERERE_READ_OK);
    EXPECT_EQ(out.block.num_ents, 2);
}

TEST_F(Read_driver, WorkPlanesComeFromTheEntityListAndAgainFromAGroupHoldingThem)
{
    const double o[3] = {1, 2, 3}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    DbasisRelPtr plane = builder.work_plane(o, x, z, "frame_a");
    const double wv[6] = {0, 0, 5, 1, 1, 1};
    DbasisRelPtr vector = builder.working_vector(wv, "axis");
    builder.point(0, 0, 0);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // Kept out of groups by the layer: each read once, by the entity list.
    EXPECT_EQ(out.block.num_ents, 4);
    EXPECT_EQ(count_in_progress("type Work Plane read - gco id 1\n"), 1);
    EXPECT_EQ(count_in_progress("type Work Vector read - gco id 2\n"), 1);

    // Puts both into the top group as well, so the second read meets them once in the entity list
    // and once in the group walk.
    builder.hold_in_group(plane, builder.top());
    builder.hold_in_group(vector, builder.top());
    Test_block again;
    ASSERT_EQ(read_rerere_database(builder.db(), "part_a.sea", &again.block), RERERE_READ_OK);
    // Header 0, plane 1, vector 2, point 3, then plane 4 and vector 5 again from the group.
    ASSERT_EQ(again.block.num_ents, 6);
    for (int id : {1, 4}) {
        SCOPED_TRACE(id);
        const Gco_data &r = again.block.gco_data[id];
        ASSERT_EQ(r.header->entity_type, GCO_ESPACE);
        // The name is stored in upper case: "frame_a" becomes "FRAME_A".
        EXPECT_STREQ(static_cast<Gco_espace *>(r.entity)->name, "FRAME_A");
        // Both records refer back to the same database entity.
        EXPECT_EQ(r.he_id, plane.get_raw_id());
    }
    EXPECT_EQ(again.block.gco_data[5].header->entity_type, GCO_STRING);
    // The walk labels a working vector as a line.
    EXPECT_EQ(count_in_progress("Rerere id #" + std::to_string(vector.get_raw_id()) + " type Line read - gco id 5\n"),
              1);
}

// With groups switched on, each group becomes a record that lists its direct members by gco id.
TEST_F(Read_driver, HierarchyMakesGroupsAndMembers)
{
    // Needed for any group records; it has to be set before the read.
    translator_options.groups = 1;
    DbasisDefDataMaterial red;
    red.diffuse[0] = 1.0;
    red.diffuse[1] = red.diffuse[2] = 0.0;
    int material = builder.material("Red", red);
    // With no parent given, the group ends up under the top group, as the member list below shows.
    // The 7 is its layer.
    DbasisRelPtr sub = builder.group("sub", DbasisRelPtr(), 7);
    builder.group_display(sub, material);
    builder.point(1, 1, 1, "p", 0, sub);
    builder.point(2, 2, 2, "q");
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    builder.work_plane(o, x, z, "wp");
    ASSERT_EQ(read_built(), RERERE_READ_OK);

    // 1 the top group's group of the work-plane step, 2 the work plane, 3
    // the top group's group of the walk, 4 the sub group, 5 its point, 6 the
    // other point.
    ASSERT_EQ(out.block.num_ents, 7);
    const Gco_detail *top = data_at<Gco_detail>(3, GCO_GROUP);
    const Gco_detail *inner = data_at<Gco_detail>(4, GCO_GROUP);
    ASSERT_TRUE(top && inner);
    // The top group lists the sub group (4) and point "q" (6). Point 5 belongs to the sub group
    // and is not repeated here.
    ASSERT_EQ(top->num_ents, 2);
    EXPECT_EQ(top->gco_ids[0], 4);
    EXPECT_EQ(top->gco_ids[1], 6);
    ASSERT_EQ(inner->num_ents, 1);
    EXPECT_EQ(inner->gco_ids[0], 5);
    EXPECT_EQ(data_at<Gco_detail>(1, GCO_GROUP)->num_ents, 0);
    EXPECT_EQ(out.block.gco_data[2].header->usage, 'n');  // work planes of the step stay out
    EXPECT_EQ(out.block.gco_data[4].header->usage, 'g');
    EXPECT_EQ(out.block.gco_data[4].header->layer_number, 7);
    EXPECT_EQ(tag_of(4), "sub");
    int position = 0;
    // The material given to the group's display is carried over as attributes of the group record.
    EXPECT_EQ(find_attribute(out.block.gco_data, 4, 60000, &position), 0);
    const int top_id = DbasisEntity::cast(builder.top()).get_id();
    EXPECT_EQ(count_in_progress("Rerere id #" + std::to_string(top_id) + " type Group gco id 3, member(s) read\n"), 1);
    EXPECT_EQ(count_in_progress("type Group gco id 4, member(s) read\n"), 1);
    // Both points are members of a group record now, so they count as subordinate and not as
    // standalone.
    EXPECT_EQ(count_in_progress(table_row("Points", 2, 0, 2, 0)), 1);
    // Three group records exist but two are counted: the top group is counted once although it has
    // a record from each step.
    EXPECT_EQ(count_in_progress(table_row("Groups", 2, 1, 1, 0)), 1);
}

TEST_F(Read_driver, GroupTreesTooDeepAreReportedNotRead)
{
    DbasisRelPtr parent;
    // Each new group goes inside the previous one, so parent ends as the innermost of 300 levels.
    for (int depth = 0; depth < 300; ++depth) parent = builder.group("g", parent);
    builder.point(0, 0, 0, "deep", 0, parent);
    builder.point(1, 1, 1, "shallow");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // One message for the whole branch: the walk stops at the limit and does not visit the levels
    // below.
    EXPECT_EQ(count_in_progress("nested deeper than 256 levels, members not read\n"), 1);
    // The header and "shallow"; the point beyond the limit is lost, but the rest of the tree is
    // still read.
    EXPECT_EQ(out.block.num_ents, 2);
    EXPECT_EQ(tag_of(1), "shallow");
}

TEST_F(Read_driver, EstimateAndGrowthRule)
{
    struct Case {
        int points;
        int estimate;
    };
    // The estimate depends on the number of points, and a single one can tip it: 1365 points give
    // 1 and 1366 give 2. A small polygon may give 0.
    for (const Case &c : {Case{1365, 1}, Case{1366, 2}, Case{2730, 3}, Case{1, 0}, Case{100000, 74}}) {
        SCOPED_TRACE(c.points);
        DbasisRelPtr polygon = builder.polygon(c.points);
        ASSERT_FALSE(polygon.is_null());
        EXPECT_EQ(estimate_rerere_member(DbasisEntity::cast(polygon)), c.estimate);
    }
    int count = 0;
    count_rerere_group_entities(DbasisGroup::cast(builder.top()), &count);
    // All five polygons were added to the top group, so its count is the sum of their estimates,
    // 80.
    EXPECT_EQ(count, 1 + 2 + 3 + 0 + 74);

    struct Room {
        int next_id;
        int needed;
        bool grows;
    };
    // With 60 records, next id 11 leaves 49 and grows even for one entity, while id 10 leaves 50
    // and does not. Needing 51 with 50 left grows, and needing 60 with 60 left is an exact fit.
    for (const Room &r : {Room{11, 1, true}, Room{10, 1, false}, Room{10, 51, true}, Room{0, 60, false}}) {
        SCOPED_TRACE(r.next_id * 1000 + r.needed);
        Test_block block;
        ASSERT_EQ(grow_gco_data(&block.block, 30), 0);  // 60 records
        ASSERT_EQ(block.block.nalloc, 60);
        ASSERT_EQ(ensure_rerere_read_room(&block.block, r.next_id, r.needed), 0);
        EXPECT_EQ(block.block.nalloc > 60, r.grows);
        // Whether or not it grew, the free room covers the larger of the need and the headroom.
        EXPECT_GE(block.block.nalloc - r.next_id, std::max(r.needed, RERERE_READ_HEADROOM));
    }
}

TEST_F(Read_driver, DisplayListsAreListedAndAddNothing)
{
    rerere_read_options.read_variants = 1;
    DbasisRelPtr group = builder.group("body");
    DbasisRelPtr a = builder.point(0, 0, 0, "a", 0, group);
    DbasisRelPtr b = builder.point(1, 0, 0, "b");
    builder.entity_set("variant_1", {a, b});
    // The size line goes to stderr, while the names go to the progress output. An ASSERT inside
    // the lambda leaves just the lambda, so the checks below run in any case.
    std::string err = capture_stderr([&] { ASSERT_EQ(read_built(), RERERE_READ_OK); });
    EXPECT_NE(err.find("--i: DisplayList Size 2\n"), std::string::npos);
    EXPECT_EQ(count_in_progress("--i: DisplayList \"variant_1\"\n"), 1);
    // A member inside a group is listed with the group's name in front; "b" lies directly in the
    // top group and has none.
    EXPECT_EQ(count_in_progress("--i: DisplayList \"body/a\"\n"), 1);
    EXPECT_EQ(count_in_progress("--i: DisplayList \"b\"\n"), 1);
    // The header and the two points.
    EXPECT_EQ(out.block.num_ents, 3);
}

TEST_F(Read_driver, MemberItsReaderFailsOnIsAReadErrorNamedByItsDamage)
{
    // Ellipses whose axes cannot make a conic's frame, between two good
    // members: each is named with its damage and the run is no clean one.
    const double c[3] = {0, 0, 0};
    struct Case {
        double axis1[3], axis2[3];
        const char *damage;
    };
    // The first pair is not exactly parallel, but 5 beside 1e20 is too small to give a usable
    // direction. The second pair is exactly parallel, and the third is perpendicular but too
    // short.
    const Case cases[] = {
        {{5, 1e20, 0}, {0, 3, 0}, "Error: Ellipse axes (5, 1e+20, 0) and (0, 3, 0) are parallel or of no length\n"},
        {{4, 0, 0}, {8, 0, 0}, "Error: Ellipse axes (4, 0, 0) and (8, 0, 0) are parallel or of no length\n"},
        {{1e-7, 0, 0}, {0, 3e-7, 0}, "Error: Ellipse axes (1e-07, 0, 0) and (0, 3e-07, 0) are parallel or of no length\n"},
    };
    builder.point(1, 0, 0);
    std::vector<int> ids;
    for (const Case &k : cases) ids.push_back(builder.ellipse(c, k.axis1, k.axis2, 0.0, 1.0).get_raw_id());
    builder.point(2, 0, 0);
    // Cleared so that the value checked below comes from this read.
    translator_options.read_errors = 0;
    ASSERT_EQ(read_built(), RERERE_READ_OK);

    const std::string p = progress();
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string failed = "Error reading Rerere id #" + std::to_string(ids[k]) + ", type Ellipse\n";
        // Joining the two texts checks that the damage is printed directly before the member it
        // belongs to.
        EXPECT_NE(p.find(cases[k].damage + failed), std::string::npos) << p;
    }
    EXPECT_EQ(p.find("Memory allocation error"), std::string::npos) << p;
    EXPECT_EQ(count_in_progress(table_row("Ellipses", 3, 0, 0, 3)), 1) << p;
    // Three members failed but the value is 1, so it marks that errors occurred and does not count
    // them. Unsupported types leave it at 0.
    EXPECT_EQ(translator_options.read_errors, 1);
    EXPECT_EQ(out.block.num_ents, 3);  // the header and both points
}
