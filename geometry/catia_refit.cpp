// The refit of a face's NURBS psurface into the form CATIA V4 face records
// need: piecewise Bezier (every inner knot exactly degree times) and, for
// the conversion, one unit of parameter per patch with the pairs of old and
// new breakpoints that remap the face's uv curves. On request a strip of two
// control columns or rows has its runs of narrow spans merged into wider
// refitted spans (the Tarnwick approximation), so that no patch is narrower
// than a minimum width.
#include "geometry/catia_geometry.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// ---- lines of the working net ---------------------------------------------------------------------------

// The working net seen along one direction: point i of line l is column i of
// row l (along u) or row i of column l (along v).
struct Net_view {
    double *net;
    double *weights;
    // The counts are pointers to the caller's own variables, so count(), across() and index()
    // follow each insertion or removal at once. A count read into a local before such a change is
    // stale afterwards.
    int *ncols;
    int *nrows;
    bool along_u;
    int count() const { return along_u ? *ncols : *nrows; }
    int across() const { return along_u ? *nrows : *ncols; }
    // Points are packed row by row at the current column count, not at the largest one the block
    // can hold. A change of the column count therefore moves every row but the first.
    long index(int i, int l) const { return along_u ? static_cast<long>(l) * *ncols + i : static_cast<long>(i) * *ncols + l; }
    double *point(int i, int l) const { return net + 3 * index(i, l); }
};

// Removes line i (a column or a row) of points and weights.
void remove_line(const Net_view &v, int i, int rational)
{
    const int nc = *v.ncols, nr = *v.nrows;
    if (v.along_u) {
        // Compacts in place from the front: k never runs ahead of from, so no point is overwritten
        // before it has been read. With 3 columns, 2 rows and i = 1, the points 0, 2, 3, 5 land at
        // 0, 1, 2, 3.
        long k = 0;
        for (int r = 0; r < nr; ++r)
            for (int c = 0; c < nc; ++c) {
                if (c == i) continue;
                const long from = static_cast<long>(r) * nc + c;
                std::memmove(v.net + 3 * k, v.net + 3 * from, sizeof(double) * 3);
                if (rational) v.weights[k] = v.weights[from];
                ++k;
            }
        --*v.ncols;
    } else {
        // Rows are contiguous, so removing one is a single move of the rows behind it; for the
        // last row the size is zero and only the count changes.
        std::memmove(v.net + 3L * i * nc, v.net + 3L * (i + 1) * nc, sizeof(double) * 3 * static_cast<size_t>(nr - i - 1) * nc);
        if (rational)
            std::memmove(v.weights + static_cast<long>(i) * nc, v.weights + static_cast<long>(i + 1) * nc,
                         sizeof(double) * static_cast<size_t>(nr - i - 1) * nc);
        --*v.nrows;
    }
}

double coincidence_tol()
{
    // The tolerance shrinks as the units factor grows: a factor of 10 gives 0.0002. A factor of
    // 1e-4 or less, zero included, falls back to 0.002 instead of being divided by.
    const double f = translator_options.units;
    return f > 1e-4 ? 0.002 / f : 0.002;
}

// Takes up to surplus copies of value out of the knots, together with one line of points for each,
// and leaves at least degree copies. A value that is not found, or has fewer than degree copies,
// changes nothing.
void reduce_knot_multiplicity(const Net_view &v, int degree, double *knots, int rational, double value, int surplus,
                              double tol)
{
    // Knot vectors here hold count + degree - 1 values, so a clamped end has degree copies, not
    // degree + 1.
    int m = v.count() + degree - 1;
    if (m < 2) return;
    const double f = 1e-7 * (knots[m - 1] - knots[0]);
    int h = 0;
    while (h < m && std::fabs(knots[h] - value) > f) ++h;
    if (h == m) return;
    auto run_length = [&] {
        int copies = 0;
        while (h + copies < m && std::fabs(knots[h + copies] - value) <= f) ++copies;
        return copies;
    };
    int copies = run_length();
    if (copies < degree) return;
    // The bound copies - degree holds even when the caller asks for more: degree 3 with 5 copies
    // allows two removals at most.
    for (int left = std::min(surplus, copies - degree); left > 0; --left) {
        // With more than degree copies from position h on, the points h and h + 1 of every line
        // both lie at this knot value. One of them is redundant only if they agree in all lines
        // across the net, so a single differing line stops the removal.
        bool same = h + 1 < v.count();
        for (int l = 0; same && l < v.across(); ++l) {
            const double *a = v.point(h, l), *b = v.point(h + 1, l);
            for (int c = 0; c < 3; ++c)
                if (std::fabs(a[c] - b[c]) > tol) same = false;
        }
        if (!same) {
            // The points differ: the surplus copies move a little towards
            // the next knot, so that the value stays close while a span of
            // its own separates the two points.
            if (h + copies < m && knots[h + copies] - value > 10.0 * f) {
                const double next = knots[h + copies];
                // Both factors carry the knot more than f away from value, so that
                // inner_knot_groups sees it as a value of its own: a gap of 20 f moves it by 2 f,
                // a gap of 200 f also by 2 f. With a gap of 10 f or less there is no room for this
                // and the knots stay as they are.
                const double moved = value + (next - value) * (next - value <= 100.0 * f ? 0.1 : 0.01);
                // All surplus copies go to the same new value, while the first degree copies stay.
                // The new value usually has fewer than degree copies itself, which the next pass
                // of bezier_form_direction fills up.
                for (int i = h + degree; i < h + copies; ++i) knots[i] = moved;
            }
            return;
        }
        // Knot and point line go together, which keeps the knot count at count + degree - 1; m is
        // lowered by hand because it is a local copy.
        std::memmove(knots + h, knots + h + 1, sizeof(double) * static_cast<size_t>(m - h - 1));
        --m;
        remove_line(v, h + 1, rational);
        --copies;
    }
}

// Groups of one direction's knots: values within the merge tolerance set to
// the group's value; each group's first position and copies.
struct Knot_group {
    int first, copies;
};

// Looks at positions d to n - 1 only, behind the d copies of the start value and up to the first
// copy of the end value. For d = 3, n = 7 and knots 0 0 0 1 1 1 2 2 2 it returns one group, first
// 3 with 3 copies; the group begun at position 6 is dropped again.
std::vector<Knot_group> inner_knot_groups(double *knots, int n, int d)
{
    std::vector<Knot_group> groups;
    const int m = n + d - 1;
    const double f = 1e-7 * (knots[m - 1] - knots[0]);
    double current = knots[0];
    for (int i = d; i <= n - 1; ++i) {
        // The comparison is with the first value of the group, not with the previous knot, so a
        // chain of tiny steps cannot drift beyond the tolerance within one group.
        if (knots[i] > current + f) {
            current = knots[i];
            groups.push_back({i, 1});
        } else {
            // Near copies are made exactly equal in the caller's array; this function changes the
            // knots as well as reading them.
            knots[i] = current;
            if (!groups.empty()) ++groups.back().copies;
        }
    }
    // The last group is the end value, which is no inner breakpoint.
    if (!groups.empty() && groups.back().first == n - 1) groups.pop_back();
    return groups;
}

// One direction into Bezier form. 0, or -1 when the room is too small.
int bezier_form_direction(const Net_view &v, int d, double *knots, int rational, int room)
{
    const double tol = coincidence_tol();
    // A surplus that cannot be removed is moved off its knot and needs its
    // own missing copies: a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        bool changed = false;
        std::vector<Knot_group> groups = inner_knot_groups(knots, v.count(), d);
        // Goes from the last group to the first, because insertions and removals shift the knots
        // behind them. The positions of the groups still to come stay valid that way.
        for (size_t g = groups.size(); g-- > 0;) {
            const Knot_group &k = groups[g];
            const double value = knots[k.first];
            if (k.copies < d) {
                // The room is checked before the insertion, since the arrays are not grown here. A
                // refusal can leave the net partly converted, so callers should pass a working
                // copy.
                if (v.count() + d - k.copies > room) return -1;
                if (v.along_u)
                    insert_psurface_knot_u(v.net, v.ncols, *v.nrows, d, knots, rational, v.weights, value, d - k.copies);
                else
                    insert_psurface_knot_v(v.net, *v.ncols, v.nrows, d, knots, rational, v.weights, value, d - k.copies);
                changed = true;
            } else if (k.copies > d) {
                reduce_knot_multiplicity(v, d, knots, rational, value, k.copies - d, tol);
                // Set even if the reduction could not remove or move anything. Such a knot uses up
                // the passes and is then caught by the check after the loop.
                changed = true;
            }
        }
        // A pass without changes has seen exactly d copies in every group, which is the Bezier
        // form.
        if (!changed) return 0;
    }
    // Still not in Bezier form: the caller refuses the surface.
    for (const Knot_group &k : inner_knot_groups(knots, v.count(), d))
        if (k.copies != d) return -1;
    return 0;
}

// ---- working copies ---------------------------------------------------------------------------------

// The psurface's net, weights and knots with room for the Bezier form.
struct Refit_work {
    std::vector<double> net, weights, uknots, vknots;
    int ncols = 0, nrows = 0, p = 0, q = 0, rational = 0;
    // The capacity of the vectors in points; ncols and nrows are the part in use, packed from the
    // start of the block.
    int max_cols = 0, max_rows = 0;
};

// Columns (rows) the Bezier form can need: every distinct knot value with
// degree copies, and one more value for each that may be moved off.
int bezier_room(const double *knots, int n, int d)
{
    int nd = 0;
    double *values = nullptr;
    int *mults = nullptr;
    // Both arrays come back allocated and are released with free below.
    compress_knot_vector_fixed_tol(knots, n + d - 1, &nd, &values, &mults);
    int surplus = 0;
    for (int i = 0; i < nd; ++i) surplus += mults[i] > d;
    std::free(values);
    std::free(mults);
    // A clamped vector with nd distinct values needs (nd - 1) * d + 1 points, so this leaves one
    // span to spare: nd = 3 and d = 3 need 7 and get 10. The max with n matters when the input has
    // many surplus knots, because psurface_to_bezier_form refuses a count above its room.
    return std::max(n, (nd + surplus) * d + 1);
}

// 0, or -1 after the memory message through print (ERROR or INFO printer).
int load_refit_work(const Gco_psurface *ps, Refit_work &w, int (*print)(const char *, ...))
{
    // A surface of the wrong type or with inconsistent counts is refused without a message; only
    // the allocation failures below print one.
    if (!ps || ps->type != 'n' || !ps->rows || !ps->uknots || !ps->vknots || ps->degree_u < 1 || ps->degree_v < 1 ||
        ps->ncols < ps->degree_u + 1 || ps->nrows < ps->degree_v + 1)
        return -1;
    w.ncols = ps->ncols;
    w.nrows = ps->nrows;
    w.p = ps->degree_u;
    w.q = ps->degree_v;
    w.rational = ps->rational;
    w.max_cols = bezier_room(ps->uknots, w.ncols, w.p);
    w.max_rows = bezier_room(ps->vknots, w.nrows, w.q);
    const size_t room = static_cast<size_t>(w.max_cols) * w.max_rows;
    try {
        w.net.resize(3 * room);
        w.weights.resize(room);
    } catch (...) {
        print("Error - Not enough memory to hold surface\n");
        return -1;
    }
    try {
        // Only the n + d - 1 valid knots are copied from the source. The resize afterwards adds
        // the tail that later insertions grow into, and must not be folded into the copy, which
        // would read past the source arrays.
        w.uknots.assign(ps->uknots, ps->uknots + w.ncols + w.p - 1);
        w.vknots.assign(ps->vknots, ps->vknots + w.nrows + w.q - 1);
        w.uknots.resize(static_cast<size_t>(w.max_cols + w.p - 1));
        w.vknots.resize(static_cast<size_t>(w.max_rows + w.q - 1));
    } catch (...) {
        print("Error - memory allocation failure\n");
        return -1;
    }
    for (int r = 0; r < w.nrows; ++r)
        for (int c = 0; c < w.ncols; ++c) {
            // The source has four doubles per point, the weight last; the work net splits them
            // into three coordinates and a separate weight, laid out with the current column count
            // as row length.
            const size_t i = static_cast<size_t>(r) * w.ncols + c;
            std::memcpy(&w.net[3 * i], ps->rows[r] + 4 * c, sizeof(double) * 3);
            w.weights[i] = ps->rows[r][4 * c + 3];
        }
    return 0;
}

// Joins points and weights again into four doubles per point and builds a new psurface from them.
// Counts and knots come from the work copy, while origin, closure and the other attributes are
// taken over from the source, which is not changed.
Gco_psurface *create_from_work(const Gco_psurface *ps, const Refit_work &w)
{
    std::vector<double> pts(4 * static_cast<size_t>(w.ncols) * w.nrows);
    for (size_t i = 0; i < static_cast<size_t>(w.ncols) * w.nrows; ++i) {
        std::memcpy(&pts[4 * i], &w.net[3 * i], sizeof(double) * 3);
        // A non-rational surface gets weight 1 whatever was loaded, since the steps in between do
        // not maintain its weights.
        pts[4 * i + 3] = w.rational ? w.weights[i] : 1.0;
    }
    return create_psurface(GCO_CREATE_PSURFACE_N, w.p, w.q, w.ncols, w.nrows, pts.data(), ps->extra_value,
                           w.uknots.data(), w.vknots.data(), ps->origin, ps->uniform_u, ps->uniform_v, ps->rational,
                           ps->uclosed, ps->vclosed, ps->iges_type, ps->planar);
}

int bezier_form(Refit_work &w)
{
    return psurface_to_bezier_form(w.net.data(), &w.ncols, &w.nrows, w.p, w.q, w.uknots.data(), w.vknots.data(),
                                   w.weights.data(), w.rational, w.max_cols, w.max_rows);
}

// The breakpoint pairs of one direction and its knots renumbered 0, 1, 2, ...
int unit_breakpoints(std::vector<double> &knots, int n, int d, int *nb, double **old_b, double **new_b)
{
    // Relies on the Bezier form, where breakpoint k sits at position k * d. For n = 7, d = 3 and
    // knots 0 0 0 0.4 0.4 0.4 1 1 1 there are 3 breakpoints: old 0, 0.4, 1 against new 0, 1, 2.
    const int count = (n - 1) / d + 1;
    double *o = static_cast<double *>(std::malloc(sizeof(double) * count));
    double *nw = static_cast<double *>(std::malloc(sizeof(double) * count));
    if (!o || !nw) {
        std::free(o);
        std::free(nw);
        return -1;
    }
    for (int k = 0; k < count; ++k) {
        // The old value has to be read before the loop below overwrites its d copies; the next
        // breakpoint lies just behind them and is still untouched.
        o[k] = knots[static_cast<size_t>(k) * d];
        nw[k] = k;
        for (int i = k * d; i < k * d + d && i < n + d - 1; ++i) knots[i] = k;
    }
    *nb = count;
    *old_b = o;
    *new_b = nw;
    return 0;
}

// Loads a working copy, brings it into Bezier form, merges narrow spans if asked, and only then
// renumbers the knots, so that the breakpoint pairs describe the spans that remain. On success the
// caller owns the four arrays, to be released with free, and the new psurface.
int convert_for_catia(Gco_psurface *psurface, double min_width, int (*print)(const char *, ...), int *nbu,
                      double **old_u, double **new_u, int *nbv, double **old_v, double **new_v, Gco_psurface **out)
{
    if (!nbu || !old_u || !new_u || !nbv || !old_v || !new_v || !out) return -1;
    *old_u = *new_u = *old_v = *new_v = nullptr;
    *nbu = *nbv = 0;
    *out = nullptr;
    Refit_work w;
    if (load_refit_work(psurface, w, print) != 0 || bezier_form(w) != 0) return -1;
    // The merge handles only nets with two columns or two rows; others go on unmerged whatever the
    // minimum width.
    if (min_width > 0.0 && (w.ncols == 2 || w.nrows == 2) &&
        approximate_narrow_patches(w.net.data(), &w.ncols, &w.nrows, w.p, w.q, w.uknots.data(), w.vknots.data(),
                                   w.weights.data(), w.rational, min_width) != 0) {
        print_progress_info("Error in tarnwick refit option\n");
        // Starts again from the source psurface, not from the work copy. The plain variant passes
        // a width of 0, so it cannot come back to this branch.
        return convert_psurface_for_catia_plain(psurface, nbu, old_u, new_u, nbv, old_v, new_v, out);
    }
    if (unit_breakpoints(w.uknots, w.ncols, w.p, nbu, old_u, new_u) != 0 ||
        unit_breakpoints(w.vknots, w.nrows, w.q, nbv, old_v, new_v) != 0) {
        print("Error - memory allocation failure\n");
        // If the v arrays failed, the u arrays already exist and are released here; if the u
        // arrays failed, these pointers are still null and free ignores them.
        std::free(*old_u);
        std::free(*new_u);
        *old_u = *new_u = nullptr;
        return -1;
    }
    *out = create_from_work(psurface, w);
    if (*out) return 0;
    // Without a surface the breakpoint pairs are of no use, so all four arrays are released and
    // the caller has nothing to clean up.
    for (double **a : {old_u, new_u, old_v, new_v}) {
        std::free(*a);
        *a = nullptr;
    }
    *nbu = *nbv = 0;
    return -1;
}

// ---- the narrow-span merge --------------------------------------------------------------------------------

// The strip's two boundary curves along the direction (degree d, knots K):
// boundary b point i.
struct Strip {
    // The strip owns nothing: net, weights and K are the caller's arrays, which approximate_strip
    // rewrites at its end. n keeps the input length until then.
    double *net;
    double *weights;
    int rational;
    bool along_v;  // two columns: boundaries run along v
    int n;         // points per boundary
    int d;
    const double *K;
    const double *point(int b, int i) const { return net + 3 * (along_v ? 2L * i + b : static_cast<long>(b) * n + i); }
    double weight(int b, int i) const
    {
        return rational ? weights[along_v ? 2L * i + b : static_cast<long>(b) * n + i] : 1.0;
    }
    // Valid only in Bezier form, where each span takes d knots and d points beyond its first.
    double knot(int span) const { return K[static_cast<size_t>(span) * d]; }
    double width(int b, int span) const
    {
        // The chord between the two end points of the span, which lie on the curve in Bezier form.
        // A strongly curved span can thus count as narrow although its arc is longer.
        const double *a = point(b, span * d), *z = point(b, (span + 1) * d);
        return std::sqrt((a[0] - z[0]) * (a[0] - z[0]) + (a[1] - z[1]) * (a[1] - z[1]) + (a[2] - z[2]) * (a[2] - z[2]));
    }
};

// The point of span s of boundary b at local parameter t (rational when the
// strip is).
void span_point(const Strip &s, int b, int span, double t, double *out)
{
    // Room for degree + 1 homogeneous points; the degree check at the start of approximate_strip
    // keeps d + 1 below this bound.
    double H[(CATIA_FIT_MAX_ORDER + 12) * 4];
    for (int i = 0; i <= s.d; ++i) {
        const double w = s.weight(b, span * s.d + i);
        const double *p = s.point(b, span * s.d + i);
        // The net holds plain coordinates, so they are multiplied by the weight here for the
        // evaluator.
        for (int c = 0; c < 3; ++c) H[4 * i + c] = p[c] * w;
        H[4 * i + 3] = w;
    }
    eval_rational_bezier(H, 3, s.d, t, out);
}

// Collects the merged strip apart from the input, so that the input spans stay readable during the
// whole merge. Neighbouring spans share a point: k spans hold k * d + 1 points per boundary, k + 1
// breaks and k starts.
struct Strip_output {
    std::vector<double> pts[2];   // points of each boundary
    std::vector<double> wts[2];
    std::vector<double> breaks;   // one value per span end (start included)
    std::vector<int> starts;      // the first input span of each output span
};

// Walks the spans once, copying wide ones and replacing runs with narrow ones by a single fitted
// span on both boundaries. The net, knots and count are written only at the end, so a failed fit
// returns -1 with the strip unchanged.
int approximate_strip(Strip &s, int *count, double *knots, double min_width)
{
    const int d = s.d, spans = (s.n - 1) / d;
    // A strip with fewer than two spans has nothing to merge, and a degree outside the buffers is
    // left alone; both count as success.
    if (d < 1 || d + 1 > CATIA_FIT_MAX_ORDER + 11 || spans < 2) return 0;
    const double b = min_width;
    // One narrow side is enough, as the patch between the boundaries is then narrow at that side.
    auto narrow = [&](int i) { return s.width(0, i) < b || s.width(1, i) < b; };
    Strip_output out;
    for (int k = 0; k < 2; ++k) {
        out.pts[k].assign(s.point(k, 0), s.point(k, 0) + 3);
        out.wts[k].assign(1, s.weight(k, 0));
    }
    out.breaks.push_back(s.knot(0));
    double max_err = -1.0, err_tol = 0.001 * b;
    std::vector<double> samples, params, ctrl(3 * static_cast<size_t>(d + 1));

    auto emit_span = [&](int i) {
        out.starts.push_back(i);
        for (int k = 0; k < 2; ++k)
            for (int j = 1; j <= d; ++j) {
                // Starts at j = 1 because point 0 was already stored as the end of the previous
                // span, or as the start point of the strip.
                const double *p = s.point(k, i * d + j);
                out.pts[k].insert(out.pts[k].end(), p, p + 3);
                out.wts[k].push_back(s.weight(k, i * d + j));
            }
        out.breaks.push_back(s.knot(i + 1));
    };
    auto withdraw_last = [&] {
        out.starts.pop_back();
        for (int k = 0; k < 2; ++k) {
            // Takes off the d points the last span added and leaves the point it shares with its
            // predecessor.
            out.pts[k].resize(out.pts[k].size() - 3 * static_cast<size_t>(d));
            out.wts[k].resize(out.wts[k].size() - d);
        }
        out.breaks.pop_back();
    };
    // Spans E .. L become one span per boundary fitted to samples of them.
    auto emit_group = [&](int E, int L, int D) -> int {
        const double k0 = s.knot(E), k1 = s.knot(L + 1);
        out.starts.push_back(E);
        for (int k = 0; k < 2; ++k) {
            samples.assign(s.point(k, E * d), s.point(k, E * d) + 3);
            params.assign(1, 0.0);
            for (int I = E; I <= L; ++I) {
                const double w = s.width(k, I);
                // The number of samples follows the width on this boundary: D for a narrow span, d
                // + 1 below five times the minimum width, 2 d above that. Wide spans thus weigh
                // more in the fit.
                const int c = w < b ? D : (w < 5 * b ? d + 1 : 2 * d);
                for (int m = 1; m <= c; ++m) {
                    // Gives inner points only: c = 3 samples at 0.25, 0.5 and 0.75. A joint
                    // between two merged spans is not sampled, while the two ends of the group are
                    // added separately.
                    const double t = static_cast<double>(m) / (c + 1);
                    double p[3];
                    span_point(s, k, I, t, p);
                    samples.insert(samples.end(), p, p + 3);
                    // Scales the global knot value to 0 .. 1 over the group. Both boundaries use
                    // the same knots, so their fitted spans keep a common parameter.
                    params.push_back((s.knot(I) + t * (s.knot(I + 1) - s.knot(I)) - k0) / (k1 - k0));
                }
            }
            const double *end = s.point(k, (L + 1) * d);
            samples.insert(samples.end(), end, end + 3);
            params.push_back(1.0);
            const int ns = static_cast<int>(params.size());
            if (fit_bezier_least_squares(samples.data(), ns, params.data(), 3, d + 1, ctrl.data()) != 0) return -1;
            if (k == 1) {
                double e = 0.0;
                bezier_fit_error_newton(samples.data(), ns, params.data(), 3, d + 1, ctrl.data(), err_tol, &e);
                // err_tol follows the largest error so far, so later groups spend Newton steps
                // only on samples that could exceed it.
                if (e > max_err) max_err = err_tol = e;
            }
            for (int j = 1; j <= d; ++j) {
                out.pts[k].insert(out.pts[k].end(), &ctrl[3 * j], &ctrl[3 * j] + 3);
                // The samples are already divided by their weights and the fit is polynomial,
                // hence weight 1 for its points.
                out.wts[k].push_back(1.0);
            }
        }
        out.breaks.push_back(k1);
        return 0;
    };

    for (int v = 0; v < spans;) {
        if (!narrow(v)) {
            emit_span(v++);
            continue;
        }
        double W0 = s.width(0, v), W1 = s.width(1, v);
        int n = 0;
        // n counts the narrow spans after v, so the run is v .. v + n, and W0 and W1 are its
        // lengths on the two boundaries.
        for (int j = v + 1; j < spans && narrow(j); ++j) {
            W0 += s.width(0, j);
            W1 += s.width(1, j);
            ++n;
            // A long run is cut once both sides exceed ten minimum widths, and its last three
            // spans are handed back. If this happens at n = 11, the group is v .. v + 8 and the
            // next one starts with three narrow spans, not with a lone leftover.
            if (W0 > 10 * b && W1 > 10 * b && n > 10) {
                for (int r = 0; r < 3; ++r) {
                    W0 -= s.width(0, v + n);
                    W1 -= s.width(1, v + n);
                    --n;
                }
                break;
            }
        }
        int E = v, L;
        int D = 1;
        if (n > 0 && W0 > b && W1 > b) {
            L = v + n;
            // Fewer spans get more samples each: for d = 3, n = 2 gives 3 per span, while n = 8
            // gives 0 by integer division and is raised to 1.
            D = std::max(1, 2 * d / n);
        } else if (v < spans - 1) {
            // The run alone would stay too narrow, so the next span is taken in whatever its
            // width. If the one after that is narrow too, the group goes on to the end of those
            // narrow spans.
            L = v + 1;
            if (v + 2 < spans && narrow(v + 2)) {
                L = v + 2;
                while (L + 1 < spans && narrow(L + 1)) ++L;
            }
        } else {
            // The last span narrow on its own joins whatever was emitted last.
            E = out.starts.back();
            // There are at least two spans, so something has been emitted before the last one. E
            // goes back to the first input span of that output, so an already merged span is
            // fitted anew from the original curve and not from its earlier fit.
            withdraw_last();
            L = v;
        }
        if (emit_group(E, L, D) != 0) return -1;
        // L is never below v, so each round consumes at least one span and the loop ends.
        v = L + 1;
    }

    const int out_spans = static_cast<int>(out.breaks.size()) - 1;
    // Each group replaces two or more spans by one, so an equal count means that nothing was
    // merged.
    if (out_spans >= spans) return 0;
    // Rewrite the strip: knots first (the count only shrinks), then the net.
    const int npts = out_spans * d + 1;
    int at = 0;
    // s.K points into this same array, so the knots may be overwritten only now that no span is
    // read any more. The breaks give (out_spans + 1) * d values, which is npts + d - 1 as needed.
    for (int k = 0; k <= out_spans; ++k)
        for (int j = 0; j < d; ++j) knots[at++] = out.breaks[k];
    for (int i = 0; i < npts; ++i)
        for (int k = 0; k < 2; ++k) {
            // For two rows, the second boundary starts at npts, the new row length, and no longer
            // at s.n.
            const long idx = s.along_v ? 2L * i + k : static_cast<long>(k) * npts + i;
            std::memcpy(s.net + 3 * idx, &out.pts[k][3 * static_cast<size_t>(i)], sizeof(double) * 3);
            if (s.rational) s.weights[idx] = out.wts[k][i];
        }
    *count = npts;
    print_progress_info("Tarnwick surface approximation has taken place - max error %f\n", max_err);
    return 0;
}

}  // namespace

// ---- Bezier form -------------------------------------------------------------------------------------

void reduce_knot_multiplicity_u(double *net, int *ncols, int *nrows, int degree, double *knots, int rational,
                                double *weights, double value, int surplus, double tol)
{
    // Weights may be null for a non-rational net, which never reads them.
    if (!net || !ncols || !nrows || !knots || (rational && !weights)) return;
    reduce_knot_multiplicity(Net_view{net, weights, ncols, nrows, true}, degree, knots, rational, value, surplus, tol);
}

void reduce_knot_multiplicity_v(double *net, int *ncols, int *nrows, int degree, double *knots, int rational,
                                double *weights, double value, int surplus, double tol)
{
    if (!net || !ncols || !nrows || !knots || (rational && !weights)) return;
    reduce_knot_multiplicity(Net_view{net, weights, ncols, nrows, false}, degree, knots, rational, value, surplus, tol);
}

int psurface_to_bezier_form(double *net, int *ncols, int *nrows, int p, int q, double *uknots, double *vknots,
                            double *weights, int rational, int max_cols, int max_rows)
{
    if (!net || !ncols || !nrows || !uknots || !vknots || !weights || p < 1 || q < 1 || *ncols < p + 1 ||
        *nrows < q + 1 || *ncols > max_cols || *nrows > max_rows)
        return -1;
    // Insertions re-lay rows for the longer row length; the block must hold
    // max_cols x max_rows points throughout.
    if (bezier_form_direction(Net_view{net, weights, ncols, nrows, true}, p, uknots, rational, max_cols) != 0) return -1;
    // The second pass sees the column count left by the first, through the shared pointer, and so
    // works with the right row length.
    return bezier_form_direction(Net_view{net, weights, ncols, nrows, false}, q, vknots, rational, max_rows);
}

// ---- the refits -----------------------------------------------------------------------------------------

int refit_nurbs_psurface(Gco_psurface *psurface, Gco_psurface **out)
{
    if (!out) return -1;
    *out = nullptr;
    Refit_work w;
    // Unlike the conversion for CATIA, this keeps the parameter range and returns no breakpoint
    // pairs.
    if (load_refit_work(psurface, w, print_progress_error) != 0 || bezier_form(w) != 0) return -1;
    *out = create_from_work(psurface, w);
    return *out ? 0 : -1;
}

int convert_psurface_for_catia(Gco_psurface *psurface, double min_width, int *nbu, double **old_u, double **new_u,
                               int *nbv, double **old_v, double **new_v, Gco_psurface **out)
{
    return convert_for_catia(psurface, min_width, print_progress_info, nbu, old_u, new_u, nbv, old_v, new_v, out);
}

int convert_psurface_for_catia_plain(Gco_psurface *psurface, int *nbu, double **old_u, double **new_u, int *nbv,
                                     double **old_v, double **new_v, Gco_psurface **out)
{
    return convert_for_catia(psurface, 0.0, print_progress_error, nbu, old_u, new_u, nbv, old_v, new_v, out);
}

int plane_breakpoint_maps(const Gco_plane *plane, int *nbu, double **old_u, double **new_u, int *nbv,
                          double **old_v, double **new_v)
{
    if (!plane || !nbu || !old_u || !new_u || !nbv || !old_v || !new_v) return -1;
    const double lu = std::sqrt(plane->uvec[0] * plane->uvec[0] + plane->uvec[1] * plane->uvec[1] +
                                plane->uvec[2] * plane->uvec[2]);
    const double lv = std::sqrt(plane->vvec[0] * plane->vvec[0] + plane->vvec[1] * plane->vvec[1] +
                                plane->vvec[2] * plane->vvec[2]);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(lu > 0.0) || !(lv > 0.0)) return -1;
    double *a[4];
    for (double *&x : a) x = static_cast<double *>(std::malloc(2 * sizeof(double)));
    if (!a[0] || !a[1] || !a[2] || !a[3]) {
        for (double *x : a) std::free(x);
        return -1;
    }
    a[0][0] = a[2][0] = 0.0;
    // A uvec of length 4 maps the old range 0 .. 0.25 to the new range 0 .. 1.
    a[0][1] = 1.0 / lu;
    a[2][1] = 1.0 / lv;
    a[1][0] = a[3][0] = 0.0;
    a[1][1] = a[3][1] = 1.0;
    *nbu = *nbv = 2;
    *old_u = a[0];
    *new_u = a[1];
    *old_v = a[2];
    *new_v = a[3];
    return 0;
}

// ---- narrow spans ----------------------------------------------------------------------------------------

int approximate_narrow_patches(double *net, int *ncols, int *nrows, int p, int q, double *uknots, double *vknots,
                               double *weights, int rational, double min_width)
{
    if (!ncols || !nrows) return -1;
    // A net of two columns and two rows goes to the v variant, since the columns are tested first.
    if (*ncols == 2) return approximate_narrow_patches_v(net, ncols, nrows, p, q, uknots, vknots, weights, rational, min_width);
    if (*nrows == 2) return approximate_narrow_patches_u(net, ncols, nrows, p, q, uknots, vknots, weights, rational, min_width);
    return -1;
}

int approximate_narrow_patches_v(double *net, int *ncols, int *nrows, int p, int q, double *uknots, double *vknots,
                                 double *weights, int rational, double min_width)
{
    (void)p;
    (void)uknots;
    if (!net || !ncols || !nrows || !vknots || *ncols != 2 || (rational && !weights) || q < 1) return -1;
    Strip s{net, weights, rational, true, *nrows, q, vknots};
    return approximate_strip(s, nrows, vknots, min_width);
}

int approximate_narrow_patches_u(double *net, int *ncols, int *nrows, int p, int q, double *uknots, double *vknots,
                                 double *weights, int rational, double min_width)
{
    (void)q;
    (void)vknots;
    if (!net || !ncols || !nrows || !uknots || *nrows != 2 || (rational && !weights) || p < 1) return -1;
    Strip s{net, weights, rational, false, *ncols, p, uknots};
    // The second boundary moves when the row length shrinks: the strip is
    // rewritten row by row at the new length.
    return approximate_strip(s, ncols, uknots, min_width);
}

int bezier_fit_error_newton(const double *samples, int n, const double *params, int dim, int order,
                            const double *control, double tol, double *error)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        double t = params[i], best = 0.0;
        double step = bezier_param_step(control, order - 1, dim, samples + i * dim, t, &best);
        // Distances are compared squared. A sample within the tolerance, or no worse than the
        // worst so far, cannot raise the result enough to matter, so its parameter is not refined.
        if (best > tol * tol && best > worst) {
            for (int k = 0; k < 2 && step != 0.0; ++k) {
                double d2 = 0.0;
                t += step;
                step = bezier_param_step(control, order - 1, dim, samples + i * dim, t, &d2);
                // Keeps the smallest distance seen, so a step that leads away from the curve does
                // not enlarge the error.
                best = std::min(best, d2);
            }
        }
        worst = std::max(worst, best);
    }
    *error = std::sqrt(worst);
    return 0;
}
