// Feeds any byte string to the CATIA V4 assembly and session reader, first
// as an assembly file (read_catasm_gco, in both ditto modes) and then, in
// the session target, as a session file (the block layer's queries, then
// read_catses_gco). The models a file references are not read: a stand-in
// gives a block of one point for every path the reader settles on, so the
// harness never opens a file a mutated location names, and the detail,
// ditto and explode paths still run. Any sanitizer report is a fault.
//
// One source makes both targets; FUZZ_SESSION picks the session one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brep/hooks.h"
#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_progress.h"
#include "gco/gco.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

int stand_in_model_reader(const char *, GCO_block_struct *work)
{
    if (grow_gco_data(work, 1) != 0 || work->nalloc < 1) return -1;
    Gco_data &r = work->gco_data[0];
    r.he_id = 1;
    r.header = create_entity_header(600, GCO_POINT, 0, 'm', 'y', 'y', 'n');
    r.entity = create_point(100, 1.0, 2.0, 3.0);
    work->num_ents = 1;
    return 0;
}

void set_up_once(void)
{
    static const bool ready = [] {
        install_cat_mask_hooks();
        install_brep_hooks();
        set_core_option_defaults();
        set_morvelt_option_defaults();
        init_masks("");
        // The name the component selection looks for: the builder's first product.
        char *name = static_cast<char *>(std::malloc(6));
        if (name) std::memcpy(name, "PART1", 6);
        translator_options.component_name = name;
        return true;
    }();
    (void)ready;
}

void read_as(int (*reader)(const char *, GCO_block_struct *), const std::string &path, int keep_dittos,
             int component)
{
    reset_cat_read_state();
    component_model_reader = stand_in_model_reader;
    translator_options.ditto_structure = keep_dittos;
    translator_options.struct_read = 0;
    translator_options.component = component;
    GCO_block_struct block{nullptr, 0, 0, 1};
    reader(path.c_str(), &block);
    free_gco_block(&block);
    std::free(block.gco_data);
    reset_cat_read_state();
}

#ifdef FUZZ_SESSION
// The block layer's own queries on whatever blocks the file holds.
void exercise_session_blocks(const std::string &path)
{
    for (int n = 1; n <= 3; ++n) {
        if (ses_open(path.c_str(), n) != 0 && ses_open(path.c_str(), n) != 6) {
            ses_close();
            continue;
        }
        std::vector<std::string> titles;
        ses_list_models(&titles);
        int direct = 0;
        const Ses_record_map map = build_session_record_map(&direct);
        Ses_model_entry entry;
        int position = 1;
        for (int k = 0; k < 64 && position >= 0 && position < static_cast<int>(map.size()); ++k) {
            const int next = ses_fill_model_entry(map, direct, position, &entry);
            if (next <= position) break;
            position = next;
        }
        for (int slot = 0; slot < SES_IRA_SLOTS; ++slot) {
            ses_get_ira_index_rec(slot);
            ses_get_ira_data_rec(slot);
        }
        ses_close();
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up_once();
#ifdef FUZZ_SESSION
    static const std::string path = fuzz_scratch_path("cat_session", "session");
    static FILE *progress = std::fopen(fuzz_scratch_path("cat_session", "progress").c_str(), "w");
#else
    static const std::string path = fuzz_scratch_path("cat_assembly", "asm");
    static FILE *progress = std::fopen(fuzz_scratch_path("cat_assembly", "progress").c_str(), "w");
#endif
    const Fuzz_progress_loan loan(progress);
    if (progress) {
        Gco_progress_globals &g = gco_progress_globals;
        g.errors = g.warnings = g.info = g.debug = g.read_ents = 1;
        g.screen_print = 0;
    }
    static const int debug_levels[4] = {0, 1, 20, 30};
    cat_debug_level = debug_levels[size % 4];
    if (!fuzz_write_input(path, data, size)) return 0;

#ifdef FUZZ_SESSION
    exercise_session_blocks(path);
    read_as(read_catses_gco, path, static_cast<int>(size / 4 % 2), 0);
#else
    // Whole assembly, and the first component picked out of it.
    read_as(read_catasm_gco, path, static_cast<int>(size / 4 % 2), size % 7 == 0 ? 1 : 0);
#endif
    return 0;
}
