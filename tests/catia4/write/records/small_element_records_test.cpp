// The ditto, cst and axis-system element records against bytes worked out by hand
// from their layouts, on AIX and MVS targets, and the writers that append
// them.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace small_element_records_test {

using namespace record_test;

// The fixed head of a 40-byte INDEX record without links.
Expect plain_index(int type, int layer, int graphic, int colour, int line_byte, int data_size, int data_position,
                   int own)
{
    // Lengths are counted in 8-byte words, so the leading 5 stands for these 40 bytes. The type
    // lands in byte 4, the layer in byte 10, the graphic value in byte 12 and the colour in byte
    // 13.
    Expect x;
    x.be16(5).be16(191).bytes({type, 1, 0, 0, 0, 0, layer, 0, graphic, colour, 2, line_byte, 1});
    // The data length is a word count split over two bytes: 168 bytes give 21, stored as 0, 21.
    // Callers pass sizes that are multiples of 8.
    x.bytes({0, (data_size / 8) >> 8, (data_size / 8) & 255}).be32(uint32_t(data_position)).zeros(8);
    // The record's own index position closes the 40 bytes; a record with a link carries it after
    // this point, as the ditto case shows.
    x.be16(0).be16(0).be32(uint32_t(own));
    return x;
}

// The head and identifier sub-record of a DATA record of two sub-records.
void named_head(Expect &d, int index_position, int size, int sequence, const std::string &identifier)
{
    // The data record points back to its index record by position, and its sequence number sits at
    // byte 12.
    d.be32(uint32_t(index_position)).be32(uint32_t(size / 8)).bytes({0, 1}).be16(2).be32(uint32_t(sequence));
    // The sub-record length includes its own 8-byte head, hence the + 1: an 8-character identifier
    // gives 2, a 16-character one 3. The identifier must already be padded to a multiple of 8.
    d.be16(1).be16(1).be32(uint32_t(identifier.size() / 8 + 1)).text(identifier);
}

// Each case is encoded twice: once through prepare_cst_element, to see the identifier and word
// count, then through write_cst_element, whose two streams are compared byte for byte.
TEST_F(Element_records, CstRecordsOnBothTargets)
{
    struct Case {
        const char *what;
        int count, inv_dir;
        std::vector<double> xyz, first, second, value;
        std::vector<int> lock, has_first, has_second, has_value;
        // Counts word 0 as well. In the first case the point and the two vectors take 4 words each
        // and the value 2, which with word 0 makes 15.
        int words;
        // The cst data after word 0 as the file holds it.
        void (*expect)(Expect &);
    };
    const Case cases[] = {
        {"both vectors and a curve value", 1, 0, {1, 2, 3}, {0, 0, 1}, {1, 0, 0}, {0.5}, {7}, {1}, {1}, {1}, 15,
         [](Expect &e) {
             // The second byte is the number of blocks behind the point, 3 here; in the other case
             // it is 0 and 2. The lock value 7 goes in the third half-word.
             e.bytes({14, 3}).be16(0).be16(7).be16(0x0300).dbl(1).dbl(2).dbl(3);
             e.be16(1).be16(0).be16(3).be16(0).dbl(0).dbl(0).dbl(1);
             e.be16(3).be16(0).be16(3).be16(0).dbl(1).dbl(0).dbl(0);
             e.be16(5).be16(0).be16(1).be16(0).dbl(0.5);
         }},
        // Code 11 behind the second point: no first vector; inverted
        // directions shift the vector kind.
        {"a bare point, then a second vector and a curve value", 2, 1, {4, 5, 6, -1, -2, -3}, {9, 9, 9, 9, 9, 9},
         {0, 0, 0, 0, 1, 0}, {0, -2.25}, {0, 1}, {0, 0}, {0, 1}, {0, 1}, 15,
         [](Expect &e) {
             // The first point has neither vector nor value, so the 9s and the 0 supplied for it
             // must not show up in the record. With inv_dir set the second vector has kind 4
             // instead of 3.
             e.bytes({4, 0}).be16(0).be16(0).be16(0x0300).dbl(4).dbl(5).dbl(6);
             e.bytes({10, 2}).be16(0).be16(1).be16(0x0300).dbl(-1).dbl(-2).dbl(-3);
             e.be16(4).be16(0).be16(3).be16(0).dbl(0).dbl(1).dbl(0);
             e.be16(5).be16(0).be16(1).be16(0).dbl(-2.25);
         }},
    };
    for (const Case &c : cases) {
        for (int mvs : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (mvs ? " MVS" : " AIX"));
            fresh(mvs);
            catia_writer.counters[MODEL_CST] = 3;
            catia_writer.sequence_number = 40;
            catia_writer.index_words = 9;
            catia_writer.data_words = 70;
            catia_writer.current_layer = 6;
            // Covers both colour forms: colour 0 leaves the graphic value at 103 and stores 0,
            // while colour 3 raises it by 128 to 231 and stores 2, one less than the current
            // colour.
            catia_writer.current_colour = mvs ? 0 : 3;
            const Cst_points points{c.count,          c.xyz.data(),        c.lock.data(),
                                    c.first.data(),   c.has_first.data(),  c.second.data(),
                                    c.has_second.data(), c.value.data(),   c.has_value.data(),
                                    c.inv_dir};
            int width = 0, words = 0, data_position = 0, result = -1;
            char *identifier = nullptr;
            double *data = nullptr;
            ASSERT_EQ(prepare_cst_element(&points, &width, &identifier, &words, &data), 0);
            EXPECT_EQ(std::string(identifier), "*CST3   ");
            EXPECT_EQ(words, c.words);
            EXPECT_EQ(catia_writer.counters[MODEL_CST], 4);
            // The caller owns both buffers after a successful prepare.
            free(identifier);
            free(data);

            // The prepare call above took number 3 and moved the counter to 4. Without this reset
            // the written record would be named after 4 and miss the expected *CST3.
            catia_writer.counters[MODEL_CST] = 3;
            write_cst_element(&points, &data_position, &result);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(data_position, 70);
            // 32 bytes cover the 16-byte record head and the 16-byte identifier sub-record, 8 more
            // the head of the cst sub-record. With 15 words the record is 160 bytes.
            const int size = 8 + 8 * c.words + 32;
            Expect d;
            d.mvs = mvs;
            named_head(d, 9, size, 40, "*CST3   ");
            d.be16(2).be16(2).be32(uint32_t(c.words + 1)).be16(1).be16(c.count).be16(0).be16(0);
            c.expect(d);
            EXPECT_EQ(record_test::stream_bytes(data_stream()), d.b);
            EXPECT_EQ(record_test::stream_bytes(index_stream()),
                      plain_index(14, 6, mvs ? 103 : 231, mvs ? 0 : 2, 0, size, 70, 9).b);
            EXPECT_EQ(last_in_list(1), 9);
        }
    }
}

// A refusal must leave no trace: no buffer for the caller to free and no element number used up.
TEST_F(Element_records, CstsThatCannotBeWrittenAreRefused)
{
    const double xyz[3] = {0, NAN, 0}, none[3] = {0, 0, 0};
    const int zero[1] = {0};
    int width = 0, words = 0;
    char *identifier = nullptr;
    double *data = nullptr;
    const Cst_points bad{1, xyz, zero, none, zero, none, zero, none, zero, 0};
    EXPECT_EQ(prepare_cst_element(&bad, &width, &identifier, &words, &data), ENCODER_REFUSED);
    // The arrays still describe a single point, so this count must not be used to read them.
    const Cst_points many{RECORD_COUNT_LIMIT + 1, xyz, zero, none, zero, none, zero, none, zero, 0};
    EXPECT_EQ(prepare_cst_element(&many, &width, &identifier, &words, &data), ENCODER_REFUSED);
    EXPECT_EQ(identifier, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(catia_writer.counters[MODEL_CST], 1);
}

TEST_F(Element_records, AxisSystemRecordsOnBothTargets)
{
    // The expected identifiers show the padding rule: at least one blank follows the name. FRAME01
    // has seven characters and fits one word, but FRAME_01 fills eight and therefore takes a
    // second word of blanks.
    struct Case {
        const char *name;
        int counter, kind;
        std::string identifier;
        double z, line_byte;
    };
    // kind 2 is a left-handed espace: Z turns against X x Y.
    const Case cases[] = {
        {nullptr, 2, 0, "*AXI2   ", 1, 32},
        {nullptr, 10000, 2, "*AXI10000       ", -1, 48},
        {"FRAME01", 5, 0, "FRAME01 ", 1, 32},
        {"FRAME_01", 5, 3, "FRAME_01        ", -1, 48},
    };
    const double origin[3] = {10, 20, 30}, x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0};
    for (const Case &c : cases) {
        for (int mvs : {0, 1}) {
            SCOPED_TRACE(c.identifier + (mvs ? " MVS" : " AIX"));
            fresh(mvs);
            catia_writer.counters[MODEL_AXES] = c.counter;
            catia_writer.axis_name = c.name;
            catia_writer.sequence_number = 12;
            catia_writer.index_words = 3;
            catia_writer.data_words = 44;
            catia_writer.current_layer = 1;
            // An axis system joins list 0, unlike a cst, which joins list 1; the end of list 1 is
            // kept to show that it does not move.
            const int list_one = catia_writer.lists[1].last;
            int data_position = 0, result = -1;
            write_axis_element(origin, x_axis, y_axis, c.kind, &data_position, &result);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(data_position, 44);
            // The counter advances for a named axis system too, although its number does not
            // appear in the identifier.
            EXPECT_EQ(catia_writer.counters[MODEL_AXES], c.counter + 1);
            // 128 is the 16-byte record head, two 8-byte sub-record heads and twelve 8-byte
            // values.
            const int size = int(c.identifier.size()) + 128;
            Expect d;
            d.mvs = mvs;
            named_head(d, 3, size, 12, c.identifier);
            d.be16(2).be16(2).be32(13);
            // The negated Z keeps the signs of its zero components.
            const double zero = std::copysign(0.0, c.z);
            // The origin is the first argument of the writer but comes last in the record, after
            // X, Y and Z. The comparison is on bytes, so a zero with the wrong sign would fail.
            for (double v : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, zero, zero, c.z, 10.0, 20.0, 30.0}) d.dbl(v);
            EXPECT_EQ(record_test::stream_bytes(data_stream()), d.b);
            EXPECT_EQ(record_test::stream_bytes(index_stream()), plain_index(8, 1, 103, 0, int(c.line_byte), size, 44, 3).b);
            EXPECT_EQ(last_in_list(0), 3);
            EXPECT_EQ(catia_writer.lists[1].last, list_one);
        }
    }
    uint8_t *r = nullptr;
    int size = 0;
    const double bad[3] = {INFINITY, 0, 0};
    catia_writer.counters[MODEL_AXES] = 2;
    EXPECT_EQ(make_axis_data_record(origin, bad, y_axis, y_axis, &r, &size), ENCODER_REFUSED);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(catia_writer.counters[MODEL_AXES], 2);
}

TEST_F(Element_records, DittoRecordsOnBothTargets)
{
    const double transform[12] = {0, -1, 0, 1, 0, 0, 0, 0, 2, 5, -6, 7.5};
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        catia_writer.sequence_number = 20;
        catia_writer.current_colour = 4;
        // The detail's workspace record at index position 1.
        Expect detail = plain_index(29, 0, 103, 0, 0, 0, 0, 1);
        // The detail fills index words 1 to 5, which is why the first ditto is expected at
        // position 6. The buffer stays with the caller after the write.
        auto *r = static_cast<uint8_t *>(calloc(40, 1));
        memcpy(r, detail.b.data(), 40);
        ASSERT_EQ(write_index_record(index_stream(), r, 40), 0);
        free(r);
        const int data_start = catia_writer.data_words;

        // A named ditto, then an unnamed one that skips the named one's number.
        const char *names[2] = {"ABCDE", nullptr};
        const std::string identifiers[2] = {"ABCDE   ", "*DIT2   "};
        Expect data, index;
        data.mvs = mvs;
        int data_position = data_start, index_position = 6;
        for (int k = 0; k < 2; ++k) {
            // Set anew for each ditto because the writer clears the name once it has used it.
            catia_writer.ditto_name = names[k];
            int element = 0, result = -1;
            write_ditto_element(transform, 1, &element, &result);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(element, data_position);
            EXPECT_EQ(catia_writer.ditto_name, nullptr);
            named_head(data, index_position, 168, 20 + k, identifiers[k]);
            data.be16(2).be16(2).be32(17);
            for (double v : transform) data.dbl(v);
            // The transformation fills 12 of the 16 data words; the remaining four are all one
            // bits.
            for (int b = 0; b < 32; ++b) data.bytes({0xFF});
            Expect x = plain_index(28, 255, 231, 3, 0, 168, data_position, index_position);
            // One link adds 8 bytes to the plain record: its length becomes 6 words, the half-word
            // at byte 32 becomes 1, and the link holds the detail's index position, 1.
            x.b[5] = 0;
            x.b[1] = 6;
            x.b[33] = 1;
            x.be32(1).zeros(4);
            index.b.insert(index.b.end(), x.b.begin(), x.b.end());
            // Each ditto takes 168 / 8 = 21 data words and 6 index words, so the second lands
            // right behind the first.
            data_position += 21;
            index_position += 6;
        }
        EXPECT_EQ(record_test::stream_bytes(data_stream()), data.b);
        Bytes written = record_test::stream_bytes(index_stream());
        ASSERT_EQ(written.size(), 40 + index.b.size());
        // Placing a ditto also rewrites the detail's own index record: the half-word at byte 34
        // started at 0 and rises by one per ditto. The detail is therefore left out of the
        // comparison that follows.
        EXPECT_EQ(be16_at(written, 34), 2);
        EXPECT_EQ(Bytes(written.begin() + 40, written.end()), index.b);
        EXPECT_EQ(catia_writer.counters[MODEL_DITTOS], 3);

        // A detail outside the index stream places nothing.
        int element = 0, result = -1;
        // The index stream holds 5 + 6 + 6 = 17 words at this point, so position 40 lies past its
        // end.
        write_ditto_element(transform, 40, &element, &result);
        EXPECT_EQ(result, 952);
        EXPECT_EQ(record_test::stream_bytes(index_stream()), written);
        EXPECT_EQ(record_test::stream_bytes(data_stream()), data.b);
    }
    // Names fill whole words of blanks; a transformation that is not finite
    // is refused.
    const char *nine = "NINECHARS";
    catia_writer.ditto_name = nine;
    int width = 0, words = 0;
    char *identifier = nullptr;
    // Unlike the cst encoder, this one fills an array supplied by the caller, so just the
    // identifier has to be freed.
    double values[16];
    ASSERT_EQ(prepare_ditto_element(transform, &width, &identifier, &words, values), 0);
    EXPECT_EQ(std::string(identifier), "NINECHARS       ");
    EXPECT_EQ(words, 16);
    free(identifier);
    double bad[12] = {};
    bad[9] = NAN;
    // The identifier pointer still holds the freed address here, so the null expected next has to
    // come from the refusing call itself.
    EXPECT_EQ(prepare_ditto_element(bad, &width, &identifier, &words, values), ENCODER_REFUSED);
    EXPECT_EQ(identifier, nullptr);
}

}  // namespace small_element_records_test
