// B-rep analysis and simplification: the gap tolerance measurement of a solid
// with the attributes it stores, the quality report of the analyse option,
// the recognisers that find simpler forms of freeform curves and surfaces,
// the edge tolerance improvement, and the simplification driver that the
// post-read listing runs. The topology check, the face shape checks and the
// edge sampling these build on are declared in brep/solid_checks.h.
#pragma once

struct GCO_block_struct;
struct Gco_data;
struct Gco_face;
struct Gco_pcurve;
struct Gco_string;
struct Gco_conic;
struct Gco_psurface;
struct Gco_srevolution;
struct Gco_tcylinder;
struct Gco_plane;

// ---- gap tolerance attributes (codes and names stored on faces, edges, vertices) ------------------------------
constexpr int EDGE_TOL = 5001;
constexpr int VERTEX_TOL = 5002;
constexpr int FACE_EDGE_TOL = 5003;
constexpr int VERTEX_CURVE_TOL = 5004;
constexpr int EDGE_CURVE_LENGTH = 5010;
constexpr int FACE_EDGE_ANGLES = 5020;
constexpr int FACE_SLIVER_WIDTH = 5025;
constexpr int FACE_EDGE_EDGE_WIDTH = 5026;
constexpr int FACE_SELF_INTERSECT = 5030;
constexpr int FACE_MIN_WIDTH = 5035;
constexpr int FACE_SPLIT_DOMAINS = 5040;
constexpr int EDGE_TYPE_AND_FORM = 5101;

// ---- gap tolerance measurement ---------------------------------------------------------------------------------
// The working lists of one measuring (faces, listed edges and vertices with
// their gap records); made and freed by check_viewer_tols.
struct Viewer_tol_work;

// Measures the gaps and face shapes of the brep or open solid solid_id and
// replaces its gap tolerance attributes. A tolerance of 0 or less switches
// its test off (sliver; spike; self-intersection and split domain). 0, or
// negative when an edge or vertex measurement failed (attributes stored all
// the same).
int check_viewer_tols(Gco_data *gco_data, int solid_id, double sliver_tol, double width_tol, double intersect_tol);
// The steps of check_viewer_tols on its working lists.
int collect_solid_edges_and_vertices(Gco_data *gco_data, int solid_id, Viewer_tol_work *work);
int measure_edge_gaps(Gco_data *gco_data, Viewer_tol_work *work);
int measure_vertex_surface_gaps(Gco_data *gco_data, Viewer_tol_work *work);
void link_edge_and_vertex_records(Gco_data *gco_data, Viewer_tol_work *work);
void measure_vertex_max_surface_gap(Gco_data *gco_data, Viewer_tol_work *work);
void measure_vertex_curve_gaps(Gco_data *gco_data, Viewer_tol_work *work);
// Removes the gap tolerance attributes of the solid's faces, edges and
// vertices. 0.
int clear_solid_tolerance_attributes(Gco_data *gco_data, int solid_id);

// ---- quality analysis report ----------------------------------------------------------------------------------
// Reports every brep and open solid of the block with the "#AMSG" lines,
// measuring each sound one at tol, then the part totals and the hooked ends
// of the block's pcurves. May append records and move the block's array:
// the caller takes gco_data, num_ents and nalloc from the block afterwards.
// 0.
int analyse_solids(GCO_block_struct *block, double tol);
// Splits the edges through the poles of sphere faces and of surfaces of
// revolution with a conic generator. The sum of the per-solid results.
int split_pole_edges_of_all_solids(GCO_block_struct *block);
int split_pole_edges_of_solid(GCO_block_struct *block, int solid_index);
// FACE_EDGE_ANGLES values of the face computed afresh, one per slot. 0.
int compute_face_edge_angles(Gco_data *gco_data, int face_id, double tol, double *values);
void print_face_edge_points(Gco_data *gco_data, int face_id, int count, double spacing, const char *prefix);
void print_edge_points(Gco_data *gco_data, int edge_id, int direction, int count, double spacing,
                       const char *prefix);
// Loop joints whose edges share no vertex / whose edge follows itself, with
// their "#AMSG4" lines. 0, or -1 when face_id is no face.
int check_face_vertex_connectivity(GCO_block_struct *block, int face_id, int *count);
int check_face_edge_adjacency(GCO_block_struct *block, int face_id, int *count);
// Sense +1 when the shell seems to point outwards, -1 inwards. 0, or -1
// when undecided or the solid or shell is unfit.
int check_shell_orientation(Gco_data *gco_data, int solid_id, int shell, int *sense);

// ---- curves to lines and arcs ----------------------------------------------------------------------------------
// (simplify_pcurve_to_line is declared in brep/face_segments.h.)
// 0 with a new arc conic in *arc when the pcurve is a circular arc within
// tol, else -1 with nothing allocated.
int simplify_pcurve_to_arc(Gco_pcurve *pcurve, double tol, Gco_conic **arc);

// ---- analytic surface recognition ------------------------------------------------------------------------------
// Each returns 0 with new entity data owned by the caller, or -1 leaving the
// given surface as it was and nothing allocated.
int simplify_psurface_to_srev(Gco_psurface *psurface, Gco_srevolution **srevolution, double tol);
// *surface a Gco_cylinder, Gco_cone, Gco_sphere or Gco_torus by *type (31 to
// 34); *sense -1 when a face on the new surface must be reversed.
int simplify_srev_to_analytic(Gco_srevolution *srevolution, double tol, void **surface, int *type, int *sense);
int simplify_psurface_to_tcylinder(Gco_psurface *psurface, Gco_tcylinder **tcylinder, double tol);
int simplify_tcylinder_to_plane(Gco_tcylinder *tcylinder, Gco_plane **plane);

// ---- point and curve massage onto surface intersections --------------------------------------------------------
// Moves point onto the intersection of surfaces a and b (damped Newton).
// uv_a, uv_b in/out (start values when start is 1). 0 converged, -1.
int move_point_to_surface_intersection(Gco_data *gco_data, int surface_a, int surface_b, double x, double *point,
                                       double *normal_a, double *normal_b, double *uv_a, double *uv_b, int start);
// Moves the control points of the B-spline (n absolute points, n weights,
// n + degree - 1 knots) onto the intersection of a and b (b -1: onto a),
// refining knots where needed, and writes the result into target. 0 within
// t everywhere, else non-zero (target unchanged unless the curve was
// written). level: 0 from outside.
int massage_bspline_onto_intersection(Gco_data *gco_data, int surface_a, int surface_b, Gco_pcurve *target, double t,
                                      int n, int degree, const double *knots, const double *points,
                                      const double *weights, int rational, int level);

// ---- edge tolerance improvement --------------------------------------------------------------------------------
// Rebuilds every sharp edge of the solid whose EDGE_TOL exceeds x on the
// intersection of its faces; with report 1 each improvement goes to the
// progress file. 0, or -1 when the entity is not a brep or open solid.
int improve_solid_edge_tolerances(Gco_data *gco_data, int solid_id, double x, int report);
int improve_edge_tolerance(Gco_data *gco_data, int edge_id, double x);
int remeasure_edge_tolerance(Gco_data *gco_data, int edge_id, double *tolerance);
int fit_plane_srev_section(Gco_data *gco_data, int edge_id, int surface1, int surface2, double x);
int fit_plane_tcylinder_section(Gco_data *gco_data, int edge_id, int surface1, int surface2, double x);
int massage_edge_curve_to_intersection(Gco_data *gco_data, int edge_id, int surface1, int surface2, double x);
int move_vertex_to_surface_intersection(Gco_data *gco_data, int vertex_id, int surface1, int surface2, double x);

// ---- simplification driver -------------------------------------------------------------------------------------
// Replaces face surfaces and edge curves of the solids among the first
// count records by simpler forms, as the run's simplification modes ask.
// The number of entities simplified (never negative).
int simplify_solids(Gco_data *gco_data, int count, double surface_tolerance, double curve_tolerance);

// Turns the face over in place: dirn and every slot's direction negated,
// each slot's (u,v) curve reversed, the slots of each loop (edge ids,
// directions, curves) put in reverse order.
void reverse_face(Gco_face **face);
