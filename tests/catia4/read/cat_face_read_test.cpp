// Exact faces read from builder-made model files, in both encodings: the
// slots one face makes and their order, a cube volume read face by face and
// joined into one B-rep, damaged faces, and the element data of volumes,
// skins and Skd elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "brep/face_edge.h"
#include "catia4/read/cat_faces.h"
#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_test_util.h"
#include "tests/support/gco_records.h"
#include "tests/support/test_values.h"

namespace {

// Holds what one series of reads shares: the entity block whose slots are filled and the table
// that maps a CATIA element number to its slot. Passing the same object to several reads lets a
// later face find what an earlier one made.
struct Read_block {
    Test_block b;
    std::vector<int> gco_ids;
    // The table has one entry more than there are elements, so an element number, which starts at
    // 1, indexes it directly. Index 0 carries the table's capacity as a negative number; the other
    // entries start at -1, since a negative entry means that the element has no slot.
    explicit Read_block(int slots, int elements = 200000) : gco_ids(static_cast<size_t>(elements) + 1, -1)
    {
        gco_ids[0] = -elements;
        EXPECT_EQ(grow_gco_data(&b.block, slots), 0);
        // Reads start at slot 1 or 2, so for now the block counts slot 0 alone; take() raises the
        // count once the final ngco is known.
        b.block.num_ents = 1;
    }
    Gco_data *data() { return b.data(); }
    // Gives 0 for a slot without a header, so loops can ask about any slot below ngco without
    // testing for null first.
    int type(int id) { return b.data()[id].header ? b.data()[id].header->entity_type : 0; }
    // Every slot written by the reader counts as used by the block, so that
    // the test block frees them.
    void take(int ngco) { b.block.num_ents = ngco; }
};

// A square face on the plane z = 0 of four line edges, optionally without
// a geometric curve on its third edge (the face then needs a partner).
struct Square_model {
    Cat_model_image m;
    // These are element numbers, which the readers expect. The builder functions link records by
    // index instead, so the two parts of a Cat_elem_ref must not be swapped.
    int face = 0, plane = 0;
    std::vector<int> lines, edges;
};

// Builds the plane, then a line and an edge record for each side, then the face whose single loop
// lists the edges in running order. The extra sub-records go to the face. The order of creation
// matters, because each record refers to earlier ones by index.
Square_model square_model(int mvs, bool clockwise = false, std::vector<Cat_subrecord> extra = {})
{
    Square_model s;
    s.m = cat_new_model("KS SQUARE FACE", mvs);
    // The corners run counter-clockwise and span 2 by 1, so the area is 2 and the centre is (1,
    // 0.5).
    const std::array<double, 3> p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    const Cat_elem_ref plane = cat_add_plane_element(s.m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "PLANE.1");
    std::vector<int> ring{plane.index}, loop;
    for (int k = 0; k < 4; ++k) {
        // Side k runs from corner a to corner c. Counter-clockwise this gives 0-1, 1-2, 2-3, 3-0;
        // clockwise it gives 0-3, 3-2, 2-1, 1-0. Both runs start at corner 0 and close.
        const int a = clockwise ? (4 - k) % 4 : k, c = clockwise ? (3 - k + 4) % 4 : (k + 1) % 4;
        const Cat_elem_ref line = cat_add_line_element(s.m, p[a], p[c]);
        ring.push_back(line.index);
        s.lines.push_back(line.element);
        // The plane has its origin at zero and its axes along x and y, so the x and y of a corner
        // serve directly as its u and v.
        const Cat_elem_ref edge = cat_add_face_edge(s.m, cat_uv_line_chain(p[a][0], p[a][1], p[c][0], p[c][1]), line.index);
        loop.push_back(edge.index);
        s.edges.push_back(edge.element);
    }
    const Cat_elem_ref face = cat_add_face_element(s.m, plane.index, {loop}, "FACE.1", extra);
    ring.push_back(face.index);
    // The workspace lists the plane, the lines and the face by index; the edges are reached
    // through the face's loop.
    cat_set_master_workspace(s.m, cat_add_workspace(s.m, {ring}));
    s.face = face.element;
    s.plane = plane.element;
    return s;
}

// Reads one face as a caller would: entity_info supplies the material and layer that RD_face_CATIA
// takes as arguments. ngco is the next free slot on entry and is moved past the new slots. solid
// is 1 for faces that belong to a volume or are to share curves, 0 for a lone face; sum may stay
// null when no mass properties are wanted.
int read_face(Read_block &r, int face, int solid, int *ngco, double *sum = nullptr)
{
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    EXPECT_EQ(entity_info(1, face, &type, &stype, &lmat, &layer, &show, &colour, &colour_default), 0);
    EXPECT_EQ(type, 6);
    const int result = RD_face_CATIA(1, face, lmat, layer, solid, r.gco_ids.data(), r.data(), ngco, sum);
    return result;
}

// The parameter is the encoding flag handed to the model builder, 0 for AIX and 1 for MVS, so
// every test of this fixture runs once for each.
class CatFaceRead : public ::testing::TestWithParam<int> {
protected:
    // These settings are global, so each test sets them anew. Units of 1.0 keep the coordinates as
    // built, and item_start must equal the ngco that the first read starts from; tests starting at
    // slot 2 change it themselves.
    void SetUp() override
    {
        translator_options.units = 1.0;
        translator_options.node_value = CNODE_ON;
        item_start = 1;
    }
    void TearDown() override
    {
        // One test switches mass properties on, and the option would otherwise carry over into
        // tests that pass no sum.
        translator_options.mprops = 0;
        item_start = 0;
    }
    Progress_capture progress{"face_read"};
};

}  // namespace

// Fixes the slot layout of a lone face: the plane in slot 1, a curve and its edge for each side in
// slots 2 to 9, the face in slot 10 and its vertices in slots 11 to 14. ngco ends at 15, the next
// free slot.
TEST_P(CatFaceRead, SquareFaceMakesItsSlotsInOrder)
{
    Square_model s = square_model(GetParam());
    Open_model_file file("square_face", s.m);
    ASSERT_EQ(file.select(1), 0);
    Read_block r(64);
    int ngco = 1;
    ASSERT_EQ(read_face(r, s.face, 0, &ngco), 0) << progress.text();
    r.take(ngco);
    ASSERT_EQ(ngco, 15);
    const int expected[14] = {GCO_PLANE, GCO_STRING, GCO_EDGE, GCO_STRING, GCO_EDGE, GCO_STRING, GCO_EDGE,
                              GCO_STRING, GCO_EDGE, GCO_FACE, GCO_VERTEX, GCO_VERTEX, GCO_VERTEX, GCO_VERTEX};
    for (int k = 0; k < 14; ++k) EXPECT_EQ(r.type(1 + k), expected[k]) << "slot " << 1 + k;
    // The link works both ways: the table leads from the element to slot 10, and he_id in that
    // slot leads back to the element.
    EXPECT_EQ(r.gco_ids[s.face], 10);
    EXPECT_EQ(r.data()[10].he_id, s.face);
    EXPECT_EQ(r.data()[1].he_id, s.plane);
    const auto *face = static_cast<Gco_face *>(r.data()[10].entity);
    ASSERT_EQ(face->ndom, 1);
    ASSERT_EQ(face->nedges[0], 4);
    EXPECT_EQ(face->surfid, 1);
    for (int k = 0; k < 4; ++k) {
        // Vertex k lies between edge k and the one before it. Adding 3 modulo 4 steps back by one
        // without going negative: for k = 0 it gives edge 3.
        const int e = face->edgeptr[k], prev = face->edgeptr[(k + 3) % 4];
        const auto *vertex = static_cast<Gco_vertex *>(r.data()[11 + k].entity);
        ASSERT_EQ(vertex->ncurves, 2);
        EXPECT_EQ(vertex->edgelist[0], prev);
        EXPECT_EQ(vertex->edgelist[1], e);
        const auto *edge = static_cast<Gco_edge *>(r.data()[e].entity);
        EXPECT_EQ(edge->faceid[0], 10);
        // Each curve is written just before its edge, so its slot is one lower.
        EXPECT_EQ(edge->curvid, e - 1);
    }
    // The loop closes: the last edge ends at the loop's first vertex.
    const auto *last = static_cast<Gco_edge *>(r.data()[face->edgeptr[3]].entity);
    // A positive direction runs from vertid[0] to vertid[1], so the end is vertid[1]; against the
    // direction it is vertid[0].
    EXPECT_EQ(last->vertid[face->direction[3] > 0 ? 1 : 0], 11);
    // The first vertex lies where the first entry starts.
    const auto *first = static_cast<Gco_vertex *>(r.data()[11].entity);
    EXPECT_NEAR(first->org[0], 0.0, 1e-9);
    EXPECT_NEAR(first->org[1], 0.0, 1e-9);
    char tag[64];
    ASSERT_EQ(copy_tag_attribute(r.data(), 10, tag, sizeof tag), 0);
    // Only the six characters of the name are compared, so text that follows it in the tag does
    // not matter.
    EXPECT_EQ(std::string(tag).substr(0, 6), "FACE.1");
}

TEST_P(CatFaceRead, ClockwiseLoopIsTurnedAndMassPropertiesAreSummed)
{
    Square_model s = square_model(GetParam(), true,
                                  {cat_mass_props_subrecord(2.0, 0.0, {1.0, 0.5, 0.0}, GetParam()),
                                   cat_transparency_subrecord(true)});
    // The stored area is the first value: volume slot 1 of the record.
    Open_model_file file("clockwise_face", s.m);
    ASSERT_EQ(file.select(1), 0);
    translator_options.mprops = MPROPS_ON;
    Read_block r(64);
    int ngco = 1;
    // sum[1] starts at -1 and must end at 2. Plain addition of the area would give 1, so the start
    // value has to be replaced.
    double sum[5] = {0.0, -1.0, 0.0, 0.0, 0.0};
    ASSERT_EQ(read_face(r, s.face, 0, &ngco, sum), 0) << progress.text();
    r.take(ngco);
    const auto *face = static_cast<Gco_face *>(r.data()[10].entity);
    // Counter-clockwise in uv after the check: the loop's signed area term
    // (positive for clockwise runs) is negative.
    double W = 0.0;
    // The term of a single edge says nothing about the direction; only the sum over the closed
    // loop has a meaningful sign.
    for (int k = 0; k < 4; ++k) {
        double term = 0.0;
        ASSERT_EQ(uv_curve_area_term(face->edgecurve[k], &term), 0);
        W += term;
    }
    EXPECT_LT(W, 0.0);
    int position = 0;
    EXPECT_EQ(find_attribute(r.data(), 10, ATTR_OPACITY, &position), 0);
    EXPECT_EQ(find_attribute(r.data(), 10, 80001, &position), 0);
    // The stored area 2 and centre (1, 0.5) give the moments 2 * 1 = 2 in sum[2] and 2 * 0.5 = 1
    // in sum[3].
    EXPECT_DOUBLE_EQ(sum[0], 2.0);
    EXPECT_DOUBLE_EQ(sum[1], 2.0);
    EXPECT_DOUBLE_EQ(sum[2], 2.0);
    EXPECT_DOUBLE_EQ(sum[3], 1.0);
}

// Reads the six faces into one block, checks that lines are shared between them, then lets
// util_skin_sort join the edges and vertices that each face made for itself.
TEST_P(CatFaceRead, CubeVolumeFacesJoinIntoOneBrep)
{
    Cat_cube_refs refs;
    Cat_model_image m = cat_cube_volume_model(GetParam(), &refs);
    Open_model_file file("cube_volume", m);
    ASSERT_EQ(file.select(1), 0);
    Read_block r(256);
    int ngco = 2;   // slot 1 stands for the volume's solid
    item_start = 2;
    std::vector<int> faces;
    for (const Cat_elem_ref &f : refs.faces) {
        // ngco and gco_ids carry over from face to face, so each face is added behind the last one
        // and can reuse lines already read.
        ASSERT_EQ(read_face(r, f.element, 1, &ngco), 0) << progress.text();
        faces.push_back(r.gco_ids[f.element]);
    }
    r.take(ngco);
    int planes = 0, lines = 0, face_count = 0;
    for (int id = 2; id < ngco; ++id) {
        planes += r.type(id) == GCO_PLANE;
        lines += r.type(id) == GCO_STRING;
        face_count += r.type(id) == GCO_FACE;
    }
    EXPECT_EQ(planes, 6);
    // Six faces with four sides name 24 lines, but every line belongs to two faces and is made
    // just once, which leaves 12.
    EXPECT_EQ(lines, 12);
    EXPECT_EQ(face_count, 6);
    // The sort takes slot numbers, not element numbers, which is why the loop above collected them
    // from gco_ids.
    ASSERT_EQ(util_skin_sort(6, faces.data(), r.data(), ngco), 0) << progress.text();
    int edges = 0, vertices = 0, gone_edges = 0, gone_vertices = 0;
    for (int id = 2; id < ngco; ++id) {
        const Gco_data &d = r.data()[id];
        // A joined record keeps its slot and is marked through he_id, -24 for an edge and -23 for
        // a vertex. The faces made 24 of each, so 12 edges stay and 12 go, and 8 vertices stay and
        // 16 go.
        gone_edges += d.he_id == -24;
        gone_vertices += d.he_id == -23;
        if (r.type(id) == GCO_EDGE && d.entity) ++edges;
        if (r.type(id) == GCO_VERTEX && d.entity) {
            ++vertices;
            // Three edges meet at each corner of a cube; a higher count would mean that duplicates
            // were still listed after the join.
            EXPECT_EQ(static_cast<Gco_vertex *>(d.entity)->ncurves, 3);
        }
    }
    EXPECT_EQ(edges, 12);
    EXPECT_EQ(gone_edges, 12);
    EXPECT_EQ(vertices, 8);
    EXPECT_EQ(gone_vertices, 16);
}

TEST_P(CatFaceRead, DamagedLoopTablesDropTheFaceAndKeepItsSurface)
{
    struct Case {
        const char *name;
        std::vector<unsigned> table;
        int result;
    };
    // The table holds 16-bit words: the number of loops, then the number of edges in each. 0xFFFF
    // reads as -1. {2, 4, 2} asks for six edges where the face lists four, which drops the face,
    // while a single loop that asks for six is still read with result 0.
    const Case cases[] = {
        {"loop count past the data", {900, 4}, FACE_READ_DROPPED},
        {"negative edge count", {1, 0xFFFF}, FACE_READ_DROPPED},
        {"two loops, edges missing", {2, 4, 2}, FACE_READ_DROPPED},
        {"one loop, fewer edges listed", {1, 6}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Square_model s = square_model(GetParam());
        // Rewrite the loop table in place: sub-record 2 of the face's DATA.
        int address = 0, length = 0;
        {
            // The undamaged model is opened first, only to find where the table lies. The inner
            // block closes this file before the damaged one is opened.
            Open_model_file probe("damaged_probe", s.m);
            ASSERT_EQ(probe.select(1), 0);
            // A directory address is eight times the element number less one: element 1 is at 0,
            // element 2 at 8.
            ASSERT_EQ(find_elem_subrecord((s.face - 1) * 8, 2, 1, &address, &length), 0);
        }
        // Each word takes bytes 2k and 2k + 1, and both must lie inside the sub-record. A third
        // word is therefore written only if the length is at least 6; otherwise it is left out
        // rather than spilling into the next data.
        for (size_t k = 0; k < c.table.size() && 2 * k + 1 < static_cast<size_t>(length); ++k)
            cat_put_be16(s.m.data, static_cast<size_t>(address) + 2 * k, c.table[k]);
        Open_model_file file("damaged_face", s.m);
        ASSERT_EQ(file.select(1), 0);
        Read_block r(64);
        int ngco = 1;
        EXPECT_EQ(read_face(r, s.face, 0, &ngco), c.result);
        r.take(ngco);
        if (c.result == FACE_READ_DROPPED) {
            EXPECT_EQ(r.type(1), GCO_PLANE);
            // The plane was read before the loops were found to be bad, so it stays in slot 1,
            // with usage 'n', while the face itself gets no slot number.
            EXPECT_EQ(r.data()[1].header->usage, 'n');
            EXPECT_LT(r.gco_ids[s.face], 0);
            // No slot holds a uv curve under an edge header.
            for (int id = 1; id < ngco; ++id)
                if (r.type(id) == GCO_EDGE) {
                    EXPECT_EQ(r.data()[id].entity, nullptr);
                }
        }
    }
}

TEST_P(CatFaceRead, EdgeWithoutCurveTakesItsPartnersCurve)
{
    // Two squares side by side; their shared edge has no geometric curve.
    // The partner read first makes a curve from its uv curve; the second
    // face takes that curve instead of making another.
    const int mvs = GetParam();
    Cat_model_image m = cat_new_model("KS TWO FACES", mvs);
    const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // Points 0 to 3 are the left unit square; points 4 and 5 extend it to the right, so the side
    // between 1 and 2 belongs to both.
    const std::array<double, 3> p[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    auto line = [&](int a, int c) { return cat_add_line_element(m, p[a], p[c]).index; };
    // A curve index of 0 leaves the edge without a geometric curve.
    auto edge = [&](int a, int c, int curve) {
        return cat_add_face_edge(m, cat_uv_line_chain(p[a][0], p[a][1], p[c][0], p[c][1]), curve).index;
    };
    // Both loops run counter-clockwise, so they pass the shared side in opposite directions, and
    // each face needs an edge record of its own.
    const int shared1 = edge(1, 2, 0), shared2 = edge(2, 1, 0);
    // Without this link neither record would name the other, and the second face could not find
    // the curve already made.
    cat_pair_face_edges(m, shared1, shared2);
    const Cat_elem_ref f1 = cat_add_face_element(m, plane.index, {{edge(0, 1, line(0, 1)), shared1, edge(2, 3, line(2, 3)),
                                                                   edge(3, 0, line(3, 0))}});
    const Cat_elem_ref f2 = cat_add_face_element(m, plane.index, {{edge(1, 4, line(1, 4)), edge(4, 5, line(4, 5)),
                                                                   edge(5, 2, line(5, 2)), shared2}});
    cat_set_master_workspace(m, cat_add_workspace(m, {{plane.index, f1.index, f2.index}}));
    Open_model_file file("partner_faces", m);
    ASSERT_EQ(file.select(1), 0);
    Read_block r(128);
    int ngco = 2;
    item_start = 2;
    ASSERT_EQ(read_face(r, f1.element, 1, &ngco), 0) << progress.text();
    // First slot free for the second face; its face slot must lie beyond this.
    const int made = ngco;
    ASSERT_EQ(read_face(r, f2.element, 1, &ngco), 0) << progress.text();
    r.take(ngco);
    int created = 0;
    for (int id = 2; id < ngco; ++id) {
        int position = 0;
        // Attribute 12407 is the mark counted here for a curve made from a uv curve. A count of 2
        // would mean that the second face had made its own.
        if (r.data()[id].header && find_attribute(r.data(), id, 12407, &position) == 0) ++created;
    }
    EXPECT_EQ(created, 1);
    const int face2 = r.gco_ids[f2.element];
    ASSERT_GT(face2, made);
    const auto *face = static_cast<Gco_face *>(r.data()[face2].entity);
    // The shared edge is the last entry in the second face's loop, position 3, but the second
    // entry in the first face's loop, position 1.
    const auto *shared = static_cast<Gco_edge *>(r.data()[face->edgeptr[3]].entity);
    const auto *first_face = static_cast<Gco_face *>(r.data()[r.gco_ids[f1.element]].entity);
    const auto *first_shared = static_cast<Gco_edge *>(r.data()[first_face->edgeptr[1]].entity);
    EXPECT_EQ(shared->curvid, first_shared->curvid);
}

TEST_P(CatFaceRead, DebugLinesByLevel)
{
    // The square face reads four curves and four edge records.
    struct Case {
        int level;
        int entry, curve_lines, dumps, edge_lines;
    };
    // Level 20 gives the entry line but none of the others, so a higher level does not simply add
    // output to a lower one.
    const Case cases[] = {{4, 1, 4, 8, 4}, {20, 1, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        Square_model s = square_model(GetParam());
        Open_model_file file("debug_face", s.m);
        ASSERT_EQ(file.select(1), 0);
        // Each case has its own capture, so the counts do not include lines from the case before.
        Progress_capture capture("debug_face");
        cat_debug_level = c.level;
        Read_block r(64);
        int ngco = 1;
        const int result = read_face(r, s.face, 0, &ngco);
        // The level is global. It is reset before the first check that can leave the test, so a
        // failed read does not leave debug output on.
        cat_debug_level = 0;
        ASSERT_EQ(result, 0);
        r.take(ngco);
        const std::string text = capture.text();
        auto count = [&](const std::string &what) { return count_of(text, what); };
        EXPECT_EQ(count("Debug: in RD_face_CATIA ngco "), c.entry);
        EXPECT_EQ(count("Debug: in RD_face_CATIA after util_face_crv ngco "), c.curve_lines);
        EXPECT_EQ(count("----------- GCO_DATA OBJECT -----------"), c.dumps);
        EXPECT_EQ(count("Debug: in util_dr_edge , dr_cat_ent returned"), c.edge_lines);
    }
}

TEST(CatPartnerEdge, WalkBoundGivesTheRecordReached)
{
    // The edge's link 2 leads into two records of negative type that name
    // each other through link 1: the walk never ends by itself.
    Cat_model_image m = cat_new_model("KS PARTNER RING");
    // 0xF7 is -9 when read as a signed byte, which makes these the negative records that the walk
    // passes through.
    const Cat_elem_ref a = cat_add_element(m, 0xF7, 0, 2), b = cat_add_element(m, 0xF7, 0, 2);
    cat_set_link(m, a.index, 1, b.index);
    cat_set_link(m, b.index, 1, a.index);
    const Cat_elem_ref edge = cat_add_face_edge(m, cat_uv_line_chain(0, 0, 1, 0), 0);
    cat_set_link(m, edge.index, 2, a.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{edge.index}}));
    Open_model_file file("partner_ring", m);
    ASSERT_EQ(file.select(1), 0);
    // All outputs start at -1, so a value that cisedg leaves untouched shows up as a failure.
    int next = -1, is_edge = -1, icend = -1, ier = -1;
    cisedg(edge.element, 0, &next, &is_edge, &icend, &ier);
    EXPECT_EQ(ier, 0);
    // With two records in a ring, the one reached depends on whether the step limit is odd or
    // even, so either is accepted.
    EXPECT_TRUE(next == a.element || next == b.element) << next;
    EXPECT_EQ(is_edge, 0);
    EXPECT_EQ(icend, 0);
}

INSTANTIATE_TEST_SUITE_P(Encodings, CatFaceRead, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "MVS" : "AIX"; });

// ---- element data ---------------------------------------------------------------------------------

namespace {

class CatVolumeData : public ::testing::TestWithParam<int> {
protected:
    Progress_capture progress{"volume_data"};
};

}  // namespace

// Puts all the volumes, skins and Skd elements into a single model and reads each kind in turn.
// The model must be complete before the file is made from it, since the reads work on that file.
TEST_P(CatVolumeData, ColoursShellsSkinsAndSkdElements)
{
    const int mvs = GetParam();
    Cat_cube_refs refs;
    Cat_model_image m = cat_cube_volume_model(mvs, &refs);
    std::vector<int> faces;
    for (const Cat_elem_ref &f : refs.faces) faces.push_back(f.index);
    // Colours: a group of three faces in colour 7, one without its flag,
    // one naming a face that does not exist.
    const Cat_elem_ref coloured = cat_add_volume_element(
        m, faces, {cat_volume_colour_subrecord({{128, 6, {1, 2, 3}}, {0, 9, {4}}, {128, 3, {5, 40}}})});
    // Three shells of two faces each, with one sense per face in the same order.
    const Cat_elem_ref three = cat_add_volume_element(
        m, faces, {cat_volume_shell_subrecord(59, {2, 2, 2}, {1, 0, 1, 0, 1, 1})});
    const Cat_elem_ref bare = cat_add_volume_element(m, faces, {cat_halves_subrecord(7, {1})});
    // One shell claims six faces but no sense bytes follow.
    const Cat_elem_ref short_shells = cat_add_volume_element(m, faces, {cat_volume_shell_subrecord(59, {6}, {})});
    const Cat_elem_ref offset_skin =
        cat_add_skin_element(m, {faces[0], faces[1]}, {cat_skin_offset_subrecord(1, {-2.5, 0.0}, mvs)});
    const Cat_elem_ref sense_skin = cat_add_skin_element(m, {faces[2], faces[3]}, {cat_skin_sense_subrecord({0, 1})});
    const Cat_elem_ref hidden = cat_add_skin_element(m, {faces[4]});
    const Cat_elem_ref skd = cat_add_skd_element(m, {hidden.index});
    const Cat_elem_ref empty_skd = cat_add_skd_element(m, {});
    Open_model_file file("volume_data", m);
    ASSERT_EQ(file.select(1), 0);

    int n = 0, *colours = nullptr, ier = 0;
    read_volume_face_colours(1, coloured.element, &n, &colours, &ier);
    ASSERT_EQ(ier, 0);
    ASSERT_EQ(n, 6);   // 3 + 1 + 2 faces named
    // A stored colour comes back one higher: 6 gives 7 and 3 gives 4. The group without its flag
    // and the missing face 40 give 0, yet both still take a place in the result.
    const int expected[6] = {7, 7, 7, 0, 4, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(colours[k], expected[k]) << k;
    // The colour array is handed over to the caller, who must release it with free.
    std::free(colours);
    read_volume_face_colours(1, refs.volume.element, &n, &colours, &ier);
    EXPECT_EQ(ier, -2);   // no colour sub-record
    // A face element is passed where a volume is expected, which has a different result from a
    // volume without colours.
    read_volume_face_colours(1, refs.faces[0].element, &n, &colours, &ier);
    EXPECT_EQ(ier, -1);

    int nshells = 0, per_shell[6], elements[6], senses[6];
    get_volume_shells(1, three.element, &nshells, per_shell, elements, senses, &ier, 6);
    ASSERT_EQ(ier, 0);
    ASSERT_EQ(nshells, 3);
    // A stored sense of 1 stays 1 and a stored 0 becomes 2, so 1, 0, 1, 0, 1, 1 reads as 1, 2, 1,
    // 2, 1, 1.
    const int want_senses[6] = {1, 2, 1, 2, 1, 1};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(senses[k], want_senses[k]);
        EXPECT_EQ(elements[k], refs.faces[k].element);
    }
    // A volume without a shell table counts as one shell, and its faces get sense 1.
    get_volume_shells(1, refs.volume.element, &nshells, per_shell, elements, senses, &ier, 6);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(nshells, 1);
    EXPECT_EQ(senses[5], 1);
    get_volume_shells(1, three.element, &nshells, per_shell, elements, senses, &ier, 4);
    EXPECT_EQ(ier, -2);   // more faces than the caller's arrays hold
    get_volume_shells(1, short_shells.element, &nshells, per_shell, elements, senses, &ier, 6);
    EXPECT_EQ(ier, -2);   // sense bytes beyond the sub-record
    get_volume_shells(1, bare.element, &nshells, per_shell, elements, senses, &ier, 6);
    EXPECT_EQ(ier, -1);

    // This mode is global and applies to all the skin reads below; it is set back to 0 at the end
    // of the test.
    cat_skin_read_mode = 1;
    // These are handles, not containers. They go in as 0 and come back naming the stacks that the
    // call filled, one entry per face in each.
    int face_stack = 0, sign_stack = 0, offset_stack = 0;
    get_skin_faces(1, offset_skin.element, &face_stack, &sign_stack, &offset_stack, &ier);
    ASSERT_EQ(ier, 0);
    int sign = 0, length = 0, count = 0, status = 0;
    float offset = 0.0f;
    cat_stack_info(&face_stack, &length, &count, &status);
    EXPECT_EQ(count, 2);
    const int one = 1, two = 2;
    // Stack positions count from 1 and are passed by address.
    cat_stack_element(&sign_stack, &one, &sign, &status);
    // The sign follows the offset: -2.5 gives -1, and an offset of zero gives 1.
    EXPECT_EQ(sign, -1);
    cat_stack_element(&offset_stack, &one, &offset, &status);
    EXPECT_FLOAT_EQ(offset, -2.5f);
    cat_stack_element(&sign_stack, &two, &sign, &status);
    EXPECT_EQ(sign, 1);
    // Zero in place of a handle deletes every stack at once.
    const int all = 0;
    cat_stack_delete(&all, &status);

    // The old handles name deleted stacks, so they are cleared before the next call.
    face_stack = sign_stack = offset_stack = 0;
    get_skin_faces(1, sense_skin.element, &face_stack, &sign_stack, &offset_stack, &ier);
    ASSERT_EQ(ier, 0);
    cat_stack_element(&sign_stack, &one, &sign, &status);
    // Here the sign comes from the sense: 0 gives -1 and 1 gives 1.
    EXPECT_EQ(sign, -1);
    cat_stack_element(&sign_stack, &two, &sign, &status);
    EXPECT_EQ(sign, 1);
    cat_stack_element(&offset_stack, &two, &offset, &status);
    // A skin without offset data still gets an offset stack, filled with zero, so the three stacks
    // can be read in parallel.
    EXPECT_EQ(offset, 0.0f);
    cat_stack_delete(&all, &status);

    // The variable goes in as an element number and comes back as a stack handle, so it must be
    // set again before each call.
    int stack = skd.element;
    get_skd_skins(1, 3, 0, &stack, &ier);
    // The element has one skin. With 0 as the third argument the call ends with 4352; with 1 the
    // same skin is listed.
    EXPECT_EQ(ier, 4352);
    stack = skd.element;
    get_skd_skins(1, 3, 1, &stack, &ier);
    EXPECT_EQ(ier, 0);
    cat_stack_info(&stack, &length, &count, &status);
    EXPECT_EQ(count, 1);
    cat_stack_delete(&all, &status);
    stack = empty_skd.element;
    get_skd_skins(1, 3, 0, &stack, &ier);
    // An Skd element that names no skins has its own code, 4351, which keeps it apart from one
    // whose skins were all passed over.
    EXPECT_EQ(ier, 4351);
    cat_skin_read_mode = 0;
}

INSTANTIATE_TEST_SUITE_P(Encodings, CatVolumeData, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "MVS" : "AIX"; });
