// B-rep building services of the readers and the repair code: the 3D curve
// of an edge from its (u,v) curve on the face's surface (exact on planes and
// along iso lines, fitted otherwise), the split of a curve entity at the
// middle of its range, the one-face open solid that wraps a bare surface,
// the orientation sum of a (u,v) loop and the restart of a closed pcurve at
// a point on it.
#include "brep/face_geometry.h"

#include "brep/conversion_services.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// 1 when an iso line at value c lies on a collapsed side of the direction
// it is constant in (code 1 low end, 2 high end, 3 both).
bool on_collapsed_side(double c, double lo, double hi, int code)
{
    return (std::fabs(c - lo) < 1e-4 && (code == 1 || code == 3)) ||
           (std::fabs(c - hi) < 1e-4 && (code == 2 || code == 3));
}

// Cuts the polyline in place to [lo, hi] of its own parameter (segment
// index plus fraction): the points at the two ends and every corner
// between, so that a polyline of several legs keeps its shape. 0, or -1.
int cut_string_to_params(Gco_string *string, double lo, double hi)
{
    if (!string || string->nsections < 1 || !string->sections || string->sections[0].npoints < 2) return -1;
    const double legs = string->sections[0].npoints - 1;
    Gco_entity_header header{};
    header.entity_type = GCO_STRING;
    Gco_data record{0, 0, &header, nullptr, nullptr, string};
    return trim_curve_to_range(&record, 0, lo / legs, hi / legs);
}

// True when every control point of the curve lies within tol of its first
// in x, y and z: the curve, inside their hull, is a point.
bool collapses_to_start(const Gco_pcurve *c, double tol)
{
    for (int i = 1; i < c->npoints; ++i)
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(c->points[4 * i + k] - c->points[k]) <= tol)) return false;
    return true;
}

}  // namespace

// ---- edge curves from (u,v) curves ------------------------------------------------------------

void create_plane_edge_curve(Gco_pcurve *uv_curve, const Gco_plane *plane, Gco_pcurve **curve)
{
    *curve = copy_pcurve(&uv_curve);
    Gco_pcurve *pc = *curve;
    if (!pc || !pc->points || pc->npoints < 1) return;
    // The plane map is affine, so mapping the control points is exact, weights included.
    auto map = [plane, uv_curve](const double *q, double *out) {
        const double u = uv_curve->origin[0] + q[0], v = uv_curve->origin[1] + q[1];
        for (int c = 0; c < 3; ++c) out[c] = plane->org[c] + u * plane->uvec[c] + v * plane->vvec[c];
    };
    double origin[3];
    map(uv_curve->points, origin);
    for (int i = 0; i < pc->npoints; ++i) {
        double p[3];
        map(uv_curve->points + 4 * i, p);
        for (int c = 0; c < 3; ++c) pc->points[4 * i + c] = p[c] - origin[c];
    }
    for (int c = 0; c < 3; ++c) pc->origin[c] = origin[c];
}

int create_psurface_iso_edge_curve(Gco_pcurve *uv_curve, Gco_psurface *psurface, Gco_pcurve **curve)
{
    *curve = nullptr;
    int kind = 0;
    double c = 0.0, s = 0.0, e = 0.0;
    if (classify_uv_iso_pcurve(uv_curve, &kind, &c, &s, &e) == 0) return -1;
    int ucode = 0, vcode = 0;
    double domain[4];
    check_psurface_degenerate_fixed_tol(psurface, &ucode, &vcode, domain);
    if (kind == 1 ? on_collapsed_side(c, domain[0], domain[2], ucode) : on_collapsed_side(c, domain[1], domain[3], vcode))
        return 1;

    // The iso curve is taken from a copy cut to the line's range, so that it
    // runs from 0 over exactly the part the edge uses.
    Gco_psurface *copy = copy_psurface(&psurface);
    if (!copy) return -1;
    const double lo = std::min(s, e), hi = std::max(s, e);
    const int trimmed = kind == 1 ? trim_psurface_v_rebased(copy, lo, hi) : trim_psurface_u_rebased(copy, lo, hi);
    Gco_pcurve *iso = nullptr;
    int status = -1;
    if (trimmed == 0)
        status = copy->type == 'n' ? get_nsurface_iso_curve(copy, kind, c, 0, &iso)
                                   : get_psurface_iso_curve(copy, kind, c, 0, &iso);
    free_psurface(&copy);
    if (status != 0 || !iso) {
        free_pcurve(&iso);
        return -1;
    }
    if (s > e) reverse_pcurve(&iso);
    *curve = iso;
    return 0;
}

int create_surface_iso_edge_curve(Gco_data *gco_data, int id, Gco_pcurve *uv_curve, void **curve, int *kind)
{
    *curve = nullptr;
    *kind = 0;
    int iso = 0;
    double c = 0.0, s = 0.0, e = 0.0;
    if (classify_uv_iso_pcurve(uv_curve, &iso, &c, &s, &e) == 0) return -1;
    int ucode = 0, vcode = 0;
    double domain[4];
    get_surface_extents(gco_data, id, 0.001, &ucode, &vcode, domain);
    if (iso == 1 ? on_collapsed_side(c, domain[0], domain[2], ucode) : on_collapsed_side(c, domain[1], domain[3], vcode))
        return 1;
    int type = 0;
    void *made = nullptr;
    if (get_surface_iso_curve(gco_data, id, iso, c, 0, &type, &made) != 0 || !made) return -1;

    double lo = std::min(s, e), hi = std::max(s, e);
    const Gco_data &r = gco_data[id];
    if (r.header && r.header->entity_type == GCO_TCYLINDER && iso == 1) {
        // The iso curve is the directrix line from low to high: its own
        // parameter runs 0 .. 1 over the cylinder's v range.
        const Gco_tcylinder *tc = static_cast<const Gco_tcylinder *>(r.entity);
        const double range = tc->high_bound - tc->low_bound;
        if (range == 0.0) {
            free_curve_data(&made, type);
            return -1;
        }
        lo = (lo - tc->low_bound) / range;
        hi = (hi - tc->low_bound) / range;
    }
    int status = -1;
    switch (type) {
    case GCO_CONIC: {
        Gco_conic *conic = static_cast<Gco_conic *>(made);
        conic->start_angle = lo;
        conic->end_angle = hi;
        if (s > e) reverse_conic(conic);
        status = 0;
        break;
    }
    case GCO_STRING: {
        Gco_string *string = static_cast<Gco_string *>(made);
        status = cut_string_to_params(string, lo, hi);
        if (status == 0 && s > e) reverse_string(string);
        break;
    }
    case GCO_PCURVE: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(made);
        pc->extents[0] = lo;
        pc->extents[1] = hi;
        pc->trim = 1;
        status = trim_pcurve(&pc);
        if (status == 0 && s > e) reverse_pcurve(&pc);
        made = pc;
        break;
    }
    default: break;
    }
    if (status != 0) {
        free_curve_data(&made, type);
        return -1;
    }
    *curve = made;
    *kind = type;
    return 0;
}

int create_edge_curve_from_uv(Gco_pcurve *uv_curve, Gco_data *surface, double tol, Gco_pcurve **curve)
{
    *curve = nullptr;
    int result = -1;
    Gco_pcurve *made = nullptr;
    const int type = (surface && surface->header && surface->entity) ? surface->header->entity_type : 0;
    if (type == GCO_PLANE) {
        create_plane_edge_curve(uv_curve, static_cast<const Gco_plane *>(surface->entity), &made);
        result = made ? 0 : -1;
    } else if (type == GCO_PSURFACE) {
        Gco_psurface *psurface = static_cast<Gco_psurface *>(surface->entity);
        result = create_psurface_iso_edge_curve(uv_curve, psurface, &made);
        // A flat bilinear net is a plane: its image of the (u,v) curve is
        // exact, where a fit would move the curve again on every read. A
        // curve whose image stays within the tolerance of its start is a
        // point, as the fit would find.
        Gco_plane frame{};
        if (result == -1 && get_psurface_plane_frame(psurface, frame.org, frame.uvec, frame.vvec)) {
            create_plane_edge_curve(uv_curve, &frame, &made);
            result = made ? 0 : -1;
            if (made && collapses_to_start(made, tol)) {
                free_pcurve(&made);
                return 1;
            }
        }
    } else if (type != 0) {
        void *iso = nullptr;
        int kind = 0;
        result = create_surface_iso_edge_curve(surface, 0, uv_curve, &iso, &kind);
        if (result == 0) {
            if (kind == GCO_PCURVE) {
                made = static_cast<Gco_pcurve *>(iso);
            } else if (kind == GCO_STRING) {
                string_to_pcurve(static_cast<Gco_string *>(iso), &made);
                if (!made) result = -1;
            } else if (kind == GCO_CONIC) {
                if (conic_to_pcurve(static_cast<Gco_conic *>(iso), &made) != 0 || !made) result = -1;
            } else {
                result = -1;
            }
            if (kind != GCO_PCURVE) free_curve_data(&iso, kind);
        }
    }
    if (result == 0) {
        *curve = made;
        return 0;
    }
    if (made) free_pcurve(&made);
    // No exact curve: an iso line on a collapsed side, a curve that is no
    // iso line, or a failed branch. The fitted curve takes over.
    return fit_edge_curve_from_uv(uv_curve, surface, tol, curve);
}

// ---- splitting a curve at the middle ----------------------------------------------------------------

int split_conic_at_middle(Gco_data *gco_data, int id, int target)
{
    const Gco_conic *conic = static_cast<const Gco_conic *>(gco_data[id].entity);
    if (!conic) return -1;
    return split_conic_entity(gco_data, id, target, 0.5 * (conic->start_angle + conic->end_angle));
}

int split_string_at_middle(Gco_data *gco_data, int id, int target)
{
    return split_string_entity(gco_data, id, target, 0.5);
}

int split_pcurve_at_middle(Gco_data *gco_data, int id, int target)
{
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(gco_data[id].entity);
    if (!pc || pc->type != 'n' || !pc->knots) return -1;
    if (pc->trim == 1) {
        if (trim_pcurve(&pc) != 0) {
            gco_data[id].entity = pc;
            return -1;
        }
        gco_data[id].entity = pc;
    }
    int nbreaks = 0;
    double *breaks = nullptr;
    if (get_knot_breakpoints(pc->knots, pc->npoints + pc->degree - 1, pc->degree, &nbreaks, &breaks) != 0 ||
        nbreaks < 2) {
        std::free(breaks);
        return -1;
    }
    // The interior breakpoint nearest the middle; one span is halved.
    const double b0 = breaks[0], bm = breaks[nbreaks - 1];
    double t = 0.5 * (b0 + bm);
    double best = -1.0;
    for (int i = 1; i < nbreaks - 1; ++i) {
        const double product = (bm - breaks[i]) * (breaks[i] - b0);
        if (product > best) {
            best = product;
            t = breaks[i];
        }
    }
    std::free(breaks);
    return split_pcurve_entity(gco_data, id, target, t);
}

int split_curve_at_middle(Gco_data *gco_data, int id, int target)
{
    if (!gco_data || id < 0 || target < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    switch (gco_data[id].header->entity_type) {
    case GCO_CONIC: return split_conic_at_middle(gco_data, id, target);
    case GCO_STRING: return split_string_at_middle(gco_data, id, target);
    case GCO_PCURVE: return split_pcurve_at_middle(gco_data, id, target);
    default: return -1;
    }
}

// ---- open solid from a surface ----------------------------------------------------------------------

namespace {

// Releases everything of records first .. last - 1 and leaves them vacant.
void discard_records(Gco_data *gco_data, int first, int last)
{
    for (int r = first; r < last; ++r) {
        Gco_data &d = gco_data[r];
        free_entity_data(gco_data, r);
        free_entity_header(&d.header);
        free_relations(&d.relations);
        free_attributes(&d.attributes);
        d = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
    }
}

// Puts entity data of a type with its header into record id; false (the
// data still the caller's) when the header cannot be made.
bool place_record(Gco_data *gco_data, int id, int type, void *entity, int layer, int he_id, char usage)
{
    Gco_entity_header *h = create_entity_header(GCO_CREATE_HEADER, type, layer, 'm', 'y', 'y', usage);
    if (!h) return false;
    gco_data[id] = Gco_data{he_id, GCO_ID_VACANT, h, nullptr, nullptr, entity};
    return true;
}

// Ends the build of an open solid whose records run from start to end:
// on failure they are released; on success they take the surface's he_id
// and the solid its attributes and relations, the surface becoming part of it.
int finish_open_solid(Gco_data *gco_data, bool ok, int start, int end, int surface, int solid, int *solid_out,
                      int *next)
{
    if (!ok) {
        discard_records(gco_data, start, end);
        return -1;
    }
    for (int r = start; r < end; ++r) gco_data[r].he_id = gco_data[surface].he_id;
    gco_data[surface].header->usage = 'g';
    if (check_gco_structure(GCO_KIND_ATTRIBUTES, &gco_data[surface].attributes) == 0)
        gco_data[solid].attributes = copy_attributes(&gco_data[surface].attributes);
    if (check_gco_structure(GCO_KIND_RELATIONS, &gco_data[surface].relations) == 0)
        gco_data[solid].relations = copy_relations(&gco_data[surface].relations);
    *solid_out = solid;
    *next = end;
    return 0;
}

}  // namespace

int create_open_solid_face(Gco_data *gco_data, int solid, int surface, const int *edges, const int *directions,
                           double umin, double umax, double vmin, double vmax, int *next)
{
    if (!gco_data || !edges || !directions || !next) return -1;
    Gco_face *face = create_face(GCO_CREATE_FACE, solid, surface, 1, 4, 1);
    if (!face) return -1;
    // Each side a straight uv line from its start corner, round the box.
    const double corners[5][2] = {{umin, vmin}, {umax, vmin}, {umax, vmax}, {umin, vmax}, {umin, vmin}};
    face->nedges[0] = 4;
    for (int s = 0; s < 4; ++s) {
        face->edgeptr[s] = edges[s];
        face->direction[s] = directions[s];
        const double points[8] = {0.0, 0.0, 0.0, 1.0, corners[s + 1][0] - corners[s][0],
                                  corners[s + 1][1] - corners[s][1], 0.0, 1.0};
        const double knots[2] = {0.0, 1.0}, extents[2] = {0.0, 1.0};
        const double origin[3] = {corners[s][0], corners[s][1], 0.0};
        face->edgecurve[s] =
            create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, extents, 0, 0, 0, 1, 0);
        if (!face->edgecurve[s]) {
            free_face(&face);
            return -1;
        }
    }
    if (!place_record(gco_data, *next, GCO_FACE, face, 0, GCO_ID_VACANT, 'g')) {
        free_face(&face);
        return -1;
    }
    ++*next;
    return 0;
}

int create_open_solid_from_closed_surface(Gco_data *gco_data, int surface, int uclosed, int vclosed,
                                          const double *domain, int *solid, int *next)
{
    const int closed = uclosed + vclosed;
    if (!gco_data || !domain || !solid || !next || closed < 1 || closed > 2 || surface < 0 ||
        !gco_data[surface].header || !gco_data[surface].entity)
        return -1;
    const int layer = gco_data[surface].header->layer_number;
    const int he_id = gco_data[surface].he_id;
    // Sides v = 0 (running in +u), u = 1, v = 1, u = 0; a closed direction
    // reuses its seam side backwards instead of making the opposite one.
    const struct {
        int direction;
        double param;
        bool made;
    } sides[4] = {{2, 0.0, true}, {1, 1.0, true}, {2, 1.0, vclosed != 1}, {1, 0.0, uclosed != 1}};
    const int start = *next;
    int id = start;
    int curve_of[4] = {-1, -1, -1, -1};
    bool degenerate[4] = {false, false, false, false};
    double corner[4][3] = {};
    for (int s = 0; s < 4; ++s) {
        if (!sides[s].made) continue;
        int type = 0;
        void *curve = nullptr;
        if (get_surface_iso_curve(gco_data, surface, sides[s].direction, sides[s].param, 1, &type, &curve) != 0 ||
            !curve || !place_record(gco_data, id, type, curve, layer, he_id, 'g')) {
            free_curve_data(&curve, type);
            discard_records(gco_data, start, id);
            return -1;
        }
        double length = 0.0;
        if (get_curve_length(gco_data, id, &length) != 0) {
            discard_records(gco_data, start, id + 1);
            return -1;
        }
        degenerate[s] = length < 0.001;
        if (!degenerate[s] && s >= 2) reverse_curve(&gco_data[id]);
        const double zero = 0.0;
        if (eval_curve_points(gco_data, id, 1, &zero, 1, corner[s]) != 0) {
            discard_records(gco_data, start, id + 1);
            return -1;
        }
        if (degenerate[s]) {
            discard_records(gco_data, id, id + 1);
            continue;
        }
        curve_of[s] = id++;
    }

    const int seam = vclosed == 1 && uclosed != 1 ? 0 : uclosed == 1 && vclosed != 1 ? 1 : -1;
    const int nvertices = closed == 2 || (seam >= 0 && degenerate[seam]) ? 1 : 2;
    int edge_of[4] = {0, 0, 0, 0}, nedges = 0;
    for (int s = 0; s < 4; ++s)
        if (curve_of[s] >= 0) edge_of[s] = id + nedges++;
    const int V1 = id + nedges, V2 = nvertices == 2 ? V1 + 1 : V1, S = V1 + nvertices, F = S + 1;
    const bool seam_v = vclosed == 1, seam_u = uclosed == 1;
    // Ends of each made side's edge.
    int ends[4][2];
    ends[0][0] = V1, ends[0][1] = seam_u ? V1 : V2;
    ends[1][0] = seam_u ? V1 : V2, ends[1][1] = seam_v ? ends[1][0] : V2;
    ends[2][0] = ends[2][1] = V2;
    ends[3][0] = ends[3][1] = V1;
    int built = id;
    bool ok = true;
    for (int s = 0; ok && s < 4; ++s) {
        if (curve_of[s] < 0) continue;
        const bool is_seam = (s == 0 && seam_v) || (s == 1 && seam_u);
        const int faces[2] = {F, is_seam ? F : -1};
        Gco_edge *edge = create_edge(GCO_CREATE_EDGE, curve_of[s], is_seam ? 2 : 1, faces, ends[s]);
        ok = edge && place_record(gco_data, edge_of[s], GCO_EDGE, edge, layer, he_id, 'g');
        if (edge && !ok) free_edge(&edge);
        if (ok) built = edge_of[s] + 1;
    }
    for (int v = 0; ok && v < nvertices; ++v) {
        const int vid = V1 + v;
        std::vector<int> list;
        for (int s = 0; s < 4; ++s)
            if (curve_of[s] >= 0)
                for (int e = 0; e < 2; ++e)
                    if (ends[s][e] == vid) list.push_back(edge_of[s]);
        // The second vertex sits where side 1 starts when closed in v, else side 2.
        const double *at = v == 0 ? corner[0] : seam_v ? corner[1] : corner[2];
        Gco_vertex *vertex = create_vertex(GCO_CREATE_VERTEX, at, S, static_cast<int>(list.size()), list.data());
        ok = vertex && place_record(gco_data, vid, GCO_VERTEX, vertex, layer, he_id, 'g');
        if (vertex && !ok) free_vertex(&vertex);
        if (ok) built = vid + 1;
    }
    if (ok) {
        const int nfaces[1] = {1}, faces[1] = {F};
        Gco_brep *brep = create_bsolid(GCO_CREATE_BSOLID, closed == 2 ? 0 : 1, 1, nfaces, faces);
        ok = brep && place_record(gco_data, S, GCO_OPEN_SOLID, brep, layer, he_id, 'n');
        if (brep && !ok) free_bsolid(&brep);
        if (ok) built = S + 1;
    }
    int after_face = F;
    if (ok) {
        int edges[4], directions[4];
        for (int s = 0; s < 4; ++s) {
            edges[s] = edge_of[s];
            directions[s] = 1;
        }
        if (seam_v) edges[2] = edge_of[0], directions[2] = edge_of[0] ? -1 : 1;
        if (seam_u) edges[3] = edge_of[1], directions[3] = edge_of[1] ? -1 : 1;
        ok = create_open_solid_face(gco_data, S, surface, edges, directions, domain[0], domain[2], domain[1],
                                    domain[3], &after_face) == 0;
        if (ok) built = after_face;
    }
    return finish_open_solid(gco_data, ok, start, ok ? after_face : std::max(built, id), surface, S, solid, next);
}

int create_open_solid_frame(Gco_data *gco_data, int first, int n, const double (*corner)[3], int layer, int he_id,
                            int *solid)
{
    if (!gco_data || n < 0 || n > 4 || (n > 0 && !corner) || !solid) return -1;
    const int E0 = first + n, V0 = E0 + n, S = E0 + 2 * n, F = S + 1;
    int built = E0;   // records filled so far, for the roll-back
    bool ok = true;
    for (int j = 0; ok && j < n; ++j) {
        const int face_ids[1] = {F};
        const int vertices[2] = {V0 + j, V0 + (j + 1) % n};
        Gco_edge *edge = create_edge(GCO_CREATE_EDGE, first + j, 1, face_ids, vertices);
        ok = edge && place_record(gco_data, E0 + j, GCO_EDGE, edge, layer, he_id, 'g');
        if (!edge) break;
        if (!ok) free_edge(&edge);
        else built = E0 + j + 1;
    }
    for (int j = 0; ok && j < n; ++j) {
        const int edges[2] = {E0 + j, E0 + (j + n - 1) % n};
        Gco_vertex *vertex = create_vertex(GCO_CREATE_VERTEX, corner[j], S, 2, edges);
        ok = vertex && place_record(gco_data, V0 + j, GCO_VERTEX, vertex, layer, he_id, 'g');
        if (!vertex) break;
        if (!ok) free_vertex(&vertex);
        else built = V0 + j + 1;
    }
    if (ok) {
        const int nfaces[1] = {1}, faces[1] = {F};
        Gco_brep *brep = create_bsolid(GCO_CREATE_BSOLID, 1, 1, nfaces, faces);
        ok = brep && place_record(gco_data, S, GCO_OPEN_SOLID, brep, layer, he_id, 'n');
        if (brep && !ok) free_bsolid(&brep);
        if (ok) built = S + 1;
    }
    if (!ok) {
        discard_records(gco_data, E0, std::max(built, E0));
        return -1;
    }
    *solid = S;
    return 0;
}

int create_open_solid_sides(Gco_data *gco_data, int first, int n, const int *side_of, const double (*corner)[3],
                            int layer, int he_id, int surface, double umin, double umax, double vmin, double vmax,
                            int *solid, int *next)
{
    if ((n > 0 && !side_of) || !next) return -1;
    int S = -1;
    if (create_open_solid_frame(gco_data, first, n, corner, layer, he_id, &S) != 0) return -1;
    int edges[4] = {0, 0, 0, 0};
    const int directions[4] = {1, 1, 1, 1};
    for (int j = 0; j < n; ++j) edges[side_of[j]] = first + n + j;
    int after_face = S + 1;
    if (create_open_solid_face(gco_data, S, surface, edges, directions, umin, umax, vmin, vmax, &after_face) != 0 ||
        after_face <= S + 1) {
        discard_records(gco_data, first + n, std::max(after_face, S + 1));
        return -1;
    }
    *solid = S;
    *next = after_face;
    return 0;
}

int create_open_solid_from_surface(Gco_data *gco_data, int surface, int *solid, int *next)
{
    if (!gco_data || surface < 0 || !gco_data[surface].header || !gco_data[surface].entity || !next) return -1;
    int uclosed = 0, vclosed = 0;
    double domain[4];
    if (check_surface_closed(gco_data, surface, &uclosed, &vclosed, domain) == 0 && (uclosed || vclosed))
        return create_open_solid_from_closed_surface(gco_data, surface, uclosed, vclosed, domain, solid, next);

    const double units = translator_options.units;
    const double tol = units > 1e-6 ? 0.001 / units : 0.001;
    int ucode = 0, vcode = 0;
    get_surface_extents(gco_data, surface, tol, &ucode, &vcode, domain);

    const int layer = gco_data[surface].header->layer_number;
    const int he_id = gco_data[surface].he_id;
    // Sides bottom (v = 0), right (u = 1), top (v = 1), left (u = 0), each
    // dropped when its boundary collapses.
    struct Side {
        int direction;
        double param;
        bool dropped;
    } sides[4] = {
        {2, 0.0, vcode == 1 || vcode == 3},
        {1, 1.0, ucode == 2 || ucode == 3},
        {2, 1.0, vcode == 2 || vcode == 3},
        {1, 0.0, ucode == 1 || ucode == 3},
    };
    const int start = *next;
    int id = start;
    int side_of[4], n = 0;
    double corner[4][3];
    bool failed = false;
    for (int s = 0; s < 4 && !failed; ++s) {
        if (sides[s].dropped) continue;
        int type = 0;
        void *curve = nullptr;
        if (get_surface_iso_curve(gco_data, surface, sides[s].direction, sides[s].param, 1, &type, &curve) != 0 ||
            !curve || !place_record(gco_data, id, type, curve, layer, he_id, 'g')) {
            free_curve_data(&curve, type);
            failed = true;
            break;
        }
        double length = 0.0;
        if (get_curve_length(gco_data, id, &length) != 0) {
            discard_records(gco_data, id, id + 1);
            failed = true;
            break;
        }
        if (length < 0.001) {
            discard_records(gco_data, id, id + 1);
            continue;
        }
        // Top and left run backwards, so that each side starts where the previous ends.
        if (s >= 2) reverse_curve(&gco_data[id]);
        const double zero = 0.0;
        if (eval_curve_points(gco_data, id, 1, &zero, 1, corner[n]) != 0) {
            discard_records(gco_data, id, id + 1);
            failed = true;
            break;
        }
        side_of[n++] = s;
        ++id;
    }
    // A failed build keeps the side curves it made before the failure and
    // counts them, for the caller to delete with the rest of what it added;
    // the failing side's own curve is freed (the edges, vertices and solid
    // of a failed assembly are released by their own builders).
    if (failed) {
        *next = id;
        return -1;
    }

    double box[4];
    get_surface_uv_range(gco_data, surface, box);
    int S = -1, after_face = id;
    if (create_open_solid_sides(gco_data, start, n, side_of, corner, layer, he_id, surface, box[0], box[2], box[1],
                                box[3], &S, &after_face) != 0) {
        *next = id;
        return -1;
    }
    return finish_open_solid(gco_data, true, start, after_face, surface, S, solid, next);
}

// ---- loops and closed curves ------------------------------------------------------------------------------

int pcurve_signed_area(Gco_pcurve *pcurve, double *sum)
{
    return pcurve_signed_area_dir(pcurve, 1, sum);
}

int restart_closed_pcurve(Gco_pcurve *pcurve, const double *point, Gco_pcurve **restarted)
{
    *restarted = nullptr;
    int closed = 0;
    double range[2];
    if (!pcurve || check_pcurve_closed(pcurve, &closed, range) != 0 || !closed) return -1;
    double foot[3], t = 0.0, distance = 0.0;
    if (project_point_to_pcurve(pcurve, point, 1e-5, foot, &t, &distance) != 0) return -1;
    const double a = range[0], b = range[1];
    const double tol = 0.001 * (b - a);
    if (std::fabs(t - a) <= tol || std::fabs(t - b) <= tol) return 0;   // it starts there already
    // Two periods one after the other, cut to the period that starts at t.
    Gco_pcurve *joined = nullptr;
    if (join_pcurves(pcurve, pcurve, &joined) != 0 || !joined) return -1;
    joined->extents[0] = t;
    joined->extents[1] = t + (b - a);
    joined->trim = 1;
    if (trim_pcurve(&joined) != 0) {
        free_pcurve(&joined);
        return 0;
    }
    *restarted = joined;
    return 0;
}
