// The conversions with which the CATIA V4 write leg makes geometry
// writable as CATIA V4 elements, where they need more than the kernel: the
// generator curves of generated surfaces as polynomial pcurves (a rational
// circular arc recognised first), surfaces of revolution, ruled surfaces and
// tabulated cylinders as non-rational psurfaces, the preparation of a face's
// uv loops, the recognition and rebuild of fillet faces, edge points moved
// onto knot lines, the names of entities, a plane moved onto its face and
// the collapse of short edges. The kernel side (arc and power-basis fits,
// psurface refit, planes from psurfaces) is in geometry/catia_geometry.h,
// included here so that the writer needs one header.
//
// Names the writer may know otherwise: change_pcurve_arc is
// simplify_pcurve_to_arc (brep/analysis.h).
#pragma once

#include <cstddef>

#include "geometry/catia_geometry.h"

struct Gco_data;
struct Gco_generator;
struct Gco_srevolution;
struct Gco_rsurface;
struct Gco_tcylinder;

// ---- generator curves as polynomial pcurves ------------------------------------------------------------
// A new polynomial pcurve of the generator's curve (conic, string or pcurve):
// within tol, or at the degree (conics and rational pcurves; arcs by the
// table). 0, or -1 (no pcurve) for another generator type or when the
// conversion underneath makes no pcurve.
int generator_to_poly_pcurve_tol(Gco_generator *generator, double tol, Gco_pcurve **pcurve);
int generator_to_poly_pcurve_degree(Gco_generator *generator, int degree, Gco_pcurve **pcurve);

// ---- generated surfaces as non-rational psurfaces --------------------------------------------------------
// The _opt variants work to the tolerance (the surfopt tolerance), the others
// at degree 11. A new psurface (kind 'n', weights 1) in *psurface; 0, or -1
// (nothing made) when the generator cannot be converted, and as each says.
// -1 also when the generator lies on the axis (largest radius below 2e-6).
int srev_to_psurface_catia_opt(Gco_srevolution *srevolution, double tol, Gco_psurface **psurface);
int srev_to_psurface_catia(Gco_srevolution *srevolution, Gco_psurface **psurface);
// -1 after "Error in conversion of ruled surface to psurface %d\n".
int rsurface_to_psurface_catia_opt(Gco_rsurface *rsurface, double tol, Gco_psurface **psurface);
int rsurface_to_psurface_catia(Gco_rsurface *rsurface, Gco_psurface **psurface);
// -1 after "Tcyl unsupported directrix definition nsegs %d nlocs %d\n" on
// the screen when the directrix is not one section of two points.
int tcyl_to_psurface_catia_opt(Gco_tcylinder *tcylinder, double tol, Gco_psurface **psurface);
int tcyl_to_psurface_catia(Gco_tcylinder *tcylinder, Gco_psurface **psurface);
// The format (one %d) with the gco id through the ERROR printer. Always -1.
int report_conversion_error(const char *format, int gco_id);

// ---- face preparation ------------------------------------------------------------------------------
// Closes the gaps between consecutive uv curves of the face's loops in
// place: at a corner where the two curves' end lines meet, else by a common
// end value, across the v seam of a surface closed in v. 0.
int close_face_uv_loops(Gco_data *gco_data, int face_id);
// fix_face_periodic_seam (brep/output_prep.h) with the face tolerance in
// place of its default in the degenerate-boundary test; its result.
int fix_face_periodic_seam_tol(Gco_data *gco_data, int face_id, double tol);
// The angle (radians) between the tangents of the two edges' curves at the
// vertex. 0, or -1 when a projection or evaluation fails.
int edge_tangent_angle_at_vertex(Gco_data *gco_data, int vertex_id, int edge1, int edge2, double *angle);

// ---- fillet faces -----------------------------------------------------------------------------------
// Fillet type: 1 constant-v iso curves are arcs, 2 constant-u ones, 3 both.
// Radius trend: 0 not monotonic, 1 constant, 2 increasing, 3 decreasing.

// Rebuilds the face's rational psurface as a polynomial fillet when it is
// one and the rebuilt surface is smaller; tol <= 0 takes 1e-4 mm. 1 the
// surface was replaced (edge data rebuilt), 0 not a fillet, not smaller or
// the edge data would not fit the rebuilt surface (all kept), -1 rebuild failed.
int recognise_fillet_face(Gco_data *gco_data, int face_id, double tol);
// 0 a fillet (type, radius, trend set), 1 not a fillet, -1 an iso curve
// cannot be made. The surface is not changed.
int check_fillet_psurface(Gco_psurface *psurface, double tol, int *type, double *radius, int *trend);
// The fillet rebuilt from arc cross-sections along a fitted spine at the
// sampling density (1 .. 4). 0 with a new psurface, or -1 with none.
int convert_fillet_psurface(Gco_psurface *psurface, int type, int density, double tol, Gco_psurface **out);
// Grid: C rows of M points (3 doubles), row r sample k at (r M + k) 3.
// One Bezier per row over the first *count samples at the lowest common
// degree from *degree up to max_degree within tol (the count may drop);
// control gets C x (*degree + 1) points. 0, or -1.
int fit_bezier_rows(const double *grid, int C, int M, const double *params, double tol, int max_degree,
                    int *count, int *degree, double *control);
// One B-spline per row of nsegs segments on the breaks at the lowest common
// degree from *degree up to max_degree within tol; the parameters may be
// corrected in place. control gets C x ((nsegs - 1)(*degree - 1) + *degree
// + 1) points. 0, or -1.
int fit_bspline_rows(const double *grid, int C, int M, double *params, double tol, int max_degree, int nsegs,
                     const double *breaks, int *degree, double *control);
// The rebuilt fillet surfaces: cross-sections of S arc segments of degree P
// (control rows of C = S (P - 1) + 2 points), the spine linear (C x 2
// points), Bezier of degree q (C x (q + 1)) or B-spline of degree q (C x
// count points on its knots). Type 1 puts the cross-section along u, type
// 2 along v. 0 with a new psurface, or -1.
int fillet_psurface_linear(const double *control, int S, int P, int type, Gco_psurface **out);
int fillet_psurface_bezier(const double *control, int S, int P, int q, int type, Gco_psurface **out);
int fillet_psurface_bspline(const double *control, int S, int P, int q, int count, const double *knots, int type,
                            Gco_psurface **out);
// Frees the fillet rebuild's work (nulls the pointers). Always -1.
int free_fillet_work(double **params, double **grid, Gco_conic ***arcs, int nsamples);

// ---- edge points on knot lines ------------------------------------------------------------------------
// uv (2 doubles) in/out, point (3) in/out, param the edge-curve parameter.
// Makes the uv point and the curve point agree: curve param, its point and
// the surface point with derivatives (9 doubles). 0, or -1.
int refine_edge_point_on_surface(Gco_data *gco_data, int surface_id, int curve_id, double *uv, double tol,
                                 double *param, double *curve_point, double *surface_point);
// Moves the point along the curve until uv[index - 1] (index 1 u, 2 v)
// reaches its value on entry. 0, or -1.
int edge_point_on_knot_line(Gco_data *gco_data, int surface_id, int curve_id, int index, double *uv,
                            double *point, double tol, double *param);
// Meets the curve (data of a type code) with the iso line through the point
// that holds uv[index - 1]. 0, or -1.
int snap_point_to_iso_line(void *curve, int curve_type, Gco_data *gco_data, int surface_id, int index,
                           double *uv, double *point, double tol, double *param);

// ---- names ------------------------------------------------------------------------------------
// The MPARTNAME text (code 21001, value type 't') of the entity, cut to fit
// size bytes with its terminator. 0, or -1 when there is none.
int get_mpartname_attr(Gco_data *gco_data, int id, char *buffer, std::size_t size);
// Stores name in every code-1001 attribute, or adds a TAG attribute when
// there is none. 0; -3 when a code-1001 attribute does not hold a text;
// else add_tag_attribute's result.
int set_name_attribute(Gco_data *gco_data, int id, const char *name);

// ---- planes and short edges ------------------------------------------------------------------------
// Moves the plane of the face onto the face's first uv curve origin and
// shifts every uv curve to match. 0, or -1 when the surface is no plane or
// its uv edge data is missing and cannot be built.
int move_plane_to_face(Gco_data *gco_data, int face_id);
// Deletes the short edge (shorter than length) whose far vertex lies within
// tol of the only other edge at its near vertex. 1 deleted, else 0.
int collapse_short_edge(Gco_data *gco_data, int edge_id, double length, double tol);
