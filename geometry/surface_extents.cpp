// Collapsed boundaries (poles) of every surface type with the uv domain they
// go with: the psurface test that caches its codes in the surface, the
// generated surfaces (a generator end on the axis, a generator or ruling of
// no length), the cone apex and the torus whose tube reaches its axis. The
// dispatchers come in two forms, with built-in tolerances and with a length
// tolerance of the caller's.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"

#include <cmath>

using namespace surface_query;

namespace {

bool points_agree(const double *a, const double *b, double tol)
{
    return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol && std::fabs(a[2] - b[2]) <= tol;
}

// Collapse of the two ends of one direction of a psurface net: nlines lines
// across the direction (the rows for u), n points along it; point(j, k) is
// point k of line j, k running along the direction. An end collapses when
// its points on all lines agree with that on line 0. A net whose every
// line collapses is a curve or a point, not a surface with a pole: both
// ends are cleared then.
template <typename Point_of>
int psurface_direction_code(int nlines, int n, double tol, Point_of point)
{
    bool low = true, high = n > 1;
    for (int j = 1; j < nlines && low; ++j) low = points_agree(point(j, 0), point(0, 0), tol);
    for (int j = 1; j < nlines && high; ++j) high = points_agree(point(j, n - 1), point(0, n - 1), tol);
    if (low || high) {
        bool all = true;
        const int first = low ? 1 : 0, last = high ? n - 2 : n - 1;
        for (int k = first; k <= last && all; ++k)
            for (int j = 1; j < nlines && all; ++j) all = points_agree(point(j, k), point(0, k), 5.0 * tol);
        if (all) low = high = false;
    }
    return (low ? 1 : 0) + (high ? 2 : 0);
}

// Length of a generator's curve; a pcurve whose length fails and a curve of
// another type count as 1.
double generator_length(const Gco_generator *g)
{
    double length = 1.0;
    if (!g || !g->curve) return length;
    switch (g->gen_type) {
    case GCO_CONIC: get_conic_length(static_cast<Gco_conic *>(g->curve), &length); break;
    case GCO_STRING: get_string_length(static_cast<Gco_string *>(g->curve), &length); break;
    case GCO_PCURVE:
        if (get_pcurve_length(static_cast<Gco_pcurve *>(g->curve), &length) != 0) length = 1.0;
        break;
    default: break;
    }
    return length;
}

}  // namespace

// ---- psurface ------------------------------------------------------------------------------------

void check_psurface_degenerate(Gco_psurface *ps, double tol, int *ucode, int *vcode, double *domain)
{
    get_psurface_extents(ps, domain);
    if (ps->degenerate_codes > 0) {
        *ucode = (ps->degenerate_codes - 1) % 4;
        *vcode = (ps->degenerate_codes - 1) / 4;
        return;
    }
    *ucode = 0;
    *vcode = 0;
    if (!ps->rows || ps->ncols < 1 || ps->nrows < 1) return;
    double **rows = ps->rows;
    *ucode = psurface_direction_code(ps->nrows, ps->ncols, tol, [rows](int j, int k) { return rows[j] + 4 * k; });
    *vcode = psurface_direction_code(ps->ncols, ps->nrows, tol, [rows](int j, int k) { return rows[k] + 4 * j; });
    ps->degenerate_codes = static_cast<short>(4 * *vcode + *ucode + 1);
}

void check_psurface_degenerate_fixed_tol(Gco_psurface *ps, int *ucode, int *vcode, double *domain)
{
    check_psurface_degenerate(ps, 1e-6, ucode, vcode, domain);
}

// ---- surface of revolution ---------------------------------------------------------------------------

namespace {

// The first two points of the first section of a string, which give the
// axis line of a surface of revolution; false when there are not two.
bool axis_line_points(const Gco_string *s, const double **p0, const double **p1)
{
    if (!s || s->nsections < 1 || !s->sections || s->sections[0].npoints < 2 || !s->sections[0].points) return false;
    *p0 = s->sections[0].points;
    *p1 = s->sections[0].points + 3;
    return true;
}

}  // namespace

void check_srevolution_degenerate(Gco_srevolution *sr, double tol, int *ucode, int *vcode, double *domain)
{
    *ucode = 0;
    *vcode = 0;
    get_srevolution_extents(sr, domain);
    const double *A0, *A1;
    if (!axis_line_points(sr->axis, &A0, &A1)) return;
    // The generator's ends in its own parameter; their distance from the
    // axis line is that of the whole boundary circle.
    const double ends[2] = {domain[0], domain[2]};
    double pts[6];
    if (eval_generator_points(sr->generator, 2, ends, 0, pts) != 0) return;
    for (int end = 0; end < 2; ++end) {
        double foot[3], t, dist;
        project_point_to_line(A0, A1, pts + 3 * end, 3, foot, &t, &dist);
        if (dist < tol) *ucode += end == 0 ? 1 : 2;
    }
}

// The built-in tolerance takes the same generator ends rather than the
// surface's corners: their distances from the axis are the same, and an
// axis the surface evaluator would refuse adds no report to a query of
// poles (the ruled surface's generators are evaluated on their own too).
void get_srevolution_extents_fixed_tol(Gco_srevolution *sr, int *ucode, int *vcode, double *domain)
{
    check_srevolution_degenerate(sr, 1e-5, ucode, vcode, domain);
}

// ---- ruled surface ------------------------------------------------------------------------------------

void check_rsurface_degenerate(Gco_rsurface *rs, double tol, int *first, int *second, double *domain)
{
    *first = 0;
    *second = 0;
    set_box(domain, 0.0, 0.0, 1.0, 1.0);
    const Gco_generator *g1 = rs->generators ? rs->generators[0] : nullptr;
    const Gco_generator *g2 = rs->generators ? rs->generators[1] : nullptr;
    if (generator_length(g1) < tol) *first += 1;
    if (generator_length(g2) < tol) *first += 2;
    const double uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    double P[12];
    if (eval_rsurface_points(rs, 4, uv, P) != 0) return;
    if (std::sqrt(dist2(P, P + 6)) < tol) *second += 1;
    if (std::sqrt(dist2(P + 3, P + 9)) < tol) *second += 2;
}

void get_rsurface_extents_fixed_tol(Gco_rsurface *rs, int *ucode, int *vcode, double *domain)
{
    const double tol = 0.001;
    *ucode = 0;
    *vcode = 0;
    set_box(domain, 0.0, 0.0, 1.0, 1.0);
    // The two generators at their normalised parameters 0, 0.5 and 1, each
    // evaluated on its own so that one of no curve type leaves the codes 0
    // without a report. The first runs backwards when jdir is 1, as the
    // surface's u does, so that u = 0 is always the ruling that joins the two
    // curves there.
    Gco_generator *g1 = rs->generators ? rs->generators[0] : nullptr;
    Gco_generator *g2 = rs->generators ? rs->generators[1] : nullptr;
    const double forward[3] = {0.0, 0.5, 1.0}, backward[3] = {1.0, 0.5, 0.0};
    double P[18];
    if (eval_generator_points(g1, 3, rs->jdir == 1 ? backward : forward, 1, P) != 0 ||
        eval_generator_points(g2, 3, forward, 1, P + 9) != 0)
        return;
    for (int g = 0; g < 2; ++g) {
        const double *s = P + 9 * g;
        const double chords = std::sqrt(dist2(s, s + 3)) + std::sqrt(dist2(s + 3, s + 6));
        if (chords < tol && generator_length(rs->generators[g]) < tol) *vcode += g == 0 ? 1 : 2;
    }
    if (std::sqrt(dist2(P, P + 9)) < tol) *ucode += 1;
    if (std::sqrt(dist2(P + 6, P + 15)) < tol) *ucode += 2;
}

// ---- torus and cone -------------------------------------------------------------------------------------

void check_torus_degenerate(const Gco_torus *torus, double tol, int *ucode, int *vcode, double *domain)
{
    const double M = torus->major_radius, m = torus->minor_radius;
    *vcode = 0;
    domain[1] = 0.0;
    domain[3] = TWO_PI;
    if (M > m) {
        *ucode = 0;
        domain[0] = 0.0;
        domain[2] = TWO_PI;
        return;
    }
    // The tube reaches the axis at both of its ends.
    *ucode = 3;
    double b;
    if (std::fabs(M - m) < tol * M) b = PI;
    else if (M > 0.0) b = PI - std::acos(M / m);
    else b = std::acos(-M / m);
    domain[0] = -b;
    domain[2] = b;
}

void get_torus_extents_fixed_tol(const Gco_torus *torus, int *ucode, int *vcode, double *domain)
{
    check_torus_degenerate(torus, 1e-6, ucode, vcode, domain);
}

void check_cone_degenerate(const Gco_cone *cone, int *ucode, int *vcode, double *domain)
{
    const double a = cone->cone_angle;
    *vcode = 0;
    domain[1] = 0.0;
    domain[3] = TWO_PI;
    if (std::fabs(a) < 1e-7) {
        *ucode = 0;
        domain[0] = -10000.0;
        domain[2] = 10000.0;
        return;
    }
    const double s = -cone->radius / std::sin(a);
    if (std::fabs(s) < 1e-11) {
        // The apex at u = 0: the surface lies on the side the angle opens to.
        *ucode = a < 0.0 ? 2 : 1;
        domain[0] = a < 0.0 ? -10000.0 : 0.0;
        domain[2] = a < 0.0 ? 0.0 : 10000.0;
    } else if (s < 0.0) {
        *ucode = 1;
        domain[0] = s;
        domain[2] = 10000.0;
    } else {
        *ucode = 2;
        domain[0] = -10000.0;
        domain[2] = s;
    }
}

void get_cone_extents_fixed_tol(const Gco_cone *cone, int *ucode, int *vcode, double *domain)
{
    check_cone_degenerate(cone, ucode, vcode, domain);
}

// ---- dispatchers ---------------------------------------------------------------------------------------

namespace {

// tol < 0 asks for the built-in tolerances.
void surface_extents(Gco_data *gco_data, int id, double tol, int *ucode, int *vcode, double *domain)
{
    *ucode = 0;
    *vcode = 0;
    const int type = record_type(gco_data, id);
    void *e = type ? gco_data[id].entity : nullptr;
    const bool fixed = tol < 0.0;
    switch (type) {
    case GCO_PSURFACE:
        check_psurface_degenerate(static_cast<Gco_psurface *>(e), fixed ? 1e-6 : tol, ucode, vcode, domain);
        break;
    case GCO_TCYLINDER: get_tcylinder_extents(static_cast<Gco_tcylinder *>(e), domain); break;
    case GCO_SREVOLUTION:
        check_srevolution_degenerate(static_cast<Gco_srevolution *>(e), fixed ? 1e-5 : tol, ucode, vcode, domain);
        break;
    case GCO_RSURFACE:
        if (fixed) {
            get_rsurface_extents_fixed_tol(static_cast<Gco_rsurface *>(e), ucode, vcode, domain);
        } else {
            // The generator lengths speak of the boundaries v = 0 and v = 1,
            // the rulings of u = 0 and u = 1: each goes to the code of the
            // direction whose boundary it names, as every caller reads the
            // codes (a u code for the generators would name the wrong sides).
            check_rsurface_degenerate(static_cast<Gco_rsurface *>(e), tol, vcode, ucode, domain);
        }
        break;
    case GCO_PLANE: set_box(domain, -10000.0, -10000.0, 10000.0, 10000.0); break;
    case GCO_CYLINDER: set_box(domain, -10000.0, 0.0, 10000.0, TWO_PI); break;
    case GCO_CONE: check_cone_degenerate(static_cast<Gco_cone *>(e), ucode, vcode, domain); break;
    case GCO_SPHERE:
        *ucode = 3;
        set_box(domain, -HALF_PI, 0.0, HALF_PI, TWO_PI);
        break;
    case GCO_TORUS:
        check_torus_degenerate(static_cast<Gco_torus *>(e), fixed ? 1e-6 : tol, ucode, vcode, domain);
        break;
    default: break;
    }
}

}  // namespace

void get_surface_extents_fixed_tol(Gco_data *gco_data, int id, int *ucode, int *vcode, double *domain)
{
    surface_extents(gco_data, id, -1.0, ucode, vcode, domain);
}

void get_surface_extents(Gco_data *gco_data, int id, double tol, int *ucode, int *vcode, double *domain)
{
    surface_extents(gco_data, id, tol < 0.0 ? 0.0 : tol, ucode, vcode, domain);
}
