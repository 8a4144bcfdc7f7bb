// Face-level building blocks that the readers, the repairs and the
// facetting preparation share: the fitted 3D edge curve of a uv curve (the
// last resort when neither a direct mapping nor an iso line gives it), the
// replacement of a face's analytic or ruled surface by a surface of
// revolution or a psurface fitted to the face with its uv curves remapped,
// and the self-crossing report of a uv boundary polygon. The open solid of a
// closed surface lives with the other open solids in edge_curves.cpp.
#include "brep/output_prep.h"

#include "brep/conversion_services.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "brep/overlap_repair.h"
#include "geometry/convert.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace face_edge;

namespace {

// ---- fitted edge curve -------------------------------------------------------------------------------

// Distinct knot values of the uv curve, spans halved for a high degree
// curve with few distinct knots.
bool span_breaks(const Gco_pcurve *uv, std::vector<double> *breaks)
{
    // A knot vector here holds npoints + degree - 1 values, without the extra knot at each end of
    // the textbook form: a cubic with 4 points has 6 knots, not 8.
    const int nk = uv->npoints + uv->degree - 1;
    int nd = 0;
    double *values = nullptr;
    int *mults = nullptr;
    compress_knot_vector_fixed_tol(uv->knots, nk, &nd, &values, &mults);
    // At least two distinct knots are needed to bound one span. Both arrays belong to this
    // function and are released on either way out.
    if (!values || nd < 2) {
        std::free(values);
        std::free(mults);
        return false;
    }
    breaks->assign(values, values + nd);
    std::free(values);
    std::free(mults);
    // A degree 5 curve with 6 points has 10 knots but only 2 distinct ones, so 4 < 10 and the
    // breaks 0, 1 become 0, 0.5, 1. One fitted piece then has less of the high degree shape to
    // follow.
    if (2 * nd < nk && uv->degree > 4) {
        std::vector<double> halved;
        for (int i = 0; i + 1 < nd; ++i) {
            halved.push_back((*breaks)[i]);
            halved.push_back(0.5 * ((*breaks)[i] + (*breaks)[i + 1]));
        }
        halved.push_back(breaks->back());
        *breaks = halved;
    }
    return true;
}

// Number of samples taken in each knot span, its end included and its start not.
// fit_edge_curve_from_uv divides by this count less 2 and takes 4 off it for its inner steps, so
// the result has to stay above 4.
int samples_per_span(const Gco_pcurve *uv, Gco_data *surface)
{
    const Gco_psurface *ps = surface->header && surface->header->entity_type == GCO_PSURFACE
                                 ? static_cast<const Gco_psurface *>(surface->entity)
                                 : nullptr;
    if (!ps) return 2 * uv->degree + 15;
    // A degree 1 uv curve on a bicubic psurface gives 2 * (1 + 3 + 3) + 2 = 16 samples.
    const int least = 2 * (uv->degree + ps->degree_u + ps->degree_v) + 2;
    // A straight uv line has a single span however much of the surface it crosses, so its count
    // also grows with the larger dimension of the psurface.
    if (uv->degree == 1 && uv->npoints == 2) return std::max(2 * std::max<int>(ps->ncols, ps->nrows), least);
    return least;
}

double leg_length(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The Bezier order that follows the span's samples within tol, in control
// (kmax x 3) with its params; 0 or -1 after the message.
int fit_span_bezier(const double *pts, int n, std::vector<double> &params, double t, int m, std::vector<double> &control,
                    int *order)
{
    // The highest order tried is bounded by the samples available: 10 from 12 samples up,
    // otherwise m - 2, but at least 4. With m = 8 it is 6.
    const int kmax = std::max(4, m >= 12 ? 10 : m - 2);
    control.assign(3 * static_cast<size_t>(std::max(kmax, 4)), 0.0);
    // The parameter correction below overwrites params, so the chord length values are kept to
    // start each order from the same state.
    const std::vector<double> chord = params;
    int best = 0;
    bool last_failed = false;
    for (int k = 4; k <= kmax;) {
        double d2 = 0.0, step = 0.0;
        last_failed = false;
        params = chord;
        // Up to three rounds of fitting and shifting the parameters towards the fitted curve; a
        // step of 0.02 or less ends them early.
        for (int it = 0; it < 3; ++it) {
            if (fit_bezier_least_squares(pts, n, params.data(), 3, k, control.data()) != 0) {
                // A failed fit yields no error, so this value stands in for it. It lies between
                // the two thresholds below, 0.01 and 100 times t squared, so the loop goes on to
                // the very next order.
                d2 = 2.0 * t * t;
                last_failed = true;
                break;
            }
            correct_bezier_fit_params(control.data(), k, n, pts, 3, params.data(), &step, &d2);
            if (!(std::fabs(step) > 0.02)) break;
        }
        if (!last_failed) best = k;
        // d2 is compared with squared tolerances: the order is accepted at a tenth of t, and a fit
        // worse than ten times t lets the search skip an order. The skip stops short of kmax, so
        // the highest order is still tried when nothing earlier is good enough.
        if (!last_failed && d2 < 0.01 * t * t) break;
        k += d2 > 100.0 * t * t && k < kmax - 2 ? 2 : 1;
    }
    if (best == 0) {
        print_progress_error("Error in calculation of edge curve base data\n");
        return -1;
    }
    // control and params hold whatever the last attempt left there. They already belong to best
    // only when the loop ran through to kmax and that fit succeeded; otherwise best is fitted
    // again from the chord parameters.
    if (last_failed || best != kmax) {
        // The fit in control must be the best order's.
        params = chord;
        double d2 = 0.0, step = 0.0;
        for (int it = 0; it < 3; ++it) {
            if (fit_bezier_least_squares(pts, n, params.data(), 3, best, control.data()) != 0) {
                print_progress_error("Error in recalculation of edge curve base data\n");
                return -1;
            }
            correct_bezier_fit_params(control.data(), best, n, pts, 3, params.data(), &step, &d2);
            if (!(std::fabs(step) > 0.02)) break;
        }
    }
    *order = best;
    return 0;
}

// ---- surfaces of revolution for facetting ---------------------------------------------------------------

// The analytic surface as a surface of revolution over its whole domain
// (the builders' null box).
int whole_surface_srevolution(Gco_data *gco_data, int surface, Gco_srevolution **srev)
{
    void *e = gco_data[surface].entity;
    switch (edge_uv::record_type(gco_data, surface)) {
    case GCO_CYLINDER: return cylinder_to_srevolution(static_cast<Gco_cylinder *>(e), nullptr, srev);
    case GCO_CONE: return cone_to_srevolution(static_cast<Gco_cone *>(e), nullptr, srev);
    case GCO_SPHERE: return sphere_to_srevolution(static_cast<Gco_sphere *>(e), nullptr, srev);
    case GCO_TORUS: return torus_to_srevolution(static_cast<Gco_torus *>(e), nullptr, srev);
    default: return -1;
    }
}

// The straight generator's ends, or null.
double *line_generator(Gco_srevolution *srev)
{
    // The returned pointer leads into the generator's own storage, six coordinates for two points,
    // so writing through it moves the generator itself. Anything but a string whose first section
    // has exactly two points gives null.
    Gco_generator *g = srev->generator;
    if (!g || g->gen_type != GCO_STRING || !g->curve) return nullptr;
    Gco_string *s = static_cast<Gco_string *>(g->curve);
    if (s->nsections < 1 || !s->sections || s->sections[0].npoints != 2 || !s->sections[0].points) return nullptr;
    return s->sections[0].points;
}

// Re-cuts the straight generator to P0 + umin d .. P0 + umax d and maps
// the u of the face's uv curves (slots selected by edge_only) onto 0..1.
int fit_line_generator(Gco_face *f, Gco_srevolution *srev, const double *box, bool edge_only)
{
    double *p = line_generator(srev);
    if (!p) return -1;
    double d[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len < 1e-6) return -1;
    // The start point is copied because the loop below overwrites p while it still needs the old
    // start for both new ends.
    const double p0[3] = {p[0], p[1], p[2]};
    for (int c = 0; c < 3; ++c) {
        // With d of unit length, u counts as distance from the old start. For a generator from z =
        // 0 upwards and a box of u 2..5, the new ends are z = 2 and z = 5, and u = 3 becomes (3 -
        // 2) / 3 = 1/3.
        d[c] /= len;
        p[c] = p0[c] + box[0] * d[c];
        p[3 + c] = p0[c] + box[2] * d[c];
    }
    const double span = box[2] - box[0];
    for (int s = 0, n = total_slots(f); s < n; ++s) {
        Gco_pcurve *c = f->edgecurve[s];
        // With edge_only set, slots with a negative edgeptr keep their curve as it is; the caller
        // has to regenerate those afterwards.
        if (!c || !c->points || c->npoints < 1 || (edge_only && f->edgeptr[s] < 0)) continue;
        // Points are stored relative to the origin, and the new origin takes the first point's u,
        // which must be computed before the loop overwrites it. With box u 2..6, origin 2 and
        // stored u values 1, 2, the origin becomes 0.25 and the values 0, 0.25.
        const double first = (c->points[0] + c->origin[0] - box[0]) / span;
        for (int i = 0; i < c->npoints; ++i) c->points[4 * i] = (c->points[4 * i] + c->origin[0] - box[0]) / span - first;
        c->origin[0] = first;
        // The segment data was made for the old coordinates and would no longer agree with the
        // moved points.
        free_pcurve_segment_data(&c->segment_data);
    }
    return 0;
}

void set_angles(Gco_srevolution *srev, const double *box)
{
    // Box entries 1 and 3 are the angular range. From 6.0 up, a little under a full turn of about
    // 6.283, the face counts as going all the way round and the full angles stay.
    if (box[3] - box[1] < 6.0) {
        srev->start_angle = box[1];
        srev->end_angle = box[3];
    }
}

// The new surface takes the old one's place in its record.
void replace_surface(Gco_data *gco_data, int surface, void *entity, int type)
{
    // The old entity is gone after this call, so callers must have read its extents and built the
    // replacement first. The record keeps its index and header, and references to the surface by
    // index stay valid.
    free_entity_data(gco_data, surface);
    gco_data[surface].entity = entity;
    gco_data[surface].header->entity_type = static_cast<char>(type);
}

// A vertex loop is a loop of one slot whose edgeptr is negative: a single point, as at the apex of
// a cone, instead of an edge.
bool has_vertex_loop(const Gco_face *f)
{
    for (int l = 0; l < f->ndom; ++l)
        if (f->nedges[l] == 1 && f->edgeptr[loop_first_slot(f, l)] < 0) return true;
    return false;
}

// Sum of the area terms of the edge slots of a loop with uv curves.
double loop_area_terms(Gco_face *f, int loop)
{
    // The sum is signed, and the caller uses its sign. Slots without a positive edgeptr or a uv
    // curve add nothing, and neither does a curve whose term cannot be computed.
    double sum = 0.0;
    const int first = loop_first_slot(f, loop);
    for (int p = 0; p < f->nedges[loop]; ++p) {
        const int s = first + p;
        double term = 0.0;
        if (f->edgeptr[s] > 0 && f->edgecurve[s] && uv_curve_area_term(f->edgecurve[s], &term) == 0) sum += term;
    }
    return sum;
}

void set_arc_angles(Gco_srevolution *srev, double a0, double a1)
{
    Gco_generator *g = srev->generator;
    // Only a conic generator has arc angles to cut; for others the call changes nothing.
    if (!g || g->gen_type != GCO_CONIC || !g->curve) return;
    Gco_conic *arc = static_cast<Gco_conic *>(g->curve);
    arc->start_angle = a0;
    arc->end_angle = a1;
}

// Builds the surface of revolution over the whole domain, narrows it to the face's uv box, and
// only then swaps it into the surface record. Every plain -1 return comes before a uv curve or the
// record is changed. Only this face's curves are remapped, so the surface should not be shared
// with another face.
int convert_revolved_face(Gco_data *gco_data, int face, int surface, int type)
{
    Gco_face *f = face_record(gco_data, face);
    if (!f || f->surfid != surface || edge_uv::record_type(gco_data, surface) != type) return -1;
    Gco_srevolution *srev = nullptr;
    if (whole_surface_srevolution(gco_data, surface, &srev) != 0 || !srev) return -1;
    double box[4];
    bool apex = false;
    if (face_uv_extents(f, box) == 0) {
        int r = 0;
        if (type == GCO_CYLINDER) {
            r = fit_line_generator(f, srev, box, false);
        } else if (type == GCO_CONE) {
            // A cone face with almost no extent in u keeps its whole generator, since the
            // remapping would divide by that extent.
            if (box[2] - box[0] > 1e-5) r = fit_line_generator(f, srev, box, true);
            apex = has_vertex_loop(f);
            // Re-cutting sets the generator's ends from the uv box, so the snap has to come after
            // it to put the apex end on the axis.
            if (r == 0 && apex) snap_cone_generator_to_axis(srev);
        }
        if (r != 0) {
            free_srevolution(&srev);
            return -1;
        }
        if (type == GCO_CYLINDER || type == GCO_CONE) {
            set_angles(srev, box);
        } else {
            // For spheres and tori the uv box alone does not tell which side of the boundary the
            // face covers, so the signed area of the first loop is consulted as well.
            double s = f->ndom > 0 ? loop_area_terms(f, 0) : 0.0;
            if (type == GCO_TORUS) {
                double domain[4];
                get_torus_extents(static_cast<Gco_torus *>(gco_data[surface].entity), domain);
                int uc = 0, vc = 0;
                double cd[4];
                check_surface_closed(gco_data, surface, &uc, &vc, cd);
                // When the first loop wraps around the closed torus it does not enclose an area by
                // itself, so the terms of the other wrapping loops are added before the sign is
                // judged.
                if (f->ndom > 0 && classify_loop_uv_wrap(f, 0, uc, vc, 0, 0, domain) > 0)
                    for (int l = 1; l < f->ndom; ++l)
                        if (classify_loop_uv_wrap(f, l, uc, vc, 0, 0, domain) > 0) s += loop_area_terms(f, l);
            }
            // The limits sit just below the full generator arc: half a turn, about 3.14, for a
            // sphere and a full turn, about 6.28, for a torus.
            const double ulimit = type == GCO_SPHERE ? 3.0 : 6.0;
            // The angles are cut only if the box leaves a gap in the turn and the area sum is
            // negative. The generator arc is cut only within that case, so a face that goes all
            // the way round keeps its full arc too.
            if (box[3] - box[1] < 6.0 && s < 0.0) {
                srev->start_angle = box[1];
                srev->end_angle = box[3];
                if (box[2] - box[0] < ulimit) set_arc_angles(srev, box[0], box[2]);
            }
        }
    }
    replace_surface(gco_data, surface, srev, GCO_SREVOLUTION);
    // The curve of the vertex slot was left out of the remapping, and the generator may have been
    // snapped, so the face's edge data is generated again on the new surface.
    if (apex) return generate_face_edge_data(gco_data, face);
    return 0;
}

// ---- polygon crossings --------------------------------------------------------------------------------

// Whether segments a (p0 + u d1) and b (q0 + w d2) cross away from their
// shared ends; u on a.
bool segments_cross(const double *p0, const double *p1, const double *q0, const double *q1, double *u)
{
    const double d1[2] = {p1[0] - p0[0], p1[1] - p0[1]}, d2[2] = {q1[0] - q0[0], q1[1] - q0[1]};
    const double c = d1[0] * d2[1] - d1[1] * d2[0];
    // The squared cross product is compared with the squared lengths, which rejects segments whose
    // directions differ by a sine below about 1e-5. The negated form also turns away zero length
    // segments and NaN.
    if (!(c * c > 1e-10 * (d1[0] * d1[0] + d1[1] * d1[1]) * (d2[0] * d2[0] + d2[1] * d2[1]))) return false;
    const double r[2] = {q0[0] - p0[0], q0[1] - p0[1]};
    // Solves p0 + u d1 = q0 + w d2. For (0,0)-(2,0) and (1,-1)-(1,1), c is 4 and r is (1,-1),
    // which gives u = 2/4 = 0.5 and w = 2/4 = 0.5.
    const double uu = (r[0] * d2[1] - r[1] * d2[0]) / c, w = (r[0] * d1[1] - r[1] * d1[0]) / c;
    *u = uu;
    // One parameter must lie strictly inside its segment while the other may sit on an end. A
    // T-shaped touch therefore counts as a crossing, but two segments that meet only at their ends
    // do not.
    const bool inner_u = uu > 1e-6 && uu < 0.999999, inner_w = w > 1e-6 && w < 0.999999;
    return (w >= 0.0 && w <= 1.0 && inner_u) || (uu >= 0.0 && uu <= 1.0 && inner_w);
}

// ---- boundary overlap repair ------------------------------------------------------------------------

// Passes of refinement one face's boundary gets before it is given up.
constexpr int MAX_OVERLAP_PASSES = 20;

// The boundary polygon of one face block with its loops and edge starts.
struct Boundary {
    // Two values per polygon point. The arrays are filled by build_face_boundary_polygon and
    // released by the destructor, so a Boundary must not be copied.
    double *points = nullptr;
    // A code of -1 marks the first point of a loop, and indices lead to the facet points. starts
    // holds the first polygon point of each edge, negated where the edge opens a new loop; the
    // very first edge starts at 0, which cannot carry a sign.
    int *codes = nullptr, *indices = nullptr, *starts = nullptr;
    int n = 0, e = 0;
    double area = 0.0;
    std::vector<int> loop_first;   // first point of each loop, then n
    ~Boundary()
    {
        std::free(points);
        std::free(codes);
        std::free(indices);
        std::free(starts);
    }
    // The edge position holding polygon point a.
    int element_of(int a) const
    {
        // With starts 0, 4, -9, 12, point 5 belongs to edge 1, because 9 is the first later start
        // above 5. Points past the last start fall to the last edge.
        for (int j = 0; j + 1 < e; ++j)
            if (std::abs(starts[j + 1]) > a) return j;
        return e - 1;
    }
    // Whether two edge positions follow each other in one loop.
    bool neighbours(int x, int y) const
    {
        if (x == y) return true;
        // Consecutive positions are neighbours unless the later one opens a new loop: with starts
        // 0, 4, -9, 12, edges 0 and 1 are, 1 and 2 are not.
        if (std::abs(x - y) == 1) return (x < y ? starts[y] : starts[x]) >= 0 || std::max(x, y) == 0;
        // The first and last edge of one loop meet at its start.
        const int lo = std::min(x, y), hi = std::max(x, y);
        // lo must open its loop, no other loop may open up to hi, and hi must be the last edge
        // before the next loop or the end. Position 0 is tested apart because its start has no
        // sign. With starts 0, 4, 8, -12, edges 0 and 2 qualify.
        if (lo != 0 && starts[lo] >= 0) return false;
        for (int j = lo + 1; j <= hi; ++j)
            if (starts[j] < 0) return false;
        return hi + 1 == e || starts[hi + 1] < 0;
    }
};

// State of one face across its passes; the pointers are borrowed from the caller. It is filled by
// a braced list in make_face_boundaries_non_overlapping, so the order of the fields matters.
// last_a and last_b are polygon points of the latest crossing and fit only the polygon of that
// pass.
struct Repair {
    Gco_data *gco_data;
    Ogl_surface_block *blocks;
    int index;
    Ogl_edge_record *edges;
    Facet_point_set *points;
    std::vector<int> counters;
    int last_a = -1, last_b = -1;
};

enum Crossing_step { STEP_CLEAN, STEP_REFINED, STEP_GAVE_UP };

// One crossing of polygon points a and b handled: shared facet points
// first, a limited refinement of the two edges when that is not enough.
Crossing_step handle_crossing(Repair &r, const Boundary &bd, int a, int b, int pass)
{
    // Recorded before any attempt, so that the final message can locate the crossing whether or
    // not refinement succeeds.
    r.last_a = a, r.last_b = b;
    const int ea = bd.element_of(a), eb = bd.element_of(b);
    if (ea != eb && !bd.neighbours(ea, eb) &&
        add_edge_points_from_touching_edges(r.gco_data, r.blocks, r.index, bd.e, r.edges, pass, r.points) == 0)
        return STEP_REFINED;
    return refine_crossing_edges_limited(r.gco_data, r.blocks, r.index, r.counters.data(), a, b, bd.starts, bd.e,
                                         r.edges, pass, r.points) == 0
               ? STEP_REFINED
               : STEP_GAVE_UP;
}

const char *id_label()
{
    // The configured label is used only if it has 1 to 20 characters.
    const size_t n = std::strlen(source_id_label);
    return n == 0 || n > 20 ? "orig id" : source_id_label;
}

// Up to MAX_OVERLAP_PASSES passes on one face: 0 clean, 1 still crossing, -1 no polygon.
int clean_face_boundary(Repair &r)
{
    bool clean = false, gave_up = false;
    // The polygon is rebuilt in each pass, because handling a crossing adds points to the edges
    // and makes the old point numbers stale. A face is clean only after a pass that finds nothing
    // left to handle.
    for (int pass = 0; pass < MAX_OVERLAP_PASSES && !clean && !gave_up; ++pass) {
        Boundary bd;
        if (build_face_boundary_polygon(r.blocks, r.index, r.edges, &bd.points, &bd.codes, &bd.indices, &bd.starts,
                                        &bd.n, &bd.e, &bd.area) != 0)
            return -1;
        if (bd.n < 1 || bd.e < 1 || !bd.points || !bd.codes || !bd.starts) return -1;
        // The counters are set up once, in the first pass, so that the refinement limits add up
        // over the passes instead of starting afresh.
        if (pass == 0) r.counters.assign(static_cast<size_t>(bd.e), 0);
        for (int k = 0; k < bd.n; ++k)
            if (bd.codes[k] == -1 || k == 0) bd.loop_first.push_back(k);
        // The closing entry n lets the last loop be measured like the others: starts 0 and 6 with
        // n = 10 give loops of 6 and 4 points.
        bd.loop_first.push_back(bd.n);
        const int nloops = static_cast<int>(bd.loop_first.size()) - 1;
        clean = true;
        for (int l = 0; l < nloops && !gave_up; ++l) {
            const int first = bd.loop_first[l], count = bd.loop_first[l + 1] - first;
            int i = -1, j = -1;
            // Both crossing checks answer -1 when they find a crossing. The positions they return
            // count from the start of the loop, so the loop's first point is added before they are
            // used as polygon points.
            if (count >= 3 && check_polygon_self_intersection(bd.points + 2 * first, count, &i, &j) == -1) {
                clean = false;
                gave_up = handle_crossing(r, bd, first + i, first + j, pass) == STEP_GAVE_UP;
            } else if (l == 0 && bd.e == bd.n && is_boundary_anticlockwise(bd.points + 2 * first, count) != 0) {
                // Only the outer loop must run anticlockwise: a hole runs
                // the other way, and straight edges give it no points to
                // add, so every pass would find it again.
                clean = false;
                if (add_edge_points_from_touching_edges(r.gco_data, r.blocks, r.index, bd.e, r.edges, pass,
                                                        r.points) != 0) {
                    // A wrong rotation that cannot be repaired is only warned about and does not
                    // fail the face. Resetting clean hides no earlier finding, since loop 0 is the
                    // first one examined in the pass.
                    print_progress_warn("Warning for face with incorrect rotation\n");
                    print_progress_warn("Attempt to correct edge definition has failed on ");
                    print_progress_warn("surface with %s %d\n", id_label(),
                                        r.blocks[r.index].surface >= 0 ? r.gco_data[r.blocks[r.index].surface].he_id
                                                                       : -1);
                    clean = true;
                }
            }
        }
        // Each pair of loops is compared once, after the loops have been checked one by one.
        for (int p = 0; p < nloops && !gave_up; ++p)
            for (int q = p + 1; q < nloops && !gave_up; ++q) {
                const int fp = bd.loop_first[p], np = bd.loop_first[p + 1] - fp;
                const int fq = bd.loop_first[q], nq = bd.loop_first[q + 1] - fq;
                int i = -1, j = -1;
                if (find_polygons_crossing(bd.points + 2 * fp, np, bd.points + 2 * fq, nq, &i, &j) != -1) continue;
                clean = false;
                gave_up = handle_crossing(r, bd, fp + i, fq + j, pass) == STEP_GAVE_UP;
            }
        // In the last pass the face counts as failed even if the refinement succeeded, because no
        // further pass would verify the result.
        if (!clean && (gave_up || pass + 1 == MAX_OVERLAP_PASSES)) {
            // The 3D point where the two problem segments come closest.
            double at[3] = {0.0, 0.0, 0.0};
            const int a = r.last_a, b = r.last_b;
            auto xyz = [&](int k) -> const double * {
                // Null stands for a polygon point without a valid facet point, so the message
                // below falls back to zero coordinates instead of reading out of range.
                const int id = bd.indices ? bd.indices[k] : -1;
                return id >= 0 && id < r.points->npoints ? r.points->points[id].xyz : nullptr;
            };
            if (a >= 0 && b >= 0) {
                const double *p0 = xyz(a), *p1 = xyz(a + 1 < bd.n ? a + 1 : 0), *q0 = xyz(b),
                             *q1 = xyz(b + 1 < bd.n ? b + 1 : 0);
                if (p0 && p1 && q0 && q1) segment_crossing_point(p0, p1, q0, q1, at);
            }
            const int surface = r.blocks[r.index].surface;
            print_progress_error("  Error in creating non-overlapping boundary for face");
            print_progress_error(" on surface with %s %d\n", id_label(), surface >= 0 ? r.gco_data[surface].he_id : -1);
            print_progress_error("  Coords of point on problem boundary x %f y %f z %f\n \n", at[0], at[1], at[2]);
            print_progress_error("Solid not processed\n");
        }
    }
    return clean ? 0 : 1;
}

}  // namespace

// ---- public routines ------------------------------------------------------------------------------------

int fit_edge_curve_from_uv(Gco_pcurve *uv_curve, Gco_data *surface, double tol, Gco_pcurve **curve)
{
    // Samples the uv curve span by span, lifts the samples to 3D through the surface, fits a cubic
    // to each span and joins the pieces into one curve. Returns 0 with the curve, 1 if all samples
    // coincide within tol, and -1 on failure; in the last two cases *curve is null.
    if (curve) *curve = nullptr;
    if (!uv_curve || !surface || !curve || !uv_curve->knots || !uv_curve->points || uv_curve->npoints < 2 ||
        uv_curve->degree < 1)
        return -1;
    std::vector<double> breaks;
    if (!span_breaks(uv_curve, &breaks)) return -1;
    const int m = samples_per_span(uv_curve, surface);
    const int nspans = static_cast<int>(breaks.size()) - 1;
    // Neighbouring spans share the sample at their break, so only the very first start is counted
    // extra: 3 spans of 16 samples need 49.
    const int total = nspans * m + 1;
    std::vector<double> params(static_cast<size_t>(total));
    params[0] = breaks[0];
    for (int j = 0, k = 1; j < nspans; ++j) {
        // The samples are evenly spaced but for one extra near each end, where the joints need the
        // shape most closely. With m = 8 and a span 0..6, h is 1 and the samples are 0.25, 1, 2,
        // 3, 4, 5, 5.75 and 6.
        const double h = (breaks[j + 1] - breaks[j]) / (m - 2);
        double t = breaks[j];
        const double steps[2] = {0.25, 0.75};
        for (double s : steps) params[k++] = t += s * h;
        for (int i = 0; i < m - 4; ++i) params[k++] = t += h;
        params[k++] = t += 0.75 * h;
        // The break is written as it is, not reached by adding steps, so rounding does not build
        // up into the next span.
        params[k++] = breaks[j + 1];
    }
    std::vector<double> uv3(3 * static_cast<size_t>(total)), uv(2 * static_cast<size_t>(total)),
        xyz(3 * static_cast<size_t>(total));
    if (eval_nurbs_pcurve_points(uv_curve, total, params.data(), 0, uv3.data()) != 0) {
        print_progress_error("Error in calculation of edge curve u,v data\n");
        return -1;
    }
    // The curve evaluation writes three values per point and the surface evaluation reads two, so
    // the pairs are packed first.
    for (int i = 0; i < total; ++i) uv[2 * i] = uv3[3 * i], uv[2 * i + 1] = uv3[3 * i + 1];
    if (eval_surface_points(surface, 0, total, uv.data(), xyz.data()) != 0) {
        print_progress_error("Error in calculation of edge curve point data\n");
        return -1;
    }
    bool collapsed = true;
    for (int i = 1; i < total && collapsed; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(xyz[3 * i + c] - xyz[c]) > tol) collapsed = false;
    if (collapsed) return 1;
    // The fit works relative to the first sample, and create_pcurve receives that point as the
    // origin of the result.
    const double origin[3] = {xyz[0], xyz[1], xyz[2]};
    for (int i = 0; i < total; ++i)
        for (int c = 0; c < 3; ++c) xyz[3 * i + c] -= origin[c];

    std::vector<double> out_points, out_knots;   // 3 per point; knots in the model's convention
    double last_leg = 0.0, last_span = 0.0;
    std::vector<double> control, span_params(static_cast<size_t>(m + 1)), breaks01(101), fitted, k01;
    for (int j = 0; j < nspans; ++j) {
        // Span j runs from sample j * m to sample (j + 1) * m, both included, so the next span
        // starts on the very point where this one ends.
        const double *pts = &xyz[3 * static_cast<size_t>(j) * m];
        const int n = m + 1;
        chord_length_params(n, pts, 3, span_params.data());
        const double L = span_params[n - 1];
        // A span without length cannot be parametrized by chord length, and the division below
        // would fail.
        if (!(L > 0.0)) return -1;
        for (double &p : span_params) p /= L;
        int order = 0;
        if (fit_span_bezier(pts, n, span_params, tol, m, control, &order) != 0) return -1;
        int nb = 0;
        // The Bezier fit of higher order serves only to find where cubic pieces must break to stay
        // within tol. The samples themselves are then fitted by a cubic spline over those breaks,
        // after the breaks have been adjusted to the sample parameters.
        find_cubic_split_params(control.data(), order, tol, 3, &nb, breaks01.data());
        adjust_knots_to_data_params(&nb, breaks01.data(), n, span_params.data());
        int nknots = 0;
        double *knots = nullptr;
        make_knots_from_breaks(nb, breaks01.data(), 3, 1, &nknots, &knots);
        if (!knots) return -1;
        // For a cubic the knot count is the point count plus 2, so one undivided span has 6 knots
        // and 4 control points, the least accepted below.
        const int ncp = nknots - 2;
        fitted.assign(3 * static_cast<size_t>(std::max(ncp, 1)), 0.0);
        const bool ok = ncp >= 4 && fit_bspline_least_squares(n, pts, span_params.data(), 3, 3, nknots, knots, ncp,
                                                              fitted.data()) == 0;
        k01.assign(knots, knots + nknots);
        std::free(knots);
        if (!ok) return -1;
        const double *Q = fitted.data();
        if (j == 0) {
            out_points.assign(Q, Q + 3 * ncp);
            // The first span's knots run from 0 to its chord length; later spans are scaled to
            // match the speed at the joint.
            for (double k : k01) out_knots.push_back(k * L);
        } else {
            const size_t np = out_points.size() / 3;
            const double *P_prev = &out_points[3 * (np - 2)];
            const double a = last_leg, b = leg_length(Q + 3, Q);
            // X divides the line from the last inner control point to the new one in the ratio of
            // the two legs at the joint. With legs 1 and 3, r is 0.25. If the joint lies within
            // tol of X, the legs are nearly in line.
            const double r = a + b > 0.0 ? a / (a + b) : 0.5;
            double X[3];
            for (int c = 0; c < 3; ++c) X[c] = P_prev[c] + r * (Q[3 + c] - P_prev[c]);
            const double gap2 = (Q[0] - X[0]) * (Q[0] - X[0]) + (Q[1] - X[1]) * (Q[1] - X[1]) +
                                (Q[2] - X[2]) * (Q[2] - X[2]);
            const double f = k01[3] - k01[2];
            // A cubic's end speed is three times the leg over the knot span, so this scale makes
            // both sides equal. With a = 1, b = 3, last_span = 2 and f = 0.5, s is 12 and the new
            // first span is 6, three times the last one, like the legs. A degenerate leg or span
            // falls back to the chord length.
            const double s = a > 0.0 && f > 0.0 ? b * last_span / (a * f) : L;
            const double base = out_knots.back();
            if (gap2 < tol * tol) {
                // The joint becomes tangent-continuous: one joint point and knot go.
                out_points.resize(3 * (np - 1));
                out_knots.pop_back();
            }
            // The first three knots and the first control point repeat the joint and are skipped.
            // That adds ncp - 1 of each, which keeps the knot count at the point count plus 2,
            // also when a joint point and knot were dropped.
            for (int i = 3; i < nknots; ++i) out_knots.push_back(base + s * k01[i]);
            out_points.insert(out_points.end(), Q + 3, Q + 3 * ncp);
        }
        last_leg = leg_length(Q + 3 * (ncp - 1), Q + 3 * (ncp - 2));
        // The last knot span in the output: the distance between the last two distinct knots.
        double prev_distinct = out_knots.back();
        // The end knot is repeated, so the search goes back to the first smaller value to measure
        // the last span.
        for (size_t i = out_knots.size(); i-- > 0;)
            if (out_knots[i] < out_knots.back()) {
                prev_distinct = out_knots[i];
                break;
            }
        last_span = out_knots.back() - prev_distinct;
    }
    const int np = static_cast<int>(out_points.size() / 3);
    std::vector<double> p4(4 * static_cast<size_t>(np));
    for (int i = 0; i < np; ++i) {
        for (int c = 0; c < 3; ++c) p4[4 * i + c] = out_points[3 * i + c];
        // The model stores four values per point; weight 1 keeps the curve non-rational.
        p4[4 * i + 3] = 1.0;
    }
    const double extents[2] = {0.0, out_knots.back()};
    *curve = create_pcurve(GCO_CREATE_PCURVE_N, 3, np, p4.data(), out_knots.data(), origin, 0, extents, 0, 0, 0, 1, 0);
    return *curve ? 0 : -1;
}

int convert_cone_face_to_srev(Gco_data *gco_data, int face, int surface)
{
    return convert_revolved_face(gco_data, face, surface, GCO_CONE);
}

int convert_cylinder_face_to_srev(Gco_data *gco_data, int face, int surface)
{
    return convert_revolved_face(gco_data, face, surface, GCO_CYLINDER);
}

int convert_sphere_face_to_srev(Gco_data *gco_data, int face, int surface)
{
    // Spheres and tori keep their uv curves unchanged, and only the angles of the new surface are
    // narrowed. Cylinders and cones instead get the u of their curves mapped to 0..1.
    return convert_revolved_face(gco_data, face, surface, GCO_SPHERE);
}

int convert_torus_face_to_srev(Gco_data *gco_data, int face, int surface)
{
    return convert_revolved_face(gco_data, face, surface, GCO_TORUS);
}

int convert_rsurface_face_to_psurface(Gco_data *gco_data, int face, int surface)
{
    Gco_face *f = face_record(gco_data, face);
    if (!f || f->surfid != surface || edge_uv::record_type(gco_data, surface) != GCO_RSURFACE) return -1;
    double old_range[4], new_range[4];
    // The old range must be read before the swap, since replace_surface frees the ruled surface it
    // comes from.
    get_surface_uv_range(gco_data, surface, old_range);
    Gco_psurface *ps = nullptr;
    if (rsurface_to_psurface(static_cast<Gco_rsurface *>(gco_data[surface].entity), &ps) != 0 || !ps) return -1;
    replace_surface(gco_data, surface, ps, GCO_PSURFACE);
    get_surface_uv_range(gco_data, surface, new_range);
    const double du = old_range[2] - old_range[0], dv = old_range[3] - old_range[1];
    // An old u range of 0..10 against a new one of 0..1 gives A = 0.1. An origin at u = 5 moves to
    // 0.5, and a stored point offset of 2 becomes 0.2. A range without extent keeps its scale at
    // 1.
    const double A = du != 0.0 ? (new_range[2] - new_range[0]) / du : 1.0;
    const double B = dv != 0.0 ? (new_range[3] - new_range[1]) / dv : 1.0;
    for (int s = 0, n = total_slots(f); s < n; ++s) {
        Gco_pcurve *c = f->edgecurve[s];
        if (!c || !c->points) continue;
        // Points are offsets from the origin and only need scaling; the shift between the two
        // ranges goes into the origin alone.
        for (int i = 0; i < c->npoints; ++i) {
            c->points[4 * i] *= A;
            c->points[4 * i + 1] *= B;
        }
        c->origin[0] = (c->origin[0] - old_range[0]) * A + new_range[0];
        c->origin[1] = (c->origin[1] - old_range[1]) * B + new_range[1];
        free_pcurve_segment_data(&c->segment_data);
    }
    return 0;
}

int make_face_boundaries_non_overlapping(Gco_data *gco_data, Ogl_surface_block *blocks, int nblocks,
                                         Ogl_edge_record *edges, Facet_point_set *points)
{
    if (!gco_data || !blocks || !edges || !points) return -1;
    int result = 0;
    for (int i = 0; i < nblocks; ++i) {
        // Surfaces of revolution have their edge chords checked first, so that the boundary
        // polygon is built from the result.
        if (blocks[i].surface_type == GCO_SREVOLUTION) check_srev_edge_chords(gco_data, blocks, i, edges, points);
        Repair r{gco_data, blocks, i, edges, points, {}, -1, -1};
        const int status = clean_face_boundary(r);
        // A face without a polygon ends the whole run at once. A face that still crosses only sets
        // the result to -1, and the remaining faces are processed so that each gets its own
        // report.
        if (status < 0) return -1;
        if (status > 0) result = -1;
    }
    return result;
}

// Compares each pair of non-adjacent segments of the closed polygon and prints every crossing. The
// outcome is in count, as the return value is 0 either way; first, second and point are set only
// when count ends above 0.
int report_polygon_self_intersections(const double *polygon, int n, int *first, int *second, int *count,
                                      double point[2])
{
    *count = 0;
    // With fewer than four points every two segments share an end, so there is no pair to test.
    if (!polygon || n < 4) return 0;
    for (int i = 0; i < n; ++i) {
        const double *p0 = polygon + 2 * i, *p1 = polygon + 2 * ((i + 1) % n);
        // Starting at i + 2 passes over the segment that shares an end with i and visits each pair
        // once.
        for (int j = i + 2; j < n; ++j) {
            // The closing segment is adjacent to the first.
            if (i == 0 && j == n - 1) continue;
            const double *q0 = polygon + 2 * j, *q1 = polygon + 2 * ((j + 1) % n);
            double u = 0.0;
            if (!segments_cross(p0, p1, q0, q1, &u)) continue;
            ++*count;
            print_progress_error("Number of points = %d\n", n);
            print_progress_error("Number of intersections = %d\n", *count);
            print_progress_error("  i1 = %d, i2 = %d\n", i, j);
            for (int k = 0; k < n; ++k) print_progress_error("INS POI: X%f Y%f Z0.0\n", polygon[2 * k], polygon[2 * k + 1]);
            // Only the first crossing is handed back; later ones are just counted and printed.
            if (*count == 1) {
                *first = i;
                *second = j;
                point[0] = p0[0] + u * (p1[0] - p0[0]);
                point[1] = p0[1] + u * (p1[1] - p0[1]);
            }
        }
    }
    return 0;
}
