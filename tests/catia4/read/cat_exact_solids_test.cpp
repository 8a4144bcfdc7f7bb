// Exact solids read from builder-made model files, in both encodings: boxes
// of six planar faces as volumes, damaged volumes (a face that cannot be
// read, shell tables and boundary lists that do not add up), skins with and
// without offsets, Skd elements, standalone faces, and the room a reader
// may use in the block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_solids.h"
#include "gco/attributes.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_test_util.h"
#include "tests/support/cat_exact_builder.h"
#include "tests/support/gco_records.h"

namespace {

// A block of the read leg and its element map.
struct Exact_block {
    Test_block b;
    std::vector<int> gco_ids;
    explicit Exact_block(int slots, int elements = 100000) : gco_ids(static_cast<size_t>(elements) + 1, -1)
    {
        gco_ids[0] = -elements;
        EXPECT_EQ(grow_gco_data(&b.block, slots), 0);
        b.block.num_ents = 1;
    }
    Gco_data *data() { return b.data(); }
    int &n() { return b.block.num_ents; }
    int type(int id) { return b.data()[id].header ? b.data()[id].header->entity_type : 0; }
    const Gco_brep *brep(int id) { return static_cast<const Gco_brep *>(b.data()[id].entity); }
    // Records in use from `from` on.
    int used(int from)
    {
        int count = 0;
        for (int id = from; id < b.block.nalloc; ++id) count += b.data()[id].header != nullptr;
        return count;
    }
};

struct Box_model {
    Cat_model_image m;
    Cat_box_refs box;
    Cat_elem_ref volume{};
};

// One box in the master workspace; its volume with the shell table given
// (empty: one shell of all faces) and its boundary list (empty: the faces).
Box_model box_model(int mvs, Cat_box_def def = {}, std::vector<int> shells = {}, std::vector<int> boundary = {},
                    std::vector<Cat_subrecord> extra = {})
{
    Box_model b;
    b.m = cat_new_model("KS BOX", mvs);
    b.box = cat_add_box(b.m, def);
    std::vector<int> faces = boundary.empty() ? cat_face_indices(b.box) : boundary;
    if (shells.empty()) shells = {static_cast<int>(faces.size())};
    std::vector<Cat_subrecord> subrecords{
        cat_volume_shell_subrecord(59, shells, std::vector<int>(faces.size(), 1))};
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    b.volume = cat_add_volume_element(b.m, faces, subrecords);
    std::vector<int> ring = b.box.ring;
    ring.push_back(b.volume.index);
    cat_set_master_workspace(b.m, cat_add_workspace(b.m, {ring}));
    return b;
}

int count_attribute(Gco_data *gco_data, int id, int code)
{
    int position = 0;
    return find_attribute(gco_data, id, code, &position) == 0 ? 1 : 0;
}

int face_count(const Gco_brep *brep)
{
    int total = 0;
    for (int s = 0; s < brep->nshells; ++s) total += brep->nfaces[s];
    return total;
}

class CatExactSolids : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        translator_options.units = 1.0;
        translator_options.node_value = CNODE_ON;
        gco_progress_globals.read_ents = 1;
    }
    void TearDown() override
    {
        translator_options.mprops = 0;
        translator_options.face_colours = 0;
        gco_progress_globals.read_ents = 0;
        item_start = 0;
    }
    Progress_capture progress{"exact_solids"};
};

}  // namespace

TEST_P(CatExactSolids, BoxVolumeBecomesOneClosedShell)
{
    Box_model b = box_model(GetParam(), {}, {}, {}, {cat_transparency_subrecord(true)});
    Open_model_file file("box_volume", b.m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(400);
    int n = 1;
    ASSERT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), 0) << progress.text();
    r.n() = n;
    ASSERT_EQ(r.type(1), GCO_BSOLID);
    EXPECT_EQ(r.data()[1].he_id, b.volume.element);
    EXPECT_EQ(r.gco_ids[b.volume.element], 1);
    ASSERT_EQ(r.brep(1)->nshells, 1);
    EXPECT_EQ(r.brep(1)->nfaces[0], 6);
    int edges = 0;
    for (int id = 2; id < n; ++id) {
        if (r.type(id) == GCO_EDGE && r.data()[id].entity) {
            ++edges;
            EXPECT_EQ(static_cast<Gco_edge *>(r.data()[id].entity)->nface, 2);
        }
    }
    EXPECT_EQ(edges, 12);
    // Every face of a transparent volume is transparent.
    for (int k = 0; k < 6; ++k) {
        const int f = r.brep(1)->faceid[k];
        EXPECT_EQ(r.gco_ids[b.box.faces[k].element], f);
        EXPECT_EQ(count_attribute(r.data(), f, 99991006), 1);
    }
}

TEST_P(CatExactSolids, UnreadableFaceFailsTheVolumeOrIsLeftOut)
{
    Box_model b = box_model(GetParam(), {{0, 0, 0}, {1, 1, 1}, -1, 2});
    Open_model_file file("broken_face_volume", b.m);
    ASSERT_EQ(file.select(1), 0);
    const int broken = b.box.faces[2].element;
    {
        Exact_block r(400);
        const std::vector<int> map_before = r.gco_ids;
        int n = 1;
        const int result = RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n);
        EXPECT_EQ(result, FACE_READ_DROPPED - 100);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(r.used(1), 0);
        EXPECT_TRUE(r.gco_ids == map_before);
        EXPECT_NE(progress.text().find("Error: whilst reading face " + std::to_string(broken) + " for volume " +
                                       std::to_string(b.volume.element)),
                  std::string::npos);
    }
    {
        Scoped_env allow("KS_ALLOW_CATIA_FACE_FAILURE", "1");
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), VOLUME_FACES_LEFT_OUT);
        r.n() = n;
        ASSERT_EQ(r.type(1), GCO_OPEN_SOLID);
        ASSERT_EQ(r.brep(1)->nshells, 1);
        EXPECT_EQ(r.brep(1)->nfaces[0], 5);
        EXPECT_EQ(r.gco_ids[broken], -1);
        // Read alone, the face fails again and only its geometry stays.
        const int before = n;
        EXPECT_EQ(RD_volume_faces_CATIA(1, b.volume.element, r.gco_ids.data(), r.data(), &n), 0);
        r.n() = n;
        EXPECT_EQ(r.gco_ids[broken], -1);
        for (int id = before; id < n; ++id) EXPECT_EQ(r.data()[id].header->usage, 'n');
    }
}

TEST_P(CatExactSolids, DamagedVolumesFailAloneWithTheirMessages)
{
    struct Case {
        const char *name;
        std::vector<int> shells;
        int extra_link;    // 0 none, 1 a line, 2 the first face again
        int result;
        const char *message;
    };
    const Case cases[] = {
        {"shell table lists more faces", {7}, 0, -1, "shell table does not match"},
        {"shell table lists fewer faces", {3, 2}, 0, -1, "shell table does not match"},
        {"boundary element is not a face", {7}, 1, VOLUME_NOT_A_FACE, "is not face"},
        {"boundary list loops", {7}, 2, -1, "Error: whilst processing volume"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Box_model probe = box_model(GetParam());
        std::vector<int> boundary = cat_face_indices(probe.box);
        if (c.extra_link == 1) boundary.push_back(probe.box.lines[0].index);
        if (c.extra_link == 2) boundary.push_back(boundary[0]);
        Box_model b = box_model(GetParam(), {}, c.shells, boundary);
        Open_model_file file("damaged_volume", b.m);
        ASSERT_EQ(file.select(1), 0);
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), c.result);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(r.used(1), 0);
        for (const Cat_elem_ref &f : b.box.faces) EXPECT_EQ(r.gco_ids[f.element], -1);
        EXPECT_NE(progress.text().find(c.message), std::string::npos) << progress.text();
    }
}

TEST_P(CatExactSolids, ReaderThatWouldRunOutOfTheBlockFailsTheElement)
{
    Box_model b = box_model(GetParam());
    Open_model_file file("small_block", b.m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(20);   // 40 slots
    Exact_block_scope scope(&r.b.block);
    int n = 1;
    EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), -1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(r.used(1), 0);
    EXPECT_NE(progress.text().find("no room in the block"), std::string::npos);
}

TEST_P(CatExactSolids, SkinsOffsetsAndSkdElements)
{
    const int mvs = GetParam();
    Cat_model_image m = cat_new_model("KS SKINS", mvs);
    const Cat_box_refs open_box = cat_add_box(m, {{0, 0, 0}, {1, 1, 1}, 1});
    const Cat_box_refs single = cat_add_box(m, {{5, 0, 0}, {1, 1, 1}});
    const Cat_box_refs broken = cat_add_box(m, {{9, 0, 0}, {1, 1, 1}, -1, 0});
    const std::vector<int> five = cat_face_indices(open_box);
    const Cat_elem_ref skin = cat_add_skin_element(m, five);
    const Cat_elem_ref offset = cat_add_skin_element(m, five, {cat_skin_offset_subrecord(1, {0, 0.5, 0, 0, 0}, mvs)});
    const Cat_elem_ref tiny = cat_add_skin_element(m, five, {cat_skin_offset_subrecord(1, {0, 1e-5, 0, 0, 0}, mvs)});
    const Cat_elem_ref one = cat_add_skin_element(m, {single.faces[0].index});
    const Cat_elem_ref bad = cat_add_skin_element(m, {broken.faces[0].index});
    for (const Cat_elem_ref &s : {skin, one, bad}) cat_show_element(m, s.index, 4, true);
    const Cat_elem_ref skd = cat_add_skd_element(m, {one.index, bad.index});
    std::vector<int> ring = open_box.ring;
    ring.insert(ring.end(), single.ring.begin(), single.ring.end());
    ring.insert(ring.end(), broken.ring.begin(), broken.ring.end());
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    Open_model_file file("skins", m);
    ASSERT_EQ(file.select(1), 0);

    {
        Exact_block r(400);
        int n = 1;
        ASSERT_EQ(RD_skin_CATIA(1, skin.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0)
            << progress.text();
        r.n() = n;
        ASSERT_EQ(r.type(1), GCO_OPEN_SOLID);
        EXPECT_EQ(face_count(r.brep(1)), 5);
        EXPECT_EQ(count_attribute(r.data(), 1, ATTR_SEWING_TOLERANCE), 1);
        EXPECT_EQ(count_attribute(r.data(), 1, ATTR_SINGLE_FACE_SKIN), 0);
        EXPECT_EQ(r.gco_ids[skin.element], 1);
    }
    {
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_skin_CATIA(1, offset.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0);
        EXPECT_EQ(n, 1);
        EXPECT_NE(progress.text().find("\nWarning: Limit 2 Offset Skin " + std::to_string(offset.element) +
                                       " not processed\n\n"),
                  std::string::npos)
            << progress.text();
        EXPECT_EQ(RD_skin_CATIA(1, tiny.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0);
        r.n() = n;
        EXPECT_EQ(r.type(1), GCO_OPEN_SOLID);
    }
    {
        Exact_block r(400);
        int n = 1;
        ASSERT_EQ(RD_skin_CATIA(1, one.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0);
        const int face = single.faces[0].element;
        int second = n;
        ASSERT_EQ(RD_skin_CATIA(1, single.faces[1].element, 0, 4, 0, 6, r.gco_ids.data(), r.data(), &second,
                                nullptr),
                  0);
        r.n() = second;
        EXPECT_EQ(count_attribute(r.data(), 1, ATTR_SINGLE_FACE_SKIN), 1);
        EXPECT_EQ(r.gco_ids[face] > 1, true);
        ASSERT_EQ(r.type(n), GCO_OPEN_SOLID);
        EXPECT_EQ(count_attribute(r.data(), n, ATTR_SINGLE_FACE_SKIN), 0);
        ASSERT_EQ(face_count(r.brep(n)), 1);
        EXPECT_EQ(static_cast<Gco_face *>(r.data()[r.brep(n)->faceid[0]].entity)->dirn, 1);
    }
    {
        // The second skin fails; the first stays and the Skd counts as read.
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_skd_CATIA(1, skd.element, 4, 0, r.gco_ids.data(), r.data(), &n, nullptr), 0) << progress.text();
        r.n() = n;
        EXPECT_EQ(r.type(1), GCO_OPEN_SOLID);
        EXPECT_EQ(r.gco_ids[bad.element], 0);
        EXPECT_EQ(r.gco_ids[broken.faces[0].element], -1);
        EXPECT_EQ(cat_skin_read_mode, 0);
    }
}

TEST_P(CatExactSolids, StandaloneFaceBecomesAOneFaceBodyOrKeepsItsGeometry)
{
    const int mvs = GetParam();
    Cat_model_image m = cat_new_model("KS FACES", mvs);
    const Cat_box_refs good = cat_add_box(m, {});
    const Cat_box_refs bad = cat_add_box(m, {{3, 0, 0}, {1, 1, 1}, -1, 0});
    std::vector<int> ring = good.ring;
    ring.insert(ring.end(), bad.ring.begin(), bad.ring.end());
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    Open_model_file file("tsurf", m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(400);
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, cdef = 0;
    const int face = good.faces[0].element;
    ASSERT_EQ(entity_info(1, face, &type, &stype, &lmat, &layer, &show, &colour, &cdef), 0);
    int n = 1;
    ASSERT_EQ(RD_face_tsurf_CATIA(1, face, lmat, layer, r.gco_ids.data(), r.data(), &n), 0) << progress.text();
    r.n() = n;
    ASSERT_EQ(r.type(1), GCO_OPEN_SOLID);
    EXPECT_EQ(r.gco_ids[face], 1);
    EXPECT_EQ(r.data()[1].he_id, face);
    EXPECT_EQ(face_count(r.brep(1)), 1);
    EXPECT_NE(progress.text().find("  face catia id " + std::to_string(face) + " gco tsurf id 1\n"), std::string::npos);

    const int broken = bad.faces[0].element;
    ASSERT_EQ(entity_info(1, broken, &type, &stype, &lmat, &layer, &show, &colour, &cdef), 0);
    const int first = n;
    EXPECT_EQ(RD_face_tsurf_CATIA(1, broken, lmat, layer, r.gco_ids.data(), r.data(), &n), FACE_READ_DROPPED);
    r.n() = n;
    EXPECT_EQ(r.gco_ids[broken], -1);
    // The plane and the four lines stand alone in consecutive slots.
    ASSERT_EQ(n, first + 5);
    EXPECT_EQ(r.type(first), GCO_PLANE);
    for (int id = first; id < n; ++id) {
        EXPECT_EQ(r.data()[id].header->usage, 'n');
        EXPECT_EQ(r.gco_ids[r.data()[id].he_id], id);
    }
    EXPECT_NE(progress.text().find("Entity with gco_id " + std::to_string(first + 1) + " moved to gco_id " +
                                   std::to_string(first)),
              std::string::npos)
        << progress.text();
}

INSTANTIATE_TEST_SUITE_P(Encodings, CatExactSolids, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "MVS" : "AIX"; });
