// The stored forms of CATIA V4 data and their conversions to the native
// (little-endian IEEE, ASCII) values: big-endian words and half words, IEEE
// and IBM System/360 hexadecimal reals, EBCDIC and ASCII texts. Every field
// the reader takes from a model goes through these; the writer uses the same
// routines in the other direction. Nothing here touches the model blocks.
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_model.h"

#include <array>
#include <cstdint>
#include <cstring>

int &cat_mvs_part = cat_read_state.model.mvs_part;

// ---- the EBCDIC table -------------------------------------------------------
// Column 0 maps EBCDIC to ASCII, column 1 ASCII to EBCDIC. It is the system's
// own table, not a published code page: the two columns are not inverses of
// each other and every byte not listed maps to the blank of the target set.

namespace {

struct Byte_pair {
    unsigned char from;
    unsigned char to;
};

constexpr Byte_pair ebcdic_to_ascii_pairs[] = {
    {0x4A, 0xD5}, {0x4B, '.'},  {0x4C, '<'},  {0x4D, '('},  {0x4E, '+'},  {0x50, '&'},
    {0x5A, '!'},  {0x5B, '$'},  {0x5C, '*'},  {0x5D, ')'},  {0x5E, ';'},  {0x60, '-'},
    {0x61, '/'},  {0x6B, ','},  {0x6C, '%'},  {0x6D, '_'},  {0x6E, '>'},  {0x6F, '?'},
    {0x7A, ':'},  {0x7B, '#'},  {0x7C, '@'},  {0x7D, '\''}, {0x7E, '='},  {0x7F, '"'},
    {0xA1, 0xE5}, {0xC0, 0x85}, {0xCD, 0xEB}, {0xD0, 0x87}, {0xDB, 0xEF}, {0xDC, 0xF0},
    {0xDE, 0xF2}, {0xDF, 0xF3}, {0xE0, '\\'}, {0xEB, 0xF5}, {0xED, 0xF7}, {0xEE, 0xF8},
    {0xEF, 0xF9}, {0xFC, 0xFC}, {0xFD, 0xFD}, {0xFE, 0xFE},
};

constexpr Byte_pair ascii_to_ebcdic_pairs[] = {
    {'!', 0x5A},  {'"', 0x7F},  {'#', 0x7B},  {'$', 0x5B},  {'%', 0x6C},  {'&', 0x50},
    {'\'', 0x7D}, {'(', 0x4D},  {')', 0x5D},  {'*', 0x5C},  {'+', 0x4E},  {',', 0x6B},
    {'-', 0x60},  {'.', 0x4B},  {'/', 0x61},  {':', 0x7A},  {';', 0x5E},  {'<', 0x4C},
    {'=', 0x7E},  {'>', 0x6E},  {'?', 0x6F},  {'@', 0x7C},  {'\\', 0xE1}, {'_', 0x6D},
    {'{', 0xC0},  {'|', 0x4F},  {'}', 0xD0},  {0xCB, 0x6A}, {0xD5, 0x4A}, {0xE5, 0xA1},
    {0xEB, 0xCD}, {0xEF, 0xDB}, {0xF0, 0xDC}, {0xF2, 0xDE}, {0xF3, 0xDF}, {0xF5, 0xEB},
    {0xF7, 0xED}, {0xF8, 0xEE}, {0xF9, 0xEF}, {0xFC, 0xFC}, {0xFD, 0xFD}, {0xFE, 0xFE},
};

// A run of consecutive codes on both sides: letters and digits.
struct Byte_run {
    unsigned char ebcdic;
    unsigned char ascii;
    int count;
};

constexpr Byte_run letter_digit_runs[] = {
    {0x81, 'a', 9}, {0x91, 'j', 9}, {0xA2, 's', 8}, {0xC1, 'A', 9},
    {0xD1, 'J', 9}, {0xE2, 'S', 8}, {0xF0, '0', 10},
};

using Ebcdic_table = std::array<std::array<unsigned char, 2>, 256>;

constexpr Ebcdic_table make_ebcdic_table()
{
    Ebcdic_table table{};
    for (auto &row : table) {
        row[0] = 0x20;
        row[1] = 0x40;
    }
    for (const Byte_run &run : letter_digit_runs) {
        for (int k = 0; k < run.count; ++k) {
            table[run.ebcdic + k][0] = static_cast<unsigned char>(run.ascii + k);
            table[run.ascii + k][1] = static_cast<unsigned char>(run.ebcdic + k);
        }
    }
    for (const Byte_pair &pair : ebcdic_to_ascii_pairs) table[pair.from][0] = pair.to;
    for (const Byte_pair &pair : ascii_to_ebcdic_pairs) table[pair.from][1] = pair.to;
    return table;
}

constexpr Ebcdic_table ebcdic_table = make_ebcdic_table();

uint64_t load_be64(const void *p)
{
    unsigned char b[8];
    std::memcpy(b, p, 8);
    uint64_t v = 0;
    for (unsigned char byte : b) v = (v << 8) | byte;
    return v;
}

void store_be64(uint64_t v, void *p)
{
    unsigned char b[8];
    for (int k = 7; k >= 0; --k) {
        b[k] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
    std::memcpy(p, b, 8);
}

double bits_to_double(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t double_to_bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The shared result of convert_ibm_double.
double &ibm_converted_value = cat_read_state.model.ibm_converted_value;

}  // namespace

// ---- texts --------------------------------------------------------------------

int convert_ebcdic_ascii(char *buffer, int len, int direction)
{
    if (!buffer || len <= 0) return 0;
    const int column = direction ? 1 : 0;
    for (int k = 0; k < len; ++k) {
        const unsigned char byte = static_cast<unsigned char>(buffer[k]);
        buffer[k] = static_cast<char>(ebcdic_table[byte][column]);
    }
    return 0;
}

// ---- words and half words -------------------------------------------------------

int swap_int4(int value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const uint32_t r = ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    return static_cast<int>(r);
}

int swap_int2(int value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    return static_cast<int>(((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu));
}

int get_half_word(int word, int n)
{
    const uint32_t v = static_cast<uint32_t>(word);
    const uint16_t half = n == 1 ? static_cast<uint16_t>(v >> 16) : static_cast<uint16_t>(v & 0xFFFFu);
    return static_cast<int16_t>(half);
}

// ---- IEEE reals -------------------------------------------------------------------

double read_be_double(const void *p)
{
    return bits_to_double(load_be64(p));
}

float read_be_float(const void *p)
{
    unsigned char b[4];
    std::memcpy(b, p, 4);
    const uint32_t bits = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double swap_double_bytes(double value)
{
    unsigned char b[8];
    std::memcpy(b, &value, 8);
    for (int k = 0; k < 4; ++k) {
        const unsigned char t = b[k];
        b[k] = b[7 - k];
        b[7 - k] = t;
    }
    double result;
    std::memcpy(&result, b, 8);
    return result;
}

void swap_double(void *p)
{
    unsigned char *b = static_cast<unsigned char *>(p);
    for (int k = 0; k < 4; ++k) {
        const unsigned char t = b[k];
        b[k] = b[7 - k];
        b[7 - k] = t;
    }
}

// ---- IBM hexadecimal reals ------------------------------------------------------

// IBM hexadecimal to IEEE binary64 by renormalising the 56-bit fraction so
// that its leading one lands on bit 52, then truncating (never rounding).
double ibm_to_ieee_double(const void *p)
{
    const uint64_t ibm = load_be64(p);
    const uint64_t sign = ibm >> 63;
    const int exponent = static_cast<int>((ibm >> 56) & 0x7F);
    uint64_t fraction = ibm & 0x00FFFFFFFFFFFFFFull;
    if (fraction == 0) return 0.0;

    // For a first fraction byte in 16-31 the binary exponent is 4e + 763.
    int binary_exponent = 4 * exponent + 763;
    for (int k = 0; k < 7 && (fraction >> 48) == 0; ++k) {
        fraction <<= 8;
        binary_exponent -= 8;
    }
    for (int k = 0; k < 3 && (fraction >> 48) >= 32; ++k) {
        fraction >>= 1;
        binary_exponent += 1;
    }
    for (int k = 0; k < 4 && (fraction >> 48) < 16; ++k) {
        fraction <<= 1;
        binary_exponent -= 1;
    }
    const uint64_t bits = (sign << 63) | (static_cast<uint64_t>(binary_exponent) << 52) |
                          (fraction & 0x000FFFFFFFFFFFFFull);
    return bits_to_double(bits);
}

double ibm_short_to_ieee_double(const void *p)
{
    unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(b, p, 4);
    return ibm_to_ieee_double(b);
}

const void *convert_ibm_double(const void *p)
{
    ibm_converted_value = ibm_to_ieee_double(p);
    return &ibm_converted_value;
}

double get_cat_double(const void *p)
{
    if (cat_mvs_part == 1) {
        double value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    return read_be_double(p);
}

double decode_cat_double(const void *p)
{
    if (cat_mvs_part == 1) p = convert_ibm_double(p);
    return get_cat_double(p);
}

// IEEE binary64 to IBM hexadecimal: the 53-bit significand shifted left by
// 0-3 bits so that the hex exponent is whole; exact inside the IBM range.
int ieee_to_ibm_double(void *p)
{
    const uint64_t ieee = load_be64(p);
    const uint64_t sign = ieee >> 63;
    if (((ieee >> 32) & 0x7FFFFFFFull) == 0) {
        store_be64(ieee & 0x7FFFFFFFFFFFFFFFull, p);
        return static_cast<int>((ieee >> 56) & 0x7F);
    }
    const int biased = static_cast<int>((ieee >> 52) & 0x7FF);
    const uint64_t significand = (ieee & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int k = biased - 1022;
    const int f = (k + 3) >> 2;  // ceil(k / 4)
    const int g = k - 4 * f + 3;
    const uint64_t fraction = significand << g;
    int limited = f;
    if (limited > 31) limited = 31;
    if (limited < -31) limited = -31;
    const int exponent_byte = limited + 64;
    store_be64((sign << 63) | (static_cast<uint64_t>(exponent_byte) << 56) | fraction, p);
    return exponent_byte;
}

void encode_model_double(const double *value, int mvs, void *out)
{
    uint64_t bits = double_to_bits(*value);
    store_be64(bits, out);
    if (mvs != 0) ieee_to_ibm_double(out);
}

void get_model_double(const double *value, void *out) { encode_model_double(value, cat_mvs_part, out); }
