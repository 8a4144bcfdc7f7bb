// Out of memory: every allocation of a create or copy is made to fail in
// turn. The routine must report GCO_ERR 6, hand back null (or the reduced
// result its contract names) and leak nothing (LeakSanitizer checks at exit).
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {


// Makes allocations fail one at a time through the global gco_alloc_fail_countdown and checks what
// the create, copy and add routines leave behind. A test arms the countdown with n, runs the
// operation and takes a countdown of zero as the sign that the failure was met. It then raises n
// until a run gets through untouched, so each allocation on the path has its turn. Setup that must
// succeed comes before the arming, and the countdown is put back to zero before the next step. Op
// wraps the operations that share the loop in exercise; the in-place and block tests arm the
// countdown themselves.
struct Op {
    const char *name;
    // Runs the operation, releases what it made and says whether it failed.
    std::function<bool()> run;
};

// Turns a create result into the failed flag of Op::run: null means failed, anything else is freed
// at once so that a successful run leaks nothing.
template <typename T> bool released(T *made, void (*free_routine)(T **))
{
    if (!made) return true;
    free_routine(&made);
    return false;
}

// Runs op with the n-th allocation failing, for every n until one run
// completes without meeting the failure.
void exercise(const Op &op)
{
    SCOPED_TRACE(op.name);
    // Starts at 1 because zero is the disarmed state. The limit of 200 only keeps an operation
    // that meets a failure in every run from looping forever.
    for (int n = 1; n < 200; ++n) {
        gco_alloc_fail_countdown = n;
        bool failed = false;
        std::string out = capture_stdout([&] { failed = op.run(); });
        // Read before the disarming below, which would make every run look like a hit.
        bool hit = gco_alloc_fail_countdown == 0;
        gco_alloc_fail_countdown = 0;
        // An operation with three allocations is hit for n = 1, 2 and 3; at n = 4 the countdown is
        // not used up, so this run must succeed and ends the loop.
        if (!hit) {
            EXPECT_FALSE(failed) << "fails without an allocation failure";
            return;
        }
        EXPECT_TRUE(failed) << "allocation " << n << " failed unnoticed";
        EXPECT_NE(out.find("%GCO_ERR% 6 "), std::string::npos) << "allocation " << n;
    }
    ADD_FAILURE() << "never completed";
}

TEST(AllocationFailure, CreatesAndCopiesReportAndReturnNull)
{
    const double p0[3] = {1, 2, 3}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    const double pts[6] = {0, 0, 0, 1, 1, 1};
    const int ids[2] = {1, 2};
    const uint16_t mask[2] = {1, 2};
    // The lambdas hold references to the arrays above, so the operations have to run inside this
    // test.
    const Op ops[] = {
        {"point", [] { return released(create_point(100, 1.0, 2.0, 3.0), free_point); }},
        {"conic", [&] { return released(create_conic(200, p0, 1.0, 0.0, 1.0, IDENTITY), free_conic); }},
        {"string", [&] { return released(create_string(303, pts, 301, 2, pts, 304), free_string); }},
        {"string copy",
         [&] {
             // The countdown covers the create and the copy together, so low values of n fail the
             // create and higher ones the copy. The original is freed whether or not the copy
             // succeeds.
             Gco_string *s = create_string(303, pts, 301, 2, pts, 300, 1, 0.0, 0.0, 0.0, 304);
             if (!s) return true;
             bool failed = released(copy_string(&s), free_string);
             free_string(&s);
             return failed;
         }},
        {"header", [] { return released(create_entity_header(601, 1), free_entity_header); }},
        {"attributes",
         [] {
             return released(create_attributes(1900, 2, 3, 'u', "A", 't', 2, "x", "y", 4, 'u', "B", 'd', 1, 1.0),
                             free_attributes);
         }},
        {"design", [] { return released(create_design(900, "D", 6, 1, 2, 1.0), free_design); }},
        {"detail", [&] { return released(create_detail(2700, 2, ids), free_detail); }},
        {"text", [] { return released(create_text(-1), free_text); }},
        {"drawing default", [] { return released(create_drawing(-1), free_drawing); }},
        {"drawing",
         [&] {
             return released(create_drawing(1000, "S", 1, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 2, ids, 20, mask, 20,
                                            mask, 0, 0),
                             free_drawing);
         }},
        {"view",
         [&] {
             return released(create_view(1600, "V", 1, 1, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0,
                                         IDENTITY, 20, mask, 20, mask),
                             free_view);
         }},
        {"view_3d", [&] { return released(create_view_3d(3401, "V", p0, x, z), free_view_3d); }},
        {"espace", [&] { return released(create_espace(1800, "E", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, IDENTITY), free_espace); }},
        {"cylinder", [&] { return released(create_cylinder(3000, 1.0, p0, x, z), free_cylinder); }},
    };
    for (const Op &op : ops) exercise(op);
}

// An attribute added in place under failure: the list keeps exactly the
// records it had, with their values, a record that had none is left
// without a list, and nothing leaks.
TEST(AllocationFailure, AttributeAddedInPlace)
{
    struct Case {
        const char *name;
        int before;   // attributes the record has already
        int room;     // the records its first list was made for
    };
    // With one record already there, a room of one makes the added attribute meet a full list,
    // while a room of two leaves it a free place. The cases without a list also cover the making
    // of the list itself.
    const Case cases[] = {{"list with two records", 2, 1},
                          {"list with one record", 1, 1},
                          {"list with one record and room for two", 1, 2},
                          {"no list yet", 0, 1},
                          {"no list yet, room for two", 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool completed = false;
        for (int n = 1; n < 50 && !completed; ++n) {
            SCOPED_TRACE(n);
            // A new block for each n, so a failed add can't affect the next attempt.
            Test_block b;
            const int id = b.add(GCO_POINT, create_point(0));
            // Returns the previous setting, which is put back after the add because it outlives
            // this block.
            const int room = set_first_attribute_room(c.room);
            // These adds come before the arming, so they can't use up the countdown meant for the
            // add under test.
            for (int k = 0; k < c.before; ++k) ASSERT_EQ(add_int_attribute(b.data(), id, 10 + k, "I", k), 0);
            gco_alloc_fail_countdown = n;
            int rc = 0;
            std::string out =
                capture_stdout([&] { rc = add_entity_attribute(b.data(), id, 20, 'u', "T", 't', 2, "a", "b"); });
            const bool hit = gco_alloc_fail_countdown == 0;
            gco_alloc_fail_countdown = 0;
            set_first_attribute_room(room);
            // Fetched after the add, since the add may create the list or move it.
            const Gco_attributes *list = b.data()[id].attributes;
            if (!hit) {
                ASSERT_EQ(rc, 0);
                ASSERT_EQ(list->count, c.before + 1);
                // The new record follows the old ones, at index c.before, and its second text
                // value shows that it was filled to the end.
                EXPECT_STREQ(list->records[c.before].values[1].t, "b");
                completed = true;
                continue;
            }
            EXPECT_EQ(rc, -1);
            EXPECT_NE(out.find("%GCO_ERR% 6 "), std::string::npos);
            // There is no earlier record to compare here, and the index c.before - 1 further down
            // would be -1.
            if (c.before == 0) {
                EXPECT_EQ(list, nullptr);
                continue;
            }
            ASSERT_EQ(list->count, c.before);
            // Record k was given the value k, so with two records before, records[1] must still
            // hold 1.
            EXPECT_EQ(list->records[c.before - 1].values[0].i, c.before - 1);
        }
        EXPECT_TRUE(completed) << "never completed";
    }
}

// Record copies under failure: the slot keeps what was made, the block
// releases it, and nothing leaks.
TEST(AllocationFailure, RecordCopies)
{
    for (int type : {GCO_STRING, GCO_TEXT, GCO_VIEW_3D, GCO_GROUP}) {
        SCOPED_TRACE(type);
        for (int n = 1; n < 200; ++n) {
            Test_block b;
            const double pts[6] = {0, 0, 0, 1, 1, 1};
            const int ids[2] = {0, 0};
            const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
            // The create routines return different pointer types, so each branch is cast to void *
            // to give the conditional one type.
            void *entity = type == GCO_STRING ? static_cast<void *>(create_string(303, pts, 303, pts, 304))
                           : type == GCO_TEXT ? static_cast<void *>(create_text(-1))
                           : type == GCO_GROUP ? static_cast<void *>(create_detail(2701, 2, ids))
                                               : static_cast<void *>(create_view_3d(3401, "V", o, x, y));
            int source = b.add(type, entity);
            // Gives the source lists of its own, so the failures also fall on the copying of these
            // and not only on the entity.
            add_sample_lists(b.data(), source);
            int slot = b.add_slot();
            gco_alloc_fail_countdown = n;
            // The output is captured only to keep it off the console; this test judges the slot,
            // not the message.
            capture_stdout([&] { copy_gco_data_entity(b.data(), source, b.data(), slot); });
            bool hit = gco_alloc_fail_countdown == 0;
            gco_alloc_fail_countdown = 0;
            // A slot never holds data that no header can type.
            EXPECT_TRUE(b.data()[slot].header || !b.data()[slot].entity);
            // The countdown was not used up, so this copy met no failure and a higher n would only
            // repeat it.
            if (!hit) break;
        }
    }
}

struct Block_failure : Progress_fixture {};

TEST_F(Block_failure, GrowthFailureKeepsTheBlockAndIsReported)
{
    open_progress("grow.txt", false);
    Test_block source;
    int p = source.add(GCO_POINT, create_point(0));
    Test_block target;
    target.add(GCO_POINT, create_point(0));
    // Remembered so that the test can tell whether the failed growth replaced the array.
    Gco_data *before = target.block.gco_data;
    int nalloc = target.block.nalloc;
    // Fails the very first allocation made by the list copy.
    gco_alloc_fail_countdown = 1;
    const int ids[3] = {p, p, p};
    EXPECT_EQ(copy_entity_list(source.data(), ids, 3, &target.block), -1);
    gco_alloc_fail_countdown = 0;
    // The old array, its capacity and its single point must all survive, so the caller can go on
    // using the block and release it as usual.
    EXPECT_EQ(target.block.gco_data, before);
    EXPECT_EQ(target.block.nalloc, nalloc);
    EXPECT_EQ(target.block.num_ents, 1);
    // This failure is reported in the progress file, which is why the test opens one first,
    // whereas the creates above print theirs to standard output.
    EXPECT_EQ(progress_text(), "Error - Out of Memory for gco block processing\n");
}

}  // namespace
