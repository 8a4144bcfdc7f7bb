// Evaluation of the model's conics and strings (polylines): points, or
// points with the first derivative with respect to the curve's own
// parameter, 3 or 6 doubles per parameter. A normalise flag of 1 makes each
// parameter a fraction 0 .. 1 of the curve's range (for conics any non-zero
// flag). Pcurves are in geometry/bspline.h.
#pragma once

struct Gco_conic;
struct Gco_string;

// Conic points and derivatives in model space by kind ('a', 'e', 'h', 'p');
// another kind writes nothing. 0.
int eval_conic_points(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_conic_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out);

// String points on the first section: a parameter is a segment index plus a
// fraction (0 .. npoints - 1), the end segments extended beyond the range;
// the derivative is the segment's difference vector. 0.
int eval_string_points(Gco_string *string, int n, const double *params, int normalise, double *out);
int eval_string_derivs(Gco_string *string, int n, const double *params, int normalise, double *out);
