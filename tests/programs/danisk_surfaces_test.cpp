// danisk's surfaces and planes end to end: a database of a bicubic patch, a
// rational NURBS surface and a work plane made by the tests' builder is
// written as a CATIA V4 model (with nurbs, so that the rational surface
// keeps its NURBS form) and read back by morvelt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/rerere/read/db_builder.h"
#include "tests/support/program_runner.h"

namespace {

// The total of a row of the post-read listing of gco entities; -1 without
// such a row.
int listed_total(const std::string &text, const std::string &label)
{
    size_t at = text.find("  List of gco entities :-");
    if (at != std::string::npos) at = text.find("\n  " + label + " ", at);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + 3 + label.size());
}

TEST(DaniskSurfaces, PatchNurbsSurfaceAndPlaneComeBackThroughMorvelt)
{
    Scratch_dir dir("danisk_surfaces");
    const std::string database = dir.file("surfaces.sea");
    {
        Rerere_db_builder b;
        b.bicubic_patch(0.0, "bicubic");
        b.rational_patch(10.0, "rational");
        const double origin[3] = {0, 0, 5}, u[3] = {2, 0, 0}, v[3] = {1, 1, 0};
        b.work_plane(origin, u, v, "plane");
        ASSERT_TRUE(b.save(database));
    }
    const std::string model = dir.file("surfaces.model");
    Program_run run = run_program(
        "danisk", {"-i", database, "-o", model, "-t", "T", "-l", dir.file("d.log"), "nurbs", "debug_level", "25"}, dir);
    const std::string written = read_file(dir.file("d.log"));
    ASSERT_EQ(run.exit_code, 0) << written;
    // The rational surface took the NURBS form, whose data is dumped first;
    // the work plane is read as an axis system.
    EXPECT_NE(written.find("GCO PSURFACE OBJECT STRUCTURE"), std::string::npos) << written;
    EXPECT_EQ(listed_total(written, "Axis systems"), 1) << written;

    write_file(dir.file("nurbs.mask"), "ON NSU\n");
    run = run_program(
        "morvelt", {"-i", model, "-o", dir.file("back.sea"), "-l", dir.file("back.log"), "mask", dir.file("nurbs.mask")},
        dir);
    const std::string back = read_file(dir.file("back.log"));
    EXPECT_EQ(run.exit_code, 0) << back;
    EXPECT_EQ(listed_total(back, "Surfaces"), 2) << back;
    EXPECT_NE(back.find("  Work Planes                1"), std::string::npos) << back;
}

}  // namespace
