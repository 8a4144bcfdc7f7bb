// danisk run as a user runs it: the argument scan, the usage test, the
// input and output tests with their exit codes, the progress-bar end line,
// and the options table that a run writes into its progress file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

const char USAGE[] = "  Usage - danisk -i RERERE_file_name -o CATIA_model_name -t CATIA_title\n";
const char NOT_RERERE[] = "Input file is not a RERERE file. Terminating ...\n";


// The lines of text from the first line that holds from up to the line
// before the next that holds to.
std::vector<std::string> lines_between(const std::string &text, const std::string &from, const std::string &to)
{
    std::vector<std::string> lines;
    size_t start = text.find(from);
    if (start == std::string::npos) return lines;
    start = text.find('\n', start) + 1;
    size_t end = text.find(to, start);
    if (end == std::string::npos) return lines;
    end = text.rfind('\n', end) + 1;
    for (size_t at = start; at < end;) {
        size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

}  // namespace

TEST(DaniskUsage, CommandLinesWithoutTheirWordsEndWithUsage)
{
    Scratch_dir dir("danisk_usage");
    Scoped_env log("KSC_PROG_FILE", dir.file("default.log").c_str());
    const std::string out = dir.file("new.model");
    // a.sea need hold no database: its extension sniffs as one.
    const std::string db = dir.file("a.sea");
    write_file(db, "not read\n");
    struct Case {
        std::vector<std::string> args;
        int code;
        int usage_lines;  // the option stage prints it too when it sees six words or fewer
        bool not_rerere;
    };
    const Case cases[] = {
        // Without -i the program's own file is the input, tested before usage.
        {{}, 11, 1, true},
        {{"-i", db, "-o", out}, 10, 2, false},
        {{"-i", db, "-o", out, "-l", dir.file("p.log"), "nurbs"}, 10, 1, false},
        // A fixed argument as the last word has no value: usage at once.
        {{"-i", db, "-o", out, "-t"}, 10, 1, false},
        {{"-o", out, "-t", "T", "-i"}, 10, 1, false},
        {{"-i", db, "-o", out, "-t", "T", "-l"}, 10, 1, false},
    };
    for (const Case &c : cases) {
        Program_run run = run_program("danisk", c.args, dir);
        EXPECT_EQ(run.exit_code, c.code) << run.out;
        EXPECT_EQ(count_of(run.out, USAGE), c.usage_lines) << run.out;
        EXPECT_EQ(contains(run.out, NOT_RERERE), c.not_rerere) << run.out;
        EXPECT_FALSE(plat_path_exists(out.c_str()));
    }
}

TEST(DaniskChecks, InputAndOutputErrorsHaveTheirCodes)
{
    Scratch_dir dir("danisk_checks");
    write_file(dir.file("text.sea.txt"), "just some text\n");
    write_file(dir.file("exists.model"), "keep me");
    // Its extension sniffs as a database; the output tests end the run
    // before it is read.
    const std::string good = dir.file("a.sea");
    write_file(good, "not read\n");
    const std::string long_input = dir.path + "/" + std::string(300, 'x') + ".sea";
    struct Case { std::string input; std::string output; int code; const char *words; };
    const Case cases[] = {
        {dir.file("text.sea.txt"), dir.file("o1.model"), 11, NOT_RERERE},
        {long_input, dir.file("o2.model"), 11, "Input file name too long"},
        {good, dir.path, 23, "Output name is a directory.\n"},
        {good, dir.file("exists.model"), 24, "Output file exists already.\n"},
        {good, dir.file("no/such/dir/o.model"), 20, "Unable to create the output file in the required directory.\n"},
    };
    for (const Case &c : cases) {
        std::string log = dir.file("progress.log");
        Program_run run = run_program("danisk", {"-i", c.input, "-o", c.output, "-t", "T", "-l", log}, dir);
        EXPECT_EQ(run.exit_code, c.code) << c.input << " -> " << c.output;
        EXPECT_TRUE(contains(run.out, c.words)) << run.out;
        EXPECT_TRUE(contains(read_file(log), c.words));
        EXPECT_FALSE(contains(run.out, USAGE)) << run.out;
    }
    EXPECT_EQ(read_file(dir.file("exists.model")), "keep me");
    EXPECT_FALSE(plat_path_exists(dir.file("o1.model").c_str()));
}

// An input that cannot be read is told as the sniff tells it: a name that
// decides nothing is opened, and that open fails ("Error Opening File");
// a ".sea" name sniffs as a database unopened. The reason line comes first.
TEST(DaniskChecks, InputThatCannotBeReadIsToldAsTheSniffTellsIt)
{
    Scratch_dir dir("danisk_unreadable");
    struct Case {
        const char *name;
        bool opened;
    } cases[] = {{"none.db", true}, {"none.sea", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.file(c.name);
        Program_run run = run_program(
            "danisk", {"-i", input, "-o", dir.file("o.model"), "-t", "T", "-l", dir.file("p.log")}, dir);
        EXPECT_EQ(run.exit_code, 11);
        EXPECT_TRUE(contains(run.err, "Input file " + input + " cannot be read: No such file or directory\n"))
            << run.err;
        EXPECT_EQ(contains(run.out, std::string("Error Opening File\n") + NOT_RERERE), c.opened) << run.out;
        EXPECT_TRUE(contains(run.out, NOT_RERERE)) << run.out;
    }
}

TEST(DaniskChecks, ProgressBarSkipsItsNextWordAndReportsTheEnd)
{
    Scratch_dir dir("danisk_progress_bar");
    Scoped_env log("KSC_PROG_FILE", dir.file("p.log").c_str());
    // The scan passes over the word after progress_bar, so -i is never seen
    // and the program's own file is tested as the input.
    Program_run run = run_program("danisk", {"progress_bar", "-i", "a.sea", "-o", dir.file("new.model"), "-t", "T"}, dir);
    EXPECT_EQ(run.exit_code, 11);
    EXPECT_TRUE(contains(run.out, NOT_RERERE)) << run.out;
    EXPECT_TRUE(contains(run.err, "KS_Translation_End: 11\n")) << run.err;

    // Six words or fewer are not parsed, yet the scan's switch stays on.
    write_file(dir.file("a.sea"), "not read\n");
    run = run_program("danisk", {"-i", dir.file("a.sea"), "-o", dir.file("new.model"), "progress_bar"}, dir);
    EXPECT_EQ(run.exit_code, 10);
    EXPECT_TRUE(contains(run.err, "KS_Translation_End: 10\n")) << run.err;
}

TEST(DaniskChecks, RunWithoutProgressFileIsAFailure)
{
    Scratch_dir dir("danisk_no_progress");
    write_file(dir.file("a.sea"), "not read\n");
    Program_run run = run_program(
        "danisk", {"-i", dir.file("a.sea"), "-o", dir.file("new.model"), "-t", "T", "-l", dir.file("no/dir/p.log")}, dir);
    EXPECT_EQ(run.exit_code, 20);
    EXPECT_FALSE(plat_path_exists(dir.file("new.model").c_str()));
}

TEST(DaniskRun, DefaultOptionsTableAndAnUntranslatedRun)
{
    Scratch_dir dir("danisk_options_run");
    std::string log = dir.file("p.log");
    write_file(dir.file("a.sea"), "not a database\n");
    // The title "export" is a value, not the option of that name.
    Program_run run = run_program(
        "danisk", {"-i", dir.file("a.sea"), "-o", dir.file("new.model"), "-t", "export", "-l", log, "options"}, dir);
    // Nothing is read from a file that holds no database: never a success.
    EXPECT_NE(run.exit_code, 0);
    EXPECT_FALSE(plat_path_exists(dir.file("new.model").c_str()));
    std::string p = read_file(log);
    EXPECT_TRUE(contains(p, "* RERERE - CATIA Quorvanta Version 27.0.001")) << p;
    EXPECT_TRUE(contains(p, "    CATIA Title   : export\n")) << p;
    EXPECT_TRUE(contains(p, "| Merge edges   | OFF                | No merging of sewn edges         |\n")) << p;
    const std::vector<std::string> want = {
        "| icem_tol      | 0.0025             | Geometric tolerance to be used   |",
        "| icem_tight_tol| 0.0025             | Geometric tolerance to be used   |",
        "|               |                    | For marked surfaces              |",
        "| read_names    | ON                 | Read DB entity names             |",
        "| split_face    | ON                 | Split face with common edge      |",
        "| read_material | ON                 | Read material data               |",
        "| force_cont    | ON                 | Force Continuity for facet       |",
        "| file type     | model              | Produce a CATIA model            |",
        "| mvs           | OFF                | Produce a UNIX (AIX) CATIA model |",
        "| catiav3       | OFF                | Produce a CATIA V4 model         |",
        "| Skin Create   | On                 | Create *SKI for open solids      |",
        "| Tag names     | ON                 | Tag names will be written        |",
        "| Nsmooth       | ON                 | Use new edge nsmooth algorythm   |",
        "| routed        | ON                 | Write routed geometry as BREP    |",
        "| facet_colour  | ON                 | Write separate facet colours     |",
        "| draw_wr_90_90 | ON                 | Text writing rule -90 - +90      |",
        "| draw_model_text| OFF               | Dont Create model text on drawing|",
        "| ignore_model_text| OFF             | Dont Ignore model text on drawing|",
    };
    EXPECT_EQ(lines_between(p, "| system_groups |", "+---------------+--------------------+-----"), want) << p;
}

TEST(DaniskRun, XmlProgressFileHoldsTheOptionsElement)
{
    Scratch_dir dir("danisk_options_xml");
    Scoped_env xml("KS_PROGRESS_XML", "ON");
    std::string log = dir.file("p.log");
    write_file(dir.file("a.sea"), "not a database\n");
    Program_run run = run_program(
        "danisk", {"-i", dir.file("a.sea"), "-o", dir.file("new.model"), "-t", "T", "-l", log, "no_conic_edges"}, dir);
    EXPECT_NE(run.exit_code, 0);
    std::string p = read_file(log);
    EXPECT_TRUE(contains(p, "<ks_options Description=\"Print of Selected and Default Options\">\n")) << p;
    EXPECT_TRUE(contains(p, "<ks_opt Name=\" no_edge_conics\"  Description=\" Write solid edge conic as Pcrv\">"
                            " ON                 </ks_opt>\n"))
        << p;
    EXPECT_TRUE(contains(p, "<ks_read_leg Name=\"RERERE\" Version=\"27.0.001\">")) << p;
}
