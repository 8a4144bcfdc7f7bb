// Record framing, in-place sequence stamps and the target encodings of the
// CATIA V4 writer, checked against bytes worked out by hand and against the
// reader's decoders.
#include "catia4/write/records/format/record_format.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/model_records.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

namespace record_format_test {

std::vector<unsigned char> bytes_of(const void *p, size_t n)
{
    auto *b = static_cast<const unsigned char *>(p);
    return std::vector<unsigned char>(b, b + n);
}

uint64_t bits_of(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

TEST(CatiaRecordEncoding, KnownBytesOfBothPlatforms)
{
    struct Case {
        double value;
        std::vector<unsigned char> aix, ibm;
    };
    const Case cases[] = {
        {1.0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, {0x41, 0x10, 0, 0, 0, 0, 0, 0}},
        {0.1, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, {0x40, 0x19, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
        {-2.0, {0xC0, 0, 0, 0, 0, 0, 0, 0}, {0xC1, 0x20, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        unsigned char out[8];
        put_model_double(c.value, 0, out);
        EXPECT_EQ(bytes_of(out, 8), c.aix) << c.value;
        put_model_double(c.value, 1, out);
        EXPECT_EQ(bytes_of(out, 8), c.ibm) << c.value;
        // The in-place loops give the same bytes as the one encoder.
        double pair[2] = {c.value, c.value};
        doubles_to_big_endian(pair, 2);
        EXPECT_EQ(bytes_of(&pair[1], 8), c.aix);
        EXPECT_EQ(doubles_to_ibm(pair, 2), 0);
        EXPECT_EQ(bytes_of(&pair[1], 8), c.ibm);
    }
    // The view window's singles: -100000 on AIX and on MVS.
    unsigned char s[4];
    put_model_single(-100000.0f, 0, s);
    EXPECT_EQ(bytes_of(s, 4), (std::vector<unsigned char>{0xC7, 0xC3, 0x50, 0x00}));
    put_model_single(-100000.0f, 1, s);
    EXPECT_EQ(bytes_of(s, 4), (std::vector<unsigned char>{0xC5, 0x18, 0x6A, 0x00}));
    put_model_single(100000.0f, 1, s);
    EXPECT_EQ(bytes_of(s, 4), (std::vector<unsigned char>{0x45, 0x18, 0x6A, 0x00}));
}

TEST(CatiaRecordEncoding, RoundTripsThroughTheReadersDecoders)
{
    const double values[] = {1.0,      -1.0,   0.1,   1e-5,   123456.789, 25.4, 3.141592653589793,
                             -7.5e-30, 1e36,   -1e-36, 46.77165, 4e-05, 0.001, 2.0 / 3.0};
    for (double v : values) {
        unsigned char out[8];
        put_model_double(v, 0, out);
        EXPECT_EQ(bits_of(read_be_double(out)), bits_of(v)) << v;
        put_model_double(v, 1, out);
        // An IBM long real holds every double of the converter's range
        // (hex exponents within 31) exactly.
        EXPECT_EQ(bits_of(ibm_to_ieee_double(out)), bits_of(v)) << v;
        // The reader's own encoder is the same routine.
        int saved = cat_mvs_part;
        cat_mvs_part = 1;
        unsigned char again[8];
        get_model_double(&v, again);
        cat_mvs_part = saved;
        EXPECT_EQ(bytes_of(again, 8), bytes_of(out, 8));

        const float f = float(v);
        if (!std::isfinite(f) || (f != 0 && std::fabs(f) < 1e-37f)) continue;
        unsigned char single[4];
        put_model_single(f, 0, single);
        EXPECT_EQ(read_be_float(single), f) << v;
        put_model_single(f, 1, single);
        // 24 fraction bits with up to three leading zero bits in the hex digit.
        const double back = ibm_short_to_ieee_double(single);
        EXPECT_LE(std::fabs(back - double(f)), std::fabs(double(f)) * std::ldexp(1.0, -20)) << v;
    }
}

TEST(CatiaRecordEncoding, SmallHelpers)
{
    unsigned char w[4] = {1, 2, 3, 4};
    bswap32_inplace(w);
    EXPECT_EQ(bytes_of(w, 4), (std::vector<unsigned char>{4, 3, 2, 1}));
    EXPECT_EQ(int_power(10, 0), 1);
    EXPECT_EQ(int_power(10, -3), 1);
    EXPECT_EQ(int_power(10, 4), 10000);
    EXPECT_EQ(int_power(2, 10), 1024);
}

// A data record of three sub-records: types 5 (2 units), t2 (2 units), 108
// (2 units); 16 + 48 bytes = 8 units.
Cat_bytes data_record(int index_position, int second_type)
{
    Cat_bytes r;
    cat_put_be32(r, 0, uint32_t(index_position));
    cat_put_be32(r, 4, 8);
    cat_put_be16(r, 8, 1);
    cat_put_be16(r, 10, 3);
    cat_put_be32(r, 12, 4);
    const int types[3] = {5, second_type, 108};
    for (int k = 0; k < 3; ++k) {
        cat_put_be16(r, 16 + 16 * k, unsigned(k + 1));
        cat_put_be16(r, 18 + 16 * k, unsigned(types[k]));
        cat_put_be32(r, 20 + 16 * k, 2);
        cat_put_be32(r, 24 + 16 * k, 0x11111111u);
        cat_put_be32(r, 28 + 16 * k, 0x22222222u);
    }
    return r;
}

// An index record of 6 units (two links) pointing at data position d.
Cat_bytes index_record(int data_position, int self)
{
    Cat_bytes r;
    cat_put_be16(r, 0, 6);
    cat_put_be16(r, 2, 191);
    cat_put_be32(r, 16, 0x01000008u);
    cat_put_be32(r, 20, uint32_t(data_position));
    cat_put_be16(r, 32, 2);
    cat_put_be32(r, 36, uint32_t(self));
    cat_put_be32(r, 44, 0);
    return r;
}

Cat_bytes stream_bytes(FILE *f)
{
    fflush(f);
    long here = ftell(f);
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    Cat_bytes b(size_t(n), 0);
    fseek(f, 0, SEEK_SET);
    EXPECT_EQ(fread(b.data(), 1, b.size(), f), b.size());
    fseek(f, here, SEEK_SET);
    return b;
}

uint32_t be_at(const Cat_bytes &b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

class CatiaRecordStreams : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.txt", false);
        reset_catia_write_state();
        catia_writer.files[2] = tmpfile();
        catia_writer.files[4] = tmpfile();
        ASSERT_NE(data_stream(), nullptr);
        ASSERT_NE(index_stream(), nullptr);
    }
    void TearDown() override
    {
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }

    // Appends one element pair at the current counters, as element writers do.
    void append_pair(int second_type)
    {
        Cat_bytes d = data_record(catia_writer.index_words, second_type);
        Cat_bytes i = index_record(catia_writer.data_words, catia_writer.index_words);
        ASSERT_EQ(write_data_record(data_stream(), d.data(), int(d.size())), 0);
        ASSERT_EQ(write_index_record(index_stream(), i.data(), int(i.size())), 0);
    }
};

TEST_F(CatiaRecordStreams, AppendsAdvanceCountersAndPositionsFollow)
{
    EXPECT_EQ(catia_writer.sequence_number, 4);
    append_pair(7);
    append_pair(108);
    EXPECT_EQ(catia_writer.data_words, 17);
    EXPECT_EQ(catia_writer.index_words, 13);
    Cat_bytes d = stream_bytes(data_stream());
    Cat_bytes x = stream_bytes(index_stream());
    ASSERT_EQ(d.size(), 128u);
    ASSERT_EQ(x.size(), 96u);
    // The second pair: data at position 9 (byte 64) names index position 7,
    // whose record (byte 48) names data position 9.
    EXPECT_EQ(be_at(d, 64), 7u);
    EXPECT_EQ(be_at(x, 48 + 20), 9u);

    // A record longer than its buffer, or of no length, is refused and the
    // counter stays.
    Cat_bytes bad = data_record(13, 7);
    EXPECT_EQ(write_data_record(data_stream(), bad.data(), 40), 4);
    cat_put_be32(bad, 4, 0);
    EXPECT_EQ(write_data_record(data_stream(), bad.data(), int(bad.size())), 4);
    Cat_bytes badx = index_record(17, 13);
    EXPECT_EQ(write_index_record(index_stream(), badx.data(), 47), 4);
    EXPECT_EQ(catia_writer.data_words, 17);
    EXPECT_EQ(catia_writer.index_words, 13);
    EXPECT_EQ(stream_bytes(data_stream()).size(), 128u);
}

TEST_F(CatiaRecordStreams, PositionsStayBelowTheLinkLimit)
{
    Cat_bytes d = data_record(1, 7);
    catia_writer.data_words = RECORD_POSITION_LIMIT - 8;
    EXPECT_EQ(write_data_record(data_stream(), d.data(), int(d.size())), 7);
    EXPECT_EQ(catia_writer.data_words, RECORD_POSITION_LIMIT - 8);
    EXPECT_EQ(stream_bytes(data_stream()).size(), 0u);
    EXPECT_NE(progress_text().find("position limit"), std::string::npos);
    // The refusal stays with the model, so that it is not closed as whole.
    EXPECT_EQ(catia_writer.record_failure, 7);
    catia_writer.data_words = RECORD_POSITION_LIMIT - 9;
    EXPECT_EQ(write_data_record(data_stream(), d.data(), int(d.size())), 0);
}

TEST_F(CatiaRecordStreams, SequenceStampsPatchOnlyTheirWord)
{
    append_pair(7);    // element at index 1, data 1: second sub-record type 7
    append_pair(108);  // element at index 7, data 9
    catia_writer.sequence_number = 0x123;
    const Cat_bytes before = stream_bytes(data_stream());

    // The second sub-record is not of type 108: nothing changes.
    EXPECT_EQ(stamp_ring_sequence(1), 0);
    EXPECT_EQ(stream_bytes(data_stream()), before);

    // Type 108 in second place: word 2 of that sub-record (byte 64+32+8).
    EXPECT_EQ(stamp_ring_sequence(7), 0);
    Cat_bytes after = stream_bytes(data_stream());
    EXPECT_EQ(be_at(after, 64 + 32 + 8), 0x123u);
    after[64 + 32 + 8] = before[64 + 32 + 8];
    after[64 + 32 + 9] = before[64 + 32 + 9];
    after[64 + 32 + 10] = before[64 + 32 + 10];
    after[64 + 32 + 11] = before[64 + 32 + 11];
    EXPECT_EQ(after, before);

    // The model stamp walks to the third sub-record, the type-108 one.
    catia_writer.sequence_number = 0x456;
    EXPECT_EQ(stamp_model_sequence(1), 0);
    after = stream_bytes(data_stream());
    EXPECT_EQ(be_at(after, 48 + 8), 0x456u);

    // List 5 empty: nothing; with its head at 7 the ring stamp is applied.
    ASSERT_EQ(init_record_pointer_lists(), 0);
    EXPECT_EQ(stamp_symbol_ring_sequence(), 0);
    ASSERT_EQ(add_record_pointer(5, 7), 0);
    EXPECT_EQ(stamp_symbol_ring_sequence(), 0);
    EXPECT_EQ(be_at(stream_bytes(data_stream()), 64 + 32 + 8), 0x456u);

    // An index position past the stream, and a record whose sub-record
    // length runs past it, give read codes and leave the stream alone.
    const Cat_bytes now = stream_bytes(data_stream());
    EXPECT_EQ(stamp_ring_sequence(40), -2);
    EXPECT_EQ(stamp_model_sequence(0), -2);
    ASSERT_EQ(write_file_word(data_stream(), nullptr, 2 * 9 + 4, 0x00000000u), 0);  // length 0
    EXPECT_EQ(stamp_model_sequence(7), -5);
}

// A record whose sub-record count runs past the end of the stream: the
// head that cannot be read has its own code, apart from a length that
// cannot be read or is no length.
TEST_F(CatiaRecordStreams, ModelStampTellsAHeadFromALength)
{
    append_pair(7);
    append_pair(7);  // index 7, data 9: the stream's last record, words 17-32
    // The third sub-record no longer of type 108, and a fourth that the
    // stream does not hold.
    ASSERT_EQ(write_file_word(data_stream(), nullptr, 2 * 9 + 3 + 8, 0x00030009u), 0);
    ASSERT_EQ(write_file_word(data_stream(), nullptr, 2 * 9 + 1, 0x00010004u), 0);
    const Cat_bytes before = stream_bytes(data_stream());
    EXPECT_EQ(stamp_model_sequence(7), -4);
    EXPECT_EQ(find_stream_subrecord(data_stream(), 9, 108, 0), -4);
    EXPECT_EQ(stream_bytes(data_stream()), before);
}

TEST_F(CatiaRecordStreams, PatchesNeverExtendAStream)
{
    append_pair(7);
    const long end_word = 16;  // 64 bytes in the data stream
    EXPECT_EQ(write_file_word(data_stream(), nullptr, end_word, 0x01020304u), 0);
    EXPECT_EQ(write_file_word(data_stream(), nullptr, end_word + 1, 0x01020304u), -4);
    uint32_t two[2] = {1, 2};
    EXPECT_EQ(write_file_words(data_stream(), nullptr, end_word, 2, two), -4);
    EXPECT_EQ(stream_bytes(data_stream()).size(), 64u);
    // Appending continues at the end after a patch.
    append_pair(7);
    EXPECT_EQ(stream_bytes(data_stream()).size(), 128u);
}

TEST(CatiaRecordWalk, FindsSubrecordsInMemoryWithinBounds)
{
    Cat_bytes r = data_record(1, 108);
    EXPECT_EQ(find_record_subrecord(r.data(), int(r.size()), 5, 0), 16);
    EXPECT_EQ(find_record_subrecord(r.data(), int(r.size()), 108, 0), 32);
    EXPECT_EQ(find_record_subrecord(r.data(), int(r.size()), 0, 3), 48);
    EXPECT_EQ(find_record_subrecord(r.data(), int(r.size()), 99, 0), -1);
    // A length that runs past the record, or zero, ends the walk.
    cat_put_be32(r, 20, 40);
    EXPECT_EQ(find_record_subrecord(r.data(), int(r.size()), 108, 0), -1);
    cat_put_be32(r, 20, 0);
    EXPECT_EQ(find_record_subrecord(r.data(), int(r.size()), 108, 0), -1);
    EXPECT_EQ(find_record_subrecord(r.data(), 12, 5, 0), -1);
}

}  // namespace record_format_test
