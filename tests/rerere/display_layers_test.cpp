// Display parameters from the materials pass's numbers, and the layers of
// the parts of a written face: the face's layer for its topology, the
// surface's and curves' own layers for the geometry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"

namespace {

// The definition records hold raw C arrays, so literal values are copied into malloc memory and
// the pointer is handed over to the record. T must be a type that memcpy can copy; int and double
// are used here.
template <class T> T *malloc_copy(const std::vector<T> &v)
{
    T *p = static_cast<T *>(std::malloc(v.size() * sizeof(T)));
    std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

// A straight segment as a degree 1 spline from the first pole to the second over 0 to 1. Both
// break points have multiplicity 2, which gives 4 knots = 2 poles + degree 1 + 1. poles must hold
// 2 * dimension values, for example 4 for a curve in the parameter plane.
DbasisDefDataSplCurve *spline_record(int dimension, const std::vector<double> &poles)
{
    auto *c = new DbasisDefDataSplCurve;
    c->dimension = dimension;
    c->degree = 1;
    c->n_poles = 2;
    c->n_knots = 2;
    c->multiplicities = malloc_copy(std::vector<int>{2, 2});
    c->knots = malloc_copy(std::vector<double>{0, 1});
    c->poles = malloc_copy(poles);
    return c;
}

DbasisDefDataSurface *unit_square_surface()
{
    auto *s = new DbasisDefDataSplSurface;
    s->degree_u = s->degree_v = 1;
    s->n_poles_u = s->n_poles_v = 2;
    s->n_knots_u = s->n_knots_v = 2;
    s->multiplicities_u = malloc_copy(std::vector<int>{2, 2});
    s->multiplicities_v = malloc_copy(std::vector<int>{2, 2});
    s->knots_u = malloc_copy(std::vector<double>{0, 1});
    s->knots_v = malloc_copy(std::vector<double>{0, 1});
    // x changes from one pole to the next and y after two. With one patch of degree 1 in both
    // directions, the point at (u, v) is (u, v, 0), so the corner table and the parameter table
    // below describe the same outline.
    s->poles = malloc_copy(std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    auto *surface = new DbasisDefDataSurface;
    surface->set(s, true);
    return surface;
}

const double corner[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// The first corner is repeated at the end, so that k + 1 is a valid index for the last side as
// well. The 3D table has four entries and wraps with % 4 instead.
const double corner_uv[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

// Side k as a start point and a vector to the next corner. Side 3 wraps round: from (0, 1, 0) to
// (0, 0, 0), so its vector is (0, -1, 0).
DbasisDefDataCurve *line_3d(int k)
{
    const double *a = corner[k], *b = corner[(k + 1) % 4];
    const double v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return new DbasisDefDataCurve(new DbasisDefDataLine(a, v), true);
}

// Side k of the square as a curve in the surface's parameters, with or without a 3D curve of its
// own. Without one, the 3D curve is null and its range shrinks to 0 to 0.
DbasisDefDataDirEdge *diredge(int k, bool with_3d)
{
    const double r2[2] = {0, 1}, r3[2] = {0, with_3d ? 1.0 : 0.0};
    auto *uv = new DbasisDefDataCurve(
        spline_record(2, {corner_uv[k][0], corner_uv[k][1], corner_uv[k + 1][0], corner_uv[k + 1][1]}), true);
    return new DbasisDefDataDirEdge(uv, r2, false, with_3d ? line_3d(k) : nullptr, nullptr, false, r3, false);
}

// The unit square as a face alone (3D curves on its directed edges) or as
// the one face of a shell with its edges and vertices.
DbasisDefDataFace *square_face(DbasisDefDataShell *shell)
{
    auto *face = new DbasisDefDataFace;
    face->surface = unit_square_surface();
    auto *loop = new DbasisDefDataLoop;
    DbasisDefDataVertex *v[4] = {};
    // The vertices are made before the sides because neighbouring sides share them: vertex 0
    // starts edge 0 and also ends edge 3.
    if (shell)
        for (int k = 0; k < 4; ++k) {
            v[k] = new DbasisDefDataVertex(corner[k], 0.0, false, false);
            shell->shell_vertex_list.append(v[k]);
        }
    for (int k = 0; k < 4; ++k) {
        // The 3D curve lives in one place: on the directed edge of a lone face, or on the edge
        // when there is a shell.
        DbasisDefDataDirEdge *d = diredge(k, !shell);
        if (shell) {
            const double range[2] = {0, 1};
            auto *e = new DbasisDefDataEdge(line_3d(k), d, false, range, 0.0, 1);
            e->start_vertex = v[k];
            e->end_vertex = v[(k + 1) % 4];
            shell->shell_edge_list.append(e);
            // Edge and directed edge refer to each other; the edge received d in its constructor.
            d->edge = e;
        }
        loop->diredges.append(d);
    }
    face->outer_loops.append(loop);
    // The face is not added to the shell here. The caller either appends it to the shell's faces
    // or deletes it after use.
    return face;
}

// The gco side: a face on layer 12 over a surface on layer 40, with four
// edges whose curves lie on layers 50 .. 53.
int add_gco_square(Test_block &b)
{
    int surface = add_unit_psurface(b);
    // Surface, curves and face get different layers, so a layer read back from the database shows
    // which record it came from.
    b.data()[surface].header->layer_number = 40;
    std::vector<int> edges;
    for (int k = 0; k < 4; ++k) {
        // The curve of edge k runs along the same side k as the database definition, so layer 50 +
        // k can be checked against the directed edge with that index.
        int curve = add_string(b, {corner[k][0], corner[k][1], 0, corner[(k + 1) % 4][0], corner[(k + 1) % 4][1], 0});
        b.data()[curve].header->layer_number = 50 + k;
        const int faces[1] = {0}, vertices[2] = {0, 0};
        edges.push_back(b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 1, faces, vertices)));
    }
    int face = b.add(GCO_FACE, make_face(0, surface, {edges}));
    b.data()[face].header->layer_number = 12;
    return face;
}

}  // namespace

using Display_layers = Rerere_fixture;

TEST_F(Display_layers, SolidTakesItsFirstFacesMaterial)
{
    int surface = add_unit_psurface(model);
    int face = model.add(GCO_FACE, make_face(0, surface, {{}}));
    int solid = model.add(GCO_BSOLID, make_body({face}));
    int bare = model.add(GCO_GROUP, create_detail(2));
    // The face and the solid carry different numbers, so the value read back tells which was used.
    // The expected 2 is the face's, although the solid has its own 5.
    ASSERT_EQ(add_named_int_attribute(model.data(), face, "MATERIAL_GUMID", 2, ATTR_KNOWN), 0);
    ASSERT_EQ(add_named_int_attribute(model.data(), solid, "MATERIAL_GUMID", 5, ATTR_KNOWN), 0);

    DbasisMTransaction::begin_transaction(db, false, 0);
    DbasisEntity group = DbasisEntity::cast(DbasisM::create_group(entry, nullptr, 0, 0, 0));
    DbasisEntity other = DbasisEntity::cast(DbasisM::create_group(entry, nullptr, 0, 0, 0));
    DbasisEntity point = DbasisEntity::cast(DbasisM::create_point(entry, nullptr, corner[1]));
    write_rerere_display(entry, group, model.data(), solid);
    write_rerere_display(entry, other, model.data(), bare);        // no material number: nothing
    write_rerere_display(entry, point, model.data(), solid);       // a point has no display parameters
    write_rerere_display(entry, group, model.data(), solid);       // has them already: nothing
    DbasisMTransaction::end_transaction(db, 1, true, 0);
    EXPECT_EQ(progress().find("Error"), std::string::npos) << progress();
    // The handles belong to the database being written. The numbers are noted now so that the same
    // entities can be looked up in the reloaded one.
    const int group_id = group.get_id(), other_id = other.get_id(), point_id = point.get_id();

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisRelPtr display = DbasisEntity::cast(DbasisRelPtr(loaded, group_id)).get_display_parameter(0);
    // A null parameter must stop the test here, before the cast and the read that follow.
    ASSERT_FALSE(display.is_null());
    DbasisDefDataDisplayGroupPar data;
    DbasisDisplayGroupPar::cast(display).get_parameter_data(data);
    EXPECT_EQ(data.material, 2);
    EXPECT_TRUE(DbasisEntity::cast(DbasisRelPtr(loaded, other_id)).get_display_parameter(0).is_null());
    EXPECT_TRUE(DbasisEntity::cast(DbasisRelPtr(loaded, point_id)).get_display_parameter(0).is_null());
}

TEST_F(Display_layers, ShellFaceTopologyOnTheFaceLayerGeometryOnItsOwn)
{
    int gface = add_gco_square(model);
    auto *shell = new DbasisDefDataShell;
    // Passing the shell makes square_face enter its edges and vertices there; the face itself is
    // appended by this call.
    shell->faces.append(square_face(shell));
    DbasisErrorDescription err;
    DbasisMTransaction::begin_transaction(db, false, 0);
    DbasisShell created = DbasisShell::cast(DbasisM::create_shell(entry, &err, *shell));
    // The definition is needed until create_shell returns. Deleting it before the assertion means
    // that a failed creation, which leaves the test at once, does not leak it.
    delete shell;
    ASSERT_FALSE(created.is_null()) << err.get_message();
    IcArray<DbasisRelPtr> faces;
    ASSERT_EQ(created.get_faces(faces), 1);
    // The layers are set while the transaction that created the shell is still open. The gco face
    // supplies the layer numbers, the database face the entities that receive them.
    EXPECT_EQ(set_rerere_layers(model.data(), gface, DbasisFace::cast(faces[0])), 0);
    DbasisMTransaction::end_transaction(db, 1, true, 0);
    EXPECT_EQ(progress().find("Unable to set layer"), std::string::npos) << progress();
    EXPECT_EQ(rerere_warning_flag, 0);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisFace face = DbasisFace::cast(DbasisRelPtr(loaded, faces[0].get_raw_id()));
    EXPECT_EQ(face.get_layer_number(), 12);
    EXPECT_EQ(DbasisEntity::cast(face.get_surface()).get_layer_number(), 40);
    IcArray<DbasisRelPtr> loops, diredges;
    ASSERT_EQ(face.get_loops(1, loops), 1);
    EXPECT_EQ(DbasisEntity::cast(loops[0]).get_layer_number(), 12);
    ASSERT_EQ(DbasisLoop::cast(loops[0]).get_diredges(diredges), 4);
    for (int k = 0; k < 4; ++k) {
        DbasisDirEdge d = DbasisDirEdge::cast(diredges[k]);
        EXPECT_EQ(d.get_layer_number(), 12);
        // The curve in the surface's parameters counts as part of the face and goes on layer 12,
        // unlike the 3D curve of the edge checked below.
        EXPECT_EQ(DbasisEntity::cast(d.get_surface_curve()).get_layer_number(), 12);
        DbasisEdge edge = DbasisEdge::cast(d.get_edge());
        ASSERT_FALSE(edge.is_null());
        EXPECT_EQ(edge.get_layer_number(), 12);
        // Relies on the directed edges coming back in the order in which the loop was built, so
        // that index k still means side k.
        EXPECT_EQ(DbasisEntity::cast(edge.get_curve()).get_layer_number(), 50 + k) << k;
        DbasisVertex start = DbasisVertex::cast(edge.get_vertex(true));
        EXPECT_EQ(start.get_layer_number(), 12);
        // The vertex's point also follows the face's layer and not that of an adjoining curve.
        EXPECT_EQ(DbasisEntity::cast(start.get_point()).get_layer_number(), 12);
    }
}

TEST_F(Display_layers, LoneFaceEdgeGeometryTakesItsCurvesLayer)
{
    int gface = add_gco_square(model);
    // No shell, so there are no edges or vertices and the 3D lines hang directly on the directed
    // edges.
    DbasisDefDataFace *definition = square_face(nullptr);
    DbasisErrorDescription err;
    DbasisMTransaction::begin_transaction(db, false, 0);
    DbasisFace face = DbasisFace::cast(DbasisM::create_face(entry, &err, *definition));
    delete definition;
    ASSERT_FALSE(face.is_null()) << err.get_message();
    EXPECT_EQ(set_rerere_layers(model.data(), gface, face), 0);
    DbasisMTransaction::end_transaction(db, 1, true, 0);

    IcArray<DbasisRelPtr> loops, diredges;
    face.get_loops(1, loops);
    DbasisLoop::cast(loops[0]).get_diredges(diredges);
    ASSERT_EQ(diredges.get_size(), 4);
    // With no edge in between, the curve's layer has to reach the 3D geometry of the directed
    // edge. This is read from the open database, without a save and reload.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(DbasisEntity::cast(DbasisDirEdge::cast(diredges[k]).get_geometry_3d()).get_layer_number(), 50 + k);
}

TEST_F(Display_layers, RefusedLayersAreWarningsThatRaiseTheWarningFlag)
{
    // A face handle the database does not know: every layer is refused, the
    // routine goes on and the write is to end with its warning line.
    int gface = add_gco_square(model);
    EXPECT_EQ(set_rerere_layers(model.data(), gface, DbasisFace()), 0);
    // At least one, not an exact number, so the test does not depend on how many parts the routine
    // tries after the first refusal.
    EXPECT_GE(count_in_progress("Unable to set layer for "), 1) << progress();
    EXPECT_EQ(count_in_progress("Error"), 0) << progress();
    EXPECT_EQ(rerere_warning_flag, 1);
    EXPECT_EQ(rerere_error_flag, 0);
}
