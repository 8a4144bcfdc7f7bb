// morvelt on a model file holding an exact volume (the cube of six planar
// faces on twelve lines), built byte by byte in AIX and MVS form, as a user
// runs it: the exit code, the progress file and the RERERE file read back.
// Until the exact-solid passes read it, the geometry walk passes over the
// faces, their edges and the volume element without a message and writes
// the twelve lines; nothing of the damage checks of the face reader fires.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

std::vector<int> database_types(const std::string &path, bool *opened)
{
    std::vector<int> types;
    DbasisMApplication reader(nullptr, DbasisAllocationScheme(0), "readback", "Korvale", "27.0.001", nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, nullptr, path.c_str(), 1, nullptr);
    *opened = db != nullptr;
    if (!db) return types;
    IcArray<DbasisRelPtr> list;
    db->get_entities(0, list);
    for (int i = 0; i < list.get_size(); ++i) {
        const int type = DbasisEntity::cast(list[i]).get_entity_type();
        if (type != DBASIS_GROUP && type != DBASIS_MATERIAL_TABLE) types.push_back(type);
    }
    return types;
}

}  // namespace

TEST(MorveltExactSolids, CubeVolumeModelConvertsItsGeometry)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        const std::string name = mvs ? "cube_mvs" : "cube_aix";
        SCOPED_TRACE(name);
        Scratch_dir dir("morvelt_exact_" + name);
        const std::string input = dir.file(name + ".model"), output = dir.file(name + ".sea"),
                          log = dir.file(name + ".log");
        ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({cat_cube_volume_model(mvs)})));
        const Program_run run = run_program("morvelt", {"-i", input, "-o", output, "-l", log, "ent_messages"}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        EXPECT_FALSE(contains(progress, "ERROR")) << progress;
        EXPECT_FALSE(contains(progress, "Error")) << progress;
        bool opened = false;
        const std::vector<int> types = database_types(output, &opened);
        ASSERT_TRUE(opened) << progress;
        EXPECT_TRUE(contains(progress, "  Lines         12 ")) << progress;
        ASSERT_EQ(types.size(), 12u) << progress;
        for (int t : types) EXPECT_EQ(t, types[0]);
    }
}
