// Conversions that the readers, the B-rep repair and the facetting build
// on: polynomial patch grids to B-spline nets, and the closure and collapsed
// sides of psurfaces. What works on faces (parametric trims of face
// surfaces, edge curves, open solids, facet grids and edge facet points)
// lies above the kernel, in brep/face_geometry.h.
//
// Conventions: knots as everywhere in the model (degree p and n control
// points store p + n - 1 knots); a uv box is umin, vmin, umax, vmax; a
// degeneracy code is 0 none, 1 low end collapsed, 2 high end, 3 both.
#pragma once

struct Gco_psurface;

// ---- polynomial patch grids to B-spline surfaces -----------------------------------------------
// Patch (i, j) of an npu x npv grid of degrees du, dv holds the power
// coefficient of u^r v^m at ((i + npu j)(du + 1)(dv + 1)) + r + (du + 1) m,
// one array per coordinate, local parameters 0 .. 1.
//
// The B-spline net of the grid with interior knots only as multiple as the
// continuity found within tol needs: *ncols x *nrows points of 3 doubles
// (row after row) relative to origin (the first control point), U and V
// knots. The arrays must hold the full-multiplicity case: (npu du + 1)
// (npv dv + 1) points, (npu + 1) du and (npv + 1) dv knots. 0, or -1 (with
// warnings) when a collocation matrix cannot be inverted, a control point
// gets no weight or storage runs out.
int poly_patches_to_bspline_surface(int npu, int npv, int du, int dv, const double *x, const double *y,
                                    const double *z, double *origin, double tol, int *ncols, int *nrows,
                                    double *points, double *uknots, double *vknots);
// The iso-lines of the grid in power form per patch: direction 1 lines of
// constant v along u (npv dv + 1 of them, npu du1 coefficients each),
// direction 2 lines of constant u along v (npu du + 1, npv dv1 each).
// du1 = du + 1, dv1 = dv + 1.
void sample_patch_iso_lines(int direction, int npu, int npv, int du1, int dv1, const double *x, const double *y,
                            const double *z, double *line_x, double *line_y, double *line_z, int *nlines);
// Breaks (npatch + 1, starting 0, 1) and the continuity order of every
// interior boundary of lines of npatch patches of the given degree. 0.
int compute_patch_continuity(int nlines, int npatch, int degree, const double *line_x, const double *line_y,
                             const double *line_z, double tol, double *breaks, int *orders);
// Knots from the orders and breaks, and degree + 1 samples per patch as
// patch parameters (patch index plus fraction) and B-spline parameters.
void make_knots_from_continuity(int npatch, int degree, const int *orders, const double *breaks, double *knots,
                                int *nknots, double *patch_params, double *bspline_params);
// The grid points (3 doubles) at every (u, v) pair of patch parameters: rows
// of npv dv1 v samples, each of npu du1 u samples.
void eval_poly_patches_on_grid(int npu, int npv, int du1, int dv1, const double *u_params, const double *v_params,
                               const double *x, const double *y, const double *z, double *points);
// Per patch the inverse of its (degree + 1)^2 collocation matrix, its column
// sums and its first control point. 0, or -1 after two warnings.
int make_patch_collocation_inverses(int npatch, int degree, int nknots, const double *knots,
                                    const double *bspline_params, double *inverses, double *column_sums,
                                    int *first);
// Gauss-Jordan without row exchanges for banded matrices. 0, or -1 when a
// pivot falls below 1e-7.
int invert_matrix_banded(const double *matrix, int n, double *inverse);
// Turns each of nother lines of npatch (degree + 1) samples into ncp
// control points in place (u: grid rows; v: grid columns). 0, or -1 after
// "Pole not defined %d\n".
int average_patch_poles_u(int npatch, int n1, const double *inverses, const double *column_sums, const int *first,
                          int nother, int ncp, double *grid);
int average_patch_poles_v(int npatch, int n1, const double *inverses, const double *column_sums, const int *first,
                          int nother, int ncp, double *grid);

// ---- psurface closure and collapsed sides ------------------------------------------------------
// Closed flags of the net at tolerance tol (the stored flags when either is
// set) and the box; the flags are stored in the surface.
void check_psurface_closed(Gco_psurface *psurface, double tol, int *uclosed, int *vclosed, double *box);
// Makes the last column (u) or row (v) equal to the first.
void make_psurface_closed(Gco_psurface *psurface, int uclosed, int vclosed);
// Collapses the flagged sides to their centroids (a corner pair together).
void collapse_degenerate_psurface_edges(Gco_psurface *psurface, int ucode, int vcode);
// Drops the flag of a side that runs steadily beside its neighbour.
void filter_degenerate_psurface_edges(Gco_psurface *psurface, int *ucode, int *vcode);
