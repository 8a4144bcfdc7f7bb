// Facetting of B-rep solids: the records that describe one solid while it is
// tessellated (its faces as surface blocks with their parameter grids, its
// edge curves with their facet points and (u,v) positions on both faces, its
// vertices, and the store of facet points and facets), the run's facetting
// settings, and the facetting services that the geometry conversion calls.
// The geometry side of the facets (surface grids, edge points, vertex fixes)
// is in geometry/patches.h.
#pragma once

struct Gco_data;
struct Gco_pcurve;
struct Gco_string;
struct Facet_polygon;

// ---- run settings ----------------------------------------------------------------------------
// The chordal tolerance of the facetting in model units; negative until the
// option facet_tol or KSL_SURF_FACET_TOL sets it (the facetting then uses
// 0.01 / units).
extern double facet_tolerance;
// 1 (danisk's soldiags options) makes the facet routines trace through the
// INFO printer; 0 at start.
extern int facet_debug_switch;
// facet_tolerance when it is set, else 0.01 mm in model units.
double current_facet_tolerance(void);

// ---- records ------------------------------------------------------------------------------------
// One face of the solid being facetted.
struct Facet_surface_block {
    int surface;            // gco id of the face's base surface
    int surface_type;       // its entity type
    int direction;          // face sense, +1 or -1
    int nloops;
    int *loop_edges;        // edges per loop
    int *edges;             // 2 n: the edge gco ids in loop order, then their edge record indices
    int nu, nv;             // grid sizes; 0 until a grid is made
    double *u_values;       // nu ascending values, owned
    double *v_values;       // nv ascending values, owned
};

// One edge curve of the solid.
struct Facet_edge_record {
    int curve;              // gco id of the edge's 3D curve
    int npoints;            // facet points of the edge, segments + 1
    int refined;            // point count after a refinement, 0 when none
    int reserved;
    double *params;         // npoints curve parameters, 0 at the start, 1 at the end
    int vertex[2];          // vertex records at the curve's two ends (not ordered)
    int face_pos[2];        // the edge's index in edgeptr of face 0 and of face 1
    int face[2];            // gco ids of face 0 and face 1, -1 when absent
    int block[2];           // each face's Facet_surface_block index
    double range[2][2];     // each face's (u,v) curve parameter at the edge's first and last point
    double start[3];        // first point
    double end[3];          // last point
    int *point_ids;         // npoints facet point numbers
    double *uv;             // 4 npoints: face 0's (u, v) pairs, then face 1's
};

// One vertex of the solid.
struct Facet_vertex_record {
    int point_id;           // facet point number
    double point[3];
    int nedges;
    int *edges;             // edge record indices
    int *ends;              // 0 when the vertex starts that edge, 1 when it ends it
};

// The facet points and facets of one solid.
struct Facet_point_store {
    int npoints;            // points used: the next free point number
    int nfacets;            // facets stored
    double *points;         // 3 doubles per point, indexed by point number
    Facet_polygon *facets;
    int points_allocated;
    int facets_allocated;
    int growth;             // extra points added at every growth
};

// ---- facetting services ----------------------------------------------------------------------------
// Number of segments that keeps the curve (data with its GCO type code)
// within tol of its chords; 0 for an unsupported type.
int eval_curve_nsegs(void *curve, int type, double tol);
// count + 1 points (3 doubles each) and normalised parameters of the curve
// divided into count segments. 0, -1 on failure, 1 for another type.
int eval_curve_seg_points(void *curve, int type, int count, double *points, double *params);
// The segment distribution of a pcurve at the run's facet tolerance: four
// entries per knot span after the start, cumulative counts, parameters and
// one flag per entry, *n the entries after the start. 0, or -1.
int pcurve_segment_distribution(Gco_pcurve *pcurve, double *counts, double *params, int *flags, int *n);
// out[0 .. count]: the parameters where the cumulative count of the table
// (n + 1 entries) reaches 0, 1, ..., count, linear between entries.
void distribute_params_by_segments(int n, const double *counts, const double *params, int count, double *out);
// Raises the counts of the edge's pcurve table where its segment mid points
// stray from its first face's surface. 0, or -1 when the edge is no such
// face edge or on failure.
int refine_edge_nsegs_on_surface(Gco_data *gco_data, Facet_edge_record *edge, double tol, int n, double *params,
                                 double *counts);
// Recomputes the (u,v) points of all the edge's points on both faces,
// keeping the given end pairs (first and last on face 0, then on face 1).
// 0, or -1 after its own message.
int eval_edge_uv_points(Gco_data *gco_data, Facet_edge_record *edge, const double *ends, Facet_point_store *store);
// The (u,v) grid of the face of surface block index. 0, or -1.
int get_surface_facet_grid(Gco_data *gco_data, int index, Facet_surface_block *blocks, double tol);
