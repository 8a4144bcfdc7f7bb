// The README's sample: the wireframe and free-form model shipped in samples/ is the
// builder's byte for byte, and morvelt converts it cleanly. Run with
// KS_WRITE_SAMPLES set to write it again after the builder changed.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"

TEST(MorveltSample, ShippedWireframeSampleConvertsCleanly)
{
    const Cat_bytes bytes = cat_model_file_bytes({cat_freeform_model(0, true)});
    const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/wireframe.model";
    if (plat_getenv("KS_WRITE_SAMPLES")) {
        ASSERT_TRUE(cat_write_bytes(sample, bytes));
    }
    ASSERT_EQ(read_file(sample), std::string(bytes.begin(), bytes.end()));

    Scratch_dir dir("morvelt_sample");
    const std::string log = dir.file("p.log");
    Program_run run = run_program("morvelt", {"-i", sample, "-o", dir.file("w.sea"), "-l", log}, dir);
    const std::string progress = read_file(log);
    EXPECT_EQ(run.exit_code, 0) << progress;
    EXPECT_NE(progress.find("* RERERE file successfully created"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("Error"), std::string::npos) << progress;
    EXPECT_EQ(read_file(dir.file("w.sea")).rfind("//_0x", 0), 0u);
}

// The database written for a model of points and lines stays the same byte
// for byte (checksums included) whatever the layer does to hold its records
// and the model its attributes: size and FNV-1a digest of the file as it
// was written before they changed.
TEST(MorveltSample, PointsAndLinesDatabaseIsUnchanged)
{
    Scratch_dir dir("morvelt_points_lines");
    const std::string input = dir.file("pl.model");
    ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({cat_points_lines_model(600)})));
    const std::string log = dir.file("p.log");
    Program_run run = run_program("morvelt", {"-i", input, "-o", dir.file("pl.sea"), "-l", log}, dir);
    ASSERT_EQ(run.exit_code, 0) << read_file(log);
    const std::string written = read_file(dir.file("pl.sea"));
    unsigned long long digest = 1469598103934665603ull;
    for (unsigned char c : written) digest = (digest ^ c) * 1099511628211ull;
    EXPECT_EQ(written.size(), 51863u);
    EXPECT_EQ(digest, 0xb9724b10d20ebb18ull);
}
