// The consistency check of solids built from primitives: a sound body
// passes in silence, and each kind of damage gives its line and -1.
#include "brep/primitives/primitives.h"

#include "brep/solid_checks.h"
#include "gco/topology.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Primitive_block : Test_block {
    Primitive_block() { add_slot(); }
};

template <typename T> T *primitive_entity(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

// The entity array a builder hands out, freed at the end of the test.
struct Built_solid {
    Gco_data *data = nullptr;
    int count = 0;
    Built_solid() = default;
    Built_solid(const Built_solid &) = delete;
    Built_solid &operator=(const Built_solid &) = delete;
    ~Built_solid()
    {
        GCO_block_struct block{data, count, count, 1};
        free_gco_block(&block);
    }
    int type(int id) const { return data[id].header ? data[id].header->entity_type : -1; }
    template <typename T> T *at(int id) const { return static_cast<T *>(data[id].entity); }
};

// One contour solution of the given loops of curve ids in a plane frame.
Gco_cont_def *make_contour(const std::vector<std::vector<int>> &loops, const double *frame, int closed)
{
    std::vector<Gco_cont_dom *> domains;
    for (const std::vector<int> &ids : loops) {
        const std::vector<double> values(ids.size(), 0.0);
        const std::vector<const char *> texts(ids.size(), nullptr);
        domains.push_back(create_cont_dom(GCO_CREATE_PSOL, static_cast<int>(ids.size()), ids.data(), values.data(),
                                          texts.data()));
    }
    Gco_cont_sol *solution =
        create_cont_sol(GCO_CREATE_PSOL, static_cast<int>(domains.size()), domains.data(), closed);
    Gco_cont_def *contour = create_cont_def(GCO_CREATE_PSOL, 1, &solution, frame);
    for (Gco_cont_dom *&d : domains) free_cont_dom(&d);
    free_cont_sol(&solution);
    return contour;
}

int add_psol(Test_block &b, int kind, void *data)
{
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, kind);
    psol->data = data;
    const int id = b.add(GCO_PSOL, psol);
    b.data()[id].header->layer_number = 7;
    return id;
}

// Closed polygon of lines through the corners (x, y at height 0).
std::vector<int> add_polygon(Test_block &b, const std::vector<double> &xy)
{
    std::vector<int> ids;
    const size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        ids.push_back(add_string_curve(b, {xy[2 * i], xy[2 * i + 1], 0.0, xy[2 * j], xy[2 * j + 1], 0.0}));
    }
    return ids;
}

const double XY_FRAME[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// Linear sweep of loops in the xy plane along direction between offsets
// 0 and 10, with limit planes at both ends.
int add_prism(Test_block &b, const std::vector<std::vector<int>> &loops, double dz, int mode = 1)
{
    Gco_cont_def *contour = make_contour(loops, XY_FRAME, 1);
    const double direction[3] = {0, 0, dz > 0 ? 1.0 : -1.0};
    const double start_plane[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const double end_plane[9] = {0, 0, dz, 1, 0, 0, 0, 1, 0};
    Gco_plswp *sweep = create_plswp(GCO_CREATE_PSOL, nullptr, contour, direction, mode, 0.0, nullptr,
                                    std::fabs(dz), nullptr, start_plane, end_plane);
    free_cont_def(&contour);
    return add_psol(b, PSOL_PRISM, sweep);
}

// Every builder's result must pass both checks of a finished solid silently.
void expect_sound_solid(Built_solid &s, const std::function<std::string()> &progress)
{
    EXPECT_EQ(check_brep_solid(s.data, 0), 0) << progress();
    EXPECT_EQ(progress(), "");
    EXPECT_EQ(check_solid_topology(s.data, 0), 0) << progress();
}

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

// ---- linear sweeps --------------------------------------------------------------------------------

class PrimitiveSolids : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("primitives.txt", false);
    }
    std::function<std::string()> progress()
    {
        return [this] { return progress_text(); };
    }
    Primitive_block b;
};

TEST_F(PrimitiveSolids, RectangleSweptBetweenOffsets)
{
    const int prism = add_prism(b, {add_polygon(b, {0, 0, 4, 0, 4, 2, 0, 2})}, 10.0);
    Built_solid s;
    ASSERT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), 0) << progress_text();
    ASSERT_EQ(s.count, 45);
    const int n = 4;
    EXPECT_EQ(s.type(0), GCO_BSOLID);
    EXPECT_EQ(s.data[0].header->usage, 'n');
    EXPECT_EQ(s.data[0].header->layer_number, 7);
    EXPECT_EQ(s.data[5].header->usage, 'g');
    const Gco_brep *solid = s.at<Gco_brep>(0);
    EXPECT_EQ(solid->complet, 0);
    ASSERT_EQ(solid->nshells, 1);
    ASSERT_EQ(solid->nfaces[0], 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(solid->faceid[k], 2 * k + 2);
    EXPECT_EQ(s.type(1), GCO_PLANE);
    EXPECT_EQ(s.type(3), GCO_PLANE);
    EXPECT_EQ(s.at<Gco_face>(2)->dirn, -1);
    EXPECT_EQ(s.at<Gco_face>(4)->dirn, 1);
    for (int l = 0; l < n; ++l) {
        EXPECT_EQ(s.type(2 * l + 5), GCO_TCYLINDER);
        EXPECT_EQ(s.type(2 * l + 6), GCO_FACE);
        EXPECT_EQ(s.type(2 * n + 5 + l), GCO_EDGE);
        EXPECT_EQ(s.type(5 * n + 5 + l), GCO_PCURVE);
        EXPECT_EQ(s.type(6 * n + 5 + l), GCO_PCURVE);
        EXPECT_EQ(s.type(7 * n + 5 + l), GCO_STRING);
        const Gco_vertex *below = s.at<Gco_vertex>(8 * n + 5 + l), *above = s.at<Gco_vertex>(9 * n + 5 + l);
        EXPECT_EQ(above->org[0], below->org[0]);
        EXPECT_EQ(above->org[1], below->org[1]);
        EXPECT_NEAR(above->org[2] - below->org[2], 10.0, 1e-12);
        EXPECT_EQ(below->org[2], 0.0);
    }
    // The second corner of the rectangle is the bottom vertex of segment 1.
    EXPECT_EQ(s.at<Gco_vertex>(8 * n + 6)->org[0], 4.0);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, SweepOfContourWithHoleHasTwoLoopsPerCap)
{
    const std::vector<int> outer = add_polygon(b, {0, 0, 10, 0, 10, 10, 0, 10});
    const std::vector<int> hole = add_polygon(b, {3, 3, 3, 6, 6, 6, 6, 3});
    const int prism = add_prism(b, {outer, hole}, 10.0);
    Built_solid s;
    ASSERT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), 0) << progress_text();
    ASSERT_EQ(s.count, 85);
    for (int cap : {2, 4}) {
        ASSERT_EQ(s.at<Gco_face>(cap)->ndom, 2);
        EXPECT_EQ(s.at<Gco_face>(cap)->nedges[0], 4);
        EXPECT_EQ(s.at<Gco_face>(cap)->nedges[1], 4);
    }
    // The side edge after each loop's last segment closes back on its first.
    const int n = 8;
    EXPECT_EQ(s.at<Gco_face>(2 * 3 + 6)->edgeptr[1], 4 * n + 5 + 0);
    EXPECT_EQ(s.at<Gco_face>(2 * 7 + 6)->edgeptr[1], 4 * n + 5 + 4);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, SweepAgainstContourNormalTurnsToPlanes)
{
    const int prism = add_prism(b, {add_polygon(b, {0, 0, 4, 0, 4, 2, 0, 2})}, -10.0);
    Built_solid s;
    ASSERT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), 0) << progress_text();
    const Gco_plswp *sweep = static_cast<Gco_plswp *>(primitive_entity<Gco_psol>(b, prism)->data);
    EXPECT_EQ(sweep->sweep_flag, 0);
    EXPECT_EQ(sweep->axes1[2], -10.0);
    EXPECT_EQ(sweep->axes2[2], 0.0);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(s.type(2 * l + 5), GCO_PSURFACE);
    EXPECT_EQ(s.at<Gco_vertex>(8 * 4 + 5)->org[2], -10.0);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, SweepInItsLimitPlanesIsRefused)
{
    const int prism = add_prism(b, {add_polygon(b, {0, 0, 4, 0, 4, 2, 0, 2})}, 10.0);
    Gco_plswp *sweep = static_cast<Gco_plswp *>(primitive_entity<Gco_psol>(b, prism)->data);
    sweep->direction[0] = 1.0;
    sweep->direction[2] = 0.0;
    Built_solid s;
    EXPECT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), -1);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0);
    EXPECT_NE(progress_text().find("Error in linear sweep - sweep vector is parallel to plane\n"), std::string::npos)
        << progress_text();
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
