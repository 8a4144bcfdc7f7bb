// The owner of a file: the file's status gives the owner's user id, the
// user database its account name.
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

int get_file_owner(const char *name, char *out, size_t size, const char *system)
{
    (void)system;   // only the local user database can be asked
    if (!name || !out) return 0;
    // Open the existing file for reading only, as the owner query of the
    // system requires; its status then belongs to what was opened.
    int fd = open(name, O_RDONLY | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st;
    int ok = fstat(fd, &st) == 0;
    close(fd);
    if (!ok) return 0;

    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
    struct passwd entry;
    struct passwd *found = nullptr;
    int rc;
    while ((rc = getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found || !found->pw_name) return 0;
    size_t length = std::strlen(found->pw_name);
    if (length >= size) return 0;
    std::memcpy(out, found->pw_name, length + 1);
    return 1;
}
