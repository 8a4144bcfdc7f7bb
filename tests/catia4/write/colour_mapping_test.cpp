// Colour indices of CATIA V4 elements: the mappings of each colour kind, the
// growth of the table under override_colour, its record and the colour pass.
#include "catia4/write/elements/colour_mapping.h"

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/attributes.h"
#include "gco/facetted.h"
#include "gco/topology.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace {

class Colour_mapping_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("colours.log", false);
    }
    void TearDown() override
    {
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
};

int rgb(int r, int g, int b) { return r << 16 | g << 8 | b; }

TEST_F(Colour_mapping_test, KindsMapToIndices)
{
    struct { int kind, value, result, mapped; } cases[] = {
        {100, rgb(250, 5, 3), 0, 2},     {100, rgb(128, 128, 128), 0, 13}, {100, rgb(128, 0, 200), 0, 90},
        {5, 16, -1, 1},                  {5, 8, 0, 42},                    {0, 4, 0, 15},
        {0, 2, -1, 1},                   {9, rgb(0, 0, 255), 0, 4},        {9, rgb(1, 2, 3), -1, rgb(1, 2, 3)},
        {7, 3, -1, 3}};
    for (auto c : cases) {
        int value = c.value;
        EXPECT_EQ(map_colour_by_kind(c.kind, &value), c.result) << c.kind << " " << c.value;
        EXPECT_EQ(value, c.mapped) << c.kind << " " << c.value;
    }
    catia_write_options.default_colour = 1;
    int value = rgb(1, 2, 3);
    EXPECT_EQ(map_colour_by_kind(9, &value), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(Colour_mapping_test, OverrideGrowsTheTableAndItsRecord)
{
    catia_writer.override_colour = 1;
    int value = rgb(128, 0, 200);
    EXPECT_EQ(map_rgb_colour(&value), 0);
    EXPECT_EQ(value, 6);
    value = rgb(128, 0, 200);
    EXPECT_EQ(map_rgb_colour(&value), 0);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(catia_writer.colour_table_size, 6);
    const std::string text = progress_text();
    EXPECT_NE(text.find("set col 6 50.196078 0.000000 78.431373\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("set col 6", text.find("set col 6") + 1), std::string::npos);

    int status = 0;
    set_colour_table_entry(5, 1, 1, 1, &status);
    EXPECT_EQ(status, 452);
    set_colour_table_entry(7, 1, 101, 1, &status);
    EXPECT_EQ(status, 460);

    uint8_t *record = nullptr;
    int size = 0;
    ASSERT_EQ(build_colour_table_record(&record, &size), 0);
    ASSERT_EQ(size, 512);
    // Entry 0 carries a fixed second value; entry 8 holds colour 6, the
    // new one: blue trunc(15 x 0.784) = 11, green 0, red trunc(15 x 0.502) = 7.
    EXPECT_EQ(record[2] << 8 | record[3], 1380);
    EXPECT_EQ(record[4 * 8 + 2], 11);
    EXPECT_EQ(record[4 * 8 + 3], 7);
    // Entry 9 is colour 7 of the built-in greys (0.13): trunc(1.95) = 1.
    EXPECT_EQ(record[4 * 9 + 2], 1);
    EXPECT_EQ(record[4 * 9 + 3], 0x11);
    free(record);
}

TEST_F(Colour_mapping_test, SubrecordWalkStaysInsideTheRecord)
{
    // Three sub-records from word 4: kinds 1 (2 double words), 2 (1), 17.
    uint8_t record[64] = {};
    record[11] = 3;
    record[16 + 3] = 1, record[16 + 7] = 2;
    record[32 + 3] = 2, record[32 + 7] = 1;
    record[40 + 3] = 17, record[40 + 7] = 1;
    EXPECT_EQ(find_colour_table_subrecord(record, 64), 10);
    EXPECT_EQ(find_colour_table_subrecord(record, 40), 0);
    record[16 + 7] = 0x7f;  // a length that runs far past the record
    EXPECT_EQ(find_colour_table_subrecord(record, 64), 0);
    EXPECT_EQ(find_colour_table_subrecord(nullptr, 64), 0);
}

TEST_F(Colour_mapping_test, ColourPassSetsIndices)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    const int q = add_point(b, 0, 0, 0);
    const int plain = add_point(b, 0, 0, 0);
    ASSERT_EQ(add_colour_attribute(b.data(), p, 9, rgb(255, 0, 0)), 0);
    ASSERT_EQ(add_colour_attribute(b.data(), q, 5, 16), 0);
    prepare_model_colours(&b.block);
    int kind = 0, value = 0;
    ASSERT_EQ(get_colour_attribute(b.data(), p, &kind, &value), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(get_colour_attribute(b.data(), q, &kind, &value), 0);
    EXPECT_EQ(kind, 5);  // a failed mapping leaves the attribute
    EXPECT_NE(get_colour_attribute(b.data(), plain, &kind, &value), 0);
}

template <class T> T *zeroed_part()
{
    void *room = calloc(1, sizeof(T));
    if (!room) throw std::bad_alloc();
    return static_cast<T *>(room);
}

// A dimension2 of one sub-text with a frame and a score, two graphic
// elements and a terminator symbol, each part in its own colour.
Gco_dimension2 *coloured_dimension2(const int colours[6], int fill)
{
    Gco_dimension2 *d = create_dimension2(0);
    Gco_char_block2 *block = create_gco_char_block2(0);
    Gco_dim2_subtext *text = create_dimension2_stxt(0);
    text->params.colour = colours[0];
    text->frame = zeroed_part<Gco_dim2_frame>();
    text->frame->colour = colours[1];
    text->frame->int_colour = fill;
    text->score = zeroed_part<Gco_dim2_score>();
    text->score->colour = colours[2];
    block->nstxt = 1;
    block->stxt = static_cast<Gco_dim2_subtext **>(calloc(1, sizeof(Gco_dim2_subtext *)));
    block->stxt[0] = text;
    d->ntext = 1;
    d->text = static_cast<Gco_char_block2 **>(calloc(1, sizeof(Gco_char_block2 *)));
    d->text[0] = block;
    d->ngraphics = 2;
    d->graphics = static_cast<Gco_dim_graphic **>(calloc(2, sizeof(Gco_dim_graphic *)));
    for (int g = 0; g < 2; ++g) {
        d->graphics[g] = zeroed_part<Gco_dim_graphic>();
        d->graphics[g]->colour = colours[3 + g];
    }
    d->nsymbols = 1;
    d->term_symbols = static_cast<Gco_dim2_symbol **>(calloc(1, sizeof(Gco_dim2_symbol *)));
    d->term_symbols[0] = zeroed_part<Gco_dim2_symbol>();
    d->term_symbols[0]->colour = colours[5];
    d->term_symbols[0]->int_colour = fill;
    return d;
}

std::vector<int> part_colours(const Gco_dimension2 *d)
{
    const Gco_dim2_subtext *t = d->text[0]->stxt[0];
    return {t->params.colour,        t->frame->colour,           t->score->colour,           d->graphics[0]->colour,
            d->graphics[1]->colour, d->term_symbols[0]->colour, t->frame->int_colour,      d->term_symbols[0]->int_colour};
}

TEST_F(Colour_mapping_test, DimensionPartsTakeTheMappingOfTheirEntity)
{
    // The parts map with the annotation's own kind; fill colours are not
    // element colours and stay. An annotation whose own colour has no
    // mapping leaves its parts alone too.
    const int red = rgb(250, 5, 3), grey = rgb(128, 128, 128), violet = rgb(128, 0, 200), fill = rgb(9, 9, 9);
    const int colours[6] = {red, grey, violet, red, grey, violet};
    Test_block b;
    const int mapped = b.add(GCO_DIMENSION2, coloured_dimension2(colours, fill));
    const int unknown = b.add(GCO_DIMENSION2, coloured_dimension2(colours, fill));
    const int bare = b.add(GCO_DIMENSION2, coloured_dimension2(colours, fill));
    ASSERT_EQ(add_colour_attribute(b.data(), mapped, 100, red), 0);
    ASSERT_EQ(add_colour_attribute(b.data(), unknown, 7, 3), 0);
    EXPECT_EQ(prepare_model_colours(&b.block), -1);  // the one failed mapping
    const auto parts = [&](int id) { return part_colours(static_cast<Gco_dimension2 *>(b.data()[id].entity)); };
    EXPECT_EQ(parts(mapped), (std::vector<int>{2, 13, 90, 2, 13, 90, fill, fill}));
    EXPECT_EQ(parts(unknown), (std::vector<int>{red, grey, violet, red, grey, violet, fill, fill}));
    EXPECT_EQ(parts(bare), (std::vector<int>{red, grey, violet, red, grey, violet, fill, fill}));
    int kind = 0, value = 0;
    ASSERT_EQ(get_colour_attribute(b.data(), mapped, &kind, &value), 0);
    EXPECT_EQ(std::make_pair(kind, value), std::make_pair(1, 2));
}

TEST_F(Colour_mapping_test, FacetColoursMapAndKeepTheirFaces)
{
    // A facet that starts a face is written as its index, one that
    // continues a face as 256 less the index; a facet without an index
    // keeps its place in the faces without a colour.
    constexpr int CONTINUES = 0x02000000;
    const int red = rgb(250, 5, 3), grey = rgb(128, 128, 128);
    int black = 0;
    ASSERT_EQ(map_colour_by_kind(100, &black), 0);
    struct Case {
        const char *what;
        int kind, default_colour;
        std::vector<int> before, after;
    } cases[] = {
        {"rgb", 100, 0,
         {red, CONTINUES + grey, FACET_NO_COLOUR, CONTINUES + rgb(0, 0, 0), FACET_NO_COLOUR + 5},
         {2, 256 - 13, FACET_NO_COLOUR, 256 - black, FACET_NO_COLOUR + 5}},
        {"no index", 9, 0, {rgb(1, 2, 3), CONTINUES + rgb(1, 2, 3), CONTINUES + rgb(0, 0, 255)},
         {0, FACET_NO_COLOUR, 256 - 4}},
        {"default colours", 100, 1, {red, CONTINUES + red, FACET_NO_COLOUR}, {0, FACET_NO_COLOUR, FACET_NO_COLOUR}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        catia_write_options.default_colour = c.default_colour;
        Test_block b;
        const int n = int(c.before.size());
        Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 3, n);
        ASSERT_NE(fsol, nullptr);
        for (int k = 0; k < n; ++k) fsol->facets[k].colour = c.before[size_t(k)];
        const int id = b.add(GCO_FSOL, fsol);
        ASSERT_EQ(add_colour_attribute(b.data(), id, c.kind, c.kind == 9 ? rgb(255, 0, 0) : red), 0);
        prepare_model_colours(&b.block);
        std::vector<int> after;
        for (int k = 0; k < n; ++k) after.push_back(fsol->facets[k].colour);
        EXPECT_EQ(after, c.after);
    }
}

}  // namespace

namespace {

// A coloured solid hands its colour down to faces, surfaces and edge
// curves; with face_colours a face keeps its own colour (its surface and
// curves still take the solid's) and the solid's own colour is emptied.
TEST_F(Colour_mapping_test, SolidColourGoesDownToItsFaces)
{
    const int red = rgb(250, 5, 3), grey = rgb(128, 128, 128);
    for (int face_colours = 0; face_colours <= 1; ++face_colours) {
        SCOPED_TRACE(face_colours);
        catia_write_options.face_colours = face_colours;
        Test_block b;
        const Brep_model box = build_box(b);
        ASSERT_EQ(add_colour_attribute(b.data(), box.solid, 100, red), 0);
        const int own = box.faces[0];
        ASSERT_EQ(add_colour_attribute(b.data(), own, 100, grey), 0);
        const Gco_face *face = static_cast<const Gco_face *>(b.data()[own].entity);
        const int edge = face->edgeptr[0];
        const int curve = static_cast<const Gco_edge *>(b.data()[edge].entity)->curvid;
        ASSERT_EQ(add_colour_attribute(b.data(), curve, 100, grey), 0);
        EXPECT_EQ(prepare_model_colours(&b.block), 0);
        const auto colour = [&](int id) {
            int kind = -1, value = -1;
            EXPECT_EQ(get_colour_attribute(b.data(), id, &kind, &value), 0) << id;
            return std::make_pair(kind, value);
        };
        const std::pair<int, int> solid_colour{1, 2}, grey_index{1, 13};
        EXPECT_EQ(colour(own), face_colours ? grey_index : solid_colour);
        EXPECT_EQ(colour(box.faces[1]), solid_colour);
        EXPECT_EQ(colour(face->surfid), solid_colour);
        EXPECT_EQ(colour(curve), solid_colour);
        EXPECT_EQ(colour(box.solid), face_colours ? std::make_pair(1, 0) : solid_colour);
    }
}

}  // namespace

namespace {

// A model of one point (in the colour given, when one is), written with
// its colour table at path; its temporary files go to the folder temp.
void write_coloured_model(const std::string &path, const std::string &temp, const int *colour)
{
    std::filesystem::create_directory(temp);
    Scoped_env temp_dir("KSC_TEMP_DIR", temp.c_str());
    read_catia_write_environment();
    Test_block b;
    const int p = add_point(b, 1, 2, 3);
    if (colour) {
        ASSERT_EQ(add_colour_attribute(b.data(), p, 100, *colour), 0);
    }
    catia_write_options.colour_table = 1;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    ASSERT_EQ(put_catia_gco_block(name.data(), "COLOURS", &b.block), 0);
}

// A model written with override_colour keeps its colour table; opened as
// the start part of the next model, that table is the one the colours of
// the new model are mapped to.
TEST_F(Colour_mapping_test, StartPartGivesItsColourTable)
{
    const std::string path = scratch_file("coloured.model");
    const int colour = rgb(128, 0, 200);
    write_coloured_model(path, scratch_file("temp"), &colour);
    if (HasFatalFailure()) return;
    reset_catia_write_state();
    set_catia_write_option_defaults();
    ASSERT_EQ(stp_open(path.c_str()), 0);
    int index = 6, status = -1;
    double red = -1, green = -1, blue = -1;
    get_colour_table_entry(&index, &red, &green, &blue, &status);
    stp_close();
    EXPECT_EQ(status, 0);
    // The record keeps fifteenths: 7 / 15 red, 11 / 15 blue.
    EXPECT_DOUBLE_EQ(red, 7.0 / 15.0);
    EXPECT_DOUBLE_EQ(green, 0.0);
    EXPECT_DOUBLE_EQ(blue, 11.0 / 15.0);
}

// A start part's colour entries go into the next model's colour table record
// as they came: the blue of an entry is a whole byte, and one above 15 (or
// one that a double holds just short of its value, 123 / 15) is kept.
TEST_F(Colour_mapping_test, StartPartColourEntriesAreWrittenBackUnchanged)
{
    const std::string path = scratch_file("blue.model");
    write_coloured_model(path, scratch_file("temp"), nullptr);
    if (HasFatalFailure()) return;
    // The record by the fixed second values of its first four entries; the
    // blue bytes of entries 8 to 10 (colours 6 to 8) become 31, 123 and 255.
    std::string bytes = read_file(path);
    const std::string lead("\0\0\x05\x64\0\0\x00\x6f\0\0\x05\x64\0\0\x0f\xff", 16);
    const size_t at = bytes.find(lead);
    ASSERT_NE(at, std::string::npos);
    const int blues[3] = {31, 123, 255};
    for (int k = 0; k < 3; ++k) bytes[at + 4 * (8 + k) + 2] = char(blues[k]);
    write_file(path, bytes);

    reset_catia_write_state();
    set_catia_write_option_defaults();
    ASSERT_EQ(stp_open(path.c_str()), 0);
    uint8_t *record = nullptr;
    int size = 0;
    ASSERT_EQ(build_colour_table_record(&record, &size), 0);
    stp_close();
    ASSERT_EQ(size, 512);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(record[4 * (8 + k) + 2], blues[k]) << k;
        EXPECT_EQ(record[4 * (8 + k) + 3], uint8_t(bytes[at + 4 * (8 + k) + 3])) << k;
    }
    free(record);
}

}  // namespace
