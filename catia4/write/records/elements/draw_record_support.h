// What the records of drawing elements share: a DATA record of one value
// sub-record, the INDEX record of a draw element, the figure head of a
// symbol body and reals stored and read back in the target's form. Not for
// use outside the record layer.
#pragma once

#include <cstdint>

// A DATA record of record flags 0, 1 and one sub-record (type 2) holding
// the n reals in the target's form: 24 + 8 n bytes. 0, -1 when memory runs
// out, or the refusal code (with kind named) for a value that is not finite.
int make_draw_values_record(const char *kind, const double *values, int n, uint8_t **record, int *size);
// An INDEX record of size bytes (40, or 48 with room for one link) of a
// draw element in background plane plane: layer, pick and show bits, the
// colour bits when coloured and a colour is current, thickness and line
// byte; registered in pointer list list. data_position receives the DATA
// position. The list's code, or -1 when memory runs out.
int make_draw_index_record(int type, int subtype, int plane, int coloured, int thickness, int line_byte, int size,
                           int data_size, int links, int list, uint8_t **record, int *data_position);
// A real of the target's form at p, as a value.
double stored_real(const uint8_t *p);
