// Checks and measurements on B-rep solids that the analysis, the repairs and
// the shell sewing read: the topology check of one solid with its "#TMSG"
// report and the loop walkers, the parameter range and length of an edge's
// curve between its vertices, the corner angle at a loop vertex and the
// printing of curve points.
#pragma once

struct Gco_data;
struct Gco_face;
struct Gco_conic;
struct Gco_string;
struct Gco_pcurve;
struct Gco_vertex;

// ---- topology check -------------------------------------------------------------------------------
enum Solid_topology : int {
    SOLID_TOPOLOGY_SOUND = 0,
    SOLID_TOPOLOGY_FAULTY = -1,   // errors other than of entity type, or not a brep or open solid
    SOLID_TOPOLOGY_CORRUPT = -2,  // at least one entity type error
};
// Findings and the summary go to the progress file.
[[nodiscard]] Solid_topology check_solid_topology(Gco_data *gco_data, int solid_id);

// How the two faces of an edge use it: the sum of direction x dirn over
// them, unless the edge cannot be followed to two faces. A damaged sense
// gives a sum outside these.
enum Edge_face_senses : int {
    EDGE_SENSES_OPPOSED = 0,         // consistent
    EDGE_SENSES_NOT_TWO_FACES = 1,   // nface not 2
    EDGE_SENSES_BOTH_FORWARD = 2,    // both faces in the edge's sense
    EDGE_SENSES_BOTH_REVERSED = -2,
    EDGE_SENSES_UNLINKED = 3,        // a face without loops or without the edge
};
[[nodiscard]] Edge_face_senses check_edge_face_senses(Gco_data *gco_data, int edge_id);

enum Vertex_links : int {
    VERTEX_LINKS_SOUND = 0,
    VERTEX_LINKS_NOT_A_VERTEX = 1,
    VERTEX_LINKS_EDGE_NOT_LISTED = 2,  // the edge is not in the vertex's list
    VERTEX_LINKS_OTHER_SOLID = 3,      // the vertex belongs to another solid
};
[[nodiscard]] Vertex_links check_vertex_links(Gco_data *gco_data, int vertex_id, int edge_id, int solid_id);
// The slot holding the edge after (before) slot in its loop, whose slots run
// from first_slot to last_slot. 0 with the slot stored, or -1.
int next_loop_edge(const Gco_face *face, int slot, int loop, int first_slot, int last_slot, int *next_slot);
int prev_loop_edge(const Gco_face *face, int slot, int loop, int first_slot, int last_slot, int *prev_slot);

// ---- curve lengths over a parameter range ---------------------------------------------------------
// range = {start, end}. Conics: arcs exactly, other kinds by sampled chords;
// a reversed range is measured as if its ends were exchanged. Another kind
// leaves *length as it was.
void get_conic_range_length(const Gco_conic *conic, const double *range, double *length);
// Leg index plus fraction over the first section.
void get_string_range_length(Gco_string *string, const double *range, double *length);
// 0, or -1 when the pcurve cannot be evaluated or has under two distinct knots.
int get_pcurve_range_length(Gco_pcurve *pcurve, double *range, double *length);

// ---- edge measurements ------------------------------------------------------------------------------
// Parameters of the edge's start and end vertex on its curve, unwrapped by a
// period on closed curves, arcs and ellipses. 0, or -1.
int get_edge_param_range(Gco_data *gco_data, int edge_id, double *range);
// Length of the edge's curve between its vertices. 0, or -1.
int get_edge_curve_length(Gco_data *gco_data, int edge_id, double *length);
// Corner angle (0 .. pi) at the start vertex of slot between the preceding
// edge of its loop and the slot's edge; with tol > 0 *wide tells whether
// the corner opens wider than tol near the vertex. 0, or -1.
int get_loop_vertex_angle(Gco_data *gco_data, int face_id, int slot, double tol, double *angle, int *wide);
// Up to 20 points between range[0] and range[1], no closer than spacing
// along the curve, each as "<prefix>x, y, z" in the progress file.
void print_curve_points(Gco_data *gco_data, int curve_id, const double *range, int count, double spacing,
                        const char *prefix);

// ---- edge tolerance by sampling --------------------------------------------------------------------
// How the normals of an edge's two faces meet along it.
enum Edge_smoothness : int {
    EDGE_SMOOTH = 0,
    EDGE_TANGENT = 1,
    EDGE_SHARP = 2,
    EDGE_MIXED = 3,     // sharp in places
    EDGE_ONE_FACE = 5,  // no second face to compare with
};
// The iso-line an edge lies on in a surface's parameters.
enum Iso_line : int {
    ISO_LINE_NONE = 0,
    ISO_LINE_UMIN = 1,
    ISO_LINE_UMAX = 2,
    ISO_LINE_VMIN = 3,
    ISO_LINE_VMAX = 4,
    ISO_LINE_CONSTANT_U = 5,
    ISO_LINE_CONSTANT_V = 6,
};
// Samples the edge's curve over range (start, end; an end not above the
// start means the whole curve), projects the samples onto the surface of
// each face (surface2 -1 for one face) and gives the Edge_smoothness, the
// Iso_line and its value on each surface, the edge tolerance and the
// largest curve-to-surface distances. 0; -1 sampling or projection failed,
// 1 / 2 no normal at the first / a later sample, 10 no memory; outputs
// untouched unless 0.
int sample_edge_tolerance(Gco_data *gco_data, int curve_id, int surface1, int surface2, const double *range,
                          int *smoothness, int *iso1, int *iso2, double *value1, double *value2, double *edge_tol,
                          double *distance1, double *distance2);
int classify_edge_iso_line(Gco_data *gco_data, int surface_id, const double *points, const double *uv, int n,
                           const double *domain, double tol, int *code, double *value);
void match_uv_iso_line(const double *uv, int n, const double *domain, double utol, double vtol, int *at_umin,
                       int *at_umax, int *at_vmin, int *at_vmax, int *const_u, int *const_v, double *value);
int snap_iso_line_to_boundary(Gco_data *gco_data, int surface_id, const double *points, const double *uv, int n,
                              double tol, const double *domain, int *code, double *value);
int check_surface_iso_line(Gco_data *gco_data, int surface_id, const double *points, const double *uv, int n,
                           double tol, int code, double value);
// coordinate 1 u, 2 v.
void unwrap_angle_samples(double *uv, int n, int coordinate);
void unwrap_periodic_samples(double *uv, int n, int coordinate, const double *domain);
int fallback_sample_normal(Gco_data *gco_data, int surface_id, int n, int j, const double *surf, const double *uv,
                           double tol, double *normal);

// ---- vertex position ---------------------------------------------------------------------------------
// Makes the vertex and the curves of its edges agree within x: the vertex
// moves to the best common point of its curves when one passes farther
// than 0.9 x, every curve is cut at the point nearest to the vertex and a
// remaining gap raises the vertex's VERTEX_TOL. -1 before any change (not a
// vertex, a bad edge, a curve the vertex cannot be projected onto), else
// the sum of the cut results.
int improve_vertex_position(Gco_data *gco_data, int vertex_id, double x);

// ---- degenerate surface topology and short edges -------------------------------------------------------
// Moves vertices near surface poles onto them, makes the curves ending there
// end at the vertex, and deletes edges that became shorter than tol, pass
// after pass. 0, a negative sum of failures, or -1 on a topology error.
int check_degenerate_surface_topology(Gco_data *gco_data, int solid_id, double tol);
// 0 the edge (or the face it collapsed) is gone; -1 not short or failed; -2
// it shares a two-edge face with a short edge but is not short at tol.
int delete_short_edge(Gco_data *gco_data, int edge_id, double tol);
// The highest gco index the solid refers to, or -1 when it is no solid.
int last_solid_entity_index(Gco_data *gco_data, int solid_id);
// marks[size]: -1 an edge of the faces, -2 a vertex, -10 anything else.
void mark_shell_topology(Gco_data *gco_data, int size, const int *faces, int nfaces, int *marks, int *nedges,
                         int *nvertices);
// matches: (face position, pole index) pairs; poles: per face position two
// points (6 doubles); codes: per face position v code + 4 u code. 0, or -1.
int snap_vertex_to_poles(Gco_data *gco_data, Gco_vertex *vertex, int nmatches, const int *matches,
                         const double *poles, const int *codes, const int *faceid);
// end 0 start, 1 end. 0, or -1.
int set_curve_end_point(Gco_data *gco_data, int curve_id, const double *point, int end);
int set_conic_end_point(Gco_conic *conic, const double *point, int end);
int set_string_end_point(Gco_string *string, const double *point, int end);
// Trims the edge's curve to its vertices' projections. 0, or -1.
int fit_edge_curve_to_vertices(Gco_data *gco_data, int edge_id);

// ---- face shape checks -----------------------------------------------------------------------------------
// The narrower spike width at the two ends of the slot's edge, or twice
// tol; a negative slot gives 0. 0, or -1.
int get_edge_edge_width(Gco_data *gco_data, int face_id, int slot, double tol, double *width);
// The edge meeting edge_id at vertex_id in the face's loops. 0, or -1.
int get_adjacent_loop_edge(Gco_data *gco_data, int face_id, int edge_id, int vertex_id, int *adjacent);
// The nearest curve point; an arc also tries the point half a turn away
// when the nearest angle falls outside it.
int project_point_to_edge_curve(Gco_data *gco_data, int curve_id, const double *point, double *foot, double *param,
                                double *distance);
// Steps back from start_slot through loop for an edge nearer to point than
// *best (short slots passed over). 1 found (*best, *slot set), else 0.
int find_nearer_loop_edge(Gco_data *gco_data, int face_id, int sampled_slot, int loop, int start_slot,
                          const double *point, const int *short_flags, double tol, double *best, int *slot);
// 1 when the first loop bounds two separate regions (the first edges of
// its two parts and the vertex where it touches itself), 0 not, -1.
int find_face_split_domain(Gco_data *gco_data, int face_id, int *second_first_edge, int *first_first_edge,
                           int *vertex_id);
void release_split_domain_work(void *work, Gco_face *face, int generated);
// Reconciles the sliver, spike, self-intersection and width attributes. 0.
int tidy_face_shape_attributes(Gco_data *gco_data, int face_id, double tol);
