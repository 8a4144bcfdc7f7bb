// The runtime's reset to the start values of a run (see run_state.h) and the
// environment it takes at that start. The values are the ones a fresh
// process starts with: the option setup of the run sets the defaults over
// them.
#include "runtime/run_state.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/frame.h"
#include "runtime/invariants.h"
#include "runtime/runtime_state.h"
#include "platform/platform.h"

Runtime_state runtime_state;

int &rerere_error_flag = runtime_state.error_flag;
int &rerere_warning_flag = runtime_state.warning_flag;

namespace {

// The names of the runtime's variables, in the order of Runtime_env.
const char *const RUNTIME_ENV_NAMES[RUNTIME_ENV_COUNT] = {
    "KSC_PROG_FILE",
    "KSC_TEMP_DIR",
    "TEMP",
    "TMP",
    "KS_PROGRESS",
    "KS_PROGRESS_MESSAGE_HEADER",
    "KS_PROGRESS_MESSAGE_FOOTER",
    "KS_PROGRESS_MESSAGE_LIST_ENTS",
    "KS_PROGRESS_MESSAGE_READ_ENTS",
    "KS_PROGRESS_MESSAGE_WRITE_ENTS",
    "KS_PROGRESS_MESSAGE_ERRORS",
    "KS_PROGRESS_MESSAGE_WARNINGS",
    "KS_PROGRESS_MESSAGE_INFO",
    "KS_PROGRESS_MESSAGE_DEBUG",
    "KS_SCREEN_PRINT",
    "KS_PROGRESS_OPTIONS",
    "KS_PROGRESS_CLASSIFY",
    "KS_PROGRESS_XML",
    "KS_CFILE",
    "HOME",
    "KS_APPEND_TO_CONFIRM_FILE",
    CALLER_REPORTS_ENV,
};

void take_runtime_environment(void)
{
    for (int k = 0; k < RUNTIME_ENV_COUNT; ++k) runtime_state.environment[k] = plat_read_env_text(RUNTIME_ENV_NAMES[k]);
    runtime_state.environment_taken = true;
    // Meant for this run alone: a run it starts in turn keeps its own log
    // and says its own end.
    if (runtime_state.environment[ENV_KS_CALLER_REPORTS].get()) plat_setenv(CALLER_REPORTS_ENV, nullptr);
}

}  // namespace

const char *runtime_env(Runtime_env name)
{
    if (!runtime_state.environment_taken) take_runtime_environment();
    return name >= 0 && name < RUNTIME_ENV_COUNT ? runtime_state.environment[name].get() : nullptr;
}

void reset_runtime_state(void)
{
    // What the record's values own goes first: the options' strings, the
    // progress file, the joined texts, and the traps' descriptor and place
    // on the scratch list. The rest owns nothing.
    free_option_strings(runtime_state.options);
    FILE *progress = runtime_state.progress_file;
    if (progress && progress != stdout && progress != stderr) std::fclose(progress);
    runtime_state.progress_file = nullptr;
    for (char *&joined : runtime_state.joined) {
        std::free(joined);
        joined = nullptr;
    }
    reset_signal_traps();
    plat_hold_interrupts(1);
    runtime_state = Runtime_state{};
    plat_hold_interrupts(0);
    take_runtime_environment();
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
    if (NEVER(!reset || layer_reset_count >= MAX_LAYER_RESETS)) return 0;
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
