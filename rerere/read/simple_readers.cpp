// The simple entity readers of the RERERE read leg: one database point,
// line, ellipse or circle, 3D spline, spline surface, work plane or working
// vector becomes one GCO entity at the next free gco id, with its header,
// layer, database id, "TAG" name, group membership and, for spline surfaces,
// material attributes. The member reader of composite curves is here too.
// Each reader relies on the walk's growth rule for its free record.
#include "rerere/read/rerere_read.h"
#include "rerere/read/read_support.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry/curve_ops.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "reports/reports.h"
#include "platform/math_constants.h"

namespace {

// Which reader state keeps a new entity out of the current GCO group.
enum Group_exception { ALWAYS_MEMBER, NOT_IN_COMP_CURVE, NOT_FOR_FACE, NOT_IN_WORK_PLANE_STEP };

bool in_exception(Group_exception exception)
{
    switch (exception) {
    case NOT_IN_COMP_CURVE: return rerere_read_state.reading_comp_curve_members != 0;
    case NOT_FOR_FACE: return rerere_read_state.reading_face_surface != 0;
    case NOT_IN_WORK_PLANE_STEP: return rerere_read_state.reading_work_planes != 0;
    default: return false;
    }
}

// The steps every reader shares once its data is made: the header, the
// database id, "TAG" (unless the name goes elsewhere), group membership; the
// data is given to the record *next_id, which is passed. -1 (the record left
// free, the data released through free_data) when the header cannot be made.
template <class Data>
int place_entity(Gco_data *gco_data, int *next_id, Data *data, void (*free_data)(Data **), int gco_type,
                 const DbasisEntity &entity, char usage, bool tag, Group_exception exception)
{
    const int id = *next_id;
    Gco_entity_header *header = create_entity_header(600, gco_type, rerere_read_layer(entity.get_layer_number()),
                                                     'm', 'y', 'y', static_cast<int>(usage));
    if (!header) {
        free_data(&data);
        return -1;
    }
    Gco_data &r = gco_data[id];
    r.header = header;
    r.entity = data;
    r.he_id = entity.get_id();
    if (tag && rerere_read_options.read_names) {
        const char *name = entity.get_name();
        if (name && *name) add_tag_attribute(gco_data, id, name);
    }
    if (translator_options.groups && rerere_read_state.current_group_id >= 0 && !in_exception(exception))
        add_group_member(gco_data, rerere_read_state.current_group_id, id);
    ++*next_id;
    return 0;
}

}  // namespace

// Knots in the GCO form from breakpoints and their multiplicities: the end
// breakpoints degree times each, the interior ones by their multiplicity.
// Empty when the counts cannot describe degree + npoints - 1 knots, so that
// a damaged curve is refused rather than read or written past its lists.
bool knots_from_breakpoints(int degree, int npoints, int nbp, const double *values, const int *mults,
                            std::vector<double> &knots)
{
    knots.clear();
    if (degree < 1 || npoints < 1 || nbp < 2 || !values || !mults) return false;
    long long expected = static_cast<long long>(npoints) + degree - 1;
    long long total = 2LL * degree;
    for (int i = 1; i < nbp - 1; ++i) {
        if (mults[i] < 1) return false;
        total += mults[i];
        if (total > expected) return false;
    }
    if (total != expected) return false;
    knots.reserve(static_cast<size_t>(expected));
    knots.insert(knots.end(), static_cast<size_t>(degree), values[0]);
    for (int i = 1; i < nbp - 1; ++i) knots.insert(knots.end(), static_cast<size_t>(mults[i]), values[i]);
    knots.insert(knots.end(), static_cast<size_t>(degree), values[nbp - 1]);
    return true;
}

bool entity_export_name(const DbasisEntity &entity, char name[128])
{
    name[0] = '\0';
    IcArray<DbasisRelPtr> attribs;
    if (entity.get_attribs(attribs, DBASIS_EXPORT_ATTRIB) < 1) return false;
    const char16_t *wide = DbasisExportAttrib::cast(attribs[0]).get_export_wchar_name();
    int n = 0;
    for (; wide && wide[n] && n < 127; ++n) name[n] = static_cast<char>(wide[n] & 0xff);
    name[n] = '\0';
    return true;
}

namespace {

// Control points relative to the first one, with their weights (1 when the
// entity is not rational); false when the lists cannot be had.
bool relative_points(int n, const double *xyz, const double *weights, bool rational, std::vector<double> &points,
                     double origin[3])
{
    if (n < 1 || !xyz || (rational && !weights)) return false;
    points.resize(static_cast<size_t>(n) * 4);
    for (int c = 0; c < 3; ++c) origin[c] = xyz[c];
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) points[4 * static_cast<size_t>(i) + c] = xyz[3 * static_cast<size_t>(i) + c] - origin[c];
        points[4 * static_cast<size_t>(i) + 3] = rational ? weights[i] : 1.0;
    }
    return true;
}

// The parameter angle of an ellipse point given by its angle from the major
// axis: the point's polar radius on the ellipse, its cosine and sine
// parameters, and the quadrant they fix.
double ellipse_parameter(double theta, double a, double b)
{
    double sn = std::sin(theta), cs = std::cos(theta);
    double r = a * b / std::sqrt(a * a * sn * sn + b * b * cs * cs);
    double c = std::fmin(1.0, std::fmax(-1.0, r * cs / a));
    double s = std::fmin(1.0, std::fmax(-1.0, r * sn / b));
    if (s >= 0.0) return c >= 0.0 ? std::asin(s) : std::acos(c);
    return c < 0.0 ? TWO_PI - std::acos(c) : TWO_PI + std::asin(s);
}

int memory_error()
{
    print_progress_error("Memory allocation error\n");
    return -1;
}

}  // namespace

// ---- points, lines, working vectors --------------------------------------------------------------

int read_rerere_point(const DbasisPoint &point, Gco_data *gco_data, int *next_id)
{
    const double *p = point.get_position_ptr();
    Gco_point *data = create_point_at(p);
    if (!data) return -1;
    return place_entity(gco_data, next_id, data, &free_point, GCO_POINT, point, 'n', true, ALWAYS_MEMBER);
}

namespace {

// A string of one section from start to start + vector.
int read_two_point_string(const double start[3], const double vector[3], const DbasisEntity &entity,
                          Gco_data *gco_data, int *next_id, bool csys_axis)
{
    const double points[6] = {start[0], start[1], start[2], start[0] + vector[0], start[1] + vector[1],
                              start[2] + vector[2]};
    Gco_string *data = create_polyline_string(2, points);
    if (!data) return -1;
    const int id = *next_id;
    if (place_entity(gco_data, next_id, data, &free_string, GCO_STRING, entity, 'n', false, NOT_IN_COMP_CURVE) != 0)
        return -1;
    // An axis says so before its name.
    if (csys_axis) add_text_attribute(gco_data, id, 10161121, "CSYS_TYPE", "AXIS");
    if (rerere_read_options.read_names) {
        const char *name = entity.get_name();
        if (*name) add_tag_attribute(gco_data, id, name);
    }
    return 0;
}

}  // namespace

int read_rerere_line(const DbasisLine &line, Gco_data *gco_data, int *next_id)
{
    double start[3];
    line.get_start_point(start);
    return read_two_point_string(start, line.get_vector_ptr(), line, gco_data, next_id, false);
}

int read_rerere_work_vector(const DbasisWVector &vector, Gco_data *gco_data, int *next_id)
{
    double c[6];
    vector.get_components(c);
    return read_two_point_string(c + 3, c, vector, gco_data, next_id, true);
}

// ---- ellipses and circles ------------------------------------------------------------------

// The database holds the centre in model coordinates, the model in the
// conic's frame, and the two products round apart: a model handed to the
// database and read back would move by a unit in the last place with every
// trip. Of the frame coordinates next to those computed, ones that the
// writer turns back into the very centre read are kept; none found, the
// computed ones stay.
static void settle_conic_vertex(Gco_conic *conic, const double centre[3])
{
    const Vector computed = conic->vertex;
    const double (*o)[3] = conic->orient;
    double back[3];
    auto exact = [&]() {
        get_conic_model_centre(conic, back);
        return back[0] == centre[0] && back[1] == centre[1] && back[2] == centre[2];
    };
    // The residual taken back into the frame, a few times.
    for (int step = 0; step < 3; ++step) {
        if (exact()) return;
        const double r[3] = {centre[0] - back[0], centre[1] - back[1], centre[2] - back[2]};
        conic->vertex.x += o[0][0] * r[0] + o[1][0] * r[1] + o[2][0] * r[2];
        conic->vertex.y += o[0][1] * r[0] + o[1][1] * r[1] + o[2][1] * r[2];
        conic->vertex.z += o[0][2] * r[0] + o[1][2] * r[1] + o[2][2] * r[2];
    }
    if (exact()) return;
    // Then the neighbours one unit in the last place away.
    const Vector near = conic->vertex;
    for (int k = 0; k < 27; ++k) {
        const int d[3] = {k % 3 - 1, k / 3 % 3 - 1, k / 9 - 1};
        const double *from[3] = {&near.x, &near.y, &near.z};
        double *to[3] = {&conic->vertex.x, &conic->vertex.y, &conic->vertex.z};
        for (int c = 0; c < 3; ++c)
            *to[c] = d[c] == 0 ? *from[c] : std::nextafter(*from[c], d[c] * HUGE_VAL);
        if (exact()) return;
    }
    conic->vertex = computed;
}

int read_rerere_ellipse(const DbasisEllipse &ellipse, Gco_data *gco_data, int *next_id)
{
    const double *centre = ellipse.get_center_ptr();
    const double *a1 = ellipse.get_axis_1_ptr();
    const double *a2 = ellipse.get_axis_2_ptr();
    double l1 = ellipse.get_length_axis_1(), l2 = ellipse.get_length_axis_2();
    const bool circle = ellipse.is_circle();
    double range[2];
    ellipse.get_parameter_range(range);
    double ts = range[0], te = range[1];

    // A circle's two axes are one radius.
    double a = l1, b = circle ? l1 : l2, u[3], v[3];
    if (!circle && l2 > l1) {
        // The second axis is the major one: the conic's frame turns by a
        // quarter, and so do the angles.
        a = l2;
        b = l1;
        for (int i = 0; i < 3; ++i) {
            u[i] = a2[i];
            v[i] = -a1[i];
        }
        ts -= PI / 2.0;
        te -= PI / 2.0;
        if (ts < 0.0) {
            ts += TWO_PI;
            te += TWO_PI;
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            u[i] = a1[i];
            v[i] = a2[i];
        }
    }
    // Damaged lengths or axes are named here: the conic library would only
    // refuse them, and its refusal reads as a memory failure.
    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) {
        print_progress_error("Error: Ellipse axis lengths %g and %g out of range\n", l1, l2);
        return -1;
    }

    ts = ellipse_parameter(ts, a, b);
    te = ellipse_parameter(te, a, b);
    if (std::fabs(ts - te) < 1e-4 * b / a) {
        ts = 0.0;
        te = TWO_PI;
    } else if (ts > te) {
        te += TWO_PI;
    }

    vec3_normalise(u);
    vec3_normalise(v);
    double n[3];
    vec3_cross(u, v, n);
    // The conic's frame needs two axes at an angle (the library's own bound).
    if (!(vec3_length(n) >= 1e-9)) {
        print_progress_error("Error: Ellipse axes (%g, %g, %g) and (%g, %g, %g) are parallel or of no length\n", a1[0],
                             a1[1], a1[2], a2[0], a2[1], a2[2]);
        return -1;
    }
    double vertex[3];
    vec3_dot(u, centre, &vertex[0]);
    vec3_dot(v, centre, &vertex[1]);
    vec3_dot(n, centre, &vertex[2]);
    const double orient[9] = {u[0], v[0], n[0], u[1], v[1], n[1], u[2], v[2], n[2]};

    Gco_conic *data = circle ? create_arc(vertex, l1, ts, te, orient)
                             : create_ellipse(vertex, 0.0, a, b, ts, te, orient);
    if (!data) return memory_error();
    if (std::isfinite(vertex[0]) && std::isfinite(vertex[1]) && std::isfinite(vertex[2])) settle_conic_vertex(data, centre);
    return place_entity(gco_data, next_id, data, &free_conic, GCO_CONIC, ellipse, 'n', true, NOT_IN_COMP_CURVE);
}

// ---- splines ------------------------------------------------------------------------------

int read_rerere_3d_spline(const DbasisSplCrv &curve, Gco_data *gco_data, int *next_id)
{
    const int degree = curve.get_degree();
    const int n = curve.get_n_control_points();
    const int nbp = curve.get_n_bp();
    const double *bp = curve.get_bp_val_ptr();
    const bool rational = curve.is_rational();

    // Control points of three values each: a curve in space.
    if (curve.get_dimension() != 3) return -1;
    std::vector<double> knots;
    if (!knots_from_breakpoints(degree, n, nbp, bp, curve.get_bp_mult_ptr(), knots)) return -1;
    std::vector<double> points;
    double origin[3];
    if (!relative_points(n, curve.get_control_points_ptr(), curve.get_weights_ptr(), rational, points, origin))
        return -1;

    double range[2];
    curve.get_parameter_range(range);
    const double length = bp[nbp - 1] - bp[0];
    const bool trimmed = std::fabs(range[0] - bp[0]) > 1e-6 * length || std::fabs(range[1] - bp[nbp - 1]) > 1e-6 * length;

    Gco_pcurve *data = create_pcurve(702, degree, n, points.data(), knots.data(), origin, trimmed ? 1 : 0, range, 0,
                                     rational ? 1 : 0, 0, 126, 0);
    // The create routine has reported its own failure: no second message.
    if (!data) return -1;
    if (trimmed) {
        data->trim = 1;
        data->extents[0] = range[0];
        data->extents[1] = range[1];
        // A trim that cannot be made explicit (its message is written)
        // leaves the curve with its extents, which still say the part used.
        trim_pcurve(&data);
    }
    return place_entity(gco_data, next_id, data, &free_pcurve, GCO_PCURVE, curve, 'n', true, NOT_IN_COMP_CURVE);
}

int read_rerere_spline_surface(const DbasisSplSrf &surface, Gco_data *gco_data, int *next_id)
{
    const int pu = surface.get_degree_u(), pv = surface.get_degree_v();
    const int nu = surface.get_n_control_points_u(), nv = surface.get_n_control_points_v();
    const bool rational = surface.is_rational();
    if (nu < 1 || nv < 1 || static_cast<long long>(nu) * nv > 0x7fffffffLL / 4) return -1;

    std::vector<double> uknots, vknots;
    if (!knots_from_breakpoints(pu, nu, surface.get_n_bp_u(), surface.get_bp_val_u_ptr(), surface.get_bp_mult_u_ptr(),
                                uknots) ||
        !knots_from_breakpoints(pv, nv, surface.get_n_bp_v(), surface.get_bp_val_v_ptr(), surface.get_bp_mult_v_ptr(),
                                vknots))
        return -1;
    std::vector<double> points;
    double origin[3];
    if (!relative_points(nu * nv, surface.get_control_points_ptr(), surface.get_weights_ptr(), rational, points,
                         origin))
        return -1;

    Gco_psurface *data = create_psurface(802, pu, pv, nu, nv, points.data(), 0.0, uknots.data(), vknots.data(), origin,
                                         0, 0, rational ? 1 : 0, 0, 0, 128, 0);
    // As for curves: the create routine has reported its failure.
    if (!data) return -1;
    const int id = *next_id;
    const bool for_face = rerere_read_state.reading_face_surface != 0;
    if (place_entity(gco_data, next_id, data, &free_psurface, GCO_PSURFACE, surface, for_face ? 'g' : 'n', true,
                     NOT_FOR_FACE) != 0)
        return -1;
    if (rerere_read_options.read_material && !surface.is_null() && !rerere_read_state.active_material_table.is_null())
        add_rerere_material_attributes(gco_data, id, rerere_surface_material(surface));
    return 0;
}

// ---- work planes ----------------------------------------------------------------------------

int read_rerere_work_plane(const DbasisWPlane &plane, Gco_data *gco_data, int *next_id)
{
    DbasisDefDataWPlane d;
    plane.get_definition_data(d);
    double second[3];
    vec3_cross(d.second_axis, d.first_axis, second);
    const double mapping[9] = {d.first_axis[0], d.first_axis[1], d.first_axis[2], second[0], second[1], second[2],
                               d.second_axis[0], d.second_axis[1], d.second_axis[2]};
    Gco_espace *data = create_espace(1800, plane.get_name(), d.origin[0], d.origin[1], d.origin[2], 1.0, 1.0, 1.0,
                                     mapping);
    if (!data) return -1;
    // The name goes into the axis system, not into a "TAG".
    return place_entity(gco_data, next_id, data, &free_espace, GCO_ESPACE, plane, 'n', false, NOT_IN_WORK_PLANE_STEP);
}

// ---- composite curve members --------------------------------------------------------------------

int read_rerere_comp_curve_member(const DbasisEntity &member, GCO_block_struct *gco_block, int *next_id)
{
    const int type = member.get_entity_type();
    const char *label = "not recognised";
    int result = -1;
    switch (type) {
    case DBASIS_LINE:
        label = "Line";
        result = read_rerere_line(DbasisLine::cast(member), gco_block->gco_data, next_id);
        break;
    case DBASIS_ELLIPSE:
        label = "Ellipse";
        result = read_rerere_ellipse(DbasisEllipse::cast(member), gco_block->gco_data, next_id);
        break;
    case DBASIS_SPLINE_CURVE:
        label = "3D Spline";
        result = read_rerere_3d_spline(DbasisSplCrv::cast(member), gco_block->gco_data, next_id);
        break;
    case DBASIS_POLYGON:
        label = "Polygon Curve";
        result = read_rerere_polygon_curve(DbasisPolygon::cast(member), gco_block->gco_data, next_id);
        break;
    default:
        break;
    }
    if (result != 0) {
        count_rerere_read(type, RERERE_FAILED);
        print_progress_error("Error reading Rerere comp_cv member id #%d, type %s\n", member.get_id(), label);
        translator_options.read_errors = 1;
    } else {
        count_rerere_read(type, RERERE_SUBORDINATE);
        if (translator_options.ent_messages)
            print_progress_read("  Comp_cv member id #%d type %s read - gco id %d\n", member.get_id(), label,
                                *next_id - 1);
    }
    gco_block->num_ents = *next_id;
    return result;
}
