// The pieces of the facetting's boundary overlap repair: the (u,v) boundary
// polygon of one surface block through its edges' facet points, the facet
// points one edge lends another that runs on it, the bounded refinement of
// two edges whose polygon segments cross, the orientation and loop crossing
// tests, and the 3D point named when the repair gives up. The repair driver
// itself (make_face_boundaries_non_overlapping) decides when each is used.
#include "brep/overlap_repair.h"

#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "brep/seam_split.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

int block_edge_count(const Ogl_surface_block &block)
{
    int n = 0;
    for (int l = 0; l < block.nloops; ++l) n += block.loop_edges ? block.loop_edges[l] : 0;
    return n;
}

// Loop direction of a block's edge: +1 when its face parameters run up
// from its first to its last facet point.
int loop_direction(const Ogl_edge_record &e, int index)
{
    const int k = e.block[0] == index ? 0 : 1;
    return e.range[k][1] > e.range[k][0] ? 1 : -1;
}

}  // namespace

// ---- boundary polygon --------------------------------------------------------------------------------

int build_face_boundary_polygon(Ogl_surface_block *blocks, int index, Ogl_edge_record *edges, double **points,
                                int **codes, int **indices, int **starts, int *n, int *e, double *area)
{
    *points = nullptr;
    *codes = *indices = *starts = nullptr;
    *n = *e = 0;
    *area = 0.0;
    Ogl_surface_block copy = blocks[index];
    const int E = block_edge_count(copy);
    // A block without edges has no boundary to build.
    if (E < 1) return -1;
    std::vector<int> records(E), sides(E), directions(E), firsts(E);
    if (sort_face_edge_directions(&copy, index, E, edges, records.data(), sides.data(), directions.data(),
                                  firsts.data()) != 0)
        return -1;
    int N = 0;
    std::vector<int> offsets(E);
    for (int q = 0; q < E; ++q) {
        const Ogl_edge_record &r = edges[records[q]];
        N += r.npoints - 1;
        offsets[q] = 2 * r.npoints * sides[q];
    }
    // Edges of one point each add no polygon side.
    if (N < 1) return -1;
    int *es = static_cast<int *>(std::calloc(E, sizeof(int)));
    double *pts = static_cast<double *>(std::calloc(2 * static_cast<size_t>(N), sizeof(double)));
    int *ids = static_cast<int *>(std::calloc(3 * static_cast<size_t>(N) + 1, sizeof(int)));
    int *cds = static_cast<int *>(std::calloc(static_cast<size_t>(N) + 1, sizeof(int)));
    if (!es || !pts || !ids || !cds) {
        std::free(es);
        std::free(pts);
        std::free(ids);
        std::free(cds);
        return -1;
    }
    int count = 0;
    build_face_uv_boundary(&copy, edges, records.data(), offsets.data(), directions.data(), firsts.data(), pts, cds,
                           ids, es, &count, area);
    // Every loop's first point is marked, the first loop's included; a start
    // that is no point index (a positive entry, or one past the last point)
    // marks nothing, so the codes are never written past the polygon.
    for (int q = 0; q < E; ++q)
        if (es[q] <= 0 && -es[q] < count) cds[-es[q]] = -1;
    cds[count] = 0;
    *points = pts;
    *codes = cds;
    *indices = ids;
    *starts = es;
    *n = count;
    *e = E;
    return 0;
}

// ---- shared facet points of touching edges ----------------------------------------------------------------

int add_edge_points_from_touching_edges(Gco_data *gco_data, Ogl_surface_block *blocks, int index, int e,
                                        Ogl_edge_record *edges, int attempt, Facet_point_set *points)
{
    const Ogl_surface_block &block = blocks[index];
    const int E = std::min(e, block_edge_count(block));
    if (E < 1) return 0;
    const int *records = block.edges + block_edge_count(block);
    const double tol = current_facet_tolerance();
    std::vector<double> lo(E), hi(E);
    std::vector<char> has_range(E, 0);
    for (int l = 0; l < E; ++l)
        has_range[l] = get_curve_extents(gco_data, edges[records[l]].curve, &lo[l], &hi[l]) == 0;
    std::vector<std::vector<double>> found(E);
    bool any = false;
    int first_of_loop = 0;
    for (int loop = 0; loop < block.nloops; ++loop) {
        const int L = block.loop_edges[loop];
        for (int k = 0; k < L; ++k) {
            const int f = first_of_loop + k;
            const int before = first_of_loop + (k + L - 1) % L;
            const Ogl_edge_record &rf = edges[records[f]];
            const int n = rf.npoints;
            if (n < 2 || !rf.point_ids) continue;
            const int dir = loop_direction(rf, index);
            for (int s = 0; s + 1 < n; ++s) {
                const int pid = rf.point_ids[dir > 0 ? s : n - 1 - s];
                if (pid < 0 || pid >= points->npoints) continue;
                const double *P = points->points[pid].xyz;
                for (int l = 0; l < E; ++l) {
                    if (l == f || (s == 0 && l == before) || !has_range[l]) continue;
                    double foot[3], t = 0.0, d = 0.0;
                    if (project_point_to_curve_fixed_tol(gco_data, edges[records[l]].curve, P, foot, &t, &d) != 0)
                        continue;
                    if (t < lo[l] || t > hi[l] || d >= tol) continue;
                    found[l].push_back(t);
                    any = true;
                }
            }
        }
        first_of_loop += L;
    }
    if (!any) return 0;
    for (int l = 0; l < E; ++l) {
        if (found[l].empty()) {
            if (attempt == 0) refresh_edge_uv_points(gco_data, edges, records[l], points);
            continue;
        }
        sort_doubles_ascending(found[l].data(), static_cast<int>(found[l].size()));
        if (add_overlap_correction_points(gco_data, blocks, index, edges, records[l],
                                          static_cast<int>(found[l].size()), found[l].data(), points) != 0) {
            print_progress_error("Error in fsol edge add\n");
            return -1;
        }
    }
    return 0;
}

// ---- refinement of crossing edges ----------------------------------------------------------------------

void find_boundary_point_edges(int a, int b, const int *starts, int e, int *ea, int *eb)
{
    auto edge_of = [starts, e](int p) {
        for (int j = 0; j + 1 < e; ++j)
            if (std::abs(starts[j + 1]) > p) return j;
        return e - 1;
    };
    *ea = edge_of(a);
    *eb = edge_of(b);
}

int refine_crossing_edges_limited(Gco_data *gco_data, Ogl_surface_block *blocks, int index, int *counters, int a,
                                  int b, const int *starts, int e, Ogl_edge_record *edges, int attempt,
                                  Facet_point_set *points)
{
    int ea = 0, eb = 0;
    find_boundary_point_edges(a, b, starts, e, &ea, &eb);
    if (ea < 0 || eb < 0) return -1;
    ++counters[ea];
    ++counters[eb];
    const int may_a = counters[ea] < 3, may_b = counters[eb] < 3;
    if (!may_a && !may_b) return -1;
    refine_crossing_edges(gco_data, blocks, index, edges, a, b, starts, e, attempt, may_a, may_b, points);
    return 0;
}

void refine_crossing_edges(Gco_data *gco_data, Ogl_surface_block *blocks, int index, Ogl_edge_record *edges, int a,
                           int b, const int *starts, int e, int attempt, int may_a, int may_b,
                           Facet_point_set *points)
{
    int ea = 0, eb = 0;
    find_boundary_point_edges(a, b, starts, e, &ea, &eb);
    int loops_a = 0, loops_b = 0;
    count_negative_entries(ea, eb, starts, &loops_a, &loops_b);
    const int *records = blocks[index].edges + block_edge_count(blocks[index]);
    const int ra = records[ea], rb = records[eb];
    if (attempt == 0 && may_a && may_b && eb == ea + 1 && loops_a == loops_b) {
        // Crossing segments at the joint of two neighbours: one refinement
        // of the edge that holds the joint's short side is enough at first.
        if (a + 1 == std::abs(starts[eb])) {
            refine_overlapping_edge_points(gco_data, blocks, index, edges, ra, points);
            return;
        }
        if (b == std::abs(starts[eb])) {
            refine_overlapping_edge_points(gco_data, blocks, index, edges, rb, points);
            return;
        }
    }
    if (may_a) refine_overlapping_edge_points(gco_data, blocks, index, edges, ra, points);
    // Both points on one edge refine it twice: its counter went up twice too.
    if (may_b) refine_overlapping_edge_points(gco_data, blocks, index, edges, rb, points);
}

// ---- polygon tests ------------------------------------------------------------------------------------

int is_boundary_anticlockwise(const double *points, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const int p = i == 0 ? n - 1 : i - 1;
        s += (points[2 * i] - points[2 * p]) * (points[2 * i + 1] + points[2 * p + 1]);
    }
    return s < 0.0 ? 0 : -1;
}

int find_polygons_crossing(const double *p, int np, const double *q, int nq, int *i, int *j)
{
    for (int a = 0; a < np; ++a) {
        const int a0 = a == 0 ? np - 1 : a - 1;
        for (int b = 0; b < nq; ++b) {
            const int b0 = b == 0 ? nq - 1 : b - 1;
            if (!uv_segments_cross(p + 2 * a0, p + 2 * a, q + 2 * b0, q + 2 * b)) continue;
            *i = a0;
            *j = b0;
            return -1;
        }
    }
    return 0;
}

int segment_crossing_point(const double *p0, const double *p1, const double *q0, const double *q1, double *point)
{
    for (int c = 0; c < 3; ++c) point[c] = p0[c];
    double d1[3], d2[3], w[3], dq[3];
    for (int c = 0; c < 3; ++c) {
        d1[c] = p1[c] - p0[c];
        d2[c] = q1[c] - q0[c];
        w[c] = q0[c] - p0[c];
        dq[c] = q1[c] - q0[c];
    }
    double nrm[3], m[3];
    if (vec3_make_unit(d1) != 0 || vec3_make_unit(d2) != 0) return -1;
    if (vec3_unit_cross(d1, d2, nrm, 1e-4) != 0 || vec3_unit_cross(nrm, d1, m, 1e-4) != 0) return -1;
    double C = 0.0, A = 0.0, dw = 0.0, ddq = 0.0;
    vec3_dot(m, w, &C);
    vec3_dot(m, dq, &A);
    if (std::fabs(A) < 1e-4) return -1;
    vec3_dot(d1, w, &dw);
    vec3_dot(d1, dq, &ddq);
    const double s = dw - ddq * C / A;
    for (int c = 0; c < 3; ++c) point[c] = p0[c] + s * d1[c];
    return 0;
}

// ---- (u,v) of an edge's points ------------------------------------------------------------------------

int refresh_edge_uv_points(Gco_data *gco_data, Ogl_edge_record *edges, int index, Facet_point_set *points)
{
    Ogl_edge_record &e = edges[index];
    const int n = e.npoints;
    if (n < 1 || !e.uv) return -1;
    const double ends[8] = {e.uv[0],     e.uv[1],         e.uv[2 * (n - 1)], e.uv[2 * (n - 1) + 1],
                            e.uv[2 * n], e.uv[2 * n + 1], e.uv[4 * n - 2],   e.uv[4 * n - 1]};
    return eval_edge_uv_points(gco_data, &e, ends, points) == 0 ? 0 : -1;
}
