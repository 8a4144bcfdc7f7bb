// Facet points of a surface block and the single-facet case: every grid
// node inside or on the boundary, every boundary/grid crossing and every
// boundary point gets one facet point (appended to the work set and,
// identically, to the block's facetted surface), so that a crossing on a
// node and a boundary point snapped onto it share one point. A face whose
// first loop lies inside one grid triangle becomes a single facet without
// any tracing. The growth of the work set lives here too.
//
// A loop none of whose points lies inside a grid facet (every point on
// grid lines) has no facet to be single in: it is never taken as single.
#include "brep/facet.h"

#include "brep/face_geometry.h"

#include "gco/gco.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Neither array is checked for room here, so callers reserve first. One index k serves both lists:
// fsurf->npoints is set from the set's count, which keeps point ids identical in the two. Without
// fsurf, u and v are dropped.
int append_point(Facet_point_set *set, Ogl_fsurf *fsurf, const double *xyz, double u, double v)
{
    const int k = set->npoints;
    std::memcpy(set->points[k].xyz, xyz, 3 * sizeof(double));
    set->npoints = k + 1;
    if (!fsurf) return k;
    std::memcpy(fsurf->points + 3 * k, xyz, 3 * sizeof(double));
    fsurf->uv[2 * k] = u;
    fsurf->uv[2 * k + 1] = v;
    fsurf->npoints = k + 1;
    return k;
}

// The grid interval of x: the first k >= 1 with values[k] > x, minus 1;
// the last interval when x lies beyond the last value.
int grid_interval(const double *values, int count, double x)
{
    // Starting at values + 1 sends an x below the first value to interval 0. With values 0, 1, 2,
    // 3, x = 1 gives interval 1, the one to its right, and x = 3 is pulled back from 3 to 2.
    const double *p = std::upper_bound(values + 1, values + count, x);
    return std::min(static_cast<int>(p - values) - 1, count - 2);
}

}  // namespace

// ---- growth of the work set ---------------------------------------------------------------------------

int reserve_facet_points(Facet_point_set *set, Ogl_fsurf *fsurf, int m)
{
    // Room is judged by the set's counts alone, so fsurf's arrays must be at least as large as the
    // set's.
    if (m <= 0 || set->npoints + m <= set->points_allocated) return 0;
    if (!fsurf) return grow_facet_points(set, m);
    // Growing by the step alone is enough while m is below it. With 500 allocated and a step of
    // 100, m = 30 gives 600 and m = 250 gives 850.
    int capacity = std::max(set->npoints, set->points_allocated) + set->growth;
    if (m >= set->growth) capacity += m;
    auto *points = static_cast<Facet_point *>(gco_realloc(set->points, sizeof(Facet_point) * capacity));
    // Each new pointer is stored before the next array is tried, so a failure further on leaves
    // both structures holding their latest blocks. The capacities change only after all three
    // arrays have grown.
    if (points) set->points = points;
    auto *xyz = points ? static_cast<double *>(gco_realloc(fsurf->points, sizeof(double) * 3 * capacity)) : nullptr;
    if (xyz) fsurf->points = xyz;
    auto *uv = xyz ? static_cast<double *>(gco_realloc(fsurf->uv, sizeof(double) * 2 * capacity)) : nullptr;
    if (uv) fsurf->uv = uv;
    if (!uv) {
        print_progress_error("Memory allocation error - cannot allocate additional memory");
        print_progress_error(" for ogl facetted surface points creation\n");
        return -1;
    }
    set->points_allocated = fsurf->points_allocated = capacity;
    return 0;
}

int reserve_facets(Facet_point_set *set, int m)
{
    if (m <= 0 || set->nfacets + m <= set->facets_allocated) return 0;
    int extra = set->growth + (m >= set->growth ? m : 0);
    const int base = std::max(set->nfacets, set->facets_allocated);
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0) {
            // Ask for less each time, never below what is needed.
            if (extra <= m) break;
            // Halves the surplus over m. With a step of 1000 and m = 10, the attempts ask for
            // 1000, 505, 257, 133, 71 and 40 extra facets.
            extra = (extra + m) / 2;
        }
        auto *facets = static_cast<Facet_record *>(
            gco_realloc(set->facets, sizeof(Facet_record) * static_cast<size_t>(base + extra)));
        if (facets) {
            set->facets = facets;
            set->facets_allocated = base + extra;
            return 0;
        }
    }
    print_progress_error("Memory allocation error - cannot allocate additional memory");
    print_progress_error(" for facet creation\n");
    print_progress_error("Current allocation %d facets, require %d additional facets\n", set->facets_allocated, m);
    return -1;
}

void decode_grid_line_number(int line, int nvvals, int *i, int *j, int *type)
{
    *i = line / (3 * nvvals);
    *j = line / 3 - nvvals * *i;
    *type = line - 3 * (*j + nvvals * *i);
}

// ---- facet points ----------------------------------------------------------------------------------------

int add_grid_node_facet_points(const Ogl_surface_block *block, Grid_intersection *records, Facet_point_set *set,
                               Ogl_fsurf *fsurf, const double *node_values, Grid_node_state *states)
{
    const int nodes = block->nu * block->nv;
    // Reserving for all nodes is an upper bound, since those in state -2 get no point. It lets the
    // loop append without further checks.
    if (reserve_facet_points(set, fsurf, nodes) != 0) return -1;
    for (int k = 0; k < nodes; ++k) {
        Grid_node_state &s = states[k];
        if (s.state == -2) continue;
        const double *nv = node_values + 5 * static_cast<size_t>(k);
        s.catid = append_point(set, fsurf, nv + 2, nv[0], nv[1]);
        // A state >= 0 is the index of the crossing record on this node. Handing it the node's id
        // makes add_intersection_facet_points skip it, so this pass has to run first.
        if (s.state >= 0) records[s.state].catid = s.catid;
    }
    return 0;
}

int add_intersection_facet_points(const Ogl_surface_block *block, const double *node_values,
                                  Grid_intersection *records, int count, Facet_point_set *set, Ogl_fsurf *fsurf)
{
    if (reserve_facet_points(set, fsurf, count) != 0) return -1;
    const int nv = block->nv;
    const double *U = block->u_values, *V = block->v_values;
    for (int r = 0; r < count; ++r) {
        Grid_intersection &g = records[r];
        // A record with a negative line is not interpolated here, so it must already carry an id;
        // without one the whole pass fails.
        if (g.line < 0) {
            if (g.catid < 0) {
                print_progress_error("Error in generating intersection facet points\n");
                return -1;
            }
            continue;
        }
        if (g.catid >= 0) continue;
        int i = 0, j = 0, type = 0;
        decode_grid_line_number(g.line, nv, &i, &j, &type);
        const int i1 = type == 0 ? i : i + 1, j1 = type == 1 ? j : j + 1;
        // The far end of the line must also be a grid node, otherwise the reads of the grid values
        // and node_values below would leave their arrays.
        if (i < 0 || i1 >= block->nu || j < 0 || j1 >= nv) {
            print_progress_error("Error in generating intersection facet points\n");
            return -1;
        }
        // Fraction of the way from node a to node b, measured in v for type 0 and in u for the
        // others, diagonals included. Between U = 2 and 4, g.u = 2.5 gives h = 0.25. The point is
        // placed on the straight chord between the two node points.
        const double h = type == 0 ? (g.v - V[j]) / (V[j + 1] - V[j]) : (g.u - U[i]) / (U[i + 1] - U[i]);
        const double *a = node_values + 5 * static_cast<size_t>(i * nv + j);
        const double *b = node_values + 5 * static_cast<size_t>(i1 * nv + j1);
        double xyz[3];
        for (int c = 0; c < 3; ++c) xyz[c] = a[2 + c] + h * (b[2 + c] - a[2 + c]);
        g.catid = append_point(set, fsurf, xyz, a[0] + h * (b[0] - a[0]), a[1] + h * (b[1] - a[1]));
    }
    return 0;
}

// Fills codes[i] with the facet point id and codes[n + i] with the location: negative for a grid
// line, otherwise a facet number. Snapped points reuse their record's id, so the crossings must
// have theirs before this runs.
int add_boundary_facet_points(const Ogl_surface_block *block, const Grid_intersection *records, int nsnapped,
                              const double *snapped, int n, int quad, const Grid_cell *cells, int *codes,
                              Facet_point_set *set, Ogl_fsurf *fsurf)
{
    if (reserve_facet_points(set, fsurf, n) != 0) return -1;
    const int nu = block->nu, nv = block->nv;
    // Snapped records come in boundary point order.
    int r = 0;
    for (int i = 0; i < n; ++i) {
        while (r < nsnapped && records[r].point < i) ++r;
        if (r < nsnapped && records[r].point == i) {
            codes[i] = records[r].catid;
            codes[n + i] = -(std::abs(records[r].line) + 1);
            continue;
        }
        const double u = snapped[2 * i], v = snapped[2 * i + 1];
        const int h = grid_interval(block->u_values, nu, u), m = grid_interval(block->v_values, nv, v);
        // Cells are stored nv - 1 to a row, while the facet code below counts nodes, nv to a row.
        // With nv = 5, h = 2 and m = 3, the cell index is 11 but the node index is 13.
        const Grid_cell &c = cells[h * (nv - 1) + m];
        const double rr = (u - c.u0) / c.du, s = (v - c.v0) / c.dv;
        int t = 0;
        double xyz[3];
        for (int k = 0; k < 3; ++k) {
            if (quad) {
                xyz[k] = c.p00[k] + rr * c.p10_p00[k] + rr * s * c.p11_p10[k] + (1.0 - rr) * s * c.p01_p00[k];
            } else if (s > rr) {
                // Only points strictly above the cell's diagonal belong to the second triangle;
                // ties stay in the first. Quads leave t at 0, so their facet codes are even.
                t = 1;
                xyz[k] = c.p00[k] + rr * c.p11_p01[k] + s * c.p01_p00[k];
            } else {
                xyz[k] = c.p00[k] + rr * c.p10_p00[k] + s * c.p11_p10[k];
            }
        }
        codes[i] = append_point(set, fsurf, xyz, u, v);
        // For node index 13, the two triangles get codes 26 and 27.
        codes[n + i] = 2 * (h * nv + m) + t;
    }
    return 0;
}

// ---- the single-facet case ---------------------------------------------------------------------------------

void check_loop_on_facet_sides(const int *codes, int n, int first, int end, int facet, int quad, int nvvals, int *ok)
{
    // First line number of the facet's node, from which the sides follow. With nvvals = 5, facet
    // 26 has sides 40, 54 and 41, facet 27 has 39, 41 and 43, and a quad 26 has 39, 40, 54 and 43.
    // The unused fourth entry, -1, matches no line, as decoded lines are never negative.
    const int e = 3 * (facet / 2);
    int sides[4] = {e + 1, e + 3 * nvvals, e + 2, -1};
    if (quad) sides[0] = e, sides[1] = e + 1, sides[2] = e + 3 * nvvals, sides[3] = e + 4;
    else if (facet % 2 == 1) sides[0] = e, sides[1] = e + 2, sides[2] = e + 4;
    for (int k = first; k < end && *ok; ++k) {
        const int code = codes[n + k];
        if (code >= 0) continue;
        const int line = -code - 1;
        if (line != sides[0] && line != sides[1] && line != sides[2] && line != sides[3]) *ok = 0;
    }
}

// Leaves its verdict in codes[2 * n], so codes needs 2 * n + 1 entries: 0 for no single loop, 1
// when the first loop is single, 2 when a later one is. The search stops at the first hit. A loop
// is single when its inside points share one facet and its grid-line points lie on that facet's
// sides.
void find_single_facet_loop(int *codes, const int *loop_starts, int n, int quad, int nvvals)
{
    codes[2 * n] = 0;
    for (int first = 0, loop = 0; first < n; ++loop) {
        int end = first + 1;
        while (end < n && loop_starts[end] != -1) ++end;
        int facet = -1, on_lines = 0;
        bool single = true;
        for (int k = first; k < end && single; ++k) {
            const int code = codes[n + k];
            if (code < 0) ++on_lines;
            else if (facet < 0) facet = code;
            else if (code != facet) single = false;
        }
        // A loop with no point inside a facet has nothing to be single in.
        if (facet < 0) single = false;
        if (single && on_lines > 0) {
            int ok = 1;
            check_loop_on_facet_sides(codes, n, first, end, facet, quad, nvvals, &ok);
            single = ok != 0;
        }
        if (single) {
            codes[2 * n] = loop == 0 ? 1 : 2;
            return;
        }
        first = end;
    }
}

// Takes the facet of the first point that lies inside one, so it relies on the first loop having
// been found single. All loops go into the one facet.
int make_single_boundary_facet(const int *codes, const int *loop_starts, int n, const Ogl_surface_block *block,
                               const Grid_cell *cells, Facet_point_set *set)
{
    int facet = -1;
    for (int k = 0; k < n && facet < 0; ++k)
        if (codes[n + k] >= 0) facet = codes[n + k];
    if (facet < 0) return -1;
    // Turns the node-based facet number back into a cell index, which has a shorter row.
    const int nv = block->nv, node = facet / 2, i = node / nv, j = node % nv;
    const Grid_cell &c = cells[i * (nv - 1) + j];
    return store_boundary_facet(codes, loop_starts, n, facet % 2 ? c.n2 : c.n1, block->direction, set);
}

int store_boundary_facet(const int *ids, const int *loop_starts, int n, const double *normal, int direction,
                         Facet_point_set *set)
{
    if (reserve_facets(set, 1) != 0) return -1;
    int nloops = 0;
    for (int k = 0; k < n; ++k)
        if (k == 0 || loop_starts[k] == -1) ++nloops;
    // Layout is a point count followed by that many ids, loop after loop, hence n + nloops
    // entries. The facet record keeps this block.
    int *loops = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n + nloops)));
    if (!loops) return -1;
    const bool reversed = direction < 0;
    for (int first = 0, pos = 0; first < n;) {
        int end = first + 1;
        while (end < n && loop_starts[end] != -1) ++end;
        loops[pos++] = end - first;
        loops[pos++] = ids[first];
        // Reversal keeps each loop's first point and walks the rest backwards: ids a, b, c, d
        // become a, d, c, b. The normal is negated below to match.
        for (int k = first + 1; k < end; ++k) loops[pos++] = ids[reversed ? end - (k - first) : k];
        first = end;
    }
    // The facet is counted only after both allocations have succeeded, so a failure leaves nfacets
    // unchanged.
    Facet_record &f = set->facets[set->nfacets++];
    for (int k = 0; k < 3; ++k) f.normal[k] = reversed ? -normal[k] : normal[k];
    f.nloops = nloops;
    f.loops = loops;
    return 0;
}
