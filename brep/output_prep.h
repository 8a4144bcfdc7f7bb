// B-rep services that make solids and faces fit for output, as the RERERE
// write leg's model preparation calls them: solid validation, the uv-domain
// and seam repairs of a face, the NURBS form of a face's analytic surface,
// surface trimming to a face, sliver measurement and removal, the split of
// faces on partially degenerate surfaces, the edge and vertex made at a
// split point, the split of a face's edge slot, the rational flag and the
// error dump of a face. The face uv-edge rebuild itself is in brep/brep.h.
#pragma once

#include <vector>

struct GCO_block_struct;
struct Gco_data;
struct Gco_face;
struct Gco_psurface;
struct Ogl_surface_block;
struct Ogl_edge_record;
struct Facet_point_set;

// ---- solids ------------------------------------------------------------------------------
// 0 when the solid is valid or was made valid (faces may be split and so
// added to its shells; the block may grow), non-zero otherwise.
int validate_gco_solid(GCO_block_struct *block, int solid);

// ---- faces ---------------------------------------------------------------------------------
// Closes small uv gaps between consecutive edge curves of the face's loops. 0.
int check_face_uv_domains(Gco_data *gco_data, int face);
// Repairs the face's loops where they run into a collapsed or periodic
// boundary of its surface; tol is the distance at which a boundary of the
// surface counts as collapsed (the CATIA V4 writer passes its face
// tolerance). 0, or non-zero.
int fix_face_periodic_seam(Gco_data *gco_data, int face, double tol = 0.001);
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
// The solid's SEWING_TOLERANCE in *tolerance: 1, or 0 (untouched) when it has none.
int get_sewing_tolerance_attribute(Gco_data *gco_data, int solid, double *tolerance);

// ---- surface trims to a face -----------------------------------------------------------------------
// The face's base surface cut in u and v to the face's uv extents widened by
// margin times the surface's range; psurfaces keep their parameter values,
// string-generated surfaces of revolution and ruled surfaces get the face's
// uv curves remapped to the new u range. 0 (also when nothing was cut), -1.
int trim_face_surface(Gco_data *gco_data, int face, double margin);
// Maps every uv curve of the face from box source to box target
// {umin, vmin, umax, vmax}; mode 1 u only, 2 v only, 3 both. 0, or -1 when
// a used source range is below 1e-6.
int remap_face_uv_curves(Gco_face *face, int mode, const double *source, const double *target);

// ---- sliver repair -------------------------------------------------------------------------------------
// Splits the edge at the foot of point on its curve (new curve part, edge
// and vertex appended; the block may move). 0, or -1 when refused (foot
// within n of a vertex or outside the edge).
int split_edge_at_point(GCO_block_struct *block, int edge, const double point[3], double n);
// Sews edges a and b, consecutive in the face's loop and meeting at a
// corner, into one, merging their far vertices (within tol). 0, or -1.
int merge_adjacent_edges(Gco_data *gco_data, int a, int b, int face, double tol);

// ---- partial degeneracy splits -------------------------------------------------------------------------
// brep_state.degenerate_split_active (1 while split_degenerate_face runs)
// is described with the iso-line split services in brep/face_split.h.
//
// Search of the face's v (u) spans collapsed on one side; collapsed spans
// split the face along iso lines of constant v (u). New faces are appended
// to *list (capacity *capacity, count *count, both grown here). 0, -1, or
// the failing split's result.
int split_face_at_degenerate_v_spans(GCO_block_struct *block, int face, double tol, int *capacity, int *count,
                                     int **list);
int split_face_at_degenerate_u_spans(GCO_block_struct *block, int face, double tol, int *capacity, int *count,
                                     int **list);
// Records the split of the face along u = value (direction 1) or v = value
// (2) needs at most: 5 per crossing of the first slot's uv curve; -1 when
// that slot has no uv curve, 0 for another direction.
int estimate_iso_split_entities(Gco_data *gco_data, int face, int direction, double value);
// Splits the face along the iso line; *next the next free id (advanced),
// *nnew and *ids (malloc'd, caller frees) the faces made besides the face
// itself. 0 (also when the line misses the face), -1.
int split_face_at_iso_line(GCO_block_struct *block, int face, int direction, double value, int *next, int *nnew,
                           int **ids);
// Its two steps: every edge cut where its uv curve crosses the line, then
// the faces built from the sides of the pieces. 0, -1.
int split_face_edges_at_iso_line(GCO_block_struct *block, int face, int *next, int direction, double value,
                                 double tol);
// Its collection of the parameters where one uv curve, cut into nseg Bezier
// segments of the degree ((degree + 1) points of 3 doubles each, breaks[0 ..
// nseg]), meets the line of coordinate k (0 u, 1 v) at value x within e;
// ascending. A joint met on the line is set exactly onto it.
std::vector<double> iso_line_crossings(double *points, const double *breaks, int nseg, int degree, int k, double x,
                                       double e);
int build_iso_split_faces(GCO_block_struct *block, int face, int *next, int direction, double value, double tol,
                          int *nnew, int **ids);

// ---- feature report ----------------------------------------------------------------------------------------
// The FACE_FEATURE_ATTR records of the first count records' brep solids
// listed per feature, in the order met and sorted by the number in each
// feature's name (debug printer when print is non-zero). Returns count.
int report_solid_feature_attributes(Gco_data *gco_data, int count, int print);
// Value count of the attribute at position of the entity's list. 0, or -1.
int get_attribute_value_count(Gco_data *gco_data, int id, int position, int *count);

// ---- faces for facetting ---------------------------------------------------------------------------------
// Fills every empty uv slot of the face by sampling (marks -9999/-9998 as
// the facetting expects). 0, or -1.
int generate_face_simple_edge_data(Gco_data *gco_data, int face);
// The face's analytic (ruled) surface replaced in its record by a surface
// of revolution (psurface) fitted to the face, uv curves remapped. 0, or -1
// with the surface left as it was.
int convert_cone_face_to_srev(Gco_data *gco_data, int face, int surface);
int convert_cylinder_face_to_srev(Gco_data *gco_data, int face, int surface);
int convert_sphere_face_to_srev(Gco_data *gco_data, int face, int surface);
int convert_torus_face_to_srev(Gco_data *gco_data, int face, int surface);
int convert_rsurface_face_to_psurface(Gco_data *gco_data, int face, int surface);
// Makes the uv boundary polygons of the nblocks face blocks free of
// crossings (themselves and each other) by adding facet points to edges and
// refining them, up to 20 passes a face. 0, or -1 when a face's boundary
// still crosses (reported; the other faces are still done) or a polygon
// cannot be built.
int make_face_boundaries_non_overlapping(Gco_data *gco_data, Ogl_surface_block *blocks, int nblocks,
                                         Ogl_edge_record *edges, Facet_point_set *points);
// Counts the crossings of a closed uv polygon (n points of u, v) with itself,
// reporting each; the first one's segments and point. 0.
int report_polygon_self_intersections(const double *polygon, int n, int *first, int *second, int *count,
                                      double point[2]);

// ---- edges -----------------------------------------------------------------------------------
// Fills the empty records new_edge and new_vertex: new_edge takes curve and
// runs from a new vertex at point to edge's former end; edge then ends at
// the new vertex.
void create_split_edge_and_vertex(Gco_data *gco_data, int edge, int curve, const double point[3], int new_edge,
                                  int new_vertex);
// Splits slot (an index into the face's whole slot sequence) of the loop at
// uv-curve parameter s into two slots; new_edge, which carries the edge
// curve beyond the split, goes after the slot when the slot runs along its
// edge and before it when the slot is reversed. 0, or -1 after an error line.
int split_face_edge_slot(Gco_data *gco_data, int face, int loop, int slot, double s, int new_edge);

// ---- geometry flags ------------------------------------------------------------------------------
// Sets a pcurve's or psurface's rational flag from its weights. 0.
int update_rational_flag(Gco_data *gco_data, int id);
