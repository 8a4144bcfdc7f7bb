// The model of a CATIA V4 reader benchmark: a model image of the tests'
// builder written to a temporary file, opened and selected as model 1, and
// the file removed again; the measured calls then work on the cached blocks.
#pragma once

#include <string>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_traverse.h"
#include "gco/block_ops.h"
#include "runtime/masks.h"
#include "runtime/options.h"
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

// Reads the model file at path whole with its drawings into a fresh block
// and frees it again: the number of entities read, or -1 when the model
// did not open. The caller installs the mask hooks and the options.
inline int read_bench_drawing_model(const std::string &path)
{
    reset_cat_read_state();
    init_masks("");
    entmask[MASK_DRAFT] = 2;
    char title[81] = "";
    if (open_cat_model_checked(title, path.c_str(), 0) != 0) return -1;
    GCO_block_struct block{nullptr, 0, 0, 1};
    get_cat_gco(&block);
    const int entities = block.num_ents;
    end_cat_read();
    free_gco_block(&block);
    return entities;
}
