// The model of a CATIA V4 reader benchmark: a model image of the tests'
// builder written to a temporary file, opened and selected as model 1, and
// the file removed again; the measured calls then work on the cached blocks.
#pragma once

#include "catia4/read/cat_model.h"
#include "platform/platform.h"
#include "tests/support/cat_model_builder.h"

inline void open_bench_model(const Cat_model_image &m, const char *file_name)
{
    char path[4096];
    plat_path_join(path, sizeof path, plat_temp_dir(), file_name);
    cat_write_bytes(path, cat_model_file_bytes({m}));
    int status = 0;
    open_cat_model_file(path, &status);
    const int model = 1;
    set_current_model(&model, nullptr, &status);
    plat_remove_file(path);
}
