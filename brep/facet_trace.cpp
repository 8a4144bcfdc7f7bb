// Tracing of the grid facets of a surface block against its boundary: the
// part of every grid triangle (or cell) that lies inside the face becomes
// one or more facet polygons, possibly with holes.
//
// The boundary is cut at its grid crossings into chains; each chain runs
// inside one grid facet from the crossing where it enters to the crossing
// where it leaves (or along one of its sides, with the face on its left).
// A grid facet's polygons are then its chains joined by the stretches of
// its perimeter, walked anticlockwise, that lie inside the face: from the
// end of one chain to the nearest chain start further along the
// perimeter, taking the grid corners passed. A facet without chains is
// wholly inside or wholly outside. Loops that cross no grid line lie inside
// one grid facet and become holes of the polygon that holds them.
//
// Everything is sized once per block; a grid facet or a polygon costs no
// allocation beyond the stored facet itself.
#include "brep/facet.h"

#include "gco/gco.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Chain {
    int from, to;      // records at its ends
    int facet;         // grid facet it runs in, -1 for a chain of no length
    int next;          // the chain that follows it along the boundary
};

struct Tracer {
    const Ogl_surface_block *block;
    const double *P;           // snapped boundary points
    int n;
    const int *loop_starts;
    const int *codes;
    int quad;
    const Grid_intersection *records;
    int nrecords;
    const Grid_node_state *states;
    const Grid_cell *cells;
    Facet_point_set *set;
    int orientation;
    std::vector<int> order, loop_of, loop_first, loop_end;
    std::vector<Chain> chains;
    std::vector<int> facet_first, facet_chains;   // chains bucketed by grid facet
    std::vector<int> free_loops, free_first;      // loops without crossings, by grid facet
    std::vector<char> visited;
    std::vector<int> vertices, loops;
    std::vector<double> vertex_uv;
    int room = 0;
};

int next_point(const Tracer &t, int k)
{
    return k + 1 < t.loop_end[t.loop_of[k]] ? k + 1 : t.loop_first[t.loop_of[k]];
}

// The grid facet that holds (u, v).
int facet_at(const Tracer &t, double u, double v)
{
    const Ogl_surface_block *b = t.block;
    const double *U = b->u_values, *V = b->v_values;
    const int h = std::clamp(static_cast<int>(std::upper_bound(U + 1, U + b->nu, u) - U) - 1, 0, b->nu - 2);
    const int m = std::clamp(static_cast<int>(std::upper_bound(V + 1, V + b->nv, v) - V) - 1, 0, b->nv - 2);
    const int cell = h * b->nv + m;
    if (t.quad) return 2 * cell;
    const double r = (u - U[h]) / (U[h + 1] - U[h]), s = (v - V[m]) / (V[m + 1] - V[m]);
    return 2 * cell + (s > r ? 1 : 0);
}

const Grid_cell &cell_of(const Tracer &t, int facet)
{
    const int node = facet / 2, i = node / t.block->nv, j = node % t.block->nv;
    return t.cells[i * (t.block->nv - 1) + j];
}

int perimeter(const Tracer &t) { return t.quad ? 4 : 3; }

// Position of (u, v) on the perimeter of a grid facet: side k covers [k, k + 1).
double perimeter_position(const Tracer &t, int facet, double u, double v)
{
    const Grid_cell &c = cell_of(t, facet);
    const double r = (u - c.u0) / c.du, s = (v - c.v0) / c.dv;
    double best = 0.0, pos = 0.0;
    auto side = [&](double distance, double p) {
        if (distance < best) best = distance, pos = p;
    };
    best = 1e300;
    if (t.quad) {
        side(std::fabs(s), r);
        side(std::fabs(1.0 - r), 1.0 + s);
        side(std::fabs(1.0 - s), 2.0 + (1.0 - r));
        side(std::fabs(r), 3.0 + (1.0 - s));
    } else if (facet % 2 == 0) {
        side(std::fabs(s), r);
        side(std::fabs(1.0 - r), 1.0 + s);
        side(std::fabs(r - s), 2.0 + (1.0 - r));
    } else {
        side(std::fabs(s - r), r);
        side(std::fabs(1.0 - s), 1.0 + (1.0 - r));
        side(std::fabs(r), 2.0 + (1.0 - s));
    }
    const double P = perimeter(t);
    pos = std::clamp(pos, 0.0, P);
    return pos >= P - 1e-12 ? 0.0 : pos;
}

// Node number of corner k of a grid facet, walking anticlockwise from P00.
int corner_node(const Tracer &t, int facet, int k)
{
    const int node = facet / 2, nv = t.block->nv;
    const int p00 = node, p10 = node + nv, p11 = node + nv + 1, p01 = node + 1;
    if (t.quad) {
        const int c[4] = {p00, p10, p11, p01};
        return c[k];
    }
    if (facet % 2 == 0) {
        const int c[3] = {p00, p10, p11};
        return c[k];
    }
    const int c[3] = {p00, p11, p01};
    return c[k];
}

// Appends one vertex; false (after the message) when the list is full.
bool push_vertex(Tracer &t, int &count, int catid, double u, double v)
{
    if (count > 0 && t.vertices[count - 1] == catid) return true;
    if (count >= t.room) {
        print_progress_error("#################### Error n catids used %d, malloced %d\n", count + 1, t.room);
        return false;
    }
    t.vertices[count] = catid;
    t.vertex_uv[2 * count] = u;
    t.vertex_uv[2 * count + 1] = v;
    ++count;
    return true;
}

// Appends grid corner k of the facet; false after "Tracing error 208" for
// a corner outside the face (no facet point) or a full list.
bool push_corner(Tracer &t, int &count, int facet, int k)
{
    const int node = corner_node(t, facet, k);
    const int catid = t.states[node].catid;
    if (catid < 0) {
        print_progress_error("Tracing error 208\n");
        return false;
    }
    return push_vertex(t, count, catid, t.block->u_values[node / t.block->nv], t.block->v_values[node % t.block->nv]);
}

// The boundary points strictly between a chain's two records, in order.
template <typename Fn> void for_chain_points(const Tracer &t, const Chain &c, Fn fn)
{
    const Grid_intersection &a = t.records[c.from], &b = t.records[c.to];
    const int i = a.point, j = b.point;
    const bool whole_loop = c.from == c.to;
    if (!whole_loop && i == j && b.seg_param > a.seg_param) return;
    const int length = t.loop_end[t.loop_of[i]] - t.loop_first[t.loop_of[i]];
    int q = next_point(t, i);
    for (int guard = 0; guard <= length; ++guard) {
        if (q == j) {
            if (b.seg_param > 1e-6) fn(q);
            return;
        }
        fn(q);
        q = next_point(t, q);
    }
}

bool point_in_uv_polygon(const double *uv, int count, double u, double v)
{
    bool inside = false;
    for (int a = 0, b = count - 1; a < count; b = a++) {
        const double ua = uv[2 * a], va = uv[2 * a + 1], ub = uv[2 * b], vb = uv[2 * b + 1];
        if ((va > v) != (vb > v) && u < ua + (v - va) * (ub - ua) / (vb - va)) inside = !inside;
    }
    return inside;
}

// Twice the signed area of boundary loop l (positive anticlockwise).
double loop_area(const Tracer &t, int l)
{
    double s = 0.0;
    for (int k = t.loop_first[l]; k < t.loop_end[l]; ++k) {
        const int q = next_point(t, k);
        s += t.P[2 * k] * t.P[2 * q + 1] - t.P[2 * q] * t.P[2 * k + 1];
    }
    return s;
}

// Whether (u, v) lies inside the face, by the crossings of a ray with every loop.
bool inside_face(const Tracer &t, double u, double v)
{
    bool inside = false;
    for (int k = 0; k < t.n; ++k) {
        const int q = next_point(t, k);
        const double ua = t.P[2 * k], va = t.P[2 * k + 1], ub = t.P[2 * q], vb = t.P[2 * q + 1];
        if ((va > v) != (vb > v) && u < ua + (v - va) * (ub - ua) / (vb - va)) inside = !inside;
    }
    return inside;
}

// Stores the polygon in the vertex list (count vertices) as a facet of grid
// facet, with the loops without crossings of that facet that it holds.
int store_polygon(Tracer &t, int facet, int count)
{
    if (count < 3) return 0;
    int length = 1 + count;
    int nloops = 1;
    t.loops[0] = count;
    std::memcpy(&t.loops[1], t.vertices.data(), sizeof(int) * static_cast<size_t>(count));
    for (int f = t.free_first[facet]; f < t.free_first[facet + 1]; ++f) {
        const int l = t.free_loops[f];
        const int first = t.loop_first[l], m = t.loop_end[l] - first;
        if (loop_area(t, l) > 0.0 || !point_in_uv_polygon(t.vertex_uv.data(), count, t.P[2 * first], t.P[2 * first + 1]))
            continue;
        if (length + 1 + m > static_cast<int>(t.loops.size())) break;
        t.loops[length++] = m;
        for (int k = first; k < first + m; ++k) t.loops[length++] = t.codes[k];
        ++nloops;
    }
    const Grid_cell &c = cell_of(t, facet);
    const double *normal = facet % 2 && !t.quad ? c.n2 : c.n1;
    if (nloops == 1) return store_facet_loop(t.loops.data() + 1, count, normal, t.orientation, t.set);
    return store_facet_loops(nloops, t.loops.data(), length, normal, t.orientation, t.set);
}

// The polygons of one grid facet. 0, or -1 when its trace failed.
int trace_one_facet(Tracer &t, int facet)
{
    const int P = perimeter(t);
    const int first = t.facet_first[facet], end = t.facet_first[facet + 1];
    if (first == end) {
        int inside = 0, outside = 0;
        for (int k = 0; k < P; ++k) {
            const int s = t.states[corner_node(t, facet, k)].state;
            inside += s == -1;
            outside += s == -2;
        }
        if (inside == 0 && outside == 0) {
            // Every corner on the boundary: ask the face about the centre.
            double u = 0.0, v = 0.0;
            for (int k = 0; k < P; ++k) {
                const int node = corner_node(t, facet, k);
                u += t.block->u_values[node / t.block->nv] / P;
                v += t.block->v_values[node % t.block->nv] / P;
            }
            inside = inside_face(t, u, v);
        }
        if (inside == 0) {
            // Loops without crossings that are outer loops of their own.
            for (int f = t.free_first[facet]; f < t.free_first[facet + 1]; ++f) {
                const int l = t.free_loops[f];
                if (loop_area(t, l) <= 0.0) continue;
                int count = 0;
                for (int k = t.loop_first[l]; k < t.loop_end[l]; ++k)
                    if (!push_vertex(t, count, t.codes[k], t.P[2 * k], t.P[2 * k + 1])) return -1;
                if (store_polygon(t, facet, count) != 0) return -1;
            }
            return 0;
        }
        int count = 0;
        for (int k = 0; k < P; ++k)
            if (!push_corner(t, count, facet, k)) return -1;
        return store_polygon(t, facet, count);
    }

    for (int k = first; k < end; ++k) t.visited[t.facet_chains[k]] = 0;
    for (int k0 = first; k0 < end; ++k0) {
        const int c0 = t.facet_chains[k0];
        if (t.visited[c0]) continue;
        int count = 0, c = c0;
        for (int guard = 0;; ++guard) {
            if (guard > end - first) {
                print_progress_error("Tracing error 203\n");
                return -1;
            }
            t.visited[c] = 1;
            const Chain &ch = t.chains[c];
            const Grid_intersection &A = t.records[ch.from], &B = t.records[ch.to];
            bool ok = push_vertex(t, count, A.catid, A.u, A.v);
            for_chain_points(t, ch, [&](int q) {
                ok = ok && push_vertex(t, count, t.codes[q], t.P[2 * q], t.P[2 * q + 1]);
            });
            ok = ok && push_vertex(t, count, B.catid, B.u, B.v);
            if (!ok) return -1;
            // The nearest chain start further along the perimeter; the chain
            // that follows along the boundary wins a tie.
            const double pb = perimeter_position(t, facet, B.u, B.v);
            int best = -1;
            double best_d = 1e300;
            for (int k = first; k < end; ++k) {
                const int d_chain = t.facet_chains[k];
                if (t.visited[d_chain] && d_chain != c0) continue;
                const Grid_intersection &S = t.records[t.chains[d_chain].from];
                double d = perimeter_position(t, facet, S.u, S.v) - pb;
                if (d < -1e-9) d += P;
                if (d < 0.0) d = 0.0;
                if (d_chain == ch.next && d <= 1e-9) d = -1.0;
                if (d < best_d) best_d = d, best = d_chain;
            }
            if (best < 0) {
                print_progress_error("Tracing error 203\n");
                return -1;
            }
            if (best_d > 1e-9) {
                // Grid corners passed on the way.
                for (int k = static_cast<int>(std::ceil(pb + 1e-9)); k < pb + best_d - 1e-9; ++k)
                    if (!push_corner(t, count, facet, k % P)) return -1;
            }
            if (best == c0) break;
            c = best;
        }
        if (count > 1 && t.vertices[count - 1] == t.vertices[0]) --count;
        if (store_polygon(t, facet, count) != 0) return -1;
    }
    return 0;
}

}  // namespace

// ---- storage of traced facets --------------------------------------------------------------------------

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

void sort_grid_intersections(const Grid_intersection *records, int count, int *index)
{
    for (int k = 0; k < count; ++k) index[k] = k;
    std::stable_sort(index, index + count, [records](int a, int b) { return records[a].line < records[b].line; });
}

// ---- the grid facets ----------------------------------------------------------------------------------------

int trace_grid_facets(const Ogl_surface_block *block, const double *snapped, int n, const int *loop_starts,
                      const int *codes, int quad, const Grid_intersection *records, int nrecords,
                      const Grid_node_state *states, const Grid_cell *cells, Facet_point_set *set)
{
    const int nu = block->nu, nv = block->nv;
    if (nu < 2 || nv < 2 || n < 1) return 0;
    Tracer t{};
    t.block = block;
    t.P = snapped;
    t.n = n;
    t.loop_starts = loop_starts;
    t.codes = codes;
    t.quad = quad;
    t.records = records;
    t.nrecords = nrecords;
    t.states = states;
    t.cells = cells;
    t.set = set;
    t.orientation = block->direction < 0 ? -1 : 1;
    const int nfacets = 2 * nu * nv;   // facet numbers run over every node's two slots
    if (reserve_facets(set, (quad ? 1 : 2) * (nu - 1) * (nv - 1)) != 0) return -1;

    // Loops of the boundary.
    t.loop_of.resize(n);
    for (int k = 0; k < n; ++k) {
        if (k == 0 || loop_starts[k] == -1) {
            t.loop_first.push_back(k);
            if (k > 0) t.loop_end.push_back(k);
        }
        t.loop_of[k] = static_cast<int>(t.loop_first.size()) - 1;
    }
    t.loop_end.push_back(n);
    const int nloops = static_cast<int>(t.loop_first.size());

    // Records along the boundary, loop by loop.
    t.order.resize(nrecords);
    for (int r = 0; r < nrecords; ++r) t.order[r] = r;
    std::stable_sort(t.order.begin(), t.order.end(), [records](int a, int b) {
        if (records[a].point != records[b].point) return records[a].point < records[b].point;
        return records[a].seg_param < records[b].seg_param;
    });
    t.chains.reserve(nrecords);
    std::vector<int> loop_has(nloops, 0);
    for (int a = 0; a < nrecords;) {
        const int l = t.loop_of[std::clamp(records[t.order[a]].point, 0, n - 1)];
        int b = a;
        while (b < nrecords && t.loop_of[std::clamp(records[t.order[b]].point, 0, n - 1)] == l) ++b;
        loop_has[l] = 1;
        const int base = static_cast<int>(t.chains.size());
        for (int k = a; k < b; ++k) {
            Chain c{t.order[k], t.order[k + 1 < b ? k + 1 : a], -1, base + (k + 1 < b ? k + 1 - a : 0)};
            t.chains.push_back(c);
        }
        a = b;
    }
    // The grid facet of every chain: the side its first stretch leans to,
    // the face's side, so that a chain along a grid line goes to the facet
    // the face lies in.
    for (Chain &c : t.chains) {
        const Grid_intersection &A = records[c.from];
        double nu_ = records[c.to].u, nv_ = records[c.to].v;
        bool found = false;
        for_chain_points(t, c, [&](int q) {
            if (found) return;
            if (snapped[2 * q] != A.u || snapped[2 * q + 1] != A.v) {
                nu_ = snapped[2 * q];
                nv_ = snapped[2 * q + 1];
                found = true;
            }
        });
        const double du = nu_ - A.u, dv = nv_ - A.v, len = std::hypot(du, dv);
        if (!(len > 0.0)) continue;
        const double mu = 0.5 * (A.u + nu_), mv = 0.5 * (A.v + nv_);
        const Grid_cell &cell = cell_of(t, facet_at(t, mu, mv));
        const double d = 1e-8 * std::min(std::fabs(cell.du), std::fabs(cell.dv));
        c.facet = facet_at(t, mu - d * dv / len, mv + d * du / len);
    }
    // Buckets by grid facet.
    t.facet_first.assign(nfacets + 1, 0);
    for (const Chain &c : t.chains)
        if (c.facet >= 0) ++t.facet_first[c.facet + 1];
    for (int f = 0; f < nfacets; ++f) t.facet_first[f + 1] += t.facet_first[f];
    t.facet_chains.resize(t.chains.size());
    {
        std::vector<int> fill(t.facet_first.begin(), t.facet_first.end() - 1);
        for (int c = 0; c < static_cast<int>(t.chains.size()); ++c)
            if (t.chains[c].facet >= 0) t.facet_chains[fill[t.chains[c].facet]++] = c;
    }
    t.free_first.assign(nfacets + 1, 0);
    std::vector<int> free_facet(nloops, -1);
    for (int l = 0; l < nloops; ++l) {
        if (loop_has[l]) continue;
        const int code = codes[n + t.loop_first[l]];
        if (code < 0 || code >= nfacets) continue;
        free_facet[l] = code;
        ++t.free_first[code + 1];
    }
    for (int f = 0; f < nfacets; ++f) t.free_first[f + 1] += t.free_first[f];
    t.free_loops.resize(t.free_first[nfacets]);
    {
        std::vector<int> fill(t.free_first.begin(), t.free_first.end() - 1);
        for (int l = 0; l < nloops; ++l)
            if (free_facet[l] >= 0) t.free_loops[fill[free_facet[l]]++] = l;
    }
    t.visited.assign(t.chains.size(), 0);
    t.room = n + nrecords + 4;
    t.vertices.resize(t.room);
    t.vertex_uv.resize(2 * static_cast<size_t>(t.room));
    t.loops.resize(static_cast<size_t>(t.room) + 2 * static_cast<size_t>(n) + 2);

    int result = 0;
    for (int i = 0; i + 1 < nu; ++i)
        for (int j = 0; j + 1 < nv; ++j) {
            const int cell = i * nv + j;
            for (int s = 0; s < (quad ? 1 : 2); ++s)
                if (trace_one_facet(t, 2 * cell + s) != 0) result = -1;
        }
    return result;
}
