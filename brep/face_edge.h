// The uv edge data of whole faces and the small face and topology edits that
// the repairs build on: string edge uv curves, the per-type edge dispatcher
// and the two face drivers, vertex loops and degenerate edges along poles
// with the period alignment of loops, the signed uv area of a face, the
// split of edges at surface poles with its reusable curve, slot, edge and
// vertex operations, pcurve comparison, and the topology edit primitives.
// The single edge generators live in brep/edge_uv.h; the face constructor,
// face_uv_extents, reverse_face and the split of a slot are declared with
// the services other subsystems call (brep/brep.h, conversion_services.h,
// analysis.h, output_prep.h).
//
// Conventions: ids are gco ids into the block's entity array; an id that
// names no record of the expected type gives the routine's failure result
// and nothing is changed. Slot and loop indices are those of the face's
// slot sequence (loop 0's slots first). Results are 0 for success and
// negative for failure unless stated.
#pragma once

struct Gco_data;
struct Gco_face;
struct Gco_pcurve;

// ---- string edges ----------------------------------------------------------------------------------
int make_string_edge_uv_curve(Gco_data *gco_data, int surface_id, int curve_id, int direction, double *end_points,
                              Gco_pcurve **uv_curve);
// Pole ends of n string uv samples pulled along the chord of their
// neighbours. Always 0.
int fix_string_uv_pole_ends(int n, double tol, double *uv, int ucode, int vcode, const double *domain);
// Cubic pieces of piece_length + 1 samples joined into one NURBS uv curve.
int fit_string_uv_curve(const double *uv, int n, int piece_length, Gco_pcurve **uv_curve);

// ---- face edge data drivers -------------------------------------------------------------------------
// Non-zero on failure (nothing stored then).
int make_edge_uv_curve_by_type_fixed_tol(Gco_data *gco_data, int surface_id, int curve_id, int direction,
                                         double *end_points, Gco_pcurve **uv_curve);
// 0 when every slot succeeded; -1 when any failed (he_id -9999 when a slot
// without an earlier curve failed).
int generate_face_edge_data(Gco_data *gco_data, int face_id);
int generate_face_edge_data_by_sampling(Gco_data *gco_data, int face_id);

// ---- loops on closed and degenerate surfaces --------------------------------------------------------
int make_vertex_loop_uv_line(Gco_data *gco_data, int surface_id, int vertex_id, Gco_pcurve **uv_curve);
// Fills the degenerate slot (or removes it when its line has no length).
int make_degenerate_edge_uv_line(Gco_data *gco_data, int face_id, int loop, int position, int slot);
// Shifts uv curves by whole periods so that each loop is continuous. 0.
int align_face_uv_periods(Gco_face *face, Gco_data *gco_data);
// 1 wraps once in u, 2 in v, 0 neither, -1 bad loop or missing first curve.
int classify_loop_uv_wrap(Gco_face *face, int loop, int uclosed, int vclosed, int udegen, int vdegen,
                          const double *domain);
// +-1 wraps in u, +-2 in v (sign: the sense), 0 otherwise.
int get_loop_wrap_direction(Gco_data *gco_data, int face_id, int loop);

// ---- face uv area -----------------------------------------------------------------------------------
// Twice the signed uv area (counter-clockwise loops negative).
int compute_face_uv_area(Gco_data *gco_data, int face_id, double *area);
// form 1: sum (u_i - u_i-1)(v_i-1 + v_i); form 2: sum (v_i - v_i-1)(u_i-1 + u_i).
int loop_uv_area_sum(Gco_face *face, int loop, int close, int form, double *sum);
int uv_curve_area_term(Gco_pcurve *uv_curve, double *term);

// ---- edge splitting at surface poles ----------------------------------------------------------------
struct GCO_block_struct;
// Splits the face's edges (and their other uses) where they pass a pole of
// its surface. Three records are appended per split at block->num_ents
// (edge, curve, vertex); the block is grown by three before each split, so
// that any number of splits stays inside it. 0, or -1 after an error line.
int split_face_edges_at_poles(int face_id, GCO_block_struct *block, int *count);
int check_pole_split_sides(Gco_data *gco_data, int face_id, int slot, double t, const double *range, int ucode,
                           int vcode, const double *domain);
int find_uv_curve_param_near_point(Gco_data *gco_data, int surface_id, Gco_pcurve *uv_curve, const double *point,
                                   double *param);
int find_edge_other_face_slot(Gco_data *gco_data, int face_id, int slot, int *other_face, int *other_slot,
                              int *other_loop);
int split_curve_entity_at_param(Gco_data *gco_data, int curve_id, int new_index, double t);
int insert_face_edge_slot(Gco_face *face, int loop, int slot, int new_edge);

// ---- face constructor services ----------------------------------------------------------------------
// 0 different, 1 identical, 2 same shape but another origin split, first
// knot or trim extents.
int compare_pcurves(const Gco_pcurve *a, const Gco_pcurve *b, double tol);
int add_vertex_edge_id(Gco_data *gco_data, int vertex_id, int edge_id);

// ---- topology edit primitives -----------------------------------------------------------------------
int merge_vertices(Gco_data *gco_data, int keep, int drop, double tol);
int remove_vertex_edge(Gco_data *gco_data, int vertex_id, int edge_id);
int remove_edge_from_topology(Gco_data *gco_data, int edge_id, int drop_vertex);
int collapse_short_edge_face(Gco_data *gco_data, int face_id, double tol);
int remove_two_edge_face(Gco_data *gco_data, int solid_id, int face_id);
int remove_double_edge(Gco_data *gco_data, int edge_id);
int remove_adjacent_double_edge(Gco_data *gco_data, int edge_id, int loop, int slot1, int slot2);
// ucode 1 start end on the axis, 2 far end, 3 both; vcode always 0.
int snap_srev_generator_to_axis(Gco_data *gco_data, int surface_id, double tol, int *ucode, int *vcode,
                                double *domain);
// 0; -1 not a face; -2 its solid is missing, empty or does not list it.
int remove_face_from_solid(Gco_data *gco_data, int face_id);
// 0, or -3 when loop is not below ndom.
int remove_face_domain(int loop, Gco_face **face, Gco_data *gco_data);
// {umin, vmin, umax, vmax} of the control points plus the origin.
int get_pcurve_uv_box(const Gco_pcurve *uv_curve, double *box);
