// The copy of one body into a compact block: record 0 the body, its
// members after it in the order of their old ids with every reference
// renumbered, and a refusal that leaves the caller's block alone.
#include "brep/prepare/brep_copy.h"
#include "brep/sew/sew.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/sew_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace brep_copy_test {

const double ORIGIN0[3] = {0, 0, 0};

class BrepCopy : public Progress_fixture {};

// The sewn box with unrelated entities before, among and after its records.
int sewn_box_among_others(Test_block &b)
{
    b.add(GCO_POINT, create_point(100, 9.0, 9.0, 9.0));
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    b.add(GCO_POINT, create_point(100, 8.0, 8.0, 8.0));
    int count = static_cast<int>(ids.size());
    EXPECT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    b.data()[ids[0]].he_id = 77;
    b.add(GCO_POINT, create_point(100, 7.0, 7.0, 7.0));
    return ids[0];
}

TEST_F(BrepCopy, SewnBoxBecomesACompactRenumberedBlock)
{
    Test_block b;
    const int solid = sewn_box_among_others(b);
    GCO_block_struct out{nullptr, 0, 0, 1};
    ASSERT_EQ(copy_brep_block(b.data(), solid, &out), 0);
    // 6 faces, 6 planes, 12 edges, 12 strings, 8 vertices.
    const int n = 44;
    EXPECT_EQ(out.num_ents, n + 1);
    EXPECT_EQ(out.nalloc, 2 * (n + 1));
    EXPECT_EQ(out.read_leg_code, -1);
    EXPECT_EQ(out.gco_data[0].he_id, 77);
    EXPECT_EQ(out.gco_data[0].header->entity_type, GCO_BSOLID);
    // Members keep the order of their old ids: the old ids of live members, ascending.
    std::vector<int> old;
    for (int i = 0; i < b.block.num_ents; ++i) {
        const Gco_data &r = b.data()[i];
        if (!r.header || r.he_id < 0 || !r.entity || i == solid) continue;
        const int t = r.header->entity_type;
        if (t == GCO_FACE || t == GCO_EDGE || t == GCO_VERTEX || t == GCO_PLANE || t == GCO_STRING) old.push_back(i);
    }
    ASSERT_EQ(static_cast<int>(old.size()), n);
    for (int k = 0; k < n; ++k)
        EXPECT_EQ(out.gco_data[k + 1].header->entity_type, b.data()[old[k]].header->entity_type) << k;
    auto renumbered = [&](int id) { return int(std::find(old.begin(), old.end(), id) - old.begin()) + 1; };
    const Gco_brep *body = static_cast<const Gco_brep *>(out.gco_data[0].entity);
    const Gco_brep *was = static_cast<const Gco_brep *>(b.data()[solid].entity);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(body->faceid[j], renumbered(was->faceid[j]));
    for (int k = 1; k <= n; ++k) {
        const Gco_data &r = out.gco_data[k];
        if (r.header->entity_type == GCO_EDGE) {
            const Gco_edge *e = static_cast<const Gco_edge *>(r.entity);
            const Gco_edge *o = static_cast<const Gco_edge *>(b.data()[old[k - 1]].entity);
            EXPECT_EQ(e->curvid, renumbered(o->curvid));
            EXPECT_EQ(e->faceid[1], renumbered(o->faceid[1]));
            EXPECT_EQ(e->vertid[0], renumbered(o->vertid[0]));
        } else if (r.header->entity_type == GCO_FACE) {
            EXPECT_EQ(static_cast<const Gco_face *>(r.entity)->solid, 0);
        }
    }
    EXPECT_EQ(check_solid_topology(out.gco_data, 0), 0);
    for (int k = out.num_ents; k < out.nalloc; ++k) EXPECT_EQ(out.gco_data[k].header, nullptr);
    free_gco_block(&out);
}

TEST_F(BrepCopy, ForeignReferencesBecomeMinusOneAndBadMembersLeaveTheBlockAlone)
{
    Test_block b;
    const Brep_model m = build_box(b);
    // An edge naming a face far outside the body's records.
    Gco_edge *e = static_cast<Gco_edge *>(b.data()[m.edges[0]].entity);
    e->faceid[1] = 100000;
    GCO_block_struct out{nullptr, 0, 0, 1};
    ASSERT_EQ(copy_brep_block(b.data(), m.solid, &out), 0);
    for (int k = 1; k < out.num_ents; ++k) {
        if (out.gco_data[k].header->entity_type != GCO_EDGE) continue;
        for (int f : static_cast<const Gco_edge *>(out.gco_data[k].entity)->faceid) {
            EXPECT_GE(f, -1);
        }
    }
    bool saw_minus_one = false;
    for (int k = 1; k < out.num_ents; ++k)
        if (out.gco_data[k].header->entity_type == GCO_EDGE)
            saw_minus_one |= static_cast<const Gco_edge *>(out.gco_data[k].entity)->faceid[1] == -1;
    EXPECT_TRUE(saw_minus_one);
    free_gco_block(&out);

    // A face on a surface of a type that is not copied: refused.
    const int point = b.add(GCO_POINT, create_point(100, 1.0, 1.0, 1.0));
    static_cast<Gco_face *>(b.data()[m.faces[2]].entity)->surfid = point;
    open_progress("copy.txt", false);
    GCO_block_struct untouched{nullptr, 0, 0, 1};
    EXPECT_EQ(copy_brep_block(b.data(), m.solid, &untouched), -1);
    EXPECT_EQ(untouched.gco_data, nullptr);
    EXPECT_EQ(untouched.num_ents, 0);
    EXPECT_NE(progress_text().find("Error in copy brep block - unsupported type 1\n"), std::string::npos);
    // Not a body at all.
    EXPECT_EQ(copy_brep_block(b.data(), m.faces[0], &untouched), -1);
}

}  // namespace brep_copy_test
