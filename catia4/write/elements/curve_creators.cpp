// The creators of curve and conic elements: a pcurve becomes a NURBS curve
// element when it is truly rational and NURBS output is asked for, else a
// polynomial curve element; a conic becomes its kind's element on the plane
// of its frame, with its angles in degrees.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/records/model_records.h"
#include "gco/dumps.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

constexpr int NURBS_DEBUG_LEVEL = 25;
// Knots closer than this are one distinct value of a NURBS element.
constexpr double DISTINCT_KNOT = 1e-6;
constexpr double UNIT_WEIGHT = 1e-7;

// Conic angles go into degrees with the same full pi that the value
// routines turn them back with: a short pi (3.141593) on this side alone
// would leave every angle off by a part in ten million, so that a full
// circle no longer closes and a hyperbola's asymptotes move.
double conic_degrees(double radians) { return radians * 180.0 / PI; }

// A rational pcurve stays NURBS only when a weight differs from 1 and none
// is negative; otherwise it is written as polynomial segments after a
// warning.
bool keeps_nurbs_request(const Gco_pcurve *c)
{
    if (!c->rational) return false;
    bool differs = false;
    for (int k = 0; k < c->npoints; ++k) {
        const double w = c->points[4 * k + 3];
        if (w < 0.0) {
            print_progress_warn("Warning: Created Bezier curve because curve contains negative weights\n");
            return false;
        }
        if (std::fabs(w - 1.0) > UNIT_WEIGHT) differs = true;
    }
    if (!differs) print_progress_warn("Warning: Created Bezier curve because all weights == 1.0\n");
    return differs;
}

int write_nurbs_curve(Gco_pcurve *c, int element[2])
{
    if (catia_write_options.debug_level == NURBS_DEBUG_LEVEL) print_gco_pcurve(c);
    const int npol = c->npoints, ndeg = c->degree;
    std::vector<double> poles(size_t(npol) * 3);
    std::vector<double> weights(static_cast<size_t>(npol));
    for (int k = 0; k < npol; ++k) {
        for (int a = 0; a < 3; ++a) poles[size_t(k) * 3 + size_t(a)] = c->points[4 * k + a] + c->origin[a];
        weights[size_t(k)] = c->points[4 * k + 3];
    }
    // The full knot vector repeats the stored (inner) one's ends once more.
    std::vector<double> vn;
    vn.reserve(size_t(npol + ndeg + 1));
    vn.push_back(c->knots[0]);
    vn.insert(vn.end(), c->knots, c->knots + npol + ndeg - 1);
    vn.push_back(c->knots[npol + ndeg - 2]);
    // Per distinct value (knots within 1e-6 are one) the position of its
    // last copy in vn.
    std::vector<int> mult;
    double last_value = 0.0;
    for (size_t k = 0; k < vn.size(); ++k) {
        if (mult.empty() || std::fabs(vn[k] - last_value) > DISTINCT_KNOT) {
            last_value = vn[k];
            mult.push_back(0);
        }
        mult.back() = int(k) + 1;
    }
    // The extents of an untrimmed pcurve are not its range (they may hold
    // anything): an untrimmed curve runs over its whole knot range.
    const double start = c->trim > 0 ? c->extents[0] : vn.front();
    const double end = c->trim > 0 ? c->extents[1] : vn.back();
    if (catia_write_options.debug_level == NURBS_DEBUG_LEVEL) {
        print_progress_debug("icrea    %d\n", 0);
        print_progress_debug("npol     %d\n", npol);
        for (int k = 0; k < npol; ++k)
            print_progress_debug("pole[%3d]  %12f %12f %12f\n", k, poles[size_t(k) * 3], poles[size_t(k) * 3 + 1],
                                 poles[size_t(k) * 3 + 2]);
        print_progress_debug("irat     %d\n", 1);
        for (int k = 0; k < npol; ++k) print_progress_debug("weight[%3d]  %12f\n", k, weights[size_t(k)]);
        print_progress_debug("ndeg     %d\n", ndeg);
        print_progress_debug("nbvns    %d\n", int(mult.size()));
        print_progress_debug("iuni     %d\n", c->uniform);
        print_progress_debug("imod     %d\n", 1);
        for (size_t i = 0; i < mult.size(); ++i) print_progress_debug("mult[%3d]  %d\n", int(i), mult[i]);
        for (size_t i = 0; i < vn.size(); ++i) print_progress_debug("vn[%3d]  %12f\n", int(i), vn[i]);
        print_progress_debug("udeb     %12f\n", start);
        print_progress_debug("ufin     %12f\n", end);
    }
    catia_writer.current_curve = c;
    int result = 0;
    write_nurbs_curve_element(npol, poles.data(), 1, weights.data(), ndeg, int(mult.size()), c->uniform, 1,
                              mult.data(), vn.data(), start, end, element, &result);
    // The source curve serves this element's records alone: a later element
    // must not find a curve that its caller may free.
    catia_writer.current_curve = nullptr;
    return result;
}

// The conic's frame as the element takes it: per model axis the centre,
// the frame's first and its second axis; the centre alone into centre.
void conic_frame(const Gco_conic *conic, double frame[9], double centre[3])
{
    const double v[3] = {conic->vertex.x, conic->vertex.y, conic->vertex.z};
    for (int b = 0; b < 3; ++b) {
        centre[b] = conic->orient[b][0] * v[0] + conic->orient[b][1] * v[1] + conic->orient[b][2] * v[2];
        frame[3 * b] = centre[b];
        frame[3 * b + 1] = conic->orient[b][0];
        frame[3 * b + 2] = conic->orient[b][1];
    }
}

// Start and end in degrees with the start's whole turns taken off both; the
// pending view intervals follow the same turns.
void reduced_degrees(const Gco_conic *conic, double *start, double *end)
{
    const double turn = TWO_PI;
    double k = 0.0;
    if (conic->start_angle > turn)
        k = std::trunc(conic->start_angle / turn);
    else if (conic->start_angle < 0.0)
        k = std::trunc(conic->start_angle / turn - 0.99999999);
    *start = conic_degrees(conic->start_angle) - 360.0 * k;
    *end = conic_degrees(conic->end_angle) - 360.0 * k;
    Catia_writer &w = catia_writer;
    if (k == 0.0 || !w.pending_curve_views) return;
    for (int e = 0; e + 32 <= w.pending_curve_views_length; e += 32) {
        double ends[2];
        memcpy(ends, w.pending_curve_views + e + 16, sizeof ends);
        if (std::fabs(ends[0]) <= 1e-6 && std::fabs(ends[1]) <= 1e-6) continue;
        ends[0] -= k * turn;
        ends[1] -= k * turn;
        memcpy(w.pending_curve_views + e + 16, ends, sizeof ends);
    }
}

}  // namespace

int create_catia_curve(int, Gco_pcurve *curve, int nurbs, int element[2])
{
    catia_writer.current_curve = nullptr;
    if (!curve) return -1;
    const bool counts_agree = curve->degree >= 1 && curve->npoints >= curve->degree + 1 && curve->points;
    if (nurbs && curve->type == 'n' && counts_agree && curve->knots && keeps_nurbs_request(curve))
        return write_nurbs_curve(curve, element);
    double *record = nullptr;
    switch (curve->type) {
    case 'z': record = bezier_to_catia_curve_data(curve); break;
    case 's': record = bspline_to_catia_curve_data(curve); break;
    case 'n': record = pcurve_to_catia_curve_data(curve); break;
    default: return -1;
    }
    if (!record) return 1;
    if (curve_record_is_empty(record)) {
        free(record);
        print_progress_error("Error - curve segment length too small\n");
        return 100;
    }
    int result = 0;
    write_poly_curve_element(record, element, &result);
    free(record);
    return result;
}

int write_gco_circle(Gco_conic *conic, int element[2])
{
    double frame[9];
    Conic_values v{};
    conic_frame(conic, frame, v.centre);
    v.a = conic->hmajor;
    reduced_degrees(conic, &v.start, &v.end);
    int result = 0;
    write_circle_element(0, frame, &v, element, &result);
    if (result != 0) {
        std::printf("circle error %d\n", result);
        std::fflush(stdout);
    }
    return result;
}

int write_gco_ellipse(Gco_conic *conic, int element[2])
{
    double frame[9];
    Conic_values v{};
    conic_frame(conic, frame, v.centre);
    reduced_degrees(conic, &v.start, &v.end);
    v.a = conic->hmajor;
    v.b = conic->hminor;
    v.theta = conic_degrees(conic->theta);
    if (conic->hminor > conic->hmajor) {
        // The element's first half-axis is the larger one.
        v.a = conic->hminor;
        v.b = conic->hmajor;
        v.start += 90.0;
        v.end += 90.0;
    }
    int result = 0;
    write_ellipse_element(0, frame, &v, element, &result);
    return result;
}

int write_gco_parabola(Gco_conic *conic, int element[2])
{
    double frame[9];
    Conic_values v{};
    conic_frame(conic, frame, v.centre);
    const double f = conic->hmajor;
    v.a = f;
    v.theta = conic_degrees(conic->theta);
    v.start = -conic->end_angle / f;
    v.end = -conic->start_angle / f;
    int result = 0;
    write_parabola_element(0, frame, &v, element, &result);
    return result;
}

int write_gco_hyperbola(Gco_conic *conic, int element[2])
{
    double frame[9];
    Conic_values v{};
    conic_frame(conic, frame, v.centre);
    v.a = conic->hmajor;
    v.b = conic_degrees(std::atan(conic->hminor / conic->hmajor));
    v.theta = conic_degrees(conic->theta);
    // asinh rather than its logarithm form ln(t + sqrt(t^2 + 1)), which
    // cancels to nothing for a parameter far below 0.
    v.start = std::asinh(std::tan(conic->start_angle));
    v.end = std::asinh(std::tan(conic->end_angle));
    int result = 0;
    write_hyperbola_element(0, frame, &v, element, &result);
    return result;
}

int create_catia_arc(int, Gco_conic *conic, int element[2]) { return write_gco_circle(conic, element); }
int create_catia_ellipse(int, Gco_conic *conic, int element[2]) { return write_gco_ellipse(conic, element); }
int create_catia_parabola(int, Gco_conic *conic, int element[2]) { return write_gco_parabola(conic, element); }
int create_catia_hyperbola(int, Gco_conic *conic, int element[2]) { return write_gco_hyperbola(conic, element); }
