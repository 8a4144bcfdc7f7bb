// Removal of sliver faces: a long thin face whose two long sides nearly
// coincide is taken out of its solid by sewing its neighbours together. At
// the face's sharpest corner the two edges meeting there are merged into
// one when their far ends lie within the tolerance; otherwise the longer one
// is first split at the point facing the other's far end. Short edges met on
// the way are deleted, and faces reduced to one or two edges are removed.
#include "brep/output_prep.h"

#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace face_edge;

namespace {

// Widest corner that still counts as the tip of a sliver (radians).
constexpr double MAX_SLIVER_CORNER = 3.0;
// Records one edge split appends: curve part, edge, vertex.
constexpr int SPLIT_RECORDS = 3;

double distance3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Start and end vertex of the edge of a slot, in loop direction.
int loop_start_vertex(const Gco_edge *e, int direction) { return direction == 1 ? e->vertid[0] : e->vertid[1]; }
int loop_end_vertex(const Gco_edge *e, int direction) { return direction == 1 ? e->vertid[1] : e->vertid[0]; }

bool face_in_solid(Gco_data *gco_data, int solid, int face)
{
    const Gco_data &r = gco_data[solid];
    if (!r.header || !r.entity || (r.header->entity_type != GCO_BSOLID && r.header->entity_type != GCO_OPEN_SOLID))
        return false;
    const Gco_brep *b = static_cast<const Gco_brep *>(r.entity);
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    return b->faceid && std::find(b->faceid, b->faceid + total, face) != b->faceid + total;
}

bool face_alive(Gco_data *gco_data, int face) { return face_record(gco_data, face) && gco_data[face].he_id >= 0; }

// The slot of edge in the face's single loop, -1 when absent.
int slot_of_edge(const Gco_face *f, int edge)
{
    for (int s = 0; s < f->nedges[0]; ++s)
        if (f->edgeptr[s] == edge) return s;
    return -1;
}

struct Corner {
    int t_slot = -1, o_slot = -1;   // the edge beginning at the corner, the one ending there
    int t = -1, o = -1;
};

bool corner_at(const Gco_face *f, int t_slot, Corner *c)
{
    const int n = f->nedges[0];
    int o_slot = -1;
    if (prev_loop_edge(f, t_slot, 0, 0, n - 1, &o_slot) != 0) return false;
    c->t_slot = t_slot, c->o_slot = o_slot;
    c->t = f->edgeptr[t_slot], c->o = f->edgeptr[o_slot];
    return true;
}

// Distance between the far ends of the corner's two edges, with the vertex ids.
bool far_ends(Gco_data *gco_data, const Gco_face *f, const Corner &c, int *t_far, int *o_far, double *distance)
{
    const Gco_edge *t = edge_record(gco_data, c.t), *o = edge_record(gco_data, c.o);
    if (!t || !o) return false;
    *t_far = loop_end_vertex(t, f->direction[c.t_slot]);
    *o_far = loop_start_vertex(o, f->direction[c.o_slot]);
    const Gco_vertex *a = vertex_record(gco_data, *t_far), *b = vertex_record(gco_data, *o_far);
    if (!a || !b) return false;
    *distance = distance3(a->org, b->org);
    return true;
}

// The foot of point on the edge's curve when it lies within reach and
// strictly inside the edge's parameter range.
bool foot_on_edge(Gco_data *gco_data, int edge, const double *point, double tol, double reach, double *foot)
{
    const Gco_edge *e = edge_record(gco_data, edge);
    double param = 0.0, dist = 0.0, range[2];
    if (!e || project_point_to_curve(gco_data, e->curvid, point, 0.1 * tol, foot, &param, &dist) != 0) return false;
    if (!(dist < reach) || get_edge_param_range(gco_data, edge, range) != 0) return false;
    return param > std::min(range[0], range[1]) && param < std::max(range[0], range[1]);
}

int short_edge(Gco_data *gco_data, int edge, double length) { return is_short_edge(gco_data, edge, length); }

// Whether every edge of the face's slots, with its curve and vertices, is a
// record of the block: the repair follows these links without a bound of its own.
bool face_links_in_block(const GCO_block_struct *block, const Gco_face *f)
{
    const int n = block->num_ents;
    auto inside = [n](int id) { return id >= 0 && id < n; };
    for (int s = 0, ns = total_slots(f); s < ns; ++s) {
        const int id = f->edgeptr[s];
        if (id == 0) continue;
        if (!inside(id < 0 ? -id : id)) return false;
        if (id < 0) continue;
        const Gco_edge *e = edge_record(block->gco_data, id);
        if (!e || !inside(e->curvid) || !inside(e->vertid[0]) || !inside(e->vertid[1])) return false;
    }
    return true;
}

enum Pass { PASS_AGAIN, PASS_DONE };

// One pass of split_merge_face_edges; PASS_AGAIN when the loop got shorter
// and the face is still there, else PASS_DONE with *result.
Pass repair_pass(GCO_block_struct *block, int solid, int face, double tol, int *result)
{
    const double d = 1.01 * tol;
    *result = -1;
    // For its findings in the progress file: the pass is tried on a damaged solid too.
    (void)check_solid_topology(block->gco_data, solid);
    Gco_data *gco_data = block->gco_data;
    Gco_face *f = face_record(gco_data, face);
    if (!f || f->ndom != 1 || !f->nedges || !face_in_solid(gco_data, solid, face) || !face_links_in_block(block, f))
        return PASS_DONE;

    for (int s = f->nedges[0] - 1; s >= 0; --s)
        if (f->edgeptr[s] == 0) remove_face_slot(f, 0, s);
    const int n = f->nedges[0];
    auto shortened = [&](Pass *pass) {
        if (!face_alive(block->gco_data, face)) {
            *result = 0;
            *pass = PASS_DONE;
            return true;
        }
        Gco_face *g = face_record(block->gco_data, face);
        if (g->ndom == 1 && g->nedges[0] < n) {
            *pass = PASS_AGAIN;
            return true;
        }
        return false;
    };

    if (n <= 2) {
        int shorts = 0;
        for (int s = 0; s < n; ++s)
            if (f->edgeptr[s] > 0 && short_edge(gco_data, f->edgeptr[s], d) == 1) ++shorts;
        *result = shorts == n ? collapse_short_edge_face(gco_data, face, d) : remove_two_edge_face(gco_data, solid, face);
        return PASS_DONE;
    }

    double best = 10.0;
    int best_slot = -1;
    for (int s = 0; s < n; ++s) {
        double angle = 0.0;
        int wide = 0;
        if (get_loop_vertex_angle(gco_data, face, s, d, &angle, &wide) != 0) continue;
        if (angle < best) best = angle, best_slot = s;
    }
    if (best_slot < 0 || best > MAX_SLIVER_CORNER) return PASS_DONE;
    Corner c;
    if (!corner_at(f, best_slot, &c) || c.t <= 0 || c.o <= 0) return PASS_DONE;

    // Short sides first: a short edge at the corner is deleted outright.
    int doomed = -1;
    if (short_edge(gco_data, c.t, d) == 1) doomed = c.t;
    else if (short_edge(gco_data, c.o, d) == 1) doomed = c.o;
    if (doomed > 0) {
        Pass pass = PASS_DONE;
        if (delete_short_edge(gco_data, doomed, d) != 0) return PASS_DONE;
        return shortened(&pass) ? pass : PASS_DONE;
    }

    int t_far = -1, o_far = -1;
    double E = 0.0;
    if (!far_ends(gco_data, f, c, &t_far, &o_far, &E)) return PASS_DONE;
    if (E > d) {
        print_progress_debug("INFO : dist (%f) > tol (%f) - attempt to split one of the edges (%d %d)\n", E, d, c.t,
                             c.o);
        const Gco_edge *te = edge_record(gco_data, c.t);
        const double *corner = vertex_record(gco_data, loop_start_vertex(te, f->direction[c.t_slot]))->org;
        double tfar[3], ofar[3], foot1[3], foot2[3];
        std::copy_n(vertex_record(gco_data, t_far)->org, 3, tfar);
        std::copy_n(vertex_record(gco_data, o_far)->org, 3, ofar);
        const bool cand1 = foot_on_edge(gco_data, c.t, ofar, tol, 2.0 * d, foot1);
        const bool cand2 = foot_on_edge(gco_data, c.o, tfar, tol, 2.0 * d, foot2);
        if (!cand1 && !cand2) return PASS_DONE;
        // The edge to split, the one that may be short, and their distances.
        const int split = cand2 ? c.o : c.t, other = cand2 ? c.t : c.o;
        const double *foot = cand2 ? foot2 : foot1;
        const double to_corner = distance3(foot, corner), to_far = distance3(foot, cand2 ? ofar : tfar);
        if (to_corner < tol && short_edge(gco_data, other, 1.5 * tol) == 1) {
            Pass pass = PASS_DONE;
            if (delete_short_edge(gco_data, other, 1.5 * tol) != 0) return PASS_DONE;
            if (shortened(&pass)) return pass;
            gco_data = block->gco_data;
            f = face_record(gco_data, face);
        }
        const double N = to_corner < tol ? 0.9 * to_corner : to_far < tol ? 0.9 * to_far : tol;
        if (split_edge_at_point(block, split, foot, N) != 0) return PASS_DONE;
        // The array may have moved; the corner's edges are found afresh from
        // the edge that was not split.
        gco_data = block->gco_data;
        f = face_record(gco_data, face);
        if (!f) return PASS_DONE;
        const int kept_slot = slot_of_edge(f, other);
        if (kept_slot < 0) return PASS_DONE;
        int t_slot = kept_slot;
        if (!cand2) {
            // t was split: the new t follows o in the loop.
            const int o_slot = slot_of_edge(f, c.o);
            if (o_slot < 0 || next_loop_edge(f, o_slot, 0, 0, f->nedges[0] - 1, &t_slot) != 0) return PASS_DONE;
        }
        if (!corner_at(f, t_slot, &c) || !far_ends(gco_data, f, c, &t_far, &o_far, &E)) return PASS_DONE;
    }
    if (!(E < d)) return PASS_DONE;
    print_progress_debug("INFO : dist (%f) < tol (%f) - attempt to merge the %d edges in face %d\n", E, d,
                         f->nedges[0], face);
    if (f->nedges[0] == 3) {
        int third_slot = -1;
        if (prev_loop_edge(f, c.o_slot, 0, 0, 2, &third_slot) != 0) return PASS_DONE;
        if (delete_short_edge(gco_data, f->edgeptr[third_slot], d) != 0) return PASS_DONE;
        *result = remove_two_edge_face(block->gco_data, solid, face);
        return PASS_DONE;
    }
    const int r = c.t == c.o ? remove_double_edge(gco_data, c.t) : merge_adjacent_edges(gco_data, c.t, c.o, face, d);
    if (r != 0) return PASS_DONE;
    Pass pass = PASS_DONE;
    return shortened(&pass) ? pass : PASS_DONE;
}

// The other face of an edge than face, -1 when it has none.
int other_face(const Gco_edge *e, int face)
{
    for (int k = 0; k < std::min(e->nface, 2); ++k)
        if (e->faceid[k] >= 0 && e->faceid[k] != face) return e->faceid[k];
    return -1;
}

void replace_face_of_edge(Gco_edge *e, int from, int to)
{
    for (int k = 0; k < 2; ++k)
        if (e->faceid[k] == from) {
            e->faceid[k] = to;
            return;
        }
}

void keep_single_face(Gco_edge *e, int face)
{
    e->nface = 1;
    e->faceid[0] = face;
    e->faceid[1] = -1;
}

}  // namespace

int split_merge_face_edges(GCO_block_struct *block, int solid, int face, double tolerance)
{
    if (!block || !block->gco_data || solid < 0 || solid >= block->num_ents || face < 0 || face >= block->num_ents)
        return -1;
    int result = -1;
    // Every pass that goes on has shortened the loop, so the passes end.
    while (repair_pass(block, solid, face, tolerance, &result) == PASS_AGAIN) {
    }
    return result;
}

int split_edge_at_point(GCO_block_struct *block, int edge, const double point[3], double n)
{
    if (!block || !block->gco_data) return -1;
    Gco_data *gco_data = block->gco_data;
    const Gco_edge *e = edge_record(gco_data, edge);
    if (!e) return -1;
    const int curve = e->curvid;
    double foot[3], param = 0.0, dist = 0.0, range[2];
    if (project_point_to_curve(gco_data, curve, point, 0.001 * n, foot, &param, &dist) != 0) return -1;
    if (get_edge_param_range(gco_data, edge, range) != 0) return -1;
    if (param < std::min(range[0], range[1]) || param > std::max(range[0], range[1])) return -1;
    for (int v : e->vertid) {
        const Gco_vertex *vx = vertex_record(gco_data, v);
        if (!vx || !(distance3(vx->org, foot) > n)) return -1;
    }

    // Every use of the edge is checked before anything changes.
    struct Use {
        int face, loop, slot;
        double s;
        bool has_curve;
    };
    std::vector<Use> uses;
    std::vector<int> faces;
    for (int k = 0; k < std::min(e->nface, 2); ++k)
        if (e->faceid[k] >= 0 && std::find(faces.begin(), faces.end(), e->faceid[k]) == faces.end())
            faces.push_back(e->faceid[k]);
    for (int fid : faces) {
        Gco_face *f = face_record(gco_data, fid);
        if (!f) return -1;
        bool found = false;
        for (int s = 0, ns = total_slots(f); s < ns; ++s) {
            if (f->edgeptr[s] != edge) continue;
            found = true;
            Use u{fid, slot_loop(f, s, nullptr), s, 0.0, f->edgecurve[s] != nullptr};
            if (u.loop < 0) return -1;
            if (u.has_curve) {
                Gco_pcurve *c = f->edgecurve[s];
                if (find_uv_curve_param_near_point(gco_data, f->surfid, c, foot, &u.s) != 0) return -1;
                double lo = 0.0, hi = 0.0;
                get_pcurve_extents(c, &lo, &hi);
                const double margin = 1e-6 * std::fabs(hi - lo);
                if (!(u.s > std::min(lo, hi) + margin && u.s < std::max(lo, hi) - margin)) return -1;
            }
            uses.push_back(u);
        }
        if (!found) return -1;
    }

    const int m = block->num_ents;
    if (m + SPLIT_RECORDS > block->nalloc && grow_gco_data(block, m + SPLIT_RECORDS - block->nalloc) != 0) return -1;
    gco_data = block->gco_data;
    for (int k = m; k < m + SPLIT_RECORDS; ++k) {
        const Gco_data &rec = gco_data[k];
        if (rec.header || rec.entity || rec.relations || rec.attributes) return -1;
    }
    if (split_curve_entity_at_param(gco_data, curve, m, param) != 0) return -1;
    create_split_edge_and_vertex(gco_data, edge, m, foot, m + 1, m + 2);
    if (!edge_record(gco_data, m + 1) || !vertex_record(gco_data, m + 2)) return -1;
    block->num_ents = m + SPLIT_RECORDS;
    // Later slots of a face first, so that the earlier indices stay valid.
    std::sort(uses.begin(), uses.end(), [](const Use &a, const Use &b) {
        return a.face != b.face ? a.face < b.face : a.slot > b.slot;
    });
    for (const Use &u : uses) {
        if (!u.has_curve) {
            Gco_face *f = face_record(gco_data, u.face);
            if (insert_face_edge_slot(f, u.loop, u.slot, m + 1) != 0) return -1;
            continue;
        }
        if (split_face_edge_slot(gco_data, u.face, u.loop, u.slot, u.s, m + 1) != 0) return -1;
    }
    return 0;
}

int merge_adjacent_edges(Gco_data *gco_data, int a, int b, int face, double tol)
{
    Gco_face *f = face_record(gco_data, face);
    if (!f || a == b) return -1;
    int dom = -1, pos = -1, ia = -1;
    if (find_face_edge(f, a, &dom, &pos, &ia) != 0) return -1;
    const int first = loop_first_slot(f, dom), last = first + f->nedges[dom] - 1;
    int ib = -1;
    if (next_loop_edge(f, ia, dom, first, last, &ib) != 0 || f->edgeptr[ib] != b) {
        if (prev_loop_edge(f, ia, dom, first, last, &ib) != 0 || f->edgeptr[ib] != b) return -1;
        std::swap(a, b);
        std::swap(ia, ib);
    }
    Gco_edge *A = edge_record(gco_data, a), *B = edge_record(gco_data, b);
    if (!A || !B) return -1;
    const int da = f->direction[ia], db = f->direction[ib];
    const int corner = loop_end_vertex(A, da);
    if (corner != loop_start_vertex(B, db)) return -1;
    const int a_far = loop_start_vertex(A, da), b_far = loop_end_vertex(B, db);
    Gco_vertex *va = vertex_record(gco_data, a_far), *vb = vertex_record(gco_data, b_far);
    if (!va || !vb || !(distance3(va->org, vb->org) <= tol)) return -1;

    const int na = other_face(A, face), nb = other_face(B, face);
    int goes = -1;        // the edge that goes; -1 when both go
    int keep = b_far, drop = a_far;
    if (na >= 0 && nb >= 0) {
        Gco_face *g = face_record(gco_data, na);
        int gd = -1, gp = -1, gs = -1;
        if (!g || find_face_edge(g, a, &gd, &gp, &gs) != 0) return -1;
        g->edgeptr[gs] = b;
        if (da == db) g->direction[gs] = -g->direction[gs];
        replace_face_of_edge(B, face, na);
        goes = a;
    } else if (na >= 0) {
        keep_single_face(A, na);
        goes = b;
        keep = a_far, drop = b_far;
    } else if (nb >= 0) {
        keep_single_face(B, nb);
        goes = a;
    }

    if (goes < 0) {
        // The corner goes with the two edges when they were its only ones.
        const Gco_vertex *vc = vertex_record(gco_data, corner);
        const bool corner_goes = vc && vc->ncurves == 2;
        remove_vertex_edge(gco_data, corner, a);
        remove_vertex_edge(gco_data, corner, b);
        if (corner_goes) clear_entity(gco_data, corner);
        remove_vertex_edge(gco_data, a_far, a);
        remove_vertex_edge(gco_data, b_far, b);
    } else {
        remove_vertex_edge(gco_data, corner, goes);
        remove_vertex_edge(gco_data, goes == a ? a_far : b_far, goes);
    }
    Gco_vertex *k = vertex_record(gco_data, keep), *x = vertex_record(gco_data, drop);
    if (!k || !x) return -1;
    for (int i = 0; i < 3; ++i) k->org[i] = 0.5 * (k->org[i] + x->org[i]);
    if (merge_vertices(gco_data, keep, drop, tol) != 0) return -1;
    if (remove_face_edge(f, a) != 0 || remove_face_edge(f, b) != 0) return -1;
    const int ca = A->curvid, cb = B->curvid;
    if (goes < 0) {
        if (clear_entity(gco_data, a) != 0 || clear_entity(gco_data, ca) != 0 || clear_entity(gco_data, cb) != 0 ||
            clear_entity(gco_data, b) != 0)
            return -1;
        return 0;
    }
    if (clear_entity(gco_data, goes == a ? ca : cb) != 0 || clear_entity(gco_data, goes) != 0) return -1;
    return 0;
}
