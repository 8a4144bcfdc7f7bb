// Boxes around an annotation's texts, grown text by text: hand-derived
// corners for values, tolerances, fractions, stacked and in-line texts.
#include <gtest/gtest.h>

#include <vector>

#include "catia4/read/cat_dim2_internal.h"

namespace cat_dim2_box_tests {

struct Box_case {
    const char *name;
    // The order counts. In the passed-over case the text of kind 7 stands ahead of the value and
    // leaves no trace, so the length is 4 + 3 = 7 and the height 4, not 9; listed after a value,
    // the same kind grows the box backwards.
    std::vector<Dim2_box_text> texts;
    double u[2];
    bool second_values_start;
    // A is the corner furthest along u and v, B the one opposite, and L and H are the extents
    // between them. In the first case L is 9 - (-5) = 14.
    double A[2], B[2], L, H;
};

TEST(Dim2Boxes, BoxesGrowByTheirTexts)
{
    // The length a text of kind 117 adds, about 5.428, where its own length is 2. The factor is
    // widened from float because 0.857f is off by about 7e-9, which the multiplication raises to
    // some 2.7e-8, more than the 1e-9 the corners are held to.
    const double mark = (1 + 2 * static_cast<double>(0.857f)) * 2;
    const Box_case cases[] = {
        {"value with an upper and a lower tolerance",
         {{1, 0, 10, 3.5, {0, 0}}, {2, 0, 4, 2.5, {7, 1}}, {3, 0, 3, 2.5, {6.5, -1}}},
         {1, 0}, true, {9, 3.125}, {-5, -3.125}, 14, 6.25},
        {"fraction 3/4 alone",
         {{401, 0, 2, 2, {0, 1.5}}, {501, 0, 3, 2, {0, -1.5}}},
         {1, 0}, true, {1.5, 2.5}, {-1.5, -2.5}, 3, 5},
        {"above text wider than the value",
         {{1, 0, 4, 3, {0, 0}}, {9, 0, 8, 2, {0, 3}}},
         {1, 0}, true, {4, 7.5}, {-4, -1.5}, 8, 9},
        {"below text narrower than the value",
         {{1, 0, 4, 3, {0, 0}}, {10, 0, 2, 1, {0, -3}}},
         {1, 0}, true, {2, 1.5}, {-2, -4.5}, 4, 6},
        {"texts before the value are passed over",
         {{7, 0, 5, 9, {-10, 0}}, {1, 0, 4, 2, {0, 0}}, {8, 0, 3, 4, {4, 0}}},
         {1, 0}, true, {5, 2}, {-2, -2}, 7, 4},
        {"before and prefix texts grow the box backwards, the prefix with its gap",
         {{1, 0, 4, 2, {0, 0}}, {7, 0, 1, 2, {-3, 0}}, {15, 0, 2, 2, {-5, 0}}},
         {1, 0}, true, {2, 1}, {-5.5, -1}, 7.5, 2},
        {"marks between two values",
         {{1, 0, 4, 2, {0, 0}}, {117, 0, 2, 2, {4, 0}}, {101, 0, 4, 2, {8, 0}}},
         {1, 0}, true, {2 + mark + 4, 1}, {-2, -1}, 8 + mark, 2},
        {"a denominator without a numerator is boxed as a value",
         {{501, 0, 3, 2, {0, 0}}, {8, 0, 1, 2, {2, 0}}},
         {1, 0}, true, {2.5, 1}, {-1.5, -1}, 4, 2},
        {"a value fraction after the value adds its column",
         {{1, 0, 4, 2, {0, 0}}, {401, 0, 1, 2, {3, 1}}, {501, 0, 2, 2, {3, -1}}},
         {1, 0}, true, {4, 2.5}, {-2, -2.5}, 6, 5},
        {"second values start a box when asked",
         {{101, 0, 4, 2, {0, 0}}},
         {1, 0}, true, {2, 1}, {-2, -1}, 4, 2},
        {"a vertical text",
         {{1, 0, 4, 2, {10, 10}}},
         {0, 1}, true, {9, 12}, {11, 8}, 4, 2},
    };
    for (const Box_case &c : cases) {
        // v is u turned a quarter turn to the left. For the vertical text u is (0, 1) and v is
        // (-1, 0), so A is (10, 10) + 2u + 1v = (9, 12).
        const double v[2] = {-c.u[1], c.u[0]};
        Dim2_box b;
        // The 0.5 is the gap set beside a prefix: in that case the box reaches back to -2 - 1 - 2
        // - 0.5 = -5.5.
        for (const Dim2_box_text &t : c.texts) dim2_box_add(&b, t, c.u, v, 0.5, c.second_values_start);
        dim2_box_finish(&b, c.u, v);
        ASSERT_TRUE(b.started) << c.name;
        EXPECT_NEAR(b.A[0], c.A[0], 1e-9) << c.name;
        EXPECT_NEAR(b.A[1], c.A[1], 1e-9) << c.name;
        EXPECT_NEAR(b.B[0], c.B[0], 1e-9) << c.name;
        EXPECT_NEAR(b.B[1], c.B[1], 1e-9) << c.name;
        EXPECT_NEAR(b.L, c.L, 1e-9) << c.name;
        EXPECT_NEAR(b.H, c.H, 1e-9) << c.name;
    }
}

TEST(Dim2Boxes, OnlyValuesAndFractionsStartABox)
{
    const double u[2] = {1, 0}, v[2] = {0, 1};
    // With the flag false a second value (101) starts nothing, and neither does a numerator (401)
    // with no denominator after it, though 401 followed by 501 does in the test above.
    const std::vector<std::vector<Dim2_box_text>> lists = {
        {{101, 0, 4, 2, {0, 0}}},
        {{2, 0, 4, 2, {0, 0}}, {9, 0, 4, 2, {0, 0}}, {117, 0, 1, 1, {0, 0}}},
        {{401, 0, 4, 2, {0, 0}}},
    };
    for (const auto &texts : lists) {
        Dim2_box b;
        for (const Dim2_box_text &t : texts) dim2_box_add(&b, t, u, v, 0, false);
        dim2_box_finish(&b, u, v);
        EXPECT_FALSE(b.started) << texts.front().kind;
        // Finishing a box that never started must leave its length at zero.
        EXPECT_EQ(b.L, 0);
    }
}

}  // namespace cat_dim2_box_tests
