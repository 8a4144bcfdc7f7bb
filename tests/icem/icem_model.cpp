// Sample content for the database layer's tests.
#include "tests/icem/icem_model.h"

#include <cstdlib>
#include <cstring>

#include "platform/icem/dbasis_file.h"

namespace {

// The block comes from malloc, so it has to be released with free and not delete[]. An empty
// vector gives a null pointer, which is how omitted weights end up as null in the spline
// definitions below. The bytes are copied raw, so T must be trivially copyable.
template <class T>
T *malloc_copy(const std::vector<T> &v)
{
    if (v.empty()) return nullptr;
    T *p = static_cast<T *>(std::malloc(v.size() * sizeof(T)));
    std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

// Creation must work; the tests that use the sample are about what follows.
DbasisRelPtr must(DbasisRelPtr p, const DbasisErrorDescription &err)
{
    // The creating call is itself an argument here, and err is a reference, so it is read only
    // after that call has finished. A call that was given nullptr for its error can be caught only
    // by its null result.
    if (p.is_null() || err.is_error()) {
        std::fprintf(stderr, "sample database: %s\n", err.get_message());
        std::abort();
    }
    return p;
}

// The direction is the full difference b - a, not a unit vector, so a parameter range of 0 to 1
// covers exactly a to b. From {6, 1, 0} to {5, 1, 0} the direction is {-1, 0, 0}.
DbasisDefDataCurve *line_3d(const double a[3], const double b[3])
{
    double v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return new DbasisDefDataCurve(new DbasisDefDataLine(a, v), true);
}

DbasisDefDataDirEdge *uv_diredge(double u0, double v0, double u1, double v1, DbasisDefDataCurve *curve_3d)
{
    // The uv line runs over 0 to 1. Without a 3D curve its range collapses to 0 to 0; the shell
    // passes none, because its 3D geometry sits on the shared edge objects instead.
    const double r2[2] = {0.0, 1.0}, r3[2] = {0.0, curve_3d ? 1.0 : 0.0};
    return new DbasisDefDataDirEdge(make_uv_line(u0, v0, u1, v1), r2, false, curve_3d, nullptr, false, r3, false);
}

// Two unit faces side by side (x 0..1 and 1..2) sharing the edge at x = 1.
DbasisDefDataShell *two_face_shell()
{
    auto *shell = new DbasisDefDataShell;
    shell->tolerance_a = shell->tolerance_b = 0.01;
    const double pts[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    DbasisDefDataVertex *v[6];
    // Vertices are kept in the order of pts, so the numbers in loops index both arrays. Vertices 1
    // and 2 lie at x = 1 and serve both faces.
    for (int i = 0; i < 6; i++) {
        v[i] = new DbasisDefDataVertex(pts[i], 0.0, false, false);
        shell->shell_vertex_list.append(v[i]);
    }
    // The first corner is repeated at the end so that uv[k + 1] closes the loop: side 3 runs from
    // {0, 1} back to {0, 0}.
    const double uv[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // Vertex pairs of each face's loop, in loop order.
    const int loops[2][4][2] = {{{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{1, 4}, {4, 5}, {5, 2}, {2, 1}}};
    // Set while face 0 is built (pair {1, 2}) and used by the last side of face 1 (pair {2, 1}),
    // so the faces must be built in this order. Eight directed edges thus share seven edges.
    DbasisDefDataEdge *shared = nullptr;
    for (int f = 0; f < 2; f++) {
        auto *face = new DbasisDefDataFace;
        face->surface = new DbasisDefDataSurface;
        face->surface->set(make_unit_square_surface(f), true);
        auto *loop = new DbasisDefDataLoop;
        for (int k = 0; k < 4; k++) {
            DbasisDefDataDirEdge *d = uv_diredge(uv[k][0], uv[k][1], uv[k + 1][0], uv[k + 1][1], nullptr);
            int a = loops[f][k][0], b = loops[f][k][1];
            // Face 1 runs along the common edge from vertex 2 to vertex 1, against the direction
            // it was created with, hence the true flags here where a new edge gets false. No
            // second edge is made or listed; the existing one just gains another use.
            if (f == 1 && k == 3) {
                d->edge = shared;
                d->sense_3d = true;
                shared->uses.append({d, true});
            } else {
                const double range[2] = {0.0, 1.0};
                auto *e = new DbasisDefDataEdge(line_3d(pts[a], pts[b]), d, false, range, 0.0, 1);
                e->start_vertex = v[a];
                e->end_vertex = v[b];
                shell->shell_edge_list.append(e);
                d->edge = e;
                if (f == 0 && k == 1) shared = e;
            }
            loop->diredges.append(d);
        }
        face->outer_loops.append(loop);
        shell->faces.append(face);
    }
    return shell;
}

// A face on its own whose directed edges carry their 3D curves: a spline,
// an ellipse and two lines.
DbasisDefDataFace *lone_face()
{
    auto *face = new DbasisDefDataFace;
    face->surface = new DbasisDefDataSurface;
    face->surface->set(make_unit_square_surface(5), true);
    auto *loop = new DbasisDefDataLoop;
    const double p[4][3] = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    DbasisDefDataCurve *c0 = new DbasisDefDataCurve(make_spline_curve(3, 1, {5, 0, 0, 6, 0, 0}, {2, 2}, {0, 1}), true);
    const double centre[3] = {6, 0.5, 0}, major[3] = {0, 0.5, 0}, minor[3] = {0.5, 0, 0}, angles[2] = {-1.5, 1.5};
    DbasisDefDataCurve *c1 = new DbasisDefDataCurve(new DbasisDefDataEllipse(centre, major, minor, 1.0, angles), true);
    // Each uv side matches the corners in p, since the surface spans x 5 to 6: uv {1, 1} to {0, 1}
    // is p[2] to p[3]. The four sides must follow one another for the loop to close.
    loop->diredges.append(uv_diredge(0, 0, 1, 0, c0));
    loop->diredges.append(uv_diredge(1, 0, 1, 1, c1));
    loop->diredges.append(uv_diredge(1, 1, 0, 1, line_3d(p[2], p[3])));
    loop->diredges.append(uv_diredge(0, 1, 0, 0, line_3d(p[3], p[0])));
    face->outer_loops.append(loop);
    // A hole, to have an inner loop.
    auto *hole = new DbasisDefDataLoop;
    // The hole goes from u = 0.4 to 0.6 and straight back along the same segment, so it closes but
    // encloses no area.
    hole->diredges.append(uv_diredge(0.4, 0.4, 0.6, 0.4, nullptr));
    hole->diredges.append(uv_diredge(0.6, 0.4, 0.4, 0.4, nullptr));
    face->inner_loops.append(hole);
    return face;
}

// Gives an entity display parameters shaded with the material, the way the
// writer does: attribute, map into the record, create.
template <class Attrib, class Data>
void give_display(DbasisRelPtr (*create)(const DbasisEntry &, DbasisErrorDescription *, const DbasisRelPtr &,
                                         const Data &),
                  const DbasisEntry &entry, const DbasisRelPtr &entity, int material)
{
    // Attrib appears in no parameter, so callers must name it, while Data is deduced from the
    // create function they pass.
    Attrib attrib;
    // The number is a position in the active material table, counted from one: 1 is "Red", 2 the
    // second material.
    attrib.get_shading().set_material(material);
    Data data;
    IcDaGaDbasisMap::map_attribute(attrib, data);
    DbasisErrorDescription err;
    must(create(entry, &err, entity, data), err);
}

}  // namespace

// Pole and knot counts come from the vector lengths, and nothing checks that they agree. The
// multiplicities should add up to poles + degree + 1: twelve coordinates in 3D are 4 poles, and
// with degree 2 the multiplicities {3, 1, 3} give 7.
DbasisDefDataSplCurve *make_spline_curve(int dimension, int degree, const std::vector<double> &poles,
                                         const std::vector<int> &mults, const std::vector<double> &knots,
                                         const std::vector<double> &weights)
{
    auto *c = new DbasisDefDataSplCurve;
    c->dimension = dimension;
    c->degree = degree;
    c->n_poles = static_cast<int>(poles.size()) / dimension;
    c->n_knots = static_cast<int>(knots.size());
    c->multiplicities = malloc_copy(mults);
    c->knots = malloc_copy(knots);
    c->poles = malloc_copy(poles);
    c->weights = malloc_copy(weights);
    return c;
}

// The pole counts are passed in because the flat list alone cannot tell how it splits into rows.
// Poles have three coordinates each, with u varying fastest. Three by two poles of degree 2 by 1
// need multiplicities adding up to 6 in u and 4 in v.
DbasisDefDataSplSurface *make_spline_surface(int degree_u, int degree_v, int n_u, int n_v,
                                             const std::vector<double> &poles, const std::vector<int> &mults_u,
                                             const std::vector<double> &knots_u, const std::vector<int> &mults_v,
                                             const std::vector<double> &knots_v, const std::vector<double> &weights)
{
    auto *s = new DbasisDefDataSplSurface;
    s->degree_u = degree_u;
    s->degree_v = degree_v;
    s->n_poles_u = n_u;
    s->n_poles_v = n_v;
    s->n_knots_u = static_cast<int>(knots_u.size());
    s->n_knots_v = static_cast<int>(knots_v.size());
    s->multiplicities_u = malloc_copy(mults_u);
    s->multiplicities_v = malloc_copy(mults_v);
    s->knots_u = malloc_copy(knots_u);
    s->knots_v = malloc_copy(knots_v);
    s->poles = malloc_copy(poles);
    s->weights = malloc_copy(weights);
    return s;
}

// A bilinear patch in the plane z = 0 where x = x0 + u and y = v, so uv corners translate directly
// into 3D ones: with x0 = 5, uv {1, 0} is {6, 0, 0}.
DbasisDefDataSplSurface *make_unit_square_surface(double x0)
{
    return make_spline_surface(1, 1, 2, 2, {x0, 0, 0, x0 + 1, 0, 0, x0, 1, 0, x0 + 1, 1, 0}, {2, 2}, {0, 1}, {2, 2},
                               {0, 1});
}

DbasisDefDataCurve *make_uv_line(double u0, double v0, double u1, double v1)
{
    return new DbasisDefDataCurve(make_spline_curve(2, 1, {u0, v0, u1, v1}, {2, 2}, {0, 1}), true);
}

// The order of creation is part of the contract. The load test finds entities by position: the
// group first in the top-level group, the point first and the composite sixth within that group.
// Inserting something earlier shifts those positions.
void build_sample_database(DbasisDatabase *db)
{
    DbasisErrorDescription err;
    DbasisMTransaction::begin_transaction(db, false, 0);
    DbasisEntry entry;
    entry.set_db(db);
    entry.set_layer_number(3);

    // Materials and their table first, as the writer makes them.
    IcArray<DbasisRelPtr> materials;
    const char *names[2] = {"Red", "Unknown Material (1,2,3)"};
    for (int i = 0; i < 2; i++) {
        IcGcRGBAMaterial m;
        // 1/255 has no exact binary form, so it shows whether the text form keeps every bit of a
        // double.
        m.set_diffuse_color(IcGcRGBAColor(i == 0 ? 1.0 : 1 / 255.0, 0.0, i == 0 ? 0.0 : 3 / 255.0, 1.0));
        m.set_shininess(0.1 * (i + 1));
        m.set_transparency(0.25);
        DbasisDefDataMaterial data;
        DbasisDefDataMaterialTextures textures;
        IcGcDbasisMap::map_material(m, IcString(""), data, textures);
        // Names are set on copies of the entry, so they do not carry over to entities created
        // later from entry.
        DbasisEntry me = entry;
        me.set_name(names[i]);
        materials.append(must(DbasisM::create_material(me, nullptr, DbasisRelPtr(), data, textures, 0), err));
    }
    DbasisEntry te = entry;
    te.set_name("material_table");
    DbasisRelPtr table = must(DbasisM::create_material_table(te, nullptr, 0, materials, 0, 10), err);
    DbasisM::set_active_material_table(&err, db, table);

    // A sub-group that receives the curves.
    DbasisRelPtr group = must(DbasisM::create_group(entry, &err, 0, 0, 0), err);
    // The quotes, the line feed and the two-byte UTF-8 character test how the text form writes
    // strings.
    DbasisM::change_name(&err, group, "Wing \"A\"\n\xc3\xa9", true);
    IcDaGaSet set;
    set.get_surface_attrib()->get_shading().set_material(2);
    DbasisDefDataDisplayGroupPar gpar;
    IcDaGaDbasisMap::map_attribute(set, gpar);
    must(DbasisMDisplay::create_group_display_parameter(entry, &err, group, gpar), err);

    DbasisEntry ge = entry;
    ge.set_group(group);
    ge.set_layer_number(7);
    const double p0[3] = {1.5, -2.25, 1e-300}, v[3] = {0.1, 0.2, 0.3};
    DbasisRelPtr point = must(DbasisM::create_point(ge, &err, p0), err);
    DbasisM::change_name(&err, point, "P1", true);
    DbasisRelPtr line = must(DbasisM::create_lincrv(ge, &err, p0, v), err);
    // The end angle is a full turn above 1.0, about 7.283, so it stays greater than the start. The
    // arc covers about 2.283 radians and passes the zero angle.
    const double c[3] = {0, 0, 0}, ma[3] = {2, 0, 0}, mi[3] = {0, 1, 0}, ang[2] = {5.0, 1.0 + 6.283185307179586};
    DbasisRelPtr ell = must(DbasisM::create_ellcrv(ge, &err, c, ma, mi, 0.5, ang), err);
    DbasisDefDataSplCurve *spl =
        make_spline_curve(3, 2, {0, 0, 0, 1, 2, 0, 3, 1, 1, 4, 0, 0}, {3, 1, 3}, {0, 0.5, 1}, {1, 0.5, 2, 1});
    DbasisRelPtr curve = must(DbasisM::create_splcrv(ge, &err, *spl), err);
    delete spl;
    const double poly[12] = {0, 0, 0, 9, 9, 9, 1, 1, 1, 8, 8, 8};
    must(DbasisM::create_polygoncrv(ge, &err, 3, 2, poly), err);
    IcArray<DbasisRelPtr> members;
    members.append(line);
    members.append(ell);
    members.append(curve);
    DbasisRelPtr comp = must(DbasisM::create_curve_composite(ge, &err, members), err);
    DbasisAttribEntry ae(comp);
    // The load test reads these two back in order of creation: the value 0.0254 first, then the
    // dormant one with identifier 5.
    must(DbasisMAttrib::create_double_attrib(ae, &err, 0.0254, 1), err);
    DbasisRelPtr angle = must(DbasisMAttrib::create_double_attrib(ae, &err, 0.5, 5), err);
    DbasisM::set_entity_dormant(&err, angle, true);

    // Surfaces, faces, shell and scan in the top-level group.
    DbasisDefDataSplSurface *srf = make_spline_surface(2, 1, 3, 2, {0, 0, 0, 1, 0, 1, 2, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 0},
                                                       {3, 3}, {0, 1}, {2, 2}, {0, 1}, {1, 0.7, 1, 1, 0.7, 1});
    DbasisRelPtr surface = must(DbasisM::create_splsrf(entry, &err, *srf, false), err);
    delete srf;
    give_display<IcDaGaSplineSurfaceAttrib>(DbasisMDisplay::create_surface_display_parameter, entry, surface, 1);

    DbasisDefDataFace *face = lone_face();
    DbasisRelPtr f = must(DbasisM::create_face(entry, &err, *face), err);
    delete face;
    give_display<IcDaGaFaceAttrib>(DbasisMDisplay::create_face_display_parameter, entry, f, 1);
    // The face's surface is an entity of its own, reachable only once the face exists. Its layer
    // then differs from the face's layer 3.
    DbasisM::set_entity_layer_number(&err, DbasisFace::cast(f).get_surface(), 40);

    DbasisDefDataShell *sh = two_face_shell();
    DbasisRelPtr shell = must(DbasisM::create_shell(entry, &err, *sh), err);
    delete sh;
    const char16_t src[] = u"RERERE";
    must(DbasisMAttrib::create_export_attrib(DbasisAttribEntry(shell), &err, src), err);
    give_display<IcDaGaShellAttrib>(DbasisMDisplay::create_shell_display_parameter, entry, shell, 2);

    DbasisScan scan = DbasisScan::cast(must(DbasisM::create_scan(entry, &err, false), err));
    // The scan is created empty, set up, filled through its implementation object, and only then
    // moved to the final list.
    scan.setup_scan1_implementation(0, 3, true);
    DbasisDataScan1 s1 = scan.get_scan1_implementation();
    const double verts[12] = {0, 0, 0, 25.4, 0, 0, 0, 50.8, 0, 0, 0, 76.2};
    // Vertex numbers count from one, so 4 is the last of the four vertices. The 2 passed with them
    // counts triangles, not indices.
    const int tris[6] = {1, 2, 3, 1, 3, 4};
    s1.add_vertices(4, verts);
    s1.add_face3s(tris, 2);
    DbasisM::move_to_final_list(&err, scan);
    give_display<IcDaGaScanAttrib>(DbasisMDisplay::create_scan_display_parameter, entry, scan, 1);

    const double o[3] = {5, 5, 5}, x[3] = {1, 0, 0}, n[3] = {0, 0, 1};
    DbasisRelPtr wp = must(DbasisM::create_working_plane(entry, &err, DbasisDefDataWPlane(o, x, n, 0.0)), err);
    DbasisM::change_name(&err, wp, "AXIS1", true);
    const double comps[6] = {0, 0, 5, 1, 1, 1};
    must(DbasisM::create_working_vector(entry, &err, comps), err);
    DbasisMTransaction::end_transaction(db, 1, true, 0);
}

std::string image_of(const DbasisDatabase &db, bool ascii) { return dbasis_serialise(db, ascii); }
