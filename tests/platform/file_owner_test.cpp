// The owner of a file: a file this test makes is owned by the account the
// test runs under; the name is stored only when it fits the buffer with its
// terminating NUL.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Temp_file {
    char path[512];
    Temp_file()
    {
        plat_path_join(path, sizeof path, plat_temp_dir(), "ks_file_owner_test.dat");
        plat_remove_file(path);
        EXPECT_EQ(plat_create_file_exclusive(path), 0);
    }
    ~Temp_file() { plat_remove_file(path); }
};

TEST(FileOwner, NamesTheOwnerWhenTheBufferHoldsIt)
{
    Temp_file file;
    char owner[256];
    ASSERT_EQ(get_file_owner(file.path, owner, sizeof owner, nullptr), 1);
    const size_t length = std::strlen(owner);
    ASSERT_GT(length, 0u);

    // Exactly room for the name and its NUL; one byte less stores nothing.
    std::string fits(length + 1, '#');
    EXPECT_EQ(get_file_owner(file.path, fits.data(), fits.size(), nullptr), 1);
    EXPECT_STREQ(fits.c_str(), owner);
    std::string short_buffer(length, '#');
    EXPECT_EQ(get_file_owner(file.path, short_buffer.data(), short_buffer.size(), nullptr), 0);
    EXPECT_EQ(short_buffer, std::string(length, '#'));
}

TEST(FileOwner, MissingFileOrNameGivesZero)
{
    char owner[64] = "unchanged";
    EXPECT_EQ(get_file_owner(nullptr, owner, sizeof owner, nullptr), 0);
    EXPECT_EQ(get_file_owner("/no/such/dir/file.model", owner, sizeof owner, nullptr), 0);
    EXPECT_STREQ(owner, "unchanged");
}

}  // namespace
