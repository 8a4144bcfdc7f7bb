// Topology of CATIA V4 volumes and skins. The face reader gives every face
// its own edges and vertices, so two faces meeting along a curve each own an
// edge on it and every corner exists once per face. Here such a set of faces
// becomes one connected B-rep: edges on one curve are paired into a shared
// edge, the vertices the pairs identify are merged, the faces are grouped
// into shells with consistent senses, a surface two faces share is made
// exactly closed, the stored domain table is compared and the outer shell is
// turned outwards.
//
// Every working table is indexed by GCO id and sized by the entity count, so
// no pass searches the block; ids read from faces and edges are checked
// against that count before they index anything.
#include "catia4/read/cat_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "catia4/read/cat_faces_internal.h"
#include "catia4/read/cat_model.h"
#include "brep/face_edge.h"
#include "gco/dumps.h"
#include "geometry/curve_ops.h"
#include "geometry/patches.h"
#include "geometry/surface_query.h"
#include "gco/vector.h"
#include "runtime/progress.h"

using cat_faces::mm;
using cat_faces::slot_as;
using cat_faces::slot_type;

namespace {

// The two marks replace he_id in a removed slot. Being negative, they fail the he > 0 test that
// guards the element map, and delete_slot also reads the mark to decide which entity type it
// frees.
constexpr int DELETED_EDGE = -24;
constexpr int DELETED_VERTEX = -23;
// At exactly this cat_debug_level, orient_shell_faces reports a sense conflict as a warning and
// carries on instead of failing.
constexpr int QUIET_TOPOLOGY_DEBUG = 100;

// The loops of a face lie one after another in edgeptr and direction, so the sum of the loop
// lengths is the length of both arrays. Loops of 4 and 3 edges give entries 0 to 6, with the
// second loop starting at 4.
int face_entries(const Gco_face *face)
{
    int total = 0;
    for (int l = 0; l < face->ndom; ++l) total += face->nedges[l];
    return total;
}

void invalid_solid()
{
    print_progress_error("Error: Invalid solid\n");
}

// A mark other than DELETED_EDGE is taken to mean a vertex, so the mark must match what the slot
// holds. The free functions get the address of a local pointer, which is why slot.entity has to be
// cleared separately. The header survives with type 0.
void delete_slot(Gco_data *gco_data, int id, int mark)
{
    Gco_data &slot = gco_data[id];
    if (mark == DELETED_EDGE) {
        auto *edge = static_cast<Gco_edge *>(slot.entity);
        free_edge(&edge);
    } else {
        auto *vertex = static_cast<Gco_vertex *>(slot.entity);
        free_vertex(&vertex);
    }
    slot.entity = nullptr;
    if (slot.header) slot.header->entity_type = 0;
    slot.he_id = mark;
}

// ---- edge pairing ------------------------------------------------------------------------------

// The working tables of the pairing, all indexed by curve id.
struct Pair_tables {
    // Entity count of the block. It is both the size of the tables and the upper bound for every
    // id checked against them.
    int n = 0;
    std::vector<int> uses;       // 0, 1 or 2
    // In order of discovery: the edge at 2c is the one that survives a merge, the edge at 2c + 1
    // the one that gives way. Unused places hold -1.
    std::vector<int> edges;      // 2 per curve
    // Places 0 and 1 hold the end vertices of the first edge, 2 and 3 those of the second, so
    // places k and k + 2 name the same corner. The value -1 means no vertex, and 0 a pair that a
    // merge has already consumed.
    std::vector<int> quad;       // 4 per curve
};

// The skin flag affects only the messages; a volume fails silently here. Each table has its own
// try block so that the message can name the one that failed.
bool allocate_tables(Pair_tables &t, int n, bool skin)
{
    try {
        t.n = n;
        t.uses.assign(static_cast<size_t>(n), 0);
    } catch (...) {
        if (skin) print_progress_error("Error: Memory malloc %d for ncedge failed in util_skin_sort\n", n * 4);
        return false;
    }
    try {
        t.edges.assign(2 * static_cast<size_t>(n), -1);
    } catch (...) {
        if (skin) print_progress_error("Error: Memory malloc %d for cedges failed in util_skin_sort\n", n * 8);
        return false;
    }
    try {
        t.quad.assign(4 * static_cast<size_t>(n), -1);
    } catch (...) {
        if (skin) print_progress_error("Error: Memory malloc %d for cverts failed in util_skin_sort\n", n * 16);
        return false;
    }
    return true;
}

// Step 1: every edge of the faces under its curve.
int collect_edges(Pair_tables &t, int nfaces, const int *faces, Gco_data *gco_data, bool skin)
{
    for (int f = 0; f < nfaces; ++f) {
        const int face_id = faces[f];
        // A skin may carry negative entries in its face list, which are passed over. For a volume
        // they are an invalid face.
        if (skin && face_id < 0) continue;
        Gco_face *face = slot_as<Gco_face>(gco_data, face_id, GCO_FACE, t.n);
        if (!face) {
            print_progress_error("Invalid face number %d\n", face_id);
            invalid_solid();
            return -1;
        }
        const int total = face_entries(face);
        for (int k = 0; k < total; ++k) {
            const int e = face->edgeptr[k];
            // Entries of zero or below stand for no edge and have no curve to file.
            if (e <= 0) continue;
            Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE, t.n);
            const int c = edge ? edge->curvid : -1;
            if (!edge || c < 0 || c >= t.n) {
                print_progress_error("Topology error in face sort - edge %d\n", e);
                invalid_solid();
                return -1;
            }
            int &uses = t.uses[c];
            // Tested before anything is stored, because a third use would write into the places of
            // the next curve.
            if (uses == 2) {
                print_progress_error("Face id %d edge id %d curve id %d references", face_id, e, c);
                print_progress_continue(" more than 2 edges\n");
                invalid_solid();
                return -1;
            }
            // For curve 5 on its second use, the edge goes to edges[11] and its vertices to
            // quad[22] and quad[23].
            t.edges[2 * c + uses] = e;
            int *q = &t.quad[4 * static_cast<size_t>(c) + 2 * uses];
            q[0] = edge->vertid[0];
            // A closed edge has one vertex at both ends. Recording it once keeps the second end
            // from starting a merge of its own.
            q[1] = edge->vertid[1] != edge->vertid[0] ? edge->vertid[1] : -1;
            ++uses;
        }
    }
    return 0;
}

// Must run before merge_edge_into, which overwrites faceid[1] and would lose the face already
// recorded there.
bool edge_has_two_faces(Gco_edge *edge, int e, int c)
{
    if (edge->nface <= 1) return false;
    print_progress_error("Edge id %d referenced by curve id %d already ", e, c);
    print_progress_continue(" references 2 faces %d %d\n", edge->faceid[0], edge->faceid[1]);
    invalid_solid();
    return true;
}

// e2 gives way to e1: its face and vertices refer to e1, and it is deleted.
void merge_edge_into(Gco_data *gco_data, int n, int e1, int e2, int *gco_ids)
{
    auto *first = static_cast<Gco_edge *>(gco_data[e1].entity);
    auto *second = static_cast<Gco_edge *>(gco_data[e2].entity);
    first->nface = 2;
    // For an edge listed twice this copies its own faceid[0], so a seam ends up with the same face
    // on both sides.
    first->faceid[1] = second->faceid[0];
    if (e1 == e2) return;   // an edge listed twice is already its own partner
    if (Gco_face *face = slot_as<Gco_face>(gco_data, second->faceid[0], GCO_FACE, n)) {
        const int total = face_entries(face);
        for (int k = 0; k < total; ++k)
            if (face->edgeptr[k] == e2) face->edgeptr[k] = e1;
    }
    for (int v : second->vertid) {
        Gco_vertex *vertex = slot_as<Gco_vertex>(gco_data, v, GCO_VERTEX, n);
        if (!vertex) continue;
        for (int j = 0; j < vertex->ncurves; ++j)
            if (vertex->edgelist[j] == e2) vertex->edgelist[j] = e1;
    }
    if (gco_ids) {
        // Entry 0 of the element map holds minus its size.
        const int he = gco_data[e2].he_id;
        // The element of the removed edge no longer has an entity. With entry 0 at -500, element
        // 500 is written and 501 is skipped; when entry 0 is not negative there is no size to test
        // against.
        if (he > 0 && (gco_ids[0] >= 0 || he <= -gco_ids[0])) gco_ids[he] = -1;
    }
    delete_slot(gco_data, e2, DELETED_EDGE);
}

// Step 2: pairs merged, single uses checked.
int pair_edges(Pair_tables &t, Gco_data *gco_data, int *gco_ids, bool skin)
{
    for (int c = 0; c < t.n; ++c) {
        // A curve used once is an open boundary, which a skin may have. In a volume it must find a
        // partner on another curve or the solid is rejected.
        if (t.uses[c] == 1 && !skin) {
            int found = -1;
            if (translator_options.merge_edges) {
                // Only later curves need searching: an earlier single use was either paired
                // already, which sets its count to 2 or 0, or ended the function.
                for (int c2 = c + 1; c2 < t.n && found < 0; ++c2)
                    if (t.uses[c2] == 1 && curves_identical(gco_data, c, c2)) found = c2;
            }
            if (found < 0) {
                print_progress_error("Curve id %d is referenced by only 1 edge (id %d)", c, t.edges[2 * c]);
                print_progress_continue(" of a volume\n");
                invalid_solid();
                return -1;
            }
            // The partner's edge and vertices move into the second half of this curve's entries,
            // as though both edges had been on curve c from the start. End 0 is matched with end
            // 0, so this relies on the two curves running the same way.
            t.edges[2 * c + 1] = t.edges[2 * found];
            t.quad[4 * c + 2] = t.quad[4 * found];
            t.quad[4 * c + 3] = t.quad[4 * found + 1];
            t.uses[c] = 2;
            // Clearing the partner keeps the outer loop from treating it again and keeps
            // build_vertex_index from listing its vertices under two curves.
            t.uses[found] = 0;
            t.edges[2 * found] = t.edges[2 * found + 1] = -1;
            for (int j = 0; j < 4; ++j) t.quad[4 * found + j] = -1;
            const int e1 = t.edges[2 * c], e2 = t.edges[2 * c + 1];
            auto *a = static_cast<Gco_edge *>(gco_data[e1].entity);
            auto *b = static_cast<Gco_edge *>(gco_data[e2].entity);
            if (edge_has_two_faces(a, e1, c) || edge_has_two_faces(b, e2, found)) return -1;
            // Printed before the merge, since merge_edge_into frees b.
            print_progress_warn("Warning: Merged edges (ids %d %d) on faces (ids %d %d)\n", e1, e2, a->faceid[0],
                                b->faceid[0]);
            print_progress_warn("         as they reference identical curves (ids %d %d)\n", c, found);
            merge_edge_into(gco_data, t.n, e1, e2, gco_ids);
            continue;
        }
        if (t.uses[c] != 2) continue;
        const int e1 = t.edges[2 * c], e2 = t.edges[2 * c + 1];
        auto *a = static_cast<Gco_edge *>(gco_data[e1].entity);
        auto *b = static_cast<Gco_edge *>(gco_data[e2].entity);
        if (edge_has_two_faces(a, e1, c)) return -1;
        // When both uses are the same edge, the test on a has already covered it.
        if (e2 != e1 && edge_has_two_faces(b, e2, c)) return -1;
        merge_edge_into(gco_data, t.n, e1, e2, gco_ids);
    }
    return 0;
}

// ---- vertex merge ----------------------------------------------------------------------------------

// Where each vertex stands in the quadruples: per vertex id its (curve, end)
// places in curve order, end 0 before end 1, so that a member's later curves
// are visited in the order a scan of every later curve would meet them.
struct Vertex_index {
    // The places of vertex v run from start[v] up to, but not including, start[v + 1].
    std::vector<int> start;   // n + 1 offsets
    // The end is 0 or 1 whichever of the two edges the vertex came from, so dividing by 4 gives
    // the curve back and the remainder the end.
    std::vector<int> place;   // 4 curve + end
};

// A counting sort: the first pass counts the places of v in start[v + 1], the running sum turns
// counts into offsets, and the last pass writes each place at a moving cursor. The index is built
// once, after pairing, and is not updated as the quadruples change; the merge rechecks the
// quadruple before using a place.
void build_vertex_index(const Pair_tables &t, Vertex_index &index)
{
    index.start.assign(static_cast<size_t>(t.n) + 1, 0);
    // Visits end 0 of both edges before end 1 of both. The low bit of the position is the end: a
    // vertex at position 3 of curve 7 is stored as 4 * 7 + 1 = 29.
    static const int order[4] = {0, 2, 1, 3};
    for (int c = 0; c < t.n; ++c)
        for (int j : order) {
            const int v = t.quad[4 * c + j];
            if (v > 0 && v < t.n) ++index.start[v + 1];
        }
    for (int v = 0; v < t.n; ++v) index.start[v + 1] += index.start[v];
    index.place.assign(static_cast<size_t>(index.start[t.n]), 0);
    std::vector<int> fill(index.start.begin(), index.start.end() - 1);
    for (int c = 0; c < t.n; ++c)
        for (int j : order) {
            const int v = t.quad[4 * c + j];
            if (v > 0 && v < t.n) index.place[fill[v]++] = 4 * c + (j & 1);
        }
}

// Scratch space reused for every vertex set. Raising the stamp empties both mark tables at once,
// so a merge costs only as much as the set it touches, not the entity count.
struct Merge_work {
    std::vector<int> members;
    std::vector<int> edges;
    std::vector<uint32_t> member_mark;   // stamp of the set a vertex belongs to
    std::vector<uint32_t> edge_mark;
    uint32_t stamp = 0;
};

void add_member(Merge_work &w, int v)
{
    w.member_mark[v] = w.stamp;
    w.members.push_back(v);
}

bool is_member(const Merge_work &w, int v)
{
    return v > 0 && v < static_cast<int>(w.member_mark.size()) && w.member_mark[v] == w.stamp;
}

// Diagnostic for a vertex that lists an edge none of whose ends is in the set. The edge may be
// null, in which case its details are left out.
void report_no_refer_back(const Merge_work &w, int s, int e, const Gco_edge *edge)
{
    print_progress_continue("Vert %d edge %d does not refer back\n", s, e);
    if (edge) {
        print_gco_edge(edge);
        print_progress_continue("Edge vertices %d %d\n", edge->vertid[0], edge->vertid[1]);
    }
    print_progress_continue("Merged vertices ");
    for (int m : w.members) print_progress_continue("%d ", m);
    print_progress_continue(" \n");
    invalid_solid();
}

// Merges the set grown from v (and the second edge's vertex at that end).
int merge_vertex_set(Pair_tables &t, const Vertex_index &index, Merge_work &w, Gco_data *gco_data, int c, int k)
{
    const int v = t.quad[4 * c + k];
    // The marks start at 0 and the stamp is raised before use, so a fresh table matches no set.
    ++w.stamp;
    w.members.clear();
    w.edges.clear();
    add_member(w, v);
    const int partner = t.quad[4 * c + k + 2];
    if (partner > 0 && partner < t.n && partner != v) add_member(w, partner);
    // The list grows while it is walked, which follows chains of identifications to their end. If
    // curve 3 pairs vertices 10 and 20 and curve 8 pairs 20 and 30, starting at 10 adds 20 and
    // then 30. Access is by index because adding a member may move the storage.
    for (size_t i = 0; i < w.members.size(); ++i) {
        const int m = w.members[i];
        for (int p = index.start[m]; p < index.start[m + 1]; ++p) {
            const int curve = index.place[p] / 4, d = index.place[p] % 4;
            // Earlier curves have had their sets merged, and the other end of this curve is the
            // caller's next step.
            if (curve <= c) continue;
            int &a = t.quad[4 * curve + d];
            int &b = t.quad[4 * curve + d + 2];
            if (m == a) {
                if (b > 0 && b < t.n && !is_member(w, b)) add_member(w, b);
                // Zeroing the pair marks it as consumed, so merge_vertices does not start a second
                // set there with vertices that are about to be deleted.
                a = b = 0;
            } else if (m == b) {
                if (a > 0 && a < t.n && !is_member(w, a)) add_member(w, a);
                a = b = 0;
            }
        }
    }
    const int first = w.members[0];
    for (int s : w.members) {
        Gco_vertex *vertex = slot_as<Gco_vertex>(gco_data, s, GCO_VERTEX, t.n);
        if (!vertex) {
            print_progress_error("Error: Vertex sort inconsistency - Invalid solid\n");
            return -1;
        }
        for (int j = 0; j < vertex->ncurves; ++j) {
            const int e = vertex->edgelist[j];
            Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE, t.n);
            int end = -1;
            // Works also for an edge that an earlier member of this loop has renumbered, because
            // the surviving vertex is itself in the set.
            if (edge) end = is_member(w, edge->vertid[0]) ? 0 : (is_member(w, edge->vertid[1]) ? 1 : -1);
            if (end < 0) {
                report_no_refer_back(w, s, e, edge);
                return -1;
            }
            // Two merged vertices can list the same shared edge; the mark lets it into the
            // combined list once.
            if (w.edge_mark[e] != w.stamp) {
                w.edge_mark[e] = w.stamp;
                w.edges.push_back(e);
            }
            const int old = edge->vertid[end];
            edge->vertid[end] = first;
            int &other = edge->vertid[1 - end];
            // Both ends may fall into the set, which makes the edge closed. With the set {4, 9},
            // an edge from 9 to 4 becomes 4 to 4.
            if (other == old || is_member(w, other)) other = first;
        }
    }
    // A closed edge that is alone at its vertex is listed twice, once for each of its ends.
    if (w.edges.size() == 1) {
        const auto *edge = static_cast<const Gco_edge *>(gco_data[w.edges[0]].entity);
        if (edge->vertid[0] == edge->vertid[1]) w.edges.push_back(w.edges[0]);
    }
    auto *keep = static_cast<Gco_vertex *>(gco_data[first].entity);
    // Allocated with malloc because the list it replaces is released with free. At least one int
    // is requested, so that a null result can only mean failure.
    int *list = static_cast<int *>(std::malloc(sizeof(int) * std::max<size_t>(w.edges.size(), 1)));
    if (!list) return -1;
    std::copy(w.edges.begin(), w.edges.end(), list);
    std::free(keep->edgelist);
    keep->edgelist = list;
    keep->ncurves = static_cast<int>(w.edges.size());
    settle_vertex(gco_data, first);
    // The other end of a closed curve is merged next and must not name a
    // vertex deleted here.
    for (int j = 0; j < 4; ++j)
        if (is_member(w, t.quad[4 * c + j])) t.quad[4 * c + j] = first;
    // Done last, when edges, the combined list and the current quadruple no longer name these
    // vertices.
    for (size_t i = 1; i < w.members.size(); ++i) delete_slot(gco_data, w.members[i], DELETED_VERTEX);
    return 0;
}

// Step 3 over every curve whose vertices the pairing identified.
int merge_vertices(Pair_tables &t, Gco_data *gco_data, bool skin)
{
    Vertex_index index;
    Merge_work w;
    try {
        build_vertex_index(t, index);
        w.member_mark.assign(static_cast<size_t>(t.n), 0);
        w.edge_mark.assign(static_cast<size_t>(t.n), 0);
    } catch (...) {
        if (skin) {
            print_progress_error("Error: Memory malloc for vverts failed in util_skin_sort\n");
            print_progress_error("Error: Memory malloc for vedges failed in util_skin_sort\n");
        }
        return -1;
    }
    for (int c = 0; c < t.n; ++c) {
        // In a skin, curves with one edge take part too: their vertices can still be tied to
        // others through later paired curves.
        if (t.uses[c] != 2 && !(skin && t.uses[c] == 1)) continue;
        for (int k = 0; k < 2; ++k) {
            const int v = t.quad[4 * c + k];
            // Skips ends that are missing (-1) and ends consumed by an earlier set (0).
            if (v <= 0 || v >= t.n) continue;
            if (merge_vertex_set(t, index, w, gco_data, c, k) != 0) return -1;
        }
    }
    return 0;
}

// The steps depend on this order: pairing needs all uses counted, and the vertex merge needs the
// edge lists already pointing at the surviving edges. A failure in the later steps does not undo
// merges already made.
int pair_and_merge(int nfaces, const int *faces, Gco_data *gco_data, int n, int *gco_ids, bool skin)
{
    if (n <= 0 || !faces || nfaces < 0) return -1;
    Pair_tables t;
    if (!allocate_tables(t, n, skin)) return -1;
    if (collect_edges(t, nfaces, faces, gco_data, skin) != 0) return -1;
    if (pair_edges(t, gco_data, skin ? nullptr : gco_ids, skin) != 0) return -1;
    return merge_vertices(t, gco_data, skin);
}

// Compares component by component with an absolute tolerance, not by distance.
bool doubles_within(const double *a, const double *b, int count, double tol)
{
    for (int i = 0; i < count; ++i)
        if (std::fabs(a[i] - b[i]) > tol) return false;
    return true;
}

// The face across edge e from face q, or -1.
int face_across(const Gco_edge *edge, int q)
{
    // For a seam both sides are q, and q itself is returned.
    return edge->faceid[0] == q ? edge->faceid[1] : edge->faceid[0];
}

}  // namespace

// ---- public: pairing ---------------------------------------------------------------------------

int pair_volume_edges(int nfaces, const int *faces, Gco_data *gco_data, int n, int *gco_ids)
{
    // Every curve the faces use has to end up with two uses, either directly or through an
    // identical curve.
    return pair_and_merge(nfaces, faces, gco_data, n, gco_ids, false);
}

// Unlike the volume version, this accepts curves with one edge, leaves the element map alone and
// does no search for identical curves.
int util_skin_sort(int nfaces, const int *faces, Gco_data *gco_data, int n)
{
    return pair_and_merge(nfaces, faces, gco_data, n, nullptr, true);
}

// Conics and strings are compared in stored order, so the same shape run backwards does not match.
// That suits pair_edges, which joins start to start and end to end. Types without a case here do
// not match.
int curves_identical(Gco_data *gco_data, int a, int b)
{
    const int type = slot_type(gco_data, a);
    if (type != slot_type(gco_data, b) || !gco_data[a].entity || !gco_data[b].entity) return 0;
    constexpr double tol = 1e-7;
    switch (type) {
    case GCO_CONIC: {
        const auto *p = static_cast<const Gco_conic *>(gco_data[a].entity);
        const auto *q = static_cast<const Gco_conic *>(gco_data[b].entity);
        const double pv[6] = {p->vertex.x, p->vertex.y, p->vertex.z, p->theta, p->hmajor, p->hminor};
        const double qv[6] = {q->vertex.x, q->vertex.y, q->vertex.z, q->theta, q->hmajor, q->hminor};
        // Angles are compared as stored; two arcs whose angles differ by a full turn count as
        // different.
        const double pa[2] = {p->start_angle, p->end_angle}, qa[2] = {q->start_angle, q->end_angle};
        return p->type == q->type && doubles_within(pv, qv, 6, tol) && doubles_within(pa, qa, 2, tol) &&
               doubles_within(&p->orient[0][0], &q->orient[0][0], 9, tol);
    }
    case GCO_STRING: {
        const auto *p = static_cast<const Gco_string *>(gco_data[a].entity);
        const auto *q = static_cast<const Gco_string *>(gco_data[b].entity);
        if (p->nsections != q->nsections) return 0;
        for (int s = 0; s < p->nsections; ++s) {
            const Gco_string_section &x = p->sections[s], &y = q->sections[s];
            // The same path sampled with another number of points is not a match, and testing the
            // counts first keeps the comparison inside both arrays.
            if (x.npoints != y.npoints || !doubles_within(x.points, y.points, 3 * x.npoints, tol)) return 0;
        }
        return 1;
    }
    case GCO_PCURVE:
        return compare_pcurves(static_cast<const Gco_pcurve *>(gco_data[a].entity),
                               static_cast<const Gco_pcurve *>(gco_data[b].entity), mm(0.1)) != 0;
    default: return 0;
    }
}

// ---- shells and senses -----------------------------------------------------------------------------

int sort_faces_into_shells(int nfaces, const int *faces, Gco_data *gco_data, int n, int *nshells,
                           int **faces_per_shell)
{
    *nshells = 0;
    *faces_per_shell = nullptr;
    if (nfaces <= 0 || !faces) return -1;
    const auto [lo, hi] = std::minmax_element(faces, faces + nfaces);
    const int min_id = *lo, max_id = *hi;
    if (min_id < 1 || max_id >= n) return -1;
    // Covers only the id range of the list: for ids 40 to 47 it has 8 entries, with face 43 at
    // index 3.
    std::vector<int> shell(static_cast<size_t>(max_id - min_id + 1), -1);
    std::vector<int> queue;
    queue.reserve(static_cast<size_t>(nfaces));
    int passes = 0;
    for (;;) {
        int start = -1;
        for (int i = 0; i < nfaces && start < 0; ++i)
            if (shell[faces[i] - min_id] < 0) start = faces[i];
        if (start < 0) break;
        const int j = passes++;
        shell[start - min_id] = j;
        queue.assign(1, start);
        for (size_t h = 0; h < queue.size(); ++h) {
            const int q = queue[h];
            Gco_face *face = slot_as<Gco_face>(gco_data, q, GCO_FACE, n);
            if (!face) return -1;
            const int total = face_entries(face);
            for (int k = 0; k < total; ++k) {
                const int e = face->edgeptr[k];
                if (e <= 0) continue;
                Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE, n);
                if (!edge) return -1;
                const int o = face_across(edge, q);
                // An edge with one face, or a neighbour outside the list's
                // range, is not a closed shell of these faces.
                if (o < min_id || o > max_id) return -1;
                // A neighbour within the range but absent from the list is marked as well. With
                // distinct ids in the list the counts then add up to more than nfaces, which the
                // grouping check rejects.
                int &mark = shell[o - min_id];
                if (mark < 0) {
                    mark = j;
                    queue.push_back(o);
                } else if (mark != j) {
                    // The neighbour belongs to an earlier shell whose pass did not reach this
                    // face, so the two faces disagree about what joins them.
                    return -1;
                }
            }
        }
    }
    std::vector<int> counts(static_cast<size_t>(passes), 0);
    for (int s : shell)
        if (s >= 0) ++counts[s];
    int at = 0;
    for (int k = 0; k < passes; ++k) {
        // Must come before the inner loop, which would otherwise read past the end of the list.
        if (at + counts[k] > nfaces) return -1;
        for (int i = 0; i < counts[k]; ++i)
            if (shell[faces[at + i] - min_id] != k) return -1;
        at += counts[k];
    }
    // Fewer marked faces than list entries means that the list repeats an id.
    if (at != nfaces) return -1;
    int *table = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(passes)));
    if (!table) return -1;
    std::copy(counts.begin(), counts.end(), table);
    at = 0;
    for (int k = 0; k < passes; ++k) {
        // Each group is oriented separately, since no edge connects the senses of two shells.
        if (orient_shell_faces(counts[k], faces + at, gco_data, n) != 0) {
            std::free(table);
            return -1;
        }
        at += counts[k];
    }
    *nshells = passes;
    *faces_per_shell = table;
    return 0;
}

// The first face keeps the dirn it has, and the others are derived from it across shared edges.
// The walk follows edges, not the list, so the caller must pass a connected set; nfaces is used
// only for the empty test and to reserve the queue. An empty list counts as success.
int orient_shell_faces(int nfaces, const int *faces, Gco_data *gco_data, int n)
{
    if (nfaces <= 0 || !faces) return 0;
    // WAITING faces have their dirn decided and sit in the queue; TAKEN faces have had their
    // neighbours examined or are being examined now.
    enum : unsigned char { UNSEEN = 0, WAITING = 1, TAKEN = 2 };
    std::vector<unsigned char> state(static_cast<size_t>(n), UNSEEN);
    std::vector<int> queue;
    queue.reserve(static_cast<size_t>(nfaces));
    const int first = faces[0];
    if (!slot_as<Gco_face>(gco_data, first, GCO_FACE, n)) {
        print_progress_error("Invalid face number %d\n", first);
        return -1;
    }
    queue.push_back(first);
    state[first] = WAITING;
    for (size_t h = 0; h < queue.size(); ++h) {
        const int p = queue[h];
        state[p] = TAKEN;
        // No check is needed, because an id enters the queue only after slot_as has accepted it.
        auto *pf = static_cast<Gco_face *>(gco_data[p].entity);
        const int total = face_entries(pf);
        for (int k = 0; k < total; ++k) {
            const int e = pf->edgeptr[k];
            if (e <= 0) continue;
            Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE, n);
            if (!edge) {
                print_progress_error("Topology error in face sort - edge %d\n", e);
                return -1;
            }
            const int o = face_across(edge, p);
            Gco_face *of = slot_as<Gco_face>(gco_data, o, GCO_FACE, n);
            if (!of) {
                print_progress_error("Invalid face number %d\n", o);
                return -1;
            }
            // Skips edges already compared from the other side. A seam is skipped as well, since p
            // was marked TAKEN before its edges are walked.
            if (state[o] == TAKEN) continue;
            const int ototal = face_entries(of);
            int i = 0;
            while (i < ototal && of->edgeptr[i] != e) ++i;
            if (i == ototal) {
                print_progress_error("Topology error in face sort - edge %d\n", e);
                return -1;
            }
            // Two faces run along their shared edge in opposite directions.
            const int wanted = -(pf->dirn * pf->direction[k] * of->direction[i]);
            // The face was reached by another route already. A different result means the senses
            // cannot be made consistent around that cycle; in the quiet case the dirn set first
            // stays.
            if (state[o] == WAITING) {
                if (wanted == of->dirn) continue;
                if (cat_debug_level != QUIET_TOPOLOGY_DEBUG) {
                    print_progress_error("Topology error in face sort - faces");
                    print_progress_continue(" %d %d edge %d\n", p, o, e);
                    print_progress_error("dirn %d face dirn set %d\n", wanted, of->dirn);
                    return -1;
                }
                print_progress_warn("Warning: Topology error in face sort - faces");
                print_progress_continue(" %d %d edge %d\n", p, o, e);
                print_progress_warn("dirn %d face dirn set %d\n", wanted, of->dirn);
                continue;
            }
            of->dirn = wanted;
            state[o] = WAITING;
            queue.push_back(o);
        }
    }
    return 0;
}

// ---- shared closed surfaces ------------------------------------------------------------------------

namespace {

Gco_psurface *face_psurface(Gco_data *gco_data, Gco_face *face)
{
    if (!face || face->surfid < 0) return nullptr;
    return slot_as<Gco_psurface>(gco_data, face->surfid, GCO_PSURFACE);
}

// Edges of face i's first loop whose other face is face j.
int shared_outer_edges(Gco_data *gco_data, Gco_face *fi, int i, int j)
{
    int count = 0;
    if (fi->ndom < 1) return 0;
    for (int k = 0; k < fi->nedges[0]; ++k) {
        const int e = fi->edgeptr[k];
        if (e <= 0) continue;
        Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE);
        if (edge && edge->nface == 2 && face_across(edge, i) == j) ++count;
    }
    return count;
}

}  // namespace

// Works on pairs of faces, so a face that shares its surface element with no other is left
// untouched. Returns 0 in every case, as finding nothing to close is not an error.
int close_shared_face_surfaces(int nfaces, const int *faces, Gco_data *gco_data)
{
    if (nfaces < 2 || !faces) return 0;
    // Faces grouped by the CATIA element of their surface, list order kept
    // inside a group, so that only faces on one element are compared.
    std::vector<std::pair<int, int>> order;
    order.reserve(static_cast<size_t>(nfaces));
    for (int i = 0; i < nfaces; ++i) {
        Gco_face *face = slot_as<Gco_face>(gco_data, faces[i], GCO_FACE);
        if (!face || face->surfid < 0 || !gco_data[face->surfid].header) continue;
        order.emplace_back(gco_data[face->surfid].he_id, i);
    }
    // Sorting on the element alone, and stably, keeps equal elements in list order, which decides
    // which face of a pair is tested first.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Within the tight tolerance a surface is closed without further evidence. Within the loose
    // one the gap might be real, so the faces must also share edges.
    const double tight = mm(0.001), loose = mm(0.1);
    for (size_t g = 0; g < order.size();) {
        size_t end = g;
        while (end < order.size() && order[end].first == order[g].first) ++end;
        for (size_t a = g; a < end; ++a)
            for (size_t b = a + 1; b < end; ++b) {
                const int i = faces[order[a].second], j = faces[order[b].second];
                auto *fi = static_cast<Gco_face *>(gco_data[i].entity);
                auto *fj = static_cast<Gco_face *>(gco_data[j].entity);
                Gco_psurface *si = face_psurface(gco_data, fi);
                if (!si) continue;
                int cu = 0, cv = 0;
                double box[4];
                check_psurface_closed(si, tight, &cu, &cv, box);
                bool closed = cu || cv;
                if (closed) {
                    make_psurface_closed(si, cu, cv);
                } else {
                    check_psurface_closed(si, loose, &cu, &cv, box);
                    // Two halves of a cylinder meet along two lines, so two shared outer edges
                    // show that the faces go all the way round. One shared edge would only show
                    // that they are neighbours.
                    if ((cu || cv) && shared_outer_edges(gco_data, fi, i, j) >= 2) {
                        make_psurface_closed(si, cu, cv);
                        closed = true;
                    }
                }
                if (!closed) continue;
                if (Gco_psurface *sj = face_psurface(gco_data, fj)) {
                    int du = 0, dv = 0;
                    // The loose tolerance is enough here, because the first face of the pair has
                    // already shown the surface to be closed.
                    check_psurface_closed(sj, loose, &du, &dv, box);
                    if (du || dv) make_psurface_closed(sj, du, dv);
                }
            }
        g = end;
    }
    return 0;
}

// ---- domain check --------------------------------------------------------------------------------

int check_volume_domains(Gco_data *gco_data, int solid, const unsigned char *domain, int length)
{
    Gco_brep *brep = static_cast<Gco_brep *>(gco_data[solid].entity);
    const int type = slot_type(gco_data, solid);
    if (!brep || (type != GCO_BSOLID && type != GCO_OPEN_SOLID) || !domain || length < 2) return -1;
    // Reads signed 16-bit words with the high byte first: the bytes 1 and 2 give 258.
    auto word = [domain](int w) {
        return static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>((domain[2 * w] << 8) | domain[2 * w + 1])));
    };
    const int n = word(0);
    if (n != brep->nshells || 2 * (n + 1) > length) return -1;
    int total = 0;
    for (int s = 0; s < n; ++s) {
        if (word(s + 1) != brep->nfaces[s]) return -2;
        total += brep->nfaces[s];
    }
    // The flags start at the next multiple of four words after the shell count and the per-shell
    // counts: word 4 for 1 to 3 shells, word 8 for 4.
    const int flags_at = 4 * (n / 4) + 4;
    // Flags the stored data does not hold cannot be compared.
    if (2LL * (flags_at + (total + 1) / 2) > length) return -2;
    auto flag = [&](int f) {
        const int w = word(flags_at + f / 2);
        // The high byte serves even faces and the low bit odd ones. The word 256 gives 1 for the
        // even face and -1 for the odd one; 257 gives 1 for both.
        if (f % 2 == 0) return w > 255 ? 1 : -1;
        return (w & 1) ? 1 : -1;
    };
    int f = 0;
    for (int s = 0; s < n; ++s) {
        const int first_face = f;
        bool first_agrees = true;
        for (int k = 0; k < brep->nfaces[s]; ++k, ++f) {
            const int id = brep->faceid[f];
            Gco_face *face = slot_as<Gco_face>(gco_data, id, GCO_FACE);
            if (!face) return id > 0 ? id : -2;
            const bool agrees = flag(f) * face->dirn > 0;
            // Only agreement within the shell is required: all faces may match the table or all
            // may oppose it, but a mixture is an error.
            if (k == 0)
                first_agrees = agrees;
            else if (agrees != first_agrees)
                return id;
        }
        // The whole shell opposes the table, so it is turned to follow the stored senses. Flipping
        // every face keeps neighbours consistent.
        if (!first_agrees)
            for (int k = first_face; k < f; ++k) static_cast<Gco_face *>(gco_data[brep->faceid[k]].entity)->dirn *= -1;
    }
    return 0;
}

// ---- outward orientation ----------------------------------------------------------------------------

namespace {

// Unit tangent of the curve at normalised 0 or 1; false when it cannot be had.
bool curve_tangent(Gco_data *gco_data, int curve, double at, double tangent[3])
{
    // One derivative was asked for, so entries 0 to 2 are the point and 3 to 5 the derivative,
    // which points towards increasing parameter whatever the direction of the edge.
    double out[6];
    if (eval_curve_derivs(gco_data, curve, 1, &at, 1, out) != 0) return false;
    tangent[0] = out[3];
    tangent[1] = out[4];
    tangent[2] = out[5];
    vec3_make_unit(tangent);
    return true;
}

struct Orientation_pick {
    double extreme = -100000.0;
    int vertex = -1;
    // The edge at the extreme vertex whose direction away from it has the largest x component,
    // held in best; second is the x component of the other edge of the deciding face.
    int chosen = -1;
    double best = 0.0, second = 0.0;
    // The x component of the deciding face's normal with its dirn applied. Only the sign matters,
    // and the initial 0 leaves the shell as it is.
    double decision = 0.0;
};

}  // namespace

// Finds the vertex of the first shell with the largest x and, among the faces there, the one
// holding the edge that reaches furthest towards +x. Outside the body lies that way, so this
// face's normal should have a positive x component. One face decides for the shell, so the senses
// must already be consistent, and the vertices merged, since faces at the corner are recognised by
// vertex id.
int check_volume_orientation(Gco_data *gco_data, int solid)
{
    Gco_brep *brep = static_cast<Gco_brep *>(gco_data[solid].entity);
    if (!brep || brep->nshells < 1) return 0;
    Orientation_pick pick;
    for (int fi = 0; fi < brep->nfaces[0]; ++fi) {
        Gco_face *face = slot_as<Gco_face>(gco_data, brep->faceid[fi], GCO_FACE);
        if (!face) continue;
        int loop_start = 0;
        for (int l = 0; l < face->ndom; loop_start += face->nedges[l], ++l) {
            const int m = face->nedges[l];
            for (int k = 0; k < m; ++k) {
                const int at = loop_start + k;
                const int e = face->edgeptr[at];
                if (e <= 0) continue;
                Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE);
                if (!edge) continue;
                const int d = face->direction[at];
                // The vertex where the loop enters this edge, which is the curve's end when the
                // edge is run backwards.
                const int v = d > 0 ? edge->vertid[0] : edge->vertid[1];
                Gco_vertex *vertex = slot_as<Gco_vertex>(gco_data, v, GCO_VERTEX);
                if (!vertex) continue;
                // The loop is cyclic: in a loop of 4, entry 0 is preceded by entry 3. If that
                // entry is 0, one more step back gives entry 2.
                int prev = loop_start + (k + m - 1) % m;
                if (face->edgeptr[prev] == 0) prev = loop_start + (k + m - 2 + m) % m;
                const int pe = face->edgeptr[prev];
                Gco_edge *pedge = slot_as<Gco_edge>(gco_data, pe, GCO_EDGE);
                if (!pedge) continue;
                const int pd = face->direction[prev];
                const bool new_extreme = vertex->org[0] > pick.extreme;
                // Keeps the costly curve and surface evaluation to corners that can matter. The
                // comparison is strict, so of several vertices with equal x the first one met is
                // kept.
                if (!new_extreme && v != pick.vertex) continue;
                double T1[3], T2[3];
                if (!curve_tangent(gco_data, edge->curvid, d > 0 ? 0.0 : 1.0, T1) ||
                    !curve_tangent(gco_data, pedge->curvid, pd > 0 ? 1.0 : 0.0, T2)) {
                    const int bad = curve_tangent(gco_data, edge->curvid, d > 0 ? 0.0 : 1.0, T1) ? pedge->curvid
                                                                                                 : edge->curvid;
                    print_progress_error("Error: in evaluating edge curve for volume check\n");
                    print_progress_error("gco id of curve is %d\n", bad);
                    return -1;
                }
                // Both tangents are turned to lead away from the vertex. The previous edge arrives
                // there, so its sign is reversed: run forwards with T2[0] = 0.6, it gives t2 =
                // -0.6.
                const double t1 = d > 0 ? T1[0] : -T1[0];
                const double t2 = pd > 0 ? -T2[0] : T2[0];
                double out[9], uv[2] = {0.0, 0.0};
                if (project_point_to_surface(vertex->org, gco_data, face->surfid, 0.01, 0, 0, out, uv) != 0) {
                    print_progress_error("Error: in evaluating face normal for volume check\n");
                    print_progress_error("gco id of surface is %d\n", face->surfid);
                    return -1;
                }
                double normal[3];
                double candidate;
                // Entries 3 to 8 hold the two partial derivatives of the surface. They can vanish
                // or become parallel, as at the pole of a sphere, and the normal then has to come
                // from the edges.
                if (vec3_unit_cross(out + 3, out + 6, normal, 1e-6) == 0) {
                    candidate = normal[0] * face->dirn;
                } else {
                    double c[3];
                    vec3_cross(T1, T2, c);
                    // The factors d and -pd turn both tangents away from the vertex. For a
                    // counterclockwise square corner the next edge leads along x and the previous
                    // one back along y, and their cross product is the face normal z.
                    candidate = face->dirn * d * (-pd) * c[0];
                }
                // A vertex further out makes everything gathered at the old one irrelevant, so all
                // fields restart from this corner.
                if (new_extreme) {
                    pick.extreme = vertex->org[0];
                    pick.vertex = v;
                    pick.chosen = e;
                    pick.best = t1;
                    pick.second = t2;
                    if (t2 > t1) {
                        std::swap(pick.best, pick.second);
                        pick.chosen = pe;
                    }
                    pick.decision = candidate;
                    continue;
                }
                // This face also holds the chosen edge. Of the faces meeting there, the one whose
                // other edge reaches further towards +x decides.
                if (e == pick.chosen && t2 > pick.second) {
                    pick.second = t2;
                    pick.decision = candidate;
                } else if (pe == pick.chosen && t1 > pick.second) {
                    pick.second = t1;
                    pick.decision = candidate;
                } else {
                    if (t1 > pick.best) {
                        pick.chosen = e;
                        pick.decision = candidate;
                        pick.best = t1;
                        pick.second = t2;
                    }
                    // Tested against the best just updated above. With best -0.5, t1 = -0.3 and t2
                    // = -0.1, the edge e is taken first and then replaced by pe, leaving best -0.1
                    // and second -0.3.
                    if (t2 > pick.best) {
                        pick.chosen = pe;
                        pick.decision = candidate;
                        pick.best = t2;
                        pick.second = t1;
                    }
                }
            }
        }
    }
    // A negative value means that the normal at the outermost vertex points into the body. Only
    // the first shell is turned; the others are left as they are.
    if (pick.decision < 0.0)
        for (int fi = 0; fi < brep->nfaces[0]; ++fi)
            if (Gco_face *face = slot_as<Gco_face>(gco_data, brep->faceid[fi], GCO_FACE)) face->dirn = -face->dirn;
    return 0;
}
