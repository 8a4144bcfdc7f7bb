// Loops of a face on a closed surface brought into one period: holes into
// the box of the outer loop, and the two circles of a band onto either side
// of it. Loops only ever move by whole periods, so a refused shift leaves
// the face valid as it was.
#include "brep/prepare/prepare.h"

#include "brep/face_edge.h"
#include "brep/sew/bbox.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/surface_query.h"
#include "runtime/utils.h"

#include <cfloat>
#include <climits>
#include <vector>

namespace {

// A negative he_id marks an invalidated record, so such a face is refused like a missing one.
// Callers fetch the face again through this after a step that may change its record.
Gco_face *face_of(Gco_data *gco_data, int face)
{
    if (!gco_data || face < 0) return nullptr;
    Gco_data &r = gco_data[face];
    if (r.he_id < 0 || !r.header || !r.entity || r.header->entity_type != GCO_FACE) return nullptr;
    return static_cast<Gco_face *>(r.entity);
}

// Edge slots of the loops lie end to end: with loop sizes 4, 2, 3, loop 2 starts at slot 6.
// Passing ndom gives the total.
int first_slot(const Gco_face *f, int loop)
{
    int s = 0;
    for (int d = 0; d < loop; ++d) s += f->nedges[d];
    return s;
}

int slot_total(const Gco_face *f) { return f->ndom > 0 && f->nedges ? first_slot(f, f->ndom) : 0; }

// One curve is enough for true, so users must still expect null slots in between.
bool has_uv_curves(const Gco_face *f)
{
    if (!f->edgecurve) return false;
    for (int s = 0, n = slot_total(f); s < n; ++s)
        if (f->edgecurve[s]) return true;
    return false;
}

// Moves the origins and leaves the control points alone, so code that reads a point must add the
// origin. Slots without a curve are skipped; the edgecurve array itself must exist.
void shift_loop(Gco_face *f, int loop, int c, double d)
{
    const int first = first_slot(f, loop);
    for (int s = first; s < first + f->nedges[loop]; ++s)
        if (f->edgecurve[s]) f->edgecurve[s]->origin[c] += d;
}

// A flag of 1 means closed in that direction. The domain is ordered u low, v low, u high, v high,
// so the period of coordinate k is domain[k + 2] - domain[k].
struct Closure {
    int uclosed = 0, vclosed = 0, ucode = 0, vcode = 0;
    double domain[4] = {0, 0, 0, 0};
};

// -1 when the test fails; otherwise 1 when the surface closes in some direction.
int surface_closure(Gco_data *gco_data, const Gco_face *f, Closure &c)
{
    if (check_surface_closed(gco_data, f->surfid, &c.uclosed, &c.vclosed, c.domain) != 0) return -1;
    if (c.uclosed != 1 && c.vclosed != 1) return 0;
    // Runs only for closed surfaces and writes into the same domain array, so later periods come
    // from this call.
    get_surface_extents_fixed_tol(gco_data, f->surfid, &c.ucode, &c.vcode, c.domain);
    return 1;
}

// The two wrapping loops of a band, given by their extent boxes: R brought
// above F in the other coordinate o when one period allows it, then the
// remaining loops brought between them.
int order_band(Gco_face *f, int fwd, int bwd, int o, double period, std::vector<double> &boxes)
{
    // Six numbers per loop, lows first and highs three places later. The pointers stay valid
    // because the vector is not resized here.
    double *F = &boxes[6 * fwd], *R = &boxes[6 * bwd];
    const int lo = o, hi = o + 3;
    // R must lie above F, and F one period up must lie above R. With period 10, F at 1 to 2 and R
    // at 6 to 7 pass, as 6 > 2 and 1 > -3.
    bool in_order = R[lo] > F[hi] && F[lo] > R[hi] - period;
    // R below F is lifted if it then clears F: with period 10, R at 1 to 2 and F at 6 to 7, R
    // moves to 11 to 12. With period 0 the two tests contradict each other, so nothing moves.
    if (!in_order && R[hi] < F[lo] && F[hi] < R[lo] + period) {
        shift_loop(f, bwd, o, period);
        R[lo] += period;
        R[hi] += period;
        in_order = true;
    }
    if (!in_order || f->ndom <= 2 || period <= 0.0) return 0;
    for (int l = 0; l < f->ndom; ++l) {
        if (l == fwd || l == bwd) continue;
        double *L = &boxes[6 * l];
        if (L[lo] > F[hi] && R[lo] > L[hi]) continue;
        double d = 0.0;
        // The 1 added to the quotient makes the shift at least one period. With period 10, F at 6
        // to 7, R at 15 to 15.5 and a loop at 4 to 4.5, the count is 1 and the loop lands at 14 to
        // 14.5.
        if (L[lo] < F[lo]) d = clamped_int(1 + (F[lo] - L[lo]) / period, INT_MIN, INT_MAX) * period;
        else if (L[hi] > R[hi]) d = -double(clamped_int(1 + (L[hi] - R[hi]) / period, INT_MIN, INT_MAX)) * period;
        // The shift is made only if the loop then lies strictly between the two circles; otherwise
        // the loop stays where it was.
        if (d != 0.0 && L[lo] + d > F[hi] && R[lo] > L[hi] + d) {
            shift_loop(f, l, o, d);
            L[lo] += d;
            L[hi] += d;
        }
    }
    return 0;
}

// Finds which loops wrap round the surface, builds their boxes and running directions, and hands a
// matching pair to order_band. Needs edgecurve to be present; faces without such a pair return
// before any shift.
int order_wrapped_loops(Gco_face *f, const Closure &c)
{
    std::vector<int> wrap(f->ndom, 0);
    bool any = false;
    for (int l = 0; l < f->ndom; ++l) {
        const int r = classify_loop_uv_wrap(f, l, c.uclosed, c.vclosed, c.ucode, c.vcode, c.domain);
        // Codes 1 and 2 stand for wrapping in u and in v; other results are treated as not
        // wrapping.
        wrap[l] = r == 1 || r == 2 ? r : 0;
        any = any || wrap[l] != 0;
    }
    if (!any) return 0;
    std::vector<double> boxes(6 * f->ndom);
    std::vector<int> backwards(f->ndom, 0);
    int in_u = 0, in_v = 0;
    for (int l = 0; l < f->ndom; ++l) {
        double *box = &boxes[6 * l];
        init_uv_extent_box(box);
        const int first = first_slot(f, l), n = f->nedges[l];
        for (int s = first; s < first + n; ++s) bbox_add_pcurve_points(f->edgecurve[s], box);
        if (!wrap[l]) continue;
        (wrap[l] == 1 ? in_u : in_v)++;
        const int k = wrap[l] - 1;
        const Gco_pcurve *a = nullptr, *b = nullptr;
        // The end slots of a loop may be empty, so the first and last curves present give its
        // start and end.
        for (int s = first; s < first + n && !a; ++s) a = f->edgecurve[s];
        for (int s = first + n - 1; s >= first && !b; --s) b = f->edgecurve[s];
        if (!a || !b || !a->points || !b->points || b->npoints < 1) return -1;
        const double start = a->points[k] + a->origin[k];
        // Control points take four numbers each: for five points and k = 1, the last v is at index
        // 17.
        const double end = b->points[4 * (b->npoints - 1) + k] + b->origin[k];
        backwards[l] = start > end ? 1 : 0;
    }
    // Loops wrapping in both directions have no common coordinate to be ordered in, so the face is
    // refused before the pair count is looked at.
    if (in_u > 0 && in_v > 0) return -1;
    if (in_u + in_v != 2) return 0;
    // k is the coordinate the circles run along, o the one that separates them.
    const int k = in_u == 2 ? 0 : 1, o = 1 - k;
    int fwd = -1, bwd = -1;
    for (int l = 0; l < f->ndom; ++l) {
        if (!wrap[l]) continue;
        if (backwards[l]) bwd = l;
        else fwd = l;
    }
    // Two circles running the same way leave one of the indices at -1, and then no lower and upper
    // one can be told apart.
    if (fwd < 0 || bwd < 0) return -1;
    const bool closed_o = (o == 0 ? c.uclosed : c.vclosed) == 1;
    // Period 0 tells order_band that no shift is possible in this coordinate.
    const double period = closed_o ? c.domain[o + 2] - c.domain[o] : 0.0;
    return order_band(f, fwd, bwd, o, period, boxes);
}

}  // namespace

// An inverted box: the first value added becomes both low and high without a special case.
void init_uv_extent_box(double *box)
{
    for (int i = 0; i < 3; ++i) {
        box[i] = DBL_MAX;
        box[i + 3] = -DBL_MAX;
    }
}

// Writes four numbers (u low, v low, u high, v high), not the six of the extent boxes. Plain
// curves contribute their control points, which enclose the curve and may reach beyond it;
// rational ones contribute sampled points. A loop without a usable curve gives -1 and leaves box
// untouched.
int loop_uv_box(const Gco_face *face_data, int loop, double *box)
{
    if (!face_data || !face_data->nedges || !face_data->edgecurve || loop < 0 || loop >= face_data->ndom) return -1;
    double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
    bool any = false;
    const int first = first_slot(face_data, loop);
    for (int s = first; s < first + face_data->nedges[loop]; ++s) {
        Gco_pcurve *c = face_data->edgecurve[s];
        if (!c || !c->points || c->npoints < 1) continue;
        double pts[3 * 11];
        int count = 0;
        const double *at = nullptr;
        int stride = 4;
        double shift[2] = {c->origin[0], c->origin[1]};
        if (c->rational) {
            double params[11];
            // Eleven evenly spaced parameters, with the last set to exactly 1.0.
            for (int i = 0; i < 11; ++i) params[i] = i == 10 ? 1.0 : 0.1 * i;
            if (eval_pcurve_points(c, 11, params, 1, pts) != 0) continue;
            // 'n' curves come back with their origin added, the others without.
            if (c->type == 'n') shift[0] = shift[1] = 0.0;
            at = pts;
            stride = 3;
            count = 11;
        } else {
            at = c->points;
            count = c->npoints;
        }
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 2; ++k) {
                const double v = at[stride * i + k] + shift[k];
                if (v < lo[k]) lo[k] = v;
                if (v > hi[k]) hi[k] = v;
            }
        any = true;
    }
    if (!any) return -1;
    box[0] = lo[0];
    box[1] = lo[1];
    box[2] = hi[0];
    box[3] = hi[1];
    return 0;
}

// Handles faces whose loops do not wrap, using loop 0 as the fixed reference; a surface closed in
// no direction returns 0 at once.
int order_face_domains(Gco_data *gco_data, int face)
{
    Gco_face *f = face_of(gco_data, face);
    if (!f) return -1;
    Closure c;
    const int closed = surface_closure(gco_data, f, c);
    if (closed <= 0) return closed;
    if (f->ndom <= 0 || !f->nedges || !has_uv_curves(f)) return 0;
    for (int l = 0; l < f->ndom; ++l) {
        const int r = classify_loop_uv_wrap(f, l, c.uclosed, c.vclosed, c.ucode, c.vcode, c.domain);
        // A single wrapping loop sends the whole face to the band ordering, so the code below can
        // rely on loops that come back to their start.
        if (r == 1 || r == 2) return order_wrapped_face_domains(gco_data, face);
    }
    const double period[2] = {c.domain[2] - c.domain[0], c.domain[3] - c.domain[1]};
    const int closes[2] = {c.uclosed == 1, c.vclosed == 1};
    for (int k = 0; k < 2; ++k)
        if (closes[k] && period[k] < 0.001) return -1;
    double b0[4];
    if (loop_uv_box(f, 0, b0) != 0) return -1;
    for (int l = 1; l < f->ndom; ++l) {
        double bi[4];
        if (loop_uv_box(f, l, bi) != 0) return -1;
        for (int k = 0; k < 2; ++k) {
            if (!closes[k]) continue;
            const double p = period[k], lo = b0[k], hi = b0[k + 2];
            double d = 0.0;
            // Counts the periods needed to pass the outer edge. With period 10, outer box 0 to 9.5
            // and hole 10.5 to 11, the quotient 0.1 gives 0, plus 1 makes a shift of -10, and the
            // hole lands at 0.5 to 1.
            if (bi[k] > hi) d = -(double(clamped_int((bi[k] - hi) / p, INT_MIN, INT_MAX)) + 1) * p;
            else if (lo > bi[k + 2]) d = (double(clamped_int((lo - bi[k + 2]) / p, INT_MIN, INT_MAX)) + 1) * p;
            if (d == 0.0) continue;
            const double a = bi[k] + d, b = bi[k + 2] + d;
            // Strict on both sides: a hole that would touch or cross the outer box is not moved.
            if (a > lo && a < hi && b > lo && b < hi) {
                shift_loop(f, l, k, d);
                bi[k] = a;
                bi[k + 2] = b;
            }
        }
    }
    return 0;
}

int order_wrapped_face_domains(Gco_data *gco_data, int face)
{
    Gco_face *f = face_of(gco_data, face);
    if (!f) return -1;
    Closure c;
    const int closed = surface_closure(gco_data, f, c);
    if (closed <= 0) return closed;
    if (f->ndom <= 0 || !f->nedges) return 0;
    // Remembers whether the curves are made here, since only those are freed at the end.
    const bool made = !has_uv_curves(f);
    if (made) {
        if (generate_face_edge_data_by_sampling(gco_data, face) != 0) return -1;
        // Sampling writes to the face, so it is fetched and checked again.
        f = face_of(gco_data, face);
        if (!f) return -1;
    }
    const int result = order_wrapped_loops(f, c);
    // Runs whatever the ordering returned, so the sampled curves are released on failure too.
    if (made && f->edgecurve)
        for (int s = 0, n = slot_total(f); s < n; ++s) free_pcurve(&f->edgecurve[s]);
    return result;
}
