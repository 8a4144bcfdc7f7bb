// File-system tests of the write leg's option values.
#include <string>

#include "catia4/write/catia_write.h"
#include "platform/platform.h"

// Gives 1 for an existing directory, or for an unused path whose parent directory exists; an
// existing file or a bare name without separator gives 0.
int path_dir_exists(const char *path)
{
    if (!path || !path[0]) return 0;
    if (plat_is_directory(path)) return 1;
    if (plat_path_exists(path)) return 0;
    std::string p(path);
    size_t cut = p.find_last_of("/\\");
    if (cut == std::string::npos) return 0;
    std::string dir = cut == 0 ? p.substr(0, 1) : p.substr(0, cut);
    return plat_is_directory(dir.c_str()) ? 1 : 0;
}
