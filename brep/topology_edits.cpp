// The topology edit primitives of the small-feature repairs: vertex merge,
// removal of edges, loops and faces, double edges, two-edge and short-edge
// faces, and the uv box of a uv curve. Every edit keeps the back links
// consistent (vertex edge lists, edge faces and vertices, face loops and uv
// curves, shell face lists); each checks what it needs before it changes
// anything, except where a later step of it fails.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/segment_tree.h"

#include "gco/freeform.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/patches.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace face_edge;

namespace {

// Null for an id of any other type, so callers use it both to fetch the body and to test that
// there is one.
Gco_brep *solid_record(Gco_data *gco_data, int id)
{
    const int type = edge_uv::record_type(gco_data, id);
    return type == GCO_BSOLID || type == GCO_OPEN_SOLID ? static_cast<Gco_brep *>(gco_data[id].entity) : nullptr;
}

// False for a null vertex or a missing list. A negative count is read as zero so that the end of
// the range never lies before its start.
bool lists(const Gco_vertex *v, int edge)
{
    return v && v->edgelist && std::find(v->edgelist, v->edgelist + std::max(v->ncurves, 0), edge) !=
                                   v->edgelist + std::max(v->ncurves, 0);
}

// Closes the gaps in place, keeps the order and takes out each occurrence, which matters because a
// closed edge can be listed twice: {4, 7, 4} without 4 becomes {7}. The array is not shrunk and
// the vertex is not cleared, so callers look at ncurves afterwards.
void drop_from_list(Gco_vertex *v, int edge)
{
    if (!v || !v->edgelist) return;
    int k = 0;
    for (int i = 0; i < v->ncurves; ++i)
        if (v->edgelist[i] != edge) v->edgelist[k++] = v->edgelist[i];
    v->ncurves = k;
}

// Adds the ids as they come, duplicates included. If memory runs out the old list stays valid and
// nothing is added. The list must come from the malloc family, since realloc takes it over.
void append_list(Gco_vertex *v, const std::vector<int> &more)
{
    if (more.empty()) return;
    const int n = std::max(v->ncurves, 0);
    int *list = static_cast<int *>(std::realloc(v->edgelist, sizeof(int) * (n + more.size())));
    if (!list) return;
    std::copy(more.begin(), more.end(), list + n);
    v->edgelist = list;
    v->ncurves = n + static_cast<int>(more.size());
}

double distance(const double *a, const double *b) { return std::sqrt(edge_uv::dist2_3(a, b)); }

// Deletes the surface of a face that goes, unless another face of the
// solid still stands on it.
void delete_face_surface(Gco_data *gco_data, int face_id, int surface)
{
    // Needs the face record for its solid, so it has to run before the face is cleared. The face
    // itself is skipped in the search, because some callers still have it in the shell list at
    // this point.
    const Gco_face *f = face_record(gco_data, face_id);
    if (f && f->solid >= 0)
        if (const Gco_brep *b = solid_record(gco_data, f->solid)) {
            int total = 0;
            for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
            for (int k = 0; k < total; ++k) {
                const int other = b->faceid[k];
                if (other == face_id) continue;
                const Gco_face *g = face_record(gco_data, other);
                // A listed id whose record is already vacant does not keep the surface alive.
                if (g && gco_data[other].he_id != GCO_ID_VACANT && g->surfid == surface) return;
            }
        }
    // The surface id of a damaged face may point at some other entity, which must not be cleared.
    if (edge_uv::is_surface_type(edge_uv::record_type(gco_data, surface))) clear_entity(gco_data, surface);
}

// Takes the face out of the first shell that lists it; false when none does.
bool unlist_face(Gco_brep *b, int face_id)
{
    int at = 0;
    for (int s = 0; s < b->nshells; at += b->nfaces[s], ++s)
        for (int k = at; k < at + b->nfaces[s]; ++k) {
            if (b->faceid[k] != face_id) continue;
            int total = 0;
            for (int t = 0; t < b->nshells; ++t) total += b->nfaces[t];
            // The list is shared by all shells, so the tail of later shells moves down too, and
            // the count of this shell must drop with it. For counts {2, 2} and ids {5, 8, 9, 12},
            // removing 8 leaves {1, 2} and {5, 9, 12}.
            for (int j = k; j + 1 < total; ++j) b->faceid[j] = b->faceid[j + 1];
            b->nfaces[s]--;
            return true;
        }
    return false;
}

// Length of the flat face list. The count array must exist; remove_face_from_solid tests for it
// before calling.
int total_faces(const Gco_brep *b)
{
    int n = 0;
    for (int s = 0; s < b->nshells; ++s) n += b->nfaces[s];
    return n;
}

// The straight uv line from the previous slot's curve end to the next
// slot's curve start, in place of the slot's own curve.
void bridge_uv_line(Gco_face *f, int loop, int slot)
{
    // Neighbours wrap inside the loop: for three slots from 4, slot 4 has 6 before it and 5 after
    // it. In a loop of one slot both neighbours are the slot itself.
    const int first = loop_first_slot(f, loop), n = f->nedges[loop], p = slot - first;
    const int prev = first + (p == 0 ? n - 1 : p - 1), next = first + (p == n - 1 ? 0 : p + 1);
    if (!f->edgecurve[slot] || !f->edgecurve[prev] || !f->edgecurve[next]) return;
    double a[2], b[2];
    uv_end(f->edgecurve[prev], a);
    uv_start(f->edgecurve[next], b);
    Gco_pcurve *line = nullptr;
    // The new line is made before the old curve is released, so a failure leaves the slot with the
    // curve it had.
    if (!create_uv_line_pcurve(a[0], a[1], b[0], b[1], &line)) return;
    release_uv_curve(&f->edgecurve[slot]);
    f->edgecurve[slot] = line;
}

// Removes a loop and its slots from the face (curves freed).
void drop_loop(Gco_face *f, int loop)
{
    // The slot total is taken while nedges still counts this loop. With loops of 4, 3 and 2 edges,
    // dropping the middle one moves slots 7 and 8 to 4 and 5 and leaves counts 4 and 2. Edges and
    // vertices are not told; their links are the caller's task.
    const int first = loop_first_slot(f, loop), n = f->nedges[loop], total = total_slots(f);
    for (int s = first; s < first + n; ++s) release_uv_curve(&f->edgecurve[s]);
    for (int s = first; s + n < total; ++s) {
        f->edgeptr[s] = f->edgeptr[s + n];
        f->direction[s] = f->direction[s + n];
        f->edgecurve[s] = f->edgecurve[s + n];
    }
    // The pointers in the vacated tail were copied further down or released above, so they are set
    // to null to keep one owner per curve.
    for (int s = total - n; s < total; ++s) f->edgecurve[s] = nullptr;
    for (int d = loop; d + 1 < f->ndom; ++d) f->nedges[d] = f->nedges[d + 1];
    f->ndom--;
}

// Removes the slot and, when its loop empties, the loop.
void drop_slot(Gco_face *f, int loop, int slot)
{
    // If the loop goes as well, the later loops of the face move down by one, so loop numbers and
    // slots taken before the call may no longer hold.
    remove_face_slot(f, loop, slot);
    if (f->nedges[loop] == 0) drop_loop(f, loop);
}

// Whether point lies within dist of a pole of the surface whose degeneracy
// codes and uv range are given (low corner first).
bool near_pole(Gco_data *gco_data, int surface, int ucode, int vcode, const double *d, const double *point,
               double dist, double *pole)
{
    // The codes read the same for u and v: 1 is a pole at the low corner, 2 at the high corner, 3
    // at both.
    const bool low = ucode == 1 || ucode == 3 || vcode == 1 || vcode == 3;
    const bool high = ucode == 2 || ucode == 3 || vcode == 2 || vcode == 3;
    double p[3];
    // The first two values of d are the low corner. A failed evaluation counts as not near, and
    // pole is written only when the answer is true. The low pole wins if both lie within reach.
    if (low && eval_surface_points(gco_data, surface, 1, d, p) == 0 && distance(p, point) <= dist) {
        if (pole) std::copy(p, p + 3, pole);
        return true;
    }
    const double hi[2] = {d[2], d[3]};
    if (high && eval_surface_points(gco_data, surface, 1, hi, p) == 0 && distance(p, point) <= dist) {
        if (pole) std::copy(p, p + 3, pole);
        return true;
    }
    return false;
}

// Whether point lies within tol of a pole of the surface, its codes taken at tol.
bool at_pole(Gco_data *gco_data, int surface, const double *point, double tol, double *pole)
{
    // Zero codes mean no pole, so if the query sets none the answer is false.
    int ucode = 0, vcode = 0;
    double d[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_extents(gco_data, surface, tol, &ucode, &vcode, d);
    return near_pole(gco_data, surface, ucode, vcode, d, point, tol, pole);
}

}  // namespace

// ---- vertices -----------------------------------------------------------------------------------------------

int remove_vertex_edge(Gco_data *gco_data, int vertex_id, int edge_id)
{
    // Edits one direction of the link; the edge still names the vertex afterwards. A missing
    // vertex or an unlisted edge is no error.
    drop_from_list(vertex_record(gco_data, vertex_id), edge_id);
    return 0;
}

// Moves the edges of drop over to keep and deletes drop. The position of keep does not change, so
// tol bounds how far the moved edge ends may be from their new vertex. Merging a vertex with
// itself succeeds without a change.
int merge_vertices(Gco_data *gco_data, int keep, int drop, double tol)
{
    if (keep == drop) return 0;
    Gco_vertex *k = vertex_record(gco_data, keep), *x = vertex_record(gco_data, drop);
    if (!k || !x || k->solid != x->solid || distance(k->org, x->org) > tol) return -1;
    // This pass only checks. One listed id that is no edge, or an edge that does not end at drop,
    // refuses the merge while nothing has been rewritten yet.
    for (int i = 0; i < x->ncurves; ++i) {
        const Gco_edge *e = edge_record(gco_data, x->edgelist[i]);
        if (!e || (e->vertid[0] != drop && e->vertid[1] != drop)) return -1;
    }
    for (int i = 0; i < x->ncurves; ++i) {
        Gco_edge *e = edge_record(gco_data, x->edgelist[i]);
        // Both ends are looked at, so a closed edge at drop becomes a closed edge at keep.
        for (int &v : e->vertid)
            if (v == drop) v = keep;
    }
    // An edge between the two vertices ends up listed twice, which matches its two equal ends:
    // {10, 11} and {11, 12} give {10, 11, 11, 12}. The list is copied before drop is freed.
    append_list(k, std::vector<int>(x->edgelist, x->edgelist + std::max(x->ncurves, 0)));
    free_and_clear_by_hand(gco_data, drop);
    return 0;
}

// ---- faces and loops ----------------------------------------------------------------------------------------

int remove_face_domain(int loop, Gco_face **face, Gco_data *)
{
    // The edges and vertices of the removed loop keep their links to the face, so the caller has
    // to settle those.
    if (!face || !*face) return -3;
    Gco_face *f = *face;
    if (loop < 0 || loop >= f->ndom) {
        print_progress_error("Error - face domain removal is required for a non");
        print_progress_error("existing face domain\n");
        return -3;
    }
    drop_loop(f, loop);
    return 0;
}

// Takes the face out of its body and turns the body into an open solid. Edges shared with another
// face survive as border edges, while edges used by this face alone go with their curves and with
// vertices that no other edge needs. It returns -1 when the id is no face and -2 when no body
// lists it.
int remove_face_from_solid(Gco_data *gco_data, int face_id)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f) return -1;
    Gco_brep *b = f->solid >= 0 ? solid_record(gco_data, f->solid) : nullptr;
    // The arrays are tested before total_faces, which reads the counts.
    if (!b || !b->nfaces || !b->faceid || total_faces(b) < 1) return -2;
    if (std::find(b->faceid, b->faceid + total_faces(b), face_id) == b->faceid + total_faces(b)) return -2;

    for (int s = 0, n = total_slots(f); s < n; ++s) {
        const int id = f->edgeptr[s];
        if (id < 0) {
            // A vertex loop has no edge that could keep its vertex, so the vertex goes with the
            // face.
            if (vertex_record(gco_data, -id)) clear_entity(gco_data, -id);
            continue;
        }
        Gco_edge *e = edge_record(gco_data, id);
        if (!e) continue;
        // The remaining face is moved to link 0, where code for single-face edges looks for it. A
        // seam of this face comes by twice: its first slot reduces it to one link, still to this
        // face, and its second slot then deletes it.
        if (e->nface == 2) {
            if (e->faceid[0] == face_id) e->faceid[0] = e->faceid[1];
            e->faceid[1] = -1;
            e->nface = 1;
        } else if (e->faceid[0] == face_id) {
            for (int v : e->vertid) {
                Gco_vertex *vx = vertex_record(gco_data, v);
                if (!vx) continue;
                drop_from_list(vx, id);
                // Vertices shared with other edges still have entries and stay.
                if (vx->ncurves == 0) clear_entity(gco_data, v);
            }
            // An edge whose curve id is its own id must not be cleared twice.
            if (e->curvid >= 0 && e->curvid != id) clear_entity(gco_data, e->curvid);
            clear_entity(gco_data, id);
        }
    }
    unlist_face(b, face_id);
    b->complet = 1;
    // The body has a hole now, so its type is changed in the header; this needs the solid id from
    // the face, which is cleared last.
    if (gco_data[f->solid].header) gco_data[f->solid].header->entity_type = GCO_OPEN_SOLID;
    delete_face_surface(gco_data, face_id, f->surfid);
    clear_entity(gco_data, face_id);
    return 0;
}

// ---- double edges ---------------------------------------------------------------------------------------------

namespace {

// The face that uses the edge twice, or null.
Gco_face *double_edge_face(Gco_data *gco_data, int edge_id, int *face_id)
{
    Gco_edge *e = edge_record(gco_data, edge_id);
    // Two links to one face are what marks an edge as double.
    if (!e || e->nface != 2 || e->faceid[0] != e->faceid[1]) return nullptr;
    *face_id = e->faceid[0];
    return face_record(gco_data, *face_id);
}

}  // namespace

// Removes both uses of the edge from one loop without splitting it, which is only meaningful for
// neighbouring slots. Adjacency is not tested here; remove_double_edge settles it before it calls.
int remove_adjacent_double_edge(Gco_data *gco_data, int edge_id, int loop, int slot1, int slot2)
{
    int face_id = -1;
    Gco_face *f = double_edge_face(gco_data, edge_id, &face_id);
    if (!f || loop < 0 || loop >= f->ndom || slot1 == slot2) return -1;
    const int first = loop_first_slot(f, loop), n = f->nedges[loop];
    for (int s : {slot1, slot2})
        if (s < first || s >= first + n || f->edgeptr[s] != edge_id) return -1;
    Gco_edge *e = edge_record(gco_data, edge_id);
    // Decided before any list changes: a vertex goes with the edge when its list holds nothing but
    // this edge, in one entry or two. For a spur from vertex 5 to vertex 6 the free tip 6 is
    // cleared and 5 just loses the entry.
    bool only[2];
    for (int k = 0; k < 2; ++k) {
        const Gco_vertex *v = vertex_record(gco_data, e->vertid[k]);
        only[k] = v && v->ncurves >= 1 && std::count(v->edgelist, v->edgelist + v->ncurves, edge_id) == v->ncurves &&
                  v->ncurves <= 2;
    }
    // The higher slot goes first because removal moves later slots down. Taking slot 3 first would
    // leave slot 4 holding what was in slot 5.
    remove_face_slot(f, loop, std::max(slot1, slot2));
    remove_face_slot(f, loop, std::min(slot1, slot2));
    for (int k = 0; k < 2; ++k) {
        const int v = e->vertid[k];
        // Looked up again in each pass, since a closed edge names one vertex twice and the first
        // pass may have cleared it.
        if (!vertex_record(gco_data, v)) continue;
        if (only[k]) clear_entity(gco_data, v);
        else drop_from_list(vertex_record(gco_data, v), edge_id);
    }
    clear_entity(gco_data, edge_id);
    return 0;
}

// Removes an edge that one loop uses twice. Neighbouring uses are cut out of the loop; otherwise
// the loop is split in two, since the edge was a bridge between its parts. Uses in different
// loops, or a count other than two, give -1 with nothing changed.
int remove_double_edge(Gco_data *gco_data, int edge_id)
{
    int face_id = -1;
    Gco_face *f = double_edge_face(gco_data, edge_id, &face_id);
    if (!f) return -1;
    std::vector<int> uses;
    for (int s = 0, n = total_slots(f); s < n; ++s)
        if (f->edgeptr[s] == edge_id) uses.push_back(s);
    if (uses.size() != 2) return -1;
    const int i1 = uses[0], i2 = uses[1];
    const int loop = slot_loop(f, i1, nullptr);
    if (loop < 0 || slot_loop(f, i2, nullptr) != loop) return -1;
    const int first = loop_first_slot(f, loop), last = first + f->nedges[loop] - 1;
    // The first and last slots of a loop are neighbours too: in slots 0 to 5 both the pair 2, 3
    // and the pair 0, 5 take this way.
    if (i2 == i1 + 1 || (i1 == first && i2 == last)) return remove_adjacent_double_edge(gco_data, edge_id, loop, i1, i2);

    Gco_edge *e = edge_record(gco_data, edge_id);
    // The split needs room for one more loop count. It is the last step that can fail, so it comes
    // before the slots change, and the new pointer is stored at once because the old one is no
    // longer valid.
    int *grown = static_cast<int *>(std::realloc(f->nedges, sizeof(int) * (static_cast<size_t>(f->ndom) + 1)));
    if (!grown) return -1;
    f->nedges = grown;
    // The loop is cut at the two uses: what lies outside them stays, what
    // lies between them becomes a loop of its own right after it.
    struct Entry {
        // An entry carries its uv curve along, so the curve passes to the new slot without a copy.
        int edge, dir;
        Gco_pcurve *curve;
    };
    // For edge 20 in {10, 20, 11, 12, 20, 13}, a becomes {10, 13} and b becomes {11, 12}. The
    // curves of the two uses are released and their entries left out.
    std::vector<Entry> a, b;
    for (int s = first; s <= last; ++s) {
        const Entry entry{f->edgeptr[s], f->direction[s], f->edgecurve[s]};
        if (s == i1 || s == i2) release_uv_curve(&f->edgecurve[s]);
        else if (s > i1 && s < i2) b.push_back(entry);
        else a.push_back(entry);
    }
    // The first use runs from start_vertex to other_vertex. The outer part therefore closes at
    // start_vertex and the inner part at other_vertex, whichever way the edge itself points.
    const int start_vertex = e->vertid[f->direction[i1] >= 1 ? 0 : 1];
    const int other_vertex = e->vertid[f->direction[i1] >= 1 ? 1 : 0];
    // A part made up of slots without edges bounds nothing and becomes a vertex loop, marked by
    // the negative vertex id. The answer says whether the part is such a loop. Neither part is
    // empty here, because the neighbouring cases have already returned.
    auto to_vertex_loop = [](std::vector<Entry> &part, int vertex) {
        if (std::all_of(part.begin(), part.end(), [](const Entry &x) { return x.edge == 0; }))
            for (Entry &x : part) x.edge = -vertex;
        return std::all_of(part.begin(), part.end(), [vertex](const Entry &x) { return x.edge == -vertex; });
    };
    const bool a_vertex = to_vertex_loop(a, start_vertex);
    const bool b_vertex = to_vertex_loop(b, other_vertex);
    // The two parts take the loop's slots (two fewer), the arrays keep their length.
    const int total = total_slots(f);
    // Writing over the old slots loses nothing, as a and b hold copies. After both parts k is two
    // behind the loops that follow, which then move down by two.
    int k = first;
    for (const auto *part : {&a, &b})
        for (const Entry &x : *part) {
            f->edgeptr[k] = x.edge;
            f->direction[k] = x.dir;
            f->edgecurve[k++] = x.curve;
        }
    for (int s = last + 1; s < total; ++s, ++k) {
        f->edgeptr[k] = f->edgeptr[s];
        f->direction[k] = f->direction[s];
        f->edgecurve[k] = f->edgecurve[s];
    }
    // The last two curve pointers now live two slots lower, so the old places are cleared to keep
    // a single owner.
    for (; k < total; ++k) f->edgecurve[k] = nullptr;
    // Counts move up from the end so that none is overwritten before it is copied. Counts {6, 3}
    // with loop 0 split into 2 and 2 become {2, 2, 3}.
    for (int d = f->ndom; d > loop + 1; --d) f->nedges[d] = f->nedges[d - 1];
    f->nedges[loop] = static_cast<int>(a.size());
    f->nedges[loop + 1] = static_cast<int>(b.size());
    f->ndom++;

    for (int k2 = 0; k2 < 2; ++k2) {
        const int v = e->vertid[k2];
        Gco_vertex *vx = vertex_record(gco_data, v);
        if (!vx) continue;
        drop_from_list(vx, edge_id);
        // An empty edge list is in order for a vertex that now stands as a loop of its own. Any
        // other vertex left without edges is reported and kept, not deleted.
        const bool kept_as_loop = (v == start_vertex && a_vertex) || (v == other_vertex && b_vertex);
        if (vx->ncurves == 0 && !kept_as_loop) {
            print_progress_warn("Inconsistency in vertex %d processing for double edge %d\n", v, edge_id);
            rerere_warning_flag = 1;
        }
    }
    free_and_clear_by_hand(gco_data, edge_id);
    return 0;
}

// ---- edges ----------------------------------------------------------------------------------------------------

namespace {

// A place where an edge is used, noted before the edits; it holds only as long as no earlier slot
// of that face has been removed.
struct Use {
    int face, loop, slot;
};

// Turns the slot into a pole slot (degenerate, or a vertex loop of keep in a
// loop of one slot) when keep lies at a pole of the face's surface and the
// neighbouring slots are not degenerate; otherwise removes it.
void replace_or_remove_slot(Gco_data *gco_data, Gco_face *f, const Use &u, int keep, const double *keep_at)
{
    // In a loop of one slot both neighbours are the slot itself. It still holds the edge, so the
    // test below passes and the loop can become a vertex loop.
    const int first = loop_first_slot(f, u.loop), n = f->nedges[u.loop], p = u.slot - first;
    const int prev = first + (p == 0 ? n - 1 : p - 1), next = first + (p == n - 1 ? 0 : p + 1);
    const bool pole = at_pole(gco_data, f->surfid, keep_at, 0.001, nullptr);
    // A second empty slot beside an existing one is avoided; next_loop_edge and prev_loop_edge
    // step over one such slot, not two.
    if (pole && f->edgeptr[prev] != 0 && f->edgeptr[next] != 0) {
        if (n > 1) {
            f->edgeptr[u.slot] = 0;
            // The edge's own uv curve is replaced by a straight line along the pole, so that the
            // uv loop of the face stays closed.
            bridge_uv_line(f, u.loop, u.slot);
        } else {
            f->edgeptr[u.slot] = -keep;
        }
        return;
    }
    drop_slot(f, u.loop, u.slot);
}

}  // namespace

// Collapses an edge into the end that is not drop: its slots are emptied or removed, the other
// edges of drop move to the kept vertex, and drop and the edge are deleted. The tests up to the
// first face removal change nothing, so a -1 leaves the model as it was.
int remove_edge_from_topology(Gco_data *gco_data, int edge_id, int drop)
{
    Gco_edge *e = edge_record(gco_data, edge_id);
    if (!e || (e->vertid[0] != drop && e->vertid[1] != drop)) return -1;
    // For a closed edge keep equals drop. Then no edges are moved and the vertex stays, losing
    // just this entry.
    const int keep = e->vertid[0] == drop ? e->vertid[1] : e->vertid[0];
    Gco_vertex *xd = vertex_record(gco_data, drop), *xk = vertex_record(gco_data, keep);
    if (!xd || !xk || !lists(xd, edge_id) || !lists(xk, edge_id)) return -1;
    // Same demand as in merge_vertices: the other edges listed at drop must really end there, or
    // moving them would leave half a link.
    for (int i = 0; i < xd->ncurves; ++i) {
        if (xd->edgelist[i] == edge_id) continue;
        const Gco_edge *o = edge_record(gco_data, xd->edgelist[i]);
        if (!o || (o->vertid[0] != drop && o->vertid[1] != drop)) return -1;
    }
    // The uses of the edge, the later slot of a double use first.
    std::vector<Use> uses;
    for (int k = 0; k < std::min(std::max(e->nface, 0), 2); ++k) {
        const int fid = e->faceid[k];
        // The slot search below already collects both uses of a seam, so the second link to the
        // same face is skipped.
        if (k == 1 && fid == e->faceid[0]) continue;
        Gco_face *f = face_record(gco_data, fid);
        if (!f) return -1;
        // Counting down puts the later slot first. Its removal then leaves the number of the
        // earlier slot valid.
        for (int s = total_slots(f) - 1; s >= 0; --s)
            if (f->edgeptr[s] == edge_id) uses.push_back({fid, slot_loop(f, s, nullptr), s});
    }
    // Each face link needs at least one slot to match it, and more than two uses cannot be
    // handled.
    if (uses.size() > 2 || uses.size() < static_cast<size_t>(std::min(std::max(e->nface, 0), 2))) return -1;
    for (const Use &u : uses) {
        Gco_face *f = face_record(gco_data, u.face);
        // Counts how many uses share this loop: a seam that fills a loop of two slots gives 2 and
        // so makes up the whole loop.
        const int in_loop = static_cast<int>(std::count_if(uses.begin(), uses.end(), [&](const Use &x) {
            return x.face == u.face && x.loop == u.loop;
        }));
        const bool whole_loop = f->nedges[u.loop] == in_loop;
        // Loop 0 may not be emptied while the face remains. The one exception is a face with a
        // single loop of a single slot, which is removed as a whole below.
        if (u.loop == 0 && whole_loop && !(f->ndom == 1 && f->nedges[0] == 1)) return -1;
    }

    // Faces whose only loop is this edge go with it.
    for (size_t k = 0; k < uses.size();) {
        Gco_face *f = face_record(gco_data, uses[k].face);
        if (f->ndom == 1 && f->nedges[0] == 1) {
            // Copied out because the face record is gone after the next call.
            const int solid = f->solid;
            remove_face_from_solid(gco_data, uses[k].face);
            // A body of one shell that loses its last face is deleted too.
            if (Gco_brep *b = solid_record(gco_data, solid))
                if (b->nshells == 1 && total_faces(b) == 0) clear_entity(gco_data, solid);
            // The use is taken out because its slot no longer exists. The index stays put, as the
            // next use has moved into its place.
            uses.erase(uses.begin() + static_cast<long>(k));
            continue;
        }
        ++k;
    }
    // Removing a face can delete this edge when no other face used it, and its vertices with it.
    // Edge and vertices are therefore looked up again, and a vanished edge means the work is done.
    e = edge_record(gco_data, edge_id);
    if (!e) return 0;
    xk = vertex_record(gco_data, keep);
    xd = vertex_record(gco_data, drop);
    const double keep_at[3] = {xk ? xk->org[0] : 0.0, xk ? xk->org[1] : 0.0, xk ? xk->org[2] : 0.0};
    for (const Use &u : uses)
        if (Gco_face *f = face_record(gco_data, u.face)) replace_or_remove_slot(gco_data, f, u, keep, keep_at);

    if (xk && xd && keep != drop) {
        // An edge that joined both vertices is listed at keep already and gains a second entry, to
        // match its two ends at keep.
        std::vector<int> moved;
        for (int i = 0; i < xd->ncurves; ++i) {
            const int other = xd->edgelist[i];
            if (other == edge_id) continue;
            moved.push_back(other);
            if (Gco_edge *o = edge_record(gco_data, other))
                for (int &v : o->vertid)
                    if (v == drop) v = keep;
        }
        // The collapsed edge leaves the list of keep before the others arrive; moved does not
        // contain it, so it cannot come back.
        drop_from_list(xk, edge_id);
        append_list(xk, moved);
        free_and_clear_by_hand(gco_data, drop);
    } else if (xk) {
        drop_from_list(xk, edge_id);
    }
    // The curve goes before the edge, while its id can still be read, and not at all if that id is
    // the edge's own.
    if (e->curvid >= 0 && e->curvid != edge_id) clear_entity(gco_data, e->curvid);
    free_and_clear_by_hand(gco_data, edge_id);
    return 0;
}

// ---- faces of two edges --------------------------------------------------------------------------------------

int remove_two_edge_face(Gco_data *gco_data, int solid_id, int face_id)
{
    Gco_face *f = face_record(gco_data, face_id);
    Gco_brep *b = solid_record(gco_data, solid_id);
    if (!f || !b) return -1;
    // The loop count is tested first, so that nedges[0] is read only when there is a loop.
    if (f->ndom > 1 || f->ndom < 1 || f->nedges[0] != 2) return 0;
    const int A = f->edgeptr[0], B = f->edgeptr[1];
    Gco_edge *ea = edge_record(gco_data, A), *eb = edge_record(gco_data, B);
    if (!ea || !eb) return -1;
    // -1 when A has no second face; the face itself when A is its seam. Both take the branch
    // without a neighbour.
    const int neighbour = ea->nface == 2 ? (ea->faceid[0] == face_id ? ea->faceid[1] : ea->faceid[0]) : -1;
    if (neighbour >= 0 && neighbour != face_id) {
        Gco_face *g = face_record(gco_data, neighbour);
        int d = -1, p = -1, slot = -1;
        // A neighbour that does not hold A gives up here, before anything has changed.
        if (!g || find_face_edge(g, A, &d, &p, &slot) != 0) return 0;
        g->edgeptr[slot] = B;
        // In a two-edge loop, equal directions mean that A and B run opposite ways between the
        // vertices, so B needs the reverse of A's sense. With directions 1 and 1 here and -1 in
        // the neighbour, the result is 1. With 1 and -1 it stays -1.
        g->direction[slot] = -(f->direction[1] * g->direction[slot] * f->direction[0]);
        for (int k = 0; k < 2; ++k)
            if (eb->faceid[k] == face_id) {
                // B's link moves from the vanishing face to the neighbour, so B keeps its number
                // of faces.
                eb->faceid[k] = neighbour;
                break;
            }
    } else {
        // This is the last face of the shell, so its edges, unused vertices and surface all go,
        // and the shell ends with a count of 0. The solid record itself remains.
        if (b->nshells < 1 || b->nfaces[0] < 2) {
            for (int s = 0; s < 2; ++s) {
                const int id = f->edgeptr[s];
                Gco_edge *e = edge_record(gco_data, id);
                if (!e) continue;
                for (int v : e->vertid)
                    if (Gco_vertex *vx = vertex_record(gco_data, v)) {
                        drop_from_list(vx, id);
                        if (vx->ncurves == 0) clear_entity(gco_data, v);
                    }
                clear_entity(gco_data, id);
            }
            delete_face_surface(gco_data, face_id, f->surfid);
            clear_entity(gco_data, face_id);
            if (b->nshells >= 1) b->nfaces[0] = 0;
            return 0;
        }
        // Without a neighbour B just loses this face. The face that remains moves to link 0.
        if (eb->faceid[0] == face_id) eb->faceid[0] = eb->faceid[1];
        eb->faceid[1] = -1;
        eb->nface--;
        // No face uses B any longer, so it leaves the vertex lists and goes with its curve.
        if (eb->nface <= 0) {
            for (int v : eb->vertid) drop_from_list(vertex_record(gco_data, v), B);
            if (eb->curvid >= 0) clear_entity(gco_data, eb->curvid);
            clear_entity(gco_data, B);
        }
    }
    // Both ways end here: A is taken out of its vertices and deleted. The face is cleared last,
    // because its surface id and solid are needed until then.
    for (int v : ea->vertid) drop_from_list(vertex_record(gco_data, v), A);
    unlist_face(b, face_id);
    if (ea->curvid >= 0) clear_entity(gco_data, ea->curvid);
    clear_entity(gco_data, A);
    delete_face_surface(gco_data, face_id, f->surfid);
    clear_entity(gco_data, face_id);
    return 0;
}

// ---- faces of short edges ------------------------------------------------------------------------------------

int collapse_short_edge_face(Gco_data *gco_data, int face_id, double tol)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f) return -1;
    if (f->ndom > 1 || (f->ndom == 1 && f->nedges[0] > 2)) return -1;
    int kept = -1;
    // A single loop of no slots bounds nothing either: the face goes as one without loops.
    if (f->ndom < 1 || f->nedges[0] < 1) {
        print_progress_error("Error : face %d has no domain - removing\n", face_id);
    } else {
        const int n = f->nedges[0];
        // Slots without an edge are allowed, but a vertex loop or one edge that is not short
        // refuses the face.
        for (int s = 0; s < n; ++s) {
            const int id = f->edgeptr[s];
            if (id == 0) continue;
            if (id < 0 || is_short_edge(gco_data, id, tol) != 1) return -1;
        }
        // The first slot may be empty at a pole: {0, 31} takes edge 31.
        const int lead = f->edgeptr[0] != 0 ? f->edgeptr[0] : (n > 1 ? f->edgeptr[1] : 0);
        const Gco_edge *le = edge_record(gco_data, lead);
        if (!le) return -1;
        kept = le->vertid[0];
        if (le->vertid[1] != kept) {
            const Gco_vertex *a = vertex_record(gco_data, kept), *b = vertex_record(gco_data, le->vertid[1]);
            // The allowance is 1.1 times the actual gap, so the distance test in merge_vertices
            // passes and the merge can be refused only for its other reasons.
            if (!a || !b || merge_vertices(gco_data, kept, le->vertid[1], 1.1 * distance(a->org, b->org)) != 0)
                return -1;
        }
        // An edge the face uses twice (both slots of a two-slot loop) is handled once.
        std::vector<int> edges;
        for (int s = 0; s < n; ++s)
            if (f->edgeptr[s] > 0 && std::find(edges.begin(), edges.end(), f->edgeptr[s]) == edges.end())
                edges.push_back(f->edgeptr[s]);
        for (int id : edges) {
            Gco_edge *e = edge_record(gco_data, id);
            if (!e) continue;
            bool vertex_at_pole = false;
            // For an edge used twice by this face the neighbour is the face itself. It is then
            // treated as having none, since the face is about to go.
            const int neighbour = e->nface == 2 ? (e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0]) : -1;
            Gco_face *g = neighbour != face_id ? face_record(gco_data, neighbour) : nullptr;
            // Looked up in each pass, because the pass before may have cleared the vertex along
            // with its last edge.
            Gco_vertex *kv = vertex_record(gco_data, kept);
            if (g && kv) {
                int ucode = 0, vcode = 0;
                double d[4] = {0.0, 0.0, 1.0, 1.0};
                get_surface_extents(gco_data, g->surfid, tol, &ucode, &vcode, d);
                const int stype = edge_uv::record_type(gco_data, g->surfid);
                // The surface is put in order before near_pole evaluates its corners, so that the
                // vertex is measured against the final pole. For a surface of revolution the codes
                // and the domain are also replaced by those after the snap.
                if (stype == GCO_PSURFACE && (ucode || vcode)) {
                    collapse_degenerate_psurface_edges(static_cast<Gco_psurface *>(gco_data[g->surfid].entity), ucode,
                                                       vcode);
                } else if (stype == GCO_SREVOLUTION) {
                    snap_srev_generator_to_axis(gco_data, g->surfid, tol, &ucode, &vcode, d);
                }
                // The poles are those found at tol; only the vertex may lie
                // up to ten times that from one.
                double pole[3];
                vertex_at_pole = near_pole(gco_data, g->surfid, ucode, vcode, d, kv->org, 10.0 * tol, pole);
                if (vertex_at_pole) {
                    int dom = -1, pos = -1, slot = -1;
                    // The neighbour keeps its slot at the pole: a loop of just this edge becomes a
                    // vertex loop at kept, and a longer loop gets an empty slot bridged by a
                    // straight uv line.
                    if (find_face_edge(g, id, &dom, &pos, &slot) == 0) {
                        if (g->nedges[dom] == 1) {
                            g->edgeptr[slot] = -kept;
                        } else {
                            g->edgeptr[slot] = 0;
                            bridge_uv_line(g, dom, slot);
                        }
                    }
                    // The vertex may have been up to ten times tol away, so it is put exactly on
                    // the pole.
                    std::copy(pole, pole + 3, kv->org);
                } else {
                    int last_loop = -1;
                    // Away from a pole the uses are removed from the last slot down, so that the
                    // slots still to be visited keep their numbers.
                    for (int s = total_slots(g) - 1; s >= 0; --s) {
                        if (g->edgeptr[s] != id) continue;
                        last_loop = slot_loop(g, s, nullptr);
                        remove_face_slot(g, last_loop, s);
                    }
                    // A loop that has lost its last slot goes, and a neighbour without loops goes
                    // too. By then its slots are gone, so its removal cannot touch the edge that
                    // is being handled.
                    if (last_loop >= 0 && g->nedges[last_loop] == 0 &&
                        remove_face_domain(last_loop, &g, gco_data) < 0)
                        return -1;
                    if (g->ndom == 0 && remove_face_from_solid(gco_data, neighbour) != 0) return -1;
                }
            }
            if (Gco_vertex *v = vertex_record(gco_data, kept)) {
                drop_from_list(v, id);
                // At a pole the vertex stays even without edges, since a vertex loop in the
                // neighbour may name it.
                if (v->ncurves == 0 && !vertex_at_pole) clear_entity(gco_data, kept);
            }
            if (e->curvid >= 0 && e->curvid != id) clear_entity(gco_data, e->curvid);
            clear_entity(gco_data, id);
        }
    }
    // Fetched again after the edits to other faces, since removing a neighbour may have changed
    // the records.
    f = face_record(gco_data, face_id);
    if (!f) return -1;
    const int solid = f->solid;
    if (Gco_brep *b = solid_record(gco_data, solid)) {
        unlist_face(b, face_id);
        delete_face_surface(gco_data, face_id, f->surfid);
        clear_entity(gco_data, face_id);
        // As in remove_edge_from_topology, a body of one shell does not outlive its last face.
        if (b->nshells == 1 && total_faces(b) == 0) clear_entity(gco_data, solid);
    } else {
        delete_face_surface(gco_data, face_id, f->surfid);
        clear_entity(gco_data, face_id);
    }
    return 0;
}

// ---- uv box --------------------------------------------------------------------------------------------------

// Moves one generator end onto the axis when its surface corner lies within
// tol of it. Returns 1 when the end counts as on the axis, 0 when not, -1
// when it cannot be moved, and the evaluation failure otherwise.
static int snap_generator_end(Gco_data *gco_data, int surface_id, Gco_srevolution *sr, const double *axis,
                              const double *domain, bool far_end, double tol)
{
    // The near end is tested at the low corner of the domain and the far end at the high corner.
    const double uv[2] = {far_end ? domain[2] : domain[0], far_end ? domain[3] : domain[1]};
    double corner[3], foot[3], t, dist;
    if (const int rc = eval_surface_points(gco_data, surface_id, 1, uv, corner); rc != 0) return rc;
    project_point_to_line(axis, axis + 3, corner, 3, foot, &t, &dist);
    // Three cases follow from the distance. For tol 0.01, a corner 0.02 away is not on the axis,
    // one closer than 0.000001 counts as on it without a change, and one at 0.004 is moved. The
    // negated test also turns away a distance that is not a number.
    if (!(dist < tol)) return 0;
    if (!(dist > 1e-4 * tol)) return 1;
    Gco_generator *g = sr->generator;
    if (!g || !g->curve) return -1;
    double point[3] = {foot[0], foot[1], foot[2]}, param = 0.0;
    // The search starts at the foot of the perpendicular and yields the curve parameter where the
    // generator meets the axis. If it fails, the end still counts as on the axis, because its
    // corner lies within tol.
    if (intersect_curve_with_string_line(g->curve, g->gen_type, sr->axis, point, 1e-4 * tol, &param) != 0)
        return 1;  // the end stays where it is
    // The moved end lies exactly on the axis, whatever the iteration's tolerance.
    project_point_to_line(axis, axis + 3, point, 3, foot, &t, &dist);
    // The end may move along the generator by a tenth of its range at most: for 0 to 2 that is
    // 0.2. A meeting point further away belongs to another part of the curve, and the end is
    // refused.
    const double reach = 0.1 * std::fabs(domain[2] - domain[0]);
    switch (g->gen_type) {
    case GCO_CONIC: {
        auto *c = static_cast<Gco_conic *>(g->curve);
        if (std::fabs(param - (far_end ? domain[2] : domain[0])) > reach) return -1;
        (far_end ? c->end_angle : c->start_angle) = param;
        break;
    }
    case GCO_STRING: {
        auto *s = static_cast<Gco_string *>(g->curve);
        if (s->nsections < 1 || s->sections[0].npoints < 2) return -1;
        if (std::fabs(param - (far_end ? 1.0 : domain[0])) > reach) return -1;
        // The coordinates are overwritten with the point on the axis. The parameter served only
        // for the reach test.
        std::copy(foot, foot + 3, s->sections[0].points + (far_end ? 3 : 0));
        break;
    }
    case GCO_PCURVE: {
        auto *pc = static_cast<Gco_pcurve *>(g->curve);
        if (!pc->points || pc->npoints < 1) return -1;
        if (std::fabs(param - (far_end ? domain[2] : domain[0])) > reach) return -1;
        // Control points take four values each and are stored relative to the origin, so the last
        // of 5 begins at index 16. The first three values are set and the fourth is kept.
        double *cp = pc->points + 4 * (far_end ? pc->npoints - 1 : 0);
        for (int c = 0; c < 3; ++c) cp[c] = foot[c] - pc->origin[c];
        // The segment data was derived from the old control points and must not outlive them.
        free_pcurve_segment_data(&pc->segment_data);
        break;
    }
    default: return -1;
    }
    // Reached only after the generator has changed, so the segment data of the surface is out of
    // date as well.
    free_srevolution_segment_data(&sr->segment_data);
    return 1;
}

// Tries both generator ends and reports in ucode which lie on the axis: 1 for the low end, 2 for
// the high end, 3 for both, the codes that near_pole reads. It returns 0 even if neither does.
int snap_srev_generator_to_axis(Gco_data *gco_data, int surface_id, double tol, int *ucode, int *vcode,
                                double *domain)
{
    *vcode = 0;
    if (edge_uv::record_type(gco_data, surface_id) != GCO_SREVOLUTION) return -1;
    auto *sr = static_cast<Gco_srevolution *>(gco_data[surface_id].entity);
    double axis[6], direction[3];
    if (!sr || get_string_line(sr->axis, axis, direction) != 0) return -1;
    int uc = 0, vc = 0;
    // Called for the domain; the closure codes in uc and vc are not used.
    check_srevolution_closed(sr, &uc, &vc, domain);
    int code = 0;
    for (int end = 0; end < 2; ++end) {
        const int rc = snap_generator_end(gco_data, surface_id, sr, axis, domain, end == 1, tol);
        // Values outside 0 and 1 are failures. ucode then tells what was found before the failing
        // end, and an end that was already moved stays moved.
        if (rc < 0 || rc > 1) {
            *ucode = code;
            return rc;
        }
        if (rc == 1) code += end == 0 ? 1 : 2;
    }
    *ucode = code;
    // Moving an end can change the parameter range, as with a conic's angles, so the domain is
    // read again for the caller.
    if (code != 0) check_srevolution_closed(sr, &uc, &vc, domain);
    return 0;
}

// The box of the control points as low u, low v, high u, high v. With positive weights the curve
// lies inside the hull of these points, so the box encloses it but can be larger than needed.
int get_pcurve_uv_box(const Gco_pcurve *uv_curve, double *box)
{
    // On -1 the box is left as the caller had it.
    if (!uv_curve || uv_curve->npoints < 1 || !uv_curve->points) return -1;
    // Starting from the first point avoids made-up limits and gives a single point a box of zero
    // size. Points (0, 2), (1, 5) and (3, 1) end with 0, 1, 3, 5.
    uv_control_point(uv_curve, 0, box);
    box[2] = box[0], box[3] = box[1];
    for (int i = 1; i < uv_curve->npoints; ++i) {
        double uv[2];
        uv_control_point(uv_curve, i, uv);
        box[0] = std::min(box[0], uv[0]), box[2] = std::max(box[2], uv[0]);
        box[1] = std::min(box[1], uv[1]), box[3] = std::max(box[3], uv[1]);
    }
    return 0;
}
