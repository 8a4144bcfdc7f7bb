// The surface side of the facet grids: a closed psurface extended by one
// period where a face runs across its seam, a surface's range widened to
// its face's (u,v) extents, the (u,v) grid of a face on a surface of
// revolution, and the parameter ranges and segment distributions of rail
// and edge curves that the other grids of the facetting are made from.
#include "brep/face_geometry.h"

#include "brep/conversion_services.h"
#include "brep/facet.h"
#include "gco/gco.h"
#include "brep/patches_internal.h"
#include "geometry/patches.h"
#include "geometry/surface_query.h"
#include "gco/vector.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The 30 degree step of the grids, computed with pi as 3.14159.
constexpr double MAX_GRID_ANGLE = 0.5235983333333333;

// The face of record face and its base surface record, or false.
bool face_and_surface(Gco_data *gco_data, int face, Gco_face **f, int *surface)
{
    // The index is checked before the table is read with it, and the type before the cast, so
    // another kind of entity is never read as a face.
    if (!gco_data || face < 0 || !gco_data[face].header || gco_data[face].header->entity_type != GCO_FACE ||
        !gco_data[face].entity)
        return false;
    *f = static_cast<Gco_face *>(gco_data[face].entity);
    *surface = (*f)->surfid;
    // Both outputs are already written when this last test fails, so callers must go by the return
    // value and not by what f and surface hold.
    return *surface >= 0 && gco_data[*surface].header && gco_data[*surface].entity;
}

}  // namespace

// ---- closed psurfaces --------------------------------------------------------------------------------

int extend_psurface_by_period(Gco_psurface *ps, int direction, int sense)
{
    // Direction 1 is u and 2 is v; sense 1 adds the period after the present range and any other
    // value adds it before. A direction that is neither 1 nor 2 counts as nothing to do, not as a
    // failure.
    if (direction != 1 && direction != 2) return 0;
    if (!ps || !ps->rows || (direction == 1 ? ps->uclosed : ps->vclosed) != 1) return -1;
    // The period is read from the knots; the uniform kinds get theirs stored.
    if (make_psurface_nurbs(ps) != 0) return -1;
    int uclosed = 0, vclosed = 0;
    double domain[4];
    check_psurface_closed_fixed_tol(ps, &uclosed, &vclosed, domain);
    const bool along_u = direction == 1;
    // The domain is ordered u start, v start, u end, v end, so a period is the difference of
    // entries two apart.
    const double P = along_u ? domain[2] - domain[0] : domain[3] - domain[1];
    // A direction with n control points of degree p carries n + p - 1 knots, so 4 points of degree
    // 3 have 6. The sizes and loops below depend on that count.
    const int n = along_u ? ps->ncols : ps->nrows, p = along_u ? ps->degree_u : ps->degree_v;
    const int other = along_u ? ps->nrows : ps->ncols;
    const int n2 = 2 * n - 1;
    // The net's line counts are stored as short, which limits the extended net to 32767 lines.
    if (n < 2 || n2 > 32767) return -1;
    const double *K = along_u ? ps->uknots : ps->vknots;

    const int nr = along_u ? ps->nrows : n2, nc = along_u ? n2 : ps->ncols;
    double **rows = static_cast<double **>(gco_calloc(nr, sizeof(double *)));
    double *block = static_cast<double *>(gco_malloc(sizeof(double) * 4 * static_cast<size_t>(nr) * nc));
    double *knots = static_cast<double *>(gco_malloc(sizeof(double) * (n2 + p - 1)));
    if (!rows || !block || !knots) {
        std::free(rows);
        std::free(block);
        std::free(knots);
        return -1;
    }
    // All rows lie in one allocation that begins at rows[0]. The old net has to be laid out the
    // same way, since it is released below through rows[0] and then the row table.
    for (int r = 0; r < nr; ++r) rows[r] = block + 4 * static_cast<size_t>(r) * nc;
    // The seam's first and last lines coincide: the copy goes on from line 1.
    for (int l = 0; l < other; ++l)
        for (int i = 0; i < n2; ++i) {
            const int src = i < n ? i : i - n + 1;
            const double *from = along_u ? ps->rows[l] + 4 * src : ps->rows[src] + 4 * l;
            double *to = along_u ? rows[l] + 4 * i : rows[i] + 4 * l;
            std::memcpy(to, from, sizeof(double) * 4);
        }
    int k = 0;
    // For n = 4, p = 3 and knots 0 0 0 1 1 1 the period is 1, and the result is 0 0 0 1 1 1 2 2 2.
    // The shifted copy leaves out its first p knots because the seam already has them, which makes
    // n + p - 1 plus n - 1 knots, the number allocated.
    if (sense == 1) {
        for (int i = 0; i < n + p - 1; ++i) knots[k++] = K[i];
        for (int i = p; i <= n + p - 2; ++i) knots[k++] = K[i] + P;
    } else {
        // The same knots give -1 -1 -1 0 0 0 1 1 1 here: this time the shifted copy comes first
        // and leaves out its last p knots.
        for (int i = 0; i <= n - 2; ++i) knots[k++] = K[i] - P;
        for (int i = 0; i < n + p - 1; ++i) knots[k++] = K[i];
    }
    // The old net is released only once the three allocations have succeeded and its values are
    // copied, so running out of memory leaves the rows and knots in place.
    std::free(ps->rows[0]);
    std::free(ps->rows);
    ps->rows = rows;
    if (along_u) {
        std::free(ps->uknots);
        ps->uknots = knots;
        ps->ncols = static_cast<short>(n2);
    } else {
        std::free(ps->vknots);
        ps->vknots = knots;
        ps->nrows = static_cast<short>(n2);
    }
    // The cached tables describe the old net only.
    free_psurface_segment_data(&ps->segment_data);
    return 0;
}

// Gives a closed psurface another period when the face's (u,v) extents cross one end of its range.
// Surfaces of other types and open psurfaces return 0 untouched; -1 means that the extents or an
// extension failed.
int extend_closed_psurface_for_face(Gco_data *gco_data, int face)
{
    Gco_face *f = nullptr;
    int surface = -1;
    if (!face_and_surface(gco_data, face, &f, &surface) || gco_data[surface].header->entity_type != GCO_PSURFACE)
        return 0;
    Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[surface].entity);
    int uclosed = 0, vclosed = 0;
    double d[4];
    check_psurface_closed_fixed_tol(ps, &uclosed, &vclosed, d);
    if (!uclosed && !vclosed) return 0;
    double fb[4];
    if (face_uv_extents(f, fb) != 0) return -1;
    // A face that runs past one end of the period, and spans less than most
    // of it, needs the period that follows (or precedes) it.
    auto extend = [ps](int direction, double lo, double hi, double flo, double fhi) {
        // For a range of 0 to 1, a face from 0.7 to 1.3 takes the first branch and the range
        // becomes 0 to 2, while a face from -0.2 to 0.5 takes the second and it becomes -1 to 1. A
        // face past both ends spans more than the period and matches neither.
        const double period = hi - lo;
        if (fhi > hi && 0.9 * period > fhi - flo) return extend_psurface_by_period(ps, direction, 1);
        if (lo > flo && 0.9 * period > fhi - flo) return extend_psurface_by_period(ps, direction, 0);
        return 0;
    };
    if (uclosed && extend(1, d[0], d[2], fb[0], fb[2]) != 0) return -1;
    if (vclosed && extend(2, d[1], d[3], fb[1], fb[3]) != 0) return -1;
    return 0;
}

// Widens the open directions of the face's surface until they take in the face's (u,v) extents. A
// surface that is already wide enough returns 0 without being trimmed.
int fit_surface_range_to_face(Gco_data *gco_data, int face)
{
    Gco_face *f = nullptr;
    int surface = -1;
    if (!face_and_surface(gco_data, face, &f, &surface)) return -1;
    int ucode = 0, vcode = 0, uclosed = 0, vclosed = 0;
    double extents[4], d[4], fb[4];
    // Only the two side codes of this call are used below; the ranges compared with the face are
    // those that check_surface_closed puts in d.
    get_surface_extents_fixed_tol(gco_data, surface, &ucode, &vcode, extents);
    if (check_surface_closed(gco_data, surface, &uclosed, &vclosed, d) != 0) return -1;
    if (face_uv_extents(f, fb) != 0) return -1;
    // Closed directions and collapsed sides are never widened; a margin of
    // 5e-5 of the face's extent keeps its boundary off the surface's edge.
    auto widen = [&](bool closed, int code, double lo, double hi, double flo, double fhi, bool along_u) {
        if (closed) return 0;
        const double m = (fhi - flo) * 5e-6 * 10.0;
        // Codes 1 and 3 hold the low side in place, 2 and 3 the high side. For a surface from 0 to
        // 1 and a face from -0.2 to 0.8, m is 0.00005 and the new range is -0.20005 to 1.
        const double a = (code != 1 && code != 3 && lo > flo) ? flo - m : lo;
        const double b = (code != 2 && code != 3 && fhi > hi) ? fhi + m : hi;
        // Exact comparison works because a side that is not widened is a plain copy of lo or hi.
        if (a == lo && b == hi) return 0;
        return along_u ? trim_surface_u(gco_data, surface, a, b) : trim_surface_v(gco_data, surface, a, b);
    };
    if (widen(uclosed != 0, ucode, d[0], d[2], fb[0], fb[2], true) != 0) return -1;
    if (widen(vclosed != 0, vcode, d[1], d[3], fb[1], fb[3], false) != 0) return -1;
    return 0;
}

// ---- grid of a surface of revolution ---------------------------------------------------------------

void srev_facet_angle_count(double r2, double tol, double start_angle, double end_angle, double *theta, int *nv)
{
    // The shortened pi makes this step slightly less than a twelfth of a turn, so a full turn of 2
    // pi takes just over 12 steps, is rounded up to 13 and gets 14 angles.
    double t = MAX_GRID_ANGLE;
    // A chord over the angle t strays r (1 - cos(t / 2)) from a circle of radius r, and setting
    // that equal to tol gives this formula. For r = 10 and tol = 0.1, t is about 0.283, so a full
    // turn takes 22.2 steps, rounded up to 23, with nv = 24. The guard keeps the argument of acos
    // from going negative when the radius is smaller than tol.
    if (tol * tol <= r2) t = std::min(MAX_GRID_ANGLE, 2.0 * std::acos(1.0 - tol / std::sqrt(r2)));
    *theta = t;
    *nv = clamped_int(std::ceil(std::fabs((end_angle - start_angle) / t)), INT_MIN, INT_MAX - 1) + 1;
}

// Takes the block's u values from the segment points of the generator curve and its v values from
// the sweep angles. The block owns both arrays and the ones replaced are freed here. A failure
// between the two leaves new u values beside the old v values.
int get_srev_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol)
{
    Ogl_surface_block &block = blocks[index];
    const int id = block.surface;
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_SREVOLUTION || !gco_data[id].entity)
        return -1;
    Gco_srevolution *sr = static_cast<Gco_srevolution *>(gco_data[id].entity);
    const Gco_string *axis = sr->axis;
    if (!axis || axis->nsections < 1 || axis->sections[0].npoints < 2 || !sr->generator || !sr->generator->curve)
        return -1;
    const double *A0 = axis->sections[0].points, *A1 = A0 + 3;
    double d[3] = {A1[0] - A0[0], A1[1] - A0[1], A1[2] - A0[2]};
    if (vec3_make_unit(d) != 0) return -1;

    void *curve = sr->generator->curve;
    const int type = sr->generator->gen_type;
    const int n = eval_curve_nsegs(curve, type, tol);
    if (n <= 0) {
        print_progress_error("Failure to evaluate nsegs for generator curve of srev %s %d\n", source_id_label,
                             gco_data[id].he_id);
        return -1;
    }
    double *u = static_cast<double *>(gco_malloc(sizeof(double) * (n + 1)));
    std::vector<double> points(3 * static_cast<size_t>(n + 1));
    if (!u) return -1;
    std::free(block.u_values);
    block.u_values = u;
    // The count stays 0 until the new array holds usable values, so a failed evaluation cannot
    // leave the old count beside it.
    block.nu = 0;
    if (eval_curve_seg_points(curve, type, n, points.data(), u) != 0) {
        print_progress_error("Failure to evaluate points for generator curve of srev %s %d\n", source_id_label,
                             gco_data[id].he_id);
        return -1;
    }
    double lo = 0.0, hi = 1.0;
    get_curve_param_range(curve, type, &lo, &hi);
    // The values arrive as fractions of the curve's range and the block needs curve parameters: on
    // an arc from 0.5 to 1.5 the fraction 0.25 becomes 0.75.
    for (int i = 0; i <= n; ++i) u[i] = lo + (hi - lo) * u[i];
    block.nu = n + 1;

    // The widest circle that a generator point traces sets the angular step.
    double r2 = 0.0;
    // Taking away the part along the axis leaves the radius vector. For the z axis through the
    // origin, the point (3, 4, 7) leaves (3, 4, 0) and r2 is 25.
    for (int i = 0; i <= n; ++i) {
        const double *P = &points[3 * i];
        double w[3] = {P[0] - A0[0], P[1] - A0[1], P[2] - A0[2]};
        const double t = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
        for (int c = 0; c < 3; ++c) w[c] -= t * d[c];
        r2 = std::max(r2, w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    }
    double theta = 0.0;
    int nv = 0;
    srev_facet_angle_count(r2, tol, sr->start_angle, sr->end_angle, &theta, &nv);
    double *v = static_cast<double *>(gco_malloc(sizeof(double) * nv));
    if (!v) return -1;
    std::free(block.v_values);
    block.v_values = v;
    // The nv angles have nv - 1 equal steps between them and include both ends. A zero sweep gives
    // nv = 1, and then the start angle stands alone and nothing is divided by zero.
    for (int j = 0; j < nv; ++j)
        v[j] = nv > 1 ? sr->start_angle + (sr->end_angle - sr->start_angle) / (nv - 1) * j : sr->start_angle;
    block.nv = nv;
    return 0;
}

// ---- rail and edge curves ------------------------------------------------------------------------------

void get_curve_param_range(const void *curve, int type, double *lo, double *hi)
{
    *lo = 0.0;
    *hi = 1.0;
    if (!curve) return;
    if (type == GCO_CONIC) {
        const Gco_conic *c = static_cast<const Gco_conic *>(curve);
        *lo = c->start_angle;
        *hi = c->end_angle;
    } else if (type == GCO_PCURVE) {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(curve);
        // Without usable knots the spans have unit length, so 7 points of degree 3 run from 0 to
        // 4. With knots, a trimmed curve uses its extents and an untrimmed one the first and last
        // of its npoints + degree - 1 knots.
        if (pc->type != 'n' || !pc->knots) {
            *lo = 0.0;
            *hi = pc->npoints - pc->degree;
        } else if (pc->trim == 1) {
            *lo = pc->extents[0];
            *hi = pc->extents[1];
        } else {
            *lo = pc->knots[0];
            *hi = pc->knots[pc->npoints + pc->degree - 2];
        }
    }
}

// Describes how segments spread along a curve: counts[i] is the number of segments up to
// params[i], with n intervals and n + 1 entries. The caller frees both arrays, also when a pcurve
// returns a failing status. Types other than conic, string and pcurve return 0 with null arrays
// and n = 0.
int get_curve_segment_distribution(void *curve, int type, double **counts, double **params, int *n)
{
    *counts = nullptr;
    *params = nullptr;
    *n = 0;
    if (type == GCO_CONIC || type == GCO_STRING) {
        const int segments = eval_curve_nsegs(curve, type, current_facet_tolerance());
        if (segments == 0) return -1;
        double *c = static_cast<double *>(gco_malloc(2 * sizeof(double)));
        double *p = static_cast<double *>(gco_malloc(2 * sizeof(double)));
        if (!c || !p) {
            std::free(c);
            std::free(p);
            return -1;
        }
        // The curve is a single interval with its segments spread evenly: 8 segments give counts 0
        // and 8 at params 0 and 1. These are fractions even for a conic, which
        // interpolate_segment_distribution copes with by rescaling both ranges.
        c[0] = 0.0;
        c[1] = segments;
        p[0] = 0.0;
        p[1] = 1.0;
        *counts = c;
        *params = p;
        *n = 1;
        return 0;
    }
    if (type != GCO_PCURVE) return 0;
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(curve);
    const size_t size = 4 * static_cast<size_t>(std::max(pc->npoints + pc->degree, 1));
    double *c = static_cast<double *>(gco_malloc(sizeof(double) * size));
    double *p = static_cast<double *>(gco_malloc(sizeof(double) * size));
    std::vector<int> flags(size);
    if (!c || !p) {
        std::free(c);
        std::free(p);
        return -1;
    }
    const int status = pcurve_segment_distribution(pc, c, p, flags.data(), n);
    *counts = c;
    *params = p;
    return status;
}

// Raises the running counts of a to those of b where b asks for more; na and nb count intervals,
// so the arrays hold one entry more. With params_a 0, 0.5, 1 and counts_a 0, 2, 4, and b running
// from 0 to 10 over 0 to 1, counts_a becomes 0, 5, 10.
void interpolate_segment_distribution(const double *params_a, double *counts_a, int na, const double *params_b,
                                      const double *counts_b, int nb, int sense)
{
    if (na < 0 || nb < 1) return;
    const double a0 = params_a[0], a_range = params_a[na] - a0;
    const double b0 = params_b[0], b_range = params_b[nb] - b0;
    for (int i = 0; i < na; ++i) {
        const double s = a_range != 0.0 ? (params_a[i] - a0) / a_range : 0.0;
        const double x = sense == 1 ? b0 + s * b_range : params_b[nb] - s * b_range;
        for (int j = 1; j <= nb; ++j) {
            if (params_b[j] < x) continue;
            const double span = params_b[j] - params_b[j - 1];
            const double f = span != 0.0 ? (x - params_b[j - 1]) / span : 1.0;
            const double k = counts_b[j - 1] + f * (counts_b[j] - counts_b[j - 1]);
            // Against the sense, the count is taken from the far end of b. With params_b 0, 0.5, 1
            // and counts_b 0, 2, 10, a point a quarter along a has x = 0.75 and k = 6, which
            // leaves 4.
            const double count = sense == 1 ? k : counts_b[nb] - k;
            if (count > counts_a[i]) counts_a[i] = count;
            break;
        }
    }
    // The totals are compared directly, because the end needs no interpolation and is the same in
    // both senses; rounding in x therefore cannot lose it.
    counts_a[na] = std::max(counts_a[na], counts_b[nb]);
}

// Returns the number of segments for the edge's curve, refined on its first face where that
// applies. A result of 0 means failure, and eval_edge_curve_nsegs turns it into an error for the
// solid.
int eval_edge_pcurve_nsegs(Gco_data *gco_data, Ogl_edge_record *edge, double tol)
{
    const int cid = edge->curve;
    if (cid < 0 || !gco_data[cid].header || !gco_data[cid].entity) return 0;
    void *curve = gco_data[cid].entity;
    const int type = gco_data[cid].header->entity_type;
    if (type != GCO_PCURVE) return eval_curve_nsegs(curve, type, tol);

    // Only a pcurve that its first face's edge really uses is refined on that face.
    const int fid = edge->face[0];
    bool on_face = false;
    if (fid >= 0 && gco_data[fid].header && gco_data[fid].header->entity_type == GCO_FACE && gco_data[fid].entity) {
        const Gco_face *face = static_cast<const Gco_face *>(gco_data[fid].entity);
        int slots = 0;
        // The sum over all loops is the length of edgeptr and bounds face_pos before it is used as
        // an index.
        for (int l = 0; l < face->ndom; ++l) slots += face->nedges ? face->nedges[l] : 0;
        const int pos = edge->face_pos[0];
        const int eid = (face->edgeptr && pos >= 0 && pos < slots) ? face->edgeptr[pos] : 0;
        on_face = eid > 0 && gco_data[eid].header && gco_data[eid].header->entity_type == GCO_EDGE &&
                  gco_data[eid].entity && static_cast<const Gco_edge *>(gco_data[eid].entity)->curvid == cid;
    }
    if (!on_face) return eval_curve_nsegs(curve, GCO_PCURVE, tol);

    Pcurve_distribution d;
    if (make_pcurve_distribution(static_cast<Gco_pcurve *>(curve), &d) != 0) return 0;
    // Bounded as the plain count is: a curve that strays that far from its
    // face is broken, and its count would overrun the point arrays.
    int count = whole_segment_count(std::ceil(d.counts[d.n] - 0.01));
    // The refinement raises the counts in place, so the total is read again; if it fails, the
    // earlier count stands. Taking off 0.01 before rounding up keeps numerical noise from adding a
    // segment: 7.005 gives 7 and 7.02 gives 8.
    if (refine_edge_nsegs_on_surface(gco_data, edge, tol, d.n, d.params.data(), d.counts.data()) == 0)
        count = whole_segment_count(std::ceil(d.counts[d.n] - 0.01));
    return count;
}
