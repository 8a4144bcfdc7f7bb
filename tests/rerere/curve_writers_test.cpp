// The point and curve writers: what each gco entity becomes in the
// database, read back after a save, the statistics they count and the
// failures they report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"

namespace {

// The arctangent of 1 is an eighth of a full turn, so eight times it is two pi. It is the amount
// added to the end of an arc's range when the arc runs past angle zero.
const double kTwoPi = 8.0 * std::atan(1.0);

// Copies n doubles out of a database array so that EXPECT_EQ compares them element by element and
// prints both sides on a mismatch. The comparison is exact, which suits the small whole numbers
// used here. p must point to at least n values, so the entity's size has to be right before this
// is called.
std::vector<double> values(const double *p, int n) { return std::vector<double>(p, p + n); }

}  // namespace

using Curve_writers = Rerere_fixture;

TEST_F(Curve_writers, PointLineAndPolygonCurves)
{
    int point = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0));
    // Two points make a line. They are chosen so that the difference (4-1, 5-1, 1-1) = (3, 4, 0)
    // differs from the end point (4, 5, 1), which lets the check on the stored vector tell the two
    // apart.
    int line = add_string(model, {1, 1, 1, 4, 5, 1});
    // A string with a single point cannot be a line and is expected as a polygon of one point.
    int single = add_string(model, {7, 8, 9});
    int polyline = add_string(model, {0, 0, 0, 1, 0, 0, 1, 1, 0});
    ASSERT_EQ(add_tag_attribute(model.data(), line, "EDGE_LINE"), 0);

    // Starts at -1 so that a writer that returns 0 without storing an id is noticed when the id is
    // used. The lambdas capture by reference, so what the writer stores lands here.
    int ids[4] = {-1, -1, -1, -1};
    Gco_data *d = model.data();
    DbasisRelPtr handle;
    ASSERT_EQ(in_transaction([&] { return write_rerere_point(entry, point, d, &ids[0]); }), 0);
    ASSERT_EQ(in_transaction([&] { return write_rerere_string(entry, line, d, &ids[1], &handle); }), 0);
    // The handle is an optional second result and must name the same entity as the id. The later
    // calls pass nullptr for it.
    EXPECT_EQ(handle.get_raw_id(), ids[1]);
    ASSERT_EQ(in_transaction([&] { return write_rerere_string(entry, single, d, &ids[2], nullptr); }), 0);
    ASSERT_EQ(in_transaction([&] { return write_rerere_string(entry, polyline, d, &ids[3], nullptr); }), 0);
    EXPECT_EQ(rerere_entity_stats[DBASIS_POINT][RERERE_STANDALONE], 1);
    EXPECT_EQ(rerere_entity_stats[DBASIS_LINE][RERERE_STANDALONE], 1);
    // Both the one-point string and the three-point string count in the polygon row, which makes
    // 2.
    EXPECT_EQ(rerere_entity_stats[DBASIS_POLYGON][RERERE_STANDALONE], 2);

    // The entities are looked up in the reloaded database by the ids noted while writing, so these
    // checks also depend on ids surviving the save.
    DbasisDatabase *loaded = save_and_reload(true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(values(DbasisPoint::cast(DbasisRelPtr(loaded, ids[0])).get_position_ptr(), 3),
              (std::vector<double>{1, 2, 3}));
    DbasisLine l = DbasisLine::cast(DbasisRelPtr(loaded, ids[1]));
    double start[3];
    l.get_start_point(start);
    EXPECT_EQ(values(start, 3), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(values(l.get_vector_ptr(), 3), (std::vector<double>{3, 4, 0}));  // p1 - p0, not p1
    EXPECT_STREQ(l.get_name(), "EDGE_LINE");
    DbasisPolygon one = DbasisPolygon::cast(DbasisRelPtr(loaded, ids[2]));
    EXPECT_EQ(one.get_type(), 1);
    EXPECT_EQ(one.get_n_points(), 1);
    DbasisPolygon three = DbasisPolygon::cast(DbasisRelPtr(loaded, ids[3]));
    EXPECT_EQ(values(three.get_points_ptr(), 9), (std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0}));
}

TEST_F(Curve_writers, AxisLinesBecomeWorkingVectors)
{
    // Two different markings turn a two-point string into a working vector. Here code 21114 comes
    // with the text GSMAxisLine.
    int spec = add_string(model, {1, 0, 0, 1, 2, 0});
    add_text(model, spec, 21114, "SPEC_TYPE", "GSMAxisLine");
    // This one carries another code with an arbitrary name and text, so its conversion cannot
    // depend on either of them.
    int other_code = add_string(model, {0, 0, 0, 0, 0, 5});
    add_text(model, other_code, 10161121, "ANYTHING", "whatever");
    // Same code and attribute name as the first string, but another text. It has to stay a line,
    // which shows that for 21114 the text decides.
    int not_axis = add_string(model, {0, 0, 0, 1, 0, 0});
    add_text(model, not_axis, 21114, "SPEC_TYPE", "Line");

    int ids[3];
    for (int k = 0; k < 3; ++k) {
        int gco = k == 0 ? spec : k == 1 ? other_code : not_axis;
        ASSERT_EQ(in_transaction([&] { return write_rerere_string(entry, gco, model.data(), &ids[k], nullptr); }), 0);
    }
    EXPECT_EQ(rerere_entity_stats[DBASIS_WORKING_VECTOR][RERERE_STANDALONE], 2);
    EXPECT_EQ(rerere_entity_stats[DBASIS_LINE][RERERE_STANDALONE], 1);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    double c[6];
    DbasisWVector::cast(DbasisRelPtr(loaded, ids[0])).get_components(c);
    // The direction is the plain difference (1, 2, 0) - (1, 0, 0) = (0, 2, 0). It keeps its length
    // of 2 and is not scaled to a unit vector.
    EXPECT_EQ(values(c, 6), (std::vector<double>{0, 2, 0, 1, 0, 0}));  // direction, then position
    EXPECT_EQ(DbasisEntity::cast(DbasisRelPtr(loaded, ids[1])).get_entity_type(), DBASIS_WORKING_VECTOR);
    EXPECT_EQ(DbasisEntity::cast(DbasisRelPtr(loaded, ids[2])).get_entity_type(), DBASIS_LINE);
}

TEST_F(Curve_writers, ConicsAsEllipses)
{
    // The arc starts at 5.0 and ends at 1.0 radians, so it passes through angle zero. This is the
    // case in which the end of the range has to be raised by a full turn.
    int circle = add_conic(model, 'a', 10, 0, 5.0, 1.0);
    int hyperbola = add_conic(model, 'h', 2, 1, 0.0, 1.0);
    int ids[2] = {-1, -1};
    ASSERT_EQ(in_transaction([&] { return write_rerere_conic(entry, circle, model.data(), &ids[0], nullptr); }), 0);
    // An ellipse cannot represent a hyperbola, so the writer returns -1 and leaves the id as it
    // was. The failure is counted in the ellipse row, the type a conic would have become, and the
    // error flag is raised.
    EXPECT_EQ(in_transaction([&] { return write_rerere_conic(entry, hyperbola, model.data(), &ids[1], nullptr); }), -1);
    EXPECT_EQ(ids[1], -1);
    EXPECT_EQ(rerere_entity_stats[DBASIS_ELLIPSE][RERERE_STANDALONE], 1);
    EXPECT_EQ(rerere_entity_stats[DBASIS_ELLIPSE][RERERE_FAILED], 1);
    EXPECT_EQ(rerere_error_flag, 1);
    const std::string text = progress();
    const std::string message = "Error: Conic gco " + std::to_string(hyperbola) + " is Hyperbola or Parabola\n";
    // This has to be an ASSERT: with the message missing, find gives npos, npos + 1 wraps to 0,
    // and the search for a second message would find nothing and pass.
    ASSERT_NE(text.find(message), std::string::npos);
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "no second message";

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisEllipse e = DbasisEllipse::cast(DbasisRelPtr(loaded, ids[0]));
    EXPECT_TRUE(e.is_circle());
    EXPECT_DOUBLE_EQ(e.get_length_axis_1(), 10.0);
    double range[2];
    e.get_parameter_range(range);
    EXPECT_NEAR(range[0], 5.0, 1e-12);
    // The end 1.0 lies below the start 5.0, so it comes back as 1 + 2 pi, about 7.28, and the
    // range increases.
    EXPECT_NEAR(range[1], 1.0 + kTwoPi, 1e-12);
}

TEST_F(Curve_writers, PcurvesAsSplinesAndMachiningCurves)
{
    const double origin[3] = {1, 0, 0};
    // The knot lists leave out one knot at either end: four poles of degree 3 come with 4 + 3 - 1
    // = 6 knots, while the database spline needs 4 + 3 + 1 = 8. The knots also run from 0 to 2
    // here, to show that the range is rescaled.
    int cubic = add_pcurve(model, 3, {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0}, {0, 0, 0, 2, 2, 2});
    // The optional origin (1, 0, 0) is an offset to the poles, so the first one, (0, 0, 0), has to
    // come back as (1, 0, 0).
    int linear = add_pcurve(model, 1, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3}, origin);
    int ids[3] = {-1, -1, -1};
    ASSERT_EQ(in_transaction([&] { return write_rerere_pcurve(entry, cubic, model.data(), &ids[0], nullptr); }), 0);
    // Switched on after the cubic was written, so the cubic goes out under the default setting.
    // With the option on, the degree 1 curve becomes a polygon through its poles.
    translator_options.bsp_to_mc = BSP_TO_MC_ON;
    ASSERT_EQ(in_transaction([&] { return write_rerere_pcurve(entry, linear, model.data(), &ids[1], nullptr); }), 0);
    // A quadratic stays a spline with bsp_to_mc.
    int quadratic = add_pcurve(model, 2, {0, 0, 0, 1, 1, 0, 2, 0, 0}, {0, 0, 1, 1});
    ASSERT_EQ(in_transaction([&] { return write_rerere_pcurve(entry, quadratic, model.data(), &ids[2], nullptr); }), 0);
    EXPECT_EQ(rerere_entity_stats[DBASIS_SPLINE_CURVE][RERERE_STANDALONE], 2);
    EXPECT_EQ(rerere_entity_stats[DBASIS_POLYGON][RERERE_STANDALONE], 1);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisSplCrv spline = DbasisSplCrv::cast(DbasisRelPtr(loaded, ids[0]));
    EXPECT_TRUE(spline.is_bezier());
    EXPECT_EQ(spline.get_n_bp(), 2);
    // The knots 0 and 2 come back as the break points 0 and 1. The multiplicity checked next is 4,
    // the three knots given at that end plus the one that was left out.
    EXPECT_EQ(values(spline.get_bp_val_ptr(), 2), (std::vector<double>{0, 1}));
    EXPECT_EQ(spline.get_bp_mult_ptr()[0], 4);
    DbasisPolygon polygon = DbasisPolygon::cast(DbasisRelPtr(loaded, ids[1]));
    // The four poles with the origin added: x grows by 1 in each, y and z stay.
    EXPECT_EQ(values(polygon.get_points_ptr(), 12), (std::vector<double>{1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0}));
    EXPECT_EQ(DbasisEntity::cast(DbasisRelPtr(loaded, ids[2])).get_entity_type(), DBASIS_SPLINE_CURVE);
}

TEST_F(Curve_writers, CstPointsBecomeAPolygon)
{
    // Three points, hence nine coordinates. They have to come back as polygon points in the same
    // order and with unchanged values.
    const int pairs[6] = {0, 0, 0, 0, 0, 0};
    const double coords[9] = {1, 0, 0, 2, 0, 0, 3, 1, 0};
    int cst = model.add(GCO_CST, create_cst(GCO_CREATE_CST, 3, 1, pairs, coords));
    int id = -1;
    ASSERT_EQ(in_transaction([&] { return write_rerere_cst(entry, cst, model.data(), &id); }), 0);
    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisPolygon polygon = DbasisPolygon::cast(DbasisRelPtr(loaded, id));
    EXPECT_EQ(values(polygon.get_points_ptr(), 9), (std::vector<double>{1, 0, 0, 2, 0, 0, 3, 1, 0}));
}

TEST_F(Curve_writers, CompositeCurveOfTheMembersThatWereWritten)
{
    // The line ends at (1, 0, 0), where the spline added last begins, so the two members that can
    // be written still join once the two between them drop out.
    int first = add_string(model, {0, 0, 0, 1, 0, 0});
    int bad = add_conic(model, 'h', 2, 1, 0.0, 1.0);
    int point = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    int last = add_pcurve(model, 2, {1, 0, 0, 2, 1, 0, 3, 0, 0}, {0, 0, 1, 1});
    // No other member is given a layer here, so a composite on layer 42 can have taken it from
    // this member alone.
    model.data()[last].header->layer_number = 42;
    int comp = add_comp_crv(model, {first, bad, point, last}, 0.01);
    ASSERT_EQ(add_tag_attribute(model.data(), comp, "CHAIN"), 0);
    // A dormant attribute beside the tolerance. It is expected as the second double attribute of
    // the composite, after the 0.01, with type identifier 5 and still dormant.
    Gco_attributes *angle = create_attributes(1900, 1, ATTR_DORMANT_ANGLE_TOLERANCE, 'k', "ANGLE", 'd', 1, 0.5);
    ASSERT_EQ(add_entity_attributes(model.data(), comp, angle), 0);
    free_attributes(&angle);

    int id = -1;
    // The writer manages its own transactions.
    ASSERT_EQ(write_rerere_comp_crv(entry, comp, model.data(), &id), 0);
    const std::string text = progress();
    // The two messages name the member's type differently. The hyperbola is a conic that its own
    // writer refused, while a point is not a kind of member the composite takes, hence
    // UNSUPPORTED.
    EXPECT_NE(text.find("  Error: Member gco id " + std::to_string(bad) + " type conic not written\n"), std::string::npos);
    EXPECT_NE(text.find("  Error: Member gco id " + std::to_string(point) + " type UNSUPPORTED not written\n"),
              std::string::npos);
    EXPECT_EQ(rerere_entity_stats[DBASIS_CURVE_COMPOSITE][RERERE_STANDALONE], 1);
    // Members written for a composite count as standalone, not as subordinate. The refused
    // hyperbola shows up as a failed ellipse, as it does when written by itself.
    EXPECT_EQ(rerere_entity_stats[DBASIS_LINE][RERERE_STANDALONE], 1);
    EXPECT_EQ(rerere_entity_stats[DBASIS_SPLINE_CURVE][RERERE_STANDALONE], 1);
    EXPECT_EQ(rerere_entity_stats[DBASIS_ELLIPSE][RERERE_FAILED], 1);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisCurveComposite composite = DbasisCurveComposite::cast(DbasisRelPtr(loaded, id));
    ASSERT_FALSE(composite.is_null());
    EXPECT_STREQ(composite.get_name(), "CHAIN");
    EXPECT_EQ(composite.get_layer_number(), 42) << "the composite goes on the last member's layer";
    IcArray<DbasisRelPtr> parts;
    // ASSERT, because the next lines index both parts. Their order has to follow the member list:
    // line first, then spline.
    ASSERT_EQ(composite.get_all_entities(parts), 2);
    EXPECT_EQ(DbasisEntity::cast(parts[0]).get_entity_type(), DBASIS_LINE);
    EXPECT_EQ(DbasisEntity::cast(parts[1]).get_entity_type(), DBASIS_SPLINE_CURVE);
    IcArray<DbasisRelPtr> doubles;
    ASSERT_EQ(composite.get_attribs(doubles, DBASIS_DOUBLE_ATTRIB), 2);
    EXPECT_EQ(DbasisDoubleAttrib::cast(doubles[0]).get_value(), 0.01);
    EXPECT_EQ(DbasisDoubleAttrib::cast(doubles[1]).get_type_identifier(), 5);
    EXPECT_TRUE(DbasisDoubleAttrib::cast(doubles[1]).is_dormant());
}

TEST_F(Curve_writers, FailedCompositeKeepsItsMembers)
{
    // The sole member is a parabola, which cannot be written. With no member left there is nothing
    // to build from, so the composite fails with -1, counts as failed and leaves the id at -1.
    int only = add_conic(model, 'p', 1, 0, 0.0, 1.0);
    int good = add_string(model, {0, 0, 0, 1, 0, 0});
    int comp = add_comp_crv(model, {only}, 0.0);
    int id = -1;
    EXPECT_EQ(write_rerere_comp_crv(entry, comp, model.data(), &id), -1);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(rerere_entity_stats[DBASIS_CURVE_COMPOSITE][RERERE_FAILED], 1);

    // A composite with tolerance 0 gets no tolerance attribute.
    int comp2 = add_comp_crv(model, {good}, 0.0);
    ASSERT_EQ(write_rerere_comp_crv(entry, comp2, model.data(), &id), 0);
    IcArray<DbasisRelPtr> doubles;
    // Read from the database still open for writing, without a save. A count of 0 shows that
    // neither a tolerance nor another double attribute was attached.
    EXPECT_EQ(DbasisEntity::cast(DbasisRelPtr(db, id)).get_attribs(doubles, DBASIS_DOUBLE_ATTRIB), 0);
}

TEST_F(Curve_writers, MembersOfAGroupCountAsSubordinate)
{
    int point = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    // The global flag tells the writers that they are inside a group. It has to be set before the
    // write, since it selects the statistics column at the moment the entity is counted.
    rerere_writing_group = 1;
    int id = -1;
    ASSERT_EQ(in_transaction([&] { return write_rerere_point(entry, point, model.data(), &id); }), 0);
    EXPECT_EQ(rerere_entity_stats[DBASIS_POINT][RERERE_SUBORDINATE], 1);
    EXPECT_EQ(rerere_entity_stats[DBASIS_POINT][RERERE_STANDALONE], 0);
}
