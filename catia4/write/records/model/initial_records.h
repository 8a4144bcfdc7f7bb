// The built-in initial records of a CATIA V4 model: the data records of the
// draft, view, set, axis, plane and window records and the index records of
// the nine, for the current counters and target platform.
#pragma once

#include <cstdint>

// Data record builders: a record of malloc'd memory and its size in bytes;
// 0, or 1 when memory is exhausted. The caller appends and frees it.
int build_draft_record(uint8_t **record, int *size);
int build_view_record(uint8_t **record, int *size);
int build_set_record(uint8_t **record, int *size);
int build_axis_record(uint8_t **record, int *size);
int build_plane_record(uint8_t **record, int *size);
int build_window_record(uint8_t **record, int *size);

// The nine index records, by their order among the initial records (0 model
// record ... 8 window record), for a data record of data_size bytes; 0, or 3
// when memory is exhausted. The pointer-list entries are the driver's.
int build_initial_index_record(int which, int data_size, uint8_t **record, int *size);

// The frame of every index record the writer builds (40 bytes): length in
// units for link_count links, 191, type, subtype, number, layer, graphic
// attributes, data length and position, ring words, counts, own position.
void put_index_record_head(uint8_t *record, int link_count, int type, int subtype, int number, int layer,
                           const uint8_t attributes[4], int data_units, int data_position, uint32_t previous,
                           uint32_t next, int reference_count, int own_position);
