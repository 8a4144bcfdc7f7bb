// The parts every primitive builder needs: the result array and its
// headers, rectangle and cap faces with their uv curves, section half
// circles, and the assembly of a pipe solid from the working geometry of
// its radii (shared by the fitted and the analytic pipe builders).
#include "brep/primitives/primitive_parts.h"

#include "brep/primitives/primitives.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_query.h"
#include "geometry/bspline.h"
#include "runtime/progress.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

#include <climits>
#include <cmath>
#include <cstdlib>

// ---- result array -------------------------------------------------------------------------------------

int Primitive_records::allocate(const Gco_data &primitive, int n, int solid_he_id)
{
    // Calling this on an object that already holds an array drops that array first.
    release();
    if (n < 1) return -1;
    // Zeroed memory leaves each slot with a null header and entity, so release() can walk an array
    // that was only partly filled.
    data = static_cast<Gco_data *>(std::calloc(static_cast<size_t>(n), sizeof(Gco_data)));
    if (!data) return -1;
    // Set before the headers are made: if one of them fails, release() still covers the whole
    // array.
    count = n;
    // Layer, realm, status and visibility come from the primitive's own header, with fixed
    // defaults when it has none. Slot 0, the solid, is marked 'n' and the slots after it 'g'.
    const Gco_entity_header *h = primitive.header;
    for (int i = 0; i < n; ++i) {
        Gco_entity_header *header =
            create_entity_header(600, 0, h ? h->layer_number : 0, h ? h->realm : 'm', h ? h->status : 'y',
                                 h ? h->visible : 'y', i == 0 ? 'n' : 'g');
        if (!header) return -1;
        header->realm_id = h ? h->realm_id : 0;
        data[i].header = header;
    }
    data[0].he_id = solid_he_id;
    return 0;
}

// Stores an entity in slot id and sets the type in the header made by allocate(). A null entity
// gives false, so callers can pass a create or copy result straight in and check once. On false
// nothing was stored and the entity still belongs to the caller.
bool Primitive_records::put(int id, int entity_type, void *entity)
{
    if (!entity || id < 0 || id >= count) return false;
    data[id].header->entity_type = static_cast<signed char>(entity_type);
    data[id].entity = entity;
    return true;
}

// Ownership of the array passes to the caller. The members are cleared so that a later release()
// finds nothing to free.
void Primitive_records::hand_out(Gco_data **out_entities, int *out_count)
{
    *out_entities = data;
    *out_count = count;
    data = nullptr;
    count = 0;
}

void Primitive_records::release()
{
    if (!data) return;
    GCO_block_struct block{data, count, count, 1};
    free_gco_block(&block);
    // free_gco_block keeps everything when the run asks it to; the array is
    // then the caller's no longer, so it goes here.
    if (block.gco_data) {
        for (int i = 0; i < count; ++i) {
            free_entity_data(data, i);
            free_entity_header(&data[i].header);
        }
        std::free(data);
    }
    data = nullptr;
    count = 0;
}

// ---- uv curves and arcs -------------------------------------------------------------------------------

namespace {

const double ZERO3[3] = {0.0, 0.0, 0.0};

// A straight uv curve from (x1, y1) to (x2, y2) over parameters 0 to 1. Knot vectors here hold
// points + degree - 1 values, without the extra end knots of the textbook form: 2 + 1 - 1 = 2
// here, and 7 + 2 - 1 = 8 for the half circle below.
Gco_pcurve *uv_line(double x1, double y1, double x2, double y2, int iges_type)
{
    const double points[8] = {x1, y1, 0.0, 1.0, x2, y2, 0.0, 1.0};
    const double knots[2] = {0.0, 1.0}, extents[2] = {0.0, 1.0};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, ZERO3, 0, extents, 0, 0, 0, iges_type, 0);
}

// The half circle of radius rho in plane coordinates, from angle a to a + pi
// in three 60-degree spans: the uv curve of a cap or disc loop.
Gco_pcurve *uv_half_circle(double rho, double a)
{
    double points[7 * 4], knots[8];
    const double u[3] = {1.0, 0.0, 0.0}, v[3] = {0.0, 1.0, 0.0};
    arc_control_points(a, a + PI, 3, rho, ZERO3, u, v, points);
    arc_knots(PI / 3.0, 3, knots);
    const double extents[2] = {0.0, PI};
    return create_pcurve(GCO_CREATE_PCURVE_N, 2, 7, points, knots, ZERO3, 0, extents, 0, 1, 0, 1, 1);
}

}  // namespace

// Four sides run head to tail from (u0, v0): along v0, up u1, back along v1, down u0. rect is
// ordered u0, v0, u1, v1. Either four curves are returned or the ones already made are freed.
bool make_uv_rectangle(const double *rect, int iges_type, Gco_pcurve **lines)
{
    const double u0 = rect[0], v0 = rect[1], u1 = rect[2], v1 = rect[3];
    lines[0] = uv_line(u0, v0, u1, v0, iges_type);
    lines[1] = uv_line(u1, v0, u1, v1, iges_type);
    lines[2] = uv_line(u1, v1, u0, v1, iges_type);
    lines[3] = uv_line(u0, v1, u0, v0, iges_type);
    if (lines[0] && lines[1] && lines[2] && lines[3]) return true;
    for (int k = 0; k < 4; ++k) free_if_made(&lines[k], free_pcurve);
    return false;
}

// For a half circle (3.1416 - 0.1) / 1.0472 is 2.90, so m = 1 + 2 = 3 spans; a full circle gives
// 6. Taking off 0.1 keeps rounding at an exact multiple of 60 degrees from adding a span, and lets
// 1.1 rad stay in one. The upper clamp is INT_MAX - 1 so that adding 1 cannot overflow.
int arc_span_count(double a, double b)
{
    // Spans of at most about 60 degrees; an arc shorter than 0.1 rad still
    // gets one span of its whole angle.
    const int m = 1 + clamped_int(std::floor((b - a - 0.1) / (PI / 3.0)), INT_MIN, INT_MAX - 1);
    return m < 1 ? 1 : m;
}

// Writes 2m + 1 points of x, y, z, weight. Even points lie on the circle with weight 1; odd ones
// lie where the tangents of their two neighbours meet. The coordinates are not multiplied by the
// weight. Needs m of at least 1 and spans below 180 degrees, or the middle weight is no longer
// positive.
void arc_control_points(double a, double b, int m, double rho, const double *centre, const double *u,
                        const double *v, double *points)
{
    const double span = (b - a) / m;
    // For a 60-degree span the weight is cos 30 = 0.866, and dividing by it below puts the middle
    // point at 1.155 rho from the centre.
    const double w_mid = std::cos(span / 2.0);
    for (int i = 0; i <= 2 * m; ++i) {
        const double theta = a + i * span / 2.0;
        const double w = (i % 2 == 0) ? 1.0 : w_mid;
        const double cu = rho * std::cos(theta) / w, cv = rho * std::sin(theta) / w;
        for (int k = 0; k < 3; ++k) points[4 * i + k] = centre[k] + cu * u[k] + cv * v[k];
        points[4 * i + 3] = w;
    }
}

// Writes 2m + 2 values, each span boundary twice, so that the quadratic spans join at points on
// the circle. For m = 3 and 60 degrees: 0, 0, 1.047, 1.047, 2.094, 2.094, 3.142, 3.142. The
// parameter starts at 0 whatever the arc's start angle.
void arc_knots(double span, int m, double *knots)
{
    for (int i = 0; i <= m; ++i) knots[2 * i] = knots[2 * i + 1] = i * span;
}

// The arc from angle a to b in the plane of u and v, with parameter 0 at angle a. A half circle
// comes out with three spans and so seven control points, the number fit_segment copies for each
// half; changing the span rule would break that.
int make_arc_pcurve(double a, double b, double rho, const double *centre, const double *u, const double *v,
                    Gco_pcurve **out)
{
    *out = nullptr;
    const int m = arc_span_count(a, b);
    std::vector<double> points(static_cast<size_t>(2 * m + 1) * 4), knots(2 * m + 2);
    // The points are built around zero and the centre goes in as the curve's origin, so a position
    // in space is origin plus point.
    arc_control_points(a, b, m, rho, ZERO3, u, v, points.data());
    arc_knots((b - a) / m, m, knots.data());
    const double extents[2] = {0.0, b - a};
    *out = create_pcurve(GCO_CREATE_PCURVE_N, 2, 2 * m + 1, points.data(), knots.data(), centre, 0, extents, 0, 1,
                         0, 2, 0);
    return *out ? 0 : -1;
}

// Moves the first control point into the origin. Origin plus point is the same as before for each
// control point, so the curve stays where it was.
void rebase_pcurve_origin(Gco_pcurve *pcurve)
{
    if (!pcurve || pcurve->npoints < 1 || !pcurve->points) return;
    // A copy is needed because the loop below turns the first point itself into zero.
    double first[3];
    for (int k = 0; k < 3; ++k) first[k] = pcurve->points[k];
    for (int k = 0; k < 3; ++k) pcurve->origin[k] += first[k];
    for (int i = 0; i < pcurve->npoints; ++i)
        for (int k = 0; k < 3; ++k) pcurve->points[4 * i + k] -= first[k];
    // Dropped after the shift so that no segment data from before it stays with the curve.
    free_pcurve_segment_data(&pcurve->segment_data);
}

// ---- faces ---------------------------------------------------------------------------------------------

int make_rectangle_face(const double *rect, int solid_id, int surface_id, const int *edge_ids, int sense,
                        Gco_face **face)
{
    *face = nullptr;
    Gco_pcurve *lines[4];
    if (!make_uv_rectangle(rect, 0, lines)) return -1;
    Gco_face *f = create_face(GCO_CREATE_FACE, solid_id, surface_id, 1, 4, sense);
    // One loop of four edges. Until this succeeds the uv curves belong to this function;
    // afterwards the face holds them.
    if (!f) {
        for (Gco_pcurve *&line : lines) free_if_made(&line, free_pcurve);
        return -1;
    }
    f->nedges[0] = 4;
    // Opposite sides of the patch carry edges that run the same way, while the loop goes round.
    // The third and fourth edges are therefore taken backwards, and edge_ids must follow the side
    // order of make_uv_rectangle.
    const int directions[4] = {1, 1, -1, -1};
    for (int k = 0; k < 4; ++k) {
        f->edgeptr[k] = edge_ids[k];
        f->direction[k] = directions[k];
        f->edgecurve[k] = lines[k];
    }
    *face = f;
    return 0;
}

// A disc for R = 1, a ring for R = 2: each radius gives one loop of two half circles. The uv
// circles are centred on the plane's origin and measured from its u axis, so the plane must carry
// the section's own frame for them to match the edges.
int make_pipe_cap_face(const Gco_plane *plane, int sense, const double *radii, int R, int solid_id, int surface_id,
                       const int *edge_ids, Gco_plane **surface, Gco_face **face)
{
    *surface = nullptr;
    *face = nullptr;
    Gco_plane *source = const_cast<Gco_plane *>(plane);
    // The caller's plane stays with the working geometry, which frees it; the cap gets its own
    // copy.
    Gco_plane *copy = copy_plane(&source);
    Gco_face *f = copy ? create_face(GCO_CREATE_FACE, solid_id, surface_id, R, 2 * R, sense) : nullptr;
    if (!f) {
        free_plane(&copy);
        return -1;
    }
    for (int i = 0; i < R; ++i) {
        f->nedges[i] = 2;
        for (int h = 0; h < 2; ++h) {
            const int slot = 2 * i + h;
            f->edgeptr[slot] = edge_ids[slot];
            // The inner loop runs against the outer one because it bounds a hole. Its halves can
            // keep their order: reversed, the first runs from pi to 0 and the second from 2 pi to
            // pi, so the loop still closes.
            f->direction[slot] = i == 0 ? 1 : -1;
            f->edgecurve[slot] = uv_half_circle(radii[i], h * PI);
            if (!f->edgecurve[slot]) {
                free_face(&f);
                free_plane(&copy);
                return -1;
            }
            if (i > 0) reverse_pcurve(&f->edgecurve[slot]);
        }
    }
    *surface = copy;
    *face = f;
    return 0;
}

// ---- projection onto limit planes ------------------------------------------------------------------------

int project_points_to_plane(double *points, int count, const double *direction, const double *origin,
                            const double *u, const double *v)
{
    // Each point slides along direction until it meets the plane. Both checks come before the
    // loop, so on failure the points are unchanged.
    double normal[3];
    if (vec3_unit_cross(u, v, normal, 0.001) != 0) {
        print_progress_error("Error in linear sweep - plane is not defined\n");
        return -1;
    }
    const double d = normal[0] * direction[0] + normal[1] * direction[1] + normal[2] * direction[2];
    // The normal has unit length but direction is used as given, so d shrinks with the length of
    // direction as well as with its angle to the plane.
    if (std::fabs(d) < 0.001) {
        print_progress_error("Error in linear sweep - sweep vector is parallel to plane\n");
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        double *p = points + 3 * i;
        // With the plane z = 0, direction (0, 0, 2) and a point at z = 6, d is 2 and t is 3, and
        // the point moves by -3 x 2 to z = 0.
        const double t = ((p[0] - origin[0]) * normal[0] + (p[1] - origin[1]) * normal[1] +
                          (p[2] - origin[2]) * normal[2]) /
                         d;
        for (int k = 0; k < 3; ++k) p[k] -= t * direction[k];
    }
    return 0;
}

// ---- pipe assembly -------------------------------------------------------------------------------------

void free_curve_data(int type, void **curve)
{
    // The type must be the one stored beside the curve, since the cast relies on it alone.
    if (!*curve) return;
    switch (type) {
    case GCO_CONIC: free_conic(reinterpret_cast<Gco_conic **>(curve)); break;
    case GCO_STRING: free_string(reinterpret_cast<Gco_string **>(curve)); break;
    case GCO_PCURVE: free_pcurve(reinterpret_cast<Gco_pcurve **>(curve)); break;
    default: break;
    }
    *curve = nullptr;
}

// The result belongs to the caller. A null curve or another type gives null, which
// Primitive_records::put then reports as a failure.
void *copy_curve_data(int type, void *curve)
{
    if (!curve) return nullptr;
    switch (type) {
    case GCO_CONIC: {
        Gco_conic *c = static_cast<Gco_conic *>(curve);
        return copy_conic(&c);
    }
    case GCO_STRING: {
        Gco_string *s = static_cast<Gco_string *>(curve);
        return copy_string(&s);
    }
    case GCO_PCURVE: {
        Gco_pcurve *p = static_cast<Gco_pcurve *>(curve);
        return copy_pcurve(&p);
    }
    default: return nullptr;
    }
}

// Frees the working geometry; the records hold copies of it. Null entries are expected when a
// builder stopped part way, because the arrays are sized and filled with null first. curve_types
// must stay as long as curves.
Pipe_radius::~Pipe_radius()
{
    for (void *&s : surfaces) {
        if (!s) continue;
        if (surface_type == GCO_PSURFACE) free_psurface(reinterpret_cast<Gco_psurface **>(&s));
        else if (surface_type == GCO_SREVOLUTION) free_srevolution(reinterpret_cast<Gco_srevolution **>(&s));
    }
    for (size_t k = 0; k < curves.size(); ++k) free_curve_data(curve_types[k], &curves[k]);
    free_plane(&start_plane);
    free_plane(&end_plane);
}

// Returns 2 for a hollow pipe and 1 for a solid one: 5 and 3 give 2, while 5 and 0, or 5 and 5,
// give 1. With 1, radii[1] is filled but must not be used; radii[count - 1] is the smallest radius
// in use.
int pipe_radii(double radius, double inner_radius, double *radii)
{
    radii[0] = radius;
    radii[1] = inner_radius;
    return (inner_radius > 0.0 && radius - inner_radius > 0.0) ? 2 : 1;
}

namespace {

// Whatever is not a psurface is taken to be a surface of revolution, so surface_type must be one
// of the two.
void *copy_surface_data(int type, void *surface)
{
    if (type == GCO_PSURFACE) {
        Gco_psurface *p = static_cast<Gco_psurface *>(surface);
        return copy_psurface(&p);
    }
    Gco_srevolution *s = static_cast<Gco_srevolution *>(surface);
    return copy_srevolution(&s);
}

// Loop of a lateral face: a segment swept along a line runs seam, end half,
// seam, start half; one turned about an arc's axis runs start half, seam,
// end half, seam.
void lateral_loop(const Pipe_layout &L, int i, int j, int h, bool arc, int *edges)
{
    // Edges of one radius are numbered 0 and 1 for the start halves, then four per segment: seams
    // 4j + 2 and 4j + 3, end halves 4j + 4 and 4j + 5. A segment's start halves are the end halves
    // of the one before. For j = 1, h = 0: start 4, end 8, own seam 6, other seam 7.
    const int start = (j == 0) ? h : 4 * (j - 1) + 4 + h;
    const int end = 4 * j + 4 + h;
    const int own_seam = 4 * j + 2 + h, other_seam = 4 * j + 3 - h;
    if (!arc) {
        edges[0] = L.edge(i, own_seam);
        edges[1] = L.edge(i, end);
        edges[2] = L.edge(i, other_seam);
        edges[3] = L.edge(i, start);
    } else {
        edges[0] = L.edge(i, start);
        edges[1] = L.edge(i, other_seam);
        edges[2] = L.edge(i, end);
        edges[3] = L.edge(i, own_seam);
    }
}

}  // namespace

// Both caps use the planes of radius 0, with the loops of each radius laid on them. The section
// normal follows the centre line's tangent, which points into the pipe at the start and out of it
// at the end, hence senses -1 and 1.
int make_pipe_cap_faces(Primitive_records &out, const Pipe_layout &L, Pipe_radius *radii, const double *radius_values)
{
    const int c = L.c, R = L.R;
    std::vector<int> start_edges(2 * R), end_edges(2 * R);
    for (int i = 0; i < R; ++i)
        for (int h = 0; h < 2; ++h) {
            start_edges[2 * i + h] = L.edge(i, h);
            // The last two edges of the radius: with two segments these are 8 and 9 of ten.
            end_edges[2 * i + h] = L.edge(i, 4 * (c - 1) + 4 + h);
        }
    const int end_face = L.end_cap_face();
    Gco_plane *plane = nullptr;
    Gco_face *face = nullptr;
    if (make_pipe_cap_face(radii[0].start_plane, -1, radius_values, R, 0, 1, start_edges.data(), &plane, &face) != 0)
        return -1;
    out.put(1, GCO_PLANE, plane);
    out.put(2, GCO_FACE, face);
    if (make_pipe_cap_face(radii[0].end_plane, 1, radius_values, R, 0, end_face - 1, end_edges.data(), &plane,
                           &face) != 0)
        return -1;
    out.put(end_face - 1, GCO_PLANE, plane);
    out.put(end_face, GCO_FACE, face);
    return 0;
}

int make_pipe_lateral_face(Primitive_records &out, const Pipe_layout &L, Pipe_radius &geo, int i, int j, int h,
                           bool arc)
{
    const int face_id = L.lateral_face(i, j, h);
    int edges[4];
    lateral_loop(L, i, j, h, arc, edges);
    double rect[4];
    void *surface = geo.surfaces[2 * j + h];
    if (geo.surface_type == GCO_PSURFACE) get_psurface_extents(static_cast<Gco_psurface *>(surface), rect);
    else get_srevolution_extents(static_cast<Gco_srevolution *>(surface), rect);
    // On a fitted surface, along-the-pipe crossed with around-the-section points to the axis. The
    // outer wall (i = 0) therefore needs -1 to face out of the material, while the bore already
    // does. The arc form orders its sides the other way, so its sign is turned over.
    const int inner_sense = (i == 0) ? -1 : 1;
    // The surface goes in the slot just before its face, and as a copy, because geo still frees
    // its own.
    if (!out.put(face_id - 1, geo.surface_type, copy_surface_data(geo.surface_type, surface))) return -1;
    Gco_face *face = nullptr;
    if (make_rectangle_face(rect, 0, face_id - 1, edges, arc ? -inner_sense : inner_sense, &face) != 0) return -1;
    return out.put(face_id, GCO_FACE, face) ? 0 : -1;
}

int make_pipe_faces(Primitive_records &out, const Pipe_layout &L, Pipe_radius *radii, const double *radius_values)
{
    if (make_pipe_cap_faces(out, L, radii, radius_values) != 0) return -1;
    for (int i = 0; i < L.R; ++i)
        for (int j = 0; j < L.c; ++j)
            for (int h = 0; h < 2; ++h)
                if (make_pipe_lateral_face(out, L, radii[i], i, j, h, false) != 0) return -1;
    return 0;
}

int make_pipe_edges(Primitive_records &out, const Pipe_layout &L, Pipe_radius *radii, bool rebase)
{
    const int c = L.c;
    for (int i = 0; i < L.R; ++i) {
        Pipe_radius &geo = radii[i];
        for (int idx = 0; idx < 4 * c + 2; ++idx) {
            const int id = L.edge(i, idx);
            int faces[2], verts[2];
            // For idx 0 and 1 these values mean nothing (r is negative), which is why idx < 2 is
            // tested first. For idx 5, j = 0 and r = 3: half 1 of section 1.
            const int j = (idx - 2) / 4, r = (idx - 2) % 4;
            if (idx < 2 || r >= 2) {
                // A section half h on section s.
                const int h = idx < 2 ? idx : r - 2;
                const int s = idx < 2 ? 0 : j + 1;
                // A section edge joins two faces: a cap and a wall at either end of the pipe, or
                // the walls of neighbouring segments in between. Face 2 is the start cap.
                if (s == 0) {
                    faces[0] = 2;
                    faces[1] = L.lateral_face(i, 0, h);
                } else if (s == c) {
                    faces[0] = L.end_cap_face();
                    faces[1] = L.lateral_face(i, c - 1, h);
                } else {
                    faces[0] = L.lateral_face(i, s - 1, h);
                    faces[1] = L.lateral_face(i, s, h);
                }
                // Half 0 runs from angle 0 to pi and half 1 from pi back to 0, so half h starts at
                // vertex h and ends at the other.
                verts[0] = L.vertex(i, s, h);
                verts[1] = L.vertex(i, s, 1 - h);
            } else {
                // The seam of segment j at angle 0 (r 0) or pi (r 1).
                faces[0] = L.lateral_face(i, j, 0);
                faces[1] = L.lateral_face(i, j, 1);
                verts[0] = L.vertex(i, j, r);
                verts[1] = L.vertex(i, j + 1, r);
            }
            Gco_edge *edge = create_edge(GCO_CREATE_EDGE, id + L.nedges(), 2, faces, verts);
            if (!out.put(id, GCO_EDGE, edge)) return -1;
            void *curve = copy_curve_data(geo.curve_types[idx], geo.curves[idx]);
            // Only the copy is shifted; the working curve keeps its origin.
            if (rebase && geo.curve_types[idx] == GCO_PCURVE) rebase_pcurve_origin(static_cast<Gco_pcurve *>(curve));
            // The curve's slot lies nedges() after its edge, the same offset given to create_edge
            // above. If it is not stored, the copy is still held here and must be freed.
            if (!out.put(id + L.nedges(), geo.curve_types[idx], curve)) {
                free_curve_data(geo.curve_types[idx], &curve);
                return -1;
            }
        }
    }
    return 0;
}

int make_pipe_vertices(Primitive_records &out, const Pipe_layout &L, Pipe_radius *radii)
{
    const int c = L.c;
    for (int i = 0; i < L.R; ++i)
        for (int s = 0; s <= c; ++s)
            for (int h = 0; h < 2; ++h) {
                int edges[4], n = 0;
                // Both halves of the section meet at the vertex, followed by the seam ahead and
                // the seam behind where they exist: three edges at the pipe's ends, four in
                // between. With two segments, s = 1 and h = 0 give 4, 5, 6, 2.
                edges[n++] = L.edge(i, s == 0 ? 0 : 4 * (s - 1) + 4);
                edges[n++] = L.edge(i, s == 0 ? 1 : 4 * (s - 1) + 5);
                if (s < c) edges[n++] = L.edge(i, 4 * s + 2 + h);
                if (s > 0) edges[n++] = L.edge(i, 4 * (s - 1) + 2 + h);
                // Two points per section, each the start of its half. For s = 1, h = 1 the offset
                // is 9, where fit_segment wrote it as 6(j + 1) + 3h with j = 0.
                const double *p = radii[i].points.data() + 3 * (2 * s + h);
                if (!out.put(L.vertex(i, s, h), GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, p, 0, n, edges)))
                    return -1;
            }
    return 0;
}

int make_pipe_solid(Primitive_records &out, const Pipe_layout &layout)
{
    // Two walls per segment and radius plus two caps; one segment with two radii has 6 faces.
    // Faces sit in the even slots from 2 on, here 2 to 12, each after its surface.
    const int nfaces = 2 * layout.c * layout.R + 2;
    std::vector<int> faces(nfaces);
    for (int k = 0; k < nfaces; ++k) faces[k] = 2 * (k + 1);
    return out.put(0, GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 0, 1, &nfaces, faces.data())) ? 0 : -1;
}
