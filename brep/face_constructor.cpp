// The uv extents of a face, the tolerance comparison of two pcurves, the
// addition of an edge to a vertex's list, the reversal of a face and the
// length of a composite curve: small entity-level services shared by the
// readers, the face copy, the repairs and the facetting preparation.
#include "brep/analysis.h"
#include "brep/brep_state.h"
#include "brep/conversion_services.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/uv_edges.h"

#include "gco/freeform.h"
#include "gco/misc_entities.h"
#include "geometry/curve_ops.h"

#include <cmath>
#include <cstdlib>
#include <utility>

using namespace face_edge;

// ---- uv extents ------------------------------------------------------------------------------------------

int face_uv_extents(const Gco_face *face, double *box)
{
    const int n = total_slots(face);
    bool found = false;
    double umin = 0.0, vmin = 0.0, umax = 0.0, vmax = 0.0;
    for (int s = 0; s < n && face->edgecurve; ++s) {
        const Gco_pcurve *c = face->edgecurve[s];
        if (!c || c->npoints < 1 || !c->points) continue;
        for (int i = 0; i < c->npoints; ++i) {
            double uv[2];
            uv_control_point(c, i, uv);
            if (!found) {
                umin = umax = uv[0];
                vmin = vmax = uv[1];
                found = true;
                continue;
            }
            if (uv[0] > umax) umax = uv[0];
            else if (uv[0] < umin) umin = uv[0];
            if (uv[1] > vmax) vmax = uv[1];
            else if (uv[1] < vmin) vmin = uv[1];
        }
    }
    if (!found) return -1;
    box[0] = umin, box[1] = vmin, box[2] = umax, box[3] = vmax;
    return 0;
}

// ---- pcurve comparison -----------------------------------------------------------------------------------

int compare_pcurves(const Gco_pcurve *a, const Gco_pcurve *b, double tol)
{
    if (!a || !b || a->degree != b->degree || a->npoints != b->npoints) return 0;
    if (a->npoints > 0 && (!a->points || !b->points)) return 0;
    auto differ = [tol](double x, double y) { return std::fabs(x - y) > tol; };
    for (int i = 0; i < a->npoints; ++i) {
        const double *p = a->points + 4 * i, *q = b->points + 4 * i;
        for (int c = 0; c < 3; ++c)
            if (differ(p[c] + a->origin[c], q[c] + b->origin[c])) return 0;
        if (differ(p[3], q[3])) return 0;
    }
    const int nk = a->npoints + a->degree - 1;
    if (a->npoints + a->degree > 2 && a->knots && b->knots)
        for (int k = 1; k < nk; ++k)
            if (differ(a->knots[k] - a->knots[0], b->knots[k] - b->knots[0])) return 0;
    const double k0a = a->knots ? a->knots[0] : 0.0, k0b = b->knots ? b->knots[0] : 0.0;
    if (differ(a->extents[1], b->extents[1]) || differ(a->extents[0], b->extents[0]) || differ(k0a, k0b) ||
        differ(a->origin[2], b->origin[2]) || differ(a->origin[1], b->origin[1]) || differ(a->origin[0], b->origin[0]))
        return 2;
    return 1;
}

// ---- vertex edge list ------------------------------------------------------------------------------------

int add_vertex_edge_id(Gco_data *gco_data, int vertex_id, int edge_id)
{
    Gco_vertex *v = vertex_record(gco_data, vertex_id);
    if (!v) return -1;
    const int n = v->ncurves < 0 ? 0 : v->ncurves;
    int *list = static_cast<int *>(std::realloc(v->edgelist, sizeof(int) * (static_cast<size_t>(n) + 1)));
    if (!list) return -1;
    list[n] = edge_id;
    v->edgelist = list;
    v->ncurves = n + 1;
    return 0;
}

// ---- face reversal ---------------------------------------------------------------------------------------

void reverse_face(Gco_face **face)
{
    if (!face || !*face) return;
    Gco_face *f = *face;
    f->dirn = -f->dirn;
    // A face without (u,v) curves (or without directions) still has its
    // loops turned: its ids and directions must follow the new sense.
    if (!f->nedges || !f->edgeptr) return;
    for (int d = 0, first = 0; d < f->ndom; first += f->nedges[d], ++d) {
        const int n = f->nedges[d];
        for (int k = first; k < first + n; ++k) {
            if (f->direction) f->direction[k] = -f->direction[k];
            if (f->edgecurve && f->edgecurve[k]) reverse_pcurve(&f->edgecurve[k]);
        }
        for (int i = first, j = first + n - 1; i < j; ++i, --j) {
            std::swap(f->edgeptr[i], f->edgeptr[j]);
            if (f->direction) std::swap(f->direction[i], f->direction[j]);
            if (f->edgecurve) std::swap(f->edgecurve[i], f->edgecurve[j]);
        }
    }
}

// ---- composite curve length -----------------------------------------------------------------------------

int get_comp_crv_length(Gco_data *gco_data, int id, double *length)
{
    const Gco_comp_crv *cc = record_as<Gco_comp_crv>(gco_data, id, GCO_COMP_CRV);
    if (!cc || cc->ncurves < 1 || !cc->curve_ids) return -1;
    // Composites that name each other (a damaged model) would recurse without end.
    int &depth = brep_state.comp_crv_depth;
    if (depth >= 64) return -1;
    ++depth;
    double sum = 0.0;
    int result = 0;
    for (int i = 0; i < cc->ncurves && result == 0; ++i) {
        double l = 0.0;
        if (get_curve_length(gco_data, cc->curve_ids[i], &l) != 0) result = -1;
        sum += l;
    }
    --depth;
    if (result == 0) *length = sum;
    return result;
}
