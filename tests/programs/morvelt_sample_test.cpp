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

// The database written for a model of points and lines stays the same byte
// for byte, its checksums included, whatever the database layer, the entity
// library and the read leg do to hold records, attributes and the model's
// sections: the size and the 64-bit FNV-1a digest of the whole file as the
// converter writes it today. The larger model's Data section is read
// through the file layer's windows rather than held whole (the model file
// layer's tests hold that it is large enough).
TEST(MorveltSample, PointsAndLinesDatabaseIsUnchanged)
{
    struct Case {
        int count;
        size_t size;
        unsigned long long digest;
    } cases[] = {{600, 51867u, 0x09ab35a12abd7255ull}, {12000, 1047969u, 0x967e6070a2173049ull}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        Scratch_dir dir("morvelt_points_lines");
        const std::string input = dir.file("pl.model");
        const Cat_bytes bytes = cat_model_file_bytes({cat_points_lines_model(c.count)});
        ASSERT_TRUE(cat_write_bytes(input, bytes));
        const std::string log = dir.file("p.log");
        Program_run run = run_program("morvelt", {"-i", input, "-o", dir.file("pl.sea"), "-l", log}, dir);
        ASSERT_EQ(run.exit_code, 0) << read_file(log);
        const std::string written = read_file(dir.file("pl.sea"));
        unsigned long long digest = 1469598103934665603ull;
        for (unsigned char ch : written) digest = (digest ^ ch) * 1099511628211ull;
        EXPECT_EQ(written.size(), c.size);
        EXPECT_EQ(digest, c.digest);
    }
}

// The analyse and simplify options after the read leg: a model without solids
// gets only its unit line, and nothing to simplify.
TEST(MorveltSample, AnalyseAndSimplifyOnAModelWithoutSolids)
{
    const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/wireframe.model";
    struct Case {
        const char *option;
        const char *line;
    } cases[] = {{"analyse", "#AMSG99 Part units are in mms\n"},
                 {"simplify_solids", "No entities have been simplified\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Scratch_dir dir("morvelt_analyse");
        const std::string log = dir.file("p.log");
        Program_run run =
            run_program("morvelt", {"-i", sample, "-o", dir.file("w.sea"), "-l", log, c.option}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        const size_t at = progress.find(c.line);
        ASSERT_NE(at, std::string::npos) << progress;
        size_t amsg = 0;
        for (size_t k = progress.find("#AMSG"); k != std::string::npos; k = progress.find("#AMSG", k + 1)) ++amsg;
        EXPECT_EQ(amsg, std::string(c.option) == "analyse" ? 1u : 0u) << progress;
        EXPECT_NE(progress.find("* RERERE file successfully created"), std::string::npos) << progress;
    }
}
