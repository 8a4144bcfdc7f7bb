// vinscar's run: identity, options, progress file, run header, mask and
// options table, the viewer file reader, the post-read listing, the RERERE
// writer, the confirm file and the completion line.
#include "programs/vinscar/vinscar.h"

#include <cstdio>
#include <cstdlib>

#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace vinscar {

namespace {

// Source system 'a' (viewer file), target 'v' (RERERE), version characters.
constexpr char VINSCAR_CODE_SUFFIX[] = "avr0";

// The run header: the two systems and the two file names.
void vinscar_print_header(char **argv) { print_viewer_program_header("GCO", "RERERE", argv); }

int vinscar_options(int argc, char **argv) { return vinscar_init_options(argc, argv, program_version); }

void vinscar_convert(int, char **argv) { vinscar_translate(argv[1], argv[2], program_version); }

// A viewer file that cannot be read or holds nothing is a failed run.
bool vinscar_run_failed(void)
{
    return translator_options.write_errors != 0 || translator_options.read_errors == ERROR_STATE_NO_ENTITIES;
}

}  // namespace

void vinscar_set_identity(void)
{
    start_viewer_program("vinscar", VINSCAR_CODE_SUFFIX, "gco id ", VINSCAR_VERSION, fill_hook_tables);
}

void vinscar_translate(const char *input, const char *output, const char *version)
{
    Translator_options &o = translator_options;
    // A database is never written over a file or into a folder: refused
    // before the read, as an output that was not written.
    if (const char *refusal = output_path_refusal(get_output_path_state(output))) {
        print_screen_message("%s", refusal);
        print_progress_error("%s", refusal);
        o.write_errors = 1;
        if (o.confirm > 0) write_confirm_file(output);
        return;
    }
    GCO_block_struct block{nullptr, 0, 0, 0};
    if (vinscar_state.sleep_before_read) {
        std::printf("%s\n", input);
        std::fflush(stdout);
        plat_sleep_ms(1000);
    }
    // An input that is no readable regular file is named with the reason
    // first; the reader, which never waits on a FIFO or a device, then
    // refuses it with its own lines.
    const bool readable = check_input_file(input) == PLAT_INPUT_READABLE;
    int count = read_gco_file(input, &block);
    // The read's own lines are in the progress file; the one that says why
    // the run ends goes where the user looks as well.
    if (readable && count == -1)
        report_file_error("Input file", input, "cannot be read", "no GCO viewer file, or a damaged one");
    print_read_leg_end();
    if (count != -1) list_gco_entities(&block);
    // The listing counts what a database could hold (a design alone is nothing).
    if (count != -1 && block.num_ents <= 0) report_run_error("Error: No entities found in GCO file %s\n", input);
    if (!o.quiet) print_write_leg_start("RERERE", version);
    if (count == -1 || block.num_ents <= 0) {
        // A partly read model is never handed to the writer.
        o.read_errors = ERROR_STATE_NO_ENTITIES;
    } else {
        int result = write_rerere(&block, output);
        if (result != RERERE_WRITTEN) o.write_errors = 1;
    }
    if (!o.quiet) print_write_leg_end();
    // Also after a failed read: what was read so far is released here
    // rather than left to the end of the process.
    free_gco_block(&block);
    if (o.confirm > 0) write_confirm_file(output);
}

int vinscar_main(int argc, char **argv)
{
    const Viewer_program program{"GCO",           "VWR->RERERE",          vinscar_set_identity,
                                 vinscar_options, vinscar_print_header,   vinscar_read_mask_file,
                                 vinscar_print_options, vinscar_convert, vinscar_run_failed,
                                 vinscar_print_usage};
    return run_viewer_program(argc, argv, &program);
}

}  // namespace vinscar
