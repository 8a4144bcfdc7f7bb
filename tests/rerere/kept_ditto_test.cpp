// A ditto that the detail explosion had to keep (its detail holds a cross
// hatch, which cannot be copied) meets the RERERE writer: the rest of the
// model is written and the run ends normally.
#include "brep/explode.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"

#include <gtest/gtest.h>

using Kept_ditto_write = Rerere_fixture;

TEST_F(Kept_ditto_write, ModelAroundAKeptDittoIsWritten)
{
    const int point = add_point(model, 1, 2, 3);
    add_hatched_detail_placed_twice(model);
    ASSERT_EQ(explode_dittos(&model.block), -1);
    ASSERT_EQ(model.block.num_ents, 5);
    EXPECT_EQ(write(), RERERE_WRITTEN) << progress();
    EXPECT_EQ(count_in_progress("written as rerere id #"), 1) << progress();
    DbasisDatabase *db = load();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(DbasisEntity::cast(DbasisRelPtr(db, written_id_of(point))).get_entity_type(), DBASIS_POINT);
}
