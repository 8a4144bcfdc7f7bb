// The progress file: its default name, opening, the whole text and XML
// documents of a run, and the progress-bar lines.
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifdef KS_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace {

using Progress_name = Progress_fixture;
using Progress_open = Progress_fixture;
using Progress_document = Progress_fixture;
using Progress_bar = Progress_fixture;

// The order matches Case::values in the test below, which pairs name and value by index. All of
// them are set or cleared for each case, so the settings of the machine running the test cannot
// change the result.
const char *const TEMP_VARIABLES[] = {"KSC_PROG_FILE", "KSC_TEMP_DIR", "TEMP", "TMP", "TMPDIR"};

// Replaces each time stamp by TIME, so that a whole document can be compared with a fixed text.
std::string mask_time(const std::string &text)
{
    // Matches weekday, month, day, clock and year as ctime lays them out; the day may start with a
    // blank instead of a digit. The expression is static so that it is compiled once.
    static const std::regex time_line("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}");
    return std::regex_replace(text, time_line, "TIME");
}

// Builds one line of a starred box. The text must not be longer than width, because the
// subtraction is unsigned and would wrap to a huge count. With width 32 and a text of 10
// characters it adds 23 blanks, so from the first star to the last the line is width + 4 long, the
// same as the rows of stars.
std::string box_line(const std::string &text, size_t width)
{
    return "  * " + text + std::string(width - text.size() + 1, ' ') + "*\n";
}

} // namespace

// ---- default name -------------------------------------------------------------------

TEST_F(Progress_name, FollowsTheVariablesAndTheirLengthLimits)
{
    // A directory too long to be used; its case expects the search to go on to TMPDIR.
    const std::string long_dir(32752, 'd');
    struct Case {
        // A null entry stands for a variable that is not set.
        const char *values[5];  // KSC_PROG_FILE, KSC_TEMP_DIR, TEMP, TMP, TMPDIR
        const char *code;
        std::string want;
    };
    // The fallback name, built from the process id. It is expected when the program code has "*"
    // in the place of the "v", and when the code is too short to reach that place.
    const std::string pid_name = "kscprogress_" + std::to_string(plat_getpid()) + ".log";
    // KSC_PROG_FILE is used as it stands, while the others only give a directory. They are tried
    // in the order of the array, and a value of one character, "x" or "k", is passed over. A
    // separator is added only if the directory does not already end in a slash or a backslash. The
    // "1v" in the names comes from the program code, where it stands just before "r0".
    const Case cases[] = {
        {{"/x/p.log", "/k", nullptr, nullptr, "/sys"}, "2700011vr0", "/x/p.log"},
        {{"x", nullptr, "/t", nullptr, "/sys"}, "2700011vr0", "/t/kscprogress1v.log"},
        {{nullptr, "/k/", "/t", nullptr, "/sys"}, "2700011vr0", "/k/kscprogress1v.log"},
        {{nullptr, nullptr, "c:\\tmp\\", nullptr, "/sys"}, "2700011vr0", "c:\\tmp\\kscprogress1v.log"},
        {{nullptr, "k", nullptr, "/m", "/sys"}, "2700011vr0", "/m/kscprogress1v.log"},
        {{nullptr, nullptr, nullptr, nullptr, "/sys"}, "2700011vr0", "/sys/kscprogress1v.log"},
        {{nullptr, long_dir.c_str(), nullptr, nullptr, "/sys"}, "2700011vr0", "/sys/kscprogress1v.log"},
        {{nullptr, nullptr, nullptr, nullptr, "/sys"}, "2700011*r0", "/sys/" + pid_name},
        {{nullptr, nullptr, nullptr, nullptr, "/sys"}, "270001", "/sys/" + pid_name},
    };
    for (const Case &c : cases) {
        // The objects must live until the end of the case, since each holds its variable only
        // while it exists. They are held by pointer, so the vector can grow without copying or
        // moving them.
        std::vector<std::unique_ptr<Scoped_env>> env;
        for (int i = 0; i < 5; ++i) env.push_back(std::make_unique<Scoped_env>(TEMP_VARIABLES[i], c.values[i]));
        start_next_run();  // the variables are read at the start of a run
        // The name is built partly from program_code, so the code has to be in place before
        // set_progress_file_name is called.
        std::snprintf(program_code, sizeof program_code, "%s", c.code);
        set_progress_file_name();
        EXPECT_EQ(std::string(progress_file_path), c.want) << c.want;
    }
}

// ---- opening ----------------------------------------------------------------------------

TEST_F(Progress_open, AppendNeedsAnExistingFileAndKeepsItsText)
{
    std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", scratch_file("missing.log").c_str());
    progress_append = 1;
    // The expectation sits inside the captured call, so the return value and the printed text are
    // checked from a single attempt.
    std::string out = capture_stdout([] { EXPECT_EQ(open_progress_file(), -1); });
    EXPECT_EQ(out, "Failed To Append Progress File [" + scratch_file("missing.log") + "] (dosnt exists)\n");
    EXPECT_EQ(progress_file, nullptr);

    write_file(scratch_file("old.log"), "earlier run\n");
    std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", scratch_file("old.log").c_str());
    // The switch for XML is on, yet the expected text has no prolog or root element, since the
    // file already has content. The lines themselves are still written as XML elements.
    gco_progress_globals.progress_xml = 1;  // no prolog when appending
    ASSERT_EQ(open_progress_file(), 0);
    print_progress_error("ERROR : more\n");
    EXPECT_EQ(progress_text(), "earlier run\n<ks_error> more </ks_error>\n");
}

TEST_F(Progress_open, ExistingFileIsEmptiedAndXmlStartsWithTheProlog)
{
    write_file(scratch_file("p.log"), "stale text of another run\n");
    // The second argument chooses the XML form. The expected text starts at the prolog, so nothing
    // of the old content may remain.
    open_progress("p.log", true);
    EXPECT_EQ(progress_text(), "<?xml version=\"1.0\" ?>\n<ks_progress>\n");
}

TEST_F(Progress_open, PlantedLinkIsNotFollowed)
{
    write_file(scratch_file("victim"), "keep me\n");
    // The link leads to a file that exists and can be written, so a missing target cannot be the
    // reason for the refusal.
    std::filesystem::create_symlink(scratch_file("victim"), scratch_file("kscprogress1v.log"));
    std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", scratch_file("kscprogress1v.log").c_str());
    std::string out = capture_stderr([] { EXPECT_EQ(open_progress_file(), -1); });
    // The line says why, not only that the file could not be opened.
    EXPECT_EQ(out, "Progress file " + scratch_file("kscprogress1v.log") + " cannot be opened: it is a symbolic link\n");
    // An unchanged target shows that the file was not emptied through the link before the refusal.
    EXPECT_EQ(read_file(scratch_file("victim")), "keep me\n");

    // Appending is tried as well, because it does not empty the file and could fail to refuse the
    // link on its own.
    progress_append = 1;
    capture_stdout([] { EXPECT_EQ(open_progress_file(), -1); });
    EXPECT_EQ(read_file(scratch_file("victim")), "keep me\n");
}

TEST_F(Progress_open, NewFileThatCannotBeCreatedIsReported)
{
    std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", scratch_file("no/such/dir/p.log").c_str());
    std::string out = capture_stdout([] { EXPECT_EQ(open_progress_file(), -1); });
    // rfind with position 0 tests for a prefix, so only the fixed start of the message is
    // compared.
    EXPECT_EQ(out.rfind("Failed To Open New Progress File\nCheck permissions on file [", 0), 0u) << out;
}

// ---- whole documents ------------------------------------------------------------------------

namespace {

// One run's progress writing: header, read leg, write leg with its footer.
void write_run(const char *input, const char *output, const char *read_name)
{
    // Labels and values are matched by index, and the count of 2 passed to the header must agree
    // with both arrays.
    const char *labels[] = {"CATIA Model", "RERERE File"};
    const char *values[] = {input, output};
    print_translator_header("CATIA", "", "RERERE", "", "27.0.001", 2, labels, values);
    print_read_leg_start(read_name, "27.0.001");
    // The same call serves both forms: the text file gets the line as it is, while the XML file
    // turns the "INFO : " prefix into a ks_info element.
    print_progress_info("INFO : read %d\n", 3);
    print_read_leg_end();
    print_write_leg_start("RERERE", "27.0.001");
    print_progress_error("ERROR : bad %d\n", 7);
    // The footer comes before the end of the write leg, because in the XML form its ks_foot
    // element lies inside ks_write_leg.
    print_translator_footer("RERERE", "", output, 1, 1);
    print_write_leg_end();
    print_progress_end();
}

} // namespace

TEST_F(Progress_document, TextFormOfARun)
{
    open_progress("run.log", false);
    std::string screen = capture_stdout([] { write_run("/in/a.model", "/out/b.sea", "CATIA"); });

    const std::string notice = KS_NOTICE_LINE;
    const std::string translator = "CATIA - RERERE Quorvanta Version 27.0.001";
    // The box is as wide as the longer of the two lines, whichever that is, so the test does not
    // depend on the length of the notice.
    const size_t w = notice.size() > translator.size() ? notice.size() : translator.size();
    const std::string stars(w + 4, '*');
    const std::string header = "\n  " + stars + "\n" + box_line(notice, w) + box_line(translator, w) + "  " +
                               stars + "\n\n";
    const std::string rows = "  Input \n"
                             "    CATIA Model   : /in/a.model\n"
                             "    RERERE File   : /out/b.sea\n"
                             "    Progress File : " + scratch_file("run.log") + "\n \n";
    const std::string sentence = "RERERE file successfully created";
    const std::string foot_stars(sentence.size() + 4, '*');
    // The output path is padded to the width of the sentence, so the path used here must be the
    // shorter of the two.
    const std::string footer = "  " + foot_stars + "\n" + box_line(sentence, sentence.size()) +
                               box_line("/out/b.sea", sentence.size()) + "  " + foot_stars + "\n";

    EXPECT_EQ(mask_time(progress_text()),
              header + "  TIME\n \n" + rows + "INFO : read 3\nERROR : bad 7\n" + footer);
    // The screen gets the header and the footer but not the INFO and ERROR lines, which appear
    // only in the file.
    EXPECT_EQ(mask_time(screen), header + "  TIME\n \n" + rows + footer);
    // Compares box_line with a line written out by hand, so an error in the helper cannot hide
    // behind the same error in the expected text.
    EXPECT_EQ(box_line(translator, w), "  * CATIA - RERERE Quorvanta Version 27.0.001" +
                                           std::string(w - translator.size() + 1, ' ') + "*\n");
}

TEST_F(Progress_document, XmlFormOfARun)
{
    open_progress("run.xml", true);
    capture_stdout([] { write_run("/in/a.model", "/out/b.sea", "CATIA"); });
    const std::string want =
        "<?xml version=\"1.0\" ?>\n"
        "<ks_progress>\n"
        "<ks_header Translator=\"CATIA - RERERE Quorvanta Version 27.0.001\" Time=\"TIME\">\n"
        "<ks_head>   Input  </ks_head>\n"
        "<ks_head>     CATIA Model   : /in/a.model </ks_head>\n"
        "<ks_head>     RERERE File   : /out/b.sea </ks_head>\n"
        "<ks_head>     Progress File : " + scratch_file("run.xml") + " </ks_head>\n"
        "<ks_head>   </ks_head>\n"
        "</ks_header>\n"
        "<ks_read_leg Name=\"CATIA\" Version=\"27.0.001\">\n"
        "<ks_info> read 3 </ks_info>\n"
        "</ks_read_leg>\n"
        "<ks_write_leg Name=\"RERERE\" Version=\"27.0.001\">\n"
        "<ks_error> bad 7 </ks_error>\n"
        "<ks_foot Output_type=\"RERERE\" Version=\"\" \n"
        "  Name=\"/out/b.sea\"\n"
        "  Message=\"RERERE file successfully created\"/>\n"
        "</ks_write_leg>\n"
        "</ks_progress>\n";
    EXPECT_EQ(mask_time(progress_text()), want);
    // The end of the run must leave no section open in the recorded state.
    EXPECT_EQ(gco_progress_globals.xml_section, XML_SECTION_NONE);
}

TEST_F(Progress_document, XmlStaysWellFormedWithSpecialCharactersInPathsAndNames)
{
    open_progress("odd.xml", true);
    const std::string input = "/in/a&b <\"c\">.model";
    // One Latin-1 byte in the path must come out as the two UTF-8 bytes C3 A9, since the document
    // is read as UTF-8.
    const std::string output = "/out/d&e\"f\xE9.sea";  // Latin-1 e acute
    capture_stdout([&] { write_run(input.c_str(), output.c_str(), "CAT\"IA&<x>"); });
    std::string text = progress_text();
    // The quotation mark must be escaped along with the ampersand and angle brackets, because the
    // name is written as an attribute value.
    EXPECT_NE(text.find("<ks_read_leg Name=\"CAT&quot;IA&amp;&lt;x&gt;\" Version=\"27.0.001\">\n"),
              std::string::npos);
    EXPECT_NE(text.find("  Name=\"/out/d&amp;e&quot;f\xC3\xA9.sea\"\n"), std::string::npos);
#ifdef KS_HAVE_LIBXML2
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "odd.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Stops the test if the parser rejects the text, since the lines below use the document.
    ASSERT_NE(doc, nullptr) << text;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    EXPECT_STREQ(reinterpret_cast<const char *>(root->name), "ks_progress");
    std::vector<std::string> names;
    std::string read_leg_name, foot_name;
    for (xmlNodePtr n = root->children; n; n = n->next) {
        // The line breaks between elements are text nodes in the tree, so they are skipped.
        if (n->type != XML_ELEMENT_NODE) continue;
        names.emplace_back(reinterpret_cast<const char *>(n->name));
        // xmlGetProp returns a string that the caller has to free, so the text is copied first. A
        // missing attribute gives an empty string.
        auto prop = [&](xmlNodePtr node, const char *attr) {
            xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(attr));
            std::string s = v ? reinterpret_cast<const char *>(v) : "";
            xmlFree(v);
            return s;
        };
        if (names.back() == "ks_read_leg") read_leg_name = prop(n, "Name");
        if (names.back() == "ks_write_leg")
            for (xmlNodePtr c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char *>(c->name)) == "ks_foot")
                    foot_name = prop(c, "Name");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ks_header", "ks_read_leg", "ks_write_leg"}));
    // Reading the attribute back undoes the escaping, so the original name must return unchanged.
    EXPECT_EQ(read_leg_name, "CAT\"IA&<x>");
    EXPECT_EQ(foot_name, "/out/d&e\"f\xC3\xA9.sea");
    xmlFreeDoc(doc);
#endif
}

TEST_F(Progress_document, ViewerHeaderLeavesOutGcoRowsAndTheProgressFile)
{
    // Set before the header is printed, as it changes the title and the rows: "RERERE Write"
    // stands in place of the pair of names, and the GCO File row is dropped.
    translator_options.viewer = 1;
    open_progress("viewer.log", false);
    const char *labels[] = {"GCO File", "RERERE File"};
    const char *values[] = {"/in/x.gco", "/out/y.sea"};
    capture_stdout([&] { print_translator_header("GCO", "", "RERERE", "", "5.1", 2, labels, values); });
    std::string text = progress_text();
    EXPECT_NE(text.find("RERERE Write Version 5.1"), std::string::npos);
    EXPECT_NE(text.find("  Input \n    RERERE File   : /out/y.sea\n \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("GCO File"), std::string::npos);
    EXPECT_EQ(text.find("Progress File"), std::string::npos);
}

TEST_F(Progress_document, SystemInfoShowsEvenWithInfoOffAndRestoresTheSwitch)
{
    gco_progress_globals.info = 0;
    std::string screen = capture_stdout([] { print_system_info(); });
    // With no progress file open the line goes to the screen; once a file is open it goes there
    // and the screen stays empty.
    EXPECT_EQ(screen, "\n  System Information   : Linux\n");

    open_progress("info.log", false);
    screen = capture_stdout([] { print_system_info(); });
    EXPECT_EQ(screen, "");
    EXPECT_EQ(progress_text(), "\n  System Information   : Linux\n");
    // The line is printed although info is 0, and the switch must have its old value afterwards.
    EXPECT_EQ(gco_progress_globals.info, 0);
}

// ---- progress-bar lines ------------------------------------------------------------------------

TEST_F(Progress_bar, LinesFollowTheState)
{
    // The state decides which lines come. State 1 gives the read, write and end lines and finishes
    // at 3; 11 gives only the read line and 21 only the write line, each moving on by one; 0 gives
    // none.
    struct Case { int state; const char *want; int state_after; };
    const Case cases[] = {
        {0, "", 0},
        {1, "KS_Translation_Read\nKS_Translation_Write\nKS_Translation_End: 0\n", 3},
        {11, "KS_Translation_Read\n", 12},
        {21, "KS_Translation_Write\n", 22},
    };
    for (const Case &c : cases) {
        progress_bar_state = c.state;
        std::string err = capture_stderr([] {
            // switches off and no file: the lines come all the same
            print_progress_read("INFO : one\n");
            print_progress_read("INFO : two\n");
            print_progress_write("INFO : one\n");
            print_progress_write("INFO : two\n");
            print_translation_end(0);
        });
        // The read and write calls are made twice, but each line is expected once: the first call
        // moves the state on and the second finds nothing to print.
        EXPECT_EQ(err, c.want) << c.state;
        EXPECT_EQ(progress_bar_state, c.state_after);
        EXPECT_EQ(translator_options.progress_bar, c.state_after);
    }
}

TEST_F(Progress_bar, FatalEndWritesTheEndLineInEveryState)
{
    // States 12 and 22 print no end line at a normal end, as the test above shows, but a fatal end
    // must print it from them too.
    for (int state : {1, 12, 22}) {
        progress_bar_state = state;
        EXPECT_EXIT(exit_translation(67), ::testing::ExitedWithCode(67), "KS_Translation_End: 67\n");
    }
    // The exit tests run in a child process and leave this state alone, so it is set here. The
    // pattern "^$" demands that nothing at all is written to standard error.
    progress_bar_state = 0;
    EXPECT_EXIT(exit_translation(24), ::testing::ExitedWithCode(24), "^$");
}

TEST_F(Progress_document, XmlRunStoppedByAFatalEndHasNoClosingElement)
{
    open_progress("stopped.xml", true);
    const std::string path = scratch_file("stopped.xml");
    // The exit happens in a child process, so this one can go on and read the file.
    EXPECT_EXIT(
        {
            print_read_leg_start("CATIA", "27.0.001");
            exit_translation(67);
        },
        ::testing::ExitedWithCode(67), "");
    // The child wrote through the same open file.
    std::string text = read_file(path);
    EXPECT_NE(text.find("<ks_read_leg Name=\"CATIA\""), std::string::npos) << text;
    EXPECT_EQ(text.find("</ks_progress>"), std::string::npos);
}

// A log whose text did not all reach the disk ends the run with the
// program's progress-file code and says why on standard error, at a normal
// end as at a fatal one; a log written whole leaves the code as it was.
// The knob that fakes a full file system is built into test builds only.
#ifndef NDEBUG
TEST_F(Progress_open, LogThatCouldNotBeWrittenNeverEndsARunAsASuccess)
{
    // The value names the one file that the knob applies to, so fine.log below is still written
    // normally.
    Scoped_env full("KS_PLAT_NO_SPACE_IF", "full.log");
    set_run_file_codes(3, 26);
    open_progress("full.log", false);
    print_progress_info("lost\n");
    // The run asked to end with 0 but must return 26, the second code set above, because its log
    // was lost.
    std::string err = capture_stderr([] { EXPECT_EQ(end_progress_file(0), 26); });
    EXPECT_EQ(progress_file, nullptr);
    EXPECT_EQ(err, "Error writing progress file " + scratch_file("full.log") + ": No space left on device\n");

    // A failed run whose own lines said nothing on standard error says
    // there where its reasons are; one that said why adds nothing.
    open_progress("fine.log", false);
    print_progress_info("kept\n");
    err = capture_stderr([] { EXPECT_EQ(end_progress_file(24), 24); });
    EXPECT_EQ(err, "Error: run ended with exit code 24, its reasons are in progress file " + scratch_file("fine.log") +
                       "\n");
    open_progress("fine.log", false);
    err = capture_stderr([] {
        report_run_error("Error: the reason\n");
        // The run has already given its reason on standard error, so the pointer to the progress
        // file is left out.
        EXPECT_EQ(end_progress_file(24), 24);
    });
    EXPECT_EQ(err, "Error: the reason\n");
    // No file is open at this point, and the code passes through unchanged.
    EXPECT_EQ(end_progress_file(5), 5);

    set_run_file_codes(EXIT_USAGE, EXIT_OUTPUT_NOT_CREATABLE);
    open_progress("full.log", false);
    // State 1 makes the end line appear, which shows that it carries the changed code 20 and not
    // the 0 that was asked for.
    progress_bar_state = 1;
    EXPECT_EXIT(
        {
            print_progress_info("lost\n");
            exit_translation(0);
        },
        ::testing::ExitedWithCode(20), "No space left on device\nKS_Translation_End: 20\n");
}
#endif
