// The geometry of the sewing: bounding boxes, the plane section of a
// cylinder or cone of revolution, the refit of merged edge curves and the
// choices between two coincident curves, checked against values derived by
// hand.
#include "brep/sew/bbox.h"
#include "brep/sew/sew.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "tests/support/block_builder.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/sew_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace sew_geometry_test {

const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1};

class SewGeometry : public Progress_fixture {};

// ---- boxes ------------------------------------------------------------------------------------------

TEST_F(SewGeometry, ArcBoxTakesItsExtremeAnglesInsideTheSweep)
{
    struct Case {
        double start, end;
        double box[6];
    } cases[] = {
        // The top point at pi/2 lies inside; x comes from the ends.
        {M_PI / 4, 3 * M_PI / 4, {-M_SQRT1_2, M_SQRT1_2, 0, M_SQRT1_2, 1, 0}},
        // A quarter from 0 to pi/2: both extremes are the end points.
        {0, M_PI / 2, {0, 0, 0, 1, 1, 0}},
        // 6 to 7 rad: the x maximum at 2 pi lies one turn away.
        {6.0, 7.0, {std::cos(7.0), std::sin(6.0), 0, 1, std::sin(7.0), 0}},
    };
    for (const Case &c : cases) {
        Test_block b;
        const int arc = add_arc_curve(b, O, X, Y, 1.0, c.start, c.end);
        double box[6];
        bbox_set_empty(box);
        bbox_of_curve(&b.data()[arc], box);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-12) << c.start << " " << k;
    }
}

TEST_F(SewGeometry, ModelBoxesSkipSubordinateAndInfiniteEntities)
{
    Test_block b;
    const int line = add_string_curve(b, {0, 0, 0, 100, 0, 0});
    b.data()[line].header->usage = 'g';
    double box[6];
    bbox_of_entities(b.data(), b.block.num_ents, 'm', 0, box);
    const double unit[6] = {-1, -1, -1, 1, 1, 1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], unit[k]);

    // A group of a short line and an infinite one, walked with the skip.
    const int shorter = add_string_curve(b, {0, 0, 0, 2, 3, 4});
    b.data()[shorter].header->usage = 'g';
    add_entity_attribute(b.data(), line, GCO_ATTR_INFINITE, 'k', "INFINITE", 'i', 1, 1);
    const int ids[2] = {shorter, line};
    const int group = b.add(GCO_GROUP, create_detail(2701, 2, ids));
    bbox_of_entity_range(b.data(), 0, b.block.num_ents, 'm', 0, 1, box);
    EXPECT_EQ(box[3], 2.0);
    EXPECT_EQ(box[5], 4.0);
    bbox_set_empty(box);
    bbox_add_group(b.data(), group, 0, box);
    EXPECT_EQ(box[3], 100.0);
}

// A ditto is boxed by what its detail holds, infinite members too, in every
// walk: the skip of infinite entities applies to the walk's own members.
// Its detail's points (0, 0, 0) and the infinite (10, 0, 0) give the cube of
// 0.7 times half the diagonal, 3.5, about (5, 0, 0).
TEST_F(SewGeometry, DittoBoxCountsTheInfiniteMembersOfItsDetail)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0, 'g');
    const int far = add_point(b, 10, 0, 0, 'g');
    add_entity_attribute(b.data(), far, GCO_ATTR_INFINITE, 'k', "INFINITE", 'i', 1, 1);
    const int detail = add_detail(b, {p, far});
    const double zero[3] = {0, 0, 0};
    const int ditto = add_ditto(b, detail, 1.0, zero);
    const double cube[6] = {1.5, -3.5, -3.5, 8.5, 3.5, 3.5};
    double box[6];
    bbox_of_entity_range(b.data(), 0, b.block.num_ents, 'm', 0, 1, box);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], cube[k], 1e-12) << k;
    set_usage(b, ditto, 'g');
    const int ids[1] = {ditto};
    const int group = b.add(GCO_GROUP, create_detail(2701, 1, ids));
    bbox_set_empty(box);
    bbox_add_group(b.data(), group, 1, box);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], cube[k], 1e-12) << k;
}

// A dimension2 text at (10, 20) with an absolute sub-text of four characters
// 1 wide and 2 high: its frame corners follow the justification pair; the
// text block's own z does not count for a drawing item.
TEST_F(SewGeometry, Dimension2TextFrameFollowsItsJustification)
{
    struct Case {
        char h, v;
        double box[4];   // xmin, ymin, xmax, ymax relative to the text's origin
    } cases[] = {
        {'c', 'b', {-2, 0, 2, 2}},  {'c', 'm', {-2, 0, 2, 1}},  {'c', 't', {-2, -2, 2, 0}},
        {'l', 'b', {0, 0, 4, 2}},   {'l', 'm', {0, -1, 4, 1}},  {'l', 't', {0, -2, 4, 0}},
        {'r', 'b', {-4, -2, 0, 0}}, {'r', 'm', {-4, -1, 0, 0}}, {'r', 't', {-4, 0, 0, 2}},
        {'x', 'b', {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.h) + c.v);
        Gco_dimension2 *d = create_dimension2(-1);
        d->ntext = 1;
        d->text = static_cast<Gco_char_block2 **>(std::calloc(1, sizeof(Gco_char_block2 *)));
        Gco_char_block2 *block = create_gco_char_block2(0);
        d->text[0] = block;
        block->origin = {10, 20, 5};
        block->params.justification = c.h;
        block->params.vjustification = c.v;
        block->nstxt = 2;
        block->stxt = static_cast<Gco_dim2_subtext **>(std::calloc(2, sizeof(Gco_dim2_subtext *)));
        for (int k = 0; k < 2; ++k) {
            Gco_dim2_subtext *st = create_dimension2_stxt(0);
            block->stxt[k] = st;
            st->string->nchars = 4;
            st->string->gco_chars = static_cast<int *>(std::calloc(4, sizeof(int)));
            st->params.width = 1;
            st->params.height = 2;
            // The second sub-text is placed relative to the first: it adds nothing.
            st->origin = k == 0 ? Gco_xy{10, 20} : Gco_xy{-50, -50};
            st->origin_in_use = k == 0 ? 1 : 0;
        }
        Test_block b;
        const int dim = b.add(GCO_DIMENSION2, d);
        double box[6];
        bbox_set_empty(box);
        bbox_add_dimension2(&b.data()[dim], box);
        EXPECT_NEAR(box[0], 10 + c.box[0], 1e-12);
        EXPECT_NEAR(box[1], 20 + c.box[1], 1e-12);
        EXPECT_NEAR(box[3], 10 + c.box[2], 1e-12);
        EXPECT_NEAR(box[4], 20 + c.box[3], 1e-12);
        EXPECT_EQ(box[2], 0.0);
        EXPECT_EQ(box[5], 0.0);
    }
}

// The points of a dimension2 are its symbols' positions: the visible ones
// count, at z 0, the hidden ones do not.
TEST_F(SewGeometry, Dimension2VisibleSymbolPositionsCount)
{
    struct Case {
        double x, y;
        char visible;
    } cases[] = {{-3, 7, 'y'}, {50, -40, 'n'}, {4, -2, 'y'}};
    Gco_dimension2 *d = create_dimension2(-1);
    d->nsymbols = 3;
    d->term_symbols = static_cast<Gco_dim2_symbol **>(std::calloc(3, sizeof(Gco_dim2_symbol *)));
    for (int k = 0; k < 3; ++k) {
        d->term_symbols[k] = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
        d->term_symbols[k]->position = {cases[k].x, cases[k].y};
        d->term_symbols[k]->visible = cases[k].visible;
    }
    Test_block b;
    const int dim = b.add(GCO_DIMENSION2, d);
    double box[6];
    bbox_set_empty(box);
    bbox_add_dimension2(&b.data()[dim], box);
    const double want[6] = {-3, -2, 0, 4, 7, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], want[k]) << k;
}

TEST_F(SewGeometry, DittoOfAPointDetailAddsNothingAndSolidsBoxTheirEdges)
{
    Test_block b;
    const int point = b.add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    const int detail = b.add(35, create_detail(2700, 1, &point));
    const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5};
    const int ditto = b.add(36, create_ditto(2710, detail, 1.0, placement));
    double box[6];
    bbox_set_empty(box);
    bbox_add_ditto(b.data(), ditto, box);
    EXPECT_GT(box[0], box[3]);

    const Brep_model m = build_box(b);
    bbox_set_empty(box);
    bbox_add_solid(b.data(), m.solid, box);
    const double cube[6] = {0, 0, 0, 1, 1, 1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], cube[k]);
}

TEST_F(SewGeometry, SampledPcurveBoxFallsBackToControlPoints)
{
    Test_block b;
    const int pc = add_pcurve_curve(b, 2, {0, 0, 0, 1, 2, 0, 2, 0, 0}, {0, 0, 1, 1});
    Gco_pcurve *p = static_cast<Gco_pcurve *>(b.data()[pc].entity);
    double sampled[6], points[6];
    bbox_set_empty(sampled);
    bbox_add_pcurve_sampled(p, sampled);
    EXPECT_NEAR(sampled[4], 1.0, 1e-12);   // the parabola's top
    // Broken knots cannot be evaluated: the control points bound it.
    p->knots[0] = 5.0;
    p->knots[3] = -5.0;
    bbox_set_empty(points);
    bbox_add_pcurve_sampled(p, points);
    EXPECT_EQ(points[4], 2.0);
}

// ---- plane section of a cylinder or cone --------------------------------------------------------------

Gco_srevolution *make_srev(const double *p0, const double *p1)
{
    const double axis_pts[6] = {0, 0, 0, 0, 0, 1};
    const double gen_pts[6] = {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]};
    Gco_string *axis = create_line_string(axis_pts);
    Gco_string *gen = create_line_string(gen_pts);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &gen);
    Gco_srevolution *s = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * M_PI, &axis, &g);
    free_generator(&g);
    free_string(&gen);
    free_string(&axis);
    return s;
}

TEST_F(SewGeometry, PlaneSectionOfACylinderIsACircleOrEllipse)
{
    const double a0[3] = {5, 0, 0}, a1[3] = {5, 0, 10};
    Gco_srevolution *srev = make_srev(a0, a1);
    const double tilt = M_PI / 6;
    struct Case {
        double org[3], u[3], v[3];
        int result;
        char kind;
        double major, minor;
    } cases[] = {
        {{0, 0, 4}, {1, 0, 0}, {0, 1, 0}, 0, 'a', 5, 5},
        {{0, 0, 4}, {std::cos(tilt), 0, std::sin(tilt)}, {0, 1, 0}, 0, 'e', 5 / std::cos(tilt), 5},
        {{0, 0, 4}, {1, 0, 0}, {0, 0, 1}, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Gco_plane *plane = create_plane(2500, 0.0, 0.0, 1.0, 0.0, c.org, c.u, c.v);
        Gco_conic *conic = nullptr;
        ASSERT_EQ(srev_plane_section_conic(srev, plane, &conic), c.result);
        if (c.result == 0) {
            ASSERT_NE(conic, nullptr);
            EXPECT_EQ(conic->type, c.kind);
            EXPECT_NEAR(conic->hmajor, c.major, 1e-9);
            if (c.kind == 'e') {
                EXPECT_NEAR(conic->hminor, c.minor, 1e-9);
            }
            EXPECT_NEAR(conic->start_angle, 0.0, 0.0);
            EXPECT_NEAR(conic->end_angle, 2 * M_PI, 1e-12);
            double centre[3], xa[3], ya[3], za[3];
            get_conic_axes(&conic->vertex.x, conic->orient, centre, xa, ya, za);
            EXPECT_NEAR(centre[0], 0.0, 1e-9);
            EXPECT_NEAR(centre[1], 0.0, 1e-9);
            EXPECT_NEAR(centre[2], 4.0, 1e-9);
            free_conic(&conic);
        } else {
            EXPECT_EQ(conic, nullptr);
        }
        free_plane(&plane);
    }
    free_srevolution(&srev);
}

TEST_F(SewGeometry, PlaneAcrossAConeCutsTheRadiusAtItsHeight)
{
    // Radius 2 at z = 0 widening by 1 per unit of height: 45 degrees.
    const double a0[3] = {2, 0, 0}, a1[3] = {3, 0, 1};
    Gco_srevolution *srev = make_srev(a0, a1);
    const double org[3] = {0, 0, 0.5};
    Gco_plane *plane = create_plane(2500, 0.0, 0.0, 1.0, -0.5, org, X, Y);
    Gco_conic *conic = nullptr;
    ASSERT_EQ(srev_plane_section_conic(srev, plane, &conic), 0);
    EXPECT_EQ(conic->type, 'a');
    EXPECT_NEAR(conic->hmajor, 2.5, 1e-9);
    free_conic(&conic);
    // As steep as the side: a parabola, no ellipse.
    const double su[3] = {M_SQRT1_2, 0, M_SQRT1_2};
    Gco_plane *steep = create_plane(2500, 0.0, 0.0, 1.0, 0.0, org, su, Y);
    EXPECT_EQ(srev_plane_section_conic(srev, steep, &conic), -1);
    free_plane(&steep);
    free_plane(&plane);
    free_srevolution(&srev);
}

// ---- refits and curve choices ---------------------------------------------------------------------------

TEST_F(SewGeometry, ShortArcFitsOneCubicSpanBeforeTheMassage)
{
    Test_block b;
    const int plane = add_plane_surface(b, O, X, Y);
    const int arc = add_arc_curve(b, O, X, Y, 1.0, 0.25, 1.75);
    Gco_pcurve *fitted = nullptr;
    // One surface: the massage projects onto the plane the arc lies in.
    EXPECT_EQ(fit_pcurve_to_edge_curve(b.data(), arc, 3, 1, plane, -1, 1e-2, &fitted), 0);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->degree, 3);
    ASSERT_EQ(fitted->npoints, 4);
    const double expect[6] = {0.25, 0.25, 0.25, 1.75, 1.75, 1.75};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(fitted->knots[k], expect[k], 1e-12);
    free_pcurve(&fitted);
}

TEST_F(SewGeometry, CurveCopiesFollowTheKeptCurveType)
{
    Test_block b;
    const int arc = add_arc_curve(b, O, X, Y, 1.0, 0.0, 1.0);
    const int ids[1] = {arc}, dirs[1] = {1}, cont[1] = {0};
    const int comp = b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 1, ids, dirs, cont));
    void *copy = nullptr;
    copy_curve(&b.data()[comp], GCO_COMP_CRV, &copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<Gco_comp_crv *>(copy)->ncurves, 1);
    free_comp_crv(reinterpret_cast<Gco_comp_crv **>(&copy));
    copy_curve(&b.data()[comp], GCO_POINT, &copy);
    EXPECT_EQ(copy, nullptr);
    // A string is not fitted: it becomes a degree-1 pcurve through its points.
    const int s = add_string_curve(b, {0, 0, 0, 1, 0, 0, 1, 1, 0});
    Gco_pcurve *line = nullptr;
    EXPECT_EQ(fit_pcurve_to_edge_curve(b.data(), s, 3, 1, -1, -1, 1e-4, &line), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->degree, 1);
    EXPECT_EQ(line->npoints, 3);
    free_pcurve(&line);
}

// An arc is sampled by its sweep; a sweep read from a file that is huge or
// no number fails cleanly instead of overflowing the sample count.
TEST_F(SewGeometry, ArcSamplesFollowTheSweepAndRejectAnUnboundedOne)
{
    Test_block b;
    const int arcs[3] = {add_arc_curve(b, O, X, Y, 1.0, 0.0, 1.5), add_arc_curve(b, O, X, Y, 1.0, 0.0, 1e300),
                         add_arc_curve(b, O, X, Y, 1.0, 0.0, std::nan(""))};
    double *samples = nullptr;
    int count = 0;
    ASSERT_EQ(sample_curve_points(b.data(), arcs[0], &samples, &count), 0);
    EXPECT_EQ(count, 14);   // ten steps over the sweep, two near each end
    std::free(samples);
    for (int k = 1; k < 3; ++k) {
        EXPECT_NE(sample_curve_points(b.data(), arcs[k], &samples, &count), 0) << k;
        EXPECT_EQ(samples, nullptr) << k;
    }
}

TEST_F(SewGeometry, TangentTestAllowsAboutFiveDegrees)
{
    struct Case {
        double degrees;
        int parallel;
    } cases[] = {{0, 1}, {5, 1}, {5.3, 0}, {90, 0}, {180, 0}};
    for (const Case &c : cases) {
        const double r = c.degrees * M_PI / 180.0;
        const double a[3] = {2, 0, 0}, b[3] = {3 * std::cos(r), 3 * std::sin(r), 0};
        EXPECT_EQ(tangents_parallel(a, b), c.parallel) << c.degrees;
    }
}

TEST_F(SewGeometry, KeptEdgeTakesTheSimplerPcurve)
{
    Test_block b;
    std::vector<double> ten, six;
    for (int i = 0; i < 10; ++i) ten.insert(ten.end(), {i / 9.0, 0, 0});
    for (int i = 0; i < 6; ++i) six.insert(six.end(), {1 - i / 5.0, 0, 0});
    std::vector<double> k10{0, 0, 0}, k6{0, 0, 0};
    for (int i = 1; i <= 6; ++i) k10.push_back(i);
    k10.insert(k10.end(), {7, 7});
    k6.insert(k6.end(), {1, 2, 3, 3, 3});
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
    const int e0 = add_edge(b, add_pcurve_curve(b, 3, ten, k10), v0, v1);
    const int e1 = add_edge(b, add_pcurve_curve(b, 3, six, k6), v1, v0);
    const int pair[2] = {e0, e1}, dirs[2] = {1, -1};
    keep_simpler_curve(b.data(), pair, dirs);
    const int kept = static_cast<Gco_edge *>(b.data()[e0].entity)->curvid;
    const Gco_pcurve *p = static_cast<const Gco_pcurve *>(b.data()[kept].entity);
    EXPECT_EQ(p->npoints, 6);
    // Reversed to run with the kept edge.
    double start[3];
    const double zero = 0.0;
    ASSERT_EQ(eval_curve_points(b.data(), kept, 1, &zero, 1, start), 0);
    EXPECT_NEAR(start[0], 0.0, 1e-12);
}

}  // namespace sew_geometry_test
