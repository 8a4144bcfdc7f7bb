// PENDING: the element decoders (description-block sizes, colour table) and
// the drawing readers (misc element lookup, draft table, font, colour and
// view caches) replace these stand-ins. Each gives the neutral failure its
// caller already handles: a size of 0 or -1, "not found", or nothing to free.
#include "catia4/read/cat_model.h"

// PENDING: sizes of the element decoders; 0 (or -1 where the decoder answers
// -1 for a missing sub-record) until they are built.
int cirsiz_constraint(int) { return 0; }
int cirsiz_curve(int) { return 0; }
int cirsiz_darrow(int) { return -1; }
int cirsiz_dcurve(int) { return -1; }
int cirsiz_dshape(int) { return -1; }
int cirsiz_edge(int) { return 0; }
int cirsiz_face(int) { return 0; }
int cirsiz_fsol(int) { return 0; }
int cirsiz_pipe(int) { return 0; }
int cirsiz_str(int) { return 0; }
int cirsiz_surface(int) { return 0; }
int cirsiz_type165(int) { return 0; }
int cirsiz_type94(int) { return -1; }
int cirsiz_type_neg2(int) { return 0; }
int cirsiz_volume(int) { return 0; }

// PENDING: the colour table of the element decoders; nothing is built yet.
void free_colour_table(void) {}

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
