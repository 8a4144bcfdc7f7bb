// View visibility tests, layer filters, draw points and arrows, and the
// draw lines, circles, conics and curves of drawing views: bytes worked out
// by hand from their layouts, values derived by hand, and records read back
// through the reader.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/records/elements/view_visibility.h"
#include "catia4/write/records/model/layer_filter_records.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/gco_records.h"

namespace drawing_point_records_test {

using namespace record_test;

constexpr double PI = 3.141592653589793;

// A view numbered number with the given layer mask bytes (count layers),
// identity model_to_draw, scale and origin.
Gco_view *view_of(int number, const std::vector<uint8_t> &mask, int count, double scale = 1.0, double ox = 0.0,
                  double oy = 0.0)
{
    // The mask bytes are copied as they stand into 16-bit words, so a test by byte address sees
    // them in the given order. The size is rounded up for an odd number of bytes.
    std::vector<uint16_t> words((mask.size() + 1) / 2 + 1, 0);
    if (!mask.empty()) memcpy(words.data(), mask.data(), mask.size());
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // An empty mask is handed over as null, which is how a view without a mask is made.
    return create_view(1600, "V", number, 0, 0.0, 0.0, 1.0, 1.0, -1.0, 1.0, scale, scale, ox, oy, identity, count,
                       mask.empty() ? nullptr : words.data(), 0, nullptr);
}

TEST(ViewVisibility, LayerBitsOfViewsAndDrawings)
{
    Test_block b;
    // A set bit means visible, and layer 0 is the highest bit of byte 0. Layer 9 is the second
    // highest bit of byte 1, so clearing it leaves 0xBF.
    std::vector<uint8_t> mask(32, 0xFF);
    mask[0] = 0x7F;  // layer 0 hidden
    mask[1] = 0xBF;  // layer 9 hidden
    const int view = b.add(15, view_of(1, mask, 255));
    // A view that claims 255 layers but has no mask: its layers must count as visible, without a
    // read through the null mask.
    Gco_view *no_mask = view_of(2, {}, 0);
    no_mask->layer_mask_count = 255;
    const int bare = b.add(15, no_mask);
    const int drawing = b.add(14, create_drawing(1000, "D", 1, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0, nullptr, 16,
                                                 reinterpret_cast<const uint16_t *>("\x7F\xFF"), 0, nullptr, 0, 0));
    struct Case {
        int index, layer, visible;
    } cases[] = {{view, 0, 0},    {view, 1, 1},    {view, 9, 0},     {view, 8, 1},   {view, 254, 1},
                 {view, 255, 1},  {view, -1, 1},   {bare, 0, 1},     {drawing, 0, 0}, {drawing, 15, 1},
                 {drawing, 16, 1}};
    // A layer outside the counted range is visible: -1, 255 in a view of 255 layers, and 16 in a
    // drawing of 16.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "entity " << c.index << " layer " << c.layer);
        EXPECT_EQ(is_layer_visible_in_view(b.data(), c.index, c.layer), c.visible);
    }
}

class Visibility_messages : public Progress_fixture {};

TEST_F(Visibility_messages, AnEntityThatIsNeitherViewNorDrawingIsRefused)
{
    // The progress file must be open before the check runs, since the refusal is looked for in its
    // text.
    open_progress("progress.txt", false);
    Test_block b;
    const int t = b.add(1, create_point_xyz(0, 0, 0));
    EXPECT_EQ(is_layer_visible_in_view(b.data(), t, 0), -1);
    EXPECT_NE(progress_text().find("Error - wrong GCO type for layer visibility check"), std::string::npos);
}

TEST(ViewVisibility, ErasedEntitiesFollowTheLastMask)
{
    // A cleared bit means erased. The first mask clears only bit 10 (0xDF in byte 1); the second
    // clears bits 0 to 7.
    uint8_t first[2] = {0xFF, 0xDF}, second[2] = {0x00, 0xFF};
    Gco_attr_value a[2], c[2], other[1];
    a[0].i = 10;
    a[1].mask = first;
    c[0].i = 15;
    c[1].mask = second;
    other[0].i = 0;
    Gco_attribute records[3] = {{ATTR_KNOWN, ATTR_VIEW_VISIBILITY, "V", 'i', 2, a},
                                {ATTR_KNOWN, 2, "C", 'i', 1, other},
                                {ATTR_KNOWN, ATTR_VIEW_VISIBILITY, "V", 'i', 2, c}};
    Gco_attributes one{1, records}, both{3, records}, none{1, records + 1};
    // Entity 12 lies beyond the 10 bits: bit 10 (byte 1, 0x20) judges it.
    EXPECT_EQ(is_ent_erased_in_view(&one, 12), 1);
    // Index 9 is within the range of the first mask and its bit is set, so the entity is kept.
    EXPECT_EQ(is_ent_erased_in_view(&one, 9), 0);
    // The second mask answers, for the index the first mask lowered to 10.
    EXPECT_EQ(is_ent_erased_in_view(&both, 12), 0);
    // The first mask keeps entity 3, but the last one has its bit cleared and decides.
    EXPECT_EQ(is_ent_erased_in_view(&both, 3), 1);
    // With no visibility attribute among the records, or no attributes, nothing is erased.
    EXPECT_EQ(is_ent_erased_in_view(&none, 3), 0);
    EXPECT_EQ(is_ent_erased_in_view(nullptr, 3), 0);
}

TEST(ViewVisibility, CurveBoxesAndViewMapping)
{
    Test_block b;
    // A quadratic Bezier whose middle control point lies far above the
    // curve: the sampled box reaches only half way up.
    const double points[12] = {0, 0, 0, 1, 1, 4, 0, 1, 2, 0, 0, 1};
    const int curve = b.add(6, create_pcurve(700, 2, 3, points));
    // The box starts inside out, so that the first sample sets both its lower and upper bounds.
    double box[6] = {1e9, 1e9, 1e9, -1e9, -1e9, -1e9};
    bbox_of_curve_entity(b.data()[curve], box);
    EXPECT_NEAR(box[0], 0.0, 1e-12);
    EXPECT_NEAR(box[3], 2.0, 1e-12);
    // At the middle of the span the control point at height 4 has weight 2 * 0.5 * 0.5, so the
    // curve's top is at 2.
    EXPECT_NEAR(box[4], 2.0, 1e-9);
    const int point = b.add(1, create_point_xyz(1, 2, 3));
    // An entity that is not a curve overwrites the box with an inside-out one, and nothing is left
    // of the bounds from the call before.
    bbox_of_curve_entity(b.data()[point], box);
    const double empty[6] = {1, 1, 1, -1, -1, -1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], empty[k]);

    // Two views share the number 3 and the first found is used: 10 + 0.5 * 2 = 11 and 20 + 0.5 * 4
    // = 22, with z unchanged. The second view would give 4 and 8.
    b.add(15, view_of(3, {}, 0, 0.5, 10, 20));
    b.add(15, view_of(3, {}, 0, 2.0, 0, 0));
    double p[3] = {2, 4, 6};
    EXPECT_EQ(model_point_to_view(b.data(), b.block.num_ents, 3, p), 0);
    EXPECT_DOUBLE_EQ(p[0], 11);
    EXPECT_DOUBLE_EQ(p[1], 22);
    EXPECT_DOUBLE_EQ(p[2], 6);
    // No view has the number 4: the call fails and the point keeps its earlier values.
    EXPECT_EQ(model_point_to_view(b.data(), b.block.num_ents, 4, p), -1);
    EXPECT_DOUBLE_EQ(p[0], 11);
}

// ---- layer filters -----------------------------------------------------------------------------

TEST_F(Element_records, LayerFilterRecords)
{
    catia_writer.index_words = 31;
    catia_writer.data_words = 45;
    catia_writer.sequence_number = 12;
    catia_writer.current_layer = 6;
    uint8_t visible[255];
    memset(visible, 1, sizeof visible);
    // The filter marks hidden layers with set bits, the opposite of a view's mask. Layer 3 gives
    // 0x10 in byte 0; layer 200 gives 0x80 in byte 25.
    visible[3] = visible[200] = 0;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, position = 0;
    ASSERT_EQ(build_layer_filter_record(7, "f_FRONT", visible, &data, &size), 0);
    // The 16-byte head, 8 + 8 for the name padded to a whole unit, and 8 + 32 for the mask.
    ASSERT_EQ(size, 72);
    Expect d;
    d.be32(31).be32(9).bytes({128, 1}).be16(2).be32(12).be16(1).be16(1).be32(2).text("f_FRONT ");
    d.be16(2).be16(2).be32(5).bytes({0x10}).zeros(24).bytes({0x80}).zeros(6);
    EXPECT_EQ(bytes_of(data, size), d.b);
    // Building the data record uses up one sequence number.
    EXPECT_EQ(catia_writer.sequence_number, 13);
    ASSERT_EQ(build_layer_filter_index_record(&index, size, &position), 0);
    EXPECT_EQ(position, 45);
    Expect x;
    x.be16(5).be16(191).bytes({251, 0}).be16(0).be16(0).bytes({6, 0, 0x67, 0, 2, 0}).bytes({1, 0, 0, 9});
    x.be32(45).zeros(8).be16(0).be16(0).be32(31);
    EXPECT_EQ(bytes_of(index, 40), x.b);
    EXPECT_EQ(last_in_list(2), 31);
    free(data);
    free(index);

    // Every layer hidden, none hidden, and a name cut to 70 characters.
    memset(visible, 0, sizeof visible);
    ASSERT_EQ(build_layer_filter_record(7, "f_FRONT", visible, &data, &size), 0);
    // 255 layers fill 31 bytes and seven bits. The last bit belongs to no layer and stays clear
    // even when all are hidden.
    Bytes all(31, 0xFF);
    all.push_back(0xFE);
    EXPECT_EQ(Bytes(data + 40, data + 72), all);
    free(data);
    memset(visible, 1, sizeof visible);
    ASSERT_EQ(build_layer_filter_record(7, "f_FRONT", visible, &data, &size), 0);
    EXPECT_EQ(Bytes(data + 40, data + 72), Bytes(32, 0));
    free(data);
    const std::string long_name = "f_" + std::string(78, 'N');
    ASSERT_EQ(build_layer_filter_record(80, long_name.c_str(), visible, &data, &size), 0);
    // The 70 characters kept are padded to 72, 9 units. The name's sub-record counts its own head
    // as well, hence the 10 below.
    EXPECT_EQ(size, 64 + 8 * 9);
    EXPECT_EQ(be32_at(bytes_of(data, size), 20), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data) + 24, 72), long_name.substr(0, 70) + "  ");
    free(data);
}


// ---- draw points and arrows ------------------------------------------------------------------

TEST_F(Element_records, DrawPointAndArrowRecords)
{
    catia_writer.current_colour = 5;
    catia_writer.current_layer = 9;
    catia_writer.index_words = 7;
    catia_writer.data_words = 19;
    catia_writer.sequence_number = 40;
    catia_write_options.draw_point_type = 3;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, position = 0;
    ASSERT_EQ(make_draw_point_data_record(3, 4, &data, &size), 0);
    Expect d;
    d.be32(7).be32(5).bytes({0, 1}).be16(1).be32(40).be16(1).be16(2).be32(3).dbl(3).dbl(4);
    EXPECT_EQ(bytes_of(data, size), d.b);
    ASSERT_EQ(make_draw_point_index_record(&index, size, 2, &position), 0);
    EXPECT_EQ(position, 19);
    Expect x;
    x.be16(5).be16(191).bytes({80, 0}).be16(2).be16(0).bytes({9, 0, 0xE7, 4, 2, 0x30}).bytes({1, 0, 0, 5});
    x.be32(19).zeros(8).be16(0).be16(0).be32(7);
    EXPECT_EQ(bytes_of(index, 40), x.b);
    // Putting the records on the streams moves the next positions on by 5 units each, so the arrow
    // below finds index position 7 + 5 = 12 and data position 19 + 5 = 24, and it takes sequence
    // number 41.
    append(data, size, index, 40);

    const double a[2] = {0, 0}, b[2] = {-1, 0}, values[5] = {0, 0, PI, 1, 2.5};
    ASSERT_EQ(make_arrow_data_record(values, &data, &size), 0);
    ASSERT_EQ(size, 96);
    Expect ad;
    // The two twelves are different things: the index position, and the length of 96 / 8 units.
    ad.be32(12).be32(12).bytes({128, 1}).be16(2).be32(41).be16(1).be16(2).be32(6);
    ad.dbl(0).dbl(0).dbl(PI).dbl(1).dbl(2.5).be16(2).be16(194).be32(4).dbl(0).dbl(0).dbl(0);
    EXPECT_EQ(bytes_of(data, size), ad.b);
    ASSERT_EQ(make_arrow_index_record(&index, size, 3, 4, &position), 0);
    Expect ax;
    // With the same current colour and point type still set, the arrow has the plain bytes 0x67 0
    // 2 0 where the point has 0xE7 4 2 0x30.
    ax.be16(5).be16(191).bytes({100, 13}).be16(4).be16(0).bytes({9, 0, 0x67, 0, 2, 0}).bytes({1, 0, 0, 12});
    ax.be32(24).zeros(8).be16(0).be16(0).be32(12);
    EXPECT_EQ(bytes_of(index, 40), ax.b);
    free(data);
    free(index);

    double g[5];
    // The pointed point comes first and the start second. From (0, 0) to (-1, 0) this gives the
    // angle PI and the length 1; the size 2.5 passes straight through, as in the five values
    // written above.
    ASSERT_EQ(make_arrow_geometry(nullptr, b, a, 2.5, g), 0);
    EXPECT_DOUBLE_EQ(g[2], PI);
    EXPECT_DOUBLE_EQ(g[3], 1);
    EXPECT_EQ(g[4], 2.5);
}

TEST(ArrowGeometry, DirectionAndLengthTowardsThePointedPoint)
{
    struct Case {
        // Angles run from 0 upwards, never negative: straight down is 3 * PI / 2, not -PI / 2. A
        // length of 4e-6 is still a real arrow and not taken for zero.
        double bx, by, angle, length;
    } cases[] = {{0, -1, 3 * PI / 2, 1}, {-1, 0, PI, 1}, {1, 0, 0, 1}, {0, 2, PI / 2, 2}, {4e-6, 0, 0, 4e-6}};
    const double a[2] = {0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "towards " << c.bx << ", " << c.by);
        const double b[2] = {c.bx, c.by};
        double g[5];
        make_arrow_geometry(nullptr, b, a, 1.0, g);
        EXPECT_NEAR(g[2], c.angle, 1e-12);
        EXPECT_NEAR(g[3], c.length, 1e-15);
        // The geometry starts at the second point passed, not at the pointed one.
        EXPECT_EQ(g[0], 0);
        EXPECT_EQ(g[1], 0);
    }
}

TEST_F(Element_records, DrawPointsReadBackAndPlanesFromTheMasterRecord)
{
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, position = 0;
    ASSERT_EQ(make_draw_point_data_record(-1.5, 8, &data, &size), 0);
    ASSERT_EQ(make_draw_point_index_record(&index, size, 1, &position), 0);
    append(data, size, index, 40);
    double x = 0, y = 0;
    ASSERT_EQ(read_draw_point_coords(position, &x, &y), 0);
    EXPECT_EQ(x, -1.5);
    // The point's data record is 5 units long, so position + 5 lies just behind the end of the
    // stream. Positions count from 1, which makes 0 and negative ones invalid too.
    EXPECT_EQ(y, 8);
    // A position past the stream, or none, is a failed read.
    for (int p : {position + 5, 0, -3}) EXPECT_EQ(read_draw_point_coords(p, &x, &y), -2);

    int master = 0;
    // The plane is read from the master record, so that has to be built before the matrix is asked
    // for.
    ASSERT_EQ(build_master_record(&master), 0);
    double m[9];
    ASSERT_EQ(get_bpln_matrix_catia(1, m), 0);
    // The origin comes first, then the plane's two axes, here the model's y and z.
    const double draft1[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m[k], draft1[k]);
    for (int plane : {0, 2, 40}) EXPECT_NE(get_bpln_matrix_catia(plane, m), 0);
}

// ---- draw lines, circles, conics and curves ---------------------------------------------------

TEST_F(Element_records, DrawLineValues)
{
    // The model size stands in as the limit of a line at an end whose flag is 0.
    catia_writer.model_size = 10000;
    const double plane[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    struct Case {
        double ax, ay;
        int fa;
        double bx, by;
        int fb;
        double v[5];
    } cases[] = {
        {0, 0, 1, 10, 0, 1, {-0.0, 1, 0, 0, 10}},   {10, 0, 1, 0, 0, 1, {0.0, 1, 0, 0, 10}},
        {5, 0, 1, 5, 3, 1, {-1, 0, -5, 0, 3}},      {2, 2, 1, 2, 2, 1, {-1, 0, -2 * std::sqrt(2.0), 0, 0}},
        {0, 0, 1, 10, 0, 0, {-0.0, 1, 0, 0, 10000}}, {-2, 5, 1, 3, 5, 1, {-0.0, 1, 5, -2, 3}},
        {3, 5, 0, -2, 5, 1, {0.0, 1, 5, -2, 10000}},
    };
    // The values are the line's normal, its offset and its two limits along it. From (5, 0) to (5,
    // 3) the normal is (-1, 0), the offset -5 and the limits 0 and 3. For horizontal lines the
    // normal points up and the limits ascend whichever end comes first; an open end becomes 10000.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.ax << ", " << c.ay << ") to (" << c.bx << ", " << c.by << ")");
        const double a[2] = {c.ax, c.ay}, b[2] = {c.bx, c.by};
        double v[5];
        ASSERT_EQ(calc_draw_line_values(plane, a, c.fa, b, c.fb, v), 0);
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(v[k], c.v[k], 1e-12) << k;
        // The comparison above takes -0.0 and 0.0 as equal, but the sign of the zero tells the
        // direction in which the line was given: minus for left to right.
        EXPECT_EQ(std::signbit(v[0]), std::signbit(c.v[0]));
    }
    const double a[2] = {0, 0}, b[2] = {10, 0};
    double v[5];
    calc_draw_line_values(plane, a, 1, b, 1, v);
    uint8_t *data = nullptr;
    int size = 0;
    ASSERT_EQ(make_draw_line_data_record(v, &data, &size), 0);
    ASSERT_EQ(size, 64);
    // The negative zero must reach the record with its sign bit, the 0x80 in front.
    EXPECT_EQ(Bytes(data + 24, data + 32), Bytes({0x80, 0, 0, 0, 0, 0, 0, 0}));
    free(data);
}

TEST_F(Element_records, DrawLineAndCircleTakeTheirOwnLineTypes)
{
    // The line type and the curve type differ, so a writer that took the wrong one would show in
    // byte 15, whose upper four bits hold the type.
    catia_write_options.draw_line_type = 2;
    catia_write_options.draw_curve_type = 4;
    catia_write_options.draw_thickness = 7;
    catia_writer.sequence_number = 9;
    const double centre[2] = {1, 1}, v[5] = {0, 1, 5, -2, 3};
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, position = 0;
    ASSERT_EQ(make_draw_circle_data_record(centre, 5, 0, PI / 2, &data, &size), 0);
    Expect d;
    d.be32(1).be32(8).bytes({0, 1}).be16(1).be32(9).be16(1).be16(2).be32(6).dbl(1).dbl(1).dbl(5).dbl(0).dbl(PI / 2);
    EXPECT_EQ(bytes_of(data, size), d.b);
    ASSERT_EQ(make_draw_circle_index_record(&index, size, 3, &position), 0);
    EXPECT_EQ(index[4], 82);
    EXPECT_EQ(be16_at(bytes_of(index, 40), 6), 3);
    EXPECT_EQ(index[14], 7);
    // The circle counts as a curve and takes type 4; the line below takes type 2 and gives 0x20.
    EXPECT_EQ(index[15], 0x40);
    append(data, size, index, 40);
    ASSERT_EQ(make_draw_line_data_record(v, &data, &size), 0);
    ASSERT_EQ(make_draw_line_index_record(&index, size, 3, &position), 0);
    EXPECT_EQ(index[4], 81);
    EXPECT_EQ(index[15], 0x20);
    // The low three bytes hold the data record's length: 8 units for 16 + 8 + 5 * 8 = 64 bytes.
    EXPECT_EQ(be32_at(bytes_of(index, 40), 16), (1u << 24) + 8);
    append(data, size, index, 40);
}

TEST_F(Element_records, DrawConicWriters)
{
    catia_writer.current_view_number = 6;
    const double centre[2] = {1, 2};
    int position = 0, result = -1;
    // The angle goes in as degrees and comes back as a length: the second half axis, 2 * tan(45
    // degrees) = 2. A caller must not reuse the variable as an angle afterwards.
    double angle = 45;
    EXPECT_EQ(write_draw_hyperbola_element(centre, 2, &angle, 30, -1, 1, &position, &result), 0);
    EXPECT_NEAR(angle, 2, 1e-12);
    const Bytes data = stream_bytes(data_stream()), index = stream_bytes(index_stream());
    ASSERT_EQ(data.size(), 80u);
    ASSERT_EQ(index.size(), 40u);
    // Half axes 2 and 2 give the eccentricity sqrt(1 + 1).
    EXPECT_NEAR(read_be_double(&data[24]), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(read_be_double(&data[56]), PI / 6, 1e-15);
    EXPECT_EQ(index[4], 88);
    EXPECT_EQ(be16_at(index, 6), 6);
    EXPECT_EQ(position, 1);
    // The ellipse's angles and the parabola's axis turn into radians; the
    // parabola's parameters pass as given.
    EXPECT_EQ(write_draw_ellipse_element(centre, 5, 3, 90, 0, 180, &position, &result), 0);
    EXPECT_EQ(write_draw_parabola_element(centre, 0.5, 180, -2, 3, &position, &result), 0);
    const Bytes all = stream_bytes(data_stream());
    // The records are 80 bytes each, so the ellipse starts at 80 and the parabola at 160. Half
    // axes 5 and 3 give the eccentricity sqrt(1 - 9 / 25) = 0.8.
    EXPECT_NEAR(read_be_double(&all[80 + 24]), 0.8, 1e-15);
    EXPECT_NEAR(read_be_double(&all[80 + 56]), PI / 2, 1e-15);
    EXPECT_NEAR(read_be_double(&all[80 + 72]), PI, 1e-15);
    EXPECT_NEAR(read_be_double(&all[160 + 56]), PI, 1e-15);
    // The limit -2 is stored with its sign turned; unlike the axis it is not converted to radians.
    EXPECT_EQ(read_be_double(&all[160 + 64]), 2);
    // A value that is no number stops the element: nothing appended.
    EXPECT_EQ(write_draw_ellipse_element(centre, NAN, 3, 0, 0, 1, &position, &result), 1994);
    EXPECT_EQ(result, 1994);
    // Three records of 80 bytes are all there is, so the refused ellipse left nothing behind on
    // the data stream.
    EXPECT_EQ(stream_bytes(data_stream()).size(), 240u);
}

// Native-order fields of a draw curve block.
int16_t half(const std::vector<uint8_t> &b, size_t at)
{
    int16_t h;
    // Copied out instead of read through a cast pointer, which would break the aliasing and
    // alignment rules on a byte buffer.
    memcpy(&h, &b[at], 2);
    return h;
}
float single(const std::vector<uint8_t> &b, size_t at)
{
    float f;
    memcpy(&f, &b[at], 4);
    return f;
}

TEST_F(Element_records, DrawCurveBlocksBoxesAndFileForm)
{
    // Three straight segments (lengths 0.5, 45 and 0) and a parabola arc.
    const double lines[] = {0, 0, 0, 0.3, 0.4, 0, 1, 1, 0, 27, 36, 0, 5, 5, 0, 0, 0, 0};
    // The block is filled with 0xEE first, so a checked field that was never written would not
    // pass as a zero.
    std::vector<uint8_t> block(size_t(draw_curve_block_size(3, 1)), 0xEE);
    fill_draw_curve_record(1, 3, 0.25, 0.75, 3, 1, lines, block.data());
    EXPECT_EQ(half(block, 0), 1);
    EXPECT_EQ(half(block, 2), 3);
    EXPECT_EQ(half(block, 24), 3);
    // A segment takes 7 units: 8 bytes of head, two coefficients each for x and y (the z values
    // are dropped), and four singles for its box. That is 8 + 32 + 16 = 56 bytes, the stride used
    // below.
    EXPECT_EQ(half(block, 32), 7);
    EXPECT_EQ(half(block, 34), 2);
    EXPECT_EQ(compute_draw_curve_boxes(block.data()), 0);
    // The mark behind the segment count is checked only after the boxes have been computed.
    EXPECT_EQ(half(block, 26), 111);
    const int counts[3] = {2, 4, 2};
    // The segment of length 45 gets 4 display points; the short one and the one of no length both
    // get 2.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(half(block, 32 + 56 * s + 4), counts[s]) << s;
    // Box of the second segment: (1, 1) to (28, 37), 0.02 wider each way.
    EXPECT_FLOAT_EQ(single(block, 88 + 40), 1.0f - 0.02f);
    // The box is stored as lowest x, highest x, lowest y, highest y. The second segment starts at
    // 32 + 56 = 88 and its box 40 bytes further on.
    EXPECT_FLOAT_EQ(single(block, 88 + 44), 28.0f + 0.02f);
    EXPECT_FLOAT_EQ(single(block, 88 + 48), 1.0f - 0.02f);
    EXPECT_FLOAT_EQ(single(block, 88 + 52), 37.0f + 0.02f);

    // y = t^2 over x = t: eleven samples; its box is that of the samples.
    const double parabola[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<uint8_t> curve(size_t(draw_curve_block_size(1, 2)));
    fill_draw_curve_record(1, 1, 0, 1, 1, 2, parabola, curve.data());
    // The margin of 0.02 is divided by the unit factor, so in a model with factor 25.4 the box
    // grows by 0.02 / 25.4 each way.
    catia_writer.unit_factor = 25.4;
    compute_draw_curve_boxes(curve.data());
    // Three coefficients per coordinate make the segment head and coefficients 8 + 48 bytes long,
    // so this box starts at 56 instead of 40.
    EXPECT_FLOAT_EQ(single(curve, 32 + 56), float(-0.02 / 25.4));
    EXPECT_FLOAT_EQ(single(curve, 32 + 60), float(1 + 0.02 / 25.4));
    EXPECT_GE(half(curve, 36), 2);

    // The factor is set back before the first block is written, whose boxes were computed with 1.
    catia_writer.unit_factor = 1.0;
    catia_writer.current_view_number = 2;
    int position = 0, result = -1;
    ASSERT_EQ(write_draw_curve_element(block.data(), &position, &result), 0);
    const Bytes data = stream_bytes(data_stream()), index = stream_bytes(index_stream());
    // 64 + 8 L bytes, L = 3 x 7 segment words.
    ASSERT_EQ(data.size(), 64u + 8 * 21);
    EXPECT_EQ(index[4], 89);
    EXPECT_EQ(be16_at(data, 16 + 2), 2);
    // The first sub-record's length in units: its own head, the unit with the segment count, and
    // the 21 segment units.
    EXPECT_EQ(be32_at(data, 16 + 4), 23u);
    // Segment count and mark, then the first segment's head, in file order.
    EXPECT_EQ(be16_at(data, 24), 3);
    EXPECT_EQ(be16_at(data, 26), 111);
    EXPECT_EQ(be16_at(data, 32), 7);
    EXPECT_EQ(be16_at(data, 34), 2);
    EXPECT_EQ(be16_at(data, 36), 2);
    // The coefficients of x stand together before those of y: byte 40 holds the constant 0, byte
    // 48 the slope 0.3.
    EXPECT_EQ(read_be_double(&data[48]), 0.3);
    EXPECT_FLOAT_EQ(read_be_float(&data[72]), -0.02f);
    // The trim follows as the second sub-record.
    const size_t trim = 24 + 8 * 22;
    EXPECT_EQ(be16_at(data, trim + 2), 3);
    EXPECT_EQ(be16_at(data, trim + 8), 1);
    EXPECT_EQ(be16_at(data, trim + 10), 3);
    EXPECT_EQ(read_be_double(&data[trim + 16]), 0.25);
    EXPECT_EQ(read_be_double(&data[trim + 24]), 0.75);
}

TEST_F(Element_read_back, DrawPointsLinesCirclesAndLayerFiltersComeBack)
{
    const std::string path = scratch_file("draw.model");
    ASSERT_TRUE(open_model(path, 0));
    const double plane[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    uint8_t *data = nullptr, *index = nullptr;
    // These positions, set by the index record builders, are how the elements are found again
    // after the file has been closed and read.
    int size = 0, point = 0, line = 0, circle = 0;
    ASSERT_EQ(make_draw_point_data_record(3, 4, &data, &size), 0);
    ASSERT_EQ(make_draw_point_index_record(&index, size, 1, &point), 0);
    // Both records of an element are written before the next element is made, so that the streams
    // stay in step with the positions handed out.
    ASSERT_EQ(write_data_record(data_stream(), data, size), 0);
    ASSERT_EQ(write_index_record(index_stream(), index, 40), 0);
    free(data);
    free(index);
    const double a[2] = {-2, 5}, b[2] = {3, 5}, centre[2] = {1, 1};
    double v[5];
    calc_draw_line_values(plane, a, 1, b, 1, v);
    ASSERT_EQ(make_draw_line_data_record(v, &data, &size), 0);
    ASSERT_EQ(make_draw_line_index_record(&index, size, 1, &line), 0);
    ASSERT_EQ(write_data_record(data_stream(), data, size), 0);
    ASSERT_EQ(write_index_record(index_stream(), index, 40), 0);
    free(data);
    free(index);
    ASSERT_EQ(make_draw_circle_data_record(centre, 5, 0, PI / 2, &data, &size), 0);
    ASSERT_EQ(make_draw_circle_index_record(&index, size, 1, &circle), 0);
    ASSERT_EQ(write_data_record(data_stream(), data, size), 0);
    ASSERT_EQ(write_index_record(index_stream(), index, 40), 0);
    free(data);
    free(index);
    uint8_t visible[255];
    memset(visible, 1, sizeof visible);
    visible[3] = visible[200] = 0;
    int filter_position = 0;
    ASSERT_EQ(build_layer_filter_record(7, "f_FRONT", visible, &data, &size), 0);
    ASSERT_EQ(build_layer_filter_index_record(&index, size, &filter_position), 0);
    ASSERT_EQ(write_data_record(data_stream(), data, size), 0);
    ASSERT_EQ(write_index_record(index_stream(), index, 40), 0);
    free(data);
    free(index);
    // The model has to be closed before anything can be read back; from here on the reader is at
    // work.
    ASSERT_TRUE(close_and_read(path));

    int model = 1, element = 0, filter = 0, end = 0, ier = 0;
    next_layer_filter(&model, &element, &filter, &end, &ier);
    ASSERT_EQ(ier, 0);
    ASSERT_EQ(end, 0);
    EXPECT_EQ(filter, filter_position);
    unsigned char flags[CAT_LAYER_FLAG_CAPACITY] = {};
    read_layer_filter_flags(&model, &filter, flags, &ier);
    ASSERT_EQ(ier, 0);
    // The reader gives 256 flags although the filter was built from 255. The last one, whose bit
    // stays clear in the mask, comes back as visible.
    for (int layer = 0; layer < 256; ++layer) EXPECT_EQ(flags[layer], layer == 3 || layer == 200 ? 0 : 1) << layer;

    Decoded p, l, c;
    decode(point, &p);
    decode(line, &l);
    decode(circle, &c);
    // The headers are released before the first assertion that could end the test; the entities
    // are freed one by one after their checks.
    for (Decoded *d : {&p, &l, &c}) free_entity_header(&d->slot.header);
    ASSERT_EQ(p.status, 0);
    const Gco_point *gp = static_cast<const Gco_point *>(p.slot.entity);
    EXPECT_NEAR(gp->x, 3, 1e-12);
    EXPECT_NEAR(gp->y, 4, 1e-12);
    free_point(reinterpret_cast<Gco_point **>(&p.slot.entity));
    ASSERT_EQ(l.status, 0);
    Gco_string *s = static_cast<Gco_string *>(l.slot.entity);
    // A draw line comes back as a string of one section with two points. The ends are recovered
    // from the offset 5 and the limits -2 and 3, with z = 0.
    ASSERT_EQ(s->nsections, 1);
    ASSERT_EQ(s->sections[0].npoints, 2);
    const double want[6] = {-2, 5, 0, 3, 5, 0};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(s->sections[0].points[k], want[k], 1e-12) << k;
    free_string(&s);
    ASSERT_EQ(c.status, 0);
    Gco_conic *arc = static_cast<Gco_conic *>(c.slot.entity);
    // The circle comes back as an arc-type conic, with its radius as the major half axis.
    EXPECT_EQ(arc->type, 'a');
    EXPECT_NEAR(arc->hmajor, 5, 1e-12);
    EXPECT_NEAR(arc->end_angle, PI / 2, 1e-12);
    free_conic(&arc);
}

}  // namespace drawing_point_records_test
