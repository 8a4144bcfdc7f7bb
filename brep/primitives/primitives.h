// B-rep solids from the pipe, linear-sweep and revolve feature primitives,
// each handed out as an entity array of its own whose record 0 is the solid,
// and the consistency check the writer runs on each before using it.
#pragma once

struct Gco_data;
struct Gco_pcurve;

// ---- solids from primitives ---------------------------------------------------------------------
// record: the primitive (psol) record; gco_data: the model, where its curves
// are found. 0 with *out_entities (owned by the caller) and *out_count, or -1
// with nothing handed out.
int ppipe_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int ppipe_to_brep_analytic(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int plswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);
int prswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count);

// ---- Bezier segments of centre lines and contours -------------------------------------------------
// New degree-d segment pcurves (owned by the caller), one per line and one
// per knot span of each pcurve. 0, or -1 with nothing handed out.
int split_pipe_centre_line(int ncurves, const int *curve_ids, Gco_data *gco_data, int *nsegments,
                           Gco_pcurve ***segments);
int split_sweep_contour(int ncurves, const int *curve_ids, Gco_data *gco_data, int *nsegments,
                        int **segments_per_curve, Gco_pcurve ***segments);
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
