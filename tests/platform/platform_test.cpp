/*
 * Checks the platform layer's path, file, folder, environment and system-name functions, mostly by
 * running tables of cases through one call and comparing the result. The path, wildcard and
 * version tests work on strings alone, while the file tests make real files, a FIFO and links,
 * then look at them through the platform calls. Tests share no fixture, but the environment and
 * the temporary directory belong to the whole process, so a changed variable is unset again and
 * file names carry the process id.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/program_runner.h"

TEST(PlatformPaths, JoinAddsOneSeparatorOnlyWhenNeeded)
{
    struct Case { const char *dir; const char *name; const char *want; };
    // A trailing backslash counts as a separator too, so nothing is added after it. An empty or
    // null directory gives the bare name, since a leading slash would turn a relative path into an
    // absolute one.
    const Case cases[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a\\", "b", "a\\b"}, {"", "b", "b"}, {nullptr, "b", "b"},
    };
    for (const Case &c : cases) {
        char out[16];
        ASSERT_EQ(plat_path_join(out, sizeof out, c.dir, c.name), 0);
        EXPECT_STREQ(out, c.want);
    }
    // The joined "abc/d" needs six bytes with its NUL, so four must give -1.
    char tiny[4];
    EXPECT_EQ(plat_path_join(tiny, sizeof tiny, "abc", "d"), -1);
}

TEST(PlatformPaths, BasenameAcceptsBothSeparators)
{
    // The result is the index of the first character after the last separator: here the
    // backslashes stand at 2 and 4, so the name starts at 5. Without a separator it is 0.
    EXPECT_EQ(plat_path_basename_offset("c:\\m\\x.model"), 5u);
    EXPECT_EQ(plat_path_basename_offset("/tmp/x"), 5u);
    EXPECT_EQ(plat_path_basename_offset("x"), 0u);
}

TEST(PlatformFiles, DirectoryIsNotARegularFile)
{
    EXPECT_EQ(plat_is_directory("/"), 1);
    EXPECT_EQ(plat_is_regular_file("/"), 0);
    EXPECT_EQ(plat_path_exists("/no/such/path/at/all"), 0);
}

TEST(PlatformTemp, TempDirFollowsKscTempDirFirst)
{
    plat_setenv("KSC_TEMP_DIR", "/var/tmp/ks");
    EXPECT_STREQ(plat_temp_dir(), "/var/tmp/ks");
    plat_setenv("KSC_TEMP_DIR", nullptr);
    EXPECT_NE(plat_temp_dir(), nullptr);
}

TEST(PlatformSystem, NameIsTheRunningSystemsOwnAndFitsTheBuffer)
{
    char name[64];
    plat_system_name(name, sizeof name);
#if defined(__linux__)
    EXPECT_STREQ(name, "Linux");
#else
    EXPECT_STRNE(name, "");
#endif
    // Unlike the path join, a name too long for the buffer is cut: three bytes hold two characters
    // and the NUL.
    char small[3];
    plat_system_name(small, sizeof small);
    EXPECT_EQ(std::strlen(small), 2u);
}

TEST(PlatformFolders, WildcardsKeepTheirCaseAndVersionsCompareByNumber)
{
    // The pattern must cover the whole name, so a trailing ".bak" fails, and letter case counts.
    struct Case {
        const char *pattern;
        const char *name;
        int matches;
    } cases[] = {
        {"trelmo_c5r*_vwr.cmd", "trelmo_c5r28_vwr.cmd", 1},
        {"trelmo_c5r*_vwr.cmd", "TRELMO_C5R28_VWR.CMD", 0},
        {"trelmo_c5r*_vwr.cmd", "trelmo_c5r28_vwr.cmd.bak", 0},
        {"*.icem", "a.icem", 1},
        {"*.icem", "a.ICEM", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(plat_name_matches(c.pattern, c.name), c.matches) << c.name;

    // Compared as plain text, "9" would sort after "10"; digit runs have to be compared as
    // numbers.
    EXPECT_LT(plat_version_compare("trelmo_c5r9_vwr.cmd", "trelmo_c5r10_vwr.cmd"), 0);
    EXPECT_GT(plat_version_compare("trelmo_c5r28_vwr.cmd", "trelmo_c5r3_vwr.cmd"), 0);
    EXPECT_EQ(plat_version_compare("a1", "a1"), 0);

    // A folder that cannot be read is told apart from an empty one.
    int seen = 0;
    // The lambda captures nothing so that it can pass as a plain function pointer; the counter
    // travels through the context argument.
    auto count = [](const char *, void *context) {
        ++*static_cast<int *>(context);
        return 0;
    };
    EXPECT_EQ(plat_list_folder("/no/such/folder", count, &seen), -1);
    EXPECT_EQ(seen, 0);
}

// Reads at an offset through a descriptor of its own: the bytes asked for,
// fewer where the file ends, nothing past it, an error for no descriptor;
// the stream it was made from keeps its position and the descriptor
// outlives the stream.
TEST(PlatformFiles, ReadsAtAnOffsetThroughASharedDescriptor)
{
    char path[4096];
    const std::string name = "ks_platform_read_at_" + std::to_string(plat_getpid()) + ".bin";
    ASSERT_EQ(plat_path_join(path, sizeof path, plat_temp_dir(), name.c_str()), 0);
    FILE *out = std::fopen(path, "wb");
    ASSERT_NE(out, nullptr);
    // Each byte holds the low eight bits of its offset, so the expected value follows from the
    // position alone: offset 500 holds 244.
    for (int k = 0; k < 1000; ++k) std::fputc(k & 0xFF, out);
    std::fclose(out);

    FILE *in = std::fopen(path, "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fseek(in, 10, SEEK_SET), 0);
    const int fd = plat_share_descriptor(in);
    ASSERT_GE(fd, 0);
    unsigned char got[64] = {};
    struct Case {
        long long offset;
        size_t length;
        long long count;
    } cases[] = {{0, 16, 16}, {500, 64, 64}, {990, 64, 10}, {1000, 8, 0}, {5000, 8, 0}};
    // From 990 only 10 of the 1000 bytes remain, so a request for 64 returns 10; at or past the
    // end the count is 0, not an error.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(plat_read_at(fd, got, c.length, c.offset), c.count);
        for (long long k = 0; k < c.count; ++k) EXPECT_EQ(got[k], static_cast<unsigned char>((c.offset + k) & 0xFF));
    }
    EXPECT_EQ(std::ftell(in), 10);
    // Reading a byte proves the position by content as well: offset 10 holds the value 10.
    EXPECT_EQ(std::fgetc(in), 10);
    std::fclose(in);
    EXPECT_EQ(plat_read_at(fd, got, 4, 200), 4);
    EXPECT_EQ(got[0], 200);
    plat_close_descriptor(fd);
    EXPECT_EQ(plat_read_at(-1, got, 4, 0), -1);
    EXPECT_EQ(plat_read_at(fd, got, 4, -1), -1);
    EXPECT_EQ(plat_share_descriptor(nullptr), -1);
    plat_remove_file(path);
}


// What stands at an input path, told without waiting on any of it: a FIFO
// without a writer and a device answer at once, a link is followed, and
// the system's code comes with a path that does not lead to a file.
TEST(PlatformFiles, InputKindIsToldWithoutWaitingOnTheFile)
{
    Scratch_dir dir("platform_input_kind");
    write_file(dir.file("model"), "bytes");
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that opened it
    // would hang here.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.file("model"), dir.file("to_model"));
    std::filesystem::create_symlink(dir.file("gone"), dir.file("to_nothing"));
    // A dangling link counts as missing, but a path that runs through a regular file is
    // unreadable, with ENOTDIR.
    struct Case {
        std::string path;
        int kind;
        int error;
    } cases[] = {
        {dir.file("model"), PLAT_INPUT_READABLE, 0},
        {dir.file("to_model"), PLAT_INPUT_READABLE, 0},
        {dir.file("none"), PLAT_INPUT_MISSING, ENOENT},
        {dir.file("to_nothing"), PLAT_INPUT_MISSING, ENOENT},
        {"", PLAT_INPUT_MISSING, ENOENT},
        {dir.file("model/child"), PLAT_INPUT_UNREADABLE, ENOTDIR},
        {dir.path, PLAT_INPUT_DIRECTORY, 0},
        {dir.file("fifo"), PLAT_INPUT_FIFO, 0},
        {"/dev/null", PLAT_INPUT_DEVICE, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Starts at a value no case expects, so a 0 shows that the call stored it.
        int error = -1;
        EXPECT_EQ(plat_check_input_file(c.path.c_str(), &error), c.kind);
        EXPECT_EQ(error, c.error);
        // Only what it finds readable is opened.
        FILE *file = plat_fopen_input(c.path.c_str(), "r");
        EXPECT_EQ(file != nullptr, c.kind == PLAT_INPUT_READABLE);
        if (file) std::fclose(file);
    }
    EXPECT_EQ(plat_check_input_file(nullptr, nullptr), PLAT_INPUT_MISSING);
}
