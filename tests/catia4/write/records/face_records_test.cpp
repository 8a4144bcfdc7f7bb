// The face element records and the iso-line data of faces against bytes
// worked out by hand from their layouts, on AIX and MVS targets.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/face_hatch.h"
#include "catia4/write/records/encoders/element_records.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace face_records_test {

using namespace record_test;

void face_display(Display_setting &s)
{
    // The values differ from one another where they can, so that swapped fields show up in the
    // expected bytes. Line types 1 and 2 appear there as 16 and 32, in the upper half of the
    // fourth byte.
    s.ids_shown = 1;
    s.shaded = 1;
    s.boundary_pick = 1;
    s.boundary_visible = 1;
    s.boundary_line_type = 1;
    s.isoparm_pick = 0;
    s.isoparms_visible = 1;
    s.isoparm_line_type = 2;
    // The first two values go into sub-record 173 and the last two into sub-record 177.
    const double standard[4] = {0.25, 50, 0.5, 7};
    for (int k = 0; k < 4; ++k) catia_standard_values[DISPLAY_FACE][k] = standard[k];
}

TEST_F(Element_records, FaceRecordsOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        face_display(display_settings[DISPLAY_FACE]);
        const int counts[2] = {4, 1};
        int edges = 0, words = 0, width = 0;
        uint16_t *table = nullptr;
        char *identifier = nullptr;
        ASSERT_EQ(prepare_face_element(2, counts, &edges, &table, &words, &width, &identifier), 0);
        EXPECT_EQ(edges, 5);
        EXPECT_EQ(std::string(identifier), "*FAC1   ");
        // The loop table holds the number of loops and then the edges of each, as big-endian
        // halfwords filled up with zeros to whole 8-byte words.
        EXPECT_EQ(bytes_of(reinterpret_cast<uint8_t *>(table), 8 * words), (Bytes{0, 2, 0, 4, 0, 1, 0, 0}));
        // The caller owns the table and the identifier, and the next call overwrites both
        // pointers.
        free(table);
        free(identifier);

        const int one[1] = {3};
        ASSERT_EQ(prepare_face_element(1, one, &edges, &table, &words, &width, &identifier), 0);
        // The identifier comes back in ASCII on both targets, as the check above shows. The record
        // builder takes it as given, so on MVS the caller has to convert it first.
        if (mvs) convert_ebcdic_ascii(identifier, width, 1);
        double *display = nullptr;
        int display_words = 0;
        ASSERT_EQ(make_face_display_data(0, &display, &display_words), 0);
        ASSERT_EQ(display_words, 5);
        const uint8_t iso_bytes[8] = {69, 0, 2, 32, 103, 0, 2, 16};
        // The doubles only carry raw bytes here: the first word of iso data is two groups of four
        // display bytes, not a number.
        double iso[1];
        memcpy(iso, iso_bytes, 8);
        // The box lists the three minima and then the three maxima.
        const double point[3] = {1, 2, 3}, box[6] = {0, -1, 5, 2, 1, 6};
        // These two values appear in the record header as the INDEX position 4 and the sequence
        // number 9.
        catia_writer.sequence_number = 9;
        catia_writer.index_words = 4;
        uint8_t *r = nullptr;
        int size = 0;
        ASSERT_EQ(make_face_data_record(width, identifier, words, table, 1, iso, display_words, display, point, box,
                                        &r, &size, 0),
                  0);
        Expect d;
        d.mvs = mvs;
        // 25 words are 200 bytes: a header of 16 and sub-records of 16, 16, 16, 48, 40 and 48.
        d.be32(4).be32(25).bytes({0, 1}).be16(6).be32(9);
        d.be16(1).be16(1).be32(2).text("*FAC2   ");
        d.be16(2).be16(2).be32(2).be16(1).be16(3).be16(0).be16(0);
        d.be16(3).be16(32).be32(2).bytes({69, 0, 2, 32, 103, 0, 2, 16});
        d.be16(4).be16(4).be32(6).be16(1).be16(5).bytes({0x67, 0, 2, 0x10}).dbl(1).dbl(2).dbl(3).zeros(8);
        d.be16(5).be16(177).be32(5).be32(1).bytes({69, 0, 2, 32}).dbl(0.5).dbl(7).bytes({103, 0, 2, 16}).zeros(4);
        // The number 65 belongs to a shaded face; with shading off the same place holds 129.
        d.be16(6).be16(173).be32(6).be32(1).be32(1).dbl(0.25).dbl(50).be32(0xFFFFFFFF).flt(0.7).be32(65).be32(0);
        EXPECT_EQ(bytes_of(r, size), d.b);
        free(r);

        // The solid pass: loop table, box widened by 0.02 (IEEE singles on
        // every target), iso lines; no identifier.
        ASSERT_EQ(make_face_data_record(width, identifier, words, table, 1, iso, display_words, display, point, box,
                                        &r, &size, 2),
                  0);
        Expect g;
        // The sequence number has moved on to 10 because a record was built, while the INDEX
        // position is still 4 because none was written to the stream.
        g.be32(4).be32(11).bytes({0, 1}).be16(3).be32(10);
        g.be16(1).be16(2).be32(2).be16(1).be16(3).be16(0).be16(0);
        g.be16(2).be16(180).be32(5).be32(1).be32(0);
        // The record pairs minimum and maximum axis by axis, unlike the box argument: x from 0 to
        // 2 becomes -0.02 and 2.02.
        for (double v : {-0.02, 2.02, -1.02, 1.02, 4.98, 6.02}) {
            const float f = float(v);
            uint32_t bits;
            memcpy(&bits, &f, 4);
            g.be32(bits);
        }
        g.be16(3).be16(32).be32(2).bytes({69, 0, 2, 32, 103, 0, 2, 16});
        EXPECT_EQ(bytes_of(r, size), g.b);
        free(r);
        free(table);
        free(identifier);
        free(display);
    }
}

TEST_F(Element_records, FaceIndexRecordsLinkAndCountTheirEdges)
{
    const std::vector<int> edges = stand_in_elements(4);
    const std::vector<int> plain = {edges[0], edges[1], edges[2]};
    // A list for both passes names the edges of the normal pass first and those of the solid pass
    // after them. Pass 2 reads from the fourth entry on, which is the same edge three times.
    const std::vector<int> both = {edges[0], edges[1], edges[2], edges[3], edges[3], edges[3]};
    catia_writer.current_colour = 3;
    catia_writer.current_layer = 9;
    const Bytes data = record_test::stream_bytes(data_stream());
    const int index_at = catia_writer.index_words, data_at = catia_writer.data_words;
    uint8_t *r = nullptr;
    int element = 0;
    ASSERT_EQ(make_face_index_record(200, plain.data(), 3, 0, &r, &element), 0);
    // The element is known by the position its DATA record will take, which is the next free word.
    EXPECT_EQ(element, data_at);
    Expect x;
    // Layer 9 is stored as it is and colour 3 as 2. The 25 is the DATA length, 200 bytes in units
    // of 8.
    x.be16(7).be16(191).bytes({6, 1, 0, 0, 0, 0, 9, 0, 231, 2, 2, 0, 1, 0, 0, 25}).be32(uint32_t(data_at)).zeros(8);
    x.be16(3).be16(0).be32(uint32_t(index_at));
    // The links are INDEX positions, while the edges are given by DATA position. The first word of
    // an edge's DATA record leads from one to the other; positions count 8-byte words from 1.
    for (int id : plain) x.be32(be32_at(data, 8 * size_t(id - 1)));
    // Three links of 4 bytes are filled up to an even number, which brings the record to 40 + 16 =
    // 56 bytes.
    x.zeros(4);
    EXPECT_EQ(bytes_of(r, 56), x.b);
    EXPECT_EQ(last_in_list(1), index_at);
    free(r);
    // A second face sharing the edges, in a solid pass: the second-pass ids
    // (here one edge three times), subtype 0, colour byte 127, list 4.
    ASSERT_EQ(make_face_index_record(200, plain.data(), 3, 0, &r, &element), 0);
    free(r);
    ASSERT_EQ(make_face_index_record(200, both.data(), 3, 2, &r, &element), 0);
    EXPECT_EQ(r[5], 0);
    EXPECT_EQ(r[12], 103);
    EXPECT_EQ(r[13], 127);
    EXPECT_EQ(last_in_list(4), index_at);
    free(r);
    // The two normal faces each counted these edges once. The solid pass left them alone and
    // counted the fourth edge once for each of its three entries.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(reference_count(edges[size_t(k)]), 2);
    EXPECT_EQ(reference_count(edges[3]), 3);

    // An edge beyond the data stream: 951, and no count raised.
    const Bytes index_before = record_test::stream_bytes(index_stream());
    // The bad edge stands between two good ones, so a count raised before every link had been
    // checked would change the stream.
    const std::vector<int> broken = {edges[0], catia_writer.data_words + 40, edges[2]};
    EXPECT_EQ(make_face_index_record(200, broken.data(), 3, 0, &r, &element), 951);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(record_test::stream_bytes(index_stream()), index_before);

    // Counts beyond their fields are refused.
    int n = 0, words = 0, width = 0;
    uint16_t *table = nullptr;
    char *identifier = nullptr;
    // One loop at the limit is enough for a refusal, and so is a face without loops below. The
    // identifier stays null in both cases, so there is nothing to free.
    const int huge[2] = {RECORD_COUNT_LIMIT, 1};
    EXPECT_EQ(prepare_face_element(2, huge, &n, &table, &words, &width, &identifier), ENCODER_REFUSED);
    EXPECT_EQ(prepare_face_element(0, huge, &n, &table, &words, &width, &identifier), ENCODER_REFUSED);
    EXPECT_EQ(identifier, nullptr);
}

TEST_F(Element_records, FaceDataWithoutIsoLinesAndDisplayOnMvs)
{
    face_display(display_settings[DISPLAY_FACE]);
    Scoped_env skip("QRN_DONT_INCLUDE_SR32", "1");
    // The environment is read here, so the variable has to be set before this call.
    read_catia_write_environment();
    display_settings[DISPLAY_FACE].ids_shown = 0;
    display_settings[DISPLAY_FACE].boundary_visible = 0;
    display_settings[DISPLAY_FACE].isoparms_visible = 0;
    // The halfwords are already big-endian, as the record builder expects: on a little-endian host
    // 0x0100 lies in memory as 00 01, one loop of one edge.
    const uint16_t table[4] = {0x0100, 0x0100, 0, 0};
    double display[5] = {}, iso[1] = {};
    const double point[3] = {0, 0, 0}, box[6] = {0, 0, 0, 1, 1, 1};
    uint8_t *r = nullptr;
    int size = 0;
    const std::string screen = capture_stdout([&] {
        ASSERT_EQ(make_face_data_record(8, "*FAC1   ", 1, table, 1, iso, 5, display, point, box, &r, &size, 0), 0);
    });
    // Each pair is a type and its length in 8-byte words. Of the six sub-records of a full face
    // only the name, the loop table and the display parameters are left, although iso data was
    // passed in.
    EXPECT_EQ(subrecords(bytes_of(r, size)), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {173, 6}}));
    free(r);
    EXPECT_NE(screen.find("DEBUG: Haven't includes type 32 face subrecord"), std::string::npos);
    // The line comes once per record built, with iso data or without.
    gco_progress_globals.debug = 1;
    for (int pass : {0, 2}) {
        SCOPED_TRACE(pass);
        const std::string before = progress_text();
        const std::string again = capture_stdout([&] {
            ASSERT_EQ(make_face_data_record(8, "*FAC1   ", 1, table, 0, nullptr, 5, display, point, box, &r, &size, pass),
                      0);
        });
        free(r);
        const std::string line = "DEBUG: Haven't includes type 32 face subrecord\n";
        // The whole captured output is compared, so a line printed twice would fail too.
        EXPECT_EQ(again, line);
        EXPECT_EQ(progress_text(), before + line);
    }
    gco_progress_globals.debug = 0;

    // On MVS the display block's reals are IBM, converted once; the iso-line
    // fractions are converted by their own step, word 0 left alone.
    set_target(1);
    double *block = nullptr;
    int words = 0;
    display_settings[DISPLAY_FACE].shaded = 0;
    ASSERT_EQ(make_face_display_data(0, &block, &words), 0);
    Expect x;
    x.mvs = 1;
    x.be32(1).be32(1).dbl(0.25).dbl(50).be32(0xFFFFFFFF).flt(0.7).be32(129).be32(0);
    EXPECT_EQ(bytes_of(reinterpret_cast<uint8_t *>(block), 40), x.b);
    free(block);
    // Word 0 holds arbitrary bytes that must survive. Word 1 holds two halfwords, which stay, and
    // the single 1.0, which alone changes to its IBM form.
    uint8_t words2[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1, 0x3F, 0x80, 0, 0};
    convert_face_data_to_ibm(reinterpret_cast<double *>(words2), 2, nullptr);
    Expect y;
    y.mvs = 1;
    y.bytes({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1}).flt(1.0);
    EXPECT_EQ(Bytes(words2, words2 + 16), y.b);
}

// ---- iso lines ---------------------------------------------------------------------------------------

struct Iso_word {
    // One word of iso data: two halfwords and a single. Three words describe a segment, first the
    // place of the line and then its two ends. Direction is 0 for a constant-u line and 1 for a
    // constant-v line, and stays 0 in the words for the ends.
    int direction, stored_span;
    double fraction;
};

std::vector<Iso_word> iso_words(const double *data, int words)
{
    std::vector<Iso_word> out;
    const auto *b = reinterpret_cast<const uint8_t *>(data);
    // Word 0 holds the display bytes and is compared separately.
    for (int k = 1; k < words; ++k) {
        const Bytes w(b + 8 * k, b + 8 * k + 8);
        out.push_back({be16_at(w, 0), be16_at(w, 2), stored_single(w.data() + 4, 0)});
    }
    return out;
}

TEST_F(Element_records, FaceIsoLinesAcrossLoops)
{
    Display_setting &s = display_settings[DISPLAY_FACE];
    face_display(s);
    catia_write_options.thickness = 3;
    catia_writer.model_size = 1000;
    struct Case {
        const char *what;
        std::vector<int> points_per_loop;
        std::vector<double> uv;
        int plane, nu, nv;
        std::vector<Iso_word> expect;
        bool misrun;
    };
    // On a plane there are no spans. The line's place is stored unscaled, and an end at value t
    // becomes 0.5 + t * 0.05 / model size: 4 gives 0.5002 and 2 gives 0.5001.
    const double f = 0.5, plane_end = 0.5 + 4 * 0.05 / 1000, plane_top = 0.5 + 2 * 0.05 / 1000;
    // Spans count from 1. In the first rectangle the line u = 2 starts span 3 at fraction 0, and
    // its end v = 2 closes span 2 at fraction 1. An end at 3.00005 counts as lying on 3. The hole
    // cuts u = 5 into v from 0 to 4 and from 6 to 10, each with its own three words.
    const Case cases[] = {
        // A line ending on a span boundary ends the span before it.
        {"rectangle", {5}, {0, 0, 4, 0, 4, 2, 0, 2, 0, 0}, 0, 1, 1,
         {{0, 3, 0}, {0, 1, 0}, {0, 2, 1.0}, {1, 2, 0}, {0, 1, 0}, {0, 4, 1.0}}, false},
        {"rectangle on a plane", {5}, {0, 0, 4, 0, 4, 2, 0, 2, 0, 0}, 1, 1, 1,
         {{0, 1, 2}, {0, 1, f}, {0, 1, plane_top}, {1, 1, 1}, {0, 1, f}, {0, 1, plane_end}}, false},
        {"end close above a span boundary", {5}, {0, 0, 3.00005, 0, 3.00005, 2, 0, 2, 0, 0}, 0, 0, 1,
         {{1, 2, 0}, {0, 1, 0}, {0, 3, 1.0}}, false},
        {"a hole crossed by the line", {5, 5}, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 4, 4, 4, 6, 6, 6, 6, 4, 4, 4}, 0, 1,
         0, {{0, 6, 0}, {0, 1, 0}, {0, 4, 1.0}, {0, 6, 0}, {0, 7, 0}, {0, 10, 1.0}}, false},
        {"a loop the wrong way round", {5}, {0, 0, 0, 10, 10, 10, 10, 0, 0, 0}, 0, 1, 0,
         {{0, 6, 0}, {0, 1, 0}, {0, 10, 1.0}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The function takes the points as writable, so it gets a copy and the table of cases
        // stays as it is.
        std::vector<double> uv = c.uv;
        double *data = nullptr;
        int words = 0;
        const std::string before = progress_text();
        // A loop with the wrong circulation still succeeds and gives its segment; only the message
        // tells it apart.
        ASSERT_EQ(make_face_iso_lines(int(c.points_per_loop.size()), c.points_per_loop.data(), uv.data(), c.plane,
                                      c.nu, c.nv, &data, &words),
                  0);
        ASSERT_EQ(words, 1 + int(c.expect.size()));
        const auto *b = reinterpret_cast<const uint8_t *>(data);
        // The thickness 3 set above shows in the third byte of both groups.
        EXPECT_EQ(Bytes(b, b + 8), (Bytes{69, 0, 3, 32, 103, 0, 3, 16}));
        const std::vector<Iso_word> got = iso_words(data, words);
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].direction, c.expect[k].direction) << k;
            EXPECT_EQ(got[k].stored_span, c.expect[k].stored_span) << k;
            EXPECT_FLOAT_EQ(float(got[k].fraction), float(c.expect[k].fraction)) << k;
        }
        // The search starts behind the text of earlier cases, so their messages do not count.
        const bool printed = progress_text().size() > before.size() &&
                             progress_text().find("face definition error - boundary may have incorrect circulation",
                                                  before.size()) != std::string::npos;
        EXPECT_EQ(printed, c.misrun);
        free(data);
    }
    // Nothing to show, no lines: no data at all.
    s.boundary_visible = s.isoparms_visible = 0;
    std::vector<double> uv = cases[0].uv;
    // Any pointer that is not null will do, to prove that the call clears it. It is never read
    // through.
    double *data = reinterpret_cast<double *>(&uv);
    int words = -1;
    const int five[1] = {5};
    EXPECT_EQ(make_face_iso_lines(1, five, uv.data(), 0, 0, 0, &data, &words), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(words, 0);
}

TEST(Face_hatch, LinesThroughTheMiddleAndPointsMovedOffThem)
{
    // Sides of the boundary lie on both lines: their points are moved off
    // the lines, and the closing point follows the first.
    std::vector<double> uv = {0, 0, 3, 0, 3, 2, 6, 2, 6, 4, 0, 4, 0, 0};
    // The points span 0 to 6 in u and 0 to 4 in v, so the lines fall at 3 and 2. The side from (3,
    // 0) to (3, 2) lies on the first and the side from (3, 2) to (6, 2) on the second.
    const int per_loop[1] = {7};
    double u_line = 0, v_line = 0;
    place_hatch_lines(1, per_loop, uv.data(), 1, 1, 1e-4, &u_line, &v_line);
    EXPECT_DOUBLE_EQ(u_line, 3);
    EXPECT_DOUBLE_EQ(v_line, 2);
    // The loop has to stay closed after its points have moved, or a crossing at the gap could be
    // lost.
    EXPECT_EQ(uv[12], uv[0]);
    EXPECT_EQ(uv[13], uv[1]);
    for (int k = 0; k < 7; ++k) {
        EXPECT_GE(std::fabs(uv[2 * size_t(k)] - u_line), 1e-5) << k;
        EXPECT_GE(std::fabs(uv[2 * size_t(k) + 1] - v_line), 1e-5) << k;
    }
    // Each direction is ten times its value, so a pair torn apart by the sort shows at once.
    double values[5] = {3, 1, 2, 5, 4};
    int directions[5] = {30, 10, 20, 50, 40};
    sort_crossings(values, directions, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(values[k], k + 1);
        EXPECT_EQ(directions[k], 10 * (k + 1));
    }
}

TEST(Face_hatch, CrossingsPairIntoSegmentsAndAnUnpairedLastOneIsDropped)
{
    struct Case {
        const char *what;
        std::vector<double> values;
        std::vector<int> directions;
        int pairs;
        std::vector<double> sorted;
        std::vector<int> sorted_directions;
        bool misrun;
    };
    // Direction 1 enters the face and -1 leaves it. Crossings at 0.2, 0.7 and 0.9 give the segment
    // from 0.2 to 0.7; the 0.9 is not paired but stays in the sorted array. A pair that leaves
    // before it enters is still counted, yet marks the face.
    const Case cases[] = {
        {"two segments", {0.8, 0.1, 0.6, 0.3}, {-1, 1, 1, -1}, 2, {0.1, 0.3, 0.6, 0.8}, {1, -1, 1, -1}, false},
        {"three crossings", {0.7, 0.2, 0.9}, {-1, 1, 1}, 1, {0.2, 0.7, 0.9}, {1, -1, 1}, true},
        {"five crossings", {0.5, 0.95, 0.1, 0.3, 0.7}, {1, 1, 1, -1, -1}, 2, {0.1, 0.3, 0.5, 0.7, 0.95},
         {1, -1, 1, -1, 1}, true},
        {"one crossing", {0.4}, {1}, 0, {0.4}, {1}, true},
        {"out before in", {0.4, 0.1}, {1, -1}, 1, {0.1, 0.4}, {-1, 1}, true},
        {"none", {}, {}, 0, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> values;
        std::vector<int> directions;
        // The face may already be marked by an earlier line: a good line
        // leaves the mark alone.
        for (bool marked : {false, true}) {
            // The call sorts both arrays in place, so each round starts from fresh copies.
            values = c.values;
            directions = c.directions;
            bool misrun = marked;
            EXPECT_EQ(pair_crossings(values.data(), directions.data(), int(values.size()), &misrun), c.pairs);
            // The mark is only ever raised, so one bad line is enough to mark the whole face.
            EXPECT_EQ(misrun, c.misrun || marked);
            EXPECT_EQ(values, c.sorted);
            EXPECT_EQ(directions, c.sorted_directions);
        }
    }
}

}  // namespace face_records_test
