// The element record encoders of curves, conics, surfaces and planes on the
// writer's temporary streams: record bytes against bytes worked out by hand
// from the layouts, on AIX and MVS targets, and the display numerics.
#include "catia4/write/records/encoders/element_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/display_numerics.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "runtime/progress.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

namespace element_records_test {

using namespace record_test;

// One polynomial curve element in the order the curve writer calls the
// encoders; the element's identity and the records built.
struct Curve_element {
    // identity is the DATA position of the identifier record and header the INDEX position of the
    // header record, both in 8-byte words. One Curve_element is filled for each pass, so a caller
    // needs an array of at least pass_count of them.
    int identity = 0, header = 0;
    Bytes ident, header_record, data, index;
};

// The record is taken by value because the encoders change it in place: the display step stores
// counts and boxes in it, and the conversion then turns it into file form. The caller's record
// stays native and can be written again. The first status that is not 0 ends the work and is
// returned.
int write_curve(std::vector<double> record, int pass_count, const int *passes, Curve_element *out)
{
    int words = int(record.size()), width = 0;
    char *identifier = nullptr;
    int status = prepare_curve_element(record.data(), &words, &width, &identifier);
    if (status != 0) return status;
    double *display = nullptr;
    int E = 0;
    // The display data must be worked out while the record still holds native numbers. After the
    // conversion below, the coefficients could no longer be used in arithmetic on a little-endian
    // machine.
    status = compute_curve_display_data(record.data(), &display, &E);
    if (status == 0) {
        curve_records_to_big_endian(record.data(), display);
        if (catia_writer.mvs) {
            // The IBM step comes after the big-endian one and is for MVS alone. The identifier is
            // text and needs its own conversion to EBCDIC; on AIX it stays as prepared.
            curve_records_to_ibm(record.data(), display);
            convert_ebcdic_ascii(identifier, width, 1);
        }
    }
    // The curve is converted once, before the loop, and the passes share the result. Converting
    // inside the loop would swap the bytes back on the second pass.
    for (int p = 0; status == 0 && p < pass_count; ++p) {
        uint8_t *r1 = nullptr, *r2 = nullptr;
        int s1 = 0, s2 = 48;
        // Both records of the pair are built before either is written. The DATA record holds the
        // current INDEX position and the INDEX record the current DATA position, and writing moves
        // these positions on. Building the header after the DATA record had been written would
        // make it point past its own identifier.
        status = make_ident_record(width, identifier, &r1, &s1, passes[p]);
        if (status == 0) status = make_curve_header_record(&r2, s1, &out[p].header, &out[p].identity, passes[p]);
        if (status != 0) break;
        out[p].ident = bytes_of(r1, s1);
        out[p].header_record = bytes_of(r2, s2);
        if (write_data_record(data_stream(), r1, s1) || write_index_record(index_stream(), r2, s2)) status = 4;
        free(r1);
        free(r2);
        if (status) break;
        status = make_curve_data_record(words, record.data(), E, display, &r1, &s1, passes[p]);
        // The geometry pair follows the same order as the first pair. It also needs the header
        // position found above, since the geometry INDEX record links back to the header of its
        // element.
        if (status == 0) status = make_curve_geometry_index_record(&r2, s1, out[p].header, passes[p]);
        if (status != 0) break;
        out[p].data = bytes_of(r1, s1);
        out[p].index = bytes_of(r2, 56);
        if (write_data_record(data_stream(), r1, s1) || write_index_record(index_stream(), r2, 56)) status = 4;
        free(r1);
        free(r2);
    }
    free(display);
    free(identifier);
    return status;
}

// A native curve record of N segments of order m from coefficient triples.
std::vector<double> curve_record(int N, int m, const std::vector<double> &coefficients, double start = 0.0,
                                 double end = 1.0)
{
    // A record has 4 head words, then for each segment 4 words besides its 3m coefficients. One
    // segment of order 2 takes 4 + 1 * (3 * 2 + 4) = 14 words. The encoders check this length
    // exactly, so a change of layout must be made here too.
    std::vector<double> r(size_t(4 + N * (3 * m + 4)));
    // The coefficients come as x, y, z triples in rising powers of t, so {0, 0, 0, 40, 0, 0} is
    // the line x = 40t. The fill routine takes the degree m - 1 where this helper takes the order
    // m.
    fill_curve_segment_record(1, N, start, end, N, m - 1, coefficients.data(), r.data());
    return r;
}

// ---- record heads ---------------------------------------------------------------------------

TEST_F(Element_records, IdentifierRecordsByWidthPassAndTarget)
{
    struct Case {
        int width, pass, mvs;
        const char *text;
        int size;
    } cases[] = {{8, 0, 0, "*CRV1   ", 32}, {16, 0, 0, "*CRV10000       ", 40}, {8, 0, 1, "*CRV1   ", 32},
                 {8, 2, 0, "*CRV1   ", 16}, {8, 3, 1, "*CRV1   ", 16},          {0, 0, 0, nullptr, 16}};
    for (const Case &c : cases) {
        // Both counters are set again for each case because building a record uses up a sequence
        // number. The expected bytes can then hold the fixed values 9 and 4.
        catia_writer.index_words = 9;
        catia_writer.sequence_number = 4;
        std::string text = c.text ? c.text : "";
        if (c.mvs) convert_ebcdic_ascii(text.data(), int(text.size()), 1);
        uint8_t *r = nullptr;
        int size = 0;
        ASSERT_EQ(make_ident_record(c.width, c.text ? text.c_str() : nullptr, &r, &size, c.pass), 0);
        Expect e;
        e.mvs = c.mvs;
        // A name block is written when there is a name and the pass is below 2. Its size is 8
        // bytes of head plus the width, so width 8 gives 16 + 8 + 8 = 32 bytes and width 16 gives
        // 40. Without the block the 16-byte record head stands alone and its block count is 0.
        const bool named = c.size > 16;
        e.be32(9).be32(uint32_t(c.size / 8)).bytes({0, 1}).be16(named ? 1 : 0).be32(4);
        if (named) e.be16(1).be16(1).be32(uint32_t(c.width / 8 + 1)).text(c.text);
        EXPECT_EQ(bytes_of(r, size), e.b) << c.width << " " << c.pass << " " << c.mvs;
        // The record took sequence number 4 and left 5 for the next one. The number moves on when
        // the record is built, not when it is written.
        EXPECT_EQ(catia_writer.sequence_number, 5);
        free(r);
    }
    // The MVS identifier of the first curve, byte for byte.
    std::string t = "*CRV1   ";
    // The last argument 1 selects the direction from ASCII to EBCDIC. The result is changed in
    // place and keeps its length, with the padding blanks becoming 0x40.
    convert_ebcdic_ascii(t.data(), 8, 1);
    EXPECT_EQ(Bytes(t.begin(), t.end()), (Bytes{0x5C, 0xC3, 0xD9, 0xE5, 0xF1, 0x40, 0x40, 0x40}));
}

TEST_F(Element_records, CurveHeaderLinksAndGraphicBytes)
{
    // The header holds 100, the DATA position its identifier record will have, and 32 / 8 = 4 as
    // that record's length in words. The two link words end in 0x2E = 46: the header itself is at
    // 40 and takes 6 words, so the geometry INDEX record will start at 46.
    catia_writer.index_words = 40;
    catia_writer.data_words = 100;
    uint8_t *r = nullptr;
    int own = 0, identity = 0;
    ASSERT_EQ(make_curve_header_record(&r, 32, &own, &identity, 0), 0);
    Expect e;
    e.be16(6).be16(191).bytes({3, 0, 0, 0, 0, 0, 0, 0, 103, 0, 2, 0, 1, 0, 0, 4}).be32(100).zeros(8);
    e.be16(2).be16(0).be32(40).bytes({0x7A, 0, 0, 0x2E, 0x7A, 0, 0, 0x2E});
    EXPECT_EQ(bytes_of(r, 48), e.b);
    EXPECT_EQ(own, 40);
    EXPECT_EQ(identity, 100);
    // The header is entered in pointer list 1 by its INDEX position as soon as it is built. No
    // write has taken place here, which is why the expected entry is the position set at the top.
    EXPECT_EQ(last_in_list(1), 40);
    free(r);

    // Graphic and colour bytes and the pointer list by colour, pick, show
    // and pass; the hyperbola's header counts only pass 2 as a solid pass.
    struct Case {
        // In a pass that is not solid, the colour byte is one less than the current colour, with 0
        // staying 0: colour 5 gives 4 and 3 gives 2. In a solid pass it is 125 whatever the
        // colour, and the header goes to list 4. Pass 3 is solid for the curve header but not for
        // the hyperbola's.
        int colour, pick, show, pass;
        bool hyperbola;
        int graphic, colour_byte, list;
    } cases[] = {{5, 1, 1, 0, false, 231, 4, 1},  {5, 1, 1, 2, false, 103, 125, 4}, {0, 1, 1, 0, false, 103, 0, 1},
                 {0, 0, 1, 0, false, 69, 0, 1},   {3, 0, 0, 1, false, 129, 2, 1},   {5, 1, 1, 3, false, 103, 125, 4},
                 {5, 1, 1, 3, true, 231, 4, 1},   {5, 1, 1, 2, true, 103, 125, 4}};
    for (const Case &c : cases) {
        catia_writer.current_colour = c.colour;
        catia_writer.pick = c.pick;
        catia_writer.show = c.show;
        // Nothing is written in this loop, so the position is moved on by hand by the 6 words of a
        // header. Each case then has its own value, and the list check cannot be met by the entry
        // of an earlier case.
        catia_writer.index_words += 6;
        ASSERT_EQ(c.hyperbola ? make_hyperbola_header_record(&r, 16, &own, &identity, c.pass)
                              : make_curve_header_record(&r, 16, &own, &identity, c.pass),
                  0);
        EXPECT_EQ(r[12], c.graphic) << c.colour << c.pass << c.hyperbola;
        EXPECT_EQ(r[13], c.colour_byte) << c.colour << c.pass << c.hyperbola;
        EXPECT_EQ(last_in_list(c.list), catia_writer.index_words);
        free(r);
    }
}

TEST_F(Element_records, GeometryDataRecordHoldsItsWords)
{
    // The size is 16 bytes of record head, 8 of block head and 16 of data, 40 in all or 5 words.
    // The block's own length counts its head, hence 1 + 2 = 3 words.
    catia_writer.index_words = 3;
    const double words[2] = {1.5, -2.0};
    uint8_t *r = nullptr;
    int size = 0;
    ASSERT_EQ(make_geometry_data_record(2, words, &r, &size), 0);
    ASSERT_EQ(size, 40);
    Expect e;
    e.be32(3).be32(5).bytes({0, 1}).be16(1).be32(4).be16(1).be16(2).be32(3);
    // The data words are expected byte for byte as they were passed in. This encoder does not
    // convert them, so a caller has to bring them into the target's form beforehand.
    e.b.insert(e.b.end(), reinterpret_cast<const uint8_t *>(words), reinterpret_cast<const uint8_t *>(words) + 16);
    EXPECT_EQ(bytes_of(r, size), e.b);
    free(r);
}

// ---- polynomial curves ---------------------------------------------------------------------------

TEST_F(Element_records, StraightCurveRecordsOnBothTargets)
{
    for (int mvs : {0, 1}) {
        fresh(mvs);
        // Start positions other than 1 make a mixed-up link visible: the DATA and INDEX positions
        // then differ in each place where a record holds one.
        catia_writer.data_words = 7;
        catia_writer.index_words = 3;
        const int pass[1] = {0};
        Curve_element el[1];
        ASSERT_EQ(write_curve(curve_record(1, 2, {0, 0, 0, 40, 0, 0}), 1, pass, el), 0);
        EXPECT_EQ(el[0].identity, 7);
        EXPECT_EQ(el[0].header, 3);
        ASSERT_EQ(el[0].ident.size(), 32u);
        // The geometry DATA record follows the identifier record (data
        // position 11) and pairs with the INDEX record after the header (9).
        Expect d;
        // The record has 22 words: 2 for the head and blocks of 4, 12 and 4. Its first word is 9,
        // the INDEX position 3 plus the 6 words of the header, which is where the geometry INDEX
        // record will stand.
        d.mvs = mvs;
        d.be32(9).be32(22).bytes({128, 1}).be16(3).be32(5);
        d.be16(1).be16(3).be32(4).be16(1).be16(1).be16(0).be16(0).dbl(0).dbl(1);
        d.be16(2).be16(2).be32(12).be16(1).be16(111).be16(0).be16(0);
        // The segment head is its length of 10 words, order 2 and display count 3, from 1 + int(40
        // / 15). The coefficients are stored axis by axis, x0 x1 y0 y1 z0 z1, although the helper
        // takes them as triples; this is where the 40 moves to second place.
        d.be16(10).be16(2).be16(3).be16(0).dbl(0).dbl(40).dbl(0).dbl(0).dbl(0).dbl(0);
        // The box holds a lower and an upper bound for each axis, widened by 0.02 on both sides. A
        // straight line along x therefore still has a box with some thickness in y and z.
        d.flt(-0.02).flt(40.02).flt(-0.02).flt(0.02).flt(-0.02).flt(0.02);
        d.be16(3).be16(45).be32(4).dbl(40).dbl(40).flt(40).flt(0);
        EXPECT_EQ(el[0].data, d.b) << mvs;
        ASSERT_EQ(el[0].data.size(), 176u);
        Expect x;
        // The record gives its DATA position as 7 + 4 = 11, just after the 4-word identifier
        // record, and its length as 22. The link words under 0x7A name the header at 3, those
        // under 0x7C the record's own position 9.
        x.be16(7).be16(191).bytes({247, 0, 0, 0, 0, 0, 0, 0, 103, 0, 2, 0, 1, 0, 0, 22}).be32(11).zeros(8);
        x.be16(4).be16(0).be32(9).bytes({0x7A, 0, 0, 3, 0x7A, 0, 0, 3, 0x7C, 0, 0, 9, 0x7C, 0, 0, 9});
        EXPECT_EQ(el[0].index, x.b) << mvs;
        // Writing moves both positions by the lengths of the records: 4 and 22 words of DATA, 6
        // and 7 words of INDEX. All later links rest on these sums.
        EXPECT_EQ(catia_writer.data_words, 7 + 4 + 22);
        EXPECT_EQ(catia_writer.index_words, 3 + 6 + 7);
        if (mvs) {
            // The x coefficient 40 in IBM form, and back through the reader.
            EXPECT_EQ(Bytes(el[0].data.begin() + 80, el[0].data.begin() + 88),
                      (Bytes{0x42, 0x28, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(Bytes(el[0].ident.begin() + 24, el[0].ident.end()),
                      (Bytes{0x5C, 0xC3, 0xD9, 0xE5, 0xF1, 0x40, 0x40, 0x40}));
        }
        // Byte 80 is the second x coefficient: 16 of record head, 32 of the range block, 8 of
        // block head, 8 of counts, 8 of segment head and 8 for x0. The IBM form 0x42 0x28 has the
        // exponent 66 - 64 = 2 and reads 16 * 16 * 40 / 256 = 40.
        EXPECT_DOUBLE_EQ(stored_double(&el[0].data[80], mvs), 40.0);
        EXPECT_NEAR(stored_single(&el[0].data[124], mvs), 40.02, 1e-4);
    }
}

TEST_F(Element_records, DisplayCountsOfSegments)
{
    // Straight segments count by length, curved ones by their eleven
    // samples; a count below half the order becomes the order.
    struct Case {
        // A straight segment gets 1 + int(length / 15) but at least 2, so 40 gives 3 and 5 gives
        // 2. For order 6 the limit is 3: length 10 gives 2, which is below it and becomes 6, while
        // length 30 gives 3 and stays.
        int order;
        double length;
        int count;
    } cases[] = {{2, 0.5, 2}, {2, 5, 2}, {2, 40, 3}, {6, 10, 6}, {6, 30, 3}, {3, 10, 2}};
    for (const Case &c : cases) {
        std::vector<double> coefficients(size_t(3 * c.order), 0.0);
        coefficients[3] = c.length;  // x = length t
        std::vector<double> r = curve_record(1, c.order, coefficients);
        double *display = nullptr;
        int E = 0;
        ASSERT_EQ(compute_curve_display_data(r.data(), &display, &E), 0);
        // The display array has 1 + 2N words: the total length first, and in the last N words a
        // pair of floats for each segment. One segment gives 3 words.
        EXPECT_EQ(E, 3);
        short head[4];
        // The count is written into the curve record itself, as the third short of the segment
        // head in word 4. That is why the compute call takes a record it can change and has to run
        // before the record is turned into bytes.
        memcpy(head, &r[4], 8);
        EXPECT_EQ(head[2], c.count) << c.order << " " << c.length;
        EXPECT_NEAR(display[0], c.length, 1e-12);
        // The total is also left in the writer for the face edge that is written next, so a
        // curve's display step has an effect beyond its own record.
        EXPECT_EQ(catia_writer.last_curve_display_total, c.count);
        free(display);
    }
    // Inch model: the longest display step is 15 mm.
    catia_writer.unit_factor = 25.4;
    // The length 1.2 is in inches, about 30.5 mm. The step of 15 mm is 15 / 25.4 = 0.5906 inch,
    // and 1.2 / 0.5906 = 2.03 gives a count of 3. With the step left in model units as 15, the
    // count would be the least one, 2.
    std::vector<double> r = curve_record(1, 2, {0, 0, 0, 1.2, 0, 0});
    double *display = nullptr;
    int E = 0;
    ASSERT_EQ(compute_curve_display_data(r.data(), &display, &E), 0);
    short head[4];
    memcpy(head, &r[4], 8);
    EXPECT_EQ(head[2], 1 + int(1.2 / (15.0 / 25.4)));
    free(display);
}

TEST_F(Element_records, JointAndClosureAngles)
{
    // Two quadratic segments meeting at a right angle, and a closed curve
    // of two segments running out and back.
    std::vector<double> r = curve_record(2, 3, {0, 0, 0, 10, 0, 0, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0});
    // The first segment runs from (0, 0) to (10, 0), the second from there to (10, 10). Their t
    // squared terms are zero, so the quadratics are straight and each has length 10, which makes
    // the total in word 0 equal to 20.
    double *display = nullptr;
    int E = 0;
    ASSERT_EQ(compute_curve_display_data(r.data(), &display, &E), 0);
    ASSERT_EQ(E, 5);
    // Word 3 belongs to the joint between the segments: a gap of 0, because the second starts
    // where the first ends, and the angle between the directions (10, 0) and (0, 10).
    float pair[2];
    memcpy(pair, &display[3], 8);
    EXPECT_FLOAT_EQ(pair[0], 0.0f);
    EXPECT_FLOAT_EQ(pair[1], float(M_PI / 2));
    // The last pair compares the end of the curve with its start. The gap from (10, 10) to (0, 0)
    // is the square root of 200, and the end direction (0, 10) is at a right angle to the start
    // direction (10, 0).
    memcpy(pair, &display[4], 8);
    EXPECT_FLOAT_EQ(pair[0], float(std::sqrt(200.0)));
    EXPECT_FLOAT_EQ(pair[1], float(M_PI / 2));
    EXPECT_DOUBLE_EQ(display[0], 20.0);
    free(display);

    // Now the second segment goes from (10, 0) back to the origin. The gap at the closure is 0,
    // and the directions are opposite both at the joint and at the closure, so both angles are pi
    // rather than 0.
    r = curve_record(2, 3, {0, 0, 0, 10, 0, 0, 0, 0, 0, 10, 0, 0, -10, 0, 0, 0, 0, 0});
    ASSERT_EQ(compute_curve_display_data(r.data(), &display, &E), 0);
    memcpy(pair, &display[3], 8);
    EXPECT_FLOAT_EQ(pair[1], float(M_PI));
    memcpy(pair, &display[4], 8);
    EXPECT_FLOAT_EQ(pair[0], 0.0f);
    EXPECT_FLOAT_EQ(pair[1], float(M_PI));
    free(display);
}

TEST_F(Element_records, SolidPassAndPendingViewEntries)
{
    // Pass 0 takes the pending view entries (parameters made big-endian);
    // the pass-2 copy has flag bytes 0, 2, colour 127 and list 4.
    uint8_t *entry = static_cast<uint8_t *>(calloc(32, 1));
    // The entry is a block from calloc with its two parameters as native doubles in bytes 16 to
    // 31. It is handed over through the writer: the encoder that uses it clears the pointer, and
    // the test does not free it.
    entry[1] = 3;
    const double params[2] = {0.25, 0.75};
    memcpy(entry + 16, params, 16);
    catia_writer.pending_curve_views = entry;
    catia_writer.pending_curve_views_length = 32;
    // Both passes run on one record, so the second shows what the first has used up and what
    // belongs to the pass itself.
    const int passes[2] = {0, 2};
    Curve_element el[2];
    ASSERT_EQ(write_curve(curve_record(1, 2, {0, 0, 0, 40, 0, 0}), 2, passes, el), 0);
    // The view block adds 8 bytes of head and the 32 of the entry, which gives 216 bytes or 27
    // words. The record's length word must grow along with it.
    EXPECT_EQ(el[0].data.size(), 176u + 40u);
    EXPECT_EQ(be32_at(el[0].data, 4), 27u);
    EXPECT_EQ(subrecords(el[0].data), (std::vector<std::pair<int, int>>{{3, 4}, {2, 12}, {45, 4}, {44, 5}}));
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[176 + 8 + 16]), 0.25);
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[176 + 8 + 24]), 0.75);
    EXPECT_EQ(catia_writer.pending_curve_views, nullptr);
    // In pass 2 the identifier record is the bare 16-byte head, and the geometry record is back to
    // 176 bytes because the view entries went out with pass 0.
    EXPECT_EQ(el[1].ident.size(), 16u);
    EXPECT_EQ(el[1].data.size(), 176u);
    EXPECT_EQ(el[1].data[8], 0);
    EXPECT_EQ(el[1].data[9], 2);
    EXPECT_EQ(el[1].index[13], 127);
    // The last entry of list 4 is the geometry INDEX record, which stands 6 words after its
    // header. Both records carry a colour byte of their own: 125 in the header and 127 in the
    // geometry record.
    EXPECT_EQ(last_in_list(4), el[1].header + 6);
    EXPECT_EQ(el[1].header_record[13], 125);
    // The counter holds the number that the next curve will get and starts at 1. The name is made
    // once for the element and not once for each pass, so two passes raise it by one.
    EXPECT_EQ(catia_writer.counters[MODEL_CURVES], 2);
}

TEST_F(Element_records, CurvesThatCannotBeWrittenAreRefused)
{
    // A sound record of 14 words is the base. The cases spoil one thing at a time: a coefficient,
    // the parameter range, the length by one word either way, and the segment count.
    std::vector<double> good = curve_record(1, 2, {0, 0, 0, 40, 0, 0});
    struct Case {
        const char *what;
        std::vector<double> record;
    } cases[] = {
        {"nan", curve_record(1, 2, {0, 0, 0, NAN, 0, 0})},
        {"inf range", curve_record(1, 2, {0, 0, 0, 40, 0, 0}, 0.0, INFINITY)},
        {"short", std::vector<double>(good.begin(), good.end() - 1)},
        {"long", [&] {
             std::vector<double> r = good;
             r.push_back(0.0);
             return r;
         }()},
        {"count", [&] {
             // The segment count is the first short of word 3. A negative one must be caught
             // before it is used to work out the expected length or to walk through the segments.
             std::vector<double> r = good;
             short n = -3;
             memcpy(&r[3], &n, 2);
             return r;
         }()},
    };
    for (const Case &c : cases) {
        // The length is passed as it really is, so the short and long records differ from the
        // length that their own counts and orders ask for.
        int words = int(c.record.size()), width = 0;
        char *identifier = nullptr;
        EXPECT_EQ(prepare_curve_element(c.record.data(), &words, &width, &identifier), ENCODER_REFUSED) << c.what;
        // The pointer is still null after a refusal, so the caller has no name to free. This lets
        // write_curve return at once when the preparation fails.
        EXPECT_EQ(identifier, nullptr);
    }
    // A refused curve does not use up a number: the counter is still at its first value after five
    // refusals, and the next good curve becomes *CRV1.
    EXPECT_EQ(catia_writer.counters[MODEL_CURVES], 1);
    EXPECT_NE(progress_text().find("curve element not written"), std::string::npos);
}

}  // namespace element_records_test

// ---- conics and planes ------------------------------------------------------------------------

namespace element_records_test {

// One conic element in the order the conic writers call the encoders.
struct Conic_element {
    // There is room for two passes, which is the most that write_conic may be given. The plane is
    // a single position because the passes share one definition plane. values keeps the native
    // numbers, before they are converted for the file.
    int identity[2] = {}, header[2] = {}, plane = 0;
    Bytes ident[2], data[2], index[2];
    std::vector<double> values;
};

enum Conic_kind { CIRCLE, ELLIPSE, PARABOLA, HYPERBOLA };

// args: the value routine's arguments after frame and centre.
int write_conic(Conic_kind kind, const double frame_in[9], const double centre[3], const std::vector<double> &args,
                int pass_count, const int *passes, Conic_element *out)
{
    // The encoders get a copy of the frame, so a caller can use one frame for several conics. The
    // same copy is written as the definition plane below.
    double frame[9];
    memcpy(frame, frame_in, sizeof frame);
    double *values = nullptr;
    int count = 0, width = 0;
    char *identifier = nullptr;
    int status = 0;
    switch (kind) {
    case CIRCLE:
        // A circle takes its radius and the start and end angles in degrees. The value routines do
        // the checking and make the name, so they run before anything goes into the streams.
        status = make_circle_values(frame, centre, args[0], args[1], args[2], &values, &count, &width, &identifier);
        break;
    case ELLIPSE:
        status = make_ellipse_values(frame, centre, args[0], args[1], args[2], args[3], args[4], &values, &count,
                                     &width, &identifier);
        break;
    case PARABOLA:
        // A parabola takes its size, its turn in degrees and a start and end parameter that are
        // plain numbers, not angles. Both this routine and the hyperbola's give seven values, in
        // the same order as the circle and the ellipse.
        status = make_parabola_values(frame, centre, args[0], args[1], args[2], args[3], &values, &count, &width,
                                      &identifier);
        break;
    case HYPERBOLA:
        status = make_hyperbola_values(frame, centre, args[0], args[1], args[2], args[3], args[4], &values, &count,
                                       &width, &identifier);
        break;
    }
    if (status != 0) return status;
    // The values are saved here because the calls below overwrite them with the file's number
    // form, after which they could no longer be compared.
    out->values.assign(values, values + count);
    // The plane is written once and ahead of the passes, since the geometry INDEX record of each
    // pass has to name its position. It comes after the value routine so that a refused conic
    // leaves no plane behind.
    status = write_conic_definition_block(frame, &out->plane);
    doubles_to_big_endian(values, count);
    if (catia_writer.mvs) {
        doubles_to_ibm(values, count);
        convert_ebcdic_ascii(identifier, width, 1);
    }
    for (int p = 0; status == 0 && p < pass_count; ++p) {
        uint8_t *r1 = nullptr, *r2 = nullptr;
        int s1 = 0;
        status = make_ident_record(width, identifier, &r1, &s1, passes[p]);
        if (status == 0)
            status = kind == HYPERBOLA
                         ? make_hyperbola_header_record(&r2, s1, &out->header[p], &out->identity[p], passes[p])
                         : make_curve_header_record(&r2, s1, &out->header[p], &out->identity[p], passes[p]);
        if (status != 0) break;
        out->ident[p] = bytes_of(r1, s1);
        if (write_data_record(data_stream(), r1, s1) || write_index_record(index_stream(), r2, 48)) status = 4;
        free(r1);
        free(r2);
        if (status) break;
        // The circle's DATA record does not depend on the pass and so takes no pass argument. The
        // other kinds share one routine that sets the flag bytes by pass.
        status = kind == CIRCLE ? make_circle_data_record(count, values, &r1, &s1)
                                : make_conic_data_record(count, values, &r1, &s1, passes[p]);
        if (status != 0) break;
        switch (kind) {
        case CIRCLE: status = make_circle_geometry_index_record(&r2, s1, out->header[p], out->plane, passes[p]); break;
        case ELLIPSE:
            status = make_ellipse_geometry_index_record(&r2, s1, out->header[p], out->plane, passes[p]);
            break;
        // The parabola and the hyperbola share this record routine. They differ in the header
        // record built above, where the hyperbola has its own rule for the solid pass.
        default: status = make_parabola_data_header(&r2, s1, out->header[p], out->plane, passes[p]); break;
        }
        if (status != 0) {
            free(r1);
            break;
        }
        out->data[p] = bytes_of(r1, s1);
        // A conic's geometry INDEX record has 8 words, one more than a curve's 7, because it also
        // names the definition plane.
        out->index[p] = bytes_of(r2, 64);
        if (write_data_record(data_stream(), r1, s1) || write_index_record(index_stream(), r2, 64)) status = 4;
        free(r1);
        free(r2);
    }
    free(values);
    free(identifier);
    return status;
}

// A frame whose first axis is x and second axis y, at origin o.
void xy_frame(const double o[3], double frame[9])
{
    // The frame is stored by coordinate, not by vector: each row holds one coordinate of the
    // origin, of the first axis and of the second axis. Its columns are therefore the three
    // vectors.
    const double f[9] = {o[0], 1, 0, o[1], 0, 1, o[2], 0, 0};
    memcpy(frame, f, sizeof f);
}

// The circle and ellipse routines take degrees, while the stored values are radians. With this
// helper a case can be written with the radians that it expects back.
double degrees(double radians) { return radians * 180.0 / M_PI; }

TEST_F(Element_records, CircleInPassZeroAndTwoSharesItsPlane)
{
    catia_writer.current_colour = 5;
    const double o[3] = {1, 2, 3};
    double frame[9];
    xy_frame(o, frame);
    const int passes[2] = {0, 2};
    Conic_element c;
    // The streams are empty before this call, so the positions are known: the plane's INDEX record
    // takes words 1 to 5, and each pass adds a header of 6 words and a geometry record of 8.
    ASSERT_EQ(write_conic(CIRCLE, frame, o, {10, 0, 90}, 2, passes, &c), 0);
    const Bytes data = stream_bytes(data_stream());
    const Bytes index = stream_bytes(index_stream());
    // Definition plane: DATA 96 bytes at 1 (frame by rows, big-endian),
    // INDEX 40 bytes at 1, reference count raised by both passes.
    EXPECT_EQ(c.plane, 1);
    // The plane record is 2 words of head, 1 of block head and the 9 of the frame, 12 words or 96
    // bytes. It holds its own INDEX position, 1.
    Expect pd;
    pd.be32(1).be32(12).bytes({0, 1}).be16(1).be32(4).be16(1).be16(2).be32(10);
    for (double v : frame) pd.dbl(v);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 96), pd.b);
    Expect px;
    px.be16(5).be16(191).bytes({4, 24, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 1, 0, 0, 12}).be32(1).zeros(8);
    // The 2 is the count of geometry records that use the plane. It was raised in the stream after
    // the plane had been written, so the bytes are right only when read after both passes.
    px.be16(0).be16(2).be32(1);
    EXPECT_EQ(Bytes(index.begin(), index.begin() + 40), px.b);
    EXPECT_EQ(catia_writer.lists[0].values[catia_writer.lists[0].last], 1);
    // Identifier records of 32 and 16 bytes; geometry records of 80 bytes,
    // flag bytes 0, 1 in both passes, values V0 .. V6.
    EXPECT_EQ(c.ident[0].size(), 32u);
    EXPECT_EQ(c.ident[1].size(), 16u);
    for (int p = 0; p < 2; ++p) {
        Expect d;
        // Each record built takes the next sequence number, starting from 4: the plane 4, the
        // first identifier 5, its geometry 6, the second identifier 7 and its geometry 8.
        d.be32(uint32_t(c.header[p] + 6)).be32(10).bytes({0, 1}).be16(1).be32(uint32_t(p == 0 ? 6 : 8));
        // The seven values are eccentricity 0, the centre (0, 0) within the plane, a turn of 0
        // after the radius 10, and the range 0 to pi / 2. In storage the radius stands fourth and
        // the turn fifth.
        d.be16(1).be16(2).be32(8).dbl(0).dbl(0).dbl(0).dbl(10).dbl(0).dbl(0).dbl(M_PI / 2);
        EXPECT_EQ(c.data[p], d.b) << p;
        Expect x;
        x.be16(8).be16(191).bytes({248, 3, 0, 0, 0, 0, 0, 0, 103, p == 0 ? 0 : 127, 2, 0, 1, 0, 0, 10});
        // The geometry DATA record follows the identifier record, which has 4 words with a name in
        // pass 0 and 2 words without one in pass 2. The INDEX link is 6 words after the header in
        // both.
        x.be32(uint32_t(c.identity[p] + (p == 0 ? 4 : 2))).zeros(8).be16(5).be16(0).be32(uint32_t(c.header[p] + 6));
        x.be32(0x7A000000u | uint32_t(c.header[p])).be32(0x7A000000u | uint32_t(c.header[p]));
        x.be32(0x7C000000u | uint32_t(c.header[p] + 6)).be32(0x7C000000u | uint32_t(c.header[p] + 6));
        // The low part of this word is the plane's INDEX position. It is 1 in both passes, which
        // is what sharing the plane means in the file.
        x.be32(0x18000001u).zeros(4);
        EXPECT_EQ(c.index[p], x.b) << p;
    }
    // After the plane's 5 words the first header stands at 6. Its 6 words and the 8 of the
    // geometry record put the second header at 20.
    EXPECT_EQ(c.header[0], 6);
    EXPECT_EQ(c.header[1], 20);
}

TEST_F(Element_records, ConicValuesOfEachKind)
{
    const double o[3] = {0, 0, 0};
    double frame[9];
    // The frame has its origin at zero, so a centre of (3, -4, 0) must come out as the plane
    // coordinates 3 and -4 in values 1 and 2.
    xy_frame(o, frame);
    const double off[3] = {3, -4, 0};
    const double two_pi = 2 * M_PI;
    struct Case {
        const char *what;
        Conic_kind kind;
        const double *centre;
        // Ranges are given as the caller would pass them. A circle from 302.7 to 417.3 degrees
        // keeps an end above one turn, since wrapping it to 57.3 would put the end before the
        // start. The ellipse 10 by 6 has the eccentricity sqrt(1 - 0.36) = 0.8. The parabola's
        // range -3 to 2 is negated and swapped to -2 to 3.
        std::vector<double> args, expect;
    } cases[] = {
        {"full circle", CIRCLE, o, {5, 0, 360}, {0, 0, 0, 5, 0, 0, two_pi}},
        {"circle 7..8", CIRCLE, o, {5, degrees(7) - 360, degrees(8) - 360}, {0, 0, 0, 5, 0, 7 - two_pi, 8 - two_pi}},
        {"circle -1..1", CIRCLE, off, {5, degrees(-1) + 360, degrees(1) + 360},
         {0, 3, -4, 5, 0, two_pi - 1, two_pi + 1}},
        {"ellipse", ELLIPSE, o, {10, 6, 30, 0, 90}, {0.8, 0, 0, 10, M_PI / 6, 0, M_PI / 2}},
        {"parabola", PARABOLA, o, {2, 45, -3, 2}, {1, 0, 0, 2, M_PI / 4, -2, 3}},
        {"hyperbola", HYPERBOLA, o, {4, degrees(std::atan(3.0 / 4.0)), 0, 0, std::log(1 + std::sqrt(2.0))},
         {1.25, 0, 0, 4, 0, 0, std::log(1 + std::sqrt(2.0))}},
    };
    for (const Case &c : cases) {
        const int pass[1] = {0};
        Conic_element e;
        // The comparison uses the native values saved by write_conic, so one pass on the default
        // target is enough: the numbers do not depend on the byte form.
        ASSERT_EQ(write_conic(c.kind, frame, c.centre, c.args, 1, pass, &e), 0) << c.what;
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(e.values[size_t(k)], c.expect[size_t(k)], 1e-12) << c.what << k;
    }
    // An ellipse whose minor half-axis exceeds the major one has no
    // eccentricity: refused, nothing built.
    const int pass[1] = {0};
    Conic_element e;
    // The DATA position shows whether anything was written. It must not move, which also proves
    // that the definition plane is not written ahead of the check of the axes.
    const int before = catia_writer.data_words;
    EXPECT_EQ(write_conic(ELLIPSE, frame, o, {6, 10, 0, 0, 90}, 1, pass, &e), ENCODER_REFUSED);
    EXPECT_EQ(catia_writer.data_words, before);
}

TEST_F(Element_records, ViewEntriesFitTheConicRange)
{
    const double o[3] = {0, 0, 0};
    double frame[9];
    xy_frame(o, frame);
    // Entries (start, end) as received, and what each kind makes of them.
    struct Case {
        Conic_kind kind;
        std::vector<double> args;
        // s and t are the parameters put into the entry, s_out and t_out what the record must
        // hold. A view from 0.1 to 9 is cut to the ellipse's range 0.5 to 6, and ends that miss
        // the range by 0.00005 are drawn onto it.
        double s, t, s_out, t_out;
    } cases[] = {
        {ELLIPSE, {10, 6, 0, degrees(0.5), degrees(6)}, 0.1, 9, 0.5, 6},
        {ELLIPSE, {10, 6, 0, degrees(0.5), degrees(6)}, 0.50005, 5.99995, 0.5, 6},
        {CIRCLE, {5, degrees(7), degrees(8)}, 7, 8, 7 - 2 * M_PI, 8 - 2 * M_PI},
        {CIRCLE, {5, 0, 90}, 0, 0, 0, 0},
        {PARABOLA, {2, 0, -3, 2}, -2.00005, 3.00005, -2, 3},
    };
    // The circle from 7 to 8 radians is stored one turn lower, because its start lies above 2 pi.
    // Its view entry has to be shifted by the same turn or it would lie outside the curve it
    // belongs to. An entry of 0 to 0 stays as it is.
    for (const Case &c : cases) {
        // The writer takes over this block when the first geometry record is built, so a new one
        // is made for each case.
        auto *entry = static_cast<uint8_t *>(calloc(32, 1));
        memcpy(entry + 16, &c.s, 8);
        memcpy(entry + 24, &c.t, 8);
        catia_writer.pending_curve_views = entry;
        catia_writer.pending_curve_views_length = 32;
        const int pass[2] = {0, 2};
        Conic_element e;
        ASSERT_EQ(write_conic(c.kind, frame, o, c.args, 2, pass, &e), 0);
        // Only the first geometry DATA record takes the entries.
        ASSERT_EQ(e.data[0].size(), 80u + 40u);
        // Without entries the record has 16 bytes of head, 8 of block head and 7 values, 80 in
        // all. The view block starts at byte 80 and adds 40, and its parameters are big-endian
        // doubles after its own 8-byte head and 16 more bytes.
        EXPECT_EQ(e.data[1].size(), 80u);
        EXPECT_EQ(be16_at(e.data[0], 80 + 2), 44);
        EXPECT_NEAR(read_be_double(&e.data[0][80 + 8 + 16]), c.s_out, 1e-12) << c.kind;
        EXPECT_NEAR(read_be_double(&e.data[0][80 + 8 + 24]), c.t_out, 1e-12) << c.kind;
    }
}

TEST_F(Element_records, ConicGeometryBytesByKindAndPass)
{
    // Ellipses take the element's colour rule, the others 103 and 0; a
    // hyperbola in pass 3 has a pass-0 header but a solid geometry record.
    catia_writer.current_colour = 5;
    const double o[3] = {0, 0, 0};
    double frame[9];
    xy_frame(o, frame);
    struct Case {
        Conic_kind kind;
        std::vector<double> args;
        // flag_a and flag_b are the two bytes after the DATA record's length word. colour is the
        // geometry record's byte and header_colour the header's. They are kept apart because the
        // hyperbola in pass 3 has the header of a first pass, 4, with the geometry colour of a
        // solid one, 127.
        int pass, flag_a, flag_b, graphic, colour, header_colour;
    } cases[] = {
        {ELLIPSE, {10, 6, 0, 0, 90}, 0, 128, 1, 231, 4, 4},   {ELLIPSE, {10, 6, 0, 0, 90}, 2, 0, 2, 103, 125, 125},
        {PARABOLA, {2, 0, -3, 2}, 0, 128, 1, 103, 0, 4},      {HYPERBOLA, {4, 30, 0, 0, 1}, 3, 0, 2, 103, 127, 4},
        {HYPERBOLA, {4, 30, 0, 0, 1}, 2, 0, 2, 103, 127, 125}, {CIRCLE, {5, 0, 90}, 3, 0, 1, 103, 127, 125},
    };
    for (const Case &c : cases) {
        Conic_element e;
        ASSERT_EQ(write_conic(c.kind, frame, o, c.args, 1, &c.pass, &e), 0);
        // Circles have the flags 0 and 1 in both kinds of pass. The other conics change from 128
        // and 1 to 0 and 2 in a solid pass.
        EXPECT_EQ(e.data[0][8], c.flag_a) << c.kind << c.pass;
        EXPECT_EQ(e.data[0][9], c.flag_b) << c.kind << c.pass;
        EXPECT_EQ(e.index[0][5], c.kind == CIRCLE ? 3 : 0);
        EXPECT_EQ(e.index[0][12], c.graphic) << c.kind << c.pass;
        EXPECT_EQ(e.index[0][13], c.colour) << c.kind << c.pass;
        const Bytes index = stream_bytes(index_stream());
        // Positions in the stream count 8-byte words from 1, so a header at position h begins at
        // byte 8 * (h - 1). Byte 13 of it is the colour.
        EXPECT_EQ(index[size_t(8 * (e.header[0] - 1) + 13)], c.header_colour) << c.kind << c.pass;
        // This repeats the header rule: pass 2 is solid for a hyperbola, pass 2 and above for the
        // other kinds.
        const bool solid_header = c.kind == HYPERBOLA ? c.pass == 2 : c.pass >= 2;
        const Record_pointer_list &list = catia_writer.lists[solid_header ? 4 : 1];
        bool found = false;
        // last is the index of the final entry and not a count, so the loop includes it. The list
        // also holds the records of earlier cases, so the header is searched for.
        for (int k = 0; k <= list.last; ++k) found = found || list.values[k] == e.header[0];
        EXPECT_TRUE(found) << c.kind << c.pass;
    }
}

TEST_F(Element_records, DefinitionPlaneFailuresStopTheConic)
{
    // A geometry record whose plane's DATA record is not in the stream.
    uint8_t *r = nullptr;
    // The record would name a plane at position 50, but the streams are empty. The encoder has to
    // find the plane to raise its use count, so it stops with 962 and gives out no record.
    EXPECT_EQ(make_circle_geometry_index_record(&r, 80, 1, 50, 0), 962);
    EXPECT_EQ(r, nullptr);
    // A stream that cannot take the plane's DATA record.
    fclose(catia_writer.files[2]);
    catia_writer.files[2] = nullptr;
    double frame[9] = {};
    int plane = 0;
    // The failed write is reported through the status, which write_conic checks before its first
    // pass. No geometry record can then name a plane that is not in the file.
    EXPECT_EQ(write_conic_definition_block(frame, &plane), 3004);
}

TEST_F(Element_records, PlaneRecordsNamedAndUnnamed)
{
    for (int mvs : {0, 1}) {
        fresh(mvs);
        // Showing the ids adds a third block of 6 words with the place of the label. The record
        // grows from 14 to 20 words, 160 bytes.
        display_settings[DISPLAY_PLANE].ids_shown = 1;
        catia_writer.current_colour = 3;
        catia_writer.current_layer = 12;
        const double O[3] = {1, 2, 3}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
        int width = 0, count = 0;
        char *identifier = nullptr;
        double values[9];
        ASSERT_EQ(prepare_plane_element(0, O, U, V, &width, &identifier, &count, values), 0);
        EXPECT_EQ(std::string(identifier), "*PLN1   ");
        EXPECT_EQ(count, 9);
        // The nine values are ordered by coordinate: Ox Ux Vx, then the same for y and z. O = (1,
        // 2, 3) thus lands at places 0, 3 and 6, as in the conic frames.
        const double rows[9] = {1, 1, 0, 2, 0, 1, 3, 0, 0};
        EXPECT_EQ(std::vector<double>(values, values + 9), std::vector<double>(rows, rows + 9));
        // values is converted in place and then used for the three records below. It must not be
        // converted a second time between them.
        doubles_to_big_endian(values, 9);
        if (mvs) {
            doubles_to_ibm(values, 9);
            convert_ebcdic_ascii(identifier, width, 1);
        }
        uint8_t *r = nullptr;
        int size = 0, element = 0;
        // The positions are set by hand and no record is written in this loop. The named and the
        // unnamed plane therefore both claim INDEX position 5, and the pointer lists show 5 for
        // each.
        catia_writer.index_words = 5;
        catia_writer.data_words = 30;
        ASSERT_EQ(make_plane_data_record(width, identifier, count, values, 0, &r, &size), 0);
        Expect d;
        d.mvs = mvs;
        d.be32(5).be32(20).bytes({0, 1}).be16(3).be32(4).be16(1).be16(1).be32(2).text("*PLN1   ");
        d.be16(2).be16(2).be32(10);
        for (double v : rows) d.dbl(v);
        // The label block repeats the origin (1, 2, 3) as its point and carries the plane's own
        // colour byte, 2 for current colour 3.
        d.be16(3).be16(4).be32(6).be16(1).be16(5).bytes({0x67, 0, 2, 0x10}).dbl(1).dbl(2).dbl(3).zeros(8);
        EXPECT_EQ(bytes_of(r, size), d.b) << mvs;
        free(r);
        ASSERT_EQ(make_plane_index_record(160, 0, &r, &element), 0);
        Expect x;
        // The layer 12 stands in byte 10 and the colour byte is 2, one less than the current
        // colour. The length byte 20 comes from the 160 passed in, so the DATA record has to be
        // built first.
        x.be16(5).be16(191).bytes({4, 1, 0, 0, 0, 0, 12, 0, 231, 2, 2, 0, 1, 0, 0, 20}).be32(30).zeros(8);
        x.be16(0).be16(0).be32(5);
        EXPECT_EQ(bytes_of(r, 40), x.b);
        EXPECT_EQ(element, 30);
        EXPECT_EQ(catia_writer.lists[1].values[catia_writer.lists[1].last], 5);
        free(r);

        // The unnamed copy: 96 bytes, never the display or view blocks.
        catia_writer.pending_surface_views = static_cast<uint8_t *>(calloc(16, 1));
        // The entries are waiting while the unnamed copy is built, and they are still there
        // afterwards: the unnamed plane neither uses nor drops them. The next named plane takes
        // them, adding 8 + 16 = 24 bytes.
        catia_writer.pending_surface_views_length = 16;
        ASSERT_EQ(make_plane_data_record(width, identifier, count, values, 1, &r, &size), 0);
        EXPECT_EQ(size, 96);
        EXPECT_EQ(subrecords(bytes_of(r, size)), (std::vector<std::pair<int, int>>{{2, 10}}));
        free(r);
        ASSERT_EQ(make_plane_index_record(96, 1, &r, &element), 0);
        EXPECT_EQ(r[5], 24);
        EXPECT_EQ(r[12], 65);
        EXPECT_EQ(r[13], 0);
        EXPECT_EQ(r[14], 2);
        // The unnamed plane goes to list 0, where the definition planes of the conics are also
        // entered, and the named one to list 1.
        EXPECT_EQ(catia_writer.lists[0].values[catia_writer.lists[0].last], 5);
        free(r);
        // The named plane takes the pending view entries.
        ASSERT_EQ(make_plane_data_record(width, identifier, count, values, 0, &r, &size), 0);
        EXPECT_EQ(size, 160 + 24);
        EXPECT_EQ(subrecords(bytes_of(r, size)), (std::vector<std::pair<int, int>>{{1, 2}, {2, 10}, {4, 6}, {44, 3}}));
        EXPECT_EQ(catia_writer.pending_surface_views, nullptr);
        free(r);
        free(identifier);
    }
    // Planes 1 to 9999 get 8 characters, the 10,000th 16.
    for (int n : {9999, 10000}) {
        // The counter is the number the next plane gets. *PLN9999 fills 8 characters exactly, and
        // *PLN10000 needs 9, so the width goes up to 16 to keep the name in whole words.
        catia_writer.counters[MODEL_PLANES] = n;
        int width = 0, count = 0;
        char *identifier = nullptr;
        double values[9];
        const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
        ASSERT_EQ(prepare_plane_element(0, O, U, V, &width, &identifier, &count, values), 0);
        EXPECT_EQ(width, n < 10000 ? 8 : 16);
        uint8_t *r = nullptr;
        int size = 0;
        display_settings[DISPLAY_PLANE].ids_shown = 0;
        ASSERT_EQ(make_plane_data_record(width, identifier, count, values, 0, &r, &size), 0);
        // With the label off, the record has 16 bytes of head, 8 plus the width for the name and
        // 80 for the frame. That is 112 bytes for width 8 and 120 for width 16.
        EXPECT_EQ(size, 72 + width + 32);
        free(r);
        free(identifier);
    }
    // One coordinate of the origin that is not a number is enough to refuse the plane, although
    // both directions are sound.
    const double bad[3] = {0, NAN, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    int width = 0, count = 0;
    char *identifier = nullptr;
    double values[9];
    EXPECT_EQ(prepare_plane_element(0, bad, U, V, &width, &identifier, &count, values), ENCODER_REFUSED);
}

}  // namespace element_records_test

// ---- read back through the reader ------------------------------------------------------------

#include "catia4/read/cat_decode.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/elements/model_file_records.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "gco/gco.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"

#include <filesystem>
#include <memory>

namespace element_records_test {

double relative_gap(const double *a, const double *b)
{
    // The gap is the largest difference over the three coordinates, divided by the largest wanted
    // coordinate or by 1 if that is bigger. For a wanted point near 100, a difference of 1e-7
    // gives about 1e-9; near the origin the measure is absolute. The wanted point goes second.
    double g = 0, s = 1;
    for (int k = 0; k < 3; ++k) {
        g = std::max(g, std::fabs(a[k] - b[k]));
        s = std::max(s, std::fabs(b[k]));
    }
    return g / s;
}

// One named plane element in the order the plane writer calls the
// encoders; its element id.
int write_plane(const double O[3], const double U[3], const double V[3], int *plane)
{
    // A plane has one DATA and one INDEX record and no separate header, so its element id is the
    // DATA position that the INDEX routine returns.
    int width = 0, count = 0;
    char *identifier = nullptr;
    double values[9];
    int status = prepare_plane_element(0, O, U, V, &width, &identifier, &count, values);
    if (status != 0) return status;
    doubles_to_big_endian(values, 9);
    if (catia_writer.mvs) {
        doubles_to_ibm(values, 9);
        convert_ebcdic_ascii(identifier, width, 1);
    }
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    status = make_plane_data_record(width, identifier, count, values, 0, &data, &size);
    // The INDEX record needs the size of the DATA record, and both must be built before the first
    // write moves the positions.
    if (status == 0) status = make_plane_index_record(size, 0, &index, plane);
    if (status == 0 && (write_data_record(data_stream(), data, size) || write_index_record(index_stream(), index, 40)))
        status = 4;
    // The buffers start as null, so this common exit also serves when one of the records was not
    // built.
    free(data);
    free(index);
    free(identifier);
    return status;
}

TEST_F(Element_read_back, CurvesConicsAndPlanesOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        const std::string path = scratch_file(mvs ? "mvs.model" : "aix.model");
        ASSERT_TRUE(open_model(path, mvs));
        // A cubic polynomial curve of one segment, on layer 5.
        const std::vector<double> cubic = {10, 20, 30, 40, -5, 2, -6, 8, 1, 3, 1, -0.5};
        // The encoders read the layer from the writer, so it is set before each element. A
        // different layer for each kind shows on reading that an element's own entry was used.
        catia_writer.current_layer = 5;
        const int pass[1] = {0};
        Curve_element curve[1];
        ASSERT_EQ(write_curve(curve_record(1, 4, cubic), 1, pass, curve), 0);
        // A circle arc and an ellipse on frames off the origin, layers 6, 7.
        const double o[3] = {100, -50, 25};
        const double s = std::sqrt(0.5);
        // The columns are the origin, (s, s, 0) and (-0.5, 0.5, s). Both axes have length 1 and
        // their product is 0, so radii and angles can be compared without scaling. The tilt brings
        // all three coordinates into the check.
        const double tilted[9] = {o[0], s, -0.5, o[1], s, 0.5, o[2], 0, s};
        catia_writer.current_layer = 6;
        Conic_element circle, ellipse;
        ASSERT_EQ(write_conic(CIRCLE, tilted, o, {12.5, degrees(0.25), degrees(2.5)}, 1, pass, &circle), 0);
        catia_writer.current_layer = 7;
        ASSERT_EQ(write_conic(ELLIPSE, tilted, o, {20, 8, degrees(0.3), degrees(-1), degrees(1.5)}, 1, pass,
                              &ellipse),
                  0);
        // A plane on layer 8.
        catia_writer.current_layer = 8;
        const double O[3] = {3, 4, 5}, U[3] = {0, 1, 0}, V[3] = {0, 0, 1};
        int plane = 0;
        ASSERT_EQ(write_plane(O, U, V, &plane), 0);

        ASSERT_TRUE(close_and_read(path));
        // The reader has to recognise the target from the file itself; this flag shows which form
        // it found.
        EXPECT_EQ(cat_mvs_part, mvs);

        Decoded c;
        // The element is looked up by its DATA position, the identity returned by the header
        // routine.
        decode(curve[0].identity, &c);
        ASSERT_EQ(c.status, 0) << c.type;
        EXPECT_EQ(c.type, 3);
        EXPECT_EQ(c.layer, 5);
        auto *pc = static_cast<Gco_pcurve *>(c.slot.entity);
        for (int k = 0; k <= 10; ++k) {
            // The points are compared and not the coefficients, because the reader is free to hold
            // the cubic in another form. Eleven parameters are far more than the four that fix a
            // cubic.
            const double t = k / 10.0;
            double want[3], got[3];
            for (int a = 0; a < 3; ++a)
                want[a] = cubic[size_t(a)] + t * (cubic[size_t(3 + a)] + t * (cubic[size_t(6 + a)] + t * cubic[size_t(9 + a)]));
            ASSERT_EQ(eval_pcurve_points(pc, 1, &t, 1, got), 0);
            EXPECT_LT(relative_gap(got, want), 1e-9) << t;
        }
        delete_gco_entity(&c.slot, 0);

        struct Arc {
            const Conic_element *e;
            int type, layer;
            // type only labels the failure messages. The decoder reports 103 for both the circle
            // and the ellipse, as the check below shows, so the two are told apart by their layers
            // and points.
            double a, b, theta, start, end;
        } arcs[2] = {{&circle, 20, 6, 12.5, 12.5, 0, 0.25, 2.5}, {&ellipse, 21, 7, 20, 8, 0.3, -1, 1.5}};
        for (const Arc &arc : arcs) {
            Decoded d;
            decode(arc.e->identity[0], &d);
            ASSERT_EQ(d.status, 0) << arc.type;
            EXPECT_EQ(d.type, 103);
            EXPECT_EQ(d.layer, arc.layer);
            auto *conic = static_cast<Gco_conic *>(d.slot.entity);
            for (int k = 0; k <= 8; ++k) {
                // The evaluator runs from 0 to 1 over the arc, so u is mapped onto the angles in
                // radians. For the ellipse from -1 to 1.5, u = 0.5 is the angle 0.25.
                const double u = k / 8.0, angle = arc.start + u * (arc.end - arc.start);
                const double x = arc.a * std::cos(angle), y = arc.b * std::sin(angle);
                // The point on the ellipse is first turned by theta within the plane. The frame's
                // columns then carry it into space: the origin plus lx times the first axis plus
                // ly times the second.
                const double lx = x * std::cos(arc.theta) - y * std::sin(arc.theta);
                const double ly = x * std::sin(arc.theta) + y * std::cos(arc.theta);
                double want[3], got[3];
                for (int a = 0; a < 3; ++a) want[a] = tilted[3 * a] + lx * tilted[3 * a + 1] + ly * tilted[3 * a + 2];
                ASSERT_EQ(eval_conic_points(conic, 1, &u, 1, got), 0);
                EXPECT_LT(relative_gap(got, want), 1e-9) << arc.type << " " << u;
            }
            delete_gco_entity(&d.slot, 0);
        }

        Decoded p;
        decode(plane, &p);
        ASSERT_EQ(p.status, 0);
        EXPECT_EQ(p.type, 4);
        EXPECT_EQ(p.layer, 8);
        auto *gp = static_cast<Gco_plane *>(p.slot.entity);
        EXPECT_LT(relative_gap(gp->org, O), 1e-12);
        EXPECT_LT(relative_gap(gp->uvec, U), 1e-12);
        EXPECT_LT(relative_gap(gp->vvec, V), 1e-12);
        delete_gco_entity(&p.slot, 0);
        int status = 0;
        // The model and the writer's state are global. They are closed and reset before the next
        // round, so the MVS file starts with the same counters, lists and positions as the AIX
        // one.
        close_cat_model(&status);
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
}

}  // namespace element_records_test

// ---- display numerics, polynomial and NURBS surfaces, NURBS curves ------------------------------

namespace element_records_test {

TEST(DisplayNumerics, SegmentCountsBoxesAndAngles)
{
    struct Case {
        const char *what;
        int n;
        double length;  // of a straight run of n evenly spaced points; < 0 quarter circle
        // The counts follow 1 + int(length / 15) with a least value of 2: 27 gives 2, and 30 gives
        // 3. The quarter circle of radius 10 is only 15.7 long, which would give 2, so its count
        // of 16 comes from its curvature.
        double want_length;
        int want_count;
    } cases[] = {{"30 mm", 11, 30, 30, 3},          {"10 mm", 11, 10, 10, 2}, {"equal points", 11, 0, 0, 2},
                 {"even count", 10, 27, 27, 2},      {"two points", 2, 40, 40, 3},
                 {"quarter circle", 11, -1, 15.70796, 16}};
    for (const Case &c : cases) {
        // Exactly n points: a read past them would show under the sanitizer.
        std::vector<double> p(size_t(3 * c.n));
        for (int k = 0; k < c.n; ++k) {
            // The points are evenly spaced from 0 to 1, both ends included. With two points t is 0
            // and 1, which is the shortest run used here.
            const double t = double(k) / (c.n - 1);
            if (c.length < 0) {
                p[size_t(3 * k)] = 10 * std::cos(t * M_PI / 2);
                p[size_t(3 * k + 1)] = 10 * std::sin(t * M_PI / 2);
            } else {
                p[size_t(3 * k)] = t * c.length;
            }
        }
        // The results are set to values that no case expects, so a call that leaves them alone
        // cannot pass.
        double length = -1;
        int count = 0;
        EXPECT_EQ(count_display_segments(p.data(), c.n, 0.1, 15, &length, &count), 0) << c.what;
        EXPECT_NEAR(length, c.want_length, 1e-3) << c.what;
        EXPECT_EQ(count, c.want_count) << c.what;
    }
    // Points of a damaged element: 1e20 mm asks for more pieces than an
    // int holds, NaN for none; the count is refused, never cast.
    for (const double far : {1e20, std::nan("")}) {
        const double line[9] = {0, 0, 0, far, 0, 0, 2 * far, 0, 0};
        double length = 0;
        int count = 0;
        // The refusal is given by the return value. The count is still set to 2, the least value,
        // so a caller that goes on has a usable number.
        EXPECT_EQ(count_display_segments(line, 3, 0.1, 15, &length, &count), -1) << far;
        EXPECT_EQ(count, 2) << far;
    }
    // The box is ordered lower x, upper x, lower y and so on. The values 1e-40 and -1e-39 are
    // smaller than the smallest normal float, about 1.2e-38, and are stored as exactly 0. The
    // lower z is therefore 0 and not a tiny negative number.
    const double points[6] = {1e-40, -2, 3, 5, 7, -1e-39};
    float box[6];
    curve_points_float_box(points, 2, box);
    EXPECT_EQ(box[0], 0.0f);
    EXPECT_EQ(box[1], 5.0f);
    EXPECT_EQ(box[5], 3.0f);
    EXPECT_EQ(box[4], 0.0f);
    // Parallel vectors must give exactly 0 and opposite ones exactly pi, whatever their lengths,
    // so the cosine may not stray beyond 1 or -1. A zero vector has no direction and is given a
    // right angle.
    const double x[3] = {1, 0, 0}, mx[3] = {-2, 0, 0}, zero[3] = {0, 0, 0}, y[3] = {0, 3, 0};
    double angle = -1;
    EXPECT_EQ(vector_angle_acos(x, x, &angle), 0.0);
    EXPECT_EQ(vector_angle_acos(x, mx, &angle), M_PI);
    EXPECT_EQ(vector_angle_acos(zero, x, &angle), M_PI / 2);
    EXPECT_DOUBLE_EQ(vector_angle_acos(x, y, &angle), M_PI / 2);
    float patch[6] = {0, 1, 0, 1, 0, 1};
    // The surface box starts inside out, with lower bounds of 100000 and upper bounds of -100000,
    // so the first patch sets all six. The patch box grows by 0.25 on each side and the surface
    // box takes twice that: 0 - 0.5 and 1 + 0.5.
    float surface[6] = {100000, -100000, 100000, -100000, 100000, -100000};
    grow_patch_box(0.25, patch, surface);
    EXPECT_EQ(patch[0], -0.25f);
    EXPECT_EQ(patch[1], 1.25f);
    EXPECT_EQ(surface[0], -0.5f);
    EXPECT_EQ(surface[5], 1.5f);
    // The angle is folded twice: above pi it becomes 2 pi minus itself, and what is then above pi
    // / 2 becomes pi minus itself. So 1.5 pi gives 0.5 pi, 0.75 pi gives 0.25 pi, and 0.25 pi
    // stays.
    EXPECT_DOUBLE_EQ(fold_angle(1.5 * M_PI, M_PI, M_PI / 2, 2 * M_PI), M_PI / 2);
    EXPECT_DOUBLE_EQ(fold_angle(0.75 * M_PI, M_PI, M_PI / 2, 2 * M_PI), 0.25 * M_PI);
    EXPECT_DOUBLE_EQ(fold_angle(0.25 * M_PI, M_PI, M_PI / 2, 2 * M_PI), 0.25 * M_PI);
}

// Coefficients of nu x nv patches of orders c, d from a function giving
// each patch's coefficient (m along u, k along v) of one axis.
template <typename F> std::vector<double> patch_coefficients(int nu, int nv, int c, int d, F f)
{
    std::vector<double> out;
    // The nesting is the storage order the fill routine expects: patches along u outermost, then
    // patches along v, then powers of v, then powers of u, with the axis changing fastest. For a
    // bicubic patch this gives 16 triples, 48 numbers.
    for (int i = 0; i < nu; ++i)
        for (int l = 0; l < nv; ++l)
            for (int k = 0; k < d; ++k)
                for (int m = 0; m < c; ++m)
                    for (int a = 0; a < 3; ++a) out.push_back(f(i, l, m, k, a));
    return out;
}

std::vector<double> surface_record(int nu, int nv, int c, int d, const std::vector<double> &coefficients)
{
    // A record has 4 head words and, for each patch, its coefficients and 5 more words for its
    // head and box. One bicubic patch takes 4 + 48 + 5 = 57.
    std::vector<double> r(size_t(4 + nu * nv * (3 * c * d + 5)));
    fill_surface_patch_record(nu, nv, c, d, coefficients.data(), r.data());
    return r;
}

// A flat rectangle a along x (u) by b along y (v) as one bicubic patch.
std::vector<double> flat_patch(double a, double b)
{
    // Two coefficients are not zero: x has a on the power u, y has b on the power v. The patch is
    // flat and of degree 1 in effect, though it is stored with order 4 both ways.
    return surface_record(1, 1, 4, 4, patch_coefficients(1, 1, 4, 4, [&](int, int, int m, int k, int axis) {
                              if (axis == 0 && m == 1 && k == 0) return a;
                              if (axis == 1 && m == 0 && k == 1) return b;
                              return 0.0;
                          }));
}

struct Surface_element {
    int identity = 0;
    Bytes data, index;
};

// One polynomial surface element in the order the surface writer calls
// the encoders, once per pass.
int write_surface(std::vector<double> record, int pass_count, const int *passes, Surface_element *out,
                  std::vector<double> *display_out = nullptr)
{
    // As with curves, the record is a copy that the encoders change. A surface has one DATA and
    // one INDEX record for each pass, so there is no header to link back to and no second pair.
    int D = int(record.size()), width = 0;
    char *identifier = nullptr;
    int status = prepare_surface_element(record.data(), &D, &width, &identifier);
    if (status != 0) return status;
    double *boundary = nullptr, *iso = nullptr, *display = nullptr;
    int nb = 0, ni = 0, nd = 0;
    // These three steps read native numbers, and the display step also stores counts and boxes in
    // the record. They must be complete before the conversion, which handles the record and the
    // three blocks together.
    status = make_surface_boundary_block(record.data(), &boundary, &nb);
    if (status == 0) status = make_surface_isoparm_block(record.data(), &iso, &ni);
    if (status == 0) status = compute_surface_display_data(record.data(), &display, &nd);
    if (status == 0) {
        // The caller's copy of the display data is taken here, the last point at which it is in
        // native form.
        if (display_out) display_out->assign(display, display + nd);
        surface_records_to_big_endian(record.data(), D, boundary, nb, iso, ni, display);
        if (catia_writer.mvs) {
            surface_records_to_ibm(record.data(), D, boundary, nb, iso, ni, display);
            convert_ebcdic_ascii(identifier, width, 1);
        }
    }
    for (int p = 0; status == 0 && p < pass_count; ++p) {
        uint8_t *r1 = nullptr, *r2 = nullptr;
        int s1 = 0;
        status = make_surface_data_record(width, identifier, D, record.data(), nb, boundary, ni, iso, nd, display, &r1,
                                          &s1, passes[p]);
        // The INDEX record takes the DATA record's size and is built before either is written, so
        // that it holds the position the DATA record is about to get.
        if (status == 0) status = make_surface_index_record(&r2, s1, &out[p].identity, passes[p]);
        if (status != 0) {
            // If the INDEX record cannot be built, the finished DATA record is dropped and not
            // written, so the streams do not get one without the other.
            free(r1);
            break;
        }
        out[p].data = bytes_of(r1, s1);
        out[p].index = bytes_of(r2, 40);
        if (write_data_record(data_stream(), r1, s1) || write_index_record(index_stream(), r2, 40)) status = 4;
        free(r1);
        free(r2);
    }
    free(boundary);
    free(iso);
    free(display);
    free(identifier);
    return status;
}

float single_at(const std::vector<double> &display, int word, int half)
{
    float f;
    // A display word can hold two floats. half 0 is the first four bytes in memory and half 1 the
    // next four. Copying the bytes avoids reading a double through a float pointer.
    memcpy(&f, reinterpret_cast<const uint8_t *>(&display[size_t(word)]) + 4 * half, 4);
    return f;
}

TEST_F(Element_records, FlatPatchDisplayDataAndRecords)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        fresh(mvs);
        catia_writer.current_layer = 9;
        std::vector<double> record = flat_patch(100, 40);
        // native goes through the display step by hand so that its numbers can be checked. record
        // is kept untouched for write_surface, which needs a record that has not been converted.
        std::vector<double> native = record;
        int D = int(native.size()), width = 0;
        char *identifier = nullptr;
        ASSERT_EQ(prepare_surface_element(native.data(), &D, &width, &identifier), 0);
        EXPECT_EQ(D, 57);
        free(identifier);
        double *display = nullptr;
        int nd = 0;
        ASSERT_EQ(compute_surface_display_data(native.data(), &display, &nd), 0);
        // A patch has 8 display words: four with pairs of floats, then four lengths as doubles.
        // The second patch of a surface therefore starts at word 8.
        ASSERT_EQ(nd, 8);
        std::vector<double> dd(display, display + nd);
        free(display);
        short head[8];
        // The patch head begins in word 4 with shorts: length, both orders, then the two display
        // counts. The sides of 100 and 40 give 1 + int(6.67) = 7 and 1 + int(2.67) = 3.
        memcpy(head, &native[4], 16);
        EXPECT_EQ(head[3], 7);  // along u
        EXPECT_EQ(head[4], 3);  // along v
        EXPECT_NEAR(dd[6], 100, 1e-9);
        EXPECT_NEAR(dd[7], 100, 1e-9);
        EXPECT_NEAR(dd[4], 40, 1e-9);
        EXPECT_NEAR(dd[5], 40, 1e-9);
        // The first pair is the gap between the two ends of the patch along u, and word 2 has the
        // gap along v. The flat patch closes on nothing, so the gaps are its sides, 100 and 40,
        // and the angles are 0.
        EXPECT_FLOAT_EQ(single_at(dd, 0, 0), 100.0f);
        EXPECT_FLOAT_EQ(single_at(dd, 0, 1), 100.0f);
        EXPECT_FLOAT_EQ(single_at(dd, 2, 0), 40.0f);
        EXPECT_FLOAT_EQ(single_at(dd, 1, 0), 0.0f);
        float box[6], surface[6];
        // The patch box is in words 6 to 8 and the surface box in words 1 to 3. The patch's is
        // widened by 0.2 and the surface's by twice that, so z runs from -0.4 to 0.4 on a flat
        // surface.
        memcpy(box, &native[6], 24);
        memcpy(surface, &native[1], 24);
        EXPECT_FLOAT_EQ(box[0], -0.2f);
        EXPECT_FLOAT_EQ(box[1], 100.2f);
        EXPECT_FLOAT_EQ(box[3], 40.2f);
        EXPECT_FLOAT_EQ(surface[0], -0.4f);
        EXPECT_FLOAT_EQ(surface[5], 0.4f);

        const int passes[2] = {0, 2};
        Surface_element el[2];
        ASSERT_EQ(write_surface(record, 2, passes, el), 0);
        EXPECT_EQ(subrecords(el[0].data),
                  (std::vector<std::pair<int, int>>{{1, 2}, {2, 58}, {30, 6}, {29, 4}, {45, 9}}));
        // The 81 words are the 2 of the head and blocks of 2, 58, 6, 4 and 9. The surface block is
        // the record's 57 words and its own head. Without the name in pass 2, the blocks are
        // numbered from the surface on.
        EXPECT_EQ(el[0].data.size(), 81u * 8);
        EXPECT_EQ(subrecords(el[1].data), (std::vector<std::pair<int, int>>{{2, 58}, {30, 6}, {29, 4}, {45, 9}}));
        EXPECT_EQ(el[1].data[8], 128);
        EXPECT_EQ(el[1].data[9], 1);
        // Boundary and iso-line blocks after the identifier and surface.
        Expect b;
        b.mvs = mvs;
        b.be16(3).be16(30).be32(6).bytes({69, 0, 2, 0, 0, 0, 0, 0}).be16(0).be16(1).flt(1).be16(1).be16(1).flt(1);
        b.be16(0).be16(1).flt(0).be16(1).be16(1).flt(0);
        b.be16(4).be16(29).be32(4).bytes({103, 0, 2, 32, 0, 0, 0, 0}).be16(0).be16(1).flt(0.5).be16(1).be16(1);
        b.flt(0.5);
        // This is the start of the boundary block: 16 bytes of record head, 16 of name block and
        // the 58 words of the surface block. The boundary block takes 48 bytes and the iso-line
        // block 32, together the 80 compared here.
        const size_t at = 16 + 16 + 58 * 8;
        EXPECT_EQ(Bytes(el[0].data.begin() + long(at), el[0].data.begin() + long(at + 80)), b.b);
        if (mvs) {
            EXPECT_EQ(Bytes(el[0].data.begin() + long(at + 20), el[0].data.begin() + long(at + 24)),
                      (Bytes{0x41, 0x10, 0, 0}));
        }
        // The patch head and its coefficient 100 after the record header.
        const size_t patch = 16 + 16 + 8 + 32;
        EXPECT_EQ(Bytes(el[0].data.begin() + long(patch), el[0].data.begin() + long(patch + 10)),
                  (Bytes{0, 53, 0, 4, 0, 4, 0, 7, 0, 3}));
        // Within the patch, 40 bytes of head and box come before the coefficients. The x values
        // come first, and the one on the power u is the second of them.
        EXPECT_DOUBLE_EQ(stored_double(&el[0].data[patch + 40 + 8], mvs), 100.0);
        // The display data: floats first, then the four lengths.
        const size_t d45 = at + 80 + 8;
        EXPECT_DOUBLE_EQ(stored_single(&el[0].data[d45], mvs), 100.0);
        EXPECT_NEAR(stored_double(&el[0].data[d45 + 48], mvs), 100.0, 1e-9);
        Expect x;
        x.be16(5).be16(191).bytes({5, 0, 0, 0, 0, 0, 9, 0, 103, 0, 2, 0, 1, 0, 0, 81}).be32(1).zeros(8);
        x.be16(0).be16(0).be32(1);
        EXPECT_EQ(el[0].index, x.b);
        EXPECT_EQ(el[1].index[12], 103);
        EXPECT_EQ(el[1].index[13], 127);
        // The second surface's INDEX record stands at 6, after the 5 words of the first. As a
        // solid pass it is entered in list 4.
        EXPECT_EQ(catia_writer.lists[4].values[catia_writer.lists[4].last], 6);
    }
}

TEST_F(Element_records, SurfaceBlocksFollowTheDisplaySettings)
{
    Display_setting &s = display_settings[DISPLAY_SURFACE];
    // Shaded display adds the two display blocks in pass 0 only; with the
    // boundary hidden but iso lines shown the boundary block stays.
    s.shaded = 1;
    s.boundary_visible = 0;
    // Three lines along u and none along v make an iso-line block of 5 words: its head, one word
    // of graphic bytes and one word for each line.
    s.isoparms_u = 3;
    s.isoparms_v = 0;
    const int passes[2] = {0, 2};
    Surface_element el[2];
    catia_writer.pending_surface_views = static_cast<uint8_t *>(calloc(16, 1));
    // The pending entries are 16 bytes, so the view block has 3 words with its head. It stands
    // last in pass 0 and does not appear in pass 2.
    catia_writer.pending_surface_views_length = 16;
    ASSERT_EQ(write_surface(flat_patch(10, 10), 2, passes, el), 0);
    EXPECT_EQ(subrecords(el[0].data), (std::vector<std::pair<int, int>>{
                                          {1, 2}, {2, 58}, {30, 6}, {29, 5}, {177, 5}, {173, 6}, {45, 9}, {44, 3}}));
    EXPECT_EQ(subrecords(el[1].data), (std::vector<std::pair<int, int>>{{2, 58}, {30, 6}, {29, 5}, {45, 9}}));
    // Iso lines at 0.25, 0.5 and 0.75 of the single patch; the display
    // parameters HSAG 0.2 and HSTEP 100000.
    const size_t iso = 16 + 16 + 58 * 8 + 48 + 16;
    // A line is 8 bytes: the direction, the patch number counted from 1, and the parameter within
    // that patch. Three lines divide the patch in four equal parts.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(be16_at(el[0].data, iso + 8 * k), 0);
        EXPECT_EQ(be16_at(el[0].data, iso + 8 * k + 2), 1);
        EXPECT_FLOAT_EQ(read_be_float(&el[0].data[iso + 8 * k + 4]), 0.25f * (k + 1));
    }
    const size_t d173 = iso + 24 + 40 + 8;
    // The block's type is in the second short of its 8-byte head, 6 bytes before the data that
    // d173 points at. Checking it first shows that the offsets below are read from the right
    // block.
    EXPECT_EQ(be16_at(el[0].data, d173 - 6), 173);
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[d173 + 8]), 0.2);
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[d173 + 16]), 100000);
    EXPECT_FLOAT_EQ(read_be_float(&el[0].data[d173 + 28]), 0.7f);
    EXPECT_EQ(be32_at(el[0].data, d173 + 32), 65u);
    EXPECT_EQ(catia_writer.pending_surface_views, nullptr);
    // The standard's values are in the model's units already (the write
    // leg divides them once per run): an inch model takes them as they are.
    double *standard = catia_standard_values[DISPLAY_SURFACE];
    // The table of standard values is global, so the two entries changed here are saved and put
    // back further down.
    const double saved[2] = {standard[2], standard[3]};
    standard[2] = 30;
    standard[3] = 1000;
    catia_writer.unit_factor = 25.4;
    ASSERT_EQ(write_surface(flat_patch(10, 10), 1, passes, el), 0);
    // Block 173 still holds 0.2 and 100000, in spite of the inch factor and the new table values.
    // Those values appear in block 177 as 30 and 1000, not divided by 25.4 a second time.
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[d173 + 8]), 0.2);
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[d173 + 16]), 100000);
    const size_t d177 = iso + 24 + 8;
    EXPECT_EQ(be16_at(el[0].data, d177 - 6), 177);
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[d177 + 8]), 30);
    EXPECT_DOUBLE_EQ(read_be_double(&el[0].data[d177 + 16]), 1000);
    catia_writer.unit_factor = 1.0;
    standard[2] = saved[0];
    standard[3] = saved[1];
    // Boundary and iso lines both hidden: no boundary block.
    s.isoparms_visible = 0;
    s.shaded = 0;
    ASSERT_EQ(write_surface(flat_patch(10, 10), 1, passes, el), 0);
    // The boundary block is gone, but the iso-line block is still written with its three lines.
    // The name, the surface and the display lengths do not depend on these settings.
    EXPECT_EQ(subrecords(el[0].data), (std::vector<std::pair<int, int>>{{1, 2}, {2, 58}, {29, 5}, {45, 9}}));
}

TEST_F(Element_records, PatchTurnsSeamsAndMiddleLines)
{
    // Two patches along u: flat, then bent up at a right angle; the fold
    // shows in word 1 of the first patch. Both have a middle line (nu < 4).
    std::vector<double> bent = surface_record(2, 1, 2, 2, patch_coefficients(2, 1, 2, 2, [](int i, int, int m, int k, int a) {
        // The first patch lies flat, x = 10u and y = 10v. The second starts on the edge x = 10 and
        // rises with z = 10u, so the two share an edge and their normals are at a right angle.
        if (i == 0) return a == 0 && m == 1 && k == 0 ? 10.0 : a == 1 && m == 0 && k == 1 ? 10.0 : 0.0;
        if (a == 0 && m == 0 && k == 0) return 10.0;
        if (a == 2 && m == 1 && k == 0) return 10.0;
        return a == 1 && m == 0 && k == 1 ? 10.0 : 0.0;
    }));
    double *display = nullptr;
    int nd = 0;
    ASSERT_EQ(compute_surface_display_data(bent.data(), &display, &nd), 0);
    std::vector<double> dd(display, display + nd);
    free(display);
    // Both halves show the same angle, since the fold is the same at both ends of the straight
    // shared edge.
    EXPECT_FLOAT_EQ(single_at(dd, 1, 0), float(M_PI / 2));
    EXPECT_FLOAT_EQ(single_at(dd, 1, 1), float(M_PI / 2));
    EXPECT_NEAR(dd[5], 10, 1e-12);
    EXPECT_NEAR(dd[8 + 4], 10, 1e-12);
    // The seam of the second patch closes nothing: its gap is the width.
    EXPECT_FLOAT_EQ(single_at(dd, 8 + 0, 0), float(std::sqrt(200.0)));

    // A patch whose middle line bulges: its boundaries are straight but
    // the count along u comes from the middle line.
    std::vector<double> bulge = surface_record(1, 1, 3, 3, patch_coefficients(1, 1, 3, 3, [](int, int, int m, int k, int a) {
        // x and y are linear and z is zero on all four edges, where u or v is 0 or 1. In the
        // middle z is 400 * 0.25 * 0.25 = 25.
        if (a == 0) return m == 1 && k == 0 ? 100.0 : 0.0;
        if (a == 1) return m == 0 && k == 1 ? 10.0 : 0.0;
        // z = 400 u (1 - u) v (1 - v)
        const double cu[3] = {0, 1, -1}, cv[3] = {0, 1, -1};
        return 400 * cu[m] * cv[k];
    }));
    ASSERT_EQ(compute_surface_display_data(bulge.data(), &display, &nd), 0);
    free(display);
    short head[4];
    memcpy(head, &bulge[4], 8);
    // The straight boundaries are 100 long and would give a count of 7. A larger one shows that
    // the bulging middle line was measured too. The box test below likewise needs points from
    // inside the patch, where z reaches 25 before the box is widened.
    EXPECT_GT(head[3], 7);
    float box[6];
    memcpy(box, &bulge[6], 24);
    EXPECT_GT(box[5], 25.0f);

    // A patch whose v = 0 edge collapses to a point takes its normals from
    // v = 0.01: a cone-like patch compared with itself at the seam gives
    // finite angles.
    std::vector<double> cone = surface_record(1, 1, 2, 2, patch_coefficients(1, 1, 2, 2, [](int, int, int m, int k, int a) {
        // x = 10uv and y = 10v, so at v = 0 the whole edge is the origin. The derivative along u
        // is zero there and gives no normal, which is why one is taken a little further in.
        if (a == 0) return m == 1 && k == 1 ? 10.0 : 0.0;
        if (a == 1) return m == 0 && k == 1 ? 10.0 : 0.0;
        return 0.0;
    }));
    ASSERT_EQ(compute_surface_display_data(cone.data(), &display, &nd), 0);
    // Words 0 to 3 hold the float pairs of gaps and angles. A normal of zero length that went into
    // a division would show up here as a value that is not finite.
    for (int w = 0; w < 4; ++w) {
        EXPECT_TRUE(std::isfinite(single_at(std::vector<double>(display, display + 8), w, 0)));
        EXPECT_TRUE(std::isfinite(single_at(std::vector<double>(display, display + 8), w, 1)));
    }
    free(display);
}

TEST_F(Element_records, SurfacesThatCannotBeWrittenAreRefused)
{
    // The cases are coefficients that are not numbers, a length that does not fit the counts, and
    // a patch count of 0. The last would otherwise ask for a surface with nothing in it.
    std::vector<double> nan_patch = surface_record(1, 1, 2, 2, std::vector<double>(12, NAN));
    std::vector<double> good = flat_patch(1, 1);
    std::vector<double> short_record(good.begin(), good.end() - 3);
    std::vector<double> no_patches = good;
    short n = 0;
    memcpy(&no_patches[0], &n, 2);
    for (std::vector<double> *r : {&nan_patch, &short_record, &no_patches}) {
        int D = int(r->size()), width = 0;
        char *identifier = nullptr;
        EXPECT_EQ(prepare_surface_element(r->data(), &D, &width, &identifier), ENCODER_REFUSED);
    }
    // Three refusals leave the counter at its first value, so a refused surface does not use up a
    // name.
    EXPECT_EQ(catia_writer.counters[MODEL_SURFACES], 1);
}

// ---- NURBS ---------------------------------------------------------------------------------------

// A NURBS pcurve of the creator's kind and the arguments the creator hands
// the encoder: full knot vector and cumulated multiplicities.
struct Nurbs_curve {
    // The object owns its pcurve and frees it at the end of its life. It is handed on by reference
    // or pointer, since a copy would free the same pcurve again.
    Gco_pcurve *pcurve = nullptr;
    std::vector<double> poles, weights, vn;
    std::vector<int> mult;
    int ndeg = 0;
    ~Nurbs_curve() { free_pcurve(&pcurve); }
};

void make_nurbs_curve(int degree, const std::vector<double> &xyzw, const std::vector<double> &gco_knots,
                      Nurbs_curve *c)
{
    // The poles come as x, y, z and weight, four numbers each. The pcurve takes them in this form,
    // while the encoder wants the coordinates and weights in separate arrays, which are filled
    // below.
    const int n = int(xyzw.size() / 4);
    c->ndeg = degree;
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {gco_knots.front(), gco_knots.back()};
    c->pcurve = create_pcurve(GCO_CREATE_PCURVE_N, degree, n, xyzw.data(), gco_knots.data(), origin, 0, extents, 0,
                              1, 0, 0, 0);
    for (int k = 0; k < n; ++k) {
        for (int a = 0; a < 3; ++a) c->poles.push_back(xyzw[size_t(4 * k + a)]);
        c->weights.push_back(xyzw[size_t(4 * k + 3)]);
    }
    // The pcurve's knots leave out one knot at each end. Repeating the first and the last gives
    // the full vector: 0 0 0 1 1 1 becomes 0 0 0 0 1 1 1 1, which is the 4 poles plus degree 3
    // plus 1.
    c->vn.push_back(gco_knots.front());
    c->vn.insert(c->vn.end(), gco_knots.begin(), gco_knots.end());
    c->vn.push_back(gco_knots.back());
    // A multiplicity is entered at the last knot of each run of equal ones and counts all knots so
    // far. For 0 0 0 0 1 1 1 1 this gives 4 and 8; the final entry is the length of the vector.
    for (size_t k = 0; k < c->vn.size(); ++k)
        if (k + 1 == c->vn.size() || c->vn[k + 1] != c->vn[k]) c->mult.push_back(int(k + 1));
}

int write_nurbs_curve(Nurbs_curve &c, Bytes *data, Bytes *index, int *identity)
{
    // The encoder also works from the pcurve set in the writer, so it has to be the curve that the
    // poles and knots describe. It is cleared before returning, as the pcurve belongs to the
    // caller.
    catia_writer.current_curve = c.pcurve;
    uint8_t *r1 = nullptr, *r2 = nullptr;
    int s1 = 0, own = 0;
    // The number of knots passed is the number of different ones, the length of mult, and not the
    // length of the full vector.
    int status = make_nurbs_curve_data_record(int(c.weights.size()), c.poles.data(), 1, c.weights.data(), c.ndeg,
                                              int(c.mult.size()), c.mult.data(), c.vn.data(), c.vn.front(),
                                              c.vn.back(), &s1, &r1);
    if (status == 0) status = make_nurbs_curve_index_record(&r2, s1, &own, identity);
    if (status == 0) {
        *data = bytes_of(r1, s1);
        *index = bytes_of(r2, 40);
        if (write_data_record(data_stream(), r1, s1) || write_index_record(index_stream(), r2, 40)) status = 4;
    }
    free(r1);
    free(r2);
    catia_writer.current_curve = nullptr;
    return status;
}

TEST_F(Element_records, NurbsCurveRecordOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        fresh(mvs);
        Nurbs_curve c;
        make_nurbs_curve(3, {0, 0, 0, 1, 10, 20, 0, 2, 30, 20, 0, 2, 40, 0, 0, 1}, {0, 0, 0, 1, 1, 1}, &c);
        ASSERT_NE(c.pcurve, nullptr);
        EXPECT_EQ(c.mult, (std::vector<int>{4, 8}));
        Bytes data, index;
        int identity = 0;
        ASSERT_EQ(write_nurbs_curve(c, &data, &index, &identity), 0);
        // The 39 words are the 2 of the head and blocks of 2, 22, 4, 2 and 7. The block of 22 has
        // its head, 2 words of counts, 12 of poles, 1 of multiplicities, 2 of knots and 4 of
        // weights.
        ASSERT_EQ(data.size(), 39u * 8);
        EXPECT_EQ(subrecords(data), (std::vector<std::pair<int, int>>{{1, 2}, {2, 22}, {3, 4}, {183, 2}, {180, 7}}));
        Expect e;
        e.mvs = mvs;
        e.be32(1).be32(39).bytes({128, 1}).be16(5).be32(4).be16(1).be16(1).be32(2).text("*CRV1   ");
        e.be16(2).be16(2).be32(22);
        for (int v : {1, 3, 3, 2, 4, 0, 1, 0}) e.be16(v);
        for (double v : c.poles) e.dbl(v);
        // The multiplicities 4 and 8 are stored as 4 and 4, the number of times each knot occurs,
        // and padded to a full word. Each different knot is then stored once.
        e.bytes({0, 4, 0, 4, 0, 0, 0, 0}).dbl(0).dbl(1);
        for (double v : c.weights) e.dbl(v);
        e.be16(3).be16(3).be32(4).be16(1).be16(1).be16(0).be16(0).dbl(0).dbl(1);
        e.be16(4).be16(183).be32(2).be16(19).zeros(6);
        e.be16(5).be16(180).be32(7);
        // The bytes before the boxes are compared exactly. The boxes come from evaluated points
        // and are checked with a tolerance, so their start is taken from the length of the
        // expected part.
        const size_t boxes = e.b.size();
        EXPECT_EQ(Bytes(data.begin(), data.begin() + long(boxes)), e.b);
        // Whole-curve box: x from 0 to 40 widened by 0.03; the span's box
        // is the same for a single span.
        EXPECT_NEAR(stored_single(&data[boxes], mvs), -0.03, 1e-5);
        EXPECT_NEAR(stored_single(&data[boxes + 4], mvs), 40.03, 1e-4);
        EXPECT_EQ(Bytes(data.begin() + long(boxes), data.begin() + long(boxes + 24)),
                  Bytes(data.begin() + long(boxes + 24), data.begin() + long(boxes + 48)));
        Expect x;
        x.be16(5).be16(191).bytes({46, 1, 0, 0, 0, 0, 0, 0, 103, 0, 2, 0, 1, 0, 0, 39}).be32(1).zeros(8);
        x.be16(0).be16(0).be32(1);
        EXPECT_EQ(index, x.b);
        EXPECT_EQ(identity, 1);
    }
    // Display counts per span: five separate knots give four entries in
    // one word, six give five entries and three zero ones.
    fresh(0);
    for (int npol : {5, 6}) {
        std::vector<double> xyzw, knots;
        for (int k = 0; k < npol; ++k) {
            // Odd poles have weight 2 and even ones 1, so the curve is rational. At degree 1 the
            // pcurve has as many knots as poles, and all of them differ: npol poles give npol - 1
            // spans.
            xyzw.insert(xyzw.end(), {double(k), double(k % 2), 0, 1.0 + k % 2});
            knots.push_back(k);
        }
        Nurbs_curve c;
        make_nurbs_curve(1, xyzw, knots, &c);
        Bytes data, index;
        int identity = 0;
        ASSERT_EQ(write_nurbs_curve(c, &data, &index, &identity), 0);
        const auto subs = subrecords(data);
        ASSERT_EQ(subs.size(), 5u);
        // The counts are shorts, four to a word. Four spans fill one word and five need two, so
        // with the block head the lengths are 2 and 3.
        EXPECT_EQ(subs[3], std::make_pair(183, npol == 5 ? 2 : 3));
        // A box takes 3 words, and there is one for the whole curve and one for each span: 1 + 3 *
        // (1 + 4) = 16 for five poles, 19 for six.
        EXPECT_EQ(subs[4], std::make_pair(180, 3 * npol + 1));
    }
    // Knots that do not fit the knot vector, and a weight that is not
    // finite, are refused before any identifier is made.
    Nurbs_curve c;
    make_nurbs_curve(3, {0, 0, 0, 1, 10, 20, 0, 2, 30, 20, 0, 2, 40, 0, 0, 1}, {0, 0, 0, 1, 1, 1}, &c);
    catia_writer.current_curve = c.pcurve;
    const int before = catia_writer.counters[MODEL_CURVES];
    uint8_t *r = nullptr;
    int size = 0;
    // The last cumulated multiplicity must be the length of the knot vector, which is 8. Taking 9
    // at its word would mean reading a knot beyond the end.
    const int bad_mult[2] = {4, 9};
    EXPECT_EQ(make_nurbs_curve_data_record(4, c.poles.data(), 1, c.weights.data(), 3, 2, bad_mult, c.vn.data(), 0, 1,
                                           &size, &r),
              ENCODER_REFUSED);
    std::vector<double> weights = c.weights;
    weights[2] = INFINITY;
    EXPECT_EQ(make_nurbs_curve_data_record(4, c.poles.data(), 1, weights.data(), 3, 2, c.mult.data(), c.vn.data(), 0,
                                           1, &size, &r),
              ENCODER_REFUSED);
    // The check of the counter shows that both refusals came before the name was made.
    EXPECT_EQ(catia_writer.counters[MODEL_CURVES], before);
    catia_writer.current_curve = nullptr;
}

// A rational psurface of one bicubic span and the encoder's arguments.
struct Nurbs_surface {
    Gco_psurface *psurface = nullptr;
    std::vector<double> poles, weights, vnu, vnv;
    std::vector<int> multu, multv;
    ~Nurbs_surface() { free_psurface(&psurface); }
};

void make_bicubic_surface(Nurbs_surface *s, int spans_u = 1)
{
    // With degree 3, the number of poles in a direction is 3 plus the number of spans. There is
    // one span along v, hence 4 rows; each further span along u adds a column.
    const int ncols = 3 + spans_u, nrows = 4;
    std::vector<double> points;  // rows of v, columns of u
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c)
            points.insert(points.end(), {10.0 * c, 10.0 * r, 2.0 * ((c + r) % 3), 1.0 + 0.25 * ((c * r) % 2)});
    // The knots follow the pcurve's form, three at each end for degree 3, with single knots
    // between the spans. Two spans give 0 0 0 1 2 2 2, which is 5 + 3 - 1 = 7 knots.
    std::vector<double> uk, vk = {0, 0, 0, 1, 1, 1};
    for (int k = 0; k < 3; ++k) uk.push_back(0);
    for (int k = 1; k < spans_u; ++k) uk.push_back(k);
    for (int k = 0; k < 3; ++k) uk.push_back(spans_u);
    const double origin[3] = {0, 0, 0};
    s->psurface = create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, ncols, nrows, points.data(), 0.0, uk.data(), vk.data(),
                                  origin, 0, 0, 1);
    // Poles in the psurface's stored order, rows of ncols points, as the
    // surface creator hands them on and the reader takes them.
    for (int k = 0; k < ncols * nrows; ++k) {
        const double *p = &points[size_t(4 * k)];
        s->poles.insert(s->poles.end(), p, p + 3);
        s->weights.push_back(p[3]);
    }
    // This builds the full knot vector and the cumulated multiplicities by the same rule as for
    // curves, for u and v in turn. Two spans give 0 0 0 0 1 2 2 2 2 and 4, 5, 9.
    auto full = [](const std::vector<double> &k, std::vector<double> *vn, std::vector<int> *mult) {
        vn->push_back(k.front());
        vn->insert(vn->end(), k.begin(), k.end());
        vn->push_back(k.back());
        for (size_t i = 0; i < vn->size(); ++i)
            if (i + 1 == vn->size() || (*vn)[i + 1] != (*vn)[i]) mult->push_back(int(i + 1));
    };
    full(uk, &s->vnu, &s->multu);
    full(vk, &s->vnv, &s->multv);
}

int write_nurbs_surface(Nurbs_surface &s, Bytes *data, int *identity)
{
    catia_writer.current_surface = s.psurface;
    uint8_t *r1 = nullptr, *r2 = nullptr;
    int s1 = 0;
    // A full knot vector has as many knots as poles plus degree plus 1. With degree 3, taking away
    // 4 gives the poles: 8 knots give 4 and 9 give 5.
    const int npolu = int(s.vnu.size()) - 4, npolv = int(s.vnv.size()) - 4;
    int status = make_nurbs_surface_data_record(npolu, npolv, s.poles.data(), 1, s.weights.data(), 3, 3,
                                                int(s.multu.size()), s.multu.data(), s.vnu.data(), s.vnu.front(),
                                                s.vnu.back(), int(s.multv.size()), s.multv.data(), s.vnv.data(),
                                                s.vnv.front(), s.vnv.back(), &s1, &r1);
    if (status == 0) status = make_nurbs_surface_index_record(&r2, s1, identity);
    if (status == 0) {
        *data = bytes_of(r1, s1);
        if (write_data_record(data_stream(), r1, s1) || write_index_record(index_stream(), r2, 40)) status = 4;
    }
    free(r1);
    free(r2);
    catia_writer.current_surface = nullptr;
    return status;
}

TEST_F(Element_records, NurbsSurfaceRecord)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        fresh(mvs);
        Nurbs_surface s;
        make_bicubic_surface(&s);
        Bytes data;
        int identity = 0;
        ASSERT_EQ(write_nurbs_surface(s, &data, &identity), 0);
        EXPECT_EQ(subrecords(data), (std::vector<std::pair<int, int>>{
                                        {1, 2}, {2, 74}, {3, 6}, {30, 6}, {29, 4}, {183, 2}, {180, 7}}));
        const size_t b = 16 + 16;
        Expect e;
        e.mvs = mvs;
        e.be16(2).be16(2).be32(74);
        for (int v : {1, 1, 3, 3, 2, 2, 4, 4, 0, 0, 1, 0}) e.be16(v);
        EXPECT_EQ(Bytes(data.begin() + long(b), data.begin() + long(b + e.b.size())), e.b);
        // The multiplicities along u follow the block head, 24 bytes of counts and the 16 poles of
        // three coordinates, 48 doubles.
        const size_t knots = b + 8 + 24 + 48 * 8;
        EXPECT_EQ(Bytes(data.begin() + long(knots), data.begin() + long(knots + 8)), (Bytes{0, 4, 0, 4, 0, 0, 0, 0}));
        // After the block of 74 words come the range, the boundary, the iso lines, the display
        // counts and the head of the box block. They are compared as one run of bytes up to the
        // first box.
        const size_t tail = b + 74 * 8;
        Expect t;
        t.mvs = mvs;
        t.be16(3).be16(3).be32(6).be16(1).be16(1).be16(1).be16(1).dbl(0).dbl(1).dbl(0).dbl(1);
        t.be16(4).be16(30).be32(6).bytes({69, 0, 2, 0, 0, 0, 0, 0}).be16(0).be16(1).flt(1).be16(1).be16(1).flt(1);
        t.be16(0).be16(1).flt(0).be16(1).be16(1).flt(0);
        t.be16(5).be16(29).be32(4).bytes({103, 0, 2, 32, 0, 0, 0, 0}).be16(0).be16(1).flt(0.5).be16(1).be16(1);
        t.flt(0.5).be16(6).be16(183).be32(2).be16(35).be16(35).be16(0).be16(0).be16(7).be16(180).be32(7);
        EXPECT_EQ(Bytes(data.begin() + long(tail), data.begin() + long(tail + t.b.size())), t.b);
        // The box x range: 0 .. 30 widened by 0.03.
        const size_t box = tail + t.b.size();
        EXPECT_NEAR(stored_single(&data[box], mvs), -0.03, 1e-5);
        EXPECT_NEAR(stored_single(&data[box + 4], mvs), 30.03, 1e-4);
        // The record ends with two boxes of 24 bytes, one for the whole surface and one for its
        // single patch.
        EXPECT_EQ(data.size(), box + 48);
    }
    // Four spans along u: the iso line names span 3 and the middle of u.
    fresh(0);
    Nurbs_surface s;
    make_bicubic_surface(&s, 4);
    Bytes data;
    int identity = 0;
    ASSERT_EQ(write_nurbs_surface(s, &data, &identity), 0);
    const auto subs = subrecords(data);
    ASSERT_EQ(subs.size(), 7u);
    // Each patch has two counts, one for each direction. Four patches give 8 shorts, which is 2
    // words and the block head. The boxes are 1 + 3 * (1 + 4) = 16 words.
    EXPECT_EQ(subs[5], std::make_pair(183, 3));
    EXPECT_EQ(subs[6], std::make_pair(180, 16));
    // The first four blocks are stepped over by their lengths, which leaves at on the iso-line
    // block. Its first line starts 16 bytes in, after the block head and the graphic bytes.
    size_t at = 16;
    for (int k = 0; k < 4; ++k) at += 8 * size_t(subs[size_t(k)].second);
    EXPECT_EQ(be16_at(data, at + 16 + 2), 3);
    // The range along u is 0 to 4, so its middle is 2. That is the start of the third span, which
    // is why the line names span 3. Here the value is the surface's own parameter and not one from
    // 0 to 1 within the patch.
    EXPECT_FLOAT_EQ(read_be_float(&data[at + 16 + 4]), 2.0f);
}

}  // namespace element_records_test

namespace element_records_test {

// The parameter range of a psurface in one direction.
void psurface_range(const Gco_psurface *s, bool u, double range[2])
{
    // For type 'n' the knot array has n + p - 1 entries, so its last index is n + p - 2: 5 columns
    // of degree 3 have 7 knots and end at k[6]. Type 's' has n - p spans of length 1, and the
    // other types run from 0 to 1.
    const int n = u ? s->ncols : s->nrows, p = u ? s->degree_u : s->degree_v;
    if (s->type == 'n') {
        const double *k = u ? s->uknots : s->vknots;
        range[0] = k[0];
        range[1] = k[n + p - 2];
    } else if (s->type == 's') {
        range[0] = 0;
        range[1] = n - p;
    } else {
        range[0] = 0;
        range[1] = 1;
    }
}

TEST_F(Element_read_back, SurfacesAndNurbsElementsOnBothTargets)
{
    // The entity masks are global, so their old values are kept and put back at the end of the
    // test.
    const int saved_curves = entmask[MASK_CURVE], saved_surfaces = entmask[MASK_SURFACE];
    entmask[MASK_CURVE] = entmask[MASK_SURFACE] = 7;
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        const std::string path = scratch_file(mvs ? "mvs_s.model" : "aix_s.model");
        ASSERT_TRUE(open_model(path, mvs));
        // Two bicubic patches along u of a curved sheet, on layer 11.
        // z = f(U) g(v) over U = i + u, so that the patches join.
        auto sheet = [](int i, int, int m, int k, int a) {
            // These are the coefficients of F(U) = 1 + 0.5U - 0.25U^2 + 0.1U^3, rewritten in
            // powers of u around U = i. At the joint the first patch gives 1 + 0.5 - 0.25 + 0.1 =
            // 1.35, and the second starts with f[0] = 1.35, so the patches meet.
            const double f[4] = {1 + 0.5 * i - 0.25 * i * i + 0.1 * i * i * i, 0.5 - 0.5 * i + 0.3 * i * i,
                                 -0.25 + 0.3 * i, 0.1};
            const double g[4] = {-2, 0.75, 0.5, -0.25};
            if (a == 0) return m == 0 && k == 0 ? 40.0 * i : m == 1 && k == 0 ? 40.0 : 0.0;
            if (a == 1) return m == 0 && k == 1 ? 30.0 : m == 0 && k == 0 ? 5.0 : 0.0;
            return f[m] * g[k] * 8.0;
        };
        catia_writer.current_layer = 11;
        const int pass[1] = {0};
        Surface_element surface[1];
        ASSERT_EQ(write_surface(surface_record(2, 1, 4, 4, patch_coefficients(2, 1, 4, 4, sheet)), 1, pass, surface),
                  0);
        // A rational cubic as a NURBS curve (layer 12), a rational bicubic
        // as a NURBS surface (layer 13).
        catia_writer.current_layer = 12;
        Nurbs_curve nc;
        // Five poles of degree 3 with a single inner knot at 1 make two spans. The weights differ
        // from pole to pole and one is below 1, so an error in the order of the weights would move
        // the curve.
        make_nurbs_curve(3, {0, 0, 0, 1, 10, 20, 5, 2, 30, 20, -5, 0.5, 40, 0, 0, 1, 50, -10, 3, 1.5},
                         {0, 0, 0, 1, 2, 2, 2}, &nc);
        Bytes data, index;
        int nurbs_curve = 0, nurbs_surface = 0;
        ASSERT_EQ(write_nurbs_curve(nc, &data, &index, &nurbs_curve), 0);
        catia_writer.current_layer = 13;
        Nurbs_surface ns;
        make_bicubic_surface(&ns, 2);
        ASSERT_EQ(write_nurbs_surface(ns, &data, &nurbs_surface), 0);
        ASSERT_TRUE(close_and_read(path));

        Decoded d;
        decode(surface[0].identity, &d);
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(d.type, 5);
        EXPECT_EQ(d.layer, 11);
        auto *ps = static_cast<Gco_psurface *>(d.slot.entity);
        double ur[2], vr[2];
        psurface_range(ps, true, ur);
        psurface_range(ps, false, vr);
        for (int a = 0; a <= 8; ++a)
            for (int b = 0; b <= 4; ++b) {
                const double s = a / 8.0, t = b / 4.0;
                // The patch and its own parameter of s along the two patches.
                const int i = s < 0.5 ? 0 : 1;
                // s runs from 0 to 1 over both patches. For s = 0.625 the patch is i = 1 and the
                // parameter in it 1.25 - 1 = 0.25. The border s = 0.5 is taken as the start of the
                // second patch.
                const double lu = 2 * s - i;
                double want[3] = {};
                for (int m = 0; m < 4; ++m)
                    for (int k = 0; k < 4; ++k)
                        for (int x = 0; x < 3; ++x) want[x] += sheet(i, 0, m, k, x) * std::pow(lu, m) * std::pow(t, k);
                // The reader chooses its own parameter range, so s and t are mapped onto the range
                // of the surface it built before the points are compared.
                const double uv[2] = {ur[0] + s * (ur[1] - ur[0]), vr[0] + t * (vr[1] - vr[0])};
                double got[3];
                ASSERT_EQ(eval_psurface_points(ps, 1, uv, got), 0);
                EXPECT_LT(relative_gap(got, want), 1e-9) << s << " " << t;
            }
        delete_gco_entity(&d.slot, 0);

        Gco_data slots[2] = {};
        int count = 0;
        // The NURBS decoders are called directly with the element's id, its type and its layer,
        // and they report how many entities they made.
        ASSERT_EQ(dr_cat_nurbs_crv(1, nurbs_curve, 46, 12, 0, 1, nullptr, &count, slots), 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(slots[0].header->layer_number, 12);
        auto *pc = static_cast<Gco_pcurve *>(slots[0].entity);
        for (int k = 0; k <= 20; ++k) {
            const double t = k / 20.0;
            double want[3], got[3];
            // Both curves go through the same evaluator at the same t. A difference can then only
            // come from what was stored and read back, and the wanted points need no formula of
            // their own.
            ASSERT_EQ(eval_pcurve_points(nc.pcurve, 1, &t, 1, want), 0);
            ASSERT_EQ(eval_pcurve_points(pc, 1, &t, 1, got), 0);
            EXPECT_LT(relative_gap(got, want), 1e-9) << t;
        }
        ASSERT_EQ(dr_cat_nurbs_srf(1, nurbs_surface, 47, 13, 0, 1, nullptr, &count, slots), 0);
        // The decoder fills two slots here, and the surface is in the second one. Both are
        // released below, the second argument choosing the slot.
        ASSERT_EQ(count, 2);
        EXPECT_EQ(slots[1].header->layer_number, 13);
        auto *got_surface = static_cast<Gco_psurface *>(slots[1].entity);
        for (int a = 0; a <= 6; ++a)
            for (int b = 0; b <= 6; ++b) {
                // u runs over 0 to 2, the two spans of the surface, and v over 0 to 1. The same
                // pair is used for both surfaces, so the reader has to keep the knots' own range
                // and not just the shape.
                const double uv[2] = {2.0 * a / 6, b / 6.0};
                double want[3], got[3];
                ASSERT_EQ(eval_psurface_points(ns.psurface, 1, uv, want), 0);
                ASSERT_EQ(eval_psurface_points(got_surface, 1, uv, got), 0);
                EXPECT_LT(relative_gap(got, want), 1e-9) << uv[0] << " " << uv[1];
            }
        delete_gco_entity(slots, 0);
        delete_gco_entity(slots, 1);
        int status = 0;
        close_cat_model(&status);
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
    // The masks are put back after both targets, since the loop needs them for each reading.
    entmask[MASK_CURVE] = saved_curves;
    entmask[MASK_SURFACE] = saved_surfaces;
}

}  // namespace element_records_test

// ---- the whole model through morvelt -----------------------------------------------------------

#include "tests/support/program_runner.h"

namespace element_records_test {

// A row total of morvelt's entity listing ("  Curves   3"); -1 without it.
int listed(const std::string &text, const std::string &label)
{
    // The label is searched for at the start of a line, after two blanks and with a blank behind
    // it. A word such as "Curves" inside a message is therefore not taken for the total.
    const std::string head = "  " + label + " ";
    const size_t at = text.find("\n" + head);
    if (at == std::string::npos) return -1;
    // The match begins at the line break, so one more character is skipped along with the label.
    // atoi then passes over the blanks in front of the number.
    return std::atoi(text.c_str() + at + 1 + head.size());
}

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(Element_read_back, MorveltReadsAModelOfEveryKind)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        Scratch_dir dir(std::string("element_records_morvelt_") + (mvs ? "mvs" : "aix"));
        const std::string model = dir.file("part.model");
        ASSERT_TRUE(open_model(model, mvs));
        const int pass[1] = {0};
        catia_writer.current_layer = 5;
        Curve_element curve[1];
        // The first segment ends at the sum of its coefficients, (11, 6, 2), which is where the
        // second begins. The curve is thus one connected element and is counted once.
        ASSERT_EQ(write_curve(curve_record(2, 4, {0, 0, 0, 10, 5, 0, 0, 1, 0, 1, 0, 2,
                                                  11, 6, 2, 3, 1, 6, 1, 0, -2, 0, 0, 1}),
                              1, pass, curve),
                  0);
        const double o[3] = {100, -50, 25};
        const double s = std::sqrt(0.5);
        const double tilted[9] = {o[0], s, -0.5, o[1], s, 0.5, o[2], 0, s};
        catia_writer.current_layer = 6;
        Conic_element circle, ellipse;
        ASSERT_EQ(write_conic(CIRCLE, tilted, o, {12.5, degrees(0.25), degrees(2.5)}, 1, pass, &circle), 0);
        catia_writer.current_layer = 7;
        ASSERT_EQ(write_conic(ELLIPSE, tilted, o, {20, 8, 10, -30, 120}, 1, pass, &ellipse), 0);
        catia_writer.current_layer = 8;
        const double O[3] = {3, 4, 5}, U[3] = {0, 1, 0}, V[3] = {0, 0, 1};
        int plane = 0;
        ASSERT_EQ(write_plane(O, U, V, &plane), 0);
        catia_writer.current_layer = 11;
        Surface_element surface[1];
        ASSERT_EQ(write_surface(flat_patch(100, 40), 1, pass, surface), 0);
        catia_writer.current_layer = 12;
        Nurbs_curve nc;
        make_nurbs_curve(3, {0, 0, 0, 1, 10, 20, 5, 2, 30, 20, -5, 0.5, 40, 0, 0, 1}, {0, 0, 0, 1, 1, 1}, &nc);
        Bytes nd, nx;
        int nurbs = 0;
        ASSERT_EQ(write_nurbs_curve(nc, &nd, &nx, &nurbs), 0);
        catia_writer.current_layer = 13;
        Nurbs_surface ns;
        make_bicubic_surface(&ns, 2);
        ASSERT_EQ(write_nurbs_surface(ns, &nd, &nurbs), 0);
        // The file has to be complete before the program is started, as it is read by another
        // process. The writer's state is reset here, before the program runs, because nothing more
        // is written in this round.
        ASSERT_EQ(close_model_file(model.c_str(), "readback", 1, 0), 0);
        reset_catia_write_state();
        set_catia_write_option_defaults();

        // The mask file holds the lines for the two NURBS kinds. With it, the totals below are 2
        // curves and 2 surfaces: the polynomial one and the NURBS one of each.
        write_file(dir.file("nurbs.mask"), "ON NCU\nON NSU\n");
        const Program_run run = run_program("morvelt",
                                            {"-i", model, "-o", dir.file("back.sea"), "-l", dir.file("back.log"),
                                             "mask", dir.file("nurbs.mask"), "ent_messages"},
                                            dir);
        // The log is read before the exit code is checked, so that a failed run shows its own
        // messages.
        const std::string progress = read_file(dir.file("back.log"));
        ASSERT_EQ(run.exit_code, 0) << progress;
        EXPECT_EQ(listed(progress, "Curves"), 2) << progress;
        EXPECT_EQ(listed(progress, "Arcs"), 1) << progress;
        EXPECT_EQ(listed(progress, "Conics"), 1) << progress;
        EXPECT_EQ(listed(progress, "Planes"), 1) << progress;
        EXPECT_EQ(listed(progress, "Surfaces"), 2) << progress;
        // Seven is the sum of the totals above: 2 curves, 1 arc, 1 conic, 1 plane and 2 surfaces.
        // It shows that the entities were written as well as counted.
        EXPECT_EQ(occurrences(progress, " written as rerere id #"), 7) << progress;
        EXPECT_EQ(progress.find("Error"), std::string::npos) << progress;
    }
}

}  // namespace element_records_test

#include "gco/library.h"

namespace element_records_test {

TEST_F(Element_records, DisplayArraysThatCannotBeHadAbandonTheElement)
{
    // The display array of a curve, then the result array and the scratch
    // of a surface: each failure is reported and answers 1.
    std::vector<double> curve = curve_record(1, 2, {0, 0, 0, 40, 0, 0});
    std::vector<double> surface = flat_patch(10, 10);
    struct Case {
        // countdown names the allocation that fails: 1 is the first one after it is set and 2 the
        // second. The curve has one case; the surface has two, so that the failure also comes when
        // the first array is already held.
        long countdown;
        bool is_surface;
        const char *message;
    } cases[] = {{1, false, "curve display data"}, {1, true, "srec5 ni 1 nj 1"}, {2, true, "srec5 ni 1 nj 1"}};
    for (const Case &c : cases) {
        double *display = nullptr;
        int words = 0;
        gco_alloc_fail_countdown = c.countdown;
        const int status = c.is_surface ? compute_surface_display_data(surface.data(), &display, &words)
                                        : compute_curve_display_data(curve.data(), &display, &words);
        // The countdown is switched off straight after the call, so that allocations made by later
        // code are not hit.
        gco_alloc_fail_countdown = 0;
        EXPECT_EQ(status, 1) << c.countdown << c.is_surface;
        // After a failure the result pointer is null and the length 0. The caller can then leave
        // by its normal way out, where freeing a null pointer does nothing.
        EXPECT_EQ(display, nullptr);
        EXPECT_EQ(words, 0);
        EXPECT_NE(progress_text().find(c.message), std::string::npos) << progress_text();
    }
}

}  // namespace element_records_test
