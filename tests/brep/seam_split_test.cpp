// Solid validation on whole models (faces that need no seam cut, double
// edges, outer loops, single-edge loops), the seam-crossing decision, the
// curve numerics of the cut, the sorting of cut curve ends, the degenerate
// slots along collapsed boundaries and the surface-check points of split
// faces.
#include "brep/brep.h"
#include "brep/face_edge.h"
#include "brep/output_prep.h"
#include "brep/seam_split.h"
#include "brep/conversion_services.h"
#include "brep/solid_checks.h"

#include "gco/attributes.h"
#include "gco/block_ops.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace seam_test {

const double XDIR[3] = {1, 0, 0}, YDIR[3] = {0, 1, 0}, ORIGIN[3] = {0, 0, 0};
const double TWO_PI = 2.0 * M_PI;

// Index 0 of a block is never an entity of the model, as in a read block.
struct Model_block : Test_block {
    Model_block() { add_slot(); }
};

template <typename T> T *entity_of(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

std::string dump_block(Test_block &b)
{
    return capture_stdout([&] {
        for (int i = 0; i < b.block.num_ents; ++i) print_gco_data(&b.data()[i]);
    });
}

// A cylinder face (radius 1, z from 0 to 2) between the angles a0 and a1
// (radians, a0 < a1), with straight edges along the axis at both angles.
struct Cylinder_patch {
    int surface, face, solid;
    std::vector<int> edges;
};
Cylinder_patch build_cylinder_patch(Test_block &b, double a0, double a1)
{
    Cylinder_patch m;
    const double p0[3] = {std::cos(a0), std::sin(a0), 0}, p1[3] = {std::cos(a1), std::sin(a1), 0};
    const double q0[3] = {p0[0], p0[1], 2}, q1[3] = {p1[0], p1[1], 2}, top[3] = {0, 0, 2};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1), w0 = add_vertex(b, q0), w1 = add_vertex(b, q1);
    const int side0 = add_string_curve(b, {p0[0], p0[1], 0, q0[0], q0[1], 2});
    const int side1 = add_string_curve(b, {p1[0], p1[1], 0, q1[0], q1[1], 2});
    const int low = add_arc_curve(b, ORIGIN, XDIR, YDIR, 1.0, a0, a1);
    const int high = add_arc_curve(b, top, XDIR, YDIR, 1.0, a0, a1);
    m.edges = {add_edge(b, side0, v0, w0), add_edge(b, high, w0, w1), add_edge(b, side1, v1, w1),
               add_edge(b, low, v0, v1)};
    m.surface = add_cylinder_surface(b, 1.0);
    // Counter-clockwise in (u = z, v = angle).
    m.face = add_face(b, m.surface, {{{m.edges[0], 1}, {m.edges[1], 1}, {m.edges[2], -1}, {m.edges[3], -1}}});
    m.solid = add_solid(b, {m.face});
    return m;
}

Gco_pcurve *uv_line(double u0, double v0, double u1, double v1)
{
    Gco_pcurve *c = nullptr;
    create_uv_line_pcurve(u0, v0, u1, v1, &c);
    return c;
}

// A cubic uv curve through the given control points (u, v pairs).
Gco_pcurve *uv_cubic(const std::vector<double> &uv)
{
    std::vector<double> pts;
    for (size_t i = 0; i < uv.size(); i += 2) pts.insert(pts.end(), {uv[i], uv[i + 1], 0.0, 1.0});
    const int n = static_cast<int>(uv.size() / 2);
    std::vector<double> knots(n + 2, 0.0);
    make_uniform_knots(3, n + 2, knots.data());
    const double extents[2] = {knots[0], knots[n]};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, n, pts.data(), knots.data(), ORIGIN, 0, extents);
}

// A face record on surface whose one loop holds the given uv curves, each
// slot naming edge 0 or edge ids given.
Gco_face *face_of_curves(int surface, const std::vector<Gco_pcurve *> &curves, const std::vector<int> &edges = {})
{
    const int n = static_cast<int>(curves.size());
    Gco_face *f = create_face(2100, 0, surface, 1, n, 1);
    f->nedges[0] = n;
    for (int i = 0; i < n; ++i) {
        f->edgecurve[i] = curves[i];
        f->edgeptr[i] = edges.empty() ? 0 : edges[i];
        f->direction[i] = 1;
    }
    return f;
}

double first_u(const Gco_pcurve *c) { return c->points[0] + c->origin[0]; }
double last_coord(const Gco_pcurve *c, int k) { return c->points[4 * (c->npoints - 1) + k] + c->origin[k]; }

// The B-rep layer reads its environment switches once per run: a test
// that changes one starts and ends a run of its own.
struct Switches_read_afresh {
    Switches_read_afresh() { reset_brep_state(); }
    ~Switches_read_afresh() { reset_brep_state(); }
};

class SeamSplit : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("seam.txt", false);
    }
};

// ---- solid validation on whole models -------------------------------------------------------------------

TEST_F(SeamSplit, ValidationSwitchedOffOnlyByExactOff)
{
    for (const char *value : {"OFF", "off"}) {
        SCOPED_TRACE(value);
        Model_block b;
        const Brep_model m = build_cylinder(b);
        // A solid of the side face alone, whose loop is only the seam run up and back.
        Gco_face *side = entity_of<Gco_face>(b, m.faces[0]);
        Gco_face *seam = create_face(2100, m.solid, side->surfid, 1, 2, 1);
        seam->nedges[0] = 2;
        seam->edgeptr[0] = seam->edgeptr[1] = m.edges[0];
        seam->direction[1] = -1;
        free_face(&side);
        b.data()[m.faces[0]].entity = seam;
        Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
        solid->nfaces[0] = 1;
        const int records = b.block.num_ents;
        const std::string before = dump_block(b);
        Scoped_env env("KSC_VALIDATE", value);
        Switches_read_afresh fresh;
        EXPECT_EQ(validate_gco_solid(&b.block, m.solid), 0);
        if (std::string(value) == "OFF") {
            EXPECT_EQ(dump_block(b), before);
        } else {
            // The face went with its only loop, and nothing was split.
            EXPECT_EQ(solid->nfaces[0], 0);
            EXPECT_EQ(b.block.num_ents, records);
            EXPECT_EQ(b.data()[m.faces[0]].he_id, -1);
        }
    }
}

// The v extents of a face on the cylinder, from its uv curves (made by
// sampling when the cut left it without them).
std::vector<double> face_v_range(Test_block &b, int face)
{
    if (!entity_of<Gco_face>(b, face)->edgecurve[0]) {
        EXPECT_EQ(generate_face_edge_data_by_sampling(b.data(), face), 0);
    }
    double box[4] = {0, 0, 0, 0};
    EXPECT_EQ(face_uv_extents(entity_of<Gco_face>(b, face), box), 0);
    return {box[1], box[3]};
}

TEST_F(SeamSplit, ClosedCylinderIsCutIntoTwoHalves)
{
    Model_block b;
    const Brep_model m = build_cylinder(b);
    const int side_surface = m.surfaces[0];
    ASSERT_EQ(validate_gco_solid(&b.block, m.solid), 0);
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0);
    const Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
    ASSERT_EQ(solid->nfaces[0], 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(solid->faceid[i], m.faces[i]);
    const int half = solid->faceid[3];
    ASSERT_EQ(b.data()[half].header->entity_type, GCO_FACE);
    // The side face keeps the half above the middle line, the new face the other.
    const std::vector<double> kept = face_v_range(b, m.faces[0]), made = face_v_range(b, half);
    EXPECT_NEAR(kept[0], M_PI, 1e-6);
    EXPECT_NEAR(kept[1], TWO_PI, 1e-6);
    EXPECT_NEAR(made[0], 0.0, 1e-6);
    EXPECT_NEAR(made[1], M_PI, 1e-6);
    for (int i = 0; i < 4; ++i) {
        const Gco_face *f = entity_of<Gco_face>(b, solid->faceid[i]);
        EXPECT_EQ(f->solid, m.solid);
        EXPECT_EQ(b.data()[f->surfid].header->usage, 'g');
        for (int s = 0; s < f->nedges[0]; ++s) EXPECT_GT(f->edgeptr[s], 0);
    }
    EXPECT_NE(entity_of<Gco_face>(b, half)->surfid, side_surface);
    EXPECT_EQ(progress_text(), "");
}

TEST_F(SeamSplit, CutFacesAtPolesKeepNoVertexLoopIds)
{
    struct Case {
        const char *name;
        bool cone;
    } cases[] = {{"sphere cap with its pole", false}, {"cone through its apex", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model_block b;
        const Brep_model m = c.cone ? build_cone_with_apex(b) : build_sphere_face(b, false);
        ASSERT_EQ(validate_gco_solid(&b.block, m.solid), 0);
        const Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
        ASSERT_EQ(solid->nfaces[0], 2);
        for (int i = 0; i < 2; ++i) {
            const Gco_face *f = entity_of<Gco_face>(b, solid->faceid[i]);
            EXPECT_EQ(f->solid, m.solid);
            int slots = 0;
            for (int l = 0; l < f->ndom; ++l) slots += f->nedges[l];
            for (int s = 0; s < slots; ++s) EXPECT_GE(f->edgeptr[s], 0);
        }
    }
}

TEST_F(SeamSplit, FaceAcrossTheSeamIsCutAtIt)
{
    Model_block b;
    const Cylinder_patch m = build_cylinder_patch(b, 350.0 * M_PI / 180.0, 370.0 * M_PI / 180.0);
    ASSERT_EQ(validate_gco_solid(&b.block, m.solid), 0);
    const Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
    ASSERT_EQ(solid->nfaces[0], 2);
    EXPECT_EQ(solid->faceid[0], m.face);
    const std::vector<double> before_seam = face_v_range(b, m.face), after_seam = face_v_range(b, solid->faceid[1]);
    EXPECT_NEAR(before_seam[0], TWO_PI - 10.0 * M_PI / 180.0, 1e-6);
    EXPECT_NEAR(before_seam[1], TWO_PI, 1e-6);
    EXPECT_NEAR(after_seam[0], 0.0, 1e-6);
    EXPECT_NEAR(after_seam[1], 10.0 * M_PI / 180.0, 1e-6);
}

TEST_F(SeamSplit, FaceWithinHalfThePeriodIsNotCut)
{
    Model_block b;
    const Cylinder_patch m = build_cylinder_patch(b, 0.0, 170.0 * M_PI / 180.0);
    b.data()[m.solid].header->entity_type = GCO_OPEN_SOLID;
    const int before = b.block.num_ents;
    Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
    EXPECT_EQ(validate_gco_solid(&b.block, m.solid), 0);
    solid = entity_of<Gco_brep>(b, m.solid);
    ASSERT_EQ(solid->nfaces[0], 1);
    EXPECT_EQ(solid->faceid[0], m.face);
    EXPECT_EQ(b.block.num_ents, before);
    EXPECT_EQ(b.data()[m.face].he_id, m.face);
    EXPECT_EQ(progress_text(), "");
}

TEST_F(SeamSplit, SeamCrossingIsFoundFromTheLoops)
{
    struct Case {
        const char *name;
        double a0, a1;  // < 0: the closed cylinder's side face
        int crossing;
    } cases[] = {{"0 to 170 degrees", 0.0, 170.0, 0}, {"350 to 10 degrees", 350.0, 370.0, 1},
                 {"closed side face", -1.0, -1.0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model_block b;
        int face;
        if (c.a0 < 0.0) face = build_cylinder(b).faces[0];
        else face = build_cylinder_patch(b, c.a0 * M_PI / 180.0, c.a1 * M_PI / 180.0).face;
        ASSERT_EQ(generate_face_edge_data_by_sampling(b.data(), face), 0);
        Gco_face *f = entity_of<Gco_face>(b, face);
        align_face_uv_periods(f, b.data());
        int du = 0, dv = 0, crossing = -1;
        double dom[4];
        get_surface_extents_fixed_tol(b.data(), f->surfid, &du, &dv, dom);
        EXPECT_EQ(check_face_seam_crossing(f, 0, 1, du, dv, dom, &crossing), 0);
        EXPECT_EQ(crossing, c.crossing);
    }
}

TEST_F(SeamSplit, HoleListedFirstComesAfterTheOuterLoop)
{
    Model_block b;
    auto corner = [&](double x, double y) {
        const double p[3] = {x, y, 0};
        return add_vertex(b, p);
    };
    auto side = [&](int v0, int v1) {
        const Gco_vertex *a = entity_of<Gco_vertex>(b, v0), *c = entity_of<Gco_vertex>(b, v1);
        const int curve = add_string_curve(b, {a->org[0], a->org[1], 0, c->org[0], c->org[1], 0});
        return add_edge(b, curve, v0, v1);
    };
    const int o[4] = {corner(0, 0), corner(4, 0), corner(4, 4), corner(0, 4)};
    const int h[4] = {corner(1, 1), corner(1, 3), corner(3, 3), corner(3, 1)};
    std::vector<Slot> outer, hole;
    for (int i = 0; i < 4; ++i) outer.push_back({side(o[i], o[(i + 1) % 4]), 1});
    for (int i = 0; i < 4; ++i) hole.push_back({side(h[i], h[(i + 1) % 4]), 1});
    const int plane = add_plane_surface(b, ORIGIN, XDIR, YDIR);
    const int face = add_face(b, plane, {hole, outer});
    const int solid = add_solid(b, {face});
    EXPECT_EQ(validate_gco_solid(&b.block, solid), 0);
    const Gco_face *f = entity_of<Gco_face>(b, face);
    ASSERT_EQ(f->ndom, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f->edgeptr[i], outer[i].edgeptr);
        EXPECT_EQ(f->edgeptr[4 + i], hole[i].edgeptr);
    }
    // The uv curves made for the test are not left on the face.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f->edgecurve[i], nullptr);
}

TEST_F(SeamSplit, SingleEdgeLoopBecomesTwoEdgesAtTheCircleMiddle)
{
    Model_block b;
    const double start[3] = {1, 0, 0};
    const int v = add_vertex(b, start);
    const int circle = add_arc_curve(b, ORIGIN, XDIR, YDIR, 1.0, 0.0, TWO_PI);
    const int edge = add_edge(b, circle, v, v);
    const int face = add_face(b, add_plane_surface(b, ORIGIN, XDIR, YDIR), {{{edge, 1}}});
    add_solid(b, {face});
    const int n = b.block.num_ents;
    ASSERT_EQ(grow_gco_data(&b.block, 3), 0);
    int next = n;
    ASSERT_EQ(split_single_edge_domains(b.data(), face, &next), 0);
    b.block.num_ents = next;
    EXPECT_EQ(next, n + 3);
    const Gco_face *f = entity_of<Gco_face>(b, face);
    ASSERT_EQ(f->nedges[0], 2);
    EXPECT_EQ(f->edgeptr[0], edge);
    EXPECT_EQ(f->edgeptr[1], n + 1);
    ASSERT_EQ(b.data()[n].header->entity_type, GCO_CONIC);
    ASSERT_EQ(b.data()[n + 1].header->entity_type, GCO_EDGE);
    ASSERT_EQ(b.data()[n + 2].header->entity_type, GCO_VERTEX);
    const Gco_edge *second = entity_of<Gco_edge>(b, n + 1);
    EXPECT_EQ(second->curvid, n);
    EXPECT_EQ(second->vertid[0], n + 2);
    EXPECT_EQ(second->vertid[1], v);
    EXPECT_EQ(entity_of<Gco_edge>(b, edge)->vertid[1], n + 2);
    const Gco_vertex *middle = entity_of<Gco_vertex>(b, n + 2);
    EXPECT_NEAR(middle->org[0], -1.0, 1e-9);
    EXPECT_NEAR(middle->org[1], 0.0, 1e-9);
}

TEST_F(SeamSplit, DoubleEdgesGoOnlyOnClosedSurfaces)
{
    // A plane face whose loop runs out along an edge and straight back keeps it.
    Model_block b;
    const Brep_model box = build_box(b);
    Gco_face *f = entity_of<Gco_face>(b, box.faces[0]);
    const int extra = add_edge(b, add_string_curve(b, {0, 0, 0, 0.5, 0.5, 0}), box.vertices[0], box.vertices[0]);
    std::vector<int> edges(f->edgeptr, f->edgeptr + 4), dirs(f->direction, f->direction + 4);
    edges.insert(edges.begin() + 1, {extra, extra});
    dirs.insert(dirs.begin() + 1, {1, -1});
    free_face(&f);
    f = create_face(2100, box.solid, box.surfaces[0], 1, 6, 1);
    f->nedges[0] = 6;
    for (int i = 0; i < 6; ++i) f->edgeptr[i] = edges[i], f->direction[i] = dirs[i];
    b.data()[box.faces[0]].entity = f;
    EXPECT_EQ(validate_gco_solid(&b.block, box.solid), 0);
    EXPECT_EQ(entity_of<Gco_face>(b, box.faces[0])->nedges[0], 6);

    // A cylinder face with a second loop of the seam edge and its reverse
    // loses that loop; the seam run up and back in its outer loop goes too,
    // leaving the two circles as loops of their own.
    Model_block c;
    const Brep_model cyl = build_cylinder(c);
    Gco_face *side = entity_of<Gco_face>(c, cyl.faces[0]);
    Gco_face *two = create_face(2100, cyl.solid, side->surfid, 2, 6, 1);
    const int ids[6] = {cyl.edges[0], cyl.edges[2], cyl.edges[0], cyl.edges[1], cyl.edges[0], cyl.edges[0]};
    const int senses[6] = {1, 1, -1, -1, 1, -1};
    two->nedges[0] = 4, two->nedges[1] = 2;
    for (int i = 0; i < 6; ++i) two->edgeptr[i] = ids[i], two->direction[i] = senses[i];
    free_face(&side);
    c.data()[cyl.faces[0]].entity = two;
    EXPECT_EQ(remove_face_double_edges(c.data(), cyl.faces[0]), 0);
    two = entity_of<Gco_face>(c, cyl.faces[0]);
    ASSERT_EQ(two->ndom, 2);
    EXPECT_EQ(two->nedges[0], 1);
    EXPECT_EQ(two->nedges[1], 1);
    EXPECT_NE(two->edgeptr[0], cyl.edges[0]);
    EXPECT_NE(two->edgeptr[1], cyl.edges[0]);
}

TEST_F(SeamSplit, IdsOutsideTheBlockFailTheValidationUnread)
{
    Model_block b;
    const Cylinder_patch m = build_cylinder_patch(b, 0.0, 1.0);
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        Gco_face *f = entity_of<Gco_face>(b, m.face);
        Gco_edge *e = entity_of<Gco_edge>(b, m.edges[1]);
        const int saved[3] = {f->edgeptr[1], e->vertid[1], f->surfid};
        const int stray = b.block.num_ents + 5;
        if (which == 0) f->edgeptr[1] = stray;
        if (which == 1) e->vertid[1] = stray;
        if (which == 2) f->surfid = stray;
        EXPECT_EQ(validate_gco_solid(&b.block, m.solid), -1);
        f->edgeptr[1] = saved[0], e->vertid[1] = saved[1], f->surfid = saved[2];
    }
    EXPECT_EQ(validate_gco_solid(&b.block, m.solid), 0);
}

TEST_F(SeamSplit, EdgeUvCurvesByTheTypeOfTheirCurve)
{
    Model_block b;
    const Cylinder_patch m = build_cylinder_patch(b, 0.0, 1.0);
    const Gco_edge *arc = entity_of<Gco_edge>(b, m.edges[1]);
    double ends[6];
    Gco_pcurve *uv = nullptr;
    ASSERT_EQ(make_edge_uv_curve_by_type(b.data(), m.surface, arc->curvid, 1, 1e-4, ends, &uv), 0);
    ASSERT_NE(uv, nullptr);
    // The top arc at z = 2 from angle 0 to 1.
    EXPECT_NEAR(first_u(uv), 2.0, 1e-6);
    EXPECT_NEAR(uv->points[1] + uv->origin[1], 0.0, 1e-6);
    EXPECT_NEAR(last_coord(uv, 1), 1.0, 1e-4);
    free_pcurve(&uv);

    const int point = b.add(GCO_POINT, create_point(100, 1.0, 0.0, 0.0));
    EXPECT_EQ(make_edge_uv_curve_by_type(b.data(), m.surface, point, 1, 1e-4, ends, &uv), -1);
    EXPECT_EQ(uv, nullptr);
    EXPECT_EQ(count_of(progress_text(), "Error in creation of edge curve "), 1);
    EXPECT_EQ(count_of(progress_text(), "- unsupported curve type 1\n"), 1);
}

TEST_F(SeamSplit, LowestEntityIdAndGrowthEstimate)
{
    Model_block b;
    const Brep_model m = build_cylinder(b);
    EXPECT_EQ(get_solid_lowest_entity_id(b.data(), m.solid), 1);
    EXPECT_EQ(get_solid_lowest_entity_id(b.data(), m.faces[0]), -1);
    int crossings = -1, extra = -1;
    EXPECT_EQ(estimate_seam_split_growth(b.data(), m.faces[0], &crossings, &extra), -1);
    EXPECT_EQ(crossings, 0);
    EXPECT_EQ(extra, 0);
    // Without uv curves only the caps' single-edge loops count: 4 each.
    EXPECT_EQ(estimate_seam_split_growth(b.data(), m.solid, &crossings, &extra), 0);
    EXPECT_EQ(crossings, 0);
    EXPECT_EQ(extra, 8);
}

// ---- curve numerics ------------------------------------------------------------------------------------------

TEST(SeamCurves, ShiftByWholePeriods)
{
    struct Case {
        double u0, u1, moved_by;
    } cases[] = {{-M_PI / 2, -0.1, TWO_PI},          // below the domain
                 {TWO_PI + 0.2, TWO_PI + 1.0, -TWO_PI},  // above it
                 {0.5, 2.0, 0.0},                    // inside
                 {-1e-6, 1.0, 0.0},                  // at the low line within tolerance
                 {-1.0, -1e-7, TWO_PI}};             // below it, touching the low line
    for (const Case &c : cases) {
        Gco_pcurve *curve = uv_line(c.u0, 0.5, c.u1, 1.5);
        shift_uv_curve_into_period(curve, 0.0, TWO_PI, 5e-6 * TWO_PI, 1);
        EXPECT_NEAR(first_u(curve), c.u0 + c.moved_by, 1e-12) << c.u0;
        EXPECT_NEAR(last_coord(curve, 1), 1.5, 1e-12);
        free_pcurve(&curve);
    }
}

TEST(SeamCurves, SnapPutsNearPointsExactlyOnTheLine)
{
    const double w = 5e-6 * TWO_PI;
    // The last point lies within 4 w of u = 0; the first one farther.
    Gco_pcurve *c = uv_cubic({1.0, 0.2, 0.6, 0.4, 0.2, 0.6, 3.5 * w, 0.8});
    snap_uv_curve_to_iso_line(c, 0.0, 4.0 * w, 1);
    EXPECT_EQ(last_coord(c, 0), 0.0);
    EXPECT_EQ(first_u(c), 1.0);
    int flag = -1;
    uv_curve_reaches_iso_line(c, 0.0, 1, &flag);
    EXPECT_EQ(flag, 1);
    uv_curve_reaches_iso_line(c, M_PI, 1, &flag);
    EXPECT_EQ(flag, 0);
    free_pcurve(&c);

    // A point 5 w away stays where it is.
    c = uv_cubic({1.0, 0.2, 0.6, 0.4, 0.2, 0.6, 5.0 * w, 0.8});
    snap_uv_curve_to_iso_line(c, 0.0, 4.0 * w, 1);
    EXPECT_EQ(last_coord(c, 0), 5.0 * w);
    free_pcurve(&c);

    double values[6] = {3, -1, 2, 2, 0.5, -4};
    sort_doubles_ascending(values, 6);
    EXPECT_EQ(std::vector<double>(values, values + 6), (std::vector<double>{-4, -1, 0.5, 2, 2, 3}));
}

TEST(SeamCurves, BezierCrossingsOfOneSegment)
{
    // A cubic from u = 0.1 to 6.0 crosses the middle line u = pi once.
    const double seg[12] = {0.1, 0, 0, 2.0, 1, 0, 4.0, 1, 0, 6.0, 0, 0};
    double params[6];
    int count = 0;
    find_bezier_iso_crossings(seg, nullptr, 3, 0, M_PI, 5e-6 * TWO_PI, 1, &count, params);
    ASSERT_EQ(count, 1);
    // u(t) = 0.1 + 5.7 t + 0.3 t^2 - 0.1 t^3 (monotone), solved by bisection.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double t = 0.5 * (lo + hi), u = 0.1 + 5.7 * t + 0.3 * t * t - 0.1 * t * t * t;
        (u < M_PI ? lo : hi) = t;
    }
    EXPECT_NEAR(params[0], lo, 1e-5);
    // A segment that stays on one side has no crossing.
    find_bezier_iso_crossings(seg, nullptr, 3, 0, 7.0, 5e-6 * TWO_PI, 1, &count, params);
    EXPECT_EQ(count, 0);
}

TEST(SeamCurves, SegmentThatComesBackGivesItsPairOfCrossings)
{
    // v(t) = 6 t (1 - t) with both ends below v = 1: it crosses at
    // (1 -+ sqrt(1/3)) / 2. With its peak just at 1 it only touches: one
    // parameter, at the peak.
    struct Case {
        double top;  // v of the two middle control points
        std::vector<double> expected;
    };
    const double r = std::sqrt(1.0 / 3.0);
    for (const Case &c : {Case{2.0, {0.5 * (1 - r), 0.5 * (1 + r)}}, Case{4.0 / 3.0, {0.5}}}) {
        SCOPED_TRACE(c.top);
        const double seg[12] = {0, 0, 0, 1, c.top, 0, 2, c.top, 0, 3, 0, 0};
        double params[8] = {0.5};
        int count = 1;
        find_bezier_double_crossing(seg, 3, 1.0, 1.5e-5, 2, &count, params);
        ASSERT_EQ(count, static_cast<int>(c.expected.size()));
        for (int i = 0; i < count; ++i) EXPECT_NEAR(params[i], c.expected[i], 1e-4) << i;
    }
}

TEST(SeamCurves, FilterDropsEndsAndNearDuplicates)
{
    Gco_pcurve *c = uv_line(0.0, 0.5, 1.0, 0.5);
    double params[5] = {0.7, 0.3, 0.3 + 1e-7, 1e-9, 1.0};
    int count = 5;
    EXPECT_EQ(filter_seam_split_params(params, &count, 0.0, 1.0, 1, 0.0, c, nullptr, nullptr), 2);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(params[0], 0.3);
    EXPECT_DOUBLE_EQ(params[1], 0.7);
    free_pcurve(&c);
}

// ---- cells, seam lines and the sorting of curve ends ---------------------------------------------------------

TEST(SeamCells, HalfCellsAndCurvesAlongLines)
{
    const double box[6] = {0, 0, M_PI, M_PI, TWO_PI, TWO_PI};
    struct Case {
        const char *name;
        double u0, v0, u1, v1;
        int cell;
        double moved_u;  // first u after the test
    } cases[] = {
        {"low half", 0.5, 0.1, 1.0, 0.5, 1, 0.5},
        {"high half", 4.0, 0.1, 5.0, 0.5, 2, 4.0},
        {"from the low line into the low half", 0.0, 0.1, 1.0, 0.5, 1, 0.0},
        {"from the middle line into the high half", M_PI, 0.1, 4.0, 0.5, 2, M_PI},
        {"along the low line up", 0.0, 0.5, 0.0, 1.5, 2, TWO_PI},
        {"along the low line down", 0.0, 1.5, 0.0, 0.5, 1, 0.0},
        {"along the middle line up", M_PI, 0.5, M_PI, 1.5, 1, M_PI},
        {"along the high line down", TWO_PI, 1.5, TWO_PI, 0.5, 1, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_pcurve *curve = uv_line(c.u0, c.v0, c.u1, c.v1);
        int cell = 0;
        get_uv_curve_half_cell(curve, box, 1, &cell);
        EXPECT_EQ(cell, c.cell);
        EXPECT_NEAR(first_u(curve), c.moved_u, 1e-12);
        free_pcurve(&curve);
    }

    int ul = 0, vl = 0, code = 0;
    double position = 0.0;
    const double on_mid[2] = {M_PI + 1e-6, 2.0}, off[2] = {1.0, 2.0};
    EXPECT_EQ(find_uv_point_seam_lines(box, 1, 0, on_mid, &ul, &vl), 1);
    EXPECT_EQ(ul, 2);
    EXPECT_EQ(vl, -1);
    EXPECT_EQ(get_uv_point_seam_code(box, 1, 0, on_mid, 1, 1, &code, &position), 0);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(position, 2.0);
    EXPECT_EQ(get_uv_point_seam_code(box, 1, 1, off, 1, 1, &code, &position), -1);

    Gco_pcurve *a = uv_line(0, 0, 1, 0), *left = uv_line(1, 0, 1, 1), *right = uv_line(1, 0, 1, -1);
    EXPECT_EQ(is_right_turn_between_uv_curves(a, left), 0);
    EXPECT_EQ(is_right_turn_between_uv_curves(a, right), 1);
    free_pcurve(&a), free_pcurve(&left), free_pcurve(&right);
}

TEST_F(SeamSplit, CurveEndsThatMeetNoLineNorNeighbourFailTheSort)
{
    Model_block b;
    const int surface = add_cylinder_surface(b, 1.0);
    const double dom[4] = {-10000.0, 0.0, 10000.0, TWO_PI};
    struct Case {
        double gap;
        int result;
        int errors;
    } cases[] = {{0.05, -1, 1}, {1e-3, 0, 0}, {0.0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        open_progress("sort.txt", false);
        // Two curves inside the low half of v, their loop broken by the gap.
        Gco_face *f = face_of_curves(surface, {uv_line(0, 1.0, 1, 1.0), uv_line(1, 1.0 + c.gap, 0, 1.0)});
        const int face = b.add(GCO_FACE, f);
        int lowest = 0, next = b.block.num_ents, count = -1;
        std::vector<int> made;
        EXPECT_EQ(assemble_split_seam_faces(b.data(), face, &lowest, &next, 0, 1, dom, &count, &made), c.result);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(next, b.block.num_ents);
        EXPECT_EQ(count_of(progress_text(), "Error in sort of split seam face edges\n"), c.errors);
    }
}

// ---- loops after the cut ----------------------------------------------------------------------------------------

TEST(SeamLoops, PoleVertexLoopGoesWhenAnotherLoopReachesThePole)
{
    // A sphere-like domain whose high u line is a pole.
    const double dom[4] = {-M_PI / 2, 0.0, M_PI / 2, TWO_PI};
    for (double reach : {M_PI / 2, 1.0}) {
        SCOPED_TRACE(reach);
        Gco_face *f = create_face(2100, 0, 0, 2, 3, 1);
        f->nedges[0] = 2, f->nedges[1] = 1;
        f->edgecurve[0] = uv_line(0.0, 1.0, reach, 1.0);
        f->edgecurve[1] = uv_line(reach, 2.0, 0.0, 1.0);
        f->edgeptr[0] = 7, f->edgeptr[1] = 8;
        f->edgecurve[2] = uv_line(M_PI / 2, TWO_PI, M_PI / 2, 0.0);
        f->edgeptr[2] = -9;
        EXPECT_EQ(remove_redundant_vertex_loops(f, dom, 2, 0, nullptr), 0);
        EXPECT_EQ(f->ndom, reach == 1.0 ? 2 : 1);
        EXPECT_EQ(f->nedges[0], 2);
        free_face(&f);
    }
}

TEST(SeamLoops, PoleVertexLoopMissedInUIsStillTestedInV)
{
    // A vertex loop at the corner (0, 0) of a domain whose low u and low v
    // lines are poles; the other loop reaches v = 0 but not u = 0.
    const double dom[4] = {0.0, 0.0, 1.0, 1.0};
    struct Case {
        int du, dv, ndom;
    } cases[] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 2}, {0, 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "du " << c.du << " dv " << c.dv);
        Gco_face *f = create_face(2100, 0, 0, 2, 2, 1);
        f->nedges[0] = 1, f->nedges[1] = 1;
        f->edgecurve[0] = uv_line(0.0, 0.0, 0.0, 0.0);
        f->edgeptr[0] = -5;
        f->edgecurve[1] = uv_line(0.5, 0.0, 1.0, 0.5);
        f->edgeptr[1] = 7;
        ASSERT_NE(f->edgecurve[0], nullptr);
        EXPECT_EQ(remove_redundant_vertex_loops(f, dom, c.du, c.dv, nullptr), 0);
        EXPECT_EQ(f->ndom, c.ndom);
        free_face(&f);
    }
}

TEST_F(SeamSplit, LoopsAreJoinedAcrossThePeriod)
{
    const double dom[4] = {0.0, 0.0, TWO_PI, 1.0};
    // The middle curve lies one period to the right of where the loop runs.
    Gco_face *f = face_of_curves(0, {uv_line(1, 0, 2, 0), uv_line(2 + TWO_PI, 0, 2 + TWO_PI, 1), uv_line(2, 1, 1, 0)});
    EXPECT_EQ(align_face_loops_to_period(f, 1, 0, dom), 0);
    EXPECT_NEAR(first_u(f->edgecurve[1]), 2.0, 1e-12);
    EXPECT_NEAR(last_coord(f->edgecurve[1], 0), 2.0, 1e-12);
    free_face(&f);

    // A loop whose last curve ends one period away from its start is broken.
    f = face_of_curves(0, {uv_line(1, 0, 2, 0), uv_line(2, 0, 1 + TWO_PI, 0.5)});
    EXPECT_EQ(align_face_loops_to_period(f, 1, 0, dom), -1);
    EXPECT_EQ(progress_text(), "Error - disconnected face edges\n");
    free_face(&f);
}

TEST_F(SeamSplit, CurveAcrossTheMiddleLineIsCutThere)
{
    // The second time the curves' knots start at 5: the split parameters
    // are the curves' own, so nothing is taken off them.
    for (double first_knot : {0.0, 5.0}) {
    SCOPED_TRACE(first_knot);
    Model_block b;
    // A loop of two slots without edges: out along v = 0.5 from u = 0.1 to
    // 6.0 and back higher up; both cross only the middle line u = pi.
    Gco_face *f = face_of_curves(0, {uv_cubic({0.1, 0.5, 2.0, 0.5, 4.0, 0.5, 6.0, 0.5}),
                                     uv_cubic({6.0, 0.5, 4.0, 0.9, 2.0, 0.9, 0.1, 0.5})});
    for (int s = 0; s < 2; ++s) {
        Gco_pcurve *c = f->edgecurve[s];
        for (int i = 0; i < c->npoints + c->degree - 1; ++i) c->knots[i] += first_knot;
    }
    const int face = b.add(GCO_FACE, f);
    const double dom[4] = {0.0, 0.0, TWO_PI, 1.0};
    int next = b.block.num_ents;
    ASSERT_EQ(split_face_edges_at_seam_lines(b.data(), face, &next, 1, dom), 0);
    EXPECT_EQ(next, b.block.num_ents);
    f = entity_of<Gco_face>(b, face);
    ASSERT_EQ(f->nedges[0], 4);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(f->edgeptr[s], 0);
        const double end = last_coord(f->edgecurve[s], 0), start = first_u(f->edgecurve[(s + 1) % 4]);
        EXPECT_NEAR(end, start, 1e-9);
    }
    EXPECT_NEAR(last_coord(f->edgecurve[0], 0), M_PI, 1e-6);
    EXPECT_NEAR(last_coord(f->edgecurve[2], 0), M_PI, 1e-6);
    }
}

TEST_F(SeamSplit, SeamEdgeUsedTwiceIsSplitInBothUsesAtEveryParameter)
{
    // The side of a cylinder 4 high: seam up, top circle, seam down, bottom
    // circle back. The seam's second use is cut where it crosses u = 3 and
    // u = 1 (lines of a period of 2); each cut splits its first use too,
    // which lies before it in the loop and so moves it on by one slot.
    Model_block b;
    const Brep_model m = build_cylinder_of_size(b, 1.0, 4.0);
    const int face = m.faces[0], seam = m.edges[0];
    ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
    int next = b.block.num_ents;
    for (int k = 0; k < 6; ++k) b.add_slot();
    Gco_face *f = entity_of<Gco_face>(b, face);
    ASSERT_EQ(f->edgeptr[2], seam);
    double ends[6];
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[2], ends), 0);
    ASSERT_NEAR(ends[0], 4.0, 1e-9);
    ASSERT_NEAR(ends[3], 0.0, 1e-9);
    double s0 = 0.0, s1 = 0.0;
    ASSERT_EQ(get_pcurve_extents(f->edgecurve[2], &s0, &s1), 0);
    double params[2] = {s0 + 0.25 * (s1 - s0), s0 + 0.75 * (s1 - s0)};
    int count = 2;
    const double box[6] = {0.0, 0.0, 1.0, M_PI, 2.0, TWO_PI};
    ASSERT_EQ(split_face_edge_at_seam_params(b.data(), face, &next, box, &count, params, 0, 2, 1, 5e-6 * 2.0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(next, b.block.num_ents);
    f = entity_of<Gco_face>(b, face);
    ASSERT_EQ(f->nedges[0], 8);
    // The circles are untouched; each part of the seam is used twice.
    auto uses = [&](int edge) {
        int n = 0;
        for (int s = 0; s < 8; ++s) n += f->edgeptr[s] == edge;
        return n;
    };
    EXPECT_EQ(uses(m.edges[1]), 1);
    EXPECT_EQ(uses(m.edges[2]), 1);
    EXPECT_EQ(uses(seam), 2);
    EXPECT_EQ(uses(next - 6), 2);
    EXPECT_EQ(uses(next - 3), 2);
    // New vertices at the cuts, and the loop still runs from each slot's
    // end vertex to the next slot's start vertex.
    EXPECT_NEAR(entity_of<Gco_vertex>(b, next - 5)->org[2], 1.0, 1e-9);
    EXPECT_NEAR(entity_of<Gco_vertex>(b, next - 2)->org[2], 3.0, 1e-9);
    for (int s = 0; s < 8; ++s) {
        const int t = (s + 1) % 8;
        const Gco_edge *a = entity_of<Gco_edge>(b, f->edgeptr[s]), *c = entity_of<Gco_edge>(b, f->edgeptr[t]);
        const int a_end = f->direction[s] > 0 ? a->vertid[1] : a->vertid[0];
        const int c_start = f->direction[t] > 0 ? c->vertid[0] : c->vertid[1];
        EXPECT_EQ(a_end, c_start) << s;
    }
}

// ---- degenerate slots ------------------------------------------------------------------------------------------

TEST(DegenerateSides, PoleLinesRunCounterClockwise)
{
    const double dom[4] = {0.0, 0.0, 10.0, TWO_PI};
    struct Case {
        double arrive_u;      // u where the loop reaches the apex line
        double from, to;      // v where the loop reaches and leaves u = 0
        int closed;           // closed in v
        double line_end;      // v at the end of the inserted line
    } cases[] = {{0.0, 0.2, 5.9, 1, 5.9 - TWO_PI}, {0.0, 5.9, 0.2, 1, 0.2},
                 // An arrival within a tenth of the range of the line counts
                 // as on it, and the line starts where the curve ends.
                 {0.5, 0.2, 5.9, 0, 5.9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        // One curve comes down to the apex line, the other leaves it.
        Gco_face *f =
            face_of_curves(0, {uv_line(5.0, 3.0, c.arrive_u, c.from), uv_line(0.0, c.to, 5.0, 3.0)}, {5, 6});
        int inserted = 0;
        EXPECT_EQ(add_degenerate_side_slots_u(f, dom, 1, c.closed, &inserted), 0);
        EXPECT_EQ(inserted, 1);
        ASSERT_EQ(f->nedges[0], 3);
        EXPECT_EQ(f->edgeptr[1], 0);
        EXPECT_EQ(f->direction[1], 1);
        const Gco_pcurve *line = f->edgecurve[1];
        ASSERT_NE(line, nullptr);
        EXPECT_NEAR(first_u(line), c.arrive_u, 1e-12);
        EXPECT_NEAR(line->points[1] + line->origin[1], c.from, 1e-12);
        EXPECT_NEAR(last_coord(line, 0), 0.0, 1e-12);
        EXPECT_NEAR(last_coord(line, 1), c.line_end, 1e-12);
        free_face(&f);
    }
}

TEST_F(SeamSplit, LoopRoundTheConeGetsAPoleLoopAtItsApex)
{
    for (int code : {1, 2}) {
        SCOPED_TRACE(code);
        open_progress("pole.txt", false);
        Model_block b;
        const int cone = add_cone_surface(b, 10.0, M_PI / 6.0);
        int uc = 0, vc = 0;
        double dom[4];
        ASSERT_EQ(check_surface_closed(b.data(), cone, &uc, &vc, dom), 0);
        // One loop running once round the cone towards larger v, at u = 0.
        const int face = b.add(GCO_FACE, face_of_curves(cone, {uv_line(0.0, dom[1], 0.0, dom[3])}, {0}));
        ASSERT_EQ(grow_gco_data(&b.block, 1), 0);
        int next = b.block.num_ents;
        const int r = process_degenerate_u_sides(code, entity_of<Gco_face>(b, face), b.data(), &next);
        b.block.num_ents = next;
        const Gco_face *f = entity_of<Gco_face>(b, face);
        if (code == 2) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(f->ndom, 1);
            EXPECT_EQ(progress_text(), "WARN : Unable to process degenerate surface edges for surface id " +
                                           std::to_string(cone) + "\n");
            continue;
        }
        EXPECT_EQ(r, 0);
        ASSERT_EQ(f->ndom, 2);
        EXPECT_EQ(f->nedges[0], 1);
        EXPECT_EQ(f->nedges[1], 1);
        const int vertex = -f->edgeptr[0];
        ASSERT_EQ(vertex, next - 1);
        ASSERT_EQ(b.data()[vertex].header->entity_type, GCO_VERTEX);
        double apex[3];
        const double at[2] = {dom[0], dom[1]};
        ASSERT_EQ(eval_surface_points(b.data(), cone, 1, at, apex), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(entity_of<Gco_vertex>(b, vertex)->org[k], apex[k], 1e-9);
        const Gco_pcurve *line = f->edgecurve[0];
        EXPECT_NEAR(first_u(line), dom[0], 1e-12);
        EXPECT_NEAR(line->points[1] + line->origin[1], dom[3], 1e-12);
        EXPECT_NEAR(last_coord(line, 1), dom[1], 1e-12);
    }
}

TEST_F(SeamSplit, SeamFaceOfASphereGetsItsPoleSlots)
{
    // A sphere closed in u with poles at both ends of v, covered by one
    // face whose loop is its seam edge used up and back at u = 0: no
    // junction jumps, so nothing is inserted on the way; the face is
    // closed along both pole lines.
    Model_block b;
    const int sphere = b.add(GCO_PSURFACE, make_sphere_psurface(2.0));
    int uc = 0, vc = 0;
    double dom[4];
    ASSERT_EQ(check_surface_closed(b.data(), sphere, &uc, &vc, dom), 0);
    ASSERT_EQ(uc, 1);
    const int seam = 7;
    const int face = b.add(GCO_FACE, face_of_curves(sphere, {uv_line(dom[0], dom[1], dom[0], dom[3]),
                                                             uv_line(dom[0], dom[3], dom[0], dom[1])},
                                                    {seam, seam}));
    int next = b.block.num_ents;
    EXPECT_EQ(process_degenerate_v_sides(3, entity_of<Gco_face>(b, face), b.data(), &next), 0);
    EXPECT_EQ(next, b.block.num_ents);
    const Gco_face *f = entity_of<Gco_face>(b, face);
    ASSERT_EQ(f->ndom, 1);
    ASSERT_EQ(f->nedges[0], 4);
    int degenerate = 0, uses = 0;
    for (int s = 0; s < 4; ++s) {
        degenerate += f->edgeptr[s] == 0;
        uses += f->edgeptr[s] == seam;
    }
    EXPECT_EQ(degenerate, 2);
    EXPECT_EQ(uses, 2);
}

TEST_F(SeamSplit, CylinderFacesNeedNoDegenerateSlots)
{
    Model_block b;
    const Brep_model m = build_cylinder(b);
    const std::string before = dump_block(b);
    EXPECT_EQ(fix_face_periodic_seam(b.data(), m.faces[0]), 0);
    EXPECT_EQ(dump_block(b), before);
}

// ---- surface-check points -----------------------------------------------------------------------------------------

class SurfaceCheck : public SeamSplit {
protected:
    void SetUp() override
    {
        SeamSplit::SetUp();
        translator_options.surf_check = 1;
    }
    // Two half-cylinder faces meeting along v = pi (u = z in 0 .. 2).
    void build_halves()
    {
        surface = add_cylinder_surface(b, 1.0);
        const double lo[2] = {0.0, M_PI}, hi[2] = {M_PI, TWO_PI};
        for (int k = 0; k < 2; ++k)
            faces[k] = b.add(GCO_FACE, face_of_curves(surface, {uv_line(0, lo[k], 2, lo[k]), uv_line(2, lo[k], 2, hi[k]),
                                                                uv_line(2, hi[k], 0, hi[k]), uv_line(0, hi[k], 0, lo[k])}));
        const int ids[1] = {surface};
        ASSERT_EQ(copy_entity_list(b.data(), ids, 1, &copy.block), 0);
    }
    std::vector<std::vector<double>> points_of(int face)
    {
        std::vector<std::vector<double>> out;
        for (int pos = -1; find_next_attribute(b.data(), face, FACET_POINT_CODE, &pos) == 0;) {
            double v[5];
            int n = 5;
            EXPECT_EQ(get_double_attribute_values(b.data(), face, pos, &n, v), 0);
            out.push_back(std::vector<double>(v, v + 5));
        }
        return out;
    }
    Model_block b;
    Test_block copy;
    int surface = 0, faces[2] = {0, 0};
};

TEST_F(SurfaceCheck, PointsAreKeptAsFacetPointAttributes)
{
    build_halves();
    const double p[3] = {std::cos(-0.1), std::sin(-0.1), 0.7}, uv[2] = {0.0, 0.0};
    EXPECT_EQ(update_surface_check_uv(b.data(), faces[0]), -1);
    add_facet_point_attribute(b.data(), faces[0], p, uv);
    int pos = -1, code = 0, type = 0, n = 0;
    ASSERT_EQ(find_next_attribute(b.data(), faces[0], FACET_POINT_CODE, &pos), 0);
    ASSERT_EQ(get_attribute_info(b.data(), faces[0], pos, &code, &type, &n), 0);
    EXPECT_EQ(code, 241103);
    EXPECT_EQ(type, 'd');
    EXPECT_EQ(n, 5);
    EXPECT_EQ(b.data()[faces[0]].attributes->records[pos].known, 'k');
    EXPECT_STREQ(b.data()[faces[0]].attributes->records[pos].name, "FACET_POINT");

    EXPECT_EQ(update_surface_check_uv(b.data(), faces[0]), 0);
    const auto pts = points_of(faces[0]);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0][3], 0.7, 1e-6);
    EXPECT_NEAR(pts[0][4], TWO_PI - 0.1, 1e-6);
    EXPECT_EQ(update_surface_check_uv(b.data(), surface), -1);

    // A point that does not project keeps the (u, v) it had.
    const int point = b.add(GCO_POINT, create_point(100, 0.0, 0.0, 0.0));
    entity_of<Gco_face>(b, faces[1])->surfid = point;
    const double kept[2] = {0.3, 0.4};
    add_facet_point_attribute(b.data(), faces[1], p, kept);
    EXPECT_EQ(update_surface_check_uv(b.data(), faces[1]), 0);
    EXPECT_EQ(points_of(faces[1])[0], (std::vector<double>{p[0], p[1], p[2], 0.3, 0.4}));

    translator_options.surf_check = 0;
    EXPECT_EQ(update_surface_check_uv(b.data(), faces[1]), 0);
}

TEST_F(SurfaceCheck, SplitFacePointsGoToTheFacesHoldingThem)
{
    build_halves();
    struct Point {
        double u, v;
        bool in_first, in_second;
    } points[] = {{0.5, M_PI / 2, true, false}, {0.5, M_PI, true, true}, {1.5, 1.5 * M_PI, false, true},
                  {3.0, 1.0, false, false}};
    for (const Point &p : points) {
        const double xyz[3] = {std::cos(p.v), std::sin(p.v), p.u}, uv[2] = {p.u, p.v};
        add_facet_point_attribute(b.data(), faces[0], xyz, uv);
    }
    b.data()[faces[0]].attributes->records[0].code = 1001;  // one other attribute stays
    const double xyz[3] = {0, 1, 0.5}, uv[2] = {0.5, M_PI / 2};
    add_facet_point_attribute(b.data(), faces[0], xyz, uv);

    const int ids[2] = {faces[0], faces[1]};
    EXPECT_EQ(apportion_surface_check_data(b.data(), ids, 2, copy.data(), 0), 0);
    const auto first = points_of(faces[0]), second = points_of(faces[1]);
    std::vector<std::vector<double>> want_first, want_second;
    for (const Point &p : points) {
        if (&p == &points[0]) continue;  // its code was changed above
        const std::vector<double> v{std::cos(p.v), std::sin(p.v), p.u, p.u, p.v};
        if (p.in_first) want_first.push_back(v);
        if (p.in_second) want_second.push_back(v);
    }
    want_first.push_back({0, 1, 0.5, 0.5, M_PI / 2});
    // Points inside the first face leave the list before the second is tried.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], want_first[0]);
    EXPECT_EQ(first[1], want_first[1]);
    ASSERT_EQ(second.size(), want_second.size());
    for (size_t i = 0; i < second.size(); ++i) EXPECT_EQ(second[i], want_second[i]);
    int pos = -1;
    EXPECT_EQ(find_next_attribute(b.data(), faces[0], 1001, &pos), 0);
    EXPECT_EQ(progress_text(), "");
}

TEST_F(SurfaceCheck, ValidationHandsThePointsToTheHalves)
{
    const Brep_model m = build_cylinder(b);
    // As in the RERERE preparation, the faces carry their uv curves.
    ASSERT_EQ(generate_face_edge_data_by_sampling(b.data(), m.faces[0]), 0);
    for (double v : {M_PI / 2, 1.5 * M_PI, M_PI}) {
        const double p[3] = {std::cos(v), std::sin(v), 1.0}, uv[2] = {1.0, v};
        add_facet_point_attribute(b.data(), m.faces[0], p, uv);
    }
    ASSERT_EQ(validate_gco_solid(&b.block, m.solid), 0);
    const Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
    ASSERT_EQ(solid->nfaces[0], 4);
    auto vs = [&](int face) {
        std::vector<double> out;
        for (const auto &p : points_of(face)) out.push_back(p[4]);
        return out;
    };
    const std::vector<double> kept = vs(m.faces[0]), made = vs(solid->faceid[3]);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NEAR(kept[0], 1.5 * M_PI, 1e-6);
    EXPECT_NEAR(kept[1], M_PI, 1e-6);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NEAR(made[0], M_PI / 2, 1e-6);
    EXPECT_NEAR(made[1], M_PI, 1e-6);
    EXPECT_EQ(progress_text(), "");
}

TEST(SurfaceCheckPolygon, InsideBoundaryAndOutside)
{
    // Counter-clockwise unit square.
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    struct Case {
        double u, v;
        int where;
    } cases[] = {{0.5, 0.5, 0}, {0.5, 0.0, 1}, {1.0, 0.5, 1}, {1.5, 0.5, -1}, {0.5, -0.1, -1}};
    for (const Case &c : cases) EXPECT_EQ(point_in_uv_polygon(4, square, c.u, c.v), c.where) << c.u << " " << c.v;
    // A clockwise loop holds nothing inside.
    const double clockwise[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    EXPECT_EQ(point_in_uv_polygon(4, clockwise, 0.5, 0.5), -1);
}

}  // namespace seam_test
