// The drawing writers and the drawing pass on a block built in code: which
// entities a drawing takes, the target ids of what is not written, the
// written count, symbol names and the centre of an empty dimension.
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/driver/tgid_map.h"
#include "gco/annotation.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/gco_records.h"

namespace drawing_writers_test {

using namespace record_test;

class Drawing_writers : public Element_records {
protected:
    Test_block b;
    int drawing = -1, view = -1;
    void SetUp() override
    {
        Element_records::SetUp();
        catia_writer.model_size = 10000.0;
        catia_writer.drafts_written = 1;
        int size = 0;
        ASSERT_EQ(build_master_record(&size), 0);
        entmask[MASK_LINE] = 1;
        entmask[MASK_DIMENSION] = 1;
    }
    // A drawing numbered 3 with one view numbered 5.
    void add_drawing(int views = 1)
    {
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const int view_he_id = 100;
        uint16_t all[16];
        memset(all, 0xFF, sizeof all);
        Gco_drawing *d = create_drawing(1000, "PLAN", 3, 1.0, -100.0, -100.0, 100.0, 100.0, 1.0, views, &view_he_id,
                                        256, all, 256, all, 0, 0);
        drawing = b.add(GCO_DRAWING, d);
        if (views > 0) {
            Gco_view *v = create_view(1600, "TOP", 5, 3, -50.0, -50.0, 50.0, 50.0, -1e9, 1e9, 2.0, 2.0, 0.0, 0.0,
                                      identity, 0, nullptr, 0, nullptr);
            view = b.add(GCO_VIEW, v);
            b.data()[view].he_id = view_he_id;
        }
    }
    int add_2d(int type, void *entity, char realm, int realm_id)
    {
        const int i = b.add(type, entity);
        b.data()[i].header->realm = realm;
        b.data()[i].header->realm_id = realm_id;
        return i;
    }
    // The drawing's draft alone, its view current (the plane of the line
    // figures).
    void draft_only()
    {
        add_drawing(0);
        int rows = 0;
        Draft_row *table = nullptr;
        ASSERT_EQ(create_draft(1, drawing, &b.block, b.block.num_ents, 0, &rows, &table), 0);
        free(table);
    }
    int run(int *written)
    {
        int rows = 0;
        Draft_row *table = nullptr;
        EXPECT_EQ(create_draft(1, drawing, &b.block, b.block.num_ents, 0, &rows, &table), 0);
        return write_drawing_entities(1, drawing, &b.block, b.block.num_ents, written, table, rows);
    }
};

TEST_F(Drawing_writers, TargetIdsOfDrawEntitiesThatAreNotDrawn)
{
    add_drawing();
    const double ends[6] = {0, 0, 0, 1e-5, 0, 0};
    const int tiny = add_2d(GCO_STRING, create_line_string(ends), 'd', 3);
    const double far[6] = {0, 0, 0, 10, 0, 0};
    const int other = add_2d(GCO_STRING, create_line_string(far), 'd', 4);
    const int hidden = add_2d(GCO_STRING, create_line_string(far), 'v', 5);
    ASSERT_EQ(add_entity_attribute(b.data(), hidden, ATTR_COLOUR_RECORD, ATTR_KNOWN, "ENT VIS ATTR", 'i', 8, 5, 0, 0, 0,
                                   0, 0, 2, -1),
              0);
    b.data()[hidden].attributes->records[0].values[4].d = 1.0;
    b.data()[hidden].tg_id = TGID_NOT_WRITTEN;
    catia_write_options.draw_lines = 2;
    int written = 0;
    EXPECT_EQ(run(&written), 0);
    EXPECT_EQ(b.data()[tiny].tg_id, TGID_TOO_SMALL);
    EXPECT_EQ(b.data()[other].tg_id, TGID_NOT_IN_VIEW);
    EXPECT_EQ(b.data()[hidden].tg_id, TGID_HIDDEN);
    EXPECT_EQ(written, 0);
    EXPECT_NE(progress_text().find("Warning - line length too small - 0.000010"), std::string::npos);
}

// A conic of a view that turns the drawing by 0.5 about z: the view's angle
// is added once, also when the conic is written interval by interval.
TEST_F(Drawing_writers, ViewConicTurnsOnceWithItsIntervals)
{
    const int view_he_id = 100;
    uint16_t all[16];
    memset(all, 0xFF, sizeof all);
    drawing = b.add(GCO_DRAWING, create_drawing(1000, "PLAN", 3, 1.0, -100.0, -100.0, 100.0, 100.0, 1.0, 1,
                                                &view_he_id, 256, all, 256, all, 0, 0));
    const double c = std::cos(0.5), s = std::sin(0.5);
    const double turn[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    view = b.add(GCO_VIEW, create_view(1600, "TOP", 5, 3, -50.0, -50.0, 50.0, 50.0, -1e9, 1e9, 1.0, 1.0, 0.0, 0.0,
                                       turn, 0, nullptr, 0, nullptr));
    b.data()[view].he_id = view_he_id;
    Gco_conic *arc = create_conic(0, nullptr);
    arc->type = 'a';
    arc->hmajor = arc->hminor = 10;
    arc->start_angle = 0.0;
    arc->end_angle = 1.0;
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    memcpy(arc->orient, identity, sizeof identity);
    const int conic = add_2d(GCO_CONIC, arc, 'v', 5);
    for (int lines : {0, 2}) {
        SCOPED_TRACE(lines);
        catia_write_options.draw_lines = lines;
        arc->start_angle = 0.0;
        arc->end_angle = 1.0;
        int written = 0;
        EXPECT_EQ(run(&written), 0);
        const int element = b.data()[conic].tg_id;
        ASSERT_GT(element, 0) << progress_text();
        // The circle's data: centre, radius, start and end angle.
        const Bytes data = stream_bytes(data_stream());
        const size_t at = 8 * size_t(element - 1) + 24;
        EXPECT_NEAR(read_be_double(&data[at + 24]), 0.5, 1e-8);
        EXPECT_NEAR(read_be_double(&data[at + 32]), 1.5, 1e-8);
    }
}

TEST_F(Drawing_writers, WrittenCountTakesOnlyWhatIsWritten)
{
    add_drawing();
    // A face that reaches the loop and a dimension of the model realm with
    // the model-text option off: neither is written, neither counted.
    const int face = b.add(GCO_FACE, nullptr);
    b.data()[face].entity = calloc(1, sizeof(Gco_face));
    static_cast<Gco_face *>(b.data()[face].entity)->gco_type = GCO_FACE;
    b.data()[face].header->realm = 'd';
    b.data()[face].header->realm_id = 3;
    add_2d(GCO_DIMENSION2, create_dimension2(0), 'm', 0);
    // A cross hatch of the drawing without symbols: no element.
    const int hatch = add_2d(GCO_XHATCH, create_xhatch(-1), 'd', 3);
    int written = 0;
    EXPECT_EQ(run(&written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(b.data()[hatch].tg_id, 100 + hatch);
}

TEST_F(Drawing_writers, EmptyDimensionIsReportedAndSitsAtTheOrigin)
{
    add_drawing(0);
    const int dim = add_2d(GCO_DIMENSION2, create_dimension2(0), 'd', 3);
    double cx = 7, cy = 7, radius = 7;
    uint8_t *figure = nullptr;
    int length = 0;
    EXPECT_EQ(add_dimension_to_nfig(1, b.data(), dim, 1.0, &cx, &cy, &radius, &length, &figure), 0);
    EXPECT_EQ(cx, 0.0);
    EXPECT_EQ(cy, 0.0);
    EXPECT_EQ(radius, 0.0);
    EXPECT_EQ(length, 0);
    free(figure);
    int written = 0;
    run(&written);
    EXPECT_NE(progress_text().find("Warn ignoring dimension 1 as it has no graphics or text"), std::string::npos);
}

TEST_F(Drawing_writers, SymbolNamesFollowTheCounter)
{
    set_symbol_counter(10000);
    int element = 0, error = 0;
    char *name = nullptr;
    write_symbol_element(0, 0, 0, 0, nullptr, 1, &element, &name, &error);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "SYM10000        ");
    EXPECT_EQ(symbol_counter(), 10001);
    free(name);
}

TEST_F(Drawing_writers, CoincidentBezierGivesNoDrawCurve)
{
    const double points[12] = {1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, points);
    ASSERT_NE(c, nullptr);
    Draw_curve_data data{nullptr, 7};
    EXPECT_EQ(bezier_to_draw_curve(c, &data), 1);
    EXPECT_EQ(data.block, nullptr);
    EXPECT_EQ(data.size, 0);
    free_pcurve(&c);
}

// ---- symbols of one dimension or cross hatch ---------------------------------------------------

Gco_dim_graphic *graphic_line(double x0, double y0, double x1, double y1, int density, int font, int colour)
{
    auto *g = static_cast<Gco_dim_graphic *>(calloc(1, sizeof(Gco_dim_graphic)));
    g->sub_type = DIM_GRAPHIC_LINE;
    g->visible = 'y';
    g->dim_graphics.dim_line.start = Gco_xy{x0, y0};
    g->dim_graphics.dim_line.end = Gco_xy{x1, y1};
    g->line_density = density;
    g->line_font = font;
    g->colour = colour;
    return g;
}

// One figure sub-record: its header bytes and its reals.
struct Figure {
    std::vector<int> head;
    std::vector<double> reals;
};

std::vector<Figure> figures_of(const uint8_t *figure, int length)
{
    std::vector<Figure> out;
    for (int at = 0; at + 8 <= length;) {
        const int words = (figure[at] << 8) | figure[at + 1];
        if (words < 1 || at + 8 * words > length) break;
        Figure f;
        f.head.assign(figure + at, figure + at + 8);
        for (int k = 1; k < words; ++k) f.reals.push_back(stored_double(figure + at + 8 * k, 0));
        out.push_back(f);
        at += 8 * words;
    }
    return out;
}

void expect_reals(const Figure &f, const std::vector<double> &values, const char *what)
{
    ASSERT_EQ(f.reals.size(), values.size()) << what;
    for (size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(f.reals[k], values[k], 1e-9) << what << " " << k;
}

// A dimension of a line (0,0)-(20,0) and a half circle about (10,10) of
// radius 3, an Arrow at (0,0) that stands for the line, and a Cross at
// (20,0); colour 4, layer 9.
int add_symbol_dimension(Test_block &b)
{
    Gco_dimension2 *dim = create_dimension2(0);
    dim->ngraphics = 2;
    dim->graphics = static_cast<Gco_dim_graphic **>(calloc(2, sizeof(Gco_dim_graphic *)));
    dim->graphics[0] = graphic_line(0, 0, 20, 0, 1, 0, 0);
    auto *arc = static_cast<Gco_dim_graphic *>(calloc(1, sizeof(Gco_dim_graphic)));
    arc->sub_type = DIM_GRAPHIC_ARC;
    arc->visible = 'y';
    arc->dim_graphics.dim_arc.origin = Gco_xy{10, 10};
    arc->dim_graphics.dim_arc.radius = 3;
    arc->dim_graphics.dim_arc.start_angle = 0;
    arc->dim_graphics.dim_arc.end_angle = M_PI;
    arc->line_density = 3;
    dim->graphics[1] = arc;
    const int kinds[2][2] = {{1, 3}, {2, 0}};
    dim->nsymbols = 2;
    dim->term_symbols = static_cast<Gco_dim2_symbol **>(calloc(2, sizeof(Gco_dim2_symbol *)));
    for (int t = 0; t < 2; ++t) {
        auto *sym = static_cast<Gco_dim2_symbol *>(calloc(1, sizeof(Gco_dim2_symbol)));
        sym->type = kinds[t][0];
        sym->sub_type = kinds[t][1];
        sym->visible = 'y';
        sym->length = 6;
        sym->position = Gco_xy{20.0 * t, 0};
        sym->line_density = 2;
        sym->line_font = 2;
        sym->colour = 7;
        dim->term_symbols[t] = sym;
    }
    // The arrow stands for graphic 0; an index beyond the graphics is passed over.
    dim->term_symbols[0]->ngraphics = 2;
    dim->term_symbols[0]->graphics = static_cast<int *>(malloc(2 * sizeof(int)));
    dim->term_symbols[0]->graphics[0] = 0;
    dim->term_symbols[0]->graphics[1] = 7;
    const int i = b.add(GCO_DIMENSION2, dim);
    b.data()[i].header->realm = 'd';
    b.data()[i].header->realm_id = 3;
    b.data()[i].header->layer_number = 9;
    EXPECT_EQ(add_entity_attribute(b.data(), i, 1002, ATTR_KNOWN, "COLOUR", 'i', 2, 1, 4), 0);
    return i;
}

TEST_F(Drawing_writers, DimensionBecomesTheFiguresOfOneSymbol)
{
    draft_only();
    const int dim = add_symbol_dimension(b);
    double cx = 0, cy = 0, radius = 0;
    uint8_t *figure = nullptr;
    int length = 0;
    EXPECT_EQ(add_dimension_to_nfig(1, b.data(), dim, 1.0, &cx, &cy, &radius, &length, &figure), 0);
    const std::vector<Figure> f = figures_of(figure, length);
    free(figure);
    // The arrow, then the graphics the arrow does not stand for: the half
    // circle and the two lines of the cross the Cross became.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(length, 4 * 48);
    // Arrow type 2 (a filled Arrow) in the subtype, colour 4, thickness code
    // 3 and line type 3 from the symbol; at (6,0) pointing back along 6 with
    // the size 1 x 6 / 3.
    EXPECT_EQ(f[0].head, (std::vector<int>{0, 6, 100, 12, 9, 0x83, 3, 0x20}));
    EXPECT_NEAR(f[0].reals[0], 6.0, 1e-12);
    EXPECT_NEAR(f[0].reals[1], 0.0, 1e-12);
    EXPECT_NEAR(f[0].reals[3], 6.0, 1e-12);
    EXPECT_NEAR(f[0].reals[4], 2.0, 1e-12);
    // The half circle: density 3 is thickness code 1; angles in radians.
    EXPECT_EQ(f[1].head, (std::vector<int>{0, 6, 82, 0, 9, 0x83, 1, 0}));
    expect_reals(f[1], {10, 10, 3, 0, 3.141592654}, "arc");
    // The cross of half size 6 / 3: (18,0)-(22,0) and (20,-2)-(20,2) on the
    // draft's plane (normal, distance from the origin, positions along).
    EXPECT_EQ(f[2].head, (std::vector<int>{0, 6, 81, 0, 9, 0x83, 3, 0x20}));
    expect_reals(f[2], {0, 1, 0, 18, 22}, "cross line 1");
    EXPECT_EQ(f[3].head, f[2].head);
    expect_reals(f[3], {-1, 0, -20, -2, 2}, "cross line 2");
    // Centre: the mean of the line midpoints (10,0), (20,0), (20,0) and the
    // arc centre (10,10); radius: the farthest line end, (0,0).
    EXPECT_NEAR(cx, 15.0, 1e-12);
    EXPECT_NEAR(cy, 2.5, 1e-12);
    EXPECT_NEAR(radius, std::sqrt(231.25), 1e-12);
    EXPECT_EQ(static_cast<Gco_dimension2 *>(b.data()[dim].entity)->ngraphics, 4);
}

// The symbol of a dimension reaches as far as its lines and arcs: its texts
// move the centre but do not widen the radius.
TEST_F(Drawing_writers, DimensionSymbolRadiusReachesItsGraphicsOnly)
{
    draft_only();
    Gco_dimension2 *dim = create_dimension2(0);
    dim->ngraphics = 1;
    dim->graphics = static_cast<Gco_dim_graphic **>(calloc(1, sizeof(Gco_dim_graphic *)));
    dim->graphics[0] = graphic_line(-0.5, 0, 0.5, 0, 1, 0, 1);
    Gco_char_block2 *block = create_gco_char_block2(0);
    block->nlines = 1;
    block->nstxt = 1;
    block->stxt = static_cast<Gco_dim2_subtext **>(calloc(1, sizeof(Gco_dim2_subtext *)));
    Gco_dim2_subtext *t = block->stxt[0] = create_dimension2_stxt(0);
    t->nline = 1;
    t->string->nchars = 2;
    t->string->gco_chars = static_cast<int *>(malloc(2 * sizeof(int)));
    t->string->gco_chars[0] = 'A';
    t->string->gco_chars[1] = 'B';
    t->params.height = 10.0;
    t->params.width = 10.0;
    t->params.line_spacing = 1.0;
    dim->ntext = 1;
    dim->text = static_cast<Gco_char_block2 **>(calloc(1, sizeof(Gco_char_block2 *)));
    dim->text[0] = block;
    const int id = add_2d(GCO_DIMENSION2, dim, 'd', 3);
    double cx = 0, cy = 0, radius = 0;
    uint8_t *figure = nullptr;
    int length = 0;
    add_dimension_to_nfig(1, b.data(), id, 1.0, &cx, &cy, &radius, &length, &figure);
    free(figure);
    EXPECT_GT(length, 48) << "the text's figures";
    const double reach = std::max(std::hypot(-0.5 - cx, cy), std::hypot(0.5 - cx, cy));
    EXPECT_NEAR(radius, reach, 1e-12) << cx << " " << cy;
    EXPECT_LT(radius, 2.5);  // a quarter of the text's line height
}

TEST_F(Drawing_writers, CrossHatchBecomesTheFiguresOfOneSymbol)
{
    draft_only();
    Gco_xhatch *x = create_xhatch(-1);
    const double square[4][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
    x->ngraphics = 4;
    x->graphics = static_cast<Gco_dim_graphic **>(calloc(4, sizeof(Gco_dim_graphic *)));
    for (int g = 0; g < 4; ++g)
        x->graphics[g] = graphic_line(square[g][0], square[g][1], square[g][2], square[g][3], 1, 0, 5 + g);
    x->graphics[3]->line_density = 3;
    x->nlines = 3;
    x->lines = static_cast<Gco_xhatch_line **>(calloc(3, sizeof(Gco_xhatch_line *)));
    const double hatch[3][4] = {{0, 2, 10, 2}, {0, 5, 10, 5}, {3, 8, 3, 8.0005}};
    for (int l = 0; l < 3; ++l) {
        x->lines[l] = static_cast<Gco_xhatch_line *>(calloc(1, sizeof(Gco_xhatch_line)));
        x->lines[l]->start = Gco_xy{hatch[l][0], hatch[l][1]};
        x->lines[l]->end = Gco_xy{hatch[l][2], hatch[l][3]};
    }
    const int id = b.add(GCO_XHATCH, x);
    b.data()[id].header->realm = 'd';
    b.data()[id].header->realm_id = 3;
    b.data()[id].header->layer_number = 9;
    double cx = 0, cy = 0, radius = 0;
    uint8_t *figure = nullptr;
    int length = 0;
    // The last hatch line is too short: it is left out with a warning, and
    // the hatch is no failure.
    EXPECT_EQ(add_xhatch_to_nfig(1, b.data(), id, 1.0, &cx, &cy, &radius, &length, &figure), 0);
    EXPECT_NE(progress_text().find("Warning dimension line length < 0.001000\n"), std::string::npos);
    const std::vector<Figure> f = figures_of(figure, length);
    free(figure);
    ASSERT_EQ(f.size(), 6u);
    // Boundary lines keep their own look (density 1 is code 2) and colour.
    for (int g = 0; g < 3; ++g) EXPECT_EQ(f[size_t(g)].head, (std::vector<int>{0, 6, 81, 0, 9, 127 + 5 + g, 2, 0}));
    EXPECT_EQ(f[3].head, (std::vector<int>{0, 6, 81, 0, 9, 127 + 8, 1, 0}));
    expect_reals(f[0], {0, 1, 0, 0, 10}, "boundary");
    // Hatch lines: line type 1, the thickness and colour of the last
    // boundary graphic when the hatch has no colour of its own.
    for (int l = 4; l < 6; ++l) EXPECT_EQ(f[size_t(l)].head, (std::vector<int>{0, 6, 81, 0, 9, 127 + 8, 1, 0}));
    expect_reals(f[4], {0, 1, 2, 0, 10}, "hatch 1");
    expect_reals(f[5], {0, 1, 5, 0, 10}, "hatch 2");
    // Centre: the mean of the boundary midpoints and the midpoints of all
    // three hatch lines; radius: the farthest end, corner (10,0).
    EXPECT_NEAR(cx, (5 + 10 + 5 + 0 + 5 + 5 + 3) / 7.0, 1e-12);
    EXPECT_NEAR(cy, (0 + 5 + 10 + 5 + 2 + 5 + 8.00025) / 7.0, 1e-12);
    EXPECT_NEAR(radius, std::hypot(10 - cx, cy), 1e-12);
    EXPECT_NE(progress_text().find("Warning dimension line length < 0.001000"), std::string::npos);
}

// A dimension, a cross hatch and a named group of two draw lines, each
// written as one symbol: every entity ends with its symbol element as its
// target, with the target id map on (the entry's slot) or off (the element
// itself) alike.
TEST_F(Drawing_writers, SymbolsGiveTheirEntitiesTheSymbolElement)
{
    for (int validate : {0, 1}) {
        SCOPED_TRACE(validate);
        fresh(0);
        catia_writer.model_size = 10000.0;
        catia_writer.drafts_written = 1;
        int size = 0;
        ASSERT_EQ(build_master_record(&size), 0);
        translator_options.validate = validate;
        // Each pass builds its entities in a block of its own.
        Test_block symbols;
        std::swap(b.block, symbols.block);
        draft_only();
        const int dim = add_symbol_dimension(b);
        Gco_xhatch *x = create_xhatch(-1);
        x->nlines = 1;
        x->lines = static_cast<Gco_xhatch_line **>(calloc(1, sizeof(Gco_xhatch_line *)));
        x->lines[0] = static_cast<Gco_xhatch_line *>(calloc(1, sizeof(Gco_xhatch_line)));
        x->lines[0]->end = Gco_xy{4, 0};
        const int hatch = add_2d(GCO_XHATCH, x, 'd', 3);
        const double a[6] = {0, 0, 0, 10, 0, 0}, c[6] = {10, 0, 0, 10, 10, 0};
        int lines[2];
        for (int k = 0; k < 2; ++k) {
            lines[k] = add_2d(GCO_STRING, create_line_string(k == 0 ? a : c), 'd', 3);
            ASSERT_EQ(add_entity_attribute(b.data(), lines[k], 11001, ATTR_KNOWN, "SYMBOL", 't', 1, "BRACKET"), 0);
        }
        catia_write_options.draw_layer = 12;
        catia_write_options.draw_nfigs = 1;
        EXPECT_EQ(write_dimension_symbol(1, b.data(), dim, 1.0), 0);
        EXPECT_EQ(catia_writer.current_layer, 12);
        EXPECT_EQ(write_xhatch_symbol(1, b.data(), hatch, 1.0), 0);
        int written = 0;
        EXPECT_EQ(write_nfig_symbol(1, drawing, b.data(), lines[0], b.block.num_ents, "BRACKET", &written, 1.0), 0);
        EXPECT_EQ(written, 1);
        EXPECT_EQ(symbol_counter(), 3);
        const int dim_element = tgid_map_get_jele(b.data()[dim].tg_id);
        const int hatch_element = tgid_map_get_jele(b.data()[hatch].tg_id);
        const int group_element = tgid_map_get_jele(b.data()[lines[0]].tg_id);
        EXPECT_GT(dim_element, 0);
        EXPECT_GT(hatch_element, dim_element);
        EXPECT_GT(group_element, hatch_element);
        EXPECT_EQ(tgid_map_get_jele(b.data()[lines[1]].tg_id), group_element);
        // A dimension with nothing to draw still gets its (empty) symbol,
        // booked under its own target id; the others keep theirs.
        const int empty = add_2d(GCO_DIMENSION2, create_dimension2(0), 'd', 3);
        EXPECT_EQ(write_dimension_symbol(1, b.data(), empty, 1.0), 0);
        EXPECT_GT(tgid_map_get_jele(b.data()[empty].tg_id), group_element);
        EXPECT_NE(b.data()[empty].tg_id, b.data()[lines[1]].tg_id);
        EXPECT_EQ(tgid_map_get_jele(b.data()[lines[1]].tg_id), group_element);
        EXPECT_EQ(tgid_map_get_jele(b.data()[hatch].tg_id), hatch_element);
        // The hatch's symbol definition: its one line figure (after the
        // 8-byte name and the body's head) takes the drawing layer.
        const Bytes data = stream_bytes(data_stream());
        const size_t body = 8 * size_t(hatch_element - 1) + 40;
        EXPECT_EQ(be16_at(data, body - 6), 49);
        EXPECT_EQ(data[body + 2], 81);
        EXPECT_EQ(data[body + 4], 12);
        std::swap(b.block, symbols.block);
    }
    translator_options.validate = 0;
    const std::string log = progress_text();
    EXPECT_NE(log.find("Info: Added symdol "), std::string::npos);
    EXPECT_NE(log.find("Info: Added xhatch "), std::string::npos);
}

// A cross hatch of a named symbol with a hatch line too short to draw goes
// into that symbol once, and is not written again as a symbol of its own.
TEST_F(Drawing_writers, HatchWithAShortLineIsDrawnOnce)
{
    add_drawing();
    Gco_xhatch *x = create_xhatch(-1);
    x->nlines = 2;
    x->lines = static_cast<Gco_xhatch_line **>(calloc(2, sizeof(Gco_xhatch_line *)));
    for (int l = 0; l < 2; ++l) x->lines[l] = static_cast<Gco_xhatch_line *>(calloc(1, sizeof(Gco_xhatch_line)));
    x->lines[0]->end = Gco_xy{4, 0};
    x->lines[1]->end = Gco_xy{0.0005, 0};
    const int hatch = add_2d(GCO_XHATCH, x, 'd', 3);
    ASSERT_EQ(add_entity_attribute(b.data(), hatch, 11001, ATTR_KNOWN, "SYMBOL", 't', 1, "HATCH"), 0);
    catia_write_options.draw_nfigs = 1;
    catia_write_options.draw_symbols = 2;
    set_symbol_counter(0);
    int written = 0;
    EXPECT_EQ(run(&written), 0);
    EXPECT_EQ(symbol_counter(), 1);
    EXPECT_LT(b.data()[hatch].he_id, 0);
}

// Each line of a string drawn into a symbol is a figure booked for the
// string: the symbol's element once per line, and a string of which a
// piece is too short keeps the placeholders of the lines it did add.
TEST_F(Drawing_writers, SymbolLinesAreBookedOneByOne)
{
    translator_options.validate = 1;
    draft_only();
    const double square[12] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    const double nicked[12] = {20, 0, 0, 30, 0, 0, 30, 0.0001, 0, 40, 0, 0};
    const int whole = add_2d(GCO_STRING, create_string(301, 4, square, 304), 'd', 3);
    const int cut = add_2d(GCO_STRING, create_string(301, 4, nicked, 304), 'd', 3);
    for (int s : {whole, cut})
        ASSERT_EQ(add_entity_attribute(b.data(), s, 11001, ATTR_KNOWN, "SYMBOL", 't', 1, "FRAME"), 0);
    catia_write_options.draw_nfigs = 1;
    int written = 0;
    EXPECT_EQ(write_nfig_symbol(1, drawing, b.data(), whole, b.block.num_ents, "FRAME", &written, 1.0), 0);
    EXPECT_EQ(written, 1);
    const int element = tgid_map_get_jele(b.data()[whole].tg_id);
    EXPECT_GT(element, 0);
    EXPECT_EQ(tgid_map_jele_occurrences(b.data()[whole].tg_id, element), 3);
    EXPECT_LT(b.data()[whole].he_id, 0);
    // The nicked string is not taken: its two lines keep their placeholder.
    EXPECT_GE(b.data()[cut].he_id, 0);
    EXPECT_EQ(tgid_map_jele_occurrences(b.data()[cut].tg_id, TGID_SYMBOL_MEMBER), 2);
    translator_options.validate = 0;
}

}  // namespace drawing_writers_test
