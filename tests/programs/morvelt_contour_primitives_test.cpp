// morvelt converting CSG solids built on a contour or a centre line, as a
// user runs it: a vase, a pipe primitive and (with "smart") a sweep, each
// built byte by byte in AIX and MVS form beside a point; the exit code, the
// progress file's READ lines and listing, and the RERERE file read back.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

const double QUARTER = std::atan(1.0) * 2;

// The model with a point and a CSG solid of the one primitive, both shown
// on layer 1 in the master workspace; the solid's element number out.
Cat_model_image finish(Cat_model_image m, const Cat_primitive_def &def, const char *ident, int *solid)
{
    const Cat_elem_ref prim = cat_add_primitive(m, def);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, m.mvs)});
    const Cat_elem_ref s = cat_add_csg_solid(m, {1}, {prim.index}, ident);
    for (const Cat_elem_ref &e : {point, s}) {
        cat_set_index_layer(m, e.index, 1);
        cat_set_index_graphics(m, e.index, 0x84, 0x05);
    }
    *solid = s.element;
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, s.index}}));
    return m;
}

// A rectangle 1..3 by 0..5 in the plane z = 0 turned a quarter turn about
// the y axis, its sides listed out of order.
Cat_model_image vase(int mvs, int *solid)
{
    Cat_model_image m = cat_new_model("VASE TEST", mvs);
    Cat_primitive_def d;
    d.subtype = 10;
    d.contour_curves = {cat_add_line_element(m, {3, 5, 0}, {1, 5, 0}).index,
                        cat_add_line_element(m, {1, 0, 0}, {3, 0, 0}).index,
                        cat_add_line_element(m, {1, 5, 0}, {1, 0, 0}).index,
                        cat_add_line_element(m, {3, 0, 0}, {3, 5, 0}).index};
    d.definition_bytes = cat_vase_definition({0, 0, 1, 0}, 1, 4, {0, 0, 0}, {0, 1, 0}, 0, QUARTER, mvs);
    return finish(m, d, "VASE.1", solid);
}

// A line from 0, 0 to 10, 0 and a quarter arc on from there about the
// centre 10, 5: the centre line of the pipe and the spine of the sweep.
std::vector<int> centre_line(Cat_model_image &m)
{
    Cat_wire_element arc{Cat_wire_kind::conic, "", 0, 1};
    arc.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 10, 5, 5, 0.0, -QUARTER, 0.0};
    return {cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index, cat_add_wire_element(m, arc).index};
}

// A pipe of radius 1.5 in 4 subdivisions along the centre line.
Cat_model_image pipe(int mvs, int *solid)
{
    Cat_model_image m = cat_new_model("PIPE TEST", mvs);
    Cat_primitive_def d;
    d.subtype = 8;
    d.contour_curves = centre_line(m);
    d.definition_bytes = cat_pipe_definition(0, 2, 1.5, 4, mvs);
    return finish(m, d, "PIPE.1", solid);
}

// A circle of radius 1 swept along the centre line, with a reference plane
// and an axis system.
Cat_model_image sweep(int mvs, int *solid)
{
    Cat_model_image m = cat_new_model("SWEEP TEST", mvs);
    Cat_primitive_def d;
    d.subtype = 24;
    d.contour_curves = {cat_add_plane_element(m, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}).index,
                        cat_add_axis_element(m, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, "SPINE.AXIS").index};
    for (int curve : centre_line(m)) d.contour_curves.push_back(curve);
    d.contour_curves.push_back(cat_add_circle_element(m, 0, 0, 1).index);
    d.definition_bytes = cat_sweep_definition(1, 0, 2, 1, mvs);
    return finish(m, d, "SWEEP.1", solid);
}

// The entities of a RERERE file other than groups and the material table:
// their types, and the position of each point; false when it cannot be
// opened.
bool database_geometry(const std::string &path, std::vector<int> &types, std::vector<std::array<double, 3>> &points)
{
    DbasisMApplication reader(nullptr, DbasisAllocationScheme(0), "readback", "Korvale", "27.0.001", nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, nullptr, path.c_str(), 1, nullptr);
    if (!db) return false;
    IcArray<DbasisRelPtr> list;
    db->get_entities(0, list);
    for (int i = 0; i < list.get_size(); ++i) {
        DbasisEntity e = DbasisEntity::cast(list[i]);
        const int type = e.get_entity_type();
        if (type == DBASIS_GROUP || type == DBASIS_MATERIAL_TABLE) continue;
        types.push_back(type);
        if (type == DBASIS_POINT) {
            const double *p = DbasisPoint::cast(e).get_position_ptr();
            points.push_back({p[0], p[1], p[2]});
        }
    }
    return true;
}

}  // namespace

TEST(MorveltContourPrimitives, VasePipeAndSweepConvertEndToEnd)
{
    struct Case {
        const char *name;
        Cat_model_image (*build)(int, int *);
        std::vector<std::string> options;
        const char *ident, *kind;
        std::vector<std::string> listing;
        // A sweep of a solid without local solids cannot find the face its
        // contour stands on and says so; the contour takes the XY frame.
        const char *expected_error = nullptr;
    };
    // The listing names the kinds of primitive it knows; a sweep shows in
    // the counts alone, beside its reference plane.
    const Case cases[] = {
        {"vase", vase, {"ent_messages"}, "VASE.1", "vase", {"Type 'Vase'"}},
        {"pipe", pipe, {"ent_messages"}, "PIPE.1", "pipe", {"Type 'Pipe'"}},
        {"sweep", sweep, {"ent_messages", "smart"}, "SWEEP.1", "sweep", {"  Planes        1 "},
         "ERROR  : Failed to find local solid\n"},
    };
    Scoped_env list("LIST_ENTITIES", "1");
    for (const Case &c : cases)
        for (int mvs = 0; mvs <= 1; ++mvs) {
            const std::string name = std::string(c.name) + (mvs ? "_mvs" : "_aix");
            SCOPED_TRACE(name);
            Scratch_dir dir("morvelt_contour_" + name);
            int solid = 0;
            const std::string input = dir.file(name + ".model"), output = dir.file(name + ".sea"),
                              log = dir.file(name + ".log");
            ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({c.build(mvs, &solid)})));
            std::vector<std::string> args = {"-i", input, "-o", output, "-l", log};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Program_run run = run_program("morvelt", args, dir);
            const std::string progress = read_file(log);
            EXPECT_EQ(run.exit_code, 0) << progress;
            std::string others = progress;
            if (c.expected_error) {
                EXPECT_TRUE(contains(progress, c.expected_error)) << progress;
                for (size_t at; (at = others.find(c.expected_error)) != std::string::npos;)
                    others.erase(at, std::string(c.expected_error).size());
            }
            EXPECT_FALSE(contains(others, "ERROR")) << progress;
            EXPECT_FALSE(contains(others, "Error")) << progress;
            EXPECT_TRUE(contains(progress, "csg solid catia id " + std::to_string(solid) + " ident " + c.ident))
                << progress;
            EXPECT_TRUE(contains(progress, "INFO : catia csol id " + std::to_string(solid) + " - gco id "))
                << progress;
            EXPECT_TRUE(contains(progress, std::string(" - ") + c.kind + " primitive processed")) << progress;
            EXPECT_TRUE(contains(progress, "  Primitives    1 ")) << progress;
            EXPECT_TRUE(contains(progress, "  CSG Solids    1 ")) << progress;
            for (const std::string &line : c.listing) EXPECT_TRUE(contains(progress, line)) << line << progress;
            // The writer takes no CSG solids: the database holds the point alone.
            std::vector<int> types;
            std::vector<std::array<double, 3>> points;
            ASSERT_TRUE(database_geometry(output, types, points)) << progress;
            EXPECT_EQ(types, std::vector<int>{DBASIS_POINT});
            ASSERT_EQ(points.size(), 1u);
            EXPECT_EQ(points[0], (std::array<double, 3>{1, 2, 3}));
        }
}
