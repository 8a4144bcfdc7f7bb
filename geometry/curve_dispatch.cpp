// The curve dispatchers: every question about a curve entity asked by its
// gco id (points, derivatives, range, closure, length, the short-edge test)
// is routed by the record's entity type to the conic, string, pcurve or
// composite-curve routine. Composite curves evaluate their members through
// the same dispatch, with a nesting limit so that a composite that names
// itself, directly or through others, fails instead of recursing forever.
#include "geometry/curve_ops.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "geometry/hooks.h"
#include "gco/vector.h"
#include "runtime/hooks.h"
#include "runtime/progress.h"

namespace {

// Composites nested deeper than this are taken as a cycle.
constexpr int MAX_COMPOSITE_DEPTH = 16;

// The record's entity type and data, or 0 when the record cannot be read.
int curve_record(Gco_data *gco_data, int id, void **entity)
{
    // The id is used directly as an index into the table, so a caller must pass one inside it. A
    // null table, a negative id or a record lacking its header or entity gives type 0, which the
    // dispatchers below treat like any type they do not handle.
    if (!gco_data || id < 0) return 0;
    const Gco_data &r = gco_data[id];
    if (!r.header || !r.entity) return 0;
    *entity = r.entity;
    return r.header->entity_type;
}

// Declared ahead because the two evaluators call each other: a composite evaluates its members
// through the dispatcher, and the dispatcher hands a composite member back with the depth it was
// given.
int eval_curve_at_depth(Gco_data *gco_data, int id, int n, const double *params, int normalise, bool derivs,
                        double *out, int depth);

// With normalise equal to 1 the parameters run from 0 to 1 over the whole composite; otherwise
// each member takes one unit, so the range is 0 to ncurves. For four members, 0.65 normalised
// becomes 2.6: member 2 at fraction 0.6, or at 0.4 if that member runs backwards.
int eval_comp_crv_at_depth(Gco_data *gco_data, int id, int n, const double *params, int normalise, bool derivs,
                           double *out, int depth)
{
    void *entity = nullptr;
    // The outermost composite has depth 0, so depths 0 to 16 are evaluated and a composite reached
    // at depth 17 fails. That failure travels up through every level as -1.
    if (curve_record(gco_data, id, &entity) != GCO_COMP_CRV || depth > MAX_COMPOSITE_DEPTH) return -1;
    const Gco_comp_crv *cc = static_cast<const Gco_comp_crv *>(entity);
    if (cc->ncurves <= 0 || !cc->curve_ids) return -1;
    // Each parameter fills six doubles of out when derivatives are asked for and three when only
    // points are.
    const int stride = derivs ? 6 : 3;
    const double count = cc->ncurves;
    for (int k = 0; k < n; ++k) {
        const double x = normalise == 1 ? params[k] * count : params[k];
        // Member index and fraction; the tests run on doubles so that no
        // parameter reaches an integer conversion it does not fit. Before
        // the first member the first is extended.
        int i;
        double f;
        // The end value itself belongs here: x equal to ncurves would otherwise give an index one
        // past the last member. Parameters beyond the end are held at the end of the last member.
        // A NaN fails both this test and the next one's inner comparison, so it lands in the first
        // member without an integer conversion.
        if (x >= count) {
            i = cc->ncurves - 1;
            f = 1.0;
        } else if (!(x >= 0.0)) {
            i = 0;
            f = x;
        } else {
            i = static_cast<int>(x);
            f = x - i;
        }
        // A direction of -1 means the member is traversed from its end to its start. Without a
        // directions array every member runs forward.
        if (cc->directions && cc->directions[i] == -1) f = 1.0 - f;
        // Parameters go one at a time because neighbouring ones may fall in different members. The
        // member is always called with normalise 1, since f is a fraction of it whatever the
        // caller's own convention. A failure stops the loop, with the results of earlier
        // parameters already in out.
        if (eval_curve_at_depth(gco_data, cc->curve_ids[i], 1, &f, 1, derivs, out + k * stride, depth + 1) != 0)
            return -1;
    }
    return 0;
}

int eval_curve_at_depth(Gco_data *gco_data, int id, int n, const double *params, int normalise, bool derivs,
                        double *out, int depth)
{
    void *entity = nullptr;
    switch (curve_record(gco_data, id, &entity)) {
    case GCO_CONIC: {
        Gco_conic *c = static_cast<Gco_conic *>(entity);
        return derivs ? eval_conic_derivs(c, n, params, normalise, out) : eval_conic_points(c, n, params, normalise, out);
    }
    case GCO_STRING: {
        Gco_string *s = static_cast<Gco_string *>(entity);
        return derivs ? eval_string_derivs(s, n, params, normalise, out)
                      : eval_string_points(s, n, params, normalise, out);
    }
    case GCO_PCURVE: {
        Gco_pcurve *p = static_cast<Gco_pcurve *>(entity);
        return derivs ? eval_pcurve_derivs(p, n, params, normalise, out) : eval_pcurve_points(p, n, params, normalise, out);
    }
    case GCO_COMP_CRV: return eval_comp_crv_at_depth(gco_data, id, n, params, normalise, derivs, out, depth);
    default: return -1;
    }
}

}  // namespace

// ---- evaluation --------------------------------------------------------------------------------

int eval_curve_points(Gco_data *gco_data, int id, int n, const double *params, int normalise, double *out)
{
    return eval_curve_at_depth(gco_data, id, n, params, normalise, false, out, 0);
}

int eval_curve_derivs(Gco_data *gco_data, int id, int n, const double *params, int normalise, double *out)
{
    return eval_curve_at_depth(gco_data, id, n, params, normalise, true, out, 0);
}

int eval_comp_crv_points(Gco_data *gco_data, int id, int n, const double *params, int normalise, double *out)
{
    return eval_comp_crv_at_depth(gco_data, id, n, params, normalise, false, out, 0);
}

int eval_comp_crv_derivs(Gco_data *gco_data, int id, int n, const double *params, int normalise, double *out)
{
    return eval_comp_crv_at_depth(gco_data, id, n, params, normalise, true, out, 0);
}

// The generator holds its curve by pointer together with its type, so no record table is needed.
// For the same reason a composite, whose members are found by id, is not accepted here.
int eval_generator_points(Gco_generator *generator, int n, const double *params, int normalise, double *out)
{
    if (!generator || !generator->curve) return -1;
    switch (generator->gen_type) {
    case GCO_CONIC: return eval_conic_points(static_cast<Gco_conic *>(generator->curve), n, params, normalise, out);
    case GCO_STRING:
        return eval_string_points(static_cast<Gco_string *>(generator->curve), n, params, normalise, out);
    case GCO_PCURVE:
        return eval_pcurve_points(static_cast<Gco_pcurve *>(generator->curve), n, params, normalise, out);
    default: return -1;
    }
}

// ---- range, closure and length ---------------------------------------------------------------------

int get_curve_extents(Gco_data *gco_data, int id, double *start, double *end)
{
    void *entity = nullptr;
    const int type = curve_record(gco_data, id, &entity);
    switch (type) {
    case GCO_CONIC: {
        const Gco_conic *c = static_cast<const Gco_conic *>(entity);
        *start = c->start_angle;
        *end = c->end_angle;
        return 0;
    }
    case GCO_STRING:
        *start = 0.0;
        *end = 1.0;
        return 0;
    case GCO_PCURVE:
        // A pcurve whose extents cannot be found leaves the switch and shares the error report of
        // the unsupported types. An unreadable record is reported there as type 0.
        if (get_pcurve_extents(static_cast<const Gco_pcurve *>(entity), start, end) == 0) return 0;
        break;
    default: break;
    }
    print_progress_error("Error in definition of curve extents");
    print_progress_error("- unsupported curve type %d\n", type);
    return -1;
}

// The curve is read from index 0, so record must point at the curve's own record and not at the
// start of the table. A string is always reported open, with the range 0 to 1.
int check_curve_closed(Gco_data *record, int *closed, double *range)
{
    void *entity = nullptr;
    switch (curve_record(record, 0, &entity)) {
    case GCO_CONIC: return check_conic_closed(static_cast<const Gco_conic *>(entity), closed, range);
    case GCO_STRING:
        *closed = 0;
        range[0] = 0.0;
        range[1] = 1.0;
        return 0;
    case GCO_PCURVE: return check_pcurve_closed(static_cast<Gco_pcurve *>(entity), closed, range);
    default:
        print_progress_error("Error in checking of curve for closed condition\n");
        return -1;
    }
}

int get_curve_length(Gco_data *gco_data, int id, double *length)
{
    void *entity = nullptr;
    switch (curve_record(gco_data, id, &entity)) {
    case GCO_CONIC: return get_conic_length(static_cast<Gco_conic *>(entity), length);
    case GCO_STRING: return get_string_length(static_cast<const Gco_string *>(entity), length);
    case GCO_PCURVE: return get_pcurve_length(static_cast<Gco_pcurve *>(entity), length);
    case GCO_COMP_CRV:
        // The length of a composite comes from an installed hook. Without one the empty hook is
        // reported, and any nonzero result of the hook is turned into -1.
        if (!geometry_hooks.get_comp_crv_length) return report_empty_hook(GEOMETRY_HOOKS_NAME, "get_comp_crv_length");
        return geometry_hooks.get_comp_crv_length(gco_data, id, length) == 0 ? 0 : -1;
    default: return -1;
    }
}

// ---- short edges ---------------------------------------------------------------------------------

int is_short_edge(Gco_data *gco_data, int edge_id, double length)
{
    void *entity = nullptr;
    if (curve_record(gco_data, edge_id, &entity) != GCO_EDGE) return -1;
    const Gco_edge *edge = static_cast<const Gco_edge *>(entity);
    const double *ends[2];
    for (int k = 0; k < 2; ++k) {
        void *vertex = nullptr;
        if (curve_record(gco_data, edge->vertid[k], &vertex) != GCO_VERTEX) return -1;
        ends[k] = static_cast<const Gco_vertex *>(vertex)->org;
    }
    double d;
    vec3_distance(ends[0], ends[1], &d);
    // No curve is shorter than the straight line between its ends, so vertices at least length
    // apart settle the question without evaluating the curve.
    if (!(d < length)) return 0;
    // Vertices close together may still bound a long curve (a full circle):
    // the polyline through three inner points of the curve decides.
    static const double inner[3] = {0.25, 0.5, 0.75};
    double q[9];
    if (eval_curve_points(gco_data, edge->curvid, 3, inner, 1, q) != 0) return -1;
    const double *polyline[5] = {ends[0], q, q + 3, q + 6, ends[1]};
    double total = 0.0;
    for (int k = 1; k < 5; ++k) {
        vec3_distance(polyline[k - 1], polyline[k], &d);
        total += d;
    }
    // The polyline never exceeds the true length of the curve it samples. For a full circle of
    // radius 1 the vertices coincide, yet the four chords add up to about 5.66, so with a length
    // of 1 the edge is not short.
    return total < length ? 1 : 0;
}
