// Named sets of a CATIA V4 model as entity attributes: after the read, every
// entity made from a member of a named set gets the set's name as its "SET"
// attribute. The set ring and every member ring are walked with bounds: at
// most 1000 sets, and per set at most the workspace's element count.
#include "catia4/read/cat_traverse.h"

#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"
#include "runtime/progress.h"

namespace {

constexpr int MAX_SETS = 1000;

// The set's ident without trailing blanks and NULs; empty when unreadable.
void set_name(int set, char *name)
{
    int length = 0, ier = 0;
    get_ent_ident(&set, &length, name, &ier);
    if (ier != 0 || length <= 0) {
        name[0] = '\0';
        return;
    }
    size_t n = static_cast<size_t>(length);
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
    name[n] = '\0';
}

// The master workspace "*MASTER " (its name with the blanks stripped).
bool is_master_name(const char *name)
{
    return std::strncmp(name, "*MASTER", 7) == 0 && (name[7] == ' ' || name[7] == '\0');
}

void name_members(int model, int set, const char *name, GCO_block_struct *block, int count)
{
    int member = 0;
    for (int k = 0; k < count; ++k) {
        int next = 0, end = 0, ier = 0;
        next_set_member(&model, &set, &member, &next, &end, &ier);
        if (end || ier != 0) return;
        for (int id = 0; id < block->num_ents; ++id) {
            if (block->gco_data[id].he_id != next) continue;
            add_set_attribute(block->gco_data, id, name);
            print_progress_read("Add entity gco id %d to set name %s\n", id, name);
        }
        member = next;
    }
}

}  // namespace

int read_sets_gco(int model, GCO_block_struct *block, int count)
{
    const int zero = 0;
    int first = 0, end = 0, ier = 0;
    next_workspace_set(&model, &zero, &first, &end, &ier);
    int set = first;
    int examined = 0;
    bool complete = false;
    while (examined < MAX_SETS && ier == 0 && !end) {
        ++examined;
        char name[CAT_TITLE_SIZE];
        set_name(set, name);
        if (name[0] && !is_master_name(name)) name_members(model, set, name, block, count);
        int next = 0;
        next_workspace_set(&model, &set, &next, &end, &ier);
        // The ring of sets ends where it began.
        if (next == first) {
            complete = true;
            break;
        }
        set = next;
    }
    if (examined >= MAX_SETS && !complete && ier == 0 && !end) print_progress_error("Error: Exceeded max set\n");
    return 0;
}

int read_fea_gco(int model, GCO_block_struct *block, int count)
{
    (void)model;
    (void)block;
    (void)count;
    print_progress_info("FEA Read capability is not available with this API\n");
    return 0;
}
