// The rules that all seven programs keep for the files of a run, each run
// whole on a small input: an input that is no readable regular file (a
// FIFO, a device, a directory, a missing file) is refused at once with its
// reason and the program's input-error code; a progress file that names
// the input (by its path, another spelling, a hard or a symbolic link) or
// the output ends the run with the program's usage code before anything
// is written; a progress file that is a FIFO or lies on a file system
// without room ends it with the program's progress-file code and the
// system's reason on standard error; an existing output is refused before
// the conversion, or replaced whole where the program replaces outputs; an
// output on a full file system leaves nothing and names the cause. The
// input's bytes never change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "platform/catia5/catia5.h"
#include "platform/platform.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/gco_file_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/reference_files.h"
#include "tests/support/test_values.h"

namespace {

struct Rules_program {
    const char *name;
    const char *input_name;
    const char *output_name;
    int conflict_code;   // the progress file is the input or the output
    int progress_code;   // the progress file cannot be opened or written
    int exists_code;     // an existing output; -1: it is replaced
    int full_code;       // the output's file system has no room
    int input_code;      // the input is missing or no regular file
    int directory_code;  // the input is a directory
    // The program's own line for an input it cannot open, beside the reason
    // line: on the standard output, and in the progress file ("%s" the
    // input; "" none).
    const char *own_screen_line;
    const char *own_log_line;
};

// haldrin passes the viewer file writer's failure on as its code; sorbeth
// finds no viewer file to read back when pellory could not write it, or
// when pellory refused the input.
const Rules_program rules_programs[] = {
    {"morvelt", "in.model", "out.sea", 10, 20, 24, 67, 11, 11, "Error Opening File\n", ""},
    {"danisk", "in.sea", "out.model", 10, 20, 24, 64, 11, 11, "", ""},
    {"pellory", "in.sea", "out.gco", 3, 3, -1, 1, 1, 1, "Error accessing database \"%s\"\n\n",
     "Error accessing database \"%s\"\n\n"},
    {"vinscar", "in.gco", "out.sea", 3, 3, 1, 1, 1, 1, "",
     "Error - failure to open file %s for read access\nError in opening gco file %s\n"},
    {"tolbrek", "in.rms", "out.vwr", 25, 26, -1, 2, 15, 15, "  Error Cannot access file:-\n      %s\n\n",
     "Error: Error Cannot access input file for read %s\n"},
    {"haldrin", "in.CATPart", "out.sea", 65, 65, 24, 255, 13, 12, "", ""},
    {"sorbeth", "in.sea", "out.CATPart", 65, 65, 24, 67, 67, 67, "Error accessing database \"%s\"\n\n", ""},
};

// text with every "%s" replaced by path.
std::string with_path(const char *text, const std::string &path)
{
    std::string s = text;
    for (size_t at = s.find("%s"); at != std::string::npos; at = s.find("%s", at + path.size()))
        s.replace(at, 2, path);
    return s;
}

// The name stands for the row in the test names and messages.
void PrintTo(const Rules_program &p, std::ostream *os) { *os << p.name; }

// A viewer file image of one point (1, 2, 3) on layer 5.
std::string rules_point_image(void)
{
    Gco_file_image f(false);
    f.file_header(1).frame(0, 1, 0, GCO_POINT, 5).no_lists().point_body(1, 2, 3);
    return f.bytes();
}

void write_rules_database(const std::string &path, int points)
{
    Rerere_db_builder b;
    for (int k = 0; k < points; ++k) b.point(k, k % 7, 1.0);
    ASSERT_TRUE(b.save(path));
}

// The program's input at path.
void write_rules_input(const Rules_program &p, const std::string &path)
{
    const std::string name = p.name;
    if (name == "morvelt") {
        std::vector<Cat_wire_element> points(3);
        for (int k = 0; k < 3; ++k) points[k].xyz = {double(k), 1.0, 2.0};
        ASSERT_TRUE(cat_write_bytes(path, cat_model_file_bytes({cat_wire_model("KS RULES", points)})));
    } else if (name == "vinscar") {
        write_file(path, rules_point_image());
    } else if (name == "haldrin") {
        write_file(path, std::string(CATIA5_STANDIN_MAGIC) + rules_point_image());
    } else if (name == "tolbrek") {
        write_file(path, assembly_reference_file());
    } else {
        write_rules_database(path, 3);
    }
}

std::vector<std::string> rules_words(const Rules_program &p, const std::string &in, const std::string &out,
                                     const std::string &log)
{
    const std::string name = p.name;
    if (name == "pellory" || name == "vinscar" || name == "tolbrek") return {in, out, "progress_file", log};
    if (name == "danisk") return {"-i", in, "-o", out, "-t", "RULES", "-l", log};
    return {"-i", in, "-o", out, "-l", log};
}

// What every run here shares: TEMP (confirm files, the CATIA V4 writer's
// record files) in the scratch folder, no progress-name variables, and an
// installation whose launcher converts tolbrek's parts.
struct Rules_env {
    Scratch_dir dir;
    Scoped_env temp;
    Scoped_env temp_dir{"KSC_TEMP_DIR", nullptr};
    Scoped_env prog_file{"KSC_PROG_FILE", nullptr};
    Scoped_env prog_ext{"KSC_PROG_EXT", nullptr};
    Scoped_env knob{"KS_PLAT_NO_SPACE_IF", nullptr};
    Scoped_env inst;
    explicit Rules_env(const std::string &name)
        : dir(name), temp("TEMP", dir.path.c_str()), inst("KS_INST", make_installation().c_str())
    {
    }
    std::string make_installation() const
    {
        const std::string root = dir.file("inst");
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::copy_file(program_path("trelmo.cmd"), root + "/bin/trelmo.cmd");
        chmod((root + "/bin/trelmo.cmd").c_str(), 0755);
        return root;
    }
};

// The temporary files the programs' own writers leave in folder.
std::vector<std::string> rules_temporaries(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".ks_", 0) == 0 || contains(name, ".tmp") || contains(name, ".gco.")) found.push_back(name);
    }
    return found;
}

// The last line of a run's standard error ("" when it wrote none).
std::string rules_last_line(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t from = t.rfind('\n');
    return from == std::string::npos ? t : t.substr(from + 1);
}

// The progress files that lines "... its reasons are in progress file
// <path>" of text name and that do not exist.
std::vector<std::string> rules_missing_named_logs(const std::string &text)
{
    const std::string lead = "its reasons are in progress file ";
    std::vector<std::string> missing;
    for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        const size_t from = at + lead.size(), to = text.find('\n', from);
        const std::string path = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (!plat_path_exists(path.c_str())) missing.push_back(path);
    }
    return missing;
}

// A run that must end by itself: one still going after the limit is ended
// (its trap ends what it started) and *in_time is false.
Program_run run_rules_program_within(const Rules_program &p, const std::vector<std::string> &words,
                                     const Scratch_dir &dir, bool *in_time)
{
    const int pid = start_program(p.name, words, dir);
    int code = 0;
    *in_time = plat_wait_process_for(pid, 30000, &code) == 0;
    if (*in_time) {
        Program_run run;
        run.exit_code = code;
        run.out = read_file(dir.file(".stdout"));
        run.err = read_file(dir.file(".stderr"));
        return run;
    }
    plat_signal_process(pid, SIGTERM);
    if (plat_wait_process_for(pid, 10000, &code) != 0) plat_signal_process(pid, SIGKILL);
    return finish_program(pid, dir);
}

class FileRules : public ::testing::TestWithParam<Rules_program> {};

}  // namespace

TEST_P(FileRules, ProgressFileNamingInputOrOutputIsRefused)
{
    const Rules_program &p = GetParam();
    Rules_env env(std::string("rules_alias_") + p.name);
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file(p.input_name), out = dir.file(p.output_name);
    write_rules_input(p, in);
    const std::string original = read_file(in);
    std::filesystem::create_hard_link(in, dir.file("hard.link"));
    std::filesystem::create_symlink(in, dir.file("soft.link"));
    // A link to the output the run is about to make.
    std::filesystem::create_symlink(out, dir.file("to_output.link"));
    const std::string logs[] = {in, dir.file("hard.link"), dir.file("soft.link"), out, dir.file("to_output.link")};
    for (const std::string &log : logs) {
        Program_run run = run_program(p.name, rules_words(p, in, out, log), dir);
        EXPECT_EQ(run.exit_code, p.conflict_code) << log << "\n" << run.out << run.err;
        // No progress file holds the reason: it is on standard error.
        EXPECT_TRUE(contains(run.err, "Progress file must not be the input or the output file.\n")) << run.err;
        EXPECT_EQ(read_file(in), original) << log;
        EXPECT_FALSE(plat_path_exists(out.c_str())) << log;
    }
    EXPECT_TRUE(rules_temporaries(dir.path).empty());
}

TEST_P(FileRules, UnwritableProgressFileEndsWithItsCode)
{
    const Rules_program &p = GetParam();
    Rules_env env(std::string("rules_progress_") + p.name);
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file(p.input_name);
    write_rules_input(p, in);
    const std::string original = read_file(in);

    // A FIFO is refused at once: the run neither waits for a reader nor
    // writes into one.
    ASSERT_EQ(mkfifo(dir.file("fifo.log").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const std::string first = dir.file(std::string("a_") + p.output_name);
    Program_run run = run_program(p.name, rules_words(p, in, first, dir.file("fifo.log")), dir);
    EXPECT_EQ(run.exit_code, p.progress_code) << run.out << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(plat_path_exists(first.c_str()));

#ifndef NDEBUG
    // On a file system without room the log is lost: the run says so
    // with the reason and does not end as a success, so it neither tells
    // of a file created nor leaves its output. (The knob that fakes the
    // full file system is built into test builds only.)
    const std::string log = dir.file("full.log");
    Scoped_env full("KS_PLAT_NO_SPACE_IF", log.c_str());
    const std::string second = dir.file(std::string("b_") + p.output_name);
    run = run_program(p.name, rules_words(p, in, second, log), dir);
    EXPECT_EQ(run.exit_code, p.progress_code) << run.out << run.err;
    // That is the run's last word, not a reason said to be in the file.
    EXPECT_EQ(rules_last_line(run.err), "Error writing progress file " + log + ": No space left on device")
        << run.err;
    EXPECT_FALSE(contains(run.err, "its reasons are in progress file " + log)) << run.err;
    EXPECT_FALSE(contains(run.out, "successfully created")) << run.out;
    EXPECT_FALSE(plat_path_exists(second.c_str()));
    EXPECT_TRUE(rules_temporaries(dir.path).empty());
#endif
    EXPECT_EQ(read_file(in), original);
}

TEST_P(FileRules, UnreadableInputIsRefusedAtOnceWithItsReason)
{
    const Rules_program &p = GetParam();
    Rules_env env(std::string("rules_input_") + p.name);
    const Scratch_dir &dir = env.dir;
    struct Case {
        const char *kind;
        const char *reason;
    };
    std::vector<Case> cases = {{"fifo", "a FIFO, not a regular file"},
                               {"directory", "a directory, not a regular file"},
                               {"device", "a device, not a regular file"},
                               {"missing", "No such file or directory"}};
    // The system lets its superuser read any file.
    if (geteuid() != 0) cases.push_back({"unreadable", "Permission denied"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string folder = dir.file(c.kind);
        std::filesystem::create_directory(folder);
        const std::string in = folder + "/" + p.input_name, out = folder + "/" + p.output_name;
        const std::string kind = c.kind;
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        }
        if (kind == "directory") std::filesystem::create_directory(in);
        if (kind == "device") std::filesystem::create_symlink("/dev/null", in);
        if (kind == "unreadable") {
            write_rules_input(p, in);
            chmod(in.c_str(), 0);
        }
        const std::string log = folder + "/p.log";
        bool in_time = false;
        const Program_run run = run_rules_program_within(p, rules_words(p, in, out, log), dir, &in_time);
        EXPECT_TRUE(in_time) << "the run waited on its input";
        const int code = kind == "directory" ? p.directory_code : p.input_code;
        EXPECT_EQ(run.exit_code, code) << run.out << run.err;
        // The line names the file and why it cannot be read.
        const std::string line = "Input file " + in + " cannot be read: " + c.reason + "\n";
        EXPECT_TRUE(contains(run.err, line)) << run.err;
        // sorbeth's own log holds only what the reading program's log says of
        // the entities; the line is on the screen.
        if (std::string(p.name) != "sorbeth") {
            EXPECT_TRUE(contains(read_file(log), line)) << read_file(log);
        }
        // The program's own line for it stands beside the reason.
        EXPECT_TRUE(contains(run.out, with_path(p.own_screen_line, in))) << run.out;
        EXPECT_TRUE(contains(read_file(log), with_path(p.own_log_line, in))) << read_file(log);
        EXPECT_FALSE(plat_path_exists(out.c_str()));
        EXPECT_TRUE(rules_temporaries(folder).empty());
    }
}

TEST_P(FileRules, ExistingOutputIsRefusedOrReplacedWhole)
{
    const Rules_program &p = GetParam();
    Rules_env env(std::string("rules_exists_") + p.name);
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file(p.input_name), out = dir.file(p.output_name);
    write_rules_input(p, in);
    const std::string original = read_file(in);
    write_file(out, "someone else's file");
    Program_run run = run_program(p.name, rules_words(p, in, out, dir.file("p.log")), dir);
    const std::string log = read_file(dir.file("p.log"));
    if (p.exists_code >= 0) {
        EXPECT_EQ(run.exit_code, p.exists_code) << run.out << log;
        EXPECT_EQ(read_file(out), "someone else's file");
        // Refused before the read: nothing was listed.
        EXPECT_FALSE(contains(log, "List of gco entities")) << log;
    } else {
        // Replaced as a run on a free name writes it.
        const std::string fresh = dir.file(std::string("fresh_") + p.output_name);
        Program_run free_run = run_program(p.name, rules_words(p, in, fresh, dir.file("f.log")), dir);
        EXPECT_EQ(run.exit_code, free_run.exit_code) << run.out << log;
        EXPECT_EQ(read_file(out).substr(0, 8), read_file(fresh).substr(0, 8));
        EXPECT_EQ(read_file(out).size(), read_file(fresh).size());
    }
    EXPECT_EQ(read_file(in), original);
    EXPECT_TRUE(rules_temporaries(dir.path).empty());
}

// A link to nothing at the output path stands there as a file does: it is
// refused as an existing output, or replaced whole, and what it names is
// never made.
TEST_P(FileRules, DanglingOutputLinkIsNeverWrittenThrough)
{
    const Rules_program &p = GetParam();
    Rules_env env(std::string("rules_dangling_") + p.name);
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file(p.input_name), out = dir.file(p.output_name), target = dir.file("target");
    write_rules_input(p, in);
    std::filesystem::create_symlink(target, out);
    Program_run run = run_program(p.name, rules_words(p, in, out, dir.file("p.log")), dir);
    const std::string log = read_file(dir.file("p.log"));
    EXPECT_FALSE(std::filesystem::exists(target));
    if (p.exists_code >= 0) {
        EXPECT_EQ(run.exit_code, p.exists_code) << run.out << log;
        EXPECT_TRUE(std::filesystem::is_symlink(out));
        EXPECT_FALSE(contains(log, "List of gco entities")) << log;
    } else {
        EXPECT_EQ(run.exit_code, 0) << run.out << log;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out)));
    }
    EXPECT_TRUE(rules_temporaries(dir.path).empty());
}

#ifndef NDEBUG
// The knob that fakes a full file system is built into test builds only.
TEST_P(FileRules, FullDiskLeavesNoOutputAndNamesTheCause)
{
    const Rules_program &p = GetParam();
    Rules_env env(std::string("rules_full_") + p.name);
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file(p.input_name);
    write_rules_input(p, in);
    const std::string folder = dir.file("full");
    std::filesystem::create_directory(folder);
    const std::string out = folder + "/" + p.output_name;
    Scoped_env full("KS_PLAT_NO_SPACE_IF", (folder + "/").c_str());
    Program_run run = run_program(p.name, rules_words(p, in, out, dir.file("p.log")), dir);
    EXPECT_EQ(run.exit_code, p.full_code) << run.out << run.err;
    const std::string log = read_file(dir.file("p.log"));
    EXPECT_TRUE(contains(log + run.out + run.err, "No space left on device")) << log << run.out << run.err;
    EXPECT_FALSE(contains(log + run.out, "file successfully created")) << log;
    EXPECT_FALSE(contains(log + run.out, "Incomplete")) << log;
    EXPECT_TRUE(rules_missing_named_logs(run.err).empty()) << run.err;
    EXPECT_FALSE(plat_path_exists(out.c_str()));
    EXPECT_TRUE(rules_temporaries(folder).empty());
}

#endif

INSTANTIATE_TEST_SUITE_P(EveryProgram, FileRules, ::testing::ValuesIn(rules_programs),
                         ::testing::PrintToStringParamName());

TEST(FileRulesOfOneProgram, PelloryWritesOutputNamesUpToTheSystemsLimit)
{
    Rules_env env("rules_pellory_long");
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file("in.sea");
    write_rules_database(in, 3);
    for (size_t length : {249u, 255u}) {
        const std::string out = dir.file(std::string(length - 4, 'n') + ".gco");
        Program_run run = run_program("pellory", {in, out, "progress_file", dir.file("p.log")}, dir);
        EXPECT_EQ(run.exit_code, 0) << length << run.out << read_file(dir.file("p.log"));
        EXPECT_EQ(read_file(out).substr(0, 8), GCO_FILE_MAGIC_BINARY) << length;
    }
    EXPECT_TRUE(rules_temporaries(dir.path).empty());
}

TEST(FileRulesOfOneProgram, DaniskRefusesAnOutputNameCatiaCannotHoldBeforeReading)
{
    Rules_env env("rules_danisk_leaf");
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file("in.sea");
    write_rules_database(in, 3);
    const std::string out = dir.file(std::string(81, 'm') + ".model");
    Program_run run = run_program("danisk", {"-i", in, "-o", out, "-t", "T", "-l", dir.file("p.log")}, dir);
    const std::string log = read_file(dir.file("p.log"));
    EXPECT_EQ(run.exit_code, 64) << run.out << log;
    EXPECT_TRUE(contains(log, "file name exceeds CATIA 80 character limit")) << log;
    EXPECT_FALSE(contains(log, "List of gco entities")) << log;
    EXPECT_FALSE(plat_path_exists(out.c_str()));
}

#ifndef NDEBUG
// A model larger than the stream's buffer meets the full file system while
// its records are copied into it, not at its close: the cause is named
// all the same.
TEST(FileRulesOfOneProgram, DaniskNamesTheCauseWhenALargeModelFindsNoRoom)
{
    Rules_env env("rules_danisk_large_full");
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file("in.sea");
    write_rules_database(in, 3000);
    const std::string folder = dir.file("full");
    std::filesystem::create_directory(folder);
    const std::string out = folder + "/x.model";
    Scoped_env full("KS_PLAT_NO_SPACE_IF", (folder + "/").c_str());
    Program_run run = run_program("danisk", {"-i", in, "-o", out, "-t", "T", "-l", dir.file("p.log")}, dir);
    const std::string log = read_file(dir.file("p.log"));
    EXPECT_EQ(run.exit_code, 64) << run.out << log;
    EXPECT_TRUE(contains(log, "Error writing CATIA file " + out + ": No space left on device\n")) << log;
    EXPECT_FALSE(plat_path_exists(out.c_str()));
    EXPECT_TRUE(rules_temporaries(folder).empty());
}
#endif

TEST(FileRulesOfOneProgram, DaniskOutputTakenDuringTheRunIsLeftAsItWas)
{
    Rules_env env("rules_danisk_taken");
    const Scratch_dir &dir = env.dir;
    const std::string in = dir.file("in.sea");
    write_rules_database(in, 3000);
    const std::string out = dir.file("x.model"), log = dir.file("p.log");
    bool raced = false;
    Program_run run =
        run_with_output_taken("danisk", {"-i", in, "-o", out, "-t", "T", "-l", log}, dir, out, &raced);
    ASSERT_TRUE(raced);
    EXPECT_EQ(run.exit_code, 24) << run.out;
    EXPECT_TRUE(contains(run.out, "Output file exists already.\n")) << run.out;
    EXPECT_TRUE(contains(read_file(log), "Output file exists already.\n"));
    EXPECT_EQ(read_file(out), "someone else's file");
    EXPECT_TRUE(rules_temporaries(dir.path).empty());
}

// The confirm file lies in TEMP, a folder every user may write to: a FIFO
// there never holds the run, a link there (one to nothing included) is
// never written through, removed or replaced, and the run says on
// standard error why it wrote no line. Each program ends early here (an
// input it cannot read, a document that is none), where it still confirms.
TEST(ConfirmFiles, AConfirmFileNameIsNeverAFifoNorALinksTarget)
{
    Scratch_dir dir("confirm_file_names");
    Scratch_run_env env(dir);
    write_file(dir.file("victim"), "VICTIM\n");
    write_file(dir.file("d.CATPart"), "CATIA V5 document bytes");
    ASSERT_EQ(mkfifo(dir.file("ks_confirm8").c_str(), 0644), 0);
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("ks_confirm9").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("made").c_str(), dir.file("ks_confirm10").c_str()), 0);
    struct Case {
        const char *program;
        std::vector<std::string> words;
    } cases[] = {
        {"pellory", {dir.file("none.sea"), dir.file("out.gco"), "progress_file", dir.file("p.log")}},
        {"vinscar", {dir.file("none.gco"), dir.file("out.sea"), "progress_file", dir.file("p.log")}},
        {"haldrin", {"-i", dir.file("d.CATPart"), "-o", dir.file("out.sea"), "-l", dir.file("p.log")}},
        {"sorbeth", {"-i", dir.file("none.sea"), "-o", dir.file("out.CATPart"), "-l", dir.file("p.log")}},
    };
    for (const Case &c : cases) {
        for (const char *number : {"8", "9", "10"}) {
            SCOPED_TRACE(std::string(c.program) + " confirm " + number);
            std::vector<std::string> words = c.words;
            words.insert(words.end(), {"confirm", number});
            bool ended = false;
            const Program_run run = run_program_within(c.program, words, dir, 30, &ended);
            ASSERT_TRUE(ended);
            EXPECT_NE(run.exit_code, 0);
            EXPECT_TRUE(contains(run.err, "Confirm file " + dir.file(std::string("ks_confirm") + number) +
                                              " cannot be written"))
                << run.err;
        }
    }
    struct stat st;
    ASSERT_EQ(lstat(dir.file("ks_confirm8").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const char *name : {"ks_confirm9", "ks_confirm10"}) {
        ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    EXPECT_EQ(read_file(dir.file("victim")), "VICTIM\n");
    EXPECT_FALSE(plat_name_exists(dir.file("made").c_str()));
}
