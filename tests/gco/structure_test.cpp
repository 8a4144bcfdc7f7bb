// Design, detail, group and ditto entities.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row gives a mode, a count and the type and entity count expected. Mode 2701 keeps even a
// negative count of -3 without making an id array, while modes 2, -2 and 0 ignore the 5 they are
// given and start empty.
TEST(Detail, ModesAndCopies)
{
    struct Case {
        int mode, count, type, num_ents;
    } cases[] = {{2700, 0, 35, 0}, {2701, -3, 45, -3}, {2, 5, 45, 0}, {-2, 5, 45, 0}, {0, 5, 35, 0}};
    for (const Case &c : cases) {
        Gco_detail *d = create_detail(c.mode, c.count, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->gco_type, c.type);
        EXPECT_EQ(d->num_ents, c.num_ents);
        EXPECT_EQ(d->gco_ids, nullptr);
        free_detail(&d);
    }
    std::string out = capture_stdout([] {
        // An unknown mode is reported, yet a record of type 35 still comes back, so the caller has
        // to free it.
        Gco_detail *d = create_detail(1);
        EXPECT_EQ(d->gco_type, 35);
        free_detail(&d);
    });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_detail]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
    const int ids[3] = {4, 5, 6};
    Gco_detail *group = create_detail(2701, 3, ids);
    Gco_detail *as_detail = copy_detail(&group);
    EXPECT_EQ(as_detail->gco_type, 35);   // only copy_group keeps type 45
    EXPECT_EQ(as_detail->gco_ids[2], 6);
    EXPECT_NE(as_detail->gco_ids, group->gco_ids);
    free_detail(&as_detail);
    free_detail(&group);
    free_detail(&group);   // a null pointer is left alone
}

TEST(Group, CopyIntoSlotSetsNumAlloc)
{
    Test_block b;
    const int ids[2] = {0, 0};
    int g = b.add(GCO_GROUP, create_detail(2701, 2, ids));
    // The group starts with room for exactly its 2 members. The first addition grows the array by
    // 50 to 52 and the other two fit in, which leaves 5 members in an array of 52.
    for (int k = 0; k < 3; ++k) add_group_member(b.data(), g, -1);   // array larger than members
    int alloc;
    get_num_alloc(b.data(), g, &alloc);
    EXPECT_EQ(alloc, 52);
    int slot = b.add_slot();
    ASSERT_EQ(copy_gco_data_entity(b.data(), g, b.data(), slot), 0);
    const Gco_detail *copy = static_cast<Gco_detail *>(b.data()[slot].entity);
    EXPECT_EQ(copy->gco_type, 45);
    EXPECT_EQ(copy->num_ents, 5);
    get_num_alloc(b.data(), slot, &alloc);
    // The copy gets an array just large enough for its 5 members, so its recorded size must be 5.
    // Carrying over the 52 of the source would let the next addition write past the end; instead
    // it grows to 5 + 50 = 55.
    EXPECT_EQ(alloc, 5);
    // The copy's next member grows its array first.
    ASSERT_EQ(add_group_member(b.data(), slot, -1), 0);
    get_num_alloc(b.data(), slot, &alloc);
    EXPECT_EQ(alloc, 55);
}

// Mode 0 gives an identity matrix with scale 0 and no translation, and mode 2710 fills the record
// from the arguments. The source is freed before the copy is read.
TEST(Ditto, ModesAndCopy)
{
    Gco_ditto *d = create_ditto(0);
    EXPECT_EQ(d->scale, 0.0);
    EXPECT_EQ(d->matrix[1][1], 1.0);
    EXPECT_EQ(d->translation[2], 0.0);
    free_ditto(&d);
    // The first nine numbers fill the matrix row by row and the last three the translation. So
    // matrix[2][0] is element 6, value 7, and translation[0] is element 9, value 10.
    const double twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    d = create_ditto(2710, 42, 2.5, twelve);
    EXPECT_EQ(d->detail, 42);
    EXPECT_EQ(d->matrix[2][0], 7.0);
    EXPECT_EQ(d->translation[0], 10.0);
    Gco_ditto *copy = copy_ditto(&d);
    free_ditto(&d);
    EXPECT_EQ(copy->scale, 2.5);
    EXPECT_EQ(copy->translation[2], 12.0);
    free_ditto(&copy);
    std::string out = capture_stdout([] {
        for (int mode : {-2, 1}) {
            Gco_ditto *bad = create_ditto(mode);
            free_ditto(&bad);
        }
    });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_ditto]\n [BAD ARGUMENT SENT TO CREATELIB]\n"
                   "\n%GCO_ERR% 2 in Function [create_ditto]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
}

// Covers an empty design, whose null name must survive copying, the default design of mode -1, and
// designs built from arguments.
TEST(Design, ModesAndCopies)
{
    Gco_design *empty = create_design(0);
    Gco_design *empty_copy = copy_design(&empty);
    EXPECT_EQ(empty_copy->name, nullptr);
    EXPECT_EQ(empty_copy->units_factor, 0.0);
    Gco_design *def = create_design(-1);
    EXPECT_STREQ(def->name, "GCODESIGN");
    // The two dates are compared with each other, and the copy's with its source, so the test
    // depends on no fixed date.
    EXPECT_EQ(def->creation_date, def->last_modification_date);
    Gco_design *def_copy = copy_design(&def);
    EXPECT_STREQ(def_copy->name, "GCODESIGN");
    EXPECT_EQ(def_copy->creation_date, def->creation_date);
    EXPECT_EQ(def_copy->units_factor, 1.0);
    // The braces turn 'v' into an int, because a list mixing char and int gives the loop no single
    // element type.
    for (int code : {int{'v'}, 6}) {
        Gco_design *d = create_design(900, "model", code, 1, 2, 25.4);
        Gco_design *c = copy_design(&d);
        EXPECT_EQ(c->design_code, code);
        EXPECT_EQ(c->units_factor, 25.4);
        free_design(&d);
        free_design(&c);
    }
    std::string out = capture_stdout([&] {
        Gco_design *none = nullptr;
        EXPECT_EQ(copy_design(&none), nullptr);
        // Unlike free_detail, which leaves a null pointer alone, free_design reports one as a bad
        // object.
        free_design(&none);
    });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [copy_design]\n [BAD OBJECT TYPE]\n"
                   "\n%GCO_ERR% 1 in Function [free_design]\n [BAD OBJECT TYPE]\n");
    // The loop frees through a copy of each pointer, so the four locals are not cleared and must
    // not be used after this.
    for (Gco_design *d : {empty, empty_copy, def, def_copy}) free_design(&d);
}

}  // namespace
