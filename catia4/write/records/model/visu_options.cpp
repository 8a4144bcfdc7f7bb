// The visualisation options a STARTPART's standards carry: each member's
// options sub-record sets rows of the write leg's display settings and
// standard values, the one table the element writers read.
#include <algorithm>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/model/startpart_copies.h"
#include "catia4/write/write_options.h"
#include "runtime/progress.h"

namespace {

constexpr int OPTIONS_SUBRECORD = 10384;
constexpr int KEY = 8;
// An option is an eight-byte key and a four-byte count of the sub-options that follow it. A
// sub-option is an eight-byte key and a four-byte value index, with four more bytes that are
// stepped over.
constexpr int OPTION_ENTRY = 12;
constexpr int SUB_OPTION_ENTRY = 16;
// Tested for equality, so a higher debug level does not turn these messages on.
constexpr int VISU_DEBUG_LEVEL = 19;

struct Row_key {
    const char *key;
    int row;
};
// Keys are padded with blanks to eight characters because find_row compares all eight bytes; a
// shorter literal would never match correctly.
const Row_key rows[] = {{"STDCPT  ", 0}, {"STDFACE ", DISPLAY_FACE}, {"STDSKIN ", DISPLAY_SKIN},
                        {"STDSOL  ", 5}, {"STDSURF ", DISPLAY_SURFACE}, {"STDVOL  ", DISPLAY_VOLUME}};

enum Value_kind { BYTE_VALUE, WORD_VALUE, REAL_VALUE };
struct Column_key {
    const char *key;
    Value_kind kind;
    int column;   // integer column, or real column for REAL_VALUE
};
// Columns of byte and word values index integer_columns, so its order and these numbers must
// change together. SAG and NSAG share real column 2, STEP and NSTEP column 3; if a record has
// both, the later one stands.
const Column_key columns[] = {
    {"AUTOID  ", BYTE_VALUE, 0},  {"BOUNDPK ", BYTE_VALUE, 1}, {"BOUNDSHO", BYTE_VALUE, 2}, {"BOUNDTYP", WORD_VALUE, 3},
    {"CPT     ", BYTE_VALUE, 4},  {"DISPMODE", BYTE_VALUE, 5}, {"EDGEPK  ", BYTE_VALUE, 6}, {"EDGESHO ", BYTE_VALUE, 7},
    {"EDGETYP ", WORD_VALUE, 8},  {"ISOPK   ", BYTE_VALUE, 9}, {"ISOSHO  ", BYTE_VALUE, 10}, {"ISOSW   ", BYTE_VALUE, 11},
    {"ISOTYP  ", WORD_VALUE, 12}, {"MASK    ", BYTE_VALUE, 13}, {"HSAG    ", REAL_VALUE, 0}, {"HSTEP   ", REAL_VALUE, 1},
    {"SAG     ", REAL_VALUE, 2},  {"NSAG    ", REAL_VALUE, 2}, {"STEP    ", REAL_VALUE, 3}, {"NSTEP   ", REAL_VALUE, 3}};

// The sixteen integer settings of a row in column order.
int Display_setting::*const integer_columns[14] = {
    &Display_setting::ids_shown,        &Display_setting::boundary_pick,  &Display_setting::boundary_visible,
    &Display_setting::boundary_line_type, &Display_setting::reserved_a,   &Display_setting::shaded,
    &Display_setting::edge_pick,        &Display_setting::edge_visible,   &Display_setting::edge_line_type,
    &Display_setting::isoparm_pick,     &Display_setting::isoparms_visible, &Display_setting::reserved_b,
    &Display_setting::isoparm_line_type, &Display_setting::surfaces_masked};

uint32_t be32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

int find_row(const uint8_t *key)
{
    for (const Row_key &r : rows)
        if (memcmp(key, r.key, KEY) == 0) return r.row;
    return -1;
}

const Column_key *find_column(const uint8_t *key)
{
    for (const Column_key &c : columns)
        if (memcmp(key, c.key, KEY) == 0) return &c;
    return nullptr;
}

// A count as stored, or -1 when it is negative or would not fit the bytes.
long table_count(const uint8_t *p, long limit)
{
    const int32_t v = int32_t(be32(p));
    return v < 0 || v > limit ? -1 : v;
}

}  // namespace

int apply_visu_options(const uint8_t *record, long size)
{
    // Too short to hold the sixteen bytes that precede the first sub-record.
    if (!record || size < 16) return 0;
    long length = 8L * be32(record + 4);
    if (length > size) length = size;
    // The options sub-record: the first of its type.
    long at = 16;
    const uint8_t *sub = nullptr;
    long sub_bytes = 0;
    while (at + 8 <= length) {
        const long units = long(be32(record + at + 4));
        // A length of zero would leave the position unchanged and loop forever.
        if (units < 1) break;
        if (((record[at + 2] << 8) | record[at + 3]) == OPTIONS_SUBRECORD) {
            sub = record + at;
            sub_bytes = std::min(units * 8, length - at);
            break;
        }
        at += units * 8;
    }
    if (!sub) return 0;
    // Finding the sub-record is enough to switch shading off for these three rows, even if its
    // tables prove unusable. Only a DISPMODE entry can turn it on again.
    for (int row : {DISPLAY_FACE, DISPLAY_SKIN, DISPLAY_VOLUME}) display_settings[row].shaded = 0;
    if (sub_bytes < 72) return 0;
    // Limiting each count to the sub-record's size keeps the offsets computed below within range.
    // One bad count drops all options, but the shading reset above remains.
    const long options = table_count(sub + 36, sub_bytes), words = table_count(sub + 40, sub_bytes);
    const long bytes = table_count(sub + 44, sub_bytes), reals = table_count(sub + 60, sub_bytes);
    if (options < 0 || words < 0 || bytes < 0 || reals < 0) return 0;
    // The tables follow each other as bytes, reals, words and then option entries, the bytes
    // padded to a multiple of eight. With 13 bytes, 2 reals and 3 words, the reals start at 88,
    // the words at 104 and the entries at 116.
    const long byte_table = 72, real_table = byte_table + (bytes + 7) / 8 * 8;
    const long word_table = real_table + 8 * reals;
    long entry = word_table + 4 * words;
    const bool debug = catia_write_options.debug_level == VISU_DEBUG_LEVEL;
    // Keys are stored without a terminator: the messages print exactly
    // their eight characters.
    // An entry that would reach past the sub-record ends the options; the
    // entries before it stay applied.
    for (long o = 0; o < options && entry + OPTION_ENTRY <= sub_bytes; ++o) {
        const uint8_t *option = sub + entry;
        const int row = find_row(option);
        if (row < 0) print_screen_message("Unrecognised visu option %.8s\n", reinterpret_cast<const char *>(option));
        const long count = int32_t(be32(option + KEY));
        entry += OPTION_ENTRY;
        long k = 0;
        // Sub-options are stepped through even when the option itself is unknown, since the next
        // option starts right behind them. A negative count means none.
        for (; k < count && entry + SUB_OPTION_ENTRY <= sub_bytes; ++k, entry += SUB_OPTION_ENTRY) {
            const uint8_t *sub_option = sub + entry;
            if (debug)
                print_screen_message("Std option %.8s sub option %.8s\n", reinterpret_cast<const char *>(option),
                                     reinterpret_cast<const char *>(sub_option));
            const Column_key *column = find_column(sub_option);
            if (!column) {
                print_screen_message("Unrecognised visu sub_option %.8s for option %.8s\n",
                                     reinterpret_cast<const char *>(sub_option),
                                     reinterpret_cast<const char *>(option));
                continue;
            }
            if (row < 0) continue;
            // A value index beyond its table skips the sub-option.
            const long index = int32_t(be32(sub_option + KEY));
            Display_setting &d = display_settings[row];
            // Value indexes count from 1, so index 1 is the byte at offset 72. The table's count
            // and the sub-record's end are both checked, because a count may promise more than the
            // record holds.
            if (column->kind == BYTE_VALUE && index >= 1 && index <= bytes && byte_table + index <= sub_bytes) {
                d.*integer_columns[column->column] = sub[byte_table + index - 1];
            } else if (column->kind == WORD_VALUE && index >= 1 && index <= words &&
                       word_table + 4 * index <= sub_bytes) {
                d.*integer_columns[column->column] = int32_t(be32(sub + word_table + 4 * (index - 1)));
            } else if (column->kind == REAL_VALUE && index >= 1 && index <= reals &&
                       real_table + 8 * index <= sub_bytes) {
                const uint8_t *p = sub + real_table + 8 * (index - 1);
                // Files from MVS hold reals in IBM hexadecimal floating point, the others as
                // big-endian IEEE doubles; the wrong reader would give a plausible but false
                // number.
                catia_standard_values[row][column->column] =
                    catia_writer.mvs ? ibm_to_ieee_double(p) : read_be_double(p);
            }
        }
        // Leaving the inner loop early means the sub-record ran out, so the position no longer
        // marks the start of an option.
        if (k < count) break;
    }
    return 0;
}
