// The signal traps and the stack of recovery frames of guarded callers. The
// handler runs inside a signal, so it does only async-signal-safe work: it
// unlinks a frame prepared beforehand and jumps to it, or writes a fixed text
// with a raw write and ends the process at once. Frames are allocated and
// freed only by push and pop, never inside the handler.
#include "runtime/traps.h"

#include "runtime/progress.h"
#include "runtime/run_state.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

// ---- records ---------------------------------------------------------------------

namespace {

struct Signal_recovery_frame {
    plat_jmp_buf context;
    Signal_recovery_frame *below;
};

const int trapped_signals[] = {SIGSEGV, SIGINT, SIGILL, SIGFPE};

volatile sig_atomic_t traps_installed = 0;
volatile sig_atomic_t last_signal = 0;
// The innermost frame; the handler only unlinks from it.
Signal_recovery_frame *volatile recovery_top = nullptr;
// Frames the handler has used: they cannot be freed inside the signal, so
// the next push or pop frees them.
Signal_recovery_frame *volatile spent_frames = nullptr;

// ---- small helpers -----------------------------------------------------------------

void free_spent_frames(void)
{
    while (spent_frames) {
        Signal_recovery_frame *frame = spent_frames;
        spent_frames = frame->below;
        std::free(frame);
    }
}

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

// "Program terminating %s\n" with the reason for the signal, written as the
// screen printer would, but without stdio.
void write_termination_line(int sig)
{
    if (!gco_progress_globals.screen_print) return;
    char line[96];
    size_t pos = 0;
    line[0] = '\0';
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
    plat_write_stdout_raw(line);
}

} // namespace

// ---- traps and recovery frames ----------------------------------------------------------

void install_signal_traps(void)
{
    traps_installed = 1;
    for (int sig : trapped_signals) plat_install_signal(sig, signal_trap_handler);
}

int push_signal_recovery(void)
{
    if (!traps_installed) install_signal_traps();
    free_spent_frames();
    Signal_recovery_frame *frame = static_cast<Signal_recovery_frame *>(std::malloc(sizeof *frame));
    if (!frame) return -1;
    std::memset(frame, 0, sizeof *frame);
    if (recovery_top) std::memcpy(frame->context, recovery_top->context, sizeof frame->context);
    frame->below = recovery_top;
    recovery_top = frame;
    return 0;
}

plat_jmp_buf *signal_recovery_context(void)
{
    return recovery_top ? &recovery_top->context : nullptr;
}

void pop_signal_recovery(void)
{
    if (!traps_installed) {
        install_signal_traps();
        return;
    }
    free_spent_frames();
    Signal_recovery_frame *frame = recovery_top;
    if (!frame) return;
    recovery_top = frame->below;
    std::free(frame);
}

int last_trapped_signal(void) { return last_signal; }

void reset_signal_traps(void)
{
    while (recovery_top) {
        Signal_recovery_frame *frame = recovery_top;
        recovery_top = frame->below;
        std::free(frame);
    }
    free_spent_frames();
    last_signal = 0;
}

int signal_recovery_depth(void)
{
    int depth = 0;
    for (Signal_recovery_frame *frame = recovery_top; frame; frame = frame->below) ++depth;
    return depth;
}

// ---- the handler -------------------------------------------------------------------------

void signal_trap_handler(int sig)
{
    // Some platforms reset a handler once it has run.
    for (int s : trapped_signals) plat_install_signal(s, signal_trap_handler);

    // An interrupt arrives at any point of the run (inside malloc or stdio
    // as well), where jumping back into a reader would leave their state
    // broken; it ends the run. The faults arise in the guarded work itself.
    if (sig == SIGINT) {
        if (gco_progress_globals.screen_print)
            plat_write_stdout_raw("Program terminating due to user interrupt\n");
        plat_exit_now(SIGNAL_TRAP_EXIT_CODE);
    }
    Signal_recovery_frame *frame = recovery_top;
    if (frame) {
        recovery_top = frame->below;
        frame->below = spent_frames;
        spent_frames = frame;
        last_signal = sig;
        plat_siglongjmp(frame->context, sig);
    }
    write_termination_line(sig);
    plat_exit_now(SIGNAL_TRAP_EXIT_CODE);
}
