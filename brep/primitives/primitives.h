// B-rep solids from the pipe, linear-sweep and revolve feature primitives,
// each handed out as an entity array of its own whose record 0 is the solid,
// and the consistency check the writer runs on each before using it.
#pragma once

struct Gco_data;
struct Gco_face;
struct Gco_pcurve;
struct Gco_plane;

// ---- solids from primitives ---------------------------------------------------------------------
// record: the primitive (psol) record; gco_data: the model, where its curves
// are found. 0 with *out_entities (owned by the caller) and *out_count, or -1
// with nothing handed out.
int ppipe_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int ppipe_to_brep_analytic(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int plswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int prswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);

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
// slot: the edge's position in the face's edge list. 0 sound; 1 not a
// vertex, 2 not linked to the edge, 3 not linked to the solid, 4 off the
// edge curve, 5 off the face's uv curve end, 6 off the surface, with
// *distance the distance found for 4 to 6.
int check_vertex_on_edge(Gco_data *gco_data, int vertex_id, int edge_id, int face_id, int solid_id,
                         double tolerance, int slot, double *distance);
