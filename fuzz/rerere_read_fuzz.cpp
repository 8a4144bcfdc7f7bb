// Fuzz target for the RERERE read leg: any database the loader accepts is
// read into a GCO block and released again. The harness first puts the
// file's checksum right (fuzz/rerere_image.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/rerere_image.h"
#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_file.h"
#include "rerere/read/rerere_read.h"
#include "runtime/options.h"
#include "runtime/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        set_core_option_defaults();
        set_rerere_read_option_defaults();
        gco_progress_globals.screen_print = 0;
        ready = true;
    }
    const std::string image = rerere_image_with_checksum(data, size);
    std::string msg;
    std::unique_ptr<DbasisDatabase> db =
        dbasis_parse(reinterpret_cast<const unsigned char *>(image.data()), image.size(), msg);
    if (!db) return 0;
    GCO_block_struct block{nullptr, 0, 0, 14};
    (void)read_rerere_database(db.get(), "fuzz.sea", &block);
    free_gco_block(&block);
    return 0;
}
