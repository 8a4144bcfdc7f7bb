// Curve, conic, surface and plane elements: the converters checked by
// evaluating their power-basis segments and patches against the GCO
// geometry, the trim and view-interval mapping, the records the writers
// append (byte by byte for small cases worked out by hand), and models of
// these elements read back through the reader's decoders.
#include "catia4/write/records/elements/freeform_writers.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/records/elements/conic_definition.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/elements/entity_writers.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "catia4/write/records/elements/display_numerics.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace freeform_writers_test {

using namespace record_test;

// ---- native records ------------------------------------------------------------------------

struct Record_deleter {
    // The converters hand their record back as a bare block of doubles, which this code releases
    // with free. The default deleter of unique_ptr would call delete on memory that did not come
    // from new.
    void operator()(double *p) const { free(p); }
};
using Record = std::unique_ptr<double, Record_deleter>;

// The head of a native curve record.
struct Curve_head {
    // Segment numbers count from 1. The parameters are local: start is measured 0 to 1 inside
    // segment first and end inside segment last, so a span from 0.5 to 1.5 reads first 1, last 2,
    // start 0.5, end 0.5.
    int first, last, segments;
    double start, end;
};
Curve_head curve_head(const double *r)
{
    // Word 0 holds first and last as two halves, words 1 and 2 the two parameters, and the first
    // half of word 3 the segment count. The segments follow from word 4.
    return {native_half(r, 0), native_half(r, 1), native_half(r + 3, 0), r[1], r[2]};
}

// Point of segment s (from 1) of a native curve record at local t.
void curve_record_point(const double *r, int s, double t, double p[3])
{
    // Segments differ in length with their order, so segment s is found only by walking over those
    // before it. The first half of a segment is its own length in words, header included. The
    // count s is not checked against the record.
    const double *seg = r + 4;
    for (int k = 1; k < s; ++k) seg += native_half(seg, 0);
    // The second half of a segment is its order m. Three runs of m coefficients follow, x, then y,
    // then z, lowest power first, which is why the Horner loop starts at m - 1.
    const int m = native_half(seg, 1);
    for (int a = 0; a < 3; ++a) {
        const double *c = seg + 1 + a * m;
        double v = 0;
        for (int k = m - 1; k >= 0; --k) v = v * t + c[k];
        p[a] = v;
    }
}

// Turns plain x, y, z triples into the four values a point that the create calls take, with weight
// 1. One or two numbers left over at the end are dropped.
std::vector<double> points4(std::initializer_list<double> xyz)
{
    std::vector<double> out;
    std::vector<double> in(xyz);
    for (size_t k = 0; k + 2 < in.size(); k += 3) out.insert(out.end(), {in[k], in[k + 1], in[k + 2], 1.0});
    return out;
}

struct Pcurve_deleter {
    // The free routine takes the address of the pointer. Here that is the deleter's own copy, so
    // anything written back through it does not reach the unique_ptr.
    void operator()(Gco_pcurve *p) const { free_pcurve(&p); }
};
using Pcurve = std::unique_ptr<Gco_pcurve, Pcurve_deleter>;

// Five points of degree 3 give 5 - 3 = 2 segments, with breakpoints 0, 1 and 2. The mapping cases
// in the tests below rest on these numbers.
Pcurve cubic_bspline()
{
    // The points lie on no line or plane, so a coordinate swapped or dropped in conversion shows
    // up in the comparison.
    const std::vector<double> p = points4({0, 0, 0, 1, 2, 0, 3, 3, 1, 5, 1, 2, 7, 4, 0});
    return Pcurve(create_pcurve(GCO_CREATE_PCURVE_S, 3, 5, p.data()));
}

// Every segment of a record, 20 parameters each, lies on the curve where
// the segment's breakpoints say (uniform breakpoints 0, 1, 2, ... here).
void expect_on_curve(const double *r, Gco_pcurve *c, double lo, double tol)
{
    // Segment s covers [lo + s - 1, lo + s]. Since k / 19 reaches both 0 and 1, a shared
    // breakpoint is checked from the segments on both sides of it.
    const Curve_head h = curve_head(r);
    for (int s = 1; s <= h.segments; ++s)
        for (int k = 0; k < 20; ++k) {
            const double t = k / 19.0, u = lo + (s - 1) + t;
            double expect[3], got[3];
            // A failed ASSERT returns from this helper only. The calling test is marked as failed
            // but carries on after the call.
            ASSERT_EQ(eval_pcurve_points(c, 1, &u, 0, expect), 0);
            curve_record_point(r, s, t, got);
            // The allowance is absolute near zero and relative for large coordinates: with tol
            // 1e-12 a coordinate of 100 may be off by about 1e-10.
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], expect[a], tol * (1 + std::fabs(expect[a]))) << s << " " << t;
        }
}

class Freeform_records : public Element_records {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, as the lines below change the writer state it
        // prepares.
        Element_records::SetUp();
        // Size limits scale with this value: 1e-7 of a 1000 model is 1e-4. Tests that call fresh
        // for a new case and depend on the size set it again afterwards.
        catia_writer.model_size = 1000.0;
        catia_writer.pick = catia_writer.show = 1;
    }
};

// ---- curve converters -------------------------------------------------------------------------

TEST_F(Freeform_records, BsplineSegmentsLieOnTheCurveWithTheirTrimMapped)
{
    Pcurve c = cubic_bspline();
    // The seven knots become 0, 10, 40, 90, 160, 250 and 360. A converter that used them would put
    // the breakpoints far from 0, 1 and 2 and miss the expected heads.
    ASSERT_TRUE(c);
    // Stored knots are not the ones used: spoil them.
    for (int k = 0; k < 7; ++k) c->knots[k] = 10.0 * k * k;
    struct Case {
        int trim;
        double start, end;
        Curve_head head;
    };
    // With breakpoints 0, 1, 2 an end of 1.5 is segment 2 at 0.5. A start right on breakpoint 1
    // counts as segment 2 at 0, not segment 1 at 1, while the end 2 stays in segment 2 at 1. Equal
    // extents are accepted and give a range of one point.
    const Case cases[] = {
        {0, 0, 0, {1, 2, 2, 0.0, 1.0}},
        {1, 0.5, 1.5, {1, 2, 2, 0.5, 0.5}},
        {1, 1.0, 2.0, {2, 2, 2, 0.0, 1.0}},
        {1, 0.25, 0.25, {1, 1, 2, 0.25, 0.25}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.start);
        // The trim moves only the range in the record's head. Both segments are still expected in
        // full, which is why the segment count is 2 in these cases.
        c->trim = short(k.trim);
        c->extents[0] = k.start;
        c->extents[1] = k.end;
        Record r(bspline_to_catia_curve_data(c.get()));
        ASSERT_TRUE(r);
        // 4 head words and two segments of 16: one word of header, 3 x 4 coefficients and three
        // words for the display box of six floats.
        EXPECT_EQ(curve_record_words(r.get()), 36);
        const Curve_head h = curve_head(r.get());
        EXPECT_EQ(h.first, k.head.first);
        EXPECT_EQ(h.last, k.head.last);
        EXPECT_EQ(h.segments, 2);
        EXPECT_DOUBLE_EQ(h.start, k.head.start);
        EXPECT_DOUBLE_EQ(h.end, k.head.end);
        EXPECT_EQ(native_half(r.get() + 4, 1), 4);
        // The comparison needs the curve on uniform knots and untrimmed, with u running from 0 to
        // 2. It must come after the conversion, which has to see the spoiled knots, and the knots
        // are spoiled again below for the next case.
        make_uniform_knots(3, 7, c->knots);
        c->trim = 0;
        expect_on_curve(r.get(), c.get(), 0.0, 1e-12);
        for (int k2 = 0; k2 < 7; ++k2) c->knots[k2] = 10.0 * k2 * k2;
    }
}

TEST_F(Freeform_records, NurbsSegmentsWithOriginAndRationalWeights)
{
    // A rational quadratic on knots 2 .. 4: exact weights give segments of
    // degree 9 that must stay on the curve closely.
    const double pts[] = {0, 0, 0, 1, 1, 2, 0, 0.5, 3, 2, 1, 1, 4, 0, 0, 2};
    // Four points of degree 2 take 4 + 2 - 1 = 5 knots in this convention, with the end knots
    // repeated twice rather than three times. The distinct values 2, 3, 4 bound two segments.
    const double knots[] = {2, 2, 3, 4, 4};
    // With an origin away from zero, converter and evaluator must agree on how it enters the
    // coordinates.
    const double origin[] = {100, -50, 7}, range[] = {2, 4};
    Pcurve c(create_pcurve(GCO_CREATE_PCURVE_N, 2, 4, pts, knots, origin, 0, range, 0, 1));
    ASSERT_TRUE(c);
    Record r(pcurve_to_catia_curve_data(c.get()));
    ASSERT_TRUE(r);
    const Curve_head h = curve_head(r.get());
    EXPECT_EQ(h.segments, 2);
    // The half holds the order, which is the degree plus one, so 10 stands for degree 9.
    EXPECT_EQ(native_half(r.get() + 4, 1), 10);
    // Polynomials can only approximate a rational curve, hence 1e-6 here against 1e-12 for the
    // equal weights below. The first breakpoint is 2, so lo is 2.
    expect_on_curve(r.get(), c.get(), 2.0, 1e-6);

    // Equal weights: polynomial, of the curve's own order, exact.
    for (int k = 0; k < 4; ++k) c->points[4 * k + 3] = 1.0;
    // The same curve is converted again after its weights were changed in place. Order 3 shows
    // that the test for equal weights looks at the points and not at how the curve was created.
    Record p(pcurve_to_catia_curve_data(c.get()));
    EXPECT_EQ(native_half(p.get() + 4, 1), 3);
    expect_on_curve(p.get(), c.get(), 2.0, 1e-12);
}

TEST_F(Freeform_records, NurbsTrimIsClampedOrRefused)
{
    struct Case {
        double start, end;
        bool warned, empty;
    };
    // A start of -1e-6 is reset to 0 with a warning, and one of -1e-7 is reset silently as
    // rounding noise. A start beyond the end cannot be repaired, so the result is an empty record,
    // which is still a block to be freed and not a null pointer.
    const Case cases[] = {
        {-1e-6, 1.5, true, false},
        {-1e-7, 1.5, false, false},
        {1.5, 0.5, false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.start);
        fresh(0);
        catia_writer.model_size = 1000.0;
        const std::vector<double> p = points4({0, 0, 0, 1, 2, 0, 3, 3, 1, 5, 1, 2, 7, 4, 0});
        const double knots[] = {0, 0, 0, 1, 2, 2, 2};
        const double ext[2] = {k.start, k.end}, origin[3] = {0, 0, 0};
        Pcurve c(create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, p.data(), knots, origin, 1, ext));
        // The log may already hold text, so only what is written after this mark is searched.
        const size_t mark = progress_text().size();
        Record r(pcurve_to_catia_curve_data(c.get()));
        ASSERT_TRUE(r);
        EXPECT_EQ(curve_record_is_empty(r.get()), k.empty);
        const std::string text = progress_text().substr(mark);
        EXPECT_EQ(text.find("Warning - trim curve start parameter") != std::string::npos, k.warned);
        EXPECT_EQ(text.find("Value reset to 0.000000") != std::string::npos, k.warned);
        if (k.empty) {
            EXPECT_NE(text.find("Error in curve data"), std::string::npos);
            EXPECT_NE(text.find("   trim curve start parameter > end parameter"), std::string::npos);
        } else {
            // The reset is made in the curve itself, not just in the record, so code that reads
            // the extents later sees 0. The comparison is exact, since the value is set and not
            // computed.
            EXPECT_EQ(c->extents[0], 0.0);
            EXPECT_EQ(curve_head(r.get()).first, 1);
            EXPECT_EQ(curve_head(r.get()).start, 0.0);
        }
    }
}

TEST_F(Freeform_records, BezierOfOneSegmentAndItsCollapse)
{
    // Four points of degree 3 make a single cubic over 0 to 1, so the untrimmed range begins and
    // ends in segment 1.
    const std::vector<double> p = points4({1, 1, 1, 2, 3, 1, 4, 3, 0, 5, 1, 1});
    Pcurve c(create_pcurve(GCO_CREATE_PCURVE_Z, 3, 4, p.data()));
    Record r(bezier_to_catia_curve_data(c.get()));
    const Curve_head h = curve_head(r.get());
    EXPECT_EQ(h.first, 1);
    EXPECT_EQ(h.last, 1);
    EXPECT_EQ(h.segments, 1);
    EXPECT_EQ(curve_record_words(r.get()), 4 + 16);
    for (int k = 0; k <= 10; ++k) {
        const double t = k / 10.0;
        double expect[3], got[3];
        ASSERT_EQ(eval_pcurve_points(c.get(), 1, &t, 1, expect), 0);
        curve_record_point(r.get(), 1, t, got);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], expect[a], 1e-12);
    }
    // Chord and start tangent below 1e-7 of the model size: nothing to draw.
    const std::vector<double> q = points4({1, 1, 1, 1, 1, 1 + 1e-5, 1, 1, 1});
    // The curve goes out and back, so its chord is 0, and its start tangent is 2 x 1e-5 = 2e-5.
    // The limit for this model size is 1e-7 x 1000 = 1e-4, so both fall below it.
    Pcurve d(create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, q.data()));
    Record e(bezier_to_catia_curve_data(d.get()));
    EXPECT_TRUE(curve_record_is_empty(e.get()));
    // Counts that disagree are refused before the points are read.
    d->npoints = 9;
    // Degree 2 goes with three points, and three are what the array holds. Reading nine would run
    // past its end, so the counts have to be compared first.
    Record f(bezier_to_catia_curve_data(d.get()));
    EXPECT_TRUE(curve_record_is_empty(f.get()));
}

TEST_F(Freeform_records, ViewIntervalsMappedOntoSegments)
{
    // Intervals in curve parameters: inside, across a breakpoint, and one
    // starting at the curve's end (the empty range of the last segment).
    const double ranges[][2] = {{0.25, 0.75}, {0.5, 1.5}, {2.0, 2.0}};
    // An entry takes 32 bytes. Its interval enters as two native doubles from byte 16, and the
    // conversion puts the segment numbers into the halves at bytes 8 and 10. The length beside it
    // is in bytes, 3 x 32 = 96.
    catia_writer.pending_curve_views = static_cast<uint8_t *>(calloc(3, 32));
    catia_writer.pending_curve_views_length = 96;
    for (int e = 0; e < 3; ++e) memcpy(catia_writer.pending_curve_views + 32 * e + 16, ranges[e], 16);
    Pcurve c = cubic_bspline();
    // Besides returning the record, the conversion rewrites the pending entries in place, so they
    // must be set up before this call.
    Record r(bspline_to_catia_curve_data(c.get()));
    const uint8_t *v = catia_writer.pending_curve_views;
    struct Mapped {
        int first, last;
        double start, end;
    };
    // 0.5 to 1.5 crosses breakpoint 1 and becomes segment 1 at 0.5 through segment 2 at 0.5. The
    // parameter 2 is the curve's end: it maps to segment 2 at 1, since there is no segment 3 to
    // start.
    const Mapped expect[] = {{1, 1, 0.25, 0.75}, {1, 2, 0.5, 0.5}, {2, 2, 1.0, 1.0}};
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        const Bytes entry(v + 32 * e, v + 32 * e + 32);
        // The segment numbers are already big-endian as in the file, while the two parameters are
        // still native doubles and are copied out with memcpy.
        EXPECT_EQ(be16_at(entry, 8), expect[e].first);
        EXPECT_EQ(be16_at(entry, 10), expect[e].last);
        double ends[2];
        memcpy(ends, v + 32 * e + 16, 16);
        EXPECT_DOUBLE_EQ(ends[0], expect[e].start);
        EXPECT_DOUBLE_EQ(ends[1], expect[e].end);
    }
}

// ---- curve elements ---------------------------------------------------------------------------

struct Appended {
    // Data and index records in the order they were appended. In these tests entry k of one
    // belongs with entry k of the other.
    std::vector<Bytes> data, index;
};
Appended appended_records()
{
    Appended a;
    const Bytes d = stream_bytes(data_stream()), x = stream_bytes(index_stream());
    // Lengths count 8-byte words: a data record has its length in the 32 bits at byte 4, an index
    // record in its first half. A zero length marks the end of what was written, and stopping
    // there also keeps the loop from standing still.
    for (size_t at = 0; at + 8 <= d.size() && be32_at(d, at + 4) != 0; at += 8 * be32_at(d, at + 4))
        a.data.emplace_back(d.begin() + long(at), d.begin() + long(at + 8 * be32_at(d, at + 4)));
    for (size_t at = 0; at + 2 <= x.size() && be16_at(x, at) != 0; at += 8 * size_t(be16_at(x, at)))
        a.index.emplace_back(x.begin() + long(at), x.begin() + long(at + 8 * size_t(be16_at(x, at))));
    return a;
}

TEST_F(Freeform_records, LineLikeCurveRecordsByteForByte)
{
    // Expect gets the same mvs flag as the writer, so one list of values serves for the bytes of
    // both formats.
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        fresh(mvs);
        catia_writer.model_size = 1000.0;
        catia_writer.pick = catia_writer.show = 1;
        const std::vector<double> p = points4({0, 0, 0, 30, 0, 0});
        Pcurve c(create_pcurve(GCO_CREATE_PCURVE_Z, 1, 2, p.data()));
        Record r(bezier_to_catia_curve_data(c.get()));
        // The result starts at -1 so that a writer that never sets it fails the check.
        int slots[2] = {0, 0}, result = -1;
        write_poly_curve_element(r.get(), slots, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(slots[0], 1);
        const Appended a = appended_records();
        ASSERT_EQ(a.data.size(), 2u);
        ASSERT_EQ(a.index.size(), 2u);
        Expect ident;
        ident.mvs = mvs;
        // Length 4 words: two for the record head, one for the block head and one for the eight
        // characters of the name. The block head carries its own length, 2.
        ident.be32(1).be32(4).bytes({0, 1}).be16(1).be32(4).be16(1).be16(1).be32(2).text("*CRV1   ");
        EXPECT_EQ(a.data[0], ident.b);
        // Geometry: range, one segment of order 2 (display count 3 for 30 mm
        // at 15 mm a piece, box widened by 0.02), display block (length,
        // segment length, gap and closing angle).
        Expect g;
        g.mvs = mvs;
        // The record's 22 words are its head of 2 and three blocks of 4, 12 and 4. A block's
        // length includes its head word, so changing one block means changing this total too.
        g.be32(7).be32(22).bytes({128, 1}).be16(3).be32(5);
        g.be16(1).be16(3).be32(4).be16(1).be16(1).zeros(4).dbl(0).dbl(1);
        g.be16(2).be16(2).be32(12).be16(1).be16(111).zeros(4);
        // The segment is 10 words long: one of header, 3 x 2 coefficients and three of box. x runs
        // as 0 + 30t, while y and z stay 0.
        g.be16(10).be16(2).be16(3).be16(0).dbl(0).dbl(30).dbl(0).dbl(0).dbl(0).dbl(0);
        g.flt(-0.02).flt(30.02).flt(-0.02).flt(0.02).flt(-0.02).flt(0.02);
        // Total length and segment length are both 30, as there is one segment. The gap between
        // the ends is also 30, and a straight line turns through no angle.
        g.be16(3).be16(45).be32(4).dbl(30).dbl(30).flt(30).flt(0);
        EXPECT_EQ(a.data[1], g.b);
        EXPECT_EQ(a.index[0][4], 3);
        // The index gives the data record's place as a word number from 1. The identifier fills
        // words 1 to 4, so the geometry starts at word 5.
        EXPECT_EQ(be32_at(a.index[0], 20), 1u);
        EXPECT_EQ(a.index[1][4], 247);
        EXPECT_EQ(be32_at(a.index[1], 20), 5u);
        EXPECT_EQ(last_in_list(1), 7);
        EXPECT_EQ(catia_writer.counters[MODEL_CURVES], 2);
    }
}

TEST_F(Freeform_records, CurvePassesFollowTheSolideMode)
{
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        fresh(0);
        catia_writer.model_size = 1000.0;
        // Mode 0 writes one named element and fills the first slot, mode 3 writes only the repeat
        // pass and fills the second, and mode 2 does both. It is set after fresh, which begins the
        // case anew.
        catia_writer.solide = mode;
        Pcurve c = cubic_bspline();
        Record r(bspline_to_catia_curve_data(c.get()));
        int slots[2] = {0, 0}, result = -1;
        write_poly_curve_element(r.get(), slots, &result);
        ASSERT_EQ(result, 0);
        const Appended a = appended_records();
        const size_t passes = mode == 2 ? 2 : 1;
        ASSERT_EQ(a.data.size(), 2 * passes);
        EXPECT_EQ(slots[0] != 0, mode != 3);
        EXPECT_EQ(slots[1] != 0, mode != 0);
        // The repeat pass carries no identifier and sits in list 4.
        EXPECT_EQ(a.data.back().size() > 16u, true);
        // This is the first record of the last pass. A named identifier is 4 words, 32 bytes,
        // while the repeat pass leaves just the 16-byte head.
        EXPECT_EQ(a.data[2 * passes - 2].size(), mode == 0 ? 32u : 16u);
        EXPECT_EQ(catia_writer.lists[4].last >= 0, mode != 0);
    }
}

// ---- conics -------------------------------------------------------------------------------------

Gco_conic arc(double radius, double start, double end, double zc = 0)
{
    // An arc parallel to the xy plane at height zc, centred on (1, 2), with angles in radians.
    // Tests for other conics change type and hminor afterwards.
    Gco_conic c{};
    c.gco_type = 2;
    c.type = 'a';
    c.vertex = {1, 2, zc};
    c.hmajor = c.hminor = radius;
    c.start_angle = start;
    c.end_angle = end;
    for (int k = 0; k < 3; ++k) c.orient[k][k] = 1.0;
    return c;
}

TEST_F(Freeform_records, CircleWritesItsDefinitionPlaneOncePerConic)
{
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        fresh(0);
        catia_writer.model_size = 1000.0;
        catia_writer.solide = mode;
        catia_writer.current_layer = 9;
        Gco_conic c = arc(5, 0, 1.5);
        int slots[2] = {0, 0};
        ASSERT_EQ(create_catia_conic(1, &c, slots), 0);
        const Appended a = appended_records();
        const size_t passes = mode == 2 ? 2 : 1;
        // One plane, then an identifier and a geometry record for each pass, so mode 2 gives 1 + 2
        // x 2 = 5. The second pass shares the plane instead of writing another.
        ASSERT_EQ(a.data.size(), 1 + 2 * passes);
        // The plane: unnamed, type 4 subtype 24, the layer, list 0, counted
        // once per pass by the circle's geometry record.
        const Bytes &plane = a.index[0];
        EXPECT_EQ(plane[4], 4);
        EXPECT_EQ(plane[5], 24);
        EXPECT_EQ(plane[10], 9);
        EXPECT_EQ(last_in_list(0), 1);
        const Bytes x = stream_bytes(index_stream());
        EXPECT_EQ(be32_at(x, 32), uint32_t(passes));
        // Records run plane, identifier, geometry, so the geometry is number 2. Its values start
        // at byte 24, after the 16-byte record head and the 8-byte block head, and value k is at
        // 24 + 8k.
        const Bytes &g = a.data[2];
        // Values: 0, the centre in the plane (its origin), radius, 0, start,
        // end.
        EXPECT_EQ(read_be_double(&g[24 + 8]), 0.0);
        EXPECT_EQ(read_be_double(&g[24 + 16]), 0.0);
        EXPECT_EQ(read_be_double(&g[24 + 24]), 5.0);
        EXPECT_NEAR(read_be_double(&g[24 + 48]), 1.5, 1e-12);
    }
}

TEST_F(Freeform_records, ConicOutsideTheModelBecomesACurve)
{
    // The second height is exactly the model size and must still give a circle: the limit itself
    // belongs to the model.
    for (double z : {1500.0, 1000.0}) {
        SCOPED_TRACE(z);
        fresh(0);
        catia_writer.model_size = 1000.0;
        Gco_conic c = arc(5, 0, 1.5, z);
        int slots[2] = {0, 0};
        const size_t mark = progress_text().size();
        ASSERT_EQ(create_catia_conic(1, &c, slots), 0);
        const Appended a = appended_records();
        const bool curve = z > 1000.0;
        EXPECT_EQ(progress_text().substr(mark).find("Warn: Found conic on invalid plane converting to pcurve") != std::string::npos,
                  curve);
        // A curve element is two pairs, a circle three (with its plane).
        EXPECT_EQ(a.data.size(), curve ? 2u : 3u);
        // The geometry index entry is second for a curve and third for a circle, because the
        // circle's plane comes before its pair.
        EXPECT_EQ(a.index[curve ? 1 : 2][4], curve ? 247 : 248);
    }
}

// ---- surfaces and planes ------------------------------------------------------------------------

struct Psurface_deleter {
    void operator()(Gco_psurface *p) const { free_psurface(&p); }
};
using Psurface = std::unique_ptr<Gco_psurface, Psurface_deleter>;

// A wavy net of ncols x nrows points (weights 1).
std::vector<double> wavy_net(int ncols, int nrows)
{
    // The column index runs fastest, matching the order of the net in the create calls. The sine
    // bends the net differently along u and v, so exchanged directions cannot pass unnoticed.
    std::vector<double> p;
    for (int j = 0; j < nrows; ++j)
        for (int i = 0; i < ncols; ++i) p.insert(p.end(), {2.0 * i + 0.3 * j, 3.0 * j, std::sin(i + 2.0 * j), 1.0});
    return p;
}

// Every patch of a record on a 7 x 7 grid lies on the surface, patch (i, j)
// covering [u0 + i, u0 + i + 1] x [v0 + j, v0 + j + 1] (span scale 1 here).
void expect_on_surface(const double *r, Gco_psurface *s, double u0, double v0, double uspan, double vspan,
                       double tol)
{
    // Patches are stored with v running fastest: all of column i = 0 first, then the next. The
    // walk steps by the length in a patch's first half, so the loop order must match the storage
    // order.
    const int nu = native_half(r, 0), nv = native_half(r, 1);
    const double *patch = r + 4;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j, patch += native_half(patch, 0))
            for (int a = 0; a <= 6; ++a)
                for (int b = 0; b <= 6; ++b) {
                    const double u = a / 6.0, v = b / 6.0;
                    // A patch has local parameters 0 to 1, which are stretched to its knot span.
                    // With u0 = 1 and uspan = 2, local 0.5 in the first patch is surface parameter
                    // 2.
                    const double uv[2] = {u0 + (i + u) * uspan, v0 + (j + v) * vspan};
                    double expect[3], got[3];
                    ASSERT_EQ(eval_psurface_points(s, 1, uv, expect), 0);
                    eval_patch_point(patch, u, v, got);
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(got[k], expect[k], tol * (1 + std::fabs(expect[k]))) << i << j << " " << u << v;
                }
}

TEST_F(Freeform_records, SurfacePatchesLieOnTheirSurfaces)
{
    {
        SCOPED_TRACE("bezier 4 x 3");
        const std::vector<double> p = wavy_net(4, 3);
        Psurface s(create_psurface(GCO_CREATE_PSURFACE_Z, 3, 2, 4, 3, p.data()));
        ASSERT_TRUE(s);
        // The origin is moved after creation, so the conversion has to read it from the surface at
        // the time of the call.
        s->origin[0] = 10;
        Record r(bezier_to_catia_surface_data(s.get()));
        ASSERT_TRUE(r);
        // 4 head words and one patch of 3 x 4 x 3 = 36 coefficients plus 5 words of its own.
        EXPECT_EQ(surface_record_words(r.get()), 45);
        EXPECT_EQ(native_half(r.get() + 4, 1), 4);
        EXPECT_EQ(native_half(r.get() + 4, 2), 3);
        expect_on_surface(r.get(), s.get(), 0, 0, 1, 1, 1e-12);
    }
    {
        SCOPED_TRACE("uniform bspline, stored knots spoiled");
        const std::vector<double> p = wavy_net(5, 4);
        Psurface s(create_psurface(GCO_CREATE_PSURFACE_S, 3, 2, 5, 4, p.data()));
        ASSERT_TRUE(s);
        Record r(bspline_to_catia_surface_data(s.get()));
        ASSERT_TRUE(r);
        // Patches in a direction are points minus degree: 5 - 3 = 2 along u and 4 - 2 = 2 along v.
        EXPECT_EQ(native_half(r.get(), 0), 2);
        EXPECT_EQ(native_half(r.get(), 1), 2);
        expect_on_surface(r.get(), s.get(), 0, 0, 1, 1, 1e-12);
    }
    {
        SCOPED_TRACE("nurbs on its own knots");
        const std::vector<double> p = wavy_net(4, 3);
        // The u knots have one span, 1 to 3, and the v knots two, 0 to 0.5 and 0.5 to 1. That
        // gives the 1 x 2 patches and the span lengths 2 and 0.5 passed to the check.
        const double uk[] = {1, 1, 1, 3, 3, 3}, vk[] = {0, 0.5, 1, 1}, origin[] = {0, 0, 5};
        Psurface s(create_psurface(GCO_CREATE_PSURFACE_N, 3, 1, 4, 3, p.data(), 0, uk, vk, origin));
        ASSERT_TRUE(s);
        double *raw = nullptr;
        ASSERT_EQ(psurface_to_catia_surface_data(s.get(), &raw), 0);
        // On success the caller owns the block, so it goes into a Record at once. raw keeps its
        // old value as a plain copy.
        Record r(raw);
        EXPECT_EQ(native_half(r.get(), 0), 1);
        EXPECT_EQ(native_half(r.get(), 1), 2);
        expect_on_surface(r.get(), s.get(), 1, 0, 2, 0.5, 1e-12);
        // Counts that disagree with the arrays are refused.
        s->degree_u = 7;
        // raw still points at the block that r owns. A failed call must reset it to null, or a
        // caller could free or read a block that is not a new result.
        EXPECT_NE(psurface_to_catia_surface_data(s.get(), &raw), 0);
        EXPECT_EQ(raw, nullptr);
    }
}

TEST_F(Freeform_records, SurfaceAndPlanePassesFollowTheSolideMode)
{
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        fresh(0);
        catia_writer.model_size = 1000.0;
        catia_writer.solide = mode;
        const std::vector<double> p = wavy_net(4, 3);
        Psurface s(create_psurface(GCO_CREATE_PSURFACE_Z, 3, 2, 4, 3, p.data()));
        Record r(bezier_to_catia_surface_data(s.get()));
        int slots[2] = {0, 0}, result = -1;
        write_poly_surface_element(r.get(), slots, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(slots[0] != 0, mode != 3);
        EXPECT_EQ(slots[1] != 0, mode != 0);
        const double o[3] = {1, 2, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        int plane[2] = {0, 0};
        write_plane_element(1, o, u, v, plane, &result);
        ASSERT_EQ(result, 0);
        const Appended a = appended_records();
        const size_t passes = mode == 2 ? 2 : 1;
        // A surface and a plane have one data record a pass here, with no separate identifier pair
        // as curves have. The surface's records come first, then the plane's.
        ASSERT_EQ(a.data.size(), 2 * passes);
        for (size_t k = 0; k < passes; ++k) EXPECT_EQ(a.index[k][4], 5);
        // A plane's repeat pass is an unnamed plane in list 0.
        const Bytes &last_plane = a.index.back();
        EXPECT_EQ(last_plane[4], 4);
        if (mode != 0) {
            EXPECT_EQ(last_plane[5], 24);
        }
        // The surface leaves list 0 alone, so an entry there can only come from the plane's repeat
        // pass.
        EXPECT_EQ(last_in_list(0) != 0, mode != 0);
    }
}

TEST_F(Freeform_records, PlaneRecordsByteForByte)
{
    for (int mvs : {0, 1}) {
        for (int unnamed : {0, 1}) {
            SCOPED_TRACE(mvs * 10 + unnamed);
            fresh(mvs);
            catia_writer.pick = catia_writer.show = 1;
            catia_writer.current_layer = 6;
            // Origin and axes use distinct values, so that the order of the nine numbers in the
            // record can be told from the bytes.
            const double o[3] = {1, 2, 3}, u[3] = {0, 1, 0}, v[3] = {0, 0, -1};
            // The first slot is input as well as output: -1 asks for a plane without a name, and
            // the call replaces it with the number of the record written.
            int slots[2] = {unnamed ? -1 : 0, 0}, result = -1;
            write_plane_element(1, o, u, v, slots, &result);
            ASSERT_EQ(result, 0);
            EXPECT_EQ(slots[0], 1);
            const Appended a = appended_records();
            ASSERT_EQ(a.data.size(), 1u);
            Expect d;
            d.mvs = mvs;
            // 14 words are the head of 2, the name block of 2 and the plane block of 10, itself a
            // head word and nine doubles. Without a name 12 remain, there is one block instead of
            // two, and the plane block is numbered 1.
            d.be32(1).be32(unnamed ? 12 : 14).bytes({0, 1}).be16(unnamed ? 1 : 2).be32(4);
            if (!unnamed) d.be16(1).be16(1).be32(2).text("*PLN1   ");
            d.be16(unnamed ? 1 : 2).be16(2).be32(10);
            // The numbers go by coordinate and not by vector: x of origin, u and v, then their y,
            // then their z.
            d.dbl(1).dbl(0).dbl(0).dbl(2).dbl(1).dbl(0).dbl(3).dbl(0).dbl(-1);
            EXPECT_EQ(a.data[0], d.b);
            EXPECT_EQ(a.index[0][4], 4);
            EXPECT_EQ(a.index[0][10], 6);
            EXPECT_EQ(last_in_list(unnamed ? 0 : 1), 1);
        }
    }
}

TEST_F(Freeform_records, TabulatedCylinderWritesNothing)
{
    // The starting values differ from the expected result, so the -1 must have been written by the
    // call, and the slot proves untouched by keeping 123.
    int generator = 7, slot = 123, result = 0;
    const double d[3] = {0, 0, 1};
    write_tcyl_element(1, &generator, d, 0, 1, &slot, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(slot, 123);
    EXPECT_TRUE(stream_bytes(data_stream()).empty());
}

// ---- creators -------------------------------------------------------------------------------------

TEST_F(Freeform_records, ArcAnglesLoseTheirWholeTurns)
{
    struct Case {
        double start, end, v5, v6;
    };
    const double turn = 8 * std::atan(1.0);
    // The start is brought into 0 to one turn and the end moves by the same amount, which keeps
    // the sweep. From -1 to 0.5 becomes 5.283 to 6.783: the end may exceed a full turn, since
    // wrapping it by itself would put it before the start.
    const Case cases[] = {{7.0, 8.0, 7.0 - turn, 8.0 - turn}, {-1.0, 0.5, turn - 1.0, turn + 0.5}, {1.0, 2.0, 1.0, 2.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        fresh(0);
        catia_writer.model_size = 1000.0;
        Gco_conic a = arc(5, c.start, c.end);
        int slots[2] = {0, 0};
        ASSERT_EQ(create_catia_arc(1, &a, slots), 0);
        const Appended r = appended_records();
        const Bytes &g = r.data[2];
        EXPECT_NEAR(read_be_double(&g[24 + 40]), c.v5, 1e-9);
        EXPECT_NEAR(read_be_double(&g[24 + 48]), c.v6, 1e-9);
    }
}

TEST_F(Freeform_records, GcoConicsGiveTheirSevenValues)
{
    // Each kind through its GCO-side routine into the geometry record:
    // eccentricity, size, start and end (V0, V3, V5, V6). Angles go through
    // degrees and back without losing a digit.
    const double pi = 4 * std::atan(1.0);
    struct Case {
        char type;
        double hmajor, hminor, start, end;
        double v0, v3, v5, v6;
    };
    // For the ellipse sqrt(1 - 36/100) = 0.8. The parabola's -4 and 6 come out halved, as -2 and
    // 3. The hyperbola's end pi/4 becomes asinh(tan(pi/4)) = ln(1 + sqrt(2)), about 0.8814.
    const Case cases[] = {
        {'a', 5, 5, 0, 2 * pi, 0, 5, 0, 2 * pi},
        {'e', 10, 6, 0, 1, 0.8, 10, 0, 1},
        {'p', 2, 2, -4, 6, 1, 2, -2, 3},
        // Asymptote angle atan(3 / 4): eccentricity sqrt(9 / 16 + 1).
        {'h', 4, 3, 0, pi / 4, 1.25, 4, 0, std::log(1 + std::sqrt(2.0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        fresh(0);
        catia_writer.model_size = 1000.0;
        Gco_conic k = arc(c.hmajor, c.start, c.end);
        k.type = c.type;
        k.hminor = c.hminor;
        int slots[2] = {0, 0};
        const int status = c.type == 'a'   ? write_gco_circle(&k, slots)
                           : c.type == 'e' ? write_gco_ellipse(&k, slots)
                           : c.type == 'p' ? write_gco_parabola(&k, slots)
                                           : write_gco_hyperbola(&k, slots);
        ASSERT_EQ(status, 0);
        const Appended a = appended_records();
        // Three records, plane, identifier and geometry, must exist before number 2 is read.
        ASSERT_GE(a.data.size(), 3u);
        const Bytes &g = a.data[2];
        EXPECT_NEAR(read_be_double(&g[24]), c.v0, 1e-12);
        EXPECT_NEAR(read_be_double(&g[24 + 24]), c.v3, 1e-12);
        EXPECT_NEAR(read_be_double(&g[24 + 40]), c.v5, 1e-12);
        EXPECT_NEAR(read_be_double(&g[24 + 48]), c.v6, 1e-12);
    }
    // A circle its writer refuses says so on standard output.
    fresh(0);
    catia_writer.model_size = 1000.0;
    // A radius that is not a number gives the writer something it must refuse.
    Gco_conic bad = arc(std::nan(""), 0, 1);
    int slots[2] = {0, 0};
    // Capture has to start before the call and be collected before any check, so that a failure
    // message does not end up in the captured text.
    testing::internal::CaptureStdout();
    const int status = write_gco_circle(&bad, slots);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(status, 0);
    EXPECT_EQ(said, "circle error " + std::to_string(status) + "\n");
}

TEST_F(Freeform_records, EllipseTakesTheLargerHalfAxisFirst)
{
    Gco_conic e = arc(2, 0.0, 1.0);
    e.type = 'e';
    e.hminor = 5;
    int slots[2] = {0, 0};
    ASSERT_EQ(create_catia_ellipse(1, &e, slots), 0);
    const Appended r = appended_records();
    const Bytes &g = r.data[2];
    const double pi = 4 * std::atan(1.0);
    // Eccentricity of half-axes 5 and 2, major half-axis 5, both angles a
    // quarter turn on.
    EXPECT_NEAR(read_be_double(&g[24]), std::sqrt(1 - 4.0 / 25.0), 1e-12);
    EXPECT_NEAR(read_be_double(&g[24 + 24]), 5.0, 1e-12);
    EXPECT_NEAR(read_be_double(&g[24 + 40]), pi / 2, 1e-9);
    EXPECT_NEAR(read_be_double(&g[24 + 48]), 1.0 + pi / 2, 1e-9);
}

TEST_F(Freeform_records, CurveCreatorChoosesNurbsOnlyForTrueWeights)
{
    // Extents that an untrimmed curve does not follow: it runs over its knots.
    const double knots[] = {0, 0, 0, 0.5, 1, 1, 1}, origin[] = {0, 0, 0}, range[] = {0.25, 0.75};
    struct Case {
        double weight;
        const char *warning;
        int index_type;
    };
    // The index type tells the path taken: 46 when the weights are kept, 3 for the identifier of
    // an ordinary curve. A weight within 1e-8 of 1 counts as 1, and a negative one also leads to
    // the ordinary curve, with its own warning.
    const Case cases[] = {
        {2.0, nullptr, 46},
        {1.00000001, "Warning: Created Bezier curve because all weights == 1.0", 3},
        {-0.5, "Warning: Created Bezier curve because curve contains negative weights", 3},
    };
    // The expected lines are debug output, so both this switch and the level set in the loop are
    // raised. They are globals that outlive the test and are put back below.
    gco_progress_globals.debug = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.weight);
        fresh(0);
        catia_write_options.debug_level = 25;
        catia_writer.model_size = 1000.0;
        std::vector<double> p = points4({0, 0, 0, 1, 2, 0, 3, 3, 1, 5, 1, 2, 7, 4, 0});
        // Only the third point's weight departs from 1, so a single odd weight has to decide the
        // choice.
        p[4 * 2 + 3] = c.weight;
        Pcurve curve(create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, p.data(), knots, origin, 0, range, 0, 1));
        const size_t mark = progress_text().size();
        int element[2] = {0, 0};
        ASSERT_EQ(create_catia_curve(1, curve.get(), 1, element), 0);
        const std::string text = progress_text().substr(mark);
        if (c.warning) {
            EXPECT_NE(text.find(c.warning), std::string::npos);
        } else {
            // mult is a running count in a full knot vector, where each end knot has one more copy
            // than stored here: 3 + 1 = 4, then 5 with the single 0.5, then 5 + 4 = 9. In that
            // vector 0.5 has index 4. The range is 0 to 1 and not the extents 0.25 to 0.75.
            for (const char *line : {"----------- GCO PCURVE OBJECT STRUCTURE -----------", "nbvns    3",
                                     "mult[  0]  4", "mult[  1]  5", "mult[  2]  9", "vn[  4]      0.500000",
                                     "udeb         0.000000", "ufin         1.000000"})
                EXPECT_NE(text.find(line), std::string::npos) << line << text;
        }
        EXPECT_EQ(appended_records().index[0][4], c.index_type);
        // The writer must let go of the curve before returning, as it is freed at the end of this
        // pass of the loop.
        EXPECT_EQ(catia_writer.current_curve, nullptr);
    }
    catia_write_options.debug_level = 0;
    gco_progress_globals.debug = 0;
    Pcurve other = cubic_bspline();
    other->type = 'q';
    int element[2] = {0, 0};
    // A type that the creator does not know is reported by -1.
    EXPECT_EQ(create_catia_curve(1, other.get(), 0, element), -1);
}

TEST_F(Freeform_records, ConicEntitiesTooShortOrOffTheModel)
{
    Gco_entity_header header{};
    header.entity_type = 2;
    header.layer_number = 3;
    header.visible = 'y';
    struct Case {
        double radius, z;
        int status, index_type;
        const char *message;
    };
    // The first arc is 1e-4 x 1 radian = 1e-4 long: it returns 100 and appends nothing, marked by
    // index type 0. The second lies above the model size and succeeds as a curve, the third as a
    // circle.
    const Case cases[] = {
        {1e-4, 0, 100, 0, "Warning - Arc length too small - "},
        {5, 2000, 0, 247, "Warn: Found conic on invalid plane converting to pcurve"},
        {5, 0, 0, 248, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status * 10 + c.z);
        fresh(0);
        catia_writer.model_size = 1000.0;
        Gco_conic a = arc(c.radius, 0, 1.0, c.z);
        // The record only points at the header and conic, which live on this stack and must
        // outlast the call.
        Gco_data record{};
        record.header = &header;
        record.entity = &a;
        const size_t mark = progress_text().size();
        int element = -1;
        EXPECT_EQ(wr_conic_entity(1, record, &element), c.status);
        if (c.message) {
            EXPECT_NE(progress_text().substr(mark).find(c.message), std::string::npos);
        }
        const Appended r = appended_records();
        if (c.index_type == 0) {
            EXPECT_TRUE(r.data.empty());
            continue;
        }
        EXPECT_GT(element, 0);
        EXPECT_EQ(r.index.back()[4], c.index_type);
        // The layer comes from the entity header, not from writer state set by the test, and must
        // reach even the first record appended.
        EXPECT_EQ(r.index[0][10], 3);
    }
}

TEST(Display_boxes, PointRangesAndGridRows)
{
    // A grid of 3 rows of 2 points: (row, column, row * column).
    std::vector<double> grid;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) grid.insert(grid.end(), {double(r), double(c), double(r * c)});
    float box[6];
    // The upper row is exclusive, so rows 1 and 2 are covered: x 1 to 2, y 0 to 1, z 0 to 2. The
    // box lists minimum and maximum axis by axis.
    grid_float_box(1, 3, 0, 2, grid.data(), box);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{1, 2, 0, 1, 0, 2}));
    // Here the range counts points and not rows. Points 1 and 2 are (0, 1, 0) and (1, 0, 0), again
    // with the upper bound left out.
    point_range_float_box(1, 3, grid.data(), box);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 1, 0, 1, 0, 0}));
}

TEST(Display_patches, RowsGiveThePointsAndTangentsOfTheFullEvaluationToTheBit)
{
    // Patches of several orders (one along u or v included), rows at one u
    // and at 21 together, points of one u at several v and of several u at
    // one v, against eval_patch_point(_derivs) at each (u, v).
    struct Case {
        int c, d;
    } cases[] = {{1, 1}, {4, 4}, {10, 10}, {2, 7}, {11, 3}};
    // Both ends of the patch are in the samples, where terms vanish and a different order of
    // operations could change the bits.
    double us[21];
    for (int k = 0; k < 21; ++k) us[k] = k * 0.05;
    const double vs[5] = {0.0, 0.01, 0.5, 0.99, 1.0};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.c << " x " << k.d);
        // The record needs 4 head words and 5 patch words besides its 3 x c x d coefficients; for
        // 4 x 4 that is 57.
        std::vector<double> coefficients(size_t(3 * k.c * k.d)), record(size_t(4 + 3 * k.c * k.d + 5));
        for (size_t e = 0; e < coefficients.size(); ++e)
            coefficients[e] = std::sin(1.7 * double(e) + 0.3) * (e % 4 == 0 ? 100.0 : 1.0) / (1.0 + double(e % 5));
        fill_surface_patch_record(1, 1, k.c, k.d, coefficients.data(), record.data());
        const double *patch = record.data() + 4;
        ASSERT_EQ(patch_order_v(patch), k.d);
        // Fixing u leaves a polynomial in v of order d for each of the three coordinates, so one u
        // takes 3 x d numbers.
        const int n = 3 * k.d;
        std::vector<double> rows(size_t(21 * n)), rows_u(size_t(21 * n)), one(static_cast<size_t>(n)),
            one_u(static_cast<size_t>(n));
        patch_rows_at(patch, us, 21, rows.data(), rows_u.data());
        // Comparing bytes is stricter than comparing values: it tells 0 from -0 and allows no
        // rounding difference. The shortcut through rows must therefore keep the arithmetic order
        // of the full evaluation.
        auto expect_same = [](const double *got, const double *want, const char *what) {
            EXPECT_EQ(std::memcmp(got, want, 3 * sizeof(double)), 0) << what;
        };
        // Several u at one v.
        for (double v : vs) {
            double p[63], du[63], dv[63], q[63];
            // The 1 before v and the 0 after it are steps: the next point takes the next row and
            // stays at the same v. The call for one u below has them the other way round.
            patch_points_from_rows(rows.data(), rows_u.data(), 21, k.d, 1, &v, 0, 21, p, du, dv);
            // Null tangent arrays ask for points alone. That result is held against
            // eval_patch_point, its own counterpart, rather than against the points of the
            // evaluation with tangents.
            patch_points_from_rows(rows.data(), nullptr, 21, k.d, 1, &v, 0, 21, q, nullptr, nullptr);
            for (int i = 0; i < 21; ++i) {
                SCOPED_TRACE(testing::Message() << "u " << us[i] << " v " << v);
                double want[3], want_u[3], want_v[3], plain[3];
                eval_patch_point_derivs(patch, us[i], v, want, want_u, want_v);
                eval_patch_point(patch, us[i], v, plain);
                expect_same(p + 3 * i, want, "point");
                expect_same(du + 3 * i, want_u, "u tangent");
                expect_same(dv + 3 * i, want_v, "v tangent");
                expect_same(q + 3 * i, plain, "point alone");
            }
        }
        // One u at several v.
        for (int i = 0; i < 21; ++i) {
            // The rows are computed afresh for a single u rather than taken from the set of 21, so
            // evaluating one and evaluating many are both checked against the same reference.
            patch_rows_at(patch, us + i, 1, one.data(), one_u.data());
            double p[15], du[15], dv[15];
            // One row serves for five points: the row step is 0 and the step through vs is 1.
            patch_points_from_rows(one.data(), one_u.data(), 1, k.d, 0, vs, 1, 5, p, du, dv);
            for (int j = 0; j < 5; ++j) {
                SCOPED_TRACE(testing::Message() << "u " << us[i] << " v " << vs[j]);
                double want[3], want_u[3], want_v[3];
                eval_patch_point_derivs(patch, us[i], vs[j], want, want_u, want_v);
                expect_same(p + 3 * j, want, "point");
                expect_same(du + 3 * j, want_u, "u tangent");
                expect_same(dv + 3 * j, want_v, "v tangent");
            }
        }
    }
}

}  // namespace freeform_writers_test
