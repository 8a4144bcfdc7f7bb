// Preparation of a GCO block for the CATIA V4 write leg: the preparation
// steps the entry runs once on the whole block (and six of them on the
// temporary block of a primitive solid), the face and solid conversions they
// call, and the fixing of a face's uv edge curves into Bezier segments that
// each stay inside one patch of the face's surface.
//
// Tolerances are multiples of the run's model size (catia_writer.model_size)
// and of the unit factor (translator_options.units). An entity that a step
// drops gets he_id -1; every later step and writer skips it. Counters passed
// as "failures" are the caller's count of entities that will not be written.
#pragma once

struct Gco_data;
struct Gco_pcurve;
struct Gco_psurface;
struct GCO_block_struct;
struct Facet_point_set;

// The run's model size (10000 / unit factor until the entry settles it)
// and unit factor, of which the preparation's tolerances are multiples.
double prep_model_size();
double prep_unit_factor();

// ---- the records the steps walk -------------------------------------------------------------------
// The walks of the steps over the entry's block look only at the records that
// may need work (see Prep_walk_index): begin_prep_walks looks at every
// record once, end_prep_walks sends every walk over every record again. A
// walk over any other block looks at every record.
enum Prep_walk_kind {
    PREP_WALK_TOPOLOGY,            // vertices, edges, faces and solids
    PREP_WALK_CURVES_SURFACES,     // pcurves and surfaces that become psurfaces
};
void begin_prep_walks(GCO_block_struct *block);
void end_prep_walks(void);
// The first record at or after id that a walk of the kind over the block
// looks at, or the block's num_ents when there is none.
int next_prep_record(GCO_block_struct *block, Prep_walk_kind kind, int id);

// ---- the preparation steps, in the order the entry runs them ----------------------------------------
int prep_simplify_surfaces(Gco_data *gco_data, int num_ents, double tol);
int prep_sew_check(GCO_block_struct *block, int solid, double tol);
// 0, or 1 when the list of faces per surface cannot be had (the pass goes
// on without it: no surface then counts as used by one face alone).
int prep_faces_initial(GCO_block_struct *block, int *failures);
int prep_curves_and_tolerances(GCO_block_struct *block, int *failures);
int prep_solids_to_facets(GCO_block_struct *block, int *failures);
// 0, or -1 when a psurface conversion failed (the step stops there).
int prep_faces_catia(GCO_block_struct *block, int *failures);
int prep_planar_solids(GCO_block_struct *block, int *failures);
void fix_solide_catia(GCO_block_struct *block);
int prep_convert_surfaces(GCO_block_struct *block, int *failures);
int prep_layers(GCO_block_struct *block);

// Every face's surface is converted and reparameterised for that face's uv
// curves: each face after the first on a surface gets a copy of its own.
void separate_shared_surfaces(GCO_block_struct *block);

// ---- face and solid conversions ---------------------------------------------------------------------
enum Sew_check : int {
    SEW_CHECK_SOUND = 0,
    SEW_CHECK_FAILED = -1,  // not a solid, or a neighbour edge not found
    SEW_CHECK_RESEW = -2,   // the solid must be sewn again
};
[[nodiscard]] Sew_check sew_check_edges(GCO_block_struct *block, int solid, double tol);
// The regeneration status when a direction was rescaled, else 0.
int rescale_flat_psurface(Gco_data *gco_data, int face, int surface);
// 0, or -1 when a split failed (*psurface may have been replaced).
int split_rational_psurface(Gco_psurface **psurface);
int convert_analytic_face(Gco_data *gco_data, int face);
// 0 converted (the solid's record holds the facetted solid), -1 failure.
int brep_to_fsol(Gco_data *gco_data, int solid, double tol, double max_tol);
// What one facetting of a solid came to: the results of the face facetting,
// the topology check and the creation, the size estimate, the facet list's
// counts, and the factor for the tolerance of a next attempt (0 none).
struct Facet_solid_run {
    int faces = 0;
    int topology = 0;
    int created = -1;
    int estimate_points = 0, estimate_facets = 0;
    int npoints = 0, nfacets = 0;
    double growth = 0.0;
};
// One facetting of the faces of the solid at tol (facet_tolerance is the
// caller's); first_facet (room for nfaces, may be null) gets each face's
// first facet; keep (may be null) takes over the facet list, which the
// caller then frees. 0 when the solid's record became a facetted solid.
int facet_brep_solid(Gco_data *gco_data, int solid, const int *faces, int nfaces, double tol, double max_tol,
                     Facet_solid_run *run, int *first_facet, Facet_point_set *keep);
// The surface types that surface_to_psurface converts.
bool converts_to_psurface(int type);
// mode 1 leaves a type that is no convertible surface alone; mode 0 removes it.
int surface_to_psurface(Gco_data *gco_data, int id, int mode);
// face may be null (no uv curves to move).
void reduce_small_patches(Gco_psurface *psurface, Gco_data *gco_data, int face, double tol);
// 0, or -1 for a parameter range below 1e-6.
int rescale_psurface_params(Gco_psurface *psurface, Gco_data *gco_data, int face, int nbu, double *u_values,
                            int nbv, double *v_values);
// The largest control polygon length along u (direction 1) or v (2) over
// the rows (columns) that the parameter rescaling measures.
double psurface_polygon_length(const Gco_psurface *psurface, int direction);
// Breakpoint values and patch numbers per direction, new arrays the caller
// frees. 0, or -1 (nothing allocated).
int psurface_breakpoints(const Gco_psurface *psurface, int *nbu, double **u_values, double **u_patches, int *nbv,
                         double **v_values, double **v_patches);
// -1 degenerate, 0 not.
int is_degenerate_edge(Gco_data *gco_data, int edge, double tol);

// ---- uv edge curves in patch form ---------------------------------------------------------------------
// A surface's parameter-to-patch table in one direction: count increasing
// parameter values and their patch coordinates (0 at the surface's start,
// k at the end of patch k).
struct Patch_table {
    int count;
    const double *values;
    const double *coords;
};

// Results: 0 fixed; 1 memory failure; -1 a segment too small that cannot be
// removed, or an unusable uv curve; -2 the curve is one segment too small.
// *out gets the new curve (the caller's) when more than one point is left.
int fix_edge_curve_segments(Gco_data *gco_data, int surface, int curve, int edge, int face, Gco_pcurve *uv,
                            const Patch_table *u_table, const Patch_table *v_table, int check, double tp, double Lu,
                            double Lv, Gco_pcurve **out);
// surface_record: the surface's record alone, evaluated as a one-entity model.
int fix_uv_curve_segments(Gco_pcurve *uv, const Patch_table *u_table, const Patch_table *v_table, int check,
                          Gco_data *surface_record, double tp, double Lu, double Lv, Gco_pcurve **out);

// Pieces of the fixing, for points of two doubles (u, v) per control point.
// breaks: P + 1 values; tolerances gets P + 1 values.
void break_tolerances(const double *breaks, int P, double factor, double *tolerances);
void snap_segment_ends_to_patches(double *points, int n, int d, int Pu, int Pv, const double *Bu, const double *Bv,
                                  double Lu, double Lv);
// Crossing knot values of one segment (d + 1 points from knot a to b) into
// values (room for capacity).
int find_patch_crossings(const double *points, const double *weights, double a, double b, int d, int rational,
                         int Pu, int Pv, const double *Bu, const double *Bv, double Lu, double Lv, int capacity,
                         int *count, double *values);
// Parameters in 0 .. 1 where the segment meets the iso line coordinate =
// value (direction 1 u, 2 v), room for capacity. 0, or -1 with none when
// tol < 1e-11 or the depth passes 20.
int bezier_iso_crossings(const double *points, const double *weights, int d, int rational, double value, double tol,
                         int depth, int direction, int capacity, int *count, double *params);
void map_uv_to_patch_coords(double *points, int n, const Patch_table *u_table, const Patch_table *v_table);
// knots: the stored knots of the piecewise Bezier curve (n + d - 1), kept in
// step with the points; weights one per point (read when rational).
void fit_segments_to_edge_curve(Gco_data *gco_data, int surface, int curve, int edge, int face, double *points,
                                double *weights, double *knots, int *n, int d, int Pu, int Pv, const double *Cu,
                                const double *Cv, double Lu, double Lv);
int remove_small_segments(double *points, double *weights, int *n, double *knots, int d, int rational,
                          Gco_data *surface_record, double tp);
// 0 on both; -2 off one of them; -1 evaluation or projection failed; 10
// memory failure. range: a sub-range when range[1] > range[0].
int check_curve_on_two_surfaces(Gco_data *gco_data, int curve, int surface1, int surface2, const double *range,
                                double tol);
