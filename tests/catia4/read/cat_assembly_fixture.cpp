/*
 * Swaps the reader's per-component model read for one that parses short text files, then reads the
 * resulting block back for assertions. SetUp installs the replacement through a function pointer,
 * and each call to it appends to a shared path list before filling the block it was handed. Tests
 * write inputs to the scratch directory, run a read, then query the block by record index, so an
 * index is meaningful only with the block it came from.
 */
#include "tests/catia4/read/cat_assembly_fixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "platform/platform.h"
#include "runtime/progress.h"
#include "tests/support/program_runner.h"

std::vector<std::string> stand_in_paths;

namespace {

int stand_in_model_reader(const char *path, GCO_block_struct *work)
{
    // Recorded before the file check, so failed lookups also appear in the search order.
    stand_in_paths.emplace_back(path);
    if (!plat_is_regular_file(path)) return -1;
    const std::string text = read_file(path);
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    if (text.rfind("CRASH", 0) == 0) std::raise(SIGSEGV);
    if (text.rfind("MODEL ", 0) != 0) return -1;
    if (grow_gco_data(work, 10) != 0) return -1;
    // Bound after the growth, so it cannot refer to an array that the growth replaced.
    Gco_data &r = work->gco_data[0];
    r.he_id = 1;
    r.header = create_entity_header(600, GCO_POINT, 0, 'm', 'y', 'y', 'n');
    r.entity = create_point(100, 1.0, 2.0, 3.0);
    work->num_ents = 1;
    // Skips the six characters of "MODEL ": "MODEL WHEEL" gives the tag WHEEL.
    add_tag_attribute(work->gco_data, 0, text.substr(6).c_str());
    return 0;
}

}  // namespace

void Assembly_fixture::SetUp()
{
    Options_fixture::SetUp();
    open_progress("progress.txt", false);
    gco_progress_globals.read_ents = 1;
    gco_progress_globals.debug = 1;
    gco_progress_globals.screen_print = 0;
    reset_cat_read_state();
    // Set after the reset, so the reset cannot undo it.
    component_model_reader = stand_in_model_reader;
    stand_in_paths.clear();
}

void Assembly_fixture::TearDown()
{
    free_gco_block(&block);
    std::free(block.gco_data);
    reset_cat_read_state();
    Options_fixture::TearDown();
}

std::string Assembly_fixture::model_file(const std::string &name, const std::string &model_name)
{
    return text_file(name, "MODEL " + model_name);
}

std::string Assembly_fixture::text_file(const std::string &name, const std::string &text)
{
    const std::string path = scratch_file(name);
    write_file(path, text);
    return path;
}

std::string Assembly_fixture::bytes_file(const std::string &name, const Cat_bytes &bytes)
{
    const std::string path = scratch_file(name);
    cat_write_bytes(path, bytes);
    return path;
}

std::string Assembly_fixture::scratch_path() const
{
    const std::string any = scratch_file("x");
    // Drops the separator and the "x", so "dir/x" becomes "dir".
    return any.substr(0, any.size() - 2);
}

std::vector<int> entities_of_type(GCO_block_struct &block, int type)
{
    std::vector<int> found;
    for (int i = 0; i < block.num_ents; ++i)
        if (block.gco_data[i].header && block.gco_data[i].header->entity_type == type) found.push_back(i);
    return found;
}

std::string tag_of(GCO_block_struct &block, int index)
{
    char *tag = get_tag_attribute(block.gco_data, index);
    // Copied before the free below; a null tag becomes empty text.
    std::string text = tag ? tag : "";
    std::free(tag);
    return text;
}

std::string text_attribute(GCO_block_struct &block, int index, int code)
{
    int position = 0;
    if (find_attribute(block.gco_data, index, code, &position) != 0) return "";
    const Gco_attribute &a = block.gco_data[index].attributes->records[position];
    // A value that is not text, or holds none, reads the same as an absent attribute.
    return a.value_type == 't' && a.count > 0 && a.values[0].t ? a.values[0].t : "";
}

const Gco_detail *detail_at(GCO_block_struct &block, int index)
{
    // The range test must precede the indexing, and the type test is what makes the cast below
    // valid.
    if (index < 0 || index >= block.num_ents || !block.gco_data[index].header ||
        block.gco_data[index].header->entity_type != GCO_DETAIL)
        return nullptr;
    return static_cast<const Gco_detail *>(block.gco_data[index].entity);
}

const Gco_ditto *ditto_at(GCO_block_struct &block, int index)
{
    if (index < 0 || index >= block.num_ents || !block.gco_data[index].header ||
        block.gco_data[index].header->entity_type != GCO_DITTO)
        return nullptr;
    return static_cast<const Gco_ditto *>(block.gco_data[index].entity);
}

std::vector<double> point_coordinates(GCO_block_struct &block, int axis)
{
    std::vector<double> values;
    for (int i : entities_of_type(block, GCO_POINT)) {
        const Gco_point *p = static_cast<const Gco_point *>(block.gco_data[i].entity);
        values.push_back(axis == 0 ? p->x : axis == 1 ? p->y : p->z);
    }
    // Sorting frees the comparison from record order: y values 52 and 2 come back as 2, 52.
    std::sort(values.begin(), values.end());
    return values;
}
