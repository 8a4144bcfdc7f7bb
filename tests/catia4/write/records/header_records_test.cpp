// Header records of a model without a STARTPART, against bytes worked out by
// hand, in both target platforms, and the creation summary.
#include "catia4/write/records/format/header_records.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

namespace {

// EBCDIC of the few characters the header holds, from the code page's chart.
std::vector<unsigned char> ebcdic(const std::string &s)
{
    std::vector<unsigned char> out;
    for (char c : s) {
        if (c >= '0' && c <= '9') out.push_back(uint8_t(0xF0 + (c - '0')));
        else if (c == '.') out.push_back(0x4B);
        else if (c == ' ') out.push_back(0x40);
        else if (c >= 'A' && c <= 'I') out.push_back(uint8_t(0xC1 + (c - 'A')));
        else if (c >= 'J' && c <= 'R') out.push_back(uint8_t(0xD1 + (c - 'J')));
        else if (c >= 'S' && c <= 'Z') out.push_back(uint8_t(0xE2 + (c - 'S')));
        else ADD_FAILURE() << "no EBCDIC for " << c;
    }
    return out;
}

// Reads the big-endian 32-bit word number w, counted from 0, so word 13 is bytes 52 to 55.
// Assembling it from bytes gives the same value on any host.
uint32_t word(const unsigned char *r, int w)
{
    const unsigned char *p = r + 4 * w;
    // Widening before the shift keeps a byte of 0x80 or more out of the sign bit of an int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The last argument is a byte count, not an end offset.
std::vector<unsigned char> slice(const unsigned char *r, int from, int n) { return {r + from, r + from + n}; }

// Gives each test a fixed clock, reset writer state and a scratch directory. A test calls
// open_empty_model, may then change the title or counters, and calls build_all before it looks at
// any record.
class CatiaHeaderRecords : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.txt", false);
        gco_progress_globals.write_ents = 1;
        reset_catia_write_state();
        // Set before the environment is read below, and held by the fixture until after TearDown.
        env_dir = std::make_unique<Scoped_env>("KSC_TEMP_DIR", scratch_file("").c_str());
        read_catia_write_environment();
        fix_local_time(2026, 12, 16, 14, 5, 9);
    }
    void TearDown() override
    {
        // The clock, the platform option and the writer state are global and would carry over into
        // the next test.
        plat_fix_local_time(-1);
        catia_write_options.mvs = 0;
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
    // The counters of the empty model after its trailer: D 245, I 49, the
    // initial records at their fixed positions.
    void open_empty_model(int mvs, double unit, double dimension)
    {
        catia_write_options.mvs = mvs;
        ASSERT_EQ(init_model_writer(unit, dimension), 0);
        // Title, counters and positions are assigned after init_model_writer so that nothing it
        // does can replace them.
        snprintf(catia_writer.title, sizeof catia_writer.title, "%s", "test");
        catia_writer.data_words = 245;
        catia_writer.index_words = 49;
        const int positions[10] = {1, 6, 11, 17, 22, 28, 34, 39, 44, 0};
        // Slots are used from 1: slot 4 gets 17 and slot 7 gets 34. The nonzero positions all
        // differ, so the checks on records 12 to 15 show which slot reached which word.
        for (int i = 0; i < 10; ++i) catia_writer.initial_positions[i + 1] = positions[i];
    }
    // Record numbers run from 1, so record k is stored at index k - 1, as rec() expects. The
    // function returns void because ASSERT_EQ requires it.
    void build_all()
    {
        for (int k = 1; k <= HEADER_RECORDS; ++k) ASSERT_EQ(build_header_record(k, records[k - 1]), 0) << k;
    }
    const unsigned char *rec(int k) const { return records[k - 1]; }

    unsigned char records[HEADER_RECORDS][HEADER_RECORD_BYTES];
    std::unique_ptr<Scoped_env> env_dir;
};

TEST_F(CatiaHeaderRecords, EmptyModelOnAix)
{
    open_empty_model(0, 1.0, 10000);
    build_all();
    // The title is upper-cased, padded with blanks to 80 bytes and written in EBCDIC even for AIX,
    // while the name in record 2 is ASCII here.
    EXPECT_EQ(slice(rec(1), 0, 80), ebcdic("TEST" + std::string(76, ' ')));
    EXPECT_EQ(slice(rec(2), 0, 8), (std::vector<unsigned char>{'C', 'A', 'T', 'I', 'A', ' ', ' ', ' '}));
    EXPECT_EQ(word(rec(2), 8), 7u);
    // 16 December 2026 is day 334 + 16 = 350, giving "26.350", and the time follows with no
    // separator.
    EXPECT_EQ(slice(rec(3), 0, 14), ebcdic("26.35014.05.09"));
    EXPECT_EQ(slice(rec(3), 14, 26), ebcdic("00.00000.00.0000.00000.000"));
    EXPECT_EQ(slice(rec(3), 48, 4), ebcdic("ASCI"));
    EXPECT_EQ(word(rec(3), 13), 120u);
    EXPECT_EQ(word(rec(4), 0), 1568u);
    for (int w = 1; w < 20; ++w) EXPECT_EQ(word(rec(4), w), 0x40404040u);
    // Words 10 and 11, and again 14 and 15, are the data and index counters 245 and 49; words 3 to
    // 6 hold their doubles, 490 and 98.
    const uint32_t rec5[20] = {1568, 256, 0, 490, 98, 490, 98, 1568, (86u << 16) | 32192u, 501,
                               245,  49,  1, 1,   245, 49, 1,  1,    1,  191};
    for (int w = 0; w < 20; ++w) EXPECT_EQ(word(rec(5), w), rec5[w]) << "record 5 word " << w;
    EXPECT_EQ(slice(rec(6), 0, 8), (std::vector<unsigned char>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(rec(6), 32, 8), (std::vector<unsigned char>{0x83, 0x11, 0x1E, 0, 0, 0x11, 0, 0}));
    EXPECT_EQ(word(rec(7), 1), 1u);
    EXPECT_EQ(word(rec(8), 3), 1u);
    EXPECT_EQ(word(rec(9), 18), 1u);
    EXPECT_EQ(word(rec(11), 10), 0x00010007u);
    EXPECT_EQ(rec(11)[45], 'S');
    // Pairs of word number and expected value; the 34 in words 9 and 10 is slot 7 of the initial
    // positions.
    const int rec12[][2] = {{6, 1}, {8, 17}, {9, 34}, {10, 34}, {11, 39}, {13, 22}, {17, 28}};
    for (const auto &p : rec12) EXPECT_EQ(word(rec(12), p[0]), uint32_t(p[1])) << "record 12 word " << p[0];
    const int rec13[][2] = {{2, 11}, {4, 17}, {14, 11}, {15, 44}, {16, 17}, {17, 34}, {18, 34}, {19, 39}};
    for (const auto &p : rec13) EXPECT_EQ(word(rec(13), p[0]), uint32_t(p[1])) << "record 13 word " << p[0];
    EXPECT_EQ(word(rec(14), 1), 22u);
    EXPECT_EQ(word(rec(14), 5), 28u);
    EXPECT_EQ(word(rec(15), 18), 6u);
    EXPECT_EQ(word(rec(16), 0), 1u);
    EXPECT_EQ(word(rec(16), 11), 8193u);
    EXPECT_EQ(word(rec(16), 12), 0x03000000u);
    EXPECT_EQ(word(rec(16), 15), 3u);
    // 0.1 and 0.001 as big-endian IEEE doubles.
    EXPECT_EQ(slice(rec(18), 64, 8), (std::vector<unsigned char>{0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}));
    // Both values scale with the dimension: 10000 times 1e-5 is 0.1, and times 1e-7 is 0.001.
    EXPECT_EQ(slice(rec(18), 72, 8), (std::vector<unsigned char>{0x3F, 0x50, 0x62, 0x4D, 0xD2, 0xF1, 0xA9, 0xFC}));
    // 1188 and 840: 0x40929000... and 0x408A4000...
    EXPECT_EQ(slice(rec(20), 24, 4), (std::vector<unsigned char>{0x40, 0x92, 0x90, 0x00}));
    EXPECT_EQ(slice(rec(20), 32, 4), (std::vector<unsigned char>{0x40, 0x8A, 0x40, 0x00}));
    EXPECT_EQ(word(rec(24), 0), 5u);
    EXPECT_EQ(word(rec(24), 1), 5u);
    EXPECT_EQ(word(rec(24), 2), 9u);
    EXPECT_EQ(slice(rec(24), 48, 32), std::vector<unsigned char>(32, 0x40));
    // Only the axis and set lines: their counters start at 2.
    EXPECT_EQ(progress_text().substr(progress_text().find("\n  Created")),
              "\n  Created :-\n     Axis      - 1\n     Sets      - 1\n\n");
}

TEST_F(CatiaHeaderRecords, EmptyModelOnMvsAndInches)
{
    open_empty_model(1, 25.4, 400);
    build_all();
    EXPECT_EQ(slice(rec(2), 0, 8), (std::vector<unsigned char>{0xC3, 0xC1, 0xE3, 0xC9, 0xC1, 0x40, 0x40, 0x40}));
    EXPECT_EQ(slice(rec(3), 0, 14), ebcdic("26.35014.05.09"));
    EXPECT_EQ(slice(rec(3), 14, 14), ebcdic("26.35014.05.09"));
    // Words 7 to 11 are bytes 28 to 47, just past the two 14-byte stamps. Word 12 is left out
    // because it holds the "DATA" checked next.
    for (int w : {7, 8, 9, 10, 11, 13}) EXPECT_EQ(word(rec(3), w), 0u) << w;
    EXPECT_EQ(slice(rec(3), 48, 4), ebcdic("DATA"));
    EXPECT_EQ(rec(11)[45], 0xE2);
    // IBM hexadecimal 1.0: exponent byte 0x41 means 16 to the power 1, and the fraction 0x10 is
    // 1/16.
    const std::vector<unsigned char> one = {0x41, 0x10, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(slice(rec(17), 0, 8), one);
    EXPECT_EQ(slice(rec(20), 0, 8), one);
    // 25.4 = 0x19.6666...: IBM 42 19 66 66 66 66 66 66 (the IEEE value's
    // 53 bits, shifted three places into the hex fraction).
    EXPECT_EQ(slice(rec(20), 8, 8), (std::vector<unsigned char>{0x42, 0x19, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66}));
    // W and H of an inch model, 46.77165 and 33.07087, and 1e-5 and 1e-7 of
    // the dimension 400, decoded by the reader.
    EXPECT_DOUBLE_EQ(ibm_to_ieee_double(rec(20) + 24), 46.77165);
    // The 840 of the model with unit 1.0 divided by 25.4, to five decimals; 46.77165 comes from
    // 1188 the same way.
    EXPECT_DOUBLE_EQ(ibm_to_ieee_double(rec(20) + 32), 33.07087);
    EXPECT_DOUBLE_EQ(ibm_to_ieee_double(rec(18) + 64), 0.004);
    EXPECT_DOUBLE_EQ(ibm_to_ieee_double(rec(18) + 72), 4e-05);
}

TEST_F(CatiaHeaderRecords, TitleIsCutAndSummaryListsCountedKinds)
{
    open_empty_model(0, 1.0, 10000);
    snprintf(catia_writer.title, sizeof catia_writer.title, "%s", std::string(85, 'q').c_str());
    // A counter holds one more than the number created, so 4, 2 and 3 are listed as 3 points, 1
    // face and 2 details.
    catia_writer.counters[MODEL_POINTS] = 4;
    catia_writer.counters[MODEL_FACES] = 2;
    catia_writer.counters[MODEL_DETAILS] = 3;
    build_all();
    EXPECT_EQ(slice(rec(1), 0, 80), std::vector<unsigned char>(80, 0xD8));  // 'Q'
    EXPECT_EQ(word(rec(6), 14), 3u);
    EXPECT_EQ(word(rec(6), 19), 1u);
    EXPECT_EQ(word(rec(16), 5), 2u);
    EXPECT_EQ(word(rec(9), 18), 3u);
    const std::string text = progress_text();
    EXPECT_EQ(text.substr(text.find("\n  Created")),
              "\n  Created :-\n     Points    - 3\n     Faces     - 1\n     Details   - 2\n"
              "     Axis      - 1\n     Sets      - 1\n\n");
    // Numbers outside 1 to 24 are refused; a failed write names its record.
    unsigned char r[HEADER_RECORD_BYTES];
    // A refused build returns 100 plus the record number, a failed write 200 plus it; with a null
    // file the first record already fails, hence 201.
    EXPECT_EQ(build_header_record(25, r), 125);
    EXPECT_EQ(write_model_header_records(nullptr), 201);
}

}  // namespace
