// A builder of small ICEM Surf databases for the tests of the RERERE read
// leg (and its benchmark): entities made through the database layer's own
// creators in an open database (groups, named points on given layers, lines,
// ellipses and circles, spline curves and surfaces, polygon curves, work
// planes, working vectors, export and double attributes, materials, material
// tables and display parameters, trimmed faces with their loops of directed
// edges and shells of such faces), saved to a file when a test reads one.
// For the dispatch and damage tests it can also put into the database in
// memory what the creators refuse: members of types the layer does not make,
// a work plane held by a group, spline counts that do not add up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"

class Rerere_db_builder {
public:
    Rerere_db_builder();
    ~Rerere_db_builder();
    Rerere_db_builder(const Rerere_db_builder &) = delete;
    Rerere_db_builder &operator=(const Rerere_db_builder &) = delete;

    DbasisDatabase *db() const { return db_; }
    DbasisRelPtr top() const { return db_->get_top_level_group(); }

    // Where the next entities go: the group (null: the top group), the
    // layer and the name; each creator below takes them.
    DbasisRelPtr group(const char *name, const DbasisRelPtr &parent = DbasisRelPtr(), int layer = 0);
    DbasisRelPtr point(double x, double y, double z, const char *name = "", int layer = 0,
                       const DbasisRelPtr &in = DbasisRelPtr());
    DbasisRelPtr line(const double start[3], const double vector[3], const char *name = "",
                      const DbasisRelPtr &in = DbasisRelPtr());
    // An ellipse of the axis vectors (their lengths the half axes) over the
    // parameter range of its parametric form; a circle when both lengths
    // are equal.
    DbasisRelPtr ellipse(const double centre[3], const double axis1[3], const double axis2[3], double t0, double t1,
                         const char *name = "", const DbasisRelPtr &in = DbasisRelPtr());
    // Knots as distinct values with multiplicities of the full knot vector.
    DbasisRelPtr spline_curve(int degree, const std::vector<double> &poles, const std::vector<int> &mults,
                              const std::vector<double> &knots, const std::vector<double> &weights = {},
                              const char *name = "", const DbasisRelPtr &in = DbasisRelPtr());
    // Poles row by row, u fastest.
    DbasisRelPtr spline_surface(int degree_u, int degree_v, int n_u, int n_v, const std::vector<double> &poles,
                                const std::vector<int> &mults_u, const std::vector<double> &knots_u,
                                const std::vector<int> &mults_v, const std::vector<double> &knots_v,
                                const std::vector<double> &weights = {}, const char *name = "",
                                const DbasisRelPtr &in = DbasisRelPtr());
    // A bicubic single patch over [x0, x0 + 3] x [0, 3] on 0..1 in both directions.
    DbasisRelPtr bicubic_patch(double x0, const char *name = "", const DbasisRelPtr &in = DbasisRelPtr());
    // The same patch made rational: the weight of its pole (1, 1) is 2.
    DbasisRelPtr rational_patch(double x0, const char *name = "", const DbasisRelPtr &in = DbasisRelPtr());
    DbasisRelPtr polygon(int n_points, const DbasisRelPtr &in = DbasisRelPtr());
    // A polygon of the type (1 .. 5) whose point records hold the given
    // doubles, the record length following from the type.
    DbasisRelPtr polygon_of_type(int type, const std::vector<double> &records, const char *name = "",
                                 const DbasisRelPtr &in = DbasisRelPtr());
    // A composite curve of the curves, which leave their group for it.
    DbasisRelPtr composite_curve(const std::vector<DbasisRelPtr> &members, const char *name = "",
                                 const DbasisRelPtr &in = DbasisRelPtr());
    // Work planes and working vectors go into the entity list only.
    DbasisRelPtr work_plane(const double origin[3], const double first_axis[3], const double second_axis[3],
                            const char *name = "");
    DbasisRelPtr working_vector(const double components[6], const char *name = "");
    DbasisRelPtr export_attribute(const DbasisRelPtr &entity, const char *text);
    DbasisRelPtr double_attribute(const DbasisRelPtr &entity, double value, int type_identifier,
                                  bool dormant = false);
    // A material in a new material table of the materials made so far, which
    // becomes the active one; the material's number in it.
    int material(const char *name, const DbasisDefDataMaterial &data,
                 const DbasisDefDataMaterialTextures &textures = DbasisDefDataMaterialTextures());
    // The active colour table: the colours in order, a null name an empty
    // slot.
    struct Colour {
        const char *name;
        double rgba[4];
    };
    void colour_table(const std::vector<Colour> &colours);
    // Display parameters shading the spline surface or group with the material number.
    DbasisRelPtr surface_display(const DbasisRelPtr &surface, int material);
    DbasisRelPtr shell_display(const DbasisRelPtr &shell, int material);
    DbasisRelPtr group_display(const DbasisRelPtr &group, int material);

    // ---- faces and shells ----
    // The curve of a directed edge in its surface's (u,v) plane: poles as
    // (u, v) pairs, knots as distinct values with multiplicities, weights
    // for a rational one; the part of it the edge uses (empty: all of it)
    // and whether the loop runs against it.
    struct Uv_curve {
        int degree = 1;
        std::vector<double> poles;
        std::vector<int> mults;
        std::vector<double> knots;
        std::vector<double> weights;
        std::vector<double> range;
        bool reversed = false;
    };
    // The straight (degree 1) uv curve from (u0, v0) to (u1, v1) on 0..1.
    static Uv_curve uv_line(double u0, double v0, double u1, double v1);
    // A trimmed face: its spline surface (poles row by row, u fastest) and
    // its loops of directed edges, the outer loop first.
    struct Face_def {
        int degree_u = 1, degree_v = 1, n_u = 2, n_v = 2;
        std::vector<double> poles;
        std::vector<int> mults_u{2, 2}, mults_v{2, 2};
        std::vector<double> knots_u{0, 1}, knots_v{0, 1};
        std::vector<std::vector<Uv_curve>> loops;
    };
    // The flat face over [x0, x1] x [y0, y1] at height z on a bilinear
    // surface, its one loop running round the surface's uv domain.
    static Face_def planar_face(double x0, double y0, double x1, double y1, double z = 0.0);
    // The flat face of the parallelogram at corner spanned by the sides u
    // and v (the surface's u and v directions), its loop the same.
    static Face_def parallelogram_face(const double corner[3], const double u[3], const double v[3]);
    // A bicubic tube of radius 1 about z from 0 to 2, closed in u and made
    // of four quarter-circle patches in u (triple interior knots) on u 0 .. 4;
    // its loop runs round the domain, up the seam at u = 4 and down it at
    // u = 0 (one 3D edge used twice).
    static Face_def tube_face();
    // The faces of a box of side n whose six sides are grids of n x n unit
    // squares, each square's surface normal pointing outwards.
    static std::vector<Face_def> grid_box_faces(int n);
    DbasisRelPtr face(const Face_def &def, const char *name = "", int layer = 0,
                      const DbasisRelPtr &in = DbasisRelPtr());
    // A shell of the faces (none of them sharing an edge in the database:
    // the reader matches them by geometry) with its edge tolerance.
    DbasisRelPtr shell(const std::vector<Face_def> &faces, double edge_tolerance, const char *name = "",
                       int layer = 0, const DbasisRelPtr &in = DbasisRelPtr());
    // The face's k-th directed edge counted over all its loops, outer first.
    static DbasisRelPtr face_diredge(const DbasisRelPtr &face, int k);

    // ---- what the creators refuse, in memory only ----
    // Gives the entity another type number (a face's surface that is no
    // spline surface, a directed edge's curve that is no 2D spline).
    void retype(const DbasisRelPtr &entity, int type);
    // A member of the type number (a composite surface 22, an unknown atom
    // 901 ...) in the group.
    DbasisRelPtr foreign_member(int type, const DbasisRelPtr &in = DbasisRelPtr());
    // Makes the group hold the entity as well (a work plane or working vector).
    void hold_in_group(const DbasisRelPtr &entity, const DbasisRelPtr &group);
    // Sets the multiplicity of a spline curve's breakpoint.
    void set_curve_multiplicity(const DbasisRelPtr &curve, int index, int multiplicity);
    // A scan of the face type and vertex dimension holding the vertices,
    // edges (pairs of vertex numbers) and triangles as they are given,
    // checked or not.
    DbasisRelPtr scan(int face_type, int vertex_dimension, const std::vector<double> &vertices,
                      const std::vector<int> &edges, const std::vector<int> &face3s,
                      const DbasisRelPtr &in = DbasisRelPtr());
    // An entity set of the entities, named (a display list).
    DbasisRelPtr entity_set(const char *name, const std::vector<DbasisRelPtr> &members);

    // Saves to path (binary unless ascii); the builder's database is
    // closed with it. False when the layer refused.
    bool save(const std::string &path, bool ascii = false);

private:
    DbasisEntry entry(const char *name, int layer, const DbasisRelPtr &in) const;
    std::unique_ptr<DbasisMApplication> app_;
    DbasisDatabase *db_ = nullptr;
    std::vector<DbasisRelPtr> materials_;
};
