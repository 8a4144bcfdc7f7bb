// morvelt on model files holding exact solids, built byte by byte in AIX
// and MVS form, as a user runs it: the exit code, the progress file and the
// RERERE file read back. A volume outside any SOLIDE is no element the
// default passes read: the geometry walk passes over its faces, edges and
// the volume element and writes the twelve lines. SOLIDEs and Skd elements
// become solids and open solids, a standalone disc a one-face body; volumes
// named by the single-entity read (a box, a cylinder closed in u) become
// closed solids, and show how an unreadable face is handled with and
// without the face-failure switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "tests/support/cat_exact_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Returns the entity types of a written RERERE file as a flat list, so that tests can count them.
// An unopenable file and an empty database both give an empty list, so *opened is the one way to
// tell them apart and has to be checked before the counts mean anything.
std::vector<int> database_types(const std::string &path, bool *opened)
{
    std::vector<int> types;
    DbasisMApplication reader(nullptr, DbasisAllocationScheme(0), "readback", "Korvale", "27.0.001", nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader.open_database(&err, nullptr, path.c_str(), 1, nullptr);
    *opened = db != nullptr;
    if (!db) return types;
    IcArray<DbasisRelPtr> list;
    db->get_entities(0, list);
    for (int i = 0; i < list.get_size(); ++i) {
        const int type = DbasisEntity::cast(list[i]).get_entity_type();
        // Groups and material tables are left out because they hold no geometry. The size of the
        // list can then be compared directly with an expected number of entities, as the cube test
        // does with its 12.
        if (type != DBASIS_GROUP && type != DBASIS_MATERIAL_TABLE) types.push_back(type);
    }
    return types;
}

}  // namespace

// Runs without csg_entity, so just the default passes work on the model. The twelve entities are
// checked in two independent ways: by the Lines row of the listing, and by loading the file back.
TEST(MorveltExactSolids, CubeVolumeModelConvertsItsGeometry)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        const std::string name = mvs ? "cube_mvs" : "cube_aix";
        SCOPED_TRACE(name);
        Scratch_dir dir("morvelt_exact_" + name);
        const std::string input = dir.file(name + ".model"), output = dir.file(name + ".sea"),
                          log = dir.file(name + ".log");
        ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({cat_cube_volume_model(mvs)})));
        const Program_run run = run_program("morvelt", {"-i", input, "-o", output, "-l", log, "ent_messages"}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        // Both spellings are looked for, since messages such as "Error: processing body" differ in
        // case from "ERROR" and one search would miss the other.
        EXPECT_FALSE(contains(progress, "ERROR")) << progress;
        EXPECT_FALSE(contains(progress, "Error")) << progress;
        bool opened = false;
        const std::vector<int> types = database_types(output, &opened);
        // A failed ASSERT leaves the whole test, so if the AIX pass fails here the MVS pass is not
        // run.
        ASSERT_TRUE(opened) << progress;
        EXPECT_TRUE(contains(progress, "  Lines         12 ")) << progress;
        // This must stay an ASSERT: the loop below reads types[0], which does not exist when the
        // list is empty. Comparing with the first type shows that the twelve are of one kind
        // without naming it.
        ASSERT_EQ(types.size(), 12u) << progress;
        for (int t : types) EXPECT_EQ(t, types[0]);
    }
}

// The surface check's summary shows the facetting tolerance the read leg
// placed the faces' points with: the default, or the one KSL_SURF_FACET_TOL
// gives.
TEST(MorveltExactSolids, SurfaceCheckSummaryShowsTheReadersTolerance)
{
    // One disc model is written once and converted twice. The runs differ in the environment
    // variable and in the names of their log and output. The outputs need different names because
    // morvelt refuses an output file that exists already, with exit code 24.
    Scratch_dir dir("morvelt_exact_facet_tol");
    Cat_model_image m = cat_new_model("KS DISC", 0);
    std::vector<int> ring;
    cat_add_disc_face(m, 1.0, "DISC.1", &ring);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    const std::string input = dir.file("disc.model");
    ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({m})));
    // A null env stands for an unset variable. The expected lines are compared with their padding
    // up to the closing bar, so a change of width in the summary box fails here too: 0.25 has to
    // appear as 0.250000 followed by its blanks.
    struct Case {
        const char *env;
        std::vector<std::string> lines;
    } cases[] = {
        {nullptr,
         {"<CHCK>|   facet_tol = 0.010000 (this is the default value)    |\n",
          "<CHCK>|  Use option 'facet_tol  <tol value>' to change this   |\n"}},
        {"0.25",
         {"<CHCK>|   facet_tol = 0.250000                                |\n",
          "<CHCK>|  (Note : default = 0.010000)                          |\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env ? c.env : "default");
        // The default case removes the variable explicitly, since a value inherited from the shell
        // that started the tests would otherwise change the tolerance.
        if (c.env) setenv("KSL_SURF_FACET_TOL", c.env, 1);
        else unsetenv("KSL_SURF_FACET_TOL");
        const std::string log = dir.file(c.env ? "set.log" : "default.log");
        const Program_run run = run_program(
            "morvelt", {"-i", input, "-o", dir.file(c.env ? "set.sea" : "default.sea"), "-l", log, "surf_check",
                        "surf_check_diags_all"},
            dir);
        // Cleared straight after the run and before the checks, so the value cannot reach a later
        // test in the same process.
        unsetenv("KSL_SURF_FACET_TOL");
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        for (const std::string &line : c.lines) EXPECT_TRUE(contains(progress, line)) << line << progress;
    }
}

namespace {

// What one run leaves behind, held by value so that it can be inspected after the scratch
// directory object is gone. types has a meaning only when opened is true.
struct Model_run {
    int exit_code;
    std::string progress;
    std::vector<int> types;
    bool opened;
};

// Writes the model, runs morvelt on it and collects the results. The name goes into the scratch
// directory and the file names, so callers give a different one for each model and part kind.
Model_run run_morvelt(const std::string &name, const Cat_model_image &model, std::vector<std::string> options)
{
    Scratch_dir dir("morvelt_exact_" + name);
    const std::string input = dir.file(name + ".model"), output = dir.file(name + ".sea"), log = dir.file(name + ".log");
    Model_run r{-1, "", {}, false};
    // If the model cannot be written, the result keeps exit code -1, an empty progress text and
    // opened false. The callers all expect exit code 0, so they fail instead of judging a run that
    // never took place.
    if (!cat_write_bytes(input, cat_model_file_bytes({model}))) return r;
    std::vector<std::string> args{"-i", input, "-o", output, "-l", log, "ent_messages"};
    // The options of the test come after the fixed arguments. An option with a value, such as
    // csg_entity, must be passed as two neighbouring words.
    args.insert(args.end(), options.begin(), options.end());
    r.exit_code = run_program("morvelt", args, dir).exit_code;
    r.progress = read_file(log);
    r.types = database_types(output, &r.opened);
    return r;
}

int count_of(const std::vector<int> &types, int type)
{
    return static_cast<int>(std::count(types.begin(), types.end(), type));
}

// Counts matches in a text. The search goes on one character after the start of the last match, so
// overlapping matches count as well: "aa" is found twice in "aaa".
int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Two routes to the database in one model: a SOLIDE of three closed boxes, and an Skd element over
// two skins of which one cannot be converted. The expected result is three solids and one open
// solid, with a warning for the skin that is passed over.
TEST(MorveltExactSolids, SolidesAndSkdSkinsReachTheDatabase)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        Cat_model_image m = cat_new_model("KS EXACT", mvs);
        std::vector<int> ring, bodies;
        // k places the boxes at x = 0, 3 and 6, so with extents of 1 they do not touch. Their
        // geometry goes into the ring, but the volumes go into bodies alone: they belong to the
        // SOLIDE, which is itself added to the ring further down.
        for (int k = 0; k < 3; ++k) {
            const Cat_box_refs box = cat_add_box(m, {{3.0 * k, 0, 0}, {1, 1, 1}});
            ring.insert(ring.end(), box.ring.begin(), box.ring.end());
            bodies.push_back(cat_add_box_volume(m, box).index);
        }
        const Cat_elem_ref solide = cat_add_solide(m, bodies, "S", 5);
        const Cat_box_refs open_box = cat_add_box(m, {{20, 0, 0}, {1, 1, 1}, 1});
        ring.insert(ring.end(), open_box.ring.begin(), open_box.ring.end());
        const std::vector<int> five = cat_face_indices(open_box);
        // Both skins are built on the same five faces. What sets the second apart is its offset
        // sub-record, so the warning expected below can come from nothing else.
        const Cat_elem_ref skin = cat_add_skin_element(m, five);
        const Cat_elem_ref offset =
            cat_add_skin_element(m, five, {cat_skin_offset_subrecord(1, {0, 0.5, 0, 0, 0}, mvs)});
        cat_show_element(m, skin.index, 4, true);
        cat_show_element(m, offset.index, 4, true);
        const Cat_elem_ref skd = cat_add_skd_element(m, {skin.index, offset.index});
        cat_show_element(m, skd.index, 4);
        ring.push_back(solide.index);
        ring.push_back(skd.index);
        cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
        // The option mprops goes with the mass property warning checked below, which is expected
        // once for the SOLIDE and not once for each of its three bodies.
        const Model_run r = run_morvelt(mvs ? "solides_mvs" : "solides_aix", m, {"mprops"});
        EXPECT_EQ(r.exit_code, 0) << r.progress;
        EXPECT_FALSE(contains(r.progress, "Error")) << r.progress;
        // The three bodies are reported under the element number of the SOLIDE, not under their
        // own volume numbers, so the same line has to occur three times.
        EXPECT_EQ(occurrences(r.progress, "Catia solid S catia id " + std::to_string(solide.element)), 3) << r.progress;
        EXPECT_EQ(occurrences(r.progress, "Warning: Unable to read mass props for solid S\n"), 1) << r.progress;
        // The skin line carries the number of the Skd element, while the warning carries that of
        // the offset skin. The skipped skin is no error: the exit code stays 0 and the text
        // "Error" must not occur.
        EXPECT_TRUE(contains(r.progress, "Catia skin  catia id " + std::to_string(skd.element))) << r.progress;
        EXPECT_TRUE(contains(r.progress, "Warning: Limit 2 Offset Skin " + std::to_string(offset.element) +
                                             " not processed"))
            << r.progress;
        EXPECT_TRUE(contains(r.progress, "  Bsolids       3 ")) << r.progress;
        EXPECT_TRUE(contains(r.progress, "  Open solids   1 ")) << r.progress;
        ASSERT_TRUE(r.opened) << r.progress;
        // The writer stores a closed solid as its faces and an open one as a
        // shell of its faces.
        EXPECT_EQ(count_of(r.types, DBASIS_FACE), 18) << ::testing::PrintToString(r.types);
        EXPECT_EQ(count_of(r.types, DBASIS_SHELL), 1) << ::testing::PrintToString(r.types);
    }
}

namespace {

// The single-entity read names an element through link 3 of a group; the
// group goes last into ring. Its element number, for the option csg_entity.
int single_entity_group(Cat_model_image &m, int index, std::vector<int> *ring)
{
    const Cat_elem_ref group = cat_add_element(m, 0xFE, 7, 3);
    // A link holds an element's index, whereas the option csg_entity takes an element number. That
    // is why the function is given an index and returns the group's element number; the two must
    // not be exchanged.
    cat_set_link(m, group.index, 3, index);
    ring->push_back(group.index);
    return group.element;
}

}  // namespace

// Converts four kinds of body in both part kinds, eight runs in all, and follows each from its
// read line through the listing to the entities loaded back.
TEST(MorveltExactSolids, VolumesSkinsAndDiscFacesReachTheDatabase)
{
    enum Kind { BOX, CYLINDER, SKIN, DISC };
    struct Case {
        const char *name;
        Kind kind;
        const char *read_line;   // followed by the element number
        const char *listing;
        int faces, shells;       // loaded back
    };
    // The listing and the database count differently. Skin and disc are both listed as one open
    // solid, yet the skin comes back as a shell and the one-face disc as a plain face. The
    // cylinder's 4 faces are its two ends and the two halves of the side.
    const Case cases[] = {
        {"box", BOX, "Catia volume  catia id ", "  Bsolids       1 ", 6, 0},
        // The writer splits the side, closed in u, in two.
        {"cylinder", CYLINDER, "Catia volume  catia id ", "  Bsolids       1 ", 4, 0},
        {"skin", SKIN, "Catia skin  catia id ", "  Open solids   1 ", 0, 1},
        {"disc", DISC, "  face catia id ", "  Open solids   1 ", 1, 0},
    };
    for (const Case &c : cases) {
        for (int mvs = 0; mvs <= 1; ++mvs) {
            const std::string name = std::string(c.name) + (mvs ? "_mvs" : "_aix");
            SCOPED_TRACE(name);
            Cat_model_image m = cat_new_model("KS EXACT", mvs);
            std::vector<int> ring;
            std::vector<std::string> options;
            int element = 0;
            if (c.kind == BOX || c.kind == CYLINDER) {
                Cat_elem_ref volume{};
                if (c.kind == BOX) {
                    const Cat_box_refs box = cat_add_box(m, {});
                    ring = box.ring;
                    // The shell table gives 6 for its single shell and then six entries, matching
                    // the six face indices passed beside it. Changing the number of faces means
                    // changing all three together.
                    volume = cat_add_volume_element(m, cat_face_indices(box),
                                                    {cat_volume_shell_subrecord(2, {6}, {1, 1, 1, 1, 1, 1})});
                } else {
                    volume = cat_add_cylinder_volume(m, 2.0, 3.0, &ring, 2);
                }
                element = volume.element;
                // The group is appended to the ring here, so this has to follow the lines that
                // fill the ring: the assignment from box.ring would wipe out a group added
                // earlier.
                options = {"csg_entity", std::to_string(single_entity_group(m, volume.index, &ring))};
            } else if (c.kind == SKIN) {
                const Cat_box_refs box = cat_add_box(m, {{0, 0, 0}, {1, 1, 1}, 1});
                ring = box.ring;
                const Cat_elem_ref skin = cat_add_skin_element(m, cat_face_indices(box));
                cat_show_element(m, skin.index, 4, true);
                const Cat_elem_ref skd = cat_add_skd_element(m, {skin.index});
                cat_show_element(m, skd.index, 4);
                ring.push_back(skd.index);
                // The number kept is that of the Skd element, because the read line names it and
                // not the skin inside.
                element = skd.element;
            } else {
                element = cat_add_disc_face(m, 1.0, "DISC.1", &ring).element;
            }
            // The ring is copied into the workspace at this point, so all indices must be in it by
            // now; later additions would not reach the model.
            cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
            const Model_run r = run_morvelt(name, m, options);
            EXPECT_EQ(r.exit_code, 0) << r.progress;
            EXPECT_FALSE(contains(r.progress, "Error")) << r.progress;
            // The blank after the number stops a short number from matching the beginning of a
            // longer one, as 12 would match 123.
            EXPECT_TRUE(contains(r.progress, c.read_line + std::to_string(element) + " ")) << r.progress;
            EXPECT_TRUE(contains(r.progress, c.listing)) << r.progress;
            ASSERT_TRUE(r.opened) << r.progress;
            EXPECT_EQ(count_of(r.types, DBASIS_FACE), c.faces) << ::testing::PrintToString(r.types);
            EXPECT_EQ(count_of(r.types, DBASIS_SHELL), c.shells) << ::testing::PrintToString(r.types);
        }
    }
}

// One face of a box volume cannot be read. Without the switch the volume falls apart into one-face
// bodies; with it, the remaining five faces stay together as an open solid. Both outcomes are
// checked in both part kinds.
TEST(MorveltExactSolids, VolumeWithAnUnreadableFace)
{
    struct Case {
        const char *name;
        bool allow;
        int mvs;
    };
    for (const Case &c : {Case{"fails_aix", false, 0}, Case{"left_out_aix", true, 0}, Case{"fails_mvs", false, 1},
                          Case{"left_out_mvs", true, 1}}) {
        SCOPED_TRACE(c.name);
        Cat_model_image m = cat_new_model("KS BROKEN", c.mvs);
        // The final 2 chooses the face that is made unreadable. It must agree with faces[2]
        // further down, whose element number the error line is expected to show.
        const Cat_box_refs box = cat_add_box(m, {{0, 0, 0}, {1, 1, 1}, -1, 2});
        // A standalone volume keeps its shell table in sub-record 2.
        const Cat_elem_ref volume = cat_add_volume_element(
            m, cat_face_indices(box), {cat_volume_shell_subrecord(2, {6}, {1, 1, 1, 1, 1, 1})});
        std::vector<int> ring = box.ring;
        const int group = single_entity_group(m, volume.index, &ring);
        cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
        // The variable is tied to this object, which therefore has to live until the run is over.
        // A null value stands for the run without the switch.
        Scoped_env allow("KS_ALLOW_CATIA_FACE_FAILURE", c.allow ? "1" : nullptr);
        const Model_run r = run_morvelt(std::string("broken_") + c.name, m, {"csg_entity", std::to_string(group)});
        const std::string face = std::to_string(box.faces[2].element), vol = std::to_string(volume.element);
        // Both error lines are expected with the switch as well as without it: the switch changes
        // what becomes of the other faces, not whether the failure is reported.
        EXPECT_TRUE(contains(r.progress, "Error: whilst reading face " + face + " for volume " + vol)) << r.progress;
        EXPECT_TRUE(contains(r.progress, "Error: processing body " + vol)) << r.progress;
        // Read errors do not change the exit code. A caller learns of them from the closing line
        // of the progress file, which is checked next.
        EXPECT_EQ(r.exit_code, 0) << r.progress;
        EXPECT_TRUE(contains(r.progress, "RERERE file created - read errors in translation")) << r.progress;
        ASSERT_TRUE(r.opened) << r.progress;
        // Left out: one open solid (a shell) of five faces; failed: five
        // one-face bodies (faces). The unreadable face is read again alone
        // and leaves its plane and four lines.
        EXPECT_EQ(count_of(r.types, DBASIS_SHELL), c.allow ? 1 : 0) << ::testing::PrintToString(r.types);
        EXPECT_EQ(count_of(r.types, DBASIS_FACE), c.allow ? 0 : 5) << ::testing::PrintToString(r.types);
        EXPECT_EQ(count_of(r.types, DBASIS_WORK_PLANE), 1) << ::testing::PrintToString(r.types);
        EXPECT_EQ(count_of(r.types, DBASIS_LINE), 4) << ::testing::PrintToString(r.types);
    }
}
