// Corrections that make the facet points of a solid fit together across its
// faces: vertices moved onto the planes of the plane faces that meet there,
// the edges of a face on a surface of revolution densified where their
// chords stray from the surface, points inserted at given curve parameters
// to mend an overlapping boundary or a fixed number per interval, and the
// (u,v) boundary polygon of a face with its area sum.
#include "brep/face_geometry.h"

#include "brep/facet.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

double units(void)
{
    const double u = translator_options.units;
    return u > 0.0 ? u : 1.0;
}

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The face of record id, or null.
const Gco_face *face_of(Gco_data *gco_data, int id)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_FACE) return nullptr;
    return static_cast<const Gco_face *>(gco_data[id].entity);
}

// The entity type of a block's surface record, 0 when it has none.
int block_surface_type(Gco_data *gco_data, const Ogl_surface_block &block)
{
    const int id = block.surface;
    if (id < 0 || !gco_data[id].header) return 0;
    return gco_data[id].header->entity_type;
}

// The grid of block b when it has none yet and is not on a plane.
int make_missing_grid(Gco_data *gco_data, Ogl_surface_block *blocks, int b, double tol)
{
    if (b < 0 || blocks[b].nu != 0 || block_surface_type(gco_data, blocks[b]) == GCO_PLANE) return 0;
    return get_surface_facet_grid(gco_data, b, blocks, tol) == 0 ? 0 : -1;
}

int edge_count(const Ogl_edge_record &e) { return e.requested > 0 ? e.requested : e.npoints; }

// Reallocates the edge's parameter, point number and (u,v) arrays for n
// points. false when storage runs out (the arrays that moved stay valid).
bool resize_edge_arrays(Ogl_edge_record *e, int n)
{
    double *p = static_cast<double *>(gco_realloc(e->params, sizeof(double) * n));
    if (!p) return false;
    e->params = p;
    int *ids = static_cast<int *>(gco_realloc(e->point_ids, sizeof(int) * n));
    if (!ids) return false;
    e->point_ids = ids;
    double *uv = static_cast<double *>(gco_realloc(e->uv, sizeof(double) * 4 * n));
    if (!uv) return false;
    e->uv = uv;
    return true;
}

}  // namespace

// ---- vertices onto planes --------------------------------------------------------------------------------

int solve_plane_offsets(const double *n0, const double *n1, const double *n2, double d0, double d1, double d2,
                        double *x)
{
    // Gaussian elimination with the rows ordered by their first components.
    const double a0 = std::fabs(n0[0]), a1 = std::fabs(n1[0]), a2 = std::fabs(n2[0]);
    const double *N[3];
    double D[3];
    auto order = [&](const double *p, double dp, const double *q, double dq, const double *r, double dr) {
        N[0] = p, N[1] = q, N[2] = r;
        D[0] = dp, D[1] = dq, D[2] = dr;
    };
    if (a0 > a1 && a0 > a2)
        order(n0, d0, n1, d1, n2, d2);
    else if (a0 > a1)
        order(n2, d2, n0, d0, n1, d1);
    else if (a1 > a2)
        order(n1, d1, n0, d0, n2, d2);
    else
        order(n2, d2, n1, d1, n0, d0);
    double m[3][4];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = N[r][c];
        m[r][3] = D[r];
    }
    if (std::fabs(m[0][0]) < 1e-6) return -1;
    for (int r = 1; r < 3; ++r) {
        const double f = m[r][0] / m[0][0];
        for (int c = 0; c < 4; ++c) m[r][c] -= f * m[0][c];
    }
    if (std::fabs(m[1][1]) < 1e-6) {
        if (std::fabs(m[2][1]) <= 1e-6) return -1;
        std::swap(m[1], m[2]);
    }
    const double f = m[2][1] / m[1][1];
    for (int c = 1; c < 4; ++c) m[2][c] -= f * m[1][c];
    if (std::fabs(m[2][2]) < 1e-6) return -1;
    x[2] = m[2][3] / m[2][2];
    x[1] = (m[1][3] - m[1][2] * x[2]) / m[1][1];
    x[0] = (m[0][3] - m[0][1] * x[1] - m[0][2] * x[2]) / m[0][0];
    return 0;
}

void fix_vertex_to_planes(double *point, int nplanes, double *distances, double *normals)
{
    int k = nplanes;
    // Planes that are (anti)parallel are one plane at their mean distance.
    // An antiparallel plane's distance is measured along the opposite normal,
    // so it is folded in with its sign turned: otherwise a vertex seen from
    // both sides of one plane would stay off it with a false warning.
    for (int i = 0; i < k; ++i) {
        double lo = distances[i], hi = distances[i];
        for (int j = i + 1; j < k;) {
            const double cosine = dot3(normals + 3 * i, normals + 3 * j);
            if (std::fabs(std::fabs(cosine) - 1.0) < 0.01) {
                const double along = cosine < 0.0 ? -distances[j] : distances[j];
                lo = std::min(lo, along);
                hi = std::max(hi, along);
                for (int q = j; q + 1 < k; ++q) {
                    distances[q] = distances[q + 1];
                    std::memcpy(normals + 3 * q, normals + 3 * (q + 1), sizeof(double) * 3);
                }
                --k;
            } else {
                ++j;
            }
        }
        distances[i] = 0.5 * (lo + hi);
        if (hi - lo > 5e-4 / units()) {
            print_progress_warn("Warning - vertex at %f %f %f  incorrect for > 1 plane\n", point[0], point[1], point[2]);
            print_progress_warn("        dists %f %f\n", lo, hi);
        }
    }
    const bool trace = facet_debug_switch == 1;
    if (k == 1) {
        for (int c = 0; c < 3; ++c) point[c] -= distances[0] * normals[c];
        if (trace) print_progress_info("vertex fix 2 - dist %f vert %f %f %f\n", distances[0], point[0], point[1], point[2]);
        return;
    }
    double x[3];
    if (k == 2) {
        // The move lies in the plane normal to the two planes' common line.
        double m[3];
        if (vec3_unit_cross(normals, normals + 3, m, 0.001) != 0) return;
        if (solve_plane_offsets(normals, normals + 3, m, distances[0], distances[1], 0.0, x) != 0) return;
        for (int c = 0; c < 3; ++c) point[c] -= x[c];
        if (trace) {
            print_progress_info("vertex fix - 2 planes - dists %f, %f", distances[0], distances[1]);
            print_progress_info(" vert %f %f %f\n", point[0], point[1], point[2]);
        }
        return;
    }
    if (k >= 3) {
        if (solve_plane_offsets(normals, normals + 3, normals + 6, distances[0], distances[1], distances[2], x) != 0)
            return;
        for (int c = 0; c < 3; ++c) point[c] -= x[c];
        if (trace) {
            print_progress_info("vertex fix - 3 planes - dists %f, %f, %f", distances[0], distances[1], distances[2]);
            print_progress_info(" vert %f %f %f\n", point[0], point[1], point[2]);
        }
    }
}

int fix_vertices_to_planes(Gco_data *gco_data, Ogl_edge_record *edges, int nvertices, Ogl_vertex_record *vertices)
{
    const double limit = 1.25e-4 / units();
    // Per vertex: the planes met there, grown as needed (a vertex may meet
    // any number of plane faces).
    std::vector<int> ids;
    std::vector<double> dists, normals;
    for (int v = 0; v < nvertices; ++v) {
        Ogl_vertex_record &vertex = vertices[v];
        if (vertex.nedges < 1 || !vertex.edges) continue;
        ids.clear();
        dists.clear();
        normals.clear();
        bool marked = false;
        for (int k = 0; k < vertex.nedges; ++k) {
            const int r = vertex.edges[k];
            if (r < 0) {
                // Damaged topology stops the solid's facetting here; the line
                // names the vertex, as every other failure of this pass says
                // what it stopped on, so that the run does not fail unexplained.
                print_progress_error("Error - vertex at %f %f %f lists an edge that no face of the solid uses\n",
                                     vertex.point[0], vertex.point[1], vertex.point[2]);
                return -1;
            }
            const Ogl_edge_record &e = edges[r];
            for (int f = 0; f < 2; ++f) {
                const Gco_face *face = e.face[f] >= 0 ? face_of(gco_data, e.face[f]) : nullptr;
                if (!face) continue;
                const int s = face->surfid;
                if (s < 0 || !gco_data[s].header || gco_data[s].header->entity_type != GCO_PLANE ||
                    !gco_data[s].entity)
                    continue;
                if (std::find(ids.begin(), ids.end(), s) != ids.end()) continue;
                const Gco_plane *plane = static_cast<const Gco_plane *>(gco_data[s].entity);
                double n[3];
                if (vec3_unit_cross(plane->uvec, plane->vvec, n, 0.001) != 0) {
                    print_progress_error("Failure to evaluate plane data for vertex %f %f %f\n", vertex.point[0],
                                         vertex.point[1], vertex.point[2]);
                    print_progress_error(" in plane %s %d\n", source_id_label, gco_data[s].he_id);
                    return -1;
                }
                const double w[3] = {vertex.point[0] - plane->org[0], vertex.point[1] - plane->org[1],
                                     vertex.point[2] - plane->org[2]};
                const double d = dot3(w, n);
                if (std::fabs(d) > limit) marked = true;
                ids.push_back(s);
                dists.push_back(d);
                normals.insert(normals.end(), n, n + 3);
            }
        }
        if (marked) fix_vertex_to_planes(vertex.point, static_cast<int>(ids.size()), dists.data(), normals.data());
    }
    return 0;
}

// ---- edges of faces on surfaces of revolution --------------------------------------------------------------

int refine_edge_facet_points(Gco_data *gco_data, int m, Ogl_edge_record *edges, int index, Facet_point_set *store)
{
    return subdivide_edge_facet_points(gco_data, m, edges, index, store, "increase edge definition");
}

int subdivide_edge_facet_points(Gco_data *gco_data, int m, Ogl_edge_record *edges, int index, Facet_point_set *store,
                                const char *purpose)
{
    if (m <= 0) return 0;
    Ogl_edge_record &e = edges[index];
    const int n = e.npoints;
    if (n < 2 || !e.params || !e.point_ids) return -1;
    const int N = 1 + (n - 1) * (m + 1);
    std::vector<double> params(N), points(3 * static_cast<size_t>(N));
    params[0] = e.params[0];
    for (int j = 1, q = 1; j < n; ++j) {
        const double a = e.params[j - 1], b = e.params[j];
        for (int k = 1; k <= m; ++k) params[q++] = a + k * (b - a) / (m + 1);
        params[q++] = b;
    }
    if (eval_curve_points(gco_data, e.curve, N, params.data(), 1, points.data()) != 0) {
        print_progress_error("  Failure to evaluate curve %s %d to %s\n", source_id_label,
                             e.curve >= 0 ? gco_data[e.curve].he_id : -1, purpose);
        return -1;
    }
    std::vector<int> old_ids(e.point_ids, e.point_ids + n);
    if (!resize_edge_arrays(&e, N) || grow_facet_points(store, m * n) != 0) return -1;
    for (int i = 0; i < N; ++i) {
        e.params[i] = params[i];
        if (i % (m + 1) == 0) {
            e.point_ids[i] = old_ids[i / (m + 1)];   // old points keep their numbers
        } else {
            const int k = store->npoints++;
            std::memcpy(store->points[k].xyz, &points[3 * static_cast<size_t>(i)],
                        sizeof(double) * 3);
            e.point_ids[i] = k;
        }
    }
    e.npoints = N;
    e.requested = N;
    std::vector<double> work(N), surface(3 * static_cast<size_t>(N));
    return compute_edge_surface_points(gco_data, &e, work.data(), surface.data(), store) == 0 ? 0 : -1;
}

int check_srev_edge_chords(Gco_data *gco_data, Ogl_surface_block *blocks, int index, Ogl_edge_record *edges,
                           Facet_point_set *store)
{
    Ogl_surface_block &block = blocks[index];
    const int sid = block.surface;
    if (sid < 0 || !gco_data[sid].header || gco_data[sid].header->entity_type != GCO_SREVOLUTION || !gco_data[sid].entity)
        return -1;
    Gco_srevolution *sr = static_cast<Gco_srevolution *>(gco_data[sid].entity);
    const double tol = current_facet_tolerance();
    int nedges = 0;
    for (int l = 0; l < block.nloops; ++l) nedges += block.loop_edges[l];
    const int *records = block.edges + nedges;

    bool strays = false;
    for (int q = 0; q < nedges && !strays; ++q) {
        if (records[q] < 0) continue;
        const Ogl_edge_record &e = edges[records[q]];
        const int c = edge_count(e);
        if (c < 2 || !e.uv) continue;
        const double *uv = e.uv + (e.block[0] == index ? 0 : 2 * static_cast<size_t>(c));
        for (int j = 0; j + 1 < c && !strays; ++j) {
            const double mid_uv[2] = {0.5 * (uv[2 * j] + uv[2 * j + 2]), 0.5 * (uv[2 * j + 1] + uv[2 * j + 3])};
            double S[3];
            if (eval_srevolution_points(sr, 1, mid_uv, S) != 0) {
                print_progress_error("Error in evaluation of srev check point\n");
                return -1;
            }
            const int a = e.point_ids[j], b = e.point_ids[j + 1];
            if (a < 0 || b < 0 || a >= store->npoints || b >= store->npoints) continue;
            const double *A = store->points[a].xyz, *B = store->points[b].xyz;
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double m = 0.5 * (A[k] + B[k]) - S[k];
                d2 += m * m;
            }
            if (d2 <= 2.0 * tol * tol) continue;
            double foot[3], t = 0.0, dist = 0.0;
            project_point_to_line(A, B, S, 3, foot, &t, &dist);
            if (dist > 1.5 * tol) strays = true;
        }
    }
    if (strays) {
        for (int q = 0; q < nedges; ++q) {
            const int r = records[q];
            if (r < 0) continue;
            Ogl_edge_record &e = edges[r];
            const int c = edge_count(e);
            const bool string = e.curve >= 0 && gco_data[e.curve].header &&
                                gco_data[e.curve].header->entity_type == GCO_STRING;
            if (c < 25 && !string) {
                const int m = c < 3 ? 9 : (c == 3 ? 5 : (c < 10 ? 3 : (c < 16 ? 2 : 1)));
                if (refine_edge_facet_points(gco_data, m, edges, r, store) != 0) return -1;
            }
            const int other = e.block[0] == index ? e.block[1] : e.block[0];
            if (make_missing_grid(gco_data, blocks, other, tol) != 0) return -1;
        }
    }
    if (block.nu != 0) return 0;
    return get_surface_facet_grid(gco_data, index, blocks, tol) == 0 ? 0 : -1;
}

// ---- boundary polygon of a face ------------------------------------------------------------------------------------

void build_face_uv_boundary(const Ogl_surface_block *block, const Ogl_edge_record *edges, const int *edge_records,
                            const int *uv_offsets, const int *steps, const int *starts, double *uv, int *flags,
                            int *point_ids, int *edge_marks, int *npoints, double *area)
{
    int L = 0, q = 0;
    double sum = 0.0;
    for (int l = 0; l < block->nloops; ++l) {
        const int loop_start = L;
        for (int k = 0; k < block->loop_edges[l]; ++k, ++q) {
            const Ogl_edge_record &e = edges[edge_records[q]];
            const int n = e.npoints;
            edge_marks[q] = k == 0 ? -L : L;
            // Each edge brings all its points but the last, which is the next edge's first.
            for (int i = 0; i + 1 < n; ++i) {
                const int idx = starts[q] + steps[q] * i;
                uv[2 * L] = e.uv[uv_offsets[q] + 2 * idx];
                uv[2 * L + 1] = e.uv[uv_offsets[q] + 2 * idx + 1];
                point_ids[L] = e.point_ids[idx];
                flags[L] = (L == loop_start && l > 0) ? -1 : 1;
                ++L;
            }
        }
        for (int i = loop_start; i < L; ++i) {
            const int prev = i == loop_start ? L - 1 : i - 1;
            sum += (uv[2 * i] - uv[2 * prev]) * (uv[2 * i + 1] + uv[2 * prev + 1]);
        }
    }
    *npoints = L;
    *area = sum;
}

// ---- overlap correction ---------------------------------------------------------------------------------------------

int add_overlap_correction_points(Gco_data *gco_data, Ogl_surface_block *blocks, int face_block,
                                  Ogl_edge_record *edges, int index, int count, const double *params,
                                  Facet_point_set *store)
{
    Ogl_edge_record &e = edges[index];
    const int n = e.npoints;
    if (count < 1 || n < 1 || !e.params || !e.point_ids || !e.uv) return -1;
    if (grow_facet_points(store, count) != 0) return -1;
    const int label = e.curve >= 0 ? gco_data[e.curve].he_id : -1;
    std::vector<double> points(3 * static_cast<size_t>(count));
    if (eval_curve_points(gco_data, e.curve, count, params, 0, points.data()) != 0) {
        print_progress_error("  Failure to evaluate curve %s %d to correct overlapping edge\n", source_id_label, label);
        return -1;
    }
    double lo = 0.0, hi = 0.0;
    if (get_curve_extents(gco_data, e.curve, &lo, &hi) != 0) {
        print_progress_error("  Failure to get curve %s %d extents\n", source_id_label, label);
        return -1;
    }
    if (hi - lo < 1e-6) {
        print_progress_error("  Degenerate curve %s %d extents\n", source_id_label, label);
        return -1;
    }

    // New points go in before the old point they precede, unless they come
    // within 1e-4 of a point already there.
    std::vector<double> merged_params{e.params[0]};
    std::vector<int> merged_ids{e.point_ids[0]};
    int j = 0;
    for (int i = 1; i < n; ++i) {
        const double p = e.params[i];
        for (; j < count; ++j) {
            const double v = (params[j] - lo) / (hi - lo);
            if (v >= p) break;
            if (p - v > 1e-4 && v - merged_params.back() > 1e-4) {
                const int k = store->npoints++;
                std::memcpy(store->points[k].xyz, &points[3 * static_cast<size_t>(j)],
                            sizeof(double) * 3);
                merged_params.push_back(v);
                merged_ids.push_back(k);
            }
        }
        merged_params.push_back(p);
        merged_ids.push_back(e.point_ids[i]);
    }
    const int N = static_cast<int>(merged_params.size());
    // The end pairs on both faces stay as they were.
    const double ends[8] = {e.uv[0],         e.uv[1],         e.uv[2 * (n - 1)],     e.uv[2 * (n - 1) + 1],
                            e.uv[2 * n],     e.uv[2 * n + 1], e.uv[4 * n - 2],       e.uv[4 * n - 1]};
    if (!resize_edge_arrays(&e, N)) return -1;
    std::copy(merged_params.begin(), merged_params.end(), e.params);
    std::copy(merged_ids.begin(), merged_ids.end(), e.point_ids);
    e.npoints = N;
    // A refined count that is set goes with the points: left as it was, the
    // chord check of a face on a surface of revolution would read the edge
    // with its old count, fewer points and the wrong face's (u,v) half.
    if (e.requested > 0) e.requested = N;
    if (eval_edge_uv_points(gco_data, &e, ends, store) != 0) return -1;

    const double tol = 0.25 * current_facet_tolerance();
    const int other = e.block[0] == face_block ? e.block[1] : e.block[0];
    if (make_missing_grid(gco_data, blocks, other, tol) != 0) return -1;
    return make_missing_grid(gco_data, blocks, face_block, tol);
}
