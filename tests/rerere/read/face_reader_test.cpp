// The face reader on faces written by our RERERE writer and read back (a
// standalone planar face becomes its surface, four edge curves, an open
// solid with its source attribute, the face, four edges and four vertices
// in that order, with the loop numbered round) and on faces built in the
// database directly: seams split or merged, edges dropped, kept degenerate
// or cut at kinks, and faces that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "brep/seam_split.h"
#include "geometry/surface_eval.h"
#include "gco/attributes.h"
#include "gco/topology.h"
#include "rerere/read/rerere_read.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/support/brep_builders.h"

namespace {

// Degree 1 from a to b over 0 to 1. Each point takes four doubles, (u, v, 0, 1), although only the
// first two are given.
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
    // Everything added from this id on belongs to the solid and is marked further down.
    const int first = b.block.num_ents;
    // The corners in loop order. The poles below are in grid order, u fastest, so there (0, 2)
    // comes before (4, 2); mixing up the two orders would twist the surface.
    const double c[4][3] = {{0, 0, 1}, {4, 0, 1}, {4, 2, 1}, {0, 2, 1}};
    const double pts[16] = {0, 0, 1, 1, 4, 0, 1, 1, 0, 2, 1, 1, 4, 2, 1, 1};
    const double knots[2] = {0, 1}, origin[3] = {0, 0, 0};
    const int surface =
        b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, pts, 0.0, knots, knots, origin));
    std::vector<int> v, e;
    for (const auto &p : c) v.push_back(add_vertex(b, p));
    // Edge k runs from corner k to corner k + 1, and the modulo closes the loop: edge 3 goes from
    // (0, 2) back to (0, 0).
    for (int k = 0; k < 4; ++k) {
        const double *a = c[k], *d = c[(k + 1) % 4];
        e.push_back(add_edge(b, add_string_curve(b, {a[0], a[1], a[2], d[0], d[1], d[2]}), v[k], v[(k + 1) % 4]));
    }
    const int face = add_face(b, surface, {{{e[0], 1}, {e[1], 1}, {e[2], 1}, {e[3], 1}}});
    // The same corner order as c, so that uv curve k lies under edge k.
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
    for (int k = 0; k < 4; ++k) f->edgecurve[k] = face_test_uv_line(uv[k], uv[(k + 1) % 4]);
    // Runs before the solid is added, so surface, curves, vertices, edges and face get 'g' while
    // the solid keeps the usage add_solid gives it.
    for (int id = first; id < b.block.num_ents; ++id) b.data()[id].header->usage = 'g';
    return add_solid(b, {face});
}

}  // namespace

// For tests that fill a model, write it to a scratch file and check what reading that file puts in
// out.
class Face_reader : public Rerere_write_read_fixture {};

// Pins the exact ids of the result: surface 1, curves 2 to 5, open solid 6, face 7, edges 8 to 11
// and vertices 12 to 15. The checks below use these numbers directly, so a change of order in the
// reader breaks them all at once.
TEST_F(Face_reader, StandalonePlanarFaceComesBackAsFifteenRecords)
{
    add_planar_face_solid(model);
    const std::string path = scratch_file("face.sea");
    ASSERT_EQ(write_rerere(&model.block, path.c_str()), RERERE_WRITTEN);
    ASSERT_EQ(read_file(path), RERERE_READ_OK);
    // Fifteen records and slot 0, which the loop below leaves out.
    ASSERT_EQ(out.block.num_ents, 16);
    const int types[15] = {GCO_PSURFACE, GCO_PCURVE, GCO_PCURVE, GCO_PCURVE, GCO_PCURVE, GCO_OPEN_SOLID, GCO_FACE,
                           GCO_EDGE,     GCO_EDGE,   GCO_EDGE,   GCO_EDGE,   GCO_VERTEX, GCO_VERTEX, GCO_VERTEX,
                           GCO_VERTEX};
    for (int id = 1; id <= 15; ++id) {
        ASSERT_NE(out.block.gco_data[id].header, nullptr) << id;
        EXPECT_EQ(out.block.gco_data[id].header->entity_type, types[id - 1]) << id;
        // Only the open solid stands on its own; the other records are part of it.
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
        // The loop may start at any of the four edges, so only the id range is checked here, while
        // the edges themselves are checked in id order.
        EXPECT_GE(face->edgeptr[k], 8);
        EXPECT_LE(face->edgeptr[k], 11);
        ASSERT_NE(face->edgecurve[k], nullptr);
        const Gco_edge *edge = static_cast<const Gco_edge *>(out.block.gco_data[8 + k].entity);
        EXPECT_EQ(edge->nface, 1);
        EXPECT_EQ(edge->faceid[0], 7);
        // Curves and edges are numbered in step: edge 8 lies on curve 2, edge 11 on curve 5.
        EXPECT_EQ(edge->curvid, 2 + k);
        // The loop closes: each edge ends where the next one starts.
        const Gco_edge *next = static_cast<const Gco_edge *>(out.block.gco_data[8 + (k + 1) % 4].entity);
        EXPECT_EQ(edge->vertid[1], next->vertid[0]);
        const Gco_vertex *v = static_cast<const Gco_vertex *>(out.block.gco_data[12 + k].entity);
        EXPECT_EQ(v->ncurves, 2);
        EXPECT_EQ(v->solid, 6);
        // Slot 1 holds the edge that starts at the vertex and slot 0 the one that ends there.
        // Vertex 12 has edge 8 in slot 1 and, as (0 + 3) % 4 = 3, edge 11 in slot 0.
        EXPECT_EQ(v->edgelist[1], 8 + k);
        EXPECT_EQ(v->edgelist[0], 8 + (k + 3) % 4);
    }
    // The vertices sit on the square's corners.
    double sum[3] = {0, 0, 0};
    // Sums do not depend on which vertex sits on which corner: x gives 0 + 4 + 4 + 0 = 8, y gives
    // 0 + 0 + 2 + 2 = 4 and z gives 4 * 1.
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) sum[c] += static_cast<const Gco_vertex *>(out.block.gco_data[12 + k].entity)->org[c];
    EXPECT_NEAR(sum[0], 8.0, 1e-9);
    EXPECT_NEAR(sum[1], 4.0, 1e-9);
    EXPECT_NEAR(sum[2], 4.0, 1e-9);
    int position = -1;
    // The source attribute sits on the open solid, not on the face; a result of 0 means it was
    // found.
    EXPECT_EQ(find_attribute(out.block.gco_data, 6, 21116, &position), 0);
    EXPECT_EQ(count_in_progress(" type face read - gco id 7\n"), 1);
    EXPECT_EQ(count_in_progress("read - gco id 1\n"), 1);
}

// Two solids at the same place, written to one file, have to come back as two faces and two open
// solids, with nothing merged because the geometry coincides.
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
        // The comparison adds 1 or 0.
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

// ---- faces built in the database directly -----------------------------------------------------------

namespace {

using Uv_curve = Rerere_db_builder::Uv_curve;
using Face_def = Rerere_db_builder::Face_def;

// A quadratic uv arc from a through the control point c to b.
Uv_curve uv_arc(double au, double av, double cu, double cv, double bu, double bv)
{
    // Multiplicities {3, 3} fit three poles of degree 2: 6 = 3 + 2 + 1. The arc touches the
    // control polygon only at its ends; its middle is a / 4 + c / 2 + b / 4.
    Uv_curve c;
    c.degree = 2;
    c.poles = {au, av, cu, cv, bu, bv};
    c.mults = {3, 3};
    c.knots = {0, 1};
    return c;
}

}  // namespace

// For tests that read the builder's database straight from memory, with no file between.
class Built_face_reader : public Rerere_read_fixture {
protected:
    // Collects the live records of a type in ascending id order, so the first one is the entity
    // the reader made first. Records without header or entity, or with a negative he_id, are
    // passed over.
    std::vector<int> ids_of(int type)
    {
        std::vector<int> ids;
        for (int id = 0; id < out.block.num_ents; ++id) {
            const Gco_data &r = out.block.gco_data[id];
            if (r.header && r.entity && r.he_id >= 0 && r.header->entity_type == type) ids.push_back(id);
        }
        return ids;
    }
    const Gco_face *face_at(int id) { return data_at<Gco_face>(id, GCO_FACE); }
};

// The tube's triple knots at u = 1, 2 and 3 cut it into four quarters, and all four have to stay
// in the one open solid made for the face.
TEST_F(Built_face_reader, SeamFaceIsSplitAtItsKnotLinesIntoOneBody)
{
    builder.face(Rerere_db_builder::tube_face(), "tube");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const std::vector<int> solids = ids_of(GCO_OPEN_SOLID), faces = ids_of(GCO_FACE);
    ASSERT_EQ(solids.size(), 1u);
    ASSERT_EQ(faces.size(), 4u);
    const Gco_brep *b = data_at<Gco_brep>(solids[0], GCO_OPEN_SOLID);
    ASSERT_EQ(b->nshells, 1);
    ASSERT_EQ(b->nfaces[0], 4);
    // The face read comes first, the pieces cut off it directly after it.
    EXPECT_EQ(b->faceid[0], faces[0]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(face_at(b->faceid[i])->solid, solids[0]);
        const Gco_face *f = face_at(b->faceid[i]);
        // The edges of all loops lie one after the other in edgeptr, so their number is the sum
        // over the loops.
        int total = 0;
        for (int l = 0; l < f->ndom; ++l) total += f->nedges[l];
        for (int e = 0; e < total; ++e) EXPECT_GE(f->edgeptr[e], 0);
    }
    EXPECT_EQ(translator_options.read_errors, 0);
}

// Surface-check points of a face cut along its knot lines go with the
// piece that holds them: one point in each quarter of the tube ends on the
// quarter's own face, at the (u, v) of its new surface.
TEST_F(Built_face_reader, KnotLineSplitOfASolidKeepsEachCheckPointOnItsPiece)
{
    // Keeps the reader from cutting the tube, so that the split can be called by hand further
    // down, once the points are attached.
    rerere_read_options.split_face = 0;
    builder.face(Rerere_db_builder::tube_face(), "tube");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const std::vector<int> solids = ids_of(GCO_OPEN_SOLID), faces = ids_of(GCO_FACE);
    ASSERT_EQ(solids.size(), 1u);
    ASSERT_EQ(faces.size(), 1u);
    const int surface = face_at(faces[0])->surfid;
    double points[12];
    // One point in the middle of each quarter, at u = 0.5, 1.5, 2.5 and 3.5, well away from the
    // cuts at 1, 2 and 3.
    const double uv[8] = {0.5, 0.5, 1.5, 0.5, 2.5, 0.5, 3.5, 0.5};
    ASSERT_EQ(eval_surface_points(out.block.gco_data, surface, 4, uv, points), 0);
    // Stale (u, v) on purpose: the split brings them up to date first.
    const double stale[2] = {0, 0};
    // All four points go on the one uncut face; the split has to hand them out.
    for (int q = 0; q < 4; ++q) add_facet_point_attribute(out.block.gco_data, faces[0], points + 3 * q, stale);
    translator_options.surf_check = 1;

    ASSERT_EQ(split_solid_face_surfaces(&out.block, solids[0], 2), 0);
    const Gco_brep *b = data_at<Gco_brep>(solids[0], GCO_OPEN_SOLID);
    ASSERT_EQ(b->nfaces[0], 4);
    int held = 0;
    for (int i = 0; i < 4; ++i) {
        const int face = b->faceid[i];
        std::vector<int> at;
        // Starts before the first record, and each call moves pos on to the next match until none
        // is left.
        for (int pos = -1; find_next_attribute(out.block.gco_data, face, FACET_POINT_CODE, &pos) == 0;)
            at.push_back(pos);
        SCOPED_TRACE(face);
        ASSERT_EQ(at.size(), 1u);
        ++held;
        const Gco_attr_value *v = out.block.gco_data[face].attributes->records[at[0]].values;
        // A point attribute holds x, y, z in its first three values and u, v in the next two.
        const double p[3] = {v[0].d, v[1].d, v[2].d}, fuv[2] = {v[3].d, v[4].d};
        double on[3];
        // Evaluating the piece's own surface at the stored (u, v) has to give the stored point
        // back. The stale (0, 0) would land on a corner of the surface and fail.
        ASSERT_EQ(eval_surface_points(out.block.gco_data, face_at(face)->surfid, 1, fuv, on), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(on[k], p[k], 1e-6);
    }
    EXPECT_EQ(held, 4);
}

// A flat face over u 0 .. 3 on a surface of degree d in u: with the reader's
// allowance 2 an interior u knot is a cut when its multiplicity is at least
// d - 1; a knot value beyond the face's trim cuts nothing.
TEST_F(Built_face_reader, KnotLineSplitCutsWhereTheMultiplicityAllows)
{
    // Cuts need multiplicity 2 for a cubic and 1 for a quadratic. So {4, 2, 1, 4} is cut once, at
    // the double knot, while the quadratic {3, 1, 1, 3} is cut at both. In the last two cases the
    // limit is 1e-7 * 3000 = 3e-4: knots 0.05 apart stay single and cut nothing, knots 0.0001
    // apart merge into a double one and cut once.
    struct Case {
        const char *name;
        int degree;
        std::vector<int> mults;
        double u_end;   // the loop's extent in u
        // Faces made in addition to the one that was split, so the total afterwards is one more.
        int added;
        std::vector<double> knots = {0, 1, 2, 3};
    };
    const Case cases[] = {
        {"cubic, single knots", 3, {4, 1, 1, 4}, 3, 0},
        {"cubic, a double and a single knot", 3, {4, 2, 1, 4}, 3, 1},
        {"cubic, triple knots", 3, {4, 3, 3, 4}, 3, 2},
        {"quadratic, single knots", 2, {3, 1, 1, 3}, 3, 2},
        {"quadratic, trimmed short of both knots", 2, {3, 1, 1, 3}, 0.5, 0},
        // Knots merge within 1e-7 of the range (3e-4 here): 0.05 apart they
        // stay two single knots.
        {"cubic, single knots close together", 3, {4, 1, 1, 4}, 3000, 0, {0, 1000, 1000.05, 3000}},
        {"cubic, single knots within the merge", 3, {4, 1, 1, 4}, 3000, 1, {0, 1000, 1000.0001, 3000}},
    };
    // The reader must leave the face whole, or the direct call below would find nothing left to
    // cut.
    rerere_read_options.split_face = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rerere_db_builder::Face_def f;
        f.degree_u = c.degree;
        f.degree_v = 1;
        // Poles = sum of the multiplicities - degree - 1. For {4, 1, 1, 4} and degree 3 that is 10
        // - 4 = 6.
        int n = -c.degree - 1;
        for (int m : c.mults) n += m;
        f.n_u = n;
        f.n_v = 2;
        f.mults_u = c.mults;
        f.knots_u = c.knots;
        // Poles are spread evenly over the knot range, which keeps the long cases at a matching
        // size of 3000 in x.
        const double span = c.knots.back() - c.knots.front();
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < n; ++i) f.poles.insert(f.poles.end(), {span * i / (n - 1), double(j), 0.0});
        using B = Rerere_db_builder;
        // The loop stops at u_end, which is what trims the face short of a knot: with 0.5 the
        // knots at 1 and 2 lie outside it.
        f.loops = {{B::uv_line(0, 0, c.u_end, 0), B::uv_line(c.u_end, 0, c.u_end, 1), B::uv_line(c.u_end, 1, 0, 1),
                    B::uv_line(0, 1, 0, 0)}};
        // The cases share the fixture's block, so it is emptied before each one; a face left from
        // the last case would spoil the counts.
        free_gco_block(&out.block);
        out.block = {nullptr, 0, 0, 14};
        Rerere_db_builder fresh;
        fresh.face(f);
        ASSERT_EQ(read_rerere_database(fresh.db(), "part.sea", &out.block), RERERE_READ_OK);
        const std::vector<int> faces = ids_of(GCO_FACE);
        ASSERT_EQ(faces.size(), 1u);
        int added = -1, *ids = nullptr;
        ASSERT_EQ(split_face_surface(&out.block, faces[0], 2, &added, &ids), 0);
        // The list of new ids belongs to the caller and is released with free.
        std::free(ids);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(ids_of(GCO_FACE).size(), static_cast<size_t>(1 + c.added));
    }
}

// With split_face = 2 the tube stays whole. Its loop is bottom circle, seam up at u = 4, top
// circle, seam down at u = 0; both seam curves lie on the same 3D line from (1, 0, 0) to (1, 0,
// 2), so slots 1 and 3 have to share one edge.
TEST_F(Built_face_reader, SeamFaceWithMergedEdgesUsesOneSeamEdgeBothWays)
{
    rerere_read_options.split_face = 2;
    builder.face(Rerere_db_builder::tube_face(), "tube");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const std::vector<int> faces = ids_of(GCO_FACE);
    ASSERT_EQ(faces.size(), 1u);
    const Gco_face *f = face_at(faces[0]);
    ASSERT_EQ(f->nedges[0], 4);
    // The seam up (second slot) and down (fourth slot) name the same edge.
    EXPECT_EQ(f->edgeptr[3], f->edgeptr[1]);
    EXPECT_EQ(f->direction[1], 1);
    EXPECT_EQ(f->direction[3], -1);
    const Gco_edge *seam = data_at<Gco_edge>(f->edgeptr[1], GCO_EDGE);
    ASSERT_NE(seam, nullptr);
    // The same face is entered twice, once for each use of the edge.
    EXPECT_EQ(seam->nface, 2);
    EXPECT_EQ(seam->faceid[0], faces[0]);
    EXPECT_EQ(seam->faceid[1], faces[0]);
    EXPECT_EQ(count_in_progress("Face error"), 0);
}

// Two edges with the same end points, run in opposite directions, look like a seam by their
// vertices alone. Halfway along, the arcs are at v = 0.25 and v = 0.75, which is y = 0.5 and y =
// 1.5, so they must not be merged.
TEST_F(Built_face_reader, LensOfTwoArcsHasNoIdenticalEdges)
{
    Face_def f = Rerere_db_builder::planar_face(0, 0, 4, 2);
    f.loops = {{uv_arc(0, 0.5, 0.5, 0, 1, 0.5), uv_arc(1, 0.5, 0.5, 1, 0, 0.5)}};
    rerere_read_options.split_face = 2;
    builder.face(f);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const std::vector<int> faces = ids_of(GCO_FACE);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NE(face_at(faces[0])->edgeptr[0], face_at(faces[0])->edgeptr[1]);
    EXPECT_EQ(ids_of(GCO_EDGE).size(), 2u);
    EXPECT_EQ(ids_of(GCO_VERTEX).size(), 2u);
    EXPECT_EQ(count_in_progress("Face error"), 0);
}

// The counterpart of the lens: the second edge runs back along the first, so both are the same 3D
// line from (0, 0, 0) to (4, 0, 0) and the loop encloses nothing. The face has to be dropped
// together with all it had already put in the block.
TEST_F(Built_face_reader, MergedFaceOfTwoMatchingEdgesIsGivenUpWithoutLeftovers)
{
    Face_def f = Rerere_db_builder::planar_face(0, 0, 4, 2);
    f.loops = {{Rerere_db_builder::uv_line(0, 0, 1, 0), Rerere_db_builder::uv_line(1, 0, 0, 0)}};
    rerere_read_options.split_face = 2;
    builder.face(f);
    // Added after the face, so its id shows whether the ids the face had used are free again.
    builder.point(1, 2, 3);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // Nothing of the face is left: the point follows the header.
    EXPECT_EQ(out.block.num_ents, 2);
    EXPECT_EQ(out.block.gco_data[1].header->entity_type, GCO_POINT);
    EXPECT_EQ(count_in_progress("Found identical edge but vertices already match\n"), 1);
    EXPECT_EQ(count_in_progress(", type Face\n"), 1);
    EXPECT_EQ(rerere_read_options.sew_shells, 0);
}

// With the group hierarchy a face's open solid joins the walk's group only
// once the face is read: a face given up leaves no member behind.
TEST_F(Built_face_reader, GivenUpFaceLeavesNoGroupMember)
{
    // Switches on the group hierarchy, without which there would be no members to check.
    translator_options.groups = 1;
    // The same loop, there and back along one side, that makes a face fail when edges are merged.
    // The good face after it shows that the group still takes members.
    Face_def lost = Rerere_db_builder::planar_face(0, 0, 4, 2);
    lost.loops = {{Rerere_db_builder::uv_line(0, 0, 1, 0), Rerere_db_builder::uv_line(1, 0, 0, 0)}};
    rerere_read_options.split_face = 2;
    builder.face(lost);
    builder.face(Rerere_db_builder::planar_face(0, 0, 4, 2));
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const std::vector<int> groups = ids_of(GCO_GROUP), solids = ids_of(GCO_OPEN_SOLID);
    ASSERT_EQ(solids.size(), 1u);
    int members = 0;
    for (int g : groups) {
        const Gco_detail *group = data_at<Gco_detail>(g, GCO_GROUP);
        for (int m = 0; m < group->num_ents; ++m) {
            ++members;
            // A member left by the lost face could point past the end of the block, so the id is
            // checked first.
            ASSERT_LT(group->gco_ids[m], out.block.num_ents);
            EXPECT_EQ(group->gco_ids[m], solids[0]);
        }
    }
    EXPECT_EQ(members, 1);
}

// The edge entities and the loop's slots are counted apart: a dropped edge leaves neither, a
// degenerate one keeps its slot but has no edge, and a cut edge adds one of each.
TEST_F(Built_face_reader, DroppedAndDegenerateEdges)
{
    using B = Rerere_db_builder;
    struct Case {
        const char *name;
        Face_def face;
        // result_edges is the number of edge entities, and of vertices too, as each loop is
        // closed; nedges is the number of slots in the face's loop. The difference is the number
        // of degenerate slots.
        int result_edges, nedges;
        const char *message;
    };
    Face_def trimmed = B::planar_face(0, 0, 4, 2);
    Uv_curve nothing = B::uv_line(0, 0, 1, 0);
    // The curve itself has full length, but the edge uses only 1e-9 of it.
    nothing.range = {0.5, 0.5 + 1e-9};
    trimmed.loops[0].insert(trimmed.loops[0].begin() + 1, nothing);
    Face_def short_edge = B::planar_face(0, 0, 4, 2);
    // Starts and ends at (1, 0), where the first side ends, so the loop stays closed when it is
    // dropped.
    short_edge.loops[0].insert(short_edge.loops[0].begin() + 1, B::uv_line(1, 0, 1, 0));
    // The top side of the surface collapses to an apex.
    Face_def apex = B::planar_face(0, 0, 4, 2);
    // Entries 6 and 9 are the x of the third and fourth pole, the two at v = 1. Both move to (2,
    // 2), so the side between them has no length and three edges and three vertices are left.
    for (int k : {6, 9}) {
        apex.poles[k] = 2.0;
        apex.poles[k + 1] = 2.0;
    }
    Face_def kink = B::planar_face(0, 0, 4, 2);
    {
        // A cubic of two spans meeting at a corner of its polygon replaces the first side.
        Uv_curve c;
        c.degree = 3;
        // Seven poles, 11 = 7 + 3 + 1. The triple knot 0.5 sits on the fourth pole, (0.5, 0): the
        // curve arrives there along u and leaves along v. Cut at that corner, the side counts as
        // two and the loop as five.
        c.poles = {0, 0, 0.2, 0, 0.4, 0, 0.5, 0, 0.5, 0.1, 0.5, 0.1, 1, 0};
        c.mults = {4, 3, 4};
        c.knots = {0, 0.5, 1};
        kink.loops[0][0] = c;
    }
    // A cubic of three spans turning at (1, 0) and (1, 1) replaces three sides:
    // cut twice, it gives back the square's four edges.
    Face_def kinks = B::planar_face(0, 0, 4, 2);
    {
        Uv_curve c;
        c.degree = 3;
        // Ten poles, 14 = 10 + 3 + 1. The triple knots 1 and 2 fall on the fourth and seventh
        // pole, (1, 0) and (1, 1), which are the square's corners.
        c.poles = {0, 0, 1.0 / 3, 0, 2.0 / 3, 0, 1, 0, 1, 1.0 / 3, 1, 2.0 / 3, 1, 1, 2.0 / 3, 1, 1.0 / 3, 1, 0, 1};
        c.mults = {4, 3, 3, 4};
        c.knots = {0, 1, 2, 3};
        kinks.loops = {{c, B::uv_line(0, 1, 0, 0)}};
    }
    Case cases[] = {
        {"trimmed to nothing", trimmed, 4, 4, "Warning: Surface Curve for Directed Edge #"},
        {"short edge", short_edge, 4, 4, "Warning: Short 2D edge [1], length 0.0000000000000, of Face #"},
        {"degenerate side", apex, 3, 4, nullptr},
        {"kink", kink, 5, 5, nullptr},
        {"two kinks", kinks, 4, 4, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        free_gco_block(&out.block);
        out.block = {nullptr, 0, 0, 14};
        Rerere_db_builder fresh;
        fresh.face(c.face);
        // The progress text builds up over the cases, so only the increase is compared.
        const int before = c.message ? count_in_progress(c.message) : 0;
        translator_options.read_errors = 0;
        ASSERT_EQ(read_rerere_database(fresh.db(), "part.sea", &out.block), RERERE_READ_OK);
        // Dropped, degenerate and cut edges are no read errors.
        EXPECT_EQ(translator_options.read_errors, 0);
        const std::vector<int> faces = ids_of(GCO_FACE);
        ASSERT_EQ(faces.size(), 1u);
        const Gco_face *f = face_at(faces[0]);
        ASSERT_EQ(f->ndom, 1);
        EXPECT_EQ(f->nedges[0], c.nedges);
        EXPECT_EQ(static_cast<int>(ids_of(GCO_EDGE).size()), c.result_edges);
        EXPECT_EQ(static_cast<int>(ids_of(GCO_VERTEX).size()), c.result_edges);
        int zero = 0;
        for (int e = 0; e < f->nedges[0]; ++e) {
            EXPECT_GE(f->edgeptr[e], 0);
            // Slot value 0 marks a degenerate edge. Only the apex case has one: 4 slots - 3 edges.
            zero += f->edgeptr[e] == 0;
        }
        EXPECT_EQ(zero, c.nedges - c.result_edges);
        if (c.message) {
            EXPECT_EQ(count_in_progress(c.message), before + 1);
        }
        if (std::string(c.name) == "two kinks") {
            // The cut pieces meet at the corners of the square.
            for (int v : ids_of(GCO_VERTEX)) {
                const double *o = data_at<Gco_vertex>(v, GCO_VERTEX)->org;
                // The face spans [0, 4] x [0, 2], so x has to be 0 or 4 and y 0 or 2. A cut at a
                // wrong parameter would put a vertex part of the way along a side.
                EXPECT_TRUE((std::abs(o[0]) < 1e-9 || std::abs(o[0] - 4.0) < 1e-9) && (std::abs(o[1]) < 1e-9 || std::abs(o[1] - 2.0) < 1e-9))
                    << o[0] << " " << o[1];
            }
        }
    }
}

// Each case spoils one face in its own way and puts a good point after it. The face has to leave a
// message and exactly one read error, no face entity, and the point has to be read all the same.
TEST_F(Built_face_reader, FacesThatCannotBeReadAreReportedAndTheRestIsRead)
{
    using B = Rerere_db_builder;
    // The face's name follows in the message's second line where it has one.
    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"surface", "Error: Unsupported surface type, rerere id #"},
        {"curve", "Error: Unsupported surface curve type, #"},
        {"all trimmed", ", name bad - No valid edges\n       Points from Face surface instead:\n"},
        {"one-edge outer loop", "Error: Invalid outer loop for Face with base surface #"},
        {"loop without 3D edge", ", name bad - loop 2 has no 3D edge\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kind = c.name;
        free_gco_block(&out.block);
        out.block = {nullptr, 0, 0, 14};
        Rerere_db_builder fresh;
        Face_def f = B::planar_face(0, 0, 4, 2);
        // Each edge uses only 1e-9 of its curve, so all four are dropped and the loop ends up
        // empty.
        if (kind == "all trimmed")
            for (Uv_curve &e : f.loops[0]) e.range = {0.25, 0.25 + 1e-9};
        // Collapses the side at v = 1 to the point (2, 2), as in the apex case above.
        if (kind == "one-edge outer loop" || kind == "loop without 3D edge")
            for (int k : {6, 9}) f.poles[k] = f.poles[k + 1] = 2.0;
        // Only the bottom side is left, a loop that does not close.
        if (kind == "one-edge outer loop") f.loops = {{B::uv_line(0, 0, 1, 0)}};
        // An inner loop on the collapsed side: both its edges are points.
        if (kind == "loop without 3D edge") f.loops.push_back({B::uv_line(0.2, 1, 0.8, 1), B::uv_line(0.8, 1, 0.2, 1)});
        const DbasisRelPtr face = fresh.face(f, "bad");
        ASSERT_FALSE(face.is_null());
        // The type is changed after the face has been made, because the creator would not build a
        // face on such a surface. The reader then meets a curve where it looks for a surface.
        if (kind == "surface") fresh.retype(DbasisFace::cast(face).get_surface(), DBASIS_SPLINE_CURVE);
        if (kind == "curve")
            fresh.retype(DbasisDirEdge::cast(B::face_diredge(face, 2)).get_surface_curve(), DBASIS_SPLINE_CURVE);
        fresh.point(1, 2, 3);
        const int before = count_in_progress(c.message);
        const int named = count_in_progress(" of Face bad\n");
        translator_options.read_errors = 0;
        ASSERT_EQ(read_rerere_database(fresh.db(), "part.sea", &out.block), RERERE_READ_OK);
        EXPECT_EQ(count_in_progress(c.message), before + 1);
        // Only these two messages carry the name in a second line.
        if (kind == "surface" || kind == "curve") {
            EXPECT_EQ(count_in_progress(" of Face bad\n"), named + 1);
        }
        // This line appears once for each lost face and the text is kept over the cases, so the
        // count is the case's index + 1.
        EXPECT_EQ(count_in_progress(", type Face\n"), 1 + static_cast<int>(&c - cases));
        EXPECT_TRUE(ids_of(GCO_FACE).empty());
        EXPECT_EQ(ids_of(GCO_POINT).size(), 1u);
        // Reset before the read, so this is the one failed face; the point adds none.
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}
// The text of a face's export attribute chooses the code on its open solid. The first three cases
// end in 21116, where a missing attribute counts as RERERE; body_1 is no known source name and is
// kept under 21104.
TEST_F(Built_face_reader, SourceNameDecidesTheOpenSolidsAttribute)
{
    struct Case {
        const char *source;  // null: no export attribute
        int code;
        const char *value;
    } cases[] = {
        {nullptr, 21116, "RERERE"}, {"RERERE", 21116, "RERERE"}, {"NX", 21116, "NX"}, {"body_1", 21104, "body_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source ? c.source : "none");
        free_gco_block(&out.block);
        out.block = {nullptr, 0, 0, 14};
        Rerere_db_builder fresh;
        const DbasisRelPtr face = fresh.face(Rerere_db_builder::planar_face(0, 0, 4, 2));
        // The attribute is put on the face, but the result is looked for on the open solid made
        // for it.
        if (c.source) fresh.export_attribute(face, c.source);
        ASSERT_EQ(read_rerere_database(fresh.db(), "part.sea", &out.block), RERERE_READ_OK);
        const std::vector<int> solids = ids_of(GCO_OPEN_SOLID);
        ASSERT_EQ(solids.size(), 1u);
        int position = -1;
        ASSERT_EQ(find_attribute(out.block.gco_data, solids[0], c.code, &position), 0);
        EXPECT_STREQ(out.block.gco_data[solids[0]].attributes->records[position].values[0].t, c.value);
        // The two codes exclude each other: whichever one is expected, the other must not be
        // there.
        EXPECT_NE(find_attribute(out.block.gco_data, solids[0], c.code == 21116 ? 21104 : 21116, &position), 0);
    }
}
