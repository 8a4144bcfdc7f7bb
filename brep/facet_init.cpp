// Initialisation of a solid for facetting: one record per edge with its
// facet points on the curve and their (u,v) on both faces, one per vertex
// closing the edges, one surface block per face with its loops and grid,
// the boundaries freed of overlaps, all stored as OGL facet attributes on
// the solid's own entities. Because the facet points of an edge are shared
// by its two faces, neighbouring faces meet without cracks.
//
// The uv continuity check of a loop compares each kept edge with the kept
// edge before it: an entry dropped from the loop (0 or negative) takes no
// part in it.
#include "brep/facet.h"
#include "brep/brep_state.h"

#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "brep/output_prep.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The solid's faces, shell after shell.
std::vector<int> solid_faces(Gco_data *gco_data, int solid)
{
    // An unusable solid gives an empty list instead of an error, so callers see a solid with no
    // faces.
    std::vector<int> faces;
    if (solid < 0 || !gco_data[solid].header || !gco_data[solid].entity) return faces;
    const int type = gco_data[solid].header->entity_type;
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) return faces;
    const Gco_brep *s = static_cast<const Gco_brep *>(gco_data[solid].entity);
    int total = 0;
    for (int k = 0; k < s->nshells; ++k) total += s->nfaces ? s->nfaces[k] : 0;
    for (int k = 0; s->faceid && k < total; ++k) faces.push_back(s->faceid[k]);
    return faces;
}

double units_factor(void)
{
    // A setting that is zero or negative counts as 1, which keeps the division in the crossing
    // repair valid. With units of 1000 its limit of 0.01 becomes 0.00001.
    const double u = translator_options.units;
    return u > 0.0 ? u : 1.0;
}

// Sizes a work array; std::bad_alloc when the heap is full, or when the
// entity library's test switch says this allocation fails, so that the
// tests reach the failure paths too.
template <class T> void size_work_array(std::vector<T> &v, size_t n)
{
    if (gco_allocation_fails_now()) throw std::bad_alloc();
    v.resize(n);
}

// Sets the facet tolerance to a tenth for the edge steps, back on scope exit.
struct Tenth_tolerance {
    // Holds the raw setting, not the value of current_facet_tolerance(), so the destructor puts
    // back exactly what was there. Nesting two of these would divide the tolerance twice, which is
    // why init_ogl_fsurf opens them in separate scopes.
    double saved;
    Tenth_tolerance() : saved(facet_tolerance) { facet_tolerance = current_facet_tolerance() / 10.0; }
    ~Tenth_tolerance() { facet_tolerance = saved; }
};

// Removes the points [from, to) (record order) of an edge in every array;
// scratch holds room for the edge's uv values.
void remove_edge_points(Ogl_edge_record &e, int from, int to, std::vector<double> &scratch)
{
    const int n = e.npoints, d = to - from;
    if (d <= 0) return;
    double *uv = scratch.data();
    // The uv array holds n pairs for the first face and then n pairs for the second. A smaller n
    // moves the start of the second half, so the values are read from a copy and not from the
    // array being rewritten.
    std::copy(e.uv, e.uv + 4 * static_cast<size_t>(n), uv);
    for (int i = from; i + d < n; ++i) {
        e.params[i] = e.params[i + d];
        e.point_ids[i] = e.point_ids[i + d];
    }
    // Removing [1, 3) from 5 points leaves m = 3: params keeps entries 0, 3 and 4, and the second
    // face's pairs now start at uv[6] instead of uv[10].
    const int m = n - d;
    for (int half = 0; half < 2; ++half)
        for (int i = 0, k = 0; i < n; ++i) {
            if (i >= from && i < to) continue;
            e.uv[2 * m * half + 2 * k] = uv[2 * n * half + 2 * i];
            e.uv[2 * m * half + 2 * k + 1] = uv[2 * n * half + 2 * i + 1];
            ++k;
        }
    e.npoints = m;
    // The requested count follows the real one, so that a later request for points does not bring
    // the removed ones back.
    e.requested = m;
}

// A single crossing of the first loop of a one-face solid, cut out when it
// lies next to the vertex of two neighbouring edges. std::bad_alloc when
// its work arrays cannot be had; nothing is changed then.
int cure_crossing_of_first_loop(Gco_data *gco_data, Ogl_edge_record *edges, int nedges)
{
    if (nedges < 2) return 0;
    Gco_face *face = face_edge::face_record(gco_data, edges[0].face[0]);
    if (!face || face->ndom < 1 || !face->nedges || face->nedges[0] < 2) return 0;
    const int slots = face->nedges[0];
    // One use of an edge by the loop: its record, whether the loop runs along it or against it,
    // and whether the slot after it is empty.
    struct Use {
        int record, dir;
        bool gap_after;
    };
    std::vector<Use> uses;
    size_work_array(uses, static_cast<size_t>(slots));
    int m = 0;
    size_t points = 0;
    // The r-th filled slot is paired with record r. That relies on the loop listing its edges in
    // the order of their records, which build_facet_edge_records numbers by ascending entity id.
    for (int s = 0, r = 0; s < slots; ++s) {
        if (face->edgeptr[s] == 0) continue;
        if (r >= nedges) break;
        const bool gap = face->edgeptr[(s + 1) % slots] == 0;
        const int n = edges[r].npoints;
        // An edge's last point is also the next edge's first, so it is left out unless an empty
        // slot follows. Edges of 4, 3 and 5 points without gaps give 3 + 2 + 4 = 9 polygon points,
        // and the closing point makes 10.
        points += static_cast<size_t>(std::max(gap ? n : n - 1, 0));
        uses[m++] = {r++, face->direction && face->direction[s] < 0 ? -1 : 1, gap};
    }
    if (m < 2 || points < 1) return 0;
    std::vector<double> poly;
    std::vector<int> begin;
    size_work_array(poly, 2 * (points + 1));
    size_work_array(begin, static_cast<size_t>(m));
    int np = 0;
    for (int k = 0; k < m; ++k) {
        const Ogl_edge_record &e = edges[uses[k].record];
        // Entry k is the polygon index of the first point of use k. It is needed later to turn a
        // segment of the polygon back into an edge and a position on it.
        begin[k] = np;
        const int n = e.npoints, last = uses[k].gap_after ? n : n - 1;
        for (int s = 0; s < last; ++s, ++np) {
            // An edge used against its direction is read backwards, so that the polygon follows
            // the loop. The pairs come from the first half of uv, which belongs to face[0].
            const int i = uses[k].dir > 0 ? s : n - 1 - s;
            poly[2 * np] = e.uv[2 * i];
            poly[2 * np + 1] = e.uv[2 * i + 1];
        }
    }
    // The first point is repeated so that the closing segment is searched for crossings too; poly
    // was given one extra pair for it.
    poly[2 * np] = poly[0];
    poly[2 * np + 1] = poly[1];
    ++np;
    int first = -1, second = -1, count = 0;
    double at[2] = {0.0, 0.0};
    // The repair code's crossing search, under its own name
    // (find_polygon_self_intersections elsewhere).
    report_polygon_self_intersections(poly.data(), np, &first, &second, &count, at);
    // With no crossing there is nothing to cure, and with several the loop is left as it is.
    // Neither case is reported as a failure.
    if (count != 1) return 0;
    auto use_of = [&](int seg) {
        int k = 0;
        while (k + 1 < m && begin[k + 1] <= seg) ++k;
        return k;
    };
    // The segment belongs to the last use that begins at or before it: with begin 0, 3, 5, segment
    // 4 lies on use 1 and segment 5 on use 2.
    int ka = use_of(first), kb = use_of(second);
    if (kb == ka + 1) {
    } else if (ka == 0 && kb == m - 1) {
        // The last edge and the first meet at the vertex where the loop closes. Swapping them
        // makes A the edge that runs into the common vertex and B the one that leaves it, as the
        // code below expects. With just two uses the branch above already applies.
        std::swap(ka, kb);
        std::swap(first, second);
    } else {
        return 0;
    }
    Ogl_edge_record &A = edges[uses[ka].record], &B = edges[uses[kb].record];
    // The common vertex: where B starts along the loop.
    const int vb = uses[kb].dir > 0 ? 0 : B.npoints - 1;
    const double du = at[0] - B.uv[2 * vb], dv = at[1] - B.uv[2 * vb + 1];
    const double dist = std::sqrt(du * du + dv * dv);
    // A crossing this far from the vertex is more than a small overshoot, and cutting back to the
    // vertex would change the boundary visibly. It is reported but the result stays 0, so
    // initialisation goes on.
    if (dist >= 0.01 / units_factor()) {
        print_progress_error("Unable to cure self-intersecting 2D edge. dist = %f\n", dist);
        return 0;
    }
    // A keeps its points up to the crossing segment and runs straight to
    // the vertex; B leaves the vertex straight for the point after its one.
    const int sa = first - begin[ka], sb = second - begin[kb];
    const int na = A.npoints, nb = B.npoints;
    // Had before either edge is cut, so that a failure leaves both whole.
    std::vector<double> scratch;
    size_work_array(scratch, 4 * static_cast<size_t>(std::max(na, nb)));
    // With na = 6 and sa = 2, the forward case removes points 3 and 4 and keeps 0, 1, 2 and 5. The
    // reversed case removes 1 and 2, because the loop then passes 5, 4, 3 before the vertex at 0.
    if (uses[ka].dir > 0) remove_edge_points(A, sa + 1, na - 1, scratch);
    else remove_edge_points(A, 1, na - 1 - sa, scratch);
    // With nb = 6 and sb = 2, the forward case removes points 1 and 2 and keeps the vertex at 0.
    // The reversed case removes 3 and 4, its vertex being point 5.
    if (uses[kb].dir > 0) remove_edge_points(B, 1, sb + 1, scratch);
    else remove_edge_points(B, nb - 1 - sb, nb - 1, scratch);
    return 0;
}

// Turns an exhausted heap into -1 for init_ogl_fsurf, which works with return codes. The edges are
// still whole in that case.
int cure_single_crossing(Gco_data *gco_data, Ogl_edge_record *edges, int nedges)
{
    try {
        return cure_crossing_of_first_loop(gco_data, edges, nedges);
    } catch (const std::bad_alloc &) {
        print_progress_error("Memory allocation error\n");
        return -1;
    }
}

}  // namespace

int facet_max_face_uv(void) { return brep_state.max_face_uv; }

// ---- marks and records ---------------------------------------------------------------------------------

int mark_face_edges_vertices(Gco_data *gco_data, int table_size, const int *face_ids, int nfaces, int *marks,
                             int *nedges, int *nvertices)
{
    // The marks are indexed by entity id: -10 is unused, -1 an edge of these faces and -2 one of
    // their vertices. The record builders later replace -1 and -2 with record numbers from 0 up.
    std::fill(marks, marks + table_size, -10);
    for (int i = 0; i < nfaces; ++i) {
        const Gco_face *f = face_edge::face_record(gco_data, face_ids[i]);
        if (!f || !f->edgeptr) continue;
        for (int s = 0, n = face_edge::total_slots(f); s < n; ++s) {
            const int e = f->edgeptr[s];
            if (e <= 0 || e >= table_size) continue;
            // Marking the same edge again from its second face changes nothing, so the counts
            // below are of distinct entities. A box has 24 edge slots but gives 12 edges and 8
            // vertices.
            marks[e] = -1;
            const Gco_edge *edge = face_edge::edge_record(gco_data, e);
            for (int k = 0; edge && k < 2; ++k)
                if (edge->vertid[k] >= 0 && edge->vertid[k] < table_size) marks[edge->vertid[k]] = -2;
        }
    }
    *nedges = static_cast<int>(std::count(marks, marks + table_size, -1));
    *nvertices = static_cast<int>(std::count(marks, marks + table_size, -2));
    return 0;
}

// Fills one record per marked edge in ascending id order and replaces the mark with the record
// number. init_ogl_fsurf lists its edge ids in the same order, so entry r there belongs to record
// r.
int build_facet_edge_records(Gco_data *gco_data, int table_size, int *marks, Ogl_edge_record *edges)
{
    for (int id = 0, n = 0; id < table_size; ++id) {
        if (marks[id] != -1) continue;
        Ogl_edge_record &r = edges[n];
        const Gco_edge *e = face_edge::edge_record(gco_data, id);
        r.curve = e ? e->curvid : -1;
        r.face[0] = r.face[1] = r.block[0] = r.block[1] = -1;
        r.face_pos[0] = r.face_pos[1] = -1;
        // These are still entity ids. build_facet_vertex_records replaces them with vertex record
        // numbers, and link_facet_vertex_edges settles the ends that it leaves.
        r.vertex[0] = e ? e->vertid[0] : -1;
        r.vertex[1] = e ? e->vertid[1] : -1;
        for (int k = 0; e && k < std::min(e->nface, 2); ++k) {
            const int fid = e->faceid[k];
            if (fid <= 0) {
                print_progress_error("Error in face linkage for edge id %d - face not defined", fid);
                if (gco_data[id].he_id >= 0) print_progress_error(" - %d %d\n", gco_data[id].he_id, id);
                else print_progress_error(" \n");
                return -1;
            }
            r.face[k] = fid;
            const Gco_face *f = face_edge::face_record(gco_data, fid);
            // The second use of an edge by the same face (a seam) is its
            // second slot, not the first one again.
            const int skip = k == 1 && r.face[0] == fid ? 1 : 0;
            // The count of matches goes up only on slots that hold this edge. For a seam with
            // slots 7, 9, 7, 11, edge 7 gets position 0 for its first use and position 2 for its
            // second.
            for (int s = 0, m = f ? face_edge::total_slots(f) : 0, seen = 0; s < m; ++s)
                if (f->edgeptr[s] == id && seen++ == skip) {
                    r.face_pos[k] = s;
                    break;
                }
        }
        marks[id] = n++;
    }
    return 0;
}

// Fills one record per marked vertex with its position and the edge ends that meet there. It must
// run after build_facet_edge_records, because it reads the marks of the edges as record numbers.
int build_facet_vertex_records(Gco_data *gco_data, int table_size, int *marks, Ogl_edge_record *edges,
                               Ogl_vertex_record *vertices)
{
    for (int id = 0, n = 0; id < table_size; ++id) {
        if (marks[id] != -2) continue;
        Ogl_vertex_record &v = vertices[n];
        const Gco_vertex *vx = face_edge::vertex_record(gco_data, id);
        // Holds the entity's he_id for now, which link_facet_vertex_edges searches by;
        // create_edge_facet_points later overwrites it with the index of the vertex's facet point.
        v.point_id = gco_data[id].he_id;
        v.nedges = 0;
        if (vx) {
            std::memcpy(v.point, vx->org, sizeof(v.point));
            // At least one element is requested, so that a vertex without curves does not get a
            // null pointer that looks like a failed allocation.
            v.edges = static_cast<int *>(gco_calloc(std::max(vx->ncurves, 1), sizeof(int)));
            v.ends = static_cast<int *>(gco_calloc(std::max(vx->ncurves, 1), sizeof(int)));
            if (!v.edges || !v.ends) return -1;
            for (int k = 0; k < vx->ncurves; ++k) {
                const int eid = vx->edgelist[k];
                const Gco_edge *e = eid >= 0 && eid < table_size ? face_edge::edge_record(gco_data, eid) : nullptr;
                const int mark = eid >= 0 && eid < table_size ? marks[eid] : -10;
                // An edge that starts and ends at this vertex always yields end 0, so its other
                // end keeps the entity id until link_facet_vertex_edges handles it.
                const int end = e && e->vertid[0] == id ? 0 : 1;
                // An edge of the vertex that is not among these faces' edges keeps its place in
                // the list as -1.
                v.edges[v.nedges] = mark >= 0 ? mark : -1;
                v.ends[v.nedges++] = end;
                if (mark >= 0) edges[mark].vertex[end] = n;
            }
        }
        marks[id] = n++;
    }
    return 0;
}

// Finds edge ends that still hold an entity id, turns them into vertex record numbers and adds the
// edge to that vertex. It must run before create_edge_facet_points, while point_id still holds the
// he_id.
int link_facet_vertex_edges(Gco_data *gco_data, int *marks, Ogl_edge_record *edges, Ogl_vertex_record *vertices,
                            int nedges, int nvertices)
{
    for (int r = 0; r < nedges; ++r) {
        Ogl_edge_record &e = edges[r];
        const Gco_face *f = face_edge::face_record(gco_data, e.face[0]);
        if (!f || e.face_pos[0] < 0 || e.face_pos[0] >= face_edge::total_slots(f)) continue;
        // The record does not keep its edge's entity id, so the edge is found again through its
        // slot on the first face and confirmed by its curve.
        const int eid = f->edgeptr[e.face_pos[0]];
        const Gco_edge *edge = face_edge::edge_record(gco_data, eid);
        if (!edge || edge->curvid != e.curve) continue;
        for (int end = 0; end < 2; ++end) {
            const int vid = edge->vertid[end];
            // A value different from the entity id has already been replaced by a record number.
            if (e.vertex[end] != vid) continue;
            const int he = vid >= 0 && gco_data[vid].header ? gco_data[vid].he_id : -1;
            // A record number can happen to equal the entity id. If the vertex record at that
            // number has the same he_id, the end is taken as linked.
            if (vid >= 0 && vid < nvertices && vertices[vid].point_id == he) continue;
            int rec = vid >= 0 ? marks[vid] : -1;
            // Without a usable mark, the vertex record is looked up by he_id instead.
            if (rec < 0 || rec >= nvertices) {
                rec = -1;
                for (int k = 0; k < nvertices && rec < 0; ++k)
                    if (vertices[k].point_id == he) rec = k;
            }
            if (rec < 0) {
                const Gco_vertex *vx = face_edge::vertex_record(gco_data, vid);
                print_progress_error("Topology for brep id %d incorrectly defined\n", vx ? vx->solid : -1);
                print_progress_error("Links between edges and vertices not set and cannot be repaired\n");
                return -1;
            }
            e.vertex[end] = rec;
            Ogl_vertex_record &v = vertices[rec];
            // A closed edge, already listed by its start, is not listed again by its end.
            bool listed = false;
            for (int k = 0; k < v.nedges; ++k) listed = listed || v.edges[k] == r;
            if (listed) continue;
            // Each array is stored as soon as it has grown, and nedges goes up only after both
            // have. If the second step fails, the record still owns two valid arrays that can be
            // freed.
            int *es = static_cast<int *>(gco_realloc(v.edges, sizeof(int) * (v.nedges + 1)));
            if (es) v.edges = es;
            int *en = es ? static_cast<int *>(gco_realloc(v.ends, sizeof(int) * (v.nedges + 1))) : nullptr;
            if (en) v.ends = en;
            if (!en) return -1;
            v.edges[v.nedges] = r;
            v.ends[v.nedges++] = end;
        }
    }
    return 0;
}

// Fills one block per face with its surface, its loops and its edges, and checks that the (u,v)
// curves of a loop join. A gap fails the solid when strict is set and is only a warning otherwise.
// Checking goes on after a bad face, so one run reports the others too.
int build_surface_block_records(Gco_data *gco_data, const int *face_ids, int nfaces, const int *marks, int nedges,
                                Ogl_edge_record *edges, Ogl_surface_block *blocks, int strict)
{
    int result = 0;
    bool invalid = false;
    for (int i = 0; i < nfaces; ++i) {
        const int fid = face_ids[i];
        const Gco_face *f = face_edge::face_record(gco_data, fid);
        Ogl_surface_block &b = blocks[i];
        if (!f) {
            result = -1;
            invalid = true;
            continue;
        }
        if (gco_data[fid].he_id < 0) {
            print_progress_error("Error - this solid contains an invalid face - gco id %d\n", fid);
            result = -1;
            invalid = true;
        }
        b.surface = f->surfid;
        b.surface_type = f->surfid >= 0 && gco_data[f->surfid].header ? gco_data[f->surfid].header->entity_type : 0;
        b.direction = f->dirn;
        b.nloops = f->ndom;
        const int slots = face_edge::total_slots(f);
        b.loop_edges = static_cast<int *>(gco_calloc(std::max(f->ndom, 1), sizeof(int)));
        // The array has two halves: the entity ids of the kept edges, then their record numbers. A
        // face with 5 slots, one of them empty, uses entries 0 to 3 for ids and 4 to 7 for
        // records.
        b.edges = static_cast<int *>(gco_calloc(std::max(2 * slots, 1), sizeof(int)));
        std::vector<int> kept_slots;
        try {
            size_work_array(kept_slots, static_cast<size_t>(std::max(slots, 1)));
        } catch (const std::bad_alloc &) {
            return -1;
        }
        if (!b.loop_edges || !b.edges) return -1;
        int kept = 0;
        for (int l = 0, s = 0; l < f->ndom; ++l) {
            int count = 0;
            for (int k = 0; k < f->nedges[l]; ++k, ++s)
                if (f->edgeptr[s] > 0) {
                    kept_slots[kept] = s;
                    b.edges[kept++] = f->edgeptr[s];
                    ++count;
                }
            b.loop_edges[l] = count;
        }
        // Gives record numbers only if the edge records are already built, since the marks still
        // hold -1 before that.
        for (int q = 0; q < kept; ++q) b.edges[kept + q] = marks[b.edges[q]];

        // The uv curves of each loop should run on from one to the next.
        const char *label = source_id_label;
        // q runs on over all loops, in step with kept_slots. The test against b.nloops ends the
        // scan after a strict failure, which cuts nloops down to the loops already passed.
        for (int l = 0, q = 0, running = 0; l < f->ndom && l < b.nloops; ++l) {
            for (int k = 0; k < b.loop_edges[l]; ++k, ++q) {
                ++running;
                // The first edge of a loop has no kept edge before it, so the join between a
                // loop's last edge and its first is not measured.
                if (k == 0 || !f->edgecurve) continue;
                // Strictly, a degenerate side between the two (a pole) is
                // a uv curve of the loop too: the gap is measured to it.
                int before = kept_slots[q - 1];
                const int side = kept_slots[q] - 1;
                if (strict && side > before && f->edgeptr[side] == 0 && f->edgecurve[side]) before = side;
                Gco_pcurve *prev = f->edgecurve[before], *cur = f->edgecurve[kept_slots[q]];
                if (!prev || !cur || !prev->points || !cur->points || prev->npoints < 1 || cur->npoints < 1) continue;
                // A point takes four values, with u and v first, and is stored relative to the
                // curve's origin, which has to be added before two curves can be compared.
                const double *pe = prev->points + 4 * (prev->npoints - 1), *cs = cur->points;
                const double du = (cs[0] + cur->origin[0]) - (pe[0] + prev->origin[0]);
                const double dv = (cs[1] + cur->origin[1]) - (pe[1] + prev->origin[1]);
                const double gap = du * du + dv * dv;
                // The gap is a squared distance, so this limit stands for 0.01 in (u,v).
                if (gap <= 1e-4) continue;
                double la = 0.0, lb = 0.0;
                // The squared gap is weighed against a tenth of each length, so long curves may
                // join less exactly. A distance of 0.3 gives 0.09, which passes between curves of
                // length 2 and 3, where the limits are 0.2 and 0.3.
                if (get_pcurve_length(prev, &la) == 0 && get_pcurve_length(cur, &lb) == 0 && gap < 0.1 * la &&
                    gap < 0.1 * lb)
                    continue;
                const int surface_he = f->surfid >= 0 ? gco_data[f->surfid].he_id : -1;
                if (strict) {
                    print_progress_error("Error - face parametric edge curve");
                    print_progress_error(" discontuity - face %s %d edge %d\n", label, gco_data[fid].he_id, running - 1);
                    print_progress_error("Surface %s %d\n", label, surface_he);
                    result = -1;
                    invalid = true;
                    b.nloops = l;
                    break;
                }
                print_progress_warn("Warning - face parametric edge curve");
                print_progress_warn(" discontuity - face %s %d edge %d\n", label, gco_data[fid].he_id, running);
                print_progress_warn("Surface %s %d\n", label, surface_he);
            }
        }
    }
    // Turns the face ids of the edge records into block indices, which equal the positions in
    // face_ids. A side without a face, or with a face outside the list, keeps -1.
    for (int r = 0; r < nedges; ++r)
        for (int k = 0; k < 2; ++k) {
            edges[r].block[k] = -1;
            for (int i = 0; i < nfaces && edges[r].face[k] >= 0; ++i)
                if (face_ids[i] == edges[r].face[k]) {
                    edges[r].block[k] = i;
                    break;
                }
        }
    if (invalid) print_progress_error("Invalid solid\n");
    return result;
}

// Sets each edge's point count from its curve and returns the largest segment count and the sum,
// from which init_ogl_fsurf sizes its arrays. Starting largest at 1 leaves room for two points
// even in a solid without edges.
int eval_edge_curve_nsegs(Gco_data *gco_data, int nedges, int *largest, int *total, Ogl_edge_record *edges)
{
    // The counts take the facet tolerance as it stands. pellory's settings
    // name a tolerance override for them, but set it off (-1) and no option
    // changes it, so none is kept.
    const double tol = current_facet_tolerance();
    *largest = 1;
    *total = 0;
    for (int r = 0; r < nedges; ++r) {
        Ogl_edge_record &e = edges[r];
        const int c = e.curve;
        int count = 0;
        if (c >= 0 && gco_data[c].header && gco_data[c].entity)
            count = gco_data[c].header->entity_type == GCO_PCURVE
                        ? eval_edge_pcurve_nsegs(gco_data, &e, tol)
                        : eval_curve_nsegs(gco_data[c].entity, gco_data[c].header->entity_type, tol);
        // The point store holds twice the sum: edges whose counts together
        // pass that are broken, however real each count may look alone.
        if (count <= 0 || *total > INT_MAX / 2 - count) {
            // A missing curve arrives here as well, since its count stays 0; the message then
            // shows -1 for it.
            print_progress_error("Error in processing edge curve %s %d to tolerance %f\n", source_id_label,
                                 c >= 0 ? gco_data[c].he_id : -1, tol);
            return -1;
        }
        // A run of 8 segments has 9 points, both ends included.
        e.npoints = count + 1;
        *largest = std::max(*largest, count);
        *total += count;
    }
    return 0;
}

int create_edge_facet_points(Gco_data *gco_data, int largest, int nedges, Ogl_edge_record *edges, int nvertices,
                             Ogl_vertex_record *vertices, Facet_point_set *set)
{
    // The edge point services are called by the names their owners give
    // them: fix_vertices_to_planes (fit_vertices_to_planes),
    // grow_facet_points (grow_facet_point_set),
    // compute_edge_curve_facet_points (eval_edge_curve_points) and
    // link_edge_facet_vertices (link_edge_points_to_vertices).
    if (fix_vertices_to_planes(gco_data, edges, nvertices, vertices) != 0) return -1;
    // The vertices go into the set ahead of the edge points, so that edges meeting at a vertex can
    // share its one facet point.
    if (grow_facet_points(set, nvertices) != 0) return -1;
    for (int v = 0; v < nvertices; ++v) {
        const int k = set->npoints++;
        std::memcpy(set->points[k].xyz, vertices[v].point, sizeof(vertices[v].point));
        vertices[v].point_id = k;
    }
    // Work arrays for n points: one value and three coordinates per point.
    std::vector<double> points, params, work, surface;
    auto size_for = [](std::vector<double> &values, std::vector<double> &xyz, size_t n) {
        try {
            size_work_array(values, n);
            size_work_array(xyz, 3 * n);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    };
    const size_t most = static_cast<size_t>(largest) + 1;
    if (!size_for(params, points, most) || !size_for(work, surface, most)) return -1;
    for (int r = 0; r < nedges; ++r) {
        Ogl_edge_record &e = edges[r];
        // The request is capped at the size of the work arrays, largest + 1 points, and is passed
        // on as segments, one fewer than the points.
        const int wanted = std::min(e.requested > 0 ? e.requested : e.npoints, largest + 1);
        if (compute_edge_curve_facet_points(gco_data, wanted - 1, points.data(), params.data(), &e, set) != 0) {
            print_progress_error("Error in calculating points on edge curve %s %d\n", source_id_label,
                                 e.curve >= 0 ? gco_data[e.curve].he_id : -1);
            return -1;
        }
        // An edge can come back with more points than the arrays were sized for, so they grow
        // before its surface points are computed.
        if (static_cast<int>(work.size()) < e.npoints && !size_for(work, surface, static_cast<size_t>(e.npoints)))
            return -1;
        if (link_edge_facet_vertices(gco_data, vertices, edges, r) != 0 ||
            compute_edge_surface_points(gco_data, &e, work.data(), surface.data(), set) != 0)
            return -1;
    }
    return 0;
}

// ---- the solid --------------------------------------------------------------------------------------------

int init_ogl_fsurf(Gco_data *gco_data, int solid)
{
    // Each run starts from the user's setting again, so a limit changed during an earlier run does
    // not carry over.
    brep_state.max_face_uv = brep_state.max_face_uv_setting;
    const int last = last_solid_entity_index(gco_data, solid);
    if (last < 0) return -1;
    const int table_size = last + 1;
    // Without the mark table (or the face list) nothing can start.
    std::vector<int> marks, faces;
    try {
        size_work_array(marks, static_cast<size_t>(table_size));
        faces = solid_faces(gco_data, solid);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    const int nfaces = static_cast<int>(faces.size());
    int nedges = 0, nvertices = 0;
    mark_face_edges_vertices(gco_data, table_size, faces.data(), nfaces, marks.data(), &nedges, &nvertices);
    // Empty counts still ask for one element, so a null result always means a failed allocation.
    // The zero fill lets the cleanup below run over records that were only partly filled.
    auto *edges = static_cast<Ogl_edge_record *>(gco_calloc(std::max(nedges, 1), sizeof(Ogl_edge_record)));
    auto *vertices = static_cast<Ogl_vertex_record *>(gco_calloc(std::max(nvertices, 1), sizeof(Ogl_vertex_record)));
    auto *blocks = static_cast<Ogl_surface_block *>(gco_calloc(std::max(nfaces, 1), sizeof(Ogl_surface_block)));
    std::vector<int> edge_ids;
    bool listed = true;
    try {
        // The ids must be collected now, because build_facet_edge_records overwrites the -1 marks
        // that identify them.
        size_work_array(edge_ids, static_cast<size_t>(nedges));
        for (int id = 0, n = 0; id < table_size; ++id)
            if (marks[id] == -1) edge_ids[n++] = id;
    } catch (const std::bad_alloc &) {
        listed = false;
    }
    auto free_vertices = [&]() {
        for (int v = 0; vertices && v < nvertices; ++v) {
            std::free(vertices[v].edges);
            std::free(vertices[v].ends);
        }
        std::free(vertices);
        vertices = nullptr;
    };
    // No record owns an array yet at this point, so the three tables can be released with plain
    // frees.
    if (!edges || !vertices || !blocks || !listed) {
        print_progress_error("OGL fsurf initialisation - memory allocation failure\n");
        std::free(edges);
        std::free(vertices);
        std::free(blocks);
        return -1;
    }

    // The order is fixed: edges turn their marks into record numbers, vertices read those numbers,
    // linking needs both kinds of record, and the blocks need the edge marks. The first failure
    // skips the remaining steps but still reaches the cleanup at the end.
    int result = build_facet_edge_records(gco_data, table_size, marks.data(), edges);
    if (result == 0) result = build_facet_vertex_records(gco_data, table_size, marks.data(), edges, vertices);
    if (result == 0) result = link_facet_vertex_edges(gco_data, marks.data(), edges, vertices, nedges, nvertices);
    if (result == 0)
        result = build_surface_block_records(gco_data, faces.data(), nfaces, marks.data(), nedges, edges, blocks);

    Facet_point_set set{};
    int largest = 1, total = 0;
    if (result == 0) {
        // The finer tolerance ends with this scope. With a tolerance of 0.1, edges are counted at
        // 0.01, while the surface grids below are made at 0.1.
        Tenth_tolerance tenth;
        result = eval_edge_curve_nsegs(gco_data, nedges, &largest, &total, edges);
    }
    for (int r = 0; result == 0 && r < nedges; ++r) {
        Ogl_edge_record &e = edges[r];
        // All edges get room for the largest count, whatever their own. The uv array takes four
        // values per point, a (u,v) pair for each of the two faces.
        e.params = static_cast<double *>(gco_calloc(largest + 1, sizeof(double)));
        e.point_ids = static_cast<int *>(gco_calloc(largest + 1, sizeof(int)));
        e.uv = static_cast<double *>(gco_calloc(4 * static_cast<size_t>(largest + 1), sizeof(double)));
        e.requested = e.npoints;
        if (!e.params || !e.point_ids || !e.uv) result = -1;
    }
    bool set_made = false;
    if (result == 0) {
        if (alloc_facet_points(&set, std::max(2 * total, 1), 1, std::max(2 * nedges, 1)) != 0) {
            print_progress_error("Initial data allocation failure\n");
            result = -1;
        } else {
            set_made = true;
        }
    }
    const double tol = current_facet_tolerance();
    for (int i = 0; result == 0 && i < nfaces; ++i) {
        // A grid that cannot be made here is made again by the block facetting.
        get_surface_facet_grid(gco_data, i, blocks, tol);
        Ogl_surface_block &b = blocks[i];
        const int N = brep_state.max_face_uv;
        // A positive limit cuts the grid down and a negative one refuses it: with 600 values, a
        // limit of 500 keeps the first 500, while -500 makes the initialisation fail. A limit of 0
        // switches the check off.
        if (N > 0 && (b.nu > N || b.nv > N)) {
            print_progress_error("ERROR: irregular face data (nuvals=%d, nvvals=%d), reset to user max (%d)\n", b.nu,
                                 b.nv, N);
            b.nu = std::min(b.nu, N);
            b.nv = std::min(b.nv, N);
        } else if (N < 0 && (b.nu > -N || b.nv > -N)) {
            print_progress_error("ERROR: irregular face data (nuvals=%d, nvvals=%d) - skipping face\n", b.nu, b.nv);
            result = -1;
        }
    }
    if (result == 0) {
        Tenth_tolerance tenth;
        result = create_edge_facet_points(gco_data, largest, nedges, edges, nvertices, vertices, &set);
    }
    // The repair looks only at the first loop of a single face, where both edges at a crossing
    // belong to the same (u,v) plane.
    if (result == 0 && nfaces == 1) result = cure_single_crossing(gco_data, edges, nedges);
    // The boundary repair under its owner's name (make_block_boundaries_non_overlapping elsewhere).
    if (result == 0) result = make_face_boundaries_non_overlapping(gco_data, blocks, nfaces, edges, &set);
    // The flag keeps a set that was never allocated from being released. Neither the set nor the
    // vertices are needed for writing the attributes.
    if (set_made) free_facet_point_set(&set);
    free_vertices();
    // Attributes are written only after every step has succeeded, so a failure before this point
    // leaves none from this run on the solid.
    if (result == 0) {
        result = write_ogl_solid_attributes(gco_data, solid, nfaces, nedges, edge_ids.data());
        if (result == 0) result = write_ogl_face_attributes(gco_data, faces.data(), blocks, nfaces);
        if (result == 0) result = write_ogl_edge_attributes(gco_data, edge_ids.data(), edges, nedges);
    }
    // Reached on success and on failure alike; it releases the blocks and edges together with the
    // arrays they own.
    free_ogl_fsurf(&blocks, &edges, nfaces, nedges);
    return result;
}
