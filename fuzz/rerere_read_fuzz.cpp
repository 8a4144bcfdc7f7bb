// Fuzz target for the RERERE read leg: any database the loader accepts is
// read into a GCO block and released again. The harness first puts the
// file's checksum (and, in the binary form, its payload length) right, so
// that mutated files get past the checksum to the loader's own checks and,
// when they pass those, to the reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_file.h"
#include "rerere/read/rerere_read.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr size_t BINARY_HEAD = 30;  // signature, version, flags, length, checksum

std::string with_checksum(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.compare(0, 10, "//_0xKSDB\n") == 0 && size >= BINARY_HEAD) {
        unsigned long long length = size - BINARY_HEAD;
        unsigned crc = dbasis_crc32(data + BINARY_HEAD, length);
        for (int i = 0; i < 8; ++i) bytes[18 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
        for (int i = 0; i < 4; ++i) bytes[26 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
        return bytes;
    }
    size_t end = bytes.rfind("\nend ");
    std::string body = end == std::string::npos ? bytes : bytes.substr(0, end + 1);
    char line[32];
    std::snprintf(line, sizeof line, "end %08x\n",
                  dbasis_crc32(reinterpret_cast<const unsigned char *>(body.data()), body.size()));
    return body + line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        set_core_option_defaults();
        set_rerere_read_option_defaults();
        gco_progress_globals.screen_print = 0;
        ready = true;
    }
    const std::string image = with_checksum(data, size);
    std::string msg;
    std::unique_ptr<DbasisDatabase> db =
        dbasis_parse(reinterpret_cast<const unsigned char *>(image.data()), image.size(), msg);
    if (!db) return 0;
    GCO_block_struct block{nullptr, 0, 0, 14};
    read_rerere_database(db.get(), "fuzz.sea", &block);
    free_gco_block(&block);
    return 0;
}
