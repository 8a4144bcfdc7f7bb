// The sub-part models of an assembly read back through morvelt: each holds
// its detail's entities at the scale, and with the mirroring, of the ditto
// that placed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/entities.h"
#include "platform/icem/dbasis.h"
#include "platform/platform.h"
#include "tests/support/block_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

// Writes a block holding one detail placed by two dittos as a CATIA session, runs the morvelt
// program on each sub-part model, and compares the x coordinates of the points that come back. The
// write runs inside the test process on shared state, so that state is reset, the options
// defaulted and the progress file opened before the write, and the state is reset again after it.
// The reader sorts the coordinates, so the order in which the database lists its points does not
// matter.
std::vector<double> point_xs(const std::string &database)
{
    DbasisMApplication reader(nullptr, DbasisAllocationScheme(0), "readback", "Korvale", "27.0.001", nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, nullptr, database.c_str(), 1, nullptr);
    EXPECT_NE(db, nullptr) << err.get_message();
    std::vector<double> xs;
    // EXPECT_NE records the failure but does not leave the function, so this return keeps a null
    // database from being used; the caller then compares against an empty list.
    if (!db) return xs;
    IcArray<DbasisRelPtr> list;
    db->get_entities(0, list);
    for (int i = 0; i < list.get_size(); ++i) {
        DbasisEntity e = DbasisEntity::cast(list[i]);
        if (e.get_entity_type() == DBASIS_POINT) xs.push_back(DbasisPoint::cast(e).get_position_ptr()[0]);
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

class Danisk_assembly : public Progress_fixture {};

TEST_F(Danisk_assembly, SubpartModelsAtTheirScaleAndMirroring)
{
    // Session names take a directory of at most 44 characters.
    const std::string out = "/tmp/ksdsa" + std::to_string(plat_getpid());
    std::filesystem::create_directory(out);
    Scoped_env temp("KSC_TEMP_DIR", out.c_str());
    reset_catia_write_state();
    set_catia_write_option_defaults();
    open_progress("progress.txt", false);
    catia_write_options.file_type = CATIA_FILE_SESSION;
    {
        Test_block b;
        const int p = add_point(b, 0, 0, 0, 'g'), q = add_point(b, 10, 0, 0, 'g');
        const int bolt = add_detail(b, {p, q}, "bolt");
        const double origin[3] = {0, 0, 0};
        add_ditto(b, bolt, 2.0, origin);
        const int mirrored = add_ditto(b, bolt, 3.0, origin);
        // With x negated, the bolt's points at x 0 and 10 land at 0 and -30 under scale 3, which
        // sorts to the expected {-30, 0}.
        static_cast<Gco_ditto *>(b.data()[mirrored].entity)->matrix[0][0] = -1;
        char name[256];
        snprintf(name, sizeof name, "%s/asm.model", out.c_str());
        EXPECT_EQ(put_catia_gco_block(name, "A", &b.block), 0);
    }
    reset_catia_write_state();
    Scratch_dir dir("danisk_assembly");
    const std::pair<const char *, std::vector<double>> models[] = {{"BOLT_2.model", {0.0, 20.0}},
                                                                   {"BOLT_3.model", {-30.0, 0.0}}};
    for (const auto &[model, xs] : models) {
        const std::string back = dir.file(std::string(model) + ".sea");
        Program_run run = run_program("morvelt", {"-i", out + "/" + model, "-o", back, "-l", dir.file("m.log")}, dir);
        ASSERT_EQ(run.exit_code, 0) << model << read_file(dir.file("m.log"));
        // Comparing whole vectors checks the number of points too, so a missing or additional
        // point fails even when the other coordinates agree.
        EXPECT_EQ(point_xs(back), xs) << model;
    }
    std::filesystem::remove_all(out);
}

}  // namespace
