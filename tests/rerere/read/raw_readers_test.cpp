// Polygon curves, composite curves and scans read from databases of the
// builder: the pieces of long polygons under each raw-data switch, the
// record stride by polygon type, composites over their members with closure,
// tolerances and export names, and scans as faceted solids with their
// facet normals, including scans whose numbers name nothing they hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gco/attributes.h"
#include "gco/facetted.h"
#include "gco/misc_entities.h"
#include "rerere/read/rerere_read.h"
#include "runtime/options.h"
#include "platform/icem/dbasis_store.h"
#include "runtime/progress.h"
#include "tests/rerere/read/read_fixture.h"

namespace {

// Points i, 0.5 i, 0 for i = 0 .. n - 1 (the builder's polygon).
void expect_raw_point(const double *xyz, int i)
{
    EXPECT_DOUBLE_EQ(xyz[0], i);
    EXPECT_DOUBLE_EQ(xyz[1], 0.5 * i);
    EXPECT_DOUBLE_EQ(xyz[2], 0.0);
}

// This id appears in the reader's messages and is also the he_id of the records made from the
// entity.
int raw_id_of(const DbasisRelPtr &p) { return DbasisEntity::cast(p).get_id(); }

std::vector<double> raw_polygon_points(int n)
{
    std::vector<double> pts;
    for (int i = 0; i < n; ++i) pts.insert(pts.end(), {double(i), 0.5 * i, 0.0});
    return pts;
}

}  // namespace

using Raw_readers = Rerere_read_fixture;

// A piece holds at most 1365 points, so 1366 is the shortest polygon that needs a second one. The
// first piece takes points 0 to 1364, the second repeats 1364 and adds 1365: 1365 + 2 - 1 shared =
// 1366.
TEST_F(Raw_readers, LongPolygonIsCutIntoPiecesSharingTheirEnds)
{
    builder.polygon_of_type(1, raw_polygon_points(1366), "P1");
    rerere_read_options.read_names = 1;
    rerere_read_options.mc_to_bsp = MC_TO_BSP_ON;
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // Ids start at 1 and num_ents is the next free one, so 3 means two records.
    ASSERT_EQ(out.block.num_ents, 3);
    const Gco_pcurve *a = data_at<Gco_pcurve>(1, GCO_PCURVE);
    const Gco_pcurve *b = data_at<Gco_pcurve>(2, GCO_PCURVE);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->degree, 1);
    EXPECT_EQ(a->npoints, 1365);
    EXPECT_EQ(b->npoints, 2);
    EXPECT_DOUBLE_EQ(a->knots[0], 0.0);
    EXPECT_DOUBLE_EQ(a->knots[1364], 1364.0);
    // The knots of each piece start again at 0; they do not continue from 1364.
    EXPECT_DOUBLE_EQ(b->knots[1], 1.0);
    EXPECT_DOUBLE_EQ(b->points[3], 1.0);
    // Control points are relative to the polygon's first point.
    for (int k = 0; k < 2; ++k) {
        // A control point takes four doubles, the fourth being the 1.0 checked above, hence the
        // step of 4.
        const double *q = b->points + 4 * k;
        const double model[3] = {q[0] + b->origin[0], q[1] + b->origin[1], q[2] + b->origin[2]};
        expect_raw_point(model, 1364 + k);
    }
    // Both pieces keep the he_id of the one polygon, but only the first carries attributes, so the
    // name is not given twice.
    EXPECT_EQ(out.block.gco_data[1].he_id, out.block.gco_data[2].he_id);
    EXPECT_NE(attribute_codes(1), std::vector<int>{});
    EXPECT_EQ(attribute_codes(2), std::vector<int>{});
}

// Each switch selects its own entity type for the same two pieces. With all of them off the reader
// returns 0 and makes nothing, so an unread polygon does not count as an error.
TEST_F(Raw_readers, PolygonEntityFollowsTheRawDataSwitch)
{
    struct Case {
        int *option;
        int value;
        int type;
        int records;
    };
    auto &o = rerere_read_options;
    const Case cases[] = {
        {&o.mc_to_bsp, MC_TO_BSP_ON, GCO_PCURVE, 2},
        {&o.mc_to_lin, MC_TO_LIN_ON, GCO_STRING, 2},
        {&o.mc_to_cst, MC_TO_CST_ON, GCO_CST, 2},
        {&o.mc_to_bsp, 0, 0, 0},
    };
    DbasisRelPtr e = builder.polygon_of_type(1, raw_polygon_points(1366));
    ASSERT_FALSE(e.is_null());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // All three are cleared first, so that the switch of the previous case cannot decide the
        // entity type of this one.
        o.mc_to_bsp = o.mc_to_lin = o.mc_to_cst = 0;
        *c.option = c.value;
        // The reader is called directly on a small local table. It takes next as the first free id
        // and moves it past what it made, so next - 1 is the number of records.
        Gco_data records[4] = {};
        int next = 1;
        EXPECT_EQ(read_rerere_polygon_curve(DbasisPolygon::cast(e), records, &next), 0);
        EXPECT_EQ(next - 1, c.records);
        for (int id = 1; id < next; ++id) {
            ASSERT_NE(records[id].header, nullptr);
            EXPECT_EQ(records[id].header->entity_type, c.type);
            EXPECT_EQ(records[id].header->usage, 'n');
        }
        // The second piece must begin with the shared point 1364, not with 1365.
        if (c.type == GCO_STRING) {
            const Gco_string *s = static_cast<const Gco_string *>(records[2].entity);
            ASSERT_EQ(s->sections[0].npoints, 2);
            expect_raw_point(s->sections[0].points, 1364);
        }
        if (c.type == GCO_CST) {
            const Gco_cst *s = static_cast<const Gco_cst *>(records[1].entity);
            EXPECT_EQ(s->num_points, 1365);
            EXPECT_EQ(s->inv_dir, 0);
            expect_raw_point(s->cst_pt_blk[1364].cst_pt, 1364);
        }
        // The table is a plain local array, so the entities in it have to be deleted here.
        for (int id = 1; id < next; ++id) delete_gco_entity(records, id);
    }
}

// The 18 numbers are three points of six doubles. With a stride of three the second point would
// come out as 9, 9, 9 instead of 4, 5, 6.
TEST_F(Raw_readers, PolygonRecordsAreReadWithTheStrideOfTheirType)
{
    rerere_read_options.mc_to_lin = MC_TO_LIN_ON;
    // Type 3: six doubles a point, only the first three are the position.
    builder.polygon_of_type(3, {1, 2, 3, 9, 9, 9, 4, 5, 6, 9, 9, 9, 7, 8, 9, 9, 9, 9});
    // This polygon is valid when the database is read and takes the second record; its type is
    // spoilt only afterwards, for the direct call.
    const DbasisRelPtr bad = builder.polygon_of_type(1, {0, 0, 0, 1, 1, 1});
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const Gco_string *s = data_at<Gco_string>(1, GCO_STRING);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->sections[0].npoints, 3);
    const double want[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(s->sections[0].points[i], want[i]) << i;
    ASSERT_EQ(out.block.num_ents, 3);

    // An unknown type is refused with its message.
    Dbasis_record *r = builder.db()->find(bad.get_raw_id());
    ASSERT_NE(r, nullptr);
    // The first integer of the record is the polygon type. On refusal the call returns -1 and
    // leaves next at 1, so no id is used up.
    r->ints()[0] = 9;
    Gco_data records[2] = {};
    int next = 1;
    EXPECT_EQ(read_rerere_polygon_curve(DbasisPolygon::cast(bad), records, &next), -1);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(count_in_progress("Error: Unknown Polygon Crv type = 9, #" + std::to_string(raw_id_of(bad)) + "\n"), 1);
}

// Each line ends where the next one starts: (0,0) + (1,0) = (1,0), then + (-1,1) = (0,1), then +
// (0,-1) = (0,0), which closes the chain. The lines take ids 1 to 3 and the composite follows them
// as 4.
TEST_F(Raw_readers, CompositeOfThreeLinesIsAClosedChain)
{
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    const double ab[3] = {1, 0, 0}, bc[3] = {-1, 1, 0}, ca[3] = {0, -1, 0};
    std::vector<DbasisRelPtr> lines = {builder.line(a, ab), builder.line(b, bc), builder.line(c, ca)};
    DbasisRelPtr comp = builder.composite_curve(lines, "tri");
    ASSERT_FALSE(comp.is_null());
    builder.export_attribute(comp, "RERERE");
    builder.double_attribute(comp, 0.02, 1);
    builder.double_attribute(comp, 0.3, 5);
    rerere_read_options.read_names = 1;
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    ASSERT_EQ(out.block.num_ents, 5);
    const Gco_comp_crv *cc = data_at<Gco_comp_crv>(4, GCO_COMP_CRV);
    ASSERT_NE(cc, nullptr);
    ASSERT_EQ(cc->ncurves, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cc->curve_ids[i], i + 1);
        EXPECT_EQ(cc->directions[i], 1);
        EXPECT_EQ(cc->continuity[i], -1);
        // Being used by the composite turns the usage of a member from 'n' to 'g'.
        EXPECT_EQ(out.block.gco_data[i + 1].header->usage, 'g');
        EXPECT_EQ(out.block.gco_data[i + 1].header->status, 'n');
    }
    EXPECT_EQ(cc->closed, 1);
    EXPECT_DOUBLE_EQ(cc->tolerance, 0.02);
    EXPECT_EQ(out.block.gco_data[4].he_id, raw_id_of(comp));
    EXPECT_EQ(tag_of(4), "tri");
    int position = -1;
    ASSERT_EQ(find_attribute(out.block.gco_data, 4, ATTR_ANGLE_TOLERANCE, &position), 0);
    char publish[32] = "";
    get_text_attribute_21104(out.block.gco_data, 4, publish, sizeof publish);
    EXPECT_STREQ(publish, "RERERE");
    // The export name can be read back as text, yet its attribute record must be marked as
    // unknown.
    ASSERT_EQ(find_attribute(out.block.gco_data, 4, 21104, &position), 0);
    EXPECT_EQ(out.block.gco_data[4].attributes->records[position].known, ATTR_UNKNOWN);
    EXPECT_EQ(count_in_progress("  Comp_cv member id #"), 3);
    EXPECT_EQ(count_in_progress("type Line read - gco id "), 3);
    EXPECT_EQ(count_in_progress("Rerere id #" + std::to_string(raw_id_of(comp)) + " type comp_cv read - gco id 4\n"), 1);
}

// The 2730 points give pieces over 0 to 1364, 1364 to 2728 and 2728 to 2729. The line starts at
// the last point and leads away from the first, so the chain has four curves and stays open.
TEST_F(Raw_readers, CompositeListsEveryPieceOfALongPolygonMember)
{
    rerere_read_options.mc_to_bsp = MC_TO_BSP_ON;
    const double a[3] = {2729, 1364.5, 0}, v[3] = {1, 0, 0};
    std::vector<DbasisRelPtr> members = {builder.polygon_of_type(1, raw_polygon_points(2730)), builder.line(a, v)};
    builder.composite_curve(members);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // Three pieces, the line, the composite: each piece in the chain.
    ASSERT_EQ(out.block.num_ents, 6);
    const Gco_comp_crv *cc = data_at<Gco_comp_crv>(5, GCO_COMP_CRV);
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->ncurves, 4);
    for (int i = 0; i < cc->ncurves; ++i) EXPECT_EQ(cc->curve_ids[i], i + 1);
    EXPECT_EQ(cc->closed, 0);
}

// The composite is dropped whole and not shortened to the members that exist. The line stays as a
// free curve with usage 'n', since no composite holds it.
TEST_F(Raw_readers, CompositeWithAMemberNotReadIsGivenUp)
{
    const double a[3] = {0, 0, 0}, v[3] = {1, 0, 0};
    std::vector<DbasisRelPtr> members = {builder.line(a, v), builder.polygon_of_type(1, raw_polygon_points(3))};
    const DbasisRelPtr comp = builder.composite_curve(members);
    // No raw-data switch: the polygon member makes nothing.
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    EXPECT_EQ(out.block.num_ents, 2);
    EXPECT_EQ(out.block.gco_data[1].header->usage, 'n');
    EXPECT_EQ(count_in_progress("Rerere id #" + std::to_string(raw_id_of(comp)) + " type comp_cv not all members read\n"), 1);
}

// Face type 0 lists vertex numbers, type 1 signed edge numbers, both counted from 1. In the third
// case edge 1 runs from 2 to 1, so -1 walks it from 1 to 2; -2 and -3 continue to 3 and back to 1.
// All three scans have the same corners, but the normals of the edge cases point the other way.
TEST_F(Raw_readers, ScanTrianglesBecomeFacetsWithTheirNormals)
{
    struct Case {
        int face_type;
        std::vector<int> edges, face3s;
        double nz;
        const char *holding;
    };
    // Each vertex takes four doubles, and the 7 is not part of the position. With a stride of
    // three, vertex 1 would start with 7 and not 1.
    const std::vector<double> v = {0, 0, 0, 7, 1, 0, 0, 7, 0, 1, 0, 7};
    const Case cases[] = {
        {0, {}, {1, 2, 3}, 1.0, "HoldingVertexReferences\n"},
        {1, {1, 2, 2, 3, 3, 1}, {1, 2, 3}, -1.0, "HoldingEdgeReferences\n"},
        // Edges walked backwards give the same corners.
        {1, {2, 1, 3, 2, 1, 3}, {-1, -2, -3}, -1.0, "HoldingEdgeReferences\n"},
    };
    gco_progress_globals.info = 1;
    for (const Case &c : cases) builder.scan(c.face_type, 4, v, c.edges, c.face3s);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    ASSERT_EQ(out.block.num_ents, 4);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Gco_fsol *f = data_at<Gco_fsol>(k + 1, GCO_FSOL);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->npts, 3);
        ASSERT_EQ(f->nfac, 1);
        EXPECT_DOUBLE_EQ(f->points[1][0], 1.0);
        EXPECT_DOUBLE_EQ(f->points[2][1], 1.0);
        EXPECT_DOUBLE_EQ(f->points[2][2], 0.0);
        ASSERT_EQ(f->facets[0].nloops, 1);
        // A loop is stored as its number of corners followed by the points counted from 0, so
        // vertices 1, 2, 3 become 3, 0, 1, 2.
        const std::vector<int> loop(f->facets[0].loops, f->facets[0].loops + 4);
        EXPECT_EQ(loop, (std::vector<int>{3, 0, 1, 2}));
        EXPECT_NEAR(f->facets[0].normal[0], 0.0, 1e-12);
        EXPECT_NEAR(f->facets[0].normal[1], 0.0, 1e-12);
        EXPECT_DOUBLE_EQ(f->facets[0].normal[2], cases[k].nz);
    }
    EXPECT_EQ(count_in_progress("HoldingVertexReferences\n"), 1);
    EXPECT_EQ(count_in_progress("HoldingEdgeReferences\n"), 2);
    EXPECT_EQ(count_in_progress("Vertex 1 1, 0, 0\n"), 3);
    EXPECT_EQ(count_in_progress("Face 0 3 0 1 2 "), 3);
    // Only the vertex case has a normal ending in 1; the text ", -1" of the edge cases does not
    // match.
    EXPECT_EQ(count_in_progress(", 1\n"), 1);
}

TEST_F(Raw_readers, ScanNamingWhatItDoesNotHoldIsNotRead)
{
    const std::vector<double> v = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // In order: vertex 4 of three, vertex 0 although numbering starts at 1, edge 3 of two, an edge
    // that ends at vertex 5, and a face type other than 0 and 1.
    const DbasisRelPtr bad[] = {
        builder.scan(0, 3, v, {}, {1, 2, 4}),
        builder.scan(0, 3, v, {}, {0, 1, 2}),
        builder.scan(1, 3, v, {1, 2, 2, 3}, {1, 2, 3}),
        builder.scan(1, 3, v, {1, 2, 2, 3, 3, 5}, {1, 2, -3}),
        builder.scan(2, 3, v, {}, {1, 2, 3}),
    };
    // The point shows that the read goes on after the refused scans; its id 1 shows that they used
    // up no records.
    builder.point(0, 0, 0);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    ASSERT_EQ(out.block.num_ents, 2);
    EXPECT_EQ(out.block.gco_data[1].header->entity_type, GCO_POINT);
    for (const DbasisRelPtr &s : bad)
        EXPECT_GE(count_in_progress("Error: Scan #" + std::to_string(raw_id_of(s)) + " "), 1) << raw_id_of(s);
    EXPECT_EQ(count_in_progress(", type Scan\n"), 5);
}
