// The size estimate of a facetted solid, made before its facet list is
// allocated. On the way it prepares the faces for the structured routes:
// opposite edges along chains (strips) of two-, three- and four-edge faces
// get one point count, the largest in the chain, so that rows of points
// can run straight across each face; three-edge loops start with their two
// closest sides; every other curved face gets its parameter grid.
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/solid_facets/solid_facets_internal.h"

#include "brep/facet.h"
#include "gco/gco.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A count already set for a strip wins over the edge's own point count, so the estimate uses the
// number the facet points will really be made with.
int edge_count(const Ogl_edge_record &e) { return e.requested > 0 ? e.requested : e.npoints; }

// The sum is also an offset: b.edges holds this many edge ids first and then as many edge record
// indices, in the same order.
int total_edges(const Ogl_surface_block &b)
{
    int n = 0;
    for (int l = 0; l < b.nloops; ++l) n += b.loop_edges[l];
    return n;
}

bool single_loop(const Ogl_surface_block &b, int edges) { return b.nloops == 1 && b.loop_edges[0] == edges; }

}  // namespace

// Closeness is judged by point count. With counts 5, 9, 6 the smallest difference is between the
// last and the first, so shift is 2 and the order becomes 6, 5, 9. The close pair must land in
// positions 0 and 1, because get_opposite_edge_pairs and next_strip_edge treat just those two as
// opposite.
void rotate_three_edge_loop(int index, Ogl_surface_block *blocks, Ogl_edge_record *edges)
{
    Ogl_surface_block &b = blocks[index];
    int *ids = b.edges, *recs = b.edges + 3;
    const int a = edges[recs[0]].npoints, bb = edges[recs[1]].npoints, c = edges[recs[2]].npoints;
    int shift = 0;
    if (std::abs(c - a) < std::min(std::abs(bb - c), std::abs(a - bb))) shift = 2;
    else if (std::abs(bb - c) < std::abs(a - bb)) shift = 1;
    if (shift == 0) return;
    // New position k holds old edge (k + shift) mod 3: the cyclic order stays.
    const int old_ids[3] = {ids[0], ids[1], ids[2]}, old_recs[3] = {recs[0], recs[1], recs[2]};
    // Ids and record indices turn together; otherwise position k would name one edge and point to
    // the record of another.
    for (int k = 0; k < 3; ++k) {
        ids[k] = old_ids[(k + shift) % 3];
        recs[k] = old_recs[(k + shift) % 3];
    }
}

void equalise_two_edge_counts(int index, Ogl_surface_block *blocks, Ogl_edge_record *edges, int *added)
{
    const Ogl_surface_block &b = blocks[index];
    Ogl_edge_record &e0 = edges[b.edges[2]], &e1 = edges[b.edges[3]];
    const int a = e0.npoints, c0 = e1.npoints;
    // At least three points each: counts 2 and 2 become 3 and 3, and 2 is reported as added. The
    // raise goes into npoints and leaves requested at 0, so a strip can still lift the edge
    // further.
    const int c = std::max({a, c0, 3});
    e0.npoints = e1.npoints = c;
    *added = 2 * c - a - c0;
}

void get_opposite_edge_pairs(int index, const Ogl_surface_block *blocks, int *npairs, int pairs[2][2],
                             int records[2][2])
{
    const Ogl_surface_block &b = blocks[index];
    *npairs = 0;
    if (b.nloops != 1) return;
    const int n = b.loop_edges[0];
    auto put = [&](int p, int q) {
        pairs[*npairs][0] = b.edges[p];
        pairs[*npairs][1] = b.edges[q];
        records[*npairs][0] = b.edges[n + p];
        records[*npairs][1] = b.edges[n + q];
        ++*npairs;
    };
    // The third side of a three-edge face gets no partner and keeps its own count, unless a strip
    // through another face sets it.
    if (n == 2 || n == 3) put(0, 1);
    else if (n == 4) {
        put(0, 2);
        put(1, 3);
    }
}

void next_strip_edge(int index, int edge, const Ogl_edge_record *edges, const Ogl_surface_block *blocks,
                     int *next_block, int *opposite)
{
    *next_block = -1;
    *opposite = -1;
    const Ogl_edge_record &e = edges[edge];
    const int other = e.block[0] == index ? e.block[1] : e.block[0];
    // An edge without a second face ends the strip here.
    if (other < 0) return;
    const Ogl_surface_block &b = blocks[other];
    if (b.nloops != 1 || b.surface_type == GCO_PLANE) return;
    const int n = b.loop_edges[0];
    if (n < 2 || n > 4) return;
    int p = -1;
    for (int k = 0; k < n; ++k)
        if (b.edges[n + k] == edge) p = k;
    if (p < 0) return;
    *next_block = other;
    // With four edges, positions 0 and 2, and 1 and 3, face each other; with two or three edges it
    // is 0 and 1. Entering by the third side leaves opposite at -1 although next_block is set,
    // which ends the walk.
    int q = -1;
    if (n == 4) q = p < 2 ? p + 2 : p - 2;
    else if (p < 2) q = 1 - p;
    if (q >= 0) *opposite = b.edges[n + q];
}

void match_edge_strip_counts(int index, const int pair[2], int nedges, Ogl_edge_record *edges,
                             const Ogl_surface_block *blocks, int *work, int *added)
{
    *added = 0;
    const int A = pair[0], B = pair[1];
    // An edge with a count was already reached by an earlier strip, so the pair is not walked
    // again.
    if (edges[A].requested > 0) return;
    const int room = nedges + 2;
    int count = 0;
    work[count++] = A;
    // Walks across the strip from start; true when it ended for want of a
    // next face (not by closing the ring at B).
    auto walk = [&](int start) {
        int block = index, edge = start;
        // The step limit ends a walk that circles without meeting B, and room keeps it inside
        // work.
        for (int step = 0; step < nedges && count < room; ++step) {
            int next = -1, opposite = -1;
            next_strip_edge(block, edge, edges, blocks, &next, &opposite);
            if (next < 0 || opposite < 0) return true;
            if (opposite == B) return false;
            work[count++] = opposite;
            block = next;
            edge = opposite;
        }
        return false;
    };
    const bool open = walk(A);
    if (count < room) work[count++] = B;
    // A strip that ended at an open side after A may go on beyond B, so it is followed the other
    // way too; a closed ring has already been covered.
    if (open) walk(B);
    // Counts 4, 7 and 5 all get 7, which adds 3 + 0 + 2 = 5 points.
    int largest = 0;
    for (int k = 0; k < count; ++k) largest = std::max(largest, edges[work[k]].npoints);
    for (int k = 0; k < count; ++k) {
        Ogl_edge_record &e = edges[work[k]];
        if (e.requested > 0) continue;   // an edge met twice is counted once
        e.requested = largest;
        *added += largest - e.npoints;
    }
}

void estimate_facetted_solid_size(Gco_data *gco_data, int nedges, int nblocks, Ogl_edge_record *edges,
                                  Ogl_surface_block *blocks, double tol, int *point_total, int *facet_total)
{
    // Old strip counts must go first, or match_edge_strip_counts would return early on a repeated
    // estimate.
    for (int r = 0; r < nedges; ++r) edges[r].requested = 0;
    long added = 0;
    // This pass must finish before strips are walked: they depend on the edge positions and raised
    // counts it leaves.
    for (int i = 0; i < nblocks; ++i) {
        if (single_loop(blocks[i], 3)) rotate_three_edge_loop(i, blocks, edges);
        else if (single_loop(blocks[i], 2)) {
            int a = 0;
            equalise_two_edge_counts(i, blocks, edges, &a);
            added += a;
        }
    }
    std::vector<int> work(static_cast<size_t>(nedges) + 2);
    for (int i = 0; i < nblocks; ++i) {
        int npairs = 0, pairs[2][2], records[2][2];
        get_opposite_edge_pairs(i, blocks, &npairs, pairs, records);
        for (int p = 0; p < npairs; ++p) {
            int a = 0;
            match_edge_strip_counts(i, records[p], nedges, edges, blocks, work.data(), &a);
            added += a;
        }
        Ogl_surface_block &b = blocks[i];
        if (npairs == 0 && b.surface_type != GCO_PLANE) {
            // A later attempt at a coarser tolerance replaces the grid.
            if (b.nu > 0) std::free(b.u_values);
            if (b.nv > 0) std::free(b.v_values);
            b.u_values = b.v_values = nullptr;
            b.nu = b.nv = 0;
            get_surface_facet_grid(gco_data, i, blocks, tol);
        }
    }
    long points = 0, T = 0, general = 0, two = 0, three = 0, four = 0;
    for (int i = 0; i < nblocks; ++i) {
        const Ogl_surface_block &b = blocks[i];
        const int n = total_edges(b);
        const int *recs = b.edges + n;
        if (b.surface_type == GCO_PLANE) {
            ++T;
        } else if (single_loop(b, 2) || single_loop(b, 3) || single_loop(b, 4)) {
            // h counts along the paired sides, m along a side between them; a two-edge face uses h
            // for both. With h = 5 and m = 4 there are 3 x 2 = 6 inner points and 2 x 4 x 3 = 24
            // triangles.
            const long h = edge_count(edges[recs[0]]);
            const long m = n == 2 ? h : edge_count(edges[recs[n == 3 ? 2 : 1]]);
            points += (h - 2) * (m - 2);
            const long f = 2 * (h - 1) * (m - 1);
            T += f;
            (n == 2 ? two : n == 3 ? three : four) += f;
        } else {
            long S = 0;
            for (int k = 0; k < n; ++k) S += edges[recs[k]].npoints - 1;
            points += b.nu + 2 * S + b.nv - 4;
            const long f = 2L * b.nu * b.nv + 3 * S;
            T += f;
            general += f;
        }
    }
    const long total = *point_total + added + points;
    *point_total = static_cast<int>(std::min<long>(total, 1L << 30));
    // A total of 80000 with 45000 from general faces leaves 35000 structured, so it is cut to
    // 50000; with 20000 general it stays at 80000.
    if (T > 50000 && T - general < 50000) {
        T = 50000;
    } else if (T > 100000) {
        print_progress_info("tn1 %ld tn2 %ld tn3 %ld tn4 %ld - %ld\n", three, four, general, two, T);
    }
    *facet_total = static_cast<int>(std::min<long>(T, 1L << 30));
}
