// danisk's read leg end to end: morvelt's README sample converted by morvelt
// and its database read by danisk (the CATIA V4 writer is still a stand-in,
// so the run ends 67 after the post-read listing), and the databases that
// end the read early: an empty one, and files the database layer refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/icem/dbasis.h"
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

// An empty database file in ASCII form, made through the database layer.
std::string empty_database(const Scratch_dir &dir, const std::string &name)
{
    const std::string path = dir.file(name);
    DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "tests", "tests", "1", nullptr, nullptr);
    DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
    EXPECT_NE(db, nullptr);
    EXPECT_TRUE(app.save_and_close_database(nullptr, db, true, true, true, nullptr, nullptr, false));
    return path;
}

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
    EXPECT_EQ(run.exit_code, 67) << danisk;
    // The post-read listing ran before the write leg gave up.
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
