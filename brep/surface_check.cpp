// Surface-check points of faces (FACET_POINT attributes): a point kept by
// the reader on a face, its (u, v) brought up to date on the face's current
// surface, and the points of a split face handed to the faces it was split
// into by their outer loops. The points let the accuracy of the written
// surfaces be checked later, so they must follow every split.
#include "brep/seam_split.h"

#include "brep/conversion_services.h"
#include "brep/face_edge_internal.h"
#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

using namespace face_edge;

namespace {

constexpr int FACET_POINT_VALUES = 5;

// The five values of the attribute at position, or null when it is not a
// FACET_POINT of five doubles (a damaged list is passed over).
Gco_attr_value *facet_point_values(Gco_data *gco_data, int id, int position)
{
    Gco_attributes *list = gco_data[id].attributes;
    if (!list || !list->records || position < 0 || position >= list->count) return nullptr;
    Gco_attribute &a = list->records[position];
    if (a.code != FACET_POINT_CODE || a.value_type != 'd' || a.count < FACET_POINT_VALUES || !a.values)
        return nullptr;
    return a.values;
}

// Cylinders and tori project to angles in [-pi, pi); the faces use [0, 2 pi).
void wrap_projected_uv(int surface_type, double *uv)
{
    if (surface_type == GCO_CYLINDER || surface_type == GCO_TORUS)
        if (uv[1] >= -PI && uv[1] < 0.0) uv[1] += TWO_PI;
    if (surface_type == GCO_TORUS)
        if (uv[0] >= -PI && uv[0] < 0.0) uv[0] += TWO_PI;
}

int project_check_point(Gco_data *gco_data, int surface, const double *point, double *uv)
{
    double frame[12] = {0}, found[2] = {0.0, 0.0};
    if (project_point_to_surface(point, gco_data, surface, 1e-4, 0, 0, frame, found) != 0) return -1;
    wrap_projected_uv(edge_uv::record_type(gco_data, surface), found);
    uv[0] = found[0];
    uv[1] = found[1];
    return 0;
}

// Drops every FACET_POINT of the record in one pass over its list.
void remove_facet_points(Gco_data *gco_data, int id)
{
    Gco_attributes *list = gco_data[id].attributes;
    if (!list || !list->records) return;
    int kept = 0;
    for (int i = 0; i < list->count; ++i) {
        if (list->records[i].code == FACET_POINT_CODE) {
            free_attribute(&list->records[i]);
            continue;
        }
        if (kept != i) list->records[kept] = list->records[i];
        ++kept;
    }
    list->count = static_cast<int16_t>(kept);
    if (kept == 0) {
        std::free(list->records);
        list->records = nullptr;
        list->capacity = 0;
    }
}

}  // namespace

// ---- one point ----------------------------------------------------------------------------------------------

void add_facet_point_attribute(Gco_data *gco_data, int id, const double *point, const double *uv)
{
    if (!gco_data || id < 0) return;
    add_entity_attribute(gco_data, id, FACET_POINT_CODE, ATTR_KNOWN, "FACET_POINT", 'd', FACET_POINT_VALUES,
                         point[0], point[1], point[2], uv[0], uv[1]);
}

int update_surface_check_uv(Gco_data *gco_data, int face_id)
{
    if (!translator_options.surf_check) return 0;
    Gco_face *f = face_record(gco_data, face_id);
    if (!f) return -1;
    bool found = false;
    for (int pos = -1; find_next_attribute(gco_data, face_id, FACET_POINT_CODE, &pos) == 0;) {
        Gco_attr_value *v = facet_point_values(gco_data, face_id, pos);
        if (!v) continue;
        found = true;
        const double point[3] = {v[0].d, v[1].d, v[2].d};
        double uv[2];
        // A point that does not project keeps its (u, v): whatever a failed
        // projection leaves would send it to the wrong face.
        if (project_check_point(gco_data, f->surfid, point, uv) != 0) continue;
        v[3].d = uv[0];
        v[4].d = uv[1];
    }
    return found ? 0 : -1;
}

// ---- outer loop polygons ---------------------------------------------------------------------------------------

int outer_loop_uv_polygon(int nslots, Gco_pcurve **curves, int *npoints, double **polygon)
{
    *npoints = 0;
    *polygon = nullptr;
    std::vector<double> params, pts, uv;
    try {
        for (int s = 0; s < nslots; ++s) {
            Gco_pcurve *c = curves ? curves[s] : nullptr;
            if (!c || c->npoints < 1 || !c->points) continue;
            params.clear();
            const int nk = c->npoints + c->degree - 1;
            if (c->knots && nk >= 2) {
                const double range = c->knots[nk - 1] - c->knots[0];
                params.push_back(c->knots[0]);
                for (int i = 0; i + 1 < nk; ++i) {
                    const double span = c->knots[i + 1] - c->knots[i];
                    if (span <= 1e-7 * range) continue;
                    for (int j = 1; j <= std::max(1, static_cast<int>(c->degree)); ++j)
                        params.push_back(c->knots[i] + span * j / std::max(1, static_cast<int>(c->degree)));
                }
            } else {
                double lo = 0.0, hi = 1.0;
                if (get_pcurve_extents(c, &lo, &hi) != 0) continue;
                const int steps = std::max(1, c->npoints - 1);
                for (int j = 0; j <= steps; ++j) params.push_back(lo + (hi - lo) * j / steps);
            }
            pts.resize(3 * params.size());
            if (eval_pcurve_points(c, static_cast<int>(params.size()), params.data(), 0, pts.data()) != 0) continue;
            for (size_t i = 0; i < params.size(); ++i) {
                uv.push_back(pts[3 * i]);
                uv.push_back(pts[3 * i + 1]);
            }
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    if (uv.empty()) return 0;
    *polygon = static_cast<double *>(std::malloc(sizeof(double) * uv.size()));
    if (!*polygon) return -1;
    std::copy(uv.begin(), uv.end(), *polygon);
    *npoints = static_cast<int>(uv.size() / 2);
    return 0;
}

int point_in_uv_polygon(int npoints, const double *polygon, double u, double v)
{
    if (npoints < 1 || !polygon) return -1;
    double box[4] = {polygon[0], polygon[1], polygon[0], polygon[1]};
    for (int i = 1; i < npoints; ++i) {
        box[0] = std::min(box[0], polygon[2 * i]), box[2] = std::max(box[2], polygon[2 * i]);
        box[1] = std::min(box[1], polygon[2 * i + 1]), box[3] = std::max(box[3], polygon[2 * i + 1]);
    }
    if (u < box[0] || u > box[2] || v < box[1] || v > box[3]) return -1;
    const double w = 1e-5 * (box[2] - box[0]);
    double above = box[3] + 1.0, below = box[1] - 1.0;
    int above_dir = 0, below_dir = 0;
    for (int i = 0; i < npoints; ++i) {
        const double *a = polygon + 2 * i, *b = polygon + 2 * ((i + 1) % npoints);
        if (a[0] == b[0]) {
            if (u == a[0] && v >= std::min(a[1], b[1]) && v <= std::max(a[1], b[1])) return 1;
            continue;
        }
        double lo = std::min(a[0], b[0]), hi = std::max(a[0], b[0]);
        if (hi - lo > 10.0 * w) lo -= w, hi += w;
        if (u < lo || u > hi) continue;
        const double at = a[1] + (u - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
        if (at == v) return 1;
        const int dir = b[0] > a[0] ? 1 : -1;
        if (at > v && at < above) above = at, above_dir = dir;
        if (at < v && at > below) below = at, below_dir = dir;
    }
    return above_dir < 0 && below_dir > 0 ? 0 : -1;
}

int assign_points_to_face(Gco_data *gco_data, int face_id, double *saved, int *nsaved, const double *polygon,
                          int npoints)
{
    // Points strictly inside are taken out of the list; those on the boundary
    // stay for the neighbouring faces. One pass keeps the order.
    int kept = 0;
    for (int i = 0; i < *nsaved; ++i) {
        double *p = saved + FACET_POINT_VALUES * i;
        const int where = point_in_uv_polygon(npoints, polygon, p[3], p[4]);
        if (where >= 0) add_facet_point_attribute(gco_data, face_id, p, p + 3);
        if (where == 0) continue;
        if (kept != i) std::copy(p, p + FACET_POINT_VALUES, saved + FACET_POINT_VALUES * kept);
        ++kept;
    }
    *nsaved = kept;
    return 0;
}

// ---- apportioning ------------------------------------------------------------------------------------------------

int apportion_surface_check_data(Gco_data *gco_data, const int *faces, int count, Gco_data *copy_data, int copy)
{
    if (!translator_options.surf_check || count <= 1 || !faces) return 0;
    std::vector<double> saved;
    try {
        for (int pos = -1; find_next_attribute(gco_data, faces[0], FACET_POINT_CODE, &pos) == 0;) {
            const Gco_attr_value *v = facet_point_values(gco_data, faces[0], pos);
            if (!v) continue;
            for (int k = 0; k < FACET_POINT_VALUES; ++k) saved.push_back(v[k].d);
        }
    } catch (const std::bad_alloc &) {
        print_progress_error("Memory allocation error\n");
        return -1;
    }
    if (saved.empty()) return 0;
    int nsaved = static_cast<int>(saved.size() / FACET_POINT_VALUES);
    for (int k = 0; k < count; ++k) {
        const int id = faces[k];
        Gco_face *f = face_record(gco_data, id);
        if (!f) continue;
        remove_facet_points(gco_data, id);
        double box[4], corners[6], low[2], high[2];
        bool ok = face_uv_extents(f, box) == 0;
        if (ok) {
            const double at[4] = {box[0], box[1], box[2], box[3]};
            // The corners' feet are wrapped into the period as the points'
            // own (u, v) were, so that the shifted polygon and the points it
            // sorts lie in one parameter range.
            ok = eval_surface_points(gco_data, f->surfid, 2, at, corners) == 0 &&
                 project_check_point(copy_data, copy, corners, low) == 0 &&
                 project_check_point(copy_data, copy, corners + 3, high) == 0;
        }
        if (!ok) {
            print_progress_error("Unable to apportion Surface Check data for split Face %d\n", id);
            continue;
        }
        int npoints = 0;
        double *polygon = nullptr;
        if (outer_loop_uv_polygon(f->nedges ? f->nedges[0] : 0, f->edgecurve, &npoints, &polygon) != 0) {
            print_progress_error("Memory allocation error\n");
            return -1;
        }
        const double du = low[0] - box[0], dv = low[1] - box[1];
        for (int i = 0; i < npoints; ++i) polygon[2 * i] += du, polygon[2 * i + 1] += dv;
        assign_points_to_face(gco_data, id, saved.data(), &nsaved, polygon, npoints);
        std::free(polygon);
    }
    return 0;
}
