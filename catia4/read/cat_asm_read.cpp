// The read-leg entries for CATIA V4 assembly and session inputs: each
// prepares the block's slots, reads the file (which reads and ends every
// model it references), and resolves the dittos into placed copies of their
// details unless the run keeps the ditto structure.
#include "catia4/read/cat_read.h"

#include <cstdlib>

#include "brep/explode.h"
#include "catia4/read/cat_assembly.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr int FIRST_SLOTS = 1000;

// The block's first slots, all vacant; false when there is no memory.
bool allocate_read_slots(GCO_block_struct *block)
{
    Gco_data *slots = static_cast<Gco_data *>(std::malloc(FIRST_SLOTS * sizeof(Gco_data)));
    if (!slots) return false;
    for (int i = 0; i < FIRST_SLOTS; ++i) slots[i] = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
    std::free(block->gco_data);
    block->gco_data = slots;
    block->num_ents = 0;
    block->nalloc = FIRST_SLOTS;
    return true;
}

void explode_read_dittos(GCO_block_struct *block)
{
    translator_options.ditto_structure = 0;
    if (explode_dittos(block) != 0) print_progress_error("Error in Exploding structure\n");
}

}  // namespace

int read_catasm_gco(const char *name, GCO_block_struct *block)
{
    Translator_options &o = translator_options;
    const int remembered = o.ditto_structure;
    if (o.component == 1 || o.component == 2) o.ditto_structure = o.struct_read = 0;
    else if (o.component == 3) o.ditto_structure = o.struct_read = 1;
    component_pending = 1;
    inside_component = 0;
    if (!allocate_read_slots(block)) {
        print_progress_error("Error in memory allocation for CATASM read - insufficient memory\n");
        return 0;
    }
    free_search_path(&catia_search_path);
    last_model_path.clear();
    if (remembered == 0) o.ditto_structure = 1;
    read_assembly_file(nullptr, name, nullptr, 1, block);
    if (remembered == 0) explode_read_dittos(block);
    return 0;
}

int read_catses_gco(const char *name, GCO_block_struct *block)
{
    Translator_options &o = translator_options;
    const int remembered = o.ditto_structure;
    if (!allocate_read_slots(block)) {
        print_progress_error("Error in memory allocation for CATSES read - insufficient memory\n");
        return 0;
    }
    free_search_path(&catia_search_path);
    o.ditto_structure = 1;
    read_session_file(name, 1, block);
    o.ditto_structure = remembered;
    if (remembered == 0) explode_read_dittos(block);
    return 0;
}
