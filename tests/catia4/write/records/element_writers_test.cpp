// The point and line elements on the writer's temporary streams: their
// records against bytes worked out by hand from the layouts, on AIX and MVS,
// on the normal and the repeat pass; and a model of them written to a file
// and read back through the reader's decoders.
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/element_writers.h"

#include "tests/catia4/write/records/record_test_support.h"

namespace element_writers_test {

using namespace record_test;

// The DATA and INDEX records a creator appended, cut from the streams by
// their own length fields, in the order written.
struct Appended {
    // Entries at the same place in both vectors belong to the same element. The line writer makes
    // two elements in a pass, so pass p has its identifier element at 2 * p and its geometry at 2
    // * p + 1.
    std::vector<Bytes> data, index;
};

Appended appended_records()
{
    Appended a;
    const Bytes d = record_test::stream_bytes(data_stream()), x = record_test::stream_bytes(index_stream());
    // A DATA record holds its length at byte 4 as a 32-bit count of 8-byte units: a point record
    // that stores 8 moves the walk on by 64 bytes. The loop condition keeps that read inside the
    // stream.
    for (size_t at = 0; at + 8 <= d.size(); at += 8 * be32_at(d, at + 4)) {
        // A length of zero would leave the position unchanged and the loop would never end.
        if (be32_at(d, at + 4) == 0) break;
        a.data.emplace_back(d.begin() + long(at), d.begin() + long(at + 8 * be32_at(d, at + 4)));
    }
    // An INDEX record begins with its length, a 16-bit count of the same 8-byte units, so 5 stands
    // for 40 bytes.
    for (size_t at = 0; at + 2 <= x.size(); at += 8 * size_t(be16_at(x, at))) {
        if (be16_at(x, at) == 0) break;
        a.index.emplace_back(x.begin() + long(at), x.begin() + long(at + 8 * size_t(be16_at(x, at))));
    }
    return a;
}

class Point_line_records : public Element_records {
protected:
    void SetUp() override
    {
        // The base fixture goes first so that the values below stand whatever it sets. Tests that
        // call fresh() assign the ones they check again.
        Element_records::SetUp();
        display_settings[DISPLAY_WIREFRAME].boundary_line_type = 3;  // star
        display_settings[DISPLAY_WIREFRAME].edge_line_type = 4;      // phantom
        catia_write_options.thickness = 5;
    }
};

TEST_F(Point_line_records, PointOnBothTargetsWithAndWithoutIdentifierDisplay)
{
    struct Case {
        int mvs, ids;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.mvs * 10 + c.ids);
        fresh(c.mvs);
        display_settings[DISPLAY_WIREFRAME].boundary_line_type = 3;
        display_settings[DISPLAY_WIREFRAME].ids_shown = c.ids;
        catia_writer.current_colour = 7;
        catia_writer.pick = catia_writer.show = 1;
        const double p[3] = {1, 2, 3};
        int element = 0, status = -1;
        write_point_element(1, p, &element, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(element, 1);
        EXPECT_EQ(last_in_list(1), 1);
        const Appended a = appended_records();
        ASSERT_EQ(a.data.size(), 1u);
        ASSERT_EQ(a.index.size(), 1u);
        // The header takes 16 bytes, the name sub-record 16 and the coordinates 32, which makes
        // 64. The displayed identifier adds a third sub-record of 8 + 8 + 24 + 8 = 48 bytes, which
        // makes 112.
        const int bytes = c.ids ? 112 : 64;
        Expect d;
        d.mvs = c.mvs;
        // The header holds the INDEX position 1, the length in 8-byte units, the number of
        // sub-records and the sequence number 4. Each sub-record then starts with its ordinal, its
        // type and its own length, header included, in the same units.
        d.be32(1).be32(uint32_t(bytes / 8)).bytes({0, 1}).be16(c.ids ? 3 : 2).be32(4);
        d.be16(1).be16(1).be32(2).text("*PT1    ");
        d.be16(2).be16(2).be32(4).dbl(1).dbl(2).dbl(3);
        if (c.ids) d.be16(3).be16(4).be32(6).be16(1).be16(5).be16(0x6700).be16(0x0210).dbl(1).dbl(2).dbl(3).zeros(8);
        EXPECT_EQ(a.data[0], d.b);
        if (c.mvs) {
            // Literal bytes, so that a mistake shared by the writer and the conversions in Expect
            // still shows: EBCDIC "*PT1" padded with blanks, and below it the IBM real 1.0, which
            // starts 41 10 where IEEE has 3F F0.
            EXPECT_EQ(Bytes(a.data[0].begin() + 24, a.data[0].begin() + 32),
                      (Bytes{0x5C, 0xD7, 0xE3, 0xF1, 0x40, 0x40, 0x40, 0x40}));
            EXPECT_EQ(a.data[0][40], 0x41);
            EXPECT_EQ(a.data[0][41], 0x10);
        } else {
            EXPECT_EQ(Bytes(a.data[0].begin() + 40, a.data[0].begin() + 48), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
        }
        Expect x;
        // Colour 7 is stored as 6, one less than its number, and line type 3 fills the upper half
        // of the last byte as 0x30.
        x.be16(5).be16(191).bytes({1, 0}).be16(0).zeros(2).bytes({0, 0, 0xE7, 6, 2, 0x30});
        x.be32(0x01000000u | uint32_t(bytes / 8)).be32(1).zeros(8).be16(0).be16(0).be32(1);
        EXPECT_EQ(a.index[0], x.b);
        // The record took number 4, and building it moved the counter on.
        EXPECT_EQ(catia_writer.sequence_number, 5);
        // The counter holds the number of the next point: 1 went into the name *PT1.
        EXPECT_EQ(catia_writer.counters[MODEL_POINTS], 2);
    }
}

TEST_F(Point_line_records, LineFromItsFartherEndOnBothPasses)
{
    // Normal pass only, then solide mode 2 (normal and repeat pass), then
    // mode 3 (repeat pass only).
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        fresh(0);
        display_settings[DISPLAY_WIREFRAME].edge_line_type = 4;
        catia_write_options.thickness = 5;
        catia_writer.solide = mode;
        // The start is 10 from the origin and the end 1, so the line is stored from x = 1 towards
        // x = 10.
        const double start[3] = {10, 0, 0}, end[3] = {1, 0, 0};
        int element[2] = {0, 0}, status = -1;
        write_line_element(1, start, 0, 0, end, element, &status);
        ASSERT_EQ(status, 0);
        const Appended a = appended_records();
        const size_t passes = mode == 0 ? 1 : mode == 2 ? 2 : 1;
        ASSERT_EQ(a.data.size(), 2 * passes);
        ASSERT_EQ(a.index.size(), 2 * passes);
        for (size_t p = 0; p < passes; ++p) {
            const bool repeat = mode == 3 || p == 1;
            SCOPED_TRACE(repeat ? "repeat" : "normal");
            const Bytes &ident = a.data[2 * p], &geometry = a.data[2 * p + 1];
            const Bytes &ident_index = a.index[2 * p], &geometry_index = a.index[2 * p + 1];
            const int own = int(be32_at(ident_index, 36));
            // An identifier INDEX record takes 6 words of 8 bytes and a geometry record 7, so the
            // second pass starts at 1 + 13 = 14.
            EXPECT_EQ(own, 1 + 13 * int(p));
            // The repeat pass carries no name: its identifier record is the bare 16-byte header
            // without sub-records.
            EXPECT_EQ(ident.size(), repeat ? 16u : 32u);
            EXPECT_EQ(be16_at(ident, 10), repeat ? 0 : 1);
            EXPECT_EQ(ident_index[4], 2);
            // Inside a solide the normal pass is not shown.
            EXPECT_EQ(ident_index[12], repeat ? 0x67 : mode > 0 ? 0x23 : 0x67);
            EXPECT_EQ(ident_index[13], repeat ? 125 : 0);
            EXPECT_EQ(ident_index[14], 5);
            EXPECT_EQ(ident_index[15], 0x40);
            // Both link words name the geometry record, which follows 6 words later and links back
            // to own in the same way.
            EXPECT_EQ(be32_at(ident_index, 40), 0x7A000000u | uint32_t(own + 6));
            EXPECT_EQ(be32_at(ident_index, 44), 0x7A000000u | uint32_t(own + 6));
            EXPECT_EQ(element[repeat ? 1 : 0], int(be32_at(ident_index, 20)));

            Expect g;
            g.be32(uint32_t(own + 6)).be32(13).bytes({repeat ? 0x80 : 0, repeat ? 1 : 2}).be16(2);
            // The sequence number is taken from the record itself, so this comparison does not
            // check it.
            g.be32(be32_at(geometry, 12));
            // The parameter range runs from 0 to the length 10 - 1 = 9. The next sub-record gives
            // the starting point (1, 0, 0) and the unit direction (1, 0, 0).
            g.be16(1).be16(3).be32(4).dbl(0).dbl(9).zeros(8);
            g.be16(2).be16(2).be32(7).dbl(1).dbl(0).dbl(0).dbl(1).dbl(0).dbl(0);
            EXPECT_EQ(geometry, g.b);
            EXPECT_EQ(Bytes(geometry.begin() + 32, geometry.begin() + 40), (Bytes{0x40, 0x22, 0, 0, 0, 0, 0, 0}));

            EXPECT_EQ(geometry_index.size(), 56u);
            EXPECT_EQ(geometry_index[4], 246);
            EXPECT_EQ(geometry_index[12], 0x67);
            EXPECT_EQ(geometry_index[13], repeat ? 0x7F : 0);
            EXPECT_EQ(be16_at(geometry_index, 32), 4);
            EXPECT_EQ(be32_at(geometry_index, 40), 0x7A000000u | uint32_t(own));
            EXPECT_EQ(be32_at(geometry_index, 44), 0x7A000000u | uint32_t(own));
            // The geometry record names itself in these two words, a ring of one that edges using
            // the line as their curve join later.
            EXPECT_EQ(be32_at(geometry_index, 48), 0x7C000000u | uint32_t(own + 6));
            EXPECT_EQ(be32_at(geometry_index, 52), 0x7C000000u | uint32_t(own + 6));
        }
        const Record_pointer_list &l1 = catia_writer.lists[1], &l4 = catia_writer.lists[4];
        // Each pass moves the last entry of its list by two. List 1 stands at 0 and list 4 at -1
        // when their pass is left out.
        EXPECT_EQ(l1.last, mode == 3 ? 0 : 2);
        EXPECT_EQ(l4.last, mode == 0 ? -1 : 1);
    }
}

TEST_F(Point_line_records, ViewIntervalsFollowTheLineAndAreUsedOnce)
{
    // One hidden range over the first quarter of the line as given; the
    // line is stored from its other end, so it covers the last quarter.
    uint8_t entry[32] = {0, 3, 1, 1, 0, 0, 0, 8};
    const double ends[2] = {0.0, 0.25};
    memcpy(entry + 16, ends, sizeof ends);
    // The test does not free this block: the write leaves the pointer null, as checked below, so a
    // second line cannot pick up the same intervals.
    catia_writer.pending_curve_views = static_cast<uint8_t *>(malloc(32));
    memcpy(catia_writer.pending_curve_views, entry, 32);
    catia_writer.pending_curve_views_length = 32;
    const double start[3] = {10, 0, 0}, end[3] = {2, 0, 0};
    int element[2] = {0, 0}, status = -1;
    write_line_element(1, start, 0, 0, end, element, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(catia_writer.pending_curve_views, nullptr);
    EXPECT_EQ(catia_writer.pending_curve_views_length, 0);
    const Appended a = appended_records();
    ASSERT_EQ(a.data.size(), 2u);
    const Bytes &g = a.data[1];
    // The interval sub-record adds 8 bytes of header and the 32-byte entry to the plain record of
    // 104.
    ASSERT_EQ(g.size(), 104u + 40u);
    EXPECT_EQ(be16_at(g, 10), 3);
    EXPECT_EQ(be16_at(g, 106), 44);
    // The fractions become lengths from the stored start x = 2. The hidden quarter runs from x =
    // 10 to x = 8, which is 8 down to 6 along the line, and the two ends are swapped to keep them
    // rising.
    EXPECT_EQ(read_be_double(&g[104 + 8 + 16]), 6.0);
    EXPECT_EQ(read_be_double(&g[104 + 8 + 24]), 8.0);
}

// ---- read back ------------------------------------------------------------------------------------

TEST_F(Element_read_back, PointsAndLinesOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        const std::string path = scratch_file(mvs ? "pl_mvs.model" : "pl_aix.model");
        ASSERT_TRUE(open_model(path, mvs));
        int status = 0;
        set_current_layer(1, 12, &status);
        catia_writer.current_colour = 4;
        const double p[3] = {1.5, -2.25, 1e3};
        int point = 0;
        write_point_element(1, p, &point, &status);
        ASSERT_EQ(status, 0);
        catia_writer.current_colour = 0;
        // Only the line is hidden, so the reader must tell the two elements apart by their own
        // show bits.
        catia_writer.show = 0;
        const double a[3] = {10, 20, 30}, b[3] = {-1, 2, 3};
        int line[2] = {0, 0};
        write_line_element(1, a, 0, 0, b, line, &status);
        ASSERT_EQ(status, 0);
        catia_writer.show = 1;
        ASSERT_TRUE(close_and_read(path));

        Decoded dp;
        decode(point, &dp);
        ASSERT_EQ(dp.status, 0);
        EXPECT_EQ(dp.type, 1);
        EXPECT_EQ(dp.layer, 12);
        int lmat = 0, show = 0, colour = 0, source = 0, type = 0, stype = 0, layer = 0;
        entity_info(1, point, &type, &stype, &lmat, &layer, &show, &colour, &source);
        EXPECT_EQ(colour, 4);
        EXPECT_NE(show, 0);
        const Gco_point *gp = static_cast<const Gco_point *>(dp.slot.entity);
        ASSERT_NE(gp, nullptr);
        // These coordinates have exact values in IBM and in IEEE reals, so equality holds on both
        // targets.
        EXPECT_EQ(gp->x, 1.5);
        EXPECT_EQ(gp->y, -2.25);
        EXPECT_EQ(gp->z, 1e3);

        Decoded dl;
        decode(line[0], &dl);
        ASSERT_EQ(dl.status, 0);
        EXPECT_EQ(dl.type, 2);
        EXPECT_EQ(dl.layer, 12);
        entity_info(1, line[0], &type, &stype, &lmat, &layer, &show, &colour, &source);
        EXPECT_EQ(show, 0);
        const Gco_string *gs = static_cast<const Gco_string *>(dl.slot.entity);
        ASSERT_NE(gs, nullptr);
        ASSERT_EQ(gs->nsections, 1);
        ASSERT_EQ(gs->sections[0].npoints, 2);
        // Stored from the end nearer the origin.
        const double *q = gs->sections[0].points;
        for (int k = 0; k < 3; ++k) {
            // The line is kept as a point, a direction and a length, so its ends are recomputed
            // and need a tolerance.
            EXPECT_NEAR(q[k], b[k], 1e-12);
            EXPECT_NEAR(q[3 + k], a[k], 1e-12);
        }
        // The decoded entities belong to the test and are released in each round.
        delete_gco_entity(&dp.slot, 0);
        delete_gco_entity(&dl.slot, 0);
    }
}

}  // namespace element_writers_test
