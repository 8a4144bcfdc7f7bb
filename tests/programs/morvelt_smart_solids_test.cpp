// morvelt with the option smart on models whose smart CSG solids take their
// geometry from an earlier step through the local-solid table: the import
// primitive that reads the volume of a local solid.
#include <gtest/gtest.h>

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
    const Cat_elem_ref line = cat_add_line_element(m, {0, 0, 0}, {10, 0, 0});
    for (const Cat_elem_ref &e : {line, solid}) {
        cat_set_index_layer(m, e.index, 1);
        cat_set_index_graphics(m, e.index, 0x84, 0x05);
    }
    *solid_element = solid.element;
    cat_set_master_workspace(m, cat_add_workspace(m, {{line.index, solid.index}}));
    return m;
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
        // One step, read, none not read or unsupported.
        const std::string record = "#BODY_RECORD " + name + ".model," + std::to_string(solid) + ",";
        const std::string text = read_file(audit);
        const size_t at = text.find(record);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string rest = text.substr(at + record.size(), text.find('#', at + 1) - at - record.size());
        EXPECT_EQ(rest.substr(rest.find(',')), ",1,1,0,0,0") << text;
    }
}
