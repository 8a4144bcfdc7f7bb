// The runtime layer's values of a run, in one record that
// reset_runtime_state puts back by assignment: the program's identity, the
// option values and progress switches, the progress file (its stream, name,
// held lines and default name), the run's error flags, the CATIA V4 masks,
// the start-up messages kept for the progress file, the last joined texts,
// the signal traps' records and the environment the run started with. The
// reset first closes and frees what the record's values own (the progress
// file, the options' owned strings, the joined texts, the traps' descriptor
// and scratch entry), so that the assignment forgets nothing that is open.
// The public names (translator_options, progress_file, entmask ...) are
// references to the members, so that their callers need not know the record.
//
// The records a signal handler reads are plain arrays and volatile
// sig_atomic_t values, changed outside the handler with the interrupts held.
//
// Not in it: the files open for text outputs (text_file.cpp) belong to the
// process until they are closed, and a reset must not forget them; nor
// whether the signal handlers are installed (traps.cpp), which is the
// process's.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/held_lines.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// How the fault lines of guarded work reach the progress file: the form
// and switches when the innermost guard was pushed.
struct Fault_report {
    int progress_fd = -1;   // -1: no progress file; else a descriptor of the traps' own
    int errors = 0;         // the error switch: the starred lines and the signal line
    int screen = 0;         // the screen switch
    int xml = 0;            // lines as <ks_error> elements
    int classify = 0;       // lines with the classify prefix
    int progress_bar = 0;   // the end line goes to standard error
};

constexpr size_t TRAP_OUTPUT_PATH_SIZE = 4096;
constexpr size_t RECOVERY_LABEL_SIZE = 128;
constexpr int RECOVERY_DEPTH_MAX = 8;

// The traps' records of a run; whether the handlers are installed is the
// process's (traps.cpp), not a run's.
struct Trap_state {
    volatile sig_atomic_t guard_depth = 0;
    Fault_report fault_report;
    // The temporary output named last, so that the next name (or none)
    // takes it off the scratch list.
    char output_path[TRAP_OUTPUT_PATH_SIZE] = {};
    // The recovery frames' labels; depth 0 when no frame is open.
    char recovery_labels[RECOVERY_DEPTH_MAX][RECOVERY_LABEL_SIZE] = {};
    volatile sig_atomic_t recovery_depth = 0;
    void (*volatile signal_cleanup)(void) = nullptr;
};

struct Kept_option_message {
    bool error;
    std::string text;
};

// A value word that an optional value refused, left open until the option
// walk has tried it as a keyword (take_optional_option_number).
struct Pending_option_refusal {
    char **words = nullptr;  // the walk's word list; null when none is open
    int index = -1;          // the refused word
    std::string keyword;     // the option's keyword in capitals
    double *value = nullptr;         // the option's value ...
    bool has_without_value = false;  // ... and what it becomes without one
    double without_value = 0.0;
};

// The environment variables the runtime reads, by their names.
enum Runtime_env : int {
    ENV_KSC_PROG_FILE,
    ENV_KSC_TEMP_DIR,
    ENV_TEMP,
    ENV_TMP,
    ENV_KS_PROGRESS,
    ENV_KS_PROGRESS_MESSAGE_HEADER,
    ENV_KS_PROGRESS_MESSAGE_FOOTER,
    ENV_KS_PROGRESS_MESSAGE_LIST_ENTS,
    ENV_KS_PROGRESS_MESSAGE_READ_ENTS,
    ENV_KS_PROGRESS_MESSAGE_WRITE_ENTS,
    ENV_KS_PROGRESS_MESSAGE_ERRORS,
    ENV_KS_PROGRESS_MESSAGE_WARNINGS,
    ENV_KS_PROGRESS_MESSAGE_INFO,
    ENV_KS_PROGRESS_MESSAGE_DEBUG,
    ENV_KS_SCREEN_PRINT,
    ENV_KS_PROGRESS_OPTIONS,
    ENV_KS_PROGRESS_CLASSIFY,
    ENV_KS_PROGRESS_XML,
    ENV_KS_CFILE,
    ENV_HOME,
    ENV_KS_APPEND_TO_CONFIRM_FILE,
    ENV_KS_CALLER_REPORTS,
    RUNTIME_ENV_COUNT
};

// The kinds of join of Generic_String_List, each with its last result.
enum Join_kind : int { JOIN_PLAIN, JOIN_QUOTED, JOIN_QUOTE_SPACES, JOIN_KINDS };

struct Runtime_state {
    // The program's identity, set by its start-up (program_code,
    // program_version, source_id_label, program_name).
    char program_code[12] = "";
    char program_version[12] = "";
    char source_id_label[24] = "";
    const char *program_name = "";
    // The codes a broken file rule ends the run with (run_file_codes).
    Run_file_codes run_file_codes = {EXIT_USAGE, EXIT_OUTPUT_NOT_CREATABLE};
    // Lines report_run_error wrote: a run that ends with a non-zero code
    // and none says at its end where its reasons are.
    int run_errors_reported = 0;

    // The option values (translator_options) and the progress switches
    // (gco_progress_globals): all zero until the option setup sets the
    // defaults. The owned strings of the options are freed by the reset.
    Translator_options options = {};
    Gco_progress_globals progress_switches = {};

    // The progress file (progress_file, progress_file_path); the reset
    // closes an open one.
    FILE *progress_file = nullptr;
    char progress_file_path[PROGRESS_PATH_SIZE] = "";
    // The lines of the open progress file that have not reached it yet.
    Plat_held_lines progress_lines = {};
    // The name set_progress_file_name gave when it chose the shared
    // default; empty when KSC_PROG_FILE named the file.
    char default_progress_path[PROGRESS_PATH_SIZE] = {};
    // What the option setup reported before the progress file was open.
    std::vector<Kept_option_message> option_messages;
    Pending_option_refusal pending_refusal;

    // The run's error and warning flags (rerere_error_flag,
    // rerere_warning_flag).
    int error_flag = 0;
    int warning_flag = 0;

    // The CATIA V4 masks (entmask, laymask, noshow_mask, draft_name): the
    // options core writes them in every program, so they live here and not
    // with the read leg.
    int entmask[ENTMASK_SIZE] = {};
    int laymask[LAYMASK_SIZE] = {};
    int noshow_mask = 0;
    char draft_name[DRAFT_NAME_SIZE] = {};

    // The last result of each join, malloc'ed; valid until the next join
    // of its kind, and freed by the reset.
    char *joined[JOIN_KINDS] = {};

    Trap_state traps;

    // The runtime's environment variables as the start of the run found
    // them (runtime_env); taken at the reset, or at the first use when no
    // reset came before it.
    bool environment_taken = false;
    Env_text environment[RUNTIME_ENV_COUNT];
};

extern Runtime_state runtime_state;

// The variable's text as the start of the run found it, null when it was
// not set: what plat_getenv gave at the reset.
const char *runtime_env(Runtime_env name);

// Frees the owned strings of the option values (options.cpp).
void free_option_strings(Translator_options &o);
