// The linker wraps the record builders by their mangled names (see
// tests/CMakeLists.txt). A builder whose signature changes gets a new
// mangled name and the wrap then no longer applies, without a word from the
// linker: each builder is called here through its ordinary name and the
// recording stand-in must have seen the call.
#include "tests/catia4/write/record_builder_stand_in.h"

#include <cstdlib>
#include <functional>
#include <string>

#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace builder_wraps_test {

class Builder_wraps : public record_test::Element_records {};

TEST_F(Builder_wraps, EveryWrappedBuilderPassesThroughTheStandIn)
{
    const double frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const double xyz[3] = {1, 2, 3}, zero[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int no[1] = {0};
    const double knots[4] = {0, 0, 1, 1}, poles[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const int mult[2] = {2, 4};
    struct Wrapped {
        std::string builder;
        std::function<void()> call;
    };
    const Wrapped wrapped[] = {
        {"ditto",
         [&] {
             int position = 0, result = -1;
             write_ditto_element(frame, 1, &position, &result);
         }},
        {"cst",
         [&] {
             const Cst_points points{1, xyz, no, zero, no, zero, no, zero, no, 0};
             int position = 0, result = -1;
             write_cst_element(&points, &position, &result);
         }},
        {"axis",
         [&] {
             int position = 0, result = -1;
             write_axis_element(xyz, u, v, 0, &position, &result);
         }},
        {"plane",
         [&] {
             int slots[2] = {0, 0}, result = -1;
             write_plane_element(1, xyz, u, v, slots, &result);
         }},
        {"nurbs surface",
         [&] {
             int slots[2] = {0, 0}, result = -1;
             write_nurbs_surface_element(2, 2, poles, 0, nullptr, 1, 1, 2, 1, 1, mult, knots, 0.0, 1.0, 2, 1, 1,
                                         mult, knots, 0.0, 1.0, slots, &result);
         }},
        {"face switches",
         [&] {
             double *data = nullptr;
             int words = 0;
             make_face_iso_lines(0, nullptr, nullptr, 0, 0, 0, &data, &words);
             free(data);
         }},
    };
    for (const Wrapped &w : wrapped) {
        // Standing in: the builders themselves do not run, only the face
        // boundary step, which always does.
        Recording_builders builders(true);
        w.call();
        EXPECT_EQ(builders.of(w.builder).size(), 1u)
            << "the linker wrap of the " << w.builder << " builder no longer applies";
    }
}

}  // namespace builder_wraps_test
