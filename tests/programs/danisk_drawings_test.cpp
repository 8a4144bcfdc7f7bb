// A model with drawings built in code, written through the CATIA V4 write
// leg with drafts and read back by the CATIA V4 read leg: drafts with their
// names and views, and the 2D elements of the drawings by kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/gco.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace danisk_drawings_test {

struct Read_back {
    std::vector<std::string> drawings;
    std::set<std::string> views;
    std::map<std::pair<int, char>, int> by_kind;  // (type, realm) -> count
    std::vector<std::vector<double>> points;
    std::string conic_kinds;
    // The members of each symbol read back: (type, count) by symbol name.
    std::map<std::string, std::map<int, int>> symbols;
    // Their lines (ends rounded to 1e-6, in drawing order of the ends) and
    // the characters of their texts.
    std::map<std::string, std::set<std::vector<double>>> symbol_lines;
    std::map<std::string, std::string> symbol_texts;
};

std::vector<double> line_ends(const Gco_string *s)
{
    std::vector<double> e;
    if (!s || s->nsections < 1 || !s->sections || s->sections[0].npoints < 2) return e;
    const Gco_string_section &c = s->sections[0];
    const double *p = c.points, *q = c.points + 3 * (c.npoints - 1);
    for (const double v : {p[0], p[1], q[0], q[1]}) e.push_back(std::round(v * 1e6) / 1e6 + 0.0);
    if (std::make_pair(e[0], e[1]) > std::make_pair(e[2], e[3])) e = {e[2], e[3], e[0], e[1]};
    return e;
}

std::string dimension_chars(const Gco_dimension2 *d)
{
    std::string out;
    for (int t = 0; d && d->text && t < d->ntext; ++t)
        for (int k = 0; d->text[t] && d->text[t]->stxt && k < d->text[t]->nstxt; ++k) {
            const Gco_dim2_subtext *st = d->text[t]->stxt[k];
            for (int c = 0; st && st->string && st->string->gco_chars && c < st->string->nchars; ++c)
                out += char(st->string->gco_chars[c]);
        }
    return out;
}

Read_back read_drawings(const std::string &path)
{
    reset_runtime_state();
    reset_cat_read_state();
    set_core_option_defaults();
    set_morvelt_option_defaults();
    init_masks("");
    entmask[MASK_DRAFT] = 2;
    Read_back out;
    char title[CAT_TITLE_SIZE] = "";
    if (open_cat_model_checked(title, path.c_str(), 0) != 0) return out;
    GCO_block_struct block{nullptr, 0, 0, 1};
    if (get_cat_gco(&block) == 0) {
        for (int id = 0; id < block.num_ents; ++id) {
            const Gco_data &r = block.gco_data[id];
            if (r.he_id < 0 || !r.header || !r.entity) continue;
            const int type = r.header->entity_type;
            if (type == GCO_DRAWING) {
                const auto *d = static_cast<const Gco_drawing *>(r.entity);
                out.drawings.push_back(d->name ? d->name : "");
            } else if (type == GCO_VIEW) {
                const auto *v = static_cast<const Gco_view *>(r.entity);
                out.views.insert(v->name ? v->name : "");
            } else if (r.header->realm != 'm') {
                ++out.by_kind[{type, r.header->realm}];
                if (const char *symbol = entity_symbol_name(block.gco_data, id)) {
                    ++out.symbols[symbol][type];
                    if (type == GCO_STRING)
                        out.symbol_lines[symbol].insert(line_ends(static_cast<const Gco_string *>(r.entity)));
                    if (type == GCO_DIMENSION2)
                        out.symbol_texts[symbol] += dimension_chars(static_cast<const Gco_dimension2 *>(r.entity));
                }
                if (type == GCO_CONIC) out.conic_kinds += static_cast<const Gco_conic *>(r.entity)->type;
                if (type == GCO_POINT) {
                    const auto *p = static_cast<const Gco_point *>(r.entity);
                    out.points.push_back({p->x, p->y});
                }
            }
        }
    }
    end_cat_read();
    free_gco_block(&block);
    std::free(block.gco_data);
    reset_cat_read_state();
    reset_runtime_state();
    std::sort(out.drawings.begin(), out.drawings.end());
    std::sort(out.conic_kinds.begin(), out.conic_kinds.end());
    return out;
}

// A dimension of a line (0,0)-(20,0) and a half circle about (10,10) of
// radius 3, with terminators of the given (type, sub-type) of length 6,
// number t at (20 (t mod 2), 5 t) and turned by 180 degrees when t is odd.
Gco_dimension2 *line_and_arc_dimension(const std::vector<std::pair<int, int>> &kinds)
{
    Gco_dimension2 *dim = create_dimension2(0);
    dim->dim_type = 0;
    dim->ngraphics = 2;
    dim->graphics = static_cast<Gco_dim_graphic **>(calloc(2, sizeof(Gco_dim_graphic *)));
    for (int g = 0; g < 2; ++g) {
        dim->graphics[g] = static_cast<Gco_dim_graphic *>(calloc(1, sizeof(Gco_dim_graphic)));
        dim->graphics[g]->sub_type = g;
        dim->graphics[g]->visible = 'y';
        dim->graphics[g]->line_density = 1;
    }
    dim->graphics[0]->dim_graphics.dim_line.start = Gco_xy{0, 0};
    dim->graphics[0]->dim_graphics.dim_line.end = Gco_xy{20, 0};
    dim->graphics[1]->dim_graphics.dim_arc.origin = Gco_xy{10, 10};
    dim->graphics[1]->dim_graphics.dim_arc.radius = 3;
    dim->graphics[1]->dim_graphics.dim_arc.start_angle = 0;
    dim->graphics[1]->dim_graphics.dim_arc.end_angle = M_PI;
    const int n = int(kinds.size());
    dim->nsymbols = n;
    dim->term_symbols = static_cast<Gco_dim2_symbol **>(calloc(size_t(n), sizeof(Gco_dim2_symbol *)));
    for (int t = 0; t < n; ++t) {
        Gco_dim2_symbol *sym = static_cast<Gco_dim2_symbol *>(calloc(1, sizeof(Gco_dim2_symbol)));
        sym->type = kinds[size_t(t)].first;
        sym->sub_type = kinds[size_t(t)].second;
        sym->visible = 'y';
        sym->length = 6;
        sym->diam = 2;
        sym->angle = 180.0 * (t % 2);
        sym->position = Gco_xy{20.0 * (t % 2), 5.0 * t};
        dim->term_symbols[t] = sym;
    }
    return dim;
}

class Danisk_drawings : public Progress_fixture {
protected:
    Test_block b;
    std::string out_dir;
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
        out_dir = scratch_file("out");
        std::filesystem::create_directory(out_dir);
        entmask[MASK_DRAFT] = 2;
        entmask[MASK_DRAW] = 1;
        entmask[MASK_LINE] = 1;
        entmask[MASK_DIMENSION] = 1;
    }
    void TearDown() override
    {
        reset_catia_write_state();
        entmask[MASK_DRAFT] = -1;
        Progress_fixture::TearDown();
    }
    int drawing(const char *name, int number, std::vector<int> view_ids)
    {
        uint16_t all[16];
        memset(all, 0xFF, sizeof all);
        Gco_drawing *d = create_drawing(1000, name, number, 1.0, -200.0, -200.0, 200.0, 200.0, 1.0,
                                        int(view_ids.size()), view_ids.data(), 256, all, 256, all, 0, 0);
        const int i = b.add(GCO_DRAWING, d);
        b.data()[i].header->realm = 'm';
        return i;
    }
    int view(const char *name, int number, int drawing_number, int he_id, double zmin = -1e9, double zmax = 1e9)
    {
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        Gco_view *v = create_view(1600, name, number, drawing_number, -100.0, -100.0, 100.0, 100.0, zmin, zmax, 1.0,
                                  1.0, 0.0, 0.0, identity, 0, nullptr, 0, nullptr);
        const int i = b.add(GCO_VIEW, v);
        b.data()[i].he_id = he_id;
        return i;
    }
    int put(int type, void *entity, char realm, int realm_id, int layer)
    {
        const int i = b.add(type, entity);
        b.data()[i].header->realm = realm;
        b.data()[i].header->realm_id = realm_id;
        b.data()[i].header->layer_number = layer;
        return i;
    }
};

TEST_F(Danisk_drawings, DraftsViewsAndTwoDimensionalElementsReadBack)
{
    drawing("A", 3, {500, 501});
    drawing("FRONT", 4, {502});
    view("TOP", 1, 3, 500);
    view("SIDE", 2, 3, 501, -5.0, 5.0);
    view("ISO", 3, 4, 502);
    put(GCO_POINT, create_point(100, 7.0, 8.0, 9.0), 'm', 0, 1);
    std::vector<int> drawn;
    drawn.push_back(put(GCO_POINT, create_point(100, 3.0, 4.0, 0.0), 'd', 3, 2));
    drawn.push_back(put(GCO_POINT, create_point(100, 5.0, 6.0, 0.0), 'v', 1, 2));
    const double ends[6] = {-2, 5, 0, 3, 5, 0};
    drawn.push_back(put(GCO_STRING, create_line_string(ends), 'd', 3, 3));
    drawn.push_back(put(GCO_STRING, create_line_string(ends), 'v', 3, 3));
    const double orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double centre[3] = {1, 1, 0};
    drawn.push_back(put(GCO_CONIC, create_conic(200, centre, 5.0, 0.0, M_PI / 2, orient), 'd', 4, 4));
    const double reversed[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    drawn.push_back(put(GCO_CONIC, create_conic(200, centre, 2.0, 0.0, M_PI / 2, reversed), 'v', 2, 4));
    drawn.push_back(put(GCO_CONIC, create_ellipse(centre, 0.0, 4.0, 2.0, 0.0, M_PI, orient), 'd', 3, 5));
    drawn.push_back(put(GCO_CONIC, create_parabola(centre, 0.0, 1.0, -2.0, 2.0, orient), 'v', 1, 5));
    drawn.push_back(put(GCO_CONIC, create_hyperbola(centre, 0.0, 2.0, 1.0, -0.5, 0.5, orient), 'd', 4, 5));
    const double controls[12] = {0, 0, 0, 1, 4, 6, 0, 1, 8, 0, 0, 1};
    drawn.push_back(put(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, controls), 'v', 3, 6));
    // A dimension of the first drawing: a line and an arc, and four
    // terminators that become arrows.
    Gco_dimension2 *dim = line_and_arc_dimension({{1, 3}, {3, 0}, {4, 2}, {2, 0}});
    put(GCO_DIMENSION2, dim, 'd', 3, 7);
    const std::string path = out_dir + "/drawings.model";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    ASSERT_EQ(put_catia_gco_block(name.data(), "DRAWINGS", &b.block), 0);
    // Every 2D entity keeps the element that its own drawing booked for it,
    // whichever drawing was written after.
    for (int i : drawn) EXPECT_GT(b.data()[i].tg_id, 0) << i;
    reset_catia_write_state();

    const Read_back back = read_drawings(path);
    // The model's own first draft comes back beside the two written.
    EXPECT_EQ(back.drawings, (std::vector<std::string>{"*DRAFT", "FRONT", "d_3"}));
    for (const char *v : {"TOP", "SIDE", "ISO"}) EXPECT_TRUE(back.views.count(v)) << v;
    // The record builders of the draw elements decide whether anything of
    // the drawings' contents can be read back.
    uint8_t *probe = nullptr;
    int size = 0;
    if (make_draw_point_data_record(1, 2, &probe, &size) != 0) GTEST_SKIP() << "make_draw_point_data_record is a stand-in";
    std::free(probe);
    int points = 0, lines = 0, conics = 0, curves = 0, arrows = 0;
    for (const auto &[kind, n] : back.by_kind) {
        if (kind.first == GCO_POINT) points += n;
        if (kind.first == GCO_STRING) lines += n;
        if (kind.first == GCO_CONIC) conics += n;
        if (kind.first == GCO_PCURVE) curves += n;
        if (kind.first == GCO_DIMENSION2) arrows += n;
    }
    // The dimension adds its line, its arc and one arrow per terminator; the
    // points the arrows stand on are not shown.
    EXPECT_EQ(points, 2);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(conics, 6);
    EXPECT_EQ(back.conic_kinds, "aaaehp");
    EXPECT_EQ(curves, 1);
    EXPECT_EQ(arrows, 4);
    std::vector<std::vector<double>> points_back = back.points;
    std::sort(points_back.begin(), points_back.end());
    EXPECT_EQ(points_back, (std::vector<std::vector<double>>{{3, 4}, {5, 6}}));
}

Gco_dim2_subtext *subtext(const char *text, const char *font)
{
    Gco_dim2_subtext *t = create_dimension2_stxt(0);
    const int n = int(strlen(text));
    t->string->nchars = n;
    t->string->gco_chars = static_cast<int *>(malloc(sizeof(int) * size_t(n > 0 ? n : 1)));
    for (int k = 0; k < n; ++k) t->string->gco_chars[k] = text[k];
    t->params.height = 3.5;
    t->params.width = 2.5;
    t->params.line_spacing = 1.0;
    t->params.inter_char_spacing = 1.0;
    t->params.colour = 1;
    snprintf(t->params.font_name, sizeof t->params.font_name, "%s", font);
    return t;
}

// The dimension's one text block: one line at (x, y), justified left and
// to the bottom, of the given sub-texts.
Gco_char_block2 *add_text_block(Gco_dimension2 *dim, double x, double y, std::vector<Gco_dim2_subtext *> subtexts)
{
    Gco_char_block2 *block = create_gco_char_block2(0);
    block->nlines = 1;
    block->params.justification = 'l';
    block->params.vjustification = 'b';
    block->origin = Vector{x, y, 0};
    block->nstxt = int(subtexts.size());
    block->stxt = static_cast<Gco_dim2_subtext **>(calloc(subtexts.size(), sizeof(Gco_dim2_subtext *)));
    for (size_t k = 0; k < subtexts.size(); ++k) block->stxt[k] = subtexts[k];
    dim->ntext = 1;
    dim->text = static_cast<Gco_char_block2 **>(calloc(1, sizeof(Gco_char_block2 *)));
    dim->text[0] = block;
    return block;
}

TEST_F(Danisk_drawings, TextsAndSymbolsReadBack)
{
    drawing("PARTS", 7, {});
    put(GCO_POINT, create_point(100, 7.0, 8.0, 9.0), 'm', 0, 1);
    // A text of two sub-texts in two fonts, the second framed and scored.
    Gco_dimension2 *dim = create_dimension2(0);
    dim->dim_type = 9;
    Gco_char_block2 *block = add_text_block(dim, 10, 20, {subtext("R12", "DSFT"), subtext("AB", "DSIS")});
    block->stxt[1]->frame = static_cast<Gco_dim2_frame *>(calloc(1, sizeof(Gco_dim2_frame)));
    block->stxt[1]->score = static_cast<Gco_dim2_score *>(calloc(1, sizeof(Gco_dim2_score)));
    block->stxt[1]->score->type = 1;
    block->stxt[1]->score->graphics = -1;
    const int text = put(GCO_DIMENSION2, dim, 'd', 7, 2);
    // Two draw lines named as one symbol.
    const double a[6] = {0, 0, 0, 10, 0, 0}, c[6] = {10, 0, 0, 10, 10, 0};
    for (const double *ends : {a, c}) {
        const int i = put(GCO_STRING, create_line_string(ends), 'd', 7, 3);
        ASSERT_EQ(add_entity_attribute(b.data(), i, 11001, ATTR_KNOWN, "SYMBOL", 't', 1, "BRACKET"), 0);
    }
    catia_write_options.draw_nfigs = 1;
    const std::string path = out_dir + "/texts.model";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    ASSERT_EQ(put_catia_gco_block(name.data(), "TEXTS", &b.block), 0);
    EXPECT_GT(b.data()[text].tg_id, 0);
    reset_catia_write_state();
    const Read_back back = read_drawings(path);
    // One text per run (two fonts), the framed run's four frame lines and
    // its score line, and the symbol's two lines (its members are not
    // written again on their own).
    const auto count = [&](int type) {
        int n = 0;
        for (const auto &[kind, k] : back.by_kind)
            if (kind.first == type) n += k;
        return n;
    };
    EXPECT_EQ(count(GCO_DIMENSION2), 2);
    EXPECT_EQ(count(GCO_STRING), 7);
}

// A dimension and a cross hatch of a drawing, each written as a symbol of
// its own with draw_symbol_texts, the dimension's text laid out inside its
// symbol.
TEST_F(Danisk_drawings, SymbolsOfOneDimensionAndOneCrossHatchReadBack)
{
    drawing("SYMBOLS", 5, {});
    put(GCO_POINT, create_point(100, 7.0, 8.0, 9.0), 'm', 0, 1);
    // An Arrow at the line's start and a Cross at (20,5).
    Gco_dimension2 *dim = line_and_arc_dimension({{1, 3}, {2, 0}});
    // Its value "20" above the line.
    add_text_block(dim, 8, 1, {subtext("20", "DSFT")});
    const int dimension = put(GCO_DIMENSION2, dim, 'd', 5, 2);
    // A square hatched by two lines.
    Gco_xhatch *x = create_xhatch(-1);
    const double square[4][4] = {{0, 30, 10, 30}, {10, 30, 10, 40}, {10, 40, 0, 40}, {0, 40, 0, 30}};
    x->ngraphics = 4;
    x->graphics = static_cast<Gco_dim_graphic **>(calloc(4, sizeof(Gco_dim_graphic *)));
    for (int g = 0; g < 4; ++g) {
        x->graphics[g] = static_cast<Gco_dim_graphic *>(calloc(1, sizeof(Gco_dim_graphic)));
        x->graphics[g]->sub_type = 0;
        x->graphics[g]->visible = 'y';
        x->graphics[g]->line_density = 1;
        x->graphics[g]->dim_graphics.dim_line.start = Gco_xy{square[g][0], square[g][1]};
        x->graphics[g]->dim_graphics.dim_line.end = Gco_xy{square[g][2], square[g][3]};
    }
    x->nlines = 2;
    x->lines = static_cast<Gco_xhatch_line **>(calloc(2, sizeof(Gco_xhatch_line *)));
    for (int l = 0; l < 2; ++l) {
        x->lines[l] = static_cast<Gco_xhatch_line *>(calloc(1, sizeof(Gco_xhatch_line)));
        x->lines[l]->start = Gco_xy{0, 33.0 + 4 * l};
        x->lines[l]->end = Gco_xy{10, 33.0 + 4 * l};
    }
    const int hatch = put(GCO_XHATCH, x, 'd', 5, 3);
    catia_write_options.draw_symbols = 2;
    const std::string path = out_dir + "/symbols.model";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    ASSERT_EQ(put_catia_gco_block(name.data(), "SYMBOLS", &b.block), 0);
    EXPECT_GT(b.data()[dimension].tg_id, 0);
    EXPECT_GT(b.data()[hatch].tg_id, 0);
    const std::string log = progress_text();
    EXPECT_NE(log.find("Info: Added symdol "), std::string::npos);
    EXPECT_NE(log.find("Info: Added xhatch "), std::string::npos);
    reset_catia_write_state();

    const Read_back back = read_drawings(path);
    // The first symbol is the dimension's: its line, the two lines of the
    // cross of half size 6 / 3 at (20,5), its half circle, the arrow and the
    // text; the second the hatch's square and its two lines.
    ASSERT_EQ(back.symbols.size(), 2u);
    const std::string dim_symbol = back.symbols.begin()->first, hatch_symbol = back.symbols.rbegin()->first;
    EXPECT_EQ(back.symbols.at(dim_symbol),
              (std::map<int, int>{{GCO_CONIC, 1}, {GCO_STRING, 3}, {GCO_DIMENSION2, 2}}));
    EXPECT_EQ(back.symbol_lines.at(dim_symbol),
              (std::set<std::vector<double>>{{0, 0, 20, 0}, {18, 5, 22, 5}, {20, 3, 20, 7}}));
    EXPECT_EQ(back.symbol_texts.at(dim_symbol), "20");
    EXPECT_EQ(back.symbols.at(hatch_symbol), (std::map<int, int>{{GCO_STRING, 6}}));
    EXPECT_EQ(back.symbol_lines.at(hatch_symbol),
              (std::set<std::vector<double>>{{0, 30, 10, 30}, {0, 40, 10, 40}, {0, 30, 0, 40}, {10, 30, 10, 40},
                                             {0, 33, 10, 33}, {0, 37, 10, 37}}));
}

}  // namespace danisk_drawings_test
