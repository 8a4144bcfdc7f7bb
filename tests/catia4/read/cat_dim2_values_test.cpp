// The value side of second-form dimension annotations: numbers, fractions
// and angles formatted as displayed and cut into pieces, the value and
// tolerance texts with their pieces, the values step, the text list with
// its line extents, the block size and the placement parameters, on
// builder-made annotations held in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_dim2_value_text.h"
#include "gco/gco.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_dim2_builder.h"
#include "tests/support/cat_dim2_builder_values.h"
#include "tests/support/cat_dim2_fixture.h"

namespace cat_dim2_values_tests {

// Pi rounded to nine decimals, about 4e-10 above the true value. The input angles and the expected
// ones both use it, which matters because the angle checks allow no more than 1e-9.
constexpr double PI_V4 = 3.141592654;
// One byte, so it counts as one character in the piece lengths. It is joined with + to the digits
// that follow: inside one literal, a digit after \xEF would be read as part of the hex escape.
const std::string DEG = "\xEF";
const std::string SIGN = "\xA4";

// ---- formatting -------------------------------------------------------------------------------------------

struct Format_case {
    const char *name;
    double value;
    // Formats 6 to 9 go to the angle formatter and the others to the number formatter. Precision
    // type 1 shows decimals and type 2 a fraction.
    int format, precision_type;
    // For decimals this is the smallest step shown, such as 0.01. For fractions it is the largest
    // denominator: 2.1875 with 16 gives 2 3/16, and 0.5 with 4 is reduced to 1/2.
    double precision;
    int separator;
    // Character counts of the pieces in text order. A fraction starts with a 0 entry, so 2 3/16
    // gives {0, 1, 1, 2} for "2", "3" and "16", while 1/2 gives {0, 1, 1}. A leading minus is in
    // the text but in no piece, so the counts of "-0.1" add up to 3.
    std::vector<int> pieces;
    std::string text;
};

TEST(Dim2Format, NumbersFractionsAndAnglesGiveTheirPiecesAndTexts)
{
    const double rad = PI_V4 / 180;
    // Some rows turn on rounding. 0.03937 in is 0.999998 mm, shown as 1. 2.001 leaves 0.016
    // sixteenths, which rounds to none, so the fraction disappears. 12.5125 degrees is 30.75
    // minutes past 12, hence 30'45". 29.99999 degrees has 59.9994 minutes, which rounds to 60 at a
    // step of 0.1, so it must carry to 30 degrees with no minutes left.
    const Format_case cases[] = {
        {"decimal", 12.5, 1, 1, 0.01, 1, {4}, "12.5"},
        {"comma", 12.5, 1, 1, 0.01, 2, {4}, "12,5"},
        {"no trailing zeros", 3.0, 1, 1, 0.01, 1, {1}, "3"},
        {"negative keeps its minus out of the piece", -0.1, 1, 1, 0.01, 1, {3}, "-0.1"},
        {"inches shown in millimetres", 0.03937, 3, 1, 0.1, 1, {1}, "1"},
        {"fraction with whole part", 2.1875, 1, 2, 16, 1, {0, 1, 1, 2}, "2316"},
        {"fraction without whole part", 0.5, 1, 2, 4, 1, {0, 1, 1}, "12"},
        {"fraction too small to show", 2.001, 1, 2, 16, 1, {1}, "2"},
        {"degrees and minutes", 45.25 * rad, 7, 1, 0.1, 1, {2, 1, 2, 1}, "45" + DEG + "15'"},
        {"negative degrees", -45.25 * rad, 7, 1, 0.1, 1, {2, 1, 2, 1}, "-45" + DEG + "15'"},
        {"decimal degrees", 45.25 * rad, 8, 1, 0.01, 1, {5, 1}, "45.25" + DEG},
        {"radians unconverted", 1.5, 9, 1, 0.01, 1, {3}, "1.5"},
        {"degrees minutes seconds", 12.5125 * rad, 6, 1, 0.1, 1, {2, 1, 2, 1, 2, 1}, "12" + DEG + "30'45\""},
        {"minutes within half a step of 60", 29.99999 * rad, 7, 1, 0.1, 1, {2, 1}, "30" + DEG},
    };
    for (const Format_case &c : cases) {
        int n = 0, pieces[DIM2_ANGLE_PIECES] = {};
        char *text = nullptr;
        const bool angle = c.format >= 6 && c.format <= 9;
        const int status = angle ? util_dim_format_angle(c.value, c.format, c.precision_type, c.precision,
                                                          c.separator, &n, pieces, &text)
                                 : util_dim_format_number(c.value, c.format, c.precision_type, c.precision,
                                                          c.separator, &n, pieces, &text);
        ASSERT_EQ(status, 0) << c.name;
        // The formatter fills the first n entries, so the comparison covers both the number of
        // pieces and their lengths.
        EXPECT_EQ(std::vector<int>(pieces, pieces + n), c.pieces) << c.name;
        EXPECT_EQ(std::string(text), c.text) << c.name;
        // The text is allocated by the formatter and belongs to the caller, who releases it with
        // free.
        std::free(text);
    }
}

TEST(Dim2Format, NumbersThatCannotBePrintedFailInsteadOfLooping)
{
    const struct {
        double value, precision;
        // An angle failure keeps the number formatter's status but subtracts an amount for the
        // part that failed: 20 for the degrees of format 7, 10 for decimal degrees in format 8.
        int format, precision_type, status;
    } cases[] = {
        {1.0, 0.0, 1, 1, DIM2_FORMAT_UNPRINTABLE},
        {1.0, -0.5, 1, 1, DIM2_FORMAT_UNPRINTABLE},
        {NAN, 0.01, 1, 1, DIM2_FORMAT_UNPRINTABLE},
        {INFINITY, 0.01, 1, 1, DIM2_FORMAT_UNPRINTABLE},
        {1.0, NAN, 1, 1, DIM2_FORMAT_UNPRINTABLE},
        {INFINITY, 16, 1, 2, DIM2_FORMAT_UNPRINTABLE},
        {INFINITY, 0.1, 7, 1, DIM2_FORMAT_UNPRINTABLE - 20},   // the degrees
        {NAN, 0.1, 8, 1, DIM2_FORMAT_UNPRINTABLE - 10},
        {0.5, 0.0, 7, 1, DIM2_FORMAT_UNPRINTABLE - 20},
    };
    for (const auto &c : cases) {
        // The count starts at 7 so that the later check for 0 proves the formatter resets it on
        // failure. The pieces are left unset because nothing may read them then.
        int n = 7, pieces[DIM2_ANGLE_PIECES];
        char *text = nullptr;
        const int status = c.format >= 6 ? util_dim_format_angle(c.value, c.format, c.precision_type, c.precision, 1,
                                                                  &n, pieces, &text)
                                         : util_dim_format_number(c.value, c.format, c.precision_type, c.precision,
                                                                   1, &n, pieces, &text);
        EXPECT_EQ(status, c.status) << c.value << " " << c.precision << " " << c.format;
        // A failed call hands over no text, so there is nothing to free on this path.
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(n, 0);
    }
}

// Both numbers are cut to integers before the divisor is sought: 12.7/16.2 becomes 12/16 and then
// 3/4. Where there is nothing to reduce, the inputs come back untouched, so 7.5/1 keeps its
// decimals and 0/16 does not turn into 0/1. The rows near 1000000000 cover large operands.
TEST(Dim2Format, FractionsReduceByTheirGreatestCommonDivisor)
{
    const struct {
        double n, d, want_n, want_d;
    } cases[] = {
        {6, 16, 3, 8}, {500000000, 1000000000, 1, 2}, {999999999, 1000000000, 999999999, 1000000000},
        {12.7, 16.2, 3, 4}, {3, 7, 3, 7}, {0, 16, 0, 16}, {7.5, 1, 7.5, 1}, {16, 16, 1, 1},
    };
    for (const auto &c : cases) {
        // The reduction works in place, so it gets copies and the row keeps its original numbers
        // for the failure message.
        double n = c.n, d = c.d;
        util_dim_reduce_fraction(&n, &d);
        EXPECT_EQ(n, c.want_n) << c.n << "/" << c.d;
        EXPECT_EQ(d, c.want_d) << c.n << "/" << c.d;
    }
}

// ---- annotations held in memory --------------------------------------------------------------------------------

class Dim2Values : public Dim2_held_fixture {
protected:
    using Dim2_held_fixture::hold;
    // Builds the stored definition from the dimension and passes it to the base overload. Without
    // the using declaration above, this overload would hide the base one and the inner call would
    // not find it.
    void hold(const Cat_dim2_dimension &d, int mvs = 0) { hold(cat_dim2_dimension_def(d, mvs), mvs); }
};

// A distance dimension of one value (ISO, base height 3.5, no items).
Cat_dim2_dimension distance(double value, double precision = 0.01, int precision_type = 1)
{
    Cat_dim2_dimension d;
    d.def.kind = 1;
    d.def.subtype = 2;
    // Drops the text items so that the dimension shows its value alone; tests that need items add
    // their own.
    d.def.texts.clear();
    // The text height from which the expected sizes follow: a character is 0.7285714 * 3.5 = 2.55
    // wide, the gap between two characters is 0.2 * 3.5 = 0.7, and tolerances are 0.7 * 3.5 = 2.45
    // high.
    d.def.text_scale = 3.5;
    // The fourth field is the format and the fifth the precision type, with the same numbers as in
    // the formatting cases above: 1 is a plain decimal, 3 inches shown in millimetres, 8 decimal
    // degrees.
    d.values.values = {{value, precision, 1, 1, precision_type, 0}};
    d.lines.p1 = {0, 0};
    d.lines.p2 = {20, 0};
    Cat_dim2_text_params p;
    // Stores default text parameters. Tests that write their own places or parameters clear the
    // areas first, otherwise these defaults would remain beneath them.
    cat_dim2_put_text_params(d.areas, p);
    return d;
}

// The characters of all values lie end to end in one buffer, so its length is the sum of the piece
// lengths. Adding up the whole array relies on unused entries being 0. A null text gives an empty
// string.
std::string value_chars(const Dim2_value_text &v)
{
    int n = 0;
    for (int p = 0; p < DIM2_VALUE_PIECES_MAX; ++p) n += v.value_length[p];
    return v.value_text ? std::string(v.value_text, static_cast<size_t>(n)) : std::string();
}

std::string tol_chars(const Dim2_value_text &v)
{
    int n = 0;
    for (int p = 0; p < DIM2_TOL_PIECES_MAX; ++p) n += v.tol_length[p];
    return v.tol_text ? std::string(v.tol_text, static_cast<size_t>(n)) : std::string();
}

TEST_F(Dim2Values, ValueAndTolerancesCountEveryCharacterOnTheirPieces)
{
    struct Case {
        const char *name;
        double upper, lower;
        std::string tolerances;
        std::vector<int> lengths;
    } cases[] = {
        {"both signs", 0.1, -0.1, "+0.1-0.1", {4, 4}},
        {"lower zero holds a blank", 0.1, 0.0, "+0.1 0", {4, 2}},
        {"lower positive holds a plus", 0.1, 0.05, "+0.1+0.05", {4, 5}},
        {"upper negative keeps its minus", -0.2, -0.3, "-0.2-0.3", {4, 4}},
    };
    for (const Case &c : cases) {
        Cat_dim2_dimension d = distance(12.5);
        // A tolerance names the value it belongs to, counted from 1, then its side, 1 for upper
        // and 2 for lower, then the signed amount.
        d.values.tolerances = {{1, 1, c.upper}, {1, 2, c.lower}};
        hold(d);
        Dim2_value_text v;
        ASSERT_EQ(util_dim_value_text(address, &v), 0) << c.name;
        EXPECT_EQ(v.nvalues, 1);
        EXPECT_EQ(value_chars(v), "12.5");
        EXPECT_EQ(v.value_pieces[0], 1);
        EXPECT_EQ(v.value_length[0], 4);
        EXPECT_FLOAT_EQ(v.value_height[0], 3.5f);
        // Four characters and the three gaps between them: 4 * 2.55 + 3 * 0.7 = 12.3. The decimal
        // point takes a full character width.
        EXPECT_FLOAT_EQ(v.value_width[0], 4 * 0.7285714f * 3.5f + 3 * 0.2f * 3.5f);
        EXPECT_EQ(v.ntols, 2) << c.name;
        EXPECT_EQ(tol_chars(v), c.tolerances) << c.name;
        // The sign, or the blank that stands in for it before a zero, counts as part of the piece:
        // "+0.1" has 4 characters and " 0" has 2.
        EXPECT_EQ(std::vector<int>({v.tol_length[0], v.tol_length[1]}), c.lengths) << c.name;
        EXPECT_FLOAT_EQ(v.tol_height[1], 0.7f * 3.5f);
        dim2_free_value_text(&v);
    }
}

TEST_F(Dim2Values, ChamferOfTwoMeasuresEndsWithTheChamferSign)
{
    Cat_dim2_dimension d = distance(2, 0.1);
    d.def.kind = 6;
    // The second measure is 45 degrees, held in radians and shown as decimal degrees by format 8.
    d.values.values.push_back({45 * PI_V4 / 180, 1, 1, 8, 1, 0});
    hold(d);
    Dim2_value_text v;
    ASSERT_EQ(util_dim_value_text(address, &v), 0);
    EXPECT_EQ(value_chars(v), "2" "45" + DEG + SIGN);
    // The second value has three pieces: "45", the degree character and the chamfer sign. The sign
    // is counted with the last measure rather than as a value of its own.
    EXPECT_EQ(std::vector<int>(v.value_pieces, v.value_pieces + 2), std::vector<int>({1, 3}));
    // Lengths run on across the values without a break, so the pieces of the second value start at
    // index value_pieces[0], here 1.
    EXPECT_EQ(std::vector<int>(v.value_length, v.value_length + 4), std::vector<int>({1, 2, 1, 1}));
    EXPECT_FLOAT_EQ(v.value_width[3], 0.7285714f * 3.5f);
    dim2_free_value_text(&v);
}

TEST_F(Dim2Values, AValueThatCannotBeFormattedFailsItsText)
{
    // A decimal step of 0 is what makes the value unprintable; 12.5 itself is fine.
    Cat_dim2_dimension d = distance(12.5, 0.0);
    hold(d);
    Dim2_value_text v;
    // The value text passes on the formatter's status with 40 subtracted, so the code still tells
    // which stage failed.
    EXPECT_EQ(util_dim_value_text(address, &v), DIM2_FORMAT_UNPRINTABLE - 40);
    EXPECT_EQ(v.nvalues, 0);
    // Freeing is also done after a failure, so a result that was never filled has to be acceptable
    // to it.
    dim2_free_value_text(&v);
}

TEST_F(Dim2Values, ATextListBeyondItsRoomFailsItsTextsButKeepsTheCount)
{
    // Four chamfer measures in degrees, minutes and fraction seconds, four
    // such tolerances and every text item: 78 texts, six more than a list holds.
    Cat_dim2_dimension d = distance(0);
    d.def.kind = 6;
    // 10.5105 degrees is 10 degrees 30 minutes 37.8 seconds. With quarters as the precision the
    // seconds need a fraction too, which splits an angle into many texts.
    const double angle = 10.5105 * PI_V4 / 180;
    d.values.values.assign(4, {angle, 4, 1, 6, 2, 0});
    d.values.tolerances = {{1, 1, angle}, {1, 2, angle}, {2, 1, angle}, {2, 2, angle}};
    for (int code : {2, 13, 3, 14, 4, 15, 5, 16, 6, 17, 10, 11}) d.def.texts.push_back({"T", 1, 1, 1, code, 0});
    hold(d);
    Dim2_value_text v;
    // The value text has room for all of this. The limit tested here belongs to the text list that
    // is built from it.
    ASSERT_EQ(util_dim_value_text(address, &v), 0);
    dim2_free_value_text(&v);
    int count = -1;
    ASSERT_EQ(util_dim_text_count(address, &count), 0);
    EXPECT_EQ(count, 78);
    const Dim2_text_list *l = nullptr;
    EXPECT_EQ(dim2_text_list(address, &l), DIM2_TEXT_LIST_FULL);
    Dim2_text_info info;
    int dual_line = 0;
    // The layout of text 1 fails as well, although that text alone would fit, because the layout
    // depends on the complete list. It returns the list's status with 10 subtracted.
    EXPECT_EQ(util_dim_build_text_layout(address, 1, &info, &dual_line), DIM2_TEXT_LIST_FULL - 10);
}

TEST_F(Dim2Values, TextItemsOfTheTwelveKindsWithTheirSizes)
{
    Cat_dim2_dimension d = distance(12.5);
    // The first two items share code 2, and the later "AB" replaces "OLD". "NOTE" has code 9,
    // which has no result place, so it must leave no trace.
    d.def.texts = {{"OLD", 1, 1, 1, 2, 0}, {"AB", 1, 1, 4, 2, 0}, {"PRE", 1, 2, 5, 10, 0}, {"NOTE", 1, 1, 1, 9, 0},
                   {"D", 1, 1, 1, 17, 0}};
    hold(d);
    Dim2_text_items items;
    ASSERT_EQ(util_dim_text_items(address, &items), 0);
    // Result places: 0 above (2), 9 dual insert (17), 10 prefix (10).
    EXPECT_EQ(items.count[0], 2);
    EXPECT_STREQ(items.text[0], "AB");
    EXPECT_EQ(items.font[0], 4);
    EXPECT_FLOAT_EQ(items.width[0], 2 * 1 * (0.7285714f * 3.5f) + 1 * (0.2f * 3.5f));
    EXPECT_FLOAT_EQ(items.height[0], 3.5f);
    EXPECT_EQ(items.count[10], 3);
    // The item's size factor of 2 widens the characters but not the gaps: 3 * 2 * 2.55 + 2 * 0.7 =
    // 16.7. The height doubles from 3.5 to 7.
    EXPECT_FLOAT_EQ(items.width[10], 3 * 2 * (0.7285714f * 3.5f) + 2 * (0.2f * 3.5f));
    EXPECT_FLOAT_EQ(items.height[10], 7.0f);
    EXPECT_EQ(items.count[9], 1);
    // Counts the filled places. Three of the five items remain, which shows that "NOTE" was
    // dropped and did not land in some other place.
    int present = 0;
    for (int c : items.count) present += c > 0;
    EXPECT_EQ(present, 3);
    dim2_free_text_items(&items);

    // An item whose characters run past the sub-record is damaged data.
    Cat_dim2_def def = cat_dim2_dimension_def(d, 0);
    Cat_subrecord items_record = cat_dim2_items(def, 0);
    // Cuts the data short while the item counts written into it stay as they were, so reading the
    // characters would run past the end.
    items_record.data.resize(40);
    def.replace.push_back(items_record);
    bytes = cat_dim2_preloaded(def, 0);
    // The element length is given in units of eight bytes, hence the division.
    set_preloaded_elem(98, IDENT, static_cast<int>(bytes.size() / 8), bytes.data());
    Dim2_text_items damaged;
    EXPECT_EQ(util_dim_text_items(address, &damaged), -2);
    dim2_free_text_items(&damaged);
}

// ---- the values step ----------------------------------------------------------------------------------

TEST_F(Dim2Values, ValuesStepFillsTheAppearanceFromTheDraftingParameters)
{
    // At this level the values step writes the "Debug:" lines that the cases look for.
    cat_debug_level = 10;
    const struct {
        const char *name;
        int standard;
        bool dual;
        // The appearance numbers the standards differently from the stored data: stored 1, 2, 3
        // and 4 become 0, 2, 4 and 1. An unknown number such as 9 becomes 0, the same as ISO.
        int want_standard;
        const char *line;
    } cases[] = {
        {"ISO, no dual value", 1, false, 0, "Debug: no dual value\n"},
        {"DIN", 3, false, 4, "Debug: standard: DIN\n"},
        {"JIS", 4, false, 1, "Debug: standard: JIS\n"},
        {"ANSI with a dual value", 2, true, 2, "Debug: dual value\n"},
        {"unknown standard keeps ISO", 9, false, 0, "Debug: standard: UNKNOWN\n"},
    };
    for (const auto &c : cases) {
        Cat_dim2_dimension d = distance(12.5);
        d.def.standard = c.standard;
        // On a distance, a second value is the dual value. On a chamfer it would be the second
        // measure instead.
        if (c.dual) d.values.values.push_back({0.5, 0.01, 1, 3, 1, 0});
        hold(d);
        Gco_dimension2 *g = create_dimension2(-2);
        ASSERT_NE(g, nullptr);
        // The progress text keeps growing, so only what comes after this point is searched.
        // Otherwise a line printed by an earlier case could satisfy a later one.
        const std::string before = progress_text();
        dr_cat_dim_values_v4(0, IDENT, g);
        const Gco_dim2_appearance *a = g->appearance;
        EXPECT_EQ(a->standard, c.want_standard) << c.name;
        EXPECT_EQ(a->dual_mode_display, c.dual ? 1 : 0) << c.name;
        EXPECT_EQ(a->dual_mode_position, 0) << c.name;
        EXPECT_EQ(a->folded, 1) << c.name;
        EXPECT_EQ(a->break_pos, 0.5) << c.name;
        EXPECT_EQ(a->text_pos, 0) << c.name;
        // This step sets up the appearance and adds no values to the dimension, so the count stays
        // 0.
        EXPECT_EQ(g->nvals, 0) << c.name;
        // The dual value's settings exist only when one is shown, so they must be tested for null
        // before use.
        ASSERT_EQ(a->dual_value != nullptr, c.dual) << c.name;
        if (c.dual) {
            EXPECT_EQ(a->dual_value->tolerance_site, 1);
            EXPECT_STREQ(a->dual_value->units, "MM");
            EXPECT_EQ(a->dual_value->linear_precision, 1);
            EXPECT_EQ(a->dual_value->toler_precision, 1);
            EXPECT_EQ(a->dual_value->angular_precision, 'd');
            EXPECT_EQ(a->dual_value->suppress_trailing_zeros, 'n');
        }
        EXPECT_NE(progress_text().substr(before.size()).find(c.line), std::string::npos) << c.name;
        free_dimension2(&g);
    }
}

TEST_F(Dim2Values, UnitsOfTheFirstValueFollowTheRunUnitsUnderAssociativity)
{
    const struct {
        int pt_assoc;
        double units;
        const char *want;
    } cases[] = {{1, 25.4, "IN"}, {1, 1000, "IN"}, {1, 1.0005, "MM"}, {0, 25.4, "XX"}};
    // A run unit of 1.0005 still counts as millimetres, so the comparison with 1 has a margin,
    // while 25.4 and 1000 both give inches. With associativity off the units are not touched.
    hold(distance(12.5));
    for (const auto &c : cases) {
        translator_options.pt_assoc = c.pt_assoc;
        translator_options.units = c.units;
        Gco_dimension2 *g = create_dimension2(-2);
        // A marker that no unit uses, so the last case can tell "left alone" from "set to the same
        // text".
        std::strcpy(g->appearance->first_value->units, "XX");
        dr_cat_dim_values_v4(0, IDENT, g);
        EXPECT_STREQ(g->appearance->first_value->units, c.want) << c.units;
        free_dimension2(&g);
    }
}

// ---- text list, extents and block size -----------------------------------------------------------------

TEST_F(Dim2Values, FractionValueGivesWholeNumeratorAndDenominatorTexts)
{
    hold(distance(3.5, 2, 2));
    double W1 = 0, W2 = 0, H1 = 0, H2 = 0;
    int n = 0, s = 0, *kinds = nullptr, *fonts = nullptr, *counts = nullptr;
    float *widths = nullptr, *heights = nullptr;
    char *chars = nullptr;
    ASSERT_EQ(util_dim_text_extents(address, &W1, &W2, &H1, &H2, &n, &s, &kinds, &fonts, &widths, &heights, &counts,
                                    &chars),
              0);
    // Texts of a fraction share the base kind of their number: 1 is the whole part, 401 the
    // numerator and 501 the denominator, for 3 1/2. The characters lie end to end in the same
    // order, giving "312".
    EXPECT_EQ(std::vector<int>(kinds, kinds + n), std::vector<int>({1, 401, 501}));
    EXPECT_EQ(std::string(chars, 3), "312");
    EXPECT_EQ(s, DIM2_NO_DUAL_LINE);
    EXPECT_EQ(W2, 0);
    // A fraction raises the block to two and a half text heights, 8.75 instead of 3.5, although
    // the whole part is a single line.
    EXPECT_FLOAT_EQ(static_cast<float>(H1), 2.5f * 3.5f);
    // The six arrays are allocated by the call and belong to the caller.
    for (void *p : {static_cast<void *>(kinds), static_cast<void *>(fonts), static_cast<void *>(counts),
                    static_cast<void *>(widths), static_cast<void *>(heights), static_cast<void *>(chars)})
        std::free(p);
}

TEST_F(Dim2Values, ChamferSignEndsTheSecondMeasureWithRoomOnBothSides)
{
    Cat_dim2_dimension d = distance(2, 0.1);
    d.def.kind = 6;
    d.values.values.push_back({45 * PI_V4 / 180, 1, 1, 8, 1, 0});
    hold(d);
    const Dim2_text_list *l = nullptr;
    ASSERT_EQ(dim2_text_list(address, &l), 0);
    ASSERT_EQ(l->n, 4);
    // Texts of the second measure have kinds from 101 up, one for the digits and one for the
    // degree character; the chamfer sign has its own kind, 117.
    EXPECT_EQ(std::vector<int>(l->kind, l->kind + 4), std::vector<int>({1, 101, 101, 117}));
    // In the list the sign is a square of half the text height, 1.75, not the character width of
    // 2.55 that the value text gives it.
    EXPECT_FLOAT_EQ(l->width[3], 1.75f);
    EXPECT_FLOAT_EQ(l->height[3], 1.75f);
    float values = 0;
    for (int k = 0; k < 4; ++k) values += l->width[k];
    // The first line is the sum of its texts plus a space of 0.857 sign widths before and after
    // the sign, about 3.0 in all.
    EXPECT_FLOAT_EQ(static_cast<float>(l->W1), values + 2 * 0.857f * 1.75f);
}

TEST_F(Dim2Values, BlockSizeKeepsTwoMillimetresWhenTheLineDistanceIsZero)
{
    translator_options.units = 25.4;
    Cat_dim2_dimension d = distance(12.5);
    // Clears the parameters stored by distance(), so that the zero line distance is what the block
    // size reads.
    d.areas = {};
    Cat_dim2_text_params p;
    p.line_distance = 0;
    cat_dim2_put_text_params(d.areas, p);
    hold(d);
    double width = 0, height = 0;
    ASSERT_EQ(util_dim_text_block_size(address, &width, &height), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(width), 4 * 0.7285714f * 3.5f + 3 * 0.2f * 3.5f);
    // The smallest distance is 2 mm expressed in run units. With 25.4 mm to the unit it adds 2 /
    // 25.4, about 0.079, to the text height.
    EXPECT_FLOAT_EQ(static_cast<float>(height), 3.5f + static_cast<float>(2 / 25.4));
}

// ---- placement parameters -------------------------------------------------------------------------------

TEST_F(Dim2Values, PlacementParametersOfAPlainDistanceComeFromTheirPlaces)
{
    Cat_dim2_dimension d = distance(12.5);
    d.areas = {};
    // Word 2 is the colour. Of the reals below, 12 is the thickness, 7 the gap and 14 the line
    // distance for this layout. Everything else is zero, so a read from a wrong place would show
    // up as 0.
    d.areas.words[2] = 5;
    d.areas.reals4[12] = 0.35;
    d.areas.reals4[7] = 1.5;
    d.areas.reals4[14] = 2.25;
    hold(d);
    int colour = 0, texture = 0, position = 0;
    double thickness = 0;
    ASSERT_EQ(util_dim_text_attributes(address, &colour, &thickness, &texture), 0);
    EXPECT_EQ(colour, 5);
    EXPECT_FLOAT_EQ(static_cast<float>(thickness), 0.35f);
    EXPECT_EQ(texture, 1);
    // The offset starts at 9 so that the check for 0 proves it was written.
    float distance_ = 0, gap = 0, offset = 9;
    ASSERT_EQ(util_dim_text_distances(address, &distance_, &gap, &offset, &position), 0);
    EXPECT_FLOAT_EQ(gap, 1.5f);
    EXPECT_FLOAT_EQ(distance_, 2.25f);
    EXPECT_EQ(offset, 0);

    // A shown dual value puts the line distance at 1 whatever is stored.
    d.values.values.push_back({0.5, 0.01, 1, 3, 1, 0});
    hold(d);
    ASSERT_EQ(util_dim_text_distances(address, &distance_, &gap, &offset, &position), 0);
    EXPECT_EQ(distance_, 1.0f);
}

TEST_F(Dim2Values, PlacementRowsByKindStandardAndLayout)
{
    // Places worked out by hand from the layout of each annotation: the
    // texts' colour word X and thickness real Y; the gap real R and line
    // distance real L; the offset real O + j with its position code byte;
    // the orientation mode byte M (its reference 4 bytes on) and the stored
    // angle. distance -1 stands for 0 (not stored under ANSI), -2 for the 1
    // of a shown dual value; offset -1 for none (position left alone).
    struct Case {
        const char *what;
        int kind, sub_kind, standard;
        bool dual, leader, radius_form;
        int w1, components;
        // Byte positions and the codes put there, replacing the numbered filling. Rows without an
        // entry expect the filling itself as position code: 41 is 10 + 31, so that code came from
        // byte 31.
        std::vector<std::pair<int, int>> codes;   // bytes of the area set
        int X, Y, R, L, O, position, M;
        double angle;
    } cases[] = {
        {"angular", 3, 1, 1, false, false, false, 0, 1, {}, 2, 11, 7, 13, -1, -1, 14, 0.5},
        {"radius with the extra fields and the radius form", 4, 1, 1, false, false, true, 2, 1, {},
         5, 23, 20, 25, -1, -1, 15, 0.5},
        {"radius, ANSI", 4, 1, 2, false, false, false, 0, 1, {}, 2, 14, 9, -1, -1, -1, 10, 0.5},
        {"dual diameter on a cone", 5, 6, 1, true, false, false, 0, 1, {}, 5, 25, 15, -2, -1, -1, 23, 0.75},
        {"dual diameter with the extra fields, ANSI", 5, 1, 2, true, false, false, 2, 1, {},
         5, 23, 20, -2, -1, -1, 16, 0.5},
        {"chamfer of one component, ANSI: its code a byte early", 6, 0, 2, false, false, false, 0, 1, {{23, 2}},
         2, 14, 7, -1, 20, 2, 14, 0.5},
        {"chamfer of two components", 6, 0, 1, false, false, false, 0, 2, {}, 2, 14, 7, 16, 24, 41, 20, 0.5},
        {"dual distance with a leader, ANSI, two components", 1, 0, 2, true, true, false, 0, 2, {{42, 2}},
         5, 18, 7, -2, 26, 2, 13, 0.5},
        {"distance with a leader, two components", 1, 0, 1, false, true, false, 0, 2, {}, 3, 13, 7, 15, 23, 54, 14,
         0.5},
        {"length along a curve with a leader, one component", 2, 2, 1, false, true, false, 0, 1, {{46, 2}},
         3, 21, 15, 23, 28, 2, 16, 0.5},
    };
    for (const Case &c : cases) {
        Cat_dim2_dimension d = distance(12.5);
        d.def.kind = c.kind;
        d.def.sub_kind = c.sub_kind;
        d.def.standard = c.standard;
        if (c.dual) d.values.values.push_back({0.5, 0.01, 1, 3, 1, 0});
        d.lines.leader_code = c.leader ? 2 : 0;
        d.lines.leader_segments = c.components - 1;
        d.lines.radius_form = c.radius_form ? 1 : 0;
        d.lines.secondary = c.components;
        d.lines.chamfer_code = c.kind == 6 && c.components > 1 ? 2 : 0;
        // Fills the places with numbers that name them: word i holds 300 + i, real i holds 100 + i
        // and byte i holds 10 + i. In the first row the colour is therefore 302, the thickness
        // 111, the gap 107, the mode 24 and the reference 28, and a wrong result shows which place
        // was read.
        d.areas = cat_dim2_numbered_areas(c.w1);
        for (const auto &[at, code] : c.codes) d.areas.bytes[static_cast<size_t>(at)] = code;
        hold(d);
        // The position starts at -1, the value that rows without an offset expect, so those rows
        // fail if the call writes to it.
        int colour = 0, texture = 0, position = -1, mode = 0, reference = 0;
        double thickness = 0, angle = 0;
        float line = 0, gap = 0, offset = -1;
        ASSERT_EQ(util_dim_text_attributes(address, &colour, &thickness, &texture), 0) << c.what;
        EXPECT_EQ(colour, 300 + c.X) << c.what;
        EXPECT_FLOAT_EQ(static_cast<float>(thickness), 100.0f + static_cast<float>(c.Y)) << c.what;
        ASSERT_EQ(util_dim_text_distances(address, &line, &gap, &offset, &position), 0) << c.what;
        EXPECT_FLOAT_EQ(gap, 100.0f + static_cast<float>(c.R)) << c.what;
        EXPECT_FLOAT_EQ(line, c.L == -1 ? 0.0f : c.L == -2 ? 1.0f : 100.0f + static_cast<float>(c.L)) << c.what;
        EXPECT_FLOAT_EQ(offset, c.O < 0 ? 0.0f : 100.0f + static_cast<float>(c.O)) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
        ASSERT_EQ(util_dim_text_orient(address, &mode, &reference, &angle), 0) << c.what;
        EXPECT_EQ(mode, 10 + c.M) << c.what;
        EXPECT_EQ(reference, 10 + c.M + 4) << c.what;
        EXPECT_DOUBLE_EQ(angle, c.angle) << c.what;
    }
    // Texts with leader and unsupported kinds (read as kind 0) have no rows.
    for (int kind : {15, 8}) {
        Cat_dim2_dimension d = distance(12.5);
        d.def.kind = kind;
        d.areas = cat_dim2_numbered_areas(0);
        hold(d);
        int colour = 0, texture = 0, position = 0, mode = 0, reference = 0;
        double thickness = 0, angle = 0;
        float line = 0, gap = 0, offset = 0;
        EXPECT_EQ(util_dim_text_attributes(address, &colour, &thickness, &texture), -4) << kind;
        EXPECT_EQ(util_dim_text_distances(address, &line, &gap, &offset, &position), -4) << kind;
        EXPECT_EQ(util_dim_text_orient(address, &mode, &reference, &angle), -4) << kind;
    }
}

TEST_F(Dim2Values, DualLineAlignmentAndSeparatorLine)
{
    const struct {
        // The alignment code is stored at byte "at", the separator code follows it, and 2 asks for
        // a line. Code 1 gives alignment 3 and code 2 gives 2. Code 5 matches nothing, and then
        // the separator is ignored as well.
        int standard, at, code, separator;
        int want_flag, want_alignment;
    } cases[] = {
        {1, 11, 1, 2, 1, 3},   // aligned on the right, with a separator
        {1, 11, 1, 1, 0, 3},   // no separator
        {1, 11, 2, 0, 0, 2},
        {2, 4, 1, 2, 1, 3},    // ANSI: seven bytes earlier
        {1, 11, 5, 2, 0, 9},   // nothing found: the caller's alignment stays
    };
    for (const auto &c : cases) {
        Cat_dim2_dimension d = distance(12.5);
        d.def.standard = c.standard;
        // The dual value is needed here, because the alignment and the separator concern the two
        // lines it creates.
        d.values.values.push_back({0.5, 0.01, 1, 3, 1, 0});
        d.areas = {};
        d.areas.bytes[c.at] = c.code;
        d.areas.bytes[c.at + 1] = c.separator;
        d.areas.bytes[c.at + 2] = 3;
        d.areas.reals4[17] = 0.7;
        d.areas.words[4] = 6;
        hold(d);
        // The alignment is both input and output: 9 stands for the caller's own choice and must
        // survive when no stored code matches.
        int flag = -1, colour = -1, alignment = 9;
        double thickness = -1;
        ASSERT_EQ(util_dim_dual_layout(address, &flag, &thickness, &colour, &alignment), 0);
        EXPECT_EQ(flag, c.want_flag) << c.at << " " << c.code;
        EXPECT_EQ(alignment, c.want_alignment) << c.at << " " << c.code;
        EXPECT_FLOAT_EQ(static_cast<float>(thickness), c.want_flag ? 0.7f : 0.0f);
        EXPECT_EQ(colour, c.want_flag ? 6 : 0);
    }
}

// ---- layout ----------------------------------------------------------------------------------------------

struct Placed {
    int kind = 0, dual_line = 0, colour = 0;
    double x = 0, y = 0, width = 0, height = 0, angle = 0, thickness = 0;
    std::string chars;
};

// Lays out the texts one by one and copies the results. Any failure gives an empty vector, so
// callers must check the size before they index into it.
std::vector<Placed> layouts(int address)
{
    std::vector<Placed> out;
    int count = 0;
    if (util_dim_text_count(address, &count) != 0) return out;
    // Texts are numbered from 1, not from 0.
    for (int i = 1; i <= count; ++i) {
        Dim2_text_info info;
        Placed p;
        if (util_dim_build_text_layout(address, i, &info, &p.dual_line) != 0) return {};
        p.kind = info.kind;
        p.x = info.position[0], p.y = info.position[1];
        // The angle is the fifth entry of size and is in degrees, whereas util_dim_text_angle
        // returns radians.
        p.width = info.size[0], p.height = info.size[1], p.angle = info.size[4];
        p.thickness = info.thickness, p.colour = info.colour;
        p.chars.assign(info.characters, static_cast<size_t>(info.n));
        out.push_back(p);
    }
    return out;
}

TEST_F(Dim2Values, ValueTextStandsOverTheMiddleOfItsLineWhicheverWayTheLineRuns)
{
    const struct {
        const char *name;
        double x0, x1;
        int standard;
        // 2.75 is half the text height, 1.75, plus a distance of 1 from the line; positions refer
        // to the middle of the text. Under ANSI the text is centred on the line itself, so y is 0.
        double y;
    } cases[] = {
        {"left to right", 0, 20, 1, 2.75},
        {"right to left", 20, 0, 1, 2.75},
        {"ANSI: on the line", 0, 20, 2, 0},
    };
    for (const auto &c : cases) {
        Cat_dim2_dimension d = distance(12.5);
        d.def.standard = c.standard;
        d.lines.p1 = {c.x0, 0};
        d.lines.p2 = {c.x1, 0};
        d.areas = {};
        Cat_dim2_text_params p;
        // The standard is set here as well as in the definition, because ANSI annotations keep
        // their parameters in other places; the two must agree for the values to be found.
        p.standard = c.standard;
        cat_dim2_put_text_params(d.areas, p);
        hold(d);
        const std::vector<Placed> texts = layouts(address);
        ASSERT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[0].kind, 1);
        EXPECT_EQ(texts[0].chars, "12.5");
        EXPECT_NEAR(texts[0].x, 10, 1e-9) << c.name;
        EXPECT_NEAR(texts[0].y, c.y, 1e-6) << c.name;
        EXPECT_NEAR(texts[0].width, 12.3, 1e-5);
        EXPECT_NEAR(texts[0].height, 3.5, 1e-6);
        EXPECT_EQ(texts[0].angle, 0) << c.name;
        EXPECT_EQ(texts[0].dual_line, 0);
    }
}

TEST_F(Dim2Values, LineAndTextAnglesFollowTheCarryingLine)
{
    const struct {
        double x0, y0, x1, y1;
        int orientation, reference;
        // Expected angles in radians. A line running left or down is turned by half a turn so that
        // text on it can be read: from (10, 0) to the origin gives 0, not pi, and straight down
        // gives pi / 2. A direction of -45 degrees is reported as 7 * pi / 4, never as a negative
        // angle.
        double line, text;
        // 1 is a straight line and 2 an arc about the centre given next.
        int plot = 1;
        double cx = 0, cy = 0;
    } cases[] = {
        {10, 0, 0, 0, 1, 3, 0, 0},
        {0, 10, 0, 0, 1, 3, PI_V4 / 2, PI_V4 / 2},
        {0, 0, 1, -1, 1, 3, 7 * PI_V4 / 4, 7 * PI_V4 / 4},
        {0, 0, 1, -1, 2, 1, 7 * PI_V4 / 4, PI_V4 / 2},   // perpendicular to the screen
        {0, 0, 10, 0.00001, 1, 3, 0, 0},                 // within 0.0001 of 0
        // An arc about the origin: the tangent at the middle of the chord's
        // quarter turn from the start, (1, -1), where the chord runs along
        // (1, 1); the stored angle adds to it.
        {10, 0, 0, -10, 1, 3, 7 * PI_V4 / 4, 7 * PI_V4 / 4, 2},
        {10, 0, 0, -10, 5, 3, 7 * PI_V4 / 4, 7 * PI_V4 / 4 + 0.25, 2},
    };
    for (const auto &c : cases) {
        Cat_dim2_dimension d = distance(12.5);
        d.lines.p1 = {c.x0, c.y0};
        d.lines.p2 = {c.x1, c.y1};
        d.lines.plot = c.plot;
        d.lines.centre = {c.cx, c.cy};
        d.areas = {};
        Cat_dim2_text_params p;
        p.orientation = c.orientation;
        p.reference = c.reference;
        // Stored in all the rows, but added only under orientation 5, as the last row shows. The
        // others must ignore it.
        p.angle = 0.25;
        cat_dim2_put_text_params(d.areas, p);
        hold(d);
        double line = 0, text = 0;
        ASSERT_EQ(util_dim_text_angle(address, &line, &text), 0);
        EXPECT_NEAR(line, c.line, 1e-9) << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
        EXPECT_NEAR(text, c.text, 1e-9) << c.orientation;
    }
}

TEST_F(Dim2Values, TextPointingDownIsTurnedToReadUpwards)
{
    Cat_dim2_dimension d = distance(12.5);
    d.areas = {};
    Cat_dim2_text_params p;
    p.orientation = 5;
    p.reference = 1;
    // 270 degrees would make the text read downwards. The layout turns it by 180, which gives the
    // 90 degrees expected below.
    p.angle = 3 * PI_V4 / 2;
    cat_dim2_put_text_params(d.areas, p);
    hold(d);
    const std::vector<Placed> texts = layouts(address);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].angle, 90, 1e-6);
}

TEST_F(Dim2Values, FractionTolerancesStackOverAndUnderTheLine)
{
    // 12 1/2 +1/2 -1/4: whole part, numerator and denominator of each.
    Cat_dim2_dimension d = distance(12.5, 2, 2);
    // Quarters are needed for the lower tolerance, as halves cannot show 1/4. The value itself is
    // still reduced from 2/4 to 1/2.
    d.values.values[0].precision = 4;
    d.values.tolerances = {{1, 1, 0.5}, {1, 2, -0.25}};
    hold(d);
    const std::vector<Placed> texts = layouts(address);
    ASSERT_EQ(texts.size(), 9u);
    std::vector<int> kinds;
    for (const Placed &t : texts) kinds.push_back(t.kind);
    // Value, upper and lower tolerance follow each other, with three texts apiece. The tolerances
    // use base kinds 2 and 3, so their numerators are 402 and 403 and their denominators 502 and
    // 503.
    EXPECT_EQ(kinds, std::vector<int>({1, 401, 501, 2, 402, 502, 3, 403, 503}));
    const double base = texts[0].y, h = 0.7 * 3.5;
    // The upper tolerance has its denominator at 0.75 and its numerator at 2.0 tolerance heights
    // above the value, with the sign midway at 1.375. The lower one mirrors this below the value,
    // so there the numerator is the nearer of the two.
    EXPECT_NEAR(texts[3].y - base, 1.375 * h, 1e-5);
    EXPECT_NEAR(texts[4].y - base, 2.0 * h, 1e-5);
    EXPECT_NEAR(texts[5].y - base, 0.75 * h, 1e-5);
    EXPECT_NEAR(texts[6].y - base, -1.375 * h, 1e-5);
    EXPECT_NEAR(texts[7].y - base, -0.75 * h, 1e-5);
    EXPECT_NEAR(texts[8].y - base, -2.0 * h, 1e-5);
    // A numerator is centred over its denominator.
    EXPECT_NEAR(texts[4].x, texts[5].x, 1e-9);
    EXPECT_NEAR(texts[1].x, texts[2].x, 1e-9);
    // The tolerances start after the value.
    EXPECT_GT(texts[3].x, texts[2].x);
    // Neither tolerance has a whole part, yet the text for it remains and carries just the sign.
    EXPECT_EQ(texts[3].chars, "+");
    EXPECT_EQ(texts[6].chars, "-");
}

}  // namespace cat_dim2_values_tests
