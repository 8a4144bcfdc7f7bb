// Which structural record (set or workspace) owns an element, and an
// element's ident as ASCII text: the two small queries that the set and tag
// masks, the layer filter, the "TAG" attributes and the progress lines of
// the readers make on every element. Every ring and chain walk is bounded by
// the model's max index records.
#include "catia4/read/cat_traverse.h"

#include <cstring>

#include "catia4/read/cat_model.h"

namespace {

constexpr int SET_SUBTYPE_FIRST = 35;
constexpr int SET_SUBTYPE_LAST = 37;

bool is_set_subtype(int subtype)
{
    return subtype >= SET_SUBTYPE_FIRST && subtype <= SET_SUBTYPE_LAST;
}

int set_kind_of(int subtype)
{
    return 1 << (subtype - SET_SUBTYPE_FIRST);
}

// Raw type byte and subtype of the INDEX record at a byte address.
bool record_type(int address, int *type, int *subtype)
{
    int number = 0;
    return get_index_type_info(address, type, subtype, &number) == 0;
}

// The owning structural record found on the element's own ring.
int walk_element_ring(int own, int *owner, int *set, int *kind)
{
    int record = own;
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        record = get_next_index_in_ring(record);
        if (record < 0) return CAT_IER_BROKEN;
        if (record == own) return 0;
        int type = 0, subtype = 0;
        if (!record_type(record, &type, &subtype)) return CAT_IER_BROKEN;
        if (type != 0) continue;
        if (subtype == 0 || subtype == 128) {
            *owner = record;
            return 0;
        }
        if (is_set_subtype(subtype)) {
            *owner = record;
            *set = record;
            *kind = set_kind_of(subtype);
            return 0;
        }
    }
    return CAT_IER_BOUND;
}

// From an owning workspace record, the set record its link-1 chain leads to.
int follow_owner_chain(int owner, int *set, int *kind)
{
    int record = owner;
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        record = get_index_link_addr(record, 1);
        if (record == -2) return CAT_IER_BROKEN;
        // No link 1, a null link or the chain back at its start: no set.
        if (record <= 0 || record == owner) return 0;
        int type = 0, subtype = 0;
        if (!record_type(record, &type, &subtype)) return CAT_IER_BROKEN;
        if (type == 0 && is_set_subtype(subtype)) {
            *set = record;
            *kind = set_kind_of(subtype);
            return 0;
        }
    }
    return CAT_IER_BOUND;
}

}  // namespace

void get_ent_set(const int *element, int *set, int *kind, int *owner, int *type_info, int *ier)
{
    *ier = 0;
    int owner_address = -1;
    int set_address = -2;
    const int data = get_elem_data_addr(*element);
    const int own = data < 0 ? -2 : get_elem_index_addr(data);
    int own_type = 0, own_subtype = 0;
    if (own >= 0 && record_type(own, &own_type, &own_subtype)) *type_info = own_type;

    if (cat_debug_level == -1 || *kind != -1) {
        if (own < 0) *ier = CAT_IER_BROKEN;
        else *ier = walk_element_ring(own, &owner_address, &set_address, kind);
    } else {
        // The ring start that the entity search passed last.
        int start = 0;
        get_workspace_start(&start);
        owner_address = start > 0 ? 4 * start : -1;
        int type = 0, subtype = 0;
        if (owner_address >= 0 && record_type(owner_address, &type, &subtype) && is_set_subtype(subtype)) {
            set_address = owner_address;
            *kind = set_kind_of(subtype);
        }
    }
    if (*ier == 0 && owner_address >= 0 && owner_address != set_address)
        *ier = follow_owner_chain(owner_address, &set_address, kind);

    if (owner_address >= 0) {
        const int owner_data = get_index_data_addr(owner_address);
        *owner = owner_data >= 0 ? owner_data / 8 + 1 : -1;
    } else {
        *owner = -1;
    }
    *set = set_address / 8 + 1;
}

void get_ent_ident(const int *element, int *length, char *text, int *ier)
{
    // The caller's buffer holds 81 bytes: 80 characters and the NUL.
    char buffer[CAT_TITLE_SIZE];
    int n = 0;
    read_ent_ident(element, &n, buffer, CAT_TITLE_SIZE - 1, ier);
    if (*ier != 0 || n <= 0) {
        *length = 0;
        text[0] = '\0';
        return;
    }
    if (cat_mvs_part == 1) convert_ebcdic_ascii(buffer, n, 0);
    std::memcpy(text, buffer, static_cast<size_t>(n));
    text[n] = '\0';
    *length = n;
}
