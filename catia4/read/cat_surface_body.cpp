// The one-face open body of a bare psurface, which the project primitive
// needs for a base surface: each boundary row or column of the control net
// becomes a NURBS side curve with its edge, the corners become vertices, and
// the face runs along straight (u, v) lines around the parameter box.
// Collapsed sides (a pole) get no curve and no edge.
#include "catia4/read/cat_surface_prims.h"

#include <vector>

#include "brep/conversion_services.h"
#include "brep/face_geometry.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/gco.h"

int psurface_boundary_pcurve(const Gco_psurface *ps, int side, Gco_pcurve **pcurve)
{
    *pcurve = nullptr;
    // A side is a row or column of poles of a NURBS surface with knots.
    if (!ps || !ps->rows || ps->type != 'n' || !ps->uknots || !ps->vknots || ps->ncols < 2 || ps->nrows < 2 ||
        side < 0 || side > 3)
        return -1;
    const bool along_u = side == 0 || side == 2;
    const int n = along_u ? ps->ncols : ps->nrows;
    const int degree = along_u ? ps->degree_u : ps->degree_v;
    const int nknots = n + degree - 1;
    const double *stored = along_u ? ps->uknots : ps->vknots;
    if (degree < 1 || nknots < 2) return -1;
    auto point = [&](int j) -> const double * {
        switch (side) {
        case 0: return ps->rows[0] + 4 * j;
        case 1: return ps->rows[j] + 4 * (ps->ncols - 1);
        case 2: return ps->rows[ps->nrows - 1] + 4 * (ps->ncols - 1 - j);
        default: return ps->rows[ps->nrows - 1 - j];
        }
    };
    // Sides 2 and 3 run backwards: their knots are mirrored with the points
    // (k -> last - k, in reverse order), or the curve would leave the
    // boundary wherever the knot vector is not symmetric.
    std::vector<double> knots(static_cast<size_t>(nknots));
    const double last = stored[nknots - 1];
    for (int k = 0; k < nknots; ++k) knots[static_cast<size_t>(k)] = side < 2 ? stored[k] : last - stored[nknots - 1 - k];

    double collapse = 0.0;
    for (int j = 1; j < n; ++j)
        for (int c = 0; c < 3; ++c) {
            const double d = point(j)[c] - point(j - 1)[c];
            collapse += d * d;
        }
    if (collapse < 0.001) return -1;

    double origin[3];
    for (int c = 0; c < 3; ++c) origin[c] = point(0)[c] + ps->origin[c];
    std::vector<double> points(4 * static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        for (int c = 0; c < 3; ++c) points[4 * static_cast<size_t>(j) + c] = point(j)[c] + ps->origin[c] - origin[c];
        points[4 * static_cast<size_t>(j) + 3] = point(j)[3];
    }
    const double extents[2] = {knots.front(), knots.back()};
    *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, degree, n, points.data(), knots.data(), origin, 0, extents, 0, 0, 0,
                            0, 0);
    return *pcurve ? 0 : -1;
}

namespace {

void release_side_curves(Gco_data *gco_data, int first, int last)
{
    for (int id = first; id < last; ++id) release_gco_slot(gco_data, id);
}

}  // namespace

int make_surface_body(Gco_data *gco_data, int surface, int *body, int *num_ents)
{
    *body = -1;
    if (!gco_data || surface < 0 || surface >= *num_ents || !gco_data[surface].header ||
        gco_data[surface].header->entity_type != GCO_PSURFACE || !gco_data[surface].entity ||
        static_cast<const Gco_psurface *>(gco_data[surface].entity)->type != 'n')
        return -1;
    // Four sides, their edges and vertices, the body and the face: the
    // primitive's room must hold them all, or none is made.
    if (cat_primitive_room > 0 && *num_ents + 14 > cat_primitive_room) return -1;
    const auto *ps = static_cast<const Gco_psurface *>(gco_data[surface].entity);
    const int layer = gco_data[surface].header->layer_number;
    const int he_id = gco_data[surface].he_id;
    const int first = *num_ents;
    int side_of[4], m = 0;
    double corner[4][3];
    for (int side = 0; side < 4; ++side) {
        Gco_pcurve *pc = nullptr;
        if (psurface_boundary_pcurve(ps, side, &pc) != 0) continue;
        for (int c = 0; c < 3; ++c) corner[m][c] = pc->origin[c];
        Gco_entity_header *header = create_entity_header(GCO_CREATE_HEADER, GCO_PCURVE, layer, 'm', 'y', 'y', 'g');
        if (!header) {
            free_pcurve(&pc);
            release_side_curves(gco_data, first, first + m);
            return -1;
        }
        place_gco_entity(&gco_data[first + m], pc, header, he_id);
        side_of[m++] = side;
    }
    const int nknots_u = ps->ncols + ps->degree_u - 1, nknots_v = ps->nrows + ps->degree_v - 1;
    const double umin = ps->uknots[0], umax = ps->uknots[nknots_u - 1];
    const double vmin = ps->vknots[0], vmax = ps->vknots[nknots_v - 1];
    int solid = -1;
    if (create_open_solid_frame(gco_data, first, m, corner, layer, he_id, &solid) != 0) {
        release_side_curves(gco_data, first, first + m);
        return -1;
    }
    int edges[4] = {0, 0, 0, 0};
    const int directions[4] = {1, 1, 1, 1};
    for (int j = 0; j < m; ++j) edges[side_of[j]] = first + m + j;
    int next = solid + 1;
    if (create_uv_box_face(gco_data, solid, surface, edges, directions, umin, umax, vmin, vmax, &next) != 0) {
        release_side_curves(gco_data, first, solid + 1);
        return -1;
    }
    *num_ents = next;
    *body = solid;
    return solid;
}

int create_uv_box_face(Gco_data *gco_data, int body, int surface, const int edges[4], const int directions[4],
                       double umin, double umax, double vmin, double vmax, int *num_ents)
{
    return create_open_solid_face(gco_data, body, surface, edges, directions, umin, umax, vmin, vmax, num_ents) == 0
               ? 0
               : -1;
}
