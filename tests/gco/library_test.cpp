// The entity library's error printer, its structure-kind and content tests
// and its pool of small value arrays.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(GcoErrorPrinter, PrintsThreeLinesWithALiteralPercentSign)
{
    std::string out = capture_stdout([] { print_gco_error(6, "create_relations"); });
    EXPECT_EQ(out, "\n%GCO_ERR% 6 in Function [create_relations]\n [MALLOC / REALLOC RETURNED A NULL POINTER]\n");
}

TEST(GcoErrorPrinter, EveryCodeHasItsText)
{
    const char *texts[] = {"NO ERROR FOUND",
                           "BAD OBJECT TYPE",
                           "BAD ARGUMENT SENT TO CREATELIB",
                           "BAD ARGUMENT SENT TO MODIFYLIB",
                           "BAD ARGUMENT SENT TO COPYLIB",
                           "BAD GCO POINTER FOUND",
                           "MALLOC / REALLOC RETURNED A NULL POINTER",
                           "NULL POINTER"};
    for (int code = 0; code < 8; ++code) {
        std::string out = capture_stdout([&] { print_gco_error(code, "f"); });
        EXPECT_EQ(out, "\n%GCO_ERR% " + std::to_string(code) + " in Function [f]\n [" + texts[code] + "]\n");
    }
    // A code outside the table must not read past it.
    std::string out = capture_stdout([] { print_gco_error(8, "f"); });
    EXPECT_EQ(out, "\n%GCO_ERR% 8 in Function [f]\n []\n");
}

TEST(GcoStructureTests, KindTestLooksOnlyAtKindAndPointers)
{
    Gco_plane *plane = create_plane(-1, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    Gco_attributes *list = create_attributes(0);
    Gco_attributes *none = nullptr;
    EXPECT_EQ(check_gco_structure(22, &plane), -1);   // planes are not a kind of this test
    EXPECT_EQ(check_gco_structure(19, &list), 0);
    EXPECT_EQ(check_gco_structure(19, &none), -1);
    EXPECT_EQ(check_gco_structure(19, nullptr), -1);
    EXPECT_EQ(check_gco_structure(5, &list), 0);      // known, though no structure uses it
    EXPECT_EQ(check_gco_structure(11, &list), -1);
    free_plane(&plane);
    free_attributes(&list);
}

TEST(GcoStructureTests, ContentTestByKind)
{
    Gco_point *point = create_point(0);
    Gco_entity_header *header = create_entity_header(0);
    Gco_entity_header *typed = create_entity_header(601, GCO_EDGE);
    Gco_conic *conic = create_conic(0, nullptr);
    Gco_design *design = create_design(0);
    Gco_design *named = create_design(-1);
    Gco_relations *relations = create_relations(0);
    EXPECT_EQ(check_null_structure(GCO_POINT, &point), -1);
    EXPECT_EQ(check_null_structure(GCO_KIND_HEADER, &header), 0);
    EXPECT_EQ(check_null_structure(GCO_KIND_HEADER, &typed), -1);
    EXPECT_EQ(check_null_structure(GCO_CONIC, &conic), 0);
    EXPECT_EQ(check_null_structure(GCO_DESIGN, &design), 0);
    EXPECT_EQ(check_null_structure(GCO_DESIGN, &named), -1);
    EXPECT_EQ(check_null_structure(GCO_KIND_RELATIONS, &relations), 0);
    std::string out = capture_stdout([&] { EXPECT_EQ(check_null_structure(24, &point), 0); });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [check_null_structure]\n [BAD OBJECT TYPE]\n");
    free_point(&point);
    free_entity_header(&header);
    free_entity_header(&typed);
    free_conic(&conic);
    free_design(&design);
    free_design(&named);
    free_relations(&relations);
}

}  // namespace

// The pool of small value arrays: zeroed room of the size asked, slots given
// back and taken again, storage from the C heap released through the same
// routine, larger arrays from the heap, and the allocation test switch.
TEST(GcoSmallPool, SlotsAreZeroedReusedAndToldFromHeapStorage)
{
    struct Case {
        size_t count, size;
    };
    const Case cases[] = {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {100, 8}, {1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        auto *bytes = static_cast<unsigned char *>(gco_small_calloc(c.count, c.size));
        ASSERT_NE(bytes, nullptr);
        for (size_t k = 0; k < c.count * c.size; ++k) ASSERT_EQ(bytes[k], 0);
        std::memset(bytes, 0xAB, c.count * c.size);
        gco_small_free(bytes);
        // The room given back comes clean again.
        bytes = static_cast<unsigned char *>(gco_small_calloc(c.count, c.size));
        for (size_t k = 0; k < c.count * c.size; ++k) ASSERT_EQ(bytes[k], 0);
        gco_small_free(bytes);
    }
    // Many live at once stay apart.
    std::vector<int64_t *> live;
    for (int k = 0; k < 5000; ++k) {
        live.push_back(static_cast<int64_t *>(gco_small_calloc(2, 8)));
        live.back()[0] = k;
        live.back()[1] = -k;
    }
    for (int k = 0; k < 5000; ++k) EXPECT_TRUE(live[k][0] == k && live[k][1] == -k) << k;
    for (int64_t *p : live) gco_small_free(p);
    gco_small_free(nullptr);
    gco_small_free(std::calloc(2, 8));   // heap storage goes back to the heap
    gco_alloc_fail_countdown = 1;
    EXPECT_EQ(gco_small_calloc(1, 8), nullptr);
    EXPECT_EQ(gco_alloc_fail_countdown, 0);
}
