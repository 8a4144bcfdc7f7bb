// The curve of an edge made by merging two coincident edges: it should lie
// on both faces' surfaces. Two straight strings keep a line whose ends are
// moved onto both surfaces; two conics between a plane and a cylinder or
// cone of revolution become the exact plane section; anything else gets a
// cubic fitted to the kept curve and massaged onto the surface
// intersection. When a way fails the kept curve is copied, so the caller
// always gets a curve.
#include "brep/analysis.h"
#include "brep/sew/sew.h"
#include "brep/sew/sew_internal.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

using namespace sew;

namespace {

int surface_of_face(Gco_data *g, int f)
{
    // A negative number or a missing face gives -1, which the refit takes as having no surface.
    const Gco_face *fc = f >= 0 ? face(g, f) : nullptr;
    return fc ? fc->surfid : -1;
}

// A new end point of the line on both surfaces: the midpoint of the feet,
// or the point on their intersection when the feet lie apart and the
// intersection is nearer to that midpoint than their gap.
bool end_on_both_surfaces(Gco_data *g, int sa, int sb, double T, const double *p, double *out)
{
    double fa[9], fb[9], uva[2] = {0, 0}, uvb[2] = {0, 0};
    if (project_point_to_surface(p, g, sa, 0.01 * T, 0, 1, fa, uva) != 0 ||
        project_point_to_surface(p, g, sb, 0.01 * T, 0, 1, fb, uvb) != 0)
        return false;
    double mid[3];
    for (int k = 0; k < 3; ++k) mid[k] = 0.5 * (fa[k] + fb[k]);
    const double gap = distance3(fa, fb);
    for (int k = 0; k < 3; ++k) out[k] = mid[k];
    // The intersection is sought only for feet more than a tenth of T apart. Surfaces that are
    // nearly parallel can meet far from the edge, and the distance test then keeps the midpoint.
    // With feet 0.002 apart, the intersection point must lie within 0.002 of the midpoint.
    if (gap > 0.1 * T) {
        double q[3] = {fa[0], fa[1], fa[2]}, na[3], nb[3];
        if (move_point_to_surface_intersection(g, sa, sb, 0.01 * T, q, na, nb, uva, uvb, 1) == 0 &&
            distance3(q, mid) < gap)
            for (int k = 0; k < 3; ++k) out[k] = q[k];
    }
    return true;
}

void *straight_string_curve(Gco_data *g, int kept, int sa, int sb, double T)
{
    void *copy = nullptr;
    // The copy is made first, so that each failure below can return the unchanged line. It is null
    // only when the copying itself fails.
    copy_curve(&g[kept], 3, &copy);
    double ends[6], dir[3];
    Gco_string *s = static_cast<Gco_string *>(g[kept].entity);
    if (!copy || get_string_line(s, ends, dir) != 0) return copy;
    double a[3], b[3];
    // Both new ends are found before either is set, so a failure at the second end does not leave
    // a line with one end moved.
    if (!end_on_both_surfaces(g, sa, sb, T, ends, a) || !end_on_both_surfaces(g, sa, sb, T, ends + 3, b)) return copy;
    set_string_end_point(static_cast<Gco_string *>(copy), a, 0);
    set_string_end_point(static_cast<Gco_string *>(copy), b, 1);
    return copy;
}

// The angle step of the fit's parameter choice, from degree p and order c.
double angle_step(int p, int c)
{
    // The result is an angle in radians. The edge refit asks for degree 3 and order 1 and so gets
    // 0.2, about 11 degrees of turning per span. For c below p the step grows from 0.2 at degree 3
    // to 0.5 at degree 8, with 0.32 at degree 5.
    if (c < p) {
        if (p <= 3) return 0.2;
        if (p <= 8) return 0.2 + 0.3 * (p - 3) / 5.0;
        return 0.5;
    }
    if (p <= 3) return 0.5;
    if (p <= 8) return 0.5 + (p - 3) / 5;
    return 1.57079;
}

// Sample parameters of the curve to fit; false for a type that is not fitted.
bool fit_samples(Gco_data *g, int curve, int p, std::vector<double> &s)
{
    const int type = type_of(g, curve);
    if (type == 2) {
        const Gco_conic *c = static_cast<const Gco_conic *>(g[curve].entity);
        if (!c) return false;
        const double sweep = c->end_angle - c->start_angle;
        int n;
        if (c->type == 'a' || c->type == 'e' || c->type == 'h') {
            // For degrees up to 4 this is one interval per 2 radians: a full turn gives 3.14,
            // hence 3 + 1 = 4 intervals and 5 samples. The upper limit INT_MAX - 1 leaves room for
            // the added 1.
            const double f = p <= 4 ? 0.5 : p <= 8 ? 0.25 : 1.0 / PI;
            n = clamped_int(sweep * f, INT_MIN, INT_MAX - 1) + 1;
        } else {
            // One interval, plus one if the range crosses zero and one for each end beyond twice
            // hmajor. With hmajor 1 and a range from -3 to 3 this gives 4 intervals, at -3, -1.5,
            // 0, 1.5 and 3.
            n = 1;
            if (c->start_angle * c->end_angle < 0.0) ++n;
            if (c->start_angle < -2.0 * c->hmajor) ++n;
            if (c->end_angle > 2.0 * c->hmajor) ++n;
        }
        // Angles read from a file can be huge or not numbers: a bounded count
        // keeps a damaged conic from taking all memory.
        if (n < 1 || n > 100000) return false;
        for (int i = 0; i <= n; ++i) s.push_back(c->start_angle + i * sweep / n);
        return true;
    }
    if (type == 6) {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(g[curve].entity);
        if (!pc || !pc->knots) return false;
        int nb = 0;
        double *b = nullptr;
        if (get_knot_breakpoints(pc->knots, pc->npoints + pc->degree - 1, pc->degree, &nb, &b) != 0 || !b || nb < 2) {
            std::free(b);
            return false;
        }
        // Each span is cut into as many steps as the degree: a cubic with breaks 0, 1 and 2 gives
        // 0, 1/3, 2/3, 1, 4/3, 5/3 and 2. The breaks are pushed as they are, so rounding does not
        // build up across spans.
        const int q = pc->degree > 0 ? pc->degree : 1;
        s.push_back(b[0]);
        for (int i = 1; i < nb; ++i) {
            const double step = (b[i] - b[i - 1]) / q;
            for (int j = 1; j < q; ++j) s.push_back(s.back() + step);
            s.push_back(b[i]);
        }
        std::free(b);
        return true;
    }
    return false;
}

// The fit parameters chosen by the turning of the tangent.
std::vector<double> choose_breaks(const std::vector<double> &s, const double *d, double v)
{
    const int n = static_cast<int>(s.size()) - 1;
    // B collects the chosen parameters, starting with the first sample, while a holds the turning
    // in radians since the last break. The samples in d take six doubles each, with the tangent at
    // 3.
    std::vector<double> B{s[0]};
    double a = 0.0, prev_x[3] = {0, 0, 0};
    for (int i = 1; i <= n; ++i) {
        const double *t0 = d + 6 * (i - 1) + 3, *t1 = d + 6 * i + 3;
        const double dot = t0[0] * t1[0] + t0[1] * t1[1] + t0[2] * t1[2];
        const double h = std::sqrt((t0[0] * t0[0] + t0[1] * t0[1] + t0[2] * t0[2]) *
                                   (t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]));
        // Tangents that are almost zero have no direction and count as no turning. The second
        // condition keeps acos from getting an argument above 1 when rounding lifts the product
        // over h.
        const double theta = h > 1e-7 && dot <= h ? std::acos(dot / h) : 0.0;
        double x[3];
        vec3_cross(t0, t1, x);
        if (i == 1) {
            a = theta;
        } else if (prev_x[0] * x[0] + prev_x[1] * x[1] + prev_x[2] * x[2] < -1e-4) {
            // The turning sense flips: an inflection near s(i-1).
            if (B.size() >= 2 && 0.5 * (B.back() - B[B.size() - 2]) > s[i - 1] - B.back())
                B.back() -= 0.2 * (B.back() - B[B.size() - 2]);
            // By now the previous break may have been drawn back by a fifth of its interval, if
            // the new gap would be less than half as long. Breaks 0 and 1 with an inflection at
            // 1.2 become 0, 0.8 and 1.2, which avoids a very short span beside a long one.
            B.push_back(s[i - 1]);
            a = theta;
        } else {
            a += theta;
        }
        for (int k = 0; k < 3; ++k) prev_x[k] = x[k];
        if (i == n) {
            // With less than a tenth of a step left, the last break moves to the end of the curve
            // and no tiny span is added. A straight curve has just the first break at this point,
            // so it takes the other branch and gets a single span.
            if (a < 0.1 * v && B.size() >= 2) {
                B.back() = s[n];
            } else {
                const bool had_two = B.size() >= 2;
                B.push_back(s[n]);
                if (had_two) {
                    const size_t m = B.size();
                    // The break before the end may not lie past the middle of its neighbours:
                    // breaks 0 and 0.8 with the end at 1 become 0, 0.5 and 1.
                    const double mid = 0.5 * (s[n] + B[m - 3]);
                    if (B[m - 2] > mid) B[m - 2] = mid;
                }
            }
        } else if (a > v) {
            const int k = clamped_int(a / v, INT_MIN, INT_MAX);
            // The turning is taken as spread evenly since the last break. With v = 0.2, a = 0.45
            // and a stretch from 0 to 1, two breaks go to 0.444 and 0.889, and the remaining 0.05
            // counts towards the next one.
            const double from = B.back(), step = (s[i] - from) * v / a;
            for (int j = 1; j <= k; ++j) B.push_back(from + j * step);
            a -= k * v;
        }
    }
    return B;
}

// Interpolation parameters and knots of the fit from the chosen breaks.
void fit_parameters(std::vector<double> B, int p, std::vector<double> &u, std::vector<double> &knots)
{
    // In each branch the number of parameters is the number of breaks plus p - 1, and the knots
    // number p - 1 more than that. The curve needs this balance, so a change to one list must be
    // matched in the other. B is taken by value because the even case may shorten it.
    u.clear();
    if (p % 2 == 1) {
        const int h = (p - 1) / 2;
        const int C = static_cast<int>(B.size());
        if (C == 2) {
            const int steps = 2 * h + 1;
            for (int k = 0; k <= 2 * h; ++k) u.push_back(B[0] + k * (B[1] - B[0]) / steps);
            u.push_back(B[1]);
        } else {
            // For odd degrees the inner breaks themselves are interpolated, and the first and last
            // span get h extra points each. Degree 3 with breaks 0, 1, 2, 3 gives the parameters
            // 0, 0.5, 1, 2, 2.5, 3 and the knots 0, 0, 0, 1, 2, 3, 3, 3.
            u.push_back(B[0]);
            for (int k = 1; k <= h; ++k) u.push_back(B[0] + k * (B[1] - B[0]) / (h + 1));
            for (int k = 1; k <= C - 2; ++k) u.push_back(B[k]);
            for (int k = 1; k <= h; ++k) u.push_back(B[C - 2] + k * (B[C - 1] - B[C - 2]) / (h + 1));
            u.push_back(B[C - 1]);
        }
    } else {
        const int g = p / 2;
        if (B.size() <= 3) {
            // Up to three breaks shrink to the two ends, which drops a single inner break from the
            // knots as well.
            B = {B.front(), B.back()};
            for (int k = 0; k < p; ++k) u.push_back(B[0] + k * (B[1] - B[0]) / p);
            u.push_back(B[1]);
        } else {
            const int C = static_cast<int>(B.size());
            // For even degrees the middles of the inner spans are interpolated, with g extra
            // points towards each end. Degree 2 with breaks 0, 1, 2, 3 gives 0, 0.75, 1.5, 2.25,
            // 3.
            u.push_back(B[0]);
            for (int k = 1; k <= g; ++k) u.push_back(B[0] + k * ((B[1] + B[2]) / 2 - B[0]) / (g + 1));
            for (int k = 1; k <= C - 3; ++k) u.push_back((B[k] + B[k + 1]) / 2);
            const double last_mid = (B[C - 3] + B[C - 2]) / 2, step = (B[C - 1] - last_mid) / (g + 1);
            for (int k = 1; k <= g; ++k) u.push_back(last_mid + k * step);
            u.push_back(B[C - 1]);
        }
    }
    const int C = static_cast<int>(B.size());
    // The end knots are repeated p times, not p + 1, in line with the npoints + degree - 1 knots
    // counted elsewhere for a pcurve.
    knots.assign(static_cast<size_t>(p), B[0]);
    for (int k = 1; k <= C - 2; ++k) knots.push_back(B[k]);
    knots.insert(knots.end(), static_cast<size_t>(p), B[C - 1]);
}

} // namespace

// The caller owns the copy. Missing data and a type without a case here both report an error and
// leave the output null, so callers have to test it.
void copy_curve(Gco_data *record, int type, void **out)
{
    *out = nullptr;
    void *data = record ? record->entity : nullptr;
    if (data) {
        switch (type) {
        case 2: *out = copy_conic(reinterpret_cast<Gco_conic **>(&record->entity)); return;
        case 3: *out = copy_string(reinterpret_cast<Gco_string **>(&record->entity)); return;
        case 6: *out = copy_pcurve(reinterpret_cast<Gco_pcurve **>(&record->entity)); return;
        case 44: *out = copy_comp_crv(reinterpret_cast<Gco_comp_crv **>(&record->entity)); return;
        default: break;
        }
    }
    print_gco_error(GCO_ERR_BAD_OBJECT, "copy_curve");
}

// Returns 0 on success. The curve can already be set when the final massage reports a failure, so
// the caller must free it in that case too.
int fit_pcurve_to_edge_curve(Gco_data *gco_data, int curve, int degree, int order, int surface_a, int surface_b,
                             double tolerance, Gco_pcurve **out)
{
    *out = nullptr;
    // A negative id indexes no record, and a degree below 1 gives no knots.
    if (curve < 0 || !gco_data[curve].header || degree < 1) return -1;
    // A string is converted directly, without sampling. Degree, order and surfaces play no part in
    // that.
    if (type_of(gco_data, curve) == 3) {
        const Gco_string *s = static_cast<const Gco_string *>(gco_data[curve].entity);
        if (!s) return -1;
        string_to_pcurve(s, out);
        return *out ? 0 : -1;
    }
    try {
        const int p = degree;
        std::vector<double> s;
        if (!fit_samples(gco_data, curve, p, s) || s.size() < 2) return -1;
        const int ns = static_cast<int>(s.size());
        std::vector<double> d(static_cast<size_t>(6) * ns);
        if (eval_curve_derivs(gco_data, curve, ns, s.data(), 0, d.data()) != 0) return -1;
        const std::vector<double> B = choose_breaks(s, d.data(), angle_step(p, order));
        std::vector<double> u, knots;
        fit_parameters(B, p, u, knots);
        const int N = static_cast<int>(u.size());
        std::vector<double> Q(static_cast<size_t>(3) * N);
        if (eval_curve_points(gco_data, curve, N, u.data(), 0, Q.data()) != 0) return -1;

        // The mode is only passed on to the massage. It turns to 2, and stays there, once a point
        // cannot be placed on both surfaces or their normals come within about 31 degrees of
        // parallel or opposite, where the intersection is poorly defined.
        int mode = 1;
        if (surface_b > 0) {
            double uva[2] = {0, 0}, uvb[2] = {0, 0};
            for (int k = 0; k < N; ++k) {
                // The work is done on a copy, so a point that cannot be placed keeps its position
                // on the original curve. The surface parameters carry over from point to point,
                // and the flag tells from the second point on that they hold values.
                double q[3] = {Q[3 * k], Q[3 * k + 1], Q[3 * k + 2]}, na[3], nb[3];
                if (mean_point_on_surfaces(gco_data, surface_a, surface_b, 0.1 * tolerance, q, na, nb, uva, uvb,
                                           k > 0 ? 1 : 0) != 0) {
                    mode = 2;
                    continue;
                }
                for (int c = 0; c < 3; ++c) Q[3 * k + c] = q[c];
                const double cosine = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2];
                if (std::fabs(cosine) > 0.86) mode = 2;
            }
        }
        // From points on the curve to a control polygon through them.
        for (int k = 1; k + 1 < N; ++k) {
            double foot[3], t = 0.0, dist = 0.0;
            // Each inner point moves away from the chord of its neighbours to twice its distance:
            // (1,1) between (0,0) and (2,0) has its foot at (1,0) and becomes (1,2). A quadratic
            // with these control points passes through (1,1) again. The loop works in place, so
            // the left neighbour has already moved, while the two ends stay.
            project_point_to_line(&Q[3 * (k - 1)], &Q[3 * (k + 1)], &Q[3 * k], 3, foot, &t, &dist);
            for (int c = 0; c < 3; ++c) Q[3 * k + c] = 2.0 * Q[3 * k + c] - foot[c];
        }
        std::vector<double> rel(static_cast<size_t>(4) * N), weights(static_cast<size_t>(N), 1.0);
        for (int k = 0; k < N; ++k) {
            // The homogeneous points are relative to the first one and have weight 1, while Q
            // keeps the absolute positions. Both go into the new curve.
            for (int c = 0; c < 3; ++c) rel[4 * k + c] = Q[3 * k + c] - Q[c];
            rel[4 * k + 3] = 1.0;
        }
        const double extents[2] = {knots.front(), knots.back()};
        Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, p, N, rel.data(), knots.data(), Q.data(), 0, extents);
        if (!pc) return -1;
        *out = pc;
        return massage_edge_pcurve(gco_data, curve, surface_a, surface_b, pc, tolerance, N, p, knots.data(), Q.data(),
                                   weights.data(), 0, 0, mode);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

int refit_merged_edge_curve(Gco_data *gco_data, const int *pair, double tolerance, void **curve, int *type)
{
    *curve = nullptr;
    const Gco_edge *kept = edge(gco_data, pair[0]), *gone = edge(gco_data, pair[1]);
    if (!kept) {
        *type = 0;
        return 0;
    }
    const int kc = kept->curvid;
    // Without a second edge R is 0, so neither of the two special cases below can apply.
    const int K = type_of(gco_data, kc), R = gone ? type_of(gco_data, gone->curvid) : 0;
    *type = K;
    const int fa = kept->faceid[0];
    // During a merge the kept edge already carries the second face. Otherwise that face comes from
    // the edge about to go.
    const int fb = kept->nface == 2 ? kept->faceid[1] : gone ? gone->faceid[0] : -1;
    const int sa = surface_of_face(gco_data, fa), sb = surface_of_face(gco_data, fb);
    // Without both faces' surfaces the new curve has nothing to lie on: the
    // kept edge keeps a copy of its own curve.
    if (sa >= 0 && sb >= 0) {
        if (K == 3 && R == 3) {
            *curve = straight_string_curve(gco_data, kc, sa, sb, tolerance);
            return 0;
        }
        if (K == 2 && R == 2) {
            const int ta = type_of(gco_data, sa), tb = type_of(gco_data, sb);
            int srev = -1, plane = -1;
            // The exact section needs one plane, type 22, and one surface of revolution, type 9,
            // in either order. Other pairs, and sections that fail, go on to the fit.
            if (ta == 22 && tb == 9) plane = sa, srev = sb;
            else if (tb == 22 && ta == 9) plane = sb, srev = sa;
            Gco_conic *conic = nullptr;
            if (srev >= 0 && srev_plane_section_conic(static_cast<Gco_srevolution *>(gco_data[srev].entity),
                                                      static_cast<Gco_plane *>(gco_data[plane].entity), &conic) == 0) {
                *curve = conic;
                *type = 2;
                return 0;
            }
        }
        Gco_pcurve *fitted = nullptr;
        if (fit_pcurve_to_edge_curve(gco_data, kc, 3, 1, sa, sb, 0.1 * tolerance, &fitted) == 0) {
            *curve = fitted;
            *type = 6;
            return 0;
        }
        // A fit that failed late may have left a curve behind, which is released before the
        // fallback.
        free_pcurve(&fitted);
    }
    copy_curve(&gco_data[kc], K, curve);
    return 0;
}

int srev_plane_section_conic(Gco_srevolution *srevolution, Gco_plane *plane, Gco_conic **conic)
{
    *conic = nullptr;
    // Only a straight generator can give the cylinder or cone that the formulas below assume.
    if (!srevolution || !plane || !srevolution->generator || srevolution->generator->gen_type != 3) return -1;
    void *surface = nullptr;
    int type = 0, sense = 0;
    if (simplify_srev_to_analytic(srevolution, 5e-5, &surface, &type, &sense) != 0 || !surface) return -1;
    double r = 0.0, alpha = 0.0, c[3], a[3];
    if (type == 32) {
        Gco_cone *cone = static_cast<Gco_cone *>(surface);
        r = cone->radius;
        // For a cylinder alpha stays 0, which makes the tangent below 0 and lets one set of
        // formulas serve both surfaces.
        alpha = cone->cone_angle;
        for (int k = 0; k < 3; ++k) c[k] = cone->centre_point[k], a[k] = cone->centre_vector[k];
        free_cone(&cone);
    } else {
        Gco_cylinder *cyl = static_cast<Gco_cylinder *>(surface);
        r = cyl->radius;
        for (int k = 0; k < 3; ++k) c[k] = cyl->centre_point[k], a[k] = cyl->centre_vector[k];
        free_cylinder(&cyl);
    }
    double n[3];
    if (vec3_unit_cross(plane->uvec, plane->vvec, n, 1e-5) != 0 || vec3_make_unit(a) != 0) return -1;
    double an = 0.0;
    vec3_dot(a, n, &an);
    // The axis is turned to the plane normal's side, so the angle between them is at most 90
    // degrees. The radius is r plus height times tan(alpha), so reversing the axis must also
    // change the sign of alpha.
    if (an < 0.0) {
        for (int k = 0; k < 3; ++k) a[k] = -a[k];
        alpha = -alpha;
        an = -an;
    }
    double d[3], theta = 0.0;
    vec3_cross(a, n, d);
    const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The axis is practically square to the plane, so the cross product has no usable direction.
    // Any direction in the plane will do, since the section is a circle.
    if (dl < 5e-8) {
        if (vec3_unit_cross(a, plane->uvec, d, 1e-5) != 0)
            for (int k = 0; k < 3; ++k) d[k] = plane->vvec[k];
        theta = 0.0;
    } else {
        for (int k = 0; k < 3; ++k) d[k] /= dl;
        theta = std::acos(an < -1.0 ? -1.0 : an > 1.0 ? 1.0 : an);
    }
    double e[3], x[3], y[3];
    // Here e is square to the axis in the plane of axis and normal, while x and y span the cutting
    // plane, with x along the slope of the axis and y square to it.
    if (vec3_unit_cross(d, a, e, 1e-5) != 0 || vec3_unit_cross(d, n, x, 1e-5) != 0 ||
        vec3_unit_cross(n, x, y, 1e-5) != 0)
        return -1;
    double ne = 0.0;
    vec3_dot(n, e, &ne);
    if (ne < 0.0) theta = -theta;
    double no = 0.0, nc = 0.0;
    vec3_dot(n, plane->org, &no);
    vec3_dot(n, c, &nc);
    const double t = no - nc;
    const double T = std::tan(alpha), C = std::cos(theta), S = std::sin(theta);
    // This is the coefficient of the squared x coordinate in the section's equation, with that of
    // y being 1. It is positive for an ellipse and reaches 0 when the plane runs parallel to a
    // line of the cone, so open sections are refused here.
    const double w = C * C - (S * T) * (S * T);
    if (std::fabs(w) < 1e-6 || w <= 0.0) return -1;
    // A0 is the radius at the height where the normal through the centre point meets the plane.
    // Completing the square in x then yields the centre shift U / w and the constant X.
    const double A0 = C * t * T + r;
    const double U = (A0 * T + C * t) * S;
    const double X = A0 * A0 - (S * t) * (S * t) + U * U / w;
    // No real half axes (or a value that is not a number): no ellipse.
    if (!(X > 0.0)) return -1;
    // Since w is at most 1, the longer half axis lies along x. A cylinder of radius 1 cut with its
    // axis 60 degrees from the normal has w = 0.25 and half axes 2 and 1. Half axes within 1e-5 of
    // each other make a circle below.
    const double major = std::sqrt(X / w), minor = std::sqrt(X);
    double m[3];
    for (int k = 0; k < 3; ++k) m[k] = c[k] + t * n[k] - (U / w) * x[k];
    double vertex[3], orient[3][3];
    if (make_conic_orient(m, x, y, vertex, orient) != 0) return -1;
    *conic = std::fabs(major - minor) > 1e-5
                 ? create_conic(204, vertex, 0.0, major, minor, 0.0, TWO_PI, &orient[0][0])
                 : create_conic(200, vertex, major, 0.0, TWO_PI, &orient[0][0]);
    return *conic ? 0 : -1;
}
