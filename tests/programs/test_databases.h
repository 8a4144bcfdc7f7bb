// Databases the whole-program tests start from: an empty one made through
// the database layer, and morvelt's wireframe sample converted by morvelt.
// Shared by the test files of the programs that read databases.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/icem/dbasis.h"
#include "tests/support/program_runner.h"

namespace test_databases {

// An empty database file at dir/name, in ASCII form.
inline std::string empty_database(const Scratch_dir &dir, const std::string &name)
{
    const std::string path = dir.file(name);
    DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "tests", "tests", "1", nullptr, nullptr);
    DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
    EXPECT_NE(db, nullptr);
    EXPECT_TRUE(app.save_and_close_database(nullptr, db, true, true, true, nullptr, nullptr, false));
    return path;
}

// morvelt's wireframe sample as dir/wireframe.sea.
inline std::string sample_database(const Scratch_dir &dir)
{
    const std::string path = dir.file("wireframe.sea");
    const Program_run run = run_program("morvelt", {"-i", std::string(KS_SOURCE_DIR) + "/samples/wireframe.model", "-o",
                                                    path, "-l", dir.file("morvelt.log")},
                                        dir);
    EXPECT_EQ(run.exit_code, 0);
    return path;
}

}  // namespace test_databases
