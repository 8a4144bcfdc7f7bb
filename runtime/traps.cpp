// The signal traps: the guards of guarded work and the handler that ends
// the run. Everything the handler writes is made before the work starts
// (push_signal_guard, set_signal_output_path); inside the signal there are
// only raw writes, the end of the runs the program started, the removal
// of the scratch files and the immediate end of the process.
#include "runtime/traps.h"

#include "platform/platform.h"
#include "runtime/progress.h"
#include "runtime/progress_buffer.h"
#include "runtime/run_state.h"
#include "runtime/runtime_state.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

// ---- records ---------------------------------------------------------------------

namespace {

const int trapped_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT, SIGTERM, SIGHUP};

// How long the runs the program started get to end (and remove their own
// temporary files) before they are killed.
constexpr int STARTED_RUNS_GRACE_MS = 2000;

// The handlers are installed once for the process, whatever run comes.
volatile sig_atomic_t traps_installed = 0;
Trap_state &traps = runtime_state.traps;
Fault_report &fault_report = runtime_state.traps.fault_report;

// ---- raw writing -------------------------------------------------------------------

// Appends the decimal form of value to buf at *pos (async-signal-safe).
void append_decimal(char *buf, size_t size, size_t *pos, int value)
{
    char digits[16];
    size_t n = 0;
    long v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < sizeof digits);
    if (negative && *pos + 1 < size) buf[(*pos)++] = '-';
    while (n > 0 && *pos + 1 < size) buf[(*pos)++] = digits[--n];
    buf[*pos] = '\0';
}

void append_text(char *buf, size_t size, size_t *pos, const char *text)
{
    while (*text && *pos + 1 < size) buf[(*pos)++] = *text++;
    buf[*pos] = '\0';
}

// prefix, the decimal form of value and suffix as one line (async-signal-safe).
void number_line(char *line, size_t size, const char *prefix, int value, const char *suffix)
{
    size_t pos = 0;
    line[0] = '\0';
    append_text(line, size, &pos, prefix);
    append_decimal(line, size, &pos, value);
    append_text(line, size, &pos, suffix);
}

// text as an error line of the progress file in the form taken by the
// guard: plain, with the classify prefix, or as an XML element.
void write_progress_error_raw(const char *text)
{
    const Fault_report &r = fault_report;
    if (r.progress_fd < 0) return;
    char line[160];
    size_t pos = 0;
    line[0] = '\0';
    if (r.xml) {
        append_text(line, sizeof line, &pos, "<ks_error> ");
        size_t start = pos;
        append_text(line, sizeof line, &pos, text);
        while (pos > start && line[pos - 1] == '\n') line[--pos] = '\0';
        append_text(line, sizeof line, &pos, " </ks_error>\n");
    } else {
        if (r.classify) append_text(line, sizeof line, &pos, "ERROR: ");
        append_text(line, sizeof line, &pos, text);
    }
    plat_write_raw(r.progress_fd, line);
}

// The lines of guarded work that a fault ended, before the run ends.
void write_fault_lines(int sig)
{
    const Fault_report &r = fault_report;
    char signal_line[96];
    number_line(signal_line, sizeof signal_line, "***  Signal ", sig, " Error Occured - EXITING\n");

    if (r.screen) plat_write_stdout_raw(" *******************************************\n");
    if (r.errors) write_progress_error_raw(" ******************************************* \n");
    plat_write_stdout_raw("*** unknown signal error\n");
    if (r.progress_fd >= 0) plat_write_raw(r.progress_fd, "*** unknown signal error\n");
    if (r.screen) plat_write_stdout_raw(signal_line);
    if (r.errors) write_progress_error_raw(signal_line);
    if (r.screen) plat_write_stdout_raw(" ******************************************* \n\n");
    if (r.errors) write_progress_error_raw(" ******************************************* \n\n");
}

// The signal's own line, then three starred lines with the label of the
// innermost recovery frame: the report of work that a signal ended.
void write_recovery_lines(int sig)
{
    const Fault_report &r = fault_report;
    const char *named;
    switch (sig) {
    case SIGINT: named = "*** interrupt, generated from terminal special char \n"; break;
    case SIGILL: named = "*** (*) illegal instruction (not reset when caught)\n"; break;
    case SIGFPE: named = "*** (*) floating point exception \n"; break;
    case SIGSEGV: named = "*** (*) segmentation violation \n"; break;
    case SIGTERM: named = "*** software termination signal \n"; break;
    case SIGABRT: named = "*** (*) abort process \n"; break;
    default: named = "*** unknown signal error\n"; break;
    }
    plat_write_stdout_raw(named);
    if (r.progress_fd >= 0) plat_write_raw(r.progress_fd, named);
    const int depth = traps.recovery_depth < RECOVERY_DEPTH_MAX ? traps.recovery_depth : RECOVERY_DEPTH_MAX;
    char signal_line[RECOVERY_LABEL_SIZE + 64];
    size_t pos = 0;
    signal_line[0] = '\0';
    append_text(signal_line, sizeof signal_line, &pos, "***  Signal ");
    // "%5d": the number right-aligned in five places.
    char number[16];
    size_t n = 0;
    number[0] = '\0';
    append_decimal(number, sizeof number, &n, sig);
    for (size_t k = n; k < 5; ++k) append_text(signal_line, sizeof signal_line, &pos, " ");
    append_text(signal_line, sizeof signal_line, &pos, number);
    append_text(signal_line, sizeof signal_line, &pos, " Error Occured - ");
    append_text(signal_line, sizeof signal_line, &pos, traps.recovery_labels[depth - 1]);
    append_text(signal_line, sizeof signal_line, &pos, "  ***\n");
    plat_write_stdout_raw(" *******************************************\n");
    plat_write_stdout_raw(signal_line);
    plat_write_stdout_raw(" ******************************************* \n");
    write_progress_error_raw(" ******************************************* \n");
    write_progress_error_raw(signal_line);
    write_progress_error_raw(" ******************************************* \n");
}

// "Program terminating %s\n" with the reason for the signal, written as the
// screen printer would, on standard error and into the progress file, which
// batch users read, but without stdio.
void write_termination_line(int sig)
{
    char line[96];
    size_t pos = 0;
    line[0] = '\0';
    if (sig == SIGINT) {
        append_text(line, sizeof line, &pos, "Program terminating due to user interrupt\n");
    } else {
        append_text(line, sizeof line, &pos, "Program terminating ");
        switch (sig) {
        case SIGILL: append_text(line, sizeof line, &pos, " due to too many illegal instructions\n"); break;
        case SIGFPE: append_text(line, sizeof line, &pos, " due to too many floating point errors\n"); break;
        case SIGSEGV: append_text(line, sizeof line, &pos, " due to segmentation violation\n"); break;
        case 0: append_text(line, sizeof line, &pos, " due to unknown error\n"); break;
        default:
            append_text(line, sizeof line, &pos, " due to unknown error (signal ");
            append_decimal(line, sizeof line, &pos, sig);
            append_text(line, sizeof line, &pos, ")\n");
            break;
        }
        append_text(line, sizeof line, &pos, "\n");
    }
    if (gco_progress_globals.screen_print) plat_write_stdout_raw(line);
    // The reason of a run that ends, where every failed run's reason is.
    plat_write_raw(2, line);
    if (fault_report.progress_fd >= 0) plat_write_raw(fault_report.progress_fd, line);
}

// The form of the progress file now, for a handler that may run later. The
// handler writes through a descriptor of its own: the stream's descriptor
// is closed with the stream, and its number may then name another file.
void take_fault_report(void)
{
    const Gco_progress_globals &g = gco_progress_globals;
    if (progress_file) std::fflush(progress_file);
    const int shared = progress_file ? plat_share_descriptor(progress_file) : -1;
    plat_hold_interrupts(1);
    const int old = fault_report.progress_fd;
    fault_report.progress_fd = shared;
    plat_hold_interrupts(0);
    if (old >= 0) plat_close_descriptor(old);
    fault_report.errors = g.errors;
    fault_report.screen = g.screen_print;
    fault_report.xml = g.progress_xml;
    fault_report.classify = g.classify && !g.progress_xml;
    fault_report.progress_bar = progress_bar_state > 0;
}

// The end line a progress bar waits for, as exit_translation writes it.
void write_translation_end_raw(int code)
{
    if (!fault_report.progress_bar) return;
    char line[48];
    number_line(line, sizeof line, "KS_Translation_End: ", code, "\n");
    plat_write_raw(2, line);
}

} // namespace

// ---- traps and guards -----------------------------------------------------------------

void install_signal_traps(void)
{
    traps_installed = 1;
    take_fault_report();
    for (int sig : trapped_signals) plat_install_signal(sig, signal_trap_handler);
}

void push_signal_guard(void)
{
    if (!traps_installed) install_signal_traps();
    take_fault_report();
    traps.guard_depth = traps.guard_depth + 1;
}

void pop_signal_guard(void)
{
    if (traps.guard_depth > 0) traps.guard_depth = traps.guard_depth - 1;
}

int signal_guard_depth(void) { return traps.guard_depth; }

void push_signal_recovery(const char *label)
{
    if (!traps_installed) install_signal_traps();
    take_fault_report();
    const int depth = traps.recovery_depth;
    if (depth < RECOVERY_DEPTH_MAX)
        std::snprintf(traps.recovery_labels[depth], RECOVERY_LABEL_SIZE, "%s", label ? label : "EXITING");
    traps.recovery_depth = depth + 1;
}

void pop_signal_recovery(void)
{
    // The first push or pop installs the traps; a pop without a frame only
    // does that.
    if (!traps_installed) {
        install_signal_traps();
        return;
    }
    if (traps.recovery_depth > 0) traps.recovery_depth = traps.recovery_depth - 1;
}

void set_signal_cleanup(void (*cleanup)(void)) { traps.signal_cleanup = cleanup; }

void refresh_signal_report(void)
{
    if (!traps_installed) install_signal_traps();
    take_fault_report();
}

void forget_signal_progress_file(void)
{
    plat_hold_interrupts(1);
    const int old = fault_report.progress_fd;
    fault_report.progress_fd = -1;
    plat_hold_interrupts(0);
    if (old >= 0) plat_close_descriptor(old);
}

void set_signal_output_path(const char *path)
{
    if (traps.output_path[0]) plat_drop_scratch_path(traps.output_path);
    traps.output_path[0] = '\0';
    if (!path || std::strlen(path) >= TRAP_OUTPUT_PATH_SIZE) return;
    std::memcpy(traps.output_path, path, std::strlen(path) + 1);
    take_fault_report();
    plat_add_scratch_path(traps.output_path, PLAT_SCRATCH_FILE);
}

void reset_signal_traps(void)
{
    // What the records own goes first: the output's place on the scratch
    // list and the traps' own descriptor.
    set_signal_output_path(nullptr);
    plat_hold_interrupts(1);
    const int old = fault_report.progress_fd;
    traps = Trap_state{};
    plat_hold_interrupts(0);
    if (old >= 0) plat_close_descriptor(old);
}

// ---- the handler -------------------------------------------------------------------------

void signal_trap_handler(int sig)
{
    const bool request = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
    // The lines the run completed come first, as they would have without
    // the buffer.
    write_progress_buffer_now();
    if (traps.recovery_depth > 0) write_recovery_lines(sig);
    else if (traps.guard_depth > 0 && !request) write_fault_lines(sig);
    // A half-made output file must not be taken for a result, nor its
    // scratch files left behind, nor a run the program started left
    // running on its own; the runs go first, so that none of them writes
    // a file again once the files are removed.
    if (traps.signal_cleanup) traps.signal_cleanup();
    plat_end_started_processes(STARTED_RUNS_GRACE_MS);
    plat_remove_scratch_paths_now();
    write_termination_line(sig);
    write_translation_end_raw(SIGNAL_TRAP_EXIT_CODE);
    plat_exit_now(SIGNAL_TRAP_EXIT_CODE);
}
