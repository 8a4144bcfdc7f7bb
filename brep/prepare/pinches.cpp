// Repair of faces whose boundary touches or crosses itself. The analysis
// leaves the place on the face (FACE_SELF_INTERSECT where loops cross,
// FACE_MIN_WIDTH where two edges come closer than the tolerance); the place
// is refined to the true crossing, the loop is cut there, and the parts
// become two faces, stay one face touching itself, or two loops become one.
// Every repair is followed by a fresh measurement, for a bounded number of
// attempts, and faces made by the repairs are treated the same way.
#include "brep/prepare/prepare.h"

#include "brep/analysis.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "brep/output_prep.h"
#include "brep/seam_split.h"
#include "brep/segment_tree.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using face_edge::edge_record;
using face_edge::face_record;
using face_edge::loop_first_slot;
using face_edge::release_uv_curve;
using face_edge::slot_loop;
using face_edge::total_slots;
using face_edge::vertex_record;

double distance3(const double *a, const double *b)
{
    double d = 0.0;
    vec3_distance(a, b, &d);
    return d;
}

int record_type(Gco_data *gco_data, int id)
{
    if (id < 0) return 0;
    const Gco_data &r = gco_data[id];
    return r.header && r.entity && r.he_id >= 0 ? r.header->entity_type : 0;
}

bool has_attribute(Gco_data *gco_data, int entity, int code)
{
    int at = -1;
    return find_attribute(gco_data, entity, code, &at) == 0;
}

Gco_brep *solid_data(Gco_data *gco_data, int solid)
{
    const int type = record_type(gco_data, solid);
    return type == GCO_BSOLID || type == GCO_OPEN_SOLID ? static_cast<Gco_brep *>(gco_data[solid].entity) : nullptr;
}

// The shell and flat position of the face in its solid's face list.
bool find_in_solid(Gco_data *gco_data, int solid, int face, int *shell, int *position)
{
    const Gco_brep *b = solid_data(gco_data, solid);
    if (!b || !b->nfaces || !b->faceid) return false;
    for (int k = 0, at = 0; k < b->nshells; at += std::max(b->nfaces[k], 0), ++k)
        for (int i = at; i < at + std::max(b->nfaces[k], 0); ++i)
            if (b->faceid[i] == face) {
                *shell = k;
                *position = i;
                return true;
            }
    return false;
}

int loop_start_vertex(const Gco_edge *e, int direction) { return direction > 0 ? e->vertid[0] : e->vertid[1]; }
int loop_end_vertex(const Gco_edge *e, int direction) { return direction > 0 ? e->vertid[1] : e->vertid[0]; }

// Slot positions of a loop from position a up to b, going round.
std::vector<int> loop_run(int first, int n, int from, int to)
{
    std::vector<int> run;
    if (n <= 0) return run;
    for (int p = from;; p = (p + 1) % n) {
        run.push_back(first + p);
        if (p == to || static_cast<int>(run.size()) > n) break;
    }
    return run;
}

// Minus twice the uv area enclosed by the slots taken in order and closed
// from the last end to the first start: negative for a part bounding a
// region. false when a uv curve is missing or fails.
bool part_area(Gco_face *f, const std::vector<int> &slots, double *area)
{
    double sum = 0.0, last[2] = {0, 0}, first[2] = {0, 0};
    for (size_t i = 0; i < slots.size(); ++i) {
        Gco_pcurve *c = f->edgecurve[slots[i]];
        if (!c) return false;
        double a = 0.0, start[2], end[2];
        if (pcurve_signed_area(c, &a) != 0) return false;
        face_edge::uv_start(c, start);
        face_edge::uv_end(c, end);
        if (i == 0) first[0] = start[0], first[1] = start[1];
        else sum += (start[0] - last[0]) * (start[1] + last[1]);
        sum += a;
        last[0] = end[0], last[1] = end[1];
    }
    sum += (first[0] - last[0]) * (first[1] + last[1]);
    *area = sum;
    return true;
}

// One loop's worth of slot entries taken out of a face.
struct Slot_entry {
    int edge, direction;
    Gco_pcurve *curve;
};
using Loop_entries = std::vector<Slot_entry>;

Loop_entries take_entries(const Gco_face *f, const std::vector<int> &slots)
{
    Loop_entries l;
    for (int s : slots) l.push_back({f->edgeptr[s], f->direction[s], f->edgecurve[s]});
    return l;
}

Loop_entries take_loop(const Gco_face *f, int loop)
{
    return take_entries(f, loop_run(loop_first_slot(f, loop), f->nedges[loop], 0, f->nedges[loop] - 1));
}

// Writes the loops back into the face's own arrays, which are at least as
// long as the slots kept; entries handed to another face are not freed.
void rewrite_face_loops(Gco_face *f, const std::vector<Loop_entries> &loops)
{
    const int old_total = total_slots(f);
    int k = 0;
    for (size_t d = 0; d < loops.size(); ++d) {
        f->nedges[d] = static_cast<int>(loops[d].size());
        for (const Slot_entry &e : loops[d]) {
            f->edgeptr[k] = e.edge;
            f->direction[k] = e.direction;
            f->edgecurve[k++] = e.curve;
        }
    }
    for (int i = k; i < old_total; ++i) f->edgecurve[i] = nullptr;
    f->ndom = static_cast<int>(loops.size());
}

// Appends a record to the block (grown by 100 when fewer than 3 are free).
int append_record(GCO_block_struct *block)
{
    if (block->nalloc - block->num_ents < 3 && grow_gco_data(block, 100) != 0) return -1;
    return block->num_ents++;
}

// A new face on a copy of the face's surface holding the loops, inserted in
// the solid's face list directly after the face; the loops' edges name the
// new face. The id of the new face, or -1 with nothing changed but the
// block's allocation.
int add_split_face(GCO_block_struct *block, int solid, int face, const std::vector<Loop_entries> &loops)
{
    if (block->nalloc - block->num_ents < 3 && grow_gco_data(block, 100) != 0) return -1;
    Gco_data *d = block->gco_data;
    const Gco_face *f = face_record(d, face);
    Gco_brep *b = solid_data(d, solid);
    int shell = -1, position = -1;
    if (!f || !b || !find_in_solid(d, solid, face, &shell, &position)) return -1;
    int total = 0;
    for (const Loop_entries &l : loops) total += static_cast<int>(l.size());
    int all = 0;
    for (int k = 0; k < b->nshells; ++k) all += std::max(b->nfaces[k], 0);
    int *faces = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(all + 1)));
    Gco_face *nf = faces ? create_face(GCO_CREATE_FACE, solid, 0, static_cast<int>(loops.size()), total, f->dirn)
                         : nullptr;
    if (!nf) {
        std::free(faces);
        return -1;
    }
    const int surface = append_record(block);
    d = block->gco_data;
    if (copy_gco_data_entity(d, f->surfid, d, surface) != 0) {
        --block->num_ents;
        std::free(faces);
        free_face(&nf);
        return -1;
    }
    d[surface].he_id = d[f->surfid].he_id;
    const int id = append_record(block);
    d = block->gco_data;
    nf->surfid = surface;
    int k = 0;
    for (size_t l = 0; l < loops.size(); ++l) {
        nf->nedges[l] = static_cast<int>(loops[l].size());
        for (const Slot_entry &e : loops[l]) {
            nf->edgeptr[k] = e.edge;
            nf->direction[k] = e.direction;
            nf->edgecurve[k++] = e.curve;
            if (Gco_edge *edge = edge_record(d, e.edge)) {
                for (int m = 0; m < std::min(edge->nface, 2); ++m)
                    if (edge->faceid[m] == face) {
                        edge->faceid[m] = id;
                        break;
                    }
            }
        }
    }
    d[id].entity = nf;
    d[id].header = copy_entity_header(&d[face].header);
    d[id].he_id = d[face].he_id;
    std::copy(b->faceid, b->faceid + position + 1, faces);
    faces[position + 1] = id;
    std::copy(b->faceid + position + 1, b->faceid + all, faces + position + 2);
    std::free(b->faceid);
    b->faceid = faces;
    ++b->nfaces[shell];
    return id;
}

// The uv polygon of the slots (sampled along their curves); empty on failure.
std::vector<double> part_polygon(Gco_face *f, const std::vector<int> &slots)
{
    std::vector<Gco_pcurve *> curves;
    for (int s : slots) curves.push_back(f->edgecurve[s]);
    int n = 0;
    double *points = nullptr;
    std::vector<double> polygon;
    if (outer_loop_uv_polygon(static_cast<int>(curves.size()), curves.data(), &n, &points) == 0 && points)
        polygon.assign(points, points + 2 * static_cast<size_t>(n));
    std::free(points);
    return polygon;
}

bool inside(const std::vector<double> &polygon, const double *uv)
{
    return point_in_uv_polygon(static_cast<int>(polygon.size() / 2), polygon.data(), uv) == 0;
}

// Where a sample of the inner loop decides: 1 inside the first polygon
// only, 2 inside the second only, 0 undecided.
int inner_loop_side(Gco_face *f, int loop, const std::vector<double> &first, const std::vector<double> &second)
{
    const int start = loop_first_slot(f, loop);
    for (double fraction : {1.0 / 3.0, 2.0 / 3.0})
        for (int s = start; s < start + f->nedges[loop]; ++s) {
            Gco_pcurve *c = f->edgecurve[s];
            double uv[3];
            if (!c || eval_pcurve_points(c, 1, &fraction, 1, uv) != 0) continue;
            const bool a = inside(first, uv), b = inside(second, uv);
            if (a != b) return a ? 1 : 2;
        }
    return 0;
}

// The pinch vertices of two locations made one. 0, or -1.
int merge_pinch_vertices(Gco_data *gco_data, const Pinch_location *a, const Pinch_location *b, double tol)
{
    if (a->vertex == b->vertex) return 0;
    return merge_vertices(gco_data, a->vertex, b->vertex, tol) == 0 ? 0 : -1;
}

// The location of an entity of a pinch in the face: the edge itself, or
// the first slot whose edge lies on the curve.
int locate_entity(Gco_data *gco_data, const Gco_face *f, int entity)
{
    const int n = total_slots(f);
    const bool is_edge = record_type(gco_data, entity) == GCO_EDGE;
    for (int s = 0; s < n; ++s) {
        const int e = f->edgeptr[s];
        if (e <= 0) continue;
        if (is_edge ? e == entity : (edge_record(gco_data, e) && edge_record(gco_data, e)->curvid == entity)) return e;
    }
    return -1;
}

// The cut of a loop at a pinch vertex on (or at the end of) an edge: the
// slot of the loop ending there. false when the edge no longer reaches it.
bool resolve_cut(Gco_data *gco_data, const Gco_face *f, int edge, int vertex, bool whole_short, Pinch_location *loc)
{
    int domain = -1, position = -1, slot = -1;
    if (find_face_edge(f, edge, &domain, &position, &slot) != 0) return false;
    const Gco_edge *e = edge_record(gco_data, edge);
    if (!e) return false;
    const int n = f->nedges[domain], first = loop_first_slot(f, domain);
    loc->loop = domain;
    loc->edge = edge;
    loc->whole_short = whole_short ? 1 : 0;
    if (whole_short || loop_end_vertex(e, f->direction[slot]) == vertex) {
        loc->position = position;
    } else if (loop_start_vertex(e, f->direction[slot]) == vertex) {
        loc->position = (position + n - 1) % n;
    } else {
        return false;
    }
    loc->slot = first + loc->position;
    const Gco_edge *cut = edge_record(gco_data, f->edgeptr[loc->slot]);
    loc->vertex = whole_short ? (cut ? loop_end_vertex(cut, f->direction[loc->slot]) : -1) : vertex;
    return loc->vertex >= 0;
}

// Repairs of one kind of measurement on one face, up to attempts times.
void treat_face_measurements(GCO_block_struct *block, int solid, int face, double tol, bool made_here)
{
    struct Kind {
        int code, values, point_at;
        const char *found, *found_new;
    };
    const Kind kinds[2] = {
        {FACE_SELF_INTERSECT, 5, 2, "#AMSG00 Face %d has self intersect at %f, %f, %f\n",
         "#AMSG00 New face %d has self intersect at %f, %f, %f\n"},
        {FACE_MIN_WIDTH, 9, 3, "#AMSG00 Face %d has pinch point at %f, %f, %f\n",
         "#AMSG00 New face %d has pinch point at %f, %f, %f\n"},
    };
    const Gco_face *f = face_record(block->gco_data, face);
    if (!f) return;
    const int e = total_slots(f);
    const char *who = made_here ? "New face" : "Face";
    for (const Kind &kind : kinds) {
        for (int attempt = 0; attempt < e * e; ++attempt) {
            Gco_data *d = block->gco_data;
            if (!face_record(d, face)) return;
            int at = -1;
            if (find_attribute(d, face, kind.code, &at) != 0) break;
            double values[9] = {0};
            int n = kind.values;
            if (get_double_attribute_values(d, face, at, &n, values) != 0 || n < kind.point_at + 3) continue;
            double *point = values + kind.point_at;
            print_progress_info(made_here ? kind.found_new : kind.found, face, point[0], point[1], point[2]);
            // Entity ids held as doubles: a damaged value names no entity.
            int entity1 = 0, entity2 = 0;
            if (double_to_int(values[0], &entity1) != 0 || double_to_int(values[1], &entity2) != 0) continue;
            refine_pinch_point(block, entity1, entity2, point);
            if (fix_face_pinch_at_point(block, face, entity1, entity2, point, tol) != 0) {
                print_progress_info("#AMSG00 Solid %d %s %d fix failed at %f, %f, %f\n", solid, who, face, point[0],
                                    point[1], point[2]);
                break;
            }
            print_progress_info("#AMSG00 Solid %d %s %d fixed at %f, %f, %f\n", solid, who, face, point[0], point[1],
                                point[2]);
            recheck_face_self_intersect(block->gco_data, face, tol);
        }
    }
}

bool face_has_uv_curves(const Gco_face *f)
{
    const int n = total_slots(f);
    for (int s = 0; s < n; ++s)
        if (f->edgecurve && f->edgecurve[s]) return true;
    return false;
}

}  // namespace

// ---- the face's measured places, one after the other -------------------------------------------------------

int fix_face_pinch_points(GCO_block_struct *block, int face, double tol)
{
    if (!block || !block->gco_data) return -1;
    Gco_face *f = face_record(block->gco_data, face);
    if (!f) return -1;
    const int solid = f->solid;
    int shell = -1, position = -1;
    if (!find_in_solid(block->gco_data, solid, face, &shell, &position)) return -1;
    const int faces_before = solid_data(block->gco_data, solid)->nfaces[shell];

    if (!has_attribute(block->gco_data, face, FACE_SELF_INTERSECT) &&
        !has_attribute(block->gco_data, face, FACE_MIN_WIDTH))
        recheck_face_self_intersect(block->gco_data, face, tol);
    const bool made_curves = !face_has_uv_curves(f);
    if (made_curves && generate_face_edge_data_by_sampling(block->gco_data, face) != 0) {
        print_progress_error("Failure to create simple face edge curves - cannot proceed\n");
        return -1;
    }
    treat_face_measurements(block, solid, face, tol, false);

    // Faces the repairs added follow the face in its shell; the repairs of
    // those may add more, each again directly after the face it came from.
    for (int k = 1;; ++k) {
        Gco_data *d = block->gco_data;
        const Gco_brep *b = solid_data(d, solid);
        int now_shell = -1, now_position = -1;
        if (!b || !find_in_solid(d, solid, face, &now_shell, &now_position)) break;
        if (b->nfaces[now_shell] - faces_before < k) break;
        int all = 0;
        for (int s = 0; s < b->nshells; ++s) all += std::max(b->nfaces[s], 0);
        if (now_position + k >= all) break;
        const int added = b->faceid[now_position + k];
        if (!face_record(d, added)) continue;
        recheck_face_self_intersect(d, added, tol);
        treat_face_measurements(block, solid, added, tol, true);
    }

    if (made_curves) {
        if (Gco_face *g = face_record(block->gco_data, face)) {
            const int n = total_slots(g);
            for (int s = 0; s < n; ++s) release_uv_curve(&g->edgecurve[s]);
        }
    }
    return 0;
}

int recheck_face_self_intersect(Gco_data *gco_data, int face, double tol)
{
    const Gco_face *f = gco_data ? face_record(gco_data, face) : nullptr;
    if (!f) return -1;
    remove_attributes_by_code(gco_data, face, FACE_SELF_INTERSECT);
    remove_attributes_by_code(gco_data, face, FACE_MIN_WIDTH);
    std::vector<Curve_segment_tree *> trees;
    const int n = total_slots(f);
    auto release = [&] {
        for (Curve_segment_tree *t : trees)
            if (t) free_curve_segment_tree(t);
    };
    for (int s = 0; s < n; ++s) {
        if (f->edgeptr[s] <= 0) continue;
        const Gco_edge *e = edge_record(gco_data, f->edgeptr[s]);
        Curve_segment_tree *tree = nullptr;
        const int type = e ? record_type(gco_data, e->curvid) : 0;
        if (type && build_curve_segment_tree(gco_data[e->curvid].entity, type, &tree) != 0) {
            release();
            return -1;
        }
        trees.push_back(tree);
    }
    if (!trees.empty()) check_face_self_intersect(gco_data, face, trees.data(), tol);
    release();
    return 0;
}

int refine_pinch_point(GCO_block_struct *block, int entity1, int entity2, double *point)
{
    if (!block || !block->gco_data || !point) return 0;
    Gco_data *d = block->gco_data;
    auto curve_of = [&](int id) {
        if (id < 0 || id >= block->num_ents) return -1;
        if (record_type(d, id) == GCO_EDGE) return edge_record(d, id)->curvid;
        return id;
    };
    const int a = curve_of(entity1), b = curve_of(entity2);
    const int ta = a >= 0 ? record_type(d, a) : 0, tb = b >= 0 ? record_type(d, b) : 0;
    if (!ta || !tb) return 0;
    const double units = translator_options.units > 0.0 ? translator_options.units : 1.0;
    const double tol = 1e-6 / units;
    double q[3] = {point[0], point[1], point[2]}, ta_param = 0.0;
    if (intersect_curve_with_curve(d[a].entity, ta, d[b].entity, tb, q, tol, &ta_param) != 0) return 0;
    double s0 = 0.0, s1 = 0.0;
    if (get_curve_extents(d, a, &s0, &s1) != 0 || ta_param < std::min(s0, s1) || ta_param > std::max(s0, s1))
        return 0;
    double foot[3], tb_param = 0.0, distance = 0.0;
    if (project_point_to_curve_data(d[b].entity, tb, q, tol, foot, &tb_param, &distance) != 0) return 0;
    if (get_curve_extents(d, b, &s0, &s1) != 0 || tb_param < std::min(s0, s1) || tb_param > std::max(s0, s1))
        return 0;
    std::copy(q, q + 3, point);
    return 0;
}

// ---- one place -------------------------------------------------------------------------------------------------

int fix_face_pinch_at_point(GCO_block_struct *block, int face, int entity1, int entity2, double *point, double tol)
{
    if (!block || !block->gco_data || !point) return -1;
    Gco_face *f = face_record(block->gco_data, face);
    if (!f || entity1 < 0 || entity2 < 0 || entity1 >= block->num_ents || entity2 >= block->num_ents) return -1;
    const int solid = f->solid;
    const int edges[2] = {locate_entity(block->gco_data, f, entity1), locate_entity(block->gco_data, f, entity2)};
    if (edges[0] < 0 || edges[1] < 0 || edges[0] == edges[1]) return -1;

    int vertex[2] = {-1, -1};
    bool whole_short[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
        Gco_data *d = block->gco_data;
        const Gco_edge *e = edge_record(d, edges[k]);
        const Gco_vertex *v0 = vertex_record(d, e->vertid[0]), *v1 = vertex_record(d, e->vertid[1]);
        if (!v0 || !v1) return -1;
        const double d0 = distance3(point, v0->org), d1 = distance3(point, v1->org);
        if (d0 >= tol && d1 >= tol) {
            if (split_edge_at_point(block, edges[k], point, tol) != 0) return -1;
            vertex[k] = edge_record(block->gco_data, edges[k])->vertid[1];
        } else if (d0 < tol && d1 >= tol) {
            vertex[k] = e->vertid[0];
        } else if (d1 < tol && d0 >= tol) {
            vertex[k] = e->vertid[1];
        } else {
            whole_short[k] = true;
        }
    }
    Gco_data *d = block->gco_data;
    f = face_record(d, face);
    Pinch_location loc[2];
    for (int k = 0; k < 2; ++k)
        if (!resolve_cut(d, f, edges[k], vertex[k], whole_short[k], &loc[k])) return -1;
    if (loc[0].slot == loc[1].slot) return -1;
    if (loc[1].slot < loc[0].slot) std::swap(loc[0], loc[1]);

    if (loc[0].loop != loc[1].loop) return join_loops_at_pinch(d, face, &loc[0], &loc[1], tol);

    const int loop = loc[0].loop, first = loop_first_slot(f, loop), n = f->nedges[loop];
    const int p1 = loc[0].position, p2 = loc[1].position;
    if (p2 == p1 + 1 && edge_runs_along_next(d, face, first + p2, tol) == 1) {
        const int a = f->edgeptr[first + p2], b = f->edgeptr[first + (p2 + 1) % n];
        if (merge_adjacent_edges(d, a, b, face, tol) == 0) return 0;
        if (check_solid_topology(d, solid) != SOLID_TOPOLOGY_SOUND) return -1;
    }
    // A single edge between the two pinch vertices, either way round.
    int single = -1;
    if (p2 - p1 == 1) single = f->edgeptr[first + p2];
    else if (n - (p2 - p1) == 1) single = f->edgeptr[first + (p2 + 1) % n];
    if (single > 0 && is_short_edge(d, single, tol) == 1) return delete_short_edge(d, single, tol);

    if (loop > 0) return split_inner_loop_at_pinch(block, solid, face, &loc[0], &loc[1], tol);
    if (!whole_short[0] && !whole_short[1]) return split_face_at_outer_pinch(block, solid, face, &loc[0], &loc[1], tol);
    return 0;
}

// ---- the three ways of cutting ---------------------------------------------------------------------------------

int split_face_at_outer_pinch(GCO_block_struct *block, int solid, int face, const Pinch_location *first,
                              const Pinch_location *second, double tol)
{
    if (!block || !block->gco_data || !first || !second) return -1;
    Gco_face *f = face_record(block->gco_data, face);
    if (!f || f->ndom < 1 || first->loop != 0 || second->loop != 0) return -1;
    const int n = f->nedges[0];
    const int p1 = first->position, p2 = second->position;
    if (p1 < 0 || p2 <= p1 || p2 >= n) return -1;
    const std::vector<int> middle = loop_run(0, n, p1 + 1, p2), rest = loop_run(0, n, (p2 + 1) % n, p1);
    double am = 0.0, ar = 0.0;
    if (!part_area(f, middle, &am) || !part_area(f, rest, &ar)) return -1;
    if (am > 0.0 && ar > 0.0) return -1;
    if (merge_pinch_vertices(block->gco_data, first, second, tol) != 0) return -1;
    if ((am < 0.0 && ar > 0.0) || (am > 0.0 && ar < 0.0)) return 0;

    // Separate regions: each hole goes with the part around it; a hole no
    // sample decides takes the side of the hole before it, or stays.
    const std::vector<double> middle_polygon = part_polygon(f, middle), rest_polygon = part_polygon(f, rest);
    std::vector<Loop_entries> kept{take_entries(f, middle)}, moved{take_entries(f, rest)};
    int previous = 1;
    for (int l = 1; l < f->ndom; ++l) {
        int side = inner_loop_side(f, l, middle_polygon, rest_polygon);
        if (side == 0) side = previous;
        previous = side;
        (side == 2 ? moved : kept).push_back(take_loop(f, l));
    }
    if (add_split_face(block, solid, face, moved) < 0) return -1;
    rewrite_face_loops(face_record(block->gco_data, face), kept);
    return 0;
}

int split_inner_loop_at_pinch(GCO_block_struct *block, int solid, int face, const Pinch_location *first,
                              const Pinch_location *second, double tol)
{
    if (!block || !block->gco_data || !first || !second) return -1;
    Gco_face *f = face_record(block->gco_data, face);
    const int loop = first->loop;
    if (!f || loop < 1 || loop >= f->ndom || second->loop != loop) return -1;
    const int n = f->nedges[loop], start = loop_first_slot(f, loop);
    const int p1 = first->position, p2 = second->position;
    if (p1 < 0 || p2 <= p1 || p2 >= n) return -1;
    const std::vector<int> middle = loop_run(start, n, p1 + 1, p2), rest = loop_run(start, n, (p2 + 1) % n, p1);
    double am = 0.0, ar = 0.0;
    if (!part_area(f, middle, &am) || !part_area(f, rest, &ar)) return -1;
    if (am > 0.0 && ar > 0.0) {
        if (middle.size() == 2 && first->vertex != second->vertex)
            return merge_vertices(block->gco_data, first->vertex, second->vertex, tol);
        return -1;
    }
    if (am < 0.0 && ar < 0.0) return -1;
    if (merge_pinch_vertices(block->gco_data, first, second, tol) != 0) return -1;

    // The part bounding a region is an island inside the hole: a face of its own.
    const bool rest_leaves = ar < 0.0;
    const std::vector<int> &leaving = rest_leaves ? rest : middle, &staying = rest_leaves ? middle : rest;
    std::vector<Loop_entries> kept;
    for (int l = 0; l < f->ndom; ++l) {
        kept.push_back(l == loop ? take_entries(f, staying) : take_loop(f, l));
    }
    if (add_split_face(block, solid, face, {take_entries(f, leaving)}) < 0) return -1;
    rewrite_face_loops(face_record(block->gco_data, face), kept);
    return 0;
}

int join_loops_at_pinch(Gco_data *gco_data, int face, const Pinch_location *first, const Pinch_location *second,
                        double tol)
{
    Gco_face *f = gco_data ? face_record(gco_data, face) : nullptr;
    if (!f || !first || !second || first->loop == second->loop) return -1;
    const Pinch_location *a = first->loop < second->loop ? first : second;
    const Pinch_location *b = a == first ? second : first;
    if (a->loop < 0 || b->loop >= f->ndom) return -1;
    const int na = f->nedges[a->loop], nb = f->nedges[b->loop];
    if (a->position < 0 || a->position >= na || b->position < 0 || b->position >= nb) return -1;
    // The vertices first, so that a refusal leaves the loops as they were.
    if (merge_pinch_vertices(gco_data, a, b, tol) != 0) return -1;
    const int sa = loop_first_slot(f, a->loop), sb = loop_first_slot(f, b->loop);
    std::vector<int> joined;
    for (int p = 0; p <= a->position; ++p) joined.push_back(sa + p);
    for (int p = 1; p <= nb; ++p) joined.push_back(sb + (b->position + p) % nb);
    for (int p = a->position + 1; p < na; ++p) joined.push_back(sa + p);
    std::vector<Loop_entries> loops;
    for (int l = 0; l < f->ndom; ++l) {
        if (l == b->loop) continue;
        loops.push_back(l == a->loop ? take_entries(f, joined) : take_loop(f, l));
    }
    rewrite_face_loops(f, loops);
    return 0;
}
