// Conversions that make faces and solids fit for CATIA V4 elements: the
// re-sew check of a solid's shared edges, nearly flat parameter ranges
// stretched to their length, rational patches with low weights split,
// analytic and generated surfaces turned into psurfaces, small Bezier
// patches removed, breakpoint parameters brought to the scale of the
// surface, the degenerate-edge test and the facetting of a brep solid.
#include "catia4/write/driver/catia_prepare.h"

#include "brep/brep.h"
#include "brep/catia_conversions.h"
#include "brep/facet.h"
#include "brep/output_prep.h"
#include "brep/segment_tree.h"
#include "brep/solid_checks.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tells whether a record can be cast to the type asked for. A negative he_id marks a record out of
// use, which is also how surface_to_psurface switches off an unsupported surface. The static casts
// in this code rely on this test, so test first and cast afterwards.
bool live(Gco_data *g, int id, int type)
{
    return id >= 0 && g[id].he_id >= 0 && g[id].header && g[id].entity && g[id].header->entity_type == type;
}

bool is_solid(Gco_data *g, int id)
{
    return id >= 0 && g[id].he_id >= 0 && g[id].header && g[id].entity &&
           (g[id].header->entity_type == GCO_BSOLID || g[id].header->entity_type == GCO_OPEN_SOLID);
}

// The faceid array is flat over the shells, so this sum of the per-shell counts is its length.
int solid_face_total(const Gco_brep *s)
{
    int total = 0;
    for (int k = 0; k < s->nshells; ++k) total += s->nfaces[k];
    return total;
}

// The edge slots of all loops lie one after another in edgeptr and edgecurve, so a single index
// below this total reaches each slot of the face.
int face_slot_total(const Gco_face *f)
{
    int total = 0;
    for (int k = 0; k < f->ndom; ++k) total += f->nedges[k];
    return total;
}

// A pole takes four doubles, x, y, z and the weight at index 3. Columns run along u inside a row,
// and each row is reached through its own pointer.
double *pole(Gco_psurface *s, int col, int row) { return s->rows[row] + 4 * col; }

double dist3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Control polygon length of one row (direction 1) or column (2).
double polygon_length(Gco_psurface *s, int direction, int index)
{
    double length = 0.0;
    if (direction == 1)
        for (int c = 1; c < s->ncols; ++c) length += dist3(pole(s, c - 1, index), pole(s, c, index));
    else
        for (int r = 1; r < s->nrows; ++r) length += dist3(pole(s, index, r - 1), pole(s, index, r));
    return length;
}

// Needed after a change to poles or knots, because the segment data held with the surface
// describes its former shape.
void drop_cache(Gco_psurface *s) { free_psurface_segment_data(&s->segment_data); }

// Unlike live, this refuses id 0, so a zero curve id counts as no curve, and it accepts a curve of
// whatever type.
bool has_curve(Gco_data *g, int id) { return id > 0 && g[id].he_id >= 0 && g[id].header && g[id].entity; }

// The crossing of the two edges' curves refined from point. true on success.
bool meet_edge_curves(Gco_data *g, int curve, int neighbour, double *point, double tol)
{
    // Only the neighbour is tested here; the caller must have passed curve through has_curve
    // already. On entry point is the starting guess, and on success it holds the crossing.
    if (!live(g, neighbour, GCO_EDGE)) return false;
    const int other = static_cast<Gco_edge *>(g[neighbour].entity)->curvid;
    if (!has_curve(g, other)) return false;
    double t = 0.0;
    return intersect_curve_with_curve(g[curve].entity, g[curve].header->entity_type, g[other].entity,
                                      g[other].header->entity_type, point, tol, &t) == 0;
}

}  // namespace

// ---- re-sew check ---------------------------------------------------------------------------------
Sew_check sew_check_edges(GCO_block_struct *block, int solid, double tol)
{
    // The result is SEW_CHECK_FAILED when the topology cannot be followed, SEW_CHECK_RESEW at the
    // first edge that does not fit, and SEW_CHECK_SOUND when no edge objects. The solid itself is
    // only read.
    Gco_data *g = block->gco_data;
    if (!is_solid(g, solid)) return SEW_CHECK_FAILED;
    const Gco_brep *s = static_cast<const Gco_brep *>(g[solid].entity);
    const int nfaces = solid_face_total(s);
    for (int i = 0; i < nfaces; ++i) {
        const int fid = s->faceid[i];
        if (!live(g, fid, GCO_FACE)) continue;
        const Gco_face *f = static_cast<const Gco_face *>(g[fid].entity);
        const int slots = face_slot_total(f);
        for (int k = 0; k < slots; ++k) {
            // The sign of a slot is dropped because only the edge's id matters here, and a zero
            // slot holds no edge.
            const int eid = std::abs(f->edgeptr[k]);
            if (eid == 0 || !live(g, eid, GCO_EDGE)) continue;
            const Gco_edge *e = static_cast<const Gco_edge *>(g[eid].entity);
            // Only edges between two faces can be badly sewn. Such an edge is handled from the
            // first of its two faces, so that the second face does not repeat the same costly
            // intersections.
            if (e->nface != 2 || e->faceid[0] != fid) continue;
            const int other = e->faceid[1];
            if (!live(g, other, GCO_FACE) || !has_curve(g, e->curvid)) continue;
            // At each end the two faces may continue along different edges. The shared curve is
            // crossed with each of those neighbours, both times starting from the vertex. Two
            // crossings further apart than tol mean that the loops do not meet the shared edge at
            // one point.
            for (int end = 0; end < 2; ++end) {
                const int v = e->vertid[end];
                if (!live(g, v, GCO_VERTEX)) return SEW_CHECK_FAILED;
                int n1 = 0, n2 = 0;
                if (get_adjacent_loop_edge(g, fid, eid, v, &n1) != 0 || get_adjacent_loop_edge(g, other, eid, v, &n2) != 0)
                    return SEW_CHECK_FAILED;
                const Gco_vertex *vx = static_cast<const Gco_vertex *>(g[v].entity);
                double p1[3], p2[3];
                std::memcpy(p1, vx->org, sizeof p1);
                std::memcpy(p2, vx->org, sizeof p2);
                // The crossings are refined to a hundredth of tol, so that their own error hardly
                // counts when the gap between them is compared with tol.
                const bool ok1 = meet_edge_curves(g, e->curvid, std::abs(n1), p1, 0.01 * tol);
                const bool ok2 = meet_edge_curves(g, e->curvid, std::abs(n2), p2, 0.01 * tol);
                if (ok1 && ok2 && dist3(p1, p2) > tol) {
                    double a1 = 0.0, a2 = 0.0;
                    if (edge_tangent_angle_at_vertex(g, v, eid, std::abs(n1), &a1) != 0 ||
                        edge_tangent_angle_at_vertex(g, v, eid, std::abs(n2), &a2) != 0)
                        return SEW_CHECK_RESEW;
                    // Angles are in radians, with 3.04 close to pi less 0.1. Where a neighbour
                    // runs nearly along the edge, the crossing slides far for a tiny change of
                    // shape, so a gap there proves nothing. An angle of 0.05 therefore passes,
                    // while 1.5 on both sides asks for a re-sew.
                    if (a1 >= 0.1 && a1 <= 3.04 && a2 >= 0.1 && a2 <= 3.04) return SEW_CHECK_RESEW;
                }
            }
            double range[2] = {0.0, -1.0};
            // The limits are set again after a failure, so that a partly written range never
            // reaches the surface check below.
            if (get_edge_param_range(g, eid, range) != 0) {
                range[0] = 0.0;
                range[1] = -1.0;
            }
            const int s1 = static_cast<const Gco_face *>(g[fid].entity)->surfid;
            const int s2 = static_cast<const Gco_face *>(g[other].entity)->surfid;
            // Only the code -2 asks for a re-sew; every other result lets the edge pass.
            if (check_curve_on_two_surfaces(g, e->curvid, s1, s2, range, tol) == -2) return SEW_CHECK_RESEW;
        }
    }
    return SEW_CHECK_SOUND;
}

// ---- parameter ranges and rational patches ------------------------------------------------------------
int rescale_flat_psurface(Gco_data *g, int face, int surface)
{
    if (!live(g, surface, GCO_PSURFACE)) return 0;
    Gco_psurface *s = static_cast<Gco_psurface *>(g[surface].entity);
    // Only type 'n' surfaces with both knot vectors are handled, since the stretch is done on the
    // knots themselves.
    if (s->type != 'n' || !s->uknots || !s->vknots || s->ncols < 2 || s->nrows < 2) return 0;
    double dom[4];
    get_psurface_extents(s, dom);
    bool rescaled = false;
    for (int direction = 1; direction <= 2; ++direction) {
        // The extents are ordered u low, v low, u high, v high.
        const double lo = direction == 1 ? dom[0] : dom[1];
        const double range = (direction == 1 ? dom[2] : dom[3]) - lo;
        if (!(range > 0.0 && range < 0.01)) continue;
        const int count = direction == 1 ? s->nrows : s->ncols;
        // The length is the largest of the first, middle and last control polygons. One boundary
        // alone may be collapsed to a point, as at a pole of a sphere, and would give no usable
        // length.
        const double first = polygon_length(s, direction, 0), last = polygon_length(s, direction, count - 1);
        const double L = std::max(std::max(first, last), polygon_length(s, direction, count / 2));
        // A direction without length keeps its knots: they would all become one value.
        if (!(L > 0.0)) continue;
        double *k = direction == 1 ? s->uknots : s->vknots;
        const int m = direction == 1 ? s->ncols + s->degree_u - 1 : s->nrows + s->degree_v - 1;
        // The range is moved to start at zero and stretched to L. With lo 2, range 0.005 and L 50,
        // a knot at 2.0025 becomes 0.0025 * 50 / 0.005 = 25 and the whole range becomes 0 to 50.
        // The vector has poles + degree - 1 knots, without the extra knot at each end that other
        // conventions carry.
        for (int i = 0; i < m; ++i) k[i] = (k[i] - lo) * L / range;
        rescaled = true;
    }
    if (!rescaled) return 0;
    drop_cache(s);
    // The face's edge data still refers to the old parameters, so it is rebuilt once both
    // directions are done. Its status becomes the result.
    return regenerate_face_edge_data(g, face, 1e-8 * prep_model_size(), 0);
}

int split_rational_psurface(Gco_psurface **holder)
{
    Gco_psurface *s = *holder;
    if (!s || !s->rational || s->type != 'n' || !s->uknots || !s->vknots) return 0;
    // A quick look at all the weights first, so that the usual surface without a low weight leaves
    // before any knot work.
    bool low = false;
    for (int r = 0; r < s->nrows && !low; ++r)
        for (int c = 0; c < s->ncols; ++c)
            if (pole(s, c, r)[3] < 0.66666) low = true;
    if (!low) return 0;
    // The middles for both directions are gathered before any knot goes in. Pole indices and knot
    // values are read from the unsplit surface, and s is not used again once holder has been
    // passed on for insertion.
    std::vector<double> split[2];
    for (int direction = 1; direction <= 2; ++direction) {
        const int degree = direction == 1 ? s->degree_u : s->degree_v;
        const int count = direction == 1 ? s->ncols : s->nrows;
        int nd = 0;
        double *values = nullptr;
        int *mults = nullptr;
        compress_knot_vector_fixed_tol(direction == 1 ? s->uknots : s->vknots, count + degree - 1, &nd, &values, &mults);
        if (!values || !mults) {
            std::free(values);
            std::free(mults);
            return -1;
        }
        int start = 0;  // first control column of the patch
        for (int i = 0; i + 1 < nd; ++i) {
            // Each inner knot moves the first pole on by its multiplicity. For degree 3 with
            // multiplicities 3, 3, 3 there are 7 poles, and the patches start at poles 0 and 3.
            if (i > 0) start += mults[i];
            // Only a span with full multiplicity at both ends is a Bezier patch of its own, with
            // poles start to start + degree.
            if (mults[i] != degree || mults[i + 1] != degree) continue;
            bool weak = false;
            const int other = direction == 1 ? s->nrows : s->ncols;
            // Only the inner poles on the two outer boundaries are tested. A weight that is low
            // just in the interior passes the first scan but causes no split.
            for (int j = start + 1; j < start + degree && j < count; ++j)
                for (int edge : {0, other - 1}) {
                    const double w = direction == 1 ? pole(s, j, edge)[3] : pole(s, edge, j)[3];
                    if (w < 0.66666) weak = true;
                }
            if (weak) split[direction - 1].push_back(0.5 * (values[i] + values[i + 1]));
        }
        std::free(values);
        std::free(mults);
    }
    // A single knot at each middle: the weak span is halved, not cut into
    // patches of its own.
    for (double u : split[0])
        if (add_psurface_knot_u(holder, u, 1) != 0) return -1;
    for (double v : split[1])
        if (add_psurface_knot_v(holder, v, 1) != 0) return -1;
    return 0;
}

// ---- analytic and generated surfaces --------------------------------------------------------------------
int convert_analytic_face(Gco_data *g, int face)
{
    if (!live(g, face, GCO_FACE)) return 0;
    const int s = static_cast<Gco_face *>(g[face].entity)->surfid;
    // A face without a usable surface is no error here, and neither is a surface of another type;
    // both give 0 and stay as they are.
    if (s < 0 || !g[s].header || !g[s].entity || g[s].he_id < 0) return 0;
    int status = 0;
    const char *name = nullptr;
    switch (g[s].header->entity_type) {
    case GCO_CYLINDER: status = convert_cylinder_face_to_srev(g, face, s), name = "cylinder"; break;
    case GCO_CONE: status = convert_cone_face_to_srev(g, face, s), name = "cone"; break;
    case GCO_SPHERE: status = convert_sphere_face_to_srev(g, face, s), name = "sphere"; break;
    case GCO_TORUS: status = convert_torus_face_to_srev(g, face, s), name = "torus"; break;
    default: return 0;
    }
    if (status != 0) print_progress_error("Error in %s conversion - gco id %d\n", name, s);
    return status;
}

namespace {

int srev_to_psurface(Gco_srevolution *srev, Gco_psurface **out)
{
    const Catia_write_options &wo = catia_write_options;
    // The optimising conversion is only an attempt: when it fails, the plain one still decides the
    // result.
    if (wo.surfopt && srev_to_psurface_catia_opt(srev, wo.surfopt_tol, out) == 0) return 0;
    return srev_to_psurface_catia(srev, out);
}

void replace_surface(Gco_data &rec, Gco_psurface *ps)
{
    // The old data is released while the header still carries the old type; only then are the new
    // surface and its type entered. The record owns ps from here on.
    free_entity_data(&rec, 0);
    rec.entity = ps;
    rec.header->entity_type = GCO_PSURFACE;
}

}  // namespace

// The preparation walk offers prep_convert_surfaces only these types: a type
// the switch below gains must be added here too.
bool converts_to_psurface(int type)
{
    switch (type) {
    case GCO_TCYLINDER:
    case GCO_SREVOLUTION:
    case GCO_RSURFACE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS: return true;
    // Planes and psurfaces are answered with false because surface_to_psurface leaves them
    // unchanged.
    default: return false;
    }
}

int surface_to_psurface(Gco_data *g, int id, int mode)
{
    // The record changes type in place, so the ids that refer to it stay valid. It is replaced
    // only after a successful conversion; on failure the old surface remains and -1 is returned.
    Gco_data &rec = g[id];
    if (rec.he_id < 0 || !rec.header || !rec.entity) return 0;
    const int type = rec.header->entity_type;
    const Catia_write_options &wo = catia_write_options;
    Gco_psurface *ps = nullptr;
    Gco_srevolution *srev = nullptr;
    const char *fail = nullptr;
    switch (type) {
    case GCO_PSURFACE:
    case GCO_PLANE: return 0;
    case GCO_TCYLINDER: {
        auto *t = static_cast<Gco_tcylinder *>(rec.entity);
        // With surfopt set, a failed optimising conversion is final here and for the rsurface
        // below. Only surfaces of revolution fall back to the plain conversion.
        const int r = wo.surfopt ? tcyl_to_psurface_catia_opt(t, wo.surfopt_tol, &ps) : tcyl_to_psurface_catia(t, &ps);
        if (r != 0) fail = "Error in tcyl conversion - gco id %d\n";
        break;
    }
    case GCO_SREVOLUTION:
        if (srev_to_psurface(static_cast<Gco_srevolution *>(rec.entity), &ps) != 0)
            fail = "Error in srev conversion - gco id %d\n";
        break;
    case GCO_RSURFACE: {
        auto *r = static_cast<Gco_rsurface *>(rec.entity);
        const int st = wo.surfopt ? rsurface_to_psurface_catia_opt(r, wo.surfopt_tol, &ps)
                                  : rsurface_to_psurface_catia(r, &ps);
        if (st != 0) fail = "Error in rsurf conversion - gco id %d\n";
        break;
    }
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS: {
        // These four types go through a surface of revolution, which is only an intermediate and
        // is freed whether or not the second step succeeds. The starting message serves the
        // cylinder, and the other types put in their own.
        int st = -1;
        const char *msg = "Error in cylinder conversion - gco id %d\n";
        if (type == GCO_CYLINDER) st = cylinder_to_srevolution(static_cast<Gco_cylinder *>(rec.entity), nullptr, &srev);
        if (type == GCO_CONE) {
            st = cone_to_srevolution(static_cast<Gco_cone *>(rec.entity), nullptr, &srev);
            msg = "Error in cone conversion - gco id %d\n";
        }
        if (type == GCO_SPHERE) {
            st = sphere_to_srevolution(static_cast<Gco_sphere *>(rec.entity), nullptr, &srev);
            msg = "Error in sphere conversion - gco id %d\n";
        }
        if (type == GCO_TORUS) {
            st = torus_to_srevolution(static_cast<Gco_torus *>(rec.entity), nullptr, &srev);
            msg = "Error in torus conversion - gco id %d\n";
        }
        if (st != 0 || !srev || srev_to_psurface(srev, &ps) != 0) fail = msg;
        free_srevolution(&srev);
        break;
    }
    default:
        // In mode 0 an unsupported surface is reported and its record put out of use; in other
        // modes it is passed over silently. Both return 0, so the caller does not see this case as
        // a failure.
        if (mode == 0) {
            print_progress_error("Error: surface type %d not supported - gco id %d\n", type, id);
            rec.he_id = -1;
        }
        return 0;
    }
    if (fail || !ps) {
        free_psurface(&ps);
        print_progress_error(fail ? fail : "Error in srev conversion - gco id %d\n", id);
        return -1;
    }
    replace_surface(rec, ps);
    return 0;
}

// ---- small patches and breakpoint scale ----------------------------------------------------------------
namespace {

// One direction of the small-patch removal; direction 1 columns, 2 rows.
bool reduce_direction(Gco_psurface *s, Gco_face *face, int direction, double tol)
{
    // Removes Bezier patches whose poles all lie within tol of the patch start, closing the gap by
    // moving neighbouring poles and taking the patch's span out of the knots and the face's uv
    // curves. Returns true if at least one patch went.
    const int p = direction == 1 ? s->degree_u : s->degree_v;
    double *&knots = direction == 1 ? s->uknots : s->vknots;
    int count = direction == 1 ? s->ncols : s->nrows;
    const int other = direction == 1 ? s->nrows : s->ncols;
    if (p < 1 || !knots) return false;
    int nd = 0;
    double *values = nullptr;
    int *mults = nullptr;
    compress_knot_vector_fixed_tol(knots, count + p - 1, &nd, &values, &mults);
    bool changed = false;
    // At least two spans are needed, and the loop stops when one is left, so the surface never
    // loses its last patch.
    if (values && mults && nd > 2) {
        // Lets the code below treat both directions alike: the first argument runs along the
        // direction being reduced, the second across it.
        auto P = [&](int col, int row) -> double * {
            return direction == 1 ? s->rows[row] + 4 * col : s->rows[col] + 4 * row;
        };
        int b = 0;
        for (int d = 1; d < nd; ++d) {
            // Pole p * d is the end of patch d only while each inner knot so far has full
            // multiplicity p. At the first lower one this numbering ends, and the rest of the
            // direction is left as it is.
            if (mults[d] < p && d < nd - 1) break;
            const int e = p * d;
            if (e >= count) break;
            bool small = true;
            // The patch must be small in every row across the direction, each row being measured
            // from its own start pole. One longer row keeps the whole patch.
            for (int r = 0; r < other && small; ++r) {
                const double *base = P(b, r);
                if (dist3(P(e, r), base) > tol) small = false;
                for (int c = b + 1; c < e && small; ++c)
                    if (dist3(P(c, r), base) > tol) small = false;
            }
            if (!small) {
                b = e;
                continue;
            }
            const bool last = d == nd - 1, first = d == 1;
            for (int r = 0; r < other; ++r) {
                double *pb = P(b, r), *pe = P(e, r);
                double h[3];
                if (first) {
                    for (int x = 0; x < 3; ++x) h[x] = pb[x] - pe[x];
                    // The next patch's inner poles follow the moved start by a fading share, so
                    // that its shape is bent gradually. For degree 5 the shares are 3/4, 1/2 and
                    // 1/4; for degree 2 there is no such pole to move.
                    for (int k = 1; k <= p - 2 && e + k < count; ++k)
                        for (int x = 0; x < 3; ++x) P(e + k, r)[x] += (1.0 - double(k) / (p - 1)) * h[x];
                    // The first patch keeps its start: the next patch's start takes it.
                    for (int x = 0; x < 4; ++x) pe[x] = x < 3 ? pb[x] : pb[3];
                } else {
                    // An inner patch shrinks to the middle between its two ends. At the last patch
                    // the remaining pole goes all the way to the end, so that the surface's
                    // boundary stays in place.
                    const double f = last ? 1.0 : 0.5;
                    for (int x = 0; x < 3; ++x) h[x] = f * (pe[x] - pb[x]);
                    for (int x = 0; x < 3; ++x) pb[x] += h[x];
                    // The poles of the patch before follow with the same fading shares, counted
                    // backwards from b.
                    for (int k = 1; k <= p - 2 && b - k >= 0; ++k)
                        for (int x = 0; x < 3; ++x) P(b - k, r)[x] += (1.0 - double(k) / (p - 1)) * h[x];
                    pb[3] = last ? pe[3] : 0.5 * (pb[3] + pe[3]);
                }
            }
            // Columns b + 1 .. b + p go (for the first patch the kept one is
            // the moved start, so columns b .. b + p - 1 go instead).
            const int from = first ? b : b + 1;
            for (int r = 0; r < other; ++r)
                for (int c = from; c + p < count; ++c) std::memcpy(P(c, r), P(c + p, r), 4 * sizeof(double));
            // The length of the removed span is taken off everything after it, so the later
            // patches keep their own parameter lengths.
            const double span = values[d] - values[d - 1];
            const int m = count + p - 1;
            // For degree 3 and distinct knots 0, 1, 1.5, 4, removing the patch from 1 to 1.5 (d =
            // 2) starts at index 6. The three knots of 4 move there as 3.5, which leaves 0, 1, 3.5
            // with three knots each.
            for (int i = p * d; i + p < m; ++i) knots[i] = knots[i + p] - span;
            count -= p;
            // The distinct knots must follow the same shift, because the next round reads its span
            // and multiplicity from them.
            for (int i = d; i + 1 < nd; ++i) {
                values[i] = values[i + 1] - span;
                mults[i] = mults[i + 1];
            }
            --nd;
            if (face) {
                const int slots = face_slot_total(face);
                // The start of the removed span lies before the shifted values, so it can still be
                // read after the shift.
                const double k0 = values[d - 1];
                for (int q = 0; q < slots; ++q) {
                    Gco_pcurve *c = face->edgecurve ? face->edgecurve[q] : nullptr;
                    if (!c || !c->points) continue;
                    const int axis = direction == 1 ? 0 : 1;
                    for (int i = 0; i < c->npoints; ++i) {
                        // Points are stored relative to the curve's origin. The origin is added
                        // for the comparison and taken off again when the value is written back.
                        double x = c->points[4 * i + axis] + c->origin[axis];
                        // Parameters past the removed span move down by its length, and those
                        // inside it fall on its start. With a span from 1 to 1.5, a value of 3
                        // becomes 2.5 and 1.2 becomes 1.
                        if (x > k0 + span) x -= span;
                        else if (x > k0) x = k0;
                        c->points[4 * i + axis] = x - c->origin[axis];
                    }
                    free_pcurve_segment_data(&c->segment_data);
                }
            }
            changed = true;
            // The next patch now has the index of the removed one, so d is held back to test it in
            // turn. Start pole b also stays the same.
            --d;
            if (nd <= 2) break;
        }
    }
    std::free(values);
    std::free(mults);
    if (changed) {
        // The surface's own count is written only here; until then the loop must go by count.
        if (direction == 1) s->ncols = static_cast<short>(count);
        else s->nrows = static_cast<short>(count);
    }
    return changed;
}

}  // namespace

void reduce_small_patches(Gco_psurface *s, Gco_data *g, int face, double tol)
{
    if (!s || s->type != 'n' || !s->rows || s->ncols < 2 || s->nrows < 2) return;
    // Without a live face only the surface is reduced, and no uv curves are adjusted.
    Gco_face *f = g && face >= 0 && live(g, face, GCO_FACE) ? static_cast<Gco_face *>(g[face].entity) : nullptr;
    const int cols = s->ncols;
    const bool u = reduce_direction(s, f, 1, tol);
    // The second direction runs on the already reduced column count, so the order does not matter
    // to the row pointers, which are packed only afterwards.
    const bool v = reduce_direction(s, f, 2, tol);
    if (!u && !v) return;
    drop_cache(s);
    // Rows keep their own starts; pack them into one block of the new width.
    if (s->ncols != cols) {
        double *base = s->rows[0];
        for (int r = 0; r < s->nrows; ++r) {
            // The old and new places of a row can overlap, hence memmove. Going from 10 to 7
            // columns in a packed block, row 1 moves from offset 40 to 28. Rows are taken in
            // ascending order so that none is overwritten before it has been moved.
            std::memmove(base + 4 * s->ncols * r, s->rows[r], 4 * sizeof(double) * s->ncols);
            s->rows[r] = base + 4 * s->ncols * r;
        }
    }
}

double psurface_polygon_length(const Gco_psurface *cs, int direction)
{
    // The cast only serves pole and polygon_length, which take a plain pointer; nothing is written
    // through it.
    Gco_psurface *s = const_cast<Gco_psurface *>(cs);
    if (!s || !s->rows || s->ncols < 1 || s->nrows < 1) return 0.0;
    const int count = direction == 1 ? s->nrows : s->ncols;
    const int other_degree = direction == 1 ? s->degree_v : s->degree_u;
    // Besides the two boundaries, the polygons at multiples of the cross degree are measured,
    // which are the patch boundaries when the surface consists of Bezier patches. With cross
    // degree 3 and 7 rows these are rows 0, 3 and 6. A single patch has no inner boundary, so a
    // middle row is taken too.
    double L = std::max(polygon_length(s, direction, 0), polygon_length(s, direction, count - 1));
    if (other_degree > 0)
        for (int i = other_degree; i < count - 1; i += other_degree) L = std::max(L, polygon_length(s, direction, i));
    if (other_degree >= count - 1 && other_degree > 1 && other_degree / 2 < count)
        L = std::max(L, polygon_length(s, direction, other_degree / 2));
    return L;
}

int rescale_psurface_params(Gco_psurface *s, Gco_data *g, int face, int nbu, double *u_values, int nbv,
                            double *v_values)
{
    // Only the breakpoint arrays and the face's uv curves are scaled; the knots in s stay as they
    // are. Both boxes are ordered u low, v low, u high, v high.
    double old_box[4], new_box[4];
    int mode = 0;
    int *counts[2] = {&nbu, &nbv};
    double *values[2] = {u_values, v_values};
    for (int direction = 1; direction <= 2; ++direction) {
        const int n = *counts[direction - 1];
        double *x = values[direction - 1];
        if (n < 2 || !x) return -1;
        const double range = x[n - 1] - x[0];
        // Written as a negated test so that a range that is not a number is refused as well.
        if (!(range >= 1e-6)) return -1;
        old_box[direction - 1] = x[0];
        old_box[direction + 1] = x[n - 1];
        const double L = psurface_polygon_length(s, direction);
        double gf = 1.0;
        // Grows the range in powers of ten until the length per parameter unit is at most 10, with
        // ten steps at most. For L 500 and range 1 the ratio goes 500, 50, 5, so gf ends at 100.
        for (int i = 0; i < 10 && L / (range * gf) > 10.0; ++i) gf *= 10.0;
        if (gf > 1.0) {
            // The values are multiplied from zero and not from their start, so a range from 2 to 3
            // with factor 100 becomes 200 to 300. The boxes carry both ends to the curve mapping
            // for that reason.
            for (int i = 0; i < n; ++i) x[i] *= gf;
            // The direction numbers 1 and 2 serve as bits, so 3 means that both directions were
            // scaled.
            mode |= direction;
        }
        new_box[direction - 1] = x[0];
        new_box[direction + 1] = x[n - 1];
    }
    if (mode && g && face >= 0 && live(g, face, GCO_FACE))
        remap_face_uv_curves(static_cast<Gco_face *>(g[face].entity), mode, old_box, new_box);
    return 0;
}

int psurface_breakpoints(const Gco_psurface *s, int *nbu, double **u_values, double **u_patches, int *nbv,
                         double **v_values, double **v_patches)
{
    *nbu = *nbv = 0;
    *u_values = *u_patches = *v_values = *v_patches = nullptr;
    // Two breakpoints, one patch, hold for types other than 's' and 'n'. Type 's' has a breakpoint
    // at each unit step: degree 3 with 7 columns gives 7 - 3 + 1 = 5.
    int counts[2] = {2, 2};
    if (s->type == 's') {
        counts[0] = s->ncols - s->degree_u + 1;
        counts[1] = s->nrows - s->degree_v + 1;
    }
    double *distinct[2] = {nullptr, nullptr};
    if (s->type == 'n') {
        for (int direction = 0; direction < 2; ++direction) {
            const double *k = direction == 0 ? s->uknots : s->vknots;
            const int degree = direction == 0 ? s->degree_u : s->degree_v;
            const int count = (direction == 0 ? s->ncols : s->nrows) + degree - 1;
            int *mults = nullptr;
            if (k) compress_knot_vector_fixed_tol(k, count, &counts[direction], &distinct[direction], &mults);
            std::free(mults);
            if (!distinct[direction] || counts[direction] < 2) {
                std::free(distinct[0]);
                std::free(distinct[1]);
                return -1;
            }
        }
    }
    if (counts[0] < 2 || counts[1] < 2) return -1;
    // The order is u values, u patches, v values, v patches, so i / 2 picks the direction's count.
    // On success the caller owns all four arrays and must free them; on failure its pointers
    // remain null and its counts zero.
    double *out[4];
    for (int i = 0; i < 4; ++i) out[i] = static_cast<double *>(std::malloc(sizeof(double) * counts[i / 2]));
    if (!out[0] || !out[1] || !out[2] || !out[3]) {
        for (double *o : out) std::free(o);
        std::free(distinct[0]);
        std::free(distinct[1]);
        return -1;
    }
    for (int direction = 0; direction < 2; ++direction)
        for (int i = 0; i < counts[direction]; ++i) {
            // Without distinct knots the value is simply the index, as it always is in the patches
            // array.
            out[2 * direction][i] = distinct[direction] ? distinct[direction][i] : i;
            out[2 * direction + 1][i] = i;
        }
    std::free(distinct[0]);
    std::free(distinct[1]);
    *nbu = counts[0];
    *nbv = counts[1];
    *u_values = out[0];
    *u_patches = out[1];
    *v_values = out[2];
    *v_patches = out[3];
    return 0;
}

int is_degenerate_edge(Gco_data *g, int edge, double tol)
{
    // The result is -1 for an edge shrunk to a point and 0 otherwise, so callers must test for
    // non-zero and not for a positive value. An edge that cannot be evaluated counts as not
    // degenerate.
    if (edge <= 0 || !live(g, edge, GCO_EDGE)) return 0;
    const int curve = static_cast<Gco_edge *>(g[edge].entity)->curvid;
    const double t[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
    double x[15];
    if (curve < 0 || eval_curve_points(g, curve, 5, t, 1, x) != 0) return 0;
    // The ends are compared first as the cheapest way out. A closed curve gets past this test but
    // fails on the steps between neighbouring samples.
    if (dist3(x, x + 12) > tol) return 0;
    for (int i = 0; i < 4; ++i)
        if (dist3(x + 3 * i, x + 3 * i + 3) > tol) return 0;
    return -1;
}

// ---- facetted solids -------------------------------------------------------------------------------------
int facet_brep_solid(Gco_data *g, int solid, const int *faces, int nfaces, double tol, double max_tol,
                     Facet_solid_run *a, int *first_facet, Facet_point_set *keep)
{
    // The marks are indexed directly by entity id, so the table must reach the last entity that
    // belongs to the solid.
    const int table_size = last_solid_entity_index(g, solid) + 1;
    std::vector<int> marks(static_cast<size_t>(std::max(table_size, 1)));
    int nedges = 0, nvertices = 0;
    mark_face_edges_vertices(g, table_size, faces, nfaces, marks.data(), &nedges, &nvertices);
    // At least one element is asked for, since a zero-sized request may return null and would then
    // look like a lack of memory.
    auto *edges = static_cast<Ogl_edge_record *>(std::calloc(std::max(nedges, 1), sizeof(Ogl_edge_record)));
    auto *vertices = static_cast<Ogl_vertex_record *>(std::calloc(std::max(nvertices, 1), sizeof(Ogl_vertex_record)));
    auto *blocks = static_cast<Ogl_surface_block *>(std::calloc(std::max(nfaces, 1), sizeof(Ogl_surface_block)));
    Facet_point_set list{};
    // From here each step runs only while r is 0. A failure skips the rest but still reaches the
    // release at the end, so do not return early in between.
    int r = edges && vertices && blocks ? 0 : -1;
    if (r == 0) r = build_facet_edge_records(g, table_size, marks.data(), edges);
    if (r == 0) r = build_facet_vertex_records(g, table_size, marks.data(), edges, vertices);
    if (r == 0) r = link_facet_vertex_edges(g, marks.data(), edges, vertices, nedges, nvertices);
    if (r == 0) r = build_facet_face_records(g, faces, nfaces, marks.data(), nedges, edges, blocks);
    int largest = 1, total = 0;
    if (r == 0) r = eval_edge_curve_nsegs(g, nedges, &largest, &total, edges);
    if (r == 0) {
        a->estimate_points = total;
        estimate_facetted_solid_size(g, nedges, nfaces, edges, blocks, tol, &a->estimate_points, &a->estimate_facets);
        // The estimate screens the solid before any facet is made, with
        // room for the estimate's own error; the facetted solid's limit of
        // 32767 points and facets is checked on the facets made.
        if (a->estimate_points > 200000 || a->estimate_facets > 100000) {
            // Without a maximum there is no larger tolerance to try.
            if (!(max_tol > 0.0) || tol > 0.99 * max_tol)
                print_progress_error("Error in facetted model size - model too big\n");
            else a->growth = 5.0;
            r = -1;
        }
    }
    if (r == 0) {
        // Every edge gets arrays for the longest edge, counted in segments, so they hold largest +
        // 1 points. A requested count takes precedence over npoints.
        largest = 1;
        for (int i = 0; i < nedges; ++i)
            largest = std::max(largest, (edges[i].requested > 0 ? edges[i].requested : edges[i].npoints) - 1);
        for (int i = 0; i < nedges && r == 0; ++i) {
            Ogl_edge_record &e = edges[i];
            e.params = static_cast<double *>(std::calloc(largest + 1, sizeof(double)));
            e.point_ids = static_cast<int *>(std::calloc(largest + 1, sizeof(int)));
            e.uv = static_cast<double *>(std::calloc(4 * size_t(largest + 1), sizeof(double)));
            if (!e.params || !e.point_ids || !e.uv) r = -1;
        }
    }
    if (r == 0)
        r = alloc_facet_points(&list, std::max(a->estimate_points, 1), std::max(a->estimate_facets, 1),
                               std::max(2 * nedges, 1));
    if (r == 0) r = create_edge_facet_points(g, largest, nedges, edges, nvertices, vertices, &list);
    // Faces that are not facetted keep -1. The array is copied out even after a failure, so
    // first_facet must have room for nfaces entries.
    std::vector<int> first(static_cast<size_t>(std::max(nfaces, 1)), -1);
    if (r == 0) r = a->faces = facet_solid_faces(g, blocks, nfaces, edges, &list, first.data());
    if (first_facet) std::copy(first.begin(), first.begin() + nfaces, first_facet);
    // Only a closed solid has to pass the topology check; an open one goes straight on to
    // creation.
    if (r == 0 && g[solid].header->entity_type == GCO_BSOLID && (a->topology = check_facet_topology(&list)) != 0) {
        r = -1;
        if (list.npoints > FSOL_MAX_POINTS || list.nfacets > FSOL_MAX_FACETS) {
            const double np = list.npoints / 32768.0, nf = list.nfacets / 32768.0;
            // The next tolerance factor comes from how far the larger count overshoots. With 65536
            // facets and 40000 points, nf is 2 and growth is 1.1 * 4 = 4.4. A check that fails
            // within the limits leaves growth as the caller passed it, since a coarser tolerance
            // is not the cure there.
            a->growth = list.nfacets < list.npoints ? np * np : 1.1 * nf * nf;
            if (!(max_tol > 0.0)) print_progress_error("Error in solid facetting\n");
        } else {
            print_progress_error("Solid size  %d points,  %d facets\n", list.npoints, list.nfacets);
            print_progress_error("Error - Solid topology check failed\n");
        }
    }
    // This works on the solid's own record, so it comes after all the checks that could still
    // reject the facets.
    if (r == 0 && (a->created = create_fsol_from_facets(&list, &g[solid])) != 0) {
        print_progress_error("Failure to create gco solid\n");
        r = -1;
    }
    a->npoints = list.npoints;
    a->nfacets = list.nfacets;
    // The two arrays inside each vertex record must go before the records themselves. The test of
    // vertices covers a failed allocation, where nvertices is still positive.
    for (int v = 0; v < nvertices && vertices; ++v) {
        std::free(vertices[v].edges);
        std::free(vertices[v].ends);
    }
    std::free(vertices);
    free_ogl_fsurf(&blocks, &edges, nfaces, nedges);
    // With keep given, the caller takes over the points and facets, even after a failure, and has
    // to free them.
    if (keep) *keep = list;
    else free_facet_point_set(&list);
    return r;
}

int brep_to_fsol(Gco_data *g, int solid, double tol, double max_tol)
{
    if (!is_solid(g, solid)) return -1;
    print_progress_write("Solid conversion - brep solid %s %d gco id %d\n", source_id_label, g[solid].he_id, solid);
    const Gco_brep *s = static_cast<const Gco_brep *>(g[solid].entity);
    // The face ids are copied before the first attempt, so s is not needed once facet_brep_solid
    // works on the solid's record.
    std::vector<int> faces;
    for (int i = 0; i < solid_face_total(s); ++i)
        if (live(g, s->faceid[i], GCO_FACE)) faces.push_back(s->faceid[i]);
    if (faces.empty()) return -1;
    // The global tolerance is changed for each attempt, so every way out of the loop must pass the
    // line that restores it.
    const double saved = facet_tolerance;
    int result = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        facet_tolerance = tol;
        Facet_solid_run a;
        result = facet_brep_solid(g, solid, faces.data(), static_cast<int>(faces.size()), tol, max_tol, &a, nullptr,
                                  nullptr);
        // Another attempt makes sense only if the failure came from size, which growth shows, and
        // a maximum tolerance exists.
        if (result == 0 || !(a.growth > 0.0) || !(max_tol > 0.0)) break;
        if (!(tol < 0.95 * max_tol)) {
            print_progress_error("Error in solid facetting\n");
            break;
        }
        tol *= a.growth;
        // A value close to or above the maximum is set to it, giving one last attempt. With tol
        // 0.1, maximum 1 and growth 5 each time, the attempts use 0.1, 0.5 and 1, after which the
        // test above ends the loop.
        if (tol > 0.95 * max_tol) tol = max_tol;
        print_progress_info("  sol_tol increased to %f\n", tol);
    }
    facet_tolerance = saved;
    return result == 0 ? 0 : -1;
}
