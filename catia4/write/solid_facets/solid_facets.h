// Facetting of B-rep solids into CATIA V4 facetted solids: the builders
// that append points, triangles and quadrilaterals with the CATIA facet
// normal to a solid's facet list, the size estimate that makes the point
// counts of opposite edges agree across strips of structured faces, the
// face routes (plane, two-, three- and four-edge faces, and the trimmed
// parameter grid of any other face with its offset boundary), and the
// checks and creation of the facetted solid.
//
// The records are the facetting records of brep/facet.h: the solid's facet
// list is a Facet_point_set (its facets Facet_records), its faces are
// Ogl_surface_blocks and its edges Ogl_edge_records. An edge's strip point
// count is its `requested` field (0 unset; when set it is the point count
// the edge's facet points are made with). The solid preparation of the
// writer allocates the records, calls these routines in order and frees the
// records; nothing here keeps state between calls.
//
// Conventions: 0 success, -1 failure after the message; a face direction
// above zero runs with the surface normal, anything else against it, and a
// facet of a reversed face stores its points in reversed order, so that
// every stored normal follows the right-hand rule of its point order.
#pragma once

struct Gco_data;
struct Facet_point_set;
struct Ogl_surface_block;
struct Ogl_edge_record;
struct Grid_cell;
struct Grid_intersection;
struct Grid_node_state;

// ---- facet builders -------------------------------------------------------------------------------
// Evaluates n (u, v) pairs on the surface and appends the points; ids gets
// their new point ids. grow >= 1 makes room first; with 0 the caller has
// reserved it (room is still checked, so nothing is written past the list).
// 0, or -1 ("  Error in calculating points on surface %s %d").
int add_surface_facet_points(Gco_data *gco_data, int surface, int n, const double *uv, int grow, int *ids,
                             Facet_point_set *list);
// Appends the triangle (stored c, b, a for a reversed face) with its CATIA
// normal; a triangle that finds no room is dropped (reserve_facets reports).
void add_triangle_facet(Facet_point_set *list, int a, int b, int c, int direction);
// Appends the quadrilateral p0 .. p3 (boundary order) as one planar facet,
// or split on the p1-p3 diagonal into two triangles.
void add_quad_facet(Facet_point_set *list, int p0, int p1, int p2, int p3, int direction);
// One facet of n ids (reversed, normal negated, for a reversed face);
// nothing for fewer than 3 ids or when no room can be made.
void add_polygon_facet(const int *ids, int n, const double *normal, int direction, Facet_point_set *list);
// Unit normal of the points a, b, c times direction: (1, 0, 0) with warnings
// for a triangle with a side under 1e-7, a short vector with errors for
// collinear points. Always writes out.
void catia_normal(const Facet_point_set *list, int a, int b, int c, int direction, double *out);

// ---- size estimate and edge point harmonisation ---------------------------------------------------------
// point_total in: the sum of the edges' segment counts; out: the estimated
// facet points. Also reorders three-edge loops, sets strip point counts and
// makes the grids of the faces that need one at tol.
void estimate_facetted_solid_size(Gco_data *gco_data, int nedges, int nblocks, Ogl_edge_record *edges,
                                  Ogl_surface_block *blocks, double tol, int *point_total, int *facet_total);
void rotate_three_edge_loop(int index, Ogl_surface_block *blocks, Ogl_edge_record *edges);
void equalise_two_edge_counts(int index, Ogl_surface_block *blocks, Ogl_edge_record *edges, int *added);
// pairs: up to two pairs of edge gco ids, records: their edge record indices.
void get_opposite_edge_pairs(int index, const Ogl_surface_block *blocks, int *npairs, int pairs[2][2],
                             int records[2][2]);
// work: room for nedges + 2 ints.
void match_edge_strip_counts(int index, const int pair[2], int nedges, Ogl_edge_record *edges,
                             const Ogl_surface_block *blocks, int *work, int *added);
// The block across edge record edge from block index (-1 for none) and the
// record of the edge opposite it there (-1 for none).
void next_strip_edge(int index, int edge, const Ogl_edge_record *edges, const Ogl_surface_block *blocks,
                     int *next_block, int *opposite);

// ---- face routes ---------------------------------------------------------------------------------------
// Facets every block in order into list; first_facet[i] gets the facet count
// before block i. 0, or the first failing route's result (later faces are
// not facetted).
int facet_solid_faces(Gco_data *gco_data, Ogl_surface_block *blocks, int nblocks, Ogl_edge_record *edges,
                      Facet_point_set *list, int *first_facet);
// Each route works on its own copy of the face's block. 0 or -1.
int facet_plane_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                     Facet_point_set *list);
int facet_two_edge_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                        Facet_point_set *list);
int facet_three_edge_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                          Facet_point_set *list);
int facet_four_edge_face(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                         Facet_point_set *list);
// Normalised cumulative (u, v) chord lengths of n points: 0 first, 1 last;
// k / (n - 1) when all points coincide.
void chord_length_params(int n, const double *uv, double *out);
// 0 when the facet is a sound, planar, anticlockwise polygon about its
// normal, -1 when not.
int check_four_edge_facet(const Facet_point_set *list, int facet);

// ---- facets of a base surface on its parameter grid ---------------------------------------------------
int facet_base_surface(Gco_data *gco_data, Ogl_surface_block block, int index, Ogl_edge_record *edges,
                       Facet_point_set *list);
// Its steps. nodes: 5 doubles per grid vertex (u, v, x, y, z), vertex
// (i, j) at i x nv + j.
int eval_grid_points_and_cells(Gco_data *gco_data, const Ogl_surface_block *block, double *nodes, Grid_cell *cells,
                               int *pole_code);
// Grid lines collapsed to a point moved 10% towards their neighbours; the
// pole code: 1 first u line, 2 last, 3 both; 4 first v line, 5 last, 6 both.
int relieve_grid_poles(const Ogl_surface_block *block, double *nodes);
int grid_cells_planar(const Ogl_surface_block *block, const double *nodes);
int quad_points_coplanar(const double *a, const double *b, const double *c, const double *d);
// The whole face as one facet on the plane of its single planar cell; -1
// (no failure: the general route follows) when a boundary point is off it.
int facet_single_planar_cell(const Ogl_surface_block *block, const Grid_cell *cell, const int *ids,
                             const int *loop_starts, int L, Facet_point_set *list);
void move_pole_boundary_points(const Ogl_surface_block *block, int code, double *uv, const int *loop_starts, int L);
// direction 0: pole is a u value, 1: a v value.
void untangle_pole_point(double *uv, const int *loop_starts, int L, int k, int direction, double pole,
                         double neighbour, double old_other);
int add_grid_facet_points(const Ogl_surface_block *block, Grid_intersection *records, const double *nodes,
                          Grid_node_state *states, Facet_point_set *list);
int add_intersection_facet_points_catia(const Ogl_surface_block *block, const double *nodes,
                                        Grid_intersection *records, int count, Facet_point_set *list);
// codes: L point ids, then L grid facet numbers, then the single-facet flag.
int add_offset_facet_points_catia(const Ogl_surface_block *block, const Grid_intersection *records, int nsnapped,
                                  const double *offset, int L, int quad, const Grid_cell *cells, int *codes,
                                  Facet_point_set *list);
// ids: the boundary's point ids; crossings and firsts per offset segment its
// crossing count and first entry in list_of_crossings (record indices in
// order along the segment); offset_ids the offset points' ids.
int facet_boundary_strip(const int *ids, const int *loop_starts, int L, const int *crossings, const int *firsts,
                         const int *offset_ids, const int *list_of_crossings, const Grid_intersection *records,
                         int direction, Facet_point_set *list);
int facet_grid_cells(const Ogl_surface_block *block, int L, const int *loop_starts, int *codes, int quad,
                     Grid_intersection *records, int *nrecords, int *nsnapped, Grid_node_state *states,
                     const Grid_cell *cells, Facet_point_set *list);

// ---- offset boundary in the parameter plane ------------------------------------------------------------
// Boundary points uv (2 per point, L points), edge_starts per edge its first
// point (negated for a loop's first edge); du, dv the snap steps in and out;
// offset receives L points. 0, or -1.
int offset_face_boundary(Gco_data *gco_data, int surface, const double *uv, int L, const int *edge_starts,
                         int nedges, double *du, double *dv, double *offset);
// The (u, v) box of n points: umin, umax, vmin, vmax.
void uv_points_bbox(const double *uv, int n, double *box);
// Model length per unit of u and of v at (u, v) within box. 0, or -1.
int surface_uv_scale_at(Gco_data *gco_data, int surface, double u, double v, const double *box, double *su,
                        double *sv);
// Scales at every edge's first point; their minima and maxima
// (su_min, su_max, sv_min, sv_max). 0, or -1.
int get_boundary_uv_scales(Gco_data *gco_data, int surface, const double *uv, int L, const int *edge_starts,
                           int nedges, double *scales, double *limits);
// Mitre offset of B (between A and C) by g model units to the left.
void offset_boundary_point(const double *a, const double *b, const double *c, double su, double sv, double g,
                           double *out);
// One loop of count points (its boundary, offsets and factors). 0, or -1.
int check_offset_loop(const double *uv, double *offset, int count, double *factors);
void limit_offsets_by_boundary(const double *uv, double *offset, int count, double *factors);
void limit_crossing_offset_rays(const double *uv, double *offset, int count, double *factors);
int untangle_offset_loop(const double *uv, double *offset, int count, double *factors);
// Loops as first point and count pairs (loops[2 k], loops[2 k + 1]).
void separate_offset_loops(const double *uv, double *offset, int nloops, const int *loops, double *factors);

// ---- checks and creation of the facetted solid -----------------------------------------------------------
// danisk's face records: as build_surface_block_records, with a gap between
// consecutive uv edge curves of a loop an error. 0 or -1.
int build_facet_face_records(Gco_data *gco_data, const int *face_ids, int nfaces, const int *marks, int nedges,
                             Ogl_edge_record *edges, Ogl_surface_block *blocks);
// 0 when the list may become a solid; may raise the point count of a list
// that is too big so that the caller's tolerance follows its edges.
int check_facet_topology(Facet_point_set *list);
// Normals, planarity, self-crossings and circulation of every facet;
// triangle normals are corrected in place. 0 or -1.
int check_facets(Facet_point_set *list);
double facet_edge_length(const Facet_point_set *list, int a, int b);
// Replaces the solid record's brep data by a facetted solid (type 28). 0 or -1.
int create_fsol_from_facets(const Facet_point_set *list, Gco_data *record);

// The largest point and facet count of a facetted solid.
constexpr int FSOL_MAX_POINTS = 32767;
constexpr int FSOL_MAX_FACETS = 32767;
constexpr int FSOL_MAX_EDGE_USES = 65536;
