// The relocation list of a model made from a start part and the order of
// the copying steps.
#include "catia4/write/records/model/startpart_copies.h"

#include <cstdlib>

#include "catia4/write/catia_writer.h"

// Keeps a growing list of position pairs in catia_writer and runs the steps that copy a start
// part's records. The list is one flat array, old position then new, while count and capacity are
// in pairs, so the 20 integers allocated here hold 10. It has to be started before pairs are
// added, and filled before the copying, where the draft and set ring steps receive it.
int start_startpart_relocations(void)
{
    Catia_writer &w = catia_writer;
    free_startpart_relocations();
    w.relocations = static_cast<int32_t *>(calloc(20, sizeof(int32_t)));
    if (!w.relocations) return 4;
    w.relocation_capacity = 10;
    return 0;
}

int add_startpart_relocation(int32_t old_position, int32_t new_position)
{
    Catia_writer &w = catia_writer;
    // Without a started list the pair is dropped and the call still succeeds.
    if (!w.relocations) return 0;
    if (w.relocation_count >= w.relocation_capacity) {
        const int capacity = 2 * w.relocation_capacity;
        // Doubling 10 pairs asks for 40 integers. The result goes to a temporary, so a failure
        // leaves the old list whole.
        auto grown = static_cast<int32_t *>(realloc(w.relocations, sizeof(int32_t) * 2 * size_t(capacity)));
        if (!grown) return 4;
        w.relocations = grown;
        w.relocation_capacity = capacity;
    }
    w.relocations[2 * w.relocation_count] = old_position;
    w.relocations[2 * w.relocation_count + 1] = new_position;
    ++w.relocation_count;
    return 0;
}

void free_startpart_relocations(void)
{
    Catia_writer &w = catia_writer;
    free(w.relocations);
    w.relocations = nullptr;
    w.relocation_count = w.relocation_capacity = 0;
}

int copy_startpart_records(FILE *data, FILE *index)
{
    Catia_writer &w = catia_writer;
    // Each step adds its own base to its failure, so the code names the
    // step that stopped the sequence.
    static const int bases[6] = {1000, 2000, 3000, 6000, 4000, 5000};
    for (int step = 0; step < 6; ++step) {
        int status = 0;
        switch (step) {
        case 0: status = copy_model_ring(data, index); break;
        case 1: status = copy_stp_drafts(data, index, w.relocation_capacity, &w.relocation_count, w.relocations); break;
        case 2: status = copy_workspace_ring(data, index); break;
        case 3: status = copy_symbol_ring(data, index); break;
        case 4: status = copy_type45_ring(data, index); break;
        default: status = copy_set_ring(data, index, w.relocation_capacity, &w.relocation_count, w.relocations); break;
        }
        // A status of 4 from the symbol ring comes back as 6004. Bases are matched by position, so
        // reordering the cases means reordering them too.
        if (status != 0) return status + bases[step];
    }
    return 0;
}
