// PENDING: the drawing readers (misc element lookup, draft table, font,
// colour and view caches) replace these stand-ins. Each gives the neutral
// failure its caller already handles: "not found", or nothing to free.
#include "catia4/read/cat_model.h"

// PENDING: the drawing readers' tables and caches; nothing is built yet.
void free_misc1_table(void) {}
void free_font_table(void) {}
void free_colour_cache(void) {}
void free_bpln_view_cache(void) {}

// PENDING: the misc element lookup of the drawing readers; 253 (not found).
int find_misc_subrecord(int kind, int *data_address)
{
    (void)kind;
    *data_address = 0;
    return 253;
}

// PENDING: the draft table builder of the drawing readers; fails until built.
int build_draft_table(void)
{
    return 1;
}
