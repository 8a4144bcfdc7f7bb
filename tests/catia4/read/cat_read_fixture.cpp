/*
 * Builds model files in the scratch directory, runs them through the reader and turns the
 * resulting block into values a test can compare. A read goes from write_model to read_model,
 * which fills the shared block; that block stays filled until free_block, so a test that reads in
 * a loop frees it between rounds.
 */
#include "tests/catia4/read/cat_read_fixture.h"

#include <cstring>

void Cat_read_fixture::SetUp()
{
    Options_fixture::SetUp();
    // As morvelt does at start: the options core reads masks through the leg.
    install_cat_mask_hooks();
    open_progress("progress.log", false);
    reset_cat_read_state();
    init_masks("");
}

void Cat_read_fixture::TearDown()
{
    free_block();
    reset_masks();
    reset_cat_read_state();
    Options_fixture::TearDown();
}

std::string Cat_read_fixture::write_model(const std::string &name, const Cat_model_image &model)
{
    return write_bytes(name, cat_model_file_bytes({model}));
}

std::string Cat_read_fixture::write_bytes(const std::string &name, const Cat_bytes &bytes)
{
    const std::string path = scratch_file(name);
    cat_write_bytes(path, bytes);
    return path;
}

int Cat_read_fixture::open_model(const std::string &path, std::string *title)
{
    char buffer[CAT_TITLE_SIZE] = "";
    const int result = open_cat_model_checked(buffer, path.c_str(), 1);
    if (title) *title = buffer;
    return result;
}

int Cat_read_fixture::read_model(const std::string &path)
{
    if (open_model(path) != 0) return -100;
    // The result is held so that end_cat_read runs even when the read fails; an empty workspace,
    // for instance, gives -1.
    const int result = get_cat_gco(&block);
    end_cat_read();
    return result;
}

std::string Cat_read_fixture::entity_types() const
{
    std::string out;
    for (int id = 0; id < block.num_ents; ++id) {
        const Gco_data &r = block.gco_data[id];
        if (!out.empty()) out += ' ';
        // A slot without a header still gets a mark, so positions match slot ids: types 13, none,
        // 13 give "13 - 13".
        out += r.header ? std::to_string(r.header->entity_type) : std::string("-");
    }
    return out;
}

int Cat_read_fixture::count_type(int type) const
{
    int n = 0;
    for (int id = 0; id < block.num_ents; ++id)
        if (block.gco_data[id].header && block.gco_data[id].header->entity_type == type) ++n;
    return n;
}

int Cat_read_fixture::apply_mask_file(const std::string &text)
{
    const std::string path = scratch_file("mask.txt");
    write_file(path, text);
    return init_masks(path.c_str());
}

void Cat_read_fixture::reset_masks()
{
    free_set_mask();
    free_tag_mask();
    free_draft_mask();
    std::memset(layer_filter_name, 0, sizeof layer_filter_name);
    entmask[MASK_DRAFT] = -1;
    noshow_mask = 0;
    init_masks("");
}

void Cat_read_fixture::free_block()
{
    free_gco_block(&block);
    // TearDown frees again after a test's own call, so the block returns to its starting values,
    // with a null array and no entities.
    block = GCO_block_struct{nullptr, 0, 0, 1};
}
