// Small text outputs appear whole or not at all: replaced, or appended to
// when the confirm-file variable asks for it.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "runtime/text_file.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

class Text_file : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.txt", false);
    }
};

TEST_F(Text_file, ReplacedOrAppendedOnlyWhenClosed)
{
    const std::string path = scratch_file("_ps");
    write_file(path, "old\n");
    for (const char *append : {static_cast<const char *>(nullptr), "1"}) {
        Scoped_env env("KS_APPEND_TO_CONFIRM_FILE", append);
        start_next_run();  // the variable is read at the start of a run
        open_progress("progress.txt", false);
        write_file(path, "old\n");
        FILE *f = nullptr;
        ASSERT_EQ(open_text_file(path.c_str(), &f), 0);
        write_text_line(f, "new");
        EXPECT_EQ(read_file(path), "old\n");  // not yet
        ASSERT_EQ(close_text_file(f), 0);
        EXPECT_EQ(read_file(path), append ? "old\nnew\n" : "new\n");
    }
    // An abandoned output leaves the file as it was and nothing beside it.
    FILE *f = nullptr;
    ASSERT_EQ(start_text_output(path.c_str(), 0, &f), 0);
    write_text_line(f, "half");
    abandon_text_output(f);
    EXPECT_EQ(read_file(path), "old\nnew\n");
    int entries = 0;
    plat_list_folder(scratch_file("").c_str(), [](const char *, void *n) { return ++*static_cast<int *>(n), 0; },
                     &entries);
    EXPECT_EQ(entries, 2);  // _ps and the progress file
}

TEST_F(Text_file, OpenFailureIsReported)
{
    FILE *f = nullptr;
    const std::string path = scratch_file("missing/dir/_ps");
    EXPECT_EQ(open_text_file(path.c_str(), &f), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(progress_text().find("Error - failure to open text file for write access\n"), std::string::npos);
    EXPECT_NE(progress_text().find("File name " + path + "\n"), std::string::npos);
    char text[] = "   a b ";
    strip_leading_blanks(text);
    EXPECT_STREQ(text, "a b ");
}

}  // namespace
