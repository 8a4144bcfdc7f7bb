// Sewing of loose B-rep bodies into as few sheet or solid bodies as possible,
// and the repairs it runs on the way: short edges and thin faces removed,
// coincident vertices matched on a cell grid and merged, free edges split at
// vertices lying inside them, coincident free edges merged with a curve that
// lies on both faces, non-manifold vertices disconnected, smooth two-edge
// vertices joined, faces oriented and flooded into bodies. Everything works
// in place on the caller's block; nothing survives a call.
#pragma once

struct Gco_data;
struct Gco_face;
struct Gco_conic;
struct Gco_pcurve;
struct Gco_plane;
struct Gco_srevolution;
struct GCO_block_struct;

// ---- result codes of the sewing ------------------------------------------------------------------
enum Sew_result : int {
    SEW_OK = 0,
    SEW_BAD_BODY = 1001,          // a body id outside the block, without header, or not type 26 / 27
    SEW_TOO_FEW_FACES = 1002,     // fewer than two faces, or no bodies
    SEW_NO_MEMORY = 1003,
    SEW_VERTEX_EDGE = 1004,       // a matched vertex's edge does not end at it
    SEW_CURVE_FAILED = 1005,      // curve extents, evaluation or split failed
    SEW_EDGE_NOT_IN_FACE = 1006,  // a free edge is missing from its face's loops
    SEW_UV_FAILED = 1007,         // uv parameter, face slot split or fan walk failed
    SEW_TOPOLOGY = 1008,          // an edge missing from a face's loops; a group left unmerged
    SEW_BODY_COUNT = 1009         // more bodies than given, or a surface projection failed
};

// ---- sewing ----------------------------------------------------------------------------------------
// Sews the bodies listed (count in/out); on 0 the first count entries of
// body_ids are the new bodies. KS_DEBUG_SEW_SOLID switches the debug dumps
// on; the option merge_sewn_edges the curve joins.
int sew_brep_bodies(GCO_block_struct *block, int *body_ids, int *count, double tolerance);
// The slot for a new entity: the first record from *start below *used with
// he_id -999, or without header and he_id 0; else *used, which then rises.
// *start becomes slot + 1.
void find_free_gco_slot(Gco_data *gco_data, int *start, int *used, int *slot);
void print_gco_face_loops(const Gco_face *face);

// ---- vertex merging, edge splitting, vertex disconnection ------------------------------------------
int merge_matched_vertices(Gco_data *gco_data, int *nvertices, int *vertices, int nedges, int nreps,
                           const int *rep_positions, const int *rep_table, const int *match_counts);
// *edges is a malloc'ed list of *capacity entries, reallocated (and
// *capacity raised) when the edges the splits append fill it.
int split_edges_at_vertices(GCO_block_struct *block, int *nedges, int **edges, int *capacity, int nvertices,
                            const int *vertices, int *start, double tolerance);
int disconnect_nonmanifold_vertices(GCO_block_struct *block, int nvertices, const int *vertices, int *start);
int next_edge_at_vertex(Gco_data *gco_data, int face, int edge, int vertex, int seam, int occurrence, int *next);

// ---- short edges and thin faces -----------------------------------------------------------------------
int remove_short_edges(Gco_data *gco_data, int body, double tolerance);
int remove_thin_face(Gco_data *gco_data, int body, int face, double tolerance);

// ---- coincident edge merging -----------------------------------------------------------------------------
int merge_closed_edge_group(Gco_data *gco_data, const int *edges, int count, double tolerance);
// 1 when the pair coincides within the tolerance, 0 when not, else a result code.
int measure_edge_pair_offset(Gco_data *gco_data, const int *pair, double tolerance, double *offset);
int merge_edge_pair(Gco_data *gco_data, const int *pair, const int *directions, double offset, double tolerance);
int merge_edge_group(Gco_data *gco_data, const int *edges, const int *directions, int count, double tolerance);
int pair_coincident_edges(Gco_data *gco_data, const int *edges, const int *directions, int count,
                          double tolerance);
// *samples: *count records of six doubles (point, first derivative), malloc'ed.
int sample_curve_points(Gco_data *gco_data, int curve, double **samples, int *count);
int tangents_parallel(const double *a, const double *b);
int max_distance_to_curve(const double *samples, int count, Gco_data *gco_data, int curve, double tolerance,
                          double *distance);
void keep_simpler_curve(Gco_data *gco_data, const int *pair, const int *directions);

// ---- curve joins at two-edge vertices ----------------------------------------------------------------------
int join_curves_at_vertices(GCO_block_struct *block, int nvertices, const int *vertices, double tolerance);
int join_pcurve_edges(Gco_data *gco_data, int vertex, const int *curves, const int *end_flags,
                      const double *params, double tolerance);
int join_string_edges(Gco_data *gco_data, int vertex, const int *curves, const int *end_flags, double tolerance);

// ---- curves of merged edges -----------------------------------------------------------------------------------
// Always 0: *curve a new conic, string, pcurve (or copied composite curve)
// owned by the caller, *type its entity type.
int refit_merged_edge_curve(Gco_data *gco_data, const int *pair, double tolerance, void **curve, int *type);
// *out a copy of the record's curve data (conic, string, pcurve, comp_crv), else null.
void copy_curve(Gco_data *record, int type, void **out);
int fit_pcurve_to_edge_curve(Gco_data *gco_data, int curve, int degree, int order, int surface_a, int surface_b,
                             double tolerance, Gco_pcurve **out);
int massage_edge_pcurve(Gco_data *gco_data, int curve, int surface_a, int surface_b, Gco_pcurve *pcurve,
                        double tolerance, int npts, int degree, double *knots, double *points, double *weights,
                        int rational, int depth, int mode);
int massage_pcurve_to_curve(Gco_data *gco_data, int curve, Gco_pcurve *pcurve, double tolerance, int npts,
                            int degree, double *knots, double *points, double *weights, int rational, int depth);
int massage_pcurve_to_intersection(Gco_data *gco_data, int surface_a, int surface_b, Gco_pcurve *pcurve,
                                   double tolerance, int npts, int degree, double *knots, double *points,
                                   double *weights, int rational, int depth, int mode);
int mean_point_on_surfaces(Gco_data *gco_data, int surface_a, int surface_b, double tolerance, double *point,
                           double *normal_a, double *normal_b, double *uv_a, double *uv_b, int use_start);
// The closed ellipse or circle in which the plane cuts the surface of
// revolution when that is a right circular cylinder or cone. 0, or -1.
int srev_plane_section_conic(Gco_srevolution *srevolution, Gco_plane *plane, Gco_conic **conic);
