// Initial records: fixed layouts filled from the writer's counters, with
// reals, singles and identifiers in the target platform's form.
#include "catia4/write/records/model/initial_records.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/format/record_format.h"
#include "runtime/utils.h"

namespace {

// Stores the low 16 bits of v, high byte first. The cast to unsigned comes before the shift, so a
// negative v gives its two's complement pattern; higher bits are dropped without notice.
void be16(uint8_t *r, int byte, int v)
{
    r[byte] = uint8_t(uint32_t(v) >> 8);
    r[byte + 1] = uint8_t(v);
}

void be32(uint8_t *r, int byte, uint32_t v)
{
    r[byte] = uint8_t(v >> 24);
    r[byte + 1] = uint8_t(v >> 16);
    r[byte + 2] = uint8_t(v >> 8);
    r[byte + 3] = uint8_t(v);
}

// Takes 8 bytes at the given byte offset, in IBM hexadecimal form when mvs is set and as a
// big-endian IEEE double otherwise.
void real(uint8_t *r, int byte, double v) { put_model_double(v, catia_writer.mvs, r + byte); }

// Singles too small for a normal float are stored as 0.
void single(uint8_t *r, int byte, float v)
{
    // The limit is the smallest normal single. A negative zero also falls below it and is stored
    // as plain zero.
    if (std::fabs(v) < 1.1754943508222875e-38f) v = 0.0f;
    put_model_single(v, catia_writer.mvs, r + byte);
}

// Goes from a bit pattern to a float by memcpy, so no decimal rounding can change the last bit,
// and then through single() so that the target's encoding still applies.
void single_bits(uint8_t *r, int byte, uint32_t bits)
{
    float v;
    memcpy(&v, &bits, 4);
    single(r, byte, v);
}

// Copies exactly 8 characters and no terminator, so text must be padded with blanks to at least
// that length, as "*DRAFT  " is.
void identifier(uint8_t *r, int byte, const char *text)
{
    memcpy(r + byte, text, 8);
    if (catia_writer.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(r + byte), 8, 1);
}

// Writes the 8-byte head of a sub-record. units counts 8-byte units and includes the head itself:
// an identifier sub-record at byte 16 has 2 units, its text at byte 24, and the next head at byte
// 32. The find functions step by this length, so a wrong one hides all sub-records behind it.
void sub_head(uint8_t *r, int byte, int ordinal, int type, int units)
{
    be16(r, byte, ordinal);
    be16(r, byte + 2, type);
    be32(r, byte + 4, uint32_t(units));
}

// A zeroed data record with its frame: own index position, length, flags,
// sub-record count and fixed sequence number.
uint8_t *data_frame(int units, int flags, int subrecords, int sequence)
{
    // units covers the 16-byte frame as well as the sub-records; the draft record, for example, is
    // 2 + 2 + 2 = 6. Zeroed memory matters because the builders leave their unused fields
    // unwritten.
    auto *r = static_cast<uint8_t *>(calloc(size_t(units), 8));
    if (!r) return nullptr;
    // This is the position the next index record will get, so a data record has to be built before
    // its own index record is appended and with no other index record in between.
    be32(r, 0, uint32_t(catia_writer.index_words));
    be32(r, 4, uint32_t(units));
    be16(r, 8, flags);
    be16(r, 10, subrecords);
    be32(r, 12, uint32_t(sequence));
    return r;
}

// Common exit of the builders: passes ownership of r to the caller, or reports a failed allocation
// as a null record of size 0 and status 1.
int finish(uint8_t *r, int units, uint8_t **record, int *size)
{
    *record = r;
    *size = r ? 8 * units : 0;
    return r ? 0 : 1;
}

// The start part's record of an initial record slot, re-addressed to the
// record being built and given its fixed sequence number; null when there
// is none.
uint8_t *startpart_record(int slot, int sequence, int *size)
{
    // Only the two words below are replaced. The record's length in bytes 4-7 stays, and
    // write_data_record takes the number of bytes to write from there.
    uint8_t *r = stp_ira_data_record(slot, size);
    if (!r) return nullptr;
    be32(r, 0, uint32_t(catia_writer.index_words));
    be32(r, 12, uint32_t(sequence));
    return r;
}

// The number a start part's slot record carries (bytes 6-7 of its index
// record) and that record's own position; false when it has none.
bool startpart_number(int slot, int *number, int *own_position)
{
    *number = *own_position = 0;
    // Both outputs are already 0 here, so a caller that ignores the result still reads defined
    // values.
    if (!stp_is_open()) return false;
    unsigned char *index = stp_read_index_record(startpart.ira[slot]);
    if (!index) return false;
    *number = (index[6] << 8) | index[7];
    *own_position = startpart.ira[slot];
    free(index);
    return true;
}

int drafts_written() { return catia_writer.drafts_written; }

}  // namespace

int build_draft_record(uint8_t **record, int *size)
{
    if ((*record = startpart_record(3, 3, size))) return 0;
    uint8_t *r = data_frame(6, 1, 2, 3);
    if (r) {
        sub_head(r, 16, 1, 1, 2);
        identifier(r, 24, "*DRAFT  ");
        sub_head(r, 32, 2, 108, 2);
        // Word 2 of a type-108 sub-record is where stamp_ring_sequence and stamp_model_sequence
        // store the next free sequence number; a new draft record starts it at 1.
        be32(r, 40, 1);
    }
    return finish(r, 6, record, size);
}

int build_view_record(uint8_t **record, int *size)
{
    // Once drafts are written the built-in view is used even with a start part open.
    // build_view_index_record makes the same test before taking over the view's number, and the
    // two have to agree.
    if (!drafts_written() && (*record = startpart_record(4, 1, size))) return 0;
    uint8_t *r = data_frame(17, 1, 3, 1);
    if (r) {
        sub_head(r, 16, 1, 1, 2);
        identifier(r, 24, "*VU 1   ");
        // The 8 units run from byte 32 to 96: head, one zero word, nine singles from byte 44 and
        // four window limits from byte 80.
        sub_head(r, 32, 2, 6, 8);
        const float axes[9] = {0, 1, 0, 0, 1, 0, 0, 1, 0};
        for (int k = 0; k < 9; ++k) single(r, 44 + 4 * k, axes[k]);
        // The window reaches ten times the model size to each side of zero: a size of 1000 gives
        // -10000 to 10000 in both pairs.
        const float d = float(10.0 * catia_writer.model_size);
        const float window[4] = {-d, d, -d, d};
        for (int k = 0; k < 4; ++k) single(r, 80 + 4 * k, window[k]);
        sub_head(r, 96, 3, 21, 5);
        memset(r + 104, 0xFF, 32);
    }
    return finish(r, 17, record, size);
}

int build_set_record(uint8_t **record, int *size)
{
    if ((*record = startpart_record(5, 1, size))) return 0;
    uint8_t *r = data_frame(4, 1, 1, 1);
    if (r) {
        sub_head(r, 16, 1, 1, 2);
        identifier(r, 24, "*SET1   ");
    }
    return finish(r, 4, record, size);
}

// Takes nothing from a start part, unlike the draft, view, set and window builders; the frame is
// the three unit vectors followed by a zero origin.
int build_axis_record(uint8_t **record, int *size)
{
    uint8_t *r = data_frame(17, 1, 2, 2);
    if (r) {
        sub_head(r, 16, 1, 1, 2);
        identifier(r, 24, "*AXS1   ");
        sub_head(r, 32, 2, 2, 13);
        const double frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (int k = 0; k < 12; ++k) real(r, 40 + 8 * k, frame[k]);
    }
    return finish(r, 17, record, size);
}

int build_plane_record(uint8_t **record, int *size)
{
    uint8_t *r = data_frame(11, 1, 2, 3);
    if (r) {
        // Seven units are the head and six reals (8 + 48 bytes), which puts the second sub-record
        // at byte 72.
        sub_head(r, 16, 1, 2, 7);
        const double axes[6] = {1, 0, 0, 1, 0, 0};
        for (int k = 0; k < 6; ++k) real(r, 24 + 8 * k, axes[k]);
        sub_head(r, 72, 2, 4, 2);
        be16(r, 80, 14);
        be16(r, 82, 28);
    }
    return finish(r, 11, record, size);
}

int build_window_record(uint8_t **record, int *size)
{
    if ((*record = startpart_record(8, 2, size))) {
        // Only the view block of the usual form takes the model's view; any
        // other record is kept as the start part has it.
        uint8_t *r = *record;
        // Walks the sub-records by ordinal, from 1 because ordinal 0 would make the search go by
        // type. Several sub-records may share type 107, so the half-words are compared too. The
        // search returns -1 past the record's own count, which ends the loop.
        for (int k = 1;; ++k) {
            const int at = find_record_subrecord(r, *size, 0, k);
            if (at < 0) break;
            // The search only guarantees that the 8-byte head fits. The last centre coordinate
            // ends at byte 80 of the block, so a shorter one must be passed over before its fields
            // are read or written.
            if (at + 80 > *size || read_be16u(r + at + 2) != 107 || read_be16u(r + at + 16) != 257 ||
                read_be16u(r + at + 18) != 265 || read_be16u(r + at + 20) != 2561)
                continue;
            single(r, at + 28, float(catia_writer.view_scale));
            for (int c = 0; c < 3; ++c) single(r, at + 68 + 4 * c, float(catia_writer.view_centre[c]));
            break;
        }
        return 0;
    }
    uint8_t *r = data_frame(19, 32769, 2, 2);
    if (r) {
        sub_head(r, 16, 1, 107, 12);
        // Half-word 5 is 265 in the model's own view record; a detail's view
        // block has 0x0107 there.
        const int halves[10] = {256, 0, 0, 0, 257, 265, 2561, 0, 0, 0};
        // Half-words 4 to 6 (257, 265, 2561) land at bytes 16 to 21 of the sub-record, the same
        // places the start part branch compares.
        for (int k = 0; k < 10; ++k) be16(r, 24 + 2 * k, halves[k]);
        const double scale = catia_writer.view_scale;
        single(r, 44, float(1.22 * scale));
        // The stored view directions are these exact patterns, not the
        // singles nearest to the square roots they stand for.
        const uint32_t bits[9] = {0xBF3504FFu, 0x3F3504FFu, 0, 0xBED105FEu, 0xBED105FEu,
                                  0x3F5105EFu, 0x3F13CD37u, 0x3F13CD37u, 0x3F13CD37u};
        for (int k = 0; k < 9; ++k) single_bits(r, 48 + 4 * k, bits[k]);
        for (int k = 0; k < 3; ++k) single(r, 84 + 4 * k, float(catia_writer.view_centre[k]));
        sub_head(r, 112, 2, 122, 5);
        // The scale fills the record's last 8 bytes (144 to 151 of 152); the three units between
        // it and the sub-record's head stay zero.
        real(r, 144, scale);
    }
    return finish(r, 19, record, size);
}

// Writes the 40 fixed bytes only. With a link_count above 0 the caller must supply a larger buffer
// and fill the links from byte 40 on.
void put_index_record_head(uint8_t *r, int link_count, int type, int subtype, int number, int layer,
                           const uint8_t attributes[4], int data_units, int data_position, uint32_t previous,
                           uint32_t next, int reference_count, int own_position)
{
    // Links take 4 bytes each, two to a unit, and an odd one still needs a whole unit: 0 links
    // give 5 units, 1 or 2 give 6. write_index_record writes as many bytes as this length says.
    be16(r, 0, 5 + (link_count + 1) / 2);
    be16(r, 2, 191);
    r[4] = uint8_t(type);
    r[5] = uint8_t(subtype);
    be16(r, 6, number);
    be16(r, 8, 0);
    r[10] = uint8_t(layer);
    r[11] = 0;
    memcpy(r + 12, attributes, 4);
    // The data length shares its word with a leading byte of 1, so only 24 bits of it are kept.
    be32(r, 16, (1u << 24) | (uint32_t(data_units) & 0xFFFFFFu));
    be32(r, 20, uint32_t(data_position));
    be32(r, 24, previous);
    be32(r, 28, next);
    be16(r, 32, link_count);
    // data_position_of reads this word back from the stream to find the element's data record, so
    // its place at byte 20 must not move.
    be16(r, 34, reference_count);
    be32(r, 36, uint32_t(own_position));
}

int build_initial_index_record(int which, int data_size, uint8_t **record, int *size)
{
    struct Layout {
        int type, subtype, links;
        uint8_t attributes[4];
        uint32_t previous, next, link[2];
    };
    // The ring words and links are fixed index positions, valid only if the nine records are
    // appended in this order from position 1. Their lengths of 5, 5, 6, 5, 6, 6, 5, 5 and 5 units
    // put them at 1, 6, 11, 17, 22, 28, 34, 39 and 44. So the model record at 1 has neighbours 44
    // and 6, and 0x07000022 holds position 34, the axis, in its low 24 bits. Changing a link count
    // or the order means recomputing the table.
    static const Layout layouts[9] = {
        {0, 32, 0, {0x67, 0, 2, 0}, 44, 6, {0, 0}},
        {202, 0, 0, {0x67, 0, 2, 0}, 1, 44, {0, 0}},
        {0, 35, 2, {0x67, 0, 2, 0}, 39, 0x07000022u, {0x7A00001Cu, 0x7A00001Cu}},
        {0, 161, 0, {0x67, 0, 2, 0}, 22, 22, {0, 0}},
        {30, 128, 1, {0x01, 0, 0x82, 0x20}, 17, 17, {0x5000000Bu, 0}},
        {0, 128, 2, {0x67, 0, 2, 0}, 0, 0, {0x7A00000Bu, 0x7A00000Bu}},
        {8, 131, 0, {0x67, 0, 2, 0}, 11, 39, {0, 0}},
        {83, 129, 0, {0x67, 0, 2, 0}, 34, 11, {0, 0}},
        {201, 0, 0, {0x67, 0, 2, 0}, 6, 1, {0, 0}},
    };
    *record = nullptr;
    *size = 0;
    // An unknown record number gives the same code 3 as exhausted memory, with the outputs already
    // null and 0.
    if (which < 0 || which > 8) return 3;
    const Layout &l = layouts[which];
    const int units = 5 + (l.links + 1) / 2;
    auto *r = static_cast<uint8_t *>(calloc(size_t(units), 8));
    if (!r) return 3;
    // The view (4) and the plane (7) carry number 1; their own builders may replace it with the
    // start part's.
    const int number = which == 4 || which == 7 ? 1 : 0;
    uint8_t attributes[4];
    memcpy(attributes, l.attributes, 4);
    if (which == 6 && catia_writer.hide_axes) attributes[0] = 0x23;
    // The master workspace's data record is appended at the close, which
    // then sets its position here.
    const int data_position = which == 2 ? 0 : catia_writer.data_words;
    // The data position is the current counter, so the index record must be built before its data
    // record is appended, otherwise it would point behind it.
    put_index_record_head(r, l.links, l.type, l.subtype, number, 0, attributes, data_size / 8, data_position,
                          l.previous, l.next, 0, catia_writer.index_words);
    for (int k = 0; k < l.links; ++k) be32(r, 40 + 4 * k, l.link[k]);
    *record = r;
    *size = 8 * units;
    return 0;
}

namespace {

// An initial index record with its head in the model's rings.
int initial_index(int which, int data_size, uint8_t **record, int *size)
{
    return build_initial_index_record(which, data_size, record, size);
}

// Stores the position the record is about to get, which holds only while nothing else is appended
// to the index stream first. stamp_symbol_ring_sequence and update_list2_element_count start from
// such an entry 0.
void set_head(int list) { catia_writer.lists[list].values[0] = catia_writer.index_words; }

// Entry 0 of a list holds its ring's head; the list exists from the model's
// open on.
int head_of(int which, int list, int data_size, uint8_t **record, int *size)
{
    if (!catia_writer.lists[list].values) return 4;
    int status = initial_index(which, data_size, record, size);
    if (status == 0) set_head(list);
    return status;
}

// Builds the record first and books it second, so a failed build leaves the list untouched; a
// failed booking frees the record and hands back null.
int joined(int which, int list, int data_size, uint8_t **record, int *size)
{
    int status = initial_index(which, data_size, record, size);
    if (status != 0) return status;
    status = add_record_pointer(list, catia_writer.index_words);
    if (status != 0) {
        free(*record);
        *record = nullptr;
        *size = 0;
    }
    return status;
}

void put_number(uint8_t *r, int number) { be16(r, 6, number); }

}  // namespace

int build_model_index_record(int data_size, uint8_t **record, int *size)
{
    return head_of(0, 2, data_size, record, size);
}

int build_graphic_table_index_record(int data_size, uint8_t **record, int *size)
{
    return joined(1, 2, data_size, record, size);
}

int build_workspace_index_record(int data_size, uint8_t **record, int *size)
{
    return head_of(2, 0, data_size, record, size);
}

int build_draft_index_record(int data_size, uint8_t **record, int *size)
{
    return head_of(3, 3, data_size, record, size);
}

int build_view_index_record(int data_size, uint8_t **record, int *size, int *startpart_position)
{
    *startpart_position = 0;
    int own = 0, number = 0;
    // The short circuit leaves number and own at 0 when drafts are written, and the view then gets
    // number 1.
    const bool taken = !drafts_written() && startpart_number(4, &number, &own);
    int status = joined(4, 3, data_size, record, size);
    if (status != 0) return status;
    const int view = taken ? number : 1;
    if (taken) {
        put_number(*record, number);
        *startpart_position = own;
    }
    Catia_writer &w = catia_writer;
    if (add_background_plane(w.data_words, view) != 0) {
        free(*record);
        *record = nullptr;
        *size = 0;
        return 4;
    }
    w.current_view_number = view;
    // Taken before the view's data record is appended, so the counter still equals the position
    // that record will have.
    w.current_view_data = w.data_words;
    return 0;
}

int build_set_index_record(int data_size, uint8_t **record, int *size)
{
    return head_of(5, 1, data_size, record, size);
}

int build_axis_index_record(int data_size, uint8_t **record, int *size)
{
    return joined(6, 0, data_size, record, size);
}

int build_plane_index_record(int data_size, uint8_t **record, int *size)
{
    int own = 0, number = 0;
    const bool taken = !drafts_written() && startpart_number(7, &number, &own);
    int status = initial_index(7, data_size, record, size);
    if (status != 0) return status;
    if (taken) put_number(*record, number);
    // The plane's place in its ring is not essential to the model.
    (void)add_record_pointer(0, catia_writer.index_words);
    return 0;
}

int build_window_index_record(int data_size, uint8_t **record, int *size)
{
    const int status = joined(8, 2, data_size, record, size);
    // Only the code for exhausted memory is changed, from 3 to 1; a failed booking still comes
    // back as 4.
    return status == 3 ? 1 : status;
}

int build_symbd_record(uint8_t **record, int *size)
{
    uint8_t *r = data_frame(6, 32769, 2, catia_writer.sequence_number);
    if (r) {
        // The number is used up only when the record exists, so a failed allocation leaves no gap
        // in the sequence.
        ++catia_writer.sequence_number;
        sub_head(r, 16, 1, 1, 2);
        identifier(r, 24, "CH-SYMBD");
        // Word 2 of this sub-record stays 0 here. stamp_symbol_ring_sequence fills it when this
        // record is the first on list 5, which works because type 108 stands second.
        sub_head(r, 32, 2, 108, 2);
    }
    return finish(r, 6, record, size);
}

int build_listed_index_record(int type, int subtype, int list, uint32_t previous, uint32_t next, int data_size,
                              uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    auto *r = static_cast<uint8_t *>(calloc(5, 8));
    if (!r) return 3;
    static const uint8_t attributes[4] = {0x67, 0, 2, 0};
    put_index_record_head(r, 0, type, subtype, 0, 0, attributes, data_size / 8, catia_writer.data_words, previous,
                          next, 0, catia_writer.index_words);
    // The outputs are set only after the booking succeeds, so on failure the caller holds a null
    // record and has nothing to free.
    const int status = add_record_pointer(list, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *record = r;
    *size = 40;
    return 0;
}

int build_symbd_index_record(int data_size, uint8_t **record, int *size)
{
    return build_listed_index_record(0, 38, 5, 0, 0, data_size, record, size);
}

int insert_stp_draft_entry(uint8_t **record, int *size, int *draft_word)
{
    *draft_word = -1;
    const int old_size = *size;
    // If this fails the old block is still valid and still the caller's, since *record has not
    // been changed.
    auto *r = static_cast<uint8_t *>(realloc(*record, size_t(old_size) + 80));
    if (!r) return -1;
    // The 80 bytes are added even when no entry is opened. The length in the record's frame then
    // stays as it was, and write_data_record leaves the zero tail out.
    memset(r + old_size, 0, 80);
    *record = r;
    *size = old_size + 80;
    const int at = find_record_subrecord(r, old_size, 9, 0);
    // Without a draft table there is nowhere to open an entry: the record
    // stays as the start part has it.
    if (at < 0) return 0;
    // A word index counted from 0 within the record, unlike the 1-based stream words of
    // find_stream_subrecord.
    const int s = at / 4;
    *draft_word = s;
    if (!drafts_written()) return 0;
    const long table_units = read_be32u(r + at + 4);
    // First word after the draft table, held within the record in case the table's length claims
    // more than is there.
    const int e = int(std::min<long>(s + 2 * table_units, old_size / 4));
    const int words = old_size / 4;
    // Runs from the end so that no word is overwritten before it has moved. Entries are 20 words
    // long: with the head at word 4, the entry at words 6 to 25 lands at 26 to 45, and its first
    // half-word, number 1, becomes 2. Words past the table move as well, but the test k < e keeps
    // them from being renumbered.
    for (int k = words - 1; k >= s + 2; --k) {
        uint8_t *to = r + 4 * (k + 20);
        memcpy(to, r + 4 * k, 4);
        const int landed = k + 20;
        if (k < e && landed >= s + 22 && (landed - (s + 22)) % 20 == 0) {
            const int number = int16_t((to[0] << 8) | to[1]);
            if (number > 0) be16(to, 0, number + 1);
        }
    }
    memset(r + 4 * (s + 2), 0, 80);
    // The record and its table both grow by 10 units, the 80 bytes of one entry. Both lengths must
    // change together, or the sub-records behind the table would no longer be found.
    be32(r, 4, read_be32u(r + 4) + 10);
    be32(r, at + 4, uint32_t(table_units + 10));
    return 0;
}

int add_background_plane(int data_position, int number)
{
    Catia_writer &w = catia_writer;
    if (w.bpln_count + 1 > w.bpln_capacity) {
        // Starts at 10 pairs and doubles, to 20, 40 and so on. When growing fails, the old table,
        // its capacity and its count all stay valid.
        const int capacity = w.bpln_capacity > 0 ? 2 * w.bpln_capacity : 10;
        auto grown = static_cast<int32_t *>(realloc(w.bpln_table, sizeof(int32_t) * 2 * size_t(capacity)));
        if (!grown) return 4;
        w.bpln_table = grown;
        w.bpln_capacity = capacity;
    }
    w.bpln_table[2 * w.bpln_count] = data_position;
    w.bpln_table[2 * w.bpln_count + 1] = number;
    ++w.bpln_count;
    return 0;
}
