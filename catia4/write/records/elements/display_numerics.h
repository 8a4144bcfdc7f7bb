// The display numerics of CATIA V4 curve and surface elements: how many
// straight pieces draw a curve piece and how long it is, single-precision
// boxes of points, patches and surfaces, points and tangents of power-basis
// patches and the angle between two vectors. Pure computations on caller
// memory: nothing is allocated, no file is touched, and only a display count
// of points that give none fails.
//
// Boxes are six floats xmin, xmax, ymin, ymax, zmin, zmax; a value below the
// smallest normal single in magnitude is stored as 0. A power-basis patch is
// the patch of a native surface record: a head word (16-bit length in words,
// order c along u, order d along v, count), a display word, three box words,
// then the c x d coefficients of x, of y and of z, the one of u^i v^j at
// i + c j.
#pragma once

// Points are xyz triples. Spans of three points (0-1-2, 2-3-4, ...) are
// measured by their legs and chord; an even number of points ends with a
// straight span of the last two. length = the estimated curve length,
// count = display pieces, at least 2. 0, or -1 (count 2) when the pieces
// are not finite or beyond the int range.
int count_display_segments(const double *points, int n, double chord_tolerance, double longest_step,
                           double *length, int *count);
// The span walk behind the display counts, over points of dim (2 or 3)
// coordinates: the estimated length and the unrounded sum of pieces.
void sum_display_spans(const double *points, int n, int dim, double chord_tolerance, double longest_step,
                       double *length, double *sum);
// box = the box of n (>= 1) points.
void curve_points_float_box(const double *points, int n, float box[6]);
// box = the box of the points first .. end - 1 (end > first).
void point_range_float_box(int first, int end, const double *points, float box[6]);
// box = the box of rows first_row .. end_row - 1 of a grid whose rows hold
// end_column - first_column points.
void grid_float_box(int first_row, int end_row, int first_column, int end_column, const double *points, float box[6]);
// box extended by n points.
void extend_float_box(const double *points, int n, float box[6]);
// The surface box and every patch box of a native surface record set to
// the empty box (minimum 100000, maximum -100000).
void init_patch_record_boxes(double *surface_record);
// patch box widened by margin on every side; the surface box extended by
// the widened patch box plus the margin again.
void grow_patch_box(double margin, float patch_box[6], float surface_box[6]);
// Point (and u and v tangents) of the power-basis patch whose head word is
// at patch, at (u, v); Horner in u within rows, then in v.
void eval_patch_point(const double *patch, double u, double v, double point[3]);
void eval_patch_point_derivs(const double *patch, double u, double v, double point[3], double du[3],
                             double dv[3]);
// The same evaluation in two steps, for lines of many samples: the rows at
// count values of u once (patch_rows_at), then the points from them. Row
// r = x d + j (coordinate x, v power j, d the patch's order along v,
// patch_order_v) of the k-th u is at rows[r count + k]: rows and rows_u (its
// u derivative, or null) hold 3 d count doubles.
int patch_order_v(const double *patch);
void patch_rows_at(const double *patch, const double *us, int count, double *rows, double *rows_u);
// n points from such rows (with rows_u also their u and v tangents; du and
// dv null otherwise): point k from the rows of one u at rows + k row_step
// (row_step 1: the k-th u of the rows' count, stride = count; 0: one u for
// every point) at v = vs[k v_step] (v_step 0: one v for every point). The
// results are those of eval_patch_point(_derivs) at each (u, v), bit for
// bit: the same operations in the same order, only not repeated, and the
// points' Horner chains side by side. points, du, dv: 3 doubles a point.
void patch_points_from_rows(const double *rows, const double *rows_u, int stride, int d, int row_step,
                            const double *vs, int v_step, int n, double *points, double *du, double *dv);
// Angle in 0 .. pi between a and b, also stored at angle; a vector of
// squared length 1e-9 or less gives pi / 2.
double vector_angle_acos(const double a[3], const double b[3], double *angle);
