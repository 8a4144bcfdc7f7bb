// Pipes along a line or along arcs with exact geometry: each lateral face
// lies on a surface of revolution (an offset line turned about the line, or
// the section half circle turned about the arc's axis), the edges are
// conics and lines. A centre line of arcs that closes on itself becomes a
// ring without caps.
#include "brep/primitives/primitive_parts.h"
#include "brep/primitives/primitives.h"

#include "brep/edge_uv_internal.h"
#include "brep/face_edge.h"
#include "brep/prepare/brep_copy.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <cmath>

namespace {

using edge_uv::record_type;

struct Curve_ends {
    double start[3], start_tangent[3], end[3], end_tangent[3];
};

Gco_plane *plane_from_frame(const double *normal, const double *origin, const double *u, const double *v)
{
    double d;
    vec3_dot(normal, origin, &d);
    return create_plane(2500, normal[0], normal[1], normal[2], -d, origin, u, v);
}

// Frame at the start of a line: u across the line in the plane of its two
// largest components.
int make_line_start_frame(const double *T, double *u, double *v)
{
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(T[i]) < std::fabs(T[k])) k = i;
    const int a = k == 0 ? 1 : 0;
    const int b = 3 - k - a;
    u[k] = 0.0;
    u[a] = T[b];
    u[b] = -T[a];
    if (vec3_make_unit(u) != 0) return -1;
    return vec3_unit_cross(T, u, v, 0.001);
}

// The start plane and the two start halves of radius r at P in (u, v).
int make_pipe_start_section(const double *P, const double *u, const double *v, double r, Pipe_radius &geo)
{
    double n[3];
    if (vec3_unit_cross(u, v, n, 1e-6) != 0) return -1;
    geo.start_plane = plane_from_frame(n, P, u, v);
    double x[3] = {u[0], u[1], u[2]}, y[3] = {v[0], v[1], v[2]}, vertex[3], orient[3][3];
    if (!geo.start_plane || make_conic_orient(P, x, y, vertex, orient) != 0) return -1;
    geo.curves[0] = create_arc(vertex, r, 0.0, PI, &orient[0][0]);
    geo.curves[1] = create_arc(vertex, r, PI, 2.0 * PI, &orient[0][0]);
    return geo.curves[0] && geo.curves[1] ? 0 : -1;
}

Gco_srevolution *make_srevolution(double start, double end, Gco_string *axis, int generator_type, void *curve)
{
    Gco_generator *generator = create_generator(GCO_CREATE_GENERATOR, generator_type, &curve);
    Gco_srevolution *surface =
        generator ? create_srevolution(GCO_CREATE_SREVOLUTION, start, end, &axis, &generator) : nullptr;
    free_if_made(&generator, free_generator);
    return surface;
}

// The two half surfaces of a line: the line moved by r u, turned about the line.
int make_line_pipe_srevolution(const Gco_string *line, double r, const double *u, Gco_srevolution **halves)
{
    Gco_string *source = const_cast<Gco_string *>(line);
    Gco_string *generator = copy_string(&source);
    if (!generator || generator->nsections < 1 || generator->sections[0].npoints < 2) {
        free_if_made(&generator, free_string);
        return -1;
    }
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 3; ++k) generator->sections[0].points[3 * p + k] += r * u[k];
    halves[0] = make_srevolution(0.0, PI, source, GCO_STRING, generator);
    halves[1] = make_srevolution(PI, 2.0 * PI, source, GCO_STRING, generator);
    free_if_made(&generator, free_string);
    return halves[0] && halves[1] ? 0 : -1;
}

// The two half surfaces of an arc: the current halves turned about its axis
// through its sweep.
int make_arc_pipe_srevolution(const Gco_conic *arc, Gco_conic *const *current, Gco_srevolution **halves)
{
    double centre[3], x[3], y[3], z[3];
    get_conic_axes(&arc->vertex.x, arc->orient, centre, x, y, z);
    const double ends[6] = {centre[0], centre[1], centre[2], centre[0] + z[0], centre[1] + z[1], centre[2] + z[2]};
    Gco_string *axis = create_line_string(ends);
    if (!axis) return -1;
    const double sweep = arc->end_angle - arc->start_angle;
    halves[0] = make_srevolution(0.0, sweep, axis, GCO_CONIC, current[0]);
    halves[1] = make_srevolution(0.0, sweep, axis, GCO_CONIC, current[1]);
    free_if_made(&axis, free_string);
    return halves[0] && halves[1] ? 0 : -1;
}

int section_points(Gco_conic *half, double *points)
{
    const double ends[2] = {0.0, 1.0};
    return eval_conic_points(half, 2, ends, 1, points);
}

int make_pipe_end_plane(Gco_conic *half, Pipe_radius &geo)
{
    double centre[3], x[3], y[3], z[3];
    get_conic_axes(&half->vertex.x, half->orient, centre, x, y, z);
    geo.end_plane = plane_from_frame(z, centre, x, y);
    return geo.end_plane ? 0 : -1;
}

// Surfaces, curves, section points and end planes of one radius.
int make_analytic_pipe_surfaces(double r, int c, const int *curve_ids, Gco_data *gco_data, Pipe_radius &geo)
{
    geo.surface_type = GCO_SREVOLUTION;
    geo.surfaces.assign(2 * c, nullptr);
    geo.curves.assign(4 * c + 2, nullptr);
    geo.curve_types.assign(4 * c + 2, GCO_CONIC);
    geo.points.assign(6 * c + 6, 0.0);

    std::vector<Curve_ends> ends(c);
    for (int j = 0; j < c; ++j) {
        const double t[2] = {0.0, 1.0};
        double out[12];
        if (eval_curve_derivs(gco_data, curve_ids[j], 2, t, 1, out) != 0) {
            print_progress_error("Error in evaluating pipe centre line points\n");
            return -1;
        }
        for (int k = 0; k < 3; ++k) {
            ends[j].start[k] = out[k];
            ends[j].start_tangent[k] = out[3 + k];
            ends[j].end[k] = out[6 + k];
            ends[j].end_tangent[k] = out[9 + k];
        }
    }

    double u[3], v[3];
    const int first_type = record_type(gco_data, curve_ids[0]);
    int status = -1;
    if (first_type == GCO_STRING) {
        status = make_line_start_frame(ends[0].start_tangent, u, v);
    } else if (first_type == GCO_CONIC) {
        const Gco_conic *arc = static_cast<const Gco_conic *>(gco_data[curve_ids[0]].entity);
        double centre[3], x[3], y[3], z[3];
        get_conic_axes(&arc->vertex.x, arc->orient, centre, x, y, z);
        vec3_sub(centre, ends[0].start, u);
        status = vec3_make_unit(u) == 0 ? vec3_unit_cross(ends[0].start_tangent, u, v, 1e-6) : -1;
    }
    if (status != 0 || make_pipe_start_section(ends[0].start, u, v, r, geo) != 0) {
        print_progress_error("Error in calculating pipe starting plane\n");
        return -1;
    }
    if (section_points(static_cast<Gco_conic *>(geo.curves[0]), &geo.points[0]) != 0) {
        print_progress_error("Error in calculating pipe starting plane\n");
        return -1;
    }

    for (int j = 0; j < c; ++j) {
        const int type = record_type(gco_data, curve_ids[j]);
        Gco_conic *current[2] = {static_cast<Gco_conic *>(geo.curves[j == 0 ? 0 : 4 * j]),
                                 static_cast<Gco_conic *>(geo.curves[j == 0 ? 1 : 4 * j + 1])};
        Gco_srevolution **halves = reinterpret_cast<Gco_srevolution **>(&geo.surfaces[2 * j]);
        status = -1;
        if (type == GCO_STRING)
            status = make_line_pipe_srevolution(static_cast<const Gco_string *>(gco_data[curve_ids[j]].entity), r, u,
                                                halves);
        else if (type == GCO_CONIC)
            status = make_arc_pipe_srevolution(static_cast<const Gco_conic *>(gco_data[curve_ids[j]].entity),
                                               current, halves);
        // Seams and end halves: for a line the seams run along the
        // generator and the end halves are circles; about an arc's axis the
        // other way round.
        const int seam_kind = type == GCO_STRING ? 2 : 1;
        const int end_kind = type == GCO_STRING ? 1 : 2;
        for (int h = 0; h < 2 && status == 0; ++h) {
            status = get_srevolution_iso_curve(halves[h], seam_kind, 0.0, 1, &geo.curve_types[4 * j + 2 + h],
                                               &geo.curves[4 * j + 2 + h]);
            if (status == 0)
                status = get_srevolution_iso_curve(halves[h], end_kind, 1.0, 1, &geo.curve_types[4 * j + 4 + h],
                                                   &geo.curves[4 * j + 4 + h]);
            if (status == 0 && geo.curve_types[4 * j + 4 + h] != GCO_CONIC) status = -1;
        }
        if (status == 0) status = section_points(static_cast<Gco_conic *>(geo.curves[4 * j + 4]), &geo.points[6 * (j + 1)]);
        if (status == 0) {
            vec3_sub(&geo.points[6 * (j + 1)], ends[j].end, u);
            status = vec3_make_unit(u);
        }
        if (status != 0) {
            print_progress_error("Error in generation of pipe surfaces\n");
            return -1;
        }
    }
    if (make_pipe_end_plane(static_cast<Gco_conic *>(geo.curves[4 * c]), geo) != 0) {
        print_progress_error("Error in generation of pipe surfaces\n");
        return -1;
    }
    return 0;
}

// The caps, then per radius and curve the two lateral faces on copies of
// the surfaces of revolution; a face turned about an arc's axis runs its
// loop from the start half and has the opposite sense. 0, or -1.
int make_analytic_pipe_faces(Primitive_records &out, const Pipe_layout &L, Pipe_radius *geo, const double *radii,
                             const std::vector<int> &arc_segments)
{
    if (make_pipe_cap_faces(out, L, geo, radii) != 0) return -1;
    for (int i = 0; i < L.R; ++i)
        for (int j = 0; j < L.c; ++j)
            for (int h = 0; h < 2; ++h)
                if (make_pipe_lateral_face(out, L, geo[i], i, j, h, arc_segments[j] != 0) != 0) return -1;
    return 0;
}

// The edges as for a fitted pipe; the conics and strings are copied as they
// stand, their origin kept. 0, or -1.
int make_analytic_pipe_edges(Primitive_records &out, const Pipe_layout &L, Pipe_radius *geo)
{
    return make_pipe_edges(out, L, geo, false);
}

// Drops the caps and joins the last section to the first, then compacts
// the array so that the unused records go.
void close_pipe_ring(const Pipe_layout &L, Primitive_records &out)
{
    const int c = L.c, R = L.R;
    Gco_brep *solid = static_cast<Gco_brep *>(out.data[0].entity);
    std::vector<int> nfaces(R, 2 * c), faces;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < c; ++j)
            for (int h = 0; h < 2; ++h) faces.push_back(L.lateral_face(i, j, h));
    Gco_brep *ring = create_bsolid(GCO_CREATE_BSOLID, solid->complet, R, nfaces.data(), faces.data());
    if (!ring) return;
    free_bsolid(&solid);
    out.data[0].entity = ring;
    out.data[2].he_id = -1;
    out.data[L.end_cap_face()].he_id = -1;
    for (int i = 0; i < R; ++i)
        for (int h = 0; h < 2; ++h) {
            Gco_face *last = static_cast<Gco_face *>(out.data[L.lateral_face(i, c - 1, h)].entity);
            last->edgeptr[2] = L.edge(i, h);
            Gco_edge *start_half = static_cast<Gco_edge *>(out.data[L.edge(i, h)].entity);
            start_half->faceid[0] = L.lateral_face(i, c - 1, h);
            Gco_edge *seam = static_cast<Gco_edge *>(out.data[L.edge(i, 4 * (c - 1) + 2 + h)].entity);
            seam->vertid[1] = L.vertex(i, 0, h);
            add_vertex_edge_id(out.data, L.vertex(i, 0, h), L.edge(i, 4 * (c - 1) + 2 + h));
        }
    GCO_block_struct compact{nullptr, 0, 0, 1};
    if (copy_brep_block(out.data, 0, &compact) != 0) return;
    out.release();
    out.data = compact.gco_data;
    out.count = compact.num_ents;
}

// Both points of the last section within 0.001 mm of those of the first.
bool centre_line_closes(const Pipe_radius &geo, int c)
{
    const double tol = edge_uv::model_tol(0.001);
    for (int p = 0; p < 2; ++p) {
        double d = 0.0;
        vec3_distance(&geo.points[3 * p], &geo.points[6 * c + 3 * p], &d);
        if (!(d < tol)) return false;
    }
    return true;
}

}  // namespace

int ppipe_to_brep_analytic(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    *out_entities = nullptr;
    *out_count = 0;
    const Gco_psol *psol = static_cast<const Gco_psol *>(record.entity);
    if (!gco_data || !psol || psol->kind != PSOL_PIPE || !psol->data) return -1;
    const Gco_ppipe *pipe = static_cast<const Gco_ppipe *>(psol->data);
    // A pipe without centre-line curves has no solid.
    if (pipe->nids < 1 || !pipe->ids) return -1;
    double radii[2];
    const int R = pipe_radii(pipe->param1.value, pipe->param2.value, radii);
    const int c = pipe->nids;
    Pipe_radius geo[2];
    for (int i = 0; i < R; ++i)
        if (make_analytic_pipe_surfaces(radii[i], c, pipe->ids, gco_data, geo[i]) != 0) return -1;
    std::vector<int> arc_segments(c);
    for (int j = 0; j < c; ++j) arc_segments[j] = record_type(gco_data, pipe->ids[j]) == GCO_CONIC;

    const Pipe_layout layout{c, R};
    Primitive_records out;
    if (out.allocate(record, layout.total(), record.he_id) != 0) return -1;
    if (make_pipe_solid(out, layout) != 0 || make_analytic_pipe_faces(out, layout, geo, radii, arc_segments) != 0 ||
        make_analytic_pipe_edges(out, layout, geo) != 0 || make_pipe_vertices(out, layout, geo) != 0)
        return -1;
    // A ring when the centre line closes: the last section lies on the first.
    // Each arc's angles are in its own frame and the second arc need not be
    // the last, so the angles of the first two arcs cannot tell.
    if (c > 1 && centre_line_closes(geo[0], c)) close_pipe_ring(layout, out);
    out.hand_out(out_entities, out_count);
    return 0;
}
