/*
 * Opens, writes and closes side files of the platform layer, and turns a refusal into a message.
 * start_text_output and finish_text_output stay quiet and hand back a status; the side-output pair
 * and the text-file pair are built on them and report a failure themselves, so their callers
 * should not report it again. An opened stream ends in one finishing, placing or abandoning call
 * and must not be used after it.
 */
#include "runtime/text_file.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/progress.h"
#include "runtime/runtime_state.h"

int start_text_output(const char *path, int append, FILE **file)
{
    // Preset to a failure, so an open that returns null without setting a status is not taken for
    // success.
    int status = PLAT_SIDE_FAILED;
    *file = plat_open_side_file(path, append ? PLAT_SIDE_APPEND : PLAT_SIDE_REPLACE, &status);
    return *file ? 0 : status;
}

int finish_text_output(FILE *file) { return file ? plat_place_side_file(file) : PLAT_SIDE_FAILED; }

void abandon_text_output(FILE *file) { plat_drop_side_file(file); }

void report_side_file_refusal(const char *what, const char *path, int status)
{
    // The last case reads the system's latest error, so no other failing call may come between the
    // refusal and this report.
    const char *reason = status == PLAT_SIDE_LINK          ? "a symbolic link stands at its name"
                         : status == PLAT_SIDE_NOT_REGULAR ? "a FIFO, a device or a folder stands at its name"
                         : status == PLAT_SIDE_OTHER_OWNER ? "another user's file stands at its name"
                         : status == PLAT_SIDE_TAKEN       ? "a file stands at its name"
                                                           : plat_error_text(plat_last_error());
    report_file_error(what, path, "cannot be written", reason);
}

FILE *open_side_output(const char *what, const char *path, int append)
{
    FILE *file = nullptr;
    if (const int status = start_text_output(path, append, &file); status != 0)
        report_side_file_refusal(what, path, status);
    return file;
}

int place_side_output(const char *what, FILE *file)
{
    // The name is known only while the file is open.
    const std::string path = plat_side_file_name(file);
    const int status = finish_text_output(file);
    if (status != 0) report_side_file_refusal(what, path.c_str(), status);
    return status;
}

int open_text_file(const char *path, FILE **file)
{
    const int append = runtime_env(ENV_KS_APPEND_TO_CONFIRM_FILE) != nullptr;
    const int status = start_text_output(path, append, file);
    if (status == 0) return 0;
    report_side_file_refusal("Text file", path, status);
    print_progress_error("Error - failure to open text file for write access\n");
    print_progress_error("File name %s\n", path ? path : "");
    return -1;
}

int close_text_file(FILE *file)
{
    if (place_side_output("Text file", file) == 0) return 0;
    print_progress_error("Error in close of text file\n");
    return -1;
}

void write_text_line(FILE *file, const char *text)
{
    std::fprintf(file, "%s\n", text);
}

void strip_leading_blanks(char *text)
{
    if (!text) return;
    size_t k = 0;
    while (text[k] == ' ') ++k;
    // The + 1 takes the NUL along: "  ab" moves three bytes down by two. The ranges can overlap,
    // hence memmove.
    if (k) std::memmove(text, text + k, std::strlen(text + k) + 1);
}
