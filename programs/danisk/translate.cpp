// danisk's translate driver: one GCO block, the RERERE read leg, the
// post-read listing and the CATIA V4 write leg.
#include "programs/danisk/danisk.h"

#include "catia4/write/catia_write.h"
#include "gco/block_ops.h"
#include "gco/gco.h"
#include "reports/reports.h"
#include "rerere/read/rerere_read.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The source-system code of the read leg that danisk's blocks carry.
constexpr int READ_LEG_ICEM_SURF = 14;

// The code a run ends with from inside the driver. The block is released
// first so that an early end leaves nothing behind for the leak checks.
int end_translation(GCO_block_struct *block, int code)
{
    free_gco_block(block);
    return code;
}

}  // namespace

namespace danisk {

int translate_model(const char *input, const char *output, const char *title, const char *version)
{
    GCO_block_struct block{nullptr, 0, 0, READ_LEG_ICEM_SURF};
    Translator_options &o = translator_options;

    int status = read_rerere_gco(input, &block);
    if (status != 0) {
        o.read_errors = 1;
        if (status == RERERE_READ_NO_DATABASE) return end_translation(&block, EXIT_NO_DATABASE);
        if (status == RERERE_READ_NO_ENTITIES) return end_translation(&block, EXIT_TRANSLATION_FAILED);
        print_read_leg_end();
        return end_translation(&block, 0);
    }

    print_read_leg_end();
    list_gco_entities(&block);
    if (block.num_ents <= 0) return end_translation(&block, EXIT_TRANSLATION_FAILED);

    if (!o.quiet) print_write_leg_start("CATIA", version);
    int result = put_catia_gco_block(output, title, &block);
    if (!o.quiet) print_write_leg_end();
    if (result != 0) {
        o.write_errors = 1;
        if (result == CATIA_WRITE_NOTHING_WRITTEN) return end_translation(&block, EXIT_TRANSLATION_FAILED);
        if (result == CATIA_WRITE_OUTPUT_TAKEN) {
            // As at the start: the file that took the name is left as it was.
            print_run_end_message("Output file exists already.\n");
            return end_translation(&block, EXIT_OUTPUT_EXISTS);
        }
    }
    return end_translation(&block, 0);
}

}  // namespace danisk
