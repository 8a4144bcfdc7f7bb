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

// ---- topology check -------------------------------------------------------------------------------
// 0 sound, -2 at least one entity type error, -1 other errors or not a brep
// or open solid. Findings and the summary go to the progress file.
int check_solid_topology(Gco_data *gco_data, int solid_id);
// 1 nface not 2, 3 a face without loops or without the edge, else the sum of
// direction x dirn over the two faces (0 consistent, +-2 same sense).
int check_edge_face_senses(Gco_data *gco_data, int edge_id);
// 1 not a vertex, 2 the edge not in its list, 3 another solid, 0 sound.
int check_vertex_links(Gco_data *gco_data, int vertex_id, int edge_id, int solid_id);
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
// Samples the edge's curve over range (start, end; an end not above the
// start means the whole curve), projects the samples onto the surface of
// each face (surface2 -1 for one face) and gives the smoothness code (0, 1
// tangent, 2 sharp, 3 mixed, 5 one face), the iso-line code and value on
// each surface (0 none, 1 umin, 2 umax, 3 vmin, 4 vmax, 5 constant u, 6
// constant v), the edge tolerance and the largest curve-to-surface
// distances. 0; -1 sampling or projection failed, 1 / 2 no normal at the
// first / a later sample, 10 no memory; outputs untouched unless 0.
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
