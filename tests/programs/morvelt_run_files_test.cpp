// The files around a morvelt run: the progress file is never the input or
// the output and never anything but a regular file, concurrent runs never
// share a default log, the output appears whole under its name or not at
// all (never over a file that took the name meanwhile), and an interrupt
// leaves no output and no temporary file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"   // Scoped_env
#include "tests/support/test_values.h"

namespace {

constexpr char HEADER[] = "* CATIA - RERERE Quorvanta Version 27.0.001";
constexpr char FOOTER[] = "* RERERE file successfully created";

Cat_model_image points_model(int count)
{
    std::vector<Cat_wire_element> points;
    for (int k = 0; k < count; ++k) {
        Cat_wire_element e;
        e.xyz = {double(k), double(k % 100), 1.0};
        points.push_back(e);
    }
    return cat_wire_model("KS POINTS", points);
}

std::string write_points_model(const Scratch_dir &dir, const std::string &name, int count)
{
    const std::string path = dir.file(name);
    cat_write_bytes(path, cat_model_file_bytes({points_model(count)}));
    return path;
}

// The temporary files a run leaves in dir (its own names start with ".ks_").
std::vector<std::string> temporary_files(const Scratch_dir &dir)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".ks_", 0) == 0 || contains(name, ".tmp")) found.push_back(name);
    }
    return found;
}

// Waits until the run has begun its save (its temporary output exists);
// false when it ended first or 60 seconds passed.
bool wait_for_save(const Scratch_dir &dir, const std::string &output)
{
    for (int k = 0; k < 60000; ++k) {
        if (!temporary_files(dir).empty()) return true;
        if (plat_path_exists(output.c_str())) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}


}  // namespace

TEST(MorveltRunFiles, ProgressFileThatIsTheInputOrOutputIsAUsageError)
{
    Scratch_dir dir("morvelt_progress_alias");
    const std::string model = write_points_model(dir, "in.model", 3);
    const std::string original = read_file(model);
    std::filesystem::create_hard_link(model, dir.file("alias.model"));
    const std::string output = dir.file("x.sea");
    struct Case { std::string progress; };
    const Case cases[] = {
        {model},
        {dir.path + "/./in.model"},   // the input by another spelling
        {dir.file("alias.model")},    // the input's inode under another name
        {output},
        {dir.path + "/../" + std::filesystem::path(dir.path).filename().string() + "/x.sea"},
    };
    for (const Case &c : cases) {
        Program_run run = run_program("morvelt", {"-i", model, "-o", output, "-l", c.progress}, dir);
        EXPECT_EQ(run.exit_code, 10) << c.progress << run.out;
        EXPECT_TRUE(contains(run.err, "Progress file must not be the input or the output file.\n")) << run.err;
        EXPECT_EQ(read_file(model), original) << c.progress;
        EXPECT_FALSE(plat_path_exists(output.c_str())) << c.progress;
    }
}

TEST(MorveltRunFiles, ProgressFileMustBeARegularFileAndNeverBlocks)
{
    Scratch_dir dir("morvelt_progress_kind");
    const std::string model = write_points_model(dir, "in.model", 3);
    ASSERT_EQ(mkfifo(dir.file("p.log").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("d.log"));
    for (const std::string &log : {dir.file("p.log"), dir.file("d.log"), std::string("/dev/null")}) {
        const auto start = std::chrono::steady_clock::now();
        Program_run run = run_program("morvelt", {"-i", model, "-o", dir.file("x.sea"), "-l", log}, dir);
        EXPECT_EQ(run.exit_code, 20) << log << run.out;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << log;
        EXPECT_FALSE(plat_path_exists(dir.file("x.sea").c_str()));
    }
}

TEST(MorveltRunFiles, DefaultProgressFileHeldByAnotherRunIsLeftAlone)
{
    Scratch_dir dir("morvelt_progress_lock");
    Scoped_env temp("KSC_TEMP_DIR", dir.path.c_str());
    Scoped_env named("KSC_PROG_FILE", nullptr);
    const std::string model = write_points_model(dir, "in.model", 3);
    const std::string shared = dir.file("kscprogress1v.log");

    // Another run holds the default log.
    int status = 0;
    FILE *held = plat_fopen_log(shared.c_str(), 0, 1, &status);
    ASSERT_NE(held, nullptr);
    std::fputs("the other run's log\n", held);
    std::fflush(held);
    const int pid = start_program("morvelt", {"-i", model, "-o", dir.file("x.sea")}, dir);
    Program_run run = finish_program(pid, dir);
    std::fclose(held);

    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(read_file(shared), "the other run's log\n");
    const std::string own = dir.file("kscprogress1v_" + std::to_string(pid) + ".log");
    EXPECT_TRUE(contains(run.out, own)) << run.out;
    const std::string log = read_file(own);
    EXPECT_EQ(count_of(log, HEADER), 1) << log;
    EXPECT_EQ(count_of(log, FOOTER), 1) << log;
}

// With no temporary folder named, the default log lies in the system's
// one, where every user may put a file under its name: a link planted
// there, a second name of another file, or a file of another user is
// never written through; the run ends with the progress-file code and says
// why.
TEST(MorveltRunFiles, DefaultProgressFileInTheSharedFolderIsNeverWrittenThrough)
{
    Scratch_dir dir("morvelt_progress_planted");
    Scoped_env ksc_temp("KSC_TEMP_DIR", nullptr);
    Scoped_env temp("TEMP", nullptr);
    Scoped_env tmp("TMP", nullptr);
    Scoped_env system_temp("TMPDIR", dir.path.c_str());
    Scoped_env named("KSC_PROG_FILE", nullptr);
    const std::string model = write_points_model(dir, "in.model", 3);
    const std::string shared = dir.file("kscprogress1v.log"), victim = dir.file("victim");
    struct Case {
        const char *planted;
        const char *reason;
    };
    std::vector<Case> cases = {{"symbolic link", "it is a symbolic link"}, {"hard link", "another name links to it"}};
    // Only the superuser can give a file to another user.
    if (geteuid() == 0) cases.push_back({"another user's file", "it belongs to another user"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.planted);
        std::filesystem::remove(shared);
        write_file(victim, "keep me\n");
        const std::string kind = c.planted;
        if (kind == "symbolic link") std::filesystem::create_symlink(victim, shared);
        if (kind == "hard link") std::filesystem::create_hard_link(victim, shared);
        if (kind == "another user's file") {
            std::filesystem::rename(victim, shared);
            ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
        }
        Program_run run = run_program("morvelt", {"-i", model, "-o", dir.file("x.sea")}, dir);
        EXPECT_EQ(run.exit_code, 20) << run.out;
        EXPECT_TRUE(contains(run.err, "Progress file " + shared + " cannot be opened: " + c.reason + "\n")) << run.err;
        EXPECT_EQ(read_file(kind == "another user's file" ? shared : victim), "keep me\n");
        EXPECT_FALSE(plat_path_exists(dir.file("x.sea").c_str()));
    }
}

TEST(MorveltRunFiles, RunsStartedTogetherKeepTheirLogsApart)
{
    Scratch_dir dir("morvelt_progress_pair");
    Scoped_env temp("KSC_TEMP_DIR", dir.path.c_str());
    Scoped_env named("KSC_PROG_FILE", nullptr);
    const std::string model = write_points_model(dir, "in.model", 4000);
    Scratch_dir second_dir("morvelt_progress_pair_b");   // its own screen files
    // Each run writes a whole log of its own: the one that finds the default
    // held writes the file named after its process. Under load the second
    // run can start only once the first has ended (one log, rightly): such
    // a pair is started again; runs that share a log never give two.
    std::vector<std::string> logs;
    for (int attempt = 0; attempt < 5 && logs.size() != 2; ++attempt) {
        for (const auto &entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind("kscprogress1v", 0) == 0) std::filesystem::remove(entry.path());
        std::filesystem::remove(dir.file("a.sea"));
        std::filesystem::remove(dir.file("b.sea"));
        const int first = start_program("morvelt", {"-i", model, "-o", dir.file("a.sea")}, dir);
        const int second = start_program("morvelt", {"-i", model, "-o", dir.file("b.sea")}, second_dir);
        EXPECT_EQ(finish_program(first, dir).exit_code, 0);
        EXPECT_EQ(finish_program(second, second_dir).exit_code, 0);
        logs.clear();
        for (const auto &entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path().filename().string().rfind("kscprogress1v", 0) == 0) logs.push_back(entry.path());
    }
    ASSERT_EQ(logs.size(), 2u);
    for (const std::string &path : logs) {
        const std::string log = read_file(path);
        EXPECT_EQ(count_of(log, HEADER), 1) << path;
        EXPECT_EQ(count_of(log, FOOTER), 1) << path;
        EXPECT_EQ(count_of(log, "List of gco entities"), 1) << path;
    }
}

TEST(MorveltRunFiles, LongOutputNameIsSaved)
{
    Scratch_dir dir("morvelt_long_name");
    const std::string model = write_points_model(dir, "in.model", 3);
    const std::string output = dir.file(std::string(246, 'n') + ".sea");   // 250 bytes
    Program_run run = run_program("morvelt", {"-i", model, "-o", output, "-l", dir.file("p.log")}, dir);
    EXPECT_EQ(run.exit_code, 0) << run.out << read_file(dir.file("p.log"));
    EXPECT_TRUE(plat_is_regular_file(output.c_str()));
    EXPECT_TRUE(temporary_files(dir).empty());
}

TEST(MorveltRunFiles, OutputTakenDuringTheRunIsLeftAsItWas)
{
    Scratch_dir dir("morvelt_output_taken");
    const std::string model = write_points_model(dir, "in.model", 50000);
    const std::string output = dir.file("x.sea");
    const std::string log = dir.file("p.log");
    bool raced = false;
    Program_run run = run_with_output_taken("morvelt", {"-i", model, "-o", output, "-l", log}, dir, output, &raced);
    ASSERT_TRUE(raced);
    EXPECT_EQ(run.exit_code, 24) << run.out;
    EXPECT_TRUE(contains(run.out, "Output file exists already.\n")) << run.out;
    EXPECT_TRUE(contains(read_file(log), "Output file exists already.\n"));
    EXPECT_EQ(read_file(output), "someone else's file");
    EXPECT_TRUE(temporary_files(dir).empty());
}

TEST(MorveltRunFiles, InterruptDuringTheSaveLeavesNoFile)
{
    Scratch_dir dir("morvelt_interrupt");
    const std::string model = write_points_model(dir, "in.model", 50000);
    const std::string output = dir.file("x.sea");
    const std::string log = dir.file("p.log");
    struct Case { int sig; bool bar; const char *line; };
    const Case cases[] = {
        {SIGINT, false, "Program terminating due to user interrupt\n"},
        {SIGTERM, true, "Program terminating  due to unknown error (signal 15)\n"},
        {SIGHUP, false, "Program terminating  due to unknown error (signal 1)\n"},
    };
    for (const Case &c : cases) {
        bool interrupted = false;
        // Under load the signal can miss the save window either way (the run
        // ends first, or the file is already in place); only a signal that
        // lands inside it says anything, so such runs are tried again.
        for (int attempt = 0; attempt < 8 && !interrupted; ++attempt) {
            std::filesystem::remove(output);
            for (const std::string &left : temporary_files(dir)) std::filesystem::remove(dir.file(left));
            std::vector<std::string> args = {"-i", model, "-o", output, "-l", log};
            if (c.bar) args.push_back("progress_bar");
            const int pid = start_program("morvelt", args, dir);
            interrupted = wait_for_save(dir, output) && plat_signal_process(pid, c.sig) == 0;
            Program_run run = finish_program(pid, dir);
            if (!interrupted || run.exit_code == 0 || plat_path_exists(output.c_str())) {
                interrupted = false;
                continue;
            }
            EXPECT_EQ(run.exit_code, 25) << c.sig;
            EXPECT_TRUE(contains(read_file(log), c.line)) << c.sig << read_file(log);
            EXPECT_TRUE(contains(run.err, c.line)) << c.sig << run.err;
            if (c.bar) {
                const std::string end = "KS_Translation_End: -999\n";
                ASSERT_GE(run.err.size(), end.size());
                EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
            }
        }
        ASSERT_TRUE(interrupted) << c.sig;
        EXPECT_FALSE(plat_path_exists(output.c_str())) << c.sig;
        for (const std::string &left : temporary_files(dir)) ADD_FAILURE() << c.sig << " left " << left;
    }
}
