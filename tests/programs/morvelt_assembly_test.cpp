// morvelt reading CATIA V4 assembly and session files as a user runs it:
// the referenced model files found through the search path, read, and the
// structure exploded into placed entities for the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cat_assembly_builder.h"
#include "tests/support/cat_model_builder.h"
#include "platform/platform.h"
#include "runtime/traps.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"   // Scoped_env
#include "tests/support/test_values.h"

namespace {


struct Morvelt_run {
    Program_run run;
    std::string progress;
};

Morvelt_run run_morvelt(const Scratch_dir &dir, const std::string &input, const std::vector<std::string> &options)
{
    std::vector<std::string> args = {"-i", input, "-o", dir.file("out.sea"), "-l", dir.file("run.log")};
    args.insert(args.end(), options.begin(), options.end());
    Morvelt_run r;
    r.run = run_program("morvelt", args, dir);
    r.progress = read_file(dir.file("run.log"));
    return r;
}

// The top file's code has 34 characters: the input check knows an assembly
// by the text behind the code at offset 90.
const std::string TOP_CODE(34, 'T');

TEST(MorveltAssembly, NestedAssemblyPlacedTwiceAndAMissingPart)
{
    Scratch_dir dir("morvelt_assembly");
    cat_write_bytes(dir.file("sample.model"), cat_model_file_bytes({cat_sample_model()}));
    cat_write_bytes(dir.file("sub.asm"), cat_assembly_file("SUB", {cat_asm_component("SAMPLE", "s1", "sample.model")}).bytes);
    cat_write_bytes(dir.file("top.asm"),
                    cat_assembly_file(TOP_CODE, {cat_asm_component("SUBASM", "left", "sub.asm", "SUB"),
                                                 cat_asm_component("SUBASM", "right", "sub.asm", "SUB", 100, 0, 0),
                                                 cat_asm_component("LOST", "gone", "lost.model")})
                        .bytes);
    const Morvelt_run r = run_morvelt(dir, dir.file("top.asm"), {"search_path", dir.path, "readents"});
    EXPECT_EQ(r.run.exit_code, 0) << r.progress;
    EXPECT_TRUE(contains(r.progress, " Leaf node SAMPLE sample.model")) << r.progress;
    EXPECT_TRUE(contains(r.progress, "Error: Failed to locate catia model lost.model")) << r.progress;
    EXPECT_TRUE(contains(r.progress, " left from file sub.asm")) << r.progress;
    EXPECT_TRUE(contains(r.progress, " right from file sub.asm")) << r.progress;
}

TEST(MorveltAssembly, SessionOfOneModelInstancedThreeTimes)
{
    Scratch_dir dir("morvelt_session");
    cat_write_bytes(dir.file("sample.model"), cat_model_file_bytes({cat_sample_model()}));
    Cat_ses_model m;
    m.model_name = "SAMPLE_MODEL";
    m.file_name = "sample";
    m.instances = {cat_ses_instance("I1"), cat_ses_instance("I2", 10), cat_ses_instance("I3", 20)};
    Cat_session_image image;
    image.models = {m};
    cat_write_bytes(dir.file("car.session"), cat_session_file(image).bytes);
    const Morvelt_run r = run_morvelt(dir, dir.file("car.session"), {"search_path", dir.path, "readents"});
    EXPECT_EQ(r.run.exit_code, 0) << r.progress;
    EXPECT_TRUE(contains(r.progress, " Leaf node sample ")) << r.progress;
    // One detail, read once, and a ditto per instance.
    EXPECT_EQ(r.progress.find(" Leaf node sample "), r.progress.rfind(" Leaf node sample "));
    for (const char *instance : {" I1 inst detail ", " I2 inst detail ", " I3 inst detail "})
        EXPECT_TRUE(contains(r.progress, instance)) << instance;
}

TEST(MorveltAssembly, FaultInTheSecondComponentEndsTheRunWithoutOutput)
{
    Scratch_dir dir("morvelt_assembly_fault");
    cat_write_bytes(dir.file("sample.model"), cat_model_file_bytes({cat_sample_model()}));
    cat_write_bytes(dir.file("top.asm"),
                    cat_assembly_file(TOP_CODE, {cat_asm_component("SAMPLE", "first", "sample.model"),
                                                 cat_asm_component("SAMPLE", "second", "sample.model", "", 50, 0, 0)})
                        .bytes);
    // The test builds' fault hook: the second component read raises SIGSEGV.
    Scoped_env fault_hook("KS_TEST_FAULT_COMPONENT", "2");
    const Morvelt_run r = run_morvelt(dir, dir.file("top.asm"), {"search_path", dir.path, "readents"});
    // The first component was read before the second one faulted.
    EXPECT_TRUE(contains(r.progress, " Leaf node SAMPLE sample.model")) << r.progress;
    EXPECT_EQ(r.run.exit_code, SIGNAL_TRAP_EXIT_CODE & 0xFF) << r.run.out;
    const std::string end = "Program terminating  due to segmentation violation\n";
    const std::string fault = "***  Signal 11 Error Occured - EXITING\n";
    ASSERT_TRUE(contains(r.run.out, fault)) << r.run.out;
    EXPECT_LT(r.run.out.find(fault), r.run.out.find(end)) << r.run.out;
    EXPECT_TRUE(contains(r.progress, fault)) << r.progress;
    EXPECT_TRUE(contains(r.progress, end)) << r.progress;
    EXPECT_FALSE(plat_path_exists(dir.file("out.sea").c_str()));
}

TEST(MorveltAssembly, ComponentLostToADamagedRecordIsNoCleanRun)
{
    // A placement record damaged in its name length or in a letter of its
    // type name: the two placements must not silently become one.
    Scratch_dir dir("morvelt_assembly_damaged");
    cat_write_bytes(dir.file("sample.model"), cat_model_file_bytes({cat_sample_model()}));
    const Cat_asm_file good =
        cat_assembly_file(TOP_CODE, {cat_asm_component("SAMPLE", "first", "sample.model"),
                                     cat_asm_component("SAMPLE", "second", "sample.model", "", 50, 0, 0)});
    struct Damage {
        const char *name;
        size_t at;            // from the placement record's start
        unsigned char value;
    };
    const Damage damages[] = {{"name length 0x0826", 3, 0x08}, {"type name letter", 5 + 8, 'D'}};
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        Cat_bytes bytes = good.bytes;
        bytes[good.find("context_dependent_shape_representation", 0)->offset + d.at] = d.value;
        cat_write_bytes(dir.file("top.asm"), bytes);
        plat_remove_file(dir.file("out.sea").c_str());
        const Morvelt_run r = run_morvelt(dir, dir.file("top.asm"), {"search_path", dir.path});
        EXPECT_EQ(r.run.exit_code, 0) << r.progress;
        EXPECT_TRUE(contains(r.progress, "Error damaged assembly file " + dir.file("top.asm") + "\n")) << r.progress;
        EXPECT_TRUE(contains(r.progress, "read errors in translation")) << r.progress;
    }
}

}  // namespace
