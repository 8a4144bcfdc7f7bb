// A whole morvelt conversion seen through its progress file: the text form
// with header box, options table and footer, and the XML form parsed by a
// real XML parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#ifdef KS_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace {


struct Conversion {
    Program_run run;
    std::string progress;
    std::string output;
};

// Converts the builder's model of one element of each simple kind.
Conversion convert_elements_model(const Scratch_dir &dir, const std::string &name,
                                  const std::vector<std::string> &options = {})
{
    Conversion c;
    const std::string input = dir.file(name + ".model");
    const std::string log = dir.file(name + ".log");
    c.output = dir.file(name + ".sea");
    cat_write_bytes(input, cat_model_file_bytes({cat_elements_model(0)}));
    std::vector<std::string> args = {"-i", input, "-o", c.output, "-l", log};
    args.insert(args.end(), options.begin(), options.end());
    c.run = run_program("morvelt", args, dir);
    c.progress = read_file(log);
    return c;
}

}  // namespace

TEST(MorveltProgressText, HeaderOptionsLegsAndFooterInOrder)
{
    Scratch_dir dir("morvelt_progress_text");
    Conversion c = convert_elements_model(dir, "text");
    ASSERT_EQ(c.run.exit_code, 0) << c.run.out << c.progress;
    const std::string &p = c.progress;
    size_t box = p.find("* CATIA - RERERE Quorvanta Version 27.0.001");
    size_t options = p.find("Print of Selected and Default Options");
    size_t list = p.find("List of gco entities");
    // Every element of the model, its faceted cube too, is read.
    size_t footer = p.find("* RERERE file successfully created");
    ASSERT_NE(box, std::string::npos) << p;
    ASSERT_NE(options, std::string::npos) << p;
    ASSERT_NE(list, std::string::npos) << p;
    ASSERT_NE(footer, std::string::npos) << p;
    EXPECT_LT(box, options);
    EXPECT_LT(options, list);
    EXPECT_LT(list, footer);
    EXPECT_FALSE(contains(p, "<ks_"));
    EXPECT_TRUE(plat_is_regular_file(c.output.c_str()));
}

TEST(MorveltProgressText, InvalidUnitsAreReported)
{
    // Batch users read the progress file: the start-up parse's messages are
    // in it as well as on the screen, in order, and the system line names
    // the system the run is on.
    Scratch_dir dir("morvelt_progress_units");
    Conversion c = convert_elements_model(dir, "units", {"units", "-3", "units", "furlongs"});
    const std::string first = "Error - Units value invalid - -3\n";
    const std::string second = "Error - Units value invalid - furlongs\n";
    EXPECT_TRUE(contains(c.run.out, first + second)) << c.run.out;
    EXPECT_TRUE(contains(c.progress, first + second)) << c.progress;
    EXPECT_LT(c.progress.find(second), c.progress.find("* CATIA - RERERE Quorvanta Version")) << c.progress;
    EXPECT_TRUE(contains(c.progress, "  System Information   : Linux\n")) << c.progress;

    // The error switch of the run decides, even when set after the message.
    c = convert_elements_model(dir, "quiet_units", {"units", "furlongs", "noerrors"});
    EXPECT_TRUE(contains(c.run.out, second)) << c.run.out;
    EXPECT_FALSE(contains(c.progress, second)) << c.progress;
}

// A kind that was read but has no place in the database is counted in the
// read listing and passed over by the write without a message; the run is a
// success.
TEST(MorveltProgressText, KindsReadButNotWrittenAreListedAndPassedOver)
{
    struct Case {
        const char *name;
        Cat_model_image model;
        std::vector<std::string> listed;  // rows of the read listing, label and count
    };
    const Case cases[] = {
        {"readme", cat_readme_model(0), {"  Primitives    7 ", "  Texts         1 "}},
        {"points_lines", cat_points_lines_model(4), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scratch_dir dir("morvelt_unwritten_kinds");
        const std::string input = dir.file("m.model");
        const std::string log = dir.file("m.log");
        ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({c.model})));
        Program_run run = run_program("morvelt", {"-i", input, "-o", dir.file("m.sea"), "-l", log}, dir);
        const std::string p = read_file(log);
        ASSERT_EQ(run.exit_code, 0) << p;
        const size_t listing = p.find("  List of gco entities :-");
        const size_t table = p.find("List of RERERE entities written");
        const size_t footer = p.find("* RERERE file successfully created");
        ASSERT_NE(listing, std::string::npos) << p;
        ASSERT_NE(table, std::string::npos) << p;
        ASSERT_NE(footer, std::string::npos) << p;
        for (const std::string &row : c.listed) {
            const size_t at = p.find(row, listing);
            EXPECT_LT(at, table) << row << p;
        }
        EXPECT_FALSE(contains(p, "read but not written")) << p;
        EXPECT_FALSE(contains(p, "RERERE write warnings")) << p;
    }
}

TEST(MorveltProgressXml, WellFormedWithEverySection)
{
    Scratch_dir dir("morvelt_progress_xml");
    Scoped_env xml("KS_PROGRESS_XML", "ON");
    Conversion c = convert_elements_model(dir, "xml");
    ASSERT_EQ(c.run.exit_code, 0) << c.run.out << c.progress;
    const std::string &p = c.progress;
    EXPECT_TRUE(contains(p, "<ks_read_leg Name=\"CATIA\" Version=\"27.0.001\">")) << p;
    EXPECT_TRUE(contains(p, "<ks_write_leg Name=\"RERERE\" Version=\"27.0.001\">")) << p;
    EXPECT_EQ(p.rfind("</ks_progress>\n"), p.size() - 15) << p;
#ifdef KS_HAVE_LIBXML2
    xmlDocPtr doc = xmlReadMemory(p.data(), static_cast<int>(p.size()), "progress.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr) << p;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(root->name), "ks_progress");
    std::vector<std::string> sections;
    for (xmlNodePtr n = root->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) sections.emplace_back(reinterpret_cast<const char *>(n->name));
    // The entity table follows the read leg's element: the driver closes the
    // leg before it lists what the leg produced.
    const std::vector<std::string> want = {"ks_header", "ks_options", "ks_read_leg", "ks_entities",
                                           "ks_write_leg"};
    EXPECT_EQ(sections, want);
    xmlFreeDoc(doc);
#endif
}

TEST(MorveltProgressXml, ProgressBarLinesOnStandardError)
{
    Scratch_dir dir("morvelt_progress_bar");
    Conversion c = convert_elements_model(dir, "bar", {"progress_bar"});
    ASSERT_EQ(c.run.exit_code, 0) << c.run.out;
    EXPECT_TRUE(contains(c.run.err, "KS_Translation_End: 0\n")) << c.run.err;
}
