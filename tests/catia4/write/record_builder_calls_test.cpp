// What the element creators hand the record builders, taken through the
// recording stand-in: the knots of a NURBS surface, the frame of a plane,
// the split of a cst's constraints, the handedness of an axis system and
// the placement of a ditto, against values worked out by hand.
#include "tests/catia4/write/record_builder_stand_in.h"

#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_creators.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/misc_entities.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/surface_builders.h"

namespace record_builder_calls_test {

using Values = std::vector<double>;
using Ints = std::vector<int>;

class Builder_calls : public record_test::Element_records {};

TEST_F(Builder_calls, CreatorsHandTheBuildersWhatTheyMadeOfTheRecords)
{
    Recording_builders builders(true);
    const int words = catia_writer.data_words;

    // A bicubic rational patch of 4 x 4 poles on 0 0 0 1 1 1 stored both
    // ways: 2 distinct knots of running multiplicities 4 and 8 over the full
    // vector 0 0 0 0 1 1 1 1, not uniform, mode 1; pole (1, 1) weighs 2.
    Values xyz;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) xyz.insert(xyz.end(), {double(c), double(r), 0.1 * c * r});
    Psurface_owner patch(make_polynomial_psurface(3, 3, 4, 4, xyz, 'n'));
    patch.s->rational = 1;
    patch.s->rows[1][4 * 1 + 3] = 2.0;
    int surface[2] = {0, 0}, pu = -1, pv = -1;
    ASSERT_EQ(create_catia_surface(1, patch.s, 1, surface, &pu, &pv), 0);
    EXPECT_EQ(surface[0], 1);
    ASSERT_EQ(builders.of("nurbs surface").size(), 1u);
    const Builder_call nurbs = builders.of("nurbs surface")[0];
    EXPECT_EQ(nurbs.ints, (Ints{4, 4, 1, 3, 3, 2, 0, 1, 4, 8, 2, 0, 1, 4, 8}));
    Values knots_and_weights = {0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1};
    for (int k = 0; k < 16; ++k) knots_and_weights.push_back(k == 5 ? 2.0 : 1.0);
    EXPECT_EQ(nurbs.values, knots_and_weights);

    // A plane of u (2, 0, 0) and v (1, 1, 0): unit u, and v made square to
    // it within the plane.
    const double org[3] = {1, 2, 3}, u[3] = {2, 0, 0}, v[3] = {1, 1, 0};
    Gco_plane *plane = create_plane(2500, 0.0, 0.0, 1.0, 3.0, org, u, v);
    int slots[2] = {0, 0};
    ASSERT_EQ(create_catia_plane(1, plane, slots), 0);
    free_plane(&plane);
    ASSERT_EQ(builders.of("plane").size(), 1u);
    const Values frame = builders.of("plane")[0].values;
    const Values expected_frame = {1, 2, 3, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(frame.size(), expected_frame.size());
    for (size_t k = 0; k < frame.size(); ++k) EXPECT_NEAR(frame[k], expected_frame[k], 1e-15) << k;

    // Codes 111 (both directions and the curve value) and 10 (the second
    // direction only, which is the point's first stored vector).
    const int pairs[4] = {1, 111, 0, 10};
    const double stored[16] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 2.5, 4, 5, 6, 0, 0, 1};
    Gco_cst *cst = create_cst(2900, 2, 1, pairs, stored);
    int element = 0;
    ASSERT_EQ(create_catia_cst(1, cst, &element), 0);
    free_cst(&cst);
    ASSERT_EQ(builders.of("cst").size(), 1u);
    EXPECT_EQ(builders.of("cst")[0].ints, (Ints{2, 1, 1, 0}));
    EXPECT_EQ(builders.of("cst")[0].values,
              (Values{1, 2, 3, 1, 1, 0, 0, 1, 0, 1, 0, 1, 2.5, 4, 5, 6, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0}));

    // Axis systems: the third row along x cross y is direct (0), against it
    // indirect (2); origin and the first two rows as they stand.
    const double direct[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}, indirect[9] = {0, 1, 0, -1, 0, 0, 0, 0, -1};
    for (const double *mapping : {direct, indirect}) {
        Gco_espace *espace = create_espace(1800, "AXIS", 7.0, 8.0, 9.0, 1.0, 1.0, 1.0, mapping);
        ASSERT_EQ(create_catia_axis(1, espace, &element), 0);
        free_espace(&espace);
    }
    const std::vector<Builder_call> axes = builders.of("axis");
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].ints, Ints{0});
    EXPECT_EQ(axes[1].ints, Ints{2});
    EXPECT_EQ(axes[1].values, (Values{7, 8, 9, 0, 1, 0, -1, 0, 0}));

    // A ditto of scale 2: the matrix times the scale, the translation as it
    // is, and the placed detail's position.
    const double twelve[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    Gco_ditto *ditto = create_ditto(2710, 0, 2.0, twelve);
    ASSERT_EQ(create_catia_ditto(1, ditto, 40, &element), 0);
    free_ditto(&ditto);
    ASSERT_EQ(builders.of("ditto").size(), 1u);
    EXPECT_EQ(builders.of("ditto")[0].ints, Ints{40});
    EXPECT_EQ(builders.of("ditto")[0].values, (Values{0, 2, 0, -2, 0, 0, 0, 0, 2, 5, 6, 7}));
    EXPECT_EQ(element, record_builder_stand_in.next_element);

    // Standing in, nothing reached the streams.
    EXPECT_EQ(catia_writer.data_words, words);
}

}  // namespace record_builder_calls_test
