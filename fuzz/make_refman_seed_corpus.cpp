// Writes the seed corpus of the reference file fuzz harness: the reference
// files of the tests, one file each.
//
//   refman_seed_corpus DIRECTORY
#include <cstdio>
#include <string>

#include "tests/support/reference_files.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    int written = 0;
    for (const Reference_fixture &f : reference_file_fixtures()) {
        const std::string path = std::string(argv[1]) + "/" + f.name + ".rms";
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file) return 1;
        std::fwrite(f.bytes.data(), 1, f.bytes.size(), file);
        std::fclose(file);
        ++written;
    }
    std::printf("%d seeds written\n", written);
    return 0;
}
