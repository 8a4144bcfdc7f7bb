// The boundary polygon of a surface block: the facet points of the face's
// edges, chained loop by loop in (u,v) from the edges' uv arrays, so that
// two neighbouring faces share the 3D points of their common boundary; then
// oriented, cut free of self-crossings, and refined where a straight (u,v)
// segment between two points would stray from the 3D chord at a grid line.
//
// After a loop was reversed its edge slots run in the opposite order to the
// block's edge list: slot k of a loop of L edges then belongs to the loop's
// edge L - 1 - k (boundary_slot_edge), since the reversed walk meets the
// loop's last edge first.
#include "brep/facet.h"

#include "gco/gco.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Grows the boundary's arrays to hold capacity points; the points keep
// room for their snapped copies. false when storage ran out (arrays as
// they were).
bool grow_boundary(Block_boundary *b, int capacity)
{
    // A smaller request is a no-op, so the arrays never shrink.
    if (capacity <= b->capacity) return true;
    // Each point takes four doubles: capacity pairs for the points themselves and as many again
    // for the copies. Every realloc result is stored in b at once, because the old block is gone
    // after a successful call. capacity is raised only after all three succeed, so a failure
    // halfway leaves some arrays larger than capacity says, which does no harm.
    double *points = static_cast<double *>(std::realloc(b->points, sizeof(double) * 4 * static_cast<size_t>(capacity)));
    if (!points) return false;
    b->points = points;
    int *starts = static_cast<int *>(std::realloc(b->loop_starts, sizeof(int) * static_cast<size_t>(capacity)));
    if (!starts) return false;
    b->loop_starts = starts;
    int *codes = static_cast<int *>(std::realloc(b->codes, sizeof(int) * (2 * static_cast<size_t>(capacity) + 1)));
    if (!codes) return false;
    b->codes = codes;
    b->capacity = capacity;
    return true;
}

// The index one past the last point of the loop that starts at first.
int loop_end(const Block_boundary *b, int first)
{
    // loop_starts holds -1 at the first point of a loop and 1 at its other points. The scan begins
    // at first + 1 so that it does not stop on the loop's own mark.
    int e = first + 1;
    while (e < b->npoints && b->loop_starts[e] != -1) ++e;
    return e;
}

// Point index at which slot s ends (the next slot's start, or the end).
int slot_end(const Block_boundary *b, int s)
{
    // abs is needed because the first slot of a loop stores its start negated.
    return s + 1 < b->nedges ? std::abs(b->edge_starts[s + 1]) : b->npoints;
}

// The next point of k along its loop.
int next_in_loop(const Block_boundary *b, int k)
{
    // Inside a loop the successor is k + 1. At the loop's last point the walk goes back to the -1
    // mark: with loops at 0..3 and 4..8, the successor of 8 is 4.
    if (k + 1 < b->npoints && b->loop_starts[k + 1] != -1) return k + 1;
    int f = k;
    while (f > 0 && b->loop_starts[f] != -1) --f;
    return f;
}

}  // namespace

// Releases the arrays but not b itself. The reset to an empty value leaves null pointers and zero
// counts, so a second call or a later rebuild finds nothing stale. Null is accepted.
void free_block_boundary(Block_boundary *b)
{
    if (!b) return;
    std::free(b->points);
    std::free(b->loop_starts);
    std::free(b->codes);
    std::free(b->edge_starts);
    *b = Block_boundary{};
}

// Gives the position in the block's edge list that slot stands for, or -1 when slot is out of
// range. It depends on orientation having been set by orient_block_boundary.
int boundary_slot_edge(const Block_boundary *b, int slot)
{
    if (slot < 0 || slot >= b->nedges) return -1;
    if (b->orientation >= 0) return slot;
    // The loop's slots are found from the signs of edge_starts, where a negative start opens a
    // loop. Slot 0 stores -0, which is plain 0, so the backward scan must also stop at index 0.
    int first = slot;
    while (first > 0 && b->edge_starts[first] >= 0) --first;
    int end = slot + 1;
    while (end < b->nedges && b->edge_starts[end] >= 0) ++end;
    // Mirrors the slot within its loop: for slots 3 to 6, first is 3 and end is 7, so slot 4 maps
    // to 3 + 7 - 1 - 4 = 5.
    return first + end - 1 - slot;
}

// ---- chaining of the edges ------------------------------------------------------------------------

int match_face_edge_list_ends(const Ogl_edge_record *edges, int first, int second, int *dir1, int *dir2)
{
    // Edges join where they share a point id, not where coordinates are close. Direction 1 walks
    // an edge from its first point to its last, -1 the other way.
    const Ogl_edge_record &a = edges[first], &b = edges[second];
    if (!a.point_ids || !b.point_ids || a.npoints < 1 || b.npoints < 1) return -1;
    const int f1 = a.point_ids[0], l1 = a.point_ids[a.npoints - 1];
    const int f2 = b.point_ids[0], l2 = b.point_ids[b.npoints - 1];
    // The incoming dir1 is a preference. A negative value tries the first edge's start as the
    // joint before its end, any other value tries the end first. This matters when both ends
    // match. With ids 5..9 and 9..2, only the third test holds (9 == 9), giving 1 and 1.
    if (*dir1 < 0) {
        if (f1 == f2) *dir1 = -1, *dir2 = 1;
        else if (f1 == l2) *dir1 = -1, *dir2 = -1;
        else if (l1 == f2) *dir1 = 1, *dir2 = 1;
        else if (l1 == l2) *dir1 = 1, *dir2 = -1;
        else return -1;
        return 0;
    }
    // dir1 may still be turned to -1 here when only the start of the first edge matches, so a
    // caller with a settled direction has to compare it afterwards.
    if (l1 == f2) *dir2 = 1;
    else if (l1 == l2) *dir2 = -1;
    else if (f1 == f2) *dir1 = -1, *dir2 = 1;
    else if (f1 == l2) *dir1 = -1, *dir2 = -1;
    else return -1;
    return 0;
}

// Fills four parallel lists, one entry per edge use: the edge record, which of its two sides this
// face uses, the walking direction and the index of the first point walked. Returns -1 when an
// edge does not belong to the face or a loop does not chain. Directions start from the parameter
// ranges and are then corrected by matching point ids along each loop.
int sort_face_edge_directions(const Ogl_surface_block *block, int index, int nedges, const Ogl_edge_record *edges,
                              int *records, int *sides, int *directions, int *first_points)
{
    for (int q = 0; q < nedges; ++q) {
        // The record indices are read from the second half of block->edges, so the list must hold
        // 2 * nedges entries.
        const int r = block->edges[nedges + q];
        records[q] = r;
        const Ogl_edge_record &e = edges[r];
        if (e.block[0] == index && e.block[1] == index) {
            // A seam used twice by the face: its first use in the list is
            // the face's first slot of it, the second use the second.
            sides[q] = std::find(records, records + q, r) != records + q ? 1 : 0;
        } else if (e.block[0] == index) sides[q] = 0;
        else if (e.block[1] == index) sides[q] = 1;
        else {
            print_progress_error("Sorting error - face data %d incorrectly", index);
            print_progress_error(" aligned with edges %d\n", r);
            return -1;
        }
        // A range that runs upwards on this side means the edge is walked in its stored order.
        // This first guess stands wherever the chaining below cannot decide.
        directions[q] = e.range[sides[q]][1] > e.range[sides[q]][0] ? 1 : -1;
    }
    bool broken = false;
    for (int l = 0, first = 0; l < block->nloops; first += block->loop_edges[l], ++l) {
        const int L = block->loop_edges[l];
        // In a closed loop of two edges each one meets the other at both ends, so point ids cannot
        // settle a direction and the one from the range is kept.
        if (L < 3) continue;
        int d1 = -1, d2 = 0;
        if (records[first] == records[first + 1]) {
            // A seam whose two uses meet at a pole: the first leaves the end
            // of the loop's last edge, the second runs back the way it came.
            const Ogl_edge_record &e = edges[records[first]], &p = edges[records[first + L - 1]];
            // The point where the loop's last edge ends, going by its range direction, is where
            // the first use of the seam has to start.
            const int end = p.point_ids[directions[first + L - 1] > 0 ? p.npoints - 1 : 0];
            d1 = e.point_ids[0] == end ? 1 : (e.point_ids[e.npoints - 1] == end ? -1 : directions[first]);
            d2 = -d1;
        } else if (match_face_edge_list_ends(edges, records[first], records[first + 1], &d1, &d2) != 0) {
            broken = true;
            continue;
        }
        // A closed edge starts and ends at one point: its ends cannot tell
        // its direction, which stays its own.
        auto closed = [&](int q) {
            const Ogl_edge_record &e = edges[records[q]];
            return e.npoints > 1 && e.point_ids[0] == e.point_ids[e.npoints - 1];
        };
        // d1 and d2 come from the first pair alone; every later edge is chained to the one before
        // it.
        if (!closed(first)) directions[first] = d1;
        if (!closed(first + 1)) directions[first + 1] = d2;
        for (int k = first + 2; k < first + L; ++k) {
            int before = directions[k - 1], here = 0;
            // Two uses of one edge in a row are a seam walked out and back, so the second takes
            // the opposite direction without any matching.
            if (records[k - 1] == records[k]) {
                directions[k] = -before;
                continue;
            }
            // The match may flip before to find a joint. A flipped value contradicts the direction
            // already settled for the previous edge, so the chain counts as broken even though the
            // two edges touch.
            if (match_face_edge_list_ends(edges, records[k - 1], records[k], &before, &here) != 0 ||
                before != directions[k - 1]) {
                broken = true;
                break;
            }
            if (closed(k)) continue;
            // A disagreement with the range direction is only reported; the direction from the
            // chaining wins.
            if (here != directions[k]) print_progress_error("it discrepancy curve %d face %d\n", edges[records[k]].curve, index);
            directions[k] = here;
        }
    }
    // The other loops are still chained after one breaks, so the error is printed once for the
    // whole face.
    if (broken) {
        print_progress_error("  Error on boundary of surface with gco id %d ", block->surface);
        print_progress_error(" - constituent edges non-continuous\n");
        return -1;
    }
    // Each use of a seam takes the half of its (u,v) that starts where the
    // edge before it ends on the face (a loop reordered by its three-edge
    // rotation no longer lists the uses in the face's order).
    for (int l = 0, first = 0; l < block->nloops; first += block->loop_edges[l], ++l) {
        const int L = block->loop_edges[l];
        for (int q = first; L > 1 && q < first + L; ++q) {
            const Ogl_edge_record &e = edges[records[q]];
            if (!(e.block[0] == index && e.block[1] == index) || !e.uv || e.npoints < 1) continue;
            // The edge before the first one is the loop's last, whose own side has not been
            // revisited at this point.
            const int p = q == first ? first + L - 1 : q - 1;
            if (records[p] == records[q]) {
                // Consecutive uses of a seam must lie on opposite sides. For the first edge of the
                // loop this waits until the last edge's side is settled, which is done after this
                // inner loop.
                if (q > first) sides[q] = 1 - sides[p];
                continue;
            }
            const Ogl_edge_record &b = edges[records[p]];
            if (!b.uv || b.npoints < 1) continue;
            // uv stores npoints pairs for side 0 followed by npoints pairs for side 1. With 5
            // points, side 1 and direction -1, an edge starts at pair 5 + 4 = 9 and ends at pair
            // 5.
            const double *end = b.uv + 2 * static_cast<size_t>(b.npoints) * sides[p] +
                                2 * (directions[p] > 0 ? b.npoints - 1 : 0);
            double best = -1.0;
            for (int side = 0; side < 2; ++side) {
                const double *start = e.uv + 2 * static_cast<size_t>(e.npoints) * side +
                                      2 * (directions[q] > 0 ? 0 : e.npoints - 1);
                const double d = (start[0] - end[0]) * (start[0] - end[0]) + (start[1] - end[1]) * (start[1] - end[1]);
                // The negative best stands for "nothing compared yet". The strict comparison keeps
                // side 0 when both sides are equally near.
                if (best < 0.0 || d < best) {
                    best = d;
                    sides[q] = side;
                }
            }
        }
        // A loop whose last edge runs back along the seam its first leaves.
        if (L > 1 && records[first] == records[first + L - 1]) sides[first] = 1 - sides[first + L - 1];
    }
    for (int q = 0; q < nedges; ++q) first_points[q] = directions[q] < 0 ? edges[records[q]].npoints - 1 : 0;
    return 0;
}

// ---- the polygon ----------------------------------------------------------------------------------------

void collect_boundary_points(const Ogl_surface_block *block, const Ogl_edge_record *edges, const int *records,
                             const int *sides, const int *directions, const int *first_points,
                             Block_boundary *b)
{
    // Joint tolerances are a tenth of the grid's span in each direction, or 0.1 when there is no
    // grid.
    const double tu = block->nu > 0 && block->u_values ? 0.1 * (block->u_values[block->nu - 1] - block->u_values[0]) : 0.1;
    const double tv = block->nv > 0 && block->v_values ? 0.1 * (block->v_values[block->nv - 1] - block->v_values[0]) : 0.1;
    const bool plane = block->surface_type == GCO_PLANE;
    double *P = b->points;
    int n = 0, q = 0;
    double area = 0.0;
    for (int l = 0; l < block->nloops; ++l) {
        const int loop_first = n;
        int prev_iso = 0;   // 1 constant u, 2 constant v of the edge before
        for (int k = 0; k < block->loop_edges[l]; ++k, ++q) {
            const Ogl_edge_record &e = edges[records[q]];
            const int m = e.npoints;
            const double *uv = e.uv + 2 * static_cast<size_t>(sides[q]) * m;
            // Point i in walking order. With 5 points and direction -1, first_points is 4 and i =
            // 1 reads stored point 3.
            auto at = [&](int i) { return uv + 2 * (first_points[q] + directions[q] * i); };
            int iso = 0;
            if (m > 0) {
                bool cu = true, cv = true;
                // An edge counts as constant in u or v when it varies by no more than a millionth
                // of the span (1e-5 of a tenth). If both stay constant, or there is one point, iso
                // stays 0 and no point is dropped.
                for (int i = 1; i < m; ++i) {
                    cu = cu && std::fabs(at(i)[0] - at(0)[0]) <= 1e-5 * tu;
                    cv = cv && std::fabs(at(i)[1] - at(0)[1]) <= 1e-5 * tv;
                }
                iso = cu && !cv ? 1 : (cv && !cu ? 2 : 0);
            }
            int i0 = 0;
            if (k > 0 && n > loop_first && m > 0) {
                const double du = std::fabs(at(0)[0] - P[2 * (n - 1)]), dv = std::fabs(at(0)[1] - P[2 * (n - 1) + 1]);
                // Decides whether the previous edge's last point and this edge's first are one
                // point in (u,v). After an edge of constant u, u has to agree a thousand times
                // more closely: with a span of 10, tu is 1 and a gap of 0.002 in u keeps both
                // points. On a plane a joint is always merged.
                const bool same = plane || (prev_iso == 1   ? du < 0.001 * tu && dv < tv
                                            : prev_iso == 2 ? du < tu && dv < 0.001 * tv
                                                            : du < tu && dv < tv);
                if (same) {
                    // The joint takes this edge's first point.
                    --n;
                }
            }
            // The first slot of a loop is stored negated as a mark. After a merged joint the start
            // is the shared point, so a slot covers its edge without the end point, which belongs
            // to the next slot.
            b->edge_starts[q] = k == 0 ? -n : n;
            for (int i = i0; i < m; ++i) {
                // An edge of constant u or v is straight in (u,v), so its two end points describe
                // it. refine_boundary_at_grid_lines recognises such slots later by their single
                // remaining point.
                if (iso != 0 && i != 0 && i != m - 1) continue;
                P[2 * n] = at(i)[0];
                P[2 * n + 1] = at(i)[1];
                b->loop_starts[n] = 1;
                ++n;
            }
            prev_iso = iso;
        }
        // The last edge normally ends on the loop's first point, which would then be stored twice.
        // A loop whose ends lie a tenth of the span or more apart keeps both.
        if (n - loop_first > 1 && std::fabs(P[2 * (n - 1)] - P[2 * loop_first]) < tu &&
            std::fabs(P[2 * (n - 1) + 1] - P[2 * loop_first + 1]) < tv)
            --n;
        if (n > loop_first) b->loop_starts[loop_first] = -1;
        for (int k = loop_first; k < n; ++k) {
            const int j = k + 1 < n ? k + 1 : loop_first;
            // Summed over all loops, this is minus twice the signed area. The counterclockwise
            // unit square gives (0 - 1) * (1 + 1) = -2, so a positive total means clockwise.
            area += (P[2 * j] - P[2 * k]) * (P[2 * j + 1] + P[2 * k + 1]);
        }
    }
    b->npoints = n;
    b->area = area;
}

// Builds the unoriented polygon in b and returns 0, or returns -1 with no arrays held. b is
// overwritten without being freed, so an earlier boundary in it must be released first.
int build_block_boundary(const Ogl_surface_block *block, int index, const Ogl_edge_record *edges,
                         Block_boundary *b)
{
    *b = Block_boundary{};
    b->orientation = 1;
    int nedges = 0;
    for (int l = 0; l < block->nloops; ++l) nedges += block->loop_edges[l];
    if (nedges < 0 || (nedges > 0 && !block->edges)) return -1;
    std::vector<int> lists(4 * static_cast<size_t>(std::max(nedges, 1)));
    int *records = lists.data(), *sides = records + nedges, *dirs = sides + nedges, *firsts = dirs + nedges;
    if (sort_face_edge_directions(block, index, nedges, edges, records, sides, dirs, firsts) != 0) return -1;
    long total = 0;
    for (int q = 0; q < nedges; ++q) {
        const Ogl_edge_record &e = edges[records[q]];
        if (e.npoints < 0 || (e.npoints > 0 && !e.uv)) return -1;
        total += e.npoints;
    }
    // The limit also keeps the cast of total to int in range.
    if (total > (1 << 26)) return -1;
    b->edge_starts = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(std::max(nedges, 1))));
    // total is an upper bound for the polygon, since joints and constant edges only remove points.
    // collect_boundary_points therefore writes without checking capacity.
    if (!b->edge_starts || !grow_boundary(b, static_cast<int>(std::max(total, 1L)))) {
        free_block_boundary(b);
        return -1;
    }
    b->nedges = nedges;
    collect_boundary_points(block, edges, records, sides, dirs, firsts, b);
    return 0;
}

// ---- self-crossings ---------------------------------------------------------------------------------

void remove_boundary_self_intersections(Block_boundary *b, int *edge_list, int)
{
    // Each cut shifts points and slots, which makes the loop bounds stale, so the search starts
    // again from the first loop.
    for (bool again = true; again;) {
        again = false;
        for (int f = 0; f < b->npoints && !again;) {
            const int e = loop_end(b, f), count = e - f;
            int i = 0, j = 0;
            double *P = b->points + 2 * f;
            // i and j number the sides that cross, relative to the loop's start; side i runs from
            // point i to point i + 1. Fewer than four points cannot have two sides that cross
            // without being neighbours.
            if (count < 4 || check_polygon_self_intersection(P, count, &i, &j) == 0) {
                f = e;
                continue;
            }
            const double *a = P + 2 * i, *ab = P + 2 * ((i + 1) % count), *c = P + 2 * j, *cd = P + 2 * ((j + 1) % count);
            double s = 0, t = 0, X[2];
            // When no crossing point comes back, the middle of the shorter of the two sides is
            // used instead.
            if (intersect_2d_lines_by_points(a, ab, c, cd, &s, &t, X) == 0) {
                const double li = std::hypot(ab[0] - a[0], ab[1] - a[1]), lj = std::hypot(cd[0] - c[0], cd[1] - c[1]);
                const double *m0 = li < lj ? a : c, *m1 = li < lj ? ab : cd;
                X[0] = 0.5 * (m0[0] + m1[0]);
                X[1] = 0.5 * (m0[1] + m1[1]);
            }
            // Point i + 1 becomes the crossing; the lobe up to point j goes.
            const int D = j - i - 1, I = f + i, J = f + j;
            // With I = 2 and J = 5, point 3 becomes X, points 4 and 5 go, and old point 6 moves to
            // 4, so D = 2.
            b->points[2 * (I + 1)] = X[0];
            b->points[2 * (I + 1) + 1] = X[1];
            const int rest = b->npoints - (J + 1);
            std::memmove(b->points + 2 * (I + 2), b->points + 2 * (J + 1), sizeof(double) * 2 * rest);
            std::memmove(b->loop_starts + I + 2, b->loop_starts + J + 1, sizeof(int) * rest);
            b->npoints -= D;

            int m = -1, F = b->nedges;
            // m is the first slot that starts after point I, and F the first that starts after J.
            // Slots m to F - 1 therefore start inside the lobe being cut.
            for (int q = 1; q < b->nedges; ++q)
                if (std::abs(b->edge_starts[q]) > I) {
                    m = q;
                    break;
                }
            if (m >= 0) {
                for (int q = m; q < b->nedges; ++q)
                    if (std::abs(b->edge_starts[q]) > J) {
                        F = q;
                        break;
                    }
                // Moves a start down by D while keeping the sign that marks a loop's first slot.
                auto drop = [&](int q) { b->edge_starts[q] += b->edge_starts[q] < 0 ? D : -D; };
                if (F == m) {
                    for (int q = m; q < b->nedges; ++q) drop(q);
                } else {
                    // Slot m now starts at the crossing and the other slots of the lobe vanish.
                    // Starts 0, 4, 5, 8 with I = 2 and J = 5 give m = 1 and F = 3, and become 0,
                    // 3, 6.
                    b->edge_starts[m] = b->edge_starts[m] < 0 ? -(I + 1) : I + 1;
                    const int gone = F - m - 1, n0 = b->nedges;
                    if (gone > 0) {
                        std::memmove(b->edge_starts + m + 1, b->edge_starts + F, sizeof(int) * (n0 - F));
                        if (edge_list) {
                            // Both halves of the list lose the same entries.
                            std::memmove(edge_list + m + 1, edge_list + F, sizeof(int) * (n0 - F));
                            // The second half now begins at n0 - gone, right after the shortened
                            // first half. The first half has to be compacted before this move,
                            // which overwrites its old tail.
                            std::memmove(edge_list + n0 - gone, edge_list + n0, sizeof(int) * (m + 1));
                            std::memmove(edge_list + n0 - gone + m + 1, edge_list + n0 + F, sizeof(int) * (n0 - F));
                        }
                        b->nedges -= gone;
                    }
                    for (int q = m + 1; q < b->nedges; ++q) drop(q);
                }
            }
            again = true;
        }
    }
}

// ---- orientation ---------------------------------------------------------------------------------

void reverse_boundary_loops(Block_boundary *b)
{
    int slot = 0;
    for (int f = 0; f < b->npoints;) {
        const int e = loop_end(b, f);
        // The loop's first point stays in place so its -1 mark remains valid; the others swap end
        // for end.
        for (int lo = f + 1, hi = e - 1; lo < hi; ++lo, --hi) {
            std::swap(b->points[2 * lo], b->points[2 * hi]);
            std::swap(b->points[2 * lo + 1], b->points[2 * hi + 1]);
        }
        // This loop's slots: the first stays, the others reverse and mirror.
        int end_slot = slot + 1;
        while (end_slot < b->nedges && b->edge_starts[end_slot] >= 0) ++end_slot;
        for (int lo = slot + 1, hi = end_slot - 1; lo < hi; ++lo, --hi) std::swap(b->edge_starts[lo], b->edge_starts[hi]);
        // Point p of the loop now sits at f + e - p. For points 0..5 with slots at 0, 2, 5, the
        // swap gives 0, 5, 2 and this gives 0, 1, 4.
        for (int q = slot + 1; q < end_slot; ++q) b->edge_starts[q] = f + e - b->edge_starts[q];
        slot = end_slot;
        f = e;
    }
}

// Makes the summed area zero or negative, so the total runs counterclockwise, and returns -1 if
// the loops had to be reversed. Call it once per built boundary: a second call would see the
// negated area and set orientation back to 1 while the slots are still mirrored.
int orient_block_boundary(Block_boundary *b)
{
    if (b->area > 0.0) {
        reverse_boundary_loops(b);
        b->area = -b->area;
        b->orientation = -1;
        return -1;
    }
    b->orientation = 1;
    return 1;
}

// ---- refinement at grid lines ----------------------------------------------------------------------

int refine_boundary_at_grid_lines(Gco_data *gco_data, const Ogl_surface_block *block, const Ogl_edge_record *edges,
                                  double tol, Block_boundary *b)
{
    if (block->nu < 2 || !block->u_values || block->nv < 1 || !block->v_values) return 0;
    const double *U = block->u_values;
    const double uspan = U[block->nu - 1] - U[0], vspan = block->v_values[block->nv - 1] - block->v_values[0];
    const int S = block->surface;
    // The record indices start at this offset in block->edges, so nedges must still match the
    // length of the list's halves.
    const int total = b->nedges;
    for (int s = 0; s < b->nedges; ++s) {
        const int first = std::abs(b->edge_starts[s]);
        int end = slot_end(b, s);
        // One point left in the slot of an edge with more than two means its inner points were
        // dropped as constant in u or v, so there is nothing to refine. A slot of a two-point edge
        // goes on to the tests below.
        if (end - first == 1) {
            const int pos = boundary_slot_edge(b, s);
            const int r = pos >= 0 ? block->edges[total + pos] : -1;
            if (r >= 0 && edges[r].npoints > 2) continue;
        }
        for (int k = first; k < end; ++k) {
            const int next = next_in_loop(b, k);
            const double ua = b->points[2 * k], va = b->points[2 * k + 1];
            const double ub = b->points[2 * next], vb = b->points[2 * next + 1];
            // A segment along a grid direction is left alone. The negated comparison also skips
            // segments whose coordinates are NaN.
            if (!(std::fabs(ub - ua) > 1e-6 * uspan) || !(std::fabs(vb - va) > 1e-6 * vspan)) continue;
            const double seg[4] = {ua, va, ub, vb};
            int lo = 0, hi = 0, vlo = 0, vhi = 0;
            find_grid_intervals(block, seg, &lo, &hi, &vlo, &vhi);
            if (lo >= hi) continue;
            // Grid lines within a hundredth of the smaller end interval from either end point are
            // passed over, so no point lands almost on top of an existing one. With intervals of 1
            // and a segment from 0.5 to 2.005, u = 1 is tested but u = 2 is not.
            const double H = 0.01 * std::min(U[lo + 1] - U[lo], U[hi] - U[hi - 1]);
            if (!(std::fabs(ub - ua) > H)) continue;
            double ends[6];
            bool have_ends = false, ends_failed = false;
            int inserted = 0;
            const bool up = ub > ua;
            for (int step = 0; step <= hi - lo; ++step) {
                // Grid lines are visited in walking order from a to b, because each new point is
                // inserted directly behind the previous one.
                const int L = up ? lo + step : hi - step;
                const double u = U[L];
                if (!(u > std::min(ua, ub) + H && u < std::max(ua, ub) - H)) continue;
                const double p = (u - ua) / (ub - ua), V = va + p * (vb - va);
                if (!have_ends && !ends_failed) {
                    const double uv2[4] = {ua, va, ub, vb};
                    // The segment's 3D ends are evaluated only once a grid line needs them, then
                    // reused for the rest of the segment. If that fails, the whole segment is
                    // given up.
                    ends_failed = eval_surface_points(gco_data, S, 2, uv2, ends) != 0;
                    have_ends = !ends_failed;
                }
                if (!have_ends) break;
                double X[3];
                const double uv1[2] = {u, V};
                if (eval_surface_points(gco_data, S, 1, uv1, X) != 0) continue;
                double foot[3], t = 0.0, d = 0.0;
                project_point_to_line(ends, ends + 3, X, 3, foot, &t, &d);
                // No point is added while d is at most a quarter of tol, or when the foot lies
                // outside the chord. With tol = 0.1, a d of 0.02 adds nothing and 0.03 does.
                if (!(d > 0.25 * tol) || !(t > 0.0 && t < 1.0)) continue;
                // The grid line's point nearest the chord, in three rounds.
                double C[3] = {foot[0], foot[1], foot[2]}, cur[2] = {u, V};
                const double chord[3] = {ends[3] - ends[0], ends[4] - ends[1], ends[5] - ends[2]};
                bool ok = true;
                for (int it = 0; it < 3 && ok; ++it) {
                    double frame[9], uv[2] = {cur[0], cur[1]};
                    if (project_point_to_surface(C, gco_data, S, 1e-5, 1, 1, frame, uv) != 0) {
                        ok = false;
                        break;
                    }
                    // The projection may drift off the grid line, so only its v is kept and u is
                    // put back.
                    cur[0] = u;
                    cur[1] = uv[1];
                    double dv[9];
                    if (eval_surface_derivs(gco_data, S, 1, cur, dv) != 0) {
                        ok = false;
                        break;
                    }
                    double t0 = 0, t1 = 0, point[3];
                    // The chord is met with the grid line's tangent at the current point, and the
                    // meeting point is projected in the next round. Without a meeting point, the
                    // current point's foot on the chord serves instead.
                    if (intersect_lines(ends, chord, dv, dv + 6, &t0, &t1, point) == 1) {
                        std::memcpy(C, point, sizeof(C));
                    } else {
                        double f2[3], tt = 0, dd = 0;
                        project_point_to_line(ends, ends + 3, dv, 3, f2, &tt, &dd);
                        std::memcpy(C, f2, sizeof(C));
                    }
                }
                // A failed projection or evaluation drops this grid line only; the remaining ones
                // are still tried.
                if (!ok) continue;
                // Growing may move the arrays, so points are read through b and the segment's ends
                // are held as copies. On failure, points already inserted stay and the boundary
                // remains consistent.
                if (b->npoints + 1 > b->capacity && !grow_boundary(b, b->capacity + 20)) return -1;
                const int at = k + 1 + inserted;
                const int rest = b->npoints - at;
                std::memmove(b->points + 2 * (at + 1), b->points + 2 * at, sizeof(double) * 2 * rest);
                std::memmove(b->loop_starts + at + 1, b->loop_starts + at, sizeof(int) * rest);
                b->points[2 * at] = cur[0];
                b->points[2 * at + 1] = cur[1];
                // Marked as an inner point, so behind a loop's last point it joins that loop
                // rather than the next one.
                b->loop_starts[at] = 1;
                ++b->npoints;
                ++inserted;
                // Later slots move up by one, away from zero for negated starts.
                for (int q = s + 1; q < b->nedges; ++q) b->edge_starts[q] += b->edge_starts[q] < 0 ? -1 : 1;
            }
            // Skips the new points, which are not refined again: with k = 4 and two insertions,
            // the loop goes on at 7, the old point 5. end has to grow equally or the slot's last
            // segments would be missed.
            k += inserted;
            end += inserted;
        }
    }
    return 0;
}
