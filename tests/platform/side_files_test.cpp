// Side files are made as outputs are: what stands at the name decides,
// looked at without following it; the text waits under a temporary name
// beside it and takes the name whole, or not at all.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/program_runner.h"

namespace {

int entries_of(const std::string &folder)
{
    int n = 0;
    plat_list_folder(folder.c_str(), [](const char *, void *c) { return ++*static_cast<int *>(c), 0; }, &n);
    return n;
}

}  // namespace

TEST(PlatformSideFiles, WhatStandsAtTheNameDecides)
{
    Scratch_dir dir("platform_side_files");
    const std::string victim = dir.file("victim");
    struct Case {
        const char *name;
        std::function<void(const std::string &)> plant;   // what stands at the name first
        int mode;
        int status;          // of the open
        const char *after;   // the name's text after the place; null: left as planted
    } cases[] = {
        {"nothing", [](const std::string &) {}, PLAT_SIDE_REPLACE, PLAT_SIDE_OK, "new\n"},
        {"own file", [](const std::string &at) { write_file(at, "old\n"); }, PLAT_SIDE_REPLACE, PLAT_SIDE_OK, "new\n"},
        {"own file, append", [](const std::string &at) { write_file(at, "old\n"); }, PLAT_SIDE_APPEND, PLAT_SIDE_OK,
         "old\nnew\n"},
        {"own file, if free", [](const std::string &at) { write_file(at, "old\n"); }, PLAT_SIDE_IF_FREE,
         PLAT_SIDE_TAKEN, nullptr},
        {"link", [&](const std::string &at) { symlink(victim.c_str(), at.c_str()); }, PLAT_SIDE_APPEND, PLAT_SIDE_LINK,
         nullptr},
        {"link to nothing, if free", [&](const std::string &at) { symlink(dir.file("none").c_str(), at.c_str()); },
         PLAT_SIDE_IF_FREE, PLAT_SIDE_LINK, nullptr},
        {"FIFO", [](const std::string &at) { mkfifo(at.c_str(), 0644); }, PLAT_SIDE_APPEND, PLAT_SIDE_NOT_REGULAR,
         nullptr},
        {"folder", [](const std::string &at) { mkdir(at.c_str(), 0755); }, PLAT_SIDE_REPLACE, PLAT_SIDE_NOT_REGULAR,
         nullptr},
        {"another user's file",
         [](const std::string &at) {
             write_file(at, "theirs\n");
             ASSERT_EQ(chown(at.c_str(), 4321, 4321), 0);
         },
         PLAT_SIDE_REPLACE, PLAT_SIDE_OTHER_OWNER, nullptr},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(victim, "VICTIM\n");
        const std::string at = dir.file("side" + std::to_string(k++));
        c.plant(at);
        struct stat before {};
        lstat(at.c_str(), &before);
        int status = 99;
        FILE *file = plat_open_side_file(at.c_str(), c.mode, &status);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(file != nullptr, c.status == PLAT_SIDE_OK);
        if (file) {
            std::fputs("new\n", file);
            EXPECT_EQ(plat_side_file_name(file), at);
            EXPECT_NE(read_file(at), c.after);  // not before the place
            EXPECT_EQ(plat_place_side_file(file), PLAT_SIDE_OK);
            EXPECT_EQ(read_file(at), c.after);
        } else {
            struct stat now {};
            ASSERT_EQ(lstat(at.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, before.st_ino);
            EXPECT_EQ(now.st_mode, before.st_mode);
        }
        EXPECT_EQ(read_file(victim), "VICTIM\n");
    }
    // Nothing but the names themselves and the victim: no temporary file left.
    EXPECT_EQ(entries_of(dir.path), k + 1);
}

TEST(PlatformSideFiles, ANameTakenMeanwhileIsRefusedAtThePlace)
{
    Scratch_dir dir("platform_side_files_place");
    struct Case {
        const char *name;
        int mode;
        bool link;     // a link comes, else a file of the user's
        int status;
        const char *after;
    } cases[] = {
        {"link, replace", PLAT_SIDE_REPLACE, true, PLAT_SIDE_LINK, nullptr},
        {"file, if free", PLAT_SIDE_IF_FREE, false, PLAT_SIDE_TAKEN, "someone's\n"},
        {"file, replace", PLAT_SIDE_REPLACE, false, PLAT_SIDE_OK, "new\n"},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string at = dir.file("side" + std::to_string(k++)), victim = dir.file("victim");
        write_file(victim, "VICTIM\n");
        FILE *file = plat_open_side_file(at.c_str(), c.mode, nullptr);
        ASSERT_NE(file, nullptr);
        std::fputs("new\n", file);
        if (c.link) ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
        else write_file(at, "someone's\n");
        EXPECT_EQ(plat_place_side_file(file), c.status);
        if (c.after) {
            EXPECT_EQ(read_file(at), c.after);
        }
        EXPECT_EQ(read_file(victim), "VICTIM\n");
    }
    // A dropped file leaves the name as it was; removal takes only the
    // user's own regular file.
    const std::string kept = dir.file("kept");
    write_file(kept, "old\n");
    FILE *file = plat_open_side_file(kept.c_str(), PLAT_SIDE_REPLACE, nullptr);
    ASSERT_NE(file, nullptr);
    std::fputs("new\n", file);
    plat_drop_side_file(file);
    EXPECT_EQ(read_file(kept), "old\n");
    EXPECT_EQ(plat_remove_side_file(dir.file("side0").c_str()), PLAT_SIDE_LINK);
    EXPECT_EQ(read_file(dir.file("victim")), "VICTIM\n");
    EXPECT_EQ(plat_remove_side_file(kept.c_str()), PLAT_SIDE_OK);
    EXPECT_FALSE(plat_name_exists(kept.c_str()));
    EXPECT_EQ(plat_remove_side_file(kept.c_str()), PLAT_SIDE_OK);
    EXPECT_EQ(entries_of(dir.path), 4);  // side0 to side2 and the victim
}
