// Fuzz target for vinscar's whole conversion: any byte string as a viewer
// file, read by the viewer file reader and written by the RERERE writer
// into a scratch database, so that damage the reader lets through is
// followed into the writer's repair, preparation and write. The run is
// vinscar's own entry routine made in this process on the scratch files;
// the output is removed after each input. Seeds from gco_seed_corpus and
// viewer files that pellory writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_conversion.h"
#include "programs/vinscar/vinscar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Fuzz_conversion_files files("vinscar_convert", "gco", "sea");
    if (!files.prepare(data, size)) return 0;
    std::vector<std::string> words{"vinscar", files.input, files.output, "quiet", "progress_file", files.progress};
    // Half of the runs keep the solids whole, so that both of the writer's
    // roads are taken.
    if (size % 2) words.push_back("no_break_breps");
    std::vector<char *> argv = fuzz_argv(words);
    vinscar::vinscar_main(static_cast<int>(words.size()), argv.data());
    files.finish();
    return 0;
}
