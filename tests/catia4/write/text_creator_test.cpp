// Texts through the detail dispatch onto the writer's temporary streams: one
// text element per line at its place in the text's frame, the characters
// as bytes of the font "DSUS", the angle setting's size values and angles,
// and the lines that cannot be written.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/records/draw/draw_texts.h"
#include "gco/annotation.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/gco_records.h"

namespace text_creator_test {

using namespace record_test;

// What the text sub-record of one written line holds.
struct Written_line {
    double at[3] = {0, 0, 0};
    std::string chars;
    int size_byte = -1, angle = -1;
};

Written_line written_line(int element)
{
    Written_line w;
    const Bytes data = stream_bytes(data_stream());
    const size_t start = 8 * size_t(element - 1);
    const Bytes r(data.begin() + long(start), data.begin() + long(start + 8 * be32_at(data, start + 4)));
    size_t at = 16;
    for (int k = 0; k < be16_at(r, 10); ++k) {
        if (be16_at(r, at + 2) == 4) {
            for (int j = 0; j < 3; ++j) w.at[j] = stored_double(&r[at + 16 + 8 * size_t(j)], catia_writer.mvs);
            w.chars.assign(reinterpret_cast<const char *>(&r[at + 48]), be32_at(r, at + 40));
            w.size_byte = r[at + 15];
            w.angle = be16_at(r, at + 46);
            break;
        }
        at += 8 * be32_at(r, at + 4);
    }
    return w;
}

// The characters a line should come out as: the font's bytes, or every
// one '?' while the writer has no font table to look them up in.
std::string font_bytes(const std::string &bytes)
{
    int position = 0;
    const bool table = find_font_char_index(6, &position, 0, "DSUS", 'A') == 0;
    return table ? bytes : std::string(bytes.size(), '?');
}

Gco_text_string text_string(const std::vector<int> &codes)
{
    Gco_text_string s{int(codes.size()), nullptr};
    s.gco_chars = static_cast<int *>(malloc(sizeof(int) * (codes.empty() ? 1 : codes.size())));
    for (size_t k = 0; k < codes.size(); ++k) s.gco_chars[k] = codes[k];
    return s;
}

std::vector<int> codes_of(const std::string &text) { return std::vector<int>(text.begin(), text.end()); }

// A text of lines with the frame whose columns are the text's axes.
int add_text(Test_block &b, const std::vector<std::vector<int>> &lines, const double origin[3], double angle,
             const double x_axis[3], const double y_axis[3])
{
    Gco_char_block *t = create_text(500, int(lines.size()), origin[0], origin[1], origin[2], 'l', 'b', 'y', 'n',
                                    2.0, 0.5, 0.0, 1.5, angle, 1.5, 0.2, 0, "DSUS");
    t->string = static_cast<Gco_text_string *>(calloc(lines.size(), sizeof(Gco_text_string)));
    for (size_t i = 0; i < lines.size(); ++i) t->string[i] = text_string(lines[i]);
    for (int r = 0; r < 3; ++r) {
        t->orient[r][0] = x_axis[r];
        t->orient[r][1] = y_axis[r];
        t->orient[r][2] = x_axis[(r + 1) % 3] * y_axis[(r + 2) % 3] - x_axis[(r + 2) % 3] * y_axis[(r + 1) % 3];
    }
    return b.add(GCO_TEXT, t);
}

// A dimension2 of one text block whose sub-texts are (line, text) pairs.
int add_dimension_text(Test_block &b, const std::vector<std::pair<int, std::string>> &runs, int nlines,
                       double height, double angle)
{
    Gco_dimension2 *d = create_dimension2(0);
    Gco_char_block2 *block = create_gco_char_block2(0);
    block->nlines = nlines;
    block->origin = {4, 5, 0};
    block->params.base_angle = angle;
    for (int i = 0; i < 3; ++i) block->orient[i][i] = 1;
    block->stxt = static_cast<Gco_dim2_subtext **>(calloc(runs.size(), sizeof(Gco_dim2_subtext *)));
    block->nstxt = int(runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        Gco_dim2_subtext *s = create_dimension2_stxt(0);
        s->nline = runs[k].first;
        *s->string = text_string(codes_of(runs[k].second));
        s->params.height = height;
        s->params.line_spacing = 1.5;
        block->stxt[k] = s;
    }
    d->text = static_cast<Gco_char_block2 **>(calloc(1, sizeof(Gco_char_block2 *)));
    d->text[0] = block;
    d->ntext = 1;
    return b.add(GCO_DIMENSION2, d);
}

class Text_creator : public Element_records {
protected:
    void SetUp() override
    {
        Element_records::SetUp();
        snprintf(source_id_label, sizeof source_id_label, "%s", "RERERE id");
        gco_progress_globals.write_ents = 1;
    }
    int dispatch(Test_block &b)
    {
        int written = -1, errors = -1;
        write_detail_entities(1, &b.block, 0, 1, 1, 0, 0, 0, 0, 0, nullptr, nullptr, &written, &errors);
        EXPECT_EQ(errors, 0);
        return written;
    }
    // The elements written so far, in the order of their DATA records.
    static std::vector<int> elements()
    {
        std::vector<int> out;
        const Bytes data = stream_bytes(data_stream());
        for (size_t at = 0; at + 16 <= data.size(); at += 8 * size_t(be32_at(data, at + 4))) {
            out.push_back(int(at / 8) + 1);
            if (be32_at(data, at + 4) == 0) break;
        }
        return out;
    }
};

TEST_F(Text_creator, LinesStepDownTheTextFrameInFontBytes)
{
    // The text's x axis along model y and its y axis along -x; at an angle
    // of a quarter turn its lines step down along its x axis.
    const double origin[3] = {1, 2, 3}, x_axis[3] = {0, 1, 0}, y_axis[3] = {-1, 0, 0};
    Test_block b;
    const int t = add_text(b, {codes_of("Ab^"), {126, 'C'}, codes_of("D")}, origin, std::atan(1.0) * 2, x_axis,
                           y_axis);
    ASSERT_EQ(add_colour_attribute(b.data(), t, 1, 3), 0);
    EXPECT_EQ(dispatch(b), 1);
    const std::vector<int> lines = elements();
    ASSERT_EQ(lines.size(), 3u);
    // The origin is in the text's frame: (1, 2, 3) there is (-2, 1, 3).
    const double step = 2.0 * 1.5;
    struct Want {
        double x, y, z;
        std::string chars;
    } want[] = {{-2, 1, 3, "Ab?"}, {-2, 1 + step, 3, std::string(1, char(229)) + "C"}, {-2, 1 + 2 * step, 3, "D"}};
    for (size_t i = 0; i < 3; ++i) {
        const Written_line w = written_line(lines[i]);
        EXPECT_NEAR(w.at[0], want[i].x, 1e-12) << i;
        EXPECT_NEAR(w.at[1], want[i].y, 1e-12) << i;
        EXPECT_NEAR(w.at[2], want[i].z, 1e-12) << i;
        EXPECT_EQ(w.chars, font_bytes(want[i].chars)) << i;
        EXPECT_EQ(w.size_byte, 16) << i;   // size value 2
    }
    // The dispatch reports and books the last line; the others are booked
    // by the writer, so the entity ends on the last.
    EXPECT_EQ(b.data()[t].tg_id, lines[2]);
    const std::string text = progress_text();
    EXPECT_NE(text.find("catia id " + std::to_string(lines[2])), std::string::npos) << text;
    EXPECT_EQ(text.find("catia id " + std::to_string(lines[0])), std::string::npos) << text;
}

TEST_F(Text_creator, LinesThatCannotBeWrittenAsTheyAre)
{
    const double origin[3] = {0, 0, 0}, x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0};
    Test_block b;
    // An empty line is left out; a line too long for one element is cut.
    std::vector<int> long_line(300, 'x');
    long_line[255] = 'y';
    add_text(b, {{}, long_line}, origin, 0.0, x_axis, y_axis);
    Gco_char_block *missing = create_text(500, 1, 0.0, 0.0, 0.0, 'l', 'b', 'y', 'n', 2.0, 0.5, 0.0, 1.5, 0.0, 1.5,
                                          0.2, 0, "DSUS");
    const int none = b.add(GCO_TEXT, missing);
    EXPECT_EQ(dispatch(b), 1);
    const std::vector<int> lines = elements();
    ASSERT_EQ(lines.size(), 1u);
    const Written_line w = written_line(lines[0]);
    ASSERT_EQ(w.chars.size(), 256u);
    EXPECT_EQ(w.chars.back(), font_bytes("y")[0]);
    EXPECT_NEAR(w.at[1], -3.0, 1e-12);   // still the second line's place
    EXPECT_EQ(b.data()[none].tg_id, 100 + none);   // never booked
    const std::string text = progress_text();
    EXPECT_NE(text.find("Warning text entity with 0 characters not created\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning text line 2 of entity 0 has 300 characters - cut to 256\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Warning text entity with 0 characters but NULL pointer not created\n"), std::string::npos)
        << text;
}

TEST_F(Text_creator, AngleSettingSizesAndAngles)
{
    const double origin[3] = {1, 2, 3}, x_axis[3] = {1, 0, 0}, y_axis[3] = {0, 1, 0};
    const double quarter = std::atan(1.0) * 2;
    struct Case {
        bool setting;
        int kind;   // 0 a text entity, 1 a dimension2 of one line, 2 of two lines
        double height;
        int size_byte, angle;
        double x, y;
    } cases[] = {
        {false, 1, 7.9, 16, 0, 4, 5},
        {true, 0, 7.9, 16, 90, 1, 2},
        {true, 1, 7.9, 56, 90, 4, 5},     // its own height and unmapped origin
        {true, 1, 300.0, 224, 90, 4, 5},  // too high a height takes 60
        {true, 2, 7.9, 16, 90, 4, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        fresh(0);
        std::unique_ptr<Scoped_env> env;
        if (c.setting) env = std::make_unique<Scoped_env>("KS_CATIAV4_USE_TEXT_ANGLE", "1");
        read_catia_write_environment();
        Test_block b;
        if (c.kind == 0)
            add_text(b, {codes_of("T")}, origin, quarter, x_axis, y_axis);
        else if (c.kind == 1)
            add_dimension_text(b, {{0, "12"}, {0, ".5"}}, 1, c.height, quarter);
        else
            add_dimension_text(b, {{0, "A"}, {1, "B"}}, 2, c.height, quarter);
        EXPECT_EQ(dispatch(b), 1);
        const std::vector<int> lines = elements();
        ASSERT_EQ(lines.size(), c.kind == 2 ? 2u : 1u);
        const Written_line w = written_line(lines[0]);
        EXPECT_EQ(w.size_byte, c.size_byte);
        EXPECT_EQ(w.angle, c.angle);
        EXPECT_EQ(w.chars, font_bytes(c.kind == 1 ? "12.5" : c.kind == 2 ? "A" : "T"));
        EXPECT_NEAR(w.at[0], c.x, 1e-12);
        EXPECT_NEAR(w.at[1], c.y, 1e-12);
        if (c.kind == 2) {
            // At a quarter turn the second line steps along +x.
            const Written_line second = written_line(lines[1]);
            EXPECT_EQ(second.chars, font_bytes("B"));
            EXPECT_NEAR(second.at[0], 4 + 7.9 * 1.5, 1e-12);
        }
    }
}

}  // namespace text_creator_test
