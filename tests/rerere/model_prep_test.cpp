// Model preparation for the RERERE write: free slots, layers and awkward
// conics, arc edges, the tolerance chosen per solid, the max_nerr stop, the
// single-patch surfaces normalised with the uv curves of every face on them,
// shared surfaces left untrimmed, and edges split at the corners of their
// pcurves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rerere/driver.h"
#include "geometry/curve_ops.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "brep/solid_checks.h"
#include "tests/support/brep_builders.h"

namespace {

// A conversion keeps the id and changes the entity behind it, so a test can compare the type under
// one id before and after. The slot must hold a live entity, since the header is read without a
// check.
int type_of(Test_block &b, int id) { return b.data()[id].header->entity_type; }

// A degree-1 uv curve from (u0, v0) to (u1, v1) stored relative to origin.
Gco_pcurve *make_uv_line(double u0, double v0, double u1, double v1, const double origin[3])
{
    // Control points are stored as x, y, z, weight with the origin subtracted. With origin (1, 0,
    // 0), the uv point (2, 0) is stored as (1, 0, 0, 1).
    const double points[8] = {u0 - origin[0], v0 - origin[1], 0, 1, u1 - origin[0], v1 - origin[1], 0, 1};
    // End knots are not repeated beyond the degree, so a curve has points + degree - 1 knots: 2 +
    // 1 - 1 = 2 here.
    const double knots[2] = {0, 1};
    const double extents[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, extents);
}

// The absolute uv of control point i of a uv curve.
std::vector<double> uv_at(const Gco_pcurve *pc, int i)
{
    // Adds the origin back to undo the storage form. The weight is not divided out, so this holds
    // for curves whose weights are 1, such as those of make_uv_line.
    return {pc->points[4 * i] + pc->origin[0], pc->points[4 * i + 1] + pc->origin[1]};
}

// A cubic edge curve of two Bezier spans meeting at (3, 0, 0); the second
// span turns to y when turn is set, else runs on along x.
int add_two_span_curve(Test_block &b, bool turn)
{
    // The first span takes four control points and the second adds three, sharing (3, 0, 0): seven
    // in all.
    std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    if (turn) xyz.insert(xyz.end(), {3, 1, 0, 3, 2, 0, 3, 3, 0});
    else xyz.insert(xyz.end(), {4, 0, 0, 5, 0, 0, 6, 0, 0});
    // The inner knot 1 has multiplicity 3, equal to the degree, so the curve passes through (3, 0,
    // 0) and may bend sharply there. Seven points and degree 3 need 7 + 3 - 1 = 9 knots.
    return add_pcurve(b, 3, xyz, {0, 0, 0, 1, 1, 1, 2, 2, 2});
}

}  // namespace

using Model_prep = Rerere_fixture;

TEST_F(Model_prep, FreeSlotsLayersAndAwkwardConics)
{
    // An empty slot placed ahead of the conics, so the preparation has to step over it before it
    // reaches them.
    const int slot = model.add_slot();
    struct Case {
        char kind;
        double a, b;
        int type_after;
    };
    // An 'e' with a = 2000 and b = 1 is converted while one with a = 1000 stays a conic, so the
    // limit on the ratio lies between the two. Kinds 'p' and 'h' are converted even at plain
    // sizes, and 'a' is left alone here.
    const Case cases[] = {
        {'e', 2000.0, 1.0, GCO_PCURVE}, {'e', 1000.0, 1.0, GCO_CONIC}, {'p', 1.0, 0.0, GCO_PCURVE},
        {'h', 1.0, 1.0, GCO_PCURVE},    {'a', 5.0, 0.0, GCO_CONIC},
    };
    std::vector<int> ids;
    for (const Case &c : cases) ids.push_back(add_conic(model, c.kind, c.a, c.b, c.kind == 'p' || c.kind == 'h' ? -1.0 : 0.0, 1.0));
    // Layer 5000 lies outside the range 0 to 1023 checked below. It is put on a conic that is also
    // converted, so the layer must be right on the entity that takes its place.
    set_layer(model, ids[0], 5000);

    int errors = 0;
    ASSERT_EQ(prepare_rerere_model(&model.block, &errors), 0);
    EXPECT_EQ(errors, 0);
    // The free slot is marked with he_id -2. It has no entity to look at, so this mark is all the
    // test can check.
    EXPECT_EQ(model.data()[slot].he_id, -2);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].kind);
        EXPECT_EQ(type_of(model, ids[i]), cases[i].type_after);
    }
    EXPECT_GE(model.data()[ids[0]].header->layer_number, 0);
    EXPECT_LE(model.data()[ids[0]].header->layer_number, 1023);
}

TEST_F(Model_prep, ArcEdgesOfLiveFacesBecomePcurves)
{
    int arc = add_conic(model, 'a', 5.0, 0.0, 0.0, 1.0);
    int free_arc = add_conic(model, 'a', 5.0, 0.0, 0.0, 1.0);
    // The edge names its face before that face exists. Ids are given in order of adding: the arcs
    // are 0 and 1, the edge is 2, the face will be 3, and the ASSERT below guards this.
    const int faces[1] = {3};
    const int vertices[2] = {-1, -1};
    int edge = model.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, arc, 1, faces, vertices));
    int face = model.add(GCO_FACE, make_face(0, -1, {{edge}}));
    ASSERT_EQ(face, 3);
    // The solid is what makes the face, and through it the edge's arc, part of a body. The other
    // arc has no edge at all.
    model.add(GCO_BSOLID, make_body({face}));
    convert_solid_arc_edges(&model.block);
    EXPECT_EQ(type_of(model, arc), GCO_PCURVE);
    // An arc of the same shape that no edge uses is left as a conic.
    EXPECT_EQ(type_of(model, free_arc), GCO_CONIC);
}

TEST_F(Model_prep, SolidToleranceFollowsSourceAndOptions)
{
    int nx = model.add(GCO_BSOLID, make_body({}));
    add_text(model, nx, 21116, "ICEM_SRC", "NX");
    int other = model.add(GCO_BSOLID, make_body({}));
    struct Case {
        double edge_tol, tight, units;
        double nx, other;
    };
    // With nothing set (-1), the tolerance is 0.00254 divided by the units: 0.00254 / 25.4 =
    // 0.0001. A given edge_tol replaces that default for both solids. The tight tolerance counts
    // for the NX solid alone and wins over edge_tol there: with 0.002 and 0.001, NX gets 0.001 and
    // the other solid 0.002.
    const Case cases[] = {
        {-1, -1, 1, 0.00254, 0.00254},
        {0.002, -1, 1, 0.002, 0.002},
        {0.002, 0.001, 1, 0.001, 0.002},
        {-1, 0.001, 1, 0.001, 0.00254},
        {-1, -1, 25.4, 0.0001, 0.0001},
    };
    for (const Case &c : cases) {
        // The options are shared by the whole program, so each row sets all three and nothing
        // carries over from the row before.
        translator_options.edge_tol = c.edge_tol;
        translator_options.edge_tight_tol = c.tight;
        translator_options.units = c.units;
        EXPECT_DOUBLE_EQ(rerere_solid_tolerance(model.data(), nx), c.nx);
        EXPECT_DOUBLE_EQ(rerere_solid_tolerance(model.data(), other), c.other);
    }
}

TEST_F(Model_prep, MaxNerrStopsThePreparation)
{
    // The limit is the number of errors tolerated: the first bad curve brings the count to 1 and
    // work goes on, the second brings it to 2 and the preparation stops.
    translator_options.max_nerr = 1;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(add_comp_crv(model, {}, 0.1));
    int errors = 0;
    // Stopping early is not a failure of the call. It still returns 0; the error count and
    // rerere_error_flag tell the caller what happened.
    EXPECT_EQ(prepare_rerere_model(&model.block, &errors), 0);
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(rerere_error_flag, 1);
    EXPECT_EQ(count_in_progress("Error checking members of Comp_crv gco id " + std::to_string(ids[1]) + "\n"), 1);
    // The third curve is just as bad as the others, so the missing message shows that it was not
    // checked.
    EXPECT_EQ(count_in_progress("Error checking members of Comp_crv gco id " + std::to_string(ids[2]) + "\n"), 0);
}

TEST_F(Model_prep, SinglePatchSurfacesBecomeUnitBezierPatchesWithEveryFaceMapped)
{
    translator_options.ensure_bezier = 2;
    // A bilinear patch over u 2 .. 4, v 0 .. 3, shared by two faces.
    const double net[16] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1};
    // With two knots in each direction the surface is a single patch, but its range is not the
    // unit square, so normalising it must also move the uv curves on it.
    const double uknots[2] = {2, 4}, vknots[2] = {0, 3}, zero[3] = {0, 0, 0};
    int shared = model.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, net, 0.0, uknots, vknots, zero));
    int unused = add_unit_psurface(model);
    const double origin[3] = {1, 0, 0};
    std::vector<int> faces;
    for (int i = 0; i < 2; ++i) {
        Gco_face *f = make_face(0, shared, {{0}});
        // The line runs over the whole patch, from corner (2, 0) to corner (4, 3), and is stored
        // against an origin that is not zero, so the mapping has to take the origin into account.
        f->edgecurve[0] = make_uv_line(2, 0, 4, 3, origin);
        faces.push_back(model.add(GCO_FACE, f));
    }

    int errors = 0;
    ASSERT_EQ(prepare_rerere_model(&model.block, &errors), 0);
    // Looked up after the preparation, since that may put another entity behind the same id.
    const Gco_psurface *ps = static_cast<const Gco_psurface *>(model.data()[shared].entity);
    // Type 'z' is what a normalised single patch ends with; a surface of several patches stays
    // 'n', as the next test checks.
    EXPECT_EQ(ps->type, 'z');
    EXPECT_EQ(ps->uknots[0], 0.0);
    EXPECT_EQ(ps->uknots[1], 1.0);
    EXPECT_EQ(ps->vknots[1], 1.0);
    for (int f : faces) {
        SCOPED_TRACE(f);
        const Gco_pcurve *uv = static_cast<const Gco_face *>(model.data()[f].entity)->edgecurve[0];
        // The mapping is u' = (u - 2) / 2 and v' = v / 3, so (2, 0) goes to (0, 0) and (4, 3) to
        // (1, 1). It must be applied once to each face on the surface: a second pass would move
        // (0, 0) to (-1, 0).
        EXPECT_EQ(uv_at(uv, 0), (std::vector<double>{0, 0}));
        EXPECT_EQ(uv_at(uv, 1), (std::vector<double>{1, 1}));
    }
    // A surface that no face lies on is normalised as well.
    EXPECT_EQ(static_cast<const Gco_psurface *>(model.data()[unused].entity)->type, 'z');
}

TEST_F(Model_prep, SurfacesOfSeveralPatchesKeepTheirKind)
{
    translator_options.ensure_bezier = 3;
    std::vector<double> xyz;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) xyz.insert(xyz.end(), {double(i), double(j), 0});
    const std::vector<double> net = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1};
    // The inner knot at u = 1 makes two patches side by side, so the surface is no single Bezier
    // patch and keeps its type even with ensure_bezier at 3.
    const double uknots[3] = {0, 1, 2}, vknots[2] = {0, 1}, zero[3] = {0, 0, 0};
    int wide = model.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 3, 2, net.data(), 0.0, uknots, vknots, zero));
    int errors = 0;
    ASSERT_EQ(prepare_rerere_model(&model.block, &errors), 0);
    EXPECT_EQ(static_cast<const Gco_psurface *>(model.data()[wide].entity)->type, 'n');
}

TEST_F(Model_prep, SharedSurfacesAreNotTrimmed)
{
    // Trimming is switched on, so it is the sharing of the surface, and not the option, that has
    // to hold it back.
    translator_options.trim_face_surfs = 1;
    int surface = add_unit_psurface(model);
    int f0 = model.add(GCO_FACE, make_face(0, surface, {}));
    int f1 = model.add(GCO_FACE, make_face(0, surface, {}));
    int errors = 0;
    ASSERT_EQ(prepare_rerere_model(&model.block, &errors), 0);
    // The messages are the evidence here: neither face may report a trimming error.
    EXPECT_EQ(count_in_progress("Error in trimming surface for face gco " + std::to_string(f0)), 0);
    EXPECT_EQ(count_in_progress("Error in trimming surface for face gco " + std::to_string(f1)), 0);
}

TEST_F(Model_prep, EdgesSplitOnlyAtCornersOfTheirPcurves)
{
    Scoped_env trace("ICEM_TSURF_INFO", "1");
    reset_rerere_state();  // the environment is read at the start of a run
    for (bool turn : {false, true}) {
        SCOPED_TRACE(turn);
        Test_block block;
        int curve = add_two_span_curve(block, turn);
        // A fresh block is used in each round. The curve is followed by the edge and then the
        // face, so the face's id is known before it is added, which the edge needs.
        const int face_id = curve + 2;
        const int faces[1] = {face_id};
        const int vertices[2] = {-1, -1};
        int edge = block.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 1, faces, vertices));
        ASSERT_EQ(block.add(GCO_FACE, make_face(0, -1, {{edge}})), face_id);
        const int before = block.block.num_ents;

        int slot = 0, split = 0;
        int result = split_trimmed_edge_pcurve(&block.block, face_id, curve, &slot, &split);
        // The straight curve has the same full knot at (3, 0, 0) as the turning one. A full knot
        // without a change of direction is no corner, so nothing is cut and no entity is added.
        if (!turn) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(split, 0);
            EXPECT_EQ(block.block.num_ents, before);
            continue;
        }
        // The edge's curve is now the piece up to the corner; the curve
        // itself keeps the rest, starting at the corner.
        EXPECT_NE(result, -1);
        EXPECT_EQ(block.block.num_ents, before + 3);
        const int piece = static_cast<const Gco_edge *>(block.data()[edge].entity)->curvid;
        ASSERT_NE(piece, curve);
        // The end points come as six numbers, the start in 0 to 2 and the end in 3 to 5. The piece
        // must run from x = 0 to (3, 0, 0), and the rest from (3, 0, 0) to a point with y = 3.
        double ends[6];
        ASSERT_EQ(get_curve_end_points(block.data(), piece, ends), 0);
        EXPECT_NEAR(ends[0], 0.0, 1e-9);
        EXPECT_NEAR(ends[3], 3.0, 1e-9);
        EXPECT_NEAR(ends[4], 0.0, 1e-9);
        ASSERT_EQ(get_curve_end_points(block.data(), curve, ends), 0);
        EXPECT_NEAR(ends[0], 3.0, 1e-9);
        EXPECT_NEAR(ends[1], 0.0, 1e-9);
        EXPECT_NEAR(ends[4], 3.0, 1e-9);
        // Both parts carry the same he_id, so the new piece can still be traced to the same source
        // as the curve.
        EXPECT_EQ(block.data()[piece].he_id, block.data()[curve].he_id);
    }
    // One line for both rounds together: the straight curve reports no split.
    EXPECT_EQ(count_in_progress("   3D edge 0 about to be split 1 times.\n"), 1);
    // Two segments say nothing of their multiplicities.
    EXPECT_EQ(count_in_progress("DEG MULTS"), 0);
    // Both spellings are searched, because the trace writes capitals when the multiplicities are
    // full and small letters when they are not.
    EXPECT_EQ(count_in_progress("deg mults"), 0);
}

TEST_F(Model_prep, EdgeSplitTraceNamesMultiplicitiesOnlyBeyondTwoSegments)
{
    Scoped_env trace("ICEM_TSURF_INFO", "1");
    reset_rerere_state();  // the environment is read at the start of a run
    struct Case {
        const char *name;
        std::vector<double> knots;  // of a cubic with knots.size() - 2 control points
        const char *line;           // the one trace line of the knot test, or null
    };
    // The knots decide the line. One segment is reported as such, two segments report nothing
    // whether or not the inner knot is full, and from three on the line tells full inner knots (1,
    // 1, 1, 2, 2, 2) from simple ones (1, 2).
    const Case cases[] = {
        {"one segment", {0, 0, 0, 1, 1, 1}, "   3D edge 0 has only one seg. No need to split.\n"},
        {"two segments, full multiplicity", {0, 0, 0, 1, 1, 1, 2, 2, 2}, nullptr},
        {"two segments, a simple knot", {0, 0, 0, 1, 2, 2, 2}, nullptr},
        {"three segments, full multiplicity", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3},
         "   3D edge 0 has DEG MULTS THROUGHOUT.\n"},
        {"three segments, simple knots", {0, 0, 0, 1, 2, 3, 3, 3},
         "   3D edge 0 does NOT have deg mults throughout.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A straight curve: no knot is a corner, so the knot test's line is
        // the only trace line of the call.
        Test_block block;
        std::vector<double> xyz;
        // A cubic needs knots - 2 control points, so 6 knots give 4 points and 12 give 10. They
        // lie evenly along x.
        for (size_t i = 0; i + 2 < c.knots.size(); ++i) xyz.insert(xyz.end(), {static_cast<double>(i), 0, 0});
        const int curve = add_pcurve(block, 3, xyz, c.knots);
        ASSERT_EQ(curve, 0);
        const int faces[1] = {2};
        const int vertices[2] = {-1, -1};
        const int edge = block.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 1, faces, vertices));
        ASSERT_EQ(block.add(GCO_FACE, make_face(0, -1, {{edge}})), faces[0]);

        // The progress text keeps growing from case to case, so the lines of this call are found
        // as the difference between two counts.
        const int lines_before = count_in_progress("   3D edge 0 ");
        // The expected line may be null, and is then not handed to the search.
        const int line_before = c.line ? count_in_progress(c.line) : 0;
        int slot = 0, split = 0;
        EXPECT_EQ(split_trimmed_edge_pcurve(&block.block, faces[0], curve, &slot, &split), 0);
        EXPECT_EQ(split, 0);
        EXPECT_EQ(count_in_progress("   3D edge 0 ") - lines_before, c.line ? 1 : 0) << progress();
        if (c.line) {
            EXPECT_EQ(count_in_progress(c.line) - line_before, 1) << progress();
        }
    }
}

TEST_F(Model_prep, UncuttableCornerPieceIsACountedFailureLeavingTheCurveWhole)
{
    // The curve's trim ends a hair past its corner knot: the piece after the
    // corner is too short to cut.
    const auto corner_edge = [](Test_block &b, int *curve) {
        // The vertices sit at the ends of the trimmed curve: the trim stops just after the corner,
        // so its end is (3, 0, 0) within rounding, not (3, 3, 0).
        const double p0[3] = {0, 0, 0}, p1[3] = {3, 0, 0};
        const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
        *curve = add_two_span_curve(b, true);
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(b.data()[*curve].entity);
        // The corner is at parameter 1, which leaves 0.000000001 of the second span after it. The
        // trim flag goes with the new extents.
        pc->extents[1] = 1.000000001;
        pc->trim = 1;
        const int edge = add_edge(b, *curve, v0, v1);
        const int face = add_face(b, -1, {{{edge, 1}}});
        // A uv curve, so that nothing rebuilds the edge data before the split.
        const double origin[3] = {0, 0, 0};
        static_cast<Gco_face *>(b.data()[face].entity)->edgecurve[0] = make_uv_line(0, 0, 1, 1, origin);
        return face;
    };
    // The face's split reports the edge and hands the code on, which the
    // preparation counts as a failed split and not as exhausted memory.
    int curve = -1;
    const int face_id = corner_edge(model, &curve);
    const int before = model.block.num_ents;
    int split = 0;
    // Called directly on the face, so that the raw result -1 can be seen before the preparation
    // turns it into an error count.
    const int result = split_face_pcurve_edges(&model.block, face_id, &split);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(split, 0);
    // Neither the curve nor the block is changed.
    EXPECT_EQ(model.block.num_ents, before);
    const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(model.data()[curve].entity);
    EXPECT_EQ(pc->extents[0], 0.0);
    EXPECT_EQ(pc->extents[1], 1.000000001);
    // All seven control points are still there, four from the first span and three from the
    // second, so no half-finished cut is left behind.
    EXPECT_EQ(pc->npoints, 7);
    EXPECT_EQ(rerere_error_flag, 1);
    EXPECT_EQ(count_in_progress("  Error - whilst splitting edge 1 of gco Face " + std::to_string(face_id) + " .\n"), 1);
    // The failure must not be mistaken for a lack of memory, which has its own message.
    EXPECT_EQ(count_in_progress("Memory allocation error\n"), 0);
}

TEST_F(Model_prep, SolidsThatNeedNoSeamCutPassValidation)
{
    // Plane faces and a cylinder face within half its period need no cut.
    const Brep_model box = build_box(model);
    // The corners of a quarter of a cylinder with radius 1 and height 2: the p points on the
    // bottom circle at angles 0 and 90 degrees, the q points straight above them.
    const double p0[3] = {1, 0, 0}, p1[3] = {0, 1, 0}, q0[3] = {1, 0, 2}, q1[3] = {0, 1, 2}, top[3] = {0, 0, 2};
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, o[3] = {0, 0, 0};
    const int v0 = add_vertex(model, p0), v1 = add_vertex(model, p1), w0 = add_vertex(model, q0),
              w1 = add_vertex(model, q1);
    // Both upright edges run upwards and both arcs run from 0 to 90 degrees. To close the loop v0,
    // w0, w1, v1, v0, the face takes the first two edges forwards and the last two backwards.
    const int e[4] = {add_edge(model, add_string_curve(model, {1, 0, 0, 1, 0, 2}), v0, w0),
                      add_edge(model, add_arc_curve(model, top, x, y, 1.0, 0.0, M_PI / 2), w0, w1),
                      add_edge(model, add_string_curve(model, {0, 1, 0, 0, 1, 2}), v1, w1),
                      add_edge(model, add_arc_curve(model, o, x, y, 1.0, 0.0, M_PI / 2), v0, v1)};
    const int face = add_face(model, add_cylinder_surface(model, 1.0), {{{e[0], 1}, {e[1], 1}, {e[2], -1}, {e[3], -1}}});
    const int quarter = add_solid(model, {face});
    int errors = 0;
    prepare_rerere_model(&model.block, &errors);
    // What counts here is that validation names neither solid, so the test looks for those two
    // messages alone.
    EXPECT_EQ(count_in_progress("Solid validation error for gco solid " + std::to_string(box.solid) + "\n"), 0);
    EXPECT_EQ(count_in_progress("Solid validation error for gco solid " + std::to_string(quarter) + "\n"), 0);
}

TEST_F(Model_prep, BoxFacesEndOnBilinearPsurfacesWithCompleteEdgeData)
{
    // Gco id 0 names no vertex: the box starts after a point.
    add_point(model, 9, 9, 9);
    const Brep_model box = build_box(model);
    int errors = 0;
    ASSERT_EQ(prepare_rerere_model(&model.block, &errors), 0);
    EXPECT_EQ(errors, 0) << progress_text();
    for (int f : box.faces) {
        SCOPED_TRACE(f);
        const Gco_face *face = static_cast<const Gco_face *>(model.data()[f].entity);
        // The box's faces must lie on psurfaces afterwards, and degree 1 in both directions is
        // enough for a flat four-sided face.
        ASSERT_EQ(type_of(model, face->surfid), GCO_PSURFACE);
        const Gco_psurface *ps = static_cast<const Gco_psurface *>(model.data()[face->surfid].entity);
        EXPECT_EQ(ps->degree_u, 1);
        EXPECT_EQ(ps->degree_v, 1);
        // The edge curves of a face lie in one flat array, loop after loop, so its length is the
        // sum of the edge counts of all the loops. A box face has four.
        int slots = 0;
        for (int l = 0; l < face->ndom; ++l) slots += face->nedges[l];
        EXPECT_EQ(slots, 4);
        for (int s = 0; s < slots; ++s) EXPECT_NE(face->edgecurve[s], nullptr) << s;
    }
    // The topology check reports through the progress text. Comparing its length before and after
    // shows that nothing was added, and on a failure just the added part is printed.
    const size_t before = progress_text().size();
    EXPECT_EQ(check_solid_topology(model.data(), box.solid), 0);
    EXPECT_EQ(progress_text().size(), before) << progress_text().substr(before);
}
