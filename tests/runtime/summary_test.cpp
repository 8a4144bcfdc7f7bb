// The end-of-run result box and footer, the SINGLE_FACE_SKIN test and the
// removal of trailing blanks.
#include "gco/gco.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Run_summary = Progress_fixture;

// The box lines between the star lines, without their frame.
std::vector<std::string> box_texts(const std::string &screen)
{
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < screen.size()) {
        size_t end = screen.find('\n', start);
        std::string line = screen.substr(start, end - start);
        start = end + 1;
        // A star line has a star where this prefix has its second blank group, so the borders are
        // skipped along with any other output.
        if (line.rfind("  * ", 0) != 0) continue;
        // Takes off the four characters in front and the closing star: "  * ab  *" has 9
        // characters, so 4 are kept from position 4, "ab  ". The loop below then drops the padding
        // that fills the box.
        line = line.substr(4, line.size() - 5);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        texts.push_back(line);
    }
    return texts;
}

} // namespace

TEST_F(Run_summary, ResultSentencesByCode)
{
    struct Case {
        const char *type; int code; int read_errors; int viewer; int parts;
        std::vector<std::string> want;  // box lines: sentence, name, files created
    };
    // Read errors change the sentence for codes 1 and -1, but not for a VWR file; a GCO file with
    // the viewer option set still reports them. Codes 2 and 3 show no file name. The count line
    // comes only with more than one part: 3 parts give "3 Files created", 1 part gives none.
    const Case cases[] = {
        {"RERERE", 1, 0, 0, 1, {"RERERE file successfully created", "/o/x.sea"}},
        {"RERERE", 7, 0, 0, 1, {"RERERE file successfully created", "/o/x.sea"}},
        {"RERERE", 1, 1, 0, 1, {"RERERE file created - read errors in translation", "/o/x.sea"}},
        {"VWR", 1, 1, 0, 1, {"VWR file successfully created", "/o/x.sea"}},
        {"GCO", 1, 1, 1, 1, {"GCO file created - read errors in translation", "/o/x.sea"}},
        {"RERERE", 0, 0, 0, 1, {"Incomplete RERERE file created", "/o/x.sea"}},
        {"RERERE", 2, 0, 0, 1, {"No data written to RERERE file"}},
        {"RERERE", 3, 0, 0, 1, {"Failure to write file data to RERERE"}},
        {"RERERE", 4, 0, 0, 1, {"Complete RERERE file created but some solids may be open", "/o/x.sea"}},
        {"RERERE", -1, 0, 0, 1, {"RERERE file successfully updated", "/o/x.sea"}},
        {"RERERE", -1, 1, 0, 1, {"RERERE file updated - read errors in translation", "/o/x.sea"}},
        {"RERERE", -2, 0, 0, 1, {"Incomplete RERERE file updated", "/o/x.sea"}},
        {"RERERE", -3, 0, 0, 3, {"RERERE file output with errors found", "/o/x.sea", "3 Files created"}},
    };
    for (const Case &c : cases) {
        // Both options are set for every row, so a value from an earlier row cannot change the
        // sentence of a later one.
        translator_options.read_errors = c.read_errors;
        translator_options.viewer = c.viewer;
        std::string screen = capture_stdout([&] {
            EXPECT_EQ(print_translator_footer(c.type, "", "/o/x.sea", c.parts, c.code), 0);
        });
        EXPECT_EQ(box_texts(screen), c.want) << c.code;
    }
}

TEST_F(Run_summary, BoxClosesInOneColumnInTextAndClassifyForms)
{
    open_progress("foot.log", false);
    std::string screen = capture_stdout([] { print_translator_footer("RERERE", "", "/a/very/long/output/name.sea", 2, 1); });
    // Appended, not joined: g++ 12 warns falsely (-Warray-bounds) on a literal joined to a temporary.
    const std::string border = std::string(2, ' ').append(36, '*').append("\n");
    // The longest text sets the width: the sentence has 32 characters, and "* " before and " *"
    // after it make the 36 stars of the border. The 28-character name is padded with 4 blanks to
    // close in the same column.
    const std::string expected = std::string(border)
                                     .append("  * RERERE file successfully created *\n"
                                             "  * /a/very/long/output/name.sea     *\n"
                                             "  * 2 Files created                  *\n")
                                     .append(border);
    EXPECT_EQ(screen, expected);
    EXPECT_EQ(progress_text(), expected);

    open_progress("foot_classify.log", false);
    gco_progress_globals.classify = 1;
    // A null name and a single part leave just the sentence. Its 30 characters give a border of 34
    // stars, and in the classify form every line, borders included, carries the FTR prefix.
    capture_stdout([] { print_translator_footer("RERERE", "", nullptr, 1, 2); });
    EXPECT_EQ(progress_text(), "FTR  :   **********************************\n"
                               "FTR  :   * No data written to RERERE file *\n"
                               "FTR  :   **********************************\n");
}

TEST_F(Run_summary, XmlFootElementFollowsTheFooterSwitch)
{
    open_progress("foot.xml", true);
    // With the footer switch off the box still reaches the screen, while the progress file holds
    // no more than its XML opening.
    gco_progress_globals.footer = 0;
    std::string screen = capture_stdout([] { print_translator_footer("RERERE", "", "/o/x.sea", 1, 1); });
    EXPECT_NE(screen.find("RERERE file successfully created"), std::string::npos);
    EXPECT_EQ(progress_text(), "<?xml version=\"1.0\" ?>\n<ks_progress>\n");

    gco_progress_globals.footer = 1;
    // The same file is still open, so the element must follow the opening lines directly. The
    // version is escaped both in its attribute and in the message, where it is joined to the type.
    // The single byte E9 becomes the UTF-8 pair C3 A9, and the ampersand becomes an entity.
    capture_stdout([] { print_translator_footer("GCO", "<v>", "/o/caf\xE9&.gco", 3, 2); });
    EXPECT_EQ(progress_text(), "<?xml version=\"1.0\" ?>\n<ks_progress>\n"
                               "<ks_foot Output_type=\"GCO\" Version=\"&lt;v&gt;\" No_of_parts=\"3\" \n"
                               "  Name=\"/o/caf\xC3\xA9&amp;.gco\"\n"
                               "  Message=\"No data written to GCO&lt;v&gt; file\"/>\n");

    open_progress("foot_utf8.xml", true);
    // A name that is already UTF-8 must pass unchanged; converting its bytes one by one would
    // encode the accented letter twice.
    capture_stdout([] { print_translator_footer("RERERE", "", "/o/caf\xC3\xA9.sea", 1, 1); });
    EXPECT_NE(progress_text().find("  Name=\"/o/caf\xC3\xA9.sea\"\n"), std::string::npos);
}

TEST(Leg_helpers, StripTrailingBlanks)
{
    struct Case { const char *text; const char *want; };
    // Only blanks at the end go: leading and inner ones stay, a text of blanks becomes empty, and
    // a tab stops the removal, so "x\t " keeps its tab.
    const Case cases[] = {{"abc  ", "abc"}, {"   ", ""}, {"", ""}, {" a b ", " a b"}, {"x\t ", "x\t"}};
    for (const Case &c : cases) {
        // The function shortens the text in place, so each case needs a writable copy of its
        // literal.
        std::string buf(c.text);
        buf.push_back('\0');
        strip_trailing_blanks(buf.data());
        EXPECT_STREQ(buf.c_str(), c.want);
    }
    // Null must be accepted; returning from the call is the whole check.
    strip_trailing_blanks(nullptr);
}

TEST(Leg_helpers, SingleFaceSkinAttributeIsFoundAmongOthers)
{
    Gco_attribute skin{};
    skin.code = ATTR_SINGLE_FACE_SKIN;
    Gco_attribute tag{};
    tag.code = ATTR_TAG;
    // The wanted record comes second, so a search that looked at the first one alone would miss
    // it.
    Gco_attribute both_records[] = {tag, skin};
    Gco_attributes both{2, both_records};
    Gco_attributes tag_only{1, &tag};
    Gco_attributes empty{0, nullptr};
    // A count of 2 with no records behind it must give 0, not a read through the null pointer.
    Gco_attributes counted_without_records{2, nullptr};

    Gco_data data[5] = {};
    data[0].attributes = nullptr;
    data[1].attributes = &empty;
    data[2].attributes = &tag_only;
    data[3].attributes = &both;
    data[4].attributes = &counted_without_records;
    const int want[] = {0, 0, 0, 1, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(has_single_face_skin_attr(data, i), want[i]) << i;
}
