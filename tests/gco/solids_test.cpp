// Solid records: B-rep bodies, primitive solids with their records by kind,
// CSG solids, the removal log of repairs and the body record line of the
// feature audit file.
#include "gco/gco.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The face ids of all shells lie in one flat array whose length is the sum of the counts, here 2 +
// 3 = 5. Index 4 is therefore the last face of the second shell, and reading it shows that the
// copy did not stop after the first. Releasing the record also clears the caller's pointer.
TEST(Bsolid, CopiesFaceIdsOfEveryShell)
{
    const int nfaces[2] = {2, 3};
    const int faceid[5] = {10, 11, 12, 13, 14};
    Gco_brep *b = create_bsolid(2400, 1, 2, nfaces, faceid);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->gco_type, GCO_BSOLID);
    EXPECT_EQ(b->complet, 1);
    EXPECT_EQ(b->nshells, 2);
    EXPECT_EQ(b->nfaces[1], 3);
    EXPECT_EQ(b->faceid[4], 14);
    EXPECT_NE(b->faceid, faceid);
    free_bsolid(&b);
    EXPECT_EQ(b, nullptr);
}

TEST(Bsolid, NegativeFaceCountIsRefused)
{
    const int nfaces[2] = {2, -1};
    const int faceid[2] = {1, 2};
    // The pointer starts at a dummy non-null value that is never dereferenced, so the null seen
    // afterwards must come from the call.
    Gco_brep *b = reinterpret_cast<Gco_brep *>(1);
    std::string out = capture_stdout([&] { b = create_bsolid(2400, 0, 2, nfaces, faceid); });
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 2 in Function [create_bsolid]"), std::string::npos);
}

// For these two kinds the test sets only an entity id and no data record, so the id is what the
// copy has to carry over.
TEST(Psol, VolumeAndIsolCopyTheirEntityId)
{
    for (int kind : {PSOL_VOLUME, PSOL_ISOL}) {
        Gco_psol *p = create_psol(2600, kind);
        ASSERT_NE(p, nullptr);
        p->id = 42;
        Gco_psol *c = copy_psol(&p);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, kind);
        EXPECT_EQ(c->id, 42);
        free_psol(&p);
        free_psol(&c);
        EXPECT_EQ(c, nullptr);
    }
}

// Follows a thickness record through two owners: the constructor copies the feature info, and
// copy_psol then duplicates the record according to its kind. The originals are freed at each
// stage before the result is read.
TEST(Psol, RecordOfItsKindIsCopiedAndReleased)
{
    const int faces[2] = {3, 4};
    const double zero[3] = {0, 0, 0};
    const int face_values[2] = {0, 0};
    Gco_feature_info *fi = create_feature_info(2600, 0, 0, nullptr, 2, faces, face_values, zero, zero, zero);
    const double values[2] = {1.5, 2.5};
    const char *texts[2] = {"1.5", "2.5"};
    Gco_psol *p = create_psol(2600, PSOL_THICKNESS);
    // From here on the primitive owns the thickness record, and free_psol releases both. The two
    // values and texts match the two faces of the feature info.
    p->data = create_pthck(2600, fi, values, texts);
    free_feature_info(&fi);
    Gco_psol *c = copy_psol(&p);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->data, nullptr);
    EXPECT_NE(c->data, p->data);
    free_psol(&p);
    const Gco_pthck *t = static_cast<Gco_pthck *>(c->data);
    EXPECT_EQ(t->values[1], 2.5);
    EXPECT_STREQ(t->texts[0], "1.5");
    free_psol(&c);
}

TEST(Psol, UnknownKindCopiesWithoutDataAndSaysSo)
{
    Gco_psol *p = create_psol(2600, 40);
    // The flag is global, so it is raised for the message checked below and then put back, keeping
    // later tests unaffected.
    int saved = gco_progress_globals.screen_print;
    gco_progress_globals.screen_print = 1;
    Gco_psol *c = nullptr;
    std::string out = capture_stdout([&] { c = copy_psol(&p); });
    gco_progress_globals.screen_print = saved;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, 40);
    EXPECT_EQ(c->data, nullptr);
    EXPECT_NE(out.find("ERROR: Primitive not set\n"), std::string::npos);
    free_psol(&p);
    free_psol(&c);
}

// Each step takes three node entries, so two steps fill indices 0 to 5 and index 6 opens the
// third. The entry written there is not counted: the copy still reports two steps.
TEST(Csol, HistoryIsCopiedWithRoomForOneMoreStep)
{
    const int nodes[6] = {1, 5, 6, 3, -1, 7};
    const int status[2] = {0, -2};
    const int vals[3] = {5, 6, 7};
    Gco_csol *s = create_csol(2800, 2, nodes, status, 3, vals);
    ASSERT_NE(s, nullptr);
    s->nodes[6] = 2;   // the room of the third step is there to write into
    Gco_csol *c = copy_csol(&s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 2);
    EXPECT_EQ(c->nodes[4], -1);
    EXPECT_EQ(c->node_values[1], -2);
    EXPECT_EQ(c->vals[2], 7);
    free_csol(&s);
    free_csol(&c);
}

// The step count decides whether anything is copied. With zero steps the two values of the source
// are dropped, and the copy has a null array with a count of 0.
TEST(Csol, NoStepsCopiesAsEmptyEvenWithValues)
{
    const int vals[2] = {5, 6};
    Gco_csol *s = create_csol(2800, 0, nullptr, nullptr, 2, vals);
    ASSERT_NE(s, nullptr);
    Gco_csol *c = copy_csol(&s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nvals, 0);
    EXPECT_EQ(c->vals, nullptr);
    free_csol(&s);
    free_csol(&c);
}

TEST(RemovalLog, NodesAndFreshLog)
{
    create_removed_entity_log();
    ASSERT_NE(gco_state.removed_entity_log, nullptr);
    EXPECT_EQ(gco_state.removed_entity_log->count, 0);
    // The node comes back unlinked, so the test hangs it into the global log by hand. Head, tail
    // and count have to agree; with a single node, head and tail are the same pointer.
    Gco_removed_entity_node *n = new_removed_entity_node(1, 2, 3, 24);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, 24);
    EXPECT_EQ(n->next, nullptr);
    gco_state.removed_entity_log->head = gco_state.removed_entity_log->tail = n;
    gco_state.removed_entity_log->count = 1;
    // A second log replaces the first, whose nodes go with it.
    create_removed_entity_log();
    EXPECT_EQ(gco_state.removed_entity_log->head, nullptr);
    free_removed_entity_log();
    EXPECT_EQ(gco_state.removed_entity_log, nullptr);
}

TEST(BodyRecord, AppendsTheLineAfterWhatTheFileHolds)
{
    // Without an audit file the call returns -1. This needs feature_audit_file to be null on
    // entry, which is also why the test clears it again afterwards.
    EXPECT_EQ(write_body_record("x.model", 1, 2, 3, 4, 5, 6), -1);   // no audit file
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("previous\n", f);
    // The position is moved back to the start on purpose: a writer that did not seek to the end
    // first would overwrite "previous".
    std::rewind(f);
    feature_audit_file = f;
    // The path mixes both kinds of separator, and only the part after the last one, wheel.model,
    // may reach the record. The six numbers follow in argument order.
    EXPECT_EQ(write_body_record("c:\\parts\\dir/wheel.model", 77, 3, 5, 3, 1, 1), 0);
    feature_audit_file = nullptr;
    // A stream opened for update must be repositioned between writing and reading, so this rewind
    // is needed for more than reaching the first line.
    std::rewind(f);
    char text[1024] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const std::string want = "previous\n#BODY_RECORD wheel.model,77,3,5,3,1,1,0#" + std::string(255, ' ') + "\n";
    EXPECT_EQ(std::string(text, n), want);
}

}  // namespace
