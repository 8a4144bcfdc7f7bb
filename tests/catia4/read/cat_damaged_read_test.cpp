// The whole read of damaged models: every byte of the Data and Index
// sections of a model with details, nested dittos, names and a comment page
// is overwritten in turn, every other one (in both ditto modes), and the read must end with a
// result, never a crash, hang or access outside a buffer (the sanitizers
// watch).
#include "tests/catia4/read/cat_read_fixture.h"

namespace {

using Damaged_read_test = Cat_read_fixture;

}  // namespace

TEST_F(Damaged_read_test, EveryOverwrittenByteEndsTheReadCleanly)
{
    const Cat_model_image base = cat_details_model(1);
    const Cat_bytes good = cat_model_file_bytes({base});
    // The Data and Index sections follow the title, signature, spare, the
    // Model length record and the Model section's 16 records.
    const size_t first = 80 * (4 + 16);
    const size_t last = good.size() - 80;
    const unsigned char patterns[] = {0xFF, 0x00, 0x7F, 0x01};
    int reads = 0;
    for (size_t at = first; at < last; at += 2) {
        Cat_bytes bytes = good;
        bytes[at] = patterns[at / 2 % 4];
        const std::string path = write_bytes("damaged.model", bytes);
        translator_options.ditto_structure = static_cast<int>(at / 2 % 2);
        free_block();
        const int result = read_model(path);
        EXPECT_TRUE(result == 0 || result == -1 || result == -100) << at;
        ++reads;
    }
    EXPECT_GT(reads, 100);
}
