// The bundled samples: each model shipped in samples/ is the builder's byte
// for byte, and morvelt converts it cleanly, its title in plain text. Run
// with KS_WRITE_SAMPLES set to write them again after the builder changed.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"

TEST(MorveltSample, ShippedSamplesAreTheBuildersAndConvertCleanly)
{
    struct Sample {
        const char *file;
        Cat_model_image model;
        const char *title;
    };
    const Sample samples[] = {
        {"wireframe.model", cat_readme_model(0), "KS ELEMENTS MODEL"},
        {"minimal.model", cat_sample_model(), "KS SAMPLE MODEL"},
    };
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.file);
        const Cat_bytes bytes = cat_model_file_bytes({s.model});
        const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/" + s.file;
        if (plat_getenv("KS_WRITE_SAMPLES")) {
            ASSERT_TRUE(cat_write_bytes(sample, bytes));
        }
        ASSERT_EQ(read_file(sample), std::string(bytes.begin(), bytes.end()));

        Scratch_dir dir("morvelt_sample");
        const std::string log = dir.file("p.log");
        Program_run run = run_program("morvelt", {"-i", sample, "-o", dir.file("w.sea"), "-l", log}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        EXPECT_NE(run.out.find(std::string("    CATIA title   : ") + s.title + "\n"), std::string::npos) << run.out;
        EXPECT_NE(progress.find(std::string("    CATIA title   : ") + s.title + "\n"), std::string::npos) << progress;
        EXPECT_NE(progress.find("* RERERE file successfully created"), std::string::npos) << progress;
        EXPECT_EQ(progress.find("Error"), std::string::npos) << progress;
        EXPECT_EQ(read_file(dir.file("w.sea")).rfind("//_0x", 0), 0u);
    }
}
