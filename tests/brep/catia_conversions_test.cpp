// The CATIA V4 write leg's conversions on generated surfaces, faces and
// entities: generators made polynomial, surfaces of revolution, ruled
// surfaces and tabulated cylinders sampled against the surfaces they
// replace, and the face, edge and name services.
#include "brep/catia_conversions.h"

#include "brep/face_edge.h"
#include "gco/gco.h"
#include "geometry/convert.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/curve_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double CV_PI = 3.14159265358979323846;
// With this orientation the arcs built below lie in a plane of constant z, so the ruled surface
// test can take a radius from x and y alone.
const double CV_IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

double cv_dist3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Largest distance between the psurface and a reference evaluator on an
// 11 x 11 grid of the box {u0, v0, u1, v1}.
template <typename Eval> double cv_grid_error(Gco_psurface *s, const double *box, Eval eval)
{
    double worst = 0.0;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            // The eleven steps include both ends of the box: for u from 0 to 1, i = 0, 5 and 10
            // give 0, 0.5 and 1. The same uv pair goes to both evaluators, so the psurface must
            // keep the parameters of the surface it replaces, not only its shape.
            const double uv[2] = {box[0] + (box[2] - box[0]) * i / 10.0, box[1] + (box[3] - box[1]) * j / 10.0};
            double a[3], b[3];
            // EXPECT is needed here because gtest's ASSERT macros return without a value, which a
            // function returning double does not allow.
            EXPECT_EQ(eval_psurface_points(s, 1, uv, a), 0);
            EXPECT_EQ(eval(uv, b), 0);
            worst = std::max(worst, cv_dist3(a, b));
        }
    return worst;
}

// Revolves g about the z axis between two angles in radians. The generator is used up: it is freed
// here through the local copy of the pointer, so callers pass a fresh one and do not touch it
// again. The caller frees the returned surface.
Gco_srevolution *make_srev(Gco_generator *g, double start, double end)
{
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    Gco_string *axis = make_line_string(a0, a1);
    Gco_srevolution *s = create_srevolution(GCO_CREATE_SREVOLUTION, start, end, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return s;
}

}  // namespace

// ---- generators ---------------------------------------------------------------------------------------

TEST(CatiaGenerators, EachCurveTypeBecomesPolynomial)
{
    Units_scope units;
    const double c0[3] = {0, 0, 0};
    // A rational pcurve that is a quarter circle takes the arc table (degree
    // 7 at 1e-6 for radius 1), not the degree-11 fit.
    Conic_owner arc(create_arc(c0, 1.0, 0.0, CV_PI / 2, CV_IDENTITY));
    Gco_pcurve *exact = nullptr;
    ASSERT_EQ(conic_to_pcurve(arc.c, &exact), 0);
    // From here the curve belongs to the generator. It is released by free_generator below and
    // must not be freed through exact as well.
    Gco_generator *g = make_generator(GCO_PCURVE, exact);
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(generator_to_poly_pcurve_degree(g, 11, &pc), 0);
    EXPECT_EQ(pc->degree, 7);
    EXPECT_EQ(pc->rational, 0);
    free_pcurve(&pc);
    // This variant is given an error bound instead of a highest degree, so the test only limits
    // the degree it may reach and does not fix it.
    ASSERT_EQ(generator_to_poly_pcurve_tol(g, 1e-6, &pc), 0);
    EXPECT_EQ(pc->rational, 0);
    EXPECT_LE(pc->degree, 9);
    free_pcurve(&pc);
    free_generator(&g);

    // A polynomial Bezier is copied with its uniform knots and keeps kind 'z'.
    const double pts[12] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1};
    // The twelve numbers are three points of x, y, z and weight for a curve of degree 2. Knot
    // vectors here hold points + degree - 1 values, so this one has 3 + 2 - 1 = 4 and index 3
    // below is the last knot.
    Gco_pcurve *bez = create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, pts);
    g = make_generator(GCO_PCURVE, bez);
    ASSERT_EQ(generator_to_poly_pcurve_degree(g, 11, &pc), 0);
    EXPECT_EQ(pc->type, 'z');
    ASSERT_NE(pc->knots, nullptr);
    EXPECT_DOUBLE_EQ(pc->knots[0], 0.0);
    EXPECT_DOUBLE_EQ(pc->knots[3], 1.0);
    free_pcurve(&pc);
    free_generator(&g);

    // A point is no generator curve.
    Gco_point *point = create_point_xyz(1, 2, 3);
    g = make_generator(GCO_POINT, point);
    EXPECT_EQ(generator_to_poly_pcurve_tol(g, 1e-3, &pc), -1);
    EXPECT_EQ(generator_to_poly_pcurve_degree(g, 11, &pc), -1);
    // A refusal has to leave the output null, so that a caller never frees or reads a curve that
    // was not made.
    EXPECT_EQ(pc, nullptr);
    free_generator(&g);
}

// ---- generated surfaces ----------------------------------------------------------------------------------

TEST(CatiaGeneratedSurfaces, RevolutionOfALineTenFromTheAxis)
{
    Units_scope units;
    const double p0[3] = {10, 0, 0}, p1[3] = {10, 0, 5};
    // The line runs parallel to the axis, so the quarter turn is a piece of a cylinder of radius
    // 10 and height 5.
    Gco_srevolution *srev = make_srev(make_generator(GCO_STRING, make_line_string(p0, p1)), 0.0, CV_PI / 2);
    Psurface_owner out;
    ASSERT_EQ(srev_to_psurface_catia(srev, &out.s), 0);
    // One Bezier span is expected each way, with one more coefficient than the degree: 1 + 1 = 2
    // columns along the line and 7 + 1 = 8 rows round the turn.
    EXPECT_EQ(out.s->degree_u, 1);
    EXPECT_EQ(out.s->degree_v, 7);
    EXPECT_EQ(out.s->ncols, 2);
    EXPECT_EQ(out.s->nrows, 8);
    EXPECT_EQ(out.s->rational, 0);
    // u is the line's own parameter from 0 to 1 and v is the angle of revolution.
    const double box[4] = {0, 0, 1, CV_PI / 2};
    // The lambda reads srev by reference, so the surface of revolution must stay alive until the
    // last comparison and is freed only after it.
    EXPECT_LT(cv_grid_error(out.s, box, [&](const double *uv, double *p) { return eval_srevolution_points(srev, 1, uv, p); }),
              1e-6);
    Psurface_owner opt;
    ASSERT_EQ(srev_to_psurface_catia_opt(srev, 1e-4, &opt.s), 0);
    EXPECT_LT(cv_grid_error(opt.s, box, [&](const double *uv, double *p) { return eval_srevolution_points(srev, 1, uv, p); }),
              1e-4);
    free_srevolution(&srev);

    // A generator point on the axis makes a column of one repeated point.
    const double q0[3] = {0, 0, 2}, q1[3] = {3, 0, 0};
    // The line falls from (0, 0, 2) to (3, 0, 0), so the half turn gives a cone with its apex at z
    // = 2, where the generator's first point stays put at every angle.
    srev = make_srev(make_generator(GCO_STRING, make_line_string(q0, q1)), 0.0, CV_PI);
    Psurface_owner cone;
    ASSERT_EQ(srev_to_psurface_catia(srev, &cone.s), 0);
    // A row is a flat run of x, y, z and weight for each column, so indices 0 to 2 are the first
    // column, the one that belongs to the apex.
    for (int r = 0; r < cone.s->nrows; ++r) {
        EXPECT_DOUBLE_EQ(cone.s->rows[r][0], 0.0);
        EXPECT_DOUBLE_EQ(cone.s->rows[r][1], 0.0);
        EXPECT_DOUBLE_EQ(cone.s->rows[r][2], 2.0);
    }
    free_srevolution(&srev);

    // A generator on the axis has nothing to revolve in the default variant.
    const double z0[3] = {0, 0, 0}, z1[3] = {0, 0, 4};
    srev = make_srev(make_generator(GCO_STRING, make_line_string(z0, z1)), 0.0, CV_PI);
    Psurface_owner none;
    EXPECT_EQ(srev_to_psurface_catia(srev, &none.s), -1);
    EXPECT_EQ(none.s, nullptr);
    free_srevolution(&srev);
}

// Checks a curved generator in both variants. The angle starts at 0.3 and the ellipse parameter at
// -1, so a conversion that restarted either at zero would be compared at the wrong points and
// fail.
TEST(CatiaGeneratedSurfaces, RevolutionOfAnEllipseWithinTolerance)
{
    Units_scope units;
    const double orient[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};  // the xz plane
    const double centre[3] = {5, 0, 0};
    Conic_owner ellipse(make_test_conic('e', centre, 0.0, 2.0, 1.0, -1.0, 1.0, orient));
    // The generator gets a copy because make_srev frees what it is given, while the Conic_owner
    // still frees the original at the end of the test.
    Gco_srevolution *srev = make_srev(make_generator(GCO_CONIC, copy_conic(&ellipse.c)), 0.3, 2.0);
    const double box[4] = {-1.0, 0.3, 1.0, 2.0};
    for (double tol : {1e-3, 1e-6}) {
        Psurface_owner out;
        // The error measured on the grid has to stay below the tolerance that was asked for, at
        // the coarse setting as well as the fine one.
        ASSERT_EQ(srev_to_psurface_catia_opt(srev, tol, &out.s), 0);
        EXPECT_LT(cv_grid_error(out.s, box, [&](const double *uv, double *p) { return eval_srevolution_points(srev, 1, uv, p); }),
                  tol);
    }
    Psurface_owner out;
    // The default variant takes no tolerance, so it is held to a fixed bound of 1e-5.
    ASSERT_EQ(srev_to_psurface_catia(srev, &out.s), 0);
    EXPECT_LT(cv_grid_error(out.s, box, [&](const double *uv, double *p) { return eval_srevolution_points(srev, 1, uv, p); }),
              1e-5);
    free_srevolution(&srev);
}

TEST(CatiaGeneratedSurfaces, RuledSurfaceAndJdir)
{
    Units_scope units;
    const double a0[3] = {0, 0, 0}, a1[3] = {4, 0, 0};
    const double c0[3] = {2, 0, 3};
    // The half circle of radius 2 about (2, 0, 3) runs from angle pi to 2 pi, that is from (0, 0,
    // 3) through (2, -2, 3) to (4, 0, 3). It starts and ends directly above the line's two ends.
    Conic_owner arc(create_arc(c0, 2.0, CV_PI, 2 * CV_PI, CV_IDENTITY));
    for (int jdir : {0, 1}) {
        Gco_generator *g1 = make_generator(GCO_STRING, make_line_string(a0, a1));
        // The arc is copied for each value of jdir because the generators are freed as soon as the
        // ruled surface exists.
        Gco_generator *g2 = make_generator(GCO_CONIC, copy_conic(&arc.c));
        Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, jdir, 0, 0.0, 1.0, nullptr, &g1, &g2);
        free_generator(&g1);
        free_generator(&g2);
        for (int variant = 0; variant < 2; ++variant) {
            Psurface_owner out;
            // Both variants go through the same checks: 0 is the default conversion, 1 the one
            // with a tolerance.
            ASSERT_EQ(variant ? rsurface_to_psurface_catia_opt(rs, 1e-5, &out.s) : rsurface_to_psurface_catia(rs, &out.s), 0);
            EXPECT_EQ(out.s->rational, 0);
            EXPECT_EQ(out.s->degree_v, 1);
            // The first row starts at the line's start, or at its end with jdir 1.
            const double *first = out.s->rows[0];
            // Coefficients are stored relative to the psurface's origin, which must be added
            // before they are compared with points in space.
            double p[3] = {first[0] + out.s->origin[0], first[1] + out.s->origin[1], first[2] + out.s->origin[2]};
            EXPECT_LT(cv_dist3(p, jdir ? a1 : a0), 1e-9);
            // Every rule joins the line to the arc: the second row lies on the arc.
            for (int c = 0; c < out.s->ncols; c += out.s->ncols - 1) {
                // The loop step of ncols - 1 visits just the first and last columns. Inner
                // coefficients of a polynomial arc need not lie on the curve, but the end ones do.
                const double *q = out.s->rows[1] + 4 * c;
                const double r = std::hypot(q[0] + out.s->origin[0] - 2.0, q[1] + out.s->origin[1]);
                EXPECT_NEAR(r, 2.0, 1e-5);
            }
        }
        free_rsurface(&rs);
    }
}

class CatiaTabulatedCylinder : public Progress_fixture {};

TEST_F(CatiaTabulatedCylinder, ConvertedAndItsDirectrixChecked)
{
    Units_scope units;
    const double c0[3] = {0, 0, 0};
    const double d0[3] = {0, 0, 0}, d1[3] = {0, 0, 7};
    Conic_owner arc(create_arc(c0, 3.0, 0.0, 2.0, CV_IDENTITY));
    Gco_generator *dir = make_generator(GCO_STRING, make_line_string(d0, d1));
    Gco_generator *gen = make_generator(GCO_CONIC, copy_conic(&arc.c));
    // The generators only carry the curves into this call. They are freed straight after it, and
    // the cylinder is converted and evaluated without them.
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 7.0, GCO_STRING, &dir->curve, GCO_CONIC, &gen->curve);
    free_generator(&dir);
    free_generator(&gen);
    ASSERT_NE(tc, nullptr);
    // u is the arc's angle from 0 to 2, and v runs over the cylinder's own range from 0 to 7.
    const double box[4] = {0.0, 0.0, 2.0, 7.0};
    for (int variant = 0; variant < 2; ++variant) {
        Psurface_owner out;
        ASSERT_EQ(variant ? tcyl_to_psurface_catia_opt(tc, 1e-6, &out.s) : tcyl_to_psurface_catia(tc, &out.s), 0);
        // The direction along the directrix is straight, so degree 1 with two rows represents it
        // exactly and any error comes from the arc.
        EXPECT_EQ(out.s->degree_v, 1);
        EXPECT_EQ(out.s->nrows, 2);
        EXPECT_EQ(out.s->rational, 0);
        EXPECT_LT(cv_grid_error(out.s, box, [&](const double *uv, double *p) { return eval_tcylinder_points(tc, 1, uv, p); }),
                  1e-5);
    }
    free_tcylinder(&tc);

    // A directrix of three points is refused with its counts on the screen.
    const double three[9] = {0, 0, 0, 0, 0, 1, 0, 0, 2};
    // Despite the name, the three points lie on one straight line. The refusal therefore goes by
    // the number of points, not by the shape.
    Gco_string *bent = create_string(301, 3, three, 304);
    dir = make_generator(GCO_STRING, bent);
    gen = make_generator(GCO_CONIC, copy_conic(&arc.c));
    tc = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 2.0, GCO_STRING, &dir->curve, GCO_CONIC, &gen->curve);
    free_generator(&dir);
    free_generator(&gen);
    Psurface_owner out;
    // Creating the cylinder is not where the refusal happens. The conversion returns -1 and prints
    // the counts, so its output is captured round that one call.
    const std::string screen = capture_stdout([&] { EXPECT_EQ(tcyl_to_psurface_catia(tc, &out.s), -1); });
    EXPECT_NE(screen.find("Tcyl unsupported directrix definition nsegs 1 nlocs 3"), std::string::npos);
    EXPECT_EQ(out.s, nullptr);
    free_tcylinder(&tc);
}

// ---- faces, edges and names ------------------------------------------------------------------------------

namespace {

struct Cv_block : Test_block {
    // One slot is added before a test puts in its first entity.
    Cv_block() { add_slot(); }
};

// The cast is unchecked: the caller must name the type that the slot really holds.
template <typename T> T *cv_entity(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

// Every uv curve's points on the face's plane at a few parameters.
std::vector<double> face_boundary_points(Test_block &b, int face_id)
{
    Gco_face *face = cv_entity<Gco_face>(b, face_id);
    Gco_plane *plane = cv_entity<Gco_plane>(b, face->surfid);
    std::vector<double> out;
    int total = 0;
    // The uv curves of all loops lie in one flat array, so its length is the sum of the edge
    // counts. A face with one loop of four edges yields 4 x 5 points, or 60 numbers.
    for (int d = 0; d < face->ndom; ++d) total += face->nedges[d];
    for (int e = 0; e < total; ++e) {
        Gco_pcurve *pc = face->edgecurve[e];
        // An edge without a uv curve adds no points. If a curve were lost between two calls, the
        // results would differ in length, which the caller checks first.
        if (!pc) continue;
        for (int i = 0; i <= 4; ++i) {
            const double t = i / 4.0;
            double uv[3], p[3];
            EXPECT_EQ(eval_pcurve_points(pc, 1, &t, 1, uv), 0);
            EXPECT_EQ(eval_plane_points(plane, 1, uv, p), 0);
            out.insert(out.end(), p, p + 3);
        }
    }
    return out;
}

}  // namespace

// Records the boundary in space, describes the same face from a far-off origin, and expects
// move_plane_to_face to bring the origin back without moving any boundary point.
TEST(CatiaFaceCleanup, PlaneMovedOntoItsFaceKeepsTheBoundary)
{
    Cv_block b;
    const Brep_model m = build_box(b);
    const int face = m.faces[1];  // z = 1
    ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
    const std::vector<double> before = face_boundary_points(b, face);
    // The plane's origin slides far along the plane; the uv curves follow.
    Gco_plane *plane = cv_entity<Gco_plane>(b, cv_entity<Gco_face>(b, face)->surfid);
    Gco_face *f = cv_entity<Gco_face>(b, face);
    for (int c = 0; c < 3; ++c) plane->org[c] += 1e6 * plane->uvec[c] - 3e5 * plane->vvec[c];
    int total = 0;
    for (int d = 0; d < f->ndom; ++d) total += f->nedges[d];
    for (int e = 0; e < total; ++e) {
        // The opposite of the origin's shift, so that each point stays where it was in space. A uv
        // point (0.5, 0) becomes (-999999.5, 300000) and still maps to the same place.
        f->edgecurve[e]->origin[0] -= 1e6;
        f->edgecurve[e]->origin[1] += 3e5;
    }
    ASSERT_EQ(move_plane_to_face(b.data(), face), 0);
    const std::vector<double> after = face_boundary_points(b, face);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(before[i], after[i], 1e-6) << i;
    // The pointer was taken before the call, so the plane has to be changed in place and not
    // replaced by a new one.
    for (int c = 0; c < 3; ++c) EXPECT_LT(std::fabs(plane->org[c]), 2.0);
    // The new origin must also satisfy the plane's equation, which ties a, b, c and d to the
    // stored point.
    EXPECT_NEAR(plane->a * plane->org[0] + plane->b * plane->org[1] + plane->c * plane->org[2] + plane->d, 0.0, 1e-9);
    // A face on another surface is refused.
    const int side = m.faces[0];
    // Only the type in the slot's header changes; the entity is still a plane. The type is put
    // back afterwards so that the slot again describes what it holds when the block is torn down.
    b.data()[cv_entity<Gco_face>(b, side)->surfid].header->entity_type = GCO_PSURFACE;
    EXPECT_EQ(move_plane_to_face(b.data(), side), -1);
    b.data()[cv_entity<Gco_face>(b, side)->surfid].header->entity_type = GCO_PLANE;
}

TEST(CatiaFaceCleanup, ShortEdgeCollapsesOnlyAtTwoEdgeVertices)
{
    {
        // A quadrilateral face whose corner (1, 0) has a short spur along the
        // bottom edge's line: (1, 0) -> (1.0005, 0) -> (1, 1).
        Cv_block b;
        const double c[5][2] = {{0, 0}, {1, 0}, {1.0005, 0}, {1, 1}, {0, 1}};
        std::vector<int> vertices, edges;
        for (const auto &p : c) {
            const double q[3] = {p[0], p[1], 0.0};
            vertices.push_back(add_vertex(b, q));
        }
        std::vector<Slot> loop;
        for (int k = 0; k < 5; ++k) {
            const auto &a = c[k], &d = c[(k + 1) % 5];
            // The modulo closes the loop: the fifth edge runs from vertex 4 at (0, 1) back to
            // vertex 0. Each vertex is thus shared by exactly two edges, the condition for a
            // collapse.
            edges.push_back(add_edge(b, add_string_curve(b, {a[0], a[1], 0, d[0], d[1], 0}), vertices[k], vertices[(k + 1) % 5]));
            loop.push_back({edges.back(), 1});
        }
        const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        add_face(b, add_plane_surface(b, org, x, y), {loop});
        EXPECT_EQ(collapse_short_edge(b.data(), edges[0], 0.01, 1e-4), 0);  // not short
        // This edge is 0.0005 long, below the limit of 0.01, whereas the bottom edge tried before
        // it has length 1. The refused call comes first, so the loop is still whole here.
        EXPECT_EQ(collapse_short_edge(b.data(), edges[1], 0.01, 1e-4), 1);
    }
    {
        // Box edges end at vertices of three edges.
        Cv_block b;
        const Brep_model m = build_box(b);
        // The length limit is raised from 0.01 to 2.0 so that the number of edges at the vertices
        // decides the result, not the length.
        EXPECT_EQ(collapse_short_edge(b.data(), m.edges[0], 2.0, 1e-4), 0);
    }
}

TEST(CatiaNames, MpartnameAndNameAttribute)
{
    Cv_block b;
    const int id = b.add(GCO_POINT, create_point_xyz(0, 0, 0));
    // Eight bytes hold seven characters and the terminator, which is why the long name comes back
    // as "A-LONG-".
    char buffer[8];
    EXPECT_EQ(get_mpartname_attr(b.data(), id, buffer, sizeof buffer), -1);
    ASSERT_EQ(add_text_attribute_k_u(b.data(), id, 21001, "MPARTNAME", "A-LONG-PART-NAME", ATTR_UNKNOWN), 0);
    ASSERT_EQ(get_mpartname_attr(b.data(), id, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "A-LONG-");  // cut to the buffer

    // No name attribute: a TAG is added; two text names both change.
    ASSERT_EQ(set_name_attribute(b.data(), id, "FIRST"), 0);
    int position = -1;
    ASSERT_EQ(find_attribute(b.data(), id, ATTR_TAG, &position), 0);
    EXPECT_STREQ(b.data()[id].attributes->records[position].name, "TAG");
    // Added directly, because set_name_attribute would rename the existing TAG instead of making a
    // second one.
    ASSERT_EQ(add_entity_attribute(b.data(), id, ATTR_TAG, ATTR_KNOWN, "TAG", 't', 1, "SECOND"), 0);
    ASSERT_EQ(set_name_attribute(b.data(), id, "RENAMED-DITTO"), 0);
    int texts = 0;
    // find_attribute reports a single position, so the records are walked here to reach both
    // names. The MPARTNAME text has another code and is skipped.
    for (int i = 0; i < b.data()[id].attributes->count; ++i) {
        const Gco_attribute &a = b.data()[id].attributes->records[i];
        if (a.code != ATTR_TAG) continue;
        EXPECT_STREQ(a.values[0].t, "RENAMED-DITTO");
        ++texts;
    }
    // Without the count the loop would also pass if no record matched. It shows too that renaming
    // did not add a third TAG.
    EXPECT_EQ(texts, 2);

    // A name attribute that holds a number is refused and kept.
    const int other = b.add(GCO_POINT, create_point_xyz(1, 0, 0));
    ASSERT_EQ(add_entity_attribute(b.data(), other, ATTR_TAG, ATTR_KNOWN, "TAG", 'i', 1, 42), 0);
    // The refusal has its own code, -3, and must come before anything is written, since the
    // integer 42 is read back unchanged.
    EXPECT_EQ(set_name_attribute(b.data(), other, "X"), -3);
    EXPECT_EQ(b.data()[other].attributes->records[0].values[0].i, 42);
}
