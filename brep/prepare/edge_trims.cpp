// Edge curves trimmed back to their vertices after a repair has moved an
// edge end. A closed pcurve whose vertices come in the wrong parameter order
// is cycled: joined to itself and cut so that it runs forward from the start.
#include "brep/prepare/prepare.h"

#include "brep/conversion_services.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <cmath>

namespace {

const char *const INCORRECT_ORDER = "Error in vertex trimming points on edge bcurve - incorrect order\n";
const char *const CYCLED = "Closed curve found - curve will be cycled and trimmed - WARNING only\n";

// Gives 0 for a negative id and for a record without header or data, so a match with a type also
// means the data can be read. Id 0 is looked up like any other.
int record_type(Gco_data *gco_data, int id)
{
    if (id < 0) return 0;
    const Gco_data &r = gco_data[id];
    return r.header && r.entity ? r.header->entity_type : 0;
}

// The edge's curve of the type, with its two vertex positions; null when
// a link is broken.
void *edge_curve(Gco_data *gco_data, int edge, int type, const double **p0, const double **p1)
{
    if (record_type(gco_data, edge) != GCO_EDGE) return nullptr;
    const Gco_edge *e = static_cast<const Gco_edge *>(gco_data[edge].entity);
    // The links are checked before they are followed, so the two outputs are set only when the
    // curve is returned as well.
    if (record_type(gco_data, e->curvid) != type || record_type(gco_data, e->vertid[0]) != GCO_VERTEX ||
        record_type(gco_data, e->vertid[1]) != GCO_VERTEX)
        return nullptr;
    *p0 = static_cast<const Gco_vertex *>(gco_data[e->vertid[0]].entity)->org;
    *p1 = static_cast<const Gco_vertex *>(gco_data[e->vertid[1]].entity)->org;
    return gco_data[e->curvid].entity;
}

// Reads three coordinates, so a control point of four numbers can be passed directly.
double distance(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The curve joined to a copy of itself and cut to u0..u1; the old curve
// is replaced only once the cut succeeded.
int cycle_pcurve(Gco_data &record, double *u0, double *u1)
{
    // Precondition: the record holds a closed pcurve and the range is at most one period past its
    // end. A range of 0.7 to 1.7 on a curve over 0 to 1 lies inside two joined turns. On success
    // u0 and u1 come back in the new parameters.
    Gco_pcurve *old = static_cast<Gco_pcurve *>(record.entity);
    Gco_pcurve *joined = nullptr;
    if (join_pcurves(old, old, &joined) != 0 || !joined) {
        print_progress_error("%s", INCORRECT_ORDER);
        return -1;
    }
    // The trim flag and extents are the input of the cut, so they must be set before trim_pcurve
    // is called.
    joined->trim = 1;
    joined->extents[0] = *u0;
    joined->extents[1] = *u1;
    if (trim_pcurve(&joined) != 0 || !joined) {
        free_pcurve(&joined);
        print_progress_error("%s", INCORRECT_ORDER);
        return -1;
    }
    // Frees the curve the record held until now; pointers to it that callers still have become
    // invalid and must be read again.
    free_pcurve(&old);
    record.entity = joined;
    // The cut renumbers the knots from 0: its range is the trim in the
    // curve's new parameters.
    *u0 = joined->knots[0];
    *u1 = joined->knots[joined->degree + joined->npoints - 2];
    return 0;
}

}  // namespace

// Picks the trimming by the type of the edge's curve. A missing curve has type 0 and ends in -1
// like the types not listed.
int trim_edge_curve_to_vertices(Gco_data *gco_data, int edge)
{
    if (!gco_data || record_type(gco_data, edge) != GCO_EDGE) return -1;
    const int curve = static_cast<const Gco_edge *>(gco_data[edge].entity)->curvid;
    switch (record_type(gco_data, curve)) {
    case GCO_CONIC: return trim_conic_to_vertices(gco_data, edge);
    case GCO_STRING: return trim_string_to_vertices(gco_data, edge);
    case GCO_PCURVE: return trim_pcurve_to_vertices(gco_data, edge);
    default: return -1;
    }
}

// Turns the two vertex positions into angles on the conic and stores them as its range. Nothing is
// written until both projections have succeeded.
int trim_conic_to_vertices(Gco_data *gco_data, int edge)
{
    const double *p0 = nullptr, *p1 = nullptr;
    Gco_conic *c = static_cast<Gco_conic *>(edge_curve(gco_data, edge, GCO_CONIC, &p0, &p1));
    if (!c) return -1;
    double foot[3], a0 = 0.0, a1 = 0.0, dist = 0.0;
    if (project_point_to_conic_fixed_tol(c, p0, foot, &a0, &dist) != 0) return -1;
    if (project_point_to_conic_fixed_tol(c, p1, foot, &a1, &dist) != 0) {
        print_progress_error("Error in location of vertex trimming point on edge conic\n");
        return -1;
    }
    // An end angle not past the start gets a full turn when the vertices coincide or the arc
    // length is negative or tiny. Start 6.0 and end 0.5 with hmajor 10 gives -55, so the end
    // becomes about 6.78. Coinciding vertices thus give the full conic rather than an empty arc.
    if (a0 > a1 - 1e-7 && (distance(p0, p1) < 1e-5 || (a1 - a0) * c->hmajor < 1e-7)) a1 += TWO_PI;
    c->start_angle = a0;
    c->end_angle = a1;
    return 0;
}

// Works on the first two points of the first section, which become the projections of the
// vertices, not the vertices themselves.
int trim_string_to_vertices(Gco_data *gco_data, int edge)
{
    const double *p0 = nullptr, *p1 = nullptr;
    Gco_string *s = static_cast<Gco_string *>(edge_curve(gco_data, edge, GCO_STRING, &p0, &p1));
    if (!s || s->nsections < 1 || !s->sections || s->sections[0].npoints < 2 || !s->sections[0].points) return -1;
    double f0[3], f1[3], t = 0.0, dist = 0.0;
    if (project_point_to_string(s, p0, f0, &t, &dist) != 0) return -1;
    // Both projections are taken before either point is written, since moving the first point
    // would change the line the second vertex is projected onto.
    if (project_point_to_string(s, p1, f1, &t, &dist) != 0) return -1;
    std::copy(f0, f0 + 3, s->sections[0].points);
    std::copy(f1, f1 + 3, s->sections[0].points + 3);
    return 0;
}

// Projects both vertices to parameters, repairs their order on a closed curve, clamps small
// overshoots and records the result as trim extents.
int trim_pcurve_to_vertices(Gco_data *gco_data, int edge)
{
    const double *p0 = nullptr, *p1 = nullptr;
    Gco_pcurve *c = static_cast<Gco_pcurve *>(edge_curve(gco_data, edge, GCO_PCURVE, &p0, &p1));
    if (!c || c->degree < 1 || c->npoints < 2 || !c->points || !c->knots) return -1;
    const int curve = static_cast<const Gco_edge *>(gco_data[edge].entity)->curvid;
    double foot[3], u0 = 0.0, u1 = 0.0, dist = 0.0;
    if (project_point_to_curve_fixed_tol(gco_data, curve, p0, foot, &u0, &dist) != 0) return -1;
    if (project_point_to_curve_fixed_tol(gco_data, curve, p1, foot, &u1, &dist) != 0) return -1;

    const int k = c->degree;
    // Width of the first knot span; with the distance between the first two control points it
    // shows how fast the curve runs at its start.
    const double d1 = c->knots[k] - c->knots[0];
    const double L = distance(c->points, c->points + 4);
    double e = 1e-5;
    // The parameter step that matches a length of 1e-4 near the start, capped at 0.001. A span of
    // 1, degree 3 and distance 10 give about 3.3e-6.
    if (std::fabs(d1) > 1e-4) e = L > 1e-4 ? std::min(0.001, d1 * 1e-4 / (k * L)) : 1e-5;
    else {
        const double D = c->knots[k + c->npoints - 2] - c->knots[0];
        // On a very short knot range the fixed 1e-5 could cover the whole curve, so a tenth of the
        // range is used.
        if (std::fabs(D) < 1e-4 && D > 1e-13) e = D * 0.1;
    }

    // The end does not come after the start. Only a closed curve can be cured, by running over its
    // seam.
    if (u0 > u1 - e * 1e-4) {
        int closed = 0;
        double range[2] = {0.0, 0.0};
        if (check_curve_closed(&gco_data[curve], &closed, range) != 0 || !closed) {
            print_progress_error("%s", INCORRECT_ORDER);
            return -1;
        }
        const double g = range[0], f = range[1];
        if (std::fabs(u0 - u1) < e) {
            // Both vertices meet at the seam, so the whole curve is wanted and no cycling is
            // needed.
            if (std::fabs(u0 - g) < e || std::fabs(u0 - f) < e) {
                u0 = g;
                u1 = f;
            } else {
                const double period = f - g;
                // Both vertices meet away from the seam: the start is brought into the range and
                // the end set one period on. On 0 to 1 with both at 0.3, the range is 0.3 to 1.3.
                if (u0 < g) u0 += period;
                else if (u0 > f) u0 -= period;
                u1 = u0 + period;
                print_progress_error("Error in vertex trimming points on edge bcurve\n");
                print_progress_warn("%s", CYCLED);
                if (cycle_pcurve(gco_data[curve], &u0, &u1) != 0) return -1;
            }
        } else {
            // Distinct vertices in the wrong order: the end is moved on by one period, so on an
            // untrimmed curve over 0 to 1 the pair 0.7 and 0.2 becomes 0.7 to 1.2.
            print_progress_error("%s", INCORRECT_ORDER);
            // An untrimmed curve's extents say nothing of its period.
            u1 += c->trim ? c->extents[1] - c->extents[0] : f - g;
            if (cycle_pcurve(gco_data[curve], &u0, &u1) != 0) return -1;
            print_progress_warn("%s", CYCLED);
        }
        // Cycling has freed the old curve, so c must be read from the record before its knots are
        // used.
        c = static_cast<Gco_pcurve *>(gco_data[curve].entity);
    }

    const double first = c->knots[0], last = c->knots[c->degree + c->npoints - 2];
    // Ends that already match the full knot range, or the extents in force, leave the curve
    // unchanged.
    if (std::fabs(u0 - first) < e && std::fabs(u1 - last) < e) return 0;
    if (c->trim && std::fabs(u0 - c->extents[0]) < e && std::fabs(u1 - c->extents[1]) < e) return 0;

    // Measured afresh because the curve may have been replaced by the cycling.
    const double dk1 = c->knots[c->degree] - first;
    const double Lk = distance(c->points, c->points + 4);
    // The same conversion as for e, now for a length of 0.001; span 1, degree 3 and distance 10
    // give about 3.3e-5. It sets how far past the curve's ends a parameter may lie unremarked.
    const double o = Lk > 1e-4 && dk1 > 1e-4 ? dk1 * 0.001 / (c->degree * Lk) : 0.001;
    if (u0 < first - o || u1 > last + o) {
        print_progress_error("Error in vertex trimming points on edge bcurve - not on curve\n");
        const char *warning = "   ... continuing to process - WARNING only\n";
        // Up to ten times the allowance the plain warning is enough; beyond that the overshoot is
        // graded by its share of the knot range.
        if (!(u0 >= first - 10 * o && u1 <= last + 10 * o)) {
            const double C = (last - first) * 0.1;
            // More than a fifth of the range is refused. With a small allowance on 0 to 1, an end
            // at 1.25 fails, 1.15 gets the strongest warning and 1.05 the middle one.
            if (u0 < first - 2 * C || u1 > last + 2 * C) return -1;
            warning = u0 < first - C || u1 > last + C ? "   ... continuing to process - VERY SEVERE WARNING!!\n"
                                                      : "   ... continuing to process - SEVERE WARNING\n";
        }
        print_progress_warn("%s", warning);
        // Whatever the warning, the extents must not leave the knot range, so 1.15 is stored as 1.
        u0 = std::max(u0, first);
        u1 = std::min(u1, last);
    }
    // The trim is only recorded here; control points and knots stay as they are.
    c->trim = 1;
    c->extents[0] = u0;
    c->extents[1] = u1;
    return 0;
}
