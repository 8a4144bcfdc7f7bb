// The solid validation that makes faces on closed surfaces fit for output,
// and everything it drives of its own: the removal of edges a loop runs
// along and straight back, the decision whether a face's uv domain wraps
// around or crosses the seam of its surface with the loop bookkeeping
// around the cut, the cut of edges, their curves and uv curves at the seam,
// middle and far lines of the period, the sorting of the cut uv curves into
// half-period cells and seam-line codes, the degenerate-side slots and pole
// vertex loops of faces on collapsed boundaries, and the surface-check
// points carried over to the faces a face is split into. Also the uv-curve
// dispatcher of the face edge regeneration for output.
//
// The tracing and building of the new faces, the Bezier pieces of uv
// curves and the vertex-loop and seam domains are services of the face
// splitting (brep/face_split.h, brep/quadrant_split.h); validate_gco_solid and
// fix_face_periodic_seam are declared with the other output preparation
// services in brep/output_prep.h.
//
// Names: the services called here keep the names their own descriptions
// give them, also where the seam split knows them by another:
// find_grid_corner_vertices (find_torus_split_corner_vertices),
// create_first_quadrant_face (build_torus_boundary_face),
// assemble_quadrant_face (trace_split_seam_face), create_free_edge_faces
// (assemble_free_edge_faces), remove_small_split_edges
// (remove_split_small_edges), corner_line_code (get_seam_corner_code),
// bspline_to_bezier_segments (convert_bspline_to_bezier_segments),
// snap_split_point and snap_split_point_newton
// (snap_split_uv_to_seam_line, snap_rational_split_uv_to_seam_line) and
// set_uv_curve_end (set_uv_curve_end_point).
//
// Conventions: a uv domain is {umin, vmin, umax, vmax}; a period box is
// {umin, vmin, umid, vmid, umax, vmax}; direction 1 is u, 2 is v; closed
// flags are those of check_surface_closed (1 periodic). Results are 0 for
// success and -1 for failure unless stated.
#pragma once

#include <vector>

struct Gco_data;
struct Gco_face;
struct Gco_brep;
struct Gco_pcurve;

// ---- solid validation --------------------------------------------------------------------------------
// The lowest of the solid's own id and every id its faces, surfaces, edges,
// curves and vertices use; -1 when the entity is no solid (26 or 27).
int get_solid_lowest_entity_id(Gco_data *gco_data, int solid);
// Seam crossings and the extra records a seam split of the solid may need.
// 0, or -1 (both 0) when the entity is no solid.
int estimate_seam_split_growth(Gco_data *gco_data, int solid, int *crossings, int *extra);
// Drops edges that a loop of the face runs along and straight back (and
// loops, or the whole face, made of nothing else). 0, or the result of the
// removal of the face from its solid.
int remove_face_double_edges(Gco_data *gco_data, int face);

// The solid's face list with each shell's shell_new[s] new faces (taken in
// order from new_faces) after its own; ids that no longer name a face
// below num_ents are dropped. 0, or -1 when storage runs out.
int rebuild_solid_face_list(Gco_data *gco_data, int num_ents, Gco_brep *solid, const std::vector<int> &new_faces,
                            const std::vector<int> &shell_new);

// ---- seam face splitting -----------------------------------------------------------------------------
// Cuts the face into faces each within half a period of every closed
// direction when its uv domain wraps around or crosses a seam; the ids of
// the faces made besides the face itself are appended to new_faces (which
// grows, so no split can overrun it), their number goes to *count. 0 (count
// 0 when nothing was cut), or a failure code.
int split_seam_face(Gco_data *gco_data, int face, int *lowest_id, int *next_id, int *count,
                    std::vector<int> *new_faces);
// Each loop of a single edge becomes two edges meeting at the curve's
// middle (ids n: second curve half, n + 1: new edge, n + 2: new vertex).
int split_single_edge_domains(Gco_data *gco_data, int face, int *next_id);
int split_single_edge_domains_in_period(Gco_data *gco_data, int face, int *next_id, int uclosed, int vclosed,
                                        const double *domain);
int split_face_degenerate_sides(Gco_face *face_data, int du, int dv, Gco_data *gco_data, int *next_id);
// *crossing 1 when the face needs the cut; moves the loop that decides it
// to the front. 0.
int check_face_seam_crossing(Gco_face *face_data, int uclosed, int vclosed, int du, int dv, const double *domain,
                             int *crossing);
int move_outer_domain_first(Gco_face *face_data, int uclosed, int vclosed, const double *domain);
int remove_redundant_vertex_loops(Gco_face *face_data, const double *domain, int du, int dv, Gco_data *gco_data);
int align_face_loops_to_period(Gco_face *face_data, int uclosed, int vclosed, const double *domain);
// Empties the three records one single-edge split reserved from first.
void free_split_entity_slots(Gco_data *gco_data, int first);

// ---- edges and curves cut along seams ---------------------------------------------------------------
int split_face_edges_at_seam_lines(Gco_data *gco_data, int face, int *next_id, int direction, const double *domain);
// params ascending; *count drops by one for each parameter on an existing end.
int split_face_edge_at_seam_params(Gco_data *gco_data, int face, int *next_id, const double *box, int *count,
                                   double *params, int loop, int slot, int direction, double w);
void snap_uv_curve_to_iso_line(Gco_pcurve *uv_curve, double line, double tol, int direction);
void shift_uv_curve_into_period(Gco_pcurve *uv_curve, double low, double high, double tol, int direction);
void uv_curve_reaches_iso_line(Gco_pcurve *uv_curve, double line, int direction, int *flag);
// Bezier segments with the curve's origin added ((degree + 1) x 3 doubles
// each) and count + 1 boundary parameters; the caller frees both (free()).
int get_uv_curve_bezier_segments(Gco_pcurve *uv_curve, double **points, double **params, int *count,
                                 int *degree);
// Parameters in 0..1 of the segment where it crosses the line (room for
// 2 x degree); weights may be null when weighted is 0.
void find_bezier_iso_crossings(const double *points, const double *weights, int degree, int weighted, double line,
                               double tol, int direction, int *count, double *params);
void find_bezier_double_crossing(const double *points, int degree, double line, double tol, int direction, int *count,
                                 double *params);
// Sorts the parameters and settles those at the curve's ends; the new count
// (also in *count).
int filter_seam_split_params(double *params, int *count, double first, double last, int direction, double line,
                             Gco_pcurve *curve, Gco_pcurve *previous, Gco_pcurve *next);
void sort_doubles_ascending(double *values, int count);

// ---- uv curves of regenerated edges -----------------------------------------------------------------
int make_edge_uv_curve_by_type(Gco_data *gco_data, int surface, int curve, int direction, double tol,
                               double *end_points, Gco_pcurve **uv_curve);
int make_pcurve_edge_uv_curve_with_tol(Gco_data *gco_data, int surface, int curve, int direction, double tol,
                                       double *end_points, Gco_pcurve **uv_curve);

// ---- assembly of the cut faces ------------------------------------------------------------------------
int assemble_split_seam_faces(Gco_data *gco_data, int face, int *lowest_id, int *next_id, int uclosed, int vclosed,
                              const double *domain, int *count, std::vector<int> *new_faces);
int create_split_seam_faces(Gco_data *gco_data, int face, int *lowest_id, int *next_id, int nslots, int *cells,
                            int *links, double *positions, int closure, const double *box, int *count,
                            std::vector<int> *new_faces);
// Cell 1 (low half) or 2 (high half) of the curve in the direction; a curve
// running along the low or high line may be moved onto the other.
void get_uv_curve_half_cell(Gco_pcurve *uv_curve, const double *box, int direction, int *cell);
int find_uv_point_seam_lines(const double *box, int uclosed, int vclosed, const double *uv, int *uline, int *vline);
int get_uv_point_seam_code(const double *box, int uclosed, int vclosed, const double *uv, int cell, int end,
                           int *code, double *position);
int is_right_turn_between_uv_curves(const Gco_pcurve *a, const Gco_pcurve *b);

// ---- degenerate sides and pole loops -----------------------------------------------------------------
int add_degenerate_side_slots_u(Gco_face *face_data, const double *domain, int ucode, int vclosed, int *inserted);
int add_degenerate_side_slots_v(Gco_face *face_data, const double *domain, int vcode, int uclosed, int *inserted);
int insert_degenerate_slots(Gco_face *face_data, int insert_low, int insert_high, int low_slot, int high_slot,
                            const double *low_line, const double *high_line);
int process_degenerate_u_sides(int ucode, Gco_face *face_data, Gco_data *gco_data, int *next_id);
int process_degenerate_v_sides(int vcode, Gco_face *face_data, Gco_data *gco_data, int *next_id);

// ---- surface-check points -------------------------------------------------------------------------------
constexpr int FACET_POINT_CODE = 241103;
void add_facet_point_attribute(Gco_data *gco_data, int id, const double *point, const double *uv);
int update_surface_check_uv(Gco_data *gco_data, int face);
int apportion_surface_check_data(Gco_data *gco_data, const int *faces, int count, Gco_data *surface_block,
                                 int surface);
int outer_loop_uv_polygon(int nslots, Gco_pcurve **curves, int *npoints, double **polygon);
// Saved points: 5 doubles each (x, y, z, u, v).
int assign_points_to_face(Gco_data *gco_data, int face, double *saved, int *nsaved, const double *polygon,
                          int npoints);
int point_in_uv_polygon(int npoints, const double *polygon, double u, double v);
