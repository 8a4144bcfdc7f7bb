// Feature-primitive records: defaults of the empty records, deep copies of
// feature information, contours and sub-records, the copy of records
// without content, the refusal of missing or zero-length inputs, and the
// face feature attribute.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Serves both as a harmless origin and as the direction of no length that the constructors have to
// refuse.
const double zero3[3] = {0, 0, 0};
// Nine values in three triples: (0, 0, 0), (1, 0, 0) and (0, 1, 0). The ones therefore sit at
// indexes 3 and 7, and the contour copy test reads index 3 back.
const double axes9[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// Builds feature information with two edges, 31 and 32, and the first nfaces of the faces 21 to
// 24. nfaces must lie between 0 and 4, because the face and value lists hold four entries. The
// caller owns the result and frees it.
Gco_feature_info *finfo_with_faces(int nfaces)
{
    const int faces[4] = {21, 22, 23, 24};
    const int edges[2] = {31, 32};
    const int values[4] = {0, 1, 0, 1};
    const double v[3] = {1, 2, 3};
    return create_feature_info(2600, 0, 2, edges, nfaces, faces, values, v, zero3, zero3);
}

// One solution of one domain of four elements.
Gco_cont_def *square_contour()
{
    const int ids[4] = {1, 2, 3, 4};
    const double values[4] = {0, 0, 0, 0};
    const char *texts[4] = {"0.0", "0.0", "0.0", "0.0"};
    Gco_cont_dom *dom = create_cont_dom(2600, 4, ids, values, texts);
    // The domain is passed as an array of one pointer. The closing 1 is the solution's flag, which
    // the contour copy test expects to find again.
    Gco_cont_sol *sol = create_cont_sol(2600, 1, &dom, 1);
    Gco_cont_def *def = create_cont_def(2600, 1, &sol, axes9);
    // The parts are freed before the definition is returned, so the definition has to own copies
    // of them. If a constructor kept the pointers it was given, each test that uses this contour
    // would read freed memory.
    free_cont_dom(&dom);
    free_cont_sol(&sol);
    return def;
}

TEST(FeatureRecords, EmptyRecordDefaults)
{
    // A type of 0, like the -1 used for the box below, asks for an empty record with default
    // values instead of one built from arguments.
    Gco_prot *prot = create_prot(0);
    EXPECT_EQ(prot->axis[2], 1.0);
    EXPECT_EQ(prot->param3.value, 1.0);
    EXPECT_EQ(prot->finfo, nullptr);
    free_prot(&prot);
    Gco_ppipd *box = create_ppipd(-1);
    EXPECT_EQ(box->y_axis[1], 1.0);
    EXPECT_EQ(box->lengths[2], 1.0);
    free_ppipd(&box);
    Gco_plswp *prism = create_plswp(0);
    // The default sweep flag is 1. The tests below rely on this: they store 0 to tell a value that
    // was set from the default.
    EXPECT_EQ(prism->sweep_flag, 1);
    free_plswp(&prism);
    Gco_pproj *proj = create_pproj(0);
    EXPECT_EQ(proj->direction[2], 1.0);
    EXPECT_EQ(proj->axes[3], 1.0);
    EXPECT_EQ(proj->axes[7], 1.0);
    free_pproj(&proj);
    Gco_prot *bad = nullptr;
    // 2601 is not an accepted type and gives report 2. Whether a record comes back is left open
    // here, and bad goes to free_prot either way so that a returned record is not leaked.
    std::string out = capture_stdout([&] { bad = create_prot(2601); });
    EXPECT_NE(out.find("%GCO_ERR% 2 in Function [create_prot]"), std::string::npos);
    free_prot(&bad);
}

// The direction (0, 0, 2) has length 2, so dividing by it stores (0, 0, 1). The flag is expected
// to be 0, which differs from the empty record's 1 and so must come from the arguments.
TEST(FeatureRecords, PrismDirectionIsStoredWithUnitLength)
{
    Gco_feature_info *fi = finfo_with_faces(1);
    Gco_cont_def *contour = square_contour();
    const double dir[3] = {0, 0, 2};
    Gco_plswp *p = create_plswp(2600, fi, contour, dir, 0, 0.0, "0.0", 25.0, "25", axes9, axes9, 0.0,
                                "0.0", 0.0, "0.0", 0.0, "0.0", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->direction[2], 1.0);
    EXPECT_EQ(p->sweep_flag, 0);
    EXPECT_STREQ(p->param2.text, "25");
    // Different addresses show that the prism holds its own contour and feature information. That
    // is why the test still frees contour and fi itself at the end.
    EXPECT_NE(p->contour, contour);
    EXPECT_NE(p->finfo, fi);
    EXPECT_EQ(p->finfo->faces[0], 21);

    // A direction of no length has nothing to divide by.
    Gco_plswp *flat = nullptr;
    // The valid call is repeated with zero3 as the direction and the trailing arguments left to
    // their defaults. The refusal yields null and the same code 7 that missing pointers give.
    std::string out = capture_stdout([&] {
        flat = create_plswp(2600, fi, contour, zero3, 0, 0.0, "0.0", 25.0, "25", axes9, axes9);
    });
    EXPECT_EQ(flat, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_plswp]"), std::string::npos);
    // zero3 is passed twice, but the vase in the table of kinds below is made with zero3 as its
    // first vector. The refusal here therefore comes from the second one, the direction.
    Gco_prswp *vase = nullptr;
    out = capture_stdout([&] { vase = create_prswp(2600, fi, contour, zero3, zero3); });
    EXPECT_EQ(vase, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_prswp]"), std::string::npos);
    free_plswp(&p);
    free_cont_def(&contour);
    free_feature_info(&fi);
}

// Each source is freed before its copy is read: the contour before the prism is copied, and the
// prism before the checks. A pointer shared at either level would show up as a read of freed
// memory.
TEST(FeatureRecords, ContourCopyKeepsEveryElement)
{
    Gco_cont_def *contour = square_contour();
    const double dir[3] = {1, 0, 0};
    // Neither the feature information nor the two texts are given, and the prism is still made.
    // Missing texts are not accepted everywhere: create_pofst refuses one further down.
    Gco_plswp *p = create_plswp(2600, nullptr, contour, dir, 1, 0.0, nullptr, 1.0, nullptr, axes9, axes9);
    free_cont_def(&contour);
    Gco_plswp *c = copy_plswp(&p);
    free_plswp(&p);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->contour, nullptr);
    ASSERT_EQ(c->contour->count, 1);
    const Gco_cont_dom *d = c->contour->solutions[0]->domains[0];
    ASSERT_EQ(d->count, 4);
    EXPECT_EQ(d->ids[3], 4);
    EXPECT_EQ(d->values[3], 0.0);
    EXPECT_STREQ(d->texts[3], "0.0");
    EXPECT_EQ(c->contour->solutions[0]->flag, 1);
    EXPECT_EQ(c->contour->axes[3], 1.0);
    free_plswp(&c);
}

TEST(FeatureRecords, SourcesWithoutContentCopyAsEmptyRecords)
{
    Gco_plswp *prism = create_plswp(0);
    // Moves the flag away from its default of 1. The copy comes back with 1, so a source without a
    // contour is not copied field by field but answered with a fresh empty record.
    prism->sweep_flag = 0;
    Gco_plswp *prism_copy = copy_plswp(&prism);
    ASSERT_NE(prism_copy, nullptr);
    EXPECT_EQ(prism_copy->sweep_flag, 1);
    free_plswp(&prism);
    free_plswp(&prism_copy);

    Gco_feature_info *fi = finfo_with_faces(0);
    const int ids[1] = {5};
    Gco_ppipe *pipe = create_ppipe(2600, fi, 1, ids, 4.0, "4", 2.0, "2", 0.01);
    ASSERT_NE(pipe, nullptr);
    // The count alone decides that the pipe has no content. Its first parameter was 4.0 and it had
    // feature information, yet the copy has 0.0 and null, so these are dropped along with the ids.
    pipe->nids = 0;   // set parameters, but no centre line
    Gco_ppipe *pipe_copy = copy_ppipe(&pipe);
    ASSERT_NE(pipe_copy, nullptr);
    EXPECT_EQ(pipe_copy->param1.value, 0.0);
    EXPECT_EQ(pipe_copy->finfo, nullptr);
    free_ppipe(&pipe);
    free_ppipe(&pipe_copy);
    free_feature_info(&fi);

    Gco_pfill *fill = nullptr;
    // The address passed is valid but the pointer stored there is null, which is reported with
    // code 1 and gives a null copy.
    std::string out = capture_stdout([&] { fill = copy_pfill(&fill); });
    EXPECT_EQ(fill, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 1 in Function [copy_pfill]"), std::string::npos);
}

// create_pthck takes no count of its own: the number of values comes from the faces of the feature
// information. Three faces store three values and texts, while no faces leave both lists null even
// though the same arrays were passed in.
TEST(FeatureRecords, ThicknessFollowsTheFacesOfItsFeatureInformation)
{
    Gco_feature_info *three = finfo_with_faces(3);
    Gco_feature_info *none = create_feature_info(0);
    const double values[3] = {1, 2, 3};
    const char *texts[3] = {"1", "2", "3"};
    Gco_pthck *t3 = create_pthck(2600, three, values, texts);
    Gco_pthck *t0 = create_pthck(2600, none, values, texts);
    ASSERT_NE(t3, nullptr);
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t3->values[2], 3.0);
    EXPECT_STREQ(t3->texts[2], "3");
    EXPECT_EQ(t0->values, nullptr);
    EXPECT_EQ(t0->texts, nullptr);

    // A shell with both thickness records owns copies of them.
    Gco_pthck *thick[2] = {t3, t0};
    Gco_pshll *shell = create_pshll(2600, three, 1.0, "1", 2.0, "2", 2, thick);
    // Both thickness records go away before the shell is copied, and the shell before the copy is
    // checked, so thick must be copied in depth by the constructor as well as by copy_pshll.
    free_pthck(&t3);
    free_pthck(&t0);
    ASSERT_NE(shell, nullptr);
    Gco_pshll *copy = copy_pshll(&shell);
    free_pshll(&shell);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->nthick, 2);
    EXPECT_STREQ(copy->thick[0]->texts[1], "2");
    EXPECT_EQ(copy->thick[1]->values, nullptr);
    free_pshll(&copy);
    free_feature_info(&three);
    free_feature_info(&none);
}

TEST(FeatureRecords, EveryKindCopiesThroughItsPrimitiveSolid)
{
    // Two faces are needed for the thickness entry of the table, whose values and texts arrays
    // hold two entries each.
    Gco_feature_info *fi = finfo_with_faces(2);
    Gco_cont_def *contour = square_contour();
    const int ids[2] = {7, 8};
    const double dir[3] = {0, 1, 0};
    const double transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    const double values[2] = {0.5, 0.75};
    const char *texts[2] = {"0.5", "0.75"};
    const double lengths[3] = {1, 2, 3};
    const char *length_texts[3] = {"1", "2", "3"};
    // The void pointer drops the type of the record, so kind is what tells which structure data
    // points to. A new row must pair the two correctly.
    struct Case {
        int kind;
        void *data;
    };
    const Case cases[] = {
        {PSOL_SPHERE, create_prot(2600, fi, zero3, dir, 5.0, "5", 0.0, "0", 0.0, "0")},
        {PSOL_PPIPED, create_ppipd(2600, fi, zero3, dir, dir, dir, lengths, length_texts, 1.0, "1")},
        {PSOL_VASE, create_prswp(2600, fi, contour, zero3, dir, 0.0, "0", 6.28, "6.28")},
        {PSOL_PIPE, create_ppipe(2600, fi, 2, ids, 4.0, "4", 0.0, "0", 0.01)},
        {PSOL_PRISM, create_plswp(2600, fi, contour, dir, 1, 0.0, "0", 9.0, "9", axes9, axes9)},
        {PSOL_PYRAMID, create_prmd(2600, fi, 2, ids, dir, axes9)},
        {PSOL_CLOSE, create_pclos(2600, fi, 3)},
        {PSOL_OFFSET, create_pofst(2600, fi, 3, 1.0, "1", 2.0, "2")},
        {PSOL_PROJECT, create_pproj(2600, fi, 3, dir, axes9)},
        {PSOL_HOLE, create_phole(2600, fi, 1, 1.0, "1", 2.0, "2", 3.0, "3", 4, 5.0, "5")},
        {PSOL_SLOT, create_pslot(2600, fi, 1, 1.0, "1")},
        {PSOL_GROOVE, create_pgrve(2600, fi, 1, 1.0, "1")},
        {PSOL_POCKET, create_ppock(2600, fi, 1, 1.0, "1", 2.0, "2")},
        {PSOL_BOSS, create_pboss(2600, fi, 1.0, "1")},
        {PSOL_PAD, create_ppad(2600, fi, 1, 1.0, "1")},
        {PSOL_USER, create_puser(2600, fi, 9)},
        {PSOL_FILLET, create_pfill(2600, fi, 2.5, "2.5")},
        {PSOL_DRAFT, create_pdrft(2600, fi, 0.1, "0.1")},
        {PSOL_CHAMFER, create_pchmf(2600, fi, 3, 1.0, "1", 1.0, "1", 45.0, "45")},
        {PSOL_SWEEP, create_pswgd(2600, fi, contour, 1.0, "1", 0.0, nullptr, 0.0, nullptr, 2, ids, 4, 0)},
        {PSOL_INSTANCE, create_pinst(2600, fi, 1, 2, "2", 3, "3", 4, "4", 1.0, "1")},
        {PSOL_TRANSFORM, create_ptransf(2600, fi, 1, 2, "2", 1.5, "1.5", transform)},
        {PSOL_VFILLET, create_pvfll(2600, fi, 0, 0, 0, 0, 0, 0.01, 0, nullptr)},
        {PSOL_THICKNESS, create_pthck(2600, fi, values, texts)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(c.data, nullptr);
        Test_block b;
        Gco_psol *p = create_psol(2600, c.kind);
        // The record is handed to the solid, and the solid to the block, so the loop frees neither
        // of them.
        p->data = c.data;
        int i = b.add(GCO_PSOL, p);
        // The copy goes into a second, empty slot of the same block, and the source entry stays in
        // place for the comparison of addresses.
        int j = b.add_slot();
        ASSERT_EQ(copy_gco_data_entity(b.data(), i, b.data(), j), 0);
        const Gco_psol *copy = static_cast<Gco_psol *>(b.data()[j].entity);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->kind, c.kind);
        ASSERT_NE(copy->data, nullptr);
        EXPECT_NE(copy->data, c.data);
        // Every record begins with its own copy of the feature information.
        const Gco_feature_info *copied = *static_cast<Gco_feature_info *const *>(copy->data);
        // The cast above reads the first member of a record whose type is unknown here. It works
        // as long as each of these structures keeps its feature information pointer first, so a
        // member put in front of it breaks this check.
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, fi);
        EXPECT_EQ(copied->edges[1], 32);
    }
    free_cont_def(&contour);
    free_feature_info(&fi);
}

// Covers two kinds of missing input: a count of 2 with no id list, and a null text beside the
// value 1.0. Both give null and code 7.
TEST(FeatureRecords, MissingIdsAreRefused)
{
    Gco_feature_info *fi = finfo_with_faces(0);
    Gco_prmd *p = nullptr;
    std::string out = capture_stdout([&] { p = create_prmd(2600, fi, 2, nullptr, zero3, axes9); });
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_prmd]"), std::string::npos);
    Gco_pofst *o = nullptr;
    out = capture_stdout([&] { o = create_pofst(2600, fi, 3, 1.0, nullptr, 2.0, "2"); });
    EXPECT_EQ(o, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_pofst]"), std::string::npos);
    free_feature_info(&fi);
}

TEST(FeatureRecords, FeatureInformationRefusesAMissingListOfAPositiveCount)
{
    const int ids[2] = {5, 6};
    const double v[3] = {1, 2, 3};
    // One row holds the counts, the matching lists and whether a record is expected. In each
    // refused row exactly one list required by a positive count is null.
    struct Case {
        int nedges, nfaces, nedges2, nfaces2;
        const int *edges, *faces, *values, *edges2, *faces2;
        bool made;
    };
    const Case cases[] = {
        {0, 2, 0, 0, nullptr, ids, ids, nullptr, nullptr, true},
        {0, 2, 0, 0, nullptr, ids, nullptr, nullptr, nullptr, false},   // per-face values missing
        {0, 2, 0, 0, nullptr, nullptr, ids, nullptr, nullptr, false},
        {2, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, false},
        {0, 0, 0, 2, nullptr, nullptr, nullptr, nullptr, nullptr, false},
        {0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    };
    for (const Case &c : cases) {
        Gco_feature_info *f = nullptr;
        std::string out = capture_stdout([&] {
            f = create_feature_info(2600, 0, c.nedges, c.edges, c.nfaces, c.faces, c.values, v, v, v, c.nedges2,
                                    c.edges2, c.nfaces2, c.faces2);
        });
        EXPECT_EQ(f != nullptr, c.made) << c.nedges << " " << c.nfaces << " " << c.nfaces2;
        // The report must appear exactly when no record is made, so a refusal without a report
        // fails, and so does a report beside a valid record.
        EXPECT_EQ(out.find("%GCO_ERR% 7 in Function [create_feature_info]") != std::string::npos, !c.made) << out;
        free_feature_info(&f);
    }
}

TEST(FaceFeatureAttribute, AppendsTheIdsAsOneIntAttribute)
{
    Test_block b;
    // The face entry has no entity behind it. The attribute belongs to the entry in the block, so
    // none is needed.
    int f = b.add(GCO_FACE, nullptr);
    const int ids[3] = {4, 9, 12};
    ASSERT_EQ(add_int_array_attribute(b.data(), f, ATTR_FACE_FEATURE, "FACE_FEATURE_ATTR", 3, ids), 0);
    // Starts at an index that cannot be valid. find_attribute returns 0 on success and writes the
    // place of the attribute within the records of this entry.
    int position = -1;
    ASSERT_EQ(find_attribute(b.data(), f, ATTR_FACE_FEATURE, &position), 0);
    const Gco_attribute &a = b.data()[f].attributes->records[position];
    EXPECT_STREQ(a.name, "FACE_FEATURE_ATTR");
    EXPECT_EQ(a.known, 'u');
    // The value type 'i' goes with the member i of each value, which is the one read below.
    EXPECT_EQ(a.value_type, 'i');
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a.values[2].i, 12);
}

}  // namespace
