// The files a run makes for itself beside its outputs, made as outputs are:
// the name is looked at without following it, the text goes to a temporary
// file beside it, and the finished file is renamed over the name (or, where
// the name must be free, published only while it is). A symbolic link, a
// FIFO, a device or another user's file at the name is never opened,
// written or replaced; a rename replaces a name, never what a link there
// leads to, so a link put there after the look is never written through.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Side_entry {
    FILE *file;
    std::string temp;
    std::string target;
    int mode;
};

// The side files open now: a handful at once (a run's lists, the screen
// logs of the parts running). Open files are the process's, not a run's,
// so a run's reset leaves them.
std::vector<Side_entry> &open_side_files()
{
    static std::vector<Side_entry> entries;
    return entries;
}

bool take_entry(FILE *file, Side_entry *out)
{
    auto &entries = open_side_files();
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].file != file) continue;
        *out = entries[k];
        entries.erase(entries.begin() + static_cast<long>(k));
        return true;
    }
    return false;
}

// The status of what lstat found: nothing, or a regular file of the
// user's, may be written.
int side_name_status(const struct stat &st)
{
    if (S_ISLNK(st.st_mode)) return PLAT_SIDE_LINK;
    if (!S_ISREG(st.st_mode)) return PLAT_SIDE_NOT_REGULAR;
    if (st.st_uid != geteuid()) return PLAT_SIDE_OTHER_OWNER;
    return PLAT_SIDE_OK;
}

// Removes the temporary file with the system's code of the failure that
// came first kept for plat_last_error.
void remove_keeping_error(const std::string &temp, int error)
{
    plat_remove_file(temp.c_str());
    errno = error;
}

// The text of the user's file at path goes into the stream first. The file
// is opened as it was looked at (no link followed, no wait on a FIFO put
// there since), and only when it is still a regular file of the user's.
bool carry_over(const char *path, FILE *to)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && side_name_status(st) == PLAT_SIDE_OK;
    if (!ok) errno = EPERM;
    char buffer[65536];
    for (ssize_t n; ok && (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        ok = std::fwrite(buffer, 1, static_cast<size_t>(n), to) == static_cast<size_t>(n);
    }
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

}  // namespace

int plat_check_side_name(const char *path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return PLAT_SIDE_FAILED;
    }
    struct stat st;
    if (lstat(path, &st) != 0) return errno == ENOENT ? PLAT_SIDE_OK : PLAT_SIDE_FAILED;
    return side_name_status(st);
}

FILE *plat_open_side_file(const char *path, int mode, int *status)
{
    int ignored;
    if (!status) status = &ignored;
    *status = plat_check_side_name(path);
    if (*status == PLAT_SIDE_OK && mode == PLAT_SIDE_IF_FREE && plat_name_exists(path)) *status = PLAT_SIDE_TAKEN;
    if (*status != PLAT_SIDE_OK) return nullptr;
    *status = PLAT_SIDE_FAILED;
    char temp[4096];
    if (plat_create_temp_beside(path, temp, sizeof temp) != 0) return nullptr;
    // The temporary file is this run's own: opened only while it still is.
    FILE *file = plat_fopen_log(temp, 0, PLAT_LOG_OWN_ONLY, nullptr);
    if (!file) {
        remove_keeping_error(temp, errno);
        return nullptr;
    }
    if (mode == PLAT_SIDE_APPEND && !carry_over(path, file)) {
        const int error = errno;
        std::fclose(file);
        remove_keeping_error(temp, error);
        return nullptr;
    }
    try {
        open_side_files().push_back(Side_entry{file, temp, path, mode});
    } catch (...) {
        std::fclose(file);
        remove_keeping_error(temp, ENOMEM);
        return nullptr;
    }
    *status = PLAT_SIDE_OK;
    return file;
}

int plat_place_side_file(FILE *file)
{
    Side_entry e{};
    if (!file) return PLAT_SIDE_FAILED;
    if (!take_entry(file, &e)) {
        plat_close_stream(file);
        errno = EINVAL;
        return PLAT_SIDE_FAILED;
    }
    const int error = plat_close_stream(file);
    if (error != 0) {
        remove_keeping_error(e.temp, error);
        return PLAT_SIDE_FAILED;
    }
    if (e.mode == PLAT_SIDE_IF_FREE) {
        const int published = plat_publish_file(e.temp.c_str(), e.target.c_str());
        if (published == 0) return PLAT_SIDE_OK;
        remove_keeping_error(e.temp, errno);
        return published == 1 ? PLAT_SIDE_TAKEN : PLAT_SIDE_FAILED;
    }
    const int status = plat_check_side_name(e.target.c_str());
    if (status == PLAT_SIDE_OK && plat_rename_file(e.temp.c_str(), e.target.c_str()) == 0) return PLAT_SIDE_OK;
    remove_keeping_error(e.temp, errno);
    return status == PLAT_SIDE_OK ? PLAT_SIDE_FAILED : status;
}

void plat_drop_side_file(FILE *file)
{
    Side_entry e{};
    if (!file) return;
    const bool known = take_entry(file, &e);
    plat_close_stream(file);
    if (known) plat_remove_file(e.temp.c_str());
}

const char *plat_side_file_name(FILE *file)
{
    for (const Side_entry &e : open_side_files())
        if (file && e.file == file) return e.target.c_str();
    return "";
}

const char *plat_side_file_temp_name(FILE *file)
{
    for (const Side_entry &e : open_side_files())
        if (file && e.file == file) return e.temp.c_str();
    return "";
}

int plat_remove_side_file(const char *path)
{
    struct stat st;
    if (!path || !*path) return PLAT_SIDE_FAILED;
    if (lstat(path, &st) != 0) return errno == ENOENT ? PLAT_SIDE_OK : PLAT_SIDE_FAILED;
    const int status = side_name_status(st);
    if (status != PLAT_SIDE_OK) return status;
    return plat_remove_file(path) == 0 || errno == ENOENT ? PLAT_SIDE_OK : PLAT_SIDE_FAILED;
}
