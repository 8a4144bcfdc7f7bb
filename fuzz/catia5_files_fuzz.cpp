// Feeds any byte string to the two files the CATIA V5 bridge drivers read
// themselves: the stand-in library's document (its first line, then a
// binary viewer file read through the driver's document hooks) and, with
// FUZZ_CATIA5_MASK, sorbeth's mask file. Any sanitizer report is a fault.
#include <cstdint>
#include <cstdio>
#include <string>

#include "catia5/catia5.h"
#include "fuzz/fuzz_files.h"
#include "gco/block_ops.h"
#include "runtime/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#ifndef FUZZ_CATIA5_MASK
    static const std::string path = fuzz_scratch_path("catia5", "CATPart");
    static const bool hooks = [] {
        install_catia5_document_hooks();
        gco_progress_globals.screen_print = 0;
        return true;
    }();
    (void)hooks;
    if (!fuzz_write_input(path, data, size)) return 0;
    GCO_block_struct block{nullptr, 0, 0, READ_LEG_CATIA5};
    int document_value = 0, error_flag = 0;
    double units = 0.0;
    int entity_mask[33] = {}, layer_mask[1025] = {};
    KSC_get_CATIA5_gco_block(nullptr, path.c_str(), nullptr, entity_mask, layer_mask, 0, 0, "", 0, "", 0, &block,
                             &document_value, &units, 0, 0, 0, &error_flag, 1, nullptr);
    free_gco_block(&block);
#else
    static const std::string path = fuzz_scratch_path("catia5_mask", "mask");
    if (!fuzz_write_input(path, data, size)) return 0;
    read_sorbeth_mask_file(path.c_str());
#endif
    return 0;
}
