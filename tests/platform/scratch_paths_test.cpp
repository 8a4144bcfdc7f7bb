// The scratch list: what an interrupt removes (the files and folders a run
// made, a name it wrote after listing it) and what it leaves (a published
// or renamed temporary file, a listed name still holding the file that
// stood there, a name taken off the list, what a link in a folder points
// to).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/program_runner.h"

namespace {

std::string scratch_temp_beside(const std::string &target)
{
    char path[4096];
    EXPECT_EQ(plat_create_temp_beside(target.c_str(), path, sizeof path), 0);
    return path;
}

}  // namespace

TEST(ScratchPaths, AnInterruptRemovesWhatTheRunMadeAndNothingElse)
{
    Scratch_dir dir("scratch_paths");
    const std::string outside = dir.file("outside.txt");
    write_file(outside, "not the run's");

    const std::string temp = scratch_temp_beside(dir.file("out.sea"));
    const std::string published_temp = scratch_temp_beside(dir.file("published.sea"));
    ASSERT_EQ(plat_publish_file(published_temp.c_str(), dir.file("published.sea").c_str()), 0);
    const std::string renamed_temp = scratch_temp_beside(dir.file("renamed.txt"));
    ASSERT_EQ(plat_rename_file(renamed_temp.c_str(), dir.file("renamed.txt").c_str()), 0);
    const std::string dropped = scratch_temp_beside(dir.file("dropped.txt"));
    plat_drop_scratch_path(dropped.c_str());

    char folder[4096];
    ASSERT_EQ(plat_make_private_dir(dir.path.c_str(), "run_", folder, sizeof folder), 0);
    ASSERT_EQ(plat_add_scratch_path(folder, PLAT_SCRATCH_FOLDER), 0);
    const std::string inner = std::string(folder) + "/inner";
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    write_file(inner + "/ks_confirm3", "0,x\n");
    write_file(std::string(folder) + "/ks_confirm1", "0,y\n");
    ASSERT_EQ(symlink(outside.c_str(), (inner + "/link").c_str()), 0);

    // Names listed before the run writes them.
    struct Pending {
        const char *name;
        const char *before;   // null: nothing there when listed
        const char *after;    // null: left as it was
        bool rename_over;     // the new file comes by a rename
        bool stays;
    };
    const Pending pendings[] = {
        {"new.gco", nullptr, "written", false, false},
        {"untouched.gco", "the user's", nullptr, false, true},
        {"rewritten.log", "old log", "the new, longer log", false, false},
        {"replaced.gco", "the user's", "the run's", true, false},
        {"never_written.gco", nullptr, nullptr, false, true},
    };
    for (const Pending &p : pendings) {
        const std::string path = dir.file(p.name);
        if (p.before) write_file(path, p.before);
        ASSERT_EQ(plat_add_scratch_path(path.c_str(), PLAT_SCRATCH_PENDING), 0) << p.name;
        if (!p.after) continue;
        if (!p.rename_over) {
            write_file(path, p.after);
            continue;
        }
        write_file(path + ".new", p.after);
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    }

    plat_remove_scratch_paths_now();

    EXPECT_FALSE(plat_path_exists(temp.c_str()));
    EXPECT_FALSE(plat_path_exists(folder));
    EXPECT_EQ(read_file(outside), "not the run's");
    EXPECT_TRUE(plat_path_exists(dir.file("published.sea").c_str()));
    EXPECT_TRUE(plat_path_exists(dir.file("renamed.txt").c_str()));
    EXPECT_TRUE(plat_path_exists(dropped.c_str()));
    for (const Pending &p : pendings) {
        const std::string path = dir.file(p.name);
        EXPECT_EQ(plat_path_exists(path.c_str()) != 0, p.before && p.stays) << p.name;
        if (p.before && p.stays) {
            EXPECT_EQ(read_file(path), p.before) << p.name;
        }
        plat_drop_scratch_path(path.c_str());
    }
    plat_drop_scratch_path(temp.c_str());
    plat_drop_scratch_path(folder);
}

// A list that fills with names removed behind its back (not through the
// platform layer) makes room for new ones.
TEST(ScratchPaths, NamesRemovedBehindTheListsBackLeaveTheirRoom)
{
    Scratch_dir dir("scratch_room");
    std::vector<std::string> names;
    for (int k = 0; k < 100; ++k) {
        names.push_back(dir.file("gone" + std::to_string(k)));
        EXPECT_EQ(plat_add_scratch_path(names.back().c_str(), PLAT_SCRATCH_FILE), 0) << k;
    }
    for (const std::string &name : names) plat_drop_scratch_path(name.c_str());
}

TEST(ScratchPaths, RemovingAFolderLeavesWhatItsLinksPointTo)
{
    Scratch_dir dir("scratch_tree");
    const std::string outside = dir.file("kept");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    write_file(outside + "/file", "x");
    std::string deep = dir.file("tree");
    const std::string top = deep;
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
        write_file(deep + "/f" + std::to_string(k), "data");
        ASSERT_EQ(symlink(outside.c_str(), (deep + "/link").c_str()), 0);
        deep += "/d";
    }
    EXPECT_EQ(plat_remove_tree(top.c_str()), 0);
    EXPECT_FALSE(plat_path_exists(top.c_str()));
    EXPECT_EQ(read_file(outside + "/file"), "x");
    EXPECT_EQ(plat_remove_tree(top.c_str()), 0);   // nothing there
}
