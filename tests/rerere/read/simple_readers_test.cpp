// The simple entity readers on databases from the builder: the geometry of
// lines, working vectors, work planes, circles and ellipses, the knots of
// splines, layers outside the reader's range, names, spline surfaces with
// their material, and splines whose counts do not make a knot vector.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gco/vector.h"
#include "rerere/read/rerere_read.h"
#include "runtime/options.h"
#include "tests/rerere/read/read_fixture.h"

namespace {

// Four times the arctangent of 1 is pi, so full turns can be written below as 2 * kPi.
const double kPi = 4.0 * std::atan(1.0);

// Takes the expected points as one flat list, three doubles to a point, so the index printed on a
// mismatch counts coordinates: 4 is the y of the second point. A failed ASSERT leaves only this
// helper, and the calling test goes on with its next line.
void expect_points(const Gco_string *s, const std::vector<double> &xyz)
{
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nsections, 1);
    ASSERT_EQ(s->sections[0].npoints, static_cast<int>(xyz.size() / 3));
    for (size_t i = 0; i < xyz.size(); ++i) EXPECT_DOUBLE_EQ(s->sections[0].points[i], xyz[i]) << i;
}

// The model-space centre of a conic: its orientation times its vertex.
void conic_centre(const Gco_conic *c, double centre[3])
{
    // The vertex is held in the conic's own frame, so each model coordinate is one row of orient
    // times the vertex. Comparing the vertex itself with a model-space point would only work for
    // an unrotated frame.
    const double v[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    for (int i = 0; i < 3; ++i) centre[i] = c->orient[i][0] * v[0] + c->orient[i][1] * v[1] + c->orient[i][2] * v[2];
}

}  // namespace

using Simple_readers = Rerere_read_fixture;

TEST_F(Simple_readers, LinesWorkingVectorsAndWorkPlanes)
{
    const double start[3] = {1, 2, 3}, vector[3] = {1, 0, 0};
    builder.line(start, vector, "L1");
    const double o[3] = {4, 5, 6}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    builder.work_plane(o, x, z, "wp");
    const double wv[6] = {0, 0, 5, 1, 1, 1};
    builder.working_vector(wv, "axis_z");
    // The ids differ from the build order: the line is built first but comes last, as id 3.
    // num_ents is one more than the highest id used here, because these entities start at id 1.
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // Work plane 1 and working vector 2 from the entity list, then the line.
    ASSERT_EQ(out.block.num_ents, 4);

    const Gco_espace *e = data_at<Gco_espace>(1, GCO_ESPACE);
    ASSERT_NE(e, nullptr);
    // The name comes back in capitals and sits in the record itself, which is why no TAG attribute
    // is expected for this entity.
    EXPECT_STREQ(e->name, "WP");
    EXPECT_EQ(attribute_codes(1), std::vector<int>{});
    EXPECT_DOUBLE_EQ(e->offset.x, 4);
    EXPECT_DOUBLE_EQ(e->offset.z, 6);
    // The builder was given x and z only. The middle row is z cross x, (0, 0, 1) x (1, 0, 0) = (0,
    // 1, 0).
    const double rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(e->mapping[i][j], rows[i][j]) << i << j;

    // The first three values of wv are the vector and the last three its start, so the end point
    // is (1, 1, 1) + (0, 0, 5) = (1, 1, 6).
    expect_points(data_at<Gco_string>(2, GCO_STRING), {1, 1, 1, 1, 1, 6});
    ASSERT_EQ(attribute_codes(2), (std::vector<int>{10161121, ATTR_TAG}));
    EXPECT_STREQ(out.block.gco_data[2].attributes->records[0].name, "CSYS_TYPE");
    EXPECT_STREQ(out.block.gco_data[2].attributes->records[0].values[0].t, "AXIS");
    EXPECT_EQ(tag_of(2), "axis_z");

    // The line's end is its start plus its vector: (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
    expect_points(data_at<Gco_string>(3, GCO_STRING), {1, 2, 3, 2, 2, 3});
    EXPECT_EQ(tag_of(3), "L1");
}

TEST_F(Simple_readers, CirclesAndEllipses)
{
    // The axes and t0, t1 go to the builder; the fields from kind onwards are what the reader must
    // produce. hminor is compared only for kind 'e', so the 0 in the 'a' cases is not an expected
    // value.
    struct Case {
        const char *name;
        double axis1[3], axis2[3];
        double t0, t1;
        char kind;
        double hmajor, hminor;
        double start, end;
        double x_axis[3], y_axis[3];
    };
    // The layer answers an ellipse's range as angles from its first axis;
    // axes 5 and 10 at angles (pi/2, pi) are parameters (pi/2, pi) of the
    // first axis, which the reader turns a quarter onto the longer one.
    const Case cases[] = {
        {"circle", {10, 0, 0}, {0, 10, 0}, 0.0, 2 * kPi, 'a', 10, 0, 0.0, 2 * kPi, {1, 0, 0}, {0, 1, 0}},
        {"arc", {0, 10, 0}, {-10, 0, 0}, 0.5, 2.0, 'a', 10, 0, 0.5, 2.0, {0, 1, 0}, {-1, 0, 0}},
        {"ellipse", {5, 0, 0}, {0, 10, 0}, kPi / 2, kPi, 'e', 10, 5, 0.0, kPi / 2, {0, 1, 0}, {-1, 0, 0}},
        {"ellipse arc", {10, 0, 0}, {0, 5, 0}, 0.3, 2.0, 'e', 10, 5, 0.3, 2.0, {1, 0, 0}, {0, 1, 0}},
        {"full ellipse", {10, 0, 0}, {0, 4, 0}, kPi, 3 * kPi, 'e', 10, 4, 0.0, 2 * kPi, {1, 0, 0}, {0, 1, 0}},
        {"wrapping", {10, 0, 0}, {0, 4, 0}, 3 * kPi / 2, 5 * kPi / 2, 'e', 10, 4, 3 * kPi / 2, 5 * kPi / 2,
         {1, 0, 0}, {0, 1, 0}},
    };
    const double centre[3] = {1, 2, 3};
    // In "ellipse" the second axis is the longer, so it becomes the x axis (0, 1, 0), the y axis
    // becomes (-1, 0, 0), and both angles drop by pi/2, from (pi/2, pi) to (0, pi/2). "full
    // ellipse" spans a whole turn from pi and is expected as 0 to 2 pi, while "wrapping" covers
    // half a turn and keeps its end above 2 pi.
    for (const Case &c : cases) builder.ellipse(centre, c.axis1, c.axis2, c.t0, c.t1, c.name);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The id is stepped on here, inside the call, so the tag check at the foot of the loop has
        // to use id - 1 for the same conic.
        const Gco_conic *conic = data_at<Gco_conic>(id++, GCO_CONIC);
        ASSERT_NE(conic, nullptr);
        EXPECT_EQ(conic->type, c.kind);
        EXPECT_NEAR(conic->hmajor, c.hmajor, 1e-12);
        if (c.kind == 'e') {
            EXPECT_NEAR(conic->hminor, c.hminor, 1e-12);
        }
        EXPECT_NEAR(conic->start_angle, c.start, 1e-9);
        EXPECT_NEAR(conic->end_angle, c.end, 1e-9);
        double model_centre[3];
        conic_centre(conic, model_centre);
        // Columns 0 and 1 of orient are the conic's x and y axes in model space. They are checked
        // along with the centre because a quarter turn of the frame also changes the stored
        // vertex.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(model_centre[i], centre[i], 1e-12);
            EXPECT_NEAR(conic->orient[i][0], c.x_axis[i], 1e-12);
            EXPECT_NEAR(conic->orient[i][1], c.y_axis[i], 1e-12);
        }
        EXPECT_EQ(tag_of(id - 1), c.name);
    }
}

TEST_F(Simple_readers, SplineKnotsWeightsAndOrigin)
{
    // A cubic with breakpoints 0, 1, 2 (interior multiplicity 1), rational.
    const std::vector<double> poles = {1, 1, 1, 2, 3, 1, 4, 3, 1, 5, 1, 1, 6, 0, 1};
    // The multiplicities 4 + 1 + 4 make 9 knots, which is what five poles of degree 3 need: 5 + 3
    // + 1.
    builder.spline_curve(3, poles, {4, 1, 4}, {0, 1, 2}, {1, 2, 1, 1, 3}, "c1");
    builder.bicubic_patch(10.0, "s1");
    ASSERT_EQ(read_built(), RERERE_READ_OK);

    const Gco_pcurve *c = data_at<Gco_pcurve>(1, GCO_PCURVE);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, 'n');
    EXPECT_EQ(c->degree, 3);
    ASSERT_EQ(c->npoints, 5);
    EXPECT_EQ(c->rational, 1);
    EXPECT_EQ(c->trim, 0);
    EXPECT_EQ(c->iges_type, 126);
    // The stored vector leaves out one knot at each end, so 9 become 7, or degree + npoints - 1.
    // The end knots 0 and 2 therefore appear three times and not four.
    const double knots[] = {0, 0, 0, 1, 2, 2, 2};
    for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(c->knots[i], knots[i]) << i;
    const double weights[] = {1, 2, 1, 1, 3};
    // Each pole takes four doubles: the position relative to origin, then the weight. The position
    // is not multiplied by the weight: pole 1 has weight 2 and still adds back to (2, 3, 1).
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(c->points[4 * i + 3], weights[i]);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c->points[4 * i + k] + c->origin[k], poles[3 * i + k]);
    }
    EXPECT_DOUBLE_EQ(c->origin[0], 1.0);

    const Gco_psurface *s = data_at<Gco_psurface>(2, GCO_PSURFACE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ncols, 4);
    EXPECT_EQ(s->nrows, 4);
    EXPECT_EQ(s->rational, 0);
    EXPECT_EQ(s->iges_type, 128);
    // Four poles of degree 3 store 3 + 4 - 1 = 6 knots, three at each end of the single span 0 to
    // 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(s->uknots[i], 0.0);
        EXPECT_DOUBLE_EQ(s->uknots[3 + i], 1.0);
    }
    // Row 2, column 3: (x0 + 3, 2, 0.6), weight 1.
    const double *p = s->rows[2] + 4 * 3;
    // The patch was built with x0 = 10, so column 3 lies at x = 13 once the origin is added back.
    EXPECT_DOUBLE_EQ(p[0] + s->origin[0], 13.0);
    EXPECT_DOUBLE_EQ(p[1] + s->origin[1], 2.0);
    EXPECT_DOUBLE_EQ(p[2] + s->origin[2], 0.6);
    EXPECT_DOUBLE_EQ(p[3], 1.0);
    // A surface read from the entity list stands alone and has usage 'n'; the same reader gives
    // 'g' when it works for a face, as the last test shows.
    EXPECT_EQ(out.block.gco_data[2].header->usage, 'n');
    EXPECT_EQ(tag_of(2), "s1");
}

TEST_F(Simple_readers, SplinesWhoseMultiplicitiesDoNotAddUpAreNotRead)
{
    const std::vector<double> poles = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 4, 0, 0};
    struct Case {
        int index;
        int multiplicity;
    };
    // Too many knots, too few, a zero and a negative interior multiplicity
    // that the others make up for.
    const Case cases[] = {{1, 3}, {1, 0}, {1, -5}};
    // Five poles of degree 3 need multiplicities that add up to 9. Replacing the middle one gives
    // 4 + 3 + 4 = 11, 4 + 0 + 4 = 8 and 4 - 5 + 4 = 3.
    for (const Case &c : cases) {
        DbasisRelPtr curve = builder.spline_curve(3, poles, {4, 1, 4}, {0, 1, 2});
        builder.set_curve_multiplicity(curve, c.index, c.multiplicity);
    }
    DbasisRelPtr huge = builder.spline_curve(3, poles, {4, 1, 4}, {0, 1, 2});
    // The sum here is 2147483008, which still fits a 32-bit int, so this curve cannot be
    // recognised by a sum that has turned negative.
    builder.set_curve_multiplicity(huge, 1, 2147483000);
    builder.spline_curve(3, poles, {4, 1, 4}, {0, 1, 2}, {}, "good");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    // A refused curve does not fail the whole read and uses up no id: the good curve, built last,
    // is still id 1.
    ASSERT_EQ(out.block.num_ents, 2);
    EXPECT_EQ(tag_of(1), "good");
    // Three curves from the table and the huge one are each reported once; the good curve must add
    // no such line.
    EXPECT_EQ(count_in_progress(", type 3D Spline\n"), 4);
}

TEST_F(Simple_readers, LayersNamesAndTheLayerRange)
{
    struct Case {
        int layer;
        int expected;
    };
    // The cast gives -1, so the second case is a negative layer, which is expected as 0. Zero and
    // the largest int come through unchanged.
    const Case cases[] = {{4, 4}, {static_cast<int>(4294967295u), 0}, {0, 0}, {2147483647, 2147483647}};
    for (const Case &c : cases) builder.point(c.layer, 0, 0, "", c.layer);
    builder.point(9, 9, 9, "named");
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(out.block.gco_data[id].header->layer_number, c.expected);
        EXPECT_EQ(attribute_codes(id), std::vector<int>{});  // unnamed: no TAG
        ++id;
    }
    // The loop leaves id at 5, the point built after the four unnamed ones.
    EXPECT_EQ(tag_of(id), "named");

    // Without read_names no entity gets a TAG.
    rerere_read_options.read_names = 0;
    // The second read goes into a block of its own but from the same database, so id still points
    // at the named point. Its attribute pointer must be null, not just lack a TAG.
    Test_block again;
    ASSERT_EQ(read_rerere_database(builder.db(), "x.sea", &again.block), RERERE_READ_OK);
    EXPECT_EQ(again.block.gco_data[id].attributes, nullptr);
}

TEST_F(Simple_readers, SpatialSurfaceMaterialAndFaceSurfaceUsage)
{
    DbasisDefDataMaterial m;
    const double diffuse[4] = {1, 0.5, 0, 0.8};
    for (int i = 0; i < 4; ++i) m.diffuse[i] = diffuse[i];
    m.transparency = 0.25;
    m.shininess = 64;
    // Another material is added first, so the surface must find "orange" through the number it was
    // given and not by taking the first material.
    builder.material("other", DbasisDefDataMaterial{});
    int number = builder.material("orange", m);
    DbasisRelPtr surface = builder.bicubic_patch(0.0, "shaded");
    builder.surface_display(surface, number);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    int position = 0;
    // find_attribute returns 0 when the code is found and sets position to the record's index, so
    // position may be used only after this check.
    ASSERT_EQ(find_attribute(out.block.gco_data, 1, 60000, &position), 0);
    EXPECT_STREQ(out.block.gco_data[1].attributes->records[position].values[0].t, "orange");

    // Read for a face: subordinate, and its material all the same.
    rerere_read_state.reading_face_surface = 1;
    Test_block block;
    // The surface reader is called directly and gets only the record array and the counter. The
    // array must therefore have room beforehand, and num_ents is set by hand afterwards.
    ASSERT_EQ(grow_gco_data(&block.block, 5), 0);
    // Counting starts at 0 here, so the surface lands in record 0 and the counter comes back as 1.
    int next_id = 0;
    ASSERT_EQ(read_rerere_spline_surface(DbasisSplSrf::cast(surface), block.block.gco_data, &next_id), 0);
    block.block.num_ents = next_id;
    rerere_read_state.reading_face_surface = 0;
    EXPECT_EQ(next_id, 1);
    EXPECT_EQ(block.block.gco_data[0].header->usage, 'g');
    EXPECT_EQ(find_attribute(block.block.gco_data, 0, 60000, &position), 0);
}
