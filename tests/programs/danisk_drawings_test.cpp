// A model with drawings built in code, written through the CATIA V4 write
// leg with drafts and read back by the CATIA V4 read leg: drafts with their
// names and views, and the 2D elements of the drawings by kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/programs/rerere_read_back.h"
#include "tests/support/cat_env.h"
#include "tests/support/gco_records.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace danisk_drawings_test {

// One sub-text of a text read back: its characters, where its block
// stands, its height and font.
struct Text_back {
    std::string chars;
    double x, y, height;
    std::string font;
};

struct Read_back {
    std::vector<std::string> drawings;
    std::set<std::string> views;
    std::map<std::pair<int, char>, int> by_kind;  // (type, realm) -> count
    std::vector<std::vector<double>> points;
    std::string conic_kinds;
    std::vector<Text_back> texts;
    // The members of each symbol read back: (type, count) by symbol name.
    std::map<std::string, std::map<int, int>> symbols;
    // Their lines (ends rounded to 1e-6, in drawing order of the ends) and
    // the characters of their texts.
    std::map<std::string, std::set<std::vector<double>>> symbol_lines;
    std::map<std::string, std::string> symbol_texts;
    // The terminators of the arrows read back: x, y and angle in degrees
    // (0 to 360), rounded to 1e-6.
    std::vector<std::vector<double>> arrows;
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

std::string subtext_chars(const Gco_dim2_subtext *st)
{
    std::string out;
    for (int c = 0; st && st->string && st->string->gco_chars && c < st->string->nchars; ++c)
        out += char(st->string->gco_chars[c]);
    return out;
}

std::string dimension_chars(const Gco_dimension2 *d)
{
    std::string out;
    for (int t = 0; d && d->text && t < d->ntext; ++t)
        for (int k = 0; d->text[t] && d->text[t]->stxt && k < d->text[t]->nstxt; ++k)
            out += subtext_chars(d->text[t]->stxt[k]);
    return out;
}

void add_texts(const Gco_dimension2 *d, std::vector<Text_back> *texts)
{
    for (int k = 0; d->text && k < d->ntext; ++k) {
        const Gco_char_block2 *block = d->text[k];
        for (int j = 0; block && block->stxt && j < block->nstxt; ++j) {
            const Gco_dim2_subtext *t = block->stxt[j];
            if (!t) continue;
            // An absolute origin of its own, or its block's.
            const bool own = t->origin_in_use == 1;
            texts->push_back(Text_back{
                subtext_chars(t), own ? t->origin.x : block->origin.x, own ? t->origin.y : block->origin.y,
                t->params.height,
                std::string(t->params.font_name, strnlen(t->params.font_name, sizeof t->params.font_name))});
        }
    }
}

Read_back read_drawings(const std::string &path)
{
    reset_run_state();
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
                if (type == GCO_DIMENSION2) add_texts(static_cast<const Gco_dimension2 *>(r.entity), &out.texts);
                if (type == GCO_DIMENSION2 && static_cast<const Gco_dimension2 *>(r.entity)->dim_type == 21) {
                    const auto *d = static_cast<const Gco_dimension2 *>(r.entity);
                    for (int k = 0; d->term_symbols && k < d->nsymbols; ++k) {
                        const Gco_dim2_symbol *t = d->term_symbols[k];
                        const double angle = std::fmod(std::fmod(t->angle, 360.0) + 360.0, 360.0);
                        std::vector<double> a;
                        for (const double v : {t->position.x, t->position.y, angle})
                            a.push_back(std::round(v * 1e6) / 1e6 + 0.0);
                        if (a[2] == 360.0) a[2] = 0.0;
                        out.arrows.push_back(a);
                    }
                }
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
    reset_run_state();
    std::sort(out.drawings.begin(), out.drawings.end());
    std::sort(out.conic_kinds.begin(), out.conic_kinds.end());
    std::sort(out.arrows.begin(), out.arrows.end());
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
        // Tests set the target and drawing options of the write.
        set_catia_write_option_defaults();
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
    // Each arrow stands at its terminator's position and points its way:
    // terminator t at (20 (t mod 2), 5 t), turned by 180 degrees when odd.
    EXPECT_EQ(back.arrows, (std::vector<std::vector<double>>{{0, 0, 0}, {0, 10, 0}, {20, 5, 180}, {20, 15, 180}}));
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

// The draw text elements of the data section of a model file: the body of
// each one's text parameter sub-record (type 165).
std::vector<std::vector<uint8_t>> draw_text_parameters(const std::string &path)
{
    std::vector<std::vector<uint8_t>> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    auto be32 = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               bytes[at + 3];
    };
    const size_t section = 25 * 80, length = be32(24 * 80);
    for (size_t at = section; at + 16 <= section + length && at + 16 <= bytes.size();) {
        const size_t units = be32(at + 4);
        if (units < 2 || at + 8 * units > bytes.size()) break;
        const int count = (bytes[at + 10] << 8) | bytes[at + 11];
        size_t sub = at + 16;
        for (int k = 0; k < count && sub + 8 <= at + 8 * units; ++k) {
            const size_t sub_units = be32(sub + 4);
            if (sub_units < 1) break;
            if (((bytes[sub + 2] << 8) | bytes[sub + 3]) == 165)
                out.emplace_back(bytes.begin() + long(sub + 8), bytes.begin() + long(sub + 8 * sub_units));
            sub += 8 * sub_units;
        }
        at += 8 * units;
    }
    return out;
}

// The font that the font table gives a dimension text's graphism (DSUS,
// the first graphism that holds its characters) reaches its draw text
// element: the width ratio is taken against the font's width
// factor and the font's number is the element's.
TEST_F(Danisk_drawings, DimensionTextTakesItsFontsValues)
{
    const std::string fonts = scratch_file("fonts.txt");
    {
        FILE *f = fopen(fonts.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(" 9 CHR_DSUS DSUS 3 2.0 4.0 0.5 0\n", f);
        fclose(f);
    }
    Scoped_cat_env file_only("KS_QRN_FONTS", "1");
    translator_options.catia_fonts = strdup(fonts.c_str());
    reset_font_reports();
    drawing("FONTS", 3, {});
    put(GCO_POINT, create_point(100, 7.0, 8.0, 9.0), 'm', 0, 1);
    Gco_dimension2 *dim = create_dimension2(0);
    dim->dim_type = 9;
    add_text_block(dim, 10, 20, {subtext("R12", "DSFT")});
    put(GCO_DIMENSION2, dim, 'd', 3, 2);
    const std::string path = out_dir + "/fonts.model";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int written = put_catia_gco_block(name.data(), "FONTS", &b.block);
    reset_font_reports();
    std::free(translator_options.catia_fonts);
    translator_options.catia_fonts = nullptr;
    ASSERT_EQ(written, 0);
    const auto texts = draw_text_parameters(path);
    ASSERT_EQ(texts.size(), 1u);
    const std::vector<uint8_t> &body = texts[0];
    ASSERT_GE(body.size(), 28u);
    // Width 2.5 mm against the font's width factor 4: 2.5 / (2.375 x 4).
    float ratio = 0;
    const uint32_t bits = (uint32_t(body[20]) << 24) | (uint32_t(body[21]) << 16) | (uint32_t(body[22]) << 8) | body[23];
    std::memcpy(&ratio, &bits, 4);
    EXPECT_FLOAT_EQ(ratio, float(2.5 / (2.375 * 4.0)));
    EXPECT_EQ(body[27], 9);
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
    // At debug level 20 the drawing's dimensions are counted: the cross
    // hatch is one of them.
    catia_write_options.debug_level = 20;
    gco_progress_globals.debug = 1;
    ASSERT_EQ(put_catia_gco_block(name.data(), "SYMBOLS", &b.block), 0);
    EXPECT_GT(b.data()[dimension].tg_id, 0);
    EXPECT_GT(b.data()[hatch].tg_id, 0);
    const std::string log = progress_text();
    EXPECT_NE(log.find("DEBUG Number of dimensions was 2\n"), std::string::npos);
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

// The 2D elements of the view, each on a layer of its own: a point, a
// line, an ellipse, a parabola, a hyperbola and a draw curve. Called once
// for the block written and once for the block the read-back is held
// against (the write may change what it is given).
void add_view_elements(const std::function<void(int type, void *entity, int layer)> &add)
{
    add(GCO_POINT, create_point(100, 3.0, 4.0, 0.0), 2);
    const double ends[6] = {-2, 5, 0, 3, 5, 0};
    add(GCO_STRING, create_line_string(ends), 3);
    const double centre[3] = {1, 1, 0};
    add(GCO_CONIC, create_ellipse(centre, 0.5, 4.0, 2.0, 0.25, M_PI, IDENTITY), 4);
    add(GCO_CONIC, create_parabola(centre, 0.3, 1.0, -2.0, 1.5, IDENTITY), 5);
    add(GCO_CONIC, create_hyperbola(centre, -0.2, 2.0, 1.0, -0.5, 0.75, IDENTITY), 6);
    const double controls[12] = {0, 0, 0, 1, 4, 6, 0, 1, 8, 0, 0, 1};
    add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, controls), 7);
}

// The standalone record of the type on the layer, -1 without one.
int on_layer(const Test_block &b, int type, int layer)
{
    for (int id : rerere_read_back::of_type(b, type, true))
        if (b.block.gco_data[id].header->layer_number == layer) return id;
    return -1;
}

// A curve's start and end point, the lesser first: the same ends whichever
// way the curve runs.
std::vector<double> curve_ends(Test_block &b, int id)
{
    const double params[2] = {0, 1};
    double points[6] = {};
    EXPECT_EQ(eval_curve_points(b.data(), id, 2, params, 1, points), 0);
    std::vector<double> a(points, points + 3), c(points + 3, points + 6);
    if (c < a) std::swap(a, c);
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

// The largest distance of a curve's points (at 17 even steps of its range)
// from another curve.
double furthest_from(Test_block &from, int from_id, Test_block &to, int to_id)
{
    double params[17], points[17 * 3];
    for (int k = 0; k < 17; ++k) params[k] = k / 16.0;
    EXPECT_EQ(eval_curve_points(from.data(), from_id, 17, params, 1, points), 0);
    double furthest = 0;
    for (int k = 0; k < 17; ++k) {
        double foot[3], param = 0, distance = 1e300;
        EXPECT_EQ(project_point_to_curve(to.data(), to_id, points + 3 * k, 1e-12, foot, &param, &distance), 0);
        furthest = std::max(furthest, distance);
    }
    return furthest;
}

class Danisk_drawings_program : public Danisk_drawings, public testing::WithParamInterface<int> {};

TEST_P(Danisk_drawings_program, MorveltReadsTheDrawingBackAsWritten)
{
    // The drawings cannot come to danisk through a RERERE database, which
    // holds none; the write leg is driven from the block, and the model it
    // writes goes through morvelt as a program. A drawing is written in AIX
    // form on either target.
    const int mvs = GetParam();
    drawing("SHEET", 3, {500});
    view("FRONT", 1, 3, 500);
    put(GCO_POINT, create_point(100, 7.0, 8.0, 9.0), 'm', 0, 1);
    add_view_elements([&](int type, void *entity, int layer) { put(type, entity, 'v', 1, layer); });
    // A plain text, and a dimension whose text becomes a text figure of a
    // symbol beside its line and half circle.
    Gco_dimension2 *text = create_dimension2(0);
    text->dim_type = 9;
    add_text_block(text, 10, 20, {subtext("HELLO", "DSFT")});
    put(GCO_DIMENSION2, text, 'v', 1, 10);
    Gco_dimension2 *dim = line_and_arc_dimension({});
    add_text_block(dim, 30, 40, {subtext("R12", "DSFT")});
    put(GCO_DIMENSION2, dim, 'v', 1, 11);
    catia_write_options.mvs = mvs;
    catia_write_options.draw_symbols = 1;

    Scratch_dir dir(std::string("danisk_drawing_program_") + (mvs ? "mvs" : "aix"));
    const std::string model = dir.file("sheet.model"), back = dir.file("sheet.sea"), log = dir.file("sheet.log");
    std::vector<char> name(model.begin(), model.end());
    name.push_back('\0');
    ASSERT_EQ(put_catia_gco_block(name.data(), "SHEET", &b.block), 0) << progress_text();
    EXPECT_EQ(contains(progress_text(), "Creation of MVS 2D is not allowed defaulting to AIX"), mvs == 1);
    reset_catia_write_state();

    const Program_run run = run_program("morvelt", {"-i", model, "-o", back, "-l", log, "draft", "ent_messages"}, dir);
    const std::string progress = read_file(log);
    ASSERT_EQ(run.exit_code, 0) << progress;
    // One line per element read; the symbol adds its line and half circle.
    const std::vector<std::pair<std::string, int>> read = {
        {"point", 1}, {"line", 2}, {"ellipse", 1}, {"parabola", 1}, {"hyperbola", 1}, {"curve", 1}, {"circle", 1},
        {"symbol", 1}};
    for (const auto &[kind, n] : read)
        EXPECT_EQ(count_of(progress, "\ndraw " + kind + " "), n) << kind << progress;
    // The model's own first draft beside the one written; the two texts.
    EXPECT_EQ(listing_row(progress, "Drawings"), 2) << progress;
    EXPECT_EQ(listing_row(progress, "Texts"), 2) << progress;
    EXPECT_EQ(listing_row(progress, "Conics"), 3) << progress;
    EXPECT_EQ(listing_row(progress, "Arcs"), 1) << progress;
    EXPECT_EQ(listing_row(progress, "Curves"), 1) << progress;

    // The geometry morvelt stored, against the elements as they were made:
    // each curve lies on the other along its whole range and they end
    // alike, to 1e-9 of the drawing's size.
    Test_block returned, expected;
    rerere_read_back::read_database(back, &returned, false);
    add_view_elements([&](int type, void *entity, int layer) {
        const int id = expected.add(type, entity);
        expected.data()[id].header->layer_number = layer;
    });
    const int p = on_layer(returned, GCO_POINT, 2);
    ASSERT_GE(p, 0);
    const auto *point = static_cast<const Gco_point *>(returned.block.gco_data[p].entity);
    EXPECT_NEAR(point->x, 3, 1e-9);
    EXPECT_NEAR(point->y, 4, 1e-9);
    EXPECT_NEAR(point->z, 0, 1e-9);
    for (int layer = 3; layer <= 7; ++layer) {
        SCOPED_TRACE(testing::Message() << "layer " << layer);
        const int source = layer - 2;
        int back_id = -1;
        for (int type : {GCO_STRING, GCO_CONIC, GCO_PCURVE})
            if (back_id < 0) back_id = on_layer(returned, type, layer);
        ASSERT_GE(back_id, 0);
        EXPECT_LT(furthest_from(expected, source, returned, back_id), 1e-8);
        EXPECT_LT(furthest_from(returned, back_id, expected, source), 1e-8);
        const std::vector<double> a = curve_ends(expected, source), c = curve_ends(returned, back_id);
        for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(a[k], c[k], 1e-8) << k;
    }
    // The symbol's line and half circle, placed where the dimension had
    // them.
    const int line = on_layer(returned, GCO_STRING, 11);
    ASSERT_GE(line, 0);
    const auto *s = static_cast<const Gco_string *>(returned.block.gco_data[line].entity);
    ASSERT_EQ(s->nsections, 1);
    ASSERT_EQ(s->sections[0].npoints, 2);
    const std::vector<double> ends(s->sections[0].points, s->sections[0].points + 6);
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(ends[k], (std::vector<double>{0, 0, 0, 20, 0, 0})[k], 1e-9) << k;
    const int arc = on_layer(returned, GCO_CONIC, 11);
    ASSERT_GE(arc, 0);
    const auto *c = static_cast<const Gco_conic *>(returned.block.gco_data[arc].entity);
    EXPECT_EQ(c->type, 'a');
    const double half_circle[5] = {10, 10, 3, 0, M_PI};
    const double got[5] = {c->vertex.x, c->vertex.y, c->hmajor, c->start_angle, c->end_angle};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(got[k], half_circle[k], 1e-9) << k;

    // Texts are not stored in a RERERE database: the model is read again
    // here, as morvelt reads it. Each text comes back centred on its box:
    // height as written, the middle of a one-line box half a height above
    // the baseline, to the right of where the text starts.
    const Read_back texts = read_drawings(model);
    ASSERT_EQ(texts.texts.size(), 2u);
    std::map<std::string, Text_back> by_chars;
    for (const Text_back &t : texts.texts) by_chars[t.chars] = t;
    for (const auto &[chars, x, y] : {std::tuple<std::string, double, double>{"HELLO", 10, 20}, {"R12", 30, 40}}) {
        SCOPED_TRACE(chars);
        ASSERT_EQ(by_chars.count(chars), 1u);
        const Text_back &t = by_chars[chars];
        EXPECT_NEAR(t.height, 3.5, 1e-9);
        EXPECT_NEAR(t.y, y + 1.75, 1e-9);
        EXPECT_GT(t.x, x);
        EXPECT_LT(t.x, x + 3.5 * double(chars.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Danisk_drawings_program, testing::Values(0, 1));

}  // namespace danisk_drawings_test
