// Scratch files of the fuzz harnesses: every layer under test reads a path,
// so each input is written to a file of the harness's own, named by process
// id so that parallel fuzzing jobs never share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

// The temporary directory's file ks_fuzz_<what>_<pid>.<kind>.
inline std::string fuzz_scratch_path(const char *what, const char *kind)
{
    char name[96];
    std::snprintf(name, sizeof name, "ks_fuzz_%s_%d.%s", what, plat_getpid(), kind);
    char path[4096];
    if (plat_path_join(path, sizeof path, plat_temp_dir(), name) != 0) return name;
    return path;
}

// The input as the whole content of path; false when it cannot be written.
inline bool fuzz_write_input(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}
