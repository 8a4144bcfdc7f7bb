// Facetting services that the seam cut calls.
#pragma once

// Point and first derivative (6 doubles) of a 3D Bezier curve of degree n
// (n + 1 control points, 3 doubles each) at t, by de Casteljau.
void eval_bezier3_deriv(const double *points, int n, double t, double *out);
