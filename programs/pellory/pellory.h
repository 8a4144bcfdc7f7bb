// pellory: an ICEM Surf database (RERERE) to a GCO viewer file. The family's
// program frame with pellory's option set (the shared core, the RERERE read
// options and its own four), the RERERE read leg and the viewer file
// writer. Its routines live in their own namespace.
#pragma once

constexpr char PELLORY_VERSION[] = "27.0.001";

#include <string>

namespace pellory {

// The environment pellory reads, once at the start of every run ("" when a
// variable is unset): where the hand-over script is looked for.
struct Pellory_state {
    std::string installation;   // KS_INST
    std::string reference_dir;  // KS_ICEM_REF_DIR
};
extern Pellory_state pellory_state;
void reset_pellory_state(void);

// Program code, default progress file name, source id label.
// Fills the hook tables of the program and checks them; called right after
// the run's reset, which empties them.
void fill_hook_tables(void);
void pellory_set_identity(void);
// Every default, the progress environment, pellory's departures, the words
// (ks_cfile entries before the command line's) and their parse. 0, 10 for
// a usage error (after the usage line) or -1 when the word list cannot be made.
int pellory_init_options(int argc, char **argv);
void pellory_parse_options(int count, char **words);
void pellory_print_options(const char *mask_path);
// The usage line on standard output.
void pellory_print_usage(void);
// The writer's mode the options chose: 1 the ASCII form, 0 binary.
int writer_mode(void);
// The text after the last '.' of the path; "" without one.
const char *file_extension(const char *path);
// One conversion; its outcome is left in the run state.
void pellory_translate(const char *input, const char *output, const char *version);
// The reference-file hand-over to tolbrek for an "rms" input: the
// installation's tolbrek.cmd run on pellory's words with its progress
// going to a log that is then appended to pellory's progress file. A
// script found nowhere, and a run that ends with a non-zero code (its
// output not made), are reported on standard error and in the progress
// file and set the run's error state: 0, or non-zero then.
int hand_over_reference_file(int argc, char **argv);
// The path of tolbrek.cmd (KS_INST's bin folder, KS_ICEM_REF_DIR, the
// program's own folder; an empty variable counts as unset), newly
// allocated for the caller to free, or null.
char *find_reference_script(void);
// Starts words[0] with the null-ended word list, no shell between, and
// waits for it: its exit code, or the system's error code.
int run_command_line(const char *const *words);
// The whole run through the viewer programs' frame; its exit code
// (Viewer_exit).
int pellory_main(int argc, char **argv);

}  // namespace pellory
