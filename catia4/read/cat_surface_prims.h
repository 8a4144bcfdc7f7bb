// The CSG primitives that stand on existing geometry: polyhedral surfaces
// and faces, planar faces, and the offset, project and close solids of a
// surface, face or skin; with the redefinition of a primitive's psurfaces as
// C1 bicubic surfaces through a grid of their points, and the one-face body
// that wraps a bare psurface.
//
// The readers themselves (RD_polyhedral_face_CATIA ... RD_close_CATIA) are
// declared with the other primitive readers in cat_solids.h. Sub-record 14
// and the element it names come from an untrusted file: the fetches check
// every length, and a base that cannot be read fails its primitive alone.
#pragma once

#include "catia4/read/cat_solids.h"

struct Gco_psurface;
struct Gco_pcurve;

// ============================================================================
// Surface redefinition
// ============================================================================

// The psurface in record id replaced by a degree 3 x 3 NURBS surface of
// 2(b + 1) rows of 2(a + 1) points through a grid of (b + 1) x (a + 1) of its
// points spaced by arc length along its boundaries (a, b raised to 3). 0 when
// done (also when the new surface cannot be created: the old one stays), -1
// when the boundary analysis or the grid failed or the grid is too large
// (the surface unchanged).
int redefine_psurface(Gco_data *gco_data, int id, int a, int b);
// The four boundary parameter lists (bottom and top a + 1 u values, left
// and right b + 1 v values) and the mean span lengths {bottom, left, top,
// right}; 0 collapsed. 0, or -1 when an evaluation fails or a boundary of
// zero length is not reported collapsed.
int util_redefine_surf(Gco_data *gco_data, int id, int a, int b, double *bottom, double *left, double *top,
                       double *right, double spans[4]);
// The (b + 1) x (a + 1) grid points (x, y, z), row i the i-th v line. 0 or -1.
int eval_redefine_grid(Gco_data *gco_data, int id, int a, int b, const double *bottom, const double *left,
                       const double *top, const double *right, double *grid);
// The 2(b + 1) x 2(a + 1) control net (x, y, z, w) from the grid. 0.
int redefine_control_points(int a, int b, const double *grid, const double spans[4], double *net);
void redefine_corner_points(int a, int b, const double *grid, const double spans[4], double *net);
void redefine_edge_points(int a, int b, const double *grid, const double spans[4], double *net);
void redefine_interior_points(int a, int b, const double *grid, const double spans[4], double *net);

// ============================================================================
// One-face body of a bare surface
// ============================================================================

// Side 0 .. 3 of the psurface's control net (bottom, right, top reversed,
// left reversed) as a NURBS pcurve; the knots of a reversed side mirrored so
// that it runs along its boundary. 0, or -1 for a collapsed side (nothing
// made).
int psurface_boundary_pcurve(const Gco_psurface *psurface, int side, Gco_pcurve **pcurve);
// Appends the side pcurves, their edges and vertices, the open body and its
// face on the psurface in record surface from *num_ents on; the body's id,
// or -1 with nothing appended.
int make_surface_body(Gco_data *gco_data, int surface, int *body, int *num_ents);
// The face of that body in record *num_ents (advanced): one loop of the four
// edges (0 for a collapsed side) in the order bottom, right, top, left, with
// the straight (u, v) lines round the box umin .. umax, vmin .. vmax. 0, or
// -1 with nothing appended.
int create_uv_box_face(Gco_data *gco_data, int body, int surface, const int edges[4], const int directions[4],
                       double umin, double umax, double vmin, double vmax, int *num_ents);

// ============================================================================
// Primitive data and the readers' shared steps
// ============================================================================

// The base element named beside sub-record 14 and the two span counts.
// ier 0, 1991, 1992 or 1999.
void get_surface_prim_data_catia(int model, int solid, int primitive, int *element, int *first_spans,
                                 int *second_spans, int *ier);
// As above with the two offsets in stored form, the first negated.
void get_offset_data_catia(int model, int solid, int primitive, int *element, double *first, double *second,
                           int *first_spans, int *second_spans, int *ier);
// As above with the projection direction (3) and plane (9) in stored form.
void get_project_data_catia(int model, int solid, int primitive, int *element, double *direction, double *plane,
                            int *first_spans, int *second_spans, int *ier);
// Snapping, and with "prim_surf" the redefinition, of the psurface in record
// id (other types are left alone).
void simplify_primitive_surface(Gco_data *gco_data, int id, int first_spans, int second_spans);
// 0, or -1 when projecting the psurface along direction onto the plane frame
// (O, u, v, n) collapses a side; boundary rows within tol of the plane are
// put onto it and near-coincident projected ends spread apart.
int check_projected_surface(const double frame[12], Gco_psurface *psurface, const double direction[3], double tol);
// Free slots a surface-based primitive's reader needs for its base (its
// faces and their edges); a reader's headroom when the base cannot be sized.
int surface_primitive_slots(int model, int primitive);
