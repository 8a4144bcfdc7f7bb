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

// The index records of the nine, each booking its position in the pointer
// lists as the model's rings need it: entry 0 (the ring's head) of lists 2,
// 0, 3 and 1 for the model, master workspace, draft and set records; an
// append to list 2 (graphic table, window), 0 (axis, plane) or 3 (view).
// data_size is the byte length of the record's data record. 0, 3 when
// memory is exhausted (1 for the window record), or the append's 4.
int build_model_index_record(int data_size, uint8_t **record, int *size);
int build_graphic_table_index_record(int data_size, uint8_t **record, int *size);
int build_workspace_index_record(int data_size, uint8_t **record, int *size);
int build_draft_index_record(int data_size, uint8_t **record, int *size);
// Also enters the view in the background plane table and makes it current;
// startpart_position gets the own index position of the start part's view
// record when that record gives the view its number, else 0.
int build_view_index_record(int data_size, uint8_t **record, int *size, int *startpart_position);
int build_set_index_record(int data_size, uint8_t **record, int *size);
int build_axis_index_record(int data_size, uint8_t **record, int *size);
int build_plane_index_record(int data_size, uint8_t **record, int *size);
int build_window_index_record(int data_size, uint8_t **record, int *size);

// An index record of 5 units without links (graphic attributes 0x67, 0, 2,
// 0) for an element of type and subtype, booked on pointer list list; 0, 3
// when memory is exhausted, or the booking's 4.
int build_listed_index_record(int type, int subtype, int list, uint32_t previous, uint32_t next, int data_size,
                              uint8_t **record, int *size);

// The CH-SYMBD pair of a model with symbols of its own: the data record
// takes the next sequence number; the index record joins list 5.
int build_symbd_record(uint8_t **record, int *size);
int build_symbd_index_record(int data_size, uint8_t **record, int *size);

// Opens a draft entry at the head of the draft table of a master workspace
// record taken from a start part (record of *size bytes, reallocated; its
// draft table's head word out, -1 without one), moving the rest 80 bytes
// on and numbering the moved drafts one higher, when drafts are written. 0,
// or -1 when the record cannot be enlarged.
int insert_stp_draft_entry(uint8_t **record, int *size, int *draft_word);

// Appends (data position, view number) to the background plane table; 0,
// or 4 when it cannot grow.
int add_background_plane(int data_position, int number);
