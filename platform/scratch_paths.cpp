// The files and folders a run makes beside its work (temporary files beside
// an output, intermediate files handed to another program, private
// folders) and that must not outlive a run that a signal ends. They are
// kept in a fixed table, so that the signal handler can walk it and remove
// them with async-signal-safe calls only; the removal of a folder with what
// it holds is the same routine outside a handler.
//
// Not for outputs: a complete output is published and leaves the table.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- records ---------------------------------------------------------------------------------------

constexpr int SCRATCH_PATHS = 64;
constexpr size_t SCRATCH_PATH_SIZE = 4096;
// Folders inside a removed folder are followed this deep; deeper ones stay.
constexpr int FOLDER_DEPTH = 16;

struct Scratch_entry {
    volatile sig_atomic_t in_use;   // set last, so the handler never sees a half-made entry
    int kind;                       // Plat_scratch_kind
    // A pending file: what stood under the name when it was listed.
    int had_file;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec changed;
    char path[SCRATCH_PATH_SIZE];
};

// Written outside signal handlers only with the interrupts held.
Scratch_entry scratch[SCRATCH_PATHS];
volatile sig_atomic_t scratch_count = 0;

Scratch_entry *find_entry(const char *path)
{
    for (Scratch_entry &e : scratch)
        if (e.in_use && std::strcmp(e.path, path) == 0) return &e;
    return nullptr;
}

// ---- removal (async-signal-safe) -------------------------------------------------------------------

bool is_dot_name(const char *name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Removes everything the folder open at fd holds, depth folders deep at
// most. A folder's listing may shift under removals, so it is read again
// until a reading finds nothing more to remove.
void empty_folder_now(int fd, int depth)
{
    alignas(8) char buffer[2048];
    for (int reading = 0; reading < 64; ++reading) {
        bool found = false, removed = false;
        if (lseek(fd, 0, SEEK_SET) != 0) return;
        for (;;) {
            const ssize_t n = getdents64(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const struct dirent64 *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (is_dot_name(name)) continue;
                found = true;
                if (unlinkat(fd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth <= 0) continue;
                const int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) {
                    empty_folder_now(inner, depth - 1);
                    close(inner);
                }
                if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
            }
        }
        if (!found || !removed) return;
    }
}

// A file goes; a folder goes with what it holds. A link is removed itself,
// never followed.
int remove_path_now(const char *path)
{
    if (unlink(path) == 0) return 0;
    if (errno == ENOENT) return 0;
    if (errno != EISDIR) return -1;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    empty_folder_now(fd, FOLDER_DEPTH);
    close(fd);
    return rmdir(path) == 0 || errno == ENOENT ? 0 : -1;
}

bool same_times(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A pending file is left where the file that stood there when it was
// listed is still there, unchanged; whatever else is there is the run's.
bool pending_file_is_untouched(const Scratch_entry &e)
{
    struct stat st;
    if (lstat(e.path, &st) != 0) return true;
    return e.had_file && st.st_dev == e.device && st.st_ino == e.inode && st.st_size == e.size &&
           same_times(st.st_mtim, e.changed);
}

}  // namespace

// ---- the list --------------------------------------------------------------------------------------

int plat_add_scratch_path(const char *path, int kind)
{
    if (!path || !*path || std::strlen(path) >= SCRATCH_PATH_SIZE) return -1;
    plat_hold_interrupts(1);
    Scratch_entry *e = find_entry(path);
    for (int k = 0; !e && k < SCRATCH_PATHS; ++k)
        if (!scratch[k].in_use) e = &scratch[k];
    // A full list: a file removed behind the list's back (not through
    // this layer) leaves its room to the new name.
    struct stat gone;
    for (int k = 0; !e && k < SCRATCH_PATHS; ++k) {
        if (scratch[k].kind != PLAT_SCRATCH_FILE || lstat(scratch[k].path, &gone) == 0 || errno != ENOENT) continue;
        e = &scratch[k];
        e->in_use = 0;
        scratch_count = scratch_count - 1;
    }
    if (e) {
        const bool listed = e->in_use;
        e->in_use = 0;
        e->kind = kind;
        e->had_file = 0;
        struct stat st;
        if (kind == PLAT_SCRATCH_PENDING && lstat(path, &st) == 0) {
            e->had_file = 1;
            e->device = st.st_dev;
            e->inode = st.st_ino;
            e->size = st.st_size;
            e->changed = st.st_mtim;
        }
        std::memcpy(e->path, path, std::strlen(path) + 1);
        e->in_use = 1;
        if (!listed) scratch_count = scratch_count + 1;
    }
    plat_hold_interrupts(0);
    return e ? 0 : -1;
}

void plat_drop_scratch_path(const char *path)
{
    // Most runs list nothing, and the file routines drop on every call.
    if (!path || scratch_count == 0) return;
    plat_hold_interrupts(1);
    if (Scratch_entry *e = find_entry(path)) {
        e->in_use = 0;
        scratch_count = scratch_count - 1;
    }
    plat_hold_interrupts(0);
}

void plat_remove_scratch_paths_now(void)
{
    for (Scratch_entry &e : scratch) {
        if (!e.in_use) continue;
        if (e.kind == PLAT_SCRATCH_PENDING && pending_file_is_untouched(e)) continue;
        remove_path_now(e.path);
    }
}

// ---- folders ---------------------------------------------------------------------------------------

int plat_remove_tree(const char *path)
{
    if (!path || !*path) return -1;
    const int removed = remove_path_now(path);
    plat_drop_scratch_path(path);
    return removed;
}
