// The (u,v) curve of one 3D edge curve on one face surface: the face edge
// data the curve belongs to, the projection of sampled edge points onto the
// surface, the conditioning of those uv samples, the direct uv curves (on a
// plane, from a pole, along one iso line), the cubic uv segment fitting with
// its refinement, and the generators that put these together. Whole faces
// (loops, vertex loops, period alignment) are built elsewhere on top of it.
//
// Face edge data (the fields of Gco_face this code reads and writes):
// surfid names the surface (types 7, 8, 9, 10, 22, 31, 32, 33, 34); ndom
// loops of nedges[d] slots each, all slots in one sequence (loop 0 first).
// edgeptr[s] > 0 is an edge id, < 0 minus a vertex id (a vertex loop at a
// pole), 0 a degenerate edge along a collapsed boundary. direction[s] is +1
// along the edge curve's parameter, and any value below 1 means reversed.
// edgecurve[s] is the slot's uv curve (x = u, y = v, origin added), owned
// by the face: a new curve replaces (and frees) the old one only when its
// generation succeeded, so a failure leaves the slot as it was. A face whose
// edge data could not be completed carries he_id -9999.
//
// Conventions: a uv domain is {umin, vmin, umax, vmax}; a degeneracy code
// is 0 none, 1 the low boundary of that parameter is a pole, 2 the high one,
// 3 both; a closed flag is 1 periodic. Surface samples are 9 doubles (foot
// point, dS/du, dS/dv), curve samples 6 (point, first derivative). Edge
// curves are parameterised over their extent (conic angles, pcurve knots or
// trim extents, strings 0 .. 1 over their first section). Every tolerance
// named tol is a 3D distance in model units. Results are 0 for success and
// -1 for failure unless stated.
#pragma once

struct Gco_data;
struct Gco_pcurve;
struct Gco_plane;

// The surface's interior C0 knot lines (full-multiplicity interior knots).
struct Surface_knot_lines {
    int uclosed;
    int vclosed;
    double domain[4];
    int nu;            // spans between knot lines in u; 0 without an interior line
    int nv;
    double *uknots;    // nu + 1 values (first knot, lines, last knot) when nu > 1
    double *vknots;
};

// ---- run-wide forced fit -----------------------------------------------------------------------
// Raises make_face_force and edge_fit_forcing together for one forced fit
// and puts back what they were when it goes, on every way out.
struct Edge_fit_forcing_scope {
    int saved_option;
    int saved_switch;
    Edge_fit_forcing_scope();
    ~Edge_fit_forcing_scope();
    Edge_fit_forcing_scope(const Edge_fit_forcing_scope &) = delete;
    Edge_fit_forcing_scope &operator=(const Edge_fit_forcing_scope &) = delete;
};

// ---- projection of point lists onto a surface ---------------------------------------------------
// n points (3 doubles each); surf gets 9 doubles per point, uv 2. The point
// list is reversed during some marches and always restored before return.
int project_points_to_surface_uv(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                                 double *surf, double *uv);
// Only an open, non-degenerate NURBS psurface and n > 1; -1 silently otherwise.
int project_points_on_open_nurbs_patch(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                                       double *surf, double *uv);
// uv[0..1] holds the start value of point 0 on entry.
int march_points_from_start_uv(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                               const double *reference_normal, double *surf, double *uv);
int march_points_onto_surface_uv(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                                 double *surf, double *uv);
// dS/du x dS/dv, not normalised.
void surface_normal_from_derivs(const double *su, const double *sv, double *normal);
// A fresh projection of point, stored (and *best lowered) only when its foot
// lies nearer than sqrt(*best): 0 when stored, -1 otherwise.
int surface_normal_if_nearer(const double *point, Gco_data *gco_data, int surface_id, double tol, double *best,
                             double *data, double *uv);

// ---- conditioning of uv samples ------------------------------------------------------------------
// Always 0; closed flags 0 when they cannot be determined.
int collect_surface_c0_knot_lines(Gco_data *gco_data, int surface_id, Surface_knot_lines *lines);
void free_surface_knot_lines(Surface_knot_lines *lines);
// tol / |derivative|, or the whole range when |derivative| < small.
double uv_tolerance_from_derivative(double tol, const double *derivative, double small, double range);
// n >= 3. Always 0.
int snap_uv_ends_to_domain(double *uv, const double *surf, int n, double tol, const double *domain);
// tangents: 2 doubles per sample (du/dt, dv/dt).
int compute_edge_uv_tangents(const double *curve, const double *surf, const double *uv, const double *params,
                             int n, int ucode, int vcode, const double *domain, double *tangents);
int uv_tangent_on_domain_boundary(const double *derivative, const double *eu, const double *ev, const double *uv,
                                  const double *uv_neighbour, double su_length, double sv_length,
                                  const double *domain, double *tangent);
// tol is compared with parameter differences here. Always 0.
int fix_degenerate_uv_ends(double *uv, double *tangents, int n, double tol, int ucode, int vcode,
                           const double *domain);
// which 1 levels v, 2 levels u; end 0 start, 1 end.
int level_uv_run_at_end(double *uv, double *tangents, int n, int which, int end);
int check_uv_ends_on_degenerate_bounds(const double *uv, int n, int required, const int *span_flags, int nbreaks,
                                       double tol, int ucode, int vcode, const double *domain);
// Prints only when DEBUG_FIX_SOLID is set and not exactly "OFF".
void debug_dump_edge_uv_data(Gco_data *gco_data, int surface_id, int curve_id, const double *curve_points,
                             const double *foot_points, const double *uv, int n);

// ---- direct uv curves ------------------------------------------------------------------------------
int make_plane_edge_uv_curve(Gco_data *gco_data, int plane_id, int curve_id, int direction, double *end_points,
                             Gco_pcurve **uv_curve);
int pcurve_to_plane_uv(const Gco_plane *plane, Gco_pcurve *pcurve, double *end_points, Gco_pcurve **uv_curve);
int make_pole_edge_uv_line(Gco_data *gco_data, int surface_id, int curve_id, int ucode, int vcode, double tol,
                           int direction, double *end_points, Gco_pcurve **uv_curve);
// count 1 with range set when the edge passes a pole near one of its ends.
int find_edge_param_range_at_poles(Gco_data *gco_data, int surface_id, int curve_id, int ucode, int vcode,
                                   double tol, int *count, double *range);
int try_straight_uv_line(Gco_data *gco_data, int surface_id, int curve_id, const double *foot_points,
                         const double *uv, int n, double tol, Gco_pcurve **uv_curve);
int try_const_v_uv_line(Gco_data *gco_data, int surface_id, int curve_id, const double *foot_points,
                        const double *uv, int n, double tol, Gco_pcurve **uv_curve);
int try_const_u_uv_line(Gco_data *gco_data, int surface_id, int curve_id, const double *foot_points,
                        const double *uv, int n, double tol, Gco_pcurve **uv_curve);
// coordinate 1 u, 2 v; *max_deviation is written even on failure.
int try_snapped_uv_line(Gco_data *gco_data, int surface_id, const double *foot_points, const double *uv, int n,
                        int coordinate, double value, double tol, Gco_pcurve **uv_curve, double *max_deviation);
int try_snapped_uv_line_nomax(Gco_data *gco_data, int surface_id, const double *foot_points, const double *uv,
                              int n, int coordinate, double value, double tol, Gco_pcurve **uv_curve);

// ---- cubic uv segment fitting ------------------------------------------------------------------------
int make_uv_line_if_straight(const double *uv, int n, Gco_pcurve **uv_curve);
// n = b x spans + 1 samples; span_flags one per span (-1 failed).
int fit_uv_cubic_segments(const double *uv, const double *tangents, const double *surf, const double *curve,
                          const double *params, int n, int b, double tol, int gap_flag, int attempt,
                          Gco_pcurve **uv_curve, int *span_flags);
int fit_uv_cubic_segments_3d(Gco_data *gco_data, int surface_id, int curve_id, const double *uv,
                             const double *tangents, const double *surf, const double *curve, const double *params,
                             int n, int b, double tol, int gap_flag, int attempt, Gco_pcurve **uv_curve,
                             int *span_flags);
int fit_uv_cubic_segments_forced(Gco_data *gco_data, int surface_id, int curve_id, const double *uv,
                                 const double *tangents, const double *surf, const double *curve,
                                 const double *params, int n, int b, double tol, int gap_flag, int attempt,
                                 Gco_pcurve **uv_curve, const int *failed_span_flags);
// The sample arrays must have room for the refined samples; the work arrays
// (breakpoints, parameters, curve, surface and uv samples) as much.
int refine_edge_uv_samples(Gco_data *gco_data, int surface_id, int curve_id, int attempt, int factor, int *nbreaks,
                           int b, const int *span_flags, double *breaks, double *params, double *curve,
                           double *surf, double *uv, const Surface_knot_lines *lines, double *work_breaks,
                           double *work_params, double *work_curve, double *work_surf, double *work_uv);
// uv12 = {u1, v1, u2, v2}, t12 = {t1, t2}. 1 crossing found, 0 none, -1 failure.
int find_edge_knot_line_crossing(Gco_data *gco_data, int surface_id, int curve_id, const double *uv12,
                                 const double *t12, const Surface_knot_lines *lines, double *param, double *uv);

// ---- edge uv-curve generators ------------------------------------------------------------------------
// Work data of one generator run, sized once for the largest refinement the
// sample budget allows (at most 256 sub-divisions per span, 6400 / nb + 1
// above 25 spans) and freed before the generator returns.
struct Edge_uv_work {
    int capacity;          // samples every array has room for
    int break_capacity;    // breakpoints
    double *block;         // one allocation behind every double array below
    double *breaks, *params, *curve, *surf, *uv, *tangents, *points;
    double *work_breaks, *work_params, *work_curve, *work_surf, *work_uv;
    double *debug_points, *debug_foot, *debug_uv;  // the samples as first conditioned
    int debug_count;
    int *span_flags;
    Surface_knot_lines lines;
};
// Frees every array that is not null and the knot-line record.
void free_edge_uv_work_buffers(Edge_uv_work *work);

// end_points gets the edge's 3D start and end in the loop's direction. On
// failure *uv_curve and end_points are left as they were.
int make_edge_uv_curve_fixed_tol(Gco_data *gco_data, int surface_id, int curve_id, int direction,
                                 double *end_points, Gco_pcurve **uv_curve);
int make_pcurve_edge_uv_curve(Gco_data *gco_data, int surface_id, int curve_id, int direction,
                              double *end_points, Gco_pcurve **uv_curve);
int make_edge_uv_curve(Gco_data *gco_data, int surface_id, int curve_id, int direction, double tolerance,
                       double *end_points, Gco_pcurve **uv_curve);
int edge_uv_curve_by_sampling(Gco_data *gco_data, int surface_id, int curve_id, int direction,
                              double *end_points, Gco_pcurve **uv_curve);
int make_edge_uv_curve_at_poles(Gco_data *gco_data, int surface_id, int curve_id, int direction,
                                double pole_tol, double fit_tol, double *end_points, Gco_pcurve **uv_curve);
// Cuts an increasing parameter list to extent[0] .. extent[1].
void clip_params_to_extent(const double *extent, int *count, double *params);
void unwrap_uv_points_across_seam(double *uv, int n, int uclosed, int vclosed, const double *domain);
// Always 0.
int fix_sampled_uv_pole_ends(double *uv, int n, int ucode, int vcode, const double *domain);
