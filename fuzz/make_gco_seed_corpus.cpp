// Writes the seed corpus of the viewer file fuzz harness: small well-formed
// viewer files made by the tests' file image builder, one model of every
// body the reader knows, in both forms.
//
//   gco_seed_corpus DIRECTORY
#include <cstdio>
#include <string>

#include "tests/support/gco_file_builder.h"

namespace {

constexpr int FSOL_VERSION = 666999667;

std::string every_body(bool ascii)
{
    Gco_file_image f(ascii);
    f.file_header(17);
    f.frame(0, 0, 0, 13).attributes(2);
    f.attribute_int(30313, "KS_ATTR_READ_LEG_CODE", 14).attribute_text(1001, "TAG", "model").end_line();
    f.design_body("model");
    f.frame(1, 1, 0, 1).attributes(1);
    f.c('k').i(1).s("MASK").c('t').i(2).ints({9, 1, 2}).end_line();
    f.point_body(1, 2, 3);
    f.frame(2, 2, 0, 2).no_lists().ints({1, 'e'}).doubles({0, 0, 0, 0.5, 3, 2, 0, 6, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    f.end_line();
    f.frame(3, 3, 0, 3).no_lists().ints({1, 1, 2}).doubles({0, 0, 0, 1, 1, 1}).end_line();
    f.frame(4, 4, 0, 6).no_lists().ints({1, 'n', 2, 3}).doubles({0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1});
    f.doubles({0, 0, 1, 1}).doubles({0, 0, 0}).i(0).doubles({0, 1}).ints({0, 0, 0, 0, 0}).end_line();
    f.frame(5, 5, 0, 7).no_lists().ints({1, 'z', 1, 1, 2, 2}).d(0);
    f.doubles({0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}).end_line();
    f.frame(6, 6, 0, 22).no_lists().i(1).doubles({0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}).end_line();
    f.frame(7, 7, 0, 23).no_lists().i(1).doubles({0, 0, 0}).ints({12, 2, 8, 9}).end_line();
    f.frame(8, 8, 0, 24).no_lists().ints({1, 3, 1, 10, -1, 7, 7, 0, 0, 0, 0}).end_line();
    f.frame(9, 9, 0, 25).no_lists().ints({1, 12, 5, 1, 1, 8, 1, 1}).ints({1, 'z', 1, 2}).doubles({0, 0, 0, 1, 1, 1, 0, 1});
    f.i(1).end_line();
    f.frame(10, 10, 0, 26).no_lists().ints({666999666, 1, 1, 1, 9}).end_line();
    f.frame(11, 11, 0, 28).no_lists().ints({FSOL_VERSION, 4, 1}).end_line();
    for (int k = 0; k < 4; ++k) f.doubles({k * 1.0, k * 2.0, 0}).end_line();
    f.i(1).doubles({0, 0, 1}).ints({4, 0, 1, 2, 3, 16777216}).end_line();
    f.frame(12, 12, 0, 47).no_lists().ints({FSOL_VERSION, 3, 1}).end_line();
    for (int k = 0; k < 6; ++k) f.doubles({k * 1.0, 0, 1}).end_line();
    f.ints({-1, 1, -1, -1, 3, 0, 1, 2, 16777216, 1}).end_line().ints({0, 1, 0}).end_line();
    f.frame(13, 13, 0, 16).no_lists().i(3).s("ESPACE, a").doubles({0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    f.end_line();
    f.frame(14, 14, 0, 45).attributes(1).attribute_int(50704, "NUM_ALLOC", 10).end_line().ints({3, 2, 1, 2}).end_line();
    f.frame(15, 15, 0, 36).no_lists().ints({3, 14}).doubles({1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5}).end_line();
    f.frame(16, 16, 0, 44).no_lists().ints({9, 2, 3, 4, 1, -1, 0, 1, 0}).d(0.01).end_line();
    return f.bytes();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gco_seed_corpus DIRECTORY\n");
        return 2;
    }
    int written = 0;
    for (bool ascii : {true, false}) {
        const std::string path = std::string(argv[1]) + (ascii ? "/every_body.txt" : "/every_body.bin");
        const std::string bytes = every_body(ascii);
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        ++written;
    }
    std::printf("%d seeds\n", written);
    return 0;
}
