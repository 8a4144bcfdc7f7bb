// Services of the face splitting along iso lines that the seam face split
// and the partial-degeneracy split call: the side of a uv curve against
// the line, the filtering of split parameters, the split of a face edge at
// them and the faces built from the pieces; Bezier pieces of uv curves, the snapping of split points onto the
// seam and limit lines, the ends and period of split uv curves, the
// vertex-loop and seam domains of closed surfaces with their signed areas,
// and the holes that go to the new face surrounding them.
//
// Conventions: a uv range is {umin, vmin, umax, vmax}; a split line set is
// {u_lo, v_lo, u_mid, v_mid, u_hi, v_hi}; direction 1 is u, 2 is v.
#pragma once

struct Gco_data;
struct Gco_face;
struct Gco_pcurve;

// ---- Bezier pieces ---------------------------------------------------------------------------------
// Control points 3 doubles each (origin not added), n points of degree p,
// n + p - 1 knots. New arrays (caller frees with free()): the segment points
// ((q + 1) x 3 doubles per segment) and s + 1 breakpoints.
void bspline_to_bezier_segments(const double *points, int n, int p, const double *knots, int rational,
                                const double *weights, double tol, double **segment_points, double **breakpoints,
                                int *nsegments, int *degree);
// de Casteljau split at t of p + 1 points of dimension d. 0.
int split_bezier_at_param(const double *points, const double *weights, int p, int d, int rational, double t,
                          double *left, double *right, double *left_weights, double *right_weights);

// ---- split points -----------------------------------------------------------------------------------
// point: (u, v, w) and its first derivative at the split parameter.
void snap_split_point(double *point, int direction, const double *lines);
void snap_split_point_newton(Gco_pcurve *uv_curve, double *t, double *point, int direction, const double *lines);
// end 0 moves the start, 1 the end of the curve onto point.
int set_uv_curve_end(Gco_pcurve *uv_curve, int end, const double *point);
int shift_split_curves_into_period(Gco_data *gco_data, int face, int slot);

// ---- vertex-loop and seam domains -------------------------------------------------------------------
int set_vertex_loop_domain_lines(Gco_data *gco_data, Gco_face *face, const double *range, int direction);
int face_domain_area_u(Gco_face *face, int domain, double *area);
int face_domain_area_v(Gco_face *face, int domain, double *area);
int close_seam_domain(Gco_face *face, const double *range);

// ---- internal domains ---------------------------------------------------------------------------------
int assemble_internal_domain(Gco_data *gco_data, const int *face_ids, const int *face_sides, int nfaces,
                             Gco_face *parent, const int *curve_sides, int *used, int ncurves, int start,
                             int *end_codes);

// ---- iso-line splits -----------------------------------------------------------------------------------
// Side 1 below, 2 above u (direction 1) or v (2) = c; *online 1 when the
// whole curve lies within tol of the line. 0, or -1 when it crosses or is null.
int classify_curve_to_iso_line(Gco_pcurve *uv_curve, int direction, double c, double tol, int *side, int *online);
// Drops parameters between which the slot's edge stays on the line. 0, or -1.
int filter_iso_split_params(Gco_data *gco_data, int face, int slot, int direction, double c, double tol, int *count,
                            double *params);
// Control points of the uv curves at first and the n slots after it pulled back to their side.
int clamp_split_curves_to_iso_line(Gco_data *gco_data, int face, int first, int n, int direction, double c,
                                   double tol);
// Splits the slot's edge at the ascending uv parameters, new slots after it;
// *next advances by 3 per split. 0, or -1 with the face as it was.
int split_face_edge_at_params(Gco_data *gco_data, int face, int *next, int count, const double *params, int loop,
                              int slot, int direction, double c);
// The faces of the split from the per-slot sides, end links (two per slot)
// and line positions (two per slot); *nnew and *ids (malloc'd) the faces
// made besides face. 0, or -1.
int create_iso_split_faces(Gco_data *gco_data, int face, int *next, int count, const int *sides, const int *links,
                           const double *positions, int direction, double c, int *nnew, int **ids);
