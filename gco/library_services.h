// Small services of the entity library: the geometry record of a
// constraint, the rotation of a conic by a transformation's 3 x 3 part and
// the conversion of a big-endian IEEE double into an IBM hexadecimal double. The owner of a source file comes from the
// platform layer (get_file_owner, platform/platform.h). Included by
// gco/topology.h.
#pragma once

struct Gco_data;
struct Gco_conic;

// ---- constraint geometry ----------------------------------------------------------------------
struct Gco_constraint_geometry {
    int entity_id;         // renumbered by block copies and moves
    int int2, int3, int4;
    double point[3];
    double value;
};

// 3500 stores the ints, the point (required) and the value; 0 and -1 a
// zeroed record.
Gco_constraint_geometry *create_constraint_geometry(int mode, int entity_id = 0, int int2 = 0,
                                                    int int3 = 0, int int4 = 0,
                                                    const double *point = nullptr,
                                                    double value = 0.0);
void free_constraint_geometry(Gco_constraint_geometry **geometry);

// ---- conics ------------------------------------------------------------------------------------------
// orient becomes orient x (m's 3 x 3 part); the vertex is not moved. 0, or -1
// for a null conic.
int rotate_conic(const double m[][3], Gco_conic **conic);

// ---- number forms --------------------------------------------------------------------------------------
// The eight bytes of the big-endian IBM (System/360 long) double for the
// eight bytes of a big-endian IEEE double; ibm may be ieee itself. The
// 53-bit fraction is shifted, never rounded, and the exponent is clamped to
// the IBM range.
void ieee_to_ibm_double_value(const unsigned char ieee[8], unsigned char ibm[8]);
