// Draw points and arrows of a drawing view, written into the current
// background plane, and the two reads that arrows need: a draw point's
// coordinates from the data stream and a background plane's origin and axes
// from the master workspace record.
#pragma once

#include <cstdint>

// The 40-byte DATA record of a draw point (x, y in plane coordinates).
// 0, or -1 when memory runs out.
int make_draw_point_data_record(double x, double y, uint8_t **record, int *size);
// Its 40-byte INDEX record (element type 80) in background plane plane,
// registered in pointer list 1; data_position receives the element's DATA
// position. The pointer list's code, or -1 when memory runs out.
int make_draw_point_index_record(uint8_t **record, int data_size, int plane, int *data_position);
// The (x, y) of the draw point at data position data_position, read back
// from the data stream. 0, or -2 when a word cannot be read (x, y unset).
int read_draw_point_coords(int data_position, double *x, double *y);
// Background plane plane of the master workspace's draft table: origin,
// first axis and second axis (x, y, z each) into values. 0, or 1 when the
// table has no such plane (values unset).
int get_bpln_matrix_catia(int plane, double values[9]);
// The five reals of an arrow at A pointing towards B: anchor x, anchor y,
// direction angle (0 to 2 pi), length, scale. The axes are those of the
// plane the points already lie in and are not used. 0.
int make_arrow_geometry(const double axes[9], const double b[2], const double a[2], double scale,
                        double values[5]);
// The 96-byte DATA record of an arrow from its five reals. 0 or -1.
int make_arrow_data_record(const double values[5], uint8_t **record, int *size);
// Its 40-byte INDEX record (element type 100, subtype arrow_kind + 10) in
// background plane plane; pointer list 1. The list's code, or -1.
int make_arrow_index_record(uint8_t **record, int data_size, int arrow_kind, int plane, int *data_position);
