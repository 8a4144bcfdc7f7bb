// Shared pieces of the viewer file tests: a progress fixture with the reset
// of the file layer, a read block that frees itself, and the paths and bytes
// of the files a test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "tests/support/gco_file_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

class Gcofile_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        set_core_option_defaults();
        set_default_switches();
        reset_gco_file_state();
        open_progress("progress.log", false);
        gco_progress_globals.read_ents = 1;
        translator_options.units = 1.0;
    }
    void TearDown() override
    {
        reset_gco_file_state();
        Progress_fixture::TearDown();
    }
    std::string path(const std::string &name) const { return scratch_file(name); }
    // Writes the bytes to a file of the scratch directory and gives its path.
    std::string image_file(const std::string &name, const std::string &bytes) const
    {
        write_file(path(name), bytes);
        return path(name);
    }
};

// A block filled by the reader, freed at the end of the test.
struct Read_block {
    GCO_block_struct block{nullptr, 0, 0, 0};
    ~Read_block() { free_gco_block(&block); }
    Gco_data &operator[](int i) { return block.gco_data[i]; }
};

// FNV-1a over a file's bytes: one number that changes with any byte.
inline uint64_t file_fingerprint(const std::string &bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}
