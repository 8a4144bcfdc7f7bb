// Edge and face picks resolved on builder models of a smart solid: a box
// local solid whose top edges a fillet picks, secondary edges that touch no
// other edge, the trim classes of an edge, and the faces of the solid on a
// picked face's surface. Every face read for a test must leave the block
// and the element map as they were.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_features.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_feature_builder.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A smart solid whose one step is a fillet (or draft) of a box primitive:
// the unit box at the origin and, when gap >= 0, a second one beside it
// along x, gap away.
struct Fillet_model {
    Cat_model_image m = cat_new_model("FILLET");
    Cat_smart_feature smart;
    std::vector<Cat_elem_ref> faces;

    explicit Fillet_model(double gap = -1, int strips = 1)
    {
        faces = cat_add_divided_box(m, strips, {0, 0, 0}, {1, 1, 1}).faces;
        if (gap >= 0) {
            const Cat_divided_box b = cat_add_divided_box(m, strips, {1 + gap, 0, 0}, {1, 1, 1});
            faces.insert(faces.end(), b.faces.begin(), b.faces.end());
        }
        std::vector<int> indices;
        for (const Cat_elem_ref &f : faces) indices.push_back(f.index);
        smart = cat_add_smart_base(m, indices);
    }
    void fillet(const std::vector<std::array<int, 2>> &pairs, int kind = 2)
    {
        cat_add_smart_fillet(m, smart, pairs, kind);
        cat_set_master_workspace(m, cat_add_workspace(m, {{smart.solid.index}}));
    }
    void finish(int subtype, const std::vector<int> &links, const Cat_subrecord &table)
    {
        cat_finish_smart_feature(m, smart, subtype, links, table);
        cat_set_master_workspace(m, cat_add_workspace(m, {{smart.solid.index}}));
    }
};

// Box faces: 0 bottom, 1 top, 2 y = 0, 3 x = 1, 4 y = 1, 5 x = 0.
constexpr int TOP = 1, FRONT = 2, RIGHT = 3, BACK = 4, LEFT = 5;

class Edge_pick_test : public Cat_read_fixture {
protected:
    std::vector<int> gco_ids;
    int feature_id = -1;

    void open_solid(const Fillet_model &f, const char *name)
    {
        open_progress(std::string(name) + ".log", false);
        ASSERT_EQ(open_model(write_model(std::string(name) + ".model", f.m)), 0);
        int updated = 0, status = 0;
        build_local_solid_table(1, f.smart.solid.element, &updated, &status);
        ASSERT_EQ(status, 0);
        // The feature is operand 2 of the history's first step.
        csg_step_position = 0;
        csg_operand_ordinal = 2;
        const size_t elements = f.m.data.size() / 8 + 2;
        gco_ids.assign(elements + 1, -1);
        gco_ids[0] = -static_cast<int>(elements);
        ASSERT_EQ(grow_gco_data(&block, 10), 0);
        Gco_feature_info *info = create_feature_info(0);
        Gco_pfill *fill = create_pfill(2600, info, 1.0, "1");
        free_feature_info(&info);
        Gco_psol *psol = create_psol(2600, PSOL_FILLET);
        psol->data = fill;
        feature_id = block.num_ents++;
        block.gco_data[feature_id].entity = psol;
        block.gco_data[feature_id].header = create_entity_header(600, GCO_PSOL, 1, 'm', 'y', 'y', 'n');
    }
    void TearDown() override
    {
        free_local_solid_tables();
        Cat_read_fixture::TearDown();
    }
    const Gco_feature_info *info() { return feature_info_of(block.gco_data, feature_id); }
    // Nothing read for a test is left: no map entry, no slot above num_ents.
    void expect_nothing_left()
    {
        for (size_t e = 1; e < gco_ids.size(); ++e) EXPECT_EQ(gco_ids[e], -1) << "element " << e;
        for (int s = block.num_ents; s < block.nalloc; ++s) {
            EXPECT_EQ(block.gco_data[s].header, nullptr) << "slot " << s;
            EXPECT_EQ(block.gco_data[s].entity, nullptr) << "slot " << s;
        }
    }
    void resolve(const Fillet_model &f, int *ier)
    {
        fillet_chamfer_node node{};
        resolve_feature_edge_picks(1, 26, f.smart.feature.element, &node, gco_ids.data(), &block, feature_id, ier);
    }
};

TEST_F(Edge_pick_test, AnEdgePickedTwiceIsStoredOnce)
{
    Fillet_model f;
    f.fillet({{TOP, FRONT}, {TOP, RIGHT}, {RIGHT, TOP}, {TOP, LEFT}});
    open_solid(f, "box_fillet");
    const int before = block.num_ents;
    int ier = -1;
    resolve(f, &ier);
    EXPECT_EQ(ier, 0) << progress_text();
    ASSERT_NE(info(), nullptr);
    // The right edge picked twice (faces swapped) is stored once.
    EXPECT_EQ(info()->nedges, 3) << progress_text();
    EXPECT_EQ(block.num_ents - before, 12);
    for (int k = 0; k < info()->nedges; ++k) {
        const auto *edge = static_cast<const Gco_edge *>(block.gco_data[info()->edges[k]].entity);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(block.gco_data[edge->curvid].header->entity_type, GCO_STRING);
    }
    expect_nothing_left();
    EXPECT_TRUE(contains(progress_text(), "Warning: Different number of edge curves obtained to expected")) << progress_text();
}

TEST_F(Edge_pick_test, NoBoxForEitherFaceEndsThePicksSearch)
{
    // X lies on a plane and carries no box of its own. Face set 1 is
    // (X, top), face set 2 (X): the first pair has no box at all, and the
    // search for the pick ends there, before the pair (top, X).
    Fillet_model f;
    const Cat_elem_ref plane = cat_add_plane_element(f.m, {0, 0, 5}, {1, 0, 0}, {0, 1, 0});
    const Cat_elem_ref x = cat_add_face_element(f.m, plane.index, {});
    f.fillet({{TOP, FRONT}});
    open_solid(f, "boxless_pick");
    int set1[2] = {x.element, f.faces[TOP].element}, set2[1] = {x.element};
    Feature_pick pick;
    pick.kind = 2;
    pick.face1.nfaces = 2;
    pick.face1.faces = set1;
    pick.face2.nfaces = 1;
    pick.face2.faces = set2;
    int count = -1, ier = 0;
    std::free(find_pick_edges(1, 26, &pick, gco_ids.data(), &block, &count, &ier));
    EXPECT_EQ(count, 0);
    const std::string text = progress_text();
    EXPECT_EQ(count_of(text, "<ERROR>: Failed to get volumes\n"), 1) << text;
    EXPECT_FALSE(contains(text, "Failed to get volume for face")) << text;
    expect_nothing_left();
}

TEST_F(Edge_pick_test, EachPickGivesItsEdge)
{
    Fillet_model f;
    f.fillet({{TOP, FRONT}, {TOP, RIGHT}, {TOP, BACK}, {TOP, LEFT}});
    open_solid(f, "four_edges");
    const int before = block.num_ents;
    int ier = -1;
    resolve(f, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(info()->nedges, 4) << progress_text();
    // A curve, two vertices and an edge per pick.
    EXPECT_EQ(block.num_ents - before, 16);
    expect_nothing_left();
    EXPECT_FALSE(contains(progress_text(), "ERROR")) << progress_text();
}

TEST_F(Edge_pick_test, SecondaryEdgesTouchingNoOtherEdgeAreDropped)
{
    struct Case {
        const char *name;
        double gap;
        bool keep_all;
        int removed, left;
    };
    const Case cases[] = {
        {"0.02 apart", 0.02, false, 2, 0},
        {"0.005 apart", 0.005, false, 0, 2},
        {"kept on request", 0.02, true, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scoped_cat_env keep("KS_DONT_DELETE_SINGLE_AUTO_PICKS", c.keep_all ? "1" : nullptr);
        // The front top edge of each box, as secondary picks.
        Fillet_model f(c.gap);
        f.fillet({{TOP, FRONT}, {6 + TOP, 6 + FRONT}}, 3);
        open_solid(f, "secondary");
        int ier = -1;
        resolve(f, &ier);
        const std::string text = progress_text();
        EXPECT_EQ(count_of(text, "Info: Removing edge"), c.removed) << text;
        EXPECT_EQ(info()->nedges, c.left) << text;
        expect_nothing_left();
        free_local_solid_tables();
        free_block();
    }
}

TEST_F(Edge_pick_test, FacesOnThePickedFacesSurface)
{
    // A box whose front is divided into two faces on one plane: a draft
    // picking the first finds both; picking the top finds the top.
    Fillet_model f(-1, 2);
    // Faces: 0 bottom, 1 top, 2 and 3 the front halves, then the rest.
    f.finish(28, {f.smart.relimited[2], f.smart.relimited[1]}, cat_face_pick_table(2, {{2, 1, 1}, {2, 2, 2}}));
    open_solid(f, "draft");
    int n = 0, ier = 0;
    Feature_pick **picks = read_feature_face_picks(f.smart.feature.element, &n, &ier);
    ASSERT_EQ(n, 2);
    std::vector<int> found[2];
    for (int p = 0; p < 2; ++p) {
        int count = 0;
        int *faces = find_pick_faces(1, 28, picks[p], gco_ids.data(), &block, &count, &ier);
        found[p].assign(faces, faces + count);
        std::free(faces);
    }
    free_feature_picks(picks, n);
    EXPECT_EQ(found[0], (std::vector<int>{f.faces[2].element, f.faces[3].element}));
    EXPECT_EQ(found[1], (std::vector<int>{f.faces[1].element}));
    expect_nothing_left();
}

}  // namespace

namespace {

// A block of planes and line strings built in place.
struct Geometry_block {
    GCO_block_struct block{nullptr, 0, 0, 1};
    Geometry_block() { EXPECT_EQ(grow_gco_data(&block, 20), 0); }
    ~Geometry_block() { free_gco_block(&block); }
    int add(void *entity, int type)
    {
        const int id = block.num_ents++;
        block.gco_data[id].entity = entity;
        block.gco_data[id].header = create_entity_header(600, type, 1, 'm', 'y', 'y', 'n');
        return id;
    }
    // The plane z = height (normal +z).
    int plane_z(double height)
    {
        const double org[3] = {0, 0, height}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        return add(create_plane(2500, 0, 0, 1, -height, org, u, v), GCO_PLANE);
    }
    int line(const std::array<double, 3> &a, const std::array<double, 3> &b)
    {
        const double ends[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
        return add(create_line_string(ends), GCO_STRING);
    }
};

TEST(Edge_trims, AnEdgeIsClassedByWhereItMeetsItsTrims)
{
    Geometry_block g;
    // Trim surfaces are named by GCO ids from 1.
    g.line({0, 0, 0}, {0, 0, 0});
    const int top = g.plane_z(1), bottom = g.plane_z(0);
    const int in_top = g.line({0, 0, 1}, {1, 0, 1});
    const int rising = g.line({0, 0, 0}, {0, 0, 1});
    const int two[2] = {top, bottom}, one[1] = {bottom};
    Gco_data *d = g.block.gco_data;
    EXPECT_EQ(check_edge_trims(in_top, 2, two, 0.01, d), -3);
    EXPECT_EQ(check_edge_trims(rising, 1, one, 0.01, d), 1);
    // Neither end on the trim: nothing to say.
    EXPECT_EQ(check_edge_trims(in_top, 1, one, 0.01, d), 0);
}

TEST(Edge_trims, ChainedEdgesMeetTangentiallyWithinTheLimit)
{
    struct Case {
        const char *name;
        const char *limit;
        double off;   // 1 - cos of the angle where they meet
        int meet;
    };
    const Case cases[] = {
        {"no check", nullptr, 0.08, 1},
        {"within the limit", "0.05", 0.03, 1},
        {"beyond the limit", "0.05", 0.08, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scoped_cat_env limit("KS_CHECK_CURVES_ARE_TANGENTIAL", c.limit);
        Geometry_block g;
        const double angle = std::acos(1 - c.off);
        const int a = g.line({0, 0, 0}, {1, 0, 0});
        const int b = g.line({1.005, 0, 0}, {1.005 + std::cos(angle), std::sin(angle), 0});
        EXPECT_EQ(curves_meet_tangentially(a, b, 0.01, g.block.gco_data), c.meet);
        // Ends apart: no meeting.
        EXPECT_EQ(curves_meet_tangentially(b, a, 0.01, g.block.gco_data), 0);
    }
}

}  // namespace
