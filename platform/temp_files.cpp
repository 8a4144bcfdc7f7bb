// Unique temporary names and the local time broken down (with a test hook
// that fixes it). Temporary files themselves are made with the other files
// a run writes beside its work (output_files.cpp).
#include "platform/platform.h"
#include "platform/platform_state.h"

#include <cstdio>
#include <cstring>
#include <ctime>

int plat_make_unique_name(char *name)
{
    if (!name) return -1;
    size_t n = strlen(name);
    size_t x = n;
    while (x > 0 && name[x - 1] == 'X') --x;
    if (n - x < 1) return -1;
    unsigned &counter = platform_state.unique_name_tries;
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned long long v = (unsigned long long)plat_getpid() * 7919ULL + (unsigned long long)time(nullptr) +
                               ++counter * 104729ULL;
        for (size_t i = n; i > x; --i) {
            name[i - 1] = letters[v % 36];
            v /= 36;
        }
        if (!plat_path_exists(name)) return 0;
    }
    name[0] = '\0';
    return -1;
}

void plat_local_time_fields(struct tm *fields)
{
    const long long fixed_time = platform_state.fixed_time;
    time_t now = fixed_time >= 0 ? time_t(fixed_time) : time(nullptr);
    localtime_r(&now, fields);
}

void plat_fix_local_time(long long seconds) { platform_state.fixed_time = seconds; }
