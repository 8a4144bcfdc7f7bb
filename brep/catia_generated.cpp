// Generator curves as polynomial pcurves, and the generated surfaces
// (surfaces of revolution, ruled surfaces, tabulated cylinders) as
// non-rational psurfaces for the CATIA V4 write leg. The exact, possibly
// rational, conversions are in geometry/convert.h; here every generator is
// first made polynomial, so the surfaces come out with weights 1. A rational
// generator that is a circular arc is recognised first (it needs the arc
// recognition of the B-rep simplification) and approximated by the arc table.
#include "brep/catia_conversions.h"

#include "brep/analysis.h"
#include "gco/gco.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Tolerance of the arc recognition and approximation of the default path.
constexpr double ARC_TOL = 1e-6;

// A copy of a polynomial pcurve; 's' and 'z' copies hold their uniform
// knots (made here when the copy has none) and keep their kind. Null when
// storage runs out.
Gco_pcurve *copy_with_knots(Gco_pcurve *pc)
{
    // The copy is what callers free or reverse, so the generator's own pcurve stays untouched.
    Gco_pcurve *copy = copy_pcurve(&pc);
    if (!copy || copy->knots) return copy;
    // This knot convention has no extra knot at either end: degree 3 with 4 points gives 3 + 4 - 1
    // = 6 knots.
    const int m = copy->degree + copy->npoints - 1;
    std::vector<double> knots(static_cast<size_t>(std::max(m, 1)));
    // A failure of either step drops the whole copy. The return below then hands back the pointer
    // that free_pcurve was given by address, so the null result depends on that call resetting it.
    if (make_uniform_knots(copy->degree, m, knots.data()) != 0 ||
        !(copy->knots = copy_double_array(knots.data(), static_cast<size_t>(m))))
        free_pcurve(&copy);
    return copy;
}

// The generator's curve as a polynomial pcurve: conics and rational pcurves
// by the two given conversions, strings as polylines, other pcurves copied.
template <typename Conic_fn, typename Rational_fn>
int generator_to_poly(Gco_generator *generator, Gco_pcurve **pcurve, Conic_fn conic_fn, Rational_fn rational_fn)
{
    if (!pcurve) return -1;
    *pcurve = nullptr;
    // The output is already null here, so a caller passing a valid pcurve pointer can free it
    // after any failure.
    if (!generator || !generator->curve) return -1;
    switch (generator->gen_type) {
    case GCO_CONIC:
        conic_fn(static_cast<Gco_conic *>(generator->curve), pcurve);
        break;
    case GCO_STRING:
        string_to_pcurve(static_cast<Gco_string *>(generator->curve), pcurve);
        break;
    case GCO_PCURVE: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(generator->curve);
        // Only the value 1 selects the rational conversion; a pcurve with any other value is
        // copied as polynomial.
        if (pc->rational == 1)
            rational_fn(pc, pcurve);
        else
            *pcurve = copy_with_knots(pc);
        break;
    }
    default:
        return -1;
    }
    // The converters' return codes are dropped, so success is judged only by whether a curve was
    // produced. A nonzero result therefore means that there is nothing to free.
    return *pcurve ? 0 : -1;
}

// Generator and unit-arc polynomials of a surface of revolution.
int srev_to_psurface_poly(Gco_srevolution *srev, bool tol_variant, double tol, Gco_psurface **psurface)
{
    // The axis is taken from the first two points of the string's first section; further points
    // are ignored. On the early failures *psurface keeps the caller's value, since it is assigned
    // only at the end.
    if (!srev || !psurface || !srev->axis || srev->axis->nsections < 1 || !srev->axis->sections ||
        srev->axis->sections[0].npoints < 2 || !srev->axis->sections[0].points)
        return -1;
    Gco_pcurve *G = nullptr;
    const int rc = tol_variant ? generator_to_poly_pcurve_tol(srev->generator, tol, &G)
                               : generator_to_poly_pcurve_degree(srev->generator, 11, &G);
    if (rc != 0 || !G) return -1;
    const double *A = srev->axis->sections[0].points, *B = A + 3;
    double E[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double len = std::sqrt(E[0] * E[0] + E[1] * E[1] + E[2] * E[2]);
    // Written as a negated comparison so that a NaN length is rejected together with a zero one,
    // before the division.
    if (!(len > 0.0)) {
        free_pcurve(&G);
        return -1;
    }
    for (double &e : E) e /= len;

    const int nc = G->npoints;
    std::vector<double> F(3L * nc), radius(static_cast<size_t>(nc));
    double R = 0.0;
    // Each control point P is projected on the axis: F is the foot of the perpendicular and radius
    // the distance to it. With the axis along z through the origin, P = (3, 4, 5) gives d = 5, F =
    // (0, 0, 5) and radius 5. Points have a stride of 4 and are relative to the curve's origin,
    // which is added here.
    for (int j = 0; j < nc; ++j) {
        double P[3], d = 0.0;
        for (int c = 0; c < 3; ++c) P[c] = G->points[4 * j + c] + G->origin[c];
        for (int c = 0; c < 3; ++c) d += (P[c] - A[c]) * E[c];
        double r2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            F[3 * j + c] = A[c] + d * E[c];
            r2 += (P[c] - F[3 * j + c]) * (P[c] - F[3 * j + c]);
        }
        radius[j] = std::sqrt(r2);
        R = std::max(R, radius[j]);
    }

    const double vertex[3] = {0.0, 0.0, 0.0};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // One arc of radius 1 about the local z axis serves all control points; each scales it by its
    // own radius below.
    Gco_conic *arc = create_conic(200, vertex, 1.0, srev->start_angle, srev->end_angle, identity);
    Gco_pcurve *C = nullptr;
    double collapse = 1e-4;
    if (arc) {
        if (tol_variant) {
            // The arc's error grows with the radius it is scaled by, so the tolerance is divided
            // by the largest one: tol 0.01 with R = 50 asks for 0.0002 on the unit arc. A
            // generator lying on the axis has R = 0 and keeps tol as it is.
            const double t = R > 0.0 ? tol / R : tol;
            if (arc_to_poly_pcurve(arc, t, &C) != 0 || !C) conic_to_poly_pcurve_tol(arc, t, &C);
        } else {
            // The tolerance is only ever tightened: R = 100 gives 1e-8, while R = 0.5 stays at
            // 1e-6.
            if (arc_to_poly_pcurve(arc, R > 1.0 ? ARC_TOL / R : ARC_TOL, &C) != 0 || !C)
                conic_to_poly_pcurve_order(arc, R < 1.0 ? 9 : 11, &C);
            // With the usual limit, a surface of R = 5e-5 would have every control point collapsed
            // onto the axis.
            if (R < 2e-4) collapse = 1e-6;
        }
        free_conic(&arc);
    }
    if (!C || (!tol_variant && R < 2e-6)) {
        free_pcurve(&C);
        free_pcurve(&G);
        return -1;
    }

    const int nr = C->npoints;
    std::vector<double> net(4L * nc * nr);
    // F and r * U depend linearly on the control point, so sweeping the control points sweeps the
    // curve itself, and the generator adds no error beyond that of its own conversion, apart from
    // points collapsed onto the axis.
    for (int j = 0; j < nc; ++j) {
        double U[3], V[3];
        const double r = radius[j];
        // U is the unit radial direction. Near the axis it is left zero to avoid dividing by a
        // tiny r, and the whole row of points falls on F, forming a pole.
        if (r > collapse)
            for (int c = 0; c < 3; ++c) U[c] = (G->points[4 * j + c] + G->origin[c] - F[3 * j + c]) / r;
        else
            U[0] = U[1] = U[2] = 0.0;
        // V = E x U completes a right-handed frame: E = (0, 0, 1) and U = (1, 0, 0) give V = (0,
        // 1, 0), so angles grow counterclockwise about the axis.
        V[0] = E[1] * U[2] - E[2] * U[1];
        V[1] = E[2] * U[0] - E[0] * U[2];
        V[2] = E[0] * U[1] - E[1] * U[0];
        for (int k = 0; k < nr; ++k) {
            const double x = C->points[4 * k] + C->origin[0], y = C->points[4 * k + 1] + C->origin[1],
                         z = C->points[4 * k + 2] + C->origin[2];
            // The generator index runs fastest: with nc = 4, generator point 1 at arc point 2
            // starts at 4 * (2 * 4 + 1) = 36. This matches the order of degrees and counts passed
            // to create_psurface.
            double *out = &net[4L * (static_cast<size_t>(k) * nc + j)];
            for (int c = 0; c < 3; ++c)
                out[c] = r > collapse ? F[3 * j + c] + r * (x * U[c] + y * V[c] + z * E[c]) : F[3 * j + c];
            out[3] = 1.0;
        }
    }
    // The origins of both curves are already added into the net, so the surface gets a zero
    // origin.
    const double origin[3] = {0.0, 0.0, 0.0};
    *psurface = create_psurface(GCO_CREATE_PSURFACE_N, G->degree, C->degree, nc, nr, net.data(), 0.0, G->knots,
                                C->knots, origin, 0, 0, 0, 0, 0, 0, 0);
    free_pcurve(&C);
    free_pcurve(&G);
    return *psurface ? 0 : -1;
}

int rsurface_to_psurface_poly(Gco_rsurface *rsurface, bool tol_variant, double tol, Gco_psurface **psurface)
{
    if (!rsurface || !psurface || !rsurface->generators) return -1;
    Gco_generator *g1 = rsurface->generators[0], *g2 = rsurface->generators[1];
    Gco_pcurve *c1 = nullptr, *c2 = nullptr;
    // Both curves start null, so this can be called at any stage, whichever of them exists.
    auto fail = [&] {
        free_pcurve(&c1);
        free_pcurve(&c2);
        return -1;
    };
    if (!tol_variant) {
        if (generator_to_poly_pcurve_degree(g2, 11, &c2) != 0 || generator_to_poly_pcurve_degree(g1, 11, &c1) != 0)
            return fail();
    } else {
        if (generator_to_poly_pcurve_tol(g1, tol, &c1) != 0 || generator_to_poly_pcurve_tol(g2, tol, &c2) != 0)
            return fail();
        // The lower degree is made again at the higher one, where that
        // generator has a degree to choose.
        if (c1->degree < c2->degree) {
            free_pcurve(&c1);
            if (generator_to_poly_pcurve_degree(g1, c2->degree, &c1) != 0) return fail();
        } else if (c2->degree < c1->degree) {
            free_pcurve(&c2);
            if (generator_to_poly_pcurve_degree(g2, c1->degree, &c2) != 0) return fail();
        }
    }
    // Done after any remaking of c1, which would lose the reversal. It changes which ends of the
    // two curves the rulings join, and acts on the converted curve, not on the generator.
    if (rsurface->jdir == 1) reverse_pcurve(&c1);
    const int code = ruled_psurface_from_pcurves(c1, c2, psurface);
    if (code != 0) {
        print_progress_error("Error in conversion of ruled surface to psurface %d\n", code);
        return fail();
    }
    free_pcurve(&c1);
    free_pcurve(&c2);
    return *psurface ? 0 : -1;
}

int tcyl_to_psurface_poly(Gco_tcylinder *tcylinder, bool tol_variant, double tol, Gco_psurface **psurface)
{
    if (!tcylinder || !psurface) return -1;
    Gco_pcurve *G = nullptr;
    const int rc = tol_variant ? generator_to_poly_pcurve_tol(tcylinder->generator, tol, &G)
                               : generator_to_poly_pcurve_degree(tcylinder->generator, 11, &G);
    // generator_to_poly fails only with G still null, so there is nothing to release.
    if (rc != 0 || !G) return -1;
    const int result = tcyl_psurface_from_pcurve(tcylinder, G, 1, psurface);
    free_pcurve(&G);
    return result;
}

}  // namespace

// ---- generators ----------------------------------------------------------------------------------------

int generator_to_poly_pcurve_tol(Gco_generator *generator, double tol, Gco_pcurve **pcurve)
{
    return generator_to_poly(
        generator, pcurve, [tol](Gco_conic *conic, Gco_pcurve **out) { conic_to_poly_pcurve_tol(conic, tol, out); },
        [tol](Gco_pcurve *pc, Gco_pcurve **out) { rational_pcurve_to_poly_tol(pc, tol, out); });
}

// The degree is a request, not a guarantee: strings and polynomial pcurves keep their own, and
// arcs accepted by the arc table take the degree it yields.
int generator_to_poly_pcurve_degree(Gco_generator *generator, int degree, Gco_pcurve **pcurve)
{
    auto conic_fn = [degree](Gco_conic *conic, Gco_pcurve **out) {
        if (conic->type == 'a' && arc_to_poly_pcurve(conic, ARC_TOL, out) == 0 && *out) return;
        conic_to_poly_pcurve_order(conic, degree, out);
    };
    auto rational_fn = [degree](Gco_pcurve *pc, Gco_pcurve **out) {
        Gco_conic *arc = nullptr;
        // A degree 1 curve cannot be a circular arc, so the recognition is skipped for it.
        if (pc->degree > 1 && simplify_pcurve_to_arc(pc, ARC_TOL, &arc) == 0 && arc) {
            const int rc = arc_to_poly_pcurve(arc, ARC_TOL, out);
            free_conic(&arc);
            if (rc == 0 && *out) return;
            // Clears any leftover of the failed arc attempt before the general conversion writes
            // to the same output.
            free_pcurve(out);
        }
        pcurve_to_poly_degree(pc, degree, out);
    };
    return generator_to_poly(generator, pcurve, conic_fn, rational_fn);
}

// ---- generated surfaces --------------------------------------------------------------------------------

int srev_to_psurface_catia_opt(Gco_srevolution *srevolution, double tol, Gco_psurface **psurface)
{
    return srev_to_psurface_poly(srevolution, true, tol, psurface);
}

int srev_to_psurface_catia(Gco_srevolution *srevolution, Gco_psurface **psurface)
{
    // The tolerance of 0.0 is a placeholder that the default path does not read.
    return srev_to_psurface_poly(srevolution, false, 0.0, psurface);
}

int rsurface_to_psurface_catia_opt(Gco_rsurface *rsurface, double tol, Gco_psurface **psurface)
{
    return rsurface_to_psurface_poly(rsurface, true, tol, psurface);
}

int rsurface_to_psurface_catia(Gco_rsurface *rsurface, Gco_psurface **psurface)
{
    return rsurface_to_psurface_poly(rsurface, false, 0.0, psurface);
}

int tcyl_to_psurface_catia_opt(Gco_tcylinder *tcylinder, double tol, Gco_psurface **psurface)
{
    return tcyl_to_psurface_poly(tcylinder, true, tol, psurface);
}

int tcyl_to_psurface_catia(Gco_tcylinder *tcylinder, Gco_psurface **psurface)
{
    return tcyl_to_psurface_poly(tcylinder, false, 0.0, psurface);
}

// Always returns -1, so a caller can report and fail in one return statement. The format must take
// exactly one int, the id; a null format skips the message.
int report_conversion_error(const char *format, int gco_id)
{
    if (format) print_progress_error(format, gco_id);
    return -1;
}
