// Folder listings, wildcard matching and version-ordered comparison of
// names, for the programs that look through an installation's or an
// input's folder. The listing never changes the working directory, so a
// caller's relative paths stay valid while it runs.
#include "platform/platform.h"

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <fnmatch.h>

int plat_list_folder(const char *folder, int (*visit)(const char *name, void *context), void *context)
{
    if (!folder || !*folder || !visit) return -1;
    DIR *dir = opendir(folder);
    if (!dir) return -1;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (visit(name, context) != 0) break;
    }
    closedir(dir);
    return 0;
}

int plat_name_matches(const char *pattern, const char *name)
{
    if (!pattern || !name) return 0;
    return fnmatch(pattern, name, 0) == 0 ? 1 : 0;
}

int plat_version_compare(const char *a, const char *b)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return strverscmp(a, b);
}

int plat_make_directory(const char *path)
{
    if (!path || !*path) return -1;
    if (mkdir(path, 0777) == 0) return 0;
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}
