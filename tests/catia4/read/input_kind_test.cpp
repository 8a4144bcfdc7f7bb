// The CATIA V4 input kind is told by fixed words in the file.
#include "catia4/read/cat_read.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_runner.h"

namespace {

std::string image(size_t size) { return std::string(size, '\0'); }

void put_be32(std::string &b, size_t offset, int v)
{
    b[offset] = char((v >> 24) & 0xFF);
    b[offset + 1] = char((v >> 16) & 0xFF);
    b[offset + 2] = char((v >> 8) & 0xFF);
    b[offset + 3] = char(v & 0xFF);
}

}  // namespace

TEST(CatInputKind, KindsByTheirWords)
{
    Scratch_dir dir("cat_input_kind");
    std::string asm20 = image(400);
    put_be32(asm20, 32, 20);
    asm20.replace(76, 9, "CATMPMAss");
    std::string asm500 = image(400);
    put_be32(asm500, 32, 500);  // held at 100
    asm500.replace(156, 9, "CATMPMAss");
    std::string spool = image(400);
    spool.replace(136, 5, "SPOOL");
    std::string modses = image(400);
    modses.replace(320, 8, "MODSES  ");
    std::string short_session = image(200);  // no bytes at 320: read as a model
    std::string tiny = image(40);            // the 9-byte read fails
    // On an MVS part the word holds EBCDIC letters: a negative value is no
    // offset, and the file is still read as a model.
    std::string negative = image(400);
    put_be32(negative, 32, -1000);
    struct Case { const char *name; std::string bytes; int want; };
    const Case cases[] = {
        {"asm20", asm20, CAT_INPUT_ASSEMBLY},        {"asm500", asm500, CAT_INPUT_ASSEMBLY},
        {"spool", spool, CAT_INPUT_SESSION},         {"modses", modses, CAT_INPUT_SESSION},
        {"plain", image(400), CAT_INPUT_MODEL},      {"short", short_session, CAT_INPUT_MODEL},
        {"tiny", tiny, CAT_INPUT_UNREADABLE},        {"negative_offset", negative, CAT_INPUT_MODEL},
    };
    for (const Case &c : cases) {
        std::string path = dir.file(c.name);
        write_file(path, c.bytes);
        EXPECT_EQ(get_cat_input_kind(path.c_str(), 0), c.want) << c.name;
    }
    EXPECT_EQ(get_cat_input_kind(dir.file("missing").c_str(), 0), CAT_INPUT_UNREADABLE);
    EXPECT_EQ(get_cat_input_kind(dir.path.c_str(), 0), CAT_INPUT_UNREADABLE);  // a directory
    EXPECT_EQ(get_cat_input_kind(nullptr, 0), CAT_INPUT_UNREADABLE);
}
