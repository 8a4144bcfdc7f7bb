// The last steps of a surface block's facets: the facet polygons (with
// holes) cut into triangles in (u,v), the bounding box, and every triangle
// vertex put on the surface itself with a normal. On a surface with crease
// lines a vertex is evaluated just inside its triangle and extrapolated, so
// that each side of a crease keeps its own normal. Also the smoothness
// tests of surfaces and curves, and the points of a straight line.
#include "brep/facet.h"

#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Not smooth when an interior distinct knot is as multiple as the degree.
int knots_are_smooth(const double *knots, int count, int degree, int *flag)
{
    // The vector is first compressed to n distinct values with their multiplicities; both arrays
    // belong to this function and are freed on each path out.
    int n = 0;
    double *values = nullptr;
    int *mults = nullptr;
    compress_knot_vector_fixed_tol(knots, count, &n, &values, &mults);
    // One of the two may have been allocated although the other is missing, so both are freed;
    // free accepts null.
    if (!values || !mults) {
        std::free(values);
        std::free(mults);
        return -1;
    }
    *flag = 1;
    // The first and last distinct knots are skipped, since a curve's ends normally carry full
    // multiplicity without any crease. For degree 3 and knots 0 0 0 1 1 1 2 2 2 only the value 1
    // is tested: its multiplicity 3 reaches the degree, so the flag becomes 0.
    for (int k = 1; k + 1 < n; ++k)
        if (mults[k] >= degree) *flag = 0;
    std::free(values);
    std::free(mults);
    return 0;
}

}  // namespace

// ---- smoothness ----------------------------------------------------------------------------------------

int pcurve_is_smooth(const Gco_pcurve *pc, int *flag)
{
    *flag = 1;
    if (!pc) return -1;
    if (pc->type != 'n') return 0;
    if (!pc->knots || pc->degree < 1 || pc->npoints < 1) return -1;
    // The knot vector is held without the extra knot at each end that other conventions add:
    // degree 3 with 7 points has 3 + 7 - 1 = 9 knots.
    return knots_are_smooth(pc->knots, pc->degree + pc->npoints - 1, pc->degree, flag);
}

// The u knots are tested first, then the v knots, and a crease in either direction makes the
// surface not smooth. On failure the flag stays 1, so the status must be read to tell unknown from
// smooth.
int psurface_is_smooth(const Gco_psurface *ps, int *flag)
{
    *flag = 1;
    if (!ps) return -1;
    if (ps->type != 'n') return 0;
    if (!ps->uknots || !ps->vknots || ps->degree_u < 1 || ps->degree_v < 1) return -1;
    if (knots_are_smooth(ps->uknots, ps->degree_u + ps->ncols - 1, ps->degree_u, flag) != 0) return -1;
    // This return is needed: the v test sets the flag afresh and would wipe out a crease found in
    // u.
    if (*flag == 0) return 0;
    return knots_are_smooth(ps->vknots, ps->degree_v + ps->nrows - 1, ps->degree_v, flag);
}

int generator_is_smooth(const Gco_generator *g, int *flag)
{
    *flag = 1;
    if (!g) return -1;
    // Conics and strings are reported smooth by their type alone; their data is not looked at.
    if (g->gen_type == GCO_CONIC || g->gen_type == GCO_STRING) return 0;
    if (g->gen_type == GCO_PCURVE) return pcurve_is_smooth(static_cast<const Gco_pcurve *>(g->curve), flag);
    return -1;
}

int srevolution_is_smooth(const Gco_srevolution *sr, int *flag)
{
    *flag = 1;
    return sr ? generator_is_smooth(sr->generator, flag) : -1;
}

int rsurface_is_smooth(const Gco_rsurface *rs, int *flag)
{
    *flag = 1;
    if (!rs || !rs->generators) return -1;
    if (generator_is_smooth(rs->generators[0], flag) != 0) return -1;
    if (*flag == 0) return 0;
    // As with u and v above, the second generator is tested only while the first is smooth,
    // because its test resets the flag.
    return generator_is_smooth(rs->generators[1], flag);
}

// Analytic surfaces are smooth by type, and the others are judged by their knots or generators.
// The id must lie within the gco_data array, since only negative ids and empty records are turned
// away here.
int surface_is_smooth(Gco_data *gco_data, int id, int *flag)
{
    *flag = 1;
    if (id < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    const void *e = gco_data[id].entity;
    switch (gco_data[id].header->entity_type) {
    case GCO_PLANE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS:
        return 0;
    case GCO_PSURFACE: return psurface_is_smooth(static_cast<const Gco_psurface *>(e), flag);
    case GCO_TCYLINDER: return generator_is_smooth(static_cast<const Gco_tcylinder *>(e)->generator, flag);
    case GCO_SREVOLUTION: return srevolution_is_smooth(static_cast<const Gco_srevolution *>(e), flag);
    case GCO_RSURFACE: return rsurface_is_smooth(static_cast<const Gco_rsurface *>(e), flag);
    default: return -1;
    }
}

// ---- small geometry ---------------------------------------------------------------------------------

int triangle_normal(const double *p1, const double *p2, const double *p3, double tol, double *normal)
{
    const double a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    double n[3];
    // The result goes through a local array, so the caller's normal keeps its old value when the
    // sides are too short or parallel for the tolerance.
    if (vec3_unit_cross(a, b, n, tol) != 0) return -1;
    std::memcpy(normal, n, sizeof(n));
    return 0;
}

int eval_line_points(const Gco_string *line, int n, const double *params, double *out)
{
    if (!line || line->nsections < 1 || !line->sections || line->sections[0].npoints < 2 ||
        !line->sections[0].points)
        return -1;
    // The line is the first two points of the first section. Parameter 0 gives P0 and 1 gives P1;
    // from x = 0 to x = 8, parameter 0.25 gives 2. Values outside 0 to 1 extend the line.
    const double *P0 = line->sections[0].points, *P1 = P0 + 3;
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) out[3 * k + c] = P0[c] + params[k] * (P1[c] - P0[c]);
    return 0;
}

// ---- triangles -------------------------------------------------------------------------------------

int triangulate_fsurf_groups(Ogl_fsurf *fsurf)
{
    // Room for every group's triangles: N points in L loops give N + 2L - 4.
    long capacity = 0;
    int widest = 0;
    for (int g = 0; g < fsurf->ngroups; ++g) {
        const Ogl_facet_group &grp = fsurf->groups[g];
        int N = 0, pos = 0;
        // Loops lie one after another, each as its point count followed by its point indices. With
        // counts 4 and 3, pos goes from 0 to 5 to 9.
        for (int l = 0; grp.loops && l < grp.nloops; ++l) {
            N += grp.loops[pos];
            pos += grp.loops[pos] + 1;
        }
        // A square with a triangular hole has N = 7 and 2 loops, so it needs room for 7 triangles.
        // An empty group would give -4 and is held at 0.
        capacity += std::max(N + 2 * grp.nloops - 4, 0);
        widest = std::max(widest, N + 2 * grp.nloops + 2);
    }
    std::vector<int> slots(4 * static_cast<size_t>(std::max<long>(capacity, 1)));
    std::vector<int> owner(static_cast<size_t>(std::max<long>(capacity, 1)));
    std::vector<double> uv(2 * static_cast<size_t>(std::max(widest, 1)));
    std::vector<int> idx(std::max(widest, 1));
    // The score adds up failures over all groups: 5 for a group that gives no triangles, 1 for one
    // that fails after giving some. At 50, for example after ten lost groups, the remaining groups
    // are not tried.
    int ntri = 0, score = 0;
    for (int g = 0; g < fsurf->ngroups && score < 50; ++g) {
        const Ogl_facet_group &grp = fsurf->groups[g];
        if (!grp.loops || grp.nloops < 1) {
            score += 5;
            continue;
        }
        int N = 0, pos = 0;
        for (int l = 0; l < grp.nloops; ++l) {
            for (int k = 1; k <= grp.loops[pos]; ++k) {
                const int p = grp.loops[pos + k];
                // uv is packed in loop order, so a bad index must still fill its place or the
                // coordinates after it would shift to the wrong points.
                const bool ok = p >= 0 && p < fsurf->npoints;
                uv[2 * N] = ok ? fsurf->uv[2 * p] : 0.0;
                uv[2 * N + 1] = ok ? fsurf->uv[2 * p + 1] : 0.0;
                ++N;
            }
            pos += grp.loops[pos] + 1;
        }
        // The merged polygon needs 2 more points per hole and the caller's
        // two wrap-around copies.
        int count = widest - 2;
        // count goes in as the room in uv and idx and is used afterwards as the length of the
        // merged polygon.
        if (merge_uv_polygon_holes(grp.nloops, grp.loops, uv.data(), idx.data(), &count) != 0) {
            score += 5;
            continue;
        }
        // The first two points are repeated after the end: with 9 points, places 9 and 10 repeat 0
        // and 1. The modulo covers a polygon of one point, and the count test avoids dividing by
        // zero.
        for (int k = 0; k < 2 && count > 0; ++k) {
            idx[count + k] = idx[k % count];
            uv[2 * (count + k)] = uv[2 * (k % count)];
            uv[2 * (count + k) + 1] = uv[2 * (k % count) + 1];
        }
        const int before = ntri;
        const int status =
            triangulate_uv_polygon(slots.data(), &ntri, count, uv.data(), idx.data(), static_cast<int>(capacity));
        // ntri runs on over the groups, so the triangles from before onwards came from this one.
        // Their owner is kept because normal and surface are copied from it later.
        for (int t = before; t < ntri; ++t) owner[t] = g;
        if (status != 0) score += ntri == before ? 5 : 1;
    }

    // Zeroed memory lets the cleanup free loops that were never allocated. At least one record is
    // requested because calloc of zero may return null, which would be taken for a failure.
    Ogl_facet_group *groups =
        static_cast<Ogl_facet_group *>(std::calloc(static_cast<size_t>(std::max(ntri, 1)), sizeof(Ogl_facet_group)));
    bool stored = groups != nullptr;
    for (int t = 0; stored && t < ntri; ++t) {
        Ogl_facet_group &to = groups[t];
        const Ogl_facet_group &from = fsurf->groups[owner[t]];
        std::memcpy(to.normal, from.normal, sizeof(to.normal));
        to.surface = from.surface;
        to.nloops = 1;
        to.loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
        if (!to.loops) {
            stored = false;
            break;
        }
        // A slot is already laid out as a loop, the count followed by three point indices, so it
        // is copied whole.
        std::memcpy(to.loops, &slots[4 * static_cast<size_t>(t)], 4 * sizeof(int));
    }
    if (!stored) {
        for (int t = 0; groups && t < ntri; ++t) std::free(groups[t].loops);
        std::free(groups);
        return -1;
    }
    // The old groups are released only now that their normals and surfaces have been copied. An
    // allocation failure above therefore leaves fsurf as it was.
    for (int g = 0; g < fsurf->ngroups; ++g) {
        std::free(fsurf->groups[g].loops);
        std::free(fsurf->groups[g].point_normals);
    }
    std::free(fsurf->groups);
    fsurf->groups = groups;
    fsurf->ngroups = fsurf->groups_allocated = ntri;
    // Unlike the allocation failure, this -1 comes after the groups were replaced: fsurf then
    // holds the triangles made so far.
    return score >= 50 ? -1 : 0;
}

void update_fsurf_bbox(Ogl_fsurf *fsurf)
{
    if (fsurf->npoints < 1 || !fsurf->points) return;
    // The box holds the three minima, then the three maxima, both started from the first point. It
    // is not kept up to date when points move, so it must be computed again after they are
    // evaluated.
    for (int c = 0; c < 3; ++c) fsurf->bbox[c] = fsurf->bbox[3 + c] = fsurf->points[c];
    for (int k = 1; k < fsurf->npoints; ++k)
        for (int c = 0; c < 3; ++c) {
            fsurf->bbox[c] = std::min(fsurf->bbox[c], fsurf->points[3 * k + c]);
            fsurf->bbox[3 + c] = std::max(fsurf->bbox[3 + c], fsurf->points[3 * k + c]);
        }
}

// Expects groups of at most one loop, as triangulation leaves them, and overwrites the points as
// it goes. A failure part way leaves the earlier groups already changed.
int eval_fsurf_points_and_normals(Ogl_fsurf *fsurf, Gco_data *gco_data, int surface)
{
    if (surface < 0 || !gco_data[surface].header) return -1;
    double range[4] = {0, 0, 1, 1};
    get_surface_uv_range(gco_data, surface, range);
    const bool plane = gco_data[surface].header->entity_type == GCO_PLANE;
    // The insets are a millionth of the parameter range, so a u range of 0 to 50 gives 5e-5. Only
    // the crease branch uses them.
    const double bu = plane ? 0.0 : 1e-6 * (range[2] - range[0]), bv = plane ? 0.0 : 1e-6 * (range[3] - range[1]);
    int smooth = 1;
    // A surface whose smoothness cannot be determined is treated as smooth.
    if (surface_is_smooth(gco_data, surface, &smooth) != 0) smooth = 1;

    // Per point: evaluation count (smooth: 0 or 1), normal and whether it is good.
    const size_t np = static_cast<size_t>(std::max(fsurf->npoints, 1));
    std::vector<int> evaluated(np, 0), normal_ok(np, 0);
    std::vector<double> normals(3 * np, 0.0);
    for (int g = 0; g < fsurf->ngroups; ++g) {
        Ogl_facet_group &grp = fsurf->groups[g];
        if (grp.nloops > 1) return -1;
        if (!grp.loops || grp.nloops < 1) continue;
        grp.surface = surface;
        const int N = grp.loops[0];
        const int *ids = grp.loops + 1;
        for (int k = 0; k < N; ++k)
            if (ids[k] < 0 || ids[k] >= fsurf->npoints) return -1;
        double n[3];
        // A triangle too thin for a normal keeps the one its group already had. This must be
        // settled first, as the vertex normals below fall back on it.
        if (N > 2 && triangle_normal(fsurf->points + 3 * ids[0], fsurf->points + 3 * ids[1],
                                     fsurf->points + 3 * ids[2], 1e-6, n) == 0)
            std::memcpy(grp.normal, n, sizeof(n));
        std::free(grp.point_normals);
        grp.point_normals = static_cast<double *>(std::malloc(sizeof(double) * 3 * static_cast<size_t>(std::max(N, 1))));
        if (!grp.point_normals) return -1;

        if (smooth) {
            for (int k = 0; k < N; ++k) {
                const int p = ids[k];
                if (!evaluated[p]) {
                    double d[9];
                    // d holds the position, then the u derivative, then the v derivative, three
                    // numbers each. A point shared by several triangles is evaluated only once.
                    if (eval_surface_derivs(gco_data, surface, 1, fsurf->uv + 2 * p, d) != 0) return -1;
                    std::memcpy(fsurf->points + 3 * p, d, 3 * sizeof(double));
                    normal_ok[p] = vec3_unit_cross(d + 3, d + 6, &normals[3 * p], 1e-6) == 0;
                    evaluated[p] = 1;
                }
                // Where the two derivatives are parallel or vanish, there is no surface normal and
                // each triangle uses its own.
                std::memcpy(grp.point_normals + 3 * k, normal_ok[p] ? &normals[3 * p] : grp.normal, 3 * sizeof(double));
            }
            continue;
        }
        // A crease may run along the triangle's side: evaluate just inside it
        // and extrapolate to the vertex.
        double lo[2] = {fsurf->uv[2 * ids[0]], fsurf->uv[2 * ids[0] + 1]}, hi[2] = {lo[0], lo[1]};
        for (int k = 1; k < N; ++k)
            for (int c = 0; c < 2; ++c) {
                lo[c] = std::min(lo[c], fsurf->uv[2 * ids[k] + c]);
                hi[c] = std::max(hi[c], fsurf->uv[2 * ids[k] + c]);
            }
        // lo and hi bound the triangle in (u,v). Knot creases run along constant u or v, so
        // shrinking this box moves the evaluation off a crease lying on its side.
        lo[0] += bu;
        hi[0] -= bu;
        lo[1] += bv;
        hi[1] -= bv;
        for (int k = 0; k < N; ++k) {
            const int p = ids[k];
            const double u = fsurf->uv[2 * p], v = fsurf->uv[2 * p + 1];
            // A triangle narrower than two insets leaves lo above hi, which std::clamp does not
            // allow, so the middle is taken. Otherwise, with inset 1e-6, a vertex at the lower
            // side u = 0.2 is evaluated at 0.200001.
            const double c[2] = {lo[0] <= hi[0] ? std::clamp(u, lo[0], hi[0]) : 0.5 * (lo[0] + hi[0]),
                                 lo[1] <= hi[1] ? std::clamp(v, lo[1], hi[1]) : 0.5 * (lo[1] + hi[1])};
            double d[9];
            if (eval_surface_derivs(gco_data, surface, 1, c, d) != 0) return -1;
            double *x = fsurf->points + 3 * p;
            const int m = evaluated[p];
            for (int j = 0; j < 3; ++j) {
                // First-order step from the evaluated place back to the vertex, using both
                // derivatives.
                const double P = d[j] + (u - c[0]) * d[3 + j] + (v - c[1]) * d[6 + j];
                // Running mean over the triangles sharing the point, so that they still meet
                // without a gap. The first visit has m = 0 and discards the old position; a second
                // turns 4.0 and 4.2 into 4.1.
                x[j] = (m * x[j] + P) / (m + 1);
            }
            evaluated[p] = m + 1;
            double pn[3];
            // Normals are not averaged as positions are: each corner keeps its own triangle's,
            // which preserves the crease.
            if (vec3_unit_cross(d + 3, d + 6, pn, 1e-6) == 0) std::memcpy(grp.point_normals + 3 * k, pn, sizeof(pn));
            else std::memcpy(grp.point_normals + 3 * k, grp.normal, sizeof(pn));
        }
    }
    return 0;
}
