// The files a run writes beside its work: the log opened so that it can
// never block the run or land in anything but a regular file, and an output
// made under a temporary name of its own and published under its final
// name only while that name is still free. Nothing here ever replaces a
// file that another process put at a path.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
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
    FILE *f = fdopen(fd, append ? "a" : "w");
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
    return fsync(fileno(file)) == 0 ? 0 : -1;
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
