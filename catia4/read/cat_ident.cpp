// Which structural record (set or workspace) owns an element, and an
// element's ident as ASCII text: the two small queries that the set and tag
// masks, the layer filter, the "TAG" attributes and the progress lines of
// the readers make on every element. Every ring and chain walk is bounded by
// the model's max index records.
#include "catia4/read/cat_traverse.h"

#include <algorithm>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read_state.h"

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

// ---- the memo of ring walks ------------------------------------------------------------------

// How the walk from a record ends. A walk from a record on the path of
// another walk ends where that walk ended, so one walk over a ring answers
// for every record it passed: a ring of n elements costs n steps, not n^2/2.
enum Ring_end : int8_t {
    RING_PENDING = 0,  // on the path of the walk under way
    RING_UNKNOWN,      // passed by a walk the bound cut short: no answer kept
    RING_OWNER,        // a structural record, distance steps on
    RING_BROKEN,       // a link or a record that cannot be read, distance steps on
    RING_CYCLE,        // back at the record after distance steps with no owner
    RING_LOOP,         // runs into a cycle that never comes back to it
};

Ring_owner_memo &ring_memo = cat_read_state.model.ring_owners;

constexpr size_t RING_MEMO_FIRST_SLOTS = 1024;

// Slots by the record's double word within runs of 4096, the runs scattered
// by a multiplicative hash: the records of a ring lie mostly in address
// order, so a walk reads its slots one after the other, while no choice of
// addresses lines up the runs into one long cluster.
size_t ring_slot_of(int record, size_t mask)
{
    const unsigned long long word = static_cast<unsigned>(record) >> 3;
    const unsigned long long run = ((word >> 12) * 0x9E3779B97F4A7C15ull) >> 24;
    return static_cast<size_t>((run << 12) | (word & 4095)) & mask;
}

// The memo as it stands for the blocks now held; emptied when they changed.
void refresh_ring_memo(void)
{
    const unsigned long long generation = cat_block_generation();
    if (ring_memo.generation == generation && ring_memo.max_index_records == cat_model_state.max_index_records)
        return;
    ring_memo.generation = generation;
    ring_memo.max_index_records = cat_model_state.max_index_records;
    ring_memo.used = 0;
    ring_memo.chain_valid = false;
    ring_memo.data_valid = false;
    ring_memo.slots.assign(ring_memo.slots.empty() ? 0 : RING_MEMO_FIRST_SLOTS, Ring_owner_entry{-1, 0, 0, 0, 0, 0});
}

Ring_owner_entry *find_ring_entry(int record)
{
    if (ring_memo.slots.empty()) return nullptr;
    const size_t mask = ring_memo.slots.size() - 1;
    for (size_t at = ring_slot_of(record, mask);; at = (at + 1) & mask) {
        Ring_owner_entry &e = ring_memo.slots[at];
        if (e.record == record) return &e;
        if (e.record < 0) return nullptr;
    }
}

void grow_ring_memo(void)
{
    std::vector<Ring_owner_entry> old(std::max(RING_MEMO_FIRST_SLOTS, 2 * ring_memo.slots.size()),
                                      Ring_owner_entry{-1, 0, 0, 0, 0, 0});
    old.swap(ring_memo.slots);
    const size_t mask = ring_memo.slots.size() - 1;
    for (const Ring_owner_entry &e : old) {
        if (e.record < 0) continue;
        size_t at = ring_slot_of(e.record, mask);
        while (ring_memo.slots[at].record >= 0) at = (at + 1) & mask;
        ring_memo.slots[at] = e;
    }
}

// The slot of a record not in the memo, taken as pending; the path keeps it.
void add_pending_ring_entry(int record)
{
    if (2 * (ring_memo.used + 1) > ring_memo.slots.size()) {
        // Slots move when the table grows: the path holds records, not slots.
        grow_ring_memo();
    }
    const size_t mask = ring_memo.slots.size() - 1;
    size_t at = ring_slot_of(record, mask);
    while (ring_memo.slots[at].record >= 0) at = (at + 1) & mask;
    ring_memo.slots[at] = Ring_owner_entry{record, 0, 0, RING_PENDING, 0, 1};
    ++ring_memo.used;
    ring_memo.path.push_back(static_cast<size_t>(record));
}

// Gives every record of the path (position i, 0 the walk's start) the
// walk's end, total steps from the start.
void settle_ring_path(Ring_end end, int owner, int kind, int total)
{
    for (size_t i = 0; i < ring_memo.path.size(); ++i) {
        Ring_owner_entry *e = find_ring_entry(static_cast<int>(ring_memo.path[i]));
        if (!e) continue;
        e->end = end;
        e->owner = owner;
        e->kind = static_cast<int8_t>(kind);
        e->distance = end == RING_CYCLE ? total : total - static_cast<int>(i);
    }
    ring_memo.path.clear();
}

// A walk that ran into a cycle of its own path at position first: the
// records from there on lie on a cycle without owner, those before it lead
// into that cycle and never come back.
void settle_looping_path(size_t first)
{
    const int length = static_cast<int>(ring_memo.path.size() - first);
    for (size_t i = 0; i < ring_memo.path.size(); ++i) {
        Ring_owner_entry *e = find_ring_entry(static_cast<int>(ring_memo.path[i]));
        if (!e) continue;
        e->end = i < first ? RING_LOOP : RING_CYCLE;
        e->distance = i < first ? 0 : length;
    }
    ring_memo.path.clear();
}

// A walk's answer from what a record of its path, after steps steps, ends
// on: that record's end, or the bound when the whole walk would pass it.
int ring_answer(const Ring_owner_entry &e, int steps, int *owner, int *set, int *kind)
{
    const long long total = static_cast<long long>(steps) + e.distance;
    switch (e.end) {
    case RING_OWNER:
        if (total > cat_model_state.max_index_records) return CAT_IER_BOUND;
        *owner = e.owner;
        if (e.kind != 0) {
            *set = e.owner;
            *kind = e.kind;
        }
        return 0;
    case RING_BROKEN: return total > cat_model_state.max_index_records ? CAT_IER_BOUND : CAT_IER_BROKEN;
    case RING_CYCLE:
        // Only the record's own cycle comes back to it: entered from
        // outside, a cycle is walked until the bound.
        if (steps == 0) return total > cat_model_state.max_index_records ? CAT_IER_BOUND : 0;
        return CAT_IER_BOUND;
    default: return CAT_IER_BOUND;
    }
}

// The position of a record on the path of the walk under way.
size_t ring_path_position(int record)
{
    for (size_t i = 0; i < ring_memo.path.size(); ++i)
        if (ring_memo.path[i] == static_cast<size_t>(record)) return i;
    return ring_memo.path.size();
}

// A walk back at its start own after length steps: own's walk found no
// owner, but the start's own type was never read, and the walks of the
// other records of the cycle pass it: they end on it where it is
// structural or cannot be read.
void settle_closed_ring(int own, int length)
{
    int type = 0, subtype = 0;
    const bool readable = record_type(own, &type, &subtype);
    const bool structural = readable && type == 0 && (subtype == 0 || subtype == 128 || is_set_subtype(subtype));
    if (!readable)
        settle_ring_path(RING_BROKEN, own, 0, length);
    else if (structural)
        settle_ring_path(RING_OWNER, own, is_set_subtype(subtype) ? set_kind_of(subtype) : 0, length);
    else
        settle_ring_path(RING_CYCLE, 0, 0, length);
    Ring_owner_entry *start = find_ring_entry(own);
    start->end = RING_CYCLE;
    start->owner = 0;
    start->kind = 0;
    start->distance = length;
    start->passable = readable && !structural;
}

// Takes a record onto the path of the walk under way as pending.
void take_onto_ring_path(int record, Ring_owner_entry *e)
{
    if (!e) {
        add_pending_ring_entry(record);
        return;
    }
    e->end = RING_PENDING;
    e->passable = 1;
    ring_memo.path.push_back(static_cast<size_t>(record));
}

// The owning structural record found on the element's own ring: the first
// structural record after the element's own, with the memo of earlier
// walks taking over where this walk meets a record they passed.
int walk_element_ring(int own, int *owner, int *set, int *kind)
{
    refresh_ring_memo();
    ring_memo.path.clear();
    Ring_owner_entry *start = find_ring_entry(own);
    if (start && start->end != RING_PENDING && start->end != RING_UNKNOWN)
        return ring_answer(*start, 0, owner, set, kind);
    // The walk never reads its start's own type: the start is not known to
    // be a record that other walks pass.
    take_onto_ring_path(own, start);
    find_ring_entry(own)->passable = 0;
    int record = own;
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        record = get_next_index_in_ring(record);
        ++ring_memo.steps;
        if (record < 0) {
            settle_ring_path(RING_BROKEN, -1, 0, step + 1);
            return CAT_IER_BROKEN;
        }
        if (record == own) {
            settle_closed_ring(own, step + 1);
            return 0;
        }
        Ring_owner_entry *e = find_ring_entry(record);
        if (e && e->end == RING_PENDING) {
            // Back on this walk's own path, not at its start: it never ends.
            settle_looping_path(ring_path_position(record));
            return CAT_IER_BOUND;
        }
        const bool known = e && e->end != RING_UNKNOWN;
        if (!known || !e->passable) {
            int type = 0, subtype = 0;
            if (!record_type(record, &type, &subtype)) {
                settle_ring_path(RING_BROKEN, record, 0, step + 1);
                return CAT_IER_BROKEN;
            }
            if (type == 0 && (subtype == 0 || subtype == 128 || is_set_subtype(subtype))) {
                const int set_kind = is_set_subtype(subtype) ? set_kind_of(subtype) : 0;
                settle_ring_path(RING_OWNER, record, set_kind, step + 1);
                *owner = record;
                if (set_kind != 0) {
                    *set = record;
                    *kind = set_kind;
                }
                return 0;
            }
            if (known) e->passable = 1;
        }
        if (known) {
            // The rest of the walk is the one that record's walk made, unless
            // that walk ended on this walk's start, where this one stops.
            const Ring_owner_entry seen = *e;
            if ((seen.end == RING_OWNER || seen.end == RING_BROKEN) && seen.owner == own) {
                const long long length = static_cast<long long>(step) + 1 + seen.distance;
                if (length > cat_model_state.max_index_records) {
                    settle_ring_path(RING_UNKNOWN, 0, 0, 0);
                    return CAT_IER_BOUND;
                }
                settle_closed_ring(own, static_cast<int>(length));
                return 0;
            }
            const int code = ring_answer(seen, step + 1, owner, set, kind);
            if (seen.end == RING_CYCLE || seen.end == RING_LOOP)
                settle_ring_path(RING_LOOP, 0, 0, 0);
            else if (code == CAT_IER_BOUND)
                settle_ring_path(RING_UNKNOWN, 0, 0, 0);
            else
                settle_ring_path(static_cast<Ring_end>(seen.end), seen.owner, seen.kind, step + 1 + seen.distance);
            return code;
        }
        take_onto_ring_path(record, e);
    }
    settle_ring_path(RING_UNKNOWN, 0, 0, 0);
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

// The chain from an owner, kept for the owner asked last: the elements of
// a workspace ask it one after the other.
int follow_owner_chain_once(int owner, int *set, int *kind)
{
    refresh_ring_memo();
    Ring_owner_memo &m = ring_memo;
    if (!m.chain_valid || m.chain_owner != owner) {
        m.chain_set = -2;
        m.chain_kind = 0;
        m.chain_code = follow_owner_chain(owner, &m.chain_set, &m.chain_kind);
        m.chain_owner = owner;
        m.chain_valid = true;
    }
    if (m.chain_set != -2) {
        *set = m.chain_set;
        *kind = m.chain_kind;
    }
    return m.chain_code;
}

// The DATA address of the owner asked last.
int owner_data_address_once(int owner)
{
    refresh_ring_memo();
    Ring_owner_memo &m = ring_memo;
    if (!m.data_valid || m.data_owner != owner) {
        m.data_address = get_index_data_addr(owner);
        m.data_owner = owner;
        m.data_valid = true;
    }
    return m.data_address;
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
        // The ring start that the entity search passed last, as a word
        // index: 0 is the first INDEX record, a workspace's start like any
        // other.
        int start = 0;
        get_workspace_start(&start);
        owner_address = start >= 0 ? 4 * start : -1;
        int type = 0, subtype = 0;
        if (owner_address >= 0 && record_type(owner_address, &type, &subtype) && is_set_subtype(subtype)) {
            set_address = owner_address;
            *kind = set_kind_of(subtype);
        }
    }
    if (*ier == 0 && owner_address >= 0 && owner_address != set_address)
        *ier = follow_owner_chain_once(owner_address, &set_address, kind);

    if (owner_address >= 0) {
        const int owner_data = owner_data_address_once(owner_address);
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
