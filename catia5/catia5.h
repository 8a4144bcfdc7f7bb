// The CATIA V5 bridge drivers' shared code: haldrin (CATIA V5 to RERERE) and
// sorbeth (RERERE to CATIA V5) hand the model between the outside CATIA V5
// library (platform/catia5, a stand-in here) and the family's RERERE
// programs (vinscar, pellory) through a GCO viewer file. Here are their
// option parsers and tables, sorbeth's mask file, the runs of the RERERE
// programs with the pass-on of option words, and the pieces of the two
// entry points that they share (document hooks, name, file and confirm
// steps).
//
// Not here: the entry points themselves (programs/haldrin, programs/sorbeth).
#pragma once

#include <cstdio>
#include <string>

#include "gco/gco.h"
#include "platform/catia5/catia5.h"

// ---- run values -----------------------------------------------------------------------------------
constexpr char CATIA5_EXECUTABLE_VERSION[] = "27.0.004";
constexpr char CATIA5_REQUIRED_VERSION[] = "27.0";
constexpr int CATIA5_MASK_FILE_SIZE = 1024;
constexpr int READ_LEG_CATIA5 = 34;
constexpr int READ_LEG_RERERE = 30;
// The list bit of argument 0: show the command and keep the intermediate files.
constexpr int CATIA5_LIST_BIT = 0x20;

// Results of the option parsers besides 0.
enum Catia5_options_result : int {
    CATIA5_OPTIONS_PARSED = 0,
    CATIA5_OPTIONS_USAGE = 1,
    CATIA5_OPTIONS_CONFIG_FAILED = 2,  // a named configuration file cannot be read
};

// ---- options ------------------------------------------------------------------------------------
// The option words of haldrin (its own group: the RERERE writer keywords)
// and of sorbeth (its own group: the RERERE reader keywords and the solid
// facetting words, catia4/write/write_options.h), handed to the
// library's argument object as well. config_file: the address of the
// configuration-file word on the command-line pass (set to the name used, or
// null), null in the configuration pass. 0, CATIA5_OPTIONS_USAGE after the
// usage, CATIA5_OPTIONS_CONFIG_FAILED after "Error: processing config file"
// (haldrin; sorbeth goes on with read_errors set).
int parse_haldrin_options(int count, char **words, catia5_read_args *args, char *mask_file, const char **config_file,
                          const char *version);
int parse_sorbeth_options(int count, char **words, catia5_write_args *args, char *mask_file, const char **config_file,
                          const char *version);
// The options tables, after the progress file is open.
void print_haldrin_options(const char *mask_file, const catia5_read_args *read_args);
void print_sorbeth_options(const char *mask_file, const catia5_write_args *write_args);

// ---- sorbeth's mask file --------------------------------------------------------------------------
// The entity-class and layer masks (runtime/masks.h) to sorbeth's defaults,
// then the mask file. 0; -1 when a named file cannot be opened.
int read_sorbeth_mask_file(const char *mask_file);

// ---- run state --------------------------------------------------------------------------------------
// Every value the CATIA V5 leg keeps for a run, put back by one assignment
// at the start of each run (reset_catia5_state), so that a value added here
// is reset with the rest.
struct Catia5_state {
    int mask_file_read = 0;    // 1 once a mask file was read
    int noshow = 0;            // the mask file's NOSHOW value
    // The name of the configuration file the command-line pass used; the
    // caller's config_file word points here.
    std::string config_file_name;
    // The environment as the run found it at its start: KSC_PROG_FILE set,
    // KSC_PROG_EXT set and its text, KSC_DEBUG_TIME set.
    bool progress_file_named = false;
    bool progress_ext_set = false;
    std::string progress_ext;
    bool debug_time = false;
    // The progress path was derived from the output's name: every run on
    // that output would write it.
    bool progress_path_derived = false;
};
extern Catia5_state catia5_state;
// The values to their start, the environment read again.
void reset_catia5_state(void);

inline constexpr int &sorbeth_mask_file_read = catia5_state.mask_file_read;
inline constexpr int &sorbeth_noshow = catia5_state.noshow;

// ---- RERERE program runs ------------------------------------------------------------------------
// haldrin: writes the block as a binary viewer file beside the output, frees
// it, runs the RERERE-writing program on it and copies its log into the
// progress file. The program's exit code, or the writer's failure code (-1
// when no temporary file could be made); *output_taken (may be null) is 1
// when the program failed because another file took the output's name.
// The viewer file and the log have temporary names of their own beside the
// output and the progress file; with the list bit the viewer file is kept,
// under output + ".gco" (blanks as writer_viewer_file_name turns them) when
// nothing stands there, else under its own name.
int run_rerere_writer_program(FILE *progress, const char *output_name, const char *progress_path, const char *command,
                              int count, char **words, int list_bit, catia5_read_args *args, GCO_block_struct *block,
                              int *output_taken);
// sorbeth: runs the RERERE-reading program into a viewer file beside the
// part and reads it back into the block. The program's exit code (-1 when
// no temporary file could be made). The viewer file and the log have
// temporary names of their own; with the list bit both are kept, under
// part + ".gco" and progress path + ".va" where nothing stands there.
int run_rerere_reader_program(FILE *progress, catia5_write_args *args, const char *input_name, const char *part_name,
                              const char *progress_path, const char *command, int count, char **words, int smart,
                              int list_bit, GCO_block_struct *block);
// The words of count/words from the fourth on, then the configuration words,
// as they reach the RERERE program (appended to line with KSC_strscat).
// writer: haldrin's replacement of icem_defaults, else sorbeth's.
void append_passed_on_words(std::string &line, int count, char **words, const Catia5_args &args, int writer,
                            int smart);
// haldrin's viewer file name: output + ".gco" with the blanks of its last
// component (the first character apart) turned into '_'.
std::string writer_viewer_file_name(const char *output_name);

// ---- shared driver steps ---------------------------------------------------------------------------
// The library's version texts.
struct Catia5_versions {
    char library[16];
    char chars[8];
    char build[24];
    char run[24];
};
// The driver's word list: argv, or the list with the configuration file's
// entries that replaced it (owned, freed by free_catia5_words).
struct Catia5_words {
    int count;
    char **words;
    int owned;
    std::string config_name;  // the configuration file the list holds, or ""
    int config_unread = 0;    // the file named as word 2 could not be read
};
// Positions of the words after -i, -o, -s, -pn, -t and -l (0 when absent).
struct Catia5_arguments {
    int input, output, s, pn, title, progress;
    int progress_refused;  // the -l word does not fit the progress path
};
// Every run-wide state to its start, the program's hook tables filled and
// checked (fill_hooks, the program's own routine), the program's name and
// version.
void start_catia5_run(const char *name, void (*fill_hooks)(void));
// 0, or 72 after its message (sorbeth's texts when sorbeth is set).
int check_catia5_versions(Catia5_versions *versions, int sorbeth);
// The run release line (when there is one) and the build release line, on
// the screen and as header lines.
void print_catia5_releases(const Catia5_versions &versions);
// The program code: product prefix, the two system characters, the
// library's two version characters.
void set_catia5_program_code(const char *systems, const Catia5_versions &versions);
// With "ks_cfile" as word 1 the list becomes the library's expansion. When
// the file cannot be read, "Error: processing config file %s" goes to
// standard error; with go_on the list loses "ks_cfile <path>" (the
// expansion of a file without entries), config_unread is set and the line
// is kept for the progress file, and the result is 0; otherwise it is 65.
int expand_catia5_config_words(Catia5_words *words, const char *key, int go_on);
void free_catia5_words(Catia5_words *words);
// The fixed arguments from word 1 on; -l fills the progress path, and
// progress_bar sets the progress-bar state and passes over the word after it.
void scan_catia5_arguments(const Catia5_words &words, Catia5_arguments *arguments);
// The stand-in library's document body through the viewer-file writer and
// reader.
void install_catia5_document_hooks(void);
// Ends the run when an entry of the stand-in library's document table is
// empty (check_hook_table).
void check_catia5_document_hooks(void);
// The confirm number of the words "confirm <n>" (lower case) from word 1
// on; 0 when none. The path of its file, and the removal of a readable
// file left there.
int catia5_confirm_number(int argc, char **argv);
std::string catia5_confirm_path(int number);
void remove_old_confirm_file(const std::string &path);
// The confirm line of the run: its code from the read- and write-errors
// flags; written only while no file exists at the path.
int catia5_confirm_code(int read_errors, int write_errors);
// With an output name the line is "<code>,<name>", as the viewer programs
// write theirs; null writes the code alone.
void write_catia5_confirm_file(const std::string &path, int read_errors, int write_errors, const char *output_name);
// Copies path into the progress path; -1 (nothing copied) when it does not
// fit.
int set_catia5_progress_path(const char *path);
// The default progress path from a name: name cut at the first of the
// markers (the table order decides), then KSC_PROG_EXT (a '.' put in front
// when it has none) or fallback_ext. Only when -l gave none, KSC_PROG_FILE is
// unset and the result fits.
void derive_catia5_progress_path(const char *name, const char *const *markers, const char *fallback_ext);
// In XML mode a path without ".xml" loses a final ".log" and gains ".xml".
void rename_catia5_xml_progress_path(void);
// Opens the progress file at the run's path: 65 after its message when the
// path was refused (too long), names the input or the output, or cannot be
// opened; 0 when open.
int open_catia5_progress_file(int path_refused, const char *input, const char *output);
// The output checks, each message on the screen and through the INFO
// printer: 23 a directory, 24 exists, 20 cannot be created; 0 when it passes.
int check_catia5_output(const char *output);
// haldrin's input checks, tested without waiting on the input: 13 cannot
// be examined (missing, unreadable, a FIFO or a device), 12 a directory,
// each after the line that names the reason; 0 passes.
int check_catia5_input(const char *input);
// The progress switches handed to the library.
void hand_progress_switches_to_library(void);
// The timing line "<label>: %5d seconds" on the screen and as INFO (when
// KSC_DEBUG_TIME is set).
void print_catia5_time(const char *label, long long start_time);
