// The B-rep layer reads its environment at the start of a run, with the
// meaning each switch has always had, and a change in the middle of a run
// is not seen until the next one.
#include "brep/brep.h"
#include "brep/facet.h"
#include "runtime/run_state.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

namespace {

struct Switches {
    bool validation_off, edge_uv_dump, triangulation_trace;
};

Switches switches_now()
{
    return {solid_validation_switched_off(), edge_uv_debug_dump_wanted(), triangulation_trace_wanted()};
}

TEST(BrepRunState, SwitchesAreReadAtTheStartOfTheRun)
{
    struct Case {
        const char *validate, *fix_solid;
        Switches expected;
    } cases[] = {
        {nullptr, nullptr, {false, false, false}},
        {"OFF", "OFF", {true, false, true}},  // the triangulation trace has no off word
        {"off", "1", {false, true, true}},    // only exactly "OFF" switches validation off
        {"OFF ", "", {false, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.validate ? c.validate : "unset") + "/" + (c.fix_solid ? c.fix_solid : "unset"));
        {
            Scoped_env validate("KSC_VALIDATE", c.validate);
            Scoped_env fix("DEBUG_FIX_SOLID", c.fix_solid);
            reset_run_state();
        }
        Scoped_env validate("KSC_VALIDATE", c.validate ? nullptr : "OFF");
        Scoped_env fix("DEBUG_FIX_SOLID", c.fix_solid ? nullptr : "1");
        const Switches s = switches_now();
        EXPECT_EQ(s.validation_off, c.expected.validation_off);
        EXPECT_EQ(s.edge_uv_dump, c.expected.edge_uv_dump);
        EXPECT_EQ(s.triangulation_trace, c.expected.triangulation_trace);
    }
    reset_run_state();
}

TEST(BrepRunState, FacettingSettingsOfARunAreGoneAtTheNext)
{
    reset_run_state();
    const double start = current_facet_tolerance();
    facet_tolerance = 0.5;
    facet_debug_switch = 1;
    facet_span_switch = 1;
    EXPECT_EQ(current_facet_tolerance(), 0.5);
    reset_run_state();
    EXPECT_EQ(current_facet_tolerance(), start);
    EXPECT_EQ(facet_debug_switch, 0);
    EXPECT_EQ(facet_span_switch, 0);
}

}  // namespace
