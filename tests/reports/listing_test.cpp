// The post-read entity listing: rows by kind with their standalone and
// subordinate columns, the empty-model rule, the listing levels, the XML form
// and the sub-listings of solids and dittos.
#include "runtime/frame.h"
#include "reports/reports.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Listing : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_report_state();
        translator_options.entity_colour[0] = translator_options.entity_colour[1] =
            translator_options.entity_colour[2] = -1;
        translator_options.surf_check = 0;
        translator_options.analyse = 0;
        translator_options.simplify_faces = 0;
        translator_options.simplify_edges = 0;
        translator_options.generate_bom_property = 0;
        translator_options.attributes_file = nullptr;
    }
    // Lists the block with the count entry (its own when none); returns the
    // screen output, leaves the count the listing set in *count. The listing
    // gets a copy of the block record, so that a count it clears still
    // leaves the records to the block's own release.
    std::string list(Test_block &b, int *count, const int *entry = nullptr)
    {
        GCO_block_struct view = b.block;
        if (entry) view.num_ents = *entry;
        std::string screen = capture_stdout([&] { list_gco_entities(&view); });
        *count = view.num_ents;
        return screen;
    }
};


TEST(ListingLevel, FromTheEnvironment)
{
    struct Case {
        const char *value;
        int level;
    } cases[] = {{nullptr, 0}, {"", 2}, {"1", 1}, {"3", 3}, {"1a", 0}, {"-1", 0}};
    for (const Case &c : cases) {
        Scoped_env env("LIST_ENTITIES", c.value);
        reset_report_state();  // the level is read at the start of a run
        EXPECT_EQ(get_listing_level(), c.level) << (c.value ? c.value : "unset");
    }
}

TEST_F(Listing, ReadErrorOrWarningNoteComesBeforeTheTableOnTheScreenOnly)
{
    struct Case {
        int errors, warnings;
        const char *note;   // null: none
    } cases[] = {
        {0, 0, nullptr},
        {1, 1, "  Read errors found - see progress file\n \n"},
        {0, 1, "  Read Warnings found - see progress file\n \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.errors << " " << c.warnings);
        translator_options.read_errors = c.errors;
        read_warnings_found = c.warnings;
        Test_block b;
        add_point(b, 0, 0, 0);
        int count = 0;
        const std::string screen = list(b, &count);
        const size_t table = screen.find("  List of gco entities :-\n");
        ASSERT_NE(table, std::string::npos) << screen;
        EXPECT_EQ(screen.find("  Read errors found") != std::string::npos, c.errors != 0) << screen;
        EXPECT_EQ(screen.find("  Read Warnings found") != std::string::npos, c.errors == 0 && c.warnings != 0)
            << screen;
        if (c.note) {
            EXPECT_LT(screen.find(c.note), table) << screen;
        }
        EXPECT_EQ(progress_text().find("Read errors found"), std::string::npos);
        EXPECT_EQ(progress_text().find("Read Warnings found"), std::string::npos);
    }
    translator_options.read_errors = 0;
    read_warnings_found = 0;
}

TEST_F(Listing, RowsShowStandaloneAndSubordinateColumns)
{
    Scoped_env level("LIST_ENTITIES", nullptr);
    reset_report_state();  // the level is read at the start of a run
    open_progress("progress.log", false);
    Test_block b;
    for (int k = 0; k < 3; ++k) add_point(b, 0, 0, 0, 'g');
    b.add(GCO_STRING, create_string(GCO_STRING_LINE, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, GCO_STRING_END));
    const double three[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 3, three, GCO_STRING_END));
    int count;
    std::string screen = list(b, &count);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(contains(screen, "  Points        3                    3       \n")) << screen;
    EXPECT_TRUE(contains(screen, "  Lines         1        1       \n")) << screen;
    EXPECT_TRUE(contains(screen, "  Strings       1        1       \n")) << screen;
    std::string file = progress_text();
    EXPECT_TRUE(contains(file, "  List of gco entities :-\n"));
    EXPECT_TRUE(contains(file, "  Points        3                    3       \n")) << file;

    set_usage(b, 0, 'n');
    set_usage(b, 1, 'n');
    screen = list(b, &count);
    EXPECT_TRUE(contains(screen, "  Points        3        2           1       \n")) << screen;
}

TEST_F(Listing, EdgesVerticesAndThreeDViewsAloneMakeAnEmptyModel)
{
    Scoped_env level("LIST_ENTITIES", nullptr);
    reset_report_state();  // the level is read at the start of a run
    open_progress("progress.log", false);
    Test_block b;
    const int no_vertices[2] = {-1, -1};
    b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, -1, 0, nullptr, no_vertices));
    const double org[3] = {0, 0, 0};
    b.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, org, -1, 0, nullptr));
    int count;
    std::string screen = list(b, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(contains(screen, "  Edges         1        1       \n")) << screen;
    EXPECT_TRUE(contains(screen, "  No entities found\n"));
    EXPECT_TRUE(contains(progress_text(), "No entities found\n"));

    add_point(b, 0, 0, 0);
    screen = list(b, &count);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(contains(screen, "No entities found"));
}

TEST_F(Listing, FailedReadIsReportedAndItsCountKept)
{
    open_progress("progress.log", false);
    Test_block b;
    add_point(b, 0, 0, 0);
    const int failed = -1;
    int count = 0;
    std::string screen = list(b, &count, &failed);
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(contains(screen, "  Error in reading model\n"));
    EXPECT_TRUE(contains(progress_text(), "  Error in reading model\n"));
}

TEST_F(Listing, ExcludedFacettedSolidIsNeitherCountedNorListed)
{
    open_progress("progress.log", false);
    Test_block b;
    add_point(b, 0, 0, 0);
    int fsol = b.add(GCO_FSOL, create_fsol(GCO_CREATE_FSOL, 0, 0));
    add_int_attribute(b.data(), fsol, 40003, "EXCLUDED", 1);
    int count;
    std::string screen = list(b, &count);
    EXPECT_FALSE(contains(screen, "Fsolids"));
}

TEST_F(Listing, DittoRowKeepsItsBlankInTheProgressFile)
{
    Scoped_env level("LIST_ENTITIES", nullptr);
    reset_report_state();  // the level is read at the start of a run
    open_progress("progress.log", false);
    Test_block b;
    int detail = add_detail(b, {});
    const double zero[3] = {0, 0, 0};
    add_ditto(b, detail, 1.0, zero);
    int count;
    std::string screen = list(b, &count);
    EXPECT_TRUE(contains(screen, "  Details       1       \n"));
    EXPECT_TRUE(contains(screen, "  Dittos        1        1       \n"));
    EXPECT_TRUE(contains(progress_text(), "  Dittos        1        1        \n"));
}

TEST_F(Listing, XmlFormWritesRowsInsideAnEntitiesElement)
{
    Scoped_env level("LIST_ENTITIES", nullptr);
    reset_report_state();  // the level is read at the start of a run
    open_progress("progress.xml", true);
    Test_block b;
    add_point(b, 0, 0, 0);
    add_point(b, 0, 0, 0, 'g');
    int count;
    list(b, &count);
    std::string file = progress_text();
    EXPECT_FALSE(contains(file, "List of gco entities :-"));
    size_t open = file.find("<ks_entities Description=\"List of gco entities\">\n");
    size_t row = file.find("<ks_list Type=\"Points\"");
    size_t close = file.find("</ks_entities>\n");
    ASSERT_NE(open, std::string::npos) << file;
    ASSERT_NE(row, std::string::npos) << file;
    ASSERT_NE(close, std::string::npos) << file;
    EXPECT_LT(open, row);
    EXPECT_LT(row, close);
}

TEST_F(Listing, SolidsAreNumberedFromTheHighestId)
{
    Scoped_env level("LIST_ENTITIES", "2");
    reset_report_state();  // the level is read at the start of a run
    open_progress("progress.log", false);
    Test_block b;
    int plane = b.add(GCO_PLANE, create_plane(-1, 0, 0, 1, 0, nullptr, nullptr, nullptr));
    int curve = add_point(b, 0, 0, 0, 'g');
    const int no_vertices[2] = {-1, -1};
    int edge = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, no_vertices));
    int small_face = b.add(GCO_FACE, make_face(-1, plane, {{edge}}));
    int big_face_a = b.add(GCO_FACE, make_face(-1, plane, {{edge, -edge}}));
    int big_face_b = b.add(GCO_FACE, make_face(-1, plane, {{edge}}));
    b.add(GCO_BSOLID, make_body({small_face}));
    b.add(GCO_BSOLID, make_body({big_face_a, big_face_b}));
    int count;
    std::string screen = list(b, &count);
    size_t first = screen.find("        Bsolid (1)   \n");
    size_t second = screen.find("        Bsolid (2)   \n");
    ASSERT_NE(first, std::string::npos) << screen;
    ASSERT_NE(second, std::string::npos) << screen;
    // Solid 1 is the one with the highest gco id: the two-face body.
    EXPECT_EQ(screen.substr(first).find("                       Faces         2       \n"),
              std::string("        Bsolid (1)   \n").size());
    EXPECT_TRUE(contains(screen, "                       Planes        2       \n"));
    EXPECT_TRUE(contains(screen, "                       Edges         1       \n"));
}

TEST_F(Listing, DittosAreGroupedByDetailWithTheirDetailDump)
{
    Scoped_env level("LIST_ENTITIES", "2");
    reset_report_state();  // the level is read at the start of a run
    open_progress("progress.log", false);
    Test_block b;
    int p = add_point(b, 0, 0, 0, 'g');
    int detail = add_detail(b, {p}, "WHEEL");
    const double zero[3] = {0, 0, 0};
    add_ditto(b, detail, 1.0, zero);
    add_ditto(b, detail, 1.0, zero, 'g');
    int count;
    std::string screen = list(b, &count);
    EXPECT_TRUE(contains(screen, "        2       (1   sub) Dittos  -  Detail 'WHEEL'\n")) << screen;
    EXPECT_TRUE(contains(screen, "\n          Detail 'WHEEL' -\n"));
    EXPECT_TRUE(contains(progress_text(), "Info: num_ents 1\n"));
}

// The analysis appends the edges it splits at a sphere's poles, which may
// move the block's array; with a simplification the model is listed (and
// analysed) once more. The block keeps the array and count the services
// left, and the records stay readable through it.
TEST_F(Listing, AnalysisThatAppendsRecordsLeavesTheBlockItsOwnArray)
{
    open_progress("progress.log", false);
    translator_options.units = 1.0;
    for (bool simplified : {false, true}) {
        SCOPED_TRACE(simplified ? "simplified" : "analysed");
        reset_report_state();
        translator_options.analyse = 1;
        translator_options.analyse_tol = -1.0;
        translator_options.simplify_edges = simplified ? 1 : 0;
        Test_block b;
        const Brep_model sphere = build_sphere_face(b, true);
        if (simplified) {
            // A box whose first edge runs along a straight pcurve, which
            // the simplification makes a line.
            const Brep_model box = build_box_of_size(b, 10.0);
            Gco_edge *edge = static_cast<Gco_edge *>(b.data()[box.edges[0]].entity);
            const double *p = static_cast<Gco_string *>(b.data()[edge->curvid].entity)->sections[0].points;
            edge->curvid = add_pcurve_curve(b, 1, {p[0], p[1], p[2], p[3], p[4], p[5]}, {0, 1});
        }
        // The first listing writes the attributes file after the second
        // one has run, on the block as that one left it.
        const std::string attributes = scratch_file("attributes.txt");
        translator_options.attributes_file = simplified ? strdup(attributes.c_str()) : nullptr;
        const int before = b.block.num_ents;
        capture_stdout([&] { list_gco_entities(&b.block); });
        std::free(translator_options.attributes_file);
        translator_options.attributes_file = nullptr;
        if (simplified) {
            EXPECT_TRUE(contains(read_file(attributes), "Attributes in GCO\n"));
        }
        EXPECT_EQ(contains(progress_text(), "Following simplification:-\n"), simplified) << progress_text();
        // The split edges are the block's, and every record reads.
        EXPECT_GT(b.block.num_ents, before);
        EXPECT_LE(b.block.num_ents, b.block.nalloc);
        int edges = 0;
        for (int i = 0; i < b.block.num_ents; ++i)
            if (b.data()[i].he_id >= 0 && b.data()[i].header && b.data()[i].header->entity_type == GCO_EDGE) ++edges;
        EXPECT_GT(edges, static_cast<int>(sphere.edges.size()) + (simplified ? 12 : 0));
        EXPECT_EQ(b.data()[sphere.solid].header->entity_type, GCO_BSOLID);
    }
    translator_options.analyse = 0;
    translator_options.simplify_edges = 0;
}

}  // namespace
