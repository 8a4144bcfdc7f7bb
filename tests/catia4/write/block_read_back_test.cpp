// Blocks built in code written through the write leg's entry and read back
// by the CATIA V4 read leg: what a RERERE database cannot carry, or what
// changes on the way (texts, parabolas and hyperbolas, strings as curves or
// as lines, a conic off its plane as a curve), comes back as the reader
// makes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catia4/read/cat_read.h"
#include "catia4/read/cat_model.h"
#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/draw/draw_texts.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/facetted.h"
#include "gco/freeform.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "tests/support/gco_records.h"
#include "tests/support/options_fixture.h"

namespace block_read_back_test {

class Block_read_back : public Options_fixture {
protected:
    void SetUp() override
    {
        Options_fixture::SetUp();
        open_progress("progress.txt", false);
        reset_catia_write_state();
        set_catia_write_option_defaults();
        env = std::make_unique<Scoped_env>("KSC_TEMP_DIR", scratch_file("").c_str());
        read_catia_write_environment();
    }
    void TearDown() override
    {
        free_gco_block(&read.block);
        read.block = GCO_block_struct{nullptr, 0, 0, 1};
        reset_cat_read_state();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        env.reset();
        Options_fixture::TearDown();
    }
    // Writes the block as a model, then reads the model into read.
    void write_and_read(Test_block &b, const std::string &name)
    {
        const std::string path = scratch_file(name);
        std::vector<char> output(path.begin(), path.end());
        output.push_back('\0');
        ASSERT_EQ(put_catia_gco_block(output.data(), "RT", &b.block), 0) << progress_text();
        install_cat_mask_hooks();
        reset_cat_read_state();
        init_masks("");
        char title[CAT_TITLE_SIZE] = "";
        ASSERT_EQ(open_cat_model_checked(title, path.c_str(), 1), 0);
        EXPECT_EQ(get_cat_gco(&read.block), 0) << progress_text();
        end_cat_read();
    }
    std::vector<int> of_type(int type)
    {
        std::vector<int> ids;
        for (int i = 0; i < read.block.num_ents; ++i)
            if (read.block.gco_data[i].header && read.block.gco_data[i].header->entity_type == type) ids.push_back(i);
        return ids;
    }
    template <class T> T *entity(int id) { return static_cast<T *>(read.block.gco_data[id].entity); }

    struct Read_block {
        GCO_block_struct block{nullptr, 0, 0, 1};
    } read;
    std::unique_ptr<Scoped_env> env;
};

const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

int add_text(Test_block &b, const std::vector<std::string> &lines, double y)
{
    Gco_char_block *t = create_text(500, int(lines.size()), 1.0, y, 0.0, 'l', 'b', 'y', 'n', 2.0, 0.5, 0.0, 1.5, 0.0,
                                    1.5, 0.2, 0, "DSUS");
    t->string = static_cast<Gco_text_string *>(calloc(lines.size(), sizeof(Gco_text_string)));
    for (size_t i = 0; i < lines.size(); ++i) {
        t->string[i].nchars = int(lines[i].size());
        t->string[i].gco_chars = static_cast<int *>(malloc(sizeof(int) * lines[i].size()));
        for (size_t k = 0; k < lines[i].size(); ++k) t->string[i].gco_chars[k] = lines[i][k];
    }
    return b.add(GCO_TEXT, t);
}

std::string text_of(const Gco_char_block2 *t)
{
    std::string s;
    for (int i = 0; i < t->nstxt; ++i)
        for (int k = 0; k < t->stxt[i]->string->nchars; ++k) s += char(t->stxt[i]->string->gco_chars[k]);
    return s;
}

// The two end points of a conic over its own range.
void conic_ends(Gco_conic *c, double ends[6])
{
    const double params[2] = {c->start_angle, c->end_angle};
    ASSERT_EQ(eval_conic_points(c, 2, params, 0, ends), 0);
}

TEST_F(Block_read_back, TextsConicsAndStringsAsTheReaderMakesThem)
{
    Test_block b;
    add_text(b, {"ONE LINE"}, 0.0);
    add_text(b, {"FIRST", "SECOND"}, 20.0);
    const double vertex[3] = {0, 0, 0};
    Gco_conic *parabola = create_conic(GCO_CREATE_PARABOLA, vertex, 0.0, 2.0, -1.0, 3.0, identity);
    Gco_conic *hyperbola = create_conic(GCO_CREATE_HYPERBOLA, vertex, 0.0, 3.0, 2.0, -0.5, 0.7, identity);
    const int p = b.add(GCO_CONIC, parabola);
    const int h = b.add(GCO_CONIC, hyperbola);
    const double five[15] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 1};
    b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 5, five, GCO_STRING_END));
    // An arc whose frame lies far beyond the model goes out as a curve.
    const double far[3] = {1e6, 0, 0};
    b.add(GCO_CONIC, create_conic(GCO_CREATE_ARC, far, 5.0, 0.0, 1.0, identity));
    write_and_read(b, "block.model");

    // Each line comes back as an annotation text with the point of its
    // place (the second line of a text one height times the spacing below
    // the first).
    const std::vector<int> texts = of_type(GCO_DIMENSION2), places = of_type(GCO_POINT);
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_EQ(places.size(), 3u);
    const std::string want[3] = {"ONE LINE", "FIRST", "SECOND"};
    // Without the writer's font table every character goes out as '?'.
    int position = 0;
    const bool font_lookup = find_font_char_index(6, &position, 0, "DSUS", 'A') == 0;
    const double y[3] = {0, 20, 17};
    for (size_t k = 0; k < 3; ++k) {
        const Gco_dimension2 *d = entity<Gco_dimension2>(texts[k]);
        ASSERT_EQ(d->ntext, 1);
        EXPECT_EQ(text_of(d->text[0]), font_lookup ? want[k] : std::string(want[k].size(), '?')) << k;
        const Gco_point *at = entity<Gco_point>(places[k]);
        EXPECT_EQ(at->x, 1.0) << k;
        EXPECT_NEAR(at->y, y[k], 1e-12) << k;
    }

    const std::vector<int> conics = of_type(GCO_CONIC);
    ASSERT_EQ(conics.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        Gco_conic *sent = static_cast<Gco_conic *>(b.data()[k == 0 ? p : h].entity);
        Gco_conic *got = entity<Gco_conic>(conics[k]);
        EXPECT_EQ(got->type, sent->type);
        EXPECT_NEAR(got->hmajor, sent->hmajor, 1e-12);
        if (sent->type == 'h') {
            EXPECT_NEAR(got->hminor, sent->hminor, 1e-12);
        }
        double a[6], c[6];
        conic_ends(sent, a);
        conic_ends(got, c);
        // The ends, in either order.
        double same = 0, crossed = 0;
        for (int j = 0; j < 3; ++j) {
            same = std::fmax(same, std::fmax(std::fabs(a[j] - c[j]), std::fabs(a[3 + j] - c[3 + j])));
            crossed = std::fmax(crossed, std::fmax(std::fabs(a[j] - c[3 + j]), std::fabs(a[3 + j] - c[j])));
        }
        EXPECT_LE(std::fmin(same, crossed), 1e-9) << got->type;
    }

    const std::vector<int> curves = of_type(GCO_PCURVE);
    ASSERT_EQ(curves.size(), 2u);
    // The string of five points: a curve of degree 1 through them.
    Gco_pcurve *polyline = entity<Gco_pcurve>(curves[0]);
    EXPECT_EQ(polyline->degree, 1);
    ASSERT_EQ(polyline->npoints, 5);
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(polyline->points[4 * k + j] + polyline->origin[j], five[3 * k + j], 1e-12) << k;
    // The far arc, as a curve on the arc.
    Gco_pcurve *arc = entity<Gco_pcurve>(curves[1]);
    const double mid = 0.5 * (arc->knots[arc->degree - 1] + arc->knots[arc->npoints - 1]);
    double at[3];
    ASSERT_EQ(eval_pcurve_points(arc, 1, &mid, 0, at), 0);
    EXPECT_NEAR(std::hypot(at[0] - 1e6, at[1]), 5.0, 1e-6);
    EXPECT_NE(progress_text().find("Warn: Found conic on invalid plane converting to pcurve\n"), std::string::npos);
}

TEST_F(Block_read_back, StringOfLinesComesBackAsLines)
{
    catia_write_options.raw_data_lines = 1;
    Test_block b;
    const double points[12] = {0, 0, 0, 3, 0, 0, 3, 4, 0, 3, 4, 12};
    b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 4, points, GCO_STRING_END));
    write_and_read(b, "lines.model");
    const std::vector<int> strings = of_type(GCO_STRING);
    ASSERT_EQ(strings.size(), 3u) << progress_text();
    for (size_t k = 0; k < 3; ++k) {
        const Gco_string *s = entity<Gco_string>(strings[k]);
        ASSERT_EQ(s->sections[0].npoints, 2);
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(s->sections[0].points[j], points[3 * k + size_t(j)], 1e-12) << k;
    }
}

constexpr int CONTINUES = 0x02000000;

// A cube of six faces, each of two triangles: the first facet carries the
// face's colour, the second continues the face; a face of colour
// FACET_NO_COLOUR has none on either facet.
Gco_fsol *facet_cube(const int face_colours[6])
{
    const double corners[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                  {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    Gco_fsol *cube = create_fsol(GCO_CREATE_FSOL, 8, 12);
    if (!cube) return nullptr;
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 3; ++c) cube->points[p][c] = corners[p][c];
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < 2; ++t) {
            Gco_fsol_facet &facet = cube->facets[2 * f + t];
            for (int c = 0; c < 3; ++c) facet.normal[c] = normals[f][c];
            facet.nloops = t == 0 ? -1 : 1;  // negated on the first facet of a face
            facet.loops = static_cast<int *>(malloc(4 * sizeof(int)));
            facet.loops[0] = 3;
            for (int k = 0; k < 3; ++k) facet.loops[k + 1] = quads[f][t == 0 ? k : (k + 2) % 4];
            const int colour = face_colours[f];
            facet.colour = t == 0 || colour == FACET_NO_COLOUR ? colour : CONTINUES + colour;
        }
    return cube;
}

TEST_F(Block_read_back, FacetColoursComeBackFaceByFace)
{
    // Colours that map to one index come back as one face colour.
    const int face_colours[6] = {0xff0000, 0x808080, 0x8000c8, 0xff0000, 0x0000ff, 0x00ff00};
    Gco_fsol *cube = facet_cube(face_colours);
    ASSERT_NE(cube, nullptr);
    Test_block b;
    const int id = b.add(GCO_FSOL, cube);
    ASSERT_EQ(add_colour_attribute(b.data(), id, 100, 0x00ff00), 0);
    translator_options.facet_colour = 1;
    write_and_read(b, "facets.model");
    translator_options.facet_colour = 0;
    const std::vector<int> solids = of_type(GCO_FSOL);
    ASSERT_EQ(solids.size(), 1u) << progress_text();
    const Gco_fsol *back = entity<Gco_fsol>(solids[0]);
    ASSERT_EQ(back->nfac, 12);
    std::vector<int> firsts;
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const int first = back->facets[2 * f].colour, second = back->facets[2 * f + 1].colour;
        firsts.push_back(first);
        EXPECT_LT(first, FACET_NO_COLOUR);
        EXPECT_EQ(second, CONTINUES + first);
    }
    EXPECT_EQ(firsts[0], 0xff0000);
    EXPECT_EQ(firsts[3], firsts[0]);
    EXPECT_EQ(firsts[4], 0x0000ff);
    EXPECT_EQ(firsts[5], 0x00ff00);
    EXPECT_NE(firsts[1], firsts[2]);
}

// The solid's own colour goes to the element wherever a face has none of
// its own, and comes back as the solid's; faces without a colour come back
// without one, not white.
TEST_F(Block_read_back, SolidColourStaysWhereAFaceHasNoneOfItsOwn)
{
    const int none = FACET_NO_COLOUR;
    struct Case {
        const char *name;
        int face_colours[6];
    } cases[] = {
        {"one colour for the whole", {none, none, none, none, none, none}},
        {"three faces coloured, three not", {0xff0000, none, 0x0000ff, none, 0xff0000, none}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_block b;
        Gco_fsol *cube = facet_cube(c.face_colours);
        ASSERT_NE(cube, nullptr);
        const int id = b.add(GCO_FSOL, cube);
        ASSERT_EQ(add_colour_attribute(b.data(), id, 100, 0x212121), 0);
        translator_options.facet_colour = 1;
        write_and_read(b, "solid_colour" + std::to_string(&c - cases) + ".model");
        translator_options.facet_colour = 0;
        const std::vector<int> solids = of_type(GCO_FSOL);
        ASSERT_EQ(solids.size(), 1u) << progress_text();
        int kind = 0, colour = 0;
        ASSERT_EQ(get_colour_attribute(read.block.gco_data, solids[0], &kind, &colour), 0);
        EXPECT_EQ(colour, 0x212121);
        const Gco_fsol *back = entity<Gco_fsol>(solids[0]);
        ASSERT_EQ(back->nfac, 12);
        for (int f = 0; f < 6; ++f) {
            SCOPED_TRACE(f);
            const int want = c.face_colours[f];
            EXPECT_EQ(back->facets[2 * f].colour, want);
            EXPECT_EQ(back->facets[2 * f + 1].colour, want == none ? none : CONTINUES + want);
        }
        free_gco_block(&read.block);
        read.block = GCO_block_struct{nullptr, 0, 0, 1};
        reset_cat_read_state();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        read_catia_write_environment();
    }
}

}  // namespace block_read_back_test
