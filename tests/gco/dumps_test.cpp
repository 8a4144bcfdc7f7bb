// The structure dumps: the record dispatcher, and the dumps whose layout has
// rules of its own (knot lines, the graphics limit, character codes, the
// constraint counts of a cst).
#include "gco/gco.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Dumps hand-built entities into the progress log and compares the logged text. The log is opened
// afresh for each test but keeps growing within it, so a test that dumps more than once must
// either expect running totals from count or look for the last match. Most entities are
// zero-filled and get just the fields that decide the layout, which makes the expected text easy
// to predict.
class Dumps : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
    // Counts in the whole log so far, not in the latest dump alone.
    int count(const std::string &part) const
    {
        std::string text = progress_text();
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(Dumps, RecordWithoutHeaderShowsItsIdsOnly)
{
    // With a null header there is no entity type to choose a dump by, so the output ends after the
    // two ids. The whole text is compared, so nothing more may follow.
    Gco_data record{5, -1, nullptr, nullptr, nullptr, nullptr};
    print_gco_data(&record);
    EXPECT_EQ(progress_text(), "----------- GCO_DATA OBJECT ----------- \n \n<int>     he_id  5\n \n"
                               " \n<int>     tg_id  -1\n \n");
}

TEST_F(Dumps, DesignShowsItsHeaderAndNoData)
{
    Test_block b;
    b.add(GCO_DESIGN, create_design(-1));
    print_gco_data(&b.data()[0]);
    std::string text = progress_text();
    EXPECT_NE(text.find("----------- GCO HEADER OBJECT STRUCTURE -----------\n"), std::string::npos);
    EXPECT_NE(text.find("hd->entity_type = 13\n"), std::string::npos);
    EXPECT_EQ(text.find("gco_data.entity = NULL"), std::string::npos);
    // The length is tested first because size() - 55 is unsigned and would wrap round on a shorter
    // text, making compare throw. The end line must be the last thing written.
    EXPECT_TRUE(text.size() >= 55 &&
                text.compare(text.size() - 55, 55, "---------------------- END ---------------------------\n") == 0);
}

// Storage follows the counts: four doubles for each point and npoints + degree - 1 knots, so 12
// points of degree 3 have 14 knots. The zero fill makes each knot print as 0.000000000 and leaves
// the trim flag unset.
Gco_pcurve *nurbs_curve(int degree, int npoints, char type)
{
    Gco_pcurve *c = static_cast<Gco_pcurve *>(std::calloc(1, sizeof(Gco_pcurve)));
    c->gco_type = GCO_PCURVE;
    c->type = type;
    c->degree = static_cast<short>(degree);
    c->npoints = static_cast<short>(npoints);
    c->points = static_cast<double *>(std::calloc(4 * npoints, sizeof(double)));
    c->knots = static_cast<double *>(std::calloc(npoints + degree - 1, sizeof(double)));
    return c;
}

TEST_F(Dumps, PcurveKnotsComeInLinesOfFiveThenSix)
{
    Gco_pcurve *c = nurbs_curve(3, 12, 'n');  // 14 knots
    print_gco_pcurve(c);
    free_pcurve(&c);
    std::string k = " 0.000000000";
    // The first line has the label and room for five knots, the later ones hold up to six: 14
    // knots are laid out as 5, 6 and 3.
    std::string expect = " \nknots     " + k + k + k + k + k + " \n" + k + k + k + k + k + k + " \n" + k + k + k + " \n";
    EXPECT_NE(progress_text().find(expect), std::string::npos) << progress_text();
    EXPECT_NE(progress_text().find("  trim flag not set\n"), std::string::npos);
}

TEST_F(Dumps, UnknownPcurveKindStopsAfterItsLine)
{
    // Points and knots are present, yet none may be printed for a kind the dump doesn't know. The
    // end line still closes the output.
    Gco_pcurve *c = nurbs_curve(1, 2, 'x');
    print_gco_pcurve(c);
    free_pcurve(&c);
    EXPECT_EQ(progress_text(), "----------- GCO PCURVE OBJECT STRUCTURE -----------\nUnknown curve type\n \n"
                               "---------------------- END ---------------------------\n");
}

// Each graphic is allocated by itself and ngraphics matches the pointer array, since both the dump
// and the free work from that count.
Gco_dimension2 *dimension_with_graphics(int n)
{
    Gco_dimension2 *d = create_dimension2(0);
    d->ngraphics = n;
    d->graphics = static_cast<Gco_dim_graphic **>(std::calloc(n, sizeof(Gco_dim_graphic *)));
    for (int k = 0; k < n; ++k) d->graphics[k] = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
    return d;
}

TEST_F(Dumps, DimensionGraphicsAreLimitedToAHundred)
{
    // The variable has to be in place before reset_gco_state, or the dump would go on using the
    // setting read earlier.
    Scoped_env all("KS_DIM2_ALL_GRAPHICS", nullptr);
    reset_gco_state();  // the switch is read at the start of a run
    Gco_dimension2 *d = dimension_with_graphics(150);
    print_gco_dimension2(d);
    EXPECT_EQ(count("->line_width = "), 100);
    EXPECT_EQ(count(" Graphics dump restricted to 1st 100 graphics\n"), 1);
    {
        Scoped_env set("KS_DIM2_ALL_GRAPHICS", "1");
        reset_gco_state();
        print_gco_dimension2(d);
    }
    // Totals over both dumps: 100 from the limited one and all 150 from the second make 250. The
    // notice stays at one because the second dump isn't cut short.
    EXPECT_EQ(count("->line_width = "), 250);
    EXPECT_EQ(count(" Graphics dump restricted to 1st 100 graphics\n"), 1);
    free_dimension2(&d);
}

TEST_F(Dumps, PrintableCharacterCodesShowTheirCharacter)
{
    Gco_char_block *t = create_text(0);
    t->nlines = 1;
    t->string = static_cast<Gco_text_string *>(std::calloc(1, sizeof(Gco_text_string)));
    t->string[0].nchars = 2;
    t->string[0].gco_chars = static_cast<int *>(std::malloc(2 * sizeof(int)));
    t->string[0].gco_chars[0] = 65;
    // Code 7 is a control character, so its line must end right after the number; the line break
    // in the searched text proves that nothing follows it.
    t->string[0].gco_chars[1] = 7;
    print_gco_text(t);
    free_text(&t);
    EXPECT_NE(progress_text().find("rd->string[0].gco_chars[0] = 65 'A'\n"), std::string::npos);
    EXPECT_NE(progress_text().find("rd->string[0].gco_chars[1] = 7\n"), std::string::npos);
}

TEST_F(Dumps, CstCountsItsConstraintsFromTheCode)
{
    // The expected counts agree with reading the code by its decimal digits: the last digit stands
    // for a curve, the two before it for a vector each. So 111 gives two vectors and one curve,
    // and 110 two vectors and none.
    struct Case {
        int code, vectors, curves;
    } cases[] = {{111, 2, 1}, {1, 0, 1}, {110, 2, 0}, {0, 0, 0}};
    for (const Case &c : cases) {
        Gco_cst cst{GCO_CST, 1, 0, nullptr};
        // The point block is a local that the cst merely points to, so the cst must not be
        // released with the entity functions.
        Gco_cst_point block{};
        block.constraints = static_cast<int16_t>(c.code);
        cst.cst_pt_blk = &block;
        print_gco_cst(&cst);
        std::string text = progress_text();
        // The search runs backwards because the dumps of the earlier cases are still in the log.
        size_t vec = text.rfind("num_vec_constraints = ");
        ASSERT_NE(vec, std::string::npos);
        // The label is 22 characters, so 24 take in one digit and the line break; a count of two
        // digits would not match.
        EXPECT_EQ(text.substr(vec, 24), "num_vec_constraints = " + std::to_string(c.vectors) + "\n") << c.code;
        size_t last = text.rfind("num_crv_constraints = ");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(text.substr(last, 24), "num_crv_constraints = " + std::to_string(c.curves) + "\n") << c.code;
    }
}

}  // namespace
