// pellory's run: identity, options, progress file, the run header and
// options table, the RERERE read leg, the post-read listing, the viewer
// file writer, the confirm file and the completion line.
#include "programs/pellory/pellory.h"

#include <cstdio>
#include <cstring>

#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "reports/reports.h"
#include "rerere/read/rerere_read.h"
#include "rerere/writer.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace pellory {

namespace {

// Source system 'v' (RERERE), target 'a' (viewer file), version characters.
constexpr char CODE_SUFFIX[] = "var0";
// The read-leg code of an ICEM Surf source (system character 'e').
constexpr int READ_LEG_ICEM_SURF = 14;


// The run header: the two systems and the two file names.
void pellory_print_header(char **argv)
{
    const char *labels[] = {"RERERE File", "GCO File"};
    const char *values[] = {argv[1], argv[2]};
    print_translator_header("RERERE", "", "GCO", "", program_version, 2, labels, values);
}

}  // namespace

void pellory_set_identity(void)
{
    start_viewer_program("pellory", CODE_SUFFIX, "RERERE id", PELLORY_VERSION);
    reset_rerere_state();
    set_run_file_codes(EXIT_STOPPED, EXIT_STOPPED);
}

const char *file_extension(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    return dot ? dot + 1 : "";
}

void pellory_translate(const char *input, const char *output, const char *version)
{
    Translator_options &o = translator_options;
    GCO_block_struct block{nullptr, 0, 0, READ_LEG_ICEM_SURF};
    int result = read_rerere_gco(input, &block);
    print_read_leg_end();
    if (result == RERERE_READ_NO_ENTITIES) {
        o.read_errors = ERROR_STATE_NO_ENTITIES;
    } else if (result != 0) {
        if (o.read_errors == 0) o.read_errors = 1;
    } else {
        if (!o.quiet) list_gco_entities(block.gco_data, &block.num_ents);
        if (!o.quiet) print_write_leg_start("GCO", version);
        if (block.num_ents > 0) write_gco_file(output, writer_mode(), block.gco_data, block.num_ents);
        if (!o.quiet) print_write_leg_end();
    }
    free_gco_block(&block);
    if (o.confirm > 0) write_confirm_file(output);
}

int pellory_main(int argc, char **argv)
{
    pellory_set_identity();

    int options_result = pellory_init_options(argc, argv);
    int progress_result = open_viewer_progress_file(argc, argv);
    Translator_options &o = translator_options;
    int code = EXIT_OK;
    if (options_result != 0 || progress_result != 0) {
        code = EXIT_STOPPED;
        o.read_errors = ERROR_STATE_STOPPED;
        confirm_after_failure(argc, argv, argc > 2 ? argv[2] : nullptr);
    } else {
        if (!o.quiet) pellory_print_header(argv);
        pellory_print_options(o.mask);
        print_read_leg_start("RERERE", program_version);
        if (std::strcmp(file_extension(argv[1]), "rms") == 0) hand_over_reference_file(argc, argv);
        else pellory_translate(argv[1], argv[2], program_version);
        // A viewer file that was not written completely is a failed run.
        if (o.read_errors != 0 || o.write_errors != 0) code = EXIT_ERRORS;
    }
    return end_viewer_program("RERERE->VWR", code);
}

}  // namespace pellory
