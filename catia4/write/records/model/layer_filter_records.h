// The layer filter of a drawing view: a record pair of element type 251 on
// the model's ring (pointer list 2) holding the filter's name and a 256-bit
// mask of the layers the view hides.
#pragma once

#include <cstdint>

// The DATA record of a filter named by n characters of name (at most 70)
// from the visibility of layers 0 to 254 (non-zero = shown). 0, or -1 when
// memory runs out.
int build_layer_filter_record(int n, const char *name, const uint8_t visible[255], uint8_t **record, int *size);
// Its 40-byte INDEX record, registered in pointer list 2; data_position
// receives the filter's DATA position. The list's code (0, 4), or -1.
int build_layer_filter_index_record(uint8_t **record, int data_size, int *data_position);
