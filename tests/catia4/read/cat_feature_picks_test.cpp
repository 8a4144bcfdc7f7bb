// The pick side of feature primitives read from builder models: the pick
// records of fillets and face features (functional edges, duplicates and
// gaps, kinds kept per feature, links that name faces directly), the edge
// curves of a feature stored once each and joined into paths, and the
// run-wide list of fillet and chamfer values.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_features.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_feature_builder.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Gives the tests one route: build a model image in memory, let open write it to disk and open it
// as a CATIA model, then call a pick reader or an edge store and compare the result with the block
// and the progress text. Tests that loop over several models free the block at the end of each
// pass, so counts and ids of one case do not run into the next.
class Feature_pick_test : public Cat_read_fixture {
protected:
    // The log is opened before the model, so messages from the opening itself also land in the
    // text that progress_text returns. ASSERT_EQ needs a function returning void, and on failure
    // it leaves open but not the test that called it.
    void open(const Cat_model_image &m, const char *name)
    {
        open_progress(std::string(name) + ".log", false);
        ASSERT_EQ(open_model(write_model(std::string(name) + ".model", m)), 0);
    }
    // A fillet psol with an empty feature record in a new slot; its id.
    int add_fillet_psol()
    {
        // One free slot is enough here, because the psol is the single entity added; the stores
        // that follow add their own entities.
        if (block.nalloc - block.num_ents < 1) {
            EXPECT_EQ(grow_gco_data(&block, 10), 0);
        }
        Gco_feature_info *info = create_feature_info(0);
        Gco_pfill *fill = create_pfill(2600, info, 2.0, "2");
        free_feature_info(&info);
        Gco_psol *psol = create_psol(2600, PSOL_FILLET);
        psol->data = fill;
        // The id is the slot index before the count goes up. Entity and header have to go into
        // that same slot, since the rest of the code finds both through one id.
        const int id = block.num_ents++;
        block.gco_data[id].entity = psol;
        block.gco_data[id].header = create_entity_header(600, GCO_PSOL, 1, 'm', 'y', 'y', 'n');
        return id;
    }
    // Looks the record up afresh on each call. Tests ask again after every store instead of
    // holding the pointer, because a store adds to both the block and the record.
    const Gco_feature_info *info(int feature) { return feature_info_of(block.gco_data, feature); }
};

// Two faces named by holder elements (their link 1), relimited edges of
// type 30 over them, a functional edge over (H1, H2) and the end mark.
struct Pick_model {
    Cat_model_image m = cat_new_model("PICKS");
    // Each reference carries two numbers. Links between elements are written with index, while the
    // readers take element and report faces by element, so mixing the two gives a wrong lookup.
    Cat_elem_ref f1{}, f2{}, h1{}, h2{}, r_dup1{}, r_dup2{}, r_new1{}, r_new2{}, functional{}, end{};

    // Elements are made in the order of their dependence: plane, faces, holders, then the edges
    // over the holders. Each step needs the index returned by an earlier one.
    Pick_model()
    {
        // Both faces lie on this one plane, so the tests can tell them apart by element number but
        // not by geometry.
        const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        f1 = cat_add_face_element(m, plane.index, {});
        f2 = cat_add_face_element(m, plane.index, {});
        h1 = cat_add_element(m, 0, 0, 2);
        h2 = cat_add_element(m, 0, 0, 2);
        cat_set_link(m, h1.index, 1, f1.index);
        cat_set_link(m, h2.index, 1, f2.index);
        // The dup pair repeats the functional edge's own pairing, number 1 with h1 and number 2
        // with h2. The new pair swaps the holders, number 1 with h2 and number 2 with h1, and
        // therefore does not count as the same edge.
        r_dup1 = cat_add_relimited_edge(m, 30, 1, h1.index);
        r_dup2 = cat_add_relimited_edge(m, 30, 2, h2.index);
        r_new1 = cat_add_relimited_edge(m, 30, 1, h2.index);
        r_new2 = cat_add_relimited_edge(m, 30, 2, h1.index, true);
        functional = cat_add_functional_edge(m, 250, {{30, 1}, {30, 2}}, {h1.index, h2.index});
        end = cat_add_relimited_edge(m, 0, 0, 0, false, 251);
    }
    // Links: the functional edge, the end mark, then r_dup1, r_dup2 (links
    // 3, 4) and r_new1, r_new2 (links 5, 6).
    std::vector<int> links() const
    {
        return {functional.index, end.index, r_dup1.index, r_dup2.index, r_new1.index, r_new2.index};
    }
};

// The functional edge gives one record, and a later pick of the same two faces is dropped as long
// as the pick numbers run on without a gap. After a gap the duplicate is kept.
TEST_F(Feature_pick_test, EdgePicksSkipDuplicatesOfFunctionalEdgesUntilAGap)
{
    struct Case {
        const char *name;
        std::vector<int> numbers;   // pick numbers in table order
        int duplicate;              // the pick (from 0) naming the functional edge's faces
        int records;
    };
    // Numbers 1, 2, 3 give the functional edge plus picks 1 and 2, three records. With 1, 2, 4 the
    // jump before the third pick keeps the duplicate too, four records. With 1, 3 the numbers of
    // the first two picks are not checked for a gap, so the duplicate is still dropped and two
    // records remain.
    const Case cases[] = {
        {"no gap", {1, 2, 3}, 2, 3},
        {"gap before the third pick", {1, 2, 4}, 2, 4},
        {"the first two picks are not compared", {1, 3}, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pick_model p;
        std::vector<std::array<int, 6>> picks;
        for (size_t k = 0; k < c.numbers.size(); ++k) {
            const int n = c.numbers[k];
            // The duplicate uses links 3 and 4, the dup pair; the others use 5 and 6. Two picks
            // over 5 and 6 both stay in the first case, which shows that picks are compared with
            // the functional edge and not with each other.
            picks.push_back(static_cast<int>(k) == c.duplicate ? std::array<int, 6>{2, n, 3, 2, n, 4}
                                                               : std::array<int, 6>{2, n, 5, 2, n, 6});
        }
        // The 9 is the highest pick number the table admits, so no pick of these cases is dropped
        // for its number.
        const Cat_elem_ref fillet = cat_add_feature_primitive(p.m, 26, p.links(), {cat_edge_pick_table(9, picks)});
        open(p.m, "edge_picks");
        // Starting ier at -1 means the 0 expected below has to be written by the reader.
        int n = 0, ier = -1;
        Feature_pick **records = read_feature_edge_picks(fillet.element, 0, &n, &ier);
        EXPECT_EQ(ier, 0);
        ASSERT_EQ(n, c.records);
        // The functional edge first, with its two faces; the picks after it
        // are secondary, since a functional edge was kept.
        EXPECT_EQ(records[0]->kind, 2);
        ASSERT_EQ(records[0]->face1.nfaces, 1);
        EXPECT_EQ(records[0]->face1.faces[0], p.f1.element);
        EXPECT_EQ(records[0]->face2.faces[0], p.f2.element);
        for (int k = 1; k < n; ++k) EXPECT_EQ(records[k]->kind, 3);
        // The caller owns the returned array and its records, and the release needs the count that
        // came with them.
        free_feature_picks(records, n);
        EXPECT_FALSE(contains(progress_text(), "Error")) << progress_text();
        free_block();
    }
}

// With the debug level at 22 the readers list their picks. Each line must carry the index record
// number of the feature, not the element number that was passed in.
TEST_F(Feature_pick_test, DebugListsNameTheFeatureByItsIndexRecord)
{
    Pick_model p;
    const Cat_elem_ref fillet =
        cat_add_feature_primitive(p.m, 26, p.links(), {cat_edge_pick_table(9, {{2, 1, 5, 2, 1, 6}})});
    const Cat_elem_ref draft = cat_add_feature_primitive(
        p.m, 28, {p.end.index, p.end.index, p.r_dup1.index}, {cat_face_pick_table(9, {{2, 1, 3}})});
    open(p.m, "xtra_picks");
    cat_debug_level = 22;
    gco_progress_globals.debug = 1;
    int n = 0, ier = 0;
    Feature_pick **edges = read_feature_edge_picks(fillet.element, 0, &n, &ier);
    free_feature_picks(edges, n);
    Feature_pick **faces = read_feature_face_picks(draft.element, &n, &ier);
    free_feature_picks(faces, n);
    // The level is a global that would make later tests write debug lines. It is put back before
    // the first ASSERT, so a failing check cannot leave it raised.
    cat_debug_level = 0;
    // If the two numbers were equal, the text could not show which of them had been printed.
    ASSERT_NE(fillet.index, fillet.element);
    char line[64];
    const std::string text = progress_text();
    for (const int index : {fillet.index, draft.index}) {
        // The first column is 1 for the fillet's edge picks and 0 for the draft's face picks.
        std::snprintf(line, sizeof line, "Debug: xtra %6d %6d ", index == fillet.index ? 1 : 0, index);
        EXPECT_TRUE(contains(text, line)) << line << "\n" << text;
    }
}

// Damaged tables still give what was read before the damage. Of the four entries one becomes a
// record, yet ier is 1, so a caller has to free the records even when the code reports trouble.
TEST_F(Feature_pick_test, EdgePickTablesThatNameTooMuchOrTooLittle)
{
    Pick_model p;
    // An odd entry count, a pick above the highest number and a link beyond
    // the primitive's links, which ends the table.
    const Cat_elem_ref fillet = cat_add_feature_primitive(
        p.m, 26, {p.end.index, p.r_new1.index, p.r_new2.index},
        {cat_edge_pick_table(2, {{2, 1, 2, 2, 1, 3}, {2, 5, 2, 2, 5, 3}, {2, 2, 2, 2, 2, 40}, {2, 2, 2, 2, 2, 3}}, 7)});
    const Cat_elem_ref draft = cat_add_feature_primitive(p.m, 27, {}, {});
    open(p.m, "bad_picks");
    int n = 0, ier = 0;
    Feature_pick **records = read_feature_edge_picks(fillet.element, 0, &n, &ier);
    EXPECT_EQ(ier, 1);
    ASSERT_EQ(n, 1);
    // Kind 2 instead of 3, because no functional edge was kept before this pick.
    EXPECT_EQ(records[0]->kind, 2);
    free_feature_picks(records, n);
    // A primitive without any sub-record gives a null array and ier 1, unlike the table above,
    // which gave a partial result.
    EXPECT_EQ(read_feature_edge_picks(draft.element, 0, &n, &ier), nullptr);
    EXPECT_EQ(ier, 1);
    const std::string text = progress_text();
    // Pads the number on the left to six places, as the message prints it: element 42 becomes four
    // spaces and 42. The subtraction is unsigned, so this holds for numbers of up to six digits.
    EXPECT_TRUE(contains(text, "WARNING: Check sr 224 " + std::string(6 - std::to_string(fillet.element).size(), ' ') +
                                   std::to_string(fillet.element)))
        << text;
    EXPECT_TRUE(contains(text, "ERROR  : Failed to get primitive edges for entity")) << text;
}

// One table with every kind goes to three feature types, and the subtype decides which kinds
// survive. Kind 7 is kept by none of them.
TEST_F(Feature_pick_test, FacePicksKeepTheKindsOfTheirFeature)
{
    struct Case {
        const char *name;
        int subtype;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {"draft", 28, {2, 3}},
        {"thickness", 40, {2, 3, 10}},
        {"until", 36, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pick_model p;
        // Every kind once through the relimited edge at link 3, a link value
        // of 0 (no link) and a direct pick of the face at link 6.
        const Cat_elem_ref prim = cat_add_feature_primitive(
            p.m, c.subtype, {p.end.index, p.end.index, p.r_dup1.index, p.end.index, p.end.index, p.f2.index},
            {cat_face_pick_table(9, {{2, 1, 3}, {3, 2, 3}, {4, 3, 3}, {10, 4, 3}, {7, 5, 3}, {2, 6, 0}, {2, 7, -3},
                                     {2, 12, 3}})});
        open(p.m, "face_picks");
        int n = 0, ier = 0;
        Feature_pick **records = read_feature_face_picks(prim.element, &n, &ier);
        EXPECT_EQ(ier, 0);
        std::vector<int> kinds;
        for (int k = 0; k < n; ++k) kinds.push_back(records[k]->kind);
        std::vector<int> want = c.kinds;
        // The direct pick has kind 2, so draft and thickness keep it as their last record, giving
        // 2, 3, 2 and 2, 3, 10, 2. An until keeps kind 4 alone and never shows it.
        if (c.subtype != 36) want.push_back(2);   // the direct pick
        EXPECT_EQ(kinds, want);
        ASSERT_GE(n, 1);
        // The face is found through a chain: link 3 is r_dup1, which lies over holder h1, whose
        // link 1 is f1.
        EXPECT_EQ(records[0]->face1.faces[0], p.f1.element);
        if (c.subtype != 36) {
            const Pick_face_set &direct = records[n - 1]->face1;
            EXPECT_EQ(direct.type, 10);
            // The expected number equals the link, 6, and not the pick's own number, 7.
            EXPECT_EQ(direct.number, 6);
            ASSERT_EQ(direct.nfaces, 1);
            EXPECT_EQ(direct.faces[0], p.f2.element);
        }
        free_feature_picks(records, n);
        free_block();
    }
}

// A shell's table holds plain link numbers without kinds or pick numbers, and its links begin with
// the picked edges, with no functional edge or end mark before them. Each record names one face,
// so the second face set stays empty.
TEST_F(Feature_pick_test, ShellPicksAreLinksOfItsDefinition)
{
    Pick_model p;
    const Cat_elem_ref shell = cat_add_feature_primitive(p.m, 32, {p.r_dup1.index, p.r_dup2.index},
                                                         {cat_shell_pick_table({1, 2})});
    open(p.m, "shell_picks");
    int n = 0, ier = 0;
    Feature_pick **records = read_feature_face_picks(shell.element, &n, &ier);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(records[0]->face1.faces[0], p.f1.element);
    EXPECT_EQ(records[1]->face1.faces[0], p.f2.element);
    EXPECT_EQ(records[1]->face2.nfaces, 0);
    free_feature_picks(records, n);
}

TEST_F(Feature_pick_test, FilletAndChamferValuesInReadingOrder)
{
    open_progress("values.log", false);
    // The list is global to the run, so it is emptied first; otherwise its head could be a node
    // left by an earlier test.
    free_fillet_chamfer_records();
    append_fillet_chamfer_node(1, 11);
    append_fillet_chamfer_node(1, 12);
    fillet_chamfer_node *chamfer = append_fillet_chamfer_node(2, 13);
    ASSERT_NE(chamfer, nullptr);
    // New nodes go to the tail, so the head stays the first feature read.
    EXPECT_EQ(fillet_chamfer_list->feature_id, 11);
    EXPECT_EQ(fillet_chamfer_list->next->feature_id, 12);
    EXPECT_EQ(find_fillet_chamfer_node(13), chamfer);
    // A failed search returns null and also writes an error line, so looking up an unknown id is
    // not silent.
    EXPECT_EQ(find_fillet_chamfer_node(14), nullptr);
    EXPECT_TRUE(contains(progress_text(), "ERROR  : fillet/chamfer not found \n")) << progress_text();
    free_fillet_chamfer_records();
    EXPECT_EQ(fillet_chamfer_list, nullptr);
}

// Arcs made here have the same conic data and differ in their start and end parameters alone.
Cat_elem_ref arc(Cat_model_image &m, double start, double end)
{
    Cat_wire_element w{Cat_wire_kind::conic, "", 0, 1};
    w.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 0.0, 0.0, 5.0, 0.0, start, end};
    return cat_add_wire_element(m, w);
}

// A curve already stored for the feature must add nothing and still succeed, while a new one adds
// its curve, two vertices and an edge.
TEST_F(Feature_pick_test, EdgeCurvesAreStoredOnce)
{
    const double pi = std::acos(-1.0);
    Cat_model_image m = cat_new_model("CURVES");
    const Cat_elem_ref line = cat_add_line_element(m, {0, 0, 0}, {10, 0, 0});
    const Cat_elem_ref near = cat_add_line_element(m, {0.005, 0, 0}, {10.005, 0, 0});
    const Cat_elem_ref half1 = arc(m, 0, pi), half2 = arc(m, pi, 2 * pi);
    const Cat_elem_ref ccv = cat_add_ccv(m, {cat_add_line_member(m, {0, 5, 0}, {1, 0, 0}, 0, 1),
                                             cat_add_line_member(m, {1, 5, 0}, {1, 0, 0}, 0, 1),
                                             cat_add_line_member(m, {2, 5, 0}, {1, 0, 0}, 0, 1)});
    const Cat_elem_ref surface_like = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    open(m, "curves");
    // The psol takes slot 0, so the first line's curve becomes entity 1, its vertices 2 and 3 and
    // its edge 4.
    const int feature = add_fillet_psol();
    struct Step {
        int element;
        int new_entities, new_edges, ier;
    };
    // The order matters, since each step meets what earlier ones stored. The near line is 0.005
    // off the first and counts as the same curve. The second half shares its conic with the first
    // but covers another range, so it is new. The composite gives 3 members x 4 entities = 12. A
    // plane is no curve and fails with -1.
    const Step steps[] = {
        {line.element, 4, 1, 0},
        {near.element, 0, 0, 0},
        {half1.element, 4, 1, 0},
        {half2.element, 4, 1, 0},
        {ccv.element, 12, 3, 0},
        {surface_like.element, 0, 0, -1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.element);
        const int before = block.num_ents, edges = info(feature)->nedges;
        // 7 is a result no step expects, so each call has to set the code itself.
        int ier = 7;
        store_feature_edge_curve(1, s.element, &block, feature, &ier);
        EXPECT_EQ(ier, s.ier) << progress_text();
        EXPECT_EQ(block.num_ents - before, s.new_entities);
        EXPECT_EQ(info(feature)->nedges - edges, s.new_edges);
    }
    // Each edge joins its curve's two vertices; the composite's members
    // each have their own.
    const Gco_edge *first = static_cast<const Gco_edge *>(block.gco_data[info(feature)->edges[0]].entity);
    EXPECT_EQ(first->curvid, 1);
    EXPECT_EQ(first->vertid[0], 2);
    EXPECT_EQ(first->vertid[1], 3);
    // The curve remembers the CATIA element it was read from.
    EXPECT_EQ(block.gco_data[first->curvid].he_id, line.element);
    EXPECT_TRUE(contains(progress_text(), "cannot be stored as a feature edge")) << progress_text();
}

// Tags are checked on the stored members of a named composite, and then the state of block and
// feature after a composite that fails halfway.
TEST_F(Feature_pick_test, CompositeEdgeCurvesKeepWhatTheirReaderGave)
{
    Cat_model_image m = cat_new_model("CCV EDGES");
    const Cat_elem_ref named = cat_add_ccv(m, {cat_add_line_member(m, {0, 5, 0}, {1, 0, 0}, 0, 1),
                                               cat_add_line_member(m, {1, 5, 0}, {1, 0, 0}, 0, 1),
                                               cat_add_line_member(m, {2, 5, 0}, {1, 0, 0}, 0, 1)},
                                           "CCV.1");
    // The second member has no geometry: the composite's reader fails on it.
    const Cat_elem_ref broken = cat_add_ccv(m, {cat_add_line_member(m, {0, 9, 0}, {1, 0, 0}, 0, 1),
                                                cat_add_element(m, 0xF6, 0, 2).index});
    open(m, "ccv_edges");
    const int feature = add_fillet_psol();
    int ier = 7;
    const int first = block.num_ents;
    store_feature_edge_curve(1, named.element, &block, feature, &ier);
    ASSERT_EQ(ier, 0) << progress_text();
    // Three members plus three times two vertices and an edge makes 12. The loop below relies on
    // this layout, with the members at first to first + 2.
    ASSERT_EQ(block.num_ents - first, 12);
    // Members first, then per member two vertices and an edge: only the one
    // just before the first vertices, the last member, is made plain.
    for (int k = 0; k < 3; ++k) {
        char tag[32] = "";
        // A return of 0 means that a tag was found.
        const bool tagged = copy_tag_attribute(block.gco_data, first + k, tag, sizeof tag) == 0;
        EXPECT_EQ(tagged, k < 2) << k;
    }
    const int before = block.num_ents, edges = info(feature)->nedges;
    ier = 7;
    store_feature_edge_curve(1, broken.element, &block, feature, &ier);
    EXPECT_EQ(ier, -1);
    // The member read before the failure stays in the block.
    EXPECT_EQ(block.num_ents - before, 1);
    // The failure comes before any edge is made, so the feature's list is unchanged although the
    // block has grown.
    EXPECT_EQ(info(feature)->nedges, edges);
    EXPECT_TRUE(contains(progress_text(), "ERROR  : in reading composite curve data\n")) << progress_text();
}

// Merging joins two edges when their ends meet within tolerance and their directions agree or are
// opposite there. The end gap is 0.005 in all three cases, so the direction alone decides the last
// one.
TEST_F(Feature_pick_test, EdgesThatContinueEachOtherShareAVertexAndAPath)
{
    // A runs from the origin to (10, 0, 0); B starts or ends 0.005 from it.
    struct Case {
        const char *name;
        std::array<double, 3> b_start, b_end;
        bool joined;
    };
    // Makes (0.9, s, 0) a unit vector, as 0.81 + s x s = 1. B then runs ten units along it, and
    // its dot product with A's direction (1, 0, 0) is 0.9.
    const double s = std::sqrt(1 - 0.81);
    const Case cases[] = {
        {"tangents parallel", {10.005, 0, 0}, {20, 0, 0}, true},
        {"tangents opposite", {20, 0, 0}, {10.005, 0, 0}, true},
        {"tangents at dot 0.9", {10.005, 0, 0}, {10.005 + 9, 10 * s, 0}, false},
    };
    // The path lists checked below are debug output, so both switches have to be on.
    cat_debug_level = 21;
    gco_progress_globals.debug = 1;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Cat_model_image m = cat_new_model("PATHS");
        const Cat_elem_ref a = cat_add_line_element(m, {0, 0, 0}, {10, 0, 0});
        const Cat_elem_ref b = cat_add_line_element(m, k.b_start, k.b_end);
        open(m, "paths");
        const int feature = add_fillet_psol();
        int ier = 0;
        store_feature_edge_curve(1, a.element, &block, feature, &ier);
        store_feature_edge_curve(1, b.element, &block, feature, &ier);
        ASSERT_EQ(info(feature)->nedges, 2);
        merge_feature_edges(&block, feature, &ier);
        EXPECT_EQ(ier, 0);
        const auto *ea = static_cast<const Gco_edge *>(block.gco_data[info(feature)->edges[0]].entity);
        const auto *eb = static_cast<const Gco_edge *>(block.gco_data[info(feature)->edges[1]].entity);
        // B may meet A with its start or its end, as the opposite case runs towards A, so either
        // of its vertices may be the shared one.
        EXPECT_EQ(ea->vertid[1] == eb->vertid[0] || ea->vertid[1] == eb->vertid[1], k.joined);
        const std::string text = progress_text();
        // Both edges on path 1, or B (the last) on none.
        EXPECT_TRUE(contains(text, k.joined ? "<FEAT> : Path 1 : 0 1 \n" : "<FEAT> : Path 1 : 0 \n")) << text;
        EXPECT_FALSE(contains(text, "<FEAT> : Path 2")) << text;
        free_block();
    }
    cat_debug_level = 0;
}

}  // namespace
