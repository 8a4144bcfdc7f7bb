// Small services of the entity library: the constraint geometry record, the
// rotation of a conic's frame and the IEEE to IBM hexadecimal double
// conversion.
#include "gco/gco.h"
#include "gco/record_copy.h"
#include "runtime/utils.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---- constraint geometry --------------------------------------------------------------------------

Gco_constraint_geometry *create_constraint_geometry(int mode, int entity_id, int int2, int int3,
                                                    int int4, const double *point, double value)
{
    Gco_constraint_geometry *g = gco_new_record<Gco_constraint_geometry>("create_constraint_geometry");
    if (!g) return nullptr;
    if (mode == 0 || mode == -1) return g;
    if (mode != GCO_CREATE_CONSTRAINT) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_constraint_geometry");
        return g;
    }
    if (!point) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_constraint_geometry");
        std::free(g);
        return nullptr;
    }
    g->entity_id = entity_id;
    g->int2 = int2;
    g->int3 = int3;
    g->int4 = int4;
    std::memcpy(g->point, point, sizeof g->point);
    g->value = value;
    return g;
}

void free_constraint_geometry(Gco_constraint_geometry **geometry)
{
    if (!geometry || !*geometry) return;
    std::free(*geometry);
    *geometry = nullptr;
}

// ---- conic frame ----------------------------------------------------------------------------------------

int rotate_conic(const double m[][3], Gco_conic **conic)
{
    if (!conic || !*conic || !m) return -1;
    double (*o)[3] = (*conic)->orient;
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = o[i][0] * m[0][j] + o[i][1] * m[1][j] + o[i][2] * m[2][j];
    std::memcpy(o, r, sizeof r);
    return 0;
}

// ---- IEEE to IBM double ------------------------------------------------------------------------------------


void ieee_to_ibm_double_value(const unsigned char ieee[8], unsigned char ibm[8])
{
    uint32_t w = read_be32u(ieee);
    uint32_t lo = read_be32u(ieee + 4);
    const bool negative = (w & 0x80000000u) != 0;
    w &= 0x7FFFFFFFu;
    if (w == 0) {
        // Zero keeps its low word; only the sign goes.
        write_be32(ibm, 0);
        write_be32(ibm + 4, lo);
        return;
    }
    const int e = static_cast<int>((w >> 20) & 0x7FF);
    const int exp2 = e - 1022;
    // The base-16 exponent rounded up (division truncates toward zero, which
    // is upwards for a negative exponent), and the shift that aligns the
    // fraction on its hexadecimal digit.
    int q = exp2 >= 0 ? (exp2 + 3) / 4 : exp2 / 4;
    const int k = exp2 - 4 * q + 3;
    uint32_t hi = (w & 0x000FFFFFu) | 0x00100000u;
    if (k > 0) {
        hi = (hi << k) | (lo >> (32 - k));
        lo <<= k;
    }
    if (q > 31) q = 31;
    if (q < -31) q = -31;
    uint32_t exponent = static_cast<uint32_t>(q + 64) | (negative ? 0x80u : 0u);
    write_be32(ibm, (exponent << 24) | (hi & 0x00FFFFFFu));
    write_be32(ibm + 4, lo);
}
