// Drawing annotations: first-form dimensions through their interface calls
// and their dimension2 entities, draw texts and notes, draw arrows, hatched
// areas, the move into the draw realm, draw dittos and draw symbols, read
// from builder models in both part kinds; and damaged annotations, which
// are reported while the pass goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_drawings.h"
#include "geometry/curve_ops.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_annotation_builder.h"
#include "tests/support/test_values.h"

namespace {

constexpr double PI = 3.141592653589793;

// Tests reach the reader in three ways. Most call read_with(), which builds a model, resets the
// reader and runs the whole pass into block. Others open a file with open_model(), ask the
// interface calls directly and finish with end_cat_read(). A few call single helpers on values
// they make themselves. The pass also works through globals such as entmask, translator_options
// and decimal_separator_code, so a test that changes one must think of what a later read in the
// same test will see.
class CatAnnotations : public Cat_read_fixture {
protected:
    void SetUp() override
    {
        Cat_read_fixture::SetUp();
        // Needed here as well as in read_with(): the datum test calls read_model() on its own file
        // and so depends on the mask set at this point.
        entmask[MASK_DRAFT] = 2;
    }
    int read(const Cat_model_image &m) { return read_model(write_model("annotations.model", m)); }
    int find_type(int type, int nth = 0) const
    {
        // The order of the conditions matters. nth is counted down when an entity has a header and
        // the wanted type, so empty slots and other types do not use it up. With nth = 1 the first
        // match compares 1 with 0 and leaves 0, and the second match is returned. Too few matches
        // give -1.
        for (int id = 0; id < block.num_ents; ++id)
            if (block.gco_data[id].header && block.gco_data[id].header->entity_type == type && nth-- == 0) return id;
        return -1;
    }
    const Gco_dimension2 *dimension2(int nth = 0) const
    {
        const int id = find_type(37, nth);
        // The cast relies on type 37 holding a Gco_dimension2. The pointer leads into block, so it
        // must not be kept over another read_with(), which frees the block first. Null means that
        // there are not enough such entities, which is why tests assert on it before using it.
        return id >= 0 ? static_cast<const Gco_dimension2 *>(block.gco_data[id].entity) : nullptr;
    }
    // A model of one dimension in a plain view, read; its dimension2.
    const Gco_dimension2 *read_dimension(const Cat_dimension_def &d, int mvs = 0)
    {
        // A failed pass and a pass that made no dimension both come back as null, so callers print
        // progress_text() to tell the two apart.
        const int result = read_with(mvs, Cat_view_def{},
                                     [&](Cat_model_image &m, std::vector<int> &ring) {
                                         ring.push_back(cat_add_dimension(m, d).index);
                                     });
        return result == 0 ? dimension2() : nullptr;
    }
    // A model of the view given holding the elements add() makes.
    template <class Add>
    int read_with(int mvs, const Cat_view_def &view, Add add, const Cat_standard_def &standard = Cat_standard_def{})
    {
        // The order matters. The entities of the previous read go first, then the reader's state,
        // then the masks; the drafting mask is set last because init_masks() would otherwise have
        // the final word on it. This lets a test loop over several models. translator_options is
        // not set here, so a loop that counts read_errors clears the count itself.
        free_block();
        reset_cat_read_state();
        init_masks("");
        entmask[MASK_DRAFT] = 2;
        return read(cat_annotation_model(mvs, view, standard, add));
    }
};

Cat_view_def plain_view()
{
    Cat_view_def v;
    v.ident = "FRONT";
    return v;
}

double real_at(const Dim_table &t, int slot)
{
    return dim_table_real(t, slot);
}

// ---- the linear dimension of the checks ----------------------------------------------------------------

TEST_F(CatAnnotations, LinearDimensionTablesInBothPartKinds)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        // Kept outside the builder callback because two numbers of the element are needed: the
        // ring of the view takes its index, while the interface calls below take its element
        // number.
        Cat_elem_ref dim{};
        const std::string path = write_model(
            "linear.model", cat_annotation_model(mvs, plain_view(), Cat_standard_def{},
                                                 [&](Cat_model_image &m, std::vector<int> &ring) {
                                                     dim = cat_add_dimension(m, cat_linear_dimension());
                                                     ring.push_back(dim.index);
                                                 }));
        ASSERT_EQ(open_model(path), 0);
        const int model = 0;
        int counts[6], lengths[6], ier = 0;
        // The calls go in pairs: cirdgl gives the entry count and the length in slots of six
        // tables, and cirdgv then fills storage that the caller has made to those lengths.
        cirdgl(&model, &dim.element, counts, lengths, &ier);
        ASSERT_EQ(ier, 0);
        // Slot 0 of a table is its header, so a table without entries has length 1. The line table
        // is header, entry head and four reals: 1 + 1 + 4 = 6. The arrowhead table has two entries
        // of 8 slots: 1 + 2 x 8 = 17. The text table has one entry of 11 slots: 1 + 11 = 12.
        const int want_counts[6] = {0, 1, 0, 0, 2, 1}, want_lengths[6] = {1, 6, 1, 1, 17, 12};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(counts[k], want_counts[k]) << k;
            EXPECT_EQ(lengths[k], want_lengths[k]) << k;
        }
        std::vector<std::vector<double>> storage(6);
        Dim_table t[6];
        for (int k = 0; k < 6; ++k) {
            storage[k].assign(static_cast<size_t>(lengths[k]), 0.0);
            // A Dim_table is built here from a pointer and a length, and the vectors in storage
            // own the memory. They must not be resized after this, or the table would point at
            // freed slots.
            t[k] = Dim_table{storage[k].data(), lengths[k]};
        }
        cirdgv(&model, &dim.element, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &ier);
        ASSERT_EQ(ier, 0);
        int a = 0, b = 0;
        // One slot is a double of 8 bytes and can hold two 32-bit integers instead. The header
        // pair is the entry count and the table length, here 0 and 1, the same as counts[0] and
        // lengths[0].
        dim_table_ints(t[0], 0, &a, &b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 1);
        const double line[4] = {0, 0, 25.5, 0};
        // The four reals of the line follow the entry head in slot 1, so they start at slot 2:
        // start x, start y, end x, end y.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(real_at(t[1], 2 + k), line[k], 1e-9);
        // Two arrowheads: wing, tip, wing.
        const double arrows[2][6] = {{2.8978, -0.7765, 0, 0, 2.8978, 0.7765},
                                     {22.6022, 0.7765, 25.5, 0, 22.6022, -0.7765}};
        for (int e = 0; e < 2; ++e) {
            // Entry e has its head at slot 1 + 8e and its six reals from slot 2 + 8e, so the heads
            // are at slots 1 and 9 and the reals in 2 to 7 and 10 to 15. The second integer of the
            // head, 8, is the step to the next entry.
            dim_table_ints(t[4], 1 + 8 * e, &a, &b);
            EXPECT_EQ(a, 1);
            EXPECT_EQ(b, 8);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(real_at(t[4], 2 + 8 * e + k), arrows[e][k], 1e-4) << e << " " << k;
        }
        dim_table_ints(t[5], 1, &a, &b);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 11);
        // The text stands at the middle of the line, 25.5 / 2 = 12.75, and 1 above it.
        EXPECT_NEAR(real_at(t[5], 2), 12.75, 1e-6);
        EXPECT_NEAR(real_at(t[5], 3), 1.0, 1e-6);
        EXPECT_NEAR(real_at(t[5], 6), 0.0, 1e-9);
        EXPECT_NEAR(real_at(t[5], 8), 1.25, 1e-9);
        // Eight characters fill one slot, so the name is padded with blanks to the full width and
        // is compared with them.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(t[5].slots + 9), 8), "DSUS    ");
        dim_table_ints(t[5], 10, &a, &b);
        // Slot 10 holds the number of characters, and the characters begin in slot 11. Four
        // characters fill half of that slot, so the comparison takes just four bytes.
        EXPECT_EQ(a, 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(t[5].slots + 11), 4), "25.5");
        // Closes what open_model() opened, so that the second part kind starts from a closed
        // reader.
        end_cat_read();
    }
}

TEST_F(CatAnnotations, LinearDimensionBecomesDimension2InTheViewRealm)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        ASSERT_EQ(read_with(mvs, plain_view(),
                            [](Cat_model_image &m, std::vector<int> &ring) {
                                ring.push_back(cat_add_dimension(m, cat_linear_dimension()).index);
                            }),
                  0);
        const int id = find_type(37);
        ASSERT_GE(id, 0) << progress_text();
        EXPECT_EQ(block.gco_data[id].header->realm, 'v');
        EXPECT_EQ(block.gco_data[id].header->realm_id, 1);
        const Gco_dimension2 *d = dimension2();
        // The tests in this file expect these dim_type values: 0 for a linear dimension, 1 for a
        // radius or diameter, 2 for an angle, 9 for a text and 21 for an arrow.
        EXPECT_EQ(d->dim_type, 0);
        EXPECT_EQ(d->sub_type, 4);
        ASSERT_NE(d->appearance, nullptr);
        EXPECT_EQ(d->appearance->standard, 0);
        ASSERT_EQ(d->nvals, 1);
        EXPECT_NEAR(d->value[0], 25.5, 1e-6);
        EXPECT_EQ(d->appearance->first_value->linear_precision, 2);
        // This dimension names no datums. The datum test further down expects 'y' once a datum is
        // found among the converted entities.
        EXPECT_EQ(d->associative, 'n');
        ASSERT_EQ(d->ngraphics, 1);
        const Gco_dim_graphic *g = d->graphics[0];
        EXPECT_EQ(g->type, 0);
        EXPECT_NEAR(g->line_width, 0.1, 1e-12);
        EXPECT_NEAR(g->dim_graphics.dim_line.end.x, 25.5, 1e-6);
        ASSERT_EQ(g->nsymbols, 2);
        ASSERT_EQ(d->nsymbols, 2);
        const Gco_dim2_symbol *start = d->term_symbols[0], *end = d->term_symbols[1];
        // Location 1 is the start of the line and 2 its end; 0 stands for a symbol that matched
        // neither, as the radius test uses it.
        EXPECT_EQ(start->location, 1);
        EXPECT_EQ(end->location, 2);
        EXPECT_NEAR(start->angle, 0.0, 1e-9);
        // The angle runs from the tip back along the line, so it is 0 at the start and half a turn
        // at the end. The comparison is by number: 180 would be the same direction but would fail
        // here.
        EXPECT_NEAR(end->angle, -180.0, 1e-9);
        EXPECT_NEAR(end->position.x, 25.5, 1e-6);
        EXPECT_EQ(start->type, 1);
        EXPECT_EQ(start->sub_type, 1);
        // Both sizes are double the arrowhead figures of the table test: 2 x 2.8978 = 5.7956 for
        // the length, and 2 x 0.7765, the distance from wing to wing, for the diameter.
        EXPECT_NEAR(start->length, 5.7956, 1e-4);
        EXPECT_NEAR(start->diam, 1.5529, 1e-4);
        ASSERT_EQ(d->ntext, 1);
        EXPECT_EQ(d->text[0]->text_type, 1);
        EXPECT_NEAR(d->text[0]->origin.x, 12.75, 1e-6);
        EXPECT_NEAR(d->text[0]->origin.y, 1.0, 1e-6);
    }
}

// The pass takes the decimal separator from the model's drafting standard
// (byte 42 + 1; 2 is a comma) and the dimension's value text is written
// with it.
TEST_F(CatAnnotations, DecimalSeparatorOfTheStandardReachesTheValueText)
{
    struct Case {
        int byte, code;
        const char *text;
    };
    for (const Case &c : {Case{1, 2, "25,5"}, Case{0, 1, "25.5"}}) {
        SCOPED_TRACE(c.code);
        Cat_standard_def standard;
        standard.decimal_code = c.byte;
        // Cleared before the read so that the code checked below must come from this model's
        // standard and not from the case before.
        decimal_separator_code = 0;
        ASSERT_EQ(read_with(0, plain_view(),
                            [](Cat_model_image &m, std::vector<int> &ring) {
                                ring.push_back(cat_add_dimension(m, cat_linear_dimension()).index);
                            },
                            standard),
                  0);
        EXPECT_EQ(decimal_separator_code, c.code);
        const Gco_dimension2 *d = dimension2();
        ASSERT_NE(d, nullptr) << progress_text();
        // The characters are gathered over the text blocks and their sub-texts, so the check does
        // not depend on how the value is split into strings.
        std::string all;
        for (int j = 0; j < d->ntext; ++j)
            for (int k = 0; d->text[j] && k < d->text[j]->nstxt; ++k) {
                const Gco_text_string *t = d->text[j]->stxt[k]->string;
                for (int i = 0; t && i < t->nchars; ++i) all += static_cast<char>(t->gco_chars[i]);
            }
        EXPECT_TRUE(contains(all, c.text)) << all;
    }
    // The separator is a global, so it is put back to the cleared value for whatever runs next.
    decimal_separator_code = 0;
}

TEST_F(CatAnnotations, PrecisionFollowsTheDecimals)
{
    // The precision is a code and not the number of decimals: 0, 1, 2 and 3 decimals give 1, 2, 2
    // and 3, so one and two decimals share a code. The byte carries 0x20 as well; for three
    // decimals it is 0x23 and must still be read as 3.
    const int want[] = {1, 2, 2, 3};
    for (int decimals = 0; decimals < 4; ++decimals) {
        SCOPED_TRACE(decimals);
        Cat_dimension_def d = cat_linear_dimension();
        d.byte7 = 0x20 | decimals;   // the high bits are not decimals
        ASSERT_EQ(read_with(0, plain_view(),
                            [&](Cat_model_image &m, std::vector<int> &ring) {
                                ring.push_back(cat_add_dimension(m, d).index);
                            }),
                  0);
        ASSERT_NE(dimension2(), nullptr) << progress_text();
        EXPECT_EQ(dimension2()->appearance->first_value->linear_precision, want[decimals]);
    }
}

// ---- angle and radius dimensions ------------------------------------------------------------------------

TEST_F(CatAnnotations, AngleDimensionDrawsSuccessiveArcs)
{
    Cat_dimension_def d;
    d.subtype = 64;
    d.byte7 = 0;
    d.anchor[0] = 1;
    d.anchor[1] = 2;
    d.angle = 0.0;
    d.radius = 10;
    // The two values are chained from the base angle 0: the first sector runs from 0 to 30 degrees
    // and the second from there by 60 more, up to 90. The model holds radians; the dimension's
    // value comes out in degrees, while the arc angles stay in radians.
    d.values = {PI / 6, PI / 3};
    const Gco_dimension2 *dim = read_dimension(d);
    ASSERT_NE(dim, nullptr) << progress_text();
    EXPECT_EQ(dim->dim_type, 2);
    ASSERT_EQ(dim->nvals, 2);
    EXPECT_NEAR(dim->value[0], 30.0, 1e-4);
    ASSERT_EQ(dim->ngraphics, 2);
    const auto &a0 = dim->graphics[0]->dim_graphics.dim_arc, &a1 = dim->graphics[1]->dim_graphics.dim_arc;
    EXPECT_EQ(dim->graphics[0]->sub_type, DIM_GRAPHIC_ARC);
    EXPECT_NEAR(a0.radius, 10, 1e-5);
    EXPECT_NEAR(a0.origin.x, 1, 1e-9);
    EXPECT_NEAR(a0.start_angle, 0.0, 1e-5);
    EXPECT_NEAR(a0.end_angle, PI / 6, 1e-5);
    EXPECT_NEAR(a1.start_angle, PI / 6, 1e-5);
    EXPECT_NEAR(a1.end_angle, PI / 2, 1e-5);
    EXPECT_NEAR(dim->graphics[0]->line_width, 0.1, 1e-12);
    // Two terminators for each of the two arcs.
    ASSERT_EQ(dim->nsymbols, 4);
    // A terminator on an arc lies along the tangent and points into the arc. At the start, 0
    // degrees, that is 0 + 90; at the end, 30 degrees, it is 30 - 90 = -60.
    EXPECT_NEAR(dim->term_symbols[0]->angle, 90.0, 1e-4);
    EXPECT_NEAR(dim->term_symbols[1]->angle, 30.0 - 90.0, 1e-4);
    EXPECT_EQ(dim->ntext, 2);
}

TEST_F(CatAnnotations, RadiusKindsGiveTheirSubTypeAndTerminators)
{
    struct Case {
        int subtype, sub_type, symbol_in, symbols;
    };
    // A diameter has a terminator at each end, a radius one.
    const Case cases[] = {{81, 3, 0, 2}, {84, 2, 0, 1}, {85, 0, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtype);
        Cat_dimension_def d;
        d.subtype = c.subtype;
        d.values = {20.0};
        d.positions.clear();
        const Gco_dimension2 *dim = read_dimension(d);
        ASSERT_NE(dim, nullptr) << progress_text();
        EXPECT_EQ(dim->dim_type, 1);
        EXPECT_EQ(dim->sub_type, c.sub_type);
        ASSERT_EQ(dim->ngraphics, 1);
        // Each symbol position is matched against the line's ends on its own.
        ASSERT_EQ(dim->nsymbols, c.symbols);
        // Counts the symbols that were matched to an end of the line. If it equals the number of
        // symbols, none was left with location 0.
        int at_ends = 0;
        for (int k = 0; k < dim->nsymbols; ++k) {
            EXPECT_EQ(dim->term_symbols[k]->symbol_in, c.symbol_in);
            at_ends += dim->term_symbols[k]->location != 0;
        }
        EXPECT_EQ(at_ends, c.symbols);
    }
}

// ---- the draw realm -------------------------------------------------------------------------------------

TEST_F(CatAnnotations, DrawRealmCarriesTheDimensionOutOfItsView)
{
    Cat_view_def view = plain_view();
    view.scale = 2;
    view.tr[0] = 10;
    view.tr[1] = 5;
    Cat_dimension_def d = cat_linear_dimension();
    d.anchor[0] = 1;
    d.anchor[1] = 1;
    // With 0 the dimension is moved from its view into the drawing; DIM_VIEW_REALM leaves it in
    // the view. The realm letters to expect are 'd' and 'v'.
    translator_options.dim_realm = 0;
    ASSERT_EQ(read_with(0, view,
                        [&](Cat_model_image &m, std::vector<int> &ring) {
                            ring.push_back(cat_add_dimension(m, d).index);
                        }),
              0);
    const int id = find_type(37), drawing = find_type(14);
    ASSERT_GE(id, 0) << progress_text();
    EXPECT_EQ(block.gco_data[id].header->realm, 'd');
    // The realm id is the number stored in the drawing entity, not the drawing's position in the
    // block.
    EXPECT_EQ(block.gco_data[id].header->realm_id, static_cast<const Gco_drawing *>(block.gco_data[drawing].entity)->number);
    const Gco_dimension2 *dim = dimension2();
    // The anchor (1, 1) is scaled by 2 and then moved by (10, 5): 2 x 1 + 10 = 12 and 2 x 1 + 5 =
    // 7.
    EXPECT_NEAR(dim->term_symbols[0]->position.x, 12, 1e-6);
    EXPECT_NEAR(dim->term_symbols[0]->position.y, 7, 1e-6);
    EXPECT_EQ(dim->text[0]->orientation_relative_to, 2);
}

// A record on the drawing's own plane is left as it is; one whose view is
// not among the records before it, or that is no dimension2, is refused
// and left untransformed.
TEST_F(CatAnnotations, DrawRealmMoveLeavesWhatItCannotPlace)
{
    translator_options.dim_realm = DIM_VIEW_REALM;
    ASSERT_EQ(read_with(0, plain_view(),
                        [](Cat_model_image &m, std::vector<int> &ring) {
                            ring.push_back(cat_add_dimension(m, cat_linear_dimension()).index);
                        }),
              0);
    const int id = find_type(37), drawing = find_type(14);
    ASSERT_GE(id, 0) << progress_text();
    ASSERT_GE(drawing, 0);
    Gco_dimension2 *d = static_cast<Gco_dimension2 *>(block.gco_data[id].entity);
    // The end terminator is remembered as a probe: it would change if one of the refused moves had
    // transformed the record part of the way.
    const double x = d->term_symbols[1]->position.x;
    const int own = static_cast<const Gco_drawing *>(block.gco_data[drawing].entity)->number;
    EXPECT_EQ(move_dim_to_draw(0, block.gco_data, id, own), 0);
    // No view has the number 99, so the search for the view of this record must fail.
    d->picture_number = 99;
    // The progress text keeps growing, and both refusals write the same message. Searching from
    // the old length makes sure that the message belongs to the call just made.
    size_t from = progress_text().size();
    EXPECT_EQ(move_dim_to_draw(0, block.gco_data, id, 99), -1);
    EXPECT_TRUE(contains(progress_text().substr(from), "Error: locating dimension view \n")) << progress_text();
    const int type = block.gco_data[id].header->entity_type;
    // 38 is the type of a hatched area. Only the tag is changed, while the entity behind it stays
    // a dimension, so the tag is put back after the call.
    block.gco_data[id].header->entity_type = 38;
    d->picture_number = 1;
    from = progress_text().size();
    EXPECT_EQ(move_dim_to_draw(0, block.gco_data, id, 1), -1);
    EXPECT_TRUE(contains(progress_text().substr(from), "Error: locating dimension view \n")) << progress_text();
    block.gco_data[id].header->entity_type = type;
    EXPECT_EQ(block.gco_data[id].header->realm, 'v');
    EXPECT_EQ(block.gco_data[id].header->realm_id, 1);
    // Compared exactly and not with a tolerance, because a record that was left alone must hold
    // the same bits.
    EXPECT_EQ(d->term_symbols[1]->position.x, x);
}

TEST_F(CatAnnotations, AnglesFoldIntoTheDrawing)
{
    struct Case {
        double view, dim, want;
    };
    // The view angle is added and half turns are taken off: 30 + 170 = 200 gives 20. 29.5 + 150 =
    // 179.5 gives 0, so an angle just short of a half turn counts as level. 0 + 90 stays 90.
    for (const Case &c : {Case{30, 170, 20}, Case{29.5, 150, 0}, Case{0, 90, 90}}) {
        draw_view_transform = {1.0, c.view, {0, 0}};
        EXPECT_NEAR(move_angle_to_draw(c.dim), c.want, 1e-9) << c.view << " " << c.dim;
    }
    // A view turned by 180 degrees keeps texts upright.
    draw_view_transform = {1.0, 180.0, {0, 0}};
    // Texts are given in radians, while the view angle is in degrees. 0 + 180 would be upside down
    // and goes back to 0; 90 + 180 = 270 goes back to 90.
    EXPECT_NEAR(move_text_angle_to_draw(0.0), 0.0, 1e-12);
    EXPECT_NEAR(move_text_angle_to_draw(PI / 2), PI / 2, 1e-12);
}

// Lines and arcs of a view scaled by 2, turned by 90 degrees and moved by
// (10, 5): points are scaled, turned and moved, arc angles turned.
TEST_F(CatAnnotations, LinesAndArcsTurnWithTheirView)
{
    draw_view_transform = {2.0, 90.0, {10, 5}};
    // Start (1, 1) is scaled to (2, 2), turned to (-2, 2) and moved to (8, 7). End (2, 0) goes
    // over (4, 0) and (0, 4) to (10, 9). Moving before turning or scaling would give other points,
    // so the values fix the order of the steps.
    Gco_xy start{1, 1}, end{2, 0};
    move_line_to_draw(&start, &end);
    EXPECT_NEAR(start.x, 8, 1e-12);
    EXPECT_NEAR(start.y, 7, 1e-12);
    EXPECT_NEAR(end.x, 10, 1e-12);
    EXPECT_NEAR(end.y, 9, 1e-12);
    // The centre takes the same path as a point: (1, 0) to (2, 0) to (0, 2) to (10, 7). The arc
    // angles are in radians and just gain the quarter turn.
    Gco_xy centre{1, 0};
    double a0 = 0, a1 = PI / 2;
    move_arc_to_draw(&centre, &a0, &a1);
    EXPECT_NEAR(centre.x, 10, 1e-12);
    EXPECT_NEAR(centre.y, 7, 1e-12);
    EXPECT_NEAR(a0, PI / 2, 1e-12);
    EXPECT_NEAR(a1, PI, 1e-12);
    // The transform is a global; it is set back to one that changes nothing.
    draw_view_transform = {1.0, 0.0, {0, 0}};
}

// ---- texts and notes ------------------------------------------------------------------------------------

TEST_F(CatAnnotations, TextAnglesReadUpright)
{
    struct Case {
        double degrees, want;
    };
    // A text that would read from the wrong side is turned by half a turn: 135 + 180 = 315 and 200
    // - 180 = 20. 359.5 is close enough to a full turn to become 0.
    for (const Case &c : {Case{135, 315}, Case{200, 20}, Case{359.5, 0}}) {
        SCOPED_TRACE(c.degrees);
        Cat_text2d_def t;
        t.angle = c.degrees * PI / 180;
        ASSERT_EQ(read_with(0, plain_view(),
                            [&](Cat_model_image &m, std::vector<int> &ring) { ring.push_back(cat_add_text2d(m, t).index); }),
                  0);
        const Gco_dimension2 *d = dimension2();
        ASSERT_NE(d, nullptr) << progress_text();
        EXPECT_EQ(d->dim_type, 9);
        ASSERT_EQ(d->ntext, 1);
        EXPECT_NEAR(d->text[0]->params.base_angle * 180 / PI, c.want, 1e-3);
    }
}

TEST_F(CatAnnotations, SubTextsLayOutAlongAndAcrossLines)
{
    Cat_text2d_def t;
    t.position[0] = 10;
    t.position[1] = 20;
    const std::string long_text(120, 'A');
    t.subtexts = {{1, "AB"}, {1, "CD"}, {3, long_text}};
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        ASSERT_EQ(read_with(mvs, plain_view(),
                            [&](Cat_model_image &m, std::vector<int> &ring) { ring.push_back(cat_add_text2d(m, t).index); }),
                  0);
        const Gco_dimension2 *d = dimension2();
        ASSERT_NE(d, nullptr) << progress_text();
        const Gco_char_block2 *b = d->text[0];
        ASSERT_EQ(b->nstxt, 3);
        EXPECT_EQ(b->nlines, 3);   // line numbers 1 and 3 keep their gap
        EXPECT_NEAR(b->stxt[0]->origin.x, 10, 1e-6);
        // The step is 2.5 per character, so two characters put "CD" 5 to the right of "AB", at 15.
        EXPECT_NEAR(b->stxt[1]->origin.x, 10 + 2 * 2.5, 1e-5);   // follows "AB"
        EXPECT_NEAR(b->stxt[1]->origin.y, 20, 1e-5);
        EXPECT_NEAR(b->stxt[2]->origin.x, 10, 1e-5);
        EXPECT_NEAR(b->stxt[2]->origin.y, 20 - 2 * 3.5, 1e-5);
        // A string longer than 79 characters keeps all of them.
        ASSERT_EQ(b->stxt[2]->string->nchars, 120);
        EXPECT_EQ(b->stxt[2]->string->gco_chars[119], 'A');
        EXPECT_EQ(b->stxt[0]->string->gco_chars[1], 'B');
    }
}

TEST_F(CatAnnotations, NoteLeadersEndInArrowheads)
{
    Cat_text2d_def t;
    t.subtype = 0;
    t.extents[0] = 1;
    t.extents[1] = 9;
    // Many leaders on the left: all kept, each one graphic.
    for (int k = 0; k < 120; ++k) t.left.push_back({PI, 1.0 + k});
    t.right = {{0.0, 5.0}};
    ASSERT_EQ(read_with(0, plain_view(),
                        [&](Cat_model_image &m, std::vector<int> &ring) { ring.push_back(cat_add_text2d(m, t).index); }),
              0);
    const Gco_dimension2 *d = dimension2();
    ASSERT_NE(d, nullptr) << progress_text();
    // The graphics are numbered 0 to 121: one before the leaders, then 1 to 120 for the left
    // leaders and 121 for the right one.
    EXPECT_EQ(d->ngraphics, 1 + 120 + 1);
    ASSERT_EQ(d->nsymbols, 2);
    // There is one arrowhead for each side, not one for each leader. The left one belongs to the
    // last left leader, graphic 120, and the right one to graphic 121.
    EXPECT_EQ(d->term_symbols[0]->assoc_graphics, 120);
    EXPECT_EQ(d->term_symbols[1]->assoc_graphics, 121);
    // The right leader runs along +x from the right point: its arrowhead
    // points back.
    EXPECT_NEAR(d->term_symbols[1]->angle, 180.0, 1e-6);
    EXPECT_NEAR(d->term_symbols[1]->position.x, 9 + 5, 1e-5);
}

// ---- arrows and areas ---------------------------------------------------------------------------------------

TEST_F(CatAnnotations, FilledArrowInAScaledViewKeepsItsEnd)
{
    Cat_view_def view = plain_view();
    view.scale = 2;
    Cat_arrow_def a;
    a.subtype = 12;
    a.angle = PI / 6;
    a.length = 10;
    ASSERT_EQ(read_with(0, view, [&](Cat_model_image &m, std::vector<int> &ring) { ring.push_back(cat_add_arrow(m, a).index); }),
              0);
    const Gco_dimension2 *d = dimension2();
    ASSERT_NE(d, nullptr) << progress_text();
    EXPECT_EQ(d->dim_type, 21);
    ASSERT_EQ(d->nsymbols, 1);
    const Gco_dim2_symbol *s = d->term_symbols[0];
    EXPECT_EQ(s->type, 1);
    EXPECT_EQ(s->sub_type, 3);
    // As with dimension terminators, the angle runs from the tip back along the arrow: 30 + 180 =
    // 210.
    EXPECT_NEAR(s->angle, 210.0, 1e-6);
    const double ex = 10 * std::cos(PI / 6), ey = 10 * std::sin(PI / 6);
    EXPECT_NEAR(s->position.x, ex, 1e-6);
    const auto &line = d->graphics[0]->dim_graphics.dim_line;
    EXPECT_NEAR(line.end.x, ex, 1e-6);
    EXPECT_NEAR(line.end.y, ey, 1e-6);
    // The arrow is 10 long in the model, but in this view of scale 2 its line is 5 long. The line
    // is shortened from its start, so the tip stays at (8.66, 5).
    EXPECT_NEAR(std::hypot(line.end.x - line.start.x, line.end.y - line.start.y), 5.0, 1e-6);
}

TEST_F(CatAnnotations, UnknownArrowTypeIsReportedAndThePassGoesOn)
{
    Cat_arrow_def bad;
    bad.subtype = 25;
    ASSERT_EQ(read_with(0, plain_view(),
                        [&](Cat_model_image &m, std::vector<int> &ring) {
                            // The bad arrow comes first in the ring, so the good one is read only
                            // if the pass really carries on after the report.
                            ring.push_back(cat_add_arrow(m, bad).index);
                            ring.push_back(cat_add_arrow(m, Cat_arrow_def{}).index);
                        }),
              0);
    const std::string progress = progress_text();
    EXPECT_NE(progress.find("Warning: unknown draw arrow type 25"), std::string::npos) << progress;
    EXPECT_EQ(count_type(37), 1);
    // The message is worded as a warning, but it still counts as one read error.
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_F(CatAnnotations, HatchedAreaPatternsAndBoundaries)
{
    struct Case {
        int pattern, type;
        double angle, offset;
    };
    for (const Case &c : {Case{15, 1, -PI / 4, 4.0}, Case{0, -1, 0, 0}, Case{61, 18, 0, 0}, Case{60, 15, PI / 3, 3.3}}) {
        SCOPED_TRACE(c.pattern);
        Cat_area_def a;
        a.pattern = c.pattern;
        // Adds a polygon of a single point to the one in the default area. It must still give a
        // boundary of its own, with one graphic.
        a.polygons.push_back({{20, 20}});
        ASSERT_EQ(read_with(1, plain_view(),
                            [&](Cat_model_image &m, std::vector<int> &ring) { ring.push_back(cat_add_area(m, a).index); }),
                  0);
        const int id = find_type(38);
        ASSERT_GE(id, 0) << progress_text();
        const Gco_xhatch *x = static_cast<const Gco_xhatch *>(block.gco_data[id].entity);
        EXPECT_EQ(x->hatch_type, c.type);
        EXPECT_NEAR(x->angle, c.angle, 1e-12);
        EXPECT_NEAR(x->offset, c.offset, 1e-12);
        ASSERT_EQ(x->nbnds, 2);
        EXPECT_EQ(x->nbnd_graphics[0], 4);
        EXPECT_EQ(x->nbnd_graphics[1], 1);
        // The graphics of the boundaries lie one after the other in a single array: 0 to 3 are the
        // edges of the first polygon and 4 belongs to the second. nbnd_graphics tells where one
        // boundary stops.
        ASSERT_EQ(x->ngraphics, 5);
        EXPECT_NEAR(x->graphics[3]->dim_graphics.dim_line.end.x, 0.0, 1e-12);   // closing edge
        EXPECT_NEAR(x->graphics[1]->dim_graphics.dim_line.end.y, 5.0, 1e-12);
    }
}

// ---- draw dittos and symbols ------------------------------------------------------------------------------

TEST_F(CatAnnotations, DrawDittoPlacesItsDetail)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        ASSERT_EQ(read_with(mvs, plain_view(),
                            [](Cat_model_image &m, std::vector<int> &ring) {
                                const Cat_elem_ref line = cat_add_draw_line(m, 1, 0, 1, 0, 0, 1, 0, 2);
                                const int detail = cat_add_detail(m, {line.index});
                                // Only the ditto goes into the ring. The line belongs to the
                                // detail, so a curve found after the read must have come through
                                // the ditto.
                                ring.push_back(cat_add_draw_ditto(m, 1, detail, 2.0, 0.0, 5.0, 0.0).index);
                            }),
                  0);
        const int id = find_type(3);
        ASSERT_GE(id, 0) << progress_text();
        double ends[6];
        ASSERT_EQ(get_curve_end_points(block.gco_data, id, ends), 0);
        // The ends come as x, y, z of the start and then of the end, so index 3 is the end's x.
        // The line runs from 0 to 1 along x in the detail; scaled by 2 and placed at 5 it runs
        // from 5 to 5 + 2 = 7.
        EXPECT_NEAR(ends[0], 5, 1e-9);
        EXPECT_NEAR(ends[1], 0, 1e-9);
        EXPECT_NEAR(ends[3], 7, 1e-9);
        EXPECT_NEAR(ends[4], 0, 1e-9);
        EXPECT_EQ(block.gco_data[id].header->realm, 'v');
    }
}

// A text of a detail lies on a plane of the detail, not on the ditto's:
// it is read on its own plane and still placed by the ditto.
TEST_F(CatAnnotations, TextOfADittosDetailIsReadOnItsOwnPlane)
{
    ASSERT_EQ(read_with(0, plain_view(),
                        [](Cat_model_image &m, std::vector<int> &ring) {
                            Cat_text2d_def t;
                            t.plane = 3;
                            const Cat_elem_ref text = cat_add_text2d(m, t);
                            const int detail = cat_add_detail(m, {cat_add_background_plane(m, 3), text.index});
                            ring.push_back(cat_add_draw_ditto(m, 1, detail, 1.0, 0.0, 5.0, 0.0).index);
                        }),
              0);
    const Gco_dimension2 *d = dimension2();
    ASSERT_NE(d, nullptr) << progress_text();
    ASSERT_EQ(d->ntext, 1);
    EXPECT_NEAR(d->text[0]->origin.x, 5, 1e-9);
    EXPECT_FALSE(contains(progress_text(), "Error: for catia id")) << progress_text();
}

TEST_F(CatAnnotations, DrawSymbolSkipsItsHiddenMembers)
{
    Cat_symbol_def symbol;
    for (int k = 1; k <= 6; ++k) symbol.members.push_back(cat_draw_line_member(0, 1, k, 0, 1, 0));
    // Hidden members are counted from 1. Since member k is drawn at height k, leaving out 2 and 5
    // must leave the heights 1, 3, 4 and 6.
    symbol.hidden = {2, 5};
    symbol.position[0] = 100;
    ASSERT_EQ(read_with(0, plain_view(),
                        [&](Cat_model_image &m, std::vector<int> &ring) {
                            ring.push_back(cat_add_draw_symbol(m, symbol).index);
                        }),
              0);
    ASSERT_EQ(count_type(3), 4) << progress_text();
    // Line k lies at y = -k... as d n + t (ny, -nx) gives (t, k): members 1, 3, 4, 6.
    const double want[] = {1, 3, 4, 6};
    for (int n = 0; n < 4; ++n) {
        const int id = find_type(3, n);
        double ends[6];
        ASSERT_EQ(get_curve_end_points(block.gco_data, id, ends), 0);
        EXPECT_NEAR(ends[1], want[n], 1e-9);
        // The symbol's position, x = 100, is added to the members, whose own start lies at x = 0.
        EXPECT_NEAR(ends[0], 100, 1e-9);
        int position = 0;
        ASSERT_EQ(find_attribute(block.gco_data, id, 11001, &position), 0);
    }
}

TEST_F(CatAnnotations, SymbolWithoutDefinitionIsReportedAndLeft)
{
    Cat_symbol_def symbol;
    symbol.with_definition = false;
    ASSERT_EQ(read_with(0, plain_view(),
                        [&](Cat_model_image &m, std::vector<int> &ring) {
                            ring.push_back(cat_add_draw_symbol(m, symbol).index);
                            // The arrow after the symbol shows that the pass went past it: no line
                            // comes from the symbol, and the arrow is still converted.
                            ring.push_back(cat_add_arrow(m, Cat_arrow_def{}).index);
                        }),
              0);
    EXPECT_NE(progress_text().find("has no readable definition"), std::string::npos) << progress_text();
    EXPECT_EQ(count_type(3), 0);
    EXPECT_EQ(count_type(37), 1);
}

// ---- damaged annotations ------------------------------------------------------------------------------------

TEST_F(CatAnnotations, DamagedAnnotationsAreReportedWhileThePassGoesOn)
{
    // Each record claims more than it stores: a count byte or field past
    // its end.
    struct Case {
        const char *name;
        int raw_type, subtype;
        std::function<Cat_bytes()> record;
    };
    // A record is first built whole and then has one byte overwritten with a larger number. Its
    // stored length does not change, so the claim and the data disagree in just that one place.
    const Case cases[] = {
        {"values beyond the record", 91, 16,
         [] {
             Cat_bytes b = cat_dimension_record(cat_linear_dimension(), 0);
             b[5] = 200;
             return b;
         }},
        {"area polygon beyond its data", 102, 0,
         [] {
             Cat_bytes b = cat_area_record(Cat_area_def{}, 0);
             b[33] = 200;
             return b;
         }},
        {"text strings beyond the record", 99, 1,
         [] {
             Cat_bytes b = cat_text2d_record(Cat_text2d_def{}, 0);
             b[1] = 60;
             return b;
         }},
        {"text leaders beyond the record", 99, 0,
         [] {
             Cat_text2d_def t;
             t.subtype = 0;
             t.left = {{0.0, 1.0}};
             Cat_bytes b = cat_text2d_record(t, 0);
             b[6] = 250;
             return b;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the check below expects exactly one error from this
        // model.
        translator_options.read_errors = 0;
        ASSERT_EQ(read_with(0, plain_view(),
                            [&](Cat_model_image &m, std::vector<int> &ring) {
                                // The altered bytes are stored as a raw sub-record of kind 2,
                                // since the usual builders would write a correct record of their
                                // own. The index number and graphics, which those builders would
                                // have handled, are therefore set by hand.
                                const Cat_elem_ref bad = cat_add_element(m, c.raw_type, c.subtype, 0, {{2, c.record()}});
                                cat_set_index_number(m, bad.index, 1);
                                cat_set_index_graphics(m, bad.index, 0x86, 0);
                                ring.push_back(bad.index);
                                ring.push_back(cat_add_arrow(m, Cat_arrow_def{}).index);
                            }),
                  0);
        const std::string progress = progress_text();
        EXPECT_NE(progress.find("Error: for catia id"), std::string::npos) << progress;
        EXPECT_EQ(translator_options.read_errors, 1);
        // Both types are counted together because the damaged element may be a dimension, a text
        // or an area; whichever it is, it must leave no entity behind.
        EXPECT_EQ(count_type(37) + count_type(38), 1) << progress;   // only the arrow
    }
}

TEST_F(CatAnnotations, EveryKindReadsInBothRealmsAndPartKinds)
{
    for (int mvs : {0, 1}) {
        for (int realm : {DIM_VIEW_REALM, 0}) {
            SCOPED_TRACE(std::to_string(mvs) + " " + std::to_string(realm));
            // The same reset as in read_with(), repeated because this model comes complete from
            // its own builder and not from a callback that adds elements.
            free_block();
            reset_cat_read_state();
            init_masks("");
            entmask[MASK_DRAFT] = 2;
            translator_options.dim_realm = realm;
            translator_options.read_errors = 0;
            ASSERT_EQ(read(cat_annotation_kinds_model(mvs)), 0);
            const std::string progress = progress_text();
            // Linear, angle, six radius kinds, the note and the arrow; the
            // symbol's arrow member.
            EXPECT_EQ(count_type(37), 11) << progress;
            EXPECT_EQ(count_type(38), 1) << progress;
            EXPECT_EQ(count_type(3), 1) << progress;   // one symbol line shown
            EXPECT_EQ(progress.find("Error: for catia id"), std::string::npos) << progress;
        }
    }
}

TEST_F(CatAnnotations, AnsiDimensionLineBreaksAroundItsText)
{
    Cat_dimension_def d = cat_linear_dimension();
    d.istand = 1;
    const Gco_dimension2 *dim = read_dimension(d);
    ASSERT_NE(dim, nullptr) << progress_text();
    EXPECT_EQ(dim->appearance->standard, 2);
    // Two pieces, each carrying one terminator, with the text between them.
    ASSERT_EQ(dim->ngraphics, 2);
    const auto &first = dim->graphics[0]->dim_graphics.dim_line, &second = dim->graphics[1]->dim_graphics.dim_line;
    EXPECT_NEAR(first.start.x, 0.0, 1e-9);
    EXPECT_NEAR(second.end.x, 25.5, 1e-6);
    // The ends at the gap depend on the size of the text, so the test checks their order and not
    // exact places.
    EXPECT_GT(first.end.x, 5.0);
    EXPECT_LT(first.end.x, second.start.x);
    EXPECT_NEAR(dim->graphics[0]->line_width, 0.2, 1e-12);
    ASSERT_EQ(dim->nsymbols, 2);
    // assoc_graphics is an index into the graphics. The unbroken line carries both terminators on
    // graphic 0; here the start belongs to piece 0 and the end to piece 1.
    EXPECT_EQ(dim->term_symbols[0]->assoc_graphics, 0);
    EXPECT_EQ(dim->term_symbols[1]->assoc_graphics, 1);
    const double x = dim->text[0]->origin.x;
    EXPECT_GT(x, first.end.x - 1.0);
    EXPECT_LT(x, second.start.x);
}

TEST_F(CatAnnotations, AnsiTextPushedAlongItsLineInATurnedViewStaysOnIt)
{
    // The view is turned by 90 degrees, so the placement works in a frame
    // where the line (0,0)-(25.5,0) and its extension piece from 25.5 run
    // upwards: the piece from (0, 25.5) to (0, 32). The text at 20 has its
    // box centre C (-2.75, 26.25), foot F (0, 26.25) on the piece. Clearing
    // the box from below would cut the piece before its start (u -0.2885),
    // so the piece end is pulled back instead and F moves up the piece by
    // the overshoot, (u - 0.05) x 6.5, to (0, 28.45): on the line. The text
    // origin lies half its length (6.25) before and half its height (1.75)
    // below that point, (-6.25, 26.7), which is (26.7, 6.25) in the view.
    // Moving F by the overshoot turned back into the view would put it 2.2
    // beside the line and the origin at (24.5, 4.05).
    translator_options.dim_realm = DIM_VIEW_REALM;
    Cat_view_def view = plain_view();
    // A cosine of 0 with a sine of 1 is the turn by 90 degrees.
    view.cosine = 0;
    view.sine = 1;
    Cat_dimension_def d = cat_linear_dimension();
    d.istand = 1;
    d.positions = {20};
    ASSERT_EQ(read_with(0, view,
                        [&](Cat_model_image &m, std::vector<int> &ring) {
                            ring.push_back(cat_add_dimension(m, d).index);
                        }),
              0);
    const Gco_dimension2 *dim = dimension2();
    ASSERT_NE(dim, nullptr) << progress_text();
    ASSERT_EQ(dim->ntext, 1);
    EXPECT_NEAR(dim->text[0]->origin.x, 26.7, 1e-5);
    EXPECT_NEAR(dim->text[0]->origin.y, 6.25, 1e-5);
    // -90 degrees in the view and the view's own 90 add up to 0, so the text is level in the
    // drawing.
    EXPECT_NEAR(dim->text[0]->params.base_angle, -PI / 2, 1e-9);
}

// The dimension calls answer from the record: kinds and counts, the
// standard and precision, the line and projection angles, values (angles in
// degrees) and tolerances (never converted), with the codes of what they
// cannot answer.
TEST_F(CatAnnotations, DimensionCallsAnswerFromTheRecord)
{
    Cat_dimension_def linear;
    linear.subtype = 17;
    linear.byte7 = 0x23;
    linear.tolerance_byte = 1;
    linear.upper = {0.2};
    linear.lower = {-0.1};
    linear.runs = {{2, 5.0}};
    linear.anchor[0] = 1;
    linear.anchor[1] = 2;
    linear.angle = 0.5;
    linear.word5 = 0.25;
    Cat_dimension_def angle;
    angle.subtype = 65;
    angle.byte7 = 1;
    angle.byte23 = 2;
    angle.values = {PI / 2};
    // The byte holds two tolerance codes. 0x21 is expected back from cirdig as 1 and 2, the low
    // half first; the linear dimension's 1 comes back as 1 and 0.
    angle.tolerance_byte = 0x21;
    angle.upper = {0.01};
    angle.lower = {-0.02};
    angle.angle_run = {2, 4.0};
    Cat_dimension_def radius;
    radius.subtype = 86;
    Cat_dimension_def unknown;
    unknown.subtype = 20;
    Cat_dimension_def unprocessed;
    unprocessed.subtype = 33;
    Cat_dimension_def elsewhere;
    elsewhere.plane = 2;
    Cat_elem_ref refs[6], line{};
    const std::string path = write_model(
        "calls.model", cat_annotation_model(0, plain_view(), Cat_standard_def{},
                                            [&](Cat_model_image &m, std::vector<int> &ring) {
                                                const Cat_dimension_def *defs[6] = {&linear, &angle,   &radius,
                                                                                    &unknown, &unprocessed, &elsewhere};
                                                for (int k = 0; k < 6; ++k) {
                                                    refs[k] = cat_add_dimension(m, *defs[k]);
                                                    ring.push_back(refs[k].index);
                                                }
                                                line = cat_add_draw_line(m, 1, 0, 1, 0, 0, 1);
                                                ring.push_back(line.index);
                                            }));
    ASSERT_EQ(open_model(path), 0);
    const int model = 0, plane = 1;
    int ier = -1;
    // Makes plane 1 the current one before the dimensions are asked. The last of the six lies on
    // plane 2, and cirdig answers 14 for it.
    cicbpl(&model, &plane, &ier);
    ASSERT_EQ(ier, 0);

    struct Kind {
        int ier, ityp, nbval, nbwit, iwitns, itolm0, itolm1;
    };
    // -1 marks an output that the call leaves alone, because the variables start at -1 in each
    // round. For an unknown or unprocessed kind the type and the number of values are still set
    // and the rest is not; for the dimension on the other plane nothing is set.
    const Kind kinds[6] = {{0, 1, 1, 2, 2, 1, 0},       {0, 4, 1, 2, 2, 1, 2},       {0, 5, 1, 0, 1, 0, 0},
                           {5063, 0, 1, -1, -1, -1, -1}, {5064, 2, 1, -1, -1, -1, -1}, {14, -1, -1, -1, -1, -1, -1}};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        int ityp = -1, nbval = -1, nbtxt = -1, nbpar = -1, nbwit = -1, iwitns = -1, itolm[2] = {-1, -1};
        cirdig(&model, &refs[k].element, &ityp, &nbval, &nbtxt, &nbpar, &nbwit, &iwitns, itolm, &ier);
        const Kind &w = kinds[k];
        EXPECT_EQ(ier, w.ier);
        EXPECT_EQ(ityp, w.ityp);
        EXPECT_EQ(nbval, w.nbval);
        EXPECT_EQ(nbwit, w.nbwit);
        EXPECT_EQ(iwitns, w.iwitns);
        EXPECT_EQ(itolm[0], w.itolm0);
        EXPECT_EQ(itolm[1], w.itolm1);
        if (w.ier == 0) {
            EXPECT_EQ(nbpar, 0);
        }
    }
    const std::string unknown_line =
        "Error: Dimension " + std::to_string(refs[3].element) + " has unknown secondary type of 20\n";
    // Counted before cirdiv and cirdit ask the same dimension again further down.
    EXPECT_EQ(count_of(progress_text(), unknown_line), 1) << progress_text();

    // Standard and precision: three decimals from the low bits of byte 7 of
    // a linear dimension; byte 23 for an angle in decimal degrees.
    int istand = -1, ifram = -1, itprec = -1;
    double preci[2], unit[2];
    cirdis(&model, &refs[0].element, &istand, &ifram, preci, &itprec, unit, &ier);
    EXPECT_EQ(ier, 0);
    // Byte 7 is 0x23, whose low bits give 3 decimals, so the precision is 10 to the power -3. The
    // angle has 2 in byte 23 and gives 0.01 below.
    EXPECT_NEAR(preci[0], 0.001, 1e-15);
    EXPECT_EQ(itprec, 0);
    EXPECT_EQ(unit[0], 0.0);
    cirdis(&model, &refs[1].element, &istand, &ifram, preci, &itprec, unit, &ier);
    EXPECT_NEAR(preci[0], 0.01, 1e-15);
    EXPECT_EQ(itprec, 1);
    // A line is not a dimension, and the call must say so with its own code.
    cirdis(&model, &line.element, &istand, &ifram, preci, &itprec, unit, &ier);
    EXPECT_EQ(ier, -11);

    double point[2], line_angle = 0, projection = 0;
    cirddl(&model, &refs[0].element, point, &line_angle, &projection, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_NEAR(point[0], 1.0, 1e-6);
    EXPECT_NEAR(point[1], 2.0, 1e-6);
    EXPECT_NEAR(line_angle, 0.5 * 180 / PI, 1e-4);
    // The record's word5 is added to the line angle before the quarter turn: 0.5 + 0.25 = 0.75
    // radians, about 42.97 degrees, plus 90 gives 132.97.
    EXPECT_NEAR(projection, 0.75 * 180 / PI + 90, 1e-4);

    struct Value {
        int dim, i, ier;
        double value, lower, upper;
    };
    // 7 is what the outputs hold before the calls, so it marks one that was not written. The
    // radius has no tolerance: its call succeeds and still leaves both limits alone. A second
    // value of a dimension with one value gives 5996 and writes nothing.
    const Value values[] = {
        {0, 1, 0, 25.5, -0.1, 0.2},  {1, 1, 0, 90.0, -0.02, 0.01}, {2, 1, 0, 25.5, 7, 7},
        {0, 2, 5996, 7, 7, 7},      {3, 1, 5063, 7, 7, 7},
    };
    for (const Value &v : values) {
        SCOPED_TRACE(std::to_string(v.dim) + " " + std::to_string(v.i));
        double value = 7, lower = 7, upper = 7;
        cirdiv(&model, &refs[v.dim].element, &v.i, &value, &ier);
        EXPECT_EQ(ier, v.ier);
        EXPECT_NEAR(value, v.value, 1e-4);
        cirdit(&model, &refs[v.dim].element, &v.i, &lower, &upper, &ier);
        EXPECT_EQ(ier, v.ier);
        EXPECT_NEAR(lower, v.lower, 1e-6);
        EXPECT_NEAR(upper, v.upper, 1e-6);
    }
    end_cat_read();
}

TEST_F(CatAnnotations, DatumsMustBeAmongTheConvertedEntities)
{
    Cat_elem_ref point{}, stray{}, dim{};
    const std::string path = write_model(
        "datums.model", cat_annotation_model(0, plain_view(), Cat_standard_def{},
                                             [&](Cat_model_image &m, std::vector<int> &ring) {
                                                 point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
                                                 cat_set_index_graphics(m, point.index, 0x86, 0);
                                                 ring.push_back(point.index);
                                                 // This point is in the model but not put into the
                                                 // ring, so the dimension can name it while the pass
                                                 // does not convert it.
                                                 stray = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {4, 5, 6}, 0)});
                                                 Cat_dimension_def d = cat_linear_dimension();
                                                 d.datums = {point.index, stray.index};
                                                 d.chained = {point.index};
                                                 dim = cat_add_dimension(m, d);
                                                 ring.push_back(dim.index);
                                             }));
    ASSERT_EQ(open_model(path), 0);
    const int model = 0;
    // Datums are numbered from 1. The first two are the direct ones, the third comes from the
    // chain, and 4 is past the end and gives 5066.
    for (int n = 1; n <= 4; ++n) {
        int datum = 0, ier = 0;
        cirdie(&model, &dim.element, &n, &datum, &ier);
        if (n == 4) {
            EXPECT_EQ(ier, 5066);
            continue;
        }
        ASSERT_EQ(ier, 0) << n;
        // The third reaches the point through the chain's kind-122 link.
        EXPECT_EQ(datum, n == 2 ? stray.element : point.element) << n;
    }
    // The file is closed here because read_model() opens the same path again for the full pass.
    end_cat_read();
    ASSERT_EQ(read_model(path), 0);
    const Gco_dimension2 *d = dimension2();
    ASSERT_NE(d, nullptr) << progress_text();
    const std::string progress = progress_text();
    // Just the stray point is reported. The one missing datum does not undo the link to the point
    // that was found, so the dimension stays associative.
    EXPECT_EQ(count_of(progress, "Warning: Dimension datum CATIA id"), 1) << progress;
    EXPECT_EQ(d->associative, 'y');
}

TEST_F(CatAnnotations, DatumThatCannotBeReadIsNotTakenForAnEntity)
{
    // The datum link leads past the INDEX section, so cirdie gives no
    // element number (1994). The block holds an entity whose he_id is 0 (as
    // the face reader leaves its edges): the unread number must not match it.
    Cat_elem_ref dim{};
    Cat_dimension_def d = cat_linear_dimension();
    d.datums = {0x7FFF00};
    const std::string path = write_model("lost_datum.model",
                                         cat_annotation_model(0, plain_view(), Cat_standard_def{},
                                                              [&](Cat_model_image &m, std::vector<int> &ring) {
                                                                  dim = cat_add_dimension(m, d);
                                                                  ring.push_back(dim.index);
                                                              }));
    ASSERT_EQ(open_model(path), 0);
    const int model = 0, plane = 1, n = 1;
    int datum = 0, ier = 0;
    // Sets the current plane for the calls that follow. ier is written again by cirdie, and that
    // is the value the test checks.
    cicbpl(&model, &plane, &ier);
    cirdie(&model, &dim.element, &n, &datum, &ier);
    ASSERT_EQ(ier, 1994);
    // The records live on the stack and outside block, so the test frees the header and the
    // dimension itself at the end. The second record stays zeroed and has no header.
    Gco_data records[2] = {};
    records[0].header = create_entity_header(600, 3, 0, 'm', 'y', 'y', 'g');
    records[0].he_id = 0;
    Gco_dimension2 *d2 = create_dimension2(-2);
    // A datum that cannot be read does not fail the dimension: the call returns 0 and the loss
    // shows in ndatum, in the 'n' and in the warning.
    ASSERT_EQ(dr_cat_dim_distance(model, dim.element, plane, 'v', 1, 1, records, d2), 0) << progress_text();
    EXPECT_EQ(d2->ndatum, 0);
    EXPECT_EQ(d2->associative, 'n');
    EXPECT_TRUE(contains(progress_text(), "Warning: Dimension datum CATIA id 0 not accessable in GCO\n"))
        << progress_text();
    free_dimension2(&d2);
    free_entity_header(&records[0].header);
    end_cat_read();
}

TEST_F(CatAnnotations, DrawDittoOfItsOwnDetailIsNotExpandedAgain)
{
    ASSERT_EQ(read_with(0, plain_view(),
                        [](Cat_model_image &m, std::vector<int> &ring) {
                            const Cat_elem_ref line = cat_add_draw_line(m, 1, 0, 1, 0, 0, 1, 0, 2);
                            // The inner ditto has to exist before the detail that will contain it,
                            // so it starts with 0 as its detail. The link is set to the real
                            // detail two steps later, which closes the circle.
                            const Cat_elem_ref inner = cat_add_draw_ditto(m, 1, 0, 1.0, 0.0, 0.0, 0.0);
                            const int detail = cat_add_detail(m, {line.index, inner.index});
                            cat_set_link(m, inner.index, 1, detail, 0);
                            ring.push_back(cat_add_draw_ditto(m, 1, detail, 1.0, 0.0, 0.0, 0.0).index);
                        }),
              0);
    const std::string progress = progress_text();
    EXPECT_NE(progress.find("is placed inside itself"), std::string::npos) << progress;
    // The line is placed once by the outer ditto; the inner one is reported and adds no second
    // copy.
    EXPECT_EQ(count_type(3), 1) << progress;
}

TEST_F(CatAnnotations, DimensionWithoutTwoTerminatorsKeepsTheRest)
{
    // A value below the circle threshold (1.1 x 1.5) gets no terminators.
    Cat_standard_def circles;
    circles.terminator = 2;
    Cat_dimension_def d = cat_linear_dimension();
    // The threshold is 1.1 x 1.5 = 1.65, so 1.0 lies below it.
    d.values = {1.0};
    d.positions = {0.5};
    ASSERT_EQ(read_with(0, plain_view(),
                        [&](Cat_model_image &m, std::vector<int> &ring) {
                            ring.push_back(cat_add_dimension(m, d).index);
                        },
                        circles),
              0);
    const Gco_dimension2 *dim = dimension2();
    ASSERT_NE(dim, nullptr) << progress_text();
    EXPECT_EQ(dim->nsymbols, 0);
    // Without terminators there is no dimension line either, but the text is kept and the
    // dimension still becomes an entity.
    EXPECT_EQ(dim->ngraphics, 0);
    EXPECT_EQ(dim->ntext, 1);
    EXPECT_NE(progress_text().find("terminator positions"), std::string::npos) << progress_text();
}

TEST_F(CatAnnotations, AngleSectorOfNoWidthPlacesItsTextAtTheArc)
{
    Cat_dimension_def d;
    d.subtype = 64;
    d.byte7 = 0;
    d.radius = 10;
    d.angle = PI / 4;
    // The sector starts and ends at 45 degrees. The text is expected at that point of the arc
    // itself, (7.07, 7.07) for radius 10.
    d.values = {0.0};
    const Gco_dimension2 *dim = read_dimension(d);
    ASSERT_NE(dim, nullptr) << progress_text();
    ASSERT_EQ(dim->ntext, 1);
    EXPECT_NEAR(dim->text[0]->origin.x, 10 * std::cos(PI / 4), 1e-4);
    EXPECT_NEAR(dim->text[0]->origin.y, 10 * std::sin(PI / 4), 1e-4);
}

TEST_F(CatAnnotations, TextTableEntryWithoutLengthEndsTheWalk)
{
    // Header of two entries; the second claims a length of 0.
    double slots[40] = {};
    const auto ints = [&](int slot, int32_t a, int32_t b) {
        const int32_t v[2] = {a, b};
        // Copied as bytes because the slots are doubles; writing integers through a cast pointer
        // would break the aliasing rules of the language.
        std::memcpy(slots + slot, v, 8);
    };
    ints(0, 2, 40);
    // The first entry starts at slot 1 and is 11 long, so the next one is looked for at slot 12.
    ints(1, 1, 11);
    slots[2] = 3;
    slots[3] = 4;
    std::memcpy(slots + 9, "DSUS    ", 8);
    ints(10, 2, 0);
    std::memcpy(slots + 11, "12", 2);
    // With a length of 0 the step to the next entry would stay on slot 12. The walk has to stop
    // there although the header promises two entries.
    ints(12, 2, 0);
    Gco_dimension2 *d = create_dimension2(-2);
    ASSERT_NE(d, nullptr);
    // The early end is not an error: the call returns 0 and the text read before it is kept.
    EXPECT_EQ(dim_texts_from_table(d, 0, Dim_table{slots, 40}), 0);
    ASSERT_EQ(d->ntext, 1);
    EXPECT_NEAR(d->text[0]->origin.x, 3, 1e-12);
    ASSERT_EQ(d->text[0]->stxt[0]->string->nchars, 2);
    free_dimension2(&d);
}

}  // namespace
