// Running other programs: a run starts from an argument vector, never
// through a shell, so that no name in it can become a command; its
// standard output and error can go to files; it gets the caller's
// environment or one the caller made. A run can be waited for with a time
// limit or polled, and ended with everything it started (its own process
// group: SIGTERM, then SIGKILL after a grace). Every child started here is
// reaped.
//
// Runs in a group of their own are also kept in a fixed table that the
// end of the caller can walk inside a signal handler, so that an
// interrupted program leaves none of its runs behind.
#include "platform/platform.h"
#include "platform/held_lines.h"
#include "platform/platform_state.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Process ids of the runs in groups of their own not yet reaped; 0 a free
// entry. Written outside signal handlers only with the handler's signals
// held, read inside them.
constexpr int TRACKED_RUNS = 4096;
volatile sig_atomic_t tracked[TRACKED_RUNS];

void track(int pid, bool on)
{
    plat_hold_interrupts(1);
    for (int k = 0; k < TRACKED_RUNS; ++k) {
        if (on ? tracked[k] == 0 : tracked[k] == pid) {
            tracked[k] = on ? pid : 0;
            break;
        }
    }
    plat_hold_interrupts(0);
}

int start_failure(int error)
{
    switch (error) {
    case ENOENT: return PLAT_START_NOT_FOUND;
    case E2BIG: return PLAT_START_TOO_LONG;
    case ENOEXEC: return PLAT_START_NOT_EXECUTABLE;
    case ENOMEM: return PLAT_START_NO_MEMORY;
    case EINVAL: return PLAT_START_INVALID;
    default: return PLAT_START_OTHER;
    }
}

int exit_code_of(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void sleep_ms(int milliseconds)
{
    struct timespec t{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Ends the groups of the runs listed (entries of 0 are passed over; each
// is 0 once its group is gone). Every group gets its SIGTERM first, so that
// no run goes on converting while another is waited for; then they share
// up to grace_ms to go, their leaders reaped; then SIGKILL goes to
// whatever is left. What a leader started (a launcher's converter) removes
// its own temporary files on the SIGTERM, so the grace lasts until the
// last of a group is gone, not only its leader: an entry whose leader is
// reaped holds the group's number negated until then. Only calls that are
// safe inside a signal handler.
void end_groups(volatile sig_atomic_t *pids, int count, int grace_ms)
{
    for (int k = 0; k < count; ++k) {
        const pid_t pid = pids[k];
        if (pid <= 0) continue;
        kill(-pid, SIGTERM);
        kill(pid, SIGTERM);
    }
    for (int waited = 0;; waited += 10) {
        bool left = false;
        for (int k = 0; k < count; ++k) {
            pid_t pid = pids[k];
            if (pid > 0) {
                int status = 0;
                const pid_t r = waitpid(pid, &status, WNOHANG);
                if (r == pid || (r < 0 && errno == ECHILD)) pids[k] = pid = -pid;
            }
            if (pid < 0 && kill(pid, 0) != 0) pids[k] = pid = 0;
            left = left || pid != 0;
        }
        if (!left || waited >= grace_ms) break;
        sleep_ms(10);
    }
    // What the runs started may outlive them; the groups go whole.
    for (int k = 0; k < count; ++k) {
        const pid_t pid = pids[k];
        if (pid == 0) continue;
        kill(pid > 0 ? -pid : pid, SIGKILL);
        if (pid > 0) {
            kill(pid, SIGKILL);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pids[k] = 0;
    }
}

}  // namespace

int plat_spawn(const Plat_run_command *run_command, int *failure)
{
    if (failure) *failure = PLAT_START_INVALID;
    if (!run_command || !run_command->argv || !run_command->argv[0]) return -1;
    plat_flush_held_streams();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (run_command->stdout_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, run_command->stdout_fd, 1);
    else if (run_command->stdout_path)
        posix_spawn_file_actions_addopen(&actions, 1, run_command->stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (run_command->stderr_path)
        posix_spawn_file_actions_addopen(&actions, 2, run_command->stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The run starts with the default signal handling and mask, whatever
    // the caller's traps.
    sigset_t defaults, empty;
    sigemptyset(&empty);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    if (run_command->own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    char *const *envp = run_command->envp ? const_cast<char *const *>(run_command->envp) : environ;
    // Held so that an interrupt between the start and the table entry
    // cannot leave the run unknown to the handler.
    if (run_command->own_group) plat_hold_interrupts(1);
    char *const *argv = const_cast<char *const *>(run_command->argv);
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp);
    if (rc == 0 && run_command->own_group) track(static_cast<int>(pid), true);
    if (run_command->own_group) plat_hold_interrupts(0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        errno = rc;
        if (failure) *failure = start_failure(rc);
        return -1;
    }
    if (failure) *failure = PLAT_START_OK;
    return static_cast<int>(pid);
}

int plat_wait_process_for(int pid, int timeout_ms, int *exit_code)
{
    if (pid <= 0) return -1;
    int status = 0;
    struct rusage usage {};
    for (int waited = 0;; waited += 10) {
        const pid_t r = wait4(static_cast<pid_t>(pid), &status, timeout_ms < 0 ? 0 : WNOHANG, &usage);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return -1;
        if (r == 0) {
            if (waited >= timeout_ms) return 1;
            sleep_ms(10);
        }
    }
    track(pid, false);
    platform_state.last_child_peak_kb = usage.ru_maxrss;   // kilobytes on Linux
    if (exit_code) *exit_code = exit_code_of(status);
    return 0;
}

long plat_last_child_peak_memory_kb(void) { return platform_state.last_child_peak_kb; }

void plat_end_process_group(int pid, int grace_ms)
{
    if (pid <= 0) return;
    volatile sig_atomic_t run[1] = {pid};
    end_groups(run, 1, grace_ms);
    track(pid, false);
}

void plat_end_started_processes(int grace_ms) { end_groups(tracked, TRACKED_RUNS, grace_ms); }

const char *const *plat_environment(void) { return environ; }

// ---- the simple forms ---------------------------------------------------------

int plat_start_process(const char *const *argv, const char *stdout_path, const char *stderr_path)
{
    const Plat_run_command run_command{argv, stdout_path, stderr_path, nullptr, 0};
    return plat_spawn(&run_command, nullptr);
}

int plat_wait_process(int pid, int *exit_code) { return plat_wait_process_for(pid, -1, exit_code); }

int plat_signal_process(int pid, int sig) { return pid > 0 && kill(static_cast<pid_t>(pid), sig) == 0 ? 0 : -1; }

int plat_run_process(const char *const *argv, const char *stdout_path, const char *stderr_path, int *exit_code)
{
    const int pid = plat_start_process(argv, stdout_path, stderr_path);
    return pid > 0 ? plat_wait_process(pid, exit_code) : -1;
}
