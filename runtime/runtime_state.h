// The runtime layer's values of a run that live with its files (the signal
// traps' records, the progress file's buffer and default name, the
// start-up messages kept for the progress file), in one record that
// reset_runtime_state puts back by assignment, once it has closed what the
// record's values own (the progress file, the traps' descriptor).
//
// The records a signal handler reads are plain arrays and volatile
// sig_atomic_t values, changed outside the handler with the interrupts held.
//
// Not in it: the files open for text outputs (text_file.cpp) belong to the
// process until they are closed, and a reset must not forget them.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/held_lines.h"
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

struct Runtime_state {
    Trap_state traps;
    // The lines of the open progress file that have not reached it yet.
    Plat_held_lines progress_lines = {};
    // The name set_progress_file_name gave when it chose the shared
    // default; empty when KSC_PROG_FILE named the file.
    char default_progress_path[PROGRESS_PATH_SIZE] = {};
    // What the option setup reported before the progress file was open.
    std::vector<Kept_option_message> option_messages;
};

extern Runtime_state runtime_state;
