// vinscar's run: identity, options, progress file, run header, mask and
// options table, the viewer file reader, the post-read listing, the RERERE
// writer, the confirm file and the completion line.
#include "programs/vinscar/vinscar.h"

#include <cstdio>
#include <cstdlib>

#include "brep/brep.h"
#include "brep/hooks.h"
#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "geometry/surface_query.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

namespace vinscar {

namespace {

// Source system 'a' (viewer file), target 'v' (RERERE), version characters.
constexpr char CODE_SUFFIX[] = "avr0";

void reset_run(void)
{
    reset_runtime_state();
    reset_report_state();
    reset_gco_state();
    reset_geometry_state();
    reset_brep_state();
    reset_rerere_state();
    reset_gco_file_state();
}

// Each entity's data and header, then the array.
void free_read_block(GCO_block_struct *block)
{
    for (int i = 0; block->gco_data && i < block->nalloc; ++i) {
        Gco_data &r = block->gco_data[i];
        free_entity_data(block->gco_data, i);
        if (r.attributes) free_attributes(&r.attributes);
        if (r.relations) free_relations(&r.relations);
        if (r.header) free_entity_header(&r.header);
    }
    std::free(block->gco_data);
    *block = GCO_block_struct{nullptr, 0, 0, 0};
}

}  // namespace

void set_identity(void)
{
    std::snprintf(program_code, sizeof program_code, "%.6s%s", KS_PRODUCT_PREFIX, CODE_SUFFIX);
    program_name = "vinscar";
    set_progress_file_name();
    std::snprintf(source_id_label, sizeof source_id_label, "%s", "gco id ");
    decode_program_code(program_code);
}

void translate(const char *input, const char *output, const char *version)
{
    Translator_options &o = translator_options;
    GCO_block_struct block{nullptr, 0, 0, 0};
    if (plat_getenv("KS_RERERE_SLEEP")) {
        std::printf("%s\n", input);
        std::fflush(stdout);
        plat_sleep_ms(1000);
    }
    int count = read_gco_file(input, &block);
    print_read_leg_end();
    if (count != -1) list_gco_entities(block.gco_data, &block.num_ents);
    if (!o.quiet) print_write_leg_start("RERERE", version);
    if (count == -1 || block.num_ents <= 0) {
        // A partly read model is never handed to the writer.
        o.read_errors = ERROR_STATE_NO_ENTITIES;
    } else {
        int result = write_rerere(&block, output);
        if (result != RERERE_WRITTEN) o.write_errors = 1;
    }
    if (!o.quiet) print_write_leg_end();
    free_read_block(&block);
    if (o.confirm > 0) write_confirm_file(output);
}

int run(int argc, char **argv)
{
    install_brep_hooks();
    reset_run();
    std::snprintf(program_version, sizeof program_version, "%s", VINSCAR_VERSION);
    set_identity();

    int options_result = init_options(argc, argv, program_version);
    int progress_result = open_progress_file();
    Translator_options &o = translator_options;
    int code = EXIT_OK;
    if (options_result != 0 || progress_result != 0) {
        code = EXIT_STOPPED;
        o.read_errors = ERROR_STATE_STOPPED;
        confirm_after_failure(argc, argv, argc > 2 ? argv[2] : nullptr);
    } else {
        if (!o.quiet) {
            const char *labels[] = {"GCO File", "RERERE File"};
            const char *values[] = {argv[1], argv[2]};
            print_translator_header("GCO", "", "RERERE", "", program_version, 2, labels, values);
        }
        read_mask_file(o.mask);
        print_options(o.mask);
        print_read_leg_start("GCO", program_version);
        translate(argv[1], argv[2], program_version);
        // A viewer file that cannot be read or holds nothing is a failed run.
        if (o.write_errors != 0 || o.read_errors == ERROR_STATE_NO_ENTITIES) code = EXIT_ERRORS;
    }
    if (progress_file) {
        print_progress_info("VWR->RERERE returning completion code %d\n", code);
        print_progress_end();
        std::fclose(progress_file);
        progress_file = nullptr;
    }
    return code;
}

}  // namespace vinscar
