// The detail block copy (a detail and everything its members reach lifted
// into a block of its own) and the block move (live records handed over and
// compacted), with the renumbering both share.
#include "gco/gco.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Builds small blocks of records whose ids are their positions, then copies a detail out of the
// block or moves the whole block, and checks that each stored reference follows its record to the
// new position. A detail copy puts the detail at record 0 and what it reaches after it in source
// order, leaving the source usable. A move takes the entities over from the source, closes the
// gaps of deleted records and must refuse before it has taken anything. Refusals return -1, and
// where the reason is written to the progress log the tests read it back with progress_text. The
// last tests cover the NUM_ALLOC attribute and the copy that notes source ids.
const int detail_no_vertices[2] = {-1, -1};

// Opens a progress log for each test, after the base fixture has been set up, so that the messages
// of a copy or move can be searched afterwards.
class Detail_block : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
};

// A two-point string curve.
Gco_string *make_line()
{
    // The caller owns the new string; the tests here hand it to Test_block::add and do not free it
    // themselves.
    return create_string(GCO_STRING_LINE, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, GCO_STRING_END);
}

TEST_F(Detail_block, CompositeCurveIsCopiedWithItsMembersAsSubordinates)
{
    Test_block b;
    add_point(b, 9, 9, 9);                      // 0: not reached
    int first = b.add(GCO_STRING, make_line());  // 1
    int second = b.add(GCO_STRING, make_line()); // 2
    const int ids[2] = {first, second};
    const int dirs[2] = {1, -1};
    const int cont[2] = {0, 0};
    int comp = b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 2, ids, dirs, cont, 0, -1.0));
    b.data()[first].he_id = -1;  // members of a composite are copied whatever their he_id
    int detail = add_detail(b, {comp}, "PART");
    set_usage(b, comp, 'g');

    int lo = -1, hi = -1;
    // The range runs from the lowest to the highest id reached and takes in the detail itself: the
    // members are 1, 2 and 3, the detail is 4, so it is 1 to 4. The point at 0 lies outside.
    ASSERT_EQ(get_detail_range(b.data(), b.block.num_ents, detail, &lo, &hi), 0);
    EXPECT_EQ(lo, first);
    EXPECT_EQ(hi, detail);

    GCO_block_struct copy{};
    ASSERT_EQ(copy_detail_block(b.data(), b.block.num_ents, detail, &copy), 0);
    // The detail moves from 4 to 0, while the strings and the composite happen to keep 1, 2 and 3.
    // The detail's own record carries a header but no entity.
    ASSERT_EQ(copy.num_ents, 4);
    EXPECT_EQ(copy.read_leg_code, -1);
    EXPECT_EQ(copy.gco_data[0].header->entity_type, GCO_DETAIL);
    EXPECT_EQ(copy.gco_data[0].header->usage, 'g');
    EXPECT_EQ(copy.gco_data[0].entity, nullptr);
    EXPECT_EQ(copy.gco_data[0].he_id, -1);
    EXPECT_EQ(copy.gco_data[1].he_id, 0);  // a member's he_id below 0 becomes 0
    EXPECT_EQ(copy.gco_data[1].tg_id, b.data()[first].tg_id);
    const Gco_comp_crv *c = static_cast<Gco_comp_crv *>(copy.gco_data[3].entity);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->curve_ids[0], 1);
    EXPECT_EQ(c->curve_ids[1], 2);
    // Usage is set anew in the copy: the composite was marked 'g' in the source but is named
    // directly by the detail, so it becomes 'n', and the curves below it become 'g'.
    EXPECT_EQ(copy.gco_data[3].header->usage, 'n');
    EXPECT_EQ(copy.gco_data[1].header->usage, 'g');
    EXPECT_EQ(copy.gco_data[2].header->usage, 'g');
    free_gco_block(&copy);
}

TEST_F(Detail_block, DittoMembersComeWithoutDataAndCrossHatchesAreRefused)
{
    Test_block b;
    int inner = add_detail(b, {});
    const double t[3] = {0, 0, 0};
    int ditto = add_ditto(b, inner, 1.0, t, 'g');
    int hatch = b.add(GCO_XHATCH, create_xhatch(0));
    int with_ditto = add_detail(b, {ditto});
    int with_hatch = add_detail(b, {hatch});

    GCO_block_struct copy{};
    ASSERT_EQ(copy_detail_block(b.data(), b.block.num_ents, with_ditto, &copy), 0);
    // The detail that the ditto refers to is not followed: the result holds with_ditto and the
    // ditto record, whose entity stays null, and nothing is logged as an error.
    ASSERT_EQ(copy.num_ents, 2);
    EXPECT_EQ(copy.gco_data[1].header->entity_type, GCO_DITTO);
    EXPECT_EQ(copy.gco_data[1].entity, nullptr);
    free_gco_block(&copy);
    EXPECT_EQ(progress_text().find("Error"), std::string::npos);

    EXPECT_EQ(copy_detail_block(b.data(), b.block.num_ents, with_hatch, &copy), -1);
    EXPECT_NE(progress_text().find("Error in copy detail block - unsupported type 38\n"), std::string::npos);
    // The block of a refused copy is still passed to free_gco_block, so a failure must leave it in
    // a state that can be released.
    free_gco_block(&copy);
}

TEST_F(Detail_block, RangeFailsBelowZeroAndIgnoresIdsPastTheBlock)
{
    Test_block b;
    int first = b.add(GCO_STRING, make_line());
    // Id 500 is past the three records of this block. It neither widens the range nor stops the
    // copy, unlike the negative id tried further down.
    const int ids[2] = {first, 500};
    const int dirs[2] = {1, 1};
    const int cont[2] = {0, 0};
    int comp = b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 2, ids, dirs, cont, 0, -1.0));
    int detail = add_detail(b, {comp});
    int lo, hi;
    ASSERT_EQ(get_detail_range(b.data(), b.block.num_ents, detail, &lo, &hi), 0);
    EXPECT_EQ(hi, detail);
    GCO_block_struct copy{};
    ASSERT_EQ(copy_detail_block(b.data(), b.block.num_ents, detail, &copy), 0);
    const Gco_comp_crv *c = static_cast<Gco_comp_crv *>(copy.gco_data[2].entity);
    EXPECT_EQ(c->curve_ids[1], -1);  // named nothing, names nothing
    free_gco_block(&copy);

    // The source is still intact after the first copy, so the same composite can be changed in
    // place. A negative curve id is an error for both the range and the copy.
    static_cast<Gco_comp_crv *>(b.data()[comp].entity)->curve_ids[1] = -3;
    EXPECT_EQ(get_detail_range(b.data(), b.block.num_ents, detail, &lo, &hi), -1);
    EXPECT_EQ(copy_detail_block(b.data(), b.block.num_ents, detail, &copy), -1);
    EXPECT_EQ(get_detail_range(b.data(), b.block.num_ents, comp, &lo, &hi), -1);  // not a detail
}

TEST_F(Detail_block, DimensionIdAtTheTopOfTheRangeIsRenumbered)
{
    Test_block b;
    int detail = add_detail(b, {});
    int dim = b.add(GCO_DIMENSION2, create_dimension2(0));
    add_point(b, 0, 0, 0);  // not reached
    int curve = b.add(GCO_STRING, make_line());
    // The attribute holds the curve's id as a plain integer value, 3 in the source. In the copy
    // the detail is 0, the dimension 1 and the curve 2, so the value must become 2 although it
    // sits at the very end of the range.
    Gco_attributes *list = create_attributes(GCO_CREATE_ATTRIBUTES, 1, 30301, 'u', "A", 'i', 1, curve);
    add_entity_attributes(b.data(), dim, list);
    // The list is freed at once while its value is read much later, so the record must hold its
    // own copy.
    free_attributes(&list);
    Gco_detail *d = static_cast<Gco_detail *>(b.data()[detail].entity);
    // The detail has to be record 0, before its members exist, so its id list is filled in by hand
    // once they have been added. Both gco_ids and num_ents must be set.
    d->gco_ids = static_cast<int *>(std::malloc(2 * sizeof(int)));
    d->gco_ids[0] = dim;
    d->gco_ids[1] = curve;
    d->num_ents = 2;
    GCO_block_struct copy{};
    ASSERT_EQ(copy_detail_block(b.data(), b.block.num_ents, detail, &copy), 0);
    ASSERT_EQ(copy.num_ents, 3);
    EXPECT_EQ(copy.gco_data[1].attributes->records[0].values[0].i, 2);
    free_gco_block(&copy);
}

TEST_F(Detail_block, MoveSqueezesOutDeletedRecordsAndRenumbers)
{
    Test_block b;
    int p0 = add_point(b, 0, 0, 0);
    int p1 = add_point(b, 1, 1, 1);
    int gone = add_point(b, 2, 2, 2);
    int curve = b.add(GCO_STRING, make_line());
    int edge = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, detail_no_vertices));
    int also_gone = add_point(b, 5, 5, 5);
    int face = b.add(GCO_FACE, make_face(-1, p1, {{edge, -edge, also_gone}}));
    int detail = add_detail(b, {p0, gone, face});
    // The list is read in threes, with the operands in the second and third place. Zero or more is
    // a record id and is renumbered; -1 points at another step and is kept.
    const int steps[6] = {1, p1, gone, 3, -1, p0};
    const int status[2] = {0, 0};
    int csol = b.add(GCO_CSOL, create_csol(GCO_CREATE_CSOL, 2, steps, status, 1, &p1));
    // Deleting happens after all references are built and leaves the later records in place, so
    // the edge, face, detail and csol still hold old ids, two of them now without a record.
    delete_gco_entity(b.data(), gone);
    delete_gco_entity(b.data(), also_gone);

    GCO_block_struct moved{nullptr, 0, 0, 7};
    ASSERT_EQ(copy_move_block_gco_block(&b.block, &moved), 0);
    ASSERT_EQ(moved.num_ents, 7);
    // Old ids 0 1 3 4 6 7 8 become 0 1 2 3 4 5 6.
    const Gco_edge *e = static_cast<Gco_edge *>(moved.gco_data[3].entity);
    EXPECT_EQ(e->curvid, 2);
    const Gco_face *f = static_cast<Gco_face *>(moved.gco_data[4].entity);
    // The sign of an edge entry is its direction and survives the renumbering: edge 4 becomes 3,
    // and -4 becomes -3.
    EXPECT_EQ(f->surfid, 1);
    EXPECT_EQ(f->edgeptr[0], 3);
    EXPECT_EQ(f->edgeptr[1], -3);
    EXPECT_EQ(f->edgeptr[2], 0);  // an edge that is gone is no edge, not edge 1 reversed
    const Gco_detail *d = static_cast<Gco_detail *>(moved.gco_data[5].entity);
    // A lost member is taken out of the detail's list instead of being blanked: members 0, 2 and 6
    // become 0 and 4. The log names the detail by its new id 5, not its old id 7.
    ASSERT_EQ(d->num_ents, 2);
    EXPECT_EQ(d->gco_ids[0], 0);
    EXPECT_EQ(d->gco_ids[1], 4);
    EXPECT_NE(progress_text().find("copy_move_block_gco_block : Removed Invalid Detail Entities for Detail 5\n"),
              std::string::npos);
    // The csol was record 8 and both deleted records, 2 and 5, lie before it, so it is found at 6.
    const Gco_csol *s = static_cast<Gco_csol *>(moved.gco_data[csol - 2].entity);
    EXPECT_EQ(s->nodes[1], 1);
    EXPECT_EQ(s->nodes[2], 0);   // the operand that is gone: no operand, not step 0
    EXPECT_EQ(s->nodes[4], -1);  // a step reference stays
    EXPECT_EQ(s->nodes[5], 0);
    EXPECT_EQ(s->vals[0], 1);
    // The source's records were handed over; its array holds only what is left.
    EXPECT_EQ(b.data()[p0].header, nullptr);
    EXPECT_EQ(b.data()[detail].entity, nullptr);
    free_gco_block(&moved);
}

TEST_F(Detail_block, BodyMembersMoveWhateverTheirHeId)
{
    Test_block b;
    add_point(b, 0, 0, 0);
    delete_gco_entity(b.data(), 0);
    int curve = b.add(GCO_STRING, make_line());
    int edge = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, detail_no_vertices));
    int plane = b.add(GCO_PLANE, create_plane(-1, 0, 0, 1, 0, nullptr, nullptr, nullptr));
    // The face names its body before the body exists: 5 is the id the next add will give. After
    // the move both ends of this link must have gone down by one.
    int face = b.add(GCO_FACE, make_face(5, plane, {{edge}}));
    int body = b.add(GCO_BSOLID, make_body({face}));
    // The four records below the body are marked with a negative he_id. Were one left behind for
    // that, num_ents would fall short of 5 and the links checked below would break.
    for (int i : {curve, edge, plane, face}) b.data()[i].he_id = -1;
    GCO_block_struct moved{nullptr, 0, 0, 1};
    ASSERT_EQ(copy_move_block_gco_block(&b.block, &moved), 0);
    ASSERT_EQ(moved.num_ents, 5);
    const Gco_face *f = static_cast<Gco_face *>(moved.gco_data[face - 1].entity);
    EXPECT_EQ(f->solid, body - 1);
    EXPECT_EQ(f->surfid, plane - 1);
    EXPECT_EQ(f->edgeptr[0], edge - 1);
    EXPECT_EQ(static_cast<Gco_brep *>(moved.gco_data[body - 1].entity)->faceid[0], face - 1);
    EXPECT_EQ(static_cast<Gco_edge *>(moved.gco_data[edge - 1].entity)->curvid, curve - 1);
    free_gco_block(&moved);
}

TEST_F(Detail_block, RefusedMoveLeavesTheSourceWhole)
{
    Test_block b;
    add_point(b, 0, 0, 0);
    // The unsupported record comes second, so a move that handed records over as it went would
    // already have emptied record 0 when it met this one.
    b.add(GCO_DIMENSION, std::calloc(1, sizeof(Gco_dimension)));
    GCO_block_struct moved{nullptr, 0, 0, 1};
    EXPECT_EQ(copy_move_block_gco_block(&b.block, &moved), -1);
    EXPECT_NE(progress_text().find("Error in move block - unsupported type 11\n"), std::string::npos);
    EXPECT_NE(b.data()[0].header, nullptr);
    EXPECT_NE(b.data()[0].entity, nullptr);
    EXPECT_EQ(moved.num_ents, 0);
    free_gco_block(&moved);
}

TEST(NumAlloc, ReadAndWrite)
{
    Test_block b;
    int p = add_point(b, 0, 0, 0);
    // The start value -1 shows that the read really writes 0 when the record has no such
    // attribute.
    int value = -1;
    get_num_alloc(b.data(), p, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(set_num_alloc(b.data(), p, 53), 0);
    ASSERT_NE(b.data()[p].attributes, nullptr);
    get_num_alloc(b.data(), p, &value);
    EXPECT_EQ(value, 53);
    // Setting the value again replaces it in the existing attribute, so the count stays 1 and no
    // second NUM_ALLOC record appears.
    EXPECT_EQ(set_num_alloc(b.data(), p, 103), 0);
    get_num_alloc(b.data(), p, &value);
    EXPECT_EQ(value, 103);
    EXPECT_EQ(b.data()[p].attributes->count, 1);
    EXPECT_STREQ(b.data()[p].attributes->records[0].name, "NUM_ALLOC");
    EXPECT_EQ(b.data()[p].attributes->records[0].known, 'k');
}

// The copy for a sub-part model: each copy's tg_id names its source record.
TEST_F(Detail_block, CopyToBlockRemembersTheSourceIds)
{
    Test_block b;
    const int p = add_point(b, 1, 2, 3);
    const int q = add_point(b, 4, 5, 6);
    const int detail = add_detail(b, {p, q}, "PART");
    GCO_block_struct copy{};
    ASSERT_EQ(copy_detail_to_block(&b.block, detail, &copy), 0);
    ASSERT_EQ(copy.num_ents, 3);
    EXPECT_EQ(copy.gco_data[0].header->usage, 'g');
    // Here tg_id is overwritten with the source position, 0 for p and 1 for q, whereas
    // copy_detail_block carries the source's own tg_id over.
    EXPECT_EQ(copy.gco_data[1].tg_id, p);
    EXPECT_EQ(copy.gco_data[2].tg_id, q);
    EXPECT_EQ(point_at(copy.gco_data, 2)->x, 4.0);
    free_gco_block(&copy);
    // Ids run from 0 to num_ents - 1, so num_ents itself is the first one that must be refused.
    EXPECT_EQ(copy_detail_to_block(&b.block, b.block.num_ents, &copy), -1);
}

}  // namespace
