/*
 * Builds small databases in memory for tests, through the layer's own creators or by editing
 * Dbasis_record objects directly. For the geometry creators entry() fixes database, group, layer
 * and name, vectors are copied into a definition struct where one is needed, and a DbasisM call
 * returns the new entity. Faces and shells first exist as plain Uv_curve and Face_def values,
 * which make_diredge and make_face turn into nested definitions. The methods share db_, opened by
 * the constructor and given up by save(), so save() has to come last; materials_ grows with
 * material() so that a new table can hold the earlier materials too.
 */
#include "tests/rerere/read/db_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Only for what the layer's creators refuse to make.
#include "platform/icem/dbasis_store.h"

namespace {

// Copies the bytes with memcpy, so T has to be trivially copyable; it is used here for int and
// double arrays. An empty vector becomes a null pointer, which is how a spline without weights
// reaches its definition.
template <class T>
T *db_malloc_copy(const std::vector<T> &v)
{
    if (v.empty()) return nullptr;
    T *p = static_cast<T *>(std::malloc(sizeof(T) * v.size()));
    std::memcpy(p, v.data(), sizeof(T) * v.size());
    return p;
}

// The way from a creator's result to the raw record that the in-memory edits work on. It gives
// null for a pointer without a database, so callers test the result before they write through it.
Dbasis_record *record_of(const DbasisRelPtr &p) { return p.get_db() ? p.get_db()->find(p.get_raw_id()) : nullptr; }

}  // namespace

Rerere_db_builder::Rerere_db_builder()
    : app_(std::make_unique<DbasisMApplication>(nullptr, DbasisAllocationScheme(0), "tests", "tests", "1", nullptr,
                                                nullptr))
{
    // A path with no file behind it opens a new, empty database.
    db_ = app_->open_database(nullptr, nullptr, "/nonexistent/rerere-db-builder", 1, nullptr);
}

Rerere_db_builder::~Rerere_db_builder() = default;

// A null group means the top group, so a creator called without one still puts its entity
// somewhere a walk from the top can reach.
DbasisEntry Rerere_db_builder::entry(const char *name, int layer, const DbasisRelPtr &in) const
{
    DbasisEntry e;
    e.set_db(db_);
    e.set_layer_number(layer);
    e.set_group(in.is_null() ? top() : in);
    e.set_name(name);
    return e;
}

DbasisRelPtr Rerere_db_builder::group(const char *name, const DbasisRelPtr &parent, int layer)
{
    return DbasisM::create_group(entry(name, layer, parent), nullptr, 0, 0, 0);
}

DbasisRelPtr Rerere_db_builder::point(double x, double y, double z, const char *name, int layer, const DbasisRelPtr &in)
{
    const double p[3] = {x, y, z};
    return DbasisM::create_point(entry(name, layer, in), nullptr, p);
}

DbasisRelPtr Rerere_db_builder::line(const double start[3], const double vector[3], const char *name,
                                     const DbasisRelPtr &in)
{
    return DbasisM::create_lincrv(entry(name, 0, in), nullptr, start, vector);
}

// The creator takes the second half axis as a ratio to the first, not as a length. Axes (2, 0, 0)
// and (0, 1, 0) give 1 / 2 = 0.5, and equal lengths give 1, a circle. A first axis of length zero
// gives the ratio 0 instead of a division by zero.
DbasisRelPtr Rerere_db_builder::ellipse(const double centre[3], const double axis1[3], const double axis2[3], double t0,
                                        double t1, const char *name, const DbasisRelPtr &in)
{
    const double l1 = std::sqrt(axis1[0] * axis1[0] + axis1[1] * axis1[1] + axis1[2] * axis1[2]);
    const double l2 = std::sqrt(axis2[0] * axis2[0] + axis2[1] * axis2[1] + axis2[2] * axis2[2]);
    const double angles[2] = {t0, t1};
    return DbasisM::create_ellcrv(entry(name, 0, in), nullptr, centre, axis1, axis2, l1 > 0 ? l2 / l1 : 0.0, angles);
}

// The counts are derived from the vectors and not checked against each other. For a consistent
// curve the multiplicities add up to poles + degree + 1: a cubic with 4 poles and multiplicities
// {4, 4} has 8 = 4 + 3 + 1.
DbasisRelPtr Rerere_db_builder::spline_curve(int degree, const std::vector<double> &poles, const std::vector<int> &mults,
                                             const std::vector<double> &knots, const std::vector<double> &weights,
                                             const char *name, const DbasisRelPtr &in)
{
    DbasisDefDataSplCurve d;
    d.dimension = 3;
    d.degree = degree;
    // Poles are flat x, y, z triples, so 12 doubles are 4 poles.
    d.n_poles = static_cast<int>(poles.size() / 3);
    d.n_knots = static_cast<int>(knots.size());
    d.multiplicities = db_malloc_copy(mults);
    d.knots = db_malloc_copy(knots);
    d.poles = db_malloc_copy(poles);
    d.weights = db_malloc_copy(weights);
    return DbasisM::create_splcrv(entry(name, 0, in), nullptr, d);
}

// The pole counts come from the caller, since the flat pole vector alone cannot tell 2 x 6 from 3
// x 4. It has to hold 3 * n_u * n_v doubles, and weights, if given, n_u * n_v.
DbasisRelPtr Rerere_db_builder::spline_surface(int degree_u, int degree_v, int n_u, int n_v,
                                               const std::vector<double> &poles, const std::vector<int> &mults_u,
                                               const std::vector<double> &knots_u, const std::vector<int> &mults_v,
                                               const std::vector<double> &knots_v, const std::vector<double> &weights,
                                               const char *name, const DbasisRelPtr &in)
{
    DbasisDefDataSplSurface d;
    d.degree_u = degree_u;
    d.degree_v = degree_v;
    d.n_poles_u = n_u;
    d.n_poles_v = n_v;
    d.n_knots_u = static_cast<int>(knots_u.size());
    d.n_knots_v = static_cast<int>(knots_v.size());
    d.multiplicities_u = db_malloc_copy(mults_u);
    d.multiplicities_v = db_malloc_copy(mults_v);
    d.knots_u = db_malloc_copy(knots_u);
    d.knots_v = db_malloc_copy(knots_v);
    d.poles = db_malloc_copy(poles);
    d.weights = db_malloc_copy(weights);
    return DbasisM::create_splsrf(entry(name, 0, in), nullptr, d);
}

namespace {

// Poles of the bicubic patch over [x0, x0 + 3] x [0, 3], row by row.
std::vector<double> patch_poles(double x0)
{
    std::vector<double> poles;
    // The inner loop runs over i, which makes u the fastest index. Pole (i, j) is (x0 + i, j, 0.1
    // * i * j), so only the corner (3, 3) rises to 0.9 and the patch is twisted, not flat.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) poles.insert(poles.end(), {x0 + i, double(j), 0.1 * i * j});
    return poles;
}

}  // namespace

// Multiplicities {4, 4} on knots {0, 1} are the clamped cubic knot vector 0 0 0 0 1 1 1 1, which
// fits 4 poles in each direction: 8 = 4 + 3 + 1. There is no interior knot, so the surface is one
// Bezier patch.
DbasisRelPtr Rerere_db_builder::bicubic_patch(double x0, const char *name, const DbasisRelPtr &in)
{
    return spline_surface(3, 3, 4, 4, patch_poles(x0), {4, 4}, {0, 1}, {4, 4}, {0, 1}, {}, name, in);
}

DbasisRelPtr Rerere_db_builder::rational_patch(double x0, const char *name, const DbasisRelPtr &in)
{
    std::vector<double> weights(16, 1.0);
    // Weights lie in pole order, u fastest, so index 5 = 1 * 4 + 1 is pole (1, 1).
    weights[5] = 2.0;
    return spline_surface(3, 3, 4, 4, patch_poles(x0), {4, 4}, {0, 1}, {4, 4}, {0, 1}, weights, name, in);
}

// Points lie on the line y = x / 2 at z = 0: three points are (0, 0, 0), (1, 0.5, 0) and (2, 1,
// 0). Three doubles a point match the stride of type 1 in polygon_of_type.
DbasisRelPtr Rerere_db_builder::polygon(int n_points, const DbasisRelPtr &in)
{
    std::vector<double> points;
    for (int i = 0; i < n_points; ++i) {
        points.push_back(i);
        points.push_back(0.5 * i);
        points.push_back(0);
    }
    return DbasisM::create_polygoncrv(entry("", 0, in), nullptr, 1, n_points, points.data());
}

DbasisRelPtr Rerere_db_builder::polygon_of_type(int type, const std::vector<double> &records, const char *name,
                                               const DbasisRelPtr &in)
{
    // Doubles per point record, indexed by the type itself; slot 0 is only filler. The type has to
    // be 1 to 5, because 0 would divide by zero and a larger one would read past the table.
    static const int strides[6] = {0, 3, 4, 6, 7, 3};
    // The integer division ignores an incomplete last record: 13 doubles of type 3, at 6 a record,
    // count as 2.
    const int n = static_cast<int>(records.size()) / strides[type];
    return DbasisM::create_polygoncrv(entry(name, 0, in), nullptr, type, n, records.data());
}

// The creator runs first, while the curves are still in their groups; after that each curve is
// taken out of its old group and its parent is set to the composite. List each curve once: a
// second pass would look up the composite as the parent and filter that record's refs.
DbasisRelPtr Rerere_db_builder::composite_curve(const std::vector<DbasisRelPtr> &members, const char *name,
                                               const DbasisRelPtr &in)
{
    IcArray<DbasisRelPtr> list;
    for (const DbasisRelPtr &m : members) list.append(m);
    DbasisRelPtr comp = DbasisM::create_curve_composite(entry(name, 0, in), nullptr, list);
    // The members belong to the composite alone, as in a database ICEM Surf saves.
    for (const DbasisRelPtr &m : members) {
        Dbasis_record *r = record_of(m);
        // The old group is found through the member's parent, so this has to happen before the
        // parent is overwritten below. A curve whose record or parent cannot be found is left as
        // it is.
        Dbasis_record *g = r ? db_->find(r->parent) : nullptr;
        if (!g) continue;
        // Rebuilds the group's refs without the member, keeping the order of the others, which
        // decides the order in which a reader meets them.
        std::vector<int> kept;
        for (size_t i = 0; i < g->refs().size(); ++i)
            if (g->refs().data()[i] != r->id) kept.push_back(g->refs().data()[i]);
        g->refs().assign(kept.begin(), kept.end());
        r->parent = comp.get_raw_id();
    }
    return comp;
}

// There is no group parameter, unlike with the curves and surfaces. A test that wants the plane
// held by a group calls hold_in_group afterwards.
DbasisRelPtr Rerere_db_builder::work_plane(const double origin[3], const double first_axis[3],
                                           const double second_axis[3], const char *name)
{
    DbasisDefDataWPlane d(origin, first_axis, second_axis, 10.0);
    return DbasisM::create_working_plane(entry(name, 0, DbasisRelPtr()), nullptr, d);
}

DbasisRelPtr Rerere_db_builder::working_vector(const double components[6], const char *name)
{
    return DbasisM::create_working_vector(entry(name, 0, DbasisRelPtr()), nullptr, components);
}

DbasisRelPtr Rerere_db_builder::export_attribute(const DbasisRelPtr &entity, const char *text)
{
    std::u16string wide;
    // Widens byte by byte, so the text is taken as Latin-1 and not as UTF-8. The cast matters for
    // bytes from 0x80 up: 0xE9 becomes U+00E9, where a signed char would be extended to 0xFFE9.
    for (const char *c = text; *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
    return DbasisMAttrib::create_export_attrib(DbasisAttribEntry(entity), nullptr, wide.c_str());
}

DbasisRelPtr Rerere_db_builder::double_attribute(const DbasisRelPtr &entity, double value, int type_identifier,
                                                 bool dormant)
{
    DbasisRelPtr a = DbasisMAttrib::create_double_attrib(DbasisAttribEntry(entity), nullptr, value, type_identifier);
    // Dormancy is set on the attribute just made, not on the entity that carries it.
    if (dormant) DbasisM::set_entity_dormant(nullptr, a, true);
    return a;
}

// Each call makes a new table from all materials so far and activates it. Materials are only
// appended, so numbers handed out earlier keep their meaning in the new table. The result counts
// from 1: the first call returns 1, the second 2.
int Rerere_db_builder::material(const char *name, const DbasisDefDataMaterial &data,
                                const DbasisDefDataMaterialTextures &textures)
{
    DbasisRelPtr m = DbasisM::create_material(entry(name, 0, DbasisRelPtr()), nullptr, DbasisRelPtr(), data, textures);
    materials_.push_back(m);
    IcArray<DbasisRelPtr> list;
    for (const DbasisRelPtr &each : materials_) list.append(each);
    DbasisRelPtr table = DbasisM::create_material_table(entry("", 0, DbasisRelPtr()), nullptr, 0, list, 0, 0);
    DbasisM::set_active_material_table(nullptr, db_, table);
    return static_cast<int>(materials_.size());
}

void Rerere_db_builder::colour_table(const std::vector<Colour> &colours)
{
    IcArray<DbasisRelPtr> list;
    for (const Colour &c : colours) {
        if (!c.name) {
            // A null reference keeps the slot occupied, so the colours after it hold their
            // positions: of red, null, blue, blue stays third.
            list.append(DbasisRelPtr());
            continue;
        }
        list.append(DbasisM::create_color(entry(c.name, 0, DbasisRelPtr()), nullptr,
                                          IcGcRGBAColor(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3])));
    }
    DbasisRelPtr table = DbasisM::create_color_table(entry("Colours", 0, DbasisRelPtr()), nullptr, list);
    DbasisM::set_active_color_table(nullptr, db_, table);
}

// The material is the number material() returned, counted from 1. It is stored unchecked, so a
// test can also name a material that no table holds.
DbasisRelPtr Rerere_db_builder::surface_display(const DbasisRelPtr &surface, int material)
{
    DbasisDefDataDisplaySurfacePar d;
    d.material = material;
    return DbasisMDisplay::create_surface_display_parameter(entry("", 0, DbasisRelPtr()), nullptr, surface, d);
}

DbasisRelPtr Rerere_db_builder::shell_display(const DbasisRelPtr &shell, int material)
{
    DbasisDefDataDisplayShellPar d;
    d.material = material;
    return DbasisMDisplay::create_shell_display_parameter(entry("", 0, DbasisRelPtr()), nullptr, shell, d);
}

DbasisRelPtr Rerere_db_builder::group_display(const DbasisRelPtr &group, int material)
{
    DbasisDefDataDisplayGroupPar d;
    d.material = material;
    return DbasisMDisplay::create_group_display_parameter(entry("", 0, DbasisRelPtr()), nullptr, group, d);
}

// ---- faces and shells ------------------------------------------------------------------------

namespace {

// Builds the definition of one directed edge from the inside out: a spline of dimension 2, the
// curve around it, then the edge with its range and direction. The knots must not be empty, as the
// first and last one give the default range.
DbasisDefDataDirEdge *make_diredge(const Rerere_db_builder::Uv_curve &c)
{
    auto *spline = new DbasisDefDataSplCurve;
    spline->dimension = 2;
    spline->degree = c.degree;
    spline->n_poles = static_cast<int>(c.poles.size() / 2);
    spline->n_knots = static_cast<int>(c.knots.size());
    spline->multiplicities = db_malloc_copy(c.mults);
    spline->knots = db_malloc_copy(c.knots);
    spline->poles = db_malloc_copy(c.poles);
    spline->weights = db_malloc_copy(c.weights);
    const double whole[2] = {c.knots.front(), c.knots.back()};
    // Only a range of exactly two values counts; with any other size the edge uses the whole
    // curve. The values are parameters of the curve, so {0.25, 0.5} on knots 0 to 1 is its second
    // quarter.
    const double range[2] = {c.range.size() == 2 ? c.range[0] : whole[0], c.range.size() == 2 ? c.range[1] : whole[1]};
    const double none[2] = {0, 0};
    return new DbasisDefDataDirEdge(new DbasisDefDataCurve(spline, true), range, c.reversed, nullptr, nullptr, false,
                                    none, false);
}

// Returns a newly allocated definition that the caller has to take over: face() holds it in a
// unique_ptr, shell() appends it to its face list. Face_def has no weights, so these surfaces are
// not rational.
DbasisDefDataFace *make_face(const Rerere_db_builder::Face_def &f)
{
    auto *surface = new DbasisDefDataSplSurface;
    surface->degree_u = f.degree_u;
    surface->degree_v = f.degree_v;
    surface->n_poles_u = f.n_u;
    surface->n_poles_v = f.n_v;
    surface->n_knots_u = static_cast<int>(f.knots_u.size());
    surface->n_knots_v = static_cast<int>(f.knots_v.size());
    surface->multiplicities_u = db_malloc_copy(f.mults_u);
    surface->multiplicities_v = db_malloc_copy(f.mults_v);
    surface->knots_u = db_malloc_copy(f.knots_u);
    surface->knots_v = db_malloc_copy(f.knots_v);
    surface->poles = db_malloc_copy(f.poles);
    auto *face = new DbasisDefDataFace;
    face->surface = new DbasisDefDataSurface;
    face->surface->set(surface, true);
    // The position alone decides the kind of loop: the first is the outer one, later ones are
    // inner.
    for (size_t l = 0; l < f.loops.size(); ++l) {
        auto *loop = new DbasisDefDataLoop;
        for (const Rerere_db_builder::Uv_curve &c : f.loops[l]) loop->diredges.append(make_diredge(c));
        (l == 0 ? face->outer_loops : face->inner_loops).append(loop);
    }
    return face;
}

}  // namespace

// Degree 1 is the default of Uv_curve; multiplicities {2, 2} fit its two poles, 4 = 2 + 1 + 1. The
// edge runs from the first point to the second, so a loop is closed by starting each line where
// the last one ended.
Rerere_db_builder::Uv_curve Rerere_db_builder::uv_line(double u0, double v0, double u1, double v1)
{
    Uv_curve c;
    c.poles = {u0, v0, u1, v1};
    c.mults = {2, 2};
    c.knots = {0, 1};
    return c;
}

// The sides run along x and y, so with x0 < x1 and y0 < y1 the surface normal u x v points to +z.
Rerere_db_builder::Face_def Rerere_db_builder::planar_face(double x0, double y0, double x1, double y1, double z)
{
    const double corner[3] = {x0, y0, z}, u[3] = {x1 - x0, 0, 0}, v[3] = {0, y1 - y0, 0};
    return parallelogram_face(corner, u, v);
}

Rerere_db_builder::Face_def Rerere_db_builder::parallelogram_face(const double corner[3], const double u[3],
                                                                  const double v[3])
{
    Face_def f;
    // The poles come out as corner, corner + u, corner + v, corner + u + v, the u-fastest order
    // that the 2 x 2 defaults of Face_def expect.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) f.poles.push_back(corner[k] + i * u[k] + j * v[k]);
    // Counterclockwise round the unit square in uv, so the face lies to the left of each edge.
    f.loops = {{uv_line(0, 0, 1, 0), uv_line(1, 0, 1, 1), uv_line(1, 1, 0, 1), uv_line(0, 1, 0, 0)}};
    return f;
}

Rerere_db_builder::Face_def Rerere_db_builder::tube_face()
{
    // Quarter circles as cubic Bezier arcs: inner poles along the end tangents.
    const double k = 0.5522847498307936;
    const double corner[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    // One ring of poles in the xy plane: the start point, then three more for each quarter, 1 + 4
    // * 3 = 13.
    std::vector<double> row{1, 0};
    for (int q = 0; q < 4; ++q) {
        const double *a = corner[q], *b = corner[q + 1];
        // The tangent at (x, y) is (-y, x). For the first quarter, from (1, 0) to (0, 1), this
        // adds (1, k), (k, 1) and (0, 1); the last pole is also the start of the next quarter.
        row.insert(row.end(), {a[0] - k * a[1], a[1] + k * a[0], b[0] + k * b[1], b[1] - k * b[0], b[0], b[1]});
    }
    Face_def f;
    f.degree_u = f.degree_v = 3;
    f.n_u = 13;
    f.n_v = 4;
    // The sum 17 less degree + 1 gives the 13 poles of a row. Triple knots in a cubic let
    // neighbouring quarters share just their end pole.
    f.mults_u = {4, 3, 3, 3, 4};
    f.knots_u = {0, 1, 2, 3, 4};
    f.mults_v = {4, 4};
    // The ring is repeated at z = 0, 2/3, 4/3 and 2; even spacing makes z = 2 v.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 13; ++i) f.poles.insert(f.poles.end(), {row[2 * i], row[2 * i + 1], 2.0 * j / 3.0});
    f.loops = {{uv_line(0, 0, 4, 0), uv_line(4, 0, 4, 1), uv_line(4, 1, 0, 1), uv_line(0, 1, 0, 0)}};
    return f;
}

// Gives 6 * n * n faces, side after side: n = 2 makes 24. Neighbouring squares have coinciding
// edges but carry their own copies of them.
std::vector<Rerere_db_builder::Face_def> Rerere_db_builder::grid_box_faces(int n)
{
    const double s = n;
    // Corner, then the two directions whose cross product points outwards.
    const double sides[6][3][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, s}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, s, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{s, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    std::vector<Face_def> faces;
    for (const auto &side : sides)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double corner[3];
                // Square (i, j) starts i units along the side's first direction and j along its
                // second, so the last one ends at n.
                for (int k = 0; k < 3; ++k) corner[k] = side[0][k] + i * side[1][k] + j * side[2][k];
                faces.push_back(parallelogram_face(corner, side[1], side[2]));
            }
    return faces;
}

DbasisRelPtr Rerere_db_builder::face(const Face_def &def, const char *name, int layer, const DbasisRelPtr &in)
{
    // The creator gets the definition by reference, and the unique_ptr releases it on return.
    std::unique_ptr<DbasisDefDataFace> face(make_face(def));
    return DbasisM::create_face(entry(name, layer, in), nullptr, *face);
}

DbasisRelPtr Rerere_db_builder::shell(const std::vector<Face_def> &faces, double edge_tolerance, const char *name,
                                      int layer, const DbasisRelPtr &in)
{
    DbasisDefDataShell shell;
    for (const Face_def &f : faces) shell.faces.append(make_face(f));
    shell.tolerance_a = shell.tolerance_b = edge_tolerance;
    return DbasisM::create_shell(entry(name, layer, in), nullptr, shell);
}

// Both kinds of loop are gathered in one list, so k runs on from the outer loop's edges into those
// of the inner loops. On a planar_face k = 2 is the third side, from (1, 1) to (0, 1) in uv; a k
// out of range gives a null pointer.
DbasisRelPtr Rerere_db_builder::face_diredge(const DbasisRelPtr &face, int k)
{
    IcArray<DbasisRelPtr> loops, diredges;
    DbasisFace::cast(face).get_loops(1, loops);
    DbasisFace::cast(face).get_loops(2, loops);
    for (int l = 0; l < loops.get_size(); ++l) DbasisLoop::cast(loops[l]).get_diredges(diredges);
    return k >= 0 && k < diredges.get_size() ? diredges[k] : DbasisRelPtr();
}

// Only the type number changes; the record keeps the contents of its former type.
void Rerere_db_builder::retype(const DbasisRelPtr &entity, int type)
{
    Dbasis_record *r = record_of(entity);
    if (r) r->type = type;
}

// Makes a bare record with nothing but its type and puts it in the group, past the creators and
// their checks. Callers such as scan() fill in the contents afterwards.
DbasisRelPtr Rerere_db_builder::foreign_member(int type, const DbasisRelPtr &in)
{
    Dbasis_record *r = dbasis_new_record(*db_, type, 0);
    dbasis_add_to_group(*db_, *r, in.is_null() ? 0 : in.get_raw_id());
    return DbasisRelPtr(db_, r->id);
}

void Rerere_db_builder::hold_in_group(const DbasisRelPtr &entity, const DbasisRelPtr &group)
{
    Dbasis_record *r = record_of(entity);
    if (r) dbasis_add_to_group(*db_, *r, group.is_null() ? 0 : group.get_raw_id());
}

// Leaves knots and poles alone, so the counts stop adding up: {4, 4} changed to {3, 4} gives 7
// where 4 cubic poles need 8. An index out of range changes nothing.
void Rerere_db_builder::set_curve_multiplicity(const DbasisRelPtr &curve, int index, int multiplicity)
{
    Dbasis_record *r = record_of(curve);
    if (r && index >= 0 && static_cast<size_t>(index) < r->mults_u().size()) r->mults_u()[static_cast<size_t>(index)] = multiplicity;
}

DbasisRelPtr Rerere_db_builder::scan(int face_type, int vertex_dimension, const std::vector<double> &vertices,
                                    const std::vector<int> &edges, const std::vector<int> &face3s,
                                    const DbasisRelPtr &in)
{
    // The fields are filled directly, with no check that the vertex numbers in the edges and
    // triangles exist.
    DbasisRelPtr s = foreign_member(20, in);
    Dbasis_record *r = record_of(s);
    r->ints() = {1, face_type, vertex_dimension};
    r->reals = vertices;
    r->edges() = edges;
    r->face3s() = face3s;
    return s;
}

DbasisRelPtr Rerere_db_builder::entity_set(const char *name, const std::vector<DbasisRelPtr> &members)
{
    Dbasis_record *r = dbasis_new_record(*db_, DBASIS_ENTITY_SET, 0);
    dbasis_set_name(*db_, *r, name);
    // The set refers to its members by raw id, in the order given; their parents stay as they
    // were.
    for (const DbasisRelPtr &m : members) r->refs().push_back(m.get_raw_id());
    return DbasisRelPtr(db_, r->id);
}

bool Rerere_db_builder::save(const std::string &path, bool ascii)
{
    // The save call takes no path, so it has to be set on the database first.
    db_->path = path;
    DbasisErrorDescription err;
    bool ok = app_->save_and_close_database(&err, db_, true, true, ascii, nullptr, nullptr, false);
    // Dropped whether or not saving worked, so neither db() nor a creator can be used after this.
    db_ = nullptr;
    return ok && !err.is_error();
}
