// Whole faces and solids on closed and analytic surfaces: the validation
// cuts faces on closed surfaces into halves and quadrants whose grid edges
// the neighbours share; analytic faces move onto surfaces of revolution;
// generated surfaces are trimmed through their generators.
#include "brep/face_edge.h"
#include "brep/face_geometry.h"
#include "brep/output_prep.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

// Named, so that the unity build of the test folder keeps its helpers apart.
namespace quadrant_validation_test {

// Edges and vertices are counted by distinct entity id, so an edge stored under two ids counts as
// two and fails the flag. The flag starts true, so a solid without edges passes it too.
struct Census {
    int faces = 0, edges = 0, vertices = 0;
    bool every_edge_twice = true;
};

// Faces, edges and vertices the solid uses, and whether every edge has two face uses.
Census take_census(Gco_data *d, int solid)
{
    Census c;
    const Gco_brep *body = static_cast<const Gco_brep *>(d[solid].entity);
    std::map<int, int> uses;
    std::set<int> vertices;
    // faceid is one flat list for all the shells, so the sum of nfaces is the length to walk.
    int total = 0;
    for (int s = 0; s < body->nshells; ++s) total += body->nfaces[s];
    c.faces = total;
    for (int i = 0; i < total; ++i) {
        const Gco_face *f = static_cast<const Gco_face *>(d[body->faceid[i]].entity);
        int n = 0;
        // The loops of a face lie end to end in edgeptr. Their lengths are added up first and one
        // index then runs over them all.
        for (int l = 0; l < f->ndom; ++l) n += f->nedges[l];
        for (int k = 0; k < n; ++k) {
            const int e = f->edgeptr[k];
            // Id 0 names no entity and a negative id would index before the array, so neither may
            // reach the lookup in d.
            if (e <= 0) continue;
            // This counts uses and not faces: a seam that one face runs along twice reaches two by
            // itself.
            ++uses[e];
            const Gco_edge *edge = static_cast<const Gco_edge *>(d[e].entity);
            vertices.insert(edge->vertid[0]);
            vertices.insert(edge->vertid[1]);
        }
    }
    c.edges = static_cast<int>(uses.size());
    c.vertices = static_cast<int>(vertices.size());
    // A count of 1 means a free border, and 3 or more means that too many faces meet at the edge.
    // Either one turns the flag off for good.
    for (const auto &u : uses) c.every_edge_twice = c.every_edge_twice && u.second == 2;
    return c;
}

class ClosedSurfaceFaces : public Progress_fixture {};

TEST_F(ClosedSurfaceFaces, ClosedCylinderSideIsCutInTwo)
{
    open_progress("cylinder.txt", false);
    Test_block b;
    add_point(b, 0, 0, 0);   // id 0 names no entity in a model
    const Brep_model m = build_cylinder(b);
    ASSERT_EQ(validate_gco_solid(&b.block, m.solid), 0) << progress_text();
    const Census c = take_census(b.data(), m.solid);
    // Two side halves and two caps make 4 faces. Each rim is cut into two arcs, which with the two
    // straight grid edges gives 6 edges, and the arcs end in 4 vertices. Euler's count holds: 4 -
    // 6 + 4 = 2.
    EXPECT_EQ(c.faces, 4);
    EXPECT_EQ(c.edges, 6);
    EXPECT_EQ(c.vertices, 4);
    EXPECT_TRUE(c.every_edge_twice);
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0) << progress_text();
}


TEST_F(ClosedSurfaceFaces, WholeTorusIsCutIntoQuadrants)
{
    open_progress("torus.txt", false);
    Test_block b;
    add_point(b, 0, 0, 0);
    const int surface = add_torus_surface(b, 10.0, 2.0);
    // The creator below is handed the bare array and not the block, so the room for its new
    // entities is made beforehand.
    ASSERT_EQ(grow_gco_data(&b.block, 20), 0);
    // next goes in as the number of entities in use, which is the first free id.
    int solid = -1, next = b.block.num_ents;
    ASSERT_EQ(create_open_solid_from_surface(b.data(), surface, &solid, &next), 0);
    // The creator knows only the array and next, so the block's own count is brought up to date
    // here, before the validation works on the block.
    b.block.num_ents = next;
    ASSERT_EQ(validate_gco_solid(&b.block, solid), 0) << progress_text();
    const Census c = take_census(b.data(), solid);
    // Both directions of a torus are closed, so two cuts each way give 2 x 2 = 4 faces. Four edges
    // meet at each of the 4 vertices and each edge has two ends, hence 4 x 4 / 2 = 8 edges.
    // Euler's count is 4 - 8 + 4 = 0, as a torus needs.
    EXPECT_EQ(c.faces, 4);
    EXPECT_EQ(c.edges, 8);
    EXPECT_EQ(c.vertices, 4);
    EXPECT_TRUE(c.every_edge_twice);
    EXPECT_EQ(check_solid_topology(b.data(), solid), 0) << progress_text();
}

// Height along the unit axis a through c and distance from it.
void axial(const double *p, const double *c, const double *a, double *h, double *rho)
{
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = p[k] - c[k];
    *h = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
    // Taking h times a out of d leaves the part square to the axis, whose length is rho. This
    // holds only for a unit a. With c at the origin, a along z and p = (3, 4, 7), h is 7 and rho
    // is 5.
    double r2 = 0;
    for (int k = 0; k < 3; ++k) r2 += (d[k] - *h * a[k]) * (d[k] - *h * a[k]);
    *rho = std::sqrt(r2);
}

TEST_F(ClosedSurfaceFaces, AnalyticFacesMoveOntoSurfacesOfRevolution)
{
    open_progress("revolutions.txt", false);
    enum Kind { CONE, CYLINDER, SPHERE, TORUS };
    for (Kind kind : {CONE, CYLINDER, SPHERE, TORUS}) {
        // A failure shows the kind as its number, from 0 for CONE to 3 for TORUS.
        SCOPED_TRACE(kind);
        Test_block b;
        add_point(b, 0, 0, 0);
        const Brep_model m = kind == CONE       ? build_cone_with_apex(b)
                             : kind == CYLINDER ? build_cylinder(b)
                             : kind == SPHERE   ? build_sphere_face(b, false)
                                                : build_torus_face(b);
        const int face = m.faces[0], surface = m.surfaces[0];
        ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
        // The analytic surface's data, kept for the check.
        const double *C = nullptr, *A = nullptr;
        double radius = 0, angle = 0, minor = 0;
        // These are copies by value, because the conversion puts another entity under the same id.
        // C and A point into them, so they are declared outside the switch and live until the grid
        // check is done.
        Gco_cone cone{};
        Gco_cylinder round{};
        Gco_torus torus{};
        int r = -1;
        switch (kind) {
        case CONE:
            cone = *static_cast<Gco_cone *>(b.data()[surface].entity);
            C = cone.centre_point, A = cone.centre_vector, radius = cone.radius, angle = cone.cone_angle;
            r = convert_cone_face_to_srev(b.data(), face, surface);
            break;
        case CYLINDER:
        case SPHERE:
            // Both kinds are read through Gco_cylinder, and only the centre, axis and radius are
            // used; the two part again at the conversion.
            round = *static_cast<Gco_cylinder *>(b.data()[surface].entity);
            C = round.centre_point, A = round.centre_vector, radius = round.radius;
            r = kind == CYLINDER ? convert_cylinder_face_to_srev(b.data(), face, surface)
                                 : convert_sphere_face_to_srev(b.data(), face, surface);
            break;
        case TORUS:
            torus = *static_cast<Gco_torus *>(b.data()[surface].entity);
            C = torus.centre_point, A = torus.centre_vector, radius = torus.major_radius, minor = torus.minor_radius;
            r = convert_torus_face_to_srev(b.data(), face, surface);
            break;
        }
        ASSERT_EQ(r, 0) << progress_text();
        ASSERT_EQ(b.data()[surface].header->entity_type, GCO_SREVOLUTION);
        // The entity pointer is fetched again, since the id now stands for the surface of
        // revolution.
        Gco_srevolution *sr = static_cast<Gco_srevolution *>(b.data()[surface].entity);
        double domain[4];
        get_srevolution_extents(sr, domain);
        int checked = 0;
        // Seven steps each way, both ends included, give 49 points. The domain holds the two lower
        // bounds first and then the two upper ones, so i = 3 lands halfway between domain[0] and
        // domain[2].
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) {
                const double uv[2] = {domain[0] + (domain[2] - domain[0]) * i / 6.0,
                                      domain[1] + (domain[3] - domain[1]) * j / 6.0};
                double p[3], h, rho;
                ASSERT_EQ(eval_surface_points(b.data(), surface, 1, uv, p), 0);
                axial(p, C, A, &h, &rho);
                double off = 0;
                // off is zero on the analytic surface. A cone of radius 3 at its centre and angle
                // pi / 4 has rho = 4 at h = 1. A torus of radii 10 and 2 has its outermost point
                // at rho = 12, h = 0, where hypot(2, 0) - 2 = 0.
                switch (kind) {
                case CONE: off = rho - (radius + h * std::tan(angle)); break;
                case CYLINDER: off = rho - radius; break;
                case SPHERE: off = std::hypot(rho, h) - radius; break;
                case TORUS: off = std::hypot(rho - radius, h) - minor; break;
                }
                EXPECT_NEAR(off, 0.0, 1e-9);
                ++checked;
            }
        EXPECT_EQ(checked, 49);
        (void)angle;
    }
}


TEST_F(ClosedSurfaceFaces, GeneratorTrimsOfRevolutionsAndTabulatedCylinders)
{
    open_progress("generator_trims.txt", false);
    // Both sweep a circular arc generator (angles 0 .. pi) of radius 2.
    const double centre[3] = {5, 0, 0};
    // The frame turns the arc into the plane y = 0. That plane holds the z axis of the revolution,
    // and the directrix of the tabulated cylinder is square to it. With the centre at x = 5 and
    // radius 2 the arc stays clear of the axis.
    const double frame[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int type : {GCO_SREVOLUTION, GCO_TCYLINDER}) {
        SCOPED_TRACE(type);
        Test_block b;
        add_point(b, 0, 0, 0);
        Gco_conic *arc = create_arc(centre, 2.0, 0.0, M_PI, frame);
        const double axis_ends[6] = {0, 0, 0, 0, 0, 1}, directrix_ends[6] = {0, 0, 0, 0, 10, 0};
        Gco_string *line = create_line_string(type == GCO_SREVOLUTION ? axis_ends : directrix_ends);
        // The generator is made for both types, but only the revolution is built from it; the
        // tabulated cylinder takes the arc itself.
        Gco_generator *generator = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &arc);
        int id;
        if (type == GCO_SREVOLUTION) {
            id = b.add(type, create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * M_PI, &line, &generator));
        } else {
            Gco_tcylinder *t = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &line, GCO_CONIC, &arc);
            id = b.add(type, t);
        }
        // The inputs are released before the first evaluation, so the surface has to work without
        // these handles.
        free_generator(&generator);
        free_string(&line);
        free_conic(&arc);
        // u = 1.0 lies inside the later trim of 0.5 to 2.0 and v = 0.5 inside both sweep ranges,
        // so the same pair can be evaluated before and after.
        const double uv[2] = {1.0, 0.5};
        double before[3], after[3];
        ASSERT_EQ(eval_surface_points(b.data(), id, 1, uv, before), 0);
        ASSERT_EQ(trim_surface_u(b.data(), id, 0.5, 2.0), 0);
        Gco_generator *g = type == GCO_SREVOLUTION ? static_cast<Gco_srevolution *>(b.data()[id].entity)->generator
                                                   : static_cast<Gco_tcylinder *>(b.data()[id].entity)->generator;
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        // u is the angle on the arc itself, so the trim bounds must arrive in the conic exactly,
        // without rounding.
        EXPECT_EQ(c->start_angle, 0.5);
        EXPECT_EQ(c->end_angle, 2.0);
        ASSERT_EQ(eval_surface_points(b.data(), id, 1, uv, after), 0);
        // Trimming may shorten the generator but not rescale u: the same parameters must still
        // give the same point.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-12);
    }
}


}  // namespace quadrant_validation_test
