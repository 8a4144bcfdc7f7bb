// The session-file layer: block kinds from header words, the walk to a block,
// the record table, DATA and INDEX areas, and single records.
#include <gtest/gtest.h>

#include <cstring>

#include "catia4/read/cat_model.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_assembly_fixture.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/progress_fixture.h"

namespace {

using File_kinds = Assembly_fixture;

TEST_F(File_kinds, KindFromHeaderWords)
{
    const char ebcdic_catia[] = "\xC3\xC1\xE3\xC9\xC1\x40";
    const char ebcdic_blanks[] = "\x40\x40\x40\x40\x40\x40";
    struct Case {
        const char *word1, *word2, *word3;
        int kind;
    };
    const Case cases[] = {
        {"CATIA ", "      ", "xxxxxx", CAT_KIND_MODEL},
        {ebcdic_catia, "      ", "xxxxxx", CAT_KIND_MVS_MODEL},
        {"      ", "SPOOL ", "MODSES", CAT_KIND_SESSION},
        {"      ", "PROJEC", "xxxxxx", CAT_KIND_EXPORT},
        {"      ", "SPOOL ", "xxxxxx", CAT_KIND_NONE},   // a spool needs MODSES
        {"CATIA ", "      ", "MODSES", CAT_KIND_SESSION},
        {ebcdic_blanks, "      ", "MODSES", CAT_KIND_SESSION},
        {"CATIA.", "      ", "xxxxxx", CAT_KIND_NONE},
    };
    for (const Case &c : cases) EXPECT_EQ(cat_file_kind(c.word1, c.word2, c.word3), c.kind) << c.word1 << c.word2;

    const struct {
        const char *value;
        int kind;
    } forced[] = {{"session", 5}, {"model", 1}, {"mvs_model", 3}, {"export", 2}, {"other", 0}};
    for (const auto &f : forced) {
        Scoped_cat_env env("QRN_CATIA_FILE_TYPE", f.value);
        EXPECT_EQ(cat_file_kind("CATIA.", "      ", "xxxxxx"), f.kind) << f.value;
    }
}

TEST_F(File_kinds, ModelFileOpenedAsSession)
{
    Cat_model_image m = cat_sample_model();
    const std::string path = bytes_file("one.model", cat_model_file_bytes({m}));
    ASSERT_EQ(ses_open(path.c_str(), 1), 0);
    Ses_state_view s;
    ses_get_state(&s);
    EXPECT_EQ(s.kind, CAT_KIND_MODEL);
    EXPECT_EQ(s.nira, 25);
    EXPECT_EQ(s.ira_offset, 0);
    // Model, Data and Index sections follow one another from byte 240.
    const long long model_size = 80 + (static_cast<long long>(m.model.size()) + 79) / 80 * 80;
    EXPECT_EQ(s.model_length, model_size);
    EXPECT_EQ(s.data_offset, 320 + model_size);
    // The table holds the Model header: record 13 word 2 is its master workspace.
    int workspace = 0;
    for (int k = 0; k < 4; ++k) workspace = workspace << 8 | m.model[648 + k];
    EXPECT_EQ(ses_get_ira_pointer(SES_IRA_MASTER_WORKSPACE), workspace);
    EXPECT_EQ(ses_close(), 0);
    EXPECT_EQ(ses_close(), 1);
}

// At debug level 30 the walk traces each section on the screen, header
// word 1 shown by its first character in a field of 8; the open then ends
// the trace.
TEST_F(File_kinds, DebugLevelThirtyTracesTheWalkOnce)
{
    const Cat_bytes bytes = cat_model_file_bytes({cat_sample_model()});
    const int length = static_cast<int>(static_cast<uint32_t>(bytes[240]) << 24 | bytes[241] << 16 |
                                        bytes[242] << 8 | bytes[243]);
    const std::string path = bytes_file("trace.model", bytes);
    cat_debug_level = 30;
    const std::string screen = capture_stdout([&] { ASSERT_EQ(ses_open(path.c_str(), 1), 0); });
    ses_close();
    EXPECT_NE(screen.find("find_model_block 1 240 " + std::to_string(length) + "        C\n"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("ses_read_cat_file 0 addr 80 nbytes 6\n"), std::string::npos) << screen;
    EXPECT_EQ(cat_debug_level, 0);
}

TEST_F(File_kinds, EncodingFlagAndRepeatedTablePointers)
{
    Cat_model_image m = cat_sample_model();
    Cat_bytes bytes = cat_model_file_bytes({m});
    // An ASCII model while an EBCDIC session is expected: found, but the flag is to be flipped.
    ses_ebcdic_session = 1;
    capture_stdout([&] { EXPECT_EQ(ses_open(bytes_file("flag.model", bytes).c_str(), 1), 6); });
    ses_close();
    ses_ebcdic_session = 0;

    // Record 13 repeats the master work space in its word 14: a difference
    // is shown on the screen and changes nothing.
    const size_t repeat = 12 * 80 + 4 * 14;
    int workspace = 0;
    for (int k = 0; k < 4; ++k) workspace = workspace << 8 | bytes[12 * 80 + 8 + k];
    cat_put_be32(bytes, repeat, static_cast<uint32_t>(workspace));
    const std::string same = capture_stdout([&] { ASSERT_EQ(ses_open(bytes_file("same.model", bytes).c_str(), 1), 0); });
    ses_close();
    EXPECT_EQ(same.find("Error master work space SES_IRA"), std::string::npos) << same;
    cat_put_be32(bytes, repeat, static_cast<uint32_t>(workspace + 5));
    const std::string differs =
        capture_stdout([&] { ASSERT_EQ(ses_open(bytes_file("differs.model", bytes).c_str(), 1), 0); });
    EXPECT_NE(differs.find("Error master work space SES_IRA " + std::to_string(workspace) + " " +
                           std::to_string(workspace + 5) + "\n"),
              std::string::npos)
        << differs;
    EXPECT_EQ(ses_get_ira_pointer(SES_IRA_MASTER_WORKSPACE), workspace);
    ses_close();
}

// The index-record fields are read one way in a model block and another in
// a session block.
TEST_F(File_kinds, IndexFieldsByBlockKind)
{
    Ses_record index(48, 0);
    const unsigned char head[][2] = {{0, 1}, {1, 2}, {4, 11}, {5, 22}, {23, 42}, {24, 2}, {25, 3}, {27, 9},
                                     {28, 5}, {29, 1}, {31, 7}, {39, 100}};
    for (const auto &b : head) index[b[0]] = b[1];
    struct Expect {
        int end, ring, word6, type, subtype, data;
    };
    const Expect model{100 + 258, 0x010007, 0x030009, 11, 22, 42};
    const Expect session{100 + 2, 7, 9, 22, 0, 0};

    ASSERT_EQ(ses_open(bytes_file("one.model", cat_model_file_bytes({cat_sample_model()})).c_str(), 1), 0);
    Cat_session_image image;
    image.models.push_back({"PART1", "p1", "", "", false, {cat_ses_instance("I1")}});
    const std::string session_path = bytes_file("s.session", cat_session_file(image).bytes);
    for (const Expect *e : {&model, &session}) {
        if (e == &session) {
            ses_close();
            ASSERT_EQ(ses_open(session_path.c_str(), 1), 0);
        }
        int type = -1, subtype = -1;
        ses_index_type(index, &type, &subtype);
        EXPECT_EQ(ses_index_end(index), e->end);
        EXPECT_EQ(ses_index_ring(index), e->ring);
        EXPECT_EQ(ses_index_word6(index), e->word6);
        EXPECT_EQ(type, e->type);
        EXPECT_EQ(subtype, e->subtype);
        // A session record has no data pointer of its own: the walk finds none with this number.
        EXPECT_EQ(ses_get_data_ptr(index), e->data);
    }
    ses_close();
}

TEST_F(File_kinds, BlockWalkEnds)
{
    long long position = 0, length = 0;
    // Two model blocks: the second is found later and reads as kind 2.
    Cat_bytes two = cat_model_block_bytes(cat_sample_model());
    const long long second_start = static_cast<long long>(two.size());
    const Cat_bytes second = cat_model_block_bytes(cat_sample_model());
    two.insert(two.end(), second.begin(), second.end());
    Cat_bytes ended = two;
    cat_append_record(ended, Cat_bytes{0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(ses_open(bytes_file("two", ended).c_str(), 2), 0);
    Ses_state_view s;
    ses_get_state(&s);
    EXPECT_EQ(s.kind, CAT_KIND_EXPORT);
    EXPECT_EQ(s.ira_offset, second_start);
    EXPECT_EQ(find_model_block(3, &position, &length), -3);   // a second -1 ends the file
    std::vector<std::string> titles;
    EXPECT_EQ(ses_list_models(&titles), 2);
    ses_close();

    // Without the end mark the file simply ends: fewer blocks.
    ASSERT_EQ(ses_open(bytes_file("open_end", two).c_str(), 1), 0);
    EXPECT_EQ(find_model_block(3, &position, &length), 7);
    ses_close();

    // A section length below -1 is damage, not a step backwards.
    Cat_bytes damaged = cat_model_file_bytes({cat_sample_model()});
    cat_put_be32(damaged, 240, static_cast<uint32_t>(-500));
    EXPECT_EQ(ses_open(bytes_file("damaged", damaged).c_str(), 1), 3);
    ses_close();
    EXPECT_EQ(ses_open(scratch_file("missing").c_str(), 1), 2);
}

TEST_F(File_kinds, SessionRecordsAndAccessors)
{
    Cat_session_image image;
    image.models.push_back({"PART1", "part one", "/proj", "", false, {cat_ses_instance("INST1", 5, 6, 7)}});
    const Cat_session_file file = cat_session_file(image);
    ASSERT_EQ(ses_open(bytes_file("s.session", file.bytes).c_str(), 1), 0);
    Ses_state_view s;
    ses_get_state(&s);
    EXPECT_EQ(s.kind, CAT_KIND_SESSION);
    EXPECT_EQ(s.nira, 27);
    EXPECT_EQ(s.data_offset, static_cast<long long>(file.data_area));
    EXPECT_EQ(s.index_offset, static_cast<long long>(file.index_area));
    EXPECT_EQ(ses_get_ira_pointer(SES_IRA_MASTER_WORKSPACE), 1);

    const Ses_record master = ses_get_ira_index_rec(SES_IRA_MASTER_WORKSPACE);
    ASSERT_EQ(master.size(), 48u);   // head and two links
    const Ses_record data = ses_read_data_rec(1);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(ses_data_rec_id(data), file.model_index[0]);
    EXPECT_EQ(ses_data_rec_name(data), "PART1");
    EXPECT_GT(ses_next_data_rec(1, data), 1);
    Ses_subrecord sub;
    EXPECT_TRUE(ses_find_subrecord(data, 16381, &sub));
    EXPECT_FALSE(ses_find_subrecord(data, 8385, &sub));

    int kind = 0, pointer = 0;
    ses_split_ptr(static_cast<int>(0x85000010u), &kind, &pointer);
    EXPECT_EQ(kind, -123);
    EXPECT_EQ(pointer, 16);

    // Pointers that name no record give none, without a read.
    EXPECT_TRUE(ses_read_data_rec(0).empty());
    EXPECT_TRUE(ses_read_data_rec(-5).empty());
    EXPECT_TRUE(ses_read_index_rec(0).empty());
    EXPECT_TRUE(ses_read_index_rec(1 << 20).empty());
    EXPECT_TRUE(ses_read_data_rec(static_cast<int>(s.data_length / 8)).empty());
    ses_set_offset(2, -1);
    EXPECT_TRUE(ses_read_data_rec(1).empty());
    EXPECT_EQ(ses_get_ira_record(0), nullptr);
    EXPECT_NE(ses_get_ira_record(27), nullptr);
    EXPECT_EQ(ses_get_ira_record(28), nullptr);
}

TEST_F(File_kinds, DamagedRecordLengthsStayInsideTheArea)
{
    Cat_session_image image;
    image.models.push_back({"PART1", "p1", "", "", false, {cat_ses_instance("I1")}});
    Cat_session_file file = cat_session_file(image);
    // A data record claiming to run past its area, and one of no length.
    Cat_bytes bytes = file.bytes;
    cat_put_be32(bytes, file.data_area + 4, 0x00FFFFFF);
    ASSERT_EQ(ses_open(bytes_file("long", bytes).c_str(), 1), 0);
    EXPECT_TRUE(ses_read_data_rec(1).empty());
    ses_close();
    bytes = file.bytes;
    cat_put_be32(bytes, file.data_area + 4, 0);
    ASSERT_EQ(ses_open(bytes_file("zero", bytes).c_str(), 1), 0);
    EXPECT_TRUE(ses_read_data_rec(1).empty());
    // The walk by identifiers ends with the area instead of standing still.
    EXPECT_EQ(ses_get_data_ptr(ses_read_index_rec(file.model_index[0])), 0);
}

}  // namespace
