// A test fixture for the options core: on top of the progress state that
// Progress_fixture saves and restores, it starts every test from morvelt's
// option defaults and fresh masks, frees the option strings afterwards and
// puts the mask state back. Word_list turns strings into the char** that the
// parser and the option setup take.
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

private:
    int saved_entmask[ENTMASK_SIZE] = {};
    int saved_laymask[LAYMASK_SIZE] = {};
    int saved_noshow_mask = 0;
    const char *saved_program_name = nullptr;
    std::string saved_version;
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
