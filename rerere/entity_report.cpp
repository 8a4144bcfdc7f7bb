// The report of what a RERERE write created: one row per RERERE entity type
// with its total, standalone, subordinate and failed counts from the
// statistics table, to the screen and to the progress file (a text table,
// or XML elements in XML mode). Printed by the driver after a good save.
#include "rerere/writer.h"

#include <cstdio>

#include "runtime/progress.h"

// Turns the counts in rerere_entity_stats into an aligned table on the screen and, depending on
// gco_progress_globals.progress_xml, into a text table or XML elements for the progress file.
// print_rerere_entity_report writes the heading, walks the rows and hands each one that has a
// count to print_rerere_table_row, which adds up the total and looks up the name. The XML pieces
// go straight to progress_file, so the opening element, the rows and the closing element have to
// be written in that order. The counts are only read here and must be complete before the report
// is called.
const char *const rerere_table_columns = "  Entity Type                Total    Standalone  Subordinate  Failed\n";
// The dashes set the column widths that the row format follows: 25 for the name, then 7 + 2
// characters for the total, which the row prints as %-8lld and a space. Change the heading, the
// rule and the row format together.
const char *const rerere_table_rule = "  -------------------------  -------  ----------  -----------  ------\n";

namespace {

struct Type_name {
    int row;
    const char *name;
};

// Row numbers have gaps, so the table is searched by its row field and never indexed by it.
const Type_name type_names[] = {
    {0, "Unknown"},          {1, "Groups"},
    {2, "Links"},            {10, "Points"},
    {11, "Lines"},           {12, "Ellipses"},
    {14, "3D Splines"},      {15, "Polygon Curves"},
    {17, "2D Splines"},      {19, "Spline Surfaces"},
    {20, "Scans"},           {21, "Composite Curves"},
    {22, "Composite Surfaces"}, {23, "Composite Points"},
    {30, "Bodies"},          {31, "Shells"},
    {32, "Faces"},           {34, "Loops"},
    {35, "Diredges"},        {36, "Edges"},
    {37, "Vertices"},        {60, "Name Tables"},
    {61, "Ref To"},          {62, "Ref From"},
    {63, "Layers"},          {64, "Transforms"},
    {65, "Work Planes"},     {66, "Filters"},
    {68, "Working Vector"},  {70, "Colours"},
    {71, "Colour Tables"},   {72, "Materials"},
    {73, "Material Tables"}, {74, "Texts"},
    {75, "Strings"},         {76, "Lights"},
    {77, "Entity Sets"},     {100, "RT Attr Defs"},
    {101, "RT Attributes"},  {102, "Blk Box Attrs"},
    {103, "Text Attrs"},     {104, "Source Attrs"},
    {105, "Transform Attrs"}, {106, "Work Pln Attrs"},
    {107, "String Attrs"},   {108, "General Attrs"},
    {200, "Views"},          {201, "Layouts"},
    {202, "View Ports"},     {203, "Scenes"},
    {204, "Light Tables"},
};

const char *const header_lines[] = {
    " \n",
    "  List of RERERE entities written:-\n",
    "  ---------------------------------\n",
    rerere_table_columns,
    rerere_table_rule,
};

}  // namespace

void write_rerere_table_xml(const char *text)
{
    if (!progress_file) return;
    std::fputs(text, progress_file);
    std::fflush(progress_file);
}

const char *rerere_entity_type_name(int row)
{
    for (const Type_name &t : type_names)
        if (t.row == row) return t.name;
    // A row without a name gives an empty string, not null, so the caller can format it; its
    // counts then appear beside a blank name.
    return "";
}

void print_rerere_table_row(int row, long long standalone, long long subordinate, long long failed)
{
    // Failed entities are part of the total: 3 standalone, 5 subordinate and 1 failed give 9.
    const long long total = standalone + subordinate + failed;
    // Room for the 25 padded characters and the terminator. The XML attribute gets the same padded
    // name, so "Points" is followed by 19 spaces there.
    char name[32];
    std::snprintf(name, sizeof name, "%-25s", rerere_entity_type_name(row));
    print_screen_message("  %s  %-8lld %-11lld %-12lld %-8lld\n", name, total, standalone, subordinate, failed);
    if (!gco_progress_globals.progress_xml) {
        print_progress_list("  %s  %-8lld %-11lld %-12lld %-8lld\n", name, total, standalone, subordinate, failed);
    } else if (progress_file) {
        std::fprintf(progress_file, "<ks_ent Entity_Type= \"%s\" ", name);
        std::fprintf(progress_file, "Total= \"%lld\" ", total);
        std::fprintf(progress_file, "Standalone= \"%lld\" ", standalone);
        std::fprintf(progress_file, "Subordinate= \"%lld\" ", subordinate);
        std::fprintf(progress_file, "Failed= \"%lld\"/>\n", failed);
        std::fflush(progress_file);
    }
}

void print_rerere_entity_report(void)
{
    const bool xml = gco_progress_globals.progress_xml != 0;
    for (const char *line : header_lines) print_screen_message("%s", line);
    if (xml) {
        write_rerere_table_xml("<ks_entities Description= \"List of RERERE entities\">\n");
    } else {
        for (const char *line : header_lines) print_progress_list("%s", line);
    }

    bool printed = false;
    // Starts at 1, so row 0, "Unknown", is not reported.
    for (int row = 1; row < RERERE_STATS_ROWS; ++row) {
        const int *counts = rerere_entity_stats[row];
        int total = counts[RERERE_STANDALONE] + counts[RERERE_SUBORDINATE] + counts[RERERE_FAILED];
        // A row with nothing but failures has a total above zero and is still listed.
        if (total == 0) continue;
        printed = true;
        print_rerere_table_row(row, counts[RERERE_STANDALONE], counts[RERERE_SUBORDINATE], counts[RERERE_FAILED]);
    }
    if (xml) write_rerere_table_xml("</ks_entities>\n");

    if (!printed) {
        print_progress_list(" \n");
        print_progress_list("  No entities written\n");
        print_screen_message(" \n");
        print_screen_message("  No entities written\n");
    }
    if (!xml) {
        print_screen_message("%s", rerere_table_rule);
        print_screen_message(" \n");
        print_progress_list("%s", rerere_table_rule);
        print_progress_list(" \n");
    }
}
