// The record appenders of the CATIA V4 model file that the element creators
// call, and the element creators that the string writer hands on to.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gco/freeform.h"

// Append one record and advance the stream's word counter; 4 on failure.
int write_data_record(FILE *data, const uint8_t *record, int size);
int write_index_record(FILE *index, const uint8_t *record, int size);

// Writes the running element count into the DATA record of list 2's first
// entry; -2 to -6 on read or write failures.
int update_list2_element_count(void);

// A GCO pcurve as a CATIA V4 curve element; the element number in element[0].
int create_catia_curve(int model, Gco_pcurve *curve, int element[2]);
