// Fillet faces for the CATIA V4 write leg: a rational psurface whose iso
// curves in one direction are circular arcs is recognised (with the trend
// of its radius along the spine), and rebuilt as a non-rational psurface of
// polynomial arc approximations swept along a fitted spine. The face keeps
// the rebuilt surface only when it is smaller and its edge data can be made
// on it. Setting KS_FILLET_DEBUG writes the recognition's trace.
#include "brep/catia_conversions.h"

#include "brep/analysis.h"
#include "brep/brep.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool fillet_debug_on() { return brep_state.fillet_debug; }

// The arguments are evaluated only while the trace is on, so they must have no side effects the
// code depends on. The do/while wrapper makes each use one statement, which the unbraced if/else
// pairs further down need.
#define FILLET_DEBUG(...)                                                                                              \
    do {                                                                                                               \
        if (fillet_debug_on()) print_progress_debug(__VA_ARGS__);                                                      \
    } while (0)

// Highest spine degree either row fit may reach. The control buffers handed to the fits are sized
// from it, 12 points per row for a single segment, and fit_bezier_rows refuses a limit that is not
// below CATIA_FIT_MAX_ORDER.
constexpr int FIT_DEGREE_LIMIT = 11;

// Radius of the arc that the pcurve is within tol, or -1.
double arc_radius(Gco_pcurve *pc, double tol, Gco_conic **keep = nullptr)
{
    // With keep given, the caller owns the conic and must free it; without it the conic is freed
    // here and only the radius survives. On failure *keep is left untouched, so a caller that
    // tests its slot afterwards must have set it to null first.
    Gco_conic *arc = nullptr;
    if (!pc || simplify_pcurve_to_arc(pc, tol, &arc) != 0 || !arc) return -1.0;
    const double r = arc->hmajor;
    if (keep)
        *keep = arc;
    else
        free_conic(&arc);
    return r;
}

// The surface's origin is not added, so these points serve only for differences within one net. A
// point takes four doubles, of which the first three are the coordinates.
const double *net_point(const Gco_psurface *ps, int r, int c) { return ps->rows[r] + 4 * c; }

double point_gap(const double *a, const double *b)
{
    double d = 0.0;
    point_distance(a, b, &d);
    return d;
}

// ---- the recognition -----------------------------------------------------------------------------

struct Direction_check {
    // The directions map onto the surface types crosswise: arcs found in direction 1 give type 2
    // and arcs found in direction 2 give type 1.
    int direction;      // 1 constant-u iso curves along the U knots, 2 constant-v along V
    const double *knots;
    int degree, count;  // count: columns (u) or rows (v)
    // Share of the knot range by which the very last sample is pulled back, so that it does not
    // land on an end where the section has shrunk to a point.
    double high_margin;
};

// Samples the direction's iso curves span by span; 0 with the running radius,
// the trend and the number of radii averaged set, 1 not a fillet, -1 an iso
// curve cannot be made.
int check_direction(Gco_psurface *ps, const Direction_check &d, double x, double first_radius, int *loose,
                    int loose_limit, double *radius, int *trend, int *num_radii)
{
    const bool u = d.direction == 1;
    // Knot vectors here hold degree + count - 1 values, each end knot repeated degree times. A
    // cubic with 4 control points has 6 knots, 0 0 0 1 1 1.
    const int n = d.degree + d.count - 1;
    const int ncheck_i = u ? d.count - 1 : (d.count - 1 == d.degree ? d.count : d.count - 1);
    const int ncheck_j = d.degree + 2;
    const double range = d.knots[n - 1] - d.knots[0];
    if (!u) FILLET_DEBUG("fillet  %d\n", ncheck_i);
    if (u) {
        FILLET_DEBUG("nknots %d ncheck_i %d ncheck_j %d\n", n, ncheck_i, ncheck_j);
    } else {
        FILLET_DEBUG("Starting v check - iret %d nknots %d ncheck_j %d\n", 0, n, ncheck_j);
    }
    FILLET_DEBUG("knot vector limits %f %f\n", d.knots[0], d.knots[n - 1]);
    if (fillet_debug_on()) {
        for (int k = 0; k < n; ++k) print_progress_debug(" %f", d.knots[k]);
        print_progress_debug("\n");
    }
    double A = first_radius, sum = first_radius;
    int count = 1, t = 0;
    // Together with the span test below, this keeps every sampling step above 1e-7 of the whole
    // range. Repeated knots give spans of zero length, which are skipped the same way.
    const double threshold = range * 1e-7 * ncheck_j;
    for (int i = d.degree; i <= ncheck_i - 1 && i < n; ++i) {
        const double span = d.knots[i] - d.knots[i - 1];
        if (!(span > threshold)) continue;
        const double h = span / ncheck_j;
        if (u) FILLET_DEBUG("U step %f\n", h);
        // j starts at 1 because a span's lower end is the previous span's last sample. The curve
        // near the very start was measured by the caller and comes in as first_radius.
        for (int j = 1; j <= ncheck_j; ++j) {
            if (u) FILLET_DEBUG("i %d j %d\n", i, j);
            double param = d.knots[i - 1] + j * h;
            if (i == ncheck_i - 1 && j == ncheck_j) {
                // The margin is a fraction of the range, kept off a collapsed end.
                const double down = d.high_margin * range;
                if (u) FILLET_DEBUG("adjusting %f down by %f\n", param, down);
                param -= down;
            }
            FILLET_DEBUG(u ? "Evaluating U iso curve at %f\n" : "Evaluating V iso curve at %f\n", param);
            Gco_pcurve *iso = nullptr;
            if (get_psurface_iso_curve(ps, d.direction, param, 0, &iso) != 0 || !iso) {
                if (u)
                    FILLET_DEBUG("Error return on iso curve %f\n", param);
                else
                    FILLET_DEBUG("Error return in creating v iso curve\n");
                return -1;
            }
            Gco_conic *arc = nullptr;
            // Samples get 5 x and then 10 x, looser than the x demanded of the caller's start
            // curve. Passing only at 10 x is allowed, but is counted against a limit.
            double r = arc_radius(iso, 5.0 * x, &arc);
            if (r < 0.0) {
                if (u) FILLET_DEBUG("trying lower tolerance\n");
                r = arc_radius(iso, 10.0 * x, &arc);
                if (r < 0.0) {
                    free_pcurve(&iso);
                    FILLET_DEBUG("Nonzero return from change_pcurve_arc at both tolerances\n");
                    return 1;
                }
                if (u) FILLET_DEBUG("successful at lower tolerance n %d max %d\n", *loose, loose_limit);
                // The counter belongs to the caller and is not reset between the U and the V
                // check, so loose samples of the U check also use up the allowance of the V check.
                if (++*loose > loose_limit) {
                    free_pcurve(&iso);
                    free_conic(&arc);
                    FILLET_DEBUG("Maximum number of higher tolerance checkes reached in fillet check\n");
                    return 1;
                }
            }
            if (u) {
                FILLET_DEBUG("iret %d\n", 0);
                FILLET_DEBUG("u check i %d j %d ncheck_j %d radius %f avg_radius %f mono %d iret %d\n", i, j, ncheck_j, r,
                             A, t, 0);
            } else {
                FILLET_DEBUG("v check i %d j %d param %f radius %f angles %f %f\n", i, j, param, r, arc->start_angle,
                             arc->end_angle);
            }
            free_conic(&arc);
            free_pcurve(&iso);
            // A is the reference radius and t the trend: 0 constant, 1 growing, 2 shrinking, -1
            // mixed. With x = 0.01 and A = 5, a radius of 5.005 is averaged in, while 5.2 is a
            // jump that sets t to 1 and A to 5.2; a following 5.1 falls back by more than x and
            // makes the trend mixed. A mixed trend does not reject the fillet.
            if (std::fabs(r - A) > x) {
                if (t == 0) {
                    t = r > A ? 1 : 2;
                    A = r;
                } else if (t == 1) {
                    if (r >= A - x)
                        A = r;
                    else
                        t = -1;
                } else if (t == 2) {
                    if (r <= A + x)
                        A = r;
                    else
                        t = -1;
                }
            } else {
                // Only radii within x of the reference enter the mean and the count, so num_radii
                // can be smaller than the number of curves sampled.
                sum += r;
                ++count;
                A = sum / count;
            }
        }
        if (u) FILLET_DEBUG("check_fillet_psurface - end of j loop\n");
    }
    *radius = A;
    *trend = t;
    *num_radii = count;
    return 0;
}

// Normalised margin off a collapsed end: 2 x / (degree d) for the distance d
// of the two control points next to it, at least 1e-5.
double end_margin(const double *a, const double *b, int degree, double x)
{
    // On a single span the surface leaves the collapsed end at a speed of degree * d per unit of
    // parameter, so this margin moves about 2 x away from it. With x = 0.001, degree 3 and d = 2
    // it is 0.002 / 6, about 0.00033.
    const double d = point_gap(a, b);
    // Coincident points or a degree below 1 would make the divisor useless, so the smallest margin
    // is taken.
    if (!(d > 1e-6) || degree < 1) return 1e-5;
    return std::max(1e-5, 2.0 * x / (degree * d));
}

// ---- the rebuild's work ---------------------------------------------------------------------------

struct Fillet_work {
    // The three arrays are released by the destructor, so each early return in convert_fillet, and
    // each retry with a higher density, frees them without further code.
    double *params = nullptr;   // spine parameters of the samples
    // Point k of row r starts at 3 * (r * M + k). A row runs along the spine, which is the layout
    // both row fits read.
    double *grid = nullptr;     // C rows x M columns of points
    Gco_conic **arcs = nullptr; // one per sample
    // Must be set before arcs is filled, since the destructor frees only that many conics.
    int nsamples = 0;
    ~Fillet_work() { free_fillet_work(&params, &grid, &arcs, nsamples); }
};

// Spine sample parameters over the knots (see the density rules).
std::vector<double> spine_samples(const double *K, int nknots, int p, int density)
{
    // The samples are even within each knot span, with two extra ones close to either end where a
    // fit is least constrained. For degree 3, density 1 and the single span 0 to 1, N is 12 and
    // the list is 0, 1/48, 1/24, 1/12 to 11/12, 23/24, 47/48, 1: 17 samples.
    std::vector<double> s;
    const double s0 = K[0], e = K[nknots - 1], g = 1e-4 * (e - s0);
    // A degree 1 spine of one span is straight, so its two ends describe it fully. convert_fillet
    // has a matching branch that builds the surface from these two sections without a fit.
    if (p == 1 && nknots == 2) return {s0, e};
    const int f = density * (p == 2 ? 4 : p);
    const int N = 4 * f;
    int i = p;
    while (i < nknots && !(K[i] > s0 + g)) ++i;
    const double k1 = i < nknots ? K[i] : e;
    double h = (k1 - s0) / N;
    s.push_back(s0);
    s.push_back(s0 + h / 4);
    s.push_back(s0 + h / 2);
    for (int j = 1; j <= N; ++j) s.push_back(s0 + j * h);
    double prev = k1;
    for (; i < nknots; ++i) {
        const double k = K[i];
        // Knots closer than g to the last one taken are treated as repeats. The end knot is
        // refused too, because the last span is completed after the loop with its own closing
        // samples.
        if (!(k > prev + g && k < e - g)) continue;
        h = (k - prev) / N;
        for (int j = 1; j <= N; ++j) s.push_back(prev + j * h);
        prev = k;
    }
    // The last span stops one step short of e, as e is added below. If the first span already
    // reached the end, its final sample is e itself and is removed, otherwise e would appear twice
    // and out of order behind e - h/2.
    if (prev < e - g) {
        h = (e - prev) / N;
        for (int j = 1; j <= N - 1; ++j) s.push_back(prev + j * h);
    } else if (s.back() > e - g) {
        s.pop_back();
    }
    s.push_back(e - h / 2);
    s.push_back(e - h / 4);
    s.push_back(e);
    return s;
}

// The iso curve's control points all within tol of its first (summed
// coordinate differences).
bool iso_collapsed(const Gco_pcurve *pc, double tol)
{
    // Only differences between control points are compared, so the curve's origin does not matter
    // here.
    if (pc->npoints <= 1) return true;
    for (int i = 1; i < pc->npoints; ++i) {
        double sum = 0.0;
        for (int c = 0; c < 3; ++c) sum += std::fabs(pc->points[4 * i + c] - pc->points[c]);
        if (sum > tol) return false;
    }
    return true;
}

// The cross-section arcs at the samples; a collapsed end section becomes a
// zero-radius arc at its point. 0, or -1.
int cross_sections(Gco_psurface *ps, int iso_direction, const std::vector<double> &s, double x, Gco_conic **arcs)
{
    const int M = static_cast<int>(s.size());
    static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < M; ++k) {
        Gco_pcurve *iso = nullptr;
        const bool end = k == 0 || k == M - 1;
        if (get_psurface_iso_curve(ps, iso_direction, s[k], 0, &iso) == 0 && iso) {
            // arcs[k] stays null when no arc fits, and the test after the block relies on that. A
            // point section is accepted only at the first and last sample; a collapse in the
            // middle of the spine fails the rebuild.
            if (arc_radius(iso, 5.0 * x, &arcs[k]) < 0.0 && end && iso_collapsed(iso, 5.0 * x)) {
                const double at[3] = {iso->points[0] + iso->origin[0], iso->points[1] + iso->origin[1],
                                      iso->points[2] + iso->origin[2]};
                // The later steps recognise such a section by an hmajor not above 1e-4: it is left
                // out of the choice of degree and its point is repeated over a whole column of the
                // grid.
                arcs[k] = create_conic(200, at, 0.0, 0.0, 0.1, identity);
            }
        }
        free_pcurve(&iso);
        // Arcs already made stay in the array for the caller's Fillet_work to free.
        if (!arcs[k]) {
            FILLET_DEBUG("Iso to conic fails\n");
            return -1;
        }
    }
    return 0;
}

// Degree and segment count common to all arcs within o.
void common_arc_degree(Gco_conic **arcs, int M, double o, int *P, int *S)
{
    // All sections must share one degree and one segment count, or their control points would not
    // line up into rows. Point sections have no say; if there are no others, degree 1 and one
    // segment remain.
    int best = 1, most = 1, least = 10;
    for (int k = 0; k < M; ++k) {
        if (!(arcs[k]->hmajor > 1e-4)) continue;
        int d = 0, n = 0;
        arc_poly_degree_and_segments(arcs[k]->hmajor, arcs[k]->end_angle - arcs[k]->start_angle, o, &d, &n);
        best = std::max(best, d);
        most = std::max(most, n);
        least = std::min(least, n);
    }
    // The arcs disagree on the segment count, so the degrees of the first pass no longer hold. If
    // one arc needs 1 segment and another 2, each is measured again over half its angle and the
    // highest degree found is used with 2 segments.
    if (most > least) {
        // Every arc in as many segments as the longest needs.
        best = 1;
        for (int k = 0; k < M; ++k) {
            if (!(arcs[k]->hmajor > 1e-4)) continue;
            int d = 0, n = 0;
            arc_poly_degree_and_segments(arcs[k]->hmajor, (arcs[k]->end_angle - arcs[k]->start_angle) / most, o, &d, &n);
            best = std::max(best, d);
        }
    }
    *P = best;
    *S = most;
}

int convert_fillet(Gco_psurface *ps, int type, int density, double x, Gco_psurface **out);

}  // namespace

// ---- recognition -------------------------------------------------------------------------------------

int check_fillet_psurface(Gco_psurface *psurface, double tol, int *type, double *radius, int *trend)
{
    // The result is 0 for a fillet, 1 for none and -1 when the check could not be made. Type 1
    // means the constant-v curves are arcs and the spine runs along v, type 2 the constant-u
    // curves with the spine along u, type 3 both.
    if (!type || !radius || !trend) return -1;
    *type = 0;
    *radius = 0.0;
    *trend = 0;
    if (!psurface || psurface->type != 'n' || !psurface->rows || !psurface->uknots || !psurface->vknots ||
        psurface->ncols < 2 || psurface->nrows < 2)
        return 1;
    const double x = tol;
    Gco_psurface *ps = psurface;
    FILLET_DEBUG("Checking for general fillet surface\n");
    int cu = 0, cv = 0;
    double domain[4];
    // As used below, bit 1 of cu and cv marks a collapse at the low end of the direction and bit 2
    // at the high end. The margins of those ends are taken from the two control points beside
    // them.
    check_psurface_degenerate(ps, x, &cu, &cv, domain);
    FILLET_DEBUG("udegen %d vdegen %d\n", cu, cv);
    const int nc = ps->ncols, nr = ps->nrows;
    const double mul = (cu & 1) ? end_margin(net_point(ps, 0, 0), net_point(ps, 0, 1), ps->degree_u, x) : 1e-5;
    const double muh = (cu & 2) ? end_margin(net_point(ps, 0, nc - 2), net_point(ps, 0, nc - 1), ps->degree_u, x) : 1e-5;
    const double mvl = (cv & 1) ? end_margin(net_point(ps, 0, 0), net_point(ps, 1, 0), ps->degree_v, x) : 1e-5;
    const double mvh = (cv & 2) ? end_margin(net_point(ps, nr - 2, 0), net_point(ps, nr - 1, 0), ps->degree_v, x) : 1e-5;
    FILLET_DEBUG("v0tol %f v1tol %f\n", mvl, mvh);
    FILLET_DEBUG("fillet u curve at %f\n", 5.0 * mul);
    Gco_pcurve *ucurve = nullptr, *vcurve = nullptr;
    // The last argument before the result is 1 here because the margins are fractions of the
    // range; the samples of check_direction pass 0 with values from the knot vector.
    if (get_psurface_iso_curve(ps, 1, 5.0 * mul, 1, &ucurve) != 0 || !ucurve) return -1;
    FILLET_DEBUG("fillet v curve at %f\n", mvl);
    if (get_psurface_iso_curve(ps, 2, mvl, 1, &vcurve) != 0 || !vcurve) {
        free_pcurve(&ucurve);
        return -1;
    }
    // The start curves must be arcs within x itself. A direction that fails this is ruled out at
    // once, without sampling the rest of it.
    const double r_u = arc_radius(ucurve, x), r_v = arc_radius(vcurve, x);
    free_pcurve(&ucurve);
    free_pcurve(&vcurve);
    const int u0 = r_u >= 0.0, v0 = r_v >= 0.0;
    FILLET_DEBUG("u0 %d v0 %d\n", u0, v0);
    FILLET_DEBUG("Udegree %d Vdegree %d\n", ps->degree_u, ps->degree_v);
    FILLET_DEBUG("control net %d %d\n", nc, nr);

    int loose = 0, result = 1;
    if (u0) {
        FILLET_DEBUG("Starting u check with r = %f\n", r_u);
        const int ncheck_i = nc - 1, ncheck_j = ps->degree_u + 2;
        // The U check takes fewer samples than this, so its own loose samples cannot reach the
        // limit. The V limit below is a tenth of the corresponding product: degree 3 with 4 rows
        // gives 4 * 5 / 10 = 2.
        const int limit = std::max(1, ncheck_i * ncheck_j);
        double A = 0.0;
        // The trend is handed out as t + 1: 0 mixed, 1 constant, 2 growing, 3 shrinking in the
        // direction of rising knots.
        int t = 0, num_radii = 0;
        result = check_direction(ps, {1, ps->uknots, ps->degree_u, nc, muh}, x, r_u, &loose, limit, &A, &t,
                                 &num_radii);
        // A U check that ended at an iso curve it could not make still
        // leaves the V check to decide.
        if (result == 0) {
            *type = 2;
            *radius = A;
            *trend = t + 1;
            FILLET_DEBUG("Set general v fillet %f type %d num_radii %d\n", A, t + 1, num_radii);
        }
    }
    if (v0) {
        const int ncheck_i = nr - 1 == ps->degree_v ? nr : nr - 1, ncheck_j = ps->degree_v + 2;
        const int limit = std::max(1, ncheck_i * ncheck_j / 10);
        double A = 0.0;
        int t = 0, num_radii = 0;
        const int rv =
            check_direction(ps, {2, ps->vknots, ps->degree_v, nr, mvh}, x, r_v, &loose, limit, &A, &t, &num_radii);
        if (rv == 0) {
            // For type 3 the radius stays the one from the U check, and the trend is a fixed 3
            // that says nothing about shrinking.
            if (*type == 2) {
                FILLET_DEBUG("Bidirectional sculptured fillet\n");
                *type = 3;
                *trend = 3;
            } else {
                *type = 1;
                *radius = A;
                *trend = t + 1;
            }
            return 0;
        }
        // A V check that failed, even at an iso curve it could not make,
        // leaves a fillet found by the U check standing.
        return *type == 2 ? 0 : rv;
    }
    // Reached only when the constant-v start curve is no arc, so the U check alone decides. With
    // neither start an arc, result still holds its initial 1.
    return *type ? 0 : result;
}

// ---- rebuild -----------------------------------------------------------------------------------------

int convert_fillet_psurface(Gco_psurface *psurface, int type, int density, double tol, Gco_psurface **out)
{
    // On success the caller owns the surface in *out; on failure *out is null and the input
    // surface is unchanged.
    if (!out) return -1;
    *out = nullptr;
    if (!psurface || psurface->type != 'n' || !psurface->rows || !psurface->uknots || !psurface->vknots) return -1;
    return convert_fillet(psurface, type, density, tol, out);
}

namespace {

int convert_fillet(Gco_psurface *ps, int type, int density, double x, Gco_psurface **out)
{
    // Each turn is one complete attempt at one sampling density, ending in a return or in a retry
    // with the density raised by one, up to 4. A type 3 is resolved to 1 or 2 in the first turn
    // and keeps that choice afterwards.
    for (;;) {
        if (type == 3) {
            // Bidirectional: both families are arcs. A start curve that is no
            // arc is the one collapsed into a pole, and the spine runs away
            // from it (only the constant-u start an arc: along v), so that
            // the pole becomes the zero-radius section at the spine's start;
            // with arcs at both starts the cross-sections take the larger one.
            Gco_pcurve *cu = nullptr, *cv = nullptr;
            get_psurface_iso_curve(ps, 1, 0.0, 1, &cu);
            get_psurface_iso_curve(ps, 2, 0.0, 1, &cv);
            // c belongs to the constant-u start and e to the constant-v start. With c = 5 and e =
            // 2 the result is type 2, whose cross-sections are the constant-u arcs of radius 5.
            const double c = arc_radius(cu, x), e = arc_radius(cv, x);
            free_pcurve(&cu);
            free_pcurve(&cv);
            if (c < 0.0 && e < 0.0) return -1;
            type = e < 0.0 ? 1 : (c < 0.0 ? 2 : (e <= c ? 2 : 1));
        }
        if (type != 1 && type != 2) return -1;
        const bool spine_v = type == 1;
        const double *K = spine_v ? ps->vknots : ps->uknots;
        const int p = spine_v ? ps->degree_v : ps->degree_u;
        const int count = spine_v ? ps->nrows : ps->ncols;
        const int nknots = p + count - 1;
        density = std::clamp(density, 1, 4);
        const std::vector<double> s = spine_samples(K, nknots, p, density);
        const int M = static_cast<int>(s.size());
        if (M < 2) return -1;

        Fillet_work work;
        work.nsamples = M;
        // The zeroed slots matter: cross_sections reads a null slot as a failed fit, and the
        // cleanup skips null slots after a partial failure.
        work.arcs = static_cast<Gco_conic **>(std::calloc(static_cast<size_t>(M), sizeof(Gco_conic *)));
        if (!work.arcs) return -1;
        if (cross_sections(ps, spine_v ? 2 : 1, s, x, work.arcs) != 0) return -1;
        // The arc approximation gets a tenth of the tolerance, which leaves most of it for the fit
        // along the spine.
        const double o = 0.1 * x;
        int P = 1, S = 1;
        common_arc_degree(work.arcs, M, o, &P, &S);
        // Control points of S segments of degree P joined by knots of multiplicity P - 1. One
        // segment of degree 5 gives 6 points and two give 10.
        const int C = S * (P - 1) + 2;
        work.grid = static_cast<double *>(std::malloc(sizeof(double) * 3 * static_cast<size_t>(C) * M));
        work.params = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(M)));
        if (!work.grid || !work.params) return -1;
        for (int k = 0; k < M; ++k) {
            Gco_conic *arc = work.arcs[k];
            if (arc->hmajor > 1e-4) {
                Gco_pcurve *pc = nullptr;
                // A curve with another number of points would shift the rows of the grid against
                // each other, so it ends the rebuild.
                if (arc_to_poly_pcurve_fit(arc, P, S, &pc) != 0 || !pc || pc->npoints != C) {
                    free_pcurve(&pc);
                    return -1;
                }
                for (int r = 0; r < C; ++r)
                    for (int c = 0; c < 3; ++c) work.grid[3 * (static_cast<size_t>(r) * M + k) + c] = pc->points[4 * r + c] + pc->origin[c];
                free_pcurve(&pc);
            } else {
                // The conic keeps its centre in its own frame, so the orientation matrix turns it
                // back into model space. Repeating that one point in every row closes the rebuilt
                // surface to a pole.
                double centre[3];
                for (int c = 0; c < 3; ++c)
                    centre[c] = arc->orient[c][0] * arc->vertex.x + arc->orient[c][1] * arc->vertex.y + arc->orient[c][2] * arc->vertex.z;
                for (int r = 0; r < C; ++r) std::memcpy(&work.grid[3 * (static_cast<size_t>(r) * M + k)], centre, sizeof centre);
            }
        }
        // Spine parameters: chord lengths along the middle cross-section row.
        const double *mid = work.grid + 3 * static_cast<size_t>(C / 2) * M;
        // All rows use this single set of parameters, and that is why one spine knot vector can
        // serve the whole surface.
        work.params[0] = 0.0;
        for (int k = 1; k < M; ++k) work.params[k] = work.params[k - 1] + point_gap(mid + 3 * (k - 1), mid + 3 * k);

        if (p == 1 && nknots == 2) {
            std::vector<double> ends(3 * static_cast<size_t>(C) * 2);
            for (int r = 0; r < C; ++r) {
                std::memcpy(&ends[6 * r], &work.grid[3 * (static_cast<size_t>(r) * M)], sizeof(double) * 3);
                std::memcpy(&ends[6 * r + 3], &work.grid[3 * (static_cast<size_t>(r) * M + M - 1)], sizeof(double) * 3);
            }
            return fillet_psurface_linear(ends.data(), S, P, type, out);
        }

        bool single_failed = false;
        // Starting just above half makes F0 equal to 2 whenever the single-segment fit is not run
        // or fails.
        int covered = M / 2 + 1, q = 1;
        if (density == 1) {
            std::vector<double> ctrl(3 * static_cast<size_t>(C) * (FIT_DEGREE_LIMIT + 1));
            int n = M;
            // n returns how many leading samples one polynomial segment could follow. Only full
            // coverage gives a finished surface; a partial one still tells how many segments to
            // begin with.
            if (fit_bezier_rows(work.grid, C, M, work.params, o, FIT_DEGREE_LIMIT, &n, &q, ctrl.data()) == 0) {
                covered = n;
                FILLET_DEBUG("For ndo %d, returne %d, degree %d\n", M, covered, q);
                if (covered == M) return fillet_psurface_bezier(ctrl.data(), S, P, q, type, out);
            } else {
                single_failed = true;
            }
        }
        // With M = 65, coverage of 33 samples or more starts with 2 segments, 22 to 32 with 3, and
        // less with 4.
        const int F0 = covered > M / 2 ? 2 : (covered > M / 3 ? 3 : 4);
        // H is one past the largest segment count tried. M = 65 with F0 = 2 gives H = 8, so 2 to 7
        // segments; M = 17 gives H = 3, so only 2.
        const int H = std::max((M - 4) / 8, F0) + 1;
        int F = F0;
        bool fitted = false;
        std::vector<double> breaks, ctrl;
        for (; F < H; ++F) {
            breaks.assign(static_cast<size_t>(F + 1), 0.0);
            breaks[0] = work.params[0];
            // Breaks lie on sample parameters, spread over the samples between the two extra ones
            // at either end. For M = 17 and F = 2 the middle break is params[8]. They are read
            // again each turn because a fit, even a failed one, may have moved the parameters.
            for (int j = 1; j < F; ++j) breaks[j] = work.params[2 + j * (M - 4) / F];
            breaks[F] = work.params[M - 1];
            ctrl.assign(3 * static_cast<size_t>(C) * ((F - 1) * (FIT_DEGREE_LIMIT - 1) + FIT_DEGREE_LIMIT + 1), 0.0);
            // q may still hold the degree of a partial single-segment fit, so each segment count
            // starts again from cubic.
            q = 3;
            if (fit_bspline_rows(work.grid, C, M, work.params, x, FIT_DEGREE_LIMIT, F, breaks.data(), &q, ctrl.data()) == 0) {
                fitted = true;
                break;
            }
        }
        // Meeting the tolerance is not enough, since a curve with almost as many coefficients as
        // samples can swing between them. With M = 17 and 2 segments, degree 5 passes (12 < 13)
        // and degree 6 does not (14).
        if (fitted && (q + 1) * F < M - 4) {
            // This must repeat the knot layout fit_bspline_rows uses internally, q values at the
            // ends and q - 1 at each break, or the control points would belong to another curve.
            // For F = 2 and q = 3 that is 8 knots for 6 points.
            std::vector<double> knots;
            for (int i = 0; i < q; ++i) knots.push_back(breaks[0]);
            for (int j = 1; j < F; ++j)
                for (int i = 0; i < q - 1; ++i) knots.push_back(breaks[j]);
            for (int i = 0; i < q; ++i) knots.push_back(breaks[F]);
            FILLET_DEBUG("Convert multi fit ok nusegs %d degree %d\n", F, q);
            const int ncp = (F - 1) * (q - 1) + q + 1;
            return fillet_psurface_bspline(ctrl.data(), S, P, q, ncp, knots.data(), type, out);
        }
        // Denser sampling is worth trying only where the coefficient count came up against the
        // number of samples. In the other cases the rebuild gives up at once.
        const bool retry = (!fitted && (q + 1) * H >= M - 4) || (fitted && (q + 1) * F >= M - 4);
        if (density == 4 || !retry) {
            if (single_failed) FILLET_DEBUG("Convert fit fails\n");
            FILLET_DEBUG("Convert multi fit fails\n");
            return -1;
        }
        FILLET_DEBUG("nusegs %d, ndeg %d np %d - try mult %d\n", fitted ? F : H, q, M, density + 1);
        // The next turn samples the same spine more finely, for degree 3 with 24 steps per span
        // instead of 12 after the first raise. This turn's arcs and grid are freed as it ends.
        ++density;
    }
}

// The psurface of control points C rows (cross-section) x nspine columns.
int fillet_psurface(const double *control, int S, int P, int spine_degree, int nspine, const double *spine_knots,
                    int type, Gco_psurface **out)
{
    if (!control || !out || S < 1 || P < 1 || spine_degree < 1 || nspine < spine_degree + 1) return -1;
    const int C = S * (P - 1) + 2;
    // Each arc segment takes one unit of parameter, whatever its length. S = 2 and P = 3 give 0 0
    // 0 1 1 2 2 2, matching the 6 cross-section points.
    std::vector<double> cross_knots;
    for (int i = 0; i < P; ++i) cross_knots.push_back(0.0);
    for (int j = 1; j < S; ++j)
        for (int i = 0; i < P - 1; ++i) cross_knots.push_back(j);
    for (int i = 0; i < P; ++i) cross_knots.push_back(S);
    const bool cross_u = type == 1;
    const int ncols = cross_u ? C : nspine, nrows = cross_u ? nspine : C;
    const double *origin = control;
    std::vector<double> pts(4 * static_cast<size_t>(ncols) * nrows);
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c) {
            const int cross = cross_u ? c : r, spine = cross_u ? r : c;
            // The input has one row per cross-section point, while the surface wants u along its
            // columns. For type 1 the cross-section runs along u, so the net is transposed; for
            // type 2 it keeps its order.
            const double *q = control + 3 * (static_cast<size_t>(cross) * nspine + spine);
            double *to = &pts[4 * (static_cast<size_t>(r) * ncols + c)];
            // The first control point becomes the surface's origin and all points are stored
            // relative to it.
            for (int k = 0; k < 3; ++k) to[k] = q[k] - origin[k];
            // Equal weights of 1 make the surface polynomial, which is the aim of the rebuild.
            to[3] = 1.0;
        }
    const double o[3] = {origin[0], origin[1], origin[2]};
    *out = create_psurface(GCO_CREATE_PSURFACE_N, cross_u ? P : spine_degree, cross_u ? spine_degree : P, ncols, nrows,
                           pts.data(), 0.0, cross_u ? cross_knots.data() : spine_knots,
                           cross_u ? spine_knots : cross_knots.data(), o);
    return *out ? 0 : -1;
}

}  // namespace

int fillet_psurface_linear(const double *control, int S, int P, int type, Gco_psurface **out)
{
    const double knots[2] = {0.0, 1.0};
    return fillet_psurface(control, S, P, 1, 2, knots, type, out);
}

int fillet_psurface_bezier(const double *control, int S, int P, int q, int type, Gco_psurface **out)
{
    // A Bezier spine is a B-spline of one span with q zeros and q ones. The max only keeps the
    // vector from being empty for a q below 1, which fillet_psurface then refuses.
    std::vector<double> knots(static_cast<size_t>(2 * std::max(q, 1)), 0.0);
    for (int i = q; i < 2 * q; ++i) knots[i] = 1.0;
    return fillet_psurface(control, S, P, q, q + 1, knots.data(), type, out);
}

int fillet_psurface_bspline(const double *control, int S, int P, int q, int count, const double *knots, int type,
                            Gco_psurface **out)
{
    // control must be packed with exactly count points per row, and knots must hold q + count - 1
    // values.
    return fillet_psurface(control, S, P, q, count, knots, type, out);
}

int free_fillet_work(double **params, double **grid, Gco_conic ***arcs, int nsamples)
{
    // Each pointer is set to null after its release, so a second call on the same variables finds
    // nothing to free. The return value is always -1 and does not report an error.
    if (params) {
        std::free(*params);
        *params = nullptr;
    }
    if (grid) {
        std::free(*grid);
        *grid = nullptr;
    }
    if (arcs && *arcs) {
        // A rebuild that failed part way leaves the later slots empty.
        for (int k = 0; k < nsamples; ++k)
            if ((*arcs)[k]) free_conic(&(*arcs)[k]);
        std::free(*arcs);
        *arcs = nullptr;
    }
    return -1;
}

// ---- row fits ------------------------------------------------------------------------------------------

int fit_bezier_rows(const double *grid, int C, int M, const double *params, double tol, int max_degree, int *count,
                    int *degree, double *control)
{
    // count and degree are both input and output: the samples and degree to begin with, then those
    // the fit ended with. Neither is written when the fit fails.
    if (!grid || !params || !count || !degree || !control || C < 1 || *count < 2 || *count > M || *degree < 1 ||
        max_degree >= CATIA_FIT_MAX_ORDER)
        return -1;
    int n = *count, q = std::min(*degree, max_degree);
    const int cap = M;
    std::vector<double> t(static_cast<size_t>(cap)), matrix(static_cast<size_t>(max_degree + 1) * (max_degree + 1)),
        T(static_cast<size_t>(max_degree + 1) * cap), Sb(T.size()), ctrl(3 * static_cast<size_t>(C) * (max_degree + 1));
    // The samples in use are scaled to 0..1. If they all share one parameter the division is
    // avoided, and the last one is set to exactly 1 in either case.
    auto normalise = [&] {
        const double a = params[0], b = params[n - 1];
        for (int i = 0; i < n; ++i) t[i] = b > a ? (params[i] - a) / (b - a) : 0.0;
        t[n - 1] = 1.0;
    };
    // These matrices depend on the parameters and the degree but not on the points, so all rows
    // share them. They must be built again after every change of q or n, before the next fit_row.
    auto prepare = [&] { bezier_normal_matrix(n, t.data(), q + 1, matrix.data(), T.data(), Sb.data()); };
    auto fit_row = [&](int r, double *err) {
        // Rows are spaced for the highest degree, because q may still rise after a row has been
        // stored. The packing to q + 1 points happens at the end.
        double *c = ctrl.data() + 3 * static_cast<size_t>(r) * (max_degree + 1);
        const double *pts = grid + 3 * static_cast<size_t>(r) * M;
        if (fit_bezier_ends_premat(pts, n, t.data(), 3, q + 1, matrix.data(), T.data(), Sb.data(), c) != 0) return -1;
        return bezier_fit_error(pts, n, t.data(), 3, q + 1, c, err);
    };
    normalise();
    prepare();
    int changed_at = -1;
    for (int r = 0; r < C; ++r) {
        for (;;) {
            double err = 0.0;
            if (fit_row(r, &err) != 0) return -1;
            if (err <= tol) break;
            // The degree is raised first, and only at its limit are samples dropped from the far
            // end: 10 at a time above 100, 5 above 50, 3 above 25, then single ones. With q = 11
            // this stops at 16 samples, since 16 is not more than 16.5. The degree is not lowered
            // again.
            if (q < max_degree) {
                ++q;
            } else if (n > 1.5 * q) {
                n -= n > 100 ? 10 : (n > 50 ? 5 : (n > 25 ? 3 : 1));
                normalise();
            } else {
                return -1;
            }
            prepare();
            if (r > 0) changed_at = r;
        }
    }
    // Rows fitted before the degree or the sample count changed are fitted
    // again, so that every row has the same degree over the same samples.
    for (int r = 0; r < changed_at; ++r) {
        // Here a row that misses the tolerance fails the whole fit, because another change of
        // degree or count would put all other rows out of step again.
        double err = 0.0;
        if (fit_row(r, &err) != 0 || err > tol) return -1;
    }
    for (int r = 0; r < C; ++r)
        std::memcpy(control + 3 * static_cast<size_t>(r) * (q + 1), ctrl.data() + 3 * static_cast<size_t>(r) * (max_degree + 1),
                    sizeof(double) * 3 * (q + 1));
    *count = n;
    *degree = q;
    return 0;
}

int fit_bspline_rows(const double *grid, int C, int M, double *params, double tol, int max_degree, int nsegs,
                     const double *breaks, int *degree, double *control)
{
    // params is changed in place when the first row comes close to a fit, and the change stays
    // even if the fit fails later. control receives packed rows and is written only on success.
    if (!grid || !params || !breaks || !degree || !control || C < 1 || nsegs < 1 || *degree < 1 || M < 2) return -1;
    int q = *degree;
    const int F = nsegs;
    std::vector<double> knots;
    auto make_knots = [&] {
        knots.clear();
        for (int i = 0; i < q; ++i) knots.push_back(breaks[0]);
        for (int j = 1; j < F; ++j)
            for (int i = 0; i < q - 1; ++i) knots.push_back(breaks[j]);
        for (int i = 0; i < q; ++i) knots.push_back(breaks[F]);
    };
    auto ncp = [&] { return (F - 1) * (q - 1) + q + 1; };
    // The row spacing allows for the highest degree the loop can reach, so raising q never moves
    // rows already stored.
    const size_t stride = 3 * static_cast<size_t>((F - 1) * (std::max(max_degree, q) - 1) + std::max(max_degree, q) + 1);
    std::vector<double> ctrl(stride * C);
    // W is F * (q + 1), the coefficients of F separate segments, kept as a bound on the degree.
    // With M = 17 and F = 2 it grows 8, 10, 12, 14, 16, 18, so degree 8 is the last one tried.
    int W = F * (q + 1);
    // The error routine returns squared distances, so the tolerance is squared once for all
    // comparisons.
    const double tol2 = tol * tol;
    auto fit_row = [&](int r, double *e2) {
        const double *pts = grid + 3 * static_cast<size_t>(r) * M;
        double *c = ctrl.data() + stride * r;
        if (fit_bspline_least_squares(M, pts, params, q, 3, static_cast<int>(knots.size()), knots.data(), ncp(), c) != 0)
            return -1;
        return bspline_fit_max_sq_error(pts, M, params, q, 3, 0, knots.data(), ncp(), c, nullptr, e2);
    };
    make_knots();
    int raised_at = -1;
    for (int r = 0; r < C; ++r) {
        for (;;) {
            double e2 = 0.0;
            if (fit_row(r, &e2) != 0) return -1;
            // Only the first row may move the parameters, and only when its error is under ten
            // times the tolerance. Later rows must keep them, since one set has to serve the
            // entire surface.
            if (r == 0 && e2 > tol2 && e2 < 100.0 * tol2) {
                // Close: the sample parameters move to their feet on the
                // first row's fit, and stay moved for every later fit.
                const double *pts = grid;
                const double *c = ctrl.data();
                // The first and last parameters stay fixed, so the knot range remains valid for
                // them.
                for (int k = 1; k <= M - 2; ++k) {
                    double d[6];
                    if (eval_bspline_curve_derivs(c, ncp(), q, knots.data(), 0, nullptr, 3, 1, params[k], d) != 0) return -1;
                    double ed = 0.0, dd = 0.0;
                    for (int i = 0; i < 3; ++i) {
                        // ed / dd is the offset to the sample projected on the tangent, divided by
                        // the squared speed: one Newton-like step towards the foot of the
                        // perpendicular.
                        ed += (pts[3 * k + i] - d[i]) * d[3 + i];
                        dd += d[3 + i] * d[3 + i];
                    }
                    if (!(dd > 0.0)) continue;
                    // A step of at most a tenth of the gap to either neighbour keeps the
                    // parameters in order. With neighbours at 1 and 4, a parameter at 2 may move
                    // between 1.9 and 2.2.
                    const double delta = std::clamp(ed / dd, 0.1 * (params[k - 1] - params[k]), 0.1 * (params[k + 1] - params[k]));
                    params[k] += delta;
                }
                // The same curve is measured against the moved parameters, without a new fit. If
                // it now passes it is kept; otherwise the degree rises and the next fit uses the
                // moved parameters.
                if (bspline_fit_max_sq_error(pts, M, params, q, 3, 0, knots.data(), ncp(), c, nullptr, &e2) != 0) return -1;
            }
            if (e2 <= tol2) break;
            if (q >= max_degree || W >= M) return -1;
            W += F;
            ++q;
            make_knots();
            if (r > 0) raised_at = r;
        }
    }
    // Rows stored before the last rise in degree still have fewer control points, so they are
    // fitted again at the final degree. No parameters move here, as that would undo the rows after
    // them.
    for (int r = 0; r < raised_at; ++r) {
        double e2 = 0.0;
        if (fit_row(r, &e2) != 0 || e2 > tol2) return -1;
    }
    const size_t size = 3 * static_cast<size_t>(ncp());
    for (int r = 0; r < C; ++r) std::memcpy(control + size * r, ctrl.data() + stride * r, sizeof(double) * size);
    *degree = q;
    return 0;
}

// ---- the face ------------------------------------------------------------------------------------------

int recognise_fillet_face(Gco_data *gco_data, int face_id, double tol)
{
    // Returns 1 when the face has taken the rebuilt surface and 0 when it keeps its own. -1 means
    // bad arguments or a failed rebuild, and leaves the face as it was too.
    if (!gco_data || face_id < 0) return -1;
    Gco_data &fr = gco_data[face_id];
    if (!fr.header || fr.header->entity_type != GCO_FACE || !fr.entity) return 0;
    Gco_face *face = static_cast<Gco_face *>(fr.entity);
    Gco_data &sr = gco_data[face->surfid];
    if (!sr.header || sr.header->entity_type != GCO_PSURFACE || !sr.entity) return 0;
    Gco_psurface *ps = static_cast<Gco_psurface *>(sr.entity);
    const double f = translator_options.units;
    // A tolerance of zero or less selects 1e-4 divided by the units factor; a factor of 0.5 gives
    // 2e-4. Factors up to 1e-5 are not divided by.
    const double x = tol > 0.0 ? tol : (f > 1e-5 ? 1e-4 / f : 1e-4);
    int type = 0, trend = 0;
    double radius = 0.0;
    if (check_fillet_psurface(ps, x, &type, &radius, &trend) != 0) return 0;
    Gco_psurface *fresh = nullptr;
    if (convert_fillet_psurface(ps, type, 1, x, &fresh) != 0 || !fresh) return -1;

    const int du = ps->degree_u, dv = ps->degree_v, nc = ps->ncols, nr = ps->nrows;
    const int K = (du == 3 && dv == 2 && nc == 4) ? 40 : (du == 3 && dv == 2 && nc >= 10 ? 60 : 100);
    // Both measures estimate size from spans and degrees. A 4 by 3 net of degrees 3 and 2 counts 1
    // * 1 * 40 = 40; one rebuilt segment of degrees 5 and 3 counts 6 * 4 = 24 and is kept.
    const long old_measure = static_cast<long>(nc - du) * (nr - dv) * K;
    // This reverses the count formula segments * (degree - 1) + 2, so 10 points of degree 5 give 2
    // segments. Degree 1 would divide by zero and has one segment per pair of points.
    auto segments = [](int count, int degree) { return degree >= 2 ? (count - 2) / (degree - 1) : count - 1; };
    const long new_measure = static_cast<long>(fresh->degree_u + 1) * (fresh->degree_v + 1) *
                             segments(fresh->ncols, fresh->degree_u) * segments(fresh->nrows, fresh->degree_v);
    // A tie keeps the original surface.
    if (new_measure >= old_measure) {
        free_psurface(&fresh);
        return 0;
    }
    // The face's uv curves must be made again on the new surface; where that
    // fails the face and its surface stay as they were.
    Gco_face *saved = copy_face(&face);
    if (!saved) {
        free_psurface(&fresh);
        return 0;
    }
    // Kept so that a failed regeneration can put this link back together with the saved face.
    const int face_he_id = fr.he_id;
    // The new surface has to be in the record before the edge data is made, because the
    // regeneration reaches it through gco_data. ps keeps the old one alive until the outcome is
    // known.
    sr.entity = fresh;
    if (regenerate_face_edge_data(gco_data, face_id, 1e-4, 0) != 0) {
        sr.entity = ps;
        fr.he_id = face_he_id;
        // The entity is read from the record again, since the regeneration may have put another
        // face there than the one face points to. The saved copy goes in before the broken one is
        // freed.
        Gco_face *broken = static_cast<Gco_face *>(fr.entity);
        fr.entity = saved;
        free_face(&broken);
        free_psurface(&fresh);
        return 0;
    }
    // From here the record owns the new surface. The backup face and the old surface have no
    // further use, and ps must not be read after this.
    free_face(&saved);
    free_psurface(&ps);
    return 1;
}
