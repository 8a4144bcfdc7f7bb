// Second-form annotations: the decoders on hand-built sub-records handed
// over in memory (the preloaded form), the parameter lookup, the
// classification, the text items, order and placement, the texts step, and
// whole annotations and chains read from builder models through the driver,
// damaged ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_drawings.h"
#include "runtime/options.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/catia4/read/cat_test_util.h"
#include "tests/support/cat_annotation_builder.h"
#include "tests/support/cat_dim2_builder.h"
#include "tests/support/cat_dim2_builder_values.h"
#include "tests/support/cat_dim2_fixture.h"

namespace cat_dim2_tests {

constexpr double PI = 3.141592653589793;

// The annotation is held in memory, as the drawing reader hands a draw
// symbol's members over.
using Dim2 = Dim2_held_fixture;

// Builds sub-record 160, the head; what the caller does not name keeps the defaults of
// Cat_dim2_def. The result is the bare head, so a test that needs values, geometry or an order
// must hold those sub-records next to it.
Cat_subrecord head_subrecord(int kind, int sub_kind, int standard = 1)
{
    Cat_dim2_def d;
    d.kind = kind;
    d.sub_kind = sub_kind;
    d.standard = standard;
    return cat_dim2_head(d, 0);
}

// Sub-record 164 with value records of the formats given (32-byte records)
// and m tolerance entries (value number, code).
Cat_subrecord values_subrecord(const std::vector<int> &formats, const std::vector<std::pair<int, int>> &tolerances = {},
                               int angle_code = 0)
{
    // Layout: 8 bytes of counts, 32 per value, 16 per tolerance entry and 8 spare at the end. Two
    // values without tolerances therefore take 8 + 64 + 8 = 80 bytes, and the first value ends at
    // byte 40.
    Cat_bytes b(8 + 32 * formats.size() + 16 * tolerances.size() + 8, 0);
    cat_put_be16(b, 2, static_cast<unsigned>(formats.size()));
    cat_put_be16(b, 4, static_cast<unsigned>(tolerances.size()));
    for (size_t i = 0; i < formats.size(); ++i) {
        const size_t at = 8 + 32 * i;
        // Value i is 10 x (i + 1), so the first reads as 10.0 and the second as 20.0, which shows
        // a mixed-up record at once.
        cat_put_real(b, at, 10.0 * static_cast<double>(i + 1), 0);
        cat_put_be16(b, at + 20, static_cast<unsigned>(formats[i]));
        cat_put_byte(b, at + 26, static_cast<unsigned>(angle_code));
    }
    for (size_t k = 0; k < tolerances.size(); ++k) {
        // The tolerance entries follow the last value record, so their start moves with the number
        // of values: with one value the first entry stands at byte 40, with two at byte 72. The
        // value number in an entry counts from 1.
        const size_t at = 8 + 32 * formats.size() + 16 * k;
        cat_put_be16(b, at + 2, static_cast<unsigned>(tolerances[k].first));
        cat_put_byte(b, at + 4, static_cast<unsigned>(tolerances[k].second));
        cat_put_real(b, at + 8, 0.5, 0);
    }
    return {164, b};
}

// Sub-record 163 of a chamfer: f dimension line components (word 34 low
// byte 2, word 2 low byte f), one extension line, s symbols.
Cat_subrecord chamfer_geometry(int f, int s)
{
    // Words are 16 bits, counted from 0 and high byte first: the low byte of word 2 is byte 5 and
    // the low byte of word 34 is byte 69. The extension line count at byte 48 is word 24, the
    // symbol count at byte 96 is word 48.
    Cat_bytes b(160, 0);
    cat_put_byte(b, 5, static_cast<unsigned>(f));
    cat_put_byte(b, 69, 2);
    cat_put_be16(b, 48, 1);
    cat_put_be16(b, 96, static_cast<unsigned>(s));
    return {163, b};
}

// Sub-record 166 that lists no text. Byte 10 must still hold 39: with 38 there util_dim_text_order
// gives -6, as TextOrderAndOverflow checks.
Cat_subrecord empty_order()
{
    Cat_bytes b(16, 0);
    cat_put_byte(b, 10, 39);
    return {166, b};
}

// ---- annotation head and conventions ------------------------------------------------------------------

TEST_F(Dim2, UnsupportedKindsAreWarnedAndReadAsKindZero)
{
    struct Case {
        int kind;
        const char *line;
    } cases[] = {
        {8, "Warning: Annotation type 8 -  not currently supported\n"},
        {11, "Warning: Annotation type 11 - GDT not currently supported\n"},
        {14, "Warning: Annotation type 14 - balloon not currently supported\n"},
    };
    // Straight into the progress file, whatever the warning switch says.
    gco_progress_globals.warnings = 0;
    for (const Case &c : cases) {
        hold({head_subrecord(c.kind, 3)});
        // Both start at -1, a value no case expects, so an answer that is never written cannot
        // pass. The kind is turned into 0 while the sub-kind 3 comes through unchanged.
        int kind = -1, sub_kind = -1;
        EXPECT_EQ(util_dim_type(address, &kind, &sub_kind), 0);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(sub_kind, 3);
        EXPECT_TRUE(contains(progress_text(), c.line)) << c.kind;
    }
    // Sub-record 161 alone leaves the annotation without its head 160. The call then gives -2 and
    // must not touch the caller's kind, which keeps the 5 it had.
    hold({{161, Cat_bytes(8, 0)}});
    int kind = 5, sub_kind = 5;
    EXPECT_EQ(util_dim_type(address, &kind, &sub_kind), -2);
    EXPECT_EQ(kind, 5);
}

// Walks pairs of kind and sub-kind through dim2_classify and checks the numbers written to the
// entity and the names returned. The sub-kind can change the type as well: 2/1 gives type 0 but
// 2/2 gives type 3, both with sub-type 4. A sub-kind without an entry, as 4/6, gives sub-type -1
// and the name "undefined".
TEST_F(Dim2, ClassificationTable)
{
    struct Case {
        int kind, sub_kind, dim_type, sub_type;
        const char *type_name, *sub_name;
    } cases[] = {
        {1, 7, 0, 5, "distance", ""},
        {2, 1, 0, 4, "length", "linear dimension line"},
        {2, 2, 3, 4, "length", "curvilinear dimension line"},
        {3, 1, 2, -1, "angular", "to a line"},
        {4, 2, 1, 11, "radius", "circular extension line on circle"},
        {4, 5, 1, 14, "radius", "on a curve"},
        {4, 6, 1, -1, "radius", "undefined"},
        {5, 6, 1, 8, "diameter", "on a cone"},
        {5, 3, 1, 9, "diameter", "on a circle seen edge on"},
        {9, 4, 9, -1, "simple text", ""},
        {15, 0, 9, -1, "text with leader", ""},
        {0, 0, 0, -1, "", ""},
    };
    // The type and sub-type lines looked for after the loop are debug output, so the level has to
    // be raised before the first classification.
    cat_debug_level = 10;
    for (const Case &c : cases) {
        Gco_dimension2 *d = create_dimension2(-1);
        const Dim2_classification names = dim2_classify(0, IDENT, c.kind, c.sub_kind, d);
        EXPECT_EQ(d->dim_type, c.dim_type) << c.kind << " " << c.sub_kind;
        EXPECT_EQ(d->sub_type, c.sub_type) << c.kind << " " << c.sub_kind;
        EXPECT_STREQ(names.type_name, c.type_name);
        EXPECT_STREQ(names.sub_name, c.sub_name);
        free_dimension2(&d);
    }
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Debug: dimension type is radius\n"
                               "             sub-type is circular extension line on circle\n"))
        << text;
}

// A chamfer's sub-type comes from the formats of its values and not from its sub-kind, which is 0
// throughout. Format 1 reads as a distance and 6 as an angle, and their order counts: {1, 6} gives
// sub-type 2, {6, 1} gives 3.
TEST_F(Dim2, ChamferSubTypeFromItsMeasureType)
{
    struct Case {
        std::vector<int> formats;
        int sub_type;
        const char *line;
    } cases[] = {
        {{1}, 0, "Debug: chamfer C1 distance\n"},
        {{1, 6}, 2, "Debug: chamfer 2x45 distance / angle\n"},
        {{6, 1}, 3, "Debug: chamfer 45x2 angle / distance\n"},
        {{1, 1}, 1, "Debug: chamfer 2x4 distance / distance\n"},
        {{1, 3}, 0, "Debug: chamfer C1 distance\n"},   // a dual pair is one value
    };
    cat_debug_level = 10;
    for (const Case &c : cases) {
        hold({head_subrecord(6, 0), values_subrecord(c.formats)});
        // The progress text grows over the whole loop, and the first and last case expect the same
        // C1 line. Only what was added after this point is searched, or the last case would pass
        // on the line of the first.
        const std::string before = progress_text();
        Gco_dimension2 *d = create_dimension2(-2);
        dim2_classify(0, IDENT, 6, 0, d);
        EXPECT_EQ(d->dim_type, 6);
        EXPECT_EQ(d->sub_type, c.sub_type) << c.formats.size();
        EXPECT_TRUE(contains(progress_text().substr(before.size()), c.line)) << c.line;
        free_dimension2(&d);
    }
    // Without sub-record 164 the lookup fails: sub_type 0, read on.
    hold({head_subrecord(6, 0)});
    // A new entity is needed here, as one from the loop would already carry a sub-type. The 0 is
    // the same number a plain C1 chamfer gets, so it does not tell a failed lookup from a real C1.
    Gco_dimension2 *d = create_dimension2(-2);
    dim2_classify(0, IDENT, 6, 0, d);
    EXPECT_EQ(d->sub_type, 0);
    free_dimension2(&d);
}

// ---- parameters -----------------------------------------------------------------------------------------

TEST_F(Dim2, ParameterAnswers)
{
    // Asks for one parameter by its name, padded with blanks to eight characters. The array that
    // comes back belongs to the caller and goes to std::free; a failed lookup returns null and
    // leaves the reason in status.
    auto ask = [&](const char *name, int size, int count, int *status) {
        int result = 0;
        return util_dim_yrepn(0, IDENT, name, size, count, "test", &result, status);
    };
    // Standard 4 in the head is what makes UNMSTD answer "JIS" and SPTACT answer 5. With standard
    // 2 SPTACT gives 3, as the next test shows.
    hold({head_subrecord(1, 0, 4), cat_dim2_values(), empty_order()});
    int status = 0;
    unsigned char *a = ask("UPACLN  ", DIM2_PARAM_REAL, 1, &status);
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(dim2_param_real(a, 0), 1.4);
    std::free(a);
    a = ask("UNMSTD  ", DIM2_PARAM_TEXT8, 1, &status);
    ASSERT_TRUE(a);
    EXPECT_STREQ(reinterpret_cast<char *>(a), "JIS");
    std::free(a);
    a = ask("SPTACT  ", DIM2_PARAM_INT, 1, &status);
    ASSERT_TRUE(a);
    EXPECT_EQ(dim2_param_int(a, 0), 5);
    std::free(a);
    // The same name answered a moment ago with a count of 1. A count of 0 is refused with null and
    // the failed status, so null here does not mean an unknown parameter.
    EXPECT_EQ(ask("SPTACT  ", DIM2_PARAM_INT, 0, &status), nullptr);
    EXPECT_EQ(status, DIM2_STATUS_FAILED);

    cat_debug_level = 20;
    EXPECT_EQ(ask("USYPOS  ", DIM2_PARAM_INT, 1, &status), nullptr);
    int result = 0;
    // The warning prints the name with its two padding blanks, hence three blanks before the word
    // "parameter" in the expected line. It also names the purpose passed in, which is why the call
    // is repeated with "symbol reversal".
    EXPECT_EQ(util_dim_yrepn(0, IDENT, "USYPOS  ", DIM2_PARAM_INT, 1, "symbol reversal", &result, &status), nullptr);
    EXPECT_TRUE(contains(progress_text(), "Warning: 1994 getting USYPOS   parameter for symbol reversal\n"));
}

TEST_F(Dim2, StandardOverrideFromTheEnvironment)
{
    // The head says standard 1, and the last two lines of the test find that 1 again once the
    // variable is gone. The override is thus looked up at the time of the call and not kept from
    // an earlier one.
    hold({head_subrecord(1, 0, 1), cat_dim2_values(), empty_order()});
    int standard = -1, masks = -1, value = 0;
    {
        Scoped_cat_env env("KS_CATIA4_DIM_STD", "2");
        EXPECT_TRUE(dim2_lookup_int(0, IDENT, "SPTACT  ", "justification", &value));
        EXPECT_EQ(value, 3);
        EXPECT_EQ(util_dim_mask_count(address, &masks), 0);
        EXPECT_EQ(masks, 1);
    }
    {
        // A setting that is no number does not fall back to the standard in the head: it reads as
        // 0, whose name is UNKNOWN, and the call still succeeds.
        Scoped_cat_env env("KS_CATIA4_DIM_STD", "abc");
        EXPECT_EQ(util_dim_standard(address, &standard), 0);
        EXPECT_EQ(standard, 0);
        EXPECT_STREQ(dim2_standard_name(standard), "UNKNOWN");
    }
    EXPECT_EQ(util_dim_standard(address, &standard), 0);
    EXPECT_EQ(standard, 1);
}

TEST_F(Dim2, ChamferLineComponentsParameter)
{
    // Two line components, one extension line and one symbol make a layout the lookup accepts. The
    // second hold differs just in having two symbols, so its null answer comes from the symbol
    // count alone.
    hold({head_subrecord(6, 0), chamfer_geometry(2, 1), values_subrecord({1, 1})});
    int result = 0, status = 0;
    unsigned char *a = util_dim_yrepn(0, IDENT, "SMESRE  ", DIM2_PARAM_INT, 8, "chanfer type", &result, &status);
    ASSERT_TRUE(a) << status;
    // Eight integers are asked for, and all eight are checked: the second is 2 and the others must
    // be 0, not left unset.
    const int expected[8] = {0, 2, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dim2_param_int(a, i), expected[i]) << i;
    std::free(a);
    // Two symbols with two components is no chamfer layout.
    hold({head_subrecord(6, 0), chamfer_geometry(2, 2), values_subrecord({1, 1})});
    EXPECT_EQ(util_dim_yrepn(0, IDENT, "SMESRE  ", DIM2_PARAM_INT, 8, "chanfer type", &result, &status), nullptr);
}

// ---- values and description items -------------------------------------------------------------------------

TEST_F(Dim2, ValuesAndTolerances)
{
    Dim2_values v;
    // Three values with three entries on value 1 give -5; one value with a single entry of code 1
    // gives -6. The accepted set further down has two values and two entries on value 1, with
    // codes 1 and 8.
    hold({head_subrecord(1, 0), values_subrecord({1, 1, 1}, {{1, 1}, {1, 2}, {1, 7}})});
    EXPECT_EQ(util_dim_values(address, &v), -5);
    hold({head_subrecord(1, 0), values_subrecord({1}, {{1, 1}})});
    EXPECT_EQ(util_dim_values(address, &v), -6);
    // Stored format 8 comes back as 7, yet its separator is 1, while a stored 7 gives separator 2.
    // The separator must therefore be chosen before the format is replaced, or the two could not
    // be told apart.
    hold({head_subrecord(3, 0), values_subrecord({8}, {}, 2)});
    v = Dim2_values{};
    EXPECT_EQ(util_dim_values(address, &v), 0);
    EXPECT_EQ(v.format[0], 7);
    EXPECT_EQ(v.separator_first, 1);   // the separator goes by the stored format
    EXPECT_DOUBLE_EQ(v.value[0], 10.0);
    hold({head_subrecord(3, 0), values_subrecord({7})});
    EXPECT_EQ(util_dim_values(address, &v), 0);
    EXPECT_EQ(v.separator_first, 2);
    hold({head_subrecord(1, 0), values_subrecord({1, 1}, {{1, 1}, {1, 8}})});
    // Cleared first, so that a 0.5 found below was written by this call. Codes 1 and 8 on the same
    // value fill its first and second tolerance.
    v = Dim2_values{};
    EXPECT_EQ(util_dim_values(address, &v), 0);
    EXPECT_DOUBLE_EQ(v.tolerance_1[0], 0.5);
    EXPECT_DOUBLE_EQ(v.tolerance_2[0], 0.5);
    // Counts beyond the sub-record read as a missing sub-record.
    Cat_subrecord cut = values_subrecord({1, 1});
    // 40 bytes hold the 8 bytes of counts and one value record of 32, while the count still says
    // two. The reader must compare count and size before it takes the second record.
    cut.data.resize(40);
    hold({head_subrecord(1, 0), cut});
    EXPECT_EQ(util_dim_values(address, &v), -2);
}

TEST_F(Dim2, DescriptionGroupsAndScanCache)
{
    // 0x0025 has bits 0, 2 and 5 set. Bits 0 and 2 make the low group 5, and bit 5 is the lowest
    // of the high group, which makes that 1. The counts 2 and 1 agree with the number of bits set
    // in the groups.
    const Dim2_desc_groups g = dim2_desc_groups(0x0025, 0);
    EXPECT_EQ(g.L, 5);
    EXPECT_EQ(g.H, 1);
    EXPECT_EQ(g.cL, 2);
    EXPECT_EQ(g.cH, 1);
    EXPECT_EQ(g.eL, 2);
    EXPECT_EQ(g.eH, 2);
    EXPECT_EQ(g.mL, 0);
    EXPECT_EQ(g.mH, 0);

    Cat_dim2_def scored;
    scored.score_code = 1;
    hold(scored);
    int score = 0, position = 0, frame = 0, frame_kind = 0;
    EXPECT_EQ(util_dim_desc_scan(address, 9, 0, 0, &score, &position, &frame, &frame_kind), 0);
    EXPECT_EQ(score, 1);
    EXPECT_EQ(position, 3);
    // The same address answers from the last scan until the cache is emptied.
    Cat_dim2_def plain;
    // The fixture's own buffer is refilled with an annotation without a score code and handed over
    // under the same element and ident. The length is given in units of 8 bytes.
    bytes = cat_dim2_preloaded(plain, 0);
    set_preloaded_elem(98, IDENT, static_cast<int>(bytes.size() / 8), bytes.data());
    // Even with other arguments (5 and 1 in place of 0 and 0) the old score comes back, so the
    // kept scan is matched by address. Whoever puts new data at a known address must call
    // reset_dim_desc_scan first.
    EXPECT_EQ(util_dim_desc_scan(address, 9, 5, 1, &score, &position, &frame, &frame_kind), 0);
    EXPECT_EQ(score, 1);
    reset_dim_desc_scan();
    EXPECT_EQ(util_dim_desc_scan(address, 9, 0, 0, &score, &position, &frame, &frame_kind), 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(position, 0);
}

TEST_F(Dim2, RunResetForgetsTheLastScan)
{
    // A scan kept from the last run must not answer for the element that
    // holds the same address in the next one.
    Cat_dim2_def scored;
    scored.score_code = 1;
    hold(scored);
    int score = 0, position = 0, frame = 0, frame_kind = 0;
    // Asserted and not just expected: unless this scan has filled the cache with score 1, the
    // zeros at the end prove nothing about the reset.
    ASSERT_EQ(util_dim_desc_scan(address, 9, 0, 0, &score, &position, &frame, &frame_kind), 0);
    ASSERT_EQ(score, 1);
    reset_dim2_run_state();
    Cat_dim2_def plain;
    bytes = cat_dim2_preloaded(plain, 0);
    set_preloaded_elem(98, IDENT, static_cast<int>(bytes.size() / 8), bytes.data());
    EXPECT_EQ(util_dim_desc_scan(address, 9, 0, 0, &score, &position, &frame, &frame_kind), 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(position, 0);
}

// ---- text items and order ---------------------------------------------------------------------------------

TEST_F(Dim2, TextItemDetailsAndStrings)
{
    Cat_dim2_def d;
    // The scale multiplies the stored text height: 2.5 x 2 gives the height 5 checked below.
    d.text_scale = 2;
    d.texts = {{"ABCD", 1, 2.5}, {"LONGER", 2, 2.5, 1, 9, 3}, {"XY", 3}};
    hold(d);
    Dim2_entry_details e;
    ASSERT_EQ(util_dim_text_entry_details(address, 0, 1, &e), 0);
    EXPECT_DOUBLE_EQ(e.height, 5);
    EXPECT_NEAR(e.length, 17.571428, 1e-6);
    EXPECT_STREQ(e.font_name, "CHR_DSUS");
    EXPECT_EQ(e.anchor, 1);
    EXPECT_EQ(e.line_just, 2);
    EXPECT_NEAR(e.widths[0], 0.25, 1e-7);
    int n = 0, lines = 0;
    char chars[DIM2_TEXT_MAX];
    // The second item's layout flag differs: 8 more bytes stand before the
    // third, which must still be found.
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(util_dim_text_entry_string(address, 0, k, &n, chars), 0) << k;
        // The length must be taken from n: a text cut to DIM2_TEXT_MAX fills the whole buffer and
        // leaves no room for an end mark.
        EXPECT_EQ(std::string(chars, static_cast<size_t>(n)), d.texts[static_cast<size_t>(k - 1)].chars);
    }
    // Items count from 1, so with three texts number 4 is the first beyond the end. The codes keep
    // the failures apart: -5 for a missing item, -4 for the argument 11, and -6 from the details
    // call for the argument 1.
    EXPECT_EQ(util_dim_text_entry_string(address, 0, 4, &n, chars), -5);
    EXPECT_EQ(util_dim_text_entry_string(address, 11, 1, &n, chars), -4);
    EXPECT_EQ(util_dim_text_entry_details(address, 1, 1, &e), -6);
    EXPECT_EQ(util_dim_simple_line_count(address, &lines), 0);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(util_dim_note_text_count(address, &n), 0);
    EXPECT_EQ(n, 3);

    // A text longer than the buffers is cut to them.
    d.texts = {{std::string(200, 'Q')}};
    hold(d);
    ASSERT_EQ(util_dim_text_entry_string(address, 0, 1, &n, chars), 0);
    EXPECT_EQ(n, DIM2_TEXT_MAX);
}

TEST_F(Dim2, TextOrderAndOverflow)
{
    Cat_dim2_def d;
    d.texts = {{"AAAA", 1}, {"BBBBBB", 2}};
    hold(d);
    // The three arrays run in parallel: the line number counted from 1, the number of characters,
    // and the item index counted from 0. The caller provides them and passes their size.
    int lines[2], counts[2], indices[2];
    ASSERT_EQ(util_dim_text_order(address, 2, lines, counts, indices), 0);
    EXPECT_EQ(lines[0], 1);
    EXPECT_EQ(lines[1], 2);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 6);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);

    Cat_dim2_def four;
    four.texts = {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}};
    d.texts = {{"A", 1}, {"B", 2}, {"C", 3}};
    // The order of a four-text annotation is put over three text items, so it lists one text more
    // than there are. The note count goes by the items and stays 3, which is the size of the
    // caller's arrays.
    d.replace = {cat_dim2_order(four)};
    hold(d);
    int m = 0;
    ASSERT_EQ(util_dim_note_text_count(address, &m), 0);
    EXPECT_EQ(m, 3);
    int l3[3], c3[3], i3[3];
    // The entry too many is dropped with one message and the call still succeeds. The first three
    // entries must be intact, and nothing may be written behind the end of the arrays.
    EXPECT_EQ(util_dim_text_order(address, 3, l3, c3, i3), 0);
    EXPECT_EQ(l3[2], 3);
    EXPECT_EQ(count_of(progress_text(), "Text overflow for Catia Entity - Space allocated 3 Index 3\n"), 1);

    Cat_subrecord wrong = cat_dim2_order(d);
    wrong.data[10] = 38;
    d.replace = {wrong};
    hold(d);
    EXPECT_EQ(util_dim_text_order(address, 3, l3, c3, i3), -6);
}

TEST_F(Dim2, NotePositions)
{
    // Expected offsets, with a line pitch of 1.4 x 5 = 7. In the centred rows y is (lines - line -
    // 0.5 - lines / 2) x 7: for two lines that is -0.5 x 7 = -3.5 and -1.5 x 7 = -10.5. A single
    // text of 20 by 5 moves by half its size instead, giving (10, -2.5) or (-10, 2.5).
    struct Case {
        int T, g, h;
        double L, H;
        std::vector<int> lines, counts;
        int i;
        bool validate;
        double x, y;
    } cases[] = {
        {1, 1, 2, 20, 5, {}, {}, 1, false, 10, -2.5},
        {1, 5, 2, 20, 5, {}, {}, 1, false, 0, 0},
        {1, 9, 2, 20, 5, {}, {}, 1, false, -10, 2.5},
        {1, 1, 2, 20, 5, {}, {}, 1, true, 0, 0},
        {1, 0, 2, 20, 5, {}, {}, 1, false, 0, 0},
        {2, 5, 2, 4 * 5 * 0.9285714, 5, {1, 2}, {4, 6}, 1, false, 0, -3.5},
        {2, 5, 2, 6 * 5 * 0.9285714, 5, {1, 2}, {4, 6}, 2, false, 0, -10.5},
        // Left justified on one line: the second text starts after the first;
        // one line stands a whole line pitch (1.4 H) below the anchor.
        {2, 0, 1, 5, 5, {1, 1}, {3, 5}, 2, false, 5, -7},
        // An empty text has no pitch (no division by zero).
        {2, 0, 2, 0, 5, {1, 1}, {0, 5}, 1, false, 0, -7},
        {2, 5, 2, 4 * 5 * 0.9285714, 5, {1, 1}, {4, 4}, 1, false, -2 * 5 * 0.9285714, -7},
        // Three lines: (3 - 2 - 0.5 - 1.5) x 1.4 H for the middle one.
        {3, 5, 2, 5, 5, {1, 2, 3}, {1, 1, 1}, 2, false, 0, -7},
    };
    for (const Case &c : cases) {
        // Set anew for each row, since the option is global. The fourth row repeats the first with
        // validate on, and its offset (10, -2.5) becomes (0, 0).
        translator_options.validate = c.validate ? 1 : 0;
        std::vector<int> indices;
        // Rows with an order list their texts in item order, so index k simply stands for text k +
        // 1. Rows with one text have empty lists.
        for (size_t k = 0; k < c.lines.size(); ++k) indices.push_back(static_cast<int>(k));
        Dim2_note_place place{0, 0, 0, c.L, c.H, c.g, c.h, c.T, c.lines.data(), c.counts.data(), indices.data(), c.i};
        // Started at 99 so that an expected 0 must really have been written.
        double x = 99, y = 99;
        dim2_note_position(place, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-5) << c.T << " " << c.g << " " << c.i;
        EXPECT_NEAR(y, c.y, 1e-5) << c.T << " " << c.g << " " << c.i;
    }
    // A text the order does not list has no place: it stays at (0, 0),
    // whatever the anchor point.
    translator_options.validate = 0;
    {
        // The -1 marks the second text as not listed, and that is the text asked for.
        const int lines[2] = {1, 2}, counts[2] = {4, 6}, indices[2] = {0, -1};
        const struct {
            int T;
        } unlisted[] = {{2}, {0}};
        for (const auto &u : unlisted) {
            Dim2_note_place place{10, 20, 0, 20, 5, 5, 2, u.T, lines, counts, indices, 2};
            double x = 99, y = 99;
            dim2_note_position(place, &x, &y);
            // The anchor at (10, 20) is not added either: the result is exactly 0, not the anchor
            // with a zero offset.
            EXPECT_EQ(x, 0) << u.T;
            EXPECT_EQ(y, 0) << u.T;
        }
    }
    // Turned by 90 degrees, the offsets turn with the text.
    Dim2_note_place place{1, 2, PI / 2, 20, 5, 1, 2, 1, nullptr, nullptr, nullptr, 1};
    double x = 0, y = 0;
    dim2_note_position(place, &x, &y);
    EXPECT_NEAR(x, 1 + 2.5, 1e-9);
    EXPECT_NEAR(y, 2 + 10, 1e-9);
}

// ---- the texts step --------------------------------------------------------------------------------------

TEST_F(Dim2, BlockJustificationAndWritingRule)
{
    Cat_dim2_def d;
    d.anchor_code = 3;
    d.writing_rule = 2;
    hold(d);
    // With validate on, the block comes out left and bottom justified although the anchor code is
    // 3. This goes with dim2_note_position, which leaves out its anchor offset under the same
    // option.
    translator_options.validate = 1;
    struct Case {
        // Text that would stand upside down is turned by half a circle: 135 becomes 315 and 270
        // becomes 90, while 90 and 300 stay. 180 becomes 360 and not 0, so the angle is not
        // brought back below a full turn.
        double angle, degrees;
    } cases[] = {{135, 315}, {90, 90}, {180, 360}, {270, 90}, {300, 300}};
    for (const Case &c : cases) {
        Gco_char_block2 *b = create_gco_char_block2(0);
        b->text_type = 0;
        const double size[5] = {10, 5, 0, 0.2, c.angle};
        const int flags[5] = {1, 1, 1, 1, 1};
        int h = 0, v = 0;
        util_dim_text_justification(0, IDENT, b, size, flags, &h, &v);
        EXPECT_EQ(b->params.justification, 'l');
        EXPECT_EQ(b->params.vjustification, 'b');
        EXPECT_EQ(b->params.horiz_just, 'l');
        EXPECT_EQ(b->params.mirror, 'n');
        EXPECT_NEAR(b->params.base_angle, c.degrees * PI / 180, 1e-12) << c.angle;
        EXPECT_NEAR(b->orient[1][0], std::sin(c.degrees * PI / 180), 1e-12);
        free_gco_char_block2(&b);
    }
    // Plain arithmetic that calls no reader code: it records 315 degrees in radians, the base
    // angle of the first case.
    EXPECT_NEAR(315 * PI / 180, 5.497787, 1e-6);
}

TEST_F(Dim2, AnchorCodesOfTheLatestNewBlockReachTheDebugLines)
{
    // A distance with its value and a text above, read twice into one
    // dimension2 as two chain members are. The second time the text finds
    // its main block (above) and makes a new dual one (dual above), whose
    // anchor codes (centre, centre without validate) its debug lines give.
    Cat_dim2_dimension dim = cat_dim2_valued_distance();
    dim.def.texts = {{"UP", 1, 1, 1, 2, 0}};
    hold(cat_dim2_dimension_def(dim, 0));
    int ntexts = 0;
    ASSERT_EQ(util_dim_text_count(address, &ntexts), 0);
    // At least the value and the text above it must be counted, or the search for UP below has
    // nothing to find.
    ASSERT_GE(ntexts, 2);
    cat_debug_level = 10;
    Gco_dimension2 *d = create_dimension2(-2);
    for (int member = 0; member < 2; ++member) {
        SCOPED_TRACE(member);
        const size_t from = progress_text().size();
        // Both passes write to the same entity. The second must look up the blocks left by the
        // first, which is the state this test is about.
        dr_cat_dim_texts_v4(0, IDENT, ntexts, 0, d, nullptr, 0x00FF00);
        const std::string text = progress_text().substr(from);
        const size_t up = text.find("Debug: text string is: UP\n");
        ASSERT_NE(up, std::string::npos) << text;
        // The search starts at the line of UP, so the justification lines of a text printed before
        // it are not taken by mistake.
        const size_t h = text.find("Debug: horizontal just ", up), v = text.find("Debug: vertical just ", up);
        ASSERT_NE(h, std::string::npos) << text;
        ASSERT_NE(v, std::string::npos) << text;
        EXPECT_EQ(text.substr(h, text.find('\n', h) - h), "Debug: horizontal just centre");
        EXPECT_EQ(text.substr(v, text.find('\n', v) - v), "Debug: vertical just   centre");
    }
    free_dimension2(&d);
}

// A model of annotations read through the annotation pass; the dimension2
// entities it appended.
class Dim2Model : public Dim2 {
protected:
    int read_dim2(const Cat_model_image &m)
    {
        // Drops the entities and reader state of the read before, so a test can read several
        // models in turn. Pointers obtained from dims() are dead after the next call. The draft
        // mask is set after init_masks, which would otherwise overwrite it.
        free_block();
        reset_cat_read_state();
        init_masks("");
        entmask[MASK_DRAFT] = 2;
        return read_model(write_model("dim2.model", m));
    }
    std::vector<const Gco_dimension2 *> dims() const
    {
        // Entity type 37 is what makes the cast below valid. Records without a header are passed
        // over, and the entities found still belong to the block, so tests must not free them.
        std::vector<const Gco_dimension2 *> found;
        for (int id = 0; id < block.num_ents; ++id)
            if (block.gco_data[id].header && block.gco_data[id].header->entity_type == 37)
                found.push_back(static_cast<const Gco_dimension2 *>(block.gco_data[id].entity));
        return found;
    }
    int he_id_of(const Gco_dimension2 *d) const
    {
        // Finds the record by the address of the entity, so it works only for an entity of the
        // block as it is now; for others it gives -1.
        for (int id = 0; id < block.num_ents; ++id)
            if (block.gco_data[id].entity == d) return block.gco_data[id].he_id;
        return -1;
    }
};

std::vector<int> codes_of(const Gco_dim2_subtext *s)
{
    // Reads exactly nchars codes. A 0 among them is a character without a glyph and not the end,
    // as the font map test shows.
    return std::vector<int>(s->string->gco_chars, s->string->gco_chars + s->string->nchars);
}

TEST_F(Dim2Model, SimpleTextOfTwoLines)
{
    Cat_dim2_def d;
    // Two lines of one annotation become one block with two sub-texts, not two blocks. The line
    // numbers on the sub-texts count from 1.
    d.texts = {{"FIRST", 1}, {"SECOND", 2}};
    ASSERT_EQ(read_dim2(cat_dim2_model(0, {d})), 0);
    const auto found = dims();
    ASSERT_EQ(found.size(), 1u) << progress_text();
    const Gco_dimension2 *dim = found[0];
    EXPECT_EQ(dim->dim_type, 9);
    EXPECT_EQ(dim->sub_type, -1);
    EXPECT_EQ(dim->appearance, nullptr);   // subtype 1: no appearance
    ASSERT_EQ(dim->ntext, 1);
    const Gco_char_block2 *b = dim->text[0];
    EXPECT_EQ(b->text_type, 0);
    EXPECT_EQ(b->nlines, 2);
    ASSERT_EQ(b->nstxt, 2);
    EXPECT_EQ(b->stxt[0]->nline, 1);
    // The score record is there even without a score; its type -1 says so. Code that reads it must
    // test the type and not the pointer.
    ASSERT_TRUE(b->stxt[0]->score);
    EXPECT_EQ(b->stxt[0]->score->type, -1);
    EXPECT_DOUBLE_EQ(b->stxt[0]->score->dist, 1.0);
    EXPECT_EQ(b->stxt[1]->nline, 2);
    EXPECT_EQ(codes_of(b->stxt[1]), (std::vector<int>{'S', 'E', 'C', 'O', 'N', 'D'}));
    EXPECT_STREQ(b->stxt[0]->params.font_name, "DSUS");
    EXPECT_DOUBLE_EQ(b->stxt[0]->params.line_spacing, 1.4);
    EXPECT_EQ(b->params.justification, 'c');
    EXPECT_EQ(b->orientation_relative_to, 1);
    EXPECT_EQ(b->text_orientation, 1);
    EXPECT_TRUE(contains(progress_text(), "Warning: reading no. sub texts on line 1994\n")) << progress_text();
}

TEST_F(Dim2Model, SubTextBytesGoThroughTheFontMap)
{
    // DSUS maps '~' to 142 and has no glyph for '^'.
    Cat_dim2_def d;
    d.texts = {{"A^~", 1}};
    ASSERT_EQ(read_dim2(cat_dim2_model(0, {d})), 0);
    const auto found = dims();
    ASSERT_EQ(found.size(), 1u) << progress_text();
    ASSERT_EQ(found[0]->ntext, 1);
    const Gco_char_block2 *b = found[0]->text[0];
    ASSERT_GE(b->nstxt, 1);
    EXPECT_STREQ(b->stxt[0]->params.font_name, "DSUS");
    // The character without a glyph keeps its place as 0, so the count stays 3 and the characters
    // after it do not move up.
    EXPECT_EQ(codes_of(b->stxt[0]), (std::vector<int>{'A', 0, 142}));
}

TEST_F(Dim2Model, TextsInBothPartKindsAndPreloaded)
{
    for (int mvs : {0, 1}) {
        Cat_dim2_def d;
        d.anchor[0] = 1;
        d.anchor[1] = 2;
        // Kinds 9 and 15 both classify as type 9, so the two passes must give the same text at the
        // same place, whichever part kind the model has.
        d.kind = mvs ? 15 : 9;
        d.leaders = {{2, false}, {1, true}};
        ASSERT_EQ(read_dim2(cat_dim2_model(mvs, {d})), 0);
        const auto found = dims();
        ASSERT_EQ(found.size(), 1u) << mvs;
        const Gco_dim2_subtext *s = found[0]->text[0]->stxt[0];
        EXPECT_EQ(codes_of(s), (std::vector<int>{65, 66, 67, 68})) << mvs;
        // The offset is half the text: 17.571428 / 2 = 8.7857 to the right and 5 / 2 = 2.5 down
        // from the anchor (1, 2).
        EXPECT_NEAR(s->origin.x, 1 + 8.7857, 1e-4);
        EXPECT_NEAR(s->origin.y, 2 - 2.5, 1e-9);
        EXPECT_NEAR(s->params.height, 5, 1e-9);
        EXPECT_EQ(found[0]->text[0]->text_type, 0);
    }
}

TEST_F(Dim2Model, PointAssociativeBlocksTakeTheirFirstOrigin)
{
    translator_options.pt_assoc = 1;
    Cat_dim2_def d;
    d.anchor[0] = 10;
    d.anchor[1] = 20;
    // Anchor code 5 gives a single text no offset, so its origin is the anchor itself and the
    // block's origin can be compared with 10 and 20 directly.
    d.anchor_code = 5;
    ASSERT_EQ(read_dim2(cat_dim2_model(0, {d})), 0);
    ASSERT_EQ(dims().size(), 1u);
    const Gco_char_block2 *b = dims()[0]->text[0];
    EXPECT_DOUBLE_EQ(b->origin.x, 10);
    EXPECT_DOUBLE_EQ(b->origin.y, 20);
    EXPECT_DOUBLE_EQ(b->origin.z, 0);
}

TEST_F(Dim2Model, PreloadedAnnotationGivesTheSameEntity)
{
    Cat_dim2_def d;
    // Two texts share the first line and one stands on the second, so the comparison covers both
    // the shift along a line and the step between lines.
    d.texts = {{"ONE", 1}, {"TWO", 1}, {"THREE", 2}};
    const Cat_model_image m = cat_dim2_model(0, {d});
    ASSERT_EQ(read_dim2(m), 0);
    ASSERT_EQ(dims().size(), 1u);
    const Gco_dimension2 *from_file = dims()[0];
    // The same annotation handed over in memory, under the ident of another
    // element of the model (a draw symbol holds its members so).
    const Cat_bytes held = cat_dim2_preloaded(d, 0);
    Open_model_file open("dim2_preloaded", m);
    ASSERT_EQ(open.select(1), 0);
    int view = -1;
    for (int id = 0; id < block.num_ents; ++id)
        if (block.gco_data[id].entity == from_file) view = from_file->picture_number;
    const int element = he_id_of(from_file);
    // The held bytes must live until the call below is done, and the element is cleared right
    // after it, so that nothing read later is answered from this buffer.
    set_preloaded_elem(98, 1, static_cast<int>(held.size() / 8), held.data());
    // A flat copy of the block's records with one free slot at the end for the new entity. The
    // copied pointers still belong to the block; just the record in the last slot is freed at the
    // end of the test.
    std::vector<Gco_data> records(static_cast<size_t>(block.num_ents + 1));
    for (int id = 0; id < block.num_ents; ++id) records[static_cast<size_t>(id)] = block.gco_data[id];
    int count = block.num_ents;
    ASSERT_EQ(dr_cat_dim_v4(1, element, 1, 0, 'n', view, 0, &count, records.data()), 0);
    clear_preloaded_elem();
    ASSERT_EQ(count, block.num_ents + 1);
    Gco_dimension2 *held_dim = static_cast<Gco_dimension2 *>(records.back().entity);
    ASSERT_EQ(held_dim->ntext, from_file->ntext);
    const Gco_char_block2 *a = from_file->text[0], *b = held_dim->text[0];
    ASSERT_EQ(a->nstxt, b->nstxt);
    for (int k = 0; k < a->nstxt; ++k) {
        EXPECT_EQ(codes_of(a->stxt[k]), codes_of(b->stxt[k]));
        EXPECT_EQ(a->stxt[k]->nline, b->stxt[k]->nline);
        EXPECT_DOUBLE_EQ(a->stxt[k]->origin.x, b->stxt[k]->origin.x);
        EXPECT_DOUBLE_EQ(a->stxt[k]->origin.y, b->stxt[k]->origin.y);
    }
    free_entity_header(&records.back().header);
    free_dimension2(&held_dim);
}

TEST_F(Dim2Model, ChainedAnnotations)
{
    Cat_dim2_def one, two, three;
    one.texts = {{"ONE"}};
    two.texts = {{"TWO"}};
    three.texts = {{"THREE"}};
    // The members lie at x = 0, 10 and 20, so the order of the sub-texts can be checked by their
    // origins.
    one.anchor[0] = 0, two.anchor[0] = 10, three.anchor[0] = 20;
    ASSERT_EQ(read_dim2(cat_dim2_model(0, {}, {{one, two, three}})), 0);
    const auto found = dims();
    ASSERT_EQ(found.size(), 1u);
    // The chain gives a single entity, filed under id 0, with the texts of all three members in
    // one block in ring order.
    EXPECT_EQ(he_id_of(found[0]), 0);
    ASSERT_EQ(found[0]->ntext, 1);
    const Gco_char_block2 *b = found[0]->text[0];
    ASSERT_EQ(b->nstxt, 3);
    EXPECT_EQ(codes_of(b->stxt[2]), (std::vector<int>{'T', 'H', 'R', 'E', 'E'}));
    EXPECT_GT(b->stxt[2]->origin.x, b->stxt[1]->origin.x);
    ASSERT_TRUE(found[0]->appearance);   // subtype 3 reads a full appearance
}

TEST_F(Dim2Model, ChainsThatHoldNothingOrNeverClose)
{
    // A head whose ring holds only itself appends nothing.
    const Cat_dim2_def d;
    const Cat_model_image lonely =
        cat_annotation_model(0, Cat_view_def{}, Cat_standard_def{}, [&](Cat_model_image &m, std::vector<int> &ring) {
            const Cat_elem_ref head = cat_add_element(m, 98, 3, 2, {cat_dim2_head(d, 0, 2)});
            cat_set_index_number(m, head.index, 1);
            cat_set_index_graphics(m, head.index, 0x86, 0);
            // Both links lead back to the head itself, so the ring closes at once without a
            // member.
            cat_set_link(m, head.index, 1, head.index, 122);
            cat_set_link(m, head.index, 2, head.index, 122);
            ring.push_back(head.index);
        });
    read_dim2(lonely);
    EXPECT_EQ(dims().size(), 0u);
    EXPECT_TRUE(contains(progress_text(), "Error: for catia id")) << progress_text();

    // A ring whose last member points at itself never returns to the head.
    Cat_dim2_def a, b;
    const Cat_model_image open_ring =
        cat_annotation_model(0, Cat_view_def{}, Cat_standard_def{}, [&](Cat_model_image &m, std::vector<int> &ring) {
            // The last argument leaves the ring open. The walk has to end by itself, and the
            // members it did reach must not be appended as a partial entity.
            ring.push_back(cat_add_dim2_chain(m, {a, b}, false).index);
        });
    read_dim2(open_ring);
    EXPECT_EQ(dims().size(), 0u);
}

TEST_F(Dim2Model, RingThatTurnsBackCostsNoMoreThanItsMembers)
{
    // Spare INDEX records widen the walk bound; the work a damaged ring
    // costs must not grow with it.
    auto chain_model = [](bool close) {
        Cat_dim2_def a, b;
        a.texts = {{"A"}};
        b.texts = {{"B"}};
        return cat_annotation_model(0, Cat_view_def{}, Cat_standard_def{},
                                    [&](Cat_model_image &m, std::vector<int> &ring) {
                                        ring.push_back(cat_add_dim2_chain(m, {a, b}, close).index);
                                        // Both models get the same 400 spare records, so the two
                                        // reads have the same walk bound and differ only in how
                                        // the ring ends.
                                        for (int k = 0; k < 400; ++k) cat_add_index_record(m, 1, 0, 0);
                                    });
    };
    ASSERT_EQ(read_dim2(chain_model(true)), 0);
    ASSERT_EQ(dims().size(), 1u);
    const long long closed = dim2_subrecord_fetches();
    // With a count of 0 the limit below would be 0 as well and could be met by a counter that
    // never moves.
    ASSERT_GT(closed, 0);
    read_dim2(chain_model(false));
    EXPECT_EQ(dims().size(), 0u);
    // The limit is taken from the closed ring and not from a fixed number: two fetch rounds over
    // the members are allowed, and a walk that circles up to the bound would go far beyond them.
    EXPECT_LE(dim2_subrecord_fetches(), 2 * closed);
}

TEST_F(Dim2Model, DamagedSubRecordsEndTheAnnotationOnly)
{
    struct Case {
        const char *what;
        // Changes the definition before the model is built. Most cases make a sound sub-record,
        // spoil one field in it and put it in through replace; two leave a sub-record out through
        // omit.
        std::function<void(Cat_dim2_def &)> damage;
    } cases[] = {
        {"item count beyond the data",
         [](Cat_dim2_def &d) {
             Cat_subrecord s = cat_dim2_items(d, 0);
             cat_put_be16(s.data, 2, 40);
             d.replace = {s};
         }},
        {"item length beyond the data",
         [](Cat_dim2_def &d) {
             Cat_subrecord s = cat_dim2_items(d, 0);
             cat_put_be16(s.data, 24, 4000);
             d.replace = {s};
         }},
        {"huge counts in the parameter head",
         [](Cat_dim2_def &d) {
             Cat_subrecord s = cat_dim2_params(d, 0);
             cat_put_be16(s.data, 4, 30000);
             d.replace = {s};
         }},
        {"line starts beyond the order",
         [](Cat_dim2_def &d) {
             d.texts = {{"A", 1}, {"B", 2}};
             Cat_subrecord s = cat_dim2_order(d);
             // The order lists two texts, so a line start of 200 points far outside it and must be
             // checked before it is used as an index.
             cat_put_byte(s.data, 13, 200);
             d.replace = {s};
         }},
        {"no head", [](Cat_dim2_def &d) { d.omit = {160}; }},
        {"no items", [](Cat_dim2_def &d) { d.omit = {165}; }},
        {"short head", [](Cat_dim2_def &d) { d.replace = {{160, Cat_bytes(8, 0)}}; }},
    };
    for (const Case &c : cases) {
        // Fresh definitions for each case, so damage does not add up. The bad annotation comes
        // first in the model: the good one can be read only if the failure neither ends the pass
        // nor leaves state behind.
        Cat_dim2_def bad, good;
        good.texts = {{"GOOD"}};
        c.damage(bad);
        ASSERT_EQ(read_dim2(cat_dim2_model(0, {bad, good})), 0) << c.what;
        const auto found = dims();
        ASSERT_EQ(found.size(), 1u) << c.what;
        // One entity alone would not tell which annotation survived; its text does.
        EXPECT_EQ(codes_of(found[0]->text[0]->stxt[0]), (std::vector<int>{'G', 'O', 'O', 'D'})) << c.what;
    }
}

TEST_F(Dim2Model, EmptyKanjiTextHasNoWidth)
{
    // Font 11 is a double-byte font: its two padding blanks are dropped,
    // which leaves no character.
    Cat_dim2_def d;
    d.texts = {{"  ", 1, 5, 11}};
    ASSERT_EQ(read_dim2(cat_dim2_model(0, {d})), 0);
    const auto found = dims();
    ASSERT_EQ(found.size(), 1u);
    const Gco_dim2_subtext *s = found[0]->text[0]->stxt[0];
    // The empty text is still kept as a sub-text of its block. Width and spacing must come out as
    // exactly 0, so nothing may be divided by the character count here.
    EXPECT_EQ(s->string->nchars, 0);
    EXPECT_EQ(s->params.width, 0);
    EXPECT_EQ(s->params.inter_char_spacing, 0);
}

}  // namespace cat_dim2_tests
