// Evaluation of every surface type of the model at (u, v) parameter pairs:
// points (3 doubles per pair) and points with both first partial derivatives
// (9 doubles per pair: point, d/du, d/dv, with respect to the raw
// parameters). Input is n pairs as 2n doubles, u then v.
//
// Parameters by type: psurface knot parameters (v across the rows);
// tcylinder the generator's own parameter and low .. high along the
// directrix; srevolution the generator's parameter and the angle about the
// axis; rsurface 0 .. 1 along both curves and 0 on curve 1 .. 1 on curve 2;
// plane distances along uvec and vvec; cylinder distance along the axis and
// angle; cone slant distance and angle; sphere latitude and longitude; torus
// the angle round the tube and the angle round the axis.
//
// All return 0, or -1 on failure; failures of bad definitions are reported
// through the error printer with their own messages. Nothing allocates per
// call.
#pragma once

struct Gco_data;
struct Gco_psurface;
struct Gco_tcylinder;
struct Gco_srevolution;
struct Gco_rsurface;
struct Gco_plane;
struct Gco_cylinder;
struct Gco_cone;
struct Gco_torus;

// ---- dispatchers by the record's entity type ---------------------------------------------
// Types 7, 8, 9, 10, 22, 31, 32, 33, 34; -1 without a message for any other
// type or a record without header or data.
int eval_surface_points(Gco_data *gco_data, int id, int n, const double *uv, double *out);
int eval_surface_derivs(Gco_data *gco_data, int id, int n, const double *uv, double *out);

// ---- psurface ------------------------------------------------------------------------------
// Closed directions (uclosed / vclosed 1) wrap their parameter into the knot
// range. A direction's basis is reused while its parameter stays within
// 1e-9 (points) or 1e-7 (derivatives) of the knot range of the last
// computation, so grids listed row by row pay for it once per run. Pairs
// already done stay written when a later one fails.
int eval_psurface_points(Gco_psurface *psurface, int n, const double *uv, double *out);
int eval_psurface_derivs(Gco_psurface *psurface, int n, const double *uv, double *out);

// ---- generated surfaces ---------------------------------------------------------------------
int eval_tcylinder_points(Gco_tcylinder *tcylinder, int n, const double *uv, double *out);
int eval_tcylinder_derivs(Gco_tcylinder *tcylinder, int n, const double *uv, double *out);
int eval_srevolution_points(Gco_srevolution *srevolution, int n, const double *uv, double *out);
int eval_srevolution_derivs(Gco_srevolution *srevolution, int n, const double *uv, double *out);
int eval_rsurface_points(Gco_rsurface *rsurface, int n, const double *uv, double *out);
int eval_rsurface_derivs(Gco_rsurface *rsurface, int n, const double *uv, double *out);

// ---- plane and analytic surfaces --------------------------------------------------------------
// The analytic surfaces fail (nothing written) when the axis and reference
// axis are shorter than 1e-6 or parallel.
int eval_plane_points(Gco_plane *plane, int n, const double *uv, double *out);
int eval_plane_derivs(Gco_plane *plane, int n, const double *uv, double *out);
int eval_cylinder_points(Gco_cylinder *cylinder, int n, const double *uv, double *out);
int eval_cylinder_derivs(Gco_cylinder *cylinder, int n, const double *uv, double *out);
int eval_cone_points(Gco_cone *cone, int n, const double *uv, double *out);
int eval_cone_derivs(Gco_cone *cone, int n, const double *uv, double *out);
int eval_sphere_points(Gco_cylinder *sphere, int n, const double *uv, double *out);
int eval_sphere_derivs(Gco_cylinder *sphere, int n, const double *uv, double *out);
int eval_torus_points(Gco_torus *torus, int n, const double *uv, double *out);
int eval_torus_derivs(Gco_torus *torus, int n, const double *uv, double *out);
