// The first three records of a new model and the colour table record, byte
// by byte against their layouts on AIX and MVS, and start part records
// whose sub-records run past their end.
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/model_file_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catia4/write/catia_write.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/cat_model_builder.h"

namespace initial_model_records_test {

using namespace record_test;

// Each test starts from reset global writer state and leaves it reset, because the record builders
// take their input from globals such as catia_writer and catia_write_options rather than from
// arguments.
class Initial_model_records : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.txt", false);
        reset_catia_write_state();
        set_catia_write_option_defaults();
        // These two go in after the resets, which could otherwise overwrite them. The 7 comes back
        // as the first field of the expected record heads.
        catia_writer.unit_factor = 1.0;
        catia_writer.index_words = 7;
    }
    void TearDown() override
    {
        // Runs even for tests that opened no start part, so a start part left open by one test
        // cannot supply records to the next.
        stp_close();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        Progress_fixture::TearDown();
    }
    // The master record is built in place inside catia_writer, so its bytes are copied out here
    // rather than fetched through take_record. The check is an EXPECT because a fatal gtest
    // assertion cannot be used in a function that returns a value.
    static Bytes master()
    {
        int size = 0;
        EXPECT_EQ(build_master_record(&size), 0);
        return Bytes(catia_writer.master_record, catia_writer.master_record + size);
    }
};

// Record head: the INDEX word counter, the length in words, flags, the
// sub-record count and the last word.
Expect head(int words, int flags, int subrecords, int last)
{
    // The head takes 16 bytes. Lengths count words of 8 bytes and include the head, so 23 words
    // are 184 bytes. The leading 7 is the index_words value from SetUp and must change with it.
    Expect e;
    e.be32(7).be32(uint32_t(words)).be16(flags).be16(subrecords).be32(uint32_t(last));
    return e;
}

// A sub-record starts with 8 bytes, and its length includes them. The lengths must add up to the
// record: for record 1 the head's 2 words plus 2, 4, 2, 10 and 3 give 23.
void sub(Expect &e, int ordinal, int code, int words) { e.be16(ordinal).be16(code).be32(uint32_t(words)); }

TEST_F(Initial_model_records, BuiltInRecordsOneToThreeOnBothTargets)
{
    Display_setting &wire = display_settings[DISPLAY_WIREFRAME];
    Display_setting &plane = display_settings[DISPLAY_PLANE];
    Display_setting &face = display_settings[DISPLAY_FACE];
    Display_setting &surf = display_settings[DISPLAY_SURFACE];
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        catia_writer.mvs = mvs;
        // Settings that give every visualisation byte a value of its own.
        wire.boundary_line_type = 2, wire.isoparm_line_type = 1, wire.edge_line_type = 0, wire.ids_shown = 1;
        plane.boundary_line_type = 3, plane.ids_shown = 0, plane.boundary_visible = 1;
        face.boundary_pick = 1, face.isoparm_pick = 0, face.ids_shown = 0, face.boundary_visible = 1;
        face.boundary_line_type = 6, face.isoparm_line_type = 2, face.isoparms_u = 9, face.isoparms_v = 10;
        surf.boundary_visible = 1, surf.boundary_pick = 0, surf.isoparm_pick = 1;
        surf.boundary_line_type = 4, surf.isoparm_line_type = 5, surf.isoparms_u = 7, surf.isoparms_v = 8;
        catia_write_options.thickness = 5;
        catia_write_options.draw_thickness = 3;
        catia_write_options.draw_curve_type = 1, catia_write_options.draw_point_type = 2;
        catia_write_options.draw_line_type = 0;
        // Exactly eight characters are copied, blank padded and without a terminator. The expected
        // record shows them widened to ten.
        memcpy(catia_writer.logon_user, "SMITH   ", 8);
        memcpy(catia_writer.creation_date_copy, "20261217090000", 14);
        const std::string version = "CATIA VERSION 4 / KS 4.1.9 CATIA V4 WRITER";
        strcpy(catia_writer.version_text, version.c_str());
        catia_writer.version_length = int(version.size());
        catia_writer.drafts_written = 0;

        Expect one = head(23, 0x8001, 5, 1);
        // The flag selects how text and floats appended afterwards are encoded, so it is set
        // before the first of them. The head holds integers only and can be built earlier.
        one.mvs = mvs;
        sub(one, 1, 108, 2);
        one.be32(2).be32(0);
        sub(one, 2, 46, 4);
        // Line types appear one higher than their settings: the face's 6 and 2 become 7 and 3,
        // followed by its isoparm counts 9 and 10. The surface's 4 and 5 become 5 and 6, followed
        // by 7 and 8.
        one.bytes({3, 2, 4, 5, 0, 1, 1, 0xD5, 5, 6, 7, 8, 7, 3, 9, 10}).flt(1.0).flt(1.0);
        sub(one, 3, 47, 2);
        one.bytes({0, 3, 2, 3, 1, 0, 0, 0});
        sub(one, 4, 117, 10);
        // The version has 42 characters and is filled with 6 blanks to 48. With 10 bytes of user
        // and 14 of date that makes 72, which plus the 8 byte start is the 10 words stated.
        const std::string padded = version + std::string(48 - version.size(), ' ');
        one.text("SMITH     ");
        // The date and the first 16 characters of the version are expected in the same encoding on
        // both targets. The flag goes back to the target's value for the remaining 32 characters.
        one.mvs = 0;
        one.text("20261217090000").text(padded.substr(0, 16));
        one.mvs = mvs;
        one.text(padded.substr(16));
        sub(one, 5, 200, 3);
        for (int v : {56, 4, 1, 6, 0, 3, 2, 0}) one.be16(v);
        EXPECT_EQ(take_record(build_model_settings_record), one.b);

        Expect two = head(121, 1, 3, 1);
        two.mvs = mvs;
        sub(two, 1, 15, 49);
        two.zeros(48 * 8);
        sub(two, 2, 16, 5);
        // For AIX the IEEE single precision patterns are spelled out, 0x3DCCCCCD being 0.1 and
        // 0x3F800000 being 1.0, so the check does not rest on the helper's own conversion.
        if (!mvs) two.be32(0x3DCCCCCD).be32(0x3E4CCCCD).be32(0x3ECCCCCD).be32(0x3F19999A).be32(0x3F4CCCCD).be32(0x3F800000);
        else
            for (double v : {0.1, 0.2, 0.4, 0.6, 0.8, 1.0}) two.flt(v);
        two.be32(2).be32(0);
        sub(two, 3, 17, 65);
        // 256 pairs are 512 bytes, or 64 words, and the sub-record's start makes 65.
        for (int k = 0; k < 256; ++k) two.bytes({1, 1});
        const Bytes parameters = take_record(build_model_parameters_record);
        EXPECT_EQ(parameters.size(), 968u);
        EXPECT_EQ(parameters, two.b);

        Expect three = head(26, 0x8001, 4, 2);
        three.mvs = mvs;
        sub(three, 1, 8, 2);
        three.text("*MASTER ");
        sub(three, 2, 108, 2);
        three.be32(188).be32(0);
        sub(three, 3, 9, 11);   // at word 12
        three.be32(0x10000).be32(0);
        for (double v : {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}) three.dbl(v);
        sub(three, 4, 8583, 9);
        // From here on the expected bytes are the same for both targets, including the two names.
        three.mvs = 0;
        three.be16(0).be16(1).be16(0).be16(0).text("DATAMARK");
        for (int g = 0; g < 3; ++g) three.be16(0).be16(1).be16(0).be16(0);
        three.be16(0).be16(3).be16(0).be16(2).text("CAT_NLS_SUPPORT ");
        EXPECT_EQ(master(), three.b);
        // This position counts units of 4 bytes from zero, unlike the record lengths. The third
        // sub-record follows the head and two sub-records of 16 bytes each, so it starts at byte
        // 48, and 48 / 4 = 12.
        EXPECT_EQ(catia_writer.master_draft_word, 12);
    }
}

TEST_F(Initial_model_records, BuiltInColourTableRecord)
{
    // Entry k holds colour k - 2 from entry 8 on: its first byte the blue
    // fifteenths, its second green times 16 plus red.
    Expect e;
    // These use the same packing as the ramps below: 4095 is 0x0FFF, with blue, green and red all
    // 15, and 3952 is 0x0F70, blue 15 with green 7.
    const int fixed[8] = {1380, 111, 1380, 4095, 15, 240, 3952, 255};
    for (int k = 0; k < 8; ++k) e.be16(0).be16(fixed[k]);
    // Both give 1 because the fifteenths are cut off, not rounded: 0.07 * 15 is 1.05 and 0.13 * 15
    // is 1.95. Rounding would turn the second into 2.
    e.be16(0).bytes({1, 0x11}).be16(0).bytes({1, 0x11});   // the greys stored as 0.07 and 0.13
    for (int k = 3; k <= 15; ++k) e.be16(0).bytes({k, k * 17});
    for (int k = 1; k <= 15; ++k) e.be16(0).bytes({0, k});            // red
    for (int k = 1; k <= 15; ++k) e.be16(0).bytes({0, k * 16});       // green
    for (int k = 1; k <= 15; ++k) e.be16(0).bytes({k, 0});            // blue
    for (int k = 1; k <= 15; ++k) e.be16(0).bytes({0, k * 17});       // yellow
    for (int k = 1; k <= 15; ++k) e.be16(0).bytes({k, k});            // magenta
    for (int k = 1; k <= 15; ++k) e.be16(0).bytes({k, k * 16});       // cyan
    for (int k = 1; k <= 15; ++k) e.be16(0).bytes({k, 0x70});         // seven fifteenths of green
    // 8 fixed entries, 15 greys and 7 ramps of 15 make 128 entries of 4 bytes. Checking this first
    // separates a slip in the expected table from a fault in the builder.
    ASSERT_EQ(e.b.size(), 512u);
    uint8_t *record = nullptr;
    int size = 0;
    ASSERT_EQ(build_colour_table_record(&record, &size), 0);
    EXPECT_EQ(Bytes(record, record + size), e.b);
    // The builder hands the buffer over to its caller, so it is released here once compared.
    free(record);
}

TEST_F(Initial_model_records, RecordTwoThatCannotBeWrittenCarriesItsBase)
{
    // A data stream with room for record 1 (184 bytes) and no more.
    char room[200];
    FILE *data = fmemopen(room, sizeof room, "w");
    ASSERT_NE(data, nullptr);
    // Without buffering the shortage shows up during the write itself. A buffered stream could
    // accept record 2 and fail only at fclose, after the return value was taken.
    setvbuf(data, nullptr, _IONBF, 0);
    FILE *index = tmpfile();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(init_record_pointer_lists(), 0);
    for (int &c : catia_writer.counters) c = 1;
    // After record 1 only 16 of the 200 bytes are left, while record 2 needs 968. The expected
    // code is written as a sum to show the base added for that record.
    EXPECT_EQ(write_initial_model_records(data, index), 4 + 420) << progress_text();
    fclose(data);
    fclose(index);
}

// A start part whose records 1 to 3 (4 words each) carry one sub-record of
// the given length in words: 2 fits the record, 3 runs one word past it.
std::string startpart_file(const std::string &path, int words)
{
    Cat_model_image m = cat_new_model("START PART", 0);
    // Where header records 12, 15 and 13 name records 1, 2 and 3; record 13
    // names the master record twice.
    const int slots[4][3] = {{12, 24, 0}, {15, 72, 1}, {13, 8, 2}, {13, 56, 2}};
    int indexes[3];
    for (int k = 0; k < 3; ++k) {
        indexes[k] = cat_add_index_record(m, 1, 0, 0);
        const int data = cat_add_data_record(m, indexes[k], {cat_halves_subrecord(108, {0, 5, 0, 0})});
        // Data record numbers start at 1 and count words of 8 bytes. Adding 16 skips the record
        // head and 4 more skips the ordinal and code, which lands on the sub-record's length. Only
        // that field changes; the record keeps its 4 words.
        cat_put_be32(m.data, 8 * size_t(data - 1) + 16 + 4, uint32_t(words));
    }
    // Done after the loop because the slots hold the index numbers it returned. Header records lie
    // 80 apart with record 5 at 0, so record 12, slot 24 is 80 * 7 + 24 = 584.
    for (auto &s : slots) cat_set_model_word(m, 80 * (s[0] - 5) + s[1], uint32_t(indexes[s[2]]));
    EXPECT_TRUE(cat_write_bytes(path, cat_model_block_bytes(m)));
    return path;
}

TEST_F(Initial_model_records, StartPartRecordsRunningPastTheirEndAreNotUsed)
{
    const std::string good = startpart_file(scratch_file("good.model"), 2);
    const std::string bad = startpart_file(scratch_file("bad.model"), 3);
    snprintf(catia_write_options.startpart, sizeof catia_write_options.startpart, "%s", bad.c_str());
    ASSERT_EQ(stp_open(bad.c_str()), 0);
    // 184, 968 and 208 bytes are the built-in sizes of 23, 121 and 26 words, which shows that the
    // 32 byte start part records were passed over.
    EXPECT_EQ(take_record(build_model_settings_record).size(), 184u);
    EXPECT_EQ(take_record(build_model_parameters_record).size(), 968u);
    EXPECT_EQ(master().size(), 208u);
    const std::string text = progress_text();
    for (int k = 1; k <= 3; ++k)
        EXPECT_NE(text.find("Warning - STARTPART " + bad + " record " + std::to_string(k) +
                            " runs past its end - built-in record used\n"),
                  std::string::npos)
            << text;
    stp_close();
    ASSERT_EQ(stp_open(good.c_str()), 0);
    // 32 bytes are the start part's own 4 words, so a sub-record ending exactly at the record's
    // end is accepted. The unchanged progress text shows that no further warning was given.
    EXPECT_EQ(take_record(build_model_settings_record).size(), 32u);
    EXPECT_EQ(take_record(build_model_parameters_record).size(), 32u);
    EXPECT_EQ(progress_text(), text);
}

}  // namespace initial_model_records_test
