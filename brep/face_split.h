// The working pieces of cutting a face along an iso line of its surface
// (u or v constant), which the seam, degenerate-side and partial-degeneracy
// repairs drive: the filtering of an edge's crossings with the line, the
// split of an edge slot (uv curve, edge, geometry curve, the neighbour's use)
// with its rollback, the uv domains of vertex loops and seam-bounded faces
// with their signed areas, the new faces of an iso-line split with their
// own surface pieces, and the holes that go to the new face around them.
// The curve numerics (Bezier segments, split-point snapping) are in
// geometry/bezier_split.h, included here for the callers' convenience.
//
// Conventions: ids are gco ids of the block; slots index the face's whole
// slot sequence (domain 0's slots first). A direction is 1 for a line of
// constant u, 2 for constant v. A uv range is umin, vmin, umax, vmax.
// Routines that make entities take the next free id by reference, grow the
// block when it has no room (so pointers into gco_data must be re-read after
// them) and raise num_ents to cover what they made. Results are 0 for
// success and -1 for failure unless stated; failures are reported through
// the ERROR printer of the progress file.
//
// Names: each routine keeps the name its own description gives it, so one
// search finds it, also where its callers know it by another: the iso-line
// side clamp, side test, parameter pruning and edge split there are
// clamp_split_curves_to_iso_line, classify_curve_to_iso_line,
// filter_iso_split_params and split_face_edge_at_params; the seam pole
// slots close_seam_domain; the pole lines of vertex loops
// set_vertex_loop_domain_lines; a loop's signed uv areas
// face_domain_area_u and face_domain_area_v.
#pragma once

#include "geometry/bezier_split.h"

struct GCO_block_struct;
struct Gco_face;
struct Gco_pcurve;
struct Gco_psurface;

// brep_state.degenerate_split_active is 1 while the split of faces on
// partially degenerate surfaces runs: the edge split then treats split
// points at the very ends of geometry curves by the collapse of the uv piece
// there. 0 at start.
#include "brep/brep_state.h"

// ---- crossings of an edge with the line ----------------------------------------------------------
// Drops from params (*count values, ascending, raw uv-curve parameters of
// the slot) the crossings that only bound a stretch where the edge runs
// along the line at c. 0 (also with fewer than two parameters or no edge),
// or -1 when an evaluation or projection fails (*count unchanged).
int filter_iso_split_params(GCO_block_struct *block, int face_id, int slot, int direction, double c, double tol,
                            int *count, double *params);
// Pulls the control points of the n + 1 uv curves from first_slot on that
// lie more than tol across the line back to 0.9 tol on their curve's side. 0.
int clamp_split_curves_to_iso_line(GCO_block_struct *block, int face_id, int first_slot, int n, int direction,
                                   double c, double tol);

// ---- edge split at uv parameters --------------------------------------------------------------------
// Splits the slot of the domain at the count ascending uv-curve parameters
// in params (its edge, the edge's geometry curve, the other use of the edge,
// a new vertex at each crossing; new slots follow the slot). Each split of an
// edge uses three ids: the edge, the vertex and the second curve piece. A
// split point at an existing joint moves the joint onto the line instead.
// 0, or -1 after a message with the model and *next_id as before the call.
int split_face_edge_at_params(GCO_block_struct *block, int face_id, int *next_id, int count, double *params, int loop,
                              int slot, int direction, double value);
// Whether a split at uv parameter t of the slot (geometry curve curve_id at
// its parameter s, -1 without an edge; gap the surface point's distance to
// that curve) is made: 1, or 0 when the slot's nearer joint was moved onto
// uv instead, or -1.
int check_edge_split_param(GCO_block_struct *block, int face_id, int loop, int slot, double t, int curve_id, double s,
                           double gap, const double *uv);
// 1 when the uv curve (or its part t0 .. t1) maps to one surface point
// within tol, 0 when not, -1 when an evaluation fails.
int is_uv_curve_degenerate(GCO_block_struct *block, int surface_id, Gco_pcurve *uv_curve, double tol);
int is_uv_curve_part_degenerate(GCO_block_struct *block, int surface_id, Gco_pcurve *uv_curve, double t0, double t1,
                                double tol);
// Moves the start (end 0) or end (end 1) of the uv curve to point. 0, or -1.
int set_uv_curve_end(Gco_pcurve *uv_curve, int end, const double *point);
// Moves the uv curves of slot and slot + 1 by a period into the domain of a
// closed surface when none of their points lies inside it. 0, or -1 when the
// closure of the surface cannot be had. The seam split calls it with the
// entity records, the iso-line split with the block.
int shift_seam_edge_uv_curve_into_period(Gco_data *gco_data, int face_id, int slot);
int shift_split_curves_into_period(GCO_block_struct *block, int face_id, int slot);

// ---- vertex-loop and seam domains ---------------------------------------------------------------------
// Gives every domain made of a single vertex loop the whole pole line of its
// side (direction 1: u = umin or umax, 2: v = vmin or vmax) as uv curve.
int set_vertex_loop_domain_lines(GCO_block_struct *block, Gco_face *face, const double *range, int direction);
// Signed area sums of the domain's uv curves: the v form is positive for a
// counter-clockwise loop, the u form negative. -1 for a bad domain index.
int face_domain_area_v(Gco_face *face, int loop, double *area);
int face_domain_area_u(Gco_face *face, int loop, double *area);
// One uv curve's term of the v form. 0, or -1.
int pcurve_signed_area_v(Gco_pcurve *pcurve, double *sum);
// Closes a face of one domain of two slots on the same (seam) edge with
// lines along v = vmin and v = vmax where both curves end there. 0, or -1
// when the face is not of that form.
int close_seam_domain(Gco_face *face, const double *range);

// ---- faces of an iso-line split ----------------------------------------------------------------------
// Side of a uv curve against the line at c: 1 below, 2 above; a curve
// within tol of the line gets its side from its run along the line and
// *on_line 1. 0, or -1 when the curve crosses the line or is null.
int classify_curve_to_iso_line(const Gco_pcurve *uv_curve, int direction, double c, double tol, int *side,
                               int *on_line);
// Builds the faces of a face whose uv curves (ncurves, all domains in slot
// order) lie on one side of the line each. Tables per curve: sides[i] (1 or
// 2); end_codes[2i], end_codes[2i + 1] for its start and end (1 on the line,
// else minus the neighbouring curve of the same side); line_params[2i],
// [2i + 1] the other coordinate of an end on the line. The first new face
// keeps face_id; *face_ids (the caller's, free) gets the *nfaces others.
// The parent face and its edges change only when every new face was built;
// after -1 the model is as it was.
int create_iso_split_faces(GCO_block_struct *block, int face_id, int *next_id, int ncurves, const int *sides,
                           const int *end_codes, const double *line_params, int direction, double c, int *nfaces,
                           int **face_ids);
// The curves of the loop that starts at curve start, in order, into loop
// (room for ncurves) with their count and the number of gaps along the line;
// used counts rise. 0, or -1 after a message.
int trace_split_domain(int ncurves, const int *sides, const int *end_codes, const double *line_params,
                       int direction, int start, int *used, int *loop, int *nloop, int *ngaps);
// The curve of the side whose start lies next on the line after x in the
// walking sense of the side; -1 when none.
int find_next_iso_boundary_curve(int ncurves, const int *sides, const int *end_codes, const double *line_params,
                                 int direction, double x, int side);
// A copy of the face's surface cut to the side of the line (psurfaces
// re-based to start at 0 in the split direction) at *next_id, its uv offset
// (u0, v0) in offsets. 0, or -1 for a surface type that cannot be split.
int create_split_surface(GCO_block_struct *block, int face_id, int side, int direction, double c, int *next_id,
                         int *new_surface, double *offsets);
// Adds the loop of unused curves from start (one that touches no split
// line) as a new domain to the face of face_ids (with face_sides) of the
// start curve's side whose first domain winds about it. Tables as for
// create_iso_split_faces; parent is the face the curves come from. 0 (also
// when no face surrounds the loop), or -1.
int assemble_internal_domain(GCO_block_struct *block, const int *face_ids, const int *face_sides, int nfaces,
                             Gco_face *parent, const int *curve_sides, int *used, int ncurves, int start,
                             const int *end_codes);

// ---- surface pieces -------------------------------------------------------------------------------------
// A new psurface for the uv box: a NURBS one without the knot spans wholly
// outside the box when it cannot be trimmed to it, else a whole copy; null
// only for an invalid psurface.
Gco_psurface *copy_partial_psurface(Gco_psurface *psurface, double u0, double u1, double v0, double v1);
