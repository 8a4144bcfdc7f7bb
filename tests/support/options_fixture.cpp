/*
 * Puts option defaults on top of the base reset, which would undo them if it ran later.
 */
#include "tests/support/options_fixture.h"

#include <cstdio>
#include <cstring>

void Options_fixture::SetUp()
{
    Progress_fixture::SetUp();
    set_core_option_defaults();
    set_morvelt_option_defaults();
    set_default_switches();
}

void Options_fixture::TearDown()
{
    Progress_fixture::TearDown();
}

Word_list_copy::Word_list_copy(std::initializer_list<std::string> list) : Word_list_copy(std::vector<std::string>(list)) {}

Word_list_copy::Word_list_copy(const std::vector<std::string> &list) : words(list)
{
    // Pointers are taken once words is complete, since growth could move the strings.
    for (std::string &w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
}
