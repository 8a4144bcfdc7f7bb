// The runtime's reset to the start values of a run (see run_state.h). The
// values are the ones a fresh process starts with: the option setup of the
// run sets the defaults over them.
#include "runtime/run_state.h"

#include <cstdio>
#include <cstring>

#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/runtime_state.h"
#include "platform/platform.h"

Runtime_state runtime_state;

int rerere_error_flag = 0;
int rerere_warning_flag = 0;

void reset_runtime_state(void)
{
    rerere_error_flag = 0;
    rerere_warning_flag = 0;
    // Frees the owned strings before the values go back to zero.
    set_core_option_defaults();
    translator_options = Translator_options{};
    gco_progress_globals = Gco_progress_globals{};

    if (progress_file && progress_file != stdout && progress_file != stderr) std::fclose(progress_file);
    progress_file = nullptr;
    progress_file_path[0] = '\0';
    program_code[0] = '\0';
    program_version[0] = '\0';
    source_id_label[0] = '\0';
    program_name = "";
    run_file_codes = Run_file_codes{EXIT_USAGE, EXIT_OUTPUT_NOT_CREATABLE};

    std::memset(entmask, 0, sizeof entmask);
    std::memset(laymask, 0, sizeof laymask);
    noshow_mask = 0;
    std::memset(draft_name, 0, sizeof draft_name);

    // The traps' records own a descriptor and a place on the scratch list;
    // the rest of the record owns nothing once the progress file is closed.
    reset_signal_traps();
    plat_hold_interrupts(1);
    runtime_state = Runtime_state{};
    plat_hold_interrupts(0);
}

namespace {

struct Layer_reset {
    Run_layer layer;
    void (*reset)(void);
};

// Plain zero-initialised storage, so that it is ready before any file's
// static initialisation registers into it, whatever their order.
constexpr int MAX_LAYER_RESETS = 64;
Layer_reset layer_resets[MAX_LAYER_RESETS];
int layer_reset_count = 0;

[[maybe_unused]] const int runtime_registered = register_layer_reset(RUN_LAYER_RUNTIME, reset_runtime_state);

}  // namespace

int register_layer_reset(Run_layer layer, void (*reset)(void))
{
    if (!reset || layer_reset_count >= MAX_LAYER_RESETS) return 0;
    for (int k = 0; k < layer_reset_count; ++k)
        if (layer_resets[k].reset == reset) return layer_reset_count;
    layer_resets[layer_reset_count++] = Layer_reset{layer, reset};
    return layer_reset_count;
}

void reset_run_state(void)
{
    reset_platform_state();
    // Selection by rank rather than a sort: the table is a few entries long
    // and must keep the registration order within a rank. Each entry has
    // one rank, so each runs once.
    for (int rank = RUN_LAYER_RUNTIME; rank <= RUN_LAYER_PROGRAM; ++rank)
        for (int k = 0; k < layer_reset_count; ++k)
            if (layer_resets[k].layer == rank) layer_resets[k].reset();
}
