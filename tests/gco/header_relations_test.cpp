// Entity headers and relation lists.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

namespace {

// Modes 601 and -1 must share the same defaults and differ only in the entity type: 601 takes it
// from the argument, and -1 gives a point although 0 is passed.
TEST(EntityHeader, Modes)
{
    struct Case {
        int mode;
        int type_argument;
        int entity_type;
    } cases[] = {{601, GCO_EDGE, GCO_EDGE}, {-1, 0, GCO_POINT}};
    for (const Case &c : cases) {
        Gco_entity_header *h = create_entity_header(c.mode, c.type_argument);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->entity_type, c.entity_type);
        EXPECT_EQ(h->layer_number, 0);
        EXPECT_EQ(h->realm, 'm');
        EXPECT_EQ(h->realm_id, 0);
        EXPECT_EQ(h->status, 'y');
        EXPECT_EQ(h->visible, 'y');
        EXPECT_EQ(h->usage, 'n');
        free_entity_header(&h);
        EXPECT_EQ(h, nullptr);
    }
    // After the type and layer come realm, status, visible and usage, four characters in a row
    // that the compiler cannot tell apart if they are swapped.
    Gco_entity_header *full = create_entity_header(600, GCO_GROUP, 12, 'v', 'n', 'y', 'g');
    EXPECT_EQ(full->entity_type, GCO_GROUP);
    EXPECT_EQ(full->layer_number, 12);
    EXPECT_EQ(full->realm, 'v');
    EXPECT_EQ(full->status, 'n');
    EXPECT_EQ(full->usage, 'g');
    free_entity_header(&full);
    Gco_entity_header *bad = nullptr;
    // An unknown mode is reported, yet a header of type 17 still comes back, so the caller must
    // check the output as well as the pointer and must free the header.
    std::string out = capture_stdout([&] { bad = create_entity_header(602); });
    EXPECT_NE(out.find("[BAD ARGUMENT SENT TO CREATELIB]"), std::string::npos);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->entity_type, 17);
    free_entity_header(&bad);
}

TEST(EntityHeader, CopiesKeepRealmIdAndEmptyHeadersStayEmpty)
{
    Gco_entity_header *cleared = create_entity_header(600, GCO_POINT, 5, 'm', 'y', 'y', 'n');
    // A zero type marks the header as empty. Its copy then takes neither layer 5 nor realm 'm',
    // both becoming 0, but realm_id 7 is still carried over.
    cleared->entity_type = 0;
    cleared->realm_id = 7;
    Gco_entity_header *copy = copy_entity_header(&cleared);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->entity_type, 0);
    EXPECT_EQ(copy->layer_number, 0);
    EXPECT_EQ(copy->realm, 0);
    EXPECT_EQ(copy->realm_id, 7);
    free_entity_header(&copy);

    // With a type set, the copy keeps realm, realm_id and visibility as they are.
    Gco_entity_header *in_view = create_entity_header(600, GCO_TEXT, 3, 'v', 'y', 'n', 'n');
    in_view->realm_id = 3;
    copy = copy_entity_header(&in_view);
    EXPECT_EQ(copy->realm, 'v');
    EXPECT_EQ(copy->realm_id, 3);
    EXPECT_EQ(copy->visible, 'n');
    free_entity_header(&copy);
    free_entity_header(&in_view);
    free_entity_header(&cleared);

    Gco_entity_header *none = nullptr;
    std::string out = capture_stdout([&] {
        EXPECT_EQ(copy_entity_header(&none), nullptr);
        free_entity_header(&none);
    });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [copy_entity_header]\n [BAD OBJECT TYPE]\n"
                   "\n%GCO_ERR% 1 in Function [free_entity_header]\n [BAD OBJECT TYPE]\n");
}

TEST(Relations, ModesAndCopies)
{
    const int values[3] = {4, 5, 6};
    // Mode 1703 gives each record the same id and kind and takes the values from the array: (10,
    // 'p', 4), (10, 'p', 5), (10, 'p', 6).
    Gco_relations *r = create_relations(1703, 3, 10, 'p', values);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r->records[i].kind, 'p');
        EXPECT_EQ(r->records[i].id, 10);
        EXPECT_EQ(r->records[i].value, values[i]);
    }
    Gco_relations *copy = copy_relations(&r);
    ASSERT_NE(copy, nullptr);
    // The copy has its own record array, which is why it can still be read after the source is
    // freed below.
    EXPECT_NE(copy->records, r->records);
    EXPECT_EQ(copy->records[2].value, 6);
    free_relations(&r);
    EXPECT_EQ(copy->records[1].value, 5);
    free_relations(&copy);

    // In mode 1700 the count is followed by that many triples of id, kind and value, here (1, 'a',
    // 2) and (3, 'b', 4).
    Gco_relations *inline_list = create_relations(1700, 2, 1, 'a', 2, 3, 'b', 4);
    EXPECT_EQ(inline_list->count, 2);
    EXPECT_EQ(inline_list->records[1].id, 3);
    EXPECT_EQ(inline_list->records[1].kind, 'b');
    EXPECT_EQ(inline_list->records[1].value, 4);
    // A list whose count says 2 but which has no records copies as empty.
    Gco_relation *saved = inline_list->records;
    // The array is detached only for the copy and put back afterwards; otherwise free_relations
    // could not release it.
    inline_list->records = nullptr;
    copy = copy_relations(&inline_list);
    EXPECT_EQ(copy->count, 0);
    EXPECT_EQ(copy->records, nullptr);
    inline_list->records = saved;
    free_relations(&copy);
    free_relations(&inline_list);

    // Unlike create_entity_header, an unknown mode here returns null, so there is nothing to free.
    std::string out = capture_stdout([&] { EXPECT_EQ(create_relations(1702), nullptr); });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_relations]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
    out = capture_stdout([&] { EXPECT_EQ(create_relations(-2), nullptr); });
    EXPECT_NE(out.find("GCO_ERR% 2"), std::string::npos);
}

}  // namespace
