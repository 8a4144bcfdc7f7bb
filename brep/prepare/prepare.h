// Preparation of solids before the CATIA V4 writer takes them: removal of
// features below the writer's tolerance, trims of edge curves to their
// vertices, explosion into single-face open solids for re-sewing, splits at
// the seams of closed surfaces and the period order of face loops.
#pragma once

struct Gco_data;
struct GCO_block_struct;
struct Gco_face;

// ---- small features ------------------------------------------------------------------------------
// Every live brep or open solid of the block, each analysed and repaired in
// up to three passes; 0, or -1 when an analysis or a repair of any solid failed.
int fix_small_features(GCO_block_struct *block, double tol);
int fix_solid_small_features(GCO_block_struct *block, double tol, int solid_index);
// Takes an edgeless face out of its solid; 0, or -1 when it still has edges.
int delete_face_from_solid(Gco_data *gco_data, int face_index);

// ---- edge spikes ---------------------------------------------------------------------------------
// widths: slot_count values in, the re-measured widths out. Always 0.
int fix_face_all_edge_edge_width(Gco_data *gco_data, int face, int slot_count, double *widths, double tol);
int fix_edge_spike(Gco_data *gco_data, int face, int slot, double tol);
int merge_spike_with_neighbour(Gco_data *gco_data, int face, int slot, int neighbour, int neighbour_slot,
                               int shared_end);
int trim_spike_neighbour(Gco_data *gco_data, int face, int slot, int neighbour, int side,
                         int neighbour_domain_position, int neighbour_slot, int shared_end, int sample_index,
                         const double *samples);
// Deletes every attribute of the entity with the code. Always 0.
int remove_attributes_by_code(Gco_data *gco_data, int entity, int code);

// ---- pinch points and self-crossings --------------------------------------------------------------
int fix_face_pinch_points(GCO_block_struct *block, int face, double tol);
int recheck_face_self_intersect(Gco_data *gco_data, int face, double tol);
int refine_pinch_point(GCO_block_struct *block, int entity1, int entity2, double *point);
int fix_face_pinch_at_point(GCO_block_struct *block, int face, int entity1, int entity2, double *point, double tol);
int edge_runs_along_next(Gco_data *gco_data, int face, int slot, double tol);
// Where a loop is cut at a pinch: the slot of the loop that ends at the
// pinch vertex (loop, its position in the loop, its flat slot), the edge on
// which the pinch was found, and whether that edge is itself shorter than
// the tolerance.
struct Pinch_location {
    int loop;
    int position;
    int slot;
    int edge;
    int vertex;
    int whole_short;
};
// The outer loop cut at both locations into the part between them and the
// rest: separate regions become two faces (the new one directly after the
// face in its solid), a region with a hole inside it stays one face touching
// itself. 0, or -1.
int split_face_at_outer_pinch(GCO_block_struct *block, int solid, int face, const Pinch_location *first,
                              const Pinch_location *second, double tol);
// An inner loop cut at both locations: the part that bounds a region leaves
// as the loop of a new face. 0, or -1.
int split_inner_loop_at_pinch(GCO_block_struct *block, int solid, int face, const Pinch_location *first,
                              const Pinch_location *second, double tol);
// Two loops touching at the locations joined into one. 0, or -1.
int join_loops_at_pinch(Gco_data *gco_data, int face, const Pinch_location *first, const Pinch_location *second,
                        double tol);
// 0 when (u, v) lies inside the closed polygon of count (u, v) points, -1 otherwise.
int point_in_uv_polygon(int count, const double *points, const double *point);

// ---- edge curve trims -----------------------------------------------------------------------------
int trim_edge_curve_to_vertices(Gco_data *gco_data, int edge);
int trim_conic_to_vertices(Gco_data *gco_data, int edge);
int trim_string_to_vertices(Gco_data *gco_data, int edge);
int trim_pcurve_to_vertices(Gco_data *gco_data, int edge);

// ---- summary and directory test --------------------------------------------------------------------
// Nothing is recorded per solid in this system, so there is nothing to print.
void print_solid_processing_summary();
// 1 when the file-type field of a stat mode names a directory, else 0.
int is_directory_mode(unsigned int mode);

// ---- closed-surface face split ----------------------------------------------------------------------
// KSC_VALIDATE=OFF: 0 at once, the solid untouched.
int split_closed_surface_faces(Gco_data *gco_data, int solid, int *pass_value, int *entity_count, int draw_lines);

// ---- explosion ------------------------------------------------------------------------------------------
// 0; otherwise the failure of explode_solid_into_faces with every appended record deleted again.
int explode_solid(GCO_block_struct *block, int solid);
// 0; -1 not a solid, -2 a face's loops do not link, -3 out of memory, -4 a curve cannot be copied.
int explode_solid_into_faces(GCO_block_struct *block, int solid);
// 0 when the face's loops link edge to edge through their vertices, -1 otherwise.
int check_face_linkage(Gco_data *gco_data, int face);

// ---- loop order on closed surfaces ----------------------------------------------------------------------
int order_face_domains(Gco_data *gco_data, int face);
int order_wrapped_face_domains(Gco_data *gco_data, int face);
// box: {umin, vmin, umax, vmax}. 0, or -1 for a bad loop or no uv curves.
int loop_uv_box(const Gco_face *face_data, int loop, double *box);
// The six values of the empty box.
void init_uv_extent_box(double *box);
