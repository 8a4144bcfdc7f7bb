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

    reset_option_messages();
    reset_signal_traps();
}
