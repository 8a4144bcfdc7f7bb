// Fuzz target for pellory's whole conversion: any database the loader
// accepts (its checksum put right first, fuzz/rerere_image.h), read by the
// RERERE read leg and written by the viewer file writer into a scratch file
// in either form, on one run in four with the facet section, so that damage
// the read leg lets through is followed into the writer and the facetting.
// The run is pellory's own entry routine made in this process on the
// scratch files; the output is removed after each input. Seeds from
// icem_seed_corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_conversion.h"
#include "fuzz/rerere_image.h"
#include "programs/pellory/pellory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Fuzz_conversion_files files("pellory_convert", "sea", "gco");
    const std::string image = rerere_image_with_checksum(data, size);
    if (!files.prepare(image.data(), image.size())) return 0;
    std::vector<std::string> words{"pellory", files.input, files.output, "quiet", "progress_file", files.progress};
    if (size % 2) words.push_back("ascii");
    if (size % 4 == 3) words.push_back("vwr_prep");
    std::vector<char *> argv = fuzz_argv(words);
    pellory::pellory_main(static_cast<int>(words.size()), argv.data());
    files.finish();
    return 0;
}
