// Removal of edges shorter than a tolerance from one body, their two
// vertices joined into one, and of the thin faces such removals leave: a
// face of one loop of two edges lying on top of each other, whose
// neighbours are then joined across the surviving edge.
#include "brep/face_edge.h"
#include "brep/sew/sew.h"
#include "brep/sew/sew_internal.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace sew;

namespace {

// The edge is short: its curve stays within the tolerance of its start at
// the quarter, half and three-quarter parameters.
bool edge_is_short(Gco_data *g, int e, double tol)
{
    const Gco_edge *ed = edge(g, e);
    const Gco_vertex *a = vertex(g, ed->vertid[0]), *b = vertex(g, ed->vertid[1]);
    if (!a || !b || !(distance3(a->org, b->org) < tol)) return false;
    double range[2] = {0.0, 1.0};
    int normalised = 0;
    if (get_edge_param_range(g, e, range) != 0) {
        range[0] = 0.0;
        range[1] = 1.0;
        normalised = 1;
    }
    double p0[3];
    if (eval_curve_points(g, ed->curvid, 1, range, normalised, p0) != 0) return true;
    double last = 0.0;
    for (int q = 1; q <= 3; ++q) {
        const double t = range[0] + 0.25 * q * (range[1] - range[0]);
        double p[3];
        if (eval_curve_points(g, ed->curvid, 1, &t, normalised, p) != 0) break;
        last = distance3(p, p0);
        if (last > tol) break;
    }
    return last < tol;
}

// The face examines the edge: the only face of a free edge, else the face
// that uses it along its curve.
bool examined_from(const Gco_edge *e, const Gco_face *f, int face_id, int slot)
{
    if (e->nface == 1) return e->faceid[0] == face_id;
    return e->nface == 2 && f->direction[slot] * f->dirn > 0;
}

// Removes one short edge; true when the topology changed.
bool remove_one_short_edge(Gco_data *g, int body_id, int e, double tol)
{
    Gco_edge *ed = edge(g, e);
    const int first = ed->vertid[0], second = ed->vertid[1];
    double was[2][3];
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c) was[k][c] = vertex(g, ed->vertid[k])->org[c];
    std::vector<int> faces(ed->faceid, ed->faceid + std::clamp(ed->nface, 0, 2));
    if (remove_edge_from_topology(g, e, first) != 0) {
        print_progress_error("Error in deletion of short edge %d\n", e);
        return false;
    }
    if (improve_vertex_position(g, second, 0.1 * tol) != 0)
        if (Gco_vertex *v = vertex(g, second))
            for (int c = 0; c < 3; ++c) v->org[c] = 0.5 * (was[0][c] + was[1][c]);
    for (int f : faces) {
        const Gco_face *fc = face(g, f);
        if (fc && fc->ndom == 1 && fc->nedges && fc->nedges[0] == 2) remove_thin_face(g, body_id, f, tol);
    }
    return true;
}

// Whether the samples of curve a lie on curve b within 1.01 tol, one of
// them inside b's range narrowed by half a per cent at each end.
bool curve_lies_on(Gco_data *g, int a, int b, double tol)
{
    double *samples = nullptr;
    int n = 0;
    if (sample_curve(g, a, 3, false, &samples, &n) != 0) return false;
    double s0 = 0.0, s1 = 0.0;
    bool ok = get_curve_extents(g, b, &s0, &s1) == 0;
    const double n0 = s0 + 0.005 * (s1 - s0);
    const double n1 = s1 - 0.005 * (s1 - n0);
    bool inside = false;
    for (int i = 0; ok && i < n; ++i) {
        double foot[3], t = 0.0, d = 0.0;
        if (project_point_to_curve_data(g[b].entity, type_of(g, b), samples + 6 * i, 1e-9, foot, &t, &d) != 0 ||
            d > 1.01 * tol)
            ok = false;
        else if (t > n0 && t < n1)
            inside = true;
    }
    std::free(samples);
    return ok && inside;
}

void remove_face_from_body_list(Gco_brep *body, int face_id)
{
    int base = 0;
    const int total = body_face_count(body);
    for (int s = 0; s < body->nshells; base += body->nfaces[s], ++s)
        for (int j = 0; j < body->nfaces[s]; ++j) {
            const int k = base + j;
            if (body->faceid[k] != face_id) continue;
            if (k == total - 1) {
                body->faceid[k] = -1;
            } else {
                for (int m = k; m + 1 < total; ++m) body->faceid[m] = body->faceid[m + 1];
            }
            body->nfaces[s]--;
            return;
        }
}

} // namespace

int remove_short_edges(Gco_data *gco_data, int body_id, double tolerance)
{
    Gco_brep *body = sew::body(gco_data, body_id);
    if (!body || !body->nfaces || !body->faceid) return 0;
    int base = 0;
    for (int s = 0; s < body->nshells; ++s) {
        for (int pos = 0; pos < body->nfaces[s];) {
            const int f = body->faceid[base + pos];
            Gco_face *fc = face(gco_data, f);
            bool changed = false;
            const int ns = slot_count(fc);
            for (int slot = 0; slot < ns && !changed; ++slot) {
                const int e = fc->edgeptr[slot];
                const Gco_edge *ed = e > 0 ? edge(gco_data, e) : nullptr;
                if (!ed || !examined_from(ed, fc, f, slot) || !edge_is_short(gco_data, e, tolerance)) continue;
                changed = remove_one_short_edge(gco_data, body_id, e, tolerance);
            }
            body = sew::body(gco_data, body_id);
            if (!body || !body->nfaces || !body->faceid) return 0;
            // After a removal the position is examined again from its first
            // slot: the removal renumbers the face's slots and may move a vertex
            // of an edge already passed, so no slot is passed over.
            if (!changed) ++pos;
        }
        base += body->nfaces[s];
    }
    return 0;
}

int remove_thin_face(Gco_data *gco_data, int body_id, int face_id, double tolerance)
{
    Gco_face *f = face(gco_data, face_id);
    Gco_brep *body = sew::body(gco_data, body_id);
    if (!f || !body || f->ndom != 1 || !f->nedges || f->nedges[0] != 2 || !f->edgeptr) return 0;
    const int eb = f->edgeptr[0], ec = f->edgeptr[1];
    Gco_edge *b = eb > 0 ? edge(gco_data, eb) : nullptr;
    Gco_edge *c = ec > 0 ? edge(gco_data, ec) : nullptr;
    if (!b || !c || eb == ec) return 0;
    if (!curve_lies_on(gco_data, b->curvid, c->curvid, tolerance) ||
        !curve_lies_on(gco_data, c->curvid, b->curvid, tolerance))
        return 0;

    const int u = b->faceid[0] == face_id ? (b->nface > 1 ? b->faceid[1] : -1) : b->faceid[0];
    const int first_shell = body->nshells > 0 ? body->nfaces[0] : 0;
    if (u < 0 && first_shell < 2) {
        for (int e : {eb, ec}) {
            Gco_edge *ed = edge(gco_data, e);
            for (int k = 0; k < 2; ++k) {
                const int v = ed->vertid[k];
                remove_vertex_edge(gco_data, v, e);
                if (Gco_vertex *vx = vertex(gco_data, v); vx && vx->ncurves == 0) clear_entity(gco_data, v);
            }
            const int curve = ed->curvid;
            clear_entity(gco_data, e);
            clear_entity(gco_data, curve);
        }
        const int surface = f->surfid;
        clear_entity(gco_data, face_id);
        clear_entity(gco_data, surface);
        body->nfaces[0] = 0;
        return 0;
    }
    if (u < 0) {
        // c drops this face and keeps only its other one.
        const int other = c->faceid[0] == face_id ? (c->nface > 1 ? c->faceid[1] : -1) : c->faceid[0];
        c->faceid[0] = other;
        c->faceid[1] = -1;
        // With no face left the count says so: -1 must not be read as a face.
        c->nface = other >= 0 ? 1 : 0;
        if (other < 0)
            for (int k = 0; k < 2; ++k) remove_vertex_edge(gco_data, c->vertid[k], ec);
    } else {
        Gco_face *uf = face(gco_data, u);
        int dom = 0, pos = 0, idx = 0, cd = 0, cp = 0, ci = 0;
        if (!uf || uf->ndom <= 0 || find_face_edge(uf, eb, &dom, &pos, &idx) != 0) return 0;
        if (find_face_edge(uf, ec, &cd, &cp, &ci) == 0) return 0;
        uf->edgeptr[idx] = ec;
        uf->direction[idx] = -(f->direction[0] * uf->direction[idx] * f->direction[1]);
        for (int k = 0; k < 2; ++k)
            if (c->faceid[k] == face_id) c->faceid[k] = u;
    }
    for (int k = 0; k < 2; ++k) remove_vertex_edge(gco_data, b->vertid[k], eb);
    remove_face_from_body_list(body, face_id);
    const int curve = b->curvid, surface = f->surfid;
    clear_entity(gco_data, curve);
    clear_entity(gco_data, eb);
    clear_entity(gco_data, surface);
    clear_entity(gco_data, face_id);
    return 0;
}
