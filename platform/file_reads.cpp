// Reads at a byte offset through a descriptor of its own: a reader that keeps
// only a window of a large file in memory takes its bytes from here, without
// disturbing the position of the stream it was opened from. And the test of
// a run's input, which tells what stands at its path without ever waiting
// on it.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int input_kind_of(mode_t mode)
{
    if (S_ISREG(mode)) return PLAT_INPUT_READABLE;
    if (S_ISDIR(mode)) return PLAT_INPUT_DIRECTORY;
    if (S_ISFIFO(mode)) return PLAT_INPUT_FIFO;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return PLAT_INPUT_DEVICE;
    return PLAT_INPUT_OTHER;
}

// plat_check_input_file; with fd set, a readable file's descriptor (open
// for reading without waiting) is handed to the caller instead of closed.
int check_input(const char *path, int *error, int *fd_out)
{
    int ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    if (!path || !*path) {
        *error = ENOENT;
        return PLAT_INPUT_MISSING;
    }
    // The status first: a device is never opened, since opening some
    // devices acts on them.
    struct stat st;
    if (stat(path, &st) != 0) {
        *error = errno;
        return errno == ENOENT ? PLAT_INPUT_MISSING : PLAT_INPUT_UNREADABLE;
    }
    const int kind = input_kind_of(st.st_mode);
    if (kind != PLAT_INPUT_READABLE) return kind;
    // Without waiting: a FIFO put under the name since the status was read
    // opens at once too, and is told by its status below.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return errno == ENOENT ? PLAT_INPUT_MISSING : PLAT_INPUT_UNREADABLE;
    }
    const int opened = fstat(fd, &st) == 0 ? input_kind_of(st.st_mode) : PLAT_INPUT_UNREADABLE;
    if (opened == PLAT_INPUT_UNREADABLE) *error = errno;
    if (fd_out && opened == PLAT_INPUT_READABLE) *fd_out = fd;
    else close(fd);
    return opened;
}

}  // namespace

int plat_check_input_file(const char *path, int *error) { return check_input(path, error, nullptr); }

FILE *plat_fopen_input(const char *path, const char *mode)
{
    int fd = -1;
    if (!mode || check_input(path, nullptr, &fd) != PLAT_INPUT_READABLE) return nullptr;
    // The descriptor that was tested is the one read: a FIFO put under the
    // name after the test can never hold the run. Reads then wait as on
    // any regular file.
    const int flags = fcntl(fd, F_GETFL);
    FILE *file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, mode) : nullptr;
    if (!file) close(fd);
    return file;
}

int plat_share_descriptor(FILE *file)
{
    if (!file) return -1;
    return fcntl(plat_stream_descriptor(file), F_DUPFD_CLOEXEC, 0);
}

long long plat_read_at(int fd, void *buffer, size_t length, long long offset)
{
    if (fd < 0 || !buffer || offset < 0) return -1;
    size_t got = 0;
    while (got < length) {
        const ssize_t n = pread(fd, static_cast<char *>(buffer) + got, length - got, static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;   // the file ends here (it may have been cut since it was opened)
        got += static_cast<size_t>(n);
    }
    return static_cast<long long>(got);
}

void plat_close_descriptor(int fd)
{
    if (fd >= 0) close(fd);
}
