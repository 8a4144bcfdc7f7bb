// The signal traps: every trapped signal ends the run with its terminating
// line and the code -999; inside guarded work the fault lines come first,
// on the screen and in the progress file in its form; the run's output
// file is removed.
#include "runtime/traps.h"

#include "platform/platform.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The process status keeps the low byte of the exit code -999.
const int TRAP_STATUS = SIGNAL_TRAP_EXIT_CODE & 0xFF;

class Signal_traps : public Progress_fixture {};

// Runs in the death-test child: standard output goes to path so that the
// parent can read the raw lines the handler wrote.
void raise_with_stdout_to(const std::string &path, int sig, bool guarded)
{
    if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(3);
    install_signal_traps();
    if (guarded) push_signal_guard();
    std::raise(sig);
}

const char FAULT_SCREEN[] =
    " *******************************************\n"
    "*** unknown signal error\n"
    "***  Signal 11 Error Occured - EXITING\n"
    " ******************************************* \n\n";

} // namespace

TEST_F(Signal_traps, EverySignalEndsTheRunWithItsTerminatingLine)
{
    struct Case { int sig; const char *line; };
    const Case cases[] = {
        {SIGSEGV, "Program terminating  due to segmentation violation\n\n"},
        {SIGFPE, "Program terminating  due to too many floating point errors\n\n"},
        {SIGILL, "Program terminating  due to too many illegal instructions\n\n"},
        {SIGBUS, "Program terminating  due to unknown error (signal 7)\n\n"},
        {SIGTERM, "Program terminating  due to unknown error (signal 15)\n\n"},
        {SIGINT, "Program terminating due to user interrupt\n"},
    };
    for (const Case &c : cases) {
        const std::string path = scratch_file("screen" + std::to_string(c.sig));
        EXPECT_EXIT(raise_with_stdout_to(path, c.sig, false), ::testing::ExitedWithCode(TRAP_STATUS), "");
        EXPECT_EQ(read_file(path), c.line) << c.sig;
    }
}

TEST_F(Signal_traps, ScreenOffStillEnds)
{
    gco_progress_globals.screen_print = 0;
    const std::string path = scratch_file("quiet");
    EXPECT_EXIT(raise_with_stdout_to(path, SIGSEGV, false), ::testing::ExitedWithCode(TRAP_STATUS), "");
    EXPECT_EQ(read_file(path), "");
}

TEST_F(Signal_traps, FaultInGuardedWorkWritesItsLinesBeforeTheEnd)
{
    struct Form { bool xml; int errors; int classify; const char *progress; };
    const Form forms[] = {
        {false, 1, 0,
         "earlier\n"
         " ******************************************* \n"
         "*** unknown signal error\n"
         "***  Signal 11 Error Occured - EXITING\n"
         " ******************************************* \n\n"
         "Program terminating  due to segmentation violation\n\n"},
        {false, 0, 0,
         "earlier\n"
         "*** unknown signal error\n"
         "Program terminating  due to segmentation violation\n\n"},
        {false, 1, 1,
         "ERROR: earlier\n"
         "ERROR:  ******************************************* \n"
         "*** unknown signal error\n"
         "ERROR: ***  Signal 11 Error Occured - EXITING\n"
         "ERROR:  ******************************************* \n\n"
         "Program terminating  due to segmentation violation\n\n"},
        {true, 1, 0,
         "<?xml version=\"1.0\" ?>\n<ks_progress>\n"
         "<ks_error> earlier </ks_error>\n"
         "<ks_error>  *******************************************  </ks_error>\n"
         "*** unknown signal error\n"
         "<ks_error> ***  Signal 11 Error Occured - EXITING </ks_error>\n"
         "<ks_error>  *******************************************  </ks_error>\n"
         "Program terminating  due to segmentation violation\n\n"},
    };
    int n = 0;
    for (const Form &f : forms) {
        const std::string name = "guarded" + std::to_string(n++);
        open_progress(name + ".log", f.xml);
        gco_progress_globals.errors = 1;
        gco_progress_globals.classify = f.classify;
        print_progress_error("earlier\n");
        gco_progress_globals.errors = f.errors;
        const std::string screen = scratch_file(name + ".out");
        EXPECT_EXIT(raise_with_stdout_to(screen, SIGSEGV, true), ::testing::ExitedWithCode(TRAP_STATUS), "");
        EXPECT_EQ(read_file(screen), std::string(FAULT_SCREEN) + "Program terminating  due to segmentation violation\n\n")
            << n;
        EXPECT_EQ(read_file(scratch_file(name + ".log")), f.progress) << n;
    }
}

TEST_F(Signal_traps, TheRunsOutputIsRemoved)
{
    for (int sig : {SIGSEGV, SIGTERM, SIGINT}) {
        const std::string output = scratch_file("out" + std::to_string(sig) + ".sea");
        write_file(output, "half written");
        set_signal_output_path(output.c_str());
        EXPECT_EXIT(raise_with_stdout_to(scratch_file("screen"), sig, sig == SIGSEGV),
                    ::testing::ExitedWithCode(TRAP_STATUS), "");
        EXPECT_FALSE(plat_path_exists(output.c_str())) << sig;
    }
    // Without a path nothing is removed.
    const std::string kept = scratch_file("kept.sea");
    write_file(kept, "x");
    set_signal_output_path(nullptr);
    EXPECT_EXIT(raise_with_stdout_to(scratch_file("screen"), SIGSEGV, false), ::testing::ExitedWithCode(TRAP_STATUS),
                "");
    EXPECT_TRUE(plat_path_exists(kept.c_str()));
}

// The handler ends every run the program started in a group of its own
// (and reaps it) and removes the scratch files, a run's temporary output
// and the files the run listed.
TEST_F(Signal_traps, AnInterruptEndsTheStartedRunsAndRemovesTheScratchFiles)
{
    const std::string pid_file = scratch_file("run.pid");
    const std::string temp_made = scratch_file("made.txt");
    const std::string intermediate = scratch_file("model.sea.gco");
    auto start_and_interrupt = [&]() {
        const char *argv[] = {"/bin/sleep", "30", nullptr};
        const Plat_run_command run_command{argv, nullptr, nullptr, nullptr, 1};
        const int pid = plat_spawn(&run_command, nullptr);
        write_file(pid_file, std::to_string(pid));
        char temp[4096];
        if (plat_create_temp_beside(scratch_file("out.sea").c_str(), temp, sizeof temp) != 0) std::_Exit(3);
        write_file(temp_made, temp);
        plat_add_scratch_path(intermediate.c_str(), PLAT_SCRATCH_PENDING);
        write_file(intermediate, "half a viewer file");
        raise_with_stdout_to(scratch_file("screen"), SIGTERM, false);
    };
    EXPECT_EXIT(start_and_interrupt(), ::testing::ExitedWithCode(TRAP_STATUS), "");
    const int pid = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_NE(plat_signal_process(pid, 0), 0) << "the started run outlived the program";
    const std::string temp = read_file(temp_made);
    ASSERT_FALSE(temp.empty());
    EXPECT_FALSE(plat_path_exists(temp.c_str()));
    EXPECT_FALSE(plat_path_exists(intermediate.c_str()));
}

// Once the progress file is closed its descriptor's number may name another
// file; the handler's lines never go there.
TEST_F(Signal_traps, TheLinesNeverReachAFileOpenedUnderTheClosedProgressFilesNumber)
{
    const std::string other = scratch_file("confirm.txt");
    auto close_open_other_and_interrupt = [&]() {
        if (!std::freopen(scratch_file("screen").c_str(), "w", stdout)) std::_Exit(3);
        open_progress("closed.log", false);
        print_progress_error("earlier\n");
        refresh_signal_report();
        std::fclose(progress_file);
        progress_file = nullptr;
        FILE *file = std::fopen(other.c_str(), "w");
        if (!file) std::_Exit(3);
        std::fputs("0,x\n", file);
        std::fflush(file);
        std::raise(SIGTERM);
    };
    EXPECT_EXIT(close_open_other_and_interrupt(), ::testing::ExitedWithCode(TRAP_STATUS), "");
    EXPECT_EQ(read_file(other), "0,x\n");
    // The run was ended after its log was closed, and the log says so.
    const std::string line = "Program terminating  due to unknown error (signal 15)\n\n";
    const std::string log = read_file(scratch_file("closed.log"));
    ASSERT_GE(log.size(), line.size()) << log;
    EXPECT_EQ(log.substr(log.size() - line.size()), line) << log;
}

// The traps are installed by the first push or pop of a recovery frame,
// whichever comes first; a pop without a frame leaves none behind. The
// child runs in a process of its own, with no trap installed yet.
TEST_F(Signal_traps, APopBeforeAnyPushInstallsTheTraps)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto pop_then_fault = [] {
        if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(3);
        pop_signal_recovery();
        std::raise(SIGSEGV);
    };
    // Ended by the trap with its code, not killed by the signal.
    EXPECT_EXIT(pop_then_fault(), ::testing::ExitedWithCode(TRAP_STATUS), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(Signal_traps, GuardsNestAndAPopWithoutPushIsHarmless)
{
    pop_signal_guard();
    EXPECT_EQ(signal_guard_depth(), 0);
    push_signal_guard();
    push_signal_guard();
    EXPECT_EQ(signal_guard_depth(), 2);
    pop_signal_guard();
    pop_signal_guard();
    EXPECT_EQ(signal_guard_depth(), 0);
}
