// The text sub-record, volume and faceted solid element records against bytes
// worked out by hand from their layouts, on AIX and MVS targets, through the
// writers that append them.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "gco/facetted.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace volume_solid_text_test {

using namespace record_test;

// ---- texts --------------------------------------------------------------------------------------

TEST_F(Element_records, TextLinesCarryTheirSubrecord)
{
    struct Case {
        const char *what;
        bool angle;
        std::string text;
        int size_value;
        // The expected length in 8-byte words. Seven are two head words, three doubles, the word
        // with the character count and one padded word of text; the angle adds a flag word, the
        // DSDC word and six doubles.
        int words;
    };
    const Case cases[] = {
        {"five characters, no angle", false, "HELLO", 2, 7},
        {"eight characters with the angle", true, "ABCDEFGH", 60, 15},
        {"a size code out of the display range", true, "A", 0, 15},
    };
    // The first three values are expected as doubles, 30.7 is expected cut down to 30, and the
    // last six appear only with the angle.
    const double values[10] = {1, -2, 3.5, 30.7, 1, 0, 0, 0, 1, 0};
    for (const Case &c : cases) {
        for (int mvs : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (mvs ? " MVS" : " AIX"));
            fresh(mvs);
            // The variable must be in place before the environment is read below, and it is
            // settled again in each pass so that no case inherits the setting of the one before.
            Scoped_env angle("KS_CATIAV4_USE_TEXT_ANGLE", c.angle ? "1" : nullptr);
            read_catia_write_environment();
            std::string characters = c.text;
            int element = 0, result = -1;
            write_text_element(&element, int(characters.size()), characters.data(), values, c.size_value, &result);
            ASSERT_EQ(result, 0);
            // The writer gets a modifiable buffer, and an MVS record holds its text in another
            // character code, so this shows that the conversion did not happen in the caller's own
            // characters.
            EXPECT_EQ(characters, c.text);
            const Bytes data = record_test::stream_bytes(data_stream());
            const Bytes index = record_test::stream_bytes(index_stream());
            // The point's record grew by the sub-record, and its INDEX
            // record carries the grown length.
            ASSERT_EQ(data.size() % 8, 0u);
            const int words = int(data.size() / 8);
            EXPECT_EQ(int(be32_at(data, 4)), words);
            EXPECT_EQ(int(be32_at(index, 16) & 0xFFFFFF), words);
            const auto subs = subrecords(data);
            ASSERT_FALSE(subs.empty());
            EXPECT_EQ(subs.back(), std::make_pair(4, c.words));
            // The text sub-record is the last one, so its start is counted back from the end,
            // whatever length the point's own sub-records have.
            const size_t at = data.size() - 8 * size_t(c.words);
            Expect x;
            x.mvs = mvs;
            x.be16(int(subs.size())).be16(4).be32(uint32_t(c.words)).be16(1).be16(c.words - 1);
            // The size code is stored times eight in a single byte: 2 gives 16, while 60 gives
            // 480, which wraps to 224.
            x.bytes({103, 0, 2, (c.size_value * 8) % 256}).dbl(1).dbl(-2).dbl(3.5).be32(uint32_t(c.text.size()));
            // Zeros fill the text up to a whole word: three after five characters, seven after
            // one, and none after eight because of the outer remainder.
            x.be16(0).be16(c.angle ? 30 : 0).text(c.text).zeros(int((8 - c.text.size() % 8) % 8));
            if (c.angle) {
                // A size code below 1 is replaced by 60 here, although the byte in the
                // sub-record's head still holds 0.
                x.bytes({0, 16, c.size_value < 1 ? 60 : c.size_value, 1, 0, 0, 2, 0});
                // The DSDC mark is expected in the same bytes on both targets, so the MVS
                // conversion is switched off for this one text and restored for the doubles after
                // it.
                x.mvs = 0;
                x.text("DSDC    ");
                x.mvs = mvs;
                for (int k = 4; k < 10; ++k) x.dbl(values[k]);
            }
            EXPECT_EQ(Bytes(data.begin() + long(at), data.end()), x.b);
        }
    }
    // A value that is not finite writes nothing of the text.
    fresh(0);
    const double bad[10] = {NAN, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    char text[] = "X";
    int element = 0, result = -1;
    write_text_element(&element, 1, text, bad, 2, &result);
    EXPECT_NE(result, 0);
    // The text lives in a point's record, so an empty INDEX stream shows that no point was left
    // behind without its text.
    EXPECT_TRUE(record_test::stream_bytes(index_stream()).empty());
}

// ---- volumes ------------------------------------------------------------------------------------

TEST_F(Element_records, VolumeRecordsOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        const std::vector<int> ids = stand_in_elements(6);
        const std::vector<int> counts = {6}, senses = {1, 1, 1, 1, 1, 1};
        // Both face lists name the same elements, so the count of 1 checked below also shows that
        // a face is linked once and not once for each list.
        const Volume_faces volume{1, counts.data(), ids.data(), ids.data(), senses.data(), {0, 0, 0, 2, 4, 6},
                                  nullptr};
        const int data_at = catia_writer.data_words, index_at = catia_writer.index_words;
        const size_t data_before = record_test::stream_bytes(data_stream()).size();
        const size_t index_before = record_test::stream_bytes(index_stream()).size();
        catia_writer.sequence_number = 50;
        int slots[3], result = -1;
        write_volume_element(&volume, slots, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(slots[0], data_at);
        for (int id : ids) EXPECT_EQ(reference_count(id), 1);

        // Identifier, shell table, shading and display parameters: the
        // volume display defaults show the edges and shade.
        Expect d;
        d.mvs = mvs;
        // Record head, identifier, shell table and the two display sub-records make 144 bytes, so
        // the length fields of both records hold 18.
        const int size = 16 + 16 + 24 + 40 + 48;
        d.be32(uint32_t(index_at)).be32(size / 8).bytes({0, 1}).be16(4).be32(50);
        d.be16(1).be16(1).be32(2).text("*VOL1   ");
        d.be16(2).be16(2).be32(3).be16(1).be16(6).be16(0).be16(0).bytes({1, 1, 1, 1, 1, 1, 0, 0});
        d.be16(3).be16(177).be32(5).be32(1).bytes({1, 0, 2, 0}).dbl(30).dbl(1000).be32(0).bytes({103, 0, 2, 0});
        d.be16(4).be16(173).be32(6).be32(1).be32(1).dbl(0.2).dbl(1e5).be16(-1).be16(-1).flt(0.7).be32(65).be32(0);
        const Bytes data = record_test::stream_bytes(data_stream());
        EXPECT_EQ(Bytes(data.begin() + long(data_before), data.end()), d.b);
        Expect x;
        x.be16(8).be16(191).bytes({7, 0, 0, 0, 0, 0, 0, 0, 103, 0, 2, 0, 1, 0, 0, size / 8});
        x.be32(uint32_t(data_at)).zeros(8).be16(6).be16(0).be32(uint32_t(index_at));
        const Bytes index = record_test::stream_bytes(index_stream());
        // The caller names faces by DATA position, but a link holds an INDEX position. Word 0 of
        // the face's DATA record leads from one to the other, at byte 8 * (id - 1) because
        // positions count words from 1.
        for (int k = 0; k < 6; ++k) x.be32(be32_at(data, 8 * size_t(ids[size_t(k)] - 1)));
        EXPECT_EQ(Bytes(index.begin() + long(index_before), index.end()), x.b);
        EXPECT_EQ(last_in_list(1), index_at);
    }
}

TEST_F(Element_records, VolumeSolidPassesAndTheirLinks)
{
    struct Case {
        int mode;
        int plain_pairs, geometry_pairs;
    };
    for (const Case &c : {Case{2, 1, 1}, Case{3, 0, 2}}) {
        SCOPED_TRACE(c.mode);
        fresh(0);
        // Two separate sets of faces let the counts at the end tell which list a pair linked:
        // plain pairs raise the first set, geometry pairs the second.
        const std::vector<int> plain = stand_in_elements(7), repeat = stand_in_elements(7);
        const std::vector<int> counts = {4, 3}, senses = {1, -1, 1, 1, -1, 1, 1}, colours = {0, 5, 0, 0, 0, 0, 0};
        const Volume_faces volume{2, counts.data(), plain.data(), repeat.data(), senses.data(), {-1, -2, -3, 1, 2, 3},
                                  colours.data()};
        const size_t data_before = record_test::stream_bytes(data_stream()).size();
        const size_t index_before = record_test::stream_bytes(index_stream()).size();
        catia_writer.solide = c.mode;
        int slots[3], result = -1;
        write_volume_element(&volume, slots, &result);
        // The mode is reset before the assertion, because a failing ASSERT leaves the test body at
        // once.
        catia_writer.solide = 0;
        ASSERT_EQ(result, 0);
        const Bytes data = record_test::stream_bytes(data_stream()), index = record_test::stream_bytes(index_stream());
        // Pairs in order: the plain pair (72-byte INDEX record: 7 links and
        // a zero word), then the geometry pairs (80 bytes: 9 links, a zero word).
        size_t at = index_before, data_at = data_before;
        for (int p = 0; p < c.plain_pairs + c.geometry_pairs; ++p) {
            const bool geometry = p >= c.plain_pairs;
            ASSERT_LT(at, index.size());
            EXPECT_EQ(index[at + 4], geometry ? 254 : 7);
            EXPECT_EQ(be16_at(index, at) * 8, geometry ? 80 : 72);
            if (geometry) {
                EXPECT_EQ(index[at + 13], 127);
                EXPECT_EQ(be16_at(index, at + 32), 9);
                EXPECT_EQ(be16_at(index, at + 34), 1);
                // at / 8 + 1 turns the byte offset into a position counted from 1, so offset 80 is
                // position 11. The first two links of a geometry record thus lead back to the
                // record itself.
                EXPECT_EQ(be32_at(index, at + 40), 0x7A000000u | uint32_t(at / 8 + 1));
                EXPECT_EQ(be32_at(index, at + 44), 0x7A000000u | uint32_t(at / 8 + 1));
                // Geometry DATA: F, D, box, the face entries, the shell table.
                Expect g;
                g.be32(7).be32(2).be32(0).be16(91).be16(0);
                // The box comes in as its lower corner and then its upper one, but is stored axis
                // by axis, lowest before highest.
                g.flt(-1).flt(1).flt(-2).flt(2).flt(-3).flt(3);
                for (int k = 0; k < 7; ++k) {
                    // Colour 5 is stored as 128 and then 4, one less than the colour; no colour is
                    // 0 and then 0xFF.
                    g.be16(3).be16(1).bytes({k == 1 ? 128 : 0, k == 1 ? 4 : 0xFF}).be16(65);
                    // The record's two links to itself come first, so face k is link k + 3 and the
                    // seven faces use 3 to 9. The half-word before it is the shell number, 1 for
                    // the first four faces and 2 for the other three.
                    g.be16(k < 4 ? 1 : 2).be16(k + 3).be16(1).be16(1).be32(uint32_t(k + 1)).be32(0);
                }
                // A sense of -1 is stored as 0, and one more zero pads the seven sense bytes to a
                // word.
                g.be16(2).be16(59).be32(3).be16(2).be16(4).be16(3).be16(0).bytes({1, 0, 1, 1, 0, 1, 1, 0});
                const size_t body = data_at + 24;
                // The 72 bytes are the sub-record head (8), the counts and box (40) and the shell
                // table (24). With the record head and seven faces that makes 256, so the
                // comparison with g runs to the record's end.
                ASSERT_EQ(int(be32_at(data, data_at + 4)) * 8, 8 * 2 + 24 * 7 + 72);
                EXPECT_EQ(data[data_at + 8], 128);
                EXPECT_EQ(Bytes(data.begin() + long(body), data.begin() + long(body + g.b.size())), g.b);
            } else {
                EXPECT_EQ(be16_at(index, at + 32), 7);
            }
            data_at += 8 * be32_at(data, data_at + 4);
            at += size_t(be16_at(index, at)) * 8;
        }
        EXPECT_EQ(at, index.size());
        for (int id : plain) EXPECT_EQ(reference_count(id), c.plain_pairs);
        for (int id : repeat) EXPECT_EQ(reference_count(id), c.geometry_pairs);
    }
}

TEST_F(Element_records, VolumeThatCannotLinkItsFacesCountsNothing)
{
    const std::vector<int> ids0 = stand_in_elements(3);
    // The third face's element lies beyond the data stream, then a face
    // whose INDEX position lies beyond the index stream.
    for (int fault : {951, 952}) {
        SCOPED_TRACE(fault);
        std::vector<int> ids = ids0;
        if (fault == 951) ids[2] = catia_writer.data_words + 100;
        const Bytes data_before = record_test::stream_bytes(data_stream());
        if (fault == 952) {
            // A record whose word 0 names an index position past the end.
            Expect bogus;
            bogus.be32(9999).be32(2).zeros(8);
            auto *r = static_cast<uint8_t *>(malloc(16));
            memcpy(r, bogus.b.data(), 16);
            // Read before the write, since this is the position the record is about to take.
            ids[2] = catia_writer.data_words;
            ASSERT_EQ(write_data_record(data_stream(), r, 16), 0);
            free(r);
        }
        const Bytes index_before = record_test::stream_bytes(index_stream());
        const std::vector<int> counts = {3}, senses = {1, 1, 1};
        const Volume_faces volume{1, counts.data(), ids.data(), ids.data(), senses.data(), {0, 0, 0, 1, 1, 1}, nullptr};
        int slots[3], result = -1;
        write_volume_element(&volume, slots, &result);
        EXPECT_EQ(result, fault);
        EXPECT_EQ(record_test::stream_bytes(index_stream()), index_before);
        // These two faces are good and come before the bad one, so their zero counts show that a
        // failure further on leaves no count raised.
        for (int k = 0; k < 2; ++k) EXPECT_EQ(reference_count(ids[size_t(k)]), 0);
    }
    // Counts beyond their fields are refused before anything is built.
    const int too_many[1] = {RECORD_COUNT_LIMIT}, none[1] = {0};
    int faces = 0, words = 0, width = 0;
    uint16_t *table = nullptr;
    char *identifier = nullptr;
    EXPECT_EQ(prepare_volume_element(1, too_many, nullptr, &faces, &table, &words, &width, &identifier),
              ENCODER_REFUSED);
    EXPECT_EQ(prepare_volume_element(1, none, nullptr, &faces, &table, &words, &width, &identifier), ENCODER_REFUSED);
    EXPECT_EQ(table, nullptr);
}

// ---- faceted solids --------------------------------------------------------------------------------

// A GCO fsol of given points and single-loop facets (0-based point numbers).
struct Fsol_fixture {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> loops;
    std::vector<Gco_fsol_facet> facets;
    // It holds raw pointers into the three vectors above, so they must not be resized afterwards,
    // and a copied fixture would still point into the original.
    Gco_fsol fsol{};
    Fsol_fixture(std::vector<std::array<double, 3>> p, const std::vector<std::vector<int>> &facet_points)
        : points(std::move(p))
    {
        for (const auto &f : facet_points) {
            // A loop is its length followed by its point numbers: {0, 2, 1} becomes {3, 0, 2, 1}.
            std::vector<int> loop{int(f.size())};
            loop.insert(loop.end(), f.begin(), f.end());
            loops.push_back(loop);
        }
        // Every facet gets the normal (0, 0, 1) whatever way it faces, and the expected bytes
        // repeat it, so the test also shows that normals are taken as given.
        for (auto &l : loops) facets.push_back({{0, 0, 1}, 1, l.data(), FACET_NO_COLOUR});
        fsol.gco_type = 28;
        fsol.npts = int(points.size());
        fsol.nfac = int(facets.size());
        fsol.points = reinterpret_cast<double(*)[3]>(points.data());
        fsol.facets = facets.data();
    }
};

Fsol_fixture tetrahedron()
{
    // Each of the six edges is run once in each direction by two facets, which is why the expected
    // record marks them all as shared.
    return Fsol_fixture({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
}

TEST_F(Element_records, FacetedTetrahedronOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        // 15 December 2026 is day 334 + 15 = 349 of the year, which gives the stamp 2026.349
        // followed by 17.04.22.
        fix_local_time(2026, 12, 15, 17, 4, 22);
        Fsol_fixture t = tetrahedron();
        // A coloured first facet: its colour word is the colour + 0x7FFF.
        t.facets[0].colour = 5;
        // The start values all differ, so each can be recognised in the bytes. The INDEX record at
        // 11 takes six words and puts the next at 17; the DATA record at 21 takes eight and puts
        // the next at 29.
        catia_writer.sequence_number = 30;
        catia_writer.index_words = 11;
        catia_writer.data_words = 21;
        catia_writer.current_layer = 4;
        int element = 0;
        ASSERT_EQ(create_catia_fsol(1, &t.fsol, &element), 0);
        EXPECT_EQ(element, 21);
        EXPECT_EQ(catia_writer.counters[MODEL_SOLIDS], 2);

        Expect d;
        d.mvs = mvs;
        d.be32(11).be32(8).bytes({128, 1}).be16(2).be32(30).be16(1).be16(1).be32(2).text("*SOL1   ");
        d.be16(2).be16(2).be32(4).be16(1).be16(4).be16(1).be16(0x5000).text("2026.34917.04.22");
        // The geometry pair: flags 0 and 1, one sub-record of 46 words.
        d.be32(17).be32(49).bytes({0, 1}).be16(1).be32(31).be16(1).be16(2).be32(47);
        d.be16(4).be16(1).be16(6).be16(1).be32(40).be16(4).be16(0);
        d.flt(-0.001).flt(1.001).flt(-0.001).flt(1.001).flt(-0.001).flt(1.001);
        for (double v : {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}) d.dbl(v);
        // The domain is 22 words long: two head words and four faces of five words each.
        d.be16(22).be16(4).be16(0).be16(64).be16(1).be16(1).be16(0).be16(0x8801);
        // Loop entries: the number of the edge ending at each point.
        const int loops[4][3] = {{1, 2, 3}, {4, 1, 5}, {5, 3, 6}, {2, 4, 6}};
        // Facet {0, 2, 1} is points 1, 3, 2 counted from 1. Edge 1 runs from 2 to 1, edge 2 from 1
        // to 3 and edge 3 from 3 to 2, hence 1, 2, 3. An edge keeps its number when run backwards:
        // the second facet reaches point 1 from 4, along edge 4.
        for (int f = 0; f < 4; ++f) {
            d.be16(5).be16(1).be16(f == 0 ? 5 + 0x7FFF : 0).be16(1).dbl(0).dbl(0).dbl(1);
            d.be16(3).be16(loops[f][0]).be16(loops[f][1]).be16(loops[f][2]);
        }
        // Edges (first point, second point, shared), four halves a word.
        for (int v : {2, 1, 1, 1, 3, 1, 3, 2, 1, 4, 1, 1, 2, 4, 1, 3, 4, 1}) d.be16(v);
        // Eighteen halves fill 36 bytes, so four zero bytes complete the word before the last 16.
        d.zeros(4 + 16);
        EXPECT_EQ(record_test::stream_bytes(data_stream()), d.b);

        Expect x;
        x.be16(6).be16(191).bytes({17, 0, 0, 0, 0, 0, 4, 0, 103, 0, 2, 0, 1, 0, 0, 8}).be32(21).zeros(8);
        x.be16(2).be16(0).be32(11).be32(0x7A000000 | 17).be32(0x7A000000 | 17);
        x.be16(6).be16(191).bytes({254, 0, 0, 0, 0, 0, 0, 0, 0x67, 0, 2, 0, 1, 0, 0, 49}).be32(29).zeros(8);
        // Each record of the pair links twice to the other, 11 to 17 and 17 to 11, which makes a
        // ring of two.
        x.be16(2).be16(0).be32(17).be32(0x7A000000 | 11).be32(0x7A000000 | 11);
        EXPECT_EQ(record_test::stream_bytes(index_stream()), x.b);
        EXPECT_EQ(last_in_list(1), 17);
    }
}

TEST_F(Element_records, FacetedSolidDomainsColoursAndLimits)
{
    // Two disjoint cubes, the second's first facet opening a domain; facet
    // colours off, so the colours the facets carry are not written.
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> facets;
    // Corners 0-3 around the bottom, 4-7 above them; faces seen from outside
    // run anticlockwise, so every edge is used once each way.
    const double corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<std::vector<int>> cube = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int c = 0; c < 2; ++c) {
        // The shift of 3 in x keeps the cubes apart, and the 8 * c below gives the second cube
        // points of its own.
        for (const auto &p : corners) points.push_back({p[0] + 3 * c, p[1], p[2]});
        for (const auto &f : cube) {
            std::vector<int> g;
            for (int p : f) g.push_back(p + 8 * c);
            facets.push_back(g);
        }
    }
    Fsol_fixture two(points, facets);
    // The minus sign marks the facet that opens a new domain.
    two.facets[6].nloops = -1;
    for (auto &f : two.facets) f.colour = 9;
    catia_write_options.facet_colour = 0;
    fix_local_time(2026, 12, 15, 17, 4, 22);
    int element = 0;
    ASSERT_EQ(create_catia_fsol(1, &two.fsol, &element), 0);
    const Bytes data = record_test::stream_bytes(data_stream());
    EXPECT_EQ(be16_at(data, 40), 2);
    // Steps over the whole solid record, then over the geometry record's 16-byte head and 8 bytes
    // of sub-record head.
    const size_t block = size_t(8 * be32_at(data, 4)) + 24;
    EXPECT_EQ(be16_at(data, block + 2), 2);
    EXPECT_EQ(be16_at(data, block + 4), 24);
    // Each domain: its head, then six faces of 6 words; colour words 0.
    size_t at = block + 8 * (5 + 3 * 16);
    // The walk starts past five words of counts and box and 16 points of three doubles. A length
    // of 38 is two head words and six faces of six: one word of head, three of normal, two for the
    // loop's count and four edge numbers.
    for (int dom = 0; dom < 2; ++dom) {
        EXPECT_EQ(be16_at(data, at), 38);
        EXPECT_EQ(be16_at(data, at + 2), 6);
        EXPECT_EQ(be16_at(data, at + 4), 0);
        for (int f = 0; f < 6; ++f) EXPECT_EQ(be16_at(data, at + 16 + 48 * size_t(f) + 4), 0);
        at += 8 * 38;
    }
    // Edges all shared within their domain.
    for (int e = 0; e < 24; ++e) EXPECT_EQ(be16_at(data, at + 6 * size_t(e) + 4), 1) << e;

    // A grid of 105 x 105 squares cut into triangles has 33,285 edges: the
    // solid is not written at all.
    fresh(0);
    std::vector<std::array<double, 3>> grid;
    std::vector<std::vector<int>> triangles;
    // The sides give 2 * 105 * 106 = 22,260 edges and the diagonals 105 * 105 = 11,025. With n =
    // 104 there would be 32,656, which a signed 16-bit number can still hold.
    const int n = 105;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) grid.push_back({double(i), double(j), 0});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            triangles.push_back({a, a + 1, a + n + 2});
            triangles.push_back({a, a + n + 2, a + n + 1});
        }
    Fsol_fixture big(grid, triangles);
    EXPECT_EQ(create_catia_fsol(1, &big.fsol, &element), 32768);
    EXPECT_NE(progress_text().find("Error - limit on number of edges reached - model too big"), std::string::npos);
    EXPECT_TRUE(record_test::stream_bytes(data_stream()).empty());
    EXPECT_TRUE(record_test::stream_bytes(index_stream()).empty());

    // A loop naming a point the solid does not have is refused.
    Fsol_fixture bad = tetrahedron();
    // Slot 0 is the loop's length, so this changes the third facet's second point to 4, one past
    // the last valid number.
    bad.loops[2][2] = 4;
    EXPECT_EQ(create_catia_fsol(1, &bad.fsol, &element), ENCODER_REFUSED);
    EXPECT_TRUE(record_test::stream_bytes(index_stream()).empty());
}

}  // namespace volume_solid_text_test
