// Small services of the CATIA V4 write leg's face preparation and entity
// output: a plane moved onto its face when its origin lies outside the
// model space, short edges at two-edge vertices collapsed onto their
// neighbour, the MPARTNAME text of a detail and the name attribute of an
// entity.
#include "brep/catia_conversions.h"

#include "brep/face_edge.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"

#include <cstdlib>
#include <cstring>

namespace {

template <typename T> T *entity_of(Gco_data *gco_data, int id, int type)
{
    if (!gco_data || id < 0) return nullptr;
    Gco_data &r = gco_data[id];
    if (!r.header || !r.entity || r.header->entity_type != type) return nullptr;
    return static_cast<T *>(r.entity);
}

int face_edge_count(const Gco_face *face)
{
    int n = 0;
    for (int d = 0; d < face->ndom; ++d) n += face->nedges[d];
    return n;
}

}  // namespace

// ---- planes ------------------------------------------------------------------------------------------

int move_plane_to_face(Gco_data *gco_data, int face_id)
{
    Gco_face *face = entity_of<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return -1;
    Gco_plane *plane = entity_of<Gco_plane>(gco_data, face->surfid, GCO_PLANE);
    if (!plane) return -1;
    if (!face->edgecurve || !face->edgecurve[0]) {
        if (generate_face_edge_data(gco_data, face_id) != 0 || !face->edgecurve || !face->edgecurve[0]) return -1;
    }
    // The first boundary point, not the curve's origin alone: a uv curve
    // whose points carry their whole coordinates has its origin at 0, and
    // the plane would not move at all.
    const Gco_pcurve *first = face->edgecurve[0];
    if (!first->points || first->npoints < 1) return -1;
    const double uv0[2] = {first->origin[0] + first->points[0], first->origin[1] + first->points[1]};
    double org[3];
    if (eval_plane_points(plane, 1, uv0, org) != 0) return -1;
    std::memcpy(plane->org, org, sizeof org);
    plane->d = -(plane->a * org[0] + plane->b * org[1] + plane->c * org[2]);
    // Every uv curve moves by -uv0 and is re-anchored at its first control
    // point, so that it still traces the same 3D boundary on the moved plane.
    const int total = face_edge_count(face);
    for (int e = 0; e < total; ++e) {
        Gco_pcurve *pc = face->edgecurve[e];
        if (!pc || !pc->points || pc->npoints < 1) continue;
        const double b = pc->points[0], c = pc->points[1];
        for (int i = 0; i < pc->npoints; ++i) {
            pc->points[4 * i] -= b;
            pc->points[4 * i + 1] -= c;
        }
        pc->origin[0] += b - uv0[0];
        pc->origin[1] += c - uv0[1];
        free_pcurve_segment_data(&pc->segment_data);
    }
    return 0;
}

// ---- short edges ------------------------------------------------------------------------------------

int collapse_short_edge(Gco_data *gco_data, int edge_id, double length, double tol)
{
    Gco_edge *edge = entity_of<Gco_edge>(gco_data, edge_id, GCO_EDGE);
    if (!edge) return 0;
    const int ends[2] = {edge->vertid[0], edge->vertid[1]};
    Gco_vertex *v[2] = {entity_of<Gco_vertex>(gco_data, ends[0], GCO_VERTEX),
                        entity_of<Gco_vertex>(gco_data, ends[1], GCO_VERTEX)};
    if (!v[0] || !v[1]) return 0;
    if (v[0]->ncurves != 2 && v[1]->ncurves != 2) return 0;
    if (is_short_edge(gco_data, edge_id, length) != 1) return 0;
    for (int k = 0; k < 2; ++k) {
        if (v[k]->ncurves != 2 || !v[k]->edgelist) continue;
        const int other = v[k]->edgelist[0] == edge_id ? v[k]->edgelist[1] : v[k]->edgelist[0];
        Gco_edge *o = entity_of<Gco_edge>(gco_data, other, GCO_EDGE);
        if (!o || other == edge_id) continue;
        // The far vertex must lie on the neighbour's curve for the collapse
        // to keep the boundary where it was.
        double foot[3], param, distance;
        if (project_point_to_curve(gco_data, o->curvid, v[1 - k]->org, 0.001 * tol, foot, &param, &distance) != 0)
            continue;
        if (distance < tol && delete_short_edge(gco_data, edge_id, length) == 0) return 1;
    }
    return 0;
}

// ---- names --------------------------------------------------------------------------------------------

int get_mpartname_attr(Gco_data *gco_data, int id, char *buffer, std::size_t size)
{
    if (!buffer || size == 0) return -1;
    buffer[0] = '\0';
    if (!gco_data || id < 0) return -1;
    Gco_attributes *attrs = gco_data[id].attributes;
    if (!attrs || check_gco_structure(GCO_KIND_ATTRIBUTES, &attrs) != 0) return -1;
    for (int i = 0; i < attrs->count; ++i) {
        const Gco_attribute &a = attrs->records[i];
        if (a.code != ATTR_MPARTNAME || a.value_type != 't' || a.count < 1 || !a.values || !a.values[0].t) continue;
        // A text longer than the caller's buffer is cut to fit.
        std::strncpy(buffer, a.values[0].t, size - 1);
        buffer[size - 1] = '\0';
        return 0;
    }
    return -1;
}

int set_name_attribute(Gco_data *gco_data, int id, const char *name)
{
    if (!gco_data || id < 0 || !name) return -1;
    Gco_attributes *attrs = gco_data[id].attributes;
    bool found = false;
    if (attrs && attrs->records) {
        for (int i = 0; i < attrs->count; ++i) {
            Gco_attribute &a = attrs->records[i];
            if (a.code != ATTR_TAG) continue;
            if (a.value_type != 't') return -3;
            if (a.count < 1 || !a.values) continue;
            const std::size_t len = std::strlen(name);
            char *text = static_cast<char *>(std::realloc(a.values[0].t, len + 1));
            if (!text) return -1;
            std::memcpy(text, name, len + 1);
            a.values[0].t = text;
            found = true;
        }
    }
    if (found) return 0;
    return add_tag_attribute(gco_data, id, name);
}
