// Generators and the surfaces generated from curves: private copies of the
// curves, defaults, copies by content, and the reports of bad input.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives the full text of one report, including the line break before and after it. The tests
// compare it with the whole captured output, so an extra report or a changed order fails too.
std::string gco_err(int code, const char *routine, const char *text)
{
    return "\n%GCO_ERR% " + std::to_string(code) + " in Function [" + routine + "]\n [" + text + "]\n";
}


TEST(Generator, HoldsAPrivateCopyOfItsCurve)
{
    Gco_conic *arc = create_conic(-1, nullptr);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &arc);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, GCO_GENERATOR_KIND);
    EXPECT_EQ(g->gen_type, GCO_CONIC);
    ASSERT_NE(g->curve, nullptr);
    // Different addresses but equal end angles: the conic was duplicated, not referenced. The
    // source is read again after the generator is freed to show that it was left alone.
    EXPECT_NE(g->curve, arc);
    EXPECT_EQ(static_cast<Gco_conic *>(g->curve)->end_angle, arc->end_angle);
    free_generator(&g);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(arc->type, 'a');  // the source lives on
    free_conic(&arc);

    // A psurface generator copies the whole surface and releases it.
    Gco_psurface *ps = create_psurface(GCO_CREATE_DEFAULT);
    Gco_generator *pg = create_generator(GCO_CREATE_GENERATOR, GCO_PSURFACE, &ps);
    Gco_generator *pg_copy = copy_generator(&pg);
    ASSERT_NE(pg_copy, nullptr);
    Gco_psurface *held = static_cast<Gco_psurface *>(pg_copy->curve);
    EXPECT_NE(held, ps);
    // The rows are compared as well, because a copy of the outer structure alone would share them
    // and both surfaces would free the same memory.
    EXPECT_NE(held->rows[0], ps->rows[0]);
    EXPECT_EQ(held->rows[1][2], 1.0);
    free_generator(&pg);
    free_generator(&pg_copy);
    free_psurface(&ps);

    Gco_generator *point = create_generator(GCO_CREATE_DEFAULT);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->gen_type, GCO_POINT);
    free_generator(&point);
}

TEST(Generator, BadTypesModesAndNullsAreReported)
{
    Gco_char_block *text = create_text(-1);
    // A dummy value that is not null and is never dereferenced. The null seen afterwards must
    // therefore have been returned by the call.
    Gco_generator *g = reinterpret_cast<Gco_generator *>(1);
    // A text is a valid entity but not one that a generator can hold, so the type is refused with
    // code 2. The text still belongs to the test.
    std::string out = capture_stdout([&] { g = create_generator(GCO_CREATE_GENERATOR, GCO_TEXT, &text); });
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(out, gco_err(2, "create_generator", "BAD ARGUMENT SENT TO CREATELIB"));
    free_text(&text);

    // An unknown mode gives null here, whereas create_rsurface and create_pcurve answer one with
    // an empty record.
    out = capture_stdout([&] { g = create_generator(1201); });
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(out, gco_err(2, "create_generator", "BAD ARGUMENT SENT TO CREATELIB"));

    Gco_generator *empty = create_generator(GCO_CREATE_EMPTY);
    out = capture_stdout([&] {
        EXPECT_EQ(copy_generator(&empty), nullptr);
        // The first call frees the generator and sets the pointer to null, without output. The
        // second then finds null and gives the one free_generator report expected below.
        free_generator(&empty);
        free_generator(&empty);
    });
    EXPECT_EQ(out, gco_err(1, "copy_generator", "BAD OBJECT TYPE") + gco_err(1, "free_generator", "BAD OBJECT TYPE"));
}

// A curve that cannot be copied is reported, and the copy is still the
// generator of that type, whose missing curve the pointer check finds.
TEST(Generator, CopyWhoseCurveComesOutNullIsStillReturned)
{
    Gco_generator *g = create_generator(GCO_CREATE_EMPTY);
    // Setting the type is what separates this case from the empty generator above, which copies to
    // null. Here copy_generator goes on to copy the curve, and that is where it fails.
    g->gen_type = GCO_PCURVE;
    Gco_generator *copy = nullptr;
    std::string out = capture_stdout([&] { copy = copy_generator(&g); });
    // The reports come from the inside out: copy_pcurve first, then copy_generator for the null it
    // got back.
    EXPECT_EQ(out, gco_err(1, "copy_pcurve", "BAD OBJECT TYPE") + gco_err(1, "copy_generator", "BAD OBJECT TYPE"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, GCO_GENERATOR_KIND);
    EXPECT_EQ(copy->gen_type, GCO_PCURVE);
    EXPECT_EQ(copy->curve, nullptr);
    free_generator(&copy);
    free_generator(&g);
}

TEST(Tcylinder, DefaultCopyAndPartialFill)
{
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_DEFAULT);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->low_bound, 0.0);
    EXPECT_EQ(tc->high_bound, 1.0);
    ASSERT_TRUE(tc->directrix && tc->generator);
    EXPECT_EQ(tc->directrix->gen_type, GCO_STRING);
    const Gco_string *line = static_cast<const Gco_string *>(tc->directrix->curve);
    EXPECT_EQ(line->sections[0].npoints, 2);
    // Two points of three coordinates fill indexes 0 to 5, so this is the last coordinate of the
    // second point.
    EXPECT_EQ(line->sections[0].points[5], 1.0);
    EXPECT_EQ(tc->generator->gen_type, GCO_CONIC);
    EXPECT_NEAR(static_cast<const Gco_conic *>(tc->generator->curve)->end_angle, 2 * PI, 1e-15);

    // The default is 0, so the copy can show -2 only by taking the value from its source.
    tc->low_bound = -2;
    Gco_tcylinder *copy = copy_tcylinder(&tc);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->low_bound, -2.0);
    EXPECT_NE(copy->generator->curve, tc->generator->curve);
    free_tcylinder(&tc);
    EXPECT_EQ(static_cast<const Gco_string *>(copy->directrix->curve)->sections[0].points[5], 1.0);
    free_tcylinder(&copy);

    // A bad generator type: bounds and directrix are kept, the rest reported.
    Gco_string *d = create_string(-1);
    Gco_tcylinder *partial = nullptr;
    const std::string out = capture_stdout(
        [&] { partial = create_tcylinder(GCO_CREATE_TCYLINDER, 3.0, 4.0, GCO_STRING, &d, GCO_TEXT, &d); });
    ASSERT_NE(partial, nullptr);
    // The bad type is reported once, and the cylinder is still returned with what was stored
    // before it. Callers therefore cannot take a non-null result as complete and have to check the
    // generator.
    EXPECT_EQ(out, gco_err(2, "create_tcylinder", "BAD ARGUMENT SENT TO CREATELIB"));
    EXPECT_EQ(partial->high_bound, 4.0);
    EXPECT_NE(partial->directrix, nullptr);
    EXPECT_EQ(partial->generator, nullptr);
    // Lacking its generator it copies as an empty one.
    Gco_tcylinder *empty_copy = copy_tcylinder(&partial);
    ASSERT_NE(empty_copy, nullptr);
    EXPECT_EQ(empty_copy->directrix, nullptr);
    // The source has 4.0 here, so 1.0 is the default of an empty cylinder. The bounds and the
    // directrix are dropped together with the missing generator.
    EXPECT_EQ(empty_copy->high_bound, 1.0);
    free_tcylinder(&partial);
    free_tcylinder(&empty_copy);
    free_string(&d);
}

TEST(Srevolution, DefaultCopyAndEmptyCopy)
{
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_DEFAULT);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(sr->end_angle, 6.283185307179586);
    ASSERT_TRUE(sr->axis && sr->generator);
    EXPECT_EQ(sr->axis->sections[0].points[4], 1.0);
    Gco_srevolution *copy = copy_srevolution(&sr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->axis, sr->axis);
    EXPECT_NE(copy->generator->curve, sr->generator->curve);
    free_srevolution(&sr);
    // Read after the source has been freed, so the curve inside the generator must belong to the
    // copy.
    EXPECT_EQ(static_cast<const Gco_string *>(copy->generator->curve)->sections[0].points[3], 1.0);

    // Frees the axis and leaves it null. The generator is still there, but one missing part is
    // enough for copy_srevolution to return an empty surface with neither.
    free_string(&copy->axis);
    Gco_srevolution *empty = copy_srevolution(&copy);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->axis, nullptr);
    EXPECT_EQ(empty->generator, nullptr);
    free_srevolution(&copy);
    free_srevolution(&empty);
    // The call before this one left empty as null, so a second release is reported with code 1.
    const std::string out = capture_stdout([&] { free_srevolution(&empty); });
    EXPECT_EQ(out, gco_err(1, "free_srevolution", "BAD OBJECT TYPE"));
}

TEST(Rsurface, CopyKeepsEveryField)
{
    Gco_rsurface *rs = create_rsurface(GCO_CREATE_DEFAULT);
    ASSERT_NE(rs, nullptr);
    ASSERT_NE(rs->ref_string, nullptr);
    EXPECT_EQ(rs->ref_string->sections[0].npoints, 4);
    // The fields are set by hand after creation, with two different values for Vstart and Vend so
    // that a swap in the copy would be seen.
    rs->jdir = 1;
    rs->pform = 1;
    rs->Vstart = 0.25;
    rs->Vend = 0.75;
    Gco_rsurface *copy = copy_rsurface(&rs);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->jdir, 1);
    EXPECT_EQ(copy->pform, 1);
    EXPECT_EQ(copy->Vstart, 0.25);
    EXPECT_EQ(copy->Vend, 0.75);
    ASSERT_TRUE(copy->generators[0] && copy->generators[1]);
    EXPECT_NE(copy->generators[1]->curve, rs->generators[1]->curve);
    free_rsurface(&rs);
    EXPECT_EQ(static_cast<const Gco_string *>(copy->generators[1]->curve)->sections[0].points[1], 1.0);
    // With three coordinates per point, index 9 is the first coordinate of the fourth and last
    // point.
    EXPECT_EQ(copy->ref_string->sections[0].points[9], 1.0);
    free_rsurface(&copy);

    Gco_rsurface *empty = create_rsurface(GCO_CREATE_EMPTY);
    Gco_rsurface *empty_copy = copy_rsurface(&empty);
    ASSERT_NE(empty_copy, nullptr);
    // The array of generators itself is null in an empty surface, so code that reads generators[0]
    // has to check the array first.
    EXPECT_EQ(empty_copy->generators, nullptr);
    free_rsurface(&empty);
    free_rsurface(&empty_copy);

    Gco_rsurface *odd = nullptr;
    const std::string out = capture_stdout([&] { odd = create_rsurface(77); });
    EXPECT_EQ(out, gco_err(2, "create_rsurface", "BAD ARGUMENT SENT TO CREATELIB"));
    // An unknown mode is reported, yet an empty surface comes back, and the caller has to free it.
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->ref_string, nullptr);
    free_rsurface(&odd);
}

}  // namespace
