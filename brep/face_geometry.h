// The geometry of faces and edges that the readers, the B-rep repair and
// the facetting build on: parametric trims of face surfaces, 3D edge
// curves from (u,v) curves with curve splitting and open solids, the
// geometry of facet grids and edge facet points, and the vertex and edge
// corrections of a facetted solid. The facet records themselves belong to
// the facetting (brep/facet.h).
//
// Conventions: knots as everywhere in the model (degree p and n control
// points store p + n - 1 knots); a uv box is umin, vmin, umax, vmax.
#pragma once

#include "geometry/convert.h"

struct Gco_data;
struct Gco_pcurve;
struct Gco_psurface;
struct Gco_plane;
struct Gco_conic;
struct Gco_string;
struct Ogl_surface_block;
struct Ogl_edge_record;
struct Ogl_vertex_record;
struct Facet_point_set;

// ---- parametric trims -----------------------------------------------------------------------------
// By entity type: psurfaces trimmed, tcylinder, srevolution (and in u
// rsurface) handed on, planes and analytic surfaces 0 unchanged, other
// types -1.
int trim_surface_u(Gco_data *gco_data, int id, double a, double b);
int trim_surface_v(Gco_data *gco_data, int id, double a, double b);
// Stores the generated uniform knots of a kind 's' or 'z' psurface and makes
// it kind 'n', which describes the same shape. 0, or -1 when storage fails.
int make_psurface_nurbs(Gco_psurface *psurface);
// Cuts or lengthens the psurface to [a, b] in one direction keeping its
// parameter values (kinds 's' and 'z' become 'n' first). 0, or -1 when the
// range is too short or a cut fails.
int trim_psurface_u(Gco_psurface *psurface, double a, double b);
int trim_psurface_v(Gco_psurface *psurface, double a, double b);
// The same without clamping to collapsed sides, the direction then starting at 0.
int trim_psurface_u_rebased(Gco_psurface *psurface, double a, double b);
int trim_psurface_v_rebased(Gco_psurface *psurface, double a, double b);
// The cut of a face's psurface to the part the face uses: the re-basing
// trims under the names the surface trimming of faces knows them by.
int cut_psurface_u(Gco_psurface *psurface, double a, double b);
int cut_psurface_v(Gco_psurface *psurface, double a, double b);
// Working net: 3 doubles per point, row after row (ncols per row), one weight
// per point. keep 1 keeps the part before t, 2 the part after. 0, or -1.
int cut_psurface_net_u(double *net, int *ncols, int nrows, int degree, double *knots, int rational,
                       double *weights, double t, int keep);
int cut_psurface_net_v(double *net, int ncols, int *nrows, int degree, double *knots, int rational,
                       double *weights, double t, int keep);
// (insert_psurface_knot_u and _v are in geometry/convert.h.)
// 1 constant u, 2 constant v, 0 neither (outputs then untouched); the
// constant, and the other parameter at the curve's first and last point.
int classify_uv_iso_pcurve(const Gco_pcurve *uv_curve, int *kind, double *value, double *start, double *end);

// ---- edge curves, splits and open solids ---------------------------------------------------------
// The 3D pcurve of a (u,v) curve on the surface of the record (which may be
// a copy): exact on planes and along iso lines, fitted otherwise. 0 with
// the curve, 1 when it collapses to a point, -1 on failure.
int create_edge_curve_from_uv(Gco_pcurve *uv_curve, Gco_data *surface, double tol, Gco_pcurve **curve);
// The (u,v) curve mapped through the plane's frame; null on storage failure.
void create_plane_edge_curve(Gco_pcurve *uv_curve, const Gco_plane *plane, Gco_pcurve **curve);
// 0 made, 1 the line lies on a collapsed side, -1 no iso line or failure.
int create_psurface_iso_edge_curve(Gco_pcurve *uv_curve, Gco_psurface *psurface, Gco_pcurve **curve);
// As above for any surface; the curve's GCO type in *kind.
int create_surface_iso_edge_curve(Gco_data *gco_data, int id, Gco_pcurve *uv_curve, void **curve, int *kind);
// The curve keeps its first half, a copy of the record at target the second.
int split_curve_at_middle(Gco_data *gco_data, int id, int target);
int split_conic_at_middle(Gco_data *gco_data, int id, int target);
int split_string_at_middle(Gco_data *gco_data, int id, int target);
int split_pcurve_at_middle(Gco_data *gco_data, int id, int target);
// The edges, vertices and one-face open solid that join n side curves of a
// surface (records first .. first + n - 1, corner[j] the start point of
// curve j), appended from first + n on: edges and vertices on the layer with
// usage 'g', the solid 'n', all with he_id. The solid's face is to follow in
// the record after the solid. 0 with *solid; -1 with nothing of its own left.
int create_open_solid_frame(Gco_data *gco_data, int first, int n, const double (*corner)[3], int layer, int he_id,
                            int *solid);
// The edges, vertices, one-face open solid and face that join n side curves
// of a surface (records first .. first + n - 1; side_of[j] the box side 0
// bottom, 1 right, 2 top, 3 left of curve j, corner[j] its start point),
// appended from first + n on: edges and vertices on the layer with usage
// 'g', the solid 'n', the face of create_open_solid_face; he_id on all but
// the face. 0 with *solid and *next past the face; -1 with nothing of its
// own left.
int create_open_solid_sides(Gco_data *gco_data, int first, int n, const int *side_of, const double (*corner)[3],
                            int layer, int he_id, int surface, double umin, double umax, double vmin, double vmax,
                            int *solid, int *next);
// Wraps the surface into a one-face open solid appended from *next (room
// for 14 records). 0 with *solid; -1 with nothing appended.
int create_open_solid_from_surface(Gco_data *gco_data, int surface, int *solid, int *next);
// Minus twice the area enclosed by a closed (u,v) loop. 0, or -1.
int pcurve_signed_area(Gco_pcurve *pcurve, double *sum);
// A copy of a closed pcurve starting at point (null when it starts there
// already or the trim fails). 0, or -1.
int restart_closed_pcurve(Gco_pcurve *pcurve, const double *point, Gco_pcurve **restarted);

// ---- facet grids of face surfaces -------------------------------------------------------------------
// Extends the face's closed psurface by a period when the face runs across its seam. 0, or -1.
int extend_closed_psurface_for_face(Gco_data *gco_data, int face);
// direction 1 u, 2 v; sense 1 forwards, other backwards. 0; -1 when the
// direction is not closed or storage runs out.
int extend_psurface_by_period(Gco_psurface *psurface, int direction, int sense);
// Widens the face's base surface to the face's (u,v) extents. 0, or -1.
int fit_surface_range_to_face(Gco_data *gco_data, int face);
// The grid of a face block on a surface of revolution. 0, or -1 with a message.
int get_srev_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol);
// The angular grid of a surface of revolution: the step that keeps the chord
// of a circle of squared radius r2 within tol (at most about 30 degrees) and
// the number of v values over the angles.
void srev_facet_angle_count(double r2, double tol, double start_angle, double end_angle, double *theta, int *nv);
// Parameter range of curve data of a GCO type.
void get_curve_param_range(const void *curve, int type, double *lo, double *hi);
// New tables of cumulative segment counts and parameters, *n intervals. 0, or -1.
int get_curve_segment_distribution(void *curve, int type, double **counts, double **params, int *n);
// Raises table A's counts to rail table B's at each position of A.
void interpolate_segment_distribution(const double *params_a, double *counts_a, int na, const double *params_b,
                                      const double *counts_b, int nb, int sense);
// Segments of the edge's pcurve refined against its face. 0 on failure.
int eval_edge_pcurve_nsegs(Gco_data *gco_data, Ogl_edge_record *edge, double tol);

// ---- edge facet points ----------------------------------------------------------------------------------
// count + 1 points at normalised parameters i / count. 0, or -1.
int uniform_params(Gco_conic *conic, int count, double *points, double *params);
int uniform_params_ellipse(Gco_conic *conic, int count, double *points, double *params);
int uniform_params_hyperbola(Gco_conic *conic, int count, double *points, double *params);
int uniform_params_parabola(Gco_conic *conic, int count, double *points, double *params);
// Every leg of the first section gets its share of the segments, so that
// the corners are facet points whenever count covers the legs.
int uniform_params_string(Gco_string *string, int count, double *points, double *params);
int pcurve_seg_points(Gco_pcurve *pcurve, int count, double *points, double *params);
int edge_curve_seg_points(Gco_data *gco_data, Ogl_edge_record *edge, double tol, int count, double *points,
                          double *params);
void fit_segment_distribution_to_count(int nspans, int target, double *counts, const double *params, int mode,
                                       const int *flags, int kind);
int compute_edge_curve_facet_points(Gco_data *gco_data, int count, double *points, double *params,
                                    Ogl_edge_record *edge, Facet_point_set *store);
int link_edge_facet_vertices(Gco_data *gco_data, Ogl_vertex_record *vertices, Ogl_edge_record *edges,
                             int index);
// params and surface_points are work arrays for the edge's point count.
int compute_edge_surface_points(Gco_data *gco_data, Ogl_edge_record *edge, double *params,
                                double *surface_points, Facet_point_set *store);
int adjust_edge_uv_params(const Facet_point_set *store, const Ogl_edge_record *edge,
                          const double *surface_points, double *params);
int grow_facet_points(Facet_point_set *store, int n);

// ---- vertex plane fixes and edge refinement ---------------------------------------------------------
int fix_vertices_to_planes(Gco_data *gco_data, Ogl_edge_record *edges, int nvertices,
                           Ogl_vertex_record *vertices);
// normals: 3 doubles per plane; merged planes are removed from both arrays.
void fix_vertex_to_planes(double *point, int nplanes, double *distances, double *normals);
int solve_plane_offsets(const double *n0, const double *n1, const double *n2, double d0, double d1, double d2,
                        double *x);
int check_srev_edge_chords(Gco_data *gco_data, Ogl_surface_block *blocks, int index, Ogl_edge_record *edges,
                           Facet_point_set *store);
int refine_edge_facet_points(Gco_data *gco_data, int m, Ogl_edge_record *edges, int index,
                             Facet_point_set *store);
// m new points in every interval of the edge (its old points keep their
// numbers), their (u,v) on both faces; purpose completes the failure line
// "Failure to evaluate curve ... to <purpose>". 0, or -1.
int subdivide_edge_facet_points(Gco_data *gco_data, int m, Ogl_edge_record *edges, int index,
                                Facet_point_set *store, const char *purpose);
// Moves every inner facet point of the edge lying more than 4.5e-6 off the
// plane surface onto it. 0, or -1 after "Invalid plane vectors".
int move_edge_points_onto_plane(Gco_data *gco_data, const Ogl_edge_record *edge, int surface,
                                Facet_point_set *store);
// Per loop edge (in loop order, block->loop_edges per loop): its record,
// the offset of this face's half in its uv points, the step (+1 / -1) and
// the start index. Outputs: the polygon's (u, v), flags, point numbers, the
// start mark of each edge, the number of polygon points and the area sum.
void build_face_uv_boundary(const Ogl_surface_block *block, const Ogl_edge_record *edges,
                            const int *edge_records, const int *uv_offsets, const int *steps, const int *starts,
                            double *uv, int *flags, int *point_ids, int *edge_marks, int *npoints, double *area);
// Inserts points at count ascending curve parameters into edge record
// index, which bounds the face of block face_block. 0, or -1 with a message.
int add_overlap_correction_points(Gco_data *gco_data, Ogl_surface_block *blocks, int face_block,
                                  Ogl_edge_record *edges, int index, int count, const double *params,
                                  Facet_point_set *store);
