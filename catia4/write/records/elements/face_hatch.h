// The hatch lines of a face's display: their placement in the (u, v) box of
// the face's boundary polygons, and the ordering of their crossings.
#pragma once

// Places nu u lines and nv v lines evenly inside the (u, v) box of all the
// loops' points (uv: u, v pairs, points_per_loop[l] per loop, each loop
// closed by a copy of its first point) and moves every polygon point lying
// within tolerance of a line off it (uv is changed in place); u_lines and
// v_lines receive the lines' values.
void place_hatch_lines(int loops, const int *points_per_loop, double *uv, int nu, int nv, double tolerance,
                       double *u_lines, double *v_lines);
// Sorts count crossing values ascending, their direction values with them.
void sort_crossings(double *values, int *directions, int count);
// Sorts the count crossings of one line and pairs them into the segments
// that lie inside the face: values 2k and 2k + 1 for k below the count
// returned. A last crossing left without a partner is dropped. *misrun is
// set (never cleared) when one is dropped or a pair does not enter the
// face (direction 1) before it leaves it (-1): the boundary runs the wrong
// way or does not close.
int pair_crossings(double *values, int *directions, int count, bool *misrun);
