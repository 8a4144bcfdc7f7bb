// haldrin: a CATIA V5 document to an ICEM Surf database (RERERE). The CATIA
// V5 library reads the document into a GCO block; the block goes out as a
// binary GCO viewer file, and the RERERE-writing program (vinscar) is run
// on it, its log copied into haldrin's progress file.
#pragma once

namespace haldrin {

// Exit codes of a run besides the RERERE program's own.
enum Exit : int {
    EXIT_OK = 0,
    EXIT_NOT_STARTED = 5,         // not started under its own name, or no RERERE command
    EXIT_USAGE = 10,
    EXIT_INPUT_DIRECTORY = 12,
    EXIT_INPUT_UNREADABLE = 13,
    EXIT_NO_ARGUMENTS = 64,       // also: the RERERE program ended with 1
    EXIT_SETUP_FAILED = 65,       // names, options, progress file; or the RERERE program ended with 3
    EXIT_EMPTY_BLOCK = 67,        // 67 + r: the library's read result r
    EXIT_VERSION = 72,
};

// Fills the hook tables of the program and checks them; called right after
// the run's reset, which empties them.
void fill_hook_tables(void);
// The whole run; its exit code.
int run(int argc, char **argv);

}  // namespace haldrin
