// Result stacks: filled as the feature and skin readers fill them, read back
// and deleted as their callers do.
#include "tests/catia4/read/cat_test_util.h"

namespace {

int push(int *stack, int value, int length = 4)
{
    return cat_stack_push(length, stack, &value);
}

}  // namespace

TEST(CatStacks, FillReadAndDelete)
{
    int s1 = 0, s2 = 0;
    ASSERT_EQ(push(&s1, 10), 0);
    ASSERT_EQ(s1, 1);
    ASSERT_EQ(push(&s2, 20), 0);
    ASSERT_EQ(s2, 2);
    for (int k = 0; k < 250; ++k) ASSERT_EQ(push(&s1, 100 + k), 0);  // grows past two steps of 100
    EXPECT_EQ(push(&s1, 1, 8), 197);  // another element length
    int missing = 5;
    EXPECT_EQ(push(&missing, 1), 0);  // beyond the slots: ignored

    int length = 0, count = 0, status = -1;
    cat_stack_info(&s1, &length, &count, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(count, 251);
    int value = 0;
    const int n = 251;
    cat_stack_element(&s1, &n, &value, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 349);
    const int past = 252;
    cat_stack_element(&s1, &past, &value, &status);
    EXPECT_EQ(status, 196);

    cat_stack_delete(&s1, &status);
    EXPECT_EQ(status, 0);
    cat_stack_info(&s2, &length, &count, &status);
    EXPECT_EQ(status, 0);  // stack 2 keeps its number
    cat_stack_info(&s1, &length, &count, &status);
    EXPECT_EQ(status, 199);
    EXPECT_EQ(push(&s1, 5), 196);  // the emptied slot is not a stack
    int fresh = 0;
    ASSERT_EQ(push(&fresh, 30), 0);
    EXPECT_EQ(fresh, 1);  // the first empty slot is reused

    cat_stack_delete(&s2, &status);
    EXPECT_EQ(cat_stack_store->nslots, 1);
    const int bad = 7;
    cat_stack_delete(&bad, &status);
    EXPECT_EQ(status, 1997);
    cat_stack_delete(&fresh, &status);
    EXPECT_EQ(cat_stack_store, nullptr);  // the last stack takes the store with it
    cat_stack_info(&fresh, &length, &count, &status);
    EXPECT_EQ(status, 1997);
    cat_stack_element(&fresh, &n, &value, &status);
    EXPECT_EQ(status, 1997);
}

TEST(CatStacks, DeleteAll)
{
    int a = 0, b = 0, status = -1;
    push(&a, 1);
    push(&b, 2);
    const int all = 0;
    cat_stack_delete(&all, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cat_stack_store, nullptr);
    cat_stack_delete(&all, &status);
    EXPECT_EQ(status, 0);
}

TEST(CatStacks, PushGrowsByHundredsAndReusesNumbers)
{
    int s1 = 0, s2 = 0;
    const double value = 2.5;
    for (int k = 0; k < 250; ++k) ASSERT_EQ(cat_stack_push(8, &s1, &value), 0);
    ASSERT_EQ(s1, 1);
    const Cat_stack *stack = cat_stack_store->slots[0];
    EXPECT_EQ(stack->count, 250);
    EXPECT_EQ(stack->capacity, 300);
    const int four = 7;
    EXPECT_EQ(cat_stack_push(4, &s1, &four), 197);
    EXPECT_EQ(stack->count, 250);
    ASSERT_EQ(cat_stack_push(8, &s2, &value), 0);
    EXPECT_EQ(s2, 2);
    int status = -1;
    cat_stack_delete(&s1, &status);
    int fresh = 0;
    ASSERT_EQ(cat_stack_push(4, &fresh, &four), 0);
    EXPECT_EQ(fresh, 1);
    const int all = 0;
    cat_stack_delete(&all, &status);
}
