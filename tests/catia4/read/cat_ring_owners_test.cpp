// The owner of an element found on its INDEX ring: the walks of earlier
// elements answer for the records they passed, so a set of n elements costs
// about n ring steps in any order of asking, and every answer is the one a
// walk of its own gives, on whole, damaged, looping and cross-linked rings
// and under a walk bound shorter than the ring.
#include <algorithm>
#include <vector>

#include "catia4/read/cat_read_state.h"
#include "tests/catia4/read/cat_read_fixture.h"

namespace {

using Ring_owner_test = Cat_read_fixture;

struct Ring_answer {
    int set, kind, owner, ier;
    bool operator==(const Ring_answer &) const = default;
};

Ring_answer ring_owner_of(int element)
{
    Ring_answer a{0, 0, 0, 0};
    int type = 0;
    get_ent_set(&element, &a.set, &a.kind, &a.owner, &type, &a.ier);
    return a;
}

// The answer of a walk that no earlier walk helps.
Ring_answer lone_ring_owner_of(int element)
{
    cat_read_state.model.ring_owners = Ring_owner_memo{};
    return ring_owner_of(element);
}

// A set ring (subtype 36) of count points, the set named so that it is an
// element too; its members by element number in ring order.
struct Ring_set_model {
    Cat_model_image m = cat_new_model("RINGS");
    int set_index = 0, set_element = 0;
    std::vector<Cat_elem_ref> members;
};

Ring_set_model ring_set_model(int count)
{
    Ring_set_model r;
    for (int k = 0; k < count; ++k) r.members.push_back(cat_add_element(r.m, 1, 0, 0));
    std::vector<int> ring;
    for (const Cat_elem_ref &e : r.members) ring.push_back(e.index);
    const int ws = cat_add_workspace(r.m, {{}, ring});
    r.set_index = static_cast<int>(cat_get_index_word(r.m, ws, 11) & 0xFFFFFF);
    cat_put_byte(r.m.index, 8 * static_cast<size_t>(r.set_index - 1) + 5, 36);
    r.set_element = cat_add_data_record(r.m, r.set_index, {cat_ident_subrecord(r.m, "SET")});
    cat_set_master_workspace(r.m, ws);
    return r;
}

// The elements in three orders of asking: ring order, backwards, and from
// the middle outwards in both directions.
std::vector<std::vector<int>> asking_orders(const std::vector<int> &elements)
{
    std::vector<int> back(elements.rbegin(), elements.rend()), middle;
    const int n = static_cast<int>(elements.size());
    for (int k = 0; k < n; ++k) middle.push_back(elements[(n / 2 + (k % 2 ? k / 2 + 1 : n - k / 2)) % n]);
    return {elements, back, middle};
}

}  // namespace

TEST_F(Ring_owner_test, SetRingIsWalkedOnceWhateverTheOrderOfAsking)
{
    const int count = 2000;
    Ring_set_model r = ring_set_model(count);
    ASSERT_EQ(open_model(write_model("rings.model", r.m)), 0);
    std::vector<int> elements;
    for (const Cat_elem_ref &e : r.members) elements.push_back(e.element);
    for (const std::vector<int> &order : asking_orders(elements)) {
        cat_read_state.model.ring_owners = Ring_owner_memo{};
        for (int element : order) {
            const Ring_answer a = ring_owner_of(element);
            ASSERT_EQ(a.ier, 0) << element;
            EXPECT_EQ(a.set, r.set_index);
            EXPECT_EQ(a.kind, 2);
            EXPECT_EQ(a.owner, r.set_element);
        }
        // Each record is stepped onto about once (a walk reads the next
        // record of a record that another walk passed before it stops).
        EXPECT_LE(cat_read_state.model.ring_owners.steps, 2LL * count + 2);
    }
}

TEST_F(Ring_owner_test, EveryAnswerIsThatOfAWalkOfItsOwn)
{
    struct Case {
        const char *what;
        void (*damage)(Ring_set_model &r);
        int bound;   // walk bound, 0 for the model's own
    };
    const Case cases[] = {
        {"whole ring", [](Ring_set_model &) {}, 0},
        {"the set asked about first", [](Ring_set_model &) {}, 0},
        {"ring cut by a link out of the INDEX section",
         [](Ring_set_model &r) { cat_set_ring_next(r.m, r.members[5].index, 0x7FFFFF); }, 0},
        {"ring running into a loop of its own (7 -> 3)",
         [](Ring_set_model &r) { cat_set_ring_next(r.m, r.members[7].index, r.members[3].index); }, 0},
        {"ring closed on a member without the set (9 -> 0)",
         [](Ring_set_model &r) { cat_set_ring_next(r.m, r.members[9].index, r.members[0].index); }, 0},
        {"two rings crossing into one (2 -> 11)",
         [](Ring_set_model &r) { cat_set_ring_next(r.m, r.members[2].index, r.members[11].index); }, 0},
        {"a record whose type cannot be read",
         [](Ring_set_model &r) {
             const int far = static_cast<int>(r.m.index.size() / 8) + 1;
             cat_set_ring_next(r.m, r.members[4].index, far);
             r.m.data_end = 4 * far;
         },
         0},
        {"walk bound shorter than the ring", [](Ring_set_model &) {}, 6},
        {"walk bound and a loop", [](Ring_set_model &r) { cat_set_ring_next(r.m, r.members[12].index, r.members[8].index); },
         6},
    };
    for (const Case &c : cases) {
        Ring_set_model r = ring_set_model(16);
        c.damage(r);
        ASSERT_EQ(open_model(write_model("damaged_rings.model", r.m)), 0) << c.what;
        if (c.bound > 0) set_max_index_records(&c.bound);
        std::vector<int> elements;
        if (std::string(c.what) == "the set asked about first") elements.push_back(r.set_element);
        for (const Cat_elem_ref &e : r.members) elements.push_back(e.element);
        std::vector<Ring_answer> lone;
        for (int element : elements) lone.push_back(lone_ring_owner_of(element));
        for (const std::vector<int> &order : asking_orders(elements)) {
            cat_read_state.model.ring_owners = Ring_owner_memo{};
            for (int pass = 0; pass < 2; ++pass)
                for (int element : order) {
                    const size_t at = static_cast<size_t>(std::find(elements.begin(), elements.end(), element) -
                                                          elements.begin());
                    const Ring_answer a = ring_owner_of(element);
                    EXPECT_EQ(a, lone[at]) << c.what << ", element " << element << ", pass " << pass;
                }
        }
    }
}
