// Curves and surfaces in the form the database takes them: an arc or ellipse
// as centre, axis vectors, ratio and angle range; a pcurve or psurface as a
// definition record of distinct knots with multiplicities of the full knot
// vector and absolute poles; and the parameter range of an edge's 3D curve
// as that record carries it. Nothing here writes to the database.
#include "rerere/writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Knots closer than this fraction of the knot range are one knot.
constexpr double KNOT_MERGE_TOL = 1e-8;

// The ensure_bezier setting applies to curves (1 or 3).
bool bezier_curves_wanted() { return (translator_options.ensure_bezier & 1) != 0; }

void report_memory_error()
{
    print_progress_error("Memory allocation error\n");
    rerere_error_flag = 1;
}

// Distinct knots and multiplicities of the full knot vector from the m
// stored knots: the compression's arrays, first and last multiplicity
// raised by one for the outermost knots the model does not store. The
// arrays are malloc'ed for a definition record, which frees them. 0 or -1.
int full_distinct_knots(const double *knots, int m, int *count, double **values, int **mults)
{
    double *v = nullptr;
    int *k = nullptr;
    int n = 0;
    compress_knot_vector(knots, m, KNOT_MERGE_TOL, &n, &v, &k);
    if (n < 1) {
        report_memory_error();
        return -1;
    }
    *values = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
    *mults = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
    if (!*values || !*mults) {
        std::free(*values);
        std::free(*mults);
        *values = nullptr;
        *mults = nullptr;
        std::free(v);
        std::free(k);
        report_memory_error();
        return -1;
    }
    std::memcpy(*values, v, sizeof(double) * static_cast<size_t>(n));
    std::memcpy(*mults, k, sizeof(int) * static_cast<size_t>(n));
    (*mults)[0] += 1;
    (*mults)[n - 1] += 1;
    *count = n;
    std::free(v);
    std::free(k);
    return 0;
}

// The pcurve as its definition data will describe it: the trim made
// explicit and, with Bezier curves wanted, a single-span curve given the
// knots of a Bezier on 0 .. 1. Both change the model. 0 or -1.
int prepare_pcurve_for_definition(Gco_pcurve **pcurve)
{
    Gco_pcurve *pc = *pcurve;
    if (!pc || !pc->points || !pc->knots || pc->degree < 1 || pc->npoints < 1) return -1;
    // An untrimmed curve has nothing to make explicit.
    if (pc->trim && trim_pcurve(pcurve) != 0) return -1;
    pc = *pcurve;
    if (!pc || !pc->knots) return -1;
    const int p = pc->degree;
    if (bezier_curves_wanted() && pc->npoints == p + 1) {
        for (int i = 0; i < p; ++i) {
            pc->knots[i] = 0.0;
            pc->knots[p + i] = 1.0;
        }
        pc->type = 'z';
        pc->extents[0] = 0.0;
        pc->extents[1] = 1.0;
        free_pcurve_segment_data(&pc->segment_data);
    }
    return 0;
}

// The uniform knots a psurface direction of its kind stands on when it
// stores none ('s' and 'z' surfaces), or its own.
const double *psurface_knots(const double *stored, int degree, int npoints, double *generated)
{
    if (stored) return stored;
    if (make_uniform_knots(degree, degree + npoints - 1, generated) != 0) return nullptr;
    return generated;
}

}  // namespace

// ---- conics -------------------------------------------------------------------------------------

void get_conic_model_centre(const Gco_conic *conic, double centre[3])
{
    const double (*o)[3] = conic->orient;
    const double vertex[3] = {conic->vertex.x, conic->vertex.y, conic->vertex.z};
    for (int i = 0; i < 3; ++i) centre[i] = o[i][0] * vertex[0] + o[i][1] * vertex[1] + o[i][2] * vertex[2];
}

int get_conic_ellipse_data(Gco_data *gco_data, int gco_id, double centre[3], double major[3], double minor[3],
                           double *ratio, double angles[2])
{
    const Gco_conic *conic = static_cast<const Gco_conic *>(gco_data[gco_id].entity);
    if (!conic) return -1;
    if (conic->type == 'h' || conic->type == 'p') {
        print_progress_error("Error: Conic gco %d is Hyperbola or Parabola\n", gco_id);
        rerere_error_flag = 1;
        return -1;
    }
    const double (*o)[3] = conic->orient;
    const double c = std::cos(conic->theta), s = std::sin(conic->theta);
    const double a = conic->hmajor;
    const double b = conic->type == 'a' ? a : conic->hminor;
    const double major_local[3] = {a * c, a * s, 0.0};
    const double minor_local[3] = {-b * s, b * c, 0.0};
    get_conic_model_centre(conic, centre);
    for (int i = 0; i < 3; ++i) {
        major[i] = o[i][0] * major_local[0] + o[i][1] * major_local[1] + o[i][2] * major_local[2];
        minor[i] = o[i][0] * minor_local[0] + o[i][1] * minor_local[1] + o[i][2] * minor_local[2];
    }
    *ratio = b / a;
    angles[0] = conic->start_angle;
    angles[1] = conic->end_angle;
    if (angles[0] > angles[1]) angles[1] += TWO_PI;
    return 0;
}

// ---- pcurves --------------------------------------------------------------------------------------

int get_pcurve_spline_data(Gco_pcurve **pcurve, int dimension, DbasisDefDataSplCurve *record)
{
    if (!pcurve || !record || (dimension != 2 && dimension != 3)) return -1;
    if (prepare_pcurve_for_definition(pcurve) != 0) return -1;
    const Gco_pcurve *pc = *pcurve;
    const int n = pc->npoints;
    const int m = pc->degree + n - 1;

    double *poles = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n * dimension)));
    double *weights = pc->rational ? static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n)))
                                   : nullptr;
    if (!poles || (pc->rational && !weights)) {
        std::free(poles);
        std::free(weights);
        report_memory_error();
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        const double *point = pc->points + 4 * i;
        for (int c = 0; c < dimension; ++c) poles[dimension * i + c] = point[c] + pc->origin[c];
        if (weights) weights[i] = point[3];
    }
    // The record takes the arrays over from here on, also when a later step fails.
    record->poles = poles;
    record->weights = weights;

    int count = 0;
    if (full_distinct_knots(pc->knots, m, &count, &record->knots, &record->multiplicities) != 0) return -1;
    record->dimension = dimension;
    record->degree = pc->degree;
    record->n_poles = n;
    record->n_knots = count;
    if (pc->type == 'z') record->bezier = true;
    return 0;
}

int get_edge_curve_range(Gco_data *gco_data, int curve_id, double range[2])
{
    const Gco_entity_header *h = curve_id >= 0 ? gco_data[curve_id].header : nullptr;
    const int type = h ? h->entity_type : 0;
    if (type == GCO_CONIC) {
        double centre[3], major[3], minor[3], ratio;
        if (get_conic_ellipse_data(gco_data, curve_id, centre, major, minor, &ratio, range) != 0) {
            print_progress_error("Error: Unable to obtain data for 3D Conic edge curve gco id %d\n", curve_id);
            rerere_error_flag = 1;
            return -1;
        }
        return 0;
    }
    if (type == GCO_STRING) {
        range[0] = 0.0;
        range[1] = 1.0;
        return 0;
    }
    if (type == GCO_PCURVE) {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(gco_data[curve_id].entity);
        if (!pc || !pc->knots || pc->degree < 1 || pc->npoints < 1) return -1;
        const int m = pc->degree + pc->npoints - 1;
        const double k0 = pc->knots[0], kn = pc->knots[m - 1];
        if (pc->trim) {
            // Extents that miss the knot range by rounding are the range's ends.
            const double tol = KNOT_MERGE_TOL * (kn - k0);
            if (std::fabs(pc->extents[0] - k0) <= tol) pc->extents[0] = k0;
            if (std::fabs(pc->extents[1] - kn) <= tol || pc->extents[1] > kn) pc->extents[1] = kn;
        }
        // The range is read from the curve as its definition data will hold
        // it, after the trim and the Bezier rescale: the trim starts the knots
        // at 0 and a single span is rescaled to 0 .. 1, so the extents or the
        // old knot range would lie outside the curve that is written.
        if (prepare_pcurve_for_definition(&pc) != 0) {
            gco_data[curve_id].entity = pc;
            return -1;
        }
        gco_data[curve_id].entity = pc;
        range[0] = pc->knots[0];
        range[1] = pc->knots[pc->degree + pc->npoints - 2];
        return 0;
    }
    print_progress_error("Error: Unrecognised 3D edge curve type for curve gco id %d\n", curve_id);
    rerere_error_flag = 1;
    return -1;
}

// ---- psurfaces -------------------------------------------------------------------------------------

int get_psurface_spline_data(const Gco_psurface *ps, DbasisDefDataSplSurface *record)
{
    if (!ps || !record || !ps->rows || ps->degree_u < 1 || ps->degree_v < 1 || ps->ncols < 1 || ps->nrows < 1)
        return -1;
    const int ncols = ps->ncols, nrows = ps->nrows;
    const int mu = ps->degree_u + ncols - 1, mv = ps->degree_v + nrows - 1;
    const size_t npoles = static_cast<size_t>(ncols) * static_cast<size_t>(nrows);

    double *poles = static_cast<double *>(std::malloc(sizeof(double) * npoles * 3));
    double *weights = ps->rational ? static_cast<double *>(std::malloc(sizeof(double) * npoles)) : nullptr;
    if (!poles || (ps->rational && !weights)) {
        std::free(poles);
        std::free(weights);
        report_memory_error();
        return -1;
    }
    size_t at = 0;
    for (int j = 0; j < nrows; ++j) {
        for (int k = 0; k < ncols; ++k, ++at) {
            const double *point = ps->rows[j] + 4 * k;
            for (int c = 0; c < 3; ++c) poles[3 * at + c] = point[c] + ps->origin[c];
            if (weights) weights[at] = point[3];
        }
    }
    record->poles = poles;
    record->weights = weights;

    double *generated = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(mu > mv ? mu : mv)));
    if (!generated && (!ps->uknots || !ps->vknots)) {
        report_memory_error();
        return -1;
    }
    int nu = 0, nv = 0;
    const double *uknots = psurface_knots(ps->uknots, ps->degree_u, ncols, generated);
    int result = uknots ? full_distinct_knots(uknots, mu, &nu, &record->knots_u, &record->multiplicities_u) : -1;
    const double *vknots = result == 0 ? psurface_knots(ps->vknots, ps->degree_v, nrows, generated) : nullptr;
    if (result == 0)
        result = vknots ? full_distinct_knots(vknots, mv, &nv, &record->knots_v, &record->multiplicities_v) : -1;
    std::free(generated);
    if (result != 0) return -1;

    record->degree_u = ps->degree_u;
    record->degree_v = ps->degree_v;
    record->n_poles_u = ncols;
    record->n_poles_v = nrows;
    record->n_knots_u = nu;
    record->n_knots_v = nv;
    if (ps->type == 'z') record->bezier = true;
    return 0;
}
