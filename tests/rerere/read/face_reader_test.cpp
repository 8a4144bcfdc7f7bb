// The face reader on faces written by our RERERE writer and read back: a
// standalone planar face becomes its surface, four edge curves, an open
// solid with its source attribute, the face, four edges and four vertices
// in that order, with the loop numbered round.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gco/topology.h"
#include "rerere/read/rerere_read.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/support/brep_builders.h"

namespace {

Gco_pcurve *face_test_uv_line(const double *a, const double *b)
{
    const double points[8] = {a[0], a[1], 0, 1, b[0], b[1], 0, 1};
    const double knots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, extents);
}

// The square [0, 4] x [0, 2] at z = 1 as one bilinear face of a solid, its
// loop running round the uv domain.
int add_planar_face_solid(Test_block &b)
{
    const int first = b.block.num_ents;
    const double c[4][3] = {{0, 0, 1}, {4, 0, 1}, {4, 2, 1}, {0, 2, 1}};
    const double pts[16] = {0, 0, 1, 1, 4, 0, 1, 1, 0, 2, 1, 1, 4, 2, 1, 1};
    const double knots[2] = {0, 1}, origin[3] = {0, 0, 0};
    const int surface =
        b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, pts, 0.0, knots, knots, origin));
    std::vector<int> v, e;
    for (const auto &p : c) v.push_back(add_vertex(b, p));
    for (int k = 0; k < 4; ++k) {
        const double *a = c[k], *d = c[(k + 1) % 4];
        e.push_back(add_edge(b, add_string_curve(b, {a[0], a[1], a[2], d[0], d[1], d[2]}), v[k], v[(k + 1) % 4]));
    }
    const int face = add_face(b, surface, {{{e[0], 1}, {e[1], 1}, {e[2], 1}, {e[3], 1}}});
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
    for (int k = 0; k < 4; ++k) f->edgecurve[k] = face_test_uv_line(uv[k], uv[(k + 1) % 4]);
    for (int id = first; id < b.block.num_ents; ++id) b.data()[id].header->usage = 'g';
    return add_solid(b, {face});
}

}  // namespace

class Face_reader : public Rerere_write_read_fixture {};

TEST_F(Face_reader, StandalonePlanarFaceComesBackAsFifteenRecords)
{
    add_planar_face_solid(model);
    const std::string path = scratch_file("face.sea");
    ASSERT_EQ(write_rerere(&model.block, path.c_str()), RERERE_WRITTEN);
    ASSERT_EQ(read_file(path), RERERE_READ_OK);
    ASSERT_EQ(out.block.num_ents, 16);
    const int types[15] = {GCO_PSURFACE, GCO_PCURVE, GCO_PCURVE, GCO_PCURVE, GCO_PCURVE, GCO_OPEN_SOLID, GCO_FACE,
                           GCO_EDGE,     GCO_EDGE,   GCO_EDGE,   GCO_EDGE,   GCO_VERTEX, GCO_VERTEX, GCO_VERTEX,
                           GCO_VERTEX};
    for (int id = 1; id <= 15; ++id) {
        ASSERT_NE(out.block.gco_data[id].header, nullptr) << id;
        EXPECT_EQ(out.block.gco_data[id].header->entity_type, types[id - 1]) << id;
        EXPECT_EQ(out.block.gco_data[id].header->usage, id == 6 ? 'n' : 'g') << id;
    }
    const Gco_brep *solid = static_cast<const Gco_brep *>(out.block.gco_data[6].entity);
    ASSERT_EQ(solid->nshells, 1);
    EXPECT_EQ(solid->faceid[0], 7);
    const Gco_face *face = static_cast<const Gco_face *>(out.block.gco_data[7].entity);
    EXPECT_EQ(face->solid, 6);
    EXPECT_EQ(face->surfid, 1);
    ASSERT_EQ(face->ndom, 1);
    ASSERT_EQ(face->nedges[0], 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_GE(face->edgeptr[k], 8);
        EXPECT_LE(face->edgeptr[k], 11);
        ASSERT_NE(face->edgecurve[k], nullptr);
        const Gco_edge *edge = static_cast<const Gco_edge *>(out.block.gco_data[8 + k].entity);
        EXPECT_EQ(edge->nface, 1);
        EXPECT_EQ(edge->faceid[0], 7);
        EXPECT_EQ(edge->curvid, 2 + k);
        // The loop closes: each edge ends where the next one starts.
        const Gco_edge *next = static_cast<const Gco_edge *>(out.block.gco_data[8 + (k + 1) % 4].entity);
        EXPECT_EQ(edge->vertid[1], next->vertid[0]);
        const Gco_vertex *v = static_cast<const Gco_vertex *>(out.block.gco_data[12 + k].entity);
        EXPECT_EQ(v->ncurves, 2);
        EXPECT_EQ(v->solid, 6);
        EXPECT_EQ(v->edgelist[1], 8 + k);
        EXPECT_EQ(v->edgelist[0], 8 + (k + 3) % 4);
    }
    // The vertices sit on the square's corners.
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) sum[c] += static_cast<const Gco_vertex *>(out.block.gco_data[12 + k].entity)->org[c];
    EXPECT_NEAR(sum[0], 8.0, 1e-9);
    EXPECT_NEAR(sum[1], 4.0, 1e-9);
    EXPECT_NEAR(sum[2], 4.0, 1e-9);
    int position = -1;
    EXPECT_EQ(find_attribute(out.block.gco_data, 6, 21116, &position), 0);
    EXPECT_EQ(count_in_progress(" type face read - gco id 7\n"), 1);
    EXPECT_EQ(count_in_progress("read - gco id 1\n"), 1);
}

TEST_F(Face_reader, MakeFaceOpenSolidsAfterReadNamesEveryFace)
{
    add_planar_face_solid(model);
    add_planar_face_solid(model);
    const std::string path = scratch_file("faces.sea");
    ASSERT_EQ(write_rerere(&model.block, path.c_str()), RERERE_WRITTEN);
    ASSERT_EQ(read_file(path), RERERE_READ_OK);
    int faces = 0, solids = 0;
    for (int id = 1; id < out.block.num_ents; ++id) {
        const Gco_data &r = out.block.gco_data[id];
        if (!r.header) continue;
        faces += r.header->entity_type == GCO_FACE;
        solids += r.header->entity_type == GCO_OPEN_SOLID;
        if (r.header->entity_type == GCO_FACE) {
            const Gco_face *f = static_cast<const Gco_face *>(r.entity);
            EXPECT_EQ(out.block.gco_data[f->solid].header->entity_type, GCO_OPEN_SOLID);
        }
    }
    EXPECT_EQ(faces, 2);
    EXPECT_EQ(solids, 2);
}
