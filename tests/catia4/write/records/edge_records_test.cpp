// The (u, v) segment records of face edges, their patch placement and file
// forms, the edge DATA record, the check of an edge's 3D curve and the
// lenient word read, against values worked out by hand.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/edge_geometry.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace edge_records_test {

using namespace record_test;

// A degree-1 NURBS (u, v) curve through the given points, knots 0, 1, ...
struct Uv_line {
    std::vector<double> points, knots;
    Gco_pcurve curve{};
    explicit Uv_line(const std::vector<std::array<double, 2>> &uv)
    {
        for (const auto &p : uv) points.insert(points.end(), {p[0], p[1], 0, 1});
        for (size_t k = 0; k < uv.size(); ++k) knots.push_back(double(k));
        curve.gco_type = 6;
        curve.type = 'n';
        curve.degree = 1;
        curve.npoints = short(uv.size());
        curve.points = points.data();
        curve.knots = knots.data();
    }
};

TEST_F(Element_records, EdgeSegmentRecordsAndTheirDataRecord)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        Uv_line line({{0.25, 0.5}, {0.75, 0.5}});
        line.curve.origin[0] = 1;
        double *record = nullptr;
        ASSERT_EQ(make_edge_uv_record(&line.curve, 3, 1, 0, 0, &record), 0);
        int units = 0;
        edge_geometry_length(record, &units);
        EXPECT_EQ(units, 10);
        edge_geometry_to_big_endian(record);
        if (!mvs) {
            // The debug listing reads the file-order record back: ranges,
            // local parameters, counts, then the segment's halves and its u
            // and v coefficients.
            print_edge_uv_record(record);
            EXPECT_NE(progress_text().find("1 1 0 0\n0.000000\n1.000000\n1 0 0 0\n6 2 20 0\n2 1 0 0\n"
                                           "0.250000   0.500000   \n0.500000   0.000000   \n\n"),
                      std::string::npos)
                << progress_text();
        }
        if (mvs) edge_geometry_to_ibm(record);
        catia_writer.index_words = 7;
        catia_writer.sequence_number = 12;
        uint8_t *data = nullptr;
        int size = 0;
        ASSERT_EQ(make_edge_data_record(units, record, &data, &size), 0);
        // The segment starts at u = 1.25 on a surface of three u patches:
        // patch 2, constant term 0.25 within it.
        Expect x;
        x.mvs = mvs;
        x.be32(7).be32(14).bytes({0, 1}).be16(2).be32(12);
        x.be16(1).be16(3).be32(4).be16(1).be16(1).be16(0).be16(0).dbl(0).dbl(1);
        x.be16(2).be16(2).be32(8).be16(1).be16(0).be16(0).be16(0);
        x.be16(6).be16(2).be16(20).be16(0).be16(2).be16(1).be16(0).be16(0).dbl(0.25).dbl(0.5).dbl(0.5).dbl(0);
        EXPECT_EQ(bytes_of(data, size), x.b);
        EXPECT_EQ(size, 112);
        free(data);
        free(record);
    }
}

TEST_F(Element_records, EdgeSegmentRangesOfTrimmedCurves)
{
    struct Case {
        double start, end;
        int first, last;
        double local_start, local_end;
    };
    // Breaks 0, 1, 2, 3.
    const Case cases[] = {
        {1.0, 1.5, 2, 2, 0.0, 0.5},
        {0.5, 3.0, 1, 3, 0.5, 1.0},
        {-1.0, 2.25, 1, 3, 0.0, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        Uv_line line({{0, 0.5}, {1, 0.5}, {2, 0.5}, {3, 0.5}});
        line.curve.trim = 1;
        line.curve.extents[0] = c.start;
        line.curve.extents[1] = c.end;
        double *record = nullptr;
        ASSERT_EQ(make_edge_uv_record(&line.curve, 1, 1, 0, 0, &record), 0);
        EXPECT_EQ(native_half(record, 0), c.first);
        EXPECT_EQ(native_half(record, 1), c.last);
        EXPECT_DOUBLE_EQ(record[1], c.local_start);
        EXPECT_DOUBLE_EQ(record[2], c.local_end);
        EXPECT_EQ(native_half(record + 3, 0), 3);
        free(record);
    }
    // Curves whose counts disagree are refused.
    Uv_line bad({{0, 0}, {1, 0}});
    bad.curve.degree = 3;
    double *record = nullptr;
    EXPECT_EQ(make_edge_uv_record(&bad.curve, 1, 1, 0, 0, &record), ENCODER_REFUSED);
    EXPECT_EQ(record, nullptr);
}

TEST_F(Element_records, RepairDropsShortUvSegmentsTowardsTheirPatch)
{
    // Degree-1 (u, v) polylines; a segment shorter than the repair tolerance
    // (0.01) goes by the (u, v) rule: a short last segment is dropped and its
    // neighbour kept as it was; a short first segment that starts in
    // another patch than the rest is dropped, so the edge starts in the
    // next patch; a curve of short segments only keeps none. Without repair
    // every segment stays.
    struct Case {
        const char *name;
        std::vector<std::array<double, 2>> uv;
        int repair, segments;
        int u_patch;
        double u0, u1, v0, v1;  // the first segment's patch-relative coefficients
    };
    const Case cases[] = {
        {"short last", {{0.2, 0.2}, {0.6, 0.4}, {0.605, 0.4}}, 1, 1, 1, 0.2, 0.4, 0.2, 0.2},
        {"short first across a patch border", {{0.998, 0.5}, {1.002, 0.5}, {1.5, 0.5}}, 1, 1, 2, 0.002, 0.498,
         0.5, 0},
        {"short only", {{0.5, 0.5}, {0.505, 0.5}}, 1, 0, 0, 0, 0, 0, 0},
        {"repair off", {{0.998, 0.5}, {1.002, 0.5}, {1.5, 0.5}}, 0, 2, 1, 0.998, 0.004, 0.5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh(0);
        Uv_line line(c.uv);
        double *record = nullptr;
        ASSERT_EQ(make_edge_uv_record(&line.curve, 2, 1, c.repair, 0.01, &record), 0);
        int units = 0;
        edge_geometry_length(record, &units);
        EXPECT_EQ(native_half(record + 3, 0), c.segments);
        EXPECT_EQ(units, 4 + 6 * c.segments);
        if (c.segments > 0) {
            EXPECT_EQ(native_half(record + 5, 0), c.u_patch);
            EXPECT_NEAR(record[6], c.u0, 1e-12);
            EXPECT_NEAR(record[7], c.u1, 1e-12);
            EXPECT_NEAR(record[8], c.v0, 1e-12);
            EXPECT_NEAR(record[9], c.v1, 1e-12);
        }
        free(record);
    }
}

// A rational Bezier (u, v) arc of the degree: p + 1 points on a quarter
// turn, weights rising and falling, knots clamped at 0 and 1.
struct Uv_rational_arc {
    std::vector<double> points, knots;
    Gco_pcurve curve{};
    explicit Uv_rational_arc(int p)
    {
        for (int k = 0; k <= p; ++k) {
            const double a = M_PI / 2 * k / p;
            const double w = 1.0 + 0.5 * std::sin(2 * a);
            points.insert(points.end(), {0.5 + 0.25 * std::cos(a), 0.5 + 0.25 * std::sin(a), 0, w});
        }
        knots.assign(size_t(p), 0.0);
        knots.insert(knots.end(), size_t(p), 1.0);
        curve.gco_type = 6;
        curve.type = 'n';
        curve.degree = short(p);
        curve.npoints = short(p + 1);
        curve.rational = 1;
        curve.points = points.data();
        curve.knots = knots.data();
    }
};

TEST_F(Element_records, FailedRationalOptimisationLeavesAnEmptySegmentRecord)
{
    // With the optimisation on, a degree the fit cannot start from (15,
    // as many as its samples) fails; the element is still written, with
    // an empty record. Degree 2 fits, and degree 15 converts without the
    // optimisation: only the optimisation's failure empties the record.
    struct Case {
        int degree, surfopt;
        bool empty;
    };
    for (const Case &c : {Case{15, 1, true}, Case{2, 1, false}, Case{15, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "degree " << c.degree << " surfopt " << c.surfopt);
        fresh(0);
        catia_write_options.surfopt = c.surfopt;
        catia_write_options.surfopt_tol = 1e-3;
        Uv_rational_arc arc(c.degree);
        const size_t before = progress_text().size();
        double *record = nullptr;
        ASSERT_EQ(make_edge_uv_record(&arc.curve, 1, 1, 0, 0, &record), 0);
        ASSERT_NE(record, nullptr);
        const bool said =
            progress_text().find("Error in rational edge curve optimisation\n", before) != std::string::npos;
        EXPECT_EQ(said, c.empty) << progress_text();
        int units = 0;
        edge_geometry_length(record, &units);
        if (!c.empty) {
            EXPECT_GE(native_half(record + 3, 0), 1);
            EXPECT_GT(units, 4);
            free(record);
            continue;
        }
        // Head fields all 0: no segment range, no local parameters, no
        // segment.
        EXPECT_EQ(units, 4);
        EXPECT_EQ(bytes_of(reinterpret_cast<const uint8_t *>(record), 32), Bytes(32, 0));
        edge_geometry_to_big_endian(record);
        catia_writer.index_words = 7;
        catia_writer.sequence_number = 12;
        uint8_t *data = nullptr;
        int size = 0;
        ASSERT_EQ(make_edge_data_record(units, record, &data, &size), 0);
        // The two sub-records: the range and parameters (type 3), the
        // segment count alone (type 2).
        const Bytes r = bytes_of(data, size);
        EXPECT_EQ(size, 64);
        EXPECT_EQ(subrecords(r), (std::vector<std::pair<int, int>>{{3, 4}, {2, 2}}));
        EXPECT_EQ(Bytes(r.begin() + 16, r.end()),
                  Expect().be16(1).be16(3).be32(4).zeros(24).be16(2).be16(2).be32(2).zeros(8).b);
        free(data);
        free(record);
    }
    catia_write_options.surfopt = 0;
}

TEST(Edge_geometry, PatchesAndDisplayPoints)
{
    struct Case {
        std::vector<double> coefficients;  // a0, b0, a1, b1
        int u_patch, v_patch;
        double a0, b0;
    };
    // A start just below a border counts as on it in v (5e-5), not in u
    // (5e-6); on a border the segment's direction picks the patch.
    const Case cases[] = {
        {{1.99996, 1.99996, 0.5, 0.5}, 2, 3, 0.99996, -0.00004},
        {{1.99996, 1.99996, 0.5, -0.5}, 2, 2, 0.99996, 0.99996},
        {{2.0, 0.0, -0.5, 0.25}, 2, 1, 1.0, 0.0},
        {{5.0, 3.0, 0.5, 0.5}, 3, 3, 3.0, 1.0},
    };
    for (const Case &c : cases) {
        double block[10] = {};
        fill_edge_geometry(1, 1, 0, 1, 1, 1, c.coefficients.data(), 3, 3, block);
        EXPECT_EQ(native_half(block + 5, 0), c.u_patch);
        EXPECT_EQ(native_half(block + 5, 1), c.v_patch);
        EXPECT_NEAR(block[6], c.a0, 1e-12);
        EXPECT_NEAR(block[8], c.b0, 1e-12);
    }
    struct Count {
        int total, segments, points;
    };
    for (const Count &c : {Count{30, 2, 16}, Count{5, 2, 4}, Count{0, 2, 20}, Count{1, 1, 20}, Count{1000, 1, 20},
                           Count{500, 1, 500}}) {
        catia_writer.last_curve_display_total = c.total;
        std::vector<double> k(4 * size_t(c.segments), 0.0), block(4 + 6 * size_t(c.segments), 0.0);
        fill_edge_geometry(1, c.segments, 0, 1, c.segments, 1, k.data(), 1, 1, block.data());
        EXPECT_EQ(native_half(block.data() + 4, 2), c.points) << c.total << " over " << c.segments;
    }
    catia_writer.last_curve_display_total = 0;
}

TEST_F(Element_records, EdgeCurveDisplayTotalReachesTheEdgeRecord)
{
    // The edge's 3D curve, a straight string of 40 mm, sets the display
    // total (1 + 40 / 15 = 3) that the edge's (u, v) segment then takes.
    fresh(0);
    const double points[6] = {1, 2, 3, 41, 2, 3};
    Gco_data curve{};
    curve.entity = create_string(GCO_STRING_ARRAY, 2, points, GCO_STRING_END);
    ASSERT_NE(curve.entity, nullptr);
    EXPECT_EQ(compute_edge_curve_display(&curve, -1), 0);
    Gco_string *string = static_cast<Gco_string *>(curve.entity);
    free_string(&string);
    EXPECT_EQ(catia_writer.last_curve_display_total, 3);
    Uv_line line({{0.25, 0.5}, {0.75, 0.5}});
    double *record = nullptr;
    ASSERT_EQ(make_edge_uv_record(&line.curve, 1, 1, 0, 0, &record), 0);
    EXPECT_EQ(native_half(record + 4, 2), 3);
    free(record);
}

TEST_F(Element_records, EdgeCurveCheckAndLenientWordRead)
{
    Gco_data point{};
    int entity[4] = {GCO_POINT, 0, 0, 0};
    point.entity = entity;
    EXPECT_EQ(compute_edge_curve_display(&point, 1), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("ERROR calculating edge curve - invalid geometric curve type"), std::string::npos) << text;

    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(fwrite(bytes, 1, 10, f), 10u);
    fseek(f, 3, SEEK_SET);
    struct Case {
        long position;
        int status;
        std::vector<uint8_t> word;
    };
    for (const Case &c : {Case{2, 0, {5, 6, 7, 8}}, Case{3, 0, {9, 10, 0, 0}}, Case{4, -1, {0, 0, 0, 0}}}) {
        uint8_t word[4] = {0, 0, 0, 0};
        EXPECT_EQ(read_file_word_lenient(f, "t", c.position, word), c.status) << c.position;
        EXPECT_EQ(std::vector<uint8_t>(word, word + 4), c.word);
        EXPECT_EQ(ftell(f), 3);
    }
    // The strict reader, which the ring patches use, refuses the part word
    // that the lenient one passes as read, and agrees on every whole word.
    uint8_t word[4] = {0, 0, 0, 0};
    EXPECT_LT(read_file_word(f, "t", 3, word), 0);
    EXPECT_EQ(read_file_word(f, "t", 2, word), 0);
    EXPECT_EQ(std::vector<uint8_t>(word, word + 4), (std::vector<uint8_t>{5, 6, 7, 8}));
    fclose(f);
}

}  // namespace edge_records_test
