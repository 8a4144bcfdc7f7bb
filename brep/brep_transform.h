// Transformation of whole GCO records and of what they reference: the
// dispatchers that choose the per-type routine of geometry/transform.h for
// one record, a range of records or a block entity with everything it
// references (solids with their faces, edges and curves, groups, dittos,
// composite curves, views), the placing of a drawing ditto's entities, the
// attributes that travel with moved entities, and the transforms of faces
// and B-rep solids that repair the sense and (u,v) data a mirror or scale
// would invalidate. The matrix convention and the results are those of
// geometry/transform.h.
#pragma once

#include "geometry/transform.h"

struct Gco_brep;
struct Gco_face;

// ---- dispatchers -------------------------------------------------------------------------------------
// One record (its header present) by its type. -1 for a type it does not transform.
int transform_entity(Gco_data *record, const double m[][3]);
// transform_entity with s, N and the determinant already derived from m.
int transform_entity_derived(Gco_data *record, const double m[][3], const double n[][3], double s, double det);
// Records first .. last - 1 of the array; last is also taken as the number
// of records that ids may refer to. The sum of the statuses (types it does
// not transform count 0).
int transform_entity_range(Gco_data *gco_data, int first, int last, const double m[][3]);
// Record index of a block with what it references (the members of solids,
// composite curves and primitives), mass properties updated. -1 for a
// record without header or of a type it does not transform.
int transform_block_entity(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3],
                           double s, double det);
// The group's members not yet marked 't' (groups recursively), each marked
// 't' once moved, so that a member of two groups moves once. The sum of the
// statuses; -1 when the record is not a group.
int transform_group(Gco_data *gco_data, int count, int index, const double m[][3]);
// Members marked 't' become 'g' again, member groups first. -1 when not a group.
int clear_group_transform_marks(Gco_data *gco_data, int count, int index);
// Usage 'n' or 'g' on every member but faces, edges, vertices and member
// groups (whose members get it), and solids when KS_TGROUP_OFF is set.
// 0; -1 for a record without header or data, not a group, or another usage.
int set_group_member_usage(Gco_data *gco_data, int count, int index, char usage);
// The faces, their surfaces and every curve and vertex of a brep or open
// solid; faces on analytic surfaces regain their edge data after a mirror.
// -1 for another type or a solid without faces and edges.
int transform_solid_entities(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3],
                             double s, double det);
// Volume s^3, area s^2, centre of gravity as a point.
void transform_mass_properties(double values[5], const double m[][3], double s);
// Replaces (or adds) the "MPROPS" attribute with count (5) values. 0, or -1.
int store_mass_properties(Gco_data *gco_data, int index, const double *values, int count);
// The first five "MPROPS" values of a detail, ditto or design. 0, or -1.
int get_detail_mass_properties(Gco_data *gco_data, int index, double values[5]);
// Every point (an fsol2's points, not its normals) times s. -1 for null.
int scale_fsol_points(double s, Gco_fsol **fsol);
int scale_fsol_points(double s, Gco_fsol2 **fsol2);
// Nodes with the half-space code 4 become 5 and 5 become 4 (the sides a
// mirror exchanges). -1 for null.
int exchange_csol_half_spaces(Gco_csol *csol);
// Half-space surfaces and operand primitives of the nodes. Sum of statuses.
int transform_csol(const double m[][3], const double n[][3], double s, Gco_csol *csol, Gco_data *gco_data,
                   int count);
// The ditto's placement followed by m. -1 when null or not a ditto.
int transform_ditto(Gco_ditto **ditto, const double m[][3], const double n[][3], double s);
// Tolerance times s, then every member curve. Sum of member statuses.
int transform_comp_crv(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3],
                       double s, double det);
// Sizes, origin, axes and the camera and clip-plane attributes. 0, or -1.
int transform_view_3d(const double m[][3], const double n[][3], double s, Gco_data *gco_data, int index);
// The record's surface-check points (code 241103) as points.
void move_surface_check_points(Gco_data *gco_data, int index, const double m[][3]);

// ---- attributes that travel with moved entities ---------------------------------------------------
// The colour on every face of a brep or open solid, its surface, and every
// edge and edge curve of its loops.
void set_solid_colour(Gco_data *gco_data, int count, int index, int c0, int c1);
// Material parameter kind (1 .. 15 or 99991001 .. 99991015) set to (a, v):
// 0 updated, 1 added, -1 for another kind or when the addition failed.
int set_material_parameter(Gco_data *gco_data, int index, int a, double v, int kind);
// One attribute of count values appended, flagged 'k' or 'u'. 0, or -1
// (three error lines for another flag).
int add_int_arr_attribute_k_u(Gco_data *gco_data, int index, int code, const char *name, int count,
                              const int *values, int flag);
int add_double_arr_attribute_k_u(Gco_data *gco_data, int index, int code, const char *name, int count,
                                 const double *values, int flag);

// ---- drawing dittos ------------------------------------------------------------------------------
// Records first .. last - 1 (a drawing ditto's entities) placed by m; last
// is also the number of records ids may refer to. The sum of the statuses.
int transform_dditto(Gco_data *gco_data, int first, int last, const double m[][3]);

// ---- faces and B-rep solids -------------------------------------------------------------------------------
// Sense and (u,v) curves of the face repaired for a mirror and a scale. 0.
int transform_face(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3], double s,
                   double det);
// The face's surface of revolution reversed with the face's loops, so that
// the face keeps its sense after a mirror.
void reverse_srev_face(Gco_data *gco_data, int count, int index);
void reverse_srevolution(Gco_srevolution *srevolution);
// Every (u,v) curve's u times fu and v times fv. 0.
int scale_face_uv_curves(Gco_face *face, double fu, double fv);
// Rigid move of a brep or open solid with all it references (m without
// scale); faces on analytic surfaces regain their edge data after a mirror.
// capacity 0 or below computes it. 0, the sum of the regeneration statuses,
// or -1.
int transform_brep_solid(Gco_data *gco_data, int count, int capacity, const double m[][3], int index);
// The surfaces, edge curves and vertices of the solid's faces, each once,
// in first-seen order, at most capacity of them. 0; -1 (n 0) for another type.
int collect_solid_entities(Gco_data *gco_data, int count, int index, int *list, int capacity, int *n);
// 1 when id is among the first *n entries; else appended and -1.
int add_unique_id(int *list, int *n, int id);
// U knots mirrored, every row reversed; cache and degeneracy codes dropped.
void reverse_psurface_u(Gco_psurface *psurface);
// vvec and the equation negated.
void flip_plane(Gco_plane *plane);

// ---- shared by the transforms of solids ------------------------------------------------------------
// After a mirror: faces on analytic surfaces regain their (u,v) edge data
// (turned over first when turn_over is set, which also negates every face's
// sense). The sum of the regeneration statuses.
int repair_mirrored_faces(Gco_data *gco_data, int count, const Gco_brep *body, bool turn_over);

// Ids a solid can reference: a surface and a face per face, a curve and two
// vertices per edge slot. 0 for a record that is not a solid or a solid
// without faces, -1 when the count is beyond any list.
int solid_entity_capacity(Gco_data *gco_data, int count, int index);
