// An environment variable set for a scope, with the read leg's copy of the
// environment taken again on the way in and out: the leg reads the
// environment at the start of a run, and a test sets it in mid-run.
#pragma once

#include <optional>

#include "catia4/read/cat_read.h"
#include "tests/support/progress_fixture.h"

class Scoped_cat_env {
public:
    Scoped_cat_env(const char *name, const char *value) : env_(std::in_place, name, value)
    {
        take_cat_read_environment();
    }
    ~Scoped_cat_env()
    {
        env_.reset();
        take_cat_read_environment();
    }
    Scoped_cat_env(const Scoped_cat_env &) = delete;
    Scoped_cat_env &operator=(const Scoped_cat_env &) = delete;

private:
    std::optional<Scoped_env> env_;
};
