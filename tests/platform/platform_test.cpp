#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

TEST(PlatformPaths, JoinAddsOneSeparatorOnlyWhenNeeded)
{
    struct Case { const char *dir; const char *name; const char *want; };
    const Case cases[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a\\", "b", "a\\b"}, {"", "b", "b"}, {nullptr, "b", "b"},
    };
    for (const Case &c : cases) {
        char out[16];
        ASSERT_EQ(plat_path_join(out, sizeof out, c.dir, c.name), 0);
        EXPECT_STREQ(out, c.want);
    }
    char tiny[4];
    EXPECT_EQ(plat_path_join(tiny, sizeof tiny, "abc", "d"), -1);
}

TEST(PlatformPaths, BasenameAcceptsBothSeparators)
{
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
    char small[3];
    plat_system_name(small, sizeof small);
    EXPECT_EQ(std::strlen(small), 2u);
}

TEST(PlatformFolders, WildcardsKeepTheirCaseAndVersionsCompareByNumber)
{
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

    EXPECT_LT(plat_version_compare("trelmo_c5r9_vwr.cmd", "trelmo_c5r10_vwr.cmd"), 0);
    EXPECT_GT(plat_version_compare("trelmo_c5r28_vwr.cmd", "trelmo_c5r3_vwr.cmd"), 0);
    EXPECT_EQ(plat_version_compare("a1", "a1"), 0);

    // A folder that cannot be read is told apart from an empty one.
    int seen = 0;
    auto count = [](const char *, void *context) {
        ++*static_cast<int *>(context);
        return 0;
    };
    EXPECT_EQ(plat_list_folder("/no/such/folder", count, &seen), -1);
    EXPECT_EQ(seen, 0);
}

// Huge-page advice is only advice: any range, aligned or not, large or
// small, keeps its contents and stays usable.
TEST(PlatformMemory, BulkAdviceKeepsContents)
{
    plat_advise_bulk_memory(nullptr, 1 << 22);
    const size_t n = (size_t{5} << 20) + 123;
    std::vector<unsigned char> bytes(n);
    for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<unsigned char>(k * 7);
    plat_advise_bulk_memory(bytes.data() + 1, n - 1);
    plat_advise_bulk_memory(bytes.data(), 100);
    size_t wrong = 0;
    for (size_t k = 0; k < n; ++k) wrong += bytes[k] != static_cast<unsigned char>(k * 7);
    EXPECT_EQ(wrong, 0u);
    bytes.resize(2 * n, 1);
    EXPECT_EQ(bytes[2 * n - 1], 1);
}

// A prepared heap serves a run's small records from the room it made: ten
// megabytes of them later take no further growth of the heap, and each
// keeps its contents. Sizes outside the range leave the heap alone.
TEST(PlatformMemory, PreparedHeapServesSmallRecordsFromItsRoom)
{
    EXPECT_EQ(plat_prepare_heap(0), 0);
    EXPECT_EQ(plat_prepare_heap((size_t{4} << 20) - 1), 0);
    EXPECT_EQ(plat_prepare_heap(size_t{2} << 30), 0);
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    ASSERT_EQ(plat_prepare_heap(size_t{16} << 20), 1);
    constexpr int count = 100000;
    std::vector<unsigned char *> records(count);
    const void *end = sbrk(0);
    for (int k = 0; k < count; ++k) {
        records[k] = static_cast<unsigned char *>(std::malloc(100));
        ASSERT_NE(records[k], nullptr);
        std::memset(records[k], k & 0xff, 100);
    }
    EXPECT_EQ(sbrk(0), end);
    int wrong = 0;
    for (int k = 0; k < count; ++k) {
        wrong += records[k][0] != (k & 0xff) || records[k][99] != (k & 0xff);
        std::free(records[k]);
    }
    EXPECT_EQ(wrong, 0);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);   // the heap may shrink again, as for any other test
#endif
}
