// Tracing of the grid facets of a surface block against its boundary: the
// part of every grid triangle (or cell) that lies inside the face becomes
// one or more facet polygons, possibly with holes.
//
// Each grid facet is walked along its perimeter. Where the walk runs inside
// the face its corners and the boundary crossings it passes become polygon
// vertices; where it leaves the face the polygon follows the boundary
// through the grid facet to the crossing where the boundary leaves it, and
// the stretch of perimeter cut off on the way is walked on its own (it may
// hold further polygons). A polygon is closed when the walk, along the
// perimeter or along the boundary, comes back to its first vertex.
//
// The crossings of a side are found through an index sorted by grid line,
// the next crossing along the boundary through a table made once per
// block; vertex lists come from one pool per block, one list per nesting
// depth, so a grid facet or a polygon costs no allocation beyond the
// stored facet itself.
#include "brep/facet.h"

#include "gco/gco.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Deeper nests of polygons within one grid facet than this are taken for a
// walk that does not end: each level costs stack, and a real boundary never
// needs so many.
constexpr int MAX_TRACE_DEPTH = 256;

double cross2(const double *a, const double *b) { return a[0] * b[1] - a[1] * b[0]; }
double dot2(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1]; }

bool unit2(const double *in, double *out)
{
    const double len = std::hypot(in[0], in[1]);
    if (!(len > 0.0)) {
        out[0] = out[1] = 0.0;
        return false;
    }
    out[0] = in[0] / len;
    out[1] = in[1] / len;
    return true;
}

int side_count(const Trace_state *state) { return state->sides[3] == 0 ? 3 : 4; }

// The sides of the current grid facet, and the corner at the start of each.
void load_sides(const Trace_state *state, const Grid_cell *cells, Facet_side *sides, int *starts)
{
    int corner = state->corner;
    for (int k = 0; k < side_count(state); ++k) {
        starts[k] = corner;
        facet_side(corner, state->sides[k], state->nvvals, cells, &sides[k]);
        corner = sides[k].end;
    }
}

// Node 0 is coded 0, the number of the first grid line too: a record on
// line 0 at its very start is the node.
bool is_node_record(const Grid_intersection &r) { return r.line < 0 || (r.line == 0 && r.line_param < 1e-5); }

// The node of a node record, or -1 for a crossing of a line piece.
int record_node(const Grid_intersection &r) { return is_node_record(r) ? -r.line / 3 : -1; }

bool out_of_steps(Trace_state *state)
{
    if (--state->budget >= 0) return false;
    print_progress_error("Tracing error - the walk of a grid facet does not end\n");
    return true;
}

// One vertex appended; false after the message when the list is full.
bool append_vertex(const Trace_state *state, int *vertices, int *count, int catid)
{
    if (*count >= state->room) {
        print_progress_error("Tracing error 206\n");
        return false;
    }
    vertices[(*count)++] = catid;
    return true;
}

// The vertex list of the next nesting depth, made the first time that
// depth is reached in the block; null after the message when the nest is
// too deep or storage runs out.
int *take_vertex_list(Trace_state *state)
{
    if (state->depth >= MAX_TRACE_DEPTH) {
        print_progress_error("Tracing error - the walk of a grid facet does not end\n");
        return nullptr;
    }
    if (state->depth >= state->nlists) {
        int **lists = static_cast<int **>(std::realloc(state->lists, sizeof(int *) * (state->nlists + 8)));
        if (!lists) return nullptr;
        state->lists = lists;
        for (int k = state->nlists; k < state->nlists + 8; ++k) lists[k] = nullptr;
        state->nlists += 8;
    }
    int *&list = state->lists[state->depth];
    if (!list) list = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(state->room)));
    if (!list) {
        print_progress_error("Memory allocation error - cannot allocate tracing memory\n");
        return nullptr;
    }
    ++state->depth;
    return list;
}

// Range of whole sides from position a to b: the first and last side and
// the fraction at which the walk ends on the last one. False for an empty
// range.
bool side_range(const Trace_state *state, double a, double b, double end_below, int *first, int *last,
                double *end_fraction)
{
    if (b - a < 1e-6) return false;
    *first = clamped_int(std::floor(a), INT_MIN, INT_MAX);
    *last = clamped_int(std::floor(b), INT_MIN, INT_MAX);
    const double fb = b - *last;
    if (fb < end_below) {
        --*last;
        *end_fraction = 1.0;
    } else {
        *end_fraction = fb;
    }
    *first = std::max(*first, 0);
    *last = std::min(*last, side_count(state) - 1);
    return *first <= *last;
}

// The sides of the current grid facet and the stretch of them a walk covers.
struct Walk_range {
    int first = 0, last = 0;
    double end_fraction = 1.0;     // where the walk ends on its last side
    Facet_side sides[4];
    int starts[4];                 // the running corner at the start of each side
    const int *index = nullptr;
};

// False for an empty range.
bool begin_walk(const Trace_state *state, const Grid_cell *cells, double a, double b, double end_below, Walk_range *w)
{
    if (!side_range(state, a, b, end_below, &w->first, &w->last, &w->end_fraction)) return false;
    load_sides(state, cells, w->sides, w->starts);
    w->index = state->sorted ? state->index : nullptr;
    return true;
}

// The walk inside the face from the start catid; the list is the caller's
// nesting level.
int trace_facet_walk(Trace_state *state, double a, double b, const int *loop_starts, const int *codes,
                     const Grid_intersection *records, const Grid_node_state *states, const Grid_cell *cells,
                     Facet_point_set *set, int *vertices)
{
    int count = 0;
    vertices[count++] = state->start_catid;
    const double full = side_count(state) == 3 ? 2.999995 : 3.999995;
    const bool close = a < 1e-6 && b > full;
    Walk_range w;
    if (!begin_walk(state, cells, a, b, 1e-6, &w)) return 0;
    const int first = w.first, last = w.last;
    const double end_fraction = w.end_fraction;
    const Facet_side *sides = w.sides;
    const int *starts = w.starts, *index = w.index;

    int side = first;
    double x = a - first;
    if (x < 0.0) x = 0.0;
    while (side <= last) {
        if (out_of_steps(state)) return -1;
        const Facet_side &sd = sides[side];
        double f = 0.0;
        const int r = next_side_intersection(sd.line, sd.direction, x, sd.end, records, state->nrecords, index, &f);
        if (side == last && close && r >= 0 && f > end_fraction - 1e-6)
            return store_traced_facet(state, vertices, count, cells, codes, loop_starts, set);
        if (r < 0) {
            // The corner at the side's end is inside the face.
            const int catid = states[sd.end / 3].catid;
            if (catid < 0) {
                print_progress_error("Tracing error 208\n");
                return -1;
            }
            if (side == last) {
                if (!close) {
                    print_progress_error("Tracing facet error 204\n");
                    return -1;
                }
                // The corner is the first vertex again.
                return store_traced_facet(state, vertices, count, cells, codes, loop_starts, set);
            }
            if (!append_vertex(state, vertices, &count, catid)) return -1;
            ++side;
            x = 0.0;
            continue;
        }
        const Grid_intersection &R = records[r];
        if (!append_vertex(state, vertices, &count, R.catid)) return -1;
        int kind = 0;
        if (!is_node_record(R)) {
            kind = line_inout_check(sd.travel, R.from_prev, R.to_next);
            if (kind == 2)
                for (int k = 0; k + 1 < count; ++k)
                    if (vertices[k] == R.catid) kind = 1;
            if (kind == 1) {
                x = f;
                continue;
            }
        } else {
            kind = side == last ? -1 : line_inout_check(sides[side + 1].travel, R.from_prev, R.to_next);
            if (kind == 1 || kind == 2) {
                ++side;
                x = 1e-6;
                continue;
            }
            kind = -1;
        }
        int at_side = side, corner = starts[side];
        double at = f;
        if (fsol_trace_inbnd(state, b, loop_starts, codes, records, states, cells, set, r, r, kind, vertices, &count,
                             &at_side, &at, &corner) != 0)
            return -1;
        if (at_side < 0) return 0;
        side = at_side;
        x = at;
    }
    print_progress_error("Tracing facet error 204\n");
    return -1;
}

}  // namespace

// ---- sides and crossings -----------------------------------------------------------------------------------

void facet_side(int corner, int code, int nvvals, const Grid_cell *cells, Facet_side *out)
{
    const int c = corner, row = 3 * nvvals;
    out->type = code < 0 ? -code : code;
    if (code == 0) {
        out->line = 0;
        out->direction = 1;
        out->end = c;
        return;
    }
    // The cell whose P00 the side's running corner is offset from.
    int base = c;
    switch (code) {
    case 1: out->line = c + 1, out->direction = 1, out->end = c + row, base = c; break;
    case 2: out->line = c + 2, out->direction = 1, out->end = c + row + 3, base = c; break;
    case 3: out->line = c, out->direction = 1, out->end = c + 3, base = c - row; break;
    case -1: out->line = c - row + 1, out->direction = -1, out->end = c - row, base = c - row - 3; break;
    case -2: out->line = c - row - 1, out->direction = -1, out->end = c - row - 3, base = c - row - 3; break;
    default: out->line = c - 3, out->direction = -1, out->end = c - 3, base = c - 3; break;
    }
    const int node = base / 3, i = node / nvvals, j = node - i * nvvals;
    const Grid_cell &cell = cells[i * (nvvals - 1) + j];
    double du = cell.du, dv = cell.dv;
    switch (code) {
    case 1: dv = 0.0; break;
    case 3: du = 0.0; break;
    case -1: du = -du, dv = 0.0; break;
    case -2: du = -du, dv = -dv; break;
    case -3: du = 0.0, dv = -dv; break;
    default: break;
    }
    out->travel[0] = du;
    out->travel[1] = dv;
}

int line_inout_check(const double *s, const double *f, const double *t)
{
    const double x = cross2(t, s), g = cross2(f, s), h = cross2(t, f);
    if (x > 1e-10) {
        if (std::fabs(g) < 1e-10) return dot2(f, s) > 0.0 ? 1 : -1;
        return g > 0.0 || h > 0.0 ? 1 : -1;
    }
    if (std::fabs(x) < 1e-10) return dot2(s, t) > 0.0 || g >= 1e-10 ? 1 : -1;
    return g > 1e-10 && h >= 0.0 ? 2 : -1;
}

void sort_grid_intersections(const Grid_intersection *records, int count, int *index)
{
    for (int k = 0; k < count; ++k) index[k] = k;
    std::stable_sort(index, index + count, [records](int a, int b) { return records[a].line < records[b].line; });
}

int next_side_intersection(int line, int direction, double fraction, int end_corner, const Grid_intersection *records,
                           int count, const int *index, double *found_fraction)
{
    const double x = direction > 0 ? fraction + 1e-6 : 1.0 - fraction - 1e-6;
    int best = -1;
    auto consider = [&](int r) {
        const double p = records[r].line_param;
        if (direction > 0) {
            if (p > x && p < 2.0 && (best < 0 || p < records[best].line_param)) best = r;
        } else if (p < x && p > -2.0 && (best < 0 || p > records[best].line_param)) {
            best = r;
        }
    };
    // The entries of one line (or of the two codes of one node) in the index.
    auto first_entry = [&](int value) {
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (records[index[mid]].line < value) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    if (index) {
        for (int k = first_entry(line); k < count && records[index[k]].line == line; ++k) consider(index[k]);
    } else {
        for (int r = 0; r < count; ++r)
            if (records[r].line == line) consider(r);
    }
    if (best >= 0) {
        *found_fraction = direction > 0 ? records[best].line_param : 1.0 - records[best].line_param;
        return best;
    }
    const int node_a = -end_corner, node_b = -end_corner - 1;
    auto at_node = [&](int r) {
        const Grid_intersection &R = records[r];
        return R.line == node_b || (R.line == node_a && (node_a != 0 || R.line_param < 1e-5));
    };
    if (index) {
        for (int k = first_entry(node_b); k < count && records[index[k]].line <= node_a; ++k)
            if (at_node(index[k]) && (best < 0 || index[k] < best)) best = index[k];
    } else {
        for (int r = 0; r < count && best < 0; ++r)
            if (at_node(r)) best = r;
    }
    *found_fraction = 1.0;
    return best;
}

// ---- the boundary between crossings ------------------------------------------------------------------------

namespace {

// The first and last point of the loop that holds boundary point k.
void loop_bounds(const int *loop_starts, int n, int k, int *first, int *last)
{
    int f = k;
    while (f > 0 && loop_starts[f] != -1) --f;
    int l = k;
    while (l + 1 < n && loop_starts[l + 1] != -1) ++l;
    *first = f;
    *last = l;
}

bool boundary_before(const Grid_intersection &a, int ia, const Grid_intersection &b, int ib)
{
    if (a.point != b.point) return a.point < b.point;
    if (a.seg_param != b.seg_param) return a.seg_param < b.seg_param;
    return ia < ib;
}

}  // namespace

int next_boundary_intersection(const Grid_intersection *records, int count, int record, const int *loop_starts,
                               int n, const int *next_along)
{
    if (next_along) return next_along[record];
    const Grid_intersection &E = records[record];
    int first = 0, last = 0;
    loop_bounds(loop_starts, n, std::clamp(E.point, 0, n - 1), &first, &last);
    int after = -1, lowest = -1;
    for (int r = 0; r < count; ++r) {
        const Grid_intersection &X = records[r];
        if (X.point < first || X.point > last) continue;
        if (lowest < 0 || boundary_before(X, r, records[lowest], lowest)) lowest = r;
        const bool beyond = X.point > E.point || (X.point == E.point && X.seg_param > E.seg_param + 1e-6);
        if (beyond && (after < 0 || boundary_before(X, r, records[after], after))) after = r;
    }
    if (after >= 0) return after;
    return lowest >= 0 ? lowest : record;
}

void link_boundary_intersections(const Grid_intersection *records, int count, const int *loop_starts, int n,
                                 int *order, int *next_along)
{
    for (int r = 0; r < count; ++r) order[r] = r;
    std::sort(order, order + count,
              [records](int a, int b) { return boundary_before(records[a], a, records[b], b); });
    // Records of one loop are neighbours in the order; within a loop the
    // first record beyond each one is found by one forward sweep.
    for (int a = 0; a < count;) {
        int first = 0, last = 0;
        loop_bounds(loop_starts, n, std::clamp(records[order[a]].point, 0, n - 1), &first, &last);
        int b = a;
        while (b < count && records[order[b]].point <= last) ++b;
        int q = a;
        for (int k = a; k < b; ++k) {
            const Grid_intersection &E = records[order[k]];
            if (q <= k) q = k + 1;
            while (q < b) {
                const Grid_intersection &X = records[order[q]];
                if (X.point > E.point || X.seg_param > E.seg_param + 1e-6) break;
                ++q;
            }
            next_along[order[k]] = q < b ? order[q] : order[a];
        }
        a = b;
    }
}

void append_boundary_catids(int from, int to, const Trace_state *state, const int *loop_starts, const int *codes,
                            const Grid_intersection *records, int *vertices, int *count)
{
    auto push = [&](int catid) {
        if (*count < state->room) vertices[*count] = catid;
        ++*count;
    };
    const Grid_intersection &E = records[from], &X = records[to];
    const int i = E.point, k = X.point;
    // A later crossing of the same boundary segment; one behind the entry
    // on its own segment is reached only round the whole loop.
    if (from != to && i == k && X.seg_param > E.seg_param) {
        push(X.catid);
        return;
    }
    if (from != to && i < k) {
        for (int p = i + 1; p <= k; ++p) push(codes[p]);
    } else {
        int first = 0, last = 0;
        if (state->loop_first) {
            first = state->loop_first[i];
            last = state->loop_last[i];
        } else {
            loop_bounds(loop_starts, state->n, i, &first, &last);
        }
        for (int p = i + 1; p <= last; ++p) push(codes[p]);
        for (int p = first; p <= k; ++p) push(codes[p]);
    }
    if (X.seg_param > 1e-6) push(X.catid);
}

// ---- storage of traced facets --------------------------------------------------------------------------

void project_to_cell_frame(const Facet_point_set *set, const int *vertices, int count, const double *p00,
                           const double *u_edge, const double *v_edge, double *out)
{
    for (int k = 0; k < count; ++k) {
        const double *p = set->points[vertices[k]].xyz;
        const double d[3] = {p[0] - p00[0], p[1] - p00[1], p[2] - p00[2]};
        out[2 * k] = d[0] * u_edge[0] + d[1] * u_edge[1] + d[2] * u_edge[2];
        out[2 * k + 1] = d[0] * v_edge[0] + d[1] * v_edge[1] + d[2] * v_edge[2];
    }
}

int point_in_cell_polygon(const double *polygon, int count, const Facet_point_set *set, const double *p00,
                          const double *u_edge, const double *v_edge, int catid)
{
    double q[2];
    project_to_cell_frame(set, &catid, 1, p00, u_edge, v_edge, q);
    // Vertices level with the point would count twice or not at all: the
    // edges are taken between the vertices clear of its line.
    int below = 0, above = 0, prev = -1, first = -1;
    auto edge = [&](int a, int b) {
        const double ya = polygon[2 * a + 1] - q[1], yb = polygon[2 * b + 1] - q[1];
        if (!((ya < 0.0 && yb > 0.0) || (ya > 0.0 && yb < 0.0))) return;
        const double xa = polygon[2 * a], xb = polygon[2 * b];
        const double xc = xa + (xb - xa) * (-ya) / (yb - ya);
        if (xc < q[0]) ++below;
        else ++above;
    };
    for (int k = 0; k < count; ++k) {
        if (std::fabs(polygon[2 * k + 1] - q[1]) < 1e-4) continue;
        if (prev >= 0) edge(prev, k);
        else first = k;
        prev = k;
    }
    if (first >= 0 && prev != first) edge(prev, first);
    return below % 2 == 1 && above % 2 == 1 ? 1 : 0;
}

int store_traced_facet(const Trace_state *state, const int *vertices, int count, const Grid_cell *cells,
                       const int *codes, const int *loop_starts, Facet_point_set *set)
{
    (void)loop_starts;
    // A list filled to its last slot is reported; the walk wrote every
    // entry of it, so the polygon is stored all the same.
    if (count > state->nrecords + state->n + 3)
        print_progress_error("#################### Error n catids used %d, malloced %d\n", count + 1,
                             state->nrecords + state->n + 4);
    const int node = state->corner / 3, nv = state->nvvals, i = node / nv, j = node - i * nv;
    const Grid_cell &cell = cells[i * (nv - 1) + j];
    const bool upper = state->sides[1] < 0;
    const double *normal = upper ? cell.n2 : cell.n1;
    const int n = state->n;
    // The hole buffers hold a full list and no more.
    if (codes[2 * n] == 2 && state->hole_facet && state->loops && state->frame && count <= state->room) {
        const int facet = 2 * node + (upper ? 1 : 0);
        int *loops = state->loops;
        int length = 1 + count, nloops = 1;
        bool projected = false;
        for (int p = 0; p < n; ++p) {
            if (state->hole_facet[p] != facet) continue;
            if (!projected) {
                project_to_cell_frame(set, vertices, count, cell.p00, cell.p10_p00, cell.p11_p10, state->frame);
                projected = true;
            }
            if (!point_in_cell_polygon(state->frame, count, set, cell.p00, cell.p10_p00, cell.p11_p10, codes[p]))
                continue;
            const int m = state->loop_last[p] - p + 1;
            loops[length++] = m;
            for (int k = p; k < p + m; ++k) loops[length++] = codes[k];
            ++nloops;
        }
        if (nloops > 1) {
            loops[0] = count;
            std::memcpy(loops + 1, vertices, sizeof(int) * static_cast<size_t>(count));
            return store_facet_loops(nloops, loops, length, normal, state->orientation, set);
        }
    }
    return store_facet_loop(vertices, count, normal, state->orientation, set);
}

int store_facet_loop(const int *vertices, int count, const double *normal, int orientation, Facet_point_set *set)
{
    if (count < 3) return 0;
    return store_facet_loops(-1, vertices, count, normal, orientation, set);
}

int store_facet_loops(int nloops, const int *loops, int length, const double *normal, int orientation,
                      Facet_point_set *set)
{
    // nloops -1: one loop of length bare vertices (store_facet_loop).
    const bool bare = nloops < 0;
    if (bare) nloops = 1, ++length;
    if (set->nfacets >= set->facets_allocated && reserve_facets(set, set->growth > 0 ? set->growth : 1) != 0)
        return 0;   // the facet is lost, the trace goes on
    int *copy = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(std::max(length, 1))));
    if (!copy) return -1;
    for (int pos = 0, l = 0; l < nloops && pos < length; ++l) {
        const int m = bare ? length - 1 : loops[pos];
        const int *from = bare ? loops : loops + pos + 1;
        copy[pos] = m;
        for (int k = 0; k < m; ++k) copy[pos + 1 + k] = from[orientation > 0 ? k : m - 1 - k];
        pos += m + 1;
    }
    Facet_record &f = set->facets[set->nfacets++];
    for (int k = 0; k < 3; ++k) f.normal[k] = orientation > 0 ? normal[k] : -normal[k];
    f.nloops = nloops;
    f.loops = copy;
    return 0;
}

// ---- duplicates --------------------------------------------------------------------------------------------

void resolve_duplicate_intersections(Grid_intersection *records, int *nsnapped, int *nrecords,
                                     const Grid_cell *cells, int nvvals, Grid_node_state *states)
{
    auto remove = [&](int r, int survivor, int nstates) {
        std::memmove(records + r, records + r + 1, sizeof(Grid_intersection) * static_cast<size_t>(*nrecords - r - 1));
        --*nrecords;
        --*nsnapped;
        for (int k = 0; states && k < nstates; ++k) {
            int &s = states[k].state;
            if (s == r) s = survivor;
            else if (s > r) --s;
        }
    };
    int nstates = 0;
    if (states && nvvals > 0) {
        // Node states refer to records only up to the highest node coded in them.
        int top = -1;
        for (int r = 0; r < *nrecords; ++r)
            if (records[r].line < 0) top = std::max(top, -records[r].line / 3);
        nstates = top + 1;
    }
    for (int a = 0; a < *nsnapped;) {
        int b = -1, matches = 0;
        for (int k = a + 1; k < *nsnapped; ++k)
            if (records[k].line == records[a].line &&
                std::fabs(records[k].line_param - records[a].line_param) <= 1.1e-6) {
                b = k;
                ++matches;
            }
        if (matches != 1) {
            ++a;
            continue;
        }
        Grid_intersection &A = records[a], &B = records[b];
        // Direction of the line piece.
        double d[2] = {0.0, 1.0};
        const int line = A.line < 0 ? -A.line : A.line, type = line % 3;
        if (type == 1) {
            d[0] = 1.0, d[1] = 0.0;
        } else if (type == 2) {
            const int node = line / 3, i = node / nvvals, j = node - i * nvvals;
            const Grid_cell &c = cells[i * (nvvals - 1) + j];
            const double diag[2] = {c.du, c.dv};
            unit2(diag, d);
        }
        double tA[2], fA[2], tB[2], fB[2];
        unit2(A.to_next, tA);
        unit2(A.from_prev, fA);
        unit2(B.to_next, tB);
        unit2(B.from_prev, fB);
        const double LA = cross2(d, tA), MA = cross2(d, fA), cA = dot2(d, tA), gA = dot2(d, fA);
        const double FB = cross2(d, tB), JB = cross2(d, fB), nB = dot2(d, tB), pB = dot2(d, fB);
        enum { NONE, KEEP_B, KEEP_A, DELETE_A, DELETE_B } outcome = NONE;
        auto keep = [&](bool b_first) { outcome = b_first ? KEEP_B : KEEP_A; };
        if (MA * LA > 0.0) {
            if (FB != 0.0) keep(LA == 0.0 || FB * LA < 0.0 ? nB < -gA : nB < cA);
            else if (JB > 0.0) keep(LA < 0.0 ? cA > -pB : pB > gA);
            else if (JB < 0.0) keep(LA > 0.0 ? cA > -pB : pB > gA);
        } else if (JB * FB > 0.0) {
            if (LA > 0.0) keep(FB > 0.0 ? nB > cA : cA > -pB);
            else if (LA < 0.0) keep(FB < 0.0 ? nB < cA : cA > -pB);
            else if (MA < 0.0) keep(FB > 0.0 ? nB < -gA : pB > gA);
            else if (MA > 0.0) keep(FB < 0.0 ? nB < -gA : pB > gA);
        } else if (FB * LA < 0.0) {
            outcome = KEEP_B;
        } else if (nB < cA) {
            outcome = nB < -gA ? KEEP_B : DELETE_B;
        } else if (cA < -pB) {
            outcome = KEEP_A;
        } else {
            outcome = DELETE_A;
        }
        if (outcome == KEEP_A || outcome == KEEP_B) {
            Grid_intersection &X = outcome == KEEP_A ? A : B, &Y = outcome == KEEP_A ? B : A;
            if (X.line_param > 2.5e-6) X.line_param -= 1.5e-6;
            else Y.line_param += 1.5e-6;
            X.catid = Y.catid;
        } else if (outcome == DELETE_A) {
            remove(a, b - 1, nstates);
            continue;   // the next record moved into slot a
        } else if (outcome == DELETE_B) {
            remove(b, a, nstates);
        }
        ++a;
    }
}

// ---- the walks -----------------------------------------------------------------------------------------------

int start_facet_trace(Trace_state *state, const int *loop_starts, const int *codes, const Grid_intersection *records,
                      const Grid_node_state *states, const Grid_cell *cells, Facet_point_set *set)
{
    const double end = side_count(state) == 3 ? 2.999999 : 3.999999;
    const Grid_node_state &node = states[state->corner / 3];
    if (node.state == -2) return fsol_trace_out(0.0, end, state, loop_starts, codes, records, states, cells, set);
    if (node.state == -1) {
        state->start_catid = node.catid;
        return fsol_trace_facet(state, 0.0, end, loop_starts, codes, records, states, cells, set);
    }
    if (node.state < 0 || node.state >= state->nrecords) return -1;
    const Grid_intersection &R = records[node.state];
    Facet_side first;
    facet_side(state->corner, state->sides[0], state->nvvals, cells, &first);
    if (line_inout_check(first.travel, R.from_prev, R.to_next) == -1)
        return fsol_trace_out(1e-6, end, state, loop_starts, codes, records, states, cells, set);
    state->start_catid = R.catid;
    return fsol_trace_facet(state, 0.0, end, loop_starts, codes, records, states, cells, set);
}

int fsol_trace_out(double from, double to, Trace_state *state, const int *loop_starts, const int *codes,
                   const Grid_intersection *records, const Grid_node_state *states, const Grid_cell *cells,
                   Facet_point_set *set)
{
    Walk_range w;
    if (!begin_walk(state, cells, from, to, 1e-7, &w)) return 0;
    const int first = w.first, last = w.last;
    const Facet_side *sides = w.sides;
    for (int side = first; side <= last; ++side) {
        double x = side == first ? std::max(from - first, 0.0) : 0.0;
        for (;;) {
            if (out_of_steps(state)) return -1;
            const Facet_side &sd = sides[side];
            double f = 0.0;
            const int r =
                next_side_intersection(sd.line, sd.direction, x, sd.end, records, state->nrecords, w.index, &f);
            if (r < 0) break;
            if (side == last && f >= w.end_fraction - 1e-6) return 0;
            const Grid_intersection &R = records[r];
            if (!is_node_record(R)) {
                const int kind = line_inout_check(sd.travel, R.from_prev, R.to_next);
                if (kind == 1 || kind == 2) {
                    state->start_catid = R.catid;
                    return fsol_trace_facet(state, side + f, to, loop_starts, codes, records, states, cells, set);
                }
                x = f;
                continue;
            }
            if (side + 1 < side_count(state)) {
                const int kind = line_inout_check(sides[side + 1].travel, R.from_prev, R.to_next);
                if (kind == 1 || kind == 2) {
                    state->start_catid = R.catid;
                    return fsol_trace_facet(state, side + 1.0, to, loop_starts, codes, records, states, cells, set);
                }
            }
            break;
        }
    }
    return 0;
}

int fsol_trace_facet(Trace_state *state, double from, double to, const int *loop_starts, const int *codes,
                     const Grid_intersection *records, const Grid_node_state *states, const Grid_cell *cells,
                     Facet_point_set *set)
{
    int *vertices = take_vertex_list(state);
    if (!vertices) return -1;
    const int result = trace_facet_walk(state, from, to, loop_starts, codes, records, states, cells, set, vertices);
    --state->depth;
    return result;
}

int fsol_trace_inbnd(Trace_state *state, double to, const int *loop_starts, const int *codes,
                     const Grid_intersection *records, const Grid_node_state *states, const Grid_cell *cells,
                     Facet_point_set *set, int entry, int start, int kind, int *vertices, int *count, int *side,
                     double *fraction, int *corner)
{
    Facet_side sides[4];
    int starts[4];
    load_sides(state, cells, sides, starts);
    const int nsides = side_count(state);
    // The walk of a stretch of perimeter: inside from the start record for
    // an entry inside the face, else outside.
    auto walk = [&](double a, double b) {
        if (kind < 0) return fsol_trace_out(a, b, state, loop_starts, codes, records, states, cells, set);
        const int saved = state->start_catid;
        state->start_catid = records[start].catid;
        const int status = fsol_trace_facet(state, a, b, loop_starts, codes, records, states, cells, set);
        state->start_catid = saved;
        return status;
    };
    int E = entry;
    for (;;) {
        if (out_of_steps(state)) return -1;
        const int X = next_boundary_intersection(records, state->nrecords, E, loop_starts, state->n,
                                                 state->next_along);
        append_boundary_catids(E, X, state, loop_starts, codes, records, vertices, count);
        if (*count >= state->room) {
            print_progress_error("Tracing error 207\n");
            return -1;
        }
        const Grid_intersection &R = records[X];
        if (R.catid == vertices[0]) {
            // The boundary came back to the polygon's first vertex.
            --*count;
            if (store_traced_facet(state, vertices, *count, cells, codes, loop_starts, set) != 0) return -1;
            const int status = walk(*side + *fraction, to);
            *side = -1;
            return status;
        }
        // The side on which the boundary reaches the perimeter again.
        int xs = -1;
        double xf = 0.0;
        const int node = record_node(R);
        for (int k = 0; k < nsides && xs < 0; ++k) {
            if (node < 0 && R.line == sides[k].line) {
                xs = k;
                xf = sides[k].direction > 0 ? R.line_param : 1.0 - R.line_param;
            } else if (node >= 0 && node == starts[k] / 3) {
                xs = k;
                xf = 0.0;
            } else if (node >= 0 && node == sides[k].end / 3) {
                xs = k;
                xf = 1.0;
            }
        }
        if (xs < 0) {
            print_progress_error("Tracing error 203\n");
            return -1;
        }
        const bool snapped = X < state->nsnapped;
        if (snapped) {
            const int touch = line_inout_check(sides[xs].travel, R.from_prev, R.to_next);
            if (touch == -1 || touch == 2) {
                // The boundary only touches the side and turns back in.
                E = X;
                continue;
            }
        }
        if (!snapped && xs < *side) {
            print_progress_error("Tracing error 205\n");
            return -1;
        }
        if (walk(*side + *fraction, xs + xf) != 0) return -1;
        if (xf >= 0.999999) {
            ++xs;
            xf = 0.0;
        }
        *side = xs;
        *fraction = xf;
        *corner = xs < nsides ? starts[xs] : sides[nsides - 1].end;
        return 0;
    }
}

// ---- the grid facets ----------------------------------------------------------------------------------------

int trace_grid_facets(const Ogl_surface_block *block, int n, const int *loop_starts, int *codes, int quad,
                      Grid_intersection *records, int *nrecords, int *nsnapped, Grid_node_state *states,
                      const Grid_cell *cells, Facet_point_set *set, Grid_crossing_rules rules)
{
    const int nu = block->nu, nv = block->nv;
    if (nu < 2 || nv < 2 || n < 1) return 0;
    if (rules == Grid_crossing_rules::viewer) resolve_duplicate_intersections(records, nsnapped, nrecords, cells, nv, states);
    const int count = *nrecords;

    // The work of the block, sized once.
    Trace_state state{};
    state.orientation = block->direction < 0 ? -1 : 1;
    state.nuvals = nu;
    state.nvvals = nv;
    state.nrecords = count;
    state.nsnapped = *nsnapped;
    state.n = n;
    state.room = n + count + 4;
    std::vector<int> index(static_cast<size_t>(count) + 1), order(static_cast<size_t>(count) + 1),
        next_along(static_cast<size_t>(count) + 1), loop_first(n), loop_last(n), hole_facet(n, -1),
        loops(static_cast<size_t>(state.room) + 1 + 2 * static_cast<size_t>(n));
    std::vector<double> frame(2 * static_cast<size_t>(state.room));
    sort_grid_intersections(records, count, index.data());
    state.index = index.data();
    state.sorted = 1;
    link_boundary_intersections(records, count, loop_starts, n, order.data(), next_along.data());
    state.next_along = next_along.data();
    for (int k = 0; k < n;) {
        int last = k;
        while (last + 1 < n && loop_starts[last + 1] != -1) ++last;
        for (int p = k; p <= last; ++p) loop_first[p] = k, loop_last[p] = last;
        // A later loop lying wholly inside one grid facet may be a hole of
        // the polygon that holds it.
        if (k > 0) {
            const int f = codes[n + k];
            bool one = f >= 0;
            for (int p = k; p <= last && one; ++p) one = codes[n + p] == f;
            if (one) hole_facet[k] = f;
        }
        k = last + 1;
    }
    state.loop_first = loop_first.data();
    state.loop_last = loop_last.data();
    state.hole_facet = hole_facet.data();
    state.loops = loops.data();
    state.frame = frame.data();

    bool failed = false;
    int result = reserve_facets(set, (quad ? 1 : 2) * (nu - 1) * (nv - 1)) == 0 ? 0 : -1;
    const long budget = 16L * (count + n) + 256;
    for (int i = 0; result == 0 && i + 1 < nu; ++i)
        for (int j = 0; j + 1 < nv; ++j) {
            state.corner = (i * nv + j) * 3;
            static const int lower[4] = {1, 3, -2, 0}, upper[4] = {2, -1, -3, 0}, cell[4] = {1, 3, -1, -3};
            for (int t = 0; t < (quad ? 1 : 2); ++t) {
                std::memcpy(state.sides, quad ? cell : t == 0 ? lower : upper, sizeof(state.sides));
                state.budget = budget;
                state.depth = 0;
                if (start_facet_trace(&state, loop_starts, codes, records, states, cells, set) != 0) failed = true;
            }
        }
    for (int k = 0; k < state.nlists; ++k) std::free(state.lists[k]);
    std::free(state.lists);
    return result == 0 && !failed ? 0 : -1;
}
