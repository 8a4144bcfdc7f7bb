// The one way the seed corpus makers write a seed: a file of the builder's
// bytes in the corpus directory, a failure said on standard error.
#pragma once

#include <cstdio>
#include <string>

#include "tests/support/cat_model_builder.h"

inline bool write_seed(const std::string &dir, const std::string &name, const Cat_bytes &bytes)
{
    const std::string path = dir + "/" + name;
    if (!cat_write_bytes(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
