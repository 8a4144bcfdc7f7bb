// Small helpers shared by the readers of exact solids (standalone faces,
// volumes, skins and the passes over them): the checked element map, the
// element ident, emptying and moving records, and the debug lines. Not for
// other readers.
#pragma once

#include "gco/gco.h"

namespace cat_exact {

constexpr int IDENT_SIZE = 81;
constexpr int BOUNDARY_WALK_LIMIT = 50000;

// The element map: entry 0 holds minus its size when the caller made it so.
bool map_has(const int *gco_ids, int element);
int map_get(const int *gco_ids, int element);
void map_set(int *gco_ids, int element, int value);

// The element's ident ("" when it has none); false when it cannot be read.
bool element_ident(int element, char text[IDENT_SIZE]);
// cnode or ppoint on: entities read from elements carry their idents.
bool names_on();

// Type code of a record's header; 0 without one.
int record_type(const Gco_data *gco_data, int id);

// Records from .. to-1 emptied (data, header, attributes, relations freed,
// he_id -1), each record's element map entry back to -1 when it names it.
void empty_records(Gco_data *gco_data, int *gco_ids, int from, int to);
// Moves the whole record g to the empty slot m; the map entry of its
// element follows it.
void move_record(Gco_data *gco_data, int *gco_ids, int g, int m);
// Keeps the standalone records (usage 'n') of from .. to-1, moved down in
// order to the slots from `at` on with one READ line each; the others are
// emptied. The first slot after the kept records.
int keep_standalone_records(Gco_data *gco_data, int *gco_ids, int at, int from, int to);

// A "Debug:" line written only at catia debug level 4.
void debug4(const char *format, int a = 0, int b = 0);

// The packed RGB of a colour index.
int rgb_of(int model, int colour);
// COLOUR on the record: added, or replaced when it has one already.
void force_colour(Gco_data *gco_data, int id, int rgb);

// An element of a face pass: a face element that no reader has converted
// and that passes the element, set and tag masks.
bool standalone_face_wanted(int model, int element, int type, int subtype, int layer, int show, const int *gco_ids);
// After a face element was read as the one-face body the map names: the
// face's tag (cnode, ppoint) and colour on the body, and the colour on its
// first face when asked. The body's id, -1 when the map names none below
// count.
int finish_standalone_face(int model, int element, int colour, const int *gco_ids, Gco_data *gco_data, int count,
                           bool colour_face);

// MPROPS (total area, area, centre) of a face sum onto the record with its
// READ lines under the label ("face", "skin"); nothing when the sum is
// empty.
void add_sum_mass_props(Gco_data *gco_data, int id, double sum[5], const char *label, const char *ident,
                        int element);

}  // namespace cat_exact
