// Isolated solids and CSG solids read from builder models: bodies counted and
// copied, the analytic primitives placed, the csol nodes and their
// primitives, flattening, feature codes, the detail-tree mode, and damaged
// histories, placements, rings and bodies that fail alone.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_surface_prims.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "reports/reports.h"
#include "tests/catia4/read/cat_assembly_fixture.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_env.h"
#include "tests/support/cat_surface_prim_builder.h"
#include "tests/support/progress_fixture.h"

namespace {

using Csg_test = Cat_read_fixture;

// These are the operation numbers a model stores, handed to cat_csg_op to build the items of a
// solid. They are not the codes found later in a csol node: UNION is 1 in both, but a SPLIT_MINUS
// whose first operand is a split plane is expected as 4 in nodes[0].
constexpr int UNION = 1, SUBTRACT = 3, SPLIT_PLUS = 8, SPLIT_MINUS = 5;

// A solid of the model, shown on layer 3 with colour index 5.
void show(Cat_model_image &m, int index)
{
    cat_set_index_layer(m, index, 3);
    cat_set_index_graphics(m, index, 0x84, 0x05);
}

// The builder's point is the centre of the box, not a corner. With the default edges 10, 20 and 30
// about the origin, AnalyticPrimitivesArePlaced expects the corner at (-5, -10, -15), half an edge
// back along each axis. The default sizes also give the 6000 and 2200 used as stored mass
// properties further down.
Cat_primitive_def cuboid(double sx = 10, double sy = 20, double sz = 30)
{
    Cat_primitive_def d;
    d.subtype = 3;
    d.doubles = cat_cuboid_doubles({0, 0, 0}, {sx, 0, 0}, {0, sy, 0}, {0, 0, sz}, 2.5);
    return d;
}

Cat_primitive_def cylinder()
{
    Cat_primitive_def d;
    d.subtype = 7;
    d.doubles = cat_cylinder_doubles({0, 0, 0}, {0, 0, 50}, 5, 5);
    return d;
}

// r1 belongs to the end at z = 0 and r2 to the end at z = 40. The reader turns the ends round, so
// the order of the arguments matters to a test that looks at param1 and param2.
Cat_primitive_def cone(double r1, double r2)
{
    Cat_primitive_def d;
    d.subtype = 9;
    d.doubles = cat_cone_doubles({0, 0, 0}, r1, {0, 0, 40}, r2);
    return d;
}

// The three centre coordinates differ from one another, so a reader that mixed up x, y and z would
// not pass the check on origin[1].
Cat_primitive_def sphere()
{
    Cat_primitive_def d;
    d.subtype = 5;
    d.doubles = cat_sphere_doubles({1, 2, 3}, 7, 0);
    return d;
}

Cat_primitive_def torus()
{
    Cat_primitive_def d;
    d.subtype = 11;
    d.doubles = cat_torus_doubles({0, 0, 0}, {0, 0, 1}, 20, 4);
    return d;
}

// The plane passes through (0, 0, 5) with u = x and v = y. A flag of -1 makes the reader reverse
// v, which turns the normal u x v from +z to -z. A split plane is an operand of a split and does
// not make a solid by itself, so tests pair it with a cuboid, except where the lone plane is the
// failure under test.
Cat_primitive_def split_plane(int flag = 0)
{
    Cat_primitive_def d;
    d.subtype = 99;
    d.doubles = cat_split_plane_doubles({0, 0, 5}, {1, 0, 0}, {0, 1, 0});
    d.flag = flag;
    return d;
}

// A model with a point and one CSG solid (ident given) of the primitives.
Cat_model_image csg_model(const std::vector<int> &items, const std::vector<Cat_primitive_def> &prims, int mvs = 0,
                          const std::string &ident = "BOX.1", int *solid_index = nullptr)
{
    // The items are in prefix order: operations come from cat_csg_op, positive numbers count the
    // primitives from 1, and negative numbers name earlier steps. Thus {op, op, 1, 2, 3} joins 1
    // and 2 in step 1, then joins that result with primitive 3 in step 2.
    Cat_model_image m = cat_new_model("CSG", mvs);
    std::vector<int> refs;
    // The solid refers to its primitives by INDEX pointer, not by element number, so the index
    // member is collected here. The order of prims is what the positive numbers in items refer to.
    for (const Cat_primitive_def &p : prims) refs.push_back(cat_add_primitive(m, p).index);
    // The point has nothing to do with the solid. It lets a test see that the rest of the model is
    // still read after the solid fails, as in the entity list "13 1 28".
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    show(m, point.index);
    const Cat_elem_ref solid = cat_add_csg_solid(m, items, refs, ident);
    show(m, solid.index);
    // This hands back the INDEX pointer, which the workspace and ring helpers take. It is not the
    // element number that the progress messages print.
    if (solid_index) *solid_index = solid.index;
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    return m;
}

// The cast is unchecked, so id must name a slot that is filled with an entity of this kind. A
// result of -1 from first_of_type would index before the array and has to be ruled out by the
// caller.
const Gco_csol *csol_at(const GCO_block_struct &b, int id)
{
    return static_cast<const Gco_csol *>(b.gco_data[id].entity);
}

// The same precondition as for csol_at holds. A csol operand is not necessarily a psol: a split
// plane stands in the tree as a plane entity of type 22, and reading it through this cast would
// misread its memory.
const Gco_psol *psol_at(const GCO_block_struct &b, int id)
{
    return static_cast<const Gco_psol *>(b.gco_data[id].entity);
}

int first_of_type(const GCO_block_struct &b, int type)
{
    // A slot can be free and then has no header, as happens with the reserved slot in detail-tree
    // mode, so the header is tested before its type. The lowest matching id is returned, or -1 if
    // there is none.
    for (int k = 0; k < b.num_ents; ++k)
        if (b.gco_data[k].header && b.gco_data[k].header->entity_type == type) return k;
    return -1;
}


// A cube body whose count words (npts, nface, nedge) are replaced.
Cat_subrecord body(int npts = 8, int nface = 6, int nedge = 12)
{
    // Only the three big-endian 16-bit counts at bytes 0, 2 and 4 change. The points, faces and
    // edges behind them stay those of a whole cube, so counts other than 8, 6 and 12 contradict
    // the data and let a test choose which check of the reader they meet. The defaults give a
    // valid body.
    Cat_subrecord s = cat_fsol_cube_subrecord(0);
    cat_put_be16(s.data, 0, static_cast<unsigned>(npts));
    cat_put_be16(s.data, 2, static_cast<unsigned>(nface));
    cat_put_be16(s.data, 4, static_cast<unsigned>(nedge));
    return s;
}

// A point and an isolated solid (BLOCK.1 unless named) of these bodies in
// the master workspace.
Cat_model_image isol_model(const std::vector<Cat_subrecord> &bodies, Cat_elem_ref *solid,
                           const std::string &ident = "BLOCK.1")
{
    // The solid's reference goes out through the pointer because tests need both of its parts: the
    // element number for messages and for he_id, and the index for the workspace. The point serves
    // the same purpose as in csg_model.
    Cat_model_image m = cat_new_model("ISOL");
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    show(m, point.index);
    *solid = cat_add_isol_solid(m, bodies, ident);
    show(m, solid->index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid->index}}));
    return m;
}

}  // namespace

// ---- isolated solids -------------------------------------------------------------------------

TEST_F(Csg_test, IsolatedSolidBodiesBecomeFsols)
{
    // The test looks for the lines that report each solid with its catia id, and this switch is
    // set in the tests that expect such per-entity lines in the progress text.
    gco_progress_globals.read_ents = 1;
    struct Case {
        const char *name;
        std::vector<Cat_subrecord> bodies;
        const char *types;
        const char *label;
    };
    const Case cases[] = {
        {"one body", {body()}, "13 28 1", "solid catia id"},
        {"three bodies", {body(), body(), body()}, "13 28 28 28 1", "multi-body solid catia id"},
        // A body of three points and one whose edge table runs past its
        // sub-record are passed over; two valid bodies remain.
        {"invalid bodies", {body(), body(3), body(8, 6, 13), body()}, "13 28 28 1", "multi-body solid catia id"},
        // More bodies than the slots kept free for a reader.
        {"hundred bodies", std::vector<Cat_subrecord>(100, body()), nullptr, "multi-body solid catia id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cat_elem_ref solid{};
        const Cat_model_image m = isol_model(c.bodies, &solid);
        // The block is shared by the whole fixture. Emptying it before each read lets entity ids
        // start again at 0, so the type lists and the loop over ids below describe one model only.
        free_block();
        // The progress text keeps growing through the test. Its length before the read marks where
        // this case begins, so that a message from an earlier case cannot satisfy the check.
        const size_t before = progress_text().size();
        ASSERT_EQ(read_model(write_model("isol.model", m)), 0) << progress_text();
        const std::string text = progress_text().substr(before);
        if (c.types)
            EXPECT_EQ(entity_types(), c.types);
        else
            EXPECT_EQ(count_type(28), static_cast<int>(c.bodies.size()));
        EXPECT_TRUE(contains(text, c.label)) << text;
        // Slot 0 holds the design entity and the last slot the point, so the loop covers just the
        // fsols between them. Each body of a multi-body solid repeats the name, the colour and the
        // element number of the one solid it came from, and its usage is 'n' because no other
        // entity refers to it.
        for (int k = 1; k + 1 < block.num_ents; ++k) {
            EXPECT_EQ(tag_of(block, k), "BLOCK.1");
            int first = 0, packed = 0;
            EXPECT_EQ(get_colour_attribute(block.gco_data, k, &first, &packed), 0);
            EXPECT_EQ(block.gco_data[k].he_id, solid.element);
            EXPECT_EQ(block.gco_data[k].header->usage, 'n');
        }
    }
}

TEST_F(Csg_test, UnreadableIsolatedSolidsMakeNothing)
{
    // A cube whose first face entry holds no facet: counted as a body, but
    // not readable.
    Cat_subrecord no_facets = body();
    // The offset counts four-byte words. Eight points of three doubles take 6 * 8 = 48 words and
    // the head takes 12 - 2 = 10, so the first face entry begins at word 58, byte 232. The facet
    // count is the second 16-bit number of that entry, at byte 234.
    const size_t first_face = 4 * (6 * 8 + 12 - 2);   // after the head words and the points
    cat_put_be16(no_facets.data, first_face + 2, 0);
    struct Case {
        const char *name;
        std::vector<Cat_subrecord> bodies;
        const char *message;
        // With two bodies the first is already in the block when the second fails, and it is not
        // taken back. This differs from a CSG solid, where one failing step removes the whole
        // tree.
        int fsols;   // made before the failure, and kept
    };
    // A lone invalid body is read through the element's data array.
    const Case cases[] = {
        {"one body of three points", {body(3)}, "Error: isolated solid data is invalid\n", 0},
        {"second of two bodies without facets", {body(), no_facets},
         "Error: multi-body isolated solid data is invalid\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cat_elem_ref solid{};
        const Cat_model_image m = isol_model(c.bodies, &solid);
        free_block();
        // The counter adds up over reads, so it starts from zero here. One bad solid must raise it
        // by one while read_model still returns 0: the failure is reported, but it does not fail
        // the model.
        translator_options.read_errors = 0;
        const size_t before = progress_text().size();
        ASSERT_EQ(read_model(write_model("isol_bad.model", m)), 0) << progress_text();
        EXPECT_EQ(count_type(28), c.fsols);
        EXPECT_EQ(count_type(1), 1);
        const std::string text = progress_text().substr(before);
        EXPECT_TRUE(contains(text, c.message)) << text;
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}

TEST_F(Csg_test, BodySizesFollowTheirCounts)
{
    // A cube body: 8 points, 6 faces of one four-edge facet (8 double words
    // each with the face header), 12 edges in 9 double words.
    struct Case {
        int npts, nedge;
        // The sizes are in four-byte words. For 12 edges they come to 10 head words, 48 for the
        // points, 6 * 16 for the faces and 18 for the edge table, 172 in all. With 7 edges the
        // table needs 12 words instead of 18, which gives 166.
        int size;   // 0: not a valid body
    };
    const Case cases[] = {
        {8, 12, 172},
        {8, 7, 166},   // 21 edge numbers fill six double words
        {3, 12, 0},
        {8, 13, 0},    // the edge table would end past the sub-record
    };
    for (const Case &c : cases) {
        Cat_model_image m = cat_new_model("BODY");
        const Cat_elem_ref solid = cat_add_isol_solid(m, {body(c.npts, 6, c.nedge)});
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
        // The model is only opened here, not translated, so that the body routines can be called
        // directly on the element. Each open needs the end_cat_read at the foot of the loop before
        // the next case opens its own file.
        ASSERT_EQ(open_model(write_model("body.model", m)), 0);
        int ier = 0;
        const int count = count_isol_bodies(solid.element, &ier);
        int status = 0;
        const int size = get_isol_body_size(solid.element, 1, &status);
        if (c.size == 0) {
            EXPECT_EQ(count, 0) << c.npts << " " << c.nedge;
            EXPECT_EQ(ier, -1);
            // The two routines report the same damage differently: the count comes back as 0 with
            // ier -1, while the size call sets CAT_IER_NO_BODY. A caller has to test each by its
            // own code.
            EXPECT_EQ(status, CAT_IER_NO_BODY);
        } else {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(size, c.size) << c.nedge;
            // The size counts four-byte words but is used here as a number of doubles, which
            // leaves more room than the unpacked body needs: 172 elements against the 70 that are
            // filled for the whole cube.
            std::vector<double> xmat(static_cast<size_t>(size));
            int lmat = 0;
            read_isol_body(solid.element, 1, xmat.data(), size, &lmat, &status);
            EXPECT_EQ(status, 0);
            // Points, six facets of 6 double words, the edge table.
            EXPECT_EQ(lmat, 1 + 24 + 36 + (3 * c.nedge + 3) / 4);
        }
        end_cat_read();
    }
}

// ---- analytic primitives -------------------------------------------------------------------------

TEST_F(Csg_test, PlaneFramesAreRightHandedBeforeAndAfterPlacing)
{
    // Origin (1, 2, 3), U = (2, 0, 0), V = (1, 1, 0), interleaved by
    // coordinate: v is n x u, not the stored V.
    const double reals[9] = {1, 2, 1, 2, 0, 1, 3, 0, 0};
    // A finished frame holds 12 numbers in the order origin, u, v, n, unlike the nine interleaved
    // input reals. U is scaled to (1, 0, 0), n is the direction of U x V = (0, 0, 2), and v = n x
    // u = (0, 1, 0), although the stored V pointed diagonally.
    double frame[12];
    ASSERT_EQ(make_plane_frame(reals, frame), 0);
    const double expected[12] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(frame[k], expected[k]) << k;

    // A mirroring placement: z -> -z, moved up by 5. The normal is made
    // again from u' and v', so the placed frame stays right-handed.
    const double mirror[12] = {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 5};
    // The origin (1, 2, 3) goes to (1, 2, -3 + 5) = (1, 2, 2). Carrying the normal through the
    // mirror as a vector would give (0, 0, -1), which no longer equals u x v. Code that uses the
    // frame can therefore rely on n = u x v even after a mirroring placement.
    double placed[12];
    ASSERT_EQ(transform_plane_frame(mirror, frame, placed), 0);
    const double moved[12] = {1, 2, 2, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(placed[k], moved[k]) << k;

    struct Case {
        const char *name;
        double reals[9];
    };
    // A first direction too short; a second direction along the first.
    const Case degenerate[] = {{"short U", {0, 0.001, 1, 0, 0, 1, 0, 0, 0}},
                               {"V along U", {0, 1, 3, 0, 0, 0, 0, 0, 0}}};
    // The first case has U = (0.001, 0, 0), refused for its length although it is not zero. The
    // second has U = (1, 0, 0) and V = (3, 0, 0), whose cross product vanishes. Both must return
    // -1 and say so once, with no other text.
    for (const Case &c : degenerate) {
        SCOPED_TRACE(c.name);
        const size_t before = progress_text().size();
        EXPECT_EQ(make_plane_frame(c.reals, frame), -1);
        EXPECT_EQ(progress_text().substr(before), "Degenerate plane defined\n");
    }
    // A placement that folds y onto x leaves no normal.
    const double fold[12] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    const double flat[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const size_t before = progress_text().size();
    // After the folding placement the two directions in the plane are no longer independent, so
    // their cross product is zero and cannot be scaled to a unit normal. The call must return -1
    // here rather than divide by that length.
    EXPECT_EQ(transform_plane_frame(fold, flat, placed), -1);
    EXPECT_EQ(progress_text().substr(before), "Error: in evaluation of transformed plane normal vector\n");
}

TEST_F(Csg_test, AnalyticPrimitivesArePlaced)
{
    Cat_primitive_def box = cuboid();
    // The radius 0.0005 at the first end is nearly a point. The test wants it passed through as
    // 0.0005 and not rounded to a sharp tip.
    Cat_primitive_def tip = cone(0.0005, 40);
    Cat_primitive_def mirrored = split_plane(-1);
    // The plane meets two reversals at once, its own flag of -1 and a placement that mirrors z.
    // Either one alone would not show whether they are applied in the right order.
    mirrored.trasfc = {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
    Cat_primitive_def ball = sphere();
    // The sphere's reals are put into a continuation record, so the reader has to follow the chain
    // from the primitive to find them. The other primitives here keep theirs in the first record.
    ball.definition_in_continuation = true;
    // Each primitive is built in both data layouts of the builder, and the results must be the
    // same. Doubles and sub-records are laid out differently, so one layout passing says nothing
    // about the other.
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs);
        {
            free_block();
            ASSERT_EQ(read_model(write_model("cuboid.model", csg_model({1}, {box}, mvs))), 0) << progress_text();
            const int id = first_of_type(block, 29);
            ASSERT_GE(id, 0);
            ASSERT_EQ(psol_at(block, id)->kind, PSOL_PPIPED);
            const auto *p = static_cast<const Gco_ppipd *>(psol_at(block, id)->data);
            // The corner is the centre less half of each edge: 0 - 10/2, 0 - 20/2 and 0 - 30/2.
            // The edge vectors are split into a unit axis and a length, so the axes below hold
            // only zeros and ones.
            const double corner[3] = {-5, -10, -15};
            for (int k = 0; k < 3; ++k) {
                EXPECT_DOUBLE_EQ(p->origin[k], corner[k]);
                EXPECT_DOUBLE_EQ(p->x_axis[k], k == 0 ? 1 : 0);
                EXPECT_DOUBLE_EQ(p->y_axis[k], k == 1 ? 1 : 0);
                EXPECT_DOUBLE_EQ(p->z_axis[k], k == 2 ? 1 : 0);
            }
            // Each length is kept twice, as a number and as the text to be written for it. The
            // text is the short decimal form, "10" and not "10.0", and a change in number
            // formatting shows up here first.
            EXPECT_STREQ(p->length_texts[0], "10");
            EXPECT_STREQ(p->length_texts[1], "20");
            EXPECT_STREQ(p->length_texts[2], "30");
            EXPECT_DOUBLE_EQ(p->lengths[2], 30);
        }
        {
            free_block();
            ASSERT_EQ(read_model(write_model("cone.model", csg_model({1}, {tip}, mvs))), 0);
            const auto *p = static_cast<const Gco_prot *>(psol_at(block, first_of_type(block, 29))->data);
            EXPECT_DOUBLE_EQ(p->origin[2], 40);   // P2 first
            // In this record the axis member holds a second point on the axis, not a direction.
            // The origin is the cone's second end at z = 40, so the axis point is its first end at
            // z = 0, and the radii follow the same exchange: param1 is r2 and param2 is r1.
            EXPECT_DOUBLE_EQ(p->axis[2], 0);
            EXPECT_DOUBLE_EQ(p->param1.value, 40);
            EXPECT_DOUBLE_EQ(p->param2.value, 0.0005);
            EXPECT_DOUBLE_EQ(p->param3.value, 40);
        }
        {
            free_block();
            ASSERT_EQ(read_model(write_model("sphere.model", csg_model({1}, {ball}, mvs))), 0) << progress_text();
            const auto *p = static_cast<const Gco_prot *>(psol_at(block, first_of_type(block, 29))->data);
            // A sphere has no axis, so both points of the record are its centre. A reader of this
            // record must not form a direction from them, because the difference is zero.
            for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(p->origin[k], p->axis[k]);
            EXPECT_DOUBLE_EQ(p->origin[1], 2);
            EXPECT_DOUBLE_EQ(p->param3.value, 0);
            // The text "0.0" marks a parameter the primitive does not use. A parameter that is
            // used and happens to be zero is written "0", as the start angle of a vase shows.
            EXPECT_STREQ(p->param3.text, "0.0");
        }
        {
            free_block();
            ASSERT_EQ(read_model(write_model("torus.model", csg_model({1}, {torus()}, mvs))), 0);
            const auto *p = static_cast<const Gco_prot *>(psol_at(block, first_of_type(block, 29))->data);
            EXPECT_DOUBLE_EQ(p->axis[2], 1);   // the centre moved along the axis vector
            EXPECT_DOUBLE_EQ(p->param1.value, 20);
            EXPECT_STREQ(p->param3.text, "0.0");
        }
        {
            free_block();
            ASSERT_EQ(read_model(write_model("plane.model", csg_model({1}, {mirrored}, mvs))), 0);
            const auto *plane = static_cast<const Gco_plane *>(block.gco_data[first_of_type(block, 22)].entity);
            // v reversed by the flag: n = u x (-y) = -z; the mirror keeps
            // u x v' = -z and then reverses u and n.
            EXPECT_DOUBLE_EQ(plane->uvec[0], -1);
            EXPECT_DOUBLE_EQ(plane->vvec[1], -1);
            EXPECT_DOUBLE_EQ(plane->c, 1);
            // The point (0, 0, 5) is mirrored to z = -5. The stored normal -z becomes +z under the
            // mirror, hence c = 1. With u = -x and v = -y the product u x v is +z again, so the
            // split keeps the mirrored side and the frame is still right-handed.
            EXPECT_DOUBLE_EQ(plane->org[2], -5);
        }
    }
}

TEST_F(Csg_test, DefinitionFetchesStopAtTheirOwnChainBounds)
{
    // Each definition lies in its continuation, a chain of two records. The
    // analytic and surface-based fetches walk one record fewer than the
    // element limit; the contour fetches as many records as the model has
    // elements.
    Cat_model_image m = cat_new_model("BOUND");
    Cat_primitive_def box = cuboid();
    box.definition_in_continuation = true;
    Cat_primitive_def prism;
    prism.subtype = 4;
    prism.definition_bytes = cat_prism_definition({0, 0, 1, 0}, {}, {0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, -10}, 0);
    prism.definition_in_continuation = true;
    Cat_surface_prim_def face;
    face.base = cat_add_bicubic_patch(m).index;
    face.in_continuation = true;
    // The fetch routines called below take element numbers, so the element member is kept and not
    // the index that a solid would need.
    const int cube = cat_add_primitive(m, box).element, sweep = cat_add_primitive(m, prism).element;
    const int polyhedral = cat_add_surface_primitive(m, face).element;
    ASSERT_EQ(open_model(write_model("bound.model", m)), 0);
    // The chain of every definition is two records long. With a limit of 2 the analytic and
    // surface fetches may visit one record and stop with CAT_IER_BOUND; with 3 they may visit two
    // and succeed. The prism fetch may visit as many records as the limit says, so it succeeds
    // both times.
    for (int limit : {2, 3}) {
        SCOPED_TRACE(limit);
        set_max_index_records(&limit);
        const int model = 1, solid = 0;
        double out[16];
        // The start value -7 is no result these checks accept, so a fetch that returned without
        // setting ier would be noticed.
        int ier = -7;
        get_cuboid_data_catia(model, solid, cube, out, &ier);
        EXPECT_EQ(ier, limit == 2 ? CAT_IER_BOUND : 0);
        int base = 0, u_spans = 0, v_spans = 0;
        get_surface_prim_data_catia(model, solid, polyhedral, &base, &u_spans, &v_spans, &ier);
        EXPECT_EQ(ier, limit == 2 ? CAT_IER_BOUND : 0);
        int nbdom = -1, counts[4], curves[4];
        double q[3], limit1[9], limit2[9];
        // The array size 4 goes in so that the fetch can bound what it writes to curves. This
        // prism links no curves and counts no domain, because only the walk along its chain is of
        // interest.
        get_prism_data_catia(&model, &solid, &sweep, &nbdom, counts, curves, 4, q, limit1, limit2, &ier);
        EXPECT_EQ(ier, 0);
    }
    end_cat_read();
}

// ---- CSG solids ---------------------------------------------------------------------------------

TEST_F(Csg_test, UnionOfCuboidAndCylinder)
{
    gco_progress_globals.read_ents = 1;
    const std::string audit = scratch_file("audit.txt");
    // The variable lasts for this test's scope only. It has to be set before the reset below,
    // since that is when the name is picked up; set afterwards, the record would not go to this
    // scratch file.
    Scoped_env named("KS_FEATURE_AUDIT_FILE", audit.c_str());
    reset_report_state();  // the name is read at the start of a run
    int solid = 0;
    const std::string path =
        write_model("union.model", csg_model({cat_csg_op(UNION), 1, 2}, {cuboid(), cylinder()}, 0, "BOX.1", &solid));
    ASSERT_EQ(read_model(path), 0) << progress_text();
    const int k = first_of_type(block, 30);
    ASSERT_GE(k, 0) << progress_text() << entity_types();
    const Gco_csol *csol = csol_at(block, k);
    // A csol holds three numbers for each step: operation, first operand, second operand. The
    // count is the number of steps, not of numbers, so one union gives a count of 1 and three
    // nodes.
    ASSERT_EQ(csol->count, 1);
    EXPECT_EQ(csol->nodes[0], 1);
    // The solid's slot is taken before its primitives are read, which is why the csol has the
    // lowest id and its operands follow as k + 1 and k + 2. Other tests count on this order when
    // they find a primitive from k.
    EXPECT_EQ(csol->nodes[1], k + 1);
    EXPECT_EQ(csol->nodes[2], k + 2);
    EXPECT_EQ(block.gco_data[k].header->usage, 'n');
    // Usage 'g' marks an entity that belongs to another one, here a primitive used by the tree.
    // The csol itself has 'n' as it stands on its own. Exchanging the two would offer the
    // primitives as separate solids.
    EXPECT_EQ(block.gco_data[k + 1].header->usage, 'g');
    EXPECT_EQ(block.gco_data[k + 2].header->usage, 'g');
    EXPECT_EQ(tag_of(block, k), "BOX.1");
    const std::string text = progress_text();
    const size_t ppiped = text.find("INFO : catia csol id");
    const size_t cyl = text.find("cylinder primitive processed");
    const size_t solid_line = text.find("csg solid catia id");
    ASSERT_NE(ppiped, std::string::npos) << text;
    EXPECT_NE(text.find(" - parallelepiped primitive processed"), std::string::npos);
    // The messages must come in the order of the work: each primitive as it is finished, then the
    // solid. A line for the solid ahead of its primitives would announce a tree that could still
    // fail.
    EXPECT_LT(ppiped, cyl);
    EXPECT_LT(cyl, solid_line);
    const std::string record = read_file(audit);
    EXPECT_TRUE(contains(record, "#BODY_RECORD ")) << record;
    // The record is compared down to its tail of 255 blanks before the line end, so neither
    // trimming nor a different width passes.
    EXPECT_TRUE(contains(record, ",1,1,0,0,0#" + std::string(255, ' ') + "\n")) << record;
    EXPECT_TRUE(contains(record, "union.model,")) << record;
}

TEST_F(Csg_test, SplitPlaneTurnsSplitMinusIntoSplitPlus)
{
    ASSERT_EQ(read_model(write_model("split.model", csg_model({cat_csg_op(SPLIT_MINUS), 1, 2}, {split_plane(), cuboid()}))),
              0);
    const int k = first_of_type(block, 30);
    ASSERT_GE(k, 0);
    // The stored operation is 5, yet the node has to hold 4. The operand order stays as given,
    // with the plane first, so the change is in the operation and not in the nodes around it. The
    // plane is entered directly as a plane entity and is not wrapped in a psol.
    EXPECT_EQ(csol_at(block, k)->nodes[0], 4);
    EXPECT_EQ(block.gco_data[csol_at(block, k)->nodes[1]].header->entity_type, 22);
}

TEST_F(Csg_test, ElementThatCannotBeSizedDoesNotStopThePass)
{
    int solid = 0;
    Cat_model_image m = csg_model({1}, {cuboid()}, 0, "BOX.1", &solid);
    // A curve without its geometry sub-record stands before the solid.
    const Cat_elem_ref curve = cat_add_element(m, 3, 0, 0, {Cat_subrecord{3, Cat_bytes(48, 0)}});
    show(m, curve.index);
    // This replaces the workspace that csg_model had set and leaves the point out. The order of
    // the list matters: the pass meets the curve first and has to go on to the solid behind it.
    cat_set_master_workspace(m, cat_add_workspace(m, {{curve.index, solid}}));
    read_model(write_model("sizeless.model", m));
    EXPECT_EQ(count_type(30), 1) << progress_text();
    // The searched text has to match the reader's own message letter for letter, unusual spelling
    // included. In a check for absence a differing spelling would pass whatever the reader
    // printed.
    EXPECT_FALSE(contains(progress_text(), "CSG solids processsing")) << progress_text();
}

TEST_F(Csg_test, FailingStepsDropTheSolid)
{
    Cat_primitive_def broken = cuboid();
    broken.doubles.resize(9);   // the edge vectors are missing
    Cat_primitive_def polygonal = cuboid();
    polygonal.subtype = 100;
    Cat_primitive_def sweep = cuboid();
    sweep.subtype = 24;
    Cat_primitive_def singular = cuboid();
    // The second group of three numbers is twice the first, so the placement has determinant zero
    // and squashes the solid flat. It is set as the placement and not as trasfc, and the union's
    // other operand is sound.
    singular.placement = {1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0};
    struct Case {
        const char *name;
        std::vector<int> items;
        std::vector<Cat_primitive_def> prims;
        const char *message;
    };
    // The cases fail at different depths: in a primitive's data, in its kind, in its placement, in
    // an operand reference and in the operation itself. The first shows that a step already built
    // does not survive a later failure. In {op, 1, -3} there is no step 3 to refer to. The type
    // numbers in the messages are a separate numbering from the subtype: subtype 24 is reported as
    // type 23.
    const Case cases[] = {
        {"second step fails",
         {cat_csg_op(UNION), cat_csg_op(UNION), 1, 2, 3},
         {cuboid(), cylinder(), broken},
         "ERROR  : Error reading primitive type 9 parallelepiped\n"},
        {"polygonal", {1}, {polygonal}, "ERROR  : reading primitive - unsupported type"},
        {"sweep outside feature mode", {cat_csg_op(UNION), 1, 2}, {cuboid(), sweep},
         "ERROR  : Unsupported primitive type 23 sweep\n"},
        {"singular placement", {cat_csg_op(UNION), 1, 2}, {cuboid(), singular},
         "ERROR  : 1992 reading primitive characteristics"},
        {"reference to a later step", {cat_csg_op(UNION), 1, -3}, {cuboid()}, "ERROR  : in csg solid read - entity"},
        {"second form outside feature mode", {cat_csg_op(101), 1, 2}, {cuboid(), cylinder()},
         "ERROR  : Unsupported csg operation form 101 Unknown\n"},
        {"lone split without a second operand", {cat_csg_op(SPLIT_PLUS), 1, 0}, {split_plane()},
         "ERROR  : in csg solid read - entity"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        free_block();
        // Each case writes a progress log of its own, so the whole text below belongs to it and
        // needs no cutting at a start position as in the other tests.
        open_progress(std::string(c.name) + ".log", false);
        translator_options.read_errors = 0;
        int solid = 0;
        ASSERT_EQ(read_model(write_model("fail.model", csg_model(c.items, c.prims, 0, "", &solid))), 0);
        // Nothing of the tree stays; the element walk reads the faceted result.
        EXPECT_EQ(entity_types(), "13 1 28");
        const std::string text = progress_text();
        EXPECT_TRUE(contains(text, c.message)) << text;
        EXPECT_TRUE(contains(text, "Error: for catia id")) << text;
        // Two messages are written for the solid, the cause and the line naming its catia id, but
        // it counts as one error. The counter is per solid, not per message.
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}

TEST_F(Csg_test, ShortAnalyticDefinitionsNameTheirKindAndSolid)
{
    struct Case {
        Cat_primitive_def prim;
        const char *kind;
        // Two levels report the same failure. The fetch names the kind and the solid, and the
        // dispatcher above it then names the primitive type. Only the cuboid's entry pins the full
        // second line.
        const char *dispatch;
    };
    const Case cases[] = {
        {cuboid(), "cuboid", "ERROR  : Error reading primitive type 9 parallelepiped\n"},
        {sphere(), "sphere", "ERROR  : Error reading primitive type"},
        {cylinder(), "cylinder", "ERROR  : Error reading primitive type"},
        {cone(5, 10), "cone", "ERROR  : Error reading primitive type"},
        {torus(), "torus", "ERROR  : Error reading primitive type"},
        {split_plane(), "split plane", "ERROR  : Error reading primitive type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        free_block();
        open_progress(std::string("short_") + c.kind + ".log", false);
        translator_options.read_errors = 0;
        Cat_primitive_def prim = c.prim;
        // Two reals are fewer than the three coordinates of the first point, so each kind runs out
        // of data at once, whatever else its definition would hold.
        prim.doubles.resize(2);   // the stored definition ends early
        Cat_model_image m = cat_new_model("SHORT", 0);
        const bool split = prim.subtype == 99;
        std::vector<int> refs;
        // A split needs a solid to cut, so a sound cuboid goes in first as operand 1 and the
        // shortened plane becomes operand 2. The first operand may then already have been made
        // when the plane fails, and the check for no entity of type 29 shows that it is taken away
        // again.
        if (split) refs.push_back(cat_add_primitive(m, cuboid()).index);
        refs.push_back(cat_add_primitive(m, prim).index);
        const Cat_elem_ref solid =
            cat_add_csg_solid(m, split ? std::vector<int>{cat_csg_op(SPLIT_PLUS), 1, 2} : std::vector<int>{1}, refs,
                              "SHORT.1");
        show(m, solid.index);
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
        ASSERT_EQ(read_model(write_model("short.model", m)), 0) << progress_text();
        char line[96];
        // The message carries the number of the holding solid's element, not that of the
        // primitive. This is what lets a user find the damaged part in a model with many
        // primitives.
        std::snprintf(line, sizeof line, "Error: reading %s data - solid %d\n", c.kind, solid.element);
        const std::string text = progress_text();
        EXPECT_TRUE(contains(text, line)) << text;
        EXPECT_TRUE(contains(text, c.dispatch)) << text;
        EXPECT_EQ(first_of_type(block, 29), -1);
        EXPECT_EQ(first_of_type(block, GCO_CSOL), -1);
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}

TEST_F(Csg_test, FeatureModeReadsSecondFormsAndBoundsTheRing)
{
    // This option is the feature mode. The same operation form 101 is refused without it in
    // FailingStepsDropTheSolid; with it the form is accepted and enters the node as a plain union,
    // 1.
    translator_options.smart = 1;
    struct Case {
        const char *name;
        bool loop;
    };
    for (const Case c : {Case{"closed ring", false}, Case{"looping ring", true}}) {
        SCOPED_TRACE(c.name);
        free_block();
        // The warning counter is a global that reads add to. It is cleared for each case so that
        // the looping ring's warning can be counted exactly, and again after the loop so that
        // nothing is carried out of the test.
        read_warnings_found = 0;
        int solid = 0;
        Cat_model_image m = csg_model({cat_csg_op(101), 1, 2}, {cuboid(), cylinder()}, 0, "BOX.1", &solid);
        const Cat_elem_ref first = cat_add_element(m, 17, 0, 2);
        const Cat_elem_ref local = cat_add_element(m, 17, 0, 2);
        cat_set_local_solid_ring(m, solid, {first.index, local.index}, !c.loop);
        // The last local element now links to itself, so a walk along the ring never returns to
        // the solid it started from. The reader has to give up after a bounded number of links.
        // The ring is not needed for the shape, so one warning is given and the solid is still
        // made.
        if (c.loop) cat_set_link(m, local.index, 2, local.index);
        ASSERT_EQ(read_model(write_model("feature.model", m)), 0) << progress_text();
        const int k = first_of_type(block, 30);
        ASSERT_GE(k, 0);
        EXPECT_EQ(csol_at(block, k)->nodes[0], 1);
        EXPECT_EQ(read_warnings_found, c.loop ? 1 : 0);
    }
    read_warnings_found = 0;
}

TEST_F(Csg_test, LimitTrimIsTakenByTheSubtractionThatUsesIt)
{
    translator_options.smart = 1;
    cat_debug_level = 21;
    gco_progress_globals.debug = 1;
    // In prefix order the limit trim is the inner step 1 on primitives 1 and 2, and the trim is
    // step 2 on that result and primitive 3. The trace lines below show these as operations -1 and
    // -2.
    const int trim = cat_csg_op(22), limit = cat_csg_op(32);
    ASSERT_EQ(read_model(write_model("trim.model", csg_model({trim, limit, 1, 2, 3}, {cuboid(), cylinder(), sphere()}))),
              0);
    const int k = first_of_type(block, 30);
    ASSERT_GE(k, 0) << progress_text();
    const Gco_csol *csol = csol_at(block, k);
    // The step taken over by the subtraction stays in the list as a row of zeros, so the count is
    // still 2. Removing the row would shift the numbers by which later steps refer to earlier
    // ones.
    ASSERT_EQ(csol->count, 2);
    // The remaining step is 3, a subtraction, of the first primitive and the sphere. The operand
    // that named step 1 now names the cuboid directly, and the cylinder that served as the limit
    // is no operand any more.
    const int expected[6] = {0, 0, 0, 3, k + 1, k + 2};
    for (int q = 0; q < 6; ++q) EXPECT_EQ(csol->nodes[q], expected[q]) << q;
    EXPECT_EQ(psol_at(block, k + 2)->kind, PSOL_SPHERE);
    const std::string text = progress_text();
    // The history table before the rewrite, with its local-solid column.
    EXPECT_TRUE(contains(text, "+------------+----------+-------+-------+-------+-----------+------+--------+\n"));
    EXPECT_TRUE(contains(text, "ID= $CUBE1     F |\n")) << text;
    EXPECT_TRUE(contains(text, "Limit trim        32 operation (   -1) - ")) << text;
    EXPECT_TRUE(contains(text, "Sub   trim        22 operation (   -2) - ")) << text;
    EXPECT_TRUE(contains(text, "converting to subtraction")) << text;
    // The debug level is a global and would make later tests write the trace as well, so it is put
    // back by hand.
    cat_debug_level = 0;
}

TEST_F(Csg_test, SolidTakesMassPropertiesNameAndColour)
{
    translator_options.mprops = MPROPS_ON;
    Cat_model_image m = cat_new_model("MPROPS");
    const Cat_elem_ref prim = cat_add_primitive(m, cuboid());
    const Cat_elem_ref solid =
        cat_add_csg_solid(m, {1}, {prim.index}, "BOX.1", {cat_mass_props_subrecord(6000, 2200, {1, 2, 3}, 0)});
    show(m, solid.index);
    // A second solid without stored mass properties.
    const Cat_elem_ref bare = cat_add_csg_solid(m, {1}, {cat_add_primitive(m, cuboid()).index}, "BARE.1");
    show(m, bare.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index, bare.index}}));
    ASSERT_EQ(read_model(write_model("mprops.model", m)), 0);
    const int k = first_of_type(block, 30);
    ASSERT_GE(k, 0) << progress_text();
    EXPECT_EQ(tag_of(block, k), "BOX.1");
    int first = 0, packed = 0;
    EXPECT_EQ(get_colour_attribute(block.gco_data, k, &first, &packed), 0);
    EXPECT_EQ(first, 100);
    int position = 0;
    EXPECT_EQ(find_attribute(block.gco_data, k, 80001, &position), 0);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Mass props for solid BOX.1 catia id")) << text;
    EXPECT_TRUE(contains(text, "    Surface Area 2200\n")) << text;
    EXPECT_TRUE(contains(text, "    Y c.o.g.     2\n")) << text;
    EXPECT_TRUE(contains(text, "Warning: No mass props available for solid BARE.1 catia id " +
                                   std::to_string(bare.element) + "\n"))
        << text;
    int csols = 0;
    // The loop looks at both csols and not just the first: the attribute must be on the solid that
    // stored the values and absent from the bare one. The last count guards against the loop
    // passing because the bare solid was not made at all.
    for (int id = 0; id < block.num_ents; ++id) {
        if (!block.gco_data[id].header || block.gco_data[id].header->entity_type != 30) continue;
        ++csols;
        EXPECT_EQ(find_attribute(block.gco_data, id, 80001, &position) == 0, id == k) << id;
    }
    EXPECT_EQ(csols, 2);
}

TEST_F(Csg_test, SolidNamesLoseTheTrailingBlanksOfTheirIdents)
{
    // Mass properties are asked for although the solid has none, because the warning this causes
    // prints the solid's name. It shows that the message too uses the name without blanks, with
    // one space before "catia id".
    translator_options.mprops = MPROPS_ON;
    Cat_primitive_def prim = cuboid();
    prim.ident = "PRIM.1  ";
    const std::string path = write_model("blanks.model", csg_model({1}, {prim}, 0, "BOX.1   "));
    ASSERT_EQ(read_model(path), 0) << progress_text();
    const int k = first_of_type(block, 30), p = first_of_type(block, 29);
    ASSERT_GE(k, 0) << progress_text();
    ASSERT_GE(p, 0) << progress_text();
    EXPECT_EQ(tag_of(block, k), "BOX.1");
    EXPECT_EQ(tag_of(block, p), "PRIM.1");
    EXPECT_TRUE(contains(progress_text(), "Warning: No mass props available for solid BOX.1 catia id ")) << progress_text();

    // The detail tree names the last step by the solid.
    translator_options.csg_entity = -1;
    free_block();
    ASSERT_EQ(read_model(path), 0) << progress_text();
    // Slot 4 is the detail made for the solid's last step; the layout is spelled out in
    // DetailTreeModeMakesDetailsAndDittos. The name has to be cut before the step's suffix is
    // added, or the blanks would end up inside "BOX.1 0".
    EXPECT_EQ(tag_of(block, 4), "BOX.1 0");
    translator_options.csg_entity = 0;

    // An ident of blanks only names nothing.
    free_block();
    ASSERT_EQ(read_model(write_model("blank.model", csg_model({1}, {cuboid()}, 0, "    "))), 0) << progress_text();
    const int blank = first_of_type(block, 30);
    ASSERT_GE(blank, 0) << progress_text();
    int position = 0;
    // After trimming, nothing is left of this ident. The tag attribute is then left off
    // altogether, so a lookup of the tag has to allow for its absence.
    EXPECT_NE(find_attribute(block.gco_data, blank, ATTR_TAG, &position), 0) << tag_of(block, blank);

    // Solids of one body and of several bodies report under different messages and are both tried
    // here, so that the trimmed name is seen for each.
    for (int bodies : {1, 2}) {
        SCOPED_TRACE(bodies);
        free_block();
        Cat_elem_ref solid{};
        const Cat_model_image m = isol_model(std::vector<Cat_subrecord>(static_cast<size_t>(bodies), body()), &solid,
                                             "BLOCK.1   ");
        ASSERT_EQ(read_model(write_model("isol.model", m)), 0) << progress_text();
        const int f = first_of_type(block, 28);
        ASSERT_GE(f, 0) << progress_text();
        EXPECT_EQ(tag_of(block, f), "BLOCK.1");
    }
}

TEST_F(Csg_test, FlatteningSplicesNestedCsols)
{
    // This block belongs to the test and not to the fixture, so its slots and its array are
    // released by hand at the end. Eight slots are enough for the operand ids up to 7 that the
    // nodes mention, though only the first three are filled.
    GCO_block_struct b{nullptr, 0, 0, 1};
    ASSERT_EQ(grow_gco_data(&b, 8), 0);
    // The outer tree takes the union of entity 1 and entity 2, and in step 2 applies operation 3
    // to that result and entity 3. Entity 2 is itself a csol of two steps, and its -1 counts
    // within its own steps, not within the outer ones.
    const int outer_nodes[6] = {1, 1, 2, 3, -1, 3};
    const int nested_nodes[6] = {1, 5, 6, 3, -1, 7};
    const int zeros[2] = {0, 0};
    b.gco_data[0].entity = create_csol(2800, 2, outer_nodes, zeros);
    b.gco_data[2].entity = create_csol(2800, 2, nested_nodes, zeros);
    for (int id : {0, 2}) b.gco_data[id].header = create_entity_header(600, 30, 0, 'm', 'y', 'y', 'n');
    b.gco_data[1].header = create_entity_header(600, 29, 0, 'm', 'y', 'y', 'g');
    b.num_ents = 3;
    int status = 1;
    flatten_csg_solid(0, b.gco_data, &status);
    EXPECT_EQ(status, 0);
    const Gco_csol *csol = csol_at(b, 0);
    ASSERT_EQ(csol->count, 4);
    // The nested steps go first and keep their numbers 1 and 2. Where the outer tree named entity
    // 2 it now names the nested tree's last step, -2. The outer step 1 has become step 3, so the
    // outer reference -1 has to turn into -3. Each negative operand still points to an earlier
    // step.
    const int expected[12] = {1, 5, 6, 3, -1, 7, 1, 1, -2, 3, -3, 3};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(csol->nodes[k], expected[k]) << k;
    // The nested csol is not deleted. Its usage changes from 'n' to 'g', so it no longer counts as
    // a solid on its own now that the outer tree contains its steps.
    EXPECT_EQ(b.gco_data[2].header->usage, 'g');
    for (int id = 0; id < 3; ++id) release_gco_slot(b.gco_data, id);
    std::free(b.gco_data);
}

TEST_F(Csg_test, DetailTreeModeMakesDetailsAndDittos)
{
    translator_options.csg_entity = -1;
    ASSERT_EQ(read_model(write_model("details.model", csg_model({1}, {cuboid()}, 0, "S"))), 0) << progress_text();
    EXPECT_EQ(count_type(30), 0);
    EXPECT_EQ(count_type(29), 0);
    // After the design entity: the reserved slot left free, the primitive's
    // detail and ditto, the step's detail holding that ditto, its ditto.
    ASSERT_GE(block.num_ents, 6);
    // A caller that walks the block in this mode has to expect a free slot near the front. The
    // slot was taken for a csol that this mode does not make, and the ids behind it do not move
    // down.
    EXPECT_EQ(block.gco_data[1].header, nullptr);
    const int types[4] = {35, 36, 35, 36};
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(block.gco_data[2 + k].header, nullptr);
        EXPECT_EQ(block.gco_data[2 + k].header->entity_type, types[k]);
    }
    EXPECT_EQ(tag_of(block, 2), "cuboid 0");
    EXPECT_EQ(tag_of(block, 4), "S 0");
    // The step's detail refers to slot 3, the primitive's ditto, and not to slot 2 where the
    // primitive's detail is defined. The tree is thus linked through dittos at each level, and
    // slot 5 in turn places the whole step.
    const auto *detail = static_cast<const Gco_detail *>(block.gco_data[4].entity);
    ASSERT_EQ(detail->num_ents, 1);
    EXPECT_EQ(detail->gco_ids[0], 3);
    translator_options.csg_entity = 0;
}

TEST_F(Csg_test, IsolatePrimitivePlacesEachBody)
{
    gco_progress_globals.read_ents = 1;
    Cat_model_image m = cat_new_model("ISOLATE");
    // The two-body part is not listed in the workspace, so it reaches the block only through the
    // primitive that refers to it. The bodies found below are therefore the placed ones and not a
    // second reading of the part.
    const Cat_elem_ref target = cat_add_isol_solid(m, {body(), body()}, "PART");
    Cat_primitive_def isolate;
    isolate.subtype = 0;
    isolate.referenced = target.index;
    isolate.trasfc = {1, 0, 0, 0, 1, 0, 0, 0, 1, 100, 0, 0};
    const Cat_elem_ref prim = cat_add_primitive(m, isolate);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "HOLDER");
    show(m, solid.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
    ASSERT_EQ(read_model(write_model("isolate.model", m)), 0) << progress_text();
    // The csol takes slot 1 as usual, then each body gives a pair: the fsol and, directly after
    // it, the psol that refers to it. The fsol comes first because the psol has to store its id,
    // as the check of psol 3 against slot 2 shows.
    EXPECT_EQ(entity_types(), "13 30 28 29 28 29");
    EXPECT_EQ(psol_at(block, 3)->kind, PSOL_ISOL);
    EXPECT_EQ(psol_at(block, 3)->id, 2);
    const auto *fsol = static_cast<const Gco_fsol *>(block.gco_data[2].entity);
    // The shift by 100 in x is worked into the points themselves. The psol only names the fsol, so
    // a reader of the points must not apply the placement a second time.
    EXPECT_DOUBLE_EQ(fsol->points[0][0], 100);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "catia csol id " + std::to_string(solid.element) +
                                   " - gco id 3 - isolate primitive processed\n"))
        << text;
    EXPECT_TRUE(contains(text, "gco id 5 - isolate primitive processed\n")) << text;
}

TEST_F(Csg_test, IsolateOfAFlaggedSolidPointerUnderTheFullDataSwitch)
{
    // The isolated solid's DATA pointer carries a flag byte on top: under
    // KS_QRN_FULL_DRA the isolate reaches the solid through the low 24 bits;
    // without it the whole word names no element and the holder is dropped.
    for (bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "masked" : "whole");
        // The setting exists only while this object does. Declared inside the loop, it is gone
        // before the second run, which needs the variable to be unset; the optional leaves it
        // untouched in that run.
        std::optional<Scoped_cat_env> dra;
        if (masked) dra.emplace("KS_QRN_FULL_DRA", "1");
        free_block();
        Cat_model_image m = cat_new_model("FLAGGED ISOLATE");
        const Cat_elem_ref target = cat_add_isol_solid(m, {body()}, "PART");
        // Bit 24 is set above the element number. Masking with the low 24 bits gives back the
        // number, while the whole word is larger than it by 16777216 and so points to nothing in
        // this small model.
        cat_set_index_word(m, target.index, 5, 0x01000000u | static_cast<uint32_t>(target.element));
        Cat_primitive_def isolate;
        isolate.subtype = 0;
        isolate.referenced = target.index;
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {cat_add_primitive(m, isolate).index}, "HOLDER");
        show(m, solid.index);
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
        // The return value is not checked, since one of the two runs is meant to lose its only
        // solid. What counts is whether a csol is in the block.
        read_model(write_model("flagged_isolate.model", m));
        const int k = first_of_type(block, GCO_CSOL);
        EXPECT_EQ(k >= 0, masked) << progress_text();
        if (k >= 0 && k + 2 < block.num_ents) {
            EXPECT_EQ(psol_at(block, k + 2)->kind, PSOL_ISOL);
        }
    }
}

// ---- contour definitions and conic conversion -----------------------------------------------------

namespace {

// The first fields describe what is written into the definition and the later ones what must come
// back: the curve total, the closure and the number of domains. The two closures differ on purpose
// in some cases: a prism stored with 0 is still reported as closed.
struct Contour_case {
    int form;
    std::vector<int> counts;
    int iclos;
    int nbct, want_iclos, nbdom;
    bool plane;   // frame from the plane equation (else all zero or the XY plane)
};

void decode_frame(const double stored[9], double frame[9])
{
    // The fetch returns the frame's reals in the number format of the model, as its caller is
    // expected to decode them. Comparing them directly would fail in a layout whose doubles differ
    // from the machine's own.
    for (int k = 0; k < 9; ++k) frame[k] = decode_model_double(&stored[k]);
}

}  // namespace

TEST_F(Csg_test, ContourDefinitionFollowsItsForm)
{
    // For form 4 the counts 3, 1 and 2 are one number per domain, giving 6 curves in 3 domains.
    // The other forms have a single count. Form 8 is the open one without a plane, so its frame
    // stays zero and it reports no domain, and form 24 gets the XY plane because its definition
    // carries none.
    const Contour_case cases[] = {
        {4, {3, 1, 2}, 0, 6, 1, 3, true},
        {6, {5}, 0, 5, 1, 1, true},
        {8, {4}, 0, 4, 0, 0, false},
        {10, {2}, 1, 2, 1, 1, true},
        {24, {7}, 0, 7, 1, 1, false},
    };
    for (int mvs = 0; mvs <= 1; ++mvs) {
        for (const Contour_case &c : cases) {
            SCOPED_TRACE(testing::Message() << "mvs " << mvs << " form " << c.form);
            Cat_model_image m = cat_new_model("CONTOUR", mvs);
            Cat_primitive_def d;
            d.subtype = c.form;
            d.definition_bytes = cat_contour_definition(c.form, {0, 0, 1, -5}, c.iclos, c.counts, mvs);
            const Cat_elem_ref prim = cat_add_primitive(m, d);
            ASSERT_EQ(open_model(write_model("contour.model", m)), 0);
            int model = 1, solid = 0, nbct = -1, iclos = -1, nbdom = -1, ier = -1;
            double stored[9], frame[9];
            get_contour_data_catia(&model, &solid, &prim.element, &nbct, stored, &iclos, &nbdom, &ier);
            ASSERT_EQ(ier, 0);
            EXPECT_EQ(nbct, c.nbct);
            EXPECT_EQ(iclos, c.want_iclos);
            EXPECT_EQ(nbdom, c.nbdom);
            // The plane (0, 0, 1, -5) is z = 5, so the origin is (0, 0, 5). The expected
            // directions are u = (0, -1, 0) and v = (1, 0, 0), whose cross product is (0, 0, 1),
            // the normal of the equation. The choice of u within the plane is the reader's own and
            // is pinned here.
            decode_frame(stored, frame);
            // Interleaved by coordinate: O, U, V for x, then y, then z.
            const double plane[9] = {0, 0, 1, 0, -1, 0, 5, 0, 0};
            const double xy[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};
            for (int k = 0; k < 9; ++k)
                EXPECT_DOUBLE_EQ(frame[k], c.plane ? plane[k] : c.form == 24 ? xy[k] : 0.0) << k;
            close_model_file();
        }
    }
}

TEST_F(Csg_test, DamagedContourDefinitionFails)
{
    struct Damage {
        int form;
        std::array<double, 4> plane;
        int words;
        bool truncate;
    };
    const Damage cases[] = {
        {12, {0, 0, 1, 0}, 40, false},   // a form no contour has
        {6, {0, 0, 0, 3}, 40, false},    // a plane without a normal
        {10, {0, 0, 1, 0}, 40, true},    // sub-record ends before the counts
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.form);
        Cat_model_image m = cat_new_model("CONTOUR");
        Cat_primitive_def d;
        d.subtype = c.form;
        // The builder is asked for form 4's bytes when the subtype says 12. The data is then sound
        // and only the form is unknown, so the failure cannot come from the bytes.
        d.definition_bytes = cat_contour_definition(c.form == 12 ? 4 : c.form, c.plane, 1, {3}, 0, c.words);
        if (c.truncate) d.definition_bytes.resize(4 * 24);
        const Cat_elem_ref prim = cat_add_primitive(m, d);
        ASSERT_EQ(open_model(write_model("contour.model", m)), 0);
        int model = 1, solid = 0, nbct = -1, iclos = -1, nbdom = -1, ier = 0;
        double stored[9];
        get_contour_data_catia(&model, &solid, &prim.element, &nbct, stored, &iclos, &nbdom, &ier);
        EXPECT_EQ(ier, CAT_IER_BROKEN);
        // The outputs were set to -1 before the call, so the zeros are written by the fetch. A
        // caller that goes on to loop over the counts after a failure finds nothing to do, not
        // leftover values.
        EXPECT_EQ(nbct, 0);
        EXPECT_EQ(nbdom, 0);
        close_model_file();
    }
    // A primitive with its placement but no definition: the sub-record
    // lookup's own code, for the contour and for the sweep data alike.
    Cat_model_image m = cat_new_model("CONTOUR");
    // The element has the placement in sub-record 2 and nothing after it. A definition that is
    // absent gives -5, and one that is present but wrong gives CAT_IER_BROKEN, so the two can be
    // told apart by the code.
    const Cat_elem_ref bare = cat_add_element(m, 232, 24, 2, {cat_reals_subrecord(2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 0)});
    ASSERT_EQ(open_model(write_model("contour.model", m)), 0);
    int model = 1, solid = 0, nbct = -1, iclos = -1, nbdom = -1, ier = 0;
    double stored[9];
    get_contour_data_catia(&model, &solid, &bare.element, &nbct, stored, &iclos, &nbdom, &ier);
    EXPECT_EQ(ier, -5);
    int jprof = -1, jspin = -1, iplan = -1, jref = -1, jaxis = -1;
    get_sweep_data(model, bare.element, &jprof, &jspin, &iplan, &iclos, &jref, &jaxis, &ier);
    EXPECT_EQ(ier, -5);
    EXPECT_EQ(jref, 0);
    close_model_file();
}

TEST(ConicToNurbs, ArcsEllipsesAndParabolasBecomeQuadratics)
{
    const double pi = std::acos(-1.0);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double vertex[3] = {1, 2, 3};
    struct Case {
        char type;
        double start, end;
        // Each quadratic segment adds two control points to the first one, so the count is twice
        // the segments plus one. A half circle takes 2 segments and 5 points, a full circle 3 and
        // 7, and 170 degrees still fits into 1 with 3. The full ellipse is cut finer, into 6
        // segments with 13 points.
        int npoints;
        // The middle weight is the cosine of half the angle of one segment. A full circle in 3
        // segments of 120 degrees gives cos(60) = 0.5. It must stay above zero, so a segment has
        // to turn by less than 180 degrees. A parabola needs no rational weight and has 1.
        double middle_weight;
    };
    const Case cases[] = {
        {'a', 0.3, 0.3 + pi / 2, 3, 0.7071067811865476},
        {'a', 0, pi, 5, std::cos(pi / 4)},
        {'a', 0, 2 * pi, 7, std::cos(pi / 3)},
        {'a', 0, 170 * pi / 180, 3, std::cos(85 * pi / 180)},
        {'e', 0, 2 * pi, 13, std::cos(pi / 6)},
        {'p', -1, 2, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.end - c.start);
        Gco_conic *conic = c.type == 'a'   ? create_conic(200, vertex, 4.0, c.start, c.end, identity)
                           : c.type == 'e' ? create_conic(204, vertex, 0.5, 4.0, 2.0, c.start, c.end, identity)
                                           : create_conic(208, vertex, 0.0, 2.0, c.start, c.end, identity);
        ASSERT_NE(conic, nullptr);
        Gco_data record{};
        record.header = create_entity_header(600, 2, 0, 'm', 'y', 'y', 'g');
        record.entity = conic;
        // The conversion exchanges the entity in the record and sets the header's type to match.
        // The conic pointer above must not be used after this call; only what the record now holds
        // may be read and freed.
        ASSERT_EQ(conic_to_nurbs_pcurve(&record), 0);
        EXPECT_EQ(record.header->entity_type, 6);
        auto *p = static_cast<Gco_pcurve *>(record.entity);
        ASSERT_EQ(p->gco_type, 6);
        EXPECT_EQ(p->degree, 2);
        ASSERT_EQ(p->npoints, c.npoints);
        EXPECT_NEAR(p->points[4 * 1 + 3], c.middle_weight, 1e-15);
        // Knots run over the sweep, whatever the start, each inner one twice.
        const int nk = p->npoints + 1;
        EXPECT_DOUBLE_EQ(p->knots[0], 0);
        EXPECT_DOUBLE_EQ(p->knots[nk - 1], c.type == 'p' ? 1 : c.end - c.start);
        // Every control point of a quadratic rational arc segment is exact:
        // evaluate each segment's middle and compare with the conic.
        for (int s = 0; 2 * s + 2 < p->npoints; ++s) {
            const double *a = &p->points[4 * (2 * s)], *b = &p->points[4 * (2 * s + 1)], *e = &p->points[4 * (2 * s + 2)];
            double q[3];
            // At the middle of a segment the three basis values are 1/4, 1/2 and 1/4. The stored
            // points are plain coordinates with the weight beside them, so each has to be
            // multiplied by its weight and the sum divided by w.
            const double w = 0.25 * a[3] + 0.5 * b[3] + 0.25 * e[3];
            for (int i = 0; i < 3; ++i) q[i] = (0.25 * a[3] * a[i] + 0.5 * b[3] * b[i] + 0.25 * e[3] * e[i]) / w;
            const double x = q[0] - vertex[0], y = q[1] - vertex[1];
            EXPECT_NEAR(q[2], vertex[2], 1e-12);
            if (c.type == 'a') {
                EXPECT_NEAR(std::hypot(x, y), 4.0, 1e-12);
            }
            if (c.type == 'e') {
                // The ellipse was made with a tilt of 0.5, so the point is first turned back by
                // that angle into the ellipse's own axes. There the half axes 4 and 2 give the
                // divisors 16 and 4.
                const double cx = x * std::cos(0.5) + y * std::sin(0.5), cy = -x * std::sin(0.5) + y * std::cos(0.5);
                EXPECT_NEAR(cx * cx / 16 + cy * cy / 4, 1.0, 1e-12);
            }
            if (c.type == 'p') {
                EXPECT_NEAR(x, y * y / 2.0, 1e-12);
            }
        }
        free_pcurve(&p);
        free_entity_header(&record.header);
    }
}

// ---- contour chaining ---------------------------------------------------------------------------------

namespace {

const double IDENTITY12[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
// This is the XY plane in the interleaved order that the contour fetch returns: origin, u and v
// for x, then for y, then for z. It is not the 12-number frame, and the two layouts must not be
// exchanged.
const double XY_FRAME[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};

// Curves appended to the block: lines as strings, arcs as conics about the z axis.
struct Contour_block {
    GCO_block_struct *block;
    int add(int type, void *entity)
    {
        // The growth comes before the reference to the slot is taken, because growing may move the
        // array and leave an earlier reference dangling. The id returned is the slot's index, and
        // the curve belongs to the block from here on.
        if (block->num_ents >= block->nalloc) grow_gco_data(block, 8);
        Gco_data &r = block->gco_data[block->num_ents];
        r.he_id = 0;
        r.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'g');
        r.entity = entity;
        return block->num_ents++;
    }
    int line(double x0, double y0, double x1, double y1)
    {
        return add(3, create_string(302, x0, y0, 0.0, x1, y1, 0.0, 304));
    }
    int arc(double cx, double cy, double r, double a0, double a1)
    {
        const double vertex[3] = {cx, cy, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return add(2, create_conic(200, vertex, r, a0, a1, identity));
    }
};

// End points of a chained curve (model space).
std::array<double, 6> ends_of(GCO_block_struct &b, int id)
{
    std::array<double, 6> e{};
    // The parameters run from 0 to 1 over the curve whatever its knots are. The first three
    // numbers returned are the start and the last three the end, so callers compare e[3 + i] with
    // the next curve's e[i].
    const double params[2] = {0, 1};
    EXPECT_EQ(eval_curve_points(b.gco_data, id, 2, params, 1, e.data()), 0);
    return e;
}

// Twice the signed area of a chained loop from its curves' sampled points.
double loop_area(GCO_block_struct &b, const std::vector<int> &ids)
{
    double area = 0;
    for (int id : ids) {
        double params[9], pts[27];
        for (int k = 0; k < 9; ++k) params[k] = k / 8.0;
        EXPECT_EQ(eval_curve_points(b.gco_data, id, 9, params, 1, pts), 0);
        // This is the shoelace sum over eight chords of each curve, positive when the loop runs
        // counter-clockwise seen from +z. It assumes that the curves follow one another head to
        // tail, since no chord is added between them. z is ignored, and the tests use only the
        // sign.
        for (int k = 1; k < 9; ++k) area += pts[3 * (k - 1)] * pts[3 * k + 1] - pts[3 * k] * pts[3 * (k - 1) + 1];
    }
    return area;
}

}  // namespace

TEST_F(Csg_test, ContourDomainsAreChainedHeadToTail)
{
    struct Case {
        double gap;     // opening at the corner (10, 0)
        bool joined;
    };
    // The openings 0.3 and 0.32 lie on either side of the joining limit. Up to it the ends are
    // pulled together, beyond it the contour is refused, and a change to the limit would show in
    // one of these two cases.
    const Case cases[] = {{0.0, true}, {0.3, true}, {0.32, false}};
    translator_options.units = 1;
    translator_options.keep_cntr_form = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        free_block();
        Contour_block cb{&block};
        // A square with a round corner listed out of order and mixed in
        // direction, with a curve too short to keep.
        std::vector<int> ids = {cb.line(10, 8, 10 + c.gap, 0), cb.line(0, 0, 0, 10), cb.line(0, 10, 8, 10),
                                cb.arc(8, 8, 2, 0, std::acos(-1.0) / 2), cb.line(5, 10.001, 5, 10.004),
                                cb.line(10, 0, 0, 0)};
        // The short line lies away from the loop once dropped.
        int n = static_cast<int>(ids.size());
        double plane[12];
        // The ids and their count are changed in place: the list is put in running order, curves
        // may be turned round, and dropped ones are taken out. The list is of use afterwards only
        // up to the new n.
        const int r = chain_contour_curves(block.gco_data, ids.data(), &n, 1, XY_FRAME, IDENTITY12, IDENTITY12, plane);
        if (!c.joined) {
            EXPECT_EQ(r, -1);
            EXPECT_NE(progress_text().find("Error: gap in contour - non joined elements"), std::string::npos);
            continue;
        }
        ASSERT_EQ(r, 0) << progress_text();
        ASSERT_EQ(n, 5);
        ids.resize(5);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(block.gco_data[ids[k]].header->entity_type, 6);
            // The modulo compares the last curve with the first, so the check covers the closing
            // joint as well. The tolerance of 1e-12 asks for ends that were moved onto each other,
            // not merely ends lying within the joining limit.
            const auto a = ends_of(block, ids[k]), b = ends_of(block, ids[(k + 1) % n]);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[3 + i], b[i], 1e-12) << k;
        }
        // The gap is closed at its midpoint.
        bool midpoint = false;
        for (int k = 0; k < n; ++k) {
            const auto a = ends_of(block, ids[k]);
            midpoint = midpoint || (std::fabs(a[0] - (10 + c.gap / 2)) < 1e-12 && std::fabs(a[1]) < 1e-12);
        }
        EXPECT_TRUE(midpoint);
        // Asking for one sense and then the other makes sure the loop is really turned at least
        // once, whichever way chaining left it. Turning means reversing both the order of the list
        // and each curve, or the curves would no longer join.
        for (int sense : {1, -1}) {
            orient_contour_loop(block.gco_data, ids.data(), n, 1, plane, plane, sense);
            EXPECT_GT(loop_area(block, ids) * sense, 0) << sense;
        }
    }
}

TEST_F(Csg_test, LoneFullCircleIsSplitBeforeChaining)
{
    Contour_block cb{&block};
    // The array has to come from malloc, because splitting adds a curve to the list and the call
    // takes the address of the pointer so that it can replace the array. An array on the stack
    // could not be handed over in this way.
    int *curves = static_cast<int *>(std::malloc(2 * sizeof(int)));
    curves[0] = cb.line(0, 0, 5, 0);
    curves[1] = cb.arc(0, 0, 3, 0, 2 * std::acos(-1.0));
    int counts[2] = {1, 1};
    // The split is given only the data array and a counter, not the block, so it has no way to
    // enlarge the block. The caller must have free slots ready for the new halves.
    grow_gco_data(&block, 4);
    // The line cannot be the only curve of a loop: a conic or pcurve is needed.
    int n = block.num_ents;
    EXPECT_EQ(split_single_curve_domains(1, 2, counts, &curves, block.gco_data, &n), -1);
    int only[1] = {curves[1]};
    int *circle = static_cast<int *>(std::malloc(sizeof(int)));
    circle[0] = only[0];
    int one = 1;
    n = block.num_ents;
    ASSERT_EQ(split_single_curve_domains(1, 1, &one, &circle, block.gco_data, &n), 0);
    // The new entity count comes back in the local n and must be stored in the block by the
    // caller. Otherwise the added half would lie beyond num_ents, and the next entity would
    // overwrite it.
    block.num_ents = n;
    ASSERT_EQ(one, 2);
    const auto *a = static_cast<const Gco_conic *>(block.gco_data[circle[0]].entity);
    const auto *b = static_cast<const Gco_conic *>(block.gco_data[circle[1]].entity);
    // The circle is cut at pi, so the halves run from 0 to pi and from pi to 2 pi. Each has two
    // different ends, which the chaining needs; a full circle begins and ends at the same point.
    EXPECT_DOUBLE_EQ(a->end_angle, std::acos(-1.0));
    EXPECT_DOUBLE_EQ(b->start_angle, std::acos(-1.0));
    double plane[12];
    translator_options.units = 1;
    ASSERT_EQ(chain_contour_curves(block.gco_data, circle, &one, 1, XY_FRAME, IDENTITY12, IDENTITY12, plane), 0)
        << progress_text();
    EXPECT_EQ(one, 2);
    std::free(circle);
    std::free(curves);
}

// ---- prisms ---------------------------------------------------------------------------------------------

namespace {

struct Prism_spec {
    std::array<double, 3> sweep{0, 0, 1};
    // The limits are plane equations. (0, 0, 1, 0) is z = 0 and (0, 0, 1, -10) is z = 10, so the
    // default prism reaches from the contour plane 10 up along its sweep.
    std::array<double, 4> limit1{0, 0, 1, 0}, limit2{0, 0, 1, -10};
    int extra_count = 0;   // curves counted beyond the ones linked
    size_t keep = 0;       // the definition cut to this many bytes when not 0
    bool composite = false;   // the square as one composite curve
    bool no_domain = false;   // the definition counts no domain
};

// A CSG solid of one prism over a 10 x 10 square (lines listed out of order
// and in mixed directions) with a round hole of radius 2.
Cat_model_image prism_model(const Prism_spec &spec, int mvs)
{
    Cat_model_image m = cat_new_model("PRISM", mvs);
    std::vector<int> curves = {cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index,
                               cat_add_line_element(m, {10, 10, 0}, {0, 10, 0}).index,
                               cat_add_line_element(m, {10, 10, 0}, {10, 0, 0}).index,
                               cat_add_line_element(m, {0, 10, 0}, {0, 0, 0}).index, cat_add_circle_element(m, 5, 5, 2).index};
    // The members are all drawn counter-clockwise but listed backwards, so each one starts where
    // the one after it ends. Expanding the composite curve has to give the same loop as the four
    // separate lines, and the circle remains a curve of its own.
    if (spec.composite) {
        const int square = cat_add_ccv(m, {cat_add_line_member(m, {0, 0, 0}, {1, 0, 0}, 0, 10),
                                           cat_add_line_member(m, {0, 10, 0}, {0, -1, 0}, 0, 10),
                                           cat_add_line_member(m, {10, 10, 0}, {-1, 0, 0}, 0, 10),
                                           cat_add_line_member(m, {10, 0, 0}, {0, 1, 0}, 0, 10)})
                               .index;
        curves = {square, curves[4]};
    }
    // There is one count per domain, the outer loop first and the hole second: 4 and 1, or 1 and 1
    // when the square is a single composite curve. The extra curves are added to the hole's count
    // only, so the definition then asks for more links than there are.
    const std::vector<int> counts =
        spec.no_domain ? std::vector<int>{} : std::vector<int>{spec.composite ? 1 : 4, 1 + spec.extra_count};
    Cat_primitive_def d;
    d.subtype = 4;
    d.definition_bytes = cat_prism_definition({0, 0, 1, 0}, counts, spec.sweep, spec.limit1, spec.limit2, mvs);
    if (spec.keep > 0) d.definition_bytes.resize(spec.keep);
    d.contour_curves = curves;
    const Cat_elem_ref prism = cat_add_primitive(m, d);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    show(m, point.index);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prism.index}, "PRISM.1");
    show(m, solid.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    return m;
}

}  // namespace

TEST_F(Csg_test, PrismWithHoleBecomesLinearSweep)
{
    // The four runs combine two layouts with two forms of the square: odd runs use mvs and runs 2
    // and 3 use the composite curve. All of them are held to the same expectations below.
    for (int run = 0; run < 4; ++run) {
        const int mvs = run % 2;
        SCOPED_TRACE(run);
        free_block();
        Prism_spec spec;
        spec.composite = run >= 2;
        // Limits given the wrong way round and facing away are put right.
        spec.limit1 = {0, 0, -1, 10};
        // The first limit now reads -z + 10 = 0, which is z = 10 facing down, and the second is z
        // = 0. The sweep must still come out from 0 to 10 along +z, so the order and the facing of
        // the stored limits cannot be taken as given.
        spec.limit2 = {0, 0, 1, 0};
        ASSERT_EQ(read_model(write_model("prism.model", prism_model(spec, mvs))), 0) << progress_text();
        const int id = first_of_type(block, 29);
        ASSERT_GE(id, 0) << progress_text();
        ASSERT_EQ(psol_at(block, id)->kind, PSOL_PRISM);
        const auto *sweep = static_cast<const Gco_plswp *>(psol_at(block, id)->data);
        EXPECT_DOUBLE_EQ(sweep->direction[2], 1);
        EXPECT_EQ(sweep->sweep_flag, 1);
        EXPECT_DOUBLE_EQ(sweep->param1.value, 0);
        EXPECT_DOUBLE_EQ(sweep->param2.value, 10);
        EXPECT_STREQ(sweep->param2.text, "10");
        const Gco_cont_def *def = sweep->contour;
        ASSERT_EQ(def->count, 1);
        const Gco_cont_sol *sol = def->solutions[0];
        ASSERT_EQ(sol->count, 2);
        EXPECT_EQ(sol->flag, 1);
        ASSERT_EQ(sol->domains[0]->count, 4);
        ASSERT_EQ(sol->domains[1]->count, 2);   // the circle in two halves
        // The outer loop has to run counter-clockwise and the hole clockwise, so that the material
        // lies on the same side of both. The sign makes loop_area positive for either one when it
        // is right.
        const double signs[2] = {1, -1};
        for (int d = 0; d < 2; ++d) {
            std::vector<int> ids(sol->domains[d]->ids, sol->domains[d]->ids + sol->domains[d]->count);
            for (int gid : ids) {
                EXPECT_EQ(block.gco_data[gid].header->entity_type, 6);
                EXPECT_EQ(block.gco_data[gid].header->usage, 'g');
            }
            EXPECT_GT(loop_area(block, ids) * signs[d], 0) << d;
        }
    }
}

TEST_F(Csg_test, BadPrismsFailAlone)
{
    struct Case {
        Prism_spec spec;
        const char *message;
    };
    // Each case spoils one thing in an otherwise sound prism. A cut to 40 bytes fails in the
    // contour data, while the counts and limits fail in the prism data. An extra count of 3 asks
    // for 4 + 4 curves with only 5 linked, and a limit of (0, 0, 0, 1) has no normal.
    Case cases[6];
    cases[5].spec.no_domain = true;
    cases[5].message = "Error: reading prism data - solid";
    cases[4].spec.keep = 40;
    cases[4].message = "Error: reading prism contour data - solid";
    cases[0].spec.sweep = {0, 0, 0};
    cases[0].message = "Invalid sweep vector";
    cases[1].spec.sweep = {1, 0, 0};
    cases[1].message = "Sweep vector in plane of contour";
    cases[2].spec.extra_count = 3;
    cases[2].message = "Error: reading prism data - solid";
    cases[3].spec.limit1 = {0, 0, 0, 1};
    cases[3].message = "Error: reading prism data - solid";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        free_block();
        const size_t before = progress_text().size();
        ASSERT_EQ(read_model(write_model("prism.model", prism_model(c.spec, 0))), 0) << progress_text();
        const std::string text = progress_text().substr(before);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(first_of_type(block, 29), -1);
        // The point is still read, so a failed prism takes only its own solid with it.
        EXPECT_EQ(count_type(1), 1);
    }
}

namespace {

// Adds a CSG solid PYRAMID.1 of one pyramid over the contour curves (INDEX
// pointers) with its apex at (2, 2, 5), placed by trasfc (1, 2, 3), and a
// point, all in the master workspace. extra curves are counted beyond those
// linked; keep cuts the definition to that many bytes.
Cat_elem_ref add_pyramid_solid(Cat_model_image &m, const std::vector<int> &curves, int extra = 0, size_t keep = 0)
{
    Cat_primitive_def d;
    d.subtype = 6;
    d.definition_bytes =
        cat_pyramid_definition({0, 0, 1, 0}, static_cast<int>(curves.size()) + extra, {2, 2, 5}, m.mvs);
    if (keep > 0) d.definition_bytes.resize(keep);
    d.contour_curves = curves;
    // The placement shifts by (1, 2, 3) without turning. The apex (2, 2, 5) then lands at (3, 4,
    // 8) and the contour plane z = 0 at z = 3, which are the values expect_pyramid_loop looks for.
    d.trasfc = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    const Cat_elem_ref pyramid = cat_add_primitive(m, d);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, m.mvs)});
    show(m, point.index);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {pyramid.index}, "PYRAMID.1");
    show(m, solid.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    return solid;
}

// A closed loop of the pyramid's record: counter-clockwise in the placed
// plane z = 3, each curve ending where the next begins.
void expect_pyramid_loop(GCO_block_struct &b, const Gco_prmd *p)
{
    // The caller's contours are placed by add_pyramid_solid, so these numbers go with the shift
    // made there and have to change with it.
    const double apex[3] = {3, 4, 8};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p->apex[k], apex[k], 1e-12);
    std::vector<int> ids(p->ids, p->ids + p->nids);
    EXPECT_GT(loop_area(b, ids), 0);
    for (size_t k = 0; k < ids.size(); ++k) {
        const auto e = ends_of(b, ids[k]), next = ends_of(b, ids[(k + 1) % ids.size()]);
        EXPECT_NEAR(e[2], 3, 1e-12);
        EXPECT_NEAR(e[5], 3, 1e-12);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[3 + i], next[i], 1e-9) << k;
        EXPECT_EQ(b.gco_data[ids[k]].header->usage, 'g');
    }
}

}  // namespace

TEST_F(Csg_test, PyramidOverOnePolynomialCurve)
{
    // The three corners split the one curve into three entities, so one linked curve can give
    // several ids. Its segments run (0, 0), (0, 10), (10, 0), which is clockwise, and the positive
    // area wanted below shows that the loop was turned round.
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs);
        free_block();
        Cat_model_image m = cat_new_model("PYRAMID", mvs);
        // A triangle drawn clockwise as one curve of three straight segments.
        auto straight = [](std::array<double, 3> a, std::array<double, 3> b) {
            Cat_poly_segment s;
            // Each coordinate is a polynomial in t with the constant term first: a + (b - a) t,
            // which runs from a at t = 0 to b at t = 1.
            for (int c = 0; c < 3; ++c) s.coefficients.push_back({a[c], b[c] - a[c]});
            return s;
        };
        const Cat_segment_chain chain =
            cat_whole_chain({straight({0, 0, 0}, {0, 10, 0}), straight({0, 10, 0}, {10, 0, 0}),
                             straight({10, 0, 0}, {0, 0, 0})});
        const Cat_elem_ref solid = add_pyramid_solid(m, {cat_add_curve_element(m, chain).index});
        ASSERT_EQ(read_model(write_model("pyramid.model", m)), 0) << progress_text();
        const int id = first_of_type(block, 29);
        ASSERT_GE(id, 0) << progress_text();
        ASSERT_EQ(psol_at(block, id)->kind, PSOL_PYRAMID);
        // The primitive's entity carries the element number of the solid that holds it, not the
        // number of its own primitive element.
        EXPECT_EQ(block.gco_data[id].he_id, solid.element);
        const auto *p = static_cast<const Gco_prmd *>(psol_at(block, id)->data);
        ASSERT_EQ(p->nids, 3);
        expect_pyramid_loop(block, p);
    }
}

TEST_F(Csg_test, PyramidOverOneClosedCurveSplitsIt)
{
    // A lone full circle cannot chain with itself: it goes in as two halves.
    Cat_model_image m = cat_new_model("PYRAMID CIRCLE", 0);
    add_pyramid_solid(m, {cat_add_circle_element(m, 5, 5, 2).index});
    ASSERT_EQ(read_model(write_model("pyramid_circle.model", m)), 0) << progress_text();
    const int id = first_of_type(block, 29);
    ASSERT_GE(id, 0) << progress_text();
    const auto *p = static_cast<const Gco_prmd *>(psol_at(block, id)->data);
    ASSERT_EQ(p->nids, 2);
    EXPECT_NE(p->ids[0], p->ids[1]);
    expect_pyramid_loop(block, p);
}

TEST_F(Csg_test, NestedCompositeContourCurvesStandForTheOuterCurve)
{
    // The triangle as one composite curve of a line and a composite curve
    // of the two other lines.
    Cat_model_image m = cat_new_model("PYRAMID CCV", 0);
    // The first member runs from (10, 0) along (-1, 1) for 10 units of its parameter and ends at
    // (0, 10), where the second begins. The outer curve names this composite by its index in the
    // same list as a plain line, so expansion has to go down through the levels.
    const Cat_elem_ref inner = cat_add_ccv(m, {cat_add_line_member(m, {10, 0, 0}, {-1, 1, 0}, 0, 10),
                                               cat_add_line_member(m, {0, 10, 0}, {0, -1, 0}, 0, 10)});
    const Cat_elem_ref outer = cat_add_ccv(m, {cat_add_line_member(m, {0, 0, 0}, {1, 0, 0}, 0, 10), inner.index});
    add_pyramid_solid(m, {outer.index});
    ASSERT_EQ(read_model(write_model("pyramid_ccv.model", m)), 0) << progress_text();
    const int id = first_of_type(block, 29);
    ASSERT_GE(id, 0) << progress_text();
    const auto *p = static_cast<const Gco_prmd *>(psol_at(block, id)->data);
    ASSERT_EQ(p->nids, 3);
    expect_pyramid_loop(block, p);
    // The three lines come from two levels of composite curves, yet each is labelled with the
    // outermost one. That is the curve the contour links, so the number leads back to something
    // the primitive refers to.
    for (int k = 0; k < p->nids; ++k) EXPECT_EQ(block.gco_data[p->ids[k]].he_id, outer.element) << k;
}

TEST_F(Csg_test, BadPyramidsFailAlone)
{
    struct Case {
        int extra;
        size_t keep;
        const char *message;
    };
    // A curve counted but not linked; a definition too short for its counts.
    const Case cases[] = {{1, 0, "Error: reading pyramid data - solid %d\n"},
                          {0, 40, "Error: reading pyramid contour data - solid %d\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        free_block();
        Cat_model_image m = cat_new_model("BAD PYRAMID", 0);
        const Cat_elem_ref solid = add_pyramid_solid(
            m, {cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index, cat_add_line_element(m, {10, 0, 0}, {0, 10, 0}).index,
                cat_add_line_element(m, {0, 10, 0}, {0, 0, 0}).index},
            c.extra, c.keep);
        translator_options.read_errors = 0;
        const size_t before = progress_text().size();
        ASSERT_EQ(read_model(write_model("bad_pyramid.model", m)), 0) << progress_text();
        const std::string text = progress_text().substr(before);
        char line[96];
        // The case's message serves as the format string, so each entry in the table needs exactly
        // one %d for the element number.
        std::snprintf(line, sizeof line, c.message, solid.element);
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_NE(text.find("ERROR  : Error reading primitive type 25 pyramid\n"), std::string::npos) << text;
        EXPECT_EQ(first_of_type(block, 29), -1);
        EXPECT_EQ(first_of_type(block, GCO_CSOL), -1);
        EXPECT_EQ(count_type(1), 1);
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}

// ---- pipe primitives ------------------------------------------------------------------------------------

namespace {

// A CSG solid of one pipe of radius 2 along an arc (centre 15, 5, radius 5,
// from 15, 0 to 20, 5) and a line from 0, 0 to 10, 0, listed in that order:
// the line's end lies 5 short of the arc's start.
Cat_model_image pipe_model(int n, int mvs, size_t keep = 0)
{
    Cat_model_image m = cat_new_model("PIPE", mvs);
    Cat_wire_element arc{Cat_wire_kind::conic, "", 0, 1};
    // The centre is (15, 5) and the radius 5. The start angle -pi/2 puts the start at (15, 0), and
    // the end angle 0 puts the end at (20, 5).
    arc.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 15, 5, 5, 0.0, -std::acos(-1.0) / 2, 0.0};
    const std::vector<int> curves = {cat_add_wire_element(m, arc).index,
                                     cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index};
    Cat_primitive_def d;
    d.subtype = 8;
    d.definition_bytes = cat_pipe_definition(0, 2, 2.0, n, mvs);
    if (keep > 0) d.definition_bytes.resize(keep);
    d.contour_curves = curves;
    const Cat_elem_ref pipe = cat_add_primitive(m, d);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    show(m, point.index);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {pipe.index}, "PIPE.1");
    show(m, solid.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    return m;
}

}  // namespace

TEST_F(Csg_test, PipeAlongLineAndArcJoinsItsEnds)
{
    struct Case {
        int n;
        double chordal;   // per unit radius
    };
    // The tolerance is the radius times 1 - cos(pi / (4n)), the height of the arc above one side
    // of a polygon with 4n sides. For n = 1 that is 1 - cos(45 degrees), or 0.293; for n = 4 it is
    // 1 - cos(11.25 degrees), or 0.0192. With radius 2 the values double.
    const Case cases[] = {{1, 1 - std::cos(std::atan(1.0))}, {4, 0.0192147195967696}};
    for (const Case &c : cases)
        for (int mvs = 0; mvs <= 1; ++mvs) {
            SCOPED_TRACE(c.n * 10 + mvs);
            free_block();
            translator_options.keep_cntr_form = 1;   // arcs of a centre line become pcurves all the same
            ASSERT_EQ(read_model(write_model("pipe.model", pipe_model(c.n, mvs))), 0) << progress_text();
            // The option is put back as soon as the read is over, ahead of the assertions on the
            // result, because a failing ASSERT leaves the test at once.
            translator_options.keep_cntr_form = 0;
            const int id = first_of_type(block, 29);
            ASSERT_GE(id, 0) << progress_text();
            ASSERT_EQ(psol_at(block, id)->kind, PSOL_PIPE);
            const auto *p = static_cast<const Gco_ppipe *>(psol_at(block, id)->data);
            EXPECT_DOUBLE_EQ(p->param1.value, 2);
            EXPECT_STREQ(p->param1.text, "2");
            EXPECT_STREQ(p->param2.text, "0.0");
            EXPECT_NEAR(p->tolerance, 2 * c.chordal, 1e-12);
            ASSERT_EQ(p->nids, 2);
            for (int k = 0; k < 2; ++k) EXPECT_EQ(block.gco_data[p->ids[k]].header->entity_type, 6);
            const auto first = ends_of(block, p->ids[0]), second = ends_of(block, p->ids[1]);
            // The line ends at (10, 0) and the arc starts at (15, 0), so both are moved to the
            // midpoint (12.5, 0). A closed contour is refused for an opening of 0.32, but a centre
            // line is joined across a gap of 5 without a word, hence the check that no gap is
            // reported.
            const double joined[3] = {12.5, 0, 0};
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(first[3 + k], joined[k], 1e-9);
                EXPECT_NEAR(second[k], joined[k], 1e-9);
            }
            EXPECT_EQ(progress_text().find("gap"), std::string::npos) << progress_text();
        }
    free_block();
    // With n = 0 the tolerance formula would divide by zero, so the definition has to be refused
    // before it is used. The error is one of pipe data, not of contour data, since the curves
    // themselves are sound.
    ASSERT_EQ(read_model(write_model("pipe.model", pipe_model(0, 0))), 0) << progress_text();
    EXPECT_NE(progress_text().find("Error: reading pipe data - solid"), std::string::npos) << progress_text();
    EXPECT_EQ(first_of_type(block, 29), -1);
    EXPECT_EQ(count_type(1), 1);
    // A definition too short for its closure and curve count.
    free_block();
    const size_t before = progress_text().size();
    ASSERT_EQ(read_model(write_model("pipe.model", pipe_model(2, 0, 16))), 0) << progress_text();
    const std::string text = progress_text().substr(before);
    EXPECT_NE(text.find("Error: reading pipe contour data - solid "), std::string::npos) << text;
    EXPECT_EQ(first_of_type(block, 29), -1);
    EXPECT_EQ(count_type(1), 1);
}

// ---- sweeps ---------------------------------------------------------------------------------------------

namespace {

// A CSG solid of one sweep of a circle of radius 1 along a line and an arc,
// with a reference plane and an axis system; `missing` links fewer curves
// than the definition counts. `elements` takes the element numbers of the
// plane, the axis system, the spine's line and arc and the profile's circle.
// A plane that is not readable runs on into a continuation without a DATA
// record.
Cat_model_image sweep_model(int mvs, int missing, std::vector<int> *elements = nullptr,
                            const char *axis_ident = "AXIS.1", size_t keep = 0, bool readable_plane = true)
{
    Cat_model_image m = cat_new_model("SWEEP", mvs);
    Cat_elem_ref plane{};
    if (readable_plane) {
        plane = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    } else {
        plane = cat_add_element(m, 4, 0, 2, {cat_ident_subrecord(m, "P")});
        cat_set_continuation(m, plane.index, cat_add_index_record(m, 0xF7, 0, 2));
    }
    const Cat_elem_ref axis = cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, axis_ident);
    Cat_wire_element arc{Cat_wire_kind::conic, "", 0, 1};
    arc.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 10, 5, 5, 0.0, -std::acos(-1.0) / 2, 0.0};
    const Cat_elem_ref line = cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}), bend = cat_add_wire_element(m, arc),
                       circle = cat_add_circle_element(m, 0, 0, 1);
    if (elements) *elements = {plane.element, axis.element, line.element, bend.element, circle.element};
    // The links have a fixed order that the definition's counts rely on: the plane, the axis
    // system, the spine curves, then the profile. Cutting the list from its end therefore takes
    // away the profile first, which is what missing = 1 does.
    std::vector<int> links = {plane.index, axis.index, line.index, bend.index, circle.index};
    links.resize(links.size() - static_cast<size_t>(missing));
    Cat_primitive_def d;
    d.subtype = 24;
    d.definition_bytes = cat_sweep_definition(1, 0, 2, 1, mvs);
    if (keep > 0) d.definition_bytes.resize(keep);
    d.contour_curves = links;
    const Cat_elem_ref sweep = cat_add_primitive(m, d);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    show(m, point.index);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {sweep.index}, "SWEEP.1");
    show(m, solid.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    return m;
}

}  // namespace

TEST(SweepPlacement, ProfileConicKeepsItsShapeUnderScaleAndMirror)
{
    // An arc of radius 10 about the origin in the XY plane, placed by an
    // identity traspa and then by trasfc: a scale by 2 with a shift of x + 1,
    // or the mirror z -> 5 - z. The arc is the same arc moved: its centre
    // and radius move with the placement and its frame stays right-handed.
    struct Case {
        const char *name;
        double trasfc[12];
        double centre[3];
        double radius;
    };
    const Case cases[] = {
        {"scale", {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 0, 0}, {1, 0, 0}, 20},
        {"mirror", {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 5}, {0, 0, 5}, 10},
    };
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const double frame[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};   // origin, u = x, v = y
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 stays empty and the arc goes into slot 1, because in a sweep the id 0 stands for
        // no entity, as id2 shows when the axis system is left out.
        Gco_data data[2] = {};
        const double vertex[3] = {0, 0, 0};
        double orient[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        data[1].entity = create_conic(200, vertex, 10.0, 0.0, 3.0, orient);
        data[1].header = create_entity_header(600, 2, 0, 'm', 'y', 'y', 'g');
        const int ids[1] = {1};
        double plane[12];
        ASSERT_EQ(place_sweep_curves(data, ids, 1, frame, identity, c.trasfc, plane), 0);
        const auto *arc = static_cast<const Gco_conic *>(data[1].entity);
        const double(*o)[3] = arc->orient;
        // A determinant of +1 says that the conic's axes are still unit vectors and right-handed.
        // A scale left in the matrix would give 8, and a mirror carried straight into it would
        // give -1, so both have to be taken up elsewhere, the scale in the radius.
        const double det = o[0][0] * (o[1][1] * o[2][2] - o[1][2] * o[2][1]) -
                           o[0][1] * (o[1][0] * o[2][2] - o[1][2] * o[2][0]) +
                           o[0][2] * (o[1][0] * o[2][1] - o[1][1] * o[2][0]);
        EXPECT_NEAR(det, 1, 1e-12);
        EXPECT_NEAR(arc->hmajor, c.radius, 1e-12);
        const double t[3] = {0, 0.5, 1};
        double p[9];
        ASSERT_EQ(eval_curve_points(data, 1, 3, t, 1, p), 0);
        for (int k = 0; k < 3; ++k) {
            const double dx = p[3 * k] - c.centre[0], dy = p[3 * k + 1] - c.centre[1];
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), c.radius, 1e-9) << k;
            EXPECT_NEAR(p[3 * k + 2], c.centre[2], 1e-9) << k;
        }
        // For the scaled case the start is 1 + 2 * 10 = 21 and for the mirrored one 10. This fixes
        // the starting point of the arc as well as its circle, which the distances above would not
        // notice.
        EXPECT_NEAR(p[0], c.centre[0] + c.radius, 1e-9);   // the start stays on the x axis
        release_gco_slot(data, 1);
    }
}

TEST_F(Csg_test, SweepOfCircleAlongLineAndArc)
{
    translator_options.smart = 1;
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs);
        free_block();
        ASSERT_EQ(read_model(write_model("sweep.model", sweep_model(mvs, 0))), 0) << progress_text();
        const int id = first_of_type(block, 29);
        ASSERT_GE(id, 0) << progress_text();
        ASSERT_EQ(psol_at(block, id)->kind, PSOL_SWEEP);
        const auto *s = static_cast<const Gco_pswgd *>(psol_at(block, id)->data);
        ASSERT_EQ(s->nids, 2);
        ASSERT_EQ(s->contour->count, 1);
        // The full circle of the profile stays one curve here, unlike the hole of a prism, which
        // goes in as two halves.
        EXPECT_EQ(s->contour->solutions[0]->domains[0]->count, 1);
        EXPECT_EQ(block.gco_data[s->id1].header->entity_type, 22);
        EXPECT_EQ(block.gco_data[s->id2].header->entity_type, 16);
    }
    free_block();
    ASSERT_EQ(read_model(write_model("sweep.model", sweep_model(0, 1))), 0) << progress_text();
    EXPECT_NE(progress_text().find("getting No. of curves in sweep contour"), std::string::npos) << progress_text();
    EXPECT_EQ(first_of_type(block, 29), -1);
    // A reference plane whose block cannot be read fails the sweep with the
    // read's code: a primitive not read, not one unsupported.
    free_block();
    const size_t unread = progress_text().size();
    ASSERT_EQ(read_model(write_model("sweep.model", sweep_model(0, 0, nullptr, "AXIS.1", 0, false))), 0);
    const std::string plane_text = progress_text().substr(unread);
    EXPECT_TRUE(contains(plane_text, "ERROR  : 1999 getting description block for reference plane ")) << plane_text;
    EXPECT_TRUE(contains(plane_text, "ERROR  : Error reading primitive type 23 sweep\n")) << plane_text;
    EXPECT_EQ(first_of_type(block, 29), -1);
    // A definition too short for its contour counts.
    free_block();
    const size_t before = progress_text().size();
    ASSERT_EQ(read_model(write_model("sweep.model", sweep_model(0, 0, nullptr, "AXIS.1", 32))), 0) << progress_text();
    EXPECT_NE(progress_text().substr(before).find("ERROR  : reading sweep contour data - solid "), std::string::npos)
        << progress_text().substr(before);
    EXPECT_EQ(first_of_type(block, 29), -1);
    // The model's default axis system makes no espace; the sweep goes on without it.
    free_block();
    std::vector<int> e;
    ASSERT_EQ(read_model(write_model("sweep.model", sweep_model(1, 0, &e, "*AXS1"))), 0) << progress_text();
    // The axis system is reported as an error, but the sweep is kept with id2 = 0. A reference
    // plane that cannot be read drops the sweep instead. Code that uses id2 has to test for 0
    // before it looks up the entity.
    EXPECT_NE(progress_text().find("ERROR  : 1000 reading axis " + std::to_string(e[1]) + " for sweep feature\n"),
              std::string::npos)
        << progress_text();
    const int id = first_of_type(block, 29);
    ASSERT_GE(id, 0) << progress_text();
    const auto *s = static_cast<const Gco_pswgd *>(psol_at(block, id)->data);
    EXPECT_EQ(s->id2, 0);
    EXPECT_EQ(block.gco_data[s->id1].header->entity_type, 22);
    EXPECT_EQ(s->nids, 2);
    EXPECT_EQ(first_of_type(block, 16), -1);
}

// The trace at debug level 21 follows the sweep through its steps: the
// reference elements with their names and types, each stack entry, the axis
// system shown as the contour plane, and every curve with its GCO id and the
// element it came from, the spine before and after its conversion.
TEST_F(Csg_test, SweepTraceShowsEveryCurveAndReference)
{
    translator_options.smart = 1;
    cat_debug_level = 21;
    gco_progress_globals.debug = 1;
    std::vector<int> e;
    const int read = read_model(write_model("sweep.model", sweep_model(0, 0, &e)));
    // The level goes back before the first assertion. Were it reset at the end, a failing read
    // would leave the trace switched on for the tests that follow.
    cat_debug_level = 0;
    ASSERT_EQ(read, 0) << progress_text();
    const int id = first_of_type(block, 29);
    ASSERT_GE(id, 0) << progress_text();
    const auto *s = static_cast<const Gco_pswgd *>(psol_at(block, id)->data);
    ASSERT_EQ(s->nids, 2);
    const int circle = s->contour->solutions[0]->domains[0]->ids[0];
    char expected[2048];
    // The element numbers in e are the plane, the axis, the line, the bend and the circle, in that
    // order. In the spine listing before conversion both columns hold the element number, and only
    // the last listing shows the ids the sweep keeps. The labels are matched as printed, including
    // the one that runs into its number.
    std::snprintf(expected, sizeof expected,
                  "<FEAT> : sweep data : reference element name =  type = 4 1 \n"
                  "<FEAT> : sweep data : axis element name = AXIS.1 type = 8 1 \n"
                  "<FEAT> : axis espace created = %d \n"
                  "<FEAT> : sweep data : No. of curves in contour = 1 \n"
                  "<FEAT> : sweep data : contour curve 1 = %d \n"
                  "<FEAT> : sweep data : Contour plane org 1 2 3\n"
                  "<FEAT> :                           uvec 1 0 0\n"
                  "<FEAT> :                           Rvvec0 1 0\n"
                  "<FEAT> : sweep data : No. of curves in contour (after CCV expansion) = 1 \n"
                  "<FEAT> : sweep data : contour curve 1 gco id = %d jele = %d\n"
                  "<FEAT> : sweep data : No. of curves in spine = 2 \n"
                  "<FEAT> : sweep data : spine curve 1 = %d \n"
                  "<FEAT> : sweep data : spine curve 2 = %d \n"
                  "<FEAT> : sweep data : No. of curves in spine (after CCV expansion) = 2 \n"
                  "<FEAT> : sweep data : spine curve 1 gco id = %d jele = %d\n"
                  "<FEAT> : sweep data : spine curve 2 gco id = %d jele = %d\n"
                  "<FEAT> : sweep data : No. of curves in spine (after CCV dr_cat_contr) = 2 \n"
                  "<FEAT> : sweep data : spine curve 1 gco id = %d jele = %d\n"
                  "<FEAT> : sweep data : spine curve 2 gco id = %d jele = %d\n",
                  s->id2, e[4], circle, e[4], e[2], e[3], e[2], e[2], e[3], e[3], s->ids[0], e[2], s->ids[1], e[3]);
    std::string trace;
    std::istringstream lines(progress_text());
    // Collecting starts at the line for the reference element and afterwards takes only the
    // sweep's lines, their indented continuations and the axis line. Trace lines of other steps
    // that fall between them are passed over, so they do not disturb the comparison.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("<FEAT> : sweep data : reference", 0) == 0 ||
            (!trace.empty() && (line.rfind("<FEAT> : sweep data : ", 0) == 0 || line.rfind("<FEAT> :    ", 0) == 0 ||
                                line.rfind("<FEAT> : axis", 0) == 0)))
            trace += line + "\n";
    EXPECT_EQ(trace, expected) << progress_text();
    EXPECT_EQ(block.gco_data[circle].he_id, e[4]);
}

// ---- vases ----------------------------------------------------------------------------------------------

namespace {

struct Vase_spec {
    // With x0 = 0 the rectangle's side lies on the y axis itself, where turning it makes no
    // surface.
    double x0 = 1;   // the rectangle's side nearest the axis
    std::array<double, 3> point{0, 0, 0}, direction{0, 1, 0};
    bool mirror = false;
    bool open = false;   // the side on the x axis left out: both ends at y = 0
    int extra = 0;       // curves counted beyond those linked
    size_t keep = 0;     // the definition cut to this many bytes when not 0
};

// A CSG solid of one vase turning the rectangle x0..3 by 0..5 in the plane
// z = 0 from 0 to 90 degrees about an axis (the y axis unless asked).
Cat_model_image vase_model(const Vase_spec &spec, int mvs)
{
    Cat_model_image m = cat_new_model("VASE", mvs);
    const double x0 = spec.x0;
    std::vector<int> curves = {cat_add_line_element(m, {x0, 0, 0}, {3, 0, 0}).index,
                               cat_add_line_element(m, {3, 5, 0}, {3, 0, 0}).index,
                               cat_add_line_element(m, {3, 5, 0}, {x0, 5, 0}).index,
                               cat_add_line_element(m, {x0, 5, 0}, {x0, 0, 0}).index};
    // The erased curve is the side on y = 0. The chain that remains starts at (x0, 0) and ends at
    // (3, 0), and the definition's closure is written as 0 to match.
    if (spec.open) curves.erase(curves.begin());
    Cat_primitive_def d;
    d.subtype = 10;
    d.definition_bytes = cat_vase_definition({0, 0, 1, 0}, spec.open ? 0 : 1,
                                             static_cast<int>(curves.size()) + spec.extra, spec.point, spec.direction,
                                             0, std::atan(1.0) * 2, mvs);
    if (spec.keep > 0) d.definition_bytes.resize(spec.keep);
    d.contour_curves = curves;
    if (spec.mirror) d.trasfc = {1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
    const Cat_elem_ref vase = cat_add_primitive(m, d);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    show(m, point.index);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {vase.index}, "VASE.1");
    show(m, solid.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    return m;
}

}  // namespace

TEST_F(Csg_test, VaseBecomesRotationalSweep)
{
    struct Case {
        const char *name;
        Vase_spec spec;
        int curves, closed;
        double start, end;
        const char *start_text, *end_text;
        const char *message;   // expected in the progress file, or null
    };
    // Two times atan(1) is pi/2. The values are compared in radians, while the record's texts give
    // the same angles in degrees, "90" for this one.
    const double quarter = std::atan(1.0) * 2;
    Case cases[4];
    cases[0] = {"closed", {}, 4, 1, 0, quarter, "0", "90", nullptr};
    cases[1] = {"side on the axis", {}, 3, 0, 0, quarter, "0", "90", nullptr};
    // The side on the axis is dropped, which leaves three curves that no longer close, so the
    // solution's flag becomes 0 although the definition said closed.
    cases[1].spec.x0 = 0;
    // Mirroring z reverses the sense of turning about the y axis, so 0 to 90 degrees becomes -90
    // to 0. The limits are exchanged as well as negated, which keeps the start below the end.
    cases[2] = {"mirrored", {}, 4, 1, -quarter, 0, "-90", nullptr, nullptr};
    cases[2].spec.mirror = true;
    cases[3] = {"axis beside the plane", {}, 4, 1, 0, quarter, "0", "90",
                "Error: in rotational solid definition - axis is not in contour plane"};
    // The axis is parallel to the contour plane but 0.5 above it. The reader moves the plane to
    // the axis and goes on, so the solid is made, the contour's origin gets z = 0.5, and the event
    // still counts as one read error.
    cases[3].spec.point = {0, 0, 0.5};
    for (int run = 0; run < 8; ++run) {
        const Case &c = cases[run / 2];
        const int mvs = run % 2;
        SCOPED_TRACE(std::string(c.name) + (mvs ? " mvs" : " aix"));
        free_block();
        translator_options.read_errors = 0;
        ASSERT_EQ(read_model(write_model("vase.model", vase_model(c.spec, mvs))), 0) << progress_text();
        const int id = first_of_type(block, 29);
        ASSERT_GE(id, 0) << progress_text();
        ASSERT_EQ(psol_at(block, id)->kind, PSOL_VASE);
        const auto *v = static_cast<const Gco_prswp *>(psol_at(block, id)->data);
        EXPECT_NEAR(v->axis_direction[0], 0, 1e-12);
        // Only the line of the axis is checked and not its sense, which is why the absolute value
        // is used. The angles above are fixed by their own checks.
        EXPECT_NEAR(std::fabs(v->axis_direction[1]), 1, 1e-12);
        EXPECT_NEAR(v->axis_direction[2], 0, 1e-12);
        EXPECT_NEAR(v->param1.value, c.start, 1e-12);
        EXPECT_NEAR(v->param2.value, c.end, 1e-12);
        EXPECT_STREQ(v->param1.text, c.start_text);
        if (c.end_text) {
            EXPECT_STREQ(v->param2.text, c.end_text);
        }
        EXPECT_DOUBLE_EQ(v->param3.value, 0);
        EXPECT_STREQ(v->param4.text, "0.0");
        ASSERT_EQ(v->contour->count, 1);
        const Gco_cont_sol *sol = v->contour->solutions[0];
        ASSERT_EQ(sol->count, 1);
        EXPECT_EQ(sol->flag, c.closed);
        EXPECT_EQ(sol->domains[0]->count, c.curves);
        if (c.message) {
            EXPECT_NE(progress_text().find(c.message), std::string::npos) << progress_text();
            EXPECT_NE(progress_text().find("Error: is 0.500000 "), std::string::npos);
            EXPECT_NE(progress_text().find("Warning: only - continuing with corrected plane definition"),
                      std::string::npos);
            EXPECT_EQ(translator_options.read_errors, 1);
            EXPECT_NEAR(v->contour->axes[2], 0.5, 1e-12);
        }
    }
}

TEST_F(Csg_test, BadVasesFailAlone)
{
    struct Case {
        Vase_spec spec;
        const char *message = nullptr;
        bool invalid = false;   // "Invalid rotational solid" follows the message
    };
    // The extra curve and the cut definition fail while the data is fetched, before the shape is
    // looked at, so the line about an invalid rotational solid must not appear for them. A tilted
    // axis and an open profile that cannot be closed fail in the geometry and do get it.
    Case cases[5];
    cases[0].spec.direction = {0, 1, 0.1};
    cases[0].message = "Error: in contour plane - axis is not parallel to plane";
    cases[0].invalid = true;
    cases[1].spec.direction = {0, 0, 0};
    cases[1].message = nullptr;
    // An open profile whose ends lie off the axis at one height: the two
    // closing lines to the axis would meet it at one point.
    cases[2].spec.open = true;
    cases[2].message = "Error: in open contour closure - end points coincident";
    cases[2].invalid = true;
    cases[3].spec.extra = 1;
    cases[3].message = "Error: reading vase data - solid ";
    cases[4].spec.keep = 40;
    cases[4].message = "Error: reading vase contour data - solid ";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "zero axis");
        free_block();
        const size_t before = progress_text().size();
        ASSERT_EQ(read_model(write_model("vase.model", vase_model(c.spec, 0))), 0) << progress_text();
        const std::string text = progress_text().substr(before);
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            // This compares two truth values, so it also fails when the line appears in a case
            // that should not have it.
            EXPECT_EQ(text.find("Invalid rotational solid") != std::string::npos, c.invalid) << text;
        }
        EXPECT_EQ(first_of_type(block, 29), -1);
        EXPECT_EQ(count_type(1), 1);
    }
}

TEST_F(Csg_test, FittedContourCurvesLieInThePlaneBetweenTheirJoinedEnds)
{
    const double plane[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};   // z = 0
    const double joined[6] = {0, 0, 0, 10, 0, 0};
    struct Case {
        double middle_z;
        const char *warning;   // or empty
    };
    // Only a deviation above 0.1 is worth a warning; it keeps its sign.
    const Case cases[] = {{0.05, ""}, {-0.5, "Warning: contour curve not in defined plane- error -0.500000\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.middle_z);
        // The ends lie 0.02 off the plane and the middle by the case's amount. The ends are
        // replaced by the joined points, while the middle point is dropped onto the plane along
        // its normal and keeps x = 5 and y = 1.
        const double points[9] = {0, 0, 0.02, 5, 1, c.middle_z, 10, 0, -0.02};
        Gco_data r{};
        r.entity = create_polyline_string(3, points);
        const size_t before = progress_text().size();
        ASSERT_EQ(fit_string_to_contour(&r, joined, plane), 0);
        EXPECT_EQ(progress_text().substr(before), c.warning);
        const auto *string = static_cast<Gco_string *>(r.entity);
        const double fitted[9] = {0, 0, 0, 5, 1, 0, 10, 0, 0};
        for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(string->sections[0].points[k], fitted[k]) << k;
        // The entity is fetched from the record again, since the record is what owns the string
        // after the fit. It is a bare record on the stack, so the test frees its entity itself.
        auto *owned = static_cast<Gco_string *>(r.entity);
        free_string(&owned);
    }
    // A string of two sections is left as it is.
    const double ends[6] = {0, 0, 1, 10, 0, 1};
    Gco_string *two = create_line_string(ends);
    ASSERT_NE(modify_string(&two, 1, 2, ends), nullptr);
    ASSERT_EQ(two->nsections, 2);
    Gco_data two_sections{};
    two_sections.entity = two;
    // The fit knows one run of points whose ends it can replace. With two sections it returns -1
    // and has to leave the points untouched, so that the caller still has a usable string: z is
    // still 1 afterwards.
    EXPECT_EQ(fit_string_to_contour(&two_sections, joined, plane), -1);
    EXPECT_DOUBLE_EQ(two->sections[0].points[2], 1);
    free_string(&two);

    // A pcurve: origin (1, 1, 1), absolute poles (1, 1, 1), (5, 1, 2),
    // (10, 1, 1). Its new origin is the joined start on the plane; the
    // last pole is the joined end; every pole is projected.
    const double poles[12] = {0, 0, 0, 1, 4, 0, 1, 1, 9, 0, 0, 1};
    const double knots[4] = {0, 0, 1, 1};
    // Poles are stored relative to this origin. The middle pole (4, 0, 1) is (5, 1, 2) in space,
    // falls to (5, 1, 0) on the plane, and is (4, 0, 0) from the new origin (1, 1, 0). Changing
    // the origin without recomputing the poles would shift the whole curve.
    const double origin[3] = {1, 1, 1};
    Gco_data pc{};
    const double extents[2] = {0, 1};
    pc.entity = create_pcurve(702, 2, 3, poles, knots, origin, 0, extents);
    ASSERT_NE(pc.entity, nullptr);
    const double pc_joined[6] = {1, 1, 0.2, 10, 1, 0.3};
    // The joined ends are themselves off the plane, at z = 0.2 and 0.3, and are projected too. The
    // last pole therefore becomes (10, 1, 0), which is (9, 0, 0) from the new origin.
    ASSERT_EQ(fit_pcurve_to_contour(&pc, pc_joined, plane), 0);
    const auto *fitted = static_cast<Gco_pcurve *>(pc.entity);
    const double new_origin[3] = {1, 1, 0};
    const double new_poles[12] = {0, 0, 0, 1, 4, 0, 0, 1, 9, 0, 0, 1};
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(fitted->origin[k], new_origin[k]) << k;
    for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(fitted->points[k], new_poles[k]) << k;
    auto *owned_pcurve = static_cast<Gco_pcurve *>(pc.entity);
    free_pcurve(&owned_pcurve);
}

TEST(ContourCurves, TangentPiecesMergeAndCornersStayApart)
{
    // Three cubic Bezier pieces, tangent at both joins (the second twice as
    // fast at its start as the first at its end).
    const double poles[3][4][2] = {{{0, 0}, {1, 1}, {2, 1}, {3, 0}},
                                   {{3, 0}, {5, -2}, {6, -2}, {7, 0}},
                                   {{7, 0}, {7.5, 1}, {9, 1}, {10, 0}}};
    // Each piece is a single Bezier segment with weight 1. A cubic with four poles needs six knots
    // in this storage, three at each end, following the same count of npoints + degree - 1 as the
    // quadratics above.
    auto make = [](const double (*p)[2]) {
        double points[16];
        for (int i = 0; i < 4; ++i) {
            points[4 * i] = p[i][0];
            points[4 * i + 1] = p[i][1];
            points[4 * i + 2] = 0;
            points[4 * i + 3] = 1;
        }
        const double knots[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0}, extents[2] = {0, 1};
        return create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, points, knots, origin, 0, extents, 0, 0, 0, 0, 0);
    };
    Gco_pcurve *pieces[3] = {make(poles[0]), make(poles[1]), make(poles[2])};
    // The middles are taken before the call, because the merge uses up the pieces and they cannot
    // be evaluated afterwards.
    double before[3][3];
    for (int j = 0; j < 3; ++j) {
        const double half = 0.5;
        ASSERT_EQ(eval_nurbs_pcurve_points(pieces[j], 1, &half, 0, before[j]), 0);
    }
    int count = 3;
    // The array and the count are changed in place. After a full merge the result is in pieces[0],
    // and it is the one curve the test frees; when nothing is merged, both pieces still belong to
    // the caller.
    ASSERT_EQ(join_tangent_pcurves(pieces, &count), 0);
    ASSERT_EQ(count, 1);
    Gco_pcurve *merged = pieces[0];
    // Three cubic pieces have 12 poles. Each of the two joins shares one, and that shared pole is
    // also left out because the speeds match there, so each piece gives its two inner poles and
    // the curve its two ends: 3 * 2 + 2 = 8.
    EXPECT_EQ(merged->npoints, 3 * (3 - 1) + 2);
    // The second piece runs twice as long, the third as long as the first.
    const double knots[10] = {0, 0, 0, 1, 1, 3, 3, 4, 4, 4};
    // The first piece leaves with derivative (3, -3) and the second starts with (6, -6), so the
    // second is stretched to length 2 and runs from 1 to 3. At its end the slowed derivative (1.5,
    // 3) equals the third's start, which keeps length 1. The old middles therefore lie at 0.5, 2
    // and 3.5.
    const double mid[3] = {0.5, 2, 3.5};
    for (int j = 0; j < 3; ++j) {
        double p[3];
        ASSERT_EQ(eval_nurbs_pcurve_points(merged, 1, &mid[j], 0, p), 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], before[j][c], 1e-12) << j;
    }
    for (int k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(merged->knots[k], knots[k]) << k;
    free_pcurve(&merged);

    // A corner between two pieces keeps them apart.
    const double corner[4][2] = {{3, 0}, {3, 2}, {4, 3}, {5, 3}};
    // The first piece arrives in the direction (1, -1) and the second leaves along (0, 2). They
    // share the point (3, 0) but not the tangent, so no change of speed could make the join
    // smooth.
    Gco_pcurve *apart[2] = {make(poles[0]), make(corner)};
    count = 2;
    ASSERT_EQ(join_tangent_pcurves(apart, &count), 0);
    EXPECT_EQ(count, 2);
    free_pcurve(&apart[0]);
    free_pcurve(&apart[1]);
}
