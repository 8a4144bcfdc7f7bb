// The drawing entity writers: a drawing's 2D points, conics, strings and
// pcurves on the current background plane with their visibility intervals,
// dimension2 entities as arrows, dimension lines, arcs and texts, and the
// symbol elements of named groups of draw entities, of dimensions and of
// cross hatches.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/dumps.h"
#include "gco/freeform.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/transform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Attribute code that entity_symbol_name looks up for a text value; entities of one realm whose
// texts are equal are gathered into one symbol.
constexpr int SYMBOL_NAME_CODE = 11001;

bool debug20() { return catia_write_options.debug_level == 20; }

// A length divided by this is brought into model units. A factor of zero or below gives 1.0, so
// 0.001 / unit() has no division by zero.
double unit(void) { return catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0; }

// The colour counts when the lookup succeeds and first comes back as 1. In other cases the result
// is 0, so a caller cannot tell a missing attribute from a stored colour 0.
int entity_colour(Gco_data *gco_data, int gco_id)
{
    int first = 0, colour = 0;
    if (get_colour_attribute(gco_data, gco_id, &first, &colour) != 0 || first != 1) return 0;
    return colour;
}

void make_view(int model, int element)
{
    int status = 0;
    make_view_current(model, element, &status);
}

// The angle that a view adds to a conic's angles.
double view_conic_angle(const double t[3][3])
{
    // The tests run in turn and a later one overwrites an earlier one, so the third row wins
    // whenever its last value is not near zero. An identity matrix passes just the last test and
    // gives acos(1) = 0; with t[0][0] = 0 that test gives PI / 2. The clamp keeps acos from
    // returning NaN when rounding leaves a value such as 1.0000001.
    double a = 0.0;
    if (std::fabs(t[0][2]) > 0.001) a = std::acos(std::clamp(t[1][0], -1.0, 1.0));
    if (std::fabs(t[1][2]) > 0.001) a = std::acos(std::clamp(t[0][0], -1.0, 1.0));
    if (std::fabs(t[2][2]) > 0.001) a = std::acos(std::clamp(t[0][0], -1.0, 1.0));
    return a;
}

// One element of a 2D entity within its interval; the element number.
int write_2d_by_type(int model, Gco_data &r, double start, double end, int *error, const char **text)
{
    // This start value is what the caller gets when no writer sets a number, as for an unknown
    // conic type (error -1) or an entity type outside the four cases (error -2).
    int element = TGID_NOT_WRITTEN;
    switch (r.header->entity_type) {
    case GCO_POINT: {
        *text = "2d Point";
        const auto *p = static_cast<const Gco_point *>(r.entity);
        const double xy[2] = {p->x, p->y};
        write_2d_point_element(model, xy, &element, error);
        break;
    }
    case GCO_CONIC: {
        auto *c = static_cast<Gco_conic *>(r.entity);
        switch (c->type) {
        case 'a': *text = "2d Arc"; *error = write_2d_arc(model, c, &element); break;
        case 'e': *text = "2d Ellipse"; *error = write_2d_ellipse(model, c, &element); break;
        case 'h': *text = "2d Hyperbola"; *error = write_2d_hyperbola(model, c, &element); break;
        case 'p': *text = "2d Parabola"; *error = write_2d_parabola(model, c, &element); break;
        default: *text = "2d Conic"; *error = -1; break;
        }
        break;
    }
    // A string takes its interval as arguments. For conics and pcurves the caller has already put
    // the interval into the entity's own angles or extents, and a point has none.
    case GCO_STRING:
        *text = "2d String";
        *error = write_2d_string(model, static_cast<Gco_string *>(r.entity), start, end, &element);
        break;
    case GCO_PCURVE:
        *text = "2d Pcurve";
        *error = write_2d_curve(model, static_cast<Gco_pcurve *>(r.entity), &element);
        break;
    default: *error = -2; break;
    }
    return element;
}

void dump_2d(const Gco_data &r, int gco_id)
{
    print_progress_debug("GCO id %d (he_id=%d)\n", gco_id, r.he_id);
    switch (r.header->entity_type) {
    case GCO_POINT: print_gco_point(static_cast<const Gco_point *>(r.entity)); break;
    case GCO_CONIC: print_gco_conic(static_cast<const Gco_conic *>(r.entity)); break;
    case GCO_STRING: print_gco_string(static_cast<const Gco_string *>(r.entity)); break;
    case GCO_PCURVE: print_gco_pcurve(static_cast<const Gco_pcurve *>(r.entity)); break;
    default: break;
    }
}

// The realm id is compared as well as the text, so equal names in two drawings stay two symbols.
// write_nfig_symbol uses this test in both of its passes, and both must select the same records.
bool is_symbol_member(Gco_data *gco_data, int k, int realm_id, const char *name)
{
    const Gco_data &r = gco_data[k];
    if (!r.header || !r.entity || r.header->realm != 'd' || r.header->realm_id != realm_id) return false;
    const char *own = entity_symbol_name(gco_data, k);
    return own && strcmp(own, name) == 0;
}

// The box holds least x, least y, greatest x, greatest y. It has to start inverted (1e300 and
// -1e300) so that the first point sets all four values.
void box_add(double box[4], double x, double y)
{
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
}

// One member of a named symbol into the figure; 0 when added.
int add_member_to_nfig(int model, Gco_data *gco_data, int k, const char *symbol, double scale, double box[4],
                       int *length, uint8_t **figure)
{
    Gco_data &r = gco_data[k];
    const int colour = entity_colour(gco_data, k);
    // Values for a member without a readable colour record: line type 1 is also what map_line_font
    // gives for a font it does not list, and width 2 is what thickness_width_code gives for
    // thickness 2.
    int line_type = 1, width = 2;
    int position = -1;
    if (find_attribute(gco_data, k, ATTR_COLOUR_RECORD, &position) == 0) {
        Vis_record v;
        if (read_vis_record(gco_data, k, position, &v)) {
            line_type = map_line_font(v.font);
            width = thickness_width_code(v.thickness);
        }
    }
    const int layer = r.header->layer_number >= 0 && r.header->layer_number <= 255 ? r.header->layer_number : 0;
    int error = 0;
    set_current_layer(model, layer, &error);
    // A layer that set_current_layer refuses does not stop the member: its code is dropped here so
    // that the checks after the add calls see just their own errors.
    error = 0;
    // Conics and curves are measured against the model size, so a size of 10000 gives a limit of
    // 0.001. The lines of a string use a fixed length in model units instead: with a unit factor
    // of 25.4 the limit is about 0.00004.
    const double tiny = 1e-7 * catia_writer.model_size;
    const double shortest = 0.001 / unit();
    switch (r.header->entity_type) {
    case GCO_POINT: {
        const auto *p = static_cast<const Gco_point *>(r.entity);
        const double xy[2] = {p->x, p->y};
        add_nfig_point(xy, catia_write_options.draw_point_type, layer, colour, length, figure, &error);
        if (error != 0) {
            print_progress_error("Error create nfig point failed\n");
            return error;
        }
        box_add(box, p->x, p->y);
        print_progress_info("Info: Added point gco id %d (lay = %d) to symbol %s\n", k, layer, symbol);
        break;
    }
    case GCO_CONIC: {
        auto *c = static_cast<Gco_conic *>(r.entity);
        double len = 0.0;
        get_conic_length(c, &len);
        if (len < tiny) {
            print_progress_warn("Warning - conic length too small - %f\n", len);
            // Leaving with a code other than 0 tells write_nfig_symbol that the member was not
            // drawn, so its he_id keeps its sign.
            return DRAW_TOO_SMALL;
        }
        // The vertex is stored in the conic's own axes, so the first two rows of the orientation
        // turn it into drawing coordinates and z is dropped. With rows (0, -1, 0) and (1, 0, 0),
        // the vertex (2, 3, 0) becomes the centre (-3, 2).
        double centre[2];
        for (int i = 0; i < 2; ++i)
            centre[i] = c->orient[i][0] * c->vertex.x + c->orient[i][1] * c->vertex.y + c->orient[i][2] * c->vertex.z;
        // Degrees serve the arc and the ellipse. The hyperbola and the parabola go back to the
        // stored start and end values below, because they need another parameter than an angle in
        // degrees.
        const double s = c->start_angle * DEGREES_PER_RADIAN, e = c->end_angle * DEGREES_PER_RADIAN;
        const char *kind = nullptr;
        switch (c->type) {
        case 'a':
            kind = "arc";
            add_nfig_arc(centre, c->hmajor, s, e, width, line_type, layer, colour, length, figure, &error);
            break;
        case 'e': {
            kind = "ellipse";
            double a = c->hmajor, b = c->hminor, s2 = s, e2 = e;
            if (c->hmajor < c->hminor) {
                std::swap(a, b);
                s2 += 90.0;
                e2 += 90.0;
            }
            add_nfig_ellipse(centre, a, b, c->theta * DEGREES_PER_RADIAN, s2, e2, width, line_type, layer, colour,
                             length, figure, &error);
            break;
        }
        case 'h': {
            kind = "hyperbola";
            // The inverse hyperbolic sine. It turns the stored angle t into the parameter u of a
            // cosh/sinh hyperbola, where sinh(u) = tan(t): for t = PI / 4 the tangent is 1 and u =
            // ln(1 + sqrt(2)), about 0.881.
            auto ash = [](double t) { return std::log(t + std::sqrt(t * t + 1.0)); };
            // A hyperbola of no semi-axis has upright asymptotes; no division by 0.
            const double asym = c->hmajor != 0.0 ? std::atan(c->hminor / c->hmajor) * DEGREES_PER_RADIAN : 90.0;
            add_nfig_hyperbola(centre, c->hmajor, asym, c->theta * DEGREES_PER_RADIAN, ash(std::tan(c->start_angle)),
                               ash(std::tan(c->end_angle)), width, line_type, layer, colour, length, figure, &error);
            break;
        }
        case 'p': {
            kind = "parabola";
            // A parabola of no focal value has no parameters to divide out.
            const double p = c->hmajor != 0.0 ? c->hmajor : 1.0;
            add_nfig_parabola(centre, c->hmajor, c->theta * DEGREES_PER_RADIAN, c->start_angle / p, c->end_angle / p,
                              width, line_type, layer, colour, length, figure, &error);
            break;
        }
        default: return -1;
        }
        if (error != 0) {
            print_progress_error("Error create nfig %s failed\n", kind);
            return error;
        }
        // The box grows by the points at the start, the middle and the end. Each evaluation fills
        // six values with the position first, hence the stride of 6 and the room for 18. If the
        // evaluation fails, the conic stays in the figure and the box is left as it was.
        const double params[3] = {0.0, 0.5, 1.0};
        double d[18];
        if (eval_conic_derivs(c, 3, params, 1, d) == 0)
            for (int i = 0; i < 3; ++i) box_add(box, d[6 * i], d[6 * i + 1]);
        print_progress_info("Info: Added %s gco id %d (lay = %d) to symbol %s\n", kind, k, layer, symbol);
        break;
    }
    case GCO_STRING: {
        const auto *s = static_cast<const Gco_string *>(r.entity);
        // A string without points adds nothing but still returns 0, so the caller marks it as
        // handled in the same way as a drawn one.
        if (s->nsections < 1 || !s->sections || !s->sections[0].points) return 0;
        const Gco_string_section &sec = s->sections[0];
        // Neighbouring points are joined in pairs from the first section: 4 points give 3 lines,
        // and fewer than 2 points give none. Points are three values apart, so b is the point
        // after a.
        for (int i = 0; i + 1 < sec.npoints; ++i) {
            const double *a = sec.points + 3 * i, *b = a + 3;
            if (std::hypot(b[0] - a[0], b[1] - a[1]) <= shortest) {
                print_progress_warn("Warning dimension line gco id %d length < %f\n", k, shortest);
                // A short line is left out while the rest of the string is still drawn. The code
                // is kept and returned after the loop, and a later failure replaces it.
                error = DRAW_TOO_SMALL;
                continue;
            }
            // A separate code for each line: passing error itself would let a later successful
            // line wipe out the failure of an earlier one.
            int e = 0;
            add_nfig_line(a, 1, b, 1, width, line_type, layer, colour, length, figure, &e);
            if (e != 0) {
                print_progress_error("Error create nfig line failed\n");
                error = e;
                continue;
            }
            box_add(box, a[0], a[1]);
            box_add(box, b[0], b[1]);
            // Every line is a figure of its own, booked as one.
            r.tg_id = tgid_map_add(k, TGID_SYMBOL_MEMBER);
            if (debug20())
                print_progress_info("Info: Added line gco id %d (he_id=%d, lay = %d, font %d) to symbol %s\n", k,
                                    r.he_id, layer, line_type, symbol);
            else
                print_progress_info("Info: Added line gco id %d (lay = %d) to symbol %s\n", k, layer, symbol);
        }
        return error;
    }
    case GCO_PCURVE: {
        auto *p = static_cast<Gco_pcurve *>(r.entity);
        double len = 0.0;
        get_pcurve_length(p, &len);
        if (len < tiny) {
            print_progress_warn("Warning - curve length too small - %f\n", len);
            return DRAW_TOO_SMALL;
        }
        const double params[3] = {0.0, 0.5, 1.0};
        double pts[9];
        if (eval_pcurve_points(p, 3, params, 1, pts) == 0)
            for (int i = 0; i < 3; ++i) box_add(box, pts[3 * i], pts[3 * i + 1]);
        // Starts as null and 0 because it is handed to free_draw_curve_data even when no converter
        // ran, which is the case for a curve type other than 'n', 's' and 'z'. Such a type gets
        // the result 1 and leaves as DRAW_TOO_SMALL.
        Draw_curve_data data{nullptr, 0};
        const int converted = p->type == 'n'   ? nurbs_to_draw_curve(p, &data)
                              : p->type == 's' ? bspline_to_draw_curve(p, &data)
                              : p->type == 'z' ? bezier_to_draw_curve(p, &data)
                                               : 1;
        if (converted != 0) {
            print_progress_error("Error - curve segment length too small\n");
            free_draw_curve_data(&data);
            return DRAW_TOO_SMALL;
        }
        add_nfig_curve(&data, width, line_type, layer, colour, length, figure, &error);
        // The converted curve is released before the error check, so both ways out leave nothing
        // behind.
        free_draw_curve_data(&data);
        if (error != 0) {
            print_progress_error("Error create nfig curve failed\n");
            return error;
        }
        print_progress_info("Info: Added curve gco id %d (lay = %d) to symbol %s\n", k, layer, symbol);
        break;
    }
    case GCO_DIMENSION2: {
        if (debug20()) print_gco_dimension2(static_cast<const Gco_dimension2 *>(r.entity));
        double cx, cy, radius;
        error = add_dimension_to_nfig(model, gco_data, k, scale, &cx, &cy, &radius, length, figure);
        if (error != 0) {
            print_progress_error("Error in dimension gco id %d\n", k);
            return error;
        }
        print_progress_info("Info: Added dimension gco id %d (lay = %d) to symbol %s\n", k, layer, symbol);
        // The dimension reports a circle around itself, and two opposite corners of the square
        // about it are enough for the box: centre (10, 5) and radius 2 add (8, 3) and (12, 7).
        box_add(box, cx - radius, cy - radius);
        box_add(box, cx + radius, cy + radius);
        return 0;
    }
    case GCO_XHATCH: {
        if (debug20()) print_gco_xhatch(static_cast<const Gco_xhatch *>(r.entity));
        double cx, cy, radius;
        error = add_xhatch_to_nfig(model, gco_data, k, scale, &cx, &cy, &radius, length, figure);
        if (error != 0) {
            print_progress_error("Error in symbol xhatch %d\n", k);
            return error;
        }
        print_progress_info("Info: Added xhatch gco id %d (lay = %d) to symbol %s\n", k, layer, symbol);
        box_add(box, cx - radius, cy - radius);
        box_add(box, cx + radius, cy + radius);
        return 0;
    }
    default: return 0;
    }
    // Points, conics and curves get here and are booked once. A string has booked each of its
    // lines in its loop, and the dimension and cross hatch cases return before this line.
    r.tg_id = tgid_map_add(k, TGID_SYMBOL_MEMBER);
    return 0;
}

// The target id of an entity drawn into the symbol element: its figures
// were booked under the placeholder, which gives way to the element. With
// the map off nothing was booked and the placeholder would stay behind as
// the target id of a written entity, so the element takes its place.
int symbol_target_id(int gco_id, int element)
{
    const int replaced = tgid_map_replace_jele(gco_id, TGID_SYMBOL_MEMBER, element);
    if (replaced == TGID_SYMBOL_MEMBER) return element;
    // With nothing of the entity booked (an empty figure) the search stops
    // at another entity's entry, whose slot is not this entity's target id.
    const Tgid_map &m = catia_tgid_map;
    // The order of these tests matters: the index is checked against the map's bounds, then the
    // entry against null, and just then is the entry's gco_id read. When one of them fails, the
    // entity gets a new entry for the element.
    if (replaced < 0 || replaced >= m.n_entries || !m.entries[replaced] || m.entries[replaced]->gco_id != gco_id)
        return tgid_map_add(gco_id, element);
    return replaced;
}

// A dimension2 or cross hatch as a symbol of its own.
int write_single_symbol(int model, Gco_data *gco_data, int gco_id, double scale, bool dimension)
{
    const int colour = entity_colour(gco_data, gco_id);
    uint8_t *figure = nullptr;
    int length = 0;
    double cx = 0, cy = 0, radius = 0;
    // The zeros and null pointers set above give write_symbol_element defined arguments even if
    // the figure builder sets nothing. The code that is reported and returned is the one from
    // writing the symbol element.
    if (dimension) (void)add_dimension_to_nfig(model, gco_data, gco_id, scale, &cx, &cy, &radius, &length, &figure);
    else (void)add_xhatch_to_nfig(model, gco_data, gco_id, scale, &cx, &cy, &radius, &length, &figure);
    int error = 0;
    // set_current_layer stores the layer in the shared writer state, so it is set here, after the
    // figure has been built and right before the element is written.
    set_current_layer(model, drawing_layer(gco_data[gco_id]), &error);
    int element = 0;
    char *name = nullptr;
    write_symbol_element(cx, cy, radius, length, figure, colour, &element, &name, &error);
    free(figure);
    if (error == 0) gco_data[gco_id].tg_id = symbol_target_id(gco_id, element);
    const char *shown = name ? name : "";
    if (dimension) {
        report_entity_write(model, gco_id, gco_data[gco_id].he_id, -1, error, "dimension");
        print_progress_info("Info: Added symdol %s catia id %d\n", shown, element);
    } else {
        report_entity_write(model, gco_id, gco_data[gco_id].he_id, element, error, "xhatch");
        print_progress_info("Info: Added xhatch %s catia id %d\n", shown, element);
    }
    // The name is handed out by write_symbol_element and released here, after the last message
    // that prints it; shown points into it until then.
    free(name);
    return error;
}

}  // namespace

// An option from 0 to 254 overrides the layer of the record. Option 12 with record layer 40 gives
// 12; option -1 gives 40, and with a record layer of 300, or no header, it gives 0.
int drawing_layer(const Gco_data &record)
{
    const int option = catia_write_options.draw_layer;
    if (option >= 0 && option <= 254) return option;
    const int layer = record.header ? record.header->layer_number : 0;
    return layer >= 0 && layer <= 255 ? layer : 0;
}

// The text is not copied: the pointer leads into the entity's attribute record and lives no longer
// than that record. A caller that may release attributes must take a copy first, as
// write_nfig_symbol does.
const char *entity_symbol_name(Gco_data *gco_data, int gco_id)
{
    int position = -1;
    // The search resumes behind the last position, so an attribute with the right code but no
    // usable text is passed over and a later one can still supply the name.
    while (find_next_attribute(gco_data, gco_id, SYMBOL_NAME_CODE, &position) == 0) {
        const Gco_attribute &a = gco_data[gco_id].attributes->records[position];
        if (a.value_type == 't' && a.count > 0 && a.values && a.values[0].t) return a.values[0].t;
    }
    return nullptr;
}

int view_display(int model, Gco_data *gco_data, const Draw_view_entry *views, int nviews, int num_ents)
{
    (void)gco_data;
    (void)num_ents;
    // Views are counted from 1 and entry 0 is passed over; write_draw_2d_entity compares entry 0
    // with the realm of entities that lie on the drawing itself. The array therefore needs nviews
    // + 1 entries. After a full run the last view stays current.
    for (int k = 1; k <= nviews; ++k) {
        int status = 0;
        make_view_current(model, views[k].view_element, &status);
        if (status != 0) {
            print_progress_error("ERROR : %d changing view in view_display\n", status);
            return status;
        }
    }
    return 0;
}

// Writes one element for each visible interval. The entity is first brought into its view, then
// trimmed in place to an interval, written, booked and put back for the next one. The trim is
// undone but the change into the view is not, so a second call for the same entity would apply the
// view again. The header and views[0] must exist.
int write_draw_2d_entity(int model, Gco_data *gco_data, int num_ents, int gco_id, int nviews,
                         const Draw_view_entry *views)
{
    (void)num_ents;
    Gco_data &r = gco_data[gco_id];
    const int type = r.header->entity_type;
    if (type != GCO_POINT && type != GCO_CONIC && type != GCO_STRING && type != GCO_PCURVE) return -2;
    if (debug20()) dump_2d(r, gco_id);
    const int layer = r.header->layer_number;
    int error = 0;
    // Layers 1 to 254 are used as they are and 256 becomes layer 0. For other values, 0 and 255
    // among them, the layer set last stays in force.
    if (layer >= 1 && layer <= 254) set_current_layer(model, layer, &error);
    else if (layer == 256) set_current_layer(model, 0, &error);
    error = 0;
    double angle = 0.0;
    int view_realm = -1;
    if (r.header->realm == 'd') {
        // An entity of the drawing itself needs no view change, but it must belong to the drawing
        // that entry 0 describes. Otherwise it is marked as not in a view and left unwritten.
        if (r.header->realm_id != views[0].realm_id) {
            r.tg_id = TGID_NOT_IN_VIEW;
            return -1;
        }
    } else if (r.header->realm == 'v') {
        int found = 0;
        for (int k = 1; k <= nviews; ++k)
            if (views[k].realm_id == r.header->realm_id) {
                found = k;
                break;
            }
        if (found == 0) {
            r.tg_id = TGID_NOT_IN_VIEW;
            return -1;
        }
        view_realm = r.header->realm_id;
        make_view(model, views[found].view_element);
        const auto *v = static_cast<const Gco_view *>(gco_data[views[found].gco_id].entity);
        // The view matrix is copied transposed: model_to_draw[0][2] lands in t[2][0]. The fourth
        // row stays zero.
        double t[4][3] = {};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) t[row][col] = v->model_to_draw[col][row];
        switch (type) {
        case GCO_POINT: transform_point_entity(t, reinterpret_cast<Gco_point **>(&r.entity)); break;
        case GCO_STRING: transform_string(t, reinterpret_cast<Gco_string **>(&r.entity)); break;
        case GCO_PCURVE: transform_pcurve(t, reinterpret_cast<Gco_pcurve **>(&r.entity)); break;
        case GCO_CONIC: {
            angle = view_conic_angle(t);
            auto *c = static_cast<Gco_conic *>(r.entity);
            // Both angles move by the same amount, so the sweep is kept: an arc from 0 to 90
            // degrees in a view that adds 30 runs from 30 to 120.
            c->start_angle += angle;
            c->end_angle += angle;
            break;
        }
        default: return -2;
        }
    }
    Vis_intervals intervals{nullptr, nullptr};
    // Intervals are asked for with draw_lines 2. In the other modes one interval from 0 to 1 is
    // added, so that both ways share the loop below.
    const bool use_intervals = catia_write_options.draw_lines == 2;
    if (use_intervals) {
        get_view_vis_intervals(view_realm, gco_data, gco_id, &intervals);
        if (!intervals.flags) return 0;
    } else {
        add_vis_interval(0, 0.0, 1.0, &intervals);
        if (!intervals.flags) return DRAW_RECORD_FAILED;
    }
    // flags[0] holds the number of intervals and flags[k + 1] the state of interval k, where 0
    // means visible. Its two ends are pairs[2 * k] and pairs[2 * k + 1].
    const int n = intervals.flags[0];
    int last_error = 0;
    // These pointers are taken after the view change, because the transform calls receive the
    // address of r.entity and may put another entity there.
    auto *conic = type == GCO_CONIC ? static_cast<Gco_conic *>(r.entity) : nullptr;
    auto *pcurve = type == GCO_PCURVE ? static_cast<Gco_pcurve *>(r.entity) : nullptr;
    // The values to restore after each interval. They are read after the view's angle was added,
    // so restoring them keeps the conic turned.
    const double a0 = conic ? conic->start_angle : 0.0, a1 = conic ? conic->end_angle : 0.0;
    const short trim0 = pcurve ? pcurve->trim : 0;
    const double e0 = pcurve ? pcurve->extents[0] : 0.0, e1 = pcurve ? pcurve->extents[1] : 0.0;
    double lo = 0.0, hi = 1.0;
    entity_parameter_range(r, &lo, &hi);
    for (int k = 0; k < n; ++k) {
        if (use_intervals && intervals.flags[k + 1] != 0) continue;
        const double s = intervals.pairs[2 * k], e = intervals.pairs[2 * k + 1];
        if (use_intervals) {
            if (conic) {
                // The intervals were taken from the angles that already hold
                // the view's angle: adding it again would turn the conic twice.
                conic->start_angle = s;
                conic->end_angle = e;
            } else if (pcurve) {
                // An end of the interval trims the curve just when it lies strictly inside the
                // range. For an untrimmed curve with range 0 to 10, the interval 3 to 7 first sets
                // 3 to 10 and then 3 to 7, while 0 to 10 changes nothing. A curve that was trimmed
                // from the start keeps its own upper extent here.
                if (s > lo && s < hi) {
                    pcurve->extents[0] = s;
                    if (trim0 != 1) pcurve->extents[1] = hi;
                    pcurve->trim = 1;
                }
                if (e > lo && e < hi) {
                    // The current trim is tested, not the saved one: if the lower end was set just
                    // above, it must not be reset to lo.
                    if (pcurve->trim != 1) pcurve->extents[0] = lo;
                    pcurve->extents[1] = e;
                    pcurve->trim = 1;
                }
            }
        }
        int error = 0;
        const char *text = "2d Conic";
        const int element = write_2d_by_type(model, r, use_intervals ? s : -1.0, use_intervals ? e : 2.0, &error,
                                             &text);
        // With several intervals even a failed one is booked in the map, so the nth entry stays in
        // step with the nth visible interval. A single interval that failed has no need of an
        // entry, and its negative code goes straight into tg_id.
        if (n > 1 || element >= 0) {
            if (element == TGID_TOO_SMALL) {
                r.tg_id = TGID_TOO_SMALL;
                if (debug20())
                    print_progress_info("INFO : set gco_data[%d].he_id (%d) '%s', nbit = %d, jent = tg_id = %d\n",
                                        gco_id, r.he_id, text, k, r.tg_id);
            } else {
                r.tg_id = tgid_map_add(gco_id, element);
            }
        } else {
            r.tg_id = element;
        }
        // Visibility, colour and style are changes to an element's records, so they need a valid
        // element number and a clean write.
        if (element > 0 && error == 0) {
            if (r.header->visible == 'n') {
                int e2 = 0;
                set_element_show(model, element, 0, &e2);
                if (e2 != 0) print_progress_warn("Warning failed to noshow string entity\n");
            }
            attach_entity_colour(gco_data, gco_id, model, element);
            apply_ent_vis_style(model, element, gco_data, gco_id);
        }
        report_entity_write(model, gco_id, r.he_id, element, error, text);
        // A failed interval does not stop the others; the function returns the last failure.
        if (error != 0) last_error = error;
        // The entity must be whole again before the next interval, whose trim starts from the
        // original extents and flag.
        if (use_intervals) {
            if (conic) {
                conic->start_angle = a0;
                conic->end_angle = a1;
            } else if (pcurve) {
                pcurve->trim = trim0;
                pcurve->extents[0] = e0;
                pcurve->extents[1] = e1;
            }
        }
    }
    // If all visible intervals ended with the same negative code, tg_id takes that code in place
    // of a map index, so the entity shows one plain reason. One written element or two different
    // codes keep the index. Hidden intervals booked nothing, hence the separate count in seen.
    // With no visible interval common stays 0 and nothing changes.
    if (n > 1) {
        int common = 0;
        bool same = true;
        for (int k = 0, seen = 0; k < n; ++k) {
            if (intervals.flags[k + 1] != 0) continue;
            const int jele = tgid_map_get_nth_jele(r.tg_id, seen++);
            if (seen == 1) common = jele;
            if (jele != common || jele >= 0) same = false;
        }
        if (same && common < 0) r.tg_id = common;
    } else if (n == 1 && r.tg_id == TGID_NOT_WRITTEN && intervals.flags[1] != 0) {
        // The one interval was hidden, so the loop passed over it and tg_id still has its
        // unwritten value. This code tells a hidden entity from one whose writing failed.
        r.tg_id = TGID_HIDDEN;
    }
    free_vis_intervals(&intervals);
    return last_error;
}

// The order is fixed: arrows come first and clear the marks of the graphics they replace, then the
// texts are written with those marks, and last the lines and arcs still marked are drawn. A part
// that fails does not stop the rest, and the last error is returned.
int write_draw_dimension(int model, Gco_data *gco_data, int gco_id, double scale)
{
    Gco_data &r = gco_data[gco_id];
    auto *dim = static_cast<Gco_dimension2 *>(r.entity);
    int last_error = 0;
    // A missing array or a negative count becomes 0, so the size of marks is valid and the later
    // loop does not run.
    const int ngraphics = dim->graphics ? std::max(0, dim->ngraphics) : 0;
    std::vector<int> marks(size_t(ngraphics), 1);
    const double k = arrow_size_divisor();
    for (int t = 0; t < dim->nsymbols && dim->term_symbols; ++t) {
        const Gco_dim2_symbol *s = dim->term_symbols[t];
        if (!s) continue;
        double factor = 1.0;
        const int type = terminator_arrow_type(s->type, s->sub_type, &factor);
        // No arrow matches this terminator. Its graphics keep their marks and are drawn below as
        // plain lines and arcs.
        if (type == 0) continue;
        const double a = s->angle * PI / 180.0;
        const double p1[2] = {s->position.x, s->position.y};
        // The arrow's other end, from an angle in degrees: position (10, 20), length 5 and angle
        // 90 give (10, 25).
        const double p2[2] = {p1[0] + s->length * std::cos(a), p1[1] + s->length * std::sin(a)};
        int e1 = 0, e2 = 0, error = 0;
        write_2d_point_element(model, p1, &e1, &error);
        if (error != 0) {
            print_progress_error("cidpt1 error - error code %i\n", error);
            last_error = error;
            continue;
        }
        // The arrow refers to its two end points by element number, so they have to be written,
        // but they are hidden from the drawing.
        set_element_show(model, e1, 0, &error);
        if (error != 0) print_progress_warn("Warning failed to noshow dim point\n");
        // A point that could not be hidden earns just a warning. The code has to be cleared by
        // hand, because set_element_show writes to it on failure and leaves it alone on success.
        error = 0;
        write_2d_point_element(model, p2, &e2, &error);
        if (error != 0) {
            print_progress_error("cidpt2 error - error code %i\n", error);
            last_error = error;
            continue;
        }
        set_element_show(model, e2, 0, &error);
        if (error != 0) print_progress_warn("Warning failed to noshow dim point\n");
        error = 0;
        // Scales with the terminator's length: factor 1, scale 2, length 3 and divisor 4 give a
        // size of 1.5.
        const double size = factor * scale * s->length / k;
        int arrow = 0;
        const int order = 1;
        write_arrow_element(model, e1, e2, size, type, &order, &arrow, &error);
        if (error != 0) {
            print_progress_error("Error create arrow/dimension failed\n");
            last_error = error;
            continue;
        }
        set_element_colour(model, arrow, s->colour, &error);
        if (error != 0) print_progress_error("Error failed to modify symbol colour\n");
        error = 0;
        if (s->visible == 'n') set_element_show(model, arrow, 0, &error);
        // Reached once the arrow exists: after a failure above, the marks stay set and the
        // terminator is still drawn from its lines. Indices outside the graphics array are
        // ignored.
        for (int g = 0; g < s->ngraphics && s->graphics; ++g)
            if (s->graphics[g] >= 0 && s->graphics[g] < ngraphics) marks[size_t(s->graphics[g])] = 0;
    }
    write_dimension_texts(model, gco_data, gco_id, marks.data(), scale);
    const double shortest = 0.001 / unit();
    for (int g = 0; g < ngraphics; ++g) {
        const Gco_dim_graphic *gr = dim->graphics[g];
        if (!gr || !marks[size_t(g)]) continue;
        int element = 0, error = 0;
        if (gr->sub_type == DIM_GRAPHIC_LINE) {
            const Gco_xy a = gr->dim_graphics.dim_line.start, b = gr->dim_graphics.dim_line.end;
            // Too short to draw: a warning, and the dimension's other parts
            // are still written (no error for the dimension).
            if (std::hypot(b.x - a.x, b.y - a.y) <= shortest) {
                print_progress_warn("Warning dimension line length < %f\n", shortest);
                continue;
            }
            const double p[2] = {a.x, a.y}, q[2] = {b.x, b.y};
            write_2d_line_element(model, p, 1, q, 1, &element, &error);
            if (error != 0) print_progress_error("Error create dimension line failed\n");
        } else if (gr->sub_type == DIM_GRAPHIC_ARC) {
            const double c[2] = {gr->dim_graphics.dim_arc.origin.x, gr->dim_graphics.dim_arc.origin.y};
            const double s = gr->dim_graphics.dim_arc.start_angle * (180 / PI);
            double e = gr->dim_graphics.dim_arc.end_angle * (180 / PI);
            // An arc that passes through 0 degrees needs an end above its start: 350 to 10 becomes
            // 350 to 370. Equal angles stay as they are.
            if (s > e) e += 360.0;
            write_2d_circle_element(model, c, gr->dim_graphics.dim_arc.radius, s, e, &element, &error);
            if (error != 0) print_progress_error("Error create dimension arc failed\n");
        } else {
            continue;
        }
        if (error != 0) {
            last_error = error;
            continue;
        }
        int e = 0;
        if (gr->visible == 'n') set_element_show(model, element, 0, &e);
        double width = gr->line_width;
        // The code is cleared before each setter, since the thickness and line type setters write
        // to it just on failure. Without this, one failure would be reported again for the next
        // property.
        e = 0;
        set_element_thickness(model, element, map_line_density(gr->line_density, &width), &e);
        if (e != 0) print_progress_error("Error %d failed to modify line thickness\n", e);
        e = 0;
        set_element_line_type(model, element, map_line_font(gr->line_font), &e);
        if (e != 0) print_progress_error("Error %d failed to modify line style\n", e);
        e = 0;
        set_element_colour(model, element, gr->colour, &e);
        if (e != 0) print_progress_error("Error %d failed to modify line colour\n", e);
    }
    // A dimension is made of several elements, so -1 is given in place of a single element number.
    report_entity_write(model, gco_id, r.he_id, -1, last_error, "dimension");
    return last_error;
}

// Works in two passes around the writing of the symbol. The first adds the members to one figure
// and marks those that succeed by a negative he_id; the second finds them by that mark and swaps
// the placeholder for the element number. The count in written goes up just when the symbol was
// written. The record at first must have a header.
int write_nfig_symbol(int model, int drawing, Gco_data *gco_data, int first, int num_ents, const char *symbol_name,
                      int *written, double scale)
{
    (void)drawing;
    uint8_t *figure = nullptr;
    int length = 0;
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    const int realm_id = gco_data[first].header->realm_id;
    // The name is the first member's own, which the loop may release.
    const std::string name(symbol_name);
    for (int k = first; k < num_ents && catia_write_options.draw_nfigs; ++k) {
        if (gco_data[k].he_id < 0 || !is_symbol_member(gco_data, k, realm_id, name.c_str())) continue;
        // A drawn member gets its he_id negated, 57 to -57, and 0 becomes -1 because it has no
        // negative. Negative records are passed over above, so a member is not drawn twice.
        if (add_member_to_nfig(model, gco_data, k, name.c_str(), scale, box, &length, &figure) == 0)
            gco_data[k].he_id = gco_data[k].he_id == 0 ? -1 : -gco_data[k].he_id;
    }
    double cx = 0, cy = 0, radius = 0;
    // An inverted box means that no member added a point, and the symbol keeps centre and radius
    // 0. Otherwise the circle goes through the corners: a box from (0, 0) to (6, 8) gives centre
    // (3, 4) and radius 5.
    if (box[0] <= box[2]) {
        cx = 0.5 * (box[0] + box[2]);
        cy = 0.5 * (box[1] + box[3]);
        radius = 0.5 * std::hypot(box[2] - box[0], box[3] - box[1]);
    }
    int element = 0, error = 0;
    char *element_name = nullptr;
    write_symbol_element(cx, cy, radius, length, figure, 1, &element, &element_name, &error);
    free(figure);
    // A symbol that was not written has no element number to book: its
    // members keep the placeholder, which says that no element holds them.
    for (int k = first; k < num_ents && error == 0; ++k) {
        Gco_data &r = gco_data[k];
        if (r.he_id >= 0 || !is_symbol_member(gco_data, k, realm_id, name.c_str())) continue;
        // A tg_id equal to the placeholder is no map index, so symbol_target_id has to supply the
        // id. A tg_id of 0 or more is an index that stays valid, and just the element number
        // behind it is replaced.
        if (r.tg_id == TGID_SYMBOL_MEMBER) r.tg_id = symbol_target_id(k, element);
        else if (r.tg_id >= 0) (void)tgid_map_replace_jele(k, TGID_SYMBOL_MEMBER, element);
    }
    print_progress_info("Info: Added symdol %s as %s catia id %d\n", name.c_str(), element_name ? element_name : "",
                        element);
    free(element_name);
    if (error == 0) ++*written;
    return error;
}

int write_dimension_symbol(int model, Gco_data *gco_data, int gco_id, double scale)
{
    return write_single_symbol(model, gco_data, gco_id, scale, true);
}

// The last argument selects the cross hatch builder and a report that carries the element number,
// where the report of a dimension carries -1.
int write_xhatch_symbol(int model, Gco_data *gco_data, int gco_id, double scale)
{
    return write_single_symbol(model, gco_data, gco_id, scale, false);
}
