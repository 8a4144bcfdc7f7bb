// The files of haldrin's and sorbeth's runs besides their outputs: the
// viewer file handed between the driver and its RERERE program and that
// program's log lie under short temporary names of their own, so that a
// file of the user's at the names the drivers once used is never opened,
// replaced or removed, and any output or progress name the file system
// takes works; two runs on one output keep their logs apart, and the one
// that finds the output taken ends as the single-leg programs do.
#include <gtest/gtest.h>

#include <filesystem>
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

constexpr char PRECIOUS[] = "PRECIOUS\n";

// A stand-in CATIA V5 document of points, and a database of points.
std::string intermediate_document(const Scratch_dir &dir, int points)
{
    Gco_file_image f(false);
    f.file_header(points);
    for (int k = 0; k < points; ++k) f.frame(k, k + 1, 0, GCO_POINT).no_lists().point_body(k, k % 10, 1.0);
    const std::string path = dir.file("in.CATPart");
    write_file(path, std::string(CATIA5_STANDIN_MAGIC) + f.bytes());
    return path;
}

std::string intermediate_database(const Scratch_dir &dir, int points)
{
    Rerere_db_builder b;
    for (int k = 0; k < points; ++k) b.point(k, k % 10, 1.0);
    const std::string path = dir.file("in.sea");
    EXPECT_TRUE(b.save(path));
    return path;
}

// The files the run left whose names begin with ".ks_".
std::vector<std::string> intermediate_leftovers(const Scratch_dir &dir)
{
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path))
        if (entry.path().filename().string().rfind(".ks_", 0) == 0) left.push_back(entry.path().filename());
    return left;
}

// One driver's run on its input, with the output and the progress file it
// names after the output by default (without its extension, then its own).
struct Intermediate_run {
    const char *program;
    std::string input, output, default_log, log_stem;
};

// haldrin on the document, sorbeth on the database, both onto outputs
// named stem.
std::vector<Intermediate_run> intermediate_runs(const Scratch_dir &dir, const std::string &document,
                                                const std::string &database, const std::string &stem)
{
    return {{"haldrin", document, dir.file(stem + ".sea"), dir.file(stem + ".progyv.log"), dir.file(stem + ".progyv_")},
            {"sorbeth", database, dir.file(stem + ".CATPart"), dir.file(stem + ".progvy.log"),
             dir.file(stem + ".progvy_")}};
}

// What every run here shares: TEMP in the folder, no progress-name
// variables.
struct Intermediate_env {
    Scratch_dir dir;
    Scratch_run_env run_env;
    explicit Intermediate_env(const std::string &name) : dir(name), run_env(dir) {}
};

}  // namespace

TEST(Catia5Files, FilesAtTheIntermediateNamesStayAsTheyWere)
{
    Intermediate_env env("c5_files_precious");
    const Scratch_dir &dir = env.dir;
    const std::string document = intermediate_document(dir, 3), database = intermediate_database(dir, 3);
    struct Case {
        const char *program;
        std::vector<std::string> words;
        std::vector<std::string> precious;   // the names the drivers once wrote and removed
    };
    const Case cases[] = {
        {"haldrin", {"-i", document, "-o", dir.file("out.sea"), "-l", dir.file("h.log")},
         {dir.file("out.sea.gco"), dir.file("h.log.av")}},
        {"haldrin", {"-i", document, "-o", dir.file("dflt.sea")}, {dir.file("dflt.sea.gco"), dir.file("dflt.progyv.log.av")}},
        {"sorbeth", {"-i", database, "-o", dir.file("out.CATPart"), "-l", dir.file("s.log")},
         {dir.file("out.CATPart.gco"), dir.file("s.log.va")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[3]);
        for (const std::string &name : c.precious) write_file(name, PRECIOUS);
        const Program_run run = run_program(c.program, c.words, dir);
        EXPECT_EQ(run.exit_code, 0) << run.out;
        EXPECT_TRUE(plat_path_exists(c.words[3].c_str()));
        for (const std::string &name : c.precious) EXPECT_EQ(read_file(name), PRECIOUS) << name;
        EXPECT_TRUE(intermediate_leftovers(dir).empty());
    }
}

TEST(Catia5Files, OutputAndProgressNamesUpToTheSystemsLimitWork)
{
    Intermediate_env env("c5_files_long");
    const Scratch_dir &dir = env.dir;
    const std::string document = intermediate_document(dir, 3), database = intermediate_database(dir, 3);
    const std::string long_log = dir.file(std::string(251, 'p') + ".log");
    struct Case {
        const char *program;
        std::string output, log;
    };
    const Case cases[] = {
        {"haldrin", dir.file(std::string(251, 'h') + ".sea"), dir.file("h.log")},
        {"haldrin", dir.file("h2.sea"), long_log},
        {"sorbeth", dir.file(std::string(247, 's') + ".CATPart"), dir.file("s.log")},
        {"sorbeth", dir.file("s2.CATPart"), long_log},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output.size());
        const std::string &input = std::string(c.program) == "haldrin" ? document : database;
        const Program_run run = run_program(c.program, {"-i", input, "-o", c.output, "-l", c.log}, dir);
        EXPECT_EQ(run.exit_code, 0) << run.out << read_file(c.log);
        EXPECT_TRUE(plat_path_exists(c.output.c_str()));
        EXPECT_TRUE(intermediate_leftovers(dir).empty());
    }
}

TEST(Catia5Files, OutputTakenDuringTheRunIsLeftAsItWas)
{
    Intermediate_env env("c5_files_taken");
    const Scratch_dir &dir = env.dir;
    const std::string document = intermediate_document(dir, 3000), database = intermediate_database(dir, 3000);
    // A long name too: the writer's line that names it is longer than a
    // line piece of its log.
    for (const std::string &stem : {std::string("x"), std::string(230, 't')})
    for (const Intermediate_run &c : intermediate_runs(dir, document, database, stem)) {
        SCOPED_TRACE(c.program);
        SCOPED_TRACE(stem.size());
        bool raced = false;
        const Program_run run =
            run_with_output_taken(c.program, {"-i", c.input, "-o", c.output, "-l", dir.file("p.log")}, dir, c.output, &raced);
        ASSERT_TRUE(raced);
        EXPECT_EQ(run.exit_code, 24) << run.out << read_file(dir.file("p.log"));
        EXPECT_TRUE(contains(run.out, "Output file " + c.output + " exists already.\n")) << run.out;
        EXPECT_EQ(read_file(c.output), "someone else's file");
        EXPECT_TRUE(intermediate_leftovers(dir).empty());
    }
}

// The progress file named after the output is the one every run on that
// output would write: a run holds it locked, and a run that finds it held
// writes a file of its own beside it.
TEST(Catia5Files, ProgressFileHeldByAnotherRunOnTheOutputIsLeftAlone)
{
    Intermediate_env env("c5_files_lock");
    const Scratch_dir &dir = env.dir;
    const std::string document = intermediate_document(dir, 3), database = intermediate_database(dir, 3);
    for (const Intermediate_run &c : intermediate_runs(dir, document, database, "x")) {
        SCOPED_TRACE(c.program);
        int status = 0;
        FILE *held = plat_fopen_log(c.default_log.c_str(), 0, 1, &status);
        ASSERT_NE(held, nullptr);
        std::fputs("the other run's log\n", held);
        std::fflush(held);
        const int pid = start_program(c.program, {"-i", c.input, "-o", c.output}, dir);
        const Program_run run = finish_program(pid, dir);
        std::fclose(held);
        EXPECT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(read_file(c.default_log), "the other run's log\n");
        const std::string own = c.log_stem + std::to_string(pid) + ".log";
        EXPECT_TRUE(contains(run.out, own)) << run.out;
        EXPECT_TRUE(contains(read_file(own), "Quorvanta Version")) << read_file(own);
    }
}
