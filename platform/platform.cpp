// POSIX implementation of the platform layer.
#include "platform/platform.h"
#include "platform/platform_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

// ---- environment -----------------------------------------------------------

const char *plat_getenv(const char *name)
{
    if (!name) return nullptr;
    return std::getenv(name);
}

// The text is copied into a string, so it outlives later changes to the environment. A variable
// set to nothing gives set = true with an empty value, which stays distinct from one that is not
// set.
Env_text plat_read_env_text(const char *name)
{
    Env_text e;
    if (const char *value = plat_getenv(name)) {
        e.set = true;
        e.value = value;
    }
    return e;
}

int plat_setenv(const char *name, const char *value)
{
    if (!name) return -1;
    // The last argument, 1, lets setenv replace a value that is already there.
    const int result = value ? setenv(name, value, 1) : unsetenv(name);
    plat_reread_environment();
    return result;
}

// ---- file queries ----------------------------------------------------------

int plat_path_exists(const char *path)
{
    struct stat st;
    return (path && *path && stat(path, &st) == 0) ? 1 : 0;
}

int plat_name_exists(const char *path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link gives 1 here and 0 from plat_path_exists.
    return (path && *path && lstat(path, &st) == 0) ? 1 : 0;
}

int plat_is_directory(const char *path)
{
    struct stat st;
    return (path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}

int plat_is_regular_file(const char *path)
{
    struct stat st;
    return (path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode)) ? 1 : 0;
}

long long plat_file_size(const char *path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

int plat_create_file_exclusive(const char *path)
{
    if (!path || !*path) return -1;
    // O_EXCL makes the check and the creation one step: of two processes that race for the name,
    // only one succeeds.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0) return -1;
    close(fd);
    return 0;
}

int plat_remove_file(const char *path)
{
    if (!path) return -1;
    // The file goes first and its scratch entry second, so a signal between the two still finds
    // the path listed.
    const int removed = unlink(path) == 0 ? 0 : -1;
    plat_drop_scratch_path(path);
    return removed;
}

int plat_rename_file(const char *from, const char *to)
{
    if (!from || !to || rename(from, to) != 0) return -1;
    // Reached only after a successful rename; a failed one leaves from on the scratch list.
    plat_drop_scratch_path(from);
    return 0;
}

int plat_getcwd(char *buf, size_t size)
{
    return (buf && size && getcwd(buf, size)) ? 0 : -1;
}

// ---- paths -----------------------------------------------------------------

int plat_is_separator(char c) { return (c == '/' || c == '\\') ? 1 : 0; }

char plat_path_separator(void) { return '/'; }

// For "a/b" and "c.txt" the total is 3 + 1 + 5 = 9, so out needs 10 bytes. A null or empty dir
// gives the name alone, and a dir that ends in a separator gets no second one.
int plat_path_join(char *out, size_t size, const char *dir, const char *name)
{
    if (!out || size == 0 || !name) return -1;
    size_t dl = dir ? std::strlen(dir) : 0;
    size_t nl = std::strlen(name);
    bool need_sep = dl > 0 && !plat_is_separator(dir[dl - 1]);
    size_t total = dl + (need_sep ? 1 : 0) + nl;
    // Checked before the first copy, so out is untouched when the result does not fit.
    if (total + 1 > size) return -1;
    if (dl) std::memcpy(out, dir, dl);
    if (need_sep) out[dl] = plat_path_separator();
    std::memcpy(out + dl + (need_sep ? 1 : 0), name, nl);
    out[total] = '\0';
    return 0;
}

// "a/b.c" gives 2. A trailing separator gives the length of the path, an empty last component:
// "dir/" gives 4.
size_t plat_path_basename_offset(const char *path)
{
    if (!path) return 0;
    size_t off = 0;
    for (size_t i = 0; path[i]; ++i)
        if (plat_is_separator(path[i])) off = i + 1;
    return off;
}

const char *plat_temp_dir(void)
{
    // Taken by reference because the returned pointer leads into the string; a local copy would be
    // gone on return.
    for (const std::string &dir : platform_environment().temp_dirs)
        if (!dir.empty()) return dir.c_str();
    return plat_system_temp_dir();
}

// ---- time and process ------------------------------------------------------

void plat_local_time_text(char *buf, size_t size)
{
    // The full text takes 24 characters, a line end and the NUL, 26 bytes. strftime leaves the
    // contents undefined when they do not fit, so a smaller buffer ends up as an empty string.
    if (!buf || size == 0) return;
    std::time_t now = std::time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    // asctime's fixed form, written with strftime to stay within buf
    if (std::strftime(buf, size, "%a %b %e %H:%M:%S %Y\n", &tmv) == 0) buf[0] = '\0';
}

long long plat_time_now(void) { return static_cast<long long>(std::time(nullptr)); }

int plat_getpid(void) { return static_cast<int>(getpid()); }

void plat_sleep_ms(int milliseconds)
{
    if (milliseconds <= 0) return;
    // tv_nsec must stay below one second, hence the split: 1500 ms becomes 1 s and 500000000 ns.
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // A signal cuts the pause short; the rest is slept.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void plat_system_name(char *buf, size_t size)
{
    if (!buf || size == 0) return;
    struct utsname names;
    const char *name = uname(&names) == 0 && names.sysname[0] ? names.sysname : "Unknown";
    std::snprintf(buf, size, "%s", name);
}

void plat_exit(int code) { std::exit(code); }

void plat_exit_now(int code) { _exit(code); }

// ---- signal traps ----------------------------------------------------------

int plat_install_signal(int sig, void (*handler)(int))
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    // A second signal must not start a second end of the run halfway
    // through the first.
    sigfillset(&sa.sa_mask);
    // Without SA_RESTART a handled signal can make a blocking call fail with EINTR, which the
    // loops in plat_sleep_ms and plat_write_raw continue after.
    sa.sa_flags = 0;
    return sigaction(sig, &sa, nullptr) == 0 ? 0 : -1;
}

namespace {

// The holds open now: the process's signal mask, not a value of a run, so
// the start of a run leaves it as it is.
int interrupt_hold_depth = 0;

}  // namespace

// Only the outermost pair touches the mask: hold, hold, release, release takes the depth through
// 1, 2, 1, 0, blocking at the first call and unblocking at the last.
void plat_hold_interrupts(int hold)
{
    // Holds nest: a step that holds inside another's hold must not let the
    // signals through before the outer step is done.
    int &depth = interrupt_hold_depth;
    if (hold) {
        if (depth++ > 0) return;
    } else {
        // A release without a hold is ignored, so the depth never goes below zero.
        if (depth == 0 || --depth > 0) return;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void plat_write_stdout_raw(const char *text) { plat_write_raw(1, text); }

int plat_file_descriptor(FILE *file) { return plat_stream_descriptor(file); }

void plat_unlink_now(const char *path)
{
    // The scratch list is not touched here, unlike in plat_remove_file.
    if (path) unlink(path);
}

void plat_write_raw(int fd, const char *text)
{
    if (!text || fd < 0) return;
    size_t n = std::strlen(text);
    // write may take only part of the text, so the loop goes on from where it stopped.
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            return;
        }
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// ---- processes ---------------------------------------------------------------

int plat_last_error(void) { return errno; }

int plat_program_path(char *buf, size_t size)
{
    if (!buf || size < 2) return -1;
    const ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    // readlink cuts a long path without an error and adds no NUL. A result that fills the space
    // may have been cut and is refused: with size 10, at most 8 characters are accepted.
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) return -1;
    buf[n] = '\0';
    return 0;
}




