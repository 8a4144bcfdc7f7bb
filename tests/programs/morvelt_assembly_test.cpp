// morvelt reading CATIA V4 assembly and session files as a user runs it:
// the referenced model files found through the search path, read, and the
// structure exploded into placed entities for the database.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/cat_assembly_builder.h"
#include "tests/support/cat_model_builder.h"
#include "platform/icem/dbasis.h"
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

// The positions of the points of a database morvelt wrote.
std::vector<std::array<double, 3>> database_points(const std::string &path)
{
    DbasisMApplication reader(nullptr, DbasisAllocationScheme(0), "readback", "Korvale", "27.0.001", nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, nullptr, path.c_str(), 1, nullptr);
    EXPECT_NE(db, nullptr) << err.get_message();
    std::vector<std::array<double, 3>> points;
    if (!db) return points;
    IcArray<DbasisRelPtr> list;
    db->get_entities(0, list);
    for (int i = 0; i < list.get_size(); ++i) {
        DbasisEntity e = DbasisEntity::cast(list[i]);
        if (e.get_entity_type() != DBASIS_POINT) continue;
        const double *p = DbasisPoint::cast(e).get_position_ptr();
        points.push_back({p[0], p[1], p[2]});
    }
    return points;
}

// Files from an MVS host, named so on the command line: the placements of
// every assembly level are IBM reals, read so before any model header has
// said what the part is. The part's point goes through the middle level's
// turn about z and the top's turn about x.
TEST(MorveltAssembly, MvsPlacementsOfTwoLevelsPlaceThePart)
{
    Scratch_dir dir("morvelt_assembly_mvs");
    Cat_wire_element point{Cat_wire_kind::point, "P1", 1, 2};
    point.xyz = {102.25, 1.5, -3};
    cat_write_bytes(dir.file("part.model"), cat_model_file_bytes({cat_wire_model("PART", {point}, 1)}));
    cat_write_bytes(dir.file("sub.asm"), cat_assembly_file("SUB", {cat_asm_component("PART", "p", "part.model")}, 1).bytes);
    Cat_asm_component sub = cat_asm_component("SUBASM", "turned", "sub.asm", "SUB");
    const double about_z[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0};
    std::copy(about_z, about_z + 12, sub.transform);
    cat_write_bytes(dir.file("mid.asm"), cat_assembly_file("MID", {sub}, 1).bytes);
    Cat_asm_component mid = cat_asm_component("MIDASM", "raised", "mid.asm", "MID");
    const double about_x[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 100};
    std::copy(about_x, about_x + 12, mid.transform);
    cat_write_bytes(dir.file("top.asm"), cat_assembly_file(TOP_CODE, {mid}, 1).bytes);

    const Morvelt_run r = run_morvelt(dir, dir.file("top.asm"), {"mvs", "search_path", dir.path});
    ASSERT_EQ(r.run.exit_code, 0) << r.progress;
    const std::vector<std::array<double, 3>> points = database_points(dir.file("out.sea"));
    ASSERT_EQ(points.size(), 1u) << r.progress;
    // (102.25, 1.5, -3) turned about z and moved: (8.5, 102.25, -3); turned
    // about x and raised: (8.5, 3, 202.25).
    const double expected[3] = {8.5, 3, 202.25};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(points[0][k], expected[k], 1e-9) << k;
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

// The programs raise the fault only in builds with assertions, as the
// tests are built: a Release build has no hook to raise it.
#ifndef NDEBUG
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
#endif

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
