// The surface-based CSG primitives: the redefinition of a psurface through a
// grid of its points, the one-face body of a bare psurface, the projection
// check, and the polyhedral, planar, offset, project and close primitives
// read from builder models in both encodings, with their damaged forms.
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "catia4/read/cat_surface_prims.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_env.h"
#include "tests/support/cat_exact_builder.h"
#include "tests/support/cat_surface_prim_builder.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

namespace {

using Surface_prim_test = Cat_read_fixture;

// A block whose slot 0 holds the psurface (layer 4), with room behind it.
struct Surface_block {
    GCO_block_struct block{nullptr, 0, 0, 1};
    // The block takes ps over: the destructor hands the whole block to free_gco_block, so a test
    // must not free the surface itself. After a call that can replace the surface, fetch it again
    // through ps(), because an earlier pointer may no longer be the one in slot 0.
    explicit Surface_block(Gco_psurface *ps, int room = 64)
    {
        // Room has to be made first, since the block starts with a null gco_data and slot 0 does
        // not exist until it has grown.
        grow_gco_data(&block, room);
        block.gco_data[0].entity = ps;
        block.gco_data[0].header = create_entity_header(GCO_CREATE_HEADER, GCO_PSURFACE, 4, 'm', 'y', 'y', 'n');
        // An arbitrary mark: the redefinition test expects to find 77 again afterwards, which
        // shows that the slot kept its identity while its surface changed.
        block.gco_data[0].he_id = 77;
        // Slot 0 is taken, so the next free index is 1; the body tests start their counter n
        // there.
        block.num_ents = 1;
    }
    ~Surface_block() { free_gco_block(&block); }
    Gco_data *data() { return block.gco_data; }
    Gco_psurface *ps() { return static_cast<Gco_psurface *>(block.gco_data[0].entity); }
};

// A wavy bicubic net of 5 x 4 points over 0 .. 10 x 0 .. 6.
Gco_psurface *wavy_patch()
{
    // Points go in row by row with the column running fastest, three numbers a point. Five columns
    // of degree 3 give two spans in u, and four rows give one span in v.
    std::vector<double> xyz;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            xyz.push_back(2.5 * c);
            xyz.push_back(2.0 * r);
            // The height is a product of waves in c and r, so the net is neither flat nor
            // symmetric, and a mix-up of rows and columns would move the points.
            xyz.push_back(std::sin(0.7 * c) * std::cos(0.5 * r));
        }
    return make_polynomial_psurface(3, 3, 5, 4, xyz);
}

// A bicubic net of 4 x 4 whose first row is one point: a pole at v = vmin.
Gco_psurface *pole_patch()
{
    std::vector<double> xyz;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // In row 0 the factor r makes x zero whatever c is, so its four points all become (0,
            // 0, 5). Row 3 is spread from x = -4.5 to 4.5 at y = 6, z = 2.
            xyz.push_back(r * (c - 1.5));
            xyz.push_back(2.0 * r);
            xyz.push_back(5.0 - r);
        }
    return make_polynomial_psurface(3, 3, 4, 4, xyz);
}

// Gives 0 for a slot without a header, so an unfilled slot compares unequal to a real type and
// needs no check by the caller. The id itself is not checked and must lie inside the block.
int type_at(const GCO_block_struct &b, int id)
{
    return b.gco_data[id].header ? b.gco_data[id].header->entity_type : 0;
}

// Stops at num_ents, so a test that fills slots through its own counter has to store that counter
// in the block before calling this.
std::vector<int> types_from(const GCO_block_struct &b, int first)
{
    std::vector<int> t;
    for (int id = first; id < b.num_ents; ++id) t.push_back(type_at(b, id));
    return t;
}

}  // namespace

// ---- redefinition ----------------------------------------------------------------------------------

TEST_F(Surface_prim_test, SurfaceRedefinitionBicubicThroughEveryGridPoint)
{
    Surface_block s(wavy_patch());
    // The span counts: a in u and b in v. The grid then has (a + 1) x (b + 1) = 4 x 5 points of
    // three coordinates, 60 numbers in all.
    const int a = 3, b = 4;
    // The grid the redefinition interpolates, computed from the surface it replaces.
    std::vector<double> bottom(6), left(6), top(6), right(6), grid(3 * (a + 1) * (b + 1));
    double spans[4];
    // The parameter lists and the grid are taken before redefine_psurface runs, because afterwards
    // slot 0 no longer holds the surface they describe.
    ASSERT_EQ(util_redefine_surf(s.data(), 0, a, b, bottom.data(), left.data(), top.data(), right.data(), spans), 0);
    ASSERT_EQ(eval_redefine_grid(s.data(), 0, a, b, bottom.data(), left.data(), top.data(), right.data(), grid.data()),
              0);
    EXPECT_DOUBLE_EQ(bottom[0], 0.0);
    // The wavy patch has two spans in u, so its parameter runs from 0 to 2 and the list has to end
    // exactly there.
    EXPECT_DOUBLE_EQ(bottom[a], 2.0);
    // Strictly rising, since two equal parameters would put two grid points in one place and leave
    // a span without length.
    for (int k = 1; k <= a; ++k) EXPECT_GT(bottom[k], bottom[k - 1]);

    ASSERT_EQ(redefine_psurface(s.data(), 0, a, b), 0);
    const Gco_psurface *ps = s.ps();
    EXPECT_EQ(ps->type, 'n');
    EXPECT_EQ(ps->degree_u, 3);
    EXPECT_EQ(ps->degree_v, 3);
    // Two control points for each grid line: 2 * (3 + 1) = 8 columns and 2 * (4 + 1) = 10 rows.
    EXPECT_EQ(ps->ncols, 8);
    EXPECT_EQ(ps->nrows, 10);
    // Knot vectors here hold points + degree - 1 values, so the end knots stand three times for a
    // cubic. Inner knots are double: u has 3 + 2 * 2 + 3 = 10 values and v has 3 + 2 * 3 + 3 = 12.
    const std::vector<double> U{0, 0, 0, 1, 1, 2, 2, 3, 3, 3}, V{0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    EXPECT_EQ(std::vector<double>(ps->uknots, ps->uknots + 10), U);
    EXPECT_EQ(std::vector<double>(ps->vknots, ps->vknots + 12), V);
    EXPECT_EQ(ps->rational + ps->uclosed + ps->vclosed + ps->planar, 0);
    EXPECT_EQ(type_at(s.block, 0), GCO_PSURFACE);
    EXPECT_EQ(s.data()[0].he_id, 77);
    // A corner grid point is its own control point.
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(ps->rows[0][c], grid[c]);
    for (int i = 0; i <= b; ++i)
        for (int k = 0; k <= a; ++k) {
            // The new knots are the whole numbers 0 to a and 0 to b, so the grid point in column k
            // of row i has to come back at the parameters (k, i), whatever parameters it had on
            // the old surface.
            const double uv[2] = {static_cast<double>(k), static_cast<double>(i)};
            double p[3];
            ASSERT_EQ(eval_surface_points(s.data(), 0, 1, uv, p), 0);
            // The grid is stored with k running fastest: k = 2, i = 1 starts at 3 * (1 * 4 + 2) =
            // 18.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], grid[3 * (i * (a + 1) + k) + c], 1e-9) << i << " " << k;
        }
}

TEST_F(Surface_prim_test, SurfaceRedefinitionGridPointsAreTheCrossingsOnAnyBox)
{
    // A flat patch whose points are its own parameters, (u, v, 0), so that
    // a grid point names the (u, v) it was evaluated at. The parameter
    // lists run over the box with the same fractions on every box; each
    // grid point must lie on the straight line from bottom[k] to top[k] and
    // on the one from left[i] to right[i].
    struct Case {
        double u0, u1, v0, v1;
    };
    // The unit box hides errors that the others show: the second is not square, the third starts
    // away from zero and has a v range under 1, and the last has a negative u range.
    const Case boxes[] = {{0, 1, 0, 1}, {0, 2, 0, 1}, {1, 3, 2, 2.5}, {-4, -1, 10, 14}};
    const int a = 3, b = 3;
    // Opposite sides get different fractions on purpose. With equal ones the grid lines would run
    // parallel to the box, and a method that read just one side of each pair would still pass.
    const double fb[4] = {0, 0.2, 0.5, 1}, ft[4] = {0, 0.4, 0.7, 1}, fl[4] = {0, 0.3, 0.6, 1}, fr[4] = {0, 0.2, 0.8, 1};
    for (const Case &c : boxes) {
        SCOPED_TRACE(std::to_string(c.u0) + " " + std::to_string(c.u1) + " x " + std::to_string(c.v0) + " " +
                     std::to_string(c.v1));
        // Four numbers a point, the last being the weight 1, with u running fastest: (u0, v0),
        // (u1, v0), (u0, v1), (u1, v1).
        const double pts[16] = {c.u0, c.v0, 0, 1, c.u1, c.v0, 0, 1, c.u0, c.v1, 0, 1, c.u1, c.v1, 0, 1};
        // Degree 1 with two points needs two knots, the ends of the range. The bilinear patch over
        // them returns its own parameters as x and y.
        const double uk[2] = {c.u0, c.u1}, vk[2] = {c.v0, c.v1}, origin[3] = {0, 0, 0};
        Surface_block s(create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, pts, 0.0, uk, vk, origin));
        const double U = c.u1 - c.u0, V = c.v1 - c.v0;
        double bottom[4], top[4], left[4], right[4];
        for (int k = 0; k < 4; ++k) {
            // The fractions are stretched to the box: on the box that runs from -4 to -1 in u, the
            // fraction 0.2 becomes -4 + 0.2 * 3 = -3.4.
            bottom[k] = c.u0 + fb[k] * U;
            top[k] = c.u0 + ft[k] * U;
            left[k] = c.v0 + fl[k] * V;
            right[k] = c.v0 + fr[k] * V;
        }
        std::vector<double> grid(3 * (a + 1) * (b + 1));
        ASSERT_EQ(eval_redefine_grid(s.data(), 0, a, b, bottom, left, top, right, grid.data()), 0);
        for (int i = 0; i <= b; ++i)
            for (int k = 0; k <= a; ++k) {
                // The x and y of the point are its parameters. On the unit box with k = 1 and i =
                // 1 the lines are u = 0.2 + 0.2 v and v = 0.3 - 0.1 u, which cross at u = 0.26 /
                // 1.02, about 0.2549, and v about 0.2745.
                const double u = grid[3 * (i * (a + 1) + k)], v = grid[3 * (i * (a + 1) + k) + 1];
                // Cross products with each line's direction, scaled to the box.
                const double off_u_line = ((u - bottom[k]) * V - (top[k] - bottom[k]) * (v - c.v0)) / (U * V);
                // The same measure with the roles of u and v exchanged. Dividing by U * V makes
                // the result a fraction of the box, so one tolerance serves the boxes of different
                // size.
                const double off_v_line = ((v - left[i]) * U - (right[i] - left[i]) * (u - c.u0)) / (U * V);
                EXPECT_NEAR(off_u_line, 0.0, 1e-12) << i << " " << k;
                EXPECT_NEAR(off_v_line, 0.0, 1e-12) << i << " " << k;
                // Lines that join opposite sides of the box cross inside it; a point outside would
                // be evaluated beyond the surface. The small margin allows for rounding at the
                // edges.
                EXPECT_GE(u, c.u0 - 1e-12);
                EXPECT_LE(u, c.u1 + 1e-12);
                EXPECT_GE(v, c.v0 - 1e-12);
                EXPECT_LE(v, c.v1 + 1e-12);
            }
    }
}

TEST_F(Surface_prim_test, SurfaceRedefinitionSmallSpanCountsAreRaised)
{
    Surface_block s(wavy_patch());
    // One span in u and two in v are asked for, but 8 columns and 8 rows are 2 * (3 + 1) each, so
    // both counts were raised to three.
    ASSERT_EQ(redefine_psurface(s.data(), 0, 1, 2), 0);
    EXPECT_EQ(s.ps()->ncols, 8);
    EXPECT_EQ(s.ps()->nrows, 8);
}

TEST_F(Surface_prim_test, SurfaceRedefinitionPoleBoundaryIsSpacedUniformly)
{
    Surface_block s(pole_patch());
    const int a = 4, b = 3;
    std::vector<double> bottom(5), left(5), top(5), right(5);
    // Filled with -1 so that the zero expected in spans[0] must have been written by the call and
    // cannot be a leftover start value.
    double spans[4] = {-1, -1, -1, -1};
    ASSERT_EQ(util_redefine_surf(s.data(), 0, a, b, bottom.data(), left.data(), top.data(), right.data(), spans), 0);
    // With a = 4 the step is 1 / 20 = 0.05, so bottom reads 0, 0.05, 0.10, 0.15 and then 1.0. The
    // loop leaves out the last entry, which is pinned to the end of the u range rather than one
    // step further on.
    const double du = 1.0 / (5 * a);
    for (int k = 0; k < a; ++k) EXPECT_NEAR(bottom[k], k * du, 1e-15);
    EXPECT_DOUBLE_EQ(bottom[a], 1.0);
    // The collapsed side has no length, hence exactly zero, while the row opposite, from x = -4.5
    // to 4.5, has a positive one.
    EXPECT_EQ(spans[0], 0.0);
    EXPECT_GT(spans[2], 0.0);
    // The message says u_min for the side where v is at its minimum, the one along which u runs.
    // Other tests search for the same words, so the wording has to stay as it is.
    EXPECT_TRUE(contains(progress_text(), "u_min boundary is degenerate\n")) << progress_text();
    EXPECT_FALSE(contains(progress_text(), "u_max boundary is degenerate")) << progress_text();
    // The redefined surface keeps the pole: its first row of control points
    // lies on it.
    ASSERT_EQ(redefine_psurface(s.data(), 0, a, b), 0);
    // The redefined row has 2 * (a + 1) = 10 points of four numbers, so x is at 4 * c and z at 4 *
    // c + 2. They must stay at the pole's x = 0 and z = 5, or the side would open up.
    for (int c = 0; c < 2 * (a + 1); ++c) {
        EXPECT_NEAR(s.ps()->rows[0][4 * c], 0.0, 1e-12);
        EXPECT_NEAR(s.ps()->rows[0][4 * c + 2], 5.0, 1e-12);
    }
}

TEST_F(Surface_prim_test, SurfaceRedefinitionRefusalLeavesTheSurface)
{
    struct Case {
        const char *name;
        // A function rather than a ready surface: each case builds its own when its turn comes,
        // and the Surface_block of that turn frees it.
        Gco_psurface *(*make)();
        int a, b;
    };
    // A surface shrunk to a line has every row collapsed, which is not
    // reported as a collapsed side, so its bottom and top have no length to
    // space by; a grid of 16000 x 16000 spans cannot be held.
    const Case cases[] = {
        {"line", [] { return make_polynomial_psurface(1, 1, 2, 2, {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 5, 0}); }, 3, 3},
        {"huge grid", wavy_patch, 16000, 16000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Surface_block s(c.make());
        const Gco_psurface *before = s.ps();
        // Kept by value, because an unchanged pointer would not reveal a surface that was altered
        // in place before the refusal.
        const short cols = before->ncols;
        EXPECT_EQ(redefine_psurface(s.data(), 0, c.a, c.b), -1);
        EXPECT_EQ(s.ps(), before);
        EXPECT_EQ(s.ps()->ncols, cols);
    }
}

// ---- one-face body -----------------------------------------------------------------------------

TEST_F(Surface_prim_test, SurfaceBodyFourSidesMakeFourteenRecords)
{
    Surface_block s(wavy_patch());
    int n = 1, body = 0;
    // A global limit on the slots that may be filled. It belongs to the block in use, so it is set
    // again for each new block before a maker is called.
    cat_primitive_room = s.block.nalloc;
    // The value returned is the slot of the solid. Slots 1 to 4 get the curves, 5 to 8 the edges,
    // 9 to 12 the vertices, 13 the solid and 14 the face, which leaves n at 15.
    ASSERT_EQ(make_surface_body(s.data(), 0, &body, &n), 13);
    EXPECT_EQ(body, 13);
    EXPECT_EQ(n, 15);
    // The maker moves n but is not given the block itself, so the count is copied by hand;
    // types_from and the freeing of the block depend on it.
    s.block.num_ents = n;
    EXPECT_EQ(types_from(s.block, 1),
              (std::vector<int>{6, 6, 6, 6, 24, 24, 24, 24, 23, 23, 23, 23, GCO_OPEN_SOLID, GCO_FACE}));
    // Slot 9 is the first of the four vertices and should lie at the corner where both parameters
    // are at their minimum.
    const auto *v0 = static_cast<const Gco_vertex *>(s.data()[9].entity);
    double corner[3];
    const double uv[2] = {0.0, 0.0};
    ASSERT_EQ(eval_surface_points(s.data(), 0, 1, uv, corner), 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(v0->org[c], corner[c], 1e-12);
    ASSERT_EQ(v0->ncurves, 2);
    // The first corner joins the first side, edge 5, and the last, edge 8, which closes the loop.
    EXPECT_EQ(v0->edgelist[0], 5);
    EXPECT_EQ(v0->edgelist[1], 8);
    const auto *face = static_cast<const Gco_face *>(s.data()[14].entity);
    EXPECT_EQ(face->surfid, 0);
    EXPECT_EQ(face->solid, 13);
    EXPECT_EQ(std::vector<int>(face->edgeptr, face->edgeptr + 4), (std::vector<int>{5, 6, 7, 8}));
    // The (u, v) box of the knots: each side a line from its corner.
    const double *uk = s.ps()->uknots, *vk = s.ps()->vknots;
    // A cubic direction has points + 2 knots, so the last index is points + 1: knot 6 for the five
    // columns and knot 5 for the four rows. Another degree would need another index.
    const double umin = uk[0], umax = uk[s.ps()->ncols + 1], vmin = vk[0], vmax = vk[s.ps()->nrows + 1];
    // Each row gives a start corner and then the step to the next one. The sides run vmin, umax,
    // vmax, umin, so the start of a side is the end of the one before.
    const double box[4][4] = {{umin, vmin, umax - umin, 0},
                              {umax, vmin, 0, vmax - vmin},
                              {umax, vmax, umin - umax, 0},
                              {umin, vmax, 0, vmin - vmax}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Gco_pcurve *uv = face->edgecurve[k];
        ASSERT_NE(uv, nullptr);
        // Each edge already runs the way of the loop, so no side has to be read backwards.
        EXPECT_EQ(face->direction[k], 1);
        EXPECT_EQ(uv->degree, 1);
        EXPECT_EQ(uv->npoints, 2);
        EXPECT_EQ(uv->iges_type, 1);
        EXPECT_DOUBLE_EQ(uv->origin[0], box[k][0]);
        EXPECT_DOUBLE_EQ(uv->origin[1], box[k][1]);
        // Control points hold four numbers and are relative to the curve's origin, so entries 4
        // and 5 are the second point as a step from the start, not a position.
        EXPECT_DOUBLE_EQ(uv->points[4], box[k][2]);
        EXPECT_DOUBLE_EQ(uv->points[5], box[k][3]);
    }
    EXPECT_EQ(s.data()[13].header->usage, 'n');
    // The face is on layer 0, while the curves take over layer 4, which the surface got in
    // Surface_block.
    EXPECT_EQ(s.data()[14].header->layer_number, 0);
    EXPECT_EQ(s.data()[1].header->layer_number, 4);
}

TEST_F(Surface_prim_test, SurfaceBodyCollapsedSideGetsNoEdge)
{
    Surface_block s(pole_patch());
    int n = 1, body = 0;
    cat_primitive_room = s.block.nalloc;
    // The pole costs one curve, one edge and one vertex. Curves are at 1 to 3, edges at 4 to 6,
    // vertices at 7 to 9, the solid at 10 and the face at 11, so 11 records are made instead of
    // 14.
    ASSERT_EQ(make_surface_body(s.data(), 0, &body, &n), 10);
    EXPECT_EQ(n, 12);
    s.block.num_ents = n;
    EXPECT_EQ(types_from(s.block, 1), (std::vector<int>{6, 6, 6, 24, 24, 24, 23, 23, 23, GCO_OPEN_SOLID, GCO_FACE}));
    const auto *face = static_cast<const Gco_face *>(s.data()[11].entity);
    // The collapsed side keeps its place in the loop with edge 0, so index k still means side k.
    // Code that walks edgeptr has to expect that 0, which names no edge here.
    EXPECT_EQ(std::vector<int>(face->edgeptr, face->edgeptr + 4), (std::vector<int>{0, 4, 5, 6}));
    // The parameter curves stay on all four sides, the pole included, because in (u, v) that side
    // still has its full length and the loop would be open without it.
    for (int k = 0; k < 4; ++k) EXPECT_NE(face->edgecurve[k], nullptr);
}

TEST_F(Surface_prim_test, SurfaceBodyReversedSidesFollowAnUnevenKnotVector)
{
    // Knots 0, 0, 0, 1, 3, 3, 3 in u: the spans differ, so a side run
    // backwards over the stored knots would leave the boundary.
    std::vector<double> xyz;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            // The squares make the columns unevenly spaced and the other two terms tilt the rows,
            // so a reversed side is not a mirror image that could match by chance.
            xyz.push_back(c * c);
            xyz.push_back(2.0 * r + 0.1 * c);
            xyz.push_back(0.3 * c * r);
        }
    Gco_psurface *ps = make_polynomial_psurface(3, 3, 5, 4, xyz);
    const double uknots[7] = {0, 0, 0, 1, 3, 3, 3};
    // Overwrites the evenly spaced knots in place. The length is unchanged, 5 + 3 - 1 = 7 values,
    // and it happens before the body is made, so the sides are cut from the uneven surface.
    std::memcpy(ps->uknots, uknots, sizeof uknots);
    Surface_block s(ps);
    int n = 1, body = 0;
    cat_primitive_room = s.block.nalloc;
    ASSERT_GT(make_surface_body(s.data(), 0, &body, &n), 0);
    // Side 2 (record 3) runs along v = vmax from u = 3 back to u = 0.
    for (const double t : {0.0, 0.5, 1.0, 2.0, 2.5, 3.0}) {
        double on_curve[3], on_surface[3];
        ASSERT_EQ(eval_curve_points(s.data(), 3, 1, &t, 0, on_curve), 0);
        // The side runs backwards, so curve parameter t belongs to u = 3 - t. Its inner knot moves
        // from 1 to 3 - 1 = 2, and t = 2 tests exactly that place. With the stored knots kept, the
        // break would fall at t = 1, away from the surface's own.
        const double uv[2] = {3.0 - t, s.ps()->vknots[s.ps()->nrows + 1]};
        ASSERT_EQ(eval_surface_points(s.data(), 0, 1, uv, on_surface), 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(on_curve[c], on_surface[c], 1e-9) << t;
    }
}

// ---- projection check --------------------------------------------------------------------------

TEST_F(Surface_prim_test, ProjectedSurfaceNearCoincidentEndsAreSpreadOrRefused)
{
    // An origin followed by three axes: the plane z = 0 with x and y along its sides. Projecting
    // along z therefore keeps x and y, which makes the expected values easy to read.
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double down[3] = {0, 0, -1};
    const double t = 0.01;
    auto flat = [](double second_x, double third_x) {
        // Three rows of four points at z = 2; the first row's second and
        // third points moved towards its first.
        std::vector<double> xyz;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                // Evenly spaced at x = 0, 3, 6, 9. Only the first row is changed, so the other two
                // rows show whether a correction reaches further than it should.
                double x = 3.0 * c;
                if (r == 0 && c == 1) x = second_x;
                if (r == 0 && c == 2) x = third_x;
                xyz.insert(xyz.end(), {x, 3.0 * r, 2.0});
            }
        return make_polynomial_psurface(2, 2, 4, 3, xyz);
    };
    {
        // The second point is 0.05 from the first, close enough to be treated as nearly coincident
        // although it is more than t away, and the third is left at its normal 6.
        Gco_psurface *ps = flat(0.05, 6.0);
        ASSERT_EQ(check_projected_surface(frame, ps, down, t), 0);
        // Control points are stored relative to the surface's origin, so the origin is added back.
        // The point has moved from 0.05 to 0.02, which is twice t.
        EXPECT_NEAR(ps->rows[0][4] + ps->origin[0], 0.02, 1e-12);
        EXPECT_NEAR(ps->rows[0][5] + ps->origin[1], 0.0, 1e-12);
        EXPECT_NEAR(ps->rows[1][4] + ps->origin[0], 3.0, 1e-12);
        // No block holds this surface, so the test frees it itself, as it does in the two parts
        // below.
        free_psurface(&ps);
    }
    {
            // Now the third point is also close to the first, at 0.005, which is less than t, and
            // the call refuses the surface instead of spreading its points.
            Gco_psurface *ps = flat(0.05, 0.005);
        EXPECT_EQ(check_projected_surface(frame, ps, down, t), -1);
        EXPECT_TRUE(contains(progress_text(), "Error: projection primitive projected surface becomes degenerate\n"));
        free_psurface(&ps);
    }
    {
        // Along the plane nothing projects: nothing moves, nothing fails.
        Gco_psurface *ps = flat(0.05, 0.005);
        // This direction lies in the plane, so there is no projection to check. The surface that
        // was refused just above now passes and keeps its point at 0.05.
        const double along[3] = {1, 0, 0};
        EXPECT_EQ(check_projected_surface(frame, ps, along, t), 0);
        EXPECT_NEAR(ps->rows[0][4] + ps->origin[0], 0.05, 1e-12);
        free_psurface(&ps);
    }
}

// ---- primitives read from models -------------------------------------------------------------

namespace {

// Nine numbers of rotation and then three of translation. This one flips z, which turns
// left-handed whatever it places and so brings out the special handling of mirrored bases.
const std::array<double, 12> MIRROR{1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
// No rotation, just 5 along x, held in entry 9; a reader that ignores the translation is 5 off.
const std::array<double, 12> SHIFT{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};

enum class Base { patch, cap, point, plane };

// A model of a point and one CSG solid (ident PRIM.1, layer 3, colour 5)
// made of the one primitive on the base given; flags, when given, go into
// the top byte of the base's DATA pointer (INDEX word 5).
Cat_model_image prim_model(Cat_surface_prim_def def, Base base, int mvs, uint32_t flags = 0)
{
    // mvs picks the encoding of the model: 0 is labelled aix and 1 mvs in the traces, and the
    // number subrecords have to be built with the same choice.
    Cat_model_image m = cat_new_model("SURFACE PRIMITIVES", mvs);
    switch (base) {
    // The base has to be in the model before the primitive, because def.base takes the index that
    // adding it returns.
    case Base::patch: def.base = cat_add_bicubic_patch(m, "PATCH.1").index; break;
    case Base::cap: def.base = cat_add_pole_cap(m, "CAP.1").index; break;
    case Base::point: def.base = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {7, 8, 9}, mvs)}).index; break;
    case Base::plane: def.base = cat_add_plane_element(m, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, "PLANE.1").index; break;
    }
    // The shift is done before the or, so flags = 0x01 sets bit 24 and leaves the low 24 bits, the
    // pointer proper, as they were.
    if (flags) cat_set_index_word(m, def.base, 5, cat_get_index_word(m, def.base, 5) | flags << 24);
    const Cat_elem_ref prim = cat_add_surface_primitive(m, def);
    // A point that has nothing to do with the primitive. It lets a test show that the rest of the
    // model is still read after the solid has failed.
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "PRIM.1");
    for (const Cat_elem_ref &e : {point, solid}) {
        cat_set_index_layer(m, e.index, 3);
        cat_set_index_graphics(m, e.index, 0x84, 0x05);
    }
    // The workspace lists the point and the solid but neither the base nor the primitive, so those
    // two are reached through the solid.
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    return m;
}

Cat_surface_prim_def offset(double d1, double d2)
{
    Cat_surface_prim_def d;
    d.kind = 51;
    d.offset1 = d1;
    d.offset2 = d2;
    return d;
}

Cat_surface_prim_def project()
{
    Cat_surface_prim_def d;
    d.kind = 52;
    // Length 2 on purpose: the test of the result expects a direction of length 1, so a reader
    // that copies the stored vector is noticed.
    d.direction = {0, 0, -2};
    d.plane_origin = {0, 0, -10};
    return d;
}

const Gco_csol *only_csol(const GCO_block_struct &b)
{
    // Returns the first CSG solid in the block, or null when there is none. The failure tests use
    // that null as proof that the solid was dropped.
    for (int k = 0; k < b.num_ents; ++k)
        if (b.gco_data[k].header && b.gco_data[k].header->entity_type == GCO_CSOL)
            return static_cast<const Gco_csol *>(b.gco_data[k].entity);
    return nullptr;
}

// The entity the csol's one primitive node refers to.
int primitive_of(const GCO_block_struct &b)
{
    const Gco_csol *csol = only_csol(b);
    if (!csol) return -1;
    // With at least one node the reference stands in nodes[1]; otherwise the first entry of vals
    // is taken. The result is -1 when there is no solid or neither list holds anything.
    if (csol->count >= 1) return csol->nodes[1];
    return csol->nvals >= 1 ? csol->vals[0] : -1;
}

template <class T> const T *psol_record(const GCO_block_struct &b, int id, int kind)
{
    // The negative id that primitive_of can return stops here, before it is used as an index.
    if (id < 0 || type_at(b, id) != GCO_PSOL) return nullptr;
    const auto *psol = static_cast<const Gco_psol *>(b.gco_data[id].entity);
    // The data pointer has no type of its own, so kind is what tells the records apart. T must be
    // the record that belongs to the kind passed; the compiler cannot check that pairing.
    return psol->kind == kind ? static_cast<const T *>(psol->data) : nullptr;
}

}  // namespace

TEST_F(Surface_prim_test, OffsetDistancesAndTheirTexts)
{
    struct Case {
        double stored1, stored2;
        std::array<double, 12> trasfc;
        double d1, d2;
        const char *t1, *t2;
    };
    // The first distance changes its sign, so 5 and 2 become -5 and 2. Under a mirror the two also
    // change places first, giving -2 and 5. The last case checks the texts: a third is written
    // with sixteen digits.
    const Case cases[] = {
        {5, 2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, -5, 2, "-5", "2"},
        {5, 2, MIRROR, -2, 5, "-2", "5"},
        {-0.1, 1.0 / 3, SHIFT, 0.1, 1.0 / 3, "0.1", "0.3333333333333333"},
    };
    for (const Case &c : cases)
        for (int mvs = 0; mvs <= 1; ++mvs) {
            SCOPED_TRACE(std::to_string(c.stored1) + (mvs ? " mvs" : " aix"));
            // The fixture's block serves all the passes of the loop, so it is emptied first;
            // otherwise primitive_of could find the solid of the pass before.
            free_block();
            Cat_surface_prim_def def = offset(c.stored1, c.stored2);
            def.trasfc = c.trasfc;
            ASSERT_EQ(read_model(write_model("offset.model", prim_model(def, Base::patch, mvs))), 0) << progress_text();
            const int id = primitive_of(block);
            const auto *pofst = psol_record<Gco_pofst>(block, id, PSOL_OFFSET);
            ASSERT_NE(pofst, nullptr) << progress_text();
            EXPECT_DOUBLE_EQ(pofst->param1.value, c.d1);
            EXPECT_DOUBLE_EQ(pofst->param2.value, c.d2);
            EXPECT_STREQ(pofst->param1.text, c.t1);
            EXPECT_STREQ(pofst->param2.text, c.t2);
            // The base is the surface itself, placed by trasfc.
            ASSERT_EQ(type_at(block, pofst->id), GCO_PSURFACE);
            const double uv[2] = {0, 0};
            double p[3];
            ASSERT_EQ(eval_surface_points(block.gco_data, pofst->id, 1, uv, p), 0);
            // The first corner stays at x = 5 under the mirror as well, so here the surface is not
            // turned; the exchanged distances account for the mirror instead. Compare the
            // polyhedral surface below, which is turned.
            EXPECT_NEAR(p[0], 5.0 + c.trasfc[9], 1e-9);
            EXPECT_TRUE(contains(progress_text(), "Offset simplification of surf id " + std::to_string(pofst->id)));
        }
}

TEST_F(Surface_prim_test, CloseAndPolyhedralSurfaceReferToTheSurface)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs);
        {
            free_block();
            // With cnode the base surface carries its ident as its TAG.
            translator_options.node_value = mvs ? CNODE_ON : 0;
            Cat_surface_prim_def def;
            def.kind = 53;
            def.in_continuation = true;
            ASSERT_EQ(read_model(write_model("close.model", prim_model(def, Base::cap, mvs))), 0) << progress_text();
            // The options are global, so the switch is put back before the second part reads its
            // own model.
            translator_options.node_value = 0;
            const auto *pclos = psol_record<Gco_pclos>(block, primitive_of(block), PSOL_CLOSE);
            ASSERT_NE(pclos, nullptr) << progress_text();
            ASSERT_EQ(type_at(block, pclos->id), GCO_PSURFACE);
            const Gco_attributes *attrs = block.gco_data[pclos->id].attributes;
            bool coloured = false, tagged = false;
            // A record may have no attributes, in which case the null test ends the loop at once
            // and both marks stay false.
            for (int k = 0; attrs && k < attrs->count; ++k) {
                coloured = coloured || attrs->records[k].code == ATTR_COLOUR;
                tagged = tagged || attrs->records[k].code == ATTR_TAG;
            }
            EXPECT_TRUE(coloured);
            // The colour is expected in both passes, the tag just in the one that switched the
            // node option on.
            EXPECT_EQ(tagged, mvs == 1);
            EXPECT_TRUE(contains(progress_text(), "Close simplification of surf id")) << progress_text();
        }
        {
            free_block();
            Cat_surface_prim_def def;
            def.kind = 49;
            def.trasfc = MIRROR;
            ASSERT_EQ(read_model(write_model("poly.model", prim_model(def, Base::patch, mvs))), 0) << progress_text();
            const int id = primitive_of(block);
            // For kind 49 the solid refers to the placed surface directly, with no PSOL record in
            // between as there is for offset, project and close.
            ASSERT_EQ(type_at(block, id), GCO_PSURFACE) << progress_text();
            // Mirrored in z, and turned in u: its first corner is the patch's (umax, vmin) corner.
            const double uv[2] = {0, 0};
            double p[3];
            ASSERT_EQ(eval_surface_points(block.gco_data, id, 1, uv, p), 0);
            // The patch starts at x = 5 and the turn in u brings the far end, x = 15, to the
            // parameters (0, 0). The mirror alone would leave 5 here and an inverted normal.
            EXPECT_NEAR(p[0], 15.0, 1e-9);
            EXPECT_NEAR(p[2], -1.0, 1e-9);
        }
    }
}

TEST_F(Surface_prim_test, ProjectOfASurfaceMakesItsBody)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs);
        free_block();
        Cat_surface_prim_def def = project();
        def.trasfc = SHIFT;
        def.u_spans = 4;
        def.v_spans = 5;
        ASSERT_EQ(read_model(write_model("project.model", prim_model(def, Base::patch, mvs))), 0) << progress_text();
        const auto *pproj = psol_record<Gco_pproj>(block, primitive_of(block), PSOL_PROJECT);
        ASSERT_NE(pproj, nullptr) << progress_text();
        // The record names the face of a one-face body. The solid and the surface are found from
        // that face, not from the record.
        ASSERT_EQ(type_at(block, pproj->id), GCO_FACE);
        const auto *face = static_cast<const Gco_face *>(block.gco_data[pproj->id].entity);
        EXPECT_EQ(type_at(block, face->solid), GCO_OPEN_SOLID);
        EXPECT_EQ(type_at(block, face->surfid), GCO_PSURFACE);
        // The direction unit length; the plane moved by trasfc.
        EXPECT_DOUBLE_EQ(pproj->direction[2], -1.0);
        // The axes hold the origin first and then the directions. The plane's origin (0, 0, -10)
        // is shifted by 5 in x, while the two directions in entries 3 to 8 stay unit vectors along
        // x and y.
        EXPECT_DOUBLE_EQ(pproj->axes[0], 5.0);
        EXPECT_DOUBLE_EQ(pproj->axes[2], -10.0);
        EXPECT_DOUBLE_EQ(pproj->axes[3], 1.0);
        EXPECT_DOUBLE_EQ(pproj->axes[7], 1.0);
    }
}

TEST_F(Surface_prim_test, WithPrimSurfTheBaseIsRedefined)
{
    translator_options.prim_surf = PRIM_SURF_ON;
    Cat_surface_prim_def def = offset(1, 2);
    def.u_spans = 4;
    def.v_spans = 6;
    ASSERT_EQ(read_model(write_model("redefined.model", prim_model(def, Base::cap, 0))), 0) << progress_text();
    const auto *pofst = psol_record<Gco_pofst>(block, primitive_of(block), PSOL_OFFSET);
    ASSERT_NE(pofst, nullptr) << progress_text();
    const auto *ps = static_cast<const Gco_psurface *>(block.gco_data[pofst->id].entity);
    // The spans of the definition set the size: 2 * (4 + 1) = 10 columns and 2 * (6 + 1) = 14
    // rows.
    EXPECT_EQ(ps->ncols, 10);
    EXPECT_EQ(ps->nrows, 14);
    // The cap has a pole, so this line of the redefinition shows that the base went through it.
    EXPECT_TRUE(contains(progress_text(), "u_min boundary is degenerate")) << progress_text();
}

TEST_F(Surface_prim_test, BadPrimitivesFailAlone)
{
    struct Case {
        const char *name;
        Cat_surface_prim_def def;
        Base base;
        std::vector<std::string> lines;
    };
    Cat_surface_prim_def flat_plane = project();
    // Two parallel directions span no plane, so there is no normal to project against.
    flat_plane.plane_v = flat_plane.plane_u;
    Cat_surface_prim_def no_direction = project();
    // A vector of length zero cannot be brought to unit length, so the primitive has to be given
    // up before the division.
    no_direction.direction = {0, 0, 0};
    Cat_surface_prim_def close;
    close.kind = 53;
    Cat_surface_prim_def planar;
    planar.kind = 50;
    const Case cases[] = {
        // The fetch takes only a plane or a face.
        {"planar face on a point", planar, Base::point,
         {"Error: reading plane approximation data - solid ", "ERROR  : Error reading primitive type 50 planar face\n"}},
        {"offset of a point", offset(1, 2), Base::point,
         {"Offset of CATIA entity type 1 not supported\n", "Contact Korvale Solutions for information\n",
          "ERROR  : Unsupported primitive type 51 offset\n"}},
        {"close of a point", close, Base::point,
         {"ERROR: Close of CATIA entity type 1 not supported\n",
          "ERROR  : Error reading primitive type 53 close\n"}},
        {"project of a plane", project(), Base::plane,
         {"Projection of CATIA entity type 4 not supported\n", "ERROR  : Error reading primitive type 52 project\n"}},
        {"degenerate plane", flat_plane, Base::patch,
         {"Degenerate plane defined\n", "ERROR  : Unsupported primitive type 52 project\n"}},
        {"zero direction", no_direction, Base::patch, {"ERROR  : Unsupported primitive type 52 project\n"}},
        {"projection collapses at the pole", project(), Base::cap,
         {"Error: projection primitive projected surface becomes degenerate\n"}},
        // A plane is no psurface to place and turn as a polyhedral surface.
        {"polyhedral surface on a plane", Cat_surface_prim_def{}, Base::plane,
         {"ERROR  : Unsupported primitive type 49 polyhedral surface/face\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        free_block();
        const std::string path = write_model("bad.model", prim_model(c.def, c.base, 0));
        // The progress text grows from case to case. Its length is noted so that just the part
        // written by this read is searched, and a line from an earlier case cannot satisfy the
        // check.
        const size_t before = progress_text().size();
        // The status is left unchecked, because the point is judged by what ends up in the block:
        // no CSG solid, but the independent point is there.
        read_model(path);
        const std::string text = progress_text().substr(before);
        for (const std::string &line : c.lines) EXPECT_TRUE(contains(text, line)) << line << text;
        // The solid is dropped; the point is read.
        EXPECT_EQ(only_csol(block), nullptr);
        EXPECT_GE(count_type(GCO_POINT), 1);
    }
}

TEST_F(Surface_prim_test, FlaggedBasePointersAreMaskedUnderTheFullDataSwitch)
{
    // The base's DATA pointer carries a flag byte on top. With
    // KS_QRN_FULL_DRA the pointer is its low 24 bits and every kind reads
    // its base; without it the whole word names no element and the solid
    // is dropped.
    struct Case {
        Cat_surface_prim_def def;
        Base base;
        // A polyhedral surface and a planar face give the geometry itself, the other three a PSOL
        // record that refers to it.
        int result_type;
    };
    Cat_surface_prim_def poly, planar, close;
    planar.kind = 50;
    close.kind = 53;
    const Case cases[] = {{poly, Base::patch, GCO_PSURFACE},
                          {planar, Base::plane, GCO_PLANE},
                          {offset(1, 2), Base::patch, GCO_PSOL},
                          {project(), Base::patch, GCO_PSOL},
                          {close, Base::patch, GCO_PSOL}};
    for (const Case &c : cases)
        for (bool masked : {true, false}) {
            SCOPED_TRACE(std::to_string(c.def.kind) + (masked ? " masked" : " whole"));
            // Optional, so that the variable is set just in the masked passes; the object goes out
            // of scope with the pass and the next one starts without it.
            std::optional<Scoped_cat_env> dra;
            if (masked) dra.emplace("KS_QRN_FULL_DRA", "1");
            free_block();
            read_model(write_model("flagged.model", prim_model(c.def, c.base, 0, 0x01)));
            if (!masked) {
                EXPECT_EQ(only_csol(block), nullptr);
                continue;
            }
            // The id is -1 when the solid is missing, so a failure is reported as a wrong type
            // instead of reading in front of the block.
            const int id = only_csol(block) ? primitive_of(block) : -1;
            EXPECT_EQ(id >= 0 ? type_at(block, id) : -1, c.result_type);
        }
}

TEST_F(Surface_prim_test, ShortDefinitionIsReported)
{
    struct Case {
        int kind;
        const char *message;
    };
    // Sub-record 14 of two double words holds none of the primitive's data.
    const Case cases[] = {{49, "Error: reading split surface data - solid "},
                          {50, "Error: reading plane approximation data - solid "},
                          {51, "Error: reading offset data - solid "},
                          {52, "Error: reading project data - solid "},
                          {53, "ERROR  : reading close data - solid "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        free_block();
        // This supplies a sound model to build on. Its own solid is not read, because the master
        // workspace is replaced below by one that lists just the damaged solid.
        Cat_model_image m = prim_model(offset(1, 2), Base::patch, 0);
        Cat_primitive_def p;
        p.subtype = cat_surface_prim_subtype(c.kind);
        // Sixteen zero bytes are two double words: the sub-record exists, but it ends before the
        // values that the readers want.
        p.definition_bytes = Cat_bytes(16, 0);
        const Cat_elem_ref bad = cat_add_primitive(m, p);
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {bad.index}, "BAD.1");
        cat_set_index_layer(m, solid.index, 3);
        cat_set_index_graphics(m, solid.index, 0x84, 0x05);
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
        const size_t before = progress_text().size();
        read_model(write_model("short.model", m));
        const std::string text = progress_text().substr(before);
        // The message ends in the solid's element number, which is not the index used to link the
        // parts of the model, hence solid.element.
        EXPECT_TRUE(contains(text, c.message + std::to_string(solid.element) + "\n")) << text;
        EXPECT_EQ(only_csol(block), nullptr);
    }
}

TEST_F(Surface_prim_test, ReaderWithoutRoomFailsWithoutWriting)
{
    // The readers append only where the dispatch made room: with the block
    // full they fail their primitive and leave every slot as it was.
    Cat_model_image m = cat_new_model("ROOM");
    const Cat_elem_ref patch = cat_add_bicubic_patch(m, "PATCH.1");
    Cat_surface_prim_def close;
    close.kind = 53;
    close.base = patch.index;
    const Cat_elem_ref prim_close = cat_add_surface_primitive(m, close);
    Cat_surface_prim_def off = offset(1, 2);
    off.base = patch.index;
    const Cat_elem_ref prim_offset = cat_add_surface_primitive(m, off);
    cat_set_master_workspace(m, cat_add_workspace(m, {{patch.index}}));
    ASSERT_EQ(open_model(write_model("room.model", m)), 0);
    std::vector<int> gco_ids(4096, -1);
    // Entry 0 holds minus the number of entries that follow, 4095 in a list of 4096. The others
    // start at -1, for an element that has no record yet.
    gco_ids[0] = -4095;
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int room = 0; room <= 1; ++room)
        for (int reader = 0; reader < 2; ++reader) {
            SCOPED_TRACE(std::to_string(room) + " " + std::to_string(reader));
            GCO_block_struct b{nullptr, 0, 0, 1};
            ASSERT_EQ(grow_gco_data(&b, 2), 0);
            // Either no slot or one slot is free. Both are too few, since the result needs the
            // base surface and the PSOL record that refers to it; with one slot free the shortage
            // can appear halfway through.
            int n = b.nalloc - room, ier = 0, import_flag = 1;
            cat_primitive_room = b.nalloc;
            if (reader == 0)
                RD_close_CATIA(1, 9, prim_close.element, identity, identity, gco_ids.data(), b.gco_data, &n,
                               &import_flag, &ier);
            else
                RD_offset_CATIA(1, 9, prim_offset.element, identity, identity, gco_ids.data(), b.gco_data, &n, &ier);
            EXPECT_EQ(ier, -1);
            // On failure n may have moved, but it must not pass the allocation, as a caller would
            // use it as the next slot to write.
            EXPECT_LE(n, b.nalloc);
            // Has the freeing walk over the whole allocation instead of the filled part, so a slot
            // left half written would be met there.
            b.num_ents = b.nalloc;
            free_gco_block(&b);
        }
    end_cat_read();
}

TEST_F(Surface_prim_test, IsolateNamingAPointFailsAlone)
{
    // An isolate primitive whose link names a point (a damaged model) must
    // not have the point placed as a facetted solid.
    Cat_model_image m = cat_new_model("ISOLATE", 0);
    const Cat_elem_ref target = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {7, 8, 9}, 0)});
    Cat_primitive_def isolate;
    isolate.subtype = 0;
    // The link points at an element of type 1, a point, where the reader looks for a solid.
    isolate.referenced = target.index;
    const Cat_elem_ref prim = cat_add_primitive(m, isolate);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "ISOL.1");
    for (const Cat_elem_ref &e : {point, solid}) {
        cat_set_index_layer(m, e.index, 3);
        cat_set_index_graphics(m, e.index, 0x84, 0x05);
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {{point.index, solid.index}}));
    read_model(write_model("isolate.model", m));
    EXPECT_TRUE(contains(progress_text(), "Error: in isolated solid data read")) << progress_text();
    EXPECT_EQ(only_csol(block), nullptr);
    // Exactly one: the point listed in the workspace. The damaged link's target would make a
    // second if it had been placed on the way.
    EXPECT_EQ(count_type(GCO_POINT), 1);
}

// ---- face, plane and skin bases ---------------------------------------------------------------

TEST_F(Surface_prim_test, FaceAndPlaneBasesAreReferredTo)
{
    struct Case {
        const char *name;
        int kind;
        bool face;
        std::array<double, 12> trasfc;
        int type;
    };
    const std::array<double, 12> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const Case cases[] = {
        {"polyhedral face", 49, true, identity, GCO_OPEN_SOLID},
        {"planar face on a face", 50, true, MIRROR, GCO_OPEN_SOLID},
        {"planar face on a plane", 50, false, identity, GCO_PLANE},
        {"mirrored planar face on a plane", 50, false, MIRROR, GCO_PLANE},
    };
    for (const Case &c : cases)
        for (int mvs = 0; mvs <= 1; ++mvs) {
            SCOPED_TRACE(std::string(c.name) + (mvs ? " mvs" : " aix"));
            free_block();
            Cat_model_image m = cat_new_model("FACE BASES", mvs);
            Cat_surface_prim_def def;
            def.kind = c.kind;
            def.trasfc = c.trasfc;
            // The square face reads as a body of its own and the plane as a single record, which
            // is why the expected types differ by base and not by kind.
            def.base = c.face ? cat_add_square_face(m, 1.0, "SQUARE.1").index
                              : cat_add_plane_element(m, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}).index;
            const Cat_elem_ref prim = cat_add_surface_primitive(m, def);
            const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "FACE.1");
            cat_set_index_layer(m, solid.index, 3);
            cat_set_index_graphics(m, solid.index, 0x84, 0x05);
            cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
            ASSERT_EQ(read_model(write_model("face.model", m)), 0) << progress_text();
            const int id = primitive_of(block);
            ASSERT_EQ(type_at(block, id), c.type) << progress_text();
            if (c.type == GCO_PLANE) {
                const auto *plane = static_cast<const Gco_plane *>(block.gco_data[id].entity);
                // Mirrored in z, and turned over: its normal keeps pointing up.
                EXPECT_DOUBLE_EQ(plane->org[2], c.trasfc[8] < 0 ? -1.0 : 1.0);
            }
        }
}

TEST_F(Surface_prim_test, FaceBasesOfOffsetProjectAndClose)
{
    for (const bool backwards : {false, true})
        for (int kind : {51, 52, 53}) {
            SCOPED_TRACE(std::to_string(kind) + (backwards ? " backwards" : ""));
            free_block();
            Cat_model_image m = cat_new_model("FACE BASES", 0);
            // A close takes no distances; the offset definition is just a filled one to start
            // from, and its kind is replaced on the next line.
            Cat_surface_prim_def def = kind == 52 ? project() : offset(1, 2);
            def.kind = kind;
            def.base = cat_add_square_face(m, 1.0, "SQUARE.1", backwards).index;
            const Cat_elem_ref prim = cat_add_surface_primitive(m, def);
            const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "FACE.1");
            cat_set_index_layer(m, solid.index, 3);
            cat_set_index_graphics(m, solid.index, 0x84, 0x05);
            cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
            ASSERT_EQ(read_model(write_model("face.model", m)), 0) << progress_text();
            const int id = primitive_of(block);
            int base = -1;
            if (kind == 51) base = psol_record<Gco_pofst>(block, id, PSOL_OFFSET)->id;
            if (kind == 52) base = psol_record<Gco_pproj>(block, id, PSOL_PROJECT)->id;
            if (kind == 53) base = psol_record<Gco_pclos>(block, id, PSOL_CLOSE)->id;
            // Offset and project name the body's face, a close the body.
            ASSERT_EQ(type_at(block, base), kind == 53 ? GCO_OPEN_SOLID : GCO_FACE) << progress_text();
            // The edge checks below apply to the projection alone, the one kind here that is
            // expected to make the curves run with the face.
            if (kind != 52) continue;
            const auto *face = static_cast<const Gco_face *>(block.gco_data[base].entity);
            // nedges[0] is the count of the first loop, and the square face has no need of
            // another.
            for (int e = 0; e < face->nedges[0]; ++e) {
                EXPECT_EQ(face->direction[e], 1) << e;
                // Each edge now starts where its curve starts.
                const auto *edge = static_cast<const Gco_edge *>(block.gco_data[std::abs(face->edgeptr[e])].entity);
                const auto *vertex = static_cast<const Gco_vertex *>(block.gco_data[edge->vertid[0]].entity);
                double start[3];
                const double t0 = 0.0;
                ASSERT_EQ(eval_curve_points(block.gco_data, edge->curvid, 1, &t0, 1, start), 0);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(start[c], vertex->org[c], 1e-9) << e;
            }
        }
}
TEST_F(Surface_prim_test, SkinBaseIsOneBody)
{
    // A skin element reads as one (type 13) only where the reader takes its
    // element kind as a skin; the primitive readers are called as the
    // dispatch would, with room made.
    Cat_elem_ref skin{};
    Cat_model_image m = cat_open_box_model("SKIN BASE", 0, &skin);
    Cat_surface_prim_def off = offset(1, 2), close;
    // Both primitives share the one skin, so their results can be compared face by face.
    off.base = close.base = skin.index;
    close.kind = 53;
    const Cat_elem_ref prim_offset = cat_add_surface_primitive(m, off), prim_close = cat_add_surface_primitive(m, close);
    ASSERT_EQ(open_model(write_model("skin.model", m)), 0);
    // A global switch that decides how the skin element is taken. It is set back after the loop so
    // that later tests read skins as usual.
    cat_skin_read_mode = 1;
    std::vector<int> gco_ids(8192, -1);
    gco_ids[0] = -8191;
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int kind : {51, 53}) {
        SCOPED_TRACE(kind);
        free_block();
        ASSERT_EQ(grow_gco_data(&block, 400), 0);
        cat_primitive_room = block.nalloc;
        // The block was just emptied, so the record numbers remembered for the first primitive are
        // stale and are cleared. Entry 0 is left alone because it holds the size.
        std::fill(gco_ids.begin() + 1, gco_ids.end(), -1);
        // Slot 0 stays empty and the body is expected at slot 1, so an id of 1 cannot be confused
        // with an unset 0.
        int n = 1, ier = 0, import_flag = 0;
        if (kind == 51)
            RD_offset_CATIA(1, 9, prim_offset.element, identity, identity, gco_ids.data(), block.gco_data, &n, &ier);
        else
            RD_close_CATIA(1, 9, prim_close.element, identity, identity, gco_ids.data(), block.gco_data, &n,
                           &import_flag, &ier);
        block.num_ents = n;
        ASSERT_EQ(ier, 0) << progress_text();
        EXPECT_EQ(type_at(block, 1), GCO_OPEN_SOLID);
        EXPECT_EQ(block.gco_data[1].header->usage, 'g');
        const auto *body = static_cast<const Gco_brep *>(block.gco_data[1].entity);
        // An open box has five sides, and all of them belong to the one body instead of becoming
        // five.
        EXPECT_EQ(body->nfaces[0], 5);
        if (kind == 51) {
            // The primitive's own record comes last, at n - 1. An offset refers to the first face
            // of the body, a close to the body itself in slot 1.
            EXPECT_EQ(psol_record<Gco_pofst>(block, n - 1, PSOL_OFFSET)->id, body->faceid[0]);
        } else {
            EXPECT_EQ(psol_record<Gco_pclos>(block, n - 1, PSOL_CLOSE)->id, 1);
        }
    }
    cat_skin_read_mode = 0;
    end_cat_read();
    // Every face of the skin was simplified, twice over the two primitives.
    const std::string text = progress_text();
    size_t lines = 0;
    for (size_t at = text.find("Offset simplification of face.  surf id "); at != std::string::npos;
         at = text.find("Offset simplification of face.  surf id ", at + 1))
        ++lines;
    // Five faces for the offset and five for the close: the close writes the same offset lines for
    // its faces, so the expected count is ten.
    EXPECT_EQ(lines, 10u) << text;
}

TEST_F(Surface_prim_test, PlanarFaceOnAVolumeFailsAlone)
{
    // Volumes read as such (type 7) only for csg_entity above 0; the fetch
    // takes them, the planar face does not. A volume without a data array
    // of its own gives no element information, which ends the primitive
    // before its type is looked at; one with a data array is refused by type.
    for (const bool sized : {false, true}) {
        SCOPED_TRACE(sized ? "sized" : "unsized");
        free_block();
        Cat_cube_refs refs;
        Cat_model_image m = cat_cube_volume_model(0, &refs);
        int volume = refs.volume.index;
        if (sized) {
            // The second volume is built from the faces that the cube already has, so the two
            // cases differ in the volume element and not in the geometry.
            std::vector<int> faces;
            for (const Cat_elem_ref &f : refs.faces) faces.push_back(f.index);
            volume = cat_add_volume_element(m, faces,
                                            {cat_volume_shell_subrecord(59, {6}, {1, 1, 1, 1, 1, 1}),
                                             cat_volume_colour_subrecord({})})
                         .index;
        }
        Cat_surface_prim_def def;
        def.kind = 50;
        def.base = volume;
        const Cat_elem_ref prim = cat_add_surface_primitive(m, def);
        ASSERT_EQ(open_model(write_model("volume.model", m)), 0);
        // Set just around the call, since volumes count as such only with this option above 0, and
        // reset before the checks so that a failing one cannot leave it on.
        translator_options.csg_entity = 1;
        std::vector<int> gco_ids(4096, -1);
        gco_ids[0] = -4095;
        const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        ASSERT_EQ(grow_gco_data(&block, 8), 0);
        cat_primitive_room = block.nalloc;
        int n = 0, ier = 0, id = -1;
        RD_planar_face_CATIA(1, 9, prim.element, identity, identity, gco_ids.data(), block.gco_data, &n, &id, &ier);
        translator_options.csg_entity = 0;
        end_cat_read();
        // Still 0 in both cases: the refusal comes before a record is appended, so the caller has
        // nothing to remove.
        EXPECT_EQ(n, 0);
        const std::string text = progress_text();
        if (sized) {
            EXPECT_EQ(ier, -1);
            EXPECT_TRUE(contains(text, "Plane approximation processing type error\n")) << text;
        } else {
            // The code is not fixed to a value, but it must be the one printed at the end of the
            // message.
            EXPECT_NE(ier, 0);
            EXPECT_TRUE(contains(text, "Plane approximation processing read error " + std::to_string(ier) + "\n"))
                << text;
        }
    }
}

TEST_F(Surface_prim_test, ProjectOfADiscFaceTurnsItsArcsIntoCurves)
{
    // The disc's one circle edge is split in two arcs by the face reader;
    // the project makes both NURBS pcurves that run with the face.
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs);
        free_block();
        Cat_model_image m = cat_new_model("DISC BASE", mvs);
        Cat_surface_prim_def def = project();
        std::vector<int> parts;
        def.base = cat_add_disc_face(m, 1.0, "DISC.1", &parts).index;
        const Cat_elem_ref prim = cat_add_surface_primitive(m, def);
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "DISC.1");
        cat_set_index_layer(m, solid.index, 3);
        cat_set_index_graphics(m, solid.index, 0x84, 0x05);
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
        ASSERT_EQ(read_model(write_model("disc.model", m)), 0) << progress_text();
        const auto *pproj = psol_record<Gco_pproj>(block, primitive_of(block), PSOL_PROJECT);
        ASSERT_NE(pproj, nullptr) << progress_text();
        const auto *face = static_cast<const Gco_face *>(block.gco_data[pproj->id].entity);
        // A circle as one edge would start and end at the same vertex; after the split there are
        // at least two edges with separate ends to check.
        ASSERT_GE(face->nedges[0], 2);
        for (int e = 0; e < face->nedges[0]; ++e) {
            EXPECT_EQ(face->direction[e], 1) << e;
            const auto *edge = static_cast<const Gco_edge *>(block.gco_data[std::abs(face->edgeptr[e])].entity);
            // The arcs have to be real parameter curves here, since a direction of 1 is reached by
            // changing the curve and not by marking it as reversed.
            EXPECT_EQ(type_at(block, edge->curvid), GCO_PCURVE) << e;
            const auto *vertex = static_cast<const Gco_vertex *>(block.gco_data[edge->vertid[0]].entity);
            double start[3];
            const double t0 = 0.0;
            ASSERT_EQ(eval_curve_points(block.gco_data, edge->curvid, 1, &t0, 1, start), 0);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(start[c], vertex->org[c], 1e-9) << e;
        }
    }
}

TEST_F(Surface_prim_test, ProjectionToleranceFollowsTheUnits)
{
    // A strip 0.15 wide: the control points along u are 0.05 apart, whose
    // projections lie within the spread distance in millimetres but not in
    // inches.
    struct Case {
        // units is the factor written into the model, and second_x is where the second control
        // point along u should end up.
        double units, second_x;
    };
    const Case cases[] = {{1.0, 0.02}, {0.05, 0.02}, {25.4, 0.05}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units);
        free_block();
        Cat_model_image m = cat_new_model("STRIP", 0);
        Cat_surface_prim_def def = project();
        // The strip is 0.15 by 10. As a cubic in u it has four control points, at x = 0, 0.05,
        // 0.10 and 0.15 before the check.
        def.base = cat_add_power_patch(m, "STRIP.1", {{1, 0.15}}, {{4, 10.0}}, {}).index;
        const Cat_elem_ref prim = cat_add_surface_primitive(m, def);
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "STRIP.1");
        cat_set_index_layer(m, solid.index, 3);
        cat_set_index_graphics(m, solid.index, 0x84, 0x05);
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
        // The run takes its unit factor from the model.
        cat_set_model_real(m, 1208, c.units);
        ASSERT_EQ(read_model(write_model("strip.model", m)), 0) << progress_text();
        const auto *pproj = psol_record<Gco_pproj>(block, primitive_of(block), PSOL_PROJECT);
        ASSERT_NE(pproj, nullptr) << progress_text();
        const auto *face = static_cast<const Gco_face *>(block.gco_data[pproj->id].entity);
        const auto *ps = static_cast<const Gco_psurface *>(block.gco_data[face->surfid].entity);
        ASSERT_EQ(ps->ncols, 4);
        // With a factor of 1 the second point moves from 0.05 to 0.02, and a factor of 0.05 gives
        // the same, so a small factor does not widen the distance. At 25.4 the gap counts as wide
        // enough and the point stays at 0.05.
        EXPECT_NEAR(ps->rows[0][4] + ps->origin[0], c.second_x, 1e-9);
        // The far end is treated alike: the third point goes from 0.10 to 0.15 - 0.02 = 0.13, or
        // stays at 0.10 in the last case. Entry 8 is its x, at four numbers a point.
        EXPECT_NEAR(ps->rows[0][8] + ps->origin[0], 0.15 - c.second_x, 1e-9);
    }
}
