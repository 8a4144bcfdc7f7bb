// The start part reader on model images from the test builder: ASCII and
// EBCDIC parts, a part behind a leading section, and damaged files.
#include "catia4/write/driver/startpart.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/progress_fixture.h"

namespace {

// Model-section offset of byte b of header record n of a part whose header
// starts the file.
int header_byte(int n, int b) { return 80 * (n - 5) + b; }

// The smallest start part the tests need: units of 25.4 and a model dimension of 400 in header
// record 20, and the table words below. mvs 0 gives an ASCII image, 1 an EBCDIC one.
Cat_model_image inch_model(int mvs)
{
    Cat_model_image m = cat_new_model("START PART", mvs);
    cat_set_model_real(m, header_byte(20, 8), 25.4);
    cat_set_model_real(m, header_byte(20, 16), 400.0);
    // Rows are header record, byte and value. Values 32 to 37 stand in more than one place, and
    // these copies have to agree or opening the part prints an error.
    const int ira[][3] = {{12, 24, 31}, {12, 32, 33}, {12, 52, 34}, {12, 68, 35}, {12, 40, 36}, {12, 44, 37},
                          {13, 8, 32},  {13, 60, 38}, {13, 56, 32}, {13, 16, 33}, {13, 64, 33}, {13, 72, 36},
                          {13, 76, 37}, {14, 4, 34},  {14, 20, 35}, {15, 72, 39}};
    for (auto w : ira) cat_set_model_word(m, header_byte(w[0], w[1]), uint32_t(w[2]));
    return m;
}

// The open part and the write options are global, so they are reset around every test; otherwise
// the mvs setting of one test would decide which platform the next one accepts.
class Startpart_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
    void TearDown() override
    {
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
    // A failed write is reported but does not stop the test, which then goes on with the path.
    std::string write_part(const std::string &name, const Cat_bytes &bytes)
    {
        std::string path = scratch_file(name);
        EXPECT_TRUE(cat_write_bytes(path, bytes));
        return path;
    }
};

TEST_F(Startpart_test, AsciiPartOpensWithItsHeaderAndUnits)
{
    Cat_model_image m = inch_model(0);
    const int links3 = cat_add_index_record(m, 7, 2, 3);
    // Set before the image is turned into bytes. The word is read back below as data pointer 0x11,
    // without its top byte 0x05.
    cat_set_index_word(m, links3, 5, 0x05000011);
    const std::string path = write_part("inch.model", cat_model_block_bytes(m));
    EXPECT_EQ(stp_header_record(1), nullptr);
    EXPECT_EQ(stp_is_open(), 0);
    // Output is captured to show that a part with agreeing table words opens silently.
    std::string out = capture_stdout([&] { EXPECT_EQ(stp_open(path.c_str()), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(startpart.kind, STARTPART_ASCII);
    EXPECT_EQ(startpart.header_offset, 0);
    EXPECT_EQ(startpart.header_count, 25);
    EXPECT_DOUBLE_EQ(startpart.units, 25.4);
    EXPECT_DOUBLE_EQ(startpart.model_dimension, 400.0);
    EXPECT_EQ(startpart.inch, 1);
    EXPECT_EQ(startpart.metric, 0);
    EXPECT_EQ(stp_is_open(), 1);
    // Slot order is not file order: 39 comes second although it is written last, in header record
    // 15.
    const int32_t ira[STARTPART_IRA_SLOTS] = {31, 39, 32, 33, 34, 35, 36, 37, 38};
    for (int i = 0; i < STARTPART_IRA_SLOTS; ++i) EXPECT_EQ(startpart.ira[i], ira[i]) << i;
    ASSERT_NE(stp_header_record(2), nullptr);
    EXPECT_EQ(memcmp(stp_header_record(2), "CATIA ", 6), 0);
    // Header records count from 1, so with 25 of them record 26 gives null.
    EXPECT_EQ(stp_header_record(26), nullptr);

    EXPECT_EQ(stp_read_index_record(0), nullptr);
    unsigned char *rec = stp_read_index_record(links3);
    ASSERT_NE(rec, nullptr);
    int type = 0, subtype = 0;
    stp_index_type(rec, &type, &subtype);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(subtype, 2);
    EXPECT_EQ(stp_index_data_ptr(rec), 0x11);
    EXPECT_EQ(stp_index_data_ptr(nullptr), 0);
    // The record returned is the caller's to free.
    free(rec);
    EXPECT_EQ(stp_read_index_record(1 << 20), nullptr);

    // Closing gives 0 when a part was open and 1 when none was; after it both kinds of record read
    // as null.
    EXPECT_EQ(stp_close(), 0);
    EXPECT_EQ(stp_header_record(1), nullptr);
    EXPECT_EQ(stp_close(), 1);
    EXPECT_EQ(stp_read_index_record(links3), nullptr);
}

TEST_F(Startpart_test, PlatformMustFitTheOutput)
{
    const std::string ascii = write_part("aix.model", cat_model_block_bytes(inch_model(0)));
    const std::string ebcdic = write_part("mvs.model", cat_model_block_bytes(inch_model(1)));
    catia_write_options.mvs = 1;
    // A part of the wrong platform is refused but left open, so it still has to be closed, unlike
    // the damaged files further down.
    EXPECT_EQ(stp_open(ascii.c_str()), STARTPART_WRONG_PLATFORM);
    EXPECT_EQ(stp_is_open(), 1);
    EXPECT_EQ(stp_close(), 0);
    EXPECT_EQ(stp_close(), 1);
    EXPECT_EQ(stp_open(ebcdic.c_str()), 0);
    EXPECT_EQ(startpart.kind, STARTPART_EBCDIC);
    // The same file that has just opened is now refused, so the option is consulted at each open.
    // No close comes between the two calls.
    catia_write_options.mvs = 0;
    EXPECT_EQ(stp_open(ebcdic.c_str()), STARTPART_WRONG_PLATFORM);
    stp_close();
    EXPECT_EQ(stp_open(nullptr), STARTPART_NO_PATH);
    EXPECT_EQ(stp_open(scratch_file("nosuch.model").c_str()), STARTPART_OPEN_FAILED);
}

TEST_F(Startpart_test, PartBehindALeadingSection)
{
    // 240 bytes, a section of 160 bytes, the record that ends the chain.
    Cat_bytes file(240, 0);
    // The length word sits in an 80-byte record of its own: 240 + 80 + 160 = 480 is the next one.
    // There 0xffffffff ends the chain, and the model starts at 480 + 80 = 560.
    cat_put_be32(file, 240, 160);
    file.resize(480, 0x11);
    cat_put_be32(file, 480, 0xffffffffu);
    file.resize(560, 0);
    const size_t leading = file.size();
    const Cat_bytes model = cat_model_block_bytes(inch_model(0));
    file.insert(file.end(), model.begin(), model.end());
    const std::string path = write_part("behind.model", file);
    ASSERT_EQ(stp_open(path.c_str()), 0);
    EXPECT_EQ(startpart.kind, STARTPART_ASCII_BEHIND);
    EXPECT_EQ(startpart.header_offset, (long long)leading);
    EXPECT_DOUBLE_EQ(startpart.units, 25.4);
    // The file position after the copy shows that exactly the 560 bytes before the header were
    // written.
    FILE *out = tmpfile();
    EXPECT_EQ(stp_copy_leading_part(out), 0);
    EXPECT_EQ(ftell(out), (long)leading);
    fclose(out);
    // Result 1 means no output file; result 2, below, means that the part has nothing in front of
    // its header.
    EXPECT_EQ(stp_copy_leading_part(nullptr), 1);
    stp_close();
    ASSERT_EQ(stp_open(write_part("plain.model", model).c_str()), 0);
    out = tmpfile();
    EXPECT_EQ(stp_copy_leading_part(out), 2);
    fclose(out);
}

TEST_F(Startpart_test, DamagedPartsAreRefusedWithoutReadingPastTheFile)
{
    const Cat_bytes good = cat_model_block_bytes(inch_model(0));
    struct Case {
        const char *name;
        Cat_bytes bytes;
        int result;
    };
    // Read as signed, -100 would lead from 240 to 240 + 80 - 100 = 220, back before the section's
    // own record, so a walk along the chain would not advance.
    Cat_bytes zero_length(240, 0);
    cat_put_be32(zero_length, 240, uint32_t(-100));   // a section of no length
    zero_length.resize(400, 0);
    Cat_bytes negative(240, 0);
    cat_put_be32(negative, 240, uint32_t(-2000000000));
    negative.resize(400, 0);
    // An empty section leads from 240 to 320, where the chain ends; the 80 bytes left from 400 on
    // are too few for a header.
    Cat_bytes chain_end(240, 0);
    cat_put_be32(chain_end, 240, 0);
    cat_put_be32(chain_end, 320, 0xffffffffu);
    cat_put_be32(chain_end, 400, 0xffffffffu);
    chain_end.resize(480, 0);
    // A sound part otherwise, but the length at 240 reaches far beyond the end of the file.
    Cat_bytes huge_section = good;
    cat_put_be32(huge_section, 240, 0x7fff0000u);
    // The 25 header records of 80 bytes take 2000 bytes, so a cut at 1700 falls inside record 22.
    // The "header" case, cut at 1000, ends in record 13.
    Cat_bytes no_index_length = good;
    no_index_length.resize(1700);
    Case cases[] = {
        {"empty", {}, 3},
        {"short", Cat_bytes(100, 0), 3},
        {"zero", zero_length, 3},
        {"negative", negative, 3},
        {"chain", chain_end, 3},
        {"huge", huge_section, 3},
        {"cut", no_index_length, 3},
        {"header", Cat_bytes(good.begin(), good.begin() + 1000), 3},
    };
    // All of them give the same result and leave no part open, so the loop needs no close.
    for (const Case &c : cases) {
        EXPECT_EQ(stp_open(write_part(c.name, c.bytes).c_str()), c.result) << c.name;
        EXPECT_EQ(stp_is_open(), 0) << c.name;
    }
}

TEST_F(Startpart_test, InconsistentTableWordsArePrinted)
{
    Cat_model_image m = inch_model(0);
    // Each changed word has a twin that keeps its value: 32 at record 13 byte 8, and 35 at record
    // 12 byte 68.
    cat_set_model_word(m, header_byte(13, 56), 99);
    cat_set_model_word(m, header_byte(14, 20), 98);
    const std::string path = write_part("odd.model", cat_model_block_bytes(m));
    // Disagreeing copies are printed but do not stop the opening, and the slot keeps 32 rather
    // than 99.
    std::string out = capture_stdout([&] { EXPECT_EQ(stp_open(path.c_str()), 0); });
    EXPECT_EQ(out, "Error master work space STP_IRA 32 99\nError set STP_IRA 35 98\n");
    EXPECT_EQ(startpart.ira[2], 32);
}

}  // namespace
