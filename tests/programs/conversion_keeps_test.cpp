// What the README's table calls kept, checked per route on one small
// database: a named point on a layer, a line, a circle, a spline curve, a
// coloured surface and a named face go through danisk and morvelt, through
// pellory and vinscar in each viewer file form, and through sorbeth and
// haldrin, and come back as a database. Each database is looked at as
// pellory writes it: the kinds and their counts, the point's place, name and
// layer, the curves' and the surface's values and the surface's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/icem/dbasis.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/programs/viewer_model_summary.h"

namespace {

using viewer_summary::Entity_summary;

void keeps_build(const std::string &path)
{
    Rerere_db_builder builder;
    builder.point(1.0 / 3, 2.0 / 7, -5e-7, "corner", 5);
    const double start[3] = {0, 0, 0}, vector[3] = {10, 5, 0};
    builder.line(start, vector, "edge");
    const double centre[3] = {1, 2, 3}, a1[3] = {2, 0, 0}, a2[3] = {0, 2, 0};
    builder.ellipse(centre, a1, a2, 0.0, 6.283185307179586, "hole");
    builder.spline_curve(3, {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 0, 0}, {4, 4}, {0.0, 1.0});
    // Pure blue: a colour of the CATIA V4 table as well.
    DbasisDefDataMaterial m;
    const double diffuse[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) m.diffuse[i] = diffuse[i];
    const int number = builder.material("blue", m);
    builder.surface_display(builder.bicubic_patch(20.0, "patch"), number);
    builder.face(Rerere_db_builder::planar_face(40, 0, 45, 3), "plate");
    ASSERT_TRUE(builder.save(path));
}

// One route from the database at in to a database at out.
using Keeps_route = std::function<void(const Scratch_dir &, const std::string &, const std::string &)>;

void keeps_run(const Scratch_dir &dir, const std::string &program, const std::vector<std::string> &args,
               const std::string &log)
{
    const Program_run run = run_program(program, args, dir);
    ASSERT_EQ(run.exit_code, 0) << program << "\n" << run.out << read_file(log);
}

void keeps_viewer(const Scratch_dir &dir, const std::string &in, const std::string &out, const char *form)
{
    const std::string viewer = dir.file(std::string("route.") + form);
    keeps_run(dir, "pellory", {in, viewer, form, "progress_file", dir.file("p.log")}, dir.file("p.log"));
    keeps_run(dir, "vinscar", {viewer, out, "progress_file", dir.file("v.log")}, dir.file("v.log"));
}

void keeps_catia5(const Scratch_dir &dir, const std::string &in, const std::string &out)
{
    const std::string part = dir.file("route.CATPart");
    keeps_run(dir, "sorbeth", {"-i", in, "-o", part, "-l", dir.file("s.log")}, dir.file("s.log"));
    keeps_run(dir, "haldrin", {"-i", part, "-o", out, "-l", dir.file("h.log")}, dir.file("h.log"));
}

void keeps_catia4(const Scratch_dir &dir, const std::string &in, const std::string &out)
{
    const std::string model = dir.file("route.model");
    keeps_run(dir, "danisk", {"-i", in, "-o", model, "-t", "KEEPS", "-l", dir.file("d.log")}, dir.file("d.log"));
    keeps_run(dir, "morvelt", {"-i", model, "-o", out, "-l", dir.file("m.log")}, dir.file("m.log"));
}

// The database as pellory writes it (binary: every double as it is).
std::vector<Entity_summary> keeps_summary(const Scratch_dir &dir, const std::string &database, const std::string &leaf)
{
    const std::string viewer = dir.file(leaf + ".gco");
    const Program_run run = run_program("pellory", {database, viewer, "progress_file", dir.file(leaf + ".log")}, dir);
    EXPECT_EQ(run.exit_code, 0) << read_file(dir.file(leaf + ".log"));
    return viewer_summary::summarise(viewer);
}

std::map<int, int> keeps_counts(const std::vector<Entity_summary> &model)
{
    std::map<int, int> counts;
    for (const Entity_summary &e : model) ++counts[e.type];
    return counts;
}

std::string keeps_upper(std::string text)
{
    for (char &c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The entity of the type and name (in either case).
const Entity_summary *keeps_named(const std::vector<Entity_summary> &model, int type, const std::string &name)
{
    for (const Entity_summary &e : model)
        if (e.type == type && keeps_upper(e.name) == keeps_upper(name)) return &e;
    return nullptr;
}

// The writer stores faces and solids in a pass of their own before the
// rest, so a database that went through it lists them first: the entities
// are compared in one order of their own.
std::vector<Entity_summary> keeps_sorted(std::vector<Entity_summary> model)
{
    std::stable_sort(model.begin(), model.end(), [](const Entity_summary &a, const Entity_summary &b) {
        return std::tie(a.type, a.layer, a.name, a.colour, a.values) <
               std::tie(b.type, b.layer, b.name, b.colour, b.values);
    });
    return model;
}

}  // namespace

TEST(ConversionKeeps, EachRouteBringsBackKindsPlacesNamesLayersAndColour)
{
    Scratch_dir dir("conversion_keeps");
    Scratch_run_env env(dir);
    const std::string database = dir.file("model.sea");
    keeps_build(database);
    const std::vector<Entity_summary> sent = keeps_summary(dir, database, "sent");
    const std::map<int, int> sent_counts = keeps_counts(sent);
    for (int type : {GCO_POINT, GCO_STRING, GCO_CONIC, GCO_PCURVE, GCO_PSURFACE, GCO_FACE})
        ASSERT_EQ(sent_counts.count(type), 1u) << type;

    struct Route {
        const char *name;
        Keeps_route run;
        // Relative tolerance of the values that come back; -1: the kinds'
        // own forms change on the way (CATIA V4), the values are not compared.
        double tolerance;
        bool names_upper;  // CATIA V4 names are upper case
    };
    const Route routes[] = {
        {"pellory binary, vinscar",
         [](const Scratch_dir &d, const std::string &in, const std::string &out) { keeps_viewer(d, in, out, "binary"); },
         0.0, false},
        {"pellory ascii, vinscar",
         [](const Scratch_dir &d, const std::string &in, const std::string &out) { keeps_viewer(d, in, out, "ascii"); },
         1e-15, false},
        {"sorbeth, haldrin", keeps_catia5, 0.0, false},
        {"danisk, morvelt", keeps_catia4, -1.0, true},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        const std::string back = dir.file(std::string("back_") + std::to_string(&route - routes) + ".sea");
        route.run(dir, database, back);
        if (HasFatalFailure()) return;
        const std::vector<Entity_summary> got = keeps_summary(dir, back, "got");
        const std::map<int, int> counts = keeps_counts(got);
        for (const auto &[type, count] : sent_counts) EXPECT_EQ(counts.count(type) ? counts.at(type) : 0, count) << type;

        const Entity_summary *point = keeps_named(got, GCO_POINT, "corner");
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->name, route.names_upper ? "CORNER" : "corner");
        EXPECT_EQ(point->layer, 5);
        EXPECT_EQ(point->values, keeps_named(sent, GCO_POINT, "corner")->values);
        const struct {
            int type;
            const char *name;
        } named[] = {{GCO_STRING, "edge"}, {GCO_CONIC, "hole"}, {GCO_FACE, "plate"}};
        for (const auto &n : named) EXPECT_NE(keeps_named(got, n.type, n.name), nullptr) << n.name;

        const Entity_summary *surface = keeps_named(got, GCO_PSURFACE, "patch");
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->colour, 0x0000FF);

        if (route.tolerance < 0) continue;
        viewer_summary::expect_same_models(keeps_sorted(sent), keeps_sorted(got), route.tolerance);
    }
}
