// The facetting of a general face on its base surface's parameter grid:
// the grid vertices inside the face become facet points, the boundary is
// offset a little into the face, the strip between boundary and offset is
// fanned into facets, and the grid cells inside the offset are traced into
// triangles (or quadrilaterals when every cell is planar). Boundary points
// keep the point ids of their edges, so that the face stays joined to its
// neighbours. The crossing records, the node classes, the facet points of
// grid vertices, crossings and offset points, and the tracing are the
// facetting's own (brep/facet.h), run here on the solid's facet list alone.
//
// Every work array is sized once per face from its grid and boundary.
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/solid_facets/solid_facets_internal.h"

#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The work of one face, released on every way out.
struct Face_work {
    // Points at the by-value block of facet_base_surface, a parameter that outlives this struct,
    // so the destructor can still reach the grid arrays through it.
    Ogl_surface_block *block = nullptr;
    // True once the grid arrays belong to this face's work. A grid that came with the block stays
    // with its owner and must not be freed here.
    bool grid_made = false;
    // Value-initialised, so that the four pointers are null until they are allocated and an early
    // return frees nothing but nulls.
    Block_boundary boundary{};
    ~Face_work()
    {
        std::free(boundary.points);
        std::free(boundary.loop_starts);
        std::free(boundary.codes);
        std::free(boundary.edge_starts);
        if (grid_made && block) {
            std::free(block->u_values);
            std::free(block->v_values);
        }
    }
};

// Nodes lie row by row with j running fastest, five doubles each, the space point from the third
// on. With nv = 4, node (1, 2) is number 6 and its x is at 5 * 6 + 2 = 32.
const double *node_xyz(const double *nodes, int nv, int i, int j) { return nodes + 5 * (static_cast<size_t>(i) * nv + j) + 2; }
double *node_xyz(double *nodes, int nv, int i, int j) { return nodes + 5 * (static_cast<size_t>(i) * nv + j) + 2; }

// Moves every point of a grid line 10% of the way to its neighbour line.
void relieve_line(double *nodes, int nu, int nv, bool along_u, int line, int towards)
{
    const int count = along_u ? nv : nu;
    for (int k = 0; k < count; ++k) {
        // The point p is changed in place while q is only read, so the order of the calls matters
        // when the grid has just two lines: the second relief then moves towards an already moved
        // line.
        double *p = along_u ? node_xyz(nodes, nv, line, k) : node_xyz(nodes, nv, k, line);
        const double *q = along_u ? node_xyz(nodes, nv, towards, k) : node_xyz(nodes, nv, k, towards);
        for (int c = 0; c < 3; ++c) p[c] += 0.1 * (q[c] - p[c]);
    }
}

// Compares the squared distance, so 1e-10 means that two points closer than 1e-5 count as one.
bool collapsed(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1e-10;
}

}  // namespace

// ---- grid points and cells --------------------------------------------------------------------------

int relieve_grid_poles(const Ogl_surface_block *block, double *nodes)
{
    const int nu = block->nu, nv = block->nv;
    // The code names the collapsed sides: 1 the first u line, 2 the last, 3 both; 4 the first v
    // line, 5 the last, 6 both. move_pole_boundary_points decodes these same values, so the two
    // must change together.
    int code = 0;
    if (nu < 2 || nv < 2) return 0;
    // The first two points of the line stand for the whole of it: where they coincide, the line is
    // taken as shrunk to a pole. Pulling it 10% towards its neighbour gives the cells along it
    // some width again.
    if (collapsed(node_xyz(nodes, nv, 0, 0), node_xyz(nodes, nv, 0, 1))) {
        relieve_line(nodes, nu, nv, true, 0, 1);
        code = 1;
    }
    if (collapsed(node_xyz(nodes, nv, nu - 1, 0), node_xyz(nodes, nv, nu - 1, 1))) {
        relieve_line(nodes, nu, nv, true, nu - 1, nu - 2);
        code += 2;
    }
    // On a surface of revolution only the two u sides are tested, so the code returned here is at
    // most 3.
    if (block->surface_type == GCO_SREVOLUTION) return code;
    if (collapsed(node_xyz(nodes, nv, 0, 0), node_xyz(nodes, nv, 1, 0))) {
        relieve_line(nodes, nu, nv, false, 0, 1);
        code = 4;
    }
    if (collapsed(node_xyz(nodes, nv, 0, nv - 1), node_xyz(nodes, nv, 1, nv - 1))) {
        relieve_line(nodes, nu, nv, false, nv - 1, nv - 2);
        // The first v line has already set 4 if it collapsed, so 4 turns into 6 for both sides;
        // otherwise the last line alone gives 5.
        code = code == 4 ? 6 : 5;
    }
    return code;
}

int eval_grid_points_and_cells(Gco_data *gco_data, const Ogl_surface_block *block, double *nodes, Grid_cell *cells,
                               int *pole_code)
{
    // The order is fixed: the poles are relieved on evaluated points, and the cells are formed
    // from the relieved ones. Formed earlier, the cells along a pole would be built on sides of no
    // length.
    if (eval_grid_nodes(gco_data, block, nodes) != 0) return -1;
    *pole_code = relieve_grid_poles(block, nodes);
    form_grid_cells(gco_data, block, nodes, cells);
    return 0;
}

// Tests whether D lies in the plane of A, B and C. The answer 0 also covers corners that give no
// usable plane, which sends the face to triangles instead of quadrilaterals.
int quad_points_coplanar(const double *A, const double *B, const double *C, const double *D)
{
    double ab[3], ac[3], ad[3], n[3];
    vec3_sub(B, A, ab);
    vec3_sub(C, A, ac);
    vec3_sub(D, A, ad);
    vec3_cross(ab, ac, n);
    const double scale = vec3_length(ab) * vec3_length(ac);
    // Written as a negated comparison so that a NaN length is refused along with a zero one.
    if (!(scale > 0.0)) return 0;
    // Divided by both side lengths, the cross product has the sine of the angle at A as its
    // length. The test on m below is thus one of angle and does not depend on the size of the
    // cell.
    for (double &x : n) x /= scale;
    const double m = vec3_length(n);
    if (m < 1e-6) return 0;
    // Dividing by m makes this a true distance. For a unit square with D lifted by 1e-5 the result
    // is 1e-5, which is over 9e-6, so the cell is not planar.
    return std::fabs((ad[0] * n[0] + ad[1] * n[1] + ad[2] * n[2]) / m) < 9e-6 ? 1 : 0;
}

int grid_cells_planar(const Ogl_surface_block *block, const double *nodes)
{
    // The cells are judged one by one, not against a common plane. A cylinder with grid lines
    // along its rulings is curved, yet its cells are flat and the answer is 1. One bent cell is
    // enough for 0.
    const int nu = block->nu, nv = block->nv;
    for (int i = 0; i + 1 < nu; ++i)
        for (int j = 0; j + 1 < nv; ++j)
            if (!quad_points_coplanar(node_xyz(nodes, nv, i, j), node_xyz(nodes, nv, i + 1, j),
                                      node_xyz(nodes, nv, i + 1, j + 1), node_xyz(nodes, nv, i, j + 1)))
                return 0;
    return 1;
}

int facet_single_planar_cell(const Ogl_surface_block *block, const Grid_cell *cell, const int *ids,
                             const int *loop_starts, int L, Facet_point_set *list)
{
    // The plane takes its direction from the cell and its position from the first boundary point,
    // so L must be at least 1.
    const double *n = cell->n1, *P0 = list->points[ids[0]].xyz;
    for (int k = 0; k < L; ++k) {
        const double *P = list->points[ids[k]].xyz;
        // A point further than 1e-5 from the plane gives -1 before anything is stored. The caller
        // doesn't treat that as a failure but goes on with the general facetting.
        if (std::fabs(n[0] * (P[0] - P0[0]) + n[1] * (P[1] - P0[1]) + n[2] * (P[2] - P0[2])) > 1e-5) return -1;
    }
    return store_boundary_facet(ids, loop_starts, L, n, block->direction, list);
}

// ---- poles -------------------------------------------------------------------------------------------

void untangle_pole_point(double *uv, const int *loop_starts, int L, int k, int direction, double pole,
                         double neighbour, double old_other)
{
    // direction 0: the pole is a u value (the point's u moves to it), 1: a v value.
    const int first = [&] {
        // Walks back to the mark -1 that opens the loop of k; index 0 ends the walk in any case.
        // With the end found below, the intersection test sees this loop alone.
        int f = k;
        while (f > 0 && loop_starts[f] != -1) --f;
        return f;
    }();
    int end = first + 1;
    while (end < L && loop_starts[end] != -1) ++end;
    const int count = end - first;
    const int p = prev_loop_point(loop_starts, L, k), q = next_loop_point(loop_starts, L, k);
    const int o = 1 - direction;
    // Tells whether the loop crosses itself at the moment. With three points or fewer it has no
    // two sides that could cross, so the test is left out.
    auto crossing = [&] {
        int a = 0, b = 0;
        return count >= 4 && check_polygon_self_intersection(uv + 2 * first, count, &a, &b) == -1;
    };
    const double mean = 0.5 * (uv[2 * p + o] + uv[2 * q + o]);
    // The first remedy puts the point back closer to the pole and to its old other coordinate.
    // With the pole at 0 and the neighbour at 0.4, the caller's 0.2 becomes 0.02 and then 0.004.
    // The loop is tested before each move, so a placement that works is kept.
    for (double g : {0.95, 0.99}) {
        if (!crossing()) return;
        uv[2 * k + direction] = (1.0 - g) * neighbour + g * pole;
        uv[2 * k + o] = g * old_other + (1.0 - g) * mean;
    }
    const double spread = uv[2 * q + o] - uv[2 * p + o];
    // The second remedy leaves the distance from the pole alone and slides the point sideways, to
    // the middle of its neighbours and then alternately to either side. For neighbours at 1 and 3
    // the places tried are 2, 2.2, 1.8, 2.4 and so on.
    for (double f : {0.0, 0.0, 0.1, -0.1, 0.2, -0.2, 0.3, -0.3, 0.4, -0.4}) {
        if (!crossing()) return;
        uv[2 * k + o] = mean + f * spread;
    }
}

void move_pole_boundary_points(const Ogl_surface_block *block, int code, double *uv, const int *loop_starts, int L)
{
    // Unfolds the code of relieve_grid_poles into the four sides of the grid. Code 3 switches on
    // both u sides and code 6 both v sides; code 0 leaves the boundary as it is.
    struct Side {
        bool on;
        int direction;   // 0 a u pole, 1 a v pole
        bool last;
    } sides[4] = {
        {code == 1 || code == 3, 0, false},
        {code == 2 || code == 3, 0, true},
        {code == 4 || code == 6, 1, false},
        {code == 5 || code == 6, 1, true},
    };
    for (const Side &s : sides) {
        if (!s.on) continue;
        const double *values = s.direction == 0 ? block->u_values : block->v_values;
        const int count = s.direction == 0 ? block->nu : block->nv;
        const double pole = s.last ? values[count - 1] : values[0];
        const int d = s.direction, o = 1 - d;
        // Loop order, each loop's first point after its others.
        for (int first = 0; first < L;) {
            int end = first + 1;
            while (end < L && loop_starts[end] != -1) ++end;
            // For a loop with points 0 to 3 the order is 1, 2, 3, 0. Points are moved in place, so
            // a later point sees the new position of the one before it.
            for (int step = 1; step <= end - first; ++step) {
                const int k = step < end - first ? first + step : first;
                const double x = uv[2 * k + d];
                // Points 1e-4 or more inside the pole, measured in its parameter, are left alone.
                if (!(s.last ? pole - x < 1e-4 : x - pole < 1e-4)) continue;
                const int p = prev_loop_point(loop_starts, L, k), q = next_loop_point(loop_starts, L, k);
                const double a = uv[2 * p + d], b = uv[2 * q + d];
                // Picks the neighbour nearer to the pole. If that one lies on the pole too, the
                // point keeps its pole parameter, because halfway between the two is the pole
                // again.
                const double neighbour = s.last ? std::max(a, b) : std::min(a, b);
                // Kept before the overwriting below, since untangle_pole_point needs the original
                // value to lead the point back.
                const double old_other = uv[2 * k + o];
                // Halfway from the pole to the nearer neighbour: with a pole at 0 and neighbours
                // at 0.3 and 0.5 the point goes to 0.15. The other coordinate becomes the
                // neighbours' mean, as at a pole its own value says little about the place.
                uv[2 * k + d] = 0.5 * (pole + neighbour);
                uv[2 * k + o] = 0.5 * (uv[2 * p + o] + uv[2 * q + o]);
                untangle_pole_point(uv, loop_starts, L, k, d, pole, neighbour, old_other);
            }
            first = end;
        }
    }
}

// ---- facet points --------------------------------------------------------------------------------------

int add_grid_facet_points(const Ogl_surface_block *block, Grid_intersection *records, const double *nodes,
                          Grid_node_state *states, Facet_point_set *list)
{
    const bool diags = solid_facets::diagnostics();
    if (diags) print_progress_info("Grid starting catid after %d ", list->npoints);
    if (add_grid_node_facet_points(block, records, list, nullptr, nodes, states) != 0) return -1;
    if (diags) print_progress_info("     ending catid %d\n", list->npoints);
    return 0;
}

int add_intersection_facet_points_catia(const Ogl_surface_block *block, const double *nodes,
                                        Grid_intersection *records, int count, Facet_point_set *list)
{
    return add_intersection_facet_points(block, nodes, records, count, list, nullptr);
}

int add_offset_facet_points_catia(const Ogl_surface_block *block, const Grid_intersection *records, int nsnapped,
                                  const double *offset, int L, int quad, const Grid_cell *cells, int *codes,
                                  Facet_point_set *list)
{
    const bool diags = solid_facets::diagnostics();
    if (diags) {
        print_progress_info("Offset points catia ids and facet within grid\n");
        print_progress_info(quad ? "quadrilateral facets\n" : "triangular facets\n");
    }
    if (add_boundary_facet_points(block, records, nsnapped, offset, L, quad, cells, codes, list, nullptr) != 0)
        return -1;
    // The flag stands in the loop condition, so without diagnostics the loop ends at once. By now
    // codes holds the point ids in its first L places and the facet numbers in the next L.
    for (int k = 0; diags && k < L; ++k)
        print_progress_info("uvoff %f %f, catid %d facet %d\n", offset[2 * k], offset[2 * k + 1], codes[k], codes[L + k]);
    return 0;
}

// ---- the strip between boundary and offset -------------------------------------------------------------

int facet_boundary_strip(const int *ids, const int *loop_starts, int L, const int *crossings, const int *firsts,
                         const int *offset_ids, const int *list_of_crossings, const Grid_intersection *records,
                         int direction, Facet_point_set *list)
{
    if (reserve_facets(list, 5 * L) != 0) return -1;
    const bool diags = solid_facets::diagnostics();
    auto xyz = [list](int id) { return list->points[id].xyz; };
    for (int k = 0; k < L; ++k) {
        // The successor wraps round within the loop, so the last segment closes on the loop's own
        // first point and not on the next loop.
        const int k1 = next_loop_point(loop_starts, L, k);
        const int Bk = ids[k], Bk1 = ids[k1], Ik = offset_ids[k], Ik1 = offset_ids[k1];
        const int c = crossings[k];
        // An offset segment that stays within its cell meets the boundary segment in a plain
        // four-sided piece: out along the boundary and back along the offset.
        if (c == 0) {
            if (diags) {
                print_progress_info("4 pts %d %d %d %d dirn %d\n", Bk, Bk1, Ik1, Ik, direction);
                const double *a = xyz(Ik), *b = xyz(Ik1), *p = xyz(Bk), *q = xyz(Bk1);
                print_progress_info("bndary inner points %f %f %f %f %f %f\n", a[0], a[1], a[2], b[0], b[1], b[2]);
                print_progress_info("bndary outer points %f %f %f %f %f %f\n", p[0], p[1], p[2], q[0], q[1], q[2]);
            }
            add_quad_facet(list, Bk, Bk1, Ik1, Ik, direction);
            continue;
        }
        // The crossings of segment k, ordered from Ik to Ik1. They become vertices of the strip
        // because the grid cells inside have vertices at the same points; a straight side past
        // them would leave cracks.
        const int *X = list_of_crossings + firsts[k];
        const int X1 = records[X[0]].catid, Xc = records[X[c - 1]].catid;
        if (diags) {
            print_progress_info("end 4 pts %d %d %d %d dirn %d\n", Bk, Bk1, X1, Ik, direction);
            const double *a = xyz(Ik), *b = xyz(X1), *p = xyz(Bk), *q = xyz(Bk1);
            print_progress_info("int/bdry inner points %f %f %f %f %f %f\n", a[0], a[1], a[2], b[0], b[1], b[2]);
            print_progress_info("bndary outer points %f %f %f %f %f %f\n", p[0], p[1], p[2], q[0], q[1], q[2]);
        }
        // With c crossings the piece becomes one quadrilateral and c triangles, all but the
        // quadrilateral fanned from Bk1. For c = 3 these are (Bk, Bk1, X1, Ik), (Bk1, Ik1, X3),
        // (Bk1, X2, X1) and (Bk1, X3, X2).
        add_quad_facet(list, Bk, Bk1, X1, Ik, direction);
        if (diags) {
            print_progress_info("end 3 pts %d %d %d dirn %d\n", Bk1, Ik1, Xc, direction);
            const double *a = xyz(Xc), *b = xyz(Ik1), *q = xyz(Bk1);
            print_progress_info("int/bdry inner points %f %f %f %f %f %f\n", a[0], a[1], a[2], b[0], b[1], b[2]);
            print_progress_info("bdry outer points %f %f %f \n", q[0], q[1], q[2]);
        }
        add_triangle_facet(list, Bk1, Ik1, Xc, direction);
        // With a single crossing there is no gap between crossings, and the loop doesn't run.
        for (int m = 0; m + 1 < c; ++m) {
            const int Xm = records[X[m]].catid, Xn = records[X[m + 1]].catid;
            if (diags) {
                print_progress_info("fill 3 pts %d %d %d  dirn %d\n", Bk1, Xn, Xm, direction);
                const double *a = xyz(Xm);
                print_progress_info("intsect inner points %f %f %f \n", a[0], a[1], a[2]);
            }
            add_triangle_facet(list, Bk1, Xn, Xm, direction);
        }
    }
    return 0;
}

// ---- the cells ----------------------------------------------------------------------------------------

int facet_grid_cells(const Ogl_surface_block *block, int L, const int *loop_starts, int *codes, int quad,
                     Grid_intersection *records, int *nrecords, int *nsnapped, Grid_node_state *states,
                     const Grid_cell *cells, Facet_point_set *list)
{
    const int nu = block->nu, nv = block->nv;
    // Room for two triangles in each cell: a grid of 3 by 4 lines has 6 cells and asks for 4 * 3 =
    // 12.
    if (reserve_facets(list, (2 * nu - 2) * (nv - 1)) != 0) return -1;
    return trace_grid_facets(block, L, loop_starts, codes, quad, records, nrecords, nsnapped, states, cells, list,
                             Grid_crossing_rules::catia);
}

// ---- the face -------------------------------------------------------------------------------------------

int facet_base_surface(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                       Facet_point_set *list)
{
    // Declared first, so that the returns below release whatever has been allocated by then. The
    // block is a copy, and the changes to its grid and direction don't reach the caller.
    Face_work w;
    w.block = &block;
    const int surface = block.surface;
    if (surface < 0 || !gco_data[surface].header) return -1;
    const bool diags = solid_facets::diagnostics();

    // 1. The grid, at the run's facet tolerance.
    if (block.nu < 2 || block.nv < 2 || !block.u_values || !block.v_values) {
        // The pointers are cleared and the ownership flag is set before the call. If the call
        // fails, the destructor then meets either nulls or arrays that were made here, not the
        // caller's.
        block.nu = block.nv = 0;
        block.u_values = block.v_values = nullptr;
        w.grid_made = true;
        if (get_surface_facet_grid(gco_data, 0, &block, current_facet_tolerance()) != 0 || block.nu < 2 ||
            block.nv < 2) {
            print_progress_error("Failure to create facet definition for base surface\n");
            return -1;
        }
    }
    const int nu = block.nu, nv = block.nv;

    // 2. The boundary with the edges' point ids, anticlockwise.
    int nedges = 0;
    for (int l = 0; l < block.nloops; ++l) nedges += block.loop_edges[l];
    if (nedges < 1) return -1;
    // One allocation holds five lists of nedges entries each, cut up by the pointers below.
    std::vector<int> lists(5 * static_cast<size_t>(nedges));
    int *recs = lists.data(), *sides = recs + nedges, *dirs = sides + nedges, *firsts = dirs + nedges,
        *offsets = firsts + nedges;
    if (sort_face_edge_directions(&block, index, nedges, edges, recs, sides, dirs, firsts) != 0) return -1;
    long total = 0;
    for (int q = 0; q < nedges; ++q) {
        const Ogl_edge_record &e = edges[recs[q]];
        if (e.npoints < 1 || !e.uv || !e.point_ids) return -1;
        // The last point of an edge is the first of the next one, so each edge adds one point less
        // than it has.
        total += e.npoints - 1;
        // The (u, v) pairs of an edge's second side follow those of the first. An edge of 5 points
        // used from side 1 starts at double 2 * 5 * 1 = 10.
        offsets[q] = 2 * e.npoints * sides[q];
    }
    // Fewer than three points enclose no area: the face succeeds without facets. A count above
    // 2^24 is refused before the sizes below are formed.
    if (total < 3 || total > (1 << 24)) return total < 3 ? 0 : -1;
    const int cap = static_cast<int>(total);
    Block_boundary &bd = w.boundary;
    // Four doubles a point: the boundary's (u, v) pairs first, then the offset boundary's, which
    // start right after the L pairs in use.
    bd.points = static_cast<double *>(std::malloc(sizeof(double) * 4 * static_cast<size_t>(cap)));
    bd.loop_starts = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(cap)));
    bd.codes = static_cast<int *>(std::malloc(sizeof(int) * (3 * static_cast<size_t>(cap) + 1)));
    bd.edge_starts = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(nedges)));
    if (!bd.points || !bd.loop_starts || !bd.codes || !bd.edge_starts) {
        print_progress_error("Initial error allocation failure\n");
        return -1;
    }
    int L = 0;
    double area = 0.0;
    // codes: the offset points' ids and facet numbers, the single-facet
    // flag, then the boundary's own ids.
    int *ids = bd.codes + 2 * cap + 1;
    // The boundary's ids start behind 2 * cap + 1 entries. L is not above cap, so the 2 * L codes
    // and the flag at codes[2 * L], written later, don't reach them.
    build_face_uv_boundary(&block, edges, recs, offsets, dirs, firsts, bd.points, bd.loop_starts, ids, bd.edge_starts,
                           &L, &area);
    for (int k = 0; k < L; ++k) bd.loop_starts[k] = 1;
    // A start that is zero or negative marks the first edge of a loop, with the position negated.
    // Starts 0, 4, 8, -12 thus put the mark -1 at points 0 and 12, and the other points keep 1.
    for (int q = 0; q < nedges; ++q)
        if (bd.edge_starts[q] <= 0 && -bd.edge_starts[q] < L) bd.loop_starts[-bd.edge_starts[q]] = -1;
    bd.npoints = bd.capacity = L;
    bd.nedges = nedges;
    bd.area = area;
    // The boundary was turned round. The ids are kept outside bd, so they have to be turned here
    // in the same way, or points and ids would no longer belong together: in each loop the first
    // stays and the rest are reversed, 7 8 9 10 becoming 7 10 9 8.
    if (orient_block_boundary(&bd) < 0) {
        for (int f = 0; f < L;) {
            int e = f + 1;
            while (e < L && bd.loop_starts[e] != -1) ++e;
            std::reverse(ids + f + 1, ids + e);
            f = e;
        }
        // The loops now run the other way, so the sign changes with them and the facets still face
        // the same side.
        block.direction = -block.direction;
    }

    // 3 - 4. Grid points and cells; a flat single cell is one facet.
    const size_t nodes = static_cast<size_t>(nu) * nv;
    std::vector<double> node_values(5 * nodes);
    std::vector<Grid_cell> cells(static_cast<size_t>(nu - 1) * (nv - 1));
    int pole = 0;
    if (eval_grid_points_and_cells(gco_data, &block, node_values.data(), cells.data(), &pole) != 0) return -1;
    const int quad = grid_cells_planar(&block, node_values.data());
    // Tried before the pole and offset steps, while the boundary is still untouched. If the
    // boundary doesn't lie in the cell's plane, nothing was stored and the general way follows.
    if (nu == 2 && nv == 2 && quad == 1 &&
        facet_single_planar_cell(&block, &cells[0], ids, bd.loop_starts, L, list) == 0)
        return 0;

    // 5 - 7. Poles, the offset boundary and its snap steps.
    move_pole_boundary_points(&block, pole, bd.points, bd.loop_starts, L);
    const double *U = block.u_values, *V = block.v_values;
    // One hundredth of the mean grid interval in each direction: for u from 0 to 10 on 11 lines,
    // du is 0.01. Both go by address to the offsetting and afterwards to the crossing search.
    double du = 0.01 * (U[nu - 1] - U[0]) / (nu - 1), dv = 0.01 * (V[nv - 1] - V[0]) / (nv - 1);
    double *offset = bd.points + 2 * static_cast<size_t>(L);
    if (offset_face_boundary(gco_data, surface, bd.points, L, bd.edge_starts, nedges, &du, &dv, offset) != 0) {
        print_progress_error("Error on surface %s %d\n", source_id_label, gco_data[surface].he_id);
        return -1;
    }
    if (diags) {
        print_progress_info("Boundary definition\nNbounds %d nedges %d\n", block.nloops, block.loop_edges[0]);
        for (int l = 1; l < block.nloops; ++l) print_progress_info(" %d", block.loop_edges[l]);
        print_progress_info("\n");
        for (int k = 0; k < L; ++k)
            print_progress_info("%2d u %8.5f, v %8.5f, off u %8.5f, v %8.5f\n", bd.loop_starts[k], bd.points[2 * k],
                                bd.points[2 * k + 1], offset[2 * k], offset[2 * k + 1]);
        for (int k = 0; k < L; ++k) print_progress_info("X %8.5f Y %8.5f,\n", offset[2 * k], offset[2 * k + 1]);
    }

    // 8. Crossings of the offset boundary with the grid. The room covers
    // every grid line a segment can meet.
    long bound = 4L * L + 10L * (nu + nv) * block.nloops;
    long reach = 0;
    for (int k = 0; k < L; ++k) {
        const int q = next_loop_point(bd.loop_starts, L, k);
        const double seg[4] = {offset[2 * k], offset[2 * k + 1], offset[2 * q], offset[2 * q + 1]};
        int ulo = 0, uhi = 0, vlo = 0, vhi = 0;
        find_grid_intervals(&block, seg, &ulo, &uhi, &vlo, &vhi);
        // Counts the u lines, the v lines and one diagonal for each cell the segment's range
        // spans. With u indices 2 apart and v indices 1 apart this gives 3 + 2 + 2 = 7.
        reach += (uhi - ulo + 1) + (vhi - vlo + 1) + static_cast<long>(uhi - ulo) * (vhi - vlo);
    }
    bound = std::max(bound, reach) + L;
    // Checked before the allocation; it also keeps the record count within the int it is cast to
    // below.
    if (bound > 50000000L || nodes > 50000000u) {
        print_progress_error("Initial error allocation failure\n");
        return -1;
    }
    // Filled before they are read: the room is not cleared first.
    std::unique_ptr<Grid_intersection[]> room(new (std::nothrow) Grid_intersection[static_cast<size_t>(bound)]);
    if (!room) {
        print_progress_error("Initial error allocation failure\n");
        return -1;
    }
    Grid_intersection *records = room.get();
    // Filled by classify_grid_nodes, then handed to the grid points and at last to the tracing, so
    // the classification has to come first.
    std::vector<Grid_node_state> states(nodes);
    int nsnapped = 0, nrecords = 0;
    if (intersect_boundary_with_grid(&block, offset, L, bd.loop_starts, du, dv, quad, records,
                                     static_cast<int>(bound), &nsnapped, &nrecords, Grid_crossing_rules::catia) != 0)
        return -1;

    // 9 - 11. Node classes and the facet points.
    if (classify_grid_nodes(&block, offset, bd.loop_starts, L, records, nrecords, states.data()) != 0 ||
        add_grid_facet_points(&block, records, node_values.data(), states.data(), list) != 0 ||
        add_intersection_facet_points_catia(&block, node_values.data(), records, nrecords, list) != 0)
        return -1;
    if (diags) {
        auto values = [](const double *x, int count) {
            for (int i = 0; i < count; ++i) print_progress_info(i % 11 == 10 ? "%f  \n" : "%f ", x[i]);
        };
        print_progress_info("Grid - nuvals %d nvvals %d\nuvals ", nu, nv);
        values(U, nu);
        print_progress_info("\nvvals ");
        values(V, nv);
        print_progress_info("\n");
        print_progress_info("Intersects of boundary with grid - first %d snapped\n", nsnapped);
        print_progress_info("num = (i*nvval+j)*3+lntype, i,j lower left corner in grid\n");
        print_progress_info("ln type = 0, const u, 1 const v, 2 diag\n");
        for (int r = 0; r < nrecords; ++r)
            print_progress_info("%d num %4d  seg %4d   u %8.5f, v %8.5f  catid %d\n", r, records[r].line,
                                records[r].point, records[r].u, records[r].v, records[r].catid);
    }
    int *codes = bd.codes;
    if (add_offset_facet_points_catia(&block, records, nsnapped, offset, L, quad, cells.data(), codes, list) != 0)
        return -1;

    // 12. The strip: per offset segment its crossings, in order along it.
    std::vector<int> strip(2 * static_cast<size_t>(L) + static_cast<size_t>(nrecords));
    int *count = strip.data(), *first = count + L, *order = first + L;
    // Only the counts and starts need clearing, since an entry of order is written before it is
    // read.
    std::fill(count, count + 2 * L, 0);
    // The snapped records at the front are passed over. The others must come grouped by segment:
    // first[k] and count[k] describe one unbroken run in order.
    for (int r = nsnapped, n = 0; r < nrecords; ++r) {
        const int k = records[r].point;
        if (count[k] == 0) first[k] = n;
        ++count[k];
        order[n++] = r;
    }
    if (facet_boundary_strip(ids, bd.loop_starts, L, count, first, codes, order, records, block.direction,
                             list) != 0)
        return -1;

    // 13. The offset boundary as one facet, or the grid cells traced.
    find_single_facet_loop(codes, bd.loop_starts, L, quad, nv);
    // Set when the offset boundary can be closed by one facet. The grid inside it then needs no
    // tracing.
    if (codes[2 * L] == 1)
        return make_single_boundary_facet(codes, bd.loop_starts, L, &block, cells.data(), list) == 0 ? 0 : -1;
    return facet_grid_cells(&block, L, bd.loop_starts, codes, quad, records, &nrecords, &nsnapped,
                            states.data(), cells.data(), list) == 0
               ? 0
               : -1;
}
