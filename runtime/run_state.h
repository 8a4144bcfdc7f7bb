// The start of a run: every subsystem that keeps values for a whole run has
// one reset routine that puts them back to their start values, and the
// program frame calls them all before it reads its options, so that two
// conversions in one process (or two tests in one binary) never see each
// other's values. This header holds the runtime's own reset; the others are
// declared with their subsystems.
#pragma once

// The run's error and warning flags: 1 once any step of the run (the
// RERERE writer, the B-rep repairs) reported an error or a warning.
extern int rerere_error_flag;
extern int rerere_warning_flag;

// Options, progress switches and file, program identity, masks, the kept
// start-up messages and the signal recovery frames to their start values;
// an open progress file is closed.
void reset_runtime_state(void);

// The parts of it that live with their files.
void reset_option_messages(void);
void reset_signal_traps(void);
