// The read of one model file that an assembly or session references: the
// model is opened, read into a block of its own and ended by the model
// reader, and its entities are appended to the assembly's block. The read
// runs under a signal guard: a model that brings the reader down ends the
// run through the program's trap, after the component's fault lines, for
// reading on after a fault, on a heap that may be damaged, could write
// corrupted data.
#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_read_state.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/traps.h"

int (*&component_model_reader)(const char *path, GCO_block_struct *block) = cat_read_state.assembly.component_model_reader;

namespace {

// The byte that stands for a blank in CATIA V4 file names.
constexpr char FILE_NAME_BLANK = '\xB1';

// Component reads of this run, counted for the test-only fault hook.
int &component_reads = cat_read_state.assembly.component_reads;

// Test builds (with assertions) let a test make the n-th component read of
// a run fault as a damaged model would: KS_TEST_FAULT_COMPONENT=n raises
// SIGSEGV inside the guard. Release builds have no such hook.
void raise_test_fault(void)
{
#ifndef NDEBUG
    const char *n = cat_read_state.env.fault_component.get();
    if (n && std::strtol(n, nullptr, 10) == component_reads) std::raise(SIGSEGV);
#endif
}

// Frees every record from index from up to the allocation and leaves those
// slots vacant; the count drops to from when it was above.
void release_slots(GCO_block_struct *block, int from)
{
    if (!block || !block->gco_data || from < 0) return;
    for (int i = from; i < block->nalloc; ++i) {
        Gco_data &r = block->gco_data[i];
        if (r.header) free_entity_data(block->gco_data, i);
        if (r.header) free_entity_header(&r.header);
        if (r.relations) free_relations(&r.relations);
        if (r.attributes) free_attributes(&r.attributes);
        r = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
    }
    if (block->num_ents > from) block->num_ents = from;
}

void release_work_block(GCO_block_struct *work)
{
    if (!work) return;
    release_slots(work, 0);
    std::free(work->gco_data);
    std::free(work);
}

// Appends the entities of the model's own block; a nested file's standalone
// entities become members of its detail, and its details take the model
// file's time. The member list is added to, never started afresh at a
// part's read: the entities of an earlier part of the same file (and the
// dittos made before it) have been turned subordinate already, and emptied
// out of the list they would belong to no detail at all.
int append_component_block(const char *code, const char *path, std::vector<int> *members, GCO_block_struct *block,
                           GCO_block_struct *work)
{
    if (cat_debug_level != 0) list_gco_entities(work);
    if (work->num_ents <= 0) return 0;
    const int first = block->num_ents;
    if (copy_gco_block(work, block) != 0) return -1;
    if (!(translator_options.ditto_structure == 1 && code)) return 0;
    long long seconds = 0;
    plat_file_mtime(path, &seconds);
    char mtime[32];
    std::snprintf(mtime, sizeof mtime, "%lld", seconds);
    for (int i = first; i < block->num_ents; ++i) {
        Gco_entity_header *h = block->gco_data[i].header;
        if (!h) continue;
        if (h->usage == 'n') {
            if (members) members->push_back(i);
            h->usage = 'g';
        }
        if (h->entity_type == GCO_DETAIL) {
            add_mtime_attribute(block->gco_data, i, mtime);
            if (cat_debug_level != 0) {
                char *tag = get_tag_attribute(block->gco_data, i);
                print_progress_debug("DEBUG: set mtime %s for %s:%s\n", mtime, path, tag ? tag : "");
                std::free(tag);
            }
        }
    }
    return 0;
}

}  // namespace

int read_model_into_block(const char *path, GCO_block_struct *block)
{
    char title[CAT_TITLE_SIZE] = "";
    if (open_cat_model_checked(title, path, cat_debug_level == 1) != 0) {
        if (cat_debug_level != 0) print_progress_warn("Warning unable to open catia file\n%s\n", path);
        return -1;
    }
    print_cat_title(title);
    int result = 0;
    if (!translator_options.add_refassyname) result = get_cat_gco(block);
    end_cat_read();
    return result;
}

int read_component_model(const char *code, const char *path, std::vector<int> *members, GCO_block_struct *block)
{
    if (!path || !block) return -1;
    if (cat_debug_level == 1) print_screen_message("%s\n", path);
    std::string file = path;
    if (!plat_path_exists(path)) {
        for (size_t k = plat_path_basename_offset(path); k < file.size(); ++k)
            if (file[k] == ' ') file[k] = FILE_NAME_BLANK;
        if (cat_debug_level == 1) print_screen_message("%s\n", file.c_str());
    }

    GCO_block_struct *work = static_cast<GCO_block_struct *>(std::malloc(sizeof(GCO_block_struct)));
    if (!work) return -1;
    *work = GCO_block_struct{nullptr, 0, 0, 1};

    ++component_reads;
    push_signal_guard();
    raise_test_fault();
    int result = component_model_reader(file.c_str(), work);
    if (result == 0 && !translator_options.struct_read)
        result = append_component_block(code, file.c_str(), members, block, work);
    pop_signal_guard();
    release_work_block(work);
    return result;
}

