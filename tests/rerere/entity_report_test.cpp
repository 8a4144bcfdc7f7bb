// The report of written entities: rows by type with failed entities in the
// total, the empty report, and the XML form with padded type names.
#include <gtest/gtest.h>

#include <string>

#include "rerere/writer.h"
#include "tests/rerere/rerere_fixture.h"

using Entity_report = Rerere_fixture;

TEST_F(Entity_report, RowsCountFailedEntitiesInTheTotal)
{
    // The total adds the three columns: 2 standalone + 0 subordinate + 1 failed = 3. Types whose
    // counts are zero get no row, so the expected table has just these two.
    rerere_entity_stats[DBASIS_POINT][RERERE_STANDALONE] = 2;
    rerere_entity_stats[DBASIS_POINT][RERERE_FAILED] = 1;
    rerere_entity_stats[DBASIS_FACE][RERERE_SUBORDINATE] = 12;
    std::string screen = capture_stdout([] { print_rerere_entity_report(); });

    const std::string expected =
        " \n"
        "  List of RERERE entities written:-\n"
        "  ---------------------------------\n"
        "  Entity Type                Total    Standalone  Subordinate  Failed\n"
        "  -------------------------  -------  ----------  -----------  ------\n"
        "  Points                     3        2           0            1       \n"
        "  Faces                      12       0           12           0       \n"
        "  -------------------------  -------  ----------  -----------  ------\n"
        " \n";
    // Compares the whole screen text, including the blanks that pad the last column. The progress
    // file is checked for one row, as the report goes to both places.
    EXPECT_EQ(screen, expected);
    EXPECT_NE(progress().find("  Points                     3        2           0            1       \n"),
              std::string::npos);
}

TEST_F(Entity_report, NothingWrittenSaysSo)
{
    std::string screen = capture_stdout([] { print_rerere_entity_report(); });
    EXPECT_NE(screen.find("-----  ------\n \n  No entities written\n"), std::string::npos)
        << "the empty report follows the header rule: " << screen;
    EXPECT_NE(progress().find("  No entities written\n"), std::string::npos);
    // Row 0 holds the write mark and is never reported.
    EXPECT_EQ(rerere_entity_stats[0][0], RERERE_WRITE_MARK);
    // The mark in row 0 is not zero, so a report that started at row 0 would print a row for it,
    // and the table would not be empty.
    EXPECT_EQ(screen.find("Unknown"), std::string::npos);
}

TEST_F(Entity_report, XmlElementsKeepThePaddedName)
{
    // Switches the progress file to XML before the report is printed. What goes to the screen is
    // captured just to keep it out of the test output.
    open_progress("progress.xml", true);
    rerere_entity_stats[DBASIS_GROUP][RERERE_STANDALONE] = 1;
    capture_stdout([] { print_rerere_entity_report(); });
    const std::string text = progress();
    EXPECT_NE(text.find("<ks_entities Description= \"List of RERERE entities\">\n"), std::string::npos);
    // The blanks that align the name in the text table stay inside the attribute value, so a
    // reader of the XML has to trim them.
    EXPECT_NE(text.find("<ks_ent Entity_Type= \"Groups                   \" Total= \"1\" Standalone= \"1\" "
                        "Subordinate= \"0\" Failed= \"0\"/>\n</ks_entities>\n"),
              std::string::npos)
        << text;
}

TEST_F(Entity_report, TypeNamesByNumber)
{
    // The last two rows are numbers without a name. They must give an empty string and not null,
    // because EXPECT_STREQ treats the two as different.
    struct Case {
        int row;
        const char *name;
    } cases[] = {{1, "Groups"}, {14, "3D Splines"}, {65, "Work Planes"}, {68, "Working Vector"},
                 {108, "General Attrs"}, {204, "Light Tables"}, {3, ""}, {150, ""}};
    for (const Case &c : cases) EXPECT_STREQ(rerere_entity_type_name(c.row), c.name) << c.row;
}
