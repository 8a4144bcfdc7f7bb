// A test fixture for the options core: on top of the clean runtime state of
// Progress_fixture, it starts every test from morvelt's option defaults and
// switches (the runtime reset frees the option strings afterwards).
// Word_list_copy turns strings into the char** that the parser and the
// option setup take.
#pragma once

#include "runtime/masks.h"
#include "runtime/options.h"
#include "tests/support/progress_fixture.h"

#include <initializer_list>
#include <string>
#include <vector>

class Options_fixture : public Progress_fixture {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Owned copies of words with a null-terminated char* array over them.
struct Word_list_copy {
    std::vector<std::string> words;
    std::vector<char *> pointers;
    Word_list_copy(std::initializer_list<std::string> list);
    explicit Word_list_copy(const std::vector<std::string> &list);
    int count() const { return static_cast<int>(words.size()); }
    char **data() { return pointers.data(); }
};
