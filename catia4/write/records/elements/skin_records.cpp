// Skin elements: the DATA record naming the skin and holding the senses of
// its faces with its display settings, the INDEX record linking the face
// elements (each counted once more), and the read-back of an element's
// identifier from the data stream.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

constexpr int SKIN_TYPE = 13;
constexpr int SKIN_IDENT_DISPLAY = 4;
constexpr int SKIN_SENSES = 31;
constexpr int SKIN_DISPLAY = 177;
constexpr int SKIN_SHADING = 173;
constexpr int IDENT_UNREAD = 901;

// An attribute group: pick and show bits, thickness 2, line type.
void put_group(uint8_t *at, int pick, int show, int type)
{
    // Pick and show are reduced to 0 or 1 first, so a flag of any nonzero value adds its bit just
    // once.
    at[0] = uint8_t(GRAPHIC_BASE + GRAPHIC_PICK * (pick ? 1 : 0) + GRAPHIC_SHOW * (show ? 1 : 0));
    at[1] = 0;
    at[2] = 2;
    // The line type goes into the high four bits: type 2 gives 32. Types above 15 would lose their
    // upper bits in the cast.
    at[3] = uint8_t(16 * type);
}

}  // namespace

// Measures the whole record first, allocates it once, then writes the sub-records front to back. A
// new optional sub-record must therefore be added to the size sum, to the count and to the writing
// below, in step. On 0 the caller owns the record; on an error it gets null and size 0.
int make_skin_data_record(int F, const int *, const double *, const int *senses, int *size, uint8_t **record)
{
    *record = nullptr;
    *size = 0;
    if (F < 1 || F > RECORD_COUNT_LIMIT) return refuse_element("skin", "face count outside 1 to 32767", F);
    Catia_writer &w = catia_writer;
    const Display_setting &st = display_settings[DISPLAY_SKIN];
    const double *reals = catia_standard_values[DISPLAY_SKIN];
    char *identifier = nullptr;
    int width = 0;
    int s = make_counted_identifier("*SKI", MODEL_SKINS, &width, &identifier);
    if (s != 0) return s;
    if (w.mvs) convert_ebcdic_ascii(identifier, width, 1);
    const bool ids = st.ids_shown != 0;
    const bool display = st.boundary_visible || st.edge_visible || st.isoparms_visible;
    const bool shading = st.shaded != 0;
    const int view_bytes = pending_surface_view_bytes();
    // Rounded up to whole 8-byte units: a width of 8 takes one, a width of 9 takes two.
    const int text_words = (width + 7) / 8;
    // Two units cover the head and two leading zero singles; the senses then go two to a unit.
    // Three faces give 2 + 2 = 4 units, the last half unit being filler.
    const int sense_words = (F + 1) / 2 + 2;
    // The leading 2 is the record's own head. With an 8-byte identifier, three faces and only the
    // identifier display on, this is 2 + 2 + 4 + 6 = 14 units, or 112 bytes.
    const int words = 2 + (text_words + 1) + sense_words + (ids ? 6 : 0) + (display ? 5 : 0) + (shading ? 6 : 0) +
                      (view_bytes > 0 ? (view_bytes + 8) / 8 : 0);
    const int subrecords = 2 + (ids ? 1 : 0) + (display ? 1 : 0) + (shading ? 1 : 0) + (view_bytes > 0 ? 1 : 0);
    uint8_t *r = new_record(8L * words);
    if (!r) {
        free(identifier);
        return ENCODER_NO_DATA_MEMORY;
    }
    // Word 0 receives the place where the next index record will go, so this skin's index record
    // must be the next one appended. The sequence number is taken after the allocation, so running
    // out of memory uses none up.
    put_data_head(r, w.index_words, words, 0, 1, subrecords, take_sequence_number());
    int at = DA_FIRST_HEAD, ordinal = 1;
    put_subrecord_head(r, at, ordinal++, 1, text_words + 1);
    memcpy(r + at + HEAD_SIZE, identifier, size_t(width));
    at += 8 * (text_words + 1);
    free(identifier);
    if (ids) {
        put_subrecord_head(r, at, ordinal++, SKIN_IDENT_DISPLAY, 6);
        uint8_t *b = r + at + HEAD_SIZE;
        put_be16(b, 0, 1);
        put_be16(b, 2, 5);
        put_be16(b, 4, 0x6700);
        put_be16(b, 6, 528);
        for (int a = 0; a < 3; ++a) put_model_double(w.skin_centre[a], w.mvs, b + 8 + 8 * a);
        at += 48;
    }
    put_subrecord_head(r, at, ordinal++, SKIN_SENSES, sense_words);
    uint8_t *b = r + at + HEAD_SIZE;
    put_model_single(0.0f, w.mvs, b);
    put_model_single(0.0f, w.mvs, b + 4);
    // Senses are stored as single-precision reals, not integers, with face f at byte 8 + 4f of the
    // body.
    for (int f = 0; f < F; ++f) put_model_single(float(senses[f]), w.mvs, b + 8 + 4 * f);
    at += 8 * sense_words;
    // One visible kind of curve is enough to write all three groups; the hidden ones are still
    // present, with their show bit clear.
    if (display) {
        put_subrecord_head(r, at, ordinal++, SKIN_DISPLAY, 5);
        b = r + at + HEAD_SIZE;
        put_be32(b, 0, 1);
        put_group(b + 4, st.isoparm_pick, st.isoparms_visible, st.isoparm_line_type);
        put_model_double(reals[2], w.mvs, b + 8);
        put_model_double(reals[3], w.mvs, b + 16);
        put_group(b + 24, st.boundary_pick, st.boundary_visible, st.boundary_line_type);
        put_group(b + 28, st.edge_pick, st.edge_visible, st.edge_line_type);
        at += 40;
    }
    if (shading) {
        put_subrecord_head(r, at, ordinal++, SKIN_SHADING, 6);
        b = r + at + HEAD_SIZE;
        put_be32(b, 0, 1);
        put_be32(b, 4, 1);
        put_model_double(reals[0], w.mvs, b + 8);
        put_model_double(reals[1], w.mvs, b + 16);
        put_be16(b, 24, -1);
        put_be16(b, 26, -1);
        put_model_single(0.7f, w.mvs, b + 28);
        put_be32(b, 32, 65);
        at += 48;
    }
    // The view entries come last and take the next free ordinal. Their size was already reserved
    // through view_bytes, so no view may be added or dropped in between.
    if (view_bytes > 0) append_surface_view_entries(r, at, ordinal);
    *record = r;
    *size = 8 * words;
    return 0;
}

// Copies each face's own index link into the new record, raises the faces' reference counts in the
// index stream, then registers the record's position. The faces must already have both their
// records in the streams.
int make_skin_index_record(uint8_t **record, int data_size, const int *faces, int F, int *data_position)
{
    *record = nullptr;
    if (F < 1 || F > RECORD_COUNT_LIMIT) return refuse_element("skin", "face count outside 1 to 32767", F);
    // Link words are padded to an even number because record lengths are kept in 8-byte units:
    // three faces take four words, 56 bytes in all. The header is still told the true count F.
    const int links = F + F % 2;
    const int bytes = 40 + 4 * links;
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, bytes, SKIN_TYPE, 0, catia_writer.current_layer, graphic, colour, 2, 0, data_size, F);
    // Every face is read and its count checked readable before any count
    // rises, so that a skin that fails counts in none of its faces.
    std::vector<uint32_t> positions(static_cast<size_t>(F));
    std::vector<uint32_t> counts(static_cast<size_t>(F));
    for (int f = 0; f < F; ++f) {
        uint8_t raw[4];
        // Positions count 8-byte units from 1 while file words are 4 bytes and also count from 1,
        // so position 5 starts at word 9.
        if (faces[f] < 1 || read_file_word(data_stream(), nullptr, 2L * faces[f] - 1, raw) != 0) {
            free(r);
            return 951;
        }
        // The word is copied whole, so the link keeps the bits above POINTER_MASK; the mask is
        // applied just for finding the face's index record.
        memcpy(r + IX_FIRST_LINK + 4 * f, raw, 4);
        positions[size_t(f)] = read_be32u(raw) & POINTER_MASK;
        if (int e = read_reference_count(int(positions[size_t(f)]), &counts[size_t(f)])) {
            free(r);
            return e;
        }
    }
    for (int f = 0; f < F; ++f) {
        // A face listed twice counts twice: take its word as it stands now.
        uint32_t count = 0;
        int e = read_reference_count(int(positions[size_t(f)]), &count);
        // A face listed twice with a count of 4 goes to 5 and then 6; adding to the count from the
        // first loop would write 5 twice.
        if (e == 0) e = write_reference_count(int(positions[size_t(f)]), count + 1);
        if (e != 0) {
            free(r);
            return e;
        }
    }
    const int s = add_record_pointer(1, catia_writer.index_words);
    if (s != 0) {
        free(r);
        return s;
    }
    *data_position = catia_writer.data_words;
    *record = r;
    return 0;
}

// Walks the sub-record heads of the data record at p until it meets kind 1 and copies that text to
// ident, cut to size. The bytes come back as stored, unconverted and without a terminator. A
// record with no such sub-record gives length 0 and no error.
void read_element_ident(int p, int *length, char *ident, int size, int *error)
{
    *length = 0;
    *error = 0;
    if (p < 1) return;
    FILE *data = data_stream();
    uint32_t head = 0;
    if (!read_stream_word(data, 2L * p - 1 + 2, &head)) {
        *error = IDENT_UNREAD;
        return;
    }
    // The low half of the third word in the record head is the number of sub-records, which bounds
    // the walk.
    const int count = int(head & 0xFFFF);
    // The record head is four words long, so for p = 5 the first sub-record head is at word 13.
    long word = 2L * p - 1 + 4;
    for (int k = 0; k < count; ++k) {
        uint32_t kind = 0, units = 0;
        if (!read_stream_word(data, word, &kind) || !read_stream_word(data, word + 1, &units)) {
            // Without its length the walk cannot find the next head.
            *error = IDENT_UNREAD;
            return;
        }
        if ((kind & 0xFFFF) == 1) {
            // The length in units includes the 8-byte head, so 2 units hold 8 bytes of text.
            const long bytes = 8L * long(units) - 8;
            const long room = size < 0 ? 0 : size;
            const long take = bytes < room ? bytes : room;
            // Every element's identifier is read back for its progress line:
            // its words in one read where they are all there, else word by
            // word, so that a word that cannot be read costs only its bytes.
            uint8_t words[128];
            if (take > 0 && take <= long(sizeof words) &&
                read_file_words(data, nullptr, word + 2, int((take + 3) / 4), words) == 0) {
                memcpy(ident, words, size_t(take));
                *length = int(take);
                return;
            }
            for (long b = 0; b < take; b += 4) {
                uint8_t raw[4];
                if (read_file_word(data, nullptr, word + 2 + b / 4, raw) != 0) {
                    *error = IDENT_UNREAD;
                    // The four bytes of the unread word keep what the caller had in ident, and
                    // length still counts them, so error has to be checked as well as length.
                    continue;
                }
                // The last word may be needed in part: for 10 bytes the third word gives 2, which
                // keeps the copy inside the caller's buffer.
                memcpy(ident + b, raw, size_t(take - b < 4 ? take - b : 4));
            }
            *length = int(take);
            return;
        }
        // A length of zero would leave the walk on the same head, so it ends here.
        if (units < 1) return;
        word += 2L * long(units);
    }
}
