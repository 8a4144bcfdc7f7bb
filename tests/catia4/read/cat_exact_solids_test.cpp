// Exact solids read from builder-made model files, in both encodings: boxes
// of six planar faces as volumes, damaged volumes (a face that cannot be
// read, shell tables and boundary lists that do not add up), skins with and
// without offsets, Skd elements, standalone faces, and the room a reader
// may use in the block.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_solids.h"
#include "gco/attributes.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/catia4/read/cat_test_util.h"
#include "tests/support/cat_exact_builder.h"
#include "tests/support/cat_feature_builder.h"
#include "tests/support/gco_records.h"

namespace {

// A block of the read leg and its element map.
struct Exact_block {
    Test_block b;
    // Maps element numbers to block slots: -1 is not read yet, 0 is consumed without an entity of
    // its own, and a positive value is the slot.
    std::vector<int> gco_ids;
    explicit Exact_block(int slots, int elements = 100000) : gco_ids(static_cast<size_t>(elements) + 1, -1)
    {
        // Entry 0 belongs to no element and holds the negated number of elements, so the map
        // carries its own size.
        gco_ids[0] = -elements;
        EXPECT_EQ(grow_gco_data(&b.block, slots), 0);
        // Slot 0 is left out, so entity ids start at 1 and cannot be confused with the map's 0 for
        // a consumed element.
        b.block.num_ents = 1;
    }
    Gco_data *data() { return b.data(); }
    // The readers advance a count of the caller's, not this one. The tests copy theirs back after
    // each read, so that the block knows which slots are in use.
    int &n() { return b.block.num_ents; }
    // 0 stands for an empty slot, so a test can ask for the type of a slot that a failed read
    // should have left free.
    int type(int id) { return b.data()[id].header ? b.data()[id].header->entity_type : 0; }
    // The cast is unchecked: the type of the slot must have been tested first.
    const Gco_brep *brep(int id) { return static_cast<const Gco_brep *>(b.data()[id].entity); }
    // Records in use from `from` on.
    int used(int from)
    {
        int count = 0;
        // Runs to the end of the allocation and not to the count, so records that a failed read
        // forgot beyond the count are found too.
        for (int id = from; id < b.block.nalloc; ++id) count += b.data()[id].header != nullptr;
        return count;
    }
};

// A face element read on its own into the block at *n, with the size and
// layer its element information gives; INT_MIN when it has none.
int read_tsurf(Exact_block &r, int face, int *n)
{
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, cdef = 0;
    // INT_MIN keeps a failed element query apart from the reader's own small status values.
    if (entity_info(1, face, &type, &stype, &lmat, &layer, &show, &colour, &cdef) != 0) return INT_MIN;
    return RD_face_tsurf_CATIA(1, face, lmat, layer, r.gco_ids.data(), r.data(), n);
}

// A model together with the references needed to use it. A reference has two numbers: the builder
// links elements by index, while the readers and the map take element.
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
    // Builds box, volume and workspace in a fixed order. Two calls with the same box definition
    // therefore give the box's elements the same indexes, which lets a test take them from a first
    // model to compose the boundary list of a second.
    Box_model b;
    b.m = cat_new_model("KS BOX", mvs);
    b.box = cat_add_box(b.m, def);
    std::vector<int> faces = boundary.empty() ? cat_face_indices(b.box) : boundary;
    // The default table follows the boundary list actually used: six faces give {6}, and a list
    // cut to five gives {5}.
    if (shells.empty()) shells = {static_cast<int>(faces.size())};
    // One sense per listed element, all 1, also for elements that a damaged list adds.
    std::vector<Cat_subrecord> subrecords{
        cat_volume_shell_subrecord(59, shells, std::vector<int>(faces.size(), 1))};
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    b.volume = cat_add_volume_element(b.m, faces, subrecords);
    // The ring is the list of elements in the workspace. The volume is added to a copy, so
    // box.ring still names only the box's own elements.
    std::vector<int> ring = b.box.ring;
    ring.push_back(b.volume.index);
    cat_set_master_workspace(b.m, cat_add_workspace(b.m, {ring}));
    return b;
}

// Answers 1 or 0 for present or absent; further attributes of the same code are not counted.
// find_attribute returns 0 when it finds one.
int count_attribute(Gco_data *gco_data, int id, int code)
{
    int position = 0;
    return find_attribute(gco_data, id, code, &position) == 0 ? 1 : 0;
}

// Value k of the record's attribute of the code; NaN without one.
double attribute_value(Gco_data *gco_data, int id, int code, int k)
{
    int position = 0;
    // NaN equals nothing, so a missing attribute or a value index past the end fails an EXPECT_EQ
    // instead of passing by chance.
    if (find_attribute(gco_data, id, code, &position) != 0) return std::nan("");
    const Gco_attribute &a = gco_data[id].attributes->records[position];
    return k < a.count ? a.values[k].d : std::nan("");
}

// Sums over the shells, so the total does not depend on how the faces are spread among them.
int face_count(const Gco_brep *brep)
{
    int total = 0;
    for (int s = 0; s < brep->nshells; ++s) total += brep->nfaces[s];
    return total;
}

// Runs each test once per encoding; the parameter is the part kind. The global options are saved
// by the member initialisers, changed in SetUp and restored in TearDown.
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
        translator_options.units = kept_units;
        translator_options.node_value = kept_node_value;
        gco_progress_globals.read_ents = kept_read_ents;
        // Not saved beforehand, just cleared, so a position left by one read does not carry over
        // into the next test.
        item_start = 0;
    }
    // Member initialisers run before SetUp, so these hold the values from before the test.
    const double kept_units = translator_options.units;
    const int kept_node_value = translator_options.node_value;
    const int kept_read_ents = gco_progress_globals.read_ents;
    // Collects the messages of the whole test. A test that reads several times notes the length
    // before a read and looks only at the text after it.
    Progress_capture progress{"exact_solids"};
};

}  // namespace

TEST_P(CatExactSolids, BoxVolumeBecomesOneClosedShell)
{
    // The shell table as stored, and with an empty shell before the box's
    // own, which is dropped with a warning.
    for (const std::vector<int> &shells : {std::vector<int>{}, std::vector<int>{0, 6}}) {
        SCOPED_TRACE(shells.size());
        // The transparency is stored on the volume and not on its faces; the checks at the end
        // show it arriving on each face.
        Box_model b = box_model(GetParam(), {}, shells, {}, {cat_transparency_subrecord(true)});
        Open_model_file file("box_volume", b.m);
        ASSERT_EQ(file.select(1), 0);
        Exact_block r(400);
        int n = 1;
        const size_t before = progress.text().size();
        ASSERT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), 0) << progress.text();
        const std::string text = progress.text().substr(before);
        // Both sides are truth values: the warning must be there with the empty shell and must be
        // absent without it.
        EXPECT_EQ(text.find("Warn: volume " + std::to_string(b.volume.element) +
                            " shell 0 has 0 faces removing shell\n") != std::string::npos,
                  !shells.empty())
            << text;
        r.n() = n;
        ASSERT_EQ(r.type(1), GCO_BSOLID);
        EXPECT_EQ(r.data()[1].he_id, b.volume.element);
        EXPECT_EQ(r.gco_ids[b.volume.element], 1);
        // One shell in both passes: from {0, 6} only the shell of six faces is left.
        ASSERT_EQ(r.brep(1)->nshells, 1);
        EXPECT_EQ(r.brep(1)->nfaces[0], 6);
        int edges = 0;
        for (int id = 2; id < n; ++id) {
            if (r.type(id) == GCO_EDGE && r.data()[id].entity) {
                ++edges;
                // In a closed shell two faces meet at each edge. A box has 12, so the 6 * 4 = 24
                // edge uses of its faces have to be joined in pairs.
                EXPECT_EQ(static_cast<Gco_edge *>(r.data()[id].entity)->nface, 2);
            }
        }
        EXPECT_EQ(edges, 12);
        // Every face of a transparent volume is transparent: 100 of 255.
        for (int k = 0; k < 6; ++k) {
            // The faces of the shell keep the order of the boundary list, so position k can be
            // matched with the k-th face of the box.
            const int f = r.brep(1)->faceid[k];
            EXPECT_EQ(r.gco_ids[b.box.faces[k].element], f);
            EXPECT_EQ(attribute_value(r.data(), f, 99991006, 0), 100.0);
            EXPECT_EQ(attribute_value(r.data(), f, 99991006, 1), 0.39215686274509803);
        }
    }
}

// Three faces close the solid, and the faces are told apart by position: 0 is the side, 1 the
// bottom cap and 2 the other cap.
TEST_P(CatExactSolids, CylinderVolumeOfASideClosedInUAndTwoCaps)
{
    Cat_model_image m = cat_new_model("KS CYLINDER", GetParam());
    std::vector<int> ring;
    const Cat_elem_ref volume = cat_add_cylinder_volume(m, 2.0, 3.0, &ring);
    ring.push_back(volume.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    Open_model_file file("cylinder_volume", m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(400);
    int n = 1;
    ASSERT_EQ(RD_volume_CATIA(1, volume.element, r.gco_ids.data(), 3, r.data(), &n), 0) << progress.text();
    r.n() = n;
    ASSERT_EQ(r.type(1), GCO_BSOLID) << progress.text();
    ASSERT_EQ(r.brep(1)->nshells, 1);
    ASSERT_EQ(r.brep(1)->nfaces[0], 3);
    for (int id = 2; id < n; ++id)
        if (r.type(id) == GCO_EDGE && r.data()[id].entity) {
            EXPECT_EQ(static_cast<Gco_edge *>(r.data()[id].entity)->nface, 2) << "edge " << id;
        }
    // The bottom cap faces inwards as stored and is turned by its sense.
    EXPECT_EQ(static_cast<Gco_face *>(r.data()[r.brep(1)->faceid[1]].entity)->dirn, -1);
    EXPECT_EQ(static_cast<Gco_face *>(r.data()[r.brep(1)->faceid[2]].entity)->dirn, 1);
}

TEST_P(CatExactSolids, UnreadableFaceFailsTheVolumeOrIsLeftOut)
{
    // The box definition is low corner, size, face to leave out (-1 for none) and face to damage,
    // here face 2.
    Box_model b = box_model(GetParam(), {{0, 0, 0}, {1, 1, 1}, -1, 2});
    Open_model_file file("broken_face_volume", b.m);
    ASSERT_EQ(file.select(1), 0);
    const int broken = b.box.faces[2].element;
    {
        Exact_block r(400);
        // A copy of the whole map: a failed volume must undo each entry it set, including those of
        // faces read before the damaged one.
        const std::vector<int> map_before = r.gco_ids;
        int n = 1;
        const int result = RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n);
        // The face's own status is passed on lowered by 100, which tells a volume failed by a face
        // from a face that failed alone.
        EXPECT_EQ(result, FACE_READ_DROPPED - 100);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(r.used(1), 0);
        // Compared as a plain truth value, so a mismatch does not print two maps of 100001
        // entries.
        EXPECT_TRUE(r.gco_ids == map_before);
        EXPECT_NE(progress.text().find("Error: whilst reading face " + std::to_string(broken) + " for volume " +
                                       std::to_string(b.volume.element)),
                  std::string::npos);
    }
    {
        // The switch holds until the end of this block, where the object goes out of scope.
        Scoped_cat_env allow("KS_ALLOW_CATIA_FACE_FAILURE", "1");
        Exact_block r(400);
        int n = 1;
        // The read counts as done with a status of its own. With five of six faces the shell is no
        // longer closed, hence the open solid.
        EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), VOLUME_FACES_LEFT_OUT);
        r.n() = n;
        ASSERT_EQ(r.type(1), GCO_OPEN_SOLID);
        ASSERT_EQ(r.brep(1)->nshells, 1);
        EXPECT_EQ(r.brep(1)->nfaces[0], 5);
        // Still marked as unread and not as consumed, so the pass over the volume's faces below
        // tries it again.
        EXPECT_EQ(r.gco_ids[broken], -1);
        // Read alone, the face fails again and only its geometry stays.
        const int before = n;
        EXPECT_EQ(RD_volume_faces_CATIA(1, b.volume.element, r.gco_ids.data(), r.data(), &n), 0);
        r.n() = n;
        EXPECT_EQ(r.gco_ids[broken], -1);
        // The header is used without a null check: the slots from before up to n must all be
        // filled, so the kept geometry may leave no gap.
        for (int id = before; id < n; ++id) EXPECT_EQ(r.data()[id].header->usage, 'n');
    }
    {
        // In boundary order the face's geometry stays inside the solid's
        // records; none of them is a header without data.
        Scoped_cat_env allow("KS_ALLOW_CATIA_FACE_FAILURE", "1");
        Scoped_cat_env original("KS_ORIGINAL_SOLID", "1");
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), VOLUME_FACES_LEFT_OUT);
        r.n() = n;
        // The left-out face is not counted although its geometry still has records among those of
        // the solid.
        EXPECT_EQ(face_count(r.brep(1)), 5);
        for (int id = 1; id < n; ++id) {
            if (r.data()[id].header) {
                EXPECT_NE(r.data()[id].entity, nullptr) << "slot " << id;
            }
        }
    }
}

// Each case damages one thing only, and the outcome must be the same: the count back at 1, no
// record left and the faces still unread, so the damage does not reach beyond this volume.
TEST_P(CatExactSolids, DamagedVolumesFailAloneWithTheirMessages)
{
    struct Case {
        const char *name;
        std::vector<int> shells;
        int extra_link;    // 0 none, 1 a line, 2 the first face again
        int result;
        const char *message;
    };
    // The first two tables add up to 7 and 5 against six faces. In the last two the list has seven
    // entries and the table says 7, so the table agrees and the failure comes from the extra entry
    // itself.
    const Case cases[] = {
        {"shell table lists more faces", {7}, 0, -1, "shell table does not match"},
        {"shell table lists fewer faces", {3, 2}, 0, -1, "shell table does not match"},
        {"boundary element is not a face", {7}, 1, VOLUME_NOT_A_FACE, "is not face"},
        {"boundary list loops", {7}, 2, -1, "Error: whilst processing volume"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built only for its index numbers: the next model creates the same box first, so they are
        // valid there as well.
        Box_model probe = box_model(GetParam());
        std::vector<int> boundary = cat_face_indices(probe.box);
        if (c.extra_link == 1) boundary.push_back(probe.box.lines[0].index);
        // Naming the first face a second time makes the chain of links return to its start. The
        // reader has to notice this instead of following it forever.
        if (c.extra_link == 2) boundary.push_back(boundary[0]);
        Box_model b = box_model(GetParam(), {}, c.shells, boundary);
        Open_model_file file("damaged_volume", b.m);
        ASSERT_EQ(file.select(1), 0);
        Exact_block r(400);
        int n = 1;
        const size_t before = progress.text().size();
        EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), c.result);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(r.used(1), 0);
        // The faces are looked up in the model that was read. -1 means that a later pass could
        // still read them.
        for (const Cat_elem_ref &f : b.box.faces) EXPECT_EQ(r.gco_ids[f.element], -1);
        const std::string text = progress.text().substr(before);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST_P(CatExactSolids, ReaderThatWouldRunOutOfTheBlockFailsTheElement)
{
    Box_model b = box_model(GetParam());
    Open_model_file file("small_block", b.m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(20);   // 40 slots
    // The reader itself gets only the record array and a count. The scope is what tells it which
    // block they belong to, and so how many slots there are.
    Exact_block_scope scope(&r.b.block);
    int n = 1;
    // The box needs more records than the block has. The element has to fail before a slot past
    // the end is written, and what it had made is taken back.
    EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), -1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(r.used(1), 0);
    EXPECT_NE(progress.text().find("no room in the block"), std::string::npos);
}

// Builds all skins and Skd elements in one model and reads each in a block of its own, so the map
// entries set by one read do not influence the next.
TEST_P(CatExactSolids, SkinsOffsetsAndSkdElements)
{
    const int mvs = GetParam();
    Cat_model_image m = cat_new_model("KS SKINS", mvs);
    cat_set_model_real(m, 1104, 0.02);   // the identical-curve tolerance
    // Face 1 is left out of this box, so its list has five faces and a skin over them stays open.
    const Cat_box_refs open_box = cat_add_box(m, {{0, 0, 0}, {1, 1, 1}, 1});
    const Cat_box_refs single = cat_add_box(m, {{5, 0, 0}, {1, 1, 1}});
    const Cat_box_refs broken = cat_add_box(m, {{9, 0, 0}, {1, 1, 1}, -1, 0});
    const std::vector<int> five = cat_face_indices(open_box);
    const Cat_elem_ref skin = cat_add_skin_element(m, five);
    // One offset per face, and a single one of 0.5 is enough to have the skin passed over; the
    // 1e-5 of the next skin counts as no offset.
    const Cat_elem_ref offset = cat_add_skin_element(m, five, {cat_skin_offset_subrecord(1, {0, 0.5, 0, 0, 0}, mvs)});
    const Cat_elem_ref tiny = cat_add_skin_element(m, five, {cat_skin_offset_subrecord(1, {0, 1e-5, 0, 0, 0}, mvs)});
    const Cat_elem_ref one = cat_add_skin_element(m, {single.faces[0].index});
    const Cat_elem_ref bad = cat_add_skin_element(m, {broken.faces[0].index});
    // Only these three skins are shown. The looping skin is not, and that is what leaves
    // hidden_skd without a visible skin.
    for (const Cat_elem_ref &s : {skin, one, bad}) cat_show_element(m, s.index, 4, true);
    // The same two skins in both orders: what happens to the Skd depends on whether the failing
    // skin comes first.
    const Cat_elem_ref skd = cat_add_skd_element(m, {one.index, bad.index});
    const Cat_elem_ref bad_first = cat_add_skd_element(m, {bad.index, one.index});
    const Cat_elem_ref looping = cat_add_skin_element(m, {five[0], five[1], five[0]});
    const Cat_elem_ref with_line = cat_add_skin_element(m, {five[0], open_box.lines[0].index});
    const Cat_elem_ref faceless = cat_add_skin_element(m, {});
    const Cat_elem_ref empty_skd = cat_add_skd_element(m, {});
    const Cat_elem_ref hidden_skd = cat_add_skd_element(m, {looping.index});
    std::vector<int> ring = open_box.ring;
    ring.insert(ring.end(), single.ring.begin(), single.ring.end());
    ring.insert(ring.end(), broken.ring.begin(), broken.ring.end());
    // The ring names only the elements of the boxes. Skins and Skd elements are read directly by
    // their element numbers, so they need no place in it.
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    Open_model_file file("skins", m);
    ASSERT_EQ(file.select(1), 0);

    {
        Exact_block r(400);
        int n = 1;
        // 13 is the type that entity_info answers for a skin in skin read mode; the call for a
        // single face further down passes 6 instead.
        ASSERT_EQ(RD_skin_CATIA(1, skin.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0)
            << progress.text();
        r.n() = n;
        ASSERT_EQ(r.type(1), GCO_OPEN_SOLID);
        EXPECT_EQ(face_count(r.brep(1)), 5);
        // The tolerance is the model real set at the start of the test, not a value stored with
        // the skin.
        EXPECT_EQ(attribute_value(r.data(), 1, ATTR_SEWING_TOLERANCE, 0), 0.02);
        EXPECT_EQ(count_attribute(r.data(), 1, ATTR_SINGLE_FACE_SKIN), 0);
        EXPECT_EQ(r.gco_ids[skin.element], 1);
    }
    {
        Exact_block r(400);
        int n = 1;
        // Passing over an offset skin is no failure: the result is 0, a warning is written and the
        // count does not move.
        EXPECT_EQ(RD_skin_CATIA(1, offset.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0);
        EXPECT_EQ(n, 1);
        EXPECT_NE(progress.text().find("\nWarning: Limit 2 Offset Skin " + std::to_string(offset.element) +
                                       " not processed\n\n"),
                  std::string::npos)
            << progress.text();
        // Goes into the same block at slot 1, which the skipped skin has left free.
        EXPECT_EQ(RD_skin_CATIA(1, tiny.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0);
        r.n() = n;
        EXPECT_EQ(r.type(1), GCO_OPEN_SOLID);
    }
    {
        Exact_block r(400);
        int n = 1;
        ASSERT_EQ(RD_skin_CATIA(1, one.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), 0);
        const int face = single.faces[0].element;
        // A separate count for the second read: n keeps the end of the first body and is at the
        // same time the slot where the second one begins.
        int second = n;
        // A face element passed to the skin reader also becomes an open solid of one face, but
        // without the attribute that marks a skin of a single face.
        ASSERT_EQ(RD_skin_CATIA(1, single.faces[1].element, 0, 4, 0, 6, r.gco_ids.data(), r.data(), &second,
                                nullptr),
                  0);
        r.n() = second;
        EXPECT_EQ(count_attribute(r.data(), 1, ATTR_SINGLE_FACE_SKIN), 1);
        EXPECT_EQ(attribute_value(r.data(), 1, ATTR_SEWING_TOLERANCE, 0), 0.02);
        // The face has a record of its own behind the body in slot 1; its element does not point
        // at the body.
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
        // The failed skin counts as consumed and will not be tried again, while its damaged face
        // stays open for the pass over single faces.
        EXPECT_EQ(r.gco_ids[bad.element], 0);
        EXPECT_EQ(r.gco_ids[broken.faces[0].element], -1);
        // The mode is a global that changes what entity_info answers, so it has to be off again
        // after success and after failure.
        EXPECT_EQ(cat_skin_read_mode, 0);
    }
    {
        // A failing first skin ends the Skd before anything is read.
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_skd_CATIA(1, bad_first.element, 4, 0, r.gco_ids.data(), r.data(), &n, nullptr), -1);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(r.used(1), 0);
        EXPECT_EQ(cat_skin_read_mode, 0);
    }
    {
        // A skin without faces and Skd elements with nothing to read are
        // warned about and make nothing.
        struct Empty {
            const char *name;
            int skin, skd;   // the element read: a skin, or else an Skd
            int result;
            std::string warning;
        };
        // A skin without faces is answered with 0, but an Skd with nothing to read returns a
        // status of its own although it only warns: 4351 without elements, 4352 when all of them
        // are hidden.
        const Empty cases[] = {
            {"skin without faces", faceless.element, 0, 0,
             "\nWarning: SKD " + std::to_string(faceless.element) + " sub-entity found with no faces\n\n"},
            {"Skd without elements", 0, empty_skd.element, 4351, "Warning: SKD found with no history\n"},
            {"Skd of hidden skins", 0, hidden_skd.element, 4352,
             "Warning: SKD found with all subordinate entities in NOSHOW\n"},
        };
        for (const Empty &c : cases) {
            SCOPED_TRACE(c.name);
            Exact_block r(400);
            int n = 1;
            const size_t before = progress.text().size();
            // A skin number of 0 selects the Skd reader.
            const int result = c.skin ? RD_skin_CATIA(1, c.skin, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr)
                                      : RD_skd_CATIA(1, c.skd, 4, 0, r.gco_ids.data(), r.data(), &n, nullptr);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(n, 1);
            EXPECT_EQ(r.used(1), 0);
            const std::string text = progress.text().substr(before);
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        }
    }
    // Damaged face lists fail the skin alone: nothing is left, its faces
    // stay unread and the skin itself counts as consumed.
    struct Case {
        const char *name;
        Cat_elem_ref skin;
        int result;
        const char *message;
    };
    for (const Case &c : {Case{"face list loops", looping, -1, "face list loops"},
                          Case{"element not a face", with_line, VOLUME_NOT_A_FACE, "is not face"}}) {
        SCOPED_TRACE(c.name);
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_skin_CATIA(1, c.skin.element, 0, 4, 0, 13, r.gco_ids.data(), r.data(), &n, nullptr), c.result);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(r.used(1), 0);
        // The map tells the two apart: 0 keeps the skin from being read again, -1 leaves its faces
        // to be read on their own.
        EXPECT_EQ(r.gco_ids[c.skin.element], 0);
        for (const Cat_elem_ref &f : open_box.faces) EXPECT_EQ(r.gco_ids[f.element], -1);
        EXPECT_NE(progress.text().find(c.message), std::string::npos) << progress.text();
    }
}

TEST_P(CatExactSolids, StandaloneFaceBecomesABodyOrKeepsGeometry)
{
    const int mvs = GetParam();
    Cat_model_image m = cat_new_model("KS FACES", mvs);
    const Cat_box_refs good = cat_add_box(m, {});
    // Face 0 of the second box is damaged; the box stands at x = 3, clear of the good one.
    const Cat_box_refs bad = cat_add_box(m, {{3, 0, 0}, {1, 1, 1}, -1, 0});
    std::vector<int> ring = good.ring;
    ring.insert(ring.end(), bad.ring.begin(), bad.ring.end());
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    Open_model_file file("tsurf", m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(400);
    const int face = good.faces[0].element;
    int n = 1;
    // On success the map names the body and not the face record inside it, and the body carries
    // the number of the face element.
    ASSERT_EQ(read_tsurf(r, face, &n), 0) << progress.text();
    r.n() = n;
    ASSERT_EQ(r.type(1), GCO_OPEN_SOLID);
    EXPECT_EQ(r.gco_ids[face], 1);
    EXPECT_EQ(r.data()[1].he_id, face);
    EXPECT_EQ(face_count(r.brep(1)), 1);
    EXPECT_NE(progress.text().find("  face catia id " + std::to_string(face) + " gco tsurf id 1\n"), std::string::npos);

    const int broken = bad.faces[0].element;
    const int first = n;
    // Here the status comes back as it is; only the volume reader lowers it by 100.
    EXPECT_EQ(read_tsurf(r, broken, &n), FACE_READ_DROPPED);
    r.n() = n;
    EXPECT_EQ(r.gco_ids[broken], -1);
    // The plane and the four lines stand alone in consecutive slots.
    ASSERT_EQ(n, first + 5);
    EXPECT_EQ(r.type(first), GCO_PLANE);
    for (int id = first; id < n; ++id) {
        EXPECT_EQ(r.data()[id].header->usage, 'n');
        // The geometry is moved down over the slots that the face no longer needs. The map entry
        // of each element has to follow its record, or a later reference would find the wrong
        // slot.
        EXPECT_EQ(r.gco_ids[r.data()[id].he_id], id);
    }
    EXPECT_NE(progress.text().find("Entity with gco_id " + std::to_string(first + 1) + " moved to gco_id " +
                                   std::to_string(first)),
              std::string::npos)
        << progress.text();
}

// A loop of a single closed edge starts and ends at the same vertex. The reader splits it, so the
// stored loop of one edge has two in the finished face.
TEST_P(CatExactSolids, DiscFaceOfOneClosedEdgeGetsItsLoopSplit)
{
    Cat_model_image m = cat_new_model("KS DISC", GetParam());
    std::vector<int> ring;
    const Cat_elem_ref face = cat_add_disc_face(m, 1.0, "DISC.1", &ring);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    Open_model_file file("disc", m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(200);
    int n = 1;
    ASSERT_EQ(read_tsurf(r, face.element, &n), 0)
        << progress.text();
    r.n() = n;
    ASSERT_EQ(r.type(1), GCO_OPEN_SOLID);
    ASSERT_EQ(face_count(r.brep(1)), 1);
    const auto *f = static_cast<const Gco_face *>(r.data()[r.brep(1)->faceid[0]].entity);
    ASSERT_EQ(f->ndom, 1);
    EXPECT_EQ(f->nedges[0], 2);
    EXPECT_NE(progress.text().find("  face catia id " + std::to_string(face.element) + " gco tsurf id 1\n"),
              std::string::npos);
}

// The read gets as far as the loop repair and fails only there, so surface and curves exist
// already. They have to be kept as entities in their own right while body, face and edges go.
TEST_P(CatExactSolids, FailedLoopRepairKeepsSurfaceAndCurves)
{
    // A unit square with a round hole whose one closed edge lies on a line of
    // no length at the hole's start: the face reads, but the middle of the
    // line is the start of the hole's loop, where it cannot be split.
    Cat_model_image m = cat_new_model("KS BAD HOLE", GetParam());
    const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The square lies in a plane with its origin at zero and axes along x and y, so x and y serve
    // directly as u and v of the edge curves below.
    const std::array<double, 3> corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<int> ring{plane.index}, outer;
    for (int k = 0; k < 4; ++k) {
        // The index wraps, so the last side runs from corner 3 back to corner 0 and closes the
        // loop.
        const auto &a = corners[k], &b = corners[(k + 1) % 4];
        const Cat_elem_ref line = cat_add_line_element(m, a, b);
        ring.push_back(line.index);
        outer.push_back(cat_add_face_edge(m, cat_uv_line_chain(a[0], a[1], b[0], b[1]), line.index).index);
    }
    // A radius of 0.25 around (0.5, 0.5) starts the hole at x = 0.75; both ends of this line lie
    // there.
    const Cat_elem_ref stub = cat_add_line_element(m, {0.75, 0.5, 0}, {0.75, 0.5, 0});
    ring.push_back(stub.index);
    const Cat_elem_ref hole = cat_add_face_edge(m, cat_uv_circle_chain(0.25, 0.5, 0.5), stub.index);
    // Two loops: the four sides outside and the hole as a loop of one edge.
    const Cat_elem_ref face = cat_add_face_element(m, plane.index, {outer, {hole.index}}, "HOLED.1");
    ring.push_back(face.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    Open_model_file file("bad_disc", m);
    ASSERT_EQ(file.select(1), 0);
    Exact_block r(200);
    // Starts at slot 5 and not at 1, which shows that the records are closed up towards the body's
    // slot and not towards the start of the block.
    int n = 5;
    EXPECT_EQ(read_tsurf(r, face.element, &n), -1)
        << progress.text();
    EXPECT_NE(progress.text().find("Error: in face processing - geometry will be saved\n"), std::string::npos)
        << progress.text();
    EXPECT_EQ(r.gco_ids[face.element], -1);
    // The plane and the five lines stand alone in consecutive
    // slots from the body's on, each moved down with its line.
    r.n() = n;
    // 5 + one plane + five lines, the fifth being the line of no length.
    ASSERT_EQ(n, 11) << progress.text();
    EXPECT_EQ(r.type(5), GCO_PLANE);
    EXPECT_EQ(r.gco_ids[plane.element], 5);
    EXPECT_GT(r.gco_ids[stub.element], 5);
    for (int id = 5; id < n; ++id) {
        EXPECT_EQ(r.data()[id].header->usage, 'n');
        EXPECT_EQ(r.gco_ids[r.data()[id].he_id], id);
        // Each kept record had a slot further up, so there is one message per slot from 5 to 10.
        EXPECT_NE(progress.text().find("moved to gco_id " + std::to_string(id) + "\n"), std::string::npos)
            << progress.text();
    }
    // The slots that the records moved out of must be empty, not filled with second copies.
    EXPECT_EQ(r.used(n), 0);
}

TEST_P(CatExactSolids, FaceColoursFollowTheTableUnlessColour127)
{
    translator_options.face_colours = 1;
    // The volume's own colour decides: with 3 the faces take their colours from the table, with
    // 127 they take the colour passed to the reader.
    for (int own : {3, 127}) {
        SCOPED_TRACE(own);
        // One table entry covers the six faces by number and stores colour 9, which stands for 10
        // because colours are stored one below their number.
        Box_model b = box_model(GetParam(), {}, {}, {}, {cat_volume_colour_subrecord({{128, 9, {1, 2, 3, 4, 5, 6}}})});
        // Stored one below as well, so 127 is written as 126.
        cat_set_index_graphics(b.m, b.volume.index, 0x86, static_cast<unsigned>(own - 1));
        Open_model_file file("face_colours", b.m);
        ASSERT_EQ(file.select(1), 0);
        Exact_block r(400);
        int n = 1;
        ASSERT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 5, r.data(), &n), 0) << progress.text();
        r.n() = n;
        // 5 is the colour argument of the call above. The number is turned into packed RGB in
        // place, since that is what the attribute holds.
        int expected = own == 127 ? 5 : 10;
        cat_colour_to_rgb(1, &expected);
        for (int k = 0; k < 6; ++k) {
            int first = 0, packed = 0;
            ASSERT_EQ(get_colour_attribute(r.data(), r.brep(1)->faceid[k], &first, &packed), 0);
            EXPECT_EQ(packed, expected);
        }
    }
    // TearDown does not restore this option, so the test puts it back itself.
    translator_options.face_colours = 0;
}

// The same box is read under different switches. A closed box must give the same solid whichever
// way its shells are found; the open one shows what becomes of edges that find no partner.
TEST_P(CatExactSolids, SwitchesChooseShellsAndTopologyFailures)
{
    struct Case {
        const char *name;
        std::vector<const char *> switches;
        bool open_box;   // the volume lists five faces of the box
        int result;
        int type;        // 0: nothing left
    };
    const Case cases[] = {
        {"stored shells", {}, false, 0, GCO_BSOLID},
        {"shells by pairing", {"KS_CHECK_CATIA_SOLID"}, false, 0, GCO_BSOLID},
        {"original solid", {"KS_ORIGINAL_SOLID"}, false, 0, GCO_BSOLID},
        {"evaluated", {"KS_EVAL_CATIA_SOLID"}, false, 0, GCO_BSOLID},
        // Pairing fails (status 1); the shell's topology sort that follows
        // fails as well and has the last word (status 2).
        {"unpaired edges", {"KS_CHECK_CATIA_SOLID"}, true, 2, GCO_OPEN_SOLID},
        {"unpaired edges, solid failures allowed", {"KS_CHECK_CATIA_SOLID", "KS_ALLOW_CATIA_SOLIDE_FAILURE"}, true, -1,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Scoped_cat_env>> env;
        // The switches are held by objects that end with the pass, so none of them is still set in
        // the next case.
        for (const char *name : c.switches) env.push_back(std::make_unique<Scoped_cat_env>(name, "1"));
        Box_model probe = box_model(GetParam());
        std::vector<int> boundary = cat_face_indices(probe.box);
        // Drops the last face from the list. The default shell table follows with {5}, so the
        // table is not what fails.
        if (c.open_box) boundary.pop_back();
        Box_model b = box_model(GetParam(), {}, {}, boundary);
        Open_model_file file("switches", b.m);
        ASSERT_EQ(file.select(1), 0);
        Exact_block r(400);
        int n = 1;
        EXPECT_EQ(RD_volume_CATIA(1, b.volume.element, r.gco_ids.data(), 3, r.data(), &n), c.result)
            << progress.text();
        r.n() = n;
        EXPECT_EQ(r.type(1), c.type);
        if (c.type == 0) {
            EXPECT_EQ(n, 1);
            EXPECT_EQ(r.used(1), 0);
            // A volume given up stays unread in the map, not consumed.
            EXPECT_EQ(r.gco_ids[b.volume.element], -1);
        } else {
            EXPECT_EQ(face_count(r.brep(1)), c.open_box ? 5 : 6);
        }
    }
}

// The part kind becomes the suffix of the test name, so a failure shows at once which encoding it
// concerns.
INSTANTIATE_TEST_SUITE_P(Encodings, CatExactSolids, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "MVS" : "AIX"; });

// ---- whole-model reads ------------------------------------------------------------------------

namespace {

// Reads whole model files through the read fixture, so the walk over the workspace, the map and
// the order of the passes are tested along with the solid readers.
class Exact_read : public Cat_read_fixture {
protected:
    void SetUp() override
    {
        Cat_read_fixture::SetUp();
        // Set after the base class has set up, so this value stands whatever the base does.
        gco_progress_globals.read_ents = 1;
    }
    // Counts slots that hold both a header and data, in slot order. Ids are appended without
    // clearing the list, so a list must come in empty. Several tests rely on the slot order being
    // the order of reading.
    int of_type(int type, std::vector<int> *ids = nullptr) const
    {
        int n = 0;
        for (int k = 0; k < block.num_ents; ++k)
            if (block.gco_data[k].header && block.gco_data[k].entity && block.gco_data[k].header->entity_type == type) {
                ++n;
                if (ids) ids->push_back(k);
            }
        return n;
    }
};

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    // Goes on one character after each match, so overlapping ones would count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// SOLIDE S of three boxes and SOLIDE ONE of one transparent box with mass
// properties, all in the master workspace.
Cat_model_image solides_model(int mvs, int *s, int *one)
{
    Cat_model_image m = cat_new_model("KS SOLIDES", mvs);
    std::vector<int> ring, bodies;
    for (int k = 0; k < 4; ++k) {
        // The boxes stand at x = 0, 3, 6 and 9. The last spans 9 to 10, which fits the centre of
        // gravity (9.5, 0.5, 0.5) stored below.
        const Cat_box_refs box = cat_add_box(m, {{3.0 * k, 0, 0}, {1, 1, 1}});
        ring.insert(ring.end(), box.ring.begin(), box.ring.end());
        // The volumes are not put into the ring; the walk reaches them only through the body lists
        // of the two SOLIDE elements.
        bodies.push_back(cat_add_box_volume(m, box).index);
    }
    const Cat_elem_ref three = cat_add_solide(m, {bodies[0], bodies[1], bodies[2]}, "S", 5);
    const Cat_elem_ref single = cat_add_solide(
        m, {bodies[3]}, "ONE", 6, {cat_mass_props_subrecord(1.0, 6.0, {9.5, 0.5, 0.5}, mvs), cat_transparency_subrecord(true)});
    ring.push_back(three.index);
    ring.push_back(single.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    *s = three.element;
    *one = single.element;
    return m;
}

}  // namespace

TEST_F(Exact_read, SolideBodiesBecomeNamedSolidsWithTheirSolidesProperties)
{
    // This fixture has no parameter, so the two encodings are a loop. The message offset and the
    // free_block at the end keep the passes apart.
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        translator_options.mprops = MPROPS_ON;
        const size_t earlier = progress_text().size();
        int s = 0, one = 0;
        ASSERT_EQ(read_model(write_model("solides.model", solides_model(mvs, &s, &one))), 0) << progress_text();
        std::vector<int> solids;
        ASSERT_EQ(of_type(GCO_BSOLID, &solids), 4) << progress_text();
        // The first body takes the plain name, later ones add '#' and their rank counted from 1. A
        // single body therefore has no suffix.
        const std::string names[4] = {"S", "S#1", "S#2", "ONE"};
        for (int k = 0; k < 4; ++k) {
            const int id = solids[static_cast<size_t>(k)];
            char tag[96] = "";
            ASSERT_EQ(copy_tag_attribute(block.gco_data, id, tag, sizeof tag), 0);
            EXPECT_EQ(std::string(tag), names[k]);
            // All bodies carry the number of their SOLIDE, not that of the volume they were read
            // from.
            EXPECT_EQ(block.gco_data[id].he_id, k < 3 ? s : one);
            int position = 0;
            // Only ONE gets validation properties. The stored values describe a whole SOLIDE, so
            // with the three bodies of S they could not be given to any one of them.
            EXPECT_EQ(find_attribute(block.gco_data, id, 80001, &position) == 0, k == 3);
            if (k == 3) {
                // Volume, surface area and the centre of gravity.
                const Gco_attribute &a = block.gco_data[id].attributes->records[position];
                ASSERT_EQ(a.count, 5);
                const double expected[5] = {1.0, 6.0, 9.5, 0.5, 0.5};
                for (int v = 0; v < 5; ++v) EXPECT_DOUBLE_EQ(a.values[v].d, expected[v]);
            }
            const auto *brep = static_cast<const Gco_brep *>(block.gco_data[id].entity);
            EXPECT_EQ(face_count(brep), 6);
            // Transparency is stored on SOLIDE ONE and has to travel down to the faces of its
            // body; position is reused as scratch here.
            EXPECT_EQ(find_attribute(block.gco_data, brep->faceid[0], 99991006, &position) == 0, k == 3);
        }
        const std::string text = progress_text().substr(earlier);
        // Written once for the SOLIDE, not once for each of its three bodies.
        EXPECT_EQ(occurrences(text, "Warning: Unable to read mass props for solid S\ncatia id " + std::to_string(s) +
                                        " as consists of more than 1 volume\n"),
                  1)
            << text;
        EXPECT_NE(text.find("Validation props for solid ONE catia id " + std::to_string(one)), std::string::npos);
        // Four boxes of six faces, none read a second time as a loose face.
        EXPECT_EQ(of_type(GCO_FACE), 24);
        free_block();
    }
}

TEST_F(Exact_read, FeatureReportRunsOnceAfterTheSolides)
{
    // With the feature report asked for, every brep solid is summed up once
    // (no face carries a feature here, so with 0 primitives).
    translator_options.face_feat_attr = 1;
    translator_options.debug_level = 21;
    cat_debug_level = 21;
    gco_progress_globals.debug = 1;
    int s = 0, one = 0;
    // The result is kept and the debug level reset before the assertion, because a failing ASSERT
    // leaves the test at once.
    const int r = read_model(write_model("features.model", solides_model(0, &s, &one)));
    cat_debug_level = 0;
    ASSERT_EQ(r, 0) << progress_text();
    std::vector<int> solids;
    ASSERT_EQ(of_type(GCO_BSOLID, &solids), 4);
    // Exactly one line for each solid: a second run of the report, for instance after each SOLIDE,
    // would repeat it.
    for (int id : solids)
        EXPECT_EQ(occurrences(progress_text(), "<FEAT> : Solid " + std::to_string(id) +
                                                   " : Feature attribute information (pre-sort): 0 primitives stored \n"),
                  1)
            << id;
    free_block();
}

namespace {

// The point given is the middle of a unit cuboid, so cuboid_at(0) reaches from -0.5 to 0.5 along
// x.
Cat_primitive_def cuboid_at(double x)
{
    Cat_primitive_def d;
    d.subtype = 3;
    d.doubles = cat_cuboid_doubles({x, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    return d;
}

// A CSG solid of one macro primitive whose detail holds `count` CSG solids
// of one cuboid each.
Cat_model_image macro_model(int count, int mvs)
{
    Cat_model_image m = cat_new_model("KS MACRO", mvs);
    std::vector<int> detail_ring;
    for (int k = 0; k < count; ++k) {
        // A spacing of 2 leaves a gap of 1 between neighbouring unit cuboids.
        const Cat_elem_ref prim = cat_add_primitive(m, cuboid_at(2.0 * k));
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "PART." + std::to_string(k + 1));
        cat_show_element(m, solid.index, 5);
        // Only the solids are listed in the detail; each primitive is reached from its solid. With
        // a count of 0 the detail exists but is empty.
        detail_ring.push_back(solid.index);
    }
    const int detail = cat_add_workspace(m, {detail_ring});
    Cat_primitive_def macro;
    macro.subtype = 20;
    macro.doubles = {0.0};
    // The macro holds no shape of its own, only the number of the workspace that supplies it.
    macro.referenced = detail;
    const Cat_elem_ref prim = cat_add_primitive(m, macro);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "MACRO.1");
    cat_show_element(m, solid.index, 5);
    // The master workspace lists the outer solid alone, so the solids of the detail can enter the
    // block only through the macro.
    cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
    return m;
}

}  // namespace

TEST_F(Exact_read, TextsOfASolideFollowEachOfItsSolids)
{
    // The texts of a SOLIDE are read after each solid made of its bodies.
    for (int nbodies : {1, 2}) {
        SCOPED_TRACE(nbodies);
        // Releases what the previous pass read before the block is used again.
        free_block();
        Cat_model_image m = cat_new_model("KS SOLIDE TEXT", 0);
        std::vector<int> ring, bodies;
        for (int k = 0; k < nbodies; ++k) {
            const Cat_box_refs box = cat_add_box(m, {{3.0 * k, 0, 0}, {1, 1, 1}});
            ring.insert(ring.end(), box.ring.begin(), box.ring.end());
            bodies.push_back(cat_add_box_volume(m, box).index);
        }
        Cat_text_def label;
        label.position = {1, 2, 3};
        label.chars = "LABEL";
        // The label is stored once, on the SOLIDE, in the encoding of the model.
        const Cat_elem_ref solide = cat_add_solide(m, bodies, "T", 5, {cat_text_subrecord({label}, m.mvs)});
        ring.push_back(solide.index);
        cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
        ASSERT_EQ(read_model(write_model("solide_text.model", m)), 0) << progress_text();
        std::vector<int> solids, texts;
        ASSERT_EQ(of_type(GCO_BSOLID, &solids), nbodies) << progress_text();
        ASSERT_EQ(of_type(37, &texts), nbodies) << progress_text();
        for (int k = 0; k < nbodies; ++k) {
            const int text = texts[static_cast<size_t>(k)];
            // With two bodies the slots must run solid, text, solid, text: each text lies after
            // its own solid and before the next one.
            EXPECT_GT(text, solids[static_cast<size_t>(k)]);
            if (k + 1 < nbodies) {
                EXPECT_LT(text, solids[static_cast<size_t>(k) + 1]);
            }
            EXPECT_EQ(block.gco_data[text].he_id, solide.element);
            const auto *dim = static_cast<const Gco_dimension2 *>(block.gco_data[text].entity);
            ASSERT_NE(dim, nullptr);
            ASSERT_EQ(dim->text[0]->stxt[0]->string->nchars, 5);
            // The character count and the first letter show that the text itself came through, not
            // just an empty record.
            EXPECT_EQ(dim->text[0]->stxt[0]->string->gco_chars[0], 'L');
        }
    }
}

// Covers a detail of three solids, of one and of none, and then three again with smart solids in
// the other encoding.
TEST_F(Exact_read, MacroPrimitiveUnitesTheCsgSolidsOfItsDetail)
{
    ASSERT_EQ(read_model(write_model("macro3.model", macro_model(3, 0))), 0) << progress_text();
    std::vector<int> csols;
    of_type(GCO_CSOL, &csols);
    int unions = 0;
    for (int id : csols) {
        const auto *c = static_cast<const Gco_csol *>(block.gco_data[id].entity);
        // Uniting three operands takes two operations, and the result belongs to a group. Those
        // two marks pick the union out from the outer solid and the operands.
        if (c->count != 2 || block.gco_data[id].header->usage != 'g') continue;
        ++unions;
        EXPECT_EQ(c->nodes[0], 1);
        EXPECT_EQ(c->nodes[3], 1);
        // The second operation takes -1, the result of the first, in place of a slot: (a + b) + c,
        // with a, b and c in nodes 1, 2 and 5.
        EXPECT_EQ(c->nodes[4], -1);
        EXPECT_EQ(c->node_values[0], 1);
        EXPECT_EQ(c->node_values[1], 1);
        for (int operand : {c->nodes[1], c->nodes[2], c->nodes[5]}) {
            ASSERT_GT(operand, 0);
            // The operands are solids of the detail. They are marked 'g' like the union, as parts
            // of something larger.
            EXPECT_EQ(block.gco_data[operand].header->entity_type, GCO_CSOL);
            EXPECT_EQ(block.gco_data[operand].header->usage, 'g');
        }
    }
    EXPECT_EQ(unions, 1) << progress_text();
    EXPECT_NE(progress_text().find("macro primitive processed"), std::string::npos) << progress_text();
    free_block();

    ASSERT_EQ(read_model(write_model("macro1.model", macro_model(1, 0))), 0) << progress_text();
    EXPECT_NE(progress_text().find("macro primitive processed"), std::string::npos) << progress_text();
    {
        // The macro stands for the detail's one csol itself: no union.
        std::vector<int> ids;
        ASSERT_EQ(of_type(GCO_CSOL, &ids), 2) << progress_text();
        // The outer solid has the lower slot although its operand is read as part of it.
        const auto *outer = static_cast<const Gco_csol *>(block.gco_data[ids[0]].entity);
        ASSERT_EQ(outer->count, 1);
        EXPECT_EQ(outer->nodes[1], ids[1]);
        EXPECT_EQ(block.gco_data[ids[1]].header->usage, 'g');
    }
    free_block();

    // A detail without CSG solids gives the macro nothing to stand for: a
    // primitive not read, and its solid is dropped.
    ASSERT_EQ(read_model(write_model("macro0.model", macro_model(0, 0))), 0) << progress_text();
    // The model still reads with status 0: the failure costs only the solid that holds the macro.
    EXPECT_NE(progress_text().find("ERROR  : CSG solid primitive not read"), std::string::npos) << progress_text();
    EXPECT_EQ(of_type(GCO_CSOL), 0) << progress_text();
    free_block();

    // With smart solids each CSG solid keeps a local-solid table while its
    // history is read; the solids of the macro's detail are read inside the
    // outer solid's history and must leave its table alone.
    translator_options.smart = 1;
    ASSERT_EQ(read_model(write_model("macro_smart.model", macro_model(3, 1))), 0) << progress_text();
    EXPECT_NE(progress_text().find("macro primitive processed"), std::string::npos) << progress_text();
}

namespace {

// A SOLIDE that is a CSG solid as well: its history one cuboid, its body
// list the volume of a unit box whose lines, planes and faces lie in the
// master workspace beside it.
Cat_model_image csg_solide_model(Cat_box_refs *box, Cat_elem_ref *solide)
{
    // The box's own elements go into the ring beside the SOLIDE, so they would turn up as loose
    // geometry unless something marks them as consumed.
    Cat_model_image m = cat_new_model("KS CSG SOLIDE", 0);
    *box = cat_add_box(m, {});
    std::vector<int> ring = box->ring;
    const Cat_elem_ref volume = cat_add_box_volume(m, *box);
    const Cat_elem_ref prim = cat_add_primitive(m, cuboid_at(0));
    *solide = cat_add_csg_solid(m, {1}, {prim.index}, "BOTH");
    // The body list is a separate element, linked by hand: the SOLIDE's link 1 leads to the list
    // and the list's link 1 to the volume. Neither list nor volume is in the ring.
    const Cat_elem_ref list = cat_add_element(m, 254, 1, 1);
    cat_set_link(m, list.index, 1, volume.index);
    cat_set_link(m, solide->index, 1, list.index);
    cat_show_element(m, solide->index, 5);
    ring.push_back(solide->index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

}  // namespace

// Calls the marking step directly on an opened model. What it has to do is put 0 into the map for
// all that the SOLIDE's bodies are made of, so that the later passes skip it.
TEST_F(Exact_read, UnreadSolideConsumesItsFacesSupportsAndEdgeCurves)
{
    Cat_box_refs box;
    Cat_elem_ref solide{};
    // The model is built in the argument, which also fills box and solide; they are valid only
    // from here on.
    Open_model_file file("nosolide", csg_solide_model(&box, &solide));
    ASSERT_EQ(file.select(1), 0);
    // The body list is found whatever the option csg_entity makes of its
    // body records.
    for (int csg_entity : {0, 1}) {
        translator_options.csg_entity = csg_entity;
        int count = -1;
        count_solid_bodies(solide.element, &count);
        EXPECT_EQ(count, 1) << csg_entity;
    }
    // Back to 0, so the marking below does not run under the last value of the loop.
    translator_options.csg_entity = 0;
    std::vector<int> gco_ids(100001, -1);
    gco_ids[0] = -100000;
    EXPECT_EQ(set_nosolide_gco(1, solide.element, gco_ids.data()), 0);
    for (const auto *refs : {&box.faces, &box.planes, &box.lines})
        for (const Cat_elem_ref &e : *refs) EXPECT_EQ(gco_ids[static_cast<size_t>(e.element)], 0) << e.element;
    // The SOLIDE itself is left unmarked by this call.
    EXPECT_EQ(gco_ids[static_cast<size_t>(solide.element)], -1);
    int marked = 0;
    for (size_t k = 1; k < gco_ids.size(); ++k) marked += gco_ids[k] == 0;
    // Six faces, six planes and twelve lines. Counting the whole map shows that nothing else was
    // marked.
    EXPECT_EQ(marked, 6 + 6 + 12);
}

TEST_F(Exact_read, CsgSolideIsReadAsBrepOnlyWithCsgBrep)
{
    // The option stays on for both passes, so that csg_brep is the only difference between them.
    translator_options.smart = 1;
    for (int csg_brep : {0, 1}) {
        SCOPED_TRACE(csg_brep);
        free_block();
        translator_options.csg_brep = csg_brep;
        Cat_box_refs box;
        Cat_elem_ref solide{};
        ASSERT_EQ(read_model(write_model("csg_solide.model", csg_solide_model(&box, &solide))), 0) << progress_text();
        std::vector<int> csols, breps;
        ASSERT_EQ(of_type(GCO_CSOL, &csols), 1) << progress_text();
        const auto *csol = static_cast<const Gco_csol *>(block.gco_data[csols[0]].entity);
        // Without csg_brep the box is consumed by the CSG solid alone: none
        // of its faces, planes or lines stands on its own.
        EXPECT_EQ(of_type(GCO_BSOLID, &breps), csg_brep) << progress_text();
        // Multiplying by the option gives 6 or 0.
        EXPECT_EQ(of_type(GCO_FACE), 6 * csg_brep);
        EXPECT_EQ(of_type(GCO_STRING) > 0, csg_brep == 1);
        EXPECT_EQ(of_type(GCO_PLANE) > 0, csg_brep == 1);
        if (csg_brep) {
            EXPECT_EQ(block.gco_data[breps[0]].he_id, solide.element);
            // The brep is not an entity on its own here: it is marked as part of the CSG solid,
            // which names its slot in vals.
            EXPECT_EQ(block.gco_data[breps[0]].header->usage, 'g');
            ASSERT_EQ(csol->nvals, 1);
            EXPECT_EQ(csol->vals[0], breps[0]);
        }
    }
}

TEST_F(Exact_read, ImportPrimitiveWithoutALocalSolidIsNotRead)
{
    // Feature mode reads import primitives; no local solid holds this one,
    // so it is a primitive not read and its solid is dropped.
    translator_options.smart = 1;
    Cat_model_image m = cat_new_model("KS IMPORT", 0);
    Cat_primitive_def import;
    import.subtype = 46;
    import.doubles = {0.0};
    // The primitive is complete as an element; what is absent is a local solid of the outer solid
    // from which its shape could be taken.
    const Cat_elem_ref prim = cat_add_primitive(m, import);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "IMPORT.1");
    cat_show_element(m, solid.index, 5);
    cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
    // Again the model as a whole succeeds, and only the message and the absent solids show the
    // failure.
    ASSERT_EQ(read_model(write_model("import.model", m)), 0) << progress_text();
    EXPECT_NE(progress_text().find("ERROR  : CSG solid primitive not read"), std::string::npos) << progress_text();
    EXPECT_EQ(of_type(GCO_CSOL), 0) << progress_text();
    EXPECT_EQ(of_type(GCO_PSOL), 0) << progress_text();
}

TEST_F(Exact_read, VolumePrimitiveIsPlacedAndStandsAsAVolumePsol)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        Cat_model_image m = cat_new_model("KS VOLUME PRIMITIVE", mvs);
        // The box's ring is not put into the workspace. Its faces are reached only through the
        // volume that the primitive names.
        const Cat_box_refs box = cat_add_box(m, {});
        const Cat_elem_ref volume = cat_add_csg_volume(m, cat_face_indices(box));
        Cat_primitive_def def;
        def.subtype = 16;
        def.doubles = {0.0};
        def.referenced = volume.index;
        // Both transforms are nine matrix values followed by the translation: this one moves by 10
        // along x, the placement below by 5 along z.
        def.trasfc = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
        def.placement = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5};
        const Cat_elem_ref prim = cat_add_primitive(m, def);
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "VOL.1");
        cat_show_element(m, solid.index, 5);
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
        ASSERT_EQ(read_model(write_model("volume_primitive.model", m)), 0) << progress_text();
        std::vector<int> psols, breps;
        of_type(GCO_PSOL, &psols);
        ASSERT_EQ(of_type(GCO_BSOLID, &breps), 1) << progress_text();
        ASSERT_EQ(psols.size(), 1u) << progress_text();
        const auto *psol = static_cast<const Gco_psol *>(block.gco_data[psols[0]].entity);
        EXPECT_EQ(psol->kind, PSOL_VOLUME);
        EXPECT_EQ(psol->id, breps[0]);
        // The psol carries the number of the CSG solid, not that of the primitive or the volume.
        EXPECT_EQ(block.gco_data[psols[0]].he_id, solid.element);
        EXPECT_EQ(block.gco_data[breps[0]].header->usage, 'g');
        // traspa undoes the placement (z - 5), then trasfc moves by x + 10.
        std::vector<int> vertices;
        of_type(GCO_VERTEX, &vertices);
        ASSERT_FALSE(vertices.empty());
        for (int v : vertices) {
            const auto *vertex = static_cast<const Gco_vertex *>(block.gco_data[v].entity);
            // The unit box runs from 0 to 1, so x must end up between 10 and 11 and z between -5
            // and -4. Applying the placement instead of undoing it would put z between 5 and 6.
            EXPECT_GE(vertex->org[0], 10.0 - 1e-9);
            EXPECT_LE(vertex->org[0], 11.0 + 1e-9);
            EXPECT_LE(vertex->org[2], -4.0 + 1e-9);
        }
        free_block();
    }
    // A volume primitive that names no volume.
    Cat_model_image m = cat_new_model("KS VOLUME PRIMITIVE", 0);
    Cat_primitive_def def;
    def.subtype = 16;
    def.doubles = {0.0};
    // The definition leaves the reference unset, so the read fails at the primitive and must leave
    // neither psol nor csol.
    const Cat_elem_ref prim = cat_add_primitive(m, def);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "VOL.2");
    cat_show_element(m, solid.index, 5);
    cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
    // The passes above have already written messages, so only the text from here on is searched.
    const size_t before = progress_text().size();
    ASSERT_EQ(read_model(write_model("volume_primitive.model", m)), 0) << progress_text();
    const std::string text = progress_text().substr(before);
    EXPECT_NE(text.find("Error: reading volume data - solid " + std::to_string(solid.element) + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(of_type(GCO_PSOL), 0);
    EXPECT_EQ(of_type(GCO_CSOL), 0);
}

TEST_F(Exact_read, DamagedBodyListFailsItsSolideAloneAndDetailFacesBecomeBodies)
{
    Cat_model_image m = cat_new_model("KS BAD SOLIDE", 0);
    std::vector<int> ring;
    const Cat_box_refs box = cat_add_box(m, {});
    ring.insert(ring.end(), box.ring.begin(), box.ring.end());
    const Cat_elem_ref good = cat_add_solide(m, {cat_add_box_volume(m, box).index}, "GOOD", 5);
    // A SOLIDE whose body list record is too short to hold a body.
    const Cat_elem_ref bare = cat_add_solide(m, {}, "BARE", 5);
    // The damaged SOLIDE comes first in the ring, so GOOD is only read if the walk goes on after
    // the failure.
    ring.push_back(bare.index);
    ring.push_back(good.index);
    // A detail of two faces placed by a space ditto: its face pass makes a
    // one-face body of each.
    const Cat_box_refs loose = cat_add_box(m, {{5, 0, 0}, {1, 1, 1}});
    // The detail lists just the two faces. Their planes and lines are reached through them.
    const int detail = cat_add_workspace(m, {{loose.faces[0].index, loose.faces[1].index}});
    cat_name_workspace(m, detail, "LOOSE");
    // An identity placement: the ditto is there to have the detail read, not to move it.
    const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const Cat_elem_ref ditto = cat_add_space_ditto(m, detail, placement);
    cat_show_element(m, ditto.index, 0);
    ring.push_back(ditto.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    ASSERT_EQ(read_model(write_model("bad_solide.model", m)), 0) << progress_text();
    EXPECT_NE(progress_text().find("Error: counting number of bodies in solid\n"), std::string::npos);
    std::vector<int> solids, open;
    ASSERT_EQ(of_type(GCO_BSOLID, &solids), 1) << progress_text();
    EXPECT_EQ(block.gco_data[solids[0]].he_id, good.element);
    EXPECT_EQ(of_type(GCO_OPEN_SOLID, &open), 2) << progress_text();
    for (int id : open) {
        EXPECT_EQ(face_count(static_cast<const Gco_brep *>(block.gco_data[id].entity)), 1);
        // These bodies stand alone, unlike the parts of a solid marked 'g'.
        EXPECT_EQ(block.gco_data[id].header->usage, 'n');
    }
}

// Masking off a SOLIDE must not release its contents. If its faces were only left unread, the
// later pass would turn the 18 faces of its three boxes into open solids.
TEST_F(Exact_read, SolideWhoseTagIsMaskedOffIsConsumedWithoutEntities)
{
    int s = 0, one = 0;
    ASSERT_EQ(apply_mask_file("OFF TAG S\n"), 1);
    ASSERT_EQ(read_model(write_model("masked.model", solides_model(0, &s, &one))), 0) << progress_text();
    std::vector<int> solids;
    ASSERT_EQ(of_type(GCO_BSOLID, &solids), 1) << progress_text();
    EXPECT_EQ(block.gco_data[solids[0]].he_id, one);
    // Only ONE's faces and lines: those of S stay consumed.
    EXPECT_EQ(of_type(GCO_FACE), 6);
    // The twelve lines of ONE's box; the 36 lines of S do not appear.
    EXPECT_EQ(of_type(GCO_STRING), 12);
    EXPECT_EQ(of_type(GCO_OPEN_SOLID), 0);
}

namespace {

// One box volume as the only body of SOLIDE S (or as the volume of the
// local solid that an import primitive of smart solid SMART.1 reads), all
// in the master workspace; the body's INDEX record out.
Cat_model_image one_body_model(bool import, int *body)
{
    // The body's index is handed out so that the test can change the INDEX record before the model
    // is written.
    Cat_model_image m = cat_new_model("KS ONE BODY", 0);
    const Cat_box_refs box = cat_add_box(m, {});
    std::vector<int> ring = box.ring;
    const Cat_elem_ref volume = cat_add_box_volume(m, box);
    *body = volume.index;
    if (!import) {
        ring.push_back(volume.index);
        ring.push_back(cat_add_solide(m, {volume.index}, "S", 5).index);
        cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
        return m;
    }
    Cat_primitive_def def;
    def.subtype = 46;
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {cat_add_primitive(m, def).index}, "SMART.1");
    const Cat_elem_ref local = cat_add_local_solid(m, {1}, {volume.index});
    // The smart solid's local solids form a ring of their own, which starts with an element of
    // type 17; the local solid that holds the volume comes after it.
    cat_set_local_solid_ring(m, solid.index, {cat_add_element(m, 17, 0, 2).index, local.index});
    // Only the smart solid is placed in the master workspace. Box and volume are left out, so a
    // solid in the block can only come from the import.
    cat_show_in_master(m, {solid});
    return m;
}

}  // namespace

TEST_F(Exact_read, SolideThatTheWalkYieldsAgainIsReadOnce)
{
    // A ring whose SOLIDE names itself as the next element: the walk hands
    // it over at every step, and csg_brep takes it while it is read.
    translator_options.csg_brep = 1;
    Cat_model_image m = cat_new_model("KS SOLIDE RING", 0);
    const Cat_box_refs box = cat_add_box(m, {});
    std::vector<int> ring = box.ring;
    const int body = cat_add_box_volume(m, box).index;
    ring.push_back(body);
    const Cat_elem_ref solide = cat_add_solide(m, {body}, "S", 5);
    ring.push_back(solide.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    // Has to follow the call that lays out the workspace, since it overwrites the link to the next
    // element in a ring already made.
    cat_set_ring_next(m, solide.index, solide.index);
    // The result is not checked: what matters is that the walk ends and the SOLIDE was evaluated
    // once.
    read_model(write_model("solide_ring.model", m));
    EXPECT_EQ(occurrences(progress_text(), "Solide S brep evaluation.\n"), 1) << progress_text();
    EXPECT_EQ(of_type(GCO_BSOLID), 1) << progress_text();
}

// The names are formed as for a named SOLIDE, with an empty base: the first body gets an empty
// name and the others just '#' and their rank.
TEST_F(Exact_read, BodiesOfAnUnnamedSolideAreNamedByTheirRank)
{
    Cat_model_image m = cat_new_model("KS UNNAMED", 0);
    std::vector<int> ring, bodies;
    for (int k = 0; k < 3; ++k) {
        const Cat_box_refs box = cat_add_box(m, {{3.0 * k, 0, 0}, {1, 1, 1}});
        ring.insert(ring.end(), box.ring.begin(), box.ring.end());
        bodies.push_back(cat_add_box_volume(m, box).index);
    }
    ring.push_back(cat_add_solide(m, bodies, "", 5).index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    ASSERT_EQ(read_model(write_model("unnamed.model", m)), 0) << progress_text();
    std::vector<int> solids;
    ASSERT_EQ(of_type(GCO_BSOLID, &solids), 3) << progress_text();
    const std::string names[3] = {"", "#1", "#2"};
    for (int k = 0; k < 3; ++k) {
        // Starts as "?", so the empty name of the first body has to be written by the call and
        // cannot be a buffer left as it was.
        char tag[96] = "?";
        EXPECT_EQ(copy_tag_attribute(block.gco_data, solids[static_cast<size_t>(k)], tag, sizeof tag), 0) << k;
        EXPECT_EQ(std::string(tag), names[k]);
    }
}

TEST_F(Exact_read, FlaggedBodyAndVolumePointersAreMaskedUnderTheFullDataSwitch)
{
    // The DATA pointer of the SOLIDE's body, or of the volume an import
    // reads, carries a flag byte on top: under KS_QRN_FULL_DRA the low 24
    // bits name the element; without it the whole word names none.
    translator_options.smart = 1;
    for (bool import : {false, true})
        for (bool masked : {true, false}) {
            SCOPED_TRACE(std::string(import ? "import" : "SOLIDE") + (masked ? " masked" : " whole"));
            // Holds the switch only in the masked passes; it is destroyed at the end of each pass,
            // so the next one starts without it.
            std::optional<Scoped_cat_env> dra;
            if (masked) dra.emplace("KS_QRN_FULL_DRA", "1");
            free_block();
            int body = 0;
            Cat_model_image m = one_body_model(import, &body);
            // Word 5 is the DATA pointer. 0x00001234, say, becomes 0x01001234, and keeping the low
            // 24 bits gives the original back.
            cat_set_index_word(m, body, 5, cat_get_index_word(m, body, 5) | 0x01000000u);
            const size_t before = progress_text().size();
            read_model(write_model("flagged_body.model", m));
            const std::string text = progress_text().substr(before);
            // The outcome is the same on both paths: one solid with the mask, none without it.
            // Only the import adds a psol.
            EXPECT_EQ(of_type(GCO_BSOLID), masked ? 1 : 0) << text;
            EXPECT_EQ(of_type(GCO_PSOL), masked && import ? 1 : 0) << text;
            if (!masked) {
                // The two paths report the same failure in different words: the import as a
                // primitive not read, the SOLIDE as a body not processed.
                EXPECT_TRUE(contains(text, import ? "CSG solid primitive not read" : "Error: processing body")) << text;
            }
        }
}

TEST_F(Exact_read, SkinsOfOneSkdPassSumTheirFacesMassProperties)
{
    translator_options.mprops = MPROPS_ON;
    Cat_model_image m = cat_new_model("KS SKIN PROPS", 1);
    Cat_box_def open_box;
    open_box.skip = 1;
    open_box.mass_props = true;
    const Cat_box_refs box = cat_add_box(m, open_box);
    // A copy of the first definition, so this box also lacks its top and carries mass properties
    // on its faces; only its place differs.
    Cat_box_def far = open_box;
    far.low = {10, 0, 0};
    const Cat_box_refs other = cat_add_box(m, far);
    const Cat_elem_ref first = cat_add_skin_element(m, cat_face_indices(box));
    const Cat_elem_ref second = cat_add_skin_element(m, cat_face_indices(other));
    cat_show_element(m, first.index, 4, true);
    cat_show_element(m, second.index, 4, true);
    const Cat_elem_ref skd = cat_add_skd_element(m, {first.index});
    const Cat_elem_ref skd2 = cat_add_skd_element(m, {second.index});
    cat_show_element(m, skd.index, 4);
    cat_show_element(m, skd2.index, 4);
    // Only the Skd elements join the ring. The skins are reached through them, one for each Skd.
    std::vector<int> ring = box.ring;
    ring.insert(ring.end(), other.ring.begin(), other.ring.end());
    ring.push_back(skd.index);
    ring.push_back(skd2.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    ASSERT_EQ(read_model(write_model("skin_props.model", m)), 0) << progress_text();
    std::vector<int> skins;
    ASSERT_EQ(of_type(GCO_OPEN_SOLID, &skins), 2) << progress_text();
    // Five unit faces of an open box (its top left out): total area 5, the
    // centre the mean of theirs; each skin sums its own faces only.
    const double expected[2][5] = {{5, 5, 0.5, 0.5, 0.4}, {5, 5, 10.5, 0.5, 0.4}};
    // The height of the centre is (0 + 4 * 0.5) / 5 = 0.4, from the bottom and four sides. Sums
    // carried over from the first skin would give the second an area of 10 and a centre at x =
    // 5.5.
    for (int k = 0; k < 2; ++k) {
        int position = 0;
        ASSERT_EQ(find_attribute(block.gco_data, skins[static_cast<size_t>(k)], 80001, &position), 0);
        const Gco_attribute &a = block.gco_data[skins[static_cast<size_t>(k)]].attributes->records[position];
        ASSERT_EQ(a.count, 5);
        for (int v = 0; v < 5; ++v) EXPECT_NEAR(a.values[v].d, expected[k][v], 1e-9);
    }
    // The message gives the number of the Skd, not of the skin, and has two blanks where a name
    // would stand.
    EXPECT_NE(progress_text().find("Validation props for skin  catia id " + std::to_string(skd.element)),
              std::string::npos);
}

TEST_F(Exact_read, MacroPrimitiveIsPlacedOnce)
{
    // The macro's placement is its own ditto transform (the one sub-record
    // 2 of the element): a move of 5 along x places the detail's cuboid,
    // whose corner lies at -0.5, once in either ditto mode.
    struct Case {
        int keep;
        double corner;   // the cuboid read for the macro
        double ditto;    // the ditto's translation, keep mode
    };
    // With keep 0 the move is worked into the geometry, and the corner goes from -0.5 to 4.5. With
    // keep 1 the cuboid stays where it was and a ditto carries the 5. Applying the move twice
    // would show as 9.5, or as a moved cuboid under a ditto.
    for (const Case c : {Case{0, 4.5, 0}, Case{1, -0.5, 5.0}}) {
        SCOPED_TRACE(c.keep);
        free_block();
        translator_options.ditto_structure = c.keep;
        Cat_model_image m = cat_new_model("KS MACRO PLACED", 0);
        const Cat_elem_ref prim = cat_add_primitive(m, cuboid_at(0.0));
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "PART.1");
        cat_show_element(m, solid.index, 5);
        Cat_primitive_def macro;
        macro.subtype = 20;
        macro.doubles = {0.0};
        macro.referenced = cat_add_workspace(m, {{solid.index}});
        // A plain move of 5 along x; the nine values before it are the identity.
        macro.trasfc = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
        const Cat_elem_ref outer = cat_add_csg_solid(m, {1}, {cat_add_primitive(m, macro).index}, "MACRO.1");
        cat_show_element(m, outer.index, 5);
        cat_set_master_workspace(m, cat_add_workspace(m, {{outer.index}}));
        ASSERT_EQ(read_model(write_model("macro_placed.model", m)), 0) << progress_text();
        int cuboids = 0, dittos = 0;
        for (int id = 0; id < block.num_ents; ++id) {
            const Gco_data &r = block.gco_data[id];
            // Slots without a header or data are passed over, since both are used below.
            if (!r.header || !r.entity) continue;
            if (r.header->entity_type == GCO_PSOL && static_cast<const Gco_psol *>(r.entity)->kind == PSOL_PPIPED) {
                ++cuboids;
                const auto *box = static_cast<const Gco_ppipd *>(static_cast<const Gco_psol *>(r.entity)->data);
                EXPECT_NEAR(box->origin[0], c.corner, 1e-12);
            }
            if (r.header->entity_type == GCO_DITTO) {
                ++dittos;
                EXPECT_NEAR(static_cast<const Gco_ditto *>(r.entity)->translation[0], c.ditto, 1e-12);
            }
        }
        // The totals are needed as well, because the checks in the loop say nothing when no cuboid
        // or ditto turns up.
        EXPECT_EQ(cuboids, 1);
        EXPECT_EQ(dittos, c.keep);
    }
}
