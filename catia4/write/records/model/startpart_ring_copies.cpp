// What a new model inherits from its STARTPART beyond the initial records:
// the model ring's standards, the drafts and their views, the master
// workspace's planes, the subtype-38 and subtype-45 rings, the set ring and
// the chain of standards with their members. Every copy is a new record
// pair with new positions; links between copied records follow them.
//
// The STARTPART is untrusted: every ring walk and index scan stops at a
// record it has met before and after at most one step per five units of the
// index section (no index record is shorter), as an unreadable record does.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/model/initial_records.h"
#include "catia4/write/records/model/startpart_copies.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "runtime/progress.h"

using namespace cat_record;

namespace {

// These two are positions in the new index stream. Links to the STARTPART's master workspace are
// redirected to 11, and the first copied standard is chained behind the record at 28, so both must
// agree with where the initial records stand.
constexpr int MASTER_WORKSPACE = 11;
constexpr int SET_RECORD = 28;
// The master workspace record's link 1 as a 1-based index stream word.
constexpr long MASTER_LINK1_WORD = 31;
// Indexes into startpart.ira, read through slot(). The entries are STARTPART positions, so they
// may be compared with old positions but not written into a copy.
constexpr int SLOT_MODEL = 0, SLOT_WORKSPACE = 2, SLOT_DRAFT = 3, SLOT_VIEW = 4, SLOT_SET = 5, SLOT_PLANE = 7;

// State shared between the steps: the symbol ring's copy fills symbol_relocations and the set
// ring's copy looks its links up there, so the symbol ring has to be copied first.
constexpr Startpart_copy_lists &copy_lists = catia_write_state.startpart_copies;

// Records are big-endian. Each high byte is widened to uint32_t before the shift, because shifting
// a byte of 128 or more by 24 as an int would reach the sign bit.
uint32_t get32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
int get16(const uint8_t *p) { return (p[0] << 8) | p[1]; }

// One STARTPART record pair in memory, its index record at its full length.
struct Stp_pair {
    // Both buffers are owned by the pair and come from the C allocator. A null index means nothing
    // was read; a null data means the data record was not asked for or could not be had.
    uint8_t *index = nullptr;
    int index_bytes = 0;
    uint8_t *data = nullptr;
    int data_bytes = 0;
    // The position in the STARTPART. It stays the key for link comparisons after the index record
    // has been given its new position.
    int old_position = 0;
    int type = -1, subtype = -1;
    Stp_pair() = default;
    // Copying is disabled because two pairs holding the same buffers would free them twice.
    Stp_pair(const Stp_pair &) = delete;
    Stp_pair &operator=(const Stp_pair &) = delete;
    ~Stp_pair()
    {
        free(index);
        free(data);
    }
    int links() const { return index ? get16(index + IX_LINK_COUNT) : 0; }
    // Links count from 1 and are not range-checked here, so callers stay within 1 to links(). Only
    // the pointer bits are returned; the remaining bits of the word are a kind that set_link
    // preserves.
    int link(int i) const { return int(get32(index + IX_FIRST_LINK + 4 * (i - 1)) & POINTER_MASK); }
    void set_link(int i, int position)
    {
        const uint32_t kind = get32(index + IX_FIRST_LINK + 4 * (i - 1)) & ~POINTER_MASK;
        put_be32(index, IX_FIRST_LINK + 4 * (i - 1), kind | (uint32_t(position) & POINTER_MASK));
    }
    // Needs a pair whose index record was read, as the pointer is passed on without a null check,
    // unlike in links().
    int ring_next() const { return stp_index_ring_next(index); }
};

// Reads the index record at position (and its data record when with_data);
// false when the index record cannot be had. A pair whose data record is
// wanted but missing keeps data null.
bool read_pair(int position, Stp_pair &p, bool with_data = true)
{
    // Frees what an earlier read left, so one pair can be reused. After a failure both pointers
    // are null but old_position already holds the new request.
    free(p.index);
    free(p.data);
    p.index = p.data = nullptr;
    p.index_bytes = p.data_bytes = 0;
    p.old_position = position;
    uint8_t *head = stp_read_index_record(position);
    if (!head) return false;
    const int links = get16(head + IX_LINK_COUNT);
    // Links take four bytes each and are padded to a multiple of eight: 3 links give 40 + 8 * 2 =
    // 56 bytes, the same as 4 links.
    const int read_bytes = 40 + (links > 0 ? 8 * ((links + 1) / 2) : 0);
    const int bytes = 8 * get16(head + IX_LENGTH);
    // A record shorter than its own links is damaged.
    if (bytes < read_bytes) {
        free(head);
        return false;
    }
    // The copy is allocated at the record's stated length and zeroed, since only the fixed part
    // and the links are taken from head. With a length of 9 units and 3 links, 56 of 72 bytes are
    // copied and 16 stay zero.
    p.index = static_cast<uint8_t *>(calloc(size_t(bytes), 1));
    if (!p.index) {
        free(head);
        return false;
    }
    memcpy(p.index, head, size_t(read_bytes));
    free(head);
    p.index_bytes = bytes;
    stp_index_type(p.index, &p.type, &p.subtype);
    if (with_data) p.data = stp_read_data_record(stp_index_data_ptr(p.index), &p.data_bytes);
    return true;
}

// The new positions of a copy, and its sequence number unless kept.
int copy_common_fields(Stp_pair &p, bool new_sequence = true)
{
    // Needs both records loaded. The counters are only read here and move on in append_copy, so
    // nothing else may be appended between the two calls or the stored positions would be wrong.
    // Links are left for the caller to move.
    Catia_writer &w = catia_writer;
    put_be32(p.index, IX_DATA, uint32_t(w.data_words));
    put_be32(p.index, IX_OWN_POSITION, uint32_t(w.index_words));
    put_be32(p.data, DA_INDEX_POSITION, uint32_t(w.index_words));
    if (new_sequence) put_be32(p.data, DA_SEQUENCE, uint32_t(w.sequence_number++));
    return w.index_words;
}

// Writes the data record first and the index record only if that succeeded. Both writes advance
// the writer's counters, so a caller that needs the copy's position must take it before this call.
int append_copy(FILE *data, FILE *index, const Stp_pair &p)
{
    int s = write_data_record(data, p.data, p.data_bytes);
    if (s == 0) s = write_index_record(index, p.index, p.index_bytes);
    return s;
}

void renumber_for_drafts(Stp_pair &p)
{
    // With drafts written, numbers carried over from the STARTPART move up by one, so 3 becomes 4.
    // Callers do this before they read IX_NUMBER or append the copy.
    if (catia_writer.drafts_written) put_be16(p.index, IX_NUMBER, get16(p.index + IX_NUMBER) + 1);
}

// Bounded walks. The visit function answers false to end the walk.
long walk_limit()
{
    // The index length is in bytes and a unit is eight of them: 4000 bytes are 500 units, which
    // allows 101 steps.
    const long units = long(startpart.index_length / 8);
    return units / 5 + 1;
}

// The positions met in one walk, searched linearly. Each walk needs a fresh object, or a ring
// visited earlier would seem to be already finished.
struct Visited {
    std::vector<int> seen;
    bool first_visit(int position)
    {
        for (int s : seen)
            if (s == position) return false;
        seen.push_back(position);
        return true;
    }
};

// The ring from `from` on, up to (not including) `stop`.
template <typename F> void walk_ring(int from, int stop, F visit)
{
    Visited visited;
    long steps = walk_limit();
    for (int at = from; at != stop && at > 0 && steps-- > 0 && visited.first_visit(at);) {
        Stp_pair p;
        if (!read_pair(at, p)) return;
        // The next position is taken before the visit, because visit may rewrite the record in
        // place. The pair is freed after each turn, so visit must copy out whatever it wants to
        // keep.
        const int next = p.ring_next();
        if (!visit(p)) return;
        at = next;
    }
}

// The index section from position 1; visit answers false to stop.
template <typename F> void scan_index_section(F visit)
{
    long steps = walk_limit();
    int last = 0;
    // Positions must rise strictly, so a next position of zero or one pointing backwards ends the
    // scan. Data records are not loaded, which leaves p.data null for the visitor.
    for (int at = 1; at > last && steps-- > 0;) {
        Stp_pair p;
        if (!read_pair(at, p, false)) return;
        const int next = stp_next_index_record(p.index);
        if (!visit(p)) return;
        last = at;
        at = next;
    }
}

int slot(int k) { return startpart.ira[k]; }

bool in_table(int type, int subtype, const int (*table)[2], size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i][0] == type && table[i][1] == subtype) return true;
    return false;
}

// Pairs lie flat as old, new, old, new. The first match wins, and 0 means not found, so callers
// treat 0 as no position.
int find_pair(const std::vector<int32_t> &pairs, int old_position)
{
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs[i] == old_position) return pairs[i + 1];
    return 0;
}

// Copies the first record of type 0 and the subtype found in the index
// section and its ring into list; map (when given) takes the members' old
// and new positions.
int copy_first_ring(FILE *data, FILE *index, int subtype, int list, bool members_new_sequence,
                    std::vector<int32_t> *map)
{
    int first = 0;
    scan_index_section([&](Stp_pair &p) {
        // Answering false as soon as a position is stored makes the first match win and spares
        // reading the rest of the index section.
        if (p.type == 0 && p.subtype == subtype) first = p.old_position;
        return first == 0;
    });
    if (first == 0) return 0;
    Stp_pair head;
    if (!read_pair(first, head)) return 0;
    const int b = head.ring_next();
    // A head whose ring leads straight back to itself has no members, and then the head is not
    // copied either.
    if (b == first || !head.data) return 0;
    copy_common_fields(head);
    if (int s = add_record_pointer(list, catia_writer.index_words)) return s;
    if (int s = append_copy(data, index, head)) return s;
    int status = 0;
    walk_ring(b, first, [&](Stp_pair &p) {
        // A member that cannot be read ends the ring's copy.
        if (!p.data) return false;
        if (map) {
            // The new position is noted before append_copy moves index_words on. Only members
            // enter the map, so a link to the ring's head will not be found in it.
            map->push_back(p.old_position);
            map->push_back(catia_writer.index_words);
        }
        copy_common_fields(p, members_new_sequence);
        status = add_record_pointer(list, catia_writer.index_words);
        if (status == 0) status = append_copy(data, index, p);
        return status == 0;
    });
    // A member without data ends the walk with status still 0, so the part already copied stays
    // and the step counts as successful. Only a failed list entry or write is reported.
    return status;
}

}  // namespace

// ---- step 1: the model ring --------------------------------------------------------------------

int copy_model_ring(FILE *data, FILE *index)
{
    Stp_pair model;
    if (!read_pair(slot(SLOT_MODEL), model, false)) return 0;
    static const int always[][2] = {{251, 0}, {251, 128}, {201, 1}, {201, 129}, {201, 2}, {201, 130},
                                    {201, 65}, {202, 3},  {202, 4}, {202, 5}};
    // These two subtypes are taken over only when no drafts are written; otherwise they are passed
    // over and the walk goes on.
    static const int without_drafts[][2] = {{202, 1}, {202, 2}};
    int status = 0;
    walk_ring(model.ring_next(), model.old_position, [&](Stp_pair &p) {
        const bool wanted = in_table(p.type, p.subtype, always, std::size(always)) ||
                            (!catia_writer.drafts_written &&
                             in_table(p.type, p.subtype, without_drafts, std::size(without_drafts)));
        if (!wanted || !p.data) return true;
        const int own = copy_common_fields(p);
        // Only links of a record to itself are moved; all others keep the value they had in the
        // STARTPART.
        for (int i = 1; i <= p.links(); ++i)
            if (p.link(i) == p.old_position) p.set_link(i, own);
        status = add_record_pointer(2, own);
        if (status == 0) status = append_copy(data, index, p);
        return status == 0;
    });
    return status;
}

// ---- step 2: drafts and their views ----------------------------------------------------------------

int copy_draft_ring(FILE *data, FILE *index, int draft, int capacity, int *count, int32_t *pairs)
{
    (void)capacity;
    (void)count;
    (void)pairs;
    Catia_writer &w = catia_writer;
    Stp_pair d;
    if (!read_pair(draft, d) || !d.data || d.type != 0 || (d.subtype != 33 && d.subtype != 161)) return 0;
    if (d.data_bytes >= 24) {
        // The name starts at byte 24 and its length comes from the first head, less 8 bytes,
        // limited to what was read. A head length of 5 units gives 32 bytes, but in a 48-byte
        // record only 24 remain. A negative result becomes an empty name.
        const long body = 8L * get32(d.data + DA_FIRST_HEAD + HEAD_LENGTH) - 8;
        size_t n = size_t(std::max(0L, std::min(body, long(d.data_bytes) - 24)));
        const char *text = reinterpret_cast<const char *>(d.data + 24);
        while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
        if (int s = add_startpart_draft_name(text, int(n))) return s;
    }
    const int master = slot(SLOT_WORKSPACE);
    // The current draft and drafts of subtype 161 are not copied themselves: only their names are
    // listed and their views copied.
    if (d.subtype == 33 && draft != slot(SLOT_DRAFT)) {
        const int own = copy_common_fields(d);
        for (int i = 1; i <= d.links(); ++i)
            if (d.link(i) == master) d.set_link(i, MASTER_WORKSPACE);
        // The draft enters list 3 as a negative position and its views below as positive ones. The
        // standards and their members in list 6 follow the same pattern.
        if (int s = add_record_pointer(3, -own)) return s;
        if (int s = append_copy(data, index, d)) return s;
    }
    int status = 0;
    walk_ring(d.ring_next(), draft, [&](Stp_pair &p) {
        if (p.type != 30 || !p.data) return true;
        const bool current_view = p.old_position == slot(SLOT_VIEW);
        // Views of subtype 0 are taken without condition. Those of subtype 128 are taken too,
        // except the current view when no drafts are written.
        if (p.subtype != 0 && !(p.subtype == 128 && (!current_view || w.drafts_written))) return true;
        if (p.subtype == 128 && d.subtype == 161) p.index[IX_SUBTYPE] = 0;
        renumber_for_drafts(p);
        // The relocation has to be noted before append_copy, while index_words is still the
        // position this view will get. The same holds for data_words in the background plane entry
        // below.
        status = add_startpart_relocation(p.old_position, w.index_words);
        // Only views under a draft of subtype 161 get a new sequence number; under subtype 33 they
        // keep the one from the STARTPART.
        const int own = copy_common_fields(p, d.subtype == 161);
        for (int i = 1; i <= p.links(); ++i)
            if (p.link(i) == master) p.set_link(i, MASTER_WORKSPACE);
        if (status == 0) status = add_background_plane(w.data_words, get16(p.index + IX_NUMBER));
        if (status == 0) status = add_record_pointer(3, own);
        if (status == 0) status = append_copy(data, index, p);
        return status == 0;
    });
    return status;
}

int copy_stp_drafts(FILE *data, FILE *index, int capacity, int *count, int32_t *pairs)
{
    // A STARTPART without a readable current draft still has its other
    // drafts copied.
    (void)copy_draft_ring(data, index, slot(SLOT_DRAFT), capacity, count, pairs);
    std::vector<int> drafts;
    scan_index_section([&](Stp_pair &p) {
        if (p.type == 0 && p.subtype == 33) drafts.push_back(p.old_position);
        return true;
    });
    // Each draft is copied independently: a failure in one is dropped so the others still get
    // their turn, and the step reports 0 whatever happened.
    for (int a : drafts) (void)copy_draft_ring(data, index, a, capacity, count, pairs);
    return 0;
}

// ---- step 3: the master workspace ring ----------------------------------------------------------------

int copy_workspace_ring(FILE *data, FILE *index)
{
    Stp_pair master;
    if (!read_pair(slot(SLOT_WORKSPACE), master, false)) return 0;
    int status = 0;
    walk_ring(master.ring_next(), master.old_position, [&](Stp_pair &p) {
        const bool plane = p.type == 83 && p.subtype == 129;
        if (!(p.type == 143 && p.subtype == 0) && !plane) return true;
        // The plane named in the STARTPART's slot table is left out when no drafts are written;
        // the other planes of the ring are still copied.
        if (plane && !catia_writer.drafts_written && p.old_position == slot(SLOT_PLANE)) return true;
        if (!p.data) return true;
        renumber_for_drafts(p);
        const int own = copy_common_fields(p);
        status = add_record_pointer(0, own);
        if (status == 0) status = append_copy(data, index, p);
        return status == 0;
    });
    return status;
}

// ---- steps 4 and 5: the subtype-38 and subtype-45 rings --------------------------------------------

int copy_symbol_ring(FILE *data, FILE *index)
{
    // Emptied first so that positions from an earlier model cannot be matched. If no ring is found
    // the list stays empty, and the set ring's type 95 links then keep their old values.
    copy_lists.symbol_relocations.clear();
    return copy_first_ring(data, index, 38, 5, true, &copy_lists.symbol_relocations);
}

int copy_type45_ring(FILE *data, FILE *index) { return copy_first_ring(data, index, 45, 7, false, nullptr); }

// ---- step 6: the set ring and the standards ----------------------------------------------------------

int copy_standard_members(FILE *data, FILE *index, bool *visualise, int ring_next, int standard,
                          const std::vector<int32_t> &set_map)
{
    // The whole ring is listed before anything is copied, because a member may link to one further
    // on that has no new position yet.
    std::vector<int> members;
    walk_ring(ring_next, standard, [&](Stp_pair &p) {
        members.push_back(p.old_position);
        return true;
    });
    auto member_of = [&](int position) {
        for (int m : members)
            if (m == position) return true;
        return false;
    };
    for (int d : members) {
        // A member that cannot be read ends the copying of the chain.
        Stp_pair p;
        if (!read_pair(d, p) || !p.data) return -1;
        // Applied to the STARTPART's bytes while they are in memory; the record is only read, and
        // the effect is on the writer's settings.
        if (*visualise) apply_visu_options(p.data, p.data_bytes);
        // Links within the standard's ring keep their distances; any other
        // must lead to a record the set ring's copy moved.
        const int own = catia_writer.index_words;
        // New links are gathered here and stored only once every link is resolved, since an
        // unknown one abandons the member before anything of it is written.
        std::vector<int> moved(size_t(p.links() + 1), 0);
        for (int i = 1; i <= p.links(); ++i) {
            const int l = p.link(i);
            if (l == d) moved[size_t(i)] = own;
            else if (member_of(l)) moved[size_t(i)] = own + (l - d);
            else if ((moved[size_t(i)] = find_pair(set_map, l)) == 0) {
                print_progress_error("Error found unknown extra pointer on standard chain\n");
                return -2;
            }
        }
        for (int i = 1; i <= p.links(); ++i) p.set_link(i, moved[size_t(i)]);
        copy_common_fields(p);
        if (int s = add_record_pointer(6, own)) return s;
        if (int s = append_copy(data, index, p)) return s;
    }
    return 0;
}

int copy_standard_chain(FILE *data, FILE *index, const std::vector<int32_t> &set_map, int first)
{
    Catia_writer &w = catia_writer;
    Stp_pair set, master;
    if (!read_pair(slot(SLOT_SET), set, false) || set.links() < 2) return 0;
    const int s = set.old_position;
    int c = set.link(2);
    const int master_position = read_pair(slot(SLOT_WORKSPACE), master, false) ? master.old_position : 0;
    // A first link that leads back to the set or to the master workspace means there are no
    // standards to copy.
    if (c == s || c == master_position) return 0;
    int p = SET_RECORD;
    bool visualise = false;
    Visited visited;
    long steps = walk_limit();
    while (c != s && c > 0 && steps-- > 0 && visited.first_visit(c)) {
        Stp_pair st;
        if (!read_pair(c, st, false)) return 0;
        // Taken from the STARTPART record before link 2 is overwritten below. A record with fewer
        // than two links gives 0 and so ends the chain after this turn.
        const int next = st.links() >= 2 ? st.link(2) : 0;
        if (st.type == 0 && (st.subtype == 30 || st.subtype == 158)) {
            st.data = stp_read_data_record(stp_index_data_ptr(st.index), &st.data_bytes);
            if (!st.data) return 0;
            if (c == first) {
                w.current_standard = w.index_words;
                visualise = true;
            }
            const int own = copy_common_fields(st);
            if (st.links() >= 2) {
                // Link 1 points back to the previous standard, or to the record at 28 for the
                // first one. Link 2 provisionally closes the chain at the master workspace, until
                // the next standard patches it.
                st.set_link(1, p);
                st.set_link(2, MASTER_WORKSPACE);
            }
            uint8_t word[4];
            // Patches two records already in the index stream: the master workspace's link 1,
            // which so ends on the last standard, and link 2 of the previous record. Link 2 of a
            // record at p is word 2p + 10, so the record at 28 is patched at word 66. The kind
            // bits are kept.
            for (long at : {MASTER_LINK1_WORD, 2L * p + 10}) {
                if (read_file_word(index, nullptr, at, word) != 0) return 952;
                const uint32_t v = (get32(word) & ~POINTER_MASK) | uint32_t(own);
                const uint8_t out[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
                if (write_file_words(index, nullptr, at, 1, out) != 0) return 953;
            }
            // The copy becomes the predecessor whose link 2 the next standard patches, so this
            // must follow the patching above.
            p = own;
            if (int r = add_record_pointer(6, -own)) return r;
            if (int r = append_copy(data, index, st)) return r;
            if (int r = copy_standard_members(data, index, &visualise, st.ring_next(), c, set_map)) return r;
        }
        c = next;
    }
    return 0;
}

int copy_set_ring(FILE *data, FILE *index, int capacity, int *count, int32_t *pairs)
{
    (void)capacity;
    Catia_writer &w = catia_writer;
    Stp_pair set;
    if (!read_pair(slot(SLOT_SET), set, false)) return 0;
    const int s = set.old_position;
    std::vector<int32_t> set_map;
    // The caller's old and new view positions, count being a number of pairs rather than of words.
    // Without a count the list is empty and view links are reported as unknown.
    std::vector<int32_t> views(pairs, pairs + 2 * (count ? *count : 0));
    int status = 0;
    walk_ring(set.ring_next(), s, [&](Stp_pair &p) {
        const bool wanted = (p.type == 98 && p.subtype == 1) || (p.type == 96 && p.subtype == 0) ||
                            (p.type == 95 && p.subtype == 0);
        if (!wanted || !p.data) return true;
        renumber_for_drafts(p);
        set_map.push_back(p.old_position);
        set_map.push_back(w.index_words);
        const int own = w.index_words;
        for (int i = 1; i <= p.links(); ++i) {
            const int l = p.link(i);
            if (l == p.old_position) {
                p.set_link(i, own);
                continue;
            }
            // Type 95 records link into the symbol ring, the other two types to views. An
            // unresolved link keeps its old value and the record is still written; only the types
            // other than 95 report it.
            const int moved = find_pair(p.type == 95 ? copy_lists.symbol_relocations : views, l);
            if (moved != 0)
                p.set_link(i, moved);
            else if (p.type != 95)
                print_progress_error("Error: found unknown extra pointer in set chain\n");
        }
        copy_common_fields(p);
        status = add_record_pointer(1, own);
        if (status == 0) status = append_copy(data, index, p);
        return status == 0;
    });
    if (status != 0) return status;
    Stp_pair again;
    const int first = read_pair(s, again, false) && again.links() > 1 ? again.link(2) : 0;
    (void)copy_standard_chain(data, index, set_map, first);
    return 0;
}

// ---- what the copies leave for the model ----------------------------------------------------------

int add_startpart_draft_name(const char *name, int length)
{
    // Running out of memory becomes code 4, so no exception crosses into callers that work with
    // status codes. A length of zero or less stores an empty name.
    try {
        copy_lists.draft_names.emplace_back(name, size_t(length > 0 ? length : 0));
    } catch (...) {
        return 4;
    }
    return 0;
}

int startpart_draft_name_count(void) { return int(copy_lists.draft_names.size()); }
// Gives null outside the range. The pointer belongs to the list and may become invalid when
// another name is added or the lists are reset.
const char *startpart_draft_name(int k)
{
    return k >= 0 && k < int(copy_lists.draft_names.size()) ? copy_lists.draft_names[size_t(k)].c_str() : nullptr;
}
// The list holds two entries for each relocated member, hence the halving.
int startpart_symbol_relocation_count(void) { return int(copy_lists.symbol_relocations.size() / 2); }

// Empties the shared lists and asks for their memory back. Pointers obtained from
// startpart_draft_name are invalid afterwards.
void reset_startpart_copy_lists(void)
{
    copy_lists.draft_names.clear();
    copy_lists.draft_names.shrink_to_fit();
    copy_lists.symbol_relocations.clear();
    copy_lists.symbol_relocations.shrink_to_fit();
}
