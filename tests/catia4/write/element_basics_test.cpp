// Element basics on DATA and INDEX streams written by hand, and the write
// report's lines and result codes.
#include "catia4/write/elements/element_basics.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "platform/platform.h"
#include "runtime/utils.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace {

// Word positions count from 1, as in the stream calls tested below: word 5 goes to bytes 16 to 19,
// highest byte first.
void put_be32(std::vector<unsigned char> &bytes, size_t word_position, uint32_t v)
{
    size_t at = (word_position - 1) * 4;
    // The buffer only grows, and the gap is zero-filled: word 5 followed by word 8 leaves words 6
    // and 7 as zeros.
    if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
    bytes[at] = v >> 24;
    bytes[at + 1] = (v >> 16) & 0xff;
    bytes[at + 2] = (v >> 8) & 0xff;
    bytes[at + 3] = v & 0xff;
}

// The caller gets an open temporary stream, positioned at its end as if the bytes had just been
// appended.
FILE *stream_of(const std::vector<unsigned char> &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    // C requires a seek or a flush between writing a stream and reading it, so this call also
    // makes the stream readable.
    fseek(f, 0, SEEK_END);
    return f;
}

// Reads the whole stream from its start and puts the position back, so a test can look at the
// bytes between two writer calls without moving where the next one writes.
std::vector<unsigned char> contents(FILE *f)
{
    long here = ftell(f);
    fseek(f, 0, SEEK_END);
    std::vector<unsigned char> out(size_t(ftell(f)));
    fseek(f, 0, SEEK_SET);
    size_t n = fread(out.data(), 1, out.size(), f);
    out.resize(n);
    fseek(f, here, SEEK_SET);
    return out;
}

class Element_basics_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its pointer lists.
        ASSERT_EQ(init_record_pointer_lists(), 0);
    }
    void TearDown() override
    {
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
    // Element 3's DATA record (word 5) points at INDEX address 6, whose
    // flag bytes (word 14) start with flag_byte.
    void make_streams(unsigned char flag_byte)
    {
        std::vector<unsigned char> data, index;
        // An element's pointer is DATA word 2 * element - 1, which is word 5 for element 3. The
        // address a found there leads to INDEX word 2 * a + 2, so 6 gives word 14.
        put_be32(data, 5, 6);
        // This zero fixes the DATA length at 8 words; the tests of reads past the end count on
        // word 9 being absent.
        put_be32(data, 8, 0);
        // The low byte starts as 0x10 rather than 0, so a line type patch has to replace old bits
        // and not merely add new ones.
        put_be32(index, 14, uint32_t(flag_byte) << 24 | 0x00000010);
        put_be32(index, 16, 0);
        catia_writer.files[2] = stream_of(data);
        catia_writer.files[4] = stream_of(index);
    }
    static std::vector<unsigned char> flags()
    {
        auto bytes = contents(index_stream());
        // Word 14 starts at byte (14 - 1) * 4 = 52.
        return std::vector<unsigned char>(bytes.begin() + 52, bytes.begin() + 56);
    }
};

TEST_F(Element_basics_test, ElementNames)
{
    // The prefix loses its trailing blank before the number is added, and the name is filled with
    // blanks to the width: "*PT " and 42 in 8 characters give "*PT42" and three blanks.
    struct { const char *prefix; int number; int width; const char *name; } cases[] = {
        {"*PT ", 42, 8, "*PT42   "}, {"*CRV", 42, 8, "*CRV42  "}, {"*PT ", 0, 8, "*PT0    "},
        {"*LN ", 12345, 16, "*LN12345        "}};
    for (auto c : cases) {
        char out[32];
        // With the buffer full of 'x', a missing blank or terminator shows up in the string
        // comparison.
        memset(out, 'x', sizeof out);
        EXPECT_EQ(make_element_name(c.prefix, c.number, out, c.width), 0);
        EXPECT_STREQ(out, c.name);
    }
    // With tag_names on, the tag stands in place of the prefix and number.
    catia_write_options.tag_names = 1;
    // The tag is copied without a terminator; tag_length carries its size.
    memcpy(catia_writer.tag, "TAGNAME1TAGNAME2", 16);
    catia_writer.tag_length = 16;
    char out[32];
    make_element_name("*PT ", 1, out, 16);
    EXPECT_STREQ(out, "TAGNAME1TAGNAME2");
}

TEST_F(Element_basics_test, ShowLineTypeAndThicknessWords)
{
    int error = 0;
    // Layers 0 to 254 are the range tested here: 255 and -1 just outside it give 351 and leave the
    // current layer at 0.
    set_current_layer(1, 255, &error);
    EXPECT_EQ(error, 351);
    set_current_layer(1, -1, &error);
    EXPECT_EQ(error, 351);
    EXPECT_EQ(catia_writer.current_layer, 0);
    set_current_layer(1, 254, &error);
    // The variable still held 351, so this 0 was stored by the successful call itself.
    EXPECT_EQ(error, 0);
    EXPECT_EQ(catia_writer.current_layer, 254);

    // Hiding takes the bits 0x44 out (0x66 becomes 0x22) and showing puts them back. A byte
    // without those bits stays as it is when hidden. 0x44 alone is refused with 553, and a show
    // value of 2 with 552, both leaving the byte unchanged.
    struct { unsigned char before; int show; int error; unsigned char after; } cases[] = {
        {0x66, 0, 0, 0x22}, {0x22, 1, 0, 0x66}, {0x66, 1, 0, 0x66}, {0x01, 0, 0, 0x01},
        {0x44, 0, 553, 0x44}, {0x66, 2, 552, 0x66}};
    for (auto c : cases) {
        reset_catia_write_state();
        make_streams(c.before);
        long position_before = ftell(data_stream());
        error = 0;
        set_element_show(1, 3, c.show, &error);
        EXPECT_EQ(error, c.error) << int(c.before) << " " << c.show;
        EXPECT_EQ(flags()[0], c.after) << int(c.before) << " " << c.show;
        // The DATA position stands at the end, where the next record would be appended, so a patch
        // in the middle has to restore it.
        EXPECT_EQ(ftell(data_stream()), position_before);
    }
    reset_catia_write_state();
    make_streams(0x66);
    error = 0;
    set_element_line_type(1, 3, 4, &error);
    set_element_thickness(1, 3, 3, &error);
    EXPECT_EQ(error, 0);
    // Line type 4 goes to the high half of the last byte as (4 - 1) * 16 = 0x30; thickness 3 goes
    // to the third byte as 2 * (3 - 1) = 4. Neither patch disturbs the other's byte.
    EXPECT_EQ(flags(), (std::vector<unsigned char>{0x66, 0, 4, 0x30}));
    set_element_thickness(1, 3, 7, &error);
    // Thickness 7 would give 2 * (7 - 1) = 12, but the byte is held at 10, the value of code 6.
    EXPECT_EQ(flags()[2], 10);
    // An element beyond the DATA stream.
    set_element_line_type(1, 40, 2, &error);
    // Element 40 needs DATA word 79 and the stream has 8. A failure on the DATA side gives 901,
    // one on the INDEX side 902.
    EXPECT_EQ(error, 901);
    // A DATA word that points past the INDEX stream.
    unsigned char be[4] = {0, 0, 0x10, 0};
    // The bytes are written in the order given: 0x1000 is address 4096, which leads to INDEX word
    // 8194 of a stream with 16 words.
    ASSERT_EQ(write_file_words(data_stream(), nullptr, 5, 1, be), 0);
    set_element_show(1, 3, 0, &error);
    EXPECT_EQ(error, 902);
}

// The flags word of elements just written is kept as a copy; every patch of
// the streams must keep the copy true. The same elements and patches with
// the copies dropped before each step (so that every word is read back)
// must leave the same streams.
TEST_F(Element_basics_test, CopiesOfFreshFlagsFollowEveryPatch)
{
    // First index is the pass (0 with copies, 1 without), second the stream (0 DATA, 1 INDEX).
    std::vector<unsigned char> streams[2][2];
    for (int pass = 0; pass < 2; ++pass) {
        const bool copies = pass == 0;
        reset_catia_write_state();
        set_catia_write_option_defaults();
        ASSERT_EQ(init_record_pointer_lists(), 0);
        for (int &c : catia_writer.counters) c = 1;
        catia_writer.files[2] = tmpfile();
        catia_writer.files[4] = tmpfile();
        int point[2] = {0, 0}, line[2] = {0, 0}, last[2] = {0, 0}, status = 0;
        const double a[3] = {1, 2, 3}, b[3] = {4, 6, 8};
        write_point_element(1, a, point, &status);
        write_line_element(1, a, 0, 0, b, line, &status);
        write_point_element(1, b, last, &status);
        ASSERT_EQ(status, 0);
        // Without this check the test could pass for nothing: if no copy were kept, both passes
        // would read the words back and agree anyway.
        if (copies) {
            int kept = 0;
            for (const Element_flags_copy &c : catia_writer.recent_flags)
                kept += c.element == point[0] || c.element == line[0] || c.element == last[0];
            EXPECT_EQ(kept, 3);
        }
        // Where read_element_flags finds an element's flags word.
        auto flags_position = [](int element) {
            unsigned char word[4];
            EXPECT_EQ(read_file_word(data_stream(), nullptr, 2L * element - 1, word), 0);
            return 2L * long(read_be32u(word)) + 2;
        };
        // The first array is a single flags word; the second is a flags word and the word after
        // it.
        const unsigned char shown[4] = {0x66, 0, 0, 0}, pair[8] = {0x66, 0x03, 2, 0x10, 0, 0, 0, 9};
        int error = 0;
        auto step = [&](auto patch) {
            // Element number 0 matches none of the written elements, so the next patch has to
            // fetch the flags word from the stream.
            if (!copies)
                for (Element_flags_copy &c : catia_writer.recent_flags) c.element = 0;
            patch();
        };
        step([&] { set_element_colour(1, point[0], 3, &error); });
        // This write goes straight to the stream, past the element setters. A copy left stale here
        // would make the next colour patch put the old bytes back.
        step([&] { write_file_words(index_stream(), nullptr, flags_position(line[0]), 1, shown); });
        step([&] { set_element_colour(1, line[0], 5, &error); });
        // Two setters in a row on one element: the colour patch must start from the word the line
        // type patch left.
        step([&] { set_element_line_type(1, last[0], 3, &error); });
        step([&] { set_element_colour(1, last[0], 0, &error); });
        // The write begins at the flags word but runs over two words; the copy must still pick up
        // its part.
        step([&] { write_file_words(index_stream(), nullptr, flags_position(last[0]), 2, pair); });
        step([&] { set_element_colour(1, last[0], 7, &error); });
        step([&] { set_element_colour(1, point[0], 3, &error); });
        EXPECT_EQ(error, 0);
        streams[pass][0] = contents(data_stream());
        streams[pass][1] = contents(index_stream());
        fclose(catia_writer.files[2]);
        fclose(catia_writer.files[4]);
        // The streams are closed, so their pointers are cleared before the next reset or TearDown
        // can meet them.
        catia_writer.files[2] = catia_writer.files[4] = nullptr;
    }
    EXPECT_EQ(streams[0][0], streams[1][0]);
    EXPECT_EQ(streams[0][1], streams[1][1]);
    // Two empty streams would also compare equal; this makes sure something was written.
    EXPECT_GT(streams[0][1].size(), 100u);
}

// An ENT_VIS_ATTR record for every view sets the element's line type (byte
// 15, font 2 is CATIA type 3) and its thickness (byte 14, twice the width
// code less one; code 6 is 10): 1 gives code 1, 2 and anything below 1 code
// 2, 3-4 code 3, 5-6 code 4, 7-8 code 5, more code 6.
TEST_F(Element_basics_test, EntVisAttrSetsLineTypeAndThickness)
{
    // Each pair is the width in the record and the flags byte expected from it: width 5 is code 4,
    // so 2 * (4 - 1) = 6.
    const int cases[][2] = {{1, 0}, {2, 2}, {0, 2}, {-3, 2}, {3, 4}, {4, 4}, {5, 6},
                            {6, 6}, {7, 8}, {8, 8}, {9, 10}, {40, 10}};
    for (const auto &c : cases) {
        reset_catia_write_state();
        make_streams(0x66);
        Test_block b;
        const int id = b.add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
        // A record of one view only comes first and is passed over.
        ASSERT_EQ(add_entity_attribute(b.data(), id, ATTR_COLOUR_RECORD, ATTR_KNOWN, "ENT VIS ATTR", 'i', 8, 4, 0, 0, 0,
                                       0, 5, 9, -1),
                  0);
        // The leading -1 stands for every view; the font is 2 and the width comes from the case.
        ASSERT_EQ(add_entity_attribute(b.data(), id, ATTR_COLOUR_RECORD, ATTR_KNOWN, "ENT VIS ATTR", 'i', 8, -1, 0, 0,
                                       0, 0, 2, c[0], -1),
                  0);
        // The attributes come from the point in the block, but the patch goes to element 3 of the
        // handmade streams; the point itself is not written.
        EXPECT_EQ(apply_ent_vis_attr(1, 3, b.data(), id), 0) << c[0];
        EXPECT_EQ(flags(), (std::vector<unsigned char>{0x66, 0, uint8_t(c[1]), 0x20})) << c[0];
    }
}

TEST_F(Element_basics_test, WordAccessKeepsThePosition)
{
    make_streams(0x44);
    FILE *f = data_stream();
    // A position that is neither the start nor the end shows up a call that merely rewinds or
    // seeks to the end.
    fseek(f, 4, SEEK_SET);
    unsigned char words[8];
    EXPECT_EQ(read_file_words(f, nullptr, 5, 2, words), 0);
    EXPECT_EQ(words[3], 6);
    EXPECT_EQ(read_file_word(f, nullptr, 9, words), -1);
    // Word 8 exists and word 9 does not; a read that is only partly satisfied counts as failed.
    EXPECT_EQ(read_file_words(f, nullptr, 8, 2, words), -1);
    // The number goes out lowest byte first, as 04 03 02 01, unlike the big-endian words of the
    // streams; a caller wanting those must swap the value beforehand.
    EXPECT_EQ(write_file_word(f, nullptr, 2, 0x01020304u), 0);
    EXPECT_EQ(ftell(f), 4);
    EXPECT_EQ(read_file_word(f, nullptr, 2, words), 0);
    EXPECT_EQ(memcmp(words, "\x04\x03\x02\x01", 4), 0);
    // A null stream gives -2 on reading, apart from the -1 of a short read, whereas writing
    // reports it as -1.
    EXPECT_EQ(read_file_word(nullptr, nullptr, 1, words), -2);
    EXPECT_EQ(write_file_word(nullptr, nullptr, 1, 0), -1);
}

TEST_F(Element_basics_test, PointerListsGrowAndStartRings)
{
    EXPECT_EQ(add_record_pointer(8, 1), -2);
    EXPECT_EQ(add_record_pointer(-1, 1), -2);
    // The reference is to the list and not to its values, since growing a list may move them.
    Record_pointer_list &l3 = catia_writer.lists[3];
    l3.values[0] = 12;
    // A negative pointer starts a ring: it is appended as given, and the list's first value takes
    // a minus sign too, so 12 becomes -12.
    EXPECT_EQ(add_record_pointer(3, -7), 0);
    EXPECT_EQ(l3.values[0], -12);
    EXPECT_EQ(l3.values[1], -7);
    Record_pointer_list &l5 = catia_writer.lists[5];
    EXPECT_EQ(l5.capacity, 10);
    // last is the index of the final entry, so -1 means an empty list.
    EXPECT_EQ(l5.last, -1);
    // Eleven values overflow the ten places, so the list must grow once, to 20, and carry its old
    // values over.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(add_record_pointer(5, 100 + i), 0);
    EXPECT_EQ(l5.capacity, 20);
    EXPECT_EQ(l5.last, 10);
    EXPECT_EQ(l5.values[10], 110);
    EXPECT_EQ(l5.values[0], 100);
    EXPECT_EQ(catia_writer.lists[1].capacity, 1000);
    EXPECT_EQ(catia_writer.lists[0].last, 0);
    EXPECT_EQ(grow_record_pointer_list(9), nullptr);
}

TEST_F(Element_basics_test, LineFontsAndStringSections)
{
    // Fonts 0, 1 and 99 fall back to type 1. Fonts 2 and 6 share type 3, and 4 and 7 share type 4,
    // so the mapping cannot be turned round.
    const int fonts[][2] = {{2, 3}, {3, 5}, {4, 4}, {5, 2}, {6, 3}, {7, 4}, {8, 6}, {1, 1}, {0, 1}, {99, 1}};
    for (auto f : fonts) EXPECT_EQ(map_line_font(f[0]), f[1]) << f[0];

    open_progress("progress.txt", false);
    catia_writer.model_size = 1000.0;
    double same[6] = {1, 2, 3, 1, 2, 3};
    Gco_string_section section{2, same};
    Gco_string string{3, 1, &section};
    // The 7s make sure that the -3 was stored by the call.
    int element[2] = {7, 7};
    EXPECT_EQ(write_string_elements(1, &string, element), 100);
    EXPECT_EQ(element[0], -3);
    EXPECT_NE(progress_text().find("Error - line length too small - 0.000000"), std::string::npos);
    // A line refused for its length is not counted.
    EXPECT_EQ(catia_writer.counters[MODEL_LINES], 0);
    // A long enough line reaches the record builders, whose records find no
    // open stream, and reports that code; so does a polyline through the
    // curve creator.
    double apart[6] = {0, 0, 0, 1, 0, 0};
    // The string refers to this section, so changing the points here changes the string as well.
    section.points = apart;
    EXPECT_NE(write_string_elements(1, &string, element), 0);
    // The line is counted although writing its records failed.
    EXPECT_EQ(catia_writer.counters[MODEL_LINES], 1);
    double three[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    Gco_string_section poly{3, three};
    string.sections = &poly;
    EXPECT_NE(write_string_elements(1, &string, element), 0);
    // The three-point polyline leaves the line counter at 1.
    EXPECT_EQ(catia_writer.counters[MODEL_LINES], 1);
}

// The report's screen and progress lines and its result box.
class Write_report_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
    }
};

TEST_F(Write_report_test, LinesAndBoxByOutcome)
{
    // Texts in present must appear in the screen output of the case and those in absent must not.
    struct Case {
        int entities, status, result, errors, max_nerr, replaced;
        std::vector<std::string> present, absent;
    };
    const std::string disk = "  Disk write error - disk may be full";
    const std::string partial = "  Not all of part has been converted";
    const std::string one = "  Failure to write entities to CATIA model";
    // Status 4 reads as a disk error for 200 entities but as a plain failure for 1. Status 7
    // depends on the errors: 60 against a limit of 50 is too many, 5 with the limit 0 gives just
    // their number, and none at all means a full part. With status 0, result 9 and an entity count
    // of 0 have messages of their own.
    Case cases[] = {
        {120, 0, 0, 0, 50, 0, {"CATIA file successfully created"}, {"Write errors found", disk, one}},
        {3, 0, 0, 3, 50, 0, {"  Write errors found - see progress file", "Incomplete CATIA file created"}, {disk}},
        {200, 4, 0, 0, 50, 0,
         {"  CATIA write failure during part conversion", disk, "  If file has been created it may be invalid",
          partial, "Incomplete CATIA file created"},
         {one}},
        {1, 4, 0, 0, 50, 0, {one}, {disk, partial}},
        {200, 7, 0, 60, 50, 0, {"  Too many errors encountered ( > 50 )", partial}, {"  Part full"}},
        {200, 7, 0, 5, 0, 0, {"  5 errors encountered", partial}, {"  Part full"}},
        {200, 7, 0, 0, 50, 0, {"  Part full", partial}, {}},
        {120, 0, 9, 0, 50, 0, {"Failure to write file data to CATIA"}, {}},
        {0, 0, 0, 0, 50, 0, {"No data written"}, {}},
        {120, 0, 0, 0, 50, 1, {"CATIA file successfully updated"}, {}},
    };
    for (const Case &c : cases) {
        // The error limit is read from the global options, not passed to the report.
        translator_options.max_nerr = c.max_nerr;
        std::string out = capture_stdout(
            [&] { print_model_write_report("part.model", c.entities, c.status, c.result, c.errors, c.replaced); });
        for (const auto &p : c.present) EXPECT_NE(out.find(p), std::string::npos) << p << " in\n" << out;
        for (const auto &a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << " in\n" << out;
    }
    // The progress file gathers the output of the whole loop, so the line from the disk error case
    // is still in it.
    EXPECT_NE(progress_text().find("  Disk write error - disk may be full"), std::string::npos);
}

TEST_F(Write_report_test, TemporaryFilesGoUnlessKept)
{
    // Keeping comes first; since keep is also the expected answer of plat_path_exists, one check
    // serves both passes.
    for (int keep = 1; keep >= 0; --keep) {
        reset_catia_write_state();
        catia_write_options.tmp_files = keep;
        for (int i = 0; i < MODEL_TEMP_FILES; ++i) {
            // The name contains keep because the files of the first pass remain, and an exclusive
            // creation would fail on the same name.
            std::string path = scratch_file(std::string("T").append(std::to_string(keep)).append(std::to_string(i + 1)));
            snprintf(catia_writer.temp_paths[i], MODEL_TEMP_PATH_SIZE, "%s", path.c_str());
            ASSERT_EQ(plat_create_file_exclusive(path.c_str()), 0);
        }
        catia_writer.n_temp_paths = MODEL_TEMP_FILES;
        EXPECT_EQ(remove_temp_record_files(), 0);
        for (int i = 0; i < MODEL_TEMP_FILES; ++i) EXPECT_EQ(plat_path_exists(catia_writer.temp_paths[i]), keep);
    }
    // This fixture does not reset the writer itself, so the paths are dropped here before another
    // test runs.
    reset_catia_write_state();
}

TEST_F(Write_report_test, AFailedRemovalGives98AndTheOthersStillGo)
{
    reset_catia_write_state();
    for (int i = 0; i < MODEL_TEMP_FILES; ++i) {
        std::string path = scratch_file(std::string("R").append(std::to_string(i + 1)));
        snprintf(catia_writer.temp_paths[i], MODEL_TEMP_PATH_SIZE, "%s", path.c_str());
        // The second one is gone already: its removal fails.
        if (i != 1) {
            ASSERT_EQ(plat_create_file_exclusive(path.c_str()), 0);
        }
    }
    catia_writer.n_temp_paths = MODEL_TEMP_FILES;
    // One failed removal decides the result but does not stop the loop: the files after the second
    // must be gone too.
    EXPECT_EQ(remove_temp_record_files(), 98);
    for (int i = 0; i < MODEL_TEMP_FILES; ++i) EXPECT_EQ(plat_path_exists(catia_writer.temp_paths[i]), 0) << i;
    reset_catia_write_state();
}

}  // namespace

namespace {

TEST_F(Write_report_test, DirectoryTestOfAFilePath)
{
    const std::string dir = scratch_file("");
    const std::string file = scratch_file("part.model");
    EXPECT_EQ(path_dir_exists(dir.c_str()), 1);
    // The file does not exist yet, so the answer is about the directory in front of its name.
    EXPECT_EQ(path_dir_exists(file.c_str()), 1);
    std::string backslashed = file;
    // A backslash before the file name is accepted as a separator as well.
    backslashed[backslashed.rfind('/')] = '\\';
    EXPECT_EQ(path_dir_exists(backslashed.c_str()), 1);
    ASSERT_EQ(plat_create_file_exclusive(file.c_str()), 0);
    // The same path gives 0 once a file is there, so 1 is not simply a sign that the parent
    // directory exists.
    EXPECT_EQ(path_dir_exists(file.c_str()), 0);
    EXPECT_EQ(path_dir_exists(scratch_file("nosuch/part.model").c_str()), 0);
    // A name without a separator gives 0; the current directory is not assumed for it.
    EXPECT_EQ(path_dir_exists("part.model"), 0);
    EXPECT_EQ(path_dir_exists(""), 0);
}

}  // namespace
