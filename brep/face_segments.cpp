// The top-level pieces of a curve's segment tree, by curve type, and the
// recording of the crossings and narrow places that the face
// self-intersection test finds between two edges.
#include "brep/analysis.h"
#include "brep/edge_uv_internal.h"
#include "brep/face_segments.h"
#include "brep/segment_tree.h"

#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/options.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Piece counts derived from angles and lengths stay below this.
constexpr double MAX_PIECES = 100000.0;

// A piece from two samples (point, first derivative): level 1, no span,
// no child, no record, and the box of the cubic Hermite control polygon
// (strings: the chord's box).
void set_piece(Curve_segment &s, double t0, double t1, const double *a, const double *b, bool chord)
{
    // The reset comes first so that no field of a reused piece survives; only what is assigned
    // below differs from the defaults.
    s = Curve_segment{};
    s.level = 1;
    s.t0 = t0;
    s.t1 = t1;
    s.span = -1;
    // A cubic Hermite piece has the Bezier control points P0, P0 + h*D0, P1 - h*D1 and P1, and the
    // curve stays inside their hull, so their box bounds it. With values 0 and 0, slopes 1 and -1
    // and t from 0 to 3, h is 1 and both inner points are 1: the box is 0 to 1, where the chord
    // alone would give 0 to 0.
    const double h = (t1 - t0) / 3.0;
    for (int c = 0; c < 3; ++c) {
        s.P0[c] = a[c];
        s.D0[c] = a[3 + c];
        s.P1[c] = b[c];
        s.D1[c] = b[3 + c];
        double lo = std::min(a[c], b[c]), hi = std::max(a[c], b[c]);
        if (!chord) {
            const double q0 = a[c] + h * a[3 + c], q1 = b[c] - h * b[3 + c];
            lo = std::min({lo, q0, q1});
            hi = std::max({hi, q0, q1});
        }
        s.box_min[c] = lo;
        s.box_max[c] = hi;
    }
}

// The array comes from calloc, so it has to be released with free. On failure count is set to 0
// along with the null pointer, so that a loop over the tree's pieces does nothing.
bool allocate_pieces(Curve_segment_tree *tree, int count)
{
    tree->segments = static_cast<Curve_segment *>(std::calloc(count, sizeof(Curve_segment)));
    tree->count = tree->segments ? count : 0;
    return tree->segments != nullptr;
}

// Pieces from samples (6 doubles each) at params, joining sample starts[i]
// to starts[i + 1].
int pieces_from_samples(Curve_segment_tree *tree, const double *params, const double *samples,
                        const std::vector<int> &starts)
{
    // The list holds one boundary more than there are pieces: starts {0, 2, 4} make two pieces of
    // two sample intervals. Fewer than two boundaries is a failure.
    const int count = static_cast<int>(starts.size()) - 1;
    if (count < 1 || !allocate_pieces(tree, count)) return -1;
    // Neighbours are built from the same boundary sample, so the P1 and t1 of one piece equal the
    // P0 and t0 of the next. The walks in find_curve_separation and first_end_beyond rely on this
    // when they test a single end of each piece.
    for (int i = 0; i < count; ++i)
        set_piece(tree->segments[i], params[starts[i]], params[starts[i + 1]], samples + 6 * starts[i],
                  samples + 6 * starts[i + 1], false);
    return 0;
}

// The band is two hundredths of the range's length: on 0 to 10 it is 0.2, so 0.15 counts as close
// to the start, provided that the start is a shared end. A reversed range gives the same band.
bool close_to_range_end(double t, const double *range, bool start_shared, bool end_shared)
{
    const double band = 0.02 * std::fabs(range[1] - range[0]);
    return (start_shared && std::fabs(t - range[0]) <= band) || (end_shared && std::fabs(t - range[1]) <= band);
}

// Files one record by its kind: 1 becomes a crossing attribute and 2 a narrow place. A record near
// an end that the two edges share is turned into kind 3 and writes no attribute, since the edges
// are expected to meet there.
void record_intersection(Segment_intersection *hit, const int *shared, const double *range_a,
                         const double *range_b, Gco_data *gco_data, int face_id, int curve_a, int curve_b, double tol)
{
    // Set before any of the exits below, so that a record dropped as a duplicate or as too near a
    // vertex also counts as handled and is not taken up again by a later call.
    hit->reported = curve_b;
    // The flags come in the order a start, b start, a end, b end, so curve a uses entries 0 and 2
    // and curve b entries 1 and 3. One parameter near a shared end is enough.
    if (close_to_range_end(hit->param_own, range_a, shared[0], shared[2]) ||
        close_to_range_end(hit->param_other, range_b, shared[1], shared[3]))
        hit->kind = 3;
    if (hit->kind == 1) {
        // One crossing found from several pairs is recorded once.
        int position = -1;
        for (int f = find_attribute(gco_data, face_id, FACE_SELF_INTERSECT, &position); f == 0;
             f = find_next_attribute(gco_data, face_id, FACE_SELF_INTERSECT, &position)) {
            double v[5];
            int n = 5;
            if (get_double_attribute_values(gco_data, face_id, position, &n, v) != 0 || n != 5) continue;
            // Compared by place alone, with squared distances to save the root: a crossing within
            // tol of a recorded one is dropped even when the recorded one names other curves.
            if (edge_uv::dist2_3(v + 2, hit->point_own) < tol * tol) return;
        }
        // The curve numbers travel as doubles in the first two values. Readers such as
        // delete_first_naming depend on that position and convert them back.
        const double values[5] = {double(curve_a), double(curve_b), hit->point_own[0], hit->point_own[1],
                                  hit->point_own[2]};
        add_double_arr_attribute(gco_data, face_id, FACE_SELF_INTERSECT, "FACE_SELF_INTERSECT", 5, values);
    } else if (hit->kind == 2) {
        int position = -1;
        for (int f = find_attribute(gco_data, face_id, FACE_MIN_WIDTH, &position); f == 0;
             f = find_next_attribute(gco_data, face_id, FACE_MIN_WIDTH, &position)) {
            double v[9];
            int n = 9;
            if (get_double_attribute_values(gco_data, face_id, position, &n, v) != 0 || n != 9) continue;
            int a = 0, b = 0;
            if (double_to_int(v[0], &a) != 0 || double_to_int(v[1], &b) != 0) continue;
            // The pair is matched in either order, because the same two curves may be tested once
            // from each side.
            if (!((a == curve_a && b == curve_b) || (a == curve_b && b == curve_a))) continue;
            // A pair keeps one attribute with its smallest distance: a stored 0.02 is replaced by
            // a new 0.01 together with both points, while a new 0.03 changes nothing.
            if (v[2] > hit->distance) {
                v[2] = hit->distance;
                std::copy(hit->point_own, hit->point_own + 3, v + 3);
                std::copy(hit->point_other, hit->point_other + 3, v + 6);
                set_double_attribute_values(gco_data, face_id, position, 9, v);
            }
            // The pair has its attribute, updated or not, so the code below must not add a second
            // one.
            return;
        }
        const double values[9] = {double(curve_a),    double(curve_b),    hit->distance,
                                  hit->point_own[0],  hit->point_own[1],  hit->point_own[2],
                                  hit->point_other[0], hit->point_other[1], hit->point_other[2]};
        add_double_arr_attribute(gco_data, face_id, FACE_MIN_WIDTH, "FACE_MIN_WIDTH", 9, values);
    }
}

} // namespace

int build_conic_segments(Gco_conic *conic, Curve_segment_tree *tree)
{
    const double a = conic->start_angle, b = conic->end_angle;
    const double pieces = 1.0 + b - a;
    // Written as a negated comparison so that a NaN range fails as well as a huge one, before the
    // count is used to size the arrays.
    if (!(pieces < MAX_PIECES) || !std::isfinite(a)) return -1;
    const int count = clamped_int(pieces, 1, INT_MAX);
    const double h = (b - a) / count;
    std::vector<double> params(count + 1), samples(6 * static_cast<size_t>(count + 1));
    // The last parameter is the end angle itself, because a + count * h may round to slightly past
    // it.
    for (int i = 0; i <= count; ++i) params[i] = i == count ? b : a + i * h;
    if (eval_conic_derivs(conic, count + 1, params.data(), 0, samples.data()) != 0) return -1;
    // Each sample is a boundary here, so piece i runs from sample i to sample i + 1.
    std::vector<int> starts(count + 1);
    for (int i = 0; i <= count; ++i) starts[i] = i;
    return pieces_from_samples(tree, params.data(), samples.data(), starts);
}

int build_string_segments(Gco_string *string, Curve_segment_tree *tree)
{
    if (!string || string->nsections < 1 || !string->sections) return -1;
    const int n = string->sections[0].npoints;
    if (n < 2 || !string->sections[0].points) return -1;
    // A string of n points has n - 1 legs, and leg i takes the parameters i to i + 1.
    if (!allocate_pieces(tree, n - 1)) return -1;
    const double *p = string->sections[0].points;
    for (int i = 0; i + 1 < n; ++i) {
        double a[6], b[6];
        for (int c = 0; c < 3; ++c) {
            a[c] = p[3 * i + c];
            b[c] = p[3 * (i + 1) + c];
            // The parameter grows by 1 along a leg, so the derivative is the difference of its
            // ends, the same at both: from (0,0,0) to (2,0,0) it is (2,0,0). A leg between equal
            // points gets a zero tangent.
            a[3 + c] = b[3 + c] = b[c] - a[c];
        }
        set_piece(tree->segments[i], i, i + 1, a, b, true);
    }
    return 0;
}

namespace {

// About eight pieces per millimetre of the sample polygon, each at least
// two sample intervals long.
int coarse_pieces(Curve_segment_tree *tree, const double *params, const double *samples, int nsamples)
{
    // The polygon through the samples stands in for the arc length, which it can only fall short
    // of; the count derived from it is a guide and needs no more accuracy.
    double length = 0.0;
    for (int i = 1; i < nsamples; ++i) length += std::sqrt(edge_uv::dist2_3(samples + 6 * (i - 1), samples + 6 * i));
    const double units = translator_options.units > 0.0 ? translator_options.units : 1.0;
    const double wanted = 8.0 * length * units;
    if (!std::isfinite(wanted)) return -1;
    // More pieces than samples cannot be made; the bound keeps the
    // conversion in range.
    const int b = clamped_int(std::min(wanted, double(nsamples)), 1, INT_MAX);
    // With 1001 samples and 80 pieces wanted the stride is 1000 / 80 = 12. The boundaries are then
    // 0, 12, up to 996, and finally 1000: 84 pieces, of which the last takes the 4 intervals left
    // over.
    const int stride = std::max(2, (nsamples - 1) / b);
    std::vector<int> starts;
    for (int s = 0; s < nsamples - 1; s += stride) starts.push_back(s);
    // The loop stops short of the last sample, so adding it here closes the tree at the curve's
    // end without listing a boundary twice.
    starts.push_back(nsamples - 1);
    return pieces_from_samples(tree, params, samples, starts);
}

// The pcurve's evaluation cache, built when missing: its samples (the
// knots and the points added inside spans that turn, each with its point
// and first derivative) are where the curve is cut, so that no piece spans
// a bend its end tangents cannot bound. Null when it cannot be had.
const Gco_pcurve_segment_data *cache_samples(Gco_pcurve *pcurve)
{
    // The cache stays attached to the pcurve, so later calls find it there and the caller of this
    // function must not free it.
    if (!pcurve->segment_data && make_pcurve_segment_data(pcurve) != 0) return nullptr;
    const Gco_pcurve_segment_data *data = pcurve->segment_data;
    if (!data || data->nsamples < 2 || !data->sample_params || !data->samples) return nullptr;
    return data;
}

} // namespace

int build_coarse_pcurve_segments(Gco_pcurve *pcurve, Curve_segment_tree *tree)
{
    // set_piece copies the values it needs out of the samples, so the finished tree holds no
    // pointer into the cache.
    const Gco_pcurve_segment_data *data = cache_samples(pcurve);
    if (!data) return -1;
    return coarse_pieces(tree, data->sample_params, data->samples, data->nsamples);
}

int build_pcurve_segments(Gco_pcurve *pcurve, Curve_segment_tree *tree)
{
    const Gco_pcurve_segment_data *data = cache_samples(pcurve);
    if (!data) return -1;
    const int n = data->nsamples;
    // 200 samples still give 199 pieces, one per interval; from 201 on the stride of at least 2
    // brings the count down, to 100 at most for 201 samples.
    if (n > 200) return coarse_pieces(tree, data->sample_params, data->samples, n);
    std::vector<int> starts(n);
    for (int i = 0; i < n; ++i) starts[i] = i;
    return pieces_from_samples(tree, data->sample_params, data->samples, starts);
}

// Walks the tree depth first. A piece with a record is filed and its subtree is not entered; a
// piece without one passes the search on to its subtree. A null tree is an empty one.
int check_face_segment_self_intersection(Curve_segment_tree *a, int a_start_shared, int b_start_shared,
                                         int a_end_shared, int b_end_shared, const double *range_a,
                                         const double *range_b, Gco_data *gco_data, int face_id, int curve_a,
                                         int curve_b, double tol)
{
    if (!a) return 0;
    const int shared[4] = {a_start_shared, b_start_shared, a_end_shared, b_end_shared};
    for (int i = 0; i < a->count; ++i) {
        Curve_segment &s = a->segments[i];
        if (!s.hit) {
            if (s.sub)
                check_face_segment_self_intersection(s.sub, a_start_shared, b_start_shared, a_end_shared,
                                                     b_end_shared, range_a, range_b, gco_data, face_id, curve_a,
                                                     curve_b, tol);
            continue;
        }
        // The value -1 marks a record not yet handled, and record_intersection replaces it, so
        // calling this again on the same tree adds nothing.
        if (s.hit->reported != -1) continue;
        record_intersection(s.hit, shared, range_a, range_b, gco_data, face_id, curve_a, curve_b, tol);
    }
    return 0;
}

// ---- where two edges part at a shared vertex -----------------------------------------------------------

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The pointers lead into the tree's own segments and last as long as those do. The tangent follows
// the rising parameter, so at end -1 it points out of the curve through the vertex, and callers
// have to multiply by the end to get the direction of departure.
void tree_end(const Curve_segment_tree *t, int end, const double **point, const double **tangent, double *param)
{
    const Curve_segment &s = end == 1 ? t->segments[0] : t->segments[t->count - 1];
    *point = end == 1 ? s.P0 : s.P1;
    *tangent = end == 1 ? s.D0 : s.D1;
    *param = end == 1 ? s.t0 : s.t1;
}

double tree_start(const Curve_segment_tree *t) { return t->segments[0].t0; }
double tree_finish(const Curve_segment_tree *t) { return t->segments[t->count - 1].t1; }

// tree_end, tree_start and tree_finish index the array without looking, so a tree has to pass this
// test before it reaches them.
bool usable_tree(const Curve_segment_tree *t) { return t && t->count > 0 && t->segments; }

// The cast trusts the type tag, so type and curve must be set together. A type without a case
// counts as a failed evaluation.
bool eval_tree_point(const Curve_segment_tree *t, double param, double *point)
{
    switch (t->type) {
    case GCO_CONIC: return eval_conic_points(static_cast<Gco_conic *>(t->curve), 1, &param, 0, point) == 0;
    case GCO_STRING: return eval_string_points(static_cast<Gco_string *>(t->curve), 1, &param, 0, point) == 0;
    case GCO_PCURVE: return eval_pcurve_points(static_cast<Gco_pcurve *>(t->curve), 1, &param, 0, point) == 0;
    default: return false;
    }
}

bool project_onto(const Curve_segment_tree *t, const double *point, double tol, double *param, double *distance)
{
    double foot[3];
    return project_point_to_curve_data(t->curve, t->type, point, tol, foot, param, distance) == 0;
}

// The range widened by a thousandth of its length at both ends.
void widened(const double *range, double *out)
{
    // A reversed range is put in order first: both 0 to 2 and 2 to 0 become -0.002 to 2.002. This
    // admits a projection that lands a rounding error outside the range.
    const double lo = std::min(range[0], range[1]), hi = std::max(range[0], range[1]), w = 0.001 * (hi - lo);
    out[0] = lo - w;
    out[1] = hi + w;
}

// The first segment end point of a, walking away from the shared end,
// farther than tol from b.
bool first_end_beyond(const Curve_segment_tree *a, const Curve_segment_tree *b, int end_a, double tol,
                      double *param_a, double *param_b)
{
    const double small = 1e-5 * tol;
    auto try_end = [&](const Curve_segment &s) {
        double t, d;
        // A failed projection counts as not beyond, so the walk goes on to the next end point
        // rather than giving up.
        if (!project_onto(b, s.P1, small, &t, &d) || !(d > tol)) return false;
        *param_a = s.t1;
        *param_b = t;
        return true;
    };
    if (end_a == 1) {
        for (int i = 0; i < a->count; ++i)
            if (try_end(a->segments[i])) return true;
    } else {
        // The P1 of the last segment is the shared vertex itself, so the backward walk begins one
        // segment earlier.
        for (int i = a->count - 2; i >= 0; --i)
            if (try_end(a->segments[i])) return true;
    }
    return false;
}

} // namespace

int find_tangent_crossing_near_curves(const double *point_a, const double *tangent_a, const double *point_b,
                                      const double *tangent_b, double tol, Curve_segment_tree *a,
                                      Curve_segment_tree *b, double *param_a, double *param_b, int *code)
{
    *code = 0;
    double sa, sb, x[3];
    // The crossing has to lie ahead of both points along their tangents; parallel lines or a
    // crossing behind either point leave the code at 0, which is no error.
    if (intersect_lines(point_a, tangent_a, point_b, tangent_b, &sa, &sb, x) != 1 || sa <= 0.0 || sb <= 0.0) return 0;
    // This is the square of half of tol, for comparison with squared distances: tol 0.01 gives
    // 0.000025, that is 0.005 squared. A crossing that near to both ends is just the vertex again.
    const double half = 0.25 * tol * tol;
    if (edge_uv::dist2_3(x, point_a) <= half && edge_uv::dist2_3(x, point_b) <= half) return 0;
    double ta, tb, da, db;
    if (!project_onto(a, x, 1e-4, &ta, &da) || !project_onto(b, x, 1e-4, &tb, &db)) return -1;
    // The feet must fall strictly inside both curves, because a foot on an end says nothing about
    // where the curves part.
    if (ta > tree_start(a) && ta < tree_finish(a) && tb > tree_start(b) && tb < tree_finish(b) && da < tol &&
        db < tol) {
        *code = 2;
        *param_a = ta;
        *param_b = tb;
    }
    return 0;
}

// Looks at the one leg of a that touches the shared vertex. Along a straight leg the distance from
// b is taken to grow in proportion from the vertex, so one measurement at the leg's far end gives
// the place where it passes tol.
int find_line_separation(Curve_segment_tree *a, Curve_segment_tree *b, int end_a, double tol, const double *range_b,
                         double *param_a, double *param_b, int *code)
{
    if (!usable_tree(a) || !usable_tree(b) || a->type != GCO_STRING || b->type != GCO_STRING) return -1;
    const Curve_segment &leg = end_a == 1 ? a->segments[0] : a->segments[a->count - 1];
    const double *far = end_a == 1 ? leg.P1 : leg.P0;
    const double small = 1e-5 * tol;
    double t, d;
    if (!project_onto(b, far, small, &t, &d)) return -1;
    // If even the far end is within tol, the leg runs along b for its whole length.
    if (d < tol) {
        *code = 3;
        return 0;
    }
    double w[2];
    widened(range_b, w);
    // A foot outside b's range belongs to the extension of the curve, not to the edge, so no
    // answer is given and the caller tries another way.
    if (!(t > w[0] && t < w[1])) return -1;
    // The factor 1.01 puts the point just beyond tol instead of on it. With tol 0.01 and d 0.04, k
    // is 0.2525: a leg from 3 to 4 gives 3.2525 from its start and 3.7475 from its end.
    const double k = 1.01 * tol / d;
    const double param = end_a == 1 ? leg.t0 + k * (leg.t1 - leg.t0) : leg.t1 + k * (leg.t0 - leg.t1);
    const double f = (param - leg.t0) / (leg.t1 - leg.t0);
    double p[3];
    for (int c = 0; c < 3; ++c) p[c] = leg.P0[c] + f * (leg.P1[c] - leg.P0[c]);
    double tb;
    // The proportion yields a place on a only; the matching parameter on b comes from projecting
    // that point.
    if (!project_onto(b, p, small, &tb, &d)) return -1;
    *param_a = param;
    *param_b = tb;
    *code = 2;
    return 0;
}

// Brackets the parting place on a between a parameter still within tol of b and one beyond it,
// then halves the bracket. The code also tells how far a failed call came: 0 when the vertex could
// not be projected, 1 when the trouble lay at the far end. segment_end_angle uses this to choose
// its fallback.
int find_curve_separation(Curve_segment_tree *a, Curve_segment_tree *b, int end_a, double tol, const double *range_b,
                          double *param_a, double *param_b, int *code)
{
    *code = 0;
    if (!usable_tree(a) || !usable_tree(b)) return -1;
    const double small = 1e-5 * tol;
    double w[2];
    widened(range_b, w);
    const double *pa, *ta;
    double shared;
    tree_end(a, end_a, &pa, &ta, &shared);
    double t, d;
    if (!project_onto(b, pa, small, &t, &d)) return -1;
    *code = 1;
    // The curves are already farther apart than tol at the vertex, so they part right there.
    if (d > tol) {
        *param_a = shared;
        *param_b = t;
        return 0;
    }
    const double *pf, *tf;
    double far;
    tree_end(a, -end_a, &pf, &tf, &far);
    if (!project_onto(b, pf, small, &t, &d) || !(t > w[0] && t < w[1])) return -1;
    bool beyond = false;
    // From here on g is the last parameter known to be within tol and f the nearest known to be
    // beyond it. They may lie in either order, as the midpoint below does not mind.
    double f = far, g = shared;
    if (!(d < tol)) {
        beyond = true;
        *param_a = far;
        *param_b = t;
    }
    // Points walking away from the shared vertex until one lies beyond tol.
    auto visit = [&](double param, const double *point) {
        double tb, db;
        // A point that cannot be projected moves neither end of the bracket.
        if (!project_onto(b, point, small, &tb, &db)) return false;
        if (db > tol) {
            beyond = true;
            f = param;
            *param_a = param;
            *param_b = tb;
            return true;
        }
        g = param;
        return false;
    };
    if (a->count == 1) {
        const Curve_segment &s = a->segments[0];
        // A single piece has no inner joints to test, so points at a fifth, two, three and four
        // fifths are used, counted from the shared end: on 0 to 10 these are 2, 4, 6, 8 or 8, 6,
        // 4, 2.
        for (int k = 1; k <= 4; ++k) {
            const double frac = end_a == 1 ? 0.2 * k : 1.0 - 0.2 * k;
            const double param = s.t0 + frac * (s.t1 - s.t0);
            double p[3];
            if (!eval_tree_point(a, param, p)) {
                // For a pcurve the chord's point replaces one that cannot be evaluated; for other
                // types the step is skipped.
                if (a->type != GCO_PCURVE) continue;
                for (int c = 0; c < 3; ++c) p[c] = s.P0[c] + frac * (s.P1[c] - s.P0[c]);
            }
            if (visit(param, p)) break;
        }
    } else if (end_a == 1) {
        // Only the inner joints are visited, as both ends of the curve have been measured above.
        for (int i = 0; i <= a->count - 2; ++i)
            if (visit(a->segments[i].t1, a->segments[i].P1)) break;
    } else {
        for (int i = a->count - 1; i >= 1; --i)
            if (visit(a->segments[i].t0, a->segments[i].P0)) break;
    }
    if (!beyond) {
        *code = 3;
        return 0;
    }
    // Five halvings shrink the bracket to a thirty-second: 0.2 to 0.4 ends 0.00625 wide. The
    // outputs are written on the beyond side alone, so the reported place is always one measured
    // farther than tol.
    for (int step = 0; step < 5; ++step) {
        double m = 0.5 * (g + f), p[3], tb = 0.0, db = 0.0;
        bool ok = false;
        for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
            ok = eval_tree_point(a, m, p) && project_onto(b, p, small, &tb, &db);
            // Retreats towards the side known to be within tol until a point can be had; after
            // five failures the last good answer stands.
            if (!ok) m = 0.5 * (m + g);
        }
        if (!ok) break;
        if (db > tol) {
            f = m;
            *param_a = m;
            *param_b = tb;
        } else {
            g = m;
        }
    }
    *code = 2;
    return 0;
}

int segment_end_angle(Curve_segment_tree *a, Curve_segment_tree *b, int end_a, int end_b, double tol,
                      double *range_a, double *range_b, double *param_a, double *param_b, int *state)
{
    *state = 0;
    if (!usable_tree(a) || !usable_tree(b)) return -1;
    const double *pa, *ta, *pb, *tb;
    double sa, sb;
    tree_end(a, end_a, &pa, &ta, &sa);
    tree_end(b, end_b, &pb, &tb, &sb);
    // Multiplying by both ends turns the product of the tangents into that of the departure
    // directions. Where one curve ends and the next goes straight on, the tangents agree but s is
    // -1, so they count as leaving in opposite directions.
    const double s = end_a * end_b;
    if (dot3(ta, tb) * s <= 0.0) {
        double ab[3], ba[3];
        for (int c = 0; c < 3; ++c) {
            ab[c] = pb[c] - pa[c];
            ba[c] = -ab[c];
        }
        // Needs a real gap between the two end points: if they coincide, ab is zero and both
        // products fail. The call's result is not passed on, so a failed projection leaves state
        // 0, no answer.
        if (dot3(ab, ta) * s > 1e-6 && dot3(ba, tb) * s > 1e-6)
            find_tangent_crossing_near_curves(pa, ta, pb, tb, tol, a, b, param_a, param_b, state);
        return 0;
    }
    if (a->type == GCO_STRING && b->type == GCO_STRING) {
        if (find_line_separation(a, b, end_a, tol, range_b, param_a, param_b, state) == 0) return 0;
        // The roles are swapped, and the output pointers with them, so that param_a still receives
        // the parameter on a.
        if (find_line_separation(b, a, end_b, tol, range_a, param_b, param_a, state) == 0) return 0;
    }
    *state = 0;
    if (find_curve_separation(a, b, end_a, tol, range_b, param_a, param_b, state) == 0) return 0;
    // Kept aside because the next call overwrites the state.
    const int from_a = *state;
    if (find_curve_separation(b, a, end_b, tol, range_a, param_b, param_a, state) == 0) return 0;
    const int from_b = *state;
    // Code 1 together with a failure means that the vertex was projected but the far end was not
    // usable. The nearer segment ends may still show where the curves part.
    if (from_a == 1 && first_end_beyond(a, b, end_a, tol, param_a, param_b)) {
        *state = 2;
        return 0;
    }
    if (from_b == 1 && first_end_beyond(b, a, end_b, tol, param_b, param_a)) {
        *state = 2;
        return 0;
    }
    return -1;
}
