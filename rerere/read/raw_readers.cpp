// Readers of raw point data and chains of the RERERE read leg: polygon
// curves (pieces of at most 1365 points as pcurves, strings or csts by the
// raw-data switch), composite curves over their members, and scans as
// faceted solids of their triangles.
#include "rerere/read/rerere_read.h"
#include "rerere/read/read_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/curve_ops.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The most points one string entity holds; longer polygons are cut into
// pieces that share their end points.
constexpr int kMaxPiecePoints = 1365;

int memory_error()
{
    print_progress_error("Memory allocation error\n");
    return -1;
}

// Header, database id and group membership of an entity the readers here
// make; the data is released when the header cannot be made.
template <class Data>
int place_raw_entity(Gco_data *gco_data, int *next_id, Data *data, void (*free_data)(Data **), int gco_type,
                     const DbasisEntity &entity, bool group_member)
{
    Gco_entity_header *header = create_entity_header(600, gco_type, rerere_read_layer(entity.get_layer_number()),
                                                     'm', 'y', 'y', 'n');
    // From the call on, the data belongs to this function: it is freed here on failure and held by
    // the block on success, so callers must not free it.
    if (!header) {
        free_data(&data);
        return memory_error();
    }
    // The caller must have made room for this record, since just the bare array is at hand. The id
    // counter moves on success alone.
    const int id = *next_id;
    gco_data[id].header = header;
    gco_data[id].entity = data;
    gco_data[id].he_id = entity.get_id();
    // Pieces read for a composite curve come with group_member false, so that the composite joins
    // the group in their place.
    if (group_member && translator_options.groups && rerere_read_state.current_group_id >= 0)
        add_group_member(gco_data, rerere_read_state.current_group_id, id);
    ++*next_id;
    return 0;
}

// Gives the number of doubles stored per point for each polygon type. The first three are the
// coordinates and the rest are skipped by the reader. Zero means an unknown type.
int polygon_stride(int type)
{
    switch (type) {
    case 1: case 5: return 3;
    case 2: return 4;
    case 3: return 6;
    case 4: return 7;
    default: return 0;
    }
}

// Pieces of a polygon of n points: each after the first adds up to 1364.
int polygon_piece_count(int npoints)
{
    if (npoints < 2) return 0;
    // 1365 points give 1363 / 1364 + 1 = 1 piece, and 1366 give 2. Two full pieces cover 2729
    // points, because the point where they meet is counted in both.
    return (npoints - 2) / (kMaxPiecePoints - 1) + 1;
}

}  // namespace

// ---- polygon curves ------------------------------------------------------------------------

int read_rerere_polygon_curve(const DbasisPolygon &polygon, Gco_data *gco_data, int *next_id)
{
    const auto &o = rerere_read_options;
    const bool to_bsp = o.mc_to_bsp == MC_TO_BSP_ON, to_lin = o.mc_to_lin == MC_TO_LIN_ON,
               to_cst = o.mc_to_cst == MC_TO_CST_ON;
    // With all three switches off, polygons are left out on purpose, and that is no error.
    if (!to_bsp && !to_lin && !to_cst) return 0;
    const int type = polygon.get_type();
    const int stride = polygon_stride(type);
    if (stride == 0) {
        print_progress_error("Error: Unknown Polygon Crv type = %d, #%d\n", type, polygon.get_id());
        translator_options.read_errors = 1;
        return -1;
    }
    const int n = polygon.get_n_points();
    const double *raw = polygon.get_points_ptr();
    // A polygon of fewer than two points also gives 0 without a record. The composite reader
    // notices this by the id counter not having moved.
    if (n < 2) return 0;
    if (!raw) return -1;

    std::vector<double> xyz;
    std::vector<double> rel, knots;
    try {
        xyz.resize(3 * static_cast<size_t>(n));
        if (to_bsp) {
            // The relative points and the knots serve the pcurve form alone. One knot array does
            // for all pieces, since each piece counts its parameter from 0.
            rel.resize(4 * static_cast<size_t>(n));
            knots.resize(kMaxPiecePoints);
        }
    } catch (...) {
        return memory_error();
    }
    // The points are packed to three doubles each: with a stride of 6, point 2 starts at raw[12]
    // and lands at xyz[6].
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) xyz[3 * static_cast<size_t>(i) + c] = raw[static_cast<size_t>(i) * stride + c];
    // All pieces share the first point of the whole polygon as origin, and the pcurve points are
    // stored relative to it.
    const double *origin = xyz.data();
    if (to_bsp) {
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                rel[4 * static_cast<size_t>(i) + c] = xyz[3 * static_cast<size_t>(i) + c] - origin[c];
            rel[4 * static_cast<size_t>(i) + 3] = 1.0;
        }
        // The parameter of a point is its index within the piece, so a full piece runs from 0 to
        // 1364 and the extents end at count - 1.
        for (int k = 0; k < kMaxPiecePoints; ++k) knots[static_cast<size_t>(k)] = k;
    }

    const int first = *next_id;
    const bool member = rerere_read_state.reading_comp_curve_members == 0;
    // Each step goes forward by one less than the piece length, so the end point is used again as
    // the next start. For 2000 points the pieces start at 0 and 1364 with 1365 and 636 points;
    // then start is 1999, one point is left, and the loop ends.
    for (int start = 0; n - start > 1;) {
        const int count = std::min(n - start, kMaxPiecePoints);
        const double *piece = xyz.data() + 3 * static_cast<size_t>(start);
        int result;
        // When several switches are on, pcurves win over strings, and strings over csts.
        if (to_bsp) {
            const double extents[2] = {0.0, static_cast<double>(count - 1)};
            Gco_pcurve *data = create_pcurve(702, 1, count, rel.data() + 4 * static_cast<size_t>(start), knots.data(),
                                             origin, 0, extents, 1, 0, 0, 126, 0);
            if (!data) return -1;
            result = place_raw_entity(gco_data, next_id, data, &free_pcurve, GCO_PCURVE, polygon, member);
        } else if (to_lin) {
            Gco_string *data = create_polyline_string(count, piece);
            if (!data) return -1;
            result = place_raw_entity(gco_data, next_id, data, &free_string, GCO_STRING, polygon, member);
        } else {
            std::vector<int> pairs(2 * static_cast<size_t>(count), 0);
            Gco_cst *data = create_cst(2900, count, 0, pairs.data(), piece);
            if (!data) return memory_error();
            result = place_raw_entity(gco_data, next_id, data, &free_cst, GCO_CST, polygon, member);
        }
        if (result != 0) return -1;
        start += count - 1;
    }
    // The name is put on the first piece alone, however many there are.
    if (o.read_names && *next_id > first) {
        const char *name = polygon.get_name();
        if (name && *name) add_tag_attribute(gco_data, first, name);
    }
    return 0;
}

// ---- composite curves ----------------------------------------------------------------------

namespace {

// The records a composite member's read adds: a polygon member one per
// piece, any other one.
int member_need(const DbasisEntity &member)
{
    // A polygon of 3000 points needs 2998 / 1364 + 1 = 3 records. The lower limit of 1 covers a
    // polygon too short to give a piece.
    if (member.get_entity_type() != DBASIS_POLYGON) return 1;
    return std::max(1, polygon_piece_count(DbasisPolygon::cast(member).get_n_points()));
}

}  // namespace

int read_rerere_composite_curve(const DbasisCurveComposite &composite, GCO_block_struct *gco_block, int *next_id)
{
    const int cid = composite.get_id();
    if (translator_options.ent_messages) print_progress_read("Beginning read of comp_cv rerere id #%d\n", cid);
    IcArray<DbasisRelPtr> members;
    const int nmembers = composite.get_all_entities(members);
    // A chain of nothing is no curve.
    if (nmembers < 1) return -1;
    // A member can give more than one record, so twice the member count is reserved to start with.
    std::vector<int> ids;
    try {
        ids.reserve(static_cast<size_t>(std::max(nmembers, 0)) * 2);
    } catch (...) {
        return memory_error();
    }

    bool all_read = true;
    // While this is set, polygon members stay out of the current group. Every way out of the loop,
    // by break or by its end, passes the reset below, and a return in between would leave the flag
    // set for later curves.
    rerere_read_state.reading_comp_curve_members = 1;
    for (int i = 0; i < nmembers; ++i) {
        const DbasisEntity member = DbasisEntity::cast(members[i]);
        // The walk's estimate counted the composite once; each member gets
        // the room its own read needs before it is read.
        if (ensure_rerere_read_room(gco_block, *next_id, member_need(member) + 1) != 0) {
            all_read = false;
            break;
        }
        // A reader may answer 0 without making anything, so a counter that has not moved is also
        // taken as a failed member.
        const int before = *next_id;
        if (read_rerere_comp_curve_member(member, gco_block, next_id) != 0 || *next_id == before) {
            all_read = false;
            continue;
        }
        // A cut polygon gives several ids, which enter the chain in order, one after another.
        for (int id = before; id < *next_id; ++id) ids.push_back(id);
    }
    rerere_read_state.reading_comp_curve_members = 0;
    // Fetched after the loop, because making room for members can move the array.
    Gco_data *gco_data = gco_block->gco_data;

    if (!all_read) {
        if (translator_options.ent_messages)
            print_progress_read("Rerere id #%d type comp_cv not all members read\n", cid);
        // No composite will stand for these curves, so those that were read are put into the group
        // themselves, which the flag had held back.
        if (translator_options.groups && rerere_read_state.current_group_id >= 0)
            for (int id : ids) add_group_member(gco_data, rerere_read_state.current_group_id, id);
        return -1;
    }
    // The composite needs a record of its own, and this growth can move the array again.
    if (ensure_rerere_read_room(gco_block, *next_id, 1) != 0) return memory_error();
    gco_data = gco_block->gco_data;

    // This counts the records made, not the members, and the two differ when a polygon was cut.
    const int n = static_cast<int>(ids.size());
    std::vector<int> dirs(static_cast<size_t>(n), 1), cont(static_cast<size_t>(n), -1);
    Gco_comp_crv *data = create_comp_crv(3700, n, ids.data(), dirs.data(), cont.data(), 0, -1.0);
    if (!data) return memory_error();
    const int id = *next_id;
    if (place_raw_entity(gco_data, next_id, data, &free_comp_crv, GCO_COMP_CRV, composite, true) != 0) return -1;
    gco_block->num_ents = *next_id;
    // The members are marked as belonging to another entity once the composite exists. Had it
    // failed, they would have kept their standing as curves of their own.
    for (int m : ids) {
        gco_data[m].header->usage = 'g';
        gco_data[m].header->status = 'n';
    }

    double ends[6];
    // The first three numbers are the start point and the last three the end point. When they
    // cannot be found, the closed flag stays as it was created.
    if (get_curve_end_points(gco_data, id, ends) == 0) {
        const double d[3] = {ends[3] - ends[0], ends[4] - ends[1], ends[5] - ends[2]};
        if (vec3_length(d) <= rerere_read_options.icem_tol) data->closed = 1;
    }
    if (rerere_read_options.read_names) {
        const char *name = composite.get_name();
        if (name && *name) add_tag_attribute(gco_data, id, name);
    }

    IcArray<DbasisRelPtr> attribs;
    const int ndouble = composite.get_attribs(attribs, DBASIS_DOUBLE_ATTRIB);
    for (int i = 0; i < ndouble; ++i) {
        const DbasisDoubleAttrib a = DbasisDoubleAttrib::cast(attribs[i]);
        if (a.is_null()) continue;
        const int kind = a.get_type_identifier();
        // When several attributes of this kind are present, the last one sets the tolerance.
        if (kind == 1) {
            data->tolerance = a.get_value();
        } else if (kind == 5) {
            // A later one replaces an earlier one of the same name.
            if (a.is_dormant())
                set_dormant_angle_tolerance_attribute(gco_data, id, a.get_value());
            else
                set_angle_tolerance_attribute(gco_data, id, a.get_value());
        }
    }
    char name[128];
    if (entity_export_name(composite, name)) add_publish_attribute(gco_data, id, name);
    if (translator_options.ent_messages) print_progress_read("Rerere id #%d type comp_cv read - gco id %d\n", cid, id);
    return 0;
}

// ---- scans ---------------------------------------------------------------------------------

int read_rerere_scan(const DbasisScan &scan, Gco_data *gco_data, int *next_id)
{
    // Just the first scan form is turned into a solid. The second is logged and gives 0 with no
    // record made, and a scan with neither form gives -1.
    if (!scan.has_scan1_implementation()) {
        if (scan.has_scan2_implementation()) {
            print_progress_read("Scan Implementation2 \n");
            return 0;
        }
        return -1;
    }
    print_progress_read("Scan Implementation1 \n");
    const DbasisDataScan1 s = scan.get_scan1_implementation();
    const int face_type = s.get_face_type();
    static const char *const kinds[3] = {"HoldingVertexReferences\n", "HoldingEdgeReferences\n",
                                         "HoldingTriangleStrips\n"};
    if (face_type >= 0 && face_type <= 2) print_progress_info("%s", kinds[face_type]);
    if (face_type != 0 && face_type != 1) {
        // Strips are not decoded: their facets would be undefined.
        print_progress_error("Error: Scan #%d holds no triangles that can be read\n", scan.get_id());
        return -1;
    }
    const int nv = s.get_n_vertices(), ne = s.get_n_edges(), nt = s.get_n_face3s(), dim = s.get_vertex_dimension();
    const double *vertices = s.get_vertex_ptr();
    const int *edges = s.get_edge_ptr();
    const int *tri = s.get_face3_ptr();
    // A null array is accepted where its count is zero. The vertex dimension must be at least 3,
    // because three coordinates are read from each vertex.
    if (nv < 0 || nt < 0 || dim < 3 || (nv > 0 && !vertices) || (nt > 0 && !tri) ||
        (face_type == 1 && nt > 0 && (ne < 1 || !edges))) {
        print_progress_error("Error: Scan #%d has damaged data\n", scan.get_id());
        return -1;
    }
    // Every number is checked before any facet is made, so that a damaged
    // scan is refused whole rather than indexed past its arrays.
    for (long long k = 0; k < 3LL * nt; ++k) {
        const int e = tri[k];
        // Vertex numbers count from 1. Edge numbers do too and carry a sign for the direction of
        // use, so 0 names no edge.
        const bool ok = face_type == 0 ? (e >= 1 && e <= nv) : (e != 0 && e >= -ne && e <= ne);
        if (!ok) {
            print_progress_error("Error: Scan #%d names %s %d it does not hold\n", scan.get_id(),
                                 face_type == 0 ? "vertex" : "edge", e);
            return -1;
        }
    }
    // The edges lead on to vertices, so their ends are checked as well before they serve as
    // indices.
    if (face_type == 1)
        for (long long k = 0; k < 2LL * ne; ++k)
            if (edges[k] < 1 || edges[k] > nv) {
                print_progress_error("Error: Scan #%d names vertex %d it does not hold\n", scan.get_id(), edges[k]);
                return -1;
            }

    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, nv, nt);
    if (!fsol) return -1;
    for (int j = 0; j < nv; ++j) {
        // The dimension is the step between vertices; values beyond the first three are skipped.
        const double *v = vertices + static_cast<size_t>(j) * dim;
        for (int c = 0; c < 3; ++c) fsol->points[j][c] = v[c];
        print_progress_info("Vertex %d %g, %g, %g\n", j, v[0], v[1], v[2]);
    }
    for (int k = 0; k < nt; ++k) {
        const int *t = tri + 3 * static_cast<size_t>(k);
        int corner[3];
        double side[3][3];
        for (int i = 0; i < 3; ++i) {
            if (face_type == 0) {
                // Changed from counting from 1 to counting from 0, as the points of the solid are
                // indexed.
                corner[i] = t[i] - 1;
            } else {
                // The sign gives the direction, and the corner is the vertex the edge starts from.
                // If edge 5 joins vertices 8 and 9, then 5 gives corner 7 with its side running to
                // 8, and -5 gives corner 8 with its side running to 7. The points must be filled
                // in before this loop, as the sides are measured from them.
                const int e = t[i] > 0 ? t[i] : -t[i];
                const int a = edges[2 * (e - 1)] - 1, b = edges[2 * (e - 1) + 1] - 1;
                corner[i] = t[i] > 0 ? a : b;
                const int to = t[i] > 0 ? b : a;
                for (int c = 0; c < 3; ++c) side[i][c] = fsol->points[to][c] - fsol->points[corner[i]][c];
            }
        }
        // Side i runs from corner i to the next one, and the last wraps round to the first.
        if (face_type == 0)
            for (int i = 0; i < 3; ++i)
                for (int c = 0; c < 3; ++c) side[i][c] = fsol->points[corner[(i + 1) % 3]][c] - fsol->points[corner[i]][c];
        vec3_normalise(side[0]);
        vec3_normalise(side[1]);
        Gco_fsol_facet &f = fsol->facets[k];
        if (face_type == 0)
            vec3_cross(side[0], side[1], f.normal);
        else
            vec3_cross(side[1], side[0], f.normal);
        // The product of two unit vectors has the sine of their angle as its length, 0.866 at 60
        // degrees, so the normal must be scaled again.
        vec3_normalise(f.normal);
        // The loop list holds the number of corners followed by the corners themselves: 3, a, b,
        // c.
        f.loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
        if (!f.loops) {
            free_fsol(&fsol);
            return memory_error();
        }
        f.nloops = 1;
        f.loops[0] = 3;
        for (int i = 0; i < 3; ++i) f.loops[i + 1] = corner[i];
        print_progress_info("Face %d %d %d %d %d %g, %g, %g\n", k, 3, corner[0], corner[1], corner[2], f.normal[0],
                            f.normal[1], f.normal[2]);
    }
    // Kept before placing, which moves the counter past the new record; the name and material
    // below are attached to this id.
    const int id = *next_id;
    if (place_raw_entity(gco_data, next_id, fsol, &free_fsol, GCO_FSOL, scan, true) != 0) return -1;
    // A scan was once read without its name. The RERERE writer names the
    // scan after the faceted solid, though, so without this TAG the name it
    // wrote would be lost on every round trip.
    if (rerere_read_options.read_names) {
        const char *name = scan.get_name();
        if (name && *name) add_tag_attribute(gco_data, id, name);
    }
    // Material is read when a material table is active, and a scan without display data simply
    // gets none.
    if (rerere_read_options.read_material && !rerere_read_state.active_material_table.is_null()) {
        DbasisDisplayScanPar display = DbasisDisplayScanPar::cast(scan.get_display_parameter());
        if (!display.is_null()) {
            DbasisDefDataDisplayScanPar d;
            display.get_parameter_data(d);
            IcDaGaScanAttrib attrib;
            IcDaGaDbasisMap::map_attribute(display.get_version(), d, attrib, nullptr);
            add_rerere_material_attributes(gco_data, id, attrib.get_shading().get_material());
        }
    }
    return 0;
}
