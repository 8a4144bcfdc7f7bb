// danisk on a database of points and lines: every entity reaches its writer
// and gets a report line, and the model, in AIX and MVS form, reads back
// through morvelt with the same points and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "platform/platform.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

// Counts matches of the text, not lines: each search resumes one character past the previous
// match, so overlapping matches count too. A caller that wants whole line ends puts the newline in
// the searched text.
size_t report_lines(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(DaniskEntities, PointsAndLinesRoundTrip)
{
    Scratch_dir dir("danisk_entities");
    const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/wireframe.model";
    const std::string database = dir.file("wire.sea"), model = dir.file("wire.model");
    // The mask switches every entity type off and then points and lines back on, so the sample's
    // other geometry stays out of the database danisk is given.
    write_file(dir.file("wire.mask"), "OFF ALL ENT\nON POI\nON LIN\n");
    Program_run run = run_program(
        "morvelt", {"-i", sample, "-o", database, "-l", dir.file("m.log"), "mask", dir.file("wire.mask")}, dir);
    // Fatal, because the danisk run below takes this database as its input.
    ASSERT_EQ(run.exit_code, 0);
    run = run_program("danisk", {"-i", database, "-o", model, "-t", "T", "-l", dir.file("d.log"), "writeents"}, dir);
    const std::string progress = read_file(dir.file("d.log"));
    EXPECT_EQ(run.exit_code, 0) << progress;
    EXPECT_TRUE(plat_path_exists(model.c_str()));
    // Exactly two matches are required, so a point reported twice fails just as a missing one
    // does.
    EXPECT_EQ(report_lines(progress, "ent type point\n"), 2u) << progress;
    Program_run back = run_program("morvelt", {"-i", model, "-o", dir.file("back.sea"), "-l", dir.file("b.log")}, dir);
    EXPECT_EQ(back.exit_code, 0);
    const std::string read_back = read_file(dir.file("b.log"));
    EXPECT_NE(read_back.find("Points"), std::string::npos) << read_back;
    EXPECT_NE(read_back.find("Lines"), std::string::npos) << read_back;
}

// Three named points on layers 1 to 3 and two lines, one of them starting
// at its end farther from the origin (which the model stores from its other
// end), through danisk and back through morvelt; both target platforms.
TEST(DaniskEntities, NamedPointsAndLinesComeBackFromBothPlatforms)
{
    struct Point {
        const char *name;
        int layer;
        double xyz[3];
    };
    // Values such as 0.1 and 0.3333333333333333 have no exact binary form, so a loss of precision
    // on the way through the model shows up in the exact comparison below.
    const Point points[] = {{"p1", 1, {1.0, 2.0, 3.0}},
                            {"p2", 2, {-1.5, 0.1, 1e3}},
                            {"p3", 3, {0.3333333333333333, -78.9, 1e-3}}};
    // The vector runs from start to end. The back_ pair is what must be read back, and it differs
    // from the input when the line is stored from its other end.
    struct Line {
        double start[3], vector[3];
        double back_start[3], back_vector[3];
    };
    // The first line ends at (4, 6, 8), farther out than its start, so it returns unchanged. The
    // second runs from (10, 0, 0) to (1, 0, 0), so it returns starting at (1, 0, 0) with vector
    // (9, 0, 0).
    const Line lines[] = {{{1, 2, 3}, {3, 4, 5}, {1, 2, 3}, {3, 4, 5}},
                          {{10, 0, 0}, {-9, 0, 0}, {1, 0, 0}, {9, 0, 0}}};
    // A failed ASSERT leaves the whole test, so a fatal failure in the AIX pass means the MVS pass
    // does not run.
    for (bool mvs : {false, true}) {
        SCOPED_TRACE(mvs ? "mvs" : "aix");
        Scratch_dir dir(mvs ? "danisk_pl_mvs" : "danisk_pl_aix");
        const std::string database = dir.file("pl.sea"), model = dir.file("pl.model");
        {
            // The inner block ends the builder's lifetime before danisk opens the saved file.
            Rerere_db_builder b;
            for (const Point &p : points) b.point(p.xyz[0], p.xyz[1], p.xyz[2], p.name, p.layer);
            for (const Line &l : lines) b.line(l.start, l.vector);
            ASSERT_TRUE(b.save(database));
        }
        // AIX form is what danisk writes without a further word; the MVS pass appends one after
        // writeents.
        std::vector<std::string> args = {"-i", database, "-o", model, "-t", "PL", "-l", dir.file("d.log"), "writeents"};
        if (mvs) args.push_back("mvs");
        Program_run run = run_program("danisk", args, dir);
        const std::string progress = read_file(dir.file("d.log"));
        ASSERT_EQ(run.exit_code, 0) << progress;
        EXPECT_NE(progress.find("     Points    - 3\n"), std::string::npos) << progress;
        EXPECT_NE(progress.find("     Lines     - 2\n"), std::string::npos) << progress;

        const std::string back = dir.file("back.sea");
        Program_run read = run_program("morvelt", {"-i", model, "-o", back, "-l", dir.file("m.log")}, dir);
        ASSERT_EQ(read.exit_code, 0) << read_file(dir.file("m.log"));
        EXPECT_NE(read.out.find("CATIA title   : PL"), std::string::npos) << read.out;

        DbasisMApplication reader(nullptr, DbasisAllocationScheme(0), "readback", "Korvale", "27.0.001", nullptr,
                                  nullptr);
        DbasisErrorDescription err;
        DbasisDatabase *db = reader.open_database(&err, nullptr, back.c_str(), 1, nullptr);
        ASSERT_NE(db, nullptr) << err.get_message();
        IcArray<DbasisRelPtr> list;
        db->get_entities(0, list);
        // Points are looked up by name, so their order in the database does not matter. A repeated
        // name keeps its first entity and leaves the map's size unchanged.
        std::map<std::string, DbasisEntity> named_points;
        std::vector<DbasisLine> got_lines;
        for (int i = 0; i < list.get_size(); ++i) {
            DbasisEntity e = DbasisEntity::cast(list[i]);
            if (e.get_entity_type() == DBASIS_POINT) {
                // Trailing blanks are stripped so that a padded name still matches its key.
                std::string name = e.get_name();
                while (!name.empty() && name.back() == ' ') name.pop_back();
                named_points.emplace(name, e);
            } else if (e.get_entity_type() == DBASIS_LINE) {
                got_lines.push_back(DbasisLine::cast(list[i]));
            }
        }
        // Together with the three lookups below, this proves that the names are exactly the
        // expected ones.
        ASSERT_EQ(named_points.size(), 3u);
        for (const Point &p : points) {
            std::string upper = p.name;
            // Names are expected back in upper case, p1 as P1. The cast is needed because toupper
            // is undefined for negative char values.
            for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            auto found = named_points.find(upper);
            ASSERT_NE(found, named_points.end()) << upper;
            EXPECT_EQ(found->second.get_layer_number(), p.layer);
            const double *xyz = DbasisPoint::cast(found->second).get_position_ptr();
            for (int k = 0; k < 3; ++k) EXPECT_EQ(xyz[k], p.xyz[k]) << upper << " " << k;
        }
        ASSERT_EQ(got_lines.size(), 2u);
        // Lines carry no name here, so they are matched by position: this relies on get_entities
        // listing them in the order they were built.
        for (size_t i = 0; i < 2; ++i) {
            double start[3];
            got_lines[i].get_start_point(start);
            const double *v = got_lines[i].get_vector_ptr();
            for (int k = 0; k < 3; ++k) {
                // Start and vector are compared separately, so a line with the right end points
                // but the wrong direction fails.
                EXPECT_NEAR(start[k], lines[i].back_start[k], 1e-12) << i;
                EXPECT_NEAR(v[k], lines[i].back_vector[k], 1e-12) << i;
            }
        }
    }
}

}  // namespace
