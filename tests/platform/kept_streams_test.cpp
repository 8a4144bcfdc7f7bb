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

// The knob that fakes a full file system is built into test builds only.
#ifndef NDEBUG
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
#endif

// A held stream reads, patches and seeks in memory, across the blocks it is
// held in, and its file gets every byte at the close.
TEST(PlatformKeptStreams, HeldStreamsKeepTheirBytesUntilTheClose)
{
    Scratch_dir dir("kept_held");
    const std::string path = dir.file("held");
    FILE *f = plat_fopen_held_rw(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat_fopen_held_rw(path.c_str()), nullptr);   // made exclusively
    // Past the first block, so that reads and patches cross a block's end.
    const size_t block = size_t(1) << 20;
    std::string bytes(block + 4096, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    EXPECT_EQ(plat_file_size(path.c_str()), 0);   // nothing reached the file yet

    struct Case {
        long long offset;
        size_t length;
        int result;
    };
    const long long end = static_cast<long long>(bytes.size());
    const Case cases[] = {
        {0, 8, PLAT_HELD_DONE},
        {static_cast<long long>(block) - 3, 8, PLAT_HELD_DONE},
        {end - 8, 8, PLAT_HELD_DONE},
        {end, 0, PLAT_HELD_DONE},
        {end - 4, 8, PLAT_HELD_OUTSIDE},
        {end + 4, 4, PLAT_HELD_OUTSIDE},
        {-4, 4, PLAT_HELD_OUTSIDE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        char got[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
        EXPECT_EQ(plat_held_read(f, c.offset, got, c.length), c.result);
        if (c.result == PLAT_HELD_DONE) EXPECT_EQ(std::string(got, c.length), bytes.substr(size_t(c.offset), c.length));
        else EXPECT_EQ(std::string(got, 8), "--------");
        EXPECT_EQ(plat_held_patch(f, c.offset, "ABCDEFGH", c.length), c.result);
        if (c.result == PLAT_HELD_DONE) bytes.replace(size_t(c.offset), c.length, std::string("ABCDEFGH", c.length));
    }
    // The stream's own position is left alone, and text still in its buffer
    // counts: a patch right after an append reaches it.
    EXPECT_EQ(std::ftell(f), end);
    ASSERT_GE(std::fputs("tail", f), 0);
    EXPECT_EQ(plat_held_patch(f, end + 2, "IL", 2), PLAT_HELD_DONE);
    bytes += "taIL";
    // A read through the stream after a patch sees the patch.
    ASSERT_EQ(std::fseek(f, static_cast<long>(block) - 3, SEEK_SET), 0);
    char through[8];
    ASSERT_EQ(std::fread(through, 1, 8, f), 8u);
    EXPECT_EQ(std::string(through, 8), "ABCDEFGH");
    EXPECT_EQ(plat_held_patch(f, static_cast<long long>(block) - 3, "12345678", 8), PLAT_HELD_DONE);
    bytes.replace(block - 3, 8, "12345678");
    ASSERT_EQ(std::fseek(f, static_cast<long>(block) - 3, SEEK_SET), 0);
    ASSERT_EQ(std::fread(through, 1, 8, f), 8u);
    EXPECT_EQ(std::string(through, 8), "12345678");
    // Written past the end, the gap reads as zeros, as in a file.
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    ASSERT_EQ(std::fseek(f, 3, SEEK_CUR), 0);
    ASSERT_GE(std::fputs("z", f), 0);
    bytes += std::string(3, '\0') + "z";
    EXPECT_EQ(plat_close_stream(f), 0);
    EXPECT_EQ(read_file(path), bytes);

    // Other streams are not held ones.
    FILE *plain = plat_fopen_exclusive_rw(dir.file("plain").c_str());
    ASSERT_NE(plain, nullptr);
    std::fputs("abcd", plain);
    char got[4];
    EXPECT_EQ(plat_held_read(plain, 0, got, 4), PLAT_HELD_NOT_HELD);
    EXPECT_EQ(plat_held_patch(plain, 0, "wxyz", 4), PLAT_HELD_NOT_HELD);
    EXPECT_EQ(plat_held_read(nullptr, 0, got, 4), PLAT_HELD_NOT_HELD);
    EXPECT_EQ(plat_close_stream(plain), 0);
    EXPECT_EQ(read_file(dir.file("plain")), "abcd");

#ifndef NDEBUG
    // A full file system is the reason at the close.
    const std::string full = dir.file("full");
    ASSERT_EQ(plat_setenv("KS_PLAT_NO_SPACE_IF", full.c_str()), 0);
    FILE *held_full = plat_fopen_held_rw(full.c_str());
    plat_setenv("KS_PLAT_NO_SPACE_IF", nullptr);
    ASSERT_NE(held_full, nullptr);
    EXPECT_GE(std::fputs("lost at the close", held_full), 0);
    EXPECT_EQ(std::fflush(held_full), 0);
    EXPECT_EQ(plat_close_stream(held_full), ENOSPC);
#endif
}

// A held stream dropped before its file is removed leaves the file as it
// was made (empty), frees its bytes and reports no failure; another stream
// is closed as usual, its bytes written.
TEST(PlatformKeptStreams, ADroppedHeldStreamNeverWritesItsFile)
{
    Scratch_dir dir("kept_dropped");
    const std::string path = dir.file("dropped");
    FILE *f = plat_fopen_held_rw(path.c_str());
    ASSERT_NE(f, nullptr);
    const std::string bytes(3 << 20, 'x');   // over several held blocks
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    EXPECT_GE(std::fputs("still buffered", f), 0);
    EXPECT_EQ(plat_drop_held_stream(f), 0);
    EXPECT_EQ(read_file(path), "");

    const std::string plain_path = dir.file("plain");
    FILE *plain = plat_fopen_exclusive_rw(plain_path.c_str());
    ASSERT_NE(plain, nullptr);
    std::fputs("kept", plain);
    EXPECT_EQ(plat_drop_held_stream(plain), 0);
    EXPECT_EQ(read_file(plain_path), "kept");
}
