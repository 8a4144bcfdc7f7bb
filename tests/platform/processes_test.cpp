// The process runner: argument vectors with no shell, redirected output, an
// environment of the caller's making, the reasons a start fails, waits with
// a limit and polls, and the end of a run's whole process group.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "tests/support/program_runner.h"

TEST(ProcessRunner, StartsFromWordsWithTheGivenEnvironmentAndOutput)
{
    Scratch_dir dir("runner_words");
    const std::string out = dir.file("out.txt");
    // A word that a shell would take for two commands is one argument.
    const char *argv[] = {"/bin/echo", "a;b", "$HOME", "|", nullptr};
    const char *envp[] = {"ONLY=this", nullptr};
    const Plat_run_command run_command{argv, out.c_str(), nullptr, envp, 1};
    int failure = -1;
    const int pid = plat_spawn(&run_command, &failure);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(failure, PLAT_START_OK);
    int code = -1;
    EXPECT_EQ(plat_wait_process_for(pid, 10000, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(out), "a;b $HOME |\n");

    const char *env_argv[] = {"/usr/bin/env", nullptr};
    const Plat_run_command env_command{env_argv, out.c_str(), nullptr, envp, 0};
    ASSERT_EQ(plat_wait_process_for(plat_spawn(&env_command, nullptr), -1, &code), 0);
    EXPECT_EQ(read_file(out), "ONLY=this\n");
}

TEST(ProcessRunner, FailedStartsGiveTheirReason)
{
    Scratch_dir dir("runner_failures");
    const std::string text = dir.file("not_a_program");
    write_file(text, "just text\n");
    chmod(text.c_str(), 0755);
    struct Case {
        std::string program;
        int failure;
    } cases[] = {{dir.file("missing"), PLAT_START_NOT_FOUND}, {text, PLAT_START_NOT_EXECUTABLE}};
    for (const Case &c : cases) {
        const char *argv[] = {c.program.c_str(), nullptr};
        const Plat_run_command run_command{argv, nullptr, nullptr, nullptr, 1};
        int failure = PLAT_START_OK;
        EXPECT_EQ(plat_spawn(&run_command, &failure), -1) << c.program;
        EXPECT_EQ(failure, c.failure) << c.program;
    }
}

TEST(ProcessRunner, RunsPastTheirTimeEndWithWhatTheyStarted)
{
    Scratch_dir dir("runner_group");
    const std::string child = dir.file("child.pid");
    // The run starts a child of its own and waits for it.
    const std::string script = "sleep 30 & echo $! > " + child + "; wait";
    const char *argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    const Plat_run_command run_command{argv, nullptr, nullptr, nullptr, 1};
    const int pid = plat_spawn(&run_command, nullptr);
    ASSERT_GT(pid, 0);
    int code = 0;
    EXPECT_EQ(plat_wait_process_for(pid, 0, &code), 1);     // a poll
    EXPECT_EQ(plat_wait_process_for(pid, 300, &code), 1);   // a wait with a limit
    while (read_file(child).empty()) plat_sleep_ms(10);
    const int grandchild = std::atoi(read_file(child).c_str());
    ASSERT_GT(grandchild, 0);
    plat_end_process_group(pid, 500);
    EXPECT_EQ(plat_wait_process_for(pid, 0, &code), -1);     // reaped
    // The grandchild was ended with the group (it may linger as a zombie of
    // init for a moment).
    for (int k = 0; k < 100 && plat_signal_process(grandchild, 0) == 0; ++k) plat_sleep_ms(20);
    EXPECT_NE(plat_signal_process(grandchild, 0), 0);
}

// The usage of waited-for children only grows, and a child that fills a few
// megabytes of fresh memory shows in its page faults and processor time.
TEST(ProcessUsage, ChildrenUsageGrowsByWhatAChildUsed)
{
    const long faults_before = plat_children_minor_faults();
    const double cpu_before = plat_children_cpu_seconds();
    const double system_before = plat_children_system_seconds();
    const long peak_before = plat_children_peak_memory_kb();
    ASSERT_GE(faults_before, 0);
    ASSERT_GE(cpu_before, 0.0);
    ASSERT_GE(system_before, 0.0);
    const char *argv[] = {"/bin/dd", "if=/dev/zero", "of=/dev/null", "bs=8M", "count=4", nullptr};
    int exit_code = -1;
    ASSERT_EQ(plat_run_process(argv, "/dev/null", "/dev/null", &exit_code), 0);
    ASSERT_EQ(exit_code, 0);
    EXPECT_GT(plat_children_minor_faults(), faults_before);
    EXPECT_GE(plat_children_cpu_seconds(), cpu_before);
    EXPECT_GE(plat_children_system_seconds(), system_before);
    EXPECT_LE(plat_children_system_seconds(), plat_children_cpu_seconds());
    EXPECT_GE(plat_children_peak_memory_kb(), peak_before);
    EXPECT_GE(plat_children_peak_memory_kb(), 8 * 1024);
}

// One run's own peak, apart from the larger runs before it.
TEST(ProcessUsage, LastChildPeakIsThatChildsOwn)
{
    const char *large[] = {"/bin/dd", "if=/dev/zero", "of=/dev/null", "bs=256M", "count=1", nullptr};
    const char *small[] = {"/bin/true", nullptr};
    int exit_code = -1;
    ASSERT_EQ(plat_run_process(large, "/dev/null", "/dev/null", &exit_code), 0);
    ASSERT_EQ(exit_code, 0);
    EXPECT_GE(plat_last_child_peak_memory_kb(), 256 * 1024);
    ASSERT_EQ(plat_run_process(small, "/dev/null", "/dev/null", &exit_code), 0);
    EXPECT_GT(plat_last_child_peak_memory_kb(), 0);
    EXPECT_LT(plat_last_child_peak_memory_kb(), 256 * 1024);
    EXPECT_GE(plat_children_peak_memory_kb(), 256 * 1024);
}

// A run's own children may need a moment to clean up on the SIGTERM: the
// group is killed only once its grace has passed, not as soon as the
// leader is gone.
TEST(ProcessRunner, AnEndedGroupKeepsItsGraceUntilTheLastOfItIsDone)
{
    Scratch_dir dir("runner_grace");
    const std::string ready = dir.file("ready"), done = dir.file("done");
    const std::string script = "( trap 'sleep 0.3; echo done > " + done + "; exit 0' TERM; echo ready > " + ready +
                               "; while :; do sleep 0.05; done ) & wait";
    const char *argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    const Plat_run_command run_command{argv, nullptr, nullptr, nullptr, 1};
    const int pid = plat_spawn(&run_command, nullptr);
    ASSERT_GT(pid, 0);
    for (int k = 0; k < 500 && read_file(ready).empty(); ++k) plat_sleep_ms(10);
    ASSERT_EQ(read_file(ready), "ready\n");
    plat_end_process_group(pid, 5000);
    EXPECT_EQ(read_file(done), "done\n");
}
