// Traps for the fatal signals. A guarded caller (the CATIA V4 model reader)
// pushes a recovery frame and saves its context into it; a fault inside the
// guarded work then returns to that save point with the signal number instead
// of ending the process. Without a frame a trapped signal ends the run with a
// message and the code -999.
//
// Protocol of a guarded caller:
//     if (push_signal_recovery() == 0) {
//         int sig = plat_sigsetjmp(*signal_recovery_context());
//         if (sig != 0) { report sig; the frame is already gone: no pop }
//         else { guarded work; pop_signal_recovery(); }
//     }
// Locals changed between the save and a fault must be volatile.
#pragma once

#include "platform/platform.h"

constexpr int SIGNAL_TRAP_EXIT_CODE = -999;

// Registers signal_trap_handler for SIGSEGV, SIGINT, SIGILL and SIGFPE.
void install_signal_traps(void);
// Installs the traps if needed and pushes a frame whose context starts as a
// copy of the frame below it. 0 on success; -1 when no frame could be had
// (nothing pushed: the caller runs unguarded and must not pop).
int push_signal_recovery(void);
// The context of the innermost frame, into which the caller saves its own;
// null when no frame is pushed.
plat_jmp_buf *signal_recovery_context(void);
// Removes the innermost frame after the guarded work ended normally. Before
// any trap was installed it only installs them.
void pop_signal_recovery(void);
// Registered with the platform; not called directly.
void signal_trap_handler(int sig);
// The signal last caught by a recovery (0 when none).
int last_trapped_signal(void);
// Number of frames pushed and not yet popped or used.
int signal_recovery_depth(void);
