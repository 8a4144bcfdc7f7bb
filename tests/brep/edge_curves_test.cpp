// Edge curves from (u,v) curves (psurface and plane exact cases, polyline
// generators with all their corners, the collapsed side and the diagonal
// line), splits at the middle, the open solid of a surface and its roll
// back, loop areas and the restart of closed pcurves.
#include "brep/brep.h"
#include "brep/face_geometry.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/patches.h"
#include "geometry/surface_eval.h"
#include "tests/support/gco_records.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {


// A NURBS (u,v) curve through the given (u, v) points, degree 1, knots 0 ..
// n - 1, with the origin (1, 2) that the points are relative to.
Gco_pcurve *uv_polyline(const std::vector<double> &uv)
{
    const int n = static_cast<int>(uv.size() / 2);
    std::vector<double> pts, knots;
    for (int i = 0; i < n; ++i) {
        pts.insert(pts.end(), {uv[2 * i] - 1.0, uv[2 * i + 1] - 2.0, 0.0, 1.0});
        knots.push_back(i);
    }
    const double origin[3] = {1.0, 2.0, 0.0}, extents[2] = {0.0, n - 1.0};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, n, pts.data(), knots.data(), origin, 0, extents);
}

Gco_psurface *wavy(char kind = 'n')
{
    std::vector<double> xyz;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) xyz.insert(xyz.end(), {0.5 * j, 0.7 * i, std::cos(0.9 * i - 0.4 * j)});
    return make_polynomial_psurface(3, 2, 5, 4, xyz, kind);   // u 0 .. 2, v 0 .. 2
}

void point_at(Gco_pcurve *pc, double t, double *p) { ASSERT_EQ(eval_pcurve_points(pc, 1, &t, 0, p), 0); }

TEST(EdgeCurveFromUv, IsoLinesOfAPsurface)
{
    Gco_psurface *ps = wavy();
    Surface_record surface(GCO_PSURFACE, ps);
    struct Case {
        const char *name;
        double v0, v1;
    } cases[] = {{"forwards", 0.2, 0.7}, {"backwards", 0.7, 0.2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_pcurve *uv = uv_polyline({0.3, c.v0, 0.3, 0.5 * (c.v0 + c.v1), 0.3, c.v1});
        Gco_pcurve *edge = nullptr;
        ASSERT_EQ(create_edge_curve_from_uv(uv, &surface.data, 0.01, &edge), 0);
        ASSERT_NE(edge, nullptr);
        double lo = 0, hi = 0;
        get_pcurve_extents(edge, &lo, &hi);
        EXPECT_NEAR(lo, 0.0, 1e-12);
        EXPECT_NEAR(hi, 0.5, 1e-12);
        for (double t : {0.0, 0.1, 0.37, 0.5}) {
            const double uvp[2] = {0.3, c.v0 + (c.v1 > c.v0 ? t : -t)};
            double want[3], got[3];
            ASSERT_EQ(eval_psurface_points(ps, 1, uvp, want), 0);
            point_at(edge, t, got);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9);
        }
        free_pcurve(&edge);
        free_pcurve(&uv);
    }
    // A diagonal line is no iso line; on the collapsed side the iso curve is
    // not used. Both go to the fitted curve.
    Gco_pcurve *diagonal = uv_polyline({0.1, 0.1, 0.9, 0.8});
    Gco_pcurve *out = nullptr;
    EXPECT_EQ(create_psurface_iso_edge_curve(diagonal, ps, &out), -1);
    free_pcurve(&diagonal);
    free_psurface(&ps);

    Gco_psurface *sphere = make_sphere_psurface(1.0);   // v = 0 is the south pole
    Gco_pcurve *pole = uv_polyline({0.0, 0.0, 2.0, 0.0});
    EXPECT_EQ(create_psurface_iso_edge_curve(pole, sphere, &out), 1);
    EXPECT_EQ(out, nullptr);
    free_pcurve(&pole);
    free_psurface(&sphere);
}

TEST(EdgeCurveFromUv, PlaneMapsTheControlPoints)
{
    Gco_plane plane{GCO_PLANE, 0, 0, 1, -5, {1, 2, 5}, {0, 2, 0}, {-1, 0, 1}};
    Surface_record surface(GCO_PLANE, &plane);
    // A rational quadratic (u,v) arc.
    const double w = std::sqrt(0.5);
    const double pts[12] = {0.5, 0, 0, 1, 0.5, 0.5, 0, w, 0, 0.5, 0, 1};
    const double knots[4] = {0, 0, 1, 1}, origin[3] = {0.25, 0.5, 0}, extents[2] = {0, 1};
    Gco_pcurve *uv = create_pcurve(GCO_CREATE_PCURVE_N, 2, 3, pts, knots, origin, 0, extents, 0, 1);
    Gco_pcurve *edge = nullptr;
    ASSERT_EQ(create_edge_curve_from_uv(uv, &surface.data, 0.01, &edge), 0);
    EXPECT_EQ(edge->degree, 2);
    EXPECT_DOUBLE_EQ(edge->points[7], w);
    EXPECT_DOUBLE_EQ(edge->knots[3], 1.0);
    // Origin: the image of (0.75, 0.5).
    EXPECT_DOUBLE_EQ(edge->origin[0], 0.5);
    EXPECT_DOUBLE_EQ(edge->origin[1], 3.5);
    EXPECT_DOUBLE_EQ(edge->origin[2], 5.5);
    for (double t : {0.0, 0.3, 1.0}) {
        double q[3], got[3];
        point_at(uv, t, q);
        const double want[3] = {1 - q[1], 2 + 2 * q[0], 5 + q[1]};
        point_at(edge, t, got);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-12);
    }
    free_pcurve(&edge);
    free_pcurve(&uv);
}

// A bilinear net over the domain [u0, u0 + du] x [v0, v0 + dv] whose corners
// are P00, P00 + a, P00 + b and P00 + a + b + twist.
Gco_psurface *bilinear_net(char kind, const double *p00, const double *a, const double *b, const double *twist,
                           double u0 = 0, double du = 1, double v0 = 0, double dv = 1)
{
    std::vector<double> xyz;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) xyz.push_back(p00[k] + i * a[k] + j * b[k] + i * j * twist[k]);
    Gco_psurface *ps = make_polynomial_psurface(1, 1, 2, 2, xyz, kind);
    if (kind == 'n') {
        ps->uknots[0] = u0, ps->uknots[1] = u0 + du;
        ps->vknots[0] = v0, ps->vknots[1] = v0 + dv;
    }
    return ps;
}

// A flat bilinear net is a plane: the (u,v) curve maps through its frame
// exactly, as on a plane, keeping degree, knots and weights; a twisted net
// is no plane and gets the fitted cubic. A curve whose image stays at one
// point is a point, as the fit finds it.
TEST(EdgeCurveFromUv, FlatBilinearNetMapsLikeAPlane)
{
    const double p00[3] = {1, 2, 3}, a[3] = {3, 1, 2}, b[3] = {-1, 2, 0.5}, flat[3] = {0, 0, 0},
                 twisted[3] = {0, 0, 0.5};
    struct Case {
        const char *name;
        char kind;
        const double *twist;
        double u0, du, v0, dv;
        bool exact;
    } cases[] = {
        {"NURBS net on its own knots", 'n', flat, 2, 3, -1, 4, true},
        {"Bezier net", 'z', flat, 0, 1, 0, 1, true},
        {"twisted net", 'n', twisted, 2, 3, -1, 4, false},
    };
    const double w = std::sqrt(0.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_psurface *ps = bilinear_net(c.kind, p00, a, b, c.twist, c.u0, c.du, c.v0, c.dv);
        Surface_record surface(GCO_PSURFACE, ps);
        // A rational quadratic arc inside the domain.
        const double pts[12] = {0.5 * c.du, 0, 0, 1, 0.5 * c.du, 0.4 * c.dv, 0, w, 0, 0.4 * c.dv, 0, 1};
        const double knots[4] = {0, 0, 1, 1}, origin[3] = {c.u0 + 0.25 * c.du, c.v0 + 0.4 * c.dv, 0},
                     extents[2] = {0, 1};
        Gco_pcurve *uv = create_pcurve(GCO_CREATE_PCURVE_N, 2, 3, pts, knots, origin, 0, extents, 0, 1);
        Gco_pcurve *edge = nullptr;
        ASSERT_EQ(create_edge_curve_from_uv(uv, &surface.data, 0.001, &edge), 0);
        ASSERT_NE(edge, nullptr);
        if (c.exact) {
            EXPECT_EQ(edge->degree, 2);
            ASSERT_EQ(edge->npoints, 3);
            EXPECT_EQ(edge->points[7], w);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(edge->knots[k], knots[k]);
        } else {
            EXPECT_EQ(edge->degree, 3);
        }
        // The fit runs on its own parameter: only its ends are compared.
        double lo = 0, hi = 0;
        get_pcurve_extents(edge, &lo, &hi);
        for (double t : c.exact ? std::vector<double>{0.0, 0.3, 0.5, 1.0} : std::vector<double>{0.0, 1.0}) {
            double q[3], want[3], got[3];
            point_at(uv, t, q);
            ASSERT_EQ(eval_psurface_points(ps, 1, q, want), 0);
            point_at(edge, lo + t * (hi - lo), got);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], c.exact ? 1e-12 : 0.001);
        }
        free_pcurve(&edge);
        free_pcurve(&uv);

        const double still[12] = {0, 0, 0, 1, 1e-7, 0, 0, 1, 0, 1e-7, 0, 1};
        uv = create_pcurve(GCO_CREATE_PCURVE_N, 2, 3, still, knots, origin, 0, extents);
        EXPECT_EQ(create_edge_curve_from_uv(uv, &surface.data, 0.001, &edge), 1);
        EXPECT_EQ(edge, nullptr);
        free_pcurve(&uv);
        free_psurface(&ps);
    }
}

TEST(EdgeCurveFromUv, PolylineGeneratorKeepsEveryCorner)
{
    // A tabulated cylinder whose generator is a three-point polyline: the
    // line of constant v runs along the generator over all its legs.
    const double g[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    Gco_string *generator = create_string(GCO_STRING_ARRAY, 3, g, GCO_STRING_END);
    const double d0[3] = {0, 0, 0}, d1[3] = {0, 0, 2};
    Gco_string *directrix = make_line_string(d0, d1);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &directrix, GCO_STRING, &generator);
    ASSERT_NE(tc, nullptr);
    Surface_record surface(GCO_TCYLINDER, tc);
    Gco_pcurve *uv = uv_polyline({1.5, 0.5, 0.5, 0.5});   // backwards from the second leg to the first
    Gco_pcurve *edge = nullptr;
    ASSERT_EQ(create_edge_curve_from_uv(uv, &surface.data, 0.01, &edge), 0);
    ASSERT_EQ(edge->npoints, 3);
    const double want[3][3] = {{1, 0.5, 1}, {1, 0, 1}, {0.5, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        double got[3];
        point_at(edge, i, got);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[i][k], 1e-12) << i;
    }
    free_pcurve(&edge);
    free_pcurve(&uv);
    free_tcylinder(&tc);
    free_string(&generator);
    free_string(&directrix);
}

TEST(SplitCurveAtMiddle, EachKind)
{
    Test_block b;
    const double vertex[3] = {0, 0, 0};
    const double orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int arc = b.add(GCO_CONIC, create_conic(GCO_CREATE_ARC, vertex, 2.0, 0.0, PI, orient));
    const int line = b.add(GCO_STRING, create_string(302, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 304));
    const double three[9] = {0, 0, 0, 1, 0, 0, 2, 1, 0};
    const int bent = b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 3, three, GCO_STRING_END));
    // Cubic pieces with breakpoints 0, 1, 3, 4 and a single span 0 .. 1.
    std::vector<double> pts;
    for (int i = 0; i < 6; ++i) pts.insert(pts.end(), {1.0 * i, 0.3 * i * i, 0.0, 1.0});
    const double k4[8] = {0, 0, 0, 1, 3, 4, 4, 4}, k1[6] = {0, 0, 0, 1, 1, 1}, ext4[2] = {0, 4}, ext1[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    const int spans = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 3, 6, pts.data(), k4, origin, 0, ext4));
    const int single = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, pts.data(), k1, origin, 0, ext1));
    const int uniform = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_S, 3, 6, pts.data()));
    struct Case {
        const char *name;
        int id;
        int status;
        double first_end, second_start;   // angles, string x, or the cut parameter
        double total;                     // a pcurve's whole range
    } cases[] = {
        {"arc", arc, 0, PI / 2, PI / 2, 0},
        {"two-point string", line, 0, 1.0, 1.0, 0},
        {"three-point string", bent, -1, 0, 0, 0},
        {"breakpoints 0 1 3 4", spans, 0, 1.0, 1.0, 4.0},
        {"one span", single, 0, 0.5, 0.5, 1.0},
        {"uniform kind", uniform, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int target = b.add_slot();
        ASSERT_EQ(split_curve_at_middle(b.data(), c.id, target), c.status);
        Gco_data *d = b.data();
        if (c.status != 0) {
            EXPECT_EQ(d[target].entity, nullptr);
            continue;
        }
        EXPECT_EQ(d[target].he_id, d[c.id].he_id);
        ASSERT_NE(d[target].header, nullptr);
        double lo1, hi1, lo2, hi2;
        if (d[c.id].header->entity_type == GCO_STRING) {
            const Gco_string *s1 = static_cast<Gco_string *>(d[c.id].entity);
            const Gco_string *s2 = static_cast<Gco_string *>(d[target].entity);
            hi1 = s1->sections[0].points[3];
            lo2 = s2->sections[0].points[0];
        } else {
            ASSERT_EQ(get_curve_extents(d, c.id, &lo1, &hi1), 0);
            ASSERT_EQ(get_curve_extents(d, target, &lo2, &hi2), 0);
            if (d[c.id].header->entity_type == GCO_PCURVE) {
                // Explicit trims start at 0: the halves' lengths tell the cut.
                hi1 = hi1 - lo1;
                lo2 = c.total - (hi2 - lo2);
            }
        }
        EXPECT_NEAR(hi1, c.first_end, 1e-12);
        EXPECT_NEAR(lo2, c.second_start, 1e-12);
    }
}

TEST(OpenSolidFromSurface, Layout)
{
    Test_block b;
    Gco_psurface *ps = wavy();
    const int surface = b.add(GCO_PSURFACE, ps);
    b.data()[surface].header->layer_number = 7;
    for (int i = 0; i < 14; ++i) b.add_slot();
    int next = surface + 1, solid = -1;
    const int status = create_open_solid_from_surface(b.data(), surface, &solid, &next);
    ASSERT_EQ(status, 0);
    Gco_data *d = b.data();
    const int E0 = surface + 5;
    EXPECT_EQ(next, surface + 15);
    EXPECT_EQ(solid, E0 + 8);
    EXPECT_EQ(d[solid].header->entity_type, GCO_OPEN_SOLID);
    EXPECT_EQ(d[solid + 1].header->entity_type, GCO_FACE);
    EXPECT_EQ(d[surface].header->usage, 'g');
    const Gco_vertex *v0 = static_cast<Gco_vertex *>(d[E0 + 4].entity);
    double corner[3];
    const double uv[2] = {0, 0};
    eval_psurface_points(ps, 1, uv, corner);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v0->org[k], corner[k], 1e-12);
}

TEST(OpenSolidFromSurface, PlaneCannotBeWrapped)
{
    Test_block b;
    Gco_plane *plane = static_cast<Gco_plane *>(gco_calloc(1, sizeof(Gco_plane)));
    *plane = Gco_plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int surface = b.add(GCO_PLANE, plane);
    for (int i = 0; i < 14; ++i) b.add_slot();
    int next = surface + 1, solid = -1;
    EXPECT_EQ(create_open_solid_from_surface(b.data(), surface, &solid, &next), -1);
    EXPECT_EQ(next, surface + 1);
    EXPECT_EQ(b.data()[surface + 1].entity, nullptr);
}

// A build that fails part-way (each allocation of the call failed in turn)
// returns -1 and leaves the sides it had appended in the block, counted, for
// the caller to delete: every record up to the returned count holds a side
// curve, every record after it is vacant.
TEST(OpenSolidFromSurface, FailureLeavesTheSidesMadeCounted)
{
    long used = 0;
    {
        Test_block b;
        const int surface = b.add(GCO_PSURFACE, wavy());
        for (int i = 0; i < 14; ++i) b.add_slot();
        int next = surface + 1, solid = -1;
        gco_alloc_fail_countdown = 1000000;
        ASSERT_EQ(create_open_solid_from_surface(b.data(), surface, &solid, &next), 0);
        used = 1000000 - gco_alloc_fail_countdown;
        gco_alloc_fail_countdown = 0;
    }
    int failures = 0, kept = 0;
    for (long k = 1; k <= used; ++k) {
        SCOPED_TRACE(k);
        Test_block b;
        const int surface = b.add(GCO_PSURFACE, wavy());
        for (int i = 0; i < 14; ++i) b.add_slot();
        const int start = surface + 1;
        int next = start, solid = -1;
        testing::internal::CaptureStdout();
        gco_alloc_fail_countdown = k;
        const int status = create_open_solid_from_surface(b.data(), surface, &solid, &next);
        gco_alloc_fail_countdown = 0;
        testing::internal::GetCapturedStdout();
        if (status == 0) continue;
        EXPECT_EQ(status, -1);
        ++failures;
        ASSERT_GE(next, start);
        ASSERT_LE(next, start + 4);
        if (next > start) ++kept;
        for (int r = start; r < next; ++r) {
            ASSERT_NE(b.data()[r].header, nullptr) << r;
            EXPECT_NE(b.data()[r].entity, nullptr) << r;
            const int type = b.data()[r].header->entity_type;
            EXPECT_TRUE(type == GCO_CONIC || type == GCO_STRING || type == GCO_PCURVE) << r;
        }
        for (int r = next; r < start + 14; ++r) {
            EXPECT_EQ(b.data()[r].header, nullptr) << r;
            EXPECT_EQ(b.data()[r].entity, nullptr) << r;
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(kept, 0);
}

TEST(ClosedLoops, SignedAreaAndRestart)
{
    struct Case {
        const char *name;
        std::vector<double> uv;
        double sum;
    } cases[] = {
        {"counter-clockwise", {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, -2.0},
        {"clockwise", {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}, 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_pcurve *loop = uv_polyline(c.uv);
        double sum = 0;
        ASSERT_EQ(pcurve_signed_area(loop, &sum), 0);
        EXPECT_NEAR(sum, c.sum, 1e-9);
        // A point 0.003 into a range of 4 is within 0.004 of the start.
        double p[3];
        point_at(loop, 0.003, p);
        Gco_pcurve *restarted = reinterpret_cast<Gco_pcurve *>(1);
        EXPECT_EQ(restart_closed_pcurve(loop, p, &restarted), 0);
        EXPECT_EQ(restarted, nullptr);
        free_pcurve(&loop);
    }
    Gco_pcurve *open = uv_polyline({0, 0, 1, 0, 1, 1});
    const double p[3] = {1, 0, 0};
    Gco_pcurve *restarted = nullptr;
    EXPECT_EQ(restart_closed_pcurve(open, p, &restarted), -1);
    free_pcurve(&open);
}

}  // namespace
