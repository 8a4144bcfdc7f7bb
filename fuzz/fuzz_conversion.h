// What the whole-conversion harnesses share: a program's words as the
// argument vector its entry routine takes, and the scratch files of one
// input (the input written, the output and progress file named, the output
// removed again after the run so that the next input writes it anew).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/platform.h"

// Null-ended pointers into words, which must outlive them.
inline std::vector<char *> fuzz_argv(std::vector<std::string> &words)
{
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// The scratch paths of one harness: ks_fuzz_<what>_<pid>.<kind> for the
// input, the output and the progress file.
struct Fuzz_conversion_files {
    std::string input, output, progress;
    Fuzz_conversion_files(const char *what, const char *input_kind, const char *output_kind)
        : input(fuzz_scratch_path(what, input_kind)), output(fuzz_scratch_path(what, output_kind)),
          progress(fuzz_scratch_path(what, "progress"))
    {
    }
    // The input's bytes written, and no output left by the previous run.
    bool prepare(const void *data, size_t size) const
    {
        plat_remove_file(output.c_str());
        return fuzz_write_input(input, static_cast<const uint8_t *>(data), size);
    }
    void finish(void) const { plat_remove_file(output.c_str()); }
};
