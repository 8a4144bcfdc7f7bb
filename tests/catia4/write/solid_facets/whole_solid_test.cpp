// Whole solids facetted for CATIA V4 through the driver that runs the
// writer's order of steps: each must pass the topology check, become a
// closed facetted solid whose enclosed volume is the solid's, and share the
// point ids of every edge between its two faces.
#include "tests/catia4/write/solid_facets/facet_list_fixture.h"
#include "tests/catia4/write/solid_facets/solid_facet_driver.h"

#include "gco/gco.h"
#include "tests/support/brep_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class Whole_solid : public Solid_facet_test {
protected:
    // Facets the solid at tol and checks the facetted solid's volume.
    void expect_closed(Test_block &b, int solid, double volume, double tol = 0.01)
    {
        ASSERT_EQ(prepare_solid_for_facets(&b.block, solid, tol), 0);
        run = Solid_facet_run{};
        ASSERT_EQ(facet_solid_for_catia(&b.block, solid, tol, &run), 0) << progress_text();
        ASSERT_EQ(b.data()[solid].header->entity_type, GCO_FSOL);
        const Gco_fsol *f = static_cast<const Gco_fsol *>(b.data()[solid].entity);
        EXPECT_NEAR(fsol_volume(f), volume, 0.01 * volume);
    }
    Solid_facet_run run;
};

TEST_F(Whole_solid, UnitCubeIsSixSquares)
{
    Test_block b;
    const Brep_model m = build_box(b);
    expect_closed(b, m.solid, 1.0);
    EXPECT_TRUE(said("Solid creation   8 points,  6 facets\n"));
    const Gco_fsol *f = static_cast<const Gco_fsol *>(b.data()[m.solid].entity);
    for (int i = 0; i < f->nfac; ++i) EXPECT_EQ(f->facets[i].loops[0], 4);
}

TEST_F(Whole_solid, TenMillimetreBox)
{
    Test_block b;
    const Brep_model m = build_box_of_size(b, 10.0);
    expect_closed(b, m.solid, 1000.0);
}

TEST_F(Whole_solid, ReversedPlaneFaceKeepsTheShellClosed)
{
    // The bottom face's plane turned over (its normal inward) and the face
    // reversed against it, its loop running anticlockwise about the new
    // plane normal: the facet takes the negated plane normal and its loop
    // reversed, and still faces out of the cube.
    Test_block b;
    const Brep_model m = build_box(b);
    Gco_plane *p = static_cast<Gco_plane *>(b.data()[m.surfaces[0]].entity);
    for (int k = 0; k < 3; ++k) std::swap(p->uvec[k], p->vvec[k]);
    p->a = -p->a, p->b = -p->b, p->c = -p->c, p->d = -p->d;
    Gco_face *face = static_cast<Gco_face *>(b.data()[m.faces[0]].entity);
    face->dirn = -1;
    std::reverse(face->edgeptr, face->edgeptr + face->nedges[0]);
    std::reverse(face->direction, face->direction + face->nedges[0]);
    for (int k = 0; k < face->nedges[0]; ++k) face->direction[k] = -face->direction[k];
    expect_closed(b, m.solid, 1.0);
    const Gco_fsol *f = static_cast<const Gco_fsol *>(b.data()[m.solid].entity);
    EXPECT_NEAR(f->facets[run.first_facet[0]].normal[2], -1.0, 1e-12);
}

}  // namespace

namespace {

TEST_F(Whole_solid, ClosedCylinderOverItsSeam)
{
    // The fixture's surfaces all face into the solid (its caps' normals
    // point inwards, and its loops run anticlockwise about them): every
    // face is reversed against its surface.
    Test_block b;
    const Brep_model m = build_cylinder_of_size(b, 5.0, 10.0);
    for (int f : m.faces) static_cast<Gco_face *>(b.data()[f].entity)->dirn = -1;
    expect_closed(b, m.solid, M_PI * 25.0 * 10.0);
}

}  // namespace

namespace {

TEST_F(Whole_solid, SphereWithItsTwoPoles)
{
    Test_block b;
    const Brep_model m = build_closed_sphere(b, 5.0);
    expect_closed(b, m.solid, 4.0 / 3.0 * M_PI * 125.0);
}

TEST_F(Whole_solid, TorusOverBothSeams)
{
    Test_block b;
    const Brep_model m = build_closed_torus(b, 30.0, 10.0);
    expect_closed(b, m.solid, 2.0 * M_PI * M_PI * 30.0 * 100.0);
}

}  // namespace
