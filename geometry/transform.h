// Transformations of entity data by matrix: the rotations and translation
// of a facetted solid's points and facet normals.
#pragma once

struct Gco_fsol;

// Every point and every facet normal of the fsol becomes p M (row vector).
// 0, or -1 for a null fsol.
int rotate_fsol(const double m[][3], Gco_fsol **fsol);
// As rotate_fsol for the first 2 x (npts / 3) points (positions and normals
// of a textured fsol) and every facet normal.
int rotate_fsol_textured(const double m[][3], Gco_fsol **fsol);
// Adds the vector to the position points: all npts (type 0), the first
// npts / 2 (type 1) or the first npts / 3 (type 2). 0, or -1 for a null fsol.
int translate_fsol_points(int fsol_type, const double *vector, Gco_fsol **fsol);

// ---- entity transformations of the detail explosion -----------------------------------------
struct Gco_data;

// Transforms record index in place by T (twelve doubles: 3 x 3 by rows, then
// the translation), with R = T's 3 x 3 part over s, s = the length of T's
// first column and det = the determinant of T's 3 x 3 part. 0, or -1 for a
// record without header or of a type it does not transform.
int transform_block_entity(Gco_data *gco_data, int index, const double transform[12],
                           const double rotation[12], double scale, double det);
// Sets usage ('n' or 'g') on the members of group index, recursively through
// member groups. 0, or -1.
int set_group_member_usage(Gco_data *gco_data, int index, char usage);
// out = V applied first, then T (out may be V itself). 0.
int compose_placement(const double transform[12], const double placement[12], double out[12]);
// Transforms the members of group index not yet marked 't' and marks them. The sum of the results.
int transform_group(Gco_data *gco_data, int index, const double transform[12]);
// Members marked 't' become 'g' again, member groups first. The sum of the results.
int reset_group_marks(Gco_data *gco_data, int index);
// Gives the colour to every face, surface, forward edge and edge curve of the body at index.
int apply_solid_colour(Gco_data *gco_data, int index, int first, int packed);
// Sets material parameter n (1..15 or 99991001..99991015) of the record to
// (a, value). 0 updated, 1 added, -1 for an unknown parameter.
int set_material_parameter(Gco_data *gco_data, int index, int a, double value, int parameter);
