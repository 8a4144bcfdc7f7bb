// The record builders of the CATIA V4 model file that the element creators
// call: each builds one allocated DATA or INDEX record, or appends a built
// record to its stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gco/freeform.h"

// Builders give 0 or a non-zero code: 1001 out of memory, 1002 identifier
// failed. Values are converted to file byte order (IBM and EBCDIC on mvs)
// inside the builder.
int build_point_data_record(const char *ident, int ident_length, const double values[3], uint8_t **record,
                            int *size);
// The INDEX builder gives the element number and books the point in list 1.
int build_point_index_record(const uint8_t *data_record, uint8_t **record, int *size, int *element);
// Line values: origin (3), length, unit direction (3). representation 0 for
// the shown line, 2 or 3 for the variants of a solid being written.
int build_line_data_record(const char *ident, int ident_length, const double values[7], int representation,
                           uint8_t **record, int *size);
int build_line_index_record(const uint8_t *data_record, int representation, uint8_t **record, int *size,
                            int *element);

// Append one record and advance the stream's word counter; 4 on failure.
int write_data_record(FILE *data, const uint8_t *record, int size);
int write_index_record(FILE *index, const uint8_t *record, int size);

// Writes the running element count into the DATA record of list 2's first
// entry; -2 to -6 on read or write failures.
int update_list2_element_count(void);

// A GCO pcurve as a CATIA V4 curve element; the element number in element[0].
int create_catia_curve(int model, Gco_pcurve *curve, int element[2]);
