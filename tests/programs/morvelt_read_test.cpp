// morvelt reading CATIA V4 model files as a user runs it: models built byte
// by byte, the exit code and what the progress file and screen say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {


// Value k lands at byte 8 * k, so the two parameter reals of a line fill 16 bytes and its six
// other reals 48. The encoding follows m.mvs, so the result belongs only in a model built with the
// same flag.
Cat_subrecord reals(const Cat_model_image &m, int type, const std::vector<double> &values)
{
    Cat_subrecord s{type, {}};
    for (size_t k = 0; k < values.size(); ++k) cat_put_real(s.data, 8 * k, values[k], m.mvs);
    return s;
}

// A point and a line on layer 1 in the master workspace of an MVS part; an
// empty master workspace when empty is set.
Cat_model_image point_and_line(bool empty = false)
{
    Cat_model_image m = cat_new_model("READ TEST", 1);
    // Stays empty when empty is set; the workspace is still added and made master, so the model is
    // complete but has nothing in it to read.
    std::vector<int> ring;
    if (!empty) {
        const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, {reals(m, 2, {1, 2, 3})});
        const Cat_elem_ref l = cat_add_element(m, 2, 0, 0, {reals(m, 3, {0, 10}), reals(m, 2, {0, 0, 0, 10, 0, 0})});
        for (const Cat_elem_ref &e : {p, l}) {
            cat_set_index_layer(m, e.index, 1);
            cat_set_index_graphics(m, e.index, 0x84, 0x05);
            ring.push_back(e.index);
        }
    }
    // The workspace refers to its elements by index number, so they must be added first; what
    // cat_add_workspace returns is what names the master.
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

// The screen text in run.out and the progress file are kept apart because the tests check some
// messages in one, some in the other and some in both.
struct Read_run {
    Program_run run;
    std::string progress;
};

// Runs morvelt on the model; name names the run's files in dir.
Read_run run_morvelt(const Scratch_dir &dir, const std::string &name, const Cat_bytes &model,
                        const std::vector<std::string> &options = {})
{
    // Every file name derives from name, so runs that share a dir need different names or the
    // later one overwrites the earlier one's files.
    const std::string input = dir.file(name + ".model");
    const std::string log = dir.file(name + ".log");
    cat_write_bytes(input, model);
    std::vector<std::string> args = {"-i", input, "-o", dir.file(name + ".sea"), "-l", log};
    // Options go after the fixed arguments; one that takes a value, such as mask, is passed as two
    // consecutive entries.
    args.insert(args.end(), options.begin(), options.end());
    Read_run r;
    // The exit code is left to the caller, since some tests expect a failing one such as 67 or 11.
    r.run = run_program("morvelt", args, dir);
    r.progress = read_file(log);
    return r;
}

}  // namespace

// A model with nothing to convert has its own exit code, yet its title and dimension are still
// reported, so the header is read before the run gives up.
TEST(MorveltRead, EmptyWorkspaceEndsWithSixtySeven)
{
    Scratch_dir dir("morvelt_read_empty");
    const Read_run r = run_morvelt(dir, "empty", cat_model_file_bytes({point_and_line(true)}));
    EXPECT_EQ(r.run.exit_code, 67);
    EXPECT_TRUE(contains(r.progress, "    CATIA title   : READ TEST\n")) << r.progress;
    EXPECT_TRUE(contains(r.progress, "Model dimension           10000")) << r.progress;
    EXPECT_FALSE(contains(r.progress, "(Non recommended)"));
}

TEST(MorveltRead, DamagedLengthRecordIsAnInputError)
{
    Scratch_dir dir("morvelt_read_damaged");
    Cat_bytes bytes = cat_model_file_bytes({point_and_line()});
    // The offset is 260: byte 20, counted from 0, of the fourth 80-byte record. The rest of the
    // file stays as the builder made it, so this one byte alone causes the failure.
    cat_put_byte(bytes, 3 * 80 + 20, 'X');   // text inside the Model length record
    const Read_run r = run_morvelt(dir, "damaged", bytes);
    EXPECT_EQ(r.run.exit_code, 11);
    EXPECT_TRUE(contains(r.run.out, "  Invalid character in pointer record\n")) << r.run.out;
    EXPECT_TRUE(contains(r.progress, "Note : This can be caused by ascii FTP to a PC\n")) << r.progress;
}

TEST(MorveltRead, MaskFileChoosesWhatIsRead)
{
    Scratch_dir dir("morvelt_read_mask");
    // The first line switches every kind off and the second brings points back. The third names an
    // unknown kind, which must be reported in the file's own spelling, "On FOO", without undoing
    // the other two.
    write_file(dir.file("only_points.mask"), "OFF ALL ENT\nON POI\nOn FOO\n");
    const Cat_bytes model = cat_model_file_bytes({point_and_line()});

    // The unmasked run is the control: it shows that this model lists both kinds, so the missing
    // Lines row in the masked run comes from the mask.
    const Read_run all = run_morvelt(dir, "all", model);
    EXPECT_TRUE(contains(all.progress, "Points ")) << all.progress;
    EXPECT_TRUE(contains(all.progress, "Lines ")) << all.progress;

    const Read_run masked = run_morvelt(dir, "masked", model, {"mask", dir.file("only_points.mask")});
    EXPECT_TRUE(contains(masked.progress, "Info: Unknown mask option On FOO\n")) << masked.progress;
    EXPECT_TRUE(contains(masked.run.out, "Info: Unknown mask option On FOO\n"));
    EXPECT_TRUE(contains(masked.progress, "Points ")) << masked.progress;
    EXPECT_FALSE(contains(masked.progress, "Lines ")) << masked.progress;
}

// ---- solids -------------------------------------------------------------------------------------

namespace {

// The doubles are held as plain numbers, not yet encoded, so one primitive serves both the AIX and
// the MVS form of a model.
struct Csg_prim {
    int subtype;
    std::vector<double> doubles;
};

// The subtype decides which name the run reports: 3 is listed as 'Ppiped', 7 as 'Cylinder', 5 as
// 'Sphere', 9 as 'Cone' and 11 as 'Torus'; 99 is reported as a split plane.
Csg_prim box_prim() { return {3, cat_cuboid_doubles({0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30})}; }
Csg_prim cylinder_prim() { return {7, cat_cylinder_doubles({0, 0, 0}, {0, 0, 40}, 4, 4)}; }
Csg_prim sphere_prim() { return {5, cat_sphere_doubles({0, 0, 0}, 6, 0)}; }
Csg_prim cone_prim() { return {9, cat_cone_doubles({0, 0, 0}, 8, {0, 0, 20}, 2)}; }
Csg_prim torus_prim() { return {11, cat_torus_doubles({0, 0, 0}, {0, 0, 1}, 20, 3)}; }
Csg_prim plane_prim() { return {99, cat_split_plane_doubles({0, 0, 10}, {1, 0, 0}, {0, 1, 0})}; }

// A point and one CSG solid "SOLID.1" of the primitives in the master
// workspace; the solid's element number out.
Cat_model_image csg_solid_model(int mvs, const std::vector<int> &items, const std::vector<Csg_prim> &prims,
                                int *solid = nullptr)
{
    Cat_model_image m = cat_new_model("CSG TEST", mvs);
    // Index numbers of the primitives in the order of prims; an operand n in items means the nth
    // of them, counted from 1.
    std::vector<int> refs;
    for (const Csg_prim &p : prims) {
        Cat_primitive_def def;
        def.subtype = p.subtype;
        def.doubles = p.doubles;
        refs.push_back(cat_add_primitive(m, def).index);
    }
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {reals(m, 2, {1, 2, 3})});
    const Cat_elem_ref s = cat_add_csg_solid(m, items, refs, "SOLID.1");
    // Only the point and the solid get a layer and graphics and go into the workspace; the
    // primitives are reached through the solid's refs.
    for (const Cat_elem_ref &e : {point, s}) {
        cat_set_index_layer(m, e.index, 1);
        cat_set_index_graphics(m, e.index, 0x84, 0x05);
    }
    // This is the element number, not the index used for the workspace; the progress messages and
    // the audit file identify the solid by it.
    if (solid) *solid = s.element;
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, s.index}}));
    return m;
}

}  // namespace

TEST(MorveltRead, CsgTreesAreListedAndAudited)
{
    // Operators share the items list with operand positions, so they go through cat_csg_op to get
    // their own codes.
    const int uni = cat_csg_op(1), sub = cat_csg_op(3), split = cat_csg_op(8);
    struct Case {
        const char *name;
        std::vector<int> items;
        std::vector<Csg_prim> prims;
        std::vector<std::string> lines;
    };
    // Items are in prefix order: {sub, uni, 1, 2, 3} is the union of box and cylinder, less the
    // sphere. Its two operators are listed as 2 operations, while a lone primitive, {1}, is listed
    // as 1.
    const Case cases[] = {
        {"box",
         {1},
         {box_prim()},
         {"parallelepiped primitive processed", "        1       CSGsols  -  1   operations in total",
          "        1       Primitives  -  Type 'Ppiped'"}},
        {"cylinder", {1}, {cylinder_prim()}, {"cylinder primitive processed", "Type 'Cylinder'"}},
        {"sphere", {1}, {sphere_prim()}, {"sphere primitive processed", "Type 'Sphere'"}},
        {"cone", {1}, {cone_prim()}, {"cone primitive processed", "Type 'Cone'"}},
        {"torus", {1}, {torus_prim()}, {"torus primitive processed", "Type 'Torus'"}},
        {"union and subtraction",
         {sub, uni, 1, 2, 3},
         {box_prim(), cylinder_prim(), sphere_prim()},
         {"        1       CSGsols  -  2   operations in total", "Type 'Ppiped'", "Type 'Sphere'"}},
        {"split", {split, 1, 2}, {plane_prim(), torus_prim()}, {"split plane primitive processed", "Type 'Torus'"}},
    };
    Scratch_dir dir("morvelt_read_csg");
    const std::string audit = dir.file("audit.txt");
    Scoped_env list("LIST_ENTITIES", "1");
    Scoped_env named("KS_FEATURE_AUDIT_FILE", audit.c_str());
    // Counts across both encodings, giving csg1 to csg14 for the seven cases, so no run reuses
    // another's files and each audit row can be told by its model name.
    int run = 0;
    for (int mvs = 0; mvs <= 1; ++mvs) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mvs ? " MVS" : " AIX"));
            int solid = 0;
            const std::string name = "csg" + std::to_string(++run);
            // Building the model fills in solid before morvelt starts; the checks below rely on
            // that number.
            const Read_run r =
                run_morvelt(dir, name, cat_model_file_bytes({csg_solid_model(mvs, c.items, c.prims, &solid)}),
                            {"ent_messages"});
            EXPECT_EQ(r.run.exit_code, 0) << r.progress;
            EXPECT_TRUE(contains(r.progress, "csg solid catia id " + std::to_string(solid) + " ident SOLID.1"))
                << r.progress;
            EXPECT_TRUE(contains(r.progress, "INFO : catia csol id " + std::to_string(solid))) << r.progress;
            EXPECT_TRUE(contains(r.progress, "CSGsols")) << r.progress;
            for (const std::string &line : c.lines) EXPECT_TRUE(contains(r.progress, line)) << line << r.progress;
            // The comma after the number closes the field, so solid 1 cannot be matched by a row
            // for solid 12.
            EXPECT_TRUE(contains(read_file(audit), "#BODY_RECORD " + name + ".model," + std::to_string(solid) + ","))
                << read_file(audit);
        }
    }
}

TEST(MorveltRead, FacetedSolidsConvertEndToEnd)
{
    Scratch_dir dir("morvelt_read_fsol");
    for (int mvs = 0; mvs <= 1; ++mvs) {
        const std::string kind = mvs ? "mvs" : "aix";
        const Read_run one = run_morvelt(dir, "cube" + kind, cat_model_file_bytes({cat_elements_model(mvs)}), {"ent_messages"});
        EXPECT_EQ(one.run.exit_code, 0) << one.progress;
        EXPECT_TRUE(contains(one.progress, "solid catia id")) << one.progress;

        Cat_model_image m = cat_new_model("BODIES", mvs);
        const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {reals(m, 2, {1, 2, 3})});
        // Two copies of the same cube make one solid of two bodies, with a single mass properties
        // sub-record attached to the whole.
        const Cat_elem_ref solid = cat_add_isol_solid(m, {cat_fsol_cube_subrecord(mvs), cat_fsol_cube_subrecord(mvs)},
                                                      "TWO", {cat_mass_props_subrecord(1, 6, {0.5, 0.5, 0.5}, mvs)});
        for (const Cat_elem_ref &e : {point, solid}) cat_set_index_graphics(m, e.index, 0x84, 0x05);
        cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
        // Here mprops is added to the options, and the progress file must say that the solid
        // consists of more than 1 Body; the run still has to succeed.
        const Read_run two = run_morvelt(dir, "bodies" + kind, cat_model_file_bytes({m}), {"mprops", "ent_messages"});
        EXPECT_EQ(two.run.exit_code, 0) << two.progress;
        EXPECT_TRUE(contains(two.progress, "multi-body solid catia id")) << two.progress;
        EXPECT_TRUE(contains(two.progress, "as consists of more than 1 Body")) << two.progress;
    }
}

TEST(MorveltRead, PrismWithHoleConvertsEndToEnd)
{
    Scratch_dir dir("morvelt_read_prism");
    Scoped_env list("LIST_ENTITIES", "1");
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        Cat_model_image m = cat_new_model("PRISM TEST", mvs);
        // A 10 x 10 square listed out of order with a round hole.
        const std::vector<int> curves = {
            cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index, cat_add_line_element(m, {10, 10, 0}, {0, 10, 0}).index,
            cat_add_line_element(m, {10, 10, 0}, {10, 0, 0}).index, cat_add_line_element(m, {0, 10, 0}, {0, 0, 0}).index,
            cat_add_circle_element(m, 5, 5, 2).index};
        Cat_primitive_def def;
        def.subtype = 4;
        // The counts {4, 1} split the five contour curves into the square's four lines and the
        // hole's one circle. The last two arguments are planes as coefficients a, b, c, d: z = 0
        // and, from {0, 0, 1, -10}, z = 10.
        def.definition_bytes = cat_prism_definition({0, 0, 1, 0}, {4, 1}, {0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, -10}, mvs);
        def.contour_curves = curves;
        const Cat_elem_ref prism = cat_add_primitive(m, def);
        const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {reals(m, 2, {1, 2, 3})});
        // The solid has one operand and no operator; the prism is its whole tree.
        const Cat_elem_ref s = cat_add_csg_solid(m, {1}, {prism.index}, "PRISM.1");
        for (const Cat_elem_ref &e : {point, s}) {
            cat_set_index_layer(m, e.index, 1);
            cat_set_index_graphics(m, e.index, 0x84, 0x05);
        }
        // The contour curves and the prism stay out of the workspace, as they belong to the solid
        // and are not elements to convert by themselves.
        cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, s.index}}));
        const Read_run r = run_morvelt(dir, mvs ? "prism_mvs" : "prism_aix", cat_model_file_bytes({m}), {"ent_messages"});
        EXPECT_EQ(r.run.exit_code, 0) << r.progress;
        EXPECT_TRUE(contains(r.progress, "csg solid catia id " + std::to_string(s.element) + " ident PRISM.1"))
            << r.progress;
        EXPECT_TRUE(contains(r.progress, "prism primitive processed")) << r.progress;
        EXPECT_TRUE(contains(r.progress, "Type 'Prism'")) << r.progress;
    }
}
