// The records of drawing texts, conics and curves against bytes worked out
// by hand from their layouts, on AIX and MVS targets, and the display count
// of draw curves.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/encoders/element_records.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace draw_records_test {

using namespace record_test;

// The six blocks of a draw text of the given characters, angle and
// position, font kind 1, justification 3 and direction 1, unit 1.
Bytes text_blocks(const std::string &text, double angle, double x, double y, int mvs)
{
    Expect e;
    e.mvs = mvs;
    // Each block opens with its number, its type and its length in 8-byte units, this 8-byte head
    // included: here 8 + 24 bytes of halfwords + 3 doubles = 56 bytes, 7 units.
    e.be16(1).be16(160).be32(7).be16(1).be16(268).be16(2305).be16(257).be16(5378).be16(513).be16(257).be16(257);
    e.be16(257).be16(257).be16(1).be16(257).dbl(0).dbl(x).dbl(y);
    e.be16(2).be16(161).be32(16).be16(7).be16(0).be16(7).be16(0).be16(1).be16(14).be16(0).be16(1);
    // The angle is turned into radians with a pi of ten digits. The comparison is byte for byte,
    // so a more exact pi here would change the low bytes of the expected value.
    e.dbl(1).dbl(5).dbl(0).dbl(5).dbl(0).dbl(0).dbl(angle * 3.141592654 / 180);
    e.flt(1).flt(2).flt(2).flt(2).flt(5).flt(0).flt(0.2);
    e.be16(0).be16(257).be16(258).be16(257).be16(1281).be16(515).be16(1026).be16(257).be16(0).be16(0);
    e.be16(3).be16(162).be32(2).be16(512).be16(0).text("    ");
    e.be16(4).be16(164).be32(2).be16(513).be16(0).be16(0).text("  ");
    // The string block has 44 fixed bytes before the characters and is rounded up to whole units:
    // 5 characters need 49 bytes and get 56, 3 need 47 and get 48. The size leaves out the block's
    // head, hence the + 1 in the length below.
    const int n = int(text.size()), string_size = 8 * ((n + 51) / 8);
    e.be16(5).be16(165).be32(uint32_t(string_size / 8 + 1)).be16(513).be16(1).be16(0).be16(259);
    e.flt(3.5).flt(1.4).flt(1).flt(1).be16(n).be16(1).be16(2311).be16(1281).zeros(10).be16(n).text(text);
    e.zeros(string_size - 44 - n);
    e.be16(6).be16(166).be32(7).be16(513).be16(3).be16(257).be16(0).be16(0).be16(9984).be16(6913).be16(2).be16(1);
    e.be16(4608).be16(18177).be16(3).be16(0).be16(0).flt(-4.9).be16(2).be16(1280).be16(0x4F00).be16(1).zeros(8);
    return e.b;
}

TEST_F(Element_records, DrawTextRecordsOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        // The next free positions on the two streams are set apart from each other, so that the
        // checks can tell them apart: the data record must carry the index position 21, the index
        // record the data position 33.
        catia_writer.sequence_number = 70;
        catia_writer.index_words = 21;
        catia_writer.data_words = 33;
        catia_writer.current_layer = 2;
        catia_write_options.draw_wr = 1;
        uint8_t *blocks[6];
        int sizes[6];
        ASSERT_EQ(make_text_position_block(10, -4, &blocks[0], &sizes[0]), 0);
        ASSERT_EQ(make_text_parameter_block(90, &blocks[1], &sizes[1]), 0);
        ASSERT_EQ(make_text_type162_block(&blocks[2], &sizes[2]), 0);
        ASSERT_EQ(make_text_type164_block(&blocks[3], &sizes[3]), 0);
        ASSERT_EQ(make_text_string_block(5, "HELLO", 1, 0.0, &blocks[4], &sizes[4]), 0);
        ASSERT_EQ(make_text_type166_block(&blocks[5], &sizes[5]), 0);
        EXPECT_EQ(sizes[4], 56);
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0, element = 0;
        ASSERT_EQ(make_draw_text_data_record(blocks, sizes, &data, &size), 0);
        // A 16-byte record head, six block heads of 8 bytes and the block sizes 48 + 120 + 8 + 8 +
        // 56 + 48 make 352, which is the 44 units in both records.
        EXPECT_EQ(size, 352);
        Expect d;
        d.be32(21).be32(44).bytes({128, 1}).be16(6).be32(70);
        const Bytes body = text_blocks("HELLO", 90, 10, -4, mvs);
        d.b.insert(d.b.end(), body.begin(), body.end());
        EXPECT_EQ(bytes_of(data, size), d.b);
        ASSERT_EQ(make_draw_text_index_record(size, 3, &index, &element), 0);
        EXPECT_EQ(element, 33);
        Expect x;
        x.be16(6).be16(191).bytes({98, 1}).be16(3).be16(0).bytes({2, 0, 103, 0, 2, 0, 1, 0, 0, 44}).be32(33).zeros(8);
        x.be16(2).be16(0).be32(21).be32(0x7A000000 | 21).be32(0x7A000000 | 21);
        EXPECT_EQ(bytes_of(index, 48), x.b);
        EXPECT_EQ(last_in_list(1), 21);
        for (uint8_t *b : blocks) free(b);
        free(data);
        free(index);
    }
    // Font kind 2 carries the proportion behind the characters.
    set_target(0);
    uint8_t *block = nullptr;
    int size = 0;
    ASSERT_EQ(make_text_string_block(5, "HELLO", 2, 0.75, &block, &size), 0);
    // The proportion adds one unit behind the 56 bytes that the same text takes with font kind 1.
    EXPECT_EQ(size, 64);
    EXPECT_EQ(be16_at(bytes_of(block, size), 30), 1291);
    EXPECT_FLOAT_EQ(float(stored_single(block + 56, 0)), 0.75f);
    free(block);
    // A text without characters gets no block.
    EXPECT_EQ(make_text_string_block(0, "", 1, 0.0, &block, &size), ENCODER_REFUSED);
}

TEST_F(Element_records, DimensionTextsAppendTheirBlocks)
{
    // The record starts as a bare 16-byte head on the heap. It is handed over by address together
    // with its size, since the call lengthens it and may move it.
    auto *record = static_cast<uint8_t *>(calloc(16, 1));
    int size = 16;
    const double position[2] = {1, 2}, factors[2] = {7, 0};
    ASSERT_EQ(append_dimension_text(position, 0, 3, "ABC", factors, 4, "CHR_DSUS", 1, &record, &size), 0);
    const int blocks = 48 + 120 + 8 + 8 + 48 + 48;
    ASSERT_EQ(size, 16 + 72 + blocks);
    const Bytes r = bytes_of(record, size);
    Expect head;
    head.be16(blocks / 8 + 9).bytes({98, 1, 0, 128 + 3, 2, 0});
    // Block places are counted in units from the start of the record: 2 units of record head and 9
    // of figure head put the first block at unit 11, and each block starts where the one before
    // ends (11, 17, 32, 33, 34, 40). Slots 3 and 7 of the table stay empty.
    int at = 11;
    for (int k : {48, 120, 8}) {
        head.be32(uint32_t(at)).be32(uint32_t(k / 8));
        at += k / 8;
    }
    head.zeros(8);
    for (int k : {8, 48, 48}) {
        head.be32(uint32_t(at)).be32(uint32_t(k / 8));
        at += k / 8;
    }
    head.zeros(8);
    EXPECT_EQ(Bytes(r.begin() + 16, r.begin() + 88), head.b);
    // The string block: the font's number at byte 27, the height ratio
    // against the nominal 3.5, the width ratio kept (no width factor).
    const size_t string = 88 + 48 + 120 + 8 + 8;
    EXPECT_EQ(r[string + 27], 1);
    EXPECT_FLOAT_EQ(float(stored_single(record + string + 16, 0)), float(7 / 3.5));
    EXPECT_FLOAT_EQ(float(stored_single(record + string + 20, 0)), 1.0f);
    free(record);
}

TEST_F(Element_records, DrawConicAndCurveRecords)
{
    // The lambdas below go into a plain function pointer and capture nothing, so they write their
    // numbers out again. Those must be kept in step with the expected values beside them.
    const double pi = 3.141592653589793;
    const double centre[2] = {3, 4};
    struct Case {
        const char *what;
        int type;
        std::vector<double> values;
        int (*make)(const double *, uint8_t **, int *);
    };
    const Case cases[] = {
        {"ellipse", 86, {std::sqrt(0.75), 3, 4, 2, 30 * pi / 180, 0, 2 * pi},
         [](const double *c, uint8_t **r, int *s) {
             return make_draw_ellipse_data_record(c, 2, 1, 30 * 3.141592653589793 / 180, 0, 2 * 3.141592653589793,
                                                  r, s);
         }},
        {"parabola", 87, {1, 3, 4, 0.5, 0, -1, -3},
         [](const double *c, uint8_t **r, int *s) { return make_draw_parabola_data_record(c, 0.5, 0, 1, 3, r, s); }},
        {"hyperbola", 88, {std::sqrt(0.25 + 1), 3, 4, 2, 0.1, -1, 1},
         [](const double *c, uint8_t **r, int *s) {
             return make_draw_hyperbola_data_record(c, 2, 1, 0.1, -1, 1, r, s);
         }},
    };
    // The first stored value is the eccentricity, worked out from the half axes: sqrt(1 - 1/4) for
    // the ellipse of 2 and 1, sqrt(1 + 1/4) for the hyperbola, 1 for the parabola. The parabola's
    // limits 1 and 3 are stored with their signs turned.
    for (const Case &c : cases) {
        for (int mvs : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (mvs ? " MVS" : " AIX"));
            fresh(mvs);
            catia_write_options.draw_thickness = 5;
            catia_write_options.draw_curve_type = 2;
            catia_writer.sequence_number = 8;
            uint8_t *data = nullptr, *index = nullptr;
            int size = 0, element = 0;
            ASSERT_EQ(c.make(centre, &data, &size), 0);
            Expect d;
            d.mvs = mvs;
            // One sub-record of 8 units (its head and seven doubles) behind the 16-byte head gives
            // 10 units.
            d.be32(1).be32(10).bytes({0, 1}).be16(1).be32(8).be16(1).be16(2).be32(8);
            for (double v : c.values) d.dbl(v);
            EXPECT_EQ(bytes_of(data, size), d.b);
            ASSERT_EQ(make_draw_element_index_record(c.type, size, 2, &index, &element), 0);
            Expect x;
            // The thickness stands as it is in byte 14, the curve type in the upper four bits of
            // byte 15: type 2 gives 32.
            x.be16(5).be16(191).bytes({c.type, 0}).be16(2).be16(0).bytes({0, 0, 103, 0, 5, 32, 1, 0, 0, 10});
            x.be32(1).zeros(8).be16(0).be16(0).be32(1);
            EXPECT_EQ(bytes_of(index, 40), x.b);
            free(data);
            free(index);
        }
    }
    // A draw curve record: its segments, then its range header.
    double curve[8];
    for (int k = 0; k < 8; ++k) curve[k] = k + 0.5;
    uint8_t *data = nullptr;
    int size = 0;
    ASSERT_EQ(make_draw_curve_data_record(4, curve, &data, &size), 0);
    // The size is 64 bytes plus 8 for each unit of the first argument: 64 + 8 * 4 = 96.
    EXPECT_EQ(size, 96);
    const Bytes r = bytes_of(data, size);
    EXPECT_EQ(subrecords(r), (std::vector<std::pair<int, int>>{{2, 6}, {3, 4}}));
    // The block's first 24 bytes move behind the rest: doubles 3 to 7 fill the first sub-record, 0
    // to 2 the second. Both are compared with native memory, so this step leaves the byte order
    // alone.
    EXPECT_EQ(Bytes(r.begin() + 24, r.begin() + 64), bytes_of(reinterpret_cast<uint8_t *>(curve + 3), 40));
    EXPECT_EQ(Bytes(r.begin() + 72, r.end()), bytes_of(reinterpret_cast<uint8_t *>(curve), 24));
    free(data);
}

TEST(Draw_display, CountsOfDrawCurves)
{
    struct Case {
        double length;
        int points;
        double step;
        int count;
    };
    // Straight pieces: each span asks for its length over the longest step.
    const Case cases[] = {
        {40, 11, 15, 3},
        {1000, 3, 1, 500},
        {500, 3, 1, 501},
        {499.5, 3, 1, 500},
        {0.5, 3, 1, 2},
    };
    // Three of the counts are the length over the step, cut to a whole number, plus one: 40 / 15
    // gives 3, 500 gives 501, 499.5 gives 500. The length 0.5 still gets 2, and 1000 gets 500
    // rather than 1001.
    for (const Case &c : cases) {
        std::vector<double> points;
        // Evenly spaced points on the line y = 2, so the measured length must equal the length of
        // the case.
        for (int k = 0; k < c.points; ++k) points.insert(points.end(), {c.length * k / (c.points - 1), 2.0});
        double length = 0;
        int count = 0;
        count_draw_display_segments(points.data(), c.points, 0.1, c.step, &length, &count);
        EXPECT_NEAR(length, c.length, 1e-9);
        EXPECT_EQ(count, c.count) << c.length;
    }
}

}  // namespace draw_records_test
