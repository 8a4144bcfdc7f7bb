// The standards of a model with drafts, written by its close: the dimension
// standard (DIM STD) and the 2DP record, each a DATA record and its INDEX
// record.
#pragma once

#include <cstdint>

// DATA builders: a malloc'd record and its size in bytes; 0, or 1 when
// memory is exhausted. INDEX builders take the DATA record's size and give
// a malloc'd record of STANDARD_INDEX_BYTES, its position added to list 2;
// 0, 3 when memory is exhausted, or 4 when the list cannot grow.
constexpr int STANDARD_INDEX_BYTES = 40;
int make_dim_std_data_record(uint8_t **record, int *size);
int make_dim_std_index_record(uint8_t **record, int data_size);
int make_2dp_data_record(uint8_t **record, int *size);
int make_2dp_index_record(uint8_t **record, int data_size);
