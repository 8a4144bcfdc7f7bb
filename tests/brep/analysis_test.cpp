// The analyse and simplify services on whole models built in code: the
// "#AMSG" report and the gap tolerance attributes of sound and damaged
// solids, the hooked-end check of pcurves, the simplification of edge
// curves and face surfaces with its "SIMP : " summary, the recognisers of
// lines, arcs and analytic surfaces, and the exact plane sections.
#include "brep/analysis.h"
#include "brep/face_segments.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/gco.h"
#include "brep/output_prep.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curves.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Id 0 stays empty, as in a block from a reader: the topology check takes
// a vertex id of 0 for a missing one.
struct Model_block : Test_block {
    Model_block() { add_slot(); }
};

// The unit box of the builders scaled by side.
Brep_model build_box_of_side(Test_block &b, double side)
{
    // Vertices, edge curves and planes hold their coordinates separately, so all three are scaled;
    // leaving one out would open gaps that the tolerance checks then measure.
    Brep_model m = build_box(b);
    for (int v : m.vertices)
        for (double &c : static_cast<Gco_vertex *>(b.data()[v].entity)->org) c *= side;
    for (int e : m.edges) {
        const int curve = static_cast<Gco_edge *>(b.data()[e].entity)->curvid;
        Gco_string *s = static_cast<Gco_string *>(b.data()[curve].entity);
        // Six doubles are the two end points of a straight edge. The loop runs over edges, so a
        // curve shared by two edges would be scaled twice; this relies on each edge of the box
        // having its own.
        for (int k = 0; k < 6; ++k) s->sections[0].points[k] *= side;
    }
    for (int s : m.surfaces) {
        Gco_plane *p = static_cast<Gco_plane *>(b.data()[s].entity);
        for (double &c : p->org) c *= side;
        // A plane is a*x + b*y + c*z + d = 0. Scaling the points leaves the normal as it is but
        // multiplies d, so org and d have to change together.
        p->d *= side;
    }
    return m;
}

// A kind 'n' pcurve of four doubles per control point, GCO knot convention.
Gco_pcurve *make_pcurve(int degree, int n, const double *points, const double *knots, int rational = 0)
{
    static const double origin[3] = {0, 0, 0}, extents[2] = {0, 0};
    // The knot array holds n + degree - 1 values, without the extra knot at either end that many
    // libraries expect: three points of degree 2 take {0, 0, 1, 1}, two points of degree 1 take
    // {0, 1}. The caller frees the curve or hands it to a block.
    return create_pcurve(702, degree, n, points, knots, origin, 0, extents, 0, rational);
}

// Counts the attributes with this code on one entity, going on from the position that
// find_attribute leaves. Tests use it to catch duplicates, which doubles_of would not show because
// it reads the first match and stops.
int attribute_count(Gco_data *d, int id, int code)
{
    int n = 0, position = -1;
    if (find_attribute(d, id, code, &position) != 0) return 0;
    ++n;
    while (find_next_attribute(d, id, code, &position) == 0) ++n;
    return n;
}

// Reads the values of the first attribute with this code, sizing the buffer from its stored count.
// A missing attribute gives an empty vector, so a test that indexes the result has to know that
// the attribute is there.
std::vector<double> doubles_of(Gco_data *d, int id, int code)
{
    int position = -1, c = 0, kind = 0, count = 0;
    if (find_attribute(d, id, code, &position) != 0) return {};
    get_attribute_info(d, id, position, &c, &kind, &count);
    std::vector<double> values(count);
    int n = count;
    get_double_attribute_values(d, id, position, &n, values.data());
    return values;
}

// Keeps the lines that begin with "#AMSG", without their line ends, and drops other output such as
// "#TMSG" and "SIMP : " lines, so tests can compare the whole report in order. A last line without
// a line end is still taken: end becomes the text size and the next start lies past it.
std::vector<std::string> amsg_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind("#AMSG", 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Fixture for the tests that read the progress file. The translator options are global and several
// tests switch simplification on, so SetUp puts them back to millimetres and no simplification
// before each test, then opens a fresh log.
class Analysis : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        translator_options.units = 1.0;
        translator_options.simplify_faces = 0;
        translator_options.simplify_edges = 0;
        translator_options.simplify_diags = 0;
        open_progress("progress.log", false);
    }
};

// ---- the analysis report ---------------------------------------------------------------------------------------

TEST_F(Analysis, UnitLineOfABlockWithoutSolids)
{
    // The block holds a point and no solid, so the unit line is the whole report. The factor is
    // millimetres per unit: 1 and 25.4 have names, and another value is printed with six decimals.
    // The log is opened again for each case so that the comparison sees one line.
    struct Case {
        double units;
        const char *line;
    } cases[] = {{1.0, "#AMSG99 Part units are in mms"},
                 {25.4, "#AMSG99 Part units are in inches"},
                 {1000.0, "#AMSG99 Part unit factor is 1000.000000"}};
    for (const Case &c : cases) {
        open_progress("units.log", false);
        translator_options.units = c.units;
        Test_block b;
        add_point(b, 0, 0, 0);
        EXPECT_EQ(analyse_solids(&b.block, 0.001), 0);
        EXPECT_EQ(amsg_lines(progress_text()), std::vector<std::string>{c.line}) << c.units;
    }
}

TEST_F(Analysis, SoundBoxHasNoExceptionsAndCarriesItsTolerances)
{
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    EXPECT_EQ(analyse_solids(&b.block, 0.001), 0);
    const std::string id = std::to_string(m.solid);
    EXPECT_EQ(amsg_lines(progress_text()),
              (std::vector<std::string>{"#AMSG99 Part units are in mms",
                                        "#AMSG10 Solid id " + id + " : No entity size exceptions",
                                        "#AMSG12 Solid id " + id + " : No body tolerance (gap) size exceptions"}))
        << progress_text();
    // The first pass checks what analyse_solids stored. The check_viewer_tols call at its end
    // measures the solid again, so the second pass sees the attributes after a repeat; the counts
    // of one show that values are replaced and not added.
    for (int pass = 0; pass < 2; ++pass) {
        for (int e : m.edges) {
            ASSERT_EQ(doubles_of(b.data(), e, EDGE_TOL).size(), 1u) << e;
            EXPECT_LT(doubles_of(b.data(), e, EDGE_TOL)[0], 1e-9);
            EXPECT_NEAR(doubles_of(b.data(), e, EDGE_CURVE_LENGTH)[0], 10.0, 1e-9);
            int position = -1, form = 0, n = 1;
            ASSERT_EQ(find_attribute(b.data(), e, EDGE_TYPE_AND_FORM, &position), 0);
            get_int_attribute_values(b.data(), e, position, &n, &form);
            EXPECT_EQ(form, 1) << e;
            for (int code : {EDGE_TOL, FACE_EDGE_TOL, EDGE_CURVE_LENGTH, EDGE_TYPE_AND_FORM})
                EXPECT_EQ(attribute_count(b.data(), e, code), 1) << e << " " << code;
        }
        for (int f : m.faces) {
            std::vector<double> angles = doubles_of(b.data(), f, FACE_EDGE_ANGLES);
            // One angle for each corner of the square face, all of them right angles. The size is
            // asserted first because the loop below would pass on an empty vector.
            ASSERT_EQ(angles.size(), 4u);
            for (double a : angles) EXPECT_NEAR(a, M_PI / 2, 1e-9);
            // The faces are 10 wide against a tolerance of 0.001, so no sliver width may be stored
            // on them.
            EXPECT_EQ(attribute_count(b.data(), f, FACE_SLIVER_WIDTH), 0);
            EXPECT_EQ(attribute_count(b.data(), f, FACE_EDGE_ANGLES), 1);
        }
        for (int v : m.vertices) {
            EXPECT_EQ(attribute_count(b.data(), v, VERTEX_TOL), 1);
            EXPECT_EQ(attribute_count(b.data(), v, VERTEX_CURVE_TOL), 1);
        }
        EXPECT_EQ(check_viewer_tols(b.data(), m.solid, 0.001, 0.001, 0.001), 0);
    }
}

TEST_F(Analysis, StaleToleranceCopiesAreReplacedByOneMeasuredValue)
{
    // Copies left on an edge and a vertex by earlier writers: each use of
    // the edge from a face takes one, so the measured value is the only one.
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    const int edge = m.edges[0];
    const int vertex = static_cast<Gco_edge *>(b.data()[edge].entity)->vertid[0];
    // Two copies are planted on each entity. The value 7.0 is far above the 1e-9 checked below, so
    // a copy that survived would show in the value as well as in the count.
    for (int k = 0; k < 2; ++k) {
        add_double_attribute(b.data(), edge, EDGE_TOL, "EDGE_TOL", 7.0);
        add_double_attribute(b.data(), vertex, VERTEX_TOL, "VERTEX_TOL", 7.0);
    }
    ASSERT_EQ(check_viewer_tols(b.data(), m.solid, 0.001, 0.001, 0.001), 0);
    EXPECT_EQ(attribute_count(b.data(), edge, EDGE_TOL), 1);
    EXPECT_LT(doubles_of(b.data(), edge, EDGE_TOL)[0], 1e-9);
    EXPECT_EQ(attribute_count(b.data(), vertex, VERTEX_TOL), 1);
    EXPECT_LT(doubles_of(b.data(), vertex, VERTEX_TOL)[0], 1e-9);
}

TEST_F(Analysis, RepeatedMeasuringLeavesOneToleranceOnAnApex)
{
    // The apex of a cone is the vertex of a vertex loop, measured and
    // given its tolerances like the vertices of edges.
    Model_block b;
    const Brep_model m = build_cone_with_apex(b);
    // A duplicate could first appear on the second run, when the attributes of the first are
    // already there, so the same solid is measured three times before counting.
    for (int run = 0; run < 3; ++run) ASSERT_EQ(check_viewer_tols(b.data(), m.solid, 0.001, 0.001, 0.001), 0);
    for (int v : m.vertices)
        for (int code : {VERTEX_TOL, VERTEX_CURVE_TOL}) EXPECT_EQ(attribute_count(b.data(), v, code), 1) << v;
    EXPECT_EQ(attribute_count(b.data(), m.edges[0], EDGE_TOL), 1);
}

TEST_F(Analysis, BrokenTopologyIsCountedAndNotMeasured)
{
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    // Turning one face over without touching its loops makes it disagree with its neighbours about
    // the direction of their shared edges, which is the topology error this test needs. The
    // geometry stays exact.
    static_cast<Gco_face *>(b.data()[m.faces[2]].entity)->dirn = -1;
    analyse_solids(&b.block, 0.001);
    const std::string text = progress_text();
    const std::string id = std::to_string(m.solid);
    EXPECT_TRUE(contains(text, "#TMSG")) << text;
    // Both "no exceptions" lines are still printed for the broken body. They mean that nothing was
    // recorded, not that the body was measured; the missing EDGE_TOL attributes at the end of the
    // test show that measuring was skipped.
    EXPECT_TRUE(contains(text, "#AMSG10 Solid id " + id + " : No entity size exceptions\n"));
    EXPECT_TRUE(contains(text, "#AMSG12 Solid id " + id + " : No body tolerance (gap) size exceptions\n"));
    EXPECT_TRUE(contains(text, "#AMSG24     1 Body had topology errors\n#AMSG24       The body may be "
                               "reconstructable from its faces\n"))
        << text;
    for (int e : m.edges) EXPECT_EQ(attribute_count(b.data(), e, EDGE_TOL), 0);
}

TEST_F(Analysis, SolidWithoutFacesIsClearedBeforeItsSummary)
{
    // Two shells and no face: an empty record, gone before its summary, so
    // there are no shells left to report.
    Model_block b;
    // One entry per shell, each with no faces, so the null face list is never needed for an id.
    const int nfaces[2] = {0, 0};
    const int id = b.add(GCO_BSOLID, create_bsolid(2400, 0, 2, nfaces, nullptr));
    EXPECT_EQ(analyse_solids(&b.block, 0.001), 0);
    const std::string s = std::to_string(id);
    EXPECT_EQ(amsg_lines(progress_text()),
              (std::vector<std::string>{"#AMSG99 Part units are in mms",
                                        "#AMSG10 Solid id " + s + " : No entity size exceptions",
                                        "#AMSG12 Solid id " + s + " : No body tolerance (gap) size exceptions"}))
        << progress_text();
    // A negative he_id marks the record as deleted. The summary lines above still name the solid
    // by its old id, so the id is kept in a local before the analysis.
    EXPECT_LT(b.data()[id].he_id, 0);
}

TEST_F(Analysis, HookedPcurveEndsAreReported)
{
    Test_block b;
    // Along x the control points run 0, 1, 0.5, 1.5, 1, so the polygon turns back right after its
    // first leg and again before its last point. The second curve, 0, 1, 0.5, 1 in a single span,
    // also doubles back but must give no line.
    const int hooked = add_pcurve_curve(b, 3, {0, 0, 0, 1, 0, 0, 0.5, 0, 0, 1.5, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 2, 2, 2});
    add_pcurve_curve(b, 3, {0, 0, 0, 1, 0, 0, 0.5, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 1, 1});
    analyse_solids(&b.block, 0.001);
    const std::string h = "#AMSG09 Pcurve " + std::to_string(hooked) + " has hooked end ";
    // Each hook gives two lines, one with the curve and one with the place. The places are the
    // second and the last but one control points, x = 1.0 and x = 1.5, where the polygon reverses.
    EXPECT_EQ(amsg_lines(progress_text()),
              (std::vector<std::string>{"#AMSG99 Part units are in mms", h, "#AMSG09 location around 1.0000 0.0000 0.0000",
                                        h, "#AMSG09 location around 1.5000 0.0000 0.0000"}))
        << progress_text();
}

// ---- recognisers -----------------------------------------------------------------------------------------------

TEST(CurveRecognition, LinesAndArcsOfPcurves)
{
    Test_block b;
    // A rational quadratic quarter circle of radius 2 about the origin.
    const double w = std::sqrt(0.5);
    // Each point is x, y, z and weight, with the coordinates not multiplied by the weight. Check
    // at the middle of the curve: x = (0.25 * 2 + 0.5 * w * 2) / (0.5 + 0.5 * w) = 1.2071 / 0.8536
    // = 1.4142, and y is the same, which lies on the circle of radius 2.
    const double pts[12] = {2, 0, 0, 1, 2, 2, 0, w, 0, 2, 0, 1};
    const double knots[4] = {0, 0, 1, 1};
    Gco_pcurve *quarter = make_pcurve(2, 3, pts, knots, 1);
    Gco_conic *arc = nullptr;
    ASSERT_EQ(simplify_pcurve_to_arc(quarter, 1e-6, &arc), 0);
    EXPECT_NEAR(arc->hmajor, 2.0, 1e-9);
    EXPECT_NEAR(arc->end_angle - arc->start_angle, M_PI / 2, 1e-9);
    free_conic(&arc);
    Gco_string *line = nullptr;
    EXPECT_EQ(simplify_pcurve_to_line(quarter, 1e-6, &line), -1);
    free_pcurve(&quarter);

    // Control points on the chord but beyond its end: no line.
    const double beyond[12] = {0, 0, 0, 1, 2, 0, 0, 1, 1, 0, 0, 1};
    const double k3[4] = {0, 0, 1, 1};
    Gco_pcurve *back = make_pcurve(2, 3, beyond, k3);
    // With x control values 0, 2, 1 the curve is x = 4t - 3t^2, which reaches 4/3 at t = 2/3 and
    // then comes back to 1. Being collinear is therefore not enough: a line from 0 to 1 would lose
    // the part beyond the end.
    EXPECT_EQ(simplify_pcurve_to_line(back, 1e-6, &line), -1);
    free_pcurve(&back);
    // A degree-1 curve is never an arc, a two-point one always a line.
    const double two[8] = {0, 0, 0, 1, 3, 4, 0, 1};
    const double k1[2] = {0, 1};
    Gco_pcurve *seg = make_pcurve(1, 2, two, k1);
    EXPECT_EQ(simplify_pcurve_to_arc(seg, 1e-6, &arc), -1);
    ASSERT_EQ(simplify_pcurve_to_line(seg, 1e-6, &line), 0);
    EXPECT_EQ(line->sections[0].npoints, 2);
    // A string stores three doubles per point without a weight, so index 4 is the y of the second
    // point; in the pcurve the same value stood at index 5.
    EXPECT_DOUBLE_EQ(line->sections[0].points[4], 4.0);
    free_string(&line);
    free_pcurve(&seg);
}

TEST(SurfaceRecognition, LineGeneratorsGiveCylindersAndCones)
{
    // Each case turns the line p0-p1 about z. The radius is the distance of p0 from the axis, and
    // the cone angle is the arc tangent of radial change over height: from (2, 0, 0) to (3, 0, 1)
    // it is atan(1 / 1) = pi / 4, negative when the line closes in on the axis. Sense is -1 for
    // the cylinder whose generator runs against the axis.
    struct Case {
        double p0[3], p1[3];
        int type, sense;
        double radius, angle;
    } cases[] = {
        {{2, 0, 0}, {2, 0, 5}, GCO_CYLINDER, 1, 2.0, 0.0},
        {{2, 0, 5}, {2, 0, 0}, GCO_CYLINDER, -1, 2.0, 0.0},
        {{2, 0, 0}, {3, 0, 1}, GCO_CONE, 1, 2.0, M_PI / 4},
        {{3, 0, 0}, {2, 0, 1}, GCO_CONE, 1, 3.0, -M_PI / 4},
        {{2, 0, 0}, {3, 0, 0.0001}, 0, 0, 0.0, 0.0},   // nearly flat: no cone
    };
    for (const Case &c : cases) {
        const double axis_pts[6] = {0, 0, 0, 0, 0, 1};
        const double gen_pts[6] = {c.p0[0], c.p0[1], c.p0[2], c.p1[0], c.p1[1], c.p1[2]};
        Gco_string *axis = create_line_string(axis_pts);
        Gco_string *gen = create_line_string(gen_pts);
        Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &gen);
        Gco_srevolution *srev = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * M_PI, &axis, &g);
        void *surface = nullptr;
        // Type starts at -1, a value no case expects, so the refused case also proves that the
        // recogniser writes 0 there itself.
        int type = -1, sense = 0;
        const int status = simplify_srev_to_analytic(srev, 1e-4, &surface, &type, &sense);
        EXPECT_EQ(type, c.type);
        if (c.type == 0) {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(surface, nullptr);
        } else {
            // An assertion and not an expectation: the casts below read surface, which is null
            // after a refusal.
            ASSERT_EQ(status, 0);
            EXPECT_EQ(sense, c.sense);
            if (type == GCO_CYLINDER) {
                Gco_cylinder *cyl = static_cast<Gco_cylinder *>(surface);
                EXPECT_NEAR(cyl->radius, c.radius, 1e-12);
                free_cylinder(&cyl);
            } else {
                Gco_cone *cone = static_cast<Gco_cone *>(surface);
                EXPECT_NEAR(cone->radius, c.radius, 1e-12);
                EXPECT_NEAR(cone->cone_angle, c.angle, 1e-12);
                free_cone(&cone);
            }
        }
        free_srevolution(&srev);
        free_string(&axis);
        free_string(&gen);
        free_generator(&g);
    }
}

// ---- simplification -------------------------------------------------------------------------------------------

TEST_F(Analysis, TwoPointPcurveEdgesBecomeLines)
{
    translator_options.simplify_edges = 1;
    translator_options.simplify_diags = 1;
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    for (int e : m.edges) {
        const int curve = static_cast<Gco_edge *>(b.data()[e].entity)->curvid;
        Gco_string *s = static_cast<Gco_string *>(b.data()[curve].entity);
        const double *p = s->sections[0].points;
        // p points into the string's own storage, so the end points are copied out here before
        // free_string releases it. Both weights are 1, which keeps the curve the same straight
        // edge.
        const double pts[8] = {p[0], p[1], p[2], 1, p[3], p[4], p[5], 1};
        const double k[2] = {0, 1};
        Gco_pcurve *pc = make_pcurve(1, 2, pts, k);
        free_string(&s);
        b.data()[curve].entity = pc;
        // The entity pointer and the header's type change together, since code that reads the slot
        // casts the pointer by that type.
        b.data()[curve].header->entity_type = GCO_PCURVE;
    }
    // The result counts the converted entities: twelve edges with a curve each. Every curve keeps
    // its slot and id, so the edges need no new curvid and the loop below finds the lines under
    // the old ids.
    EXPECT_EQ(simplify_solids(b.data(), b.block.num_ents, 0.0001, 1e-5), 12);
    for (int e : m.edges) {
        const int curve = static_cast<Gco_edge *>(b.data()[e].entity)->curvid;
        EXPECT_EQ(b.data()[curve].header->entity_type, GCO_STRING);
    }
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "SIMP : 12 Pcurves out of 12 simplified ....\n")) << text;
    EXPECT_TRUE(contains(text, "SIMP : .... to 12 Lines and 0 Arcs\n"));
    EXPECT_TRUE(contains(text, "SIMP : 12 Entities successfully simplified \n"));
}

TEST_F(Analysis, SurfaceOfRevolutionFaceBecomesACylinder)
{
    translator_options.simplify_faces = 1;
    translator_options.simplify_diags = 1;
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    // The first face's plane is swapped for a surface of revolution whose
    // line generator runs parallel to the axis at distance 2.
    const double axis_pts[6] = {0, 0, 0, 0, 0, 1}, gen_pts[6] = {2, 0, 0, 2, 0, 5};
    Gco_string *axis = create_line_string(axis_pts);
    Gco_string *gen = create_line_string(gen_pts);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &gen);
    const int surface = m.surfaces[0];
    // Releases the plane's data while the header still says what it is; the new entity and its
    // type are set after that. The slot keeps its id, so the face's surfid stays valid.
    free_entity_data(b.data(), surface);
    b.data()[surface].entity = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * M_PI, &axis, &g);
    b.data()[surface].header->entity_type = GCO_SREVOLUTION;
    free_string(&axis);
    free_string(&gen);
    free_generator(&g);

    EXPECT_EQ(simplify_solids(b.data(), b.block.num_ents, 0.0001, 1e-5), 1);
    ASSERT_EQ(b.data()[surface].header->entity_type, GCO_CYLINDER);
    // The radius is the distance of the parallel generator from the axis, x = 2.
    EXPECT_NEAR(static_cast<Gco_cylinder *>(b.data()[surface].entity)->radius, 2.0, 1e-12);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "SIMP : Srev entity " + std::to_string(surface) + " changed to surface type Cylinder\n"))
        << text;
    EXPECT_TRUE(contains(text, "SIMP : .... to 1 Cylinders, 0 Cones, 0 Spheres and 0 Tori\n"));
}

// ---- surfaces built in code --------------------------------------------------------------------------------

// A surface of revolution about the z axis with a two-point line generator.
Gco_srevolution *make_line_srev(const double *p0, const double *p1, double sweep)
{
    const double axis_pts[6] = {0, 0, 0, 0, 0, 1};
    const double gen_pts[6] = {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]};
    Gco_string *axis = create_line_string(axis_pts);
    Gco_string *gen = create_line_string(gen_pts);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &gen);
    Gco_srevolution *srev = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, sweep, &axis, &g);
    // Callers use the surface after these three are freed, so it must not depend on them. The
    // surface itself belongs to the caller, who frees it or adds it to a block.
    free_string(&axis);
    free_string(&gen);
    free_generator(&g);
    return srev;
}

int add_line_srev(Test_block &b, const double *p0, const double *p1)
{
    return b.add(GCO_SREVOLUTION, make_line_srev(p0, p1, 2 * M_PI));
}

TEST_F(Analysis, FacesSharingAConvertedSurfaceAreAllTurnedOver)
{
    translator_options.simplify_faces = 1;
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    // A generator running against the axis: the cylinder needs the faces
    // on it reversed to keep their sense.
    const double p0[3] = {2, 0, 5}, p1[3] = {2, 0, 0};
    const int surface = add_line_srev(b, p0, p1);
    for (int k : {0, 1}) static_cast<Gco_face *>(b.data()[m.faces[k]].entity)->surfid = surface;
    // One surface is converted, so the result is 1 although two faces lie on it. The second face
    // meets a surface that is already a cylinder and must still be turned over, once: both faces
    // end at -1, while face 2 on its own plane stays at 1.
    EXPECT_EQ(simplify_solids(b.data(), b.block.num_ents, 0.0001, 1e-5), 1);
    EXPECT_EQ(b.data()[surface].header->entity_type, GCO_CYLINDER);
    for (int k : {0, 1}) EXPECT_EQ(static_cast<Gco_face *>(b.data()[m.faces[k]].entity)->dirn, -1) << k;
    EXPECT_EQ(static_cast<Gco_face *>(b.data()[m.faces[2]].entity)->dirn, 1);
}

TEST_F(Analysis, SharedSurfaceLeftAsItIsIsTriedForEveryFace)
{
    // Face 0 lies on a surface of revolution that becomes a cylinder; faces
    // 1 and 2 share one whose skew line generator has no analytic form.
    translator_options.simplify_faces = 1;
    translator_options.simplify_diags = 1;
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    // The line from c0 to h1 is skew to the z axis: its distance from the axis grows from 2 to
    // sqrt(13), about 3.61, but not in proportion to height, so the surface is neither a cylinder
    // nor a cone.
    const double c0[3] = {2, 0, 0}, c1[3] = {2, 0, 5}, h1[3] = {2, 3, 5};
    const int cylinder = add_line_srev(b, c0, c1), hyperboloid = add_line_srev(b, c0, h1);
    static_cast<Gco_face *>(b.data()[m.faces[0]].entity)->surfid = cylinder;
    for (int k : {1, 2}) static_cast<Gco_face *>(b.data()[m.faces[k]].entity)->surfid = hyperboloid;
    EXPECT_EQ(simplify_solids(b.data(), b.block.num_ents, 0.0001, 1e-5), 1);
    EXPECT_EQ(b.data()[hyperboloid].header->entity_type, GCO_SREVOLUTION);
    // The 3 counts attempts by face, not surfaces: one for the cylinder under face 0, and two for
    // the shared surface, which faces 1 and 2 each try because it was left unconverted.
    EXPECT_TRUE(contains(progress_text(), "SIMP : 1 Srevs out of 3 simplified to ....\n")) << progress_text();
}

TEST_F(Analysis, UnmeasurableFaceIsNoSliver)
{
    // The apex loop comes first: no corner of the first loop holds an
    // edge, so the width cannot be measured at any slot.
    Model_block b;
    // The apex is where the cone closes: radius 10 with a half angle of 30 degrees gives a slant
    // of 10 / sin 30 = 20, hence a height of 20 * cos 30, about 17.32, below the rim.
    const double rim[3] = {10, 0, 0}, apex[3] = {0, 0, -20.0 * std::cos(M_PI / 6.0)}, y[3] = {0, 1, 0};
    const double x[3] = {1, 0, 0}, o[3] = {0, 0, 0};
    const int vr = add_vertex(b, rim), va = add_vertex(b, apex);
    const int edge = add_edge(b, add_arc_curve(b, o, x, y, 10.0, 0.0, 2.0 * M_PI), vr, vr);
    // A slot with a negative id is a vertex loop and names the vertex in place of an edge. Listing
    // the apex before the rim is what leaves the first loop without an edge.
    const int face = add_face(b, add_cone_surface(b, 10.0, M_PI / 6.0), {{{-va, 1}}, {{edge, 1}}});
    const int solid = add_solid(b, {face});
    double width = 0.0, angle = 0.0;
    int wide = 0;
    ASSERT_NE(get_face_sliver_width(b.data(), face, 1, 0.1, &width), 0);
    // No wide corner settles the width before it is measured.
    if (get_loop_vertex_angle(b.data(), face, 1, 0.1, &angle, &wide) == 0) {
        // The angle call may itself fail on this face, which is accepted; when it succeeds, it
        // must not report a wide corner, because that would answer the sliver question without a
        // width.
        ASSERT_EQ(wide, 0);
    }
    check_viewer_tols(b.data(), solid, 0.1, 0.0, 0.0);
    EXPECT_EQ(attribute_count(b.data(), face, FACE_SLIVER_WIDTH), 0);
    const std::vector<double> angles = doubles_of(b.data(), face, FACE_EDGE_ANGLES);
    // Two slots, so two angles, even though the width could not be measured. The unmeasured width
    // must leave no attribute rather than a zero, which would read as an extreme sliver.
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_DOUBLE_EQ(angles[0], 2 * M_PI);   // the vertex loop
}

TEST_F(Analysis, EveryFaceWithMoreSlotsThanTheEdgesAllowIsNamedInTheDebugLines)
{
    // Two disc faces of one circle edge each, with 5 and 4 vertex loops:
    // 6 and 5 slots against 2 edges + 2. Each is named, the second
    // although the first has already grown the value buffer past it.
    gco_progress_globals.debug = 1;
    Model_block b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, x, y);
    std::vector<int> faces;
    for (int holes : {5, 4}) {
        // The discs have radius 4 and centres at x = 50 and x = 40, so they cover 46 to 54 and 36
        // to 44 and do not overlap. The rim vertex sits at angle 0, where the closed circle edge
        // starts and ends.
        const double c[3] = {10.0 * holes, 0, 0}, rim[3] = {c[0] + 4, 0, 0};
        const int v = add_vertex(b, rim);
        std::vector<std::vector<Slot>> loops{{{add_edge(b, add_arc_curve(b, c, x, y, 4.0, 0.0, 2 * M_PI), v, v), 1}}};
        for (int k = 0; k < holes; ++k) {
            // The points step by 1 from x = -2 relative to the centre, at y = 0.5. With five holes
            // the farthest is sqrt(4.25), about 2.06, from the centre, well inside the radius of
            // 4.
            const double p[3] = {c[0] - 2 + k, 0.5, 0};
            loops.push_back({{-add_vertex(b, p), 1}});
        }
        faces.push_back(add_face(b, plane, loops));
    }
    check_viewer_tols(b.data(), add_solid(b, faces), 0.1, 0.0, 0.0);
    const std::string text = progress_text();
    // The old size in both messages is the estimate of 4 from the edge count, not the present size
    // of the buffer; that is why the second face also says "from 4" after the buffer has grown to
    // 6.
    EXPECT_NE(text.find("INFO : check_viewer_tols values realloc from 4 to 6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("INFO : check_viewer_tols values realloc from 4 to 5\n"), std::string::npos) << text;
}

// ---- exact plane sections and the massage onto intersections --------------------------------------------------

struct Section_model {
    // Ids in the block, not pointers; tests look the entities up again after the curve has been
    // replaced.
    int edge, plane, srev, solid;
};

// A closed edge between a plane and a cylinder-shaped surface of revolution
// of radius 1 about z; its curve starts as a circle of radius 1 at height h.
Section_model build_section(Test_block &b, const double *org, const double *uvec, const double *vvec, double h,
                            const double *vertex)
{
    Section_model s;
    // The generator runs from z = -5 to z = 5 at distance 1 from the axis, long enough to contain
    // the sections used here.
    const double p0[3] = {1, 0, -5}, p1[3] = {1, 0, 5}, c[3] = {0, 0, h}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    s.srev = add_line_srev(b, p0, p1);
    s.plane = add_plane_surface(b, org, uvec, vvec);
    const int v = add_vertex(b, vertex);
    // The circle at height h and the given vertex need not agree with the plane. That mismatch is
    // the gap that the improving routines are asked to close.
    s.edge = add_edge(b, add_arc_curve(b, c, x, y, 1.0, 0.0, 2 * M_PI), v, v);
    const int f1 = add_face(b, s.plane, {{{s.edge, 1}}});
    // The second face uses the edge in the opposite direction, as two neighbouring faces of a
    // solid must.
    const int f2 = add_face(b, s.srev, {{{s.edge, -1}}});
    s.solid = add_solid(b, {f1, f2});
    return s;
}

TEST_F(Analysis, PlaneSectionsOfACylinderAreExactConics)
{
    const double r = std::sqrt(0.5);
    // The first plane is z = -x, at 45 degrees to the axis: the ellipse keeps half axis 1 along y
    // and reaches (1, 0, -1), at distance sqrt(2), along the slope. The second is level at z = 0.5
    // while its curve starts at 0.4, so the exact section is a circle of radius 1.
    struct Case {
        double org[3], uvec[3], vvec[3], h, vertex[3];
        char kind;
        double hmajor, hminor;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 0}, {r, 0, -r}, 0.0, {1, 0, -1}, 'e', std::sqrt(2.0), 1.0},
        {{0, 0, 0.5}, {1, 0, 0}, {0, 1, 0}, 0.4, {1, 0, 0.5}, 'a', 1.0, 0.0},
    };
    for (const Case &c : cases) {
        Model_block b;
        const Section_model s = build_section(b, c.org, c.uvec, c.vvec, c.h, c.vertex);
        // The gap is written by hand, well above the limit of 1e-4, so that the edge is taken up.
        // The message checked below prints this stored 0.500000 as the old value.
        add_double_attribute(b.data(), s.edge, EDGE_TOL, "EDGE_TOL", 0.5);
        add_int_attribute(b.data(), s.edge, EDGE_TYPE_AND_FORM, "EDGE_TYPE_AND_FORM", 1);
        EXPECT_EQ(improve_solid_edge_tolerances(b.data(), s.solid, 1e-4, 1), 0);
        const int curve = static_cast<Gco_edge *>(b.data()[s.edge].entity)->curvid;
        ASSERT_EQ(b.data()[curve].header->entity_type, GCO_CONIC);
        const Gco_conic *conic = static_cast<Gco_conic *>(b.data()[curve].entity);
        EXPECT_EQ(conic->type, c.kind) << c.kind;
        EXPECT_NEAR(conic->hmajor, c.hmajor, 1e-9);
        EXPECT_NEAR(conic->hminor, c.hminor, 1e-9);
        EXPECT_TRUE(contains(progress_text(), "Edge " + std::to_string(s.edge) + " tolerance improved from 0.500000 to "))
            << progress_text();
    }
}

TEST_F(Analysis, TurnedEllipseFrameOfATabulatedCylinderKeepsItsStart)
{
    // A plane at 45 degrees through the origin cuts the tabulated cylinder
    // of the unit circle swept along z in an ellipse whose frame has turned
    // a quarter from the circle's: the start vertex's angle is kept as it
    // projects, not moved by a turn towards the old start 0.
    Model_block b;
    // v lies halfway between y and z, so the plane is z = y. The cylinder about z meets it in an
    // ellipse whose long half axis points along (0, -1, -1), with length sqrt(2).
    const double s = std::sqrt(0.5), o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, v[3] = {0, s, s};
    const int plane = add_plane_surface(b, o, x, v);
    const int generator = add_arc_curve(b, o, x, y, 1.0, 0.0, 2 * M_PI);
    void *circle = b.data()[generator].entity;
    const double ends[6] = {0, 0, 0, 0, 0, 5};
    Gco_string *directrix = create_line_string(ends);
    const int tcyl = b.add(GCO_TCYLINDER,
                           create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 5.0, GCO_STRING, &directrix, GCO_CONIC, &circle));
    free_string(&directrix);
    // The section point at angle phi is (sin phi, -cos phi, -cos phi).
    auto on = [](double phi) { return std::array<double, 3>{std::sin(phi), -std::cos(phi), -std::cos(phi)}; };
    // The edge runs from angle 6.0 over the full turn to angle 1.0, a sweep of about 1.28. On the
    // unit circle the same points lie a quarter turn back, at phi - pi / 2, which is the turn
    // between the two frames.
    const int v0 = add_vertex(b, on(6.0).data()), v1 = add_vertex(b, on(1.0).data());
    const int curve = add_arc_curve(b, o, x, y, 1.0, 0.0, 6.0);
    const int edge = add_edge(b, curve, v0, v1);
    ASSERT_EQ(fit_plane_tcylinder_section(b.data(), edge, plane, tcyl, 1e-3), 0);
    const Gco_conic *conic = static_cast<Gco_conic *>(b.data()[curve].entity);
    EXPECT_EQ(conic->type, 'e');
    EXPECT_NEAR(conic->hmajor, std::sqrt(2.0), 1e-9);
    // Shifting the start by a turn to bring it nearer the old start 0 would give 6 - 2 * pi, about
    // -0.28; the expected value is 6.0 as projected.
    EXPECT_NEAR(conic->start_angle, 6.0, 1e-6);
    // The end must be greater than the start, so the vertex at 1.0 is stored one turn on, as about
    // 7.28.
    EXPECT_NEAR(conic->end_angle, 1.0 + 2 * M_PI, 1e-6);
}

TEST_F(Analysis, EdgesThatAreNotSharpGapsAreLeftAlone)
{
    // The geometry is that of the level plane case above, which is improved with tolerance 0.5 and
    // form 1. Each case here changes one of the two: another form, or a gap of 1e-5 that is
    // already below the limit of 1e-4.
    struct Case {
        double tol;
        int form;
    } cases[] = {{0.5, 100}, {1e-5, 1}};
    for (const Case &c : cases) {
        Model_block b;
        const double org[3] = {0, 0, 0.5}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, vertex[3] = {1, 0, 0.5};
        const Section_model s = build_section(b, org, u, v, 0.4, vertex);
        add_double_attribute(b.data(), s.edge, EDGE_TOL, "EDGE_TOL", c.tol);
        add_int_attribute(b.data(), s.edge, EDGE_TYPE_AND_FORM, "EDGE_TYPE_AND_FORM", c.form);
        // Leaving an edge alone is no failure: the result is 0 in both cases.
        EXPECT_EQ(improve_solid_edge_tolerances(b.data(), s.solid, 1e-4, 0), 0);
        const int curve = static_cast<Gco_edge *>(b.data()[s.edge].entity)->curvid;
        const Gco_conic *conic = static_cast<Gco_conic *>(b.data()[curve].entity);
        EXPECT_NEAR(conic->orient[2][2], 1.0, 1e-12);
        double centre[3], x[3], y[3], z[3];
        get_conic_axes(&conic->vertex.x, conic->orient, centre, x, y, z);
        // The curve still lies at its starting height 0.4. An improved one would have moved to the
        // plane at 0.5.
        EXPECT_NEAR(centre[2], 0.4, 1e-12) << c.form;
    }
}

TEST(IntersectionMassage, PointsMoveOntoTheIntersection)
{
    Test_block b;
    // The floor is z = 0 and the wall is y = 0, so they meet in the x axis and the point (1, 0.3,
    // 0.2) has to lose its y and z.
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const double lifted[3] = {0, 0, 0.0001};
    const int floor = add_plane_surface(b, o, x, y), wall = add_plane_surface(b, o, x, z);
    const int near_floor = add_plane_surface(b, lifted, x, y);
    double p[3] = {1, 0.3, 0.2}, na[3], nb[3], uva[2] = {0, 0}, uvb[2] = {0, 0};
    ASSERT_EQ(move_point_to_surface_intersection(b.data(), floor, wall, 1e-6, p, na, nb, uva, uvb, 0), 0);
    EXPECT_NEAR(p[1], 0.0, 1e-6);
    EXPECT_NEAR(p[2], 0.0, 1e-6);
    // Tangent surfaces: the midpoint of the feet when they are close enough.
    double q[3] = {1, 2, 3};
    ASSERT_EQ(move_point_to_surface_intersection(b.data(), floor, near_floor, 0.001, q, na, nb, uva, uvb, 0), 0);
    // The planes are parallel and 0.0001 apart, so there is no line to move onto. The feet of (1,
    // 2, 3) are at z = 0 and z = 0.0001; they are closer than the tolerance 0.001, and their
    // midpoint is at 0.00005.
    EXPECT_NEAR(q[2], 0.00005, 1e-12);
    double r[3] = {1, 2, 3};
    // The same feet are ten times farther apart than the tolerance 1e-5, so the move is refused. A
    // fresh point is used because q has already been moved.
    EXPECT_EQ(move_point_to_surface_intersection(b.data(), floor, near_floor, 1e-5, r, na, nb, uva, uvb, 0), -1);
}

TEST_F(Analysis, StringEdgeBetweenPlanesIsMassagedOntoTheirLine)
{
    Model_block b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const int floor = add_plane_surface(b, o, x, y), wall = add_plane_surface(b, o, z, x);
    // The ends lie up to 0.02 off the x axis, the line where the floor z = 0 and the wall y = 0
    // meet, which is well above the tolerance of 1e-4 asked for below.
    const double a[3] = {0, 0.01, 0.01}, c[3] = {3, -0.01, 0.02};
    const int va = add_vertex(b, a), vc = add_vertex(b, c);
    const int curve = add_string_curve(b, {0, 0.01, 0.01, 3, -0.01, 0.02});
    const int edge = add_edge(b, curve, va, vc);
    // These two faces are what ties the edge to its two planes; without them the edge has a curve
    // but no surfaces to be moved onto.
    add_face(b, floor, {{{edge, 1}}});
    add_face(b, wall, {{{edge, -1}}});
    ASSERT_EQ(improve_edge_tolerance(b.data(), edge, 1e-4), 0);
    // The straight string is replaced in the same slot by a cubic pcurve, so the type is asserted
    // before the cast.
    ASSERT_EQ(b.data()[curve].header->entity_type, GCO_PCURVE);
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(b.data()[curve].entity);
    EXPECT_EQ(pc->degree, 3);
    double params[11], pts[33];
    for (int k = 0; k <= 10; ++k) params[k] = k / 10.0;
    ASSERT_EQ(eval_pcurve_points(pc, 11, params, 1, pts), 0);
    for (int k = 0; k <= 10; ++k) {
        // Eleven samples over the parameter range 0 to 1, three doubles each, test the curve
        // between its ends as well. The x axis has y = 0 and z = 0, so both are compared with the
        // requested tolerance.
        EXPECT_NEAR(pts[3 * k + 1], 0.0, 1e-4) << k;
        EXPECT_NEAR(pts[3 * k + 2], 0.0, 1e-4) << k;
    }
}

// ---- freeform surface recognition -------------------------------------------------------------------------

TEST(SurfaceRecognition, ExactRevolutionPsurfaceGivesItsSurfaceOfRevolution)
{
    // The line rises by 1 while moving out by 1, so a quarter turn of it is part of a 45 degree
    // cone. The test goes from revolution to psurface, back to revolution and on to the cone,
    // where the angle can be checked.
    const double p0[3] = {2, 0, 0}, p1[3] = {3, 0, 1};
    Gco_srevolution *source = make_line_srev(p0, p1, M_PI / 2);
    Gco_psurface *ps = nullptr;
    ASSERT_EQ(srev_to_psurface_exact(source, &ps), 0);
    // A copy from before the recognition, to check that the call leaves the caller's surface with
    // its u knots present or absent as they were.
    Gco_psurface *before = copy_psurface(&ps);
    Gco_srevolution *srev = nullptr;
    ASSERT_EQ(simplify_psurface_to_srev(ps, &srev, 1e-6), 0);
    EXPECT_NEAR(srev->end_angle - srev->start_angle, M_PI / 2, 1e-6);
    EXPECT_EQ(srev->generator->gen_type, GCO_STRING);
    EXPECT_EQ(ps->uknots == nullptr, before->uknots == nullptr);
    void *analytic = nullptr;
    int type = 0, sense = 0;
    ASSERT_EQ(simplify_srev_to_analytic(srev, 1e-6, &analytic, &type, &sense), 0);
    EXPECT_EQ(type, GCO_CONE);
    Gco_cone *cone = static_cast<Gco_cone *>(analytic);
    // The recovered axis may point either way, which would change the sign of the angle, so the
    // size alone is compared.
    EXPECT_NEAR(std::fabs(cone->cone_angle), M_PI / 4, 1e-6);
    free_cone(&cone);
    free_srevolution(&srev);
    free_psurface(&before);
    free_psurface(&ps);
    free_srevolution(&source);
}

TEST(SurfaceRecognition, FlatRingRefusesTheSurfaceWhicheverWayItTurns)
{
    // A cap near the pole of a sphere of radius 10000, 1 to 3 from its axis
    // z and 0.2 rad round it. Across u its circles turn about z and its
    // meridian reads as a line across the axis: a flat ring, which ends the
    // recognition. (Read the other way, at tolerance 0.05, its meridians
    // would pass as arcs about axes within 0.2 rad of each other.)
    Test_block b;
    const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, top[3] = {0, 0, 1};
    // Angles are measured from z, so the arc runs from 10000 * sin(1e-4) = 1 to about 3 off the
    // axis. Over that width its height changes by about 0.0004, far below the tolerance 0.05, and
    // so it passes for a straight line across the axis.
    const int meridian = add_arc_curve(b, o, z, x, 10000.0, 1e-4, 3e-4);
    Gco_conic *arc = static_cast<Gco_conic *>(b.data()[meridian].entity);
    Gco_string *axis = make_line_string(o, top);
    // The generator gets a copy because the block still owns the arc, and free_generator is called
    // on it below.
    Gco_generator *gen = make_generator(GCO_CONIC, copy_conic(&arc));
    Gco_srevolution *cap = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 0.2, &axis, &gen);
    free_string(&axis);
    free_generator(&gen);
    Gco_psurface *ps = nullptr;
    ASSERT_EQ(srev_to_psurface_exact(cap, &ps), 0);
    Gco_srevolution *srev = nullptr;
    EXPECT_EQ(simplify_psurface_to_srev(ps, &srev, 0.05), -1);
    EXPECT_EQ(srev, nullptr);
    // Reached with a surface if the expectation above has failed; then it keeps the failing test
    // from leaking it.
    if (srev) free_srevolution(&srev);
    free_psurface(&ps);
    free_srevolution(&cap);
}

TEST(SurfaceRecognition, TranslatedRowsGiveTabulatedCylindersAndPlanes)
{
    // The u direction has three points of degree 2 and so four knots, the v direction two points
    // of degree 1 and so two. In the point arrays u runs fastest: the first 12 doubles are the
    // first row, the next 12 the second.
    const double uk[4] = {0, 0, 1, 1}, vk[2] = {0, 1}, origin[3] = {0, 0, 0};
    // Rows in v: the second row is the first moved by 5 along z.
    const double bent[24] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 0, 0, 5, 1, 1, 1, 5, 1, 2, 0, 5, 1};
    const double flat[24] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 0, 0, 5, 1, 1, 0, 5, 1, 2, 0, 5, 1};
    for (const double *pts : {bent, flat}) {
        Gco_psurface *ps = create_psurface(802, 2, 1, 3, 2, pts, 0.0, uk, vk, origin);
        ASSERT_NE(ps, nullptr);
        Gco_tcylinder *tc = nullptr;
        ASSERT_EQ(simplify_psurface_to_tcylinder(ps, &tc, 1e-4), 0);
        // The sweep length is the distance between the rows, 5 along z.
        EXPECT_NEAR(tc->high_bound, 5.0, 1e-12);
        Gco_plane *plane = nullptr;
        // The bent row passes through y = 1 in its middle control point and stays a pcurve, so no
        // plane fits. The flat row is collinear and is reduced to a string; swept along z it gives
        // the plane y = 0, whose normal may point either way, hence the absolute value.
        if (pts == bent) {
            EXPECT_EQ(tc->generator->gen_type, GCO_PCURVE);
            EXPECT_EQ(simplify_tcylinder_to_plane(tc, &plane), -1);
        } else {
            EXPECT_EQ(tc->generator->gen_type, GCO_STRING);
            ASSERT_EQ(simplify_tcylinder_to_plane(tc, &plane), 0);
            EXPECT_NEAR(std::fabs(plane->b), 1.0, 1e-12);
            free_plane(&plane);
        }
        free_tcylinder(&tc);
        free_psurface(&ps);
    }
    // A row that is not a translate of the first refuses.
    double skew[24];
    std::copy(bent, bent + 24, skew);
    // Index 16 is the x of the second row's second point, 12 + 4. It was 1, so the shift from the
    // first row becomes (0.5, 0, 5) there, against (0, 0, 5) at the other points.
    skew[16] = 1.5;
    Gco_psurface *ps = create_psurface(802, 2, 1, 3, 2, skew, 0.0, uk, vk, origin);
    Gco_tcylinder *tc = nullptr;
    EXPECT_EQ(simplify_psurface_to_tcylinder(ps, &tc, 1e-4), -1);
    EXPECT_EQ(tc, nullptr);
    free_psurface(&ps);

    // First and last rows start at one point: the sweep across the rows has
    // no direction, and the columns are not tried.
    const double uk1[2] = {0, 1}, vk2[4] = {0, 0, 1, 1};
    // Three rows of two points. The second column is the first moved by 5 along x, so reading the
    // surface by columns would succeed; the refusal expected below shows that this way is not
    // tried.
    const double closed_rows[24] = {0, 0, 0, 1, 5, 0, 0, 1, 0, 1, 1, 1, 5, 1, 1, 1, 0, 0, 0, 1, 5, 0, 0, 1};
    ps = create_psurface(802, 1, 2, 2, 3, closed_rows, 0.0, uk1, vk2, origin);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(simplify_psurface_to_tcylinder(ps, &tc, 1e-4), -1);
    EXPECT_EQ(tc, nullptr);
    if (tc) free_tcylinder(&tc);
    free_psurface(&ps);
}

// ---- report blocks -------------------------------------------------------------------------------------------

std::string lines_starting(const std::string &text, const std::string &prefix)
{
    std::string out;
    // The prefix must end the line or be followed by a blank. Without that, "#AMSG1" would also
    // pick up the lines of "#AMSG10" and "#AMSG12".
    for (const std::string &line : amsg_lines(text))
        if (line.rfind(prefix, 0) == 0 && (line.size() == prefix.size() || line[prefix.size()] == ' ')) out += line + "\n";
    return out;
}

TEST_F(Analysis, SmallEdgesAndSliversAreSummedInBands)
{
    // The unit box against a tolerance above its size: every edge is small
    // and every face a sliver of width 1.
    struct Case {
        // Both tolerances exceed the box size of 1, so the same 12 edges and 6 faces are counted
        // each time. At 1.2 no band line is printed; at 1000 the sizes, exactly 1, are counted in
        // the band from 1 to 10.
        double tol;
        const char *edge_band, *face_band;
    } cases[] = {
        {1.2, "", ""},
        {1000.0, "#AMSG1                     (1.000000 < length < 10.000000)\n",
         "#AMSG1                     (1.000000 < width < 10.000000)\n"},
    };
    for (const Case &c : cases) {
        open_progress("bands.log", false);
        Model_block b;
        Brep_model m = build_box(b);
        analyse_solids(&b.block, c.tol);
        const std::string text = progress_text();
        char t[32];
        // Formatted as the report does, with six decimals, so 1.2 is searched for as "1.200000".
        std::snprintf(t, sizeof t, "%f", c.tol);
        const std::string id = std::to_string(m.solid);
        EXPECT_EQ(lines_starting(text, "#AMSG1"),
                  "#AMSG1\n#AMSG1 ********************************************************************\n"
                  "#AMSG1  Entity size exceptions for solid id " + id + " ...\n#AMSG1\n"
                  "#AMSG1     12 Small edges  (length < tolerance " + t + ")\n" + c.edge_band +
                  "#AMSG1\n#AMSG1      6 Sliver faces (width < tolerance " + t + ")\n" + c.face_band +
                  "#AMSG1\n#AMSG1 **********************************************************************\n#AMSG1\n")
            << text;
        // The block holds one solid, so the totals for the complete part repeat the counts of the
        // solid's own block.
        EXPECT_EQ(lines_starting(text, "#AMSG2"),
                  "#AMSG2\n#AMSG2 *****************************************************************\n"
                  "#AMSG2 Entity size exceptions for complete part  ...\n#AMSG2\n"
                  "#AMSG2    12 Small edges  (length < " + std::string(t) + ")\n#AMSG2\n"
                  "#AMSG2     6 Sliver faces (width < " + t + ")\n"
                  "#AMSG2 *****************************************************************\n#AMSG2\n")
            << text;
        // Besides the sums, each small edge and each sliver face has a line of its own.
        EXPECT_EQ(count_of(text, "#AMSG08 Small edge "), 12);
        EXPECT_EQ(count_of(text, "#AMSG04 Face "), 6);
    }
}

TEST_F(Analysis, CurvedFixturesAreAnalysedAndPolesSplit)
{
    struct Case {
        const char *name;
        // A plain function pointer, so the sphere's lambda can capture nothing; it is there to
        // fill in the extra argument of build_sphere_face.
        Brep_model (*build)(Test_block &);
        bool grows;
    } cases[] = {
        {"cylinder", build_cylinder, false},
        {"cone", build_cone_with_apex, false},
        {"sphere", [](Test_block &b) { return build_sphere_face(b, true); }, true},
        {"torus", build_torus_face, false},
    };
    for (const Case &c : cases) {
        open_progress("curved.log", false);
        Model_block b;
        Brep_model m = c.build(b);
        const int before = b.block.num_ents;
        EXPECT_EQ(analyse_solids(&b.block, 0.001), 0);
        // Splitting at the poles adds entities to the sphere's block, and its count must grow. The
        // others keep theirs, the cone too, whose apex is already a vertex.
        EXPECT_EQ(b.block.num_ents > before, c.grows) << c.name;
        // Entities added during the analysis must still fit the allocated slots.
        EXPECT_LE(b.block.num_ents, b.block.nalloc);
        const std::string text = progress_text();
        const std::string id = std::to_string(m.solid);
        EXPECT_TRUE(contains(text, "#AMSG10 Solid id " + id + " : No entity size exceptions\n")) << c.name << text;
        EXPECT_TRUE(contains(text, "#AMSG12 Solid id " + id + " : No body tolerance (gap) size exceptions\n"));
    }
}

TEST_F(Analysis, GapsOfAShiftedFaceAreReportedPerEdgeAndVertex)
{
    Model_block b;
    Brep_model m = build_box_of_side(b, 10.0);
    // The bottom face's plane lifted by 0.01: its four edges and four
    // vertices lie that far off it.
    Gco_plane *plane = static_cast<Gco_plane *>(b.data()[m.surfaces[0]].entity);
    plane->org[2] = 0.01;
    // Keeps the equation in step with the moved origin: at z = 0.01 the sum c * 0.01 + d has to be
    // 0. Changing org alone would leave the plane with two different positions.
    plane->d = -0.01 * plane->c;
    analyse_solids(&b.block, 0.001);
    const std::string text = progress_text();
    // The reported gap is slightly more than the lift of 0.01. Four lines are expected, one for
    // each edge of the bottom face; the eight other edges do not lie on the moved plane.
    EXPECT_EQ(count_of(text, " edge to surface tol (gap) 0.010200\n"), 4) << text;
    EXPECT_EQ(count_of(text, " is intersecting edge for faces\n"), 4);
    EXPECT_EQ(count_of(text, "#AMSG02 Vertex position "), 4);
    // The expected text is built from the block's own vertices, so it holds for either direction
    // of the edge. It relies on edge 0 being one of the bottom four, since edges without a gap are
    // not listed.
    const int edge = m.edges[0];
    const Gco_edge *e = static_cast<Gco_edge *>(b.data()[edge].entity);
    const double *a = static_cast<Gco_vertex *>(b.data()[e->vertid[0]].entity)->org;
    const double *c = static_cast<Gco_vertex *>(b.data()[e->vertid[1]].entity)->org;
    char ends[160];
    std::snprintf(ends, sizeof ends, "#AMSG02 Edge %d ends at %.3f,%.3f,%.3f : %.3f,%.3f,%.3f\n", edge, a[0], a[1], a[2],
                  c[0], c[1], c[2]);
    EXPECT_TRUE(contains(text, ends)) << text;
    // The summary for the solid counts four edges and four vertices above 0.001; the block
    // "#AMSG22" that follows is the one for the complete part.
    EXPECT_EQ(lines_starting(text, "#AMSG12"),
              "#AMSG12\n#AMSG12 *******************************************************************\n"
              "#AMSG12 Body tolerance (gap) exceptions for solid id " + std::to_string(m.solid) + " ...\n#AMSG12\n"
              "#AMSG12     4 edge gaps > tolerance (0.001000) were found\n#AMSG12\n"
              "#AMSG12     4 vertex gaps > tolerance (0.001000) were found\n#AMSG12\n"
              "#AMSG12 *********************************************************************\n#AMSG12\n");
    EXPECT_TRUE(contains(text, "#AMSG22\n#AMSG22 *******************************************************************\n"
                               "#AMSG22 Body tolerance (gap) exceptions for complete part...\n"));
}

TEST_F(Analysis, PsurfaceFacesBecomeSurfacesOfRevolutionOrPlanes)
{
    translator_options.simplify_diags = 1;
    const double uk[4] = {0, 0, 1, 1}, vk[2] = {0, 1}, origin[3] = {0, 0, 0};
    const double flat[24] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 0, 0, 5, 1, 1, 0, 5, 1, 2, 0, 5, 1};
    struct Case {
        // The value given to simplify_faces. Modes 1 and 3 turn the revolution shape into a
        // surface of revolution, mode 2 turns the flat one into a plane, and mode 3 leaves the
        // flat one as it is. The summary also differs by mode: mode 1 lists cylinders to tori,
        // modes 2 and 3 list tabulated cylinders and planes. A null change marks the case that
        // must stay unconverted.
        int mode;
        bool revolution;
        int type;
        const char *change, *summary;
    } cases[] = {
        {1, true, GCO_SREVOLUTION, "changed to srev\n",
         "SIMP : .... to 1 Srevs, 0 Cylinders, 0 Cones, 0 Spheres and 0 Tori\n"},
        {3, true, GCO_SREVOLUTION, "changed to srev\n", "SIMP : .... to 1 Srevs, 0 Tcyls and 0 Planes\n"},
        {2, false, GCO_PLANE, "changed to surface type plane\n", "SIMP : .... to 0 Srevs, 0 Tcyls and 1 Planes\n"},
        {3, false, GCO_PSURFACE, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        open_progress("psurf.log", false);
        translator_options.simplify_faces = c.mode;
        Model_block b;
        Brep_model m = build_box_of_side(b, 10.0);
        Gco_psurface *ps = c.revolution ? make_revolution_psurface(8, 6)
                                        : create_psurface(802, 2, 1, 3, 2, flat, 0.0, uk, vk, origin);
        const int surface = b.add(GCO_PSURFACE, ps);
        // Face 0 is moved onto the new surface and the other five keep their planes, so one
        // psurface is met and the result is 1 or 0.
        static_cast<Gco_face *>(b.data()[m.faces[0]].entity)->surfid = surface;
        EXPECT_EQ(simplify_solids(b.data(), b.block.num_ents, 0.0001, 1e-5), c.change ? 1 : 0) << c.mode;
        EXPECT_EQ(b.data()[surface].header->entity_type, c.type) << c.mode;
        const std::string text = progress_text();
        if (!c.change) {
            EXPECT_FALSE(contains(text, "SIMP : Psurf")) << text;
            // Leaves before the checks below, as change and summary are null in this case and
            // cannot be made into strings.
            continue;
        }
        EXPECT_TRUE(contains(text, "SIMP : Psurf entity " + std::to_string(surface) + " " + c.change)) << text;
        EXPECT_TRUE(contains(text, "SIMP : 1 Psurfs out of 1 simplified ....\n")) << text;
        EXPECT_TRUE(contains(text, c.summary)) << text;
    }
}

} // namespace
