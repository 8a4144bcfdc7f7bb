// pellory's run: identity, options, progress file, the run header and
// options table, the RERERE read leg, the post-read listing, the viewer
// file writer, the confirm file and the completion line.
#include "programs/pellory/pellory.h"

#include <cstdio>
#include <cstring>

#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "rerere/read/rerere_read.h"
#include "rerere/writer.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace pellory {

namespace {

// Source system 'v' (RERERE), target 'a' (viewer file), version characters.
constexpr char PELLORY_CODE_SUFFIX[] = "var0";
// The read-leg code of an ICEM Surf source (system character 'e').
constexpr int READ_LEG_ICEM_SURF = 14;

// The run header: the two systems and the two file names.
void pellory_print_header(char **argv) { print_viewer_program_header("RERERE", "GCO", argv); }

// An ICEM reference file is handed over whole (the run it is handed to
// tests it); anything else is converted. An input that is no readable
// regular file is named with the reason first; the read leg, which never
// waits on a FIFO or a device, then refuses it as a database that cannot
// be accessed, with its own line.
void pellory_convert(int argc, char **argv)
{
    if (std::strcmp(file_extension(argv[1]), "rms") == 0) {
        hand_over_reference_file(argc, argv);
    } else {
        (void)check_input_file(argv[1]);
        pellory_translate(argv[1], argv[2], program_version);
    }
}

// Any reported error, and a viewer file not written completely, make a
// failed run.
bool pellory_run_failed(void)
{
    return translator_options.read_errors != 0 || translator_options.write_errors != 0;
}

}  // namespace

void pellory_set_identity(void)
{
    start_viewer_program("pellory", PELLORY_CODE_SUFFIX, "RERERE id", PELLORY_VERSION, fill_hook_tables);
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
        if (!o.quiet) list_gco_entities(&block);
        if (!o.quiet) print_write_leg_start("GCO", version);
        // A failed write has reported itself and set the write-failure flag that pellory_run_failed reads.
        if (block.num_ents > 0) (void)write_gco_file(output, writer_mode(), block.gco_data, block.num_ents);
        if (!o.quiet) print_write_leg_end();
    }
    free_gco_block(&block);
    if (o.confirm > 0) write_confirm_file(output);
}

int pellory_main(int argc, char **argv)
{
    const Viewer_program program{"RERERE",           "RERERE->VWR",          pellory_set_identity,
                                 pellory_init_options, pellory_print_header, nullptr,
                                 pellory_print_options, pellory_convert,     pellory_run_failed,
                                 pellory_print_usage};
    return run_viewer_program(argc, argv, &program);
}

}  // namespace pellory
