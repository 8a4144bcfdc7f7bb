// Small library services: the IEEE to IBM double conversion against values
// worked out by hand, the constraint geometry record and the rotation of a
// conic's frame.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The big-endian bytes of an IEEE double.
void big_endian(double value, unsigned char out[8])
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
}

std::string hex(const unsigned char b[8])
{
    char text[32];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5], b[6], b[7]);
    return text;
}

// The value of an IBM long double, for a round trip check.
double ibm_value(const unsigned char b[8])
{
    double fraction = 0;
    for (int i = 7; i >= 1; --i) fraction = (fraction + b[i]) / 256.0;
    const double v = fraction * std::pow(16.0, (b[0] & 0x7F) - 64);
    return (b[0] & 0x80) ? -v : v;
}

TEST(IeeeToIbm, KnownValues)
{
    struct Case {
        double value;
        const char *ibm;
    };
    const Case cases[] = {
        {1.0, "4110000000000000"},  {0.5, "4080000000000000"},  {-2.0, "C120000000000000"},
        {0.1, "401999999999999A"},  {0.25, "4040000000000000"}, {1.0 / 32, "3F80000000000000"},
        {1.0 / 256, "3F10000000000000"}, {100.0, "4264000000000000"}, {-0.75, "C0C0000000000000"},
        {0.0, "0000000000000000"},  {-0.0, "0000000000000000"},
        // Beyond the IBM range the exponent is clamped, not the value.
        {std::ldexp(1.0, 200), "5F10000000000000"},
    };
    for (const Case &c : cases) {
        unsigned char in[8], out[8];
        big_endian(c.value, in);
        ieee_to_ibm_double_value(in, out);
        EXPECT_EQ(hex(out), c.ibm) << c.value;
    }
}

TEST(IeeeToIbm, RoundTripsWithinTheFractionAndConvertsInPlace)
{
    const double values[] = {3.141592653589793, -1234.5678, 1e-20, 6.02e23, 7.0 / 3.0};
    for (double v : values) {
        unsigned char bytes[8];
        big_endian(v, bytes);
        ieee_to_ibm_double_value(bytes, bytes);
        EXPECT_NEAR(ibm_value(bytes), v, std::fabs(v) * 1e-15) << v;
    }
}

TEST(ConstraintGeometry, ModesAndMissingPoint)
{
    const double p[3] = {1, 2, 3};
    Gco_constraint_geometry *g = create_constraint_geometry(3500, 7, 8, 9, 10, p, 2.5);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->entity_id, 7);
    EXPECT_EQ(g->int4, 10);
    EXPECT_EQ(g->point[2], 3.0);
    EXPECT_EQ(g->value, 2.5);
    free_constraint_geometry(&g);
    EXPECT_EQ(g, nullptr);

    std::string out = capture_stdout([&] { g = create_constraint_geometry(3500, 1, 0, 0, 0, nullptr); });
    EXPECT_EQ(g, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_constraint_geometry]"), std::string::npos);
    out = capture_stdout([&] { g = create_constraint_geometry(3501); });
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->entity_id, 0);
    EXPECT_NE(out.find("%GCO_ERR% 2 "), std::string::npos);
    free_constraint_geometry(&g);
}

TEST(RotateConic, MultipliesOrientByTheMatrixAndKeepsTheVertex)
{
    const double vertex[3] = {1, 2, 3};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *c = create_conic(200, vertex, 1.0, 0.0, 1.0, identity);
    ASSERT_NE(c, nullptr);
    // A quarter turn about z, with a translation row that must not be read.
    const double m[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {9, 9, 9}};
    EXPECT_EQ(rotate_conic(m, &c), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(c->orient[i][j], m[i][j]);
    EXPECT_EQ(c->vertex.x, 1.0);
    free_conic(&c);
    EXPECT_EQ(rotate_conic(m, &c), -1);
}

}  // namespace
