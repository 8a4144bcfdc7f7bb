// Edge and skin elements on the writer's temporary streams, with line
// elements as edge curves, a conic's definition plane as the support
// surface and points as a skin's faces; the edge segment block's patch
// indices and display counts; and the face services' numerics.
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/face_writers.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/records/elements/surface_face_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "tests/catia4/write/records/record_test_support.h"

namespace face_writers_test {

using namespace record_test;

// ---- edge segment blocks -------------------------------------------------------------------------

TEST(Edge_geometry, PatchIndicesOnAndNearBorders)
{
    struct Case {
        double u0, u1, v0, v1;
        int nu, nv, pu, pv;
        double stored_u0, stored_v0;
    };
    const Case cases[] = {
        // v just below a border counts as on it and runs forward into patch 3;
        // u is held closer and stays in patch 2.
        {1.99996, 0.5, 1.99996, 0.5, 3, 3, 2, 3, 0.99996, -0.00004},
        {1.99996, 0.5, 1.99996, -0.5, 3, 3, 2, 2, 0.99996, 0.99996},
        // Exactly on a border running backwards: the lower patch.
        {1.0, -0.5, 2.0, 0.0, 3, 3, 1, 3, 1.0, 0.0},
        // One patch in a direction: index 1 whatever the coefficients.
        {5.0, 1.0, 0.5, 0.1, 1, 2, 1, 1, 5.0, 0.5},
        // Beyond the last patch: held to it.
        {3.5, 0.1, -0.5, 0.1, 3, 3, 3, 1, 1.5, -0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u0 * 1000 + c.v0);
        const double k[4] = {c.u0, c.v0, c.u1, c.v1};
        int pu = 0, pv = 0;
        segment_patch_indices(k, 2, c.nu, c.nv, &pu, &pv);
        EXPECT_EQ(pu, c.pu);
        EXPECT_EQ(pv, c.pv);
        double block[4 + 6];
        fill_edge_geometry(1, 1, 0.0, 1.0, 1, 1, k, c.nu, c.nv, block);
        EXPECT_NEAR(block[4 + 2], c.stored_u0, 1e-12);
        EXPECT_NEAR(block[4 + 4], c.stored_v0, 1e-12);
        EXPECT_EQ(native_half(block + 4, 4), c.pu);
        EXPECT_EQ(native_half(block + 4, 5), c.pv);
    }
}

TEST(Edge_geometry, DisplayPointsShareTheCurvesTotal)
{
    struct Case {
        int total, segments, expect;
    };
    const Case cases[] = {{30, 2, 16}, {5, 2, 4}, {0, 2, 20}, {1, 1, 20}, {1000, 1, 20}, {7, 1, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        catia_writer.last_curve_display_total = c.total;
        const double k[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        std::vector<double> block(size_t(4 + 6 * c.segments));
        fill_edge_geometry(1, c.segments, 0.0, 1.0, c.segments, 1, k, 1, 1, block.data());
        for (int s = 0; s < c.segments; ++s) EXPECT_EQ(native_half(block.data() + 4 + 6 * s, 2), c.expect);
        int words = 0;
        edge_geometry_length(block.data(), &words);
        EXPECT_EQ(words, 4 + 6 * c.segments);
    }
    catia_writer.last_curve_display_total = 0;
}

// ---- edge records on the streams ------------------------------------------------------------------------

// The stand-ins of an edge's neighbours and the edge itself, written on
// whatever streams the writer has open (temporary or a model file's).

// A line element; its DATA position.
int line()
{
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    int element[2] = {0, 0}, status = -1;
    write_line_element(1, a, 0, 0, b, element, &status);
    EXPECT_EQ(status, 0);
    return element[0];
}

// A definition plane (type 4, subtype 24) as the support surface.
int support()
{
    double frame[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};
    int plane = 0;
    EXPECT_EQ(write_conic_definition_block(frame, &plane), 0);
    return plane;
}

// One edge element of a single straight segment; its status, the DATA
// position in slot.
int edge(int curve, int surface, int *slot, int pass = 0)
{
    const double k[4] = {0.25, 0.5, 0.5, 0.0};
    double block[10];
    fill_edge_geometry(1, 1, 0.0, 1.0, 1, 1, k, 1, 1, block);
    int L = 0;
    edge_geometry_length(block, &L);
    edge_geometry_to_big_endian(block);
    if (catia_writer.mvs) edge_geometry_to_ibm(block);
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int s = make_edge_data_record(L, block, &data, &size);
    EXPECT_EQ(size, 8 * L + 32);
    if (s == 0) s = make_edge_index_record(&index, size, curve, surface, slot, pass);
    if (s == 0) s = write_data_record(data_stream(), data, size);
    if (s == 0) s = write_index_record(index_stream(), index, 56);
    free(data);
    free(index);
    return s;
}

class Edge_records : public Element_records {
protected:
    void SetUp() override
    {
        Element_records::SetUp();
        catia_writer.model_size = 1000.0;
    }
    // Word k (from 0) of the INDEX record at position p.
    static uint32_t index_word(int p, int k) { return be32_at(stream_bytes(index_stream()), size_t(8 * (p - 1) + 4 * k)); }
    static int index_of(int data_position) { return int(be32_at(stream_bytes(data_stream()), size_t(8 * (data_position - 1)))); }
};

TEST_F(Edge_records, DataRecordCutsTheBlockInTwo)
{
    const int surface = support();
    int slot = 0;
    ASSERT_EQ(edge(0, surface, &slot), 0);
    const Bytes d = stream_bytes(data_stream());
    const size_t at = size_t(8 * (slot - 1));
    // Block of 10 words: 112 bytes, sub-records 3 (4 words) and 2 (8 words).
    EXPECT_EQ(be32_at(d, at + 4), 14u);
    EXPECT_EQ(be16_at(d, at + 10), 2);
    EXPECT_EQ(be16_at(d, at + 18), 3);
    EXPECT_EQ(be32_at(d, at + 20), 4u);
    EXPECT_EQ(be16_at(d, at + 24), 1);
    EXPECT_EQ(be16_at(d, at + 26), 1);
    EXPECT_EQ(read_be_double(&d[at + 40]), 1.0);
    EXPECT_EQ(be16_at(d, at + 50), 2);
    EXPECT_EQ(be32_at(d, at + 52), 8u);
    EXPECT_EQ(be16_at(d, at + 56), 1);
    EXPECT_EQ(be16_at(d, at + 64), 6);
    EXPECT_EQ(read_be_double(&d[at + 80]), 0.25);
}

TEST_F(Edge_records, EdgesJoinTheirCurvesRing)
{
    // The ring words are the same on both targets.
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        fresh(mvs);
        catia_writer.model_size = 1000.0;
        const int curve = line();
        const int surface = support();
        const int S = index_of(surface);
        // X: the line's geometry INDEX record, a ring of one to start with.
        const int C = index_of(curve);
        const int X = int(index_word(C, 11) & 0xFFFFFF);
        EXPECT_EQ(index_word(X, 12) & 0xFFFFFF, uint32_t(X));

        int first = 0, second = 0, third = 0;
        ASSERT_EQ(edge(curve, surface, &first), 0);
        const int E1 = index_of(first);
        EXPECT_EQ(index_word(X, 12), 0x7C000000u | uint32_t(E1));
        EXPECT_EQ(index_word(X, 13), 0x7C000000u | uint32_t(E1));
        EXPECT_EQ(index_word(E1, 10), 0x7C000000u | uint32_t(X));
        EXPECT_EQ(index_word(E1, 11), 0x7C000000u | uint32_t(X));
        EXPECT_EQ(index_word(E1, 12), 0x18000000u | uint32_t(S));

        ASSERT_EQ(edge(curve, surface, &second), 0);
        const int E2 = index_of(second);
        // X -> E2 -> E1 -> X.
        EXPECT_EQ(index_word(X, 13), 0x7C000000u | uint32_t(E2));
        EXPECT_EQ(index_word(X, 12), 0x7C000000u | uint32_t(E1));
        EXPECT_EQ(index_word(E2, 10), 0x7C000000u | uint32_t(X));
        EXPECT_EQ(index_word(E2, 11), 0x7C000000u | uint32_t(E1));
        EXPECT_EQ(index_word(E1, 10), 0x7C000000u | uint32_t(E2));
        // The support counts both edges (and nothing else).
        EXPECT_EQ(index_word(S, 8), 2u);

        const Bytes before = stream_bytes(index_stream());
        EXPECT_EQ(edge(curve, surface, &third), EDGE_RING_WORDS_DIFFER);
        EXPECT_EQ(stream_bytes(index_stream()), before);
    }
}

TEST_F(Edge_records, EdgesWithoutCurvePairWithTheirPartner)
{
    const int surface = support();
    int first = 0;
    ASSERT_EQ(edge(0, surface, &first), 0);
    const int E1 = index_of(first);
    EXPECT_EQ(index_word(E1, 10), 0x7C000000u | uint32_t(E1));
    EXPECT_EQ(index_word(E1, 11), 0x7C000000u | uint32_t(E1));
    int second = first;
    ASSERT_EQ(edge(0, surface, &second), 0);
    const int E2 = index_of(second);
    EXPECT_NE(E2, E1);
    EXPECT_EQ(index_word(E2, 10), 0x7C000000u | uint32_t(E1));
    EXPECT_EQ(index_word(E1, 10), 0x7C000000u | uint32_t(E2));
    EXPECT_EQ(index_word(E1, 11), 0x7C000000u | uint32_t(E2));
    // A repeat pass goes to list 4 with the repeat bytes.
    int third = 0;
    ASSERT_EQ(edge(0, surface, &third, 2), 0);
    const int E3 = index_of(third);
    EXPECT_EQ(index_word(E3, 3) >> 16, 0x677Fu);
    EXPECT_EQ(last_in_list(4), E3);
}

TEST_F(Edge_records, LinksBeyondTheStreamsPatchNothing)
{
    const int surface = support();
    const Bytes before = stream_bytes(index_stream());
    int slot = 9999;
    EXPECT_EQ(edge(0, surface, &slot), EDGE_DATA_UNREAD);
    slot = 0;
    EXPECT_EQ(edge(0, 9999, &slot), EDGE_SURFACE_DATA_UNREAD);
    EXPECT_EQ(edge(9999, surface, &slot), EDGE_DATA_UNREAD);
    EXPECT_EQ(stream_bytes(index_stream()), before);
}

// ---- skins -------------------------------------------------------------------------------------------------

class Skin_records : public Edge_records {
protected:
    int point()
    {
        const double p[3] = {1, 2, 3};
        int element = 0, status = -1;
        write_point_element(1, p, &element, &status);
        EXPECT_EQ(status, 0);
        return element;
    }
};

TEST_F(Skin_records, SensesAndLinksOfOneAndTwoFaces)
{
    display_settings[DISPLAY_SKIN] = Display_setting{};
    struct Case {
        std::vector<int> senses;
        Bytes sense_body;
    };
    const Case cases[] = {
        {{1}, {0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 0}},
        {{1, -1}, {0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.senses.size());
        fresh(0);
        display_settings[DISPLAY_SKIN] = Display_setting{};
        std::vector<int> faces;
        for (size_t k = 0; k < c.senses.size(); ++k) faces.push_back(point());
        const int F = int(faces.size());
        const double centre[3] = {0, 0, 0};
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0, position = 0;
        ASSERT_EQ(make_skin_data_record(F, faces.data(), centre, c.senses.data(), &size, &data), 0);
        const Bytes d = bytes_of(data, size);
        EXPECT_EQ(size, 56);
        EXPECT_EQ(subrecords(d), (std::vector<std::pair<int, int>>{{1, 2}, {31, 3}}));
        EXPECT_EQ(Bytes(d.begin() + 24, d.begin() + 32), Bytes({'*', 'S', 'K', 'I', '1', ' ', ' ', ' '}));
        EXPECT_EQ(Bytes(d.begin() + 40, d.end()), c.sense_body);
        ASSERT_EQ(make_skin_index_record(&index, size, faces.data(), F, &position), 0);
        const Bytes x = bytes_of(index, 48);
        EXPECT_EQ(be16_at(x, 0), 6);
        EXPECT_EQ(x[4], 13);
        EXPECT_EQ(be16_at(x, 32), F);
        for (int f = 0; f < F; ++f) EXPECT_EQ(be32_at(x, size_t(40 + 4 * f)), uint32_t(index_of(faces[size_t(f)])));
        if (F == 1) {
            EXPECT_EQ(be32_at(x, 44), 0u);
        }
        append(data, size, index, 48);
        for (int f : faces) EXPECT_EQ(index_word(index_of(f), 8), 1u);
    }
}

TEST_F(Skin_records, AFaceBeyondTheStreamCountsNone)
{
    const std::vector<int> faces = {point(), 9999};
    const std::vector<int> senses = {1, 1};
    uint8_t *index = nullptr;
    int position = 0;
    const Bytes before = stream_bytes(index_stream());
    EXPECT_EQ(make_skin_index_record(&index, 56, faces.data(), 2, &position), 951);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(stream_bytes(index_stream()), before);
}

TEST_F(Skin_records, IdentifierFoundBehindOtherSubrecords)
{
    // A DATA record whose identifier is its second sub-record.
    Expect r;
    r.be32(1).be32(7).bytes({0, 1}).be16(2).be32(9);
    r.be16(1).be16(2).be32(3).zeros(16);
    r.be16(2).be16(1).be32(2).text("ABCDEFGH");
    ASSERT_EQ(write_data_record(data_stream(), r.b.data(), int(r.b.size())), 0);
    char ident[16] = {};
    int length = -1, error = -1;
    read_element_ident(1, &length, ident, sizeof ident, &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(length, 8);
    EXPECT_EQ(std::string(ident, 8), "ABCDEFGH");
    // A buffer shorter than the identifier gets what fits, no more.
    char small[4] = {};
    read_element_ident(1, &length, small, sizeof small, &error);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(small, 4), "ABCD");
    read_element_ident(0, &length, ident, sizeof ident, &error);
    EXPECT_EQ(length, 0);
}

// ---- edges read back through the reader -----------------------------------------------------------------

class Edge_read_back : public Element_read_back {};

TEST_F(Edge_read_back, EdgesSupportsAndSkinsOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        const std::string path = scratch_file(mvs ? "edges_mvs.model" : "edges_aix.model");
        ASSERT_TRUE(open_model(path, mvs));
        const int curve = line(), surface = support();
        int first = 0, second = 0, alone = 0;
        ASSERT_EQ(edge(curve, surface, &first), 0);
        ASSERT_EQ(edge(curve, surface, &second), 0);
        ASSERT_EQ(edge(0, surface, &alone), 0);
        // A skin of two point elements standing in for its faces.
        std::vector<int> faces;
        for (double x : {1.0, 2.0}) {
            const double p[3] = {x, 0, 0};
            int element = 0, status = -1;
            write_point_element(1, p, &element, &status);
            ASSERT_EQ(status, 0);
            faces.push_back(element);
        }
        const double centre[3] = {0, 0, 0};
        const int senses[2] = {1, -1};
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0, skin = 0;
        ASSERT_EQ(make_skin_data_record(2, faces.data(), centre, senses, &size, &data), 0);
        ASSERT_EQ(make_skin_index_record(&index, size, faces.data(), 2, &skin), 0);
        ASSERT_EQ(write_data_record(data_stream(), data, size), 0);
        ASSERT_EQ(write_index_record(index_stream(), index, 48), 0);
        free(data);
        free(index);
        ASSERT_TRUE(close_and_read(path));
        int model = 1;
        // Both edges of the line's ring name it once; an edge without a
        // curve names none.
        for (int e : {first, second, alone}) {
            int got = -1, count = -1, ier = -1;
            cirmnp(&model, &e, &got, &count, &ier);
            EXPECT_EQ(ier, 0) << e;
            EXPECT_EQ(got, e == alone ? 0 : curve) << e;
            EXPECT_EQ(count, e == alone ? 0 : 1) << e;
        }
        // The support, a definition block, by its type and subtype.
        const int i = get_elem_index_word(surface);
        EXPECT_EQ(get_elem_type(i), 4);
        EXPECT_EQ(get_elem_subtype(i), 24);
        // The skin, by its links to its faces.
        const int k = get_elem_index_word(skin);
        EXPECT_EQ(get_elem_type(k), 13);
        for (int f = 0; f < 2; ++f) EXPECT_EQ(get_index_ptr(k, 10 + f), get_elem_index_word(faces[size_t(f)])) << f;
    }
}

TEST_F(Skin_records, ReportIdentifierOnBothTargets)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        fresh(mvs);
        const int p = point();
        char ident[88];
        ASSERT_EQ(read_element_identifier(1, p, ident, sizeof ident), 0);
        EXPECT_STREQ(ident, "*PT1");
        char small[3];
        ASSERT_EQ(read_element_identifier(1, p, small, sizeof small), 0);
        EXPECT_STREQ(small, "*P");
        EXPECT_EQ(read_element_identifier(1, 9999, ident, sizeof ident), -1);
    }
}

// ---- face services ---------------------------------------------------------------------------------------------

TEST(Face_services, HatchLinesThroughTheMiddleAndOffThePolygon)
{
    // A unit square whose left side lies on the u line at 0.5 of a box 0 .. 1
    // once the square is moved: points (0.5, 0) .. (0.5, 1) run along it.
    std::vector<double> uv = {0.5, 0, 1, 0, 1, 1, 0.5, 1, 0, 1, 0, 0, 0.5, 0};
    const int per_loop[1] = {7};
    double ul = 0, vl = 0;
    place_hatch_lines(1, per_loop, uv.data(), 1, 1, 1e-4, &ul, &vl);
    EXPECT_DOUBLE_EQ(ul, 0.5);
    EXPECT_DOUBLE_EQ(vl, 0.5);
    for (size_t k = 0; k < uv.size(); k += 2) {
        EXPECT_GE(std::fabs(uv[k] - ul), 5e-5 - 1e-12) << k / 2;
        EXPECT_GE(std::fabs(uv[k + 1] - vl), 5e-5 - 1e-12) << k / 2;
    }
    // The closing point is the first again.
    EXPECT_EQ(uv[12], uv[0]);
    EXPECT_EQ(uv[13], uv[1]);
}

TEST(Face_services, CrossingsSortWithTheirDirections)
{
    double params[] = {3.0, 1.0, 2.0, 0.5};
    int dirs[] = {30, 10, 20, 5};
    sort_crossings(params, dirs, 4);
    EXPECT_EQ(std::vector<double>(params, params + 4), (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
    EXPECT_EQ(std::vector<int>(dirs, dirs + 4), (std::vector<int>{5, 10, 20, 30}));
}

TEST(Face_services, EdgeCurveTableFindsTheLastEntryOfACurve)
{
    reset_catia_write_state();
    const int a[2] = {11, 0}, b[2] = {0, 22}, c[2] = {33, 44};
    catia_writer.last_curve_display_total = 7;
    ASSERT_EQ(add_edge_curve_element(5, a), 0);
    catia_writer.last_curve_display_total = 9;
    ASSERT_EQ(add_edge_curve_element(5, b), 0);
    ASSERT_EQ(add_edge_curve_element(6, c), 0);
    catia_writer.last_curve_display_total = 0;
    int pair[2] = {-1, -1};
    catia_writer.solide = 0;
    EXPECT_EQ(find_edge_curve_element(5, pair), 0);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 22);
    EXPECT_EQ(catia_writer.last_curve_display_total, 9);
    catia_writer.solide = 3;
    EXPECT_EQ(find_edge_curve_element(5, pair), 1);
    EXPECT_EQ(find_edge_curve_element(7, pair), 0);
    EXPECT_EQ(pair[0], 0);
    reset_catia_write_state();
    EXPECT_EQ(find_edge_curve_element(6, pair), 0);
}

// ---- loop continuity ---------------------------------------------------------------------------------

// One face of a loop of four straight edges: uv corners and 3D corners
// given per edge (start and end), gco ids: 1 the face, 2-5 edges, 6-9 3D
// curves.
struct Loop_fixture {
    Gco_entity_header header{};
    Gco_face face{};
    Gco_edge edges[4]{};
    std::vector<Gco_data> gco = std::vector<Gco_data>(10);
    std::vector<Gco_pcurve *> owned;
    int nedges = 4;
    int edgeptr[4] = {2, 3, 4, 5};
    int direction[4] = {1, 1, 1, 1};
    Gco_pcurve *uv[4] = {};
    Loop_fixture(const double uv_ends[4][4], const double xyz_ends[4][6])
    {
        header.entity_type = GCO_PCURVE;
        header.visible = 'y';
        for (int e = 0; e < 4; ++e) {
            const double a[8] = {uv_ends[e][0], uv_ends[e][1], 0, 1, uv_ends[e][2], uv_ends[e][3], 0, 1};
            uv[e] = create_pcurve(GCO_CREATE_PCURVE_S, 1, 2, a);
            const double b[8] = {xyz_ends[e][0], xyz_ends[e][1], xyz_ends[e][2], 1,
                                 xyz_ends[e][3], xyz_ends[e][4], xyz_ends[e][5], 1};
            Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_S, 1, 2, b);
            owned.push_back(uv[e]);
            owned.push_back(c);
            edges[e] = Gco_edge{24, 6 + e, 1, {1, -1}, {0, 0}, {0, 0, 0, 0}};
            gco[size_t(2 + e)].he_id = 20 + e;
            gco[size_t(2 + e)].entity = &edges[e];
            gco[size_t(6 + e)].he_id = 60 + e;
            gco[size_t(6 + e)].header = &header;
            gco[size_t(6 + e)].entity = c;
        }
        face = Gco_face{25, 0, 0, 1, &nedges, edgeptr, direction, uv, 1};
        gco[1].he_id = 11;
        gco[1].entity = &face;
    }
    ~Loop_fixture()
    {
        for (Gco_pcurve *c : owned) free_pcurve(&c);
    }
};

TEST_F(Edge_records, LoopContinuityInUvOrIn3d)
{
    snprintf(source_id_label, sizeof source_id_label, "%s", "RERERE id");
    catia_writer.unit_factor = 1.0;
    struct Case {
        const char *name;
        double gap_uv;       // the second edge starts this far from the first's end in u
        double gap_xyz;      // and its 3D curve this far from the first's end
        bool no_entities;    // the second and third positions have no edge entity
        int status;
        const char *message, *face_line;
    };
    const Case cases[] = {
        {"closed", 0.0, 0.0, false, 0, nullptr, nullptr},
        {"small uv gap", 0.05, 5.0, false, 0, nullptr, nullptr},
        {"seam", 0.5, 0.05, false, 0, nullptr, nullptr},
        {"open", 0.5, 1.0, false, -1, "Error in face edge continuity at 1.000000 0.000000 0.000000\n",
         "  Face RERERE id 11, edge number 2, curve RERERE id 61\n"},
        {"no edge entity", 0.5, 0.0, true, -1, "Error in face edge continuity\n",
         "  Face RERERE id 11, edge number 2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double g = c.gap_uv, d = c.gap_xyz;
        const double uv_ends[4][4] = {{0, 0, 1, 0}, {1 + g, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
        const double xyz_ends[4][6] = {{0, 0, 0, 1, 0, 0}, {1 + d, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}};
        Loop_fixture f(uv_ends, xyz_ends);
        if (c.no_entities) f.edgeptr[1] = f.edgeptr[2] = 0;
        const size_t mark = progress_text().size();
        EXPECT_EQ(check_face_edge_continuity(f.gco.data(), 1), c.status);
        const std::string messages = progress_text().substr(mark);
        if (c.message) {
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
            EXPECT_NE(messages.find(c.face_line), std::string::npos) << messages;
        } else {
            EXPECT_TRUE(messages.empty()) << messages;
        }
    }
}

TEST_F(Edge_records, UnreadableLoopsAreReported)
{
    snprintf(source_id_label, sizeof source_id_label, "%s", "RERERE id");
    const double uv_ends[4][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
    const double xyz_ends[4][6] = {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}};
    Loop_fixture f(uv_ends, xyz_ends);
    f.face.edgecurve = nullptr;
    EXPECT_EQ(check_face_edge_continuity(f.gco.data(), 1), -1);
    EXPECT_NE(progress_text().find("  Face RERERE id 11 has loops that cannot be read\n"), std::string::npos)
        << progress_text();
}

// The face's iso-line counts reach its DATA record as they are set: none
// in u and v and neither boundary nor iso lines shown leaves out the
// iso-line sub-record; a shown boundary keeps its one word; each line
// across the square adds one segment of three words.
TEST_F(Edge_records, IsoLineCountsReachTheFaceRecord)
{
    struct Case {
        int nu, nv, boundary_shown, iso_words;
    };
    const Case cases[] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {1, 0, 0, 4}, {0, 2, 0, 7}};
    const double uv_ends[4][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
    const double xyz_ends[4][6] = {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nu << " x " << c.nv << " boundary " << c.boundary_shown);
        fresh(0);
        Display_setting &d = display_settings[DISPLAY_FACE];
        d.isoparms_u = c.nu;
        d.isoparms_v = c.nv;
        d.boundary_visible = c.boundary_shown;
        d.isoparms_visible = 0;
        Loop_fixture f(uv_ends, xyz_ends);
        const std::vector<int> list = stand_in_elements(4);
        ASSERT_EQ(build_face_boundary_polygons(f.gco.data(), 1, 0), 0);
        EXPECT_EQ(catia_writer.face_iso_words, c.iso_words);
        const int counts[1] = {4};
        const int at = catia_writer.data_words;
        int slots[2] = {0, 0}, result = -1;
        write_face_element(1, counts, list.data(), slots, &result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(slots[0], at);
        const Bytes data = stream_bytes(data_stream());
        const Bytes record(data.begin() + 8 * std::ptrdiff_t(at - 1), data.end());
        int iso_units = 0;
        for (const auto &sub : subrecords(record))
            if (sub.first == 32) iso_units = sub.second;
        EXPECT_EQ(iso_units, c.iso_words ? c.iso_words + 1 : 0);
    }
}

TEST_F(Edge_records, AVertexLoopIsCheckedWithinItsOwnLoop)
{
    // The square of the fixture, then a last loop of one slot that names a
    // vertex (a loop collapsed to a pole) and whose uv curve does not close.
    // Its neighbours for the 3D test lie in no other loop: the arrays end
    // with it.
    snprintf(source_id_label, sizeof source_id_label, "%s", "RERERE id");
    catia_writer.unit_factor = 1.0;
    const double uv_ends[4][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
    const double xyz_ends[4][6] = {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 0}};
    Loop_fixture f(uv_ends, xyz_ends);
    const double pole[8] = {0.2, 0.5, 0, 1, 0.8, 0.5, 0, 1};
    Gco_pcurve *pole_uv = create_pcurve(GCO_CREATE_PCURVE_S, 1, 2, pole);
    f.owned.push_back(pole_uv);
    std::vector<int> nedges = {4, 1}, edgeptr = {2, 3, 4, 5, -9}, direction = {1, 1, 1, 1, 1};
    std::vector<Gco_pcurve *> uv = {f.uv[0], f.uv[1], f.uv[2], f.uv[3], pole_uv};
    f.face = Gco_face{25, 0, 0, 2, nedges.data(), edgeptr.data(), direction.data(), uv.data(), 1};
    const size_t mark = progress_text().size();
    EXPECT_EQ(check_face_edge_continuity(f.gco.data(), 1), -1);
    const std::string messages = progress_text().substr(mark);
    EXPECT_NE(messages.find("Error in face edge continuity\n"), std::string::npos) << messages;
    EXPECT_NE(messages.find("  Face RERERE id 11, edge number 1, curve RERERE id 60\n"), std::string::npos)
        << messages;
}

// A face of the bilinear patch through (0, 0, 0), (10, 0, 0), (0, 6, 0) and
// (10, 6, 4) over its whole uv square, one loop of four straight edges,
// written by the face writer on both targets, plainly and as a solid's
// face, and read back byte for byte.
TEST_F(Edge_records, BilinearFaceRecordsOnBothTargets)
{
    const double uv_ends[4][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
    const double xyz_ends[4][6] = {{0, 0, 0, 10, 0, 0}, {10, 0, 0, 10, 6, 4}, {10, 6, 4, 0, 6, 0}, {0, 6, 0, 0, 0, 0}};
    const double corners[16] = {0, 0, 0, 1, 10, 0, 0, 1, 0, 6, 0, 1, 10, 6, 4, 1};
    const double knots[2] = {0, 1}, origin[3] = {0, 0, 0};
    const double hsag = 0.25, hstep = 50, sag = 0.5, step = 7;
    struct Case {
        int mvs, solide, show;
    };
    // Solide mode 2 writes the plain pass shown (whatever the show switch)
    // and then the solid pass; mode 3 the solid pass alone.
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {0, 2, 0}, {1, 3, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mvs ? "MVS" : "AIX") << " solide " << c.solide);
        fresh(c.mvs);
        catia_writer.model_size = 1000.0;
        catia_write_options.thickness = 3;
        Display_setting &d = display_settings[DISPLAY_FACE];
        d.ids_shown = d.shaded = 1;
        d.boundary_pick = d.boundary_visible = d.boundary_line_type = 1;
        d.isoparm_pick = 0;
        d.isoparms_visible = 1;
        d.isoparm_line_type = 2;
        d.isoparms_u = d.isoparms_v = 1;
        const double standard[4] = {hsag, hstep, sag, step};
        for (int k = 0; k < 4; ++k) catia_standard_values[DISPLAY_FACE][k] = standard[k];
        catia_writer.face_shading = 1;

        Loop_fixture f(uv_ends, xyz_ends);
        Gco_entity_header surface_header{};
        surface_header.entity_type = GCO_PSURFACE;
        struct Owned_patch {
            Gco_psurface *p;
            ~Owned_patch() { free_psurface(&p); }
        } owned{create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, corners, 0.0, knots, knots, origin)};
        ASSERT_NE(owned.p, nullptr);
        f.gco.push_back(Gco_data{});
        const int surface = int(f.gco.size()) - 1;
        f.gco.back().he_id = 99;
        f.gco.back().header = &surface_header;
        f.gco.back().entity = owned.p;
        f.face.surfid = surface;
        Gco_data *gco = f.gco.data();

        // The plain edge elements, then their solid-pass copies.
        const std::vector<int> list = stand_in_elements(8);
        const size_t mark = progress_text().size();
        ASSERT_EQ(check_face_edge_continuity(gco, 1), 0);
        ASSERT_EQ(build_face_boundary_polygons(gco, 1, surface), 0);
        double centre[3];
        face_centre_point(gco, 1, surface, centre);
        const double box[6] = {0, 0, 0, 10, 6, 4};
        for (int k = 0; k < 6; ++k) catia_writer.face_box[k] = box[k];
        catia_writer.solide = c.solide;
        catia_writer.show = c.show;
        const int counts[1] = {4};
        int data_at = catia_writer.data_words, index_at = catia_writer.index_words;
        int sequence = catia_writer.sequence_number;
        const int first_index = index_at;
        const Bytes data_before = stream_bytes(data_stream()), index_before = stream_bytes(index_stream());
        int slots[2] = {0, 0}, result = -1;
        write_face_element(1, counts, list.data(), slots, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(progress_text().substr(mark), "");
        EXPECT_EQ(catia_writer.show, c.show);
        const Bytes data = stream_bytes(data_stream());

        // The iso lines: the constant-u line at 0.5 from v 0 to the end of
        // span 0, then the constant-v line at 0.5 from u 0 to 1.
        auto iso_lines = [&](Expect &x, int ordinal) {
            x.be16(ordinal).be16(32).be32(8).bytes({69, 0, 3, 32, 103, 0, 3, 16});
            x.be16(0).be16(1).flt(0.5).be16(0).be16(1).flt(0).be16(0).be16(1).flt(1);
            x.be16(1).be16(1).flt(0.5).be16(0).be16(1).flt(0).be16(0).be16(1).flt(1);
        };
        // The INDEX record: the edges' index positions, the edge count even.
        auto index_record = [&](Expect &y, int pass, int data_words, int graphic, size_t first_edge) {
            y.be16(7).be16(191).bytes({6, pass ? 0 : 1, 0, 0, 0, 0, 0, 0, graphic, pass ? 127 : 0, 2, 0, 1, 0, 0});
            y.bytes({data_words}).be32(uint32_t(data_at)).zeros(8).be16(4).be16(0).be32(uint32_t(index_at));
            for (size_t k = first_edge; k < first_edge + 4; ++k) y.be32(be32_at(data, 8 * size_t(list[k] - 1)));
        };
        Expect x, y;
        x.mvs = c.mvs;
        if (c.solide != 3) {
            // Identifier, loop table, iso lines, the identifier at the
            // patch's centre, the shading block and the display parameters
            // of a shaded face: 8 x (1 + 1 + 10) + 8 x (7 + 1) + 48 + 40 =
            // 248 bytes.
            x.be32(uint32_t(index_at)).be32(31).bytes({0, 1}).be16(6).be32(uint32_t(sequence));
            x.be16(1).be16(1).be32(2).text("*FAC1   ");
            x.be16(2).be16(2).be32(2).be16(1).be16(4).be16(0).be16(0);
            iso_lines(x, 3);
            x.be16(4).be16(4).be32(6).be16(1).be16(5).bytes({0x67, 0, 2, 0x10}).dbl(5).dbl(3).dbl(1).zeros(8);
            x.be16(5).be16(177).be32(5).be32(1).bytes({69, 0, 2, 32}).dbl(sag).dbl(step);
            x.bytes({103, 0, 2, 16}).zeros(4);
            x.be16(6).be16(173).be32(6).be32(1).be32(1).dbl(hsag).dbl(hstep).be32(0xFFFFFFFF).flt(0.7);
            x.be32(65).be32(0);
            index_record(y, 0, 31, 103, 0);
            EXPECT_EQ(slots[0], data_at);
            data_at += 31;
            index_at += 7;
            ++sequence;
        }
        if (c.solide > 0) {
            // Loop table, the face box widened by 0.02 in IEEE singles on
            // every target, iso lines: 8 x (1 + 8) + 8 x 8 = 136 bytes.
            x.be32(uint32_t(index_at)).be32(17).bytes({0, 1}).be16(3).be32(uint32_t(sequence));
            x.be16(1).be16(2).be32(2).be16(1).be16(4).be16(0).be16(0);
            x.be16(2).be16(180).be32(5).be32(1).be32(0);
            x.mvs = 0;
            for (double v : {-0.02, 10.02, -0.02, 6.02, -0.02, 4.02}) x.flt(v);
            x.mvs = c.mvs;
            iso_lines(x, 3);
            index_record(y, c.solide, 17, 1 + 34 + 68 * c.show, 4);
            EXPECT_EQ(slots[1], data_at);
        }
        ASSERT_EQ(data.size(), data_before.size() + x.b.size());
        EXPECT_EQ(Bytes(data.begin() + std::ptrdiff_t(data_before.size()), data.end()), x.b);
        const Bytes index = stream_bytes(index_stream());
        ASSERT_EQ(index.size(), index_before.size() + y.b.size());
        EXPECT_EQ(Bytes(index.begin() + std::ptrdiff_t(index_before.size()), index.end()), y.b);
        // Each pass names its own edges once more.
        for (size_t k = 0; k < 8; ++k) {
            const bool named = k < 4 ? c.solide != 3 : c.solide > 0;
            EXPECT_EQ(reference_count(list[k]), named ? 1 : 0) << k;
        }
        if (c.solide != 3) {
            EXPECT_EQ(last_in_list(1), first_index);
        } else {
            EXPECT_EQ(slots[0], 0);
        }
        if (c.solide > 0) {
            EXPECT_EQ(last_in_list(4), index_at);
        } else {
            EXPECT_EQ(slots[1], 0);
        }
    }
}

TEST_F(Edge_records, FacesWithoutEdgesAndEdgeCurvesByType)
{
    const int none[1] = {0}, edges[2] = {0, 0};
    for (int loops : {0, 1}) {
        int slots[2] = {7, 7}, result = -1;
        write_face_element(loops, none, edges, slots, &result);
        EXPECT_EQ(result, 2000);
    }
    EXPECT_TRUE(stream_bytes(data_stream()).empty());

    // A two-point string reversed for the face becomes one line element; a
    // point is no curve.
    Gco_entity_header header{};
    header.entity_type = GCO_STRING;
    double points[6] = {0, 0, 0, 10, 0, 0};
    Gco_string_section section{2, points};
    Gco_string string{3, 1, &section};
    Gco_data record{};
    record.header = &header;
    record.entity = &string;
    int slots[2] = {0, 0};
    ASSERT_EQ(create_edge_curve(1, record, -1, slots), 0);
    EXPECT_GT(slots[0], 0);
    EXPECT_EQ(points[0], 0.0);
    header.entity_type = GCO_POINT;
    EXPECT_EQ(create_edge_curve(1, record, 1, slots), -1);
}

// The element types of the INDEX records on the index stream, in order.
std::vector<int> index_element_types()
{
    const Bytes x = stream_bytes(index_stream());
    std::vector<int> types;
    for (size_t at = 0; at + 8 <= x.size() && be16_at(x, at) > 0; at += 8 * size_t(be16_at(x, at)))
        types.push_back(x[at + 4]);
    return types;
}

// An arc edge is a conic element while no solide mode is set, or with conic
// edges on; with a solide mode set (armed between solids, or while one is
// written) and conic edges off it becomes a polynomial curve, with a point
// at its centre on the conic-centre layer.
TEST_F(Edge_records, ConicEdgesByTheSolideModeAndTheOption)
{
    struct Case {
        int solide, conic_edges;
        bool conic;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, true}, {-3, 0, false}, {-2, 0, false},
                          {-3, 1, true}, {3, 0, false}, {2, 1, true}};
    const double centre[3] = {1, 2, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "solide " << c.solide << " conic edges " << c.conic_edges);
        fresh(0);
        catia_writer.model_size = 1000.0;
        catia_writer.solide = c.solide;
        catia_write_options.conic_edges = c.conic_edges;
        catia_write_options.conic_centers = 7;
        Gco_conic *arc = create_arc(centre, 5.0, 0.0, 1.5, identity);
        ASSERT_NE(arc, nullptr);
        Gco_entity_header header{};
        header.entity_type = GCO_CONIC;
        Gco_data record{};
        record.header = &header;
        record.entity = arc;
        int slots[2] = {0, 0};
        EXPECT_EQ(create_edge_curve(1, record, 1, slots), 0) << progress_text();
        free_conic(&arc);
        const std::vector<int> types = index_element_types();
        const bool conic = std::find(types.begin(), types.end(), 248) != types.end();
        EXPECT_EQ(conic, c.conic);
        EXPECT_EQ(std::find(types.begin(), types.end(), 247) != types.end(), !c.conic);
        EXPECT_EQ(catia_writer.counters[MODEL_POINTS], c.conic ? 1 : 2);
        EXPECT_EQ(catia_writer.current_layer, c.conic ? 0 : 7);
    }
}

}  // namespace face_writers_test
