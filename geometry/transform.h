// Transformation of GCO entities by a 4 x 3 matrix: a rotation or mirror, a
// uniform scale and a translation. Per-type routines move one entity's data
// in place; the drawing routines move annotations in their drawing plane.
// The dispatchers over records, blocks and solids, and the face and solid
// routines, lie above the kernel in brep/brep_transform.h.
//
// Matrix convention: m[0..2] is the linear part by rows and m[3] the
// translation t. Points are row vectors: p' = p m + t, p'[j] = p[0] m[0][j] +
// p[1] m[1][j] + p[2] m[2][j] + t[j]; directions take the 3 x 3 part only.
// The dispatchers derive, once, the scale s (length of the first column),
// the normalised matrix N (the 3 x 3 part over s, zero translation) and the
// determinant (negative for a mirror); scaled-form routines take all of
// them, turning directions with N and multiplying lengths by s.
//
// Routines that follow gco ids held inside an entity take the number of
// records of the array (count) and leave alone an id outside 0 .. count - 1
// or a record without header or data. Results: 0 for success, -1 for a
// failure (mostly a null data pointer, before anything changes); routines
// over several entities add the statuses and go on after a failure.
// Evaluation caches of changed curves and surfaces are dropped.
#pragma once

struct Gco_data;
struct Gco_point;
struct Gco_conic;
struct Gco_string;
struct Gco_pcurve;
struct Gco_psurface;
struct Gco_tcylinder;
struct Gco_srevolution;
struct Gco_rsurface;
struct Gco_plane;
struct Gco_vertex;
struct Gco_cylinder;
struct Gco_cone;
struct Gco_torus;
struct Gco_fsol;
struct Gco_fsol2;
struct Gco_sketch;
struct Gco_constraint;
struct Gco_espace;
struct Gco_cst;
struct Gco_char_block;
struct Gco_ditto;
struct Gco_csol;
struct Gco_psol;
struct Gco_face;

// ---- matrices and derived quantities -----------------------------------------------------------
// p = p m (row vector), m's first three rows; no translation.
void rotate_point_mat3(double *p, const double m[][3]);
// out = a + b; out may be a or b.
void vec3_add(const double *a, const double *b, double *out);
// out = a b (3 x 3 parts), computed aside, so out may be a or b.
void mat3_multiply(const double a[][3], const double b[][3], double out[][3]);
// s, N and the determinant of m's 3 x 3 part. m's first column must not be zero.
void derive_transform(const double m[][3], double n[][3], double *s, double *det);
// out applies b first, then a: 3 x 3 part b a, translation t_b a + t_a. out
// may be b itself. 0.
int compose_transforms(const double a[][3], const double b[][3], double out[][3]);
// The angles ax, ay, az (radians) of a rotation m in the row-vector form
// (x' = x m) taken as m = Rx(ax) Ry(ay) Rz(az): x is turned about the x
// axis first, then about y, then about z, each axis fixed. When ay is a
// right angle only ax + az (or ax - az) is known, and az is given as 0.
// 0, or -1 (angles 0) when m is no rotation within 1e-6.
int matrix_to_angles(const double m[][3], double angles[3]);

// ---- rotate and translate steps ------------------------------------------------------------------
// Each takes a matrix (its 3 x 3 part is applied) or a vector, and the
// address of the entity's data pointer; -1 for a null pointer.
int rotate_string(const double m[][3], Gco_string **string);
int translate_string(const double *v, Gco_string **string);
// Control points (weights untouched) and the origin turn; only the control
// points move. Both drop the cache.
int rotate_pcurve(const double m[][3], Gco_pcurve **pcurve);
int translate_pcurve(const double *v, Gco_pcurve **pcurve);
int rotate_psurface(const double m[][3], Gco_psurface **psurface);
int translate_psurface(const double *v, Gco_psurface **psurface);
// org, uvec, vvec and the normal (a, b, c) turn; d is kept.
int rotate_plane(const double m[][3], Gco_plane **plane);
// org moves and d follows it: d = -(normal . org) holds after the move.
int translate_plane(const double *v, Gco_plane **plane);
// vertex += orient transposed times v (the vector in the conic's frame).
int translate_conic(const double *v, Gco_conic **conic);
int translate_point_entity(const double *v, Gco_point **point);
int rotate_vertex(const double m[][3], Gco_vertex **vertex);
int translate_vertex(const double *v, Gco_vertex **vertex);
// Centre point, reference axis and centre line vector turn (no null check).
int rotate_cylinder_frame(const double m[][3], Gco_cylinder **cylinder);
int rotate_cone_frame(const double m[][3], Gco_cone **cone);
int rotate_cone_frame(const double m[][3], Gco_torus **torus);
// Centre point and radii times s.
int scale_cylinder(double s, Gco_cylinder **cylinder);
int scale_cone(double s, Gco_cone **cone);
int scale_torus(double s, Gco_torus **torus);
// Centre point += v.
int translate_cylinder(const double *v, Gco_cylinder **cylinder);
int translate_cone(const double *v, Gco_cone **cone);
int translate_cone(const double *v, Gco_torus **torus);
// All npts points and every facet normal times m.
int rotate_fsol_points(const double m[][3], Gco_fsol **fsol);
// The first 2 (npts / 3) points (positions and normals of a textured fsol)
// and every facet normal times m.
int rotate_fsol_uv_points(const double m[][3], Gco_fsol **fsol);
// The positions += v: all npts points (type 0), npts / 2 (type 1), npts / 3 (type 2).
int translate_fsol_points(int fsol_type, const double *v, Gco_fsol **fsol);
// Scales, rotates and translates the fsol by a 4 x 3 matrix (scaled
// rotation rows, then the translation), treating only the positions of the
// point array as positions. 0, or -1.
int transform_fsol(int fsol_type, const double m[][3], Gco_fsol **fsol);
int rotate_fsol2(const double m[][3], Gco_fsol2 **fsol2);
int translate_fsol2(const double *v, Gco_fsol2 **fsol2);
int rotate_sketch(const double m[][3], Gco_sketch **sketch);
// The point of every geometry record that holds one (fourth int 1).
int rotate_constraint(const double m[][3], Gco_constraint **constraint);
int translate_constraint(const double *v, Gco_constraint **constraint);
// offset times m, mapping = mapping times m / offset += v.
int rotate_espace(const double m[][3], Gco_espace **espace);
int translate_espace(const double *v, Gco_espace **espace);
// Its string and both generators (conic, string, pcurve; another kind -1).
int rotate_rsurface(const double m[][3], Gco_rsurface **rsurface);
int translate_rsurface(const double *v, Gco_rsurface **rsurface);

// ---- entity transforms, rigid form (m applied as it is) -------------------------------------------
int transform_point_entity(const double m[][3], Gco_point **point);
int transform_string(const double m[][3], Gco_string **string);
int transform_pcurve(const double m[][3], Gco_pcurve **pcurve);
int transform_psurface(const double m[][3], Gco_psurface **psurface);
// orient' = m's 3 x 3 part transposed times orient, vertex += orient'^T t:
// exact for a matrix of scale 1.
int transform_conic(const double m[][3], Gco_conic **conic);
// A conic, string or pcurve record by its header's type; -1 for another type.
int transform_curve_entity(const double m[][3], Gco_data *record);
int transform_plane(const double m[][3], Gco_plane **plane);
int transform_vertex(const double m[][3], Gco_vertex **vertex);
int transform_fsol2(const double m[][3], Gco_fsol2 **fsol2);
int transform_sketch(const double m[][3], Gco_sketch **sketch);
int transform_constraint(const double m[][3], Gco_constraint **constraint);
// Each point block's cst_pt; the constraint vectors and value stay.
int transform_cst(const double m[][3], Gco_cst **cst);
// The text lands where the transformed geometry puts its position, its
// orient turned with the normalised matrix; sizes are kept.
int transform_text(const double m[][3], Gco_char_block **text);
// Generated surfaces of B-rep solids: generators moved with transform_conic,
// transform_string and transform_pcurve; a directrix that is not a string -1.
int transform_tcylinder_rigid(const double m[][3], Gco_tcylinder **tcylinder);
int transform_srevolution_rigid(const double m[][3], Gco_srevolution **srevolution);
int transform_rsurface_rigid(const double m[][3], Gco_rsurface **rsurface);
// The frame turned by m's 3 x 3 part, then moved by m's translation row.
int rotate_cylinder(const double m[][3], Gco_cylinder **cylinder);
int rotate_cone(const double m[][3], Gco_cone **cone);
int rotate_sphere(const double m[][3], Gco_cylinder **sphere);
int rotate_torus(const double m[][3], Gco_torus **torus);

// ---- entity transforms, scaled form (m, N, s, determinant) ---------------------------------------
// Right-handed frames are rebuilt after a mirror (the conic's points stay).
int transform_conic_scaled(const double m[][3], const double n[][3], double s, double det, Gco_conic **conic);
int transform_plane_scaled(const double m[][3], const double n[][3], double s, double det, Gco_plane **plane);
int transform_espace_rigid(const double m[][3], Gco_espace **espace);
int transform_espace(const double m[][3], const double n[][3], double s, double det, Gco_espace **espace);
int transform_tcylinder(const double m[][3], const double n[][3], double s, double det, Gco_tcylinder **tcylinder);
int transform_srevolution(const double m[][3], const double n[][3], double s, double det,
                          Gco_srevolution **srevolution);
int transform_rsurface(const double m[][3], const double n[][3], double s, double det, Gco_rsurface **rsurface);

// ---- mirror repair of facetted solids ---------------------------------------------------------------
// Type 0: every loop's point order reversed; type 1 and 2: the stored normals negated.
int reverse_fsol_facets(Gco_fsol **fsol, int fsol_type);
int reverse_fsol2_facets(Gco_fsol2 **fsol2);

// ---- feature primitives --------------------------------------------------------------------------------
// Points moved, directions turned, lengths and their expressions scaled,
// sides exchanged under a mirror. 0; -1 for an unsupported kind (reported).
int transform_psol(const double m[][3], const double n[][3], double s, Gco_psol **psol);
// A psol operand of a CSG node: numbers scaled, referenced geometry moved.
// Sum of statuses; -1 for an id that is not a psol or an unsupported kind.
int transform_csol_primitive(const double m[][3], const double n[][3], double s, int id, Gco_data *gco_data,
                             int count);
// The expression rewritten for the value multiplied by factor: a new
// malloc'ed string that the caller frees (null only when storage runs out).
char *scale_expression(const char *expression, double value, double factor);
// Each of the n points += v. 0.
int translate_points(double *points, int n, const double *v);

// ---- drawings, dimensions and annotations --------------------------------------------------------------
// A dimension or dimension2 record moved in its drawing plane. 0.
int transform_dimension(const double m[][3], Gco_data *record);
// The dimension2 at id in the frame of its first text block, with the
// annotations linked to it ("SEMANTIC_PMI"), each moved once. 0.
int transform_dimension2(const double m[][3], Gco_data *gco_data, int count, int id);
int transform_xhatch(const double m[][3], Gco_data *record);
// (x, y) moved as (x, y, 0).
void transform_2d_point(const double m[][3], double *xy);
void transform_2d_line(const double m[][3], double *start, double *end);
void transform_point_3d(const double m[][3], double *p);
// The point moved; the angle becomes angle - r (2 pi off once when above 2 pi).
void transform_2d_point_angle(const double m[][3], double r, double *xy, double *angle);
// Degrees in [0, 360): the direction of the angle as m turns it.
void transform_angle_deg(const double m[][3], double *angle);
// angle + rotation (degrees), folded to a direction without sense.
void fold_dim_angle(double *angle, double rotation);
// The counter-clockwise turn (radians) that N gives the drawing plane's x
// axis, in angle. 0.
int matrix_plane_angle(const double n[][3], double *angle);
// Text frame (origin in the frame, orient by rows) placed so that its model
// position moves with m; the scaled form keeps orient orthonormal.
void transform_text_frame(const double m[][3], double *origin, double orient[3][3]);
void transform_text_frame_scaled(const double m[][3], double *origin, double orient[3][3], double s);
// Moves the four (x, y) points of the record's first code-444445 attribute
// of 8 doubles: 1 when moved, else 0.
int transform_dim2_point_attribute(const double m[][3], Gco_data *gco_data, int id);
// Angle (radians, 0 .. 2 pi) of p1 - p2 and its opposite (angle + pi).
double line_direction_angles(const double *p1, const double *p2, double *angle, double *opposite);
// Lines p + t d and q + u e: 1 with t, u and the point; 0 degenerate or parallel.
int intersect_2d_lines_dir(const double *p, const double *d, const double *q, const double *e, double *t,
                           double *u, double *point);
