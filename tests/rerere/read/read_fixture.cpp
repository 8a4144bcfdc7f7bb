/*
 * Puts the options, progress file and reader state that a read test depends on into a known
 * condition before and after each test, and wraps the two ways of reading so that both fill the
 * same block, which the lookup helpers then inspect.
 */
#include "tests/rerere/read/read_fixture.h"

#include <cstdlib>

#include "runtime/options.h"
#include "runtime/progress.h"

void Rerere_read_fixture::SetUp()
{
    Options_fixture::SetUp();
    gco_progress_globals.read_ents = 1;
    gco_progress_globals.screen_print = 0;
    open_progress("progress.txt", false);
    set_rerere_read_option_defaults();
    reset_rerere_read_state();
    reset_rerere_read_statistics();
    out.block.read_leg_code = 14;
}

void Rerere_read_fixture::TearDown()
{
    set_rerere_read_option_defaults();
    reset_rerere_read_state();
    Options_fixture::TearDown();
}

int Rerere_read_fixture::read_built(const char *path) { return read_rerere_database(builder.db(), path, &out.block); }

int Rerere_read_fixture::read_file(const std::string &path) { return read_rerere_gco(path.c_str(), &out.block); }

int Rerere_read_fixture::count_in_progress(const std::string &text)
{
    const std::string all = progress();
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count: "aa" is found
    // twice in "aaa".
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
}

std::string Rerere_read_fixture::tag_of(int id)
{
    char *tag = get_tag_attribute(out.block.gco_data, id);
    std::string text = tag ? tag : "";
    // The tag is a copy owned by the caller, and free takes null.
    std::free(tag);
    return text;
}

std::vector<int> Rerere_read_fixture::attribute_codes(int id)
{
    std::vector<int> codes;
    const Gco_attributes *a = out.block.gco_data[id].attributes;
    for (int i = 0; a && i < a->count; ++i) codes.push_back(a->records[i].code);
    return codes;
}
