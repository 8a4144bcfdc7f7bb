// The set rings of a CATIA V4 workspace, stepped through one set or one
// member at a time, and the set-name attribute that an entity read from a
// member carries. The caller carries the current set and member; nothing is
// kept between calls. Every link is checked, and a member ring is walked at
// most as often as the model has INDEX records.
#include "catia4/read/cat_decode.h"

#include "catia4/read/cat_model.h"
#include "gco/gco.h"

namespace {

constexpr int SET_ATTRIBUTE_CODE = 11001;
constexpr int SET_RING_WORD = 11;
constexpr int MEMBER_RING_WORD = 7;

int record_limit(void)
{
    return cat_model_state.max_index_records > 0 ? cat_model_state.max_index_records : 1;
}

}  // namespace

void next_workspace_set(const int *model, const int *current, int *next, int *end, int *ier)
{
    *end = 0;
    *ier = 0;
    set_current_model(model, nullptr, ier);
    if (*ier != 0) return;
    const int workspace = pointer_word_index(cat_model_state.current_workspace);
    const int start = *current == 0 ? workspace : get_elem_index_word(*current);
    const int reached = start >= 0 ? get_index_ptr(start, SET_RING_WORD) : -1;
    if (workspace < 0 || reached < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    if (reached == workspace) *end = 1;
    else *next = get_index_elem_number_at(reached);
}

void next_set_member(const int *model, const int *set, const int *current, int *next, int *end, int *ier)
{
    (void)model;
    *end = 0;
    *ier = 0;
    const int start = get_elem_index_word(*current != 0 ? *current : *set);
    int reached = start >= 0 ? get_index_ptr(start, MEMBER_RING_WORD) : -1;
    if (reached < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    const int limit = record_limit() - 1;
    for (int step = 0; step < limit; ++step) {
        const int type = get_elem_type(reached);
        if (type == 0) {
            *end = 1;
            return;
        }
        if (type > 0) {
            *next = get_index_elem_number_at(reached);
            return;
        }
        reached = get_index_ptr(reached, MEMBER_RING_WORD);
        if (reached < 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
    }
}

int add_set_attribute(Gco_data *gco_data, int id, const char *name)
{
    int position = 0;
    if (gco_data[id].attributes && find_attribute(gco_data, id, SET_ATTRIBUTE_CODE, &position) == 0) return -2;
    Gco_attributes *list = create_attributes(1900, 1, SET_ATTRIBUTE_CODE, ATTR_UNKNOWN, "SET", 't', 1, name);
    if (!list) return -1;
    Gco_attributes *result = gco_data[id].attributes ? modify_attributes(&gco_data[id].attributes, 'c', &list)
                                                     : modify_attributes(&gco_data[id].attributes, '=', &list);
    free_attributes(&list);
    return result ? 0 : -1;
}
