#include "tests/support/options_fixture.h"

#include <cstdio>
#include <cstring>

void Options_fixture::SetUp()
{
    Progress_fixture::SetUp();
    std::memcpy(saved_entmask, entmask, sizeof entmask);
    std::memcpy(saved_laymask, laymask, sizeof laymask);
    saved_noshow_mask = noshow_mask;
    saved_program_name = program_name;
    saved_version = program_version;
    set_core_option_defaults();
    set_morvelt_option_defaults();
    set_default_switches();
}

void Options_fixture::TearDown()
{
    // Frees the option strings before the base puts the saved values back.
    set_core_option_defaults();
    std::memcpy(entmask, saved_entmask, sizeof entmask);
    std::memcpy(laymask, saved_laymask, sizeof laymask);
    noshow_mask = saved_noshow_mask;
    program_name = saved_program_name;
    std::snprintf(program_version, sizeof program_version, "%s", saved_version.c_str());
    Progress_fixture::TearDown();
}

Word_list_copy::Word_list_copy(std::initializer_list<std::string> list) : Word_list_copy(std::vector<std::string>(list)) {}

Word_list_copy::Word_list_copy(const std::vector<std::string> &list) : words(list)
{
    for (std::string &w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
}
