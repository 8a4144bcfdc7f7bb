// The streams on which the programs write their logs and outputs keep the
// reason of a failed write until they are closed, and the test knob makes
// a file's writes fail as on a full file system.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string kept_stream_path(const char *name)
{
    char path[4096];
    const std::string leaf = std::string("ks_kept_") + name + "_" + std::to_string(plat_getpid());
    EXPECT_EQ(plat_path_join(path, sizeof path, plat_temp_dir(), leaf.c_str()), 0);
    return path;
}

std::string kept_stream_text(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        std::fclose(f);
    }
    return text;
}

}  // namespace

TEST(PlatformKeptStreams, WrittenWholeTheyCloseWithoutAReason)
{
    const std::string path = kept_stream_path("whole");
    for (const char *mode : {"w", "a"}) {
        FILE *f = plat_fopen_write_nofollow(path.c_str(), mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_GE(plat_stream_descriptor(f), 0);
        EXPECT_EQ(plat_file_descriptor(f), plat_stream_descriptor(f));
        std::fputs(mode, f);
        EXPECT_EQ(std::ftell(f), mode[0] == 'w' ? 1 : 2);
        EXPECT_EQ(plat_stream_write_error(f), 0);
        EXPECT_EQ(plat_close_stream(f), 0);
    }
    EXPECT_EQ(kept_stream_text(path), "wa");

    // Read back through the exclusive read-write form, position moves included.
    plat_remove_file(path.c_str());
    FILE *rw = plat_fopen_exclusive_rw(path.c_str());
    ASSERT_NE(rw, nullptr);
    std::fputs("abcdef", rw);
    ASSERT_EQ(std::fseek(rw, 2, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(rw), 'c');
    EXPECT_EQ(plat_truncate_file(rw, 4), 0);
    EXPECT_EQ(plat_close_stream(rw), 0);
    EXPECT_EQ(kept_stream_text(path), "abcd");
    plat_remove_file(path.c_str());
}

TEST(PlatformKeptStreams, AFullFileSystemIsTheReasonAtTheClose)
{
    const std::string path = kept_stream_path("full");
    const std::string other = kept_stream_path("room");
    ASSERT_EQ(plat_setenv("KS_PLAT_NO_SPACE_IF", path.c_str()), 0);
    FILE *full = plat_fopen_write_nofollow(path.c_str(), "w");
    FILE *room = plat_fopen_write_nofollow(other.c_str(), "w");
    FILE *rw = plat_fopen_exclusive_rw((path + ".rw").c_str());
    plat_setenv("KS_PLAT_NO_SPACE_IF", nullptr);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(rw, nullptr);

    // The failed flush leaves the reason; later text, flushed or not, keeps
    // the first one, and the close reports it.
    std::fputs("lost", full);
    EXPECT_NE(std::fflush(full), 0);
    EXPECT_EQ(plat_stream_write_error(full), ENOSPC);
    std::fputs("lost too", full);
    EXPECT_EQ(plat_close_stream(full), ENOSPC);
    EXPECT_STREQ(plat_error_text(ENOSPC), "No space left on device");

    // Text still in the buffer at the close fails there, with its reason.
    std::fputs("lost at the close", rw);
    EXPECT_EQ(plat_close_stream(rw), ENOSPC);

    // Only the named file is full.
    std::fputs("kept", room);
    EXPECT_EQ(plat_close_stream(room), 0);
    EXPECT_EQ(kept_stream_text(other), "kept");
    EXPECT_EQ(plat_close_stream(nullptr), 0);
    plat_remove_file(path.c_str());
    plat_remove_file((path + ".rw").c_str());
    plat_remove_file(other.c_str());
}
