// The bill of materials, the colour change and the surface check that the
// post-read listing runs on the model.
#include "reports/reports.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds small entity blocks in memory, runs the bill of materials, the recolouring and the
// surface check on them, and compares the attributes, records and counts they leave. The fixture
// resets the report state and opens a fresh plain-text progress file before each test, so that a
// message found through progress_text() comes from that test alone. Colours and check settings
// travel through the global translator_options, which a test must fill before it calls the
// service. The closest-pair test needs neither state nor file and stands outside the fixture.
class Reports : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_report_state();
        open_progress("progress.log", false);
    }
};


// The texts of the BOM_PROPERTY attributes of record 0, in order.
std::vector<std::string> bom_texts(Test_block &b)
{
    std::vector<std::string> texts;
    // The bill is read from record 0 only, so a test has to add its design before any other
    // entity. A record without attributes gives an empty vector.
    const Gco_attributes *list = b.data()[0].attributes;
    for (int j = 0; list && j < list->count; ++j)
        if (list->records[j].code == 20200114) {
            // EXPECT rather than ASSERT: a fatal assertion may only stand in a function returning
            // void.
            EXPECT_STREQ(list->records[j].name, "BOM_PROPERTY");
            EXPECT_EQ(list->records[j].known, 'k');
            texts.push_back(list->records[j].values[0].t);
        }
    return texts;
}

int add_design(Test_block &b, const char *name)
{
    return b.add(GCO_DESIGN, create_design(GCO_CREATE_DESIGN, name, 6, 0, 0, 1.0));
}

TEST_F(Reports, BillOfMaterialsCountsPlacementsThroughTheTree)
{
    Test_block b;
    add_design(b, "MODEL");
    int q = add_point(b, 0, 0, 0, 'g');
    int part = add_detail(b, {q}, "B");
    const double zero[3] = {0, 0, 0};
    // The ditto of B is subordinate ('g') because it belongs to A's contents; the two dittos of A
    // below stand alone at the top of the model.
    int inner = add_ditto(b, part, 1.0, zero, 'g');
    int assy = add_detail(b, {inner}, "A");
    add_ditto(b, assy, 1.0, zero);
    add_ditto(b, assy, 1.0, zero);
    // Id 5 is the first placement of A: design 0, point 1, detail B 2, inner ditto 3, detail A 4.
    EXPECT_EQ(count_ditto_occurrences(Gco_block_view{b.data(), b.block.num_ents}, 5), 1);
    EXPECT_EQ(is_assembly_detail(Gco_block_view{b.data(), b.block.num_ents}, assy), 1);
    EXPECT_EQ(is_assembly_detail(Gco_block_view{b.data(), b.block.num_ents}, part), 0);
    EXPECT_EQ(add_bom_properties(Gco_block_view{b.data(), b.block.num_ents}), 0);
    std::vector<std::string> texts = bom_texts(b);
    ASSERT_EQ(texts.size(), 3u);
    // Quantities multiply down the tree: B is placed once inside A and A twice in the model, so 1
    // x 2 = 2 although only one ditto of B exists. The input model comes last.
    EXPECT_EQ(texts[0], "BOM: Part: B: Quantity 2");
    EXPECT_EQ(texts[1], "BOM: Assy: A: Quantity 2");
    EXPECT_EQ(texts[2], "BOM: Input: MODEL: Quantity 1");
}

TEST_F(Reports, BillOfMaterialsOfAModelWithoutDittosNamesTheInputOnly)
{
    Test_block b;
    add_design(b, "SOLO");
    add_point(b, 0, 0, 0);
    add_bom_properties(Gco_block_view{b.data(), b.block.num_ents});
    std::vector<std::string> texts = bom_texts(b);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "BOM: Input: SOLO: Quantity 1");
}

TEST_F(Reports, BillOfMaterialsStopsAtADetailThatPlacesItself)
{
    Test_block b;
    add_design(b, "LOOP");
    int detail = add_detail(b, {}, "SELF");
    const double zero[3] = {0, 0, 0};
    int self = add_ditto(b, detail, 1.0, zero, 'g');
    // The loop has to be closed by hand: the ditto needs the detail's id, so the detail must exist
    // first and receives its content afterwards.
    Gco_detail *d = static_cast<Gco_detail *>(b.data()[detail].entity);
    d->gco_ids = static_cast<int *>(std::malloc(sizeof(int)));
    d->gco_ids[0] = self;
    d->num_ents = 1;
    // A standalone ditto outside the loop, so that the detail is also placed from the model
    // itself.
    add_ditto(b, detail, 1.0, zero);
    add_bom_properties(Gco_block_view{b.data(), b.block.num_ents});
    EXPECT_TRUE(contains(progress_text(), "places itself")) << progress_text();
    std::vector<std::string> texts = bom_texts(b);
    ASSERT_FALSE(texts.empty());
    // Only the closing input line is fixed; what quantity the looping detail gets is left open.
    EXPECT_EQ(texts.back(), "BOM: Input: LOOP: Quantity 1");
}

TEST_F(Reports, ColourChangeWritesThePackedColourEverywhere)
{
    report_state.colour_change_announced = 0;
    translator_options.entity_colour[0] = 0;
    translator_options.entity_colour[1] = 1;
    translator_options.entity_colour[2] = 255;
    Test_block b;
    int p = add_point(b, 0, 0, 0);
    add_colour_attribute(b.data(), p, 7, 0x123456);
    // An attribute of eight integers: the last one, values[7], is to take the packed colour while
    // the seven before it stay as they are.
    Gco_attributes *record = create_attributes(GCO_CREATE_ATTRIBUTES, 1, 2, 'u', "RECORD", 'i', 8, 1, 2, 3, 4, 5, 6, 7, 8);
    add_entity_attributes(b.data(), p, record);
    free_attributes(&record);
    int bare = add_point(b, 0, 0, 0);
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 0, 2);
    int f = b.add(GCO_FSOL, fsol);
    // Each call handles one record, so the whole block has to be walked to reach the point, the
    // bare point and the facetted solid.
    for (int i = 0; i < b.block.num_ents; ++i) apply_entity_colour(b.data(), i);
    EXPECT_TRUE(contains(progress_text(), "INFO : colour change [0 1 255] applied to entities\n"));
    int first, packed;
    ASSERT_EQ(get_colour_attribute(b.data(), p, &first, &packed), 0);
    EXPECT_EQ(first, 100);
    // Packed colour of [0 1 255]: green 1 x 256 + blue 255 = 511, with red adding nothing. The
    // first value, 7 before, becomes 100.
    EXPECT_EQ(packed, 511);
    EXPECT_EQ(b.data()[p].attributes->records[1].values[7].i, 511);
    EXPECT_EQ(b.data()[p].attributes->records[1].values[6].i, 7);
    EXPECT_EQ(b.data()[bare].attributes, nullptr);  // no colour attribute is added
    // A facetted solid carries its colour in the facets; the second of the two is checked to show
    // that the change goes past the first.
    EXPECT_EQ(static_cast<Gco_fsol *>(b.data()[f].entity)->facets[1].colour, 511);
}

TEST_F(Reports, InvalidColourIsReportedOnceAndChangesNothing)
{
    report_state.colour_change_announced = 0;
    translator_options.entity_colour[0] = 10;
    translator_options.entity_colour[1] = -1;
    translator_options.entity_colour[2] = 5;
    Test_block b;
    int p = add_point(b, 0, 0, 0);
    add_colour_attribute(b.data(), p, 100, 42);
    apply_entity_colour(b.data(), p);
    // The repeated call must not write the note again: further down, find and rfind have to meet
    // at the same position.
    apply_entity_colour(b.data(), p);
    std::string log = progress_text();
    EXPECT_TRUE(contains(log, "INFO : NO colour change applied to entities\n"));
    EXPECT_TRUE(contains(log, "     :    Invalid RGB values supplied [10 -1 5]\n"));
    EXPECT_EQ(log.find("NO colour change"), log.rfind("NO colour change"));
    int first, packed;
    get_colour_attribute(b.data(), p, &first, &packed);
    EXPECT_EQ(packed, 42);
    // Refusing the colour sets the first component from 10 to -1, so the option itself changes
    // while the entity keeps its 42.
    EXPECT_EQ(translator_options.entity_colour[0], -1);
}

TEST(ClosestPair, FindsTheNearestTwoPoints)
{
    const double points[12] = {0, 0, 0, 10, 0, 0, 10, 0.5, 0, 3, 3, 3};
    double distance, pair[6];
    // Points 1 and 2, (10,0,0) and (10,0.5,0), are the nearest. The pair holds both as six
    // coordinates in input order, so pair[0] is the x of the first and pair[4] the y of the
    // second.
    find_closest_point_pair(4, points, &distance, pair);
    EXPECT_DOUBLE_EQ(distance, 0.5);
    EXPECT_EQ(pair[0], 10.0);
    EXPECT_EQ(pair[4], 0.5);
    // A single point has no partner, and the distance comes back as the large value 1000000.
    find_closest_point_pair(1, points, &distance, pair);
    EXPECT_EQ(distance, 1000000.0);
}

TEST_F(Reports, SurfaceCheckReportsPointsPerFace)
{
    translator_options.surf_check = 1;
    translator_options.surf_check_report = 2;
    translator_options.units = 1.0;
    Test_block b;
    int plane = b.add(GCO_PLANE, create_plane(-1, 0, 0, 1, 0, nullptr, nullptr, nullptr));
    int with_points = b.add(GCO_FACE, make_face(3, plane, {}));
    int without = b.add(GCO_FACE, make_face(3, plane, {}));
    b.add(GCO_BSOLID, make_body({with_points, without}));
    // The first three of the five values are the coordinates. The points lie at x = 0, 2 and 2.5,
    // with gaps of 2 and 0.5, so the smallest distance is 0.5.
    for (double x : {0.0, 2.0, 2.5}) {
        const double values[5] = {x, 0, 0, 0, 0};
        add_double_arr_attribute(b.data(), with_points, 241103, "FACET_POINT", 5, values);
    }
    // Both start empty and are passed by address to each call, which gathers the results: the two
    // faces end up under one body, since one solid holds them.
    int nbodies = 0;
    Surface_check_body *bodies = nullptr;
    EXPECT_EQ(check_face_points(b.data(), b.block.num_ents, with_points, &nbodies, &bodies), 0);
    // A face without points returns -1 but still gets its entry, with npoints 0.
    EXPECT_EQ(check_face_points(b.data(), b.block.num_ents, without, &nbodies, &bodies), -1);
    ASSERT_EQ(nbodies, 1);
    ASSERT_EQ(bodies[0].nfaces, 2);
    EXPECT_EQ(bodies[0].faces[0].npoints, 3);
    EXPECT_STREQ(bodies[0].faces[0].label, "PLANE ");
    EXPECT_DOUBLE_EQ(bodies[0].faces[0].distance, 0.5);
    EXPECT_EQ(bodies[0].faces[1].npoints, 0);
    EXPECT_EQ(print_read_leg_summary(nbodies, bodies), 0);
    free_surface_check_bodies(&nbodies, &bodies);
    std::string log = progress_text();
    EXPECT_TRUE(contains(log, "<CHCK>|   NO READ errors have been reported                            |\n"));
    EXPECT_TRUE(contains(log, "<CHCK>|   facet_tol = 0.010000 (this is the default value)    |\n"));
    EXPECT_TRUE(contains(log, "<CHCK>|  3         | 1       | PLANE      |       3           |\n")) << log;
    EXPECT_TRUE(contains(log, "<CHCK>|  Max dist between adjacent points = 0.500000          |\n"));
    // The coordinates are those of the first point of the closest pair, x = 2 and not 2.5.
    EXPECT_TRUE(contains(log, "<CHCK>|   Coords (2.000000 0.000000 0.000000)               |\n"));
}

}  // namespace
