// Groups of the RERERE write: the reshaping of NX group trees (deep nests
// detached with their parent ids, everything standalone gathered under
// "DB", wrapper groups on request) and the group writer's handling of
// nested and self-holding groups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rerere/driver.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"

namespace {

// count empty groups, standalone; members are added afterwards so that the
// groups' ids can run in any order against their nesting.
std::vector<int> add_empty_groups(Test_block &b, int count)
{
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(b.add(GCO_GROUP, create_detail(2)));
        set_tag(b, ids.back(), std::string("G").append(std::to_string(i)).c_str());
    }
    return ids;
}

std::vector<int> members(Test_block &b, int group)
{
    const Gco_detail *d = static_cast<const Gco_detail *>(b.data()[group].entity);
    return std::vector<int>(d->gco_ids, d->gco_ids + d->num_ents);
}

std::string tag(Test_block &b, int id)
{
    char *t = get_tag_attribute(b.data(), id);
    std::string s = t ? t : "";
    std::free(t);
    return s;
}

}  // namespace

using Groups = Rerere_fixture;

TEST_F(Groups, NestsTwoDeepAreDetachedAndGatheredUnderDb)
{
    struct Case {
        const char *what;
        int depth;                         // groups in the chain G0 > G1 > ...
        std::vector<std::vector<int>> in;  // group members after, by chain index (-1: the point)
        std::vector<int> top;              // chain indices directly under "DB" (-1: the point)
    };
    const Case cases[] = {
        {"three levels", 3, {{}, {2}, {}}, {-1, 0, 1}},
        {"four levels", 4, {{}, {}, {3}, {}}, {-1, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Test_block b;
        int point = add_point(b, 0, 0, 0);
        std::vector<int> chain = add_empty_groups(b, c.depth);
        for (int i = 0; i + 1 < c.depth; ++i) ASSERT_EQ(add_group_member(b.data(), chain[i], chain[i + 1]), 0);

        ASSERT_EQ(prepare_nx_groups(&b.block), 0);
        for (int i = 0; i < c.depth; ++i) {
            std::vector<int> expected;
            for (int k : c.in[i]) expected.push_back(chain[k]);
            EXPECT_EQ(members(b, chain[i]), expected) << "G" << i;
            if (i > 0) {
                EXPECT_EQ(get_named_int_attribute(b.data(), chain[i], "PARENT_GROUP_ID"), chain[i - 1]);
            }
            EXPECT_EQ(b.data()[chain[i]].header->usage, 'g');
        }
        const int db = b.block.num_ents - 1;
        EXPECT_EQ(tag(b, db), "DB");
        EXPECT_EQ(b.data()[db].header->usage, 'n');
        EXPECT_EQ(b.data()[db].header->layer_number, 0);
        std::vector<int> expected_top;
        for (int k : c.top) expected_top.push_back(k < 0 ? point : chain[k]);
        EXPECT_EQ(members(b, db), expected_top);
    }
}

TEST_F(Groups, WrapperGroupsCarryTheNamesOfWhatTheyHold)
{
    Scoped_env dummy("KS_RERERE_CREATE_DUMMY_GROUPS", "");
    reset_rerere_state();  // the environment is read at the start of a run
    int point = add_point(model, 0, 0, 0);
    set_tag(model, point, "PT");
    int unnamed = add_point(model, 1, 0, 0);
    ASSERT_EQ(create_top_group(&model.block, "DB"), 0);

    const int db = 2;
    ASSERT_EQ(tag(model, db), "DB");
    std::vector<int> wrappers = members(model, db);
    ASSERT_EQ(wrappers.size(), 2u);
    EXPECT_EQ(tag(model, wrappers[0]), "PT");
    EXPECT_EQ(members(model, wrappers[0]), std::vector<int>{point});
    EXPECT_EQ(tag(model, wrappers[1]), "");
    EXPECT_EQ(members(model, wrappers[1]), std::vector<int>{unnamed});
    for (int w : wrappers) EXPECT_EQ(model.data()[w].header->usage, 'g');
    EXPECT_EQ(model.data()[point].header->usage, 'g');
}

TEST_F(Groups, NothingButTheDesignGetsNoTopGroup)
{
    model.add(GCO_DESIGN, create_design(0));
    const int before = model.block.num_ents;
    EXPECT_EQ(create_top_group(&model.block, "DB"), 0);
    EXPECT_EQ(model.block.num_ents, before);
}

TEST_F(Groups, NxGroupsAreWrittenAsReadWhenNotExploded)
{
    translator_options.explode_nx_groups = 0;
    model.block.read_leg_code = 5;
    int point = add_point(model, 0, 0, 0);
    std::vector<int> chain = add_empty_groups(model, 3);
    ASSERT_EQ(add_group_member(model.data(), chain[0], chain[1]), 0);
    ASSERT_EQ(add_group_member(model.data(), chain[1], chain[2]), 0);
    ASSERT_EQ(add_group_member(model.data(), chain[2], point), 0);
    ASSERT_EQ(write(), RERERE_WRITTEN);
    EXPECT_EQ(get_named_int_attribute(model.data(), chain[1], "PARENT_GROUP_ID"), RERERE_NO_INT_ATTRIBUTE);

    DbasisDatabase *db = load();
    ASSERT_NE(db, nullptr);
    // G0 has a database group of its own in the top group, G1 inside it, G2 inside that.
    DbasisRelPtr at = db->get_top_level_group();
    for (const char *name : {"G0", "G1", "G2"}) {
        std::vector<DbasisEntity> in = members_of(at);
        ASSERT_EQ(in.size(), 1u) << name;
        EXPECT_STREQ(in[0].get_name(), name);
        at = in[0];
    }
    std::vector<DbasisEntity> in_g2 = members_of(at);
    ASSERT_EQ(in_g2.size(), 1u);
    EXPECT_EQ(in_g2[0].get_entity_type(), DBASIS_POINT);
    EXPECT_EQ(rerere_entity_stats[DBASIS_GROUP][RERERE_SUBORDINATE], 2);
    EXPECT_EQ(rerere_entity_stats[DBASIS_POINT][RERERE_SUBORDINATE], 1);
}

TEST_F(Groups, AGroupHoldingItselfEndsItsWalk)
{
    int point = add_point(model, 0, 0, 0);
    std::vector<int> g = add_empty_groups(model, 3);
    ASSERT_EQ(add_group_member(model.data(), g[0], g[1]), 0);
    ASSERT_EQ(add_group_member(model.data(), g[1], g[2]), 0);
    ASSERT_EQ(add_group_member(model.data(), g[2], g[1]), 0);
    ASSERT_EQ(add_group_member(model.data(), g[2], point), 0);
    set_usage(model, g[0], 'n');

    EXPECT_EQ(write(), RERERE_WRITTEN_WITH_ERRORS);
    EXPECT_EQ(count_in_progress("Error: Group gco id " + std::to_string(g[1]) + " holds itself"), 1);
    EXPECT_EQ(count_in_progress("Error: gco id " + std::to_string(g[1]) + " type group not written\n"), 1);
    EXPECT_NE(written_id_of(point), -1);

    // The NX reshaping walks the same tree without end as well.
    model.block.read_leg_code = 5;
    EXPECT_EQ(prepare_nx_groups(&model.block), 0);
}
