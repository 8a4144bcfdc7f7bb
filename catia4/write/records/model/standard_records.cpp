// The standards a model with drafts ends with: the dimension standard (DIM
// STD), copied from the start part when it has one, else the built-in
// standard below, and the built-in 2DP record. Both are AIX records: a
// model with drafts is never written for MVS.
#include "catia4/write/records/model/standard_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/model/initial_records.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// Supplies the two standards as DATA and INDEX records. The dimension standard is first looked for
// in the open start part; when that gives nothing, standard_frame allocates a zeroed record and
// fill_dim_std writes constants and tables into it. The 2DP record is built the same way by
// fill_2dp, with no search. Built-in content goes through Fields, which stores big-endian values
// at byte offsets, and whatever the fill functions skip stays zero. Index position and sequence
// number come from catia_writer, and each INDEX builder needs the size its DATA builder returned.
struct Word_run {
    uint32_t word;
    int count;
};

// Words of the second sub-record from byte 5912 on, as (word, repeat) runs.
constexpr Word_run dim_std_runs[] = {
    {0x3DA14285, 1}, {0x03000000, 1}, {0x01010101, 2}, {0x01010200, 1}, {0x00000000, 1}, {0x3E499326, 8},
    {0x3DA14285, 2}, {0x00000000, 2}, {0x02020202, 1}, {0x00000000, 1}, {0x3F172E5D, 7}, {0x3EC99326, 1},
    {0x3DA14285, 1}, {0x00000000, 1}, {0x01010101, 1}, {0x02010103, 1}, {0x02020202, 5}, {0x00000000, 1},
    {0x02010201, 1}, {0x00000000, 2}, {0x3DA14285, 1}, {0x3EC99326, 4}, {0x3F172E5D, 5}, {0x00000000, 1},
    {0x3F172E5D, 5}, {0x00000000, 1}, {0x02000202, 1}, {0x3F172E5D, 2}, {0x3EC99326, 1}, {0x3D214285, 1},
    {0x00000000, 5}, {0x01020102, 1}, {0x01020304, 1}, {0x02022020, 1}, {0x20202020, 1}, {0x3DA14285, 2},
    {0x03030000, 1}, {0x00000000, 1}, {0x3D214285, 2}, {0x00020000, 1}, {0x00000000, 1}, {0x3F800000, 2},
    {0x40600000, 1}, {0x3F800000, 1}, {0x00010001, 1}, {0x000A0001, 1}, {0x20202020, 2}, {0x02000000, 1},
    {0x00000000, 1}, {0x3F800000, 2}, {0x40600000, 1}, {0x3F800000, 1}, {0x00010001, 1}, {0x000A0001, 1},
    {0x20202020, 2}, {0x02000000, 1}, {0x00000000, 1}, {0x3DA14285, 1}, {0x3D214285, 3}, {0x00000000, 1},
    {0x02010202, 1}, {0x01000000, 1}, {0x00000000, 1}, {0x3F800000, 1}, {0x40600000, 1}, {0x20202020, 2},
    {0x00010001, 1}, {0x02000000, 1}, {0x3F800000, 1}, {0x40600000, 1}, {0x20202020, 2}, {0x00000001, 1},
    {0x02000000, 1}, {0x3E499326, 1}, {0x3DF1E3C8, 1}, {0x03000000, 1}, {0x00000000, 1}, {0x3E499326, 1},
    {0x3DF1E3C8, 1}, {0x02000000, 1}, {0x00000000, 1}, {0x3FD1A346, 1}, {0x8D1A3469, 1}, {0x3E499326, 1},
    {0x3F490FDB, 1}, {0x3EC99326, 1}, {0x3F860A90, 1}, {0x3EAAAAAA, 1}, {0x01020000, 1}, {0x3DF1E3C8, 1},
    {0x3FC00000, 1}, {0x3DF1E3C8, 1}, {0x3F000000, 1}, {0x3EC99326, 1}, {0x3F800000, 1}, {0x3D214285, 1},
    {0x3E99999A, 1}, {0x3D214285, 1}, {0x3E99999A, 1}, {0x01010301, 1}, {0x01010100, 1}, {0x3FF0C152, 1},
    {0x382D7365, 1}, {0x3F800000, 1}, {0x3FE00000, 1}, {0x3F5B6DB7, 2}, {0x20202020, 2}, {0x00010009, 1},
    {0x03010100, 1}, {0x3F800000, 1}, {0x3FE00000, 1}, {0x3F5B6DB7, 2}, {0x20202020, 2}, {0x00010009, 1},
    {0x03010100, 1}, {0x02020202, 2}, {0x3F800000, 2}, {0x01030100, 1}, {0x00000000, 1}, {0x3F800000, 1},
    {0x00010101, 1}, {0x3F800000, 1}, {0x00010101, 1}, {0x3FF00000, 1}, {0x00000000, 1}, {0x3F800000, 3},
    {0x3DA14285, 1}, {0x00000001, 1}, {0x00010201, 1}, {0x02010202, 1}, {0x00000000, 3}, {0x3FC93264, 1},
    {0xC993264C, 1}, {0x00000000, 4}, {0x03010205, 1}, {0x01020200, 1}, {0x3FE921FB, 1}, {0x54442D18, 1},
    {0x3DA14285, 1}, {0x3DF1E3C8, 1}, {0x3F800000, 5}, {0x3E499326, 1}, {0x00000000, 1}, {0x00010001, 5},
    {0x00070001, 1}, {0x000A0001, 1}, {0x00010601, 1}, {0x20202020, 1}, {0x20000000, 1}, {0x00000000, 1},
    {0x20202020, 30}, {0x3F000000, 2}, {0x01020000, 1}, {0x3D71E3C8, 1}, {0x02020000, 1}, {0x4096CBE4, 1},
    {0x3FC90FD8, 1}, {0x3D71E3C8, 1}, {0x00020202, 1}, {0x3DF1E3C8, 1}, {0x00000000, 20}, {0x0000000B, 1},
    {0x00000000, 24}, {0x00000100, 1}, {0x01000100, 1}, {0x00010101, 2}, {0x00010100, 1}, {0x01010001, 1},
    {0x01000101, 1}, {0x00010100, 1}, {0x01010000, 1}, {0x01010101, 6}, {0x01000000, 1}, {0x00000000, 2},
    {0x00010101, 1}, {0x01010101, 44}, {0x01010001, 1}, {0x01010101, 7}, {0x01010100, 1}, {0x00010100, 1},
    {0x01010100, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x01000000, 1},
    {0x00000100, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x01000000, 1},
    {0x00000100, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x01000000, 1}, {0x00000101, 1}, {0x00010000, 1},
    {0x00000001, 1}, {0x01000100, 1}, {0x00000000, 1}, {0x01010001, 1}, {0x00000000, 1}, {0x00010100, 1},
    {0x01000000, 1}, {0x00000101, 1}, {0x00010000, 1}, {0x00000001, 1}, {0x01000100, 1}, {0x00000000, 1},
    {0x01010001, 1}, {0x00000000, 1}, {0x00010100, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x01000000, 1},
    {0x00000101, 1}, {0x00010000, 1}, {0x00000001, 1}, {0x01000100, 1}, {0x00000000, 1}, {0x01010001, 1},
    {0x00000000, 1}, {0x00010001, 1}, {0x00000000, 1}, {0x00010001, 1}, {0x00000000, 1}, {0x00010001, 1},
    {0x00000000, 1}, {0x00010001, 1}, {0x00000000, 1}, {0x00010001, 1}, {0x00000000, 1}, {0x00010001, 1},
    {0x00000000, 1}, {0x00010001, 1}, {0x00000000, 1}, {0x00010001, 1}, {0x00000000, 1}, {0x00010101, 1},
    {0x01010101, 1}, {0x01010001, 1}, {0x01010000, 1}, {0x01010101, 4}, {0x01000001, 1}, {0x01010001, 1},
    {0x00000101, 1}, {0x01010100, 1}, {0x00000001, 1}, {0x01010101, 1}, {0x00000101, 1}, {0x00010001, 1},
    {0x01010101, 3}, {0x00000000, 1}, {0x00000001, 1}, {0x01010101, 2}, {0x00010001, 1}, {0x00000100, 1},
    {0x01000100, 1}, {0x00000000, 2}, {0x01010100, 1}, {0x00000101, 1}, {0x01010001, 1}, {0x00010101, 1},
    {0x01010101, 2}, {0x01010001, 1}, {0x01010101, 1}, {0x01010000, 1}, {0x00000001, 1}, {0x00010000, 1},
    {0x00000001, 1}, {0x00000000, 1}, {0x00010000, 1}, {0x00000001, 1}, {0x00000000, 1}, {0x00010000, 1},
    {0x00000000, 1}, {0x00000100, 1}, {0x01010000, 1}, {0x01000101, 1}, {0x01010000, 1}, {0x00000000, 9},
    {0x00202020, 1}, {0x20202020, 1}, {0x00000000, 20}, {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1},
    {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1},
    {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1},
    {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1},
    {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1},
    {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 1}, {0x01000000, 1}, {0x00000100, 1}, {0x00000000, 13},
    {0x00010101, 1}, {0x01010101, 6}, {0x01000000, 1}, {0x00010100, 1}, {0x00000000, 16}, {0x00000100, 1},
    {0x00000000, 1}, {0x00000001, 1}, {0x00000000, 2}, {0x01000000, 1}, {0x00000000, 1}, {0x00010000, 1},
    {0x00000000, 1}, {0x00000100, 1}, {0x00000000, 1}, {0x00000001, 1}, {0x00000000, 2}, {0x01000000, 1},
    {0x00000000, 1}, {0x00010000, 1}, {0x00000000, 29}, {0x01010000, 1}, {0x00000000, 6}, {0x00000101, 1},
    {0x01010100, 1}, {0x00000000, 4}, {0x00000100, 1}, {0x00000000, 1}, {0x00000001, 1}, {0x00000000, 3},
    {0x00000001, 1}, {0x00000000, 7}, {0x00010000, 1}, {0x00010101, 1}, {0x01010100, 1}, {0x00010101, 1},
    {0x01000000, 1}, {0x00000000, 1}, {0x01000000, 1}, {0x00000000, 22}, {0x00202020, 1}, {0x20202020, 1},
};
// The 236 half-words of the third sub-record, from byte 8680.
constexpr uint16_t dim_std_halves[236] = {
    3, 3709, 3106, 3406, 2704, 3412, 12, 3009, 3414, 5, 1304, 2004, 4104, 1307, 3404, 0,
    3709, 3106, 3406, 2704, 2212, 12, 3009, 2214, 5, 1304, 2004, 4104, 1307, 1414, 0, 3709,
    3106, 3406, 2704, 3412, 12, 3009, 3414, 5, 1304, 2004, 4104, 1307, 3404, 0, 3709, 3106,
    3406, 2704, 2612, 12, 3009, 2614, 5, 1304, 2004, 4104, 1307, 1812, 3312, 3709, 3106, 3406,
    2704, 2212, 12, 3009, 2214, 5, 1304, 2004, 4104, 1307, 1812, 0, 3709, 3106, 3406, 2704,
    2712, 12, 3009, 2714, 5, 1304, 2004, 4104, 1307, 3404, 0, 2409, 1705, 2005, 2112, 12,
    1709, 2114, 5, 605, 2705, 7, 4104, 1307, 3404, 0, 1414, 2614, 2214, 3012, 3014, 2612,
    2212, 1412, 1814, 1812, 1414, 1412, 1814, 1812, 3014, 1414, 2614, 2214, 3012, 3014, 2612, 2212,
    1412, 1814, 1812, 1414, 1814, 1412, 2214, 2212, 1414, 1814, 1412, 2214, 2212, 1414, 1814, 1412,
    2214, 2212, 1414, 1814, 1412, 2214, 2212, 1414, 1814, 1412, 2214, 2212, 1414, 1412, 1814, 3012,
    3014, 1414, 1814, 1412, 0, 0, 1414, 1814, 1412, 0, 0, 1414, 1814, 1412, 0, 0,
    1414, 1714, 2014, 1412, 3014, 1414, 1412, 2214, 3012, 3014, 708, 908, 1108, 1308, 1508, 8,
    14, 714, 11, 811, 3414, 3814, 3011, 2114, 1711, 2311, 1808, 3811, 0, 0, 2608, 2908,
    3208, 3508, 3808, 4108, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3309, 0,
    3309, 0, 3309, 0, 3309, 0, 3309, 0, 3309, 0, 2009, 0,
};

// Stores big-endian fields into a record at byte offsets.
struct Fields {
    // The record written to, owned by the caller. No offset is checked, so it has to reach past
    // the highest field written, and it has to be zeroed because the fill functions leave gaps.
    uint8_t *r;
    void word(int at, uint32_t v) const { write_be32(r + at, v); }
    void words(int at, std::initializer_list<uint32_t> v) const
    {
        // The offset moves on four bytes after each word, so a list lands without gaps: four words
        // at 208 take 208, 212, 216 and 220.
        for (uint32_t w : v) word(at, w), at += 4;
    }
    void half(int at, int v) const
    {
        // Keeps the low 16 bits, high byte first: 0x8001 is stored as 80 01 and 168 as 00 A8.
        r[at] = uint8_t(uint32_t(v) >> 8);
        r[at + 1] = uint8_t(v);
    }
    void halves(int at, std::initializer_list<int> v) const
    {
        for (int h : v) half(at, h), at += 2;
    }
    void bytes(int at, std::initializer_list<int> v) const
    {
        // Each value is cut to its low byte, which lets flags be listed as plain ints.
        for (int b : v) r[at++] = uint8_t(b);
    }
    // Fills n single bytes, not words: value 1 over 8 bytes reads back as two words of 0x01010101.
    void repeat(int at, int value, int n) const { memset(r + at, value, size_t(n)); }
    void text(int at, const char *t, int width) const
    {
        // Blanks pad the field to its width and no terminating zero is stored. The copy is bounded
        // by strlen and not by width, so a longer text would run into the next field; "FAKE DIM"
        // fills its 8 bytes exactly.
        memset(r + at, ' ', size_t(width));
        memcpy(r + at, t, strlen(t));
    }
    void dbl(int at, uint64_t bits) const
    {
        // Takes the bit pattern of a double instead of its value, so the stored bytes depend
        // neither on rounding nor on the host's byte order; the high word goes first.
        word(at, uint32_t(bits >> 32));
        word(at + 4, uint32_t(bits));
    }
    void sub(int at, int ordinal, int type, int units) const
    {
        // The units are 8-byte words and include this 8-byte head: 299 units from byte 16 end at
        // 16 + 2392 = 2408, where the second head stands.
        halves(at, {ordinal, type});
        word(at + 4, uint32_t(units));
    }
};

constexpr uint64_t D_ONE = 0x3FF0000000000000ull;
constexpr uint64_t D_TENTH = 0x3FB999999999999Aull;
constexpr uint64_t D_FIFTH = 0x3FC999999999999Aull;
// The sign bit of a double: OR-ing it into a positive pattern gives the same magnitude, negated.
constexpr uint64_t D_NEG = 0x8000000000000000ull;
constexpr uint32_t S_ONE = 0x3F800000u;

// The three sub-records of the built-in dimension standard.
void fill_dim_std(const Fields &f)
{
    // Offsets count from the start of the whole record, not of the sub-record. Widening a field
    // therefore means moving all that follow by hand and raising the unit counts here and in
    // make_dim_std_data_record.
    f.sub(16, 1, 168, 299);
    f.text(24, "ISO", 16);
    f.text(40, "   1   *   1   *", 16);
    f.word(56, 1);
    f.bytes(60, {1, 1, 1, 1});
    for (int g = 0; g < 2; ++g) {
        // Two equal 40-byte groups, at 64 and 104; the second ends at 144, where the tolerance
        // entries begin.
        const int at = 64 + 40 * g;
        f.dbl(at, 0x3FF00023F3805861ull);
        f.text(at + 8, "FAKE DIM", 8);
        f.dbl(at + 16, 0x3F7C2528A142850Bull);
        f.words(at + 24, {1, 1, 0x01000000u, 0});
    }
    const char *tolerances[4] = {"g6", "H7", "Min", "Max"};
    // Two pairs of patterns that differ only in the sign bit, the negative one first.
    const uint64_t limits[4] = {0xBF70204081020409ull, 0x3F70204081020409ull, 0xBF81DF46A0000000ull,
                                0x3F81DF46A0000000ull};
    // Entries of 16 bytes, name then limit: "Min" (k = 2) has its name at 176 and its limit at
    // 184, and the last entry ends at 208.
    for (int k = 0; k < 4; ++k) {
        f.text(144 + 16 * k, tolerances[k], 8);
        f.dbl(152 + 16 * k, limits[k]);
    }
    f.words(208, {1, 1, 1, 4});
    const int n[6] = {1, 6, 1, 3, 9, 1};
    for (int k = 0; k < 6; ++k) {
        // Six 24-byte entries fill 224 to 368; only the word at offset 16 differs between them.
        const int at = 224 + 24 * k;
        f.dbl(at, D_ONE);
        f.dbl(at + 8, D_TENTH);
        f.words(at + 16, {uint32_t(n[k]), 0x00010100u});
    }
    f.dbl(368, D_ONE);
    f.halves(376, {50, 1});
    f.bytes(380, {3, 3, 1, 1});
    f.repeat(384, 1, 12);
    f.bytes(396, {1, 1, 1, 3, 3, 3, 3, 1, 3, 9, 3, 3, 0x24, 0x24, 0x24, 0x24});
    f.repeat(412, 2, 8);
    f.halves(420, {1, 1});
    f.dbl(424, D_TENTH);
    // Ends at 440. Nothing is written from there up to 1228, so that stretch relies on the zeroed
    // record.
    f.dbl(432, D_TENTH);
    f.repeat(1228, 1, 8);
    f.repeat(1236, 8, 4);
    f.bytes(1256, {0, 1, 1, 1});
    f.repeat(1260, 1, 40);
    for (int k = 0; k < 21; ++k) f.word(1300 + 4 * k, 1);
    const char *names[14] = {"g6", "H7", "g6", "H7", "Min", "Max", "g6", "H7", "g6", "H7", "g6", "H7", "g6", "H7"};
    for (int k = 0; k < 14; ++k) f.text(1384 + 8 * k, names[k], 8);
    const uint64_t x[7] = {D_TENTH, D_TENTH, 0x3F81DF46A0000000ull, D_TENTH, D_TENTH, D_TENTH, D_TENTH};
    for (int k = 0; k < 7; ++k) {
        // Each value is stored twice, negated through the sign bit and then as it is; k = 2 puts
        // its pair at 1528 and 1536. The table has to hold positive patterns, since the OR cannot
        // turn a negative one round.
        f.dbl(1496 + 16 * k, x[k] | D_NEG);
        f.dbl(1504 + 16 * k, x[k]);
    }
    f.words(1608, {6, 5, 6, 5, 5, 4, 6, 5, 6, 5, 5, 4});
    f.text(1656, "ALL", 32);
    f.dbl(1688, D_TENTH);
    f.words(1696, {0x3D61C387u, 0x3E0D1A34u});
    f.text(1704, "   1   *   *", 12);
    f.words(1716, {1, 0x0003FFFFu});
    f.bytes(1724, {2, 1, 1, 6, 1, 1, 2, 1, 1, 1, 1, 2});
    f.repeat(1736, ' ', 26);
    f.bytes(1762, {1, 1});
    f.halves(1764, {8, 8});
    const char *places[6] = {"Before", "After", "Insert", "Upper", "Lower", "TEXT"};
    // The six names are used twice over: k = 6 is "Before" again, at 1784 + 192 = 1976.
    for (int k = 0; k < 12; ++k) {
        const int at = 1784 + 32 * k;
        f.text(at, places[k % 6], 16);
        f.dbl(at + 16, D_ONE);
        f.words(at + 24, {1, 0x01000000u});
    }
    f.text(2168, "   1   *", 56);
    for (int k = 0; k < 3; ++k) {
        // Entries of 32 bytes, of which the last four stay zero; the third ends at 2320.
        const int at = 2224 + 32 * k;
        f.dbl(at, D_TENTH);
        f.dbl(at + 8, D_ONE);
        f.words(at + 16, {1, 1});
        f.bytes(at + 24, {1, 1, 0, 0});
    }
    f.dbl(2320, 0x3FA42850A142850Aull);
    f.repeat(2328, 1, 8);
    f.bytes(2336, {0, 0, 1, 1, 1, 1, 0, 0});
    f.bytes(2344, {3, 3, 1, 3, 3, 1, 3, 5, 1, 1, 1, 3, 3, 1, 3, 1, 3, 3, 1, 3, 3, 1, 1, 1, 1, 1, 0, 0});
    f.words(2372, {S_ONE, 0x3E800000u});
    f.bytes(2380, {1, 1, 1, 0});
    f.dbl(2392, D_FIFTH);

    f.sub(2408, 2, 169, 783);
    f.text(2416, "ISO", 16);
    f.text(2432, "ISO", 16);
    f.bytes(2448, {0, 1, 1, 2});
    f.dbl(2456, D_ONE);
    f.word(2464, 0x3C077550u);
    f.bytes(2468, {1, 2, 1, 2, 1, 1, 0, 0});
    f.words(2476, {0x3C010204u, 1, 0});
    const uint32_t pairs[12] = {0x3C010204u, 0x00010000u, 0x3B810206u, 0x00010000u, 0x3B810206u, 0x00010000u,
                                0x3B810206u, 0x00010000u, 0x3C010204u, 0x00010001u, 0x3C010204u, 0};
    for (int k = 0; k < 12; ++k) f.word(2488 + 4 * k, pairs[k]);
    for (int k = 0; k < 8; ++k) f.word(2536 + 4 * k, 0x3D214285u);
    f.bytes(2568, {3, 3, 0, 0});
    // In the record, a and b are each repeated six times per block, while the flags are stored
    // once.
    struct Block {
        uint32_t a, b;
        uint8_t flags[8];
    };
    static const Block blocks[13] = {
        {0x3DF1E3C8u, 0x3F060A92u, {2, 2, 1, 1, 1, 2, 0, 0}}, {0x3DF1E3C8u, 0x3F060A92u, {1, 1, 1, 1, 1, 1, 0, 0}},
        {0x3DF1E3C8u, 0x3F060A92u, {1, 1, 1, 1, 1, 1, 0, 0}}, {0x3DF1E3C8u, 0x3F060A92u, {1, 1, 1, 1, 1, 1, 0, 0}},
        {0x3DF1E3C8u, 0x3F490FDBu, {2, 1, 1, 1, 1, 2, 0, 0}}, {0x3DA14285u, 0, {1, 1, 1, 1, 1, 1, 0, 0}},
        {0x3DA14285u, 0, {2, 2, 1, 1, 1, 2, 0, 0}},           {0x3DF1E3C8u, 0, {1, 1, 2, 1, 1, 1, 0, 0}},
        {0x3DF1E3C8u, 0, {1, 1, 2, 1, 1, 1, 0, 0}},           {0x3DF1E3C8u, 0, {1, 1, 1, 2, 1, 1, 0, 0}},
        {0x3DF1E3C8u, 0, {1, 1, 1, 2, 1, 1, 0, 0}},           {0x3DF1E3C8u, 0, {1, 2, 1, 1, 2, 1, 0, 0}},
        {0x3DF1E3C8u, 0, {1, 2, 1, 1, 2, 1, 0, 0}},
    };
    for (int b = 0; b < 13; ++b) {
        // A block takes 104 bytes: three runs of six words at 0, 24 and 48, zeros from 72 to 84,
        // three words at 84 and the flags at 96. Thirteen blocks run from 2576 to 3928, where the
        // marks begin.
        const int at = 2576 + 104 * b;
        for (int k = 0; k < 6; ++k) {
            f.word(at + 4 * k, blocks[b].a);
            f.word(at + 24 + 4 * k, blocks[b].b);
            f.word(at + 48 + 4 * k, 0x3C010204u);
        }
        for (int k = 0; k < 3; ++k) f.word(at + 84 + 4 * k, 0x00010001u);
        // Single bytes have no byte order, so they can be copied as they stand.
        memcpy(f.r + at + 96, blocks[b].flags, 8);
    }
    // A \x escape takes in every hex digit that follows it, so the byte F5 is kept last in its
    // literal. The longest marks fill their 8-byte field completely.
    static const char *const marks[11] = {"b", "", "", "R", "\xF5", "", "v", "SPHERE R", "SPHERE \xF5", "\xF5", "u"};
    static const uint8_t first_set[11] = {1, 1, 1, 2, 2, 1, 2, 2, 2, 2, 2};
    for (int set = 0; set < 2; ++set)
        for (int k = 0; k < 11; ++k) {
            const int at = 3928 + 264 * set + 24 * k;
            f.words(at, {0x3F800120u, 0x3D214285u, 0});
            // Entries 6 and 10 carry 9, the others 10. The byte after it comes from first_set in
            // the first set and is 1 throughout the second: set 1 with k = 6 starts at 4336 and
            // stores 0, 9, 1, 0 at 4348.
            f.bytes(at + 12, {0, k == 6 || k == 10 ? 9 : 10, set == 0 ? first_set[k] : 1, 0});
            f.text(at + 16, marks[k], 8);
        }
    struct Pair {
        uint32_t a, b;
        int k;
    };
    static const Pair arrows[6] = {{0x3D214285u, 0, 8}, {0x3D214285u, 0, 2}, {0, 0, 2},
                                   {0, 0x3E499326u, 6}, {0, 0x3E499326u, 4}, {0, 0x3DA14285u, 4}};
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 6; ++k) {
            // The same six 16-byte entries are written twice, from 4456 and from 4552, and end at
            // 4648.
            const int at = 4456 + 96 * g + 16 * k;
            f.words(at, {arrows[k].a, arrows[k].b});
            f.bytes(at + 8, {1, arrows[k].k, 0, 0});
        }
    f.bytes(4648, {3, 2, 2, 2});
    f.bytes(4656, {3, 3, 5, 3, 5, 1, 4, 4, 3, 1, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1});
    f.dbl(4688, 0x3FE921FB54442D18ull);
    f.dbl(4696, 0x3FF0C152382D7365ull);
    f.dbl(4704, 0x3FF0C152382D7365ull);
    f.text(4728, "", 8);
    // Has to follow the blank fill of the field, which would otherwise overwrite the 2.
    f.r[4728] = 2;
    f.dbl(4736, 0x3FC93264C993264Cull);
    f.words(4744, {0x3D214285u, 0x3DA14285u, 0x3DA14285u, 0, 0x3DA14285u, 0x3DA14285u});
    f.bytes(4768, {1, 0, 0, 0});
    f.words(4776, {0x3CA14285u, 0x3E499326u});
    for (int k = 0; k < 28; ++k) {
        const int at = 4792 + 40 * k;
        f.word(at, S_ONE);
        f.halves(at + 4, {1, 1});
        f.repeat(at + 8, ' ', 24);
        // The word depends on the position alone: entry 0 has its own, 1 to 8 share one, 9 to 16
        // the next, 17 to 19 another, and 20 to 27 go back to that of 1 to 8.
        const uint32_t kind = k == 0 ? 0x000C2000u : k < 9 ? 0x00012000u : k < 17 ? 0x00010220u
                              : k < 20 ? 0x00090220u : 0x00012000u;
        f.word(at + 32, kind);
    }
    // The offset carries on from run to run: the third run, 0x01010101 twice, fills 5920 and 5924.
    // Between 5912 and the third head at 8672 there is room for 690 words, so the counts may not
    // add up to more.
    int at = 5912;
    for (const Word_run &run : dim_std_runs)
        for (int k = 0; k < run.count; ++k, at += 4) f.word(at, run.word);

    f.sub(8672, 3, 170, 105);
    // The half-words end at 8680 + 472 = 9152; the rest of the sub-record, up to 9512, stays zero.
    for (int k = 0; k < 236; ++k) f.half(8680 + 2 * k, dim_std_halves[k]);
}

// The start part's dimension standard: walked backwards round its model
// record's ring, at most once round and never past a record that cannot be
// read.
uint8_t *startpart_dim_std(int *size)
{
    *size = 0;
    // Without an open start part, or with copying switched off, the result is null and no warning
    // is printed; make_dim_std_data_record then builds its own record.
    if (!stp_is_open() || catia_write_env(CW_ENV_KS_DONT_COPY_DIM_STD)) return nullptr;
    const int first = startpart.ira[0];
    unsigned char *record = stp_read_index_record(first);
    if (!record) return nullptr;
    // Stays -1 when the walk ends without a match, which the test for data <= 0 below turns into
    // the warning.
    int data = -1;
    // A ring longer than the index section could hold is damaged.
    const long long limit = startpart.index_length / 40 + 1;
    for (long long steps = 0; steps < limit; ++steps) {
        // The link has to be read before its record is freed; the walk holds one index record at a
        // time.
        const int previous = stp_index_link_ptr(record);
        free(record);
        record = stp_read_index_record(previous);
        if (!record) break;
        int type = 0, subtype = 0;
        stp_index_type(record, &type, &subtype);
        // The type and subtype that make_dim_std_index_record gives its own record. The 2DP record
        // has type 202 too, but subtype 1, and is passed over.
        if (type == 202 && subtype == 2) {
            data = stp_index_data_ptr(record);
            break;
        }
        // Tested after the type, so the starting record is itself examined, last of all, when the
        // walk has come back to it.
        if (previous == first) break;
    }
    // Releases the record the loop stopped on; after a failed read it is null, which free accepts.
    free(record);
    if (data <= 0) {
        print_progress_warn("Warn: Failed to locate DIM STD record\n");
        return nullptr;
    }
    uint8_t *r = stp_read_data_record(data, size);
    if (!r) return nullptr;
    // The copy still carries the start part's index position, so it gets the new one. The word at
    // 12, where standard_frame puts a sequence number, becomes 1, and the writer's counter does
    // not move.
    write_be32(r, uint32_t(catia_writer.index_words));
    write_be32(r + 12, 1);
    return r;
}

// A new record of the writer's frame: own index position, length, flags,
// sub-record count and the next sequence number.
uint8_t *standard_frame(int units, int subrecords)
{
    // Units are 8-byte words. The zeros from calloc are part of the record's content, because the
    // fill functions leave gaps.
    auto *r = static_cast<uint8_t *>(calloc(size_t(units), 8));
    if (!r) return nullptr;
    const Fields f{r};
    f.words(0, {uint32_t(catia_writer.index_words), uint32_t(units)});
    f.halves(8, {0x8001, subrecords});
    // The number is taken only after the allocation has succeeded, so a failure leaves no hole in
    // the sequence.
    f.word(12, uint32_t(catia_writer.sequence_number++));
    return r;
}

// Writes the one sub-record, whose 65 units from byte 16 end at 536, the length of the record.
// Only the word at 100 depends on the model, through its unit factor; the other fields are
// constant.
void fill_2dp(const Fields &f)
{
    f.sub(16, 1, 2, 65);
    f.bytes(24, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0x11, 0, 4, 1, 1, 1, 1, 6,
                 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0});
    f.words(76, {0x3FC00000u, 0, 0, 0x40000000u, S_ONE, 0x3E32B8C7u});
    // A unit factor of 1 gives 3.0, stored as 0x40400000; a larger factor makes the value smaller
    // in proportion.
    double third = 3.0 / catia_writer.unit_factor;
    // The limit is the smallest normal single. Anything nearer to zero becomes 0, so the narrowing
    // below cannot produce a denormal.
    if (std::fabs(third) < 1.1754943508222875e-38) third = 0;
    const float single = float(third);
    uint32_t bits;
    // Copying the bytes gets at the bit pattern without breaking the aliasing rules; word then
    // stores it high byte first on any host.
    memcpy(&bits, &single, 4);
    f.word(100, bits);
    const uint32_t sizes[4] = {0x40400000u, 0x40800000u, 0x40A00000u, 0x40C00000u};
    const uint32_t widths[4] = {0x40300000u, 0x406AB021u, 0x4092A7F0u, 0x40B00000u};
    f.words(104, {S_ONE, S_ONE, sizes[0], sizes[1], sizes[2], sizes[3]});
    f.words(128, {widths[0], widths[1], widths[2], widths[3]});
    f.words(144, {S_ONE, 0x3DCCCCCDu, 0x3C23D70Au, 0x41CB3333u});
    f.words(160, {0x3DCCCCCDu, 0x3C23D70Au, 0x3A83126Fu, S_ONE});
    // Each copy fills its 4 bytes with no terminator, and the fourth ends at 192.
    for (int k = 0; k < 4; ++k) f.text(176 + 4 * k, "DSJP", 4);
    f.words(192, {0x3DCCCCCDu, 0xBDCCCCCDu});
    // Four rows of the same four values, sizes from 200 and widths from 264: g = 1 with k = 2 goes
    // to 224 and 288. The sixteen sizes end just where the widths begin, so neither table can grow
    // alone.
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 4; ++k) {
            f.word(200 + 16 * g + 4 * k, sizes[k]);
            f.word(264 + 16 * g + 4 * k, widths[k]);
        }
    f.words(328, {sizes[0], sizes[1], sizes[2], sizes[3]});
    f.words(344, {0x400CCCCDu, 0x403B851Fu, 0x406AE148u, 0x408CCCCDu});
    f.words(376, {0x3FA00000u, 0x3FA00000u, 0x3FA00000u, 0x3FA00000u});
    f.halves(392, {1, 1, 1, 1});
    f.halves(408, {1, 2, 3, 4});
    f.words(416, {4, 8, 16, 32});
    f.text(432, "B[", 8);
    f.text(440, "$", 8);
    f.words(448, {0x3F3BBBBCu, 0x3F3BBBBCu, 0x3F3BBBBCu, 0x3F3BBBBCu});
    f.bytes(468, {1, 1, 2, 0});
    f.words(472, {S_ONE, S_ONE});
    // Ends at 520; the last 16 bytes of the record stay zero.
    f.words(500, {0x41200000u, 0x41A00000u, 0x41A00000u, 0x40000000u, S_ONE});
}

}  // namespace

// A standard copied from the start part keeps its own length, so the size need not be 9512.
// Finding none there is no failure: 1 comes back only when the built-in record cannot be
// allocated, with a null record and size 0.
int make_dim_std_data_record(uint8_t **record, int *size)
{
    if ((*record = startpart_dim_std(size))) return 0;
    // The 2 units of the record head and the 299, 783 and 105 of the sub-records make 1189, or
    // 9512 bytes. A change to one of these counts has to be carried into both numbers.
    uint8_t *r = standard_frame(1189, 3);
    *record = r;
    *size = r ? 9512 : 0;
    if (!r) return 1;
    fill_dim_std(Fields{r});
    return 0;
}

// The data_size has to be the one returned with the DATA record, since a copied standard may
// differ in length from the built-in one. The INDEX record's own size is dropped here because it
// is fixed.
int make_dim_std_index_record(uint8_t **record, int data_size)
{
    int size = 0;
    return build_listed_index_record(202, 2, 2, 44, 6, data_size, record, &size);
}

int make_2dp_data_record(uint8_t **record, int *size)
{
    // The 2 units of the record head and the 65 of the sub-record make 67, or 536 bytes.
    uint8_t *r = standard_frame(67, 1);
    *record = r;
    *size = r ? 536 : 0;
    if (!r) return 1;
    fill_2dp(Fields{r});
    return 0;
}

// Differs from the dimension standard's INDEX record only in subtype 1, by which startpart_dim_std
// tells the two apart when it searches a ring.
int make_2dp_index_record(uint8_t **record, int data_size)
{
    int size = 0;
    return build_listed_index_record(202, 1, 2, 44, 6, data_size, record, &size);
}
