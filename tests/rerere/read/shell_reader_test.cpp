// The shell reader on bodies written by our RERERE writer and read back: a
// box or cylinder written as one shell comes back sewn into one body with
// the shell's attributes; the switches that skip or break the sewing, a
// shell of one face and a shell whose sewing fails end as the body or the
// separate open solids their messages announce.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brep/sew/sew.h"
#include "brep/solid_checks.h"
#include "rerere/read/rerere_read.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/support/sew_builders.h"

namespace {

// Only the body stays a model entity: the builders' leftovers are parts.
void keep_only_body(Test_block &b, int body)
{
    // Has to run after the last builder call, because a record added later would keep its usage
    // and count as a model entity too.
    for (int id = 0; id < b.block.num_ents; ++id)
        if (b.data()[id].header && id != body) b.data()[id].header->usage = 'g';
}

// Gathers the bodies into one brep and sews that with a tolerance of 0.001. ids and count are both
// input and output of the sewing, so the id is taken from ids[0] afterwards, and a count other
// than 1 means that it did not stay one body.
int sew_into_one_body(Test_block &b, const std::vector<int> &bodies)
{
    int ids[1] = {gather_into_one_body(b, bodies)}, count = 1;
    EXPECT_EQ(sew_brep_bodies(&b.block, ids, &count, 0.001), 0);
    EXPECT_EQ(count, 1);
    keep_only_body(b, ids[0]);
    return ids[0];
}

// The unit box sewn, named and given the shell's edge tolerance.
int add_sewn_box(Test_block &b)
{
    const double origin[3] = {0, 0, 0};
    const int body = sew_into_one_body(b, build_exploded_box(b, origin, 0.0));
    add_tag_attribute(b.data(), body, "box_a");
    // 0.01 differs from the 0.001 used for sewing, so a body that reads back with 0.01 must have
    // it from this attribute.
    set_sewing_tolerance_attribute(b.data(), body, 0.01);
    return body;
}

// Gives -1.0 when the attribute is missing, which no expected value below equals.
double first_double(Gco_data *gco_data, int id, int code)
{
    int position = -1;
    if (find_attribute(gco_data, id, code, &position) != 0) return -1.0;
    return gco_data[id].attributes->records[position].values[0].d;
}

// The ids are in ascending order, as they are collected in one pass over the block; a later test
// compares a sorted list with faces and relies on this.
struct Read_topology {
    std::vector<int> bodies, faces, edges, vertices;
    int edges_with_two_faces = 0;
};

Read_topology read_topology(const GCO_block_struct &b)
{
    Read_topology t;
    for (int id = 0; id < b.num_ents; ++id) {
        const Gco_data &r = b.gco_data[id];
        // A record with a negative he_id is left out even if it has a header and an entity; the
        // exact totals in the tests depend on this filter.
        if (!r.header || r.he_id < 0 || !r.entity) continue;
        switch (r.header->entity_type) {
        case GCO_OPEN_SOLID: t.bodies.push_back(id); break;
        case GCO_FACE: t.faces.push_back(id); break;
        case GCO_EDGE:
            t.edges.push_back(id);
            // The comparison adds 1 or 0. An edge at an open border has one face and is not
            // counted, so the total tells sewn from unsewn: a box has 12 when sewn and 0 when its
            // squares lie loose.
            t.edges_with_two_faces += static_cast<const Gco_edge *>(r.entity)->nface == 2;
            break;
        case GCO_VERTEX: t.vertices.push_back(id); break;
        default: break;
        }
    }
    return t;
}

// The cast is unchecked, so the id has to belong to an open solid, such as one from
// Read_topology::bodies.
const Gco_brep *brep_at(const GCO_block_struct &b, int id) { return static_cast<const Gco_brep *>(b.gco_data[id].entity); }

}  // namespace

// A test fills model or a database builder, reads it into out, and judges the result by
// read_topology, the attributes, the progress text and the statistics. In a table test the read
// options have to be set between start_over, which resets them, and the read.
class Shell_reader : public Rerere_write_read_fixture {
protected:
    // Writes the model with solids as shells (or, with break_breps, as their
    // faces) and reads it back with the read options as the test set them.
    int write_and_read(bool break_breps = false)
    {
        // Set on every call, so that a call with true does not carry over into the next one.
        translator_options.break_breps = break_breps ? 1 : 0;
        // The counter gives every write of a test its own file: shells_1.sea, then shells_2.sea.
        const std::string path = scratch_file("shells_" + std::to_string(++writes) + ".sea");
        EXPECT_EQ(write_rerere(&model.block, path.c_str()), RERERE_WRITTEN) << progress();
        // Cleared between writing and reading, so the tests see only the errors of the read.
        translator_options.read_errors = 0;
        return read_file(path);
    }
    int writes = 0;
    // Both blocks empty and the read options and counts as at the start,
    // for a table's next case.
    void start_over()
    {
        // The blocks are released before their fields are overwritten, as the pointers would be
        // lost otherwise. The progress file keeps its text, so message counts run on from one case
        // of a table to the next.
        free_gco_block(&out.block);
        out.block = {nullptr, 0, 0, 14};
        free_gco_block(&model.block);
        model.block = {nullptr, 0, 0, 1};
        set_rerere_read_option_defaults();
        reset_rerere_read_statistics();
        reset_rerere_entity_stats();
    }
};

TEST_F(Shell_reader, BoxShellIsSewnIntoOneBodyWithTheShellsAttributes)
{
    add_sewn_box(model);
    ASSERT_EQ(write_and_read(), RERERE_READ_OK);
    const Read_topology t = read_topology(out.block);
    ASSERT_EQ(t.bodies.size(), 1u);
    const int body = t.bodies[0];
    const Gco_brep *b = brep_at(out.block, body);
    ASSERT_EQ(b->nshells, 1);
    EXPECT_EQ(b->nfaces[0], 6);
    EXPECT_EQ(t.faces.size(), 6u);
    // Six squares have 6 * 4 = 24 edges and 24 corners; sewing joins the edges in pairs to 12 and
    // the corners in threes to 8, and every edge left has two faces.
    EXPECT_EQ(t.edges.size(), 12u);
    EXPECT_EQ(t.edges_with_two_faces, 12);
    EXPECT_EQ(t.vertices.size(), 8u);
    EXPECT_EQ(check_solid_topology(out.block.gco_data, body), 0);
    for (int f : t.faces) EXPECT_EQ(static_cast<const Gco_face *>(out.block.gco_data[f].entity)->solid, body);
    for (int v : t.vertices) EXPECT_EQ(static_cast<const Gco_vertex *>(out.block.gco_data[v].entity)->solid, body);
    // The body sits right after the header and everything it holds follows it.
    EXPECT_EQ(body, 1);
    EXPECT_EQ(out.block.gco_data[body].header->usage, 'n');
    EXPECT_EQ(tag_of(body), "box_a");
    EXPECT_DOUBLE_EQ(first_double(out.block.gco_data, body, ATTR_SEWING_TOLERANCE), 0.01);
    int position = -1;
    EXPECT_EQ(find_attribute(out.block.gco_data, body, 21116, &position), 0);
    // find_attribute returns 0 when it finds the code, so EXPECT_NE asks for its absence: this
    // shell has six faces.
    EXPECT_NE(find_attribute(out.block.gco_data, body, ATTR_SINGLE_FACE_SKIN, &position), 0);
    EXPECT_EQ(count_in_progress("Beginning read of shell rerere id #"), 1);
    EXPECT_EQ(count_in_progress(" type shell read - gco id 1\n"), 1);
    EXPECT_EQ(translator_options.read_errors, 0);
    EXPECT_EQ(rerere_read_statistics[DBASIS_FACE][RERERE_SUBORDINATE], 6u);
}

TEST_F(Shell_reader, SwitchesDecideBetweenSewnUnsewnAndSeparateFaces)
{
    // In the first case sew_tol replaces the shell's own 0.01 on the body, while -1.0 lets it
    // stand. Unsewn squares keep their 6 * 4 = 24 edges, whether they share one body or have six.
    struct Case {
        const char *name;
        double sew_tol;
        int sew_shells, break_shells;
        size_t bodies, faces_per_body, edges;
        int shared_edges;
        double tolerance;
        const char *closing_line;
    } cases[] = {
        {"sew_tol", 0.5, 1, 0, 1, 6, 12, 12, 0.5, " type shell read - gco id 1\n"},
        {"no_sew_shells", -1.0, 0, 0, 1, 6, 24, 0, 0.01, " type shell read - gco id "},
        {"break_shells", -1.0, 1, 1, 6, 1, 24, 0, 0.01, " type shell read as seperate faces\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        rerere_read_options.sew_tol = c.sew_tol;
        rerere_read_options.sew_shells = c.sew_shells;
        rerere_read_options.break_shells = c.break_shells;
        add_sewn_box(model);
        // The closing line of the second case is also the start of the first one's, and the
        // progress text grows from case to case, so only the increase by one is checked.
        const int before = count_in_progress(c.closing_line);
        ASSERT_EQ(write_and_read(), RERERE_READ_OK);
        const Read_topology t = read_topology(out.block);
        ASSERT_EQ(t.bodies.size(), c.bodies);
        EXPECT_EQ(t.edges.size(), c.edges);
        EXPECT_EQ(t.edges_with_two_faces, c.shared_edges);
        for (int body : t.bodies) {
            const Gco_brep *b = brep_at(out.block, body);
            ASSERT_EQ(b->nshells, 1);
            EXPECT_EQ(static_cast<size_t>(b->nfaces[0]), c.faces_per_body);
            // Separate faces carry what the shell says as well.
            EXPECT_DOUBLE_EQ(first_double(out.block.gco_data, body, ATTR_SEWING_TOLERANCE), c.tolerance);
            EXPECT_EQ(tag_of(body), "box_a");
            int position = -1;
            EXPECT_EQ(find_attribute(out.block.gco_data, body, 21116, &position), 0);
        }
        EXPECT_EQ(count_in_progress(c.closing_line), before + 1);
        EXPECT_EQ(translator_options.read_errors, 0);
    }
}

TEST_F(Shell_reader, FirstAngleToleranceKeepsItsDormancy)
{
    // The angle is the same in both cases and only its code changes; it must come back under that
    // code and not under the other.
    struct Case {
        int written_code, read_code, absent_code;
    } cases[] = {
        {ATTR_ANGLE_TOLERANCE, ATTR_ANGLE_TOLERANCE, ATTR_DORMANT_ANGLE_TOLERANCE},
        {ATTR_DORMANT_ANGLE_TOLERANCE, ATTR_DORMANT_ANGLE_TOLERANCE, ATTR_ANGLE_TOLERANCE},
    };
    for (const Case &c : cases) {
        start_over();
        const int body = add_sewn_box(model);
        add_entity_attribute(model.data(), body, c.written_code, ATTR_KNOWN, "ANGLE", 'd', 1, 0.25);
        ASSERT_EQ(write_and_read(), RERERE_READ_OK);
        const Read_topology t = read_topology(out.block);
        ASSERT_EQ(t.bodies.size(), 1u);
        EXPECT_DOUBLE_EQ(first_double(out.block.gco_data, t.bodies[0], c.read_code), 0.25);
        int position = -1;
        EXPECT_NE(find_attribute(out.block.gco_data, t.bodies[0], c.absent_code, &position), 0);
    }
}

TEST_F(Shell_reader, AngleSettersChangeTheFirstValueOrAddOne)
{
    Test_block b;
    const double origin[3] = {0, 0, 0};
    const int body = gather_into_one_body(b, build_exploded_box(b, origin, 0.0, 1));
    set_angle_tolerance_attribute(b.data(), body, 0.5);
    set_angle_tolerance_attribute(b.data(), body, 0.75);
    set_dormant_angle_tolerance_attribute(b.data(), body, 0.125);
    ASSERT_NE(b.data()[body].attributes, nullptr);
    // Three calls leave two records: the second call changes the 0.5 of the first to 0.75, and the
    // dormant angle gets a record of its own.
    EXPECT_EQ(b.data()[body].attributes->count, 2);
    EXPECT_DOUBLE_EQ(first_double(b.data(), body, ATTR_ANGLE_TOLERANCE), 0.75);
    EXPECT_DOUBLE_EQ(first_double(b.data(), body, ATTR_DORMANT_ANGLE_TOLERANCE), 0.125);
    EXPECT_EQ(b.data()[body].attributes->records[0].known, ATTR_KNOWN);
    // A face is not given one.
    const int face = brep_at(b.block, body)->faceid[0];
    set_angle_tolerance_attribute(b.data(), face, 0.5);
    EXPECT_EQ(b.data()[face].attributes, nullptr);
}

TEST_F(Shell_reader, FailedSewingLeavesEveryFaceAnOpenSolidOfItsOwn)
{
    // Two squares far apart cannot become one body.
    const double near[3] = {0, 0, 0}, far[3] = {10, 0, 0};
    // The squares start at x = 0 and x = 10, a gap far beyond the tolerances used in these tests.
    std::vector<int> bodies = build_exploded_box(model, near, 0.0, 1);
    const std::vector<int> more = build_exploded_box(model, far, 0.0, 1);
    bodies.insert(bodies.end(), more.begin(), more.end());
    // The body is gathered but not sewn, so that the failure happens when the shell is read.
    const int body = gather_into_one_body(model, bodies);
    add_tag_attribute(model.data(), body, "apart");
    keep_only_body(model, body);
    // A failed sewing does not fail the read: the result is still RERERE_READ_OK, and the failure
    // shows in read_errors and in the shell's RERERE_FAILED count.
    ASSERT_EQ(write_and_read(), RERERE_READ_OK);
    const Read_topology t = read_topology(out.block);
    ASSERT_EQ(t.bodies.size(), 2u);
    // A shell that failed takes none of its own attributes to the faces.
    for (int b : t.bodies) {
        EXPECT_EQ(brep_at(out.block, b)->nfaces[0], 1);
        EXPECT_EQ(tag_of(b), "");
        int position = -1;
        EXPECT_NE(find_attribute(out.block.gco_data, b, 21116, &position), 0);
        EXPECT_NE(find_attribute(out.block.gco_data, b, 21104, &position), 0);
    }
    // More bodies than were given (1009) is read as an isolated face.
    EXPECT_EQ(count_in_progress("Error whilst sewing Shell #"), 1);
    EXPECT_EQ(count_in_progress("\n  - possible isolated Face in Shell\n"), 1);
    EXPECT_EQ(count_in_progress("Shell's faces will be translated seperately\n"), 1);
    EXPECT_EQ(count_in_progress(" type shell read as seperate faces\n"), 1);
    EXPECT_EQ(count_in_progress(", type Shell\n"), 1);
    EXPECT_EQ(rerere_read_statistics[DBASIS_SHELL][RERERE_FAILED], 1u);
    EXPECT_EQ(translator_options.read_errors, 1);
}

TEST_F(Shell_reader, CylinderComesBackAsOneValidBody)
{
    sew_into_one_body(model, build_exploded_cylinder(model, 0.0));
    ASSERT_EQ(write_and_read(), RERERE_READ_OK);
    const Read_topology t = read_topology(out.block);
    ASSERT_EQ(t.bodies.size(), 1u);
    const Gco_brep *b = brep_at(out.block, t.bodies[0]);
    ASSERT_EQ(b->nshells, 1);
    // Two end faces and at least one lateral face; the lower bound leaves open into how many
    // pieces the lateral one is cut.
    EXPECT_GE(b->nfaces[0], 3);
    EXPECT_EQ(static_cast<size_t>(b->nfaces[0]), t.faces.size());
    EXPECT_EQ(check_solid_topology(out.block.gco_data, t.bodies[0]), 0);
    EXPECT_EQ(translator_options.read_errors, 0);
}

TEST_F(Shell_reader, SolidsWrittenAsSeparateFacesComeBackAsOneFaceBodies)
{
    // A cylinder gives 4 bodies: two end faces and the two halves of the lateral face.
    struct Case {
        const char *name;
        bool cylinder;
        size_t bodies;
    } cases[] = {{"box", false, 6}, {"cylinder", true, 4}};  // the writer halves the closed lateral face
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        if (c.cylinder)
            sew_into_one_body(model, build_exploded_cylinder(model, 0.0));
        else
            add_sewn_box(model);
        ASSERT_EQ(write_and_read(true), RERERE_READ_OK);
        const Read_topology t = read_topology(out.block);
        ASSERT_EQ(t.bodies.size(), c.bodies);
        size_t faces = 0;
        for (int b : t.bodies) {
            faces += static_cast<size_t>(brep_at(out.block, b)->nfaces[0]);
            for (int k = 0; k < brep_at(out.block, b)->nfaces[0]; ++k)
                EXPECT_EQ(static_cast<const Gco_face *>(out.block.gco_data[brep_at(out.block, b)->faceid[k]].entity)->solid, b);
        }
        // Every face read, the lateral face's pieces included, is in a body.
        EXPECT_EQ(faces, t.faces.size());
        // With break_breps set the file holds faces instead of shells; no case here reads a shell,
        // so the whole progress text may be searched.
        EXPECT_EQ(count_in_progress("Beginning read of shell"), 0);
        EXPECT_EQ(translator_options.read_errors, 0);
    }
}

TEST_F(Shell_reader, BodyTakesTheShellsLayerAndJoinsItsGroup)
{
    translator_options.groups = 1;
    // The squares meet along x = 1, so they can be sewn into one body; 12 is the layer that is
    // expected on it.
    builder.shell({Rerere_db_builder::planar_face(0, 0, 1, 1), Rerere_db_builder::planar_face(1, 0, 2, 1)}, 0.01, "",
                  12);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    translator_options.groups = 0;
    const Read_topology t = read_topology(out.block);
    ASSERT_EQ(t.bodies.size(), 1u);
    EXPECT_EQ(out.block.gco_data[t.bodies[0]].header->layer_number, 12);
    // The group of the database group that holds the shell lists the body.
    int holders = 0;
    for (int id = 0; id < out.block.num_ents; ++id) {
        const Gco_data &r = out.block.gco_data[id];
        if (!r.header || r.header->entity_type != GCO_GROUP) continue;
        const Gco_detail *group = static_cast<const Gco_detail *>(r.entity);
        // Each listing adds one, so a sum of 1 means that one group holds the body, once.
        for (int m = 0; m < group->num_ents; ++m) holders += group->gco_ids[m] == t.bodies[0];
    }
    EXPECT_EQ(holders, 1);
}

TEST_F(Shell_reader, ShellWithoutFacesAddsNothing)
{
    builder.foreign_member(DBASIS_SHELL);
    builder.point(0, 0, 0);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // The header and the point make 2. The empty shell counts as read, not as failed.
    EXPECT_EQ(out.block.num_ents, 2);
    EXPECT_EQ(rerere_read_statistics[DBASIS_SHELL][RERERE_STANDALONE], 1u);
    EXPECT_EQ(rerere_read_statistics[DBASIS_SHELL][RERERE_FAILED], 0u);
}

// ---- shells built in the database directly -------------------------------------------------------

namespace {

using Face_def = Rerere_db_builder::Face_def;

// A face whose surface the reader refuses (its only edge leaves the outer
// loop open on a surface with a collapsed side).
Face_def unreadable_face()
{
    Face_def f = Rerere_db_builder::planar_face(0, 0, 1, 1);
    // The poles are x, y, z triples, so 6 and 9 start the third and fourth; both move to x = y =
    // 0.5 and the side between them shrinks to a point.
    for (int k : {6, 9}) f.poles[k] = f.poles[k + 1] = 0.5;
    // One line from (0, 0) to (1, 0) does not return to its start, so the loop is open.
    f.loops = {{Rerere_db_builder::uv_line(0, 0, 1, 0)}};
    return f;
}

}  // namespace

TEST_F(Shell_reader, BuiltShellOfOneFaceIsKeptUnsewnAsASingleFaceSkin)
{
    const DbasisRelPtr shell = builder.shell({Rerere_db_builder::planar_face(0, 0, 4, 2)}, 0.0, "skin");
    // Only the first angle, 0.1, is taken, and its true flag makes it the dormant one; the 0.2
    // after it may not turn up as the ordinary angle.
    builder.double_attribute(shell, 0.1, 5, true);
    builder.double_attribute(shell, 0.2, 5, false);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const Read_topology t = read_topology(out.block);
    ASSERT_EQ(t.bodies.size(), 1u);
    const int body = t.bodies[0];
    EXPECT_EQ(brep_at(out.block, body)->nfaces[0], 1);
    int position = -1;
    ASSERT_EQ(find_attribute(out.block.gco_data, body, ATTR_SINGLE_FACE_SKIN, &position), 0);
    EXPECT_EQ(out.block.gco_data[body].attributes->records[position].values[0].i, 0);
    // Only the first angle counts; no tolerance came from the shell.
    EXPECT_DOUBLE_EQ(first_double(out.block.gco_data, body, ATTR_DORMANT_ANGLE_TOLERANCE), 0.1);
    EXPECT_NE(find_attribute(out.block.gco_data, body, ATTR_ANGLE_TOLERANCE, &position), 0);
    // The shell was built with tolerance 0.0, which gives the body no tolerance attribute.
    EXPECT_NE(find_attribute(out.block.gco_data, body, ATTR_SEWING_TOLERANCE, &position), 0);
    EXPECT_EQ(tag_of(body), "skin");
    EXPECT_EQ(count_in_progress("Warning: Shell #"), 1);
    EXPECT_EQ(count_in_progress(" not sewn\n  - only one face\n"), 1);
    // A shell of one face is a warning and not an error, so it counts as read.
    EXPECT_EQ(count_in_progress("Error reading Rerere id"), 0);
    EXPECT_EQ(rerere_read_statistics[DBASIS_SHELL][RERERE_STANDALONE], 1u);
    EXPECT_EQ(translator_options.read_errors, 0);
}

TEST_F(Shell_reader, BoxOfGridsOfFacesIsSewnIntoOneSolid)
{
    builder.shell(Rerere_db_builder::grid_box_faces(3), 0.001, "grid");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const Read_topology t = read_topology(out.block);
    ASSERT_EQ(t.bodies.size(), 1u);
    // Six sides of 3 * 3 squares give 54 faces. Their 54 * 4 = 216 edges become 108 when joined in
    // pairs; the vertices are 8 corners, 12 * 2 along the box edges and 6 * 4 inside the sides, 56
    // in all.
    EXPECT_EQ(brep_at(out.block, t.bodies[0])->nfaces[0], 54);
    // 3 x 3 squares a side: 108 edges and 56 vertices, every edge between two faces.
    EXPECT_EQ(t.edges.size(), 108u);
    EXPECT_EQ(t.edges_with_two_faces, 108);
    EXPECT_EQ(t.vertices.size(), 56u);
    EXPECT_EQ(check_solid_topology(out.block.gco_data, t.bodies[0]), 0);
}

TEST_F(Shell_reader, ShellWhoseFacesAllFailIsCountedFailedAndTheRestRead)
{
    builder.shell({unreadable_face(), unreadable_face()}, 0.01);
    builder.point(1, 2, 3);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // Each of the two faces reports its own error, while the shell gives one warning, one final
    // error and one failed count; the read as a whole still succeeds and goes on to the point.
    EXPECT_EQ(count_in_progress("Error: Unable to read Face #"), 2);
    EXPECT_EQ(count_in_progress("Warning: Not all faces read for Shell #"), 1);
    EXPECT_EQ(count_in_progress("Error: No faces left in Shell #"), 1);
    EXPECT_EQ(count_in_progress(", type Shell\n"), 1);
    EXPECT_EQ(rerere_read_statistics[DBASIS_FACE][RERERE_FAILED], 2u);
    EXPECT_EQ(rerere_read_statistics[DBASIS_SHELL][RERERE_FAILED], 1u);
    // Nothing of the shell is appended: the point follows the header.
    EXPECT_EQ(out.block.num_ents, 2);
    EXPECT_EQ(out.block.gco_data[1].header->entity_type, GCO_POINT);
}

// The two good faces meet along x = 1 and could be sewn, but one lost face is enough to skip the
// sewing. As none was tried, the shell is not counted as failed and its faces keep its name and
// tolerance, unlike those of a shell whose sewing failed.
TEST_F(Shell_reader, ShellThatLostAFaceIsNotSewnButReadAsSeparateFaces)
{
    builder.shell({Rerere_db_builder::planar_face(0, 0, 1, 1), unreadable_face(), Rerere_db_builder::planar_face(1, 0, 2, 1)},
                  0.01, "partly");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    const Read_topology t = read_topology(out.block);
    ASSERT_EQ(t.bodies.size(), 2u);
    for (int b : t.bodies) {
        EXPECT_EQ(brep_at(out.block, b)->nfaces[0], 1);
        EXPECT_EQ(tag_of(b), "partly");
        EXPECT_DOUBLE_EQ(first_double(out.block.gco_data, b, ATTR_SEWING_TOLERANCE), 0.01);
    }
    EXPECT_EQ(count_in_progress("         Unable to perform sewing.\n         Faces read will be treated seperately\n"), 1);
    EXPECT_EQ(count_in_progress(" type shell read as seperate faces\n"), 1);
    EXPECT_EQ(rerere_read_statistics[DBASIS_SHELL][RERERE_STANDALONE], 1u);
    EXPECT_EQ(rerere_read_statistics[DBASIS_FACE][RERERE_SUBORDINATE], 2u);
}

TEST_F(Shell_reader, PiecesSplitOffASeamFaceJoinTheShellsBody)
{
    const Face_def tube = Rerere_db_builder::tube_face();
    // The one tube face comes back as four strips. Three cuts lie between them; the seam that
    // closes the ring becomes a shared edge only by sewing, so 3 turns into 4.
    struct Case {
        int sew_shells;
        int shared_edges;
    } cases[] = {{0, 3}, {1, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sew_shells);
        start_over();
        rerere_read_options.sew_shells = c.sew_shells;
        // start_over does not empty the fixture's builder, so each case builds its shell in a new
        // one.
        Rerere_db_builder fresh;
        fresh.shell({tube}, 0.001, "tube");
        ASSERT_EQ(read_rerere_database(fresh.db(), "part.sea", &out.block), RERERE_READ_OK);
        const Read_topology t = read_topology(out.block);
        ASSERT_EQ(t.bodies.size(), 1u);
        const Gco_brep *b = brep_at(out.block, t.bodies[0]);
        ASSERT_EQ(b->nshells, 1);
        ASSERT_EQ(b->nfaces[0], 4);
        ASSERT_EQ(t.faces.size(), 4u);
        std::vector<int> listed(b->faceid, b->faceid + 4);
        // faceid need not list the faces in id order, so the list is sorted before it is compared
        // with the ascending t.faces.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, t.faces);
        for (int f : t.faces) EXPECT_EQ(static_cast<const Gco_face *>(out.block.gco_data[f].entity)->solid, t.bodies[0]);
        // The three cuts are shared from the split on; sewn, the seam as well.
        EXPECT_EQ(t.edges_with_two_faces, c.shared_edges);
        if (c.sew_shells) {
            EXPECT_EQ(check_solid_topology(out.block.gco_data, t.bodies[0]), 0);
        }
    }
}

TEST_F(Shell_reader, ShellMaterialGoesToItsBodyOrToEveryFacesOpenSolid)
{
    for (int break_shells : {0, 1}) {
        SCOPED_TRACE(break_shells);
        start_over();
        rerere_read_options.break_shells = break_shells;
        Rerere_db_builder fresh;
        const int number = fresh.material("steel", DbasisDefDataMaterial{});
        const DbasisRelPtr shell = fresh.shell(
            {Rerere_db_builder::planar_face(0, 0, 1, 1), Rerere_db_builder::planar_face(1, 0, 2, 1)}, 0.01);
        // Ties the material number to the shell, so both have to exist first.
        fresh.shell_display(shell, number);
        ASSERT_EQ(read_rerere_database(fresh.db(), "part.sea", &out.block), RERERE_READ_OK);
        const Read_topology t = read_topology(out.block);
        ASSERT_EQ(t.bodies.size(), break_shells ? 2u : 1u);
        for (int b : t.bodies) {
            int position = -1;
            // With break_shells on there are two bodies, and each must carry the material's name
            // itself.
            ASSERT_EQ(find_attribute(out.block.gco_data, b, 60000, &position), 0);
            EXPECT_STREQ(out.block.gco_data[b].attributes->records[position].values[0].t, "steel");
        }
    }
}

// Databases the fuzz harness found, read without a fault: edges that
// sewing joins at two-edge vertices (merge_sewn_edges) get new uv curves on
// their faces, and the curve generators hand back both uv end points, for
// which the join must give room; and a sewn body's attribute whose double
// value lies beyond every int is no entity id when the body is copied.
TEST_F(Shell_reader, DatabasesFoundByFuzzingAreReadWithoutAFault)
{
    for (const char *name : {"shell_curve_join_uv_ends.sea", "attribute_id_beyond_int.sea"}) {
        SCOPED_TRACE(name);
        start_over();
        translator_options.merge_sewn_edges = 1;
        const std::string path = std::string(KS_SOURCE_DIR) + "/fuzz/regressions/rerere_read/" + name;
        // Either result is accepted here; the test is that the read returns at all and that it got
        // as far as a shell.
        read_file(path);
        EXPECT_GE(count_in_progress("Beginning read of shell rerere id #"), 1) << progress();
    }
}
