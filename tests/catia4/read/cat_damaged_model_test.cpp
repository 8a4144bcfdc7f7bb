// Damaged model files: every length, pointer and count taken from the file is
// checked; a damaged model gives its status code, never a read outside a
// block, a hang or a crash.
#include <vector>

#include "tests/catia4/read/cat_test_util.h"

namespace {

constexpr size_t RECORD = 80;

// The record offset of the length record of a model's sections in a
// single-model file: title, signature, spare, Model length = record 4.
size_t model_length_offset()
{
    return 3 * RECORD;
}

size_t data_length_offset(const Cat_model_image &m)
{
    return model_length_offset() + RECORD + (m.model.size() + RECORD - 1) / RECORD * RECORD;
}

Cat_model_image small_model()
{
    Cat_model_image m = cat_new_model("DAMAGED");
    const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "P.1")});
    cat_set_master_workspace(m, cat_add_workspace(m, {{p.index}}));
    return m;
}

int open_status(const std::string &name, const Cat_bytes &bytes)
{
    Open_model_file file(name, bytes);
    return file.select(1);
}

}  // namespace

TEST(CatDamagedModel, LengthRecordFaultsNameTheDamage)
{
    const Cat_model_image m = small_model();
    const Cat_bytes good = cat_model_file_bytes({m});
    struct Case {
        size_t offset;
        std::vector<unsigned char> bytes;
        int status;
    };
    const Case cases[] = {
        {model_length_offset(), {0xFF, 0xFF, 0xFF, 0xFC}, CAT_ERR_LENGTH_NEGATIVE},
        {data_length_offset(m), {0, 0, 0, 0x52}, CAT_ERR_LENGTH_NOT_WORDS},
        {data_length_offset(m) + 8, {0x20, 0x20, 0x20, 0x20}, CAT_ERR_LENGTH_RECORD_TEXT},
        // A Data section claiming 2 GB: read as far as the file goes.
        {data_length_offset(m), {0x7F, 0xFF, 0xFF, 0xF0}, CAT_ERR_DATA_TOO_BIG},
        // A Model section too short for its header words.
        {model_length_offset(), {0, 0, 0, 80}, CAT_ERR_END_OF_FILE},
    };
    int n = 0;
    for (const Case &c : cases) {
        Cat_bytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
        EXPECT_EQ(open_status("cat_damaged_length_" + std::to_string(n++), bad), c.status) << c.offset;
    }
    Cat_bytes cut = good;
    cut.resize(data_length_offset(m) + RECORD + 10);  // inside the Data section's record
    EXPECT_EQ(open_status("cat_damaged_cut", cut), CAT_ERR_DATA_TOO_BIG);
    cut.resize(2 * RECORD);
    EXPECT_EQ(open_status("cat_damaged_cut_header", cut), CAT_ERR_END_OF_FILE);
    EXPECT_EQ(open_status("cat_damaged_empty", Cat_bytes{}), CAT_ERR_END_OF_FILE);
}

TEST(CatDamagedModel, ShortModelSectionIsReported)
{
    Progress_capture progress("cat_damaged_short_model");
    Cat_model_image m = small_model();
    m.model.resize(400);
    EXPECT_EQ(open_status("cat_damaged_short_model", cat_model_file_bytes({m})), CAT_ERR_END_OF_FILE);
    EXPECT_NE(progress.text().find("Error: Model section of 400 bytes is too short for the model header\n"),
              std::string::npos);
}

TEST(CatDamagedModel, UnopenableFileAndMissingModels)
{
    reset_cat_model_state();
    int status = 0;
    open_cat_model_file("/nonexistent/dir/x.model", &status);
    EXPECT_EQ(status, CAT_ERR_OPEN);
    open_cat_model_file(nullptr, &status);
    EXPECT_EQ(status, CAT_ERR_OPEN);
    EXPECT_EQ(load_model_block(CAT_BLOCK_DATA, 0, 1), CAT_ERR_NOT_OPEN);
    // A chain of foreign sections between models is skipped.
    Cat_model_image m = small_model();
    Cat_bytes bytes = cat_model_file_bytes({m});
    bytes.resize(bytes.size() - RECORD);  // drop the end record
    Cat_bytes foreign(RECORD, 0);          // a "title" and a non-signature record
    bytes.insert(bytes.end(), foreign.begin(), foreign.end());
    bytes.insert(bytes.end(), foreign.begin(), foreign.end());
    bytes.insert(bytes.end(), RECORD, 0);  // a spare record
    Cat_bytes length(RECORD, 0x40);
    cat_put_be32(length, 0, 100);
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), 2 * RECORD, 0x11);  // two data records
    Cat_bytes end_record(RECORD, 0);
    cat_put_be32(end_record, 0, 0xFFFFFFFF);
    bytes.insert(bytes.end(), end_record.begin(), end_record.end());
    const Cat_bytes second = cat_model_file_bytes({small_model()});
    bytes.insert(bytes.end(), second.begin(), second.end());
    Open_model_file file("cat_damaged_chain", bytes);
    EXPECT_EQ(file.select(2), 0);
    EXPECT_EQ(file.select(3), CAT_ERR_NO_SUCH_MODEL);
}

TEST(CatDamagedModel, PointersOutsideTheBlocksAreNoElements)
{
    Cat_model_image m = small_model();
    const Cat_elem_ref e = cat_add_element(m, 2, 0, 4, {Cat_subrecord{2, Cat_bytes(8, 0)}});
    cat_set_link(m, e.index, 1, 0xFFFFFF, 122);
    cat_set_link(m, e.index, 2, 0xFFFFFF, 122);
    cat_set_link(m, e.index, 3, 0xFFFFF0);
    cat_set_ring_next(m, e.index, 0xFFFFFF);
    // Sub-record heads whose lengths run off the block or stall the walk.
    const Cat_elem_ref runaway = cat_add_element(m, 1, 0, 0, {Cat_subrecord{2, Cat_bytes(8, 0)}});
    const size_t head = 8 * static_cast<size_t>(runaway.element - 1) + 16;
    cat_put_be32(m.data, head + 4, 0x7FFFFFFF);
    const Cat_elem_ref stalled = cat_add_element(m, 1, 0, 0, {Cat_subrecord{2, Cat_bytes(8, 0)}});
    cat_put_be32(m.data, 8 * static_cast<size_t>(stalled.element - 1) + 16 + 4, 0);
    const Cat_elem_ref many = cat_add_element(m, 1, 0);
    cat_put_be16(m.data, 8 * static_cast<size_t>(many.element - 1) + 10, 0xFFFF);  // 65535 sub-records claimed
    Open_model_file file("cat_damaged_pointers", m);
    ASSERT_EQ(file.select(1), 0);

    const int b = 8 * (e.index - 1);
    EXPECT_EQ(get_next_index_in_ring(b), 8 * (0xFFFFFF - 1));  // an address, never read
    EXPECT_EQ(get_elem_type_at(get_next_index_in_ring(b)), CAT_TYPE_NONE);
    EXPECT_EQ(get_index_ptr(word_of(e.index), 7), -1);
    EXPECT_EQ(get_continuation_data_addr(8 * (e.element - 1)), -9);
    int address = 0, length = 0;
    EXPECT_EQ(find_elem_subrecord(8 * (runaway.element - 1), 2, 1, &address, &length), -2);
    EXPECT_EQ(find_elem_subrecord(8 * (stalled.element - 1), 2, 1, &address, &length), -2);
    EXPECT_EQ(find_elem_subrecord(8 * (many.element - 1), 2, 1, &address, &length), -2);
    const int model = 1;
    int curve = 0, count = 0, ier = 0;
    cirmnp(&model, &e.element, &curve, &count, &ier);
    EXPECT_EQ(ier, 1992);
    int support = 0, type = 0;
    get_support_element(&model, &e.element, &support, &type, &ier);
    EXPECT_EQ(ier, 1992);
    const int huge = 0x7FFFFFFF;
    for (int element : {huge, -5, 0, 1}) {
        int v[7];
        cirvis(&model, &element, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &ier);
        EXPECT_NE(ier, 0);
        cirtps(&model, &element, &v[0], &v[1], &v[2], &ier);
        EXPECT_EQ(v[0], CAT_TYPE_NONE);
    }
}

TEST(CatDamagedModel, WalkBoundIsNoWiderThanTheIndexBlock)
{
    Cat_model_image m = small_model();
    m.index_end = 0x7FFFFFFF;
    m.data_end = 0x7FFFFFFF;
    Open_model_file file("cat_damaged_index_end", m);
    ASSERT_EQ(file.select(1), 0);
    EXPECT_EQ(cat_model_state.index_end, 0x7FFFFFFF);
    EXPECT_EQ(cat_model_state.max_index_records, get_block_size(CAT_BLOCK_INDEX) / 8 / 5);
    // Pointers still within the claimed data end but outside the blocks.
    EXPECT_EQ(get_index_ptr(word_of(0xFFFFFF), 5), -1);
    EXPECT_EQ(get_elem_type(word_of(0xFFFFFF)), CAT_TYPE_NONE);
}

TEST(CatDamagedModel, RingsThatNeverCloseAreBounded)
{
    Cat_model_image m = small_model();
    // A workspace whose ring starts chain into a cycle that skips the first.
    const int ws = cat_add_workspace(m, {{}, {}, {}});
    const int second = static_cast<int>(cat_get_index_word(m, ws, 11) & 0xFFFFFF);
    const int third = static_cast<int>(cat_get_index_word(m, second, 11) & 0xFFFFFF);
    cat_set_link(m, third, 2, second);
    cat_set_master_workspace(m, ws);
    Open_model_file file("cat_damaged_rings", m);
    ASSERT_EQ(file.select(1), 0);
    const int model = 1, q = 0, spare = 0, previous = 0;
    int element = 0, end = 0, ier = 0;
    gisetl(&model, &q, nullptr, &spare, &previous, &element, &end, &ier);
    EXPECT_EQ(ier, 1991);
    EXPECT_EQ(end, 0);
    int number = -1;
    get_workspace_number(&ws, &number);
    EXPECT_EQ(number, 0);
    int numf = 0;
    const int nump = 0;
    cisbpl(&model, &nump, &numf, &end, &ier);
    EXPECT_EQ(end, 1);
}
