// morvelt's translate driver: one GCO block, the CATIA V4 read leg, the
// post-read listing and the RERERE write leg.
#include "programs/morvelt/morvelt.h"

#include <cstdio>
#include <cstdlib>

#include "catia4/read/cat_read.h"
#include "gco/gco.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "rerere/rerere.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Results of write_rerere after which no database stands at the output:
// nothing written, not saved, or the write ended before it could write (-1).
// None of them may end the run as a success.
bool write_failed(int result)
{
    return result == RERERE_NOTHING_WRITTEN || result == RERERE_NOT_SAVED || result == RERERE_WRITE_FAILED;
}

void release_block(GCO_block_struct *block)
{
    // Every allocated slot: an empty model's count is 0 while edges or
    // vertices may still sit in the array.
    for (int i = 0; i < block->nalloc; ++i) {
        Gco_data *rec = &block->gco_data[i];
        // The free routines report a null structure as an error: vacant and
        // deleted slots have none to free.
        if (rec->header) {
            free_entity_data(block->gco_data, i);
            free_entity_header(&rec->header);
        }
        if (rec->relations) free_relations(&rec->relations);
        if (rec->attributes) free_attributes(&rec->attributes);
    }
    std::free(block->gco_data);
    *block = GCO_block_struct{nullptr, 0, 0, 1};
}

}  // namespace

void translate(const char *output_path, const char *input_name, int kind, const char *version)
{
    // No font-map table is selected before the read: map_font_chars reads
    // the one compiled into the program, and there is no other.

    GCO_block_struct block{nullptr, 0, 0, 1};

    int status;
    if (kind == CAT_INPUT_ASSEMBLY) status = read_catasm_gco(input_name, &block);
    else if (kind == CAT_INPUT_SESSION) status = read_catses_gco(input_name, &block);
    else {
        status = get_cat_gco(&block);
        end_cat_read();
    }
    print_read_leg_end();

    if (status == 0) list_gco_entities(&block);
    if (block.num_ents <= 0) {
        // An empty master workspace says nothing of its own: the line says
        // why the run ends.
        report_run_error("Error: No entities found in CATIA file %s\n", input_name);
        release_block(&block);
        exit_translation(EXIT_TRANSLATION_FAILED);
    }

    if (!translator_options.quiet) print_write_leg_start("RERERE", version);
    int result = 0;
    bool wrote = false;
    if (status == 0) {
        if (translator_options.unlink_edges == UNLINK_EDGES_ON) {
            convert_solid_arc_edges(&block);
            unlink_face_edges(&block);
        }
        int errors = 0;
        fix_rerere_partial_degeneracies(&block, &errors);
        if (errors > 0 && progress_file) {
            std::fputs("Errors found checking for partial degeneracies ... continuing\n", progress_file);
            std::fflush(progress_file);
        }
        result = write_rerere(&block, output_path);
        wrote = true;
    }
    if (!translator_options.quiet) print_write_leg_end();

    release_block(&block);
    if (wrote && result == RERERE_OUTPUT_TAKEN) end_run_with_message("Output file exists already.\n", EXIT_OUTPUT_EXISTS);
    // A read leg that failed after leaving entities writes nothing: that run
    // translated nothing and must not end as a success.
    if (!wrote) report_run_error("Error: CATIA file %s could not be read, nothing translated\n", input_name);
    if (!wrote || write_failed(result)) exit_translation(EXIT_TRANSLATION_FAILED);
}

