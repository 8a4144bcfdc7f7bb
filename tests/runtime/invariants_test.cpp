// A guard on a condition that only a mistake in the code brings about: a
// Debug or sanitizer build stops at it, naming its file and line, and a
// Release build goes on with the guard's quiet result.
#include <gtest/gtest.h>

#include <string>

#include "runtime/invariants.h"

namespace {

constexpr int GUARD_LINE = __LINE__ + 1;
int read_record(const int *record) { if (NEVER(!record)) return -1; return *record; }

int count_below(int n, int limit) { return ALWAYS(n < limit) ? n : limit; }

}  // namespace

TEST(Invariants, PlantedBreakStopsOrPassesByBuildMode)
{
    const int value = 7;
    EXPECT_EQ(read_record(&value), 7);
    EXPECT_EQ(count_below(3, 5), 3);
    const std::string where = "invariants_test\\.cpp:" + std::to_string(GUARD_LINE) + ": broken invariant: ";
    if (invariants_stop) {
        EXPECT_DEATH(read_record(nullptr), where + "NEVER\\(!record\\)");
        EXPECT_DEATH(count_below(9, 5), "broken invariant: ALWAYS\\(n < limit\\)");
    } else {
        EXPECT_EQ(read_record(nullptr), -1);
        EXPECT_EQ(count_below(9, 5), 5);
    }
}
