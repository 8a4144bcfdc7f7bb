// B-rep solids from the pipe, linear-sweep and revolve feature primitives,
// each handed out as an entity array of its own whose record 0 is the solid,
// and the consistency check the writer runs on each before using it.
#pragma once

struct Gco_data;
struct Gco_face;
struct Gco_pcurve;
struct Gco_plane;
struct Gco_prswp;
struct Gco_srevolution;
struct Gco_string;

// ---- solids from primitives ---------------------------------------------------------------------
// record: the primitive (psol) record; gco_data: the model, where its curves
// are found. 0 with *out_entities (owned by the caller) and *out_count, or -1
// with nothing handed out.
int ppipe_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int ppipe_to_brep_analytic(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int plswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
// 1 when the centre line is for the exact builder (one line or conic, or
// conics only), else 0 after turning its lines into pcurves in the model.
int classify_pipe_centre_line(int ncurves, const int *curve_ids, Gco_data *gco_data);
int prswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);

// The six revolve builders behind prswp_to_brep: closed or open profile;
// a full turn, more than half a turn, at most half a turn.
int revolve_closed_full(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int revolve_closed_major(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int revolve_closed_minor(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int revolve_open_full(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int revolve_open_major(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int revolve_open_minor(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);

// ---- faces of revolved solids ------------------------------------------------------------------------
// Each makes one surface and its face of one loop in the result's slots. 0,
// or -1 after its message with neither made. m: the row-vector transform
// (3x3, then translation) of the cap's angle.
int create_srev_face(const Gco_prswp *p, Gco_data &curve, double phi1, double phi2, int solid_id, int surface_id,
                     const int *edge_ids, int sense, Gco_srevolution **surface, Gco_face **face);
int create_profile_cap_face(const Gco_prswp *p, Gco_data *gco_data, const int *curve_ids, int a, int sense,
                            int solid_id, int surface_id, const int *edge_ids, const double m[][3], Gco_plane **surface,
                            Gco_face **face);
int create_open_profile_cap_face(const Gco_prswp *p, Gco_data *gco_data, const int *curve_ids, int a, int k0, int k1,
                                 const Gco_string *first_radial, const Gco_string *last_radial,
                                 const Gco_string *axis_segment, int sense, int solid_id, int surface_id,
                                 const int *edge_ids, const double m[][3], Gco_plane **surface, Gco_face **face);
// r: the unit radial direction of the profile plane; end: the off-axis end.
int create_disc_face(const Gco_prswp *p, const double *r, int solid_id, int surface_id, const int *edge_ids,
                     int sense, const double *end, Gco_plane **surface, Gco_face **face);
int create_sector_face(const Gco_prswp *p, const double *r, int solid_id, int surface_id, const int *edge_ids,
                       int sense, double phi1, double phi2, const double *end, Gco_plane **surface, Gco_face **face);
// A curve lying in the plane (o, u, v) as a uv pcurve in its coordinates, or null.
Gco_pcurve *string_to_plane_uv_pcurve(const Gco_string *string, const double *o, const double *u, const double *v);
Gco_pcurve *pcurve_to_plane_uv_pcurve(const Gco_pcurve *pcurve, const double *o, const double *u, const double *v);

// ---- faces and curves shared by the builders ----------------------------------------------------------
// A planar cap with one loop per radius (two half-circle edges each; the
// loops after the first run reversed). edge_ids: 2 R ids, loop by loop.
// 0 with a new plane (a copy of plane) and face, or -1 with neither.
int make_pipe_cap_face(const Gco_plane *plane, int sense, const double *radii, int R, int solid_id, int surface_id,
                       const int *edge_ids, Gco_plane **surface, Gco_face **face);
// One loop of four edges (+1, +1, -1, -1) with the uv lines around
// rect = {umin, vmin, umax, vmax}. 0, or -1 with no face.
int make_rectangle_face(const double *rect, int solid_id, int surface_id, const int *edge_ids, int sense,
                        Gco_face **face);
// The circle arc from angle a to b of radius rho about centre in the frame
// (u, v), as a rational quadratic pcurve of spans of at most 60 degrees
// whose origin is the centre. 0, or -1 with no pcurve.
int make_arc_pcurve(double a, double b, double rho, const double *centre, const double *u, const double *v,
                    Gco_pcurve **out);
// Moves the origin onto the first control point, which becomes (0, 0, 0).
void rebase_pcurve_origin(Gco_pcurve *pcurve);
// Moves count points along direction onto the plane (origin, u, v); 0, or
// -1 after its message when the plane has no normal or the direction lies
// in it.
int project_points_to_plane(double *points, int count, const double *direction, const double *origin,
                            const double *u, const double *v);

// ---- Bezier segments of centre lines and contours -------------------------------------------------
// New degree-d segment pcurves (owned by the caller), one per line and one
// per knot span of each pcurve. 0, or -1 with nothing handed out.
int split_pipe_centre_line(int ncurves, const int *curve_ids, Gco_data *gco_data, int *nsegments,
                           Gco_pcurve ***segments);
int split_sweep_contour(int ncurves, const int *curve_ids, Gco_data *gco_data, int *nsegments,
                        int **segments_per_curve, Gco_pcurve ***segments);
// Frees the segments and the array the splits handed out.
void free_segment_list(int nsegments, Gco_pcurve **segments);
// points: npoints x 3; out_points: *nsegments x (*degree + 1) x 3, malloc'd.
int split_bspline_to_bezier(const double *points, int npoints, int degree, const double *knots, int rational,
                            const double *weights, double **out_points, int *nsegments, int *segment_degree);

// ---- consistency of a built solid ------------------------------------------------------------------
// Every fault is one line through the error printer. 0 none found, -1.
int check_brep_solid(Gco_data *gco_data, int solid_id);
int check_brep_consistency(Gco_data *gco_data, int solid_id, double tolerance);
// The findings of check_vertex_on_edge after the vertex's links (a
// Vertex_links value), with *distance the distance found.
enum Vertex_on_edge : int {
    VERTEX_OFF_EDGE_CURVE = 4,
    VERTEX_OFF_UV_CURVE = 5,  // off the end of the face's uv curve
    VERTEX_OFF_SURFACE = 6,
};
// slot: the edge's position in the face's edge list. A Vertex_links value
// (VERTEX_LINKS_SOUND when sound) or a Vertex_on_edge one.
[[nodiscard]] int check_vertex_on_edge(Gco_data *gco_data, int vertex_id, int edge_id, int face_id, int solid_id,
                                       double tolerance, int slot, double *distance);
