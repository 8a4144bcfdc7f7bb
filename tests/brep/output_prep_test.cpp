// Face preparation for output on small models built in code: rational flags,
// the face dump, uv gap closing, analytic surfaces as psurfaces, surface
// trims to faces, sliver removal, the partial-degeneracy driver, the open
// solid of a closed surface, fitted edge curves, uv polygon crossings and
// the feature report.
#include "brep/brep.h"
#include "brep/conversion_services.h"
#include "brep/face_edge.h"
#include "brep/face_geometry.h"
#include "brep/face_split.h"
#include "brep/facet.h"
#include "brep/output_prep.h"
#include "brep/solid_checks.h"

#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace output_prep_test {

class OutputPrep : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("prep.txt", false);
    }
    // The progress text's lines, without category prefixes.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        std::string text = progress_text(), line;
        for (char c : text) {
            if (c != '\n') {
                line += c;
                continue;
            }
            out.push_back(line);
            line.clear();
        }
        return out;
    }
    bool has_line(const std::string &wanted)
    {
        for (const std::string &l : lines())
            if (l.find(wanted) != std::string::npos) return true;
        return false;
    }
};

template <typename T> T *entity(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

void set_line(Gco_face *f, int slot, double u0, double v0, double u1, double v1)
{
    if (f->edgecurve[slot]) free_pcurve(&f->edgecurve[slot]);
    ASSERT_NE(create_uv_line_pcurve(u0, v0, u1, v1, &f->edgecurve[slot]), nullptr);
}

// A face of one loop whose slots hold the uv lines of the closed polygon uv.
int polygon_face(Test_block &b, int surface, const std::vector<double> &uv)
{
    const int n = static_cast<int>(uv.size()) / 2;
    std::vector<Slot> loop(static_cast<size_t>(n), Slot{0, 1});
    const int face = add_face(b, surface, {loop});
    Gco_face *f = entity<Gco_face>(b, face);
    for (int k = 0; k < n; ++k)
        set_line(f, k, uv[2 * k], uv[2 * k + 1], uv[2 * ((k + 1) % n)], uv[2 * ((k + 1) % n) + 1]);
    return face;
}

// A face of one loop whose slots hold the uv lines {u0, v0, u1, v1} given,
// which need not meet.
int lines_face(Test_block &b, int surface, const std::vector<std::array<double, 4>> &lines)
{
    const int face = add_face(b, surface, {std::vector<Slot>(lines.size(), Slot{0, 1})});
    Gco_face *f = entity<Gco_face>(b, face);
    for (size_t k = 0; k < lines.size(); ++k)
        set_line(f, static_cast<int>(k), lines[k][0], lines[k][1], lines[k][2], lines[k][3]);
    return face;
}

// A degree 1 x 1 psurface with ncols x nrows points (x, y, z per point,
// row after row) and explicit knots.
int add_linear_psurface(Test_block &b, int ncols, int nrows, const std::vector<double> &xyz,
                        const std::vector<double> &uknots, const std::vector<double> &vknots)
{
    std::vector<double> p;
    for (size_t i = 0; i < xyz.size(); i += 3) p.insert(p.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 1.0});
    const double origin[3] = {0, 0, 0};
    Gco_psurface *ps = create_psurface(802, 1, 1, ncols, nrows, p.data(), 0.0, uknots.data(), vknots.data(), origin);
    EXPECT_NE(ps, nullptr);
    return b.add(GCO_PSURFACE, ps);
}

// The unit square z = 0 as a psurface with u knots 0 .. 1.
int add_flat_psurface(Test_block &b)
{
    return add_linear_psurface(b, 2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1}, {0, 1});
}

double uv_extreme(const Gco_face *f, int k, bool high)
{
    double box[4];
    EXPECT_EQ(face_uv_extents(f, box), 0);
    return box[k + (high ? 2 : 0)];
}

// ---- rational flags -------------------------------------------------------------------------------------

TEST_F(OutputPrep, RationalFlagFollowsWeightsBeyondOneInTenToTheEight)
{
    struct Case {
        double odd_weight;
        int rational;
    } cases[] = {{1.000000005, 0}, {1.00000002, 1}, {0.99999998, 1}, {1.0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.odd_weight);
        Test_block b;
        const double pts[12] = {0, 0, 0, 1.000000005, 1, 0, 0, c.odd_weight, 2, 0, 0, 1.000000005};
        const double knots[4] = {0, 0, 1, 1}, origin[3] = {0, 0, 0}, ext[2] = {0, 1};
        const int curve = b.add(GCO_PCURVE, create_pcurve(702, 2, 3, pts, knots, origin, 0, ext, 0, 1 - c.rational));
        const double net[16] = {0, 0, 0, 1, 1, 0, 0, c.odd_weight, 0, 1, 0, 1, 1, 1, 0, 1};
        const double k[2] = {0, 1};
        const int surface = b.add(GCO_PSURFACE, create_psurface(802, 1, 1, 2, 2, net, 0.0, k, k, origin));
        EXPECT_EQ(update_rational_flag(b.data(), curve), 0);
        EXPECT_EQ(update_rational_flag(b.data(), surface), 0);
        EXPECT_EQ(entity<Gco_pcurve>(b, curve)->rational, c.rational);
        EXPECT_EQ(entity<Gco_psurface>(b, surface)->rational, c.rational);
    }
}

TEST_F(OutputPrep, SewingToleranceIsTheFirstValueOfItsAttribute)
{
    Test_block b;
    const int solid = add_solid(b, {});
    double tol = -1.0;
    // No attribute list, then a list without the attribute: nothing read.
    EXPECT_EQ(get_sewing_tolerance_attribute(b.data(), solid, &tol), 0);
    add_double_attribute(b.data(), solid, 5001, "EDGE_TOL", 7.0);
    EXPECT_EQ(get_sewing_tolerance_attribute(b.data(), solid, &tol), 0);
    EXPECT_EQ(tol, -1.0);
    add_double_attribute(b.data(), solid, 70904, "SEWING_TOLERANCE", 0.025);
    add_double_attribute(b.data(), solid, 70904, "SEWING_TOLERANCE", 0.5);
    EXPECT_EQ(get_sewing_tolerance_attribute(b.data(), solid, &tol), 1);
    EXPECT_EQ(tol, 0.025);
}

// ---- face dump --------------------------------------------------------------------------------------------

TEST_F(OutputPrep, FaceDumpWithoutTagOrLoopsPrintsTheSurfaceGrid)
{
    Test_block b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, x, y);
    Gco_face *f = create_face(0);
    f->surfid = plane;
    const int face = b.add(GCO_FACE, f);
    print_face_data(b.data(), face);
    const std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 14u) << progress_text();
    EXPECT_NE(l[0].find("Data for Face: gco id " + std::to_string(face)), std::string::npos);
    EXPECT_NE(l[1].find("  Face has no edge data"), std::string::npos);
    EXPECT_NE(l[2].find("Points from Face surface instead:"), std::string::npos);
    for (int k = 3; k < 12; ++k) EXPECT_NE(l[k].find("   "), std::string::npos) << l[k];
    EXPECT_NE(l[12].find("Face has no edges"), std::string::npos);
    EXPECT_NE(l[13].find("---------------------- END ---------------------------"), std::string::npos);
}

TEST_F(OutputPrep, FaceDumpNamesTheTagAndPrintsEdgeEnds)
{
    Test_block b;
    const Brep_model box = build_box(b);
    const int face = box.faces[0];
    // A hostile TAG longer than any buffer is cut, not overrun.
    ASSERT_EQ(add_tag_attribute(b.data(), face, std::string(600, 'Q').c_str()), 0);
    print_face_data(b.data(), face);
    EXPECT_TRUE(has_line("Data for Face: QQQQ"));
    EXPECT_TRUE(has_line("Dumping end points of any 3D edges ..."));
    int starts = 0;
    for (const std::string &line : lines()) starts += line.find("  Edge start   =") != std::string::npos;
    EXPECT_EQ(starts, 4);
    EXPECT_TRUE(has_line("---------------------- END"));
}

// ---- uv gap closing ----------------------------------------------------------------------------------------

TEST_F(OutputPrep, UvGapsCloseAtTangentMeetingsAndOnTheBoundary)
{
    Test_block b;
    const int surface = add_flat_psurface(b);
    // Slot 0 ends at (0.5, 0.3) heading +u; slot 1 starts 0.005 further on in
    // u heading +v: the lines meet at u = 0.5 + ... the line of slot 1's
    // first leg, u = 0.505 being its own u.
    const int face = add_face(b, surface, {{{0, 1}, {0, 1}, {0, 1}}});
    Gco_face *f = entity<Gco_face>(b, face);
    set_line(f, 0, 0.2, 0.3, 0.5, 0.3);
    set_line(f, 1, 0.505, 0.3, 0.505, 0.6);
    set_line(f, 2, 0.505, 0.6, 0.2, 0.3);
    ASSERT_EQ(check_face_uv_domains(b.data(), face), 0);
    double end0[6], start1[6];
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], end0), 0);
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[1], start1), 0);
    // Slot 1 is a u-iso line and slot 0 is not: both ends take its u.
    EXPECT_DOUBLE_EQ(end0[3], 0.505);
    EXPECT_DOUBLE_EQ(start1[0], 0.505);

    // A meeting within 1e-8 of the boundary goes exactly onto it.
    set_line(f, 0, 0.2, 0.3, 1e-9, 0.6);
    set_line(f, 1, 0.0, 0.6, 0.3, 0.9);
    set_line(f, 2, 0.3, 0.9, 0.2, 0.3);
    ASSERT_EQ(check_face_uv_domains(b.data(), face), 0);
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], end0), 0);
    EXPECT_EQ(end0[3], 0.0);

    // A slot without a curve is passed over, its neighbours left alone.
    free_pcurve(&f->edgecurve[1]);
    set_line(f, 0, 0.2, 0.3, 0.5, 0.3);
    EXPECT_EQ(check_face_uv_domains(b.data(), face), 0);
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], end0), 0);
    EXPECT_DOUBLE_EQ(end0[3], 0.5);
}

TEST_F(OutputPrep, UvGapBetweenSlantedLinesClosesAtTheirIntersection)
{
    Test_block b;
    const int surface = add_flat_psurface(b);
    const int face = add_face(b, surface, {{{0, 1}, {0, 1}, {0, 1}}});
    Gco_face *f = entity<Gco_face>(b, face);
    // Two slanted lines whose ends differ by 0.005 in u meet where their
    // tangents cross: slot 0 along v = u - 0.2, slot 1 along v = 0.9 - u.
    set_line(f, 0, 0.3, 0.1, 0.55, 0.35);
    set_line(f, 1, 0.545, 0.355, 0.3, 0.6);
    set_line(f, 2, 0.3, 0.6, 0.3, 0.1);
    ASSERT_EQ(check_face_uv_domains(b.data(), face), 0);
    double a[6], c[6];
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], a), 0);
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[1], c), 0);
    EXPECT_NEAR(a[3], 0.55, 1e-12);
    EXPECT_NEAR(c[0], 0.55, 1e-12);
    EXPECT_NEAR(a[4], 0.35, 1e-12);
    EXPECT_NEAR(c[1], 0.35, 1e-12);
}

TEST_F(OutputPrep, UvGapAfterAMovedStartKeepsTheIsoKindTheCurveHadBefore)
{
    // Slots 0 and 1 are u-iso lines 0.004 apart, slot 2 is slanted. Joint
    // 0-1 takes the mean 0.502 for slot 1's start, after which slot 1 no
    // longer runs along constant u; it still counts as the u-iso line it
    // was, so joint 1-2 takes its end u 0.504, not the mean 0.505.
    Test_block b;
    const int face = lines_face(b, add_flat_psurface(b), {{0.5, 0.1, 0.5, 0.5}, {0.504, 0.5, 0.504, 0.9},
                                                         {0.506, 0.9, 0.5, 0.1}});
    const Gco_face *f = entity<Gco_face>(b, face);
    ASSERT_EQ(check_face_uv_domains(b.data(), face), 0);
    double e0[6], e1[6], e2[6];
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], e0), 0);
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[1], e1), 0);
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[2], e2), 0);
    EXPECT_DOUBLE_EQ(e0[3], 0.502);
    EXPECT_DOUBLE_EQ(e1[0], 0.502);
    EXPECT_DOUBLE_EQ(e1[3], 0.504);
    EXPECT_DOUBLE_EQ(e2[0], 0.504);
}

// The curves of a joint hold it relative to their own origins: prev's
// origin lies far from it (0.8) and cannot hold 0.2 itself, so the joint
// takes the value prev holds and the two ends meet exactly.
TEST_F(OutputPrep, UvJointOfCurvesWithFarOriginsMeetsExactly)
{
    Test_block b;
    const int face = add_face(b, add_flat_psurface(b), {{{0, 1}, {0, 1}, {0, 1}}});
    Gco_face *f = entity<Gco_face>(b, face);
    // Each line stored relative to its first point, as a read gives it.
    auto line = [](double u0, double v0, double u1, double v1) {
        const double pts[8] = {0, 0, 0, 1, u1 - u0, v1 - v0, 0, 1}, knots[2] = {0, 1}, origin[3] = {u0, v0, 0},
                     extents[2] = {0, 1};
        return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, pts, knots, origin, 0, extents);
    };
    f->edgecurve[0] = line(0.8, 0.3, 0.19999999999999996, 0.3);
    f->edgecurve[1] = line(0.2, 0.3, 0.1, 0.6);
    f->edgecurve[2] = line(0.1, 0.6, 0.8, 0.3);
    ASSERT_EQ(check_face_uv_domains(b.data(), face), 0);
    const Gco_pcurve *prev = f->edgecurve[0], *cur = f->edgecurve[1];
    const double end = prev->origin[0] + prev->points[4], start = cur->origin[0] + cur->points[0];
    EXPECT_EQ(end, start);
    EXPECT_NEAR(start, 0.2, 1e-15);
}

// ---- analytic surfaces as psurfaces ----------------------------------------------------------------------------

TEST_F(OutputPrep, PlaneAndCylinderFacesBecomePsurfacesOverTheirExtents)
{
    Test_block b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, x, y);
    const int pf = polygon_face(b, plane, {0.25, 0.5, 2.0, 0.5, 2.0, 1.5, 0.25, 1.5});
    Gco_psurface *ps = nullptr;
    ASSERT_EQ(convert_face_analytic_surface(b.data(), pf, &ps), 0);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->degree_u, 1);
    EXPECT_EQ(ps->degree_v, 1);
    double corner[3], uv[2] = {0.25, 0.5};
    const int tmp = b.add(GCO_PSURFACE, ps);
    double range[4];
    get_surface_uv_range(b.data(), tmp, range);
    uv[0] = range[2], uv[1] = range[3];
    ASSERT_EQ(eval_surface_points(b.data(), tmp, 1, uv, corner), 0);
    EXPECT_NEAR(corner[0], 2.0, 1e-9);
    EXPECT_NEAR(corner[1], 1.5, 1e-9);
    // The face and its plane are as they were.
    EXPECT_EQ(b.data()[plane].header->entity_type, GCO_PLANE);

    // A cylinder face of no height in v is converted over a box 0.01 wide.
    const int cyl = add_cylinder_surface(b, 1.0);
    const int cf = polygon_face(b, cyl, {0.0, 1.0, 1.0, 1.0});
    Gco_psurface *cps = nullptr;
    ASSERT_EQ(convert_face_analytic_surface(b.data(), cf, &cps), 0);
    const int ctmp = b.add(GCO_PSURFACE, cps);
    get_surface_uv_range(b.data(), ctmp, range);
    double p0[3], p1[3];
    const double lo[2] = {range[0], range[1]}, hi[2] = {range[0], range[3]};
    ASSERT_EQ(eval_surface_points(b.data(), ctmp, 1, lo, p0), 0);
    ASSERT_EQ(eval_surface_points(b.data(), ctmp, 1, hi, p1), 0);
    // The two ends of the psurface's v range lie 0.01 radians apart on the unit circle.
    EXPECT_NEAR(std::hypot(p1[0] - p0[0], p1[1] - p0[1]), 2.0 * std::sin(0.005), 1e-9);
}

TEST_F(OutputPrep, OtherSurfaceKindsConvertOrFail)
{
    Test_block b;
    const int ps = add_flat_psurface(b);
    const int face = polygon_face(b, ps, {0.1, 0.1, 0.9, 0.1, 0.9, 0.9});
    Gco_psurface *copy = nullptr;
    ASSERT_EQ(convert_face_analytic_surface(b.data(), face, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, entity<Gco_psurface>(b, ps));
    free_psurface(&copy);
    // Not a face: -1 and nothing made.
    EXPECT_EQ(convert_face_analytic_surface(b.data(), ps, &copy), -1);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(OutputPrep, FailedExtentCurvesLeaveTheFaceAsItCame)
{
    Test_block b;
    const Brep_model box = build_box(b);
    const int face = box.faces[0];
    Gco_face *f = entity<Gco_face>(b, face);
    // An edge whose curve is a point: no uv curve can be made for it.
    const double at[3] = {1, 0, 0};
    entity<Gco_edge>(b, f->edgeptr[1])->curvid = b.add(GCO_POINT, create_point(101, at));
    const int he = b.data()[face].he_id;
    ASSERT_EQ(f->edgecurve[0], nullptr);
    Gco_psurface *ps = nullptr;
    EXPECT_EQ(convert_face_analytic_surface(b.data(), face, &ps), -1);
    EXPECT_EQ(ps, nullptr);
    EXPECT_EQ(b.data()[face].he_id, he);
    for (int s = 0; s < f->nedges[0]; ++s) EXPECT_EQ(f->edgecurve[s], nullptr) << s;
}

// ---- surface trims ----------------------------------------------------------------------------------------

TEST_F(OutputPrep, PsurfaceTrimsKeepTheFaceParametersWithAMargin)
{
    struct Case {
        double umin, umax;
        double knot_lo, knot_hi;
    } cases[] = {
        {0.2, 0.4, 0.19, 0.41},   // both ends move, by 1% of the range beyond the face
        {0.02, 0.4, 0.0, 0.41},   // within 5% of the low end: it stays
        {0.02, 0.97, 0.0, 1.0},   // 95% used: no cut
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.umin);
        Test_block b;
        const int surface = add_flat_psurface(b);
        const int face = polygon_face(b, surface, {c.umin, 0.0, c.umax, 0.0, c.umax, 1.0, c.umin, 1.0});
        ASSERT_EQ(trim_face_surface_to_domain(b.data(), face), 0);
        const Gco_psurface *ps = entity<Gco_psurface>(b, surface);
        ASSERT_NE(ps->uknots, nullptr);
        const int nk = ps->ncols + ps->degree_u - 1;
        EXPECT_NEAR(ps->uknots[0], c.knot_lo, 1e-12);
        EXPECT_NEAR(ps->uknots[nk - 1], c.knot_hi, 1e-12);
        // The face's corner still maps onto the same point.
        double uv[2] = {c.umax, 1.0}, p[3];
        ASSERT_EQ(eval_surface_points(b.data(), surface, 1, uv, p), 0);
        EXPECT_NEAR(p[0], c.umax, 1e-9);
    }
}

TEST_F(OutputPrep, ClosedPsurfaceFaceOnePeriodBelowIsShiftedAndCut)
{
    Test_block b;
    // A square tube closed in u over [0, 1]: five columns, the last on the first.
    const int surface = add_linear_psurface(
        b, 5, 2, {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, -1, 0, 1, 0, -1, 1, 1, 0, 1},
        {0, 0.25, 0.5, 0.75, 1}, {0, 1});
    int uc = 0, vc = 0;
    double dom[4];
    ASSERT_EQ(check_surface_closed(b.data(), surface, &uc, &vc, dom), 0);
    ASSERT_EQ(uc, 1);
    const int face = polygon_face(b, surface, {-0.8, 0.0, -0.6, 0.0, -0.6, 1.0, -0.8, 1.0});
    ASSERT_EQ(trim_face_surface_to_domain(b.data(), face), 0);
    const Gco_psurface *ps = entity<Gco_psurface>(b, surface);
    EXPECT_NEAR(ps->uknots[0], 0.19, 1e-12);
    EXPECT_NEAR(ps->uknots[ps->ncols + ps->degree_u - 2], 0.41, 1e-12);
    EXPECT_EQ(ps->uclosed, 0);
    const Gco_face *f = entity<Gco_face>(b, face);
    EXPECT_NEAR(uv_extreme(f, 0, false), 0.2, 1e-12);
    EXPECT_NEAR(uv_extreme(f, 0, true), 0.4, 1e-12);
}

TEST_F(OutputPrep, ClosedAnalyticFaceOnePeriodAwayKeepsItsUvCurves)
{
    // Cylinders, cones, spheres and tori are never cut: a face lying one
    // period below the range of a closed direction keeps its uv curves
    // where they are, since its surface stays closed there.
    const std::vector<std::function<int(Test_block &)>> surfaces = {
        [](Test_block &b) { return add_cylinder_surface(b, 1.0); },
        [](Test_block &b) { return add_cone_surface(b, 1.0, 0.3); },
        [](Test_block &b) { return add_sphere_surface(b, 1.0); },
        [](Test_block &b) { return add_torus_surface(b, 3.0, 1.0); },
    };
    for (size_t i = 0; i < surfaces.size(); ++i) {
        SCOPED_TRACE(i);
        Test_block b;
        const int surface = surfaces[i](b);
        int uc = 0, vc = 0;
        double dom[4], range[4];
        ASSERT_EQ(check_surface_closed(b.data(), surface, &uc, &vc, dom), 0);
        get_surface_uv_range(b.data(), surface, range);
        ASSERT_TRUE(uc || vc);
        const int k = uc ? 0 : 1;
        double box[4];
        for (int d = 0; d < 2; ++d) {
            const double w = range[d + 2] - range[d], lo = d == k ? range[d] - w : range[d];
            box[d] = lo + 0.2 * w;
            box[d + 2] = lo + 0.4 * w;
        }
        const int face = polygon_face(b, surface, {box[0], box[1], box[2], box[1], box[2], box[3], box[0], box[3]});
        ASSERT_EQ(trim_face_surface_to_domain(b.data(), face), 0);
        const Gco_face *f = entity<Gco_face>(b, face);
        for (int d = 0; d < 2; ++d) {
            EXPECT_NEAR(uv_extreme(f, d, false), box[d], 1e-12) << d;
            EXPECT_NEAR(uv_extreme(f, d, true), box[d + 2], 1e-12) << d;
        }
    }
}

TEST_F(OutputPrep, PlaneFacesAndFacesWithoutCurvesAreNotTrimmed)
{
    Test_block b;
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, x, y);
    const int face = polygon_face(b, plane, {0.2, 0.2, 0.4, 0.2, 0.4, 0.4});
    const Gco_plane before = *entity<Gco_plane>(b, plane);
    EXPECT_EQ(trim_face_surface_to_domain(b.data(), face), 0);
    EXPECT_EQ(std::memcmp(&before, entity<Gco_plane>(b, plane), sizeof before), 0);

    const int surface = add_flat_psurface(b);
    const int bare = add_face(b, surface, {{{0, 1}}});
    EXPECT_EQ(trim_face_surface_to_domain(b.data(), bare), 0);
    EXPECT_NEAR(entity<Gco_psurface>(b, surface)->uknots[1], 1.0, 0.0);
}

// ---- partial degeneracy --------------------------------------------------------------------------------------

TEST_F(OutputPrep, PartialDegeneracyDriverActsOnPdegenSixOnly)
{
    for (int value : {6, 5}) {
        SCOPED_TRACE(value);
        open_progress("pdegen" + std::to_string(value) + ".txt", false);
        Test_block b;
        const int surface = add_flat_psurface(b);
        const int face = polygon_face(b, surface, {0, 0, 1, 0, 1, 1, 0, 1});
        const int solid = add_solid(b, {face});
        ASSERT_EQ(add_int_attribute(b.data(), surface, ATTR_PDEGEN, "PDEGEN", value), 0);
        int errors = 0;
        fix_partial_degeneracies(&b.block, &errors);
        EXPECT_EQ(errors, 0);
        int position = 0;
        const bool kept = find_attribute(b.data(), surface, ATTR_PDEGEN, &position) == 0;
        EXPECT_EQ(kept, value == 5);
        EXPECT_EQ(has_line("Surface edge partial degeneracy fixed for Face id " + std::to_string(face)), value == 6);
        EXPECT_EQ(entity<Gco_brep>(b, solid)->nfaces[0], 1);
        EXPECT_EQ(brep_state.degenerate_split_active, 0);
    }
}

TEST_F(OutputPrep, DegenerateSplitOfAFaceOffAPsurfaceFails)
{
    Test_block b;
    const Brep_model box = build_box(b);
    EXPECT_EQ(split_degenerate_face(&b.block, box.faces[0], 0.001), -1);
    EXPECT_EQ(brep_state.degenerate_split_active, 0);
    EXPECT_EQ(estimate_iso_split_entities(b.data(), box.faces[0], 1, 0.5), -1);
}

TEST_F(OutputPrep, IsoSplitSortErrorRepeatsAtEverySideChangeAfterTheFirst)
{
    // A loop around the unit square cut at v = 0.5: slots 0-2 below the
    // line, 3-5 above it; the side changes are met at slot 0 (from slot 5)
    // and at slot 3 (from slot 2). Once one junction lies off the line,
    // every later side change reports it again.
    struct Case {
        double v5_end, v3_start;
        int messages;
    };
    for (const Case c : {Case{0.6, 0.5, 2}, Case{0.5, 0.6, 1}}) {
        SCOPED_TRACE(c.messages);
        open_progress("iso_sort" + std::to_string(c.messages) + ".txt", false);
        Test_block b;
        const int face = lines_face(b, add_flat_psurface(b),
                                    {{0, 0.5, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0.5}, {1, c.v3_start, 1, 1},
                                     {1, 1, 0, 1}, {0, 1, 0, c.v5_end}});
        int next = b.block.num_ents, nnew = -1, *ids = nullptr;
        EXPECT_EQ(build_iso_split_faces(&b.block, face, &next, 2, 0.5, 5e-6, &nnew, &ids), -1);
        EXPECT_EQ(nnew, 0);
        int count = 0;
        for (const std::string &l : lines()) count += l.find("Error in sort of iso split face edges") != std::string::npos;
        EXPECT_EQ(count, c.messages);
        std::free(ids);
    }
}

TEST_F(OutputPrep, IsoSplitEstimateCountsCrossingsOfTheFirstCurve)
{
    Test_block b;
    const int surface = add_flat_psurface(b);
    const int face = polygon_face(b, surface, {0.1, 0.2, 0.9, 0.2, 0.9, 0.8});
    // The first curve runs from u 0.1 to 0.9 at v 0.2.
    EXPECT_EQ(estimate_iso_split_entities(b.data(), face, 1, 0.5), 10);
    EXPECT_EQ(estimate_iso_split_entities(b.data(), face, 1, 2.0), 0);
    EXPECT_EQ(estimate_iso_split_entities(b.data(), face, 2, 0.2), 10);
    EXPECT_EQ(estimate_iso_split_entities(b.data(), face, 3, 0.2), 0);
    // The line missing the face splits nothing.
    int next = b.block.num_ents, nnew = -1;
    int *ids = nullptr;
    EXPECT_EQ(split_face_at_iso_line(&b.block, face, 1, 1.5, &next, &nnew, &ids), 0);
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(ids, nullptr);
}

// ---- open solid of a closed surface ------------------------------------------------------------------------

TEST_F(OutputPrep, OpenSolidOfACylinderHasASeamUsedTwice)
{
    Test_block b;
    const int surface = add_cylinder_surface(b, 1.0);
    int uc = 0, vc = 0;
    double dom[4];
    ASSERT_EQ(check_surface_closed(b.data(), surface, &uc, &vc, dom), 0);
    ASSERT_EQ(uc, 0);
    ASSERT_EQ(vc, 1);
    // Room for the records the solid takes.
    for (int k = 0; k < 14; ++k) b.add_slot();
    int solid = -1, next = surface + 1;
    ASSERT_EQ(create_open_solid_from_closed_surface(b.data(), surface, uc, vc, dom, &solid, &next), 0);
    int vertices = 0, edges = 0;
    for (int id = surface + 1; id < next; ++id) {
        const int t = b.data()[id].header ? b.data()[id].header->entity_type : 0;
        vertices += t == GCO_VERTEX;
        edges += t == GCO_EDGE;
    }
    EXPECT_EQ(vertices, 2);
    EXPECT_EQ(edges, 3);
    const int face = next - 1;
    const Gco_face *f = entity<Gco_face>(b, face);
    ASSERT_EQ(f->nedges[0], 4);
    // Seam, circle at u = 1, seam reversed, circle at u = 0.
    EXPECT_EQ(f->edgeptr[2], f->edgeptr[0]);
    EXPECT_EQ(f->direction[0], 1);
    EXPECT_EQ(f->direction[2], -1);
    const Gco_edge *seam = entity<Gco_edge>(b, f->edgeptr[0]);
    EXPECT_EQ(seam->nface, 2);
    EXPECT_EQ(seam->faceid[0], face);
    EXPECT_EQ(seam->faceid[1], face);
    EXPECT_EQ(b.data()[solid].header->entity_type, GCO_OPEN_SOLID);
    EXPECT_EQ(entity<Gco_brep>(b, solid)->complet, 1);
    const size_t before = progress_text().size();
    EXPECT_EQ(check_solid_topology(b.data(), solid), 0);
    EXPECT_EQ(progress_text().size(), before) << progress_text().substr(before);
}

TEST_F(OutputPrep, OpenSolidOfATorusHasOneVertex)
{
    Test_block b;
    const int surface = add_torus_surface(b, 3.0, 1.0);
    int uc = 0, vc = 0;
    double dom[4];
    ASSERT_EQ(check_surface_closed(b.data(), surface, &uc, &vc, dom), 0);
    ASSERT_EQ(uc + vc, 2);
    for (int k = 0; k < 14; ++k) b.add_slot();
    int solid = -1, next = surface + 1;
    ASSERT_EQ(create_open_solid_from_closed_surface(b.data(), surface, uc, vc, dom, &solid, &next), 0);
    int vertices = 0;
    for (int id = surface + 1; id < next; ++id)
        vertices += b.data()[id].header && b.data()[id].header->entity_type == GCO_VERTEX;
    EXPECT_EQ(vertices, 1);
    EXPECT_EQ(entity<Gco_brep>(b, solid)->complet, 0);
    // Neither closed nor too closed: refused.
    EXPECT_EQ(create_open_solid_from_closed_surface(b.data(), surface, 0, 0, dom, &solid, &next), -1);
}

// ---- fitted edge curves -------------------------------------------------------------------------------------

TEST_F(OutputPrep, FittedEdgeCurveFollowsTheSurfaceOrCollapses)
{
    Test_block b;
    const int sphere = add_sphere_surface(b, 1.0);
    double range[4];
    get_surface_uv_range(b.data(), sphere, range);
    Gco_pcurve *uv = nullptr, *curve = nullptr;
    // Along a pole every surface point is the same: no curve.
    ASSERT_NE(create_uv_line_pcurve(range[0], range[1], range[0], range[3], &uv), nullptr);
    EXPECT_EQ(fit_edge_curve_from_uv(uv, &b.data()[sphere], 1e-4, &curve), 1);
    EXPECT_EQ(curve, nullptr);
    free_pcurve(&uv);

    // A slanted line across the sphere: a cubic whose points lie on the sphere.
    const double u0 = range[0] + 0.3 * (range[2] - range[0]), u1 = range[0] + 0.7 * (range[2] - range[0]);
    ASSERT_NE(create_uv_line_pcurve(u0, 0.2, u1, 1.4, &uv), nullptr);
    ASSERT_EQ(fit_edge_curve_from_uv(uv, &b.data()[sphere], 1e-4, &curve), 0);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->degree, 3);
    const int id = b.add(GCO_PCURVE, curve);
    double ends[6], a[3], e[3];
    ASSERT_EQ(get_curve_end_points(b.data(), id, ends), 0);
    const double s0[2] = {u0, 0.2}, s1[2] = {u1, 1.4};
    ASSERT_EQ(eval_surface_points(b.data(), sphere, 1, s0, a), 0);
    ASSERT_EQ(eval_surface_points(b.data(), sphere, 1, s1, e), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(ends[c], a[c], 1e-6);
        EXPECT_NEAR(ends[3 + c], e[c], 1e-6);
    }
    for (double t : {0.1, 0.37, 0.5, 0.81}) {
        double p[3];
        const double lo = curve->knots[0], hi = curve->knots[curve->npoints + 1];
        const double param = lo + t * (hi - lo);
        ASSERT_EQ(eval_pcurve_points(curve, 1, &param, 0, p), 0);
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 2e-4) << t;
    }
    free_pcurve(&uv);
}

// ---- polygon crossings ----------------------------------------------------------------------------------------

TEST_F(OutputPrep, PolygonCrossingsCountTJunctionsNotSharedEnds)
{
    struct Case {
        std::vector<double> polygon;
        int crossings;
    } cases[] = {
        {{0, 0, 2, 0, 2, 2, 0, 2}, 0},                    // a square
        {{0, 0, 2, 2, 2, 0, 0, 2}, 1},                    // a bow tie
        {{0, 0, 1, 1, 2, 0, 2, 2, 1, 1, 0, 2}, 0},        // a figure eight touching at a shared end point
        {{0, 0, 4, 0, 4, 2, 2, 0}, 1},                    // an end on another segment's interior
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.crossings);
        int i1 = -1, i2 = -1, count = -1;
        double point[2];
        const int n = static_cast<int>(c.polygon.size()) / 2;
        EXPECT_EQ(report_polygon_self_intersections(c.polygon.data(), n, &i1, &i2, &count, point), 0);
        EXPECT_EQ(count, c.crossings);
    }
    EXPECT_TRUE(has_line("Number of intersections = 1"));
    EXPECT_TRUE(has_line("INS POI: X"));
}

// ---- feature report -------------------------------------------------------------------------------------------

TEST_F(OutputPrep, FeatureReportSortsByTheNumberInEachName)
{
    translator_options.debug_level = 21;
    gco_progress_globals.debug = 1;
    Test_block b;
    const Brep_model box = build_box(b);
    const char *names[3] = {"PAD.12", "FILLET(3)", "DRAFT"};
    int features[3];
    for (int k = 0; k < 3; ++k) {
        features[k] = add_point(b, k, 0, 0);
        ASSERT_EQ(add_tag_attribute(b.data(), features[k], names[k]), 0);
    }
    ASSERT_EQ(add_int_array_attribute(b.data(), box.faces[0], ATTR_FACE_FEATURE, "FACE_FEATURE_ATTR", 3, features), 0);
    ASSERT_EQ(add_int_array_attribute(b.data(), box.faces[1], ATTR_FACE_FEATURE, "FACE_FEATURE_ATTR", 1, features), 0);
    EXPECT_EQ(report_solid_feature_attributes(b.data(), b.block.num_ents, 1), b.block.num_ents);
    const std::string text = progress_text();
    const size_t post = text.find("(post-sort): 3 primitives stored");
    ASSERT_NE(post, std::string::npos) << text;
    const size_t draft = text.find("(DRAFT)", post), fillet = text.find("(FILLET(3))", post),
                 pad = text.find("(PAD.12)", post);
    EXPECT_LT(draft, fillet);
    EXPECT_LT(fillet, pad);
    EXPECT_NE(text.find("Primitive gco id : " + std::to_string(features[0]) + " (PAD.12) : Faces : " +
                        std::to_string(box.faces[0]) + " " + std::to_string(box.faces[1])),
              std::string::npos);
}

}  // namespace

namespace output_prep_test {

// ---- sliver faces --------------------------------------------------------------------------------------------

// A thin triangle in z = 0 (corner at the origin, long sides of length 5
// at the given angle) and a plane face on each long side, so that the long
// edges have a neighbour.
struct Sliver {
    int solid, face, long1, long2, third;
};
Sliver build_sliver(Test_block &b, double angle)
{
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, x, y);
    const double A[3] = {0, 0, 0}, B[3] = {5, 0, 0}, C[3] = {5 * std::cos(angle), 5 * std::sin(angle), 0};
    const int va = add_vertex(b, A), vb = add_vertex(b, B), vc = add_vertex(b, C);
    const int ab = add_edge(b, add_string_curve(b, {A[0], A[1], A[2], B[0], B[1], B[2]}), va, vb);
    const int bc = add_edge(b, add_string_curve(b, {B[0], B[1], B[2], C[0], C[1], C[2]}), vb, vc);
    const int ca = add_edge(b, add_string_curve(b, {C[0], C[1], C[2], A[0], A[1], A[2]}), vc, va);
    const int face = add_face(b, plane, {{{ab, 1}, {bc, 1}, {ca, 1}}});
    // Neighbours below AB and beyond CA.
    const double D[3] = {2.5, -1, 0}, E[3] = {-1, 2, 0};
    const int vd = add_vertex(b, D), ve = add_vertex(b, E);
    const int bd = add_edge(b, add_string_curve(b, {B[0], B[1], B[2], D[0], D[1], D[2]}), vb, vd);
    const int da = add_edge(b, add_string_curve(b, {D[0], D[1], D[2], A[0], A[1], A[2]}), vd, va);
    const int below = add_face(b, plane, {{{ab, -1}, {da, -1}, {bd, -1}}});
    const int ae = add_edge(b, add_string_curve(b, {A[0], A[1], A[2], E[0], E[1], E[2]}), va, ve);
    const int ec = add_edge(b, add_string_curve(b, {E[0], E[1], E[2], C[0], C[1], C[2]}), ve, vc);
    const int beyond = add_face(b, plane, {{{ca, -1}, {ec, -1}, {ae, -1}}});
    const int solid = add_solid(b, {face, below, beyond});
    return {solid, face, ab, ca, bc};
}

TEST_F(OutputPrep, ThinTriangleSliverIsRemovedAndItsLongEdgesSewn)
{
    gco_progress_globals.debug = 1;
    Test_block b;
    const double tol = 0.01;
    const Sliver s = build_sliver(b, 0.001);
    EXPECT_EQ(split_merge_face_edges(&b.block, s.solid, s.face, tol), 0) << progress_text();
    EXPECT_TRUE(has_line("attempt to merge the 3 edges in face " + std::to_string(s.face))) << progress_text();
    auto live = [&](int id) { return b.data()[id].he_id >= 0 && b.data()[id].header->entity_type == GCO_EDGE; };
    EXPECT_FALSE(live(s.third));
    EXPECT_NE(live(s.long1), live(s.long2));
    const Gco_brep *brep = entity<Gco_brep>(b, s.solid);
    EXPECT_EQ(brep->nfaces[0], 2);
    // The surviving long edge joins the two neighbours.
    const Gco_edge *sewn = entity<Gco_edge>(b, live(s.long1) ? s.long1 : s.long2);
    EXPECT_EQ(sewn->nface, 2);
    EXPECT_NE(sewn->faceid[0], s.face);
    EXPECT_NE(sewn->faceid[1], s.face);
}

TEST_F(OutputPrep, FourSidedSliverIsSplitThenMergedAway)
{
    // Sliver A B C D: the far ends of the sharp corner's edges lie 4 apart,
    // so the longer edge is split first; then the loop of five slots and
    // the loop of three are merged, and the face leaves its open solid.
    gco_progress_globals.debug = 1;
    Test_block b;
    const std::vector<double> pts = {0, 0, 0, 10, 0, 0, 10, 0.005, 0, 6, 0.004, 0,
                                     5, -5, 0, 10, 5, 0, 0, 5, 0,    15, 2, 0};
    const Brep_model m =
        build_polyhedron(b, pts, {{{0, 1, 2, 3}}, {{0, 4, 1}}, {{0, 3, 2, 5, 6}}, {{1, 7, 5, 2}}}, GCO_OPEN_SOLID);
    ASSERT_EQ(entity<Gco_brep>(b, m.solid)->nfaces[0], 4);
    EXPECT_EQ(split_merge_face_edges(&b.block, m.solid, m.faces[0], 0.01), 0) << progress_text();
    EXPECT_TRUE(has_line("attempt to split one of the edges"));
    EXPECT_TRUE(has_line("attempt to merge the 5 edges in face " + std::to_string(m.faces[0])));
    EXPECT_TRUE(has_line("attempt to merge the 3 edges in face " + std::to_string(m.faces[0])));
    const Gco_brep *brep = entity<Gco_brep>(b, m.solid);
    ASSERT_EQ(brep->nfaces[0], 3);
    for (int i = 0; i < 3; ++i) EXPECT_NE(brep->faceid[i], m.faces[0]);
}

TEST_F(OutputPrep, SliverRepairRefusals)
{
    Test_block b;
    // A face of two loops: -1 at once.
    const int surface = add_flat_psurface(b);
    const int face = add_face(b, surface, {{{0, 1}}, {{0, 1}}});
    const int solid = add_solid(b, {face});
    EXPECT_EQ(split_merge_face_edges(&b.block, solid, face, 0.01), -1);
    // A wide triangle: every corner is under 3 radians but the far ends lie apart.
    Test_block w;
    const Sliver s = build_sliver(w, 0.5);
    EXPECT_EQ(split_merge_face_edges(&w.block, s.solid, s.face, 0.01), -1);
    EXPECT_EQ(entity<Gco_face>(w, s.face)->nedges[0], 3);
    // A foot point within n of a vertex is refused.
    const double near_end[3] = {0.001, 0.0, 0.0};
    EXPECT_EQ(split_edge_at_point(&w.block, s.long1, near_end, 0.01), -1);
    // Edges that do not meet at a corner of the face are not merged.
    EXPECT_EQ(merge_adjacent_edges(w.data(), s.long1, s.long1, s.face, 0.01), -1);
}

TEST_F(OutputPrep, EdgeSplitAtAPointAddsCurveEdgeAndVertex)
{
    Test_block b;
    const Sliver s = build_sliver(b, 0.5);
    Gco_face *f = entity<Gco_face>(b, s.face);
    set_line(f, 0, 0, 0, 5, 0);
    const int before = b.block.num_ents;
    const double mid[3] = {2.0, 0.001, 0.0};
    ASSERT_EQ(split_edge_at_point(&b.block, s.long1, mid, 0.01), 0);
    ASSERT_EQ(b.block.num_ents, before + 3);
    f = entity<Gco_face>(b, s.face);
    ASSERT_EQ(f->nedges[0], 4);
    EXPECT_EQ(f->edgeptr[0], s.long1);
    EXPECT_EQ(f->edgeptr[1], before + 1);
    const Gco_vertex *v = entity<Gco_vertex>(b, before + 2);
    EXPECT_NEAR(v->org[0], 2.0, 1e-9);
    EXPECT_NEAR(v->org[1], 0.0, 1e-9);
    double ends[6];
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], ends), 0);
    EXPECT_NEAR(ends[3], 2.0, 1e-6);
}

}  // namespace

namespace output_prep_test {

// ---- faces for facetting ----------------------------------------------------------------------------------

// 3D points of every slot's uv curve start on the face's surface.
std::vector<double> slot_start_points(Test_block &b, int face)
{
    const Gco_face *f = entity<Gco_face>(b, face);
    std::vector<double> out;
    for (int l = 0, s = 0; l < f->ndom; ++l)
        for (int p = 0; p < f->nedges[l]; ++p, ++s) {
            double ends[6], xyz[3];
            EXPECT_EQ(get_pcurve_end_points(f->edgecurve[s], ends), 0);
            const double uv[2] = {ends[0], ends[1]};
            EXPECT_EQ(eval_surface_points(b.data(), f->surfid, 1, uv, xyz), 0);
            out.insert(out.end(), xyz, xyz + 3);
        }
    return out;
}

TEST_F(OutputPrep, RevolvedSurfacesReplaceAnalyticOnesWithTheFaceMapped)
{
    struct Case {
        const char *name;
        std::function<Brep_model(Test_block &)> build;
        int (*convert)(Gco_data *, int, int);
    } cases[] = {
        {"cylinder", [](Test_block &b) { return build_cylinder(b); }, convert_cylinder_face_to_srev},
        {"sphere cap", [](Test_block &b) { return build_sphere_face(b, false); }, convert_sphere_face_to_srev},
        {"torus strip", [](Test_block &b) { return build_torus_face(b); }, convert_torus_face_to_srev},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_block b;
        const Brep_model m = c.build(b);
        const int face = m.faces[0];
        ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
        const std::vector<double> before = slot_start_points(b, face);
        const int surface = entity<Gco_face>(b, face)->surfid;
        ASSERT_EQ(c.convert(b.data(), face, surface), 0);
        EXPECT_EQ(b.data()[surface].header->entity_type, GCO_SREVOLUTION);
        const std::vector<double> after = slot_start_points(b, face);
        ASSERT_EQ(after.size(), before.size());
        for (size_t k = 0; k < after.size(); ++k) EXPECT_NEAR(after[k], before[k], 1e-6) << k;
    }
    // Another surface type is refused and left alone.
    Test_block b;
    const Brep_model box = build_box(b);
    EXPECT_EQ(convert_cone_face_to_srev(b.data(), box.faces[0], box.surfaces[0]), -1);
    EXPECT_EQ(b.data()[box.surfaces[0]].header->entity_type, GCO_PLANE);
}

TEST_F(OutputPrep, SimpleEdgeDataFillsOnlyEmptySlots)
{
    Test_block b;
    const Brep_model box = build_box(b);
    const int face = box.faces[0];
    Gco_face *f = entity<Gco_face>(b, face);
    set_line(f, 1, 7.0, 7.0, 8.0, 8.0);
    const Gco_pcurve *kept = f->edgecurve[1];
    b.data()[face].he_id = -9999;
    ASSERT_EQ(generate_face_simple_edge_data(b.data(), face), 0);
    EXPECT_EQ(b.data()[face].he_id, -9998);
    EXPECT_EQ(f->edgecurve[1], kept);
    for (int s = 0; s < 4; ++s) EXPECT_NE(f->edgecurve[s], nullptr) << s;
}

TEST_F(OutputPrep, BoundaryRepairWithoutFacesOrPolygons)
{
    Test_block b;
    add_point(b, 0, 0, 0);
    Facet_point_set points{};
    Ogl_edge_record edge{};
    Ogl_surface_block block{};
    EXPECT_EQ(make_face_boundaries_non_overlapping(b.data(), &block, 0, &edge, &points), 0);
}

TEST_F(OutputPrep, FeatureNamesWithAStrayParenthesisStayInFront)
{
    gco_progress_globals.debug = 1;
    Test_block b;
    const Brep_model box = build_box(b);
    const char *names[3] = {"HOLE(7)", "SHELL)", "POCKET2"};
    int features[3];
    for (int k = 0; k < 3; ++k) {
        features[k] = add_point(b, k, 0, 0);
        ASSERT_EQ(add_tag_attribute(b.data(), features[k], names[k]), 0);
    }
    ASSERT_EQ(add_int_array_attribute(b.data(), box.faces[2], ATTR_FACE_FEATURE, "FACE_FEATURE_ATTR", 3, features), 0);
    // A feature list that is not of ints cannot be read and is reported.
    ASSERT_EQ(add_double_attribute(b.data(), box.faces[3], ATTR_FACE_FEATURE, "FACE_FEATURE_ATTR", 1.5), 0);
    report_solid_feature_attributes(b.data(), b.block.num_ents, 1);
    const std::string text = progress_text();
    const size_t post = text.find("(post-sort)");
    ASSERT_NE(post, std::string::npos);
    EXPECT_LT(text.find("(SHELL))", post), text.find("(POCKET2)", post));
    EXPECT_LT(text.find("(POCKET2)", post), text.find("(HOLE(7))", post));
    EXPECT_TRUE(has_line("Face id " + std::to_string(box.faces[3]) + " Solid " + std::to_string(box.solid) +
                         " : Feature Attribute Array Error"));
    // Open solids are not reported.
    b.data()[box.solid].header->entity_type = GCO_OPEN_SOLID;
    open_progress("open.txt", false);
    report_solid_feature_attributes(b.data(), b.block.num_ents, 1);
    EXPECT_EQ(progress_text().find("<FEAT>"), std::string::npos);
}

}  // namespace output_prep_test

namespace output_prep_test {

// ---- face edge data for output ----------------------------------------------------------------------------

TEST_F(OutputPrep, OutputRebuildKeepsEarlierCurvesAndPrintsOnlyWhenAsked)
{
    Test_block b;
    const Brep_model box = build_box(b);
    const int face = box.faces[0];
    ASSERT_EQ(generate_face_edge_data(b.data(), face), 0);
    Gco_face *f = entity<Gco_face>(b, face);
    // Slot 1's edge now runs on a point entity, which no builder takes.
    const double at[3] = {1, 0, 0};
    const int point = b.add(GCO_POINT, create_point(101, at));
    entity<Gco_edge>(b, f->edgeptr[1])->curvid = point;
    const std::string line = "Error in generation of face " + std::to_string(face) + " edge data";

    Gco_pcurve *kept = f->edgecurve[1];
    EXPECT_EQ(regenerate_face_edge_data(b.data(), face, 0.001, 1), -1);
    EXPECT_EQ(f->edgecurve[1], kept);
    EXPECT_EQ(b.data()[face].he_id, face);
    EXPECT_FALSE(has_line(line));

    free_pcurve(&f->edgecurve[1]);
    EXPECT_EQ(regenerate_face_edge_data(b.data(), face, 0.001, 0), -1);
    EXPECT_EQ(b.data()[face].he_id, -9999);
    EXPECT_FALSE(has_line(line));
    b.data()[face].he_id = face;
    EXPECT_EQ(regenerate_face_edge_data(b.data(), face, 0.001, 1), -1);
    EXPECT_TRUE(has_line(line));
    // Not a face.
    EXPECT_EQ(regenerate_face_edge_data(b.data(), point, 0.001, 1), -1);
}

// On a flat net (tilted, on knots of its own) a slot whose uv curve maps
// exactly onto its edge's 3D curve keeps that curve through the rebuild for
// output: a new one could only round it. A 3D curve moved off the image
// gets its uv curve rebuilt.
TEST_F(OutputPrep, OutputRebuildKeepsAUvCurveWhoseImageIsTheEdgeOnAFlatNet)
{
    Test_block b;
    const double p00[3] = {170.4, -33.1, 12.7}, a[3] = {35, 35, 0}, c[3] = {-21, 21, 40};
    std::vector<double> corners;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) corners.push_back(p00[k] + i * a[k] + j * c[k]);
    const int surface = add_linear_psurface(b, 2, 2, corners, {2, 5}, {-1, 3});
    // A circle about (3.5, 1) in two cubic halves of Bezier quarter arcs,
    // each stored relative to its first point.
    const double r = 0.6, h = 0.5522847498307936, q[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    std::vector<Gco_pcurve *> uv;
    std::vector<int> edges;
    for (int half = 0; half < 2; ++half) {
        const double *s0 = q[2 * half];
        const double origin[3] = {3.5 + r * s0[0], 1 + r * s0[1], 0}, knots[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2},
                     extents[2] = {0, 2};
        std::vector<double> pts = {0, 0, 0, 1};
        for (int m = 2 * half; m < 2 * half + 2; ++m) {
            const double *e0 = q[m], *e1 = q[m + 1];
            const double at[6] = {e0[0] - h * e0[1], e0[1] + h * e0[0], e1[0] + h * e1[1], e1[1] - h * e1[0], e1[0], e1[1]};
            for (int j = 0; j < 3; ++j) pts.insert(pts.end(), {r * (at[2 * j] - s0[0]), r * (at[2 * j + 1] - s0[1]), 0, 1});
        }
        uv.push_back(create_pcurve(GCO_CREATE_PCURVE_N, 3, 7, pts.data(), knots, origin, 0, extents));
        Gco_pcurve *curve = nullptr;
        ASSERT_EQ(create_edge_curve_from_uv(uv.back(), &b.data()[surface], 0.00225, &curve), 0);
        edges.push_back(b.add(GCO_PCURVE, curve));
    }
    const int v0 = add_vertex(b, entity<Gco_pcurve>(b, edges[0])->origin);
    const int v1 = add_vertex(b, entity<Gco_pcurve>(b, edges[1])->origin);
    const int e0 = add_edge(b, edges[0], v0, v1), e1 = add_edge(b, edges[1], v1, v0);
    const int face = add_face(b, surface, {{{e0, 1}, {e1, 1}}});
    Gco_face *f = entity<Gco_face>(b, face);
    f->edgecurve[0] = uv[0];
    f->edgecurve[1] = uv[1];
    Gco_pcurve *before[2] = {copy_pcurve(&uv[0]), copy_pcurve(&uv[1])};

    ASSERT_EQ(regenerate_face_edge_data(b.data(), face, 0.00254, 0), 0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(f->edgecurve[k], uv[k]);
        EXPECT_EQ(compare_pcurves(f->edgecurve[k], before[k], 0.0), 1);
    }

    entity<Gco_pcurve>(b, edges[1])->points[4] += 1e-9;
    ASSERT_EQ(regenerate_face_edge_data(b.data(), face, 0.00254, 0), 0);
    EXPECT_EQ(f->edgecurve[0], uv[0]);
    EXPECT_NE(compare_pcurves(f->edgecurve[1], before[1], 0.0), 1);
    for (Gco_pcurve *&c : before) free_pcurve(&c);
}

}  // namespace output_prep_test

namespace output_prep_test {

TEST_F(OutputPrep, CollapsedSpansAreFoundOnTheFreeSideOnly)
{
    // Two v spans (v knots 0, 1, 2); column 0 collapses over the first
    // span only when partial is set.
    for (bool partial : {true, false}) {
        SCOPED_TRACE(partial);
        Test_block b;
        add_point(b, 0, 0, 0);
        const double y1 = partial ? 0.0 : 1.0;
        const int surface = add_linear_psurface(b, 2, 3, {0, 0, 0, 1, 0, 0, 0, y1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0},
                                                {0, 1}, {0, 1, 2});
        const int face = polygon_face(b, surface, {0, 0, 1, 0, 1, 2, 0, 2});
        add_solid(b, {face});
        int capacity = 0, count = 0;
        int *list = nullptr;
        const int r = split_face_at_degenerate_v_spans(&b.block, face, 0.001, &capacity, &count, &list);
        // A collapsed span leads to a split attempt along v = 1 (which makes
        // faces or, while the iso-line split is not there, fails).
        if (partial) EXPECT_TRUE(r != 0 || count > 0) << r;
        else EXPECT_TRUE(r == 0 && count == 0);
        std::free(list);
        // The u search finds a single span in u: nothing to do.
        count = 0, list = nullptr;
        EXPECT_EQ(split_face_at_degenerate_u_spans(&b.block, face, 0.001, &capacity, &count, &list), 0);
        std::free(list);
    }
}

}  // namespace output_prep_test

namespace output_prep_test {

TEST_F(OutputPrep, GeneratedSurfaceTrimRemapsTheFaceOntoTheCutGenerator)
{
    Test_block b;
    add_point(b, 0, 0, 0);
    // A surface of revolution whose generator is a two-point line: u runs 0 .. 1 along it.
    Gco_cylinder cylinder{GCO_CYLINDER, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_srevolution *srev = nullptr;
    ASSERT_EQ(cylinder_to_srevolution(&cylinder, nullptr, &srev), 0);
    const int surface = b.add(GCO_SREVOLUTION, srev);
    const int face = polygon_face(b, surface, {0.2, 1.0, 0.4, 1.0, 0.4, 2.0, 0.2, 2.0});
    const std::vector<double> before = slot_start_points(b, face);
    ASSERT_EQ(trim_face_surface_to_domain(b.data(), face), 0);
    const Gco_face *f = entity<Gco_face>(b, face);
    // The cut keeps 0.19 .. 0.41 of the generator, now u 0 .. 1.
    EXPECT_NEAR(uv_extreme(f, 0, false), 0.01 / 0.22, 1e-9);
    EXPECT_NEAR(uv_extreme(f, 0, true), 0.21 / 0.22, 1e-9);
    const std::vector<double> after = slot_start_points(b, face);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) EXPECT_NEAR(after[k], before[k], 1e-9) << k;
}

}  // namespace output_prep_test

namespace output_prep_test {

// A patch of the unit cylinder about z between heights 0 and 1 and angles
// -half .. half, so that it runs across the surface's seam at angle 0.
int seam_patch_face(Test_block &b, double half)
{
    const int cyl = add_cylinder_surface(b, 1.0);
    const double c0[3] = {0, 0, 0}, c1[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const double ca = std::cos(half), sa = std::sin(half);
    const double p[4][3] = {{ca, -sa, 0}, {ca, sa, 0}, {ca, sa, 1}, {ca, -sa, 1}};
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = add_vertex(b, p[k]);
    const int bottom = add_edge(b, add_arc_curve(b, c0, X, Y, 1.0, -half, half), v[0], v[1]);
    const int right = add_edge(b, add_string_curve(b, {ca, sa, 0, ca, sa, 1}), v[1], v[2]);
    const int top = add_edge(b, add_arc_curve(b, c1, X, Y, 1.0, -half, half), v[3], v[2]);
    const int left = add_edge(b, add_string_curve(b, {ca, -sa, 0, ca, -sa, 1}), v[0], v[3]);
    return add_face(b, cyl, {{{bottom, 1}, {right, 1}, {top, -1}, {left, -1}}});
}

TEST_F(OutputPrep, MfcltCheckDropsTheCurvesOfAFacePokingOutOfItsSurface)
{
    translator_options.mfclt_check = 1;
    Test_block b;
    add_point(b, 0, 0, 0);
    const int across = seam_patch_face(b, 0.5);
    EXPECT_EQ(regenerate_face_edge_data(b.data(), across, 0.001, 0), 0) << progress_text();
    const Gco_face *f = entity<Gco_face>(b, across);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(f->edgecurve[s], nullptr) << s;
    EXPECT_TRUE(has_line("WARNING: Special mfclt check failure for Face gco " + std::to_string(across)));

    // A face inside the range keeps its curves.
    open_progress("inside.txt", false);
    const Brep_model box = build_box(b);
    EXPECT_EQ(regenerate_face_edge_data(b.data(), box.faces[0], 0.001, 0), 0);
    for (int s = 0; s < 4; ++s) EXPECT_NE(entity<Gco_face>(b, box.faces[0])->edgecurve[s], nullptr) << s;
    EXPECT_FALSE(has_line("mfclt"));
}

}  // namespace output_prep_test
namespace {

// The parameters where a uv curve of two cubic Bezier segments, with the
// given u of its control points (v rising), meets the line u = 0.
std::vector<double> crossings_of_cubic_pair(const std::vector<double> &u, double e)
{
    std::vector<double> pts;
    double v = 0.0;
    for (double c : u) pts.insert(pts.end(), {c, v += 0.1, 0.0});
    const double breaks[3] = {0, 1, 2};
    return iso_line_crossings(pts.data(), breaks, 2, 3, 0, 0.0, e);
}

TEST(IsoLineCrossings, TouchesFromTheSideTheCurveIsOnAreNoCuts)
{
    const double e = 1e-3;
    // Up across the line in the first segment, back down along its last
    // leg to touch it at the joint, then up again: the last control point
    // before the line says the curve comes from above, so leaving above is
    // no cut; only the crossing is.
    const std::vector<double> touch = crossings_of_cubic_pair({-1, -1, 0.2, 0, 0, 0, 1, 1}, e);
    ASSERT_EQ(touch.size(), 1u);
    EXPECT_GT(touch[0], 0.8);
    EXPECT_LT(touch[0], 0.9);
    // A joint within a tenth of the tolerance of the line is where the
    // curve meets it.
    const std::vector<double> joint = crossings_of_cubic_pair({1, 0.5, 0.2, 0.05 * e, 0.05 * e, -0.5 * e, 1, 1}, e);
    EXPECT_EQ(joint, std::vector<double>{1.0});
}

}  // namespace
