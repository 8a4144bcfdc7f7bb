// Elements of a whole model read and decoded as the workspace traversal does
// it (element information, data array, decoding into a slot), in both part
// kinds: the GCO entities, their headers and the element information, the
// decode dispatch's failures, and the per-element progress lines.
#include <cmath>
#include <string>

#include "tests/catia4/read/cat_element_test_util.h"

namespace {

// Elements of the elements model in ring order.
std::vector<int> ring_elements()
{
    // Walks the ring by handing each element found back to gisetl as the previous one, starting
    // from 0. The 20 steps bound the walk, so a ring that never reports its end cannot hang the
    // test.
    const int model = 1, q = 0, spare = 0;
    std::vector<int> elements;
    int previous = 0;
    for (int k = 0; k < 20; ++k) {
        int element = 0, end = 0, ier = 0;
        gisetl(&model, &q, nullptr, &spare, &previous, &element, &end, &ier);
        // EXPECT_EQ does not leave the loop, so a failed call has to be caught by the break below.
        // That break also keeps the element value of the end call out of the list.
        EXPECT_EQ(ier, 0);
        if (end || ier) break;
        elements.push_back(element);
        previous = element;
    }
    return elements;
}

// For coordinates that may carry rounding from plane or frame arithmetic; values expected to come
// through unchanged are compared with EXPECT_EQ instead.
void expect_vector(const Vector &v, double x, double y, double z)
{
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
    EXPECT_NEAR(v.z, z, 1e-12);
}

}  // namespace

// The parameter is the mvs flag of the part, 0 or 1, so the same expectations must hold for both
// ways of storing numbers.
class ElementsModel : public ::testing::TestWithParam<int> {};

// Reads the five elements in ring order and checks three layers for each: the element information,
// the slot's header, and the entity's own data. The expectation table and the switch below are
// both indexed by ring position, so a change to the order or content of the built model has to be
// made in both.
TEST_P(ElementsModel, DecodesEveryElementIntoItsEntity)
{
    const int mvs = GetParam();
    Open_model_file file("elements_model", cat_elements_model(mvs));
    ASSERT_EQ(file.select(1), 0);
    // Selecting the model must have set the part kind from the file, since the decoding that
    // follows depends on it.
    ASSERT_EQ(cat_mvs_part, mvs);
    const std::vector<int> elements = ring_elements();
    // Has to stop the test on a mismatch, because the loop indexes elements[0] to elements[4].
    ASSERT_EQ(elements.size(), 5u);

    struct Expect {
        int type, lmat, layer, colour, gco_type;
    };
    // Rows 2 and 3 share type 103 and lmat 16, yet they must decode to different conics, 'a' and
    // 'e'; only the entity checks below tell them apart.
    const Expect expect[5] = {{1, 3, 1, 4, GCO_POINT},
                              {2, 8, 2, 3, GCO_STRING},
                              {103, 16, 3, 22, GCO_CONIC},
                              {103, 16, 4, 50, GCO_CONIC},
                              {117, 86, 5, 7, GCO_FSOL}};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        Element_read read(elements[k]);
        EXPECT_EQ(read.info, 0);
        EXPECT_EQ(read.ier, 0);
        // A failed decode leaves no header or entity, so the test ends here before either is
        // dereferenced.
        ASSERT_EQ(read.decoded, 0);
        EXPECT_EQ(read.type, expect[k].type);
        if (expect[k].lmat > 0) {
            EXPECT_EQ(read.lmat, expect[k].lmat);
        }
        EXPECT_EQ(read.layer, expect[k].layer);
        EXPECT_EQ(read.colour, expect[k].colour);
        EXPECT_EQ(read.colour_source, 0);
        const Gco_entity_header *h = read.slot().header;
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->entity_type, expect[k].gco_type);
        EXPECT_EQ(h->layer_number, expect[k].layer);
        EXPECT_EQ(h->realm, 'm');
        EXPECT_EQ(h->status, 'y');
        EXPECT_EQ(h->visible, 'y');
        EXPECT_EQ(h->usage, 'n');
        // Relies on every entity structure beginning with its int type code, which must agree with
        // the type in the header.
        EXPECT_EQ(*static_cast<int *>(read.slot().entity), expect[k].gco_type);

        switch (k) {
        case 0: {
            const Gco_point *p = read.entity<Gco_point>();
            EXPECT_EQ(p->x, 10.0);
            EXPECT_EQ(p->y, 20.0);
            EXPECT_EQ(p->z, 30.0);
            break;
        }
        case 1: {
            const Gco_string *s = read.entity<Gco_string>();
            ASSERT_EQ(s->nsections, 1);
            ASSERT_EQ(s->sections[0].npoints, 2);
            // End points as x, y, z triples: the line runs from (0, 5, 0) to (10, 5, 0).
            const double want[6] = {0, 5, 0, 10, 5, 0};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(s->sections[0].points[i], want[i]);
            break;
        }
        case 2: {
            // Centre at plane coordinates (1, 2) of the xy plane, radius 5.
            const Gco_conic *c = read.entity<Gco_conic>();
            EXPECT_EQ(c->type, 'a');
            EXPECT_EQ(c->hmajor, 5.0);
            expect_vector(c->vertex, 1, 2, 0);
            EXPECT_NEAR(c->end_angle, 2 * M_PI, 1e-12);
            // The axes of the xy plane are the model's own, so the frame must be the identity
            // matrix.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(c->orient[i][j], i == j ? 1.0 : 0.0, 1e-12);
            break;
        }
        case 3: {
            // Plane at z = 10 spanned by y and z: the frame's Z is x.
            const Gco_conic *c = read.entity<Gco_conic>();
            EXPECT_EQ(c->type, 'e');
            EXPECT_EQ(c->hmajor, 5.0);
            EXPECT_NEAR(c->hminor, 4.0, 1e-12);
            expect_vector(c->vertex, 0, 10, 0);
            // The columns of orient are the frame's axes and the rows are x, y, z. So [0][2] = 1
            // puts Z along x, [1][0] = 1 puts X along y, and [2][1] = 1 puts Y along z.
            EXPECT_NEAR(c->orient[0][2], 1.0, 1e-12);
            EXPECT_NEAR(c->orient[1][0], 1.0, 1e-12);
            EXPECT_NEAR(c->orient[2][1], 1.0, 1e-12);
            break;
        }
        case 4: {
            const Gco_fsol *f = read.entity<Gco_fsol>();
            EXPECT_EQ(f->npts, 8);
            EXPECT_EQ(f->nfac, 6);
            EXPECT_EQ(f->points[7][0], 1.0);
            EXPECT_EQ(f->points[7][2], 1.0);
            break;
        }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPartKinds, ElementsModel, ::testing::Values(0, 1));

// ---- the decode dispatch -----------------------------------------------------------------

TEST(DecodeDispatch, FailuresLeaveTheSlotEmptyWithTheKindsMessage)
{
    Progress_capture progress("decode_dispatch");
    Part_kind aix(0);
    Test_block block;
    const int s = block.add_slot();
    // One slot serves all the calls, which also shows that a failure does not keep the next call
    // from using it.
    Gco_data *slot = &block.data()[s];

    std::vector<double> circle = stored_array(std::vector<double>(14, 0.0), 0);
    EXPECT_EQ(dr_cat_ent(1, 0, circle.data(), 14, 20, 1, 0, 'n', slot), -1);
    // A face never decodes here; a type outside the table says nothing.
    EXPECT_EQ(dr_cat_ent(1, 0, circle.data(), 14, 6, 1, 0, 'n', slot), -1);
    // Type 77 is the one outside the table: it still returns -1, but the expected text below has
    // no line for it.
    EXPECT_EQ(dr_cat_ent(1, 0, circle.data(), 14, 77, 1, 0, 'n', slot), -1);
    // A plane whose axes are zero: the decoder's lines, then the kind's.
    EXPECT_EQ(dr_cat_ent(1, 0, circle.data(), 14, 4, 1, 0, 'n', slot), -1);
    EXPECT_EQ(slot->entity, nullptr);
    EXPECT_EQ(slot->header, nullptr);
    EXPECT_EQ(progress.text(),
              "Error: in reading circle data\n"
              "Error: cannot read CATIA face via dr_cat_ent\n"
              "Plane data invalid vector definition\n"
              "Plane origin  0.000000 0.000000 0.000000\n"
              "Plane vectors 0.000000 0.000000 0.000000\n"
              "              0.000000 0.000000 0.000000\n"
              "Error: in reading plane data\n");
}

// An array of a single zero is too short for each type listed, so the failure must name the kind.
// Types that share a decoder message are listed side by side: 2, 202 and -24 all report a line.
// Draw ellipses (86, 186) have their own wording, while draw parabolas (87, 187) use the same text
// as type 22.
TEST(DecodeDispatch, ShortArraysNameTheirKind)
{
    struct Case {
        int type;
        const char *message;
    };
    const Case cases[] = {
        {1, "Error: in reading point data\n"},          {2, "Error: in reading line data\n"},
        {202, "Error: in reading line data\n"},         {-24, "Error: in reading line data\n"},
        {3, "Error: in reading curve data\n"},          {203, "Error: in reading curve data\n"},
        {5, "Error: in reading surface data\n"},        {12, "Error: in reading edge data\n"},
        {14, "Error: in reading constraint data\n"},
        {21, "Error: in reading ellipse data\n"},       {22, "Error: in reading parabola data\n"},
        {23, "Error: in reading hyperbola data\n"},     {103, "Error: in reading conic data\n"},
        {204, "Error: in reading conic data\n"},
        {80, "Error: in reading draw point data\n"},     {81, "Error: in reading draw line data\n"},
        {82, "Error: in reading draw circle data\n"},    {182, "Error: in reading draw circle data\n"},
        {86, "Error: in reading draw ellipse data\n"},   {186, "Error: in reading draw ellipse data\n"},
        {87, "Error: in reading parabola data\n"},       {187, "Error: in reading parabola data\n"},
        {88, "Error: in reading hyperbola data\n"},      {188, "Error: in reading hyperbola data\n"},
        {89, "Error: in reading draw curve data\n"},
    };
    Part_kind aix(0);
    std::vector<double> one = stored_array({0.0}, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // A new capture and block for each case, so the text compared holds that case's line
        // alone.
        Progress_capture progress("short_draw_arrays");
        Test_block block;
        const int s = block.add_slot();
        EXPECT_EQ(dr_cat_ent(1, 0, one.data(), 1, c.type, 1, 0, 'n', &block.data()[s]), -1);
        EXPECT_EQ(block.data()[s].entity, nullptr);
        EXPECT_EQ(progress.text(), c.message);
    }
}

TEST(DecodeDispatch, DrawTypesOfBothCodesDecodeAlikeWithTheCallersUsage)
{
    Part_kind aix(0);
    // The first two values are the centre and the third the radius, hence vertex (1, 2, 0) and
    // hmajor 3 below.
    const std::vector<double> circle = stored_array({1, 2, 3, 0, 1}, 0);
    for (int type : {82, 182}) {
        Test_block block;
        const int s = block.add_slot();
        // Each type gets its own copy, so nothing the decoder does to the array can reach the
        // second pass.
        std::vector<double> xmat = circle;
        // Layer 7 and usage 'g' are passed in by the caller and must arrive unchanged in the
        // header.
        ASSERT_EQ(dr_cat_ent(1, 0, xmat.data(), 5, type, 1, 7, 'g', &block.data()[s]), 0);
        const Gco_conic *c = static_cast<Gco_conic *>(block.data()[s].entity);
        EXPECT_EQ(c->type, 'a');
        EXPECT_EQ(c->hmajor, 3.0);
        expect_vector(c->vertex, 1, 2, 0);
        EXPECT_EQ(block.data()[s].header->usage, 'g');
        EXPECT_EQ(block.data()[s].header->layer_number, 7);
    }
}

// ---- progress lines ----------------------------------------------------------------------------

TEST(ElementProgressLines, NameTheElementByIdentOrType)
{
    // Two idents of different stored lengths, ten and five characters, and one element without
    // any, to cover both ways of naming an element.
    Cat_model_image m = cat_new_model("IDENTS");
    const Cat_elem_ref named = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "ABCD      ")});
    const Cat_elem_ref short_named = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "AB   ")});
    const Cat_elem_ref anonymous = cat_add_element(m, 1, 0, 0, {});
    cat_set_master_workspace(m, cat_add_workspace(m, {{named.index, short_named.index, anonymous.index}}));
    Open_model_file file("progress_lines", m);
    ASSERT_EQ(file.select(1), 0);

    Progress_capture progress("progress_lines");
    // The switches are set after a capture is opened, here and below, so no case leans on what an
    // earlier one left in them.
    gco_progress_globals.read_ents = 1;
    // Blanks beyond the sixth character go; the first six always stay.
    print_cat_ent_processed(1, named.element, 3, "point", 7);
    print_cat_ent_processed(1, short_named.element, 3, "point", 8);
    // A gco id of -1 means there is none to report: the line ends after "processed " with its
    // trailing blank.
    print_cat_ent_processed(1, anonymous.element, 4, "solid", -1);
    report_cat_ent_error(1, named.element, 1);
    // The type printed is the argument, 117, and not the element's stored type, which is 1.
    report_cat_ent_error(1, anonymous.element, 117);
    const std::string n = std::to_string(named.element), s = std::to_string(short_named.element),
                      a = std::to_string(anonymous.element);
    // The ten-character ident is cut to "ABCD  ", and the separating blank makes three before
    // "layer". The five-character "AB   " is not padded to six, so it shows four. The error line
    // does no trimming and keeps all ten characters.
    EXPECT_EQ(progress.text(), "point catia id " + n + " ident ABCD   layer 3 processed - gco id 7\n" +
                                   "point catia id " + s + " ident AB    layer 3 processed - gco id 8\n" +
                                   "solid catia id " + a + " layer 4 processed \n" + "Error: for catia id " + n +
                                   " ident ABCD      \n" + "Error: for catia id " + a + " type 117\n");

    // In classify mode the tail stays on the read line and takes no prefix of
    // its own.
    {
        // The inner scope closes this capture before the next one opens.
        Progress_capture classified("progress_lines_classified");
        gco_progress_globals.read_ents = 1;
        gco_progress_globals.classify = 1;
        print_cat_ent_processed(1, anonymous.element, 4, "solid", 9);
        EXPECT_EQ(classified.text(), "READ : solid catia id " + a + " layer 4 processed - gco id 9\n");
    }

    // The read switch governs the whole line.
    Progress_capture quiet("progress_lines_quiet");
    gco_progress_globals.read_ents = 0;
    print_cat_ent_processed(1, named.element, 3, "point", 7);
    EXPECT_EQ(quiet.text(), "");
}
