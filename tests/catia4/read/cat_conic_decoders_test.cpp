// The decoders of points, lines and conics, space and drafting, on data
// arrays built in a part's stored form: lengths, frames, the degree and
// parameter conventions of each source, and the values derived by hand.
#include <cmath>
#include <limits>

#include "tests/catia4/read/cat_element_test_util.h"

namespace {

using Decoder = int (*)(const double *, int, void **);

// Decodes values (stored in the part kind) with the decoder; the entity or null.
template <class T> T *decode(Decoder decoder, const std::vector<double> &values, int mvs = 0, int lmat = -1)
{
    Part_kind kind(mvs);
    const std::vector<double> xmat = stored_array(values, mvs);
    void *entity = nullptr;
    const int n = lmat >= 0 ? lmat : static_cast<int>(values.size());
    if (decoder(xmat.data(), n, &entity) != 0) {
        EXPECT_EQ(entity, nullptr);
        return nullptr;
    }
    return static_cast<T *>(entity);
}

// The frame words of a support plane (origin, X, Y by coordinate).
std::vector<double> frame(std::array<double, 3> o, std::array<double, 3> x, std::array<double, 3> y)
{
    std::vector<double> w(9);
    for (int i = 0; i < 3; ++i) {
        w[3 * i] = o[i];
        w[3 * i + 1] = x[i];
        w[3 * i + 2] = y[i];
    }
    return w;
}

std::vector<double> with(std::vector<double> head, const std::vector<double> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const double DEG = 3.1415926536 / 180.0;

struct Conic_owner {
    Gco_conic *c;
    explicit Conic_owner(Gco_conic *conic) : c(conic) {}
    ~Conic_owner() { free_conic(&c); }
};

}  // namespace

// ---- points and lines ------------------------------------------------------------------

TEST(PointLineDecoders, BothPartKindsGiveTheSameGeometry)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        Gco_point *p = decode<Gco_point>(dr_cat_point, {1.5, -2.25, 1e6}, mvs);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->gco_type, GCO_POINT);
        EXPECT_EQ(p->x, 1.5);
        EXPECT_EQ(p->y, -2.25);
        EXPECT_EQ(p->z, 1e6);
        free_point(&p);

        // Origin (1, 2, 3) + t (0, 0, 2) at t = -1 and 4.
        Gco_string *s = decode<Gco_string>(dr_cat_line, {-1, 4, 0, 0, 2, 1, 2, 3}, mvs);
        ASSERT_NE(s, nullptr);
        const double want[6] = {1, 2, 1, 1, 2, 11};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(s->sections[0].points[i], want[i]);
        free_string(&s);
    }
    EXPECT_EQ(decode<Gco_point>(dr_cat_point, {1, 2}), nullptr);
    EXPECT_EQ(decode<Gco_string>(dr_cat_line, {0, 1, 0, 0, 1, 0, 0}), nullptr);
    // Equal parameters give two equal points.
    Gco_string *s = decode<Gco_string>(dr_cat_line, {2, 2, 1, 0, 0, 0, 0, 0});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sections[0].points[0], s->sections[0].points[3]);
    free_string(&s);
}

// ---- conics in a support frame ------------------------------------------------------------

TEST(SpaceConicDecoders, CircleNeedsFifteenWordsAndIgnoresAxisLength)
{
    const std::vector<double> unit = with(frame({9, 9, 9}, {1, 0, 0}, {0, 1, 0}), {1, 2, 3, 4, 90, 180});
    EXPECT_EQ(decode<Gco_conic>(dr_cat_arc, unit, 0, 14), nullptr);
    Conic_owner a(decode<Gco_conic>(dr_cat_arc, unit));
    ASSERT_NE(a.c, nullptr);
    EXPECT_EQ(a.c->type, 'a');
    EXPECT_EQ(a.c->hmajor, 4.0);
    EXPECT_EQ(a.c->theta, 0.0);
    EXPECT_EQ(a.c->hminor, 0.0);
    EXPECT_DOUBLE_EQ(a.c->start_angle, 90 * DEG);
    EXPECT_DOUBLE_EQ(a.c->end_angle, 180 * DEG);
    // The frame origin words are not read: the centre is stored whole.
    EXPECT_EQ(a.c->vertex.x, 1.0);
    EXPECT_EQ(a.c->vertex.y, 2.0);
    EXPECT_EQ(a.c->vertex.z, 3.0);

    Conic_owner b(decode<Gco_conic>(dr_cat_arc, with(frame({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), {1, 2, 3, 4, 90, 180})));
    ASSERT_NE(b.c, nullptr);
    EXPECT_EQ(std::memcmp(a.c, b.c, sizeof(Gco_conic)), 0);

    // Short or parallel axes give no frame.
    EXPECT_EQ(decode<Gco_conic>(dr_cat_arc, with(frame({}, {0.005, 0, 0}, {0, 1, 0}), {0, 0, 0, 1, 0, 90})), nullptr);
    EXPECT_EQ(decode<Gco_conic>(dr_cat_arc, with(frame({}, {1, 0, 0}, {2, 0, 0}), {0, 0, 0, 1, 0, 90})), nullptr);
}

TEST(SpaceConicDecoders, EllipseParabolaHyperbolaFollowTheirStoredConventions)
{
    const std::vector<double> xy = frame({}, {1, 0, 0}, {0, 1, 0});
    Conic_owner e(decode<Gco_conic>(dr_cat_ellipse, with(xy, {0, 0, 0, 5, 3, 30, 0, 180})));
    ASSERT_NE(e.c, nullptr);
    EXPECT_EQ(e.c->type, 'e');
    EXPECT_EQ(e.c->hmajor, 5.0);
    EXPECT_EQ(e.c->hminor, 3.0);
    EXPECT_DOUBLE_EQ(e.c->theta, 30 * DEG);
    EXPECT_DOUBLE_EQ(e.c->end_angle, 180 * DEG);
    EXPECT_EQ(decode<Gco_conic>(dr_cat_ellipse, with(xy, {0, 0, 0, 5, 3, 30, 0, 180}), 0, 16), nullptr);

    // p = 2, end word 1, start word 3: start -6, end -2.
    Conic_owner p(decode<Gco_conic>(dr_cat_parabola, with(xy, {0, 0, 0, 2, 45, 1, 3})));
    ASSERT_NE(p.c, nullptr);
    EXPECT_EQ(p.c->type, 'p');
    EXPECT_EQ(p.c->hmajor, 2.0);
    EXPECT_EQ(p.c->start_angle, -6.0);
    EXPECT_EQ(p.c->end_angle, -2.0);
    EXPECT_DOUBLE_EQ(p.c->theta, 45 * DEG);

    // Asymptote angle 45 degrees: b = a tan 45; parameters 0 and 1 map to
    // atan(sinh t).
    Conic_owner h(decode<Gco_conic>(dr_cat_hyperbola, with(xy, {0, 0, 0, 2, 45, 10, 0, 1})));
    ASSERT_NE(h.c, nullptr);
    EXPECT_EQ(h.c->type, 'h');
    EXPECT_NEAR(h.c->hminor, 2.0, 1e-9);
    EXPECT_EQ(h.c->start_angle, 0.0);
    EXPECT_NEAR(h.c->end_angle, 0.8658, 1e-4);
    EXPECT_DOUBLE_EQ(h.c->end_angle, std::atan(std::sinh(1.0)));
    EXPECT_DOUBLE_EQ(h.c->theta, 10 * DEG);
}

// ---- the general conic array --------------------------------------------------------------

TEST(GeneralConicDecoder, EccentricityChoosesTheKindWithoutTolerance)
{
    const std::vector<double> xy = frame({}, {1, 0, 0}, {0, 1, 0});
    struct Case {
        double e;
        char kind;   // 0: fails
    };
    const Case cases[] = {{0.0, 'a'},       {0.9999999, 'e'}, {1.0, 'p'},
                          {1.5, 'h'},       {-0.1, 0},        {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.e);
        Conic_owner conic(decode<Gco_conic>(dr_cat_conic, with(xy, {c.e, 0, 0, 2, 0.5, 1, 3})));
        if (!c.kind) {
            EXPECT_EQ(conic.c, nullptr);
            continue;
        }
        ASSERT_NE(conic.c, nullptr);
        EXPECT_EQ(conic.c->type, c.kind);
    }
    // Parameters as stored: the parabola's p = 2 with 1 and 3 spans 2 to 6;
    // the ellipse's minor axis from e; the hyperbola's from |a|.
    Conic_owner p(decode<Gco_conic>(dr_cat_conic, with(xy, {1.0, 0, 0, 2, 0.5, 1, 3})));
    EXPECT_EQ(p.c->start_angle, 2.0);
    EXPECT_EQ(p.c->end_angle, 6.0);
    EXPECT_EQ(p.c->theta, 0.5);
    Conic_owner e(decode<Gco_conic>(dr_cat_conic, with(xy, {0.6, 0, 0, 5, 0, 1, 3})));
    EXPECT_NEAR(e.c->hminor, 4.0, 1e-12);
    EXPECT_EQ(e.c->start_angle, 1.0);
    Conic_owner h(decode<Gco_conic>(dr_cat_conic, with(xy, {std::sqrt(2.0), 0, 0, -3, 0, 0, 1})));
    EXPECT_NEAR(h.c->hminor, 3.0, 1e-12);
    EXPECT_EQ(h.c->hmajor, -3.0);
    EXPECT_DOUBLE_EQ(h.c->end_angle, std::atan(std::sinh(1.0)));
    Conic_owner tiny(decode<Gco_conic>(dr_cat_conic, with(xy, {0.9999999, 0, 0, 1, 0, 0, 1})));
    EXPECT_LT(tiny.c->hminor, 1e-3);
    EXPECT_EQ(decode<Gco_conic>(dr_cat_conic, with(xy, {0.0, 0, 0, 2, 0.5, 1, 3}), 0, 15), nullptr);
}

TEST(GeneralConicDecoder, CentreIsPlacedByUnscaledAxes)
{
    // Origin (1, 1, 1); axes of length 2 double the plane coordinates.
    const std::vector<double> unit = with(frame({1, 1, 1}, {1, 0, 0}, {0, 1, 0}), {0, 3, 4, 2, 0, 0, 1});
    const std::vector<double> twice = with(frame({1, 1, 1}, {2, 0, 0}, {0, 2, 0}), {0, 3, 4, 2, 0, 0, 1});
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        Conic_owner a(decode<Gco_conic>(dr_cat_conic, unit, mvs));
        Conic_owner b(decode<Gco_conic>(dr_cat_conic, twice, mvs));
        ASSERT_NE(a.c, nullptr);
        ASSERT_NE(b.c, nullptr);
        EXPECT_EQ(a.c->vertex.x, 4.0);
        EXPECT_EQ(a.c->vertex.y, 5.0);
        EXPECT_EQ(a.c->vertex.z, 1.0);
        EXPECT_EQ(b.c->vertex.x, 7.0);
        EXPECT_EQ(b.c->vertex.y, 9.0);
        EXPECT_EQ(a.c->hmajor, b.c->hmajor);
    }
}

// ---- drafting elements ---------------------------------------------------------------------

TEST(DrawDecoders, PointAndLineLieInTheViewPlane)
{
    EXPECT_EQ(decode<Gco_point>(dr_cat_dpoint, {3}), nullptr);
    Gco_point *p = decode<Gco_point>(dr_cat_dpoint, {3, 4});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->gco_type, GCO_POINT);
    EXPECT_EQ(p->x, 3.0);
    EXPECT_EQ(p->y, 4.0);
    EXPECT_EQ(p->z, 0.0);
    free_point(&p);

    struct Case {
        std::vector<double> words;
        double points[6];
    };
    const Case cases[] = {
        {{0, 1, 5, -2, 3}, {-2, 5, 0, 3, 5, 0}},
        // A normal of length 2 is used as stored: twice as far out.
        {{0, 2, 5, -2, 3}, {-4, 10, 0, 6, 10, 0}},
        {{1, 0, 2, 0, 1}, {2, 0, 0, 2, -1, 0}},
    };
    for (const Case &c : cases) {
        Gco_string *s = decode<Gco_string>(dr_cat_dline, c.words, 1);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(s->sections[0].points[i], c.points[i]);
        free_string(&s);
    }
    EXPECT_EQ(decode<Gco_string>(dr_cat_dline, {0, 1, 5, -2}), nullptr);
}

TEST(DrawDecoders, ConicsTakeTheirWordsInTheirOwnOrder)
{
    Conic_owner circle(decode<Gco_conic>(dr_cat_dcircle, {1, 2, 3, 0.5, 1.5}));
    ASSERT_NE(circle.c, nullptr);
    EXPECT_EQ(circle.c->type, 'a');
    EXPECT_EQ(circle.c->start_angle, 0.5);
    EXPECT_EQ(circle.c->end_angle, 1.5);
    EXPECT_EQ(circle.c->vertex.z, 0.0);

    // e = 0 is a full circle of radius a.
    Conic_owner round(decode<Gco_conic>(dr_cat_dellipse, {0, 1, 2, 4, 0.3, 0, 2 * M_PI}));
    ASSERT_NE(round.c, nullptr);
    EXPECT_EQ(round.c->type, 'e');
    EXPECT_EQ(round.c->hminor, 4.0);
    EXPECT_EQ(round.c->vertex.x, 1.0);
    EXPECT_EQ(round.c->theta, 0.3);

    // p = 2, end word 3, start word 1: start 2, end 6.
    Conic_owner parabola(decode<Gco_conic>(dr_cat_dparabola, {0, 0, 2, 0.1, 3, 1}));
    ASSERT_NE(parabola.c, nullptr);
    EXPECT_EQ(parabola.c->start_angle, 2.0);
    EXPECT_EQ(parabola.c->end_angle, 6.0);

    // The minor axis keeps the sign of a.
    Conic_owner hyperbola(decode<Gco_conic>(dr_cat_dhyperbola, {std::sqrt(5.0), 0, 0, -1, 0, 0, 1}));
    ASSERT_NE(hyperbola.c, nullptr);
    EXPECT_NEAR(hyperbola.c->hminor, -2.0, 1e-12);
    EXPECT_DOUBLE_EQ(hyperbola.c->end_angle, std::atan(std::sinh(1.0)));

    EXPECT_EQ(decode<Gco_conic>(dr_cat_dcircle, {1, 2, 3, 0}), nullptr);
    EXPECT_EQ(decode<Gco_conic>(dr_cat_dellipse, {0, 1, 2, 4, 0, 0}), nullptr);
    // An eccentricity outside its kind gives no conic rather than a minor
    // axis that is not a number.
    EXPECT_EQ(decode<Gco_conic>(dr_cat_dellipse, {1.5, 0, 0, 4, 0, 0, 1}), nullptr);
    EXPECT_EQ(decode<Gco_conic>(dr_cat_dhyperbola, {0.5, 0, 0, 4, 0, 0, 1}), nullptr);
}
