// Queries that every surface of the model answers beyond its evaluation:
// the unit normal, the uv domain, which directions are closed (periodic)
// and which boundaries collapse to a pole, iso-parameter curves, and the
// inversion of a 3D point onto the surface (foot point, derivatives and
// (u, v)). Evaluation itself is in geometry/surface_eval.h.
//
// Conventions: a uv domain (box) is four doubles umin, vmin, umax, vmax;
// unbounded directions use -10000 .. 10000. A degeneracy code of a
// direction is 0 none, 1 the low end collapses to a point, 2 the high end,
// 3 both. A closed flag is 1 closed, 0 open. An evaluation record ("frame")
// is nine doubles: point, derivative by u, derivative by v.
//
// Psurfaces keep their closure flags and degeneracy codes once computed, so
// the first query fixes the answer. The psurface inversion works inside one
// installed Psurface_inversion_context at a time; nothing here is
// re-entrant, and the start searches cache segment tables in the surfaces.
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
struct Gco_pcurve;
struct Gco_generator;
struct Gco_string;

// ---- normals -----------------------------------------------------------------------------
// Unit normal (direction Su x Sv) at one (u, v); near a pole the normal comes
// from the derivatives of the other direction at two nearby parameters.
// 0, or -1 with normal untouched.
int get_surface_normal(Gco_data *gco_data, int id, const double *uv, double *normal);

// ---- uv domains and closure ------------------------------------------------------------------
void get_surface_uv_range(Gco_data *gco_data, int id, double *domain);
// 0, or -1 with "Error in checking of surface for closed condition\n" for a
// type it cannot judge (outputs untouched).
int check_surface_closed(Gco_data *gco_data, int id, int *uclosed, int *vclosed, double *domain);

void get_psurface_extents(const Gco_psurface *psurface, double *domain);
// A psurface of one bilinear patch (degree 1, 2 x 2 points, equal weights)
// whose corners make a parallelogram is a plane, parameterised affinely:
// S(u, v) = org + u uvec + v vvec over its whole (u, v) domain. True with
// that frame; false (frame untouched) for every other net, and for one whose
// sides are parallel or whose corners leave the parallelogram by more than
// 1e-12 of its sides.
bool get_psurface_plane_frame(const Gco_psurface *psurface, double *org, double *uvec, double *vvec);
void get_tcylinder_extents(const Gco_tcylinder *tcylinder, double *domain);
void get_srevolution_extents(const Gco_srevolution *srevolution, double *domain);
void get_cone_extents(const Gco_cone *cone, double *domain);
void get_torus_extents(const Gco_torus *torus, double *domain);
// Start and end parameter of a generator's curve as the generated surfaces
// use it: conic angles, 'n' pcurve extents or knots up to knot[npoints - 1],
// other pcurves 0 .. npoints - degree, anything else 0 .. 1.
void get_generator_range(const Gco_generator *generator, double *lo, double *hi);

// Reads and stores the psurface's uclosed and vclosed.
void check_psurface_closed_fixed_tol(Gco_psurface *psurface, int *uclosed, int *vclosed, double *domain);
void check_tcylinder_closed(const Gco_tcylinder *tcylinder, int *uclosed, double *domain);
void check_srevolution_closed(const Gco_srevolution *srevolution, int *uclosed, int *vclosed, double *domain);
void check_rsurface_closed(const Gco_rsurface *rsurface, int *uclosed, int *vclosed, double *domain);
void check_torus_closed(const Gco_torus *torus, int *uclosed, int *vclosed, double *domain);

// 0 when the psurface's poles lie within tol of the axis (axis point and
// unit direction may be moved onto them), -1 when not.
int check_psurface_poles_on_axis(Gco_psurface *psurface, double tol, int ucode, int vcode, double *axis_point,
                                 double *axis_dir, const double *domain);

// ---- degeneracy and extents ------------------------------------------------------------------
// Codes and domain with built-in tolerances; codes 0 and domain untouched
// for a type that is not a surface.
void get_surface_extents_fixed_tol(Gco_data *gco_data, int id, int *ucode, int *vcode, double *domain);
// The same with a length tolerance (model units).
void get_surface_extents(Gco_data *gco_data, int id, double tol, int *ucode, int *vcode, double *domain);

// The first result is cached in the psurface and returned by every later
// call, whatever the tolerance.
void check_psurface_degenerate(Gco_psurface *psurface, double tol, int *ucode, int *vcode, double *domain);
void check_psurface_degenerate_fixed_tol(Gco_psurface *psurface, int *ucode, int *vcode, double *domain);
void check_srevolution_degenerate(Gco_srevolution *srevolution, double tol, int *ucode, int *vcode, double *domain);
// first: 1 / 2 when generator 1 / 2 is shorter than tol (the boundaries
// v = 0 and v = 1); second: 1 / 2 when the ruling at u = 0 / u = 1 is.
void check_rsurface_degenerate(Gco_rsurface *rsurface, double tol, int *first, int *second, double *domain);
void check_torus_degenerate(const Gco_torus *torus, double tol, int *ucode, int *vcode, double *domain);
void check_cone_degenerate(const Gco_cone *cone, int *ucode, int *vcode, double *domain);

void get_rsurface_extents_fixed_tol(Gco_rsurface *rsurface, int *ucode, int *vcode, double *domain);
void get_srevolution_extents_fixed_tol(Gco_srevolution *srevolution, int *ucode, int *vcode, double *domain);
void get_torus_extents_fixed_tol(const Gco_torus *torus, int *ucode, int *vcode, double *domain);
void get_cone_extents_fixed_tol(const Gco_cone *cone, int *ucode, int *vcode, double *domain);

// ---- iso-parameter curves --------------------------------------------------------------------
// direction 1 constant u, 2 (psurfaces: any other value) constant v;
// normalise 1: the parameter is 0 .. 1 over the direction's range. The new
// curve belongs to the caller. 0, or -1 without a curve.
int get_psurface_iso_curve(Gco_psurface *psurface, int direction, double param, int normalise, Gco_pcurve **curve);
int get_nsurface_iso_curve(Gco_psurface *psurface, int direction, double param, int normalise, Gco_pcurve **curve);
int get_bsurface_iso_curve(Gco_psurface *psurface, int direction, double param, int normalise, Gco_pcurve **curve);

// Any surface entity: *curve_type gets the GCO type (2 conic, 3 string,
// 6 pcurve) of the new curve data in *curve.
int get_surface_iso_curve(Gco_data *gco_data, int id, int direction, double param, int normalise, int *curve_type,
                          void **curve);
int get_srevolution_iso_curve(Gco_srevolution *srevolution, int direction, double param, int normalise,
                              int *curve_type, void **curve);
int get_tcylinder_iso_curve(Gco_tcylinder *tcylinder, int direction, double param, int normalise,
                            int *curve_type, void **curve);
int get_cylinder_iso_curve(const Gco_cylinder *cylinder, int direction, double param, int normalise,
                           int *curve_type, void **curve);
int get_cone_iso_curve(const Gco_cone *cone, int direction, double param, int normalise, int *curve_type,
                       void **curve);
int get_sphere_iso_curve(const Gco_cylinder *sphere, int direction, double param, int normalise, int *curve_type,
                         void **curve);
int get_torus_iso_curve(const Gco_torus *torus, int direction, double param, int normalise, int *curve_type,
                        void **curve);

// ---- projection of points onto surfaces -------------------------------------------------------
// Foot of the normal from point onto the surface: out gets the frame at the
// foot, uv its parameters. start 1: uv holds a start value; closure 1:
// closed directions are periodic. 0, or non-zero (the iso-curve fallback's
// result after any failed iteration; its answer may lie outside the
// surface's parameter domain).
int project_point_to_surface(const double *point, Gco_data *gco_data, int id, double tol, int start, int closure,
                             double *out, double *uv);

int normal_project_psurface(const double *point, Gco_psurface *psurface, double tol, int start, int closure,
                            double *out, double *uv);
int normal_project_tcylinder(const double *point, Gco_tcylinder *tcylinder, double tol, int start, int closure,
                             double *out, double *uv);
int normal_project_srevolution(const double *point, Gco_srevolution *srevolution, double tol, int start,
                               int closure, double *out, double *uv);
int normal_project_rsurface(const double *point, Gco_rsurface *rsurface, double tol, int start, int closure,
                            double *out, double *uv);
int normal_project_plane(const double *point, const Gco_plane *plane, double *out, double *uv);
int normal_project_cylinder(const double *point, const Gco_cylinder *cylinder, double *out, double *uv);
int normal_project_cone(const double *point, const Gco_cone *cone, double *out, double *uv);
int normal_project_sphere(const double *point, const Gco_cylinder *sphere, double *out, double *uv);
int normal_project_torus(const double *point, const Gco_torus *torus, double *out, double *uv);
// Alternating projections onto the two iso curves through uv.
int normal_project_by_iso_curves(const double *point, Gco_data *gco_data, int id, double tol, int start,
                                 double *out, double *uv);

// ---- the shared Newton step ----------------------------------------------------------------------
// From the frame (S, Su, Sv) towards P: the parameter step, its length s in
// model units and a flag set to 1 when the tangents are nearly parallel.
// 0; -1 when both derivatives are shorter than 1e-7.
int compute_surface_newton_step(const double *point, const double *frame, double *du, double *dv, double *s,
                                int *flag);

// ---- psurface inversion ------------------------------------------------------------------------
// The steps below keep the names of their own descriptions; the projection
// drivers' description knows several by shorter names: surface_newton_step
// (compute_surface_newton_step), eval_psurface_at_uv
// (eval_psurface_derivs_with_hints), apply_psurface_step
// (apply_psurface_newton_step), psurface_boundary_solution
// (snap_psurface_uv_to_knot), snap_to_psurface_pole
// (snap_psurface_uv_to_pole), psurface_start_from_control_net,
// psurface_start_from_iso_curves and psurface_start_from_grid
// (estimate_psurface_uv_from_net, estimate_psurface_uv_from_iso_curves,
// restart_psurface_uv_from_iso_curves), and srevolution_, tcylinder_ and
// rsurface_start_value (estimate_srevolution_uv, estimate_tcylinder_uv,
// estimate_rsurface_uv).
//
// The knot vectors and basis scratch of the one psurface being inverted.
// The surface's own knots for kind 'n', clamped uniform ones for 's' and
// 'z'; the buffers live inside the record up to the stack limits of the
// B-spline code and on the heap beyond, so installing allocates nothing
// for ordinary surfaces. One context serves the whole process.
struct Psurface_inversion_context {
    const Gco_psurface *surface;   // the surface installed, null when none
    const double *knots_u;         // ncols + degree_u - 1 values
    const double *knots_v;         // nrows + degree_v - 1 values
    double *basis_u;               // 2 (degree_u + 1): values then first derivatives
    double *basis_v;
    double *heap;                  // one block for whatever did not fit inline
    double inline_store[2 * 1024 + 4 * 32];
};

// Installs the context for the psurface: 0, or -1 with "  Unsupported
// surface\n" for a kind other than 'n', 's', 'z' (or a malformed net, or no
// storage). Every install is followed by a release, on every path.
int install_psurface_inversion_context(const Gco_psurface *psurface);
void release_psurface_inversion_context(void);
// The kernel's run state (geometry/geometry_state.h) to a fresh record, the
// installed inversion context released first, and KSL_DEBUG read for the run.
void reset_geometry_state(void);
const Psurface_inversion_context *psurface_inversion_context(void);

// The routines below need the installed context of their psurface.
int project_point_to_psurface(const double *point, Gco_psurface *psurface, double tol, int ucode, int vcode,
                              int uclosed, int vclosed, int use_start, const double *domain, double *out,
                              double *uv);
int step_psurface_uv_one_param(const double *point, Gco_psurface *psurface, int ucode, int vcode, int uclosed,
                               int vclosed, const double *domain, double *frame, double *uv, double lim_u,
                               double lim_v, double *d2);
// Point (origin added) and both derivatives at uv; the span hints (-1 for
// none) are used and updated. Always 0.
int eval_psurface_derivs_with_hints(const double *uv, Gco_psurface *psurface, double *out, int *hint_u,
                                    int *hint_v);
// Span search on m stored knots of degree p with the basis table of
// (nderiv + 1) rows of p + 1 doubles; *span in: hint or -1, out: the first
// control point index. Always 0.
int find_span_eval_basis_derivs(int m, int p, const double *knots, double x, int nderiv, double *table, int *span);
int apply_psurface_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int wrap_u,
                               int wrap_v, int su, int sv, Gco_psurface *psurface, int it, int *cross_u,
                               int *cross_v);
int snap_psurface_uv_to_knot(double *uv, double u_prev, double v_prev, int su, int sv, Gco_psurface *psurface,
                             double *out, int osc_u, int osc_v, int wrap_u, int wrap_v);
int snap_psurface_uv_to_pole(const double *point, Gco_psurface *psurface, double tol, int ucode, int vcode,
                             const double *domain, double *out, double *uv);

// ---- psurface start values and segment table -------------------------------------------------
// Builds (replacing any) the table of distinct knots and iso-curves that the
// iso-curve search uses. 0, or -1 with no table left.
int make_psurface_segment_data(Gco_psurface *psurface);
int estimate_psurface_uv_from_iso_curves(const double *point, Gco_psurface *psurface, double *u, double *v,
                                         double *distance);
// The start of a cold inversion from the tree of knot-span cells kept with
// the segment table (built on first use): the nearest point found by Newton
// steps inside every cell whose bounding box is nearer than the best so far.
// Needs the installed context; -1 for a surface it cannot serve (a direction
// not clamped, a weight not positive), which the iso-curves then serve.
int estimate_psurface_uv_from_cells(const double *point, Gco_psurface *psurface, double *u, double *v,
                                    double *distance);
// Needs the installed context (for the net's knots).
int estimate_psurface_uv_from_net(const double *point, Gco_psurface *psurface, double *u, double *v);
// A restart from the iso curves at 0 (0.01 at a pole), 50 % and 99 % of each range.
int restart_psurface_uv_from_iso_curves(const double *point, Gco_psurface *psurface, double *uv);

// ---- surfaces of revolution ----------------------------------------------------------------------
int eval_srevolution_uv_derivs(const double *uv, Gco_srevolution *srevolution, double *frame, int *span);
int make_srevolution_segment_data(Gco_srevolution *srevolution);
int estimate_srevolution_uv(const double *point, Gco_srevolution *srevolution, double *uv);
int estimate_srevolution_uv_line_generator(const double *point, Gco_srevolution *srevolution, double *uv);
// Relative positions of the crossing on the axis string and on the
// generator string; 0, or -1 when the lines do not meet.
int intersect_axis_and_generator_line(const Gco_string *axis, const Gco_string *generator, double *on_axis,
                                      double *on_generator, double *point);
int compute_srevolution_newton_step(const double *point, const double *frame, const double *axis_point,
                                    const double *axis_dir, double *du, double *dv, double *s, int *flag);
int apply_srevolution_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int uclosed,
                                  int vclosed, int pole_flags, const double *domain, int span,
                                  Gco_srevolution *srevolution);
int retry_srevolution_at_span_ends(Gco_srevolution *srevolution, double *uv, const double *point, double *frame,
                                   int span);
int srevolution_fallback_search(const double *point, Gco_srevolution *srevolution, double tol, double *frame,
                                double *uv);
int compute_srevolution_fallback_step(const double *point, const double *frame, Gco_srevolution *srevolution,
                                      double *du, double *dv, double *s);
void project_point_to_line_dir(const double *line_point, const double *line_dir, const double *point, int dim,
                               double *foot, double *t, double *distance);

// ---- tabulated cylinders and ruled surfaces ----------------------------------------------------
int make_tcylinder_segment_data(Gco_tcylinder *tcylinder);
int estimate_tcylinder_uv(const double *point, Gco_tcylinder *tcylinder, double *uv);
int eval_tcylinder_uv_derivs(const double *uv, Gco_tcylinder *tcylinder, double *frame, int *span);
int apply_tcylinder_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int uclosed,
                                int span, Gco_tcylinder *tcylinder, int *crossing);
int stop_tcylinder_at_knot(double *uv, double du, double dv, int span, Gco_tcylinder *tcylinder, double *frame);
int estimate_rsurface_uv(const double *point, Gco_rsurface *rsurface, double *uv, double *distance);
int project_point_to_generator(const Gco_generator *generator, const double *point, double *foot, double *param,
                               double *distance);
int eval_rsurface_uv_derivs(const double *uv, Gco_rsurface *rsurface, double *frame);
int apply_rsurface_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int ucode,
                               int vcode, int uclosed, const double *domain);
