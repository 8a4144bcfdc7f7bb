// Open solids on the read side: every face of a block wrapped into a solid
// of its own, and the auto-face step on free Bezier patches read from the
// builder's databases (which are faced, which are not, and where the solids
// go).
#include <gtest/gtest.h>

#include <vector>

#include "gco/topology.h"
#include "rerere/read/rerere_read.h"
#include "runtime/options.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/support/brep_builders.h"

using Open_solids = Rerere_read_fixture;

// The solids are appended behind the existing records in face order, so the one for face k is
// expected at end + k. Face and vertex must then name that solid as their owner, while the faces
// with he_id -1 get none.
TEST_F(Open_solids, EveryFaceGetsASolidOfItsOwn)
{
    Test_block b;
    // A block without faces: nothing to do.
    EXPECT_EQ(make_face_open_solids(&b.block), 0);
    EXPECT_EQ(b.block.num_ents, 0);

    Brep_model box = build_box(b);
    // Only two of the faces are kept as they would be read alone.
    for (size_t k = 2; k < box.faces.size(); ++k) b.block.gco_data[box.faces[k]].he_id = -1;
    // Each solid takes over the he_id of its face, so 71 and 72 show which solid came from which
    // face.
    b.block.gco_data[box.faces[0]].he_id = 71;
    b.block.gco_data[box.faces[1]].he_id = 72;
    // Layer 9 goes to one face alone, to catch a solid that does not take the layer of its own
    // face.
    b.block.gco_data[box.faces[1]].header->layer_number = 9;
    const int end = b.block.num_ents;
    ASSERT_EQ(make_face_open_solids(&b.block), 0);
    ASSERT_EQ(b.block.num_ents, end + 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const int solid = end + k;
        const Gco_data &r = b.block.gco_data[solid];
        ASSERT_NE(r.header, nullptr);
        EXPECT_EQ(r.header->entity_type, GCO_OPEN_SOLID);
        EXPECT_EQ(r.header->usage, 'n');
        EXPECT_EQ(r.he_id, 71 + k);
        EXPECT_EQ(r.header->layer_number, b.block.gco_data[box.faces[k]].header->layer_number);
        const Gco_brep *brep = static_cast<const Gco_brep *>(r.entity);
        ASSERT_EQ(brep->nshells, 1);
        ASSERT_EQ(brep->nfaces[0], 1);
        EXPECT_EQ(brep->faceid[0], box.faces[k]);
        const Gco_face *face = static_cast<const Gco_face *>(b.block.gco_data[box.faces[k]].entity);
        EXPECT_EQ(face->solid, solid);
        // The sign of the edge pointer has to be dropped before it can index the records.
        const Gco_edge *edge = static_cast<const Gco_edge *>(b.block.gco_data[std::abs(face->edgeptr[0])].entity);
        EXPECT_EQ(static_cast<const Gco_vertex *>(b.block.gco_data[edge->vertid[0]].entity)->solid, solid);
    }
}

// Of the three surfaces only the first qualifies: the second has two spans in u, and the third has
// one span but runs over [0, 2]. Each of these two breaks a different condition, so neither check
// can stand in for the other.
TEST_F(Open_solids, AutoFaceFacesOnlyFreeUnitBezierPatches)
{
    rerere_read_options.auto_face = 1;
    builder.bicubic_patch(0.0);
    // Five columns: two spans in u.
    std::vector<double> poles;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) poles.insert(poles.end(), {double(i), double(j), 0.0});
    // The u multiplicities add up to 4 + 1 + 4 = 9, which is 5 poles + degree 3 + 1; the simple
    // knot at 0.5 separates the two spans.
    builder.spline_surface(3, 3, 5, 4, poles, {4, 1, 4}, {0, 0.5, 1}, {4, 4}, {0, 1});
    // A single patch on u in [0, 2].
    std::vector<double> square;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) square.insert(square.end(), {double(i), double(j), 1.0});
    builder.spline_surface(3, 3, 4, 4, square, {4, 4}, {0, 2}, {4, 4}, {0, 1});
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    int solids = 0, solid = -1;
    for (int id = 1; id < out.block.num_ents; ++id)
        if (out.block.gco_data[id].header && out.block.gco_data[id].header->entity_type == GCO_OPEN_SOLID) {
            ++solids;
            solid = id;
        }
    ASSERT_EQ(solids, 1);
    // Three surfaces were built, so the solid has to come after their ids.
    EXPECT_GT(solid, 3);
    const Gco_brep *brep = static_cast<const Gco_brep *>(out.block.gco_data[solid].entity);
    const int face = brep->faceid[0];
    EXPECT_EQ(static_cast<const Gco_face *>(out.block.gco_data[face].entity)->surfid, 1);
    EXPECT_EQ(count_in_progress("Bezier patch gco id 1 has been faced, face id " + std::to_string(face) + "\n"), 1);
    // The shorter text is counted as well, since a message about one of the other surfaces would
    // not match the full line above.
    EXPECT_EQ(count_in_progress("has been faced"), 1);
}

// Usage 'g' alone keeps the patch from being faced: the call still returns 0 but adds no record.
// The same patch set to 'n' makes the block grow, which rules out any other reason for the first
// result.
TEST_F(Open_solids, PatchPartOfAFaceIsNotFacedAgain)
{
    Test_block b;
    const int patch = add_unit_psurface(b, 0.0);
    b.block.gco_data[patch].header->usage = 'g';
    const int end = b.block.num_ents;
    EXPECT_EQ(auto_face_bezier_patches(&b.block), 0);
    EXPECT_EQ(b.block.num_ents, end);
    b.block.gco_data[patch].header->usage = 'n';
    EXPECT_EQ(auto_face_bezier_patches(&b.block), 0);
    EXPECT_GT(b.block.num_ents, end);
}

// A facing that fails part-way (each allocation failed in turn) deletes what
// the open-solid build left counted, so that the block ends as it began and
// the patch stays free for the writers.
TEST_F(Open_solids, FailedFacingLeavesTheBlockAsItWas)
{
    // A trial run counts the allocations: the countdown starts too high to run out, and what it
    // has lost is the number made. With 999990 left, used would be 10.
    long used = 0;
    {
        Test_block b;
        add_unit_psurface(b, 0.0);
        gco_alloc_fail_countdown = 1000000;
        ASSERT_EQ(auto_face_free_bezier_patches(&b.block), 0);
        used = 1000000 - gco_alloc_fail_countdown;
        gco_alloc_fail_countdown = 0;
    }
    int failures = 0;
    for (long k = 1; k <= used; ++k) {
        SCOPED_TRACE(k);
        Test_block b;
        const int patch = add_unit_psurface(b, 0.0);
        const int end = b.block.num_ents;
        testing::internal::CaptureStdout();
        gco_alloc_fail_countdown = k;
        const int status = auto_face_free_bezier_patches(&b.block);
        gco_alloc_fail_countdown = 0;
        testing::internal::GetCapturedStdout();
        // A run that succeeds in spite of the countdown has nothing to undo and is skipped; the
        // failure count at the end makes sure that not all runs went this way.
        if (status == 0) continue;
        ++failures;
        EXPECT_EQ(b.block.num_ents, end);
        // The loop goes up to nalloc because a restored num_ents would hide a record left in the
        // slots past it.
        for (int r = end; r < b.block.nalloc; ++r) EXPECT_EQ(b.block.gco_data[r].header, nullptr) << r;
        EXPECT_EQ(b.block.gco_data[patch].header->usage, 'n');
    }
    EXPECT_GT(failures, 0);
}

// Patch and point share one group. After facing, the group must list the solid instead of the
// patch, and the solid carries usage 'g' as a group member.
TEST_F(Open_solids, AutoFaceInGroupsPutsTheSolidInThePatchsPlace)
{
    translator_options.groups = 1;
    rerere_read_options.auto_face = 1;
    const DbasisRelPtr sub = builder.group("panels");
    builder.bicubic_patch(0.0, "patch", sub);
    builder.point(1, 2, 3, "p", 0, sub);
    ASSERT_EQ(read_built(), RERERE_READ_OK);
    translator_options.groups = 0;
    int solid = -1, holders = 0;
    for (int id = 1; id < out.block.num_ents; ++id)
        if (out.block.gco_data[id].header && out.block.gco_data[id].header->entity_type == GCO_OPEN_SOLID) solid = id;
    ASSERT_GT(solid, 0);
    EXPECT_EQ(out.block.gco_data[solid].header->usage, 'g');
    for (int id = 1; id < out.block.num_ents; ++id) {
        const Gco_data &r = out.block.gco_data[id];
        if (!r.header || r.header->entity_type != GCO_GROUP) continue;
        const Gco_detail *g = static_cast<const Gco_detail *>(r.entity);
        for (int m = 0; m < g->num_ents; ++m) {
            // Each entry naming the solid adds 1, over all groups, so a total of 1 excludes both a
            // missing and a doubled entry.
            holders += g->gco_ids[m] == solid;
            // The patch itself has left the group.
            if (g->gco_ids[m] >= 0 && out.block.gco_data[g->gco_ids[m]].header) {
                EXPECT_NE(out.block.gco_data[g->gco_ids[m]].header->entity_type, GCO_PSURFACE);
            }
        }
    }
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(count_in_progress("has been faced, face id "), 1);
}
