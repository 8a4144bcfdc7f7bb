// The platform's values of a run go back to their start values at the
// start of the next run, the environment is read once at that start, and
// what is open in the process (the scratch list) outlives the reset.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

TEST(PlatformState, ResetGivesBackTheClockAndReadsTheEnvironmentOnce)
{
    const std::string before = plat_temp_dir();
    plat_fix_local_time(86400LL * 365);
    struct tm t {};
    plat_local_time_fields(&t);
    EXPECT_EQ(t.tm_year, 71);

    // Changed behind the platform's back: this run goes on with the value
    // read at its start, the next run takes the new one.
    ASSERT_EQ(setenv("KSC_TEMP_DIR", "/run/elsewhere", 1), 0);
    EXPECT_EQ(std::string(plat_temp_dir()), before);
    reset_platform_state();
    EXPECT_EQ(std::string(plat_temp_dir()), "/run/elsewhere");
    plat_local_time_fields(&t);
    EXPECT_GE(t.tm_year, 125);

    // A change through the platform is seen at once.
    plat_setenv("KSC_TEMP_DIR", nullptr);
    EXPECT_EQ(std::string(plat_temp_dir()), before);
}

TEST(PlatformState, ResetKeepsTheScratchFilesOfARunStillOpen)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ks_platform_state_" + std::to_string(plat_getpid()));
    std::filesystem::create_directories(dir);
    char temp[4096];
    ASSERT_EQ(plat_create_temp_beside((dir / "out.model").c_str(), temp, sizeof temp), 0);
    ASSERT_TRUE(std::filesystem::exists(temp));
    reset_platform_state();
    // What an interrupt removes now still includes the file.
    plat_remove_scratch_paths_now();
    EXPECT_FALSE(std::filesystem::exists(temp));
    std::filesystem::remove_all(dir);
}
