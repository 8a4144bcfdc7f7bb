// Which kind of CATIA V4 file an input is: assembly, session or model. The
// kind is told by fixed words in the file, never by its name.
#include "catia4/read/cat_read.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "runtime/progress.h"

namespace {

struct File_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};

bool read_bytes_at(FILE *f, long offset, unsigned char *buf, size_t n)
{
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

bool file_is_readable(const char *path)
{
    FILE *f = plat_fopen_input(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

int get_cat_input_kind(const char *path, int report)
{
    if (!path) {
        print_progress_error("Error NULL file name passed\n");
        return CAT_INPUT_UNREADABLE;
    }
    if (!plat_path_exists(path)) {
        if (report) {
            print_screen_message("  Error in accessing file - check file name %s\n", path);
            print_progress_error("  Error in accessing file - check file name %s\n", path);
        }
        return CAT_INPUT_UNREADABLE;
    }
    if (plat_is_directory(path) || !file_is_readable(path)) {
        if (report) {
            print_screen_message("  Error in reading file - check permissions on file  %s\n", path);
            print_progress_error("  Error in reading file - check permissions %s\n", path);
        }
        return CAT_INPUT_UNREADABLE;
    }
    std::unique_ptr<FILE, File_closer> f(plat_fopen_input(path, "rb"));
    if (!f) {
        if (report) {
            print_screen_message("  Error in opening file - check file name %s\n", path);
            print_progress_error("  Error in opening file - check file name %s\n", path);
        }
        return CAT_INPUT_UNREADABLE;
    }
    unsigned char word[4];
    if (!read_bytes_at(f.get(), 32, word, 4)) {
        print_screen_message("  Error failed to read\n");
        print_progress_error("  Error failed to read\n");
        return CAT_INPUT_UNREADABLE;
    }
    long b = static_cast<int32_t>((uint32_t(word[0]) << 24) | (uint32_t(word[1]) << 16) |
                                  (uint32_t(word[2]) << 8) | uint32_t(word[3]));
    // The word lies inside the title record, so on an MVS part it holds
    // EBCDIC letters; a negative value is no offset and must not make a
    // valid model look unreadable.
    if (b > 100) b = 100;
    if (b < 0) b = 0;
    unsigned char buf[9];
    if (!read_bytes_at(f.get(), b + 56, buf, 9)) return CAT_INPUT_UNREADABLE;
    if (std::memcmp(buf, "CATMPMAss", 9) == 0) return CAT_INPUT_ASSEMBLY;
    if (!read_bytes_at(f.get(), 136, buf, 5)) return CAT_INPUT_MODEL;
    if (std::memcmp(buf, "SPOOL", 5) == 0) return CAT_INPUT_SESSION;
    if (!read_bytes_at(f.get(), 320, buf, 8)) return CAT_INPUT_MODEL;
    if (std::memcmp(buf, "MODSES  ", 8) == 0) return CAT_INPUT_SESSION;
    return CAT_INPUT_MODEL;
}
