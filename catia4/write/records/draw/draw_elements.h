// Draw lines, circles, conics and curves of a drawing view, written into
// the current background plane, and the in-memory block of a draw curve.
// Element writers give 0 or 1994 through result (and return it); the data
// position out receives the element's number.
#pragma once

#include <cstdint>

constexpr int DRAW_ELEMENT_FAILED = 1994;

// The five reals of a draw line through A and B (normal x, normal y,
// distance from the plane's reference point, start and end position along
// the line); an unbounded end lies at the model dimension. plane: the nine
// values of get_bpln_matrix_catia. 0.
int calc_draw_line_values(const double plane[9], const double a[2], int a_bounded, const double b[2],
                          int b_bounded, double values[5]);
// 64-byte DATA records of a draw line (its five reals) and a draw circle
// (angles in radians). 0 or -1.
int make_draw_line_data_record(const double values[5], uint8_t **record, int *size);
int make_draw_circle_data_record(const double centre[2], double radius, double start, double end, uint8_t **record,
                                 int *size);
// Their 40-byte INDEX records (types 81 and 82) in background plane plane;
// pointer list 1. The list's code, or -1.
int make_draw_line_index_record(uint8_t **record, int data_size, int plane, int *data_position);
int make_draw_circle_index_record(uint8_t **record, int data_size, int plane, int *data_position);

// Draw conics, angles in degrees. The ellipse takes a >= b. The
// hyperbola's asymptote angle is replaced by the second semi-axis b.
int write_draw_ellipse_element(const double centre[2], double a, double b, double axis, double start, double end,
                               int *data_position, int *result);
int write_draw_parabola_element(const double vertex[2], double focal, double axis, double start, double end,
                                int *data_position, int *result);
int write_draw_hyperbola_element(const double centre[2], double a, double *asymptote, double axis, double start,
                                 double end, int *data_position, int *result);

// Bytes of the block of a draw curve of segments segments of degree
// degree (32 + segments (16 degree + 40)); the caller allocates it.
long draw_curve_block_size(int segments, int degree);
// Fills the block from the power-basis coefficients: segments groups of
// degree + 1 points (x, y, z; z unused). Native byte order.
void fill_draw_curve_record(int first, int last, double start, double end, int segments, int degree,
                            const double *coefficients, uint8_t *block);
// Sets each segment's display point count and box. 0.
int compute_draw_curve_boxes(uint8_t *block);
// The words of the block's segments after its 32-byte head: segments are
// taken in order while each one's length agrees with its order and, for a
// size of 0 or more, lies within size bytes.
long draw_curve_segment_words(const uint8_t *block, long size);
// The head and the first words words of segments of a completed block
// turned in place to file form (big-endian; IBM reals on MVS).
void draw_curve_to_file_order(uint8_t *block, long words);
// Completes the block, converts it in place to file form and writes the
// draw curve element (type 89).
int write_draw_curve_element(uint8_t *block, int *data_position, int *result);
