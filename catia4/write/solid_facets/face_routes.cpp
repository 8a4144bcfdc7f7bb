// The facetting of a solid's faces for CATIA V4: each face goes by one of
// five routes. Planes become one polygon facet with holes; faces of one
// loop of two, three or four edges are filled with strips, fans of rows or
// a Coons patch between their edges; every other face, and every
// structured face whose conditions fail, is facetted on its parameter grid
// (base_surface_facets.cpp). The structured routes reuse the facet points
// of the edges and add points only inside the face, so that neighbouring
// faces share their boundary points exactly.
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/solid_facets/solid_facets_internal.h"

#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

using solid_facets::point;

// ---- small routines ------------------------------------------------------------------------------------

void chord_length_params(int n, const double *uv, double *out)
{
    if (n <= 0) return;
    // Sums the chords in the (u, v) plane and scales them to end at 1. Points (0,0), (3,4), (3,9)
    // give lengths 0, 5, 10 and so 0, 0.5, 1.
    out[0] = 0.0;
    double total = 0.0;
    for (int k = 1; k < n; ++k) {
        total += std::hypot(uv[2 * k] - uv[2 * k - 2], uv[2 * k + 1] - uv[2 * k - 1]);
        out[k] = total;
    }
    // Where all points coincide there is no length to divide by, and the parameters are spaced
    // evenly instead.
    for (int k = 1; k < n; ++k) out[k] = total > 0.0 ? out[k] / total : static_cast<double>(k) / (n - 1);
    if (n > 1) out[n - 1] = 1.0;
}

int check_four_edge_facet(const Facet_point_set *list, int facet)
{
    // The loops array holds, loop after loop, a point count and then that many ids. The result is
    // 0 for a facet that may stay and -1 for one that makes facet_four_edge_face give up the
    // patch.
    const Facet_record &f = list->facets[facet];
    if (f.nloops < 1 || !f.loops) return -1;
    // A triangle is flat by itself and can't cross itself. What remains to test is that its stored
    // normal has unit length and doesn't point against the order of its points.
    if (f.nloops == 1 && f.loops[0] <= 3) {
        if (f.loops[0] < 3) return -1;
        double n[3];
        catia_normal(list, f.loops[1], f.loops[2], f.loops[3], 1, n);
        const double dot = f.normal[0] * n[0] + f.normal[1] * n[1] + f.normal[2] * n[2];
        return dot >= 0.0 && std::fabs(vec3_length(f.normal) - 1.0) <= 1e-5 ? 0 : -1;
    }
    const double tol = solid_facets::planarity_tolerance();
    double origin[3], uaxis[3], vaxis[3];
    if (solid_facets::facet_plane_frame(list, f, origin, uaxis, vaxis) != 0) return -1;
    // Facets of a Coons patch have four points; the frame of a larger one
    // is rare enough to pay for its own array.
    double local[2 * 8];
    std::vector<double> heap;
    for (int l = 0, pos = 0; l < f.nloops; ++l) {
        const int n = f.loops[pos];
        const int *ids = f.loops + pos + 1;
        pos += n + 1;
        double *uv = local;
        if (n > 8) {
            heap.resize(2 * static_cast<size_t>(n));
            uv = heap.data();
        }
        for (int j = 0; j < n; ++j) {
            const double *P = point(list, ids[j]);
            const double d = f.normal[0] * (P[0] - origin[0]) + f.normal[1] * (P[1] - origin[1]) +
                             f.normal[2] * (P[2] - origin[2]);
            // The distance is measured along the stored normal from the frame's origin, so a
            // twisted quadrilateral fails here before its outline is looked at.
            if (std::fabs(d) > tol) return -1;
        }
        solid_facets::project_loop(list, ids, n, origin, uaxis, vaxis, uv);
        const double S = solid_facets::loop_circulation(uv, n);
        // In this frame the first loop must not have a positive circulation and the later ones,
        // the holes, not a negative one. A loop of zero circulation passes in both places.
        if ((l == 0 && S > 0.0) || (l > 0 && S < 0.0)) return -1;
        int s1 = 0, s2 = 0;
        if (n > 3 && check_polygon_self_intersection(uv, n, &s1, &s2) == -1) {
            const int a0 = ids[s1], a1 = ids[(s1 + 1) % n], b0 = ids[s2], b1 = ids[(s2 + 1) % n];
            // Two sides that share a point id merely meet at that point. Only a crossing of sides
            // with four different ends means that the facet folds over.
            if (a0 != b0 && a0 != b1 && a1 != b0 && a1 != b1) return -1;
        }
    }
    return 0;
}

// ---- the edges of a face --------------------------------------------------------------------------------

namespace {

// The edges of one structured face in loop order, as sort_face_edge_directions gives them.
struct Face_edges {
    // Four entries are enough for the longest structured loop. The two- and three-edge routes
    // leave the rest unset, so they must not be read past the edge count.
    int records[4], sides[4], directions[4], firsts[4];
};

// Point id and (u, v) on this face of point k of edge q taken in its
// direction (forward) or against it.
struct Edge_view {
    // Borrowed from the face's edge array, which has to outlive the view.
    const Ogl_edge_record *e;
    int side, first, step;
    int n() const { return e->npoints; }
    // Forward, k counts from point 0 up; backward, it counts from the last point down. In an edge
    // of 5 points seen backward, k = 1 is point 3.
    int index(int k) const { return first + step * k; }
    int id(int k) const { return e->point_ids[index(k)]; }
    // Both faces at an edge share its ids but have their own (u, v) pairs, with those of side 1
    // behind all npoints pairs of side 0.
    const double *uv(int k) const { return e->uv + 2 * static_cast<size_t>(e->npoints) * side + 2 * index(k); }
};

// The face's edges in loop order with their directions on it, and the
// diagnostics line "<n> edges" with their curves. 0, or -1.
int sort_route_edges(const Ogl_surface_block &block, int index, int n, const Ogl_edge_record *edges, Face_edges *fe)
{
    if (sort_face_edge_directions(&block, index, n, edges, fe->records, fe->sides, fe->directions, fe->firsts) != 0)
        return -1;
    if (solid_facets::diagnostics()) {
        print_progress_info("%d edges", n);
        for (int q = 0; q < n; ++q) print_progress_info(" %d", edges[fe->records[q]].curve);
        print_progress_info("\n");
    }
    return 0;
}

Edge_view view(const Ogl_edge_record *edges, const Face_edges &f, int q, bool forward)
{
    const Ogl_edge_record *e = &edges[f.records[q]];
    // Forward follows the loop. Opposite edges of a loop run against each other, so the routes
    // take one of them backward and can then pair points of equal k.
    const int dir = forward ? f.directions[q] : -f.directions[q];
    return {e, f.sides[q], dir > 0 ? 0 : e->npoints - 1, dir > 0 ? 1 : -1};
}

bool apart(const double *a, const double *b)
{
    // Squared again: corners are apart from a distance of 1e-3 in the parameter plane, even if
    // they are the same point in space.
    const double du = a[0] - b[0], dv = a[1] - b[1];
    return du * du + dv * dv >= 1e-6;
}

void print_row(const int *ids, int n)
{
    for (int k = 0; k < n; ++k) print_progress_info(" %d ", ids[k]);
    print_progress_info("\n");
}

// The face's gco id from its edges (the block holds only its surface).
int face_source_id(Gco_data *gco_data, const Ogl_surface_block &block, int index, const Ogl_edge_record *edges)
{
    int n = 0;
    for (int l = 0; l < block.nloops; ++l) n += block.loop_edges[l];
    for (int q = 0; q < n; ++q) {
        // The second half of block.edges holds the indices into the edge array. The first edge
        // that names this face on one of its sides gives the id, which serves for messages alone.
        const Ogl_edge_record &e = edges[block.edges[n + q]];
        for (int s = 0; s < 2; ++s)
            if (e.block[s] == index && e.face[s] >= 0) return gco_data[e.face[s]].he_id;
    }
    return -1;
}

}  // namespace

// ---- the routes ---------------------------------------------------------------------------------------

int facet_plane_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                     Facet_point_set *list)
{
    // Done first, so that writing the facet record at the end can't fail once the loops are built.
    if (reserve_facets(list, 1) != 0) return -1;
    const int surface = block.surface;
    if (surface < 0 || !gco_data[surface].header || gco_data[surface].header->entity_type != GCO_PLANE ||
        !gco_data[surface].entity)
        return -1;
    const Gco_plane *plane = static_cast<const Gco_plane *>(gco_data[surface].entity);
    double normal[3];
    // Parallel plane axes have no normal, and the face fails.
    if (vec3_unit_cross(plane->uvec, plane->vvec, normal, 0.001) != 0) return -1;
    // For a negative direction the normal is turned here and the loops are reversed further down.
    // The two belong together: with one of them alone, normal and point order would disagree.
    if (block.direction < 0)
        for (double &x : normal) x = -x;
    const bool diags = solid_facets::diagnostics();
    int nedges = 0;
    for (int l = 0; l < block.nloops; ++l) nedges += block.loop_edges[l];
    const int *recs = block.edges + nedges;
    if (diags) {
        print_progress_info("facet plane edges ");
        for (int q = 0; q < nedges; ++q) {
            print_progress_info(" %d ", recs[q]);
            if ((q + 1) % 21 == 0) print_progress_info("\n");
        }
        print_progress_info("\ncurve points\n");
    }
    int total = 0;
    for (int q = 0; q < nedges; ++q) total += std::max(edges[recs[q]].npoints - 1, 0);
    // One or two points enclose nothing, so the face succeeds without a facet.
    if (total <= 2) return 0;
    // Room for the points and one count per loop. It comes from malloc because the facet record
    // takes it over, and facet loops are released with free.
    int *loops = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(total + block.nloops)));
    if (!loops) {
        print_progress_error("Memory allocation error - cannot allocate additional memory");
        print_progress_error(" for facet creation\n");
        return -1;
    }
    int pos = 0;
    for (int l = 0, first = 0; l < block.nloops; first += block.loop_edges[l], ++l) {
        const int L = block.loop_edges[l];
        // The place of the loop's count, filled in when its points are known. Edges with ids
        // (1,2,3), (3,4), (4,1) give the entries 4 1 2 3 4.
        const int head = pos++;
        int end_id = -1;
        for (int k = 0; k < L; ++k) {
            const int r = recs[first + k];
            const Ogl_edge_record &e = edges[r];
            const int side = e.block[0] == index ? 0 : 1;
            // The direction according to the edge's parameter range on this face: rising is
            // forward, falling is backward.
            const int own = e.range[side][1] > e.range[side][0] ? 1 : -1;
            int found = 0;
            // The first edge has no predecessor, so it is directed by the end it shares with the
            // second, or with itself when it is alone. The later edges are directed by the last id
            // reached.
            if (k == 0) {
                int d1 = -1, d2 = 0;
                const int second = L > 1 ? recs[first + 1] : r;
                if (match_face_edge_list_ends(edges, r, second, &d1, &d2) == 0) found = d1;
            } else if (e.point_ids[0] == end_id) {
                found = 1;
            } else if (e.point_ids[e.npoints - 1] == end_id) {
                found = -1;
            }
            // No end continues the chain. The loops don't belong to the list yet and are released
            // here.
            if (found == 0) {
                print_progress_error("Error on boundary - constituent edges non-continuous- face %s %d", source_id_label,
                                     face_source_id(gco_data, block, index, edges));
                print_progress_error("  at edge %d\n", block.edges[first + k]);
                std::free(loops);
                return -1;
            }
            int dir = found;
            // In a loop of one or two edges the ends fit both ways round, so matching ids prove
            // nothing and the range decides. From three edges on the ids are conclusive: the chain
            // is kept and the disagreement only reported.
            if (found != own) {
                if (L >= 3)
                    print_progress_info("Edge direction inconsistency edge - face %s %d \n", source_id_label,
                                        face_source_id(gco_data, block, index, edges));
                else
                    dir = own;
            }
            const int n = e.npoints;
            // The edge's last point is left out, because the next edge starts with it, or the loop
            // closes on it.
            for (int i = 0; i + 1 < n; ++i) loops[pos++] = e.point_ids[dir > 0 ? i : n - 1 - i];
            end_id = e.point_ids[dir > 0 ? n - 1 : 0];
        }
        loops[head] = pos - head - 1;
        if (block.direction < 0) std::reverse(loops + head + 1, loops + pos);
        if (diags) {
            for (int i = head + 1; i < pos; ++i) print_progress_info(" %d ", loops[i]);
            print_progress_info("\n");
        }
    }
    // The count goes up only now, so the failures above leave the number of facets as it was.
    Facet_record &f = list->facets[list->nfacets++];
    std::copy(normal, normal + 3, f.normal);
    f.nloops = block.nloops;
    f.loops = loops;
    return 0;
}

int facet_two_edge_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                        Facet_point_set *list)
{
    Face_edges fe;
    if (sort_route_edges(block, index, 2, edges, &fe) != 0) return -1;
    // B runs with the loop and E against it, so both start at the same vertex and end at the same
    // one, and points of equal k face each other.
    const Edge_view B = view(edges, fe, 0, true), E = view(edges, fe, 1, false);
    // Pairing needs equal counts; otherwise the face goes to its parameter grid.
    if (B.n() != E.n()) return facet_base_surface(gco_data, block, index, edges, list);
    const int n = B.n(), dir = block.direction;
    if (n < 2 || reserve_facets(list, 2 * n - 4) != 0) return -1;
    // The largest squared gap between the rails and the largest squared step along the first one.
    // Their ratio decides how many bands keep the facets from getting too long and thin.
    double w2 = 0.0, s2 = 0.0;
    for (int k = 0; k + 1 < n; ++k) {
        double d[3];
        vec3_sub(point(list, E.id(k)), point(list, B.id(k)), d);
        w2 = std::max(w2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        vec3_sub(point(list, B.id(k + 1)), point(list, B.id(k)), d);
        s2 = std::max(s2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    // Bands across the strip; a rail of no length gets none, and a very
    // narrow one no more than can be counted.
    int h = 1;
    // A gap of 4 with steps of 1 gives 1.5 * 4 = 6 bands. The cap is applied before the cast, so a
    // huge ratio can't overflow the int.
    if (w2 > s2 && s2 > 0.0) h = static_cast<int>(std::min(1.5 * std::sqrt(w2 / s2), 1000.0));
    h = std::max(h, 1);
    std::vector<int> Q(static_cast<size_t>(n)), R(static_cast<size_t>(n));
    std::vector<double> uv(2 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) Q[k] = B.id(k);
    // The two vertices belong to every row, so the ends are set once and the loop fills only the
    // points between them.
    R[0] = Q[0];
    R[n - 1] = Q[n - 1];
    for (int l = 1; l <= h; ++l) {
        if (l < h) {
            const double t = static_cast<double>(l) / h;
            for (int k = 1; k + 1 < n; ++k) {
                const double *b = B.uv(k), *e = E.uv(k);
                // An inner row lies at the same fraction t between the rails in (u, v); the
                // surface then gives its points in space and their ids go into R.
                uv[2 * (k - 1)] = (1.0 - t) * b[0] + t * e[0];
                uv[2 * (k - 1) + 1] = (1.0 - t) * b[1] + t * e[1];
            }
            if (n > 2 && add_surface_facet_points(gco_data, block.surface, n - 2, uv.data(), 1, R.data() + 1, list) != 0)
                return -1;
        } else {
            // The last row is the second rail itself, with the ids of its edge, so that the
            // neighbouring face meets the same points.
            for (int k = 0; k < n; ++k) R[k] = E.id(k);
        }
        if (n == 2) {
            // Two vertices on each rail: the strip closes on itself.
            break;
        }
        // The rows meet at the vertices, so a band starts and ends with a triangle and has
        // quadrilaterals between them. With n = 3 the two triangles are the whole band.
        add_triangle_facet(list, Q[0], Q[1], R[1], dir);
        for (int k = 2; k <= n - 2; ++k) add_quad_facet(list, Q[k - 1], Q[k], R[k], R[k - 1], dir);
        add_triangle_facet(list, Q[n - 2], Q[n - 1], R[n - 2], dir);
        for (int k = 1; k + 1 < n; ++k) Q[k] = R[k];
    }
    return 0;
}

int facet_three_edge_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                          Facet_point_set *list)
{
    Face_edges fe;
    if (sort_route_edges(block, index, 3, edges, &fe) != 0) return -1;
    const bool diags = solid_facets::diagnostics();
    // With the edges going round, R and L are both read towards their common vertex, the apex, and
    // E runs from the start of L to the start of R. Each row is then a copy of E drawn closer to
    // the apex.
    const Edge_view Rv = view(edges, fe, 0, true), Lv = view(edges, fe, 1, false), Ev = view(edges, fe, 2, true);
    if (Rv.n() != Lv.n()) return facet_base_surface(gco_data, block, index, edges, list);
    const int n = Rv.n(), m = Ev.n(), dir = block.direction;
    if (n < 2 || m < 2) return -1;
    if (reserve_facets(list, (2 * m - 2) * (n - 1)) != 0 || grow_facet_points(list, (m - 2) * (n - 2)) != 0)
        return -1;
    // The blend below takes the three corners as single points in (u, v). Where two edges give one
    // corner different parameters, as on a seam, it would spread the row over the gap, so the grid
    // route is taken.
    if (apart(Rv.uv(n - 1), Lv.uv(n - 1)) || apart(Lv.uv(0), Ev.uv(0)) || apart(Rv.uv(0), Ev.uv(m - 1)))
        return facet_base_surface(gco_data, block, index, edges, list);
    std::vector<int> prev(static_cast<size_t>(m)), cur(static_cast<size_t>(m));
    std::vector<double> uv(2 * static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) prev[k] = Ev.id(k);
    const int apex = Rv.id(n - 1);
    const double *E0 = Ev.uv(0), *Em = Ev.uv(m - 1);
    for (int l = 1; l < n; ++l) {
        if (l < n - 1) {
            cur[0] = Lv.id(l);
            cur[m - 1] = Rv.id(l);
            const double *Ll = Lv.uv(l), *Rl = Rv.uv(l);
            // The weight of the base edge's bulge, falling from 1 at the base to 0 at the apex. A
            // row point lies on the line between L and R plus this share of the base's deviation
            // from its own chord: a bulge of 0.2 is still 0.1 halfway up.
            const double w = 1.0 - static_cast<double>(l) / (n - 1);
            for (int k = 1; k + 1 < m; ++k) {
                const double p = static_cast<double>(k) / (m - 1);
                const double *Ek = Ev.uv(k);
                for (int c = 0; c < 2; ++c)
                    uv[2 * (k - 1) + c] = (1 - p) * Ll[c] + p * Rl[c] + w * (Ek[c] - (1 - p) * E0[c] - p * Em[c]);
            }
            if (m > 2 && add_surface_facet_points(gco_data, block.surface, m - 2, uv.data(), 0, cur.data() + 1, list) != 0)
                return -1;
            for (int j = 0; j + 1 < m; ++j) add_quad_facet(list, prev[j], prev[j + 1], cur[j + 1], cur[j], dir);
        } else {
            // The last row shrinks to the apex, so it adds no points and closes with triangles
            // instead of quadrilaterals with a side of no length.
            std::fill(cur.begin(), cur.end(), apex);
            for (int j = 0; j + 1 < m; ++j) add_triangle_facet(list, prev[j], prev[j + 1], apex, dir);
        }
        if (diags) {
            print_row(prev.data(), m);
            print_row(cur.data(), m);
        }
        // The finished row becomes the lower side of the next band; the other array is overwritten
        // in full before it is read again.
        std::swap(prev, cur);
    }
    return 0;
}

int facet_four_edge_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                         Facet_point_set *list)
{
    // Kept so that a patch that fails its check can be taken back to exactly this state.
    const int points_before = list->npoints, facets_before = list->nfacets;
    Face_edges fe;
    if (sort_route_edges(block, index, 4, edges, &fe) != 0) return -1;
    const bool diags = solid_facets::diagnostics();
    // S0 and S2 run side by side from the S3 side to the S1 side, while S3 and S1 run from S0 to
    // S2. With two edges read backward, the four share their corners as the blend below expects.
    const Edge_view S0 = view(edges, fe, 0, true), S1 = view(edges, fe, 1, true);
    const Edge_view S2 = view(edges, fe, 2, false), S3 = view(edges, fe, 3, false);
    const int g = S0.n(), h = S1.n(), dir = block.direction;
    if (S2.n() != g || S3.n() != h) return facet_base_surface(gco_data, block, index, edges, list);
    if (g < 2 || h < 2) return -1;
    if (reserve_facets(list, (2 * h - 2) * (g - 1)) != 0 || grow_facet_points(list, (g - 2) * (h - 2)) != 0)
        return -1;
    if (block.surface_type == GCO_SREVOLUTION &&
        (apart(S0.uv(g - 1), S1.uv(0)) || apart(S0.uv(0), S3.uv(0)) || apart(S3.uv(h - 1), S2.uv(0)) ||
         apart(S1.uv(h - 1), S2.uv(g - 1))))
        return facet_base_surface(gco_data, block, index, edges, list);
    // Work of the face, sized once: the four sides' parameters and the
    // (u, v) of one side or one row.
    std::vector<double> work(2 * static_cast<size_t>(g + h) + 2 * static_cast<size_t>(std::max(g, h)));
    double *s0 = work.data(), *s2 = s0 + g, *s1 = s2 + g, *s3 = s1 + h, *uv = s3 + h;
    // Copies a side in its view's order, since a backward view is not in order in the edge itself.
    // The buffer is used again for each side and later for the rows, so nothing in it lasts beyond
    // one use.
    auto params = [uv](const Edge_view &s, double *out) {
        for (int k = 0; k < s.n(); ++k) {
            uv[2 * k] = s.uv(k)[0];
            uv[2 * k + 1] = s.uv(k)[1];
        }
        chord_length_params(s.n(), uv, out);
    };
    params(S0, s0);
    params(S2, s2);
    params(S1, s1);
    params(S3, s3);
    std::vector<int> prev(static_cast<size_t>(g)), cur(static_cast<size_t>(g));
    for (int k = 0; k < g; ++k) prev[k] = S0.id(k);
    const double *S00 = S0.uv(0), *S0g = S0.uv(g - 1), *S20 = S2.uv(0), *S2g = S2.uv(g - 1);
    for (int l = 1; l < h; ++l) {
        if (l < h - 1) {
            cur[0] = S3.id(l);
            cur[g - 1] = S1.id(l);
            const double *A3 = S3.uv(l), *A1 = S1.uv(l);
            for (int k = 1; k + 1 < g; ++k) {
                // The column line s0[k] -> s2[k] crossed with the row line
                // s3[l] -> s1[l] in the unit square, then a Coons blend
                // with cubic weights.
                const double d = s2[k] - s0[k];
                // Solves a = s0 + b * d together with b = s3 + a * (s1 - s3). For s0 = 0.4, s2 =
                // 0.6, s3 = 0.2, s1 = 0.4 this gives a = 0.44 / 0.96 = 0.458 and b = 0.292. With
                // parameters strictly between 0 and 1 both differences are below 1 in size, so the
                // divisor stays positive.
                const double a = (s3[l] * d + s0[k]) / (1.0 - (s1[l] - s3[l]) * d);
                const double b = s3[l] + a * (s1[l] - s3[l]);
                // The weight 3a^2 - 2a^3 goes from 0 to 1 and is level at both ends; a = 0.25
                // gives 0.156. S and U add up to 1, as do P and V.
                const double S = 3 * a * a - 2 * a * a * a, U = 1 - S, P = 3 * b * b - 2 * b * b * b, V = 1 - P;
                // The blend between the S3 and S1 sides is added to the one between S0 and S2. The
                // corners are then counted twice, so their own blend is taken off once.
                const double *B0 = S0.uv(k), *B2 = S2.uv(k);
                for (int c = 0; c < 2; ++c)
                    uv[2 * (k - 1) + c] = U * A3[c] + S * A1[c] + V * B0[c] + P * B2[c] - V * (U * S00[c] + S * S0g[c]) -
                                          P * (U * S20[c] + S * S2g[c]);
            }
            if (g > 2 && add_surface_facet_points(gco_data, block.surface, g - 2, uv, 0, cur.data() + 1, list) != 0)
                return -1;
        } else {
            // The closing row is the edge S2 with its own ids and gets no new points.
            for (int k = 0; k < g; ++k) cur[k] = S2.id(k);
        }
        for (int j = 0; j + 1 < g; ++j) add_quad_facet(list, prev[j], prev[j + 1], cur[j + 1], cur[j], dir);
        if (diags) {
            print_row(prev.data(), g);
            print_row(cur.data(), g);
        }
        std::swap(prev, cur);
    }
    // Checked once the whole patch exists, and only over this face's facets; those of earlier
    // faces lie below facets_before.
    for (int f = facets_before; f < list->nfacets; ++f) {
        if (check_four_edge_facet(list, f) == 0) continue;
        // A patch that folds over is withdrawn whole; the grid route follows.
        for (int k = facets_before; k < list->nfacets; ++k) {
            std::free(list->facets[k].loops);
            list->facets[k].loops = nullptr;
        }
        // With the loops freed, lowering both counts drops the patch's facets and inner points.
        // The edge points came before them and stay.
        list->nfacets = facets_before;
        list->npoints = points_before;
        return facet_base_surface(gco_data, block, index, edges, list);
    }
    return 0;
}

int facet_solid_faces(Gco_data *gco_data, Ogl_surface_block *blocks, int nblocks, Ogl_edge_record *edges,
                      Facet_point_set *list, int *first_facet)
{
    for (int i = 0; i < nblocks; ++i) {
        const Ogl_surface_block &b = blocks[i];
        // The facets of face i run from here to the start of face i + 1, and for the last face to
        // the end of the list. A face without facets has the same start as its successor.
        first_facet[i] = list->nfacets;
        if (solid_facets::diagnostics())
            print_progress_info("Face %d surface %d type %d solid npts %d nfacs %d\n", i,
                                b.surface >= 0 ? gco_data[b.surface].he_id : -1, b.surface_type, list->npoints,
                                list->nfacets);
        int result = 0;
        // A face with several loops counts as 0 here, so holes lead to the grid route however many
        // edges the loops have.
        const int single = b.nloops == 1 ? b.loop_edges[0] : 0;
        // Planes are taken out first, whatever their edge count, because their route handles holes
        // and any number of edges.
        if (b.surface_type == GCO_PLANE) result = facet_plane_face(gco_data, b, i, edges, list);
        else if (single == 2) result = facet_two_edge_face(gco_data, b, i, edges, list);
        else if (single == 3) result = facet_three_edge_face(gco_data, b, i, edges, list);
        else if (single == 4) result = facet_four_edge_face(gco_data, b, i, edges, list);
        else result = facet_base_surface(gco_data, b, i, edges, list);
        // The first failing face ends the run with its result. The list keeps what was added
        // before, and the later entries of first_facet are not set.
        if (result != 0) {
            print_progress_error("Failure to create facetted definition of face %d", i);
            print_progress_error(" surface block %d\n", b.surface);
            return result;
        }
    }
    return 0;
}
