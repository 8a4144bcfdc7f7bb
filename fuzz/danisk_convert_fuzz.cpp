// Fuzz target for danisk's whole conversion: any database the loader
// accepts (its checksum put right first, fuzz/rerere_image.h), read by the
// RERERE read leg and written by the CATIA V4 writer into a scratch model,
// so that damage the read leg lets through is followed into the writer's
// preparation, conversions and facetting. The run takes danisk's own steps
// in this process, as its entry point does but without the signal traps;
// the words are always good ones, so none of the frame's own ends is met.
// The output is removed after each input. Seeds from icem_seed_corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_conversion.h"
#include "fuzz/rerere_image.h"
#include "programs/danisk/danisk.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Fuzz_conversion_files files("danisk_convert", "sea", "model");
    const std::string image = rerere_image_with_checksum(data, size);
    if (!files.prepare(image.data(), image.size())) return 0;
    std::vector<std::string> words{"danisk", "-i", files.input, "-o", files.output, "-t", "FUZZ", "-l",
                                   files.progress, "quiet"};
    std::vector<char *> argv = fuzz_argv(words);
    const int argc = static_cast<int>(words.size());

    reset_run_state();
    danisk::fill_hook_tables();
    std::snprintf(program_version, sizeof program_version, "%s", DANISK_VERSION);
    danisk::init_program();
    danisk::Argument_positions at;
    if (danisk::scan_arguments(argc, argv.data(), &at) == 0 && danisk::init_options(argc, argv.data()) == 0 &&
        open_progress_file() == 0) {
        print_read_leg_start("RERERE", program_version);
        const int end = danisk::translate_model(argv[at.input], argv[at.output], argv[at.title], program_version);
        end_progress_file(end != 0 ? end : danisk::completed_run_exit_code());
    }
    files.finish();
    return 0;
}
