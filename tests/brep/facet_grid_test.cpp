// The surface side of facet grids: the angular step of surfaces of
// revolution, the extension of a closed psurface by a period, the ranges of
// rail curves and the merging of segment distributions.
#include "brep/facet.h"
#include "brep/face_geometry.h"
#include "gco/gco.h"
#include "geometry/patches.h"
#include "geometry/surface_eval.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {


TEST(FacetGrid, AngularStepOfSurfacesOfRevolution)
{
    struct Case {
        const char *name;
        double r2, tol, sweep;
        double theta;
        int nv;
    } cases[] = {
        // 2 acos(1 - 0.01 / 100) = 0.0282845 and ceil(111.07) + 1.
        {"half turn of radius 100", 1e4, 0.01, PI, 2.0 * std::acos(0.9999), 113},
        // The 30 degree step, with pi taken as 3.14159, goes 12.00001 times
        // into a full turn.
        {"generator on the axis", 1e-6, 0.01, 2.0 * PI, 0.5235983333333333, 14},
        {"coarse tolerance", 1.0, 0.5, PI, 0.5235983333333333, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double theta = 0;
        int nv = 0;
        srev_facet_angle_count(c.r2, c.tol, 0.0, c.sweep, &theta, &nv);
        EXPECT_NEAR(theta, c.theta, 1e-15);
        EXPECT_EQ(nv, c.nv);
    }
    EXPECT_NEAR(2.0 * std::acos(0.9999), 0.0282845, 1e-7);
}

TEST(FacetGrid, ClosedPsurfaceExtendsByOnePeriod)
{
    struct Case {
        const char *name;
        int sense;
        double first, seam, last;
    } cases[] = {{"forwards", 1, 0.0, 4.0, 8.0}, {"backwards", 0, -4.0, 0.0, 4.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_psurface *ps = make_cylinder_psurface(2.0, 1.0);
        ps->uclosed = 1;
        ASSERT_EQ(extend_psurface_by_period(ps, 1, c.sense), 0);
        ASSERT_EQ(ps->ncols, 17);
        EXPECT_EQ(ps->nrows, 2);
        const int nk = ps->ncols + ps->degree_u - 1;
        EXPECT_DOUBLE_EQ(ps->uknots[0], c.first);
        EXPECT_DOUBLE_EQ(ps->uknots[nk - 1], c.last);
        int seam = 0;
        for (int i = 0; i < nk; ++i) seam += ps->uknots[i] == c.seam;
        EXPECT_EQ(seam, ps->degree_u);   // the old seam is an inner knot of full multiplicity
        // The second period repeats the first.
        for (double u : {0.3, 1.7, 3.9}) {
            const double a[2] = {c.first + u, 0.6}, b[2] = {c.first + u + 4.0, 0.6};
            double pa[3], pb[3];
            ASSERT_EQ(eval_psurface_points(ps, 1, a, pa), 0);
            ASSERT_EQ(eval_psurface_points(ps, 1, b, pb), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(pa[k], pb[k], 1e-12);
        }
        free_psurface(&ps);
    }
    Gco_psurface *open = make_cylinder_psurface(2.0, 1.0);
    EXPECT_EQ(extend_psurface_by_period(open, 2, 1), -1);   // v is not closed
    EXPECT_EQ(extend_psurface_by_period(open, 3, 1), 0);    // no such direction: nothing to do
    EXPECT_EQ(open->nrows, 2);
    free_psurface(&open);
}

TEST(FacetGrid, PlaneFaceNeedsNoWidening)
{
    // Widening asks the face's (u,v) extents first; until they can be had the
    // preparation reports failure, and a face that is no face is refused.
    Test_block b;
    Gco_plane *plane = static_cast<Gco_plane *>(gco_calloc(1, sizeof(Gco_plane)));
    *plane = Gco_plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int surface = b.add(GCO_PLANE, plane);
    const int face = b.add(GCO_FACE, make_face(0, surface, {{}}));
    EXPECT_EQ(extend_closed_psurface_for_face(b.data(), face), 0);
    EXPECT_EQ(fit_surface_range_to_face(b.data(), surface), -1);
    // Planes and analytic surfaces take any range unchanged.
    EXPECT_EQ(trim_surface_u(b.data(), surface, -1e6, 1e6), 0);
    EXPECT_EQ(trim_surface_v(b.data(), surface, -1e6, 1e6), 0);
}

TEST(FacetGrid, CurveParameterRanges)
{
    const double pts[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1};
    const double knots[5] = {2, 2, 3, 5, 5}, ext[2] = {2.5, 4.0}, origin[3] = {0, 0, 0};
    Gco_pcurve *trimmed = create_pcurve(GCO_CREATE_PCURVE_N, 2, 4, pts, knots, origin, 1, ext);
    Gco_pcurve *untrimmed = create_pcurve(GCO_CREATE_PCURVE_N, 2, 4, pts, knots, origin, 0, ext);
    Gco_pcurve *uniform = create_pcurve(GCO_CREATE_PCURVE_S, 2, 4, pts);
    Gco_conic arc{};
    arc.gco_type = GCO_CONIC;
    arc.type = 'a';
    arc.start_angle = 0.5;
    arc.end_angle = 2.0;
    struct Case {
        const char *name;
        const void *curve;
        int type;
        double lo, hi;
    } cases[] = {
        {"conic", &arc, GCO_CONIC, 0.5, 2.0},
        {"trimmed NURBS", trimmed, GCO_PCURVE, 2.5, 4.0},
        {"NURBS", untrimmed, GCO_PCURVE, 2.0, 5.0},
        {"uniform", uniform, GCO_PCURVE, 0.0, 2.0},
        {"string", &arc, GCO_STRING, 0.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double lo = -1, hi = -1;
        get_curve_param_range(c.curve, c.type, &lo, &hi);
        EXPECT_DOUBLE_EQ(lo, c.lo);
        EXPECT_DOUBLE_EQ(hi, c.hi);
    }
    for (auto *p : {&trimmed, &untrimmed, &uniform}) free_pcurve(p);
}

TEST(FacetGrid, MergingSegmentDistributions)
{
    // A grid table of 20 intervals with no counts of its own, and a rail of
    // 10 even segments over one interval: either way round the grid counts
    // become 0, 0.5, 1.0, ..., 10.
    for (int sense : {1, 0}) {
        SCOPED_TRACE(sense);
        std::vector<double> pa(21), ca(21, 0.0);
        for (int i = 0; i <= 20; ++i) pa[i] = 3.0 + 0.1 * i;
        const double pb[2] = {5.0, 7.0}, cb[2] = {0.0, 10.0};
        interpolate_segment_distribution(pa.data(), ca.data(), 20, pb, cb, 1, sense);
        for (int i = 0; i <= 20; ++i) EXPECT_NEAR(ca[i], 0.5 * i, 1e-12) << i;
    }
    // Counts already above the rail's stay.
    std::vector<double> pa{0, 1, 2}, ca{0, 7, 8};
    const double pb[3] = {0, 1, 2}, cb[3] = {0, 2, 9};
    interpolate_segment_distribution(pa.data(), ca.data(), 2, pb, cb, 2, 1);
    EXPECT_DOUBLE_EQ(ca[1], 7.0);
    EXPECT_DOUBLE_EQ(ca[2], 9.0);
}

// A ruled surface with jdir 1 runs its first generator backwards: the grid
// lines fall where that generator turns, at its joints, counted from the
// surface's own u. The first generator is a polyline with three short legs
// at its start and a long one, the second a straight line.
TEST(FacetGrid, ReversedRuledSurfaceGridFollowsItsFirstGenerator)
{
    Test_block b;
    const double o[3] = {0, 0, 0};
    const double pts[20] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0.5, 0, 1, 3, 0, 0, 1, 30, 0, 0, 1};
    const double knots[5] = {0, 1, 2, 3, 30}, extents[2] = {0, 30};
    const double q0[3] = {0, 10, 0}, q1[3] = {30, 10, 0};
    Gco_rsurface *rs = make_rsurface(
        1, make_generator(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 1, 5, pts, knots, o, 0, extents)),
        make_generator(GCO_STRING, make_line_string(q0, q1)));
    const int r = b.add(GCO_RSURFACE, rs);
    Ogl_surface_block blk{};
    blk.surface = r;
    blk.surface_type = GCO_RSURFACE;
    ASSERT_EQ(get_rsurf_facet_grid(b.data(), 0, &blk, 0.01), 0);
    ASSERT_EQ(blk.nu, 5);
    const double joints[5] = {30, 3, 2, 1, 0};
    for (int i = 0; i < blk.nu; ++i) {
        const double uv[2] = {blk.u_values[i], 0.0};
        double p[3];
        ASSERT_EQ(eval_rsurface_points(rs, 1, uv, p), 0);
        EXPECT_NEAR(p[0], joints[i], 1e-9) << i;
    }
    std::free(blk.u_values);
    std::free(blk.v_values);
}

}  // namespace
