// The byte layout of the CATIA V4 element records that both the reader and
// the writer work on: the head of a DATA record, the head of a sub-record,
// the fixed fields of an INDEX record and its link words. The reader's
// accessors read these fields out of the cached blocks; the writer's
// encoders fill them into the records they build. One definition, so that
// the two legs cannot drift apart.
//
// Every multi-byte field is big-endian. Positions are 1-based 8-byte word
// numbers of the data or index stream.
#pragma once

#include <cstdint>

namespace cat_record {

// ---- DATA record head (16 bytes) ---------------------------------------------------
constexpr int DA_INDEX_POSITION = 0;     // 32-bit: the INDEX record of the pair
constexpr int DA_LENGTH = 4;             // 32-bit: record length in 8-byte words
constexpr int DA_FLAG_A = 8;             // byte
constexpr int DA_FLAG_B = 9;             // byte
constexpr int DA_SUBRECORD_COUNT = 10;   // 16-bit
constexpr int DA_SEQUENCE = 12;          // 32-bit element sequence number
constexpr int DA_FIRST_HEAD = 16;        // first sub-record head

// ---- sub-record head (8 bytes) -------------------------------------------------------
constexpr int HEAD_ORDINAL = 0;          // 16-bit, 1, 2, ... within the record
constexpr int HEAD_KIND = 2;             // 16-bit sub-record type
constexpr int HEAD_LENGTH = 4;           // 32-bit length in 8-byte words, head included
constexpr int HEAD_SIZE = 8;

// ---- INDEX record (40 bytes of fixed fields, then link words) ------------------------
constexpr int IX_LENGTH = 0;             // 16-bit length in 8-byte words
constexpr int IX_KIND = 2;               // 16-bit, always IX_RECORD_KIND
constexpr int IX_TYPE = 4;               // byte: element type
constexpr int IX_SUBTYPE = 5;            // byte
constexpr int IX_NUMBER = 6;             // 16-bit
constexpr int IX_LAYER = 10;             // byte
constexpr int IX_GRAPHIC = 12;           // byte: pick, show and colour-set bits
constexpr int IX_COLOUR = 13;            // byte: colour index - 1
constexpr int IX_THICKNESS = 14;         // byte
constexpr int IX_LINE_TYPE = 15;         // byte: line type x 16
constexpr int IX_DATA_MARK = 16;         // byte 1, then the 24-bit DATA length
constexpr int IX_DATA = 20;              // 32-bit DATA position
constexpr int IX_WORD6 = 24;
constexpr int IX_RING = 28;
constexpr int IX_LINK_COUNT = 32;        // 16-bit
constexpr int IX_REFERENCE_COUNT = 34;   // 16-bit
constexpr int IX_OWN_POSITION = 36;      // 32-bit
constexpr int IX_FIRST_LINK = 40;        // 32-bit link words from here
constexpr int IX_RECORD_KIND = 191;

// A link word: a tag in the top byte, a word position in the low 24 bits.
constexpr uint32_t POINTER_MASK = 0x00FFFFFFu;
constexpr uint32_t LINK_PAIR = 0x7A;        // header <-> geometry record of one element
constexpr uint32_t LINK_SELF = 0x7C;        // a geometry record naming itself
constexpr uint32_t LINK_PLANE = 0x18;       // a conic's geometry record -> its definition plane
inline uint32_t link_word(uint32_t tag, uint32_t position) { return (tag << 24) | (position & POINTER_MASK); }

// ---- faceted solid ---------------------------------------------------------------------
// The colour byte of a facet that has no colour of its own; a byte above it
// holds 256 - the colour of a facet that continues the face before it.
constexpr int NO_FACET_COLOUR_BYTE = 0x80;

// ---- graphic byte ----------------------------------------------------------------------
constexpr int GRAPHIC_BASE = 1;
constexpr int GRAPHIC_PICK = 34;
constexpr int GRAPHIC_SHOW = 68;
constexpr int GRAPHIC_COLOURED = 128;
constexpr int SOLID_PASS_COLOUR = 125;      // colour byte of an element's solid-pass copy
constexpr int GEOMETRY_SOLID_COLOUR = 127;  // colour byte of a geometry record's solid-pass copy

// ---- reads of big-endian halfwords --------------------------------------------------------
inline int be16(const unsigned char *p) { return (p[0] << 8) | p[1]; }
inline int be16_signed(const unsigned char *p) { return static_cast<int16_t>(static_cast<uint16_t>(be16(p))); }

// ---- stores into a record in memory -----------------------------------------------------
inline void put_be16(uint8_t *r, int at, int v)
{
    r[at] = uint8_t(unsigned(v) >> 8);
    r[at + 1] = uint8_t(v);
}
inline void put_be32(uint8_t *r, int at, uint32_t v)
{
    r[at] = uint8_t(v >> 24);
    r[at + 1] = uint8_t(v >> 16);
    r[at + 2] = uint8_t(v >> 8);
    r[at + 3] = uint8_t(v);
}
inline void put_data_head(uint8_t *r, int index_position, int words, int flag_a, int flag_b, int subrecords,
                          int sequence)
{
    put_be32(r, DA_INDEX_POSITION, uint32_t(index_position));
    put_be32(r, DA_LENGTH, uint32_t(words));
    r[DA_FLAG_A] = uint8_t(flag_a);
    r[DA_FLAG_B] = uint8_t(flag_b);
    put_be16(r, DA_SUBRECORD_COUNT, subrecords);
    put_be32(r, DA_SEQUENCE, uint32_t(sequence));
}
inline void put_subrecord_head(uint8_t *r, int at, int ordinal, int kind, int words)
{
    put_be16(r, at + HEAD_ORDINAL, ordinal);
    put_be16(r, at + HEAD_KIND, kind);
    put_be32(r, at + HEAD_LENGTH, uint32_t(words));
}

}  // namespace cat_record
