// Edge facet points of a solid being facetted: the points of an edge curve
// divided into segments (evenly in parameter for conics and polylines,
// along the segment distribution for pcurves), their entry into the
// solid's facet point store, the link of each edge's ends to its vertex
// records with the edge's range on each face's (u,v) curve, and the (u,v)
// and surface points of the edge's points on both faces, nudged so that the
// surface points follow the edge and plane faces keep their points flat.
#include "brep/face_geometry.h"

#include "brep/facet.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "brep/patches_internal.h"
#include "geometry/surface_eval.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Point number id of the store, or null when it is not one of its points.
double *store_point(const Facet_point_set *store, int id)
{
    if (!store || !store->points || id < 0 || id >= store->npoints) return nullptr;
    return store->points[id].xyz;
}

// The face of record id and its number of slots, or null.
Gco_face *face_record(Gco_data *gco_data, int id, int *slots)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_FACE || !gco_data[id].entity)
        return nullptr;
    Gco_face *face = static_cast<Gco_face *>(gco_data[id].entity);
    *slots = 0;
    for (int l = 0; l < face->ndom; ++l) *slots += face->nedges ? face->nedges[l] : 0;
    return face;
}

// The face record of face id and the (u,v) curve of its slot, or false.
bool face_slot(Gco_data *gco_data, int face, int slot, Gco_face **f, Gco_pcurve **uv)
{
    int slots = 0;
    Gco_face *fa = face_record(gco_data, face, &slots);
    if (!fa || slot < 0 || slot >= slots || !fa->edgecurve || !fa->edgecurve[slot]) return false;
    *f = fa;
    *uv = fa->edgecurve[slot];
    return true;
}

// Normalised parameters i / count evaluated by one conic evaluator.
template <typename Eval>
int uniform_conic(Gco_conic *conic, int count, double *points, double *params, Eval eval)
{
    if (!conic || count < 1) return -1;
    for (int i = 0; i <= count; ++i) params[i] = static_cast<double>(i) / count;
    return eval(conic, count + 1, params, 1, points) == 0 ? 0 : -1;
}

// Pcurve segment points, with the distribution refined on the edge's face
// when an edge is given.
int pcurve_points_by_distribution(Gco_pcurve *pc, Gco_data *gco_data, Ogl_edge_record *edge, double tol,
                                  int count, double *points, double *params)
{
    if (!pc || count < 1) return -1;
    Pcurve_distribution d;
    if (make_pcurve_distribution(pc, &d) != 0) return -1;
    // Whether the refinement raised anything or not, the table is usable.
    if (edge) refine_edge_nsegs_on_surface(gco_data, edge, tol, d.n, d.params.data(), d.counts.data());
    fit_segment_distribution_to_count(d.n / 4, count, d.counts.data(), d.params.data(), 2, d.flags.data(), 2);
    distribute_params_by_segments(d.n, d.counts.data(), d.params.data(), count, params);
    if (eval_pcurve_points(pc, count + 1, params, 0, points) != 0) return -1;
    const double t0 = params[0], range = params[count] - t0;
    for (int i = 0; i <= count; ++i) params[i] = range != 0.0 ? (params[i] - t0) / range : 0.0;
    return 0;
}

}  // namespace

// ---- segment points of one curve ------------------------------------------------------------------

int uniform_params(Gco_conic *conic, int count, double *points, double *params)
{
    return uniform_conic(conic, count, points, params, eval_arc_points);
}

int uniform_params_ellipse(Gco_conic *conic, int count, double *points, double *params)
{
    return uniform_conic(conic, count, points, params, eval_ellipse_points);
}

int uniform_params_hyperbola(Gco_conic *conic, int count, double *points, double *params)
{
    return uniform_conic(conic, count, points, params, eval_hyperbola_points);
}

int uniform_params_parabola(Gco_conic *conic, int count, double *points, double *params)
{
    return uniform_conic(conic, count, points, params, eval_parabola_points);
}

// The first section is facetted along all its legs, not as the line through
// its first two points: that line leaves the inner points off the edge of a
// polyline and ends away from the edge's end vertex. Leg j gets
// floor((j + 1) count / L) - floor(j count / L) of the segments, spread evenly
// along it: with at least one segment per leg every corner is a facet point,
// and a two-point string is the plain even split. With fewer segments than
// legs the segment ends are the corners nearest to an even split, so the
// points still run from the string's first point to its last.
int uniform_params_string(Gco_string *string, int count, double *points, double *params)
{
    if (!string || string->nsections < 1 || !string->sections || count < 1) return -1;
    const int legs = string->sections[0].npoints - 1;
    if (legs < 1) return -1;
    int k = 0;
    for (int j = 0; count < legs && j < count; ++j)
        params[k++] = static_cast<double>(std::lround(static_cast<double>(j) * legs / count));
    for (int j = 0; count >= legs && j < legs; ++j) {
        const long first = static_cast<long>(j) * count / legs, next = static_cast<long>(j + 1) * count / legs;
        const long share = next - first;
        for (long q = 0; q < share; ++q) params[k++] = j + static_cast<double>(q) / share;
    }
    params[k] = legs;
    if (eval_string_points(string, count + 1, params, 0, points) != 0) return -1;
    for (int i = 0; i <= count; ++i) params[i] /= legs;
    return 0;
}

int pcurve_seg_points(Gco_pcurve *pcurve, int count, double *points, double *params)
{
    return pcurve_points_by_distribution(pcurve, nullptr, nullptr, 0.0, count, points, params);
}

int edge_curve_seg_points(Gco_data *gco_data, Ogl_edge_record *edge, double tol, int count, double *points,
                          double *params)
{
    const int id = edge->curve;
    if (id < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    void *curve = gco_data[id].entity;
    const int type = gco_data[id].header->entity_type;
    if (type != GCO_PCURVE) return eval_curve_seg_points(curve, type, count, points, params);
    return pcurve_points_by_distribution(static_cast<Gco_pcurve *>(curve), gco_data, edge, tol, count, points,
                                         params);
}

void fit_segment_distribution_to_count(int nspans, int target, double *counts, const double *, int mode,
                                       const int *flags, int kind)
{
    const int s = nspans;
    const double N = target;
    for (int i = 0; i < s; ++i) {
        const double e = counts[4 * i], f = counts[4 * i + 4];
        const double rest = counts[4 * s] - e;
        // An empty span or an empty rest of the table has nothing to scale
        // and would divide by zero.
        if (rest <= 0.0 || f - e <= 0.0) continue;
        double h = (N - e) / rest;
        double l = (f - e) * h;
        const int flag = kind == 2 ? flags[4 * i + 4] : (kind == 1 && mode < 2 ? 0 : 1);
        // A growing table puts an unflagged span end on a whole count, so
        // that the knot there becomes a facet point.
        if (h > 1.0 && flag == 0 && i < s - 1) {
            const double m = std::ceil(l - (f - counts[4 * i + 3]) * 0.5 + e);
            l = std::min(N, m - e);
            h = l / (f - e);
        }
        for (int k = 4 * i + 1; k <= 4 * i + 3; ++k) counts[k] = e + (counts[k] - e) * h;
        const double shift = l - (f - e);
        for (int k = 4 * i + 4; k <= 4 * s; ++k) counts[k] += shift;
    }
}

// ---- facet points of an edge -----------------------------------------------------------------------

int grow_facet_points(Facet_point_set *store, int n)
{
    if (n <= 0 || store->npoints + n <= store->points_allocated) return 0;
    int capacity = std::max(store->points_allocated, store->npoints) + std::max(store->growth, 0);
    if (n >= store->growth) capacity += n;
    Facet_point *points = static_cast<Facet_point *>(gco_realloc(store->points, sizeof(Facet_point) * static_cast<size_t>(capacity)));
    if (!points) {
        print_progress_error("Memory allocation error - cannot allocate additional memory");
        print_progress_error(" for points creation\n");
        return -1;
    }
    store->points = points;
    store->points_allocated = capacity;
    return 0;
}

int compute_edge_curve_facet_points(Gco_data *gco_data, int count, double *points, double *params,
                                    Ogl_edge_record *edge, Facet_point_set *store)
{
    const int id = edge->curve;
    if (id < 0 || !gco_data[id].header || !gco_data[id].entity || count < 1) return -1;
    const int type = gco_data[id].header->entity_type;
    const int status = type == GCO_PCURVE
                           ? edge_curve_seg_points(gco_data, edge, current_facet_tolerance(), count, points, params)
                           : eval_curve_seg_points(gco_data[id].entity, type, count, points, params);
    if (status != 0) {
        print_progress_error("Error in calculating points on curve %s %d\n", source_id_label, gco_data[id].he_id);
        return -1;
    }
    // The edge's arrays take the new point count, and the store the inner
    // points, whatever room they had before.
    const int n = count + 1;
    double *p = static_cast<double *>(gco_realloc(edge->params, sizeof(double) * n));
    if (p) edge->params = p;
    int *ids = p ? static_cast<int *>(gco_realloc(edge->point_ids, sizeof(int) * n)) : nullptr;
    if (ids) edge->point_ids = ids;
    double *uv = ids ? static_cast<double *>(gco_realloc(edge->uv, sizeof(double) * 4 * n)) : nullptr;
    if (uv) edge->uv = uv;
    if (!uv || grow_facet_points(store, count - 1) != 0) {
        if (!uv) {
            print_progress_error("Memory allocation error - cannot allocate additional memory");
            print_progress_error(" for points creation\n");
        }
        return -1;
    }
    const bool trace = facet_debug_switch == 1;
    if (trace) print_progress_info("curve %d - ", id);
    int pending = 0;
    for (int i = 1; i < count; ++i) {
        const int k = store->npoints++;
        double *q = store->points[k].xyz;
        for (int c = 0; c < 3; ++c) q[c] = points[3 * i + c];
        edge->point_ids[i] = k;
        edge->params[i] = params[i];
        if (trace) {
            print_progress_info(" %d ", k);
            if (++pending == 11) {
                print_progress_info("\n");
                pending = 0;
            }
        }
    }
    if (trace && (pending > 0 || count <= 1)) print_progress_info("\n");
    edge->params[0] = params[0];
    edge->params[count] = params[count];
    edge->npoints = n;
    for (int c = 0; c < 3; ++c) {
        edge->start[c] = points[c];
        edge->end[c] = points[3 * count + c];
    }
    return 0;
}

int link_edge_facet_vertices(Gco_data *gco_data, Ogl_vertex_record *vertices, Ogl_edge_record *edges, int index)
{
    Ogl_edge_record &E = edges[index];
    if (E.vertex[0] < 0 || E.vertex[1] < 0 || E.npoints < 1 || !E.point_ids) return -1;
    const Ogl_vertex_record &V1 = vertices[E.vertex[0]], &V2 = vertices[E.vertex[1]];
    auto dist2 = [&E](const double *p) {
        double s = 0.0;
        for (int c = 0; c < 3; ++c) s += (E.start[c] - p[c]) * (E.start[c] - p[c]);
        return s;
    };
    const double d1 = dist2(V1.point), d2 = dist2(V2.point);
    bool v1_starts = d1 < d2;
    if ((d1 < 1e-8 && d2 < 1e-8) || std::min(d1, d2) > 0.8 * std::max(d1, d2)) {
        // Both ends equally near (a closed edge, or a vertex pair far off):
        // the loop of face 0 tells which edge of V1 comes before this one.
        int order = 0, slots = 0;
        const int pos = E.face_pos[0];
        const Gco_face *face = face_record(gco_data, E.face[0], &slots);
        if (face && face->nedges && pos >= 0 && pos < slots) {
            int first = 0, length = 0;
            for (int l = 0; l < face->ndom; ++l) {
                if (pos < first + face->nedges[l]) {
                    length = face->nedges[l];
                    break;
                }
                first += face->nedges[l];
            }
            const int before = length > 0 ? first + (pos - first - 1 + length) % length : -1;
            const int after = length > 0 ? first + (pos - first + 1) % length : -1;
            for (int k = 0; k < V1.nedges && order == 0 && length > 0; ++k) {
                const int r = V1.edges[k];
                if (r == index || r < 0) continue;
                const Ogl_edge_record &other = edges[r];
                for (int f = 0; f < 2 && order == 0; ++f) {
                    if (other.face[f] != E.face[0]) continue;
                    if (other.face_pos[f] == before) order = 1;
                    else if (other.face_pos[f] == after) order = -1;
                }
            }
        }
        v1_starts = order == 1;
    }
    const Ogl_vertex_record &S = v1_starts ? V1 : V2, &T = v1_starts ? V2 : V1;
    E.point_ids[0] = S.point_id;
    E.point_ids[E.npoints - 1] = T.point_id;
    if (facet_debug_switch == 1) print_progress_info("curve %d - vertices %d %d\n", E.curve, V1.point_id, V2.point_id);
    for (int k = 0; k < 2; ++k) {
        Gco_face *face = nullptr;
        Gco_pcurve *uv = nullptr;
        if (E.face[k] < 0 || !face_slot(gco_data, E.face[k], E.face_pos[k], &face, &uv)) continue;
        double first = 0.0, last = 0.0;
        if (uv->trim == 1) {
            first = uv->extents[0];
            last = uv->extents[1];
        } else if (uv->knots) {
            first = uv->knots[0];
            last = uv->knots[uv->npoints + uv->degree - 2];
        }
        const bool reversed = face->direction && face->direction[E.face_pos[k]] < 1;
        E.range[k][0] = reversed ? last : first;
        E.range[k][1] = reversed ? first : last;
    }
    return 0;
}

// ---- (u,v) and surface points of an edge ----------------------------------------------------------------

int adjust_edge_uv_params(const Facet_point_set *store, const Ogl_edge_record *edge,
                          const double *surface_points, double *params)
{
    const int n = edge->npoints;
    if (n <= 2) return 0;
    const double tol = current_facet_tolerance();
    const double *S = surface_points;
    int changed = 0;
    double prev = params[0];   // w(i - 1) as it was before this routine
    for (int i = 1; i <= n - 2; ++i) {
        const double here = params[i];
        const double *F = store_point(store, edge->point_ids[i]);
        if (F) {
            double d2 = 0.0;
            for (int c = 0; c < 3; ++c) d2 += (F[c] - S[3 * i + c]) * (F[c] - S[3 * i + c]);
            const bool far = d2 > 4.0 * tol * tol;
            double foot[3], s = 0.0, dist = 0.0;
            project_point_to_line(S + 3 * (i - 1), S + 3 * i, F, 3, foot, &s, &dist);
            if (s < 1.001) {
                if (far || s < 0.8) {
                    const double g = s < 0.0 ? 0.1 : (s <= 0.9 ? 0.9 * s + 0.1 : s);
                    params[i] = prev + (params[i] - prev) * g;
                    changed = 1;
                }
            } else {
                double s2 = 0.0;
                project_point_to_line(S + 3 * i, S + 3 * (i + 1), F, 3, foot, &s2, &dist);
                if (s2 > 0.0 && (far || s2 > 0.2)) {
                    const double g2 = s2 < 0.1 ? s2 : (s2 < 0.99 ? 0.9 * s2 + 0.01 : 0.9);
                    params[i] = params[i] + (params[i + 1] - params[i]) * g2;
                    changed = 1;
                }
            }
        }
        prev = here;
    }
    return changed;
}

int compute_edge_surface_points(Gco_data *gco_data, Ogl_edge_record *edge, double *params, double *surface_points,
                                Facet_point_set *store)
{
    const int n = edge->npoints;
    if (n < 1 || !edge->params || !edge->uv || !edge->point_ids) return -1;
    const double *t = edge->params;
    for (int k = 0; k < 2; ++k) {
        if (edge->face[k] < 0) continue;
        Gco_face *face = nullptr;
        Gco_pcurve *uv_curve = nullptr;
        if (!face_slot(gco_data, edge->face[k], edge->face_pos[k], &face, &uv_curve)) {
            print_progress_error("Error in calculating edge uv points on edge curve block %d\n", edge->face_pos[k]);
            return -1;
        }
        const int surface = face->surfid;
        const double r0 = edge->range[k][0], r1 = edge->range[k][1];
        const double span = n > 1 ? t[n - 1] - t[0] : 0.0;
        for (int i = 0; i < n; ++i) params[i] = r0 + (span != 0.0 ? (t[i] - t[0]) / span : 0.0) * (r1 - r0);
        double *uv = edge->uv + 2 * static_cast<size_t>(n) * k;
        for (int pass = 1; pass <= 3; ++pass) {
            // The surface points array holds the (u,v) curve's points first.
            if (eval_pcurve_points(uv_curve, n, params, 0, surface_points) != 0) {
                print_progress_error("Error in calculating edge uv points on edge curve block %d\n",
                                     edge->face_pos[k]);
                return -1;
            }
            for (int i = 0; i < n; ++i) {
                uv[2 * i] = surface_points[3 * i];
                uv[2 * i + 1] = surface_points[3 * i + 1];
            }
            if (eval_surface_points(gco_data, surface, n, uv, surface_points) != 0) {
                print_progress_error("Error in calculating surface points on surface %s %d\n", source_id_label,
                                     surface >= 0 ? gco_data[surface].he_id : -1);
                return -1;
            }
            if (adjust_edge_uv_params(store, edge, surface_points, params) != 1 || pass == 3) break;
        }
        if (move_edge_points_onto_plane(gco_data, edge, surface, store) != 0) return -1;
    }
    return 0;
}

int move_edge_points_onto_plane(Gco_data *gco_data, const Ogl_edge_record *edge, int surface, Facet_point_set *store)
{
    const int n = edge->npoints;
    const Gco_data &sr = gco_data[surface];
    if (!sr.header || sr.header->entity_type != GCO_PLANE || n <= 2 || !sr.entity) return 0;
    const Gco_plane *plane = static_cast<const Gco_plane *>(sr.entity);
    double normal[3];
    if (vec3_unit_cross(plane->uvec, plane->vvec, normal, 0.001) != 0) {
        print_progress_error("  Invalid plane vectors - plane %s %d\n", source_id_label, sr.he_id);
        return -1;
    }
    // Facet points are shared: the point moved onto this plane is the
    // one the other face sees.
    for (int i = 1; i <= n - 2; ++i) {
        double *F = store_point(store, edge->point_ids[i]);
        if (!F) continue;
        const double e = (F[0] - plane->org[0]) * normal[0] + (F[1] - plane->org[1]) * normal[1] +
                         (F[2] - plane->org[2]) * normal[2];
        if (std::fabs(e) <= 4.5e-6) continue;
        for (int c = 0; c < 3; ++c) F[c] -= e * normal[c];
        if (facet_debug_switch > 0) print_progress_info("Curve %d points fixed to plane - err %f\n", edge->curve, e);
    }
    return 0;
}
