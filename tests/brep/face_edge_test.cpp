// The uv edge data of whole faces: both drivers on the B-rep fixtures with
// the rules of complete data checked curve by curve, vertex loops and
// degenerate slots along poles, the signed uv area, the face constructor's
// services, and the drivers' messages and failure marks.
#include "brep/analysis.h"
#include "brep/conversion_services.h"
#include "brep/face_edge.h"
#include "brep/output_prep.h"

#include "gco/freeform.h"
#include "gco/misc_entities.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/brep_builders.h"
#include "tests/support/hook_tables.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {


Gco_face *face_of(Test_block &b, int id) { return static_cast<Gco_face *>(b.data()[id].entity); }

void start_of(const Gco_pcurve *c, double *uv)
{
    uv[0] = c->points[0] + c->origin[0];
    uv[1] = c->points[1] + c->origin[1];
}
void end_of(const Gco_pcurve *c, double *uv)
{
    const int n = c->npoints - 1;
    uv[0] = c->points[4 * n] + c->origin[0];
    uv[1] = c->points[4 * n + 1] + c->origin[1];
}

// The rules of complete face edge data: every slot has a uv curve, each
// curve starts where the one before it ends (a loop that wraps round a
// closed surface closes up to one period), vertex loops and degenerate
// slots run along a pole line, and every curve maps onto the surface near
// its edge's ends.
void expect_complete_edge_data(Test_block &b, int face_id, const char *what)
{
    SCOPED_TRACE(what);
    Gco_data *d = b.data();
    Gco_face *f = face_of(b, face_id);
    int ucode = 0, vcode = 0, uclosed = 0, vclosed = 0;
    double dom[4], cd[4];
    get_surface_extents_fixed_tol(d, f->surfid, &ucode, &vcode, dom);
    ASSERT_EQ(check_surface_closed(d, f->surfid, &uclosed, &vclosed, cd), 0);
    const double period[2] = {dom[2] - dom[0], dom[3] - dom[1]};
    for (int l = 0, first = 0; l < f->ndom; first += f->nedges[l], ++l) {
        const int n = f->nedges[l];
        for (int p = 0; p < n; ++p) {
            const int s = first + p;
            ASSERT_NE(f->edgecurve[s], nullptr) << "slot " << s;
            double a[2], e[2];
            start_of(f->edgecurve[s], a);
            end_of(f->edgecurve[s], e);
            if (f->edgeptr[s] <= 0) {
                // Along a pole line: u fixed at a degenerate u boundary, or v at a v one.
                const bool on_u = ucode && a[0] == e[0] && (a[0] == dom[0] || a[0] == dom[2]);
                const bool on_v = vcode && a[1] == e[1] && (a[1] == dom[1] || a[1] == dom[3]);
                EXPECT_TRUE(on_u || on_v) << "slot " << s << " (" << a[0] << "," << a[1] << ")-(" << e[0] << ","
                                          << e[1] << ")";
            } else {
                Gco_edge *edge = static_cast<Gco_edge *>(d[f->edgeptr[s]].entity);
                const int v0 = edge->vertid[f->direction[s] < 1 ? 1 : 0];
                const double *x = static_cast<Gco_vertex *>(d[v0].entity)->org;
                double p3[3];
                ASSERT_EQ(eval_surface_points(d, f->surfid, 1, a, p3), 0);
                EXPECT_LT(std::hypot(std::hypot(p3[0] - x[0], p3[1] - x[1]), p3[2] - x[2]), 1e-4) << "slot " << s;
            }
            if (n == 1 && f->edgeptr[s] < 0) continue;
            const int prev = first + (p == 0 ? n - 1 : p - 1);
            double pe[2];
            end_of(f->edgecurve[prev], pe);
            for (int c = 0; c < 2; ++c) {
                double gap = std::fabs(pe[c] - a[c]);
                // Only the loop's closing joint may differ by a whole period.
                if (p == 0 && (c == 0 ? uclosed : vclosed) == 1) gap = std::min(gap, std::fabs(gap - period[c]));
                EXPECT_LT(gap, 1e-5) << "slot " << s << " coordinate " << c;
            }
        }
    }
}

int total_slots(const Gco_face *f)
{
    int n = 0;
    for (int l = 0; l < f->ndom; ++l) n += f->nedges[l];
    return n;
}

int count_curves(const Gco_face *f)
{
    int n = 0;
    for (int s = 0; s < total_slots(f); ++s) n += f->edgecurve[s] != nullptr;
    return n;
}

void set_line(Gco_face *f, int slot, double u0, double v0, double u1, double v1)
{
    if (f->edgecurve[slot]) free_pcurve(&f->edgecurve[slot]);
    ASSERT_NE(create_uv_line_pcurve(u0, v0, u1, v1, &f->edgecurve[slot]), nullptr);
}

// A plane face of one counter-clockwise loop of four string edges round the
// unit square (unit uvec and vvec in the xy plane).
int unit_square_face(Test_block &b)
{
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, x, y);
    const double c[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = add_vertex(b, c[k]);
    std::vector<Slot> loop;
    for (int k = 0; k < 4; ++k) {
        const double *p = c[k], *q = c[(k + 1) % 4];
        const int curve = add_string_curve(b, {p[0], p[1], p[2], q[0], q[1], q[2]});
        loop.push_back({add_edge(b, curve, v[k], v[(k + 1) % 4]), 1});
    }
    return add_face(b, plane, {loop});
}

using Driver = int (*)(Gco_data *, int);

void expect_same_face(const Gco_face *a, const Gco_face *b)
{
    EXPECT_EQ(a->dirn, b->dirn);
    ASSERT_EQ(a->ndom, b->ndom);
    for (int l = 0; l < a->ndom; ++l) ASSERT_EQ(a->nedges[l], b->nedges[l]);
    for (int s = 0; s < total_slots(a); ++s) {
        EXPECT_EQ(a->edgeptr[s], b->edgeptr[s]) << s;
        EXPECT_EQ(a->direction[s], b->direction[s]) << s;
        ASSERT_EQ(a->edgecurve[s] == nullptr, b->edgecurve[s] == nullptr) << s;
        if (a->edgecurve[s]) {
            EXPECT_EQ(compare_pcurves(a->edgecurve[s], b->edgecurve[s], 0.0), 1) << s;
        }
    }
}

}  // namespace

class FaceEdgeData : public Progress_fixture {};

// ---- whole faces ------------------------------------------------------------------------------------

TEST_F(FaceEdgeData, BothDriversCompleteEveryFixture)
{
    open_progress("fixtures.txt", false);
    struct Fixture {
        const char *name;
        std::function<Brep_model(Test_block &)> build;
        double area_sign;  // sign of the uv area of the first face; 0 not checked
    } fixtures[] = {
        {"box", build_box, -1},
        {"cylinder", build_cylinder, -1},
        {"cone apex", build_cone_with_apex, -1},
        {"sphere cap", [](Test_block &b) { return build_sphere_face(b, false); }, -1},
        {"torus strip", build_torus_face, -1},
        {"psurface", [](Test_block &b) { return build_psurface_face(b, 4); }, -1},
    };
    const struct {
        const char *name;
        Driver run;
    } drivers[] = {{"standard", generate_face_edge_data}, {"sampling", generate_face_edge_data_by_sampling}};
    for (const Fixture &fx : fixtures)
        for (const auto &driver : drivers) {
            SCOPED_TRACE(std::string(fx.name) + " / " + driver.name);
            Test_block b;
            const Brep_model m = fx.build(b);
            for (int face : m.faces) {
                ASSERT_EQ(driver.run(b.data(), face), 0) << "face " << face;
                expect_complete_edge_data(b, face, fx.name);
                EXPECT_EQ(b.data()[face].he_id, face);
            }
            double area = 0.0;
            ASSERT_EQ(compute_face_uv_area(b.data(), m.faces[0], &area), 0);
            EXPECT_EQ(area < 0.0 ? -1.0 : 1.0, fx.area_sign) << "area " << area;
        }
}

TEST_F(FaceEdgeData, UnitSquareOnAPlane)
{
    open_progress("square.txt", false);
    Test_block b;
    const int face = unit_square_face(b);
    double area = 0.0;
    // Without uv curves the area comes from curves made and freed again.
    ASSERT_EQ(compute_face_uv_area(b.data(), face, &area), 0);
    EXPECT_NEAR(area, -2.0, 1e-9);
    EXPECT_EQ(count_curves(face_of(b, face)), 0);

    ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
    expect_complete_edge_data(b, face, "square");
    Gco_face *f = face_of(b, face);
    for (int s = 0; s < 4; ++s) {
        double a[2], e[2];
        start_of(f->edgecurve[s], a);
        end_of(f->edgecurve[(s + 3) % 4], e);
        EXPECT_EQ(a[0], e[0]);
        EXPECT_EQ(a[1], e[1]);
    }
    ASSERT_EQ(compute_face_uv_area(b.data(), face, &area), 0);
    EXPECT_NEAR(area, -2.0, 1e-9);
    EXPECT_EQ(count_curves(f), 4);
    // The loop walked the other way encloses the same area clockwise.
    reverse_face(reinterpret_cast<Gco_face **>(&b.data()[face].entity));
    ASSERT_EQ(compute_face_uv_area(b.data(), face, &area), 0);
    EXPECT_NEAR(area, 2.0, 1e-9);
}

// Looking at a face (its uv area, the wrap sense of one of its loops)
// builds the uv curves it lacks and frees them again: the face is left as
// it was, the curves it had included, and a build that fails leaves no
// failure mark on it.
TEST_F(FaceEdgeData, LookingAtAFaceLeavesItAsItWas)
{
    open_progress("looks.txt", false);
    Test_block b;
    // A vertex loop away from the sphere's poles: its curve cannot be built.
    const int sphere = add_sphere_surface(b, 1.0);
    const double side[3] = {1, 0, 0};
    const int face = add_face(b, sphere, {{{-add_vertex(b, side), 1}}});
    double area = 0.0;
    EXPECT_EQ(compute_face_uv_area(b.data(), face, &area), -1);
    EXPECT_EQ(b.data()[face].he_id, face);
    EXPECT_EQ(get_loop_wrap_direction(b.data(), face, 0), 0);
    EXPECT_EQ(b.data()[face].he_id, face);
    EXPECT_EQ(count_curves(face_of(b, face)), 0);

    // The square with its first slot emptied: the loop closes along the
    // chord, which is the missing side.
    const int square = unit_square_face(b);
    ASSERT_EQ(generate_face_edge_data(b.data(), square), 0);
    Gco_face *f = face_of(b, square);
    free_pcurve(&f->edgecurve[0]);
    const std::vector<Gco_pcurve *> kept(f->edgecurve, f->edgecurve + 4);
    ASSERT_EQ(compute_face_uv_area(b.data(), square, &area), 0);
    EXPECT_NEAR(area, -2.0, 1e-9);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(f->edgecurve[s], kept[s]) << s;
}

// ---- poles ---------------------------------------------------------------------------------------------

TEST_F(FaceEdgeData, ConeApexVertexLoopAndDegenerateSlot)
{
    open_progress("cone.txt", false);
    Test_block b;
    const Brep_model m = build_cone_with_apex(b);
    ASSERT_EQ(generate_face_edge_data(b.data(), m.faces[0]), 0);
    Gco_face *f = face_of(b, m.faces[0]);
    double a[2], e[2];
    start_of(f->edgecurve[1], a);
    end_of(f->edgecurve[1], e);
    EXPECT_NEAR(a[0], -20.0, 1e-9);
    EXPECT_NEAR(a[1], 2 * PI, 1e-12);
    EXPECT_NEAR(e[0], -20.0, 1e-9);
    EXPECT_EQ(e[1], 0.0);

    // A degenerate slot between an edge arriving at the apex at v = 0.2 and
    // one leaving it at v = 5.0 runs down the apex line by less than a period.
    const int face = add_face(b, m.surfaces[0], {{{m.edges[0], 1}, {0, 1}, {m.edges[0], 1}}});
    Gco_face *g = face_of(b, face);
    set_line(g, 0, 0.0, 0.2, -20.0, 0.2);
    set_line(g, 2, -20.0, 5.0, 0.0, 5.0);
    ASSERT_EQ(make_degenerate_edge_uv_line(b.data(), face, 0, 1, 1), 0);
    ASSERT_EQ(g->nedges[0], 3);
    start_of(g->edgecurve[1], a);
    end_of(g->edgecurve[1], e);
    EXPECT_NEAR(a[0], -20.0, 1e-9);
    EXPECT_NEAR(a[1], 0.2 + 2 * PI, 1e-12);
    EXPECT_NEAR(e[0], -20.0, 1e-9);
    EXPECT_NEAR(e[1], 5.0, 1e-12);

    // Neighbours that meet at one point of the apex line: the loop goes once
    // round the apex.
    set_line(g, 2, -20.0, 0.2, 0.0, 0.2);
    ASSERT_EQ(make_degenerate_edge_uv_line(b.data(), face, 0, 1, 1), 0);
    start_of(g->edgecurve[1], a);
    end_of(g->edgecurve[1], e);
    EXPECT_NEAR(a[1] - e[1], 2 * PI, 1e-12);
    // A neighbour without a curve, or a slot of another loop position, fails.
    free_pcurve(&g->edgecurve[0]);
    EXPECT_EQ(make_degenerate_edge_uv_line(b.data(), face, 0, 1, 1), -1);
    EXPECT_EQ(make_degenerate_edge_uv_line(b.data(), face, 3, 0, 0), -1);
    EXPECT_EQ(make_degenerate_edge_uv_line(b.data(), m.surfaces[0], 0, 0, 0), -1);
}

TEST_F(FaceEdgeData, SphereVertexLoopPicksItsPole)
{
    open_progress("sphere.txt", false);
    Test_block b;
    const int sphere = add_sphere_surface(b, 1.0);
    const double north[3] = {0, 0, 1}, south[3] = {0, 0, -1}, side[3] = {1, 0, 0};
    struct Case {
        const double *at;
        int result;
        double u;  // the pole line's u
    } cases[] = {{north, 0, PI / 2}, {south, 0, -PI / 2}, {side, -1, 0}};
    for (const Case &c : cases) {
        const int v = add_vertex(b, c.at);
        Gco_pcurve *line = nullptr;
        ASSERT_EQ(make_vertex_loop_uv_line(b.data(), sphere, v, &line), c.result);
        if (c.result != 0) continue;
        EXPECT_NEAR(line->points[0], c.u, 1e-12);
        EXPECT_NEAR(line->points[4], c.u, 1e-12);
        // Counter-clockwise: up in v along the high pole, down along the low one.
        EXPECT_EQ(line->points[5] > line->points[1], c.u > 0);
        free_pcurve(&line);
    }
    EXPECT_NE(progress_text().find("Error in position of vertex on degenerate surface\n"), std::string::npos);
}

// A sphere face of a latitude circle and a loop of one degenerate slot: the
// sense in which the circle wraps round in v picks the pole line of the
// degenerate slot. Asking the circle's loop for that sense while the
// degenerate slot is still empty must use the circle's curve as it stands.
TEST_F(FaceEdgeData, DegenerateLoopOnASphereRunsAlongThePoleTheCircleWrapsTo)
{
    open_progress("sphere_degenerate.txt", false);
    const double r = std::cos(PI / 4.0), h = std::sin(PI / 4.0);
    const double start[3] = {r, 0, h}, centre[3] = {0, 0, h}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    struct Case {
        int direction;
        double u, v0, v1;  // the pole line
    } cases[] = {{-1, PI / 2, 0.0, 2 * PI}, {1, -PI / 2, 2 * PI, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        Test_block b;
        const int sphere = add_sphere_surface(b, 1.0);
        const int v = add_vertex(b, start);
        const int e = add_edge(b, add_arc_curve(b, centre, x, y, r, 0.0, 2 * PI), v, v);
        const int face = add_face(b, sphere, {{{0, 1}}, {{e, c.direction}}});
        auto expect_pole_line = [&](Gco_face *f) {
            ASSERT_NE(f->edgecurve[0], nullptr);
            double a[2], z[2];
            start_of(f->edgecurve[0], a);
            end_of(f->edgecurve[0], z);
            EXPECT_NEAR(a[0], c.u, 1e-12);
            EXPECT_NEAR(z[0], c.u, 1e-12);
            EXPECT_NEAR(a[1], c.v0, 1e-9);
            EXPECT_NEAR(z[1], c.v1, 1e-9);
        };
        ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
        Gco_face *f = face_of(b, face);
        expect_complete_edge_data(b, face, "sphere");
        expect_pole_line(f);

        free_pcurve(&f->edgecurve[0]);
        Gco_pcurve *circle = f->edgecurve[1];
        EXPECT_EQ(get_loop_wrap_direction(b.data(), face, 1), 2 * c.direction);
        EXPECT_EQ(f->edgecurve[0], nullptr);
        EXPECT_EQ(f->edgecurve[1], circle);
        ASSERT_EQ(make_degenerate_edge_uv_line(b.data(), face, 0, 0, 0), 0);
        EXPECT_EQ(f->edgecurve[1], circle);
        expect_pole_line(f);
    }
}

TEST_F(FaceEdgeData, VertexLoopOnAPlaneMarksTheFace)
{
    open_progress("plane_vertex.txt", false);
    gco_progress_globals.errors = 0;
    Test_block b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, x, y);
    const int v = add_vertex(b, o);
    const int face = add_face(b, plane, {{{-v, 1}}});
    EXPECT_EQ(generate_face_edge_data(b.data(), face), -1);
    EXPECT_EQ(b.data()[face].he_id, -9999);
    const std::string text = progress_text();
    // The driver's own line is written whatever the errors switch says.
    EXPECT_NE(text.find("Error in generation of face " + std::to_string(face) + " vertex loop data\n"),
              std::string::npos);
    gco_progress_globals.errors = 1;
    b.data()[face].he_id = face;
    EXPECT_EQ(generate_face_edge_data(b.data(), face), -1);
    EXPECT_NE(progress_text().find("Error in definition of vertex loop for non-degenerate surface\n"),
              std::string::npos);
}

// A bilinear patch whose first row and first column both collapse to one
// point: a pole in u and in v, so no single pole line can hold the loop.
TEST_F(FaceEdgeData, VertexLoopOnADoublyDegeneratePatchIsRefused)
{
    open_progress("doubly_degenerate_vertex.txt", false);
    gco_progress_globals.errors = 1;
    Test_block b;
    const std::vector<double> xyz = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    const int patch = b.add(GCO_PSURFACE, make_polynomial_psurface(1, 1, 2, 2, xyz));
    int ucode = 0, vcode = 0;
    double d[4];
    get_surface_extents_fixed_tol(b.data(), patch, &ucode, &vcode, d);
    ASSERT_NE(ucode, 0);
    ASSERT_NE(vcode, 0);
    const double o[3] = {0, 0, 0};
    const int v = add_vertex(b, o);
    Gco_pcurve *uv = nullptr;
    EXPECT_EQ(make_vertex_loop_uv_line(b.data(), patch, v, &uv), -1);
    EXPECT_EQ(uv, nullptr);
    EXPECT_NE(progress_text().find("Error in definition of vertex loop for doubly--degenerate surface\n"),
              std::string::npos);
}

TEST_F(FaceEdgeData, UnsupportedEdgeCurveWithAndWithoutEarlierCurve)
{
    open_progress("point_edge.txt", false);
    Test_block b;
    const int face = unit_square_face(b);
    ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
    Gco_face *f = face_of(b, face);
    // Slot 1's edge now runs on a point entity.
    const double at[3] = {1, 0, 0};
    const int point = b.add(GCO_POINT, create_point(101, at));
    Gco_edge *edge = static_cast<Gco_edge *>(b.data()[f->edgeptr[1]].entity);
    edge->curvid = point;
    const std::string line = "Error in generation of face " + std::to_string(face) + " edge data\n";

    // With its earlier curve kept: -1, no line, no mark, loop still aligned.
    Gco_pcurve *kept = f->edgecurve[1];
    EXPECT_EQ(generate_face_edge_data(b.data(), face), -1);
    EXPECT_EQ(f->edgecurve[1], kept);
    EXPECT_EQ(b.data()[face].he_id, face);
    std::string text = progress_text();
    EXPECT_NE(text.find("Error in creation of edge curve "), std::string::npos);
    EXPECT_NE(text.find("- unsupported curve type 1\n"), std::string::npos);
    EXPECT_EQ(text.find(line), std::string::npos);
    expect_complete_edge_data(b, face, "kept");

    // Without one: the line and the mark.
    free_pcurve(&f->edgecurve[1]);
    EXPECT_EQ(generate_face_edge_data(b.data(), face), -1);
    EXPECT_EQ(b.data()[face].he_id, -9999);
    EXPECT_NE(progress_text().find(line), std::string::npos);
    // The sampling driver clears an earlier mark to -9998 before it runs.
    edge->curvid = add_string_curve(b, {1, 0, 0, 1, 1, 0});
    EXPECT_EQ(generate_face_edge_data_by_sampling(b.data(), face), 0);
    EXPECT_EQ(b.data()[face].he_id, -9998);
}

TEST_F(FaceEdgeData, IdsOfOtherTypesFail)
{
    open_progress("bad_ids.txt", false);
    Test_block b;
    const int face = unit_square_face(b);
    const int plane = face_of(b, face)->surfid;
    double area = 0.0;
    for (int id : {plane, -1, -5}) {
        EXPECT_EQ(generate_face_edge_data(b.data(), id), -1);
        EXPECT_EQ(generate_face_edge_data_by_sampling(b.data(), id), -1);
        EXPECT_EQ(compute_face_uv_area(b.data(), id, &area), -1);
        EXPECT_EQ(get_loop_wrap_direction(b.data(), id, 0), 0);
    }
    Gco_pcurve *c = nullptr;
    EXPECT_EQ(make_vertex_loop_uv_line(b.data(), plane, face, &c), -1);
    // An edge slot naming a vertex fails its slot and marks the face.
    Gco_face *f = face_of(b, face);
    const int vertex = static_cast<Gco_edge *>(b.data()[f->edgeptr[0]].entity)->vertid[0];
    f->edgeptr[0] = vertex;
    EXPECT_EQ(generate_face_edge_data(b.data(), face), -1);
    EXPECT_EQ(b.data()[face].he_id, -9999);
}

// ---- face constructor services ---------------------------------------------------------------------------

TEST(FaceConstructor, CreateFaceModes)
{
    Gco_face *f = create_face(2100, 4, 9, 0, 0, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->gco_type, 25);
    EXPECT_EQ(f->solid, 4);
    EXPECT_EQ(f->surfid, 9);
    EXPECT_EQ(f->edgeptr[0], 0);
    EXPECT_EQ(f->direction[0], 1);
    EXPECT_EQ(f->edgecurve[0], nullptr);
    EXPECT_EQ(f->nedges[0], 0);
    double box[4] = {7, 7, 7, 7};
    EXPECT_EQ(face_uv_extents(f, box), -1);
    EXPECT_EQ(box[0], 7);
    free_face(&f);

    f = create_face(2100, 1, 2, 2, 5, -1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ndom, 2);
    EXPECT_EQ(f->dirn, -1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(f->direction[k], 1);
    f->nedges[0] = 3;
    f->nedges[1] = 2;
    ASSERT_NE(create_uv_line_pcurve(0.5, 2.0, 1.0, -1.0, &f->edgecurve[1]), nullptr);
    ASSERT_NE(create_uv_line_pcurve(3.0, 0.0, 2.0, 1.0, &f->edgecurve[4]), nullptr);
    f->edgecurve[4]->origin[1] = 0.5;
    ASSERT_EQ(face_uv_extents(f, box), 0);
    EXPECT_EQ(box[0], 0.5);
    EXPECT_EQ(box[1], -1.0);
    EXPECT_EQ(box[2], 3.0);
    EXPECT_EQ(box[3], 2.0);
    // Reversed twice, the face is what it was.
    Gco_face *copy = copy_face(&f);
    reverse_face(&f);
    EXPECT_EQ(f->dirn, 1);
    // Each loop's slots in reverse order, each curve reversed.
    ASSERT_NE(f->edgecurve[1], nullptr);
    EXPECT_EQ(f->edgecurve[1]->points[0], 1.0);
    ASSERT_NE(f->edgecurve[3], nullptr);
    EXPECT_EQ(f->edgecurve[3]->points[0], 2.0);
    EXPECT_EQ(f->edgecurve[4], nullptr);
    EXPECT_EQ(f->direction[3], -1);
    reverse_face(&f);
    expect_same_face(copy, f);
    free_face(&copy);
    free_face(&f);

    // Without (u,v) curves the loops are still turned.
    Gco_face *bare = create_face(2100, 1, 2, 2, 5, 1);
    ASSERT_NE(bare, nullptr);
    bare->nedges[0] = 3;
    bare->nedges[1] = 2;
    const int ids[5] = {1, 2, 3, 4, -5}, senses[5] = {1, -1, 1, 1, 1};
    for (int k = 0; k < 5; ++k) {
        bare->edgeptr[k] = ids[k];
        bare->direction[k] = senses[k];
    }
    std::free(bare->edgecurve);
    bare->edgecurve = nullptr;
    reverse_face(&bare);
    EXPECT_EQ(bare->dirn, -1);
    const int turned_ids[5] = {3, 2, 1, -5, 4}, turned_senses[5] = {-1, 1, -1, -1, -1};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(bare->edgeptr[k], turned_ids[k]) << k;
        EXPECT_EQ(bare->direction[k], turned_senses[k]) << k;
    }
    free_face(&bare);

    Gco_face *empty = create_face(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->dirn, 1);
    EXPECT_EQ(empty->edgeptr, nullptr);
    free_face(&empty);
}

TEST(FaceConstructor, ComparePcurves)
{
    const double pts[12] = {0, 0, 0, 1, 1, 2, 0, 1, 3, 1, 0, 1};
    const double knots[4] = {0, 0, 1, 1};
    const double origin[3] = {0, 0, 0}, ext[2] = {0, 1};
    Gco_pcurve *a = create_pcurve(702, 2, 3, pts, knots, origin, 0, ext);
    Gco_pcurve *b = copy_pcurve(&a);
    EXPECT_EQ(compare_pcurves(a, b, 1e-6), 1);
    for (int k = 0; k < 4; ++k) b->knots[k] += 1.0;
    EXPECT_EQ(compare_pcurves(a, b, 1e-6), 2);
    b->knots[2] += 0.5;
    EXPECT_EQ(compare_pcurves(a, b, 1e-6), 0);
    free_pcurve(&b);
    b = copy_pcurve(&a);
    // The same points split differently between origin and control points.
    b->origin[0] = 1.0;
    for (int i = 0; i < 3; ++i) b->points[4 * i] -= 1.0;
    EXPECT_EQ(compare_pcurves(a, b, 1e-6), 2);
    b->points[5] += 0.01;
    EXPECT_EQ(compare_pcurves(a, b, 1e-6), 0);
    EXPECT_EQ(compare_pcurves(a, b, 0.1), 2);
    free_pcurve(&b);
    free_pcurve(&a);
}

TEST(FaceConstructor, CompositeCurveLength)
{
    fill_test_hook_tables();
    Test_block b;
    const int comp = add_bent_comp_crv(b);
    double length = 0.0;
    ASSERT_EQ(get_curve_length(b.data(), comp, &length), 0);
    EXPECT_NEAR(length, 7.0, 1e-12);
    // A member that names the composite itself cannot be measured.
    static_cast<Gco_comp_crv *>(b.data()[comp].entity)->curve_ids[1] = comp;
    EXPECT_EQ(get_curve_length(b.data(), comp, &length), -1);
}

// ---- splits at poles ---------------------------------------------------------------------------------------

TEST_F(FaceEdgeData, MeridianCircleIsCutAtBothPoles)
{
    open_progress("poles.txt", false);
    Test_block b;
    const Brep_model m = build_sphere_face(b, true);
    // The split makes its own room at the end of the records in use.
    const int n = b.block.num_ents;
    int count = n;
    ASSERT_EQ(split_face_edges_at_poles(m.faces[0], &b.block, &count), 0);
    b.block.num_ents = count;
    ASSERT_EQ(count, n + 6);
    Gco_data *d = b.data();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(d[n + 3 * k].header->entity_type, GCO_EDGE);
        EXPECT_EQ(d[n + 3 * k + 1].header->entity_type, GCO_CONIC);
        EXPECT_EQ(d[n + 3 * k + 2].header->entity_type, GCO_VERTEX);
        EXPECT_EQ(static_cast<Gco_edge *>(d[n + 3 * k].entity)->curvid, n + 3 * k + 1);
    }
    const double *south = static_cast<Gco_vertex *>(d[n + 2].entity)->org;
    const double *north = static_cast<Gco_vertex *>(d[n + 5].entity)->org;
    EXPECT_NEAR(south[2], -1.0, 1e-6);
    EXPECT_NEAR(north[2], 1.0, 1e-6);
    EXPECT_NEAR(std::hypot(south[0], south[1]), 0.0, 1e-6);
    EXPECT_NEAR(std::hypot(north[0], north[1]), 0.0, 1e-6);
    Gco_face *f = face_of(b, m.faces[0]);
    ASSERT_EQ(f->ndom, 1);
    ASSERT_EQ(f->nedges[0], 3);
    // The three edges run end to start round the loop and the vertices list them.
    for (int s = 0; s < 3; ++s) {
        const Gco_edge *e = static_cast<Gco_edge *>(d[f->edgeptr[s]].entity);
        const Gco_edge *next = static_cast<Gco_edge *>(d[f->edgeptr[(s + 1) % 3]].entity);
        EXPECT_EQ(e->vertid[1], next->vertid[0]) << s;
        EXPECT_EQ(e->faceid[0], m.faces[0]);
        for (int v : e->vertid) {
            const Gco_vertex *vx = static_cast<Gco_vertex *>(d[v].entity);
            EXPECT_NE(std::find(vx->edgelist, vx->edgelist + vx->ncurves, f->edgeptr[s]), vx->edgelist + vx->ncurves);
        }
    }
    // Nothing is left to cut.
    ASSERT_EQ(split_face_edges_at_poles(m.faces[0], &b.block, &count), 0);
    EXPECT_EQ(count, n + 6);
}

// A string of three points through a pole cannot be cut (only a string of
// one leg can): whichever leg the pole lies on, the scan ends with the error.
TEST_F(FaceEdgeData, StringThroughAPoleIsRefusedWhicheverLegHoldsIt)
{
    open_progress("string_pole.txt", false);
    const std::vector<double> orders[] = {{0.6, 0, 1, -0.3, 0, 1, -0.6, 0, 0.8}, {-0.6, 0, 0.8, -0.3, 0, 1, 0.6, 0, 1}};
    for (const std::vector<double> &pts : orders) {
        SCOPED_TRACE(pts[0]);
        Test_block b;
        const int sphere = add_sphere_surface(b, 1.0);
        const int v0 = add_vertex(b, pts.data()), v1 = add_vertex(b, pts.data() + 6);
        const int e = add_edge(b, add_string_curve(b, pts), v0, v1);
        const int face = add_face(b, sphere, {{{e, 1}}});
        const size_t before = progress_text().size();
        int count = b.block.num_ents;
        EXPECT_EQ(split_face_edges_at_poles(face, &b.block, &count), -1);
        b.block.num_ents = count;
        EXPECT_NE(progress_text().find("Error in splitting of sphere edge curve\n", before), std::string::npos);
    }
}

TEST_F(FaceEdgeData, SlotSplitsKeepTheLoopInOrder)
{
    open_progress("slot_split.txt", false);
    Test_block b;
    const Brep_model m = build_box(b);
    const int face = m.faces[0];
    Gco_face *f = face_of(b, face);
    ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
    // A forward and a reversed slot: the new edge follows the loop.
    int slots[2] = {-1, -1};
    for (int s = 3; s >= 0; --s) slots[f->direction[s] >= 1 ? 0 : 1] = s;
    ASSERT_EQ(f->direction[slots[0]], 1);
    ASSERT_EQ(f->direction[slots[1]], -1);
    for (int which = 0; which < 2; ++which) {
        f = face_of(b, face);
        int slot = slots[which];
        for (int s = 0; s < which; ++s) slot += slot > slots[s] ? 1 : 0;
        const int old_edge = f->edgeptr[slot];
        const int new_edge = b.add_slot();
        double before[2], after[2];
        start_of(f->edgecurve[slot], before);
        end_of(f->edgecurve[slot], after);
        const int n = f->nedges[0];
        ASSERT_EQ(split_face_edge_slot(b.data(), face, 0, slot, 0.5, new_edge), 0);
        ASSERT_EQ(f->nedges[0], n + 1);
        EXPECT_EQ(f->edgeptr[slot], which == 0 ? old_edge : new_edge);
        EXPECT_EQ(f->edgeptr[slot + 1], which == 0 ? new_edge : old_edge);
        EXPECT_EQ(f->direction[slot + 1], f->direction[slot]);
        double mid_a[2], mid_b[2], s0[2], e1[2];
        start_of(f->edgecurve[slot], s0);
        end_of(f->edgecurve[slot], mid_a);
        start_of(f->edgecurve[slot + 1], mid_b);
        end_of(f->edgecurve[slot + 1], e1);
        EXPECT_NEAR(s0[0], before[0], 1e-12);
        EXPECT_NEAR(e1[1], after[1], 1e-12);
        EXPECT_NEAR(mid_a[0], mid_b[0], 1e-12);
        EXPECT_NEAR(mid_a[1], mid_b[1], 1e-12);
        EXPECT_NEAR(mid_a[0] + mid_a[1], 0.5 * (before[0] + after[0] + before[1] + after[1]), 1e-9);
    }
    EXPECT_EQ(split_face_edge_slot(b.data(), face, 0, 40, 0.5, 1), -1);
    EXPECT_EQ(split_face_edge_slot(b.data(), face, 3, 0, 0.5, 1), -1);
    EXPECT_EQ(split_face_edge_slot(b.data(), m.edges[0], 0, 0, 0.5, 1), -1);
}

// ---- topology edits ----------------------------------------------------------------------------------------

namespace {

template <typename T> T *as(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

bool lists_edge(Test_block &b, int vertex, int edge)
{
    const Gco_vertex *v = as<Gco_vertex>(b, vertex);
    return std::find(v->edgelist, v->edgelist + v->ncurves, edge) != v->edgelist + v->ncurves;
}

}  // namespace

TEST_F(FaceEdgeData, MergeVerticesWithinTolerance)
{
    open_progress("merge.txt", false);
    Test_block b;
    const Brep_model m = build_box(b);
    const int keep = m.vertices[0], drop = m.vertices[1];
    as<Gco_vertex>(b, drop)->org[0] = 0.01;
    const std::vector<int> before(as<Gco_vertex>(b, drop)->edgelist,
                                  as<Gco_vertex>(b, drop)->edgelist + as<Gco_vertex>(b, drop)->ncurves);
    EXPECT_EQ(merge_vertices(b.data(), keep, drop, 0.005), -1);
    EXPECT_EQ(b.data()[drop].he_id, drop);
    EXPECT_EQ(as<Gco_vertex>(b, keep)->ncurves, 3);
    EXPECT_EQ(merge_vertices(b.data(), keep, keep, 0.0), 0);
    ASSERT_EQ(merge_vertices(b.data(), keep, drop, 0.02), 0);
    EXPECT_EQ(as<Gco_vertex>(b, keep)->ncurves, 6);
    for (int e : before) {
        EXPECT_TRUE(lists_edge(b, keep, e));
        const Gco_edge *edge = as<Gco_edge>(b, e);
        EXPECT_TRUE(edge->vertid[0] == keep || edge->vertid[1] == keep);
        EXPECT_NE(edge->vertid[0], drop);
        EXPECT_NE(edge->vertid[1], drop);
    }
    EXPECT_EQ(b.data()[drop].he_id, -1);
    EXPECT_EQ(b.data()[drop].header->entity_type, 0);
    // Vertices of different solids are never merged.
    as<Gco_vertex>(b, m.vertices[2])->solid = 99;
    EXPECT_EQ(merge_vertices(b.data(), keep, m.vertices[2], 10.0), -1);
    EXPECT_EQ(merge_vertices(b.data(), keep, m.edges[0], 10.0), -1);
}

TEST_F(FaceEdgeData, ShortEdgeFaceNearNoPoleAtItsToleranceLeavesItsNeighbour)
{
    // A surface of revolution about z whose generator starts 0.05 off the
    // axis: no pole at tol 0.01, one at ten times that. The short face's
    // edge e1 also bounds the neighbour on that surface; its kept vertex V0
    // lies 0.001 from the generator's start. The pole test takes the
    // surface's codes at tol, so e1 leaves the neighbour and V0 stays.
    open_progress("collapse.txt", false);
    Test_block b;
    const double axis0[3] = {0, 0, 0}, axis1[3] = {0, 0, 1}, g0[3] = {0.05, 0, 0}, g1[3] = {1, 0, 1};
    Gco_string *axis = make_line_string(axis0, axis1);
    Gco_generator *gen = make_generator(GCO_STRING, make_line_string(g0, g1));
    const int srev = b.add(GCO_SREVOLUTION, create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * M_PI, &axis, &gen));
    free_string(&axis);
    free_generator(&gen);
    const double o[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, X, Y);
    const double p0[3] = {0.05, 0.001, 0}, p1[3] = {0.05, 0.006, 0};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
    auto line = [&](const double *a, const double *c) {
        return add_string_curve(b, {a[0], a[1], a[2], c[0], c[1], c[2]});
    };
    const int e1 = add_edge(b, line(p0, p1), v0, v1), e2 = add_edge(b, line(p1, p0), v1, v0);
    const int e3 = add_edge(b, line(p0, p1), v0, v1);
    const int shortface = add_face(b, plane, {{{e1, 1}, {e2, 1}}});
    const int neighbour = add_face(b, srev, {{{e1, -1}, {e3, 1}}});
    add_solid(b, {shortface, neighbour});
    ASSERT_EQ(collapse_short_edge_face(b.data(), shortface, 0.01), 0);
    const Gco_face *n = as<Gco_face>(b, neighbour);
    ASSERT_EQ(n->ndom, 1);
    ASSERT_EQ(n->nedges[0], 1);
    EXPECT_EQ(n->edgeptr[0], e3);
    ASSERT_NE(as<Gco_vertex>(b, v0), nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(as<Gco_vertex>(b, v0)->org[k], p0[k]) << k;
    EXPECT_EQ(b.data()[shortface].he_id, -1);
}

TEST_F(FaceEdgeData, RemovingABoxFaceOpensTheSolid)
{
    open_progress("remove_face.txt", false);
    Test_block b;
    const Brep_model m = build_box(b);
    const int face = m.faces[1];
    std::vector<int> edges(as<Gco_face>(b, face)->edgeptr, as<Gco_face>(b, face)->edgeptr + 4);
    const int surface = as<Gco_face>(b, face)->surfid;
    ASSERT_EQ(remove_face_from_solid(b.data(), face), 0);
    for (int e : edges) {
        const Gco_edge *edge = as<Gco_edge>(b, e);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->nface, 1);
        EXPECT_NE(edge->faceid[0], face);
        EXPECT_EQ(edge->faceid[1], -1);
    }
    const Gco_brep *solid = as<Gco_brep>(b, m.solid);
    EXPECT_EQ(b.data()[m.solid].header->entity_type, GCO_OPEN_SOLID);
    EXPECT_EQ(solid->complet, 1);
    ASSERT_EQ(solid->nfaces[0], 5);
    EXPECT_EQ(std::count(solid->faceid, solid->faceid + 5, face), 0);
    EXPECT_EQ(b.data()[face].he_id, -1);
    EXPECT_EQ(b.data()[surface].he_id, -1);
    // The removed face is no longer a face of it.
    EXPECT_EQ(remove_face_from_solid(b.data(), face), -1);
    EXPECT_EQ(remove_face_from_solid(b.data(), m.edges[0]), -1);
    as<Gco_face>(b, m.faces[2])->solid = m.edges[0];
    EXPECT_EQ(remove_face_from_solid(b.data(), m.faces[2]), -2);
}

TEST_F(FaceEdgeData, RemoveFaceDomainOutOfRange)
{
    open_progress("domain.txt", false);
    Test_block b;
    const Brep_model m = build_cone_with_apex(b);
    Gco_face *f = as<Gco_face>(b, m.faces[0]);
    EXPECT_EQ(remove_face_domain(2, &f, b.data()), -3);
    EXPECT_EQ(f->ndom, 2);
    const std::string text = progress_text();
    const size_t first = text.find("Error - face domain removal is required for a non");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("existing face domain\n", first), std::string::npos);
    ASSERT_EQ(remove_face_domain(0, &f, b.data()), 0);
    EXPECT_EQ(f->ndom, 1);
    EXPECT_EQ(f->nedges[0], 1);
    EXPECT_EQ(f->edgeptr[0], -m.vertices[1]);
}

TEST_F(FaceEdgeData, SeamUsedTwiceSplitsTheCylinderLoop)
{
    open_progress("double_edge.txt", false);
    Test_block b;
    const Brep_model m = build_cylinder(b);
    const int seam = m.edges[0], side = m.faces[0];
    ASSERT_EQ(generate_face_edge_data(b.data(), side), 0);
    const int seam_curve = as<Gco_edge>(b, seam)->curvid;
    ASSERT_EQ(remove_double_edge(b.data(), seam), 0);
    const Gco_face *f = as<Gco_face>(b, side);
    ASSERT_EQ(f->ndom, 2);
    EXPECT_EQ(f->nedges[0], 1);
    EXPECT_EQ(f->nedges[1], 1);
    EXPECT_EQ(f->edgeptr[0], m.edges[1]);
    EXPECT_EQ(f->edgeptr[1], m.edges[2]);
    EXPECT_NE(f->edgecurve[0], nullptr);
    EXPECT_NE(f->edgecurve[1], nullptr);
    EXPECT_EQ(b.data()[seam].he_id, -1);
    EXPECT_EQ(b.data()[seam_curve].he_id, seam_curve);
    for (int v : m.vertices) {
        EXPECT_FALSE(lists_edge(b, v, seam));
        EXPECT_EQ(as<Gco_vertex>(b, v)->ncurves, 1);
    }
    // Gone from the face, the edge is no double edge any more.
    EXPECT_EQ(remove_double_edge(b.data(), seam), -1);
    EXPECT_EQ(remove_double_edge(b.data(), m.edges[1]), -1);
}

TEST_F(FaceEdgeData, RemovingTheBottomCircleTakesItsCap)
{
    open_progress("remove_edge.txt", false);
    Test_block b;
    const Brep_model m = build_cylinder(b);
    const int circle = m.edges[1], side = m.faces[0], cap = m.faces[1];
    const int curve = as<Gco_edge>(b, circle)->curvid;
    // The vertex to drop must be one of the edge's.
    EXPECT_EQ(remove_edge_from_topology(b.data(), circle, m.vertices[1]), -1);
    ASSERT_EQ(remove_edge_from_topology(b.data(), circle, m.vertices[0]), 0);
    EXPECT_EQ(b.data()[cap].he_id, -1);
    EXPECT_EQ(b.data()[circle].he_id, -1);
    EXPECT_EQ(b.data()[curve].he_id, -1);
    const Gco_face *f = as<Gco_face>(b, side);
    ASSERT_EQ(f->nedges[0], 3);
    EXPECT_EQ(f->edgeptr[0], m.edges[0]);
    EXPECT_EQ(f->edgeptr[1], m.edges[2]);
    EXPECT_EQ(f->edgeptr[2], m.edges[0]);
    EXPECT_FALSE(lists_edge(b, m.vertices[0], circle));
    EXPECT_TRUE(lists_edge(b, m.vertices[0], m.edges[0]));
    const Gco_brep *solid = as<Gco_brep>(b, m.solid);
    EXPECT_EQ(solid->nfaces[0], 2);
    EXPECT_EQ(b.data()[m.solid].header->entity_type, GCO_OPEN_SOLID);
}

// ---- string edges and seam alignment ------------------------------------------------------------------------

TEST_F(FaceEdgeData, StringEdgeUvCurves)
{
    open_progress("strings.txt", false);
    Test_block b;
    const int cylinder = add_cylinder_surface(b, 1.0);
    // Along the axis: a straight uv line of two points at once.
    const int axial = add_string_curve(b, {0, 1, 0, 0, 1, 2});
    Gco_pcurve *uv = nullptr;
    double ends[6];
    ASSERT_EQ(make_string_edge_uv_curve(b.data(), cylinder, axial, -1, ends, &uv), 0);
    EXPECT_EQ(uv->npoints, 2);
    double a[2], e[2];
    start_of(uv, a);
    end_of(uv, e);
    // Reversed: from u = 2 down to u = 0 at v = pi / 2.
    EXPECT_NEAR(a[0], 2.0, 1e-9);
    EXPECT_NEAR(e[0], 0.0, 1e-9);
    EXPECT_NEAR(a[1], PI / 2, 1e-6);
    EXPECT_NEAR(ends[2], 2.0, 1e-12);
    free_pcurve(&uv);
    // A polyline round a quarter of the cylinder is fitted by cubic pieces.
    std::vector<double> arc;
    for (int i = 0; i <= 12; ++i) {
        const double t = 0.5 * PI * i / 12.0;
        arc.insert(arc.end(), {std::cos(t), std::sin(t), 0.5});
    }
    const int quarter = add_string_curve(b, arc);
    ASSERT_EQ(make_string_edge_uv_curve(b.data(), cylinder, quarter, 1, ends, &uv), 0);
    start_of(uv, a);
    end_of(uv, e);
    EXPECT_NEAR(a[1], 0.0, 1e-6);
    EXPECT_NEAR(e[1], PI / 2, 1e-6);
    EXPECT_NEAR(a[0], 0.5, 1e-9);
    free_pcurve(&uv);
    // Coinciding ends leave two samples, whose line is never compact enough.
    const int closed = add_string_curve(b, {1, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0});
    EXPECT_EQ(make_string_edge_uv_curve(b.data(), cylinder, closed, 1, ends, &uv), -1);
    EXPECT_EQ(uv, nullptr);

    // An end sample at a cone's apex takes its v from the chord of the next two.
    const double domain[4] = {-20.0, 0.0, 10000.0, 2 * PI};
    std::vector<double> s = {-20.0, 5.0, -19.0, 1.0, -18.0, 1.5, -17.0, 2.0};
    EXPECT_EQ(fix_string_uv_pole_ends(4, 1e-5, s.data(), 1, 0, domain), 0);
    EXPECT_NEAR(s[1], 0.5, 1e-12);
    EXPECT_EQ(s[7], 2.0);
}

namespace {

// One piece of a string fit as the join receives it: the piece fitted on
// its own, knots at the piece's own scale, control points as (u, v).
struct String_fit_piece {
    std::vector<double> knots, points;
};

String_fit_piece fit_string_piece_alone(const double *uv, int a)
{
    String_fit_piece piece;
    Gco_pcurve *c = nullptr;
    EXPECT_EQ(fit_string_uv_curve(uv, a + 1, a, &c), 0);
    if (!c) return piece;
    piece.knots.assign(c->knots, c->knots + c->npoints + c->degree - 1);
    for (int i = 0; i < c->npoints; ++i) piece.points.insert(piece.points.end(), {c->points[4 * i], c->points[4 * i + 1]});
    free_pcurve(&c);
    return piece;
}

}  // namespace

TEST(StringUvFit, CurvedPiecesJoinOnTheirOwnSpans)
{
    // 51 samples on an elliptic arc: five pieces of ten intervals, each
    // fitted on its own and joined smoothly.
    std::vector<double> uv;
    for (int i = 0; i <= 50; ++i) {
        const double a = 1.3 * PI * i / 50.0;
        uv.insert(uv.end(), {std::cos(a), 0.5 * std::sin(a)});
    }
    // The join by hand: a smooth joint drops the stored last point and
    // knot; the next piece's knots after its first three follow the last
    // stored knot scaled by c s / (e d), s being the previous piece's own
    // last span and d the new piece's first span.
    std::vector<double> knots, points;
    double s = 0.0, e = 0.0;
    int dropped = 0;
    for (int p = 0; p < 5; ++p) {
        const String_fit_piece piece = fit_string_piece_alone(uv.data() + 20 * p, 10);
        const std::vector<double> &K = piece.knots, &P = piece.points;
        ASSERT_GE(K.size(), 6u);
        if (p == 0) {
            knots = K;
            points = P;
        } else {
            const double *Q = &points[points.size() - 4];
            const double c = std::hypot(P[2] - P[0], P[3] - P[1]), d = K[3] - K[0], f = e / (c + e);
            if (std::hypot(P[0] - (Q[0] + f * (P[2] - Q[0])), P[1] - (Q[1] + f * (P[3] - Q[1]))) < 1e-4) {
                points.resize(points.size() - 2);
                knots.pop_back();
                ++dropped;
            }
            const double base = knots.back();
            for (size_t i = 3; i < K.size(); ++i) knots.push_back(base + c * s / (e * d) * K[i]);
            points.insert(points.end(), P.begin() + 2, P.end());
        }
        s = K[K.size() - 1] - K[K.size() - 4];
        const size_t n = points.size();
        e = std::hypot(points[n - 2] - points[n - 4], points[n - 1] - points[n - 3]);
    }
    EXPECT_EQ(dropped, 4);

    Gco_pcurve *whole = nullptr;
    ASSERT_EQ(fit_string_uv_curve(uv.data(), 51, 10, &whole), 0);
    ASSERT_EQ(whole->npoints, static_cast<int>(points.size() / 2));
    ASSERT_EQ(whole->degree, 3);
    for (size_t i = 0; i < knots.size(); ++i) EXPECT_NEAR(whole->knots[i], knots[i], 1e-12) << "knot " << i;
    for (int i = 0; i < whole->npoints; ++i) {
        EXPECT_NEAR(whole->points[4 * i], points[2 * i], 1e-12) << "point " << i;
        EXPECT_NEAR(whole->points[4 * i + 1], points[2 * i + 1], 1e-12) << "point " << i;
    }
    EXPECT_EQ(whole->extents[0], 0.0);
    // The curve ends exactly at its own last knot; the join by hand sums
    // the same terms in another order, so it agrees to rounding.
    EXPECT_EQ(whole->extents[1], whole->knots[knots.size() - 1]);
    EXPECT_NEAR(whole->extents[1], knots.back(), 1e-12);
    // The curve runs through the samples.
    std::vector<double> t(20001), dense(3 * t.size());
    for (size_t j = 0; j < t.size(); ++j) t[j] = knots.back() * j / (t.size() - 1);
    ASSERT_EQ(eval_pcurve_points(whole, static_cast<int>(t.size()), t.data(), 0, dense.data()), 0);
    for (int i = 0; i <= 50; ++i) {
        double best = 1e9;
        for (size_t j = 0; j < t.size(); ++j)
            best = std::min(best, std::hypot(dense[3 * j] - uv[2 * i], dense[3 * j + 1] - uv[2 * i + 1]));
        EXPECT_LT(best, 2e-4) << "sample " << i;
    }
    free_pcurve(&whole);
}

TEST(StringUvFit, PieceNeedingMoreCubicBreaksThanItsSamplesAllowIsRefused)
{
    // v = h x^3 (1 - x) on eleven samples, one piece of ten intervals: the
    // flatter bend needs seven cubic breaks, the steeper one eight, one more
    // than a piece of ten intervals may have.
    const struct Case {
        double h;
        int result;
    } cases[] = {{0.05, 0}, {0.15, -1}};
    for (const Case &c : cases) {
        std::vector<double> uv;
        for (int i = 0; i <= 10; ++i) {
            const double x = i / 10.0;
            uv.insert(uv.end(), {x, c.h * x * x * x * (1.0 - x)});
        }
        Gco_pcurve *curve = nullptr;
        EXPECT_EQ(fit_string_uv_curve(uv.data(), 11, 10, &curve), c.result) << c.h;
        EXPECT_EQ(curve != nullptr, c.result == 0) << c.h;
        free_pcurve(&curve);
    }
}

TEST_F(FaceEdgeData, CylinderLoopIsRealignedAcrossPeriods)
{
    open_progress("align.txt", false);
    Test_block b;
    const Brep_model m = build_cylinder(b);
    const int side = m.faces[0];
    ASSERT_EQ(generate_face_edge_data(b.data(), side), 0);
    Gco_face *f = as<Gco_face>(b, side);
    std::vector<double> origins;
    for (int s = 0; s < 4; ++s) origins.push_back(f->edgecurve[s]->origin[1]);
    // Curves put one and two periods away come back where they were.
    f->edgecurve[1]->origin[1] += 2 * PI;
    f->edgecurve[2]->origin[1] -= 4 * PI;
    ASSERT_EQ(align_face_uv_periods(f, b.data()), 0);
    for (int s = 0; s < 4; ++s) EXPECT_NEAR(f->edgecurve[s]->origin[1], origins[s], 1e-9) << s;
    expect_complete_edge_data(b, side, "realigned");
    // The side loop wraps once round in v; a plane is never shifted.
    int uc = 0, vc = 0, ucode = 0, vcode = 0;
    double d[4], cd[4];
    get_surface_extents_fixed_tol(b.data(), f->surfid, &ucode, &vcode, d);
    ASSERT_EQ(check_surface_closed(b.data(), f->surfid, &uc, &vc, cd), 0);
    EXPECT_EQ(classify_loop_uv_wrap(f, 0, uc, vc, ucode, vcode, d), 0);
    EXPECT_EQ(classify_loop_uv_wrap(f, 3, uc, vc, ucode, vcode, d), -1);
    Test_block t;
    const Brep_model torus = build_torus_face(t);
    ASSERT_EQ(generate_face_edge_data(t.data(), torus.faces[0]), 0);
    EXPECT_EQ(std::abs(get_loop_wrap_direction(t.data(), torus.faces[0], 0)), 2);
    EXPECT_EQ(std::abs(get_loop_wrap_direction(t.data(), torus.faces[0], 1)), 2);
}

namespace {

// A half turn about the z axis of the generator curve held in record curve.
int add_srev_about_z(Test_block &b, int curve_type, int curve)
{
    Gco_string *axis = create_string(301, 2, std::vector<double>{0, 0, 0, 0, 0, 1}.data(), 304);
    void *held = b.data()[curve].entity;
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, curve_type, &held);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 3.0, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return b.add(GCO_SREVOLUTION, sr);
}

const double *generator_end(Test_block &b, int surface, bool far_end)
{
    const Gco_generator *g = as<Gco_srevolution>(b, surface)->generator;
    if (g->gen_type == GCO_STRING) return static_cast<Gco_string *>(g->curve)->sections[0].points + (far_end ? 3 : 0);
    const auto *pc = static_cast<Gco_pcurve *>(g->curve);
    return pc->points + (far_end ? 4 * (pc->npoints - 1) : 0);  // origin 0 in these fixtures
}

}  // namespace

TEST_F(FaceEdgeData, SrevGeneratorEndsSnapOntoTheAxis)
{
    // Generators crossing the z axis 1e-6 from an end, or staying well off it.
    struct Case {
        const char *name;
        int type;
        std::vector<double> xyz;
        int ucode;
        bool start_moves, far_moves;
    };
    const Case cases[] = {
        {"start", GCO_STRING, {-1e-6, 0, 0, 1, 0, 1}, 1, true, false},
        {"far end", GCO_STRING, {1, 0, 0, -1e-6, 0, 1}, 2, false, true},
        {"both", GCO_PCURVE, {-1e-6, 0, 0, 1, 0, 0.5, -1e-6, 0, 1}, 3, true, true},
        {"off the axis", GCO_STRING, {0.5, 0, 0, 1, 0, 1}, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_block b;
        const int curve = c.type == GCO_STRING ? add_string_curve(b, c.xyz) : add_pcurve_curve(b, 2, c.xyz, {0, 0, 1, 1});
        const int s = add_srev_about_z(b, c.type, curve);
        const std::vector<double> start(generator_end(b, s, false), generator_end(b, s, false) + 3);
        const std::vector<double> end(generator_end(b, s, true), generator_end(b, s, true) + 3);
        int ucode = -7, vcode = -7;
        double d[4] = {};
        ASSERT_EQ(snap_srev_generator_to_axis(b.data(), s, 0.001, &ucode, &vcode, d), 0);
        EXPECT_EQ(ucode, c.ucode);
        EXPECT_EQ(vcode, 0);
        EXPECT_DOUBLE_EQ(d[1], 0.0);
        EXPECT_DOUBLE_EQ(d[3], 3.0);
        for (const bool far_end : {false, true}) {
            const double *p = generator_end(b, s, far_end);
            const std::vector<double> &was = far_end ? end : start;
            if (far_end ? c.far_moves : c.start_moves) {
                EXPECT_EQ(p[0], 0.0);
                EXPECT_EQ(p[1], 0.0);
                EXPECT_NEAR(p[2], was[2], 1e-5);
            } else {
                EXPECT_EQ(std::vector<double>(p, p + 3), was);
            }
        }
    }
    // An end near the axis whose line does not reach it within the
    // generator counts as on the axis but stays where it is.
    Test_block b;
    const int s = add_srev_about_z(b, GCO_STRING, add_string_curve(b, {0.0005, 0, 0, 0.003, 0, 1}));
    int ucode = 0, vcode = 0;
    double d[4] = {};
    EXPECT_EQ(snap_srev_generator_to_axis(b.data(), s, 0.001, &ucode, &vcode, d), 0);
    EXPECT_EQ(ucode, 1);
    EXPECT_EQ(std::vector<double>(generator_end(b, s, false), generator_end(b, s, false) + 3),
              (std::vector<double>{0.0005, 0, 0}));
    // Not a surface of revolution.
    EXPECT_EQ(snap_srev_generator_to_axis(b.data(), add_string_curve(b, {0, 0, 0, 1, 0, 0}), 0.01, &ucode, &vcode, d),
              -1);
}
