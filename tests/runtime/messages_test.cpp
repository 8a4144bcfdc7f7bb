// The category printers: forms and their precedence, prefix stripping, the
// XML element writer's escaping and character checks, the entity-table and
// options rows, continuation lines, the screen printer and the UTF-8 helpers.
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using Message_printers = Progress_fixture;
using Message_rows = Progress_fixture;

// One pointer type fits the category printers because they share the printf-like signature, which
// lets a table row choose the printer.
typedef int (*Printer)(const char *, ...);

} // namespace

// ---- prefix stripping -------------------------------------------------------------------

TEST_F(Message_printers, PrefixesAreStrippedInClassifyAndXmlForms)
{
    struct Case {
        Printer printer;
        const char *format;
        const char *classify;  // what classify form writes
        const char *xml;       // what XML form writes (inside the read leg)
    };
    // A known prefix is removed and the category's own label or element takes its place, so the
    // reader does not see the word twice. The set differs by printer: read strips <FEAT>, write
    // keeps it and so has to escape it in XML, and footer strips nothing. A message that is a
    // prefix alone writes nothing in either form. In XML the final line end turns into the blank
    // before the closing tag.
    const Case cases[] = {
        {print_progress_error, "ERROR : Failure to create uv edges for simplified face %d \n",
         "ERROR: Failure to create uv edges for simplified face 7 \n",
         "<ks_error> Failure to create uv edges for simplified face 7  </ks_error>\n"},
        {print_progress_error, "Error - x%d\n", "ERROR: x7\n", "<ks_error> x7 </ks_error>\n"},
        {print_progress_error, "<DIM_INFO> - Error - d%d\n", "ERROR: d7\n", "<ks_error> d7 </ks_error>\n"},
        {print_progress_error, "<INFO> - Error - i%d\n", "ERROR: i7\n", "<ks_error> i7 </ks_error>\n"},
        {print_progress_error, "error : lower%d\n", "ERROR: lower7\n", "<ks_error> lower7 </ks_error>\n"},
        {print_progress_error, "plain %d\n", "ERROR: plain 7\n", "<ks_error> plain 7 </ks_error>\n"},
        {print_progress_error, "ERROR: ", "", ""},
        {print_progress_warn, "Warning - Using Simplified Edge Curves", "WARN : Using Simplified Edge Curves",
         "<ks_warn> Using Simplified Edge Curves </ks_warn>\n"},
        {print_progress_warn, "INFO : Warning - w%d\n", "WARN : w7\n", "<ks_warn> w7 </ks_warn>\n"},
        {print_progress_warn, "WARNING FAIL%d\n", "WARN : 7\n", "<ks_warn> 7 </ks_warn>\n"},
        {print_progress_warn, "WARNING- x%d\n", "WARN : x7\n", "<ks_warn> x7 </ks_warn>\n"},
        {print_progress_info, "INFO - i%d\n", "INFO : i7\n", "<ks_info> i7 </ks_info>\n"},
        {print_progress_info, "<DIM_INFO> : i%d\n", "INFO : i7\n", "<ks_info> i7 </ks_info>\n"},
        // a leading line end is passed over in XML only
        {print_progress_info, "\nINFO : lead %d\n", "INFO : \nINFO : lead 7\n", "<ks_info> lead 7 </ks_info>\n"},
        {print_progress_debug, "<PATTERN_INFO> - p%d\n", "DEBUG: p7\n", "<ks_debug> p7 </ks_debug>\n"},
        {print_progress_debug, "DEBUG x%d\n", "DEBUG: x7\n", "<ks_debug> x7 </ks_debug>\n"},
        {print_progress_debug, "<SURF_CHCK> : s%d\n", "DEBUG: s7\n", "<ks_debug> s7 </ks_debug>\n"},
        {print_progress_read, "<FEAT> - f%d\n", "READ : f7\n", "<ks_read> f7 </ks_read>\n"},
        {print_progress_write, "INFO : w%d\n", "WRITE: w7\n", "<ks_write> w7 </ks_write>\n"},
        {print_progress_write, "<FEAT> - w%d\n", "WRITE: <FEAT> - w7\n",
         "<ks_write> &lt;FEAT&gt; - w7 </ks_write>\n"},
        {print_progress_footer, "INFO : f%d\n", "FTR  : INFO : f7\n", "<ks_footer> INFO : f7 </ks_footer>\n"},
    };
    // Numbers the log files, so that no case reads what an earlier one wrote.
    int n = 0;
    for (const Case &c : cases) {
        for (int xml = 0; xml < 2; ++xml) {
            // The switches are global and are changed below, so they start afresh for both forms
            // of a row.
            set_default_switches();
            gco_progress_globals.debug = gco_progress_globals.read_ents = gco_progress_globals.write_ents = 1;
            open_progress("case" + std::to_string(n++), xml != 0);
            // The forms are tested one at a time, because with both on the result depends on the
            // category, as a later test shows.
            gco_progress_globals.classify = xml ? 0 : 1;
            // Info messages are dropped from XML outside a section, so the info rows need one to
            // be current.
            gco_progress_globals.xml_section = XML_SECTION_READ_LEG;
            const std::string prolog = xml ? "<?xml version=\"1.0\" ?>\n<ks_progress>\n" : "";
            // The 7 is passed to rows without a conversion too, where printf rules ignore it. The
            // result is 1 even for the row that writes nothing, since it reports the switch and
            // not the output.
            EXPECT_EQ(c.printer(c.format, 7), 1);
            EXPECT_EQ(progress_text(), prolog + (xml ? c.xml : c.classify)) << c.format;
        }
    }
}

TEST_F(Message_printers, PlainFormWritesTheMessageAsGiven)
{
    open_progress("plain.log", false);
    print_progress_error("ERROR : e%d\n", 1);
    print_progress_header("HDR %s\n", "h");
    print_progress_list("  Points        %-8d %-8d\n", 3, 3);
    // With neither form on, the prefix stays and no label is added. The last number keeps the
    // padding of its eight-character column, hence the blanks before the line end.
    EXPECT_EQ(progress_text(), "ERROR : e1\nHDR h\n  Points        3        3       \n");
}

TEST_F(Message_printers, ClassifyWinsOnlyForHeaderListAndOptionsWhenBothFormsAreOn)
{
    open_progress("both.xml", true);
    gco_progress_globals.classify = 1;
    // Inside this section an options row would become a ks_opt element, so the plain OPTS line
    // below shows that classify really took precedence.
    gco_progress_globals.xml_section = XML_SECTION_OPTIONS;
    print_progress_error("ERROR : e\n");
    print_progress_header("h\n");
    print_progress_list("  Points        %-8d %-8d\n", 3, 3);
    print_progress_opts("| quiet         | ON                 | Suppress selective screen output |\n");
    print_progress_footer("f\n");
    EXPECT_EQ(progress_text(),
              "<?xml version=\"1.0\" ?>\n<ks_progress>\n"
              "<ks_error> e </ks_error>\n"
              "HDR : h\n"
              "LIST :   Points        3        3       \n"
              "OPTS : | quiet         | ON                 | Suppress selective screen output |\n"
              "<ks_footer> f </ks_footer>\n");
}

TEST_F(Message_printers, SwitchOffOrNoFileWritesNothingAndContinueFollows)
{
    open_progress("off.log", false);
    gco_progress_globals.errors = 0;
    EXPECT_EQ(print_progress_error("ERROR : hidden\n"), 0);
    // A continuation has no category of its own. It follows the outcome of the message before it,
    // so that the rest of a hidden message does not appear alone.
    EXPECT_EQ(print_progress_continue("   more of hidden\n"), 0);
    gco_progress_globals.errors = 1;
    EXPECT_EQ(print_progress_error("ERROR : shown\n"), 1);
    EXPECT_EQ(print_progress_continue("   more of shown %d\n", 2), 1);
    // This flag is the state shared between a message and its continuation lines.
    EXPECT_EQ(gco_progress_globals.message_printed, 1);
    EXPECT_EQ(progress_text(), "ERROR : shown\n   more of shown 2\n");

    open_progress("blank.xml", true);
    print_progress_warn("Warning - w\n");
    // In XML the message before has already closed its element, so the continuation gets one of
    // its own and keeps its leading blanks.
    print_progress_continue("   and more\n");
    EXPECT_EQ(progress_text(), "<?xml version=\"1.0\" ?>\n<ks_progress>\n"
                               "<ks_warn> w </ks_warn>\n<ks_blank>    and more </ks_blank>\n");

    std::fclose(progress_file);
    // The pointer is cleared along with the close, since the printers would otherwise write to a
    // closed stream.
    progress_file = nullptr;
    EXPECT_EQ(print_progress_error("ERROR : no file\n"), 1);  // the switch, though nothing is written
}

TEST_F(Message_printers, XmlInfoIsDroppedOutsideSections)
{
    open_progress("info.xml", true);
    print_progress_info("\nINFO : outside\n");
    // Only the section changes between the two info calls, so the missing first line comes from
    // the section and not from the switch.
    gco_progress_globals.xml_section = XML_SECTION_READ_LEG;
    print_progress_info("\nINFO : inside\n");
    print_progress_header("h\n");  // outside the header section a header line is info
    EXPECT_EQ(progress_text(), "<?xml version=\"1.0\" ?>\n<ks_progress>\n"
                               "<ks_info> inside </ks_info>\n<ks_info> h </ks_info>\n");
}

// ---- the XML element writer ------------------------------------------------------------------

TEST_F(Message_printers, ElementWriterEscapesAndChecksCharacters)
{
    struct Case { const char *text; const char *want; const char *screen; };
    // A control byte is replaced by a blank and reported on the screen, while tab and carriage
    // return, which XML allows, pass through. A byte such as 0xE9 is turned into UTF-8. Text
    // without a line end still gets a blank before the closing tag, except when it ends in an
    // escaped character, as in the second row. Empty text writes no element at all.
    const Case cases[] = {
        {"a<b", "<ks_t> a&lt;b </ks_t>\n", ""},
        {"a &", "<ks_t> a &amp;</ks_t>\n", ""},
        {"\"q\" 'a' x>y\n", "<ks_t> &quot;q&quot; &apos;a&apos; x&gt;y </ks_t>\n", ""},
        {"caf\xE9", "<ks_t> caf\xC3\xA9 </ks_t>\n", ""},
        {"b\x07" "ell", "<ks_t> b ell </ks_t>\n", "Invalid character code \"7\" found in b\x07" "ell\n"},
        {"tab\tcr\r", "<ks_t> tab\tcr\r </ks_t>\n", ""},
        {"\n", "<ks_t>  </ks_t>\n", ""},
        {"", "", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The log is opened in plain form, so no prolog comes before the element: the writer
        // itself does not depend on the XML switch.
        open_progress("element" + std::to_string(n++), false);
        std::string screen = capture_stdout([&] { write_progress_element("t", c.text); });
        EXPECT_EQ(progress_text(), c.want) << c.text;
        EXPECT_EQ(screen, c.screen) << c.text;
    }
}

// ---- entity-table and options rows ---------------------------------------------------------------

TEST_F(Message_rows, ListRowsAreCutIntoAttributesByColumn)
{
    struct Case { const char *format; int a, b, c; const char *want; };
    // The position of a number decides its attribute, not its rank. The first starts at offset 16,
    // a second at 25 is Standalone and one at 37 is Subordinate. In the second row 13 blanks carry
    // the second number to 16 + 8 + 13 = 37, so Standalone is 0. Numbers not given count as 0, and
    // eight digits fill a column without being cut.
    const Case cases[] = {
        {"  Points        %-8d %-8d\n", 3, 3, 0,
         "<ks_list Type=\"Points\" Total=\"3\" Standalone=\"3\" Subordinate=\"0\" />\n"},
        {"  Points        %-8d             %-8d\n", 3, 3, 0,
         "<ks_list Type=\"Points\" Total=\"3\" Standalone=\"0\" Subordinate=\"3\" />\n"},
        {"  Points        %-8d %-8d    %-8d\n", 3, 2, 1,
         "<ks_list Type=\"Points\" Total=\"3\" Standalone=\"2\" Subordinate=\"1\" />\n"},
        {"  Details       %-8d\n", 12345678, 0, 0,
         "<ks_list Type=\"Details\" Total=\"12345678\" Standalone=\"0\" Subordinate=\"0\" />\n"},
        {"  Dittos        %-8d %-8d \n", 4, 4, 0,
         "<ks_list Type=\"Dittos\" Total=\"4\" Standalone=\"4\" Subordinate=\"0\" />\n"},
        // Messages of the listing are not rows: they keep their words.
        {"No entities found\n", 0, 0, 0, "<ks_list> No entities found </ks_list>\n"},
        {"  Error in reading model\n", 0, 0, 0, "<ks_list> Error in reading model </ks_list>\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        open_progress("list" + std::to_string(n++), true);
        // Three numbers are passed whatever the format uses; the surplus ones are ignored.
        print_progress_list(c.format, c.a, c.b, c.c);
        EXPECT_EQ(progress_text(), std::string("<?xml version=\"1.0\" ?>\n<ks_progress>\n") + c.want);
    }
}

TEST_F(Message_rows, OptionRowsBecomeOptElementsInsideTheOptionsSection)
{
    open_progress("opts.xml", true);
    const char *row = "| from          | %-7d            | GCO id to start output from      |\n";
    print_progress_opts(row, 5);  // outside every section: dropped
    gco_progress_globals.xml_section = XML_SECTION_OPTIONS;
    print_progress_opts(row, 5);
    // The value spans the room of both the value and the description columns, so the element has
    // no Description attribute.
    print_progress_opts("| mask          | %-53s |\n", "a&b<c>");
    // A bare line end is no row and comes out as an info element.
    print_progress_opts("\n");
    std::string screen = capture_stdout([] {
        print_progress_opts("| caf\xE9          | ON                 | Desc with \xE9 and \x01 & 'q'    |\n");
    });
    // A description that fills its column keeps its last letter.
    print_progress_opts("| draw_model_text| OFF               | Dont Create model text on drawing|\n");
    // The value is padded to 53 characters before it is escaped. Its six characters leave 47
    // blanks, although the entities make the written text longer.
    const std::string pad53(53 - 6, ' ');
    EXPECT_EQ(progress_text(),
              "<?xml version=\"1.0\" ?>\n<ks_progress>\n"
              "<ks_opt Name=\" from          \"  Description=\" GCO id to start output from     \">"
              " 5                  </ks_opt>\n"
              "<ks_opt Name=\" mask          \" > a&amp;b&lt;c&gt;" + pad53 + " </ks_opt>\n"
              "<ks_info>  </ks_info>\n"
              "<ks_opt Name=\" caf\xC3\xA9          \"  Description=\" Desc with   and   &amp; &apos;q&apos;   \">"
              " ON                 </ks_opt>\n"
              "<ks_opt Name=\" draw_model_text\"  Description=\" Dont Create model text on drawing\">"
              " OFF               </ks_opt>\n");
    // The name column converts 0xE9 to UTF-8 without a report, but the description column replaces
    // it with a blank and reports it. The code is printed as a signed character: 233 - 256 = -23.
    EXPECT_EQ(screen, "Invalid character code \"-23\" found\nInvalid character code \"1\" found\n");
}

// ---- screen printer ------------------------------------------------------------------------------

TEST_F(Message_printers, ScreenPrinterFollowsItsSwitchAndReportsEmptyWrites)
{
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(print_screen_message("s %d\n", 1), 1); }), "s 1\n");
    // vprintf returns the number of characters written, and the printer treats 0 as a failure, so
    // printing an empty text produces this report.
    EXPECT_EQ(capture_stdout([] { print_screen_message("%s", ""); }), "ERROR: using vprintf, return val 0\n");
    gco_progress_globals.screen_print = 0;
    EXPECT_EQ(capture_stdout([] { EXPECT_EQ(print_screen_message("s\n"), 0); }), "");
    // A message held back by the switch also clears the flag that continuation lines go by.
    EXPECT_EQ(gco_progress_globals.message_printed, 0);
}

// ---- UTF-8 helpers -----------------------------------------------------------------------------------

TEST(Utf8_helpers, Latin1BytesBecomeTwoByteSequences)
{
    struct Case { const char *text; const char *want; };
    // The last row holds both ends of the converted range. The top two bits of a byte go into the
    // lead and the lower six into the continuation, so 0x80 gives C2 80 and 0xFF gives C3 BF.
    const Case cases[] = {
        {"plain", "plain"}, {"", ""}, {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"}, {"\x80\xFF", "\xC2\x80\xC3\xBF"},
    };
    for (const Case &c : cases) {
        char *out = latin1_to_utf8(c.text);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.want);
        EXPECT_EQ(is_valid_utf8(out), 1);
        // The converted text is a fresh allocation that belongs to the caller, for plain ASCII
        // input too.
        std::free(out);
    }
    EXPECT_EQ(latin1_to_utf8(nullptr), nullptr);
}

TEST(Utf8_helpers, ValidityByLeadAndContinuationBytes)
{
    struct Case { const char *text; int want; };
    // The failing rows are a lead byte with too few bytes behind it, a continuation byte without a
    // lead, and a lead followed by an ordinary character. The string's end counts as a missing
    // continuation, so the check must not read past it.
    const Case cases[] = {
        {"ascii", 1},          {"\xC3\xA9", 1},      {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x98\x80", 1},
        {"\xE9", 0},           {"\xC3", 0},          {"\xE2\x82", 0},     {"\x80x", 0},
        {"a\xC3(", 0},         {"\xF0\x9F\x98", 0},  {"", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.want) << c.text;
    // Null counts as valid, like the empty string, so a result of 1 does not promise that there is
    // text to read.
    EXPECT_EQ(is_valid_utf8(nullptr), 1);
}
