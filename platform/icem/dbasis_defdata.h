// Definition records of the ICEM Surf database layer: the data from which the
// creators of DbasisM build curves, surfaces, faces and shells, and into which
// the queries copy material and work-plane data. Records are plain holders;
// the checks of their contents are made when an entity is created from them.
//
// Ownership: arrays placed in a spline record must come from malloc; the
// record frees them with free() when it is destroyed. A curve or surface
// wrapper given a record with the "take over" flag true destroys it; a face
// owns its surface wrapper and its loops, a loop its directed edges, a
// directed edge its 2D and 3D curve wrappers, and a shell its faces and the
// edges and vertices of its two lists. Pointers from a directed edge to its
// edge, from an edge to its uses and vertices are not owning.
#pragma once

#include "platform/icem/icgc.h"

class DbasisErrorDescription;
struct DbasisDefDataEdge;
struct DbasisDefDataVertex;

// ---- curves and surfaces ---------------------------------------------------------

// A B-spline curve in space (dimension 3) or in the (u,v) plane of a surface
// (dimension 2): distinct knots with multiplicities of the full knot vector
// (n_poles + degree + 1 knots), poles as dimension Cartesian values each,
// weights per pole or null for a non-rational curve.
struct DbasisDefDataSplCurve {
    int dimension = 3;
    int degree = 0;
    int n_poles = 0;
    int n_knots = 0;
    int *multiplicities = nullptr;
    double *knots = nullptr;
    double *poles = nullptr;
    double *weights = nullptr;
    bool bezier = false;

    DbasisDefDataSplCurve() = default;
    ~DbasisDefDataSplCurve();
    DbasisDefDataSplCurve(const DbasisDefDataSplCurve &) = delete;
    DbasisDefDataSplCurve &operator=(const DbasisDefDataSplCurve &) = delete;
};

// A B-spline surface: poles row by row, u varying fastest, three values each.
struct DbasisDefDataSplSurface {
    int degree_u = 0, degree_v = 0;
    int n_poles_u = 0, n_poles_v = 0;
    int n_knots_u = 0, n_knots_v = 0;
    int *multiplicities_u = nullptr, *multiplicities_v = nullptr;
    double *knots_u = nullptr, *knots_v = nullptr;
    double *poles = nullptr;
    double *weights = nullptr;
    bool bezier = false;

    DbasisDefDataSplSurface() = default;
    ~DbasisDefDataSplSurface();
    DbasisDefDataSplSurface(const DbasisDefDataSplSurface &) = delete;
    DbasisDefDataSplSurface &operator=(const DbasisDefDataSplSurface &) = delete;
};

// An ellipse: centre, major and minor axis vectors (their lengths are the
// half-axes), minor/major ratio and the parameter range (start, end) in
// radians of the parametric form centre + cos t major + sin t minor.
struct DbasisDefDataEllipse {
    double centre[3];
    double major[3];
    double minor[3];
    double ratio;
    double angles[2];
    DbasisDefDataEllipse(const double centre[3], const double major[3], const double minor[3], double ratio,
                         const double angles[2]);
};

// A line from a start point along a vector; parameter 0 at the start, 1 at
// start + vector.
struct DbasisDefDataLine {
    double start[3];
    double vector[3];
    DbasisDefDataLine(const double start[3], const double vector[3]);
};

// One curve of any of the three kinds, as edges and directed edges hold them.
struct DbasisDefDataCurve {
    DbasisDefDataSplCurve *spline = nullptr;
    DbasisDefDataEllipse *ellipse = nullptr;
    DbasisDefDataLine *line = nullptr;
    bool owns = false;
    DbasisDefDataCurve(DbasisDefDataSplCurve *record, bool take_over);
    DbasisDefDataCurve(DbasisDefDataEllipse *record, bool take_over);
    DbasisDefDataCurve(DbasisDefDataLine *record, bool take_over);
    ~DbasisDefDataCurve();
    DbasisDefDataCurve(const DbasisDefDataCurve &) = delete;
    DbasisDefDataCurve &operator=(const DbasisDefDataCurve &) = delete;
};

// The base surface of a face.
struct DbasisDefDataSurface {
    DbasisDefDataSplSurface *spline = nullptr;
    bool owns = false;
    void set(DbasisDefDataSplSurface *record, bool take_over);
    DbasisDefDataSurface() = default;
    ~DbasisDefDataSurface();
    DbasisDefDataSurface(const DbasisDefDataSurface &) = delete;
    DbasisDefDataSurface &operator=(const DbasisDefDataSurface &) = delete;
};

// ---- topology ------------------------------------------------------------------

// A vertex at a point. The two flags are stored as given.
struct DbasisDefDataVertex {
    double point[3];
    double tolerance;
    bool flag_a, flag_b;
    DbasisDefDataVertex(const double point[3], double tolerance, bool flag_a, bool flag_b);
    bool is_valid(DbasisErrorDescription *problem, bool deep, bool repair,
                  const IcArray<DbasisDefDataEdge *> *edges, const IcArray<DbasisDefDataVertex *> *vertices) const;
};

struct DbasisDefDataDirEdge;

// One use of an edge by a directed edge, with the sense of that use.
struct DbasisDefDataEdgeUse {
    DbasisDefDataDirEdge *diredge = nullptr;
    bool sense = false;
};

// An edge of a shell: its 3D curve (null for an edge without geometry), the
// directed edges that use it (the first one made it), its parameter range on
// the curve, tolerance, a kind value (1 with geometry, 2 without) and its
// start and end vertices.
struct DbasisDefDataEdge {
    DbasisDefDataCurve *curve = nullptr;
    IcArray<DbasisDefDataEdgeUse> uses;  // further uses, after the one that made the edge
    DbasisDefDataDirEdge *maker = nullptr;
    bool sense = false;
    double range[2];
    double tolerance;
    int ynu;
    DbasisDefDataVertex *start_vertex = nullptr;
    DbasisDefDataVertex *end_vertex = nullptr;
    DbasisDefDataEdge(DbasisDefDataCurve *curve, DbasisDefDataDirEdge *maker, bool sense, const double range[2],
                      double tolerance, int ynu);
    ~DbasisDefDataEdge();
    DbasisDefDataEdge(const DbasisDefDataEdge &) = delete;
    DbasisDefDataEdge &operator=(const DbasisDefDataEdge &) = delete;
    bool is_valid(DbasisErrorDescription *problem, bool deep, bool repair,
                  const IcArray<DbasisDefDataEdge *> *edges, const IcArray<DbasisDefDataVertex *> *vertices) const;
};

// A directed edge of a loop: its curve in the surface's (u,v) plane with the
// range used and whether that curve runs against the loop; for a face on its
// own the 3D curve with its range; in a shell the shared edge.
struct DbasisDefDataDirEdge {
    DbasisDefDataCurve *curve_2d = nullptr;
    double range_2d[2];
    bool reversed_2d;
    DbasisDefDataCurve *curve_3d = nullptr;
    bool reversed;        // the loop uses the 3D edge against its curve
    double range_3d[2];
    bool sense_3d;        // in a shell: the sense of the use of the edge
    bool reversed_alone;  // face on its own, used against its 3D curve
    DbasisDefDataEdge *edge = nullptr;
    DbasisDefDataDirEdge(DbasisDefDataCurve *curve_2d, const double range_2d[2], bool reversed_2d,
                         DbasisDefDataCurve *curve_3d, void *reserved, bool reversed, const double range_3d[2],
                         bool reversed_alone);
    ~DbasisDefDataDirEdge();
    DbasisDefDataDirEdge(const DbasisDefDataDirEdge &) = delete;
    DbasisDefDataDirEdge &operator=(const DbasisDefDataDirEdge &) = delete;
    bool is_valid(DbasisErrorDescription *problem, bool deep, bool repair,
                  const IcArray<DbasisDefDataEdge *> *edges, const IcArray<DbasisDefDataVertex *> *vertices) const;
};

// A loop: its directed edges in order.
struct DbasisDefDataLoop {
    IcArray<DbasisDefDataDirEdge *> diredges;
    DbasisDefDataLoop() = default;
    ~DbasisDefDataLoop();
    DbasisDefDataLoop(const DbasisDefDataLoop &) = delete;
    DbasisDefDataLoop &operator=(const DbasisDefDataLoop &) = delete;
    bool is_valid(DbasisErrorDescription *problem, bool deep, bool repair,
                  const IcArray<DbasisDefDataEdge *> *edges, const IcArray<DbasisDefDataVertex *> *vertices) const;
};

// A face: its surface, one outer loop and any number of inner loops.
struct DbasisDefDataFace {
    DbasisDefDataSurface *surface = nullptr;
    IcArray<DbasisDefDataLoop *> outer_loops;
    IcArray<DbasisDefDataLoop *> inner_loops;
    DbasisDefDataFace() = default;
    ~DbasisDefDataFace();
    DbasisDefDataFace(const DbasisDefDataFace &) = delete;
    DbasisDefDataFace &operator=(const DbasisDefDataFace &) = delete;
    bool is_valid(DbasisErrorDescription *problem, bool deep, bool repair,
                  const IcArray<DbasisDefDataEdge *> *edges, const IcArray<DbasisDefDataVertex *> *vertices) const;
};

// A shell: its faces and the edges and vertices they share.
struct DbasisDefDataShell {
    IcArray<DbasisDefDataFace *> faces;
    IcArray<DbasisDefDataEdge *> shell_edge_list;
    IcArray<DbasisDefDataVertex *> shell_vertex_list;
    double tolerance_a = 0.0;  // both hold the shell's edge (sewing) tolerance
    double tolerance_b = 0.0;
    DbasisDefDataShell() = default;
    ~DbasisDefDataShell();
    DbasisDefDataShell(const DbasisDefDataShell &) = delete;
    DbasisDefDataShell &operator=(const DbasisDefDataShell &) = delete;
    bool is_valid(DbasisErrorDescription *problem, bool deep, bool repair,
                  const IcArray<DbasisDefDataEdge *> *edges, const IcArray<DbasisDefDataVertex *> *vertices) const;
};

// ---- work planes and materials -----------------------------------------------------

// A work plane: origin, first axis (x direction) and second axis (the plane's
// normal), and a display size.
struct DbasisDefDataWPlane {
    double origin[3] = {0, 0, 0};
    double first_axis[3] = {1, 0, 0};
    double second_axis[3] = {0, 0, 1};
    double size = 0.0;
    DbasisDefDataWPlane() = default;
    DbasisDefDataWPlane(const double origin[3], const double first_axis[3], const double second_axis[3],
                        double size);
};

// Material data: the four colours as red, green, blue and the colour's
// fourth value (its alpha), and the scalar properties.
struct DbasisDefDataMaterial {
    double diffuse[4] = {0, 0, 0, 1};
    double ambient[4] = {0, 0, 0, 1};
    double specular[4] = {0, 0, 0, 1};
    double emissive[4] = {0, 0, 0, 1};
    double shininess = 0.0;
    double transparency = 0.0;
    double bump_intensity = 0.0;
    double bump_softness = 0.0;
    double reflection = 0.0;
    double refraction = 0.0;
    int backface = 0;
    int texture_mode = 0;
};

struct DbasisDefDataMaterialTextures {
    IcString color_texture_file_name;
    IcString bumpmap_texture_file_name;
    IcString reflmap_texture_file_name;
    IcString material_type_name;
    IcString material_group_name;
};

// Display parameters: the material number of the entity's shading. One
// record type per kind of display parameter.
template <int Kind>
struct DbasisDefDataDisplayPar {
    int material = -1;
};
using DbasisDefDataDisplayGroupPar = DbasisDefDataDisplayPar<1>;
using DbasisDefDataDisplaySurfacePar = DbasisDefDataDisplayPar<19>;
using DbasisDefDataDisplayScanPar = DbasisDefDataDisplayPar<20>;
using DbasisDefDataDisplayShellPar = DbasisDefDataDisplayPar<31>;
using DbasisDefDataDisplayFacePar = DbasisDefDataDisplayPar<32>;
