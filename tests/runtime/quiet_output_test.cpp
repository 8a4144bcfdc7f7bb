// The test binaries' quiet output: what a passing test writes to the
// standard output and error is kept back, what a failing one wrote is shown
// after its failure or as it ends the process, and GoogleTest's own lines
// reach the output as ever.
#include "tests/support/program_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Runs one probe test in a process of its own, so a planted failure or abort ends that process and
// not this test binary. The brief switch drops GoogleTest's lines for passing tests but leaves its
// closing summary.
Program_run run_probe(const std::string &test, const Scratch_dir &dir)
{
    return run_program("tests/quiet_output_probe", {"--gtest_filter=Probe." + test, "--gtest_brief=1"}, dir);
}

TEST(Quiet_output, PassingTestShowsOnlyTheSummary)
{
    Scratch_dir dir("quiet_output_pass");
    const Program_run run = run_probe("Passes", dir);
    EXPECT_EQ(run.exit_code, 0);
    // The probe's lines share the start "by ", so one search covers printf, cerr and descriptor 2.
    EXPECT_EQ(run.out.find("by "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(Quiet_output, FailingTestShowsItsOutputAfterTheFailure)
{
    Scratch_dir dir("quiet_output_fail");
    const Program_run run = run_probe("Fails", dir);
    EXPECT_EQ(run.exit_code, 1);
    const size_t failure = run.out.find("planted failure\n");
    // One unbroken literal: the writes must keep their order across all three routes, include what
    // followed the failure, and stand right before the FAILED line.
    const size_t replay = run.out.find("[  OUTPUT  ] Probe.Fails wrote:\n"
                                       "by printf\nby cerr\nby descriptor 2\nafter the failure\n"
                                       "[  FAILED  ] Probe.Fails");
    EXPECT_NE(failure, std::string::npos) << run.out;
    EXPECT_NE(replay, std::string::npos) << run.out;
    // A missing replay gives npos, the largest size_t, which would pass this comparison; the check
    // before it catches that case.
    EXPECT_LT(failure, replay) << run.out;
    EXPECT_EQ(run.out.find("captured by the test"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(Quiet_output, TestEndingTheProcessShowsItsOutput)
{
    struct Case {
        const char *test;
        int exit_code;
    };
    // Death by a signal is expected as 128 plus its number: with SIGABRT as 6, that is 134.
    for (const Case c : {Case{"Aborts", 128 + SIGABRT}, Case{"Exits", 3}}) {
        Scratch_dir dir("quiet_output_end");
        const Program_run run = run_probe(c.test, dir);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.test;
        EXPECT_NE(run.out.find("[  OUTPUT  ] the running test wrote before the process ended:\n"
                               "by printf\nby cerr\nby descriptor 2\n"),
                  std::string::npos)
            << c.test << ": " << run.out;
    }
}

TEST(Quiet_output, LongOutputOfAnEndedProcessIsShownWhole)
{
    Scratch_dir dir("quiet_output_long");
    const Program_run run = run_probe("AbortsAfterMuchOutput", dir);
    EXPECT_EQ(run.exit_code, 128 + SIGABRT);
    std::string lines;
    for (int k = 0; k < 100; ++k) {
        // Adding 1000 and dropping the first digit pads to three digits: 7 gives 1007, then 007.
        // With 96 x's and the newline a line is 100 bytes, 10,000 in all.
        const std::string number = std::to_string(1000 + k).substr(1);
        lines += number + std::string(96, 'x') + "\n";
    }
    EXPECT_NE(run.out.find("[  OUTPUT  ] the running test wrote before the process ended:\n" + lines), std::string::npos)
        << run.out;
}

}  // namespace
