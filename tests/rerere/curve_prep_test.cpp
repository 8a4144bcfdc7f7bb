// Curve preparation and the fixes around the RERERE write: near-zero
// segments removed from pcurves, composite-curve members turned and checked,
// face edge curves unlinked into standalone copies, faces on partially
// degenerate surfaces handed to the split, and names given to split faces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rerere/driver.h"
#include "geometry/curve_ops.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"

namespace {

// Builds small models by hand, runs one preparation step on each and checks the changed geometry,
// the return code and the lines in the progress file. Entities are known by the index that add
// returns, and edges, faces and bodies refer to others by it, so a part is added before whatever
// uses it. The steps change the model in place, which is why the tests read entities back after
// the call. The small helpers do that for pcurves; pcurve_of casts without looking at the entity
// type, so its id must be that of a pcurve.
Gco_pcurve *pcurve_of(Test_block &b, int id) { return static_cast<Gco_pcurve *>(b.data()[id].entity); }

// A pcurve holds degree + npoints - 1 knots, two fewer than the common textbook form: degree 2
// with 5 points has 6. Using the longer count would read past the array.
std::vector<double> knots_of(const Gco_pcurve *pc)
{
    return std::vector<double>(pc->knots, pc->knots + pc->degree + pc->npoints - 1);
}

std::vector<double> xs_of(const Gco_pcurve *pc)
{
    std::vector<double> xs;
    // Each point takes four doubles with x first, hence the step of 4.
    for (int i = 0; i < pc->npoints; ++i) xs.push_back(pc->points[4 * i]);
    return xs;
}

// A line edge of the curve between two faces (vertices not needed here).
int add_edge(Test_block &b, int curve, int face0, int face1)
{
    const int faces[2] = {face0, face1};
    const int vertices[2] = {-1, -1};
    // The face count follows face1 alone, so an edge made with -1 for both faces still passes a
    // count of 1.
    int id = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, face1 >= 0 ? 2 : 1, faces, vertices));
    set_usage(b, id, 'g');
    return id;
}

}  // namespace

using Curve_prep = Rerere_fixture;

TEST_F(Curve_prep, ZeroLengthSegmentsAreRemoved)
{
    struct Case {
        const char *what;
        int degree;
        std::vector<double> xs;
        std::vector<double> knots;
        int removed;
        std::vector<double> knots_after;
        std::vector<double> xs_after;
    };
    // In the first case the gap of 0.0000001 goes: one of the two close knots and the point at x =
    // 2 are dropped, leaving 5 knots and 4 points. In the second the short span is the last one,
    // so the knot 0.999999 goes and the end knot 1 and end point 3 stay. The doubled end knots of
    // degree 2 are not counted as short segments, as the third case shows.
    const Case cases[] = {
        {"interior knot a hair from its neighbour", 2, {0, 1, 2, 3, 4}, {0, 0, 0.5, 0.5000001, 1, 1}, 1,
         {0, 0, 0.5, 1, 1}, {0, 1, 3, 4}},
        {"short last span keeps the end point", 1, {0, 1, 2, 3}, {0, 0.5, 0.999999, 1}, 1, {0, 0.5, 1}, {0, 1, 3}},
        {"nothing short", 2, {0, 1, 2, 3}, {0, 0, 0.5, 1, 1}, 0, {0, 0, 0.5, 1, 1}, {0, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> xyz;
        // With y and z at 0, x alone identifies which points survive.
        for (double x : c.xs) xyz.insert(xyz.end(), {x, 0, 0});
        int id = add_pcurve(model, c.degree, xyz, c.knots);
        EXPECT_EQ(remove_zero_length_segments(pcurve_of(model, id)), c.removed);
        EXPECT_EQ(knots_of(pcurve_of(model, id)), c.knots_after);
        EXPECT_EQ(xs_of(pcurve_of(model, id)), c.xs_after);
    }
    // A knot vector without range cannot be edited.
    int flat = add_pcurve(model, 1, {0, 0, 0, 1, 0, 0}, {1, 1});
    EXPECT_EQ(remove_zero_length_segments(pcurve_of(model, flat)), -1);
}

TEST_F(Curve_prep, ZeroSegmentsOfCurvesAndFaceUvCurvesAreReportedUnlessFixupIsOff)
{
    const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
    const std::vector<double> knots = {0, 0, 0.5, 0.5000001, 1, 1};
    int curve = add_pcurve(model, 2, xyz, knots);
    // The uv curve is first made as an entity of its own, then handed to the face below. Its old
    // slot is emptied so that the curve has one owner and is not reached twice.
    int uv_holder = add_pcurve(model, 2, xyz, knots);
    Gco_face *face_data = make_face(0, -1, {{1}});
    face_data->edgecurve[0] = pcurve_of(model, uv_holder);
    model.data()[uv_holder].entity = nullptr;  // the face owns the uv curve now
    int face = model.add(GCO_FACE, face_data);
    model.add(GCO_BSOLID, make_body({face}));

    translator_options.fixup = 0;
    // The result is 0 with the switch off as well as on, so it does not tell whether anything was
    // removed. The point counts and the progress text do.
    EXPECT_EQ(remove_pcurve_zero_segments(model.data(), model.block.num_ents), 0);
    EXPECT_EQ(pcurve_of(model, curve)->npoints, 5);
    EXPECT_EQ(progress().find("segments removed"), std::string::npos);

    translator_options.fixup = FIXUP_ON;
    EXPECT_EQ(remove_pcurve_zero_segments(model.data(), model.block.num_ents), 0);
    EXPECT_EQ(pcurve_of(model, curve)->npoints, 4);
    EXPECT_EQ(face_data->edgecurve[0]->npoints, 4);
    EXPECT_EQ(count_in_progress("1 segments removed from gco curve " + std::to_string(curve) + "\n"), 1);
    // The message counts a face's 2D curves from 1, so edgecurve[0] is reported as curve 1.
    EXPECT_EQ(count_in_progress("1 segments removed from gco Face " + std::to_string(face) + ", 2D curve 1\n"), 1);
}

// Member a runs from x = 0 to 1, b is stored from 2 to 1, and c starts at 2.5. Once b is turned, a
// and b meet at 1, and a gap of 0.5 is left between b and c.
TEST_F(Curve_prep, CompositeMembersAreTurnedAndTheirJoinsChecked)
{
    int a = add_string(model, {0, 0, 0, 1, 0, 0});
    int b = add_string(model, {2, 0, 0, 1, 0, 0});  // runs backwards
    int c = add_string(model, {2.5, 0, 0, 3, 0, 0});
    int comp = add_comp_crv(model, {a, b, c}, 0.0);
    Gco_comp_crv *cc = static_cast<Gco_comp_crv *>(model.data()[comp].entity);
    // The direction -1 marks b as used backwards. The check reverses the curve itself and sets the
    // mark to 1, so the two must change together.
    cc->directions[1] = -1;

    // Tolerance 0: the reversed member is turned, no join is tested.
    EXPECT_EQ(check_comp_crv_members(model.data(), comp, model.block.num_ents), 0);
    EXPECT_EQ(cc->directions[1], 1);
    double ends[6];
    ASSERT_EQ(get_curve_end_points(model.data(), b, ends), 0);
    // The first three numbers are the start point: b began at x = 2 and now begins at 1.
    EXPECT_EQ(ends[0], 1.0);
    EXPECT_EQ(rerere_warning_flag, 0);

    // The gap of 0.5 now exceeds the tolerance. That gives a warning and raises the flag, but the
    // return code stays 0, so a caller cannot learn of a bad join from the result.
    cc->tolerance = 0.1;
    EXPECT_EQ(check_comp_crv_members(model.data(), comp, model.block.num_ents), 0);
    EXPECT_EQ(count_in_progress("Warning: Members of Comp_crv gco id " + std::to_string(comp) +
                                " do not join to tolerance 0.100000\n"),
              1);
    EXPECT_EQ(rerere_warning_flag, 1);

    // The join of a and b at x = 1 is exact since b was turned above, so only closure can fail
    // here: the chain starts at 0 and ends at 2.
    int closed = add_comp_crv(model, {a, b}, 0.1);
    static_cast<Gco_comp_crv *>(model.data()[closed].entity)->closed = 1;
    EXPECT_EQ(check_comp_crv_members(model.data(), closed, model.block.num_ents), 0);
    EXPECT_EQ(count_in_progress("Warning: Comp_crv gco id " + std::to_string(closed) +
                                " not closed to within tolerance 0.100000\n"),
              1);

    int empty = add_comp_crv(model, {}, 0.1);
    // Having no members, or a member id beyond the end of the model, is an error and not a
    // warning.
    EXPECT_EQ(check_comp_crv_members(model.data(), empty, model.block.num_ents), -1);
    int dangling = add_comp_crv(model, {a, 9999}, 0.1);
    EXPECT_EQ(check_comp_crv_members(model.data(), dangling, model.block.num_ents), -1);
}

TEST_F(Curve_prep, FaceEdgeCurvesAreUnlinkedOnce)
{
    int shared = add_string(model, {0, 0, 0, 1, 0, 0});
    int own = add_string(model, {1, 0, 0, 1, 1, 0});
    set_usage(model, shared, 'g');
    set_usage(model, own, 'g');
    // Two faces share the first edge; the curve is copied once.
    int e0 = add_edge(model, shared, -1, -1);
    int e1 = add_edge(model, own, -1, -1);
    int f0 = model.add(GCO_FACE, make_face(0, -1, {{e0, e1}}));
    int f1 = model.add(GCO_FACE, make_face(0, -1, {{e0}}));
    model.add(GCO_BSOLID, make_body({f0, f1}));
    // New entities are appended, so this count is also the id of the first copy.
    const int before = model.block.num_ents;

    ASSERT_EQ(unlink_face_edges(&model.block), 0);
    // The two faces use three edges between them, but e0 occurs twice, so two copies are made and
    // not three.
    ASSERT_EQ(model.block.num_ents, before + 2);
    for (int id = before; id < before + 2; ++id) {
        EXPECT_EQ(model.data()[id].header->entity_type, GCO_STRING);
        EXPECT_EQ(model.data()[id].header->usage, 'n');
    }
    // The source curve keeps its usage 'g' and only the copies carry 'n', so unlinking leaves the
    // edges' own curves as they were.
    EXPECT_EQ(model.data()[shared].header->usage, 'g');
    EXPECT_EQ(count_in_progress("Total number of 3D edges unlinked = 2\n"), 1);
}

TEST_F(Curve_prep, OnlyFacesOnMarkedNurbsSurfacesGoToTheDegeneracySplit)
{
    struct Case {
        int pdegen;
        int surface;
        int face;
    };
    // The surface and face ids are filled in by the loop below, so the array cannot be const.
    Case cases[] = {{6, 0, 0}, {5, 0, 0}};
    for (Case &c : cases) {
        c.surface = add_unit_psurface(model);
        Gco_attributes *mark = create_attributes(1900, 1, 200108, 'k', "PDEGEN", 'i', 1, c.pdegen);
        ASSERT_EQ(add_entity_attributes(model.data(), c.surface, mark), 0);
        // The attribute remains on the surface after this call; the lookup at the end of the test
        // relies on it.
        free_attributes(&mark);
        c.face = model.add(GCO_FACE, make_face(0, c.surface, {}));
        model.add(GCO_OPEN_SOLID, make_body({c.face}));
    }
    int errors = 0;
    fix_rerere_partial_degeneracies(&model.block, &errors);
    int failures = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pdegen);
        const std::string id = std::to_string(c.face);
        const int failed = count_in_progress("Error whilst checking Face id " + id + " for partial degeneracy\n");
        const int fixed = count_in_progress("Surface edge partial degeneracy fixed for Face id " + id + "\n");
        failures += failed;
        // The split either works (and the mark goes) or is reported; a face
        // not marked 6 is left alone.
        EXPECT_EQ(failed + fixed, c.pdegen == 6 ? 1 : 0);
        int position = -1;
        // For the value 5 the mark must still be there. For 6 it must be there only if the split
        // failed, so a marked surface after the call means work not done.
        EXPECT_EQ(find_attribute(model.data(), c.surface, 200108, &position) == 0, c.pdegen != 6 || failed == 1);
    }
    // Each reported failure adds exactly one to the caller's count.
    EXPECT_EQ(errors, failures);
}

TEST_F(Curve_prep, FacesAddedBySplitsTakeNumberedNames)
{
    translator_options.resolve_dup_names = 1;
    int s0 = add_unit_psurface(model);
    int s2 = add_unit_psurface(model);
    int s3 = add_unit_psurface(model);
    set_tag(model, s0, "SURF");
    set_tag(model, s2, "SURF");
    int f0 = model.add(GCO_FACE, make_face(0, s0, {}));
    int f1 = model.add(GCO_FACE, make_face(0, -1, {}));
    int f2 = model.add(GCO_FACE, make_face(0, s2, {}));
    int f3 = model.add(GCO_FACE, make_face(0, s3, {}));
    int f4 = model.add(GCO_FACE, make_face(0, -1, {}));
    set_tag(model, f0, "TOP ");
    set_tag(model, f1, "SIDE");
    set_tag(model, f2, "TOP");
    set_tag(model, f3, "TOP");
    set_tag(model, f4, "SIDE");
    int solid = model.add(GCO_BSOLID, make_body({f0, f1, f2, f3, f4}));
    // The solid had two faces before the split, so f0 and f1 are the old ones and f2 to f4 are the
    // added ones that may be renamed.
    const int before[1] = {2};

    resolve_split_face_names(model.data(), model.block.num_ents, solid, before, 1);
    struct Case {
        int id;
        const char *name;
    };
    // The blank at the end of "TOP " is ignored in the comparison, so f2 clashes with f0 and
    // becomes TOP_2, and f3 takes the next number. SIDE has a count of its own and starts again at
    // 2. Surfaces are numbered in the same way under their faces.
    const Case cases[] = {{f0, "TOP "}, {f1, "SIDE"}, {f2, "TOP_2"}, {f3, "TOP_3"}, {f4, "SIDE_2"},
                          {s0, "SURF"}, {s2, "SURF_2"}};
    for (const Case &c : cases) {
        char *tag = get_tag_attribute(model.data(), c.id);
        ASSERT_NE(tag, nullptr);
        EXPECT_STREQ(tag, c.name);
        // The tag is handed over as allocated memory that the caller must free.
        std::free(tag);
    }
    // A surface without a tag is not given one, even though its face f3 was renamed.
    EXPECT_EQ(get_tag_attribute(model.data(), s3), nullptr);
}
