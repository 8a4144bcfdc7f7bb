// The first steps of the program frame that every program shares: the scan
// of the fixed arguments and the way a failed test ends the run. The tests
// of the run's files are in file_rules.cpp.
#include "runtime/frame.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "runtime/progress.h"

int record_fixed_arguments(int argc, char **argv, Fixed_argument_positions *positions, int skip_after_progress_bar)
{
    *positions = Fixed_argument_positions{};
    for (int i = 1; i < argc; ++i) {
        const char *w = argv[i];
        int *slot = nullptr;
        if (std::strcmp(w, "-i") == 0) slot = &positions->input;
        else if (std::strcmp(w, "-o") == 0) slot = &positions->output;
        else if (std::strcmp(w, "-s") == 0) slot = &positions->s;
        else if (std::strcmp(w, "-pn") == 0) slot = &positions->pn;
        else if (std::strcmp(w, "-t") == 0) slot = &positions->title;
        else if (std::strcmp(w, "-l") == 0) slot = &positions->progress;
        else if (std::strcmp(w, "progress_bar") == 0 || std::strcmp(w, "PROGRESS_BAR") == 0) {
            progress_bar_state = 1;
            if (skip_after_progress_bar) ++i;
            continue;
        } else {
            continue;  // an option word: the option parser reads it later
        }
        // A fixed argument as the last word has no value: a usage error,
        // never a read past the argument vector.
        if (i + 1 >= argc) return -1;
        *slot = ++i;
        if (slot == &positions->progress) {
            size_t len = std::strlen(argv[i]);
            if (len == 0 || len >= sizeof progress_file_path) {
                // The reason of the usage end that follows; no progress
                // file holds it.
                std::fflush(stdout);
                std::fputs("  Progress file name too long or empty\n", stderr);
                std::fflush(stderr);
                return -1;
            }
            std::memcpy(progress_file_path, argv[i], len + 1);
        }
    }
    return 0;
}

void print_run_end_message(const char *message)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
    if (progress_file) {
        std::fputs(message, progress_file);
        std::fflush(progress_file);
    }
}

void end_run_with_message(const char *message, int code)
{
    print_run_end_message(message);
    exit_translation(code);
}
