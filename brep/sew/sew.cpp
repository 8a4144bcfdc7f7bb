// The sewing driver: checks the bodies, removes short edges and slivers,
// matches coincident vertices on a cell grid, runs the vertex, edge and
// curve repairs of the other sewing files, and floods the faces into new
// bodies over their shared edges. Its working lists are taken once per
// call; every search that the plain lists would make quadratic goes
// through an index that finds the same entities in the same order.
#include "brep/sew/sew.h"
#include "brep/output_prep.h"
#include "brep/sew/sew_internal.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

namespace sew {

// Frees what the record owns, then marks the slot with GCO_ID_DELETED, the mark by which
// find_free_gco_slot recognises a slot it may hand out again. A negative id is ignored; there is
// no upper check, so the caller must pass an id inside the array.
void delete_record(Gco_data *gco_data, int id)
{
    if (id < 0) return;
    // The lists go too, so that the slot can be reused without a leak.
    free_entity_data(gco_data, id);
    free_entity_header(&gco_data[id].header);
    if (gco_data[id].relations) free_relations(&gco_data[id].relations);
    if (gco_data[id].attributes) free_attributes(&gco_data[id].attributes);
    gco_data[id].he_id = GCO_ID_DELETED;
}

} // namespace sew

using namespace sew;

namespace {

// Cells per axis. With indices 0 to 99 in each axis the packed index (x * 100 + y) * 100 + z runs
// from 0 to 999999, which fits an int32_t and cannot be mistaken for the -1 of an empty table
// entry.
constexpr int GRID_CELLS = 100;

// ---- vertex matching ------------------------------------------------------------------------------

struct Grid_node {
    int vertex;
    // Index into the list of representatives, not a vertex id.
    int rep;
    int next;              // -1 ends the cell's list
};

// The per-axis test rejects distant pairs cheaply, but the distance decides. With tol 1,
// differences of 0.8, 0.8 and 0 pass the first test and fail the second, since the distance is
// about 1.13. A distance of exactly tol counts as coincident.
bool coincide(const double *a, const double *b, double tol)
{
    if (std::fabs(a[0] - b[0]) > tol || std::fabs(a[1] - b[1]) > tol || std::fabs(a[2] - b[2]) > tol) return false;
    double d = 0.0;
    vec3_distance(a, b, &d);
    return d <= tol;
}

// Cell heads of the 100 x 100 x 100 grid kept in an open-addressed table of
// the occupied cells only: a call touches no cell that holds no vertex.
struct Cell_table {
    // Entry i of keys and entry i of heads belong together; heads holds the index of the first
    // node in the cell's list.
    std::vector<int32_t> keys;     // cell index, -1 for an empty entry
    std::vector<int32_t> heads;
    uint32_t mask = 0;
    int shift = 28;
    // Must run before find, head or push, which index the arrays unchecked. The size is a power of
    // two, as mask requires, and at least 2n, so with at most n cells pushed half the entries stay
    // empty and probing ends. For n = 100 the size is 256, bits is 8 and shift is 24.
    void reserve(size_t n)
    {
        size_t size = 16;
        int bits = 4;
        while (size < 2 * n) size <<= 1, ++bits;
        keys.assign(size, -1);
        heads.assign(size, -1);
        mask = static_cast<uint32_t>(size - 1);
        shift = 32 - bits;
    }
    // Returns the entry that holds key or, if the cell is not in the table, the empty entry where
    // it belongs. Callers must compare keys[i] with key to tell the two apart.
    size_t find(int32_t key) const
    {
        // Fibonacci hashing: the high bits of the product spread the cells
        // of one row, whose indices differ in their low bits only.
        size_t i = (static_cast<uint32_t>(key) * 2654435769u) >> shift;
        while (keys[i] != -1 && keys[i] != key) i = (i + 1) & mask;
        return i;
    }
    int head(int32_t key) const
    {
        const size_t i = find(key);
        return keys[i] == key ? heads[i] : -1;
    }
    // The new node goes to the front of the cell's list, so a search of that cell meets the latest
    // representative first. Each call adds at most one key, which is what the sizing in reserve
    // relies on.
    void push(int32_t key, int node, std::vector<Grid_node> &nodes)
    {
        const size_t i = find(key);
        if (keys[i] != key) {
            keys[i] = key;
            heads[i] = -1;
        }
        nodes[node].next = heads[i];
        heads[i] = node;
    }
};

// The index of the gridless matching: cells of twice the tolerance in every
// axis, unbounded, so that every representative within the tolerance of a
// vertex lies in the 27 cells around it. Of the matches found the earliest
// representative wins, as in a search of all in order of creation.
struct Free_index {
    double cell = 1.0;
    std::unordered_map<uint64_t, std::vector<int>> cells;
    // The clamp keeps the cast to int64_t defined for huge quotients and leaves room for the
    // caller to step one cell to either side without overflow. The floor makes cells below zero as
    // wide as the others: -0.5 falls in cell -1, not 0.
    static int64_t coord(double x, double cell)
    {
        double k = std::floor(x / cell);
        if (k > 1e15) k = 1e15;
        if (k < -1e15) k = -1e15;
        return static_cast<int64_t>(k);
    }
    // Different cells can share a key, because the three products are merely mixed together. That
    // costs extra comparisons but no wrong match, since every candidate still has to pass
    // coincide. The unsigned arithmetic makes the wrap-around of negative indices well defined.
    static uint64_t key(int64_t i, int64_t j, int64_t k)
    {
        return (static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Full) ^
               (static_cast<uint64_t>(k) * 0x165667B19E3779F9ull);
    }
};

} // namespace

// Gives every vertex either a representative or the role of one: table[i] is the position in verts
// of the representative, or -1 when vertex i is one itself. Vertices are compared with
// representatives only, so matching does not chain. For points at 0, 0.8 and 1.6 on a line with
// tol 1, the second joins the first, but the third starts its own group.
void sew::match_vertices(Gco_data *gco_data, const std::vector<int> &verts, double tol, std::vector<int> &table,
                         std::vector<Rep> &reps)
{
    const int n = static_cast<int>(verts.size());
    table.assign(n, -1);
    reps.clear();
    reps.reserve(n);
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // One vertex that is no number anywhere in the list would give a cell
    // number outside every int: such a list is matched without the grid.
    bool finite = true;
    // The first vertex seeds the bounding box, so the zeros lo and hi start with do not widen it.
    for (int i = 0; i < n; ++i) {
        const double *p = vertex(gco_data, verts[i])->org;
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(p[k])) finite = false;
            if (i == 0 || p[k] < lo[k]) lo[k] = p[k];
            if (i == 0 || p[k] > hi[k]) hi[k] = p[k];
        }
    }
    double origin[3], cell[3];
    bool use_grid = n > 0 && finite;
    for (int k = 0; k < 3; ++k) {
        // The margin keeps the largest coordinate inside the last cell. For an extent of 100 the
        // margin is 0.01 and the cell 1.0002, so the far end lies at 100.01 / 1.0002, about 99.99,
        // and gets index 99; without the margin it would get 100.
        const double margin = (hi[k] - lo[k]) / 10000.0;
        cell[k] = (hi[k] - lo[k] + 2.0 * margin) / GRID_CELLS;
        origin[k] = lo[k] - margin;
        // A body flat in one axis, or coordinates that are no numbers, has no grid.
        if (!(std::fabs(cell[k]) >= 1e-5) || !std::isfinite(cell[k]) || !std::isfinite(origin[k])) use_grid = false;
    }

    // The table stores a position in verts, whereas r is an index into reps; the two numberings
    // differ as soon as one vertex has been matched.
    auto on_match = [&](int i, int r) {
        table[i] = reps[r].position;
        reps[r].matches++;
        if (debug_on()) print_progress_info("Vertex %d matched to vertex %d\n", verts[i], verts[reps[r].position]);
    };
    // Coordinates are copied into the representative, so later comparisons need no lookup through
    // the vertex record. The count of matches starts at 0 and leaves out the representative
    // itself.
    auto new_rep = [&](int i, const double *p) {
        reps.push_back(Rep{i, 0, {p[0], p[1], p[2]}});
        return static_cast<int>(reps.size()) - 1;
    };

    if (use_grid) {
        Cell_table cells;
        cells.reserve(static_cast<size_t>(n));
        std::vector<Grid_node> nodes(static_cast<size_t>(n));
        int nnodes = 0;
        for (int i = 0; i < n; ++i) {
            const double *p = vertex(gco_data, verts[i])->org;
            int from[3], to[3], own[3];
            for (int k = 0; k < 3; ++k) {
                const int c = clamped_int((p[k] - origin[k]) / cell[k], INT_MIN, INT_MAX);
                // Distance of the point from the lower wall of its cell, which decides whether a
                // neighbouring cell must be searched as well.
                const double r = (p[k] - origin[k]) - c * cell[k];
                own[k] = c;
                // A point within twice the tolerance of a wall may coincide with a representative
                // across it, so that neighbour joins the search unless the grid ends there. With
                // tol 0.01 and a remainder of 0.005 in cell 7, cells 6 and 7 are searched. At most
                // two cells per axis result, hence at most eight in all.
                if (std::fabs(r) < 2.0 * tol && c > 0) {
                    from[k] = c - 1;
                    to[k] = c;
                } else if (std::fabs(r - cell[k]) < 2.0 * tol && c < GRID_CELLS - 1) {
                    from[k] = c;
                    to[k] = c + 1;
                } else {
                    from[k] = to[k] = c;
                }
            }
            int found = -1;
            // The test on found in each loop header ends the whole search at the first match, so
            // cell order and list order decide which representative wins when several lie within
            // the tolerance.
            for (int x = from[0]; x <= to[0] && found < 0; ++x)
                for (int y = from[1]; y <= to[1] && found < 0; ++y)
                    for (int z = from[2]; z <= to[2] && found < 0; ++z)
                        for (int node = cells.head((x * GRID_CELLS + y) * GRID_CELLS + z); node >= 0;
                             node = nodes[node].next)
                            if (coincide(p, reps[nodes[node].rep].org, tol)) {
                                found = nodes[node].rep;
                                break;
                            }
            if (found >= 0) {
                on_match(i, found);
                continue;
            }
            const int r = new_rep(i, p);
            // A representative is filed under its own cell alone; closeness to a wall is dealt
            // with by the vertex that searches. Matched vertices get no node, which keeps the
            // lists short.
            nodes[nnodes] = Grid_node{verts[i], r, -1};
            cells.push((own[0] * GRID_CELLS + own[1]) * GRID_CELLS + own[2], nnodes, nodes);
            ++nnodes;
        }
        return;
    }

    Free_index index;
    // A zero, negative or non-finite tolerance would give a cell width that cannot be divided by
    // sensibly, so the width falls back to 1. The matching itself still uses tol as given.
    index.cell = tol > 0.0 && std::isfinite(tol) ? 2.0 * tol : 1.0;
    std::vector<int> unindexed;    // coordinates that are no numbers never match
    for (int i = 0; i < n; ++i) {
        const double *p = vertex(gco_data, verts[i])->org;
        int found = -1;
        // A vertex with a non-finite coordinate has no cell: it skips the search, becomes its own
        // representative and is not entered in the index.
        const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        int64_t c[3] = {0, 0, 0};
        if (finite) {
            for (int k = 0; k < 3; ++k) c[k] = Free_index::coord(p[k], index.cell);
            for (int64_t x = c[0] - 1; x <= c[0] + 1; ++x)
                for (int64_t y = c[1] - 1; y <= c[1] + 1; ++y)
                    for (int64_t z = c[2] - 1; z <= c[2] + 1; ++z) {
                        auto it = index.cells.find(Free_index::key(x, y, z));
                        if (it == index.cells.end()) continue;
                        for (int r : it->second) {
                            // Representatives are appended in the order of their creation, so each
                            // list ascends. Once an entry exceeds the best match so far, nothing
                            // later in that list can be earlier.
                            if (found >= 0 && r > found) break;
                            if (coincide(p, reps[r].org, tol)) {
                                found = r;
                                break;
                            }
                        }
                    }
        }
        if (found >= 0) {
            on_match(i, found);
            continue;
        }
        const int r = new_rep(i, p);
        if (finite) index.cells[Free_index::key(c[0], c[1], c[2])].push_back(r);
    }
}

namespace {

// ---- body checks and cleaning --------------------------------------------------------------------

void remove_body_from_list(int *ids, int *count, int position)
{
    // Closing the gap keeps the remaining ids in order. The caller must look at the same position
    // again, because the next body has moved into it.
    for (int k = position; k + 1 < *count; ++k) ids[k] = ids[k + 1];
    --*count;
}

// Zero also stands for a missing body, a body without shells or one without face counts, so the
// callers can treat all of these as having nothing left to sew.
int first_shell_faces(Gco_data *gco_data, int id)
{
    const Gco_brep *b = body(gco_data, id);
    return b && b->nshells > 0 && b->nfaces ? b->nfaces[0] : 0;
}

// Every face, edge and vertex id the bodies reach must name a record of the
// block of the right type before anything is changed.
bool bodies_consistent(GCO_block_struct *block, const int *ids, int count)
{
    Gco_data *g = block->gco_data;
    const int n = block->num_ents;
    auto in_block = [n](int id) { return id >= 0 && id < n; };
    for (int b = 0; b < count; ++b) {
        const Gco_brep *bd = body(g, ids[b]);
        if (!bd) return false;
        // The arrays are required only when the counts say they will be read; a body without
        // shells may have null arrays and still pass.
        if (bd->nshells < 0 || (bd->nshells > 0 && (!bd->nfaces || !bd->faceid))) return false;
        const int nf = body_face_count(bd);
        for (int j = 0; j < nf; ++j) {
            const int f = bd->faceid[j];
            if (!in_block(f) || !face(g, f)) return false;
            const Gco_face *fc = face(g, f);
            if (fc->ndom < 0 || (fc->ndom > 0 && (!fc->nedges || !fc->edgeptr || !fc->direction))) return false;
            for (int d = 0; d < fc->ndom; ++d)
                if (fc->nedges[d] < 0) return false;
            const int ns = slot_count(fc);
            for (int s = 0; s < ns; ++s) {
                // A slot may hold the edge id negated, so the sign is removed before the lookup.
                // Zero marks a slot without an edge and is passed over.
                const int e = fc->edgeptr[s] < 0 ? -fc->edgeptr[s] : fc->edgeptr[s];
                if (e == 0) continue;
                if (!in_block(e)) return false;
                const Gco_edge *ed = edge(g, e);
                if (!ed) return false;
                // An edge keeps at most two face ids, and both the loop below and the flood in
                // build_bodies index faceid on that basis.
                if (!in_block(ed->curvid) || ed->nface < 0 || ed->nface > 2) return false;
                for (int k = 0; k < 2; ++k) {
                    const Gco_vertex *v = in_block(ed->vertid[k]) ? vertex(g, ed->vertid[k]) : nullptr;
                    if (!v || v->ncurves < 0 || (v->ncurves > 0 && !v->edgelist)) return false;
                    for (int c = 0; c < v->ncurves; ++c)
                        if (!in_block(v->edgelist[c]) || !edge(g, v->edgelist[c])) return false;
                }
                for (int k = 0; k < ed->nface; ++k)
                    if (!in_block(ed->faceid[k]) || !face(g, ed->faceid[k])) return false;
            }
        }
    }
    return true;
}

// ---- debug dumps ------------------------------------------------------------------------------------

void dump_faces(Gco_data *g, const char *title, const std::vector<int> &faces)
{
    print_progress_info("%s", title);
    for (int f : faces) {
        print_progress_info("FACE %d\n", f);
        print_gco_face_loops(face(g, f));
    }
}

void dump_vertices(Gco_data *g, const char *title, const int *verts, int n)
{
    print_progress_info("%s", title);
    for (int i = 0; i < n; ++i) {
        print_progress_info("Vertex %d\n", verts[i]);
        print_gco_vertex(vertex(g, verts[i]));
    }
}

// With live_only set, ids whose edge is gone are left out. The dump of the final list uses this,
// since merging can leave ids there that no longer name an edge.
void dump_edges(Gco_data *g, const char *title, const int *edges, int n, bool live_only)
{
    print_progress_info("%s", title);
    for (int i = 0; i < n; ++i) {
        const Gco_edge *e = edge(g, edges[i]);
        if (live_only && !e) continue;
        print_progress_info("Edge %d\n", edges[i]);
        print_gco_edge(e);
        if (e) print_gco_curve(g, e->curvid);
    }
}

void dump_face_and_surface(Gco_data *g, int f)
{
    print_progress_info("face %d\n", f);
    const Gco_face *fc = face(g, f);
    print_gco_face(fc);
    if (fc) print_gco_surface(g, fc->surfid);
}

// ---- grouping of coincident free edges ----------------------------------------------------------------

uint64_t pair_key(int a, int b)
{
    // Ordering the ids puts edges that run in opposite directions into the same bucket: ends 7, 3
    // and 3, 7 both give 3 in the upper half and 7 in the lower. Going through uint32_t stops a
    // sign extension from spilling into the upper half.
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// Each edge with exactly one face gathers the later ones on the same two end vertices, and the
// size and shape of the group choose the merge routine. Edge records are read afresh for each
// group, so an edge that an earlier merge removed or gave a second face is passed over.
int merge_coincident_groups(Gco_data *g, const std::vector<int> &edges, int nedges, double tol)
{
    // Entries by their end vertices, in list order: the later entries a
    // group can take are only those of its own bucket.
    std::unordered_map<uint64_t, std::vector<int>> buckets;
    buckets.reserve(static_cast<size_t>(nedges));
    for (int i = 0; i < nedges; ++i) {
        const Gco_edge *e = edge(g, edges[i]);
        if (e) buckets[pair_key(e->vertid[0], e->vertid[1])].push_back(i);
    }
    std::vector<int> group, dirs;
    for (int i = 0; i < nedges; ++i) {
        const Gco_edge *first = edge(g, edges[i]);
        if (!first || first->nface != 1) continue;
        const int v0 = first->vertid[0], v1 = first->vertid[1];
        group.assign(1, edges[i]);
        dirs.assign(1, 1);
        const std::vector<int> &bucket = buckets[pair_key(v0, v1)];
        for (int j : bucket) {
            if (j <= i) continue;
            const Gco_edge *e = edge(g, edges[j]);
            if (!e || e->nface != 1) continue;
            // An edge listed twice must not be merged with itself.
            if (std::find(group.begin(), group.end(), edges[j]) != group.end()) continue;
            // The ends are compared again because the bucket keys were computed before any merge
            // and do not record direction. Relative to a first edge from 3 to 7, another from 3 to
            // 7 gets 1 and one from 7 to 3 gets -1.
            if (e->vertid[0] == v0 && e->vertid[1] == v1) {
                group.push_back(edges[j]);
                dirs.push_back(1);
            } else if (e->vertid[0] == v1 && e->vertid[1] == v0) {
                group.push_back(edges[j]);
                dirs.push_back(-1);
            }
        }
        const int n = static_cast<int>(group.size());
        if (n < 2) continue;
        int result = 0;
        // A closed edge starts and ends at one vertex, so its ends cannot tell the direction; its
        // group is passed on without dirs.
        if (v0 == v1) {
            result = merge_closed_edge_group(g, group.data(), n, tol);
        } else if (n == 2) {
            double offset = 0.0;
            result = measure_edge_pair_offset(g, group.data(), tol, &offset);
            // A measured result of 1 is the go-ahead to merge with the offset just found. Any
            // other value stands as the group's result, so 0 leaves the pair unmerged without an
            // error.
            if (result == 1) result = merge_edge_pair(g, group.data(), dirs.data(), offset, tol);
        } else {
            result = merge_edge_group(g, group.data(), dirs.data(), n, tol);
        }
        // SEW_TOPOLOGY gives up this group and the loop goes on with the next; any other non-zero
        // code ends the merging.
        if (result != 0 && result != SEW_TOPOLOGY) return result;
    }
    return 0;
}

// ---- body building ----------------------------------------------------------------------------------------

int build_bodies(GCO_block_struct *block, const std::vector<int> &faces, int *ids, int input_count, int start,
                 int *made)
{
    int used = block->num_ents;
    // Indexed by face id: the number of the body that has claimed the face, or -1 while it is
    // unclaimed.
    std::vector<int> owner(static_cast<size_t>(block->num_ents), -1);
    std::vector<int> members;
    int nbodies = 0;
    for (int seed : faces) {
        Gco_data *g = block->gco_data;
        if (owner[seed] >= 0) continue;
        if (debug_on()) dump_face_and_surface(g, seed);
        members.assign(1, seed);
        owner[seed] = nbodies;
        int sheet = 0;
        // The list grows while it is walked, so members doubles as the queue of the flood and must
        // be read by index; an iterator or reference would not survive push_back.
        for (size_t m = 0; m < members.size(); ++m) {
            const int f = members[m];
            Gco_face *cur = face(g, f);
            const int ns = slot_count(cur);
            for (int s = 0; s < ns; ++s) {
                const int e = cur->edgeptr[s];
                if (e <= 0) continue;
                const Gco_edge *ed = edge(g, e);
                if (!ed) continue;
                // One edge with fewer than two faces leaves the body open, which is enough to make
                // it a sheet (type 27) instead of a solid (type 26).
                if (ed->nface < 2) {
                    sheet = 1;
                    continue;
                }
                const int nb = ed->faceid[0] == f ? ed->faceid[1] : ed->faceid[0];
                Gco_face *other = nb >= 0 && nb < block->num_ents ? face(g, nb) : nullptr;
                int dom = 0, pos = 0, idx = 0;
                if (!other || find_face_edge(other, e, &dom, &pos, &idx) != 0) return SEW_TOPOLOGY;
                if (debug_on()) dump_face_and_surface(g, nb);
                // Neighbours agree when they run along the shared edge in opposite senses once
                // each face's own dirn is applied, giving -1. With both directions 1 and both dirn
                // 1 the product is 1, so a newly reached neighbour has its dirn turned to -1.
                const int product = other->direction[idx] * cur->direction[s] * cur->dirn * other->dirn;
                // A face already in this body keeps its orientation even on a mismatch, because
                // turning it would break the agreement with the face it was reached from. The
                // mismatch is merely reported in debug mode.
                if (owner[nb] == nbodies) {
                    if (product != -1 && debug_on()) {
                        print_progress_error("Error in topology match ");
                        print_progress_error("- adjacent face directions don't match\n");
                    }
                    continue;
                }
                if (owner[nb] >= 0) continue;
                owner[nb] = nbodies;
                members.push_back(nb);
                if (debug_on()) print_progress_info("edge %d - %d\n", s, e);
                if (product != -1) {
                    other->dirn = -other->dirn;
                    if (debug_on()) print_progress_info("face %d reversal\n", nb);
                }
            }
        }
        // The caller's id array is known to hold just the input count, so one body more is an
        // error instead of a write past its end.
        if (nbodies == input_count) return SEW_BODY_COUNT;
        int slot = 0;
        find_free_gco_slot(g, &start, &used, &slot);
        // Growth is by a fifth of the allocation but at least one record: 100 grows by 20, 3 by 1.
        // The array may move, so g is fetched again before the slot is written.
        if (slot >= block->nalloc) {
            const int by = block->nalloc / 5 > 0 ? block->nalloc / 5 : 1;
            if (grow_gco_data(block, by) != 0) return SEW_NO_MEMORY;
            g = block->gco_data;
        }
        const int nf = static_cast<int>(members.size());
        Gco_brep *b = create_bsolid(GCO_CREATE_BSOLID, sheet, 1, &nf, members.data());
        Gco_entity_header *h = create_entity_header(600, sheet ? 27 : 26, 1, 'm', 'y', 'y', 'n');
        if (!b || !h) {
            // Either of the two may have been created when the other failed, so both are released.
            free_bsolid(&b);
            free_entity_header(&h);
            return SEW_NO_MEMORY;
        }
        g[slot] = Gco_data{1, 0, h, nullptr, nullptr, b};
        ids[nbodies++] = slot;
        *made = nbodies;
        // The back references are set once the slot is known, since faces and vertices store the
        // id of their body. Negated edge slots are included here, although the flood does not
        // cross them.
        for (int f : members) {
            Gco_face *fc = face(g, f);
            fc->solid = slot;
            const int ns = slot_count(fc);
            for (int s = 0; s < ns; ++s) {
                const int e = fc->edgeptr[s] < 0 ? -fc->edgeptr[s] : fc->edgeptr[s];
                const Gco_edge *ed = e > 0 ? edge(g, e) : nullptr;
                if (!ed) continue;
                for (int k = 0; k < 2; ++k)
                    if (Gco_vertex *v = vertex(g, ed->vertid[k])) v->solid = slot;
            }
        }
        if (debug_on()) print_progress_info(sheet ? "sewn sheet body %d - %d faces\n" : "sewn solid body %d - %d faces\n",
                                       slot, nf);
    }
    // Raised after the loop, not inside it, so that the range check on neighbour ids keeps
    // agreeing with the size of owner, which was fixed on entry.
    if (used > block->num_ents) block->num_ents = used;
    return 0;
}

// Runs the whole sewing in place. The argument and consistency checks come before the first
// change; after that an error returns at once and nothing is rolled back, so the caller must
// expect partly sewn data and a possibly shortened id list.
int sew_bodies(GCO_block_struct *block, int *ids, int *count, double tol)
{
    // 1: the bodies themselves.
    if (!block || !block->gco_data || !ids || !count) return SEW_BAD_BODY;
    for (int b = 0; b < *count; ++b) {
        const int id = ids[b];
        if (id < 0 || id >= block->num_ents || !block->gco_data[id].header) return SEW_BAD_BODY;
        const int t = block->gco_data[id].header->entity_type;
        if (t != 26 && t != 27) return SEW_BAD_BODY;
    }
    // 2: enough faces to sew.
    int total = 0;
    for (int b = 0; b < *count; ++b) total += body_face_count(body(block->gco_data, ids[b]));
    // Faces are counted over all bodies together, so one body with two faces is enough and two
    // empty bodies are not.
    if (*count <= 0 || total < 2) return SEW_TOO_FEW_FACES;
    if (!bodies_consistent(block, ids, *count)) return SEW_BAD_BODY;

    // 3: short edges.
    for (int b = 0; b < *count;) {
        remove_short_edges(block->gco_data, ids[b], tol);
        if (first_shell_faces(block->gco_data, ids[b]) == 0) {
            if (debug_on()) {
                print_progress_info("Body id %d has had small face(s) removed\n", ids[b]);
                print_progress_info("Body has no faces left - removed from list\n");
            }
            clear_entity(block->gco_data, ids[b]);
            remove_body_from_list(ids, count, b);
            continue;
        }
        ++b;
    }
    // 4: slivers.
    for (int b = 0; b < *count;) {
        const int id = ids[b];
        int remaining = body_face_count(body(block->gco_data, id));
        for (int i = 0; i < remaining; ++i) {
            // The body is looked up anew on each pass because removing a sliver shortens its face
            // list, and the bound has to follow.
            const Gco_brep *bd = body(block->gco_data, id);
            if (!bd || i >= body_face_count(bd)) break;
            const int f = bd->faceid[i];
            if (f < 0 || f >= block->num_ents || !face(block->gco_data, f)) continue;
            double width = 0.0;
            // The limit lies five per cent above the tolerance: with tol 0.01 a face narrower than
            // 0.0105 qualifies. Written as a negated comparison, the test also keeps a face whose
            // width is not a number.
            if (get_face_sliver_width(block->gco_data, f, -1, tol, &width) != 0 || !(width < 1.05 * tol)) continue;
            const int before = body_face_count(bd);
            // Success alone does not prove the face has gone, so the face count is compared before
            // the removal is reported.
            if (split_merge_face_edges(block, id, f, tol) == 0 &&
                body_face_count(body(block->gco_data, id)) < before) {
                print_progress_info("Sliver face id %d width %f deleted from body %d for sew process\n", f, width, id);
                --remaining;
            }
        }
        if (first_shell_faces(block->gco_data, id) == 0) {
            if (debug_on()) {
                print_progress_info("Body id %d has had sliver face(s) removed\n", id);
                print_progress_info("Body has no faces left - removed from list\n");
            }
            clear_entity(block->gco_data, id);
            remove_body_from_list(ids, count, b);
            continue;
        }
        ++b;
    }
    // 5: nothing left.
    if (*count == 0) {
        // Losing every body to the cleaning is not an error: the caller gets 0 with a count of
        // zero.
        print_progress_info("Removal of small features has left no bodies for sewing\n");
        return 0;
    }

    // 6 and 7: the face, free-edge and vertex lists.
    Gco_data *g = block->gco_data;
    std::vector<int> faces, edges, verts;
    // Marks vertices by id so that one shared by several free edges enters verts once; matching
    // would otherwise pair it with itself.
    std::vector<char> listed(static_cast<size_t>(block->num_ents), 0);
    for (int b = 0; b < *count; ++b) {
        const Gco_brep *bd = body(g, ids[b]);
        const int nf = body_face_count(bd);
        for (int j = 0; j < nf; ++j) {
            const int f = bd->faceid[j];
            // The cleaning steps may leave an emptied entry behind.
            const Gco_face *fc = f >= 0 && f < block->num_ents ? face(g, f) : nullptr;
            if (!fc) continue;
            faces.push_back(f);
            const int ns = slot_count(fc);
            for (int s = 0; s < ns; ++s) {
                const int e = fc->edgeptr[s];
                const Gco_edge *ed = e > 0 && e < block->num_ents ? edge(g, e) : nullptr;
                if (!ed || ed->nface != 1) continue;
                edges.push_back(e);
                for (int k = 0; k < 2; ++k) {
                    const int v = ed->vertid[k];
                    if (v < 0 || v >= block->num_ents || listed[v] || !vertex(g, v)) continue;
                    listed[v] = 1;
                    verts.push_back(v);
                }
            }
        }
    }
    // The list has room for four times its edges appended by the splitting,
    // and grows past that.
    int capacity = static_cast<int>(edges.size()) * 5 + 1;
    // Holds the pointer that the splitting receives by address and may replace. The destructor
    // frees whichever block is current on every return and on an exception, so the memory has to
    // come from malloc or realloc.
    struct Free_on_exit {
        int *p;
        ~Free_on_exit() { std::free(p); }
    } edge_list{static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(capacity)))};
    if (!edge_list.p) return SEW_NO_MEMORY;
    std::copy(edges.begin(), edges.end(), edge_list.p);

    // 8: debug dumps of the input.
    if (debug_on()) {
        dump_faces(g, "initial face data\n", faces);
        dump_vertices(g, "initial vertex list\n", verts.data(), static_cast<int>(verts.size()));
        dump_edges(g, "initial edge list\n", edges.data(), static_cast<int>(edges.size()), false);
    }

    // 9 and 10: vertex matching.
    std::vector<int> table;
    std::vector<Rep> reps;
    match_vertices(g, verts, tol, table, reps);

    // 11: merge the matched vertices.
    std::vector<int> rep_positions(reps.size()), match_counts(reps.size());
    // Splits the representatives into two parallel arrays, the form the merging takes; entry r of
    // both describes the same representative.
    for (size_t r = 0; r < reps.size(); ++r) {
        rep_positions[r] = reps[r].position;
        match_counts[r] = reps[r].matches;
    }
    std::vector<Rep>().swap(reps);
    int nverts = static_cast<int>(verts.size());
    int nedges = static_cast<int>(edges.size());
    // The vertex count goes in by address and may change, so from here on nverts, not
    // verts.size(), tells how much of verts is valid.
    int result = merge_matched_vertices(g, &nverts, verts.data(), nedges, static_cast<int>(rep_positions.size()),
                                        rep_positions.data(), table.data(), match_counts.data());
    if (result != 0) return result;

    // 12: edge splitting at vertices inside free edges.
    int start = block->num_ents;
    for (int i = 0; i < block->num_ents; ++i)
        if (!g[i].header && g[i].he_id == GCO_ID_DELETED) {
            start = i;
            break;
        }
    result = split_edges_at_vertices(block, &nedges, &edge_list.p, &capacity, nverts, verts.data(), &start, tol);
    if (result != 0) return result;
    // Steps that receive the block may enlarge it and move the array, so the cached pointer is
    // refreshed after each of them.
    g = block->gco_data;
    std::vector<int> all_edges(edge_list.p, edge_list.p + nedges);

    // 13: debug dumps of the sorted lists.
    if (debug_on()) {
        dump_vertices(g, "sorted vertex list\n", verts.data(), nverts);
        dump_edges(g, "edge list\n", all_edges.data(), nedges, false);
    }

    // 14: merge coincident free edges group by group.
    result = merge_coincident_groups(g, all_edges, nedges, tol);
    if (result != 0) return result;

    // 15: non-manifold vertices, then the optional curve joins.
    result = disconnect_nonmanifold_vertices(block, nverts, verts.data(), &start);
    if (result != 0) return result;
    g = block->gco_data;
    if (translator_options.merge_sewn_edges) join_curves_at_vertices(block, nverts, verts.data(), tol);
    g = block->gco_data;

    // 16 and 17: the input bodies go; new ones are flooded from the faces.
    const int input_count = *count;
    // Cleared before the flood because build_bodies writes the new ids over the old ones in the
    // same array; afterwards the input ids would be lost. The input count is kept as the limit on
    // new bodies.
    for (int b = 0; b < input_count; ++b) clear_entity(g, ids[b]);
    int made = 0;
    result = build_bodies(block, faces, ids, input_count, start, &made);
    if (result != 0) return result;
    g = block->gco_data;

    // 18: debug dumps of the result.
    if (debug_on()) {
        dump_faces(g, "final face data\n", faces);
        dump_vertices(g, "final vertex list\n", verts.data(), nverts);
        dump_edges(g, "final edge list\n", all_edges.data(), nedges, true);
        print_progress_info("\nfinal body list - %d bodies\n", made);
        for (int i = 0; i < made; ++i) {
            print_progress_info("%d ", ids[i]);
            if (i % 15 == 14) print_progress_info("\n");
        }
        if (made % 15 != 0) print_progress_info("\n");
    }
    // 19.
    *count = made;
    return 0;
}

} // namespace

// ---- public routines ------------------------------------------------------------------------------------

void find_free_gco_slot(Gco_data *gco_data, int *start, int *used, int *slot)
{
    // Takes the first slot from *start on that is deleted or blank, else the one at *used, which
    // then grows by one. Moving *start past the result keeps the next call from returning the same
    // slot before it is filled. With both at 10 the slot is 10 and both become 11. Nothing is
    // allocated here, so the caller must compare the slot with the block's capacity.
    int s = *start < 0 ? 0 : *start;
    for (; s < *used; ++s) {
        const Gco_data &r = gco_data[s];
        if (r.he_id == GCO_ID_DELETED || (!r.header && r.he_id == 0)) break;
    }
    if (s >= *used) {
        s = *used;
        *used += 1;
    }
    *slot = s;
    *start = s + 1;
}

void print_gco_face_loops(const Gco_face *face)
{
    if (!face) return;
    print_progress_info("----------- GCO FACE OBJECT STRUCTURE -----------\n");
    print_progress_info("face->solid  %d\n", face->solid);
    print_progress_info("face->surfid %d\n", face->surfid);
    print_progress_info("face->dirn   %d\n", face->dirn);
    print_progress_info("face->ndom   %d\n", face->ndom);
    // Runs on across the domains because the edge slots of a face lie in one flat array: after a
    // first domain of four edges, the second begins at slot 4.
    int slot = 0;
    for (int d = 0; face->nedges && face->edgeptr && d < face->ndom; ++d) {
        print_progress_info("domain %d\n", d);
        print_progress_info("   face->nedges[%d] %d\n", d, face->nedges[d]);
        for (int i = 0; i < face->nedges[d]; ++i, ++slot) {
            print_progress_info("   edge   %d\n", i);
            print_progress_info("     edgeptr %d, direction %d\n", face->edgeptr[slot],
                                face->direction ? face->direction[slot] : 0);
            if (face->edgeptr[slot] == 0) print_progress_info("   null geometry edge\n");
        }
    }
    print_progress_info("---------------------- END ---------------------------\n");
}

int sew_brep_bodies(GCO_block_struct *block, int *body_ids, int *count, double tolerance)
{
    // The debug flag follows the wish for this call and is cleared before returning, also when
    // memory ran out, so it does not leak into later work.
    brep_state.sew_debug = brep_state.sew_debug_wanted ? 1 : 0;
    int result;
    try {
        // The standard containers used below report lack of memory by throwing; turning that into
        // SEW_NO_MEMORY gives callers a single way to learn of failure.
        result = sew_bodies(block, body_ids, count, tolerance);
    } catch (const std::bad_alloc &) {
        result = SEW_NO_MEMORY;
    }
    if (result == 0 && *count == 0) *count = 0;
    brep_state.sew_debug = 0;
    return result;
}
