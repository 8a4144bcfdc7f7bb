// Attribute lists: building, copying, changing and access by code and position.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A record without data for attribute tests.
struct Attribute_record : ::testing::Test, Test_block {
    int index = add(GCO_POINT, create_point(0));
};

TEST(AttributeLists, BuildFromArgumentsAndArrays)
{
    Gco_attributes *list = create_attributes(1900, 1, ATTR_COLOUR, 'u', "COLOUR", 'i', 2, 100, 0xFF0000);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    const Gco_attribute &a = list->records[0];
    EXPECT_EQ(a.code, 1002);
    EXPECT_EQ(a.known, 'u');
    EXPECT_STREQ(a.name, "COLOUR");
    EXPECT_EQ(a.value_type, 'i');
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.values[0].i, 100);
    EXPECT_EQ(a.values[1].i, 0xFF0000);
    free_attributes(&list);
    EXPECT_EQ(list, nullptr);

    std::string long_name(100, 'x');
    const char *texts[2] = {"one", nullptr};
    list = create_attributes(1902, 2, 5, 'k', long_name.c_str(), 't', 2, static_cast<const void *>(texts), 6, 'u',
                             nullptr, 'd', 0, static_cast<const void *>(nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::strlen(list->records[0].name), 79u);
    EXPECT_STREQ(list->records[0].values[0].t, "one");
    EXPECT_STREQ(list->records[0].values[1].t, "");   // a null text is stored empty
    EXPECT_NE(list->records[0].values[0].t, texts[0]);
    EXPECT_STREQ(list->records[1].name, "");
    EXPECT_EQ(list->records[1].values, nullptr);
    free_attributes(&list);
}

// Names are held once for all records: a record keeps its name after the
// caller's buffer changes, and equal names (after the cut) share storage.
TEST(AttributeLists, NamesOutliveTheCallersBufferAndAreShared)
{
    char buffer[GCO_ATTR_NAME_SIZE + 20];
    std::snprintf(buffer, sizeof buffer, "%s", "SHARED_NAME");
    Gco_attributes *first = create_attributes(1900, 1, 7, 'u', buffer, 'i', 0);
    std::snprintf(buffer, sizeof buffer, "%s", "OTHER");
    Gco_attributes *second = create_attributes(1900, 1, 7, 'u', "SHARED_NAME", 'i', 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->records[0].name, "SHARED_NAME");
    EXPECT_EQ(first->records[0].name, second->records[0].name);
    std::memset(buffer, 'y', sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    EXPECT_EQ(intern_attribute_name(buffer), intern_attribute_name(std::string(GCO_ATTR_NAME_SIZE - 1, 'y').c_str()));
    Gco_attributes *copy = copy_attributes(&first);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->records[0].name, "SHARED_NAME");
    free_attributes(&first);
    free_attributes(&second);
    EXPECT_STREQ(copy->records[0].name, "SHARED_NAME");
    free_attributes(&copy);
}

// Names that begin alike are told apart whichever of them was asked for
// last; the names asked for most recently are found without the pool.
TEST(AttributeLists, NamesThatBeginAlikeStayApart)
{
    const char *const names[] = {"COLOUR", "COLOURS", "COLOU", "", "TAG", "TA", "TAGS", "COLOUR", "TAG"};
    for (const char *a : names) {
        for (const char *b : names) {
            const char *ia = intern_attribute_name(a);
            const char *ib = intern_attribute_name(b);
            EXPECT_STREQ(ia, a);
            EXPECT_STREQ(ib, b);
            EXPECT_EQ(ia == ib, std::strcmp(a, b) == 0) << a << " / " << b;
        }
    }
    EXPECT_STREQ(intern_attribute_name(nullptr), "");
    EXPECT_EQ(intern_attribute_name(nullptr), intern_attribute_name(""));
}

TEST(AttributeLists, BadModesAndNullOperands)
{
    std::string out = capture_stdout([] { EXPECT_EQ(create_attributes(1903), nullptr); });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_attributes]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
    // A copy of records that are not there.
    out = capture_stdout([] { EXPECT_EQ(create_attributes(1901, 2, static_cast<const Gco_attribute *>(nullptr)), nullptr); });
    EXPECT_EQ(out, "\n%GCO_ERR% 7 in Function [create_attributes]\n [NULL POINTER]\n");
    Gco_attributes *list = nullptr;
    Gco_attributes *other = create_attributes(1900, 1, 9, 'u', "X", 'i', 1, 1);
    // 'c' on an entity without a list changes nothing.
    out = capture_stdout([&] { EXPECT_EQ(modify_attributes(&list, 'c', &other), nullptr); });
    EXPECT_NE(out.find("[modify_attributes]\n [BAD OBJECT TYPE]"), std::string::npos);
    EXPECT_EQ(list, nullptr);
    list = create_attributes(0);
    out = capture_stdout([&] {
        EXPECT_EQ(modify_attributes(&list, 'e', nullptr), nullptr);
        EXPECT_EQ(modify_attributes(&list, 'x'), nullptr);
    });
    EXPECT_NE(out.find("[NULL POINTER]"), std::string::npos);
    EXPECT_NE(out.find("[BAD ARGUMENT SENT TO MODIFYLIB]"), std::string::npos);
    EXPECT_EQ(list->count, 0);
    free_attributes(&list);
    free_attributes(&other);
}

TEST(AttributeLists, ReplaceAppendAndRemove)
{
    Gco_attributes *list = nullptr;
    Gco_attributes *a = create_attributes(1900, 2, 1, 'u', "A", 'i', 1, 10, 2, 'u', "B", 't', 1, "text");
    Gco_attributes *b = create_attributes(1900, 1, 1, 'u', "A2", 'd', 1, 2.5);
    ASSERT_EQ(modify_attributes(&list, '=', &a), list);
    ASSERT_NE(list, a);
    ASSERT_EQ(modify_attributes(&list, 'c', &b), list);
    ASSERT_EQ(modify_attributes(&list, 'e', &a->records[1]), list);
    ASSERT_EQ(list->count, 4);
    EXPECT_STREQ(list->records[3].values[0].t, "text");
    EXPECT_NE(list->records[3].values[0].t, a->records[1].values[0].t);
    // Appending a list to itself copies before the array moves.
    ASSERT_EQ(modify_attributes(&list, 'c', &list), list);
    ASSERT_EQ(list->count, 8);
    EXPECT_STREQ(list->records[7].values[0].t, "text");
    // Removing a code no attribute has keeps an equal list.
    Gco_attributes *before = copy_attributes(&list);
    ASSERT_NE(modify_attributes(&list, 'g', 999), nullptr);
    expect_same_attributes(before, list);
    ASSERT_NE(modify_attributes(&list, 'g', 1), nullptr);
    ASSERT_EQ(list->count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->records[i].code, 2);
    ASSERT_NE(modify_attributes(&list, 'g', 2), nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->records, nullptr);
    // '=' with itself keeps an equal list.
    ASSERT_NE(modify_attributes(&before, '=', &before), nullptr);
    EXPECT_EQ(before->count, 8);
    free_attributes(&before);
    free_attributes(&list);
    free_attributes(&a);
    free_attributes(&b);
}

TEST(AttributeLists, ViewMaskCopiesOwnTheirMask)
{
    unsigned char reader_mask[3] = {1, 2, 3};
    Gco_attributes *list = create_attributes(1900, 1, ATTR_VIEW_VISIBILITY, 'u', "VIEW ENT VIS BITMASK", 'i', 2, 20, 0);
    list->records[0].values[1].mask = reader_mask;
    Gco_attributes *copy = copy_attributes(&list);
    ASSERT_NE(copy, nullptr);
    const Gco_attribute &c = copy->records[0];
    EXPECT_EQ(c.value_type, 't');
    EXPECT_EQ(c.values[0].i, 20);
    ASSERT_NE(c.values[1].mask, reader_mask);
    EXPECT_EQ(std::memcmp(c.values[1].mask, reader_mask, 3), 0);   // (20 + 8) / 8 bytes
    // The reader's own mask belongs to the reader: freeing its list leaves it.
    free_attributes(&list);
    free_attributes(&copy);
    EXPECT_EQ(reader_mask[2], 3);
}

TEST_F(Attribute_record, FindAndReadValues)
{
    add_sample_lists(data(), index);
    int position = -1;
    ASSERT_EQ(find_attribute(data(), index, 80001, &position), 0);
    int code, type, count;
    ASSERT_EQ(get_attribute_info(data(), index, position, &code, &type, &count), 0);
    EXPECT_EQ(code, 80001);
    EXPECT_EQ(type, 'd');
    EXPECT_EQ(count, 5);
    double values[10];
    int n = 10;
    EXPECT_EQ(get_double_attribute_values(data(), index, position, &n, values), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(values[4], 5.0);
    n = 2;
    EXPECT_EQ(get_double_attribute_values(data(), index, position, &n, values), -1);
    EXPECT_EQ(values[1], 2.0);
    int ints[2];
    n = 2;
    EXPECT_EQ(get_int_attribute_values(data(), index, position, &n, ints), -1);   // not an int attribute
    int none = -1;
    EXPECT_EQ(find_attribute(data(), index, 424242, &none), -1);
    EXPECT_EQ(get_attribute_info(data(), index, 1000, &code, &type, &count), -1);
    // find_next walks every attribute with the code.
    add_int_attribute(data(), index, 80001, "again", 3);
    int next = position;
    ASSERT_EQ(find_next_attribute(data(), index, 80001, &next), 0);
    EXPECT_GT(next, position);
    int last = next;
    EXPECT_EQ(find_next_attribute(data(), index, 80001, &last), -1);
    EXPECT_EQ(last, next);
}

TEST_F(Attribute_record, SetResizeAndDelete)
{
    const double five[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(add_double_arr_attribute(data(), index, 50, "D", 5, five), 0);
    Gco_attr_value *array = data()[index].attributes->records[0].values;
    const double two[2] = {8, 9};
    ASSERT_EQ(set_double_attribute_values(data(), index, 0, 2, two), 0);
    const Gco_attribute &a = data()[index].attributes->records[0];
    EXPECT_EQ(a.values, array);   // room enough: the array stays
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.values[1].d, 9.0);
    const double seven[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(set_double_attribute_values(data(), index, 0, 7, seven), 0);
    EXPECT_EQ(data()[index].attributes->records[0].values[6].d, 7.0);
    EXPECT_EQ(resize_attribute_values(data(), index, 0, 9, 'i'), -1);   // wrong type

    add_text_attribute_k_u(data(), index, 60, "T", "text", 'u');
    ASSERT_EQ(resize_attribute_values(data(), index, 1, 3, 't'), 0);
    const Gco_attribute &t = data()[index].attributes->records[1];
    EXPECT_EQ(t.values[0].t, nullptr);   // the old texts went

    ASSERT_EQ(delete_attribute(data(), index, 0), 0);
    EXPECT_EQ(data()[index].attributes->count, 1);
    EXPECT_EQ(data()[index].attributes->records[0].code, 60);
    ASSERT_EQ(delete_attribute(data(), index, 0), 0);
    ASSERT_NE(data()[index].attributes, nullptr);
    EXPECT_EQ(data()[index].attributes->count, 0);
    EXPECT_EQ(data()[index].attributes->records, nullptr);
    EXPECT_EQ(delete_attribute(data(), index, 0), -1);
}

TEST_F(Attribute_record, AddersRepeatAndUseReplaceFirst)
{
    ASSERT_EQ(data()[index].attributes, nullptr);
    EXPECT_EQ(add_double_attribute(data(), index, 5001, "TOL", 0.01), 0);
    EXPECT_EQ(add_double_attribute(data(), index, 5001, "TOL", 0.02), 0);
    EXPECT_EQ(add_int_attribute(data(), index, 7, "I", -3), 0);
    const Gco_attributes *list = data()[index].attributes;
    ASSERT_EQ(list->count, 3);
    EXPECT_EQ(list->records[1].values[0].d, 0.02);
    EXPECT_EQ(list->records[2].known, 'u');
    EXPECT_EQ(list->records[2].values[0].i, -3);
}

TEST(AttributeLists, FirstListRoomSavesTheColoursGrowth)
{
    // The allocations an add makes, counted down from far away.
    auto allocations = [](auto add) {
        gco_alloc_fail_countdown = 1000;
        EXPECT_EQ(add(), 0);
        const long made = 1000 - gco_alloc_fail_countdown;
        gco_alloc_fail_countdown = 0;
        return made;
    };
    // The name: its list, the list's records, the value slot and the
    // text's copy. The colour: its two values, and the records' growth
    // when the list was made for one.
    const struct {
        int room, colour_allocations, capacity;
    } cases[] = {{1, 2, 2}, {2, 1, 2}, {3, 1, 3}, {0, 2, 2}, {99, 1, FIRST_ATTRIBUTE_ROOM_MAX}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room);
        Test_block b;
        const int id = b.add(GCO_POINT, create_point(0));
        const int before = set_first_attribute_room(c.room);
        EXPECT_EQ(allocations([&] { return add_tag_attribute(b.data(), id, "PT.1"); }), 4);
        EXPECT_EQ(allocations([&] { return add_colour_attribute(b.data(), id, 100, 0x00FF00); }),
                  c.colour_allocations);
        EXPECT_EQ(set_first_attribute_room(before), c.room < 1 ? 1 : std::min(c.room, FIRST_ATTRIBUTE_ROOM_MAX));
        const Gco_attributes *list = b.data()[id].attributes;
        ASSERT_EQ(list->count, 2);
        EXPECT_EQ(list->capacity, c.capacity);
        EXPECT_EQ(list->records[0].name, intern_attribute_name("TAG"));
        EXPECT_STREQ(list->records[0].values[0].t, "PT.1");
        EXPECT_EQ(list->records[1].name, intern_attribute_name("COLOUR"));
        EXPECT_EQ(list->records[1].values[1].i, 0x00FF00);
    }
}

TEST_F(Attribute_record, ListsGrowInPlaceAndAppendThemselves)
{
    // One attribute at a time: the array moves only when its room doubles,
    // and every record keeps its values.
    int moves = 0;
    const Gco_attribute *last = nullptr;
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(add_int_attribute(data(), index, 4000 + k, "N", k), 0);
        const Gco_attributes *list = data()[index].attributes;
        if (list->records != last) ++moves;
        last = list->records;
        ASSERT_EQ(list->count, k + 1);
        ASSERT_GE(list->capacity, list->count);
    }
    EXPECT_LE(moves, 8);
    const Gco_attributes *list = data()[index].attributes;
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(list->records[k].code, 4000 + k);
        EXPECT_EQ(list->records[k].values[0].i, k);
    }
    // Appending a list to itself copies what it held before the append,
    // also when the array must move meanwhile.
    Gco_attributes **own = &data()[index].attributes;
    ASSERT_EQ(modify_attributes(own, 'c', own), *own);
    ASSERT_EQ((*own)->count, 200);
    EXPECT_EQ((*own)->records[150].code, 4050);
    EXPECT_EQ((*own)->records[150].values[0].i, 50);
    EXPECT_NE((*own)->records[150].values, (*own)->records[50].values);
    // One record of the list appended to the list.
    ASSERT_EQ(modify_attributes(own, 'e', &(*own)->records[7]), *own);
    EXPECT_EQ((*own)->records[200].code, 4007);
    // A list made elsewhere without room to spare grows as well.
    Gco_attributes *made = create_attributes(1900, 1, ATTR_COLOUR, 'u', "COLOUR", 'i', 2, 100, 7);
    EXPECT_EQ(made->capacity, 0);
    ASSERT_EQ(modify_attributes(&made, 'e', &made->records[0]), made);
    EXPECT_EQ(made->count, 2);
    EXPECT_EQ(made->records[1].values[1].i, 7);
    free_attributes(&made);
}

}  // namespace
