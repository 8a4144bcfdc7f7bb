// The element creators of surfaces, planes, faces, solids, dittos, csts and
// axis systems on the writer's temporary streams: what they make of the GCO
// data (knots, frames, constraints, handedness, placements), the choices
// they take (surface form, skin or volume, mode of the solide), the chain
// header records of a solide chain byte by byte, and their messages on
// entities that cannot be written.
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_creators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "catia4/write/driver/catia_prepare.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/elements/solid_writers.h"
#include "catia4/write/records/elements/face_writers.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/freeform.h"
#include "gco/misc_entities.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "rerere/read/rerere_read.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/program_runner.h"
#include "tests/support/surface_builders.h"

namespace {

using namespace record_test;

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Element_creators : public Element_records {
protected:
    void SetUp() override
    {
        Element_records::SetUp();
        snprintf(source_id_label, sizeof source_id_label, "%s", "RERERE id");
        gco_progress_globals.debug = gco_progress_globals.write_ents = 1;
    }
};

// ---- what the creators make of the GCO data --------------------------------------------------

TEST_F(Element_creators, NurbsKnotCountsPlaneFrameAndPlacements)
{
    struct Case {
        std::vector<double> stored;
        int poles, degree;
        std::vector<int> mult;
        double start, end;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 1}, 4, 3, {4, 8}, 0, 1},
        // Two stored values 1e-7 apart are one knot.
        {{0, 0, 0, 0.5, 0.5 + 1e-7, 1, 1, 1}, 6, 3, {4, 6, 10}, 0, 1},
        {{2, 3, 4, 5}, 4, 1, {2, 3, 4, 6}, 2, 5},
    };
    for (const Case &c : cases) {
        std::vector<double> full(size_t(c.poles + c.degree + 1));
        std::vector<int> mult(full.size());
        int distinct = 0;
        double start = -1, end = -1;
        ASSERT_EQ(nurbs_knot_data(c.stored.data(), c.poles, c.degree, full.data(), mult.data(), &distinct, &start,
                                  &end),
                  0);
        EXPECT_EQ(std::vector<int>(mult.begin(), mult.begin() + distinct), c.mult);
        EXPECT_EQ(full.front(), c.stored.front());
        EXPECT_EQ(full.back(), c.stored.back());
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    int distinct = 0;
    double full[4], start, end;
    int mult[4];
    EXPECT_EQ(nurbs_knot_data(nullptr, 2, 1, full, mult, &distinct, &start, &end), -1);

    const double u_in[3] = {2, 0, 0}, v_in[3] = {1, 1, 0};
    double u[3], v[3];
    plane_element_frame(u_in, v_in, u, v);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(u[k], k == 0 ? 1.0 : 0.0, 1e-15);
        EXPECT_NEAR(v[k], k == 1 ? 1.0 : 0.0, 1e-15);
    }

    const double twelve[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    Gco_ditto *ditto = create_ditto(2710, 0, 2.0, twelve);
    double placement[12];
    ditto_placement(ditto, placement);
    const double expected[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 5, 6, 7};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(placement[k], expected[k]) << k;
    free_ditto(&ditto);

    // An axis system whose third row runs against x cross y is indirect.
    const double direct[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, indirect[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    Gco_espace *a = create_espace(1800, "A", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, direct);
    Gco_espace *b = create_espace(1800, "B", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, indirect);
    EXPECT_EQ(axis_handedness(a), 0);
    EXPECT_EQ(axis_handedness(b), 2);
    free_espace(&a);
    free_espace(&b);
}

TEST_F(Element_creators, CstCodesTakeDirectionsAndValueInOrder)
{
    Gco_cst_vector vectors[2] = {{1, 0, 0}, {0, 1, 0}};
    double value = 2.5;
    struct Case {
        int code;
        int first, second, with_value;
        double second_i;  // of the second vector taken
    };
    const Case cases[] = {{111, 1, 1, 1, 0.0}, {10, 0, 1, 0, 1.0}, {101, 1, 0, 1, 0.0}, {1, 0, 0, 1, 0.0}};
    for (const Case &c : cases) {
        Gco_cst_point p{};
        p.constraints = int16_t(c.code);
        p.cst_vec = vectors;
        p.cst_crv = &value;
        double first[3] = {}, second[3] = {}, v = 0;
        int has_first = -1, has_second = -1, has_value = -1;
        split_cst_constraints(p, first, &has_first, second, &has_second, &v, &has_value);
        EXPECT_EQ(has_first, c.first) << c.code;
        EXPECT_EQ(has_second, c.second) << c.code;
        EXPECT_EQ(has_value, c.with_value) << c.code;
        if (c.second) {
            EXPECT_EQ(second[0], c.second_i) << c.code;
        }
        if (c.with_value) {
            EXPECT_EQ(v, 2.5);
        }
    }
    // A cst without points is refused before anything is written.
    Gco_cst *empty = create_cst(0);
    int element = -1;
    EXPECT_EQ(create_catia_cst(1, empty, &element), -1);
    EXPECT_EQ(element, 0);
    EXPECT_NE(progress_text().find("Error - cst has no points"), std::string::npos);
    free_cst(&empty);
}

// ---- surface forms -------------------------------------------------------------------------------

Gco_psurface *rational_patch(double weight, int at)
{
    std::vector<double> xyz;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) xyz.insert(xyz.end(), {double(c), double(r), 0.1 * c * r});
    Gco_psurface *s = make_polynomial_psurface(3, 3, 4, 4, xyz, 'n');
    s->rational = 1;
    s->rows[at / 4][4 * (at % 4) + 3] = weight;
    return s;
}

TEST_F(Element_creators, SurfaceFormByWeightsAndType)
{
    catia_write_options.debug_level = 25;
    Psurface_owner truly(rational_patch(2.0, 5));
    int element[2] = {0, 0}, pu = -1, pv = -1;
    create_catia_surface(1, truly.s, 1, element, &pu, &pv);
    std::string text = progress_text();
    EXPECT_NE(text.find("nbvnsu 2 iuniu 0 imodu 1 uneb     0.000000 ufin     1.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("multu      4     8"), std::string::npos);
    EXPECT_NE(text.find("vnu      0.000000     0.000000     0.000000     0.000000     1.000000     1.000000"),
              std::string::npos);
    EXPECT_NE(text.find("pole[  1][  1]     1.000000     1.000000     0.100000 2.000000"), std::string::npos);
    // The NURBS form's display grid is evaluated on the surface itself.
    EXPECT_EQ(catia_writer.current_surface, truly.s);
    EXPECT_EQ(pu, -1);

    struct Case {
        double weight;
        const char *warning;
    };
    const Case cases[] = {{1.0, "Warning: Created Bezier surface beacuse all weights == 1.0"},
                          {-0.5, "Warning: Created Bezier surface because surface contains negative weights"}};
    for (const Case &c : cases) {
        Psurface_owner s(rational_patch(c.weight, 9));
        s.s->rows[0][3] = 3.0;  // a weight other than 1 before the negative one
        if (c.weight == 1.0) s.s->rows[0][3] = 1.0;
        create_catia_surface(1, s.s, 1, element, &pu, &pv);
        EXPECT_EQ(count_of(progress_text(), c.warning), 1u) << c.warning;
        EXPECT_EQ(catia_writer.current_surface, nullptr);
    }
    // Without nurbs the rational surface goes out as patches, silently.
    const size_t warnings = count_of(progress_text(), "Warning: Created Bezier");
    create_catia_surface(1, truly.s, 0, element, &pu, &pv);
    EXPECT_EQ(count_of(progress_text(), "Warning: Created Bezier"), warnings);

    truly.s->type = 'q';
    int status = 0;
    const std::string screen = capture_stdout([&] { status = create_catia_surface(1, truly.s, 1, element, &pu, &pv); });
    EXPECT_EQ(status, SURFACE_TYPE_UNKNOWN);
    EXPECT_NE(screen.find("Unrecognised surface type"), std::string::npos) << screen;
}

TEST_F(Element_creators, RevolutionAndCylinderWriteOnlyTheirGenerator)
{
    const double p0[3] = {1, 0, 0}, p1[3] = {1, 0, 5}, p2[3] = {1, 0, 9};
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    // A two-point axis: the generator string becomes a line element, the
    // surface none.
    Gco_string *axis = make_line_string(a0, a1);
    Gco_generator *g = make_generator(GCO_STRING, make_line_string(p0, p1));
    Gco_srevolution *srev = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 3.0, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    const int before = catia_writer.data_words;
    int element = -7;
    EXPECT_EQ(create_catia_srev(1, srev, &element), -1);
    EXPECT_EQ(element, 0);
    EXPECT_GT(catia_writer.data_words, before);
    free_srevolution(&srev);

    // A three-point axis: the generator is written, then the message.
    const double three[9] = {0, 0, 0, 0, 0, 1, 0, 0, 2};
    Gco_string *bent = create_polyline_string(3, three);
    g = make_generator(GCO_STRING, make_line_string(p0, p1));
    srev = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 3.0, &bent, &g);
    free_string(&bent);
    free_generator(&g);
    int status = -7;
    const int written = catia_writer.data_words;
    const std::string screen = capture_stdout([&] { status = create_catia_srev(1, srev, &element); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(element, 0);
    EXPECT_GT(catia_writer.data_words, written);
    EXPECT_NE(screen.find("Srev unsupported axis definition nsegs 1 nlocs 3"), std::string::npos) << screen;
    free_srevolution(&srev);

    struct Case {
        double gap;
        int status;
    };
    for (const Case &c : {Case{5e-5, -1}, Case{2.0, -1}}) {
        const double d1[3] = {0, 0, c.gap};
        Gco_string *directrix = make_line_string(a0, d1);
        Gco_string *curve = make_line_string(p0, p2);
        Gco_tcylinder *t = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &directrix, GCO_STRING, &curve);
        free_string(&directrix);
        free_string(&curve);
        element = -7;
        EXPECT_EQ(create_catia_tcyl(1, t, &element), c.status) << c.gap;
        EXPECT_EQ(element, c.gap < 1e-4 ? -7 : 0) << c.gap;
        free_tcylinder(&t);
    }
}

// ---- the records of a solide chain ------------------------------------------------------------

TEST_F(Element_creators, ChainHeaderRecordsByteByByte)
{
    // An INDEX stream of 99 records of one word each, every word numbered.
    Bytes index(99 * 8, 0);
    for (size_t w = 0; w < index.size() / 4; ++w) index[4 * w + 3] = uint8_t(w + 1);
    ASSERT_EQ(fwrite(index.data(), 1, index.size(), index_stream()), index.size());
    catia_writer.index_words = 100;
    catia_writer.current_layer = 3;
    const int sequence = catia_writer.sequence_number;

    uint8_t *r = nullptr;
    int size = 0;
    ASSERT_EQ(make_link_data_record(&r, &size), 0);
    EXPECT_EQ(bytes_of(r, size), Expect().be32(100).be32(2).be16(1).be16(0).be32(uint32_t(sequence)).b);
    EXPECT_EQ(catia_writer.sequence_number, sequence + 1);
    free(r);

    ASSERT_EQ(make_chain_index_record(2, 40, 44, &r, 16), 0);
    const Bytes expected = Expect()
                               .bytes({0x00, 0x07, 0x00, 0xBF, 0x00, 0x19, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x23,
                                       0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x02})
                               .be32(uint32_t(catia_writer.data_words))
                               .be32(0)
                               .be32(0)
                               .be16(3)
                               .be16(0)
                               .be32(100)
                               .be32(0x7A00002C)
                               .be32(0x7A000028)
                               .be32(0x2C)
                               .be32(0)
                               .b;
    EXPECT_EQ(bytes_of(r, 56), expected);
    free(r);
    const Bytes after = stream_bytes(index_stream());
    EXPECT_EQ(be32_at(after, 4 * 88), 0x7A000064u);
    EXPECT_EQ(be32_at(after, 4 * 97), 0x7A000064u);
    EXPECT_EQ(be32_at(after, 4 * 94), 96u);  // word 95 held 95
    EXPECT_EQ(last_in_list(4), 100);
    // A neighbour beyond the stream is refused before a word is touched.
    EXPECT_EQ(make_chain_index_record(2, 40, 400, &r, 16), 952);
    EXPECT_EQ(stream_bytes(index_stream()), after);

    uint32_t block[20] = {};
    EXPECT_EQ(patch_chain_links(block, 1, 8), -2);
    rewind(index_stream());
    EXPECT_EQ(read_record_block(block, 80, index_stream()), 0);
    fseek(index_stream(), 0, SEEK_END);
    EXPECT_EQ(read_record_block(block, 80, index_stream()), -1);
}

TEST_F(Element_creators, DetailWithoutSolideHasNoChainHeader)
{
    int det = 0, axis = 0, set = 0;
    long patch = 0;
    char name[20] = "PART";
    ASSERT_EQ(open_detail_records(1, name, &det, &axis, &set, &patch), 0);
    ASSERT_EQ(begin_detail_pointer_lists(det, set, axis), 0);
    const Bytes before = stream_bytes(index_stream());
    EXPECT_EQ(write_solide_chain_header(2, det, set), 0);
    EXPECT_EQ(close_detail_write(patch), 0);
    EXPECT_EQ(stream_bytes(index_stream()).size(), before.size());

    // With solide and one solide element in the detail's chain, the header
    // record pair follows the elements and joins the chain.
    ASSERT_EQ(begin_detail_pointer_lists(det, set, axis), 0);
    catia_write_options.solide = SOLIDE_ON;
    ASSERT_EQ(add_record_pointer(4, axis), 0);
    const int position = catia_writer.index_words;
    EXPECT_EQ(write_solide_chain_header(2, det, set), 0);
    EXPECT_EQ(stream_bytes(index_stream()).size(), before.size() + 56);
    EXPECT_EQ(catia_writer.initial_positions[10], position);
    EXPECT_EQ(last_in_list(4), position);
    EXPECT_EQ(close_detail_write(patch), 0);
}

// ---- solids, skins and their messages ---------------------------------------------------------

// Faces on a surface of a kind no face takes: none of them can be written.
Brep_model unwritable_solid(Test_block &b, int type)
{
    Brep_model m = build_cylinder(b);
    const double ends[6] = {0, 0, 0, 1, 0, 0};
    const int line = b.add(GCO_STRING, create_line_string(ends));
    for (int f : m.faces) static_cast<Gco_face *>(b.data()[f].entity)->surfid = line;
    b.data()[m.solid].header->entity_type = static_cast<signed char>(type);
    return m;
}

TEST_F(Element_creators, SolidOfUnwritableFacesGetsNoSkin)
{
    Test_block b;
    const Brep_model m = unwritable_solid(b, 26);
    catia_writer.entity_count = b.block.num_ents;
    int element = -7;
    EXPECT_EQ(WR_solide_CATIA(1, &b.block, m.solid, &element), -1);
    EXPECT_EQ(element, -7);
    const std::string text = progress_text();
    EXPECT_EQ(count_of(text, "Error creating subordinate face RERERE id "), 3u) << text;
    EXPECT_NE(text.find("Error creating volume due to earlier problems with 3 subordinate faces"), std::string::npos);
    EXPECT_EQ(text.find("Created as skin instead"), std::string::npos);
    EXPECT_LT(catia_writer.solide, 1);

    // A solid without faces is refused with its message.
    Test_block e;
    const int empty = e.add(26, create_bsolid(0));
    catia_writer.entity_count = e.block.num_ents;
    int volume[3] = {0, 0, 0};
    EXPECT_EQ(create_catia_volume(1, &e.block, empty, volume), -1);
    EXPECT_NE(progress_text().find("has no faces"), std::string::npos);
}

TEST_F(Element_creators, OpenSolidWithDeletedFaceMakesNoSkin)
{
    Test_block b;
    const Brep_model m = unwritable_solid(b, 27);
    b.data()[m.faces[1]].he_id = -999;
    catia_writer.entity_count = b.block.num_ents;
    int element = -7;
    EXPECT_EQ(wr_skin_entity(1, b.data(), m.solid, &element), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("Error: failed to generate skin invalid face found"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "INFO: Face id "), 2u);
}

// The face preparation of the write leg on a block, as the writers expect
// their faces: (u, v) curves and surfaces made ready for CATIA.
void prepare_for_writing(Test_block &b)
{
    catia_writer.entity_count = b.block.num_ents;
    catia_writer.model_size = 10000.0;
    int failures = 0;
    ASSERT_EQ(prep_faces_initial(&b.block, &failures), 0);
    ASSERT_NE(prep_curves_and_tolerances(&b.block, &failures), -1);
    ASSERT_NE(prep_faces_catia(&b.block, &failures), -1);
    catia_writer.entity_count = b.block.num_ents;
}

// A box prepared as the write leg prepares it and written as a solide of
// the solidv kind: the VOLume's geometry record lists the six faces with
// the colour each face element took.
TEST_F(Element_creators, VolumeGeometryTakesTheFaceColours)
{
    Test_block b;
    const Brep_model m = build_box(b);
    ASSERT_EQ(add_colour_attribute(b.data(), m.faces[1], 1, 5), 0);
    ASSERT_EQ(add_colour_attribute(b.data(), m.faces[4], 1, 125), 0);
    prepare_for_writing(b);
    // As a model opened with solidv has it: the mode armed.
    catia_write_options.solide = catia_writer.solide = SOLIDV_ON;
    int element = 0;
    ASSERT_EQ(WR_solide_CATIA(1, &b.block, m.solid, &element), 0) << progress_text();
    EXPECT_GT(element, 0);
    const int geometry = catia_writer.solide_step.e1;
    ASSERT_GT(geometry, 0);
    const Bytes data = stream_bytes(data_stream());
    const size_t record = 8 * size_t(geometry - 1);
    ASSERT_EQ(be32_at(data, record + 24), 6u);  // faces
    for (size_t k = 0; k < 6; ++k) {
        const size_t entry = record + 24 + 40 + 24 * k;
        const int colour = k == 1 ? 5 : k == 4 ? 125 : 0;
        EXPECT_EQ(data[entry + 4], colour ? 128 : 0) << k;
        EXPECT_EQ(data[entry + 5], colour ? colour - 1 : 0xFF) << k;
    }
}

// A face of a prepared box written with its edge curves, plainly and in
// solide mode 3. Its edge curves are strings, which set no display count:
// each edge takes none from the curve written before it (here a stale 77),
// and the edge-curve table keeps none for them. Mode 3 writes the face,
// its edges and their curves in the repeat pass only.
TEST_F(Element_creators, FaceEdgesByModeStartWithoutADisplayCount)
{
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        fresh(0);
        Test_block b;
        const Brep_model m = build_box(b);
        prepare_for_writing(b);
        catia_write_options.create_edge_curves = 1;
        catia_writer.solide = mode;
        catia_writer.last_curve_display_total = 77;
        const int face = m.faces[0];
        const int repeat_before = catia_writer.lists[4].last;
        int element[2] = {-7, -7};
        ASSERT_EQ(create_catia_face(1, b.data(), face, 0, element), 0) << progress_text();
        const Gco_face *f = static_cast<const Gco_face *>(b.data()[face].entity);
        ASSERT_EQ(f->ndom, 1);
        for (int e = 0; e < f->nedges[0]; ++e) {
            const Gco_edge *edge = static_cast<const Gco_edge *>(b.data()[f->edgeptr[e]].entity);
            ASSERT_EQ(b.data()[edge->curvid].header->entity_type, GCO_STRING) << e;
            int pair[2] = {0, 0};
            catia_writer.last_curve_display_total = 77;
            EXPECT_EQ(find_edge_curve_element(edge->curvid, pair), 1) << e;
            EXPECT_EQ(catia_writer.last_curve_display_total, 0) << e;
            EXPECT_EQ(pair[0] > 0, mode != 3) << e;
            EXPECT_EQ(pair[1] > 0, mode == 3) << e;
        }
        if (mode == 3) {
            EXPECT_EQ(element[0], 0);
            EXPECT_GT(element[1], 0);
            // The face and its four edges joined list 4.
            EXPECT_GE(catia_writer.lists[4].last - repeat_before, 5);
        } else {
            EXPECT_GT(element[0], 0);
            EXPECT_EQ(element[1], 0);
            EXPECT_EQ(catia_writer.lists[4].last, repeat_before);
        }
        catia_writer.solide = 0;
        catia_write_options.create_edge_curves = 0;
    }
}

// Faces of a prepared box damaged one way each: the face is refused with
// its message and nothing is read outside the block or the face's lists.
TEST_F(Element_creators, DamagedFacesAreRefused)
{
    struct Case {
        const char *what;
        std::function<void(Test_block &, const Brep_model &)> damage;
        const char *message;
    };
    const Case cases[] = {
        {"edge beyond the block",
         [](Test_block &b, const Brep_model &m) {
             static_cast<Gco_face *>(b.data()[m.faces[0]].entity)->edgeptr[2] = 1 << 20;
         },
         "  Face creation - edge write error\n"},
        {"edge that is a vertex",
         [](Test_block &b, const Brep_model &m) {
             static_cast<Gco_face *>(b.data()[m.faces[0]].entity)->edgeptr[1] = m.vertices[1];
         },
         "  Face creation - edge write error\n"},
        {"surface beyond the block",
         [](Test_block &b, const Brep_model &m) { static_cast<Gco_face *>(b.data()[m.faces[0]].entity)->surfid = -5; },
         "has loops or a surface that cannot be read"},
        {"no (u, v) curve for an edge",
         [](Test_block &b, const Brep_model &m) {
             Gco_face *f = static_cast<Gco_face *>(b.data()[m.faces[0]].entity);
             free_pcurve(&f->edgecurve[3]);
         },
         "edge number 4 has null curvelist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh(0);
        Test_block b;
        const Brep_model m = build_box(b);
        prepare_for_writing(b);
        c.damage(b, m);
        int element[2] = {-7, -7};
        const size_t before = progress_text().size();
        EXPECT_NE(create_catia_face(1, b.data(), m.faces[0], 0, element), 0);
        EXPECT_EQ(element[0], 0);
        EXPECT_NE(progress_text().find(c.message, before), std::string::npos) << progress_text().substr(before);
        // A neighbour still writes.
        EXPECT_EQ(create_catia_face(1, b.data(), m.faces[1], 0, element), 0) << progress_text().substr(before);
        EXPECT_GT(element[0], 0);
    }
}

TEST_F(Element_creators, ValidationPropertiesOfAWrittenSolid)
{
    Test_block b;
    const int solid = b.add(26, create_bsolid(0));
    const double values[5] = {1000, 600, 5, 5, 5};
    ASSERT_EQ(add_double_arr_attribute(b.data(), solid, ATTR_MPROPS, "MASS", 5, values), 0);
    catia_writer.props_file = tmpfile();
    print_validation_properties(1, &b.block, solid, 1);
    const Bytes props = stream_bytes(catia_writer.props_file);
    EXPECT_EQ(std::string(props.begin(), props.end()), "1000 600 5 5 5 \n");
    EXPECT_NE(progress_text().find("Info: Total volume      : 1000            mm**3"), std::string::npos);
    fclose(catia_writer.props_file);
    catia_writer.props_file = nullptr;
}

TEST_F(Element_creators, PrimitiveSolidsByKindAndRoutedOption)
{
    Test_block b;
    const int cylinder = b.add(29, create_psol(2600, PSOL_CYLINDER));
    Gco_psol *pipe = create_psol(2600, PSOL_PIPE);
    auto *record = static_cast<Gco_ppipe *>(calloc(1, sizeof(Gco_ppipe)));
    record->param1.value = 5.0;
    record->param2.value = 0.0005;
    pipe->data = record;
    const int p = b.add(29, pipe);
    catia_writer.entity_count = b.block.num_ents;
    int element = -7;
    wr_primitive_solid(1, &b.block, cylinder, &element);
    EXPECT_NE(progress_text().find("PRIM SOLID : gco sub type [3] not supported"), std::string::npos);
    EXPECT_EQ(element, -7);

    // The pipe has no centre line, so no solid; its record is mended first.
    wr_primitive_solid(1, &b.block, p, &element);
    EXPECT_EQ(record->param2.value, 0.1);
    EXPECT_EQ(element, -7);
    catia_write_options.routed = 1;
    wr_primitive_solid(1, &b.block, p, &element);
    EXPECT_EQ(record->param2.value, 0.0);
    record->param2.value = 0.0005;
    catia_write_options.routed = 0;
    wr_primitive_solid(1, &b.block, p, &element);
    EXPECT_EQ(record->param2.value, 0.0005);
}

}  // namespace

namespace {

using namespace record_test;

// ---- the dispatch of the 3D elements of this writer --------------------------------------------

TEST_F(Element_creators, DispatchBooksAxisCstAndUnplacedDittos)
{
    Test_block b;
    const double indirect[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    const int axis = b.add(GCO_ESPACE, create_espace(1800, "LEFT", 1.0, 2.0, 3.0, 1.0, 1.0, 1.0, indirect));
    const int pairs[2] = {0, 111};
    const double values[10] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0.5};
    const int cst = b.add(39, create_cst(2900, 1, 0, pairs, values));
    const int point = add_point(b, 0, 0, 0, 'g');
    const int detail = add_detail(b, {point});
    const double origin[3] = {0, 0, 0};
    const int ditto = add_ditto(b, detail, 2.0, origin);
    add_point(b, 1, 1, 1);
    int written = -1, errors = -1;
    const int result = write_detail_entities(1, &b.block, 0, 1, 1, 0, 0, 0, 0, 1, nullptr, nullptr, &written, &errors);
    EXPECT_EQ(result, 0);
    // The ditto's detail is not in the detail table: one error, no element.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(written, 3);
    EXPECT_GT(b.data()[axis].tg_id, 0);
    EXPECT_GT(b.data()[cst].tg_id, 0);
    EXPECT_EQ(b.data()[ditto].tg_id, 100 + ditto);
    const std::string text = progress_text();
    EXPECT_NE(text.find("ent type axis"), std::string::npos) << text;
    EXPECT_NE(text.find("ent type cst"), std::string::npos);
    EXPECT_EQ(catia_writer.axis_name, nullptr);
}

// The noshow file's hidden classes reach the elements: a point of a class
// switched off is written in no-show state, a line beside it is shown.
TEST_F(Element_creators, NoshowClassesAreWrittenHidden)
{
    Test_block b;
    const int point = add_point(b, 1, 2, 3);
    const double ends[6] = {0, 0, 0, 10, 0, 0};
    const int line = b.add(GCO_STRING, create_line_string(ends));
    const std::string path = scratch_file("noshow.txt");
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("OFF POI\n", f);
    fclose(f);
    ASSERT_EQ(read_noshow_file(path.c_str(), &b.block), 1);
    int written = -1, errors = -1;
    EXPECT_EQ(write_detail_entities(1, &b.block, 0, 1, 1, 0, 0, 0, 0, 1, nullptr, nullptr, &written, &errors), 0);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(errors, 0);
    const Bytes data = stream_bytes(data_stream()), index = stream_bytes(index_stream());
    const auto shown = [&](int element) {
        const size_t at = 8 * size_t(be32_at(data, 8 * size_t(element - 1)) - 1) + 12;
        return (index.at(at) & 0x44) != 0;
    };
    ASSERT_GT(b.data()[point].tg_id, 0);
    ASSERT_GT(b.data()[line].tg_id, 0);
    EXPECT_FALSE(shown(b.data()[point].tg_id));
    EXPECT_TRUE(shown(b.data()[line].tg_id));
}

}  // namespace

namespace {

using namespace record_test;

// ---- whole models read back ----------------------------------------------------------------------

class Creators_read_back : public Element_read_back {};

// Details placed by dittos (one scaled, one mirrored) and by a group, two
// axis systems of either hand and a cst, written through the detail
// routine into a model file and read back by the reader and by morvelt.
TEST_F(Creators_read_back, DittosAxisSystemsAndCst)
{
    Test_block b;
    const int p1 = add_point(b, 1, 0, 0, 'g'), p2 = add_point(b, 0, 2, 0, 'g');
    const int detail = add_detail(b, {p1, p2}, "BRACKET");
    const double shift[3] = {10, 20, 30};
    const int scaled = add_ditto(b, detail, 2.0, shift);
    const double mirror[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
    const int mirrored = b.add(GCO_DITTO, create_ditto(GCO_CREATE_DITTO, detail, 1.0, mirror));
    const int q1 = add_point(b, 7, 7, 7, 'g'), q2 = add_point(b, 8, 8, 8, 'g');
    const int ids[2] = {q1, q2};
    const int group = b.add(GCO_GROUP, create_detail(2701, 2, ids));
    const double direct[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}, indirect[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    const int right = b.add(GCO_ESPACE, create_espace(1800, "RIGHT", 1.0, 2.0, 3.0, 1.0, 1.0, 1.0, direct));
    const int left = b.add(GCO_ESPACE, create_espace(1800, "LEFT", -1.0, 0.0, 4.0, 1.0, 1.0, 1.0, indirect));
    const int pairs[4] = {0, 111, 0, 10};
    const double values[16] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0.5, 4, 5, 6, 0, 0, 1};
    const int cst = b.add(39, create_cst(2900, 2, 0, pairs, values));

    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        if (mvs) {
            // A second model of the same block, after the first is closed.
            int status = 0;
            close_cat_model(&status);
            reset_cat_model_state();
            reset_catia_write_state();
            set_catia_write_option_defaults();
        }
        const std::string path = scratch_file(mvs ? "placed_mvs.model" : "placed.model");
        ASSERT_TRUE(open_model(path, mvs));
        int written = 0, errors = 0;
        EXPECT_EQ(write_model_details(0, 1, &b.block, &written, &errors), 0);
        EXPECT_EQ(errors, 0) << progress_text();
        const auto element = [&](int id) { return tgid_map_get_jele(b.data()[id].tg_id); };
        const int scaled_element = element(scaled), mirrored_element = element(mirrored), group_element = element(group);
        const int right_element = element(right), left_element = element(left), cst_element = element(cst);
        for (int e : {scaled_element, mirrored_element, group_element, right_element, left_element, cst_element})
            EXPECT_GT(e, 0);
        ASSERT_TRUE(close_and_read(path));

        Decoded d;
        decode(cst_element, &d);
        ASSERT_EQ(d.status, 0) << "type " << d.type << " stype " << d.stype << " element " << cst_element;
        const Gco_cst *c = static_cast<const Gco_cst *>(d.slot.entity);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->num_points, 2);
        EXPECT_EQ(c->cst_pt_blk[0].cst_pt[2], 3.0);
        EXPECT_EQ(c->cst_pt_blk[1].cst_pt[0], 4.0);
        EXPECT_EQ(c->cst_pt_blk[0].constraints, 111);
        EXPECT_EQ(c->cst_pt_blk[1].constraints, 10);
        ASSERT_NE(c->cst_pt_blk[1].cst_vec, nullptr);
        EXPECT_EQ(c->cst_pt_blk[1].cst_vec[0].k, 1.0);
        delete_gco_entity(&d.slot, 0);

        // morvelt places the detail's two points by both dittos and the group's
        // two once, and takes the left-handed axis system as mirrored.
        const std::string back = scratch_file(mvs ? "back_mvs.sea" : "back.sea");
        plat_remove_file(scratch_file("back.log").c_str());
        const Program_run run = run_program(
            "morvelt", {"-i", path, "-o", back, "-l", scratch_file("back.log"), "ditto_structure"},
            Scratch_dir("creators_read_back"));
        const std::string progress = read_file(scratch_file("back.log"));
        const auto listed = [&](const std::string &label) {
            const size_t at = progress.find("\n  " + label + " ");
            return at == std::string::npos ? -1 : std::atoi(progress.c_str() + at + 4 + label.size());
        };
        EXPECT_EQ(listed("Points"), 6) << progress;
        EXPECT_EQ(listed("CST"), 1);
        EXPECT_EQ(listed("Axis systems"), 2);
        EXPECT_EQ(count_of(progress, "ignored as it is mirrored"), 1u);
        EXPECT_EQ(run.exit_code, 0);

        // The detail's points where the scaled and the mirrored ditto put them,
        // and the group's where they were.
        Test_block returned;
        set_rerere_read_option_defaults();
        reset_rerere_read_state();
        ASSERT_EQ(read_rerere_gco(back.c_str(), &returned.block), RERERE_READ_OK);
        reset_rerere_read_state();
        std::vector<std::array<double, 3>> placed;
        for (int k = 0; k < returned.block.num_ents; ++k) {
            const Gco_data &r = returned.data()[k];
            if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_POINT || !r.entity) continue;
            const Gco_point *q = static_cast<const Gco_point *>(r.entity);
            placed.push_back({q->x, q->y, q->z});
        }
        std::sort(placed.begin(), placed.end());
        const std::vector<std::array<double, 3>> expected = {{4, 0, 0}, {5, 2, 0},   {7, 7, 7},
                                                             {8, 8, 8}, {10, 24, 30}, {12, 20, 30}};
        ASSERT_EQ(placed.size(), expected.size());
        for (size_t k = 0; k < placed.size(); ++k)
            for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(placed[k][c], expected[k][c], 1e-9 * 30) << k;
    }
}

}  // namespace

namespace {

// A conic off the model goes out as a pcurve: the views' hidden ranges,
// taken as angles of the conic, follow it as parameters of that pcurve.
TEST_F(Element_creators, ConicOffTheModelTakesItsViewRangesAlong)
{
    catia_writer.model_size = 1000.0;
    const double vertex[3] = {1, 2, 2000}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *arc = create_arc(vertex, 5.0, 0.0, 1.0, orient);
    ASSERT_NE(arc, nullptr);
    Gco_entity_header header{};
    header.entity_type = GCO_CONIC;
    header.visible = 'y';
    Gco_data record{};
    record.header = &header;
    record.entity = arc;
    add_zclip_segment(GCO_CONIC, 7, 1, 0.25, 0.75);
    int element = 0;
    EXPECT_EQ(wr_conic_entity(1, record, &element), 0);
    EXPECT_GT(element, 0);
    // The range entry of the curve's DATA record (sub-record 44), its two
    // doubles big-endian after the entry's 16 bytes.
    const Bytes data = stream_bytes(data_stream());
    double ends[2] = {-1, -1};
    bool found = false;
    for (size_t at = 0; !found && at + 16 <= data.size();) {
        const size_t words = be32_at(data, at + 4);
        if (words == 0) break;
        const Bytes rec(data.begin() + long(at), data.begin() + long(std::min(data.size(), at + 8 * words)));
        size_t sub = 16;
        for (const auto &[kind, length] : subrecords(rec)) {
            if (kind == 44 && sub + 8 + 32 <= rec.size()) {
                for (int k = 0; k < 2; ++k) ends[k] = read_be_double(&rec[sub + 8 + 16 + 8 * size_t(k)]);
                found = true;
            }
            sub += 8 * size_t(length);
        }
        at += 8 * words;
    }
    ASSERT_TRUE(found);
    Gco_pcurve *curve = nullptr;
    ASSERT_EQ(conic_to_poly_pcurve_order(arc, 11, &curve), 0);
    double at[6];
    ASSERT_EQ(eval_pcurve_points(curve, 2, ends, 0, at), 0);
    for (int k = 0; k < 2; ++k) {
        const double angle = k == 0 ? 0.25 : 0.75;
        EXPECT_NEAR(at[3 * k], 1 + 5 * std::cos(angle), 1e-5) << k;
        EXPECT_NEAR(at[3 * k + 1], 2 + 5 * std::sin(angle), 1e-5) << k;
    }
    free_pcurve(&curve);
    free_conic(&arc);
}

}  // namespace
