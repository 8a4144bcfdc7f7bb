// The free-form geometry of the CATIA V4 element decoders: polynomial segment
// chains (curves, draw curves, face edges) and patch grids (surfaces) turned
// into NURBS pcurves and psurfaces, either as piecewise Bezier splines or,
// with the continuity option or a stored B-spline block, with joint knots
// only as multiple as the measured continuity needs; the stored B-spline
// block of an element; CATIA knot descriptions in the GCO knot form.
//
// Coefficient arrays: one per coordinate, segment s (or patch) at s x k, k
// the highest order of the element, power basis on the local parameter
// 0 .. 1, lower orders padded with zeros. Control points are 3 doubles,
// relative to the origin given. Knots are in the GCO form: degree + npoints -
// 1 values, the clamped vector without its first and last value.
//
// The decoders themselves (dr_cat_crv, dr_cat_srf, dr_cat_edge, dr_cat_dcrv,
// the NURBS readers) are declared with the other decoders in cat_elements.h
// and cat_decode.h; every count, order and size they read is checked against
// the data array or sub-record before it is used.
#pragma once

#include <vector>

struct Gco_psurface;

// ---- segment chains ----------------------------------------------------------------------------

// The limiting segments of a chain in slot 0 (first and last, from 1) with
// t0 and t1 in slots 1 and 2: 0 for the whole chain (first -1, last nseg),
// else 1 with first = index of the first limiting segment - 1 and last =
// index of the last + 1 (indexes from 0). A first or last segment of which
// only a negligible piece is used is dropped. `get_crv_seg_limits_at` names
// the slot of a segment's first coefficient after its head: 1 for curves, 2
// for face edges (a slot of patch numbers in between).
int get_crv_seg_limits(const double *xmat, int lmat, int nseg, int *first, int *last, double *t0, double *t1);
int get_crv_seg_limits_at(const double *xmat, int lmat, int nseg, int coefficient_slot, int *first, int *last,
                          double *t0, double *t1);
// The highest order of the nseg segments from slot 4, each a head (size,
// order) and ncoord x order coefficients `coefficient_slot` slots after it;
// -1 when a segment does not lie inside the lmat slots or is malformed.
int crv_seg_table_order(const double *xmat, int lmat, int nseg, int ncoord, int coefficient_slot);
// The coefficients of every segment of a validated table, zero-padded to k.
void get_crv_seg_coeffs(const double *xmat, int k, int nseg, double *X, double *Y, double *Z);
// As get_crv_seg_coeffs for the two coordinates of a draw curve; Z all 0.
void get_dcrv_seg_coeffs(const double *xmat, int k, int nseg, double *X, double *Y, double *Z);

// The n + 1 Bezier control points of a polynomial of degree n per
// coordinate, relative to origin (exact change of basis).
void power_to_bezier(const double *cx, const double *cy, const double *cz, int n, const double *origin,
                     double *points);
// The knot span of a later segment of a chain: the previous span times the
// segment's first leg over the previous segment's last leg, which keeps the
// parametric speed across the joint; 1 when that last leg is 1e-6 or less.
double joint_knot_span(double h_previous, double first_leg, double last_leg_previous);
// The chain as a piecewise Bezier spline with chord-length knot spacing;
// t0 and t1 in as local parameters of segments first and last, out as knot
// parameters. points: 3 (n nseg + 1), knots n (nseg + 1). 0.
int poly_segs_to_bezier(int nseg, int n, const double *X, const double *Y, const double *Z, double *t0, double *t1,
                        int first, int last, int *npoints, double *points, double *origin, double *knots);
// The chain as a B-spline whose joints keep the knots their measured
// continuity (within tol) needs; sizes as poly_segs_to_bezier. 0, or -1 when
// a fit matrix cannot be inverted or a control point is undefined.
int poly_segs_to_bspline(int nseg, int n, const double *X, const double *Y, const double *Z, double *t0,
                         double *t1, int first, int last, double tol, int *npoints, double *points, double *origin,
                         double *knots);
// Joint parameters T[0 .. nseg] and continuity orders c[0 .. nseg-2]. 0.
int measure_seg_continuity(int nseg, int n, const double *X, const double *Y, const double *Z, double tol,
                           double *T, int *c);
// The chain at parameters segment index + local parameter (3 doubles each).
void eval_poly_segs(int count, const double *params, int nseg, int k, const double *X, const double *Y,
                    const double *Z, double *points);

// ---- knots and B-spline blocks ---------------------------------------------------------------

// The GCO knots (npt + p - 1) of a CATIA knot description: the stored vector
// T(0) .. T(npt + p), which must be clamped within 1e-5 at both ends, or,
// without one, p copies of start, npt - p - 1 even interior knots and p
// copies of end. 0, or -1 (out untouched) for an unclamped vector or counts
// that give no knot vector.
int cat_knots_to_gco(int p, int npt, double start, double end, const double *stored, double *out);
// The element's B-spline block (first sub-record 75) into buffer, which
// holds *length double words; *length out: the block's own length. status 0,
// or non-zero when there is no usable block (also when the block is longer
// than its sub-record, whichever byte order its small integers are read in).
void get_bspline_block(int workspace, int element, int *length, double *buffer, int *status);
// The element's block (stored form, one double per double word) when
// workspace and element are positive and it has one that can be used; empty
// otherwise.
void fetch_bspline_block(int workspace, int element, std::vector<double> &block);

// One direction part of a B-spline block, at double word `at`.
struct Bspline_part {
    int npt, ndeg, irat, itype;
    double start, end;
    int at;      // double word of the part
    int words;   // double words the part takes (its knots when stored)
};
// 0, or -1 when the part's counts or knots do not fit the block's length.
int read_bspline_part(const double *block, int length, int at, Bspline_part *part);
// The stored knots T(0) .. T(npt + ndeg) of a part decoded into out, or
// null for a uniform sequence (nothing stored).
const double *decode_part_knots(const double *block, const Bspline_part &part, std::vector<double> &out);
// A real of the block.
double bspline_block_real(const double *block, int k);

// ---- face edges ------------------------------------------------------------------------------

// The control points (3 doubles each, room for 2n + 1) of the part of a
// Bezier segment of degree n between the local parameters start and end.
void bezier_subsegment(double start, double end, int n, double *points);
// Removes the control point and one knot of every full-multiplicity joint
// where the curve is tangent-continuous within tol.
void merge_bezier_joins(int *npoints, double *points, int n, double *knots, double tol);

// ---- surfaces --------------------------------------------------------------------------------

// Coefficients of the nu x nv patch grid of a validated surface array,
// patch (i, j) at (i + j nu) ku kv, coefficient (a, b) at b ku + a.
void get_srf_patch_coeffs(const double *xmat, int ku, int kv, int nu, int nv, double *X, double *Y, double *Z);
// The (du + 1) x (dv + 1) Bezier control points (u fastest) of one patch.
int patch_to_bezier(const double *X, const double *Y, const double *Z, int du, int dv, const double *origin,
                    double *points);
// The grid as a Bezier net: (du nu + 1) x (dv nv + 1) points, unit knot
// spans. 0.
int poly_patches_to_bezier(int nu, int nv, int du, int dv, const double *X, const double *Y, const double *Z,
                           const double *origin, double *points, double *uknots, double *vknots);
// Sets the psurface's pdegen: 5 a boundary strip collapsed, 6 a boundary
// partially collapsed, 0 neither; reports a hit and marks the read.
void check_psurface_partial_degeneracy(Gco_psurface *psurface, double tolerance);

// The NURBS element readers' sub-record access: counts (header) and data.
// counts: curve {p, r, n, rational}; surface {pu, pv, rU, rV, nU, nV,
// rational}. expanded 1 gives the knots repeated by their multiplicities.
// status 0, the sub-record reader's status, 4508 for a surface without
// degree, or 1997 when the counts do not fit the sub-record.
void get_nurbs_crv_header(int workspace, int element, int *counts, int *status);
void get_nurbs_crv_data(int workspace, int element, int expanded, const int *counts, double *poles,
                        double *weights, int *multiplicities, double *knots, double *range, int *status);
void get_nurbs_srf_header(int workspace, int element, int *counts, int *status);
void get_nurbs_srf_data(int workspace, int element, int expanded, const int *counts, double *poles,
                        double *weights, int *u_multiplicities, double *u_knots, int *v_multiplicities,
                        double *v_knots, double *range, int *status);
