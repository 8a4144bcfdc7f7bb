// The signed uv area of a face: twice the area its loops enclose in the
// parameter space of its surface, counter-clockwise loops negative, with
// the corrections for loops that wrap round a closed surface or end at a
// pole. The face keeps the uv data it had: curves made here are freed and
// the shifts of the loop classification are undone.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"

#include "gco/freeform.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_query.h"

#include <vector>

using namespace face_edge;

namespace {

// Twice the trapezoid between the chord ab and an axis: form 2 integrates 2u dv, the other form 2v
// du. Anticlockwise round the unit square, form 1 sums to -2 and form 2 to +2. A chord of constant
// u adds nothing in form 1, nor one of constant v in form 2.
double gap_term(const double *a, const double *b, int form)
{
    return form == 2 ? (a[0] + b[0]) * (b[1] - a[1]) : (b[0] - a[0]) * (a[1] + b[1]);
}

void free_all_curves(Gco_face *f)
{
    for (int s = 0, n = total_slots(f); s < n; ++s) release_uv_curve(&f->edgecurve[s]);
}

}  // namespace

// Uses form 1 and leaves the curve open: no chord from its last point back to its first is added.
// *term is written only on success.
int uv_curve_area_term(Gco_pcurve *uv_curve, double *term)
{
    if (!uv_curve || uv_curve->npoints < 1 || !uv_curve->points) return -1;
    double sum = 0.0;
    // The control polygon of a trimmed curve can reach past its extents, so trimmed and rational
    // curves are measured along four chords between five evaluated points instead.
    if (uv_curve->trim == 1 || uv_curve->rational == 1) {
        double lo, hi;
        if (uv_curve->trim == 1) lo = uv_curve->extents[0], hi = uv_curve->extents[1];
        else if (get_pcurve_extents(uv_curve, &lo, &hi) != 0) return -1;
        double t[5], p[15];
        for (int i = 0; i < 5; ++i) t[i] = lo + (hi - lo) * i / 4.0;
        if (eval_nurbs_pcurve_points(uv_curve, 5, t, 0, p) != 0) return -1;
        for (int i = 1; i < 5; ++i) sum += gap_term(p + 3 * (i - 1), p + 3 * i, 1);
    } else {
        double a[2], b[2];
        uv_control_point(uv_curve, 0, a);
        for (int i = 1; i < uv_curve->npoints; ++i) {
            uv_control_point(uv_curve, i, b);
            sum += gap_term(a, b, 1);
            a[0] = b[0], a[1] = b[1];
        }
    }
    *term = sum;
    return 0;
}

// Besides the curves' own terms, a chord from each curve's end to the next one's start is added,
// so gaps and empty slots are bridged. A loop without curves gives 0 and still succeeds.
int loop_uv_area_sum(Gco_face *face, int loop, int close, int form, double *sum)
{
    if (!face || !face->nedges || loop < 0 || loop >= face->ndom) return -1;
    const int first = loop_first_slot(face, loop);
    double total = 0.0, prev_end[2] = {0.0, 0.0}, first_start[2] = {0.0, 0.0};
    bool any = false;
    for (int s = first; s < first + face->nedges[loop]; ++s) {
        Gco_pcurve *c = face->edgecurve[s];
        if (!c) continue;
        double term = 0.0;
        // A curve whose area fails adds no term, but its ends still take part in the chords.
        if (pcurve_signed_area_dir(c, form, &term) == 0) total += term;
        double st[2], en[2];
        uv_start(c, st);
        uv_end(c, en);
        if (any) total += gap_term(prev_end, st, form);
        else first_start[0] = st[0], first_start[1] = st[1];
        prev_end[0] = en[0], prev_end[1] = en[1];
        any = true;
    }
    if (any && close == 1) total += gap_term(prev_end, first_start, form);
    *sum = total;
    return 0;
}

int compute_face_uv_area(Gco_data *gco_data, int face_id, double *area)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f) return -1;
    const int sid = f->surfid;
    int uclosed = 0, vclosed = 0, ucode = 0, vcode = 0;
    double d[4] = {0.0, 0.0, 1.0, 1.0}, cd[4];
    if (!edge_uv::is_surface_type(edge_uv::record_type(gco_data, sid)) ||
        check_surface_closed(gco_data, sid, &uclosed, &vclosed, cd) != 0)
        return -1;
    get_surface_extents_fixed_tol(gco_data, sid, &ucode, &vcode, d);
    const bool cu = uclosed == 1, cv = vclosed == 1;
    // Twice the area of the whole parameter rectangle, the same doubled scale as the loop sums.
    const double D = 2.0 * (d[2] - d[0]) * (d[3] - d[1]);
    // The surface has no border of its own: closed both ways, or closed one way with a degenerate
    // end at both limits of the other.
    const bool fully = (cu && cv) || (cu && vcode == 3) || (cv && ucode == 3);
    // Without loops the face can only be the entire surface, which has a finite answer just when
    // that surface is borderless; otherwise the area is set to 0 and the call fails.
    if (f->ndom < 1 || !f->nedges || (f->ndom == 1 && f->nedges[0] < 1) || total_slots(f) < 1) {
        *area = fully ? -D : 0.0;
        return fully ? 0 : -1;
    }

    const int n = total_slots(f);
    // Curves are built only when no slot has one, so that the curves a face
    // has are never replaced and then freed; with a slot left empty the
    // loop closes over it along the chord.
    Uv_curves_for_a_look look(gco_data, face_id);
    const bool made = look.made();
    std::vector<double> origins;
    if (made) {
        if (generate_face_edge_data_by_sampling(gco_data, face_id) != 0) return -1;
        f = face_record(gco_data, face_id);
    } else if (cu || cv) {
        // Needed only on closed surfaces, since the loops are classified, and so shifted, only
        // there.
        origins.resize(2 * static_cast<size_t>(n));
        for (int s = 0; s < n; ++s)
            if (f->edgecurve[s]) origins[2 * s] = f->edgecurve[s]->origin[0], origins[2 * s + 1] = f->edgecurve[s]->origin[1];
    }

    std::vector<int> cls(static_cast<size_t>(f->ndom), 0);
    int value = 0, count = 0;
    if (cu != cv) {
        const int w = classify_loop_uv_wrap(f, 0, uclosed, vclosed, ucode, vcode, d);
        cls[0] = w;
        if (ucode == 3 || vcode == 3) {
            count = w >= 1 ? 1 : 0;
            value = w;
            for (int l = 1; l < f->ndom; ++l) {
                cls[l] = classify_loop_uv_wrap(f, l, uclosed, vclosed, ucode, vcode, d);
                if (cls[l] > 0) ++count;
                value = cls[l];
            }
        } else {
            for (int l = 1; l < f->ndom; ++l) cls[l] = classify_loop_uv_wrap(f, l, uclosed, vclosed, ucode, vcode, d);
            value = cv ? 2 : w;
        }
    } else if (cu && cv) {
        for (int l = 0; l < f->ndom; ++l) {
            cls[l] = classify_loop_uv_wrap(f, l, uclosed, vclosed, ucode, vcode, d);
            if (cls[l] > 0) ++count;
            value = cls[l];
        }
    } else {
        value = ucode >= 1 ? 2 : (vcode > 0 ? 1 : 0);
    }
    // Form 2 has the opposite sign for the same loop, so its sums are negated and anticlockwise
    // stays negative either way.
    const int form = value == 2 ? 2 : 1;
    const double sign = value == 2 ? -1.0 : 1.0;

    double total = 0.0;
    bool negative = false;
    int wrapping = 0, first_wrapping = -1;
    for (int l = 0; l < f->ndom; ++l) {
        // A wrapping loop ends about a period away from its start, so a closing chord would add an
        // area that is not there.
        const bool open = (cu || cv) && cls[l] >= 1;
        if (open) {
            ++wrapping;
            if (first_wrapping < 0) first_wrapping = l;
        }
        double sum = 0.0;
        loop_uv_area_sum(f, l, open ? 0 : 1, form, &sum);
        if (sign * sum < 0.0) negative = true;
        total += sign * sum;
    }
    // A positive total means the loops run clockwise overall, so the face lies outside what they
    // enclose and the rest of the surface has to be brought in.
    if (total > 0.0) {
        if (fully) {
            // With D = 2, a clockwise loop round 0.25 gives 0.5 - 2 = -1.5, twice the remaining
            // 0.75. Each wrapping loop takes half of D instead: for u 0 to 1 and v -1 to 1, D is
            // 4, and a loop forward along v = 0.5 gives 1 - 2 = -1.
            if (cu && cv) total -= D;
            else if (count > 0) total -= D * count / 2.0;
            else if (!negative) total -= D;
        } else if (wrapping == 1 && (ucode != 0 || vcode != 0)) {
            // The wrapping loop is closed along the pole line it ends on.
            const int first = loop_first_slot(f, first_wrapping), k = f->nedges[first_wrapping];
            // Empty slots at either end are skipped to find the loop's real start and end.
            int a = first, b = first + k - 1;
            while (a < b && !f->edgecurve[a]) ++a;
            while (b > a && !f->edgecurve[b]) --b;
            if (f->edgecurve[a] && f->edgecurve[b]) {
                double s[2], e[2];
                uv_start(f->edgecurve[a], s);
                uv_end(f->edgecurve[b], e);
                const double umin = d[0], vmin = d[1], umax = d[2], vmax = d[3];
                // Running forward in u, the face lies towards vmax, so the return along that line
                // is added; backward, the one along vmin. With u 0 to 1 and vmax 1, a loop along v
                // = 0.75 gives 1.5 - 2 = -0.5. The sides at constant u add nothing in form 1.
                if (cls[first_wrapping] == 1) {
                    if (e[0] > s[0] && (vcode == 2 || vcode == 3)) total += 2.0 * sign * vmax * (umin - umax);
                    else if (e[0] < s[0] && (vcode == 1 || vcode == 3)) total += 2.0 * sign * vmin * (umax - umin);
                } else if (cls[first_wrapping] == 2) {
                    if (e[1] < s[1] && (ucode == 2 || ucode == 3)) total += 2.0 * sign * umax * (vmax - vmin);
                    else if (e[1] > s[1] && (ucode == 1 || ucode == 3)) total += 2.0 * sign * umin * (vmin - vmax);
                }
            }
        }
    }
    *area = total;
    if (made) free_all_curves(f);
    else if (!origins.empty())
        for (int s = 0; s < n; ++s)
            if (f->edgecurve[s]) f->edgecurve[s]->origin[0] = origins[2 * s], f->edgecurve[s]->origin[1] = origins[2 * s + 1];

    // A proper face comes out clearly negative, so a result near or just above zero is measured
    // again on curves from the other generator. The sampled ones must be freed first, and the
    // first result stands if either step fails.
    if (made && total > -0.001 && total < 0.1 && generate_face_edge_data(gco_data, face_id) == 0) {
        double again = 0.0;
        const int r = compute_face_uv_area(gco_data, face_id, &again);
        if (r == 0) *area = again;
    }
    return 0;
}
