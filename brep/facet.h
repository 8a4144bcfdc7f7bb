// Facetting of B-rep faces: the records that describe a solid while it is
// tessellated (its faces as surface blocks with their parameter grids, its
// edge curves with their facet points and (u,v) positions on both faces,
// its vertices, the work set of facet points and facets, and the facetted
// surface handed to the caller), the OGL facet attributes that carry the
// prepared topology between the initialisation and the facet generation,
// the segment counts and facet grids of curves and surfaces, the (u,v)
// triangulation, and the work data and steps of the facet generation of
// one surface block: its boundary polygon, the grid evaluation, the
// boundary/grid crossings, the grid node states and the final triangles.
// The geometry side of the facets (edge points, vertex fixes) is in
// brep/face_geometry.h.
//
// Conventions: routines return 0 for success and -1 for failure unless
// stated; every array named in a record is owned by it and released by its
// free routine; a free routine called twice is harmless.
#pragma once

#include "brep/brep_state.h"

#include <vector>

struct Gco_data;
struct Gco_fsol;
struct GCO_block_struct;
struct Gco_pcurve;
struct Gco_psurface;
struct Gco_string;
struct Gco_generator;
struct Gco_rsurface;
struct Gco_srevolution;

// ---- run settings ----------------------------------------------------------------------------
// The chordal tolerance of the facetting in model units; negative until the
// option facet_tol or KSL_SURF_FACET_TOL sets it (the facetting then uses
// 0.01 / units).
extern double &facet_tolerance;
// 1 (danisk's soldiags options) makes the facet routines trace through the
// INFO printer; 0 at start.
extern int &facet_debug_switch;
// 1 (pellory) makes every knot span of a pcurve count in its segment
// distribution, however short; 0 at start: spans under 1e-7 of the knot
// range are passed over.
extern int &facet_span_switch;
// facet_tolerance when it is set, else 0.01 mm in model units.
double current_facet_tolerance(void);

// ---- records ------------------------------------------------------------------------------------
// One point of a work point set: x, y, z.
struct Facet_point {
    double xyz[3];
};

// One work facet before it becomes a facet group.
struct Facet_record {
    double normal[3];       // unit normal of the grid triangle it was cut from
    int nloops;             // the first loop is the outer one
    int *loops;             // per loop its length n, then n point indices
};

// The work points and facets of one surface block (during the
// initialisation, of the whole solid's vertices and edges).
struct Facet_point_set {
    int npoints;            // points used: the next free point number
    int nfacets;            // facets used
    Facet_point *points;
    Facet_record *facets;
    int points_allocated;
    int facets_allocated;
    int growth;             // points or facets added at every growth
};

// One facet of a facetted surface.
struct Ogl_facet_group {
    double normal[3];
    int nloops;             // 1 once triangulated
    int *loops;             // as in Facet_record, indices into the fsurf's points
    int surface;            // gco id of the surface the facet lies on
    double *point_normals;  // 3 per index of the first loop; null until computed
};

// The facetted surface: points with model and (u,v) coordinates, and facets.
// Empty: counts and capacities 0, arrays null.
struct Ogl_fsurf {
    int npoints;
    int ngroups;
    double *points;         // 3 per point
    double *uv;             // 2 per point
    Ogl_facet_group *groups;
    int points_allocated;   // points room in both point arrays
    int groups_allocated;
    double bbox[6];         // min x, y, z, max x, y, z (one surface block's fsurf only)
};

// One face of the solid being facetted.
struct Ogl_surface_block {
    int surface;            // gco id of the face's base surface
    int surface_type;       // its entity type
    int direction;          // face sense, negative when reversed against its surface
    int nloops;
    int *loop_edges;        // edges per loop
    int *edges;             // 2 n: the edge gco ids in loop order, then their edge record indices
    int nu, nv;             // grid sizes; 0 until a grid is made
    double *u_values;       // nu ascending values, owned
    double *v_values;       // nv ascending values, owned
};

// One edge curve of the solid.
struct Ogl_edge_record {
    int curve;              // gco id of the edge's 3D curve
    int npoints;            // facet points of the edge, segments + 1
    int requested;          // facet points asked for; the count evaluated when positive
    double *params;         // npoints curve parameters, increasing
    int vertex[2];          // vertex records (after re-initialisation gco ids) at the first and last point
    int face_pos[2];        // the edge's index in the edge list of face 0 and of face 1
    int face[2];            // gco ids of face 0 and face 1, -1 when absent
    int block[2];           // each face's Ogl_surface_block index, -1 when none
    double range[2][2];     // each face's (u,v) curve parameter at the edge's first and last point
    double start[3];        // first point
    double end[3];          // last point
    int *point_ids;         // npoints facet point numbers
    double *uv;             // 4 npoints: face 0's (u, v) pairs, then face 1's
};

// One vertex of the solid (lives during the initialisation only).
struct Ogl_vertex_record {
    int point_id;           // source id until its facet point exists, then that point's number
    double point[3];
    int nedges;
    int *edges;             // edge record indices (negative: an edge no face uses)
    int *ends;              // 0 when the vertex starts that edge, 1 when it ends it
};

// ---- OGL facet attributes ---------------------------------------------------------------------------
constexpr int OGL_ATTR_SOLID_HEADER = 11101;
constexpr int OGL_ATTR_SOLID_EDGES = 11102;
constexpr int OGL_ATTR_FACE_NEDGES = 11011;
constexpr int OGL_ATTR_FACE_EDGES = 11012;
constexpr int OGL_ATTR_EDGE_DATA = 11021;
constexpr int OGL_ATTR_EDGE_T = 11022;
constexpr int OGL_ATTR_EDGE_UV = 11023;
constexpr int OGL_ATTR_EDGE_TPT = 11024;
constexpr int OGL_ATTR_EDGE_IPTS = 11025;

// Writers replace an attribute of the same code; -1 at the first failure,
// what was stored before it stays.
int write_ogl_solid_attributes(Gco_data *gco_data, int solid, int nfaces, int nedges, const int *edge_ids);
int write_ogl_face_attributes(Gco_data *gco_data, const int *face_ids, const Ogl_surface_block *blocks,
                              int nfaces);
int write_ogl_edge_attributes(Gco_data *gco_data, const int *edge_ids, const Ogl_edge_record *edges, int nedges);
// Readers refuse a missing attribute, a value type that does not match, a
// stored count above the one asked for and a failed allocation with -1. The
// edge id list is the caller's to free.
int read_ogl_solid_attributes(Gco_data *gco_data, int solid, int *nfaces, int *nedges, int **edge_ids);
int read_ogl_edge_attributes(Gco_data *gco_data, int nedges, const int *edge_ids, Ogl_edge_record *edges);
int read_ogl_face_attributes(Gco_data *gco_data, int nfaces, const int *face_ids, Ogl_surface_block *blocks);

// ---- record storage ---------------------------------------------------------------------------------
// Sizes the set; on failure retries at 80% and 64% of both capacities.
int alloc_facet_points(Facet_point_set *set, int point_capacity, int facet_capacity, int growth);
void free_facet_point_set(Facet_point_set *set);
int grow_ogl_fsurf_points(Ogl_fsurf *fsurf, int extra_points, int extra_groups);
// Moves the block's groups (and copies its points) into face; a block
// without groups appends nothing.
int append_ogl_facets(Ogl_fsurf *block, Ogl_fsurf *face);
void free_ogl_facets(Ogl_fsurf *fsurf);
// Releases the records' arrays and both record arrays; the pointers are cleared.
void free_ogl_fsurf(Ogl_surface_block **blocks, Ogl_edge_record **edges, int nblocks, int nedges);

// ---- segment counts and facet grids ----------------------------------------------------------------
// Number of segments that keeps the curve (data with its GCO type code)
// within tol of its chords; 0 for a type or conic kind without a rule, -1
// when a pcurve's distribution fails.
int eval_curve_nsegs(void *curve, int type, double tol);
// The whole segment count of a real value; 0 when it is no usable count
// (NaN, negative, or more than any real curve needs: such a count comes
// from a broken curve).
int whole_segment_count(double n);
// count + 1 points (3 doubles each) and normalised parameters of the curve
// divided into count segments. 0, -1 on failure, 1 for another type.
int eval_curve_seg_points(void *curve, int type, int count, double *points, double *params);
// The segment distribution of a pcurve at the run's facet tolerance: four
// entries per knot span after the start, cumulative counts, parameters and
// one flag per entry (0 at breaks), *n the last index. The arrays need room
// for 4 x (npoints + degree - 1) entries. 0, or -1.
int pcurve_segment_distribution(Gco_pcurve *pcurve, double *counts, double *params, int *flags, int *n);
// out[0 .. count]: the parameters where the cumulative count of the table
// (n + 1 entries) reaches 0, 1, ..., count, linear between entries.
void distribute_params_by_segments(int n, const double *counts, const double *params, int count, double *out);
// The (u,v) grid of the face of surface block index by surface type (other
// types leave it empty). 0, or -1.
int get_surface_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol);
int get_psurface_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol);
int get_tcyl_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol);
int get_rsurf_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol);
// Splits the intervals of a psurface block's grid where its triangles
// (the cells cut by their diagonals) stray more than tol from the surface:
// the iso-curves that place the grid see neither the surface's twist nor
// its bending between them. max_values (0: none) caps each direction. 0,
// or -1 when the surface cannot be evaluated or storage runs out (the grid
// is then left as it was).
int refine_psurface_facet_grid(Gco_data *gco_data, Ogl_surface_block *blocks, int index, double tol, int max_values);
// Point and first derivative (6 doubles) of a 3D Bezier curve of degree n
// (n + 1 control points, 3 doubles each) at t, by de Casteljau.
void eval_bezier3_deriv(const double *control, int n, double t, double *out);

// ---- edge refinement on faces ----------------------------------------------------------------------
// Raises the counts of the edge's pcurve table where its segment mid points
// stray from its first face's surface. 0, or -1 when the edge is no such
// face edge or on failure.
int refine_edge_nsegs_on_surface(Gco_data *gco_data, Ogl_edge_record *edge, double tol, int n, double *params,
                                 double *counts);
// Recomputes the (u,v) points of all the edge's points on both faces,
// keeping the given end pairs (first and last on face 0, then on face 1).
// 0, or -1 after its own message.
int eval_edge_uv_points(Gco_data *gco_data, Ogl_edge_record *edge, const double *ends, Facet_point_set *set);
// Quadruples the points of edge record index (its old points stay at every
// fourth position) and makes the grids of its faces finer to match. 0, or -1.
int refine_overlapping_edge_points(Gco_data *gco_data, Ogl_surface_block *blocks, int index, Ogl_edge_record *edges,
                                   int edge, Facet_point_set *set);
// The negative entries of list at positions 1..m and at positions 1..n.
void count_negative_entries(int m, int n, const int *list, int *count_m, int *count_n);

// ---- triangulation of (u,v) polygons ---------------------------------------------------------------
// Triangles are written as slots of 4 ints {3, i0, i1, i2}.
// Joins the holes of a loop list (per loop its length, then its indices)
// into one polygon. *count in: the room (points) of indices and uv, which
// must hold the loops' points plus 2 per hole (plus the 2 wrap-around
// copies the caller appends); out: the polygon's length. uv is overwritten
// with the merged polygon. 0, or -1 when the room is short.
int merge_uv_polygon_holes(int nloops, const int *loops, double *uv, int *indices, int *count);
// Cuts a polygon (indices and uv with room for npoints + 2) into triangles
// appended at slot *ntri; capacity bounds the slots. 0, or -1 when no valid
// cut is left (the triangles made so far stay).
int triangulate_uv_polygon(int *slots, int *ntri, int npoints, double *uv, int *indices, int capacity);
void merge_coincident_uv_points(int *indices, int npoints, double *uv);
// dirs: the unit directions of the four edges (2 doubles each).
int triangulate_uv_quad(int *slots, int *ntri, int npoints, const int *indices, const double *dirs);
int check_uv_ear(int k, const double *uv, int npoints, const int *indices, const double *convexity,
                 const double *cut_dirs, const double *cut_lengths, int *ear_flags);
int uv_polygon_has_area(int npoints, const double *uv);
// Cuts facet `facet` of an fsol into triangles in the plane of its outer
// loop (holes bridged in, ears clipped, the loop's own winding kept) and
// appends each triangle's three 0-based point indices to corners. A facet
// that is a triangle is appended as it is; one without area adds nothing.
// 0, or -1 when the facet names a point the fsol does not hold or no valid
// cut is left (the triangles made so far stay).
int triangulate_fsol_facet(const Gco_fsol *fsol, int facet, std::vector<int> *corners);
int remove_uv_polygon_spikes(int *npoints, double *uv, int *indices);
// Removes vertex position from the parallel arrays (the work arrays may be null).
void remove_uv_polygon_vertex(int *indices, int *npoints, int position, double *uv, double *convexity,
                              double *cut_lengths, double *cut_dirs, int *ear_flags);

// ---- facet generation work data ----------------------------------------------------------------------
// The boundary polygon of one surface block.
struct Block_boundary {
    double *points;         // 2 x capacity (u,v) pairs: n boundary points, then from index n their snapped copies
    int *loop_starts;       // per point: -1 at a loop's first point, 1 elsewhere
    int *codes;             // 2 x capacity + 1: catids, location codes, then the single-facet flag
    int *edge_starts;       // per edge slot its first point, negated for a loop's first edge
    int nedges;
    int npoints;
    double area;            // signed area sum, negative for anticlockwise loops
    int orientation;        // +1, or -1 after the loops were reversed
    int capacity;           // points room
};

// One crossing of the boundary polygon with the grid.
struct Grid_intersection {
    int line;               // grid line number, or a node code -(node) x 3 (- 1 along the node's u line)
    int point;              // boundary point at which the crossed segment starts
    int catid;              // facet point, -1 until given
    double seg_param;       // position on the boundary segment
    double line_param;      // position on the grid line piece
    double u, v;
    double to_next[2];
    double from_prev[2];
    int sign;               // side the boundary crosses from: +1 / -1, 0 for a snapped point
};

// How the boundary meets the grid. The viewer's facetting widens its snap
// and keeps diagonal crossings near a segment end that shares a grid line;
// the facetted solids written for CATIA V4 keep the plain rules: each snap
// step as fitted to the boundary, and no diagonal crossing within the snap
// window of a segment end.
enum class Grid_crossing_rules { viewer = 0, catia = 1 };

// The corners and triangle planes of one grid cell (25 doubles).
struct Grid_cell {
    double u0, du, v0, dv;
    double p00[3];
    double p10_p00[3];
    double p11_p10[3];
    double n1[3];           // unit normal of the lower triangle
    double p11_p01[3];
    double p01_p00[3];
    double n2[3];           // unit normal of the upper triangle
};

// State of one grid node: -2 outside, -1 inside, >= 0 the record on it.
struct Grid_node_state {
    int state;
    int catid;
};

// The next and the previous point of point k round its loop (loop_starts:
// -1 at a loop's first point).
int next_loop_point(const int *loop_starts, int n, int k);
int prev_loop_point(const int *loop_starts, int n, int k);

// Releases the boundary's arrays and clears it.
void free_block_boundary(Block_boundary *boundary);

// ---- boundary polygon of a surface block ------------------------------------------------------------
int build_block_boundary(const Ogl_surface_block *block, int index, const Ogl_edge_record *edges,
                         Block_boundary *boundary);
int sort_face_edge_directions(const Ogl_surface_block *block, int index, int nedges, const Ogl_edge_record *edges,
                              int *records, int *sides, int *directions, int *first_points);
void collect_boundary_points(const Ogl_surface_block *block, const Ogl_edge_record *edges, const int *records,
                             const int *sides, const int *directions, const int *first_points,
                             Block_boundary *boundary);
// edge_list: the block's edge list (2 x boundary->nedges), shortened with the edge starts.
void remove_boundary_self_intersections(Block_boundary *boundary, int *edge_list, int nloops);
// Whether segment ab crosses segment cd properly: an inner point of one on
// the other; touching only at ends does not count.
bool uv_segments_cross(const double *a, const double *b, const double *c, const double *d);
// -1 with the segments i < j of the first proper crossing, else 0.
int check_polygon_self_intersection(const double *points, int count, int *i, int *j);
int intersect_2d_lines_by_points(const double *a, const double *b, const double *c, const double *d, double *s,
                                 double *t, double *point);
int orient_block_boundary(Block_boundary *boundary);
void reverse_boundary_loops(Block_boundary *boundary);
int refine_boundary_at_grid_lines(Gco_data *gco_data, const Ogl_surface_block *block, const Ogl_edge_record *edges,
                                  double tol, Block_boundary *boundary);
int match_face_edge_list_ends(const Ogl_edge_record *edges, int first, int second, int *dir1, int *dir2);
// The position in the block's edge list of the edge whose points slot runs
// through: the slot itself, or, in a loop reversed by the orientation, the
// loop's edges taken from its last. -1 for no such slot.
int boundary_slot_edge(const Block_boundary *boundary, int slot);

// ---- grid evaluation, crossings and node states --------------------------------------------------------
// node_values: 5 doubles per node (u, v, x, y, z); cells: (nu - 1) x (nv - 1).
int eval_grid_nodes_and_cells(Gco_data *gco_data, const Ogl_surface_block *block, double *node_values,
                              Grid_cell *cells);
// The evaluation alone (0, or -1 after its message), and the cell records
// from node values as they stand (a caller may move nodes in between).
int eval_grid_nodes(Gco_data *gco_data, const Ogl_surface_block *block, double *node_values);
void form_grid_cells(Gco_data *gco_data, const Ogl_surface_block *block, const double *node_values,
                     Grid_cell *cells);
// The crossings of the snapped boundary with the grid into records (room
// for capacity). 0, or -1 when they do not fit.
int intersect_boundary_with_grid(const Ogl_surface_block *block, double *snapped, int n, const int *loop_starts,
                                 double su, double sv, int quad, Grid_intersection *records, int capacity,
                                 int *nsnapped, int *nrecords,
                                 Grid_crossing_rules rules = Grid_crossing_rules::viewer);
int snap_boundary_points_to_grid(const Ogl_surface_block *block, double *snapped, int n, const int *loop_starts,
                                 double *su, double *sv, int quad, Grid_intersection *records, int capacity,
                                 int *count, Grid_crossing_rules rules = Grid_crossing_rules::viewer);
void fit_grid_step_to_boundary(const double *snapped, const int *loop_starts, int n, double *su, double *sv);
// seg: ua, va, ub, vb.
void find_grid_intervals(const Ogl_surface_block *block, const double *seg, int *ulo, int *uhi, int *vlo,
                         int *vhi);

// One boundary segment against the grid lines that bracket it.
struct Grid_segment_work {
    const Ogl_surface_block *block;
    double seg[4];          // ua, va, ub, vb
    int point;              // boundary point at the segment's start
    int ulo, uhi, vlo, vhi;
    double su, sv;
    int *umarks;            // per u line (nu), -1 unmarked
    int *vmarks;            // per v line (nv)
    Grid_intersection *records;
    int capacity;
    int *count;
    Grid_crossing_rules rules;
};
void mark_segment_end_lines(Grid_segment_work *w);
int add_u_line_intersection(Grid_segment_work *w, int line, double p);
int add_v_line_intersection(Grid_segment_work *w, int line, double p);
int add_diagonal_intersection(Grid_segment_work *w, int a, int b);
void intersect_segment_with_line(const double *a, const double *b, const double *c, const double *d, double *s,
                                 double *t, double *cross);
void sort_segment_intersections(Grid_intersection *records, int first, int end);
int classify_grid_nodes(const Ogl_surface_block *block, const double *snapped, const int *loop_starts, int n,
                        const Grid_intersection *records, int nrecords, Grid_node_state *states);
// column: the indices of the records on the node's constant-u line.
int classify_grid_node(const Grid_intersection *records, const int *column, int ncolumn, int node_code, int nvvals,
                       const double *snapped, const int *loop_starts, int n, int *direction, int *record);
void boundary_crossing_direction(const double *snapped, const int *loop_starts, int n, int point, double s,
                                 int *above, int *below);

// ---- triangles, surface points and normals -----------------------------------------------------------
int triangulate_fsurf_groups(Ogl_fsurf *fsurf);
void update_fsurf_bbox(Ogl_fsurf *fsurf);
int eval_fsurf_points_and_normals(Ogl_fsurf *fsurf, Gco_data *gco_data, int surface);
// 0 with *flag 1 smooth or 0 with crease lines; -1 when the type has no answer.
int surface_is_smooth(Gco_data *gco_data, int id, int *flag);
int rsurface_is_smooth(const Gco_rsurface *rsurface, int *flag);
int srevolution_is_smooth(const Gco_srevolution *srevolution, int *flag);
int generator_is_smooth(const Gco_generator *generator, int *flag);
int pcurve_is_smooth(const Gco_pcurve *pcurve, int *flag);
int psurface_is_smooth(const Gco_psurface *psurface, int *flag);
int triangle_normal(const double *p1, const double *p2, const double *p3, double tol, double *normal);
// Points start + t (end - start) on the first two points of the string's
// first section. 0, or -1 when it has no two points.
int eval_line_points(const Gco_string *line, int n, const double *params, double *out);

// ---- facetting of one face ------------------------------------------------------------------------------
// Facets face (a gco id of block) into result, which the caller owns and
// frees with free_ogl_facets. The caller's block is never changed: the face
// is copied into a work block of its own. 0 when the surface blocks were
// processed (each failed block is reported), -1 when the entity is no face
// (result untouched) or the face could not be copied, prepared or
// initialised (result empty).
int facet_face(GCO_block_struct *block, int face, Ogl_fsurf *result);
// Appends the face as a one-face open solid to work (same_block 1: source is
// work's own array). 0 with *solid; -1 bad entity data, -2 the face's solid
// is no brep/open solid or does not list it, -3 no room.
int copy_face_to_work_block(Gco_data *source, int face, int same_block, GCO_block_struct *work, int *solid);
// Pole splits, uv edge curves, surfaces of revolution, validation, double
// edges and single-edge loops of the work solid. 0, or -1.
int prepare_face_block_for_facets(GCO_block_struct *work, int solid);
// Edge facet points, surface blocks and grids of the solid, stored as OGL
// facet attributes on its entities. 0, or -1.
int init_ogl_fsurf(Gco_data *gco_data, int solid);
// The surface blocks and edge records rebuilt from the solid's OGL facet
// attributes (freed with free_ogl_fsurf). 0, or -1.
int reinit_ogl_fsurf(Gco_data *gco_data, int solid, Ogl_surface_block **blocks, Ogl_edge_record **edges,
                     int *nblocks, int *nedges);
// Facets one surface block (a copy of *block is worked on; its grid arrays
// are widened in place) into fsurf, which comes in empty. 0; -2 when the
// tracing failed part way (the facets made stay); -1 on failure.
int facet_surface_block(Gco_data *gco_data, const Ogl_surface_block *block, int index, Ogl_edge_record *edges,
                        Ogl_fsurf *fsurf);
// The facet generation of one block, step by step (used by
// facet_surface_block; exposed for its tests).
// The 2 x 2 grid of a plane block, 1% wider than its face's uv extents.
int make_plane_block_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol);
// An empty fsurf with room for n points.
int init_block_fsurf(Ogl_fsurf *fsurf, int n);
// extents: umin, vmin, umax, vmax; codes 1 low end, 2 high end, 3 both.
void clamp_boundary_to_degenerate_ends(int ucode, int vcode, const double *extents, double *points, int n);
// Every grid interval of the block (in u and v, grids of more than two
// values) split into four. 0, or -1 when storage runs out.
int subdivide_grid_quarters(Ogl_surface_block *blocks, int index);

// ---- facet points and the single-facet case -------------------------------------------------------------
// Room for m more points in the set and the fsurf / m more facets (growth
// step rules of the set; a failed facet growth is retried with less). The
// point routines below take a null fsurf for a set of points alone (the
// facetted solids of the CATIA V4 writer keep no (u,v) list).
int reserve_facet_points(Facet_point_set *set, Ogl_fsurf *fsurf, int m);
int reserve_facets(Facet_point_set *set, int m);
void decode_grid_line_number(int line, int nvvals, int *i, int *j, int *type);
int add_grid_node_facet_points(const Ogl_surface_block *block, Grid_intersection *records, Facet_point_set *set,
                               Ogl_fsurf *fsurf, const double *node_values, Grid_node_state *states);
int add_intersection_facet_points(const Ogl_surface_block *block, const double *node_values,
                                  Grid_intersection *records, int count, Facet_point_set *set, Ogl_fsurf *fsurf);
// codes: the boundary's point codes (catids, location codes, flag).
int add_boundary_facet_points(const Ogl_surface_block *block, const Grid_intersection *records, int nsnapped,
                              const double *snapped, int n, int quad, const Grid_cell *cells, int *codes,
                              Facet_point_set *set, Ogl_fsurf *fsurf);
// Sets codes[2n]: 1 the first loop lies in one grid facet, 2 a later one, else 0.
void find_single_facet_loop(int *codes, const int *loop_starts, int n, int quad, int nvvals);
void check_loop_on_facet_sides(const int *codes, int n, int first, int end, int facet, int quad, int nvvals,
                               int *ok);
// The whole face as one facet (flag 1); block->direction gives the orientation.
int make_single_boundary_facet(const int *codes, const int *loop_starts, int n, const Ogl_surface_block *block,
                               const Grid_cell *cells, Facet_point_set *set);
// One facet of all n boundary point ids, a new loop at every loop start,
// with the normal; a negative direction negates it and reverses each loop
// behind its first point. 0, or -1 when no room can be made.
int store_boundary_facet(const int *ids, const int *loop_starts, int n, const double *normal, int direction,
                         Facet_point_set *set);

// ---- tracing of the grid facets ------------------------------------------------------------------------
// Every grid facet (the two triangles of a cell, or the cell in
// quadrilateral mode) is walked along its perimeter, anticlockwise in
// (u,v) from its corner P00. Positions on the perimeter: side k covers
// [k, k + 1), the fraction running in the direction of travel. Side codes:
// 1 bottom forward, 2 diagonal forward, 3 right side up, -1 top backward,
// -2 diagonal backward, -3 left side down; a lower triangle is 1, 3, -2, an
// upper one 2, -1, -3, a cell 1, 3, -1, -3.

// The state of the tracing of one block. The first fields are those every
// step reads; the work arrays behind the pointers are sized once per block
// by trace_grid_facets.
struct Trace_state {
    int corner;             // line number 3 x node of the current grid facet's P00
    int sides[4];           // its side codes in walking order, 0 in the fourth place for a triangle
    int orientation;        // +1, or -1 for a face reversed against its boundary
    int nuvals, nvvals;
    int nrecords;           // crossing records, after the duplicates were resolved
    int nsnapped;           // of which the first nsnapped are boundary points on the grid
    int n;                  // boundary points
    int start_catid;        // facet point with which the polygon being traced begins
    int sorted;             // 1 when index holds
    int *index;             // record numbers by ascending line
    // Work of the block.
    int *next_along;        // per record the next one along the boundary (null: scan)
    int *loop_first;        // per boundary point the first point of its loop
    int *loop_last;         // per boundary point the last point of its loop
    int *hole_facet;        // per boundary point: for the first point of a later loop lying
                            // wholly in one grid facet that facet's number, else -1
    int room;               // entries of one vertex list: n + nrecords + 4
    int **lists;            // vertex lists by nesting depth, made when first needed
    int nlists;
    int depth;              // vertex lists in use
    double *frame;          // 2 x room: a polygon in the cell's frame
    int *loops;             // room + 1 + 2 n: the loops of one facet with its holes
    long budget;            // steps left for the current grid facet
};

// One side of a grid facet as facet_side gives it.
struct Facet_side {
    int line;               // its grid line number (0 for code 0)
    int type;               // |code|
    int direction;          // +1 forward, -1 backward along the line
    int end;                // line number of the corner at its end
    double travel[2];       // (du, dv) of the walk along it
};

// Every grid facet cut to the face into facet records of set (orientation:
// the sign of block->direction). Duplicate snapped records are resolved
// first (the counts drop when one is removed; the node states follow),
// except under the CATIA rules, which trace the records as they stand.
// 0, or -1 when a grid facet's trace failed (the others are still traced,
// their facets kept).
int trace_grid_facets(const Ogl_surface_block *block, int n, const int *loop_starts, int *codes, int quad,
                      Grid_intersection *records, int *nrecords, int *nsnapped, Grid_node_state *states,
                      const Grid_cell *cells, Facet_point_set *set,
                      Grid_crossing_rules rules = Grid_crossing_rules::viewer);
// Two snapped records at one spot of one grid line (a boundary touching
// itself) are ordered 1.5e-6 apart and share one facet point, or one is
// removed; states (may be null) are renumbered when a record goes.
void resolve_duplicate_intersections(Grid_intersection *records, int *nsnapped, int *nrecords,
                                     const Grid_cell *cells, int nvvals, Grid_node_state *states = nullptr);
// index: 0 .. count-1 by ascending line, equal lines in record order.
void sort_grid_intersections(const Grid_intersection *records, int count, int *index);
// Walks the grid facet set in state (corner, sides) from its first corner.
int start_facet_trace(Trace_state *state, const int *loop_starts, const int *codes, const Grid_intersection *records,
                      const Grid_node_state *states, const Grid_cell *cells, Facet_point_set *set);
// Walks the perimeter from position from to to outside the face, starting
// a facet polygon where the walk enters it.
int fsol_trace_out(double from, double to, Trace_state *state, const int *loop_starts, const int *codes,
                   const Grid_intersection *records, const Grid_node_state *states, const Grid_cell *cells,
                   Facet_point_set *set);
// Walks inside the face from from to to, collecting the polygon that begins
// with state->start_catid; closes at the perimeter's end only for a walk of
// the whole perimeter.
int fsol_trace_facet(Trace_state *state, double from, double to, const int *loop_starts, const int *codes,
                     const Grid_intersection *records, const Grid_node_state *states, const Grid_cell *cells,
                     Facet_point_set *set);
// Follows the boundary inside the grid facet from record entry (kind -1:
// the walk left the face there, 2: the boundary touches the side from
// inside). side and fraction: the entry's position in, the position to
// resume at out; side -1 when the polygon closed and the caller's walk
// ends. corner: the running corner of that side.
int fsol_trace_inbnd(Trace_state *state, double to, const int *loop_starts, const int *codes,
                     const Grid_intersection *records, const Grid_node_state *states, const Grid_cell *cells,
                     Facet_point_set *set, int entry, int start, int kind, int *vertices, int *count, int *side,
                     double *fraction, int *corner);
// Side code of the grid facet at running corner (line number 3 x node);
// code 0 leaves out->travel as it was.
void facet_side(int corner, int code, int nvvals, const Grid_cell *cells, Facet_side *out);
// Travel vector s against the boundary's from-previous f and to-next t at
// a crossing: 1 the walk enters the face, -1 it leaves it, 2 the boundary
// touches the side from inside the grid facet.
int line_inout_check(const double *s, const double *f, const double *t);
// The next record along line from fraction (in the direction of travel),
// else the node record at end_corner with fraction 1; -1 when none. index
// null: every record is scanned.
int next_side_intersection(int line, int direction, double fraction, int end_corner, const Grid_intersection *records,
                           int count, const int *index, double *found_fraction);
// The record that follows record along its boundary loop (wrapping round;
// itself when it is the loop's only one). next_along, when given, holds the
// answer for every record (link_boundary_intersections).
int next_boundary_intersection(const Grid_intersection *records, int count, int record, const int *loop_starts,
                               int n, const int *next_along = nullptr);
// next_along for every record, by one sort of the records along the
// boundary (order: count ints of work).
void link_boundary_intersections(const Grid_intersection *records, int count, const int *loop_starts, int n,
                                 int *order, int *next_along);
// Appends the catids of the boundary from record from to record to
// (entries beyond state->room are counted, not written).
void append_boundary_catids(int from, int to, const Trace_state *state, const int *loop_starts, const int *codes,
                            const Grid_intersection *records, int *vertices, int *count);
// Stores the polygon (count catids) as a facet of the current grid facet,
// with the later boundary loops that lie inside it as holes. 0, or -1 when
// the polygon overran its list or storage runs out.
int store_traced_facet(const Trace_state *state, const int *vertices, int count, const Grid_cell *cells,
                       const int *codes, const int *loop_starts, Facet_point_set *set);
// One facet of count vertices, or nloops loops (each its length, then its
// vertices; length ints in all), with the normal; a negative orientation
// reverses every loop and the normal. 0, or -1 when storage runs out.
int store_facet_loop(const int *vertices, int count, const double *normal, int orientation, Facet_point_set *set);
int store_facet_loops(int nloops, const int *loops, int length, const double *normal, int orientation,
                      Facet_point_set *set);
// The points of vertices in the frame of a cell: ((P - P00) . u_edge,
// (P - P00) . v_edge) into out (2 x count).
void project_to_cell_frame(const Facet_point_set *set, const int *vertices, int count, const double *p00,
                           const double *u_edge, const double *v_edge, double *out);
// 1 when point catid lies inside the projected polygon, else 0.
int point_in_cell_polygon(const double *polygon, int count, const Facet_point_set *set, const double *p00,
                          const double *u_edge, const double *v_edge, int catid);

// ---- initialisation of a solid ----------------------------------------------------------------------------
// KS_MAX_FACE_UV as the last initialisation read it (0: no limit).
int facet_max_face_uv(void);
int mark_face_edges_vertices(Gco_data *gco_data, int table_size, const int *face_ids, int nfaces, int *marks,
                             int *nedges, int *nvertices);
int build_facet_edge_records(Gco_data *gco_data, int table_size, int *marks, Ogl_edge_record *edges);
int build_facet_vertex_records(Gco_data *gco_data, int table_size, int *marks, Ogl_edge_record *edges,
                               Ogl_vertex_record *vertices);
int link_facet_vertex_edges(Gco_data *gco_data, int *marks, Ogl_edge_record *edges, Ogl_vertex_record *vertices,
                            int nedges, int nvertices);
// strict 1: a gap between consecutive uv edge curves of a loop is an error
// (the face keeps only the loops before it and the result is -1), not a
// warning.
int build_surface_block_records(Gco_data *gco_data, const int *face_ids, int nfaces, const int *marks, int nedges,
                                Ogl_edge_record *edges, Ogl_surface_block *blocks, int strict = 0);
int eval_edge_curve_nsegs(Gco_data *gco_data, int nedges, int *largest, int *total, Ogl_edge_record *edges);
int create_edge_facet_points(Gco_data *gco_data, int largest, int nedges, Ogl_edge_record *edges, int nvertices,
                             Ogl_vertex_record *vertices, Facet_point_set *set);
