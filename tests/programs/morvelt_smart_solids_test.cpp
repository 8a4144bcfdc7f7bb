// morvelt with the option smart on models of smart CSG solids: the import
// primitive that reads the volume of a local solid through the local-solid
// table, and a solid of every feature kind read into one csol.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/cat_exact_builder.h"
#include "tests/support/cat_feature_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

// A line and a smart solid SMART.1 whose one step is an import primitive;
// the primitive's local solid holds the unit cube's volume. The solid's
// element number out.
Cat_model_image import_model(int mvs, int *solid_element)
{
    Cat_model_image m = cat_new_model("SMART IMPORT", mvs);
    const Cat_box_refs box = cat_add_box(m, Cat_box_def{});
    const Cat_elem_ref volume = cat_add_box_volume(m, box);
    Cat_primitive_def def;
    def.subtype = 46;
    const Cat_elem_ref prim = cat_add_primitive(m, def);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "SMART.1");
    const Cat_elem_ref local = cat_add_local_solid(m, {1}, {volume.index});
    const Cat_elem_ref first = cat_add_element(m, 17, 0, 2);
    cat_set_local_solid_ring(m, solid.index, {first.index, local.index});
    *solid_element = solid.element;
    cat_show_in_master(m, {cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}), solid});
    return m;
}

// The solid's audit record counts every one of its steps as read.
void expect_every_step_read(const std::string &audit, const std::string &name, int solid, int steps)
{
    const std::string record = "#BODY_RECORD " + name + ".model," + std::to_string(solid) + ",";
    const std::string text = read_file(audit);
    const size_t at = text.find(record);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string rest = text.substr(at + record.size(), text.find('#', at + 1) - at - record.size());
    const std::string count = std::to_string(steps);
    EXPECT_EQ(rest.substr(rest.find(',')), "," + count + "," + count + ",0,0,0") << text;
}

}  // namespace

TEST(MorveltSmartSolids, ImportPrimitiveReadsTheLocalSolidsVolume)
{
    Scratch_dir dir("morvelt_smart_import");
    const std::string audit = dir.file("audit.txt");
    Scoped_env list("LIST_ENTITIES", "1");
    Scoped_env named("KS_FEATURE_AUDIT_FILE", audit.c_str());
    for (int mvs = 0; mvs <= 1; ++mvs) {
        const std::string name = mvs ? "import_mvs" : "import_aix";
        SCOPED_TRACE(name);
        int solid = 0;
        const std::string input = dir.file(name + ".model"), log = dir.file(name + ".log");
        ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({import_model(mvs, &solid)})));
        const Program_run run = run_program(
            "morvelt", {"-i", input, "-o", dir.file(name + ".sea"), "-l", log, "smart", "ent_messages"}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        EXPECT_TRUE(contains(progress, "import primitive processed")) << progress;
        EXPECT_FALSE(contains(progress, "CSG solid primitive not read")) << progress;
        // The csol's step is a Volume primitive over the imported body.
        EXPECT_TRUE(contains(progress, "        1       Primitives  -  Type 'Volume'")) << progress;
        expect_every_step_read(audit, name, solid, 1);
    }
}

TEST(MorveltSmartSolids, EveryFeatureKindIsReadIntoTheSolid)
{
    Scratch_dir dir("morvelt_smart_features");
    const std::string audit = dir.file("audit.txt");
    Scoped_env list("LIST_ENTITIES", "1");
    Scoped_env named("KS_FEATURE_AUDIT_FILE", audit.c_str());
    for (int mvs = 0; mvs <= 1; ++mvs) {
        const std::string name = mvs ? "features_mvs" : "features_aix";
        SCOPED_TRACE(name);
        // The variable-fillet reader finds no variable constraint and hands
        // the fillet to the constant reader.
        Scoped_env variable("KS_CATIA_VAR_FILL", mvs ? "1" : nullptr);
        int solid = 0;
        const std::string input = dir.file(name + ".model"), log = dir.file(name + ".log");
        ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({cat_smart_features_model(mvs, &solid)})));
        const Program_run run = run_program(
            "morvelt", {"-i", input, "-o", dir.file(name + ".sea"), "-l", log, "smart", "ent_messages"}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        for (const char *kind : {"fillet", "chamfer", "draft", "shell", "thickness", "transform", "until"})
            EXPECT_TRUE(contains(progress, std::string("- ") + kind + " primitive processed")) << kind << progress;
        EXPECT_FALSE(contains(progress, "CSG solid primitive not read")) << progress;
        expect_every_step_read(audit, name, solid, 8);
    }
}
