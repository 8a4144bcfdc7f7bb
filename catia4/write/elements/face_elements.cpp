// The B-rep part of a model as CATIA V4 elements: a face with its support
// surface, the 3D curves and the face edges of its loops (sharing the edge
// elements its neighbours wrote), a skin of face elements, and the VOLume
// of a brep solid's faces.
//
// A face finds what its neighbours wrote in the element slots of its GCO
// edges (the face-edge and curve or second element of each of the edge's
// two sides), never by a search over the block.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brep/analysis.h"
#include "brep/sew/bbox.h"
#include "catia4/read/cat_faces.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/elements/surface_face_writers.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "geometry/catia_geometry.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Attribute number write_face_check looks up on a face; the first three values of each match are
// taken as the coordinates of a check point.
constexpr int FACE_CHECK_POINT = 241103;
constexpr int GCO_FACE_TYPE = 25;
constexpr int GCO_EDGE_TYPE = 24;
constexpr int GCO_PLANE_TYPE = 22;
// write_face_element can return this in its status; create_catia_face turns it into -1 before its
// own caller sees it.
constexpr int FACE_WRITER_REFUSED = 1000;

// The record at id when it lies in the block being written and is live.
const Gco_data *record_at(const Gco_data *gco_data, int id)
{
    // The range test comes before the array is indexed, and its bound is the writer's current
    // entity_count, not a length carried by gco_data. A caller that works on another block has to
    // set that count first, as create_catia_volume does.
    if (id < 0 || id >= catia_writer.entity_count) return nullptr;
    const Gco_data &r = gco_data[id];
    if (r.he_id < 0 || !r.header || !r.entity) return nullptr;
    return &r;
}

int type_at(const Gco_data *gco_data, int id)
{
    // An id that is out of range, dead or without a header or entity gives -1, so comparing the
    // result with a type constant also proves that the record and its entity pointer can be used.
    const Gco_data *r = record_at(gco_data, id);
    return r ? r->header->entity_type : -1;
}

// The face's arrays hold as many entries as its loop counts add up to.
int face_edge_total(const Gco_face *f)
{
    // A face with no loops is accepted without a nedges array; -1 stands for counts or arrays that
    // cannot be used. Loops of 4 and 3 edges give 7.
    if (f->ndom < 0 || (f->ndom > 0 && !f->nedges)) return -1;
    long total = 0;
    for (int d = 0; d < f->ndom; ++d) {
        if (f->nedges[d] < 0) return -1;
        total += f->nedges[d];
    }
    if (total > 0 && (!f->edgeptr || !f->direction || !f->edgecurve)) return -1;
    // The limit of 2 to the 28th leaves room for the doubled edge array of create_catia_face,
    // whose int index total + j then stays below 2 to the 29th.
    return total > 1 << 28 ? -1 : int(total);
}

const char *label(void) { return source_id_label; }

void print_face_line(const Gco_data *gco_data, int face, int edge_number, int curve)
{
    const int curve_he = curve >= 0 && curve < catia_writer.entity_count ? gco_data[curve].he_id : -1;
    print_progress_error("  Face %s %d, edge number %d curve %s %d\n", label(), gco_data[face].he_id, edge_number,
                         label(), curve_he);
}

void log_element(int model, const Gco_data *gco_data, int id, int element, const char *what)
{
    char ident[96];
    int length = 0, status = 0;
    get_element_ident(model, element, &length, ident, &status);
    if (length > 0)
        print_progress_write("gco id %d %s %d catia id %d ident %s  %s\n", id, label(), gco_data[id].he_id, element,
                             ident, what);
    else
        print_progress_write("gco id %d %s %d catia id %d           %s\n", id, label(), gco_data[id].he_id, element,
                             what);
}

// The tag of an entity becomes current for a nested element; the saved
// copy comes back with restore_element_tag.
char *take_tag_of(Gco_data *gco_data, int id)
{
    // Null has several causes here: the option is off, no tag was current, or the copy could not
    // be allocated. Each call needs a matching give_tag_back, on error paths too, or the outer
    // entity would go on under the nested entity's tag.
    if (!catia_write_options.tag_names) return nullptr;
    char *saved = save_element_tag();
    set_current_tag(gco_data, id);
    return saved;
}

void give_tag_back(char *saved)
{
    // The option is tested here because restore_element_tag would otherwise set the tag length to
    // zero, although take_tag_of had changed nothing.
    if (catia_write_options.tag_names) restore_element_tag(saved);
}

// A rational uv edge on a plane becomes a polynomial curve when it is a
// circular arc, which the face edge of a plane takes.
void simplify_plane_uv_curve(Gco_pcurve **uv)
{
    // Works on the face's own curve slot: on success the old curve is freed and the slot owns the
    // polynomial one. On failure the slot keeps the rational curve, so the edge can still be
    // written from it.
    if (!*uv || (*uv)->rational != 1) return;
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    // The tolerance is 1e-4 divided by the unit factor, so a factor of 1000 gives 1e-7 in the
    // units of the model; a factor of zero or less counts as 1.
    const double tolerance = 1e-4 / u;
    Gco_conic *arc = nullptr;
    if (simplify_pcurve_to_arc(*uv, tolerance, &arc) != 0 || !arc) {
        if (arc) free_conic(&arc);
        return;
    }
    Gco_pcurve *poly = nullptr;
    if (arc_to_poly_pcurve(arc, tolerance, &poly) == 0 && poly) {
        free_pcurve(uv);
        *uv = poly;
    }
    free_conic(&arc);
}

void write_face_check(Gco_data *gco_data, int face, const Gco_face *f, int total, int surface, const int element[2])
{
    Catia_writer &w = catia_writer;
    FILE *out = w.face_check_file;
    // The check output is optional: with no file open nothing is gathered or written.
    if (!out) return;
    std::vector<double> points;
    int position = 0;
    for (bool found = find_attribute(gco_data, face, FACE_CHECK_POINT, &position) == 0; found;
         found = find_next_attribute(gco_data, face, FACE_CHECK_POINT, &position) == 0) {
        double values[5] = {0, 0, 0, 0, 0};
        // n goes in as the room in values and comes back as the number read; an attribute with
        // fewer than three values is passed over.
        int n = 5;
        if (get_double_attribute_values(gco_data, face, position, &n, values) == 0 && n >= 3)
            points.insert(points.end(), values, values + 3);
    }
    const int count = int(points.size() / 3);
    if (w.solide > 0) {
        double p[3];
        face_centre_point_in_box(gco_data, face, surface, w.face_box, p);
        fprintf(out, "FACE\n%d %d %d %15.10g %15.10g %g\n", f->ndom, total, count, p[0], p[1], p[2]);
        // The margin widens the face box on all sides, lower corner in b[0] to b[2] and upper
        // corner in b[3] to b[5]. With a unit factor of 1 it is 0.02, with 1000 it is 0.00002.
        const double d = 0.02 / (w.unit_factor > 0 ? w.unit_factor : 1.0);
        const double *b = w.face_box;
        fprintf(out, "%15.10g %15.10g %15.10g %15.10g %15.10g %g\n", b[0] - d, b[1] - d, b[2] - d, b[3] + d, b[4] + d,
                b[5] + d);
        for (int k = 0; k < count; ++k)
            fprintf(out, "%15.10g %15.10g %g\n", points[3 * size_t(k)], points[3 * size_t(k) + 1],
                    points[3 * size_t(k) + 2]);
    } else {
        char ident[96];
        int length = 0, status = 0;
        // The first element names the face when there is one, otherwise its companion does. The
        // name is printed ahead of the first point, so a face without check points leaves just the
        // blank line that ends each block.
        get_element_ident(1, element[0] >= 1 ? element[0] : element[1], &length, ident, &status);
        strip_trailing_blanks(ident);
        for (int k = 0; k < count; ++k) {
            if (k == 0 && ident[0]) fprintf(out, "%s\n", ident);
            fprintf(out, "%15.10g %15.10g %g\n", points[3 * size_t(k)], points[3 * size_t(k) + 1],
                    points[3 * size_t(k) + 2]);
        }
    }
    fprintf(out, "\n");
}

}  // namespace

// ---- element tags and identifiers -------------------------------------------------------------

char *save_element_tag(void)
{
    const Catia_writer &w = catia_writer;
    // The copy belongs to the caller until restore_element_tag frees it. Null doubles as the saved
    // form of an empty tag, which the restore turns back into length zero.
    if (!catia_write_options.tag_names || w.tag_length <= 0) return nullptr;
    char *copy = static_cast<char *>(malloc(size_t(w.tag_length) + 1));
    if (!copy) return nullptr;
    memcpy(copy, w.tag, size_t(w.tag_length));
    copy[w.tag_length] = '\0';
    return copy;
}

void restore_element_tag(char *saved)
{
    Catia_writer &w = catia_writer;
    if (catia_write_options.tag_names && saved) {
        // The length is capped one below the size of the tag buffer, which leaves room for the
        // closing NUL.
        const size_t n = strnlen(saved, sizeof w.tag - 1);
        memcpy(w.tag, saved, n);
        w.tag[n] = '\0';
        w.tag_length = int(n);
        free(saved);
        return;
    }
    free(saved);
    // With nothing saved the tag becomes empty by its length alone; the old characters stay in the
    // buffer, so tag_length has to be consulted before tag.
    w.tag_length = 0;
}

void get_element_ident(int model, int element, int *length, char *text, int *status)
{
    *length = 0;
    *status = 0;
    // Emptied before the element number is tested, so callers that print the text without looking
    // at the length get an empty string for an element below 1, such as the -1 of a plane's first
    // surface slot.
    text[0] = '\0';
    if (element < 1) return;
    // 81 is the 80 characters of an identifier and its NUL, so the caller's buffer must hold at
    // least that; a failed read leaves the length at 0 and the status at 0.
    if (read_element_identifier(model, element, text, 81) == 0) *length = int(strnlen(text, 80));
}

// ---- faces -----------------------------------------------------------------------------------

int create_catia_face(int model, Gco_data *gco_data, int face, int subordinate, int element[2])
{
    Catia_writer &w = catia_writer;
    const Catia_write_options &wo = catia_write_options;
    element[0] = element[1] = 0;
    int surface_pair[2] = {0, 0};
    // An empty box is written inside out, minima at 1e6 and maxima at -1e6, so that the first
    // geometry added replaces both. It is reset for each face and filled further down for solids.
    for (int k = 0; k < 3; ++k) {
        w.face_box[k] = 1e6;
        w.face_box[k + 3] = -1e6;
    }
    if (type_at(gco_data, face) != GCO_FACE_TYPE) {
        print_progress_error("Error - entity %d is not a face\n", face);
        return -1;
    }
    Gco_face *f = static_cast<Gco_face *>(gco_data[face].entity);
    const int total = face_edge_total(f);
    const int surface = f->surfid;
    const Gco_data *surface_record = record_at(gco_data, surface);
    if (total < 0 || !surface_record) {
        print_progress_error("Error - face %s %d has loops or a surface that cannot be read\n", label(),
                             gco_data[face].he_id);
        return -1;
    }
    const bool plane = surface_record->header->entity_type == GCO_PLANE_TYPE;
    const bool solid = w.solide > 0;
    // In mode 3 the second element of each pair is the one recorded for the face, its edges and
    // their neighbours; in the other modes it is the first.
    const bool mode3 = w.solide == 3;
    // Faces of a solid get 3D edge curves even when the option is off. This flag also decides what
    // the edge's third and fourth slots hold later on.
    const bool edge_curves = wo.create_edge_curves || solid;

    // The support surface; a plane of a face has no name and is neither
    // shown nor picked on its own.
    const int saved_show = w.show, saved_pick = w.pick;
    if (plane) {
        surface_pair[0] = -1;
        w.show = w.pick = 0;
    }
    char *tag = take_tag_of(gco_data, surface);
    int patches_u = 0, patches_v = 0;
    int status = create_face_surface(model, *surface_record, 0, surface_pair, &patches_u, &patches_v);
    if (status == 0 && translator_options.validate)
        gco_data[surface].tg_id = tgid_map_add(surface, surface_pair[0] < 0 ? surface_pair[1] : surface_pair[0]);
    give_tag_back(tag);
    // Restored before the status is tested, so a failed plane cannot leave the following elements
    // hidden and unpickable.
    w.show = saved_show;
    w.pick = saved_pick;
    if (status != 0) {
        print_progress_error("  Face creation - surface write error\n");
        print_progress_error("  Face %s %d, surface %s %d\n", label(), gco_data[face].he_id, label(),
                             surface_record->he_id);
        return status;
    }
    log_element(model, gco_data, surface, surface_pair[0], "***face surface");
    attach_entity_colour(gco_data, surface, model, surface_pair[0]);

    if (check_face_edge_continuity(gco_data, face) == -1) return -1;
    std::vector<int> edges(2 * size_t(total), 0), written(size_t(f->ndom), 0);
    if (build_face_boundary_polygons(gco_data, face, surface) != 0) {
        print_progress_error("Error building srec3 for face\n");
        print_progress_error("Face %s %d surface %s %d\n", label(), gco_data[face].he_id, label(),
                             surface_record->he_id);
        return -1;
    }
    if (solid) bbox_add_face(gco_data, face, w.face_box);
    double centre[3];
    face_centre_point(gco_data, face, surface, centre);
    // A running sum over faces, not a mean. create_catia_volume zeroes it before its face loop,
    // and the skin takes its display position from it.
    for (int k = 0; k < 3; ++k) w.skin_centre[k] += centre[k];

    // i steps through the face's input arrays and j through the edges really written. They part
    // when an edge id of zero or less is skipped: loops of 4 and 3 edges with one skipped in the
    // first end with i = 7, j = 6 and written = {3, 3}.
    int i = 0, j = 0;
    for (int loop = 0; loop < f->ndom; ++loop) {
        for (int e = 0; e < f->nedges[loop]; ++e, ++i) {
            const int edge_id = f->edgeptr[i];
            if (edge_id <= 0) continue;
            if (type_at(gco_data, edge_id) != GCO_EDGE_TYPE) {
                print_progress_error("  Face creation - edge write error\n");
                print_face_line(gco_data, face, i + 1, -1);
                return -1;
            }
            Gco_edge *edge = static_cast<Gco_edge *>(gco_data[edge_id].entity);
            const int curve = edge->curvid;
            // The edge record has slots for two sides, so the stated face count is clamped to 0 to
            // 2 before it bounds any loop over them.
            const int sides = edge->nface < 0 ? 0 : edge->nface > 2 ? 2 : edge->nface;
            if (plane) simplify_plane_uv_curve(&f->edgecurve[i]);
            // Conic and string curves set no display count of their own:
            // the edge must not take the one of the curve written before it.
            w.last_curve_display_total = 0;
            int curve_pair[2] = {0, 0};
            const Gco_data *curve_record = record_at(gco_data, curve);
            if (!edge_curves) {
                // Without 3D curve elements the curve is still checked against the direction of
                // the edge, as the face edge has to be made from the geometry alone.
                if (!curve_record || check_edge_curve(*curve_record, f->direction[i]) != 0) {
                    print_progress_error("  Face creation - edge curve calc error\n");
                    return 1;
                }
                // A face edge its neighbour wrote is handed over as it is.
                for (int k = 0; k < sides; ++k)
                    if (edge->reserved[k]) {
                        // The output slots double as input to wr_edg_catia: non-zero values tell
                        // it of elements that exist already. Slot k holds the face edge of side k
                        // and slot 2 + k its second element.
                        edges[size_t(j)] = edge->reserved[k];
                        edges[size_t(total + j)] = edge->reserved[2 + k];
                    }
                if (translator_options.validate) gco_data[curve].tg_id = -3;
            } else if (!curve_record) {
                print_progress_error("  Face creation - curve write error\n");
                print_face_line(gco_data, face, i + 1, curve);
                return -1;
            } else if (find_edge_curve_element(curve, curve_pair) == 0) {
                char *curve_tag = take_tag_of(gco_data, curve);
                // Reached when the lookup had no elements for this curve. The new pair is
                // registered right after creation, so that another edge on the same curve takes it
                // from the lookup and the curve is not written twice.
                status = create_edge_curve(model, *curve_record, f->direction[i], curve_pair);
                if (status != 0) {
                    give_tag_back(curve_tag);
                    print_progress_error("  Face creation - curve write error\n");
                    print_face_line(gco_data, face, i + 1, curve);
                    return status;
                }
                if ((status = add_edge_curve_element(curve, curve_pair)) != 0) {
                    give_tag_back(curve_tag);
                    print_progress_error("  Face creation - curve write error\n");
                    print_progress_error("       space allocation error      \n");
                    print_face_line(gco_data, face, i + 1, curve);
                    return status;
                }
                if (translator_options.validate) {
                    int &tg = gco_data[curve].tg_id;
                    // Picks the element that stands for the curve. A pair of {40, 57} maps to 40,
                    // or to 57 in mode 3; {-1, 57} maps to 57 in any mode; {-1, -1} stores the
                    // plain -1 without a map entry.
                    if (curve_pair[0] < 0 || mode3)
                        tg = curve_pair[1] < 0 ? curve_pair[0] : tgid_map_add(curve, curve_pair[1]);
                    else
                        tg = tgid_map_add(curve, curve_pair[0]);
                }
                give_tag_back(curve_tag);
                attach_entity_colour(gco_data, curve, model, curve_pair[0]);
                // The edge curves of a solid support its faces and are not meant to be seen on
                // their own. Failing to hide one is a warning and does not stop the face.
                if (solid) {
                    int error = 0;
                    set_element_show(model, curve_pair[0], 0, &error);
                    if (error != 0) print_progress_warn("Warning failed to noshow edge curve\n");
                }
            }

            char *edge_tag = take_tag_of(gco_data, edge_id);
            // The two results go to entry j of the first half and entry total + j of the second
            // half of edges, the layout the later steps rely on. The surface pair and patch counts
            // come from create_face_surface, so the surface has to be written first.
            status = wr_edg_catia(model, surface_pair, f->edgecurve[i], f->direction[i], &edges[size_t(j)],
                                  &edges[size_t(total + j)], curve_pair, patches_u, patches_v);
            give_tag_back(edge_tag);
            if (status != 0) {
                print_progress_error("  Face creation - edge write error\n");
                print_face_line(gco_data, face, i + 1, curve);
                return status;
            }
            const int first = edges[size_t(j)], second = edges[size_t(total + j)];
            if (translator_options.validate) {
                gco_data[edge_id].tg_id = tgid_map_add(edge_id, mode3 ? second : first);
                for (int v : edge->vertid)
                    if (v >= 0 && v < w.entity_count) gco_data[v].tg_id = -3;
            }
            log_element(model, gco_data, edge_id, first, "***face edge");
            // Only the side that names this face is filled, for the face on the other side to
            // find. With 3D curves slot 2 + k holds the curve element, without them the second
            // face-edge element.
            for (int k = 0; k < sides; ++k)
                if (edge->faceid[k] == face) {
                    edge->reserved[k] = mode3 ? second : first;
                    edge->reserved[2 + k] = edge_curves ? (mode3 ? curve_pair[1] : curve_pair[0]) : second;
                    break;
                }
            ++j;
            ++written[size_t(loop)];
        }
    }
    // Skipped edges leave a gap between the halves, so the second half moves down to follow the
    // first directly. With total = 7 and j = 6, entries 7 to 12 move to 6 to 11; the ranges
    // overlap, hence memmove and not memcpy.
    if (solid && j < total) memmove(&edges[size_t(j)], &edges[size_t(total)], sizeof(int) * size_t(j));

    // The flag is up just for this one write. A face inside a volume or skin is not shaded on its
    // own, whatever the display setting says.
    w.face_shading = !subordinate && display_settings[DISPLAY_FACE].shaded ? 1 : 0;
    write_face_element(f->ndom, written.data(), edges.data(), element, &status);
    w.face_shading = 0;
    if (status == FACE_WRITER_REFUSED) status = -1;
    if (status == 0) {
        gco_data[face].tg_id = tgid_map_add(face, mode3 ? element[1] : element[0]);
        // A plane was written hidden already, so this is for other surfaces: they are hidden under
        // a subordinate face, or when the display settings mask face surfaces.
        if (!plane && (subordinate || display_settings[DISPLAY_FACE].surfaces_masked)) {
            int error = 0;
            set_element_show(model, surface_pair[0], 0, &error);
            if (error != 0) print_progress_warn("Warning failed to noshow face surface\n");
        }
        // The colour's status becomes the result of the whole call, although the face elements are
        // written by then.
        status = attach_entity_colour(gco_data, face, model, element[0]);
        write_face_check(gco_data, face, f, total, surface, element);
    } else if (status == FACE_WITHOUT_EDGES) {
        print_progress_error("Error: failed to create face as it had 0 edges\n");
    }
    return status;
}

// ---- skins -----------------------------------------------------------------------------------

namespace {

// The skin's two records: the data record ("*SKI" and the skin counter,
// the faces and their orientations), then the index record, which gives the
// skin's element number.
int build_skin_records(int count, const int *faces, const int *orientations, uint8_t **data, int *size,
                       uint8_t **index, int *skin)
{
    // The skin is shown at the centre of its faces, summed as they were
    // written and divided by their count by the caller.
    int s = make_skin_data_record(count, faces, catia_writer.skin_centre, orientations, size, data);
    // The index record needs the size of the data record, so the data record has to be made first;
    // a failure there skips this step and leaves the index pointer null.
    if (s == 0) s = make_skin_index_record(index, *size, faces, count, skin);
    return s;
}

}  // namespace

void create_catia_skin(int, int *count, const int *faces, const double *, const int *orientations, int *skin,
                       int *status)
{
    *skin = 0;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int s = build_skin_records(*count, faces, orientations, &data, &size, &index, skin);
    if (s == 0) s = write_data_record(data_stream(), data, size);
    // The record gives its own length in its first two bytes, high byte first, in units of 8
    // bytes: 0x00 0x05 means 5 * 8 = 40 bytes.
    if (s == 0) s = write_index_record(index_stream(), index, (index[0] << 8 | index[1]) * 8);
    free(data);
    free(index);
    *status = s;
}

// ---- volumes -----------------------------------------------------------------------------------

namespace {

// The face display switches that a volume's faces are written without.
struct Face_display {
    Display_setting &face = display_settings[DISPLAY_FACE];
    // Members are initialised in the order they are declared, before the constructor body runs.
    // The reference must therefore come first and the saved values must be taken here, as the body
    // then clears the settings.
    const int shaded = face.shaded, boundary = face.boundary_visible, isoparms = face.isoparms_visible;
    Face_display()
    {
        face.shaded = 0;
        face.boundary_visible = 0;
        face.isoparms_visible = 0;
    }
    // Restores the settings on every way out of the scope, the early returns of
    // create_catia_volume included, so faces written afterwards get their own display again.
    ~Face_display()
    {
        face.shaded = shaded;
        face.boundary_visible = boundary;
        face.isoparms_visible = isoparms;
    }
};

// A face's colour index as its element takes it (see attach_entity_colour);
// an index the colour table cannot hold counts as none, as it would be
// refused on the face element itself.
int colour_of(Gco_data *gco_data, int id)
{
    int first = 0, packed = 0;
    // Zero stands for no colour. A value counts when the lookup succeeds with first equal to 1 and
    // the index lies between 1 and ELEMENT_MAX_COLOUR.
    if (get_colour_attribute(gco_data, id, &first, &packed) != 0 || first != 1) return 0;
    return packed > 0 && packed <= ELEMENT_MAX_COLOUR ? packed : 0;
}

}  // namespace

int create_catia_volume(int model, GCO_block_struct *block, int brep, int element[3])
{
    Catia_writer &w = catia_writer;
    const Catia_write_options &wo = catia_write_options;
    Gco_data *gco_data = block->gco_data;
    const int saved_count = w.entity_count;
    // record_at and the other range tests use the writer's count, so it has to describe this block
    // before the solid is looked up. The guard below puts the old count back at every return.
    w.entity_count = block->num_ents;
    struct Restore_count {
        int &to;
        int value;
        ~Restore_count() { to = value; }
    } restore_count{w.entity_count, saved_count};

    const Gco_data *solid_record = record_at(gco_data, brep);
    Gco_brep *b = solid_record ? static_cast<Gco_brep *>(solid_record->entity) : nullptr;
    for (int k = 0; k < 3; ++k) {
        // Starts inside out like the face box, with minima in the first three places and maxima in
        // the last three; bbox_add_solid then fills it.
        w.volume_box[k] = 1e6;
        w.volume_box[k + 3] = -1e6;
    }
    if (!b || b->nshells < 1 || !b->nfaces || !b->faceid) {
        print_progress_error("Error - solid %s %d has no faces\n", label(), solid_record ? solid_record->he_id : -1);
        return -1;
    }
    long sum = 0;
    // A negative shell count adds nothing, and the face loop treats it the same way, so both agree
    // on the total: counts of 6, -1 and 4 give 10.
    for (int s = 0; s < b->nshells; ++s) sum += b->nfaces[s] > 0 ? b->nfaces[s] : 0;
    if (sum < 1 || sum > 1 << 28) {
        print_progress_error("Error - solid %s %d has no faces\n", label(), solid_record->he_id);
        return -1;
    }
    bbox_add_solid(gco_data, brep, w.volume_box);
    Face_display display;
    for (double &c : w.skin_centre) c = 0.0;
    if (wo.debug_level == 4) print_progress_debug("DEBUG in WR_solide_CATIA solid id %d\n", brep);
    int layer_error = 0;
    set_current_layer(model, solid_record->header->layer_number, &layer_error);

    if (catia_write_env(CW_ENV_QRN_KS_SORT_VOLUME)) {
        int shells = 0, *per_shell = nullptr;
        if (sort_faces_into_shells(int(sum), b->faceid, gco_data, w.entity_count, &shells, &per_shell) == 0 &&
            per_shell && shells > 0) {
            // The solid takes over the new counts and its old array is freed. The shell number may
            // change here, which is why the working per_shell array is allocated after this block;
            // if the sort gives nothing usable, the solid keeps its own counts.
            free(b->nfaces);
            b->nfaces = per_shell;
            b->nshells = shells;
        } else {
            free(per_shell);
        }
    }
    const int total = int(sum);
    // Two lists in one array: first elements from 0, companions from total.
    int *list = static_cast<int *>(calloc(2 * size_t(total), sizeof(int)));
    int *per_shell = static_cast<int *>(calloc(size_t(b->nshells), sizeof(int)));
    // These arrays stay with the writer after the call, so the ones of the previous volume are
    // freed here. The count is zero until the loop has ended, so an early return leaves no count
    // that claims entries.
    free(w.face_senses);
    free(w.face_colours);
    w.face_senses = static_cast<int *>(calloc(size_t(total), sizeof(int)));
    w.face_colours = static_cast<int *>(calloc(size_t(total), sizeof(int)));
    w.face_list_count = 0;
    if (!list || !per_shell || !w.face_senses || !w.face_colours) {
        print_progress_error("Error allocating memory space for Solide generation\n");
        print_progress_error("     solid %s %d\n", label(), solid_record->he_id);
        free(list);
        free(per_shell);
        return -1;
    }

    int written = 0, failed = 0, at = 0;
    for (int s = 0; s < b->nshells; ++s) {
        const int n = b->nfaces[s] > 0 ? b->nfaces[s] : 0;
        // Counts the faces asked for, not those written. The two agree where it matters, because
        // the volume is built only when no face failed.
        per_shell[s] = n;
        for (int k = 0; k < n && at < total; ++k, ++at) {
            const int face = b->faceid[at];
            const int face_he = face >= 0 && face < w.entity_count ? gco_data[face].he_id : -1;
            int pair[2] = {0, 0};
            char *tag = take_tag_of(gco_data, face);
            const int status = type_at(gco_data, face) == GCO_FACE_TYPE ? wr_face_entity(model, gco_data, face, 1, pair)
                                                                      : -1;
            give_tag_back(tag);
            if (status != 0) {
                print_progress_error("Error creating subordinate face %s %d\n", label(), face_he);
                // A failed face does not end the loop. at has its own step in the loop header and
                // moves on, while written stays, so the lists have no gaps: if the second of three
                // faces fails, the third lands at index 1.
                ++failed;
                continue;
            }
            list[written] = pair[0];
            list[total + written] = pair[1];
            const Gco_face *f = static_cast<const Gco_face *>(gco_data[face].entity);
            w.face_senses[written] = f->dirn;
            w.face_colours[written] = colour_of(gco_data, face);
            char ident[96];
            int length = 0, ident_status = 0;
            get_element_ident(model, pair[0], &length, ident, &ident_status);
            print_progress_write("gco id %d %s %d catia id %d ident %s ent type face\n", face, label(), face_he,
                                 pair[0], ident);
            if (wo.debug_level == 4) print_progress_info("Face %d created\n", pair[0]);
            ++written;
        }
    }
    w.face_list_count = written;
    // The solid's layer is set again for the volume or skin, whatever layer the face writers left
    // current.
    set_current_layer(model, solid_record->header->layer_number, &layer_error);

    int result = 0;
    if (failed > 0 || wo.split_brep) {
        if (failed > 0)
            print_progress_error("Error creating volume due to earlier problems with %d subordinate faces\n", failed);
        // With no volume to hold them, the faces already written are made visible on their own.
        for (int k = 0; k < written; ++k) {
            int error = 0;
            set_element_show(model, list[k], 1, &error);
        }
        if (failed > 0 && written == 0) {
            // Nothing to gather: no skin of no faces, and no element counted.
            result = -1;
        } else if (!wo.split_brep) {
            for (double &c : w.skin_centre) c /= written;
            std::vector<double> zeros(size_t(written), 0.0);
            int skin = 0, status = 0, count = written;
            create_catia_skin(model, &count, list, zeros.data(), w.face_senses, &skin, &status);
            if (status == 0) print_progress_info("      Created as skin instead\n");
            result = VOLUME_AS_SKIN;
        } else {
            // With split_brep the faces remain separate elements; when none failed, the result is
            // the status of the last layer change.
            result = failed > 0 ? VOLUME_AS_SKIN : layer_error;
        }
    } else {
        if (wo.debug_level == 4) {
            std::string line = "DEBUG in WR_solide_CATIA nbdom " + std::to_string(b->nshells) + " nbfac [";
            for (int s = 0; s < b->nshells; ++s) line += std::to_string(per_shell[s]) + ",";
            line += "]\n                         jfac [";
            for (int k = 0; k < written; ++k) line += std::to_string(list[k]) + ",";
            print_progress_debug("%s]\n", line.c_str());
        }
        // No face failed on this path, so written equals total and both halves of list are full.
        // The empty braces are the box, copied in just below; the other members point into arrays
        // that must outlive the write, so they are freed after it.
        Volume_faces volume{b->nshells, per_shell, list, list + total, w.face_senses, {}, w.face_colours};
        memcpy(volume.box, w.volume_box, sizeof volume.box);
        int status = 0;
        write_volume_element(&volume, element, &status);
        if (status != 0) {
            print_progress_error("Error %d creating volume from faces\n", status);
            result = VOLUME_FAILED;
        } else if (solid_record->header->visible == 'n') {
            // Visibility is applied to the volume's first element after it was written; a failure
            // here is a warning and leaves the result at 0.
            int error = 0;
            set_element_show(model, element[0], 0, &error);
            if (error != 0) print_progress_warn("Warning failed to noshow volumn\n");
        }
    }
    free(list);
    free(per_shell);
    return result;
}
