// The element colour table: the built-in table's packed values (derived by
// hand from its six-decimal levels), indexes out of range, the model table's
// entries from their stored nibbles, and the default-table warning, which a
// run prints once however many models use it.
#include <string>

#include "catia4/read/cat_read.h"
#include "tests/catia4/read/cat_element_test_util.h"
#include "tests/support/test_values.h"

namespace {

int packed(int index)
{
    int colour = index;
    cat_colour_to_rgb(1, &colour);
    return colour;
}

const char WARNING[] = "Warning: No colour table saved in model using default RGB values\n";

}  // namespace

TEST(ColourTable, ModelWithoutTableUsesTheBuiltInOne)
{
    Cat_model_image m = cat_new_model("NO TABLE");
    // Both flags set, but the model holds no colour table record.
    cat_put_byte(m.model, 892, 1);
    cat_put_byte(m.model, 893, 1);
    Open_model_file file("colours_default", m);
    ASSERT_EQ(file.select(1), 0);
    free_colour_table();

    struct Case {
        int index;
        int rgb;
    };
    const Case cases[] = {
        {0, 0xFFFFFF},  {-3, 0xFFFFFF}, {126, 0xFFFFFF}, {1, 0xFFFFFF},  {2, 0xFF0000},  {3, 0x00FF00},
        {4, 0x0000FF},  {5, 0xFFFF00},  {6, 0x111111},   {7, 0x212121},  {8, 0x333333},  {20, 0xFFFFFF},
        {21, 0x110000}, {22, 0x210000}, {50, 0x00FF00},  {51, 0x000011}, {66, 0x111100}, {81, 0x110011},
        {96, 0x001111}, {111, 0x007711}, {125, 0x0077FF}, {12, 0x777777}, {35, 0xFF0000},
    };
    for (const Case &c : cases) EXPECT_EQ(packed(c.index), c.rgb) << c.index;

    double r = -1, g = -1, b = -1;
    int index = 7, ier = 0;
    get_colour_table_rgb(1, &index, &r, &g, &b, &ier);
    EXPECT_EQ(ier, CAT_IER_NO_COLOUR_TABLE);
    // Asked again after the failed read: still no table, never success.
    ier = 0;
    get_colour_table_rgb(1, &index, &r, &g, &b, &ier);
    EXPECT_EQ(ier, CAT_IER_NO_COLOUR_TABLE);
    free_colour_table();
}

TEST(ColourTable, ModelTableEntriesComeFromTheirNibbles)
{
    unsigned char record[512] = {};
    // Entry 22: blue 0, red nibble 2, green nibble 0; entry 6: blue 15,
    // red 1, green 15.
    record[4 * 22 + 11] = 0x02;
    record[4 * 6 + 10] = 15;
    record[4 * 6 + 11] = 0xF1;
    double table[126][3];
    ASSERT_EQ(fill_colour_table(record, 512, table), 0);
    EXPECT_EQ(static_cast<int>(255 * table[22][0]), 34);
    EXPECT_EQ(table[22][1], 0.0);
    EXPECT_EQ(table[22][2], 0.0);
    EXPECT_EQ(table[6][0], 1.0 / 15.0);
    EXPECT_EQ(table[6][1], 1.0);
    EXPECT_EQ(table[6][2], 1.0);
    // The fixed entries do not come from the record.
    EXPECT_EQ(table[2][0], 1.0);
    EXPECT_EQ(table[2][1], 0.0);
    // A record too short for entry 125.
    EXPECT_EQ(fill_colour_table(record, 511, table), -1);
}

// The warning flag lives for the run: the reset of the read leg starts the next.
TEST(ColourTable, DefaultTableWarningIsPrintedOncePerRun)
{
    Progress_capture progress("colours_warning");
    reset_cat_read_state();
    for (int model = 0; model < 2; ++model) {
        Open_model_file file("colours_warning_model", cat_new_model("NO TABLE"));
        file.select(1);
        for (int index : {3, 7, 22}) packed(index);
    }
    EXPECT_EQ(count_of(progress.text(), WARNING), 1);

    reset_cat_read_state();
    {
        Open_model_file file("colours_warning_model", cat_new_model("NO TABLE"));
        file.select(1);
        packed(3);
    }
    EXPECT_EQ(count_of(progress.text(), WARNING), 2);
    reset_cat_read_state();
}
