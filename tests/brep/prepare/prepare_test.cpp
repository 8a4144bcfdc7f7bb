// Preparation of solids for the CATIA V4 writer: the loop linkage test on
// the box fixtures, the period order of loops on closed surfaces, the uv
// inside test, the directory test and the (empty) processing summary.
#include "brep/prepare/prepare.h"

#include "gco/freeform.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_query.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Index 0 of a block is never an entity of the model, as in a read block.
struct Model_block : Test_block {
    Model_block() { add_slot(); }
};

template <typename T> T *entity_of(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

class Prepare : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("prepare.txt", false);
    }
};

TEST(DirectoryMode, OnlyTheDirectoryFileTypeCounts)
{
    // Block devices and sockets carry the 0x4000 bit as well.
    const struct {
        unsigned int mode;
        int expected;
    } cases[] = {{0040755, 1}, {0040000, 1}, {0100644, 0}, {0060660, 0}, {0140777, 0}, {0020666, 0}, {0, 0}};
    for (const auto &c : cases) EXPECT_EQ(is_directory_mode(c.mode), c.expected) << std::oct << c.mode;
}

TEST_F(Prepare, SummaryWritesNothing)
{
    print_solid_processing_summary();
    EXPECT_EQ(progress_text(), "");
}

TEST(UvPolygon, InsideAndOutsideOfAnLShape)
{
    const double l_shape[] = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};
    const struct {
        double u, v;
        int expected;
    } cases[] = {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {0.5, 1.5, 0}, {1.5, 1.5, -1}, {-0.1, 0.5, -1}, {2.5, 0.5, -1}};
    for (const auto &c : cases) {
        const double p[2] = {c.u, c.v};
        EXPECT_EQ(point_in_uv_polygon(6, l_shape, p), c.expected) << c.u << " " << c.v;
    }
    const double p[2] = {0.5, 0.5};
    EXPECT_EQ(point_in_uv_polygon(2, l_shape, p), -1);
}

TEST_F(Prepare, BoxFacesLinkAndABrokenBackLinkIsNamed)
{
    Model_block b;
    const Brep_model box = build_box(b);
    for (int face : box.faces) EXPECT_EQ(check_face_linkage(b.data(), face), 0) << face;
    EXPECT_EQ(progress_text(), "");
    EXPECT_EQ(check_face_linkage(b.data(), box.edges[0]), -1);

    // Take the first face out of the edge of its first slot.
    const int face = box.faces[0];
    const Gco_face *f = entity_of<Gco_face>(b, face);
    const int edge = f->edgeptr[0];
    Gco_edge *e = entity_of<Gco_edge>(b, edge);
    const int k = e->faceid[0] == face ? 0 : 1;
    const int saved = e->faceid[k];
    e->faceid[k] = box.faces[5] == saved ? box.faces[4] : box.faces[5];
    EXPECT_EQ(check_face_linkage(b.data(), face), -1);
    EXPECT_NE(progress_text().find("Error - face id " + std::to_string(face) + "  edge 0 (id " +
                                   std::to_string(edge) + ") does not link to face\n"),
              std::string::npos)
        << progress_text();
    e->faceid[k] = saved;

    // A loop whose second edge starts at the wrong vertex.
    std::swap(e->vertid[0], e->vertid[1]);
    EXPECT_EQ(check_face_linkage(b.data(), face), -1);
    EXPECT_NE(progress_text().find("to previous edge vertex linkage error"), std::string::npos);
}

// A face on the surface with one loop per box {u0, v0, u1, v1}, each a
// closed chain of four uv lines (counter-clockwise when outer).
int add_uv_box_face(Test_block &b, int surface, const std::vector<std::vector<double>> &boxes)
{
    const int n = static_cast<int>(boxes.size());
    Gco_face *f = create_face(2100, 0, surface, n, 4 * n, 1);
    for (int l = 0; l < n; ++l) {
        const double *q = boxes[l].data();
        const double corners[5][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[0], q[3]}, {q[0], q[1]}};
        f->nedges[l] = 4;
        for (int s = 0; s < 4; ++s) {
            f->edgeptr[4 * l + s] = 1 + 4 * l + s;
            create_uv_line_pcurve(corners[s][0], corners[s][1], corners[s + 1][0], corners[s + 1][1],
                                  &f->edgecurve[4 * l + s]);
        }
    }
    return b.add(GCO_FACE, f);
}

// One loop per uv line, each a single curve that runs once round the surface.
int add_uv_line_face(Test_block &b, int surface, const std::vector<std::vector<double>> &lines)
{
    const int n = static_cast<int>(lines.size());
    Gco_face *f = create_face(2100, 0, surface, n, n, 1);
    for (int l = 0; l < n; ++l) {
        f->nedges[l] = 1;
        f->edgeptr[l] = 1 + l;
        create_uv_line_pcurve(lines[l][0], lines[l][1], lines[l][2], lines[l][3], &f->edgecurve[l]);
    }
    return b.add(GCO_FACE, f);
}

double origin_of(Test_block &b, int face, int slot, int k)
{
    return entity_of<Gco_face>(b, face)->edgecurve[slot]->origin[k];
}

TEST(DomainOrder, HolesComeBackIntoTheOuterLoopsPeriod)
{
    Test_block b;
    const int cylinder = add_cylinder_surface(b, 1.0);
    int uc = 0, vc = 0;
    double domain[4];
    ASSERT_EQ(check_surface_closed(b.data(), cylinder, &uc, &vc, domain), 0);
    ASSERT_EQ(vc, 1);
    const double p = domain[3] - domain[1];
    const double v0 = domain[1];

    // Hole one period up: moved down; straddling and too-wide holes stay.
    const int face = add_uv_box_face(b, cylinder,
                                     {{0.0, v0 + 1.0, 2.0, v0 + 4.0},
                                      {0.5, v0 + 2.0 + p, 1.0, v0 + 3.0 + p},
                                      {0.5, v0 + 0.5, 1.0, v0 + 2.0},
                                      {0.5, v0 + 2.0 + p, 1.0, v0 + 5.0 + p},
                                      {0.5, v0 + 2.0 - 2 * p, 1.0, v0 + 3.0 - 2 * p}});
    ASSERT_EQ(order_face_domains(b.data(), face), 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_DOUBLE_EQ(origin_of(b, face, 4 + s, 1), -p);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 8 + s, 1), 0.0);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 12 + s, 1), 0.0);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 16 + s, 1), 2 * p);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 4 + s, 0), 0.0);
    }
    double box[4];
    ASSERT_EQ(loop_uv_box(entity_of<Gco_face>(b, face), 1, box), 0);
    EXPECT_NEAR(box[1], v0 + 2.0, 1e-12);
    EXPECT_NEAR(box[3], v0 + 3.0, 1e-12);
    EXPECT_EQ(loop_uv_box(entity_of<Gco_face>(b, face), 5, box), -1);
}

TEST(DomainOrder, OpenSurfacesAndDoubleWrapsAreLeftAlone)
{
    Test_block b;
    const double org[3] = {0, 0, 0}, xd[3] = {1, 0, 0}, yd[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, xd, yd);
    const int flat = add_uv_box_face(b, plane, {{0, 0, 4, 4}, {10, 1, 11, 2}});
    EXPECT_EQ(order_face_domains(b.data(), flat), 0);
    EXPECT_DOUBLE_EQ(origin_of(b, flat, 4, 0), 0.0);

    const int torus = add_torus_surface(b, 3.0, 1.0);
    int uc = 0, vc = 0;
    double d[4];
    ASSERT_EQ(check_surface_closed(b.data(), torus, &uc, &vc, d), 0);
    ASSERT_EQ(uc + vc, 2);
    const double um = 0.5 * (d[0] + d[2]), vm = 0.5 * (d[1] + d[3]);
    const int both = add_uv_line_face(b, torus, {{d[0], vm, d[2], vm}, {um, d[1], um, d[3]}});
    EXPECT_EQ(order_face_domains(b.data(), both), -1);
}

TEST(DomainOrder, TorusBandBackCircleMovesUpOnePeriod)
{
    Test_block b;
    const int torus = add_torus_surface(b, 3.0, 1.0);
    int uc = 0, vc = 0;
    double d[4];
    ASSERT_EQ(check_surface_closed(b.data(), torus, &uc, &vc, d), 0);
    const double pv = d[3] - d[1];
    const double vf = d[1] + 1.0, vr = d[1] + 2.0 - pv;
    const int band = add_uv_line_face(b, torus, {{d[0], vf, d[2], vf}, {d[2], vr, d[0], vr}});
    EXPECT_EQ(order_face_domains(b.data(), band), 0);
    EXPECT_DOUBLE_EQ(origin_of(b, band, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(origin_of(b, band, 1, 1), pv);

    // Two circles running the same way give no band.
    const int same = add_uv_line_face(b, torus, {{d[0], vf, d[2], vf}, {d[0], vr, d[2], vr}});
    EXPECT_EQ(order_wrapped_face_domains(b.data(), same), -1);
}

}  // namespace
