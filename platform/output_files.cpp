// The files a run writes beside its work: the log opened so that it can
// never block the run or land in anything but a regular file, its stream
// keeping the reason of a failed write for the end of the run, and an
// output made under a temporary name of its own and published under its
// final name only while that name is still free. Nothing here ever replaces
// a file that another process put at a path.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory part of path ("." when it has none), into out.
int directory_of(const char *path, char *out, size_t size)
{
    const size_t base = plat_path_basename_offset(path);
    if (base == 0) return std::snprintf(out, size, ".") < static_cast<int>(size) ? 0 : -1;
    // "/name": the root; otherwise the text before the last separator.
    const size_t n = base == 1 ? 1 : base - 1;
    if (n >= size) return -1;
    std::memcpy(out, path, n);
    out[n] = '\0';
    return 0;
}

}  // namespace

// ---- identity of two paths ------------------------------------------------------------------

int plat_same_file(const char *a, const char *b)
{
    if (!a || !b || !*a || !*b) return 0;
    if (std::strcmp(a, b) == 0) return 1;
    struct stat sa, sb;
    const bool has_a = stat(a, &sa) == 0, has_b = stat(b, &sb) == 0;
    if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (has_a != has_b) return 0;
    // Neither exists yet: the same name in the same directory, however the
    // directory is spelt.
    const char *na = a + plat_path_basename_offset(a), *nb = b + plat_path_basename_offset(b);
    if (std::strcmp(na, nb) != 0) return 0;
    char da[4096], db[4096];
    if (directory_of(a, da, sizeof da) != 0 || directory_of(b, db, sizeof db) != 0) return 0;
    if (stat(da, &sa) != 0 || stat(db, &sb) != 0) return std::strcmp(da, db) == 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- streams that keep the reason of a failed write ----------------------------------------
//
// The C library drops a stream's buffer when a write fails and keeps only a
// flag, so by the end of a run the system's reason (a full file system, a
// quota, an I/O error) is gone. A log or output stream is therefore made on
// write and seek routines of our own that keep the first failure's code.

namespace {

struct Kept_stream {
    FILE *stream;
    int fd;
    int error;      // the system's code of the first failed write or close
    bool in_use;
};

// Streams open at once: a run has its progress file and an output or two.
// A stream that finds no free entry is an ordinary one.
constexpr int KEPT_STREAMS = 32;
Kept_stream kept_streams[KEPT_STREAMS];

Kept_stream *find_kept_stream(FILE *file)
{
    if (!file) return nullptr;
    for (Kept_stream &k : kept_streams)
        if (k.in_use && k.stream == file) return &k;
    return nullptr;
}

ssize_t kept_stream_write(void *cookie, const char *data, size_t size)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(k->fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!k->error) k->error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The library takes a short count (0 included) as the failure.
    return static_cast<ssize_t>(done);
}

int kept_stream_seek(void *cookie, off64_t *offset, int whence)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    const off_t at = lseek(k->fd, static_cast<off_t>(*offset), whence);
    if (at == static_cast<off_t>(-1)) return -1;
    *offset = at;
    return 0;
}

int kept_stream_close(void *cookie)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    const int closed = close(k->fd);
    if (closed != 0 && !k->error) k->error = errno;
    // The entry is free again; its code stays readable until it is reused.
    k->in_use = false;
    k->stream = nullptr;
    k->fd = -1;
    return closed;
}

// A write stream on the open descriptor fd ("w" or "a"), one that keeps
// its failure where an entry is free, else the library's own; it owns fd.
// Null on failure (fd left open).
FILE *open_kept_stream(int fd, const char *mode)
{
    for (Kept_stream &k : kept_streams) {
        if (k.in_use) continue;
        k = Kept_stream{nullptr, fd, 0, true};
        const cookie_io_functions_t io{nullptr, kept_stream_write, kept_stream_seek, kept_stream_close};
        k.stream = fopencookie(&k, mode, io);
        if (!k.stream) k = Kept_stream{nullptr, -1, 0, false};
        return k.stream;
    }
    return fdopen(fd, mode);
}

}  // namespace

int plat_stream_descriptor(FILE *file)
{
    if (!file) return -1;
    if (const Kept_stream *k = find_kept_stream(file)) return k->fd;
    return fileno(file);
}

int plat_stream_write_error(FILE *file)
{
    const Kept_stream *k = find_kept_stream(file);
    return k ? k->error : 0;
}

int plat_close_stream(FILE *file)
{
    if (!file) return 0;
    Kept_stream *k = find_kept_stream(file);
    const bool failed_before = std::ferror(file) != 0;
    errno = 0;
    int error = std::fflush(file) != 0 ? errno : 0;
    if (std::fclose(file) != 0 && !error) error = errno;
    // The first failure is the reason; a later one may only be its echo.
    if (k && k->error) error = k->error;
    if (!error && failed_before) error = EIO;
    return error;
}

const char *plat_error_text(int code) { return std::strerror(code); }

// ---- test knobs ---------------------------------------------------------------------------------

void plat_apply_write_knobs(int fd, const char *path)
{
    const char *text = plat_getenv("KS_PLAT_NO_SPACE_IF");
    if (fd < 0 || !path || !text || !*text || !std::strstr(path, text)) return;
    // Every write through the descriptor now fails as on a full file system.
    // Opened for reading too, so that a read-write stream still takes it.
    const int full = open("/dev/full", O_RDWR | O_CLOEXEC);
    if (full < 0) return;
    dup3(full, fd, O_CLOEXEC);
    close(full);
}

// ---- log files --------------------------------------------------------------------------------

FILE *plat_fopen_log(const char *path, int append, int lock, int *status)
{
    int ignored;
    if (!status) status = &ignored;
    *status = PLAT_LOG_FAILED;
    if (!path || !*path) return nullptr;
    // Non-blocking, so that a FIFO or a device under the name cannot stop
    // the run in the open; nothing is emptied before the file is known to
    // be a regular one that this run holds.
    int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (!append) flags |= O_CREAT;
    const int fd = open(path, flags, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (fd < 0) {
        if (errno == ENXIO || errno == EISDIR) *status = PLAT_LOG_NOT_REGULAR;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *status = PLAT_LOG_NOT_REGULAR;
        close(fd);
        return nullptr;
    }
    if (lock && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) *status = PLAT_LOG_LOCKED;
        close(fd);
        return nullptr;
    }
    const int mode_flags = fcntl(fd, F_GETFL);
    if (mode_flags == -1 || fcntl(fd, F_SETFL, (mode_flags & ~O_NONBLOCK) | (append ? O_APPEND : 0)) != 0 ||
        (!append && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    plat_apply_write_knobs(fd, path);
    FILE *f = open_kept_stream(fd, append ? "a" : "w");
    if (!f) {
        close(fd);
        return nullptr;
    }
    *status = PLAT_LOG_OPEN;
    return f;
}

FILE *plat_fopen_write_nofollow(const char *path, const char *mode)
{
    if (!mode) return nullptr;
    return plat_fopen_log(path, mode[0] == 'a', 0, nullptr);
}

// ---- outputs under a temporary name ---------------------------------------------------------

int plat_create_temp_beside(const char *target, char *out, size_t size)
{
    if (!target || !*target || !out || size == 0) return -1;
    out[0] = '\0';
    char dir[4096];
    if (directory_of(target, dir, sizeof dir) != 0) return -1;
    // A short name of its own, so that any target name that fits the file
    // system has a temporary name that fits too.
    char name[4352];
    if (plat_path_join(name, sizeof name, dir, ".ks_XXXXXX") != 0) return -1;
    // Made and listed in one step: an interrupt in between would leave it.
    plat_hold_interrupts(1);
    const int fd = mkstemp(name);
    if (fd >= 0) plat_add_scratch_path(name, PLAT_SCRATCH_FILE);
    plat_hold_interrupts(0);
    if (fd < 0) return -1;
    // mkstemp makes the file readable by its owner only; the published
    // output gets the mode any new file of the user would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    if (std::strlen(name) >= size) {
        plat_remove_file(name);
        return -1;
    }
    std::memcpy(out, name, std::strlen(name) + 1);
    return 0;
}

int plat_sync_file(FILE *file)
{
    if (!file || fflush(file) != 0) return -1;
    return fsync(plat_stream_descriptor(file)) == 0 ? 0 : -1;
}

int plat_publish_file(const char *from, const char *to)
{
    if (!from || !to || !*from || !*to) return -1;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        plat_drop_scratch_path(from);
        return 0;
    }
    if (errno == EEXIST) return 1;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A file system without the exclusive rename: a hard link is made only
    // where no name exists, and the temporary name then goes.
    if (link(from, to) != 0) return errno == EEXIST ? 1 : -1;
    plat_remove_file(from);
    return 0;
}
