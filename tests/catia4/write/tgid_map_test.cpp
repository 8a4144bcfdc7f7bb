// The target id map with the validate option off and on.
#include "catia4/write/driver/tgid_map.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "tests/support/progress_fixture.h"

namespace {

// Drives the target id map through its public calls and then reads its state back directly. An add
// books a jele under a gco id in a slot given by arrival. The same entries are also linked by gco
// id through lower and higher, and tgid_map_sort_elements builds a second chain over single
// records, ordered by jele, from catia_tgid_map.head. The map is global state, so the fixture
// resets it around each test and switches validate on. Lookups by jele are tested after the sort,
// lookups by gco id straight after the adds.
class Tgid_map_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        // Set after the reset, so the map is on whatever the reset leaves in the options.
        translator_options.validate = 1;
    }
    void TearDown() override
    {
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
    // Slot 0 is merely the first arrival, so the walk goes down to the smallest id before it
    // collects upwards. It needs at least one entry.
    static std::vector<int> chain_by_gco_id()
    {
        std::vector<int> ids;
        const Tgid_entry *e = catia_tgid_map.entries[0];
        while (e->lower) e = e->lower;
        for (; e; e = e->higher) ids.push_back(e->gco_id);
        return ids;
    }
    // Packs each record as jele * 100 + gco id, so 5002 is jele 50 of id 2. This reads back
    // clearly only for gco ids from 0 to 99.
    static std::vector<int> sorted_chain()
    {
        std::vector<int> out;
        for (const Tgid_element *r = catia_tgid_map.head; r; r = r->higher) out.push_back(r->jele * 100 + r->gco_id);
        return out;
    }
};

// With validate off nothing is stored: an add and a lookup hand an argument back, so callers still
// get a usable number, and the reverse lookups give -1.
TEST_F(Tgid_map_test, OffAnswersFromItsArguments)
{
    translator_options.validate = 0;
    EXPECT_EQ(tgid_map_add(7, 15), 15);
    EXPECT_EQ(tgid_map_get_jele(15), 15);
    EXPECT_EQ(tgid_map_replace_jele(7, -9999, 40), -9999);
    EXPECT_EQ(tgid_map_get_gco_id(15), -1);
    EXPECT_EQ(tgid_map_find_entry_index(7), -1);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(tgid_map_num_jele(3), -1); }), "Warn: n JELE 3 0\n");
    EXPECT_EQ(catia_tgid_map.n_entries, 0);
}

TEST_F(Tgid_map_test, SlotsFollowArrivalAndChainFollowsGcoId)
{
    EXPECT_EQ(tgid_map_find_entry_index(1), -1);
    EXPECT_EQ(tgid_map_replace_jele(1, -9999, 5), -1);
    const int ids[] = {50, 20, 80, 30};
    const int slots[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tgid_map_add(ids[i], 100 + i), slots[i]);
    EXPECT_EQ(chain_by_gco_id(), (std::vector<int>{20, 30, 50, 80}));
    EXPECT_EQ(tgid_map_find_entry_index(20), 1);
    EXPECT_EQ(tgid_map_find_entry_index(30), 3);
    EXPECT_EQ(tgid_map_find_entry_index(50), 0);
    EXPECT_EQ(tgid_map_find_entry_index(80), 2);
    // Twelve entries force the array past its first ten slots.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tgid_map_add(1000 + i, 1), 4 + i);
    EXPECT_EQ(catia_tgid_map.n_alloc, 20);
    EXPECT_EQ(tgid_map_get_jele(1), 101);
    // Twelve entries fill slots 0 to 11, so 12 is the first slot out of range.
    EXPECT_EQ(tgid_map_get_jele(12), -1);
    EXPECT_EQ(tgid_map_get_jele(-1), -1);
}

TEST_F(Tgid_map_test, SearchStopsOnTheNearSideOfSlotZero)
{
    tgid_map_add(10, 1);
    tgid_map_add(30, 2);
    // The search starts at slot 0, here id 10, and walks towards the wanted id without passing it.
    // For 20 it stops on 10 because 30 is too high; for 40 it ends on the highest entry. A
    // returned slot therefore doesn't prove that the id is present.
    struct { int wanted, slot; } cases[] = {{20, 0}, {40, 1}, {5, 0}, {10, 0}, {30, 1}};
    for (auto c : cases) EXPECT_EQ(tgid_map_find_entry_index(c.wanted), c.slot) << c.wanted;
    // Start at 30: below it the walk stops at the smallest id above.
    reset_catia_write_state();
    translator_options.validate = 1;
    tgid_map_add(30, 1);
    tgid_map_add(10, 2);
    tgid_map_add(20, 3);
    // From 30 the walk goes down instead, so 15 stops on 20 in slot 2, the neighbour above.
    struct { int wanted, slot; } below[] = {{5, 1}, {15, 2}, {25, 0}, {40, 0}};
    for (auto c : below) EXPECT_EQ(tgid_map_find_entry_index(c.wanted), c.slot) << c.wanted;
}

TEST_F(Tgid_map_test, RecordsPerEntity)
{
    int slot = tgid_map_add(5, 11);
    // Repeating the same pair adds no record, it only raises the occurrence count.
    EXPECT_EQ(tgid_map_add(5, 11), slot);
    EXPECT_EQ(tgid_map_num_jele(slot), 1);
    EXPECT_EQ(tgid_map_jele_occurrences(slot, 11), 2);
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(tgid_map_get_nth_jele(slot, 1), -1); }), "Warn: NO JELE for 0 1 1\n");
    tgid_map_add(5, -9999);
    tgid_map_add(5, 12);
    EXPECT_EQ(tgid_map_get_jele(slot), 11);
    // The placeholder -9999 is replaced in place, so 40 keeps index 1 and 12 stays at index 2.
    EXPECT_EQ(tgid_map_replace_jele(5, -9999, 40), slot);
    EXPECT_EQ(tgid_map_get_nth_jele(slot, 1), 40);
    EXPECT_EQ(tgid_map_get_nth_jele(slot, 2), 12);
    // No entry of that gco id: nothing changes, the stop entry is named.
    EXPECT_EQ(tgid_map_replace_jele(9, 12, 77), slot);
    EXPECT_EQ(tgid_map_get_nth_jele(slot, 2), 12);
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(tgid_map_get_nth_jele(4, 0), -1); }), "Warn: NO JELE for 4 1\n");
}

TEST_F(Tgid_map_test, SortFindsEveryNumberAndChainsEqualOnesTogether)
{
    EXPECT_EQ(tgid_map_get_gco_id(5), -1);
    // The first record, 50 of id 3, is the reference for the order of equals. The 50 of id 2 goes
    // before it, then the 50 of id 4 goes between them, which gives 2, 4, 3.
    tgid_map_add(3, 50);
    tgid_map_add(1, 20);
    tgid_map_add(2, 50);
    tgid_map_add(4, 70);
    tgid_map_add(4, 50);
    tgid_map_add(1, 10);
    tgid_map_sort_elements();
    // Equal numbers at or above the first record go before the last of them.
    EXPECT_EQ(sorted_chain(), (std::vector<int>{1001, 2001, 5002, 5004, 5003, 7004}));
    EXPECT_EQ(tgid_map_get_gco_id(50), 2);
    EXPECT_EQ(tgid_map_search_jele(50), 2);
    EXPECT_EQ(tgid_map_search_jele(50), 2);
    // Three records carry 50, and the result is one less than that.
    EXPECT_EQ(tgid_map_count_shared_jele(50), 2);
    EXPECT_EQ(tgid_map_search_jele(60), -1);
    EXPECT_EQ(tgid_map_get_gco_id(60), -1);
    EXPECT_EQ(tgid_map_get_gco_id(10), 1);
    EXPECT_EQ(tgid_map_get_gco_id(70), 4);
    tgid_map_flag_jele(20);
    EXPECT_EQ(tgid_map_get_jele_flag(20), 1);
    int *list = nullptr;
    ASSERT_EQ(tgid_map_list_flagged_jele(&list), 1);
    EXPECT_EQ(list[0], 20);
    free(list);
    // The lists count records, not distinct numbers: six records less the flagged one leave five,
    // the three 50s included. The caller frees each list.
    ASSERT_EQ(tgid_map_list_unflagged_jele(&list), 5);
    free(list);
    EXPECT_EQ(capture_stdout(tgid_map_print_elements), "10 1\n20 1\n50 2\n50 4\n50 3\n70 4\nTotal = 6\n");
}

TEST_F(Tgid_map_test, NumbersBelowTheFirstGoBeforeTheirEquals)
{
    // Here 30 is below the first record's 50, so the later equal goes in front: id 3 before id 2.
    tgid_map_add(1, 50);
    tgid_map_add(2, 30);
    tgid_map_add(3, 30);
    tgid_map_sort_elements();
    EXPECT_EQ(sorted_chain(), (std::vector<int>{3003, 3002, 5001}));
}

TEST_F(Tgid_map_test, FailedGrowthLeavesTheEntityUnbooked)
{
    tgid_map_fail_next_growth = 1;
    std::string out = capture_stdout([] { EXPECT_EQ(tgid_map_add(4, 9), -3); });
    EXPECT_EQ(out, "Error in malloc of catia_tgid_map\n");
    // The forced failure is spent by one attempt, and the failed add took no slot, so the retry
    // gets slot 0.
    EXPECT_EQ(tgid_map_add(4, 9), 0);
    // Fills the ten slots of the first allocation, so that the next new id has to reallocate.
    for (int i = 1; i < 10; ++i) tgid_map_add(10 + i, 1);
    tgid_map_fail_next_growth = 1;
    out = capture_stdout([] { EXPECT_EQ(tgid_map_add(99, 9), -3); });
    EXPECT_EQ(out, "Error in realloc of catia_tgid_map\n");
    EXPECT_EQ(catia_tgid_map.n_entries, 10);
    // Slot 9 holds id 19, the highest one booked, which is where a search for the absent 99 stops.
    EXPECT_EQ(tgid_map_find_entry_index(99), 9);
}

}  // namespace

// The index by gco id gives the stop entry of the walk for every id asked,
// whatever the arrival order and the spread of the ids (dense block ids,
// far apart ones, negative ones).
TEST_F(Tgid_map_test, SearchMatchesTheWalkForScatteredIds)
{
    std::vector<int> ids;
    // 7919 and 20011 have no common factor, so the 3000 ids are distinct and scattered over 0 to
    // 20010.
    for (int k = 0; k < 3000; ++k) ids.push_back((k * 7919) % 20011);
    for (int far : {-5, -70000, 1 << 27, (1 << 27) + 3, 100000000}) ids.push_back(far);
    // A fixed seed gives the same shuffle in every run, so a failure can be repeated.
    unsigned seed = 12345;
    for (size_t k = ids.size() - 1; k > 0; --k) {
        seed = seed * 1103515245u + 12345u;
        std::swap(ids[k], ids[(seed >> 8) % (k + 1)]);
    }
    std::vector<int> added;
    for (size_t k = 0; k < ids.size(); ++k) {
        ASSERT_GE(tgid_map_add(ids[k], 10 + int(k)), 0);
        added.push_back(ids[k]);
        // Checks after every 97th add and after the last one, since sorting a copy after each add
        // would be slow.
        if (k % 97 != 0 && k + 1 != ids.size()) continue;
        std::vector<int> sorted = added;
        std::sort(sorted.begin(), sorted.end());
        for (int probe : {-80000, -6, -5, -1, 0, 1, 57, 4000, 20010, 20011, 1 << 26, 1 << 27, 100000001}) {
            // The walk: the highest entry when above all, the entry itself,
            // else the neighbour on slot 0's side.
            int want;
            // The result is dereferenced only when some id is at or above the probe. In the last
            // branch the probe is above added[0], so an element before it exists.
            auto it = std::lower_bound(sorted.begin(), sorted.end(), probe);
            if (sorted.back() < probe) want = sorted.back();
            else if (*it == probe || probe < added[0]) want = *it;
            else want = *std::prev(it);
            const Tgid_entry *e = tgid_map_find_entry(probe);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->gco_id, want) << "probe " << probe << " after " << k + 1;
        }
    }
}
