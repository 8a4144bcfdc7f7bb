// Pieces of the facetting's boundary overlap repair that the repair driver
// (make_face_boundaries_non_overlapping, brep/output_prep.h) calls: the uv
// boundary polygon of a surface block, the facet points shared between
// edges that run on each other, the refinements of edges whose segments
// cross, the orientation and crossing tests of loops, the 3D point reported
// when the repair gives up, and the (u,v) of an edge's points made again.
#pragma once

struct Gco_data;
struct Ogl_surface_block;
struct Ogl_edge_record;
struct Facet_point_set;

// The boundary polygon of block index: *n (u, v) points, n + 1 point codes
// (-1 at each loop's first point), 3n + 1 point indices (the first n the
// facet point of each polygon point), *e edge starts (negated for a loop's
// first edge) and the area sum; the four arrays are malloc'd for the
// caller. 0, or -1 with nothing allocated.
int build_face_boundary_polygon(Ogl_surface_block *blocks, int index, Ogl_edge_record *edges, double **points,
                                int **codes, int **indices, int **starts, int *n, int *e, double *area);
// Facet points added to every edge of the block that another edge of it
// runs on within the facet tolerance. 0, or -1 after "Error in fsol edge add".
int add_edge_points_from_touching_edges(Gco_data *gco_data, Ogl_surface_block *blocks, int index, int e,
                                        Ogl_edge_record *edges, int attempt, Facet_point_set *points);
// Refines the edges holding polygon points a and b, each at most twice
// (counters per edge position, zero before the first attempt). 0, or -1
// when neither may be refined any more.
int refine_crossing_edges_limited(Gco_data *gco_data, Ogl_surface_block *blocks, int index, int *counters, int a,
                                  int b, const int *starts, int e, Ogl_edge_record *edges, int attempt,
                                  Facet_point_set *points);
void refine_crossing_edges(Gco_data *gco_data, Ogl_surface_block *blocks, int index, Ogl_edge_record *edges, int a,
                           int b, const int *starts, int e, int attempt, int may_a, int may_b,
                           Facet_point_set *points);
// The edge positions of polygon points a and b from the edge starts.
void find_boundary_point_edges(int a, int b, const int *starts, int e, int *ea, int *eb);
// 0 for an anticlockwise polygon of n (u, v) points, -1 otherwise.
int is_boundary_anticlockwise(const double *points, int n);
// -1 with the start points of the first crossing segments of closed
// polygons p and q, else 0. Segments that only touch at their ends do not cross.
int find_polygons_crossing(const double *p, int np, const double *q, int nq, int *i, int *j);
// The point of line p0-p1 nearest to line q0-q1. 0, or -1 with p0.
int segment_crossing_point(const double *p0, const double *p1, const double *q0, const double *q1, double *point);
// The (u,v) of every point of edge record index on both faces, keeping its
// end pairs. 0, or -1.
int refresh_edge_uv_points(Gco_data *gco_data, Ogl_edge_record *edges, int index, Facet_point_set *points);
