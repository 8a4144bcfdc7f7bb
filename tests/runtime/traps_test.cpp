// The signal traps: recovery to the innermost save point, nesting, and the
// end of the process when no recovery point is set.
#include "runtime/traps.h"

#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

// Leaves no frame behind and the screen on, whatever a test did.
class Signal_traps : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        while (signal_recovery_depth() > 0) pop_signal_recovery();
    }
    void TearDown() override
    {
        while (signal_recovery_depth() > 0) pop_signal_recovery();
        Progress_fixture::TearDown();
    }
};

// One guarded piece of work that raises sig; returns what the save point gave.
int guarded_raise(int sig)
{
    if (push_signal_recovery() != 0) return -1;
    int caught = plat_sigsetjmp(*signal_recovery_context());
    if (caught != 0) return caught;
    std::raise(sig);
    pop_signal_recovery();
    return 0;
}

} // namespace

TEST_F(Signal_traps, FaultInsideAGuardReturnsTheSignalAndDropsTheFrame)
{
    const int signals[] = {SIGSEGV, SIGFPE, SIGILL};
    for (int sig : signals) {
        EXPECT_EQ(guarded_raise(sig), sig);
        EXPECT_EQ(signal_recovery_depth(), 0);
        EXPECT_EQ(last_trapped_signal(), sig);
    }
    // The trap stays in force for the next guard.
    EXPECT_EQ(guarded_raise(SIGSEGV), SIGSEGV);
}

TEST_F(Signal_traps, InnerFaultReturnsToTheInnerGuardAndLeavesTheOuter)
{
    volatile int outer_caught = -1;
    volatile int inner_caught = -1;
    volatile int depth_after_inner = -1;
    ASSERT_EQ(push_signal_recovery(), 0);
    int caught = plat_sigsetjmp(*signal_recovery_context());
    if (caught == 0) {
        ASSERT_EQ(push_signal_recovery(), 0);
        int inner = plat_sigsetjmp(*signal_recovery_context());
        if (inner == 0) std::raise(SIGSEGV);
        inner_caught = inner;
        depth_after_inner = signal_recovery_depth();
        std::raise(SIGFPE);  // now caught by the outer guard
        outer_caught = 0;    // not reached
    } else {
        outer_caught = caught;
    }
    EXPECT_EQ(inner_caught, SIGSEGV);
    EXPECT_EQ(depth_after_inner, 1);
    EXPECT_EQ(outer_caught, SIGFPE);
    EXPECT_EQ(signal_recovery_depth(), 0);
}

TEST_F(Signal_traps, NormalPathPopsItsFrameAndPopWithoutPushIsHarmless)
{
    pop_signal_recovery();
    EXPECT_EQ(signal_recovery_depth(), 0);
    ASSERT_EQ(push_signal_recovery(), 0);
    ASSERT_EQ(push_signal_recovery(), 0);
    EXPECT_EQ(signal_recovery_depth(), 2);
    pop_signal_recovery();
    pop_signal_recovery();
    EXPECT_EQ(signal_recovery_depth(), 0);
    EXPECT_EQ(signal_recovery_context(), nullptr);
}

namespace {

// Runs the death-test child with its standard output sent to path, so that
// the parent can read the raw line the handler wrote.
void raise_with_stdout_to(const std::string &path, int sig)
{
    if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(3);
    install_signal_traps();
    std::raise(sig);
}

} // namespace

TEST_F(Signal_traps, FaultWithoutGuardEndsTheRunWithTheTerminatingLine)
{
    struct Case { int sig; const char *line; };
    const Case cases[] = {
        {SIGSEGV, "Program terminating  due to segmentation violation\n\n"},
        {SIGFPE, "Program terminating  due to too many floating point errors\n\n"},
        {SIGILL, "Program terminating  due to too many illegal instructions\n\n"},
        {SIGINT, "Program terminating due to user interrupt\n"},
    };
    // The process status keeps the low byte of the exit code -999.
    const int status = SIGNAL_TRAP_EXIT_CODE & 0xFF;
    for (const Case &c : cases) {
        const std::string path = scratch_file("screen" + std::to_string(c.sig));
        EXPECT_EXIT(raise_with_stdout_to(path, c.sig), ::testing::ExitedWithCode(status), "");
        EXPECT_EQ(read_file(path), c.line) << c.sig;
    }
}

TEST_F(Signal_traps, FaultWithoutGuardAndScreenOffStillEnds)
{
    gco_progress_globals.screen_print = 0;
    const std::string path = scratch_file("quiet");
    EXPECT_EXIT(raise_with_stdout_to(path, SIGSEGV), ::testing::ExitedWithCode(SIGNAL_TRAP_EXIT_CODE & 0xFF), "");
    EXPECT_EQ(read_file(path), "");
}
