// The new faces of a face cut along an iso line of its surface: the uv
// curves (each on one side of the line after the edge splits) are chained
// per side into closed loops, the gaps along the line closed by new edges
// on the line (shared by the faces on either side), each new face given its
// own piece of the surface, and the loops that touch no line put into the
// face around them. The new faces are built apart from the model and take
// the parent's place in one step at the end, so a failure on the way leaves
// the parent face, its edges and its surface as they were.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "brep/face_split.h"

#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/library.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace face_edge;
using edge_uv::record_type;

namespace {

inline int line_coord(int direction) { return direction == 2 ? 1 : 0; }

// A change of an edge's face list that waits until the new faces are in place.
struct Face_ref_edit {
    int edge;
    int from;       // the face id the edge names now
    int to;         // the face id it gets
    bool literal;   // the internal-domain rule: faceid[0] when it names from, else faceid[1]
};

void apply_face_ref_edit(Gco_data *gco_data, const Face_ref_edit &x)
{
    Gco_edge *e = edge_record(gco_data, x.edge);
    if (!e) return;
    if (x.literal) {
        if (e->faceid[0] == x.from) e->faceid[0] = x.to;
        else e->faceid[1] = x.to;
        return;
    }
    for (int k = 0; k < 2; ++k)
        if (e->faceid[k] == x.from) {
            e->faceid[k] = x.to;
            return;
        }
}

// Frees a face structure whose uv curves from index keep belongs elsewhere.
void free_face_keeping_curves(Gco_face **face, int keep_from, int keep_to)
{
    for (int i = keep_from; i < keep_to; ++i) (*face)->edgecurve[i] = nullptr;
    free_face(face);
}

}  // namespace

// ---- side of a uv curve ---------------------------------------------------------------------------

int classify_curve_to_iso_line(const Gco_pcurve *uv_curve, int direction, double c, double tol, int *side,
                               int *on_line)
{
    if (!uv_curve || !uv_curve->points || uv_curve->npoints < 1 || !side || !on_line) return -1;
    const int a = line_coord(direction);
    auto class_of = [&](double x) { return x < c - tol ? 0 : x >= c + tol ? 2 : 1; };
    double p[2];
    uv_control_point(uv_curve, 0, p);
    int cls = class_of(p[a]);
    for (int i = 1; i < uv_curve->npoints; ++i) {
        uv_control_point(uv_curve, i, p);
        const int k = class_of(p[a]);
        if ((k == 0 && cls == 2) || (k == 2 && cls == 0)) return -1;
        if (k != 1) cls = k;
    }
    if (cls == 1) {
        // On the line: the side follows the run along it, as the new faces'
        // counter-clockwise loops run it.
        double first[2], last[2];
        uv_control_point(uv_curve, 0, first);
        uv_control_point(uv_curve, -1, last);
        *on_line = 1;
        if (direction == 2) *side = last[0] > first[0] ? 2 : 1;
        else *side = last[1] > first[1] ? 1 : 2;
        return 0;
    }
    *on_line = 0;
    *side = cls == 0 ? 1 : 2;
    return 0;
}

// ---- loops of the split faces ------------------------------------------------------------------------

int find_next_iso_boundary_curve(int ncurves, const int *sides, const int *end_codes, const double *line_params,
                                 int direction, double x, int side)
{
    if (!sides || !end_codes || !line_params) return -1;
    const double sign = (side == 1 && direction == 1) || (side == 2 && direction == 2) ? 1.0 : -1.0;
    int best = -1;
    double best_d = 1e6;
    for (int i = 0; i < ncurves; ++i) {
        if (sides[i] != side || end_codes[2 * i] != 1) continue;
        const double d = (line_params[2 * i] - x) * sign;
        if (d > 0.0 && d < best_d) best = i, best_d = d;
    }
    return best;
}

int trace_split_domain(int ncurves, const int *sides, const int *end_codes, const double *line_params,
                       int direction, int start, int *used, int *loop, int *nloop, int *ngaps)
{
    if (!sides || !end_codes || !line_params || !used || !loop || !nloop || !ngaps || start < 0 || start >= ncurves)
        return -1;
    int n = 0, gaps = 0, c = start;
    loop[n++] = start;
    ++used[start];
    for (int step = 0; step < ncurves; ++step) {
        const int e = end_codes[2 * c + 1];
        int next;
        if (e == 1) {
            next = find_next_iso_boundary_curve(ncurves, sides, end_codes, line_params, direction,
                                                line_params[2 * c + 1], sides[start]);
            if (next < 0) {
                print_progress_error("Error in split face assembly - unlinked gap in boundary\n");
                return -1;
            }
            ++gaps;
        } else {
            next = -e;
        }
        if (next == start) {
            *nloop = n;
            *ngaps = gaps;
            return 0;
        }
        if (next < 0 || next >= ncurves || n >= ncurves) break;
        loop[n++] = next;
        ++used[next];
        c = next;
    }
    print_progress_error("Error in split face assembly - face not closed\n");
    return -1;
}

// ---- internal domains ------------------------------------------------------------------------------------

namespace {

// The faces the internal-domain search works on: structures in memory
// (faces[k], the face of id ids[k]); edits of edges' face lists go to
// *edits when given, else straight into the model.
struct Domain_faces {
    Gco_face **faces;
    const int *ids;
    const int *sides;
    int count;
    std::vector<Face_ref_edit> *edits;
};

// Winding angle of the face's first domain about P.
double winding_sum(const Gco_face *face, const double *P)
{
    if (!face->nedges || face->ndom < 1) return 0.0;
    double sum = 0.0, prev = 0.0;
    bool started = false;
    for (int s = 0; s < face->nedges[0]; ++s) {
        const Gco_pcurve *c = face->edgecurve[s];
        if (!c || !c->points) continue;
        for (int i = started ? 1 : 0; i < c->npoints; ++i) {
            double q[2];
            uv_control_point(c, i, q);
            const double ang = std::atan2(q[1] - P[1], q[0] - P[0]);
            if (!started) {
                prev = ang, started = true;
                continue;
            }
            double step = ang - prev;
            if (std::fabs(step - PI) < 3e-6) print_progress_debug("Found angle close to pi\n");
            if (step > PI + 3e-6) step -= 2.0 * PI;
            else if (step < -PI - 3e-6) step += 2.0 * PI;
            sum += step;
            prev = ang;
        }
    }
    return sum;
}

int add_internal_domain(Domain_faces &df, Gco_data *gco_data, Gco_face *parent, const int *curve_sides, int *used,
                        int ncurves, int start, const int *end_codes)
{
    if (!parent || !curve_sides || !used || !end_codes || start < 0 || start >= ncurves ||
        ncurves > total_slots(parent)) {
        print_progress_error("Error in close of internal domain for split face\n");
        return -1;
    }
    std::vector<int> loop{start};
    used[start] = std::max(used[start], 1);
    bool closed = false;
    for (int step = 0, c = start; step < ncurves; ++step) {
        const int next = -end_codes[2 * c + 1];
        if (next < 0) {
            print_progress_error("Error tracing internal domain - split edge found\n");
            return -1;
        }
        if (next == start) {
            closed = true;
            break;
        }
        if (next >= ncurves) break;
        loop.push_back(next);
        used[next] = std::max(used[next], 1);
        c = next;
    }
    if (!closed) {
        print_progress_error("Error in close of internal domain for split face\n");
        return -1;
    }
    const Gco_pcurve *sc = parent->edgecurve[start];
    if (!sc || !sc->points) {
        print_progress_error("Error in close of internal domain for split face\n");
        return -1;
    }
    double P[2];
    uv_control_point(sc, 0, P);
    print_progress_debug("In assemble_internal_domain\n");

    bool placed = false;
    for (int k = 0; k < df.count; ++k) {
        if (df.sides[k] != curve_sides[start] || !df.faces[k]) continue;
        Gco_face *face = df.faces[k];
        const double sum = winding_sum(face, P);
        print_progress_debug("Face %d Sum is %f \n", k, sum);
        if (std::fabs(sum) < 0.01) {
            if (gco_progress_globals.debug) print_gco_face(face);
            print_progress_debug("u0 is %f  v0 is %f \n", P[0], P[1]);
        }
        if (!(sum > PI)) continue;

        const int old_total = total_slots(face), nl = static_cast<int>(loop.size());
        Gco_face *grown = create_face(GCO_CREATE_FACE, face->solid, face->surfid, face->ndom + 1, old_total + nl,
                                      face->dirn);
        if (!grown) {
            print_progress_error("Error - Out of Memory in Assemble Internal Domain\n");
            return -1;
        }
        for (int d = 0; d < face->ndom; ++d) grown->nedges[d] = face->nedges[d];
        grown->nedges[face->ndom] = nl;
        for (int s = 0; s < old_total; ++s) {
            grown->edgeptr[s] = face->edgeptr[s];
            grown->direction[s] = face->direction[s];
            grown->edgecurve[s] = face->edgecurve[s];
        }
        for (int j = 0; j < nl; ++j) {
            const int s = loop[static_cast<size_t>(j)];
            grown->edgeptr[old_total + j] = parent->edgeptr[s];
            grown->direction[old_total + j] = parent->direction[s];
            if (parent->edgecurve[s] && !(grown->edgecurve[old_total + j] = copy_pcurve(&parent->edgecurve[s]))) {
                print_progress_error("Error - Out of Memory in Assemble Internal Domain\n");
                free_face_keeping_curves(&grown, 0, old_total);
                return -1;
            }
        }
        if (k > 0)
            for (int j = 0; j < nl; ++j) {
                const int edge = parent->edgeptr[loop[static_cast<size_t>(j)]];
                if (edge <= 0) continue;
                const Face_ref_edit x{edge, df.ids[0], df.ids[k], true};
                if (df.edits) df.edits->push_back(x);
                else apply_face_ref_edit(gco_data, x);
            }
        // The old structure goes; its uv curves live on in the new one.
        free_face_keeping_curves(&face, 0, old_total);
        df.faces[k] = grown;
        placed = true;
    }
    if (!placed) print_progress_error("Error in locating split face external domain for internal domain\n");
    return 0;
}

}  // namespace

int assemble_internal_domain(GCO_block_struct *block, const int *face_ids, const int *face_sides, int nfaces,
                             Gco_face *parent, const int *curve_sides, int *used, int ncurves, int start,
                             const int *end_codes)
{
    if (!block || !face_ids || !face_sides || nfaces < 0) return -1;
    std::vector<Gco_face *> faces(static_cast<size_t>(nfaces));
    for (int k = 0; k < nfaces; ++k) {
        faces[static_cast<size_t>(k)] = face_record(block->gco_data, face_ids[k]);
        if (!faces[static_cast<size_t>(k)]) return -1;
    }
    Domain_faces df{faces.data(), face_ids, face_sides, nfaces, nullptr};
    const int r = add_internal_domain(df, block->gco_data, parent, curve_sides, used, ncurves, start, end_codes);
    for (int k = 0; k < nfaces; ++k) block->gco_data[face_ids[k]].entity = faces[static_cast<size_t>(k)];
    return r;
}

// ---- surface pieces ----------------------------------------------------------------------------------------

Gco_psurface *copy_partial_psurface(Gco_psurface *psurface, double u0, double u1, double v0, double v1)
{
    if (check_gco_structure(GCO_PSURFACE, &psurface) != 0) {
        print_gco_error(1, "copy_partial_psurface");
        return nullptr;
    }
    Gco_psurface *s = psurface;
    if (s->type != 'n' || !s->uknots || !s->vknots || !s->rows) return copy_psurface(&psurface);
    const int pu = s->degree_u, pv = s->degree_v, nc = s->ncols, nr = s->nrows;
    // Knots wholly outside the box at each end of one direction.
    auto count_drops = [](const double *k, int n, int p, double lo, double hi, int *low, int *high) {
        *low = *high = 0;
        for (int i = p + 1; i < n - 2 && k[i] < lo; ++i) ++*low;
        for (int i = n - 3; i > p + 2 && k[i] > hi; --i) ++*high;
    };
    int ul, uh, vl, vh;
    count_drops(s->uknots, nc, pu, u0, u1, &ul, &uh);
    count_drops(s->vknots, nr, pv, v0, v1, &vl, &vh);
    const int cols = nc - ul - uh, rows = nr - vl - vh;
    // Drops from both ends of a narrow box can leave fewer poles than the
    // degree needs, which would be no surface: the whole one is copied then.
    if ((ul + uh + vl + vh) == 0 || cols < pu + 1 || rows < pv + 1) return copy_psurface(&psurface);

    std::vector<double> net(static_cast<size_t>(cols) * rows * 4);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            std::copy(s->rows[vl + r] + 4 * (ul + c), s->rows[vl + r] + 4 * (ul + c) + 4,
                      &net[4 * (static_cast<size_t>(r) * cols + c)]);
    Gco_psurface *reduced =
        create_psurface(GCO_CREATE_PSURFACE_N, pu, pv, cols, rows, net.data(), s->extra_value, s->uknots + ul,
                        s->vknots + vl, s->origin, s->uniform_u, s->uniform_v, s->rational, s->uclosed, s->vclosed,
                        s->iges_type, s->planar);
    if (!reduced) return copy_psurface(&psurface);
    // A reduced surface that can be trimmed to the box is not kept: the
    // caller cuts a whole copy itself.
    if ((ul + uh > 0 && trim_psurface_u(reduced, u0, u1) == 0) ||
        (vl + vh > 0 && trim_psurface_v(reduced, v0, v1) == 0)) {
        free_psurface(&reduced);
        return copy_psurface(&psurface);
    }
    if (check_gco_structure(GCO_PSURFACE, &reduced) != 0) print_gco_error(1, "copy_partial_psurface");
    return reduced;
}

namespace {

// Room in the block for k more records at *next; the array may move.
bool reserve_records(GCO_block_struct *block, int next, int k)
{
    const long long need = static_cast<long long>(next) + k;
    if (need > INT32_MAX) return false;
    if (need > block->nalloc && grow_gco_data(block, static_cast<int>(need - block->nalloc)) != 0) return false;
    for (long long id = next; id < need; ++id)
        if (block->gco_data[id].header || block->gco_data[id].entity) return false;
    return true;
}

Gco_entity_header *split_header(int type, const Gco_data &parent_face)
{
    const int layer = parent_face.header ? parent_face.header->layer_number : 0;
    return create_entity_header(600, type, layer, 'm', 'y', 'y', 'g');
}

}  // namespace

int create_split_surface(GCO_block_struct *block, int face_id, int side, int direction, double c, int *next_id,
                         int *new_surface, double *offsets)
{
    if (!block || !next_id || !new_surface || !offsets) return -1;
    Gco_face *f = face_record(block->gco_data, face_id);
    if (!f) return -1;
    const int sid = f->surfid, type = record_type(block->gco_data, sid);
    if (type != GCO_PSURFACE && type != GCO_TCYLINDER && type != GCO_SREVOLUTION) return -1;
    double d[4];
    get_surface_uv_range(block->gco_data, sid, d);
    double box[4] = {d[0], d[1], d[2], d[3]};   // u0, v0, u1, v1
    const int a = line_coord(direction);
    if (side == 1) box[a + 2] = c;
    else box[a] = c;
    offsets[0] = direction == 1 ? box[0] : d[0];
    offsets[1] = direction == 1 ? d[1] : box[1];

    const int id = *next_id;
    if (!reserve_records(block, id, 1)) return -1;
    Gco_data *gco_data = block->gco_data;
    void *copy = nullptr;
    void *src = gco_data[sid].entity;
    if (type == GCO_PSURFACE)
        copy = copy_partial_psurface(static_cast<Gco_psurface *>(src), box[0], box[2], box[1], box[3]);
    else if (type == GCO_TCYLINDER)
        copy = copy_tcylinder(reinterpret_cast<Gco_tcylinder **>(&gco_data[sid].entity));
    else
        copy = copy_srevolution(reinterpret_cast<Gco_srevolution **>(&gco_data[sid].entity));
    Gco_entity_header *h = copy ? split_header(type, gco_data[face_id]) : nullptr;
    if (!h) {
        if (type == GCO_PSURFACE && copy) free_psurface(reinterpret_cast<Gco_psurface **>(&copy));
        else if (type == GCO_TCYLINDER && copy) free_tcylinder(reinterpret_cast<Gco_tcylinder **>(&copy));
        else if (copy) free_srevolution(reinterpret_cast<Gco_srevolution **>(&copy));
        return -1;
    }
    Gco_data &r = gco_data[id];
    r.header = h;
    r.entity = copy;
    r.he_id = gco_data[sid].he_id;
    *next_id = id + 1;
    block->num_ents = std::max(block->num_ents, id + 1);

    int trimmed;
    if (type == GCO_PSURFACE) {
        auto *ps = static_cast<Gco_psurface *>(copy);
        trimmed = direction == 1 ? trim_psurface_u_rebased(ps, box[0], box[2]) : trim_psurface_v_rebased(ps, box[1], box[3]);
        if (direction == 1) ps->uclosed = 0;
        else ps->vclosed = 0;
    } else {
        trimmed = direction == 1 ? trim_surface_u(gco_data, id, box[0], box[2]) : trim_surface_v(gco_data, id, box[1], box[3]);
    }
    if (trimmed != 0) {
        print_progress_error("Error in trimming of split surface\n");
        return -1;
    }
    // The piece keeps the parent's attributes, less a partial-degeneracy
    // mark that only the whole surface carried.
    if (check_gco_structure(GCO_KIND_ATTRIBUTES, &gco_data[sid].attributes) == 0)
        r.attributes = copy_attributes(&gco_data[sid].attributes);
    int pos = -1;
    if (r.attributes && find_attribute(gco_data, id, ATTR_PDEGEN, &pos) == 0 && pos >= 0) {
        int n = 1, value = 0;
        if (get_int_attribute_values(gco_data, id, pos, &n, &value) == 0 && n >= 1 && value == 6)
            delete_attribute(gco_data, id, pos);
    }
    *new_surface = id;
    return 0;
}

// ---- faces of an iso-line split ------------------------------------------------------------------------------

namespace {

// One new edge on the line: its vertices, the sense of its line parameter
// (+1 rising, -1 falling, 0 once the face on the other side has taken it)
// and its id.
struct Iso_edge {
    int start, end, sense, edge;
};

// Everything one split builds before it replaces the parent face.
struct Iso_split {
    GCO_block_struct *block;
    int face_id;
    Gco_face *parent;
    int direction;
    double c;
    int ncurves;
    const int *sides;
    const int *end_codes;
    const double *line_params;
    int first_new;          // the id counter at the start: the records made from here on
    int next;
    std::vector<Gco_face *> faces;   // new faces, not yet in the model
    std::vector<int> ids;            // their ids; ids[0] is the parent's
    std::vector<int> face_sides;
    std::vector<double> offsets;     // u0, v0 per face
    std::vector<Gco_entity_header *> headers;   // of faces 1 ..
    std::vector<Face_ref_edit> edits;
    std::vector<Iso_edge> iso_edges;

    Gco_data *data() const { return block->gco_data; }
};

// The vertex at the start (end 0) or end (end 1) of the parent's slot; a
// slot without an edge takes it from its neighbours in the parent's loop.
int slot_vertex(const Iso_split &x, int slot, int end)
{
    const Gco_face *p = x.parent;
    int position = 0;
    const int loop = slot_loop(p, slot, &position);
    if (loop < 0) return -1;
    const int first = loop_first_slot(p, loop), n = p->nedges[loop];
    for (int step = 0; step < n; ++step) {
        const int s = first + (end == 0 ? ((position - step) % n + n) % n : (position + step) % n);
        const int e = p->edgeptr[s];
        if (e < 0) return -e;   // a vertex loop is its vertex
        if (e > 0) {
            const Gco_edge *edge = edge_record(x.data(), e);
            if (!edge) return -1;
            const bool forward = p->direction[s] >= 1;
            // Walking back from a start the earlier slot's end is wanted,
            // walking on from an end the later slot's start.
            const int at_end = step == 0 ? end : 1 - end;
            return edge->vertid[(at_end == 1) == forward ? 1 : 0];
        }
    }
    return -1;
}

// The 3D curve of the line between t0 and t1 and the edge on it from a to b
// for the new face k: two records at x.next (curve, edge).
int create_surface_edge(Iso_split &x, int k, double t0, double t1, int a, int b, int *edge_id)
{
    if (!reserve_records(x.block, x.next, 2)) return -1;
    Gco_data *d = x.data();
    int type = 0;
    void *curve = nullptr;
    if (get_surface_iso_curve(d, x.parent->surfid, x.direction, x.c, 0, &type, &curve) != 0 || !curve) {
        print_progress_error("Error in generation of surface edge curve\n");
        return -1;
    }
    const int cid = x.next;
    d[cid].header = create_entity_header(600, type, d[x.face_id].header ? d[x.face_id].header->layer_number : 0,
                                         'm', 'y', 'y', 'g');
    d[cid].entity = curve;
    d[cid].he_id = 0;
    x.next = cid + 1;
    x.block->num_ents = std::max(x.block->num_ents, x.next);
    if (!d[cid].header) {
        free_curve_data(&d[cid].entity, type);
        return -1;
    }
    if (trim_curve_to_range(d, cid, std::min(t0, t1), std::max(t0, t1)) != 0) {
        print_progress_error("Error in trim of surface edge curve\n");
        return -1;
    }
    if (t0 > t1) reverse_curve(&d[cid]);
    const int faces[2] = {x.ids[static_cast<size_t>(k)], -1};
    const int verts[2] = {a, b};
    const int eid = x.next;
    Gco_edge *e = create_edge(GCO_CREATE_EDGE, cid, 1, faces, verts);
    Gco_entity_header *h = e ? split_header(GCO_EDGE, d[x.face_id]) : nullptr;
    if (!h) {
        free_edge(&e);
        return -1;
    }
    e->faceid[1] = -1;
    d[eid].header = h;
    d[eid].entity = e;
    d[eid].he_id = 1;
    x.next = eid + 1;
    x.block->num_ents = std::max(x.block->num_ents, x.next);
    *edge_id = eid;
    return 0;
}

// Closes the gap along the line in slot s of new face k: the edge the face
// on the other side made for it, reversed, or a new one.
int add_iso_edge(Iso_split &x, int k, Gco_face *face, int s, double t0, double t1, int a, int b)
{
    const int o = line_coord(x.direction);
    double p0[2], p1[2];
    p0[o] = p1[o] = x.c;
    p0[1 - o] = t0;
    p1[1 - o] = t1;
    if (!create_uv_line_pcurve(p0[0], p0[1], p1[0], p1[1], &face->edgecurve[s])) {
        print_progress_error("Error - Out of Memory in Assemble Split Domain\n");
        return -1;
    }
    const int wanted = t1 > t0 ? -1 : 1;
    for (Iso_edge &ie : x.iso_edges)
        if (ie.start == b && ie.end == a && ie.sense == wanted) {
            Gco_edge *e = edge_record(x.data(), ie.edge);
            face->edgeptr[s] = ie.edge;
            face->direction[s] = -1;
            e->nface = 2;
            e->faceid[1] = x.ids[static_cast<size_t>(k)];
            ie.sense = 0;
            return 0;
        }
    int eid = -1;
    if (create_surface_edge(x, k, t0, t1, a, b, &eid) != 0) return -1;
    face->edgeptr[s] = eid;
    face->direction[s] = 1;
    x.iso_edges.push_back(Iso_edge{a, b, t1 > t0 ? 1 : -1, eid});
    return 0;
}

// One new face from the loop that starts at curve s.
int assemble_split_domain(Iso_split &x, int s, std::vector<int> &used)
{
    std::vector<int> loop(static_cast<size_t>(x.ncurves));
    int nloop = 0, gaps = 0;
    if (trace_split_domain(x.ncurves, x.sides, x.end_codes, x.line_params, x.direction, s, used.data(), loop.data(),
                           &nloop, &gaps) != 0)
        return -1;
    const int k = static_cast<int>(x.faces.size());
    Gco_data *d = x.data();
    int id = x.face_id;
    Gco_entity_header *header = nullptr;
    if (k > 0) {
        if (!reserve_records(x.block, x.next, 1)) return -1;
        id = x.next++;
        header = split_header(GCO_FACE, x.data()[x.face_id]);
        if (!header) return -1;
    }
    x.ids.push_back(id);
    x.headers.push_back(header);
    x.faces.push_back(nullptr);
    const int side = x.sides[s];
    x.face_sides.push_back(side);
    int surface = -1;
    double off[2] = {0.0, 0.0};
    if (create_split_surface(x.block, x.face_id, side, x.direction, x.c, &x.next, &surface, off) != 0) return -1;
    x.offsets.insert(x.offsets.end(), {off[0], off[1]});
    d = x.data();

    Gco_face *face = create_face(GCO_CREATE_FACE, 0, surface, 1, nloop + gaps, x.parent->dirn);
    if (!face) {
        print_progress_error("Error - Out of Memory in Assemble Split Domain\n");
        return -1;
    }
    x.faces.back() = face;
    // Counted in full from the start, so that a failure part way frees every
    // uv curve copied in so far.
    face->nedges[0] = nloop + gaps;
    // The faces stay in the parent's solid: the driver finds the shell that
    // takes the further faces through the first face's solid.
    face->solid = x.parent->solid;
    int slot = 0;
    for (int j = 0; j < nloop; ++j) {
        const int i = loop[static_cast<size_t>(j)];
        if (x.parent->edgecurve[i] && !(face->edgecurve[slot] = copy_pcurve(&x.parent->edgecurve[i]))) {
            print_progress_error("Error - Out of Memory in Assemble Split Domain\n");
            return -1;
        }
        face->edgeptr[slot] = x.parent->edgeptr[i];
        face->direction[slot] = x.parent->direction[i];
        if (x.parent->edgeptr[i] > 0) x.edits.push_back(Face_ref_edit{x.parent->edgeptr[i], x.face_id, id, false});
        ++slot;
        if (x.end_codes[2 * i + 1] == 1) {
            const int nx = loop[static_cast<size_t>((j + 1) % nloop)];
            const int a = slot_vertex(x, i, 1), b = slot_vertex(x, nx, 0);
            if (a < 0 || b < 0) {
                print_progress_error("Error in split face assembly - unlinked gap in boundary\n");
                return -1;
            }
            if (add_iso_edge(x, k, face, slot, x.line_params[2 * i + 1], x.line_params[2 * nx], a, b) != 0) return -1;
            ++slot;
        }
    }
    face->nedges[0] = slot;
    (void)d;
    return 0;
}

// Frees what a failed split built: the new faces and every record made.
void discard_iso_split(Iso_split &x, int num_ents)
{
    for (Gco_face *&f : x.faces) free_face(&f);
    for (Gco_entity_header *&h : x.headers) gco_small_free(h), h = nullptr;
    Gco_data *d = x.data();
    for (int id = x.first_new; id < x.next; ++id) {
        delete_gco_entity(d, id);
        d[id].he_id = d[id].tg_id = GCO_ID_VACANT;
    }
    x.block->num_ents = num_ents;
}

// The new faces take the parent's place. Nothing here can fail.
void commit_iso_split(Iso_split &x)
{
    Gco_data *d = x.data();
    const Gco_data &pf = d[x.face_id];
    const int sid = x.parent->surfid;
    const int he = pf.he_id >= 0 ? pf.he_id : d[sid].he_id;
    for (size_t k = 1; k < x.faces.size(); ++k) {
        Gco_data &r = d[x.ids[k]];
        r.header = x.headers[k];
        x.headers[k] = nullptr;
        r.he_id = he;
        if (check_gco_structure(GCO_KIND_ATTRIBUTES, &d[x.face_id].attributes) == 0)
            r.attributes = copy_attributes(&d[x.face_id].attributes);
        r.entity = x.faces[k];
        x.faces[k] = nullptr;
    }
    for (const Face_ref_edit &e : x.edits) apply_face_ref_edit(d, e);
    // An iso edge that starts and ends at one vertex is listed there once.
    for (const Iso_edge &ie : x.iso_edges) {
        add_vertex_edge_id(d, ie.start, ie.edge);
        if (ie.end != ie.start) add_vertex_edge_id(d, ie.end, ie.edge);
    }
    free_entity_data(d, sid);
    d[sid].entity = nullptr;
    d[sid].he_id = GCO_ID_VACANT;
    if (d[sid].header) d[sid].header->entity_type = 0;
    Gco_face *old = static_cast<Gco_face *>(d[x.face_id].entity);
    free_face(&old);
    d[x.face_id].entity = x.faces[0];
    x.faces[0] = nullptr;
}

}  // namespace

int create_iso_split_faces(GCO_block_struct *block, int face_id, int *next_id, int ncurves, const int *sides,
                           const int *end_codes, const double *line_params, int direction, double c, int *nfaces,
                           int **face_ids)
{
    if (nfaces) *nfaces = 0;
    if (face_ids) *face_ids = nullptr;
    if (!block || !next_id || !sides || !end_codes || !line_params || !nfaces || !face_ids || ncurves < 1 ||
        *next_id < 0)
        return -1;
    Gco_face *parent = face_record(block->gco_data, face_id);
    if (!parent || !parent->nedges || ncurves > total_slots(parent) || (direction != 1 && direction != 2)) return -1;
    for (int i = 0; i < ncurves; ++i)
        if ((sides[i] != 1 && sides[i] != 2) || end_codes[2 * i] > 1 || end_codes[2 * i + 1] > 1 ||
            -end_codes[2 * i] >= ncurves || -end_codes[2 * i + 1] >= ncurves) {
            print_progress_error("Error in split face assembly - face not closed\n");
            return -1;
        }

    Iso_split x{block, face_id, parent, direction, c, ncurves, sides, end_codes, line_params, *next_id, *next_id,
                {}, {}, {}, {}, {}, {}, {}};
    const int num_ents = block->num_ents;
    std::vector<int> used(static_cast<size_t>(ncurves), 0);
    auto touches = [&](int i) { return end_codes[2 * i] == 1 || end_codes[2 * i + 1] == 1; };
    int s = -1;
    for (int i = 0; i < ncurves && s < 0; ++i)
        if (touches(i) && sides[i] == 1) s = i;
    for (int i = 0; i < ncurves && s < 0; ++i)
        if (touches(i)) s = i;
    if (s < 0) return 0;   // no loop meets the line: nothing to split
    while (s >= 0 && static_cast<int>(x.faces.size()) < 2 * ncurves) {
        if (assemble_split_domain(x, s, used) != 0) {
            discard_iso_split(x, num_ents);
            return -1;
        }
        s = -1;
        for (int i = 0; i < ncurves && s < 0; ++i)
            if (touches(i) && used[static_cast<size_t>(i)] == 0) s = i;
    }
    const int n = static_cast<int>(x.faces.size());
    for (int i = 0; i < ncurves; ++i) {
        if (used[static_cast<size_t>(i)] != 0) continue;
        Domain_faces df{x.faces.data(), x.ids.data(), x.face_sides.data(), n, &x.edits};
        if (add_internal_domain(df, x.data(), parent, sides, used.data(), ncurves, i, end_codes) != 0) {
            discard_iso_split(x, num_ents);
            return -1;
        }
    }
    // Psurface pieces start at 0 in the split direction: so do their faces.
    if (record_type(x.data(), parent->surfid) == GCO_PSURFACE) {
        const int a = line_coord(direction);
        for (int k = 0; k < n; ++k) {
            Gco_face *f = x.faces[static_cast<size_t>(k)];
            const double off = x.offsets[2 * static_cast<size_t>(k) + a];
            for (int sl = 0, t = total_slots(f); sl < t; ++sl) {
                Gco_pcurve *cv = f->edgecurve[sl];
                if (!cv || !cv->points) continue;
                for (int i = 0; i < cv->npoints; ++i) cv->points[4 * i + a] -= off;
                free_pcurve_segment_data(&cv->segment_data);
            }
        }
    }
    int *ids = nullptr;
    if (n > 1 && !(ids = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n - 1))))) {
        print_progress_error("Error - Out of Memory in Assemble Split Domain\n");
        discard_iso_split(x, num_ents);
        return -1;
    }
    for (int k = 1; k < n; ++k) ids[k - 1] = x.ids[static_cast<size_t>(k)];
    commit_iso_split(x);
    *next_id = x.next;
    block->num_ents = std::max(block->num_ents, x.next);
    *nfaces = n - 1;
    *face_ids = ids;
    return 0;
}
