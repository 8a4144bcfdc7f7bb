// Fuzz target for the GCO viewer file reader: any byte string, read from
// memory as a viewer file of either form, into a GCO block that is released
// again. Seeds from gco_seed_corpus; a read that reports success with
// another entity count than its block holds is a fault too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "runtime/options.h"
#include "runtime/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        set_core_option_defaults();
        gco_progress_globals.screen_print = 0;
        ready = true;
    }
    reset_gco_file_state();
    if (size == 0) return 0;
    FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!file) return 0;
    GCO_block_struct block{nullptr, 0, 0, 0};
    const int count = read_gco_stream(file, "fuzz.gco", &block);
    // A read that reports success holds just the entities it counted: the
    // programs walk the block by that count.
    if (count >= 0 && count != block.num_ents) std::abort();
    free_gco_block(&block);
    return 0;
}
