// Services of the program frame shared by every program of the family: the
// sniffing of an input file's format. The post-read entity listing walks the
// model and is in reports/reports.h.
#pragma once

// ---- input format ------------------------------------------------------------------
// Codes of get_cad_file_type.
enum Cad_file_type : int {
    CAD_FILE_UNKNOWN = -1,   // no known type, or the file cannot be opened
    CAD_FILE_PDN = 0,
    CAD_FILE_IGES = 2,
    CAD_FILE_UG_PRT = 5,
    CAD_FILE_PARASOLID = 6,
    CAD_FILE_ACIS = 8,
    CAD_FILE_STEP_CCD = 9,
    CAD_FILE_GCO = 10,
    CAD_FILE_STEP_AUTOMOTIVE = 11,
    CAD_FILE_ICEM_SURF = 13,
    CAD_FILE_ICEM_PART = 14,
    CAD_FILE_JT = 16,
    CAD_FILE_BINARY_257 = 18,
    CAD_FILE_UG = 19,
    CAD_FILE_CATIA_V4_MVS = 20,
    CAD_FILE_CATIA_V4 = 21,
    CAD_FILE_CATIA_V4_ASM = 22,
    CAD_FILE_CATIA_V4_SESSION = 23,
    CAD_FILE_CATIA_V5 = 25,
    CAD_FILE_PDN_PS = 30,
    CAD_FILE_PDN_DB = 31,
    CAD_FILE_STEP = 40,
    CAD_FILE_PSOBJECT = 50,
};

int get_cad_file_type(const char *path);

// ---- fixed arguments ------------------------------------------------------------------
// Positions in argv of the words after -i, -o, -s, -pn, -t and -l; 0 when
// the argument was not given.
struct Fixed_argument_positions {
    int input;
    int output;
    int s;
    int pn;
    int title;
    int progress;
};

// Records the positions and copies the word after -l into the progress file
// path. progress_bar (or PROGRESS_BAR) switches the progress bar on; with
// skip_after_progress_bar the word after it is passed over unexamined.
// Other words are left to the option parser. -1 when a fixed argument is the
// last word (its value would lie past argv) or the -l word is empty or does
// not fit, else 0.
int record_fixed_arguments(int argc, char **argv, Fixed_argument_positions *positions, int skip_after_progress_bar);

// ---- input and output tests ------------------------------------------------------------
// Exit codes of the programs' runs. Each program ends with the ones its
// frame names; a code means the same in every program that uses it.
enum Exit_code : int {
    EXIT_TRANSLATED = 0,
    EXIT_USAGE = 10,                 // usage or option error
    EXIT_INPUT_ERROR = 11,           // the input is not of the program's format
    EXIT_NO_DATABASE = 13,           // the input database cannot be opened
    EXIT_OUTPUT_NOT_CREATABLE = 20,  // the output or the progress file
    EXIT_OUTPUT_IS_DIRECTORY = 23,
    EXIT_OUTPUT_EXISTS = 24,
    EXIT_WRITE_FAILED = 64,
    EXIT_ERRORS_REPORTED = 66,
    EXIT_TRANSLATION_FAILED = 67,    // nothing translated or the output not written
};

// Writes message on standard output and, while it is open, in the progress
// file; end_run_with_message then ends the run with code.
void print_run_end_message(const char *message);
[[noreturn]] void end_run_with_message(const char *message, int code);
// ---- the run's files ---------------------------------------------------------------------
// One set of rules for the files of every program's run: the progress file
// is never the input or the output, an output is tested before anything is
// read, and a progress file whose text did not all reach the disk never
// ends a run as a success.

// The codes with which the program ends a run that breaks a rule: a
// progress file that is the input or the output (the program's usage or
// option-error code), and a progress file that cannot be opened, written
// or closed. morvelt's and danisk's by default; a program with other codes
// sets its own at the start of its run.
struct Run_file_codes {
    int progress_conflict;
    int progress_failed;
};
extern Run_file_codes &run_file_codes;  // runtime_state.run_file_codes
void set_run_file_codes(int progress_conflict, int progress_failed);

// 1 when the progress file would be the input or the output (the same path,
// the same file by device and inode, through a hard or a symbolic link);
// the refusal is then on standard error, since no progress file holds it.
// Either path may be null.
int progress_path_conflicts(const char *progress, const char *input, const char *output);
// The same as the end of the run: with run_file_codes.progress_conflict,
// before any file is opened, so that the log never overwrites the model it
// reports on.
void check_progress_path(const char *progress, const char *input, const char *output);

// 1 when the first word after the program's name asks for its usage
// ("--help" or "-h"): the program prints it and ends with its usage code,
// opening no file.
int is_help_request(int argc, char **argv);
// The one line that says why a run fails, where a user or a batch looks:
// on standard error and, while it is open, in the progress file (as an
// error). The format ends the line.
void report_run_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The one line that says why a file of the run cannot be used, naming it
// and the reason: "<what> <path> <failure>: <reason>\n" ("Input file
// /d/a.model cannot be read: No such file or directory"), through
// report_run_error.
void report_file_error(const char *what, const char *path, const char *failure, const char *reason);
// A line that says why a run's result is worse than it would be (a named
// settings file that cannot be read): on standard error and in the
// progress file (as a warning), kept until the file is open. The caller
// marks the result. The format ends the line.
void report_run_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Set in the environment of a run of another program of the family whose
// progress file the caller copies into its own: that run then leaves the
// line on where its reasons are to the caller, whose own last line names
// its own progress file (the run's log is a temporary file, gone after the
// run). The run clears it at its start, so that a run it starts in turn
// says its own end.
constexpr char CALLER_REPORTS_ENV[] = "KS_CALLER_REPORTS";
// on 1 sets CALLER_REPORTS_ENV for the runs started from now on, 0 clears it.
void set_caller_reports_for_runs(int on);

// The input must be a regular file that can be read, tested without ever
// waiting on it (a FIFO or a device would hold the run): 0, or its
// Plat_input_kind once report_file_error has said why.
int check_input_file(const char *path);

// What stands at an output path.
enum Output_path_state : int {
    OUTPUT_PATH_FREE = 0,          // nothing, and a file can be made there
    OUTPUT_PATH_DIRECTORY,
    OUTPUT_PATH_EXISTS,            // a file or anything else; left untouched
    OUTPUT_PATH_NOT_CREATABLE,
};
// A free path is tested by making a file there and removing it again.
int get_output_path_state(const char *path);
// The message that refuses an output in that state ("Output file exists
// already.\n" ...); null for a free path.
const char *output_path_refusal(int state);
// The output must not exist yet and must be creatable: an existing directory
// ends the run with EXIT_OUTPUT_IS_DIRECTORY, anything else that exists
// with EXIT_OUTPUT_EXISTS (left untouched), a path that cannot be
// created with EXIT_OUTPUT_NOT_CREATABLE.
void check_output_path(const char *path);

// 0 while every line written to the progress file has reached it (the lines
// held for it are written now); else the system's code of the first that
// did not. A write leg asks before it puts its output in place: a run whose
// log failed ends with run_file_codes.progress_failed, and a failed run
// leaves no output.
int progress_file_write_error(void);
// Closes the progress file at the end of the run: the run's code, or
// run_file_codes.progress_failed when not all of its text reached the file
// (the path and the system's reason are then the last line on standard
// error). A failed run that reported no reason of its own says where its
// reasons are, unless its caller says its end (CALLER_REPORTS_ENV).
// Nothing to close leaves the code as it is.
int end_progress_file(int code);
