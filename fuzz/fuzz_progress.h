// A harness's own progress file, lent to the layer under test for one input.
// The harnesses keep one scratch progress file open for the whole process;
// the whole-conversion harnesses reset the run state, which closes whatever
// progress file the record holds. When the regression test runs every
// harness in one process, a kept file left in the record would be closed
// under its harness and written after the close: the loan takes the record's
// reference back at the end of each input.
#pragma once

#include <cstdio>

#include "runtime/progress.h"

struct Fuzz_progress_loan {
    explicit Fuzz_progress_loan(FILE *file)
    {
        if (file) std::rewind(file);
        progress_file = file;
    }
    ~Fuzz_progress_loan() { progress_file = nullptr; }
    Fuzz_progress_loan(const Fuzz_progress_loan &) = delete;
    Fuzz_progress_loan &operator=(const Fuzz_progress_loan &) = delete;
};
