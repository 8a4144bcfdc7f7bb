// A dimension's texts laid out as text figures of a symbol body: the runs
// and chunks by graphism, their positions, frames and scores, read back
// from the body's figures.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/draw/symbol_records.h"
#include "gco/annotation.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/gco_records.h"

namespace dimension_text_figures_test {

using namespace record_test;

struct Sub {
    std::string text;
    int nline = 1;
    double y = 0.0;
    int origin_in_use = 0;
    bool frame = false;
    int score = -1;
    std::vector<int> codes = {};
};

// A dimension2 of one text block at (10, 20), base angle 0, left bottom,
// of the given sub-texts: height 3.5, width 2, spacing 1, line spacing 1.
int add_dimension(Test_block &b, const std::vector<Sub> &subs, int nlines = 1, char justification = 'l')
{
    Gco_dimension2 *d = create_dimension2(0);
    Gco_char_block2 *t = create_gco_char_block2(0);
    t->nlines = nlines;
    t->origin.x = 10;
    t->origin.y = 20;
    t->params.justification = justification;
    t->params.vjustification = 'b';
    t->nstxt = int(subs.size());
    t->stxt = static_cast<Gco_dim2_subtext **>(calloc(subs.size(), sizeof(Gco_dim2_subtext *)));
    for (size_t k = 0; k < subs.size(); ++k) {
        Gco_dim2_subtext *s = create_dimension2_stxt(0);
        std::vector<int> codes = subs[k].codes;
        if (codes.empty())
            for (char ch : subs[k].text) codes.push_back(static_cast<unsigned char>(ch));
        s->string->nchars = int(codes.size());
        s->string->gco_chars = static_cast<int *>(calloc(codes.size() + 1, sizeof(int)));
        if (!codes.empty()) memcpy(s->string->gco_chars, codes.data(), codes.size() * sizeof(int));
        s->nline = subs[k].nline;
        s->origin.y = subs[k].y;
        s->origin_in_use = subs[k].origin_in_use;
        s->params.height = 3.5;
        s->params.width = 2;
        s->params.inter_char_spacing = 1;
        s->params.line_spacing = 1;
        s->params.font_id = 1;
        if (subs[k].frame) s->frame = static_cast<Gco_dim2_frame *>(calloc(1, sizeof(Gco_dim2_frame)));
        if (subs[k].score >= 0) {
            s->score = static_cast<Gco_dim2_score *>(calloc(1, sizeof(Gco_dim2_score)));
            s->score->type = subs[k].score;
            s->score->graphics = -1;
        }
        t->stxt[k] = s;
    }
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2 **>(calloc(1, sizeof(Gco_char_block2 *)));
    d->text[0] = t;
    return b.add(37, d);
}

// The figures of a body: code and, for text figures, the characters and
// the position of their string block.
struct Figure {
    int code;
    std::string text;
    double x, y;
};

std::vector<Figure> figures_of(const uint8_t *body, int length)
{
    std::vector<Figure> out;
    for (int at = 0; at + 8 <= length;) {
        const int units = (body[at] << 8) | body[at + 1];
        if (units < 1) break;
        Figure f{body[at + 2], "", 0, 0};
        if (f.code == 98) {
            // Block table: position and size (words from the body start) of
            // the position block (slot 0) and the string block (slot 5).
            const Bytes b(body, body + length);
            const size_t position = 8 * be32_at(b, size_t(at) + 8), string = 8 * be32_at(b, size_t(at) + 48);
            f.x = read_be_double(body + position + 32);
            f.y = read_be_double(body + position + 40);
            const int n = be16_at(b, string + 24);
            f.text.assign(reinterpret_cast<const char *>(body + string + 44), size_t(n));
        }
        out.push_back(f);
        at += 8 * units;
    }
    return out;
}

class Dimension_texts : public Element_records {
protected:
    void SetUp() override
    {
        Element_records::SetUp();
        int master = 0;
        ASSERT_EQ(build_master_record(&master), 0);
        catia_writer.current_view_number = 1;
    }
    std::vector<Figure> lay_out(Test_block &b, int id, std::vector<int> *flags = nullptr)
    {
        mean_x = mean_y = size = 0;
        free(body);
        body = nullptr;
        length = 0;
        EXPECT_EQ(append_dimension_text_figures(b.data(), id, flags ? flags->data() : nullptr, 1.0, &mean_x, &mean_y,
                                                &size, &length, &body),
                  0);
        return figures_of(body, length);
    }
    void TearDown() override
    {
        free(body);
        Element_records::TearDown();
    }
    double mean_x = 0, mean_y = 0, size = 0;
    int length = 0;
    uint8_t *body = nullptr;
};

TEST(DimensionTextPreparation, UpperAndLowerOriginsBecomeRelative)
{
    Test_block b;
    const int id = add_dimension(b, {{"A", 1, 0, 2}, {"B", 2, 0, 3}, {"C", 1, 0, 1}}, 2);
    EXPECT_EQ(prepare_dimension2_texts(b.data(), id), 0);
    const Gco_char_block2 *t = static_cast<Gco_dimension2 *>(b.data()[id].entity)->text[0];
    EXPECT_EQ(t->stxt[0]->origin_in_use, 0);
    EXPECT_EQ(t->stxt[0]->nline, 1);
    EXPECT_EQ(t->stxt[1]->origin_in_use, 0);
    EXPECT_EQ(t->stxt[1]->nline, 3);
    EXPECT_EQ(t->stxt[2]->origin_in_use, 1);
    EXPECT_EQ(t->nlines, 3);
}

TEST_F(Dimension_texts, SubTextsOfOneLineJoinIntoOneRun)
{
    Test_block b;
    const int id = add_dimension(b, {{"AB", 1, 0.0}, {"CD", 1, 0.05}, {" E", 1, 0.0}, {"FG", 1, 0.2}});
    std::vector<Figure> f = lay_out(b, id);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].code, 98);
    EXPECT_EQ(f[0].text, "AB CD E");
    EXPECT_EQ(f[1].text, "FG");
    // The second run goes on where the first ended: 7 characters of 2.
    EXPECT_DOUBLE_EQ(f[1].x, 10 + 7 * 2);
    EXPECT_DOUBLE_EQ(mean_x, (10 + 24) / 2.0);
    EXPECT_DOUBLE_EQ(size, (14 + 3.5) / 4);
    EXPECT_EQ(catia_writer.text_justification, 3);
    Scoped_env apart("KS_DONT_CONCAT_STXT", "1");
    read_catia_write_environment();
    f = lay_out(b, id);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[1].text, "CD");
}

TEST_F(Dimension_texts, ChunksFollowTheGraphismsThatHoldTheirCharacters)
{
    Test_block b;
    // 178 is held by DSFT only (at 67); 9999 by no graphism.
    const int id = add_dimension(b, {{"", 1, 0, 0, false, -1, {'A', 9999, 'B', 178, 'C'}}});
    std::vector<Figure> f = lay_out(b, id);
    // DSFT holds 178 at the place of C, but not C itself: three chunks.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].text, "A B");
    EXPECT_EQ(f[1].text, "C");
    EXPECT_EQ(f[2].text, "C");
    EXPECT_DOUBLE_EQ(f[1].x, 10 + 3 * 2);
    EXPECT_DOUBLE_EQ(f[2].x, 10 + 4 * 2);
    // A run that no graphism can start goes whole through DSUS as DSFT.
    Test_block c;
    const int lost = add_dimension(c, {{"", 1, 0, 0, false, -1, {9999, 'Z'}}});
    f = lay_out(c, lost);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].text, "*Z");
}

TEST_F(Dimension_texts, FramesScoresAndLines)
{
    Test_block b;
    const int id = add_dimension(b, {{"AB", 1, 0, 0, true, 2}, {"CD", 2}}, 2);
    const std::vector<Figure> f = lay_out(b, id);
    // Text, four frame lines, one score line; then the second line's text
    // one line advance (3.5) below the first line's start.
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0].code, 98);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(f[size_t(k)].code, 81) << k;
    EXPECT_EQ(f[6].code, 98);
    EXPECT_DOUBLE_EQ(f[0].y, 20 + 3.5);
    EXPECT_DOUBLE_EQ(f[6].x, 10);
    EXPECT_DOUBLE_EQ(f[6].y, 20);
}

TEST_F(Dimension_texts, AnInvalidJustificationKeepsTheCodesInUse)
{
    Test_block b;
    const int id = add_dimension(b, {{"AB"}}, 1, 'x');
    lay_out(b, id);
    EXPECT_EQ(catia_writer.text_justification, 3);
    EXPECT_NE(progress_text().find("Error with Horizontal justification"), std::string::npos);
    Test_block c;
    const int centred = add_dimension(c, {{"AB"}}, 1, 'c');
    lay_out(c, centred);
    EXPECT_EQ(catia_writer.text_justification, 6);
}

}  // namespace dimension_text_figures_test
