// Faces on partially degenerate NURBS surfaces: along part of one boundary
// the control net collapses to a point while the rest is a proper curve.
// Such a face cannot be written with valid edge data, so it is split along
// iso lines at the knots where a collapsed stretch begins or ends; each
// stretch then becomes a whole degenerate side of a face of its own. Here
// are the driver run after a CATIA V4 read, the per-face split, the span
// searches in v and u and the split of one face along one iso line; the
// cutting of edges and the building of the new faces are the iso-line
// split services of brep/face_split.h.
#include "brep/output_prep.h"

#include "brep/brep.h"
#include "brep/face_edge_internal.h"
#include "brep/face_split.h"
#include "brep/seam_split.h"
#include "brep/conversion_services.h"
#include "gco/attributes.h"
#include "gco/block_ops.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace face_edge;

namespace {

constexpr double PDEGEN_SPLIT_TOLERANCE = 0.001;
// Records one crossing of an iso line may need: edge, vertex, curve part,
// and the face and surface of a new side.
constexpr int RECORDS_PER_CROSSING = 5;
// Tolerance factors of the side classification after a failure.
constexpr double CLASSIFY_STEPS[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
constexpr int UNSET_LINK = -10000;

// ---- new-face list ---------------------------------------------------------------------------------------

// Appends the ids; the capacity grows by five times their number when short.
bool append_new_faces(int *capacity, int *count, int **list, const int *ids, int n)
{
    if (n <= 0) return true;
    if (*count + n > *capacity) {
        const int grown = std::max(*capacity + RECORDS_PER_CROSSING * n, *count + n);
        int *p = static_cast<int *>(std::realloc(*list, sizeof(int) * static_cast<size_t>(grown)));
        if (!p) return false;
        *list = p;
        *capacity = grown;
    }
    std::memcpy(*list + *count, ids, sizeof(int) * static_cast<size_t>(n));
    *count += n;
    return true;
}

// ---- span search ---------------------------------------------------------------------------------------

Gco_psurface *face_psurface(Gco_data *gco_data, int face)
{
    const Gco_face *f = face_record(gco_data, face);
    if (!f || edge_uv::record_type(gco_data, f->surfid) != GCO_PSURFACE) return nullptr;
    return static_cast<Gco_psurface *>(gco_data[f->surfid].entity);
}

// Distinct knot values and multiplicities of one direction (k 0 u, 1 v).
bool distinct_knots(const Gco_psurface *ps, int k, std::vector<double> *values, std::vector<int> *mults)
{
    const int p = k == 0 ? ps->degree_u : ps->degree_v, n = k == 0 ? ps->ncols : ps->nrows;
    const double *knots = k == 0 ? ps->uknots : ps->vknots;
    int count = 0;
    double *v = nullptr;
    int *m = nullptr;
    if (ps->type == 'n' && knots) compress_knot_vector_fixed_tol(knots, n + p - 1, &count, &v, &m);
    else make_uniform_distinct_knots(p, n, &count, &v, &m);
    const bool ok = v && m && count >= 2;
    if (ok) {
        values->assign(v, v + count);
        mults->assign(m, m + count);
    }
    std::free(v);
    std::free(m);
    return ok;
}

// Control point (row r, column c) of the net.
const double *net_point(const Gco_psurface *ps, int r, int c) { return ps->rows[r] + 4 * c; }

// Whether the degree + 1 rows (k 1: columns) from first all collapse at the
// given boundary column (row) within tol.
bool span_collapsed(const Gco_psurface *ps, int k, int first, int degree, int boundary, double tol)
{
    const int limit = k == 1 ? ps->nrows : ps->ncols;
    if (first < 0 || first + degree >= limit) return false;
    const double *p0 = k == 1 ? net_point(ps, first, boundary) : net_point(ps, boundary, first);
    for (int i = 1; i <= degree; ++i) {
        const double *q = k == 1 ? net_point(ps, first + i, boundary) : net_point(ps, boundary, first + i);
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(q[c] - p0[c]) <= tol)) return false;
    }
    return true;
}

// The span search along direction k (1: v spans, split at constant v; 0: u
// spans, split at constant u).
int split_at_degenerate_spans(GCO_block_struct *block, int face, double tol, int *capacity, int *count, int **list,
                              int k)
{
    Gco_psurface *ps = face_psurface(block->gco_data, face);
    if (!ps || !ps->rows) return -1;
    int ucode = 0, vcode = 0;
    double domain[4];
    check_psurface_degenerate(ps, tol, &ucode, &vcode, domain);
    const int degree = k == 1 ? ps->degree_v : ps->degree_u;
    const int nlines = k == 1 ? ps->nrows : ps->ncols;
    if (nlines <= degree + 1) return 0;
    std::vector<double> values;
    std::vector<int> mults;
    if (!distinct_knots(ps, k == 1 ? 1 : 0, &values, &mults)) return -1;
    // The sides tested lie across the split direction: columns for v spans, rows for u spans.
    const int side_code = k == 1 ? ucode : vcode;
    const int last_side = (k == 1 ? ps->ncols : ps->nrows) - 1;
    const int direction = k == 1 ? 2 : 1;
    const int nspans = static_cast<int>(values.size()) - 1;
    int result = 0, first = 0;
    for (int span = 0; span < nspans; ++span) {
        if (span > 0) first += mults[span];
        ps = face_psurface(block->gco_data, face);
        if (!ps) return -1;
        bool collapsed = false;
        if (side_code != 1 && side_code != 3) collapsed = span_collapsed(ps, k, first, degree, 0, tol);
        if (!collapsed && side_code != 2 && side_code != 3)
            collapsed = span_collapsed(ps, k, first, degree, last_side, tol);
        if (!collapsed) continue;
        const double a = span == 0 ? values[1] : values[span];
        const int estimate = estimate_iso_split_entities(block->gco_data, face, direction, a);
        if (estimate > 0 && block->num_ents + estimate > block->nalloc && grow_gco_data(block, estimate) != 0)
            return -1;
        int next = block->num_ents, nnew = 0;
        int *ids = nullptr;
        result = split_face_at_iso_line(block, face, direction, a, &next, &nnew, &ids);
        block->num_ents = std::max(block->num_ents, next);
        if (result == 0 && nnew > 0) {
            const int before = *count;
            const bool stored = append_new_faces(capacity, count, list, ids, nnew);
            std::free(ids);
            if (!stored) return -1;
            // The faces made now are searched again, as is the face itself.
            int r = split_at_degenerate_spans(block, face, tol, capacity, count, list, k);
            for (int i = before; i < before + nnew && r == 0; ++i)
                r = split_at_degenerate_spans(block, (*list)[i], tol, capacity, count, list, k);
            return r;
        }
        std::free(ids);
        if (result != 0 && k == 0) return result;
    }
    return result;
}

// ---- face list of the solid ------------------------------------------------------------------------------

// The shell of the solid holding face gets the new faces after its own.
int add_faces_to_solid(Gco_data *gco_data, int face, const int *ids, int n)
{
    const Gco_face *f = face_record(gco_data, face);
    if (!f || n <= 0) return 0;
    const int solid = f->solid;
    const int type = edge_uv::record_type(gco_data, solid);
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) return 0;
    Gco_brep *b = static_cast<Gco_brep *>(gco_data[solid].entity);
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    int *faces = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(total + n)));
    if (!faces) return -1;
    int out = 0, in = 0;
    bool added = false;
    for (int s = 0; s < b->nshells; ++s) {
        const int nf = b->nfaces[s];
        const bool holds = !added && b->faceid && std::find(b->faceid + in, b->faceid + in + nf, face) != b->faceid + in + nf;
        for (int i = 0; i < nf; ++i) faces[out++] = b->faceid[in + i];
        in += nf;
        if (holds) {
            for (int i = 0; i < n; ++i) faces[out++] = ids[i];
            b->nfaces[s] += n;
            added = true;
        }
    }
    std::free(b->faceid);
    b->faceid = faces;
    return 0;
}

// ---- one iso line ---------------------------------------------------------------------------------------

// Coordinate index of a direction: u for 1, v for 2.
int coordinate_of(int direction) { return direction == 1 ? 0 : 1; }

void add_param(std::vector<double> *params, double t)
{
    for (double p : *params)
        if (std::fabs(p - t) < 1e-8) return;
    params->push_back(t);
}

// Side of a value against the line with tolerance: -1 below, 1 above, 0 on it.
int side_of(double value, double line, double tol) { return value < line - tol ? -1 : value > line + tol ? 1 : 0; }

}  // namespace

// ---- parameters of one uv curve on an iso line ---------------------------------------------------------

std::vector<double> iso_line_crossings(double *points, const double *breaks, int nseg, int degree, int k, double x,
                                       double e)
{
    std::vector<double> params;
    const int stride = 3 * (degree + 1);
    auto cp = [&](int seg, int i) { return points + seg * stride + 3 * i; };
    // Joints on the line where the curve passes from one side to the other.
    for (int j = 1; j < nseg; ++j) {
        double *joint = cp(j, 0);
        if (!(std::fabs(joint[k] - x) <= e) || degree < 1) continue;
        const double before = cp(j - 1, degree - 1)[k], after = cp(j, 1)[k];
        if ((before - x) * (after - x) < 0.0) {
            add_param(&params, breaks[j]);
            joint[k] = x;
            cp(j - 1, degree)[k] = x;
        }
    }
    // Crossings inside each segment.
    std::vector<double> local(static_cast<size_t>(2 * degree + 2));
    for (int j = 0; j < nseg; ++j) {
        int n = 0;
        find_bezier_iso_crossings(cp(j, 0), nullptr, degree, 0, x, e, k + 1, &n,
                                  local.data());
        const double a = cp(j, 0)[k], b = cp(j, degree)[k];
        if (n == 0 && (a - x) * (b - x) < 0.0) {
            const double coarse = 0.05 * std::fabs(b - a);
            if (e > coarse)
                find_bezier_iso_crossings(cp(j, 0), nullptr, degree, 0, x, coarse, k + 1, &n, local.data());
        }
        n = std::min(n, static_cast<int>(local.size()));
        for (int i = 0; i < n; ++i) add_param(&params, breaks[j] + local[i] * (breaks[j + 1] - breaks[j]));
    }
    // A run along the line that leaves it on the other side from where it
    // came is cut where it reached the line. Every control point off the
    // line tells the side, not only a segment's ends: a segment arrives at
    // its end along its last leg, so a curve that dips back onto the line
    // from above and rises again is not cut there. One tolerance e decides
    // both, not a finer e x 1e-5 for the side, so that a point is either on
    // the line or on a side, never both.
    int side = 0;
    double reached = 0.0;
    bool on_line = false;
    for (int j = 0; j < nseg; ++j)
        for (int i = (j == 0 ? 0 : 1); i <= degree; ++i) {
            const int s = side_of(cp(j, i)[k], x, e);
            const double t = breaks[j] + (breaks[j + 1] - breaks[j]) * i / degree;
            if (s == 0) {
                if (!on_line && side != 0) reached = t;
                on_line = side != 0;
                continue;
            }
            if (on_line && s == -side) add_param(&params, reached);
            on_line = false;
            side = s;
        }
    if (params.empty()) {
        const int s0 = side_of(cp(0, 0)[k], x, e), s1 = side_of(cp(nseg - 1, degree)[k], x, e);
        if (s0 * s1 < 0 && nseg > 1) {
            for (int j = 1; j < nseg; ++j)
                if (std::fabs(cp(j, 0)[k] - x) <= 0.1 * e) add_param(&params, breaks[j]);
        } else {
            // Traced from the first joint within 0.1e of the line, else from
            // the first point.
            int from = 0;
            for (int j = 1; j < nseg && from == 0; ++j)
                if (std::fabs(cp(j, 0)[k] - x) <= 0.1 * e) from = j;
            int prev = side_of(cp(from, 0)[k], x, 0.0);
            double touched = breaks[from];
            for (int j = from; j < nseg; ++j)
                for (int i = 1; i <= degree; ++i) {
                    const int s = side_of(cp(j, i)[k], x, 0.0);
                    const double t = breaks[j] + (breaks[j + 1] - breaks[j]) * i / degree;
                    if (s == 0) touched = t;
                    if (s != 0 && prev != 0 && s != prev) params.assign(1, touched);
                    if (s != 0) prev = s;
                }
        }
    }
    std::sort(params.begin(), params.end());
    return params;
}


// ---- public routines --------------------------------------------------------------------------------------

void fix_partial_degeneracies(GCO_block_struct *block, int *errors)
{
    if (!block || !block->gco_data) return;
    const int n = block->num_ents;
    for (int s = 0; s < n; ++s) {
        Gco_data *gco_data = block->gco_data;
        const int type = edge_uv::record_type(gco_data, s);
        if ((type != GCO_BSOLID && type != GCO_OPEN_SOLID) || gco_data[s].he_id < 0) continue;
        const Gco_brep *b = static_cast<const Gco_brep *>(gco_data[s].entity);
        int total = 0;
        for (int k = 0; k < b->nshells; ++k) total += b->nfaces[k];
        // The splits append faces to the solid; the faces as read are visited.
        const std::vector<int> faces(b->faceid, b->faceid + (b->faceid && total > 0 ? total : 0));
        for (int face : faces) {
            gco_data = block->gco_data;
            if (face < 0 || face >= block->num_ents) continue;
            const Gco_face *f = face_record(gco_data, face);
            if (!f || f->surfid < 0 || f->surfid >= block->num_ents) continue;
            const Gco_psurface *ps = face_psurface(gco_data, face);
            if (!ps || ps->type != 'n') continue;
            const int surface = face_record(gco_data, face)->surfid;
            int position = 0, code = 0, value_type = 0, count = 0;
            if (find_attribute(gco_data, surface, ATTR_PDEGEN, &position) != 0 ||
                get_attribute_info(gco_data, surface, position, &code, &value_type, &count) != 0 ||
                value_type != 'i' || count < 1)
                continue;
            std::vector<int> values(static_cast<size_t>(count));
            int got = count;
            if (get_int_attribute_values(gco_data, surface, position, &got, values.data()) != 0 || got < 1 ||
                values[0] != PDEGEN_PARTIAL)
                continue;
            if (split_degenerate_face(block, face, PDEGEN_SPLIT_TOLERANCE) != 0) {
                print_progress_error("Error whilst checking Face id %d for partial degeneracy\n", face);
                ++*errors;
                continue;
            }
            print_progress_info("Surface edge partial degeneracy fixed for Face id %d\n", face);
            if (find_attribute(block->gco_data, surface, ATTR_PDEGEN, &position) == 0)
                delete_attribute(block->gco_data, surface, position);
        }
    }
}

int split_degenerate_face(GCO_block_struct *block, int face, double tolerance)
{
    if (!block || !block->gco_data || !face_record(block->gco_data, face)) return -1;
    brep_state.degenerate_split_active = 1;
    GCO_block_struct copy{nullptr, 0, 0, 1};
    bool apportion = false;
    if (translator_options.surf_check && update_surface_check_uv(block->gco_data, face) == 0) {
        const int surface = face_record(block->gco_data, face)->surfid;
        if (copy_entity_list(block->gco_data, &surface, 1, &copy) != 0 || copy.num_ents < 1) {
            // The switch is run-wide: it must not stay on after this face.
            brep_state.degenerate_split_active = 0;
            free_gco_block(&copy);
            return -1;
        }
        apportion = true;
    }
    int capacity = 0, count = 0;
    int *list = nullptr;
    int r = split_face_at_degenerate_v_spans(block, face, tolerance, &capacity, &count, &list);
    const int first = count;
    if (r == 0) r = split_face_at_degenerate_u_spans(block, face, tolerance, &capacity, &count, &list);
    for (int i = 0; i < first && r == 0; ++i)
        r = split_face_at_degenerate_u_spans(block, list[i], tolerance, &capacity, &count, &list);
    brep_state.degenerate_split_active = 0;
    if (count > 0) {
        std::vector<int> ids;
        bool stored = true;
        try {
            ids.reserve(static_cast<size_t>(count) + 1);
            ids.push_back(face);
            ids.insert(ids.end(), list, list + count);
        } catch (...) {
            stored = false;
        }
        if (stored && apportion)
            apportion_surface_check_data(block->gco_data, ids.data(), count + 1, copy.gco_data, 0);
        if (!stored || add_faces_to_solid(block->gco_data, face, list, count) != 0) {
            print_progress_error("Memory allocation error in degenerate surface split process for face %d\n", face);
            r = -1;
        }
    }
    std::free(list);
    free_gco_block(&copy);
    return r;
}

int split_face_at_degenerate_v_spans(GCO_block_struct *block, int face, double tol, int *capacity, int *count,
                                     int **list)
{
    return split_at_degenerate_spans(block, face, tol, capacity, count, list, 1);
}

int split_face_at_degenerate_u_spans(GCO_block_struct *block, int face, double tol, int *capacity, int *count,
                                     int **list)
{
    return split_at_degenerate_spans(block, face, tol, capacity, count, list, 0);
}

int estimate_iso_split_entities(Gco_data *gco_data, int face, int direction, double value)
{
    const Gco_face *f = face_record(gco_data, face);
    if (!f || total_slots(f) < 1 || !f->edgecurve || !f->edgecurve[0] || !f->edgecurve[0]->points) return -1;
    if (direction != 1 && direction != 2) return 0;
    const Gco_pcurve *c = f->edgecurve[0];
    const int k = coordinate_of(direction);
    int n = 0;
    double cmin = c->points[k] + c->origin[k], cmax = cmin;
    for (int i = 0; i < c->npoints; ++i) {
        const double ci = c->points[4 * i + k] + c->origin[k];
        cmin = std::min(cmin, ci), cmax = std::max(cmax, ci);
        if (i + 1 < c->npoints && (ci - value) * (c->points[4 * (i + 1) + k] + c->origin[k] - value) <= 0.0) ++n;
    }
    if (value >= cmin - 1e-5 && value <= cmax + 1e-5) ++n;
    return RECORDS_PER_CROSSING * n;
}

int split_face_at_iso_line(GCO_block_struct *block, int face, int direction, double value, int *next, int *nnew,
                           int **ids)
{
    *nnew = 0;
    *ids = nullptr;
    if (!block || (direction != 1 && direction != 2)) return -1;
    Gco_face *f = face_record(block->gco_data, face);
    double box[4];
    if (!f || face_uv_extents(f, box) != 0) return 0;
    const int k = coordinate_of(direction);
    if (value < box[k] || value > box[k + 2]) return 0;
    const double e = std::min(5e-6, 5e-6 * (box[k + 2] - box[k]));
    if (split_face_edges_at_iso_line(block, face, next, direction, value, e) != 0) return -1;
    return build_iso_split_faces(block, face, next, direction, value, e, nnew, ids) != 0 ? -1 : 0;
}

int split_face_edges_at_iso_line(GCO_block_struct *block, int face, int *next, int direction, double value,
                                 double tol)
{
    if (!block || (direction != 1 && direction != 2)) return -1;
    const int k = coordinate_of(direction);
    Gco_face *f = face_record(block->gco_data, face);
    if (!f) return -1;
    for (int loop = 0; loop < f->ndom; ++loop) {
        for (int p = 0; p < f->nedges[loop];) {
            const int first = loop_first_slot(f, loop), n = f->nedges[loop];
            const int slot = first + p;
            Gco_pcurve *c = f->edgecurve[slot];
            if (!c) {
                ++p;
                continue;
            }
            Gco_pcurve *before = f->edgecurve[first + (p + n - 1) % n];
            Gco_pcurve *after = f->edgecurve[first + (p + 1) % n];
            snap_uv_curve_to_iso_line(c, value, 4.0 * tol, direction);
            int reaches = 0;
            uv_curve_reaches_iso_line(c, value, direction, &reaches);
            if (!reaches) {
                ++p;
                continue;
            }
            double *points = nullptr, *breaks = nullptr;
            int nseg = 0, degree = 0;
            if (get_uv_curve_bezier_segments(c, &points, &breaks, &nseg, &degree) != 0 || nseg < 1 || degree < 1) {
                std::free(points);
                std::free(breaks);
                return -1;
            }
            std::vector<double> params = iso_line_crossings(points, breaks, nseg, degree, k, value, tol);
            int count = static_cast<int>(params.size());
            if (count > 0)
                count = filter_seam_split_params(params.data(), &count, breaks[0], breaks[nseg], direction, value, c,
                                                 before, after);
            std::free(points);
            std::free(breaks);
            if (count >= 2 &&
                filter_iso_split_params(block, face, slot, direction, value, 4.0 * tol, &count, params.data()) != 0)
                return -1;
            int inserted = 0;
            if (count >= 1) {
                if (split_face_edge_at_params(block, face, next, count, params.data(), loop, slot, direction, value) !=
                    0)
                    return -1;
                f = face_record(block->gco_data, face);
                if (!f) return -1;
                inserted = f->nedges[loop] - n;
                if (inserted < count) clamp_split_curves_to_iso_line(block, face, slot, inserted, direction, value, tol);
            }
            p += inserted + 1;
        }
    }
    return 0;
}

int build_iso_split_faces(GCO_block_struct *block, int face, int *next, int direction, double value, double tol,
                          int *nnew, int **ids)
{
    *nnew = 0;
    *ids = nullptr;
    if (!block || (direction != 1 && direction != 2)) return -1;
    const Gco_face *f = face_record(block->gco_data, face);
    if (!f) return -1;
    const int n = total_slots(f), k = coordinate_of(direction);
    std::vector<int> sides(static_cast<size_t>(n), 0), links(2 * static_cast<size_t>(n), UNSET_LINK);
    std::vector<double> positions(2 * static_cast<size_t>(n), 0.0);
    for (int s = 0; s < n; ++s) {
        bool classified = false;
        for (double factor : CLASSIFY_STEPS) {
            int side = 0, on_line = 0;
            if (f->edgecurve[s] &&
                classify_curve_to_iso_line(f->edgecurve[s], direction, value, factor * tol, &side, &on_line) == 0) {
                sides[s] = side;
                classified = true;
                break;
            }
        }
        if (!classified) {
            print_progress_error("Error in face identification for edges\n");
            return -1;
        }
    }
    bool cut = false, failed = false;
    for (int loop = 0; loop < f->ndom; ++loop) {
        const int first = loop_first_slot(f, loop), m = f->nedges[loop];
        for (int p = 0; p < m; ++p) {
            const int s = first + p, prev = first + (p + m - 1) % m;
            if (sides[s] == sides[prev]) {
                links[2 * s] = -prev;
                links[2 * prev + 1] = -s;
                continue;
            }
            double end[2], start[2];
            uv_end(f->edgecurve[prev], end);
            uv_start(f->edgecurve[s], start);
            // Once one junction is off the line the face cannot be sorted,
            // and every later side change says so again.
            if (failed || !(std::fabs(end[k] - value) <= tol && std::fabs(start[k] - value) <= tol)) {
                print_progress_error("Error in sort of iso split face edges\n");
                failed = true;
                continue;
            }
            links[2 * prev + 1] = 1;
            links[2 * s] = 1;
            positions[2 * prev + 1] = end[1 - k];
            positions[2 * s] = start[1 - k];
            cut = true;
        }
    }
    if (failed) return -1;
    if (!cut) return 0;
    return create_iso_split_faces(block, face, next, n, sides.data(), links.data(), positions.data(), direction,
                                  value, nnew, ids);
}
