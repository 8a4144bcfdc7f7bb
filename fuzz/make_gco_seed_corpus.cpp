// Writes the seed corpus of the viewer file fuzz harness: small well-formed
// viewer files made by the tests' file image builder, one model of every
// body the reader knows, and one of the solid, design, drawing and text
// bodies, in both forms.
//
//   gco_seed_corpus DIRECTORY
#include <cstdio>
#include <string>

#include "tests/support/gco_file_builder.h"

namespace {

// Leads the integers of frames 11 and 12 in every_body.
constexpr int FSOL_VERSION = 666999667;

// Builds one image by appending fields in file order, so the order of the calls is the layout and
// moving one shifts everything after it. The same calls serve both forms; only the flag given to
// the builder differs.
std::string every_body(bool ascii)
{
    Gco_file_image f(ascii);
    // The header's 17 equals the number of frames below, numbered 0 to 16; adding or removing a
    // frame means changing it too.
    f.file_header(17);
    // The 2 announces the two attributes written next, one integer and one text.
    f.frame(0, 0, 0, 13).attributes(2);
    f.attribute_int(30313, "KS_ATTR_READ_LEG_CODE", 14).attribute_text(1001, "TAG", "model").end_line();
    f.design_body("model");
    f.frame(1, 1, 0, 1).attributes(1);
    // The single attribute announced above, spelled out field by field instead of through the
    // attribute helpers.
    f.c('k').i(1).s("MASK").c('t').i(2).ints({9, 1, 2}).end_line();
    f.point_body(1, 2, 3);
    // The letter goes through ints and so is passed as its character code, 101 for 'e'. The last
    // nine doubles form an identity matrix.
    f.frame(2, 2, 0, 2).no_lists().ints({1, 'e'}).doubles({0, 0, 0, 0.5, 3, 2, 0, 6, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    f.end_line();
    f.frame(3, 3, 0, 3).no_lists().ints({1, 1, 2}).doubles({0, 0, 0, 1, 1, 1}).end_line();
    f.frame(4, 4, 0, 6).no_lists().ints({1, 'n', 2, 3}).doubles({0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1});
    f.doubles({0, 0, 1, 1}).doubles({0, 0, 0}).i(0).doubles({0, 1}).ints({0, 0, 0, 0, 0}).end_line();
    f.frame(5, 5, 0, 7).no_lists().ints({1, 'z', 1, 1, 2, 2}).d(0);
    // Four groups of four doubles: the corners of the unit square at height 0, each followed by a
    // 1, in keeping with the two 2s above.
    f.doubles({0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}).end_line();
    f.frame(6, 6, 0, 22).no_lists().i(1).doubles({0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}).end_line();
    f.frame(7, 7, 0, 23).no_lists().i(1).doubles({0, 0, 0}).ints({12, 2, 8, 9}).end_line();
    f.frame(8, 8, 0, 24).no_lists().ints({1, 3, 1, 10, -1, 7, 7, 0, 0, 0, 0}).end_line();
    f.frame(9, 9, 0, 25).no_lists().ints({1, 12, 5, 1, 1, 8, 1, 1}).ints({1, 'z', 1, 2}).doubles({0, 0, 0, 1, 1, 1, 0, 1});
    f.i(1).end_line();
    f.frame(10, 10, 0, 26).no_lists().ints({666999666, 1, 1, 1, 9}).end_line();
    f.frame(11, 11, 0, 28).no_lists().ints({FSOL_VERSION, 4, 1}).end_line();
    // Writes as many points as the 4 in the line above says: (0,0,0), (1,2,0), (2,4,0) and
    // (3,6,0). The 4 in the line after the loop is followed by their indices, 0 to 3.
    for (int k = 0; k < 4; ++k) f.doubles({k * 1.0, k * 2.0, 0}).end_line();
    f.i(1).doubles({0, 0, 1}).ints({4, 0, 1, 2, 3, 16777216}).end_line();
    f.frame(12, 12, 0, 47).no_lists().ints({FSOL_VERSION, 3, 1}).end_line();
    // Six triples for a count of 3 above, two for each; the index run 0, 1, 2 after the loop stays
    // below that count.
    for (int k = 0; k < 6; ++k) f.doubles({k * 1.0, 0, 1}).end_line();
    f.ints({-1, 1, -1, -1, 3, 0, 1, 2, 16777216, 1}).end_line().ints({0, 1, 0}).end_line();
    // The text holds a comma and a space, so it has to survive as one string in the ASCII form.
    f.frame(13, 13, 0, 16).no_lists().i(3).s("ESPACE, a").doubles({0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    f.end_line();
    f.frame(14, 14, 0, 45).attributes(1).attribute_int(50704, "NUM_ALLOC", 10).end_line().ints({3, 2, 1, 2}).end_line();
    // Of the thirteen doubles, the middle nine are an identity matrix, between a leading 1 and the
    // triple (5, 5, 5).
    f.frame(15, 15, 0, 36).no_lists().ints({3, 14}).doubles({1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5}).end_line();
    f.frame(16, 16, 0, 44).no_lists().ints({9, 2, 3, 4, 1, -1, 0, 1, 0}).d(0.01).end_line();
    return f.bytes();
}

// A feature info with one edge, one face and its value, and empty lists.
void finfo(Gco_file_image &f) { f.ints({0, 1, 5, 1, 6, 0}).doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({0, 0}); }

// Builds the second image in the same append-in-order way. Frames 0 to 5 share type 29 and differ
// in their second integer (14, 1, 16, 26, 30 and 6), which goes with a different run of fields
// each time.
std::string design_bodies(bool ascii)
{
    Gco_file_image f(ascii);
    // Again the frame count, for frames 0 to 17.
    f.file_header(18);
    f.frame(0, 0, 0, 29).no_lists().ints({8, 14, 7}).end_line();
    f.frame(1, 1, 0, 29).no_lists().ints({8, 1});
    // finfo writes neither a frame nor a line end, so it must come after the leading integers and
    // before the record's own fields.
    finfo(f);
    // Values come in pairs of number and text; the last pair is 0 with an empty string, which
    // still takes its place in the record.
    f.doubles({0, 0, 0, 0, 0, 1}).d(1).s("r").d(2).s("h").d(0).s("").end_line();
    f.frame(2, 2, 0, 29).no_lists().ints({7, 16});
    finfo(f);
    // Two groups of three number and text pairs, led by 1 and 2.
    f.i(1).d(1).s("a").d(2).s("b").d(3).s("c").i(2).d(4).s("d").d(5).s("e").d(6).s("f").end_line();
    f.frame(3, 3, 0, 29).no_lists().ints({8, 26});
    finfo(f);
    f.d(1).s("in").d(2).s("out").i(1);
    // A second feature info inside the same record, followed by its own pair of 0.5 and "t".
    finfo(f);
    f.d(0.5).s("t").end_line();
    f.frame(4, 4, 0, 29).no_lists().ints({8, 30});
    finfo(f);
    f.ints({1, 2, 3, 4, 5}).d(0.001).i(1).ints({1, 2, 3}).d(1).s("p").d(2).s("q").i(1).d(1).s("r").d(0.5).i(2).d(0.75);
    f.end_line();
    f.frame(5, 5, 0, 29).no_lists().ints({8, 6});
    finfo(f);
    f.ints({1, 1, 2, 11, 12}).doubles({0.5, 1}).s("x").s("y").i(3).doubles({0, 0, 0, 1, 0, 0, 0, 1, 0});
    f.doubles({0, 0, 0, 0, 0, 1}).d(1).s("a").d(2).s("b").d(3).s("c").d(4).s("d").end_line();
    f.frame(6, 6, 0, 30).no_lists().ints({4, 1, 1, 0, 0, 0, 1, 0}).end_line();
    // The record holds two entries of different length: after the first triple, the 0 goes with
    // four doubles; after the second, the 1 goes with six.
    f.frame(7, 7, 0, 39).no_lists().ints({1, 2, 0}).doubles({1, 2, 3}).ints({0, 105}).doubles({0, 0, 1, 0.5});
    f.doubles({4, 5, 6}).ints({1, 110}).doubles({1, 0, 0, 0, 1, 0}).end_line();
    f.frame(8, 8, 0, 40).no_lists().ints({8, 3, 1, 1, 0, 0, 0}).doubles({1, 2, 3, 0.5}).end_line();
    f.frame(9, 9, 0, 41).no_lists().i(8).doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}).ints({1, 1, 0, 1, 2, 3, 0}).end_line();
    f.frame(10, 10, 0, 42).no_lists().ints({8, 1}).s("a = 2").doubles({2, 0, 0}).end_line();
    // The letter before a value matches its kind: "E" is followed by 'f' and a double, "name" by
    // 't' and a string.
    f.frame(11, 11, 0, 48).no_lists().i(4).s("steel").s("metal").i(1).i(1).c('u').i(0).s("E").c('f').i(1).d(0.5);
    f.i(1).c('u').i(0).s("name").c('t').i(1).s("red").end_line();
    // Frames 12 and 13 carry each other's number among their integers, so renumbering one means
    // editing the other.
    f.frame(12, 12, 0, 14).no_lists().i(1).s("sheet").i(1).d(1).doubles({0, 0, 420, 297, 1}).ints({1, 13, 20, 513, 1});
    f.i(0).ints({1, 2}).end_line();
    f.frame(13, 13, 0, 15).no_lists().i(3).s("front").ints({1, 12}).doubles({0, 0, 1, 1, 0, 0, 1, 1, 0, 0});
    f.doubles({1, 0, 0, 0, 1, 0, 0, 0, 1}).ints({-20, 513, 1, 0}).i(0).doubles({0, 0, 0}).ints({0, 0, 0, 0});
    f.d(0).ints({0, 0, 0, 0}).d(0).ints({0, 0, 0, 0, 0, 0}).end_line();
    f.frame(14, 14, 0, 46).no_lists().i(4).s("iso").doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}).i(1).d(1).i(0).doubles({0, 0});
    f.i(0).d(0).doubles({-1, 1, -1, 1}).end_line();
    f.frame(15, 15, 0, 4).no_lists().ints({1, 1, 2, 72, 105}).doubles({0, 0, 0}).c('l').c('b').c('y').c('n');
    f.doubles({1, 0, 0, 1, 0, 1, 0}).doubles({1, 0, 0, 0, 1, 0, 0, 0, 1}).i(0).s("font").end_line();
    f.frame(16, 16, 0, 38).no_lists().ints({1, 38, 3, 1, 1, 1, 10, 0}).doubles({1, 2, 4, 3}).c('y').ints({0, 0, 0});
    f.d(0.25).ints({1, 0, 0}).doubles({45, 0.5, 0.001}).i(1).doubles({0, 0, 7, 8}).end_line();
    f.frame(17, 17, 0, 37).no_lists().ints({8, 1, 0, 0, 0, 1}).d(1).doubles({5, 6, 7}).ints({1, 0, 1, 1});
    f.ints({0, 1, 2, 66, 0}).i(0).doubles({0, 0, 0, 1, 0, 1, 1, 0}).ints({0, 0}).s("Arial").i(0).d(0).ints({0, 0});
    f.doubles({0, 0, 0}).c('l').c('b').c('l').c('y').c('n').c('r').d(0).doubles({1, 0, 0, 0, 1, 0, 0, 0, 1});
    f.ints({0, 0}).d(0).ints({0, 0}).doubles({0, 0}).c('y').ints({1, 0, 0}).doubles({1, 2, 4, 3}).c('y');
    f.ints({0, 0, 0}).d(0.1).i(0).i(0).i(1).ints({1, 2, 3, 9}).end_line();
    return f.bytes();
}

}  // namespace

// Writes four files into an existing directory and prints how many. It returns 2 when no directory
// is given and 1 at the first file that cannot be opened, leaving the files already written in
// place.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gco_seed_corpus DIRECTORY\n");
        return 2;
    }
    int written = 0;
    for (bool ascii : {true, false}) {
        for (int seed = 0; seed < 2; ++seed) {
            // Seed 0 is every_body and seed 1 design_bodies: with "seeds" as the argument, the
            // first path is seeds/every_body.txt and the last seeds/design_bodies.bin.
            const std::string path = std::string(argv[1]) + (seed ? "/design_bodies" : "/every_body") +
                                     (ascii ? ".txt" : ".bin");
            const std::string bytes = seed ? design_bodies(ascii) : every_body(ascii);
            // Binary mode for the ASCII form too, so that the bytes reach the disk just as the
            // builder made them.
            FILE *file = std::fopen(path.c_str(), "wb");
            if (!file) return 1;
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
            ++written;
        }
    }
    std::printf("%d seeds\n", written);
    return 0;
}
