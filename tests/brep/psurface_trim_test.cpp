// Parametric trims of psurfaces: the trimmed or lengthened surface keeps its
// points at the same parameters (polynomial, rational, uniform and Bezier
// kinds), re-basing, the tolerance bands at the ends and at interior knots,
// collapsed sides, the per-type dispatch and the iso-line test of (u,v)
// curves.
#include "gco/gco.h"
#include "brep/face_geometry.h"
#include "geometry/patches.h"
#include "geometry/surface_eval.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A bumpy net of nrows x ncols points, so that every control point matters.
Gco_psurface *bumpy(int pu, int pv, int ncols, int nrows, char kind = 'n')
{
    std::vector<double> xyz;
    for (int i = 0; i < nrows; ++i)
        for (int j = 0; j < ncols; ++j) xyz.insert(xyz.end(), {1.0 * j, 1.5 * i, std::sin(1.3 * i + 0.7 * j) + 0.1 * i * j});
    return make_polynomial_psurface(pu, pv, ncols, nrows, xyz, kind);
}

// Points of the surface at a grid of (u, v) within the box.
std::vector<double> sample(Gco_psurface *ps, double u0, double u1, double v0, double v1)
{
    std::vector<double> uv;
    for (int a = 0; a <= 4; ++a)
        for (int b = 0; b <= 4; ++b) uv.insert(uv.end(), {u0 + (u1 - u0) * a / 4.0, v0 + (v1 - v0) * b / 4.0});
    std::vector<double> out(uv.size() / 2 * 3);
    EXPECT_EQ(eval_psurface_points(ps, static_cast<int>(uv.size() / 2), uv.data(), out.data()), 0);
    return out;
}

void expect_same(const std::vector<double> &a, const std::vector<double> &b, double tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

TEST(PsurfaceTrim, TrimmedSurfaceKeepsItsPoints)
{
    struct Case {
        const char *name;
        Gco_psurface *(*make)();
        int direction;   // 1 u, 2 v
        double a, b;
        double u0, u1, v0, v1;   // the box compared
        int count;               // points in the direction afterwards
    } cases[] = {
        {"inside in u", [] { return bumpy(3, 2, 7, 5); }, 1, 0.7, 3.2, 0.7, 3.2, 0, 3, 7},
        {"inside in v", [] { return bumpy(3, 2, 7, 5); }, 2, 0.4, 2.6, 0, 4, 0.4, 2.6, 5},
        // Past a side that does not collapse the end span's polynomial goes on.
        {"lengthened", [] { return bumpy(3, 2, 7, 5); }, 1, -0.5, 4.0, 0, 4, 0, 3, 7},
        {"rational cylinder", [] { return make_cylinder_psurface(2.0, 3.0); }, 1, 0.3, 3.55, 0.3, 3.55, 0, 1, 9},
        {"rational lengthened", [] { return make_cylinder_psurface(2.0, 3.0); }, 2, -0.5, 1.25, 0, 4, 0, 1, 2},
        // Uniform and Bezier nets keep their shape at the cut's parameters.
        {"uniform kind", [] { return bumpy(3, 2, 7, 5, 's'); }, 1, 1.3, 2.9, 1.3, 2.9, 0, 3, 5},
        {"Bezier kind", [] { return bumpy(3, 2, 4, 3, 'z'); }, 2, 0.25, 0.8, 0, 1, 0.25, 0.8, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_psurface *ps = c.make();
        const std::vector<double> before = sample(ps, c.u0, c.u1, c.v0, c.v1);
        const int status = c.direction == 1 ? trim_psurface_u(ps, c.a, c.b) : trim_psurface_v(ps, c.a, c.b);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ps->type, 'n');
        EXPECT_EQ(c.direction == 1 ? ps->ncols : ps->nrows, c.count);
        const double *k = c.direction == 1 ? ps->uknots : ps->vknots;
        const int nk = c.direction == 1 ? ps->ncols + ps->degree_u - 1 : ps->nrows + ps->degree_v - 1;
        EXPECT_NEAR(k[0], c.a, 1e-12);
        EXPECT_NEAR(k[nk - 1], c.b, 1e-12);
        expect_same(sample(ps, c.u0, c.u1, c.v0, c.v1), before, 1e-9);
        free_psurface(&ps);
    }
}

TEST(PsurfaceTrim, RebasedTrimStartsAtZero)
{
    Gco_psurface *ps = bumpy(2, 3, 5, 7);   // v knots 0 .. 4
    const std::vector<double> before = sample(ps, 0, 3, 2.5, 4.0);
    ASSERT_EQ(trim_psurface_v_rebased(ps, 2.5, 4.0), 0);
    const int nk = ps->nrows + ps->degree_v - 1;
    EXPECT_DOUBLE_EQ(ps->vknots[0], 0.0);
    EXPECT_NEAR(ps->vknots[nk - 1], 1.5, 1e-12);
    expect_same(sample(ps, 0, 3, 0.0, 1.5), before, 1e-9);
    free_psurface(&ps);
}

TEST(PsurfaceTrim, EndsNearTheRangeAndNearKnots)
{
    // Within 1e-8 of the range at both ends: nothing changes, flags included.
    Gco_psurface *ps = bumpy(3, 2, 7, 5);
    ps->uclosed = 1;
    ps->degenerate_codes = 1;
    ASSERT_EQ(trim_psurface_u(ps, 4e-9, 4.0 - 4e-9), 0);
    EXPECT_EQ(ps->uclosed, 1);
    EXPECT_EQ(ps->degenerate_codes, 1);
    // 5e-8 of the range from the start: no cut, but flags and caches go.
    ASSERT_EQ(trim_psurface_u(ps, 4.0 * 5e-8, 4.0), 0);
    EXPECT_EQ(ps->ncols, 7);
    EXPECT_EQ(ps->uclosed, 0);
    EXPECT_EQ(ps->degenerate_codes, 0);
    EXPECT_DOUBLE_EQ(ps->uknots[0], 0.0);
    // Too short a range is refused with the surface unchanged.
    EXPECT_EQ(trim_psurface_u(ps, 1.0, 1.0 + 1e-5), -1);
    EXPECT_EQ(ps->ncols, 7);

    // 1e-9 of the range from the simple interior knot 2: the knot takes the
    // cut (two insertions, not three) and the new start is the requested value.
    const double a = 2.0 + 4e-9;
    ASSERT_EQ(trim_psurface_u(ps, a, 4.0), 0);
    EXPECT_EQ(ps->ncols, 5);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(ps->uknots[i], a);
    free_psurface(&ps);
}

TEST(PsurfaceTrim, CollapsedSideIsNotCut)
{
    // The sphere's first and last rows are its poles: v is clamped there.
    Gco_psurface *ps = make_sphere_psurface(1.0);
    const std::vector<double> before = sample(ps, 0, 4, 0, 1.5);
    ASSERT_EQ(trim_psurface_v(ps, -0.5, 1.5), 0);
    EXPECT_DOUBLE_EQ(ps->vknots[0], 0.0);
    EXPECT_NEAR(ps->vknots[ps->nrows + ps->degree_v - 2], 1.5, 1e-12);
    expect_same(sample(ps, 0, 4, 0, 1.5), before, 1e-9);
    free_psurface(&ps);
}

TEST(PsurfaceTrim, KnotInsertionKeepsTheShape)
{
    Gco_psurface *ps = make_cylinder_psurface(1.0, 2.0);
    const int nc = ps->ncols, nr = ps->nrows;
    std::vector<double> net, w;
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            net.insert(net.end(), ps->rows[r] + 4 * c, ps->rows[r] + 4 * c + 3);
            w.push_back(ps->rows[r][4 * c + 3]);
        }
    net.resize(3 * (nc + 2) * nr);
    w.resize((nc + 2) * nr);
    std::vector<double> k(ps->uknots, ps->uknots + nc + 1);
    k.resize(nc + 3);
    int cols = nc;
    ASSERT_EQ(insert_psurface_knot_u(net.data(), &cols, nr, 2, k.data(), 1, w.data(), 1.5, 2), 0);
    ASSERT_EQ(cols, nc + 2);
    const double want[] = {0, 0, 1, 1, 1.5, 1.5, 2, 2, 3, 3, 4, 4};
    for (int i = 0; i < cols + 1; ++i) EXPECT_DOUBLE_EQ(k[i], want[i]) << i;
    std::vector<double> pts;
    for (int i = 0; i < cols * nr; ++i) pts.insert(pts.end(), {net[3 * i], net[3 * i + 1], net[3 * i + 2], w[i]});
    const double vk[2] = {0, 1}, origin[3] = {0, 0, 0};
    Gco_psurface *after =
        create_psurface(GCO_CREATE_PSURFACE_N, 2, 1, cols, nr, pts.data(), 0.0, k.data(), vk, origin, 0, 0, 1);
    expect_same(sample(after, 0, 4, 0, 1), sample(ps, 0, 4, 0, 1), 1e-12);
    free_psurface(&after);
    free_psurface(&ps);
}

TEST(PsurfaceTrim, DispatchByType)
{
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Gco_rsurface rsurface{};
    rsurface.gco_type = GCO_RSURFACE;
    Gco_point point{GCO_POINT, 0, 0, 0};
    struct Case {
        const char *name;
        Surface_record record;
        int u, v;
    } cases[] = {
        {"plane", Surface_record(GCO_PLANE, &plane), 0, 0},
        {"ruled surface in v", Surface_record(GCO_RSURFACE, &rsurface), -1, -1},
        {"not a surface", Surface_record(GCO_POINT, &point), -1, -1},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_surface_v(&c.record.data, 0, -5.0, 5.0), c.v);
        if (c.record.header.entity_type != GCO_RSURFACE) {
            EXPECT_EQ(trim_surface_u(&c.record.data, 0, -5.0, 5.0), c.u);
        }
    }
    Gco_psurface *ps = bumpy(3, 2, 7, 5);
    Surface_record r(GCO_PSURFACE, ps);
    EXPECT_EQ(trim_surface_u(&r.data, 0, 1.0, 3.0), 0);
    EXPECT_EQ(ps->ncols, 5);
    free_psurface(&ps);
}

TEST(UvIsoCurve, Classification)
{
    struct Case {
        const char *name;
        std::vector<double> xy;   // control points
        int kind;
        double value, start, end;
    } cases[] = {
        {"constant u", {0.3, 0.2, 0.3 + 5e-6, 0.5, 0.3, 0.7}, 1, 1.3, 2.2, 2.7},
        {"constant v running back", {0.9, 0.4, 0.5, 0.4, 0.1, 0.4}, 2, 2.4, 1.9, 1.1},
        {"tiny, moving in u", {0.0, 0.0, 8e-6, 1e-8}, 2, 2.0, 1.0, 1.0 + 8e-6},
        {"tiny, no clear direction", {0.0, 0.0, 5e-6, 4e-6}, 0, 0, 0, 0},
        {"diagonal", {0.0, 0.0, 1.0, 1.0}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> pts;
        for (size_t i = 0; i < c.xy.size(); i += 2) pts.insert(pts.end(), {c.xy[i], c.xy[i + 1], 0.0, 1.0});
        const int n = static_cast<int>(pts.size() / 4);
        std::vector<double> knots;
        for (int i = 0; i < n; ++i) knots.push_back(i);
        const double origin[3] = {1.0, 2.0, 0.0};
        const double extents[2] = {0.0, n - 1.0};
        Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, 1, n, pts.data(), knots.data(), origin, 0, extents);
        ASSERT_NE(pc, nullptr);
        int kind = -1;
        double value = 0, start = 0, end = 0;
        EXPECT_EQ(classify_uv_iso_pcurve(pc, &kind, &value, &start, &end), c.kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_NEAR(value, c.value, 1e-12);
        EXPECT_NEAR(start, c.start, 1e-12);
        EXPECT_NEAR(end, c.end, 1e-12);
        free_pcurve(&pc);
    }
}

}  // namespace
