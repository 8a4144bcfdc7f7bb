// uv domains of faces on closed and degenerate surfaces as the face splits
// leave them: a domain that is a bare vertex loop at a pole gets the pole
// line as its uv curve, a face bounded only by the two uses of a seam edge
// gets lines along its v limits, split uv curves are brought into the
// surface's period, and the signed area sums that tell a domain's sense.
#include "brep/face_edge_internal.h"
#include "brep/face_split.h"
#include "brep/seam_split_internal.h"

#include "gco/freeform.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <cmath>

using namespace face_edge;

// ---- uv curve ends and periods ----------------------------------------------------------------------

int set_uv_curve_end(Gco_pcurve *uv_curve, int end, const double *point)
{
    if (!uv_curve || !point) return -1;
    return set_pcurve_end_point(uv_curve, point, end);
}

namespace {

// A curve with no control point strictly inside [lo, hi] in coordinate k
// (h the margin) moves by a period towards it.
void bring_into_period(Gco_pcurve *c, int k, double lo, double hi)
{
    const double p = hi - lo, h = 2.5e-6 * p;
    bool below = false, above = false;
    for (int i = 0; i < c->npoints; ++i) {
        const double x = c->points[4 * i + k] + c->origin[k];
        if (x > lo + h && x < hi - h) return;
        below = below || x < lo - h;
        above = above || x > hi + h;
    }
    if (below) seam::move_uv_curve(c, k + 1, p);
    else if (above) seam::move_uv_curve(c, k + 1, -p);
}

}  // namespace

int shift_seam_edge_uv_curve_into_period(Gco_data *gco_data, int face_id, int slot)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges) return -1;
    int uclosed = 0, vclosed = 0;
    double d[4];
    if (check_surface_closed(gco_data, f->surfid, &uclosed, &vclosed, d) != 0) {
        print_progress_error("Error in check for closed surface for edge split\n");
        return -1;
    }
    const int total = total_slots(f);
    for (int s = slot; s <= slot + 1; ++s) {
        if (s < 0 || s >= total || !f->edgecurve[s] || !f->edgecurve[s]->points) continue;
        if (uclosed == 1) bring_into_period(f->edgecurve[s], 0, d[0], d[2]);
        if (vclosed == 1) bring_into_period(f->edgecurve[s], 1, d[1], d[3]);
    }
    return 0;
}

int shift_split_curves_into_period(GCO_block_struct *block, int face_id, int slot)
{
    return block ? shift_seam_edge_uv_curve_into_period(block->gco_data, face_id, slot) : -1;
}

// ---- signed areas -----------------------------------------------------------------------------------------

int pcurve_signed_area_v(Gco_pcurve *pcurve, double *sum)
{
    if (!pcurve || !sum) return -1;
    return pcurve_signed_area_dir(pcurve, 2, sum);
}

namespace {

// Sum of the curve terms of the domain's uv curves in the given form;
// missing curves and curves that cannot be evaluated add nothing.
int domain_area(Gco_face *face, int loop, int form, double *area)
{
    if (!face || !face->nedges || !area || loop < 0 || loop >= face->ndom) return -1;
    const int first = loop_first_slot(face, loop);
    double total = 0.0;
    for (int s = first; s < first + face->nedges[loop]; ++s) {
        double term = 0.0;
        if (face->edgecurve[s] && pcurve_signed_area_dir(face->edgecurve[s], form, &term) == 0) total += term;
    }
    *area = total;
    return 0;
}

}  // namespace

int face_domain_area_u(Gco_face *face, int loop, double *area) { return domain_area(face, loop, 1, area); }
int face_domain_area_v(Gco_face *face, int loop, double *area) { return domain_area(face, loop, 2, area); }

// ---- limit lines of the uv rectangle ----------------------------------------------------------------------

namespace {

// The rectangle's sides run counter-clockwise: u = umin downwards, v = vmin
// to the right, u = umax upwards, v = vmax to the left.
enum Side { U_MIN, V_MIN, U_MAX, V_MAX };

Gco_pcurve *limit_line(const double *r, Side side)
{
    Gco_pcurve *c = nullptr;
    switch (side) {
    case U_MIN: return create_uv_line_pcurve(r[0], r[3], r[0], r[1], &c);
    case V_MIN: return create_uv_line_pcurve(r[0], r[1], r[2], r[1], &c);
    case U_MAX: return create_uv_line_pcurve(r[2], r[1], r[2], r[3], &c);
    case V_MAX: return create_uv_line_pcurve(r[2], r[3], r[0], r[3], &c);
    }
    return nullptr;
}

}  // namespace

int set_vertex_loop_domain_lines(GCO_block_struct *block, Gco_face *face, const double *range, int direction)
{
    if (!block || !face || !face->nedges || !range) return -1;
    Gco_data *gco_data = block->gco_data;
    bool evaluated = false;
    double P[6];
    for (int loop = 0; loop < face->ndom; ++loop) {
        const int s = loop_first_slot(face, loop);
        if (face->nedges[loop] != 1 || face->edgeptr[s] >= 0) continue;
        const Gco_vertex *vx = vertex_record(gco_data, -face->edgeptr[s]);
        if (!evaluated) {
            const double uv[4] = {range[0], range[1], range[2], range[3]};
            evaluated = eval_surface_points(gco_data, face->surfid, 2, uv, P) == 0;
        }
        if (!evaluated || !vx) {
            print_progress_error("Error in processing vertex loop domain surface id %d\n", face->surfid);
            return -1;
        }
        double m = 0.0, l = 0.0;
        for (int k = 0; k < 3; ++k) {
            m += (P[k] - vx->org[k]) * (P[k] - vx->org[k]);
            l += (P[3 + k] - vx->org[k]) * (P[3 + k] - vx->org[k]);
        }
        // Both corners about as far: the side where the old curve starts.
        if ((l + m) * 0.05 > std::fabs(m - l) && face->edgecurve[s] && face->edgecurve[s]->points) {
            double uv[2];
            uv_start(face->edgecurve[s], uv);
            const int k = direction == 2 ? 1 : 0;
            if (std::fabs(uv[k] - range[k]) < std::fabs(uv[k] - range[k + 2])) l = 10.0 * m;
            else m = 10.0 * l;
        }
        const Side side = direction == 2 ? (m < l ? V_MIN : V_MAX) : (m < l ? U_MIN : U_MAX);
        Gco_pcurve *line = limit_line(range, side);
        if (!line) {
            print_progress_error("Error in processing vertex loop domain surface id %d\n", face->surfid);
            return -1;
        }
        release_uv_curve(&face->edgecurve[s]);
        face->edgecurve[s] = line;
    }
    return 0;
}

int close_seam_domain(Gco_face *face, const double *range)
{
    if (!face || !face->nedges || !range || face->ndom != 1 || face->nedges[0] != 2) return -1;
    if (face->edgeptr[0] <= 0 || face->edgeptr[0] != face->edgeptr[1]) return -1;
    Gco_pcurve *A = face->edgecurve[0], *B = face->edgecurve[1];
    if (!A || !B || !A->points || !B->points) return -1;
    const double f = 0.01 * (range[3] - range[1]);
    double a0[2], a1[2], b0[2], b1[2];
    uv_start(A, a0);
    uv_end(A, a1);
    uv_start(B, b0);
    uv_end(B, b1);
    auto at = [&](const double *p, const double *q, double v) {
        return std::fabs(p[1] - v) < f && std::fabs(q[1] - v) < f;
    };
    const int g = at(a0, b1, range[1]) ? 1 : at(a0, b1, range[3]) ? -1 : 0;
    const int h = at(b0, a1, range[1]) ? 1 : at(b0, a1, range[3]) ? -1 : 0;
    if (g == 0 && h == 0) return 0;
    Gco_pcurve *gl = g ? limit_line(range, g > 0 ? V_MIN : V_MAX) : nullptr;
    Gco_pcurve *hl = h ? limit_line(range, h > 0 ? V_MIN : V_MAX) : nullptr;
    if ((g && !gl) || (h && !hl)) {
        release_uv_curve(&gl);
        release_uv_curve(&hl);
        return -1;
    }
    if (h) {
        if (open_face_slot_after(face, 0, 0) != 0) {
            release_uv_curve(&gl);
            release_uv_curve(&hl);
            return -1;
        }
        face->edgecurve[1] = hl;
    }
    if (g) {
        const int n = face->nedges[0];
        if (open_face_slot_after(face, 0, n - 1) != 0) {
            release_uv_curve(&gl);
            return -1;
        }
        // The new last slot becomes the first: rotate the loop by one.
        for (int k = n; k > 0; --k) {
            face->edgeptr[k] = face->edgeptr[k - 1];
            face->direction[k] = face->direction[k - 1];
            face->edgecurve[k] = face->edgecurve[k - 1];
        }
        face->edgeptr[0] = 0;
        face->direction[0] = 1;
        face->edgecurve[0] = gl;
    }
    return 0;
}
