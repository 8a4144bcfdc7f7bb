// The values of the fillets and chamfers of the CSG solid being read: one
// node per fillet or chamfer primitive, in reading order, that the edge pick
// resolution and the history post-processing look up by the psol's GCO id.
// The list lives from the start of a solid's primitives to the end of its
// post-processing; nothing survives into the next solid.
#include "catia4/read/cat_features.h"
#include "catia4/read/cat_read_state.h"

#include <cstdlib>

#include "catia4/read/cat_solids.h"
#include "runtime/progress.h"

fillet_chamfer_node *&fillet_chamfer_list = cat_read_state.solids.fillet_chamfer_list;

fillet_chamfer_node *append_fillet_chamfer_node(int kind, int feature_id)
{
    auto *node = static_cast<fillet_chamfer_node *>(std::calloc(1, sizeof(fillet_chamfer_node)));
    if (!node) return nullptr;
    node->kind = kind;
    node->feature_id = feature_id;
    fillet_chamfer_node **tail = &fillet_chamfer_list;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return node;
}

fillet_chamfer_node *find_fillet_chamfer_node(int feature_id)
{
    for (fillet_chamfer_node *node = fillet_chamfer_list; node; node = node->next)
        if (node->feature_id == feature_id) return node;
    print_progress_error("ERROR  : fillet/chamfer not found \n");
    return nullptr;
}

void free_fillet_chamfer_records(void)
{
    while (fillet_chamfer_list) {
        fillet_chamfer_node *next = fillet_chamfer_list->next;
        std::free(fillet_chamfer_list->radii);
        std::free(fillet_chamfer_list->offsets1);
        std::free(fillet_chamfer_list->offsets2);
        std::free(fillet_chamfer_list->angles);
        std::free(fillet_chamfer_list->numbers);
        std::free(fillet_chamfer_list->edges);
        std::free(fillet_chamfer_list);
        fillet_chamfer_list = next;
    }
}
