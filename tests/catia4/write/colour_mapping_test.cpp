// Colour indices of CATIA V4 elements: the mappings of each colour kind, the
// growth of the table under override_colour, its record and the colour pass.
#include "catia4/write/elements/colour_mapping.h"

#include <cstdlib>
#include <string>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace {

class Colour_mapping_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("colours.log", false);
    }
    void TearDown() override
    {
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
};

int rgb(int r, int g, int b) { return r << 16 | g << 8 | b; }

TEST_F(Colour_mapping_test, KindsMapToIndices)
{
    struct { int kind, value, result, mapped; } cases[] = {
        {100, rgb(250, 5, 3), 0, 2},     {100, rgb(128, 128, 128), 0, 13}, {100, rgb(128, 0, 200), 0, 90},
        {5, 16, -1, 1},                  {5, 8, 0, 42},                    {0, 4, 0, 15},
        {0, 2, -1, 1},                   {9, rgb(0, 0, 255), 0, 4},        {9, rgb(1, 2, 3), -1, rgb(1, 2, 3)},
        {7, 3, -1, 3}};
    for (auto c : cases) {
        int value = c.value;
        EXPECT_EQ(map_colour_by_kind(c.kind, &value), c.result) << c.kind << " " << c.value;
        EXPECT_EQ(value, c.mapped) << c.kind << " " << c.value;
    }
    catia_write_options.default_colour = 1;
    int value = rgb(1, 2, 3);
    EXPECT_EQ(map_colour_by_kind(9, &value), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(Colour_mapping_test, OverrideGrowsTheTableAndItsRecord)
{
    catia_writer.override_colour = 1;
    int value = rgb(128, 0, 200);
    EXPECT_EQ(map_rgb_colour(&value), 0);
    EXPECT_EQ(value, 6);
    value = rgb(128, 0, 200);
    EXPECT_EQ(map_rgb_colour(&value), 0);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(catia_writer.colour_table_size, 6);
    const std::string text = progress_text();
    EXPECT_NE(text.find("set col 6 50.196078 0.000000 78.431373\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("set col 6", text.find("set col 6") + 1), std::string::npos);

    int status = 0;
    set_colour_table_entry(5, 1, 1, 1, &status);
    EXPECT_EQ(status, 452);
    set_colour_table_entry(7, 1, 101, 1, &status);
    EXPECT_EQ(status, 460);

    uint8_t *record = nullptr;
    int size = 0;
    ASSERT_EQ(build_colour_table_record(&record, &size), 0);
    ASSERT_EQ(size, 512);
    // Entry 0 carries a fixed second value; entry 8 holds colour 6, the
    // new one: blue trunc(15 x 0.784) = 11, green 0, red trunc(15 x 0.502) = 7.
    EXPECT_EQ(record[2] << 8 | record[3], 1380);
    EXPECT_EQ(record[4 * 8 + 2], 11);
    EXPECT_EQ(record[4 * 8 + 3], 7);
    // Entry 9 is colour 7 of the built-in greys (0.13): trunc(1.95) = 1.
    EXPECT_EQ(record[4 * 9 + 2], 1);
    EXPECT_EQ(record[4 * 9 + 3], 0x11);
    free(record);
}

TEST_F(Colour_mapping_test, SubrecordWalkStaysInsideTheRecord)
{
    // Three sub-records from word 4: kinds 1 (2 double words), 2 (1), 17.
    uint8_t record[64] = {};
    record[11] = 3;
    record[16 + 3] = 1, record[16 + 7] = 2;
    record[32 + 3] = 2, record[32 + 7] = 1;
    record[40 + 3] = 17, record[40 + 7] = 1;
    EXPECT_EQ(find_colour_table_subrecord(record, 64), 10);
    EXPECT_EQ(find_colour_table_subrecord(record, 40), 0);
    record[16 + 7] = 0x7f;  // a length that runs far past the record
    EXPECT_EQ(find_colour_table_subrecord(record, 64), 0);
    EXPECT_EQ(find_colour_table_subrecord(nullptr, 64), 0);
}

TEST_F(Colour_mapping_test, ColourPassSetsIndices)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    const int q = add_point(b, 0, 0, 0);
    const int plain = add_point(b, 0, 0, 0);
    ASSERT_EQ(add_colour_attribute(b.data(), p, 9, rgb(255, 0, 0)), 0);
    ASSERT_EQ(add_colour_attribute(b.data(), q, 5, 16), 0);
    prepare_model_colours(&b.block);
    int kind = 0, value = 0;
    ASSERT_EQ(get_colour_attribute(b.data(), p, &kind, &value), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(get_colour_attribute(b.data(), q, &kind, &value), 0);
    EXPECT_EQ(kind, 5);  // a failed mapping leaves the attribute
    EXPECT_NE(get_colour_attribute(b.data(), plain, &kind, &value), 0);
}

}  // namespace
