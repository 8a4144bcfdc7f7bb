// The main of every test binary: GoogleTest's own, with the output of
// passing tests kept quiet.
#include "tests/support/quiet_output.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    install_quiet_output();
    return RUN_ALL_TESTS();
}
