// Point, conic and string entities.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks points, conics and strings through the life of an entity: build it by mode number,
// compare it with an equal one or a copy, change it, and free it through the address of its
// pointer. Refused calls report on stdout, so those calls run inside capture_stdout and the text
// is then either compared whole or searched by error_count for one error code. A free leaves the
// caller's pointer null, which is why a second free of the same variable is an error report and
// not a double release.
int error_count(const std::string &out, int code)
{
    // The space after the number keeps code 1 from also matching a code such as 11.
    std::string key = "%GCO_ERR% " + std::to_string(code) + " ";
    int n = 0;
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) ++n;
    return n;
}

TEST(Point, ModesAndCopy)
{
    const double xyz[3] = {4, 5, 6};
    Gco_point *p = create_point(101, xyz);
    EXPECT_EQ(p->gco_type, 1);
    EXPECT_EQ(p->z, 6);
    Gco_point *q = ks_copy_point(&p);
    free_point(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(q->y, 5);
    // Two different reports are expected here: freeing the already null p gives error 1, and the
    // unknown mode 102 gives error 2. The unknown mode still returns a point, which has to be
    // freed.
    std::string out = capture_stdout([&] {
        free_point(&p);
        Gco_point *bad = create_point(102);
        EXPECT_NE(bad, nullptr);
        free_point(&bad);
    });
    EXPECT_EQ(error_count(out, 1), 1);
    EXPECT_EQ(error_count(out, 2), 1);
    free_point(&q);
}

TEST(Conic, FrameIsRebuiltFromFirstAndThirdColumns)
{
    const double vertex[3] = {1, 2, 0};
    // Columns X = (2,0,0), garbage Y, Z = (0,0,3); element 1e-16 is dropped.
    const double garbage[9] = {2, 9, 0, 1e-16, -4, 0, 0, 7, 3};
    const double correct[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *a = create_conic(200, vertex, 5.0, 0.0, 1.0, garbage);
    Gco_conic *b = create_conic(200, vertex, 5.0, 0.0, 1.0, correct);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    expect_same_entity(GCO_CONIC, a, b);
    // The comparison is exact, so scaling alone is not enough: 1e-16 divided by the column length
    // 2 would leave 5e-17 here instead of 0.
    EXPECT_EQ(a->orient[1][0], 0.0);
    EXPECT_EQ(a->hminor, 0.0);
    free_conic(&a);
    free_conic(&b);

    // A tilted frame: Z keeps its direction, X loses its part along Z, Y = Z x X.
    const double tilted[9] = {1, 0, 0, 0, 0, 0, 1, 0, 1};   // X = (1,0,1), Z = (0,0,1)
    // The matrix is stored by rows, so X is read from elements 0, 3 and 6. X·Z is 1, and (1,0,1)
    // less 1 times (0,0,1) leaves (1,0,0); Z x X is then (0,1,0), which gives the identity.
    Gco_conic *t = create_conic(208, vertex, 0.1, 2.0, -1.0, 1.0, tilted);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, 'p');
    EXPECT_EQ(t->hminor, 0.0);
    const double expect[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(t->orient[i][j], expect[i][j], 1e-15);
    free_conic(&t);

    const double parallel[9] = {0, 0, 0, 0, 0, 0, 1, 0, 1};   // X along Z
    // Taking away the part of X along Z leaves (0,0,0), which has no direction to normalise, so no
    // conic is returned.
    EXPECT_EQ(create_conic(204, vertex, 0.0, 2.0, 1.0, 0.0, 1.0, parallel), nullptr);
}

TEST(Conic, EmptyDefaultBadModeAndCopies)
{
    Gco_conic *empty = create_conic(0, nullptr);
    EXPECT_EQ(empty->type, 0);
    EXPECT_EQ(empty->orient[2][2], 1.0);
    Gco_conic *copy = copy_conic(&empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, 0);
    free_conic(&copy);
    Gco_conic *arc = create_conic(-1, nullptr);
    EXPECT_EQ(arc->type, 'a');
    EXPECT_EQ(arc->end_angle, 6.283185307179586);
    std::string out = capture_stdout([&] { EXPECT_EQ(create_conic(201, nullptr), nullptr); });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_conic]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
    // Type 0 was copied above, but a letter that names no conic kind makes the copy fail with
    // error 4 and a null result.
    arc->type = 'x';
    out = capture_stdout([&] { EXPECT_EQ(copy_conic(&arc), nullptr); });
    EXPECT_EQ(out, "\n%GCO_ERR% 4 in Function [copy_conic]\n [BAD ARGUMENT SENT TO COPYLIB]\n");
    free_conic(&arc);
    free_conic(&empty);
}

TEST(String, ItemLists)
{
    Gco_string *line = create_string(302, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 304);
    ASSERT_EQ(line->nsections, 1);
    EXPECT_EQ(line->sections[0].npoints, 2);
    EXPECT_EQ(line->sections[0].points[5], 3.0);
    const double pts[6] = {9, 9, 9, 8, 8, 8};
    // A 303 item takes its two points from an array and a 302 item takes six values in place. Each
    // item adds one section, and 304 ends the list.
    Gco_string *two = create_string(303, pts, 302, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 304);
    ASSERT_EQ(two->nsections, 2);
    EXPECT_EQ(two->sections[0].points[0], 9.0);
    EXPECT_EQ(two->sections[1].points[3], 1.0);
    Gco_string *skipped = nullptr;
    // The unknown item 305 costs one error 2 and is passed over; the 302 item after it still gives
    // the single section.
    std::string out =
        capture_stdout([&] { skipped = create_string(305, 302, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 304); });
    EXPECT_EQ(error_count(out, 2), 1);
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->nsections, 1);
    const double three[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    Gco_string *inline3 = create_string(300, 3, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 304);
    Gco_string *array3 = create_string(301, 3, three, 304);
    expect_same_entity(GCO_STRING, inline3, array3);
    Gco_string *def = create_string(-1);
    EXPECT_EQ(def->sections[0].points[3], 1.0);
    Gco_string *empty = create_string(0);
    EXPECT_EQ(empty->nsections, 0);
    EXPECT_EQ(empty->sections, nullptr);
    // The loop frees through copies of the pointers, so the seven named variables are not set to
    // null and must not be used after it.
    for (Gco_string *s : {line, two, skipped, inline3, array3, def, empty}) free_string(&s);
}

TEST(String, CopyModifyAndFree)
{
    const double a[6] = {0, 0, 0, 1, 0, 0}, b[9] = {1, 1, 1, 2, 2, 2, 3, 3, 3}, c[3] = {5, 5, 5};
    Gco_string *s = create_string(301, 2, a, 304);
    // Operation 1 appends a section of the given point count: one section at the start, then one
    // of three points and one of a single point, makes three.
    modify_string(&s, 1, 3, b);
    modify_string(&s, 1, 1, c);
    ASSERT_EQ(s->nsections, 3);
    Gco_string *copy = copy_string(&s);
    expect_same_entity(GCO_STRING, s, copy);
    Gco_string *empty = create_string(0);
    Gco_string *empty_copy = copy_string(&empty);
    EXPECT_EQ(empty_copy->nsections, 0);

    // 61 replaces the string by a deep copy of the other; a null other leaves it.
    Gco_string *none = nullptr;
    std::string out = capture_stdout([&] { modify_string(&empty, 61, &none); });
    EXPECT_EQ(error_count(out, 1), 1);
    EXPECT_EQ(empty->nsections, 0);
    modify_string(&empty, 61, &s);
    expect_same_entity(GCO_STRING, s, empty);
    // Source and target are the same string here, so its old sections must not be released before
    // they have been copied.
    modify_string(&empty, 61, &empty);   // with itself: stays equal
    expect_same_entity(GCO_STRING, s, empty);
    // Operation 1 without points gives error 7 and the unknown operation 2 gives error 3. Neither
    // may change the sections already there.
    out = capture_stdout([&] {
        modify_string(&s, 1, 2, nullptr);
        modify_string(&s, 2);
    });
    EXPECT_EQ(error_count(out, 7), 1);
    EXPECT_EQ(error_count(out, 3), 1);
    EXPECT_EQ(s->nsections, 3);

    free_string(&s);
    EXPECT_EQ(s, nullptr);
    out = capture_stdout([&] { free_string(&s); });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [free_string]\n [BAD OBJECT TYPE]\n");
    free_string(&copy);
    free_string(&empty);
    free_string(&empty_copy);
}

}  // namespace
