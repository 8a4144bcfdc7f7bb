/*
 * Builds small bodies for sewing tests out of faces that share no vertices or edges with their
 * neighbours. Records refer to one another by their id in the block, so the order is fixed:
 * vertices and curves, then edges, then the face, then the open solid around it. The polygon
 * builder does this for planar faces, while the cylinder puts its curved side and round caps
 * together by hand. After that, faces can be regrouped into one body, and the records still in use
 * can be listed.
 */
#include "tests/support/sew_builders.h"

#include "gco/gco.h"
#include "gco/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// The cast is unchecked: the caller must know that the record holds a T.
template <class T>
T *data_of(Test_block &b, int id)
{
    return static_cast<T *>(b.data()[id].entity);
}

// Grows the vertex's edge list by one: the old entries are copied before their array is freed, and
// the new edge goes last. Calling it twice with the same edge lists it twice, as a closed edge
// needs.
void list_edge_at(Test_block &b, int vertex, int edge)
{
    Gco_vertex *v = data_of<Gco_vertex>(b, vertex);
    int *list = static_cast<int *>(std::malloc(sizeof(int) * (v->ncurves + 1)));
    for (int i = 0; i < v->ncurves; ++i) list[i] = v->edgelist[i];
    list[v->ncurves] = edge;
    std::free(v->edgelist);
    v->edgelist = list;
    v->ncurves++;
}

// An edge from v0 to v1; a closed edge is listed twice at its vertex.
int add_sew_edge(Test_block &b, int curve, int v0, int v1)
{
    // The edge is made before its face, so neither face is known yet.
    const int faces[2] = {-1, -1};
    const int verts[2] = {v0, v1};
    const int e = b.add(GCO_EDGE, create_edge(2200, curve, 0, faces, verts));
    list_edge_at(b, v0, e);
    list_edge_at(b, v1, e);
    return e;
}

// Record 0 holds no topology: the topology check takes id 0 for no vertex.
void keep_record_zero_free(Test_block &b)
{
    if (b.block.num_ents == 0) b.add(GCO_POINT, create_point(100, 0.0, 0.0, 0.0));
}

}  // namespace

// Makes the body first to get its id, then writes that id into each face and into the vertices
// reached through the face's edges. Faces that already named another body are renamed, which
// gather_into_one_body() uses.
int add_open_solid(Test_block &b, const std::vector<int> &faces)
{
    const int n = static_cast<int>(faces.size());
    const int id = b.add(27, create_bsolid(2400, 1, 1, &n, faces.data()));
    for (int f : faces) {
        Gco_face *face = data_of<Gco_face>(b, f);
        face->solid = id;
        // edgeptr holds the loops end to end, and t is where loop k starts: with loops of 4 and 3
        // edges, t is 0 and then 4.
        for (int k = 0, t = 0; k < face->ndom; t += face->nedges[k], ++k)
            for (int s = t; s < t + face->nedges[k]; ++s) {
                const int e = face->edgeptr[s];
                // An entry of 0 or below is no edge id and must not be used as an index.
                if (e <= 0) continue;
                for (int v : data_of<Gco_edge>(b, e)->vertid) data_of<Gco_vertex>(b, v)->solid = id;
            }
    }
    return id;
}

// The normal comes from the first side and the line from the first corner to the last. The first
// corner must therefore be convex and not in the middle of a straight side, where the cross
// product would be zero. The corners must lie in one plane, as this is not checked.
int add_loose_polygon_face(Test_block &b, const std::vector<double> &corners)
{
    keep_record_zero_free(b);
    const int n = static_cast<int>(corners.size() / 3);
    double u[3], w[3], normal[3], v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = corners[3 + k] - corners[k];
        w[k] = corners[3 * (n - 1) + k] - corners[k];
    }
    vec3_make_unit(u);
    vec3_cross(u, w, normal);
    vec3_make_unit(normal);
    // w need not be square to u, so the plane's second direction is computed anew: for u = x and
    // normal = z it is y.
    vec3_cross(normal, u, v);
    const int plane = add_plane_surface(b, corners.data(), u, v);
    std::vector<int> verts;
    for (int i = 0; i < n; ++i) verts.push_back(add_vertex(b, &corners[3 * i]));
    std::vector<Slot> loop;
    for (int i = 0; i < n; ++i) {
        // The last side wraps round to corner 0.
        const int j = (i + 1) % n;
        const int curve = add_string_curve(b, {corners[3 * i], corners[3 * i + 1], corners[3 * i + 2], corners[3 * j],
                                               corners[3 * j + 1], corners[3 * j + 2]});
        loop.push_back({add_sew_edge(b, curve, verts[i], verts[j]), 1});
    }
    return add_face(b, plane, {loop});
}

// The sides come in the order z = 0, z = 1, y = 0, y = 1, x = 0, x = 1, so nfaces = 5 leaves the
// box open at x = 1. Values above 6 give six faces.
std::vector<int> build_exploded_box(Test_block &b, const double *origin, double gap, int nfaces)
{
    struct Side {
        double org[3], u[3], v[3];
    };
    // u x v is the outward normal; the loop runs (0,0), (1,0), (1,1), (0,1) in uv.
    const Side sides[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    std::vector<int> bodies;
    for (int s = 0; s < nfaces && s < 6; ++s) {
        const Side &side = sides[s];
        double normal[3];
        vec3_cross(side.u, side.v, normal);
        std::vector<double> corners;
        const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // With the origin at 0 and gap 0.1, uv corner (1, 1) of the second side becomes (1, 1,
        // 1.1).
        for (const auto &c : uv)
            for (int k = 0; k < 3; ++k)
                corners.push_back(origin[k] + side.org[k] + c[0] * side.u[k] + c[1] * side.v[k] + gap * normal[k]);
        bodies.push_back(add_open_solid(b, {add_loose_polygon_face(b, corners)}));
    }
    return bodies;
}

std::vector<int> build_exploded_cylinder(Test_block &b, double gap)
{
    keep_record_zero_free(b);
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    std::vector<int> bodies;
    {
        const double low[3] = {1, 0, 0}, high[3] = {1, 0, 2}, c0[3] = {0, 0, 0}, c2[3] = {0, 0, 2};
        const int v0 = add_vertex(b, low), v1 = add_vertex(b, high);
        // The seam runs upwards from v0 to v1; the side's loop depends on this direction.
        const int seam = add_sew_edge(b, add_string_curve(b, {1, 0, 0, 1, 0, 2}), v0, v1);
        const int bottom = add_sew_edge(b, add_arc_curve(b, c0, X, Y, 1.0, 0.0, 2.0 * M_PI), v0, v0);
        const int top = add_sew_edge(b, add_arc_curve(b, c2, X, Y, 1.0, 0.0, 2.0 * M_PI), v1, v1);
        const double axis_pts[6] = {0, 0, 0, 0, 0, 1}, gen_pts[6] = {1, 0, 0, 1, 0, 2};
        Gco_string *axis = create_line_string(axis_pts);
        Gco_string *gen = create_line_string(gen_pts);
        Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &gen);
        // The surface is created from the axis and generator, so these are released only
        // afterwards.
        const int srev = b.add(GCO_SREVOLUTION, create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * M_PI, &axis, &g));
        free_generator(&g);
        free_string(&gen);
        free_string(&axis);
        // One seam edge is used twice, up and then down. The loop goes v0 to v1, round the top,
        // back to v0 and round the bottom.
        const int side = add_face(b, srev, {{{seam, 1}, {top, 1}, {seam, -1}, {bottom, -1}}});
        bodies.push_back(add_open_solid(b, {side}));
    }
    for (int cap = 0; cap < 2; ++cap) {
        const double z = cap == 0 ? -gap : 2.0 + gap;
        const double rim[3] = {1, 0, z}, centre[3] = {0, 0, z};
        const int v = add_vertex(b, rim);
        const int circle = add_sew_edge(b, add_arc_curve(b, centre, X, Y, 1.0, 0.0, 2.0 * M_PI), v, v);
        // Swapping X and Y turns the top plane's u x v to -z, while the bottom's is +z: both point
        // into the cylinder. The top circle is reversed to run counter-clockwise about its own
        // normal.
        const int plane = cap == 0 ? add_plane_surface(b, centre, X, Y) : add_plane_surface(b, centre, Y, X);
        const int f = add_face(b, plane, {{{circle, cap == 0 ? 1 : -1}}});
        bodies.push_back(add_open_solid(b, {f}));
    }
    return bodies;
}

std::vector<int> build_t_junction(Test_block &b, double gap)
{
    const int top = add_loose_polygon_face(b, {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0});
    // The first side runs from x = 2 to 0, against the two short edges of the top face, and its
    // middle lies gap away from their shared vertex.
    const int below = add_loose_polygon_face(b, {2, -gap, 0, 0, -gap, 0, 0, -gap, -1, 2, -gap, -1});
    return {add_open_solid(b, {top}), add_open_solid(b, {below})};
}

std::vector<int> build_sheets_touching_at_vertex(Test_block &b, double gap)
{
    const int a = add_loose_polygon_face(b, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // The gap goes into both x and y, so the corners are gap times the square root of 2 apart:
    // about 0.141 for 0.1.
    const double o = 1.0 + gap;
    const int c = add_loose_polygon_face(b, {o, o, 0, o + 1, o, 0, o + 1, o + 1, 0, o, o + 1, 0});
    return {add_open_solid(b, {a}), add_open_solid(b, {c})};
}

std::vector<int> build_faces_with_middle_vertex(Test_block &b, double gap)
{
    const int a = add_loose_polygon_face(b, {0, 0, 0, 1, 0, 0, 1, 0.5, 0, 1, 1, 0, 0, 1, 0});
    // Only the near side moves; the far one stays at x = 2, so this face is 1 - gap wide.
    const double x = 1.0 + gap;
    const int c = add_loose_polygon_face(b, {x, 0, 0, 2, 0, 0, 2, 1, 0, x, 1, 0, x, 0.5, 0});
    return {add_open_solid(b, {a}), add_open_solid(b, {c})};
}

int gather_into_one_body(Test_block &b, const std::vector<int> &bodies)
{
    std::vector<int> faces;
    for (int id : bodies) {
        const Gco_brep *body = data_of<Gco_brep>(b, id);
        // k runs on across the shells, since faceid holds their faces in one array.
        for (int s = 0, k = 0; s < body->nshells; ++s)
            for (int j = 0; j < body->nfaces[s]; ++j) faces.push_back(body->faceid[k++]);
        // The face ids must be read before this, because the body's record is emptied here.
        clear_entity(b.data(), id);
    }
    return add_open_solid(b, faces);
}

Live live_topology(Test_block &b)
{
    Live l;
    for (int i = 0; i < b.block.num_ents; ++i) {
        const Gco_data &r = b.data()[i];
        // Emptied records stay in the block's numbering, so they are passed over and the ids
        // listed are the block's own.
        if (!r.header || r.he_id < 0 || !r.entity) continue;
        if (r.header->entity_type == GCO_EDGE) l.edges.push_back(i);
        if (r.header->entity_type == GCO_VERTEX) l.vertices.push_back(i);
    }
    return l;
}
