// Test support for primitive solids (psol records) built in code on a
// Test_block: planar contours of curve ids, linear sweeps and revolved
// profiles of such contours, and pipes along a chain of centre lines. The
// brep builders and the writers that convert psols on the fly share them.
#pragma once

#include "tests/support/gco_records.h"

#include <vector>

struct Gco_cont_def;

// One contour solution of the given loops of curve ids in a plane frame
// (origin, first axis, second axis). The caller frees it.
Gco_cont_def *make_contour(const std::vector<std::vector<int>> &loops, const double *frame, int closed);
// A psol of kind holding data (layer 7); its id.
int add_psol(Test_block &b, int kind, void *data);
// Closed polygon of lines through the corners (x, y at height 0).
std::vector<int> add_polygon(Test_block &b, const std::vector<double> &xy);
// Lines through the points (x, z pairs in the xz plane), closing back to the
// first when closed.
std::vector<int> add_xz_polyline(Test_block &b, const std::vector<double> &xz, bool closed);
// Linear sweep of loops in the xy plane along z between offsets 0 and dz,
// with limit planes at both ends.
int add_prism(Test_block &b, const std::vector<std::vector<int>> &loops, double dz, int mode = 1);
// A pipe of radius (and inner radius) along the chain of curves.
int add_pipe(Test_block &b, const std::vector<int> &ids, double radius, double inner = 0.0);
// A profile in the xz plane turned about the z axis from start to end
// (radians).
int add_revolve(Test_block &b, const std::vector<int> &ids, int closed, double start, double end);
