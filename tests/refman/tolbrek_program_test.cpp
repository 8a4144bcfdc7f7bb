// tolbrek as its users run it: a reference file written byte by byte, an
// installation folder holding the launcher stand-in, and the assembly viewer
// file, progress file and exit code it leaves; bad command lines and files
// that cannot be read end with their exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "refman/refman.h"
#include "tests/support/program_runner.h"
#include "tests/support/reference_files.h"
#include "tests/support/progress_fixture.h"

namespace {

// Each test works in its own Scratch_dir: it writes the input, sets KS_INST and the other
// variables through Scoped_env, and only then runs tolbrek, so the program starts with that
// environment. What comes back is judged from the exit code and the captured screen text, then
// from the files named after the output path. The viewer file is read into a GCO block, whose
// strings pass through tag_of and text_of. Later runs in a test often reuse the same folder and
// environment, so they depend on the steps before them.
const std::string ASSEMBLY_FILE = assembly_reference_file();

// An installation folder whose bin holds the named launcher stand-ins.
std::string make_installation(const Scratch_dir &dir, const std::vector<std::string> &scripts)
{
    // The folder lies inside the caller's scratch directory, so the returned path is of use only
    // while that Scratch_dir lives.
    const std::string inst = dir.file("inst");
    mkdir(inst.c_str(), 0755);
    mkdir((inst + "/bin").c_str(), 0755);
    const std::string stand_in = read_file(program_path("trelmo.cmd"));
    for (const std::string &name : scripts) {
        write_file(inst + "/bin/" + name, stand_in);
        chmod((inst + "/bin/" + name).c_str(), 0755);
    }
    return inst;
}

// With no newline, find gives npos and substr then returns the whole text, so a one-line or empty
// file needs no special case.
std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

std::string tag_of(GCO_block_struct &b, int i)
{
    char *t = get_tag_attribute(b.gco_data, i);
    std::string s = t ? t : "<none>";
    std::free(t);
    return s;
}

std::string text_of(GCO_block_struct &b, int i, const char *name)
{
    char *t = refman::get_named_text_attribute(b.gco_data, i, name);
    std::string s = t ? t : "<none>";
    std::free(t);
    return s;
}

}  // namespace

TEST(TolbrekProgram, UsageWithoutWords)
{
    Scratch_dir dir("tolbrek_usage");
    Program_run run = run_program("tolbrek", {}, dir);
    EXPECT_EQ(run.exit_code, 25);
    // The usage text names the program by its full path, so the expected text is built from
    // program_path and holds wherever the build folder is.
    EXPECT_NE(run.out.find("Usage: \n       " + program_path("tolbrek") +
                           " <Input ICEM Reference File> <Output VWR File>\n"),
              std::string::npos)
        << run.out;
    // The run's own time depends on the machine's load: only the line's form is fixed.
    const size_t took = run.out.find("Process took ");
    // This has to stop the test: npos plus 13 wraps round to 12, and the digit scan would start at
    // an unrelated place.
    ASSERT_NE(took, std::string::npos) << run.out;
    // "Process took " is 13 characters long, so this is the first position of the number. For
    // "Process took 0 seconds" the scan ends one further on.
    const size_t digits = took + 13;
    size_t end = digits;
    while (end < run.out.size() && run.out[end] >= '0' && run.out[end] <= '9') ++end;
    EXPECT_GT(end, digits) << run.out;
    // When the digits run to the very end of the output, end equals the size, which compare
    // accepts; it then reports a difference and does not throw.
    EXPECT_EQ(run.out.compare(end, 8, " seconds"), 0) << run.out;
}

TEST(TolbrekProgram, ExitCodesOfRunsThatCannotRead)
{
    Scratch_dir dir("tolbrek_refused");
    const std::string in = dir.file("in.rms"), out = dir.file("out.vwr");
    write_file(in, ASSEMBLY_FILE);
    const std::string with_launcher = make_installation(dir, {"trelmo.cmd"});
    // This second installation has a bin folder but no launcher in it, which sets the "No TRELMO"
    // case apart from a missing KS_INST.
    Scratch_dir empty("tolbrek_refused_inst");
    mkdir(empty.file("bin").c_str(), 0755);

    // A null ks_inst stands for no variable and "" for an empty one; both must end with 15. Two
    // rows name their own progress file, because the default one is named after the output: for
    // no/out.vwr it would fall in the same missing folder, and the row could not show exit code 2
    // for the viewer file alone.
    struct Case {
        const char *name;
        const char *ks_inst;
        std::vector<std::string> words;
        int exit_code;
        const char *screen;
    } cases[] = {
        {"no KS_INST", nullptr, {in, out}, 15, "No KS_INST"},
        {"empty KS_INST", "", {in, out}, 15, "No KS_INST"},
        {"no launcher", empty.path.c_str(), {in, out}, 15, "No TRELMO"},
        {"relative output", with_launcher.c_str(), {in, "out.vwr", "progress_file", dir.file("rel.log")}, 15,
         " <Input ICEM Reference File> <Output VWR File>\n       Output file name needd to be an absolute paths\n"},
        {"missing input", with_launcher.c_str(), {dir.file("none.rms"), out}, 15,
         "  Error Cannot access file:-\n      "},
        {"a folder as input", with_launcher.c_str(), {dir.path, out}, 15, "  Error Cannot access file:-"},
        {"variant not in the file", with_launcher.c_str(), {in, out, "variant", "Nope"}, 4,
         "Error: Failed to locate specified VARIANT Nope"},
        {"viewer file not writable", with_launcher.c_str(), {in, dir.file("no/out.vwr"), "progress_file", dir.file("w.log")},
         2, "Process took"},
        {"progress file not writable", with_launcher.c_str(), {in, out, "progress_file", dir.file("no/such.log")}, 26,
         " Error opening progress file"},
    };
    for (const Case &c : cases) {
        Scoped_env inst("KS_INST", c.ks_inst);
        Scoped_env prog("KSC_PROG_FILE", nullptr);
        // The input, output and folder are shared by the rows, so no row may leave something
        // behind that changes the next one.
        Program_run run = run_program("tolbrek", c.words, dir);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.out;
        // The program's own lines on the screen; the reason on standard error.
        EXPECT_NE((run.out + run.err).find(c.screen), std::string::npos) << c.name << "\n" << run.out << run.err;
        EXPECT_NE(run.err, "") << c.name;
        // Checked after each row, so a viewer file left by a refused run is reported under the row
        // that made it.
        EXPECT_FALSE(plat_path_exists(out.c_str())) << c.name;
    }
    // The missing input is named, and nothing of the file was read.
    EXPECT_EQ(read_file(dir.file("rel.log")).find("Info: Opened file"), std::string::npos);
}

TEST(TolbrekProgram, ReferenceFileGivesTheAssemblySkeleton)
{
    Scratch_dir dir("tolbrek_skeleton");
    const std::string in = dir.file("in.rms"), out = dir.file("assy.vwr");
    write_file(in, ASSEMBLY_FILE);
    // trelmo_UI.cmd serves when trelmo.cmd is absent.
    const std::string inst = make_installation(dir, {"trelmo_UI.cmd", "trelmo_c5r9_vwr.cmd", "trelmo_c5r10_vwr.cmd"});
    Scoped_env env("KS_INST", inst.c_str());
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    // The value comes back below as the "Quorvanta Version" text of entry 0.
    Scoped_env release("KS_CATIA5_VERSION", "R28");

    Program_run run = run_program("tolbrek", {in, out, "debug"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::string progress = read_file(out + ".progva.log");
    EXPECT_NE(progress.find("Info: Read 2 References & 1 Nodes"), std::string::npos) << progress;
    EXPECT_NE(progress.find("Debug: Using " + inst + "/bin/trelmo_UI.cmd"), std::string::npos) << progress;
    EXPECT_EQ(first_line(read_file(out)), "KSC GCO ,9,6,1");

    GCO_block_struct b{nullptr, 0, 0, 0};
    // The return value is the number of entries. It must be 6 before the loop below may index
    // entries 0 to 5.
    ASSERT_EQ(read_gco_file(out.c_str(), &b), 6);
    // Row order is entry order, and detail and members are indices into the same block. Entries 2
    // and 5 both point at detail 1, so the two wheel instances share one part; entry 5 is also the
    // sole member of detail 3, which entry 4 places. A detail of -1 marks rows that are no ditto,
    // where the field isn't compared.
    struct Expected {
        int type;
        const char *tag;
        char usage;
        int detail;  // dittos
        std::vector<int> members;  // details
    } expected[] = {
        {GCO_DESIGN, "in", 'n', -1, {}},
        {GCO_DETAIL, "wheel", 'g', -1, {}},
        {GCO_DITTO, "wheel-2", 'n', 1, {}},
        {GCO_DETAIL, "Axle", 'g', -1, {5}},
        {GCO_DITTO, "Axle", 'n', 3, {}},
        {GCO_DITTO, "wheel-5", 'g', 1, {}},
    };
    for (int i = 0; i < 6; ++i) {
        const Expected &e = expected[i];
        ASSERT_NE(b.gco_data[i].header, nullptr);
        EXPECT_EQ(b.gco_data[i].header->entity_type, e.type) << i;
        EXPECT_EQ(tag_of(b, i), e.tag) << i;
        EXPECT_EQ(b.gco_data[i].header->usage, e.usage) << i;
        // The cast is unchecked, so the branch depends on the entity type compared with the
        // block's header just above.
        if (e.type == GCO_DITTO) {
            const Gco_ditto *d = static_cast<const Gco_ditto *>(b.gco_data[i].entity);
            EXPECT_EQ(d->detail, e.detail) << i;
            EXPECT_EQ(d->scale, 1.0);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) EXPECT_EQ(d->matrix[r][c], r == c ? 1.0 : 0.0) << i;
        }
        if (e.type == GCO_DETAIL) {
            const Gco_detail *d = static_cast<const Gco_detail *>(b.gco_data[i].entity);
            // The index array and its count are turned into a vector, so a detail without members
            // compares equal to {}.
            EXPECT_EQ(std::vector<int>(d->gco_ids, d->gco_ids + d->num_ents), e.members) << i;
        }
    }
    const Gco_ditto *placed = static_cast<const Gco_ditto *>(b.gco_data[2].entity);
    EXPECT_EQ(placed->translation[0], 10);
    EXPECT_EQ(placed->translation[1], 20);
    EXPECT_EQ(placed->translation[2], 30);
    // The three texts belong together: MPARTNAME is the last part of the REFASSYNAME path, and
    // REFASSYTYPE is its extension with the dot.
    EXPECT_EQ(text_of(b, 1, "MPARTNAME"), "wheel.CATPart");
    EXPECT_EQ(text_of(b, 1, "REFASSYTYPE"), ".CATPart");
    EXPECT_EQ(text_of(b, 1, "REFASSYNAME"), "C:\\parts\\wheel.CATPart");
    EXPECT_EQ(text_of(b, 0, "Quorvanta Version"), "R28");
    // Starting from -1 shows that the 0 expected below was written by the call and isn't a
    // leftover.
    int leg = -1;
    char flag = 0;
    EXPECT_EQ(refman::get_named_int_attribute(b.gco_data, 0, "KS_ATTR_READ_LEG_CODE", &leg, &flag), 1);
    EXPECT_EQ(leg, 0);
    free_gco_block(&b);

    // list_variants reads the file and writes no viewer file.
    const std::string listed = dir.file("listed.vwr");
    run = run_program("tolbrek", {in, listed, "list_variants"}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_FALSE(plat_path_exists(listed.c_str()));
    EXPECT_NE(read_file(listed + ".progva.log").find("Info: Read 2 References & 1 Nodes"), std::string::npos);

    // In an XML progress file the run's lines are elements of the read leg.
    const std::string xml_out = dir.file("xml.vwr");
    run = run_program("tolbrek", {in, xml_out, "progress_xml"}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    const std::string xml = read_file(xml_out + ".progva.log");
    const size_t section = xml.find("<ks_read_leg");
    // The same line as in the plain log, with its "&" escaped as XML requires.
    const size_t line = xml.find("<ks_info> Read 2 References &amp; 1 Nodes </ks_info>");
    EXPECT_NE(section, std::string::npos) << xml;
    EXPECT_NE(line, std::string::npos) << xml;
    // Position stands in for nesting: the section has to open before the line. Both positions were
    // checked against npos first.
    EXPECT_LT(section, line);
    EXPECT_NE(xml.find("</ks_progress>"), std::string::npos);
}

// The progress file named after the output is the one every run on that
// output would write: a run holds it locked, and a run that finds it held
// writes a file of its own beside it.
TEST(TolbrekProgram, ProgressFileHeldByAnotherRunOnTheOutputIsLeftAlone)
{
    Scratch_dir dir("tolbrek_progress_lock");
    const std::string in = dir.file("in.rms"), out = dir.file("out.vwr");
    write_file(in, ASSEMBLY_FILE);
    Scoped_env inst("KS_INST", make_installation(dir, {"trelmo.cmd"}).c_str());
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    const std::string shared = out + ".progva.log";
    int status = 0;
    FILE *held = plat_fopen_log(shared.c_str(), 0, 1, &status);
    ASSERT_NE(held, nullptr);
    std::fputs("the other run's log\n", held);
    // Without the flush the text could still sit in the stream's buffer, and the program would
    // meet an empty file.
    std::fflush(held);
    // Started and finished in two steps, since the process id is needed for the file name below.
    // The handle stays open until the run has ended; closing it sooner would let go of the lock
    // under test.
    const int pid = start_program("tolbrek", {in, out}, dir);
    const Program_run run = finish_program(pid, dir);
    std::fclose(held);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    // Exact equality rules out both overwriting and appending.
    EXPECT_EQ(read_file(shared), "the other run's log\n");
    // A run with process id 4711 would write out.vwr.progva_4711.log.
    const std::string own = out + ".progva_" + std::to_string(pid) + ".log";
    EXPECT_NE(run.out.find(own), std::string::npos) << run.out;
    EXPECT_NE(read_file(own).find("Info: Input file " + in + " exists"), std::string::npos) << read_file(own);
}

// Materials asked for with no material file and no ICEM file beside the
// reference file: the line that says so is a warning, kept with the info
// lines off and dropped with the warnings off.
TEST(TolbrekProgram, NoMaterialFileIsAWarning)
{
    Scratch_dir dir("tolbrek_no_materials");
    // The reference file gets a folder to itself. The installation, the output and the log lie one
    // level up, so the input folder holds no other file.
    mkdir(dir.file("in").c_str(), 0755);
    const std::string in = dir.file("in/in.rms"), out = dir.file("out.vwr");
    write_file(in, ASSEMBLY_FILE);
    const std::string inst = make_installation(dir, {"trelmo.cmd"});
    Scoped_env env("KS_INST", inst.c_str());
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    const std::string line =
        "Warn: read_materials requested but no material file defined and no other files in input directory\n";
    struct Case {
        const char *switch_word;
        bool shown;
    } cases[] = {{"noinfo", true}, {"nowarnings", false}};
    for (const Case &c : cases) {
        Program_run run = run_program("tolbrek", {in, out, "list_variants", c.switch_word}, dir);
        EXPECT_EQ(run.exit_code, 0) << c.switch_word << "\n" << run.out;
        // Both runs use one output and therefore one log name. The "nowarnings" row passes only if
        // the second run begins the log anew, as the first run left the warning in it.
        const std::string progress = read_file(out + ".progva.log");
        EXPECT_EQ(progress.find(line) != std::string::npos, c.shown) << c.switch_word << "\n" << progress;
        // The screen message is expected in both rows: neither switch silences it.
        EXPECT_NE(run.out.find("    Material processing disabled see progress file\n"), std::string::npos) << run.out;
    }
}
