// A detail's opening records right after a model's initial records; the
// node, primitive and solid records of a solide over stand-in volume
// elements; the facet buffer, domains and edge numbers of faceted solids;
// and the element writers whose encoders are not there yet.
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/element_writers.h"


#include "catia4/write/elements/detail_dispatch.h"
#include "gco/facetted.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace workspace_solid_test {

using namespace record_test;

// Positions count 8-byte words from 1, so position 17 starts at byte 128. An INDEX record gives
// its own length in words in its first half-word, so position must be the start of a record.
Bytes index_record_at(const Bytes &stream, int position)
{
    const size_t at = 8 * size_t(position - 1);
    return Bytes(stream.begin() + long(at), stream.begin() + long(at + 8 * size_t(be16_at(stream, at))));
}

// A DATA record has its length in the 32-bit number at byte 4, after the INDEX position in word 0.
Bytes data_record_at(const Bytes &stream, int position)
{
    const size_t at = 8 * size_t(position - 1);
    return Bytes(stream.begin() + long(at), stream.begin() + long(at + 8 * be32_at(stream, at + 4)));
}

// ---- detail workspace ------------------------------------------------------------------------------

TEST_F(Element_read_back, FirstDetailOpensAfterTheInitialRecords)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        const std::string path = scratch_file(mvs ? "det_mvs.model" : "det_aix.model");
        ASSERT_TRUE(open_model(path, mvs));
        gco_progress_globals.info = 1;
        // An empty name asks for a made-up one, which comes back in this same buffer, so it must
        // have room for the padded identifier.
        char name[24] = "";
        int det = 0, axis = 0, set = 0;
        long patch = 0;
        ASSERT_EQ(open_detail_records(1, name, &det, &axis, &set, &patch), 0);
        // The records follow one another: the workspace at 49 takes seven words, the set at 56
        // takes six and the axis at 62 takes five, which puts the last one at 67.
        EXPECT_EQ(det, 49);
        EXPECT_EQ(set, 56);
        EXPECT_EQ(axis, 62);
        EXPECT_STREQ(name, "DET1    ");
        EXPECT_NE(progress_text().find("Naming detail DET1    "), std::string::npos);
        EXPECT_EQ(catia_writer.lists[2].values[catia_writer.lists[2].last], 67);

        const Bytes index = record_test::stream_bytes(index_stream()), data = record_test::stream_bytes(data_stream());
        const Bytes x = index_record_at(index, 49);
        EXPECT_EQ(x.size(), 56u);
        EXPECT_EQ(x[4], 0);
        EXPECT_EQ(x[5], 37);
        EXPECT_EQ(x[12], 0x67);
        EXPECT_EQ(be32_at(x, 24), 62u);
        EXPECT_EQ(be32_at(x, 28), 62u);
        EXPECT_EQ(be32_at(x, 40), 0x7A000038u);
        EXPECT_EQ(be32_at(x, 44), 0x7A000038u);
        // The low 24 bits of a link are a position: 0x31 is 49, the workspace itself, and the 0x38
        // in the two links before it is 56, the set.
        EXPECT_EQ(be32_at(x, 48), 0x54000031u);
        EXPECT_EQ(be32_at(x, 52), 0u);
        const Bytes s = index_record_at(index, 56);
        EXPECT_EQ(s[5], 128);
        EXPECT_EQ(be32_at(s, 40), 0x7A000031u);
        EXPECT_EQ(be32_at(s, 44), 0x7A000031u);
        const Bytes a = index_record_at(index, 62);
        EXPECT_EQ(a[4], 8);
        EXPECT_EQ(a[5], 131);
        // The workspace and the axis name each other in both links, so they form a ring of two
        // until other elements join.
        EXPECT_EQ(be32_at(a, 24), 49u);
        EXPECT_EQ(be32_at(a, 28), 49u);
        const Bytes d = index_record_at(index, 67);
        EXPECT_EQ(d[4], 201);
        EXPECT_EQ(d[5], 65);

        // The workspace's DATA record: identifier, its first sequence
        // number 5000 at the patch position, the view scale twice over.
        const Bytes w = data_record_at(data, int(be32_at(x, 20)));
        EXPECT_EQ(w.size(), 256u);
        EXPECT_EQ(be16_at(w, 10), 6);
        Expect ident;
        ident.mvs = mvs;
        ident.text("DET1    ");
        EXPECT_EQ(Bytes(w.begin() + 24, w.begin() + 32), ident.b);
        // Unlike the positions, patch is a byte offset from the start of the whole DATA stream, so
        // it is used as it stands.
        EXPECT_EQ(be32_at(data, size_t(patch)), 5000u);
        // A blank is 0x40 in the EBCDIC text of an MVS record.
        EXPECT_EQ(w[56 + 8], mvs ? 0x40 : ' ');
        EXPECT_EQ(stored_double(&w[232], mvs), catia_writer.view_scale);
        const Bytes desc = data_record_at(data, int(be32_at(d, 20)));
        EXPECT_EQ(desc.size(), 152u);
        EXPECT_EQ(stored_double(&desc[152 - 8], mvs), 1.28 * catia_writer.view_scale);
        const Bytes axes = data_record_at(data, int(be32_at(a, 20)));
        EXPECT_EQ(stored_double(&axes[32 + 8], mvs), 1.0);
        EXPECT_EQ(stored_double(&axes[32 + 8 + 8 * 9], mvs), 0.0);
        ASSERT_TRUE(close_and_read(path));
    }
}

TEST_F(Element_read_back, DetailElementsFormTheDetailsOwnRings)
{
    const std::string path = scratch_file("rings.model");
    ASSERT_TRUE(open_model(path, 0));
    char name[24] = "WHEEL";
    int det = 0, axis = 0, set = 0, status = 0;
    long patch = 0;
    ASSERT_EQ(open_detail_records(1, name, &det, &axis, &set, &patch), 0);
    const Record_pointer_list master0 = catia_writer.lists[0], master1 = catia_writer.lists[1];
    // The values are copied out as well, because a copy of the list structure still points at the
    // same array. last is the index of the last entry, hence the + 1 for the end.
    const std::vector<int32_t> before0(master0.values, master0.values + master0.last + 1),
        before1(master1.values, master1.values + master1.last + 1);
    ASSERT_EQ(begin_detail_pointer_lists(det, set, axis), 0);
    int points[2] = {0, 0};
    for (int &p : points) {
        const double xyz[3] = {1, 2, 3};
        write_point_element(1, xyz, &p, &status);
        ASSERT_EQ(status, 0);
    }
    // Noted before the close, which is expected to write this number over the one at patch.
    const int sequence = catia_writer.sequence_number;
    ASSERT_EQ(close_detail_write(patch), 0);
    // The master's lists are back as they were; the detail's set ring runs
    // set -> first point -> second point -> set.
    EXPECT_EQ(std::vector<int32_t>(catia_writer.lists[0].values,
                                   catia_writer.lists[0].values + catia_writer.lists[0].last + 1), before0);
    EXPECT_EQ(std::vector<int32_t>(catia_writer.lists[1].values,
                                   catia_writer.lists[1].values + catia_writer.lists[1].last + 1), before1);
    EXPECT_EQ(catia_writer.lists[4].last, -1);
    const Bytes index = record_test::stream_bytes(index_stream()), data = record_test::stream_bytes(data_stream());
    // The point writer returns DATA positions, while the rings are made of INDEX positions, so
    // word 0 of each point's DATA record is looked up first.
    const int p1 = int(be32_at(data_record_at(data, points[0]), 0)), p2 = int(be32_at(data_record_at(data, points[1]), 0));
    // Byte 28 holds the link forward and byte 24 the link back; the mask drops the top byte, which
    // is not part of the position.
    EXPECT_EQ(be32_at(index_record_at(index, set), 28) & 0xFFFFFFu, uint32_t(p1));
    EXPECT_EQ(be32_at(index_record_at(index, p1), 28) & 0xFFFFFFu, uint32_t(p2));
    EXPECT_EQ(be32_at(index_record_at(index, p2), 28) & 0xFFFFFFu, uint32_t(set));
    EXPECT_EQ(be32_at(index_record_at(index, p1), 24) & 0xFFFFFFu, uint32_t(set));
    EXPECT_EQ(be32_at(index_record_at(index, det), 28) & 0xFFFFFFu, uint32_t(axis));
    EXPECT_EQ(be32_at(index_record_at(index, axis), 28) & 0xFFFFFFu, uint32_t(det));
    EXPECT_EQ(be32_at(data, size_t(patch)), uint32_t(sequence));
    EXPECT_STREQ(name, "WHEEL");
    ASSERT_TRUE(close_and_read(path));
}

TEST_F(Element_records, DetailNamesAndTheirIdentifierWidths)
{
    struct Case {
        const char *name, *identifier;
        int width;
    };
    // A name is padded with blanks to 8 or 16 characters: five letters take 8, twelve take 16. An
    // empty name, and one of 17 letters that fits neither width, get the made-up DET1 instead.
    const Case cases[] = {{"WHEEL", "WHEEL   ", 8},
                          {"FRONT_WHEEL1", "FRONT_WHEEL1    ", 16},
                          {"", "DET1    ", 8},
                          {"SEVENTEEN_LETTERS", "DET1    ", 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting afresh for each case lets both made-up names come out as DET1.
        fresh(0);
        char name[24];
        snprintf(name, sizeof name, "%s", c.name);
        uint8_t *r = nullptr;
        int size = 0, offset = 0;
        ASSERT_EQ(make_detail_record(name, &r, &size, &offset), 0);
        EXPECT_EQ(size, 248 + c.width);
        // The offset lies behind the identifier and moves with its width, 40 for a short name and
        // 48 for a long one, so a caller cannot treat it as fixed.
        EXPECT_EQ(offset, 32 + c.width);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r) + 24, size_t(c.width)), c.identifier);
        // The record is handed over to the caller, who has to free it.
        free(r);
    }
}

// ---- solid records over stand-in volume elements ------------------------------------------------

class Solid_records : public Element_records {
protected:
    // Points as the volume step's elements E0, E1, E2; domains of the
    // given face counts.
    void stand_ins(int mode, const std::vector<int> &faces)
    {
        fresh(0);
        catia_writer.solide = mode;
        int e[3] = {0, 0, 0}, status = 0;
        // Each point takes a five-word INDEX record, so the three land at 1, 6 and 11 and the next
        // record at 16. The fixed positions in the tests below rest on this.
        for (int &element : e) {
            const double p[3] = {0, 0, 0};
            write_point_element(1, p, &element, &status);
            ASSERT_EQ(status, 0);
        }
        // Kept in a member so that the array v points at still exists when this method has
        // returned.
        domains = faces;
        // Only the face counts and the box are given; the element ids, senses and colours are
        // null, so this step has to manage without them.
        Volume_faces v{int(faces.size()), domains.data(), nullptr, nullptr, nullptr, {-1, -2, -3, 4, 5, 6}, nullptr};
        ASSERT_EQ(keep_solide_step_values(&v), 0);
        catia_writer.solide_step.e0 = e[0];
        catia_writer.solide_step.e1 = e[1];
        catia_writer.solide_step.e2 = e[2];
        for (int k = 0; k < 3; ++k) stand_in_index[k] = 1 + 5 * k;
    }
    std::vector<int> domains;
    int stand_in_index[3] = {0, 0, 0};
};

TEST_F(Solid_records, ImportPrimitiveAndTreeOfModeThree)
{
    stand_ins(3, {3, 2});
    int solid = 0;
    ASSERT_EQ(create_catia_solid(&solid), 0);
    const Bytes index = record_test::stream_bytes(index_stream()), data = record_test::stream_bytes(data_stream());
    // After the three points: node 2 at 16, node 1 at 23, the import
    // primitive at 30, the solid at 35.
    const Bytes node2 = index_record_at(index, 16), node1 = index_record_at(index, 23);
    const Bytes primitive = index_record_at(index, 30), sol = index_record_at(index, 35);
    EXPECT_EQ(node2[5], 2);
    EXPECT_EQ(node1[5], 1);
    EXPECT_EQ(primitive[4], 255);
    EXPECT_EQ(primitive[5], 46);
    EXPECT_EQ(sol[4], 17);
    // Node 2, node 1 and the solid form a ring. The link at byte 40 leads onwards, 16 to 23 to 35
    // and back to 16, and the one at byte 44 runs the other way round.
    EXPECT_EQ(be32_at(node2, 40), (122u << 24) | 23u);
    EXPECT_EQ(be32_at(node2, 44), (122u << 24) | 35u);
    EXPECT_EQ(be32_at(node2, 48), (22u << 24) | uint32_t(stand_in_index[2]));
    EXPECT_EQ(be32_at(node1, 40), (122u << 24) | 35u);
    EXPECT_EQ(be32_at(node1, 44), (122u << 24) | 16u);
    EXPECT_EQ(be32_at(node1, 48), (22u << 24) | uint32_t(stand_in_index[1]));
    EXPECT_EQ(be32_at(sol, 40), (122u << 24) | 16u);
    EXPECT_EQ(be32_at(sol, 44), (122u << 24) | 23u);
    EXPECT_EQ(be32_at(sol, 48), (6u << 24) | 30u);
    // The solid's link to the primitive is counted here, on the primitive's side.
    EXPECT_EQ(be16_at(primitive, 34), 1);
    EXPECT_EQ(int(be32_at(sol, 20)), solid);

    const Bytes p = data_record_at(data, int(be32_at(primitive, 20)));
    const std::vector<std::pair<int, int>> subs = subrecords(p);
    ASSERT_EQ(subs.size(), 6u);
    EXPECT_EQ(subs[1], (std::pair<int, int>{14, 6}));
    // Three words for the head and the opening numbers, three for each of the two domains and one
    // for each of the five faces make 14.
    EXPECT_EQ(subs[4], (std::pair<int, int>{196, 5 + 6 + 3}));
    size_t at = 16;
    for (int k = 0; k < 4; ++k) at += 8 * size_t(subs[size_t(k)].second);
    const uint32_t want[] = {7, 5, 2, 1, 3, 6, 65536, 0, 10, 0, 3, 1, 4, 2, 5, 3, 2, 4, 65536, 0, 10, 0, 3, 1, 4, 2};
    // After four opening numbers each domain has its face count, twice that count, four fixed
    // numbers and a pair (k + 2, k) for each face. Three faces give 3, 6, ..., 3, 1, 4, 2, 5, 3;
    // the second domain starts its pairs from 3, 1 again.
    for (size_t k = 0; k < std::size(want); ++k) EXPECT_EQ(be32_at(p, at + 8 + 4 * k), want[k]) << k;
    at += 8 * size_t(subs[4].second);
    EXPECT_EQ(subs[5].first, 224);
    EXPECT_EQ(be32_at(p, at + 8), 1u);
    EXPECT_EQ(be16_at(p, at + 12), 5);
    EXPECT_EQ(be16_at(p, at + 14), 0);
    EXPECT_EQ(p.size(), size_t(8 * (35 + 2 + 5 + 6)));
}

TEST_F(Solid_records, VolumePrimitiveOfModeTwoRaisesTheVolumesCount)
{
    for (int D : {1, 2}) {
        SCOPED_TRACE(D);
        stand_ins(2, std::vector<int>(size_t(D), 4));
        catia_writer.current_colour = 3;
        int solid = 0;
        ASSERT_EQ(create_catia_solid(&solid), 0);
        const Bytes index = record_test::stream_bytes(index_stream()), data = record_test::stream_bytes(data_stream());
        // Node 1 at 16, the volume primitive at 23, the solid at 29.
        const Bytes node1 = index_record_at(index, 16), primitive = index_record_at(index, 23);
        const Bytes sol = index_record_at(index, 29);
        // With a single node the ring has just two members, so both of its links lead to the solid
        // at 29.
        EXPECT_EQ(be32_at(node1, 40), (122u << 24) | 29u);
        EXPECT_EQ(be32_at(node1, 44), (122u << 24) | 29u);
        // This link is the bare position of the volume element, with nothing in its top byte.
        EXPECT_EQ(be32_at(primitive, 40), uint32_t(stand_in_index[0]));
        EXPECT_EQ(be16_at(index_record_at(index, stand_in_index[0]), 34), 1);
        EXPECT_EQ(be32_at(sol, 40), (122u << 24) | 16u);
        // The solid carries the colour, its tree does not.
        EXPECT_EQ(sol[12], 0xE7);
        // Colour 3 is stored as 2, one less, and the byte before it is the tree's 0x67 with the
        // top bit set.
        EXPECT_EQ(sol[13], 2);
        EXPECT_EQ(node1[12], 0x67);
        EXPECT_EQ(primitive[13], 0);
        const Bytes p = data_record_at(data, int(be32_at(primitive, 20)));
        EXPECT_EQ(subrecords(p)[1].second, D == 1 ? 5 : 6);
        // The last term rounds up to whole words and leaves at least one spare entry: one domain
        // gives (1 + 1) / 2 = 1 and 44 words, two give (2 + 2) / 2 = 2 and 45.
        EXPECT_EQ(p.size(), size_t(8 * (43 + (D + (D % 2 ? 1 : 2)) / 2)));
        const Bytes s = data_record_at(data, solid);
        EXPECT_EQ(s.size(), 136u);
        EXPECT_EQ(std::string(s.begin() + 24, s.begin() + 32), "*SOL1   ");
        EXPECT_EQ(be16_at(s, 40), 2);
        EXPECT_EQ(be16_at(s, 48), 91);
    }
}

// ---- faceted solids ---------------------------------------------------------------------------------

// A unit cube of six outward quadrilaterals; split puts the last three
// facets into a second domain.
struct Cube {
    double points[8][3];
    int loops[6][5];
    Gco_fsol_facet facets[6];
    Gco_fsol fsol;
    explicit Cube(bool split)
    {
        for (int i = 0; i < 8; ++i) {
            // The bits of the point number are its coordinates: point 5, binary 101, lies at (1,
            // 0, 1).
            points[i][0] = i & 1;
            points[i][1] = (i >> 1) & 1;
            points[i][2] = (i >> 2) & 1;
        }
        const int quads[6][4] = {{0, 2, 3, 1}, {0, 1, 5, 4}, {0, 4, 6, 2}, {4, 5, 7, 6}, {2, 6, 7, 3}, {1, 3, 7, 5}};
        for (int f = 0; f < 6; ++f) {
            loops[f][0] = 4;
            for (int k = 0; k < 4; ++k) loops[f][k + 1] = quads[f][k];
            facets[f] = Gco_fsol_facet{{0, 0, 0}, split && f == 3 ? -1 : 1, loops[f], FACET_NO_COLOUR};
        }
        // fsol points into this same object, so a copied Cube would still refer to the original's
        // arrays.
        fsol = Gco_fsol{28, 8, 6, points, facets};
    }
};

TEST_F(Element_records, CubeEdgesAndDomains)
{
    catia_write_options.facet_colour = 0;
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        Cube cube(split);
        const long size = facet_buffer_size(&cube.fsol);
        // Eight bytes of head, eight points of 24 bytes and six facets of 48 make 488. A facet is
        // 32 bytes and its loop, whose count and four 16-bit numbers take 10 bytes padded to 16.
        EXPECT_EQ(size, 488);
        std::vector<uint8_t> first(static_cast<size_t>(size)), again(static_cast<size_t>(size));
        pack_facet_buffer(&cube.fsol, first.data());
        pack_facet_buffer(&cube.fsol, again.data());
        // Packing leaves the solid as it was, so a second packing agrees.
        EXPECT_EQ(first, again);
        EXPECT_EQ(cube.facets[0].nloops, 1);
        EXPECT_EQ(cube.loops[0][1], 0);
        int domains = 0;
        count_solid_domains(first.data(), &domains);
        EXPECT_EQ(domains, split ? 2 : 1);
        int edges = 0, *table = nullptr;
        // This writes edge numbers over the point numbers in the buffer, so it has to follow the
        // comparison of the two packings. The table it returns is freed below.
        ASSERT_EQ(number_facet_edges(first.data(), &edges, &table), 0);
        EXPECT_EQ(edges, 12);
        int shared = 0;
        for (int e = 0; e < 12; ++e) shared += table[3 * e + 2];
        // The first three facets meet at point 0 and the last three at point 7. Split there, each
        // half keeps three edges shared inside it, and the six edges along the border are still
        // numbered once but not marked as shared.
        EXPECT_EQ(shared, split ? 6 : 12);
        free(table);
        // Every loop slot now holds an edge number.
        for (int f = 0; f < 6; ++f) {
            // The same layout as in the size above; the last 2 steps over the loop's point count.
            const size_t slot0 = size_t(8 + 8 * 24 + f * (32 + 16) + 32 + 2);
            for (int k = 0; k < 4; ++k) {
                int16_t v;
                memcpy(&v, &first[slot0 + 2 * size_t(k)], 2);
                EXPECT_GE(v, 1);
                EXPECT_LE(v, 12);
            }
        }
        float box[6];
        catia_writer.unit_factor = 25.4;
        faceted_solid_box(first.data(), box);
        // The unit cube's box is widened by 4e-5 at this unit factor.
        EXPECT_FLOAT_EQ(box[0], -4e-5f);
        EXPECT_FLOAT_EQ(box[1], float(1 + 4e-5));
    }
}

}  // namespace workspace_solid_test

namespace workspace_solid_test {

// The solide's records in a model file, read back through the reader's
// element access: their types, layers and display.
TEST_F(Element_read_back, SolideRecordsReadBackByTypeAndLayer)
{
    const std::string path = scratch_file("solide.model");
    ASSERT_TRUE(open_model(path, 0));
    int status = 0;
    set_current_layer(1, 7, &status);
    int e[3] = {0, 0, 0};
    for (int &element : e) {
        const double p[3] = {1, 1, 1};
        write_point_element(1, p, &element, &status);
        ASSERT_EQ(status, 0);
    }
    catia_writer.solide = 3;
    const int faces[2] = {3, 2};
    const Volume_faces v{2, faces, nullptr, nullptr, nullptr, {0, 0, 0, 1, 1, 1}, nullptr};
    ASSERT_EQ(keep_solide_step_values(&v), 0);
    catia_writer.solide_step.e0 = e[0];
    catia_writer.solide_step.e1 = e[1];
    catia_writer.solide_step.e2 = e[2];
    catia_writer.current_colour = 5;
    int solid = 0;
    ASSERT_EQ(create_catia_solid(&solid), 0);
    catia_writer.solide = -3;
    // The tree's elements in list 1 after the three points.
    const Record_pointer_list &l1 = catia_writer.lists[1];
    // last is an index, so this makes sure that the four entries read below exist and leave at
    // least one before them.
    ASSERT_GE(l1.last, 4);
    const Bytes index = record_test::stream_bytes(index_stream());
    std::vector<int> elements;
    // The list holds INDEX positions, but the reader is asked by DATA position, which is the
    // number at byte 20 of each INDEX record. They are gathered now, while the writer's streams
    // are still at hand.
    for (int k = l1.last - 3; k <= l1.last; ++k)
        elements.push_back(int(be32_at(index_record_at(index, l1.values[k]), 20)));
    EXPECT_EQ(elements.back(), solid);
    ASSERT_TRUE(close_and_read(path));
    // The reader's codes: the nodes -2, the primitive -1, the solid its
    // own; only the solid is a shown element with the entity's layer and
    // colour.
    const int types[4] = {-2, -2, -1, 317};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        int type = 0, stype = 0, lmat = 0, layer = -1, show = 0, colour = 0, source = 0;
        entity_info(1, elements[size_t(k)], &type, &stype, &lmat, &layer, &show, &colour, &source);
        EXPECT_EQ(type, types[k]);
        if (k == 3) {
            EXPECT_EQ(layer, 7);
            EXPECT_EQ(show, 1);
            EXPECT_EQ(colour, 5);
        }
    }
}

}  // namespace workspace_solid_test
