// morvelt's entry point: fixed arguments, options, progress file, the input
// and output checks, the run header, and the hand-over to the translate
// driver. Every fatal condition ends the run through exit_translation,
// called directly or after the closing line of end_run_with_message.
#include "programs/morvelt/morvelt.h"

#include <cstdio>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "reports/reports.h"
#include "runtime/run_state.h"
#include "runtime/traps.h"

namespace {

constexpr char MORVELT_VERSION[] = "27.0.001";
// Source system '1' (CATIA V4), target 'v' (RERERE), version characters.
constexpr char MORVELT_CODE_SUFFIX[] = "1vr0";

// Written before the options (and so the screen switch) are set up.
void print_usage(void)
{
    std::fputs("  Usage - morvelt -i CATIA_file_name -o RERERE_file_name\n", stdout);
    std::fflush(stdout);
}

}  // namespace

void set_program_identity(void)
{
    std::snprintf(program_code, sizeof program_code, "%.6s%s", KS_PRODUCT_PREFIX, MORVELT_CODE_SUFFIX);
    program_name = "morvelt";
    set_progress_file_name();
    std::snprintf(source_id_label, sizeof source_id_label, "%s", "Catia id ");
}

int scan_fixed_arguments(int argc, char **argv, Argument_positions *positions)
{
    if (record_fixed_arguments(argc, argv, positions, 0) != 0) return -1;
    return (positions->input && positions->output) ? 0 : -1;
}

void check_input_output(char **argv, const Argument_positions *positions)
{
    const char *input = argv[positions->input];
    const char *output = argv[positions->output];
    // The line that names an input that cannot be read and why comes first;
    // the sniff, which never waits on a FIFO or a device, then says what
    // its open found ("Error Opening File") before the verdict.
    const bool readable = check_input_file(input) == PLAT_INPUT_READABLE;
    // Assembly and session files carry their own signatures (codes 22 and
    // 23), and the input kind that follows reads exactly those as the
    // assembly and session files the driver translates: they pass here too,
    // as models do. Taking only the model codes would refuse, as an input
    // error, inputs that the read leg is there to read.
    int code = get_cad_file_type(input);
    if (!readable) end_run_with_message("Input file error.\n", EXIT_INPUT_ERROR);
    if (code != CAD_FILE_CATIA_V4_MVS && code != CAD_FILE_CATIA_V4 && code != CAD_FILE_CATIA_V4_ASM &&
        code != CAD_FILE_CATIA_V4_SESSION) {
        report_file_error("Input file", input, "cannot be read", "not a CATIA V4 model, assembly or session file");
        end_run_with_message("Input file error.\n", EXIT_INPUT_ERROR);
    }
    check_output_path(output);
}

void print_run_header(char **argv, const Argument_positions *positions, const char *version)
{
    const char *labels[] = {"CATIA Model", "RERERE File"};
    const char *values[] = {argv[positions->input], argv[positions->output]};
    print_translator_header("CATIA", "", "RERERE", "", version, 2, labels, values);
}

int main(int argc, char **argv)
{
    // Nothing of an earlier run in the same process is seen; the lower
    // layers call the read leg's mask readers and the B-rep services through
    // hook tables, filled before anything runs.
    reset_run_state();
    fill_morvelt_hook_tables();
    // An interrupt or a fault anywhere in the run ends it through the trap.
    install_signal_traps();
    std::snprintf(program_version, sizeof program_version, "%s", MORVELT_VERSION);
    set_program_identity();

    Argument_positions positions;
    if (is_help_request(argc, argv) || scan_fixed_arguments(argc, argv, &positions) != 0) {
        print_usage();
        exit_translation(EXIT_USAGE);
    }

    int options_result = init_options(argc, argv);
    check_progress_path(progress_file_path, argv[positions.input], argv[positions.output]);
    int progress_result = open_progress_file();
    check_input_output(argv, &positions);
    // The interrupt lines go into the progress file from here on.
    refresh_signal_report();

    // Nothing can be translated without a progress file or with broken
    // option setup; such a run must not end as a success.
    if (progress_result != 0) exit_translation(EXIT_OUTPUT_NOT_CREATABLE);
    if (options_result != 0) {
        std::fprintf(progress_file, "Program code %s version %s\n", program_code, program_version);
        std::fflush(progress_file);
        exit_translation(EXIT_USAGE);
    }

    print_run_header(argv, &positions, program_version);
    // The mvs word says the input comes from an MVS host: its reals are IBM
    // hexadecimal from the start, which the placements of an assembly file
    // need, as no model header has been read when they are taken.
    cat_mvs_part = translator_options.mvs ? 1 : 0;

    const char *input_path = argv[positions.input];
    const char *input_name = input_path;
    int kind = get_cat_input_kind(input_path, 1);
    // An input that cannot be read or opened translated nothing: it ends as
    // an input error, not as a clean run.
    if (kind == CAT_INPUT_UNREADABLE) {
        report_file_error("Input file", input_path, "cannot be read", "its kind cannot be read from it");
        exit_translation(EXIT_INPUT_ERROR);
    }
    if (kind == CAT_INPUT_MODEL) {
        char title[81] = "";
        if (open_cat_model_checked(title, input_path, 1) != 0) {
            report_file_error("Input file", input_path, "cannot be read", cat_open_failure_reason());
            exit_translation(EXIT_INPUT_ERROR);
        }
        print_cat_title(title);
    }

    init_masks(translator_options.mask);
    print_options(translator_options.mask);
    print_read_leg_start("CATIA", program_version);
    translate(argv[positions.output], input_name, kind, program_version);

    print_progress_end();
    const int code = end_progress_file(EXIT_TRANSLATED);
    print_translation_end(code);
    return code;
}
