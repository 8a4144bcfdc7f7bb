// A test fixture for the progress-file writers: it starts each test from the
// runtime's reset (options, switches, path, open file, identity), with
// morvelt's program code and switches and a scratch directory, and resets
// again afterwards so that tests do not leak into each other.
#pragma once

#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/program_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class Progress_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the switches to morvelt's defaults (header, footer, list_ents,
    // errors, warnings, info, options and screen_print on), text form.
    static void set_default_switches();
    // The start of another run within the test, as SetUp made the first:
    // the reset (which reads the environment), the hook tables, morvelt's
    // program code and switches. A variable a test sets counts from the
    // next start on, as it would for a program.
    static void start_next_run();
    // Points the progress path at name in the scratch directory and opens it
    // (XML form when xml is set), closing a file opened before; fails the
    // test when it cannot be opened.
    void open_progress(const std::string &name, bool xml);
    // Everything written to the open progress file so far.
    std::string progress_text() const;
    std::string scratch_file(const std::string &name) const { return scratch->file(name); }

private:
    std::unique_ptr<Scratch_dir> scratch;
};

// Sets (value not null) or removes an environment variable for the life of
// the object and restores the earlier value afterwards.
// Fixes the platform's local time (for date stamps) at the given moment;
// plat_fix_local_time(-1) gives the clock back.
void fix_local_time(int year, int month, int day, int hour, int minute, int second);

struct Scoped_env {
    std::string name;
    bool was_set = false;
    std::string old_value;
    Scoped_env(const char *name, const char *value);
    ~Scoped_env();
};

// What a whole-program run in a scratch folder starts from: TEMP in the
// folder, no progress-name variables.
struct Scratch_run_env {
    Scoped_env temp;
    Scoped_env prog_file{"KSC_PROG_FILE", nullptr};
    Scoped_env prog_ext{"KSC_PROG_EXT", nullptr};
    explicit Scratch_run_env(const Scratch_dir &dir) : temp("TEMP", dir.path.c_str()) {}
};

// Checks that what observe sees of the variable is taken at the start of a
// run (reset_run_state): setting it in mid-run changes nothing until the
// next run, which sees its effect (a test failure when it has none), and
// removing it in mid-run changes nothing until the run after. The variable
// should be unset when this is called; runs are started and left to the
// caller as reset.
void expect_taken_at_run_start(const char *name, const char *value, const std::function<std::string()> &observe);

// Runs f with the standard output captured and returns what it wrote.
template <typename F> std::string capture_stdout(F f)
{
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

template <typename F> std::string capture_stderr(F f)
{
    ::testing::internal::CaptureStderr();
    f();
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}
