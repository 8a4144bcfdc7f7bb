// The reader on files made by the image builder: damaged and truncated files
// end with their message and -1 (never a crash or an allocation sized by a
// damaged count), the source-system step on the first design, groups and
// their NUM_ALLOC, and the polygon split of marked fsols.
#include "tests/gcofile/gcofile_fixture.h"

#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// The builder runs once for text and once for binary, each time on a fresh image, so it must not
// depend on the encoding. The message is matched as a substring of the progress text, and the name
// only labels a failure.
struct Damage_case {
    const char *name;
    std::function<void(Gco_file_image &)> build;
    const char *message;
};

}  // namespace

// Each case is read in both encodings and must return -1 and leave its message. The same bytes are
// then read again cut short at a series of lengths, where only the return value is checked.
TEST_F(Gcofile_test, DamagedFilesEndTheReadWithTheirMessage)
{
    // Apart from the first case, each image announces one entity, with gco id 0. That is why the
    // messages speak of entity 0 and why a reference to any other id lies outside the model.
    const Damage_case cases[] = {
        {"count beyond the file", [](Gco_file_image &f) { f.file_header(400000000); },
         "Error in reading gco file entity count"},
        {"huge fsol",
         [](Gco_file_image &f) {
             // The file ends right after the counts of 200000000 points and 400000000 facets, so
             // the read has to fail on the counts or on the missing data.
             f.file_header(1).frame(0, 0, 0, GCO_FSOL).no_lists();
             f.ints({GCO_FSOL_RECORD_VERSION, 200000000, 400000000}).end_line();
         },
         "Error for gco id 0 - fsol entity"},
        {"fsol point index outside",
         [](Gco_file_image &f) {
             // The facet is one loop, the normal (0, 0, 1), then 3 corners 0, 0, 7 and the
             // trailing value 0. With a single point only index 0 is valid, so the third corner is
             // the one reported.
             f.file_header(1).frame(0, 0, 0, GCO_FSOL).no_lists();
             f.ints({GCO_FSOL_RECORD_VERSION, 1, 1}).end_line().doubles({0, 0, 0}).end_line();
             f.i(1).doubles({0, 0, 1}).ints({3, 0, 0, 7, 0}).end_line();
         },
         "facet point index 7 outside the 1 points"},
        {"psurface of 30000 x 30000",
         [](Gco_file_image &f) {
             // 30000 x 30000 is 900000000 poles, which still fits an int, but three coordinates
             // for each make 2700000000, past INT_MAX. A size worked out in int would overflow
             // before any comparison with the file.
             f.file_header(1).frame(0, 0, 0, GCO_PSURFACE).no_lists();
             f.ints({1, 'z', 3, 3, 30000, 30000}).d(0).end_line();
         },
         "Error in creation of psurface object"},
        {"negative face edge count",
         [](Gco_file_image &f) {
             // Domains are counted from 0: the 3 is the edge count of domain 0 and the -2 that of
             // domain 1, which the message names.
             f.file_header(1).frame(0, 0, 0, GCO_FACE).no_lists();
             f.ints({1, 0, 1, 2, 3, -2, 5, 6, 7, 1, 1, 1, 0, 1}).end_line();
         },
         "Error in face domain 1 edge count -2"},
        {"attribute of 30000 values",
         [](Gco_file_image &f) {
             // The attribute announces 30000 doubles and none follow; the next thing in the file
             // is the body of the point.
             f.file_header(1).frame(0, 0, 0, GCO_POINT).attributes(1);
             f.c('k').i(5).s("X").c('d').i(30000).end_line().point_body(0, 0, 0);
         },
         "Error in reading gco file entity 0 header, relations or attributes"},
        {"mask attribute of 3 values",
         [](Gco_file_image &f) {
             f.file_header(1).frame(0, 0, 0, GCO_POINT).attributes(1);
             f.c('k').i(1).s("MASK").c('t').i(3).ints({8, 1, 2, 3}).end_line().point_body(0, 0, 0);
         },
         "Error in reading gco file entity 0 header, relations or attributes"},
        {"brep face outside the model",
         [](Gco_file_image &f) {
             f.file_header(1).frame(0, 0, 0, GCO_BSOLID).no_lists();
             f.ints({GCO_BREP_RECORD_VERSION, 0, 1, 1, 77}).end_line();
         },
         "Error for gco id 0 - brep entity refers to gco id 77 outside the model"},
        {"face edge outside the model",
         [](Gco_file_image &f) {
             // INT_MIN is the one int whose negation does not fit an int, so a range check that
             // first drops the sign would not catch it. The expected message stops before the id.
             f.file_header(1).frame(0, 0, 0, GCO_FACE).no_lists();
             f.ints({1, 0, 0, 1, 1, INT_MIN, 1, 0, 1}).end_line();
         },
         "Error for gco id 0 - face entity refers to gco id"},
        {"string of two sections",
         [](Gco_file_image &f) {
             // The newline at the end of the expected message pins the number: a report of 20
             // segments would not match.
             f.file_header(1).frame(0, 0, 0, GCO_STRING).no_lists();
             f.ints({1, 2, 1}).doubles({0, 0, 0}).i(1).doubles({1, 1, 1}).end_line();
         },
         "Error in string read for nsegs 2\n"},
        {"string longer than the file",
         [](Gco_file_image &f) {
             // INT_MAX is a length to which not even one byte for a terminator can be added
             // without overflowing an int.
             f.file_header(1).frame(0, 0, 0, GCO_ESPACE).no_lists();
             f.i(3).i(INT_MAX).end_line();
         },
         "Error for gco id 0 - espace entity"},
        // No value that is not a number or infinite gets past the reader:
        // a later knot search or division would carry it off its arrays.
        {"coordinate not a number",
         [](Gco_file_image &f) { f.file_header(1).frame(0, 0, 0, GCO_POINT).no_lists().point_body(0, NOT_A_NUMBER, 0); },
         "Error in creation of point object"},
        {"infinite knot",
         [](Gco_file_image &f) {
             // A bilinear patch of 2 x 2 poles with weight 1: k = 0 to 3 gives the corners (0,0),
             // (1,0), (0,1), (1,1). The second u knot is the infinite value; the v knots 0 and 1
             // are ordinary.
             f.file_header(1).frame(0, 0, 0, GCO_PSURFACE).no_lists();
             f.ints({1, 'n', 1, 1, 2, 2}).d(0);
             for (int k = 0; k < 4; ++k) f.doubles({1.0 * (k % 2), 1.0 * (k / 2), 0, 1});
             f.doubles({0, INFINITE}).doubles({0, 1}).doubles({0, 0, 0}).ints({0, 0, 0, 0, 0, 0, 0}).end_line();
         },
         "Error for gco id 0 - psurface entity"},
        {"weight not a number",
         [](Gco_file_image &f) {
             // Two poles of four values each, the weight last: the first has weight 1, the second
             // the value that is not a number.
             f.file_header(1).frame(0, 0, 0, GCO_PCURVE).no_lists();
             f.ints({1, 'n', 1, 2}).doubles({0, 0, 0, 1, 1, 0, 0, NOT_A_NUMBER}).doubles({0, 1}).doubles({0, 0, 0});
             f.i(0).doubles({0, 1}).ints({0, 1, 0, 0, 0}).end_line();
         },
         "Error in creation of pcurve object"},
        {"infinite parameter",
         [](Gco_file_image &f) {
             f.file_header(1).frame(0, 0, 0, GCO_CONIC).no_lists();
             f.ints({1, 'e'}).doubles({0, 0, 0}).doubles({0, 2, 1, 0, -INFINITE}).doubles({1, 0, 0, 0, 1, 0, 0, 0, 1});
             f.end_line();
         },
         "Error - value -inf is not a finite number"},
        {"units not a number",
         [](Gco_file_image &f) { f.file_header(1, NOT_A_NUMBER).frame(0, 0, 0, GCO_POINT).no_lists().point_body(0, 0, 0); },
         "Error in reading gco file units value"},
        {"attribute value not a number",
         [](Gco_file_image &f) {
             f.file_header(1).frame(0, 0, 0, GCO_POINT).attributes(1);
             f.c('k').i(5).s("X").c('d').i(1).d(NOT_A_NUMBER).end_line().point_body(0, 0, 0);
         },
         "Error in reading gco file entity 0 header, relations or attributes"},
    };
    for (bool ascii : {true, false}) {
        for (const Damaged_viewer_image &d : damaged_viewer_images(ascii)) {
            // The messages skipped here end in a blank because the file name follows it, as in the
            // next test. The index needs a message that is not empty.
            if (d.message[std::strlen(d.message) - 1] == ' ') continue;  // the magic: a test of its own
            SCOPED_TRACE(std::string(d.name) + (ascii ? " ascii" : " binary"));
            Read_block read;
            // The progress text grows over all reads of the test and several cases share a
            // message, so the search starts at the length taken before this read. Without it an
            // earlier case could satisfy a later one.
            const size_t before = progress_text().size();
            EXPECT_EQ(read_gco_file(image_file("damaged.gco", d.bytes).c_str(), &read.block), -1);
            EXPECT_NE(progress_text().find(d.message, before), std::string::npos) << progress_text().substr(before);
        }
        for (const Damage_case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ascii ? " ascii" : " binary"));
            Gco_file_image f(ascii);
            c.build(f);
            const std::string file = image_file("damaged.gco", f.bytes());
            Read_block read;
            const size_t before = progress_text().size();
            EXPECT_EQ(read_gco_file(file.c_str(), &read.block), -1);
            EXPECT_NE(progress_text().find(c.message, before), std::string::npos) << progress_text().substr(before);
            // Every byte of the file cut off at every point still ends cleanly.
            const std::string whole = f.bytes();
            // The step keeps this to at most 40 reads per file: 100 bytes give a step of 3 and
            // cuts at 0, 3, ..., 99, while below 40 bytes each length is tried. Length 0 is the
            // empty file, and the whole file is not repeated.
            for (size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 40) {
                Read_block part;
                // A cut may still leave a readable file, for example when only the final line end
                // is lost, so 1 is allowed beside -1. More than 1 would claim entities that the
                // image does not hold.
                EXPECT_LE(read_gco_file(image_file("cut.gco", whole.substr(0, cut)).c_str(), &part.block), 1);
            }
        }
    }
}

TEST_F(Gcofile_test, FilesThatAreNoViewerFilesAreRefused)
{
    struct Case {
        std::string bytes;
        const char *message;
    };
    const std::string missing = path("none.gco");
    // The first file has a header of full length with the wrong letters, the second stops after
    // three characters. The two failures have different messages.
    const Case cases[] = {
        {"KSC GCX ,9,0,1\n", "Error - failure to find gco header in file "},
        {"KSC", "Error - failure to read header from file "},
    };
    for (const Case &c : cases) {
        Read_block read;
        const std::string file = image_file("not.gco", c.bytes);
        EXPECT_EQ(read_gco_file(file.c_str(), &read.block), -1);
        EXPECT_NE(progress_text().find(std::string(c.message) + file + " \n"), std::string::npos) << progress_text();
        EXPECT_NE(progress_text().find("Error in opening gco file " + file), std::string::npos);
    }
    Read_block read;
    EXPECT_EQ(read_gco_file(missing.c_str(), &read.block), -1);
    EXPECT_NE(progress_text().find("Error - failure to open file " + missing + " for read access"), std::string::npos);
    // An empty model is a model.
    Gco_file_image empty(true);
    // A count of zero is a successful read and returns 0, which callers must keep apart from the
    // -1 of a failure.
    empty.file_header(0);
    Read_block none;
    EXPECT_EQ(read_gco_file(image_file("empty.gco", empty.bytes()).c_str(), &none.block), 0);
    // 10 is the code left when no design supplies one; the next test gets the same value from a
    // design without the attribute.
    EXPECT_EQ(none.block.read_leg_code, 10);
    // Lines ended by CR LF read as well.
    EXPECT_EQ(read_gco_file(image_file("crlf.gco", "KSC GCO ,9,1,1\r\n#0,0,0,2,1,0,109,0,121,121,110,10,0,1,0\r\n1,1,2,3\r\n")
                                .c_str(),
                            &none.block),
              1);
}

TEST_F(Gcofile_test, FirstDesignSetsTheReadLegCodeAndCadSource)
{
    std::snprintf(program_code, sizeof program_code, "%s", "270001avr0");
    struct Case {
        std::vector<int> codes;  // read-leg-code attributes in order
        const char *source;
        int read_leg_code;
    };
    // With several codes the last one counts: {1, 34} gives CatiaV5 and 34. A code without a known
    // source is still kept as the read-leg code; its source is "undefined" for 14 and INT_MAX, but
    // "gco" for -3, as when there is no code at all.
    const Case cases[] = {
        {{}, "gco", 10},         {{34}, "CatiaV5", 34}, {{1, 34}, "CatiaV5", 34}, {{5}, "NX", 5},
        {{6}, "ps", 6},          {{22}, "Creo", 22},    {{14}, "undefined", 14},  {{1}, "catia", 1},
        {{-3}, "gco", -3},       {{INT_MAX}, "undefined", INT_MAX},
    };
    for (bool ascii : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.source) + (ascii ? " ascii" : " binary"));
            Gco_file_image f(ascii);
            f.file_header(2);
            // The count covers the TAG attribute and one attribute per code, and must equal the
            // number of attributes written next.
            f.frame(0, 0, 0, GCO_DESIGN).attributes(static_cast<int>(c.codes.size()) + 1);
            f.attribute_text(ATTR_TAG, "TAG", "model");
            for (int code : c.codes) f.attribute_int(ATTR_READ_LEG_CODE, "KS_ATTR_READ_LEG_CODE", code);
            f.end_line().design_body("model");
            // A second design keeps its attributes as they are.
            f.frame(1, 1, 0, GCO_DESIGN).no_lists().design_body("other");
            Read_block read;
            ASSERT_EQ(read_gco_file(image_file("design.gco", f.bytes()).c_str(), &read.block), 2);
            EXPECT_EQ(read.block.read_leg_code, c.read_leg_code);
            int position = -1;
            // A result of 0 means found. The assertion has to stop the test otherwise, because
            // position would still be -1 and is used as an index below.
            ASSERT_EQ(find_attribute(read.block.gco_data, 0, ATTR_CAD_SOURCE, &position), 0);
            EXPECT_STREQ(read[0].attributes->records[position].values[0].t, c.source);
            EXPECT_EQ(read[1].attributes, nullptr);
        }
    }
    // A design that already names its source gets nothing more.
    Gco_file_image f(true);
    // The attribute is named RLC here and KS_ATTR_READ_LEG_CODE above, yet both set the code: it
    // is recognised by its id, not its name.
    f.file_header(1).frame(0, 0, 0, GCO_DESIGN).attributes(2);
    f.attribute_int(ATTR_READ_LEG_CODE, "RLC", 5).attribute_text(ATTR_CAD_SOURCE, "CAD_SOURCE", "Mine");
    f.end_line().design_body("model");
    Read_block read;
    ASSERT_EQ(read_gco_file(image_file("named.gco", f.bytes()).c_str(), &read.block), 1);
    EXPECT_EQ(read.block.read_leg_code, 5);
    // Code 5 alone would have added the source "NX" as a third attribute; the count of 2 shows
    // that nothing was appended.
    EXPECT_EQ(read[0].attributes->count, 2);
}

TEST_F(Gcofile_test, MarkedCgrFsolsAreSplitIntoFans)
{
    for (bool ascii : {true, false}) {
        SCOPED_TRACE(ascii);
        Gco_file_image f(ascii);
        f.file_header(2);
        // Code 34 is the one the previous test maps to CatiaV5. The second half of this test
        // changes it to 1 and expects the opposite result.
        f.frame(0, 0, 0, GCO_DESIGN).attributes(1).attribute_int(ATTR_READ_LEG_CODE, "RLC", 34).end_line();
        f.design_body("m");
        f.frame(1, 1, 0, GCO_FSOL).attributes(2);
        f.attribute_text(46238, "CGR_FLAG", "CGR").attribute_int(ATTR_SPLIT_POLYGONS, "SPLIT", 1).end_line();
        f.ints({GCO_FSOL_RECORD_VERSION, 5, 2}).end_line();
        // The points all lie on the x axis, so the triangles have no area. The split must
        // therefore go by corner order alone, and the normal checked below can only come from the
        // original facet.
        for (int k = 0; k < 5; ++k) f.doubles({k * 1.0, 0, 0}).end_line();
        // Two loops follow one another, 5 corners 0 to 4 and 3 corners 0 to 2, and then the colour
        // 77.
        f.i(2).doubles({0, 0, 1}).ints({5, 0, 1, 2, 3, 4, 3, 0, 1, 2, 77}).end_line();
        // A loop of two corners cannot make a triangle, so this facet disappears, and with it the
        // colour 78.
        f.i(1).doubles({0, 0, -1}).ints({2, 0, 1, 78}).end_line();
        Read_block read;
        ASSERT_EQ(read_gco_file(image_file("cgr.gco", f.bytes()).c_str(), &read.block), 2) << progress_text();
        const Gco_fsol *fsol = static_cast<const Gco_fsol *>(read[1].entity);
        // The five corners of the first loop give 5 - 2 = 3 triangles. The second loop and the
        // two-corner facet add none.
        ASSERT_EQ(fsol->nfac, 3);
        // Triangle k of the fan is (0, k + 1, k + 2), so each one shares corner 0 and keeps the
        // order of the loop.
        const int fans[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(fsol->facets[k].nloops, 1);
            EXPECT_EQ(fsol->facets[k].colour, 77);
            EXPECT_EQ(fsol->facets[k].normal[2], 1.0);
            EXPECT_EQ(fsol->facets[k].loops[0], 3);
            for (int j = 0; j < 3; ++j) EXPECT_EQ(fsol->facets[k].loops[1 + j], fans[k][j]);
        }
        int position = -1;
        // A result other than 0 means not found: the split takes its marker attribute off the
        // entity, so the model no longer asks for it.
        EXPECT_NE(find_attribute(read.block.gco_data, 1, ATTR_SPLIT_POLYGONS, &position), 0);
    }

    // From CATIA V4 nothing is split, and the note is written.
    Gco_file_image v4(true);
    v4.file_header(2);
    v4.frame(0, 0, 0, GCO_DESIGN).attributes(1).attribute_int(ATTR_READ_LEG_CODE, "RLC", 1).end_line();
    v4.design_body("m");
    v4.frame(1, 1, 0, GCO_FSOL).attributes(2);
    v4.attribute_text(46238, "CGR_FLAG", "CGR").attribute_int(ATTR_SPLIT_POLYGONS, "SPLIT", 1).end_line();
    v4.ints({GCO_FSOL_RECORD_VERSION, 5, 1}).end_line();
    for (int k = 0; k < 5; ++k) v4.doubles({k * 1.0, 0, 0}).end_line();
    // The same five-corner loop that gave three triangles above; here it has to stay one facet.
    v4.i(1).doubles({0, 0, 1}).ints({5, 0, 1, 2, 3, 4, 0}).end_line();
    Read_block read;
    ASSERT_EQ(read_gco_file(image_file("v4.gco", v4.bytes()).c_str(), &read.block), 2);
    EXPECT_EQ(static_cast<const Gco_fsol *>(read[1].entity)->nfac, 1);
    const std::string text = progress_text();
    const std::string note = "Info: Read leg code: CatiaV4. Will not convert polygons to tris";
    ASSERT_NE(text.find(note), std::string::npos) << text;
    // Searching again from one past the first hit shows that the note occurs once. The text also
    // covers the two reads with code 34, so those did not write it either.
    EXPECT_EQ(text.find(note, text.find(note) + 1), std::string::npos);
}

TEST_F(Gcofile_test, GroupKeepsTheMembersReadAndItsAllocationFollows)
{
    for (bool ascii : {true, false}) {
        Gco_file_image f(ascii);
        f.file_header(2);
        f.frame(0, 0, 0, GCO_POINT).no_lists().point_body(0, 0, 0);
        // The file claims room for 50 members while the group lists one, gco id 0. After the read
        // the attribute must say 1, the number of members held, and not the 50 from the file.
        f.frame(1, 1, 0, GCO_GROUP).attributes(1).attribute_int(ATTR_NUM_ALLOC, "NUM_ALLOC", 50).end_line();
        f.ints({3, 1, 0}).end_line();
        Read_block read;
        ASSERT_EQ(read_gco_file(image_file("group.gco", f.bytes()).c_str(), &read.block), 2);
        // A group is stored in the same struct as a detail, so gco_type is what tells them apart.
        const Gco_detail *group = static_cast<const Gco_detail *>(read[1].entity);
        EXPECT_EQ(group->gco_type, GCO_GROUP);
        EXPECT_EQ(group->num_ents, 1);
        int alloc = 0;
        get_num_alloc(read.block.gco_data, 1, &alloc);
        EXPECT_EQ(alloc, 1);
    }
}
