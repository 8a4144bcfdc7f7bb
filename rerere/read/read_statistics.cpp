// The read statistics of the RERERE read leg: the table of entities read per
// database entity type that every reader counts into, and its report "List
// of RERERE entities read" after the group walk, on the screen and in the
// progress file (text, or XML elements). The rows share their names and
// their row layout with the write report.
#include "rerere/read/rerere_read.h"

#include <cstdio>
#include <cstring>

#include "rerere/writer.h"
#include "runtime/progress.h"

unsigned (&rerere_read_statistics)[RERERE_STATS_ROWS][3] = rerere_read_state.statistics;

void reset_rerere_read_statistics(void)
{
    std::memset(rerere_read_statistics, 0, sizeof rerere_read_statistics);
    rerere_read_statistics[0][RERERE_STANDALONE] = RERERE_READ_MARK;
}

void count_rerere_read(int type, int column)
{
    if (type < 0 || type >= RERERE_STATS_ROWS || column < 0 || column > RERERE_FAILED) return;
    rerere_read_statistics[type][column]++;
}

namespace {

const char *const opening_lines[] = {
    "  List of RERERE entities read:-\n",
    "  ------------------------------\n",
    rerere_table_columns,
    rerere_table_rule,
};

}  // namespace

void print_rerere_read_statistics(void)
{
    const bool xml = gco_progress_globals.progress_xml != 0;
    if (xml) {
        write_rerere_table_xml("<ks_entities Description= \"List of RERERE entities\">\n");
    } else {
        print_screen_message(" \n");
        print_progress_list(" \n");
        for (const char *line : opening_lines) print_screen_message("%s", line);
        for (const char *line : opening_lines) print_progress_list("%s", line);
    }

    bool printed = false;
    for (int row = 1; row < RERERE_STATS_ROWS; ++row) {
        const unsigned *counts = rerere_read_statistics[row];
        if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0) continue;
        printed = true;
        print_rerere_table_row(row, counts[RERERE_STANDALONE], counts[RERERE_SUBORDINATE],
                               counts[RERERE_FAILED]);
    }
    if (xml) write_rerere_table_xml("</ks_entities>\n");

    if (!printed) {
        print_progress_list(" \n");
        print_progress_list("  No entities read\n");
        print_screen_message(" \n");
        print_screen_message("  No entities read\n");
    }
    print_screen_message("%s", rerere_table_rule);
    if (!xml) {
        print_progress_list("%s", rerere_table_rule);
        print_progress_list(" \n");
    }
    print_screen_message(" \n");
}
