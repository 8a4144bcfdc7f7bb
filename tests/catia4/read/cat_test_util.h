// Shared fixtures of the CATIA V4 model file layer tests: a model file image
// written to a scratch file and opened with the reader state reset, and a
// capture of the progress lines written meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "catia4/read/cat_model.h"
#include "platform/platform.h"
#include "runtime/progress.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"   // Scoped_env

// The progress lines of every category written while it lives.
struct Progress_capture {
    Scratch_dir dir;
    Gco_progress_globals saved_globals = gco_progress_globals;
    FILE *saved_file = progress_file;

    explicit Progress_capture(const std::string &name) : dir(name + "_progress")
    {
        progress_file = std::fopen(dir.file("progress.txt").c_str(), "w");
        Gco_progress_globals &g = gco_progress_globals;
        g.errors = g.warnings = g.info = g.debug = 1;
        g.progress_xml = 0;
        g.classify = 0;
    }
    ~Progress_capture()
    {
        if (progress_file) std::fclose(progress_file);
        progress_file = saved_file;
        gco_progress_globals = saved_globals;
    }
    std::string text()
    {
        std::fflush(progress_file);
        return read_file(dir.file("progress.txt"));
    }
};


// A model file on disk, opened by the reader; closes and resets on exit.
struct Open_model_file {
    Scratch_dir dir;
    std::string path;

    Open_model_file(const std::string &name, const Cat_bytes &bytes) : dir(name), path(dir.file("test.model"))
    {
        cat_write_bytes(path, bytes);
        reset_cat_model_state();
        cat_mvs_part = 0;
        cat_debug_level = 0;
        int status = 0;
        open_cat_model_file(path.c_str(), &status);
        EXPECT_EQ(status, 0);
    }
    Open_model_file(const std::string &name, const Cat_model_image &model)
        : Open_model_file(name, cat_model_file_bytes({model}))
    {
    }
    ~Open_model_file()
    {
        int status = 0;
        close_cat_model(&status);
        reset_cat_model_state();
        cat_debug_level = 0;
        cat_mvs_part = 0;
    }
    int select(int model)
    {
        int status = 0;
        char title[CAT_TITLE_SIZE];
        set_current_model(&model, title, &status);
        return status;
    }
};

// Word index of the INDEX record at a 1-based INDEX pointer.
inline int word_of(int index_pointer)
{
    return 2 * (index_pointer - 1);
}
