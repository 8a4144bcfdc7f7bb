// Gap tolerance measurement of one brep or open solid: how far its edge
// curves lie off their faces' surfaces, how far apart two faces run along
// their common edge, how far its vertices lie off their surfaces and curves,
// and the shape findings of its faces (corner angles, slivers, spikes,
// self-intersections). The results replace the solid's gap tolerance
// attributes; the analysis report and the simplification read them back.
#include "brep/analysis.h"
#include "brep/face_edge_internal.h"
#include "brep/output_prep.h"
#include "brep/segment_tree.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/gco.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// Measured gaps are enlarged by 2 % to make tolerances of them.
constexpr double GAP_MARGIN = 1.02;

// One edge's measurement, filled in stages: collecting sets the id, measure_edge_gaps the
// surfaces, codes and gaps, and link_edge_and_vertex_records the vertex indexes. A -1 in an index
// or a gap stands for no value.
struct Edge_gap_record {
    int edge = 0;
    // Positions in Viewer_tol_work::vertices, not entity ids; -1 for an end whose vertex has no
    // record.
    int vertex_index[2] = {-1, -1};
    int surface[2] = {-1, -1};
    int smoothness = 0;
    int iso[2] = {0, 0};
    // Entries 0 and 1 belong to surface[0] and surface[1], entry 2 to the gap between the two
    // faces. Storing later raises entry 2 to at least the larger of the others.
    double gap[3] = {-1.0, -1.0, -1.0};
    // Set only when the sampling succeeded. Without it the smoothness and iso codes are mere
    // defaults, so no type code may be derived from them.
    bool measured = false;
};

// One vertex's measurement. The three arrays have the same length but are filled independently:
// entry k of edges need not bound the surface in entry k of surfaces.
struct Vertex_gap_record {
    int vertex = 0;
    int n = 0;
    std::vector<int> surfaces;   // ncurves entries, the first n in use
    // Holds distances to surfaces at first; measure_vertex_curve_gaps later overwrites entries
    // with distances to curves, so what depends on the surface distances must be stored before
    // that.
    std::vector<double> gaps;
    // Indexes into Viewer_tol_work::edges, filled from the front by link_edge_and_vertex_records;
    // -1 marks a free entry.
    std::vector<int> edges;
};

// Gives the record of an id only if it is live and of the wanted type. Negative ids yield null,
// but there is no upper check, so the id must lie within the table.
Gco_data *record_of(Gco_data *gco_data, int id, int type)
{
    if (id < 0) return nullptr;
    Gco_data *r = &gco_data[id];
    if (r->he_id < 0 || !r->header || !r->entity || r->header->entity_type != type) return nullptr;
    return r;
}

Gco_face *face_of(Gco_data *gco_data, int id)
{
    Gco_data *r = record_of(gco_data, id, GCO_FACE);
    return r ? static_cast<Gco_face *>(r->entity) : nullptr;
}

// Edge slots also hold negated vertex ids, and 0 is no edge either, so anything not positive gives
// null before the table is touched.
Gco_edge *edge_of(Gco_data *gco_data, int id)
{
    Gco_data *r = id > 0 ? record_of(gco_data, id, GCO_EDGE) : nullptr;
    return r ? static_cast<Gco_edge *>(r->entity) : nullptr;
}

Gco_vertex *vertex_of(Gco_data *gco_data, int id)
{
    Gco_data *r = record_of(gco_data, id, GCO_VERTEX);
    return r ? static_cast<Gco_vertex *>(r->entity) : nullptr;
}

// A face without an edge table counts as having no slots, which lets the slot loops run over it
// without a check of their own.
int total_slots(const Gco_face *face)
{
    return face->edgeptr ? face_edge::total_slots(face) : 0;
}

// Faces of a brep or open solid in faceid order, shells in order.
bool solid_faces(Gco_data *gco_data, int solid_id, std::vector<int> &faces)
{
    if (solid_id < 0) return false;
    Gco_data &r = gco_data[solid_id];
    if (!r.header || !r.entity || (r.header->entity_type != GCO_BSOLID && r.header->entity_type != GCO_OPEN_SOLID))
        return false;
    // Brep and open solid are both read through the Gco_brep layout from here on.
    const Gco_brep *b = static_cast<const Gco_brep *>(r.entity);
    faces.clear();
    // A solid without shells or faces is a success with an empty list; false is kept for an id
    // that is no solid at all.
    if (b->nshells <= 0 || !b->nfaces || !b->faceid) return true;
    // faceid is one flat array across the shells, so k must not restart per shell: with nfaces {2,
    // 3} the second shell reads entries 2 to 4.
    int k = 0;
    for (int s = 0; s < b->nshells; ++s)
        for (int j = 0; j < b->nfaces[s]; ++j) faces.push_back(b->faceid[k++]);
    return true;
}

} // namespace

// Working data of one run, shared by the steps. Records refer to each other by position, so edges
// and vertices must not be reordered or erased from once the index maps and slot_edge are filled.
struct Viewer_tol_work {
    std::vector<int> faces;                // live faces of the solid
    // With faces of 4 and 3 slots this holds {0, 4, 7}; face i owns the entries from slot_start[i]
    // up to, but not including, slot_start[i + 1].
    std::vector<int> slot_start;           // per face, its first entry in slot_edge; one more at the end
    std::vector<int> slot_edge;            // per slot, the edge record index, -1 none
    std::vector<Edge_gap_record> edges;
    std::vector<Vertex_gap_record> vertices;
    // From entity id to position in edges; it also serves as the test whether an edge was already
    // listed. vertex_index does the same for vertices.
    std::unordered_map<int, int> edge_index;
    std::unordered_map<int, int> vertex_index;
};

// ---- the steps ---------------------------------------------------------------------------------------------------

namespace {

// Adds a vertex once, however often it is offered, and ignores ids that are no live vertex. The
// arrays get their final size here; later steps fill entries but never grow them.
void list_vertex(Gco_data *gco_data, Viewer_tol_work *work, int vertex_id)
{
    if (work->vertex_index.count(vertex_id)) return;
    Gco_vertex *v = vertex_of(gco_data, vertex_id);
    if (!v) return;
    Vertex_gap_record rec;
    rec.vertex = vertex_id;
    // A vertex without curves, such as that of a vertex loop, gets empty arrays. Its n then stays
    // 0 and its stored tolerances come out as 0.
    const int n = v->ncurves > 0 ? v->ncurves : 0;
    rec.surfaces.assign(n, -1);
    rec.gaps.assign(n, 0.0);
    rec.edges.assign(n, -1);
    // The size before the push is the position the new record will take, so this line has to
    // precede push_back.
    work->vertex_index[vertex_id] = static_cast<int>(work->vertices.size());
    work->vertices.push_back(std::move(rec));
}

// Lets the first edge in a vertex's own list decide when the vertex is listed. A vertex whose
// first edge is not recorded for this solid is therefore not listed through its other edges.
bool vertex_list_starts_with(Gco_data *gco_data, int vertex_id, int edge_id)
{
    Gco_vertex *v = vertex_of(gco_data, vertex_id);
    return v && v->ncurves > 0 && v->edgelist && v->edgelist[0] == edge_id;
}

} // namespace

// Fills the lists in two passes: first the edge and vertex records, then the slot table that
// points to them. Returns -1 if the id is no brep or open solid, else 0, also for an empty solid.
int collect_solid_edges_and_vertices(Gco_data *gco_data, int solid_id, Viewer_tol_work *work)
{
    std::vector<int> faces;
    if (!solid_faces(gco_data, solid_id, faces)) return -1;
    for (int f : faces)
        if (face_of(gco_data, f)) work->faces.push_back(f);
    for (int f : work->faces) {
        Gco_face *face = face_of(gco_data, f);
        const int total = total_slots(face);
        for (int s = 0; s < total; ++s) {
            const int id = face->edgeptr[s];
            if (id < 0) {
                // A negative slot is a vertex loop holding the negated vertex id. INT_MIN has no
                // positive counterpart in an int, so negating it would overflow.
                if (id != INT_MIN) list_vertex(gco_data, work, -id);
                continue;
            }
            Gco_edge *e = edge_of(gco_data, id);
            // The edge is listed by its first face alone, which keeps the two faces of an edge
            // from recording it twice. The index lookup covers a face that uses the same edge in
            // two slots.
            if (!e || e->faceid[0] != f || work->edge_index.count(id)) continue;
            Edge_gap_record rec;
            rec.edge = id;
            work->edge_index[id] = static_cast<int>(work->edges.size());
            work->edges.push_back(rec);
            if (vertex_list_starts_with(gco_data, e->vertid[0], id)) list_vertex(gco_data, work, e->vertid[0]);
            // A closed edge has the same vertex at both ends, which the line above has already
            // dealt with.
            if (e->vertid[1] != e->vertid[0] && vertex_list_starts_with(gco_data, e->vertid[1], id))
                list_vertex(gco_data, work, e->vertid[1]);
        }
    }
    // Slots of every face name their edge's record, wherever it was listed.
    for (int f : work->faces) {
        Gco_face *face = face_of(gco_data, f);
        // This needs a second pass, since a face can use an edge whose record was only made by a
        // later face in the list.
        work->slot_start.push_back(static_cast<int>(work->slot_edge.size()));
        const int total = total_slots(face);
        for (int s = 0; s < total; ++s) {
            auto it = face->edgeptr[s] > 0 ? work->edge_index.find(face->edgeptr[s]) : work->edge_index.end();
            work->slot_edge.push_back(it == work->edge_index.end() ? -1 : it->second);
        }
    }
    // The closing entry lets the last face find its end through slot_start[i + 1] like the others.
    work->slot_start.push_back(static_cast<int>(work->slot_edge.size()));
    return 0;
}

// Samples each recorded edge against the surfaces of its faces. A failure is reported and turns
// the result to -1, but the loop goes on, so the remaining edges still get their gaps.
int measure_edge_gaps(Gco_data *gco_data, Viewer_tol_work *work)
{
    int result = 0;
    for (Edge_gap_record &rec : work->edges) {
        Gco_edge *e = edge_of(gco_data, rec.edge);
        Gco_face *f0 = face_of(gco_data, e->faceid[0]);
        rec.surface[0] = f0 ? f0->surfid : -1;
        // An edge that claims two faces but names no second one is corrected in the solid itself.
        // The later steps read nface again and then treat it as a one-faced edge.
        if (e->nface == 2 && e->faceid[1] == -1) e->nface = 1;
        if (e->nface == 2) {
            Gco_face *f1 = face_of(gco_data, e->faceid[1]);
            rec.surface[1] = f1 ? f1->surfid : -1;
        }
        // Low above high stands for an unreadable range. The values are set again after a failed
        // call, in case it had written part of them.
        double range[2] = {0.0, -1.0};
        if (get_edge_param_range(gco_data, rec.edge, range) != 0) {
            range[0] = 0.0;
            range[1] = -1.0;
        }
        int smooth = 0, iso1 = 0, iso2 = 0;
        double v1 = 0, v2 = 0, face_gap = 0, d1 = 0, d2 = 0;
        if (sample_edge_tolerance(gco_data, e->curvid, rec.surface[0], rec.surface[1], range, &smooth, &iso1, &iso2,
                                  &v1, &v2, &face_gap, &d1, &d2) != 0) {
            print_progress_error("Error %d in evaluation of edge for surfaces %d,%d curve %d\n", -1, rec.surface[0],
                                 rec.surface[1], e->curvid);
            result = -1;
        } else {
            rec.measured = true;
            rec.smoothness = smooth;
            rec.iso[0] = iso1;
            rec.iso[1] = iso2;
            rec.gap[0] = d1;
            rec.gap[1] = d2;
            rec.gap[2] = face_gap;
        }
        // A one-faced edge has no second side: a gap of 0 there cannot win the maximum taken when
        // the edge tolerance is stored. This also applies after a failed sampling.
        if (e->nface < 2) {
            rec.iso[1] = 0;
            rec.gap[1] = 0.0;
        }
    }
    return result;
}

// Collects the distinct surfaces around each vertex, through its edges and their faces, with the
// vertex's distance to each. Returns -1 if a vertex meets more surfaces than it has curves.
int measure_vertex_surface_gaps(Gco_data *gco_data, Viewer_tol_work *work)
{
    int result = 0;
    const double limit = edge_uv::model_tol(0.01);
    for (Vertex_gap_record &rec : work->vertices) {
        Gco_vertex *v = vertex_of(gco_data, rec.vertex);
        for (int k = 0; k < v->ncurves && v->edgelist; ++k) {
            Gco_edge *e = edge_of(gco_data, v->edgelist[k]);
            if (!e) continue;
            for (int j = 0; j < 2; ++j) {
                if (e->faceid[j] == -1) continue;
                Gco_face *f = face_of(gco_data, e->faceid[j]);
                if (!f) continue;
                const int surface = f->surfid;
                // Each surface counts once, however many edges or faces lead to it. At a cube
                // corner three edges with two faces each give six visits but three entries, just
                // what ncurves = 3 provides.
                if (std::find(rec.surfaces.begin(), rec.surfaces.begin() + rec.n, surface) !=
                    rec.surfaces.begin() + rec.n)
                    continue;
                // The arrays are not grown. The surplus surface is left out and the -1 keeps
                // check_viewer_tols from running the two refining vertex steps.
                if (rec.n >= static_cast<int>(rec.surfaces.size())) {
                    print_progress_error("Error in vertex %d surface identification\n", rec.vertex);
                    result = -1;
                    continue;
                }
                double frame[9], uv[2] = {0, 0};
                // Stays 0 if the projection fails, so the surface still takes its entry, with a
                // gap of 0, and is not tried again through another edge.
                double d2 = 0.0;
                if (project_point_to_surface(v->org, gco_data, surface, 1e-8, 0, 1, frame, uv) == 0) {
                    for (int c = 0; c < 3; ++c) d2 += (frame[c] - v->org[c]) * (frame[c] - v->org[c]);
                }
                double gap = 0.0;
                if (d2 < limit) {
                    gap = std::sqrt(d2);
                } else {
                    print_progress_debug("Found large vertex tolerance (%f) for vertex %d\n", d2, rec.vertex);
                }
                // The surface is entered whatever became of its gap, as
                // measure_vertex_max_surface_gap projects onto these entries again.
                rec.surfaces[rec.n] = surface;
                rec.gaps[rec.n] = gap;
                ++rec.n;
            }
        }
    }
    return result;
}

// Connects the records both ways: each edge gets the positions of its end vertices, and each
// vertex gets the edges that meet it, in edge record order. It expects the vertices' edge entries
// to be -1 at the start.
void link_edge_and_vertex_records(Gco_data *gco_data, Viewer_tol_work *work)
{
    for (int i = 0; i < static_cast<int>(work->edges.size()); ++i) {
        Edge_gap_record &rec = work->edges[i];
        Gco_edge *e = edge_of(gco_data, rec.edge);
        // Where the edge was entered at its first vertex; a closed edge needs it for its second
        // entry.
        int used_entry = -1;
        for (int j = 0; j < 2; ++j) {
            auto it = work->vertex_index.find(e->vertid[j]);
            rec.vertex_index[j] = it == work->vertex_index.end() ? -1 : it->second;
            if (rec.vertex_index[j] < 0) continue;
            std::vector<int> &edges = work->vertices[rec.vertex_index[j]].edges;
            const int n = static_cast<int>(edges.size());
            // For example, a vertex with entries {4, -1, -1} that meets closed edge 7 first takes
            // entry 1, then entry 2, giving {4, 7, 7}. Searching again would find edge 7 itself
            // and leave the last entry free.
            if (j == 1 && e->vertid[1] == e->vertid[0]) {
                // A closed edge meets its vertex twice: the entry after the first.
                if (used_entry >= 0 && used_entry + 1 < n) edges[used_entry + 1] = i;
                continue;
            }
            for (int k = 0; k < n; ++k) {
                // Takes the first free entry, or the one that already names this edge, so linking
                // the same edge again adds no second entry.
                if (edges[k] == -1 || edges[k] == i) {
                    edges[k] = i;
                    used_entry = k;
                    break;
                }
            }
        }
    }
}

// Measures the vertex against its surfaces once more and puts the largest distance into gaps[0].
// No upper limit applies here, so a distance the first pass recorded as 0 for being too large does
// count now.
void measure_vertex_max_surface_gap(Gco_data *gco_data, Viewer_tol_work *work)
{
    for (Vertex_gap_record &rec : work->vertices) {
        if (rec.n < 1) continue;
        Gco_vertex *v = vertex_of(gco_data, rec.vertex);
        double largest = 0.0;
        for (int k = 0; k < rec.n; ++k) {
            double frame[9], uv[2] = {0, 0};
            if (project_point_to_surface(v->org, gco_data, rec.surfaces[k], 1e-7, 0, 1, frame, uv) != 0) continue;
            double d2 = 0.0;
            for (int c = 0; c < 3; ++c) d2 += (frame[c] - v->org[c]) * (frame[c] - v->org[c]);
            largest = std::max(largest, std::sqrt(d2));
        }
        // The position does not matter to the reader: store_edge_and_vertex_attributes takes the
        // maximum over the first n gaps.
        rec.gaps[0] = largest;
    }
}

// Replaces surface distances by distances to the edges' curves. It has to run after VERTEX_TOL is
// stored, which still needs the surface distances.
void measure_vertex_curve_gaps(Gco_data *gco_data, Viewer_tol_work *work)
{
    for (int i = 0; i < static_cast<int>(work->vertices.size()); ++i) {
        Vertex_gap_record &rec = work->vertices[i];
        Gco_vertex *v = vertex_of(gco_data, rec.vertex);
        for (int k = 0; k < rec.n; ++k) {
            const int index = rec.edges[k];
            // An entry without an edge keeps the surface gap it had.
            if (index < 0) continue;
            const Edge_gap_record &er = work->edges[index];
            // The vertex names this edge, so the edge must name the vertex at one of its ends. A
            // mismatch is only reported; the distance is measured all the same.
            if (er.vertex_index[0] != i && er.vertex_index[1] != i) print_progress_error("error in vertex-edge ids\n");
            Gco_edge *e = edge_of(gco_data, er.edge);
            double foot[3], param = 0.0, distance = 0.0;
            rec.gaps[k] = project_point_to_curve_fixed_tol(gco_data, e->curvid, v->org, foot, &param, &distance) == 0
                              ? distance
                              : 0.0;
        }
    }
}

// ---- clearing the attributes of an earlier run -------------------------------------------------------------------

namespace {

void delete_first_attribute(Gco_data *gco_data, int id, int code)
{
    int position = -1;
    if (find_attribute(gco_data, id, code, &position) == 0) delete_attribute(gco_data, id, position);
}

// Searches afresh after each deletion, as positions are not kept across one. The cap of 100 ends
// the loop even if an attribute were found again each time.
void delete_all_attributes(Gco_data *gco_data, int id, int code)
{
    for (int k = 0; k < 100; ++k) {
        int position = -1;
        if (find_attribute(gco_data, id, code, &position) != 0) return;
        delete_attribute(gco_data, id, position);
    }
}

} // namespace

// Removes what an earlier run stored. An id that is no solid has nothing to clear and gives 0.
// check_viewer_tols calls it between measuring and storing, so that new values do not join old
// ones.
int clear_solid_tolerance_attributes(Gco_data *gco_data, int solid_id)
{
    std::vector<int> faces;
    if (!solid_faces(gco_data, solid_id, faces)) return 0;
    for (int f : faces) {
        Gco_face *face = face_of(gco_data, f);
        if (!face) continue;
        delete_first_attribute(gco_data, f, FACE_EDGE_ANGLES);
        delete_first_attribute(gco_data, f, FACE_SLIVER_WIDTH);
        delete_first_attribute(gco_data, f, FACE_EDGE_EDGE_WIDTH);
        // These three kinds are removed to the last copy (up to 100), unlike the three above,
        // which lose one copy a run.
        delete_all_attributes(gco_data, f, FACE_SELF_INTERSECT);
        delete_all_attributes(gco_data, f, FACE_MIN_WIDTH);
        delete_all_attributes(gco_data, f, FACE_SPLIT_DOMAINS);
        const int total = total_slots(face);
        for (int s = 0; s < total; ++s) {
            const int id = face->edgeptr[s];
            // The vertex of a vertex loop (a cone's apex) is measured too:
            // left out here, each run would add one more pair of copies.
            if (id < 0 && id != INT_MIN && vertex_of(gco_data, -id)) {
                delete_first_attribute(gco_data, -id, VERTEX_TOL);
                delete_first_attribute(gco_data, -id, VERTEX_CURVE_TOL);
                continue;
            }
            Gco_edge *e = edge_of(gco_data, id);
            // Each use of an edge, and of its vertices, takes one more of
            // their attributes: a stale copy left beside an earlier one goes
            // too, instead of being read back as the first.
            if (!e) continue;
            delete_first_attribute(gco_data, id, EDGE_TOL);
            delete_first_attribute(gco_data, id, FACE_EDGE_TOL);
            delete_first_attribute(gco_data, id, EDGE_CURVE_LENGTH);
            delete_first_attribute(gco_data, id, EDGE_TYPE_AND_FORM);
            for (int j = 0; j < 2; ++j) {
                const int vid = e->vertid[j];
                if (!vertex_of(gco_data, vid)) continue;
                delete_first_attribute(gco_data, vid, VERTEX_TOL);
                delete_first_attribute(gco_data, vid, VERTEX_CURVE_TOL);
            }
        }
    }
    return 0;
}

// ---- the measuring -----------------------------------------------------------------------------------------------

namespace {

// Packs the edge's class and its iso codes into one number. Iso codes 2 and 1 give 121 on a smooth
// edge and 221 on a mixed one; a sharp edge is 1 whatever its codes. One-faced edges come first,
// as smoothness needs two faces.
int edge_type_and_form(const Edge_gap_record &rec, int nface)
{
    if (nface < 2) return 1000 + rec.iso[0];
    if (rec.smoothness == EDGE_SHARP) return 1;
    if (rec.smoothness == EDGE_MIXED) return 200 + 10 * rec.iso[0] + rec.iso[1];
    return 100 + 10 * rec.iso[0] + rec.iso[1];
}

// Writes the edge attributes, then VERTEX_TOL, then VERTEX_CURVE_TOL, then the lengths. The order
// of the two vertex passes is fixed, because the step between them overwrites the gaps that
// VERTEX_TOL is taken from.
void store_edge_and_vertex_attributes(Gco_data *gco_data, Viewer_tol_work *work, bool curve_gaps)
{
    for (Edge_gap_record &rec : work->edges) {
        Gco_edge *e = edge_of(gco_data, rec.edge);
        // The 0.0 turns the -1 of an unmeasured edge into a tolerance of 0.
        const double g = std::max({rec.gap[0], rec.gap[1], 0.0});
        // The face gap is never stored below the curve gap: gaps of 0.010 and 0.004 with a face
        // gap of 0.006 raise the latter to 0.010, and both tolerances become 0.0102.
        if (g > rec.gap[2]) rec.gap[2] = g;
        add_double_attribute(gco_data, rec.edge, EDGE_TOL, "EDGE_TOL", GAP_MARGIN * g);
        if (e->nface > 1) add_double_attribute(gco_data, rec.edge, FACE_EDGE_TOL, "FACE_EDGE_TOL", GAP_MARGIN * rec.gap[2]);
        // An edge whose sampling failed has no codes to classify it by.
        if (rec.measured)
            add_int_attribute(gco_data, rec.edge, EDGE_TYPE_AND_FORM, "EDGE_TYPE_AND_FORM", edge_type_and_form(rec, e->nface));
    }
    const double curve_tol = edge_uv::model_tol(1e-6);
    for (int i = 0; i < static_cast<int>(work->vertices.size()); ++i) {
        Vertex_gap_record &rec = work->vertices[i];
        Gco_vertex *v = vertex_of(gco_data, rec.vertex);
        double largest = 0.0;
        for (int k = 0; k < rec.n; ++k) {
            // VERTEX_TOL covers both kinds of distance: the surface gaps recorded so far and,
            // below, the distance to the curve of each linked edge.
            largest = std::max(largest, rec.gaps[k]);
            const int index = rec.edges[k];
            if (index < 0) {
                print_progress_debug("ERROR : vertex_data[%d].edges[%d] = %d\n", i, k, index);
                continue;
            }
            Gco_edge *e = edge_of(gco_data, work->edges[index].edge);
            double foot[3], param = 0.0, distance = 0.0;
            if (project_point_to_curve(gco_data, e->curvid, v->org, curve_tol, foot, &param, &distance) == 0)
                largest = std::max(largest, distance);
        }
        add_double_attribute(gco_data, rec.vertex, VERTEX_TOL, "VERTEX_TOL", GAP_MARGIN * largest);
    }
    // Skipped after a failed measurement; the loop below then takes its maximum from the surface
    // gaps still in place.
    if (curve_gaps) measure_vertex_curve_gaps(gco_data, work);
    for (Vertex_gap_record &rec : work->vertices) {
        double largest = 0.0;
        for (int k = 0; k < rec.n; ++k) largest = std::max(largest, rec.gaps[k]);
        add_double_attribute(gco_data, rec.vertex, VERTEX_CURVE_TOL, "VERTEX_CURVE_TOL", GAP_MARGIN * largest);
    }
    for (Edge_gap_record &rec : work->edges) {
        double length = 0.0;
        // Without a readable length the edge gets no attribute, rather than a length of 0.
        if (get_edge_curve_length(gco_data, rec.edge, &length) == 0)
            add_double_attribute(gco_data, rec.edge, EDGE_CURVE_LENGTH, "EDGE_CURVE_LENGTH", length);
    }
}

// Trees of every listed edge's curve, in edge record order; empty when one
// cannot be built.
void build_edge_trees(Gco_data *gco_data, Viewer_tol_work *work, std::vector<Curve_segment_tree *> &trees)
{
    // Null entries let the cleanup below tell the trees already built from those not reached.
    trees.assign(work->edges.size(), nullptr);
    for (size_t i = 0; i < work->edges.size(); ++i) {
        Gco_edge *e = edge_of(gco_data, work->edges[i].edge);
        Gco_data *curve = e->curvid > 0 ? &gco_data[e->curvid] : nullptr;
        if (!curve || !curve->header || !curve->entity ||
            build_curve_segment_tree(curve->entity, curve->header->entity_type, &trees[i]) != 0 || !trees[i]) {
            // All or nothing: the trees are looked up by edge record index, so a shortened list
            // would not match. On success the caller owns them and must free them.
            for (Curve_segment_tree *t : trees)
                if (t) free_curve_segment_tree(t);
            trees.clear();
            return;
        }
    }
}

// The sliver width of the face, or 2 x tol when it is no sliver. A face
// whose width could not be measured anywhere counts as no sliver: storing 0
// would make every later reader take it for the narrowest sliver there is,
// and the small-feature removal of the CATIA V4 writer deletes faces of
// width 0 up to its tolerance, so an unmeasured face would be lost.
double face_sliver_width(Gco_data *gco_data, int face_id, int total, const std::vector<double> &angles,
                         bool last_wide, double tol)
{
    // Any value clearly above the tolerance would do for a reader that compares with it; for a
    // tolerance of 0.1 a wide face yields 0.2.
    const double wide_width = 2.0 * tol;
    if (last_wide) return wide_width;
    Gco_face *face = face_of(gco_data, face_id);
    // Slots without a measured angle hold TWO_PI, which the test below pi leaves out, so sharpest
    // stays -1 if no corner qualifies.
    double v = TWO_PI;
    int sharpest = -1;
    for (int s = 0; s < total; ++s)
        if (angles[s] > 0.0 && angles[s] < 3.141592653589793 && angles[s] < v) {
            v = angles[s];
            sharpest = s;
        }
    double width = 0.0;
    // A corner below 45 degrees decides alone if a width can be measured there: with tol 0.1 a
    // width of 0.05 is returned as it is, while 0.12 exceeds 0.11 and makes the face wide.
    if (v < QUARTER_PI && sharpest >= 0 && face->edgeptr[sharpest] > 0 &&
        get_face_sliver_width(gco_data, face_id, sharpest, tol, &width) == 0)
        return width <= 1.1 * tol ? std::max(width, 0.0) : wide_width;
    double w = 0.0;
    bool measured = false;
    for (int s = 0; s < total; ++s) {
        if (face->edgeptr[s] <= 0) continue;
        if (get_face_sliver_width(gco_data, face_id, s, tol, &width) != 0) continue;
        // Without a deciding corner, one wide place is enough to rule out a sliver. Otherwise the
        // largest of the measured widths stands for the face.
        if (width > 1.1 * tol) return wide_width;
        w = std::max(w, width);
        measured = true;
    }
    return measured ? w : wide_width;
}

// Runs the shape tests of one face and stores their findings. values is a buffer shared by all
// faces and used twice: for the corner angles, which the sliver test reads, and then for the edge
// widths.
void measure_face_shapes(Gco_data *gco_data, Viewer_tol_work *work, size_t face_index, std::vector<double> &values,
                         std::vector<Curve_segment_tree *> &trees, std::vector<Curve_segment_tree *> &face_trees,
                         double sliver_tol, double width_tol, double intersect_tol)
{
    const int face_id = work->faces[face_index];
    Gco_face *face = face_of(gco_data, face_id);
    const int total = total_slots(face);
    // Every face with more slots than the solid's edges + 2 is named, as
    // the line's first value says, whether or not an earlier face has
    // already grown the buffer past it.
    const int first_size = static_cast<int>(work->edges.size()) + 2;
    if (total > first_size) {
        print_progress_debug("INFO : check_viewer_tols values realloc from %d to %d\n", first_size, total);
        if (total > static_cast<int>(values.size())) values.resize(total);
    }
    bool last_wide = false;
    for (int s = 0; s < total; ++s) {
        // The default for vertex loops and for corners whose angle could not be had; no smaller
        // angle is claimed for them.
        values[s] = TWO_PI;
        if (face->edgeptr[s] <= 0) continue;
        double angle = 0.0;
        int wide = 0;
        if (get_loop_vertex_angle(gco_data, face_id, s, sliver_tol, &angle, &wide) == 0) values[s] = angle;
        else wide = 0;
        // Overwritten at each edge slot, so after the loop it tells about the last one only.
        // face_sliver_width takes it as proof of a wide face.
        last_wide = wide == 1;
    }
    if (total > 0) add_double_arr_attribute(gco_data, face_id, FACE_EDGE_ANGLES, "FACE_EDGE_ANGLES", total, values.data());

    // Once set, the width and self-intersection tests are skipped for this face. A sliver
    // tolerance of 0 or less leaves it false, so they run.
    bool sliver = false;
    if (sliver_tol > 0.0) {
        const double w = face_sliver_width(gco_data, face_id, total, values, last_wide, sliver_tol);
        if (w < 1.0001 * sliver_tol) {
            add_double_attribute(gco_data, face_id, FACE_SLIVER_WIDTH, "FACE_SLIVER_WIDTH", w);
            sliver = true;
        }
        // w exactly at 1.0001 x tol is neither stored nor cleared of the later tests.
        if (!sliver && !(w > 1.0001 * sliver_tol)) sliver = true;
    }
    if (!sliver && width_tol > 0.0) {
        bool any = false;
        for (int s = 0; s < total; ++s) {
            // Slots that are not narrow hold twice the tolerance, so a reader can tell them from a
            // measured width, which is below it. Without any narrow slot nothing is stored.
            values[s] = 2.0 * width_tol;
            double width = 0.0;
            if (face->edgeptr[s] > 0 && get_edge_edge_width(gco_data, face_id, s, width_tol, &width) == 0 &&
                width < width_tol) {
                values[s] = width;
                any = true;
            }
        }
        if (any)
            add_double_arr_attribute(gco_data, face_id, FACE_EDGE_EDGE_WIDTH, "FACE_EDGE_EDGE_WIDTH", total,
                                     values.data());
    }
    if (!sliver && intersect_tol > 0.0) {
        if (!trees.empty()) {
            // The list only borrows the solid's trees, picked by edge record; freeing them is left
            // to check_viewer_tols.
            face_trees.clear();
            bool complete = true;
            for (int k = work->slot_start[face_index]; k < work->slot_start[face_index + 1]; ++k) {
                const int s = k - work->slot_start[face_index];
                if (face->edgeptr[s] <= 0) continue;
                // An edge without a record has no tree, and the test needs the face's whole
                // boundary, so it is dropped for this face.
                if (work->slot_edge[k] < 0) {
                    complete = false;
                    break;
                }
                face_trees.push_back(trees[work->slot_edge[k]]);
            }
            if (complete && !face_trees.empty())
                check_face_self_intersect(gco_data, face_id, face_trees.data(), intersect_tol);
        }
        int second = 0, first = 0, vertex = 0;
        // Does not depend on the trees: it also runs when they could not be built.
        if (find_face_split_domain(gco_data, face_id, &second, &first, &vertex) == 1) {
            const double split[3] = {static_cast<double>(second), static_cast<double>(first),
                                     static_cast<double>(vertex)};
            add_double_arr_attribute(gco_data, face_id, FACE_SPLIT_DOMAINS, "FACE_SPLIT_DOMAINS", 3, split);
        }
    }
    // Comes last, after the tests above have stored what they found, and runs for slivers too.
    tidy_face_shape_attributes(gco_data, face_id, sliver_tol);
}

} // namespace

// Measures first, then clears the old attributes, then stores the new ones. Returns -1 with the
// attributes untouched for a null table or an id that is no solid; a negative result from the
// measuring still leaves all that could be measured stored. A tolerance of 0 or less switches its
// test off.
int check_viewer_tols(Gco_data *gco_data, int solid_id, double sliver_tol, double width_tol, double intersect_tol)
{
    if (!gco_data) return -1;
    Viewer_tol_work work;
    if (collect_solid_edges_and_vertices(gco_data, solid_id, &work) != 0) return -1;
    int result = measure_edge_gaps(gco_data, &work);
    // Both steps give 0 or -1, so the sum is 0 only if both succeeded.
    result += measure_vertex_surface_gaps(gco_data, &work);
    link_edge_and_vertex_records(gco_data, &work);
    if (result == 0) measure_vertex_max_surface_gap(gco_data, &work);
    clear_solid_tolerance_attributes(gco_data, solid_id);
    store_edge_and_vertex_attributes(gco_data, &work, result == 0);

    std::vector<Curve_segment_tree *> trees, face_trees;
    // The trees serve the self-intersection test alone, so its own
    // tolerance decides whether they are built: were they built on the
    // spike tolerance, switching the spike test off would switch this one
    // off too.
    if (intersect_tol > 0.0) build_edge_trees(gco_data, &work, trees);
    // Sized for the usual face; measure_face_shapes enlarges it for a face with more slots.
    std::vector<double> values(work.edges.size() + 2, 0.0);
    for (size_t i = 0; i < work.faces.size(); ++i)
        measure_face_shapes(gco_data, &work, i, values, trees, face_trees, sliver_tol, width_tol, intersect_tol);
    for (Curve_segment_tree *t : trees)
        if (t) free_curve_segment_tree(t);
    return result;
}
