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
