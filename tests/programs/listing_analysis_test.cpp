// The quality analysis after the read leg, each program run whole on a
// solid whose analysis appends records (the edges it splits at a sphere's
// poles): the run reads on in the model the analysis left, never in the
// array it had before.
#include <gtest/gtest.h>

#include <string>

#include "gcofile/gcofile.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

TEST(ListingAnalysis, VinscarWritesTheSolidTheAnalysisSplit)
{
    Scratch_dir dir("listing_analysis_vinscar");
    const std::string in = dir.file("sphere.gco"), out = dir.file("sphere.sea"), log = dir.file("p.log");
    {
        set_core_option_defaults();  // the file's units: millimetres
        Test_block b;
        build_sphere_face(b, true);
        ASSERT_EQ(write_gco_file(in.c_str(), 0, b.data(), b.block.num_ents), 0);
    }
    const Program_run run = run_program("vinscar", {in, out, "progress_file", log, "analyse"}, dir);
    const std::string progress = read_file(log);
    EXPECT_EQ(run.exit_code, 0) << run.err << progress;
    EXPECT_TRUE(contains(progress, "#AMSG99 Part units are in mms\n")) << progress;
    EXPECT_TRUE(contains(progress, "* RERERE file successfully created")) << progress;
    EXPECT_FALSE(contains(run.err, "AddressSanitizer")) << run.err;
}
