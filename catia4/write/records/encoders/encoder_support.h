// What the element record encoders and the element writers share: record
// allocation, the fixed fields of an INDEX record, the graphic and colour
// bytes of an element, the element identifier, native 16-bit and single
// fields of 8-byte words, and the refusal of an element that cannot be
// written. Not for use outside the record layer.
#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>

#include "catia4/read/cat_record_layout.h"

// A zeroed record of size bytes (a multiple of 8), or null.
uint8_t *new_record(long size);
// Zeroed storage of size bytes from the writer's record slot 0 (DATA) or 1
// (INDEX), or null: it stays the writer's and is overwritten by the next
// record lent from the same slot, so the caller appends it and never frees it.
uint8_t *lend_record(int slot, long size);

// The graphic and colour bytes of an element by the current pick, show and
// colour: pass 0 (and 1) adds 128 and colour - 1 when a colour is set;
// solid passes (2, 3) take the solid-pass colour.
void element_graphic_bytes(int pass, int *graphic, int *colour);

// The 40 fixed bytes of an INDEX record of size bytes: length, kind, type,
// subtype, layer, graphic bytes, the DATA record's length in words, the data
// word counter as its position, the link count and the index word counter
// as own position.
void put_index_fields(uint8_t *r, int size, int type, int subtype, int layer, int graphic, int colour, int thickness,
                      int line_byte, int data_size, int links);
// A DATA record of flag bytes 0 and 1 with two sub-records: the identifier
// of width bytes (zero-padded to whole words) and the words of data as they
// stand. 0 or 1.
int make_named_data_record(int width, const char *identifier, int words, const void *data, uint8_t **record,
                           int *size);
// A 40-byte INDEX record without links, subtype 1, thickness 2, with the
// pass-0 graphic bytes, registered in the pointer list given; element = the
// DATA position. 0, 3 or the failure of add_record_pointer.
int make_plain_index_record(int type, int line_byte, int list, int data_size, uint8_t **record, int *element);

// The reference count of the INDEX record at index_position in the index
// stream: 952 when it cannot be read (a position outside the stream
// included), 953 when it cannot be written back.
int read_reference_count(int index_position, uint32_t *count);
int write_reference_count(int index_position, uint32_t count);
// The link words (tag 0) of n elements given by DATA position into links,
// in file order: each element's INDEX position, read as word 0 of its DATA
// record. Then every linked INDEX record's reference count goes up by one.
// All records are read before any count is raised, and a failed write-back
// lowers again the counts already raised, so that an element that is not
// written counts nowhere. 0; 951 a DATA record unread, 952 an INDEX record
// unread, 953 a count not written back.
int link_counted_records(const int *ids, int n, uint8_t *links);
// An INDEX record of the given fields whose links are leads link words
// (tag 0x7A, its own position) and then the records of n elements linked
// and counted by link_counted_records; registered in pointer list list.
// element = the DATA position. 0, 3, 951 to 953 or the list's code.
int make_linked_index_record(int type, int subtype, int graphic, int colour, int references, int leads, int list,
                             int data_size, const int *ids, int n, uint8_t **record, int *element);

// The graphic byte of the boundary (edge) and iso-line display groups of a
// display setting.
struct Display_setting;
int boundary_graphic(const Display_setting &s);
int edge_graphic(const Display_setting &s);
int iso_graphic(const Display_setting &s);
// The body of an identifier-display sub-record: 1, 5, the display bytes
// 0x67 0 2 mark and the point in the target's form (24 bytes of 40).
void put_identifier_display(uint8_t *body, int mark, const double point[3]);
// The body of a shading sub-record: the iso-line group, SAG and STEP in
// the target's form, then the boundary group at byte 24, or with edges the
// edge group at byte 28.
void put_shading_body(uint8_t *body, const Display_setting &s, double sag, double step, bool edges);
// A single in the target's form (mvs 1 IBM), a value below the smallest
// normal single in magnitude stored as 0.
void put_record_single(double value, int mvs, uint8_t *at);
// The 40-byte body of a display-parameter sub-record: 1, 1, the two reals
// in the target's form, -1, the single 0.7, the shading mark, 0.
void put_display_parameters(uint8_t *body, double first, double second, int mark);

// The line thickness and curve line-type byte of the run.
int element_thickness(void);
int curve_line_byte(void);

// "prefix" + the counter of kind (advanced) in a new buffer of width + 1
// bytes; width by the counter (or the tag). 0, 1001 or 1002.
int make_counted_identifier(const char *prefix, int kind, int *width, char **identifier);

// The next element sequence number, advanced.
int take_sequence_number(void);

// Prints why an element cannot be written and gives the refusal code.
int refuse_element(const char *kind, const char *why, long value);
// 1 when every one of n doubles is finite.
bool all_finite(const double *v, long n);

// File order of native fields in place: n 16-bit halves swapped, n singles
// made big-endian, n big-endian singles made IBM short.
void swap_halves(void *at, int n);
void swap_singles(void *at, int n);
void singles_to_ibm(void *at, int n);

// Appends the pending curve and conic view entries as the type-44
// sub-record with the ordinal given at byte at of a record (their two
// parameters made big-endian) and releases them. The caller sized the
// record by pending_curve_view_words().
int pending_curve_view_words(void);
void append_curve_view_entries(uint8_t *record, int at, int ordinal);
// The same for the pending view block of a point, plane or face DATA record
// (16-byte entries copied as they stand); the caller sized the record by
// pending_surface_view_bytes() + 8.
int pending_surface_view_bytes(void);
void append_surface_view_entries(uint8_t *record, int at, int ordinal);

// Host-order fields of native 8-byte words.
inline short native_half(const void *word, int k)
{
    short h;
    std::memcpy(&h, static_cast<const uint8_t *>(word) + 2 * k, 2);
    return h;
}
inline void set_native_half(void *word, int k, int value)
{
    const short h = short(value);
    std::memcpy(static_cast<uint8_t *>(word) + 2 * k, &h, 2);
}
inline void set_native_single(void *at, double value)
{
    const float f = std::fabs(value) < 1.1754943508222875e-38 ? 0.0f : float(value);
    std::memcpy(at, &f, 4);
}
