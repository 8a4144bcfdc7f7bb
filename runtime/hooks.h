// The hook tables as a whole: a lower layer that must call up (the options
// core to the CATIA V4 read leg's mask readers, the kernel to the B-rep
// layer, the CATIA V5 stand-in to the viewer-file leg) does so through a
// table of routines. Each program fills every table it links in one routine
// called right after reset_run_state, which empties them, and checks them
// there; an entry still empty when it is needed is an error that names it,
// never a quiet failure that looks like a geometric or file answer.
#pragma once

// An empty entry met during the run: the error line naming the table and the
// entry goes to the progress file. Returns -1 for the caller to pass on.
int report_empty_hook(const char *table, const char *entry);

// The start check: when empty_entry (the first empty entry of the table, or
// null) is set, the run ends at once with a message naming both.
void check_hook_table(const char *table, const char *empty_entry);
