// The last steps of a facetted solid: danisk's face records, the checks of
// the finished facet list (size limits, facet normals, planarity,
// boundaries, and that every facet edge meets the reverse edge of a
// neighbour, so that the facets close a shell) and the creation of the
// GCO facetted solid in place of the brep solid's data.
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/solid_facets/solid_facets_internal.h"

#include "brep/facet.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using solid_facets::point;

// Passes its arguments through with a final 1, and hands back the status unchanged.
int build_facet_face_records(Gco_data *gco_data, const int *face_ids, int nfaces, const int *marks, int nedges,
                             Ogl_edge_record *edges, Ogl_surface_block *blocks)
{
    return build_surface_block_records(gco_data, face_ids, nfaces, marks, nedges, edges, blocks, 1);
}

double facet_edge_length(const Facet_point_set *list, int a, int b)
{
    double d = 0.0;
    vec3_distance(point(list, a), point(list, b), &d);
    return d;
}

// ---- facet checks ---------------------------------------------------------------------------------------

namespace {

// The axes printed are the scaled ones from facet_plane_frame, so their lengths are the reciprocal
// of the reference side and not one.
void print_loop_points(const Facet_point_set *list, const int *ids, int n, const double *uaxis,
                       const double *vaxis, const double *normal)
{
    print_progress_error("Points ");
    for (int j = 0; j < n; ++j) {
        print_progress_error(" %d ", ids[j]);
        if ((j + 1) % 11 == 0) print_progress_error("\n");
    }
    print_progress_error("\n");
    print_progress_error("points on this facet :-\n");
    for (int j = 0; j < n; ++j) {
        const double *P = point(list, ids[j]);
        print_progress_error("x %f y %f z %f\n", P[0], P[1], P[2]);
    }
    print_progress_error(" uvector %f %f %f\n", uaxis[0], uaxis[1], uaxis[2]);
    print_progress_error(" vvector %f %f %f\n", vaxis[0], vaxis[1], vaxis[2]);
    print_progress_error(" normal  %f %f %f\n", normal[0], normal[1], normal[2]);
}

// The triangle's stored normal against the CATIA normal of its points.
bool check_triangle_normal(Facet_point_set *list, int index)
{
    Facet_record &f = list->facets[index];
    const int *ids = f.loops + 1;
    double n[3];
    // Direction is 1 because the stored ids are already in their final winding; any reversal was
    // made when the facet was added.
    catia_normal(list, ids[0], ids[1], ids[2], 1, n);
    // Only a normal pointing to the opposite side is turned round, and that alone does not fail
    // the facet.
    if (f.normal[0] * n[0] + f.normal[1] * n[1] + f.normal[2] * n[2] < 0.0) {
        print_progress_error("Error on facet %d = normal for 3 pt facet incorrect\n", index);
        print_progress_error("Points %d %d %d\n", ids[0], ids[1], ids[2]);
        for (int k = 0; k < 3; ++k) {
            const double *P = point(list, ids[k]);
            print_progress_error("x %f y %f z %f\n", P[0], P[1], P[2]);
        }
        print_progress_error("Warning only - normal corrected\n");
        for (double &x : f.normal) x = -x;
    }
    const double m = vec3_length(f.normal);
    if (std::fabs(m - 1.0) > 1e-5) {
        print_progress_error("Error on facet %d = normal magnitude %f\n", index, m);
        print_progress_error("Points %d %d %d\n", ids[0], ids[1], ids[2]);
        // A normal this short has no usable direction, so the facet fails. Longer ones are
        // rescaled in place: a length of 0.5 is reported, divided out and accepted.
        if (m <= 1e-6) return false;
        for (double &x : f.normal) x /= m;
        print_progress_error("Magnitude correction performed\n");
    }
    return true;
}

}  // namespace

// Goes through the whole list even after a failure, so that one run reports all the bad facets it
// can find, and returns -1 if there was one. The list is not read-only here: triangle normals may
// be corrected.
int check_facets(Facet_point_set *list)
{
    const double tol = solid_facets::planarity_tolerance();
    int largest = 3;
    for (int i = 0; i < list->nfacets; ++i) {
        const Facet_record &f = list->facets[i];
        // Loops are packed one after another, each as a count followed by its ids. For 4 a b c d 3
        // e f g, pos goes from 0 to 5, where the second count stands.
        for (int l = 0, pos = 0; l < f.nloops; ++l) {
            largest = std::max(largest, f.loops[pos]);
            pos += f.loops[pos] + 1;
        }
    }
    // Sized once for the longest loop, two doubles per point, so that each projection below fits
    // without a new allocation.
    std::vector<double> uv(2 * static_cast<size_t>(largest));
    int result = 0;
    for (int i = 0; i < list->nfacets; ++i) {
        Facet_record &f = list->facets[i];
        if (f.nloops < 1 || !f.loops) continue;
        // A lone triangle is always flat and cannot cross itself, so only its normal needs
        // checking.
        if (f.nloops == 1 && f.loops[0] <= 3) {
            // Shorter loops are left to the loop walk, which refuses them.
            if (f.loops[0] == 3 && !check_triangle_normal(list, i)) result = -1;
            continue;
        }
        double origin[3], uaxis[3], vaxis[3];
        // The frame comes from the first loop and serves the holes too, which puts all loops of
        // the facet in one coordinate system.
        if (solid_facets::facet_plane_frame(list, f, origin, uaxis, vaxis) != 0) {
            print_progress_error("Error on facet %d = boundary self intersection \n", i);
            result = -1;
            continue;
        }
        // Kept for the whole facet and not reset per loop, so after a first error the points of
        // each later loop are printed as well.
        bool flagged = false;
        for (int l = 0, pos = 0; l < f.nloops; ++l) {
            const int n = f.loops[pos];
            const int *ids = f.loops + pos + 1;
            pos += n + 1;
            for (int j = 0; j < n; ++j) {
                const double *P = point(list, ids[j]);
                // Signed distance from the plane through the first point, measured along the
                // stored normal.
                const double d = f.normal[0] * (P[0] - origin[0]) + f.normal[1] * (P[1] - origin[1]) +
                                 f.normal[2] * (P[2] - origin[2]);
                if (std::fabs(d) > tol) {
                    print_progress_error("Error on facet %d = non planar point (%f) point %d\n", i, d, ids[j]);
                    flagged = true;
                }
            }
            solid_facets::project_loop(list, ids, n, origin, uaxis, vaxis, uv.data());
            int s1 = 0, s2 = 0;
            if (n > 3 && check_polygon_self_intersection(uv.data(), n, &s1, &s2) == -1) {
                // The modulo closes the loop: in a loop of 6, the segment starting at index 5 ends
                // at index 0.
                const int a0 = ids[s1], a1 = ids[(s1 + 1) % n], b0 = ids[s2], b1 = ids[(s2 + 1) % n];
                // Segments that share a point id meet there legitimately, so a reported crossing
                // counts only when all four ends are different points.
                if (a0 != b0 && a0 != b1 && a1 != b0 && a1 != b1) {
                    print_progress_error("Error on facet %d = boundary self intersection ", i);
                    if (f.nloops == 1) print_progress_error("\n");
                    else print_progress_error("- loop %d\n", l);
                    print_progress_error("\n");
                    print_progress_error("Segments beginning at point %d & %d\n", s1, s2);
                    print_progress_error("uv data :-\n");
                    for (int j = 0; j < n; ++j) print_progress_error("u %f v %f\n", uv[2 * j], uv[2 * j + 1]);
                    flagged = true;
                }
            }
            const double S = solid_facets::loop_circulation(uv.data(), n);
            // Seen against the normal, the outer loop must run counterclockwise, which gives a
            // negative sum, and holes must run the other way. A sum of exactly zero passes.
            if ((l == 0 && S > 0.0) || (l > 0 && S < 0.0)) {
                print_progress_error("Error on facet %d ", i);
                if (l == 0) print_progress_error(" = clockwise circulation\n");
                else print_progress_error("loop %d  = clockwise circulation\n", l);
                flagged = true;
            }
            if (flagged) print_loop_points(list, ids, n, uaxis, vaxis, f.normal);
        }
        if (flagged) result = -1;
    }
    return result;
}

// ---- topology check ------------------------------------------------------------------------------------

namespace {

// Holds an edge with its smaller point id in a. The direction in which the facet used it is not
// stored here but shown by the list that holds the pair.
struct Edge_pair {
    int a, b;
};

// Sorts by first, then second point, counting the comparisons made.
long sort_edge_pairs(std::vector<Edge_pair> &pairs)
{
    long work = 0;
    // The counter is captured by reference because std::sort may copy the comparator; each copy
    // then adds to the same total.
    std::sort(pairs.begin(), pairs.end(), [&work](const Edge_pair &x, const Edge_pair &y) {
        ++work;
        // Orders (2,9) before (3,4) and (3,4) before (3,7), which brings equal edges to the same
        // position in both lists.
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    return work;
}

}  // namespace

// Edges used from lower to higher id go into one list, the reverse uses into another, and after
// sorting the two must agree entry by entry. Triangles 0 1 2 and 2 1 3 share an edge: 1 to 2
// enters the first list and 2 to 1 the second, both as (1,2). Returns -1 for an oversized solid, a
// facet that fails its checks or an unmatched edge.
int check_facet_topology(Facet_point_set *list)
{
    long uses = 0;
    for (int i = 0; i < list->nfacets; ++i) {
        const Facet_record &f = list->facets[i];
        for (int l = 0, pos = 0; f.loops && l < f.nloops; ++l) {
            uses += f.loops[pos];
            pos += f.loops[pos] + 1;
        }
    }
    // The total is gathered in a long and capped, so that narrowing it to int cannot overflow.
    const int E = static_cast<int>(std::min<long>(uses, 1L << 30));
    if ((list->nfacets > 0 && E > FSOL_MAX_EDGE_USES) || list->nfacets > FSOL_MAX_FACETS ||
        list->npoints > FSOL_MAX_POINTS) {
        print_progress_error("Solid is too big");
        // A closed shell uses each edge twice, hence the halving: 12 triangles make 36 uses and 18
        // edges.
        print_progress_error("  -  %d points, %d facets, %d edges\n", list->npoints, list->nfacets, E / 2);
        if (list->npoints < E / 2) list->npoints = E / 2 + 1;
        return -1;
    }
    if (check_facets(list) != 0) return -1;

    const bool diags = solid_facets::diagnostics();
    std::vector<Edge_pair> first, second;
    first.reserve(static_cast<size_t>(E));
    second.reserve(static_cast<size_t>(E));
    // Counts how often each point starts an edge; points still at zero are listed at the end.
    std::vector<int> references(static_cast<size_t>(std::max(list->npoints, 0)), 0);
    int recorded = 0;
    for (int i = 0; i < list->nfacets; ++i) {
        const Facet_record &f = list->facets[i];
        for (int l = 0, pos = 0; f.loops && l < f.nloops; ++l) {
            const int n = f.loops[pos];
            const int *ids = f.loops + pos + 1;
            pos += n + 1;
            // Two points or fewer enclose no area, so the check stops at once instead of
            // collecting further errors.
            if (n < 3) {
                print_progress_error("Facet %d error - npts %d, %d %d\n", i, n, n > 0 ? ids[0] : -1,
                                     n > 1 ? ids[1] : -1);
                return -1;
            }
            for (int j = 0; j < n; ++j) {
                const int a = ids[j], b = ids[(j + 1) % n];
                if (a < 0 || a >= list->npoints || b < 0 || b >= list->npoints) {
                    // A point id outside the list would be read past it.
                    print_progress_error("Facet %d error - npts %d, %d %d\n", i, n, a, b);
                    return -1;
                }
                // Catches equal neighbours, including last and first. It also guarantees that the
                // comparison below sorts each edge strictly into one list or the other.
                if (a == b) {
                    print_progress_error("Sorting error - facet %d uses point %d twice\n", i, a);
                    return -1;
                }
                if (a < b) first.push_back({a, b});
                else second.push_back({b, a});
                ++references[a];
                if (diags) {
                    print_progress_info("%d %d, ", a, b);
                    if (++recorded % 11 == 0) print_progress_info(" +\n");
                }
            }
            if (diags) print_progress_info("\n");
        }
    }
    const int n1 = static_cast<int>(first.size()), n2 = static_cast<int>(second.size());
    int result = 0;
    // Unequal lists already prove that some edge lacks its reverse. The comparison still runs, to
    // show where. The counts are printed as point ids, two per pair.
    if (n1 != n2) {
        print_progress_error("Error - topology edges mismatch %d,%d\n", 2 * n1, 2 * n2);
        result = -1;
    }
    if (diags) print_progress_info("Check solid %d  %d\n", 2 * n1, 2 * n2);
    const long work1 = sort_edge_pairs(first), work2 = sort_edge_pairs(second);
    if (diags) {
        print_progress_info("List 1 sort %ld passes\n", work1);
        print_progress_info("List 2 sort %ld passes\n", work2);
    }
    // Compared over the shorter list: the longer one's tail has no partner,
    // and the difference in length is already reported.
    const int m = std::min(n1, n2);
    // One missing edge shifts the lists against each other, so all that follows may differ as
    // well. Five mismatches in succession end the report, while a match starts the count again.
    int in_a_row = 0;
    for (int k = 0; k < m; ++k) {
        const Edge_pair &p = first[k], &q = second[k];
        // Repeated edges are matched by number: an edge used twice in each direction passes, but
        // one used twice one way and once the other does not.
        if (p.a != q.a || p.b != q.b) {
            result = -1;
            print_progress_error("Warning - Error in solid topology \n");
            print_progress_error("%d %d - %d %d\n", p.a, p.b, q.a, q.b);
            print_progress_error("Previous and next pairs\n");
            if (k > 0)
                print_progress_error("%d %d - %d %d\n", first[k - 1].a, first[k - 1].b, second[k - 1].a,
                                     second[k - 1].b);
            if (k + 1 < m)
                print_progress_error("%d %d - %d %d\n", first[k + 1].a, first[k + 1].b, second[k + 1].a,
                                     second[k + 1].b);
            const double *P = point(list, p.a);
            print_progress_error("  Coords %f, %f, %f\n", P[0], P[1], P[2]);
            if (++in_a_row >= 5) break;
            continue;
        }
        in_a_row = 0;
        // Measured only for matched edges. A short one is reported but leaves the result alone.
        const double length = facet_edge_length(list, p.a, p.b);
        if (length < 1e-5) {
            const double *A = point(list, p.a), *B = point(list, p.b);
            print_progress_error("Warning - facet edge length %f, points %d %d\n", length, p.a, p.b);
            print_progress_error("points - ");
            for (int c = 0; c < 3; ++c) print_progress_error(" %f ", A[c]);
            print_progress_error(",  ");
            for (int c = 0; c < 3; ++c) print_progress_error(" %f ", B[c]);
            print_progress_error("\n");
        }
    }
    // Unused points are merely listed; they do not make the solid fail.
    for (int p = 0; p < list->npoints; ++p)
        if (references[p] == 0) print_progress_info("Point reference check - %d not used\n", p);
    return result;
}

// ---- creation -------------------------------------------------------------------------------------------

int create_fsol_from_facets(const Facet_point_set *list, Gco_data *record)
{
    // The limits are tested here again, so this does not depend on check_facet_topology having run
    // first. The record is left untouched until the new solid is complete.
    if (list->npoints > FSOL_MAX_POINTS || list->nfacets > FSOL_MAX_FACETS) {
        print_progress_error("Error in size of facetted solid\n");
        print_progress_error("      Solid requires %d points,  %d facets\n", list->npoints, list->nfacets);
        return -1;
    }
    auto no_memory = []() {
        print_progress_error("Unable to allocate sufficient memory for solid\n");
        return -1;
    };
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, list->npoints, list->nfacets);
    if (!fsol) return no_memory();
    for (int p = 0; p < list->npoints; ++p) std::memcpy(fsol->points[p], list->points[p].xyz, 3 * sizeof(double));
    for (int i = 0; i < list->nfacets; ++i) {
        const Facet_record &f = list->facets[i];
        Gco_fsol_facet &g = fsol->facets[i];
        std::memcpy(g.normal, f.normal, sizeof g.normal);
        g.nloops = f.nloops;
        int length = 0;
        // The running length doubles as the index of the next count: loops of 4 and 3 points take
        // it from 0 to 5 to 9, the number of ints to copy.
        for (int l = 0; f.loops && l < f.nloops; ++l) length += f.loops[length] + 1;
        // At least one int is requested, since malloc may return null for zero bytes and that
        // would be mistaken for lack of memory. The solid gets its own copy, so the facet list
        // keeps its loops.
        g.loops = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(std::max(length, 1))));
        if (!g.loops) {
            // The partly filled solid is released, and the record still holds its previous entity.
            free_fsol(&fsol);
            return no_memory();
        }
        if (length > 0) std::memcpy(g.loops, f.loops, sizeof(int) * static_cast<size_t>(length));
    }
    print_progress_info("Solid creation   %d points,  %d facets\n", list->npoints, list->nfacets);
    // The header type is what tells that entity really is a brep, so the cast and release are made
    // for these two types only. Doing it this late means that a failed allocation does not cost
    // the brep.
    if (record->header && record->entity &&
        (record->header->entity_type == GCO_BSOLID || record->header->entity_type == GCO_OPEN_SOLID)) {
        Gco_brep *brep = static_cast<Gco_brep *>(record->entity);
        // This receives the address of a local pointer, so record->entity keeps its old value
        // until it is overwritten just below.
        free_bsolid(&brep);
    }
    record->entity = fsol;
    // The type must change together with the entity; with the old type left in place, a later call
    // would take the facetted solid for a brep and free it as one.
    if (record->header) record->header->entity_type = GCO_FSOL;
    return 0;
}
