// String, path and file utilities shared by the legs and the reports.
#include "runtime/utils.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// ---- strings ----------------------------------------------------------------------

void str_to_lower(char *text)
{
    if (!text) return;
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

void str_to_upper(char *text)
{
    if (!text) return;
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

int split_file_path(char *path, char **dir, char **name, char **ext)
{
    if (dir) *dir = nullptr;
    if (ext) *ext = nullptr;
    if (name) *name = path;
    if (!path || !*path) return -1;

    // From the end: the first '.' starts the extension, the first separator
    // ends the directory; a dot before that separator is part of a directory.
    bool dot_seen = false;
    for (size_t i = std::strlen(path); i-- > 0;) {
        if (path[i] == '.' && !dot_seen) {
            dot_seen = true;
            path[i] = '\0';
            if (ext) *ext = path + i + 1;
        } else if (plat_is_separator(path[i])) {
            path[i] = '\0';
            if (name) *name = path + i + 1;
            if (dir) *dir = path;
            break;
        }
    }
    return 0;
}

void get_word(int i, const int *offsets, const int *lengths, const char *line, char *dest,
              size_t dest_size)
{
    if (!dest || dest_size == 0) return;
    std::memset(dest, 0, dest_size);
    if (!offsets || !lengths || !line || i < 0) return;
    int offset = offsets[i];
    int length = lengths[i];
    if (offset < 0 || length <= 0) return;
    size_t n = static_cast<size_t>(length);
    if (n > dest_size - 1) n = dest_size - 1;
    std::memcpy(dest, line + offset, n);
}

// ---- number ranges ----------------------------------------------------------------

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the decimal number at *p and moves past it; values beyond the int
// range saturate, so a huge number cannot wrap into the flag range.
static long long read_range_number(const char *&p)
{
    long long v = 0;
    for (; is_digit(*p); ++p)
        if (v < INT_MAX) v = v * 10 + (*p - '0');
    return v;
}

static void skip_to_digit(const char *&p)
{
    while (*p && !is_digit(*p)) ++p;
}

void parse_number_ranges(const char *text, int n, int *flags)
{
    if (!flags || n <= 0) return;
    for (int k = 0; k < n; ++k) flags[k] = 0;
    if (!text) return;

    const char *p = text;
    skip_to_digit(p);
    while (*p) {
        long long v = read_range_number(p);
        while (*p && *p != ' ' && *p != ',' && *p != '-') ++p;

        long long e = v;
        char c = *p;
        while (c != '\0') {
            if (c == '-') {
                ++p;
                skip_to_digit(p);
                if (*p) {
                    e = read_range_number(p);
                    if (*p) ++p;  // the character that ends the range
                }
                break;
            }
            if (c == ',') break;
            // Any other character: look on for the next ',', '-' or digit.
            while (*p && *p != ',' && *p != '-' && !is_digit(*p)) ++p;
            if (!*p || is_digit(*p)) break;
            c = *p;
        }

        long long lo = v < 0 ? 0 : v;
        long long hi = e > n - 1 ? n - 1 : e;
        for (long long k = lo; k <= hi; ++k) flags[k] = 1;
        skip_to_digit(p);
    }
}

// ---- files ------------------------------------------------------------------------

int file_exists(const char *path)
{
    if (!path || !*path || plat_is_directory(path)) return 0;
    FILE *f = std::fopen(path, "r");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}

int file_size(const char *path)
{
    if (!path) return 0;
    long long size = plat_file_size(path);
    if (size < 0) return 0;
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}
