// The rules every program keeps for the files of its run. The progress file
// never names the input or the output, by any spelling or link: opened for
// writing it would destroy the model it reports on. An output is tested
// before anything is read, so that no run reads for minutes only to find
// that it may not write. And a progress file whose text did not all reach
// the disk (a full file system) is said on standard error and never ends a
// run as a success, since batch users read the log and not the screen.
#include "runtime/frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/held_lines.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/progress_text.h"
#include "runtime/runtime_state.h"
#include "runtime/traps.h"

Run_file_codes &run_file_codes = runtime_state.run_file_codes;

void set_run_file_codes(int progress_conflict, int progress_failed)
{
    run_file_codes = Run_file_codes{progress_conflict, progress_failed};
}

// ---- the progress file's name ------------------------------------------------------------

int progress_path_conflicts(const char *progress, const char *input, const char *output)
{
    // The file identity follows links, so a hard or symbolic link to the
    // input counts as the input.
    if (!plat_same_file(progress, input) && !plat_same_file(progress, output)) return 0;
    std::fflush(stdout);
    std::fputs("Progress file must not be the input or the output file.\n", stderr);
    std::fflush(stderr);
    return 1;
}

void check_progress_path(const char *progress, const char *input, const char *output)
{
    if (progress_path_conflicts(progress, input, output)) exit_translation(run_file_codes.progress_conflict);
}

// ---- file errors and the input -------------------------------------------------------------

int is_help_request(int argc, char **argv)
{
    if (argc < 2 || !argv || !argv[1]) return 0;
    return std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
}

namespace {

// The line on standard error, after what the run has shown so far, so that
// the reason comes last; the line.
std::string show_run_line(const char *format, va_list args)
{
    const std::string line = format_progress_text_v(format, args);
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return line;
}

}  // namespace

void report_run_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string line = show_run_line(format, args);
    va_end(args);
    if (progress_file) print_progress_error("%s", line.c_str());
    ++runtime_state.run_errors_reported;
}

void report_run_warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string line = show_run_line(format, args);
    va_end(args);
    keep_option_warning(line.c_str());
}

void set_caller_reports_for_runs(int on) { plat_setenv(CALLER_REPORTS_ENV, on ? "1" : nullptr); }

void report_file_error(const char *what, const char *path, const char *failure, const char *reason)
{
    report_run_error("%s %s %s: %s\n", what ? what : "File", path ? path : "", failure ? failure : "cannot be used",
                     reason ? reason : "");
}

namespace {

const char *input_refusal_reason(int kind, int error)
{
    switch (kind) {
    case PLAT_INPUT_DIRECTORY: return "a directory, not a regular file";
    case PLAT_INPUT_FIFO: return "a FIFO, not a regular file";
    case PLAT_INPUT_DEVICE: return "a device, not a regular file";
    case PLAT_INPUT_OTHER: return "not a regular file";
    default: return plat_error_text(error);
    }
}

}  // namespace

int check_input_file(const char *path)
{
    int error = 0;
    const int kind = plat_check_input_file(path, &error);
    if (kind != PLAT_INPUT_READABLE) report_file_error("Input file", path, "cannot be read", input_refusal_reason(kind, error));
    return kind;
}

// ---- the output ------------------------------------------------------------------------------

int get_output_path_state(const char *path)
{
    // A link to nothing stands at the name as a file does: never written
    // through, and the output could never be published over it.
    if (plat_name_exists(path)) return plat_is_directory(path) ? OUTPUT_PATH_DIRECTORY : OUTPUT_PATH_EXISTS;
    if (plat_create_file_exclusive(path) != 0) return OUTPUT_PATH_NOT_CREATABLE;
    plat_remove_file(path);
    return OUTPUT_PATH_FREE;
}

const char *output_path_refusal(int state)
{
    switch (state) {
    case OUTPUT_PATH_DIRECTORY: return "Output name is a directory.\n";
    case OUTPUT_PATH_EXISTS: return "Output file exists already.\n";
    case OUTPUT_PATH_NOT_CREATABLE: return "Unable to create the output file in the required directory.\n";
    default: return nullptr;
    }
}

void check_output_path(const char *path)
{
    const int state = get_output_path_state(path);
    const char *refusal = output_path_refusal(state);
    if (!refusal) return;
    end_run_with_message(refusal, state == OUTPUT_PATH_DIRECTORY ? EXIT_OUTPUT_IS_DIRECTORY
                                  : state == OUTPUT_PATH_EXISTS  ? EXIT_OUTPUT_EXISTS
                                                                 : EXIT_OUTPUT_NOT_CREATABLE);
}

// ---- the end of the progress file ------------------------------------------------------------

int progress_file_write_error(void)
{
    if (!progress_file) return 0;
    plat_flush_stream(progress_file);
    return plat_stream_write_error(progress_file);
}

int end_progress_file(int code)
{
    FILE *file = progress_file;
    if (!file) return code;
    progress_file = nullptr;
    // A signal from here on has no progress file to write into.
    forget_signal_progress_file();
    // Closed first: a log that did not all reach the file is the run's end
    // and its last word, and no line may send the user to it.
    const int error = plat_close_stream(file);
    if (error != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error writing progress file %s: %s\n", progress_file_path, plat_error_text(error));
        std::fflush(stderr);
        return run_file_codes.progress_failed;
    }
    // A failed run always says so where a user or a batch looks, also when
    // no line of its own went there; the file holds its last element, so
    // the line goes to standard error only.
    if (code != 0 && runtime_state.run_errors_reported == 0 && !runtime_env(ENV_KS_CALLER_REPORTS)) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: run ended with exit code %d, its reasons are in progress file %s\n", code,
                     progress_file_path);
        std::fflush(stderr);
    }
    return code;
}
