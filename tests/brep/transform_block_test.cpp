// The dispatchers and the block transforms: mass properties, groups (a
// member of two groups moves once, nesting cycles end), dittos, CSG solids
// (the half-space plane moves with the solid, operands that are no
// primitive are refused), the record types a range leaves alone, solids with
// their faces, and the attributes that travel with moved entities.
#include "brep/brep.h"
#include "gco/gco.h"
#include "brep/brep_transform.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "geometry/transform.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/curve_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Matrix = double[4][3];

// A Matrix is applied to a row vector: rows 0 to 2 are the images of the x, y and z axes and row 3
// is the translation. Here (1, 2, 3) goes to (2*1+1, 2*2, 2*3) = (3, 4, 6).
const Matrix scale2_x1 = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 0, 0}};
// The negative determinant is what sets off the mirror handling in the tests below. Points with z
// = 0 stay where they are, so only z values and orientation data show the effect.
const Matrix mirror_z = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}};
// Rigid, with scale 1 and determinant 1. An x of 0 becomes 10 after one move and 20 after two, so
// a member that is moved twice shows up in its coordinates.
const Matrix block_shift = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 5, 0}};

// Moves one record through the block dispatcher. The normalised matrix, scale and determinant are
// derived from m here, so the four always agree. The returned status is 0 on success and -1 when
// the record or one of its parts is refused.
int block_move(Test_block &b, int index, const Matrix m)
{
    double n[4][3], s, det;
    derive_transform(m, n, &s, &det);
    return transform_block_entity(b.data(), b.block.num_ents, index, m, n, s, det);
}

// Reads the doubles of the attribute with this code. A missing attribute gives an empty vector, so
// a comparison with expected values fails instead of reading an unset buffer.
std::vector<double> doubles_of(Test_block &b, int index, int code)
{
    int position;
    if (find_attribute(b.data(), index, code, &position) != 0) return {};
    double values[20];
    // Goes in as the room in the buffer and comes back as the number of values read, which sets
    // the length of the result.
    int n = 20;
    get_double_attribute_values(b.data(), index, position, &n, values);
    return std::vector<double>(values, values + n);
}

// Opens the progress log before each test, because several tests look for messages with
// progress_text().
class Transform_block : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
};

// ---- derived quantities and composition -------------------------------------------------------------------

TEST(TransformMatrices, DerivedQuantitiesAndComposition)
{
    double n[4][3], s, det;
    // Scale 2 in three directions gives s = 2 and det = 2*2*2 = 8. The scale is divided out of the
    // rows of n (2 becomes 1), and its translation row is zero although the matrix shifts x by 1.
    derive_transform(scale2_x1, n, &s, &det);
    EXPECT_EQ(s, 2.0);
    EXPECT_EQ(det, 8.0);
    EXPECT_EQ(n[0][0], 1.0);
    EXPECT_EQ(n[3][0], 0.0);
    derive_transform(mirror_z, n, &s, &det);
    EXPECT_LT(det, 0.0);

    // B applied first, then A; out may be B itself.
    const Matrix a = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 5}};
    // A copy that can be written to, since the composition below overwrites it. The constant
    // scale2_x1 stays as the untouched first step for the check by hand.
    Matrix b = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 0, 0}};
    compose_transforms(a, b, b);
    const double p[3] = {1, 2, 3};
    double via_b[3], via_both[3];
    for (int j = 0; j < 3; ++j) via_b[j] = p[0] * scale2_x1[0][j] + p[1] * scale2_x1[1][j] + p[2] * scale2_x1[2][j] + scale2_x1[3][j];
    // Traced for p = (1, 2, 3): the first step gives (3, 4, 6), the second turns that to (-4, 3,
    // 6) and adds 5 to z, so (-4, 3, 11). The composed matrix must reach the same point in one
    // step.
    for (int j = 0; j < 3; ++j) via_both[j] = via_b[0] * a[0][j] + via_b[1] * a[1][j] + via_b[2] * a[2][j] + a[3][j];
    for (int j = 0; j < 3; ++j)
        EXPECT_DOUBLE_EQ(p[0] * b[0][j] + p[1] * b[1][j] + p[2] * b[2][j] + b[3][j], via_both[j]);
}

// ---- mass properties --------------------------------------------------------------------------------------

TEST_F(Transform_block, MassPropertiesFollowTheSolid)
{
    Test_block b;
    const int solid = b.add(GCO_BSOLID, make_body({}));
    const double mprops[5] = {8, 24, 1, 1, 1};
    ASSERT_EQ(add_double_arr_attribute(b.data(), solid, ATTR_MPROPS, "MPROPS", 5, mprops), 0);
    block_move(b, solid, scale2_x1);
    // The first value grows with the cube of the scale (8*8 = 64) and the second with its square
    // (24*4 = 96). The last three move as a point: (1, 1, 1) goes to (3, 2, 2).
    EXPECT_EQ(doubles_of(b, solid, ATTR_MPROPS), (std::vector<double>{64, 96, 3, 2, 2}));

    // A short attribute is replaced by a whole one.
    const int other = b.add(GCO_BSOLID, make_body({}));
    const double three[3] = {1, 2, 3};
    add_double_arr_attribute(b.data(), other, ATTR_MPROPS, "MPROPS", 3, three);
    // The attribute already there has three values and the call stores five, so overwriting in
    // place would not be enough. The read below must find all five under the same code.
    EXPECT_EQ(store_mass_properties(b.data(), other, mprops, 5), 0);
    EXPECT_EQ(doubles_of(b, other, ATTR_MPROPS), (std::vector<double>{8, 24, 1, 1, 1}));

    // A design scales its units and its stored properties.
    const int design = b.add(GCO_DESIGN, create_design(-1));
    add_double_arr_attribute(b.data(), design, ATTR_MPROPS, "MPROPS", 5, mprops);
    // For a design the scale also goes into units_factor, while its mass properties follow the
    // same rule as those of a solid.
    EXPECT_EQ(block_move(b, design, scale2_x1), 0);
    EXPECT_EQ(static_cast<Gco_design *>(b.data()[design].entity)->units_factor, 2.0);
    EXPECT_EQ(doubles_of(b, design, ATTR_MPROPS), (std::vector<double>{64, 96, 3, 2, 2}));
}

// ---- groups -------------------------------------------------------------------------------------------------

TEST_F(Transform_block, MemberOfTwoGroupsMovesOnce)
{
    Test_block b;
    // The point is reached by two paths, outer to g1 and outer to g2. One move takes (1, 2, 3) to
    // (11, 7, 3), a second would take x to 21.
    const int p = add_point(b, 1, 2, 3, 'g');
    const int other = add_point(b, 0, 0, 0, 'g');
    const int ids1[2] = {p, other}, ids2[1] = {p};
    const int g1 = b.add(GCO_GROUP, create_detail(GCO_CREATE_GROUP, 2, ids1));
    const int g2 = b.add(GCO_GROUP, create_detail(GCO_CREATE_GROUP, 1, ids2));
    const int nested[2] = {g1, g2};
    const int outer = b.add(GCO_GROUP, create_detail(GCO_CREATE_GROUP, 2, nested));
    EXPECT_EQ(transform_group(b.data(), b.block.num_ents, outer, block_shift), 0);
    const Gco_point *moved = point_at(b.data(), p);
    EXPECT_EQ(moved->x, 11.0);
    EXPECT_EQ(moved->y, 7.0);
    // The usage 't' marks a member as already moved, which is how the second path to it is
    // recognised. The mark stays after transform_group returns and has to be cleared by a separate
    // call.
    EXPECT_EQ(b.data()[p].header->usage, 't');
    // Clearing walks the same nested groups and puts 'g' back on the points and on the inner
    // groups. Without it the marks would still be on the members at the next group move.
    EXPECT_EQ(clear_group_transform_marks(b.data(), b.block.num_ents, outer), 0);
    for (int id : {p, other, g1, g2}) EXPECT_EQ(b.data()[id].header->usage, 'g') << id;
    // The start record must itself be a group. A point is refused, even one that belongs to a
    // group.
    EXPECT_EQ(transform_group(b.data(), b.block.num_ents, p, block_shift), -1);
}

// Walks a group graph that leads back to itself. Each of the three walkers (set usage, transform,
// clear marks) has to end, so a walker that does not recognise visited groups would hang or
// overflow the stack here.
TEST_F(Transform_block, GroupCyclesEnd)
{
    Test_block b;
    const int p = add_point(b, 1, 0, 0, 'g');
    const int g1 = b.add(GCO_GROUP, create_detail(GCO_CREATE_GROUP, 0, nullptr));
    const int g2 = b.add(GCO_GROUP, create_detail(GCO_CREATE_GROUP, 0, nullptr));
    // g1 holds the point and g2, g2 holds g1 and itself.
    Gco_detail *d1 = static_cast<Gco_detail *>(b.data()[g1].entity);
    Gco_detail *d2 = static_cast<Gco_detail *>(b.data()[g2].entity);
    d1->gco_ids = static_cast<int *>(std::malloc(2 * sizeof(int)));
    d1->gco_ids[0] = p;
    d1->gco_ids[1] = g2;
    d1->num_ents = 2;
    d2->gco_ids = static_cast<int *>(std::malloc(3 * sizeof(int)));
    d2->gco_ids[0] = g1;
    d2->gco_ids[1] = g2;
    d2->gco_ids[2] = 999;  // no such record
    d2->num_ents = 3;
    const int count = b.block.num_ents;
    // The usage reaches the point although g2 leads back to g1 and to itself and also names a
    // record outside the block.
    EXPECT_EQ(set_group_member_usage(b.data(), count, g1, 'n'), 0);
    EXPECT_EQ(b.data()[p].header->usage, 'n');
    transform_group(b.data(), count, g1, block_shift);
    // Moved once, from 1 to 11, although the cycle offers further ways back to the group that
    // holds the point.
    EXPECT_EQ(point_at(b.data(), p)->x, 11.0);
    clear_group_transform_marks(b.data(), count, g1);
    // Clearing writes 'g' and does not bring back the 'n' set before the move, so a usage that
    // differs from 'g' is lost over a transform and clear.
    EXPECT_EQ(b.data()[p].header->usage, 'g');
    // The usage letter is checked, and an unknown one is refused with -1.
    EXPECT_EQ(set_group_member_usage(b.data(), count, g1, 'x'), -1);
}

// Runs the same group twice, with KS_TGROUP_OFF unset and set to 1. The switch affects solids
// only: the point in the group takes the new usage in both runs.
TEST_F(Transform_block, GroupedSolidsKeepTheirUsageWhenAsked)
{
    for (bool off : {false, true}) {
        Scoped_env env("KS_TGROUP_OFF", off ? "1" : nullptr);
        reset_brep_state();  // the switch is read at the start of a run
        Test_block b;
        const int solid = b.add(GCO_BSOLID, make_body({}));
        set_usage(b, solid, 'g');
        const int p = add_point(b, 0, 0, 0, 'g');
        const int ids[2] = {solid, p};
        const int g = b.add(GCO_GROUP, create_detail(GCO_CREATE_GROUP, 2, ids));
        set_group_member_usage(b.data(), b.block.num_ents, g, 'n');
        // With the switch set the solid keeps the 'g' it was given above. Without it the solid is
        // treated like the other members and becomes 'n'.
        EXPECT_EQ(b.data()[solid].header->usage, off ? 'g' : 'n');
        EXPECT_EQ(b.data()[p].header->usage, 'n');
    }
}

// ---- dittos, csg solids, references ----------------------------------------------------------------------------

TEST_F(Transform_block, DittoPlacementIsFollowedByTheMatrix)
{
    // The ditto starts with scale 2 and translation (1, 0, 0). The matrix turns x into y and adds
    // 5 to z.
    Test_block b;
    const double t[3] = {1, 0, 0};
    const int ditto = add_ditto(b, 0, 2.0, t);
    const Matrix rot = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 5}};
    EXPECT_EQ(block_move(b, ditto, rot), 0);
    const Gco_ditto *d = static_cast<Gco_ditto *>(b.data()[ditto].entity);
    // The matrix is a pure rotation with a shift, so the scale of the ditto has to stay as it was.
    EXPECT_EQ(d->scale, 2.0);
    const double rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(d->matrix[i][j], rows[i][j]);
    // The old translation is moved like a point: (1, 0, 0) turns to (0, 1, 0), and adding (0, 0,
    // 5) gives (0, 1, 5).
    EXPECT_EQ(std::vector<double>(d->translation, d->translation + 3), (std::vector<double>{0, 1, 5}));
}

TEST_F(Transform_block, CsgHalfSpacePlaneMovesWithTheSolid)
{
    Test_block b;
    b.add(GCO_DESIGN, create_design(-1));
    const double org[3] = {1, 1, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = b.add(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, u, v));
    const double centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    const int sphere = b.add(GCO_PSOL, create_psol(GCO_CREATE_PSOL, PSOL_SPHERE));
    static_cast<Gco_psol *>(b.data()[sphere].entity)->data = create_prot(GCO_CREATE_PSOL, nullptr, centre, axis, 2.0, "R");
    const int point = add_point(b, 0, 0, 0);
    // Three ints per node, a code followed by two operands. The sphere is named by the first and
    // second nodes, which is why it moves twice below, and the point appears only in the third.
    const int nodes[9] = {4, plane, sphere, 1, sphere, 0, 2, point, 0};
    const int values[3] = {0, 0, 0};
    const int csol = b.add(GCO_CSOL, create_csol(GCO_CREATE_CSOL, 3, nodes, values));
    ASSERT_NE(b.data()[csol].entity, nullptr);
    // The third node names a point, which is no primitive: refused.
    EXPECT_EQ(block_move(b, csol, scale2_x1), -1);
    const Gco_plane *pl = static_cast<Gco_plane *>(b.data()[plane].entity);
    // Moved once, since only one node names the plane: (1, 1, 0) goes to (2*1+1, 2*1, 0) = (3, 2,
    // 0).
    EXPECT_EQ(std::vector<double>(pl->org, pl->org + 3), (std::vector<double>{3, 2, 0}));
    EXPECT_EQ(pl->d, -0.0);
    const Gco_prot *prot = static_cast<Gco_prot *>(static_cast<Gco_psol *>(b.data()[sphere].entity)->data);
    EXPECT_EQ(prot->origin[0], 3.0);   // moved twice: the operand of two nodes
    // The radius doubles on each of the two moves, 2 to 4 to 8. The origin goes the same way, x
    // from 0 to 1 to 3.
    EXPECT_EQ(prot->param1.value, 8.0);
    EXPECT_STREQ(prot->param1.text, "R");  // operands scale numbers only
    // The refused operand itself is left where it was.
    EXPECT_EQ(point_at(b.data(), point)->x, 0.0);

    // Under a mirror the half-space sides are exchanged.
    {
        const int code_before = static_cast<Gco_csol *>(b.data()[csol].entity)->nodes[0];
        // Only the record is copied. The entity pointer is shared, so the change made through the
        // copy is visible in the block.
        Gco_data copy = b.data()[csol];
        EXPECT_EQ(transform_entity(&copy, mirror_z), 0);
        // Codes 4 and 5 name the two sides of the half-space, and a negative determinant swaps
        // them. The code is read before the move, so the check holds whichever side it starts
        // from.
        EXPECT_EQ(static_cast<Gco_csol *>(b.data()[csol].entity)->nodes[0], code_before == 4 ? 5 : 4);
    }
}

// The range walk passes over annotations, sketches and views without an error, while the
// dispatcher for a single record decides differently for two of these types.
TEST_F(Transform_block, RangeLeavesAnnotationsAndSolidsAlone)
{
    Test_block b;
    const int text = b.add(GCO_TEXT, create_text(-1));
    const int dim2 = b.add(GCO_DIMENSION2, create_dimension2(-1));
    const int hatch = b.add(GCO_XHATCH, create_xhatch(-1));
    const double frame[9] = {1, 2, 3, 1, 0, 0, 0, 1, 0};
    const int sketch = b.add(GCO_SKETCH, create_sketch(GCO_CREATE_SKETCH, frame));
    const double o[3] = {1, 1, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int view = b.add(GCO_VIEW_3D, create_view_3d(GCO_CREATE_VIEW_3D_FULL, "v", o, x, y, 0, 1.0, 0, 0.0, 1.0,
                                                       0, 0.0, -1.0, 1.0, -1.0, 1.0));
    const int point = add_point(b, 1, 0, 0);
    b.add(99, nullptr);  // an unknown type adds nothing
    // The status is 0 although the range holds types that it skips and a record of unknown type
    // with a null entity. Skipping does not count as a failure.
    EXPECT_EQ(transform_entity_range(b.data(), 0, b.block.num_ents, block_shift), 0);
    EXPECT_EQ(point_at(b.data(), point)->x, 11.0);
    EXPECT_EQ(static_cast<Gco_char_block *>(b.data()[text].entity)->origin.x, 0.0);
    EXPECT_EQ(static_cast<Gco_sketch *>(b.data()[sketch].entity)->origin[0], 1.0);
    EXPECT_EQ(static_cast<Gco_view_3d *>(b.data()[view].entity)->origin[0], 1.0);
    (void)dim2;
    (void)hatch;
    // The single-record dispatcher does move the sketch and refuses the view.
    EXPECT_EQ(transform_entity(&b.data()[sketch], block_shift), 0);
    // Moved now for the first time, 1 to 11. Had the range touched the sketch as well, this would
    // be 21.
    EXPECT_EQ(static_cast<Gco_sketch *>(b.data()[sketch].entity)->origin[0], 11.0);
    // A view is refused here with -1. It is the block dispatcher that moves it, as the next test
    // shows.
    EXPECT_EQ(transform_entity(&b.data()[view], block_shift), -1);
}

// The block move of a view has to carry along the camera data that is kept in attributes and not
// in the view itself.
TEST_F(Transform_block, SavedViewMovesWithItsCameraAttributes)
{
    Test_block b;
    const double o[3] = {1, 1, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int view = b.add(GCO_VIEW_3D, create_view_3d(GCO_CREATE_VIEW_3D_FULL, "v", o, x, y, 0, 1.0, 0, 0.0, 1.0,
                                                       0, 0.0, -1.0, 1.0, -1.0, 1.0));
    const double target[3] = {1, 2, 3}, normal[3] = {0, 0, 1};
    add_double_arr_attribute(b.data(), view, 444445, "CAMERA_TARGET", 3, target);
    // Both attributes have the same code and the same length, yet they must be moved by different
    // rules, one as a point and the other as a direction.
    add_double_arr_attribute(b.data(), view, 444445, "CLIP_PLANE_NORM", 3, normal);
    EXPECT_EQ(block_move(b, view, scale2_x1), 0);
    const Gco_view_3d *v = static_cast<Gco_view_3d *>(b.data()[view].entity);
    EXPECT_EQ(v->scale, 2.0);
    // The window limits are lengths and grow with the scale, 1 to 2.
    EXPECT_EQ(v->xmax, 2.0);
    EXPECT_EQ(std::vector<double>(v->origin, v->origin + 3), (std::vector<double>{3, 2, 2}));
    const Gco_attributes *list = b.data()[view].attributes;
    // The target moves as a point, so x goes from 1 to 2*1+1 = 3.
    EXPECT_EQ(list->records[0].values[0].d, 3.0);
    // The normal moves as a direction, with neither scale nor shift. A z of 2 here would mean that
    // the scaled matrix was used.
    EXPECT_EQ(list->records[1].values[2].d, 1.0);
}

// Covers two separate differences: the extra scaling that KS_SCALE_FSOL turns on, and the
// treatment of normals by the two dispatchers under a mirror.
TEST_F(Transform_block, FacettedSolidsScaleAndMirrorAsTheirDispatcherSays)
{
    for (bool scale_points : {false, true}) {
        Scoped_env env("KS_SCALE_FSOL", scale_points ? "1" : nullptr);
        reset_brep_state();  // the switch is read at the start of a run
        Test_block b;
        Gco_fsol *f = create_fsol(GCO_CREATE_FSOL, 2, 0);
        f->points[0][0] = 1;
        f->points[0][1] = f->points[0][2] = 0;
        f->points[1][0] = f->points[1][1] = f->points[1][2] = 0;
        const int i = b.add(GCO_FSOL, f);
        EXPECT_EQ(block_move(b, i, scale2_x1), 0);
        // The move alone takes x from 1 to 2*1+1 = 3. With the switch on, the moved point is
        // multiplied by the scale once more, shift included, which gives 6.
        EXPECT_EQ(f->points[0][0], scale_points ? 6.0 : 3.0);
    }
    // A CGR fsol (positions, then normals) under a mirror: the block move
    // only turns its normals, the record dispatcher also negates them.
    for (bool block : {true, false}) {
        Test_block b;
        Gco_fsol *f = create_fsol(GCO_CREATE_FSOL, 2, 0);
        // Both entries are (0, 0, 1). With the CGR flag the first half of the array holds
        // positions and the second half normals, so two entries make one of each.
        for (int k = 0; k < 3; ++k) f->points[0][k] = f->points[1][k] = k == 2 ? 1.0 : 0.0;
        const int i = b.add(GCO_FSOL, f);
        const char *flag[1] = {"CGR"};
        Gco_attributes *list = create_attributes(GCO_CREATE_ATTRIBUTES_ARRAYS, 1, 46238, 'u', "CGR_FLAG", 't', 1, flag);
        add_entity_attributes(b.data(), i, list);
        free_attributes(&list);
        EXPECT_EQ(block ? block_move(b, i, mirror_z) : transform_entity(&b.data()[i], mirror_z), 0);
        EXPECT_EQ(f->points[0][2], -1.0) << block;                   // the position mirrored
        // The mirror turns the normal from 1 to -1 on both paths. The record dispatcher then
        // negates it, so it ends at 1 again.
        EXPECT_EQ(f->points[1][2], block ? -1.0 : 1.0) << block;     // the normal turned, then negated
    }
}

// ---- solids and faces -------------------------------------------------------------------------------------------

// A solid of one face on a surface, its loop of two edges of one pcurve
// each and a (u,v) line per slot.
struct Solid_fixture {
    Test_block b;
    int surface, face, solid, edge1, edge2, curve, vertex;
    explicit Solid_fixture(int surface_type, void *surface_data)
    {
        // The records are added from the bottom up, because each one names its parts by record
        // number: surface, curve, vertex, edges, face and last the solid.
        surface = b.add(surface_type, surface_data);
        // Two poles of four numbers each, x, y, z and weight: a line from (0, 0, 0) to (4, 0, 0).
        // In the tests points[4] is therefore the x of the second pole.
        const double pts[8] = {0, 0, 0, 1, 4, 0, 0, 1};
        const double knots[2] = {0, 1}, zero[3] = {0, 0, 0}, ext[2] = {0, 1};
        curve = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, pts, knots, zero, 0, ext));
        const double org[3] = {0, 0, 0};
        vertex = b.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, org, 0, 0, nullptr));
        // One vertex serves both ends of both edges, so it is reached four times in a walk over
        // the solid and must still move only once.
        const int verts[2] = {vertex, vertex};
        edge1 = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, verts));
        edge2 = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, verts));
        face = b.add(GCO_FACE, make_face(0, surface, {{edge1, edge2}}));
        Gco_face *f = face_data();
        // The first line runs from (0, 0) to (1, 0.5) and the second runs back. The origin below
        // is added to the poles, so the actual u goes from 0.25 to 1.25.
        const double uv1[8] = {0, 0, 0, 1, 1, 0.5, 0, 1}, uv2[8] = {1, 0.5, 0, 1, 0, 0, 0, 1};
        const double o[3] = {0.25, 0, 0};
        f->edgecurve[0] = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, uv1, knots, o, 0, ext);
        f->edgecurve[1] = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, uv2, knots, o, 0, ext);
        // The two slots get different directions, so a test can tell whether slots were exchanged
        // or their directions negated.
        f->direction[1] = -1;
        solid = b.add(GCO_BSOLID, make_body({face}));
    }
    Gco_face *face_data() { return static_cast<Gco_face *>(b.data()[face].entity); }
    const Gco_pcurve *uv(int k) { return face_data()->edgecurve[k]; }
};

// The (u,v) curves of a face must be rescaled when a surface parameter is a length, or they would
// no longer lie under the scaled edges. Parameters that are angles must stay as they are.
TEST_F(Transform_block, FaceUvCurvesFollowAScaleOnLengthParameters)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, axis[3] = {0, 0, 1};
    struct Case {
        const char *name;
        int type;
        void *data;
        // The factors expected on u and v under scale 2. A plane has two length parameters, a
        // cylinder only u, a sphere none.
        double fu, fv;
    } cases[] = {
        {"plane", GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, u, v), 2, 2},
        {"cylinder", GCO_CYLINDER, create_cylinder(GCO_CREATE_CYLINDER, 1.0, org, u, axis), 2, 1},
        {"sphere", GCO_SPHERE, create_sphere(GCO_CREATE_SPHERE, 1.0, org, u, axis), 1, 1},
    };
    for (const Case &c : cases) {
        Solid_fixture f(c.type, c.data);
        double n[4][3], s, det;
        derive_transform(scale2_x1, n, &s, &det);
        EXPECT_EQ(transform_face(f.b.data(), f.b.block.num_ents, f.face, scale2_x1, n, s, det), 0);
        // Origin and poles are both scaled, since their sum is the actual parameter. On the plane
        // 0.25 becomes 0.5, and the end pole (1, 0.5) becomes (2, 1).
        EXPECT_EQ(f.uv(0)->origin[0], 0.25 * c.fu) << c.name;
        EXPECT_EQ(f.uv(0)->points[4], 1.0 * c.fu) << c.name;
        EXPECT_EQ(f.uv(0)->points[5], 0.5 * c.fv) << c.name;
        // A scale within 1e-6 of 1 changes nothing.
        EXPECT_EQ(transform_face(f.b.data(), f.b.block.num_ents, f.face, scale2_x1, n, 1.0 + 1e-7, det), 0);
        EXPECT_EQ(f.uv(0)->points[4], 1.0 * c.fu) << c.name;
    }
}

// On a plane the mirror is answered by the sense of the face alone. The order of the edges and the
// direction of each slot stay, unlike on the surface of revolution at the end of the file.
TEST_F(Transform_block, MirroredPlaneFaceOnlyTurnsItsSense)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    Solid_fixture f(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, u, v));
    double n[4][3], s, det;
    derive_transform(mirror_z, n, &s, &det);
    transform_face(f.b.data(), f.b.block.num_ents, f.face, mirror_z, n, s, det);
    EXPECT_EQ(f.face_data()->dirn, -1);
    EXPECT_EQ(f.face_data()->edgeptr[0], f.edge1);
    EXPECT_EQ(f.face_data()->direction[1], -1);
}

TEST_F(Transform_block, SolidMovesEverySharedMemberOnce)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    Solid_fixture f(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, u, v));
    EXPECT_EQ(block_move(f.b, f.solid, block_shift), 0);
    const Gco_pcurve *c = static_cast<Gco_pcurve *>(f.b.data()[f.curve].entity);
    // Both edges name this curve. One move takes its end from 4 to 14, a second would give 24.
    EXPECT_EQ(c->points[4], 14.0);  // the curve of both edges, moved once
    EXPECT_EQ(static_cast<Gco_vertex *>(f.b.data()[f.vertex].entity)->org[0], 10.0);
    EXPECT_EQ(static_cast<Gco_plane *>(f.b.data()[f.surface].entity)->org[1], 5.0);

    // The rigid placement of a whole solid.
    EXPECT_EQ(transform_brep_solid(f.b.data(), f.b.block.num_ents, 0, block_shift, f.solid), 0);
    EXPECT_EQ(c->points[4], 24.0);
}

// An fsol stands in the place of the surface, a type that the rigid move does not handle. The
// failure has to show in the status and in the log, which names both the type and the record.
TEST_F(Transform_block, RigidSolidMoveReportsUnsupportedMembers)
{
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 0, 0);
    Solid_fixture f(GCO_FSOL, fsol);
    EXPECT_EQ(transform_brep_solid(f.b.data(), f.b.block.num_ents, 0, mirror_z, f.solid), -1);
    EXPECT_NE(progress_text().find("Error - transform brep solid - unsupported entity"), std::string::npos);
    EXPECT_NE(progress_text().find("Entity type 28 - gco id " + std::to_string(f.surface)), std::string::npos);
    EXPECT_EQ(f.face_data()->dirn, 1);  // no mirror repair after a failure
    const Gco_vertex *vx = static_cast<Gco_vertex *>(f.b.data()[f.vertex].entity);
    EXPECT_EQ(vx->org[2], -0.0);
    // The start record must be a solid, so a curve is refused with -1 even under a plain shift.
    EXPECT_EQ(transform_brep_solid(f.b.data(), f.b.block.num_ents, 0, block_shift, f.curve), -1);
    // A solid without faces has nothing to move, and that is no failure.
    Test_block bare;
    const int empty = add_solid(bare, {});
    EXPECT_EQ(transform_brep_solid(bare.data(), bare.block.num_ents, 0, mirror_z, empty), 0);
}

TEST_F(Transform_block, SurfaceTurnedOverForTheCsgReaders)
{
    const double net[] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    const double uknots[5] = {0, 0, 0.25, 1, 1}, vknots[1] = {0}, origin[3] = {0, 0, 0};
    Gco_psurface *ps = create_psurface(GCO_CREATE_PSURFACE_N, 2, 1, 4, 1, net, 0.0, uknots, vknots, origin);
    ASSERT_NE(ps, nullptr);
    ps->degenerate_codes = 5;
    // Turning the surface over in u reverses the rows of poles and maps each knot k to last - k.
    // The inner knot 0.25 becomes 0.75, and the first pole is now the one at x = 3.
    reverse_psurface_u(ps);
    EXPECT_EQ(std::vector<double>(ps->uknots, ps->uknots + 5), (std::vector<double>{0, 0, 0.75, 1, 1}));
    EXPECT_EQ(ps->rows[0][0], 3.0);
    // The codes describe the old orientation, so they are cleared and not carried over.
    EXPECT_EQ(ps->degenerate_codes, 0);
    free_psurface(&ps);

    const double shifted[4] = {2, 2, 5, 5};
    const double net2[] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1};
    ps = create_psurface(GCO_CREATE_PSURFACE_N, 2, 1, 3, 1, net2, 0.0, shifted, vknots, origin);
    reverse_psurface_u(ps);
    // The knots 2, 2, 5, 5 become 5 - k in reverse order, which is 0, 0, 3, 3. The range keeps its
    // length of 3 but starts at 0 afterwards.
    EXPECT_EQ(std::vector<double>(ps->uknots, ps->uknots + 4), (std::vector<double>{0, 0, 3, 3}));
    free_psurface(&ps);

    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    Gco_plane *plane = create_plane(GCO_CREATE_PLANE, 0, 0, 1, -3, org, u, v);
    flip_plane(plane);
    EXPECT_EQ(plane->c, -1.0);
    // The whole equation changes sign, so it still describes the plane z = 3: z - 3 = 0 becomes -z
    // + 3 = 0. The v vector turns too, which keeps u x v along the new normal.
    EXPECT_EQ(plane->d, 3.0);
    EXPECT_EQ(plane->vvec[1], -1.0);
    free_plane(&plane);
}

// ---- colour and material parameters ---------------------------------------------------------------------------

// With surf_check on, a surface's check points (code 241103) move with it
// through the range and the block dispatchers; off, they stay. A surface
// that cannot be moved (a tabulated cylinder on a pcurve directrix) keeps
// them where it is.
TEST_F(Transform_block, SurfaceCheckPointsFollowTheirSurface)
{
    const double one[3] = {1, 1, 1};
    struct Case {
        const char *what;
        bool movable, block;
        int surf_check;
        // The x expected after the move. The point starts at (1, 1, 1), so 11 means that it was
        // shifted to (11, 6, 1) and 1 that it stayed.
        double x;
    } cases[] = {
        {"plane, range", true, false, 1, 11},   {"plane, block", true, true, 1, 11},
        {"plane, option off", true, true, 0, 1}, {"tcylinder that fails, range", false, false, 1, 1},
        {"tcylinder that fails, block", false, true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The option is global, so it is set anew for each case and put back to 0 after the loop
        // for the tests that follow.
        translator_options.surf_check = c.surf_check;
        Test_block b;
        int i;
        if (c.movable) {
            const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
            i = b.add(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, u, v));
        } else {
            // Built by hand on zeroed memory, so fields not set here are zero or null.
            auto *tc = static_cast<Gco_tcylinder *>(std::calloc(1, sizeof(Gco_tcylinder)));
            tc->gco_type = GCO_TCYLINDER;
            tc->high_bound = 1;
            // The pcurve directrix is what makes the move fail. The check point must then stay
            // with the surface that did not move.
            tc->directrix = make_generator(GCO_PCURVE, make_reference_pcurve(0));
            const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
            tc->generator = make_generator(GCO_STRING, make_line_string(p0, p1));
            i = b.add(GCO_TCYLINDER, tc);
        }
        ASSERT_EQ(add_double_arr_attribute(b.data(), i, 241103, "SURF_CHECK_PT", 3, one), 0);
        const int status = c.block ? block_move(b, i, block_shift)
                                   : transform_entity_range(b.data(), 0, b.block.num_ents, block_shift);
        // A surface that cannot be moved gives -1 from both dispatchers, so the range passes on
        // this failure, unlike the types it merely skips.
        EXPECT_EQ(status, c.movable ? 0 : -1);
        const std::vector<double> p = doubles_of(b, i, 241103);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_DOUBLE_EQ(p[0], c.x);
        EXPECT_DOUBLE_EQ(p[1], c.x == 1 ? 1 : 6);
        EXPECT_DOUBLE_EQ(p[2], 1);
    }
    translator_options.surf_check = 0;
}

// The colour set on the solid is passed down to its face, the surface, the edges and their curve.
TEST_F(Transform_block, SolidColourReachesEveryPart)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    Solid_fixture f(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, u, v));
    set_solid_colour(f.b.data(), f.b.block.num_ents, f.solid, 100, 0x123456);
    for (int id : {f.face, f.surface, f.edge1, f.edge2, f.curve}) {
        int first = 0, packed = 0;
        EXPECT_EQ(get_colour_attribute(f.b.data(), id, &first, &packed), 0) << id;
        EXPECT_EQ(packed, 0x123456) << id;
    }
    int first, packed;
    // Vertices are left out: looking for a colour on one finds nothing and gives -1.
    EXPECT_EQ(get_colour_attribute(f.b.data(), f.vertex, &first, &packed), -1);
}

TEST_F(Transform_block, MaterialParameters)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    // The status 1 means stored with a warning. The value 1.5 is out of range and logged, yet the
    // read below gives it back unchanged.
    EXPECT_EQ(set_material_parameter(b.data(), p, 100, 1.5, 99991005), 1);
    EXPECT_NE(progress_text().find("Shininess value 1.5 outside GCO range 0.0 - 1.0"), std::string::npos);
    double value;
    // Set under 99991005 and read under 5: both numbers reach the same parameter.
    EXPECT_EQ(get_material_parameter(b.data(), p, &value, 5), 0);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(set_material_parameter(b.data(), p, 100, 0.2, 5), 0);
    EXPECT_EQ(get_material_parameter(b.data(), p, &value, 5), 0);
    // The second set replaces the first value, as reading the parameter gives 0.2 and no longer
    // 1.5.
    EXPECT_EQ(value, 0.2);
    EXPECT_EQ(set_material_parameter(b.data(), p, 100, 7.9, 2), 1);
    EXPECT_EQ(get_material_parameter(b.data(), p, &value, 2), 0);
    // This parameter is stored as a whole number. The fraction is cut off and not rounded, so 7.9
    // gives 7, and the status 1 above reports the change.
    EXPECT_EQ(value, 7.0);
    const int before = b.data()[p].attributes->count;
    // A parameter number that is not known is refused in its short and in its long form, and the
    // attribute count shows that nothing was added.
    EXPECT_EQ(set_material_parameter(b.data(), p, 100, 1.0, 16), -1);
    EXPECT_EQ(set_material_parameter(b.data(), p, 100, 1.0, 99991016), -1);
    EXPECT_EQ(b.data()[p].attributes->count, before);
    // An addition that fails is reported and answered with -1.
    gco_alloc_fail_countdown = 1;
    EXPECT_EQ(set_material_parameter(b.data(), p, 100, 0.5, 6), -1);
    gco_alloc_fail_countdown = 0;
    EXPECT_NE(progress_text().find("Failed to add attribute to GCO Entity"), std::string::npos);
}

TEST_F(Transform_block, ArrayAttributesCheckTheirFlag)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    const double values[2] = {1, 2};
    // The last argument must be 'u' or 'k'. Anything else is refused, and the log names the bad
    // flag, the accepted ones and the function.
    EXPECT_EQ(add_double_arr_attribute_k_u(b.data(), p, 5, "X", 2, values, 'x'), -1);
    const std::string log = progress_text();
    EXPECT_NE(log.find("ERROR: Invalid 'unknown' flag supplied 'x'"), std::string::npos);
    EXPECT_NE(log.find("Must be ATTR_UNKNOWN or ATTR_KNOWN"), std::string::npos);
    EXPECT_NE(log.find("(in add_double_arr_attribute_k_u)"), std::string::npos);
    EXPECT_EQ(add_double_arr_attribute_k_u(b.data(), p, 5, "X", 2, values, 'u'), 0);
    const int ints[3] = {4, 5, 6};
    EXPECT_EQ(add_int_arr_attribute_k_u(b.data(), p, 6, "Y", 3, ints, 'k'), 0);
    // Index 1 is the int array and index 0 the accepted double array, so the refused call left no
    // record behind.
    EXPECT_EQ(b.data()[p].attributes->records[1].known, 'k');
    EXPECT_EQ(b.data()[p].attributes->records[1].values[2].i, 6);
}

// ---- faces on surfaces of revolution under a mirror ---------------------------------------------------------------

Gco_srevolution *revolved_line()
{
    const double axis[6] = {0, 0, 0, 0, 0, 1}, line[6] = {1, 0, 0, 2, 0, 1};
    Gco_string *a = create_string(GCO_STRING_ARRAY, 2, axis, GCO_STRING_END);
    Gco_string *g = create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END);
    Gco_generator *gen = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &g);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.2, 1.5, &a, &gen);
    free_generator(&gen);
    free_string(&g);
    free_string(&a);
    return sr;
}

// Evaluates a (u,v) curve at f and then the surface at the resulting pair, which gives a point in
// space. Comparing such points checks curve and surface together, whatever parametrisation each
// has after a move.
std::vector<double> uv_on_surface(Test_block &b, int surface, const Gco_pcurve *uv, double f)
{
    double p[3], q[3];
    // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function that returns
    // void. The cast is needed as the evaluator takes a pointer that is not const.
    EXPECT_EQ(eval_pcurve_points(const_cast<Gco_pcurve *>(uv), 1, &f, 1, p), 0);
    const double at[2] = {p[0], p[1]};
    EXPECT_EQ(eval_surface_points(b.data(), surface, 1, at, q), 0);
    return {q[0], q[1], q[2]};
}

TEST_F(Transform_block, MirroredRevolvedFaceKeepsItsCurvesOnTheSurface)
{
    Solid_fixture f(GCO_SREVOLUTION, revolved_line());
    const double before_actual_u = f.uv(0)->origin[0] + f.uv(0)->points[0];
    EXPECT_EQ(before_actual_u, 0.25);
    std::vector<std::vector<double>> before;
    // Sampled before the move, since the solid is changed in place. The value 0.4 is not symmetric
    // about the middle, so a curve running the wrong way would be noticed.
    for (double t : {0.0, 0.4, 1.0}) before.push_back(uv_on_surface(f.b, f.surface, f.uv(0), t));
    // A mirror in x with a shift: x goes to 3 - x while y and z stay, which is what the comparison
    // at the end expects.
    const Matrix m = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 0, 0}};
    EXPECT_EQ(block_move(f.b, f.solid, m), 0);
    Gco_face *face = f.face_data();
    EXPECT_EQ(face->dirn, 1);                 // turned twice: unchanged
    EXPECT_EQ(face->edgeptr[0], f.edge2);     // the loop runs the other way
    // The slots are exchanged and their directions negated. Slot 0 now holds the old slot 1, whose
    // -1 became 1, and slot 1 holds the old slot 0, whose 1 became -1.
    EXPECT_EQ(face->direction[0], 1);         // was -1 on the second slot
    EXPECT_EQ(face->direction[1], -1);
    // The first slot's curve (now second) ran from u 0.25: u runs backwards over [0, 1].
    const Gco_pcurve *moved = f.uv(1);
    // The old start at u = 0.25 is mapped to 1 - 0.25 = 0.75. It is found at the last pole,
    // because the curve itself has been reversed too.
    EXPECT_NEAR(moved->origin[0] + moved->points[4], 0.75, 1e-12);
    int k = 0;
    for (double t : {0.0, 0.4, 1.0}) {
        // The moved curve runs backwards, so the point that was at t is now at 1 - t. The sample
        // at 0.4, for example, is compared with the new curve at 0.6.
        const std::vector<double> after = uv_on_surface(f.b, f.surface, moved, 1.0 - t);
        const std::vector<double> &p = before[k++];
        EXPECT_NEAR(after[0], 3 - p[0], 1e-12) << t;
        EXPECT_NEAR(after[1], p[1], 1e-12) << t;
        EXPECT_NEAR(after[2], p[2], 1e-12) << t;
    }
}

}  // namespace
