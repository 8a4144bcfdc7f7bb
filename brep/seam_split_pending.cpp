// PENDING: stand-ins for the routines of brep/seam_split.h that are not
// built yet; each fails or does nothing.
#include "brep/seam_split.h"

// Gives the seam-split interface constant answers: not one function here reads or changes the
// model, its faces or its curves. Results travel through the return value and the output pointers,
// and they do not depend on the input, apart from filter_seam_split_params, which hands back the
// count it was given. Where outputs are set, each pointer is tested first, so a caller may pass
// null for a result it does not want. No state is kept, so the calls may come in any order.
int get_solid_lowest_entity_id(Gco_data *, int) { return -1; }
int estimate_seam_split_growth(Gco_data *, int, int *crossings, int *extra)
{
    // The counts are cleared although the call returns -1, so a caller that reads them anyway sees
    // zero instead of an uninitialised value.
    if (crossings) *crossings = 0;
    if (extra) *extra = 0;
    return -1;
}
int remove_face_double_edges(Gco_data *, int) { return 0; }
int split_seam_face(Gco_data *, int, int *, int *, int *count, std::vector<int> *)
{
    // The count of 0 agrees with the vector, to which nothing is appended.
    if (count) *count = 0;
    return -1;
}
// The int output is left exactly as the caller had it, so the status must be tested before that
// value is used.
int split_single_edge_domains(Gco_data *, int, int *) { return -1; }
int split_single_edge_domains_in_period(Gco_data *, int, int *, int, int, const double *) { return -1; }
int split_face_degenerate_sides(Gco_face *, int, int, Gco_data *, int *) { return -1; }
int check_face_seam_crossing(Gco_face *, int, int, int, int, const double *, int *crossing)
{
    // Sets the flag to 1 and still returns 0, so a caller that branches on the flag takes the same
    // branch for every face.
    if (crossing) *crossing = 1;
    return 0;
}
int move_outer_domain_first(Gco_face *, int, int, const double *) { return 0; }
int remove_redundant_vertex_loops(Gco_face *, const double *, int, int, Gco_data *) { return 0; }
int align_face_loops_to_period(Gco_face *, int, int, const double *) { return -1; }
void free_split_entity_slots(Gco_data *, int) {}
int split_face_edges_at_seam_lines(Gco_data *, int, int *, int, const double *) { return -1; }
int split_face_edge_at_seam_params(Gco_data *, int, int *, const double *, int *, double *, int, int, int, double)
{
    return -1;
}
void snap_uv_curve_to_iso_line(Gco_pcurve *, double, double, int) {}
void shift_uv_curve_into_period(Gco_pcurve *, double, double, double, int) {}
void uv_curve_reaches_iso_line(Gco_pcurve *, double, int, int *flag)
{
    if (flag) *flag = 0;
}
int get_uv_curve_bezier_segments(Gco_pcurve *, double **points, double **params, int *count, int *degree)
{
    // Null arrays with a count of 0 keep cleanup simple: a loop over the segments runs zero times
    // and std::free on a null pointer has no effect.
    if (points) *points = nullptr;
    if (params) *params = nullptr;
    if (count) *count = 0;
    if (degree) *degree = 0;
    return -1;
}
void find_bezier_iso_crossings(const double *, const double *, int, int, double, double, int, int *count, double *)
{
    if (count) *count = 0;
}
void find_bezier_double_crossing(const double *, int, double, double, int, int *, double *) {}
int filter_seam_split_params(double *, int *count, double, double, int, double, Gco_pcurve *, Gco_pcurve *,
                             Gco_pcurve *)
{
    // No parameter is dropped or moved: 3 values in give 3 back, with the array and *count
    // unchanged. A null count gives 0.
    return count ? *count : 0;
}
void sort_doubles_ascending(double *, int) {}
int make_edge_uv_curve_by_type(Gco_data *, int, int, int, double, double *, Gco_pcurve **uv_curve)
{
    // The curve pointer is nulled along with the -1, so no stale pointer from an earlier call can
    // be mistaken for a new curve.
    if (uv_curve) *uv_curve = nullptr;
    return -1;
}
int make_pcurve_edge_uv_curve_with_tol(Gco_data *, int, int, int, double, double *, Gco_pcurve **uv_curve)
{
    if (uv_curve) *uv_curve = nullptr;
    return -1;
}
int assemble_split_seam_faces(Gco_data *, int, int *, int *, int, int, const double *, int *count,
                              std::vector<int> *)
{
    if (count) *count = 0;
    return -1;
}
int create_split_seam_faces(Gco_data *, int, int *, int *, int, int *, int *, double *, int, const double *,
                            int *count, std::vector<int> *)
{
    if (count) *count = 0;
    return -1;
}
void get_uv_curve_half_cell(Gco_pcurve *, const double *, int, int *cell)
{
    if (cell) *cell = 1;
}
int find_uv_point_seam_lines(const double *, int, int, const double *, int *uline, int *vline)
{
    if (uline) *uline = -1;
    if (vline) *vline = -1;
    return 0;
}
int get_uv_point_seam_code(const double *, int, int, const double *, int, int, int *, double *) { return -1; }
int is_right_turn_between_uv_curves(const Gco_pcurve *, const Gco_pcurve *) { return 0; }
int add_degenerate_side_slots_u(Gco_face *, const double *, int, int, int *) { return -1; }
int add_degenerate_side_slots_v(Gco_face *, const double *, int, int, int *) { return -1; }
int insert_degenerate_slots(Gco_face *, int, int, int, int, const double *, const double *) { return -1; }
int process_degenerate_u_sides(int, Gco_face *, Gco_data *, int *) { return -1; }
int process_degenerate_v_sides(int, Gco_face *, Gco_data *, int *) { return -1; }
void add_facet_point_attribute(Gco_data *, int, const double *, const double *) {}
int update_surface_check_uv(Gco_data *, int) { return -1; }
int apportion_surface_check_data(Gco_data *, const int *, int, Gco_data *, int) { return -1; }
int outer_loop_uv_polygon(int, Gco_pcurve **, int *npoints, double **polygon)
{
    // A null polygon with 0 points leaves the caller nothing to free.
    if (npoints) *npoints = 0;
    if (polygon) *polygon = nullptr;
    return -1;
}
int assign_points_to_face(Gco_data *, int, double *, int *, const double *, int) { return 0; }
// The answer is -1, which is nonzero, so it counts as true in a plain condition; compare it with a
// value.
int point_in_uv_polygon(int, const double *, double, double) { return -1; }
