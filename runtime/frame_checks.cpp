// The output test of the program frame and the way its failures end a run:
// every program that names its output refuses an existing file or directory
// before anything is read, so that no run overwrites a user's file.
#include "runtime/frame.h"

#include <cstdio>

#include "platform/platform.h"
#include "runtime/progress.h"

void end_run_with_message(const char *message, int code)
{
    std::fputs(message, stdout);
    std::fflush(stdout);
    if (progress_file) {
        std::fputs(message, progress_file);
        std::fflush(progress_file);
    }
    exit_translation(code);
}

void check_output_path(const char *path)
{
    if (plat_path_exists(path)) {
        if (plat_is_directory(path)) end_run_with_message("Output name is a directory.\n", FRAME_EXIT_OUTPUT_IS_DIRECTORY);
        end_run_with_message("Output file exists already.\n", FRAME_EXIT_OUTPUT_EXISTS);
    }
    if (plat_create_file_exclusive(path) != 0)
        end_run_with_message("Unable to create the output file in the required directory.\n",
                             FRAME_EXIT_OUTPUT_NOT_CREATABLE);
    plat_remove_file(path);
}
