// Pieces shared by the primitive builders: the result array with its
// headers, the uv curves of rectangle and cap faces, the section half
// circles, and the entity layout that the pipe builders have in common.
// Internal to brep/primitives/.
#pragma once

#include "gco/gco.h"

#include <vector>

// The library's free routines report a null pointer as a bad object; the
// builders' clean-up paths meet null ones routinely.
template <typename T> void free_if_made(T **p, void (*release)(T **))
{
    if (p && *p) release(p);
}

// ---- the result array ---------------------------------------------------------------------------------
// N records whose headers copy the primitive's layer, realm and flags with
// usage 'g'; record 0 (the solid) has usage 'n'. Freed with everything in it
// unless handed out.
struct Primitive_records {
    Gco_data *data = nullptr;
    int count = 0;
    Primitive_records() = default;
    Primitive_records(const Primitive_records &) = delete;
    Primitive_records &operator=(const Primitive_records &) = delete;
    ~Primitive_records() { release(); }
    // 0, or -1 when memory runs out. solid_he_id goes to record 0.
    int allocate(const Gco_data &primitive, int n, int solid_he_id);
    // Stores the data and sets the header's entity type; false for null data
    // (the caller fails the build).
    bool put(int id, int entity_type, void *entity);
    void hand_out(Gco_data **out_entities, int *out_count);
    void release();
};

// ---- uv curves ----------------------------------------------------------------------------------------
// Four degree-1 uv lines around {umin, vmin, umax, vmax} in the order of a
// rectangle loop (bottom, right, top reversed, left reversed).
bool make_uv_rectangle(const double *rect, int iges_type, Gco_pcurve **lines);
// Control points of nspan 60-degree-or-less rational spans of a circle arc
// of radius rho from angle a to b, in the plane of u and v about centre
// (x, y, z, w per point, 2 m + 1 points). m spans, at least one.
int arc_span_count(double a, double b);
void arc_control_points(double a, double b, int m, double rho, const double *centre, const double *u,
                        const double *v, double *points);
// The knot storage 0, 0, phi, phi, ..., m phi, m phi.
void arc_knots(double span, int m, double *knots);

// ---- the pipe layout ----------------------------------------------------------------------------------
// c segments, R radii; ids of faces, surfaces, edges, edge curves and vertices.
struct Pipe_layout {
    int c, R;
    int total() const { return 4 * c * R + 2 * (4 * c + 2) * R + 5 + (2 * c + 2) * R; }
    int edge0() const { return 4 * c * R + 5; }
    int nedges() const { return (4 * c + 2) * R; }
    int vertex0() const { return edge0() + 2 * nedges(); }
    int end_cap_face() const { return 4 * c * R + 4; }
    int lateral_face(int i, int j, int h) const { return 4 + 4 * j + 2 * h + 4 * c * i; }
    // L: 0, 1 start halves; 4j + 2, 4j + 3 seams of segment j; 4j + 4 + h end halves.
    int edge(int i, int L) const { return edge0() + (4 * c + 2) * i + L; }
    int vertex(int i, int s, int h) const { return vertex0() + (2 * c + 2) * i + 2 * s + h; }
};

// The working geometry of one radius: 2c lateral surfaces (type surface_type),
// 4c + 2 curves with their types, the section points (angle 0 and pi per
// section) and the two end planes. Owns everything.
struct Pipe_radius {
    int surface_type = 0;
    std::vector<void *> surfaces;
    std::vector<void *> curves;
    std::vector<int> curve_types;
    std::vector<double> points;
    Gco_plane *start_plane = nullptr;
    Gco_plane *end_plane = nullptr;
    Pipe_radius() = default;
    Pipe_radius(const Pipe_radius &) = delete;
    Pipe_radius &operator=(const Pipe_radius &) = delete;
    ~Pipe_radius();
};

// Frees curve data of type 2, 3 or 6 and nulls the pointer.
void free_curve_data(int type, void **curve);
// A deep copy of curve data of type 2, 3 or 6, or null.
void *copy_curve_data(int type, void *curve);

// The pipe's solid record: one shell of the two caps and every lateral face.
// 0, or -1.
int make_pipe_solid(Primitive_records &out, const Pipe_layout &layout);

// The start and end caps, each with the start (or end) halves of every radius
// as its loops. 0, or -1.
int make_pipe_cap_faces(Primitive_records &out, const Pipe_layout &layout, Pipe_radius *radii,
                        const double *radius_values);

// Lateral face h of segment j of radius i with a copy of its surface and the
// rectangle of the surface's parameter range; arc selects the loop of a
// segment turned about an arc's axis, whose sense is also reversed. 0, or -1.
int make_pipe_lateral_face(Primitive_records &out, const Pipe_layout &layout, Pipe_radius &geo, int i, int j, int h,
                           bool arc);

// The caps and the lateral faces of fitted segments. 0, or -1.
int make_pipe_faces(Primitive_records &out, const Pipe_layout &layout, Pipe_radius *radii,
                    const double *radius_values);

// Every edge of every radius with a copy of its curve; pcurves rebased on
// their first point when rebase is set. 0, or -1.
int make_pipe_edges(Primitive_records &out, const Pipe_layout &layout, Pipe_radius *radii, bool rebase);

// The vertices of every section of every radius with their edges. 0, or -1.
int make_pipe_vertices(Primitive_records &out, const Pipe_layout &layout, Pipe_radius *radii);

// Sections and radii of a pipe record: R and the radii (outer first).
int pipe_radii(double radius, double inner_radius, double *radii);
