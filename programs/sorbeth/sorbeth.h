// sorbeth: an ICEM Surf database (RERERE) to a CATIA V5 document. The
// RERERE-reading program (pellory) turns the database into a GCO viewer
// file; sorbeth reads it back into a GCO block and hands the block to the
// CATIA V5 library for writing.
#pragma once

namespace sorbeth {

// Exit codes of a run.
enum Exit : int {
    EXIT_OK = 0,
    EXIT_ERRORS = 1,              // the write counted errors (a read-side failure counts as one)
    EXIT_USAGE = 10,
    EXIT_WRITE_FAILED = 64,
    EXIT_SETUP_FAILED = 65,       // name, command, options, part name, progress file
    EXIT_EMPTY_BLOCK = 67,        // 67 + h for the write results 3 and 4
    EXIT_VERSION = 72,
};

// Fills the hook tables of the program and checks them; called right after
// the run's reset, which empties them.
void fill_hook_tables(void);
// The name the default progress file is made from: the part name, or
// without one the second argument word when the first is not "-i"; null
// when there is neither.
const char *progress_name_source(const char *part_name, int count, char *const *words);
// The whole run; its exit code.
int run(int argc, char **argv);

}  // namespace sorbeth
