// Free-form curves and surfaces of the model and the surfaces generated from
// curves: the pcurve (type 6), psurface (7), tabulated cylinder (8), surface
// of revolution (9) and ruled surface (10), the generator record that holds a
// private copy of a curve, and the evaluation caches that four of them carry.
// Included by gco/gco.h; evaluation lives in geometry/.
//
// Knot convention: degree p and n control points store p + n - 1 knots (the
// clamped vector without its outermost knot at each end). Control points are
// x, y, z, w with x, y, z not multiplied by the weight.
#pragma once

#include <cstddef>
#include <cstdint>

struct Gco_string;
struct Gco_conic;
struct Gco_pcurve;

// ---- evaluation caches -----------------------------------------------------------------
// Built on first use by the geometry code, never copied, dropped by every
// change of the entity's geometry and freed with the entity. The entity owns
// its cache, the cache every array and curve it points to.

struct Gco_pcurve_segment_data {
    int nbreaks;
    double *break_params;   // nbreaks breakpoint parameters
    int *break_index;       // an index per breakpoint, in step with break_params
    int nsamples;
    double *sample_params;  // nsamples increasing parameters; may be break_params itself
    double *samples;        // 6 doubles per sample: model point (origin included), first derivative
    // Rational curves: npoints x (x w, y w, z w, w), so that evaluation does
    // not weight every control point again on every call; null otherwise.
    double *weighted_points;
    // The projection's bounds of the samples run by run of a few chords,
    // made at the cache's second projection so that a query can pass over
    // the runs that cannot hold its foot; null until then and whenever the
    // samples change.
    double *chord_runs;
    int projections;        // projections made on this cache, up to the one that made chord_runs
};

struct Gco_psurface_segment_data {
    int nu;
    double *u_breaks;       // the distinct u knot values
    int *u_mults;           // their multiplicities
    int nv;
    double *v_breaks;
    int *v_mults;
    double *u_iso_params;   // nu values, or 2 nu - 1 with mid-span iso-curves
    Gco_pcurve **u_iso_curves;  // one per u iso parameter, null until made
    double *v_iso_params;
    Gco_pcurve **v_iso_curves;
    // Entries of the iso arrays, set by the builder; 0 leaves the count to be
    // derived from the parameters, which misjudges a short last span.
    int u_iso_count;
    int v_iso_count;
    // Rational surfaces: nrows x ncols x (x w, y w, z w, w), rows in order;
    // null otherwise and in a table made for the cell tree alone.
    double *weighted_poles;
    // The grid of iso-curves a failed inversion restarts from (constant u
    // [0 .. 2], then constant v [3 .. 5]) with the parameters they were made
    // at, kept with their own caches so that the next restart on the same
    // surface projects at once; null until a restart needs them.
    Gco_pcurve *restart_curves[6];
    double restart_params[6];
    // The bounding boxes of the knot-span cells in a tree, from which a
    // cold inversion takes its start: one block made by the kernel on first
    // use and freed with the rest; null until then.
    void *cell_tree;
    // 1 for a table made for the cell tree alone (no weighted poles, knots
    // or iso-curves), which the iso-curve searches build in full.
    int cells_only;
};

struct Gco_srevolution_segment_data {
    int count;
    double *params;         // generator parameters, 0.1 % .. 99.9 % of its range
    Gco_conic **circles;    // the circle traced by the generator point at each, null until made
};

struct Gco_tcylinder_segment_data {
    int count;
    double *params;         // generator parameters spread over its range
    double *points;         // 3 doubles per parameter: the generator points
};

// ---- storage ---------------------------------------------------------------------------
// A copy of count doubles taken through the library's allocator; null when
// storage is exhausted (not reported here).
double *copy_double_array(const double *source, std::size_t count);

// ---- pcurve ------------------------------------------------------------------------------

struct Gco_pcurve {
    int gco_type;           // 6
    char type;              // 'z' Bezier, 's' uniform B-spline, 'n' NURBS; 0 when empty
    short degree;
    short npoints;
    double *points;         // npoints x (x, y, z, w)
    double *knots;          // degree + npoints - 1 values
    double origin[3];       // 'n' control points are relative to it
    short trim;             // 1: only the part between the extents is used
    double extents[2];
    short uniform;
    short rational;
    short closed;
    short iges_type;
    short planar;
    // Two 32-bit ids that the CATIA V4 face reader keeps on an edge's uv
    // curve, as low halves (0, 1) and high parts (2, 3); 0 on creation and
    // kept by every copy.
    short uv_ids[4];
    Gco_pcurve_segment_data *segment_data;
};

constexpr int GCO_CREATE_PCURVE_S = 700;
constexpr int GCO_CREATE_PCURVE_Z = 701;
constexpr int GCO_CREATE_PCURVE_N = 702;

// Fills m knots for degree p: p zeros, then 1, 2, ..., n - p, the last value
// repeated so that it also occurs p times (n = m - p + 1). 0, or -1 (nothing
// written) when p < 1 or m < 1.
int make_uniform_knots(int degree, int count, double *knots);

// Mode first; the arguments after npoints are read only by mode 702. Every
// array is copied. Modes 700 and 701 generate uniform knots; 0 gives an empty
// pcurve, -1 a default quadratic Bezier. Null after a GCO_ERR report.
Gco_pcurve *create_pcurve(int mode, int degree = 0, int npoints = 0, const double *points = nullptr,
                          const double *knots = nullptr, const double *origin = nullptr, int trim = 0,
                          const double *extents = nullptr, int uniform = 0, int rational = 0,
                          int closed = 0, int iges_type = 0, int planar = 0);
Gco_pcurve *copy_pcurve(Gco_pcurve **pcurve);
void free_pcurve(Gco_pcurve **pcurve);

// ---- psurface ---------------------------------------------------------------------------

struct Gco_psurface {
    int gco_type;           // 7
    char type;              // 'z', 's', 'n'; 0 when empty
    short degree_u;
    short degree_v;
    short ncols;            // control points per row (u)
    short nrows;            // rows (v)
    double extra_value;
    double **rows;          // nrows pointers into one block of nrows x ncols x 4 doubles
    double *uknots;         // 'n' only: ncols + degree_u - 1 values
    double *vknots;         // 'n' only: nrows + degree_v - 1 values
    double origin[3];       // added to every evaluated point
    short uniform_u;
    short uniform_v;
    short rational;
    short uclosed;
    short vclosed;
    short iges_type;
    short planar;
    short degenerate_codes; // 0 not computed, else 4 v code + u code + 1
    short reserved[2];
    short pdegen;           // reader's mark: 5 a boundary strip collapsed, 6 partly collapsed
    Gco_psurface_segment_data *segment_data;
};

constexpr int GCO_CREATE_PSURFACE_S = 800;
constexpr int GCO_CREATE_PSURFACE_Z = 801;
constexpr int GCO_CREATE_PSURFACE_N = 802;

// points: nrows x ncols x 4 doubles, row after row. Knots, origin and flags
// are read only by mode 802. extra_value is the value the surface carries
// (copies and the viewer file keep it); callers that have none pass 0. It is
// neither a cache (the segment data is built on first use) nor a list of
// weights (they travel as the points' fourth doubles).
Gco_psurface *create_psurface(int mode, int degree_u = 0, int degree_v = 0, int ncols = 0, int nrows = 0,
                              const double *points = nullptr, double extra_value = 0.0,
                              const double *uknots = nullptr, const double *vknots = nullptr,
                              const double *origin = nullptr, int uniform_u = 0, int uniform_v = 0,
                              int rational = 0, int uclosed = 0, int vclosed = 0, int iges_type = 0,
                              int planar = 0);
Gco_psurface *copy_psurface(Gco_psurface **psurface);
void free_psurface(Gco_psurface **psurface);
// Makes control point coordinates that agree within tol along the boundary
// runs, the row and column starts and the corners exactly equal, and corner
// coordinates near 0 exactly 0. Weights are never changed; the evaluation
// cache is dropped when a coordinate moves.
void snap_psurface_boundary(Gco_psurface *psurface, double tol);

// ---- generator and generated surfaces ----------------------------------------------------

constexpr int GCO_GENERATOR_KIND = 20;

struct Gco_generator {
    int kind;               // 20
    char gen_type;          // 1 point, 2 conic, 3 string, 6 pcurve, 7 psurface; 0 when empty
    void *curve;            // the held curve's own structure; owned
};

constexpr int GCO_CREATE_GENERATOR = 1200;
constexpr int GCO_CREATE_TCYLINDER = 1100;
constexpr int GCO_CREATE_SREVOLUTION = 1300;
constexpr int GCO_CREATE_RSURFACE = 1400;

// curve_address is the address of the source curve's pointer (a
// Gco_point **, Gco_conic **, ... by gen_type); the curve is deep-copied.
Gco_generator *create_generator(int mode, int gen_type = 0, void *curve_address = nullptr);
Gco_generator *copy_generator(Gco_generator **generator);
void free_generator(Gco_generator **generator);
// Frees a curve of a generator's types (point, conic, string, pcurve,
// psurface) through its type's free routine, which nulls the pointer; a
// curve of another type is left alone.
void free_generator_curve(int gen_type, void **curve);

struct Gco_tcylinder {
    int gco_type;           // 8
    double low_bound;       // v at the directrix's first point
    double high_bound;      // v at its second point
    Gco_generator *directrix;   // a one-section two-point string for evaluation
    Gco_generator *generator;   // the swept curve, u
    Gco_tcylinder_segment_data *segment_data;
};

struct Gco_srevolution {
    int gco_type;           // 9
    Gco_string *axis;       // one section of two points, first to second
    double start_angle;
    double end_angle;
    Gco_generator *generator;
    Gco_srevolution_segment_data *segment_data;
};

struct Gco_rsurface {
    int gco_type;           // 10
    int jdir;               // 0 start of curve 1 to start of curve 2; 1 to the end of curve 2
    int pform;              // 0 relative parameter, 1 relative distance
    double Vstart;
    double Vend;
    Gco_string *ref_string;
    Gco_generator **generators;  // two: curve 1 and curve 2
};

// The curve arguments are addresses of the sources' pointers, copied.
Gco_tcylinder *create_tcylinder(int mode, double low_bound = 0.0, double high_bound = 1.0,
                                int directrix_type = 0, void *directrix_address = nullptr,
                                int generator_type = 0, void *generator_address = nullptr);
Gco_tcylinder *copy_tcylinder(Gco_tcylinder **tcylinder);
void free_tcylinder(Gco_tcylinder **tcylinder);

Gco_srevolution *create_srevolution(int mode, double start_angle = 0.0, double end_angle = 0.0,
                                    Gco_string **axis = nullptr, Gco_generator **generator = nullptr);
Gco_srevolution *copy_srevolution(Gco_srevolution **srevolution);
void free_srevolution(Gco_srevolution **srevolution);

Gco_rsurface *create_rsurface(int mode, int jdir = 0, int pform = 0, double Vstart = 0.0, double Vend = 0.0,
                              Gco_string **ref_string = nullptr, Gco_generator **generator1 = nullptr,
                              Gco_generator **generator2 = nullptr);
Gco_rsurface *copy_rsurface(Gco_rsurface **rsurface);
void free_rsurface(Gco_rsurface **rsurface);

// ---- cache release -------------------------------------------------------------------------
// Each frees the cache whose pointer's address is given with everything it
// owns and sets the pointer to null; a null cache is left alone. Silent.
void free_pcurve_segment_data(Gco_pcurve_segment_data **data);
void free_psurface_segment_data(Gco_psurface_segment_data **data);
void free_srevolution_segment_data(Gco_srevolution_segment_data **data);
void free_tcylinder_segment_data(Gco_tcylinder_segment_data **data);
