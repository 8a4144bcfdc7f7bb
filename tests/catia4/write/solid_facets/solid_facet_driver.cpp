/*
 * Facets whole B-rep solids, measures the volume their facets enclose, and builds a closed sphere
 * and a closed torus as input. Preparation changes the faces in place in the block's record table
 * and goes before the facetting, which visits the same faces in the same shell order. The
 * tolerance of a run is passed as an argument and also set in the global facet_tolerance for the
 * length of the call. The volume is read from the finished facets alone, and its sign follows the
 * direction of their loops, so the builders turn their faces against inward surface normals.
 */
#include "tests/catia4/write/solid_facets/solid_facet_driver.h"

#include "brep/brep.h"
#include "brep/face_edge_internal.h"
#include "brep/output_prep.h"
#include "brep/solid_checks.h"
#include "catia4/write/driver/catia_prepare.h"
#include "catia4/write/solid_facets/solid_facets.h"
#include "tests/support/brep_builders.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The ids of all shells lie end to end in faceid, so shells of 6 and 4 faces give 10 ids. The
// position in this list is also the index into first_facet.
std::vector<int> faces_of(Gco_data *g, int solid)
{
    std::vector<int> faces;
    const Gco_brep *s = static_cast<const Gco_brep *>(g[solid].entity);
    int total = 0;
    for (int k = 0; k < s->nshells; ++k) total += s->nfaces[k];
    for (int k = 0; k < total; ++k) faces.push_back(s->faceid[k]);
    return faces;
}

}  // namespace

// Stops with -1 at the first face that fails; the faces before it stay converted.
int prepare_solid_for_facets(GCO_block_struct *block, int solid, double tol)
{
    Gco_data *g = block->gco_data;
    for (int fid : faces_of(g, solid)) {
        Gco_face *f = static_cast<Gco_face *>(g[fid].entity);
        // The first uv curve stands for the whole face: when it is there, nothing is regenerated.
        // The tolerance is a tenth of tol but at least 5e-5, so 0.01 gives 0.001 and 0.0001 gives
        // 5e-5.
        if (!f->edgecurve || !f->edgecurve[0])
            if (regenerate_face_edge_data(g, fid, std::max(tol / 10.0, 5e-5), 1) != 0) return -1;
        // Fetched again because the regeneration works on the whole table, so a pointer taken
        // before it is not relied on.
        f = static_cast<Gco_face *>(g[fid].entity);
        const int s = f->surfid;
        int status = 0;
        // Planes and other surface types fall through with status 0 and stay as they are.
        switch (g[s].header->entity_type) {
        case GCO_CYLINDER: status = convert_cylinder_face_to_srev(g, fid, s); break;
        case GCO_CONE: status = convert_cone_face_to_srev(g, fid, s); break;
        case GCO_SPHERE: status = convert_sphere_face_to_srev(g, fid, s); break;
        case GCO_TORUS: status = convert_torus_face_to_srev(g, fid, s); break;
        default: break;
        }
        if (status != 0) return -1;
    }
    return 0;
}

int facet_solid_for_catia(GCO_block_struct *block, int solid, double tol, Solid_facet_run *run, Facet_point_set *keep)
{
    Gco_data *g = block->gco_data;
    const double saved_tol = facet_tolerance;
    facet_tolerance = tol;
    const std::vector<int> faces = faces_of(g, solid);
    const int nfaces = static_cast<int>(faces.size());
    // One slot per face, -1 until a facet is recorded. The minimum of one keeps data() a usable
    // pointer for a solid without faces.
    run->first_facet.assign(static_cast<size_t>(std::max(nfaces, 1)), -1);
    Facet_solid_run r;
    const int result = facet_brep_solid(g, solid, faces.data(), nfaces, tol, -1.0, &r, run->first_facet.data(), keep);
    // Copied whatever the result, so that a failed run still shows how far it came.
    run->faces = r.faces;
    run->topology = r.topology;
    run->created = r.created;
    run->estimate_points = r.estimate_points;
    run->estimate_facets = r.estimate_facets;
    run->npoints = r.npoints;
    run->nfacets = r.nfacets;
    facet_tolerance = saved_tol;
    return result;
}

// Sums signed tetrahedra from the origin to every triangle. For a closed surface the choice of
// origin cancels out; the triple product is six times a tetrahedron's volume, hence the division
// at the end.
double fsol_volume(const Gco_fsol *fsol)
{
    double v = 0.0;
    for (int i = 0; i < fsol->nfac; ++i) {
        const Gco_fsol_facet &f = fsol->facets[i];
        // Loops are packed as a count followed by that many point ids: in {4, a, b, c, d, 3, e, f,
        // g} pos goes from 0 to 5. The sign of nloops is ignored.
        for (int l = 0, pos = 0; l < std::abs(f.nloops); ++l) {
            const int n = f.loops[pos];
            const int *ids = f.loops + pos + 1;
            pos += n + 1;
            const double *a = fsol->points[ids[0]];
            // A fan from the loop's first point: four points give triangles 0 1 2 and 0 2 3, two
            // points give none.
            for (int k = 1; k + 1 < n; ++k) {
                const double *b = fsol->points[ids[k]], *c = fsol->points[ids[k + 1]];
                v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0]);
            }
        }
    }
    return v / 6.0;
}

Brep_model build_closed_sphere(Test_block &b, double R)
{
    Brep_model m;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, Zn[3] = {0, 0, -1};
    const double E[3] = {R, 0, 0}, N[3] = {0, 0, R}, S[3] = {0, 0, -R};
    // The equator is a closed edge that starts and ends at the first vertex, where both meridians
    // start too, so the seams and the equator share that point.
    m.vertices = {add_vertex(b, E), add_vertex(b, N), add_vertex(b, S)};
    const int equator = add_arc_curve(b, O, X, Y, R, 0.0, 2.0 * M_PI);
    const int north = add_arc_curve(b, O, X, Z, R, 0.0, 0.5 * M_PI);
    const int south = add_arc_curve(b, O, X, Zn, R, 0.0, 0.5 * M_PI);
    // Each hemisphere uses its meridian twice, once each way, and the two run along the equator in
    // opposite directions. The {0, 0} entries are the pole sides, which have no edge record.
    m.edges = {add_edge(b, equator, m.vertices[0], m.vertices[0]), add_edge(b, north, m.vertices[0], m.vertices[1]),
               add_edge(b, south, m.vertices[0], m.vertices[2])};
    m.surfaces = {add_sphere_surface(b, R)};
    // (u, v) = (latitude, longitude): the north half runs up its seam, along
    // the pole, down the seam again and back along the equator.
    m.faces = {add_face(b, m.surfaces[0], {{{m.edges[1], 1}, {0, 0}, {m.edges[1], -1}, {m.edges[0], -1}}}),
               add_face(b, m.surfaces[0], {{{m.edges[2], -1}, {m.edges[0], 1}, {m.edges[2], 1}, {0, 0}}})};
    // The sphere's normal (latitude cross longitude) points inwards.
    for (int f : m.faces) static_cast<Gco_face *>(b.data()[f].entity)->dirn = -1;
    m.solid = add_solid(b, m.faces);
    return m;
}

Brep_model build_closed_torus(Test_block &b, double Rm, double r)
{
    Brep_model m;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};
    const double start[3] = {Rm + r, 0, 0}, tube_centre[3] = {Rm, 0, 0};
    m.vertices = {add_vertex(b, start)};
    // Both circles start at (Rm + r, 0, 0), the one vertex: radii 30 and 10 put it at x = 40.
    const int tube = add_arc_curve(b, tube_centre, X, Z, r, 0.0, 2.0 * M_PI);
    const int ring = add_arc_curve(b, O, X, Y, Rm + r, 0.0, 2.0 * M_PI);
    m.edges = {add_edge(b, tube, m.vertices[0], m.vertices[0]), add_edge(b, ring, m.vertices[0], m.vertices[0])};
    m.surfaces = {add_torus_surface(b, Rm, r)};
    m.faces = {add_face(b, m.surfaces[0], {{{m.edges[0], 1}, {m.edges[1], 1}, {m.edges[0], -1}, {m.edges[1], -1}}})};
    // The torus's normal (tube angle cross ring angle) points into the tube.
    static_cast<Gco_face *>(b.data()[m.faces[0]].entity)->dirn = -1;
    m.solid = add_solid(b, m.faces);
    return m;
}
