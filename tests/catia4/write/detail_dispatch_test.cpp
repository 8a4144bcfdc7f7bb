// The detail entity dispatch on blocks built in code: which entities reach
// a writer, how results are counted and booked, the write mask, and the
// CATIA V4 name rules for tags, details and dittos.
#include "catia4/write/elements/detail_dispatch.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "runtime/masks.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace {

// The writer, its options and the masks are globals that tests change freely, so the fixture
// resets the writer around each test. A change made in one test would otherwise decide the result
// of the next.
class Detail_dispatch_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, and the defaults follow the reset so that a test can then
        // override single options.
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        translator_options.units = 1.0;
        open_progress("dispatch.log", false);
    }
    void TearDown() override
    {
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
};

TEST_F(Detail_dispatch_test, TagDetailAndDittoNames)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    std::string spaced;
    // 43 letters with 42 blanks between them make 85 characters, five more than the 80 expected of
    // the tag.
    for (int k = 0; k < 43; ++k) spaced += std::string(k ? " " : "") + char('a' + k % 26);
    ASSERT_EQ(spaced.size(), 85u);
    ASSERT_EQ(add_tag_attribute(b.data(), p, spaced.c_str()), 0);
    set_current_tag(b.data(), p);
    std::string expected;
    // Blanks are dropped from the left only until the tag fits: those before letters 1 to 5 go, 85
    // - 5 = 80, and the later ones stay. The result begins "ABCDEF G H".
    for (int k = 0; k < 43; ++k) expected += std::string(k == 0 || k > 5 ? (k ? " " : "") : "") + char('A' + k % 26);
    ASSERT_EQ(expected.size(), 80u);
    EXPECT_EQ(catia_writer.tag_length, 80);
    EXPECT_EQ(std::string(catia_writer.tag, 80), expected);

    const int q = add_point(b, 0, 0, 0);
    ASSERT_EQ(add_tag_attribute(b.data(), q, "twelve_chars"), 0);
    set_current_tag(b.data(), q);
    // Twelve characters are padded with blanks to 16, and the underscore is kept because the name
    // is short enough.
    EXPECT_EQ(catia_writer.tag_length, 16);
    EXPECT_EQ(std::string(catia_writer.tag, 16), "TWELVE_CHARS    ");
    // The entity still has its tag attribute, so the zero length below comes from the option
    // alone.
    catia_write_options.tag_names = 0;
    set_current_tag(b.data(), q);
    EXPECT_EQ(catia_writer.tag_length, 0);

    // Detail names are held to 16 characters. The first has 23: its four separators go, leaving
    // 19, and the end is cut. The second only loses trailing blanks. The third fits and keeps its
    // blank. The last has 17, so just its first underscore goes.
    struct { const char *in, *out; } details[] = {
        {"abc def_ghi_jkl_mnopqrs", "ABCDEFGHIJKLMNOP"},
        {"ABCDEFGHIJKLMNOP     ", "ABCDEFGHIJKLMNOP"},
        {"short name", "SHORT NAME"},
        {"A_B_C_D_E_F_G_H_I", "AB_C_D_E_F_G_H_I"}};
    for (auto c : details) {
        char name[40];
        // The name is changed in place, so the literal is copied to a buffer first; 40 bytes hold
        // the longest case, 23 characters and the terminator.
        strcpy(name, c.in);
        normalise_detail_name(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }

    Test_block d;
    const int point = add_point(d, 0, 0, 0, 'g');
    const int detail = add_detail(d, {point});
    const double origin[3] = {0, 0, 0};
    const int dittos[] = {add_ditto(d, detail, 1, origin), add_ditto(d, detail, 1, origin),
                          add_ditto(d, detail, 1, origin), add_ditto(d, detail, 1, origin)};
    const char *tags[] = {"a", "A", "a", nullptr};
    // The loop stops before the null entry, which leaves the fourth ditto without a tag.
    for (int k = 0; k < 3; ++k) ASSERT_EQ(add_tag_attribute(d.data(), dittos[k], tags[k]), 0);
    make_ditto_names_unique(d.data(), d.block.num_ents);
    // Names are compared in upper case, so all three clash. The second becomes A-1; the third
    // would be A-1 as well, which is taken by then, so it gets a further suffix.
    const char *unique[] = {"A", "A-1", "A-1-1"};
    for (int k = 0; k < 3; ++k) {
        char text[80] = "";
        ASSERT_EQ(copy_tag_attribute(d.data(), dittos[k], text, sizeof text), 0);
        EXPECT_STREQ(text, unique[k]);
    }
    char none[8];
    // Making names unique does not invent a tag for a ditto that had none.
    EXPECT_NE(copy_tag_attribute(d.data(), dittos[3], none, sizeof none), 0);
}

TEST_F(Detail_dispatch_test, WriteMaskByClassAndLayer)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    const double ends[6] = {0, 0, 0, 1, 0, 0};
    const int s = b.add(GCO_STRING, create_line_string(ends));
    const int t = b.add(GCO_TEXT, nullptr);
    EXPECT_NE(check_gco_mask(b.data()[p]), 0);  // masking off: all pass
    catia_writer.write_masking = 1;
    for (int &m : entmask) m = MASK_ON;
    for (int &l : laymask) l = MASK_ON;
    // Zero switches a class off. Only points are masked here, which shows that the string and the
    // text are looked up under other classes.
    entmask[MASK_POINT] = 0;
    EXPECT_EQ(check_gco_mask(b.data()[p]), 0);
    EXPECT_NE(check_gco_mask(b.data()[s]), 0);
    EXPECT_NE(check_gco_mask(b.data()[t]), 0);
    laymask[7] = 0;  // the test block's layer
    // The string's class is still on, so class and layer must both be on for an entity to pass.
    EXPECT_EQ(check_gco_mask(b.data()[s]), 0);
    EXPECT_EQ(check_gco_mask(b.data()[t]), 0);
    // This takes the text off layer 7, yet it stays masked although no entry was switched off for
    // layer 5000.
    b.data()[t].header->layer_number = 5000;
    EXPECT_EQ(check_gco_mask(b.data()[t]), 0);
    for (int &l : laymask) l = MASK_ON;
}

TEST_F(Detail_dispatch_test, TooShortStringsAndDeletedEntities)
{
    catia_write_options.raw_data_lines = 1;
    Test_block b;
    const int deleted = add_point(b, 1, 2, 3);
    b.data()[deleted].he_id = -999;
    // Segment 1 is 0.0005 long. The log gives 0.0009 for segment 2, the distance from the first
    // point; from the second point it would be about 0.00103. A point that is too close is
    // therefore passed over, and the next is measured from the last one kept.
    const double close[9] = {0, 0, 0, 0.0005, 0, 0, 0, 0.0009, 0};
    const int first = b.add(GCO_STRING, create_string(301, 3, close, 304));
    const int second = b.add(GCO_STRING, create_string(301, 3, close, 304));
    int written = -1, errors = -1;
    const int result =
        write_detail_entities(1, &b.block, 0, 1, 1, 0, 0, 0, 0, 0, nullptr, nullptr, &written, &errors);
    // The first string's 100 is counted when the second is taken; the last
    // result is handed back, not counted.
    EXPECT_EQ(result, 100);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(errors, 1);
    // A tg_id of -4 marks an entity whose writing failed, while the deleted point keeps the value
    // it had.
    EXPECT_EQ(b.data()[first].tg_id, -4);
    EXPECT_EQ(b.data()[second].tg_id, -4);
    EXPECT_EQ(b.data()[deleted].tg_id, 100 + deleted);
    const std::string text = progress_text();
    // The search position moves one past each hit, or find would return the same hit for ever. Two
    // hits mean one message per string.
    size_t at = 0, count = 0;
    while ((at = text.find("Error - line length too small - 0.000500 segment 1\n", at)) != std::string::npos) ++count, ++at;
    EXPECT_EQ(count, 2u) << text;
    EXPECT_NE(text.find("Error - line length too small - 0.000900 segment 2\n"), std::string::npos);
    // The deleted point has id 0 and must be skipped silently; the first string has id 1.
    EXPECT_EQ(text.find("gco id 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Catia write error 100 on gco id 1  type string"), std::string::npos) << text;
}

}  // namespace

namespace {

TEST_F(Detail_dispatch_test, ViewsFittedToModelAndDetail)
{
    // The box the view is fitted to: nothing gives -1000..1000, a point
    // near the origin is widened to it, geometry past 100000 is no box.
    const auto model_box = [](Test_block &t) {
        // The fit returns the box through its argument and leaves scale and centre in
        // catia_writer, which the checks after each call read.
        double box[6];
        fit_model_view(t.data(), t.block.num_ents, box);
        return std::vector<double>(box, box + 6);
    };
    const std::vector<double> fallback{-1000, -1000, -1000, 1000, 1000, 1000};
    Test_block empty;
    EXPECT_EQ(model_box(empty), fallback);
    EXPECT_DOUBLE_EQ(catia_writer.view_scale, 0.0625);
    for (double c : catia_writer.view_centre) EXPECT_DOUBLE_EQ(c, 0.0);

    Test_block one;
    add_point(one, 5, 5, 5);
    add_point(one, 9, 9, 9, 'g');  // subordinate: not in the model's view
    EXPECT_EQ(model_box(one), (std::vector<double>{0, 0, 0, 5, 5, 5}));
    // The scales in this test agree with 250 / h, where h = dz + (dx + dy) / 2. Here 5 + 5 = 10
    // gives 25, and the fallback box's 2000 + 2000 = 4000 gives 0.0625.
    EXPECT_DOUBLE_EQ(catia_writer.view_scale, 25.0);
    for (double c : catia_writer.view_centre) EXPECT_DOUBLE_EQ(c, 2.5);

    Test_block far;
    add_point(far, 200000, 0, 0);
    EXPECT_EQ(model_box(far), fallback);
    EXPECT_DOUBLE_EQ(catia_writer.view_scale, 0.0625);

    Test_block d;
    // A detail without members falls back on -10..10, not on the model's -1000..1000; h = 20 + 20
    // = 40 gives 6.25.
    const int detail = add_detail(d, {});
    double box[6], view[4];
    fit_detail_view(d.data(), detail, box, view);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box[k], -10.0);
        EXPECT_EQ(box[k + 3], 10.0);
    }
    EXPECT_DOUBLE_EQ(view[0], 6.25);
    const int p = add_point(d, 2, 4, 6, 'g');
    const int member = add_detail(d, {p});
    fit_detail_view(d.data(), member, box, view);
    EXPECT_EQ(box[0], 0.0);
    EXPECT_EQ(box[5], 6.0);
    // w = 0.866 x 6 below 10; h = 6 + 3 = 9: the width rules.
    EXPECT_DOUBLE_EQ(view[0], 25.0);
    // The scale is in view[0] and the centre follows it, so view[3] is the z centre, (0 + 6) / 2.
    EXPECT_DOUBLE_EQ(view[3], 3.0);
}

}  // namespace

namespace {

TEST_F(Detail_dispatch_test, NoshowFileHidesClassesOfStandaloneEntities)
{
    Test_block b;
    const int conic = b.add(GCO_CONIC, nullptr);
    const int curve = b.add(GCO_PCURVE, nullptr);
    const int psurface = b.add(7, nullptr);
    const int tcyl = b.add(8, nullptr);
    const int face_surface = b.add(7, nullptr);
    // Usage 'g' makes this surface subordinate, so "off sur" must leave it visible while the
    // standalone one of the same type is hidden.
    b.data()[face_surface].header->usage = 'g';
    const int point = add_point(b, 0, 0, 0);
    const std::string path = scratch_file("noshow.txt");
    // A line longer than 79 characters is read as two; the last line has
    // no newline.
    write_file(path, std::string("# OFF POI\noff sur\nOFF\n\nONLY POI\nHIDE SOL\n").append(79, 'x').append("OFF *CRV\nOFF *CRV"));
    // The result is 1 for a file that was read, 0 for an empty name and -1 for a file that cannot
    // be opened.
    EXPECT_EQ(read_noshow_file(path.c_str(), &b.block), 1);
    EXPECT_EQ(b.data()[conic].header->visible, 'n');
    EXPECT_EQ(b.data()[curve].header->visible, 'y');
    EXPECT_EQ(b.data()[psurface].header->visible, 'n');
    EXPECT_EQ(b.data()[tcyl].header->visible, 'n');
    EXPECT_EQ(b.data()[face_surface].header->visible, 'y');
    EXPECT_EQ(b.data()[point].header->visible, 'y');
    EXPECT_EQ(noshow_class_state(1), 1);
    EXPECT_EQ(noshow_class_state(5), 0);
    EXPECT_EQ(noshow_class_state(13), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("Info: Unknown noshow option HIDE\n"), std::string::npos) << text;
    // A bare OFF without a class gives no message of an unknown option, unlike HIDE.
    EXPECT_EQ(text.find("Unknown noshow option OFF"), std::string::npos) << text;

    write_file(path, "# OFF POI\n# OFF SOL\n");
    EXPECT_EQ(read_noshow_file(path.c_str(), &b.block), 1);
    // This file holds only # lines, so class 5 goes from 0 back to -1, not named: settings from an
    // earlier file do not carry over.
    EXPECT_EQ(noshow_class_state(5), -1);
    EXPECT_EQ(read_noshow_file("", &b.block), 0);
    // A FIFO is never waited on: it cannot be opened as a missing file cannot.
    ASSERT_EQ(mkfifo(scratch_file("fifo").c_str(), 0600), 0);
    for (const std::string &unread : {scratch_file("nosuch"), scratch_file("fifo")}) {
        // On standard error, and the run's result tells of it.
        translator_options.read_errors = 0;
        const std::string out = capture_stderr([&] { EXPECT_EQ(read_noshow_file(unread.c_str(), &b.block), -1); });
        EXPECT_NE(out.find("    Mask file defined - cannot be opened => " + unread), std::string::npos) << out;
        // The counter is cleared on each pass, so the 1 belongs to this file alone.
        EXPECT_EQ(translator_options.read_errors, 1);
    }
}

}  // namespace
