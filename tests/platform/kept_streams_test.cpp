// The streams on which the programs write their logs and outputs keep the
// reason of a failed write until they are closed, and the test knob makes
// a file's writes fail as on a full file system.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/support/program_runner.h"

TEST(PlatformKeptStreams, WrittenWholeTheyCloseWithoutAReason)
{
    Scratch_dir dir("kept_whole");
    const std::string path = dir.file("log");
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
    EXPECT_EQ(read_file(path), "wa");

    // A writer that rewinds over text it no longer wants.
    FILE *f = plat_fopen_write_nofollow(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("abcdef", f);
    EXPECT_EQ(std::ftell(f), 6);
    ASSERT_EQ(std::fseek(f, 4, SEEK_SET), 0);
    EXPECT_EQ(plat_truncate_file(f, 4), 0);
    std::fputs("xy", f);
    EXPECT_EQ(plat_close_stream(f), 0);
    EXPECT_EQ(read_file(path), "abcdxy");
}

TEST(PlatformKeptStreams, AFullFileSystemIsTheReasonAtTheClose)
{
    Scratch_dir dir("kept_full");
    const std::string path = dir.file("full"), other = dir.file("room");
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
    EXPECT_EQ(read_file(other), "kept");
    EXPECT_EQ(plat_close_stream(nullptr), 0);
}
