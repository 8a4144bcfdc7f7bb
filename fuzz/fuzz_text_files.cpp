// Feeds any byte string to the two text files a user hands the programs
// beside the model: the configuration file (ks_cfile) and the mask file.
//
// Configuration target: the file is named by "ks_cfile" on a morvelt command
// line and the whole option setup runs (the file's words in front of the
// command words, the parse and its adjustments); the option state is then
// printed, as the run header does.
// Mask target (FUZZ_MASK_FILE): the file is read through init_masks, as the
// option setup does at start, the mask table is printed and the name lists
// it filled are searched; then the lists are freed.
// Any sanitizer report is a fault.
#include <cstdint>
#include <cstdio>
#include <string>

#include "catia4/read/cat_read.h"
#include "catia4/read/cat_traverse.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_progress.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

FILE *scratch_progress(const char *what)
{
    static FILE *progress = std::fopen(fuzz_scratch_path(what, "progress").c_str(), "w");
    if (progress) {
        Gco_progress_globals &g = gco_progress_globals;
        g.errors = g.warnings = g.info = g.debug = 1;
        g.screen_print = 0;
    }
    return progress;
}

}  // namespace

#ifndef FUZZ_MASK_FILE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_scratch_path("cfile", "cfg");
    static const bool hooks = [] {
        install_cat_mask_hooks();
        return true;
    }();
    (void)hooks;
    const Fuzz_progress_loan loan(scratch_progress("cfile"));
    if (!fuzz_write_input(path, data, size)) return 0;

    std::string words[] = {"morvelt", "-i", "in.model", "-o", "out.sea", "ks_cfile", path, "-v"};
    char *argv[9];
    for (int k = 0; k < 8; ++k) argv[k] = words[k].data();
    argv[8] = nullptr;
    if (init_options(8, argv) == 0) {
        print_options(translator_options.mask);
        flush_option_messages();
    }
    reset_cat_read_state();
    set_core_option_defaults();
    return 0;
}

#else

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_scratch_path("mask", "mask");
    static const bool ready = [] {
        install_cat_mask_hooks();
        set_core_option_defaults();
        set_morvelt_option_defaults();
        return true;
    }();
    (void)ready;
    const Fuzz_progress_loan loan(scratch_progress("mask"));
    if (!fuzz_write_input(path, data, size)) return 0;

    init_masks(path.c_str());
    print_mask_table();
    print_set_mask_table();
    print_tag_mask_table(progress_file);
    check_draft_mask("DRAFT1");
    check_draft_mask("");
    reset_cat_read_state();
    return 0;
}

#endif
