// The buffer in front of the progress file: a long listing reaches the file
// whole and byte for byte, in a few large writes rather than one per line;
// a line that ends a second after the last batch goes at once, and the end
// of a section sends everything; a run ended by a signal or a fault leaves
// every line it completed in the file, once, and no part of a line.
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/progress.h"
#include "runtime/progress_buffer.h"
#include "runtime/traps.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

using Progress_buffer = Progress_fixture;

const int TRAP_STATUS = SIGNAL_TRAP_EXIT_CODE & 0xFF;

// The k-th line of a listing: lengths vary, so that lines straddle the
// buffer's edges at every offset.
std::string listing_line(int k)
{
    return "entity " + std::to_string(k) + " " + std::string(static_cast<size_t>(k % 97), 'a' + k % 26) + "\n";
}

} // namespace

TEST_F(Progress_buffer, LongListingIsWrittenWholeInFewWrites)
{
    open_progress("listing.log", false);
    const std::string path = scratch_file("listing.log");
    std::string want;
    long long last_size = plat_file_size(path.c_str());
    int size_changes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 20000; ++k) {
        const std::string line = listing_line(k);
        print_progress_list("%s", line.c_str());
        want += line;
        if (k == 10000) {
            // A line longer than the whole buffer, given in one call, and a
            // line given in pieces.
            const std::string long_line = std::string(200000, 'L') + "\n";
            print_progress_list("%s", long_line.c_str());
            print_progress_list("piece one, ");
            print_progress_list("piece two\n");
            want += long_line + "piece one, piece two\n";
        }
        const long long size = plat_file_size(path.c_str());
        if (size != last_size) ++size_changes;
        last_size = size;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One write per full buffer and at most one per second of listing; a
    // write per line would change the size 20,000 times.
    EXPECT_LE(size_changes, static_cast<int>(want.size() / 65536 + seconds + 3)) << seconds;
    EXPECT_EQ(end_progress_file(0), 0);
    EXPECT_EQ(read_file(path), want);
}

TEST_F(Progress_buffer, ASecondAfterTheLastBatchOrTheEndOfASectionSendsTheLines)
{
    open_progress("timed.log", false);
    const std::string path = scratch_file("timed.log");
    print_progress_info("first\n");
    plat_sleep_ms(1100);
    print_progress_info("second\n");
    EXPECT_EQ(read_file(path), "first\nsecond\n");

    print_progress_info("third\n");
    print_read_leg_end();
    EXPECT_EQ(read_file(path), "first\nsecond\nthird\n");
}

// The handler writes the complete lines still in the buffer before its own;
// a line that was only begun is left out. Listings below and above the
// buffer's size (the larger one has sent batches before the signal).
TEST_F(Progress_buffer, RunEndedByASignalOrAFaultKeepsEveryCompletedLineOnce)
{
    struct Case {
        int sig;
        int lines;
        const char *tail;   // text after the termination line
    };
    const Case cases[] = {
        {SIGTERM, 300, "Program terminating  due to unknown error (signal 15)\n\n"},
        {SIGTERM, 5000, "Program terminating  due to unknown error (signal 15)\n\n"},
        {SIGSEGV, 5000, "Program terminating  due to segmentation violation\n\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "ended" + std::to_string(n++) + ".log";
        open_progress(name, false);
        gco_progress_globals.screen_print = 0;
        std::string want;
        for (int k = 0; k < c.lines; ++k) want += listing_line(k);
        EXPECT_EXIT(
            {
                install_signal_traps();
                for (int k = 0; k < c.lines; ++k) print_progress_list("%s", listing_line(k).c_str());
                print_progress_list("begun but not ended");
                std::raise(c.sig);
            },
            ::testing::ExitedWithCode(TRAP_STATUS), "");
        EXPECT_EQ(read_file(scratch_file(name)), want + c.tail) << n;
        // The child wrote through the same open file; this process's own
        // copy of the buffer is empty, so closing adds nothing.
        EXPECT_EQ(end_progress_file(0), 0);
    }
}
