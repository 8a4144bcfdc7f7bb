// danisk: an ICEM Surf database (RERERE) to CATIA V4 model data. The frame
// every program of the family follows, with danisk's option stage, options
// table and legs. danisk's routines live in their own namespace because the
// options core already holds routines of these names for morvelt.
#pragma once

#include "runtime/frame.h"

// Exit codes of a run: Exit_code of runtime/frame.h.

constexpr char DANISK_VERSION[] = "27.0.001";

namespace danisk {

// ---- run state ----------------------------------------------------------------------
// Every run-wide value of danisk's own in one record, put back to a fresh
// one at the start of every run.
struct Danisk_state {
    // The words of the run: text options keep pointers into them, so they
    // live until the next run (owned).
    char **run_words = nullptr;
    int run_word_count = 0;
    // The run header's values, kept for as long as the header may be shown.
    const char *header_values[3] = {};
};
extern Danisk_state danisk_state;
void reset_danisk_state(void);

// Positions in argv of the words after the fixed arguments; 0: not given.
// The words after -s and -pn are not used.
using Argument_positions = Fixed_argument_positions;

// ---- frame --------------------------------------------------------------------------
// "  Usage - danisk ..." on standard output.
void print_usage(void);
// Program code, default progress file name, source id label.
void init_program(void);
// Fills the hook tables of the program and checks them; called right after
// the run's reset, which empties them.
void fill_hook_tables(void);

// Records the positions of the fixed arguments' words and copies the -l word
// into the progress file path; progress_bar switches the progress bar on and
// its next word is passed over. -1 when a fixed argument has no word after
// it or the progress file name does not fit (a usage error), else 0.
int scan_arguments(int argc, char **argv, Argument_positions *positions);
// The input and output tests; returns only when both pass.
void check_input_output(char **argv, const Argument_positions *positions);
void print_run_header(const char *input, const char *output, const char *title, const char *version);
// The read leg, the listing and the write leg on one GCO block. 0 when the
// run goes on to its completion line, else the exit code it ends with at
// once (a database that is not there, nothing read or written, an output
// that a file took during the run).
int translate_model(const char *input, const char *output, const char *title, const char *version);
// The exit code of a run that reached its end: errors reported, a failed
// write, or success.
int completed_run_exit_code(void);

// ---- option stage -----------------------------------------------------------------------
// Every option to danisk's default, the progress environment, the ks_cfile
// entries and the command-line words. 0 set, 1 when the command line has
// six words or fewer (after the usage line), -1 when the word list cannot
// be made.
int init_options(int argc, char **argv);
// The words through the six option stages.
void parse_options(int count, char **words);
// The options table "Print of Selected and Default Options".
void print_options(const char *mask_path);

}  // namespace danisk
