// Records, the block cache and model selection: files built record by record,
// read back through the reader's file layer.
#include "tests/catia4/read/cat_test_util.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// A plain file of n numbered records: byte k of record r holds (r + k) & 0xFF.
Cat_bytes numbered_records(int n)
{
    Cat_bytes bytes;
    for (int r = 1; r <= n; ++r)
        for (int k = 0; k < 80; ++k) bytes.push_back(static_cast<unsigned char>((r + k) & 0xFF));
    return bytes;
}

Cat_bytes length_record(uint32_t length, const Cat_bytes &filler = Cat_bytes(4, 0x40))
{
    Cat_bytes r;
    cat_put_be32(r, 0, length);
    for (int w = 1; w < 20; ++w) r.insert(r.end(), filler.begin(), filler.end());
    return r;
}

}  // namespace

TEST(CatRecords, RecordsAndBlockLoads)
{
    Open_model_file file("cat_records_blocks", numbered_records(20));
    unsigned char record[80];
    ASSERT_EQ(read_model_record(1, record), 0);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[79], 80);
    EXPECT_EQ(read_model_record(21, record), CAT_ERR_END_OF_FILE);

    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, 10, 3), 0);
    EXPECT_EQ(get_block_size(CAT_BLOCK_DATA), 240);
    EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 1, 0), 11);  // record 11, byte 0
    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, 0, 1), 0);  // replaces the block
    EXPECT_EQ(get_block_size(CAT_BLOCK_DATA), 80);
    EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 1, 0), 1);

    // A section claiming more records than the file holds is read as far as
    // the file goes, never sized by the claim.
    EXPECT_EQ(load_model_block(CAT_BLOCK_INDEX, 18, 1000000), -1);
    EXPECT_EQ(get_block_size(CAT_BLOCK_INDEX), 160);
}

TEST(CatRecords, BlockItemBounds)
{
    Progress_capture progress("cat_records_bounds");
    Open_model_file file("cat_records_bounds", numbered_records(20));
    cat_debug_level = 4;
    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, 10, 3), 0);
    int out[4] = {};
    struct Case {
        int size, index, count, want;
    };
    const Case cases[] = {
        {4, 59, 1, 0}, {4, 60, 1, 3}, {4, 58, 3, 3}, {4, -1, 1, 3}, {2, 119, 1, 0}, {1, 239, 1, 0}, {1, 0, -1, 3},
        {3, 0, 1, 3},
        // Nothing asked for at the end of the block lies inside it; one past it does not.
        {4, 60, 0, 0}, {4, 59, 0, 0}, {4, 61, 0, 3}, {1, 240, 0, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(get_block_items(CAT_BLOCK_DATA, c.size, c.index, c.count, out), c.want);
    EXPECT_EQ(get_block_items(CAT_BLOCK_MODEL, 4, 0, 1, out), 4);
    // A put into a missing block gives its status without a line.
    EXPECT_EQ(put_block_items(CAT_BLOCK_INDEX, 4, 0, 1, out), 4);
    const std::string text = progress.text();
    EXPECT_EQ(text.find("Index block"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning: Invalid index for Data block 60 size 1\n"), std::string::npos);
    EXPECT_NE(text.find("Error: Invalid index for Data block -1 size 1\n"), std::string::npos);
    EXPECT_EQ(text.find("block 58"), std::string::npos);
    EXPECT_EQ(text.find("block 60 size 0"), std::string::npos);
    EXPECT_NE(text.find("Error: Invalid index for Data block 61 size 0\n"), std::string::npos);
    EXPECT_EQ(read_block_bytes(CAT_BLOCK_DATA, 240, 0, out), 0);
    EXPECT_NE(text.find("Error: Model block does not exist\n"), std::string::npos);

    // Raw 16-bit items are loaded as stored and sign-extended.
    Cat_bytes ff;
    for (int r = 0; r < 2; ++r) {
        Cat_bytes rec(80, 0xFF);
        rec[1] = 0xFE;
        ff.insert(ff.end(), rec.begin(), rec.end());
    }
    Open_model_file other("cat_records_bounds2", ff);
    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, 0, 1), 0);
    EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 2, 0), -257);
    EXPECT_EQ(read_data_bytes(8, 4, out), -3);
    EXPECT_EQ(read_block_bytes(CAT_BLOCK_DATA, 78, 4, out), -2);
    EXPECT_EQ(read_block_bytes(CAT_BLOCK_MODEL, 0, 4, out), -3);
}

TEST(CatRecords, BlockGrowthByOneStep)
{
    Open_model_file file("cat_records_growth", numbered_records(20));
    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, 10, 3), 0);
    int source[10];
    for (int k = 0; k < 10; ++k) source[k] = 0x01010101 * (k + 1);
    EXPECT_EQ(put_block_items(CAT_BLOCK_DATA, 4, 55, 10, source), 3);  // inside and past the end
    EXPECT_EQ(put_block_items(CAT_BLOCK_DATA, 4, 260, 1, source), 3);  // beyond one step
    EXPECT_EQ(get_block_size(CAT_BLOCK_DATA), 240);
    ASSERT_EQ(put_block_items(CAT_BLOCK_DATA, 4, 62, 10, source), 0);
    EXPECT_EQ(get_block_size(CAT_BLOCK_DATA), 1040);
    EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 4, 62), 0x01010101);
    EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 4, 60), 0);  // the gap reads as zeros
    EXPECT_EQ(put_block_items(CAT_BLOCK_INDEX, 4, 0, 1, source), 4);
    EXPECT_EQ(close_model_file(), 0);
    EXPECT_EQ(get_block_size(CAT_BLOCK_DATA), 0);
    EXPECT_EQ(close_model_file(), CAT_ERR_NOT_OPEN);
}

namespace {

// Byte b of a file of numbered records.
unsigned char numbered_byte(long long b)
{
    return static_cast<unsigned char>((b / 80 + 1 + b % 80) & 0xFF);
}

// The bytes of a block that starts at file record `first` (0-based) compare
// with the numbered pattern over a byte range read one way or another.
void expect_numbered(int first, int at, const unsigned char *got, int length)
{
    for (int k = 0; k < length; ++k)
        if (got[k] != numbered_byte(80LL * first + at + k)) {
            ADD_FAILURE() << "byte " << at + k << " of the block";
            return;
        }
}

int host_word(int first, int at)
{
    unsigned char b[4];
    for (int k = 0; k < 4; ++k) b[k] = numbered_byte(80LL * first + at + k);
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

int16_t host_half(int first, int at)
{
    unsigned char b[2] = {numbered_byte(80LL * first + at), numbered_byte(80LL * first + at + 1)};
    int16_t v;
    std::memcpy(&v, b, 2);
    return v;
}

constexpr int LARGE_RECORDS = 19000;  // 1,520,000 bytes: above the windowed size
constexpr int LARGE_FIRST = 10;

}  // namespace

// A block larger than the window store reads every byte as a whole copy
// would: reads across window edges, reads spanning several windows, reads
// that evict windows, large reads all over the block, and small reads all
// over it (which end in a whole copy), also after the stream it came from
// was reopened on another file.
TEST(CatRecords, LargeBlockReadsThroughWindows)
{
    static_assert(80LL * LARGE_RECORDS > CAT_WINDOWED_BLOCK_ABOVE);
    Open_model_file file("cat_records_windows", numbered_records(LARGE_FIRST + LARGE_RECORDS + 5));
    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, LARGE_FIRST, LARGE_RECORDS), 0);
    const int size = 80 * LARGE_RECORDS;
    ASSERT_EQ(get_block_size(CAT_BLOCK_DATA), size);
    std::vector<unsigned char> got(size);

    struct Range {
        int at, length;
    } ranges[] = {{0, 80}, {65536 - 3, 8}, {65536, 1}, {size - 8, 8}, {100000, 300000}, {131071, 2}, {1, size - 1}};
    for (const Range &r : ranges) {
        SCOPED_TRACE(r.at);
        ASSERT_EQ(get_block_items(CAT_BLOCK_DATA, 1, r.at, r.length, got.data()), 0);
        expect_numbered(LARGE_FIRST, r.at, got.data(), r.length);
    }
    EXPECT_EQ(get_block_items(CAT_BLOCK_DATA, 1, size - 4, 5, got.data()), 3);
    EXPECT_EQ(get_block_items(CAT_BLOCK_DATA, 4, size / 4, 1, got.data()), 3);
    EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 4, size / 4), -1);

    // Backwards over every window, more windows than the store holds.
    for (int w = size / 65536; w >= 0; --w) {
        const int at = w * 65536 + 36;
        EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 4, at / 4), host_word(LARGE_FIRST, at)) << at;
        EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 1, at + 1), numbered_byte(80LL * LARGE_FIRST + at + 1));
    }

    // The stream moves to another file; the block still reads its own.
    Scratch_dir other("cat_records_windows_other");
    ASSERT_TRUE(cat_write_bytes(other.file("other.model"), numbered_records(3)));
    ASSERT_EQ(open_model_file(other.file("other.model").c_str()), 0);

    for (int pass = 0; pass < 6; ++pass)
        for (int at = pass * 4; at < size - 4; at += 7 * 65536 + 4) {
            const int length = 70000 < size - at ? 70000 : size - at;
            ASSERT_EQ(get_block_items(CAT_BLOCK_DATA, 1, at, length, got.data()), 0);
            expect_numbered(LARGE_FIRST, at, got.data(), length);
        }
    // Small reads cycling through more windows than the store holds: every
    // one misses, until the block is taken whole (it then reads without the
    // file).
    for (int pass = 0; pass < 60; ++pass)
        for (int w = 0; w <= size / 65536; ++w) {
            const int at = w * 65536 + 2 * pass;
            ASSERT_EQ(get_block_item(CAT_BLOCK_DATA, 2, at / 2), host_half(LARGE_FIRST, at)) << pass << " " << at;
        }
    std::filesystem::resize_file(file.path, 0);
    ASSERT_EQ(get_block_items(CAT_BLOCK_DATA, 1, 0, size, got.data()), 0);
    expect_numbered(LARGE_FIRST, 0, got.data(), size);
    EXPECT_EQ(close_model_file(), 0);
    EXPECT_EQ(get_block_size(CAT_BLOCK_DATA), 0);
    EXPECT_EQ(get_block_items(CAT_BLOCK_DATA, 1, 0, 1, got.data()), 4);
}

// The points-and-lines model of 12,000 entities that the converter's
// byte-for-byte test writes has a Data section read through windows.
TEST(CatRecords, PointsModelOfTwelveThousandHasAWindowedDataSection)
{
    Open_model_file file("cat_records_points_model", cat_points_lines_model(12000));
    ASSERT_EQ(file.select(1), 0);
    EXPECT_GT(get_block_size(CAT_BLOCK_DATA), CAT_WINDOWED_BLOCK_ABOVE);
}

// A large section that the file holds only in part, items put into a large
// block, and a file cut after the section was opened.
TEST(CatRecords, LargeBlockEdges)
{
    Open_model_file file("cat_records_window_edges", numbered_records(LARGE_FIRST + LARGE_RECORDS));
    // Claims 5000 records more than the file holds: read as far as it goes.
    EXPECT_EQ(load_model_block(CAT_BLOCK_INDEX, LARGE_FIRST, LARGE_RECORDS + 5000), -1);
    EXPECT_EQ(get_block_size(CAT_BLOCK_INDEX), 80 * LARGE_RECORDS);
    const int last = 80 * LARGE_RECORDS - 4;
    EXPECT_EQ(get_block_item(CAT_BLOCK_INDEX, 4, last / 4), host_word(LARGE_FIRST, last));

    // Items put into the block: a whole copy takes them, grown by one step.
    int source[2] = {0x01020304, 0x05060708};
    ASSERT_EQ(put_block_items(CAT_BLOCK_INDEX, 4, last / 4 + 1, 2, source), 0);
    EXPECT_EQ(get_block_size(CAT_BLOCK_INDEX), 80 * LARGE_RECORDS + 800);
    EXPECT_EQ(get_block_item(CAT_BLOCK_INDEX, 4, last / 4 + 2), 0x05060708);
    EXPECT_EQ(get_block_item(CAT_BLOCK_INDEX, 4, 70000), host_word(LARGE_FIRST, 280000));

    // Cut to 400,000 bytes after the open: what it still holds reads right,
    // what it lost fails as out of bounds, without reading past the file.
    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, LARGE_FIRST, LARGE_RECORDS), 0);
    unsigned char got[16];
    ASSERT_EQ(get_block_items(CAT_BLOCK_DATA, 1, 1000, 16, got), 0);
    std::filesystem::resize_file(file.path, 400000);
    EXPECT_EQ(get_block_items(CAT_BLOCK_DATA, 1, 1000000, 16, got), 3);
    EXPECT_EQ(get_block_item(CAT_BLOCK_DATA, 4, 250000), -1);
    EXPECT_EQ(get_block_items(CAT_BLOCK_DATA, 1, 300000, 16, got), 0);
    expect_numbered(LARGE_FIRST, 300000, got, 16);
    EXPECT_EQ(get_block_items(CAT_BLOCK_DATA, 1, 1000, 16, got), 0);
    expect_numbered(LARGE_FIRST, 1000, got, 16);
}

TEST(CatSections, LengthRecords)
{
    struct Case {
        uint32_t length;
        Cat_bytes filler;
        int status, count;
    };
    const Case cases[] = {
        {100, Cat_bytes(4, 0x40), 0, 2},
        {80, Cat_bytes(4, 0), 0, 1},
        {0, Cat_bytes(4, 0x40), 0, 0},
        {static_cast<uint32_t>(-4), Cat_bytes(4, 0x40), CAT_ERR_LENGTH_NEGATIVE, 0},
        {82, Cat_bytes(4, 0x40), CAT_ERR_LENGTH_NOT_WORDS, 0},
        {80, Cat_bytes(4, 0x20), CAT_ERR_LENGTH_RECORD_TEXT, 0},
    };
    for (const Case &c : cases) {
        int count = -1, status = -1;
        check_length_record(length_record(c.length, c.filler).data(), &count, &status);
        EXPECT_EQ(status, c.status) << c.length;
        EXPECT_EQ(count, c.count) << c.length;
    }
}

TEST(CatSections, ModelHeaderWordsOfAnAixPart)
{
    Progress_capture progress("cat_sections_aix");
    Cat_model_image m = cat_new_model("AIX MODEL");
    cat_set_model_word(m, 888, 7);
    cat_set_model_real(m, 1208, 25.4);
    const int ws = cat_add_workspace(m, {});
    cat_set_master_workspace(m, ws);
    Open_model_file file("cat_sections_aix", m);
    cat_mvs_part = 1;  // preselected, the file says otherwise
    cat_debug_level = 4;
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(cat_mvs_part, 0);
    EXPECT_NE(progress.text().find("Debug: Part is AIX but MVS was selected\n"), std::string::npos);

    char title[CAT_TITLE_SIZE];
    get_model_title(title);
    // As the file keeps it: EBCDIC on both platforms.
    EXPECT_EQ(std::string(title).substr(0, 9), std::string("\xC1\xC9\xE7\x40\xD4\xD6\xC4\xC5\xD3", 9));
    EXPECT_EQ(std::string(title).size(), 80u);
    EXPECT_EQ(cat_model_state.current_workspace, ws);
    EXPECT_EQ(cat_model_state.current_layer, 7);
    EXPECT_EQ(cat_model_state.curve_tolerance, 0.1);
    EXPECT_EQ(cat_model_state.point_tolerance, 0.001);
    EXPECT_EQ(cat_model_state.model_dimension, 10000.0);
    int words[2];
    const int model = 1;
    int status = -1;
    get_model_unit_raw(&model, words, &status);
    ASSERT_EQ(status, 0);
    unsigned char unit[8];
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) unit[4 * k + b] = static_cast<unsigned char>(static_cast<uint32_t>(words[k]) >> (24 - 8 * b));
    EXPECT_EQ(decode_cat_double(unit), 25.4);
    EXPECT_EQ(cat_model_state.index_end, static_cast<int>(m.index.size() / 8) + 1);
    EXPECT_EQ(cat_model_state.max_index_records, cat_model_state.index_end / 5);
    EXPECT_EQ(get_block_size(CAT_BLOCK_MODEL), 1280);
}

TEST(CatSections, MvsPartReadsIbmRealsAndEbcdicTitle)
{
    Cat_model_image m = cat_new_model("MVS MODEL 1", 1);
    cat_set_model_real(m, 1104, 0.01);
    cat_set_master_workspace(m, cat_add_workspace(m, {}));
    Open_model_file file("cat_sections_mvs", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(cat_mvs_part, 1);
    EXPECT_EQ(cat_model_state.curve_tolerance, 0.01);
    EXPECT_EQ(cat_model_state.model_dimension, 10000.0);
    char title[CAT_TITLE_SIZE];
    get_model_title(title);
    convert_ebcdic_ascii(title, 11, 0);
    EXPECT_EQ(std::string(title, 11), "MVS MODEL 1");
}

TEST(CatSections, SelectingModelsOfATwoModelFile)
{
    Cat_model_image a = cat_new_model("FIRST");
    cat_set_model_word(a, 888, 1);
    Cat_model_image b = cat_new_model("SECOND");
    cat_set_model_word(b, 888, 2);
    cat_add_element(b, 1, 0);  // a bigger Index section than the first model's
    Open_model_file file("cat_sections_two", cat_model_file_bytes({a, b}));
    struct Step {
        int model, status, layer;
    };
    const Step steps[] = {{1, 0, 1}, {2, 0, 2}, {1, 0, 1}, {2, 0, 2}, {3, CAT_ERR_NO_SUCH_MODEL, 2}};
    for (const Step &s : steps) {
        EXPECT_EQ(file.select(s.model), s.status) << s.model;
        EXPECT_EQ(cat_model_state.current_layer, s.layer) << s.model;
    }
    int start = -1;
    const int slot = 1;
    get_model_start_record(&slot, &start);
    EXPECT_GT(start, 0);
    EXPECT_EQ(file.select(-1), CAT_ERR_BAD_MODEL_NUMBER);

    // Model 2 straight after opening: model 1 is skipped over.
    Open_model_file again("cat_sections_two_b", cat_model_file_bytes({a, b}));
    EXPECT_EQ(again.select(2), 0);
    EXPECT_EQ(cat_model_state.current_layer, 2);
}

TEST(CatSections, ModelListHeadsAndColourMode)
{
    Progress_capture progress("cat_sections_ira");
    Cat_model_image m = cat_new_model("IRA");
    cat_set_model_word(m, 872, 12);
    cat_put_byte(m.model, 923, 2);
    Open_model_file file("cat_sections_ira", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(get_model_ira(1), 11);
    EXPECT_EQ(get_model_ira(0), -1);
    EXPECT_EQ(get_model_ira(9), -1);
    EXPECT_NE(progress.text().find("Error: Invalid ira type 9\n"), std::string::npos);
    int mode = 0;
    EXPECT_EQ(get_model_colour_mode(&mode), 0);
    EXPECT_EQ(mode, 3);
}

TEST(CatSections, ModelStateAccessorsKeepTheirRanges)
{
    reset_cat_model_state();
    EXPECT_EQ(cat_model_state.current_workspace, 11);
    const int bad_slot = 200, value = 5;
    int got = 77;
    set_model_start_record(&bad_slot, &value);
    get_model_start_record(&bad_slot, &got);
    EXPECT_EQ(got, 77);
    const int unit_slot = 2;
    set_model_unit_word(&unit_slot, &value);
    get_model_unit_word(&unit_slot, &got);
    EXPECT_EQ(got, 77);
    set_model_title(nullptr);
    char title[CAT_TITLE_SIZE];
    get_model_title(title);
    EXPECT_STREQ(title, " ");
    const std::string long_title(100, 'x');
    set_model_title(long_title.c_str());
    get_model_title(title);
    EXPECT_EQ(std::string(title), std::string(80, 'x'));
    reset_cat_model_state();
}

TEST(CatSections, ResetClearsEveryFieldButTheWorkspace)
{
    // The model-wide doubles go with the rest: a later model that does not
    // set them starts from 0, not from the last model's values.
    cat_model_state.current_workspace = 40;
    cat_model_state.curve_tolerance = 5;
    cat_model_state.point_tolerance = 6;
    cat_model_state.model_dimension = 7;
    cat_model_state.data_end = 9;
    reset_cat_model_state();
    EXPECT_EQ(cat_model_state.current_workspace, 11);
    EXPECT_EQ(cat_model_state.curve_tolerance, 0.0);
    EXPECT_EQ(cat_model_state.point_tolerance, 0.0);
    EXPECT_EQ(cat_model_state.model_dimension, 0.0);
    EXPECT_EQ(cat_model_state.data_end, 0);
}

// The big-endian word, half and byte readers give what the item reader
// copies out at every address around window edges and the end of a block,
// for a block read through windows and for one held whole, and fail where
// it fails.
TEST(CatRecords, WordHalfAndByteReadersAgreeWithTheItemReader)
{
    Open_model_file file("cat_records_word_readers", numbered_records(LARGE_FIRST + LARGE_RECORDS + 5));
    const int size = 80 * LARGE_RECORDS;
    ASSERT_EQ(load_model_block(CAT_BLOCK_DATA, LARGE_FIRST, LARGE_RECORDS), 0);
    ASSERT_EQ(load_model_block(CAT_BLOCK_INDEX, 0, 20), 0);
    struct Block {
        int kind, first, size;
    };
    const Block blocks[] = {{CAT_BLOCK_DATA, LARGE_FIRST, size}, {CAT_BLOCK_INDEX, 0, 1600}};
    for (const Block &b : blocks) {
        std::vector<int> addresses = {-1, 0, 1, b.size - 5, b.size - 4, b.size - 3, b.size - 2, b.size - 1, b.size};
        for (int edge = 65536; edge < b.size; edge += 3 * 65536)
            for (int k = -5; k <= 1; ++k) addresses.push_back(edge + k);
        for (int a : addresses) {
            SCOPED_TRACE(testing::Message() << "kind " << b.kind << " address " << a);
            unsigned char raw[4] = {};
            for (int n : {4, 2, 1}) {
                const bool inside = get_block_items(b.kind, 1, a, n, raw) == 0;
                int value = 12345;
                const int status = n == 4   ? read_block_word(b.kind, a, &value)
                                   : n == 2 ? read_block_half(b.kind, a, &value)
                                            : read_block_byte(b.kind, a, &value);
                unsigned char bytes[4] = {};
                EXPECT_EQ(read_block_bytes(b.kind, a, n, bytes) == 0, inside);
                if (!inside) {
                    EXPECT_EQ(status, -2);
                    EXPECT_EQ(value, 12345);
                    continue;
                }
                ASSERT_EQ(status, 0);
                expect_numbered(b.first, a, raw, n);
                EXPECT_EQ(std::memcmp(bytes, raw, static_cast<size_t>(n)), 0);
                const int want = n == 4   ? static_cast<int>((uint32_t{raw[0]} << 24) | (uint32_t{raw[1]} << 16) |
                                                             (uint32_t{raw[2]} << 8) | raw[3])
                                 : n == 2 ? static_cast<int16_t>(static_cast<uint16_t>((raw[0] << 8) | raw[1]))
                                          : raw[0];
                EXPECT_EQ(value, want);
            }
        }
    }
    int value = 0;
    EXPECT_EQ(read_block_word(CAT_BLOCK_MODEL, 0, &value), -3);
    EXPECT_EQ(read_block_word(7, 0, &value), -3);
}
