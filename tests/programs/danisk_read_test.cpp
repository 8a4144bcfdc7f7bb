// danisk's read leg end to end: morvelt's README sample converted by morvelt
// and its database read by danisk (the CATIA V4 writer is still a stand-in,
// so the run ends 67 after the post-read listing), a database of faces,
// shells, scans and curves made by the tests' builder, and the databases
// that end the read early: an empty one, and files the database layer
// refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "tests/programs/test_databases.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/program_runner.h"

namespace {

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The standalone count of a row of the entity table that follows the
// heading; -1 when the table has no such row.
int standalone_of(const std::string &text, const std::string &heading, const std::string &label)
{
    size_t at = text.find(heading);
    if (at == std::string::npos) return -1;
    std::string padded = "  " + label + std::string(25 - label.size(), ' ') + "  ";
    at = text.find(padded, at);
    if (at == std::string::npos) return -1;
    std::istringstream row(text.substr(at + padded.size(), 80));
    int total = -1, standalone = -1;
    row >> total >> standalone;
    return standalone;
}

using test_databases::empty_database;

}  // namespace

TEST(DaniskRead, MorveltSampleReadsBackWithTheCountsMorveltWrote)
{
    Scratch_dir dir("danisk_read_sample");
    const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/wireframe.model";
    const std::string database = dir.file("wireframe.sea");
    Program_run written = run_program("morvelt", {"-i", sample, "-o", database, "-l", dir.file("m.log")}, dir);
    ASSERT_EQ(written.exit_code, 0);
    const std::string morvelt = read_file(dir.file("m.log"));

    Program_run run = run_program(
        "danisk", {"-i", database, "-o", dir.file("w.model"), "-t", "T", "-l", dir.file("d.log"), "readents"}, dir);
    const std::string danisk = read_file(dir.file("d.log"));
    // The points and lines are written (the ellipses wait for their writer).
    EXPECT_EQ(run.exit_code, 0) << danisk;
    EXPECT_NE(danisk.find("  List of gco entities :-"), std::string::npos) << danisk;

    struct Row {
        const char *label;
        const char *read_line;
    };
    for (const Row &r : {Row{"Points", " type Point read - gco id "}, Row{"Lines", " type Line read - gco id "},
                         Row{"Ellipses", " type Ellipse read - gco id "}}) {
        SCOPED_TRACE(r.label);
        const int wrote = standalone_of(morvelt, "List of RERERE entities written:-", r.label);
        EXPECT_GT(wrote, 0) << morvelt;
        EXPECT_EQ(standalone_of(danisk, "  List of RERERE entities read:-\n", r.label), wrote) << danisk;
        EXPECT_EQ(occurrences(danisk, r.read_line), wrote);
    }
}

// The total and standalone counts of a row of the post-read listing; -1
// each when it has no such row.
std::pair<int, int> listed(const std::string &text, const std::string &label)
{
    size_t at = text.find("  List of gco entities :-");
    if (at != std::string::npos) at = text.find("\n  " + label + " ", at);
    if (at == std::string::npos) return {-1, -1};
    std::istringstream row(text.substr(at + 3 + label.size(), 60));
    int total = -1, standalone = -1;
    row >> total >> standalone;
    return {total, standalone};
}

TEST(DaniskRead, FacesShellsScansAndCurvesOfABuiltDatabase)
{
    Scratch_dir dir("danisk_read_faces");
    const std::string database = dir.file("parts.sea");
    {
        using B = Rerere_db_builder;
        B b;
        // Two squares side by side, one shell: sewn into one body.
        b.shell({B::planar_face(0, 0, 1, 1), B::planar_face(1, 0, 2, 1)}, 0.01, "pair");
        b.export_attribute(b.face(B::planar_face(0, 5, 2, 6), "alone"), "body_1");
        // The tube's seam makes the face split along its surface's knot lines.
        b.face(B::tube_face(), "tube");
        // Every edge of this face is trimmed to nothing.
        B::Face_def bad = B::planar_face(0, 9, 1, 10);
        for (B::Uv_curve &c : bad.loops[0]) c.range = {0.5, 0.5 + 1e-9};
        b.face(bad, "bad");
        b.scan(0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {1, 2, 3});
        const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {-1, 1, 0}, back[3] = {0, -1, 0};
        const double p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0};
        b.composite_curve({b.line(o, x), b.line(p1, y), b.line(p2, back)}, "triangle");
        ASSERT_TRUE(b.save(database));
    }
    Program_run run = run_program(
        "danisk", {"-i", database, "-o", dir.file("p.model"), "-t", "T", "-l", dir.file("d.log"), "readents"}, dir);
    const std::string log = read_file(dir.file("d.log"));
    // The read is what this run shows; the write leg's result follows the
    // element writers of faces and faceted solids.
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 66 || run.exit_code == 67) << run.exit_code << log;
    EXPECT_EQ(occurrences(log, "Beginning read of shell rerere id #"), 1) << log;
    EXPECT_EQ(occurrences(log, " type shell read - gco id "), 1);
    EXPECT_EQ(occurrences(log, " type face read - gco id "), 4);  // the pair, the lone face and the tube
    EXPECT_EQ(occurrences(log, ", name bad - No valid edges\n       Points from Face surface instead:\n"), 1);
    EXPECT_EQ(occurrences(log, ", type Face\n"), 1);
    EXPECT_EQ(occurrences(log, " type comp_cv read - gco id "), 1);
    // The shell's body, the lone face's and the tube's open solids; the
    // tube in four pieces; the scan as a faceted solid.
    EXPECT_EQ(listed(log, "Open solids"), std::make_pair(3, 3)) << log;
    EXPECT_EQ(listed(log, "Faces").first, 2 + 1 + 4);
    EXPECT_EQ(listed(log, "Fsolids"), std::make_pair(1, 1));
    EXPECT_EQ(standalone_of(log, "  List of RERERE entities read:-\n", "Shells"), 1);
}

TEST(DaniskRead, DatabasesThatEndTheReadEarly)
{
    Scratch_dir dir("danisk_read_refused");
    const std::string empty = empty_database(dir, "empty.sea");
    std::string bytes = read_file(empty);
    ASSERT_EQ(bytes.rfind("//_ICEM_SURF", 0), 0u);

    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x01;
    write_file(dir.file("body.sea"), flipped);
    std::string header = bytes;
    header.replace(0, bytes.find('\n'), "//_ICEM_SURF 7");
    write_file(dir.file("header.sea"), header);

    struct Case {
        const char *file;
        int exit_code;
        const char *message;
    };
    const Case cases[] = {
        {"empty.sea", 67, "Error: No entities found in the current database "},
        {"header.sea", 13, "Error accessing database \""},
        {"body.sea", 13, "Error opening db \""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string log = dir.file(std::string(c.file) + ".log");
        Program_run run =
            run_program("danisk", {"-i", dir.file(c.file), "-o", dir.file("out.model"), "-t", "T", "-l", log}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, c.exit_code) << progress;
        EXPECT_NE(progress.find(c.message + dir.file(c.file)), std::string::npos) << progress;
    }
}

TEST(DaniskRead, MemberTheReaderFailsOnEndsTheRunWithItsReadErrorCode)
{
    // A text-form database whose ellipse has an axis component of 1e20
    // between good members: the members around it are converted, the
    // ellipse is named, and neither program ends as a success.
    Scratch_dir dir("rerere_member_read_error");
    const std::string database = dir.file("damaged.sea");
    {
        Rerere_db_builder b;
        const double c[3] = {0, 0, 0}, a1[3] = {5, 1e20, 0}, a2[3] = {0, 3, 0}, x[3] = {1, 0, 0};
        b.point(1, 2, 3);
        b.ellipse(c, a1, a2, 0.0, 1.0);
        b.line(c, x);
        ASSERT_TRUE(b.save(database, true));
    }
    struct Case {
        const char *program;
        std::vector<std::string> args;
        int exit_code;
    };
    const Case cases[] = {
        {"danisk", {"-i", database, "-o", dir.file("d.model"), "-t", "T", "-l", dir.file("danisk.log")}, 66},
        {"pellory", {database, dir.file("p.gco"), "progress_file", dir.file("pellory.log")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        Program_run run = run_program(c.program, c.args, dir);
        const std::string log = read_file(dir.file(std::string(c.program) + ".log"));
        EXPECT_EQ(run.exit_code, c.exit_code) << log;
        EXPECT_NE(log.find("Error: Ellipse axes (5, 1e+20, 0) and (0, 3, 0) are parallel or of no length\n"
                           "Error reading Rerere id #"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Memory allocation error"), std::string::npos) << log;
        EXPECT_EQ(standalone_of(log, "  List of RERERE entities read:-\n", "Points"), 1) << log;
        EXPECT_EQ(standalone_of(log, "  List of RERERE entities read:-\n", "Lines"), 1) << log;
    }
}
