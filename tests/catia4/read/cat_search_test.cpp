// The entity search over workspace rings, the wanted-type list, workspaces,
// background planes and drafts.
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_traverse.h"
#include "tests/catia4/read/cat_test_util.h"

namespace {

// end and ier are those of the last gisetl call. Both are 0 when the call limit stopped the search
// first, which tells a search cut short from a finished one.
struct Search_result {
    std::vector<int> elements;
    int end = 0;
    int ier = 0;
};

// Calls gisetl until the end flag or an error, at most `limit` times.
Search_result search_all(std::vector<int> types, int model = 1, int limit = 50)
{
    Search_result r;
    const int q = static_cast<int>(types.size());
    const int spare = 0;
    int previous = 0;
    for (int call = 0; call < limit; ++call) {
        int element = 0, end = 0, ier = 0;
        gisetl(&model, &q, types.data(), &spare, &previous, &element, &end, &ier);
        r.end = end;
        r.ier = ier;
        // The break comes before the push, so whatever an ending or failing call left in element
        // never joins the list.
        if (end || ier) break;
        r.elements.push_back(element);
        previous = element;
    }
    return r;
}

}  // namespace

TEST(CatSearch, TwoRingsThenTheEnd)
{
    Cat_model_image m = cat_new_model("RINGS");
    const Cat_elem_ref p1 = cat_add_element(m, 1, 0);
    const Cat_elem_ref l1 = cat_add_element(m, 2, 0);
    const Cat_elem_ref p2 = cat_add_element(m, 1, 0);
    const Cat_elem_ref skipped = cat_add_element(m, 4, 24);  // passed over
    const Cat_elem_ref unwanted = cat_add_element(m, 8, 0);
    const int zero = cat_add_index_record(m, 1, 0, 0);       // word 5 is 0: passed over
    cat_set_master_workspace(m, cat_add_workspace(m, {{p1.index, l1.index}, {zero, skipped.index, unwanted.index, p2.index}}));
    Open_model_file file("cat_search_rings", m);
    ASSERT_EQ(file.select(1), 0);

    // Type 4 is on the list, yet the 4/24 record stays out. It stays out of the unlimited search
    // below too, where the type 8 element does appear, so the record itself causes the skip.
    Search_result all = search_all({1, 2, 4});
    EXPECT_EQ(all.elements, (std::vector<int>{p1.element, l1.element, p2.element}));
    EXPECT_EQ(all.end, 1);
    EXPECT_EQ(all.ier, 0);
    EXPECT_EQ(search_all({}).elements, (std::vector<int>{p1.element, l1.element, unwanted.element, p2.element}));
    EXPECT_EQ(search_all({2}).elements, (std::vector<int>{l1.element}));

    // A negative count is refused with 406, and element is overwritten with -9999 instead of
    // keeping its 0.
    const int model = 1, q = -1, spare = 0, previous = 0;
    int element = 0, end = 0, ier = 0;
    gisetl(&model, &q, nullptr, &spare, &previous, &element, &end, &ier);
    EXPECT_EQ(ier, 406);
    EXPECT_EQ(element, -9999);
}

TEST(CatSearch, OneSelfLinkedRingEndsAfterItsElements)
{
    Cat_model_image m = cat_new_model("ONE RING");
    const Cat_elem_ref a = cat_add_element(m, 1, 0);
    const Cat_elem_ref b = cat_add_element(m, 1, 0);
    cat_set_master_workspace(m, cat_add_workspace(m, {{a.index, b.index}}));
    Cat_model_image empty = cat_new_model("EMPTY");
    cat_set_master_workspace(empty, cat_add_workspace(empty, {}));
    Open_model_file file("cat_search_one_ring", cat_model_file_bytes({m, empty}));
    ASSERT_EQ(file.select(1), 0);
    // The ring start links to itself: after b the search must end, not
    // return a and b again.
    Search_result r = search_all({1});
    EXPECT_EQ(r.elements, (std::vector<int>{a.element, b.element}));
    EXPECT_EQ(r.end, 1);

    ASSERT_EQ(file.select(2), 0);
    r = search_all({1}, 2);
    // An empty list alone could also come from an error on the first call, so the end flag is
    // checked as well.
    EXPECT_TRUE(r.elements.empty());
    EXPECT_EQ(r.end, 1);
}

TEST(CatSearch, CurveRefinementPicksCurveKinds)
{
    Cat_model_image m = cat_new_model("REFINE");
    const Cat_elem_ref conic = cat_add_element(m, 3, 0, 0, {Cat_subrecord{2, Cat_bytes(8, 0)}});
    const Cat_elem_ref spline = cat_add_element(m, 3, 0, 0, {Cat_subrecord{3, Cat_bytes(8, 0)}});
    cat_set_master_workspace(m, cat_add_workspace(m, {{conic.index, spline.index}}));
    Open_model_file file("cat_search_refine", m);
    ASSERT_EQ(file.select(1), 0);
    // Curves are refined to their kind when a curve type is wanted.
    EXPECT_EQ(search_all({3}).elements, (std::vector<int>{spline.element}));
    // With 103 added the conic comes back too: the element built with subrecord 2 is matched as
    // 103, the one with 3 stays type 3. Alone, 103 finds nothing, because without 3 on the list no
    // curve is refined.
    EXPECT_EQ(search_all({3, 103}).elements, (std::vector<int>{conic.element, spline.element}));
    EXPECT_TRUE(search_all({103}).elements.empty());
}

TEST(CatSearch, BrokenAndEndlessRingsStop)
{
    Cat_model_image m = cat_new_model("BROKEN");
    const Cat_elem_ref a = cat_add_element(m, 1, 0);
    const Cat_elem_ref b = cat_add_element(m, 1, 0);
    const int ws = cat_add_workspace(m, {{a.index, b.index}});
    // The link is changed after cat_add_workspace, which ties the members into a ring itself.
    cat_set_ring_next(m, b.index, a.index);  // the ring never returns to its start
    cat_set_master_workspace(m, ws);
    Cat_model_image n = cat_new_model("DANGLING");
    const Cat_elem_ref c = cat_add_element(n, 1, 0);
    cat_set_master_workspace(n, cat_add_workspace(n, {{c.index}}));
    cat_set_ring_next(n, c.index, 0x00FFFFFF);
    Open_model_file file("cat_search_broken", cat_model_file_bytes({m, n}));
    ASSERT_EQ(file.select(1), 0);
    // Each call is bounded; the caller's own loop is too.
    const int model = 1, q = 0, spare = 0;
    int element = 0, end = 0, ier = 0;
    // Going on from b takes the bad link and lands on a. search_all would go round a and b until
    // its limit of 50, so one call is made by hand.
    int previous = b.element;
    gisetl(&model, &q, nullptr, &spare, &previous, &element, &end, &ier);
    EXPECT_EQ(element, a.element);
    ASSERT_EQ(file.select(2), 0);
    // The first call returns c and the second fails on its link out of the INDEX section, so a
    // limit of 2 is just enough to see 1992.
    Search_result r = search_all({}, 2);
    EXPECT_EQ(r.elements, (std::vector<int>{c.element}));
    EXPECT_EQ(r.ier, 1992);
}

TEST(CatSearch, SingleEntityModeFollowsLinks)
{
    Cat_model_image m = cat_new_model("SINGLE");
    std::vector<Cat_elem_ref> targets;
    for (int k = 0; k < 5; ++k) targets.push_back(cat_add_element(m, 1, 0));
    const Cat_elem_ref owner = cat_add_element(m, 254, 0, 5);
    for (int k = 0; k < 5; ++k) cat_set_link(m, owner.index, k + 1, targets[k].index);
    Open_model_file file("cat_search_single", m);
    ASSERT_EQ(file.select(1), 0);
    cat_single_entity = owner.element;
    // The cursor names the link to start from, counted from 1: 3 leaves out links 1 and 2, so the
    // answers are targets[2] to targets[4].
    cat_single_link_cursor = 3;
    Search_result r = search_all({});
    // The mode is a global. Left set, it would steer the searches of later tests to this owner.
    cat_single_entity = 0;
    EXPECT_EQ(r.elements, (std::vector<int>{targets[2].element, targets[3].element, targets[4].element}));
    EXPECT_EQ(r.end, 1);
}

TEST(CatSearch, OwnerOfTheLastSearchedRingWhereverItsStartLies)
{
    // A workspace of one set ring (its start of subtype 36, kind 2) holding
    // a point; asked with kind -1, the set search takes the ring start the
    // entity search passed last. That start is the first INDEX record
    // (word index 0) in one model and a later one in the other.
    for (bool first_record : {true, false}) {
        SCOPED_TRACE(first_record ? "ring start at INDEX pointer 1" : "ring start further on");
        Cat_model_image m = cat_new_model("SET RING");
        int start = 1;
        if (first_record) {
            // The spare first record grown to hold link 2 (word 11).
            m.index.resize(48, 0);
            cat_put_be16(m.index, 0, 6);
            cat_put_be16(m.index, 32, 2);
        } else {
            start = cat_add_index_record(m, 0, 0, 2);
        }
        // An INDEX pointer counts 8-byte units from 1, so pointer 1 puts the subtype at byte 5 and
        // pointer 7 would put it at byte 53.
        cat_put_byte(m.index, 8 * static_cast<size_t>(start - 1) + 5, 36);
        const int set_element = cat_add_data_record(m, start, {cat_ident_subrecord(m, "SET")});
        const Cat_elem_ref point = cat_add_element(m, 1, 0);
        // The ring runs start, point, start. Link 2 of the start names the start itself, so there
        // is no second ring to go on to.
        cat_set_ring_next(m, start, point.index);
        cat_set_ring_next(m, point.index, start);
        cat_set_link(m, start, 2, start);
        cat_set_master_workspace(m, start);
        Open_model_file file("cat_search_set_owner", m);
        ASSERT_EQ(file.select(1), 0);
        // This search must come before get_ent_set, because it leaves behind the ring start that
        // kind -1 picks up.
        ASSERT_EQ(search_all({1}).elements, (std::vector<int>{point.element}));

        // kind goes in as -1 and comes back as 2. The model with its start at word index 0 fails
        // if 0 is taken to mean that no ring start was passed.
        int set = 0, kind = -1, owner = 0, type = 0, ier = 0;
        get_ent_set(&point.element, &set, &kind, &owner, &type, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(owner, set_element);
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(set, start);
    }
}

TEST(CatSearch, WantedTypeLists)
{
    int types[CAT_WANTED_TYPES_MAX], counts[CAT_WANTED_TYPES_MAX];
    // The -1 fill shows what the function writes: types[58] lies far past the 28 entries in use
    // and must still come back as 0.
    for (int &t : types) t = -1;
    EXPECT_EQ(build_wanted_types(0, types, counts), 28);
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[18], 14);
    EXPECT_EQ(types[19], 103);
    EXPECT_EQ(types[27], 18);
    EXPECT_EQ(types[58], 0);
    EXPECT_EQ(build_wanted_types(1, types, counts), 49);
    EXPECT_EQ(types[19], 80);
    EXPECT_EQ(types[38], 188);
    EXPECT_EQ(types[39], 188);
    EXPECT_EQ(types[48], 18);
    EXPECT_EQ(counts[40], 0);
}

TEST(CatSearch, WorkspacesAndBackgroundPlanes)
{
    Cat_model_image m = cat_new_model("PLANES");
    const int owner = cat_add_index_record(m, 83, 0, 0);
    cat_set_index_number(m, owner, 4);
    const int plane2 = cat_add_index_record(m, 83, 128, 0);
    cat_set_index_number(m, plane2, 2);
    const int plane5 = cat_add_index_record(m, 83, 129, 0);
    cat_set_index_number(m, plane5, 5);
    const int other = cat_add_index_record(m, 83, 7, 0);
    const int ws = cat_add_workspace(m, {{owner, plane2, other, plane5}});
    cat_set_master_workspace(m, ws);
    Open_model_file file("cat_search_planes", m);
    ASSERT_EQ(file.select(1), 0);

    int number = -1;
    get_workspace_number(&ws, &number);
    EXPECT_EQ(number, 4);
    const int model = 1;
    int ier = -1;
    set_current_workspace(&model, &ws, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(cat_model_state.current_plane, 4);

    struct Case {
        int nump, numf, end;
    };
    // nump is the plane to go on from, 0 for the beginning. After 2 comes 5, not the workspace's
    // own 4, and the record between them is passed over. 5 is the last plane, and 9, which is not
    // in the ring, gives the end as well.
    const Case cases[] = {{0, 2, 0}, {2, 5, 0}, {5, 0, 1}, {9, 0, 1}};
    for (const Case &c : cases) {
        int numf = 0, end = -1;
        cisbpl(&model, &c.nump, &numf, &end, &ier);
        EXPECT_EQ(end, c.end) << c.nump;
        if (!c.end) {
            EXPECT_EQ(numf, c.numf) << c.nump;
        }
    }
    // No plane 9 is in the ring, yet it becomes the current one: the number is not checked against
    // the ring.
    const int plane = 9;
    cicbpl(&model, &plane, &ier);
    EXPECT_EQ(cat_model_state.current_plane, 9);

    int element = 0;
    get_index_elem_number(&model, &owner, &element, &ier);
    EXPECT_EQ(ier, 0);
    const int bad = 0;
    get_index_elem_number(&model, &bad, &element, &ier);
    EXPECT_EQ(ier, 8001);
}

TEST(CatSearch, DraftIteratorOverTheTable)
{
    reset_cat_model_state();
    // The workspace is set after the reset, which would put it back to 11. Draft 102 belongs to
    // workspace 50 and so drops out of the list.
    cat_model_state.current_workspace = 40;
    // (draft, workspace, n, 2n ints) entries; the last claims more than the table.
    int table[] = {101, 40, 1, 0, 0, 102, 50, 0, 103, 40, 0, 104, 40, 9};
    // The leading 1 marks the table as built, so the iterator reads these 14 ints. An entry takes
    // 3 + 2n ints, which puts the four at 0, 5, 8 and 11. Draft 104 claims n = 9, so a next entry
    // would lie at 11 + 3 + 18 = 32; the draft is still returned, and the walk ends there.
    cat_draft_table = Cat_draft_table{1, static_cast<int>(sizeof table / sizeof table[0]), table};
    const int model = 1;
    std::vector<int> drafts;
    int previous = 0, end = 0, ier = 0;
    for (int k = 0; k < 10 && !end; ++k) {
        int draft = 0;
        get_next_draft(&model, &previous, &draft, &end, &ier);
        if (!end) drafts.push_back(draft);
        previous = draft;
    }
    EXPECT_EQ(drafts, (std::vector<int>{101, 103, 104}));
    // This drops the pointer to the local array, and built = 0 makes the next call build a table
    // of its own.
    cat_draft_table = Cat_draft_table{0, 0, nullptr};
    int draft = 0;
    previous = 0;
    // Without an INDEX block the table is built empty: no draft, no error.
    get_next_draft(&model, &previous, &draft, &end, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(cat_draft_table.built, 1);
    // This table was allocated by the reader, unlike the local array above, so it is freed here
    // and the global cleared for later tests.
    std::free(cat_draft_table.entries);
    cat_draft_table = Cat_draft_table{0, 0, nullptr};
    reset_cat_model_state();
}
