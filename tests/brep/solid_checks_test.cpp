// The topology check of whole solids on the B-rep fixtures (its report
// lines, counts and result), the loop walkers, and the lengths and ranges
// of edge curves between their vertices.
#include "brep/analysis.h"
#include "brep/face_segments.h"
#include "brep/output_prep.h"
#include "brep/segment_tree.h"
#include "brep/solid_checks.h"

#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The curves built from these axes lie in the plane z = 0, with angle 0 on +x and angles growing
// towards +y. A point at angle t on a circle of radius r is therefore (r cos t, r sin t, 0), which
// the tests use to place vertices by hand.
const double XDIR[3] = {1, 0, 0}, YDIR[3] = {0, 1, 0}, ORIGIN[3] = {0, 0, 0};

// Index 0 of a block is never an entity of the model, as in a read block.
struct Model_block : Test_block {
    // Loop slots hold an edge as its id, a vertex as its negated id and a degenerate slot as 0. A
    // vertex with id 0 would negate to 0 and read as a degenerate slot, so the first index is used
    // up here.
    Model_block() { add_slot(); }
};

// The cast is unchecked: T has to match the entity stored at id. The pointer refers to the block's
// own data, so writing through it is how the tests damage a model.
template <typename T> T *entity_of(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "aa" occurs twice in "aaa". The texts searched for here are long enough that this makes no
// difference.
int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SolidTopology : public Progress_fixture {
protected:
    // The fixture's own set-up runs before the report is opened. Each test then starts with an
    // empty report, on which the exact comparisons and the counts below rely.
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("topology.txt", false);
    }
};

// A valid entity of the wrong type is refused with -1 before any topology is looked at. The
// expected line is built from the id that add returned, so the test does not depend on how the
// block numbers its entities.
TEST_F(SolidTopology, NotASolidGivesOneLine)
{
    Test_block b;
    const int point = b.add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    EXPECT_EQ(check_solid_topology(b.data(), point), -1);
    EXPECT_EQ(progress_text(), "#TMSG0 Error - entity " + std::to_string(point) +
                                   " is not a brep solid or open solid\n");
}

// The whole report is compared with an empty text, so even a harmless extra line for a sound body
// fails the test. The cylinder adds circular edges to the straight ones of the box.
TEST_F(SolidTopology, SoundBodiesWriteNothing)
{
    Model_block box, cylinder;
    const Brep_model m = build_box(box);
    const Brep_model c = build_cylinder(cylinder);
    EXPECT_EQ(check_solid_topology(box.data(), m.solid), 0);
    EXPECT_EQ(check_solid_topology(cylinder.data(), c.solid), 0);
    EXPECT_EQ(progress_text(), "");
}

// The two faces of a sound edge use it in opposite directions, so its usages sum to 0. Turning one
// face round makes them agree, and the sum becomes 2 or -2. The face has four edges and each is
// reported from two faces, which gives the 8 lines.
TEST_F(SolidTopology, FlippedFaceGivesOrientationErrors)
{
    Model_block b;
    const Brep_model m = build_box(b);
    entity_of<Gco_face>(b, m.faces[0])->dirn = -1;
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), -1);
    const std::string text = progress_text();
    EXPECT_EQ(count_of(text, "#TMSG3 Error - solid "), 8);
    // Whether an edge sums to 2 or to -2 depends on which way it runs along the flipped face, so
    // the two counts are added instead of being fixed one by one.
    EXPECT_EQ(count_of(text, "- usage incorrect 2\n") + count_of(text, "- usage incorrect -2\n"), 8);
    // Each of the flipped face's edges is reported from both of its faces.
    for (int s = 0; s < 4; ++s) {
        const int e = entity_of<Gco_face>(b, m.faces[0])->edgeptr[s];
        EXPECT_EQ(count_of(text, " edge id " + std::to_string(e) + " - usage incorrect"), 2) << e;
    }
    EXPECT_NE(text.find("#TMSG0 Topology exceptions for solid id " + std::to_string(m.solid) + " ...\n"),
              std::string::npos);
    EXPECT_NE(text.find("#TMSG0     8 Orientation errors\n"), std::string::npos);
    // The flip changes a direction flag and no id, so the links between faces, edges and vertices
    // still hold and must not be blamed.
    EXPECT_EQ(text.find("Back pointer"), std::string::npos);
}

// Each case damages one link of a fresh box. The result tells how bad it is: -1 when the ids still
// lead to entities of the right type but do not agree, -2 when an id leads to an entity of another
// type.
TEST_F(SolidTopology, BrokenLinksAreClassified)
{
    // A case passes when the report holds each text of present and none of absent. The absent
    // texts make sure that a fault is not also filed under another class.
    struct Case {
        const char *name;
        std::function<void(Test_block &, const Brep_model &)> damage;
        int result;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"face does not name the solid",
         [](Test_block &b, const Brep_model &m) { entity_of<Gco_face>(b, m.faces[2])->solid = 0; },
         -1,
         {"does not link to solid\n", "#TMSG0     1 Back pointer errors\n",
          "#TMSG0 It may be possible to extract and resew the faces\n"},
         {"Entity type"}},
        {"vertex lost its edge",
         [](Test_block &b, const Brep_model &m) { entity_of<Gco_vertex>(b, m.vertices[7])->ncurves = 0; },
         -1,
         {"does not link to edge\n", "Back pointer errors\n", "resew the faces"},
         {}},
        {"edge names a point as vertex",
         [](Test_block &b, const Brep_model &m) {
             // The new point is a real entity with a valid id, so only its type can give it away.
             // That makes this a corrupt body with -2, and the advice to resew the faces must not
             // appear.
             entity_of<Gco_edge>(b, m.edges[0])->vertid[0] = b.add(GCO_POINT, create_point(100, 0.0, 0.0, 0.0));
         },
         -2,
         {") is not a vertex\n", "Entity type errors - corrupt body\n"},
         {"resew the faces"}},
        {"solid lists a surface as face",
         [](Test_block &b, const Brep_model &m) {
             // The surface takes the place of face 1 in the solid's own list, so the report names
             // the solid, the index 1 and the id found there.
             entity_of<Gco_brep>(b, m.solid)->faceid[1] = m.surfaces[0];
         },
         -2,
         {"#TMSG1 Error - solid ", " face 1 (id ", ") is not a face\n"},
         {}},
        {"edge reversed in the data only",
         [](Test_block &b, const Brep_model &m) {
             // Swapping the ids leaves the curve, the faces' direction flags and the vertices'
             // edge lists alone. Back pointers and orientation thus still agree, and the fault
             // shows only where neighbouring edges should share a vertex.
             Gco_edge *e = entity_of<Gco_edge>(b, m.edges[0]);
             std::swap(e->vertid[0], e->vertid[1]);
         },
         -1,
         {"does not link to\n", "#TMSG2                        next edge id "},
         {"Back pointer errors", "Orientation"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the same name again starts an empty report. Without this the "Back pointer
        // errors" line of the first case would still be there when the last case requires its
        // absence.
        open_progress(std::string("case.txt"), false);
        Model_block b;
        const Brep_model m = build_box(b);
        c.damage(b, m);
        EXPECT_EQ(check_solid_topology(b.data(), m.solid), c.result);
        const std::string text = progress_text();
        for (const std::string &p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        for (const std::string &a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
    }
}

// Within one face an edge meets one neighbour at its start and one at its end, and after the swap
// neither joint finds the expected vertex. Two joints on two faces make four messages.
TEST_F(SolidTopology, ReversedEdgeBreaksBothJoints)
{
    Model_block b;
    const Brep_model m = build_box(b);
    Gco_edge *e = entity_of<Gco_edge>(b, m.edges[0]);
    std::swap(e->vertid[0], e->vertid[1]);
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), -1);
    const std::string text = progress_text();
    // Two joints on each of the edge's two faces; the vertex links still hold.
    EXPECT_EQ(count_of(text, "does not link to\n"), 4);
    EXPECT_EQ(count_of(text, "#TMSG0\n"), 2);
}

// The same body is checked under both solid types, since they differ in what they allow: an open
// solid accepts edges with one face, a brep solid does not.
TEST_F(SolidTopology, OpenSolidBoundaryEdges)
{
    Model_block b;
    const Brep_model m = build_box(b);
    // The box without its top: the top's four edges keep one face.
    b.data()[m.solid].header->entity_type = GCO_OPEN_SOLID;
    Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
    Gco_face *top = entity_of<Gco_face>(b, m.faces[1]);
    // The last face moves into the freed place, so that the five remaining ids stay without a gap:
    // faces 0, 5, 2, 3, 4. The count has to drop with it, or face 5 would be listed twice.
    solid->faceid[1] = solid->faceid[5];
    solid->nfaces[0] = 5;
    for (int s = 0; s < 4; ++s) {
        Gco_edge *e = entity_of<Gco_edge>(b, top->edgeptr[s]);
        // The remaining face has to stand in slot 0, with -1 in slot 1. When the top was in slot 0
        // the other face moves down; when it was in slot 1 it is simply overwritten by the next
        // statement.
        if (e->faceid[0] == m.faces[1]) e->faceid[0] = e->faceid[1];
        e->faceid[1] = -1;
        e->nface = 1;
    }
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0);
    EXPECT_EQ(progress_text(), "");
    // A boundary edge naming another face is a linkage fault; a brep solid
    // reports the face count instead.
    Gco_edge *e = entity_of<Gco_edge>(b, top->edgeptr[0]);
    // The right id is kept so that the link can be restored before the check as a brep solid,
    // which should then find the face count as the reason for its messages.
    const int keep = e->faceid[0];
    // The top face still exists in the block but is no longer in the solid's list. The edge
    // therefore names a real face, just not the one whose loop uses it.
    e->faceid[0] = m.faces[1];
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), -1);
    EXPECT_EQ(count_of(progress_text(), " - linkage incorrect\n"), 1);
    EXPECT_EQ(count_of(progress_text(), " does not link to face\n"), 1);
    e->faceid[0] = keep;
    // A new report is needed because the previous one already holds the linkage messages. Each of
    // the four edges round the opening now lies on a single listed face and is reported once, with
    // its count of 1.
    open_progress("brep.txt", false);
    b.data()[m.solid].header->entity_type = GCO_BSOLID;
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), -1);
    EXPECT_EQ(count_of(progress_text(), "- nfaces incorrect 1\n"), 4);
}

// The walkers go round the loop from a given slot, wrapping at the ends and passing over a
// degenerate slot. In {1, 2, 0} the edge after slot 1 is slot 0, because slot 2 is degenerate and
// the walk then wraps; the edge before it is slot 0 as well.
TEST(LoopWalkers, NextAndPreviousSlots)
{
    // Slots hold edges (> 0), vertex loops (< 0) or degenerate slots (0).
    struct Case {
        std::vector<int> slots;
        int slot, next, prev;  // -1 none
    };
    // One degenerate slot is passed over, but two in a row are not: in {1, 0, 0, 4} slot 0 has no
    // next edge, while the way back wraps straight to slot 3. In {5, -7} the vertex loop is no
    // edge, so the next edge of slot 0 is slot 0 itself and there is no previous one.
    const Case cases[] = {
        {{1, 2, 3, 4}, 3, 0, 2},  {{1, 2, 3, 4}, 0, 1, 3},   {{1, 0, 3, 4}, 0, 2, 3},
        {{1, 0, 3, 4}, 2, 3, 0},  {{1, 2, 0}, 1, 0, 0},      {{0, 2, 3}, 2, 1, 1},
        {{5, -7}, 0, 0, -1},      {{1, 0, 0, 4}, 0, -1, 3},  {{1, 2, 3, 0}, 0, 1, 2},
    };
    for (const Case &c : cases) {
        // The face borrows the storage of both vectors, so they must live until the last walker
        // call of this round. The face is zeroed first, so that fields not set here have a known
        // value.
        std::vector<int> ptr = c.slots, dir(c.slots.size(), 1);
        Gco_face face{};
        face.edgeptr = ptr.data();
        face.direction = dir.data();
        const int last = int(ptr.size()) - 1;
        int next = -1, prev = -1;
        EXPECT_EQ(next_loop_edge(&face, c.slot, 0, 0, last, &next), c.next < 0 ? -1 : 0) << c.slot;
        EXPECT_EQ(prev_loop_edge(&face, c.slot, 0, 0, last, &prev), c.prev < 0 ? -1 : 0) << c.slot;
        // The slot is compared only when one is expected; after a return of -1 the output carries
        // no meaning here.
        if (c.next >= 0) {
            EXPECT_EQ(next, c.next) << c.slot;
        }
        if (c.prev >= 0) {
            EXPECT_EQ(prev, c.prev) << c.slot;
        }
    }
}

// Lengths are reset to -1 between calls, a value no length can have. A call that writes nothing
// would otherwise pass on the result of the call before it.
TEST(CurveRangeLength, ConicsAndStrings)
{
    Test_block b;
    const int arc = add_arc_curve(b, ORIGIN, XDIR, YDIR, 10.0, 0.0, 2.0 * M_PI);
    const double quarter[2] = {0.0, M_PI / 2}, reversed[2] = {M_PI / 2, 0.0};
    double length = -1.0;
    // A quarter of a circle of radius 10 is 10 * pi / 2 = 5 pi. The reversed range must give the
    // same positive length, not a negative one or the other three quarters.
    get_conic_range_length(entity_of<Gco_conic>(b, arc), quarter, &length);
    EXPECT_DOUBLE_EQ(length, 5.0 * M_PI);
    length = -1.0;
    get_conic_range_length(entity_of<Gco_conic>(b, arc), reversed, &length);
    EXPECT_DOUBLE_EQ(length, 5.0 * M_PI);

    // An ellipse by sampled chords: a circle drawn as an ellipse agrees.
    const int ellipse = add_ellipse_curve(b, ORIGIN, XDIR, YDIR, 10.0, 10.0, 0.0, 2.0 * M_PI);
    length = -1.0;
    get_conic_range_length(entity_of<Gco_conic>(b, ellipse), reversed, &length);
    // The tolerance is wider than for the arc because a sum of chords is slightly shorter than the
    // curve it follows.
    EXPECT_NEAR(length, 5.0 * M_PI, 1e-6);
    // A range that is far too long or not a number writes no length at all. Both calls run before
    // the one comparison, as neither may touch the -1.
    const double huge[2] = {0.0, 1e300}, nan_range[2] = {0.0, NAN};
    length = -1.0;
    get_conic_range_length(entity_of<Gco_conic>(b, ellipse), huge, &length);
    get_conic_range_length(entity_of<Gco_conic>(b, ellipse), nan_range, &length);
    EXPECT_EQ(length, -1.0);

    // Three legs of length 1 join (0, 0), (1, 0), (1, 1) and (2, 1). The whole number k is the
    // parameter of point k, and the fraction tells how far along the following leg a position
    // lies.
    const int string = add_string_curve(b, {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0});
    struct Case {
        double t0, t1, length;
    };
    // The range 0.5 to 2.5 takes half a leg, a full one and another half: 2.0. The reversed 2.5 to
    // 0.5 gives the straight distance between its two points instead, here (1.5, 1) and (0.5, 0),
    // so the square root of 2 and not 2.0.
    const Case cases[] = {{0.5, 2.5, 2.0}, {1.2, 1.8, 0.6}, {0.0, 3.0, 3.0}, {1.0, 2.0, 1.0},
                          {2.5, 0.5, std::sqrt(1.0 + 1.0)}, {0.25, 1.0, 0.75}};
    for (const Case &c : cases) {
        const double range[2] = {c.t0, c.t1};
        length = -1.0;
        get_string_range_length(entity_of<Gco_string>(b, string), range, &length);
        EXPECT_NEAR(length, c.length, 1e-12) << c.t0 << " " << c.t1;
    }
}

// The length over a range is tied to the length of the whole curve in three ways: by the full
// range, by the same range run backwards and by two parts that add up.
TEST(CurveRangeLength, Pcurves)
{
    Test_block b;
    // A cubic with distinct knots 0, 1, 2, 3 bending in the plane.
    const int id = add_pcurve_curve(b, 3, {0, 0, 0, 1, 2, 0, 2, -1, 0, 3, 1, 0, 4, 3, 0, 5, 0, 0},
                                    {0, 0, 0, 1, 2, 3, 3, 3});
    Gco_pcurve *p = entity_of<Gco_pcurve>(b, id);
    double whole = 0.0, ranged = -1.0;
    ASSERT_EQ(get_pcurve_length(p, &whole), 0);
    double full[2] = {0.0, 3.0};
    ASSERT_EQ(get_pcurve_range_length(p, full, &ranged), 0);
    EXPECT_DOUBLE_EQ(ranged, whole);

    double forward[2] = {1.0, 2.0}, backward[2] = {2.0, 1.0}, a = 0.0, c = 0.0;
    ASSERT_EQ(get_pcurve_range_length(p, forward, &a), 0);
    ASSERT_EQ(get_pcurve_range_length(p, backward, &c), 0);
    EXPECT_DOUBLE_EQ(a, c);
    // The caller's range must come back as it was given, even though the length of a backward
    // range equals that of the forward one.
    EXPECT_EQ(backward[0], 2.0);
    // Parts add up to the whole (within the estimate's accuracy).
    double left[2] = {0.0, 1.5}, right[2] = {1.5, 3.0}, l = 0.0, r = 0.0;
    ASSERT_EQ(get_pcurve_range_length(p, left, &l), 0);
    ASSERT_EQ(get_pcurve_range_length(p, right, &r), 0);
    EXPECT_NEAR(l + r, whole, 1e-3 * whole);

    // Unlike the conic lengths above, this function tells the failure by its result, so each call
    // is checked for -1 on its own.
    double bad[2] = {0.0, 1e300}, nan_range[2] = {NAN, 1.0};
    EXPECT_EQ(get_pcurve_range_length(p, bad, &l), -1);
    EXPECT_EQ(get_pcurve_range_length(p, nan_range, &l), -1);
}

// The parameter range of an edge comes from its vertices on the curve, and the angles found there
// may have to be moved by a full turn. The cases cover a closed edge, two arcs across angle 0 and
// a string.
TEST(EdgeCurveLength, ClosedCircleEdgeAndOpenEdges)
{
    Test_block b;
    const double on_circle[3] = {10, 0, 0};
    const int v = add_vertex(b, on_circle);
    const int circle = add_arc_curve(b, ORIGIN, XDIR, YDIR, 10.0, 0.0, 2.0 * M_PI);
    // Both ends are the same vertex at angle 0. The difference of the two angles would be 0, so
    // the range has to become a full turn; the length is then 2 pi * 10.
    const int closed = add_edge(b, circle, v, v);
    double range[2], length = 0.0;
    ASSERT_EQ(get_edge_param_range(b.data(), closed, range), 0);
    EXPECT_NEAR(range[1] - range[0], 2.0 * M_PI, 1e-9);
    ASSERT_EQ(get_edge_curve_length(b.data(), closed, &length), 0);
    EXPECT_NEAR(length, 20.0 * M_PI, 1e-9);

    // An arc edge across the angle origin is unwrapped to an increasing range.
    const double p0[3] = {10 * std::cos(5.6), 10 * std::sin(5.6), 0}, p1[3] = {10 * std::cos(0.5), 10 * std::sin(0.5), 0};
    const int arc = add_arc_curve(b, ORIGIN, XDIR, YDIR, 10.0, 5.5, 6.9);
    // The second vertex is found at angle 0.5, which lies below the 5.6 of the first. Adding 2 pi
    // moves it to 6.783, within the arc's end of 6.9, so the range spans 1.183.
    const int across = add_edge(b, arc, add_vertex(b, p0), add_vertex(b, p1));
    ASSERT_EQ(get_edge_param_range(b.data(), across, range), 0);
    EXPECT_LT(range[0], range[1]);
    EXPECT_NEAR(range[1] - range[0], 0.5 + 2.0 * M_PI - 5.6, 1e-9);
    // A vertex past the angle origin projects into the arc's own range.
    const double q0[3] = {10 * std::cos(5.9), 10 * std::sin(5.9), 0}, q1[3] = {10 * std::cos(0.3), 10 * std::sin(0.3), 0};
    // The second vertex at 0.3 becomes 6.583, a little beyond this arc's end of 6.5. The parameter
    // follows the vertex and is not cut back to the end of the arc.
    const int short_arc = add_arc_curve(b, ORIGIN, XDIR, YDIR, 10.0, 5.5, 6.5);
    const int inside = add_edge(b, short_arc, add_vertex(b, q0), add_vertex(b, q1));
    ASSERT_EQ(get_edge_param_range(b.data(), inside, range), 0);
    EXPECT_NEAR(range[0], 5.9, 1e-9);
    EXPECT_NEAR(range[1], 0.3 + 2.0 * M_PI, 1e-9);

    const double s0[3] = {0, 0, 0}, s1[3] = {2, 1, 0};
    const int string = add_string_curve(b, {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0});
    const int open = add_edge(b, string, add_vertex(b, s0), add_vertex(b, s1));
    ASSERT_EQ(get_edge_curve_length(b.data(), open, &length), 0);
    EXPECT_NEAR(length, 3.0, 1e-9);
    // A vertex id is refused with -1: the function needs an edge, not just some entity of the
    // block.
    EXPECT_EQ(get_edge_curve_length(b.data(), v, &length), -1);
}

class CurvePoints : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("points.txt", false);
    }
};

// The number of points asked for is an upper bound. Points that would fall closer together than
// the spacing are thinned out, and a long curve still gets a limited number of lines.
TEST_F(CurvePoints, SpacingThinsThePoints)
{
    Test_block b;
    const int line = add_string_curve(b, {0, 0, 0, 0.003125, 0, 0});
    const double range[2] = {0.0, 1.0};
    // The line is 0.003125 long, which holds the spacing of 0.001 three times, so three points are
    // printed instead of five. They lie a third of the length apart, at 0, 0.00104 and 0.00208,
    // and the end of the range is not printed.
    print_curve_points(b.data(), line, range, 5, 0.001, "P ");
    EXPECT_EQ(progress_text(), "P 0.0000, 0.0000, 0.0000\nP 0.0010, 0.0000, 0.0000\nP 0.0021, 0.0000, 0.0000\n");

    open_progress("short.txt", false);
    const int tiny = add_string_curve(b, {1, 2, 3, 1.0005, 2, 3});
    // A line of 0.0005 is shorter than one spacing. One point is still written, the start, so that
    // the curve is not missing from the report.
    print_curve_points(b.data(), tiny, range, 5, 0.001, "");
    EXPECT_EQ(progress_text(), "1.0000, 2.0000, 3.0000\n");

    open_progress("wide.txt", false);
    const int wide = add_string_curve(b, {0, 0, 0, 40, 0, 0});
    // The spacing would allow all 50 points on a length of 40, yet 20 lines come out, which is the
    // limit for one curve.
    print_curve_points(b.data(), wide, range, 50, 0.001, "");
    EXPECT_EQ(count_of(progress_text(), "\n"), 20);
}

// The circle lies on both surfaces, so the distances must vanish. The test also fixes which
// outputs belong to the second surface, since these are left alone when there is none.
TEST(EdgeTolerance, CircleBetweenCylinderAndCap)
{
    Model_block b;
    const Brep_model m = build_cylinder(b);
    const int circle = entity_of<Gco_edge>(b, m.edges[1])->curvid;
    // A range whose end lies below its start stands for the whole curve. The calls below pass it
    // instead of working out the real parameters.
    const double whole[2] = {0.0, -1.0};
    int smooth = -1, iso1 = -1, iso2 = -1;
    double value1 = -1, value2 = -1, tol = -1, d1 = -1, d2 = -1;
    ASSERT_EQ(sample_edge_tolerance(b.data(), circle, m.surfaces[0], m.surfaces[1], whole, &smooth, &iso1, &iso2,
                                    &value1, &value2, &tol, &d1, &d2),
              0);
    EXPECT_EQ(smooth, 2);
    EXPECT_EQ(iso1, 5);
    EXPECT_EQ(iso2, 0);
    EXPECT_LT(tol, 1e-9);
    EXPECT_LT(d1, 1e-9);
    EXPECT_LT(d2, 1e-9);
    // The value is the constant parameter of the circle on the cylinder.
    double at[2] = {value1, 1.0}, p[3];
    ASSERT_EQ(eval_surface_points(b.data(), m.surfaces[0], 1, at, p), 0);
    EXPECT_NEAR(p[2], 0.0, 1e-9);

    // The same edge given one face: the second outputs stay as they were.
    iso2 = 77;
    value2 = 7.5;
    ASSERT_EQ(sample_edge_tolerance(b.data(), circle, m.surfaces[0], -1, whole, &smooth, &iso1, &iso2, &value1,
                                    &value2, &tol, &d1, &d2),
              0);
    EXPECT_EQ(smooth, 5);
    EXPECT_EQ(d2, 0.0);
    EXPECT_EQ(tol, d1);
    EXPECT_EQ(iso2, 77);
    EXPECT_EQ(value2, 7.5);
}

// A result of 0 covers two outcomes that the caller cannot tell apart by the tolerance: a curve
// that lies on the surface and one too far away to belong to it. A curve that cannot be sampled is
// told by -1 instead.
TEST(EdgeTolerance, GapsAndFailures)
{
    Model_block b;
    // A line 0.05 above the plane z = 0: the gap is measured, one of 0.1 is
    // beyond the limit and reported as 0.
    const double org[3] = {0, 0, 0};
    const int plane = add_plane_surface(b, org, XDIR, YDIR);
    const int near_line = add_string_curve(b, {0, 0, 0.05, 1, 0, 0.05});
    const int far_line = add_string_curve(b, {0, 0, 0.1, 1, 0, 0.1});
    const double whole[2] = {0.0, -1.0};
    int smooth = -1, iso1 = -1, iso2 = -1;
    double value1 = -1, value2 = -1, tol = -1, d1 = -1, d2 = -1;
    ASSERT_EQ(sample_edge_tolerance(b.data(), near_line, plane, -1, whole, &smooth, &iso1, &iso2, &value1, &value2,
                                    &tol, &d1, &d2),
              0);
    EXPECT_NEAR(tol, 0.05, 1e-12);
    EXPECT_EQ(iso1, 0);
    // Every leg of a string is sampled, not only its first.
    const int bent = add_string_curve(b, {0, 0, 0, 1, 0, 0, 2, 0, 0.03, 3, 0, 0.03});
    ASSERT_EQ(sample_edge_tolerance(b.data(), bent, plane, -1, whole, &smooth, &iso1, &iso2, &value1, &value2,
                                    &tol, &d1, &d2),
              0);
    EXPECT_NEAR(tol, 0.03, 1e-6);
    ASSERT_EQ(sample_edge_tolerance(b.data(), far_line, plane, -1, whole, &smooth, &iso1, &iso2, &value1, &value2,
                                    &tol, &d1, &d2),
              0);
    EXPECT_EQ(tol, 0.0);
    EXPECT_EQ(d1, 0.0);

    // A curve that cannot be sampled leaves every output alone.
    const int point = b.add(GCO_POINT, create_point(100, 0.0, 0.0, 0.0));
    // The 3.0 stands for a tolerance the caller already had. It must survive the failed call, in
    // contrast to the far line above, which succeeds and writes 0.
    tol = 3.0;
    EXPECT_EQ(sample_edge_tolerance(b.data(), point, plane, -1, whole, &smooth, &iso1, &iso2, &value1, &value2,
                                    &tol, &d1, &d2),
              -1);
    EXPECT_EQ(tol, 3.0);
    // Both knots are 0, so the curve has no parameter length to spread samples over and the call
    // fails.
    const int flat = add_pcurve_curve(b, 1, {0, 0, 0, 1, 0, 0}, {0, 0});
    EXPECT_EQ(sample_edge_tolerance(b.data(), flat, plane, -1, whole, &smooth, &iso1, &iso2, &value1, &value2, &tol,
                                    &d1, &d2),
              -1);
}

TEST(EdgeTolerance, FallbackNormalTakesTheFirstNeighbourWithACrossProduct)
{
    // The surface is a point, so no normal comes from it: the normal is
    // that of the first later sample whose derivatives give one. Short
    // derivatives at a right angle give one; long ones whose angle has a
    // sine below 1e-8 do not, however long their cross product.
    Test_block b;
    const int point = b.add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    struct Case {
        double su[3], sv[3], normal[3];
    };
    // The first pair has a cross product of 1e-10 but a sine of 1 and is taken. The second has
    // 5e-3, divided by the lengths 1e3 and 1e3 a sine of 5e-9, and is passed over. Comparing the
    // bare cross product with 1e-8 would decide both the other way.
    const Case cases[] = {
        {{1e-5, 0, 0}, {0, 1e-5, 0}, {0, 0, 1}},
        {{1e3, 0, 0}, {1e3, 5e-6, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        // Nine numbers per sample: the position, then the derivatives in u and in v. Sample 0 has
        // zero derivatives, sample 1 gets those of the case, and sample 2 has (0, 1, 0) and (0, 0,
        // 1), whose cross product (1, 0, 0) shows that the search went on to it.
        double surf[27] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(c.su, c.su + 3, surf + 12);
        std::copy(c.sv, c.sv + 3, surf + 15);
        const double uv[6] = {0, 0, 0.5, 0, 1, 0};
        // The 9s are no unit vector, so an output that was never written cannot pass for a normal.
        double normal[3] = {9, 9, 9};
        ASSERT_EQ(fallback_sample_normal(b.data(), point, 3, 0, surf, uv, 1e-8, normal), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(normal[k], c.normal[k], 1e-12) << c.su[0];
    }
}

// Samples that keep one parameter nearly constant are matched first to the sides of the domain and
// otherwise to a line inside it. The rest of the test covers how samples are made continuous
// across a seam.
TEST(EdgeTolerance, IsoLineMatching)
{
    // The order is lowest u, lowest v, highest u, highest v: u runs from 0 to 10 and v from 0 to
    // 5.
    const double domain[4] = {0, 0, 10, 5};
    struct Case {
        std::vector<double> uv;
        int flags[6];
        double value;
    };
    // On a side the value is the side itself: 0, 0.0005, 0 gives 0.0 and not the mean. Two samples
    // in a corner match both sides that meet there. Inside, 4, 4.001, 4 gives the mean 4.000333,
    // while 4, 4.0015, 4.0015 gives the first sample's 4.0. The diagonal sets no flag, and its
    // value is not looked at.
    const Case cases[] = {
        {{0, 1, 0.0005, 2, 0, 3}, {1, 0, 0, 0, 0, 0}, 0.0},
        {{3, 5, 4, 5}, {0, 0, 0, 1, 0, 0}, 5.0},
        {{0, 0, 0, 0.0001}, {1, 0, 1, 0, 0, 0}, 0.0},
        {{4, 1, 4.001, 2, 4, 3}, {0, 0, 0, 0, 1, 0}, 4.000333333333333},
        {{4, 1, 4.0015, 2, 4.0015, 3}, {0, 0, 0, 0, 1, 0}, 4.0},
        {{1, 2.5, 3, 2.5}, {0, 0, 0, 0, 0, 1}, 2.5},
        {{1, 1, 2, 2}, {0, 0, 0, 0, 0, 0}, -1},
    };
    for (const Case &c : cases) {
        int f[6];
        double value = -1;
        match_uv_iso_line(c.uv.data(), int(c.uv.size() / 2), domain, 0.001, 0.001, &f[0], &f[1], &f[2], &f[3], &f[4],
                          &f[5], &value);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(f[k], c.flags[k]) << c.uv[0] << " flag " << k;
        if (c.value >= 0) {
            EXPECT_NEAR(value, c.value, 1e-12) << c.uv[0];
        }
    }
    // Periodic samples follow the previous one across the seam; angles only
    // jump when they differ by more than 6.2.
    const double unit_period[4] = {0, 0, 1, 1};
    // The v values are 0.95, 0.02 and 0.97 with a period of 1. The second is moved to 1.02, next
    // to the first; the third is already within 0.05 of that and stays.
    double uv[6] = {0, 0.95, 0, 0.02, 0, 0.97};
    unwrap_periodic_samples(uv, 3, 2, unit_period);
    EXPECT_DOUBLE_EQ(uv[3], 1.02);
    EXPECT_DOUBLE_EQ(uv[5], 0.97);
    // From 6.25 down to 0.01 is a drop of 6.24, above the limit, so a full turn is added and gives
    // 6.293. The next angle 0.1 lies 6.193 below that, just under the limit, and keeps its value.
    double angles[6] = {6.25, 0, 0.01, 0, 0.1, 0};
    unwrap_angle_samples(angles, 3, 1);
    EXPECT_DOUBLE_EQ(angles[2], 0.01 + 2 * M_PI);
    EXPECT_DOUBLE_EQ(angles[4], 0.1);
}

// Two line edges of one face meeting near the origin: a along x ending at
// the vertex, b along y starting there; the vertex lies at p.
struct Corner {
    Model_block b;
    int vertex, a, b_edge;
    // The ends a_end and b_start set how far each curve runs past the origin, where the two lines
    // cross. With 0.2 and -0.2 both overrun it, so there is a real crossing to find and both
    // curves have to be cut back.
    Corner(const double *p, double a_end, double b_start)
    {
        const double far_a[3] = {-1, 0, 0}, far_b[3] = {0, 1, 0};
        vertex = add_vertex(b, p);
        const int va = add_vertex(b, far_a), vb = add_vertex(b, far_b);
        a = add_edge(b, add_string_curve(b, {-1, 0, 0, a_end, 0, 0}), va, vertex);
        b_edge = add_edge(b, add_string_curve(b, {0, b_start, 0, 0, 1, 0}), vertex, vb);
        for (int e : {a, b_edge}) {
            Gco_edge *edge = entity_of<Gco_edge>(b, e);
            edge->nface = 1;
            edge->faceid[0] = 1000;  // a face id both edges share; not followed
        }
        // The vertex starts with a known tolerance, so the tests can tell whether the position
        // step kept or raised it.
        add_entity_attribute(b.data(), vertex, 5002, ATTR_UNKNOWN, "VERTEX_TOL", 'd', 1, 1e-6);
    }
    // The end points come as six numbers, the start followed by the end. Edge a arrives at the
    // vertex and edge b leaves it, hence the second half of one and the first half of the other. A
    // failed assertion here leaves this method only, not the test that called it.
    void ends(double *end_a, double *start_b)
    {
        double pa[6], pb[6];
        ASSERT_EQ(get_curve_end_points(b.data(), entity_of<Gco_edge>(b, a)->curvid, pa), 0);
        ASSERT_EQ(get_curve_end_points(b.data(), entity_of<Gco_edge>(b, b_edge)->curvid, pb), 0);
        std::copy(pa + 3, pa + 6, end_a);
        std::copy(pb, pb + 3, start_b);
    }
    // EXPECT is used because the fatal assertions need a function returning void. A missing
    // attribute then fails the test, and the -1 is handed back.
    double vertex_tol()
    {
        int position = -1, n = 1;
        double value = -1;
        EXPECT_EQ(find_attribute(b.data(), vertex, 5002, &position), 0);
        EXPECT_EQ(get_double_attribute_values(b.data(), vertex, position, &n, &value), 0);
        return value;
    }
};

// The vertex is 0.0005 from the crossing, within the 0.001 allowed, so its position must stay bit
// for bit. The curves come to it instead: a is cut at its nearest point x = 0, and b starts at y =
// 0.0005.
TEST(VertexPosition, CloseVertexStaysAndCurvesEndAtIt)
{
    const double p[3] = {0.0, 0.0005, 0.0};
    Corner c(p, 0.2, -0.2);
    EXPECT_EQ(improve_vertex_position(c.b.data(), c.vertex, 0.001), 0);
    const double *org = entity_of<Gco_vertex>(c.b, c.vertex)->org;
    EXPECT_EQ(org[0], p[0]);
    EXPECT_EQ(org[1], p[1]);
    double end_a[3], start_b[3];
    c.ends(end_a, start_b);
    EXPECT_NEAR(end_a[0], 0.0, 1e-9);
    EXPECT_NEAR(start_b[1], 0.0005, 1e-9);
    EXPECT_EQ(c.vertex_tol(), 1e-6);
}

// The vertex is 0.005 from the crossing (0.003 and 0.004 at a right angle), more than 0.001, so
// now it moves and the curves are cut at the new position. Its tolerance must not grow by the
// move.
TEST(VertexPosition, FarVertexMovesToTheCrossing)
{
    const double p[3] = {0.003, 0.004, 0.0};
    Corner c(p, 0.2, -0.2);
    EXPECT_EQ(improve_vertex_position(c.b.data(), c.vertex, 0.001), 0);
    const double *org = entity_of<Gco_vertex>(c.b, c.vertex)->org;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(org[k], 0.0, 1e-7) << k;
    double end_a[3], start_b[3];
    c.ends(end_a, start_b);
    EXPECT_NEAR(end_a[0], 0.0, 1e-7);
    EXPECT_NEAR(start_b[1], 0.0, 1e-7);
    EXPECT_LT(c.vertex_tol(), 1e-6 + 1e-12);

    // Not a vertex, or a vertex of a single edge far off its curve.
    EXPECT_EQ(improve_vertex_position(c.b.data(), c.a, 0.001), -1);
    Model_block b;
    // This vertex is 0.01 off its only curve, and one curve has no crossing to move to. That
    // counts as success with nothing changed, unlike the wrong entity type above.
    const double q[3] = {0.5, 0.01, 0}, o[3] = {0, 0, 0};
    const int v = add_vertex(b, q);
    add_edge(b, add_string_curve(b, {0, 0, 0, 1, 0, 0}), add_vertex(b, o), v);
    EXPECT_EQ(improve_vertex_position(b.data(), v, 0.001), 0);
    EXPECT_EQ(entity_of<Gco_vertex>(b, v)->org[1], 0.01);
}

class DegenerateTopology : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("degenerate.txt", false);
    }
};

// A vertex near the apex of a cone is put exactly onto it when it lies within the tolerance. The
// surface is the reference here: the vertex moves, the cone does not.
TEST_F(DegenerateTopology, ApexVertexMovesOntoTheApex)
{
    Model_block b;
    const Brep_model m = build_cone_with_apex(b);
    Gco_vertex *apex = entity_of<Gco_vertex>(b, m.vertices[1]);
    // The coordinates are copied before the vertex is shifted, since the pointer shows the current
    // state and not the right one.
    const double exact[3] = {apex->org[0], apex->org[1], apex->org[2]};
    apex->org[0] += 0.004;
    // The structure is copied as a whole and compared byte by byte afterwards, so a change in any
    // of its fields shows, not only one of the apex.
    const Gco_cone before = *entity_of<Gco_cone>(b, m.surfaces[0]);
    EXPECT_EQ(check_degenerate_surface_topology(b.data(), m.solid, 0.01), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(apex->org[k], exact[k], 1e-12) << k;
    const Gco_cone &after = *entity_of<Gco_cone>(b, m.surfaces[0]);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(progress_text(), "");
    // A vertex farther than the tolerance stays where it is.
    apex->org[0] += 0.02;
    EXPECT_EQ(check_degenerate_surface_topology(b.data(), m.solid, 0.01), 0);
    EXPECT_NEAR(apex->org[0], exact[0] + 0.02, 1e-12);
}

// Three edges meet in a corner of the box. With the count lowered to 2 the edges use the vertex
// more often than it admits, and the check ends with -1 and a line giving its id and position.
TEST_F(DegenerateTopology, VertexUsedTooOftenStopsTheCheck)
{
    Model_block b;
    const Brep_model m = build_box(b);
    entity_of<Gco_vertex>(b, m.vertices[0])->ncurves = 2;
    // The third entry is cleared too, so that the vertex's list agrees with its lowered count and
    // the mismatch is with the edges.
    entity_of<Gco_vertex>(b, m.vertices[0])->edgelist[2] = 0;
    EXPECT_EQ(check_degenerate_surface_topology(b.data(), m.solid, 0.01), -1);
    EXPECT_NE(progress_text().find("Error in vertex gco_id " + std::to_string(m.vertices[0]) +
                                   " x,y,z 0, 0, 0 topology check for degenerate surfaces\n"),
              std::string::npos);
}

// The edge is three times as long as the tolerance. Besides the refusal, the entity type and the
// curve's last x (number 3 of the points) show that nothing was half deleted before the length was
// looked at.
TEST(ShortEdges, LongEdgeIsNotDeleted)
{
    Model_block b;
    const double p0[3] = {0, 0, 0}, p1[3] = {0.03, 0, 0};
    const int edge = add_edge(b, add_string_curve(b, {0, 0, 0, 0.03, 0, 0}), add_vertex(b, p0), add_vertex(b, p1));
    EXPECT_EQ(delete_short_edge(b.data(), edge, 0.01), -1);
    EXPECT_EQ(b.data()[edge].header->entity_type, GCO_EDGE);
    EXPECT_EQ(entity_of<Gco_string>(b, entity_of<Gco_edge>(b, edge)->curvid)->sections[0].points[3], 0.03);
}

// Ends of curves are moved by kind: the ellipse accepts just the end it already has, the arc is
// adjusted and the string has its point replaced. The last argument picks the end, 0 for the start
// and 1 for the end; 2 is refused.
TEST(ShortEdges, CurveEndPointsAndSolidExtent)
{
    Model_block b;
    const int ellipse = add_ellipse_curve(b, ORIGIN, XDIR, YDIR, 2.0, 1.0, 0.0, M_PI);
    const double moved[3] = {2.0, 0.001, 0.0}, on[3] = {2.0, 0.0, 0.0};
    EXPECT_EQ(set_curve_end_point(b.data(), ellipse, moved, 0), -1);
    EXPECT_EQ(set_curve_end_point(b.data(), ellipse, on, 0), 0);
    const int arc = add_arc_curve(b, ORIGIN, XDIR, YDIR, 1.0, 0.0, M_PI / 2);
    const double end[3] = {0.0, 1.001, 0.0};
    ASSERT_EQ(set_curve_end_point(b.data(), arc, end, 1), 0);
    double ends[6];
    ASSERT_EQ(get_curve_end_points(b.data(), arc, ends), 0);
    // The arc must now end at the new point while its start stays at x = 1, though (0, 1.001) is
    // not on the old circle of radius 1.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ends[3 + k], end[k], 1e-9);
    EXPECT_NEAR(ends[0], 1.0, 1e-9);
    const int string = add_string_curve(b, {0, 0, 0, 1, 0, 0, 2, 0, 0});
    EXPECT_EQ(set_curve_end_point(b.data(), string, end, 1), 0);
    // Number 7 is the y of the third point. The last point is replaced, and the string keeps its
    // middle point.
    EXPECT_EQ(entity_of<Gco_string>(b, string)->sections[0].points[7], 1.001);
    EXPECT_EQ(set_curve_end_point(b.data(), string, end, 2), -1);

    const Brep_model m = build_box(b);
    // The solid itself has the highest index of its body, so an array of m.solid + 1 marks has
    // room for each entity of it. A face is no solid and gives -1.
    EXPECT_EQ(last_solid_entity_index(b.data(), m.solid), m.solid);
    EXPECT_EQ(last_solid_entity_index(b.data(), m.faces[0]), -1);
    std::vector<int> marks(m.solid + 1);
    int nedges = 0, nvertices = 0;
    mark_shell_topology(b.data(), m.solid + 1, m.faces.data(), 2, marks.data(), &nedges, &nvertices);
    // The two faces given are opposite sides of the box and share nothing, so the counts are 4 +
    // 4. Two neighbouring faces would share an edge and give fewer.
    EXPECT_EQ(nedges, 8);
    EXPECT_EQ(nvertices, 8);
    EXPECT_EQ(marks[m.surfaces[0]], -10);
}

// A planar face of line edges through the corners (z = 0), one loop.
struct Polygon_face {
    Model_block b;
    int face;
    std::vector<int> edges;
    // Edge k runs from corner k to corner k + 1, the last one back to corner 0, and takes loop
    // slot k. The tests use this to find an edge by its slot. Each corner becomes a vertex of its
    // own, even if two corners coincide.
    explicit Polygon_face(const std::vector<std::array<double, 2>> &corners)
    {
        std::vector<int> vertices;
        for (const auto &c : corners) {
            const double p[3] = {c[0], c[1], 0.0};
            vertices.push_back(add_vertex(b, p));
        }
        std::vector<Slot> loop;
        const size_t n = corners.size();
        for (size_t k = 0; k < n; ++k) {
            const auto &a = corners[k], &c = corners[(k + 1) % n];
            edges.push_back(add_edge(b, add_string_curve(b, {a[0], a[1], 0, c[0], c[1], 0}), vertices[k],
                                     vertices[(k + 1) % n]));
            loop.push_back({edges.back(), 1});
        }
        const double org[3] = {0, 0, 0};
        face = add_face(b, add_plane_surface(b, org, XDIR, YDIR), {loop});
    }
};

// A width of exactly 2 * tol is the answer for "not thin" and not a measurement. The cone shows
// that a measured width may well be larger, so the tests compare with 2 * tol exactly.
TEST(FaceShape, SliverWidths)
{
    const double tol = 0.01;
    double width = -1;
    {
        Model_block b;
        const Brep_model m = build_cone_with_apex(b);
        ASSERT_EQ(get_face_sliver_width(b.data(), m.faces[0], -1, tol, &width), 0);
        EXPECT_NEAR(width, 20.0, 1e-6);
    }
    {
        Model_block b;
        const Brep_model m = build_box(b);
        ASSERT_EQ(get_face_sliver_width(b.data(), m.faces[0], -1, tol, &width), 0);
        EXPECT_EQ(width, 2 * tol);
    }
    // A thin triangle given its sharp corner at the origin: its far side is
    // 0.004 across. (Searched, its corners of nearly a right angle open
    // wide within their walk, so it is no sliver.)
    Polygon_face thin({{0, 0}, {1, -0.002}, {1, 0.002}});
    // The fourth argument names the corner from which the two sides are followed; -1 lets the
    // function search for a sharp one. The width is taken at points along the sides, so it may
    // come out a little below the 0.004 of the far side.
    ASSERT_EQ(get_face_sliver_width(thin.b.data(), thin.face, 0, tol, &width), 0);
    EXPECT_GT(width, 0.003);
    EXPECT_LE(width, 0.004 + 1e-12);
    ASSERT_EQ(get_face_sliver_width(thin.b.data(), thin.face, -1, tol, &width), 0);
    EXPECT_EQ(width, 2 * tol);
    // The same shape wide open is no sliver.
    Polygon_face wide({{0, 0}, {1, 0}, {1, 0.5}});
    ASSERT_EQ(get_face_sliver_width(wide.b.data(), wide.face, -1, tol, &width), 0);
    EXPECT_EQ(width, 2 * tol);
}

TEST(FaceShape, FaceOfOneEdgelessSlotIsNoSliver)
{
    // The face's only loop is a vertex loop or a degenerate slot: there is
    // no other side to measure, so the width says "not thin".
    const double tol = 0.01;
    Model_block b;
    const int plane = add_plane_surface(b, ORIGIN, XDIR, YDIR);
    const int vertex = add_vertex(b, ORIGIN);
    // The vertex loop is stored as a negated id. As index 0 is used up in this block, -vertex
    // cannot be 0, and the two rounds really test different slots.
    for (int slot : {-vertex, 0}) {
        const int face = add_face(b, plane, {{Slot{slot, 1}}});
        double width = -1;
        EXPECT_EQ(get_face_sliver_width(b.data(), face, -1, tol, &width), 0) << slot;
        EXPECT_EQ(width, 2 * tol) << slot;
    }
}

TEST(FaceShape, FailedWalkLeavesTheSliverWidthAtZero)
{
    // A thin quad given its sharp corner at the origin: its first side is
    // measured, then the next side's curve cannot be sampled.
    Polygon_face quad({{0, 0}, {1, -0.002}, {2, 0}, {1, 0.002}});
    // The id now leads to a vertex instead of a curve, so the sampling of this side fails after
    // the walk has begun.
    entity_of<Gco_edge>(quad.b, quad.edges[1])->curvid = entity_of<Gco_edge>(quad.b, quad.edges[1])->vertid[0];
    double width = -1;
    EXPECT_EQ(get_face_sliver_width(quad.b.data(), quad.face, 0, 0.01, &width), -1);
    // The width is 0 rather than the -1 set before, and 0 would read as the thinnest face there
    // is. Callers have to look at the result before they use the width.
    EXPECT_EQ(width, 0.0);
}

TEST(FaceShape, SpikeWidths)
{
    const double tol = 0.01;
    // A square with a thin spike: the two spike edges run 0.004 apart at the
    // tip end.
    Polygon_face spike({{0, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0.5, 3}, {0.504, 1}, {0, 1}});
    double width = -1;
    // Slot 3 runs up the spike; its neighbour at the tip is slot 4.
    ASSERT_EQ(get_edge_edge_width(spike.b.data(), spike.face, 3, tol, &width), 0);
    EXPECT_GT(width, 0.0);
    EXPECT_LT(width, 0.004 + 1e-12);
    // Edge 0 is a side of the square and has no narrow neighbour, so it gets the value for "not
    // thin". Slot -1 is no edge; it gives 0 and still counts as success.
    ASSERT_EQ(get_edge_edge_width(spike.b.data(), spike.face, 0, tol, &width), 0);
    EXPECT_EQ(width, 2 * tol);
    ASSERT_EQ(get_edge_edge_width(spike.b.data(), spike.face, -1, tol, &width), 0);
    EXPECT_EQ(width, 0.0);
    int adjacent = -1;
    // The vertex decides which neighbour is meant: at its end, edge 3 meets edge 4. Below, edge 0
    // is asked at its start, and the answer wraps round the loop to the last edge, 6.
    ASSERT_EQ(get_adjacent_loop_edge(spike.b.data(), spike.face, spike.edges[3],
                                     entity_of<Gco_edge>(spike.b, spike.edges[3])->vertid[1], &adjacent),
              0);
    EXPECT_EQ(adjacent, spike.edges[4]);
    ASSERT_EQ(get_adjacent_loop_edge(spike.b.data(), spike.face, spike.edges[0],
                                     entity_of<Gco_edge>(spike.b, spike.edges[0])->vertid[0], &adjacent),
              0);
    EXPECT_EQ(adjacent, spike.edges[6]);
}

// The corner of a slot is the one where its edge starts. The flag says whether the two sides move
// farther apart than the tolerance within the stretch that is walked, so it depends on the
// tolerance as well as on the angle.
TEST(FaceShape, CornerAngles)
{
    Polygon_face square({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    double angle = -1;
    int wide = -1;
    ASSERT_EQ(get_loop_vertex_angle(square.b.data(), square.face, 1, 0.01, &angle, &wide), 0);
    EXPECT_NEAR(angle, M_PI / 2, 1e-12);
    Polygon_face thin({{0, 0}, {1, 0}, {1, 0.004}});
    // At corner 0 the sides are at most 0.004 apart, below the tolerance of 0.01, so the corner
    // stays narrow. The corner at (1, 0.004) is nearly a right angle, and its sides part at once.
    ASSERT_EQ(get_loop_vertex_angle(thin.b.data(), thin.face, 0, 0.01, &angle, &wide), 0);
    EXPECT_NEAR(angle, std::atan(0.004), 1e-9);
    EXPECT_EQ(wide, 0);
    ASSERT_EQ(get_loop_vertex_angle(thin.b.data(), thin.face, 2, 0.01, &angle, &wide), 0);
    EXPECT_NEAR(angle, M_PI / 2 - std::atan(0.004), 1e-9);
    EXPECT_EQ(wide, 1);
    // A corner of 0.1 rad opens past 0.001 within its walk.
    Polygon_face open({{0, 0}, {1, 0}, {1, 0.1}});
    ASSERT_EQ(get_loop_vertex_angle(open.b.data(), open.face, 0, 0.001, &angle, &wide), 0);
    EXPECT_EQ(wide, 1);
}

// A curve is cut into pieces with a box each before curves are compared. How it is cut depends on
// the kind: conics by angle, strings by leg, pcurves by the samples of their cache. Each tree is
// freed by the caller.
TEST(FaceSegments, TopLevelPieces)
{
    Test_block b;
    struct Case {
        double start, end;
        int count;
    };
    // The pieces come out at 0.898, 0.785 and 0.5 radians, each below one radian. One piece fewer
    // would give 1.047 for the full circle and 1.571 for the quarter.
    for (const Case &c : {Case{0.0, 2 * M_PI, 7}, Case{0.0, M_PI / 2, 2}, Case{1.0, 1.5, 1}}) {
        const int arc = add_arc_curve(b, ORIGIN, XDIR, YDIR, 3.0, c.start, c.end);
        Curve_segment_tree *tree = nullptr;
        ASSERT_EQ(build_curve_segment_tree(b.data()[arc].entity, GCO_CONIC, &tree), 0);
        ASSERT_EQ(tree->count, c.count);
        const double h = (c.end - c.start) / c.count;
        for (int k = 0; k < tree->count; ++k) {
            const Curve_segment &s = tree->segments[k];
            EXPECT_NEAR(s.t1 - s.t0, h, 1e-12);
            EXPECT_EQ(s.level, 1);
            // The box holds the arc piece: its middle point lies inside.
            const double mid = 0.5 * (s.t0 + s.t1), p[3] = {3 * std::cos(mid), 3 * std::sin(mid), 0};
            for (int a = 0; a < 3; ++a) {
                EXPECT_LE(s.box_min[a], p[a] + 1e-12);
                EXPECT_GE(s.box_max[a], p[a] - 1e-12);
            }
        }
        free_curve_segment_tree(tree);
    }
    const int string = add_string_curve(b, {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0, 2, 2, 1});
    Curve_segment_tree *tree = nullptr;
    ASSERT_EQ(build_curve_segment_tree(b.data()[string].entity, GCO_STRING, &tree), 0);
    ASSERT_EQ(tree->count, 4);
    // Leg 3 runs from (2, 1, 0) to (2, 2, 1) over the parameters 3 to 4. D0 is the plain
    // difference of its ends: its z is 1.0, while a unit vector would have 0.707.
    EXPECT_EQ(tree->segments[3].t0, 3.0);
    EXPECT_EQ(tree->segments[3].t1, 4.0);
    EXPECT_EQ(tree->segments[3].box_max[2], 1.0);
    EXPECT_EQ(tree->segments[3].D0[2], 1.0);
    free_curve_segment_tree(tree);

    // A pcurve is cut at the samples of its evaluation cache, not only at
    // its knots: a one-span cubic gets its quarters.
    const int bezier = add_pcurve_curve(b, 3, {0, 0, 0, 1, 2, 0, 2, -1, 0, 3, 1, 0}, {0, 0, 0, 1, 1, 1});
    ASSERT_EQ(build_curve_segment_tree(b.data()[bezier].entity, GCO_PCURVE, &tree), 0);
    ASSERT_EQ(tree->count, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(tree->segments[k].t0, 0.25 * k);
        EXPECT_DOUBLE_EQ(tree->segments[k].t1, 0.25 * (k + 1));
    }
    free_curve_segment_tree(tree);
    const int pcurve = add_pcurve_curve(b, 3, {0, 0, 0, 1, 2, 0, 2, -1, 0, 3, 1, 0, 4, 3, 0, 5, 0, 0},
                                        {0, 0, 0, 1, 2, 3, 3, 3});
    ASSERT_EQ(build_curve_segment_tree(b.data()[pcurve].entity, GCO_PCURVE, &tree), 0);
    const Gco_pcurve_segment_data *data = entity_of<Gco_pcurve>(b, pcurve)->segment_data;
    ASSERT_NE(data, nullptr);
    // The parameters are compared exactly, because a piece has to start and end on cached samples.
    // One piece lies between two neighbouring samples, so there is one fewer of them.
    ASSERT_EQ(tree->count, data->nsamples - 1);
    for (int k = 0; k < tree->count; ++k) {
        EXPECT_EQ(tree->segments[k].t0, data->sample_params[k]);
        EXPECT_EQ(tree->segments[k].t1, data->sample_params[k + 1]);
    }
    EXPECT_EQ(tree->segments[tree->count - 1].t1, 3.0);
    free_curve_segment_tree(tree);

    // More than 200 cache samples make coarse pieces, though the curve has
    // only 61 knot values: a rational cubic of 60 spans, over 120 mm long, has
    // each span cut in 4 (241 samples), and at eight pieces per millimetre
    // each piece still spans two sample intervals.
    std::vector<double> points, knots{0, 0};
    for (int i = 0; i < 63; ++i) points.insert(points.end(), {2.0 * i, 0.1 * (i % 2), 0, i % 2 ? 1.5 : 1.0});
    for (int k = 0; k <= 60; ++k) knots.push_back(k);
    knots.insert(knots.end(), {60, 60});
    const double origin[3] = {0, 0, 0}, extents[2] = {0, 0};
    const int rational = b.add(GCO_PCURVE, create_pcurve(702, 3, 63, points.data(), knots.data(), origin, 0,
                                                         extents, 0, 1));
    ASSERT_EQ(build_curve_segment_tree(b.data()[rational].entity, GCO_PCURVE, &tree), 0);
    data = entity_of<Gco_pcurve>(b, rational)->segment_data;
    ASSERT_EQ(data->nbreaks, 61);
    ASSERT_EQ(data->nsamples, 241);
    // The 241 samples have 240 intervals, and two per piece give 120. Piece 1 therefore starts at
    // sample 2, and the last piece must still reach the end of the curve.
    ASSERT_EQ(tree->count, 120);
    EXPECT_EQ(tree->segments[1].t0, data->sample_params[2]);
    EXPECT_EQ(tree->segments[119].t1, 60.0);
    free_curve_segment_tree(tree);
}

TEST(FaceSegments, CrossingNearAnArcApexIsFound)
{
    // A rational quadratic arc of 160 degrees about the origin (radius 1,
    // apex (1, 0, 0)) and a line crossing it at x = 0.95: a single piece
    // over the arc would have a box ending at x = 0.82.
    Test_block b;
    // For an exact circular arc the middle weight is the cosine of half the angle, here of 80
    // degrees, and the middle point lies at 1 / w on the axis, where the end tangents meet. It is
    // about 5.76 away although the curve stays within 1.
    const double h = 80.0 * M_PI / 180.0, w = std::cos(h);
    const double points[12] = {std::cos(h), -std::sin(h), 0, 1, 1.0 / w, 0, 0, w, std::cos(h), std::sin(h), 0, 1};
    const double knots[4] = {0, 0, 1, 1}, origin[3] = {0, 0, 0}, extents[2] = {0, 1};
    const int arc = b.add(GCO_PCURVE, create_pcurve(702, 2, 3, points, knots, origin, 0, extents, 0, 1));
    const int line = add_string_curve(b, {0.95, 0.2, 0, 0.95, 0.45, 0});
    Curve_segment_tree *ta = nullptr, *tb = nullptr;
    ASSERT_EQ(build_curve_segment_tree(b.data()[arc].entity, GCO_PCURVE, &ta), 0);
    ASSERT_EQ(build_curve_segment_tree(b.data()[line].entity, GCO_STRING, &tb), 0);
    const double ra[2] = {0, 1}, rb[2] = {0, 1};
    ASSERT_EQ(intersect_segment_trees(ta, tb, ra, rb, 0.001), 0);
    const Segment_intersection *found = nullptr;
    // A hit is kept on the piece where the search ended, which may be at any depth, so the walk
    // goes down into the sub-trees. It stops at the first hit, and a missing sub-tree ends the
    // loop at once.
    std::function<void(const Curve_segment_tree *)> walk = [&](const Curve_segment_tree *t) {
        for (int i = 0; t && i < t->count && !found; ++i) {
            found = t->segments[i].hit;
            if (!found) walk(t->segments[i].sub);
        }
    };
    walk(ta);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, 1);
    EXPECT_NEAR(found->point_own[0], 0.95, 1e-3);
    EXPECT_NEAR(found->point_own[1], std::sqrt(1 - 0.95 * 0.95), 1e-3);
    // The record found belongs to a piece of the first tree, so the trees are freed after its last
    // use.
    free_curve_segment_tree(ta);
    free_curve_segment_tree(tb);
}

// Edges 0 and 2 are the diagonals and cross at (1, 1). The other pairs either share a corner,
// which must not count as a crossing, or do not meet, so exactly one record is expected.
TEST(FaceSegments, BowTieCrossesOnce)
{
    Polygon_face bow({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    std::vector<Curve_segment_tree *> trees;
    for (int e : bow.edges) {
        const int curve = entity_of<Gco_edge>(bow.b, e)->curvid;
        Curve_segment_tree *t = nullptr;
        ASSERT_EQ(build_curve_segment_tree(bow.b.data()[curve].entity, GCO_STRING, &t), 0);
        trees.push_back(t);
    }
    check_face_self_intersect(bow.b.data(), bow.face, trees.data(), 0.01);
    for (Curve_segment_tree *t : trees) free_curve_segment_tree(t);
    int position = -1, found = 0;
    // Several records may be stored under one code. The first call finds one, the following calls
    // go on from its position, and a result other than 0 ends the loop.
    for (int f = find_attribute(bow.b.data(), bow.face, 5030, &position); f == 0;
         f = find_next_attribute(bow.b.data(), bow.face, 5030, &position)) {
        double v[5];
        int n = 5;
        ASSERT_EQ(get_double_attribute_values(bow.b.data(), bow.face, position, &n, v), 0);
        EXPECT_NEAR(v[2], 1.0, 1e-6);
        EXPECT_NEAR(v[3], 1.0, 1e-6);
        EXPECT_NEAR(v[4], 0.0, 1e-9);
        // The first two numbers are the ids of the crossing curves, followed by the point. Which
        // curve comes first is left open, so both orders pass.
        const int a = int(v[0]), c = int(v[1]);
        const int first = entity_of<Gco_edge>(bow.b, bow.edges[0])->curvid;
        const int third = entity_of<Gco_edge>(bow.b, bow.edges[2])->curvid;
        EXPECT_TRUE((a == first && c == third) || (a == third && c == first)) << a << " " << c;
        ++found;
    }
    EXPECT_EQ(found, 1);
}

TEST(FaceSegments, SelfIntersectionTestFollowsItsOwnTolerance)
{
    // The crossing of a bow tie is found with the sliver and spike tests
    // both switched off.
    Polygon_face bow({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    const int solid = add_solid(bow.b, {bow.face});
    EXPECT_EQ(check_viewer_tols(bow.b.data(), solid, 0.0, 0.0, 0.01), 0);
    int position = -1;
    EXPECT_EQ(find_attribute(bow.b.data(), bow.face, FACE_SELF_INTERSECT, &position), 0);
}

TEST(FaceSegments, RecordsAreReportedOnce)
{
    // Records left on pieces by a search: a crossing next to a shared
    // vertex is ignored, two near approaches of one pair keep the nearer.
    Model_block b;
    const double org[3] = {0, 0, 0};
    const int plane = add_plane_surface(b, org, XDIR, YDIR);
    const int face = b.add(GCO_FACE, create_face(0));
    (void)plane;
    const int line = add_string_curve(b, {0, 0, 0, 10, 0, 0});
    Curve_segment_tree *tree = nullptr;
    ASSERT_EQ(build_curve_segment_tree(b.data()[line].entity, GCO_STRING, &tree), 0);
    // The record is made with calloc because it is handed to a piece, whose hit is released with
    // free. The points fit the line of length 10 at parameter t, and reported starts at -1 for a
    // hit not yet dealt with.
    auto hit = [](int kind, double t, double distance) {
        auto *h = static_cast<Segment_intersection *>(std::calloc(1, sizeof(Segment_intersection)));
        h->kind = kind;
        h->point_own[0] = 10 * t;
        h->point_other[1] = distance;
        h->distance = distance;
        h->reported = -1;
        h->param_own = t;
        h->param_other = 0.5;
        return h;
    };
    const double range[2] = {0.0, 1.0};
    tree->segments[0].hit = hit(1, 0.01, 0.0);
    // The first flag says that the two curves share a vertex. The hit at 0.01 of the line lies
    // next to it, so no attribute is written; the record is set to kind 3 and marked with the
    // other curve's id 99, which keeps it from being taken up again.
    EXPECT_EQ(check_face_segment_self_intersection(tree, 1, 0, 0, 0, range, range, b.data(), face, line, 99, 0.01), 0);
    int position = -1;
    EXPECT_NE(find_attribute(b.data(), face, 5030, &position), 0);
    EXPECT_EQ(tree->segments[0].hit->kind, 3);
    EXPECT_EQ(tree->segments[0].hit->reported, 99);

    // The distances 0.008, 0.005 and 0.007 come one after the other for the same pair of curves.
    // The second replaces the first and the third is dropped, so a single record with 0.005
    // remains.
    for (double d : {0.008, 0.005, 0.007}) {
        // A piece holds one hit, so the old one is released before the pointer is overwritten; the
        // last is freed together with the tree.
        std::free(tree->segments[0].hit);
        tree->segments[0].hit = hit(2, 0.5, d);
        check_face_segment_self_intersection(tree, 0, 0, 0, 0, range, range, b.data(), face, line, 99, 0.01);
    }
    ASSERT_EQ(find_attribute(b.data(), face, 5035, &position), 0);
    double v[9];
    int n = 9;
    ASSERT_EQ(get_double_attribute_values(b.data(), face, position, &n, v), 0);
    EXPECT_EQ(v[2], 0.005);
    EXPECT_NE(find_next_attribute(b.data(), face, 5035, &position), 0);
    free_curve_segment_tree(tree);
}

// Two curves that share a vertex always touch there, so the search for crossings has to start
// where they are clearly apart. The state says how they part: 2 at some parameter, 3 not at all
// within their length, 1 apart from the start, 0 running off in opposite directions.
TEST(FaceSegments, PartingAtASharedVertex)
{
    Test_block b;
    const double tol = 0.01;
    const int a = add_string_curve(b, {0, 0, 0, 1, 0, 0});
    struct Case {
        std::vector<double> other;
        int end_b, state;
        double param_a;  // -1 not checked
    };
    // This is the distance of the point (1, 0) from the other line, about 0.0995. It grows evenly
    // along the line, so 1.01 * tol is reached at parameter 0.0101 / 0.0995 = 0.1015.
    const double d = 0.1 / std::sqrt(1.01);
    // The second case is the first with its line turned round, so the shared vertex is at its end
    // and end_b is -1; the result for a must not change. In the third the lines are at most 0.005
    // apart, which never exceeds the tolerance.
    const Case cases[] = {
        {{0, 0, 0, 1, 0.1, 0}, 1, 2, 1.01 * tol / d},
        {{1, 0.1, 0, 0, 0, 0}, -1, 2, 1.01 * tol / d},
        {{0, 0, 0, 1, 0.005, 0}, 1, 3, -1},
        {{0, 0, 0, -1, 0.1, 0}, 1, 0, -1},
    };
    Curve_segment_tree *ta = nullptr;
    ASSERT_EQ(build_curve_segment_tree(b.data()[a].entity, GCO_STRING, &ta), 0);
    for (const Case &c : cases) {
        const int other = add_string_curve(b, c.other);
        Curve_segment_tree *tb = nullptr;
        ASSERT_EQ(build_curve_segment_tree(b.data()[other].entity, GCO_STRING, &tb), 0);
        // The ranges can be written by the call, so they are set anew for each case.
        double ra[2] = {0, 1}, rb[2] = {0, 1}, pa = -1, pb = -1;
        int state = -1;
        EXPECT_EQ(segment_end_angle(ta, tb, 1, c.end_b, tol, ra, rb, &pa, &pb, &state), 0);
        EXPECT_EQ(state, c.state) << c.other[3];
        if (c.param_a >= 0) {
            EXPECT_NEAR(pa, c.param_a, 1e-9);
        }
        free_curve_segment_tree(tb);
    }
    const int arc1 = add_arc_curve(b, ORIGIN, XDIR, YDIR, 1.0, 0.0, 1.0);
    const int arc2 = add_arc_curve(b, ORIGIN, XDIR, YDIR, 1.05, 0.0, 1.0);
    Curve_segment_tree *c1 = nullptr, *c2 = nullptr;
    ASSERT_EQ(build_curve_segment_tree(b.data()[arc1].entity, GCO_CONIC, &c1), 0);
    ASSERT_EQ(build_curve_segment_tree(b.data()[arc2].entity, GCO_CONIC, &c2), 0);
    double ra[2] = {0, 1}, rb[2] = {0, 1}, pa = -1, pb = -1;
    int state = -1;
    // Concentric arcs 0.05 apart: already apart at the start.
    EXPECT_EQ(segment_end_angle(c1, c2, 1, 1, tol, ra, rb, &pa, &pb, &state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(pa, 0.0);
    free_curve_segment_tree(c1);
    free_curve_segment_tree(c2);
    free_curve_segment_tree(ta);
}

// Some shape records say the same thing twice. A face that is thin as a whole needs no list of its
// crossings and narrow places, and a spike on a very short edge is no finding of its own.
TEST(FaceShape, TidyShapeAttributes)
{
    const double x = 0.01;
    auto count = [](Gco_data *d, int id, int code) {
        int position = -1, n = 0;
        for (int f = find_attribute(d, id, code, &position); f == 0; f = find_next_attribute(d, id, code, &position))
            ++n;
        return n;
    };
    Polygon_face sliver({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    Gco_data *d = sliver.b.data();
    const double cross[5] = {1, 2, 0, 0, 0}, width[9] = {1, 2, 0.001, 0, 0, 0, 0, 0, 0}, spikes[4] = {1, 1, 1, 1};
    add_double_attribute(d, sliver.face, 5025, "FACE_SLIVER_WIDTH", 0.005);
    // Two records of each kind are added, because removing just the first one found would leave
    // the other behind.
    for (int k = 0; k < 2; ++k) {
        add_double_arr_attribute(d, sliver.face, 5030, "FACE_SELF_INTERSECT", 5, cross);
        add_double_arr_attribute(d, sliver.face, 5035, "FACE_MIN_WIDTH", 9, width);
    }
    add_double_arr_attribute(d, sliver.face, 5026, "FACE_EDGE_EDGE_WIDTH", 4, spikes);
    EXPECT_EQ(tidy_face_shape_attributes(d, sliver.face, x), 0);
    EXPECT_EQ(count(d, sliver.face, 5025), 1);
    EXPECT_EQ(count(d, sliver.face, 5030) + count(d, sliver.face, 5035) + count(d, sliver.face, 5026), 0);

    // A spike at slot 1 whose edge is shorter than 1.01 x: its width record
    // goes with the narrow place recorded for its curve, then the widths.
    Polygon_face spike({{0, 0}, {1, 0}, {1, 0.005}, {0, 1}});
    d = spike.b.data();
    const int curve = entity_of<Gco_edge>(spike.b, spike.edges[1])->curvid;
    // The first two numbers are curve ids, the third is the distance. The spike's curve comes
    // first; the other id, 999, belongs to no edge of this face.
    const double near[9] = {double(curve), 999, 0.004, 0, 0, 0, 0, 0, 0};
    // Slot 1 alone is narrow. Once it is cleared the rest hold the value for "not thin", so the
    // whole attribute has nothing left to say and goes too.
    const double widths[4] = {2 * x, 0.004, 2 * x, 2 * x};
    add_double_arr_attribute(d, spike.face, 5035, "FACE_MIN_WIDTH", 9, near);
    add_double_arr_attribute(d, spike.face, 5026, "FACE_EDGE_EDGE_WIDTH", 4, widths);
    add_double_attribute(d, spike.edges[1], 5010, "EDGE_CURVE_LENGTH", 0.005);
    EXPECT_EQ(tidy_face_shape_attributes(d, spike.face, x), 0);
    EXPECT_EQ(count(d, spike.face, 5035), 0);
    EXPECT_EQ(count(d, spike.face, 5026), 0);
}

// The walk starts and ends at (1, 0) and passes it once more in the middle. That a vertex is used
// twice is not enough for a split: the result also depends on which way round the two parts run.
TEST(FaceShape, LoopTouchingItself)
{
    // Two triangles joined at (1, 0): both counter-clockwise bound two
    // regions; with the second turned round the loop is one twisted region.
    struct Case {
        std::vector<std::array<double, 2>> corners;
        int result;
    };
    const Case cases[] = {
        {{{1, 0}, {2, -1}, {2, 1}, {1, 0}, {0, 1}, {0, -1}}, 1},
        {{{1, 0}, {2, -1}, {2, 1}, {1, 0}, {0, -1}, {0, 1}}, 0},
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0},
    };
    for (const Case &c : cases) {
        // The corner (1, 0) is one vertex used twice.
        Model_block b;
        std::vector<int> vertices;
        for (size_t k = 0; k < c.corners.size(); ++k) {
            const double p[3] = {c.corners[k][0], c.corners[k][1], 0.0};
            // The vertex is shared by id. Two vertices at the same place would be two separate
            // corners, and the loop would not touch itself.
            vertices.push_back(k == 3 && c.corners.size() == 6 ? vertices[0] : add_vertex(b, p));
        }
        std::vector<Slot> loop;
        std::vector<int> edges;
        const size_t n = c.corners.size();
        for (size_t k = 0; k < n; ++k) {
            const auto &a = c.corners[k], &e = c.corners[(k + 1) % n];
            edges.push_back(add_edge(b, add_string_curve(b, {a[0], a[1], 0, e[0], e[1], 0}), vertices[k],
                                     vertices[(k + 1) % n]));
            loop.push_back({edges.back(), 1});
        }
        const double org[3] = {0, 0, 0};
        const int face = add_face(b, add_plane_surface(b, org, XDIR, YDIR), {loop});
        int second = -1, first = -1, vertex = -1;
        EXPECT_EQ(find_face_split_domain(b.data(), face, &second, &first, &vertex), c.result) << c.corners[4][1];
        if (c.result == 1) {
            // Both edges start at the shared vertex: edge 0 opens the loop there and edge 3 leaves
            // it after the first triangle. Cutting the loop at these two gives the two regions.
            EXPECT_EQ(second, edges[3]);
            EXPECT_EQ(first, edges[0]);
            EXPECT_EQ(vertex, vertices[0]);
        }
        // The uv curves made for the test are gone again.
        EXPECT_EQ(entity_of<Gco_face>(b, face)->edgecurve[0], nullptr);
    }
}

} // namespace
