// The writers a face creator calls for one face: its support surface, the
// 3D curve of each edge (checked, or written once for both faces), the edge
// elements, the boundary block and the face element itself.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/records/elements/edge_geometry.h"
#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/records/elements/surface_face_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/dumps.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/library.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Turns one face and its edges into CATIA elements, choosing each element's form from the entity
// type and the writer's options. The surface and an edge's 3D curve come first because the edge
// element refers to both, and the face element comes last because it lists the edge elements.
// Two-entry slot pairs carry results between the steps: entry 0 for the normal pass, entry 1 for
// the repeat pass that catia_writer.solide selects. The iso-line block and the centre of the
// current face wait in catia_writer, so one face has to be finished before the next begins.
constexpr int EDGE_DEBUG_LEVEL = 6;

bool conic_off_model(const Gco_conic *c)
{
    // Each coordinate is tested on its own and a value equal to the limit still counts as inside.
    // With a model size of 1000, a vertex at x = -1200 is off the model and one at x = 1000 is
    // not.
    const double limit = catia_writer.model_size;
    return std::fabs(c->vertex.x) > limit || std::fabs(c->vertex.y) > limit || std::fabs(c->vertex.z) > limit;
}

// A conic edge as a polynomial curve, with a point at an arc's centre on
// the conic-centre layer when conic edges are off and that layer is set.
int conic_edge_as_curve(int model, Gco_conic *c, int slots[2])
{
    const Catia_write_options &o = catia_write_options;
    if (!o.conic_edges && c->type == 'a' && o.conic_centers >= 0 && !conic_off_model(c)) {
        int status = 0;
        set_current_layer(model, o.conic_centers, &status);
        const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
        double centre[3];
        // Each row of orient is multiplied with the vertex, which turns the centre from the
        // conic's own axes into model space.
        for (int b = 0; b < 3; ++b) centre[b] = c->orient[b][0] * v[0] + c->orient[b][1] * v[1] + c->orient[b][2] * v[2];
        int point = 0;
        write_point_element(model, centre, &point, &status);
    }
    Gco_pcurve *curve = nullptr;
    // With surfopt the fit is driven by the given tolerance; otherwise the order is fixed at 11.
    const int s = o.surfopt ? conic_to_poly_pcurve_tol(c, o.surfopt_tol, &curve)
                            : conic_to_poly_pcurve_order(c, 11, &curve);
    if (s != 0 || !curve) return -1;
    const int result = create_catia_curve(model, curve, 0, slots);
    free_pcurve(&curve);
    return result;
}

// The listing of a host-order edge geometry block, through a file-order
// copy, since the listing reads the file's form.
void print_edge_geometry(const double *block)
{
    int units = 0;
    edge_geometry_length(block, &units);
    if (units < 1) return;
    // The conversion to file order works in place, and wr_edg_catia still hands the host-order
    // block to write_edge_element after the listing, so the original must stay as it is.
    std::vector<double> copy(block, block + units);
    edge_geometry_to_big_endian(copy.data());
    print_edge_uv_record(copy.data());
}

}  // namespace

int create_face_surface(int model, Gco_data surface, int nurbs, int slots[2], int *patches_u, int *patches_v)
{
    if (!surface.header || !surface.entity) return -1;
    switch (surface.header->entity_type) {
    case GCO_PSURFACE:
        return create_catia_surface(model, static_cast<Gco_psurface *>(surface.entity), nurbs, slots, patches_u,
                                    patches_v);
    // Neither this type nor the tcylinder gets the patch counts passed on, so the values the
    // caller put there stand.
    case GCO_SREVOLUTION:
        return create_catia_srev(model, static_cast<const Gco_srevolution *>(surface.entity), &slots[0]);
    case GCO_TCYLINDER:
        return create_catia_tcyl(model, static_cast<const Gco_tcylinder *>(surface.entity), &slots[0]);
    case GCO_PLANE: {
        const int s = create_catia_plane(model, static_cast<const Gco_plane *>(surface.entity), slots);
        *patches_u = *patches_v = 1;
        return s;
    }
    default:
        return -1;
    }
}

int check_edge_curve(Gco_data curve, int direction)
{
    // The callee gets the address of a local Gco_data, so a change to its pointers stays here; the
    // entity behind them is still the caller's.
    Gco_data copy = curve;
    return compute_edge_curve_display(&copy, direction);
}

int create_edge_curve(int model, Gco_data curve, int direction, int slots[2])
{
    if (!curve.header || !curve.entity) return -1;
    switch (curve.header->entity_type) {
    case GCO_CONIC: {
        auto *c = static_cast<Gco_conic *>(curve.entity);
        const bool off = conic_off_model(c);
        if (off) print_progress_warn("Warn: Found conic on invalid plane converting to pcurve\n");
        // A conic element is written when the vertex lies inside the model and either solide is 0
        // or conic edges are asked for. A conic with its vertex at x = 1200 in a model of size
        // 1000 goes to conic_edge_as_curve whatever the options say, and gets no centre point
        // there either.
        if (!off && (catia_writer.solide == 0 || catia_write_options.conic_edges)) {
            // The reversal is done on a copy because the entity belongs to the caller and may
            // serve another face in the other direction.
            Gco_conic *copy = copy_conic(&c);
            if (!copy) return -1;
            if (direction < 0) reverse_conic(copy);
            const int s = create_catia_conic(model, copy, slots);
            free_conic(&copy);
            return s;
        }
        return conic_edge_as_curve(model, c, slots);
    }
    case GCO_STRING: {
        auto *s = static_cast<Gco_string *>(curve.entity);
        Gco_string *copy = copy_string(&s);
        if (!copy) return -1;
        if (direction < 0) reverse_string(copy);
        const int result = write_string_elements(model, copy, slots);
        free_string(&copy);
        return result;
    }
    case GCO_PCURVE:
        return create_catia_curve(model, static_cast<Gco_pcurve *>(curve.entity), 0, slots);
    default:
        return -1;
    }
}

int wr_edg_catia(int model, const int surface[2], Gco_pcurve *uv, int direction, int *first, int *second,
                 const int curve[2], int patches_u, int patches_v)
{
    if (!uv) return -1;
    // The pair enters with the partner edge elements and leaves with this edge's own; it is copied
    // back on failure too.
    int slots[2] = {*first, *second};
    // The edge element runs with the edge's 3D curve.
    if (direction < 0) reverse_pcurve(&uv);
    double *record = nullptr;
    int s = make_edge_uv_record(uv, patches_u, patches_v, 0, 0.0, &record);
    // This second reversal undoes the first and must run even when the record could not be made,
    // or the caller's curve would stay turned round. The debug listing below therefore shows the
    // curve in its own direction, while the record may hold the reversed one.
    if (direction < 0) reverse_pcurve(&uv);
    const bool debug = catia_write_options.debug_level == EDGE_DEBUG_LEVEL;
    if (debug) {
        print_progress_debug("DEBUG wr_edg_catia pcurve:\n");
        print_gco_pcurve(uv);
        print_progress_debug("DEBUG wr_edg_catia xmat:\n");
        if (s == 0 && record) print_edge_geometry(record);
        print_progress_debug("mnum %d jsrf %d jcrv %d ier %d\n", model, surface[0], curve[0], 0);
    }
    if (s == 0 && record) s = write_edge_element(record, surface, curve, slots);
    if (debug) print_progress_debug("DEBUG wr_edg_catia ccwedg ier = %d\n", s);
    free(record);
    *first = slots[0];
    *second = slots[1];
    return s;
}

int build_face_boundary_polygons(Gco_data *gco, int face, int surface)
{
    std::vector<double> uv;
    std::vector<int> per_loop;
    if (face_boundary_polygons(gco, face, &uv, &per_loop) != 0) return -1;
    const Display_setting &st = display_settings[DISPLAY_FACE];
    // Negative isoparm settings count as no lines, since place_hatch_lines takes nu and nv as line
    // counts.
    const int nu = st.isoparms_u < 0 ? 0 : st.isoparms_u, nv = st.isoparms_v < 0 ? 0 : st.isoparms_v;
    const int plane = gco[surface].header && gco[surface].header->entity_type == GCO_PLANE ? 1 : 0;
    Catia_writer &w = catia_writer;
    // The block of the previous face is released and its size zeroed before the new one is made,
    // so a failure below leaves an empty slot and not a dangling pointer.
    free(w.face_iso_data);
    w.face_iso_data = nullptr;
    w.face_iso_words = 0;
    double *data = nullptr;
    int words = 0;
    if (make_face_iso_lines(int(per_loop.size()), per_loop.data(), uv.data(), plane, nu, nv, &data, &words) != 0)
        return -1;
    w.face_iso_data = data;
    w.face_iso_words = words;
    return 0;
}

void write_face_element(int loops, const int *counts, const int *edge_elements, int slots[2], int *result)
{
    // A face without loops, or whose outer (first) loop has no edge, is
    // refused; an empty inner loop only shows as 0 in the loop table.
    if (loops < 1 || !counts || counts[0] == 0) {
        *result = FACE_WITHOUT_EDGES;
        return;
    }
    Catia_writer &w = catia_writer;
    int edges = 0, words = 0, width = 0, iso_words = 0, display_words = 0;
    uint16_t *table = nullptr;
    char *identifier = nullptr;
    double *iso = nullptr, *display = nullptr;
    int s = prepare_face_element(loops, counts, &edges, &table, &words, &width, &identifier);
    if (s == 0) get_face_iso_data(&iso, &iso_words);
    if (s == 0) s = make_face_display_data(w.face_shading ? 0 : 1, &display, &display_words);
    // The conversion works in place and stands before the loop because both passes encode the same
    // buffers; inside it, the second pass would convert them twice.
    if (s == 0 && w.mvs) {
        convert_face_data_to_ibm(iso, iso_words, display);
        convert_ebcdic_ascii(identifier, width, 1);
    }
    double point[3];
    // The point comes from catia_writer.face_centre, so face_centre_point must have run for this
    // face beforehand.
    last_face_centre(point);
    const int mode = w.solide;
    for (int k = 0; k < 2 && s == 0; ++k) {
        // Pass 0 is left out for solide 3 and the repeat pass for solide 0 or less. With solide 2
        // both run, as pass 0 into slots[0] and pass 2 into slots[1]; with solide 3 only slots[1]
        // is filled. The slot of a skipped pass keeps what the caller put there.
        if (k == 0 ? mode == 3 : mode <= 0) continue;
        const int pass = k == 0 ? 0 : mode;
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0;
        s = make_face_data_record(width, identifier, words, table, iso_words, iso, display_words, display, point,
                                  w.face_box, &data, &size, pass);
        if (s == 0) {
            // A solide's faces are shown through their normal pass.
            const int saved = w.show;
            if (pass == 0 && mode > 0) w.show = 1;
            // The encoder takes the whole list and finds the second-pass
            // copies after the plain elements itself.
            s = make_face_index_record(size, edge_elements, edges, pass, &index, &slots[k]);
            // Restored before the status is looked at, so a failed index record cannot leave the
            // changed display state to later elements.
            w.show = saved;
        }
        // The first two bytes of the index record hold its length, high byte first, in units of 8
        // bytes: 0x00 0x05 gives 40 bytes. They can be read only once the record exists, hence the
        // status test.
        if (s == 0) s = append_element_records(data, size, index, (index[0] << 8 | index[1]) * 8);
        free(data);
        free(index);
    }
    free(table);
    free(identifier);
    free(iso);
    free(display);
    *result = s;
}
