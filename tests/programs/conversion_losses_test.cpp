// The README's rows of what a conversion keeps and loses, one case per row:
// each case sends a small model along the row's route through the programs
// and looks at the database that comes out as danisk reads it. A row that
// calls a kind kept fails here when the kind is lost on its way; a row that
// states a loss fails when the loss is no longer what the README says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "runtime/options.h"
#include "tests/programs/rerere_read_back.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/cat_exact_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

using rerere_read_back::of_type;

// ---- the inputs --------------------------------------------------------------------------------------

// The unit cube as a faceted solid of six square facets, each wound
// outwards, named QUADS: what a viewer file of another system brings.
void rows_write_quad_cube(const std::string &path)
{
    set_core_option_defaults();  // the file's units: millimetres
    Test_block b;
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 8, 6);
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) fsol->points[k][c] = (k >> c) & 1;
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        Gco_fsol_facet &facet = fsol->facets[f];
        facet.nloops = 1;
        facet.loops = static_cast<int *>(std::malloc(5 * sizeof(int)));
        facet.loops[0] = 4;
        for (int k = 0; k < 4; ++k) facet.loops[k + 1] = sides[f][k];
        for (int c = 0; c < 3; ++c) facet.normal[c] = normals[f][c];
    }
    const int id = b.add(GCO_FSOL, fsol);
    add_tag_attribute(b.data(), id, "QUADS");
    ASSERT_EQ(write_gco_file(path.c_str(), 0, b.data(), b.block.num_ents), 0);
}

// A closed solid (a SOLIDE of one box volume) named CLOSED.
Cat_model_image rows_closed_solid_model()
{
    Cat_model_image m = cat_new_model("KS CLOSED", 0);
    const Cat_box_refs box = cat_add_box(m, {{0, 0, 0}, {1, 1, 1}});
    std::vector<int> ring = box.ring;
    ring.push_back(cat_add_solide(m, {cat_add_box_volume(m, box).index}, "CLOSED", 5).index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

const std::string LONG_NAME = std::string("N").append(99, 'A');  // 100 characters, no blank or underscore to drop

// A database of two points whose names are longer than CATIA V4 takes, a
// short-named one, a work plane and a planar face of four line edges.
void rows_write_database(const std::string &path)
{
    Rerere_db_builder db;
    db.point(1, 2, 3, LONG_NAME.c_str());
    db.point(4, 5, 6, ("M" + std::string(89, 'B')).c_str());
    db.point(7, 8, 9, "SHORT");
    const double origin[3] = {1, 2, 3}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    db.work_plane(origin, x, y, "PLANE");
    db.face(Rerere_db_builder::planar_face(0, 0, 10, 5), "PLATE");
    ASSERT_TRUE(db.save(path));
}

// ---- what a database holds ------------------------------------------------------------------------------

struct Rows_database {
    Test_block block;
    std::string name_of(int id)
    {
        char name[128] = "";
        return copy_tag_attribute(block.data(), id, name, sizeof name) == 0 ? name : "";
    }
    // The first live record named so, -1 without one.
    int named(const std::string &name)
    {
        for (int i = 0; i < block.block.num_ents; ++i)
            if (block.data()[i].he_id >= 0 && block.data()[i].header && name_of(i) == name) return i;
        return -1;
    }
    int type_of(int id) { return id < 0 ? -1 : block.data()[id].header->entity_type; }
};

// Triangles and their area over the faceted solids of the database: a
// facet lost on the way makes the area short.
void rows_facet_totals(const Test_block &b, int *triangles, double *area)
{
    *triangles = 0;
    *area = 0.0;
    for (int id : of_type(b, GCO_FSOL)) {
        const Gco_fsol *fsol = static_cast<const Gco_fsol *>(b.block.gco_data[id].entity);
        for (int f = 0; f < fsol->nfac; ++f) {
            const int *t = fsol->facets[f].loops + 1;
            const double *p = fsol->points[t[0]], *q = fsol->points[t[1]], *r = fsol->points[t[2]];
            const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
            const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            *area += 0.5 * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            ++*triangles;
        }
    }
}

// ---- the routes -----------------------------------------------------------------------------------------

struct Rows_run {
    const Scratch_dir &dir;
    std::string log;  // the progress file of the route's last run
    // One program run that must end 0.
    void run(const std::string &program, const std::vector<std::string> &args, const std::string &progress)
    {
        const Program_run r = run_program(program, args, dir);
        log = read_file(progress);
        ASSERT_EQ(r.exit_code, 0) << program << "\n" << r.out << r.err << log;
    }
    void morvelt(const std::string &model, const std::string &out, const std::vector<std::string> &options = {})
    {
        std::vector<std::string> args = {"-i", model, "-o", out, "-l", out + ".log"};
        args.insert(args.end(), options.begin(), options.end());
        run("morvelt", args, out + ".log");
    }
    void danisk(const std::string &database, const std::string &out)
    {
        run("danisk", {"-i", database, "-o", out, "-t", "ROWS", "-l", out + ".log"}, out + ".log");
    }
};

// The faceted unit cube under its name: 12 triangles (at least 12 where a
// round trip may cut them finer) covering its area of 6.
void expect_unit_cube_facets(Rows_database &db, const char *name, bool exactly_twelve)
{
    int triangles = 0;
    double area = 0;
    rows_facet_totals(db.block, &triangles, &area);
    if (exactly_twelve)
        EXPECT_EQ(triangles, 12);
    else
        EXPECT_GE(triangles, 12);
    EXPECT_NEAR(area, 6.0, 1e-12);
    EXPECT_EQ(db.type_of(db.named(name)), GCO_FSOL);
}

}  // namespace

TEST(ConversionRows, EachRowOfTheTableHoldsOnItsRoute)
{
    Scratch_dir dir("conversion_rows");
    Scratch_run_env env(dir);
    ASSERT_TRUE(cat_write_bytes(dir.file("elements.model"), cat_model_file_bytes({cat_elements_model(0)})));
    ASSERT_TRUE(cat_write_bytes(dir.file("freeform.model"), cat_model_file_bytes({cat_freeform_model(0)})));
    ASSERT_TRUE(cat_write_bytes(dir.file("readme.model"), cat_model_file_bytes({cat_readme_model(0)})));
    ASSERT_TRUE(cat_write_bytes(dir.file("closed.model"), cat_model_file_bytes({rows_closed_solid_model()})));
    rows_write_quad_cube(dir.file("quads.gco"));
    rows_write_database(dir.file("rows.sea"));
    if (HasFatalFailure()) return;

    struct Case {
        const char *row;
        // Runs the route, leaving its database at out.
        std::function<void(Rows_run &, const std::string &out)> route;
        bool mc_to_cst;  // the database read with mc_to_cst
        std::function<void(Rows_database &, const Rows_run &)> check;
    };
    const Case cases[] = {
        {"faceted solids, morvelt: the facets and the name",
         [&](Rows_run &r, const std::string &out) { r.morvelt(dir.file("elements.model"), out); }, false,
         [](Rows_database &db, const Rows_run &) { expect_unit_cube_facets(db, "CUBE.1", true); }},
        {"faceted solids, morvelt, danisk, morvelt: every facet and the one colour",
         [&](Rows_run &r, const std::string &out) {
             r.morvelt(dir.file("elements.model"), dir.file("cube1.sea"));
             r.danisk(dir.file("cube1.sea"), dir.file("cube.model"));
             r.morvelt(dir.file("cube.model"), out);
         },
         false,
         [](Rows_database &db, const Rows_run &) {
             expect_unit_cube_facets(db, "CUBE.1", false);
             // The cube's colour index 7 of the CATIA V4 table: 33, 33, 33.
             int kind = 0, colour = 0;
             ASSERT_EQ(get_colour_attribute(db.block.data(), db.named("CUBE.1"), &kind, &colour), 0);
             EXPECT_EQ(colour, 0x212121);
         }},
        {"faceted solids, vinscar: every polygon facet and the name",
         [&](Rows_run &r, const std::string &out) {
             r.run("vinscar", {dir.file("quads.gco"), out, "progress_file", out + ".log"}, out + ".log");
         },
         false,
         [](Rows_database &db, const Rows_run &) { expect_unit_cube_facets(db, "QUADS", true); }},
        {"faceted solids, vinscar polys_to_tris_off: every polygon facet",
         [&](Rows_run &r, const std::string &out) {
             r.run("vinscar", {dir.file("quads.gco"), out, "polys_to_tris_off", "progress_file", out + ".log"},
                   out + ".log");
         },
         false,
         [](Rows_database &db, const Rows_run &) { expect_unit_cube_facets(db, "QUADS", true); }},
        {"names, danisk then morvelt: cut at 80 with one warning",
         [&](Rows_run &r, const std::string &out) {
             r.danisk(dir.file("rows.sea"), dir.file("names.model"));
             const std::string warnings = r.log;
             r.morvelt(dir.file("names.model"), out);
             r.log = warnings;
         },
         false,
         [](Rows_database &db, const Rows_run &r) {
             EXPECT_NE(db.named(LONG_NAME.substr(0, 80)), -1);
             EXPECT_NE(db.named("SHORT"), -1);
             EXPECT_EQ(count_of(r.log, "Warning: 2 names longer than 80 characters were cut to 80\n"), 1) << r.log;
         }},
        {"constraints, morvelt: polygon curves, read back only with mc_to_cst, mc_to_lin or mc_to_bsp",
         [&](Rows_run &r, const std::string &out) { r.morvelt(dir.file("freeform.model"), out); }, false,
         [](Rows_database &db, const Rows_run &) {
             EXPECT_EQ(db.named("CST.1"), -1);
             EXPECT_TRUE(of_type(db.block, GCO_CST).empty());
         }},
        {"constraints, morvelt, read with mc_to_cst",
         [&](Rows_run &r, const std::string &out) { r.morvelt(dir.file("freeform.model"), out); }, true,
         [](Rows_database &db, const Rows_run &) { EXPECT_EQ(db.type_of(db.named("CST.1")), GCO_CST); }},
        {"composite curves, morvelt: their members",
         [&](Rows_run &r, const std::string &out) { r.morvelt(dir.file("readme.model"), out); }, false,
         [](Rows_database &db, const Rows_run &) {
             for (const char *member : {"CCV.1", "CCV.1#1", "CCV.1#2"}) EXPECT_NE(db.named(member), -1) << member;
             EXPECT_TRUE(of_type(db.block, GCO_COMP_CRV).empty());
         }},
        {"closed solids, morvelt (break_breps): the faces, not the solid's name",
         [&](Rows_run &r, const std::string &out) { r.morvelt(dir.file("closed.model"), out); }, false,
         [](Rows_database &db, const Rows_run &) {
             EXPECT_EQ(of_type(db.block, GCO_FACE).size(), 6u);
             EXPECT_EQ(db.named("CLOSED"), -1);
         }},
        {"planes, morvelt: an axis system",
         [&](Rows_run &r, const std::string &out) { r.morvelt(dir.file("freeform.model"), out); }, false,
         [](Rows_database &db, const Rows_run &) {
             EXPECT_TRUE(of_type(db.block, GCO_PLANE).empty());
             EXPECT_EQ(of_type(db.block, GCO_ESPACE).size(), 1u);
         }},
        {"edge lines, morvelt: 3D splines",
         [&](Rows_run &r, const std::string &out) { r.morvelt(dir.file("closed.model"), out); }, false,
         [](Rows_database &db, const Rows_run &) {
             const std::vector<int> edges = of_type(db.block, GCO_EDGE);
             ASSERT_FALSE(edges.empty());
             for (int e : edges)
                 EXPECT_EQ(db.type_of(static_cast<const Gco_edge *>(db.block.data()[e].entity)->curvid), GCO_PCURVE);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const std::string out = dir.file("row" + std::to_string(&c - cases) + ".sea");
        Rows_run run{dir, ""};
        c.route(run, out);
        if (HasFatalFailure()) return;
        Rows_database db;
        rerere_read_back::read_database(out, &db.block, c.mc_to_cst);
        if (HasFatalFailure()) return;
        c.check(db, run);
    }
}

// A database holds no assembly: morvelt reading the structure of a model
// writes nothing and ends 67.
TEST(ConversionRows, AssemblyStructureNeverReachesADatabase)
{
    Scratch_dir dir("conversion_rows_assembly");
    Scoped_env temp("TEMP", dir.path.c_str());
    Scoped_env prog_file("KSC_PROG_FILE", nullptr);
    ASSERT_TRUE(cat_write_bytes(dir.file("details.model"), cat_model_file_bytes({cat_details_model(0)})));
    const std::string out = dir.file("assembly.sea");
    const Program_run r = run_program("morvelt", {"-i", dir.file("details.model"), "-o", out, "-l", dir.file("a.log"), "struct_read"}, dir);
    EXPECT_EQ(r.exit_code, 67) << read_file(dir.file("a.log"));
}

namespace {

// Per conic of the database, in block order: its centre in model
// coordinates, its half axes (larger first) and its plane's unit normal.
std::vector<std::array<double, 8>> rows_conic_shapes(const std::string &database)
{
    Test_block b;
    rerere_read_back::read_database(database, &b);
    std::vector<std::array<double, 8>> shapes;
    for (int id : of_type(b, GCO_CONIC)) {
        const Gco_conic *c = static_cast<const Gco_conic *>(b.block.gco_data[id].entity);
        std::array<double, 8> s{};
        const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
        for (int i = 0; i < 3; ++i) s[i] = c->orient[i][0] * v[0] + c->orient[i][1] * v[1] + c->orient[i][2] * v[2];
        // An arc holds its radius alone; an ellipse of equal axes is one too.
        const double minor = c->type == 'a' ? c->hmajor : c->hminor;
        s[3] = std::max(c->hmajor, minor);
        s[4] = std::min(c->hmajor, minor);
        const double n[3] = {c->orient[0][2], c->orient[1][2], c->orient[2][2]};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The normal's sign is the frame's choice: made to point up.
        const double sign = n[2] < 0 ? -1.0 : 1.0;
        for (int i = 0; i < 3; ++i) s[5 + i] = sign * n[i] / l;
        shapes.push_back(s);
    }
    return shapes;
}

}  // namespace

// Circles in tilted planes through danisk and morvelt, trip after trip:
// both readers make the conic's frame anew from the stored axes, scaled to
// unit length, so each trip may move the values by a unit in the last
// place, but never further than the README's bound for the route.
TEST(ConversionRows, TiltedCirclesStayWithinRoundingOnEveryCatiaV4Trip)
{
    Scratch_dir dir("conversion_rows_circle");
    Scratch_run_env env(dir);
    {
        Rerere_db_builder db;
        for (int k = 0; k < 6; ++k) {
            const double a = 0.3 + 0.7 * k, b = 0.2 + 0.45 * k;
            const double centre[3] = {10.0 / 3 + k, -7.0 / 9, 5.5 * k};
            const double u[3] = {std::cos(a), std::sin(a), 0};
            const double w[3] = {-std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), std::sin(b)};
            const double r = 25.0 / 3 + k;
            const double a1[3] = {r * u[0], r * u[1], r * u[2]}, a2[3] = {r * w[0], r * w[1], r * w[2]};
            db.ellipse(centre, a1, a2, 0.0, 6.283185307179586, ("TILTED" + std::to_string(k)).c_str());
        }
        ASSERT_TRUE(db.save(dir.file("trip0.sea")));
    }
    const std::vector<std::array<double, 8>> sent = rows_conic_shapes(dir.file("trip0.sea"));
    ASSERT_EQ(sent.size(), 6u);
    Rows_run run{dir, ""};
    const double bound = 1e-12 * 40.0;  // the model's size: some 40 mm across
    for (int trip = 1; trip <= 5; ++trip) {
        SCOPED_TRACE("trip " + std::to_string(trip));
        const std::string from = dir.file("trip" + std::to_string(trip - 1) + ".sea");
        const std::string model = dir.file("trip" + std::to_string(trip) + ".model");
        const std::string back = dir.file("trip" + std::to_string(trip) + ".sea");
        run.danisk(from, model);
        run.morvelt(model, back);
        if (HasFatalFailure()) return;
        const std::vector<std::array<double, 8>> got = rows_conic_shapes(back);
        ASSERT_EQ(got.size(), sent.size());
        for (size_t c = 0; c < sent.size(); ++c)
            for (int k = 0; k < 8; ++k) EXPECT_NEAR(got[c][k], sent[c][k], bound) << c << " " << k;
    }
}

namespace {

// A database of one face: a circle of radius 0.3 about (0.5, 0.5) of the uv
// square, in two cubic halves of Bezier quarter arcs, on a bilinear net of
// sides 50 in a tilted plane; with twist the net's far corner is raised by
// that much, so that the face lies on a curved surface.
void rows_write_disc_face(const std::string &path, double twist)
{
    const double corner[3] = {170.4, -33.1, 12.7}, s = std::sqrt(0.5);
    const double u[3] = {50.0 * s, 50.0 * s, 0.0}, v[3] = {-30.0 * s, 30.0 * s, 40.0};
    Rerere_db_builder::Face_def face = Rerere_db_builder::parallelogram_face(corner, u, v);
    face.poles[11] += twist;
    const double k = 0.5522847498307936, r = 0.3, c = 0.5;
    const double q[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    std::vector<Rerere_db_builder::Uv_curve> loop;
    for (int half = 0; half < 2; ++half) {
        Rerere_db_builder::Uv_curve arc;
        arc.degree = 3;
        arc.poles = {c + r * q[2 * half][0], c + r * q[2 * half][1]};
        for (int m = 2 * half; m < 2 * half + 2; ++m) {
            const double *a = q[m], *b = q[m + 1];
            const double inner[6] = {a[0] - k * a[1], a[1] + k * a[0], b[0] + k * b[1], b[1] - k * b[0], b[0], b[1]};
            for (int j = 0; j < 3; ++j) arc.poles.insert(arc.poles.end(), {c + r * inner[2 * j], c + r * inner[2 * j + 1]});
        }
        arc.knots = {0, 1, 2};
        arc.mults = {4, 3, 4};
        loop.push_back(arc);
    }
    face.loops = {loop};
    Rerere_db_builder db;
    db.face(face, "DISC");
    ASSERT_TRUE(db.save(path));
}

}  // namespace

// A face bounded by a circle, trip after trip through a binary viewer file
// (pellory, vinscar) and through CATIA V5 (sorbeth, haldrin). The RERERE
// reader makes the 3D edges from the uv curves and the writer rebuilds the
// uv curves from the 3D edges: on a flat surface both are exact, and from
// the second trip on a trip gives the same bytes. On a curved surface the
// 3D edges are fitted anew on every read, and the face moves a little on
// every trip.
TEST(ConversionRows, DiscFacesAreAFixedPointFromTheSecondTripOnBothRoutes)
{
    Scratch_dir dir("conversion_rows_disc");
    Scratch_run_env env(dir);
    {
        Cat_model_image m = cat_new_model("KS DISC", 0);
        std::vector<int> ring;
        cat_add_disc_face(m, 1.0, "DISC.1", &ring);
        cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
        ASSERT_TRUE(cat_write_bytes(dir.file("disc.model"), cat_model_file_bytes({m})));
        Rows_run run{dir, ""};
        run.morvelt(dir.file("disc.model"), dir.file("catia.sea"));
    }
    rows_write_disc_face(dir.file("tilted.sea"), 0.0);
    rows_write_disc_face(dir.file("curved.sea"), 10.0);
    if (HasFatalFailure()) return;

    struct Route {
        const char *name;
        // One trip from the database: the file that holds the model on the
        // way, the database that comes back.
        std::function<void(Rows_run &, const std::string &db, const std::string &file, const std::string &back)> trip;
        const char *file;
    };
    const Route routes[] = {
        {"pellory binary, vinscar",
         [](Rows_run &r, const std::string &db, const std::string &file, const std::string &back) {
             r.run("pellory", {db, file, "binary", "progress_file", file + ".log"}, file + ".log");
             r.run("vinscar", {file, back, "progress_file", back + ".log"}, back + ".log");
         },
         "model.gco"},
        {"sorbeth, haldrin",
         [](Rows_run &r, const std::string &db, const std::string &file, const std::string &back) {
             r.run("sorbeth", {"-i", db, "-o", file, "-l", file + ".log"}, file + ".log");
             r.run("haldrin", {"-i", file, "-o", back, "-l", back + ".log"}, back + ".log");
         },
         "model.CATPart"},
    };
    struct Model {
        const char *name;
        const char *database;
        bool fixed;
    } models[] = {{"a disc morvelt made of a CATIA V4 face", "catia.sea", true},
                  {"a disc in a tilted plane", "tilted.sea", true},
                  {"a disc on a curved surface", "curved.sea", false}};
    for (const Route &route : routes)
        for (const Model &model : models) {
            const std::string name = std::string(route.name) + ": " + model.name;
            SCOPED_TRACE(name);
            const std::string base = dir.file(std::to_string(&route - routes) + std::to_string(&model - models));
            ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
            Rows_run run{dir, ""};
            std::string db = dir.file(model.database);
            std::vector<std::string> files;
            for (int trip = 1; trip <= 3; ++trip) {
                // The same leaf names each trip: the files carry them.
                const std::string folder = base + "/trip" + std::to_string(trip);
                ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                const std::string back = folder + "/disc.sea";
                route.trip(run, db, folder + "/" + route.file, back);
                if (HasFatalFailure()) return;
                files.push_back(read_file(folder + "/" + route.file));
                db = back;
            }
            // The face is still there, with its one loop (on the curved
            // surface the refitted edges may come back cut at their knots).
            Rows_database last;
            rerere_read_back::read_database(db, &last.block);
            if (HasFatalFailure()) return;
            const std::vector<int> faces = of_type(last.block, GCO_FACE);
            ASSERT_EQ(faces.size(), 1u);
            const Gco_face *f = static_cast<const Gco_face *>(last.block.data()[faces[0]].entity);
            EXPECT_EQ(f->ndom, 1);
            if (model.fixed) {
                EXPECT_EQ(f->nedges[0], 2);
                EXPECT_TRUE(files[2] == files[1]);
            } else {
                EXPECT_GE(f->nedges[0], 2);
                EXPECT_FALSE(files[2] == files[1]);
            }
        }
}
