// The text record and the font character map.
#include "gco/gco.h"
#include "tests/support/gco_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each row maps bytes of one system through a font chosen by number or by name. A result of -1
// means no map was found, and the codes are then the input bytes unchanged. Bytes without an entry
// in a map also pass through, such as 'A' in the first row.
TEST(FontMap, NamedAndNumberedFonts)
{
    struct Case {
        int system;
        // Unsigned, because many of the bytes lie above 127 and would be negative where plain char
        // is signed.
        std::vector<unsigned char> bytes;
        int font_number;
        const char *name;
        int result;
        std::vector<int> codes;
    } cases[] = {
        {6, {126, 203, 'A'}, -1, "DSUS", 0, {142, 124, 'A'}},
        {6, {126, 203, 'A'}, -1, "dsus", -1, {126, 203, 'A'}},   // names are case-sensitive
        {6, {126, 203}, -1, "$$OLD", 0, {142, 124}},
        {4, {82, 40}, 10, "BSH_GREEK", 0, {136, 0}},             // number 10 finds GREEK first
        {4, {82, 40}, 0, "BSH_GREEK", 0, {136, 95}},
        {35, {132, 149, 36}, -1, "CSR3", 0, {151, 168, 131}},
        {5, {65}, -1, "DSUS", -1, {65}},                         // no entry for the system
        {4, {91, 126, 35, 200}, 17, nullptr, 0, {196, 252, 32, 200}},
        {6, {164, 213, 229, 67, 117}, -1, "DSFT", 0, {0, 128, 126, 178, 143}},
        {6, {164, 213, 229}, -1, "DSSD", 0, {0, 111, 117}},
        {6, {53, 66, 70, 75, 164}, -1, "DSES", 0, {153, 0, 181, 186, 0}},
        {6, {131, 134, 156, 50}, -1, "DSUK", 0, {97, 97, 35, 50}},
        {4, {39, 64, 130}, 2, nullptr, 0, {96, 132, 130}},
    };
    for (const Case &c : cases) {
        // Every element starts at -7, a value no row expects, so a position the function forgot to
        // write cannot pass.
        std::vector<int> out(c.bytes.size(), -7);
        int result = map_font_chars(c.system, reinterpret_cast<const char *>(c.bytes.data()),
                                    static_cast<int>(c.bytes.size()), c.font_number, c.name, out.data());
        EXPECT_EQ(result, c.result) << (c.name ? c.name : "numbered");
        EXPECT_EQ(out, c.codes) << (c.name ? c.name : "numbered");
    }
}

TEST(Text, DefaultAndEmpty)
{
    Gco_char_block *def = create_text(-1);
    EXPECT_EQ(def->params.height, 4.0);
    EXPECT_EQ(def->params.width, 2.5);
    EXPECT_EQ(def->params.line_spacing, 1.5);
    EXPECT_EQ(def->params.justification, 'l');
    EXPECT_EQ(def->orient[0][0], 1.0);
    Gco_char_block *zero = create_text(0);
    EXPECT_EQ(zero->orient[0][0], 0.0);
    free_text(&def);
    free_text(&zero);
    // The first call cleared the pointer, so this one checks that a null text is accepted.
    free_text(&zero);
}

TEST(Text, CopyOwnsItsLines)
{
    // A name of 30 characters is longer than the record keeps, so it must be cut to 19.
    std::string long_font(30, 'F');
    Gco_char_block *t = create_text(500, 3, 1.0, 2.0, 3.0, 'c', 'm', 'y', 'n', 5.0, 0.5, 0.1, 3.0, 0.2, 1.2, 0.3, 9,
                                    long_font.c_str());
    EXPECT_EQ(std::strlen(t->font_name), 19u);
    EXPECT_EQ(t->string, nullptr);
    // create_text stores the line count of 3 but leaves the lines themselves null, so the test
    // attaches them. The empty middle line keeps the null pointer that calloc gave it, a case the
    // copy must handle.
    const int counts[3] = {5, 0, 2};
    t->string = static_cast<Gco_text_string *>(std::calloc(3, sizeof(Gco_text_string)));
    for (int i = 0; i < 3; ++i) {
        t->string[i].nchars = counts[i];
        if (counts[i]) t->string[i].gco_chars = static_cast<int *>(std::malloc(sizeof(int) * counts[i]));
        for (int k = 0; k < counts[i]; ++k) t->string[i].gco_chars[k] = 65 + k + i;
    }
    t->orient[0][1] = 0.5;
    Gco_char_block *copy = copy_text(&t);
    ASSERT_NE(copy, nullptr);
    // A copy of the copy stands in for the original, which is freed before the comparison. The
    // fixed values checked afterwards tie both back to what the test wrote.
    Gco_char_block *reference = copy_text(&copy);
    free_text(&t);
    expect_same_entity(GCO_TEXT, reference, copy);
    EXPECT_EQ(copy->string[0].gco_chars[4], 69);
    EXPECT_EQ(copy->orient[0][1], 0.5);
    free_text(&copy);
    free_text(&reference);
}

}  // namespace
