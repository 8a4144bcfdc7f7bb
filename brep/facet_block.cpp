// Facet generation of one surface block by the trimmed-grid method: the
// block's boundary polygon is cut against its (u,v) grid, every grid
// triangle is traced against the boundary, the polygons are cleaned and
// triangulated in (u,v), and their points are evaluated on the surface
// with normals. Every work array is sized once per block and released on
// every path out; only the block's facetted surface and the widened grid
// values outlive the call.
//
// The generation writes no diagnostic listings of its own; the traces of
// the steps it calls follow facet_debug_switch.
#include "brep/facet.h"

#include "brep/conversion_services.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Releases the work of one block: the boundary's arrays and the work facet
// points when they are there, and the block copy's grid values when the
// grid was made here (both pointers cleared). Returns result, so that a
// path out can hand its result through.
int free_surface_block_work(int result, bool grid_made, Ogl_surface_block *copy, Block_boundary *boundary,
                            Facet_point_set *set)
{
    if (boundary) free_block_boundary(boundary);
    if (set) free_facet_point_set(set);
    // The block copy is shallow, so its grid pointers may still be the caller's. Only a grid made
    // during this call may be freed, and clearing the pointers keeps a second call from freeing it
    // twice.
    if (grid_made && copy) {
        std::free(copy->u_values);
        std::free(copy->v_values);
        copy->u_values = copy->v_values = nullptr;
    }
    return result;
}

// The work of one block: released together on every path out.
struct Block_work {
    // Starts as a plain copy of the caller's block: counts, direction and pointers can be replaced
    // here without changing the caller's struct, but arrays behind pointers that were not replaced
    // are shared.
    Ogl_surface_block copy{};
    bool grid_made = false;
    Block_boundary boundary{};
    Facet_point_set set{};
    std::vector<int> edge_list;
    ~Block_work() { free_surface_block_work(0, grid_made, &copy, &boundary, &set); }
};

// True only when id is not negative, its table entry has a header of the wanted type, and the
// entity pointer is set. Callers rely on this before they cast the entity and read it.
bool entity_is(Gco_data *gco_data, int id, int type)
{
    return id >= 0 && gco_data[id].header && gco_data[id].header->entity_type == type && gco_data[id].entity;
}

// Margin of the grid beyond the boundary box in one direction.
void widen_grid(double *values, int count, double b0, double b1, int code, double lo, double hi)
{
    // The margin is 4% of the mean interval, but not less than 0.2% of the box once there are more
    // than 20 intervals. For a box from 0 to 1, 11 lines give 0.04 / 10 = 0.004, and 21 lines give
    // 0.002, where the two formulas meet. count must be at least 2, because count - 1 is a
    // divisor.
    double m = count - 1 > 20 ? 0.002 * (b1 - b0) : 0.04 * (b1 - b0) / (count - 1);
    // Codes 1, 2 and 3 mark the low end, the high end and both ends as degenerate. If the box
    // starts close to the low end without touching it, a third of the gap becomes the margin. With
    // lo = 0, b0 = 0.006 and m = 0.004, m drops to 0.002. The one m serves both ends of the grid.
    if ((code == 1 || code == 3) && lo + 3.0 * m > b0 && b0 > lo + 1e-6) m = (b0 - lo) / 3.0;
    if ((code == 2 || code == 3) && hi - 3.0 * m < b1 && b1 < hi - 1e-6) m = (hi - b1) / 3.0;
    // The outer lines only move outwards here, so a grid already reaching further than the margin
    // keeps its ends. Afterwards code 1 puts the first line exactly on lo, while code 3 only pulls
    // it back when it has passed lo. The high end works the same way with code 2 and hi.
    values[0] = std::min(values[0], b0 - m);
    if (code == 1 || (code == 3 && lo > values[0])) values[0] = lo;
    values[count - 1] = std::max(values[count - 1], b1 + m);
    if (code == 2 || (code == 3 && values[count - 1] > hi)) values[count - 1] = hi;
}

// The facet records as groups of the block's fsurf, loops cleaned of
// repeated and coincident points.
void make_facet_groups(const Facet_point_set &set, Ogl_fsurf *fsurf, int surface, bool degenerate, double tol)
{
    // At least one group is requested, because calloc of zero elements may return null, and the
    // caller takes null groups as a failure.
    fsurf->groups = static_cast<Ogl_facet_group *>(
        std::calloc(static_cast<size_t>(std::max(set.nfacets, 1)), sizeof(Ogl_facet_group)));
    if (!fsurf->groups) return;
    fsurf->groups_allocated = set.nfacets;
    fsurf->ngroups = 0;
    const double close = 0.01 * tol;
    for (int f = 0; f < set.nfacets; ++f) {
        const Facet_record &rec = set.facets[f];
        if (!rec.loops || rec.nloops < 1) continue;
        int length = 0;
        // Loops are stored one after another, each as a point count followed by that many ids. A
        // loop of 4 and one of 3 take 5 + 4 = 9 ints. Cleaning only removes ids, so this length is
        // enough for the output.
        for (int l = 0, pos = 0; l < rec.nloops; ++l) {
            length += rec.loops[pos] + 1;
            pos += rec.loops[pos] + 1;
        }
        int *loops = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(length)));
        if (!loops) continue;
        int out = 0, kept_loops = 0;
        bool drop_group = false;
        for (int l = 0, pos = 0; l < rec.nloops && !drop_group; ++l) {
            const int m = rec.loops[pos];
            const int *ids = rec.loops + pos + 1;
            pos += m + 1;
            // The slot for the count is reserved now and filled in once the number of surviving
            // points is known.
            const int head = out++;
            int kept = 0;
            for (int k = 0; k < m; ++k) {
                if (k > 0) {
                    // An id is compared with its raw predecessor, but the distance is taken to the
                    // last point kept. Small steps therefore add up: on a straight run spaced 0.6
                    // of close, one point is dropped and the next, 1.2 away, is kept. The first
                    // point of a loop is always kept, so loops[out - 1] is a point id here.
                    if (ids[k] == ids[k - 1]) continue;
                    double d = 0.0;
                    vec3_distance(set.points[ids[k]].xyz, set.points[loops[out - 1]].xyz, &d);
                    if (d < close) continue;
                }
                loops[out++] = ids[k];
                ++kept;
            }
            // Loops are closed implicitly, so a last id equal to the first is removed: 5, 8, 9, 5
            // becomes 5, 8, 9.
            if (kept > 1 && loops[out - 1] == loops[head + 1]) --out, --kept;
            if (kept > 2) {
                loops[head] = kept;
                ++kept_loops;
                continue;
            }
            // Rewinding to the reserved slot discards the collapsed loop, and the next one
            // overwrites it.
            out = head;
            // The first loop is the outer one. Without it the whole group is dropped, whereas a
            // collapsed later loop is left out and the rest kept.
            if (l == 0) {
                drop_group = true;
                // A lone loop that fell below three points through the cleaning is dropped
                // silently, such as a triangle with two coincident corners. The message is for
                // loops that arrived too short or that had further loops with them.
                if (!(rec.nloops == 1 && kept < m)) print_progress_error("OGL facetting - invalid outer domain data for surface\n");
            } else if (degenerate) {
                print_progress_error("OGL facetting - invalid domain data for degenerate surface\n");
            } else {
                print_progress_error("OGL facetting - invalid domain data for surface\n");
            }
        }
        if (drop_group || kept_loops == 0) {
            std::free(loops);
            continue;
        }
        // Groups are packed without gaps, so ngroups can end up smaller than groups_allocated. The
        // loops array now belongs to the group.
        Ogl_facet_group &g = fsurf->groups[fsurf->ngroups++];
        std::memcpy(g.normal, rec.normal, sizeof(g.normal));
        g.nloops = kept_loops;
        g.loops = loops;
        g.surface = surface;
        g.point_normals = nullptr;
    }
}

}  // namespace

// ---- small steps ------------------------------------------------------------------------------------------

int make_plane_block_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double)
{
    // A plane needs just one grid cell. Its size comes from the face that uses the block's first
    // edge and lies on the block's surface, looked up among the edge's first two faces.
    Ogl_surface_block &b = blocks[index];
    int total = 0;
    for (int l = 0; l < b.nloops; ++l) total += b.loop_edges ? b.loop_edges[l] : 0;
    if (total < 1 || !b.edges) return -1;
    const int edge = std::abs(b.edges[0]);
    if (!entity_is(gco_data, edge, GCO_EDGE)) return -1;
    const Gco_edge *e = static_cast<const Gco_edge *>(gco_data[edge].entity);
    const Gco_face *face = nullptr;
    for (int k = 0; k < e->nface && k < 2 && !face; ++k) {
        const int f = e->faceid[k];
        if (entity_is(gco_data, f, GCO_FACE) && static_cast<const Gco_face *>(gco_data[f].entity)->surfid == b.surface)
            face = static_cast<const Gco_face *>(gco_data[f].entity);
    }
    double box[4];
    if (!face || face_uv_extents(face, box) != 0) return -1;
    double *u = static_cast<double *>(std::malloc(2 * sizeof(double)));
    double *v = static_cast<double *>(std::malloc(2 * sizeof(double)));
    if (!u || !v) {
        std::free(u);
        std::free(v);
        return -1;
    }
    const double du = box[2] - box[0], dv = box[3] - box[1];
    // Each side is moved out by 1% of the extent, so a u range of 0 to 10 becomes -0.1 to 10.1.
    u[0] = box[0] - 0.01 * du;
    u[1] = box[2] + 0.01 * du;
    v[0] = box[1] - 0.01 * dv;
    v[1] = box[3] + 0.01 * dv;
    // The old arrays are released only after everything has succeeded, so a failure leaves the
    // block as it was. A positive count means the block holds an array that may be freed here.
    if (b.nu > 0) std::free(b.u_values);
    if (b.nv > 0) std::free(b.v_values);
    b.u_values = u;
    b.v_values = v;
    b.nu = b.nv = 2;
    return 0;
}

// Resets fsurf without freeing anything, so it must not own arrays on entry. On failure it is left
// empty, with no dangling pointers.
int init_block_fsurf(Ogl_fsurf *fsurf, int n)
{
    *fsurf = Ogl_fsurf{};
    fsurf->points = static_cast<double *>(std::malloc(sizeof(double) * 3 * static_cast<size_t>(std::max(n, 1))));
    fsurf->uv = static_cast<double *>(std::malloc(sizeof(double) * 2 * static_cast<size_t>(std::max(n, 1))));
    if (!fsurf->points || !fsurf->uv) {
        std::free(fsurf->points);
        std::free(fsurf->uv);
        *fsurf = Ogl_fsurf{};
        print_progress_error("Memory allocation error - cannot allocate initial memory");
        print_progress_error(" for ogl facetted surface points creation\n");
        return -1;
    }
    fsurf->points_allocated = n;
    return 0;
}

// Pulls (u,v) points that overshoot a degenerate end back onto it. extents holds u low, v low, u
// high, v high. With ucode 1 and a low u of 0, a point at u = -0.001 moves to 0, while the high
// side stays unlimited.
void clamp_boundary_to_degenerate_ends(int ucode, int vcode, const double *extents, double *points, int n)
{
    for (int k = 0; k < n; ++k) {
        double &u = points[2 * k], &v = points[2 * k + 1];
        if (ucode == 1 || ucode == 3) u = std::max(u, extents[0]);
        if (ucode == 2 || ucode == 3) u = std::min(u, extents[2]);
        if (vcode == 1 || vcode == 3) v = std::max(v, extents[1]);
        if (vcode == 2 || vcode == 3) v = std::min(v, extents[3]);
    }
}

// Splits each grid interval into four equal parts, in u and then in v. If v fails, u has already
// been replaced together with its count. The value arrays must come from malloc, since they are
// freed here.
int subdivide_grid_quarters(Ogl_surface_block *blocks, int index)
{
    Ogl_surface_block &b = blocks[index];
    auto quarter = [](double **values, int *count) {
        const int n = *count;
        // A direction with two lines or fewer is left alone, and this counts as success.
        if (n <= 2 || !*values) return 0;
        // Three lines at 0, 4, 8 give 4 * 2 + 1 = 9 lines, from 0 to 8 in steps of 1. The loop
        // fills the first 8 and the last value is copied unchanged.
        const int m = 4 * (n - 1) + 1;
        double *out = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(m)));
        if (!out) return -1;
        const double *in = *values;
        for (int i = 0; i + 1 < n; ++i)
            for (int k = 0; k < 4; ++k) out[4 * i + k] = in[i] + 0.25 * k * (in[i + 1] - in[i]);
        out[m - 1] = in[n - 1];
        std::free(*values);
        *values = out;
        *count = m;
        return 0;
    };
    if (quarter(&b.u_values, &b.nu) != 0) return -1;
    return quarter(&b.v_values, &b.nv);
}

// ---- the block -------------------------------------------------------------------------------------------

int facet_surface_block(Gco_data *gco_data, const Ogl_surface_block *block, int index, Ogl_edge_record *edges,
                        Ogl_fsurf *fsurf)
{
    (void)index;
    Block_work w;
    w.copy = *block;
    Ogl_surface_block &b = w.copy;
    const double tol = current_facet_tolerance();
    const int surface = b.surface;
    if (surface < 0 || !gco_data[surface].header) return -1;

    // 1. The grid.
    if (b.nu <= 0 || b.nv <= 0) {
        // The pointers and counts are cleared first so that the grid makers do not free arrays
        // that still belong to the caller's block.
        b.nu = b.nv = 0;
        b.u_values = b.v_values = nullptr;
        const int status = b.surface_type == GCO_PLANE ? make_plane_block_grid(gco_data, 0, &b, tol)
                                                       : get_surface_facet_grid(gco_data, 0, &b, tol);
        // Set before the status is tested, so that a grid rejected for having too few lines is
        // released as well.
        w.grid_made = true;
        if (status != 0 || b.nu < 2 || b.nv < 2) {
            print_progress_error("Failure to create facet definition for base surface\n");
            return -1;
        }
    }
    // The edge list has two runs of nedges entries: signed edge ids, then indices into edges. That
    // is why 2 * nedges entries are copied.
    int nedges = 0;
    for (int l = 0; l < b.nloops; ++l) nedges += b.loop_edges[l];
    // The boundary steps shorten the edge list; the caller's stays as it is.
    w.edge_list.assign(b.edges, b.edges + 2 * nedges);
    b.edges = w.edge_list.data();

    // 2 - 5. The boundary polygon.
    Block_boundary &bd = w.boundary;
    if (build_block_boundary(&b, index, edges, &bd) != 0) return -1;
    // Fewer than three points enclose no area. This counts as success, with fsurf left untouched.
    if (bd.npoints < 3) return 0;
    remove_boundary_self_intersections(&bd, b.edges, b.nloops);
    b.direction *= orient_block_boundary(&bd);
    const int orientation = b.direction < 0 ? -1 : 1;
    if (refine_boundary_at_grid_lines(gco_data, &b, edges, tol, &bd) != 0) return -1;
    // Read only after the refinement, which can change the number of boundary points. The sizes
    // below depend on this value.
    const int n = bd.npoints;
    const int nu = b.nu, nv = b.nv;

    // 7. Degenerate ends.
    int ucode = 0, vcode = 0;
    // Preset to the ends of the grid, in the order u low, v low, u high, v high that the clamping
    // expects.
    double ext[4] = {b.u_values[0], b.v_values[0], b.u_values[nu - 1], b.v_values[nv - 1]};
    get_surface_extents(gco_data, surface, 0.01 * tol, &ucode, &vcode, ext);
    // The clamping must come before the box below is taken, so that the box does not reach past a
    // degenerate end.
    if (ucode + vcode > 0) clamp_boundary_to_degenerate_ends(ucode, vcode, ext, bd.points, n);

    // 8. The grid widened round the boundary.
    double bu0 = bd.points[0], bu1 = bu0, bv0 = bd.points[1], bv1 = bv0;
    for (int k = 1; k < n; ++k) {
        bu0 = std::min(bu0, bd.points[2 * k]);
        bu1 = std::max(bu1, bd.points[2 * k]);
        bv0 = std::min(bv0, bd.points[2 * k + 1]);
        bv1 = std::max(bv1, bd.points[2 * k + 1]);
    }
    // Writes through the block copy, so a grid supplied by the caller is widened in place.
    widen_grid(b.u_values, nu, bu0, bu1, ucode, ext[0], ext[2]);
    widen_grid(b.v_values, nv, bv0, bv1, vcode, ext[1], ext[3]);

    // 6. Work arrays, sized once for the block. The crossing room covers
    // every grid line a boundary segment can meet, so nothing is written
    // past it however often the boundary crosses the grid.
    long crossings = 4L * n + 10L * (nu + nv) * b.nloops, bound = 0;
    for (int k = 0; k < n; ++k) {
        // Finds the end point of the segment starting at k. A loop_starts entry of -1 marks the
        // first point of a loop, and the last point of a loop joins back to it. With loops
        // starting at 0 and 4, point 3 pairs with point 0.
        int q = k + 1 < n && bd.loop_starts[k + 1] != -1 ? k + 1 : k;
        if (q == k)
            while (q > 0 && bd.loop_starts[q] != -1) --q;
        const double seg[4] = {bd.points[2 * k], bd.points[2 * k + 1], bd.points[2 * q], bd.points[2 * q + 1]};
        int ulo = 0, uhi = 0, vlo = 0, vhi = 0;
        find_grid_intervals(&b, seg, &ulo, &uhi, &vlo, &vhi);
        // Counts the lines met in each direction, plus a product term for the cells spanned.
        // Intervals 1 to 3 in u and 2 to 3 in v give 3 + 2 + 2 * 1 = 7.
        bound += (uhi - ulo + 1) + (vhi - vlo + 1) + static_cast<long>(uhi - ulo) * (vhi - vlo);
    }
    crossings = std::max(crossings, bound);
    const size_t nodes = static_cast<size_t>(nu) * nv;
    // Tested before the large arrays are allocated. The limit also keeps the record count within
    // int for the cast further down.
    if (n + crossings > 50000000L || nodes > 50000000u) {
        print_progress_error("Initial error allocation failure\n");
        return -1;
    }
    std::vector<Grid_intersection> records(static_cast<size_t>(n + crossings));
    std::vector<double> node_values(5 * nodes);
    std::vector<Grid_cell> cells(static_cast<size_t>(nu - 1) * (nv - 1));
    std::vector<Grid_node_state> states(nodes);
    const long P = 5L * nu + static_cast<long>(nv) * (nu + 5) + 2L * n;
    // If this allocation fails, init_block_fsurf is not reached and fsurf stays as the caller
    // passed it. Once it has been initialised, no later return in this function frees its arrays,
    // so they stay with the caller even on failure. Both point stores get the same room, P.
    if (alloc_facet_points(&w.set, static_cast<int>(P), static_cast<int>(std::min<long>(nodes * (nedges + 4), 1L << 26)),
                           static_cast<int>(std::max<size_t>(nodes, 1))) != 0 ||
        init_block_fsurf(fsurf, static_cast<int>(P)) != 0) {
        print_progress_error("Initial error allocation failure\n");
        return -1;
    }

    // 9 - 12. Grid, crossings, node states and facet points.
    if (eval_grid_nodes_and_cells(gco_data, &b, node_values.data(), cells.data()) != 0) return -1;
    // The snapped copy occupies the second half of the boundary's point array, so that array must
    // have room for 2 * n points. The unsnapped points in the first half are kept.
    double *snapped = bd.points + 2 * static_cast<size_t>(n);
    std::memcpy(snapped, bd.points, sizeof(double) * 2 * static_cast<size_t>(n));
    // The snapping distance is 1% of the mean grid interval, capped at 0.02. Eleven lines from 0
    // to 10 give 0.01.
    const double su = std::min(0.02, 0.01 * (b.u_values[nu - 1] - b.u_values[0]) / (nu - 1));
    const double sv = std::min(0.02, 0.01 * (b.v_values[nv - 1] - b.v_values[0]) / (nv - 1));
    int nsnapped = 0, nrecords = 0;
    if (intersect_boundary_with_grid(&b, snapped, n, bd.loop_starts, su, sv, 0, records.data(),
                                     static_cast<int>(records.size()), &nsnapped, &nrecords) != 0)
        return -1;
    // The order matters: the node states are derived from the crossing records, and the facet
    // points are then added from both. The chain stops at the first step that fails.
    if (classify_grid_nodes(&b, snapped, bd.loop_starts, n, records.data(), nrecords, states.data()) != 0 ||
        add_grid_node_facet_points(&b, records.data(), &w.set, fsurf, node_values.data(), states.data()) != 0 ||
        add_intersection_facet_points(&b, node_values.data(), records.data(), nrecords, &w.set, fsurf) != 0 ||
        add_boundary_facet_points(&b, records.data(), nsnapped, snapped, n, 0, cells.data(), bd.codes, &w.set,
                                  fsurf) != 0)
        return -1;

    // 13. The single facet, or the tracing of every grid facet.
    int result = 0;
    find_single_facet_loop(bd.codes, bd.loop_starts, n, 0, nv);
    // The flag sits just after the first 2 * n entries of codes, so that array needs at least 2 *
    // n + 1 entries.
    if (bd.codes[2 * n] == 1) {
        if (make_single_boundary_facet(bd.codes, bd.loop_starts, n, &b, cells.data(), &w.set) != 0) return -1;
    } else if (trace_grid_facets(&b, n, bd.loop_starts, bd.codes, 0, records.data(), &nrecords, &nsnapped,
                                 states.data(), cells.data(), &w.set) != 0) {
        // A failed trace does not end the call. The facets found so far are still turned into
        // groups and triangles, and -2 is returned at the end unless a later step fails with -1.
        result = -2;
    }
    if (w.set.nfacets == 0) return -1;

    // 16 - 19. Groups, triangles, surface points and normals.
    make_facet_groups(w.set, fsurf, surface, ucode + vcode >= 1, tol);
    if (!fsurf->groups) return -1;
    // Negating u mirrors the polygons and so reverses their turning sense: (1,0), (2,0), (2,1)
    // runs counterclockwise, its mirror image clockwise. A reversed block is triangulated in this
    // mirrored form.
    auto flip_u = [fsurf]() {
        for (int k = 0; k < fsurf->npoints; ++k) fsurf->uv[2 * k] = -fsurf->uv[2 * k];
    };
    if (orientation < 0) flip_u();
    const int triangulated = triangulate_fsurf_groups(fsurf);
    // Mirrored back before the result is tested, so uv holds true parameters even on failure, and
    // before the surface is evaluated from them.
    if (orientation < 0) flip_u();
    if (triangulated != 0) return -1;
    update_fsurf_bbox(fsurf);
    if (eval_fsurf_points_and_normals(fsurf, gco_data, surface) != 0) {
        print_progress_error("Error in generation of fsurf points and normals\n");
        return -1;
    }
    if (orientation < 0)
        for (int g = 0; g < fsurf->ngroups; ++g) {
            Ogl_facet_group &grp = fsurf->groups[g];
            // loops[0] is the point count of the group's first loop, so 3 * m components are
            // negated, 9 for a triangle.
            const int m = grp.loops ? grp.loops[0] : 0;
            for (int k = 0; grp.point_normals && k < 3 * m; ++k) grp.point_normals[k] = -grp.point_normals[k];
        }

    // 20. Points of the boundary back onto their edge curves.
    const int *records_of = b.edges + bd.nedges;
    for (int k = 0; k < bd.nedges; ++k) {
        const int slot = boundary_slot_edge(&bd, k);
        if (slot < 0) continue;
        const int r = records_of[slot];
        if (r < 0) continue;
        const int curve = edges[r].curve;
        // An edge owns the points from its start up to the start of the next edge, or to n for the
        // last one. Starts can carry a sign, so starts of 0, 5 and -9 with n = 14 give points 0 to
        // 4, 5 to 8 and 9 to 13.
        const int from = std::abs(bd.edge_starts[k]), to = k + 1 < bd.nedges ? std::abs(bd.edge_starts[k + 1]) : n;
        for (int p = from; p < to && p < n; ++p) {
            // For a boundary point, codes holds the index of its facet point in fsurf. Values
            // outside the point range are skipped.
            const int catid = bd.codes[p];
            if (catid < 0 || catid >= fsurf->npoints) continue;
            double foot[3], t = 0.0, d = 0.0;
            double *x = fsurf->points + 3 * static_cast<size_t>(catid);
            // A point moves only if the projection succeeds and the curve is closer than the facet
            // tolerance; otherwise it keeps its place on the surface. Only the position changes,
            // not uv or the normals.
            if (project_point_to_curve_fixed_tol(gco_data, curve, x, foot, &t, &d) == 0 && d < tol)
                std::memcpy(x, foot, sizeof(foot));
        }
    }
    return result;
}
