// The material parameter and fillet record constructors: empty records,
// filled and copied parameters of every value kind, deep copies of fillet
// points, bad modes and failed allocations.
#include "gco/gco.h"
#include "gco/param_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Mode 0 must give a record of defaults, mode 3601 one filled from the arguments, and mode 3602 a
// copy of the record passed as second argument. Each format letter is paired with an array of the
// matching element type, and the test reads back the member of the slot that belongs to that
// letter.
TEST(MaterialParameter, EmptyFilledAndCopied)
{
    Gco_material_parameter *empty = create_material_parameter(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->unknown, 'u');
    EXPECT_EQ(empty->format, 'c');
    EXPECT_EQ(empty->numitems, 0);
    ASSERT_NE(empty->ctype, nullptr);
    EXPECT_STREQ(empty->ctype, "");
    EXPECT_EQ(empty->item, nullptr);
    free_material_parameter(&empty);

    const float floats[2] = {0.5f, 0.25f};
    Gco_material_parameter *f = create_material_parameter(3601, 'k', 3, "shine", 'f', 2, floats);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->unknown, 'k');
    EXPECT_EQ(f->type, 3);
    EXPECT_STREQ(f->ctype, "shine");
    EXPECT_EQ(f->numitems, 2);
    EXPECT_FLOAT_EQ(f->item[0].float_value, 0.5f);
    EXPECT_FLOAT_EQ(f->item[1].float_value, 0.25f);
    // The copy must own its label: the pointers are compared to show that they differ and the
    // strings to show that they agree. Both records are freed below, so a shared string would be
    // released twice.
    Gco_material_parameter *copy = create_material_parameter(3602, f);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->ctype, f->ctype);
    EXPECT_STREQ(copy->ctype, "shine");
    EXPECT_EQ(copy->format, 'f');
    EXPECT_FLOAT_EQ(copy->item[1].float_value, 0.25f);
    free_material_parameter(&f);
    free_material_parameter(&copy);

    // Every packed kind lands in the low bytes of its slot.
    const char chars[2] = {'a', 'b'};
    // The values are picked to expose a wrong width or a lost sign. 100000 does not fit in 16 bits
    // and would come back as -31072 if it were cut to a short, and the negative entries show that
    // the sign survives.
    const short shorts[2] = {-3, 7};
    const int ints[2] = {100000, -5};
    const double doubles[2] = {1.5, -2.25};
    Gco_material_parameter *c = create_material_parameter(3601, 'u', 1, "c", 'c', 2, chars);
    Gco_material_parameter *s = create_material_parameter(3601, 'u', 1, "s", 's', 2, shorts);
    Gco_material_parameter *i = create_material_parameter(3601, 'u', 1, "i", 'i', 2, ints);
    Gco_material_parameter *d = create_material_parameter(3601, 'u', 1, "d", 'd', 2, doubles);
    ASSERT_TRUE(c && s && i && d);
    // Reading element 1 checks the stride as well as the value: 'b' is found only if the
    // constructor steps through the packed array one byte at a time.
    EXPECT_EQ(c->item[1].char_value, 'b');
    EXPECT_EQ(s->item[0].short_value, -3);
    EXPECT_EQ(i->item[0].int_value, 100000);
    EXPECT_DOUBLE_EQ(d->item[1].double_value, -2.25);
    // The list holds the addresses of the four pointers, because the release routine takes a
    // pointer to the caller's pointer.
    for (auto *p : {&c, &s, &i, &d}) free_material_parameter(p);

    // Unknown formats keep their slots unfilled.
    Gco_material_parameter *x = create_material_parameter(3601, 'u', 1, "x", 'x', 3, doubles);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->numitems, 3);
    ASSERT_NE(x->item, nullptr);
    EXPECT_DOUBLE_EQ(x->item[2].double_value, 0.0);
    free_material_parameter(&x);
}

// Format 't' takes an array of string pointers, and both the filled record and its copy must
// duplicate each string. The original is freed and a source buffer overwritten before the copy is
// read, so a pointer shared at either level would show up.
TEST(MaterialParameter, TextsAreOwnedCopies)
{
    // These are writable arrays rather than literals because the first is overwritten later. "XXX"
    // has the same length as "red", so it fits the four bytes with its terminator.
    char first[] = "red", second[] = "glossy";
    const char *texts[2] = {first, second};
    Gco_material_parameter *t = create_material_parameter(3601, 'k', 7, "finish", 't', 2, texts);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->item[0].text_value, first);
    Gco_material_parameter *copy = create_material_parameter(3602, t);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->item[1].text_value, t->item[1].text_value);
    free_material_parameter(&t);
    std::strcpy(first, "XXX");
    EXPECT_STREQ(copy->item[0].text_value, "red");
    EXPECT_STREQ(copy->item[1].text_value, "glossy");
    free_material_parameter(&copy);
}

// Three points with values derived from k are copied into an edge, so each checked number can be
// traced to its source: k = 2 gives radius 2.5 + 2 = 4.5 and tangency type 2, and k = 1 gives
// lambda 0.5.
TEST(FilletRecords, EdgesCopyTheirPoints)
{
    Gco_fillet_point *sources[3];
    for (int k = 0; k < 3; ++k) {
        // std::to_string writes six decimals, hence the "4.500000" expected below. The string dies
        // at the end of each pass, so the point has to keep its own copy of the text.
        const std::string text = std::to_string(2.5 + k);
        sources[k] = create_fillet_point(2600, 2.5 + k, text.c_str(), 0.5 * k, k, 0.1 * k);
        ASSERT_NE(sources[k], nullptr);
    }
    // The null texts of the two parameters are accepted and stay null in the record, while their
    // values are stored all the same.
    Gco_fillet_edge *e = create_fillet_edge(2600, 2, 0, 0, 1.0, nullptr, 2.0, nullptr, 3, sources);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->edge_type, 2);
    EXPECT_EQ(e->param1.text, nullptr);
    EXPECT_EQ(e->param2.text, nullptr);
    EXPECT_DOUBLE_EQ(e->param2.value, 2.0);
    ASSERT_EQ(e->npoints, 3);
    for (int k = 0; k < 3; ++k) {
        ASSERT_NE(e->points[k], nullptr);
        EXPECT_NE(e->points[k], sources[k]);
        EXPECT_NE(e->points[k]->radius_text, sources[k]->radius_text);
    }
    // The sources go before the values of the edge's points are read, so the checks below hold
    // only if the edge made deep copies, texts included.
    for (auto &p : sources) free_fillet_point(&p);
    EXPECT_DOUBLE_EQ(e->points[2]->radius, 4.5);
    EXPECT_STREQ(e->points[2]->radius_text, "4.500000");
    EXPECT_DOUBLE_EQ(e->points[1]->lambda, 0.5);
    EXPECT_EQ(e->points[2]->tangency_type, 2);
    free_fillet_edge(&e);
}

// A point copy that fails inside an edge is reported once, by the point's
// own constructor where the allocation failed; the edge gives up silently.
// Allocations: the edge record, its point array, the point record.
TEST(FilletRecords, FailedPointCopyIsReportedOnce)
{
    // The point has no radius text, so copying it needs the point record alone. The edge only
    // copies from the source, which is why the test still frees it at the end.
    Gco_fillet_point *source = create_fillet_point(2600, 1.0, nullptr, 0.5, 1, 0.0);
    ASSERT_NE(source, nullptr);
    Gco_fillet_point *points[1] = {source};
    testing::internal::CaptureStdout();
    // The countdown is armed after the source point exists; otherwise that allocation would use up
    // one of the three counts and the failure would land elsewhere.
    gco_alloc_fail_countdown = 3;
    Gco_fillet_edge *e = create_fillet_edge(2600, 1, 0, 0, 0.0, nullptr, 0.0, nullptr, 1, points);
    gco_alloc_fail_countdown = 0;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e, nullptr);
    // The whole output is compared, so an extra message from create_fillet_edge would break the
    // test.
    EXPECT_EQ(out, "\n%GCO_ERR% 6 in Function [create_fillet_point]\n [MALLOC / REALLOC RETURNED A NULL POINTER]\n");
    free_fillet_point(&source);
}

// One table drives the same two checks through three constructors: an unknown mode is reported but
// still yields a record, while a failed allocation yields null.
TEST(ParamRecords, BadModesAndFailedAllocations)
{
    // The constructors return different types and the release routines take a pointer to a typed
    // pointer, so both are hidden behind void pointers. Each release must cast back to the type
    // its own make returned. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    struct Case {
        const char *routine;
        void *(*make)(int mode);
        void (*release)(void *);
    } cases[] = {
        {"create_material_parameter", [](int m) -> void * { return create_material_parameter(m); },
         [](void *p) {
             auto *q = static_cast<Gco_material_parameter *>(p);
             free_material_parameter(&q);
         }},
        {"create_fillet_edge", [](int m) -> void * { return create_fillet_edge(m); },
         [](void *p) {
             auto *q = static_cast<Gco_fillet_edge *>(p);
             free_fillet_edge(&q);
         }},
        {"create_fillet_point", [](int m) -> void * { return create_fillet_point(m); },
         [](void *p) {
             auto *q = static_cast<Gco_fillet_point *>(p);
             free_fillet_point(&q);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.routine);
        testing::internal::CaptureStdout();
        // None of the three constructors accepts mode 2601, so one number serves the whole table.
        // The message must name the routine that was called.
        void *record = c.make(2601);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(record, nullptr);   // the empty record comes back
        EXPECT_EQ(out, std::string("\n%GCO_ERR% 2 in Function [") + c.routine +
                           "]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
        c.release(record);

        testing::internal::CaptureStdout();
        // A countdown of 1 makes the very first allocation fail. Mode 0 is a valid mode here, so
        // the null result comes from the allocation and not from the argument.
        gco_alloc_fail_countdown = 1;
        EXPECT_EQ(c.make(0), nullptr);
        gco_alloc_fail_countdown = 0;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("%GCO_ERR% 6 in Function"), std::string::npos);
    }

    // A text that cannot be copied loses the whole record.
    testing::internal::CaptureStdout();
    // The first allocation is the point record and the second its text, so a countdown of 2 lets
    // the record succeed and fails the copy of "1".
    gco_alloc_fail_countdown = 2;
    EXPECT_EQ(create_fillet_point(2600, 1.0, "1"), nullptr);
    gco_alloc_fail_countdown = 0;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[create_fillet_point]"), std::string::npos);
}

}  // namespace
