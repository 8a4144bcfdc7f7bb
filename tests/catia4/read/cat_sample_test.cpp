// The sample model shipped in samples/ (the README's sample input): it is the
// builder's sample model byte for byte, and the reader walks it. Run with
// KS_WRITE_SAMPLES set to write the sample again after the builder changed.
#include <vector>

#include "platform/platform.h"
#include "tests/catia4/read/cat_test_util.h"

TEST(CatSampleModel, ShippedSampleIsTheBuildersAndReads)
{
    const Cat_bytes bytes = cat_model_file_bytes({cat_sample_model()});
    const std::string path = std::string(KS_SOURCE_DIR) + "/samples/minimal.model";
    if (plat_getenv("KS_WRITE_SAMPLES")) {
        ASSERT_TRUE(cat_write_bytes(path, bytes));
    }
    EXPECT_EQ(read_file(path), std::string(bytes.begin(), bytes.end()));

    Open_model_file file("cat_sample_model", bytes);
    ASSERT_EQ(file.select(1), 0);
    const int model = 1, q = 0, spare = 0;
    std::vector<std::string> idents;
    int previous = 0;
    for (int k = 0; k < 10; ++k) {
        int element = 0, end = 0, ier = 0;
        gisetl(&model, &q, nullptr, &spare, &previous, &element, &end, &ier);
        ASSERT_EQ(ier, 0);
        if (end) break;
        char ident[16] = {};
        int length = 0, status = 0;
        read_ent_ident(&element, &length, ident, sizeof ident - 1, &status);
        idents.push_back(ident);
        previous = element;
    }
    EXPECT_EQ(idents, (std::vector<std::string>{"POINT.1", "LINE.1", "CIRCLE.1"}));
}
