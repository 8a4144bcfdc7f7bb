// The colour indices of CATIA V4 elements: the colour table of the run
// (from the start part or built in), the mappings of the GCO colour kinds
// onto it, and its growth under the override_colour option.
#pragma once

#include <cstdint>

int map_rgb_colour(int *value);
int map_kind0_colour(int *value);
int map_kind5_colour(int *value);
int map_kind9_colour(int *value);
// Kinds 0, 5, 9 and 100 (RGB); 0 with the index, -1 for another kind or a
// value without an index. With use_default_colours every value becomes 0.
int map_colour_by_kind(int kind, int *value);
void colour_table_ready(int *ready);
void load_colour_table(void);
void get_colour_table_entry(int *index, double *red, double *green, double *blue, int *status);
void set_colour_table_entry(int index, double red, double green, double blue, int *status);
// The 32-bit word index of the record's kind-17 sub-record, walked only
// within size bytes; 0 when there is none.
int find_colour_table_subrecord(const uint8_t *record, int size);
void store_colour_entry_word(int index, int value);
