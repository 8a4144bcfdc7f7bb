// The small services every CATIA V4 element creator stands on: identifiers,
// record pointer lists, word access to the record files, layer, show, line
// type and thickness of a written element, and the point and line elements.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gco/entities.h"

struct Gco_fsol;

// Element basics' error codes.
constexpr int ELEMENT_BAD_LAYER = 351;
constexpr int ELEMENT_BAD_SHOW = 552;
constexpr int ELEMENT_BAD_COLOUR = 452;
constexpr int ELEMENT_CANNOT_HIDE = 553;
constexpr int ELEMENT_DATA_UNREAD = 901;
constexpr int ELEMENT_FLAGS_UNREAD = 902;
constexpr int ELEMENT_FLAGS_UNWRITTEN = 903;
constexpr int ELEMENT_TOO_SMALL = 100;

// Identifier width of the element numbered counter: the current tag's
// length while tags are in use and one is set, else 8 below 10000 and 16
// from then on.
int identifier_width(int counter);
int make_element_name(const char *prefix, int number, char *out, int width);

int add_record_pointer(int list, int32_t value);
// Links the ring words that fall into index physical record block_number
// (from 1; 20 words in file byte order) for one list's entries from its
// cursor on; -2 for a list outside 0 to 7.
int patch_chain_links(uint32_t *block, int block_number, int list);
int32_t *grow_record_pointer_list(int list);

// Word positions are 1-based 32-bit positions; the file position is kept.
int read_file_word(FILE *file, const char *path, long position, void *word);
int read_file_words(FILE *file, const char *path, long position, int count, void *words);
int write_file_word(FILE *file, const char *path, long position, uint32_t value);
int write_file_words(FILE *file, const char *path, long position, int count, const void *words);
// Appends n bytes at the record file's position (its end); 0, or -1 when
// they did not all reach it.
int append_file_bytes(FILE *file, const void *bytes, size_t n);
// Puts the record file's position at its end: its length in bytes, or -1.
long seek_file_end(FILE *file);

void set_current_layer(int model, int layer, int *error);
void set_element_show(int model, int element, int show, int *error);
void set_element_line_type(int model, int element, int line_type, int *error);
void set_element_thickness(int model, int element, int thickness_class, int *error);
// Colour 0 clears the element's colour, 1 to ELEMENT_MAX_COLOUR set it (and
// become the current colour); 452 outside, element numbers below 1 ignored.
constexpr int ELEMENT_MAX_COLOUR = 125;
void set_element_colour(int model, int element, int colour, int *status);
int map_line_font(int font);
// An ENT_VIS_ATTR thickness value as a CATIA width code (1 to 6).
int thickness_width_code(int thickness);
// The colour table of the override_colour option: 128 words of two 16-bit
// values (512 bytes, malloc'd); 0, or 1 when out of memory.
int build_colour_table_record(uint8_t **record, int *size);

void write_point_element(int model, const double point[3], int *element, int *status);
void write_line_element(int model, const double start[3], int unused_a, int unused_b, const double end[3],
                        int element[2], int *status);
int write_string_elements(int model, const Gco_string *string, int element[2]);
// A faceted solid as a solid element (the fsol is left as it is); element =
// its DATA position. 0, 1 (no memory for the facet buffer) or the writer's
// result, 0x8000 with its message when the solid has too many edges.
int create_catia_fsol(int model, const Gco_fsol *fsol, int *element);
