// Transforms of faces and B-rep solids. A face keeps its sense, the
// directions of its edges and its (u,v) edge curves relative to its
// surface's parameterisation; a mirror or a scale of the surface can
// invalidate them, and the routines here repair that. Also the rigid move of
// a whole B-rep solid with everything it references, and the turning over
// of psurfaces and planes for the CSG readers.
#include "brep/brep_transform.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "brep/analysis.h"
#include "brep/brep.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "geometry/transform_internal.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// ---- solids' members ------------------------------------------------------------------------------------

int solid_entity_capacity(Gco_data *gco_data, int count, int index)
{
    // A missing solid and a solid without faces both give 0 here. transform_brep_solid tells them
    // apart by checking solid_body itself first.
    const Gco_brep *b = solid_body(gco_data, count, index);
    if (!b) return 0;
    long faces = 0, slots = 0;
    for_each_solid_face(b, [&](int) { ++faces; });
    for_each_live_face(gco_data, count, b, [&](int, Gco_face *face) { for_each_edge_slot(face, [&](int) { ++slots; }); });
    // An upper bound on what collect_solid_entities can list, with shared entities counted once
    // per use. A live face adds one surface, and a slot adds at most a curve and two vertices. A
    // box of 6 faces with 4 slots each gives 2 * 6 + 3 * 24 = 84.
    const long capacity = 2 * faces + 3 * slots;
    // The sum is formed in long and refused from 2^30 upwards, so the cast to int cannot overflow.
    // Callers must treat -1 as a failure, not as a size.
    return capacity < (1L << 30) ? static_cast<int>(capacity) : -1;
}

// Returns 1 if the id was already listed and -1 if it was appended. There is no bounds check, so
// the caller must make sure that one more entry fits. The linear search makes filling a long list
// quadratic.
int add_unique_id(int *list, int *n, int id)
{
    for (int i = 0; i < *n; ++i)
        if (list[i] == id) return 1;
    list[(*n)++] = id;
    return -1;
}

// Lists the surfaces, edge curves and vertices the live faces use, each id once. Uniqueness
// matters because an edge shared by two faces is met twice, and transform_brep_solid would
// otherwise move its curve and vertices twice. Faces and edge records are not listed themselves.
// The result is -1 only when there is no such solid.
int collect_solid_entities(Gco_data *gco_data, int count, int index, int *list, int capacity, int *n)
{
    *n = 0;
    const Gco_brep *b = solid_body(gco_data, count, index);
    if (!b) return -1;
    // A full list takes no more ids rather than write past the caller's room.
    auto add = [&](int id) {
        if (*n < capacity) add_unique_id(list, n, id);
    };
    for_each_live_face(gco_data, count, b, [&](int, Gco_face *face) {
        add(face->surfid);
        for_each_edge_slot(face, [&](int slot) {
            // The sign of a slot selects its meaning: a positive id names an edge record, which is
            // replaced by its curve and end vertices, and 0 is an empty slot.
            if (slot > 0) {
                if (Gco_data *er = record_of_type(gco_data, count, slot, GCO_EDGE)) {
                    const Gco_edge *edge = static_cast<const Gco_edge *>(er->entity);
                    add(edge->curvid);
                    add(edge->vertid[0]);
                    add(edge->vertid[1]);
                }
            } else if (slot < 0) {
                // A negative slot refers to an entity directly, without an edge record: -17 lists
                // id 17.
                add(-slot);
            }
        });
    });
    return 0;
}

// With turn_over, the sense of every live face is negated whatever its surface, while the edge
// data is rebuilt for analytic surfaces only. Without it, senses stay and only the rebuilding is
// done. Returns the sum of the regeneration results, so it is 0 when each of them is 0.
int repair_mirrored_faces(Gco_data *gco_data, int count, const Gco_brep *body, bool turn_over)
{
    // The tolerance must hold at any model scale: a millimetre value over the units.
    const double units = translator_options.units;
    // With units of 25.4 the tolerance becomes about 3.9e-6 model units. Units of 1e-4 or less,
    // zero included, take the plain 1e-4 and avoid a division by almost nothing.
    const double tolerance = units > 1e-4 ? 1e-4 / units : 1e-4;
    int sum = 0;
    for_each_live_face(gco_data, count, body, [&](int id, Gco_face *face) {
        if (turn_over) face->dirn = -face->dirn;
        // This return leaves the lambda only, so the remaining faces are still visited.
        if (!is_analytic_surface(type_of(gco_data, count, face->surfid))) return;
        if (turn_over) reverse_face(reinterpret_cast<Gco_face **>(&gco_data[id].entity));
        sum += regenerate_face_edge_data(gco_data, id, tolerance, 1);
    });
    return sum;
}

// ---- faces ---------------------------------------------------------------------------------------------------

namespace {

// Calls visit(k, curve) for every slot k of the face that holds an edge
// (id above 0) and a (u,v) curve.
template <typename F> void for_each_edge_curve(Gco_face *face, F visit)
{
    long k = 0;
    for_each_edge_slot(face, [&](int slot) {
        if (slot > 0 && face->edgecurve && face->edgecurve[k]) visit(k, face->edgecurve[k]);
        // Skipped slots are counted too, because k must remain the slot's index in the arrays that
        // run parallel to edgeptr.
        ++k;
    });
}

}  // namespace

// Points are stored as offsets from the origin, so scaling both parts scales their sum: origin 2
// and offset 3 with a factor of 2 give 4 + 6 = 10, twice the former 5. Only the first two of each
// point's four values change.
int scale_face_uv_curves(Gco_face *face, double fu, double fv)
{
    if (!face || !face->edgecurve) return 0;
    long k = 0;
    for_each_edge_slot(face, [&](int) {
        Gco_pcurve *c = face->edgecurve[k++];
        if (!c) return;
        c->origin[0] *= fu;
        c->origin[1] *= fv;
        for (int i = 0; c->points && i < c->npoints; ++i) {
            c->points[4 * i] *= fu;
            c->points[4 * i + 1] *= fv;
        }
        // The cached segments were made from the unscaled points and would no longer match the
        // curve.
        free_pcurve_segment_data(&c->segment_data);
    });
    return 0;
}

// Turns the generator and the axis round in place. It touches no face, so (u,v) curves lying on
// the surface must be adapted separately, as reverse_srev_face does.
void reverse_srevolution(Gco_srevolution *srevolution)
{
    if (!srevolution) return;
    Gco_generator *g = srevolution->generator;
    if (g && g->curve) {
        switch (g->gen_type) {
        case GCO_CONIC: reverse_conic(static_cast<Gco_conic *>(g->curve)); break;
        case GCO_STRING: reverse_string(static_cast<Gco_string *>(g->curve)); break;
        case GCO_PCURVE: reverse_pcurve(reinterpret_cast<Gco_pcurve **>(&g->curve)); break;
        default: break;
        }
    }
    if (srevolution->axis) reverse_string(srevolution->axis);
    free_srevolution_segment_data(&srevolution->segment_data);
}

void reverse_srev_face(Gco_data *gco_data, int count, int index)
{
    Gco_data *fr = record_of_type(gco_data, count, index, GCO_FACE);
    if (!fr) return;
    Gco_face *face = static_cast<Gco_face *>(fr->entity);
    Gco_data *sr = record_of_type(gco_data, count, face->surfid, GCO_SREVOLUTION);
    if (!sr) return;
    double uv0[4], uv1[4];
    // The range is read on both sides of the reversal: uv0 belongs to the curves as they are
    // stored, uv1 to the turned surface. Elements 0 and 2 bound u.
    get_surface_uv_range(gco_data, face->surfid, uv0);
    reverse_srevolution(static_cast<Gco_srevolution *>(sr->entity));
    get_surface_uv_range(gco_data, face->surfid, uv1);
    face->dirn = -face->dirn;
    long k = 0;
    for_each_edge_slot(face, [&](int) {
        if (face->direction) face->direction[k] = -face->direction[k];
        ++k;
    });
    // The address of the array element is passed, so that whatever pointer reverse_pcurve leaves
    // there is the one the face holds.
    for_each_edge_curve(face, [&](long k, Gco_pcurve *) { reverse_pcurve(&face->edgecurve[k]); });
    // Each loop's slots in reverse order.
    long first = 0;
    for (int d = 0; face->nedges && face->edgeptr && d < face->ndom; ++d) {
        const long n = face->nedges[d] > 0 ? face->nedges[d] : 0;
        // Edge, direction and curve must be swapped together, since they share one index. Slots 3,
        // 4, 5 of a loop become 5, 4, 3, and no slot crosses into another loop. A negative edge
        // count is taken as an empty loop.
        for (long a = first, b = first + n - 1; a < b; ++a, --b) {
            std::swap(face->edgeptr[a], face->edgeptr[b]);
            if (face->direction) std::swap(face->direction[a], face->direction[b]);
            if (face->edgecurve) std::swap(face->edgecurve[a], face->edgecurve[b]);
        }
        first += n;
    }
    // u runs backwards now: map the old range onto the new one reversed.
    if (uv1[0] == uv1[2]) return;
    const double k_u = (uv0[2] - uv0[0]) / (uv1[0] - uv1[2]);
    for_each_edge_curve(face, [&](long, Gco_pcurve *c) {
        const double u0 = (c->origin[0] - uv0[0]) * k_u + uv1[2];
        for (int i = 0; c->points && i < c->npoints; ++i)
            c->points[4 * i] = (c->origin[0] + c->points[4 * i] - uv0[0]) * k_u + uv1[2] - u0;
        // Stored only after the loop, because each point's absolute u is formed from the old
        // origin before the new one is subtracted.
        c->origin[0] = u0;
        free_pcurve_segment_data(&c->segment_data);
    });
}

// Adapts only the face: the surface itself is not moved or scaled here. det supplies just its
// sign, and s is the scale factor. An index that is not a face is ignored and also returns 0.
int transform_face(Gco_data *gco_data, int count, int index, const double[][3], const double[][3], double s,
                   double det)
{
    Gco_data *fr = record_of_type(gco_data, count, index, GCO_FACE);
    if (!fr) return 0;
    Gco_face *face = static_cast<Gco_face *>(fr->entity);
    const int surface = type_of(gco_data, count, face->surfid);
    if (det < 0.0) {
        // For a surface of revolution, reverse_srev_face negates the sense once more, so such a
        // face ends with the sense it had.
        face->dirn = -face->dirn;
        if (is_analytic_surface(surface))
            reverse_face(reinterpret_cast<Gco_face **>(&fr->entity));
        else if (surface == GCO_SREVOLUTION)
            reverse_srev_face(gco_data, count, index);
    }
    // A scale of 25.4 takes a cylinder curve's u from 2 to 50.8 and leaves its angle alone. Curves
    // on surfaces other than these three are not scaled.
    if (std::fabs(s - 1.0) > 1e-6) {
        // Plane parameters are lengths in both directions; cylinder and cone
        // parameters only along the axis (v is an angle).
        if (surface == GCO_PLANE)
            scale_face_uv_curves(face, s, s);
        else if (surface == GCO_CYLINDER || surface == GCO_CONE)
            scale_face_uv_curves(face, s, 1.0);
    }
    return 0;
}

// ---- B-rep solids ---------------------------------------------------------------------------------------------

int transform_brep_solid(Gco_data *gco_data, int count, int capacity, const double m[][3], int index)
{
    const Gco_brep *body = solid_body(gco_data, count, index);
    if (!body) return -1;
    // A positive capacity is used as given and must cover every entity of the solid, because ids
    // beyond it are not listed and would stay where they are. Zero or less asks for it to be
    // computed.
    if (capacity <= 0) capacity = solid_entity_capacity(gco_data, count, index);
    // A solid without faces references nothing: it is moved with nothing to
    // do, which is no failure.
    if (capacity == 0) return 0;
    if (capacity < 0) return -1;
    int *list = static_cast<int *>(std::malloc(sizeof(int) * capacity));
    if (!list) return -1;
    int listed = 0;
    collect_solid_entities(gco_data, count, index, list, capacity, &listed);
    int result = 0;
    // An unsupported type does not stop the loop: the remaining entities are still moved, so a
    // result of -1 can leave a solid that is partly transformed.
    for (int i = 0; i < listed; ++i) {
        const int id = list[i];
        const int type = type_of(gco_data, count, id);
        void **e = type ? &gco_data[id].entity : nullptr;
        switch (type) {
        case GCO_CONIC: transform_conic(m, reinterpret_cast<Gco_conic **>(e)); break;
        case GCO_STRING: transform_string(m, reinterpret_cast<Gco_string **>(e)); break;
        case GCO_PCURVE: transform_pcurve(m, reinterpret_cast<Gco_pcurve **>(e)); break;
        case GCO_PSURFACE: transform_psurface(m, reinterpret_cast<Gco_psurface **>(e)); break;
        case GCO_TCYLINDER: transform_tcylinder_rigid(m, reinterpret_cast<Gco_tcylinder **>(e)); break;
        case GCO_SREVOLUTION: transform_srevolution_rigid(m, reinterpret_cast<Gco_srevolution **>(e)); break;
        case GCO_RSURFACE: transform_rsurface_rigid(m, reinterpret_cast<Gco_rsurface **>(e)); break;
        case GCO_PLANE: transform_plane(m, reinterpret_cast<Gco_plane **>(e)); break;
        case GCO_VERTEX: transform_vertex(m, reinterpret_cast<Gco_vertex **>(e)); break;
        case GCO_CYLINDER: rotate_cylinder(m, reinterpret_cast<Gco_cylinder **>(e)); break;
        case GCO_CONE: rotate_cone(m, reinterpret_cast<Gco_cone **>(e)); break;
        case GCO_SPHERE: rotate_sphere(m, reinterpret_cast<Gco_cylinder **>(e)); break;
        case GCO_TORUS: rotate_torus(m, reinterpret_cast<Gco_torus **>(e)); break;
        default:
            print_progress_error("Error - transform brep solid - unsupported entity\n");
            print_progress_error("Entity type %d - gco id %d\n", type, id);
            result = -1;
            break;
        }
    }
    std::free(list);
    double det;
    mat3_determinant(m, &det);
    // A negative determinant means a mirror, for example -1 when only x is negated. The repair has
    // to follow the loop, as it rebuilds edge data from surfaces and curves already moved. It is
    // skipped after an error, which keeps the -1.
    if (det < 0.0 && result == 0) result = repair_mirrored_faces(gco_data, count, body, true);
    return result;
}

// ---- turning surfaces over ---------------------------------------------------------------------------------------

void reverse_psurface_u(Gco_psurface *psurface)
{
    if (!psurface) return;
    Gco_psurface *ps = psurface;
    if (ps->type == 'n' && ps->uknots) {
        // This knot vector holds degree + columns - 1 values, without the extra knot at each end
        // that some conventions add: degree 2 with 4 columns has 5.
        const int count = ps->degree_u + ps->ncols - 1;
        const double last = ps->uknots[count - 1];
        // Each knot becomes its distance from the last one, in reverse order: 0, 0, 1, 4, 4 turns
        // into 0, 0, 3, 4, 4. The test is a <= b because the middle knot must be converted too,
        // here from 1 to 3.
        for (int a = 0, b = count - 1; a <= b; ++a, --b) {
            const double ka = ps->uknots[a], kb = ps->uknots[b];
            ps->uknots[a] = last - kb;
            ps->uknots[b] = last - ka;
        }
    }
    // Columns are exchanged end for end as whole points of four values. This is done for every
    // surface type, unlike the knots, and the middle one of an odd number of columns stays.
    for (int r = 0; ps->rows && r < ps->nrows; ++r) {
        double *row = ps->rows[r];
        for (int a = 0, b = ps->ncols - 1; row && a < b; ++a, --b)
            for (int c = 0; c < 4; ++c) std::swap(row[4 * a + c], row[4 * b + c]);
    }
    // The cached segment table and the u degeneracy codes (low and high end
    // exchanged) describe the surface as it was.
    free_psurface_segment_data(&ps->segment_data);
    ps->degenerate_codes = 0;
}

// Negating all four coefficients describes the same set of points with the opposite normal, and
// turning the v axis goes with it. A point on the plane keeps its u and gets -v, so (u,v) curves
// on it need the same change from the caller.
void flip_plane(Gco_plane *plane)
{
    if (!plane) return;
    for (double &v : plane->vvec) v = -v;
    plane->a = -plane->a;
    plane->b = -plane->b;
    plane->c = -plane->c;
    plane->d = -plane->d;
}
