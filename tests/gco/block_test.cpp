// The block: growth, the states of slots, and the record copies.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// An empty block gets twice the request, so asking for 1 gives 2 slots, and new slots start with
// both ids -1 and null pointers.
TEST(BlockGrowth, GrowthNumbers)
{
    GCO_block_struct block{nullptr, 0, 0, 1};
    ASSERT_EQ(grow_gco_data(&block, 1), 0);
    EXPECT_EQ(block.nalloc, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(block.gco_data[i].he_id, -1);
        EXPECT_EQ(block.gco_data[i].tg_id, -1);
        EXPECT_EQ(block.gco_data[i].header, nullptr);
        EXPECT_EQ(block.gco_data[i].entity, nullptr);
    }
    // A plain free is enough, because these slots hold no headers, data or lists.
    std::free(block.gco_data);
    // Starting from 1000 slots, requests of 10 and 199 both add 200, while 200 adds twice its size
    // and gives 1400. Doubling 199 would have given 1398, so 199 and 200 mark the edge between the
    // two rules.
    struct Case {
        int request, nalloc;
    } cases[] = {{10, 1200}, {199, 1200}, {200, 1400}};
    for (const Case &c : cases) {
        GCO_block_struct b{nullptr, 0, 0, 1};
        ASSERT_EQ(grow_gco_data(&b, 500), 0);   // 0 + 2 * 500
        ASSERT_EQ(b.nalloc, 1000);
        // Marks the last old slot, to show that growing keeps the contents right up to the old
        // end.
        b.gco_data[999].he_id = 42;
        ASSERT_EQ(grow_gco_data(&b, c.request), 0);
        EXPECT_EQ(b.nalloc, c.nalloc);
        EXPECT_EQ(b.gco_data[999].he_id, 42);
        EXPECT_EQ(b.gco_data[c.nalloc - 1].tg_id, -1);
        std::free(b.gco_data);
    }
}

// Clearing and deleting leave different slots. A cleared one keeps its header with type 0 and has
// he_id -1, a deleted one has no header and both ids -999. Code that tests for a null header sees
// only the second as empty.
TEST(BlockRecords, ClearDeleteAndFreeData)
{
    Test_block b;
    int cleared = b.add(GCO_POINT, create_point(0));
    int deleted = b.add(GCO_POINT, create_point(0));
    // The data pointer is the address of a local object, so any attempt to free it would fail
    // loudly.
    int analysis = b.add(GCO_ANALYSIS, &b);   // a type without data routines: data left alone
    add_sample_lists(b.data(), cleared);
    add_sample_lists(b.data(), deleted);
    ASSERT_EQ(clear_entity(b.data(), cleared), 0);
    const Gco_data &c = b.data()[cleared];
    EXPECT_EQ(c.he_id, -1);
    EXPECT_EQ(c.tg_id, -999);
    ASSERT_NE(c.header, nullptr);
    EXPECT_EQ(c.header->entity_type, 0);
    EXPECT_EQ(c.header->layer_number, 7);
    EXPECT_EQ(c.entity, nullptr);
    EXPECT_EQ(c.attributes, nullptr);
    EXPECT_EQ(c.relations, nullptr);
    EXPECT_EQ(delete_gco_entity(b.data(), -1), -1);
    EXPECT_EQ(clear_entity(b.data(), -1), -1);
    ASSERT_EQ(delete_gco_entity(b.data(), deleted), 0);
    const Gco_data &d = b.data()[deleted];
    EXPECT_EQ(d.he_id, -999);
    EXPECT_EQ(d.tg_id, -999);
    EXPECT_EQ(d.header, nullptr);
    free_entity_data(b.data(), analysis);
    EXPECT_EQ(b.data()[analysis].entity, &b);
    // Taken out again before the block goes, so that nothing can treat the local object as entity
    // data.
    b.data()[analysis].entity = nullptr;
}

struct Block_copies : Progress_fixture {};

// Unlike the block copy, the list copy reports an unsupported type, goes on and still returns 0.
// The plane follows the point in slot 1, with no gap for the face.
TEST_F(Block_copies, CopyEntityListSkipsUnsupportedTypes)
{
    open_progress("copies.txt", false);
    Test_block source;
    int point = source.add(GCO_POINT, create_point(0));
    int face = source.add(GCO_FACE, nullptr);
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    int plane = source.add(GCO_PLANE, create_plane(2500, 0.0, 0.0, 1.0, 0.0, org, u, v));
    add_sample_lists(source.data(), plane);
    Test_block target;
    const int ids[3] = {point, face, plane};
    ASSERT_EQ(copy_entity_list(source.data(), ids, 3, &target.block), 0);
    ASSERT_EQ(target.block.num_ents, 2);
    expect_same_record(source.data()[point], target.data()[0]);
    expect_same_record(source.data()[plane], target.data()[1]);
    EXPECT_EQ(progress_text(), "Error in copy entity list - unsupported type 25 for this option\n");
}

// The type is refused only after the ids and header have been copied, so a caller that gets -1 is
// left with a partly filled slot.
TEST_F(Block_copies, CopyGcoDataEntityRefusesSolids)
{
    open_progress("solid.txt", false);
    Test_block b;
    int solid = b.add(GCO_BSOLID, nullptr);
    int slot = b.add_slot();
    EXPECT_EQ(copy_gco_data_entity(b.data(), solid, b.data(), slot), -1);
    EXPECT_EQ(progress_text(), "Error in copy gco_data entity - unsupported type 26\n");
    // The ids and the header stay in the slot.
    EXPECT_EQ(b.data()[slot].he_id, solid);
    ASSERT_NE(b.data()[slot].header, nullptr);
    EXPECT_EQ(b.data()[slot].header->entity_type, GCO_BSOLID);
}

}  // namespace
