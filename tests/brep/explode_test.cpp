// The detail explosion: standalone dittos replaced by moved copies of their
// details, nested dittos resolved first, the ditto's appearance carried over
// and the block compacted; details that place themselves are reported, and a
// ditto whose detail cannot be brought to its place is kept.
#include "gco/gco.h"
#include "brep/brep_transform.h"
#include "brep/explode.h"
#include "geometry/transform.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class Explode : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
    std::string log() const { return progress_text(); }
};

int count_of_type(Test_block &b, int type)
{
    int n = 0;
    for (int i = 0; i < b.block.num_ents; ++i)
        if (b.data()[i].header && b.data()[i].header->entity_type == type && b.data()[i].he_id >= 0) ++n;
    return n;
}

TEST(DittoTransform, ScaleMultipliesTheMatrixButNotTheTranslation)
{
    Test_block b;
    const double t[3] = {10, 20, 30};
    int ditto = add_ditto(b, 0, 2.0, t);
    double m[12];
    build_ditto_transform(&b.data()[ditto], m);
    const double expect[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 20, 30};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(m[k], expect[k]) << k;
}

TEST_F(Explode, DetailPlacedTwiceBecomesTwoMovedCopies)
{
    Test_block b;
    int p = add_point(b, 1, 2, 3, 'g');
    int q = add_point(b, 4, 5, 6, 'g');
    int detail = add_detail(b, {p, q}, "PART");
    const double shift[3] = {10, 0, 0};
    const double lift[3] = {0, 0, 100};
    add_ditto(b, detail, 1.0, shift);
    add_ditto(b, detail, 2.0, lift);
    explode_dittos(&b.block);

    // Both dittos and the detail are gone; four points stand, compacted.
    ASSERT_EQ(b.block.num_ents, 4);
    EXPECT_EQ(count_of_type(b, GCO_POINT), 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(b.data()[i].header, nullptr) << i;
        EXPECT_EQ(b.data()[i].header->usage, 'n') << i;
    }
    // The second ditto moved the detail's own points (scale 2, translation unscaled),
    // the first a copy of them.
    EXPECT_EQ(point_at(b.data(), 0)->x, 2.0);
    EXPECT_EQ(point_at(b.data(), 0)->z, 106.0);
    EXPECT_EQ(point_at(b.data(), 2)->x, 11.0);
    EXPECT_EQ(point_at(b.data(), 3)->z, 6.0);
}

TEST_F(Explode, NestedDittosAreResolvedFirstAndCarryTheirAppearance)
{
    Test_block b;
    int q = add_point(b, 0, 0, 0, 'g');
    int inner = add_detail(b, {q}, "INNER");
    int p = add_point(b, 0, 0, 0, 'g');
    const double zero[3] = {0, 0, 0};
    int m = add_ditto(b, inner, 1.0, zero, 'g');
    add_colour_attribute(b.data(), m, 100, 0x0000FF);
    int outer = add_detail(b, {p, m}, "OUTER");
    int s = add_ditto(b, outer, 1.0, zero);
    add_colour_attribute(b.data(), s, 100, 0x00FF00);
    add_text_attribute_k_u(b.data(), s, 4711, "MATERIAL_NAME", "steel", 'u');
    explode_dittos(&b.block);

    ASSERT_EQ(b.block.num_ents, 2);
    EXPECT_EQ(count_of_type(b, GCO_POINT), 2);
    for (int i = 0; i < 2; ++i) {
        int first = 0, packed = 0;
        ASSERT_EQ(get_colour_attribute(b.data(), i, &first, &packed), 0) << i;
        EXPECT_EQ(packed, 0x00FF00) << i;  // the outer ditto's colour comes last
        int position;
        ASSERT_EQ(find_attribute(b.data(), i, 4711, &position), 0) << i;
        EXPECT_STREQ(b.data()[i].attributes->records[position].values[0].t, "steel");
    }
}

TEST_F(Explode, MirroringDittoReflectsPointsAndKeepsThePlaneNormalWithItsAxes)
{
    Test_block b;
    int p = add_point(b, 1, 2, 3, 'g');
    const double org[3] = {0, 0, 5}, uvec[3] = {1, 0, 0}, vvec[3] = {0, 1, 0};
    int plane = b.add(GCO_PLANE, create_plane(2500, 0, 0, 1, -5, org, uvec, vvec));
    set_usage(b, plane, 'g');
    int detail = add_detail(b, {p, plane}, "MIRRORED");
    const double lift[3] = {0, 0, 1};
    int ditto = add_ditto(b, detail, 1.0, lift);
    static_cast<Gco_ditto *>(b.data()[ditto].entity)->matrix[2][2] = -1.0;  // z -> -z
    EXPECT_EQ(explode_dittos(&b.block), 0);

    ASSERT_EQ(b.block.num_ents, 2);
    EXPECT_EQ(point_at(b.data(), 0)->z, -2.0);
    EXPECT_EQ(point_at(b.data(), 0)->x, 1.0);
    const Gco_plane *pl = static_cast<const Gco_plane *>(b.data()[1].entity);
    // The axes are mirrored; the normal stays u x v, so the plane is z = -4
    // seen from +z.
    EXPECT_NEAR(pl->org[2], -4.0, 1e-12);
    EXPECT_NEAR(pl->vvec[1], 1.0, 1e-12);
    EXPECT_NEAR(pl->c, 1.0, 1e-12);
    EXPECT_NEAR(pl->d, 4.0, 1e-12);
}

TEST_F(Explode, DittoMaterialParametersAndNameReachEveryMember)
{
    Test_block b;
    int p = add_point(b, 0, 0, 0, 'g');
    int q = add_point(b, 1, 0, 0, 'g');
    add_colour_attribute(b.data(), q, 100, 0x112233);
    int detail = add_detail(b, {p, q}, "PAINTED");
    const double zero[3] = {0, 0, 0};
    int ditto = add_ditto(b, detail, 1.0, zero);
    ASSERT_GE(set_material_parameter(b.data(), ditto, 100, 0x445566, 1), 0);  // a packed colour
    ASSERT_GE(set_material_parameter(b.data(), ditto, 100, 0.3, 5), 0);
    add_text_attribute_k_u(b.data(), ditto, 4712, "MATERIAL_NAME", "brass", 'u');
    explode_dittos(&b.block);

    ASSERT_EQ(b.block.num_ents, 2);
    for (int i = 0; i < 2; ++i) {
        double value = 0;
        ASSERT_EQ(get_material_parameter(b.data(), i, &value, 1), 0) << i;
        EXPECT_EQ(value, double(0x445566)) << i;
        ASSERT_EQ(get_material_parameter(b.data(), i, &value, 5), 0) << i;
        EXPECT_EQ(value, 0.3) << i;
        EXPECT_NE(get_material_parameter(b.data(), i, &value, 2), 0) << i;  // the ditto had none
        int position;
        ASSERT_EQ(find_attribute(b.data(), i, 4712, &position), 0) << i;
        EXPECT_STREQ(b.data()[i].attributes->records[position].values[0].t, "brass");
    }
    // A ditto without a colour leaves the member's own.
    int first = 0, packed = 0;
    ASSERT_EQ(get_colour_attribute(b.data(), 1, &first, &packed), 0);
    EXPECT_EQ(packed, 0x112233);
}

TEST_F(Explode, BlockTransformComposesStoredPlacementsAfterThemselves)
{
    // A stored placement (translation 1, 2, 3) followed by the block's move
    // (scale 2, then 10 along x): 3 x 3 part 2 I, translation (12, 4, 6);
    // the leading value is not a placement and stays.
    Test_block b;
    const double zero[3] = {0, 0, 0};
    int p = add_point(b, 1, 1, 1);
    int ditto = add_ditto(b, 0, 1.0, zero, 'g');
    int design = b.add(GCO_DESIGN, create_design(-1));
    const double stored[13] = {7, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    for (int id : {ditto, design}) add_double_arr_attribute(b.data(), id, 44445, "PLACEMENT", 13, stored);
    const double move[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 0, 0};
    EXPECT_EQ(transform_gco_block(&b.block, move), 0);

    EXPECT_EQ(point_at(b.data(), p)->x, 12.0);
    const double expect[13] = {7, 2, 0, 0, 0, 2, 0, 0, 0, 2, 12, 4, 6};
    for (int id : {ditto, design}) {
        int position;
        ASSERT_EQ(find_attribute(b.data(), id, 44445, &position), 0) << id;
        const Gco_attribute &a = b.data()[id].attributes->records[position];
        for (int k = 0; k < 13; ++k) EXPECT_EQ(a.values[k].d, expect[k]) << id << " value " << k;
    }
}

TEST_F(Explode, DetailThatPlacesItselfIsReportedAndNotExpandedWithoutEnd)
{
    Test_block b;
    int p = add_point(b, 0, 0, 0, 'g');
    int detail = add_detail(b, {p}, "LOOP");
    const double zero[3] = {0, 0, 0};
    int self = add_ditto(b, detail, 1.0, zero, 'g');
    Gco_detail *d = static_cast<Gco_detail *>(b.data()[detail].entity);
    d->gco_ids = static_cast<int *>(std::realloc(d->gco_ids, 2 * sizeof(int)));
    d->gco_ids[1] = self;
    d->num_ents = 2;
    add_ditto(b, detail, 1.0, zero);
    EXPECT_EQ(explode_dittos(&b.block), -1);
    EXPECT_NE(log().find("Error - detail 1 places itself through ditto 2 - ditto kept\n"), std::string::npos);
    EXPECT_EQ(count_of_type(b, GCO_DITTO), 1);  // the self-placing ditto stays where it was
}

TEST_F(Explode, DittoWhoseDetailCannotBeCopiedIsKept)
{
    Test_block b;
    add_hatched_detail_placed_twice(b);
    EXPECT_EQ(explode_dittos(&b.block), -1);
    EXPECT_NE(log().find("Error in processing copy of detail - gco id 1\n"), std::string::npos);
    EXPECT_EQ(count_of_type(b, GCO_DITTO), 2);
    EXPECT_EQ(count_of_type(b, GCO_DETAIL), 1);
    EXPECT_EQ(count_of_type(b, GCO_XHATCH), 1);
}

TEST_F(Explode, DittoOfARecordThatIsNoDetailIsReportedAndKept)
{
    Test_block b;
    int p = add_point(b, 1, 2, 3);
    const double zero[3] = {0, 0, 0};
    add_ditto(b, p, 1.0, zero);
    EXPECT_EQ(explode_dittos(&b.block), -1);
    EXPECT_NE(log().find("Error in explosion of detail id 0\n"), std::string::npos) << log();
    EXPECT_EQ(count_of_type(b, GCO_DITTO), 1);
    EXPECT_EQ(point_at(b.data(), p)->x, 1.0);
}

// A member that cannot be moved is reported by the step that moves it, once:
// the nested resolution around it has not failed, so the outer detail gets
// no explosion error of its own, and the failed step still fails the run.
TEST_F(Explode, FailedNestedStepIsReportedOnlyByThatStep)
{
    Test_block b;
    const int p = add_point(b, 1, 0, 0, 'g');
    const int gone = add_point(b, 2, 0, 0, 'g');
    delete_gco_entity(b.data(), gone);
    const int inner = add_detail(b, {p, gone}, "IN");
    const double zero[3] = {0, 0, 0};
    const int m = add_ditto(b, inner, 1.0, zero, 'g');
    const int outer = add_detail(b, {m}, "OUT");
    add_ditto(b, outer, 1.0, zero);
    EXPECT_EQ(explode_dittos(&b.block), -1);
    const std::string expected = "Error in detail transformation - gco id " + std::to_string(inner) +
                                 "\nError in detail transformation - gco id " + std::to_string(outer) + "\n";
    EXPECT_NE(log().find(expected), std::string::npos) << log();
    EXPECT_EQ(log().find("Error in explosion of detail id"), std::string::npos) << log();
    EXPECT_EQ(count_of_type(b, GCO_POINT), 1);

    // Called alone, the nested resolution reports the step and succeeds.
    Test_block c;
    const int q = add_point(c, 1, 0, 0, 'g');
    const int lost = add_point(c, 2, 0, 0, 'g');
    delete_gco_entity(c.data(), lost);
    const int in = add_detail(c, {q, lost}, "IN");
    const int ditto = add_ditto(c, in, 1.0, zero, 'g');
    const int out = add_detail(c, {ditto}, "OUT");
    EXPECT_EQ(explode_nested_dittos(&c.block, out), 0);
    EXPECT_EQ(static_cast<Gco_detail *>(c.data()[out].entity)->num_ents, 2);
}

TEST_F(Explode, BlockWithoutStandaloneDittosIsLeftAlone)
{
    Test_block b;
    int p = add_point(b, 0, 0, 0, 'g');
    int detail = add_detail(b, {p});
    const double zero[3] = {0, 0, 0};
    add_ditto(b, detail, 1.0, zero, 'g');
    delete_gco_entity(b.data(), p);
    Gco_data *before = b.block.gco_data;
    EXPECT_EQ(explode_dittos(&b.block), 0);
    EXPECT_EQ(b.block.gco_data, before);
    EXPECT_EQ(b.block.num_ents, 3);
    EXPECT_EQ(b.data()[p].he_id, -999);
}

}  // namespace
