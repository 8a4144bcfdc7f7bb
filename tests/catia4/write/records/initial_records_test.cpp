// Built-in initial records against bytes worked out by hand, on AIX and MVS.
#include "catia4/write/records/model/initial_records.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "tests/catia4/write/records/record_test_support.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

using record_test::take_record;

// The builder hands back a malloc'ed block that the caller must free, so the bytes are copied out
// first. The check is EXPECT because gtest's ASSERT macros return without a value and cannot stand
// in a function that returns Bytes.
Bytes initial_index(int which, int data_size)
{
    uint8_t *r = nullptr;
    int size = 0;
    EXPECT_EQ(build_initial_index_record(which, data_size, &r, &size), 0);
    Bytes b(r, r + size);
    free(r);
    return b;
}

// No bounds check: from + n must not exceed the size of b, which is why several tests assert the
// record's size before slicing it.
Bytes slice(const Bytes &b, size_t from, size_t n) { return Bytes(b.begin() + long(from), b.begin() + long(from + n)); }

// The builders take their input from the global catia_writer, so it is reset both before and after
// each test; otherwise a flag such as mvs or hide_axes would carry over into the next one.
class CatiaInitialRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_catia_write_state();
        catia_writer.model_size = 10000;
        catia_writer.unit_factor = 1.0;
    }
    void TearDown() override { reset_catia_write_state(); }
};

TEST_F(CatiaInitialRecords, DraftAndSetRecordsWholeOnBothPlatforms)
{
    catia_writer.index_words = 17;
    // Word 1 is the record length in 8-byte units, here 6 for 48 bytes. A sub-record's length
    // counts its own 8-byte header too, so the name's 2 units are 8 bytes of header and 8 of text.
    const Bytes draft = {0, 0, 0, 17, 0, 0, 0, 6, 0, 1, 0, 2, 0, 0, 0, 3, 0, 1, 0, 1, 0, 0, 0, 2,
                         '*', 'D', 'R', 'A', 'F', 'T', ' ', ' ', 0, 2, 0, 108, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(take_record(build_draft_record), draft);
    catia_writer.mvs = 1;
    // Only the eight name characters at byte 24 depend on the platform here; the integers are
    // big-endian on both.
    Bytes ebcdic = draft;
    const Bytes name = {0x5C, 0xC4, 0xD9, 0xC1, 0xC6, 0xE3, 0x40, 0x40};
    std::copy(name.begin(), name.end(), ebcdic.begin() + 24);
    EXPECT_EQ(take_record(build_draft_record), ebcdic);
    catia_writer.mvs = 0;
    catia_writer.index_words = 28;
    const Bytes set = {0, 0, 0, 28, 0, 0, 0, 4, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 2,
                       '*', 'S', 'E', 'T', '1', ' ', ' ', ' '};
    EXPECT_EQ(take_record(build_set_record), set);
}

TEST_F(CatiaInitialRecords, ViewWindowAndPlaneFields)
{
    Bytes view = take_record(build_view_record);
    ASSERT_EQ(view.size(), 136u);
    // The window bounds are -100000 and 100000 as IEEE singles, ten times the model size set in
    // SetUp.
    EXPECT_EQ(slice(view, 80, 16), (Bytes{0xC7, 0xC3, 0x50, 0, 0x47, 0xC3, 0x50, 0, 0xC7, 0xC3, 0x50, 0, 0x47, 0xC3,
                                          0x50, 0}));
    EXPECT_EQ(slice(view, 44, 8), (Bytes{0, 0, 0, 0, 0x3F, 0x80, 0, 0}));
    EXPECT_EQ(slice(view, 96, 8), (Bytes{0, 3, 0, 21, 0, 0, 0, 5}));
    // The sub-record at byte 96 is 5 units long, so after its header 32 bytes remain up to the
    // record's end at 136.
    EXPECT_EQ(slice(view, 104, 32), Bytes(32, 0xFF));
    catia_writer.mvs = 1;
    view = take_record(build_view_record);
    // The same bounds as IBM short reals: 0x45 means 16 to the power 5, and the fraction 0x186A00
    // then gives 0x186A0, which is 100000.
    EXPECT_EQ(slice(view, 80, 16), (Bytes{0xC5, 0x18, 0x6A, 0, 0x45, 0x18, 0x6A, 0, 0xC5, 0x18, 0x6A, 0, 0x45, 0x18,
                                          0x6A, 0}));
    // 1.0 as an IBM short real.
    EXPECT_EQ(slice(view, 48, 4), (Bytes{0x41, 0x10, 0, 0}));
    catia_writer.mvs = 0;

    catia_writer.view_scale = 2.0;
    catia_writer.view_centre[0] = -1.0;
    const Bytes window = take_record(build_window_record);
    ASSERT_EQ(window.size(), 152u);
    EXPECT_EQ(slice(window, 8, 2), (Bytes{0x80, 0x01}));
    EXPECT_EQ(slice(window, 32, 6), (Bytes{0x01, 0x01, 0x01, 0x09, 0x0A, 0x01}));
    // 2.44 = 0x401C28F6 as a single; the directions' patterns unchanged.
    EXPECT_EQ(slice(window, 44, 4), (Bytes{0x40, 0x1C, 0x28, 0xF6}));
    EXPECT_EQ(slice(window, 48, 12), (Bytes{0xBF, 0x35, 0x04, 0xFF, 0x3F, 0x35, 0x04, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(slice(window, 80, 8), (Bytes{0x3F, 0x13, 0xCD, 0x37, 0xBF, 0x80, 0, 0}));
    EXPECT_EQ(slice(window, 112, 8), (Bytes{0, 2, 0, 122, 0, 0, 0, 5}));
    // The last real is the view scale, 2.0 as a big-endian double.
    EXPECT_EQ(slice(window, 144, 8), (Bytes{0x40, 0, 0, 0, 0, 0, 0, 0}));

    const Bytes plane = take_record(build_plane_record);
    ASSERT_EQ(plane.size(), 88u);
    // The first sub-record spans 7 units, bytes 16 to 71, so the second must start at byte 72. Its
    // first real is 1.0.
    EXPECT_EQ(slice(plane, 16, 16), (Bytes{0, 1, 0, 2, 0, 0, 0, 7, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(plane, 72, 16), (Bytes{0, 2, 0, 4, 0, 0, 0, 2, 0, 14, 0, 28, 0, 0, 0, 0}));
}

TEST_F(CatiaInitialRecords, IndexRecordsOfTheNine)
{
    catia_writer.index_words = 11;
    catia_writer.data_words = 40;
    // The master workspace: 6 units, two links to the set record, its data
    // position left for the close.
    const Bytes master = {0, 6, 0, 191, 0, 35, 0, 0, 0, 0, 0, 0, 0x67, 0, 2, 0, 1, 0, 0, 26, 0, 0, 0, 0,
                          0, 0, 0, 39, 7, 0, 0, 34, 0, 2, 0, 0, 0, 0, 0, 11, 0x7A, 0, 0, 28, 0x7A, 0, 0, 28};
    // The data size goes in as units: 208 / 8 = 26. The numbers 39 and 34 are the neighbours of
    // record 11 in its ring.
    EXPECT_EQ(initial_index(2, 208), master);
    catia_writer.index_words = 22;
    const Bytes view = initial_index(4, 136);
    ASSERT_EQ(view.size(), 48u);
    EXPECT_EQ(slice(view, 4, 4), (Bytes{30, 128, 0, 1}));
    // Unlike the master, the view gets its data position at once, the 40 from data_words, after
    // its length of 136 / 8 = 17 units.
    EXPECT_EQ(slice(view, 12, 12), (Bytes{0x01, 0, 0x82, 0x20, 1, 0, 0, 17, 0, 0, 0, 40}));
    EXPECT_EQ(slice(view, 32, 16), (Bytes{0, 1, 0, 0, 0, 0, 0, 22, 0x50, 0, 0, 11, 0, 0, 0, 0}));
    catia_writer.hide_axes = 1;
    EXPECT_EQ(initial_index(6, 136)[12], 0x23);
    uint8_t *r = nullptr;
    int size = 0;
    // The nine records are numbered from 0 to 8, so 9 must be refused with no block handed back.
    EXPECT_EQ(build_initial_index_record(9, 8, &r, &size), 3);
    EXPECT_EQ(r, nullptr);
}

}  // namespace

namespace {

// A start part's master workspace record: a draft table of three entries
// numbered 1 to 3, then one more sub-record.
Bytes startpart_master(void)
{
    Bytes r(8 * 35, 0);
    // Stores a 32-bit value big-endian, whatever the byte order of the host.
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) r[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
    };
    put(0, 11);
    put(4, 35);
    put(8, 0x80010002u);
    put(12, 2);
    put(16, (1u << 16) | 9);
    // 31 units are 248 bytes: the 8-byte header and three 80-byte entries, so the next sub-record
    // begins at byte 264.
    put(20, 31);
    for (int e = 0; e < 3; ++e) {
        put(24 + 80 * size_t(e), uint32_t(e + 1) << 16);
        // A different mark in each entry shows later that contents moved along with their entry.
        r[24 + 80 * size_t(e) + 8] = uint8_t(0x10 + e);
    }
    put(264, (2u << 16) | 8583);
    put(268, 2);
    put(272, 0xABABABABu);
    return r;
}

}  // namespace

TEST_F(CatiaInitialRecords, StartPartMasterRecordOpensDraftOne)
{
    for (int drafts : {1, 0}) {
        catia_writer.drafts_written = drafts;
        const Bytes before = startpart_master();
        int size = int(before.size());
        // The record is passed by address and may grow, so it has to be a malloc'ed block, and the
        // pointer held after the call is the one to free.
        auto *r = static_cast<uint8_t *>(malloc(before.size()));
        memcpy(r, before.data(), before.size());
        int draft_word = 0;
        ASSERT_EQ(insert_stp_draft_entry(&r, &size, &draft_word), 0);
        EXPECT_EQ(draft_word, 4);
        const Bytes after(r, r + size);
        free(r);
        if (!drafts) {
            EXPECT_EQ(slice(after, 0, before.size()), before);
            continue;
        }
        // One new 80-byte entry adds 10 units, both to the record (35 to 45) and to the table's
        // sub-record (31 to 41).
        ASSERT_EQ(size, 8 * 45);
        EXPECT_EQ(slice(after, 4, 4), (Bytes{0, 0, 0, 45}));
        EXPECT_EQ(slice(after, 20, 4), (Bytes{0, 0, 0, 41}));
        // The moved entries carry the numbers 2 to 4 and their own contents.
        for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(slice(after, 104 + 80 * size_t(e), 2), (Bytes{0, uint8_t(e + 2)})) << e;
            EXPECT_EQ(after[104 + 80 * size_t(e) + 8], 0x10 + e) << e;
        }
        // The sub-record behind the table moves from byte 264 to 344 with its contents intact;
        // 0x2187 is its type, 8583.
        EXPECT_EQ(slice(after, 344, 12), (Bytes{0, 2, 0x21, 0x87, 0, 0, 0, 2, 0xAB, 0xAB, 0xAB, 0xAB}));
    }
}
