// The vertex and edge topology steps of the sewing: matched vertices merged
// into their representatives, free edges split where a listed vertex lies
// inside them, and vertices where faces meet in separate fans given one
// record per fan. The loop walk that finds the neighbouring edge of a face
// at a vertex is here too.
#include "brep/face_edge.h"
#include "brep/output_prep.h"
#include "brep/sew/bbox.h"
#include "brep/sew/sew.h"
#include "brep/sew/sew_internal.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using namespace sew;

namespace {

// ---- vertex index of the edge splitting -----------------------------------------------------------
// A uniform grid of about one cell per vertex over the vertices' box; a box
// query returns the list positions of the vertices in the cells it
// touches, in list order, so the splitting tests them in the order of the
// whole list.
struct Vertex_index {
    // Lower corner of the vertices' box and the cell edge lengths. A flat axis keeps a size of 1,
    // so the division in axis_cell never meets zero there.
    double lo[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    int dim[3] = {1, 1, 1};
    // The vertices of cell c are items[start[c]] up to, but not including, items[start[c + 1]];
    // start therefore has one entry more than there are cells, and an empty cell has two equal
    // bounds.
    std::vector<int> start, items;
    // Set only at the very end of build. While it is false, start and items may be empty, so query
    // must not be called and the caller tests the whole list instead.
    bool usable = false;

    // Stores list positions, not ids, and reads each vertex's coordinates once. Each listed id
    // must be a vertex record, and the positions must not move while the index is in use.
    void build(Gco_data *g, const int *verts, int n)
    {
        if (n <= 0) return;
        double hi[3];
        for (int k = 0; k < 3; ++k) lo[k] = hi[k] = vertex(g, verts[0])->org[k];
        for (int i = 1; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                const double c = vertex(g, verts[i])->org[k];
                lo[k] = std::min(lo[k], c);
                hi[k] = std::max(hi[k], c);
            }
        double ext[3], maxext = 0.0;
        for (int k = 0; k < 3; ++k) {
            ext[k] = hi[k] - lo[k];
            if (!std::isfinite(ext[k])) return;
            maxext = std::max(maxext, ext[k]);
        }
        // Vertices that all share one point span no box to divide, so the index stays unusable.
        if (!(maxext > 0.0)) return;
        // Cells near cubic, about n of them; a flat axis gets one.
        const double cell = std::max(maxext / std::max(1.0, std::cbrt(static_cast<double>(n))), maxext * 1e-6);
        // With 30 vertices in a box of 10 x 10 x 0, the cell is 10 / 3.107 = 3.218, which gives 4
        // x 4 x 1 cells, each 2.5 wide in the first two axes.
        long long total = 1;
        for (int k = 0; k < 3; ++k) {
            dim[k] = clamped_int(ext[k] / cell, 0, 1023) + 1;
            size[k] = ext[k] > 0.0 ? ext[k] / dim[k] : 1.0;
            total *= dim[k];
        }
        // Keeps the memory and the counting pass in proportion to the list: 30 vertices permit 184
        // cells. Beyond that the whole-list scan is used.
        if (total > 4LL * n + 64) return;
        start.assign(static_cast<size_t>(total) + 1, 0);
        std::vector<int> cell_of(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            cell_of[i] = cell_index(vertex(g, verts[i])->org);
            // Counting one place higher lets the running sum below turn counts into start offsets.
            // Three vertices in cells 2, 0 and 2 of three cells give start = 0, 1, 1, 3 and items
            // = 1, 0, 2.
            start[cell_of[i] + 1]++;
        }
        for (long long c = 0; c < total; ++c) start[c + 1] += start[c];
        items.assign(static_cast<size_t>(n), 0);
        std::vector<int> fill(start.begin(), start.end() - 1);
        // fill is a moving copy of the offsets, so start itself stays intact. Going through the
        // list in order leaves the positions ascending inside each cell.
        for (int i = 0; i < n; ++i) items[fill[cell_of[i]]++] = i;
        usable = true;
    }
    int axis_cell(int k, double x) const
    {
        const double c = std::floor((x - lo[k]) / size[k]);
        // Written as a negated comparison so that a NaN also lands in cell 0 and is never
        // converted to an integer. Points outside the box are clamped to the border cells, which
        // means that a query box lying wholly outside still returns the vertices of those cells;
        // the caller has to test the coordinates itself.
        if (!(c >= 0.0)) return 0;
        return c >= dim[k] ? dim[k] - 1 : static_cast<int>(c);
    }
    int cell_index(const double *p) const
    {
        return (axis_cell(0, p[0]) * dim[1] + axis_cell(1, p[1])) * dim[2] + axis_cell(2, p[2]);
    }
    // Positions of the vertices in cells the box touches, ascending.
    void query(const double *box, std::vector<int> &out) const
    {
        out.clear();
        int a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = axis_cell(k, box[k]);
            b[k] = axis_cell(k, box[k + 3]);
            // An inverted or NaN box gives an empty result.
            if (!(box[k] <= box[k + 3])) return;
        }
        for (int x = a[0]; x <= b[0]; ++x)
            for (int y = a[1]; y <= b[1]; ++y)
                for (int z = a[2]; z <= b[2]; ++z) {
                    const int c = (x * dim[1] + y) * dim[2] + z;
                    out.insert(out.end(), items.begin() + start[c], items.begin() + start[c + 1]);
                }
        // The cells are visited in grid order, which is not list order. Sorting restores it, so
        // that the outcome of the splitting does not depend on how the grid was laid out.
        std::sort(out.begin(), out.end());
    }
};

// The box is three minima followed by three maxima. Points on its boundary count as inside.
bool inside_box(const double *p, const double *box)
{
    return p[0] >= box[0] && p[0] <= box[3] && p[1] >= box[1] && p[1] <= box[4] && p[2] >= box[2] && p[2] <= box[5];
}

// Appends one entry to the free-edge list (malloc'ed, owned by the
// caller), growing it when its room is full.
bool append_edge(int **edges, int *capacity, int *count, int id)
{
    if (*count >= *capacity) {
        const int room = *capacity > 0 ? 2 * *capacity : 16;
        // The result goes to a separate pointer first: when realloc fails, the old list is still
        // valid and still belongs to the caller, with its count and capacity unchanged.
        int *grown = static_cast<int *>(std::realloc(*edges, sizeof(int) * static_cast<size_t>(room)));
        if (!grown) return false;
        *edges = grown;
        *capacity = room;
    }
    (*edges)[(*count)++] = id;
    return true;
}

// Splits the free edge e at listed vertex v whose foot on the curve is at
// parameter t. 0, 1 when a face refused the split, or a result code.
int split_one(GCO_block_struct *block, int e, int v, double t, const double *foot, int *start, int *new_edge_out)
{
    Gco_data *g = block->gco_data;
    int new_edge = 0, new_curve = 0;
    // Two slots are reserved before any topology is touched. The first call moves *start past the
    // slot it returns, so the second search begins behind it; the comparison below guards against
    // both getting the same slot.
    find_free_gco_slot(g, start, &block->num_ents, &new_edge);
    find_free_gco_slot(g, start, &block->num_ents, &new_curve);
    if (new_curve == new_edge) find_free_gco_slot(g, start, &block->num_ents, &new_curve);
    if (debug_on()) print_progress_info("Vertex %d splits edge %d, new edge id %d\n", v, e, new_edge);
    if (new_curve >= block->nalloc || new_edge >= block->nalloc) {
        if (grow_gco_data(block, 500) != 0) {
            // The slots were counted but never made: the block keeps only records it has.
            block->num_ents = std::min(block->num_ents, block->nalloc);
            return SEW_NO_MEMORY;
        }
        // Growing may move the records, so the base pointer is read again, and ed and org are
        // fetched only after this point.
        g = block->gco_data;
    }
    Gco_edge *ed = edge(g, e);
    const double *org = vertex(g, v)->org;
    bool refused = false;
    for (int k = 0; k < ed->nface && k < 2; ++k) {
        const int f = ed->faceid[k];
        Gco_face *fc = face(g, f);
        int dom = 0, pos = 0, idx = 0;
        if (!fc || fc->ndom <= 0 || find_face_edge(fc, e, &dom, &pos, &idx) != 0) {
            if (debug_on()) print_progress_error("Error in sort edge processing\n");
            return SEW_EDGE_NOT_IN_FACE;
        }
        // The middle value serves when the slot carries no uv curve. Otherwise u is the parameter
        // near the vertex on that uv curve, which need not equal t, the parameter on the space
        // curve.
        double u = 0.5;
        refused = false;
        if (fc->edgecurve && fc->edgecurve[idx]) {
            double u0 = 0.0, u1 = 0.0;
            get_pcurve_extents(fc->edgecurve[idx], &u0, &u1);
            if (find_uv_curve_param_near_point(g, fc->surfid, fc->edgecurve[idx], org, &u) != 0) {
                if (debug_on()) print_progress_error("Error in sort edge vertex processing\n");
                return SEW_UV_FAILED;
            }
            // A cut within 1e-5 of the uv parameter span from either end would leave a degenerate
            // piece. For a span of 0 to 2, u must keep 0.00002 away from 0 and from 2. The
            // absolute values make the test work for a descending range as well.
            const double margin = 1e-5 * (u1 - u0);
            if (std::fabs(u - u0) < std::fabs(margin) || std::fabs(u1 - u) < std::fabs(margin)) {
                if (debug_on()) print_progress_error("Edge split rejected as too close to end of edge\n");
                refused = true;
            }
        }
        if (!refused && split_face_edge_slot(g, f, dom, idx, u, new_edge) != 0) {
            if (debug_on()) print_progress_error("Error in sort edge split processing\n");
            return SEW_UV_FAILED;
        }
    }
    // Leaves before the curve is cut and before the edge's ends change. The caller takes 1 as a
    // reason to go on with the next vertex, not as an error.
    if (refused) return 1;
    if (split_curve_entity_at_param(g, ed->curvid, new_curve, t) != 0) {
        if (debug_on()) print_progress_error("Error in sort edge curve processing\n");
        return SEW_CURVE_FAILED;
    }
    // These extents only check that the shortened curve can still be read; the caller fetches them
    // again for its own use.
    double t0 = 0.0, t1 = 0.0;
    if (get_curve_extents(g, ed->curvid, &t0, &t1) != 0) return SEW_CURVE_FAILED;
    // The split makes a vertex record of its own at the foot point; the
    // listed vertex takes its place at its own position.
    const Gco_data kept = g[v];
    // The plain struct copy in kept now holds the listed vertex's pointers. With the record
    // blanked, the call below cannot overwrite that data, and deleting the temporary vertex cannot
    // free it.
    g[v] = Gco_data{0, 0, nullptr, nullptr, nullptr, nullptr};
    const double at[3] = {foot[0], foot[1], foot[2]};
    create_split_edge_and_vertex(g, e, new_curve, at, new_edge, v);
    delete_record(g, v);
    // The edges refer to vertices by id, so putting the record back under the same id makes the
    // listed vertex their common end without any further change to the edges.
    g[v] = kept;
    if (!edge(g, new_edge)) return SEW_NO_MEMORY;
    // The restored vertex still has its edge list from before the split, so both pieces have to be
    // entered here.
    if (add_vertex_edge_id(g, v, e) != 0 || add_vertex_edge_id(g, v, new_edge) != 0) return SEW_NO_MEMORY;
    *new_edge_out = new_edge;
    return 0;
}

} // namespace

// ---- vertex merging -------------------------------------------------------------------------------------
int merge_matched_vertices(Gco_data *gco_data, int *nvertices, int *vertices, int, int nreps,
                           const int *rep_positions, const int *rep_table, const int *match_counts)
{
    // Allocation failures of the vectors are turned into a result code. Any error return leaves
    // the representatives handled so far merged, and the vertex list not yet compacted.
    try {
        // The merged vertices of each representative in list order, found once.
        const int n = *nvertices;
        // Chains through the list positions replace a search of the whole list for each
        // representative. For rep_table = -1, 0, -1, 0, 0 the chain of position 0 is first = 1,
        // next[1] = 3, next[3] = 4.
        std::vector<int> first(static_cast<size_t>(n), -1), next(static_cast<size_t>(n), -1),
            last(static_cast<size_t>(n), -1);
        for (int i = 0; i < n; ++i) {
            const int r = rep_table[i];
            if (r < 0 || r >= n) continue;
            if (first[r] < 0) first[r] = i;
            else next[last[r]] = i;
            last[r] = i;
        }
        std::vector<int> list;
        for (int r = 0; r < nreps; ++r) {
            if (match_counts[r] <= 0) continue;
            const int rp = rep_positions[r];
            const int rv = vertices[rp];
            Gco_vertex *rep = vertex(gco_data, rv);
            if (!rep) return SEW_VERTEX_EDGE;
            // Starts from the representative's own edges, so an edge it shares with a merged
            // vertex is found as listed and not entered a second time.
            list.assign(rep->edgelist, rep->edgelist + std::max(rep->ncurves, 0));
            for (int i = first[rp]; i >= 0; i = next[i]) {
                const int mv = vertices[i];
                Gco_vertex *merged = vertex(gco_data, mv);
                if (!merged) continue;
                for (int c = 0; c < merged->ncurves; ++c) {
                    const int id = merged->edgelist[c];
                    Gco_edge *e = edge(gco_data, id);
                    if (!e) return SEW_VERTEX_EDGE;
                    const bool listed = std::find(list.begin(), list.end(), id) != list.end();
                    if (!listed) {
                        list.push_back(id);
                        // A closed edge occupies two places in its vertex's list, one for each
                        // end, and next_edge_at_vertex and the fan gathering count on that.
                        if (e->vertid[0] == e->vertid[1]) list.push_back(id);
                    }
                    // One end is moved for each entry. A closed edge listed twice has its start
                    // moved by the first entry and its end by the second, when the start no longer
                    // matches. An unlisted edge with neither end here means inconsistent topology.
                    if (e->vertid[0] == mv) e->vertid[0] = rv;
                    else if (e->vertid[1] == mv) e->vertid[1] = rv;
                    else if (!listed) return SEW_VERTEX_EDGE;
                }
                free_vertex(reinterpret_cast<Gco_vertex **>(&gco_data[mv].entity));
                free_entity_header(&gco_data[mv].header);
                gco_data[mv].he_id = GCO_ID_DELETED;
            }
            rep = vertex(gco_data, rv);
            // Taken from malloc because vertex edge lists are released with free. The extra
            // element keeps the request above zero bytes, so a null result can only mean failure.
            int *edges = static_cast<int *>(std::malloc(sizeof(int) * (list.size() + 1)));
            if (!edges) return SEW_NO_MEMORY;
            std::copy(list.begin(), list.end(), edges);
            std::free(rep->edgelist);
            rep->edgelist = edges;
            rep->ncurves = static_cast<int>(list.size());
            improve_vertex_position(gco_data, rv, 0.001);
        }
        // Drops the merged ids and keeps the order of the rest. The positions in rep_positions and
        // rep_table describe the list before this step and no longer fit it afterwards.
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (gco_data[vertices[i]].header) vertices[kept++] = vertices[i];
        *nvertices = kept;
        return 0;
    } catch (const std::bad_alloc &) {
        return SEW_NO_MEMORY;
    }
}

// ---- edge splitting -----------------------------------------------------------------------------------------
int split_edges_at_vertices(GCO_block_struct *block, int *nedges, int **edges, int *capacity, int nvertices,
                            const int *vertices, int *start, double tolerance)
{
    try {
        // Built once for the whole call: a split puts the listed vertex back at its own position,
        // so the stored cells stay right.
        Vertex_index index;
        index.build(block->gco_data, vertices, nvertices);
        std::vector<int> candidates;
        // *nedges rises as pieces are appended, so each new piece is later tested against the
        // vertices in its turn. One edge can thus be cut at several vertices.
        for (int i = 0; i < *nedges; ++i) {
            Gco_data *g = block->gco_data;
            const int e = (*edges)[i];
            const Gco_edge *ed = edge(g, e);
            if (!ed) continue;
            double t0 = 0.0, t1 = 0.0;
            if (get_curve_extents(g, ed->curvid, &t0, &t1) != 0) return SEW_CURVE_FAILED;
            double box[6];
            bbox_set_empty(box);
            bbox_of_curve(&g[ed->curvid], box);
            // A box still inverted after the call holds no extent, and then each listed vertex is
            // tested without the box filter.
            const bool boxed = box[0] <= box[3];
            if (boxed)
                for (int k = 0; k < 3; ++k) {
                    // Vertices up to the tolerance away from the curve are accepted, so the box
                    // must reach that far. It is not renewed after a split, since it still
                    // encloses the shortened curve.
                    box[k] -= tolerance;
                    box[k + 3] += tolerance;
                }
            candidates.clear();
            if (boxed && index.usable) {
                index.query(box, candidates);
            } else {
                for (int j = 0; j < nvertices; ++j) candidates.push_back(j);
            }
            for (int j : candidates) {
                // A split in an earlier round may have moved the records, so the base, the edge
                // and the vertex are looked up again for each candidate.
                g = block->gco_data;
                const Gco_edge *cur = edge(g, e);
                const int v = vertices[j];
                const Gco_vertex *vx = vertex(g, v);
                // After a split the vertex is an end of both pieces, and this test keeps them from
                // being cut there again.
                if (!cur || !vx || v == cur->vertid[0] || v == cur->vertid[1]) continue;
                if (boxed && !inside_box(vx->org, box)) continue;
                double foot[3], t = 0.0, dist = 0.0;
                if (project_point_to_curve_fixed_tol(g, cur->curvid, vx->org, foot, &t, &dist) != 0) continue;
                const double span = t1 - t0;
                // The foot must lie strictly inside the curve's range: for t from 0 to 2, between
                // 0.00002 and 1.99998. The negated comparisons also turn away NaN results.
                if (!(dist < tolerance) || !(t > t0 + 1e-5 * span) || !(t < t1 - 1e-5 * span)) continue;
                const Gco_vertex *a = vertex(g, cur->vertid[0]), *b = vertex(g, cur->vertid[1]);
                // The parameter test alone says nothing about length, so a foot within the
                // tolerance of an end vertex is passed over too; it would cut off a piece shorter
                // than the sewing resolves.
                if ((a && distance3(foot, a->org) < tolerance) || (b && distance3(foot, b->org) < tolerance)) continue;
                int new_edge = 0;
                const int r = split_one(block, e, v, t, foot, start, &new_edge);
                if (r == 1) continue;
                if (r != 0) return r;
                g = block->gco_data;
                // The edge keeps only one part of its old curve, so later candidates must be
                // judged against the new range. Those on the other part are met again when the
                // loop reaches the new edge.
                if (get_curve_extents(g, edge(g, e)->curvid, &t0, &t1) != 0) return SEW_CURVE_FAILED;
                if (!append_edge(edges, capacity, nedges, new_edge)) return SEW_NO_MEMORY;
            }
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return SEW_NO_MEMORY;
    }
}

// ---- loop walk -------------------------------------------------------------------------------------------------
int next_edge_at_vertex(Gco_data *gco_data, int face_id, int edge_id, int vertex_id, int seam, int occurrence,
                        int *next)
{
    const Gco_edge *e = edge(gco_data, edge_id);
    const Gco_face *f = face(gco_data, face_id);
    if (!e || !f || !f->nedges || !f->edgeptr || !f->direction) return -1;
    // Both ends of a closed edge are the same vertex, so the vertex id cannot tell them apart:
    // occurrence 2 asks for its end, other values for its start.
    const bool closed = e->vertid[0] == e->vertid[1];
    bool at_end;
    if ((e->vertid[1] == vertex_id && e->vertid[0] != vertex_id) || (closed && e->vertid[1] == vertex_id && occurrence == 2))
        at_end = true;
    else if (e->vertid[0] == vertex_id)
        at_end = false;
    else
        return -1;
    int base = 0;
    for (int d = 0; d < f->ndom; base += f->nedges[d], ++d) {
        const int n = f->nedges[d];
        if (n <= 0) return -1;
        const int *ids = f->edgeptr + base;
        // Loop entries may be negative, so ids are compared by absolute value. A zero entry names
        // no edge and is stepped over below.
        auto holds = [&](int s) { return std::abs(ids[s]) == edge_id; };
        // In a loop of one edge, the edge is its own neighbour at both ends.
        if (n == 1) {
            if (holds(0)) {
                *next = edge_id;
                return 0;
            }
            continue;
        }
        const int first_edge = std::abs(ids[0] != 0 ? ids[0] : ids[1]);
        const int last_edge = std::abs(ids[n - 1] != 0 ? ids[n - 1] : ids[n - 2]);
        // A seam's second face is the second use of the edge in this face.
        int s = -1, seen = 0;
        for (int k = 0; k < n; ++k)
            if (holds(k) && seen++ == (seam ? 1 : 0)) {
                s = k;
                break;
            }
        // When this loop uses the edge just once, that use serves for the seam as well.
        if (s < 0 && seam)
            for (int k = 0; k < n; ++k)
                if (holds(k)) {
                    s = k;
                    break;
                }
        if (s < 0) continue;
        const int dir = f->direction[base + s];
        // Used along its curve, an edge is entered at its start and left at its end; used against
        // it, the other way round. In the loop 5, 7, 9 with direction 1 for edge 7, its start
        // leads to 5 and its end to 9; with direction -1 its start leads to 9 and its end to 5.
        if ((!at_end && dir == 1) || (at_end && dir == -1)) {
            if (s == 0) {
                *next = last_edge;
            } else {
                int p = s - 1;
                // In the loop 0, 4, 6 the step back from 4 meets the zero and runs off the front,
                // so the neighbour is the last edge, 6.
                if (ids[p] == 0) p -= 1;
                *next = p < 0 ? last_edge : std::abs(ids[p]);
            }
        } else {
            if (s == n - 1) {
                *next = first_edge;
            } else {
                int q = s + 1;
                if (ids[q] == 0) q += 1;
                *next = q >= n ? first_edge : std::abs(ids[q]);
            }
        }
        return 0;
    }
    return -1;
}

// ---- vertex disconnection -------------------------------------------------------------------------------------
namespace {

// Takes edge nx into the fan when one of its first allowed places among
// the vertex's edges is not marked yet (marking it).
void take_into_fan(int nx, int allowed, const std::vector<int> &edges, std::vector<char> &marked,
                   std::vector<int> &fan)
{
    // With edges 4, 9, 9 and two allowed places, the first call for 9 marks the second entry, the
    // next call the third, and a further call adds nothing. Each addition uses up a place, so a
    // fan cannot outgrow the vertex's list.
    int seen = 0;
    for (size_t c = 0; c < edges.size() && seen < allowed; ++c) {
        if (edges[c] != nx) continue;
        ++seen;
        if (!marked[c]) {
            marked[c] = 1;
            fan.push_back(nx);
            return;
        }
    }
}

// The fan of vertex v's edges that the faces link to its first edge, each
// one marked at its place among edges: 0, or SEW_UV_FAILED when a face
// gives no next edge.
int gather_fan(Gco_data *g, int v, const std::vector<int> &edges, std::vector<char> &marked, std::vector<int> &fan)
{
    // The list must not be empty, as its first edge seeds the fan.
    marked.assign(edges.size(), 0);
    marked[0] = 1;
    fan.assign(1, edges[0]);
    // The fan serves as its own work queue: edges added inside the loop are visited in later
    // rounds, until no face leads to an unmarked place.
    for (size_t m = 0; m < fan.size(); ++m) {
        const Gco_edge *fe = edge(g, fan[m]);
        if (!fe) continue;
        const bool closed = fe->vertid[0] == fe->vertid[1];
        for (int k = 0; k < fe->nface && k < 2; ++k) {
            // When both faces of the edge are the same one, the second round asks for the second
            // use in that face, or the same neighbour would be found twice.
            const int seam = k == 1 && fe->faceid[0] == fe->faceid[1] ? 1 : 0;
            for (int occ = 1; occ <= (closed ? 2 : 1); ++occ) {
                int nx = 0;
                if (next_edge_at_vertex(g, fe->faceid[k], fan[m], v, seam, occ, &nx) != 0) return SEW_UV_FAILED;
                const Gco_edge *ne = edge(g, nx);
                // Two places are open to a closed edge, and to an edge that is its own neighbour;
                // other edges have a single place to take.
                const int allowed = nx == fan[m] || (ne && ne->vertid[0] == ne->vertid[1]) ? 2 : 1;
                take_into_fan(nx, allowed, edges, marked, fan);
            }
        }
    }
    return 0;
}

}  // namespace

// Each pass gathers the fan around the vertex's first edge and, unless it covers the whole list,
// moves it to a new vertex record at the same position. With six edges in two fans of three, the
// first pass moves three and the second finds the rest connected, so the original record keeps the
// last fan.
int disconnect_nonmanifold_vertices(GCO_block_struct *block, int nvertices, const int *vertices, int *start)
{
    try {
        std::vector<int> edges, fan;
        std::vector<char> marked;
        for (int i = 0; i < nvertices; ++i) {
            const int v = vertices[i];
            const Gco_vertex *vx = vertex(block->gco_data, v);
            if (!vx) continue;
            // A pass either ends the loop or takes at least one edge away, so the initial number
            // of edges bounds the passes.
            const int passes = vx->ncurves;
            for (int pass = 0; pass < passes; ++pass) {
                Gco_data *g = block->gco_data;
                Gco_vertex *cur = vertex(g, v);
                if (!cur || cur->ncurves <= 0) break;
                edges.assign(cur->edgelist, cur->edgelist + cur->ncurves);
                if (gather_fan(g, v, edges, marked, fan) != 0) return SEW_UV_FAILED;
                // Each fan entry stands for one marked place, so equal sizes mean that the faces
                // link all edges of the vertex.
                if (fan.size() == edges.size()) break;
                int slot = 0;
                find_free_gco_slot(g, start, &block->num_ents, &slot);
                if (slot >= block->nalloc) {
                    if (grow_gco_data(block, 1) != 0) {
                        block->num_ents = std::min(block->num_ents, block->nalloc);
                        return SEW_NO_MEMORY;
                    }
                    g = block->gco_data;
                }
                // Bound only after a possible growth, which could have moved the record.
                Gco_data &old = g[v];
                Gco_vertex *copy = copy_vertex(reinterpret_cast<Gco_vertex **>(&old.entity));
                int *list = static_cast<int *>(std::malloc(sizeof(int) * fan.size()));
                Gco_entity_header *h = copy_entity_header(&old.header);
                // The new record is not yet filled and no edge has been redirected, so on failure
                // the three pieces are simply released and the old vertex keeps its edges.
                if (!copy || !list || !h) {
                    free_vertex(&copy);
                    std::free(list);
                    free_entity_header(&h);
                    return SEW_NO_MEMORY;
                }
                std::copy(fan.begin(), fan.end(), list);
                std::free(copy->edgelist);
                copy->edgelist = list;
                copy->ncurves = static_cast<int>(fan.size());
                g[slot] = Gco_data{old.he_id, 0, h, nullptr, nullptr, copy};
                for (int id : fan) {
                    Gco_edge *fe = edge(g, id);
                    if (!fe) continue;
                    // Both ends are tested separately so that a closed edge moves as a whole. A
                    // second entry of it in the fan then finds nothing left to change.
                    if (fe->vertid[0] == v) fe->vertid[0] = slot;
                    if (fe->vertid[1] == v) fe->vertid[1] = slot;
                }
                cur = vertex(g, v);
                int kept = 0;
                // Compacts the list in place, reading from the copy in edges. The unmarked places
                // are exactly those outside the fan, so their number is the old count less the
                // fan's size.
                for (size_t c = 0; c < edges.size(); ++c)
                    if (!marked[c]) cur->edgelist[kept++] = edges[c];
                cur->ncurves = kept;
                if (debug_on()) {
                    print_progress_info("Vertex disconnect from %d - new vertex %d \n", v, slot);
                    print_progress_info("Edges  -");
                    for (int id : fan) print_progress_info(" %d", id);
                    print_progress_info("\n");
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return SEW_NO_MEMORY;
    }
}
