// morvelt run as a user runs it: arguments, input and output checks, exit
// codes and the progress file it leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"   // Scoped_env
#include "tests/support/test_values.h"

namespace {

// A file that passes the CATIA V4 model test: "CATIA " in EBCDIC at byte 80.
std::string minimal_model_header()
{
    // The file is 400 zero bytes except for the six at offsets 80 to 85. That is enough for the
    // input test but holds no model, so a run on it gets past the check and still leaves no output
    // file.
    std::string b(400, '\0');
    b.replace(80, 6, std::string("\xC3\xC1\xE3\xC9\xC1\x40", 6));
    return b;
}


}  // namespace

// Calls without both an input and an output name end with the usage text on standard output and
// exit code 10. Option values that are missing at the end of the line are included.
TEST(MorveltUsage, MissingFixedArgumentsGiveUsageAndTen)
{
    Scratch_dir dir("morvelt_usage");
    // bar says whether the option progress_bar is given, and with it whether the end line is
    // expected on standard error.
    struct Case { std::vector<std::string> args; bool bar; };
    const Case cases[] = {
        {{"-i", "a"}, false},
        {{"progress_bar", "-i", "a"}, true},
        {{"-i", "a", "-o"}, false},       // value of -o missing: never read past argv
        {{"-o", "b", "-i", "a", "-l"}, false},
        {{}, false},
    };
    for (const Case &c : cases) {
        Program_run run = run_program("morvelt", c.args, dir);
        EXPECT_EQ(run.exit_code, 10);
        EXPECT_TRUE(contains(run.out, "  Usage - morvelt -i CATIA_file_name -o RERERE_file_name\n")) << run.out;
        // Comparing the two truth values tests both directions: the end line must be there with
        // progress_bar and must be absent without it. Its number repeats the exit code.
        EXPECT_EQ(contains(run.err, "KS_Translation_End: 10\n"), c.bar) << run.err;
    }
}

// Each refusal has its own exit code and message, and the message must appear both on standard
// output and in the progress file.
TEST(MorveltChecks, InputAndOutputErrorsHaveTheirCodes)
{
    Scratch_dir dir("morvelt_checks");
    write_file(dir.file("text.model"), "just some text\n");
    write_file(dir.file("good.model"), minimal_model_header());
    write_file(dir.file("exists.sea"), "keep me");
    struct Case { std::string input; std::string output; int code; const char *words; };
    // x.CATPart is never created, so a missing input gives the same code 11 as a file that is no
    // model. The three output cases all use good.model, which passes the input test, so the input
    // cannot be the cause of their codes.
    const Case cases[] = {
        {dir.file("text.model"), dir.file("o1.sea"), 11, "Input file error.\n"},
        {dir.file("x.CATPart"), dir.file("o2.sea"), 11, "Input file error.\n"},
        {dir.file("good.model"), dir.file("exists.sea"), 24, "Output file exists already.\n"},
        {dir.file("good.model"), dir.path, 23, "Output name is a directory.\n"},
        {dir.file("good.model"), dir.file("no/such/dir/o.sea"), 20,
         "Unable to create the output file in the required directory.\n"},
    };
    for (const Case &c : cases) {
        std::string log = dir.file("progress.log");
        Program_run run = run_program("morvelt", {"-i", c.input, "-o", c.output, "-l", log}, dir);
        EXPECT_EQ(run.exit_code, c.code) << c.input << " -> " << c.output;
        EXPECT_TRUE(contains(run.out, c.words)) << run.out;
        EXPECT_TRUE(contains(read_file(log), c.words));
    }
    // The refused output file must keep its old content, and the rejected text input must not
    // leave an output file behind.
    EXPECT_EQ(read_file(dir.file("exists.sea")), "keep me");
    EXPECT_FALSE(plat_path_exists(dir.file("o1.sea").c_str()));
}

// The counterpart of the refusals: the bare header is accepted, and the progress file gets its
// heading and the model's path. No output is created, since there is nothing behind the header to
// convert.
TEST(MorveltChecks, ModelHeaderPassesTheInputTest)
{
    Scratch_dir dir("morvelt_model_header");
    write_file(dir.file("good.model"), minimal_model_header());
    std::string log = dir.file("progress.log");
    Program_run run = run_program("morvelt", {"-i", dir.file("good.model"), "-o", dir.file("out.sea"), "-l", log}, dir);
    EXPECT_FALSE(contains(run.out, "Input file error."));
    std::string text = read_file(log);
    EXPECT_TRUE(contains(text, "* CATIA - RERERE Quorvanta Version 27.0.001")) << text;
    EXPECT_TRUE(contains(text, "    CATIA Model   : " + dir.file("good.model") + "\n")) << text;
    EXPECT_FALSE(plat_path_exists(dir.file("out.sea").c_str()));
}

TEST(MorveltChecks, ConfigFileThatCannotBeReadIsToldAndTheRunGoesOn)
{
    Scratch_dir dir("morvelt_cfile");
    const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/wireframe.model";
    // A missing file, and a FIFO, which is never waited on.
    const std::string fifo = dir.file("fifo.cfg");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the run. The ASSERT matters because without the FIFO this would
    // just repeat the missing file case.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &unread : {dir.file("nonexistent"), fifo}) {
        struct Case { std::vector<std::string> words; const char *env; };
        // Three ways to name the file: the lower-case word, the upper-case word followed by
        // another option, and the environment. In the third, ks_cfile is the last word and has no
        // value, so the path has to come from KS_CFILE.
        const Case cases[] = {
            {{"ks_cfile", unread}, nullptr},
            {{"KS_CFILE", unread, "quiet"}, nullptr},
            {{"quiet", "ks_cfile"}, unread.c_str()},
        };
        for (const Case &c : cases) {
            Scoped_env cfile("KS_CFILE", c.env);
            const std::string log = dir.file("x.log"), out = dir.file("x.sea");
            // The six runs share one output name, and an existing output is refused with code 24,
            // so the file of the previous run is removed first. Removing a file that is not there
            // is no error.
            std::filesystem::remove(out);
            std::vector<std::string> args = {"-i", sample, "-o", out, "-l", log};
            args.insert(args.end(), c.words.begin(), c.words.end());
            Program_run run = run_program("morvelt", args, dir);
            const std::string line = "Error: processing config file " + unread + "\n";
            const std::string progress = read_file(log);
            EXPECT_EQ(run.exit_code, 0) << run.out << progress;
            EXPECT_TRUE(contains(run.err, line)) << run.err;
            EXPECT_TRUE(contains(progress, line)) << progress;
            // Converted under the command line's words, and said so.
            EXPECT_TRUE(contains(progress, "* RERERE file created - read errors in translation")) << progress;
            EXPECT_TRUE(plat_path_exists(out.c_str()));
        }
    }
}

// Checks that the word quiet arrives in the options table by two routes: directly after a word
// that takes no value, and through a settings file found by way of the environment.
TEST(MorveltChecks, SettingsReachTheOptionsTable)
{
    Scratch_dir dir("morvelt_settings");
    const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/minimal.model";
    const std::string settings = dir.file("settings"), empty = dir.file("empty");
    write_file(settings, "quiet\n");
    std::filesystem::create_directories(empty);
    struct Case { std::vector<std::string> words; const char *env; };
    const Case cases[] = {
        {{"equip_id", "quiet"}, nullptr},      // equip_id takes no value word
        {{"ks_cfile", empty}, settings.c_str()},  // a folder without the file passes on to KS_CFILE
    };
    int k = 0;
    for (const Case &c : cases) {
        Scoped_env cfile("KS_CFILE", c.env);
        // The number is named first: g++ 12 warns falsely (-Wstringop-overflow) on a literal joined to a temporary.
        const std::string number = std::to_string(k++);
        // The counter gives each run its own log and output, s0 and then s1, so the table found in
        // a log cannot stem from the other run.
        const std::string log = dir.file("s" + number + ".log");
        std::vector<std::string> args = {"-i", sample, "-o", dir.file("s" + number + ".sea"), "-l", log};
        args.insert(args.end(), c.words.begin(), c.words.end());
        run_program("morvelt", args, dir);
        EXPECT_TRUE(contains(read_file(log), "| quiet ")) << c.words[0] << "\n" << read_file(log);
    }
}

TEST(MorveltProgress, ProgressFileThatCannotBeOpenedIsAFailure)
{
    Scratch_dir dir("morvelt_progress_fail");
    write_file(dir.file("good.model"), minimal_model_header());
    Program_run run = run_program(
        "morvelt", {"-i", dir.file("good.model"), "-o", dir.file("out.sea"), "-l", dir.file("no/dir/p.log")}, dir);
    // There is no progress file to read in this case, so the exit code is all that can be checked.
    // Any value but 0 will do.
    EXPECT_NE(run.exit_code, 0);
}
