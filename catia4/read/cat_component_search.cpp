// Where the model and assembly files that an assembly or session names are
// looked for: the name as stored, then in every directory of the CATIA search
// path, then the bare name. Names from a file are data: they are joined to
// directories with the platform's separator and only ever opened to be read;
// one that is absolute or climbs out of its directory is reported first.
#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_read_state.h"

#include <cstring>

#include "platform/platform.h"
#include "runtime/progress.h"

int &component_pending = cat_read_state.assembly.component_pending;
int &inside_component = cat_read_state.assembly.inside_component;
Search_path_list &catia_search_path = cat_read_state.assembly.search_path;
std::string &last_model_path = cat_read_state.assembly.last_model_path;

std::vector<std::string> component_candidates(const char *first, const char *name, bool last)
{
    std::vector<std::string> paths;
    if (first) paths.emplace_back(first);
    for (int i = 0; name && i < catia_search_path.count; ++i) {
        const char *dir = catia_search_path.entries[i];
        std::vector<char> joined(std::strlen(dir) + std::strlen(name) + 2);
        if (plat_path_join(joined.data(), joined.size(), dir, name) == 0) paths.emplace_back(joined.data());
    }
    if (last && name) paths.emplace_back(name);
    return paths;
}

void report_outside_location(const char *location)
{
    if (!location || !*location) return;
    bool outside = plat_is_separator(location[0]) ||
                   (((location[0] >= 'A' && location[0] <= 'Z') || (location[0] >= 'a' && location[0] <= 'z')) &&
                    location[1] == ':');
    for (const char *p = location; !outside && *p;) {
        size_t n = 0;
        while (p[n] && !plat_is_separator(p[n])) ++n;
        if (n == 2 && p[0] == '.' && p[1] == '.') outside = true;
        p += n;
        if (*p) ++p;
    }
    if (outside) print_progress_warn("Warning: referenced file %s lies outside the referencing directory\n", location);
}

std::string location_base_name(const std::string &location)
{
    return location.substr(plat_path_basename_offset(location.c_str()));
}

std::string location_stem(const std::string &location)
{
    std::string base = location_base_name(location);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    return base;
}
