// pellory and vinscar as their users run them: usage errors, unreadable and
// empty inputs with their exit codes and confirm lines, the options table,
// damaged viewer files made by the image builder, and the round trip of a
// RERERE through a viewer file of each form and back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "platform/icem/dbasis.h"
#include "platform/platform.h"
#include "rerere/writer.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/gco_file_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/reference_files.h"
#include "tests/support/test_values.h"
#include "tests/programs/test_databases.h"
#include "tests/programs/viewer_model_summary.h"

namespace {

using namespace viewer_summary;

// Compares after dropping line breaks and blanks from the end of text, so a log ending in "code
// 3\n" matches the tail "code 3". The tail itself is not trimmed, hence it must not end in a blank
// or line break.
bool ends_with(const std::string &text, const std::string &tail)
{
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    // The size test comes first because the sizes are unsigned: with a text shorter than the tail
    // the subtraction would wrap to a huge position.
    return t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
}

using test_databases::empty_database;
using test_databases::sample_database;

}  // namespace

// A single word is one file name too few for either program. As no progress_file word is given,
// the log is looked for under each program's default name in the scratch folder that TEMP points
// to.
TEST(ViewerPrograms, UsageErrorsExitThreeWithTheCompletionLine)
{
    Scratch_dir dir("viewer_usage");
    Scoped_env temp("TEMP", dir.path.c_str());
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    struct Case {
        const char *program;
        const char *usage;
        const char *log;
        const char *line;
    };
    const Case cases[] = {
        {"pellory", "  Usage - pellory RERERE_file_name GCO_file_name", "kscprogressva.log",
         "RERERE->VWR returning completion code 3"},
        {"vinscar", "  Usage - vinscar GCO_file_name Rerere_file_name", "kscprogressav.log",
         "VWR->RERERE returning completion code 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        Program_run run = run_program(c.program, {"a"}, dir);
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_NE(run.out.find(c.usage), std::string::npos) << run.out;
        EXPECT_TRUE(ends_with(read_file(dir.file(c.log)), c.line)) << read_file(dir.file(c.log));
    }
}

// Both refusals end with exit code 1, and only the confirm code tells them apart: 1 for an input
// that cannot be opened, 14 for a database without entities. Both runs share the output name, so
// its absence after the second run covers both.
TEST(ViewerPrograms, PelloryRefusesMissingAndEmptyDatabasesWithoutAViewerFile)
{
    Scratch_dir dir("pellory_refusals");
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string missing = dir.file("none.sea");
    const std::string out = dir.file("out.gco");
    Program_run run = run_program("pellory", {missing, out, "confirm", "5", "progress_file", dir.file("p.log")}, dir);
    EXPECT_EQ(run.exit_code, 1);
    // Refused before the read, the file and the reason named.
    EXPECT_TRUE(contains(run.err, "Input file " + missing + " cannot be read: No such file or directory\n")) << run.err;
    EXPECT_FALSE(plat_path_exists(out.c_str()));
    // A confirm line is the code, a comma and the output path. The number after the word confirm
    // becomes the end of the file name, so confirm 5 is read from ks_confirm5.
    EXPECT_EQ(read_file(dir.file("ks_confirm5")), "1," + out + "\n");

    const std::string empty = empty_database(dir, "empty.sea");
    run = run_program("pellory", {empty, out, "confirm", "5", "progress_file", dir.file("p.log")}, dir);
    EXPECT_EQ(run.exit_code, 1);
    // This refusal comes from inside the conversion, so it is looked for in the progress file,
    // whereas the missing file was reported on the error stream.
    EXPECT_NE(read_file(dir.file("p.log")).find("Error: No entities found in the current database " + empty),
              std::string::npos);
    EXPECT_FALSE(plat_path_exists(out.c_str()));
    // A second run appends its line.
    EXPECT_EQ(read_file(dir.file("ks_confirm5")), "1," + out + "\n14," + out + "\n");
}

TEST(ViewerPrograms, PelloryOptionsTableAndForcedUnits)
{
    Scratch_dir dir("pellory_options");
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string db = sample_database(dir);
    Program_run run = run_program("pellory", {db, dir.file("a.gco"), "progress_file", dir.file("a.log")}, dir);
    EXPECT_EQ(run.exit_code, 0);
    std::string log = read_file(dir.file("a.log"));
    EXPECT_NE(log.find("| binary        | ON                 | Produce BINARY GCO file          |"), std::string::npos)
        << log;
    // Without a form word the file is binary. Its tag is in lower case and that of the ASCII form
    // in upper case, which is what tells the two apart here; only the eight bytes of the tag are
    // compared, as numbers follow.
    EXPECT_EQ(read_file(dir.file("a.gco")).substr(0, 8), "ksc gco ");

    run = run_program("pellory", {db, dir.file("b.gco"), "ascii", "force_units_inch", "progress_file", dir.file("b.log")},
                      dir);
    EXPECT_EQ(run.exit_code, 0);
    const std::string text = read_file(dir.file("b.gco"));
    // The last field of the first line is the length of the unit in millimetres, so forced inches
    // give 25.4.
    EXPECT_EQ(text.substr(0, text.find('\n')), "KSC GCO ,9,10,25.4");

    // quiet: no run header, listing or write-leg section; the table and the end stay.
    run = run_program("pellory", {db, dir.file("q.gco"), "quiet", "progress_file", dir.file("q.log")}, dir);
    EXPECT_EQ(run.exit_code, 0);
    log = read_file(dir.file("q.log"));
    EXPECT_EQ(log.find("Quorvanta Version"), std::string::npos) << log;
    EXPECT_EQ(log.find("List of gco entities :-"), std::string::npos);
    EXPECT_NE(log.find("| binary        | ON"), std::string::npos);
    EXPECT_TRUE(ends_with(log, "RERERE->VWR returning completion code 0"));

    // A progress file that cannot be opened stops the run before converting.
    run = run_program("pellory", {db, dir.file("s.gco"), "confirm", "6", "progress_file", dir.file("no/such/p.log")},
                      dir);
    // Exit code 3 goes with confirm code 13 here. The name s.gco is used by no other run in this
    // test, so its absence shows that nothing was converted.
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_FALSE(plat_path_exists(dir.file("s.gco").c_str()));
    EXPECT_EQ(read_file(dir.file("ks_confirm6")), "13," + dir.file("s.gco") + "\n");

    run = run_program("pellory", {db, dir.file("c.gco"), "vwr_prep", "0.5", "progress_file", dir.file("c.log")}, dir);
    log = read_file(dir.file("c.log"));
    // The value column holds the tolerance word as a number instead of ON, so this row shows both
    // that the preparation is switched on and that 0.5 was taken as its value.
    EXPECT_NE(log.find("| vwr_prep tol  | 0.5                | Prepare rendering data           |"), std::string::npos)
        << log;
}

// Runs vinscar over every damaged image in both forms. Whatever the damage, the outcome must be
// the same: exit code 1, confirm code 14, no database and a completion line in the log. Only the
// message differs from case to case, and the image carries the text to expect.
TEST(ViewerPrograms, VinscarEndsWithCodeOneAndConfirmFourteenOnDamagedFiles)
{
    Scratch_dir dir("vinscar_damaged");
    Scoped_env temp("TEMP", dir.path.c_str());
    for (bool ascii : {true, false}) {
        for (const Damaged_viewer_image &c : damaged_viewer_images(ascii)) {
            SCOPED_TRACE(std::string(c.name) + (ascii ? " ascii" : " binary"));
            const std::string input = dir.file("in.gco");
            write_file(input, c.bytes);
            // Confirm lines are appended, so the file of the previous case has to go before the
            // next run; otherwise the exact comparison below would see two lines or more.
            plat_remove_file(dir.file("ks_confirm4").c_str());
            const std::string output = dir.file("out.sea");
            Program_run run =
                run_program("vinscar", {input, output, "confirm", "4", "progress_file", dir.file("v.log")}, dir);
            EXPECT_EQ(run.exit_code, 1);
            const std::string log = read_file(dir.file("v.log"));
            std::string message = c.message;
            // An expected message that ends in a blank is one that continues with the input path.
            // The path is known only here, so it is added now. The test of the last character
            // needs a message that is not empty.
            if (message.back() == ' ') message += input;
            EXPECT_NE(log.find(message), std::string::npos) << log;
            EXPECT_FALSE(plat_path_exists(output.c_str()));
            EXPECT_EQ(read_file(dir.file("ks_confirm4")), "14," + output + "\n");
            EXPECT_TRUE(ends_with(log, "VWR->RERERE returning completion code 1"));
        }
    }
}

// For each form the path is database, viewer file, new database and viewer file again, and the
// last file is compared with a reference written straight from the original database. A loss in
// either program, in either direction, therefore shows up as a difference between two summaries.
TEST(ViewerPrograms, RerereThroughEachFormAndBackKeepsEveryEntity)
{
    Scratch_dir dir("viewer_round_trip");
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string db = sample_database(dir);
    // The reference: the original database as ASCII text.
    ASSERT_EQ(run_program("pellory", {db, dir.file("ref.txt"), "ascii", "progress_file", dir.file("r.log")}, dir)
                  .exit_code,
              0);
    const std::vector<Entity_summary> reference = summarise(dir.file("ref.txt"));
    // Guards the comparison below against passing on next to nothing, as two nearly empty models
    // would agree easily.
    ASSERT_GT(reference.size(), 5u);

    struct Form {
        const char *word;
        double tolerance;
    };
    // A binary file holds the numbers as they are, so that trip is compared with tolerance 0. The
    // ASCII trip passes through decimal text and is allowed 1e-15.
    for (const Form &form : {Form{"binary", 0.0}, Form{"ascii", 1e-15}}) {
        SCOPED_TRACE(form.word);
        const std::string viewer = dir.file(std::string("model.") + form.word);
        const std::string back = dir.file(std::string("back_") + form.word + ".sea");
        const std::string again = dir.file(std::string("again_") + form.word + ".gco");
        ASSERT_EQ(run_program("pellory", {db, viewer, form.word, "progress_file", dir.file("p.log")}, dir).exit_code, 0);
        Program_run run = run_program("vinscar", {viewer, back, "no_break_breps", "confirm", "2", "progress_file",
                                                  dir.file("v.log")},
                                      dir);
        ASSERT_EQ(run.exit_code, 0) << read_file(dir.file("v.log"));
        EXPECT_TRUE(ends_with(read_file(dir.file("v.log")), "VWR->RERERE returning completion code 0"));
        // The last file is binary for both forms, so this step adds no decimal rounding of its own
        // to what the trip under test has done.
        ASSERT_EQ(run_program("pellory", {back, again, "binary", "progress_file", dir.file("q.log")}, dir).exit_code,
                  0);
        expect_same_models(reference, summarise(again), form.tolerance);
    }
    // Both trips use confirm 2 and so append to one file. The order of the lines is that of the
    // loop, binary before ascii.
    EXPECT_EQ(read_file(dir.file("ks_confirm2")),
              "0," + dir.file("back_binary.sea") + "\n0," + dir.file("back_ascii.sea") + "\n");
}

// Each case runs vinscar on the same small file with other option words, then looks for texts that
// the log must hold and texts that it must not hold. The absent lists matter as much as the
// present ones, since quiet and the mask work by leaving something out or leaving it alone.
TEST(ViewerPrograms, VinscarOptionsTableMaskAndQuiet)
{
    Scratch_dir dir("vinscar_options");
    Scoped_env temp("TEMP", dir.path.c_str());
    Gco_file_image f(true);
    f.file_header(2).frame(0, 0, 0, GCO_DESIGN).no_lists().design_body("m");
    f.frame(1, 1, 0, GCO_POINT, 5).no_lists().point_body(1, 2, 3);
    const std::string input = dir.file("in.gco");
    write_file(input, f.bytes());
    // Only blanks separate the words of a line: "OFF<tab>POI" is one word,
    // and Point stays on.
    write_file(dir.file("mask.txt"), "ON ALL\nOFF LAY 5 7 10-12\nOFF SOL\nOFF\tPOI\n");

    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Only the label of the row, so that its absence can be checked whatever the value would be.
    const std::string source_row = "| GCO_READ      |";
    // In the layer rows a full stop stands between groups of five, and a row labelled 0- 25 holds
    // the 25 layers 0 to 24. The mask switches off 5, 7 and 10 to 12: the second group, layers 5
    // to 9, reads 0 1 0 1 1 and the third, layers 10 to 14, reads 0 0 0 1 1. The word from_catia5
    // is accepted but gives no source row. With quiet and progress_xml together the read leg stays
    // and the write leg goes.
    const Case cases[] = {
        {{},
         {"| write_names   | ON                 | Use ent names from source system |",
          "| ensure_bezier | ON                 | Single seg splines to Bezier     |",
          "| write material| ON                 | Writes colour to material table  |",
          "| explode_groups| ON                 | Explodes NX feature groups from  |", "List of gco entities :-",
          "List of RERERE entities written:-", "Quorvanta Version"},
         {source_row}},
        {{"from_catia"}, {"| GCO_READ      | FROM Catia         |                                  |"}, {}},
        {{"FROM_UGNX"}, {"| GCO_READ      | FROM UG            |                                  |"}, {}},
        {{"from_catia5"}, {}, {source_row}},
        {{"quiet"}, {"List of gco entities :-"}, {"Quorvanta Version"}},
        {{"quiet", "progress_xml"}, {"<ks_read_leg"}, {"<ks_write_leg", "Quorvanta Version"}},
        {{"progress_xml"}, {"<ks_read_leg", "<ks_write_leg"}, {}},
        {{"mask", dir.file("mask.txt"), "print_mask_layer"},
         {"| Solid         | OFF                |", "| Layer   0- 25 | 1 1 1 1 1.0 1 0 1 1.0 0 0 1 1.1 1 1 1 1.1 1 1 1 1     |",
          "| Layer  25- 50 | 1 1 1 1 1.1 1 1 1 1.1 1 1 1 1.1 1 1 1 1.1 1 1 1 1     |"},
         {"| Point         | OFF"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("defaults") : c.words[0]);
        std::vector<std::string> args = {input, dir.file("out.sea"), "progress_file", dir.file("v.log")};
        // The words of the case follow the fixed ones, so the two file names keep their places as
        // the first arguments.
        args.insert(args.end(), c.words.begin(), c.words.end());
        plat_remove_file(dir.file("out.sea").c_str());
        Program_run run = run_program("vinscar", args, dir);
        EXPECT_EQ(run.exit_code, 0);
        const std::string log = read_file(dir.file("v.log"));
        for (const std::string &text : c.present) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        for (const std::string &text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

// A viewer file's visibility mask arrives in the form of a copy, its bit
// count where a text would be: the attributes file lists it without a
// value, and the run goes on to write the database.
TEST(ViewerPrograms, VinscarListsAVisibilityMaskInTheAttributesFile)
{
    Scratch_dir dir("vinscar_mask_attribute");
    Scoped_env temp("TEMP", dir.path.c_str());
    Gco_file_image f(true);
    f.file_header(2).frame(0, 0, 0, GCO_DESIGN).attributes(2);
    // The design entity gets two attributes: the mask, put together field by field, and an
    // ordinary text after it. The text is there to show that reading goes on at the right place
    // once the mask is taken in; a wrong count of the mask's values would spoil the NOTE line
    // expected below.
    f.c('k').i(1).s("VIEW ENT VIS BITMASK").c('t').i(2).i(12).ints({5, 0});
    f.attribute_text(500, "NOTE", "kept").end_line().design_body("m");
    f.frame(1, 1, 0, GCO_POINT).no_lists().point_body(1, 2, 3);
    const std::string input = dir.file("in.gco"), output = dir.file("out.sea"), listing = dir.file("attrs.txt");
    write_file(input, f.bytes());
    Program_run run = run_program(
        "vinscar", {input, output, "progress_file", dir.file("v.log"), "attributes_file", listing}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(plat_path_exists(output.c_str()));
    // The two lines are compared as one piece, which fixes their order and that nothing stands
    // between the mask's equals sign and the line break.
    EXPECT_NE(read_file(listing).find("Design Ent Attrs\n\n\tVIEW ENT VIS BITMASK = \n\tNOTE = kept\n"),
              std::string::npos)
        << read_file(listing);
}

// The file is well formed but announces no entities, so this is not a damaged file. It still ends
// like one, with exit code 1, confirm code 14 and no database.
TEST(ViewerPrograms, VinscarOnAnEmptyModelWritesNothingAndConfirmsFourteen)
{
    Scratch_dir dir("vinscar_empty");
    Scoped_env temp("TEMP", dir.path.c_str());
    Gco_file_image f(false);
    f.file_header(0);
    write_file(dir.file("empty.gco"), f.bytes());
    const std::string output = dir.file("out.sea");
    // Asks for the pause before the run, whose output is examined below. The value is kept at 1
    // because the test has to wait for it.
    Scoped_env sleep("KS_RERERE_SLEEP", "1");
    Program_run run = run_program(
        "vinscar", {dir.file("empty.gco"), output, "confirm", "3", "progress_file", dir.file("v.log")}, dir);
    EXPECT_EQ(run.exit_code, 1);
    // The pause announces the input.
    EXPECT_NE(run.out.find("\n" + dir.file("empty.gco") + "\n"), std::string::npos) << run.out;
    EXPECT_FALSE(plat_path_exists(output.c_str()));
    EXPECT_EQ(read_file(dir.file("ks_confirm3")), "14," + output + "\n");
}

TEST(ViewerPrograms, ShadedSurfacesNamesAndLayersSurviveTheRoundTrip)
{
    Scratch_dir dir("viewer_round_trip_built");
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string db = dir.file("built.sea");
    {
        // The builder lives in a block of its own, so it is gone before the first program opens
        // the database it saved.
        Rerere_db_builder builder;
        DbasisDefDataMaterial m;
        const double diffuse[4] = {1, 0.5, 0, 1};
        for (int i = 0; i < 4; ++i) m.diffuse[i] = diffuse[i];
        int number = builder.material("orange", m);
        DbasisRelPtr surface = builder.bicubic_patch(0.0, "shaded");
        builder.surface_display(surface, number);
        // Neither a third nor two sevenths has a finite decimal or binary form, so the ASCII trip
        // has to write enough digits to get them back. The small negative value brings in a sign
        // and an exponent. The name and layer 17 are looked for again below.
        builder.point(1.0 / 3, 2.0 / 7, -5e-7, "named", 17);
        ASSERT_TRUE(builder.save(db));
    }
    for (const char *form : {"binary", "ascii"}) {
        SCOPED_TRACE(form);
        const std::string first = dir.file(std::string("first.") + form);
        const std::string back = dir.file(std::string("back_") + form + ".sea");
        const std::string again = dir.file(std::string("again.") + form);
        ASSERT_EQ(run_program("pellory", {db, first, form, "progress_file", dir.file("p.log")}, dir).exit_code, 0);
        ASSERT_EQ(run_program("vinscar", {first, back, "no_break_breps", "progress_file", dir.file("v.log")}, dir)
                      .exit_code,
                  0)
            << read_file(dir.file("v.log"));
        ASSERT_EQ(run_program("pellory", {back, again, form, "progress_file", dir.file("q.log")}, dir).exit_code, 0);
        const std::vector<Entity_summary> a = summarise(first), b = summarise(again);
        expect_same_models(a, b, std::string(form) == "ascii" ? 1e-15 : 0.0);
        // Two files that had both lost the name would still agree with each other, so the first
        // one is checked on its own. Name and layer must be found on the same entity.
        bool named = false;
        for (const Entity_summary &e : a) named = named || (e.name == "named" && e.layer == 17);
        EXPECT_TRUE(named);
        // The shaded surface's material name travels with it.
        Read_model model(again);
        bool orange = false;
        for (int i = 0; i < model.block.num_ents; ++i) {
            int position = -1;
            // A result of 0 means that the attribute was found and position was set. Only then is
            // position used as an index; otherwise it may still be -1.
            if (find_attribute(model.block.gco_data, i, 60000, &position) == 0)
                orange = orange || std::string(model.block.gco_data[i].attributes->records[position].values[0].t) == "orange";
        }
        EXPECT_TRUE(orange);
    }
}

namespace {

// The facet section of an ASCII viewer file as numbers: everything after
// the tag "KSL OGL ".
std::vector<double> facet_section_values(const std::string &text)
{
    std::vector<double> values;
    // The search runs from the end, so the last tag in the file counts. The tag with its comma is
    // nine characters long, hence the 9 below that leads to the first number. Without a tag the
    // result is empty, which the callers catch by requiring at least two values.
    const size_t tag = text.rfind("KSL OGL ,");
    if (tag == std::string::npos) return values;
    std::string rest = text.substr(tag + 9);
    for (char &c : rest)
        if (c == '\n') c = ',';
    size_t start = 0;
    // Line breaks have become commas, so one separator is left to look for, and empty fields
    // between two of them are skipped. With "1,0\n" the text is "1,0,": the loop takes 1 from
    // position 0 and 0 from position 2, then stops at position 4, the end. A field that is no
    // number makes std::stod throw and so fails the test.
    while (start < rest.size()) {
        size_t end = rest.find(',', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) values.push_back(std::stod(rest.substr(start, end - start)));
        start = end + 1;
    }
    return values;
}

}  // namespace

// Checks the facet section first for a model without surfaces, then number by number for a single
// patch, and last for its presence in a binary file. The walk through the numbers proves the
// layout as well as the values, because one wrong count would shift everything after it.
TEST(ViewerPrograms, VwrPrepAppendsTheFacetSectionOfTheModelsSurfaces)
{
    Scratch_dir dir("pellory_facet_section");
    Scoped_env temp("TEMP", dir.path.c_str());
    // Nothing to facet: the section is the tag, 1 and 0.
    const std::string wire = sample_database(dir);
    // The word after vwr_prep is writeents, which is no number, so the preparation runs here
    // without a tolerance of its own.
    Program_run run = run_program(
        "pellory", {wire, dir.file("w.gco"), "ascii", "vwr_prep", "writeents", "progress_file", dir.file("w.log")}, dir);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(ends_with(read_file(dir.file("w.gco")), "\n8,KSL OGL ,1,0")) << read_file(dir.file("w.gco"));
    EXPECT_EQ(read_file(dir.file("w.log")).find("facetted surfaces data"), std::string::npos);

    const std::string db = dir.file("patch.sea");
    {
        Rerere_db_builder builder;
        builder.bicubic_patch(0.0, "patch");
        ASSERT_TRUE(builder.save(db));
    }
    run = run_program("pellory",
                      {db, dir.file("p.gco"), "ascii", "vwr_prep", "0.01", "writeents", "progress_file",
                       dir.file("p.log")},
                      dir);
    EXPECT_EQ(run.exit_code, 0) << read_file(dir.file("p.log"));
    EXPECT_NE(read_file(dir.file("p.log")).find("Writing 2 facetted surfaces data to file"), std::string::npos)
        << read_file(dir.file("p.log"));
    // Walk the two records: the fine and the coarse level of the patch.
    const std::vector<double> v = facet_section_values(read_file(dir.file("p.gco")));
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], 1);
    ASSERT_EQ(v[1], 2);
    // The first two values are the leading 1 and the number of records, so the records start at
    // index 2. Each has a 1, the point count np and the facet count nf, then 5 numbers per point
    // and 18 per facet. With np 4 and nf 2 the first record's points would start at 5, its facets
    // at 25 and the next record at 61.
    size_t at = 2;
    int fine_points = 0;
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        // Stops the test before the three counts are read past the end; an EXPECT would carry on
        // and index outside the vector.
        ASSERT_LE(at + 3, v.size());
        EXPECT_EQ(v[at], 1);
        const int np = static_cast<int>(v[at + 1]), nf = static_cast<int>(v[at + 2]);
        at += 3;
        ASSERT_GT(nf, 0);
        if (r == 0) fine_points = np;
        // The patch spans [0, 3] x [0, 3].
        for (int k = 0; k < np; ++k) {
            EXPECT_GE(v[at + 3 * k], -1e-9);
            EXPECT_LE(v[at + 3 * k], 3.0 + 1e-9);
        }
        // Each point takes five numbers in all. The coordinates come first for all points
        // together, which is why the loop above steps by three; the other two per point are
        // skipped unchecked.
        at += 5 * static_cast<size_t>(np);
        for (int t = 0; t < nf; ++t) {
            ASSERT_LE(at + 18, v.size());
            // The facet normal must have unit length. The squared length is compared with 1, which
            // needs no square root.
            EXPECT_NEAR(v[at] * v[at] + v[at + 1] * v[at + 1] + v[at + 2] * v[at + 2], 1.0, 1e-9);
            EXPECT_EQ(v[at + 3], 1);  // one loop
            EXPECT_EQ(v[at + 4], 3);  // of three indices
            for (int k = 5; k < 8; ++k) {
                // The indices count from 0 within the record's own points, so np itself is already
                // out of range.
                EXPECT_GE(v[at + k], 0);
                EXPECT_LT(v[at + k], np);
            }
            EXPECT_EQ(v[at + 8], 0);  // a surface's facets carry face_id 0
            for (int k = 0; k < 3; ++k) {
                // The last nine of the 18 numbers are three vectors, one for each corner of the
                // facet, and each must have unit length as well.
                const double *n = &v[at + 9 + 3 * k];
                EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-9);
            }
            at += 18;
        }
        if (r == 1) {
            // The coarse level may use as many points as the fine one, since a simple patch may
            // need no more, but it must not use more.
            EXPECT_LE(np, fine_points);
        }
    }
    // The walk must end exactly at the last number: nothing is left over and nothing is missing.
    EXPECT_EQ(at, v.size());

    // The binary form carries the same section.
    run = run_program("pellory", {db, dir.file("p.bin"), "vwr_prep", "0.01", "progress_file", dir.file("b.log")}, dir);
    EXPECT_EQ(run.exit_code, 0);
    // Only the tag is looked for, because the numbers in this form are raw bytes that the text
    // walk above cannot read.
    EXPECT_NE(read_file(dir.file("p.bin")).find("KSL OGL "), std::string::npos);
}

// A box shell and a scan read from a database: the box is sewn into one
// solid whose six faces each give a fine and a coarse record naming the
// face, and the scan's fsol its triangles at the fine level and the empty
// record 1, 0, 0 at the coarse one.
TEST(ViewerPrograms, VwrPrepFacetsTheFacesOfAShellAndTheTrianglesOfAScan)
{
    Scratch_dir dir("pellory_facet_shell_scan");
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string db = dir.file("box.sea");
    {
        Rerere_db_builder builder;
        builder.shell(Rerere_db_builder::grid_box_faces(1), 0.01, "box");
        // Four corners of the unit square and two triangles whose indices count from 1. Triangle
        // 1, 2, 3 runs (0,0), (1,0), (0,1) and triangle 2, 4, 3 runs (1,0), (1,1), (0,1). Both
        // turn counter-clockwise seen from +z, which is what the normal check below relies on.
        builder.scan(0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {}, {1, 2, 3, 2, 4, 3});
        ASSERT_TRUE(builder.save(db));
    }
    Program_run run = run_program(
        "pellory", {db, dir.file("b.gco"), "ascii", "vwr_prep", "0.01", "writeents", "progress_file", dir.file("b.log")},
        dir);
    const std::string log = read_file(dir.file("b.log"));
    ASSERT_EQ(run.exit_code, 0) << log;
    EXPECT_NE(log.find("Writing 14 facetted surfaces data to file"), std::string::npos) << log;
    const std::vector<double> v = facet_section_values(read_file(dir.file("b.gco")));
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], 1);
    // Six faces at two levels make 12 records, and the scan at two levels makes 2 more.
    ASSERT_EQ(v[1], 14);
    size_t at = 2;
    std::vector<int> face_ids;
    for (int r = 0; r < 14; ++r) {
        SCOPED_TRACE(r);
        ASSERT_LE(at + 3, v.size());
        EXPECT_EQ(v[at], 1);
        const int np = static_cast<int>(v[at + 1]), nf = static_cast<int>(v[at + 2]);
        at += 3;
        // Records 0 to 11 belong to the box, in pairs with the fine level at the even number.
        // Record 12 is the scan's fine level and record 13 its coarse one.
        const bool face = r < 12;
        if (r == 12) {
            EXPECT_EQ(np, 4);
            EXPECT_EQ(nf, 2);
        }
        if (r == 13) {
            EXPECT_EQ(np, 0);
            EXPECT_EQ(nf, 0);
        }
        if (face) {
            // Besides being a check of its own, this makes sure that a fine record adds its
            // face_id below, so that the list is not empty when its last entry is read.
            ASSERT_GT(nf, 0);
        }
        // Every point of the box lies on it: in [0, 1] each way.
        for (int k = 0; k < np; ++k)
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(v[at + 3 * k + c], -1e-9);
                EXPECT_LE(v[at + 3 * k + c], 1.0 + 1e-9);
            }
        at += 5 * static_cast<size_t>(np);
        for (int t = 0; t < nf; ++t) {
            // A facet of a face has 18 numbers, the last nine being its corner vectors. A facet of
            // the scan ends after its face_id, with 9.
            const size_t size = face ? 18 : 9;
            ASSERT_LE(at + size, v.size());
            EXPECT_NEAR(v[at] * v[at] + v[at + 1] * v[at + 1] + v[at + 2] * v[at + 2], 1.0, 1e-9);
            EXPECT_EQ(v[at + 3], 1);
            EXPECT_EQ(v[at + 4], 3);
            for (int k = 5; k < 8; ++k) {
                EXPECT_GE(v[at + k], 0);
                EXPECT_LT(v[at + k], np);
            }
            if (face) {
                // The first facet of a fine record notes the face. The other facets of that
                // record, and those of the coarse record after it, are then compared with the
                // latest note.
                if (t == 0 && r % 2 == 0) face_ids.push_back(static_cast<int>(v[at + 8]));
                EXPECT_EQ(v[at + 8], face_ids.back());  // both levels name the face
            } else {
                EXPECT_EQ(v[at + 8], 0);
                // The scan's triangles run counter-clockwise about +z.
                EXPECT_NEAR(v[at + 2], 1.0, 1e-9);
            }
            at += size;
        }
    }
    EXPECT_EQ(at, v.size());
    // std::unique drops only neighbouring duplicates, so the numbers have to be sorted first. Six
    // different ones must remain, one for each face, and after sorting the front is the smallest,
    // so a single comparison shows that all are above 0.
    std::sort(face_ids.begin(), face_ids.end());
    EXPECT_EQ(std::unique(face_ids.begin(), face_ids.end()) - face_ids.begin(), 6);
    EXPECT_GT(face_ids.front(), 0);
}

namespace {

// A stand-in tolbrek.cmd: records its words beside itself, writes a line
// into the log named after its progress_file word and exits 7.
void write_stand_in_script(const std::string &folder)
{
    const std::string script = folder + "/tolbrek.cmd";
    // The quoted "$@" keeps a word with blanks in one piece, and printf puts each word on a line
    // of its own, so the test can compare them exactly. The variable prev holds the word before
    // the current one, which is how the loop knows the value of progress_file. Exit code 7 is easy
    // to recognise when pellory reports it.
    write_file(script, "#!/bin/sh\n"
                       "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/words.txt\"\n"
                       "prev=\n"
                       "for w in \"$@\"; do\n"
                       "  if [ \"$prev\" = progress_file ]; then echo 'stand-in tolbrek ran' > \"$w\"; fi\n"
                       "  prev=$w\n"
                       "done\n"
                       "exit 7\n");
    // A file just written need not be executable, and the script has to be started as a program.
    chmod(script.c_str(), 0755);
}

}  // namespace

TEST(ViewerPrograms, PelloryHandsReferenceFilesToTheInstallationsScript)
{
    Scratch_dir dir("pellory_handover");
    const std::string inst = dir.path + "/inst", ref = dir.path + "/ref";
    mkdir(inst.c_str(), 0755);
    mkdir((inst + "/bin").c_str(), 0755);
    mkdir(ref.c_str(), 0755);
    write_stand_in_script(inst + "/bin");
    Scoped_env ks_inst("KS_INST", inst.c_str());
    Scoped_env ks_ref("KS_ICEM_REF_DIR", "");
    const std::string in = dir.file("in.rms"), out = dir.file("out.gco"), progress = dir.file("run.txt");
    // A file of the user's at the name the script's log once had is never
    // touched: the log has a temporary name of its own beside the progress
    // file.
    write_file(dir.file("run_rms.log"), "PRECIOUS\n");
    // The script ends with 7: its output was not made, and pellory ends
    // with its own code for that.
    Program_run run = run_program("pellory", {in, out, "progress_file", progress}, dir);
    EXPECT_EQ(run.exit_code, 1) << run.out;
    const std::string words = read_file(inst + "/bin/words.txt");
    // The script gets the input, the output and a log of its own in the folder of the progress
    // file. The rest of the log's name cannot be known in advance, so only its beginning is
    // compared.
    const std::string head = in + "\n" + out + "\nprogress_file\n" + dir.file(".ks_");
    EXPECT_EQ(words.substr(0, head.size()), head) << words;
    const std::string tail = "\nquiet\nnoheader\n";
    // The size must exceed both parts together. Then head and tail cannot overlap, and something
    // of the temporary name is left between them.
    ASSERT_GT(words.size(), head.size() + tail.size()) << words;
    EXPECT_EQ(words.substr(words.size() - tail.size()), tail) << words;
    EXPECT_EQ(read_file(dir.file("run_rms.log")), "PRECIOUS\n");
    // No temporary log may be left once pellory has ended. Searching backwards from position 0 can
    // match only at the very start, so this tests for names that begin with .ks_.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_NE(entry.path().filename().string().rfind(".ks_", 0), 0u) << entry.path();
    const std::string text = read_file(progress);
    const size_t converting = text.find("Converting ICEM reference file to vwr file...");
    const size_t returned = text.find("Quorvanta process returned exit code 7");
    const size_t copied = text.find("stand-in tolbrek ran");
    // A text that is not found has the largest possible position, so a missing last message would
    // pass the order checks below. That is why each is first required to be there. The order is
    // the announcement, the script's exit code and then the script's own log, copied in.
    EXPECT_NE(converting, std::string::npos) << text;
    EXPECT_NE(returned, std::string::npos) << text;
    EXPECT_NE(copied, std::string::npos) << text;
    EXPECT_LT(converting, returned);
    EXPECT_LT(returned, copied);

    // Without the script in the installation the reference-file folder's is used.
    plat_remove_file((inst + "/bin/tolbrek.cmd").c_str());
    write_stand_in_script(ref);
    Scoped_env ks_ref2("KS_ICEM_REF_DIR", ref.c_str());
    run = run_program("pellory", {in, out, "progress_file", progress}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(plat_path_exists((ref + "/words.txt").c_str()));

    // Found nowhere: an error naming the places looked at, and exit code 1.
    plat_remove_file((ref + "/tolbrek.cmd").c_str());
    run = run_program("pellory", {in, out, "progress_file", progress}, dir);
    EXPECT_EQ(run.exit_code, 1);
    const std::string failed = read_file(progress);
    // The message names both places in the order in which they are tried, the installation before
    // the reference-file folder.
    EXPECT_NE(failed.find("tolbrek.cmd not found; looked for " + inst + "/bin/tolbrek.cmd " + ref + "/tolbrek.cmd"),
              std::string::npos)
        << failed;

    // Only the lower-case extension is a reference file: model.RMS is a RERERE.
    run = run_program("pellory", {dir.file("model.RMS"), out, "progress_file", progress}, dir);
    // The earlier runs wrote this very text to the same progress file, so the check also depends
    // on a run starting that file afresh. The second check shows that the run did get as far as
    // naming its input.
    EXPECT_EQ(read_file(progress).find("Converting ICEM reference file"), std::string::npos);
    EXPECT_NE(read_file(progress).find("model.RMS"), std::string::npos);
}

TEST(ViewerPrograms, PelloryHandsAReferenceFileToTolbrekForTheAssembly)
{
    Scratch_dir dir("pellory_tolbrek");
    const std::string inst = dir.path + "/inst", bin = inst + "/bin";
    mkdir(inst.c_str(), 0755);
    mkdir(bin.c_str(), 0755);
    // The installation's scripts are the platform stand-ins; tolbrek.cmd
    // starts the tolbrek beside it.
    write_file(bin + "/tolbrek.cmd", read_file(std::string(KS_SOURCE_DIR) + "/platform/launchers/tolbrek.cmd"));
    write_file(bin + "/trelmo.cmd", read_file(program_path("trelmo.cmd")));
    for (const char *script : {"tolbrek.cmd", "trelmo.cmd"}) chmod((bin + "/" + script).c_str(), 0755);
    // The copied script starts the program beside it, so the built tolbrek has to appear in this
    // folder under that name. A link is enough for that.
    ASSERT_EQ(symlink(program_path("tolbrek").c_str(), (bin + "/tolbrek").c_str()), 0);
    Scoped_env ks_inst("KS_INST", inst.c_str());
    Scoped_env ks_ref("KS_ICEM_REF_DIR", "");
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    const std::string in = dir.file("assy.rms"), out = dir.file("assy.gco"), progress = dir.file("run.txt");
    write_file(in, assembly_reference_file());

    Program_run run = run_program("pellory", {in, out, "progress_file", progress}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    const std::string text = read_file(progress);
    EXPECT_NE(text.find("Quorvanta process returned exit code 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Info: Read 2 References & 1 Nodes"), std::string::npos) << text;
    const std::string file = read_file(out);
    EXPECT_EQ(file.substr(0, file.find('\n')), "KSC GCO ,9,6,1");
    GCO_block_struct block{nullptr, 0, 0, 0};
    // The reader must return 6, the same number that the header line holds after the 9, which
    // shows that the file can be read to its end and not just that it starts well. As this check
    // does not stop the test, the block is freed in either case.
    EXPECT_EQ(read_gco_file(out.c_str(), &block), 6);
    free_gco_block(&block);
}

TEST(ViewerPrograms, SecondRoundTripThroughABinaryViewerFileGivesTheSameBytes)
{
    Scratch_dir dir("viewer_round_trip_idempotent");
    Scoped_env temp("TEMP", dir.path.c_str());
    // A circle in a tilted plane: its centre lives in the conic's own frame
    // in the viewer file and in model coordinates in the database.
    const std::string db = dir.file("tilted.sea");
    {
        Rerere_db_builder builder;
        const double centre[3] = {170.4, -33.1, 12.7};
        // Both axes have length 25 and are at right angles, so the ellipse is a circle. For axis2
        // the parts are 0.36 * (0.5 + 0.5) + 0.64 = 1, times 25 squared; the product of the two
        // axes cancels because their x parts differ in sign and their y parts do not.
        const double s = std::sqrt(0.5);
        const double axis1[3] = {25.0 * s, 25.0 * s, 0.0};
        const double axis2[3] = {-25.0 * s * 0.6, 25.0 * s * 0.6, 25.0 * 0.8};
        builder.ellipse(centre, axis1, axis2, 0.0, 2.0 * M_PI, "tilted");
        ASSERT_TRUE(builder.save(db));
    }
    std::vector<std::string> viewers;
    std::string input = db;
    // Three trips are the fewest that do the job: the first may still change the numbering, so the
    // second and third are the first pair that must agree byte for byte.
    for (int trip = 1; trip <= 3; ++trip) {
        SCOPED_TRACE(trip);
        // The same leaf name each trip, since the design entity carries it.
        const std::string folder = dir.file("trip" + std::to_string(trip));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string viewer = folder + "/model.gco";
        const std::string back = folder + "/tilted.sea";
        ASSERT_EQ(run_program("pellory", {input, viewer, "binary", "progress_file", folder + "/p.log"}, dir).exit_code, 0);
        ASSERT_EQ(run_program("vinscar", {viewer, back, "progress_file", folder + "/v.log"}, dir).exit_code, 0);
        viewers.push_back(read_file(viewer));
        // The database just written is the input of the next trip, so any drift would add up from
        // trip to trip.
        input = back;
    }
    // The first trip numbers the entities as the RERERE writer does; from
    // then on a trip gives the same bytes.
    EXPECT_EQ(viewers[2], viewers[1]);
    // The centre in model coordinates, which the database holds, moves by
    // rounding at most in the first trip and stays from then on.
    std::vector<std::vector<double>> centres;
    for (int trip = 1; trip <= 3; ++trip) {
        Read_model model(dir.file("trip" + std::to_string(trip) + "/model.gco"));
        ASSERT_EQ(model.block.num_ents, 2);
        // The ICEM Surf source's code, from pellory's block to the reader's.
        EXPECT_EQ(model.block.read_leg_code, 14);
        // The cast below is not checked at run time, so the test has to stop here if entity 1 is
        // anything but a conic.
        ASSERT_EQ(model.block.gco_data[1].header->entity_type, GCO_CONIC);
        auto c = static_cast<const Gco_conic *>(model.block.gco_data[1].entity);
        double centre[3];
        get_conic_model_centre(c, centre);
        centres.push_back({centre[0], centre[1], centre[2]});
    }
    EXPECT_NEAR(centres[0][0], 170.4, 1e-12);
    EXPECT_NEAR(centres[0][1], -33.1, 1e-12);
    EXPECT_NEAR(centres[0][2], 12.7, 1e-12);
    // From the second trip on the centres are compared as exact doubles, without the 1e-12 allowed
    // for the first.
    EXPECT_EQ(centres[1], centres[0]);
    EXPECT_EQ(centres[2], centres[1]);
}

// The model itself is fine and only the output folder is missing, so the failure comes from the
// writing step and not from the read or the conversion.
TEST(ViewerPrograms, PelloryViewerFileThatCannotBeWrittenConfirmsTwo)
{
    Scratch_dir dir("viewer_write_failure");
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string db = dir.file("one.sea");
    {
        Rerere_db_builder builder;
        builder.point(1, 2, 3, "p");
        ASSERT_TRUE(builder.save(db));
    }
    // The writer's failure reaches the confirm line as 2 and, since no
    // viewer file is there, the exit code as 1.
    const std::string out = dir.file("no_such_folder/model.gco");
    Program_run run =
        run_program("pellory", {db, out, "confirm", "3", "progress_file", dir.file("p.log")}, dir);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_file(dir.file("ks_confirm3")), "2," + out + "\n");
    const std::string log = read_file(dir.file("p.log"));
    // No form word was given, so it is the binary writer that reports the failure.
    EXPECT_NE(log.find("Error - failure to open binary file for write access"), std::string::npos) << log;
    EXPECT_EQ(log.find("Incomplete VWR"), std::string::npos);
}
