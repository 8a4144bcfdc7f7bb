// danisk's entry point: the argument scan, the option stage, the progress
// file, the input, output and usage tests, the run header and options
// table, and the hand-over to the translate driver. Every fatal condition
// ends the run through exit_translation.
#include "programs/danisk/danisk.h"

#include <cstdio>

#include "brep/brep.h"
#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "geometry/surface_query.h"
#include "reports/reports.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "runtime/traps.h"

int main(int argc, char **argv)
{
    // Nothing of an earlier run in the same process is seen; the kernel asks
    // the B-rep code through a hook table filled before anything runs.
    reset_run_state();
    danisk::fill_hook_tables();
    // An interrupt or a fault anywhere in the run, the database read
    // included, ends it through the trap.
    install_signal_traps();
    std::snprintf(program_version, sizeof program_version, "%s", DANISK_VERSION);
    danisk::init_program();

    danisk::Argument_positions positions;
    if (is_help_request(argc, argv) || danisk::scan_arguments(argc, argv, &positions) != 0) {
        danisk::print_usage();
        exit_translation(EXIT_USAGE);
    }

    int options_result = danisk::init_options(argc, argv);
    check_progress_path(progress_file_path, positions.input ? argv[positions.input] : nullptr,
                        positions.output ? argv[positions.output] : nullptr);
    int progress_result = open_progress_file();
    danisk::check_input_output(argv, &positions);
    // The interrupt lines go into the progress file from here on.
    refresh_signal_report();

    if (!positions.input || !positions.output || !positions.title) {
        danisk::print_usage();
        exit_translation(EXIT_USAGE);
    }
    // Nothing can be translated without a progress file or with a failed
    // option stage; such a run must not end as a success.
    if (progress_result != 0) exit_translation(EXIT_OUTPUT_NOT_CREATABLE);
    if (options_result != 0) exit_translation(EXIT_USAGE);
    // A name the model file cannot carry is refused before the read, not
    // after it.
    if (check_catia_output_name(argv[positions.output]) != 0) exit_translation(EXIT_WRITE_FAILED);

    const char *input = argv[positions.input];
    const char *output = argv[positions.output];
    const char *title = argv[positions.title];
    danisk::print_run_header(input, output, title, program_version);
    danisk::print_options(translator_options.mask);
    print_read_leg_start("RERERE", program_version);
    if (const int end = danisk::translate_model(input, output, title, program_version)) exit_translation(end);
    print_progress_end();
    const int code = end_progress_file(danisk::completed_run_exit_code());
    print_translation_end(code);
    return code;
}
