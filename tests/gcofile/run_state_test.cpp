// The viewer file leg at the start of a run: what one run noted, chose or
// read from the environment is not seen by the next one in the same process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gcofile/gcofile.h"
#include "runtime/run_state.h"
#include "tests/gcofile/gcofile_fixture.h"

namespace {

// A facetted solid of one four-sided facet: a polygon the reader splits.
Gco_fsol *quad_fsol()
{
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 4, 1);
    for (int k = 0; k < 4; ++k) fsol->points[k][0] = k & 1, fsol->points[k][1] = k >> 1;
    const int quad[5] = {4, 0, 1, 3, 2};
    fsol->facets[0].nloops = 1;
    fsol->facets[0].loops = static_cast<int *>(std::malloc(sizeof quad));
    std::memcpy(fsol->facets[0].loops, quad, sizeof quad);
    return fsol;
}

size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char POLYGON_NOTE[] = "Polygons found during read. Converting to tris";

}  // namespace

TEST_F(Gcofile_test, ANewRunNotesPolygonsAgainAndTakesItsOwnOptionsAndEnvironment)
{
    Test_block model;
    for (int k = 0; k < 3; ++k) model.add(GCO_FSOL, quad_fsol());

    // One note in a run, however many solids are split.
    ASSERT_EQ(split_fsol_facets(model.data(), 0), 0);
    ASSERT_EQ(split_fsol_facets(model.data(), 1), 0);
    EXPECT_EQ(count_of(progress_text(), POLYGON_NOTE), 1u);
    gco_file_write_options.viewer_prep = 1;
    gco_file_write_options.forced_unit = 2;

    // The next run: its own note, the default options, and the environment
    // as it is when that run starts.
    {
        Scoped_env debug("PUTGCODEBUG", "20007");
        reset_run_state();
    }
    set_default_switches();
    open_progress("second.log", false);
    ASSERT_EQ(split_fsol_facets(model.data(), 2), 0);
    EXPECT_EQ(count_of(progress_text(), POLYGON_NOTE), 1u);
    EXPECT_EQ(gco_file_write_options.viewer_prep, 0);
    EXPECT_EQ(gco_file_write_options.forced_unit, 0);
    gco_progress_globals.debug = 1;
    ASSERT_EQ(write_gco_file(path("second.gco").c_str(), 1, model.data(), 1), 0);
    EXPECT_NE(progress_text().find("DEBUG put gco debug level 20007"), std::string::npos) << progress_text();

    // And the one after it no longer sees the variable.
    reset_run_state();
    set_default_switches();
    open_progress("third.log", false);
    gco_progress_globals.debug = 1;
    ASSERT_EQ(write_gco_file(path("third.gco").c_str(), 1, model.data(), 1), 0);
    EXPECT_EQ(progress_text().find("DEBUG put gco debug level"), std::string::npos) << progress_text();
}
