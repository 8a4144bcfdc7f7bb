// Draw texts and their amendment in the data stream, the writer's font
// look-ups, and the records and figures of symbols: bytes worked out by
// hand from their layouts.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/draw/draw_texts.h"
#include "catia4/write/records/draw/symbol_records.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "geometry/bspline.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace drawing_text_records_test {

using namespace record_test;

// These digits give the double nearest to pi. The arrow figure's angle is compared with it byte by
// byte, so a shorter constant would make that check fail.
constexpr double PI = 3.141592653589793;
// Bytes of the text parameter sub-record's body in a draw text record of
// HELLO: after the frame and the sub-records of 56, 128, 16 and 16 bytes.
constexpr size_t PARAMETERS = 16 + 56 + 128 + 16 + 16 + 8;

// Copies four raw bytes, so that floats are compared by their exact big-endian pattern and not by
// value. There is no range check: at + 4 must not exceed the size of b.
Bytes word_at(const Bytes &b, size_t at) { return Bytes(b.begin() + long(at), b.begin() + long(at) + 4); }

class Draw_texts : public Element_records {
protected:
    // Gives the position that the amend functions take to find the record again. The checks are
    // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function
    // returning void.
    int write_hello()
    {
        int position = 0, result = -1;
        EXPECT_EQ(write_draw_text_element(0, 1, 2, 5, "HELLO", &position, &result), 0);
        EXPECT_EQ(result, 0);
        return position;
    }
};

TEST_F(Draw_texts, FontRatiosAgainstTheFontsProportions)
{
    const int text = write_hello();
    const Bytes built = stream_bytes(data_stream());
    // The body follows an 8-byte head of number, type and length, which puts the type 6 bytes
    // before it. Asserting 165 here shows that PARAMETERS fits this record before any offset from
    // it is used.
    ASSERT_EQ(be16_at(built, PARAMETERS - 6), 165);
    // 0x40600000 is 3.5, the height in the record that the new height is divided by.
    EXPECT_EQ(word_at(built, PARAMETERS + 8), Bytes({0x40, 0x60, 0, 0}));
    int result = -1;
    // No width: nothing changes.
    EXPECT_EQ(amend_text_font_ratios(text, 5, 0, 0, 1, &result), 0);
    EXPECT_EQ(stream_bytes(data_stream()), built);
    EXPECT_EQ(amend_text_font_ratios(text, 5, 2.375, 0, 1, &result), 0);
    Bytes amended = stream_bytes(data_stream());
    // 0x3FB6DB6E is the float nearest to 5 / 3.5 = 1.428571, the height ratio. The width 2.375,
    // which is 0.475 of the height, gives the width ratio 1.0 in the next word.
    EXPECT_EQ(word_at(amended, PARAMETERS + 16), Bytes({0x3F, 0xB6, 0xDB, 0x6E}));
    EXPECT_EQ(word_at(amended, PARAMETERS + 20), Bytes({0x3F, 0x80, 0, 0}));
    // Only those two words moved.
    for (size_t k : {PARAMETERS + 16, PARAMETERS + 20})
        for (int j = 0; j < 4; ++j) amended[k + j] = built[k + j];
    // The two ratios were put back to their old bytes above, so equality here covers the rest of
    // the stream, the 3.5 included.
    EXPECT_EQ(amended, built);
    // A font twice as wide halves the width ratio.
    catia_writer.text_width_factor = 2.0;
    // This amends the record a second time. The ratio comes out as 0.5 from the same width and
    // height, so it is worked out afresh and not multiplied into the one already stored.
    EXPECT_EQ(amend_text_font_ratios(text, 5, 2.375, 0, 1, &result), 0);
    EXPECT_EQ(word_at(stream_bytes(data_stream()), PARAMETERS + 20), Bytes({0x3F, 0, 0, 0}));
}

TEST_F(Draw_texts, HeightRatioAndFontNumber)
{
    // A run font of -1 leaves the number to the graphism and the file type, while 12 is taken as
    // it is.
    struct Case {
        const char *graphism;
        int run_font, file_type, font_byte;
    } cases[] = {
        {"CHR_XXXX", -1, CATIA_FILE_MODEL, 1},   // held by no font table: 1, not written
        {"CHR_XXXX", -1, CATIA_FILE_EXPORT, 63}, // an export file without a start part
        {"CHR_DSFT", -1, CATIA_FILE_MODEL, 9},   // the font table's number
        {"CHR_XXXX", 12, CATIA_FILE_MODEL, 12},  // the run's own font
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.graphism + std::string(" font ") + std::to_string(c.run_font));
        // The offsets count from the start of the stream, so the text of each case has to be the
        // first record in it.
        fresh(0);
        catia_write_options.file_type = c.file_type;
        catia_writer.text_font_number = c.run_font;
        const int text = write_hello();
        int result = -1;
        EXPECT_EQ(amend_text_height_and_font(text, c.graphism, 5, &result), 0);
        const Bytes b = stream_bytes(data_stream());
        EXPECT_EQ(word_at(b, PARAMETERS + 16), Bytes({0x3F, 0xB6, 0xDB, 0x6E}));
        // The font is a halfword at 26 of the body, and its low byte is at 27 because the record
        // is big-endian. The halfword before it, at 24, has to keep its 5.
        EXPECT_EQ(b[PARAMETERS + 27], c.font_byte);
        EXPECT_EQ(be16_at(b, PARAMETERS + 24), 5);
    }
    // No height: nothing changes.
    fresh(0);
    const int text = write_hello();
    const Bytes built = stream_bytes(data_stream());
    int result = -1;
    EXPECT_EQ(amend_text_height_and_font(text, "CHR_DSFT", 0, &result), 0);
    EXPECT_EQ(stream_bytes(data_stream()), built);
}

// A draw text DATA record laid into the data stream word by word: a
// type-160 sub-record, then one of the given type, length and count.
void lay_text_record(int count, int second_type, int second_length)
{
    Expect r;
    // Lengths count words of 8 bytes and include the heads: 2 for this 16-byte frame and 7 for
    // each sub-record, so 16 words or 128 bytes. The count is written as given, even where it
    // disagrees with the two sub-records that follow.
    r.be32(1).be32(2 + 7 + 7).bytes({128, 1}).be16(count).be32(4);
    r.be16(1).be16(160).be32(7).zeros(48);
    // This head starts at 16 + 56 = 72, so the body starts at 80. The given length goes only into
    // the head; 48 bytes of body are laid in any case, which lets a case state a false length.
    r.be16(2).be16(second_type).be32(second_length).be16(513).be16(1).be16(0).be16(259);
    r.flt(3.5).flt(1.4).flt(1).flt(1).be16(5).be16(1).zeros(20);
    ASSERT_EQ(fwrite(r.b.data(), 1, r.b.size(), data_stream()), r.b.size());
    // C requires a flush or a seek between writing to a stream and reading from it.
    fflush(data_stream());
}

TEST_F(Draw_texts, AWalkThatCannotEndIsAFailedRead)
{
    // A length of 0 would keep the walk on the same sub-record, and a count of 9 would lead it
    // past the 128 bytes. Position 40 starts at byte (40 - 1) * 8 = 312, beyond the stream. These
    // give 1994, but a sound walk that meets no type 165 is no error and gives 0.
    struct Case {
        const char *what;
        int count, type, length, position, result;
    } cases[] = {
        {"as built", 2, 165, 7, 1, 0},
        {"a sub-record of no length", 3, 170, 0, 1, 1994},
        {"a count beyond the record", 9, 170, 7, 1, 1994},
        {"a record past the stream", 2, 165, 7, 40, 1994},
        {"no text parameters", 2, 170, 7, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh(0);
        lay_text_record(c.count, c.type, c.length);
        const Bytes before = stream_bytes(data_stream());
        int result = -1;
        EXPECT_EQ(amend_text_font_ratios(c.position, 5, 2.375, 0, 1, &result), c.result);
        // The code comes back twice, as the return value and through the pointer, and both have to
        // agree.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(amend_text_height_and_font(c.position, "CHR_DSFT", 5, &result), c.result);
        const Bytes after = stream_bytes(data_stream());
        // Both amend calls have run by now, so a failed walk or one without parameters must not
        // have written even part of a change.
        if (c.result != 0 || c.type != 165) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(word_at(after, 80 + 16), Bytes({0x3F, 0xB6, 0xDB, 0x6E}));
            EXPECT_EQ(after[80 + 27], 9);
        }
    }
}

TEST(FontLookups, PositionsByNameAndByNumber)
{
    std::vector<Font_entry> table(5);
    for (Font_entry &e : table) {
        e = Font_entry{};
        for (int &c : e.codes) c = -7;
    }
    // The empty braces set the codes to zero, so only the slots filled below can match the codes
    // looked for. Code 65 stands at 0 and at 40 to show which of two equal codes is taken: the
    // later one.
    table[0] = Font_entry{6, 0, "DSAA", {}};
    table[0].codes[0] = table[0].codes[40] = 65;
    table[0].codes[41] = 70;
    table[1] = Font_entry{6, 5, "DSBB", {}};
    table[1].codes[0] = 66;
    table[1].codes[7] = 70;
    table[2] = Font_entry{4, 3, "DSAA", {}};
    table[2].codes[12] = 65;
    // This entry ends the table. DSCC stands behind it, so looking it up fails although its name
    // and code are there.
    table[3] = Font_entry{-1, -1, "", {}};
    table[4] = Font_entry{6, 0, "DSCC", {}};
    table[4].codes[9] = 67;
    // With number 0 the name picks the font: DSBB and 70 give 7, although DSAA has the number 0
    // and holds 70 at 41. With number 5 the result is again 7, from DSBB, although DSAA is named.
    // The unknown name ZZZZ is found through kind 4 and number 3.
    struct Case {
        int kind, number;
        const char *name;
        int code, result, position;
    } cases[] = {
        {6, 0, "DSAA", 65, 0, 40}, {6, 0, "DSBB", 66, 0, 0}, {4, 3, "ZZZZ", 65, 0, 12}, {6, 0, "DSBB", 70, 0, 7},
        {6, 5, "DSAA", 70, 0, 7},  {6, 0, "DSCC", 67, -1, 0}, {6, 0, "DSAA", 99, -1, 0}, {5, 0, "DSAA", 65, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.number << " code " << c.code);
        // No lookup can give -5, so the 0 expected in the failing cases shows that the position is
        // reset even when nothing is found.
        int position = -5;
        EXPECT_EQ(find_font_char_index_in(table.data(), c.kind, &position, c.number, c.name, c.code), c.result);
        EXPECT_EQ(position, c.position);
    }
    int position = -5;
    EXPECT_EQ(find_font_char_index_in(nullptr, 6, &position, 0, "DSAA", 65), -1);
    // Starting at the end entry makes an empty table, which fails just as a null one does.
    EXPECT_EQ(find_font_char_index_in(table.data() + 3, 6, &position, 0, "DSAA", 65), -1);

    int *numbers = nullptr;
    char **names = nullptr;
    // DSAA and DSBB are of kind 6 and stand before the end entry, hence 2; DSCC is behind it and
    // isn't listed. The two arrays are released together, with the count that was returned.
    ASSERT_EQ(list_fonts_of_kind_in(table.data(), 6, &numbers, &names), 2);
    EXPECT_STREQ(names[0], "DSAA");
    EXPECT_STREQ(names[1], "DSBB");
    EXPECT_EQ(numbers[1], 5);
    free_font_list(2, numbers, names);
    // A kind without fonts is no error: the count is 0 and the numbers are null, so there is
    // nothing to release. Only the missing table gives -1.
    EXPECT_EQ(list_fonts_of_kind_in(table.data(), 9, &numbers, &names), 0);
    EXPECT_EQ(numbers, nullptr);
    EXPECT_EQ(list_fonts_of_kind_in(nullptr, 6, &numbers, &names), -1);
}

TEST(FontLookups, TheGraphismsOfTheReadersFontMap)
{
    int *numbers = nullptr;
    char **names = nullptr;
    const int n = list_fonts_of_kind(6, &numbers, &names);
    // The order matters, since names are compared place by place. Their numbers are all 0, so a
    // number can't tell these fonts apart and callers need the name.
    const std::vector<std::string> want = {"DSUS", "DSIS", "DSFT", "DSES", "DSUK", "DSSD", "DSDT", "DSFC", "DSHB",
                                           "DSIT", "DSJP", "I850", "ISO1", "ISO2", "ISO5", "S932", "$$OLD"};
    ASSERT_EQ(n, int(want.size()));
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(names[k], want[size_t(k)]);
        EXPECT_EQ(numbers[k], 0);
    }
    free_font_list(n, numbers, names);
    // The blank and capitals map to themselves in DSUS.
    int position = 0;
    EXPECT_EQ(find_font_char_index(6, &position, 0, "DSUS", 'A'), 0);
    EXPECT_EQ(position, 'A');
    double v[3] = {1, -2, 3};
    vec3_scale(v, -0.5);
    // The scaling works in place: -2 * -0.5 = 1.
    EXPECT_EQ(v[1], 1.0);
}

// ---- symbols --------------------------------------------------------------------------------

TEST_F(Element_records, SymbolRecordsAndArrowFigures)
{
    // Both platforms go through the same steps; the flag is handed to each expected record that
    // holds doubles or text, as their encoding depends on it.
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        int master = 0;
        ASSERT_EQ(build_master_record(&master), 0);
        catia_writer.current_view_number = 1;
        catia_writer.current_colour = 5;
        catia_writer.current_layer = 3;
        // Distinct starting values make it visible which counter ends up in which field: 15 is the
        // next index position, 22 the next data position and 30 the next sequence number.
        catia_writer.index_words = 15;
        catia_writer.data_words = 22;
        catia_writer.sequence_number = 30;
        catia_write_options.draw_thickness = 2;
        catia_write_options.draw_line_type = 1;
        uint8_t *body = nullptr;
        int length = 0, result = -1;
        const double p[2] = {0, 0}, e[2] = {10, 0};
        // A null body with length 0 starts a new figure. It holds an 8-byte head and five doubles,
        // 48 bytes: the end (10, 0), the angle pi from the end back to the start, the distance 10
        // and the given 1.5.
        ASSERT_EQ(append_arrow_figure(p, e, 1.5, 1, 2, 1, 0, 0, &length, &body, &result), 0);
        ASSERT_EQ(length, 48);
        Expect f;
        f.mvs = mvs;
        f.bytes({0, 6, 0x64, 0x0B, 0, 0x80, 2, 0}).dbl(10).dbl(0).dbl(PI).dbl(10).dbl(1.5);
        EXPECT_EQ(bytes_of(body, length), f.b);

        char name[9] = "SYM1    ";
        // The name has to be in the platform's character set before the call, so the MVS pass
        // converts its 8 characters here.
        if (mvs) convert_ebcdic_ascii(name, 8, 1);
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0, own = 0, position = 0;
        ASSERT_EQ(make_symbol_data_record(8, name, length, body, 2, 3, 4.5, &data, &size), 0);
        ASSERT_EQ(size, 168);
        Expect d;
        d.mvs = mvs;
        // The frame takes 16 bytes and the four sub-records 16, 56, 24 and 56, together 168, or 21
        // words of 8. The figure goes in unchanged after the head of the second one.
        d.be32(15).be32(21).bytes({0, 1}).be16(4).be32(30).be16(1).be16(1).be32(2).text("SYM1    ");
        d.be16(2).be16(49).be32(7);
        d.b.insert(d.b.end(), f.b.begin(), f.b.end());
        d.be16(3).be16(43).be32(3).flt(2).flt(3).dbl(4.5).be16(4).be16(56).be32(7);
        // The filler is 0x20 on both platforms, unlike the name, which is EBCDIC on MVS.
        d.b.insert(d.b.end(), 48, 0x20);
        EXPECT_EQ(bytes_of(data, size), d.b);
        ASSERT_EQ(make_symbol_index_record(&index, size, &own, &position), 0);
        EXPECT_EQ(own, 15);
        EXPECT_EQ(position, 22);
        // No platform flag is set here, because the index record has neither doubles nor text. It
        // repeats the data record's 21 words and its position 22.
        Expect x;
        x.be16(5).be16(191).bytes({94, 0}).be16(1).be16(0).bytes({3, 0, 0x67, 0, 2, 0x10}).bytes({1, 0, 0, 21});
        x.be32(22).zeros(8).be16(0).be16(1).be32(15);
        EXPECT_EQ(bytes_of(index, 40), x.b);
        EXPECT_EQ(last_in_list(5), 15);
        append(data, size, index, 40);
        free(body);

        ASSERT_EQ(make_symbol_instance_data_record(&data, &size), 0);
        Expect id;
        id.mvs = mvs;
        // The counters have moved past the symbol: index position 15 + 40 / 8 = 20 and sequence
        // number 31. The length is 2 + 1 + 8 = 11 words for the frame, one head and eight doubles.
        id.be32(20).be32(11).bytes({0, 1}).be16(1).be32(31).be16(1).be16(2).be32(9);
        for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0}) id.dbl(v);
        EXPECT_EQ(bytes_of(data, size), id.b);
        ASSERT_EQ(make_symbol_instance_index_record(&index, size, 4, own, &position), 0);
        Expect ix;
        ix.be16(6).be16(191).bytes({95, 0}).be16(4).be16(0).bytes({3, 0, 0xE7, 4, 2, 0x10}).bytes({1, 0, 0, 11});
        // The data position is 22 + 21 = 43, just after the symbol's data. The instance has its
        // own index position, 20, and refers to its symbol by 15, so the symbol must be made
        // first.
        ix.be32(43).zeros(8).be16(1).be16(0).be32(20).be32(15).be32(0);
        EXPECT_EQ(bytes_of(index, 48), ix.b);
        EXPECT_EQ(last_in_list(1), 20);
        append(data, size, index, 48);
    }
}

TEST_F(Element_records, AnArrowFigureWithoutItsPlaneLeavesTheBodyAsItWas)
{
    int master = 0;
    ASSERT_EQ(build_master_record(&master), 0);
    // The calls that succeed have view 1 and a fourth argument of 1; here they are 7 and 2, for
    // which no plane is found.
    catia_writer.current_view_number = 7;
    // The body comes from malloc, as it is a buffer that the function may extend and that the
    // caller releases with free. After a failure the old pointer and length have to be still
    // valid.
    uint8_t *body = static_cast<uint8_t *>(malloc(8));
    memset(body, 0xAB, 8);
    int length = 8, result = 0;
    const double p[2] = {0, 0}, e[2] = {1, 1};
    EXPECT_EQ(append_arrow_figure(p, e, 1, 2, 2, 1, 0, 0, &length, &body, &result), 1994);
    EXPECT_EQ(result, 1994);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(bytes_of(body, 8), Bytes(8, 0xAB));
    free(body);
}


// ---- read back through the reader -----------------------------------------------------------

class Drawing_read_back : public Element_read_back {
protected:
    // The element's description as the reader reads it.
    static std::vector<double> description(int element, int *type)
    {
        int stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, source = 0;
        // This call comes first because it gives lmat, the number of doubles the next one fills
        // in.
        entity_info(1, element, type, &stype, &lmat, &layer, &show, &colour, &source);
        // At least one element is kept, so that data() points at storage even for an empty
        // description.
        std::vector<double> xmat(size_t(lmat > 0 ? lmat : 1), 0.0);
        int model = 1, ier = 0;
        read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
        EXPECT_EQ(ier, 0);
        return xmat;
    }
};

TEST_F(Drawing_read_back, DrawCurvesArrowsAndSymbolsComeBackThroughTheReader)
{
    const std::string path = scratch_file("symbols.model");
    ASSERT_TRUE(open_model(path, 0));
    catia_writer.current_view_number = 1;
    // y = x^2 over 0 <= x <= 2 as one segment.
    const double parabola[] = {0, 0, 0, 2, 0, 0, 0, 4, 0};
    std::vector<uint8_t> block(size_t(draw_curve_block_size(1, 2)));
    fill_draw_curve_record(1, 1, 0, 1, 1, 2, parabola, block.data());
    int curve = 0, result = -1;
    ASSERT_EQ(write_draw_curve_element(block.data(), &curve, &result), 0);

    const double values[5] = {1, 2, 3 * PI / 2, 4, 0.5};
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, arrow = 0;
    ASSERT_EQ(make_arrow_data_record(values, &data, &size), 0);
    // The index record needs the size from the data record, so the data record is made first. The
    // position it gives is what the arrow is read back by.
    ASSERT_EQ(make_arrow_index_record(&index, size, 2, 1, &arrow), 0);
    ASSERT_EQ(write_data_record(data_stream(), data, size), 0);
    ASSERT_EQ(write_index_record(index_stream(), index, 40), 0);
    free(data);
    free(index);

    uint8_t *body = nullptr;
    int length = 0, own = 0, symbol = 0;
    const double p[2] = {5, 5}, e[2] = {5, 8};
    ASSERT_EQ(append_arrow_figure(p, e, 1.0, 1, 2, 1, 0, 0, &length, &body, &result), 0);
    ASSERT_EQ(make_symbol_data_record(8, "SYM1    ", length, body, 5, 5, 3, &data, &size), 0);
    // Two numbers come back: own is the index position and symbol the data position, by which the
    // reader finds the element.
    ASSERT_EQ(make_symbol_index_record(&index, size, &own, &symbol), 0);
    ASSERT_EQ(write_data_record(data_stream(), data, size), 0);
    ASSERT_EQ(write_index_record(index_stream(), index, 40), 0);
    free(data);
    free(index);
    // The symbol record holds its own copy of the figure, so body is released separately.
    free(body);
    // The reader works on the finished file, so the model has to be closed before anything is
    // decoded.
    ASSERT_TRUE(close_and_read(path));

    Decoded c;
    decode(curve, &c);
    // Only the header goes here, before an assertion can leave the test. The entity is still used
    // below and is released by free_pcurve.
    free_entity_header(&c.slot.header);
    ASSERT_EQ(c.status, 0);
    Gco_pcurve *pcurve = static_cast<Gco_pcurve *>(c.slot.entity);
    const double at[2] = {0.25, 0.75};
    double xyz[6];
    ASSERT_EQ(eval_pcurve_points(pcurve, 2, at, 1, xyz), 0);
    // At t = 0.25, x = 0.5 and y = 4 * 0.0625 = 0.25; at t = 0.75, x = 1.5 and y = 2.25. Each
    // point takes three places in xyz, so the second starts at 3.
    EXPECT_NEAR(xyz[0], 0.5, 1e-9);
    EXPECT_NEAR(xyz[1], 0.25, 1e-9);
    EXPECT_NEAR(xyz[3], 1.5, 1e-9);
    EXPECT_NEAR(xyz[4], 2.25, 1e-9);
    free_pcurve(&pcurve);

    int type = 0;
    std::vector<double> x = description(arrow, &type);
    EXPECT_EQ(type, 100);
    // For an arrow element the five values start at 0, without a head before them.
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(xmat_real(x.data(), k), values[k]) << k;
    // The symbol's figure: an arrow at E = (5, 8) pointing back down to P.
    x = description(symbol, &type);
    EXPECT_EQ(type, 94);
    // Here the figure's 8-byte head takes the first place, so the values start at 1: the end (5,
    // 8), the angle 3 * pi / 2 for straight down, and the distance 8 - 5 = 3.
    EXPECT_EQ(xmat_half(x.data(), 0), 6);
    EXPECT_DOUBLE_EQ(xmat_real(x.data(), 1), 5);
    EXPECT_DOUBLE_EQ(xmat_real(x.data(), 2), 8);
    EXPECT_DOUBLE_EQ(xmat_real(x.data(), 3), 3 * PI / 2);
    EXPECT_DOUBLE_EQ(xmat_real(x.data(), 4), 3);
}

}  // namespace drawing_text_records_test
