// Fill, length and closing records, and the rings linked into the index
// stream's physical records, against bytes worked out by hand.
#include "catia4/write/records/format/closing_records.h"

#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"

#include <gtest/gtest.h>

namespace {

// Runs the writer on a temporary file and reads the bytes back. The size is taken with ftell
// before the rewind, while the position still stands behind the last byte written. The argument is
// a plain function pointer, so only lambdas that capture nothing can be passed.
std::vector<unsigned char> written(void (*write)(FILE *))
{
    FILE *f = tmpfile();
    EXPECT_NE(f, nullptr);
    write(f);
    fflush(f);
    std::vector<unsigned char> b(size_t(ftell(f)));
    rewind(f);
    EXPECT_EQ(fread(b.data(), 1, b.size(), f), b.size());
    fclose(f);
    return b;
}

// The index counts whole 32-bit words, not bytes. The bytes are joined highest first, so the
// host's own byte order plays no part.
uint32_t word_at(const std::vector<unsigned char> &b, size_t w)
{
    return (uint32_t(b[4 * w]) << 24) | (uint32_t(b[4 * w + 1]) << 16) | (uint32_t(b[4 * w + 2]) << 8) |
           b[4 * w + 3];
}

TEST(CatiaClosingRecords, FillLengthAndClosingRecords)
{
    struct Case {
        int counter;
        size_t bytes;  // end marker and fill
    };
    // 1235: 4 units used in the last record, 8 + 40 bytes; on a boundary a
    // whole record; 8 bytes before one only the end marker.
    static int counter;
    for (Case c : {Case{1235, 48}, Case{11, 80}, Case{1, 80}, Case{10, 8}, Case{245, 48}}) {
        // The lambda cannot capture, so it reaches the counter only because that is static. A
        // record holds ten units of 8 bytes and the counter is one past the units used: 1235
        // leaves 80 - 8 * (1234 % 10) = 48 bytes.
        counter = c.counter;
        auto b = written([](FILE *f) { ASSERT_EQ(write_record_padding(f, counter), 0); });
        ASSERT_EQ(b.size(), c.bytes) << c.counter;
        EXPECT_EQ(word_at(b, 0), 0u);
        EXPECT_EQ(word_at(b, 1), 0u);
        for (size_t w = 2; w < b.size() / 4; ++w) EXPECT_EQ(word_at(b, w), 0x40404040u);
    }
    auto length = written([](FILE *f) { ASSERT_EQ(write_section_length_record(f, 1235, 0), 0); });
    ASSERT_EQ(length.size(), 80u);
    // The counter in bytes: 1235 units of 8 make 9880.
    EXPECT_EQ(word_at(length, 0), 9880u);
    for (size_t w = 1; w < 20; ++w) EXPECT_EQ(word_at(length, w), 0x40404040u);
    auto closing = written([](FILE *f) { ASSERT_EQ(write_closing_records(f), 0); });
    ASSERT_EQ(closing.size(), 160u);
    for (size_t w = 0; w < 40; ++w) EXPECT_EQ(word_at(closing, w), w % 20 == 0 ? 0xFFFFFFFFu : 0x40404040u);

    EXPECT_EQ(write_record_padding(nullptr, 5), 610);
    EXPECT_EQ(write_section_length_record(nullptr, 5, 0), 620);
    EXPECT_EQ(write_section_length_record(nullptr, 5, 1), 640);
    EXPECT_EQ(write_closing_records(nullptr), 650);
}

class CatiaRingLinks : public ::testing::Test {
protected:
    // The lists belong to the global writer, so its state is reset before they are set up and
    // again in TearDown.
    void SetUp() override
    {
        reset_catia_write_state();
        ASSERT_EQ(init_record_pointer_lists(), 0);
    }
    void TearDown() override { reset_catia_write_state(); }
    // An index stream of six physical records (positions 1 to 60), ring
    // words 0xAA000000 (top byte of a builder) to show what is kept.
    std::vector<unsigned char> stream = std::vector<unsigned char>(480, 0);
    // Positions count 8-byte units from 1; the word counts from the start of that unit and may run
    // past it. Position 11, word 7 is byte 80 + 28 = 108.
    void top_byte(int position, int word, unsigned char value) { stream[8 * (position - 1) + 4 * word] = value; }
    uint32_t ring(int position, int word) const
    {
        const size_t at = 8 * size_t(position - 1) + 4 * size_t(word);
        return (uint32_t(stream[at]) << 24) | (uint32_t(stream[at + 1]) << 16) | (uint32_t(stream[at + 2]) << 8) |
               stream[at + 3];
    }
    void link_all()
    {
        // Links are patched one physical record at a time. A position's ring words lie 24 bytes
        // behind its start and may fall into the next record: position 28 starts at byte 216 in
        // record 3, its ring words at byte 240 in record 4.
        for (int k = 1; k <= int(stream.size() / 80); ++k) {
            uint32_t block[20];
            memcpy(block, stream.data() + 80 * (k - 1), 80);
            for (int list : {1, 0, 2, 3, 4, 5, 6, 7}) ASSERT_EQ(patch_chain_links(block, k, list), 0);
            memcpy(stream.data() + 80 * (k - 1), block, 80);
        }
    }
};

TEST_F(CatiaRingLinks, InitialRecordRingsAndSeveralRingsInOneList)
{
    // The initial records' lists: 0 = 11, 34, 39; 1 = 28; 2 = 1, 6, 44;
    // 3 = 17, 22; then list 4 with two rings, -50 52 and -54 alone.
    Record_pointer_list *l = catia_writer.lists;
    l[0].values[0] = 11;
    l[1].values[0] = 28;
    l[2].values[0] = 1;
    l[3].values[0] = 17;
    for (auto [list, p] : {std::pair{0, 34}, {0, 39}, {2, 6}, {2, 44}, {3, 22}, {4, -50}, {4, 52}, {4, -54}})
        ASSERT_EQ(add_record_pointer(list, p), 0);
    top_byte(11, 7, 0x07);
    top_byte(52, 6, 0xAA);
    link_all();
    struct Expect {
        int position, prev, next;
    };
    // A ring of one points at itself both ways (28, 54). A negative pointer opens a new ring, so
    // 52 leads back to 50 and not on to 54.
    const Expect expect[] = {{1, 44, 6},  {6, 1, 44},  {44, 6, 1},  {17, 22, 22}, {22, 17, 17}, {28, 28, 28},
                             {34, 11, 39}, {39, 34, 11}, {11, 39, 34}, {50, 52, 52}, {52, 50, 50}, {54, 54, 54}};
    for (const Expect &e : expect) {
        EXPECT_EQ(ring(e.position, 6) & 0xFFFFFF, uint32_t(e.prev)) << e.position;
        EXPECT_EQ(ring(e.position, 7) & 0xFFFFFF, uint32_t(e.next)) << e.position;
    }
    // Only the low 24 bits are patched: the top byte 0x07 stays in front of the next position, 34
    // = 0x22.
    EXPECT_EQ(ring(11, 7), 0x07000022u);
    EXPECT_EQ(ring(52, 6), 0xAA000032u);
    // Nothing else of the stream was touched.
    for (int p = 1; p <= 56; ++p) {
        bool listed = false;
        for (const Expect &e : expect) listed = listed || e.position == p;
        if (!listed) {
            EXPECT_EQ(ring(p, 6) | ring(p, 7), 0u) << p;
        }
    }
    uint32_t block[20] = {};
    // List numbers run from 0 to 7; one past either end is refused.
    EXPECT_EQ(patch_chain_links(block, 1, 8), -2);
    EXPECT_EQ(patch_chain_links(block, 1, -1), -2);
}

}  // namespace
