// A ditto that the detail explosion had to keep (its detail holds a cross
// hatch, which cannot be copied) goes into the viewer file with its detail
// and hatch, and comes back pointing at its detail.
#include "tests/gcofile/gcofile_fixture.h"

#include "brep/explode.h"
#include "tests/support/block_builder.h"

namespace {

int count_kept_of_type(Read_block &b, int type)
{
    int n = 0;
    for (int i = 0; i < b.block.num_ents; ++i)
        if (b[i].header && b[i].header->entity_type == type && b[i].he_id >= 0) ++n;
    return n;
}

}  // namespace

TEST_F(Gcofile_test, DittoKeptByTheExplosionIsWrittenWithItsDetail)
{
    Test_block model;
    add_point(model, 1, 2, 3);
    add_hatched_detail_placed_twice(model);
    ASSERT_EQ(explode_dittos(&model.block), -1);
    const int n = model.block.num_ents;
    ASSERT_EQ(n, 5);
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        const std::string file = path(mode ? "kept.txt" : "kept.bin");
        ASSERT_EQ(write_gco_file(file.c_str(), mode, model.data(), n), 0) << progress_text();
        Read_block read;
        ASSERT_EQ(read_gco_file(file.c_str(), &read.block), n) << progress_text();
        EXPECT_EQ(count_kept_of_type(read, GCO_DITTO), 2);
        EXPECT_EQ(count_kept_of_type(read, GCO_XHATCH), 1);
        for (int i = 0; i < n; ++i) {
            if (!read[i].header || read[i].header->entity_type != GCO_DITTO) continue;
            const int d = static_cast<const Gco_ditto *>(read[i].entity)->detail;
            ASSERT_TRUE(d >= 0 && d < n) << i;
            ASSERT_NE(read[d].header, nullptr);
            EXPECT_EQ(read[d].header->entity_type, GCO_DETAIL) << i;
        }
    }
}
