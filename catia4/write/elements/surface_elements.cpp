// The element creators of the GCO surface types: a psurface as a NURBS or a
// polynomial patch surface element, the generator curve of a surface of
// revolution or tabulated cylinder (CATIA V4 takes neither surface kind
// from this writer), and a plane as a plane element.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/records/elements/surface_face_writers.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/dumps.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/vector.h"
#include "runtime/progress.h"

namespace {

constexpr int NURBS_DEBUG_LEVEL = 25;
// An absolute tolerance: a weight of 1.00000005 still counts as 1, while 1.000001 makes the
// surface rational.
constexpr double UNIT_WEIGHT_TOLERANCE = 1e-7;
constexpr double KNOT_TOLERANCE = 1e-6;

// A list of the debug dump, six values to a line, the first line opened by
// its label and the others through the continuation printer.
template <typename T>
void print_value_list(const char *label, const T *values, int n, const char *format)
{
    // Values collect in this buffer until six are there or the list ends. Eight values give a
    // labelled line of six and a continuation line of two.
    char line[256];
    int length = snprintf(line, sizeof line, "%s", label);
    bool first = true;
    for (int k = 0; k < n; ++k) {
        length += snprintf(line + length, sizeof line - size_t(length), format, values[k]);
        if ((k + 1) % 6 == 0 || k + 1 == n) {
            if (first)
                print_progress_debug("%s\n", line);
            else
                print_progress_continue("%s\n", line);
            first = false;
            length = 0;
            line[0] = '\0';
        }
    }
    // An empty list never reaches the printing inside the loop, so its label is printed here.
    if (n == 0) print_progress_debug("%s\n", line);
}

// What the NURBS form makes of a psurface whose rational flag is set: 1 a
// truly rational surface, 0 all weights 1, -1 a negative weight (the scan
// ends there).
int weight_class(const Gco_psurface *s)
{
    bool rational = false;
    for (int r = 0; r < s->nrows; ++r)
        for (int c = 0; c < s->ncols; ++c) {
            // Each pole takes four doubles, with the weight last. A zero weight is not negative
            // and counts as rational, and a negative one decides the result even after rational
            // weights were seen.
            const double w = s->rows[r][4 * c + 3];
            if (w < 0.0) return -1;
            if (std::fabs(w - 1.0) > UNIT_WEIGHT_TOLERANCE) rational = true;
        }
    return rational ? 1 : 0;
}

// Every row pointer is tested, because weight_class and write_nurbs_form read the rows without
// looking again.
bool has_poles(const Gco_psurface *s)
{
    if (!s || !s->rows || s->ncols < 1 || s->nrows < 1) return false;
    for (int r = 0; r < s->nrows; ++r)
        if (!s->rows[r]) return false;
    return true;
}

// The knots of one parameter direction. mult holds running totals, not the multiplicity of each
// knot: entry k is the number of knots up to and including distinct knot k.
struct Knot_direction {
    std::vector<double> full;
    std::vector<int> mult;
    int distinct = 0;
    double start = 0.0, end = 0.0;
};

// Expects a psurface that passed has_poles and whose weights are truly rational, as
// create_catia_surface ensures. Missing or unusable knots are refused here, before anything is
// written.
int write_nurbs_form(Gco_psurface *s, int element[2])
{
    const Catia_write_options &wo = catia_write_options;
    if (wo.debug_level == NURBS_DEBUG_LEVEL) print_gco_psurface(s);
    const int nu = s->ncols, nv = s->nrows;
    std::vector<double> poles(3 * size_t(nu) * size_t(nv)), weights(size_t(nu) * size_t(nv));
    // In rows of nu poles along u, one row per v, the psurface's own order;
    // it is kept rather than renumbered column by column.
    for (int r = 0, k = 0; r < nv; ++r)
        for (int c = 0; c < nu; ++c, ++k) {
            const double *p = s->rows[r] + 4 * c;
            // Poles are stored relative to the surface's origin, and the writer gets absolute
            // ones. Pole (1,2,3) with origin (10,0,0) becomes (11,2,3). The coordinates are not
            // multiplied or divided by the weight.
            for (int a = 0; a < 3; ++a) poles[3 * size_t(k) + size_t(a)] = p[a] + s->origin[a];
            weights[size_t(k)] = p[3];
        }
    Knot_direction u, v;
    // The references let one loop serve both directions and leave its results in u and v.
    const struct {
        Knot_direction &d;
        const double *stored;
        int poles, degree;
    } directions[2] = {{u, s->uknots, nu, s->degree_u}, {v, s->vknots, nv, s->degree_v}};
    for (const auto &dir : directions) {
        // The full vector has poles + degree + 1 knots, so 4 poles of degree 3 need 8. A negative
        // degree is taken as 0 just for the size, and nurbs_knot_data then refuses it. mult has
        // the same length, as there cannot be more distinct knots than knots.
        const size_t n = size_t(dir.poles) + size_t(dir.degree > 0 ? dir.degree : 0) + 1;
        dir.d.full.assign(n, 0.0);
        dir.d.mult.assign(n, 0);
        if (!dir.stored || nurbs_knot_data(dir.stored, dir.poles, dir.degree, dir.d.full.data(), dir.d.mult.data(),
                                           &dir.d.distinct, &dir.d.start, &dir.d.end) != 0) {
            print_progress_error("Error - NURBS surface knots do not match its poles\n");
            return SURFACE_PATCHES_FAILED;
        }
    }
    element[0] = 0;
    if (wo.debug_level == NURBS_DEBUG_LEVEL) {
        print_progress_debug("icrea %d npolu %d npolv %d\n", 0, nu, nv);
        for (int r = 0, k = 0; r < nv; ++r)
            for (int c = 0; c < nu; ++c, ++k)
                print_progress_continue("pole[%3d][%3d] %12f %12f %12f %f\n", c, r, poles[3 * size_t(k)],
                                        poles[3 * size_t(k) + 1], poles[3 * size_t(k) + 2], weights[size_t(k)]);
        print_progress_continue("irat  %d ndegu %d ndegv %d \n", 1, s->degree_u, s->degree_v);
        print_progress_continue("nbvnsu %d iuniu %d imodu %d uneb %12f ufin %12f\n", u.distinct, s->uniform_u, 1,
                                u.start, u.end);
        print_value_list("multu ", u.mult.data(), u.distinct, " %5d");
        print_value_list("vnu ", u.full.data(), int(u.full.size()), " %12f");
        print_progress_continue("nbvnsv %d iuniv %d imodv %d vdeb %12f vfin %12f\n", v.distinct, s->uniform_v, 1,
                                v.start, v.end);
        print_value_list("multv ", v.mult.data(), v.distinct, " %5d");
        print_value_list("vnv ", v.full.data(), int(v.full.size()), " %12f");
    }
    // The pointer is set just before the write and stays set afterwards, until
    // create_catia_surface clears it on its next call.
    catia_writer.current_surface = s;
    int status = 0;
    // The 1 before the weights is the flag the dump prints as irat. It can be constant because
    // surfaces with unit weights take the patch form.
    write_nurbs_surface_element(nu, nv, poles.data(), 1, weights.data(), s->degree_u, s->degree_v, u.distinct,
                                s->uniform_u, 1, u.mult.data(), u.full.data(), u.start, u.end, v.distinct,
                                s->uniform_v, 1, v.mult.data(), v.full.data(), v.start, v.end, element, &status);
    return status;
}

// Converts by the psurface's type and writes the polynomial patches. The converter's record
// belongs to this function, which frees it whether or not the write succeeds.
int write_patch_form(Gco_psurface *s, int element[2], int *patches_u, int *patches_v)
{
    double *record = nullptr;
    switch (s->type) {
    case 'z': record = bezier_to_catia_surface_data(s); break;
    case 's': record = bspline_to_catia_surface_data(s); break;
    case 'n':
        // This converter reports through a status as well as the pointer, so both are tested.
        // Freeing a null record does no harm.
        if (psurface_to_catia_surface_data(s, &record) != 0 || !record) {
            free(record);
            return SURFACE_PATCHES_FAILED;
        }
        break;
    default:
        print_screen_message("Unrecognised surface type\n");
        return SURFACE_TYPE_UNKNOWN;
    }
    if (!record) return SURFACE_PATCHES_FAILED;
    // The first four bytes of the record are two shorts, the patch counts along u and v. Copying
    // the bytes avoids reading doubles through a short pointer. The counts are handed out before
    // the write, so they are set even when it fails.
    short counts[2];
    memcpy(counts, record, sizeof counts);
    *patches_u = counts[0];
    *patches_v = counts[1];
    int status = 0;
    write_poly_surface_element(record, element, &status);
    free(record);
    return status;
}

}  // namespace

// ---- psurfaces ----------------------------------------------------------------------------------

int nurbs_knot_data(const double *stored, int poles, int degree, double *full, int *mult, int *distinct,
                    double *start, double *end)
{
    *distinct = 0;
    // With at least 2 poles and degree 0 there are 3 knots or more, so stored[n - 3] below is
    // never before the array.
    if (!stored || poles < 2 || degree < 0) return -1;
    // With 4 poles of degree 3, n is 8 and six knots are stored. Stored 0 0 0 1 1 1 becomes 0 0 0
    // 0 1 1 1 1, with the totals 4 and 8, two distinct knots and a range from 0 to 1.
    const int n = poles + degree + 1;
    // The stored vector lacks the first and the last knot of the full one.
    full[0] = stored[0];
    for (int i = 1; i <= n - 2; ++i) full[i] = stored[i - 1];
    full[n - 1] = stored[n - 3];
    int d = 0;
    mult[0] = 1;
    double last = full[0];
    for (int i = 1; i <= n - 2; ++i) {
        // The comparison is with the first knot of the current group, not with the neighbour. Many
        // tiny steps therefore start a new knot once they add up to more than the tolerance.
        if (std::fabs(full[i] - last) > KNOT_TOLERANCE) {
            // The new total continues from the previous one. Five poles of degree 3 with one inner
            // knot at 0.5 between ends 0 and 1 give 4, 5 and 9.
            mult[d + 1] = mult[d] + 1;
            ++d;
            last = full[i];
        } else {
            ++mult[d];
        }
    }
    // The loop stops before the last knot, which repeats the one before it and so always belongs
    // to the last group.
    ++mult[d];
    *distinct = d + 1;
    *start = full[mult[0] - 1];
    *end = full[mult[d] - 1];
    return 0;
}

int create_catia_surface(int, Gco_psurface *psurface, int nurbs, int element[2], int *patches_u, int *patches_v)
{
    // Cleared on every call, so that a pointer left by an earlier NURBS surface is not taken for
    // this one.
    catia_writer.current_surface = nullptr;
    if (!has_poles(psurface)) {
        print_progress_error("Error - psurface has no control points\n");
        return SURFACE_PATCHES_FAILED;
    }
    // The NURBS form needs the right type, the caller's wish and the rational flag together. Other
    // surfaces, and those with unit or negative weights, go on to the patch form, which alone sets
    // the patch counts.
    if (psurface->type == 'n' && nurbs && psurface->rational == 1) {
        const int weights = weight_class(psurface);
        if (weights == 1) return write_nurbs_form(psurface, element);
        if (weights == 0)
            print_progress_warn("Warning: Created Bezier surface beacuse all weights == 1.0\n");
        else
            print_progress_warn("Warning: Created Bezier surface because surface contains negative weights\n");
    }
    return write_patch_form(psurface, element, patches_u, patches_v);
}

// ---- surfaces of revolution and tabulated cylinders ---------------------------------------------

namespace {

// Writes the generator curve; 1 with its element when there is one to go
// on with, 0 when the generator kind is not written (element 0).
int write_generator(int model, const Gco_generator *g, const char *kind, int *generator, int *status)
{
    *generator = 0;
    *status = 0;
    int pair[2] = {0, 0};
    const int type = g ? g->gen_type : 0;
    if (!g || !g->curve) {
        print_screen_message("%s unsupported generator type %d\n", kind, type);
        return 0;
    }
    // gen_type alone tells what the untyped curve pointer refers to, so each case must cast to its
    // own structure. The return value 1 means that the kind was tried, and a failed write shows in
    // status.
    switch (type) {
    case 2:
        *status = create_catia_conic(model, static_cast<Gco_conic *>(g->curve), pair);
        break;
    case 3:
        *status = write_string_elements(model, static_cast<const Gco_string *>(g->curve), pair);
        break;
    case 6:
        *status = create_catia_curve(model, static_cast<Gco_pcurve *>(g->curve), 0, pair);
        break;
    default:
        print_screen_message("%s unsupported generator type %d\n", kind, type);
        return 0;
    }
    *generator = pair[0];
    return 1;
}

// The two points of a one-section, two-point string, or null after the
// message naming what it holds.
const double *two_point_axis(const Gco_string *s, const char *message)
{
    // A null string or missing sections count as zeros, so the message can still print both
    // numbers. The caller's message must therefore take two integers, sections first.
    const int sections = s ? s->nsections : 0;
    const int points = sections > 0 && s->sections ? s->sections[0].npoints : 0;
    if (sections != 1 || points != 2 || !s->sections[0].points) {
        print_screen_message(message, sections, points);
        return nullptr;
    }
    // The result points into the string itself: six doubles, the first point and then the second.
    // The caller must not free it.
    return s->sections[0].points;
}

}  // namespace

int create_catia_srev(int model, const Gco_srevolution *srev, int *element)
{
    int generator = 0, status = 0;
    *element = 0;
    if (!srev || write_generator(model, srev->generator, "Srev", &generator, &status) == 0) return 0;
    // The axis is only checked for its form; its coordinates are not used.
    const double *axis = two_point_axis(srev->axis, "Srev unsupported axis definition nsegs %d nlocs %d\n");
    if (!axis) return 0;
    // The surface itself is not an element CATIA V4 takes from this writer:
    // only its generator stays in the model.
    return -1;
}

int create_catia_tcyl(int model, const Gco_tcylinder *tcyl, int *element)
{
    int generator = 0, status = 0;
    if (!tcyl || write_generator(model, tcyl->generator, "Tcyl", &generator, &status) == 0) {
        *element = 0;
        return 0;
    }
    // A directrix that is not a string becomes null here, and two_point_axis then reports it with
    // zero sections and points.
    const Gco_string *directrix =
        tcyl->directrix && tcyl->directrix->gen_type == 3 ? static_cast<const Gco_string *>(tcyl->directrix->curve)
                                                          : nullptr;
    const double *p = two_point_axis(directrix, "Tcyl unsupported directrix definition nsegs %d nlocs %d\n");
    if (!p) {
        *element = 0;
        return 0;
    }
    double direction[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                     direction[2] * direction[2]);
    // Points closer than 1e-4 give no usable direction, and dividing by such a length would blow
    // up rounding errors.
    if (length < 1e-4) return -1;
    for (double &c : direction) c /= length;
    // Both limits are projections on the unit direction, so they differ by the directrix's length.
    // Points (0,0,5) and (0,0,15) give the direction (0,0,1), start 5 and end 15.
    const double start = direction[0] * p[0] + direction[1] * p[1] + direction[2] * p[2];
    const double end = direction[0] * p[3] + direction[1] * p[4] + direction[2] * p[5];
    int result = 0;
    write_tcyl_element(model, &generator, direction, start, end, element, &result);
    *element = 0;
    return result;
}

// ---- planes --------------------------------------------------------------------------------------

void plane_element_frame(const double u_in[3], const double v_in[3], double u[3], double v[3])
{
    memcpy(u, u_in, 3 * sizeof(double));
    memcpy(v, v_in, 3 * sizeof(double));
    for (double *w : {u, v}) {
        const double squared = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
        // The test is on the squared length, so vectors of length 0.01 or less are left as they
        // are instead of being divided by a tiny number.
        if (squared > 1e-4) {
            const double length = std::sqrt(squared);
            for (int k = 0; k < 3; ++k) w[k] /= length;
        }
    }
    // The normal comes from u and v, and v is then rebuilt from the normal and u. The direction of
    // u is kept and only v turns: u (1,0,0) with a slanted v (0.707,0.707,0) gives v (0,1,0).
    double normal[3] = {0, 0, 0};
    (void)vec3_unit_cross(u, v, normal, 1e-6);
    (void)vec3_unit_cross(normal, u, v, 1e-6);
}

int create_catia_plane(int model, const Gco_plane *plane, int element[2])
{
    double u[3], v[3];
    // The frame is built in local vectors, so the plane's own u and v stay as they were.
    plane_element_frame(plane->uvec, plane->vvec, u, v);
    int status = 0;
    write_plane_element(model, plane->org, u, v, element, &status);
    return status;
}
