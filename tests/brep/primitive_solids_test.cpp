// The consistency check of solids built from primitives: a sound body
// passes in silence, and each kind of damage gives its line and -1.
#include "brep/primitives/primitives.h"

#include "gco/topology.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Primitive_block : Test_block {
    Primitive_block() { add_slot(); }
};

template <typename T> T *primitive_entity(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

class BrepCheck : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("check.txt", false);
        m = build_box_of_size(b, 10.0);
    }
    Primitive_block b;
    Brep_model m;
};

TEST_F(BrepCheck, SoundBodiesPassSilently)
{
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), 0);
    Primitive_block c;
    const Brep_model cyl = build_cylinder(c);
    EXPECT_EQ(check_brep_solid(c.data(), cyl.solid), 0);
    EXPECT_EQ(progress_text(), "");
}

TEST_F(BrepCheck, FaceInsteadOfSolidIsRefused)
{
    const int face = m.faces[0];
    EXPECT_EQ(check_brep_solid(b.data(), face), -1);
    EXPECT_NE(progress_text().find("Error - entity " + std::to_string(face) + " is not a brep solid\n"),
              std::string::npos)
        << progress_text();
}

TEST_F(BrepCheck, VertexOffItsEdgesIsMeasured)
{
    const int vertex = m.vertices[0];
    primitive_entity<Gco_vertex>(b, vertex)->org[0] += 0.001;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("(id " + std::to_string(vertex) + ") not on curve 0.001000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Maximum distance error found was 0.001000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error - solid " + std::to_string(m.solid) + " face 0 (id "), std::string::npos) << text;
}

TEST_F(BrepCheck, NegatedFaceSenseBreaksEdgeUsage)
{
    primitive_entity<Gco_face>(b, m.faces[0])->dirn *= -1;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    const std::string text = progress_text();
    EXPECT_TRUE(text.find("- usage incorrect 2\n") != std::string::npos ||
                text.find("- usage incorrect -2\n") != std::string::npos)
        << text;
    EXPECT_EQ(text.find("not on"), std::string::npos) << text;
}

TEST_F(BrepCheck, BrokenLinksAreReportedWithoutReadingMissingData)
{
    // An edge slot pointing at a vertex, a vertex of another solid and an
    // emptied face record: each is a fault line, none is dereferenced.
    Gco_face *face = primitive_entity<Gco_face>(b, m.faces[1]);
    const int edge = face->edgeptr[0];
    primitive_entity<Gco_vertex>(b, primitive_entity<Gco_edge>(b, edge)->vertid[1])->solid = 999;
    face->edgeptr[1] = m.vertices[0];
    void *const emptied = b.data()[m.faces[2]].entity;
    b.data()[m.faces[2]].entity = nullptr;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    b.data()[m.faces[2]].entity = emptied;
    const std::string text = progress_text();
    EXPECT_NE(text.find("is not a face\n"), std::string::npos) << text;
    EXPECT_NE(text.find("is not a edge\n"), std::string::npos) << text;
    EXPECT_NE(text.find("does not link to solid\n"), std::string::npos) << text;
}

struct Split_case {
    const char *name;
    int npoints;
    std::vector<double> knots;
    int segments;
};

TEST(BezierSplit, LinearCubicSplitsAtDistinctKnots)
{
    // Control points at the Greville abscissae: x(t) = t, so every Bezier
    // segment over [a, b] has its points evenly spaced from a to b.
    const Split_case cases[] = {
        {"one span", 4, {0, 0, 0, 1, 1, 1}, 1},
        {"near knots count as one", 6, {0, 0, 0, 0.5, 0.5000000001, 1, 1, 1}, 2},
    };
    for (const Split_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> pts;
        const int p = 3;
        // The stored knots lack one end value on each side.
        std::vector<double> f{c.knots.front()};
        f.insert(f.end(), c.knots.begin(), c.knots.end());
        f.push_back(c.knots.back());
        for (int i = 0; i < c.npoints; ++i) pts.insert(pts.end(), {(f[i + 1] + f[i + 2] + f[i + 3]) / 3.0, 0.0, 0.0});
        double *out = nullptr;
        int m = 0, d = 0;
        ASSERT_EQ(split_bspline_to_bezier(pts.data(), c.npoints, p, c.knots.data(), 0, nullptr, &out, &m, &d), 0);
        ASSERT_EQ(m, c.segments);
        EXPECT_EQ(d, 3);
        for (int s = 0; s < m; ++s)
            for (int j = 0; j <= 3; ++j) {
                const double a = double(s) / m, b = double(s + 1) / m;
                EXPECT_NEAR(out[(s * 4 + j) * 3], a + (b - a) * j / 3.0, 1e-7) << s << " " << j;
                EXPECT_EQ(out[(s * 4 + j) * 3 + 1], 0.0);
            }
        std::free(out);
    }
}

TEST(BezierSplit, RationalArcBecomesDegreeSevenWithItsEnds)
{
    const double h = std::sqrt(0.5);
    const double pts[] = {1, 0, 0, 1, 1, 0, 0, 1, 0}, w[] = {1, h, 1}, knots[] = {0, 0, 1, 1};
    double *out = nullptr;
    int m = 0, d = 0;
    ASSERT_EQ(split_bspline_to_bezier(pts, 3, 2, knots, 1, w, &out, &m, &d), 0);
    ASSERT_EQ(m, 1);
    ASSERT_EQ(d, 7);
    EXPECT_NEAR(out[0], 1, 1e-9);
    EXPECT_NEAR(out[1], 0, 1e-9);
    EXPECT_NEAR(out[21], 0, 1e-9);
    EXPECT_NEAR(out[22], 1, 1e-9);
    // End tangents of the arc: +y at the start, -x at the end.
    EXPECT_NEAR(out[3] - out[0], 0, 1e-9);
    EXPECT_GT(out[4] - out[1], 0);
    EXPECT_NEAR(out[22] - out[19], 0, 1e-9);
    EXPECT_LT(out[21] - out[18], 0);
    std::free(out);
}

TEST(BezierSplit, MalformedCurvesAreRefused)
{
    const double pts[] = {0, 0, 0, 1, 0, 0}, knots[] = {0, 0};
    double *out = reinterpret_cast<double *>(1);
    int m = 5, d = 0;
    EXPECT_EQ(split_bspline_to_bezier(pts, 2, 3, knots, 0, nullptr, &out, &m, &d), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(split_bspline_to_bezier(pts, 2, 1, knots, 1, nullptr, &out, &m, &d), -1);
}

}  // namespace
