// The pcurve record: creation by mode, deep copies by kind, the rule that
// caches are never copied, and the error reports of bad input.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Doubles = std::vector<double>;

// Gives the exact text of one report, so that the comparisons below cover the code, the routine
// and the message together.
const std::string pcurve_gco_err(int code, const char *routine, const char *text)
{
    return "\n%GCO_ERR% " + std::to_string(code) + " in Function [" + routine + "]\n [" + text + "]\n";
}

// Pole i is (i, i * i, 1 - i, 1 + 0.1 * i). For i = 4 that is (4, 16, -3, 1.4). No two poles are
// alike, so a shifted or shortened copy shows up in a comparison.
Doubles poles(int n)
{
    Doubles p;
    for (int i = 0; i < n; ++i) {
        p.insert(p.end(), {double(i), double(i * i), 1.0 - i, 1.0 + 0.1 * i});
    }
    return p;
}

// A pcurve has degree + npoints - 1 knots: degree 3 with five points gives 7. The knots must not
// be null, so this cannot be used on the default pcurve.
Doubles knots_of(const Gco_pcurve *pc) { return Doubles(pc->knots, pc->knots + pc->degree + pc->npoints - 1); }

TEST(PcurveCreate, UniformModesGenerateKnotsAndFullExtents)
{
    // The generated knots repeat each end value as many times as the degree and rise by 1 in
    // between, so the last one is npoints - degree. Degree 3 with five points ends at 2, and
    // degree 1 with three points gives 0, 1, 2.
    struct Case {
        int mode, degree, npoints;
        char kind;
        Doubles knots;
        double end;
    } cases[] = {
        {GCO_CREATE_PCURVE_S, 3, 5, 's', {0, 0, 0, 1, 2, 2, 2}, 2},
        {GCO_CREATE_PCURVE_Z, 3, 4, 'z', {0, 0, 0, 1, 1, 1}, 1},
        {GCO_CREATE_PCURVE_S, 1, 3, 's', {0, 1, 2}, 2},
    };
    for (const Case &c : cases) {
        const Doubles p = poles(c.npoints);
        Gco_pcurve *pc = create_pcurve(c.mode, c.degree, c.npoints, p.data());
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(pc->gco_type, GCO_PCURVE);
        EXPECT_EQ(pc->type, c.kind);
        EXPECT_EQ(knots_of(pc), c.knots);
        EXPECT_EQ(pc->extents[0], 0.0);
        EXPECT_EQ(pc->extents[1], c.end);
        // The values must equal the caller's array while the address differs, because the pcurve
        // frees its own points and must not free those of p.
        EXPECT_EQ(Doubles(pc->points, pc->points + 4 * c.npoints), p);
        EXPECT_NE(pc->points, p.data());
        // One sum checks six fields at once; it is 0 when each of them is 0.
        EXPECT_EQ(pc->trim + pc->rational + pc->closed + pc->uniform + pc->iges_type + pc->planar, 0);
        EXPECT_EQ(pc->segment_data, nullptr);
        free_pcurve(&pc);
        EXPECT_EQ(pc, nullptr);
    }
}

TEST(PcurveCreate, NurbsModeTakesExtentsOnlyWhenTrimmed)
{
    // Both curves get the same inner extents, 0 to 1, and differ in the trim flag. With trim 0 the
    // extents are ignored and taken from the end knots, -1 and 3.
    const Doubles p = poles(5);
    const double knots[7] = {-1, -1, -1, 0.5, 3, 3, 3}, origin[3] = {1, 2, 3}, inner[2] = {0, 1};
    Gco_pcurve *untrimmed = create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, p.data(), knots, origin, 0, inner, 1, 1, 1, 4, 1);
    Gco_pcurve *trimmed = create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, p.data(), knots, origin, 1, inner, 0, 0, 0, 0, 0);
    ASSERT_TRUE(untrimmed && trimmed);
    EXPECT_EQ(untrimmed->type, 'n');
    EXPECT_EQ(untrimmed->extents[0], -1.0);
    EXPECT_EQ(untrimmed->extents[1], 3.0);
    EXPECT_EQ(trimmed->extents[0], 0.0);
    EXPECT_EQ(trimmed->extents[1], 1.0);
    EXPECT_EQ(untrimmed->origin[2], 3.0);
    // Each of the four flags was passed as 1, so the sum of 4 shows that they were all stored.
    EXPECT_EQ(untrimmed->uniform + untrimmed->rational + untrimmed->closed + untrimmed->planar, 4);
    EXPECT_EQ(untrimmed->iges_type, 4);
    EXPECT_EQ(knots_of(untrimmed), Doubles(knots, knots + 7));
    free_pcurve(&untrimmed);
    free_pcurve(&trimmed);
}

TEST(PcurveCreate, BadInputIsReported)
{
    const Doubles p = poles(4);
    const double knots[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0}, ext[2] = {0, 1};
    // The lambdas capture nothing, which lets them convert to the plain function pointer make.
    // That is why the arrays reach them as arguments, and each lambda leaves out or replaces the
    // one it tests.
    struct Case {
        const char *what;
        std::string report;
        bool null_result;
        Gco_pcurve *(*make)(const double *, const double *, const double *, const double *);
    } cases[] = {
        {"missing extents", pcurve_gco_err(7, "create_pcurve", "NULL POINTER"), true,
         [](const double *pts, const double *k, const double *o, const double *) {
             return create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, pts, k, o, 0, nullptr);
         }},
        {"missing knots", pcurve_gco_err(7, "create_pcurve", "NULL POINTER"), true,
         [](const double *pts, const double *, const double *o, const double *e) {
             return create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, pts, nullptr, o, 0, e);
         }},
        {"missing points", pcurve_gco_err(7, "create_pcurve", "NULL POINTER"), true,
         [](const double *, const double *, const double *, const double *) {
             return create_pcurve(GCO_CREATE_PCURVE_S, 3, 4, nullptr);
         }},
        {"counts that cannot be stored", pcurve_gco_err(2, "create_pcurve", "BAD ARGUMENT SENT TO CREATELIB"), true,
         [](const double *pts, const double *, const double *, const double *) {
             // The array holds just four poles, so the count must be refused before the points are
             // read; copying 40000 of them would run far past its end.
             return create_pcurve(GCO_CREATE_PCURVE_S, 3, 40000, pts);
         }},
        {"bad mode", pcurve_gco_err(2, "create_pcurve", "BAD ARGUMENT SENT TO CREATELIB"), false,
         [](const double *, const double *, const double *, const double *) { return create_pcurve(703); }},
    };
    for (const Case &c : cases) {
        // Starts as a dummy that is not null, so a null result can only have come from the call.
        Gco_pcurve *pc = reinterpret_cast<Gco_pcurve *>(1);
        const std::string out = capture_stdout([&] { pc = c.make(p.data(), knots, origin, ext); });
        EXPECT_EQ(out, c.report) << c.what;
        EXPECT_EQ(pc == nullptr, c.null_result) << c.what;
        // Of these cases only the bad mode returns a pcurve, and it has to be freed here.
        if (pc) {
            EXPECT_EQ(pc->type, 0) << c.what;  // returned as an empty pcurve
            free_pcurve(&pc);
        }
    }
}

TEST(PcurveCreate, DefaultIsAQuadraticBezier)
{
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_DEFAULT);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->type, 'z');
    EXPECT_EQ(pc->degree, 2);
    EXPECT_EQ(pc->npoints, 4);
    EXPECT_EQ(Doubles(pc->points, pc->points + 16), (Doubles{0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, -1, 0, 1}));
    // The default pcurve carries no knots, so code that works on pcurves has to allow for a null
    // array even when there are points.
    EXPECT_EQ(pc->knots, nullptr);
    free_pcurve(&pc);
}

TEST(PcurveCopy, KindDecidesWhatIsKept)
{
    const Doubles p = poles(5);
    Gco_pcurve *s = create_pcurve(GCO_CREATE_PCURVE_S, 3, 5, p.data());
    // Origin and closed flag are filled in by hand because this mode takes neither. The copy has
    // them back at 0: for kind 's' the fields that its creation does not take are not carried
    // over.
    s->origin[0] = 1;
    s->origin[1] = 2;
    s->origin[2] = 3;
    s->closed = 1;
    Gco_pcurve *s_copy = copy_pcurve(&s);
    ASSERT_NE(s_copy, nullptr);
    EXPECT_EQ(s_copy->type, 's');
    EXPECT_EQ(s_copy->origin[0] + s_copy->origin[1] + s_copy->origin[2], 0.0);
    EXPECT_EQ(s_copy->closed, 0);
    EXPECT_EQ(knots_of(s_copy), knots_of(s));

    const double knots[7] = {0, 0, 0, 1, 2, 2, 2}, origin[3] = {4, 5, 6}, ext[2] = {0.5, 1.5};
    // Every flag is 1 and the trimmed extents 0.5 to 1.5 lie inside the knot range 0 to 2. Extents
    // rebuilt from the knots during the copy would therefore be noticed.
    Gco_pcurve *n = create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, p.data(), knots, origin, 1, ext, 1, 1, 1, 7, 1);
    Gco_pcurve *n_copy = copy_pcurve(&n);
    ASSERT_NE(n_copy, nullptr);
    EXPECT_EQ(n_copy->trim, 1);
    EXPECT_EQ(n_copy->extents[0], 0.5);
    EXPECT_EQ(n_copy->extents[1], 1.5);
    EXPECT_EQ(n_copy->origin[1], 5.0);
    EXPECT_EQ(n_copy->iges_type, 7);
    EXPECT_EQ(n_copy->uniform + n_copy->rational + n_copy->closed + n_copy->planar, 4);
    EXPECT_EQ(Doubles(n_copy->points, n_copy->points + 20), p);
    EXPECT_NE(n_copy->points, n->points);
    EXPECT_NE(n_copy->knots, n->knots);

    // The source goes first: the copy owns everything it holds.
    free_pcurve(&n);
    // Index 4 * 4 + 1 is the second value of the fifth pole, 4 * 4 = 16, read after the source is
    // gone.
    EXPECT_EQ(n_copy->points[4 * 4 + 1], 16.0);
    free_pcurve(&n_copy);
    free_pcurve(&s);
    free_pcurve(&s_copy);
}

TEST(PcurveCopy, EmptyUnknownAndNullSources)
{
    // An empty pcurve is a valid source and gives another empty one without points, while a null
    // pcurve further down is an error.
    Gco_pcurve *empty = create_pcurve(GCO_CREATE_EMPTY);
    Gco_pcurve *copy = copy_pcurve(&empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, 0);
    EXPECT_EQ(copy->points, nullptr);
    free_pcurve(&copy);
    free_pcurve(&empty);

    Gco_pcurve *odd = create_pcurve(GCO_CREATE_DEFAULT);
    // Just the kind is spoiled and the points stay valid. An unknown kind is refused with code 4
    // and a null result instead of being copied in part.
    odd->type = 'q';
    std::string out = capture_stdout([&] { copy = copy_pcurve(&odd); });
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(out, pcurve_gco_err(4, "copy_pcurve", "BAD ARGUMENT SENT TO COPYLIB"));
    free_pcurve(&odd);

    Gco_pcurve *none = nullptr;
    out = capture_stdout([&] {
        copy = copy_pcurve(&none);
        free_pcurve(&none);
        // A null address is reported in the same way as a pointer that holds null, so three
        // reports are expected, in the order of the calls.
        copy_pcurve(nullptr);
    });
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(out, pcurve_gco_err(1, "copy_pcurve", "BAD OBJECT TYPE") + pcurve_gco_err(1, "free_pcurve", "BAD OBJECT TYPE") +
                       pcurve_gco_err(1, "copy_pcurve", "BAD OBJECT TYPE"));
}

}  // namespace
