// Three services the post-read listing runs on the freshly read model: the
// colour change that gives every entity one colour, the surface check that
// reports the points the read leg left on each face (with the "READ leg
// Summary" box), and the bill of materials that counts how often each detail
// is placed in the tree of dittos and stores the counts as attributes.
#include "reports/reports.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "brep/facet.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// Type code of the attributes from which collect_face_points takes one x, y, z triple per record.
constexpr int ATTR_FACET_POINT = 241103;
// Type code under which add_bom_text stores its lines on entity 0.
constexpr int ATTR_BOM_PROPERTY = 20200114;
// Start value of the closest-pair search, and the distance a face record keeps while no search has
// run on it. A pair has to lie closer together than this to be recorded.
constexpr double NO_DISTANCE = 1000000.0;

// ---- colour change --------------------------------------------------------------------------------

int set_dimension2_colour(Gco_dimension2 *d, int packed)
{
    // The lambda captures nothing, so the colour travels as an untyped pointer to the parameter
    // packed. That pointer is good only until this function returns.
    visit_dimension2_colours(d, true, [](int *colour, void *value) {
        *colour = *static_cast<const int *>(value);
        return 0;
    }, &packed);
    return 0;
}

int set_fsol_colour(Gco_fsol *fsol, int packed)
{
    // The null tests sit in the loop condition, so a missing solid or facet array simply means no
    // pass through the loop.
    for (int k = 0; fsol && fsol->facets && k < fsol->nfac; ++k) fsol->facets[k].colour = packed;
    return 0;
}

int set_fsol2_colour(Gco_fsol2 *fsol2, int packed)
{
    for (int k = 0; fsol2 && fsol2->facets && k < fsol2->nfac; ++k) fsol2->facets[k].colour = packed;
    return 0;
}

int set_view_colour(Gco_view *view, int packed)
{
    if (view && view->parms) {
        view->parms->hidden_line_colour = packed;
        view->parms->smooth_edge_colour = packed;
    }
    return 0;
}

// Colours one record in up to three places: the colour fields inside the entity, its colour
// attribute, and the colour slot of matching attribute records. The listing calls it once per live
// record, and the first call also announces the change or turns it off.
int apply_entity_colour(Gco_data *gco_data, int id)
{
    // This points into the options themselves, so the -1 stored below outlives the call.
    int *rgb = translator_options.entity_colour;
    if (!report_state.colour_change_announced) {
        // Set before the values are tested, so the message appears once whether the colour is
        // accepted or refused.
        report_state.colour_change_announced = 1;
        if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0) {
            print_progress_info("INFO : NO colour change applied to entities\n");
            print_progress_info("     :    Invalid RGB values supplied [%d %d %d]\n", rgb[0], rgb[1], rgb[2]);
            // A negative first component switches the colour change off for the rest of the run:
            // list_gco_entities tests it before calling, and the check below tests it again.
            // Without it, a bad second or third component would still cost a call per entity.
            rgb[0] = -1;
            return 0;
        }
        print_progress_info("INFO : colour change [%d %d %d] applied to entities\n", rgb[0], rgb[1], rgb[2]);
    }
    // Repeated for later calls, which skip the announcement block. It also guarantees that the
    // components are not negative when they are packed. The upper bound of id is left to the
    // caller.
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0 || !gco_data || id < 0) return 0;
    Gco_data &r = gco_data[id];
    // A negative he_id marks a record that the listing passes over as well; the header is needed
    // for the type switch.
    if (r.he_id < 0 || !r.header) return 0;
    // Packed in 32-bit arithmetic; the components are not limited to 255.
    const int packed = static_cast<int>((static_cast<unsigned>(rgb[0]) * 256u + static_cast<unsigned>(rgb[1])) * 256u +
                                        static_cast<unsigned>(rgb[2]));
    // Types outside the switch have no colour fields to change here, but their attributes are
    // still handled below.
    int result = 0;
    switch (r.header->entity_type) {
    case GCO_DIMENSION2: result = set_dimension2_colour(static_cast<Gco_dimension2 *>(r.entity), packed); break;
    case GCO_FSOL: result = set_fsol_colour(static_cast<Gco_fsol *>(r.entity), packed); break;
    case GCO_FSOL2: result = set_fsol2_colour(static_cast<Gco_fsol2 *>(r.entity), packed); break;
    case GCO_VIEW: result = set_view_colour(static_cast<Gco_view *>(r.entity), packed); break;
    default: break;
    }
    // Without an attribute list there is no stored colour to bring into line, so the result of the
    // entity change is final.
    if (!r.attributes) return result;
    int first, old;
    // An existing colour attribute is replaced; an entity that has none is not given one. The
    // values fetched into first and old are not used, the call serves as a test for presence.
    if (get_colour_attribute(gco_data, id, &first, &old) == 0)
        result = set_colour_attribute(gco_data, id, COLOUR_FIRST_VALUE, packed);
    for (int j = 0; r.attributes->records && j < r.attributes->count; ++j) {
        Gco_attribute *a = &r.attributes->records[j];
        // All conditions guard the write to slot 7: the record must hold integers, have exactly
        // eight of them and own a value array.
        if (a->code == ATTR_COLOUR_RECORD && a->value_type == 'i' && a->count == 8 && a->values) a->values[7].i = packed;
    }
    return result;
}

// ---- surface check ------------------------------------------------------------------------------------

static int diagnostics_level() { return translator_options.surf_check_report; }

// Level 0 switches the check off even when surf_check is set. Level 1 gives point counts per face;
// from level 2 on the closest points are searched and reported too.
static bool surface_check_on() { return translator_options.surf_check && diagnostics_level() != 0; }

// Fills label with the short name of the face's surface type. A missing face, a surface id out of
// range or a record without header leaves type at 0 and the label empty.
static void surface_label(Gco_data *gco_data, int count, const Gco_face *face, char label[8])
{
    int type = 0;
    if (face && face->surfid >= 0 && face->surfid < count && gco_data[face->surfid].header)
        type = gco_data[face->surfid].header->entity_type;
    const char *text = "";
    switch (type) {
    case GCO_PSURFACE: text = "PSURF "; break;
    case GCO_TCYLINDER:
    case GCO_SREVOLUTION: text = "TCYL  "; break;
    case GCO_RSURFACE: text = "RSURF "; break;
    case GCO_PLANE: text = "PLANE "; break;
    case GCO_CYLINDER: text = "CYL   "; break;
    case GCO_CONE: text = "CONE  "; break;
    case GCO_SPHERE: text = "SPHERE"; break;
    case GCO_TORUS: text = "TORUS "; break;
    // Seven blanks plus the terminating zero exactly fill the eight bytes of label, so no text in
    // this switch may be longer.
    default: text = type >= 35 ? "       " : ""; break;
    }
    std::snprintf(label, 8, "%s", text);
}

void print_time_stamp(void)
{
    char text[64];
    plat_local_time_text(text, sizeof text);
    // No line end is printed, so that find_closest_point_pair can put start time, distance and end
    // time on one progress line.
    print_progress_info("  %s", text);
}

// Compares all pairs, n(n-1)/2 of them, so 1000 points cost 499500 comparisons. The result is the
// smallest distance, with its first point in pair[0..2] and its second in pair[3..5]. With fewer
// than two points the distance stays NO_DISTANCE and the pair stays zero. For (0,0,0), (3,4,0) and
// (3,4,1) the best goes from 5 to 1, the second and third point being the pair.
int find_closest_point_pair(int npoints, const double *points, double *distance, double pair[6])
{
    const bool debug = gco_progress_globals.debug != 0;
    if (debug) {
        print_progress_info("INFO : Face pts (%d) Start time :", npoints);
        print_time_stamp();
    }
    double best = NO_DISTANCE;
    for (int k = 0; k < 6; ++k) pair[k] = 0.0;
    // Once two points coincide, best is 0 and the coordinate test rejects the remaining pairs.
    for (int i = 0; i < npoints; ++i)
        for (int j = i + 1; j < npoints; ++j) {
            const double *a = points + 3 * i;
            const double *b = points + 3 * j;
            double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
            // Most pairs are rejected by one coordinate before any root is taken.
            if (std::fabs(dx) >= best || std::fabs(dy) >= best || std::fabs(dz) >= best) continue;
            // A pair can pass the coordinate test and still be too long: with best at 5, the
            // offsets 3, 4, 1 pass, but the length is about 5.1.
            double length = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The strict comparison keeps the first of several equally close pairs.
            if (length < best) {
                best = length;
                for (int k = 0; k < 3; ++k) {
                    pair[k] = a[k];
                    pair[3 + k] = b[k];
                }
            }
        }
    *distance = best;
    if (debug) {
        print_progress_info(" (Min dist = %f) End :", best);
        print_time_stamp();
        print_progress_info("\n");
    }
    return 0;
}

// Gathers the face's points into one flat array x, y, z, x, y, z and so on. On success the caller
// owns the array and must release it with free; on -1 the count is 0 and the pointer null, so
// there is nothing to release.
int collect_face_points(Gco_data *gco_data, int face, int *npoints, double **points)
{
    *npoints = 0;
    *points = nullptr;
    std::vector<double> found;
    // The search starts before the first record; position then carries the place reached from one
    // call to the next.
    int position = -1;
    while (find_next_attribute(gco_data, face, ATTR_FACET_POINT, &position) == 0) {
        const Gco_attribute *a = &gco_data[face].attributes->records[position];
        // A record of another value type or with fewer than three values is passed over, so found
        // always grows by whole triples and the division by 3 below leaves no remainder.
        if (a->value_type != 'd' || a->count < 3 || !a->values) continue;
        for (int k = 0; k < 3; ++k) found.push_back(a->values[k].d);
    }
    // A face without points is reported as -1, not as an empty array; check_face_points then
    // leaves the face in its table with 0 points.
    if (found.empty()) {
        print_progress_debug("FACET : Found NO points on face %d \n", face);
        return -1;
    }
    const int n = static_cast<int>(found.size() / 3);
    print_progress_debug("FACET : Found %d points on face %d \n", n, face);
    *points = static_cast<double *>(std::malloc(found.size() * sizeof(double)));
    // The points are copied into malloc memory because the vector releases its own buffer on
    // return.
    if (!*points) return -1;
    std::memcpy(*points, found.data(), found.size() * sizeof(double));
    *npoints = n;
    return 0;
}

// Files one face under its solid, creating the solid's body record at its first face, then counts
// the face's points. The face record is added before the points are collected, so a face without
// any still gets its row in the summary. The caller keeps the array between calls and gives it
// back through free_surface_check_bodies.
int check_face_points(Gco_data *gco_data, int count, int face, int *nbodies, Surface_check_body **bodies)
{
    if (!surface_check_on() || !gco_data || face < 0 || face >= count || !gco_data[face].header ||
        gco_data[face].header->entity_type != GCO_FACE)
        return -1;
    const Gco_face *f = static_cast<const Gco_face *>(gco_data[face].entity);
    // Faces without an entity share the body with id -1, together with those whose solid is stored
    // as -1.
    const int solid = f ? f->solid : -1;
    Surface_check_body *body = nullptr;
    for (int b = 0; b < *nbodies; ++b)
        if ((*bodies)[b].gco_id == solid) body = &(*bodies)[b];
    // The arrays grow by one record at a time. The realloc may move the body array, so body is
    // taken from the new block and must not be kept across calls.
    if (!body) {
        Surface_check_body *grown = static_cast<Surface_check_body *>(
            std::realloc(*bodies, sizeof(Surface_check_body) * static_cast<size_t>(*nbodies + 1)));
        // On failure realloc leaves the old array in place, and since neither the pointer nor the
        // count has changed, it can still be released normally.
        if (!grown) return -1;
        *bodies = grown;
        body = &grown[(*nbodies)++];
        // The body's printed id comes from the solid's record; -1 stands in when the solid is out
        // of range or has no header.
        int he_id = solid >= 0 && solid < count && gco_data[solid].header ? gco_data[solid].he_id : -1;
        *body = Surface_check_body{solid, he_id, 0, 0.0, -1, nullptr};
    }
    // For a new body faces is null, and realloc then acts as malloc.
    Surface_check_face *faces = static_cast<Surface_check_face *>(
        std::realloc(body->faces, sizeof(Surface_check_face) * static_cast<size_t>(body->nfaces + 1)));
    if (!faces) return -1;
    body->faces = faces;
    // The count is raised only after the larger array is stored, so nfaces never exceeds the
    // records that exist.
    Surface_check_face *rec = &faces[body->nfaces++];
    *rec = Surface_check_face{face, gco_data[face].he_id, {0}, 0, {0, 0, 0}, {0, 0, 0}, NO_DISTANCE};
    surface_label(gco_data, count, f, rec->label);

    int npoints;
    double *points;
    if (collect_face_points(gco_data, face, &npoints, &points) != 0) return -1;
    rec->npoints = npoints;
    // The search is quadratic in the number of points, so level 1 skips it and the distance stays
    // NO_DISTANCE.
    if (diagnostics_level() >= 2) {
        double pair[6];
        find_closest_point_pair(npoints, points, &rec->distance, pair);
        std::memcpy(rec->first, pair, sizeof rec->first);
        std::memcpy(rec->second, pair + 3, sizeof rec->second);
    }
    std::free(points);
    return 0;
}

// The face arrays have to go first, as their addresses are held only in the body records. Pointer
// and count are reset, so a second call does nothing.
void free_surface_check_bodies(int *nbodies, Surface_check_body **bodies)
{
    for (int b = 0; *bodies && b < *nbodies; ++b) std::free((*bodies)[b].faces);
    std::free(*bodies);
    *bodies = nullptr;
    *nbodies = 0;
}

static void chck(const char *line) { print_progress_info("%s", line); }

// Prints the read status, the facet tolerance and one table row per checked face. From level 2 on
// it also works out, for each body, which face has its closest points furthest apart and stores
// that in the body record, which is why the bodies are not const.
int print_read_leg_summary(int nbodies, Surface_check_body *bodies)
{
    if (!surface_check_on()) return -1;
    const int level = diagnostics_level();
    chck("<CHCK>+----------------------------------------------------------------+\n");
    chck("<CHCK>|                      READ leg Summary                          |\n");
    chck("<CHCK>|                      ================                          |\n");
    chck("<CHCK>|                                                                |\n");
    if (translator_options.read_errors)
        chck("<CHCK>|  READ errors reported  - check progress file for details       |\n");
    else
        chck("<CHCK>|   NO READ errors have been reported                            |\n");
    chck("<CHCK>|                                                                |\n");
    chck("<CHCK>+----------------------------------------------------------------+\n");
    chck("\n");
    chck("\n");
    chck("<CHCK>|-------------------------------------------------------+\n");
    chck("<CHCK>|                Surface Checking Summary               |\n");
    chck("<CHCK>|                ========================               |\n");
    chck("<CHCK>|                                                       |\n");
    chck("<CHCK>| Facetting Tolerance used to generate points           |\n");
    // The default is 0.01 divided by the unit factor, so units of 10 give 0.001. A factor that is
    // zero or negative counts as 1, which avoids a division by zero.
    const double d = 0.01 / (translator_options.units > 0.0 ? translator_options.units : 1.0);
    // The tolerance the read leg placed its points with, not a copy of it.
    const double facet_tol = current_facet_tolerance();
    // Compared with a small margin, because both values come from floating-point arithmetic and
    // may differ in their last digits.
    if (std::fabs(facet_tol - d) > 1.0e-8) {
        print_progress_info("<CHCK>|   facet_tol = %-6.6f                                |\n", facet_tol);
        print_progress_info("<CHCK>|  (Note : default = %-6.6f)                          |\n", d);
    } else {
        print_progress_info("<CHCK>|   facet_tol = %-6.6f (this is the default value)    |\n", facet_tol);
        chck("<CHCK>|  Use option 'facet_tol  <tol value>' to change this   |\n");
    }
    chck("<CHCK>|    ***********************************************    |\n");
    chck("<CHCK>|    *  smaller tol = denser spread of points      *    |\n");
    chck("<CHCK>|    *              = increased translation times! *    |\n");
    chck("<CHCK>|    ***********************************************    |\n");
    chck("<CHCK>|                                                       |\n");
    static const char *const rule = "<CHCK>|------------+---------+------------+-------------------+\n";
    for (int b = 0; b < nbodies; ++b) {
        Surface_check_body &body = bodies[b];
        // At level 1 the bodies share one table heading; from level 2 on the heading is repeated,
        // because the distance block of the previous body has interrupted the table.
        if (b == 0 || level >= 2) {
            chck(rule);
            chck("<CHCK>| Body Id    | Face Id |  SurfType  |  No. of points    |\n");
            chck(rule);
        }
        for (int f = 0; f < body.nfaces; ++f) {
            const Surface_check_face &face = body.faces[f];
            char row[160];
            // The precision in %-10.10s cuts the label as well as padding it, so the columns stay
            // aligned for labels of differing length.
            std::snprintf(row, sizeof row, "<CHCK>|  %-7d   | %-7d | %-10.10s | %7d           |", body.he_id,
                          face.he_id, face.label, face.npoints);
            print_progress_info("%s\n", row);
        }
        if (level == 1) {
            chck(rule);
            continue;
        }
        for (int f = 0; f < body.nfaces; ++f) {
            const Surface_check_face &face = body.faces[f];
            // A distance of 0 comes from coinciding points and is left out. Since each face
            // contributes its smallest distance, faces at 0.2, 0.5 and 0 make 0.5 the printed
            // maximum.
            if (face.npoints > 0 && face.distance > 0.0 && face.distance > body.max_distance) {
                body.max_distance = face.distance;
                body.max_face = f;
            }
        }
        // max_face is an index into body.faces, not a gco id, and stays -1 when no face qualified.
        if (body.max_face >= 0) {
            const Surface_check_face &face = body.faces[body.max_face];
            chck("<CHCK>|                                                       |\n");
            print_progress_info("<CHCK>|  Max dist between adjacent points = %-6.6f          |\n", face.distance);
            print_progress_info("<CHCK>|   Face id = %-7d                                   |\n", face.he_id);
            print_progress_info("<CHCK>|   Coords (%-6.6f %-6.6f %-6.6f)               |\n", face.first[0], face.first[1],
                                face.first[2]);
            print_progress_info("<CHCK>|          (%-6.6f %-6.6f %-6.6f)               |\n", face.second[0],
                                face.second[1], face.second[2]);
        }
        chck("<CHCK>|                                                       |\n");
    }
    if (level >= 2) chck(rule);
    chck("\n");
    return 0;
}

// ---- bill of materials --------------------------------------------------------------------------------------

static const Gco_ditto *ditto_at(Gco_block_view block, int id)
{
    // Also serves as the test for whether an id is a ditto: ids out of range, records without
    // header, other types and dittos without an entity all give null, so callers need no checks of
    // their own.
    if (!block.gco_data || id < 0 || id >= block.num_ents) return nullptr;
    const Gco_data &r = block.gco_data[id];
    if (!r.header || r.header->entity_type != GCO_DITTO) return nullptr;
    return static_cast<const Gco_ditto *>(r.entity);
}

static const Gco_detail *detail_at(Gco_block_view block, int id)
{
    if (!block.gco_data || id < 0 || id >= block.num_ents) return nullptr;
    const Gco_data &r = block.gco_data[id];
    if (!r.header || r.header->entity_type != GCO_DETAIL) return nullptr;
    return static_cast<const Gco_detail *>(r.entity);
}

// Details whose dittos are being walked (report_state.details_on_path): a
// detail that places itself, directly or through others, is walked once and
// reported.
static bool enter_detail(int detail, int ditto)
{
    // The list is a stack of the details from the top ditto down to the current one. A detail
    // placed twice side by side is accepted both times, because it has been popped before the
    // second visit.
    std::vector<int> &details_on_path = report_state.details_on_path;
    for (int d : details_on_path)
        if (d == detail) {
            print_progress_error("ERROR : Detail %d places itself through ditto %d - left out of the BOM\n", detail,
                                 ditto);
            return false;
        }
    // After a true result the caller must pop the stack when it has finished with the detail;
    // after false nothing was pushed and nothing may be popped.
    details_on_path.push_back(detail);
    return true;
}

// Counts the dittos below this one, without the ditto itself. If its detail holds two dittos whose
// details hold three plain dittos each, the result is 2 * (1 + 3) = 8.
int count_ditto_occurrences(Gco_block_view block, int id)
{
    const Gco_ditto *ditto = ditto_at(block, id);
    if (!ditto) return 0;
    const Gco_detail *detail = detail_at(block, ditto->detail);
    if (!detail || !enter_detail(ditto->detail, id)) return 0;
    int count = 0;
    // The 1 is added even when the ditto below leads back to a detail already on the path: it is
    // counted but not followed. collect_ditto_paths likewise makes a record for such a ditto.
    for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k)
        if (ditto_at(block, detail->gco_ids[k])) count += 1 + count_ditto_occurrences(block, detail->gco_ids[k]);
    report_state.details_on_path.pop_back();
    return count;
}

// Appends one record for each ditto below this one and then one for the ditto itself, each holding
// the path of ids from the top ditto down. depth must be -1 on the first call, so that the top
// ditto sits at index 0.
void collect_ditto_paths(Gco_block_view block, int id, int *depth, int *count, Ditto_occurrence **records)
{
    const Gco_ditto *ditto = ditto_at(block, id);
    if (!ditto) return;
    ++*depth;
    // Records from this index on are made by the walk below and are the ones that lack this ditto
    // as an ancestor.
    const int first = *count;
    const Gco_detail *detail = detail_at(block, ditto->detail);
    if (detail && enter_detail(ditto->detail, id)) {
        for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k)
            if (ditto_at(block, detail->gco_ids[k])) collect_ditto_paths(block, detail->gco_ids[k], depth, count, records);
        report_state.details_on_path.pop_back();
    }
    // The records made below this ditto learn their ancestor at this depth.
    for (int r = first; r < *count; ++r) {
        (*records)[r].ditto_ids[*depth] = id;
        (*records)[r].ditto_he_ids[*depth] = block.gco_data[id].he_id;
    }
    // The array may move, so it is reached through *records again after each recursive call.
    Ditto_occurrence *grown =
        static_cast<Ditto_occurrence *>(std::realloc(*records, sizeof(Ditto_occurrence) * static_cast<size_t>(*count + 1)));
    if (grown) {
        *records = grown;
        Ditto_occurrence &rec = grown[*count];
        rec.length = *depth + 1;
        rec.ditto_ids = static_cast<int *>(std::calloc(static_cast<size_t>(rec.length), sizeof(int)));
        rec.ditto_he_ids = static_cast<int *>(std::calloc(static_cast<size_t>(rec.length), sizeof(int)));
        if (rec.ditto_ids && rec.ditto_he_ids) {
            rec.ditto_ids[*depth] = id;
            rec.ditto_he_ids[*depth] = block.gco_data[id].he_id;
            // The count rises only when both id arrays exist; otherwise the slot stays outside the
            // count and is used by the next record.
            ++*count;
        } else {
            std::free(rec.ditto_ids);
            std::free(rec.ditto_he_ids);
        }
    }
    --*depth;
}

int is_assembly_detail(Gco_block_view block, int id)
{
    const Gco_detail *detail = detail_at(block, id);
    // Looks at the direct members only; one ditto among them is enough to make the detail an
    // assembly.
    for (int k = 0; detail && detail->gco_ids && k < detail->num_ents; ++k)
        if (ditto_at(block, detail->gco_ids[k])) return 1;
    return 0;
}

// The detail's name, "BLANK" when it has none.
static std::string detail_name(Gco_block_view block, int id)
{
    // The name is handed over as allocated memory, so it is copied into the string and released
    // here. An id out of range, such as the -1 of an unresolved ditto, ends up as "BLANK" too.
    char *name = id >= 0 && id < block.num_ents ? get_tag_attribute(block.gco_data, id) : nullptr;
    std::string text = name ? name : "BLANK";
    std::free(name);
    return text;
}

static int add_bom_text(Gco_block_view block, const std::string &text)
{
    // The line is attached to entity 0, so the block must hold at least one record;
    // add_bom_properties makes sure of that.
    int result = add_text_attribute_k_u(block.gco_data, 0, ATTR_BOM_PROPERTY, "BOM_PROPERTY", text.c_str(), ATTR_KNOWN);
    print_progress_debug("%s\n", text.c_str());
    return result;
}

int add_bom_properties(Gco_block_view block)
{
    if (!block.gco_data || block.num_ents <= 0) return -1;
    std::vector<int> top;
    for (int i = 0; i < block.num_ents; ++i) {
        const Gco_data &r = block.gco_data[i];
        // Walks start at standalone dittos only; the ones inside details are reached through the
        // member lists of those details.
        if (r.header && r.header->entity_type == GCO_DITTO && r.header->usage == 'n' && r.entity) top.push_back(i);
    }
    int total = 0;
    // The 1 is the top ditto itself, which count_ditto_occurrences leaves out.
    for (int d : top) total += 1 + count_ditto_occurrences(block, d);
    print_progress_debug("DITTO : Top Level Total : %d\n", total);
    int result = 0;
    if (total > 0) {
        int count = 0;
        Ditto_occurrence *records = nullptr;
        for (int d : top) {
            int depth = -1;
            collect_ditto_paths(block, d, &depth, &count, &records);
        }
        struct Quantity {
            int detail;
            int count;
        };
        // Occurrences are added up by the detail that the last ditto of each path places. If two
        // top dittos place detail 7, which holds one ditto of detail 9, both reach quantity 2.
        // Detail 9 comes first, because records from below precede their ancestor's.
        std::vector<Quantity> quantities;  // in order of first appearance
        for (int r = 0; r < count; ++r) {
            const Ditto_occurrence &rec = records[r];
            print_progress_debug("OCCURRENCE Ditto List :");
            for (int k = 0; k < rec.length; ++k) {
                const Gco_ditto *d = ditto_at(block, rec.ditto_ids[k]);
                int placed = d ? d->detail : -1;
                print_progress_debug(": %s(%d) %d HEID %d ", detail_name(block, placed).c_str(), placed, rec.ditto_ids[k],
                                     rec.ditto_he_ids[k]);
            }
            print_progress_debug("\n");
            const Gco_ditto *last = ditto_at(block, rec.ditto_ids[rec.length - 1]);
            int placed = last ? last->detail : -1;
            bool found = false;
            for (Quantity &q : quantities)
                if (q.detail == placed) {
                    ++q.count;
                    found = true;
                }
            if (!found) quantities.push_back(Quantity{placed, 1});
        }
        for (int r = 0; r < count; ++r) {
            std::free(records[r].ditto_ids);
            std::free(records[r].ditto_he_ids);
        }
        std::free(records);
        for (const Quantity &q : quantities) {
            std::string text = is_assembly_detail(block, q.detail) ? "BOM: Assy: " : "BOM: Part: ";
            text += detail_name(block, q.detail) + ": Quantity " + std::to_string(q.count);
            result = add_bom_text(block, text);
        }
    }
    const Gco_data &design = block.gco_data[0];
    const char *design_name = nullptr;
    // Record 0 is used for the name only when it really is a design; the name stays owned by that
    // entity and is not freed here.
    if (design.header && design.header->entity_type == GCO_DESIGN && design.entity)
        design_name = static_cast<const Gco_design *>(design.entity)->name;
    std::string input = std::string("BOM: Input: ") + (design_name ? design_name : "BLANK") + ": Quantity 1";
    result = add_bom_text(block, input);
    return result;
}
