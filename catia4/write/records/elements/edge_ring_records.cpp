// The INDEX record of a face's edge element: its place in the ring of the
// edge's 3D curve element (or beside its partner edge of the other face)
// and its link to the support surface, whose reference count it raises.
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/edge_geometry.h"
#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

constexpr int EDGE_INDEX_BYTES = 56;
constexpr uint32_t EDGE_LINK_TAG = 0x7C;
constexpr uint32_t PLANE_SUPPORT_TAG = 0x18;
constexpr int EDGE_TYPE = 249;
// The repeat pass's graphic and colour bytes.
constexpr int REPEAT_GRAPHIC = 0x67;
constexpr int REPEAT_COLOUR = 0x7F;

uint32_t edge_link(uint32_t tag, uint32_t position) { return (tag << 24) | (position & POINTER_MASK); }

bool write_word(FILE *f, long position, uint32_t value)
{
    uint8_t raw[4];
    put_be32(raw, 0, value);
    uint32_t stored = 0;
    memcpy(&stored, raw, 4);
    return write_file_word(f, nullptr, position, stored) == 0;
}

// Stream word of word k (from 0) of the record at position p.
long record_word(long p, int k) { return 2 * p - 1 + k; }

// Link words 1 to 4 of an INDEX record are its words 10 to 13.
int link_word_index(int link) { return 9 + link; }

// The INDEX position of the element whose DATA record is at position d
// (word 0 of its DATA record).
bool index_of_data(long d, uint32_t *position)
{
    if (d < 1 || !read_stream_word(data_stream(), record_word(d, 0), position)) return false;
    *position &= POINTER_MASK;
    return true;
}

// The ring of the curve element's geometry record X and the edges of that
// curve (at most two): own joins it. Everything is read and checked before
// the first word is written.
int join_curve_ring(uint8_t *r, int curve, uint32_t own)
{
    FILE *ix = index_stream();
    uint32_t C = 0, X = 0, Y = 0, Y2 = 0;
    if (!index_of_data(curve, &C)) return EDGE_DATA_UNREAD;
    if (!read_stream_word(ix, record_word(C, link_word_index(2)), &X)) return EDGE_CURVE_LINK_UNREAD;
    X &= POINTER_MASK;
    if (!read_stream_word(ix, record_word(X, link_word_index(3)), &Y)) return EDGE_RING_PREVIOUS_UNREAD;
    if (!read_stream_word(ix, record_word(X, link_word_index(4)), &Y2)) return EDGE_RING_NEXT_UNREAD;
    if (Y != Y2) return EDGE_RING_WORDS_DIFFER;
    Y &= POINTER_MASK;
    if (Y == X) {
        // X alone: the two make a ring of two.
        if (!write_word(ix, record_word(X, link_word_index(4)), edge_link(EDGE_LINK_TAG, own)))
            return EDGE_RING_UNWRITTEN;
        if (!write_word(ix, record_word(X, link_word_index(3)), edge_link(EDGE_LINK_TAG, own)))
            return EDGE_RING_PREVIOUS_UNWRITTEN;
        put_be32(r, IX_FIRST_LINK, edge_link(EDGE_LINK_TAG, X));
        put_be32(r, IX_FIRST_LINK + 4, edge_link(EDGE_LINK_TAG, X));
        return 0;
    }
    uint32_t type = 0, y1 = 0, y2 = 0;
    if (!read_stream_word(ix, record_word(Y, 1), &type)) return EDGE_NEXT_TYPE_UNREAD;
    if ((type >> 24) != EDGE_TYPE) return EDGE_RING_NOT_EDGE;
    if (!read_stream_word(ix, record_word(Y, link_word_index(1)), &y1)) return EDGE_NEXT_LINK1_UNREAD;
    if (!read_stream_word(ix, record_word(Y, link_word_index(2)), &y2)) return EDGE_NEXT_LINK2_UNREAD;
    if ((y1 & POINTER_MASK) != X || (y2 & POINTER_MASK) != X) return EDGE_RING_NOT_BACK;
    // X -> own -> Y -> X.
    if (!write_word(ix, record_word(X, link_word_index(4)), edge_link(EDGE_LINK_TAG, own)))
        return EDGE_RING_NEXT_UNWRITTEN;
    if (!write_word(ix, record_word(Y, link_word_index(1)), edge_link(EDGE_LINK_TAG, own))) return EDGE_NEXT_UNWRITTEN;
    put_be32(r, IX_FIRST_LINK, edge_link(EDGE_LINK_TAG, X));
    put_be32(r, IX_FIRST_LINK + 4, edge_link(EDGE_LINK_TAG, Y));
    return 0;
}

// Without a curve element the edge pairs with the element written for the
// same GCO edge in its other face, or rings with itself.
int join_partner(uint8_t *r, int partner, uint32_t own)
{
    uint32_t P = own;
    if (partner > 0) {
        if (!index_of_data(partner, &P)) return EDGE_DATA_UNREAD;
        FILE *ix = index_stream();
        uint32_t probe = 0;
        // Both words must be in the stream before either is changed.
        if (!read_stream_word(ix, record_word(P, link_word_index(2)), &probe)) return EDGE_RING_UNWRITTEN;
        if (!write_word(ix, record_word(P, link_word_index(1)), edge_link(EDGE_LINK_TAG, own)) ||
            !write_word(ix, record_word(P, link_word_index(2)), edge_link(EDGE_LINK_TAG, own)))
            return EDGE_RING_UNWRITTEN;
    }
    put_be32(r, IX_FIRST_LINK, edge_link(EDGE_LINK_TAG, P));
    put_be32(r, IX_FIRST_LINK + 4, edge_link(EDGE_LINK_TAG, P));
    return 0;
}

// Support surface S: its link word (0x18 for the unnamed plane of a planar
// face) and its reference count, checked readable; the count is raised last.
int read_support(int surface, uint32_t *S, uint32_t *tag, uint32_t *count)
{
    if (!index_of_data(surface, S)) return EDGE_SURFACE_DATA_UNREAD;
    uint32_t kind = 0;
    if (!read_stream_word(index_stream(), record_word(*S, 1), &kind)) return EDGE_SURFACE_TYPE_UNREAD;
    *tag = (kind >> 24) == 4 && ((kind >> 16) & 0xFF) == 24 ? PLANE_SUPPORT_TAG : 0;
    if (read_reference_count(int(*S), count) != 0) return EDGE_SURFACE_COUNT_UNREAD;
    return 0;
}

}  // namespace

// The strict reader serves every ring and reference word: the streams hold
// whole records, where the lenient reader reads the same words, and a part
// word that it would pass as read must not become a link.
bool read_stream_word(FILE *f, long position, uint32_t *value)
{
    uint8_t raw[4];
    if (position < 1 || read_file_word(f, nullptr, position, raw) != 0) return false;
    *value = read_be32u(raw);
    return true;
}

// ---- INDEX record ---------------------------------------------------------------------------------

int make_edge_index_record(uint8_t **record, int data_size, int curve, int surface, int *edge_slot, int pass)
{
    *record = nullptr;
    uint8_t *r = new_record(EDGE_INDEX_BYTES);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const Catia_writer &w = catia_writer;
    const bool repeat = pass > 1;
    const int graphic = repeat ? REPEAT_GRAPHIC : GRAPHIC_BASE + GRAPHIC_PICK * (w.pick ? 1 : 0) + GRAPHIC_SHOW * (w.show ? 1 : 0);
    put_index_fields(r, EDGE_INDEX_BYTES, EDGE_TYPE, 0, w.current_layer, graphic, repeat ? REPEAT_COLOUR : w.current_colour,
                     2, 0, data_size, 3);
    const uint32_t own = uint32_t(w.index_words);
    uint32_t S = 0, tag = 0, count = 0;
    // The support is read first so that a stream that fails it patches no
    // ring word.
    int s = read_support(surface, &S, &tag, &count);
    if (s == 0) s = curve != 0 ? join_curve_ring(r, curve, own) : join_partner(r, *edge_slot, own);
    if (s == 0 && write_reference_count(int(S), count + 1) != 0) s = EDGE_SURFACE_COUNT_UNWRITTEN;
    if (s == 0) {
        put_be32(r, IX_FIRST_LINK + 8, edge_link(tag, S));
        s = add_record_pointer(repeat ? 4 : 1, int32_t(own));
    }
    if (s != 0) {
        free(r);
        return s;
    }
    *edge_slot = w.data_words;
    *record = r;
    return 0;
}

void clear_bit(uint32_t *word, int bit)
{
    if (bit >= 0 && bit < 32) *word &= ~(uint32_t(1) << bit);
}
