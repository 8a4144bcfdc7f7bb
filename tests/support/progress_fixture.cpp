/*
 * Gives each test a clean run state and its own scratch directory, and lets it start further runs,
 * open a progress file and read it back. A run start resets first, because the hook tables,
 * program code and switches are set on top of that. The helpers after the fixture change
 * process-wide state: the environment and the local time.
 */
#include "tests/support/progress_fixture.h"

#include "platform/platform.h"
#include "runtime/progress_buffer.h"
#include "runtime/run_state.h"
#include "tests/support/hook_tables.h"

#include <cstdio>
#include <ctime>
#include <cstring>

void Progress_fixture::SetUp()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch = std::make_unique<Scratch_dir>(std::string("progress_") + info->test_suite_name() + "_" + info->name());
    start_next_run();
}

void Progress_fixture::start_next_run()
{
    reset_run_state();
    fill_test_hook_tables();
    std::snprintf(program_code, sizeof program_code, "%s", "2700011vr0");
    set_default_switches();
}

void Progress_fixture::TearDown()
{
    // The reset comes first so that the progress file is let go before its directory is removed.
    reset_run_state();
    scratch.reset();
}

void Progress_fixture::set_default_switches()
{
    // Starting from zero turns off the switches not named here, progress_xml included.
    Gco_progress_globals g{};
    g.header = g.footer = g.list_ents = g.errors = g.warnings = g.info = g.options = g.screen_print = 1;
    gco_progress_globals = g;
}

void Progress_fixture::open_progress(const std::string &name, bool xml)
{
    if (progress_file) std::fclose(progress_file);
    progress_file = nullptr;
    gco_progress_globals.progress_xml = xml ? 1 : 0;
    std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", scratch->file(name).c_str());
    ASSERT_EQ(open_progress_file(), 0);
    ASSERT_NE(progress_file, nullptr);
}

std::string Progress_fixture::progress_text() const
{
    // Text still in the buffer would otherwise be missing from the file.
    flush_progress_buffer();
    return read_file(progress_file_path);
}

Scoped_env::Scoped_env(const char *n, const char *value) : name(n)
{
    const char *old = plat_getenv(n);
    was_set = old != nullptr;
    // Copied before the set below, which may invalidate the pointer.
    if (old) old_value = old;
    plat_setenv(n, value);
}

Scoped_env::~Scoped_env() { plat_setenv(name.c_str(), was_set ? old_value.c_str() : nullptr); }

void expect_taken_at_run_start(const char *name, const char *value, const std::function<std::string()> &observe)
{
    SCOPED_TRACE(name);
    reset_run_state();
    const std::string natural = observe();
    std::string forced;
    {
        Scoped_env set(name, value);
        EXPECT_EQ(observe(), natural);
        reset_run_state();
        forced = observe();
        EXPECT_NE(forced, natural);
    }
    // The variable is restored by now, yet the current run must still show the forced effect.
    EXPECT_EQ(observe(), forced);
    reset_run_state();
    EXPECT_EQ(observe(), natural);
}

void fix_local_time(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    plat_fix_local_time(static_cast<long long>(mktime(&t)));
}
