// The definition data of a face's topology: the tree of records (face,
// surface, loops, directed edges with their uv curves, and inside a shell
// the shared edges and vertices) from which the database layer creates a
// face or a shell. Nothing here writes to the database; the face and shell
// writers own the transactions and the created entities.
//
// The scratch map: one int per gco id, -1 when untouched. A face or shell
// write marks the entries it uses and keeps their ids in a list, so that
// resetting the map and counting what was written cost in proportion to the
// face or shell, never to the model.
//
// Every record is held by its owner from the moment it is made, so that a
// failed allocation further on releases it as the exception unwinds to the
// builder that reports it.
#include "rerere/topology_writers.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/surface_eval.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// What a builder reports when a record cannot be allocated; the shared-edge
// builder's line has always been written without its line end.
constexpr char ALLOCATION_FAILED[] = "Memory allocation error\n";
constexpr char EDGE_ALLOCATION_FAILED[] = "Memory allocation error";

// ---- records ------------------------------------------------------------------------------------

// A new record; std::bad_alloc when the heap is full or when the entity
// library's test switch says this allocation fails.
template <class T, class... Args> std::unique_ptr<T> new_record(Args &&...args)
{
    // Throwing the same exception as a full heap sends a simulated failure down the same unwinding
    // path as a real one.
    if (gco_allocation_fails_now()) throw std::bad_alloc();
    return std::make_unique<T>(std::forward<Args>(args)...);
}

// A curve record that owns the geometry record.
template <class G> DbasisDefDataCurve *new_curve_record(std::unique_ptr<G> geometry)
{
    // The geometry stays with its unique_ptr until the curve record exists, so a throw here still
    // frees it. Releasing it before this line would leak it on a failed allocation, and not
    // releasing it afterwards would free it twice, because the curve has taken it over.
    std::unique_ptr<DbasisDefDataCurve> curve = new_record<DbasisDefDataCurve>(geometry.get(), true);
    geometry.release();
    return curve.release();
}

// ---- the scratch map's marks ------------------------------------------------------------------

Rerere_face_marks &face_marks = rerere_state.face_marks;

// Records an id in the marked list only when its entry goes from negative to set, so an id marked
// again is listed once and later counted once. The value must not be negative, and the id must
// already be known to lie inside the map, as nothing is tested here. Edges and vertices store
// their position in the shell's lists; curves, surfaces and faces store 1, which only says they
// were used.
void mark_entry(int *map, int id, int value)
{
    if (map[id] < 0) face_marks.marked.push_back(id);
    map[id] = value;
}

// ---- checked access to the model ----------------------------------------------------------------

// The entity's data when the id names a live entity of the type, else null.
void *entity_of_type(Gco_data *gco_data, int num_ents, int id, int type)
{
    // Id 0 is a valid index here. Callers for which 0 has another meaning, such as an edgeptr
    // entry, have to test for it themselves.
    if (id < 0 || id >= num_ents) return nullptr;
    const Gco_data &record = gco_data[id];
    if (!record.header || !record.entity || record.header->entity_type != type) return nullptr;
    return record.entity;
}

// Gives 0 when the id is out of range or its slot has no header or no entity. Callers that match a
// type may therefore read the slot's entity without testing the id again.
int entity_type_of(Gco_data *gco_data, int num_ents, int id)
{
    if (id < 0 || id >= num_ents || !gco_data[id].header || !gco_data[id].entity) return 0;
    return gco_data[id].header->entity_type;
}

// The face when it is a face whose loop arrays agree with its counts.
Gco_face *checked_face(Gco_data *gco_data, int num_ents, int face_id)
{
    Gco_face *face = static_cast<Gco_face *>(entity_of_type(gco_data, num_ents, face_id, GCO_FACE));
    if (!face || face->ndom < 1 || !face->nedges || !face->edgeptr || !face->direction || !face->edgecurve)
        return nullptr;
    // A negative count would shift the start of each later loop backwards in the face's arrays. A
    // count of zero is accepted and gives a loop without directed edges.
    for (int d = 0; d < face->ndom; ++d)
        if (face->nedges[d] < 0) return nullptr;
    return face;
}

// The loops of a face lie end to end in edgeptr, direction and edgecurve, so a loop starts after
// the sum of the counts before it. With counts 4, 3 and 2, loop 2 starts at index 7.
int first_edge_of_loop(const Gco_face *face, int loop)
{
    int first = 0;
    for (int d = 0; d < loop; ++d) first += face->nedges[d];
    return first;
}


// Only reports: an invalid record is still handed on and the build continues. The vertex and face
// formats use the id alone, and their callers pass 0 as the index.
void print_validity(bool valid, const char *ok_format, const char *bad_format, int id, int index)
{
    print_progress_debug(valid ? ok_format : bad_format, id, index);
}

// A vertex record, made once per shell: taken from the list when its map
// entry says it was made already. Null when the id names no vertex.
DbasisDefDataVertex *shell_vertex(Gco_data *gco_data, int num_ents, int vertex_id, int *map,
                                  IcArray<DbasisDefDataVertex *> *vertices)
{
    // The type is tested before the map is read, because the id comes from the model and would
    // otherwise index the map unchecked.
    const Gco_vertex *vertex = static_cast<const Gco_vertex *>(entity_of_type(gco_data, num_ents, vertex_id,
                                                                              GCO_VERTEX));
    if (!vertex) {
        print_progress_error("Error: gco id %d is not a vertex\n", vertex_id);
        rerere_error_flag = 1;
        return nullptr;
    }
    // The entry is the vertex's position in the list. An entry beyond the list's end does not
    // belong to this list, so a new record is made instead.
    if (map[vertex_id] >= 0 && map[vertex_id] < vertices->get_size()) return (*vertices)[map[vertex_id]];
    std::unique_ptr<DbasisDefDataVertex> record = new_record<DbasisDefDataVertex>(vertex->org, 0.0, false, false);
    if (translator_options.sdb_diags) {
        DbasisErrorDescription problem;
        print_validity(record->is_valid(&problem, true, false, nullptr, nullptr), "Vertex defdata OK for Vertex gco %d\n",
                       "Vertex defdata is INVALID for Vertex gco %d\n", vertex_id, 0);
    }
    vertices->append(record.get());
    // The position is read from the list's size, so the append has to come first: the third vertex
    // leaves a size of 3 and gets entry 2.
    mark_entry(map, vertex_id, vertices->get_size() - 1);
    return record.release();
}

// The vertex of an edge without 3D geometry (edgeptr 0): the start vertex,
// among the loop's edges with geometry, nearest to the surface point at the
// start of this edge's uv curve. -1 when there is none.
int nearest_loop_vertex(Gco_data *gco_data, int num_ents, int face_id, const Gco_face *face, int edge_index)
{
    const Gco_pcurve *uv = face->edgecurve[edge_index];
    // Without a uv point there is nothing to measure from, which gives -1 and leaves the message
    // to the caller. A failed surface evaluation below gives -2 instead, which tells the caller
    // that the error is already reported.
    if (!uv || !uv->points || uv->npoints < 1) return -1;
    // The origin is added: a uv curve's points are stored relative to it,
    // and a raw x, y would name another point for a curve with an origin.
    const double at[2] = {uv->points[0] + uv->origin[0], uv->points[1] + uv->origin[1]};
    double point[3];
    if (eval_surface_points(gco_data, face->surfid, 1, at, point) != 0) {
        print_progress_error("Error: Unable to evaluate face surface for face id %d edge %d\n", face_id, edge_index);
        rerere_error_flag = 1;
        return -2;
    }
    // Finds the loop that holds edge_index, so that only vertices of that loop compete. With
    // counts 4 and 3 and edge_index 5, the first loop ends at 4, so first becomes 4, loop becomes
    // 1 and edges 4 to 6 are searched. Empty loops are stepped over.
    int loop = 0, first = 0;
    while (loop < face->ndom && first + face->nedges[loop] <= edge_index) first += face->nedges[loop++];
    int best = -1;
    // Also the search limit: a vertex at this distance or further is never chosen, and if no
    // nearer one exists the result stays -1.
    double best_distance = 100000.0;
    for (int k = first; loop < face->ndom && k < first + face->nedges[loop]; ++k) {
        const Gco_edge *edge =
            static_cast<const Gco_edge *>(entity_of_type(gco_data, num_ents, face->edgeptr[k], GCO_EDGE));
        // Entries of 0 or below name no edge. The explicit test matters for 0, which
        // entity_of_type would look up as an ordinary id.
        if (face->edgeptr[k] <= 0 || !edge) continue;
        // The vertex at which the loop enters the edge: vertid[0] when the edge is run forwards,
        // vertid[1] when it is run against its direction.
        const int vertex_id = edge->vertid[face->direction[k] == 1 ? 0 : 1];
        const Gco_vertex *vertex =
            static_cast<const Gco_vertex *>(entity_of_type(gco_data, num_ents, vertex_id, GCO_VERTEX));
        if (!vertex) continue;
        const double dx = vertex->org[0] - point[0], dy = vertex->org[1] - point[1], dz = vertex->org[2] - point[2];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The strict comparison keeps the earlier vertex in the loop when two are equally near.
        if (distance < best_distance) {
            best_distance = distance;
            best = vertex_id;
        }
    }
    return best;
}

}  // namespace

// ---- scratch map ------------------------------------------------------------------------------------

void reset_face_scratch_map(int *map, int num_ents)
{
    // A map is recognised by its address and size. A new one is filled completely; a known one has
    // only its marked entries put back to -1. Entries must therefore be set through mark_entry
    // alone, since a value written directly would survive this reset and be taken for a position
    // in the next face's or shell's lists.
    if (map != face_marks.map || num_ents != face_marks.size) {
        for (int i = 0; i < num_ents; ++i) map[i] = -1;
        face_marks.map = map;
        face_marks.size = num_ents;
    } else {
        for (int id : face_marks.marked) map[id] = -1;
    }
    face_marks.marked.clear();
}

// ---- edge curves --------------------------------------------------------------------------------------

namespace {

// Chooses the record by the type of the curve entity: a conic gives an ellipse, a string a line
// and a pcurve a spline. The output is set only on success, and each failure is reported here with
// the curve's id.
int edge_curve_defdata(Gco_data *gco_data, int num_ents, int curve_id, DbasisDefDataCurve **curve)
{
    const int type = entity_type_of(gco_data, num_ents, curve_id);
    if (type == GCO_CONIC) {
        double centre[3], major[3], minor[3], ratio, angles[2];
        if (get_conic_ellipse_data(gco_data, curve_id, centre, major, minor, &ratio, angles) != 0) {
            print_progress_error("Error: Unable to obtain data for Conic gco id %d\n", curve_id);
            rerere_error_flag = 1;
            return -1;
        }
        *curve = new_curve_record(new_record<DbasisDefDataEllipse>(centre, major, minor, ratio, angles));
        return 0;
    }
    if (type == GCO_STRING) {
        // A line through the first two points; an edge's string is a straight segment.
        const Gco_string *string = static_cast<const Gco_string *>(gco_data[curve_id].entity);
        if (string->nsections < 1 || !string->sections || string->sections[0].npoints < 2 ||
            !string->sections[0].points) {
            print_progress_error("Error: Unable to obtain definition data for curve gco id %d\n", curve_id);
            rerere_error_flag = 1;
            return -1;
        }
        const double *p = string->sections[0].points;
        // Points are stored as consecutive x, y, z. The vector is the plain difference and is not
        // normalised, so its length is that of the segment: (1, 2, 3) and (4, 6, 3) give (3, 4,
        // 0).
        const double vector[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
        *curve = new_curve_record(new_record<DbasisDefDataLine>(p, vector));
        return 0;
    }
    if (type == GCO_PCURVE) {
        std::unique_ptr<DbasisDefDataSplCurve> record = new_record<DbasisDefDataSplCurve>();
        Gco_pcurve *pcurve = static_cast<Gco_pcurve *>(gco_data[curve_id].entity);
        const int result = get_pcurve_spline_data(&pcurve, 3, record.get());
        // The call gets the address of the local pointer and may replace the curve, so the pointer
        // goes back into the model before the result is tested. Returning first could leave the
        // slot pointing at the earlier curve.
        gco_data[curve_id].entity = pcurve;
        if (result != 0) {
            print_progress_error("Error: Unable to obtain definition data for curve gco id %d\n", curve_id);
            rerere_error_flag = 1;
            return -1;
        }
        *curve = new_curve_record(std::move(record));
        return 0;
    }
    print_progress_error("Error: Unrecognised type for curve gco id %d\n", curve_id);
    rerere_error_flag = 1;
    return -1;
}

}  // namespace

// On success the caller owns the record and has to put it under an owner before anything else can
// throw. On failure the output stays null.
int get_edge_curve_defdata(Gco_data *gco_data, int num_ents, int curve_id, DbasisDefDataCurve **curve)
{
    *curve = nullptr;
    return run_allocating_step(ALLOCATION_FAILED, [&] { return edge_curve_defdata(gco_data, num_ents, curve_id, curve); });
}

// ---- shared edges -------------------------------------------------------------------------------------

namespace {

// Serves a face inside a shell. The sign of edgeptr picks the case: above 0 it is an edge id,
// below 0 it is minus a vertex id, so -57 means vertex 57, and 0 means the vertex has to be
// searched for. The face is read without tests, so face_id must already have passed checked_face,
// and both lists must be given.
int edge_defdata(Gco_data *gco_data, int num_ents, int face_id, int edge_index, int *map, DbasisDefDataDirEdge *diredge,
                 DbasisDefDataEdge **edge_out, IcArray<DbasisDefDataEdge *> *edges,
                 IcArray<DbasisDefDataVertex *> *vertices)
{
    const Gco_face *face = static_cast<const Gco_face *>(gco_data[face_id].entity);
    const int e = face->edgeptr[edge_index];
    const bool sense = face->direction[edge_index] == -1;
    DbasisDefDataEdge *record = nullptr;

    if (e < 1) {
        int vertex_id = -e;
        if (e == 0) {
            vertex_id = nearest_loop_vertex(gco_data, num_ents, face_id, face, edge_index);
            // -2 was already reported by the search, so no second message is added.
            if (vertex_id == -2) return -1;
            if (vertex_id < 0) {
                // A loop without any edge of geometry gives no vertex to close on.
                print_progress_error("Error: No vertex found for face gco id %d edge %d\n", face_id, edge_index);
                rerere_error_flag = 1;
                return -1;
            }
        }
        DbasisDefDataVertex *vertex = shell_vertex(gco_data, num_ents, vertex_id, map, vertices);
        if (!vertex) return -1;
        const double range[2] = {0.0, 0.0};
        // An edge that shrinks to a point has no curve, an empty range and the same vertex at both
        // ends. The directed edge's 3D range and sense are not touched in this case and keep the
        // values it was made with.
        std::unique_ptr<DbasisDefDataEdge> made = new_record<DbasisDefDataEdge>(nullptr, diredge, false, range, 0.0, 2);
        made->start_vertex = vertex;
        made->end_vertex = vertex;
        // Never shared, so its position is not kept in the map.
        edges->append(made.get());
        record = made.release();
    } else {
        const Gco_edge *edge = static_cast<const Gco_edge *>(entity_of_type(gco_data, num_ents, e, GCO_EDGE));
        if (!edge) {
            print_progress_error("Error: gco id %d is not an edge\n", e);
            rerere_error_flag = 1;
            return -1;
        }
        // get_edge_curve_range is not given the entity count, so the upper bound has to be tested
        // before the call.
        if (edge->curvid >= num_ents) {
            print_progress_error("Error: Edge gco id %d has curve id %d out of range\n", e, edge->curvid);
            rerere_error_flag = 1;
            return -1;
        }
        double range[2];
        // Read before the test for an existing edge, because the range goes into the directed edge
        // on a first use and on every later one.
        if (get_edge_curve_range(gco_data, edge->curvid, range) != 0) return -1;
        // The first face to reach an edge makes the record and passes its own use to the
        // constructor. A later face finds the position in the map and only appends its directed
        // edge and sense, so an edge between two faces ends up as one record with two uses.
        if (map[e] < 0 || map[e] >= edges->get_size()) {
            DbasisDefDataCurve *curve = nullptr;
            if (get_edge_curve_defdata(gco_data, num_ents, edge->curvid, &curve) != 0) return -1;
            // Holds the curve until the edge record has taken it over. Without it, a throw from
            // mark_entry or new_record would leak the curve.
            std::unique_ptr<DbasisDefDataCurve> owned_curve(curve);
            mark_entry(map, edge->curvid, 1);
            std::unique_ptr<DbasisDefDataEdge> made = new_record<DbasisDefDataEdge>(curve, diredge, sense, range, 0.0, 1);
            owned_curve.release();
            for (int i = 0; i < 2; ++i) {
                DbasisDefDataVertex *vertex = shell_vertex(gco_data, num_ents, edge->vertid[i], map, vertices);
                if (!vertex) return -1;
                (i == 0 ? made->start_vertex : made->end_vertex) = vertex;
            }
            edges->append(made.get());
            record = made.release();
            // Set only after the edge is complete and in the list, so an edge whose vertices could
            // not be made leaves no position behind for a later face to follow.
            mark_entry(map, e, edges->get_size() - 1);
        } else {
            record = (*edges)[map[e]];
            DbasisDefDataEdgeUse use;
            use.diredge = diredge;
            use.sense = sense;
            record->uses.append(use);
        }
        diredge->range_3d[0] = range[0];
        diredge->range_3d[1] = range[1];
        diredge->sense_3d = sense;
    }
    if (translator_options.sdb_diags) {
        DbasisErrorDescription problem;
        print_validity(record->is_valid(&problem, true, false, nullptr, nullptr), "Edge defdata OK for Face gco %d edge [%d]\n",
                       "Edge defdata is INVALID for Face gco %d edge [%d]\n", face_id, edge_index);
    }
    *edge_out = record;
    return 0;
}

}  // namespace

// The map and both lists must stay the same for all faces of a shell, since the map's entries are
// positions in exactly these lists.
int get_edge_defdata(Gco_data *gco_data, int num_ents, int face_id, int edge_index, int *map,
                     DbasisDefDataDirEdge *diredge, DbasisDefDataEdge **edge_out,
                     IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices)
{
    *edge_out = nullptr;
    return run_allocating_step(EDGE_ALLOCATION_FAILED, [&] {
        return edge_defdata(gco_data, num_ents, face_id, edge_index, map, diredge, edge_out, edges, vertices);
    });
}

// ---- directed edges, loops and faces --------------------------------------------------------------

namespace {

// Works in two ways. Without an edge list the face stands alone, and the directed edge itself
// carries the 3D curve, range and sense. With a list the face belongs to a shell, and the 3D side
// comes from a shared edge record made or found by get_edge_defdata. The uv curve is required in
// both cases.
int diredge_defdata(Gco_data *gco_data, int num_ents, int face_id, int edge_index, int *map,
                    DbasisDefDataDirEdge **diredge_out, IcArray<DbasisDefDataEdge *> *edges,
                    IcArray<DbasisDefDataVertex *> *vertices)
{
    Gco_face *face = static_cast<Gco_face *>(gco_data[face_id].entity);
    const bool alone = edges == nullptr;

    std::unique_ptr<DbasisDefDataSplCurve> uv_record = new_record<DbasisDefDataSplCurve>();
    // The address of the face's own slot is passed, so a curve replaced by the call is at once the
    // one the face holds. An empty slot fails the first test and never reaches the call.
    if (!face->edgecurve[edge_index] || get_pcurve_spline_data(&face->edgecurve[edge_index], 2, uv_record.get()) != 0) {
        print_progress_error("Error: Unable to obtain 2D edge definition data for gco id %d edge %d\n", face_id,
                             edge_index);
        rerere_error_flag = 1;
        return -1;
    }
    // The range is read from the curve the spline data was taken from, after
    // its trim: whether a cut restarts the knots at 0 or keeps their values,
    // range and data then agree.
    const Gco_pcurve *uv = face->edgecurve[edge_index];
    // With 4 points of degree 3 the range runs from knots[0] to knots[5].
    const double range_2d[2] = {uv->knots[0], uv->knots[uv->npoints + uv->degree - 2]};
    std::unique_ptr<DbasisDefDataCurve> curve_2d(new_curve_record(std::move(uv_record)));

    const int e = face->edgeptr[edge_index];
    // An edge without 3D geometry is never treated as reversed, whatever its direction entry says.
    const bool reversed = e > 0 && face->direction[edge_index] == -1;
    double range_3d[2] = {0.0, 0.0};
    std::unique_ptr<DbasisDefDataCurve> curve_3d;
    int curve_id = -1;
    // A face on its own may have edges with an edgeptr of 0 or below: they get no 3D curve, keep
    // the range 0 to 0 and are no error.
    if (alone && e > 0) {
        const Gco_edge *edge = static_cast<const Gco_edge *>(entity_of_type(gco_data, num_ents, e, GCO_EDGE));
        if (!edge) {
            print_progress_error("Error: gco id %d is not an edge\n", e);
            rerere_error_flag = 1;
            return -1;
        }
        curve_id = edge->curvid;
        if (curve_id >= num_ents) {
            print_progress_error("Error: Edge gco id %d has curve id %d out of range\n", e, curve_id);
            rerere_error_flag = 1;
            return -1;
        }
        DbasisDefDataCurve *curve = nullptr;
        if (get_edge_curve_range(gco_data, curve_id, range_3d) != 0) return -1;
        if (get_edge_curve_defdata(gco_data, num_ents, curve_id, &curve) != 0) return -1;
        curve_3d.reset(curve);
    }
    // Both curves are released only after this succeeds, so a failed allocation still frees them.
    // In a shell the last argument is false and the 3D range is empty at this point; edge_defdata
    // fills in both afterwards for edges with geometry.
    std::unique_ptr<DbasisDefDataDirEdge> diredge = new_record<DbasisDefDataDirEdge>(
        curve_2d.get(), range_2d, false, curve_3d.get(), nullptr, reversed, range_3d, alone && reversed);
    curve_2d.release();
    curve_3d.release();
    if (!alone) {
        DbasisDefDataEdge *edge = nullptr;
        // The edge record stores this pointer among its uses, so the directed edge has to exist
        // before its edge and must not be replaced by a copy later.
        if (get_edge_defdata(gco_data, num_ents, face_id, edge_index, map, diredge.get(), &edge, edges, vertices) !=
            0) {
            print_progress_error("Error: Unable to obtain Edge definition data for gco id %d edge %d\n", face_id,
                                 edge_index);
            rerere_error_flag = 1;
            return -1;
        }
        diredge->edge = edge;
    } else if (e > 0) {
        // In a face on its own only the curve is marked, not the edge or its vertices, so the
        // statistics count no edges or vertices for such a face.
        mark_entry(map, curve_id, 1);
    }
    if (translator_options.sdb_diags) {
        DbasisErrorDescription problem;
        print_validity(diredge->is_valid(&problem, true, false, nullptr, nullptr),
                       "Diredge defdata OK for Face gco %d edge [%d]\n",
                       "Diredge defdata is INVALID for Face gco %d edge [%d]\n", face_id, edge_index);
    }
    *diredge_out = diredge.release();
    return 0;
}

}  // namespace

// Pass null for edges to build a face on its own, or both lists to build one inside a shell. The
// edge index counts through all loops of the face, not from the start of its loop.
int get_diredge_defdata(Gco_data *gco_data, int num_ents, int face_id, int edge_index, int *map,
                        DbasisDefDataDirEdge **diredge_out, IcArray<DbasisDefDataEdge *> *edges,
                        IcArray<DbasisDefDataVertex *> *vertices)
{
    *diredge_out = nullptr;
    return run_allocating_step(ALLOCATION_FAILED, [&] {
        return diredge_defdata(gco_data, num_ents, face_id, edge_index, map, diredge_out, edges, vertices);
    });
}

namespace {

int loop_defdata(Gco_data *gco_data, int num_ents, int face_id, int loop, int *map, DbasisDefDataLoop **loop_out,
                 IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices)
{
    const Gco_face *face = static_cast<const Gco_face *>(gco_data[face_id].entity);
    const int first = first_edge_of_loop(face, loop);
    std::unique_ptr<DbasisDefDataLoop> record = new_record<DbasisDefDataLoop>();
    record->diredges.set_size(face->nedges[loop]);
    for (int k = 0; k < face->nedges[loop]; ++k) {
        DbasisDefDataDirEdge *diredge = nullptr;
        // With loops of 4 and 3 edges, the third edge of loop 1 is index 4 + 2 = 6 in the face's
        // arrays. On failure each level adds its own line, so one bad edge leaves a trail of
        // messages from the edge up to the face.
        if (get_diredge_defdata(gco_data, num_ents, face_id, first + k, map, &diredge, edges, vertices) != 0) {
            print_progress_error("Error: Unable to obtain diredge definition data for Face gco id %d\n", face_id);
            rerere_error_flag = 1;
            return -1;
        }
        record->diredges[k] = diredge;
    }
    if (translator_options.sdb_diags) {
        DbasisErrorDescription problem;
        print_validity(record->is_valid(&problem, true, false, nullptr, nullptr),
                       "Loop defdata OK for Face gco %d domain [%d]\n", "Loop defdata is INVALID for Face gco %d domain [%d]\n",
                       face_id, loop);
    }
    *loop_out = record.release();
    return 0;
}

}  // namespace

// The loop number must lie between 0 and ndom - 1 of a face that has passed checked_face, because
// neither is tested on the way down.
int get_loop_defdata(Gco_data *gco_data, int num_ents, int face_id, int loop, int *map, DbasisDefDataLoop **loop_out,
                     IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices)
{
    *loop_out = nullptr;
    return run_allocating_step(ALLOCATION_FAILED, [&] {
        return loop_defdata(gco_data, num_ents, face_id, loop, map, loop_out, edges, vertices);
    });
}

namespace {

// Tests the face once for all the builders below it, then makes the surface, then the loops.
// Anything attached to the face record is released with it when a later step fails.
int face_defdata(Gco_data *gco_data, int num_ents, int face_id, int *map, DbasisDefDataFace **face_out,
                 IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices)
{
    const Gco_face *face = checked_face(gco_data, num_ents, face_id);
    if (!face) {
        print_progress_error("Error: gco id %d is not a face\n", face_id);
        rerere_error_flag = 1;
        return -1;
    }
    const Gco_psurface *psurface =
        static_cast<const Gco_psurface *>(entity_of_type(gco_data, num_ents, face->surfid, GCO_PSURFACE));
    // Only a psurface can be converted, so a face lying on another kind of surface is refused
    // before any record is made.
    if (!psurface) {
        print_progress_error("Error: Base surface for face gco id %d is not a Psurface\n", face_id);
        rerere_error_flag = 1;
        return -1;
    }
    std::unique_ptr<DbasisDefDataSplSurface> spline = new_record<DbasisDefDataSplSurface>();
    if (get_psurface_spline_data(psurface, spline.get()) != 0) {
        print_progress_error("Error: Unable to obtain definition data for psurface gco id %d\n", face_id);
        rerere_error_flag = 1;
        return -1;
    }
    std::unique_ptr<DbasisDefDataFace> record = new_record<DbasisDefDataFace>();
    record->surface = new_record<DbasisDefDataSurface>().release();
    // The spline leaves its unique_ptr only when the surface record that takes it over already
    // exists and hangs on the face.
    record->surface->set(spline.release(), true);
    record->outer_loops.set_size(1);
    // Loop 0 is the outer loop and the others are inner ones, moved down by one: with ndom 3,
    // loops 1 and 2 become inner_loops[0] and inner_loops[1].
    if (face->ndom > 1) record->inner_loops.set_size(face->ndom - 1);
    for (int d = 0; d < face->ndom; ++d) {
        DbasisDefDataLoop *loop = nullptr;
        if (get_loop_defdata(gco_data, num_ents, face_id, d, map, &loop, edges, vertices) != 0) {
            print_progress_error("Error: Unable to obtain loop definition data for face gco id %d loop %d\n", face_id,
                                 d);
            rerere_error_flag = 1;
            return -1;
        }
        if (d == 0)
            record->outer_loops[0] = loop;
        else
            record->inner_loops[d - 1] = loop;
    }
    if (translator_options.sdb_diags) {
        DbasisErrorDescription problem;
        print_validity(record->is_valid(&problem, true, false, edges, vertices), "Face defdata OK for Face gco %d\n",
                       "Face defdata is INVALID for Face gco %d\n", face_id, 0);
    }
    // Marked last, so a face that fails is not counted as written. Curves, edges and vertices
    // finished before the failure are marked already and stay so until the next reset.
    mark_entry(map, face_id, 1);
    mark_entry(map, face->surfid, 1);
    *face_out = record.release();
    return 0;
}

}  // namespace

// The map must have been through reset_face_scratch_map first. For a shell, reset it once before
// the first face and not between faces, or the positions are lost and a shared edge would be made
// again for its second face.
int get_face_defdata(Gco_data *gco_data, int num_ents, int face_id, int *map, DbasisDefDataFace **face_out,
                     IcArray<DbasisDefDataEdge *> *edges, IcArray<DbasisDefDataVertex *> *vertices)
{
    *face_out = nullptr;
    return run_allocating_step(ALLOCATION_FAILED, [&] {
        return face_defdata(gco_data, num_ents, face_id, map, face_out, edges, vertices);
    });
}

// ---- statistics -------------------------------------------------------------------------------------------

void count_written_face_entities(Gco_data *gco_data, int *map, int num_ents, int column)
{
    // Any column other than standalone counts as subordinate. The choice affects the face row
    // alone; everything below a face is always subordinate.
    if (column != RERERE_STANDALONE) column = RERERE_SUBORDINATE;
    // Each id is in the list once, so an edge shared by two faces counts as one edge. The count
    // has to run before the next reset, which empties the list, and a map other than the one last
    // reset counts nothing.
    for (int id : face_marks.marked) {
        if (map != face_marks.map || id >= num_ents || map[id] < 0) continue;
        switch (entity_type_of(gco_data, num_ents, id)) {
        case GCO_CONIC: ++rerere_entity_stats[DBASIS_ELLIPSE][RERERE_SUBORDINATE]; break;
        case GCO_STRING: ++rerere_entity_stats[DBASIS_LINE][RERERE_SUBORDINATE]; break;
        case GCO_PCURVE: ++rerere_entity_stats[DBASIS_SPLINE_CURVE][RERERE_SUBORDINATE]; break;
        case GCO_PSURFACE: ++rerere_entity_stats[DBASIS_SPLINE_SURFACE][RERERE_SUBORDINATE]; break;
        case GCO_VERTEX: ++rerere_entity_stats[DBASIS_VERTEX][RERERE_SUBORDINATE]; break;
        case GCO_EDGE: ++rerere_entity_stats[DBASIS_EDGE][RERERE_SUBORDINATE]; break;
        case GCO_FACE: {
            const Gco_face *face = static_cast<const Gco_face *>(gco_data[id].entity);
            ++rerere_entity_stats[DBASIS_FACE][column];
            // Directed edges, surface curves and loops have no marks of their own and are derived
            // from the face's counts: loops of 4 and 3 edges add 7 directed edges, 7 surface
            // curves and 2 loops. A shared edge therefore adds a directed edge for each face that
            // uses it.
            for (int d = 0; d < face->ndom; ++d) {
                rerere_entity_stats[DBASIS_DIREDGE][RERERE_SUBORDINATE] += face->nedges[d];
                rerere_entity_stats[DBASIS_SURFACE_CURVE][RERERE_SUBORDINATE] += face->nedges[d];
            }
            rerere_entity_stats[DBASIS_LOOP][RERERE_SUBORDINATE] += face->ndom;
            break;
        }
        default: break;
        }
    }
}
