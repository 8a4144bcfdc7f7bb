// The stored forms of CATIA V4 data: words, half words, IEEE and IBM reals,
// EBCDIC texts; values derived by hand from the byte layouts.
#include <cmath>
#include <cstring>

#include "tests/catia4/read/cat_test_util.h"

namespace {

// Up to eight bytes may be listed, most significant first; the loop has no bound of its own, and
// bytes not listed stay zero.
double ibm(std::initializer_list<int> bytes)
{
    unsigned char b[8] = {};
    int k = 0;
    for (int v : bytes) b[k++] = static_cast<unsigned char>(v);
    return ibm_to_ieee_double(b);
}

// Copies the bit pattern through memcpy, so that the tests can compare or shift the raw IEEE bits
// without a conversion.
uint64_t bits_of(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

}  // namespace

TEST(CatEncoding, IbmDoublesToIeee)
{
    struct Case {
        std::initializer_list<int> bytes;
        double want;
    };
    // The value is the fraction times 16 to the power (low seven bits of byte 0, less 64). For
    // 0x42 0x64 that is 100/256 * 16^2 = 100; the unnormalised 0x41 0x01 gives 1/256 * 16 =
    // 0.0625, the same as 0x40 0x10.
    const Case cases[] = {
        {{0x41, 0x10, 0, 0, 0, 0, 0, 0}, 1.0},
        {{0xC1, 0x10, 0, 0, 0, 0, 0, 0}, -1.0},
        {{0x42, 0x64, 0, 0, 0, 0, 0, 0}, 100.0},
        {{0x41, 0x01, 0, 0, 0, 0, 0, 0}, 0.0625},  // unnormalised
        {{0x40, 0x10, 0, 0, 0, 0, 0, 0}, 0.0625},
        {{0x40, 0x19, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, 0.1},
        {{0x3F, 0, 0, 0, 0, 0, 0, 0x01}, std::ldexp(1.0, -56 - 4)},  // fraction in the last byte only
    };
    for (const Case &c : cases) EXPECT_EQ(ibm(c.bytes), c.want);
}

TEST(CatEncoding, IbmZeroFractionIsPositiveZero)
{
    // A sign bit or a large exponent over an empty fraction must not leak into the result. The
    // comparison with 0.0 would also accept -0.0, hence the separate sign check.
    for (double v : {ibm({0x80, 0, 0, 0, 0, 0, 0, 0}), ibm({0x7F, 0, 0, 0, 0, 0, 0, 0})}) {
        EXPECT_EQ(v, 0.0);
        EXPECT_FALSE(std::signbit(v));
    }
}

TEST(CatEncoding, IbmFullFractionIsTruncatedNeverRounded)
{
    // 0x7F... has 55 significant bits: the last two fall away toward zero.
    const double v = ibm({0x41, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The stored value is 8 - 2^-52. A double keeps 53 bits, so truncation gives (2^53 - 1) *
    // 2^-50 = 8 - 2^-50, while rounding to nearest would give 8.0.
    const double exact_below = std::ldexp(static_cast<double>((1ULL << 53) - 1), -53 + 3);
    EXPECT_EQ(v, exact_below);
    EXPECT_LT(v, 8.0);
    unsigned char short_form[4] = {0x41, 0x10, 0, 0};
    EXPECT_EQ(ibm_short_to_ieee_double(short_form), 1.0);
}

TEST(CatEncoding, IeeeToIbmAndBack)
{
    struct Case {
        double value;
        uint64_t ibm;
    };
    const Case cases[] = {
        {1.0, 0x4110000000000000ULL},
        {0.1, 0x401999999999999AULL},
        {-100.0, 0xC264000000000000ULL},
        {0.0, 0},
        {-0.0, 0},
    };
    for (const Case &c : cases) {
        unsigned char b[8];
        uint64_t be = bits_of(c.value);
        // The encoder works in place on big-endian IEEE bytes; shifting from the top byte down
        // lays them out the same way on any host.
        for (int k = 0; k < 8; ++k) b[k] = static_cast<unsigned char>(be >> (56 - 8 * k));
        ieee_to_ibm_double(b);
        uint64_t got = 0;
        for (unsigned char byte : b) got = (got << 8) | byte;
        EXPECT_EQ(got, c.ibm) << c.value;
        EXPECT_EQ(ibm_to_ieee_double(b), c.value == 0.0 ? 0.0 : c.value);
    }
}

TEST(CatEncoding, IbmExponentIsHeldInsideItsRange)
{
    // One value just outside and one far outside at each end. 2^124 needs exponent byte 96 and is
    // held at 95; 2^-129 needs 32 and is held at 33.
    for (double v : {std::ldexp(1.0, 124), std::ldexp(1.0, 200), std::ldexp(1.0, -129), std::ldexp(1.0, -300)}) {
        unsigned char b[8];
        const uint64_t be = bits_of(v);
        for (int k = 0; k < 8; ++k) b[k] = static_cast<unsigned char>(be >> (56 - 8 * k));
        ieee_to_ibm_double(b);
        EXPECT_EQ(b[0], v > 1.0 ? 95 : 33) << v;
    }
}

TEST(CatEncoding, ModelDoubleFollowsThePart)
{
    const double one = 1.0;
    unsigned char out[8];
    cat_mvs_part = 1;
    get_model_double(&one, out);
    EXPECT_EQ(Cat_bytes(out, out + 8), (Cat_bytes{0x41, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(decode_cat_double(out), 1.0);
    // The part kind is a global; this second half also leaves it at 0 for the tests that follow.
    cat_mvs_part = 0;
    get_model_double(&one, out);
    EXPECT_EQ(Cat_bytes(out, out + 8), (Cat_bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(decode_cat_double(out), 1.0);
    EXPECT_EQ(read_be_double(out), 1.0);
    const unsigned char single[4] = {0x3F, 0x80, 0, 0};
    EXPECT_EQ(read_be_float(single), 1.0f);
}

TEST(CatEncoding, WordsAndHalfWords)
{
    EXPECT_EQ(swap_int4(0x01020304), 0x04030201);
    EXPECT_EQ(swap_int2(0xFFFE), 0xFEFF);
    // Half word 1 is the high half and 2 the low one, both sign-extended: 0x8001 is -32767 and
    // 0xFFFE is -2.
    const int word = static_cast<int>(0x8001FFFEu);
    EXPECT_EQ(get_half_word(word, 1), -32767);
    EXPECT_EQ(get_half_word(word, 2), -2);
    double d = 1.0;
    swap_double(&d);
    EXPECT_EQ(swap_double_bytes(d), 1.0);
}

TEST(CatEncoding, EbcdicTable)
{
    char catia[] = {'\xC3', '\xC1', '\xE3', '\xC9', '\xC1', '\0'};
    convert_ebcdic_ascii(catia, 5, 0);
    EXPECT_STREQ(catia, "CATIA");

    struct Case {
        unsigned char from;
        int direction;
        unsigned char want;
    };
    // Direction 0 goes from EBCDIC to ASCII, 1 back. The two are not inverses: 0xE0 becomes a
    // backslash, but a backslash becomes 0xE1, and '[' turns into the blank 0x40.
    const Case cases[] = {
        {0x40, 0, ' '},  {0xE0, 0, '\\'}, {0xC0, 0, 0x85}, {0x4F, 0, ' '},  {0x6A, 0, ' '}, {0x00, 0, ' '},
        {0xF9, 0, '9'},  {0xA9, 0, 'z'},  {'\\', 1, 0xE1}, {'{', 1, 0xC0},  {'[', 1, 0x40}, {' ', 1, 0x40},
        {'Z', 1, 0xE9},  {'r', 1, 0x99},  {0xFC, 1, 0xFC}, {0xD5, 1, 0x4A},
    };
    for (const Case &c : cases) {
        char b = static_cast<char>(c.from);
        convert_ebcdic_ascii(&b, 1, c.direction);
        EXPECT_EQ(static_cast<unsigned char>(b), c.want) << int(c.from) << " dir " << c.direction;
    }
    char untouched[] = "ab";
    convert_ebcdic_ascii(untouched, 0, 0);
    convert_ebcdic_ascii(untouched, -1, 1);
    EXPECT_STREQ(untouched, "ab");
}

TEST(CatEncoding, BuilderIbmEncoderAgreesWithTheReader)
{
    // Exact equality can be asked for because the 56-bit IBM fraction holds all 53 bits of a
    // double, even with up to three leading zero bits in its first hex digit.
    for (double v : {1.0, -2.5, 0.1, 25.4, 1e-20, 3.0e30, 123456.789}) {
        const Cat_bytes b = cat_ibm_double_bytes(v);
        EXPECT_EQ(ibm_to_ieee_double(b.data()), v) << v;
    }
}
