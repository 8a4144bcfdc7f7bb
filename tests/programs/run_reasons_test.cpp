// What a failed or doubtful run says of itself, each program run whole on a
// small input: the reason of a run that no progress file holds is on
// standard error; a named settings file that cannot be read either ends
// the run or leaves the run's result saying so; and haldrin and sorbeth end
// with a line of their own, never with their program's line about a log
// that is gone after the run, nor with a cause that was not the cause.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "platform/catia5/catia5.h"
#include "platform/platform.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/gco_file_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

// A viewer file image of one point (1, 2, 3) on layer 5.
std::string reasons_point_image(void)
{
    Gco_file_image f(false);
    f.file_header(1).frame(0, 1, 0, GCO_POINT, 5).no_lists().point_body(1, 2, 3);
    return f.bytes();
}

void write_reasons_database(const std::string &path)
{
    Rerere_db_builder b;
    for (int k = 0; k < 3; ++k) b.point(k, k, 1.0);
    ASSERT_TRUE(b.save(path));
}

// The last line of text, without its end ("" for none).
std::string reasons_last_line(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t from = t.rfind('\n');
    return from == std::string::npos ? t : t.substr(from + 1);
}

// A script standing in for the RERERE-reading program: it exits with code
// and leaves no viewer file.
std::string reasons_reader_script(const Scratch_dir &dir, int code)
{
    const std::string script = dir.file("reader.sh");
    write_file(script, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    chmod(script.c_str(), 0755);
    return script;
}

// A program's whole command line for an input, an output and a progress
// file, then the extra words.
std::vector<std::string> reasons_words(const std::string &program, const std::string &in, const std::string &out,
                                       const std::string &log, const std::vector<std::string> &extra)
{
    std::vector<std::string> words;
    if (program == "pellory" || program == "vinscar") words = {in, out, "progress_file", log};
    else if (program == "danisk") words = {"-i", in, "-o", out, "-t", "T", "-l", log};
    else words = {"-i", in, "-o", out, "-l", log};
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

// The input of a program at path, named after it.
void write_reasons_input(const std::string &program, const std::string &path)
{
    if (program == "morvelt") {
        std::filesystem::copy_file(std::string(KS_SOURCE_DIR) + "/samples/wireframe.model", path);
    } else if (program == "vinscar") {
        write_file(path, reasons_point_image());
    } else if (program == "haldrin") {
        write_file(path, std::string(CATIA5_STANDIN_MAGIC) + reasons_point_image());
    } else {
        write_reasons_database(path);
    }
}

struct Setting_case {
    const char *program;
    const char *input;
    const char *output;
    const char *setting;     // the option word that names the file
    bool first_word;         // haldrin and sorbeth take ks_cfile as their first word
    int code;
    const char *end_line;    // the result line that the run ends with, "" when it is stopped
};

// Each program's answer to a settings file that cannot be read: haldrin,
// whose end is the result of the program it runs, stops at once; the others
// go on and say so in their result (danisk's 66, pellory's and sorbeth's 1
// are their codes of read errors).
const Setting_case setting_cases[] = {
    {"morvelt", "in.model", "out.sea", "ks_cfile", false, 0, "RERERE file created - read errors in translation"},
    {"danisk", "in.sea", "out.model", "ks_cfile", false, 66, "CATIA file created - read errors in translation"},
    {"pellory", "in.sea", "out.gco", "ks_cfile", false, 1, ""},
    {"vinscar", "in.gco", "out.sea", "ks_cfile", false, 0, "RERERE file created - read errors in translation"},
    {"haldrin", "in.CATPart", "out.sea", "ks_cfile", true, 65, ""},
    {"sorbeth", "in.sea", "out.CATPart", "ks_cfile", true, 1, "Incomplete CATIA5 file created"},
    {"morvelt", "in.model", "out.sea", "mask", false, 0, "RERERE file created - read errors in translation"},
    {"vinscar", "in.gco", "out.sea", "mask", false, 0, "RERERE file created - read errors in translation"},
    {"sorbeth", "in.sea", "out.CATPart", "mask", false, 1, ""},
    {"danisk", "in.sea", "out.model", "noshow_ents", false, 66, "CATIA file created - read errors in translation"},
};

void PrintTo(const Setting_case &c, std::ostream *os) { *os << c.program << " " << c.setting; }

class UnreadableSettings : public ::testing::TestWithParam<Setting_case> {};

}  // namespace

TEST_P(UnreadableSettings, NeverPassInSilence)
{
    const Setting_case &c = GetParam();
    Scratch_dir dir(std::string("reasons_setting_") + c.program + "_" + c.setting);
    Scratch_run_env env(dir);
    Scoped_env cfile("KS_CFILE", nullptr);
    const std::string in = dir.file(c.input), out = dir.file(c.output), log = dir.file("p.log");
    write_reasons_input(c.program, in);
    const std::string missing = dir.file("no_such_file");
    std::vector<std::string> words = reasons_words(c.program, in, out, log, {});
    if (c.first_word) words.insert(words.begin(), {c.setting, missing});
    else words.insert(words.end(), {c.setting, missing});
    const Program_run run = run_program(c.program, words, dir);
    EXPECT_EQ(run.exit_code, c.code) << run.out << run.err;
    // The file named and why, where the user looks.
    const std::string line = std::string(c.setting) == "ks_cfile"
                                 ? "Error: processing config file " + missing + "\n"
                                 : "    Mask file defined - cannot be opened => " + missing + "\n";
    EXPECT_TRUE(contains(run.err, line)) << run.err;
    const std::string progress = read_file(log);
    if (plat_path_exists(log.c_str())) {
        EXPECT_TRUE(contains(progress, line)) << progress;
    }
    if (*c.end_line) {
        EXPECT_TRUE(contains(run.out, c.end_line)) << run.out;
        EXPECT_TRUE(contains(progress, c.end_line)) << progress;
    }
    if (c.code == 10 || c.code == 65) {
        EXPECT_FALSE(plat_path_exists(out.c_str()));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, UnreadableSettings, ::testing::ValuesIn(setting_cases),
                         [](const testing::TestParamInfo<Setting_case> &info) {
                             return std::string(info.param.program) + "_" + info.param.setting;
                         });

// Without a progress file, nothing else holds the reason: it is the last
// line on standard error. (The start failures of haldrin and sorbeth are
// Catia5Bridge's.)
TEST(RunReasons, RunsWithoutAProgressFileSayWhyOnStandardError)
{
    Scratch_dir dir("reasons_no_progress");
    Scratch_run_env env(dir);
    const std::string long_name = dir.file(std::string(40000, 'p'));
    const Program_run sorbeth =
        run_program("sorbeth", {"-i", dir.file("x"), "-o", dir.file("y.CATPart"), "-l", long_name}, dir);
    EXPECT_EQ(sorbeth.exit_code, 65);
    EXPECT_EQ(reasons_last_line(sorbeth.err), " Error opening progress file (name too long)") << sorbeth.err;
    const Program_run morvelt = run_program("morvelt", {"-i", dir.file("x"), "-o", dir.file("y"), "-l", ""}, dir);
    EXPECT_EQ(morvelt.exit_code, 10);
    EXPECT_EQ(reasons_last_line(morvelt.err), "  Progress file name too long or empty") << morvelt.err;
}

// The run that haldrin or sorbeth starts has a temporary log, gone after
// the run: the driver copies it into its own progress file and ends with
// its own line.
TEST(RunReasons, DriversEndWithTheirOwnLineNotTheirProgramsLog)
{
    Scratch_dir dir("reasons_drivers");
    Scratch_run_env env(dir);
    // A viewer file whose damaged face vinscar cannot write: vinscar ends
    // with 1, haldrin with 64.
    const std::string document = dir.file("d.CATPart");
    write_file(document, std::string(CATIA5_STANDIN_MAGIC) +
                             read_file(std::string(KS_SOURCE_DIR) +
                                       "/fuzz/regressions/vinscar_convert/seam_growth_overflow.gco"));
    Program_run run = run_program("haldrin", {"-i", document, "-o", dir.file("h.sea"), "-l", dir.file("h.log")}, dir);
    EXPECT_EQ(run.exit_code, 64) << run.err;
    EXPECT_EQ(reasons_last_line(run.err),
              "Error: run ended with exit code 64, its reasons are in progress file " + dir.file("h.log"))
        << run.err;
    EXPECT_FALSE(contains(run.err, "exit code 1,")) << run.err;

    // A value missing after units: pellory's read errors end it with 1, and
    // sorbeth counts one error.
    write_reasons_database(dir.file("in.sea"));
    run = run_program("sorbeth", {"-i", dir.file("in.sea"), "-o", dir.file("s.CATPart"), "-l", dir.file("s.log"),
                                  "units"},
                      dir);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(reasons_last_line(run.err), "Error: CATIA V5 document " + dir.file("s.CATPart") + " written with 1 errors")
        << run.err;
    EXPECT_FALSE(contains(run.err, "its reasons are in progress file")) << run.err;
}

// pellory read the database and then failed: that, not an empty database,
// is why sorbeth has nothing to write.
TEST(RunReasons, SorbethNamesItsProgramsFailureNotAnEmptyDatabase)
{
    Scratch_dir dir("reasons_sorbeth_program");
    Scratch_run_env env(dir);
    const std::string in = dir.file("in.sea"), log = dir.file("s.log");
    write_reasons_database(in);
    struct Case {
        int program_code;
        std::string last_line;
    };
    const Case cases[] = {
        {1, "Error: " + dir.file("reader.sh") + " ended with exit code 1 and left no viewer file of RERERE file " + in +
                ", no CATIA V5 document written, its reasons are in progress file " + log},
        {0, "Error: No entities read from RERERE file " + in + ", no CATIA V5 document written"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program_code);
        Scoped_env command("KS_CATIA5_COMMAND_2", reasons_reader_script(dir, c.program_code).c_str());
        const Program_run run = run_program("sorbeth", {"-i", in, "-o", dir.file("o.CATPart"), "-l", log}, dir);
        EXPECT_EQ(run.exit_code, 67);
        EXPECT_EQ(reasons_last_line(run.err), c.last_line) << run.err;
    }
#ifndef NDEBUG
    // The part's folder is full: pellory cannot write its viewer file there.
    const std::string full = dir.file("full");
    std::filesystem::create_directory(full);
    Scoped_env knob("KS_PLAT_NO_SPACE_IF", (full + "/").c_str());
    const Program_run run = run_program("sorbeth", {"-i", in, "-o", full + "/o.CATPart", "-l", log}, dir);
    EXPECT_EQ(run.exit_code, 67);
    EXPECT_FALSE(contains(run.err, "No entities read")) << run.err;
    EXPECT_TRUE(contains(reasons_last_line(run.err), "pellory ended with exit code 1")) << run.err;
    EXPECT_TRUE(contains(read_file(log), "No space left on device")) << read_file(log);
#endif
}

// sorbeth's confirm line tells of the CATIA V5 part, not of the viewer
// file that its pellory run wrote in between.
TEST(RunReasons, SorbethsConfirmLineNamesItsCatia5Part)
{
    Scratch_dir dir("reasons_sorbeth_confirm");
    Scratch_run_env env(dir);
    const std::string in = dir.file("in.sea"), part = dir.file("o.CATPart");
    write_reasons_database(in);
    const Program_run run =
        run_program("sorbeth", {"-i", in, "-o", part, "-l", dir.file("s.log"), "confirm", "4"}, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(read_file(dir.file("ks_confirm4")), "0," + part + "\n");
}

// pellory's hand-over of a reference file has the same shape: the tolbrek
// run's log is a temporary file that pellory copies and removes.
TEST(RunReasons, PelloryEndsWithItsOwnLineAfterTheReferenceFileRun)
{
    Scratch_dir dir("reasons_handover");
    Scratch_run_env env(dir);
    Scoped_env inst("KS_INST", (std::string(KS_BINARY_DIR) + "/inst").c_str());
    Scoped_env no_pause("KSC_ICEM_REFMAN_SLEEP", "0");
    Scoped_env ref("KS_ICEM_REF_DIR", nullptr);
    Scoped_env converter("KS_STANDIN_PELLORY", nullptr);
    // The part's runs convert nothing: tolbrek ends with 2.
    Scoped_env no_output("KS_STANDIN_NO_OUTPUT", "1");
    write_reasons_database(dir.file("a.icem"));
    const std::string in = dir.file("assy.rms");
    write_file(in, "Reference { FilePath { \"a.icem\" } }\nVariant { Name { \"All\" } Items { } }\nCurrentVariant { { } }\n");
    const Program_run run =
        run_program("pellory", {in, dir.file("h.vwr"), "progress_file", dir.file("p.log")}, dir);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(reasons_last_line(run.err),
              "Error - reference file " + in + " was not converted: tolbrek.cmd ended with exit code 2")
        << run.err;
    EXPECT_FALSE(contains(run.err, "its reasons are in progress file")) << run.err;
}
