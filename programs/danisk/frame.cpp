// danisk's frame up to its legs: identity, the argument scan, the input and
// output tests, the run header and the exit code of a completed run.
#include "programs/danisk/danisk.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"

namespace {

// Source system 'v' (RERERE), target '1' (CATIA V4), version characters.
constexpr char DANISK_CODE_SUFFIX[] = "v1r0";
// The input path is copied into a field of this size before it is sniffed.
constexpr size_t INPUT_PATH_SIZE = 260;

}  // namespace

namespace danisk {

void print_usage(void)
{
    // Standard output directly: the scan's usage error comes before the
    // options, and so the screen switch, are set up.
    std::fputs("  Usage - danisk -i RERERE_file_name -o CATIA_model_name -t CATIA_title\n", stdout);
    std::fflush(stdout);
}

void init_program(void)
{
    std::snprintf(program_code, sizeof program_code, "%.6s%s", KS_PRODUCT_PREFIX, DANISK_CODE_SUFFIX);
    program_name = "danisk";
    set_progress_file_name();
    std::snprintf(source_id_label, sizeof source_id_label, "%s", "RERERE id");
    decode_program_code(program_code);
}

int scan_arguments(int argc, char **argv, Argument_positions *positions)
{
    return record_fixed_arguments(argc, argv, positions, 1);
}

void check_input_output(char **argv, const Argument_positions *positions)
{
    // A position of 0 leaves the program's own path in place of the word.
    const char *input = argv[positions->input];
    const char *output = argv[positions->output];

    size_t len = std::strlen(input);
    if (len >= INPUT_PATH_SIZE) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Input file name too long - %zu characters, at most %zu allowed. Terminating ...\n", len,
                      INPUT_PATH_SIZE - 1);
        end_run_with_message(message, EXIT_INPUT_ERROR);
    }
    char input_path[INPUT_PATH_SIZE];
    std::memcpy(input_path, input, len + 1);
    // Tested beside the sniff, which takes a name ending in ".sea" for a
    // database unopened: a FIFO or a device would hold the read, and a
    // missing file would pass as a database that cannot be opened. The
    // line that names the file and why comes first; the sniff, which never
    // waits on its open, then says what that open found, before the verdict.
    const bool readable = check_input_file(input_path) == PLAT_INPUT_READABLE;
    if (get_cad_file_type(input_path) != CAD_FILE_ICEM_SURF || !readable)
        end_run_with_message("Input file is not a RERERE file. Terminating ...\n", EXIT_INPUT_ERROR);

    check_output_path(output);
}

void print_run_header(const char *input, const char *output, const char *title, const char *version)
{
    const char **header_values = danisk_state.header_values;
    header_values[0] = input;
    header_values[1] = output;
    header_values[2] = title;
    const char *labels[] = {"RERERE File", "CATIA Model", "CATIA Title"};
    print_translator_header("RERERE", "", "CATIA", "", version, 3, labels, header_values);
}

int completed_run_exit_code(void)
{
    if (translator_options.read_errors >= 1) return EXIT_ERRORS_REPORTED;
    if (translator_options.write_errors > 0) return EXIT_WRITE_FAILED;
    return 0;
}

}  // namespace danisk
