// The model entries of a CATIA V4 session: the name and placement of one
// entry taken from its data record, and the pointer of the entry that
// follows it in the session's chain.
#include "catia4/read/cat_assembly.h"

#include "catia4/read/cat_model.h"

namespace {

constexpr int PLACEMENT_SUBRECORD = 8385;
constexpr size_t PLACEMENT_OFFSET = 48;   // from the sub-record's head
constexpr size_t PLACEMENT_BYTES = 12 * 8;

// A placement real in the session's own form. The session file layer keeps
// its encoding apart from the model files' part kind: the mvs word, or the
// last model read, sets that one, and neither says how the session was
// written.
double session_real(const unsigned char *p)
{
    return ses_ebcdic_session == 1 ? ibm_to_ieee_double(p) : read_be_double(p);
}

}  // namespace

void init_component_transform(double transform[12])
{
    for (int k = 0; k < 12; ++k) transform[k] = 0.0;
    transform[0] = transform[4] = transform[8] = 1.0;
}

Ses_record ses_entry_data_rec(const Ses_record &index_record, int index_pointer, int direct)
{
    if (direct) return ses_read_data_rec(ses_byte(index_record, 22) * 256 + ses_byte(index_record, 24));
    // Each step moves forward through the area, so the walk ends with it.
    int p = 1;
    for (;;) {
        Ses_record data = ses_read_data_rec(p);
        if (data.empty()) return {};
        if (ses_data_rec_id(data) == index_pointer) return data;
        const int next = ses_next_data_rec(p, data);
        if (next <= p) return {};
        p = next;
    }
}

int ses_fill_model_entry(const Ses_record_map &list, int direct, int position, Ses_model_entry *entry)
{
    entry->name.clear();
    init_component_transform(entry->transform);
    if (position < 0 || static_cast<size_t>(position) >= list.size() || list[static_cast<size_t>(position)] <= 0)
        return -1;
    const int pointer = list[static_cast<size_t>(position)];
    const Ses_record index = ses_read_index_rec(pointer);
    if (index.empty()) return -1;
    const int next = direct ? ses_byte(index, 30) * 256 + ses_byte(index, 32) : ses_be16(index, 30);

    // An entry whose data record is missing keeps no name and the identity.
    const Ses_record data = ses_entry_data_rec(index, pointer, direct);
    if (data.empty()) return next;
    entry->name = ses_data_rec_name(data);
    Ses_subrecord placement;
    if (ses_find_subrecord(data, PLACEMENT_SUBRECORD, &placement)) {
        // A placement sub-record too short for its twelve reals is damaged:
        // the bytes behind it belong to the next sub-record, so the entry
        // keeps the identity.
        const size_t at = placement.head + PLACEMENT_OFFSET;
        const bool inside = placement.length > 0 && at + PLACEMENT_BYTES <= data.size() &&
                            PLACEMENT_OFFSET + PLACEMENT_BYTES <= 8 * static_cast<size_t>(placement.length);
        if (inside)
            for (int k = 0; k < 12; ++k) entry->transform[k] = session_real(data.data() + at + 8 * k);
    }
    return next;
}
