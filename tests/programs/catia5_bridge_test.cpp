// haldrin and sorbeth as their users run them, on the stand-in CATIA V5
// library: start failures, a whole conversion each way through vinscar and
// pellory, the failures of the RERERE programs and of the library's read and
// write (driven by the stand-in's knobs), the words a RERERE program
// receives (a recording script stands in for it), the options tables, and a
// round trip RERERE -> CATIA V5 -> RERERE against pellory and vinscar.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "catia5/catia5.h"
#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "platform/catia5/catia5.h"
#include "platform/platform.h"
#include "programs/sorbeth/sorbeth.h"
#include "rerere/read/read_options.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "tests/programs/viewer_model_summary.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/gco_file_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

#ifdef KS_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace {

bool c5_has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A viewer file image of one point (1, 2, 3) on layer 5.
std::string c5_point_image(void)
{
    Gco_file_image f(false);
    f.file_header(1).frame(0, 1, 0, GCO_POINT, 5).no_lists().point_body(1, 2, 3);
    return f.bytes();
}

std::string c5_document(const std::string &image) { return std::string(CATIA5_STANDIN_MAGIC) + image; }

// A stand-in RERERE program: records its words one a line in words.txt
// beside itself, copies model.gco beside itself (when there) to the word
// named by copy_arg, and exits with code.
std::string c5_recorder(const Scratch_dir &dir, int code, int copy_arg = 0)
{
    const std::string script = dir.file("recorder.sh");
    std::string text = "#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s\\n' \"$@\" > \"$d/words.txt\"\n";
    if (copy_arg > 0)
        text += "[ -f \"$d/model.gco\" ] && cp \"$d/model.gco\" \"$" + std::to_string(copy_arg) + "\"\n";
    text += "exit " + std::to_string(code) + "\n";
    write_file(script, text);
    chmod(script.c_str(), 0755);
    return script;
}

std::vector<std::string> c5_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        lines.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return lines;
}

// The environment every run here starts from: TEMP in the scratch folder,
// no progress-name variables, no knobs.
using C5_env = Scratch_run_env;

// A scratch folder with a stand-in document d.CATPart, haldrin's
// environment and a recording RERERE program that ends with 0.
struct C5_haldrin_setup {
    Scratch_dir dir;
    C5_env env;
    std::string document;
    Scoped_env command;
    explicit C5_haldrin_setup(const char *name)
        : dir(name), env(dir), document(dir.file("d.CATPart")),
          command("KS_CATIA5_COMMAND_1", c5_recorder(dir, 0).c_str())
    {
        write_file(document, c5_document(c5_point_image()));
    }
};

}  // namespace

TEST(Catia5Bridge, StartFailuresEndWithTheirCodesBeforeAnyFileIsWritten)
{
    Scratch_dir dir("c5_start");
    C5_env env(dir);

    // Under another name haldrin says nothing.
    const std::string other = dir.file("other");
    ASSERT_EQ(symlink(program_path("haldrin").c_str(), other.c_str()), 0);
    std::vector<const char *> argv = {other.c_str(), "-i", "x", nullptr};
    const std::string out_path = dir.file("other.out");
    int code = -1;
    ASSERT_EQ(plat_run_process(argv.data(), out_path.c_str(), nullptr, &code), 0);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(read_file(out_path), "");

    struct Case {
        const char *program;
        std::vector<std::string> words;
        const char *knob;
        const char *value;
        int code;
        bool usage;           // the text is the usage, on standard output; else a reason, on standard error
        const char *text;     // null: nothing on standard output
    };
    const Case cases[] = {
        {"haldrin", {"-i", "x"}, "KS_CATIA5_VERSION", "27.1", 72, false,
         "\n Error Korvale executable version 27.0 incompatible with catia5quorvanta.dll version 27.1\n"},
        {"sorbeth", {"-i", "x"}, "KS_CATIA5_VERSION", "27.1", 72, false,
         "\n Error Korvale executable version 27.0 incompatible with catia5quorvanta.dll version 27.1\n"},
        {"haldrin", {"-i", "x"}, "KS_CATIA5_VERSION_CALL", "0", 72, false,
         "\n Error: CATIA 5 version incompatible build R28 run R28\n"},
        {"haldrin", {}, nullptr, nullptr, 64, true, "-i Catia5_Part_Name -o rerere_IpartA_file"},
        {"sorbeth", {}, nullptr, nullptr, 10, true, "-i rerere_file_Name -o CATIA5_File_Name"},
        {"haldrin", {"-i", "x"}, "KS_CATIA5_NO_COMMAND", "1", 5, true, nullptr},
        {"sorbeth", {"-i", "x"}, "KS_CATIA5_NO_COMMAND", "1", 65, false,
         "Error: the CATIA V5 library names no RERERE reading program\n"},
        {"haldrin", {"ks_cfile", "/no/such/file", "-i", "x"}, nullptr, nullptr, 65, false,
         "Error: processing config file /no/such/file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + (c.knob ? c.knob : "no words"));
        Scoped_env knob(c.knob ? c.knob : "KS_CATIA5_UNUSED", c.value);
        Program_run run = run_program(c.program, c.words, dir);
        EXPECT_EQ(run.exit_code, c.code);
        if (c.text && c.usage) {
            EXPECT_TRUE(c5_has(run.out, c.text)) << run.out;
        } else if (c.text) {
            // No progress file holds the reason: it ends standard error.
            EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), std::strlen(c.text))), c.text)
                << run.err;
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
    {
        // sorbeth with no run release and a failing version call.
        Scoped_env run_release("KS_CATIA5_RUN_RELEASE", "");
        Scoped_env call("KS_CATIA5_VERSION_CALL", "0");
        Program_run run = run_program("sorbeth", {"-i", "x"}, dir);
        EXPECT_EQ(run.exit_code, 72);
        EXPECT_TRUE(c5_has(run.err, "\n Error CATIA 5 version unable to get run version.\n")) << run.err;
    }

    // Two words without -i: usage, 10 at once; the old confirm file is gone
    // and none is written.
    write_file(dir.file("ks_confirm7"), "old\n");
    Program_run run = run_program("haldrin", {"a", "b", "confirm", "7"}, dir);
    EXPECT_EQ(run.exit_code, 10);
    EXPECT_TRUE(c5_has(run.out, "-i Catia5_Part_Name")) << run.out;
    EXPECT_FALSE(plat_path_exists(dir.file("ks_confirm7").c_str()));
    // sorbeth: three words without -i and -o.
    EXPECT_EQ(run_program("sorbeth", {"a", "b", "c"}, dir).exit_code, 10);
}

TEST(Catia5Bridge, HaldrinConvertsADocumentThroughVinscar)
{
    Scratch_dir dir("c5_haldrin");
    C5_env env(dir);
    const std::string document = dir.file("d.CATPart");
    write_file(document, c5_document(c5_point_image()));
    write_file(dir.file("ks_confirm7"), "old\n");
    const std::string output = dir.file("my part.sea");
    Program_run run = run_program("haldrin", {"-i", document, "-o", output, "-l", dir.file("p.log"), "confirm", "7"},
                                  dir);
    ASSERT_EQ(run.exit_code, 0) << run.out << read_file(dir.file("p.log"));
    const std::string log = read_file(dir.file("p.log"));
    // vinscar's log from its listing on.
    EXPECT_TRUE(c5_has(log, "\n  List of gco entities :-\n")) << log;
    EXPECT_TRUE(c5_has(log, "List of RERERE entities written:-")) << log;
    EXPECT_TRUE(c5_has(log, "| edge tol      | 1e-05              | 2D edge refit tolerance             |")) << log;
    EXPECT_TRUE(c5_has(log, "| write_names   | OFF")) << log;
    EXPECT_TRUE(c5_has(log, "| catia5        | STAND-IN")) << log;
    EXPECT_FALSE(plat_path_exists(dir.file("my_part.sea.gco").c_str()));
    EXPECT_FALSE(plat_path_exists(dir.file("p.log.av").c_str()));
    // The line vinscar wrote stands; haldrin writes none over it.
    EXPECT_EQ(read_file(dir.file("ks_confirm7")), "0," + output + "\n");

    // The RERERE file holds the point.
    ASSERT_EQ(run_program("pellory", {output, dir.file("back.gco"), "progress_file", dir.file("b.log")}, dir).exit_code,
              0);
    viewer_summary::Read_model back(dir.file("back.gco"));
    bool point = false;
    for (int i = 0; i < back.block.num_ents; ++i) {
        const Gco_data &r = back.block.gco_data[i];
        if (r.header && r.header->entity_type == GCO_POINT) {
            auto p = static_cast<const Gco_point *>(r.entity);
            point = point || (p->x == 1 && p->y == 2 && p->z == 3 && r.header->layer_number == 5);
        }
    }
    EXPECT_TRUE(point);

    // A non-default option in the XML table.
    ASSERT_EQ(run_program("haldrin", {"-i", document, "-o", dir.file("w.sea"), "-l", dir.file("w.log"), "write_names",
                                      "progress_xml"},
                          dir)
                  .exit_code,
              0);
    EXPECT_TRUE(c5_has(read_file(dir.file("w.xml")), "<ks_opt Name=\" write_names   \"  Description=\" Use ent names"))
        << read_file(dir.file("w.xml"));

    // The progress file name from the output name, with KSC_PROG_EXT or without.
    {
        Scoped_env ext("KSC_PROG_EXT", "txt");
        ASSERT_EQ(run_program("haldrin", {"-i", document, "-o", dir.file("a.sea")}, dir).exit_code, 0);
        EXPECT_TRUE(plat_path_exists(dir.file("a.txt").c_str()));
    }
    ASSERT_EQ(run_program("haldrin", {"-i", document, "-o", dir.file("b.sea")}, dir).exit_code, 0);
    EXPECT_TRUE(plat_path_exists(dir.file("b.progyv.log").c_str()));
    // A single word is the input; the output takes its name.
    ASSERT_EQ(run_program("haldrin", {document, "-l", dir.file("single.log")}, dir).exit_code, 10);
    const std::string single = dir.file("single.CATPart");
    write_file(single, c5_document(c5_point_image()));
    ASSERT_EQ(run_program("haldrin", {single}, dir).exit_code, 0);
    EXPECT_TRUE(plat_path_exists(dir.file("single.sea").c_str()));
}

// A configuration file given as the first word is named in the run header,
// and the draft keyword, which is no entity class, keeps its row in the
// options table when haldrin sets the classes it reads.
TEST(Catia5Bridge, HaldrinHeaderAndTableKeepTheRunsChoices)
{
    C5_haldrin_setup s("c5_haldrin_choices");
    const Scratch_dir &dir = s.dir;
    const std::string &document = s.document;
    const std::string config = dir.file("h.cfg");
    write_file(config, "nowarnings\n");
    Program_run run = run_program(
        "haldrin", {"ks_cfile", config, "-i", document, "-o", dir.file("out.sea"), "-l", dir.file("p.log"), "draft"},
        dir);
    const std::string progress = read_file(dir.file("p.log"));
    ASSERT_EQ(run.exit_code, 0) << run.out << progress;
    EXPECT_TRUE(c5_has(progress, "Config     File")) << progress;
    EXPECT_TRUE(c5_has(progress, config)) << progress;
    EXPECT_TRUE(c5_has(progress, "Process ALL drafts")) << progress;
}

TEST(Catia5Bridge, HaldrinMapsReadFailuresAndTheProgramsExitCodes)
{
    C5_haldrin_setup s("c5_haldrin_codes");
    const Scratch_dir &dir = s.dir;
    const std::string &document = s.document;

    struct Case {
        const char *name;
        std::string bytes;   // the document
        const char *knob;
        const char *value;
        int code;
        bool program_runs;
        const char *confirm;
        std::string why;     // on the screen and in the progress file; "" none
    };
    Gco_file_image empty(false);
    empty.file_header(0);
    const Case cases[] = {
        {"read result 2", c5_document(c5_point_image()), "KS_CATIA5_READ_RESULT", "2", 69, false, "1\n",
         "Error: CATIA V5 document " + document + " cannot be read, library result 2\n"},
        {"not a stand-in document", "CATIA V5 document bytes", nullptr, nullptr, 68, false, "1\n",
         "Error: " + document + " is no CATIA V5 document or cannot be read\n"},
        {"body refused", c5_document("ksc gco \x01\x02"), nullptr, nullptr, 70, false, "1\n",
         "Error: the geometry of CATIA V5 document " + document + " cannot be read\n"},
        {"empty document", c5_document(empty.bytes()), nullptr, nullptr, 67, false, "0\n", ""},
        {"error flag", c5_document(c5_point_image()), "KS_CATIA5_READ_ERROR_FLAG", "1", 0, true, "1\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(document, c.bytes);
        plat_remove_file(dir.file("words.txt").c_str());
        plat_remove_file(dir.file("ks_confirm2").c_str());
        plat_remove_file(dir.file("out.sea").c_str());
        Scoped_env knob(c.knob ? c.knob : "KS_CATIA5_UNUSED", c.value);
        Program_run run = run_program(
            "haldrin", {"-i", document, "-o", dir.file("out.sea"), "-l", dir.file("p.log"), "confirm", "2"}, dir);
        const std::string progress = read_file(dir.file("p.log"));
        EXPECT_EQ(run.exit_code, c.code) << progress;
        EXPECT_EQ(plat_path_exists(dir.file("words.txt").c_str()) != 0, c.program_runs);
        EXPECT_EQ(read_file(dir.file("ks_confirm2")), c.confirm);
        EXPECT_EQ(c5_has(run.out, "cannot be read"), !c.why.empty()) << run.out;
        if (!c.why.empty()) {
            EXPECT_TRUE(c5_has(run.out, c.why)) << run.out;
            EXPECT_TRUE(c5_has(progress, c.why)) << progress;
        }
    }

    // The RERERE program's codes 1 and 3 become 64 and 65, any other passes.
    write_file(document, c5_document(c5_point_image()));
    for (const auto &[program_code, exit_code] : std::vector<std::pair<int, int>>{{1, 64}, {3, 65}, {9, 9}}) {
        SCOPED_TRACE(program_code);
        Scoped_env recorder("KS_CATIA5_COMMAND_1", c5_recorder(dir, program_code).c_str());
        EXPECT_EQ(run_program("haldrin", {"-i", document, "-o", dir.file("out.sea"), "-l", dir.file("p.log")}, dir)
                      .exit_code,
                  exit_code);
    }
    // File checks.
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    write_file(dir.file("exists.sea"), "x");
    struct Check {
        std::string input, output;
        int code;
        std::string message;
    };
    const Check checks[] = {
        {dir.file("none.CATPart"), dir.file("o1.sea"), 13, "Failure to open input file for identification.\n"},
        {dir.file("folder"), dir.file("o2.sea"), 12, "is a directory.\n"},
        {document, dir.file("folder"), 23, "Output file " + dir.file("folder") + " is a directory.\n"},
        {document, dir.file("exists.sea"), 24, "Output file " + dir.file("exists.sea") + " exists already.\n"},
        {document, dir.file("no/such/o.sea"), 20, "Unable to create the output file"},
    };
    for (const Check &c : checks) {
        SCOPED_TRACE(c.code);
        Program_run run = run_program("haldrin", {"-i", c.input, "-o", c.output, "-l", dir.file("c.log")}, dir);
        EXPECT_EQ(run.exit_code, c.code);
        EXPECT_TRUE(c5_has(run.out, c.message)) << run.out;
        EXPECT_TRUE(c5_has(read_file(dir.file("c.log")), c.message));
    }
    // A progress path too long for the field is refused like one that
    // cannot be opened.
    Program_run run = run_program("haldrin", {"-i", document, "-o", dir.file("o.sea"), "-l", std::string(40000, 'p')},
                                  dir);
    EXPECT_EQ(run.exit_code, 65);
    EXPECT_TRUE(c5_has(run.err, " Error opening progress file")) << run.err.substr(0, 200);
    EXPECT_EQ(run_program("haldrin", {"-i", document, "-o", dir.file("o.sea"), "-l", dir.file("no/such/p.log")}, dir)
                  .exit_code,
              65);
}

TEST(Catia5Bridge, TheRerereProgramIsFoundBesideTheDriverElseThroughPath)
{
    Scratch_dir dir("c5_path");
    C5_env env(dir);
    const std::string document = dir.file("d.CATPart");
    write_file(document, c5_document(c5_point_image()));
    // A haldrin in a folder without vinscar: the bare name is looked up in PATH.
    ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("tools").c_str(), 0755), 0);
    const std::string copy = dir.file("bin/haldrin");
    write_file(copy, read_file(program_path("haldrin")));
    chmod(copy.c_str(), 0755);
    const std::string recorder = c5_recorder(dir, 0);
    ASSERT_EQ(std::rename(recorder.c_str(), dir.file("tools/vinscar").c_str()), 0);
    const std::vector<std::string> args = {"-i", document, "-o", dir.file("out.sea"), "-l", dir.file("p.log")};
    std::vector<const char *> argv = {copy.c_str()};
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const std::string screen = dir.file("screen.txt");
    int code = -1;
    {
        Scoped_env path("PATH", (dir.file("tools") + ":/usr/bin:/bin").c_str());
        ASSERT_EQ(plat_run_process(argv.data(), screen.c_str(), nullptr, &code), 0);
    }
    EXPECT_EQ(code, 0) << read_file(screen);
    EXPECT_TRUE(plat_path_exists(dir.file("tools/words.txt").c_str()));
    // Found nowhere: reported, and the failure code passes on.
    {
        Scoped_env path("PATH", "/nonexistent");
        ASSERT_EQ(plat_run_process(argv.data(), screen.c_str(), nullptr, &code), 0);
    }
    EXPECT_EQ(code, 255);
    EXPECT_TRUE(c5_has(read_file(screen), "starting vinscar")) << read_file(screen);
}

TEST(Catia5Bridge, ProgramsReceiveOnlyThePassedOnWords)
{
    Scratch_dir dir("c5_pass_on");
    C5_env env(dir);
    const std::string document = dir.file("d.CATPart");
    write_file(document, c5_document(c5_point_image()));
    const std::string recorder = c5_recorder(dir, 0);
    const std::string tricky = "a\" \"b";  // would be two words if the quotes were not escaped
    {
        Scoped_env command("KS_CATIA5_COMMAND_1", recorder.c_str());
        Program_run run = run_program("haldrin",
                                      {"-i", document, "-o", dir.file("out.sea"), "-l", dir.file("p.log"),
                                       "catia5_arg", "0=32", "icem_defaults", "progress_file", dir.file("x"),
                                       "progress_xml", tricky},
                                      dir);
        ASSERT_EQ(run.exit_code, 0) << run.out;
        // The viewer file and the log under temporary names of their own
        // beside the output and the progress file.
        std::vector<std::string> words = c5_lines(read_file(dir.file("words.txt")));
        ASSERT_EQ(words.size(), 8u);
        for (int k : {0, 4}) {
            EXPECT_EQ(words[k].rfind(dir.file(".ks_"), 0), 0u) << words[k];
            words[k].clear();
        }
        const std::vector<std::string> expected = {"", dir.file("out.sea"), "quiet", "progress_file", "",
                                                   "write_names", tricky, "viewer"};
        EXPECT_EQ(words, expected);
        EXPECT_TRUE(c5_has(run.out, "Command: " + recorder + " ")) << run.out;
        // The list bit keeps the viewer file, under the output's name.
        EXPECT_TRUE(plat_path_exists(dir.file("out.sea.gco").c_str()));
        EXPECT_TRUE(c5_has(run.out, "Intermediate file kept as " + dir.file("out.sea.gco") + "\n")) << run.out;
        const std::string xml = read_file(dir.file("x.xml"));
        EXPECT_TRUE(c5_has(xml, "<ks_info> Command: ")) << xml;
        // The options element follows the library's system information.
        EXPECT_TRUE(c5_has(xml, " no CATIA V5 installation</ks_info>\n<ks_options ")) << xml;
    }
    {
        Scoped_env command("KS_CATIA5_COMMAND_2", c5_recorder(dir, 0, 2).c_str());
        write_file(dir.file("model.gco"), c5_point_image());
        Program_run run = run_program("sorbeth",
                                      {"-i", dir.file("in.sea"), "-o", dir.file("out.CATPart"), "-l",
                                       dir.file("s.log"), "catia5_arg", "0=32", "icem_defaults", "smart",
                                       "progress_xml"},
                                      dir);
        EXPECT_EQ(run.exit_code, 0) << run.out;
        std::vector<std::string> words = c5_lines(read_file(dir.file("words.txt")));
        ASSERT_EQ(words.size(), 8u);
        for (int k : {1, 4}) {
            EXPECT_EQ(words[k].rfind(dir.file(".ks_"), 0), 0u) << words[k];
            words[k].clear();
        }
        const std::vector<std::string> expected = {dir.file("in.sea"), "", "quiet", "progress_file", "",
                                                   "mc_to_lin", "read_names", "smart"};
        EXPECT_EQ(words, expected);
        EXPECT_TRUE(c5_has(run.out, "Command: ")) << run.out;
        // The list bit keeps both, under the part's and the log's names.
        EXPECT_TRUE(plat_path_exists(dir.file("out.CATPart.gco").c_str()));
        EXPECT_TRUE(plat_path_exists(dir.file("s.xml.va").c_str()));
        EXPECT_EQ(read_file(dir.file("out.CATPart")).substr(0, sizeof CATIA5_STANDIN_MAGIC - 1), CATIA5_STANDIN_MAGIC);
    }
}

TEST(Catia5Bridge, SorbethEndsWithTheCodesOfItsFailures)
{
    Scratch_dir dir("c5_sorbeth_codes");
    C5_env env(dir);
    write_file(dir.file("model.gco"), c5_point_image());
    const std::string part = dir.file("out.CATPart");
    struct Case {
        const char *name;
        int program_code;
        bool leaves_viewer_file;
        const char *knob;
        const char *value;
        int code;
        bool document;
        const char *screen;
    };
    const Case cases[] = {
        {"program fails, viewer file read", 1, true, nullptr, nullptr, 1, true, nullptr},
        {"no viewer file", 0, false, nullptr, nullptr, 67, false, nullptr},
        {"write result 3", 0, true, "KS_CATIA5_WRITE_RESULT", "3", 70, false, " Errors occurred accessing CATIA5\n"},
        {"write result 5", 0, true, "KS_CATIA5_WRITE_RESULT", "5", 64, false, " Errors occurred accessing CATIA5\n"},
        {"write errors", 0, true, "KS_CATIA5_WRITE_ERRORS", "2", 1, true, nullptr},
        {"clean", 0, true, nullptr, nullptr, 0, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plat_remove_file(part.c_str());
        Scoped_env command("KS_CATIA5_COMMAND_2", c5_recorder(dir, c.program_code, c.leaves_viewer_file ? 2 : 0).c_str());
        Scoped_env knob(c.knob ? c.knob : "KS_CATIA5_UNUSED", c.value);
        Program_run run = run_program("sorbeth", {"-i", dir.file("in.sea"), "-o", part, "-l", dir.file("s.log")}, dir);
        EXPECT_EQ(run.exit_code, c.code) << read_file(dir.file("s.log"));
        EXPECT_EQ(plat_path_exists(part.c_str()) != 0, c.document);
        if (c.screen) {
            EXPECT_TRUE(c5_has(run.out, c.screen)) << run.out;
        }
        EXPECT_FALSE(plat_path_exists(dir.file("out.CATPart.gco").c_str()));
    }
    // An existing output ends the run before any program runs.
    write_file(part, "x");
    plat_remove_file(dir.file("words.txt").c_str());
    Scoped_env command("KS_CATIA5_COMMAND_2", c5_recorder(dir, 0, 2).c_str());
    Program_run run = run_program("sorbeth", {"-i", dir.file("in.sea"), "-o", part, "-l", dir.file("s.log")}, dir);
    EXPECT_EQ(run.exit_code, 24);
    EXPECT_TRUE(c5_has(run.out, "Output file " + part + " exists already.")) << run.out;
    EXPECT_FALSE(plat_path_exists(dir.file("words.txt").c_str()));
    // The progress file name from the part name: cut at ".CATPart" first.
    plat_remove_file(part.c_str());
    EXPECT_EQ(run_program("sorbeth", {dir.file("in.sea"), dir.file("a.sea.x.CATPart")}, dir).exit_code, 0);
    EXPECT_TRUE(plat_path_exists(dir.file("a.sea.x.progvy.log").c_str()));
}

TEST(Catia5Bridge, SorbethReadBackLeavesNoReaderTextBehindTheProgressFilesEnd)
{
    Scratch_dir dir("c5_sorbeth_xml");
    C5_env env(dir);
    // No viewer file: the reader's messages name the long part name twice,
    // more text than the rest of the run writes after them.
    Scoped_env command("KS_CATIA5_COMMAND_2", c5_recorder(dir, 0).c_str());
    const std::string folder = dir.file(std::string(200, 'n'));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string part = folder + "/" + std::string(200, 'm') + ".CATPart";
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "text");
        std::vector<std::string> words = {"-i", dir.file("in.sea"), "-o", part, "-l", dir.file("s.log"), "mc_to_bsp"};
        if (xml) words.push_back("progress_xml");
        Program_run run = run_program("sorbeth", words, dir);
        EXPECT_EQ(run.exit_code, 67);
        const std::string log = read_file(dir.file(xml ? "s.xml" : "s.log"));
        EXPECT_EQ(log.find("for read access"), std::string::npos) << log;
        EXPECT_EQ(log.find("Error in opening gco file"), std::string::npos) << log;
        EXPECT_TRUE(c5_has(log, "mc_to_bsp")) << log;
        EXPECT_FALSE(c5_has(log, "mc_to_lin")) << log;
        if (!xml) continue;
        EXPECT_EQ(log.substr(log.size() - 15), "</ks_progress>\n") << log;
#ifdef KS_HAVE_LIBXML2
        xmlDocPtr doc = xmlReadMemory(log.data(), static_cast<int>(log.size()), "progress.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        EXPECT_NE(doc, nullptr) << log;
        if (doc) xmlFreeDoc(doc);
#endif
    }
}

TEST(Catia5Bridge, SorbethOptionsTableShowsItsDefaultsAndTheLibraryRows)
{
    Scratch_dir dir("c5_sorbeth_table");
    C5_env env(dir);
    Scoped_env command("KS_CATIA5_COMMAND_2", c5_recorder(dir, 0).c_str());
    Program_run run = run_program("sorbeth", {"-i", dir.file("in.sea"), "-o", dir.file("o.CATPart"), "-l", dir.file("s.log")}, dir);
    EXPECT_EQ(run.exit_code, 67);
    const std::string log = read_file(dir.file("s.log"));
    const char *rows[] = {
        "| force_cont    | ON                 | Force Continuity for facet       |",
        "| icem_tol      | 0.0025             | Geometric tolerance to be used   |",
        "| icem_tight_tol| 0.0025             | Geometric tolerance to be used   |\n"
        "|               |                    | For marked surfaces              |",
        "| read_names    | OFF                | Ignore DB entity names           |",
        "| sew_shells    | OFF                | Do NOT sew Shells after reading  |",
        "| split_face    | ON                 | Split face with common edge      |",
        "| read_material | ON                 | Read material data               |\n| catia5        | STAND-IN",
        "| Hierarchy     | ON",
    };
    for (const char *row : rows) EXPECT_TRUE(c5_has(log, row)) << row << "\n" << log;
    EXPECT_FALSE(c5_has(log, "draft")) << log;

    run = run_program("sorbeth", {"-i", dir.file("in.sea"), "-o", dir.file("o.CATPart"), "-l", dir.file("t.log"), "mc_to_bsp",
                                  "soltol", "0.5", "draft", "noforce", "progress_xml"},
                      dir);
    const std::string xml = read_file(dir.file("t.xml"));
    EXPECT_TRUE(c5_has(xml, "<ks_opt Name=\" soltol ")) << xml;
    EXPECT_TRUE(c5_has(xml, "<ks_opt Name=\" mc_to_bsp ")) << xml;
    EXPECT_TRUE(c5_has(xml, "Do NOT Force Continuity")) << xml;
    EXPECT_TRUE(c5_has(xml, "<ks_info>CATIA V5 stand-in library")) << xml;
    EXPECT_FALSE(c5_has(xml, "mc_to_lin")) << xml;
}

TEST(Catia5Bridge, RerereThroughCatia5AndBackMatchesPelloryAndVinscar)
{
    Scratch_dir dir("c5_round_trip");
    C5_env env(dir);
    const std::string db = dir.file("model.sea");
    {
        Rerere_db_builder builder;
        builder.point(1.0 / 3, 2.0 / 7, -5e-7, "named", 5);
        DbasisDefDataMaterial m;
        const double diffuse[4] = {0, 0.5, 1, 1};
        for (int i = 0; i < 4; ++i) m.diffuse[i] = diffuse[i];
        int number = builder.material("blue", m);
        DbasisRelPtr group = builder.group("coloured");
        const double start[3] = {0, 0, 0}, vector[3] = {10, 5, 0};
        builder.line(start, vector, "line", group);
        builder.group_display(group, number);
        const double centre[3] = {1, 2, 3}, a1[3] = {2, 0, 0}, a2[3] = {0, 2, 0};
        builder.ellipse(centre, a1, a2, 0.0, 6.283185307179586, "circle");
        builder.spline_curve(3, {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 0, 0}, {4, 4}, {0.0, 1.0});
        DbasisRelPtr surface = builder.bicubic_patch(0.0, "patch");
        builder.surface_display(surface, number);
        ASSERT_TRUE(builder.save(db));
    }
    // The reference: pellory, then vinscar.
    ASSERT_EQ(run_program("pellory", {db, dir.file("ref.gco"), "progress_file", dir.file("r1.log")}, dir).exit_code, 0);
    ASSERT_EQ(run_program("vinscar", {dir.file("ref.gco"), dir.file("ref.sea"), "progress_file", dir.file("r2.log")},
                          dir)
                  .exit_code,
              0);
    // Through CATIA V5 (the stand-in) and back.
    Program_run run = run_program("sorbeth", {"-i", db, "-o", dir.file("model.CATPart"), "-l", dir.file("s.log")}, dir);
    ASSERT_EQ(run.exit_code, 0) << read_file(dir.file("s.log"));
    run = run_program("haldrin", {"-i", dir.file("model.CATPart"), "-o", dir.file("back.sea"), "-l", dir.file("h.log")},
                      dir);
    ASSERT_EQ(run.exit_code, 0) << read_file(dir.file("h.log"));
    // Both RERERE files as viewer files, compared entity by entity.
    ASSERT_EQ(run_program("pellory", {dir.file("ref.sea"), dir.file("a.gco"), "progress_file", dir.file("a.log")}, dir)
                  .exit_code,
              0);
    ASSERT_EQ(run_program("pellory", {dir.file("back.sea"), dir.file("b.gco"), "progress_file", dir.file("b.log")}, dir)
                  .exit_code,
              0);
    const std::vector<viewer_summary::Entity_summary> a = viewer_summary::summarise(dir.file("a.gco"));
    const std::vector<viewer_summary::Entity_summary> b = viewer_summary::summarise(dir.file("b.gco"));
    viewer_summary::expect_same_models(a, b, 0.0);
    std::vector<int> types;
    bool named = false, coloured = false;
    for (const viewer_summary::Entity_summary &e : b) {
        types.push_back(e.type);
        named = named || (e.name == "named" && e.layer == 5);
        coloured = coloured || e.colour != -1;
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(coloured);
    for (int type : {GCO_POINT, GCO_CONIC, GCO_PCURVE, GCO_PSURFACE})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

// ---- the parsers, the mask file and the command line, without a run -----------------------------------

namespace {

// Parses the words (word 0 the program) with the parser given, as the
// command-line pass does; what it printed (standard output, then standard
// error) and the configuration file it used go to screen and config_name.
template <typename Args, typename Parse>
int c5_parse(Parse parse, std::vector<std::string> words, Args &args, std::string *screen, std::string *config_name)
{
    std::vector<char *> list;
    for (std::string &w : words) list.push_back(w.data());
    char mask[CATIA5_MASK_FILE_SIZE];
    const char *config = nullptr;
    int result = 0;
    std::string err;
    std::string out = capture_stdout([&] {
        err = capture_stderr(
            [&] { result = parse(static_cast<int>(list.size()), list.data(), &args, mask, &config, "27.0.001"); });
    });
    if (screen) *screen = out + err;
    if (config_name) *config_name = config ? config : "";
    return result;
}

int c5_parse_sorbeth(std::vector<std::string> words, catia5_write_args &args, std::string *screen = nullptr)
{
    return c5_parse(parse_sorbeth_options, std::move(words), args, screen, nullptr);
}

int c5_parse_haldrin(std::vector<std::string> words, catia5_read_args &args, std::string *screen = nullptr,
                     std::string *config_name = nullptr)
{
    return c5_parse(parse_haldrin_options, std::move(words), args, screen, config_name);
}

}  // namespace

TEST(Catia5Options, SorbethKeywordsSetItsGroupAndTheWriteArguments)
{
    catia5_write_args args;
    std::string screen;
    ASSERT_EQ(c5_parse_sorbeth({"sorbeth", "in.sea", "soltol", "0", "edgetol"}, args, &screen), 0);
    EXPECT_TRUE(c5_has(screen, "Invalid SOLTOL supplied\n")) << screen;
    EXPECT_TRUE(c5_has(screen, "EDGETOL option specified with no tolerance value\n")) << screen;
    EXPECT_EQ(catia_write_options.soltol, -1.0);
    EXPECT_EQ(catia_write_options.force_cont, 1);
    EXPECT_EQ(rerere_read_options.read_names, 0);
    EXPECT_EQ(translator_options.groups, 1);

    c5_parse_sorbeth({"sorbeth", "in.sea", "sew_tol", "0.1", "mc_to_cst", "mc_to_lin", "facet_tol", "0.25"}, args);
    EXPECT_EQ(args.get_write_arg(60), 2);
    EXPECT_EQ(args.get_arg_double(61), 0.1);
    EXPECT_EQ(rerere_read_options.mc_to_lin, MC_TO_LIN_ON);
    EXPECT_EQ(rerere_read_options.mc_to_cst, 0);
    EXPECT_EQ(catia_write_options.soltol, 0.25);
    // Argument 60 other than 1 is left alone.
    c5_parse_sorbeth({"sorbeth", "in.sea", "catia5_arg", "60=0", "sew_tol", "0.1"}, args);
    EXPECT_EQ(args.get_write_arg(60), 0);
    // reference_directory takes no value; draft has no effect.
    c5_parse_sorbeth({"sorbeth", "in.sea", "reference_directory", "read_names", "draft"}, args);
    EXPECT_EQ(rerere_read_options.reference_directory, 1);
    EXPECT_EQ(rerere_read_options.read_names, 1);
    EXPECT_EQ(entmask[MASK_DRAFT], -1);
    // -help as word 1.
    EXPECT_EQ(c5_parse_sorbeth({"sorbeth", "-help"}, args, &screen), CATIA5_OPTIONS_USAGE);
    EXPECT_TRUE(c5_has(screen, "-i RERERE_File_Name")) << screen;
}

// The value word a core keyword took is still tried as a progress word and
// as a word of the program's own group, as the core's walk tries it; the
// value word of an own keyword is a value only.
TEST(Catia5Options, ValueWordsOfCoreKeywordsAreWalkedOn)
{
    catia5_read_args args;
    ASSERT_EQ(c5_parse_haldrin({"haldrin", "-i", "doc.CATPart", "mask", "noheader", "search_path", "read2d"}, args), 0);
    EXPECT_EQ(gco_progress_globals.header, 0);
    EXPECT_EQ(translator_options.read2d, READ2D_ON);
    ASSERT_EQ(c5_parse_haldrin({"haldrin", "-i", "doc.CATPart", "edge_tol", "0.5", "nowarnings"}, args), 0);
    EXPECT_EQ(translator_options.edge_tol, 0.5);
    EXPECT_EQ(gco_progress_globals.warnings, 0);
    catia5_write_args write_args;
    ASSERT_EQ(c5_parse_sorbeth({"sorbeth", "-i", "in.sea", "search_path", "read2d", "soltol", "0.5", "noinfo"},
                               write_args),
              0);
    EXPECT_EQ(rerere_read_options.read2d, READ2D_READ_ON);
    EXPECT_EQ(catia_write_options.soltol, 0.5);
    EXPECT_EQ(gco_progress_globals.info, 0);
}

// haldrin's edge_tol without a value is -1: an option in the value's place
// (one of the program's, or one that the library takes) is no value and is
// not named; a word that is neither is named, and the tolerance is -1 as
// well, not haldrin's default.
TEST(Catia5Options, AnOptionInPlaceOfAToleranceIsNoValue)
{
    catia5_read_args args;
    std::string screen;
    EXPECT_EQ(c5_parse_haldrin({"haldrin", "-i", "d", "edge_tol", "write_names"}, args, &screen), 0);
    EXPECT_EQ(translator_options.edge_tol, -1.0);
    EXPECT_EQ(translator_options.write_names, 1);
    EXPECT_EQ(screen, "");
    EXPECT_EQ(c5_parse_haldrin({"haldrin", "-i", "d", "edge_tol", "catia5_arg", "188=7"}, args, &screen), 0);
    EXPECT_EQ(translator_options.edge_tol, -1.0);
    EXPECT_EQ(args.get_read_arg(188), 7);
    EXPECT_EQ(screen, "");
    EXPECT_EQ(c5_parse_haldrin({"haldrin", "-i", "d", "edge_tol", "abc", "write_names"}, args, &screen), 0);
    EXPECT_EQ(translator_options.edge_tol, -1.0);
    EXPECT_EQ(screen, "Invalid EDGE_TOL value abc supplied\n");
}

// sorbeth's default progress file takes its name from the part name, or,
// when the library gave none, from the second argument word unless the
// first is "-i".
TEST(Catia5Options, SorbethProgressNameWithoutAPartName)
{
    struct Case {
        const char *part;
        std::vector<std::string> words;
        const char *name;
    } cases[] = {
        {"p.CATPart", {"sorbeth", "-i", "in.sea"}, "p.CATPart"},
        {nullptr, {"sorbeth", "-s", "x.CATPart", "-i", ""}, "x.CATPart"},
        {"", {"sorbeth", "in.sea", "out.CATPart"}, "out.CATPart"},
        {nullptr, {"sorbeth", "-i", "in.sea", "-o", ""}, nullptr},
        {nullptr, {"sorbeth", "in.sea"}, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words = c.words;
        std::vector<char *> list;
        for (std::string &w : words) list.push_back(w.data());
        const char *name = sorbeth::progress_name_source(c.part, static_cast<int>(list.size()), list.data());
        EXPECT_EQ(std::string(name ? name : "<none>"), c.name ? c.name : "<none>") << c.words[1];
    }
}

TEST(Catia5Options, ConfigurationFilesComeBeforeTheCommandLine)
{
    Scratch_dir dir("c5_config");
    write_file(dir.file("a.cfg"), "write_names\nedge_tol 0.5\n");
    write_file(dir.file("b.cfg"), "-x -help\n");
    catia5_read_args args;
    std::string screen, config;
    ASSERT_EQ(c5_parse_haldrin({"haldrin", "-i", "d", "ks_cfile", dir.file("a.cfg"), "edge_tol", "0.25"}, args,
                               &screen, &config),
              0);
    EXPECT_EQ(translator_options.write_names, 1);
    EXPECT_EQ(translator_options.edge_tol, 0.25);
    EXPECT_EQ(config, dir.file("a.cfg"));
    // Without words past the file name nothing else changes; the defaults come back.
    ASSERT_EQ(c5_parse_haldrin({"haldrin", "-i"}, args), 0);
    EXPECT_EQ(translator_options.write_names, 0);
    EXPECT_EQ(translator_options.edge_tol, 0.00001);
    // A named file that cannot be read stops haldrin's run; sorbeth's goes on
    // with the command line, and its result says so.
    ASSERT_EQ(c5_parse_haldrin({"haldrin", "-i", "d", "ks_cfile", dir.file("none.cfg"), "x"}, args, &screen),
              CATIA5_OPTIONS_CONFIG_FAILED);
    EXPECT_TRUE(c5_has(screen, "Error: processing config file " + dir.file("none.cfg") + "\n")) << screen;
    {
        catia5_write_args sorbeth_args;
        ASSERT_EQ(c5_parse_sorbeth({"sorbeth", "-i", "d", "ks_cfile", dir.file("none.cfg"), "mc_to_lin"}, sorbeth_args,
                                   &screen),
                  CATIA5_OPTIONS_PARSED);
        EXPECT_TRUE(c5_has(screen, "Error: processing config file " + dir.file("none.cfg") + "\n")) << screen;
        EXPECT_EQ(translator_options.read_errors, 1);
        EXPECT_EQ(rerere_read_options.mc_to_lin, MC_TO_LIN_ON);
    }
    // ks_cfile as the last word names nothing.
    ASSERT_EQ(c5_parse_haldrin({"haldrin", "-i", "d", "ks_cfile"}, args), 0);
    // -help in the file: sorbeth hands the pass's result on.
    catia5_write_args write_args;
    EXPECT_EQ(c5_parse_sorbeth({"sorbeth", "-i", "d", "ks_cfile", dir.file("b.cfg"), "x"}, write_args, &screen),
              CATIA5_OPTIONS_USAGE);
    EXPECT_EQ(c5_parse_haldrin({"haldrin", "-help"}, args, &screen), CATIA5_OPTIONS_USAGE);
    EXPECT_TRUE(c5_has(screen, "catia5_arg <id>=<value>")) << screen;
}

TEST(Catia5Options, SorbethMaskFileLines)
{
    Scratch_dir dir("c5_mask");
    struct Case {
        const char *text;
        std::vector<int> on_classes;   // empty: every class as the defaults leave it
        int layer_4, layer_5, layer_10, layer_11;
    };
    const Case cases[] = {
        {"OFF ALL\nON POI\n", {MASK_POINT}, 0, 0, 0, 0},
        {"OFF ALL ENT\nON point\n", {MASK_POINT}, 1, 1, 1, 1},
        {"OFF ALL LAY\nON LAY 5-10\n", {}, 0, 1, 1, 0},
        {"ONLY ALL\nOFFSET ALL LAY\n", {}, 0, 0, 0, 0},
        {"OFF ALL\nON CCRV\nON x\n", {MASK_COMP_CRV}, 0, 0, 0, 0},
        // Only blanks separate words: a line of one word is ignored.
        {"OFF ALL\nON\tPOI\nON LIN\n", {MASK_LINE}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        write_file(dir.file("m.txt"), c.text);
        ASSERT_EQ(read_sorbeth_mask_file(dir.file("m.txt").c_str()), 0);
        if (!c.on_classes.empty()) {
            for (int k = 1; k <= MASK_LAST_CLASS; ++k) {
                bool on = std::find(c.on_classes.begin(), c.on_classes.end(), k) != c.on_classes.end();
                EXPECT_EQ(entmask[k], on ? 1 : 0) << k;
            }
        } else {
            EXPECT_EQ(entmask[MASK_POINT], 1);
        }
        EXPECT_EQ(laymask[4], c.layer_4);
        EXPECT_EQ(laymask[5], c.layer_5);
        EXPECT_EQ(laymask[10], c.layer_10);
        EXPECT_EQ(laymask[11], c.layer_11);
    }
    // Defaults: Draw and Text off.
    ASSERT_EQ(read_sorbeth_mask_file(""), 0);
    EXPECT_EQ(entmask[MASK_DRAW], 0);
    EXPECT_EQ(entmask[MASK_TEXT], 0);
    EXPECT_EQ(entmask[MASK_SOLID], 1);
    // A long line is read in pieces of 79 characters: the second piece is a line of its own.
    write_file(dir.file("long.txt"), "OFF ALL\n" + std::string(79, 'x') + "ON SOL\n");
    ASSERT_EQ(read_sorbeth_mask_file(dir.file("long.txt").c_str()), 0);
    EXPECT_EQ(entmask[MASK_SOLID], 1);
    // A FIFO is never waited on: it cannot be opened as a missing file cannot.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const char *unread : {"none", "fifo"}) {
        // On standard error, and the run's result tells of it.
        translator_options.read_errors = 0;
        std::string screen = capture_stderr([&] { EXPECT_EQ(read_sorbeth_mask_file(dir.file(unread).c_str()), -1); });
        EXPECT_TRUE(c5_has(screen, "    Mask file defined - cannot be opened => " + dir.file(unread))) << screen;
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}

TEST(Catia5Options, CommandLineWordsComeBackAsTheyWentIn)
{
    const std::vector<std::string> words = {"plain", "with blank", "", "quo\"te", "back\\slash\\", "a\" \"b", "tab\there"};
    std::string line;
    KSC_strscpy(line, "/bin/prog");
    for (const std::string &w : words) KSC_strscat(line, w.c_str());
    std::vector<std::string> expected = {"/bin/prog"};
    expected.insert(expected.end(), words.begin(), words.end());
    EXPECT_EQ(catia5_split_command(line.c_str()), expected) << line;

    struct Name {
        const char *output, *viewer;
    };
    const Name names[] = {
        {"/my dir/my part.sea", "/my dir/my_part.sea.gco"},
        {" a b.sea", " a_b.sea.gco"},
        {"plain.sea", "plain.sea.gco"},
    };
    for (const Name &n : names) EXPECT_EQ(writer_viewer_file_name(n.output), n.viewer);
}

TEST(Catia5Options, StandInNamesAndConfigurationWords)
{
    struct Part {
        const char *input, *output;
        int result;
        const char *name;
    };
    const char *const extensions[] = {".icem", ".ICEM", ".sea", ".SEA", ""};
    const Part parts[] = {
        {"a.sea", nullptr, 0, "a.CATPart"},     {"/d.x/a.icem", nullptr, 0, "/d.x/a.CATPart"},
        {"a.txt", nullptr, 0, "a.txt.CATPart"}, {"a.sea", "x.CATPart", 0, "x.CATPart"},
        {nullptr, nullptr, -1, ""},
    };
    for (const Part &p : parts) {
        char *name = nullptr;
        EXPECT_EQ(KSC_get_CATIA5_part_name(nullptr, p.input, p.output, 0, extensions, &name), p.result);
        EXPECT_EQ(std::string(name ? name : ""), p.name);
        std::free(name);
    }

    struct Names {
        std::vector<std::string> words;
        int position;
        const char *output;  // null: no name
    };
    const Names names[] = {
        {{"haldrin", "-i", "/d.x/d.CATPart"}, 2, "/d.x/d.sea"},
        {{"haldrin", "d"}, 1, "d.sea"},
        {{"haldrin", "-i", "d", "-o", "o.sea"}, 2, "o.sea"},
        {{"haldrin", "-o"}, 0, nullptr},
    };
    for (const Names &n : names) {
        std::vector<std::string> words = n.words;
        std::vector<char *> list;
        for (std::string &w : words) list.push_back(w.data());
        char *output = nullptr;
        int document_value = -1;
        int ok = KSC_get_CATIA5_file_names(nullptr, n.position, static_cast<int>(list.size()), list.data(), ".sea",
                                           "RERERE file", 0, 2, &output, &document_value, nullptr);
        EXPECT_EQ(ok != 0, n.output != nullptr);
        EXPECT_EQ(std::string(output ? output : ""), n.output ? n.output : "");
        std::free(output);
    }

    // The driver's list with a configuration file: its words in place of
    // "ks_cfile <path>".
    Scratch_dir dir("c5_standin_config");
    write_file(dir.file("c.cfg"), "a b\n\tc  \n");
    std::string path = dir.file("c.cfg");
    std::vector<std::string> words = {"haldrin", "ks_cfile", path, "-i", "x"};
    std::vector<char *> list;
    for (std::string &w : words) list.push_back(w.data());
    int count = static_cast<int>(list.size());
    char **expanded = list.data();
    char *named = path.data();
    ASSERT_EQ(KSC_process_config_file(&named, "yv", 1, &count, &expanded, 1, nullptr), 0);
    std::vector<std::string> got(expanded, expanded + count);
    EXPECT_EQ(got, (std::vector<std::string>{"haldrin", "a", "b", "c", "-i", "x"}));
    for (int k = 0; k < count; ++k) std::free(expanded[k]);
    std::free(expanded);
    std::string missing = dir.file("none.cfg");
    named = missing.data();
    count = 0;
    expanded = nullptr;
    EXPECT_NE(KSC_process_config_file(&named, "yv", 1, &count, &expanded, 1, nullptr), 0);
}
