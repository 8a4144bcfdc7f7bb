// String, path and file utilities: path splitting, number ranges, word
// copies, the two file tests and the checked conversion of a double to an
// int.
#include "runtime/utils.h"

#include "tests/support/program_runner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

TEST(SplitFilePath, SplitsAtLastSeparatorAndLastDotOfTheName)
{
    struct Case { const char *path; const char *dir; const char *name; const char *ext; };
    const Case cases[] = {
        {"c:\\models\\part.rev.model", "c:\\models", "part.rev", "model"},
        {"part", nullptr, "part", nullptr},
        {"\\x.y", "", "x", "y"},
        {"/data.d/readme", "/data.d", "readme", nullptr},   // a dot of a directory is no extension
        {"dir/.profile", "dir", "", "profile"},
        {"a/b\\c.txt", "a/b", "c", "txt"},                    // both separators
        {"name.", nullptr, "name", ""},
    };
    for (const Case &c : cases) {
        std::string buffer = c.path;
        char *dir = reinterpret_cast<char *>(1), *name = nullptr, *ext = reinterpret_cast<char *>(1);
        ASSERT_EQ(split_file_path(buffer.data(), &dir, &name, &ext), 0) << c.path;
        if (c.dir) EXPECT_STREQ(dir, c.dir) << c.path;
        else EXPECT_EQ(dir, nullptr) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        if (c.ext) EXPECT_STREQ(ext, c.ext) << c.path;
        else EXPECT_EQ(ext, nullptr) << c.path;
    }
    char empty[1] = "";
    char *dir, *name, *ext;
    EXPECT_EQ(split_file_path(empty, &dir, &name, &ext), -1);
    EXPECT_EQ(split_file_path(nullptr, &dir, &name, &ext), -1);
}

TEST(ParseNumberRanges, SetsListedNumbersAndRangesWithinTheFlags)
{
    struct Case { const char *text; std::vector<int> set; };
    const Case cases[] = {
        {"1,3 5-8", {1, 3, 5, 6, 7, 8}},
        {"2 - 4", {2, 3, 4}},
        {"7-3", {}},
        {"4-", {4}},
        {"5-8-9", {5, 6, 7, 8, 9}},
        {"0-2000", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"no numbers", {}},
        {"12, 99999999999999999999", {}},   // out of range, and a number too big for an int
        {"x9y", {9}},
        {"1-2", {1, 2}},                      // a range at the very end of the text
        {"3 ; 6", {3, 6}},
    };
    for (const Case &c : cases) {
        int flags[10];
        for (int &f : flags) f = 7;
        parse_number_ranges(c.text, 10, flags);
        std::vector<int> set;
        for (int k = 0; k < 10; ++k) {
            EXPECT_TRUE(flags[k] == 0 || flags[k] == 1) << c.text;
            if (flags[k]) set.push_back(k);
        }
        EXPECT_EQ(set, c.set) << c.text;
    }
}

TEST(StringCase, ConvertsAsciiLettersOnly)
{
    char text[] = "Ab z\xe9\xc9_9";
    str_to_upper(text);
    EXPECT_STREQ(text, "AB Z\xe9\xc9_9");
    str_to_lower(text);
    EXPECT_STREQ(text, "ab z\xe9\xc9_9");
    str_to_upper(nullptr);
    str_to_lower(nullptr);
}

TEST(GetWord, CopiesOneWordBoundedByTheDestination)
{
    const char line[] = "ON  POINTS layer";
    const int offsets[] = {0, 4, 11};
    const int lengths[] = {2, 6, 5};
    char word[8];
    get_word(1, offsets, lengths, line, word, sizeof word);
    EXPECT_STREQ(word, "POINTS");
    get_word(0, offsets, lengths, line, word, sizeof word);
    EXPECT_STREQ(word, "ON");

    char small[4];
    get_word(1, offsets, lengths, line, small, sizeof small);
    EXPECT_STREQ(small, "POI");

    const int bad_offsets[] = {-3};
    const int bad_lengths[] = {2};
    get_word(0, bad_offsets, bad_lengths, line, word, sizeof word);
    EXPECT_STREQ(word, "");
}

TEST(FileTests, ExistsOnlyForReadableFilesAndSizeFromStatus)
{
    Scratch_dir dir("utils_file_tests");
    const std::string file = dir.file("five.bin");
    write_file(file, "12345");
    EXPECT_EQ(file_exists(file.c_str()), 1);
    EXPECT_EQ(file_exists(dir.path.c_str()), 0);
    EXPECT_EQ(file_exists(dir.file("missing").c_str()), 0);
    EXPECT_EQ(file_size(file.c_str()), 5);
    EXPECT_EQ(file_size(nullptr), 0);
    EXPECT_EQ(file_size(dir.file("missing").c_str()), 0);

    const std::string locked = dir.file("locked");
    write_file(locked, "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // With rights that read any file (root) the file is readable after all:
    // the answer must be the one the system itself gives.
    std::ifstream probe(locked);
    EXPECT_EQ(file_exists(locked.c_str()), probe.is_open() ? 1 : 0);
}

// Damaged values of a file (NaN, 1e20) reach these before any cast: every
// value beyond the int range fails or is held, the limits themselves pass.
TEST(DoubleToInt, ChecksTheRangeBeforeTheCast)
{
    const double nan = std::nan("");
    struct Case {
        double value;
        int status, converted;   // converted: the int when status is 0
        int clamped;             // clamped_int(value, -5, 7)
    } cases[] = {
        {3.9, 0, 3, 3},
        {-3.9, 0, -3, -3},
        {2147483647.0, 0, 2147483647, 7},
        {2147483647.9, 0, 2147483647, 7},
        {-2147483648.0, 0, -2147483647 - 1, -5},
        {-2147483648.9, 0, -2147483647 - 1, -5},
        {2147483648.0, -1, 0, 7},
        {-2147483649.0, -1, 0, -5},
        {1e20, -1, 0, 7},
        {-1e300, -1, 0, -5},
        {nan, -1, 0, -5},
        {std::numeric_limits<double>::infinity(), -1, 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        int out = 0;
        EXPECT_EQ(double_to_int(c.value, &out), c.status);
        EXPECT_EQ(out, c.converted);
        EXPECT_EQ(clamped_int(c.value, -5, 7), c.clamped);
    }
}
