// Files a run keeps to itself and copies of files: a folder only its owner
// can enter (its removal with what it holds is in scratch_paths.cpp) and a
// copy that replaces its target only once it is whole.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

int plat_make_private_dir(const char *parent, const char *prefix, char *out, size_t size)
{
    if (!parent || !out || size == 0) return -1;
    std::string path = parent;
    if (path.empty()) path += '.';
    if (!plat_is_separator(path.back())) path += '/';
    path += prefix ? prefix : "";
    path += "XXXXXX";
    if (path.size() + 1 > size) return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    // mkdtemp makes the folder with mode 0700.
    return mkdtemp(out) ? 0 : -1;
}

int plat_copy_file(const char *from, const char *to)
{
    if (!from || !to || !plat_is_regular_file(from)) return -1;
    FILE *in = std::fopen(from, "rb");
    if (!in) return -1;
    char temp[4096];
    FILE *out = nullptr;
    if (plat_create_temp_beside(to, temp, sizeof temp) == 0) out = std::fopen(temp, "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (out) ok = plat_sync_file(out) == 0 && std::fclose(out) == 0 && ok;
    // The copy takes the name only when whole.
    if (ok) ok = plat_rename_file(temp, to) == 0;
    if (!ok && out) plat_remove_file(temp);
    return ok ? 0 : -1;
}
