// The checked model open with its messages, the model's unit, the title
// print and the input-kind test on MVS titles.
#include <cstring>

#include "tests/catia4/read/cat_read_fixture.h"

namespace {

using Model_open_test = Cat_read_fixture;

constexpr size_t OPEN_RECORD = 80;
// The first three 80-byte records fill bytes 0 to 239, so the length record starts at offset 240.
constexpr size_t MODEL_LENGTH_RECORD = 3 * OPEN_RECORD;   // title, signature, spare, then the Model length

Cat_model_image open_small_model(int mvs = 0)
{
    Cat_model_image m = cat_new_model("SMALL MODEL", mvs);
    cat_set_master_workspace(m, cat_add_workspace(m, {}));
    return m;
}

}  // namespace

TEST_F(Model_open_test, DamagedLengthRecordsAreNamed)
{
    struct Case { uint32_t length; unsigned text; const char *screen; const char *error; };
    const Case cases[] = {
        {1280, 'A', "  Invalid character in pointer record\n", "Error: Invalid character in pointer record\n"},
        {0x80000000u, 0x40, "  Internal pointer not positive\n", "Error: Internal pointer not positive\n"},
        {1282, 0x40, "  Internal pointer not divisible by 4\n", "Error: Internal pointer not divisible by 4\n"},
    };
    for (const Case &c : cases) {
        open_progress("damaged.log", false);
        Cat_bytes bytes = cat_model_file_bytes({open_small_model()});
        cat_put_be32(bytes, MODEL_LENGTH_RECORD, c.length);
        // The length takes bytes 0 to 3 of the record, so a character written at byte 9 leaves it
        // intact.
        cat_put_byte(bytes, MODEL_LENGTH_RECORD + 9, c.text);
        const std::string path = write_bytes("damaged.model", bytes);
        std::string screen = capture_stdout([&] { EXPECT_EQ(open_model(path), -1); });
        EXPECT_TRUE(contains(screen, "  The binary file is not a valid CATIA file\n")) << screen;
        EXPECT_TRUE(contains(screen, c.screen)) << screen;
        const std::string text = progress_text();
        EXPECT_TRUE(contains(text, "Error: opening the required CATIA model file\n    " + path + "\n")) << text;
        EXPECT_TRUE(contains(text, c.error)) << text;
        EXPECT_TRUE(contains(text, "Note : This can be caused by ascii FTP to a PC\n")) << text;
    }
}

TEST_F(Model_open_test, MissingFileAndOtherCodes)
{
    // Nothing is written at this path, so the open fails on file access rather than on content.
    const std::string missing = scratch_file("none.model");
    std::string screen = capture_stdout([&] { EXPECT_EQ(open_model(missing), -1); });
    EXPECT_TRUE(contains(screen, "  Error in accessing file - check file name\n"));
    EXPECT_TRUE(contains(progress_text(), "Error: in accessing file - check file name\n" + missing + "\n"));

    // No model 3 in a one-model file: the interface's own code.
    translator_options.model = 3;
    const std::string path = write_model("one.model", open_small_model());
    screen = capture_stdout([&] { EXPECT_EQ(open_model(path), -1); });
    EXPECT_TRUE(contains(progress_text(), "Error: code 217\n")) << progress_text();
    EXPECT_TRUE(contains(progress_text(), "ERROR: Reading the model file\n"));
    // Two opens have failed by now, yet the expected count is 1, not 2.
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_F(Model_open_test, OpenTakesTitleUnitAndPath)
{
    Cat_model_image m = open_small_model(1);
    // The real at 1208 has to come back unchanged as the unit in the translator options.
    cat_set_model_real(m, 1208, 25.4);
    const std::string path = write_model("inch.model", m);
    std::string title;
    ASSERT_EQ(open_model(path, &title), 0);
    EXPECT_EQ(title.size(), 80u);
    EXPECT_DOUBLE_EQ(translator_options.units, 25.4);
    EXPECT_STREQ(get_current_model_path(), path.c_str());
    EXPECT_EQ(cat_mvs_part, 1);

    // The title is stored in EBCDIC; the print converts and trims it.
    char buffer[CAT_TITLE_SIZE];
    std::memcpy(buffer, title.c_str(), CAT_TITLE_SIZE);
    std::string screen = capture_stdout([&] { print_cat_title(buffer); });
    EXPECT_EQ(screen, "    CATIA title   : SMALL MODEL\n \n");
    EXPECT_TRUE(contains(progress_text(), "    CATIA title   : SMALL MODEL\n"));
}

TEST_F(Model_open_test, TitlePrintForms)
{
    struct Case { std::string title; const char *screen; };
    const std::string long_title(57, '\xC1');   // 57 EBCDIC A's
    // The two blank titles, one in ASCII and one in EBCDIC, print nothing. The 57-letter title
    // moves to a line of its own below the heading; its null marks that the expected text is built
    // in the loop.
    const Case cases[] = {
        {std::string(80, ' '), ""},
        {std::string(70, '\x40'), ""},
        {std::string("\xC1\xC2", 2) + std::string(78, '\x40'), "    CATIA title   : AB\n \n"},
        {long_title, nullptr},
    };
    for (const Case &c : cases) {
        // Zero filling matters for the 57- and 70-byte titles, which leave the end of the buffer
        // unwritten.
        char buffer[CAT_TITLE_SIZE] = {};
        std::memcpy(buffer, c.title.data(), c.title.size());
        const std::string screen = capture_stdout([&] { print_cat_title(buffer); });
        const std::string expected =
            c.screen ? c.screen : "    CATIA title   : \n    " + std::string(57, 'A') + "\n \n";
        EXPECT_EQ(screen, expected);
    }
}

TEST_F(Model_open_test, EbcdicTitleLettersAreStillAModel)
{
    // Title letters at byte 32 read as a negative word: still a model file.
    Cat_model_image m = open_small_model(1);
    // Counting from zero, letter 32 is G, 0xC7 in EBCDIC. Its top bit is set, so a signed
    // big-endian word starting there is negative.
    m.title = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP";
    const std::string path = write_model("mvs.model", m);
    // The kind test and the full open have to agree that this is a model.
    EXPECT_EQ(get_cat_input_kind(path.c_str(), 1), CAT_INPUT_MODEL);
    EXPECT_EQ(open_model(path), 0);
}
