// B-rep services that make solids and faces fit for output, as the RERERE
// write leg's model preparation calls them: solid validation, the uv-domain
// and seam repairs of a face, the NURBS form of a face's analytic surface,
// surface trimming to a face, sliver measurement and removal, the split of
// faces on partially degenerate surfaces, the edge and vertex made at a
// split point, the split of a face's edge slot, the rational flag and the
// error dump of a face. The face uv-edge rebuild itself is in brep/brep.h.
#pragma once

struct GCO_block_struct;
struct Gco_data;
struct Gco_psurface;

// ---- solids ------------------------------------------------------------------------------
// 0 when the solid is valid or was made valid (faces may be split and so
// added to its shells; the block may grow), non-zero otherwise.
int validate_gco_solid(GCO_block_struct *block, int solid);

// ---- faces ---------------------------------------------------------------------------------
// Closes small uv gaps between consecutive edge curves of the face's loops. 0.
int check_face_uv_domains(Gco_data *gco_data, int face);
// Repairs the face's loops where they run into a collapsed or periodic
// boundary of its surface. 0, or non-zero.
int fix_face_periodic_seam(Gco_data *gco_data, int face);
// A new psurface (the caller's) equal to the face's analytic or generated
// base surface in *psurface. 0, or -1 with none.
int convert_face_analytic_surface(Gco_data *gco_data, int face, Gco_psurface **psurface);
// Cuts the face's base surface down to the face's uv extents when the face
// uses under 90% of it. 0, or -1.
int trim_face_surface_to_domain(Gco_data *gco_data, int face);
// The face's width near its sharpest corner (corner -1: found here) in
// *width. 0, or -1 when it cannot be measured.
int get_face_sliver_width(Gco_data *gco_data, int face, int corner, double tolerance, double *width);
// Sews the neighbours of a sliver face together, which may delete the face
// and change the block. 0 on success.
int split_merge_face_edges(GCO_block_struct *block, int solid, int face, double tolerance);
// Splits a face on a partially degenerate NURBS psurface into faces (added
// to its shell; the block may grow). 0 on success.
int split_degenerate_face(GCO_block_struct *block, int face, double tolerance);
// Error-report dump of the face through the error printer.
void print_face_data(Gco_data *gco_data, int face);

// ---- edges -----------------------------------------------------------------------------------
// Fills the empty records new_edge and new_vertex: new_edge takes curve and
// runs from a new vertex at point to edge's former end; edge then ends at
// the new vertex.
void create_split_edge_and_vertex(Gco_data *gco_data, int edge, int curve, const double point[3], int new_edge,
                                  int new_vertex);
// Splits slot (an index into the face's whole slot sequence) of the loop at
// uv-curve parameter s into two slots, the new one holding new_edge on the
// side that follows the loop. 0, or -1 after an error line.
int split_face_edge_slot(Gco_data *gco_data, int face, int loop, int slot, double s, int new_edge);

// ---- geometry flags ------------------------------------------------------------------------------
// Sets a pcurve's or psurface's rational flag from its weights. 0.
int update_rational_flag(Gco_data *gco_data, int id);
