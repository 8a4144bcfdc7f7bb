// The base surface of a face cut down to the part the face uses plus a
// margin, so that a written surface is not much larger than its face. Each
// direction is decided alone; a closed direction is left whole when the
// face runs across its seam. psurfaces keep their parameter values; the
// surfaces whose u restarts at 0..1 after the cut get the face's uv curves
// remapped. The u trims of generated surfaces (their generator curve's
// range) live here too; the per-type dispatch is in psurface_trim.cpp.
#include "brep/output_prep.h"

#include "brep/conversion_services.h"
#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "gco/freeform.h"
#include "geometry/surface_query.h"

#include <cmath>

using namespace face_edge;

namespace {

// Share of the surface's range by which a face must stay inside a closed
// direction's seam, and by which a cut end must move to be worth it.
constexpr double SEAM_SHARE = 0.05;
// A face using this share of a direction or more keeps it whole.
constexpr double WHOLE_SHARE = 0.9;
constexpr double DEFAULT_MARGIN = 0.01;

// Whether a direction may be cut, with the period shift (0, +w or -w) that
// brings a face lying one period outside a closed range back into it.
bool direction_allows_trim(bool closed, double fmin, double fmax, double smin, double smax, double *shift)
{
    *shift = 0.0;
    if (!closed) return true;
    const double w = smax - smin, e = SEAM_SHARE * w;
    if ((fmin < smin - e && fmax > smin + e) || (fmin < smax - e && fmax > smax + e)) return false;
    if (fmin < smin - e && fmin > smin - w - e && fmax < smin + 0.01 * e) {
        *shift = w;
        return true;
    }
    if (fmax > smax + e && fmax < smax + w + e && fmin > smax - 0.01 * e) {
        *shift = -w;
        return true;
    }
    const double mid = 0.5 * (fmin + fmax);
    return mid >= smin && mid <= smax;
}

void shift_face_uv_curves(Gco_face *f, int k, double shift)
{
    for (int s = 0, n = total_slots(f); s < n; ++s) {
        Gco_pcurve *c = f->edgecurve[s];
        if (!c) continue;
        c->origin[k] += shift;
        free_pcurve_segment_data(&c->segment_data);
    }
}

// The psurface cut in one direction with its parameter values kept: the
// re-basing cut, then the knots moved back. trim_surface_u and
// trim_surface_v keep a psurface's values already, so this trim does not
// go through them, or the knots would be moved twice.
int trim_psurface_keeping_values(Gco_psurface *ps, int k, double lo, double hi)
{
    const int r = k == 0 ? cut_psurface_u(ps, lo, hi) : cut_psurface_v(ps, lo, hi);
    if (r != 0) return -1;
    double *knots = k == 0 ? ps->uknots : ps->vknots;
    if (!knots) return -1;
    const int m = k == 0 ? ps->ncols + ps->degree_u - 1 : ps->nrows + ps->degree_v - 1;
    // The cut restarts the knots at 0; the face's uv curves still use the old values.
    for (int i = 0; i < m; ++i) knots[i] += lo;
    if (k == 0) ps->uclosed = 0;
    else ps->vclosed = 0;
    free_psurface_segment_data(&ps->segment_data);
    return 0;
}

bool string_generator(const Gco_generator *g) { return g && g->gen_type == GCO_STRING; }

// After a u cut these surfaces parameterise the kept part by 0..1.
bool u_restarts_at_zero(Gco_data *gco_data, int surface)
{
    void *e = gco_data[surface].entity;
    switch (edge_uv::record_type(gco_data, surface)) {
    case GCO_SREVOLUTION: return string_generator(static_cast<Gco_srevolution *>(e)->generator);
    case GCO_TCYLINDER: return string_generator(static_cast<Gco_tcylinder *>(e)->generator);
    case GCO_RSURFACE: return true;
    default: return false;
    }
}

// Whether trim_surface_u and trim_surface_v change a surface of this type;
// planes and the analytic surfaces are left as they are.
bool surface_is_cut(int type)
{
    return type == GCO_PSURFACE || type == GCO_TCYLINDER || type == GCO_SREVOLUTION || type == GCO_RSURFACE;
}

// One direction k (0 u, 1 v) of trim_face_surface; box the face's extents.
int trim_face_direction(Gco_data *gco_data, Gco_face *f, int k, bool closed, const double *box, const double *range,
                        double margin)
{
    const int surface = f->surfid;
    const int type = edge_uv::record_type(gco_data, surface);
    const double smin = range[k], smax = range[k + 2], w = smax - smin;
    double fmin = box[k], fmax = box[k + 2], shift = 0.0;
    if (!direction_allows_trim(closed, fmin, fmax, smin, smax, &shift)) return 0;
    fmin += shift, fmax += shift;
    if (!(fmax - fmin < WHOLE_SHARE * w)) return 0;
    const double lo = fmin - smin > SEAM_SHARE * w ? fmin - margin * w : smin;
    const double hi = smax - fmax > SEAM_SHARE * w ? fmax + margin * w : smax;
    if (lo == smin && hi == smax) return 0;
    int r = 0;
    if (type == GCO_PSURFACE)
        r = trim_psurface_keeping_values(static_cast<Gco_psurface *>(gco_data[surface].entity), k, lo, hi);
    else
        r = k == 0 ? trim_surface_u(gco_data, surface, lo, hi) : trim_surface_v(gco_data, surface, lo, hi);
    if (r != 0) return -1;
    // The uv curves follow the extents into the range a cut keeps: left a
    // period away they would lie off the cut surface, which is no longer
    // closed in that direction. A surface that is not cut (the analytic
    // ones) stays closed and keeps the face where it was.
    if (shift != 0.0 && surface_is_cut(type)) shift_face_uv_curves(f, k, shift);
    if (type == GCO_PSURFACE) return 0;
    if (k == 0 && u_restarts_at_zero(gco_data, surface)) {
        const double source[4] = {lo, 0.0, hi, 1.0}, target[4] = {0.0, 0.0, 1.0, 1.0};
        remap_face_uv_curves(f, 1, source, target);
    }
    return 0;
}

}  // namespace

int trim_face_surface_to_domain(Gco_data *gco_data, int face)
{
    return trim_face_surface(gco_data, face, DEFAULT_MARGIN);
}

int trim_face_surface(Gco_data *gco_data, int face, double margin)
{
    Gco_face *f = face_record(gco_data, face);
    if (!f) return -1;
    double box[4];
    // Without uv curves the part of the surface the face uses is unknown:
    // the surface is written whole.
    if (face_uv_extents(f, box) != 0) return 0;
    const int surface = f->surfid;
    if (!edge_uv::record_type(gco_data, surface)) return -1;
    double range[4];
    get_surface_uv_range(gco_data, surface, range);
    int uclosed = 0, vclosed = 0;
    double domain[4];
    if (check_surface_closed(gco_data, surface, &uclosed, &vclosed, domain) != 0) uclosed = vclosed = 0;
    if (trim_face_direction(gco_data, f, 0, uclosed != 0, box, range, margin) != 0) return -1;
    if (edge_uv::record_type(gco_data, surface) == GCO_RSURFACE) return 0;
    return trim_face_direction(gco_data, f, 1, vclosed != 0, box, range, margin);
}

int remap_face_uv_curves(Gco_face *face, int mode, const double *source, const double *target)
{
    if (!face || !face->edgecurve) return -1;
    const bool used[2] = {mode == 1 || mode == 3, mode == 2 || mode == 3};
    double scale[2] = {1.0, 1.0};
    for (int k = 0; k < 2; ++k) {
        if (!used[k]) continue;
        const double span = source[k + 2] - source[k];
        if (!(std::fabs(span) >= 1e-6)) return -1;
        scale[k] = (target[k + 2] - target[k]) / span;
    }
    for (int s = 0, n = total_slots(face); s < n; ++s) {
        Gco_pcurve *c = face->edgecurve[s];
        if (!c || !c->points || c->npoints < 1) continue;
        for (int k = 0; k < 2; ++k) {
            if (!used[k]) continue;
            const double o = c->origin[k];
            const double first = target[k] + (o + c->points[k] - source[k]) * scale[k];
            for (int i = 0; i < c->npoints; ++i) {
                const double mapped = target[k] + (o + c->points[4 * i + k] - source[k]) * scale[k];
                c->points[4 * i + k] = mapped - first;
            }
            c->origin[k] = first;
        }
        free_pcurve_segment_data(&c->segment_data);
    }
    return 0;
}

int trim_srev_u(Gco_srevolution *srevolution, double a, double b)
{
    if (!srevolution) return -1;
    const int r = trim_generator_curve(srevolution->generator, a, b);
    if (r == 0) free_srevolution_segment_data(&srevolution->segment_data);
    return r;
}

int trim_tcyl_u(Gco_tcylinder *tcylinder, double a, double b)
{
    if (!tcylinder) return -1;
    const int r = trim_generator_curve(tcylinder->generator, a, b);
    if (r == 0) free_tcylinder_segment_data(&tcylinder->segment_data);
    return r;
}
