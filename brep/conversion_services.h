// B-rep services that the geometry conversion calls: the face of an open
// solid, the open solid of a closed surface, the (u,v) extents of a face,
// the fitted 3D curve of a (u,v) edge curve, the join of two pcurves and the
// parameter trims of generated surfaces.
#pragma once

struct Gco_data;
struct Gco_face;
struct Gco_pcurve;
struct Gco_tcylinder;
struct Gco_srevolution;
struct Gco_rsurface;
struct Gco_generator;

// ---- open solids ------------------------------------------------------------------------------
// Appends at *next the face (layer 0, 'm', 'y', 'y', 'g') of solid on
// surface with one loop of the four edges (bottom, right, top, left; 0 for a
// side that was dropped) and their straight (u,v) lines along the box; *next
// grows by one. 0, or -1.
int create_open_solid_face(Gco_data *gco_data, int solid, int surface, const int *edges, const int *directions,
                           double umin, double umax, double vmin, double vmax, int *next);
// The one-face open solid of a surface closed in u, in v or both (domain
// {umin, vmin, umax, vmax}), appended from *next; *solid its gco id. 0, or -1.
int create_open_solid_from_closed_surface(Gco_data *gco_data, int surface, int uclosed, int vclosed,
                                          const double *domain, int *solid, int *next);

// ---- faces and edge curves -------------------------------------------------------------------------
// {umin, vmin, umax, vmax} over the control points of the face's (u,v) edge
// curves. 0, or -1 when the face has no edge curve.
int face_uv_extents(const Gco_face *face, double *box);
// A cubic NURBS 3D curve fitted to the surface (record surface) along the
// (u,v) curve. 0 with *curve; 1 with none when every surface point lies
// within tol of the first; -1 after its own error message.
int fit_edge_curve_from_uv(Gco_pcurve *uv_curve, Gco_data *surface, double tol, Gco_pcurve **curve);
// A new pcurve of first followed by second (same order, meeting within
// 1e-4), the second's knots shifted to follow. 0, or -1.
int join_pcurves(Gco_pcurve *first, Gco_pcurve *second, Gco_pcurve **joined);

// ---- trims of generated surfaces -----------------------------------------------------------------
// The generator's curve cut to the parameter range [t0, t1]: a conic's
// angles set, a string cut along all its points, a pcurve trimmed. 0, the
// pcurve trim's result, or -1 for another curve type (unchanged).
int trim_generator_curve(Gco_generator *generator, double t0, double t1);
// Each sets the surface's parameter range in one direction to [a, b]; 0, or -1.
int trim_tcyl_u(Gco_tcylinder *tcylinder, double a, double b);
int trim_tcyl_v(Gco_tcylinder *tcylinder, double a, double b);
int trim_srev_u(Gco_srevolution *srevolution, double a, double b);
int trim_srev_v(Gco_srevolution *srevolution, double a, double b);
int trim_rsurf_u(Gco_rsurface *rsurface, double a, double b);
