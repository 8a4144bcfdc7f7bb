// The start of a run: every layer that keeps values for a whole run has one
// reset routine that puts them back to their start values, and every
// program (and every test fixture) calls reset_run_state before it reads its
// options, so that two conversions in one process (or two tests in one
// binary) never see each other's values. This header holds the runtime's own
// reset and the one routine that runs them all; the others are declared
// with their layers.
#pragma once

// The run's error and warning flags: 1 once any step of the run (the
// RERERE writer, the B-rep repairs) reported an error or a warning.
// Members of the runtime's state record.
extern int &rerere_error_flag;
extern int &rerere_warning_flag;

// Options, progress switches and file, program identity, masks, the kept
// start-up messages, the joined texts and the signal recovery frames to
// their start values, in one assignment of the runtime's record; an open
// progress file is closed and what the options own is freed first. Then
// the runtime's environment variables are read, once for the run.
void reset_runtime_state(void);

// The traps' part of it: what their records own is let go, and they go
// back to their start values.
void reset_signal_traps(void);

// The layers in the order their resets run, lowest first.
enum Run_layer {
    RUN_LAYER_RUNTIME = 1,
    RUN_LAYER_GCO,
    RUN_LAYER_GEOMETRY,
    RUN_LAYER_BREP,
    RUN_LAYER_REPORTS,
    RUN_LAYER_RERERE,
    RUN_LAYER_RERERE_READ,
    RUN_LAYER_GCOFILE,
    RUN_LAYER_CATIA4_READ,
    RUN_LAYER_CATIA4_WRITE,
    RUN_LAYER_CATIA5,
    RUN_LAYER_REFMAN,
    RUN_LAYER_PROGRAM
};

// A layer registers its reset from the file that defines its state record,
// at static initialisation:
//     [[maybe_unused]] const int registered = register_layer_reset(RUN_LAYER_GCO, reset_gco_state);
// A program that links the layer's state therefore always resets it, and one
// that does not link it has nothing of it to reset: no list in a program
// has to be kept up to date by hand. Returns the number registered so far
// (0 for a null routine or when the table is full, which only a programming
// error can cause: a Debug or sanitizer build stops there).
int register_layer_reset(Run_layer layer, void (*reset)(void));

// The start of every run: the platform's state, then every registered layer
// in layer order (layers of equal rank in the order they registered).
void reset_run_state(void);
