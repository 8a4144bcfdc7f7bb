// Fuzz target for the ICEM reference file reader: any byte string as a
// reference file, read into an assembly block that is released again. The
// run is a structure read, so that no part conversion is ever started; the
// side files go to the temporary folder under this process's own names.
// Seeds from refman_seed_corpus.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_progress.h"
#include "gco/gco.h"
#include "refman/refman.h"
#include "runtime/options.h"
#include "runtime/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string input = fuzz_scratch_path("refman", "rms");
    static const std::string output = fuzz_scratch_path("refman", "vwr");
    static const std::string variant_list = fuzz_scratch_path("refman", "variant_list.txt");
    static const std::string missing = fuzz_scratch_path("refman", "missing_files.txt");
    static const std::string processed = fuzz_scratch_path("refman", "processed.csv");
    static FILE *progress = std::fopen(fuzz_scratch_path("refman", "progress").c_str(), "w");
    static refman::Refman_settings settings = [] {
        set_core_option_defaults();
        refman::Refman_settings s;
        refman::init_refman_settings(&s);
        return s;
    }();
    translator_options.struct_read = 1;
    Gco_progress_globals &g = gco_progress_globals;
    g.errors = g.warnings = g.info = g.debug = 1;
    g.screen_print = 0;
    const Fuzz_progress_loan loan(progress);
    if (!fuzz_write_input(input, data, size)) return 0;

    GCO_block_struct block{nullptr, 0, 0, 0};
    grow_gco_data(&block, 100);
    const refman::Ref_paths paths{input.c_str(), output.c_str()};
    refman::read_reference_file(&paths, "R28", nullptr, variant_list.c_str(), "trelmo.cmd", &block, &settings, nullptr,
                                0, "", "", nullptr, missing.c_str(), processed.c_str(), nullptr);
    free_gco_block(&block);
    return 0;
}
