// A test binary of tests that write to the standard output and error in
// each way the code under test does, then pass, fail or end the process;
// the quiet output's test (tests/runtime/quiet_output_test.cpp) runs it and
// reads what reaches its output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void write_everywhere()
{
    std::printf("by printf\n");
    std::fflush(stdout);
    std::cerr << "by cerr\n";
    const char line[] = "by descriptor 2\n";
    EXPECT_EQ(write(2, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
}

TEST(Probe, Passes) { write_everywhere(); }

TEST(Probe, Fails)
{
    write_everywhere();
    ADD_FAILURE() << "planted failure";
    // A test's own capture sees its own text, inside the quiet output's.
    ::testing::internal::CaptureStdout();
    std::printf("captured by the test\n");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "captured by the test\n");
    std::printf("after the failure\n");
}

// Tests that end the process in the ways a fault under test does.
TEST(Probe, Aborts)
{
    write_everywhere();
    std::abort();
}

TEST(Probe, Exits)
{
    write_everywhere();
    std::exit(3);
}

// More than the replay reads at a time, shown from a signal handler.
TEST(Probe, AbortsAfterMuchOutput)
{
    for (int k = 0; k < 100; ++k) std::printf("%03d%s\n", k, std::string(96, 'x').c_str());
    std::fflush(stdout);
    std::abort();
}

}  // namespace
