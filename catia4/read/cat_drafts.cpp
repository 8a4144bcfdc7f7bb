// Drafts of a CATIA V4 model into GCO drawings and views: the draft table of
// the model, the views of a draft, one view's data, the background plane
// table, the draft pass itself with its equivalent-view merge, and the index
// of drawing and view records that the plane tests and the view masks use.
//
// Not here: where a drafting element lands (cat_bpln.cpp) and the view
// masks of converted entities (cat_view_visibility.cpp).
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_read_state.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_traverse.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Growth margin in ints. reserve_draft_ints adds it on top of what is asked for, so the table is
// not reallocated for each view.
constexpr int DRAFT_TABLE_STEP = 256;
// Upper bound on the steps of read_draft_gco, which ends the pass even when get_next_draft does
// not report an end.
constexpr int DRAFT_PASS_STEPS = 100000;
constexpr int VIEW_RECORD_USED = 56;   // the last field read ends here
constexpr int MASK_BITS = 256;
constexpr int MASK_WORDS = MASK_BITS / 16;
// Stride from one background plane to the next in the plane table. gcrbpl reads nine of these
// reals, three triples, and passes over the first.
constexpr int PLANE_REALS = 10;
// Two EBCDIC blanks side by side. index_block_end takes a halfword with this value as unused space
// behind the last index record.
constexpr int EBCDIC_BLANKS = 0x4040;
constexpr int VIEW_LINK_KIND = 80;

// Shared with the rest of the read state. RD_draft_CATIA counts it down by one before it creates a
// drawing, so the numbers it hands out descend.
int &drawing_counter = cat_read_state.drawings.drawing_counter;

bool is_draft_record(int address)
{
    // A record whose type cannot be read counts as no draft, so the ring walks step over it
    // instead of stopping there.
    int type = 0, subtype = 0, number = 0;
    if (get_index_type_info(address, &type, &subtype, &number) != 0) return false;
    return type == 0 && (subtype == 33 || subtype == 161);
}

bool is_view_record(int address)
{
    int type = 0, subtype = 0, number = 0;
    return get_index_type_info(address, &type, &subtype, &number) == 0 && type == 30;
}

int ring_bound(void)
{
    // A ring cannot have more members than the index has records. The walks use this bound so that
    // a ring that does not lead back to its start still ends; the minimum of 1 gives them at least
    // one step.
    return cat_model_state.max_index_records > 0 ? cat_model_state.max_index_records : 1;
}

// Room for `more` ints in the table under construction.
bool reserve_draft_ints(std::vector<int> &table, int more)
{
    // On success the next `more` push_backs cannot reallocate, so they cannot throw either; the
    // callers rely on this and have no try block around them.
    if (table.capacity() - table.size() >= static_cast<size_t>(more)) return true;
    try {
        // With capacity 256, size 255 and two ints wanted, one place is free, so the new capacity
        // is at least 256 + 256 + 2 = 514.
        table.reserve(table.capacity() + DRAFT_TABLE_STEP + static_cast<size_t>(more));
    } catch (...) {
        return false;
    }
    return true;
}

// A draft's views into its entry; 0 or -3 / -4.
int add_draft_views(int draft_address, std::vector<int> &table, size_t entry)
{
    // The draft's views are the view records that follow it in the ring, up to the next draft
    // record or the return to the draft itself. Other record types in between are skipped.
    int record = draft_address;
    const int bound = ring_bound();
    for (int step = 0; step < bound; ++step) {
        record = get_next_index_in_ring(record);
        if (record < 0) return -3;
        if (record == draft_address || is_draft_record(record)) return 0;
        if (!is_view_record(record)) continue;
        const int data = get_index_data_addr(record);
        if (data <= 0) return -3;
        const int plane = get_index_owner_num(record);
        if (plane < 0) return -3;
        const int workspace = find_index_link_of_kind(record, VIEW_LINK_KIND, 1);
        if (workspace < 0) return -3;
        // Returns -1 when memory runs out. The view count is raised only after the room is
        // secured, so the entry's count still matches the pairs stored behind it.
        if (!reserve_draft_ints(table, 2)) return -1;
        table[entry + 2] += 1;
        // Byte offsets become numbers of double words counted from 1: offset 800 gives 101. A pair
        // holds the view's number and the number of its owning plane.
        table.push_back(data / 8 + 1);
        table.push_back(plane);
        const int number = workspace / 8 + 1;
        // Zero means that no view has set the workspace yet. A real number is at least 1, since
        // the address is not negative. The first view fixes the workspace and the later ones must
        // agree with it.
        if (table[entry + 1] == 0) table[entry + 1] = number;
        else if (table[entry + 1] != number) return -4;
    }
    return 0;
}

void store_draft_table(const std::vector<int> &table)
{
    // The table is rebuilt in malloc memory owned by cat_draft_table, so the previous one is freed
    // here first.
    std::free(cat_draft_table.entries);
    cat_draft_table.entries = nullptr;
    cat_draft_table.count = 0;
    if (!table.empty()) {
        cat_draft_table.entries = static_cast<int *>(std::malloc(sizeof(int) * table.size()));
        if (cat_draft_table.entries) {
            std::memcpy(cat_draft_table.entries, table.data(), sizeof(int) * table.size());
            cat_draft_table.count = static_cast<int>(table.size());
        }
    }
    // Set even when the table is empty or malloc failed, so that the index is not walked again. In
    // those cases entries is null and the count 0, and find_draft_entry answers -1.
    cat_draft_table.built = 1;
}

// Position of the draft's entry in the table, -1 when it has none.
long long find_draft_entry(int draft)
{
    const int *entries = cat_draft_table.entries;
    const long long count = entries ? cat_draft_table.count : 0;
    long long pos = 0;
    // An entry is three ints (draft, workspace, view count) and then two ints per view. With two
    // views it takes 3 + 2 * 2 = 7 ints, so the next entry starts at pos + 7.
    while (pos + 3 <= count) {
        const long long n = entries[pos + 2];
        // A negative count, or one that runs past the end, makes the position of the next entry
        // meaningless, so the search stops. The sum is taken in long long to keep a large count
        // from overflowing.
        if (n < 0 || pos + 3 + 2 * n > count) return -1;
        if (entries[pos] == draft) return pos;
        pos += 3 + 2 * n;
    }
    return -1;
}

double read_view_real(const unsigned char *p)
{
    // View records hold four-byte reals: IBM hexadecimal floating point in a part from MVS,
    // big-endian IEEE otherwise.
    return cat_mvs_part ? ibm_short_to_ieee_double(p) : static_cast<double>(read_be_float(p));
}

void trim_ident(char *text, int length)
{
    // The terminator goes in at the trimmed length, so text needs room for length + 1 characters.
    // A negative length counts as empty.
    int n = length < 0 ? 0 : length;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    text[n] = '\0';
}

void read_trimmed_ident(int element, char *text)
{
    int length = 0, ier = 0;
    text[0] = '\0';
    get_ent_ident(&element, &length, text, &ier);
    // An ident that cannot be read becomes an empty string. The cut to CAT_TITLE_SIZE - 1 leaves
    // the last byte of the caller's buffer for the terminator.
    if (ier != 0) length = 0;
    if (length > CAT_TITLE_SIZE - 1) length = CAT_TITLE_SIZE - 1;
    trim_ident(text, length);
}

void set_mask_bit16(uint16_t *mask, int k, bool on)
{
    // Bits are numbered by bytes, highest bit first, so the layout does not depend on the byte
    // order of the machine. Bit 10 is in byte 1 with the value 0x80 >> 2 = 0x20.
    unsigned char *bytes = reinterpret_cast<unsigned char *>(mask);
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (k % 8));
    if (on) bytes[k / 8] = static_cast<unsigned char>(bytes[k / 8] | bit);
    else bytes[k / 8] = static_cast<unsigned char>(bytes[k / 8] & ~bit);
}

Plane_table_cache &plane_cache = cat_read_state.drawings.plane_cache;

int load_plane_table(void)
{
    const int workspace = cat_model_state.current_workspace;
    // One workspace is cached at a time, and its failures are cached too: a table that could not
    // be read gives the same status again without another read, until the workspace changes or
    // forget_plane_table is called.
    if (plane_cache.valid && plane_cache.workspace == workspace) return plane_cache.status;
    plane_cache.valid = true;
    plane_cache.workspace = workspace;
    plane_cache.reals.clear();
    // The failure status is set first, so the early returns below leave the cache consistent: no
    // reals and a status other than 0.
    plane_cache.status = CAT_IER_NO_DATA;
    const int index_address = pointer_address(workspace);
    const int data = index_address >= 0 ? get_index_data_addr(index_address) : -1;
    int address = 0, length = 0;
    if (data < 0 || find_elem_subrecord(data, 9, 1, &address, &length) != 0 || length < 8) return plane_cache.status;
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<size_t>(length));
        // Only whole eight-byte reals count; a length of 83 bytes gives 10 reals and the last
        // three bytes are ignored.
        plane_cache.reals.resize(static_cast<size_t>(length / 8));
    } catch (...) {
        plane_cache.reals.clear();
        return plane_cache.status = CAT_IER_NO_MEMORY;
    }
    if (read_data_bytes(address, length, bytes.data()) != 0) {
        plane_cache.reals.clear();
        return plane_cache.status;
    }
    for (size_t k = 0; k < plane_cache.reals.size(); ++k)
        plane_cache.reals[k] = cat_mvs_part ? ibm_to_ieee_double(&bytes[8 * k]) : read_be_double(&bytes[8 * k]);
    return plane_cache.status = 0;
}

// ---- index of drawing and view records ----------------------------------------------------------

Drawing_index &drawing_index = cat_read_state.drawings.drawing_index;

bool record_has_type(const Gco_data *gco_data, int slot, int type)
{
    // The index keeps slot numbers only, and a slot may have been released since it was scanned.
    // This check against the present record is what lets a stale entry do no harm.
    const Gco_entity_header *h = gco_data[slot].header;
    return h && h->entity_type == type && gco_data[slot].entity;
}

void drop_entries_from(std::vector<int> &list, int count)
{
    while (!list.empty() && list.back() >= count) list.pop_back();
}

void follow_block(Gco_data *gco_data, int count)
{
    Drawing_index &x = drawing_index;
    // Another array address means another block, so nothing known so far applies and the scan
    // starts over.
    if (gco_data != x.base) {
        x.base = gco_data;
        x.scanned = 0;
        x.drawings.clear();
        x.views.clear();
    }
    // The block has shrunk. Slots from count on may be filled again with other records, so they
    // are forgotten and scanned anew when the block grows. The lists are ascending, so only their
    // tails need cutting.
    if (count < x.scanned) {
        drop_entries_from(x.drawings, count);
        drop_entries_from(x.views, count);
        x.scanned = count;
    }
    // Only the slots added since the last call are looked at: with 10 scanned and a count of 14,
    // slots 10 to 13. A slot that has no header at this moment is passed, and a drawing or view
    // written there later has to be reported through note_drawing_record.
    for (int k = x.scanned; k < count; ++k) {
        const Gco_entity_header *h = gco_data[k].header;
        if (!h) continue;
        if (h->entity_type == 14) x.drawings.push_back(k);
        else if (h->entity_type == 15) x.views.push_back(k);
    }
    if (count > x.scanned) x.scanned = count;
}

// A record written below the scanned part (a slot taken again) joins the index.
void note_drawing_record(Gco_data *gco_data, int slot, int type)
{
    Drawing_index &x = drawing_index;
    // Slots at or above the scanned part need no note, as the next follow_block reaches them
    // itself.
    if (gco_data != x.base || slot >= x.scanned) return;
    std::vector<int> &list = type == 14 ? x.drawings : x.views;
    // Insertion keeps the list ascending and free of duplicates. drop_entries_from depends on the
    // order, and so do the searches that return the lowest matching slot.
    auto at = list.begin();
    while (at != list.end() && *at < slot) ++at;
    if (at == list.end() || *at != slot) list.insert(at, slot);
}

}  // namespace

// ---- the draft table -----------------------------------------------------------------------

int index_block_end(int block, int address)
{
    int first = 0, second = 0;
    int status = read_block_half(block, address + 8, &first);
    if (status == 0) status = read_block_half(block, address + 16, &second);
    if (status != 0) return status;
    // Blanks in either halfword mark the end of the records and give -2. Other values that are not
    // 0 are the status of a failed read. The test needs 18 bytes from the record's start, as the
    // second halfword lies at offset 16.
    if ((first & 0xFFFF) == EBCDIC_BLANKS || (second & 0xFFFF) == EBCDIC_BLANKS) return -2;
    return 0;
}

int build_draft_table(void)
{
    // Built once per model state. The result is 0, -1 for lack of memory, -3 for a link that
    // cannot be followed, -4 for a draft of mixed workspaces, or a read status. Whatever the
    // result, the entries gathered so far are stored.
    if (cat_draft_table.built) return 0;
    std::vector<int> table;
    int result = 0;
    try {
        table.reserve(DRAFT_TABLE_STEP);
    } catch (...) {
        store_draft_table(table);
        return -1;
    }
    const long long size = get_block_size(CAT_BLOCK_INDEX);
    long long address = 0;
    // Every record advances by at least one double word: the walk ends
    // within the block.
    while (address + 2 <= size && address <= INT_MAX - 24) {
        int length = 0;
        if (read_block_half(CAT_BLOCK_INDEX, static_cast<int>(address), &length) != 0) break;
        const int end = index_block_end(CAT_BLOCK_INDEX, static_cast<int>(address));
        if (end != 0) {
            // A record too short for the end test is the block's end too.
            if (end != -2 && address + 18 <= size) result = end;
            break;
        }
        // A length below one would name the same record again.
        if (length < 1) break;
        const int at = static_cast<int>(address);
        if (is_draft_record(at)) {
            const int data = get_index_data_addr(at);
            if (data <= 0) {
                result = -3;
                break;
            }
            if (!reserve_draft_ints(table, 3)) {
                result = -1;
                break;
            }
            const size_t entry = table.size();
            // The head of the entry: draft number, workspace and view count. The last two start at
            // 0 and are filled by add_draft_views, which finds them through the position in entry,
            // since the table may move while it grows.
            table.push_back(data / 8 + 1);
            table.push_back(0);
            table.push_back(0);
            if ((result = add_draft_views(at, table, entry)) != 0) {
                // The entry being built is kept only with the views read so
                // far; a draft of mixed workspaces keeps none of them.
                if (result == -4) table.resize(entry);
                break;
            }
        }
        // Record lengths count double words: a record at 80 with length 5 is followed by one at
        // 120. The product is taken in long long so that a large length cannot overflow before the
        // loop tests it.
        address += 8LL * length;
    }
    store_draft_table(table);
    return result;
}

// ---- views -----------------------------------------------------------------------------------

void cisvi1(const int *model, const int *plane_filter, const int *draft, const int *previous, int *next, int *end,
            int *ier)
{
    (void)model;
    (void)plane_filter;
    *next = 0;
    *end = 0;
    *ier = 0;
    // The first question builds the table. A build that stops early gives CAT_IER_NO_DATA to this
    // caller; later calls find built set and answer from the entries that were kept.
    if (!cat_draft_table.built && (build_draft_table() != 0 || !cat_draft_table.built)) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const long long pos = find_draft_entry(*draft);
    // A draft that is not in the table, or belongs to another workspace, simply has no views here:
    // end is set and ier stays 0.
    if (pos < 0 || cat_draft_table.entries[pos + 1] != cat_model_state.current_workspace) {
        *end = 1;
        return;
    }
    const int *entries = cat_draft_table.entries;
    const int n = entries[pos + 2];
    // With k at -1 a previous of 0 asks for the first view. For views 41 and 57 the calls with 0,
    // 41 and 57 give 41, then 57, then end. A previous that is not among the draft's views is an
    // error, not an end.
    int k = -1;
    if (*previous != 0) {
        while (++k < n && entries[pos + 3 + 2 * k] != *previous) {
        }
        if (k >= n) {
            *ier = CAT_IER_VIEW_NOT_FOUND;
            return;
        }
    }
    if (k + 1 < n) *next = entries[pos + 3 + 2 * (k + 1)];
    else *end = 1;
}

// Reads one view from its subrecord 6 and finds its draft, workspace and plane through the index.
// On failure scale, angle, tr, clip and ishow are left as the caller set them, so callers
// initialise them first.
void get_cat_view_data(const int *model, const int *view, int *jsht, int *jwsp, int *ityp, int *npl, int *jaxs,
                       double *scale, int *isym, double *angle, double tr[2], double clip[4], int *ishow, int *ier)
{
    (void)model;
    *jsht = 0;
    *jaxs = 0;
    *isym = 0;
    *ityp = 1;
    *ier = 0;
    // Cleared because the subrecord may be shorter than the buffer; only the bytes that exist are
    // read over the zeros.
    unsigned char record[VIEW_RECORD_BYTES] = {};
    const int data = *view > 1 ? get_elem_data_addr(*view) : -1;
    int address = 0, length = 0;
    if (data < 0 || find_elem_subrecord(data, 6, 1, &address, &length) != 0 || length < VIEW_RECORD_USED ||
        read_data_bytes(address, length < VIEW_RECORD_BYTES ? length : VIEW_RECORD_BYTES, record) != 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const int index_address = get_elem_index_addr(data);
    int record_at = index_address;
    const int bound = ring_bound();
    // The first draft record met going round the ring from the view gives the draft number. A ring
    // that comes back to the view without one leaves jsht at 0, which is refused below.
    for (int step = 0; index_address >= 0 && step < bound; ++step) {
        record_at = get_next_index_in_ring(record_at);
        if (record_at < 0 || record_at == index_address) break;
        if (is_draft_record(record_at)) {
            const int draft_data = get_index_data_addr(record_at);
            if (draft_data > 0) *jsht = draft_data / 8 + 1;
            break;
        }
    }
    const int workspace = index_address >= 0 ? find_index_link_of_kind(index_address, VIEW_LINK_KIND, 1) : -1;
    const int workspace_data = workspace >= 0 ? get_index_data_addr(workspace) : -1;
    *jwsp = workspace_data > 0 ? workspace_data / 8 + 1 : 0;
    *npl = index_address >= 0 ? get_index_owner_num(index_address) : -1;
    if (*npl < 0) *npl = 0;
    // A view without a draft, a workspace link or an owning plane is of no use to the caller. The
    // owner is asked for again because npl has already been raised from negative to 0.
    if (*jsht == 0 || workspace < 0 || index_address < 0 || get_index_owner_num(index_address) < 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *scale = read_view_real(record + 32);
    tr[0] = read_view_real(record + 24);
    tr[1] = read_view_real(record + 28);
    clip[0] = read_view_real(record + 40);
    clip[1] = read_view_real(record + 44);
    // clip[2] and clip[3] come from offsets 52 and 48, in that crossed order. write_view counts on
    // it: it passes clip[0], clip[3], clip[1], clip[2], which are the fields at 40, 48, 44 and 52.
    clip[2] = read_view_real(record + 52);
    clip[3] = read_view_real(record + 48);
    *ishow = static_cast<signed char>(record[0]);
    // Rounding in the stored cosine and sine can put them slightly outside -1 to 1, where acos and
    // asin would return NaN.
    const double c = std::fmax(-1.0, std::fmin(1.0, read_view_real(record + 8)));
    const double s = std::fmax(-1.0, std::fmin(1.0, read_view_real(record + 12)));
    double a = 0.0;
    // The arc functions alone cover half a turn, so the signs select the branch. For c = -0.5 and
    // s = -0.866 the result is -acos(-0.5) = -120 degrees; for c = 0 and s = -1 it is asin(-1) =
    // -90 degrees.
    if (!(s < 0)) a = std::acos(c);
    else if (c < 0) a = -std::acos(c);
    else a = std::asin(s);
    *angle = a * DEGREES_PER_RADIAN;
}

// Gives the origin and two axes of a background plane, with planes counted from 1. On an error the
// three vectors are not touched, so a caller's defaults survive.
void gcrbpl(const int *model, const int *plane, double origin[3], double axis1[3], double axis2[3], int *ier)
{
    (void)model;
    *ier = load_plane_table();
    // A table too short for one plane has nothing to give (not even the
    // fallback to its start).
    const long long nreals = static_cast<long long>(plane_cache.reals.size());
    if (*ier == 0 && nreals < 9) *ier = CAT_IER_NO_DATA;
    if (*ier != 0) return;
    // Plane 1 starts at real 1 and plane 3 at real 21. A number outside the table, such as plane 0
    // with its start at -9, falls back to the reals at the start of the table.
    long long s = static_cast<long long>(PLANE_REALS) * (*plane - 1) + 1;
    if (s < 0 || s + 9 > nreals) s = 0;
    const double *r = plane_cache.reals.data();
    // The reals are stored by coordinate, not by vector. For plane 1 the origin is r[1], r[4],
    // r[7], the first axis r[2], r[5], r[8] and the second r[3], r[6], r[9].
    for (int j = 0; j < 3; ++j, s += 3) {
        origin[j] = r[s];
        axis1[j] = r[s + 1];
        axis2[j] = r[s + 2];
    }
}

void forget_plane_table(void)
{
    plane_cache.valid = false;
    plane_cache.reals.clear();
    // clear alone would keep the memory allocated; this asks the vector to give it back.
    plane_cache.reals.shrink_to_fit();
}

// ---- the drawing index -------------------------------------------------------------------------

void reset_drawing_index(void)
{
    drawing_index = Drawing_index{};
}

int find_first_drawing(Gco_data *gco_data, int count)
{
    if (!gco_data || count <= 0) return -1;
    // Each search first brings the index up to date with the block, so records appended by any
    // caller are found without a note.
    follow_block(gco_data, count);
    for (int slot : drawing_index.drawings)
        if (slot < count && record_has_type(gco_data, slot, 14)) return slot;
    return -1;
}

int find_view_record(Gco_data *gco_data, int count, int element)
{
    if (!gco_data || count <= 0) return -1;
    follow_block(gco_data, count);
    for (int slot : drawing_index.views)
        if (slot < count && gco_data[slot].he_id == element && record_has_type(gco_data, slot, 15)) return slot;
    return -1;
}

int find_view_on_plane(Gco_data *gco_data, int count, int plane)
{
    if (!gco_data || count <= 0) return -1;
    follow_block(gco_data, count);
    for (int slot : drawing_index.views)
        if (slot < count && record_has_type(gco_data, slot, 15) &&
            static_cast<const Gco_view *>(gco_data[slot].entity)->number == plane)
            return slot;
    return -1;
}

int bpln_in_drawing(int plane, Gco_data *gco_data, int count)
{
    // Plane 0 counts as part of the drawing without a look at the records, even when there is no
    // drawing.
    if (plane == 0) return 1;
    const int drawing = find_first_drawing(gco_data, count);
    if (drawing < 0) return 0;
    // Only the first drawing is compared here, and after it the views of the whole block.
    // is_draw_bpln differs: it tests all the drawings and no views.
    if (static_cast<const Gco_drawing *>(gco_data[drawing].entity)->number == plane) return 1;
    return find_view_on_plane(gco_data, count, plane) >= 0 ? 1 : 0;
}

int is_draw_bpln(Gco_data *gco_data, int count, int plane)
{
    if (!gco_data || count <= 0) return 0;
    follow_block(gco_data, count);
    for (int slot : drawing_index.drawings)
        if (slot < count && record_has_type(gco_data, slot, 14) &&
            static_cast<const Gco_drawing *>(gco_data[slot].entity)->number == plane)
            return 1;
    return 0;
}

// ---- equivalent view ---------------------------------------------------------------------------

int get_draw_equiv_view(Gco_data *gco_data, int drawing, int *view)
{
    *view = -1;
    const Gco_drawing *d = static_cast<const Gco_drawing *>(gco_data[drawing].entity);
    // RD_draft_CATIA writes the views directly behind their drawing, so the search can end there.
    // A drawing in slot 5 with three views gives a count of 9, which takes in slots 6 to 8.
    const int count = drawing + 1 + d->view_count;
    std::vector<int> records;
    for (int k = 0; k < d->view_count; ++k) records.push_back(find_view_record(gco_data, count, d->view_ids[k]));
    for (size_t k = 0; k < records.size(); ++k) {
        if (records[k] < 0) continue;
        const Gco_view *v = static_cast<const Gco_view *>(gco_data[records[k]].entity);
        bool contains = true;
        for (size_t o = 0; o < records.size() && contains; ++o) {
            if (o == k || records[o] < 0) continue;
            const Gco_view *w = static_cast<const Gco_view *>(gco_data[records[o]].entity);
            // The comparisons include equality, so two views with the same extents contain each
            // other. The earlier one in view_ids that also passes the tests below is taken.
            contains = v->extents.min_extent.x <= w->extents.min_extent.x &&
                       v->extents.min_extent.y <= w->extents.min_extent.y &&
                       v->extents.max_extent.x >= w->extents.max_extent.x &&
                       v->extents.max_extent.y >= w->extents.max_extent.y;
        }
        if (!contains) continue;
        int position = 0;
        const unsigned char *mask = nullptr;
        if (find_attribute(gco_data, records[k], ATTR_VIEW_VISIBILITY, &position) == 0) {
            const Gco_attribute &a = gco_data[records[k]].attributes->records[position];
            // add_view_mask stores the mask in the second value, so an attribute with fewer than
            // two values has none to look at.
            if (a.count >= 2) mask = a.values[1].mask;
        }
        // The equivalent view must be a hidden one at scale 1. add_view_mask fills the whole mask
        // of a hidden view with zeros, so its first byte is enough to tell. If no view qualifies,
        // the return value is still 0 and only the -1 in view says so.
        if (mask && mask[0] == 0 && std::fabs(v->scale.x - 1.0) < 0.001) {
            *view = records[k];
            return 0;
        }
    }
    return 0;
}

int merge_view_draw(Gco_data *gco_data, int drawing, int view, const double tr[2])
{
    Gco_drawing *d = static_cast<Gco_drawing *>(gco_data[drawing].entity);
    const Gco_view *equivalent = static_cast<const Gco_view *>(gco_data[view].entity);
    // The drawing takes over the number of its equivalent view, so that bpln_in_drawing and
    // is_draw_bpln then recognise that plane as the drawing's own.
    d->number = equivalent->number;
    const int element = gco_data[view].he_id;
    int kept = 0;
    // Closes the gap in place: kept does not run ahead of k, so no id is overwritten before it has
    // been read.
    for (int k = 0; k < d->view_count; ++k)
        if (d->view_ids[k] != element) d->view_ids[kept++] = d->view_ids[k];
    d->view_count = kept;
    for (int k = 0; k < kept; ++k) {
        // The merged view still occupies its slot although kept no longer counts it, hence 2 and
        // not 1. With the drawing in slot 5 and two of three views kept, the count is 9 and slot 8
        // is still searched.
        const int slot = find_view_record(gco_data, drawing + 2 + kept, d->view_ids[k]);
        if (slot < 0) continue;
        Gco_view *v = static_cast<Gco_view *>(gco_data[slot].entity);
        // The remaining views move by the equivalent view's offset, so that its origin becomes the
        // drawing's. Origin and extents must shift together or the clip window would leave its
        // contents.
        v->model_origin.x -= tr[0];
        v->extents.min_extent.x -= tr[0];
        v->extents.max_extent.x -= tr[0];
        v->model_origin.y -= tr[1];
        v->extents.min_extent.y -= tr[1];
        v->extents.max_extent.y -= tr[1];
    }
    gco_data[view].he_id = -1;
    return 0;
}

// ---- one draft ----------------------------------------------------------------------------------

namespace {

Gco_entity_header *drawing_header(int type)
{
    Gco_entity_header *h = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
    if (h) h->realm_id = 0;
    return h;
}

bool add_view_mask(Gco_data *gco_data, int slot, int nbits, bool shown)
{
    // Rounds up with at least one spare bit: 256 bits give 33 bytes, and 0 bits still give one, so
    // malloc is not asked for an empty block.
    const size_t bytes = static_cast<size_t>((static_cast<long long>(nbits) + 8) / 8);
    unsigned char *mask = static_cast<unsigned char *>(std::malloc(bytes));
    if (!mask) return false;
    std::memset(mask, shown ? 0xFF : 0x00, bytes);
    if (add_entity_attribute(gco_data, slot, ATTR_VIEW_VISIBILITY, ATTR_KNOWN, "VIEW ENT VIS BITMASK", 'i', 2, nbits,
                             0) != 0) {
        // Until the attribute has been added nobody else owns the mask, so it is freed here.
        std::free(mask);
        return false;
    }
    // The attribute just added is the last one in the slot's list.
    Gco_attribute &a = gco_data[slot].attributes->records[gco_data[slot].attributes->count - 1];
    // The list owns the mask under the value type 't', as every copy of a
    // mask attribute does, so that freeing the list frees the mask too.
    a.value_type = 't';
    a.values[1].mask = mask;
    return true;
}

// The view's layer filter as 256 layer bits.
void view_layer_mask(int model, int view, uint16_t mask[MASK_WORDS])
{
    std::memset(mask, 0xFF, sizeof(uint16_t) * MASK_WORDS);
    unsigned char flags[CAT_LAYER_FLAG_CAPACITY] = {};
    int state = 0, ier = 0;
    circfi(&model, &view, &state, flags, &ier);
    if (ier != 0) print_progress_error("Error: returned by circfi in RD_draft_CATIA\n");
    // The mask starts with all layers on, and a state other than 0 leaves it so. Only with state 0
    // do the flags switch layers off.
    if (state != 0) return;
    // Layer 0 stays on whatever the filter says. Bit 255 is not visited by the loop and stays on
    // as well.
    flags[0] = 1;
    for (int layer = 0; layer < 255; ++layer)
        if (flags[layer] == 0) set_mask_bit16(mask, layer, false);
}

// One view into the slot; 0, or -1 when its data cannot be read.
int write_view(int model, int draft, int view, Gco_data *gco_data, int slot, int capacity)
{
    int jsht = 0, jwsp = 0, ityp = 0, npl = 0, jaxs = 0, isym = 0, ishow = 0, ier = 0;
    double scale = 1.0, angle = 0.0, tr[2] = {0, 0}, clip[4] = {0, 0, 0, 0};
    get_cat_view_data(&model, &view, &jsht, &jwsp, &ityp, &npl, &jaxs, &scale, &isym, &angle, tr, clip, &ishow, &ier);
    if (ier != 0) {
        print_progress_error("Error: reading view information\n");
        return -1;
    }
    // Defaults of an unrotated plane at the origin. A plane that cannot be read is logged and the
    // view is still written with these values.
    double origin[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0};
    gcrbpl(&model, &npl, origin, a1, a2, &ier);
    if (ier != 0) {
        print_progress_error("Error: reading bpl information\n");
        origin[0] = origin[1] = origin[2] = 0.0;
        a1[0] = 1, a1[1] = 0, a1[2] = 0;
        a2[0] = 0, a2[1] = 1, a2[2] = 0;
    }
    // The rows are the plane's two axes and their cross product as the normal. Multiplying by the
    // rotation from the left turns the axes within the plane and leaves the normal alone.
    const double o[3][3] = {{a1[0], a1[1], a1[2]},
                            {a2[0], a2[1], a2[2]},
                            {a1[1] * a2[2] - a1[2] * a2[1], a1[2] * a2[0] - a1[0] * a2[2], a1[0] * a2[1] - a1[1] * a2[0]}};
    const double radians = angle * PI / 180.0;
    const double r[3][3] = {{std::cos(radians), -std::sin(radians), 0},
                            {std::sin(radians), std::cos(radians), 0},
                            {0, 0, 1}};
    double m[3][3];
    mat3_multiply(r, o, m);
    // The plane's origin measured along the rotated axes. The view offset is tr minus this times
    // the scale, so that the plane's origin lands on tr: with origin x 10, scale 2, tr 5 and no
    // rotation it is 5 - 20 = -15, and 2 * 10 - 15 = 5.
    const double row0 = m[0][0] * origin[0] + m[0][1] * origin[1] + m[0][2] * origin[2];
    const double row1 = m[1][0] * origin[0] + m[1][1] * origin[1] + m[1][2] * origin[2];
    char name[CAT_TITLE_SIZE];
    read_trimmed_ident(view, name);
    uint16_t layers[MASK_WORDS], entities[MASK_WORDS];
    view_layer_mask(model, view, layers);
    std::memset(entities, 0xFF, sizeof entities);
    const double flat[9] = {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
    Gco_view *v = create_view(1601, name, npl, draft, clip[0], clip[3], clip[1], clip[2], -1000000.0, 1000000.0, scale,
                              scale, tr[0] - row0 * scale, tr[1] - row1 * scale, flat, MASK_BITS, layers, MASK_BITS,
                              entities, 1, radians, tr[0], tr[1]);
    Gco_entity_header *h = drawing_header(15);
    if (!v || !h) {
        free_view(&v);
        free_entity_header(&h);
        print_progress_error("Error: reading view information\n");
        return -1;
    }
    // The slot is written only once view and header both exist, so a return of -1 leaves it as it
    // was.
    gco_data[slot] = Gco_data{view, 0, h, nullptr, nullptr, v};
    // The mask gets one bit for each record the block can hold, hence capacity. A view without its
    // mask is logged and kept.
    if (!add_view_mask(gco_data, slot, capacity, ishow != 0))
        print_progress_error("Error: creating view attribute ENTITY VISIBILITY DATA\n");
    note_drawing_record(gco_data, slot, 15);
    return 0;
}

void release_records(Gco_data *gco_data, int first, int end)
{
    // Frees the records from first up to but not including end, and marks the slots vacant. The
    // null header makes record_has_type reject any index entry that still names them.
    for (int k = first; k < end; ++k) {
        delete_gco_entity(gco_data, k);
        gco_data[k] = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
    }
}

}  // namespace

int RD_draft_CATIA(int model, int draft, Gco_data *gco_data, int *num_ents, int capacity, int *ndrawings,
                   int **drawings)
{
    char name[CAT_TITLE_SIZE];
    read_trimmed_ident(draft, name);
    // Below 1 no draft is read, at 1 only those whose name passes the mask, and above 1 all of
    // them. A draft left out returns 0 and does not count as a failure.
    const int setting = entmask[MASK_DRAFT];
    if (setting < 1) return 0;
    if (setting == 1 && !check_draft_mask(name)) return 0;
    print_progress_info("Info: Draft %s will be read\n", name);

    std::vector<int> views;
    int previous = 0;
    // One step more than the ring can have views, for the last question, which is answered with
    // end.
    const int bound = ring_bound() + 1;
    for (int step = 0; step < bound; ++step) {
        int next = 0, end = 0, ier = 0;
        const int filter = 0;
        cisvi1(&model, &filter, &draft, &previous, &next, &end, &ier);
        if (ier != 0) {
            print_progress_error("Error: cisvi1 ier=%d\n", ier);
            // The same question would get the same answer again.
            break;
        }
        if (end) break;
        // The first view is compared with 0, the start value. A view that repeats the one before
        // it is not stored twice in a row.
        if (next != previous) {
            if (static_cast<int>(views.size()) == DRAFT_MAX_VIEWS) {
                print_progress_warn("Warning: Draft %s has more than %d views, the first %d are read\n", name,
                                    DRAFT_MAX_VIEWS, DRAFT_MAX_VIEWS);
                break;
            }
            views.push_back(next);
        }
        previous = next;
    }

    // num_ents is moved on only at the very end, so after a failure the caller's count still
    // stands in front of this draft.
    const int first = *num_ents;
    const int nviews = static_cast<int>(views.size());
    // The drawing and its views go into the room the caller made: never past it.
    if (static_cast<long long>(first) + 1 + nviews > capacity) {
        print_progress_error("Error: no room for draft %s in the entity block\n", name);
        return -1;
    }
    --drawing_counter;
    uint16_t all[MASK_WORDS];
    std::memset(all, 0xFF, sizeof all);
    Gco_drawing *d = create_drawing(1000, name, drawing_counter, translator_options.units, 0.0, 0.0, 0.0, 0.0, 1.0,
                                    nviews, views.data(), MASK_BITS, all, MASK_BITS, all, 0, 0);
    Gco_entity_header *h = drawing_header(14);
    if (!d || !h) {
        free_drawing(&d);
        free_entity_header(&h);
        print_progress_error("Error: creating drawing for draft %s\n", name);
        return -1;
    }
    gco_data[first] = Gco_data{draft, 0, h, nullptr, nullptr, d};
    note_drawing_record(gco_data, first, 14);
    int n = first + 1;
    for (int view : views) {
        // write_view leaves its slot untouched when it fails, so releasing the drawing and the
        // views before slot n is enough.
        if (write_view(model, draft, view, gco_data, n, capacity) != 0) {
            // Nothing of a draft that failed stays behind.
            release_records(gco_data, first, n);
            return -1;
        }
        ++n;
    }
    if (cat_read_state.env.draw_dev.set) {
        print_progress_info("Info: Drawing equivalent view check requested\n");
        int equivalent = -1;
        get_draw_equiv_view(gco_data, first, &equivalent);
        if (equivalent >= 0) {
            int jsht = 0, jwsp = 0, ityp = 0, npl = 0, jaxs = 0, isym = 0, ishow = 0, ier = 0;
            double scale = 1.0, angle = 0.0, tr[2] = {0, 0}, clip[4] = {0, 0, 0, 0};
            const int view = gco_data[equivalent].he_id;
            // Read again for its offset tr, which the merge subtracts from the other views. If
            // this fails tr stays at 0, 0 and the merge moves nothing.
            get_cat_view_data(&model, &view, &jsht, &jwsp, &ityp, &npl, &jaxs, &scale, &isym, &angle, tr, clip, &ishow,
                              &ier);
            merge_view_draw(gco_data, first, equivalent, tr);
        } else {
            print_progress_warn("Warning: A drawing equivalent view could not be identified\n");
        }
    }
    // The caller owns the list of drawing slots, which grows by one int per draft. The pointer is
    // replaced only on success, because realloc leaves the old block valid when it fails.
    int *list = static_cast<int *>(std::realloc(*drawings, sizeof(int) * (static_cast<size_t>(*ndrawings) + 1)));
    if (list) {
        *drawings = list;
        list[(*ndrawings)++] = first;
    }
    *num_ents = n;
    return 0;
}

int read_draft_gco(int model, int capacity, int *gco_ids, Gco_data *gco_data, int *num_ents, int *ndrawings,
                   int **drawings)
{
    (void)gco_ids;
    // A block that starts empty holds no drawing of an earlier model: what
    // the index knew of an array at this address is gone.
    if (*num_ents == 0) reset_drawing_index();
    int n = *num_ents;
    int failures = 0, previous = 0, end = 0;
    for (int step = 0; step < DRAFT_PASS_STEPS && !end; ++step) {
        int draft = 0, ier = 0;
        get_next_draft(&model, &previous, &draft, &end, &ier);
        // The answer gives no new draft, so previous stays as it is. The loop then ends through
        // end or through the step limit.
        if (ier != 0 || end || draft == previous) continue;
        // A draft that fails does not stop the pass. The failures are only counted and show up in
        // read_errors, while the function itself returns 0.
        if (RD_draft_CATIA(model, draft, gco_data, &n, capacity, ndrawings, drawings) != 0) ++failures;
        previous = draft;
    }
    if (failures > 0) translator_options.read_errors = 1;
    *num_ents = n;
    return 0;
}

// ---- end of a model ------------------------------------------------------------------------------


void free_backplane_view_cache(void)
{
    // load_plane_table recognises its cache by the workspace number alone, and the next model may
    // use the same number, so the planes must be dropped between models.
    forget_plane_table();
    forget_workspace_planes();
    free_backplane_views();
    forget_held_display();
}
