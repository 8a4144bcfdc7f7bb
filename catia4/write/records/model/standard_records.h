// The standards of a model with drafts, written by its close: the dimension
// standard (DIM STD) and the 2DP record, each a DATA record and its INDEX
// record.
#pragma once

#include <cstdint>

// DATA builders: a malloc'd record and its size in bytes; 0, or 1 when
// memory is exhausted. INDEX builders take the DATA record's size; 0, or 3.
int build_dim_std_record(uint8_t **record, int *size);
int build_dim_std_index_record(int data_size, uint8_t **record, int *size);
int build_2dp_record(uint8_t **record, int *size);
int build_2dp_index_record(int data_size, uint8_t **record, int *size);
