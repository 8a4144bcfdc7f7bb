// Traps for the fatal signals and the end of the run they bring. A fault
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) or a request to stop (SIGINT, SIGTERM,
// SIGHUP) ends the run at once through the handler: reading on after a
// fault, on a heap that may be damaged, could write corrupted data, so
// nothing returns into the interrupted code. The handler writes the fault
// lines of the guarded work it interrupted (a component read), ends every
// run the program started in a group of its own (and waits for it),
// removes the temporary output file the run was making and every other
// file on the platform's scratch list, writes the termination line and the
// progress bar's end line, and ends the process with the code -999 (exit
// status 25), whatever the input kind. An output that was complete and in
// place before the signal stays.
//
// The handler runs inside a signal: it only writes texts made beforehand
// with raw writes, removes a file and ends the process.
//
// Protocol of a guarded caller:
//     push_signal_guard();
//     ... the guarded work ...
//     pop_signal_guard();
#pragma once

constexpr int SIGNAL_TRAP_EXIT_CODE = -999;

// Registers signal_trap_handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT,
// SIGTERM and SIGHUP.
void install_signal_traps(void);
// Installs the traps if needed and marks the start of guarded work; the
// progress file's form and switches are taken now, so open the file first.
// Guards nest.
void push_signal_guard(void);
// Marks the end of the innermost guarded work.
void pop_signal_guard(void);
// The number of guards pushed and not yet popped.
int signal_guard_depth(void);
// Takes the progress file's descriptor, form and switches and the progress
// bar state for the handler again: call it once the progress file is open.
void refresh_signal_report(void);
// The progress file is being closed: the handler writes no more into it
// (the run's last line is written already) and lets its descriptor go.
void forget_signal_progress_file(void);
// The temporary file the run is writing its output into, removed by the
// handler; null when there is none (yet), or once the output is published.
// The path is copied onto the scratch list (and the one named before taken
// off it); a path too long to keep is not kept.
void set_signal_output_path(const char *path);
// Recovery frames of work whose end by a signal (a request to stop as well
// as a fault) is reported as a line naming the signal and three starred
// lines naming label ("EXITING", a model name; copied, cut to fit), in
// place of the fault lines of guarded work. The run still ends through the
// handler: it never jumps back into the work that was hit, as the state
// that work left after a fault cannot be trusted, and a jump out of a
// signal across C++ frames would skip their destructors. Frames nest; the
// innermost label counts. The first push or pop installs the traps.
void push_signal_recovery(const char *label);
void pop_signal_recovery(void);
// Work the handler does before the started runs are ended and the scratch
// files removed (async-signal-safe only: it may remove files with
// plat_unlink_now); null for none.
void set_signal_cleanup(void (*cleanup)(void));

// Registered with the platform; not called directly.
void signal_trap_handler(int sig);
