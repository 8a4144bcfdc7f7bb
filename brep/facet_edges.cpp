// The edges of a solid being facetted, tied to the faces on either side:
// more segments where an edge's chord, though near its curve, would cut
// through a face's surface; the (u,v) of every facet point of an edge on
// both faces; and the quadrupling of an edge whose boundary overlaps
// another one, with the grids of its faces made finer to match.
#include "brep/facet.h"

#include "brep/face_geometry.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Face id and, for a usable slot, its uv curve and whether the face runs
// the edge against its curve. false when the face or slot is missing.
bool face_uv_curve(Gco_data *gco_data, int face_id, int slot, Gco_face **face, Gco_pcurve **uv, bool *reversed)
{
    if (face_id < 0 || !gco_data[face_id].header || gco_data[face_id].header->entity_type != GCO_FACE ||
        !gco_data[face_id].entity)
        return false;
    Gco_face *f = static_cast<Gco_face *>(gco_data[face_id].entity);
    int slots = 0;
    for (int l = 0; l < f->ndom; ++l) slots += f->nedges ? f->nedges[l] : 0;
    if (slot < 0 || slot >= slots) return false;
    *face = f;
    *uv = f->edgecurve ? f->edgecurve[slot] : nullptr;
    *reversed = f->direction && f->direction[slot] < 1;
    return true;
}

// The parameter where the cumulative count of the table reaches c.
double param_at_count(int n, const double *params, const double *counts, double c)
{
    for (int k = 1; k <= n; ++k) {
        if (counts[k] < c) continue;
        const double span = counts[k] - counts[k - 1];
        const double f = span > 0.0 ? (c - counts[k - 1]) / span : 1.0;
        return params[k - 1] + f * (params[k] - params[k - 1]);
    }
    return params[n];
}

}  // namespace

// ---- segments refined against the faces ------------------------------------------------------------------

int refine_edge_nsegs_on_surface(Gco_data *gco_data, Ogl_edge_record *edge, double tol, int n, double *params,
                                 double *counts)
{
    const int cid = edge->curve;
    if (cid < 0 || !gco_data[cid].header || gco_data[cid].header->entity_type != GCO_PCURVE || !gco_data[cid].entity ||
        n < 1 || tol <= 0.0)
        return -1;
    Gco_pcurve *curve = static_cast<Gco_pcurve *>(gco_data[cid].entity);
    Gco_face *faces[2] = {nullptr, nullptr};
    Gco_pcurve *uvs[2] = {nullptr, nullptr};
    bool reversed[2] = {false, false};
    if (!face_uv_curve(gco_data, edge->face[0], edge->face_pos[0], &faces[0], &uvs[0], &reversed[0])) return -1;
    const int eid = faces[0]->edgeptr ? std::abs(faces[0]->edgeptr[edge->face_pos[0]]) : 0;
    if (eid <= 0 || !gco_data[eid].entity || !gco_data[eid].header || gco_data[eid].header->entity_type != GCO_EDGE ||
        static_cast<Gco_edge *>(gco_data[eid].entity)->curvid != cid)
        return -1;
    int nfaces = 1;
    if (edge->face[1] >= 0 &&
        face_uv_curve(gco_data, edge->face[1], edge->face_pos[1], &faces[1], &uvs[1], &reversed[1]))
        nfaces = 2;
    const bool surface_mode = uvs[0] && (nfaces == 1 || uvs[1]);
    const double t0 = params[0], t1 = params[n];
    if (!(t1 > t0)) return 0;

    // One edge point: 3D and, per face, its (u,v).
    auto point_at = [&](double t, double *xyz, double uv[2][2]) {
        if (!surface_mode) return eval_pcurve_points(curve, 1, &t, 0, xyz) == 0;
        for (int k = 0; k < nfaces; ++k) {
            double f = (t - t0) / (t1 - t0), w[3];
            // A slot's uv curve runs along its loop: a face that uses the
            // edge reversed meets the edge's start at its curve's end.
            if (reversed[k]) f = 1.0 - f;
            if (eval_pcurve_points(uvs[k], 1, &f, 1, w) != 0) return false;
            uv[k][0] = w[0];
            uv[k][1] = w[1];
        }
        return eval_surface_points(gco_data, faces[0]->surfid, 1, uv[0], xyz) == 0;
    };

    double prev[3], prev_uv[2][2] = {{0, 0}, {0, 0}};
    if (!point_at(t0, prev, prev_uv)) return -1;
    // In 64 bits: a chord that strays far from a damaged face adds as many
    // segments as an int holds, and the sum goes on past it.
    long long N = clamped_int(std::ceil(counts[n] - 0.01), INT_MIN, INT_MAX);
    for (long long i = 1; i <= N; ++i) {
        const double t = param_at_count(n, params, counts, i);
        double here[3], here_uv[2][2] = {{0, 0}, {0, 0}};
        if (!point_at(t, here, here_uv)) return -1;
        double chord = 0.0;
        vec3_distance(prev, here, &chord);
        int G = 0;
        if (chord > 10.0 * tol) {
            for (int k = 0; k < nfaces; ++k) {
                double a[2], b[2];
                if (surface_mode) {
                    a[0] = prev_uv[k][0], a[1] = prev_uv[k][1];
                    b[0] = here_uv[k][0], b[1] = here_uv[k][1];
                } else {
                    double frame[9];
                    if (project_point_to_surface(prev, gco_data, faces[k]->surfid, 0.01 * tol, 0, 1, frame, a) != 0 ||
                        project_point_to_surface(here, gco_data, faces[k]->surfid, 0.01 * tol, 0, 1, frame, b) != 0)
                        continue;
                }
                const double mid[2] = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
                double S3[3], foot[3], s = 0.0, dist = 0.0;
                if (eval_surface_points(gco_data, faces[k]->surfid, 1, mid, S3) != 0) continue;
                project_point_to_line(prev, here, S3, 3, foot, &s, &dist);
                if (dist <= tol) continue;
                const int g = std::min(clamped_int(std::sqrt(dist / tol), INT_MIN, INT_MAX), clamped_int(0.1 * chord / tol, INT_MIN, INT_MAX));
                G = std::max(G, g);
            }
        }
        if (G >= 1) {
            // The segments up to here share the new ones in proportion to
            // their parameter, those after are shifted. The walk goes on
            // after the added ones: the counts up to t were all raised, so
            // the next step from i alone would walk back over [t0, t].
            const double reach = t - t0;
            for (int k = 0; k <= n; ++k) {
                if (params[k] <= t) counts[k] += reach > 0.0 ? G * (params[k] - t0) / reach : 0.0;
                else counts[k] += G;
            }
            N += G;
            i += G;
        }
        for (int c = 0; c < 3; ++c) prev[c] = here[c];
        for (int k = 0; k < 2; ++k) prev_uv[k][0] = here_uv[k][0], prev_uv[k][1] = here_uv[k][1];
    }
    return 0;
}

// ---- (u,v) of the edge's points ----------------------------------------------------------------------------

int eval_edge_uv_points(Gco_data *gco_data, Ogl_edge_record *edge, const double *ends, Facet_point_set *set)
{
    const int n = edge->npoints;
    if (n < 1 || !edge->params || !edge->uv || !edge->point_ids) return -1;
    std::vector<double> w(n), out(3 * static_cast<size_t>(n));
    const double *t = edge->params;
    for (int k = 0; k < 2; ++k) {
        if (edge->face[k] < 0) continue;
        Gco_face *face = nullptr;
        Gco_pcurve *uv_curve = nullptr;
        bool reversed = false;
        if (!face_uv_curve(gco_data, edge->face[k], edge->face_pos[k], &face, &uv_curve, &reversed) || !uv_curve) {
            print_progress_error("Error in calculating edge uv points on edge curve block %d\n", edge->face_pos[k]);
            return -1;
        }
        const double w0 = edge->range[k][0], w1 = edge->range[k][1];
        const double span = n > 1 ? t[n - 1] - t[0] : 0.0;
        for (int i = 0; i < n; ++i) w[i] = w0 + (span != 0.0 ? (t[i] - t[0]) / span : 0.0) * (w1 - w0);
        if (eval_pcurve_points(uv_curve, n, w.data(), 0, out.data()) != 0) {
            print_progress_error("Error in calculating edge uv points on edge curve block %d\n", edge->face_pos[k]);
            return -1;
        }
        double *uv = edge->uv + 2 * static_cast<size_t>(n) * k;
        const int surface = face->surfid;
        for (int i = 1; i + 1 < n; ++i) {
            double p[2] = {out[3 * i], out[3 * i + 1]}, frame[9];
            const int id = edge->point_ids[i];
            if (id < 0 || id >= set->npoints ||
                project_point_to_surface(set->points[id].xyz, gco_data, surface, 1e-6, 1, 1, frame, p) != 0) {
                print_progress_error("Error in evaluation of surface normal for added point");
                print_progress_error(" on surface %s %d\n", source_id_label, surface >= 0 ? gco_data[surface].he_id : -1);
                return -1;
            }
            uv[2 * i] = p[0];
            uv[2 * i + 1] = p[1];
        }
        if (move_edge_points_onto_plane(gco_data, edge, surface, set) != 0) return -1;
        uv[0] = ends[4 * k];
        uv[1] = ends[4 * k + 1];
        if (n > 1) {
            uv[2 * (n - 1)] = ends[4 * k + 2];
            uv[2 * (n - 1) + 1] = ends[4 * k + 3];
        }
    }
    return 0;
}

// ---- overlapping edges ---------------------------------------------------------------------------------------

int refine_overlapping_edge_points(Gco_data *gco_data, Ogl_surface_block *blocks, int index, Ogl_edge_record *edges,
                                   int edge, Facet_point_set *set)
{
    if (subdivide_edge_facet_points(gco_data, 3, edges, edge, set, "correct overlapping edge") != 0) return -1;
    const Ogl_edge_record &e = edges[edge];
    const int other = e.block[0] == index ? e.block[1] : e.block[0];
    const int order[2] = {other, index};
    for (int b : order) {
        if (b < 0) continue;
        const int s = blocks[b].surface;
        if (s >= 0 && gco_data[s].header && gco_data[s].header->entity_type == GCO_PLANE) continue;
        if (blocks[b].nu > 0) {
            if (subdivide_grid_quarters(blocks, b) != 0) return -1;
        } else if (get_surface_facet_grid(gco_data, b, blocks, 0.0625 * current_facet_tolerance()) != 0) {
            return -1;
        }
    }
    return 0;
}

void count_negative_entries(int m, int n, const int *list, int *count_m, int *count_n)
{
    int a = 0, b = 0;
    for (int k = 1; k <= std::max(m, n); ++k) {
        if (list[k] >= 0) continue;
        if (k <= m) ++a;
        if (k <= n) ++b;
    }
    *count_m = a;
    *count_n = b;
}
