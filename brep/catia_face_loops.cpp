// The uv loops of a face made to close exactly before the CATIA V4 write
// leg turns them into face boundary records: at each junction of two uv
// curves the gap is closed at the corner where the curves' end lines meet,
// at the curves' own crossing, or by a common end value, and across the v
// seam of a surface closed in v the end values are put one period apart.
// The tangent angle of two edges at their vertex, which decides whether a
// corner is a true one, is here too.
#include "brep/catia_conversions.h"

#include "brep/facet.h"
#include "brep/output_prep.h"
#include "brep/segment_tree.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"

#include <algorithm>
#include <cmath>

namespace {

// A uv curve's control point (u, v with the origin added).
struct Uv {
    double u, v;
};

Uv uv_point(const Gco_pcurve *pc, int i)
{
    return {pc->points[4 * i] + pc->origin[0], pc->points[4 * i + 1] + pc->origin[1]};
}

void set_uv(Gco_pcurve *pc, int i, int coordinate, double value)
{
    pc->points[4 * i + coordinate] = value - pc->origin[coordinate];
    free_pcurve_segment_data(&pc->segment_data);
}

bool usable(const Gco_pcurve *pc) { return pc && pc->points && pc->npoints >= 2; }

// The surface's domain and the tolerances derived from it.
struct Domain {
    double box[4];  // umin, vmin, umax, vmax
    double range[2];
    double eps[2];
    int vclosed;
};

// 1 when the curve runs along an iso line of the coordinate (0: u, 1: v).
bool is_iso(const Gco_pcurve *pc, int k, const Domain &d)
{
    const Uv a = uv_point(pc, 0), b = uv_point(pc, pc->npoints - 1);
    const double da = k == 0 ? std::fabs(a.u - b.u) : std::fabs(a.v - b.v);
    const double db = k == 0 ? std::fabs(a.v - b.v) : std::fabs(a.u - b.u);
    return da < d.eps[k] && db > 100.0 * d.eps[1 - k];
}

double coord(const Uv &p, int k) { return k == 0 ? p.u : p.v; }

// The merge value of the coordinate at a junction: the iso curve's own value,
// else the mean, snapped onto the domain's ends.
double merge_value(double prev, double cur, bool prev_iso, bool cur_iso, int k, const Domain &d)
{
    double m = prev_iso && !cur_iso ? prev : (cur_iso && !prev_iso ? cur : 0.5 * (prev + cur));
    const double lo = d.box[k], hi = d.box[k + 2];
    if (std::fabs(m - lo) < 0.01 * d.eps[k])
        m = lo;
    else if (std::fabs(m - hi) < 0.01 * d.eps[k])
        m = hi;
    return m;
}

// A seam value snapped onto the domain's ends or its middle (or the middle's
// images one period away).
double snap_seam_value(double m, const Domain &d)
{
    const double e = 0.01 * d.eps[1], lo = d.box[1], hi = d.box[3], rv = d.range[1], mid = 0.5 * (lo + hi);
    if (std::fabs(m - lo) < e) return lo;
    if (std::fabs(m - hi) < e) return hi;
    if (std::fabs(m - mid) < e) return mid;
    if (std::fabs(m + rv - mid) < e) return mid - rv;
    if (std::fabs(m - rv - mid) < e) return mid + rv;
    return m;
}

// Both junction ends set to the same value of the coordinate.
void merge_coordinate(Gco_pcurve *prev, Gco_pcurve *cur, int k, double value)
{
    set_uv(prev, prev->npoints - 1, k, value);
    set_uv(cur, 0, k, value);
}

// The v ends put one period apart across the seam of a surface closed in v.
void cross_seam(Gco_pcurve *prev, Gco_pcurve *cur, const Domain &d, double sv)
{
    const Uv P = uv_point(prev, prev->npoints - 1), S = uv_point(cur, 0);
    const double rv = d.range[1];
    const bool prev_iso = is_iso(prev, 1, d), cur_iso = is_iso(cur, 1, d);
    if (prev_iso && !cur_iso) {
        if (std::fabs(P.v - rv - S.v) < sv)
            set_uv(cur, 0, 1, P.v - rv);
        else if (std::fabs(P.v + rv - S.v) < sv)
            set_uv(cur, 0, 1, P.v + rv);
        return;
    }
    if (cur_iso && !prev_iso) {
        if (std::fabs(S.v - rv - P.v) < sv)
            set_uv(prev, prev->npoints - 1, 1, S.v - rv);
        else if (std::fabs(S.v + rv - P.v) < sv)
            set_uv(prev, prev->npoints - 1, 1, S.v + rv);
        return;
    }
    for (double shift : {-rv, rv}) {
        if (!(std::fabs(S.v + shift - P.v) < sv)) continue;
        const double m = snap_seam_value(0.5 * (S.v + shift + P.v), d);
        set_uv(prev, prev->npoints - 1, 1, m);
        set_uv(cur, 0, 1, m - shift);
        return;
    }
}

// The junction closed at the crossing of the two curves near X: the current
// curve trimmed to start there, the previous one to end there. true when
// done (X then holds the crossing).
bool trim_at_crossing(Gco_pcurve **prev, Gco_pcurve **cur, double *X)
{
    double point[3] = {X[0], X[1], 0.0}, w = 0.0, foot[3], z = 0.0, dist = 0.0;
    if (intersect_curve_with_pcurve(*cur, GCO_PCURVE, *prev, point, 0.001, &w) != 0) return false;
    if (project_point_to_pcurve(*prev, point, 0.001, foot, &z, &dist) != 0) return false;
    double c0, c1, p0, p1;
    if (get_pcurve_extents(*cur, &c0, &c1) != 0 || get_pcurve_extents(*prev, &p0, &p1) != 0) return false;
    if (!((c1 - c0) * 0.1 > w - c0 && (p1 - p0) * 0.1 > p1 - z && (c1 - c0) * (w - c0) > 0.0 &&
          (p1 - p0) * (p1 - z) > 0.0))
        return false;
    if (*cur == *prev) {
        // A loop of one curve meets itself: one trim takes both ends.
        (*cur)->extents[0] = w;
        (*cur)->extents[1] = z;
        (*cur)->trim = 1;
        trim_pcurve_extent(cur);
        *prev = *cur;
    } else {
        (*cur)->extents[0] = w;
        (*cur)->extents[1] = c1;
        (*cur)->trim = 1;
        (*prev)->extents[0] = p0;
        (*prev)->extents[1] = z;
        (*prev)->trim = 1;
        trim_pcurve_extent(cur);
        trim_pcurve_extent(prev);
    }
    X[0] = point[0];
    X[1] = point[1];
    return usable(*cur) && usable(*prev);
}

// Whether the junction is closed at the corner X of the curves' end lines;
// X may move to the curves' crossing.
bool close_at_corner(Gco_data *gco_data, Gco_face *face, int sp, int sc, double *X)
{
    Gco_pcurve *prev = face->edgecurve[sp], *cur = face->edgecurve[sc];
    const Uv P = uv_point(prev, prev->npoints - 1), Q = uv_point(prev, prev->npoints - 2);
    const Uv S = uv_point(cur, 0), S2 = uv_point(cur, 1);
    const double a[2] = {S.u, S.v}, b[2] = {S2.u, S2.v}, c[2] = {P.u, P.v}, d[2] = {Q.u, Q.v};
    double R = 0.0, T = 0.0;
    if (intersect_2d_lines_by_points(a, b, c, d, &R, &T, X) != 1) return false;
    if (R < 1.0 && T < 1.0) {
        if (R > 0.0 && T > 0.0) return true;
        const int ep = face->edgeptr[sp], ec = face->edgeptr[sc];
        if (ep <= 0 || ec <= 0) return false;
        const Gco_data &edge_record = gco_data[ec];
        if (!edge_record.header || edge_record.header->entity_type != GCO_EDGE || !edge_record.entity) return false;
        const Gco_edge *edge = static_cast<const Gco_edge *>(edge_record.entity);
        const int vertex = face->direction[sc] < 1 ? edge->vertid[1] : edge->vertid[0];
        double alpha = 0.0;
        if (edge_tangent_angle_at_vertex(gco_data, vertex, ep, ec, &alpha) != 0) return false;
        const double beta = std::fabs(alpha - 3.14159);
        return (alpha > 0.5 && beta > 0.5) || (alpha > 0.1 && beta > 0.1 && (R > 0.0 || T > 0.0));
    }
    if (R <= 0.0 && T <= 0.0) return false;
    if (!trim_at_crossing(&face->edgecurve[sp], &face->edgecurve[sc], X)) return false;
    return true;
}

void close_junction(Gco_data *gco_data, Gco_face *face, int sp, int sc, const Domain &d)
{
    Gco_pcurve *prev = face->edgecurve[sp], *cur = face->edgecurve[sc];
    const Uv P = uv_point(prev, prev->npoints - 1), S = uv_point(cur, 0), S2 = uv_point(cur, 1);
    const Uv P0 = uv_point(prev, 0);
    double snap[2];
    for (int k = 0; k < 2; ++k) {
        const double L = std::max(std::fabs(coord(S2, k) - coord(S, k)), std::fabs(coord(P, k) - coord(P0, k)));
        snap[k] = std::min(0.25 * d.range[k], L > 0.1 ? 0.2 * L : 0.02);
    }
    const double gu = std::fabs(S.u - P.u), gv = std::fabs(S.v - P.v);
    if (!(gu < 1e-4 && gv < 1e-4) && gu < snap[0] && gv < snap[1]) {
        double X[2];
        if (close_at_corner(gco_data, face, sp, sc, X)) {
            prev = face->edgecurve[sp];
            cur = face->edgecurve[sc];
            for (int k = 0; k < 2; ++k) merge_coordinate(prev, cur, k, X[k]);
            return;
        }
        prev = face->edgecurve[sp];
        cur = face->edgecurve[sc];
    }
    const Uv P1 = uv_point(prev, prev->npoints - 1), S1 = uv_point(cur, 0);
    if (std::fabs(S1.u - P1.u) < snap[0])
        merge_coordinate(prev, cur, 0, merge_value(P1.u, S1.u, is_iso(prev, 0, d), is_iso(cur, 0, d), 0, d));
    const double gv1 = std::fabs(S1.v - P1.v);
    if (gv1 < snap[1])
        merge_coordinate(prev, cur, 1, merge_value(P1.v, S1.v, is_iso(prev, 1, d), is_iso(cur, 1, d), 1, d));
    else if (d.vclosed && std::fabs(gv1 - d.range[1]) < snap[1])
        cross_seam(prev, cur, d, snap[1]);
}

}  // namespace

int close_face_uv_loops(Gco_data *gco_data, int face_id)
{
    if (!gco_data || face_id < 0) return 0;
    Gco_data &record = gco_data[face_id];
    if (!record.header || record.header->entity_type != GCO_FACE || !record.entity) return 0;
    Gco_face *face = static_cast<Gco_face *>(record.entity);
    if (!face->edgecurve || !face->edgeptr || !face->nedges) return 0;
    Domain d{};
    int uclosed = 0;
    if (check_surface_closed(gco_data, face->surfid, &uclosed, &d.vclosed, d.box) != 0) return 0;
    for (int k = 0; k < 2; ++k) {
        d.range[k] = d.box[k + 2] - d.box[k];
        d.eps[k] = 1e-6 * d.range[k];
    }
    int base = 0;
    for (int loop = 0; loop < face->ndom; base += face->nedges[loop], ++loop) {
        const int n = face->nedges[loop];
        if (n < 1 || face->edgeptr[base] < 0) continue;
        for (int j = 0; j < n; ++j) {
            const int sp = base + (j + n - 1) % n, sc = base + j;
            // A loop of one curve has one junction: the curve's end with its own start.
            if (!usable(face->edgecurve[sp]) || !usable(face->edgecurve[sc])) continue;
            close_junction(gco_data, face, sp, sc, d);
        }
    }
    return 0;
}

int edge_tangent_angle_at_vertex(Gco_data *gco_data, int vertex_id, int edge1, int edge2, double *angle)
{
    if (!gco_data || !angle || vertex_id < 0 || edge1 < 0 || edge2 < 0) return -1;
    const Gco_data &vr = gco_data[vertex_id];
    if (!vr.header || vr.header->entity_type != GCO_VERTEX || !vr.entity) return -1;
    const double *point = static_cast<const Gco_vertex *>(vr.entity)->org;
    const double f = translator_options.units;
    const double tol = f > 0.0 ? 0.001 / f : 0.001;
    double tangent[2][3];
    const int edges[2] = {edge1, edge2};
    for (int k = 0; k < 2; ++k) {
        const Gco_data &er = gco_data[edges[k]];
        if (!er.header || er.header->entity_type != GCO_EDGE || !er.entity) return -1;
        const int curve = static_cast<const Gco_edge *>(er.entity)->curvid;
        double foot[3], param = 0.0, dist = 0.0, out[6];
        if (project_point_to_curve(gco_data, curve, point, tol, foot, &param, &dist) != 0) return -1;
        if (eval_curve_derivs(gco_data, curve, 1, &param, 0, out) != 0) return -1;
        const double len = std::sqrt(out[3] * out[3] + out[4] * out[4] + out[5] * out[5]);
        if (!(len > 0.0)) return -1;
        for (int c = 0; c < 3; ++c) tangent[k][c] = out[3 + c] / len;
    }
    const double dot = tangent[0][0] * tangent[1][0] + tangent[0][1] * tangent[1][1] + tangent[0][2] * tangent[1][2];
    *angle = std::acos(std::clamp(dot, -1.0, 1.0));
    return 0;
}

int fix_face_periodic_seam_tol(Gco_data *gco_data, int face_id, double tol)
{
    return fix_face_periodic_seam(gco_data, face_id, tol);
}
