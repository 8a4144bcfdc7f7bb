// The INDEX record of a conic's definition plane: the unnamed plane element
// (type 4, subtype 24) that carries the frame of a circle, ellipse,
// parabola or hyperbola and that each of the conic's geometry records links
// to and counts in its reference word.
#pragma once

#include <cstdint>

// The 40-byte INDEX record paired with the definition plane's DATA record
// of data_size bytes; registered in pointer list 0. data_position = the
// DATA record's position. 0, 3 no memory, or the pointer list's code.
int make_definition_index_record(uint8_t **record, int data_size, int *data_position);
