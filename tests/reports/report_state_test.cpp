// The reports keep nothing from one run to the next: what a run announces
// once it announces again in the next run, and the environment is read at
// the start of each run, not in the middle of one.
#include "reports/reports.h"
#include "gco/gco.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/support/block_builder.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class Report_runs : public Progress_fixture {
protected:
    // The start of a run as a program makes it, with its progress file.
    void start_run(const std::string &progress)
    {
        reset_run_state();
        std::snprintf(program_code, sizeof program_code, "%s", "2700011vr0");
        set_default_switches();
        open_progress(progress, false);
    }
};

TEST_F(Report_runs, ColourChangeIsAnnouncedOnceInEachRun)
{
    std::string texts[2];
    for (int run = 0; run < 2; ++run) {
        start_run("run" + std::to_string(run) + ".log");
        translator_options.entity_colour[0] = 0;
        translator_options.entity_colour[1] = 1;
        translator_options.entity_colour[2] = 255;
        Test_block b;
        const int p = add_point(b, 0, 0, 0);
        add_colour_attribute(b.data(), p, 7, 0x123456);
        apply_entity_colour(b.data(), p);
        apply_entity_colour(b.data(), p);
        texts[run] = progress_text();
    }
    EXPECT_NE(texts[0].find("INFO : colour change [0 1 255] applied to entities\n"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], texts[0]);
}

TEST_F(Report_runs, EnvironmentIsReadAtTheStartOfEachRun)
{
    struct Case {
        const char *at_start;
        const char *later;
        int level;
    } cases[] = {{"1", "", 1}, {"", "7", 2}, {nullptr, "3", 0}, {"12", nullptr, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at_start ? c.at_start : "unset");
        Scoped_env start("LIST_ENTITIES", c.at_start);
        start_run("levels.log");
        EXPECT_EQ(get_listing_level(), c.level);
        Scoped_env later("LIST_ENTITIES", c.later);
        EXPECT_EQ(get_listing_level(), c.level);  // a change within the run is not seen
    }
}

TEST_F(Report_runs, FeatureAuditNameComesFromTheStartOfTheRun)
{
    const std::string named = scratch_file("audit.txt");
    {
        Scoped_env env("KS_FEATURE_AUDIT_FILE", named.c_str());
        start_run("audit.log");
    }
    ASSERT_EQ(open_feature_audit_file(), 0);
    ASSERT_NE(feature_audit_file, nullptr);
    // The next run closes the stream of this one and, with the variable
    // gone, opens none.
    Scoped_env gone("KS_FEATURE_AUDIT_FILE", nullptr);
    start_run("next.log");
    EXPECT_EQ(feature_audit_file, nullptr);
    EXPECT_EQ(open_feature_audit_file(), 0);
    EXPECT_EQ(feature_audit_file, nullptr);
}

}  // namespace
